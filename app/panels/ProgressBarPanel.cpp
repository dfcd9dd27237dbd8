/*
 * Draws a song's progress bar and turns presses and drags on it into locates and loop points.
 * Status and position reports are read from the model under its lock into times in seconds;
 * TimeToPixel turns these into the pixel fields that painting and hit tests use. A gesture runs
 * from mouseDown through mouseDrag to mouseUp, and EndGesture closes it, also when a report or
 * disabling cuts it short. LoopModeManager holds the loop mode and its two points; both classes
 * write each other's fields, so pixels and labels must be updated after a change on either side.
 */
#include "app/panels/ProgressBarPanel.h"

#include "app/shell/ViewHost.h"
#include "app/widgets/FitFont.h"
#include "app/widgets/WidgetClock.h"

using RecorderParameters::FormatSecondsAsTime;

namespace
{

// Values of dragTarget: what the present gesture moves.
constexpr int kDragNone = 0;
constexpr int kDragPosition = 1;
constexpr int kDragLoopStart = 2;
constexpr int kDragLoopEnd = 3;

const juce::Colour kOverlayColour{0xFFFFB380};

/** Seconds per bar width of the fine drag formats 1 to 3. */
constexpr float kSecondsPerWidth[] = {0.0f, 3600.0f, 360.0f, 60.0f};
constexpr int kHour = 3600;

// The states in which the bar is drawn and can be dragged. In states 3 and 6 paintOverChildren
// shows the record time instead.
bool IsDraggableState(int transportState)
{
    return transportState == 0 || transportState == 1 || transportState == 2 || transportState == 4 ||
           transportState == 5;
}

juce::Colour Dimmed(juce::Colour colour, bool disabled)
{
    return disabled ? colour.darker(0.4f) : colour;
}

} // namespace

// ---------------------------------------------------------------------------
// LoopModeManager

LoopModeManager::LoopModeManager(ProgressBarPanel& bar, PushButton& button, Morvik& recorder)
    : owner(bar), loopButton(button), model(recorder), icons(DisplayLayout::getInstance()->LoopModeIcons)
{
    ShowIcon();
    loopButton.addListener(this);
}

LoopModeManager::~LoopModeManager()
{
    loopButton.removeListener(this);
}

void LoopModeManager::ShowIcon()
{
    const auto& icon = icons[static_cast<size_t>(mode)];
    loopButton.SetIcons(icon.Icon, icon.Overlay, kOverlayColour, 0.0f);
}

// Enters a loop mode: 0 has no loop, 1 edits the start, 2 edits the end, 3 lets both handles be
// dragged, and 4 shows the loop as active on the recorder.
void LoopModeManager::SetMode(int n)
{
    const int previous = mode;
    owner.bubble.StartHideTimer();
    // The second modulo brings negative values into 0 to 4 as well: 5 becomes 0 and -1 becomes 4.
    mode = ((n % 5) + 5) % 5;
    ShowIcon();
    const int here = owner.pendingLocate >= 0 ? owner.pendingLocate : owner.position;
    switch (mode)
    {
    case 0:
        owner.loopEditing = false;
        loopStart = loopEnd = 0;
        // The recorder is told to drop its range only when mode 4 is left, since the earlier modes
        // keep their points in this object.
        if (previous == 4)
            model.SetLoopRange(0, 0);
        break;
    case 1:
    case 2:
        owner.loopEditing = true;
        // A point at 0 counts as unset and starts at the current spot: at 90 s without a loop,
        // entering mode 1 sets both points to 90. Points already set are kept.
        if (loopStart == 0)
            loopStart = here;
        if (loopEnd == 0)
            loopEnd = here;
        break;
    case 3: owner.loopEditing = false; break;
    default:
        owner.loopEditing = false;
        // The range goes out on the step from 3 to 4, after both points have been settled.
        // OnPositionChanged can enter mode 4 by itself and sends nothing.
        if (previous == 3)
            model.SetLoopRange(loopStart, loopEnd);
        break;
    }
    // Comes after the switch because the timer depends on the loopEditing value chosen there.
    owner.UpdateBlinkTimer();
    owner.repaint();
    owner.UpdateLoopLabels();
}

