/*
 * Shows the recorder's condition as a single panel: a centred message, a recording, one song with
 * its times, or a playlist whose rows are buttons in a swipe view. Model callbacks and a repeating
 * timer ask for a repaint; paint() then copies the state under the model's lock into `shown`, and
 * the drawing methods work from that copy with the lock released. Line heights and fonts are
 * worked out beforehand in resized(), which depends on whether the swipe view is visible, so
 * visibility has to be settled first. The playlist rows are rebuilt separately, when the item list
 * changes.
 */
#include "app/panels/RemoteDisplay.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

#include <cmath>

namespace
{

constexpr auto kCentred = juce::Justification::centred;
constexpr auto kLeft = juce::Justification::centredLeft;
constexpr auto kTopLeft = juce::Justification::topLeft;

/** ceil of the text's width in `font`, as an integer. */
int CeilWidth(const juce::Font& font, const juce::String& text)
{
    // Rounding up keeps the box at least as wide as the text: 61.2 becomes 62, where truncating to
    // 61 could bring out the ellipsis.
    return static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
}

// Reads the live state, so callers hold the model's lock. A running playlist matters just for
// states 0, 1, 2, 4 and 5; state 3 is a recording even during a playlist. An unlisted value gives
// kNothing, which leaves the panel blank.
RemoteDisplay::Mode ModeOf(const MorvikState& state)
{
    using Mode = RemoteDisplay::Mode;
    switch (state.transportState)
    {
        case 0:
        case 1:
        case 2:
        case 4:
        case 5: return state.IsPlaybackInProgress() ? Mode::kPlaylist : Mode::kSong;
        case 3:
        case 6: return Mode::kRecording;
        case 7: return Mode::kWaiting;
        case 8: return Mode::kInterface;
        case 9: return Mode::kAuthFailed;
        case 10: return Mode::kMaintenance;
        default: return Mode::kNothing;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Playlist rows

RemoteDisplay::MyItem::MyItem(ViewHost& host, const MorvikPlaylistItem& item) : owner(host), entry(item)
{
    SetText(RecorderParameters::PrintableForLog(entry.title), kLeft);
}

// Reserves a right-hand column for the icon, a space, two digits and the margin, and keeps the
// title out of it. With a 20 high font, " 00" 25 wide and a margin of 8, the column is 53, so a
// 300 wide row has its icon at x 247.
void RemoteDisplay::MyItem::resized()
{
    PushButton::resized();
    const float m = static_cast<float>(DisplayLayout::getInstance()->Margin);
    const juce::Font captionFont = GetFont();
    iconSize = static_cast<int>(captionFont.getHeight());
    const int right = static_cast<int>(static_cast<float>(CeilWidth(captionFont, " 00") + iconSize) + m);
    iconX = getWidth() - right;
    SetLeftMargin(m);
    SetRightMargin(static_cast<float>(right));
    repaint();
}

void RemoteDisplay::MyItem::LongPressed()
{
    // Sends the item's own value, not the row's index, because rows skip null items and the two
    // can differ.
    owner.GetModel().SelectPlaylistItem(entry.value);
}

// Sets no colour or font before the icon and number, so both use what the caller left in `g`. A 20
// high icon in a 48 high row starts at y 14.
void RemoteDisplay::MyItem::PaintOverlay(juce::Graphics& g, float)
{
    const auto origin = juce::Point<int>(iconX, (getHeight() - iconSize) / 2).toFloat();
    if (PaintEntryIcon(g, entry.number1, origin, static_cast<float>(iconSize)) && entry.number1 == kIconClock)
        g.drawText(juce::String(entry.number2), iconX + iconSize, 0, getWidth() - iconX - iconSize, getHeight(), kLeft,
                   true);
    if (getWidth() > 0)
    {
        // Set after the icon is drawn, so the separator's colour does not tint it.
        g.setColour(DisplayLayout::getInstance()->ListAltColour);
        g.fillRect(0, getHeight() - 1, getWidth(), 1);
    }
}

RemoteDisplay::MyView::~MyView()
{
    // The rows are created with new and a juce::Component does not delete its children, so they
    // are freed here.
    deleteAllChildren();
}

// Stacks the rows without gaps and sizes the view to their sum: at a row height of 40, row 3
// starts at y 120 and ten rows make 400. rowHeight and rowFont must be set before this runs.
void RemoteDisplay::MyView::LayoutForWidth(int width, int)
{
    const int rows = getNumChildComponents();
    if (rows == 0)
        return;
    for (int i = 0; i < rows; ++i)
    {
        auto* child = getChildComponent(i);
        child->setBounds(0, i * rowHeight, width, rowHeight);
        if (auto* row = dynamic_cast<PushButton*>(child))
            row->SetFont(rowFont);
    }
    setSize(width, rowHeight * rows);
}

// ---------------------------------------------------------------------------
// The display

RemoteDisplay::RemoteDisplay(ViewHost& host) : owner(host)
{
    owner.GetModel().AddStatusListener(this);
    owner.GetModel().AddSettingsListener(this);
    swipe.SetContent(&view);
    swipe.SetPaging(1, 0);
    // Added invisible; OnStatusChanged() below decides whether it shows.
    addChildComponent(swipe);
    // Holds because paint() starts by filling the whole area; a partly transparent background
    // would break it.
    setOpaque(true);
    OnStatusChanged();
    startTimer(kRepaintMilliseconds);
}

RemoteDisplay::~RemoteDisplay()
{
    // The timer and the model's callbacks are cut off first, so none of them reaches a display
    // that is being torn down.
    stopTimer();
    owner.GetModel().RemoveStatusListener(this);
    owner.GetModel().RemoveSettingsListener(this);
    // The swipe view was given a pointer to `view`, so it must let go before the members are
    // destroyed.
    swipe.SetContent(nullptr);
}

// Draws in the current colour and returns whether `kind` has an icon, so callers can add a number
// just where a clock was drawn.
bool RemoteDisplay::PaintEntryIcon(juce::Graphics& g, int kind, juce::Point<float> origin, float side)
{
    const auto* layout = DisplayLayout::getInstance();
    // Scaling comes first so that the origin is not scaled too: with side 20 and origin (247, 14),
    // path point (0.5, 0.5) lands on (257, 24).
    const auto transform = juce::AffineTransform::scale(side).translated(origin);
    switch (kind)
    {
        case kIconPause: g.fillPath(layout->PauseIcon, transform); return true;
        case kIconPlay: g.fillPath(layout->PlayIcon, transform); return true;
        case kIconClock:
            // The transform applies to the path's points before stroking, so the line stays 2
            // thick whatever the side.
            g.strokePath(layout->ClockIcon,
                         juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), transform);
            return true;
        default: return false;
    }
}

bool RemoteDisplay::IsPlaylistShown()
{
    // Only the playlist display draws the rows' box: in the state lines of a
    // recorder that is not ready the rows would float over the text.
    const bool reachable = owner.IsRecorderReachable();
    auto& model = owner.GetModel();
    model.Lock();
    const bool playlist = ModeOf(model.state) == Mode::kPlaylist;
    model.Unlock();
    return reachable && playlist;
}

// Visibility must change before resized(), which picks the line height from it. The explicit call
// is needed because the bounds themselves have not changed.
void RemoteDisplay::OnStatusChanged()
{
    swipe.setVisible(IsPlaylistShown());
    resized();
    repaint();
}

void RemoteDisplay::OnPositionChanged()
{
    // Nothing is read here; the next paint() takes a fresh copy of the times.
    repaint();
}

void RemoteDisplay::OnPlaylistStatusChanged()
{
    repaint();
}

void RemoteDisplay::OnSettingsChanged()
{
    repaint();
}

void RemoteDisplay::timerCallback()
{
    repaint();
}

void RemoteDisplay::OnPlaylistItemsChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    view.deleteAllChildren();
    auto& model = owner.GetModel();
    // Held through the loop, since it reads items through pointers from the model's list.
    model.Lock();
    for (const auto* item : model.state.playlistItems)
    {
        if (item == nullptr)
            continue;
        // The view takes over the row; deleteAllChildren() frees it at the next rebuild or in the
        // view's destructor.
        auto* row = new MyItem(owner, *item);
        row->SetLongPress(&owner.GetLongPressRing());
        view.addAndMakeVisible(row);
    }
    model.Unlock();
    // The new rows have no bounds or font yet, so the layout is run again.
    resized();
}

// Judges the top-level component, not this panel: a 400 by 200 display in a 400 by 800 window is
// portrait. A square counts as portrait.
bool RemoteDisplay::IsLandscape() const
{
    const juce::Component* top = this;
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();
    return top->getWidth() > top->getHeight();
}

void RemoteDisplay::resized()
{
    const auto* layout = DisplayLayout::getInstance();
    const float r = static_cast<float>(layout->RowUnit);
    const float m = static_cast<float>(layout->Margin);
    const float s = IsLandscape() ? 2.0f * m : m;
    const int width = getWidth();
    const int height = getHeight();
    // Seven lines fill the height: three for the header and four below it in PaintSong(). A height
    // of 700 gives lines of 100 and a header of 300.
    double line = height / 7.0;
    if (swipe.isVisible())
    {
        const int t = static_cast<int>(height * 0.4);
        swipe.setBounds(static_cast<int>(s), t, static_cast<int>(static_cast<float>(width) - 2.0f * s),
                        static_cast<int>(static_cast<float>(height - t) - m));
        // Four lines now fill the space above the rows: at height 700 the box starts at 280 and a
        // line is 70. PaintPlaylist() relies on this to stay clear of the box.
        line = t * 0.25;
    }
    headerHeight = static_cast<int>(3.0 * line);
    lineHeight = static_cast<int>(line);
    // The width handed to FitFont() below would be negative here; the earlier fonts and row height
    // stay in use.
    if (4.0f * r > static_cast<float>(width))
        return;
    // The longest label sets the size, its trailing spaces adding some slack. At width 480 and a
    // row unit of 20 it may take 280. The other fonts are scaled from the result, so they change
    // together.
    labelFont = FitFont(layout->BoldFont, "Remaining Time:    ", static_cast<int>((static_cast<float>(width) - 4.0f * r) * 0.7f),
                        static_cast<int>(static_cast<float>(lineHeight) * 0.8f));
    const float h = labelFont.getHeight();
    smallFont = layout->RegularFont.withHeight(0.8f * h);
    valueFont = layout->RegularFont.withHeight(h);
    stateFont = layout->BoldFont.withHeight(1.4f * h);
    view.rowHeight = static_cast<int>(static_cast<float>(lineHeight) * 1.2f);
    view.rowFont = valueFont;
    // Comes last, because laying out the rows needs the new rowHeight and rowFont.
    swipe.GetViewport().resized();
}

// Copies under the lock so that the slower drawing does not hold up the model.
RemoteDisplay::Shown RemoteDisplay::CopyShown()
{
    Shown copy;
    const bool reachable = owner.IsRecorderReachable();
    auto& model = owner.GetModel();
    model.Lock();
    const MorvikState& state = model.state;
    // An unreachable recorder overrides whatever state was last reported.
    copy.mode = reachable ? ModeOf(state) : Mode::kNotConnected;
    // The recorder's texts are only drawn: a line break or other control
    // character in them must not lay the fitted text out past its box.
    using RecorderParameters::PrintableForLog;
    copy.songName = PrintableForLog(state.songName);
    copy.nextSongName = PrintableForLog(state.nextSongName);
    copy.elapsedText = PrintableForLog(state.elapsedText);
    copy.remainingText = PrintableForLog(state.remainingText);
    copy.playbackModeText = PrintableForLog(state.playbackModeText);
    copy.playlistName = PrintableForLog(state.playlistName);
    copy.statusText = PrintableForLog(state.statusText);
    copy.recordingTime = RecorderParameters::FormatSecondsAsTime(state.statusValue1);
    copy.playlistEntryState = state.playlistEntryState;
    copy.playlistEntryNumber = state.playlistEntryNumber;
    // The playing item's value reported, the entry at that position is the next song.
    if (const auto* next = state.playlistItems[state.playlistItem])
    {
        // A reported value of 3 picks index 3, the fourth entry. Where there is none, nextHasEntry
        // keeps its default.
        copy.nextHasEntry = true;
        copy.nextNumber1 = next->number1;
        copy.nextNumber2 = next->number2;
    }
    model.Unlock();
    return copy;
}

void RemoteDisplay::paint(juce::Graphics& g)
{
    g.fillAll(DisplayLayout::getInstance()->BackgroundColour);
    // Must precede the switch, as the drawing methods read `shown` and not the model.
    shown = CopyShown();
    switch (shown.mode)
    {
        case Mode::kNotConnected: PaintStateLine(g, "No Morvik connected", headerHeight, 2); break;
        case Mode::kRecording: PaintRecording(g); break;
        case Mode::kWaiting:
            PaintStateLine(g, "Waiting for the device to be ready.\nPlease plug USB drive or connect the device to a computer.",
                           getHeight(), 2);
            break;
        case Mode::kInterface: PaintStateLine(g, "Morvik in interface mode...", headerHeight, 2); break;
        case Mode::kAuthFailed:
            PaintStateLine(g, "Morvik Authentication Failed...", headerHeight, 2, juce::Colour(255, 0, 0));
            break;
        case Mode::kMaintenance: PaintStateLine(g, "Morvik in maintenance mode...", headerHeight, 2); break;
        case Mode::kSong: PaintSong(g); break;
        case Mode::kPlaylist: PaintPlaylist(g); break;
        case Mode::kNothing: break;
    }
}

void RemoteDisplay::PaintStateLine(juce::Graphics& g, const juce::String& text, int height, int lines,
                                   juce::Colour colour) const
{
    g.setColour(colour);
    g.setFont(stateFont);
    // A scale of 1.0 forbids squeezing the letters; long text wraps to at most `lines` lines
    // instead.
    g.drawFittedText(text, 0, 0, getWidth(), height, kCentred, lines, 1.0f);
}

void RemoteDisplay::PaintRecording(juce::Graphics& g) const
{
    const int h = getHeight() / 2;
    g.setColour(juce::Colours::white);
    g.setFont(stateFont);
    g.drawFittedText(shown.statusText, 0, 0, getWidth(), h, kCentred, 4, 1.0f);
    g.drawFittedText(shown.recordingTime, 0, h, getWidth(), h, kCentred, 1, 1.0f);
}

// Each label is measured in its own font and its value starts right after it. The four rows step
// down by one line from the header's bottom edge.
void RemoteDisplay::PaintSong(juce::Graphics& g) const
{
    const auto* layout = DisplayLayout::getInstance();
    const float r = static_cast<float>(layout->RowUnit);
    const int s2 = static_cast<int>(IsLandscape() ? 2.0f * r : r);
    const int w = getWidth() - 2 * s2;
    const int ri = static_cast<int>(r);
    const int nw = CeilWidth(valueFont, "Next:") + ri;
    const int tw = CeilWidth(labelFont, "Remaining Time:") + ri;
    const int pw = CeilWidth(smallFont, "Playback Mode:  ");
    const int l = lineHeight;
    const auto label = [&](const juce::Font& font, const juce::String& text, int y, int width, juce::Justification j)
    {
        g.setColour(layout->NeutralColour);
        g.setFont(font);
        g.drawText(text, s2, y, width, l, j, true);
    };
    // Sets no font, so it draws in the one the preceding label() call chose; keep the two calls
    // paired.
    const auto value = [&](const juce::String& text, int y, int x, juce::Justification j)
    {
        g.setColour(juce::Colours::white);
        g.drawText(text, s2 + x, y, w - x - s2, l, j, true);
    };

    g.setColour(juce::Colours::white);
    g.setFont(stateFont);
    g.drawFittedText(shown.songName, s2, 0, w, headerHeight, kCentred, 3, 1.0f);

    int y = headerHeight;
    // Aligned to the top so that it stays level with the first line of a song name that wraps to
    // two.
    label(valueFont, "Next:", y, nw, kTopLeft);
    g.setColour(juce::Colours::white);
    g.drawFittedText(shown.nextSongName, s2 + nw, y, w - nw - s2, l, kTopLeft, 2, 1.0f);
    y += l;
    label(labelFont, "Elapsed Time:", y, tw, kLeft);
    value(shown.elapsedText, y, tw, kLeft);
    y += l;
    label(labelFont, "Remaining Time:", y, tw, kLeft);
    value(shown.remainingText, y, tw, kLeft);
    y += l;
    label(smallFont, "Playback Mode:", y, pw, kLeft);
    value(shown.playbackModeText, y, pw, kLeft);
}

void RemoteDisplay::PaintPlaylist(juce::Graphics& g) const
{
    const auto* layout = DisplayLayout::getInstance();
    const float m = static_cast<float>(layout->Margin);
    const int s3 = static_cast<int>(2.0f * m);
    const int w = getWidth() - 2 * s3;
    const int l = lineHeight;
    const float lf = static_cast<float>(l);
    // The icons fill a square one line wide at the right end of the text area.
    const int iconX = s3 + w - l;

    const int pl = static_cast<int>(static_cast<float>(CeilWidth(smallFont, "Playlist:")) + m);
    g.setFont(smallFont);
    g.setColour(layout->NeutralColour);
    g.drawText("Playlist:", s3, 0, pl, l, kLeft, true);
    g.setColour(juce::Colours::white);
    g.drawFittedText(shown.playlistName, s3 + pl, 0, w - pl - s3, l, kLeft, 1, 1.0f);

    g.setFont(stateFont);
    // Inset by one line on both sides, which clears the icon on the right and keeps the name
    // centred.
    g.drawFittedText(shown.songName, s3 + l, l, w - 2 * l, l, kCentred, 2, 1.0f);
    // A clock is lifted because its number goes beneath it: with a line of 70 and a 30 high small
    // font, its top moves from 70 to 55.
    const float raise = shown.playlistEntryState == kIconClock ? smallFont.getHeight() / 2.0f : 0.0f;
    if (PaintEntryIcon(g, shown.playlistEntryState, {static_cast<float>(iconX), lf - raise}, lf)
        && shown.playlistEntryState == kIconClock)
    {
        g.setFont(smallFont);
        g.drawText(juce::String(shown.playlistEntryNumber), iconX, 2 * l, l, l, juce::Justification::centredTop, true);
    }

    const int nx = static_cast<int>(static_cast<float>(CeilWidth(valueFont, "Next:")) + m);
    g.setFont(valueFont);
    g.setColour(layout->NeutralColour);
    g.drawText("Next:", s3, 2 * l, nx, l, kTopLeft, true);
    g.setColour(juce::Colours::white);
    g.drawFittedText(shown.nextSongName, s3 + nx, 2 * l, w - l - nx - s3, l, kTopLeft, 2, 1.0f);
    if (shown.nextHasEntry
        && PaintEntryIcon(g, shown.nextNumber1, {static_cast<float>(iconX), 2.0f * lf}, lf)
        && shown.nextNumber1 == kIconClock)
    {
        g.setFont(smallFont);
        // Uses the fourth line, the last one above the rows' box.
        g.drawText(juce::String(shown.nextNumber2), iconX, 3 * l, l, l, juce::Justification::centredTop, true);
    }

    // Taken from the swipe view's bounds so the two coincide. A parent paints before its children,
    // so the rows appear on top of this fill.
    const auto box = swipe.getBounds().toFloat();
    const auto corner = static_cast<float>(layout->CornerRadius);
    g.setColour(layout->ListColour);
    g.fillRoundedRectangle(box, corner);
    g.setColour(layout->ListAltColour);
    g.drawRoundedRectangle(box, corner, 1.0f);
}