void LoopModeManager::OnPushButton_Clicked(PushButton*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SetMode(mode + 1);
    // With a locate pending, the locate knob moves to the point now being edited, so that knob and
    // handle start from the same time. A point still at 0 is unset and moves nothing.
    if (owner.pendingLocate >= 0 && (mode == 1 || mode == 2))
    {
        const int point = mode == 1 ? loopStart : loopEnd;
        if (point > 0)
            owner.SetPendingLocate(static_cast<float>(point));
    }
}

// Brings the loop points in line with a position report. The panel calls this with the model's
// lock held, which is why the state is read here without locking.
void LoopModeManager::OnPositionChanged(const MorvikState& state)
{
    const bool loopReported = state.loopStartSeconds > 0 && state.loopEndSeconds > 0;
    const bool playing = state.transportState == 4;
    switch (mode)
    {
    case 0:
        if (!state.positionFlag)
            loopStart = loopEnd = 0;
        else if (loopReported)
        {
            // A loop set on the recorder shows as active; nothing is sent.
            loopStart = state.loopStartSeconds;
            loopEnd = state.loopEndSeconds;
            mode = 4;
            ShowIcon();
        }
        break;
    case 1:
        if (playing)
        {
            loopStart = state.elapsedSeconds;
            // The end is pushed along so that it never lies before the start: with the end at 100
            // and playback at 120, both become 120.
            loopEnd = juce::jmax(loopEnd, loopStart);
        }
        break;
    case 2:
        if (playing)
            loopEnd = state.elapsedSeconds;
        break;
    case 4:
        if (loopReported)
        {
            loopStart = state.loopStartSeconds;
            loopEnd = state.loopEndSeconds;
        }
        break;
    // Mode 3 takes nothing from reports, so points being adjusted by hand are not overwritten.
    default: break;
    }
    owner.UpdateLoopLabels();
}

void LoopModeManager::OnDragTime(int seconds)
{
    if (mode == 1)
    {
        loopStart = seconds;
        loopEnd = juce::jmax(loopEnd, seconds);
    }
    else if (mode == 2)
        loopEnd = seconds;
    owner.UpdateLoopLabels();
}

// ---------------------------------------------------------------------------
// ProgressBarPanel

ProgressBarPanel::ProgressBarPanel(ViewHost& viewHost, PushButton& loopButton)
    : host(viewHost), model(viewHost.GetModel()), loopModes(*this, loopButton, viewHost.GetModel())
{
    model.AddStatusListener(this);
}

ProgressBarPanel::~ProgressBarPanel()
{
    stopTimer();
    model.RemoveStatusListener(this);
}

int ProgressBarPanel::TimeToPixel(float seconds) const
{
    // No length or no width: every time sits at the bar's left end.
    if (length <= 0 || barWidth <= 0.0f)
        return static_cast<int>(barX);
    // A linear map without clamping: with a length of 200 s, a width of 400 and barX 10, 50 s
    // lands on pixel 110. Callers limit the time where it must stay inside the song.
    return static_cast<int>(seconds * barWidth / static_cast<float>(length) + barX);
}

void ProgressBarPanel::Clear()
{
    JUCE_ASSERT_MESSAGE_THREAD
    loopModes.SetMode(0);
    // SetMode has just rewritten the loop labels through UpdateLoopLabels, so they can be emptied
    // only after it.
    loopStartText.clear();
    loopEndText.clear();
    elapsedText.clear();
    remainingText.clear();
    songName.clear();
    recordTimeText.clear();
    repaint();
}

// The room below the bar, which starts at half the height: 60 high with a 6 pixel bar leaves 24.
// barThickness must be set before this is called.
int ProgressBarPanel::TextHeight() const
{
    const auto h = static_cast<float>(getHeight());
    return static_cast<int>(h - (barThickness + h * 0.5f));
}

void ProgressBarPanel::resized()
{
    const auto* theme = DisplayLayout::getInstance();
    const auto m = static_cast<float>(theme->Margin);
    const auto s = static_cast<float>(theme->SmallMargin);
    const auto w = static_cast<float>(getWidth());
    leftInset = m;
    barTop = static_cast<float>(getHeight()) * 0.5f;
    innerWidth = w - 2.0f * m;
    barThickness = s;
    pressedKnobRadius = 2.5f * s;
    dotRadius = pressedKnobRadius / theme->CursorSizeDivisor;
    knobRadius = theme->CursorGlowScale * dotRadius;
    // The travel is shortened by half a dot radius at each end: with a margin of 10, a width of
    // 420 and a radius of 8, it runs from 14 to 406.
    barX = dotRadius * 0.5f + m;
    barWidth = innerWidth - dotRadius;
    // The stored pixels were worked out from the old barX and barWidth.
    UpdatePositionPixels();
    timeFont = theme->BoldFont.withHeight(static_cast<float>(TextHeight()) * 0.8f);
    // Both times get a slot as wide as the sample text, so the title between them keeps its place
    // while the digits change.
    timeWidth = static_cast<int>(std::ceil(timeFont.getStringWidthFloat("00:00:00")));
    titleWidth = static_cast<int>(innerWidth - 2.0f * static_cast<float>(timeWidth));
    // Fits the title font again, now that titleWidth is known.
    OnStatusChanged();
}

void ProgressBarPanel::parentHierarchyChanged()
{
    // The bubble is a child of the bar's parent, so it can stand outside the bar without being
    // clipped. It is added hidden, and not again if it is already there.
    if (auto* parent = getParentComponent(); parent != nullptr && bubble.getParentComponent() != parent)
        parent->addChildComponent(bubble);
}

void ProgressBarPanel::enablementChanged()
{
    // A gesture cut short by disabling must not leave the drag target set:
    // reports would stay ignored and the elapsed part red.
    if (!isEnabled() && (dragTarget != kDragNone || pressHeld))
        EndGesture();
    repaint();
}

void ProgressBarPanel::ClearPendingLocate()
{
    // -1 stands for no pending locate, in pixels and in seconds alike. The blink timer is updated
    // last because it reads locateMarker.
    locatePixel = -1;
    pendingLocate = -1;
    model.SetPendingLocatePoint(-1);
    locateMarker = false;
    UpdateBlinkTimer();
}

void ProgressBarPanel::OnStatusChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    recordTimeText.clear();
    model.Lock();
    const auto& state = model.state;
    // A pending point has a meaning only while stopped, and a seek is waited for only while not
    // stopped, so each state drops what belongs to the other.
    if (!state.IsStopped())
        ClearPendingLocate();
    else
        seekTarget = 0;
    if (state.IsRecording())
        recordTimeText = FormatSecondsAsTime(state.statusValue1);
    // Loop points belong to one song. A new name resets the mode, which from mode 4 also clears
    // the range on the recorder.
    if (state.songName != songName)
    {
        loopModes.SetMode(0);
        songName = state.songName;
    }
    length = juce::jmax(0, state.songLength);
    if (length == 0)
        ClearPendingLocate();
    // Decided under the lock from the reported state, but the gesture is ended after it is
    // released.
    const bool cutShort = (dragTarget != kDragNone || pressHeld) &&
                          (!IsDraggableState(state.transportState) || state.IsPlaybackInProgress());
    model.Unlock();
    if (cutShort)
        EndGesture();
    // Before the first layout there is no title width to fit the font to.
    if (titleWidth > 0)
        titleFont = FitLayoutFont(songName, titleWidth, static_cast<int>(static_cast<float>(TextHeight()) * 0.8f));
    repaint();
}

void ProgressBarPanel::OnPositionChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dragTarget != kDragNone)
        return repaint();
    // Reached only when nothing is being dragged: during a drag the knob follows the pointer and
    // reports would pull it away.
    model.Lock();
    const auto& state = model.state;
    elapsedText = state.elapsedText;
    remainingText = state.remainingText;
    // A locate that got no answer must not freeze the position for good.
    if (seekTarget != 0 && WidgetClock::HasPassed(WidgetClock::GetMillisecondCounter(), seekDeadline))
        seekTarget = 0;
    // After a locate, reports from the old place may still arrive and would make the knob jump
    // back. The position is held until a report comes within the tolerance of the target, playback
    // stops or the deadline passes. The time texts are updated regardless.
    const bool farFromSeek = !state.IsStopped() && seekTarget != 0 &&
                             std::abs(seekTarget - state.elapsedSeconds) >= kSeekTolerance;
    if (!farFromSeek)
    {
        SetPositionSeconds(state.elapsedSeconds);
        // A pending point held by the model is applied like a drag, so one set outside this panel
        // also moves the locate knob.
        if (state.pendingLocatePoint > 0.0f)
            SetDragTime(static_cast<int>(state.pendingLocatePoint));
        seekTarget = 0;
    }
    loopModes.OnPositionChanged(state);
    model.Unlock();
    repaint();
}

void ProgressBarPanel::SetPositionSeconds(int seconds)
{
    // Keeps the knob on the bar: in a song of 200 s a report of 250 becomes 200, and with no
    // length the result is 0.
    const int t = juce::jlimit(0, length, seconds);
    position = t;
    // While a loop point is being edited, it follows the position.
    if (loopModes.mode == 1)
    {
        loopModes.loopStart = t;
        loopModes.loopEnd = juce::jmax(loopModes.loopEnd, t);
    }
    else if (loopModes.mode == 2)
        loopModes.loopEnd = t;
    UpdateLoopLabels();
    UpdatePositionPixels();
}

void ProgressBarPanel::PlaceBubble(const juce::String& text, int x)
{
    const int u = DisplayLayout::getInstance()->Unit;
    bubble.setSize(3 * u, u);
    bubble.ShowAt(*this, text, static_cast<float>(x));
}

void ProgressBarPanel::UpdatePositionPixels()
{
    int c = 0;
    if (length != 0)
    {
        positionPixel = TimeToPixel(static_cast<float>(position));
        locatePixel = pendingLocate < 0 ? -1 : TimeToPixel(static_cast<float>(pendingLocate));
        // The bubble stands at the pending locate if there is one, otherwise at the position.
        c = locatePixel >= 0 ? locatePixel : positionPixel;
    }
    else
    {
        positionPixel = c = static_cast<int>(barX);
        locatePixel = -1;
    }
    // A loop point being edited or dragged takes the bubble for itself; the position's time is
    // shown only when UpdateLoopLabels has not placed it.
    if (!UpdateLoopLabels())
        PlaceBubble(FormatSecondsAsTime(pendingLocate >= 0 ? pendingLocate : position), c);
}

// Updates the handles' pixels and time texts, and returns whether it put the bubble at one of
// them. Pixels of -1 mean there are no handles to draw or to hold the bubble.
bool ProgressBarPanel::UpdateLoopLabels()
{
    const int mode = loopModes.mode;
    if (length != 0 && mode != 0)
    {
        loopStartPixel = TimeToPixel(static_cast<float>(loopModes.loopStart));
        loopEndPixel = TimeToPixel(static_cast<float>(loopModes.loopEnd));
    }
    else
        loopStartPixel = loopEndPixel = -1;
    loopStartText = FormatSecondsAsTime(loopModes.loopStart);
    loopEndText = FormatSecondsAsTime(loopModes.loopEnd);
    const juce::String* text = nullptr;
    int pixel = -1;
    if (dragTarget == kDragLoopStart || mode == 1)
    {
        text = &loopStartText;
        pixel = loopStartPixel;
    }
    else if (dragTarget == kDragLoopEnd || mode == 2)
    {
        text = &loopEndText;
        pixel = loopEndPixel;
    }
    if (text == nullptr || pixel < 0)
        return false;
    PlaceBubble(*text, pixel);
    return true;
}

// Applies a time to the loop start, the loop end, the pending locate or the position, chosen by
// the drag target first and the loop mode second. The time is limited to the song, so callers may
// pass one from beyond the bar's ends.
void ProgressBarPanel::SetDragTime(int seconds)
{
    const int t = juce::jlimit(0, length, seconds);
    const int mode = loopModes.mode;
    // No target counts as the position, because OnPositionChanged calls this outside a gesture.
    const bool onPosition = dragTarget == kDragNone || dragTarget == kDragPosition;
    auto& start = loopModes.loopStart;
    auto& end = loopModes.loopEnd;
    if (dragTarget == kDragLoopStart || (onPosition && mode == 1))
    {
        start = t;
        // The dragged point pushes the other one along: in a loop from 60 to 90, moving the start
        // to 100 gives 100 to 100, and moving the end to 40 gives 40 to 40.
        end = juce::jmax(end, t);
    }
    else if (dragTarget == kDragLoopEnd || (onPosition && mode == 2))
    {
        end = t;
        start = juce::jmin(start, t);
    }
    else
    {
        model.Lock();
        const bool stopped = model.state.IsStopped();
        model.Unlock();
        // While stopped the time is only kept as a pending point and the position stays. Otherwise
        // the position moves at once, ahead of the locate sent on release.
        if (stopped)
        {
            pendingLocate = t;
            model.SetPendingLocatePoint(t);
            locateMarker = t >= 0;
            UpdateBlinkTimer();
        }
        else
            position = t;
        loopModes.OnDragTime(t);
        UpdatePositionPixels();
        return;
    }
    UpdateLoopLabels();
    UpdatePositionPixels();
}

void ProgressBarPanel::SetPendingLocate(float seconds)
{
    pendingLocate = static_cast<int>(seconds);
    model.SetPendingLocatePoint(pendingLocate);
    locateMarker = true;
    UpdateBlinkTimer();
    UpdatePositionPixels();
}

// One timer serves both the edited loop handle and the locate dot, so it stops only when neither
// blinks.
void ProgressBarPanel::UpdateBlinkTimer()
{
    if (loopEditing || locateMarker)
        startTimer(kBlinkMilliseconds);
    else
        stopTimer();
}

void ProgressBarPanel::timerCallback()
{
    blinkPhase = !blinkPhase;
    repaint();
}

// Asked at the press and again at each drag step and release, since the transport may change in
// the middle of a gesture.
bool ProgressBarPanel::GesturesAllowed()
{
    if (!isEnabled())
        return false;
    model.Lock();
    const bool allowed = IsDraggableState(model.state.transportState) && !model.state.IsPlaybackInProgress();
    model.Unlock();
    return allowed;
}

void ProgressBarPanel::EndGesture()
{
    // Both flags are reset because a press between the handles in mode 3 sets pressHeld without a
    // drag target.
    dragTarget = kDragNone;
    pressHeld = false;
    repaint();
    bubble.StartHideTimer();
}

void ProgressBarPanel::mouseDown(const juce::MouseEvent& e)
{
    // A bar of no width maps no pixel to a time.
    if (!GesturesAllowed() || barWidth <= 0.0f)
        return;
    const float x = e.position.x;
    if (loopModes.mode == 3)
    {
        // Each handle's zone reaches barTop pixels inwards: with handles at 100 and 300 and barTop
        // 30, a press left of 130 takes the start and one right of 270 the end. Handles at 100 and
        // 140 would give overlapping limits of 130 and 110, so both become 120, the middle.
        int a = static_cast<int>(static_cast<float>(loopStartPixel) + barTop);
        int b = static_cast<int>(static_cast<float>(loopEndPixel) - barTop);
        if (a > b)
            a = b = (a + b) / 2;
        if (x < static_cast<float>(a))
            dragTarget = kDragLoopStart;
        else if (x > static_cast<float>(b))
            dragTarget = kDragLoopEnd;
    }
    else
        dragTarget = kDragPosition;
    // The time under the press, from which the fine drag formats count.
    pressTime = (x - barX) * static_cast<float>(length) / barWidth;
    pressHeld = true;
    bubble.setVisible(true);
    bubble.toFront(false);
    // A press without movement already sets the time. pressHeld must be set before this, or
    // mouseDrag would return at once.
    mouseDrag(e);
}

int ProgressBarPanel::DragTime(const juce::MouseEvent& e) const
{
    const int format = bubble.GetFormat();
    // Format 0 maps the pointer straight to a time; the others add the distance moved to pressTime
    // at a fixed scale. On a bar 600 wide, 10 pixels are 1 s in format 3, but 60 s in format 0 for
    // a song of 3600 s. The format also indexes kSecondsPerWidth, so it must lie within 0 to 3.
    if (format == 0)
        return static_cast<int>((e.position.x - barX) / barWidth * static_cast<float>(length));
    // Hours steps only make sense for songs of an hour or more.
    if (format == 1 && length < kHour)
        return static_cast<int>(pressTime);
    const auto dx = static_cast<float>(juce::roundToInt(e.position.x - e.mouseDownPosition.x));
    return static_cast<int>(dx * kSecondsPerWidth[format] / barWidth + pressTime);
}

void ProgressBarPanel::mouseDrag(const juce::MouseEvent& e)
{
    // Only the press that began the gesture drags: one cut short stays ended.
    if (!pressHeld || !GesturesAllowed() || barWidth <= 0.0f)
        return;
    SetDragTime(DragTime(e));
    repaint();
}

void ProgressBarPanel::mouseUp(const juce::MouseEvent& e)
{
    // Releasing a loop handle sends nothing; the range goes to the recorder when the loop mode
    // steps from 3 to 4.
    if (pressHeld && dragTarget == kDragPosition && GesturesAllowed() && barWidth > 0.0f)
    {
        const float f = (e.position.x - barX) / barWidth;
        // Clamped: a locate beyond the song gets no report near its target.
        const int t = juce::jlimit(0, length, static_cast<int>(static_cast<float>(length) * f));
        SetDragTime(t);
        // Makes OnPositionChanged hold back reports from the old place until the target is reached
        // or the deadline passes.
        seekTarget = t;
        seekDeadline = WidgetClock::GetMillisecondCounter() + kSeekTargetMilliseconds;
        model.Lock();
        const bool playing = model.state.IsPlaying();
        model.Unlock();
        if (playing)
            model.Locate(t);
    }
    EndGesture();
}

// ---------------------------------------------------------------------------
// Painting

void ProgressBarPanel::paintOverChildren(juce::Graphics& g)
{
    model.Lock();
    const int transportState = model.state.transportState;
    model.Unlock();
    if (IsDraggableState(transportState))
        return PaintBar(g);
    if ((transportState == 3 || transportState == 6) && host.GetCurrentView() != 0)
    {
        // The home page shows the record time itself.
        g.setColour(juce::Colours::black);
        g.setFont(DisplayLayout::getInstance()->BoldFont.withHeight(static_cast<float>(getHeight()) * 0.6f));
        g.drawText(recordTimeText, getLocalBounds(), juce::Justification::centred, true);
    }
}

void ProgressBarPanel::PaintBar(juce::Graphics& g)
{
    const auto* theme = DisplayLayout::getInstance();
    const bool disabled = !isEnabled();
    g.setColour(Dimmed(theme->BarColour, disabled));
    g.fillRect(juce::Rectangle<float>(leftInset, barTop, innerWidth, barThickness));
    const auto elapsed = dragTarget == kDragPosition ? juce::Colours::red : theme->BarTextColour;
    PaintElapsed(g, Dimmed(elapsed, disabled));
    // Without a length TimeToPixel would stack every marker at the left end.
    if (length != 0)
        PaintMarkers(g);
    PaintKnobs(g, disabled);
    PaintHandles(g, disabled);
    PaintTexts(g);
}

void ProgressBarPanel::PaintElapsed(juce::Graphics& g, juce::Colour colour)
{
    g.setColour(colour);
    const auto span = [&](float from, float to)
    {
        if (to > from)
            g.fillRect(juce::Rectangle<float>(from, barTop, to - from, barThickness));
    };
    const auto pos = static_cast<float>(positionPixel);
    // Without a loop, or before its start, the elapsed part is one solid stretch.
    if (loopModes.mode == 0 || positionPixel < loopStartPixel)
        return span(leftInset, pos);
    const auto start = static_cast<float>(loopStartPixel);
    const auto end = static_cast<float>(loopEndPixel);
    span(leftInset, start);
    if (positionPixel > loopEndPixel)
        span(end, pos);
    // Inside the loop every second pixel column is filled. With a loop from 100 to 200 and the
    // position at 250, the bar is solid up to 100, striped up to 200 and solid again up to 250.
    for (int x = loopStartPixel; x < juce::jmin(positionPixel, loopEndPixel); x += 2)
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x), barTop, 1.0f, barThickness));
}

void ProgressBarPanel::PaintMarkers(juce::Graphics& g)
{
    model.Lock();
    // Copied, so that the lock is not held while the icons are drawn.
    const auto markers = model.state.markerSeconds;
    model.Unlock();
    const auto& icon = DisplayLayout::getInstance()->MarkerIcon;
    const int z = static_cast<int>(barTop * 0.8f);
    g.setColour(juce::Colours::black);
    for (const int marker : markers)
    {
        // Centres the icon on its time and stands it on the bar: with barTop 30 it is scaled to
        // 24, and a marker at pixel 110 is drawn from x 98 and y 6.
        const auto left = static_cast<float>(TimeToPixel(static_cast<float>(marker)) - z / 2);
        g.fillPath(icon, juce::AffineTransform::scale(static_cast<float>(z))
                             .translated(left, barTop - static_cast<float>(z)));
    }
}

void ProgressBarPanel::PaintKnobs(juce::Graphics& g, bool disabled)
{
    const auto* theme = DisplayLayout::getInstance();
    const float y = barTop + barThickness * 0.5f;
    const auto circle = [&](float x, float radius)
    { g.fillEllipse(x - radius, y - radius, 2.0f * radius, 2.0f * radius); };
    const bool locating = locatePixel >= 0;
    // The large glow marks what a position drag would move, so it is left out while a handle is
    // dragged and in mode 3.
    if (dragTarget != kDragLoopStart && dragTarget != kDragLoopEnd && loopModes.mode != 3)
    {
        const auto radius = static_cast<float>(static_cast<int>(pressHeld ? pressedKnobRadius : knobRadius));
        g.setColour(Dimmed(theme->CursorGlowColour, disabled));
        circle(static_cast<float>(locating ? locatePixel : positionPixel), radius);
    }
    const bool redDot = loopModes.mode == 0 && dragTarget == kDragPosition && locating;
    auto dot = Dimmed(redDot ? juce::Colours::red : theme->CursorColour, disabled);
    // With a locate pending, the dot at the present position fades, and a second one blinks at the
    // target.
    g.setColour(locating ? dot.withMultipliedAlpha(0.6f) : dot);
    circle(static_cast<float>(positionPixel), dotRadius);
    if (locating && blinkPhase)
    {
        g.setColour(dragTarget == kDragPosition ? juce::Colours::red : theme->CursorColour);
        circle(static_cast<float>(locatePixel), dotRadius);
    }
}

void ProgressBarPanel::PaintHandles(juce::Graphics& g, bool disabled)
{
    const int mode = loopModes.mode;
    if (mode == 0)
        return;
    const auto* theme = DisplayLayout::getInstance();
    const auto handle = [&](const juce::Path& icon, int pixel, bool dragged, bool hidden)
    {
        if (pixel < 0 || hidden)
            return;
        g.setColour(dragged ? juce::Colours::red : Dimmed(theme->CursorColour, disabled));
        g.fillPath(icon, juce::AffineTransform::scale(barTop * 0.9f)
                             .translated(static_cast<float>(pixel), barTop + barThickness));
    };
    // Only the handle being edited blinks: in mode 1 the start, in mode 2 the end.
    const bool blinkOff = loopEditing && !blinkPhase;
    handle(theme->DownArrowIcon, loopStartPixel, dragTarget == kDragLoopStart, blinkOff && mode == 1);
    handle(theme->UpArrowIcon, loopEndPixel, dragTarget == kDragLoopEnd, blinkOff && mode == 2);
}

void ProgressBarPanel::PaintTexts(juce::Graphics& g)
{
    const int textHeight = TextHeight();
    const int y = getHeight() - textHeight;
    const int m = static_cast<int>(leftInset);
    g.setColour(juce::Colours::black);
    g.setFont(timeFont);
    g.drawText(elapsedText, m, y, timeWidth, textHeight, juce::Justification::bottomLeft, true);
    // The slot ends at the bar's right edge, so the remaining time lines up with it.
    g.drawText(remainingText, static_cast<int>(leftInset + innerWidth) - timeWidth, y, timeWidth, textHeight,
               juce::Justification::bottomRight, true);
    if (host.GetCurrentView() != 0)
    {
        g.setFont(titleFont);
        g.drawText(songName, timeWidth + m, y, titleWidth, textHeight, juce::Justification::centred, true);
    }
}
