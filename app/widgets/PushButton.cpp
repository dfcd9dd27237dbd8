/*
 * Turns mouse events into at most one click or long press per press, and draws the button with its
 * icon and a caption that can blink and scroll. mouseDown sets pressStart and, if a long press is
 * set, starts the timer; the timer, a release, a far drag or a loss of enablement then ends the
 * press through StopPress. resized computes the font, icon placement and scroll room that paint
 * reads, so the caption, font and icon setters call it. Listeners may delete the button, so the
 * code checks for that before touching members again.
 */
#include "app/widgets/PushButton.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"
#include "app/widgets/ProgressAnimation.h"
#include "app/widgets/WidgetClock.h"

namespace
{

constexpr int kLongPressTickMs = 50;
constexpr int kScrollTickMs = 50;
constexpr int kFastBlinkMs = 100;
constexpr int kSlowBlinkMs = 500;
// The caption stands still for this many ticks at either end of its scroll.
constexpr int kScrollPause = 20;
// Below this room a too-wide caption is drawn with an ellipsis instead.
constexpr int kMinScrollRoom = 10;
constexpr int kBlinkSteps = 6;

} // namespace

void PushButton::Listener::OnPushButton_Pressed(PushButton*) {}
void PushButton::Listener::OnPushButton_Released(PushButton*) {}
void PushButton::Listener::OnPushButton_LongPressed(PushButton*) {}

PushButton::PushButton()
    : activeForeground(DisplayLayout::getInstance()->AccentColour),
      pressedBackground(DisplayLayout::getInstance()->OverlayColour)
{
}

PushButton::~PushButton()
{
    // The ring would stay on screen if a button died in mid-press. It is used here, so it must
    // outlive the button.
    HideRing();
    stopTimer();
    blinkTimer.stopTimer();
    scroller.stopTimer();
}

void PushButton::SetText(const juce::String& text, juce::Justification justification)
{
    JUCE_ASSERT_MESSAGE_THREAD
    caption = text;
    captionJustification = justification;
    // Called directly because the bounds have not changed, yet the fitted font, caption width and
    // scroll depend on the text.
    resized();
    repaint();
}

void PushButton::SetFont(const juce::Font& newFont)
{
    font = newFont;
    fixedFont = true;
    resized();
}

juce::Font PushButton::GetFont() const
{
    return font;
}

void PushButton::SetColours(juce::Colour newNormalForeground, juce::Colour newNormalBackground,
                            juce::Colour newHoverBackground, juce::Colour newActiveForeground,
                            juce::Colour newHighlightBackground, juce::Colour newPressedBackground)
{
    normalForeground = newNormalForeground;
    normalBackground = newNormalBackground;
    hoverBackground = newHoverBackground;
    activeForeground = newActiveForeground;
    highlightBackground = newHighlightBackground;
    pressedBackground = newPressedBackground;
    repaint();
}

void PushButton::SetIcon(const juce::Path& newIcon, float strokeWidth)
{
    icon = newIcon;
    iconStrokeWidth = strokeWidth;
    resized();
    repaint();
}

void PushButton::SetIcons(const juce::Path& newIcon, const juce::Path& newOverlay,
                          juce::Colour newOverlayColour, float newOverlayStrokeWidth)
{
    icon = newIcon;
    iconStrokeWidth = 0.0f;
    overlay = newOverlay;
    overlayColour = newOverlayColour;
    overlayStrokeWidth = newOverlayStrokeWidth;
    resized();
    repaint();
}

void PushButton::SetBlinkMode(int mode)
{
    // Setting the same mode again returns early, so repeated calls do not restart the blink.
    JUCE_ASSERT_MESSAGE_THREAD
    if (mode == blinkMode)
        return;
    blinkTimer.stopTimer();
    // paint applies the step in every mode, so without this reset a button that stopped at step 3
    // would keep an invisible caption.
    blinkTimer.step = 0;
    blinkMode = mode;
    if (mode == kBlinkFast)
        blinkTimer.startTimer(kFastBlinkMs);
    else if (mode == kBlinkSlow)
        blinkTimer.startTimer(kSlowBlinkMs);
    repaint();
}

void PushButton::SetEnabled(bool enabled)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setEnabled(enabled);
    repaint();
}

void PushButton::SetLeftMargin(float margin)
{
    leftMargin = margin;
    repaint();
}

void PushButton::SetRightMargin(float margin)
{
    rightMargin = margin;
    repaint();
}

void PushButton::SetLongPress(ProgressAnimation* ring)
{
    // A nonzero time is what makes mouseDown start the timer; the ring may be null, and the long
    // press then runs without one.
    longPressTime = kLongPressMilliseconds;
    progressRing = ring;
}

void PushButton::SetSquareBackground()
{
    roundedBackground = false;
}

void PushButton::CancelPress()
{
    StopPress();
}

void PushButton::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}

void PushButton::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

void PushButton::HideRing()
{
    if (progressRing != nullptr)
        progressRing->Hide();
}

void PushButton::StopPress()
{
    HideRing();
    stopTimer();
    pressStart = -1;
}

void PushButton::Fire(Firing firing)
{
    // Ended before anyone is told: the timer cannot fire a second time, and the release after a
    // long press finds pressStart at -1 and does not click.
    StopPress();
    const juce::Component::BailOutChecker checker(this);
    if (firing == Firing::kLongPress)
        LongPressed();
    else
        Clicked();
    if (checker.shouldBailOut())
        return;
    const auto callback =
        firing == Firing::kLongPress ? &Listener::OnPushButton_LongPressed : &Listener::OnPushButton_Clicked;
    listeners.callChecked(checker, [this, callback](Listener& l) { (l.*callback)(this); });
}

void PushButton::mouseEnter(const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void PushButton::mouseMove(const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void PushButton::mouseExit(const juce::MouseEvent&)
{
    mouseOver = false;
    repaint();
}

void PushButton::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    const juce::Component::BailOutChecker checker(this);
    listeners.callChecked(checker, [this](Listener& l) { l.OnPushButton_Pressed(this); });
    if (checker.shouldBailOut())
        return;
    // A listener that disabled the button cancelled the press it heard of.
    if (!isEnabled())
    {
        // Makes mouseUp drop this press even if the button is enabled again by then.
        dragCancelled = true;
        return;
    }
    buttonDown = true;
    pressStart = WidgetClock::GetMilliseconds();
    dragCancelled = false;
    if (longPressTime > 0)
    {
        if (progressRing != nullptr)
            progressRing->SetProgress(0.0f);
        startTimer(kLongPressTickMs);
    }
    repaint();
}

void PushButton::mouseDrag(const juce::MouseEvent& e)
{
    // A 40 pixel high button gives up the press once the pointer is more than 20 pixels from where
    // it went down. Moving back does not revive it, as dragCancelled is cleared only by the next
    // accepted press.
    if (std::abs(e.getDistanceFromDragStart()) > getHeight() / 2)
    {
        dragCancelled = true;
        StopPress();
    }
}

void PushButton::mouseUp(const juce::MouseEvent&)
{
    buttonDown = false;
    if (!isEnabled() || dragCancelled)
    {
        StopPress();
        return;
    }
    const juce::Component::BailOutChecker checker(this);
    // Already -1 after a long press or CancelPress; the release is then reported without a click.
    if (pressStart >= 0)
        Fire(Firing::kClick);
    if (checker.shouldBailOut())
        return;
    listeners.callChecked(checker, [this](Listener& l) { l.OnPushButton_Released(this); });
    if (checker.shouldBailOut())
        return;
    repaint();
}

void PushButton::enablementChanged()
{
    // A press that outlives the button's enablement must neither fire its
    // long press nor click on the release: end it as a cancelled drag does.
    if (!isEnabled() && (buttonDown || pressStart >= 0))
    {
        dragCancelled = true;
        buttonDown = false;
        StopPress();
    }
    repaint();
}

void PushButton::timerCallback()
{
    // Measured from the clock rather than counted in ticks, so late ticks do not stretch the
    // press. With a longPressTime of 1000, a tick at 300 ms passes 0.3 to the ring; the first tick
    // at 1000 or later fires.
    const int64_t elapsed = WidgetClock::GetMilliseconds() - pressStart;
    if (longPressTime != 0 && elapsed < longPressTime)
    {
        if (progressRing != nullptr)
            progressRing->SetProgress(static_cast<float>(elapsed) / static_cast<float>(longPressTime));
        return;
    }
    Fire(Firing::kLongPress);
}

void PushButton::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    if (width == 0)
        return;
    if (caption.isNotEmpty() && !fixedFont)
        font = FitLayoutFont(caption, static_cast<int>(width * 0.9), static_cast<int>(height * 0.8));
    scroller.captionWidth = caption.isEmpty() ? 0.0f : font.getStringWidthFloat(caption);

    const auto margin = static_cast<float>(DisplayLayout::getInstance()->Margin);
    iconSize = 0.0f;
    iconX = 0.0f;
    float textStart = leftMargin;
    if (!icon.isEmpty())
    {
        iconSize = static_cast<float>(std::min(width, height) - 4);
        iconX = caption.isNotEmpty() ? margin : (static_cast<float>(width) - iconSize) / 2.0f;
        textStart = iconSize + iconX + margin;
    }
    // A 120 x 30 button with a caption, an icon, a Margin of 5 and no right margin has an icon of
    // 26 at x 5, text from 36 and a room of 84.
    scroller.room = static_cast<int>(static_cast<float>(width - static_cast<int>(textStart)) - rightMargin);

    scroller.position = 0;
    // Negative when the caption is too wide: a room of 84 and a caption of 100 give -16, the
    // offset at which its end is in view.
    scroller.overflow = static_cast<int>(static_cast<float>(scroller.room) - scroller.captionWidth);
    if (scroller.captionWidth != 0.0f && static_cast<float>(scroller.room) <= scroller.captionWidth)
    {
        scroller.position = kScrollPause;
        scroller.startTimer(kScrollTickMs);
    }
    else
    {
        scroller.stopTimer();
    }
}

void PushButton::TextScroller::timerCallback()
{
    // position falls by one pixel per tick from 20 to overflow - 20, which is -36 for an overflow
    // of -16. ScrollOffset shows the part above 0 as 0 and the part below -16 as -16, which makes
    // the pauses at both ends.
    position -= 1;
    if (position < overflow - kScrollPause)
        position = kScrollPause;
    button.repaint();
}

void PushButton::BlinkTimer::timerCallback()
{
    // Slow blinking jumps between steps 0 and 3, fully shown and invisible, each for 500 ms; fast
    // blinking fades through all six steps in 600 ms.
    step += button.blinkMode == kBlinkSlow ? 3 : 1;
    if (step >= kBlinkSteps)
        step = 0;
    button.repaint();
}

bool PushButton::IsScrolling() const
{
    return scroller.room > kMinScrollRoom && scroller.captionWidth > static_cast<float>(scroller.room);
}

int PushButton::ScrollOffset() const
{
    if (!IsScrolling() || scroller.position > 0)
        return 0;
    return std::max(scroller.position, scroller.overflow);
}

juce::Colour PushButton::BlinkForeground(juce::Colour colour) const
{
    switch (blinkTimer.step)
    {
    case 1:
    case 5:
        return colour.withAlpha(0.8f);
    case 2:
    case 4:
        return colour.withAlpha(0.4f);
    case 3:
        return colour.withAlpha(0.0f);
    default:
        return colour;
    }
}

// The default draws nothing; returning true makes paint leave out its pressed colours. paint fills
// its own background after this call, so a background that is not transparent lies over what was
// drawn here.
bool PushButton::PaintBackground(juce::Graphics&)
{
    return false;
}

// Called last by paint, with the x at which the visible caption ends.
void PushButton::PaintOverlay(juce::Graphics&, float) {}

void PushButton::PaintIcon(juce::Graphics& g, juce::Colour foreground)
{
    // The path is scaled up from a unit square to iconSize pixels and centred vertically, so icons
    // must be drawn in coordinates from 0 to 1.
    const auto transform = juce::AffineTransform::scale(iconSize).translated(
        iconX, (static_cast<float>(getHeight()) - iconSize) * 0.5f);
    const auto strokeType = [](float width)
    { return juce::PathStrokeType(width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt); };
    if (iconStrokeWidth != 0.0f)
        g.strokePath(icon, strokeType(iconStrokeWidth), transform);
    else
        g.fillPath(icon, transform);
    if (overlay.isEmpty())
        return;
    g.setColour(overlayColour);
    g.fillPath(overlay, transform);
    // Set back for the outline and for the caption, which paint draws next without setting a
    // colour.
    g.setColour(foreground);
    if (overlayStrokeWidth != 0.0f)
        g.strokePath(overlay, strokeType(overlayStrokeWidth), transform);
}

void PushButton::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    juce::Colour foreground;
    juce::Colour background = juce::Colours::transparentBlack;
    if (!isEnabled())
        foreground = layout->DisabledColour;
    else if (blinkMode == kBlinkNormal)
    {
        foreground = normalForeground;
        background = mouseOver ? hoverBackground : normalBackground;
    }
    else
    {
        foreground = activeForeground;
        background = blinkMode == kBlinkHighlighted ? highlightBackground : normalBackground;
    }
    const bool custom = PaintBackground(g);
    if (buttonDown && !custom && !dragCancelled)
    {
        foreground = activeForeground;
        background = pressedBackground;
    }
    // Applied after the pressed colours are chosen, so that they blink too.
    foreground = BlinkForeground(foreground);

    if (background.getAlpha() != 0)
    {
        g.setColour(background);
        if (roundedBackground)
            g.fillRoundedRectangle(getLocalBounds().reduced(1).toFloat(),
                                   static_cast<float>(layout->CornerRadius));
        else
            g.fillAll();
    }
    g.setColour(foreground);
    int textX = static_cast<int>(leftMargin);
    if (!icon.isEmpty())
    {
        PaintIcon(g, foreground);
        textX = static_cast<int>(static_cast<float>(layout->Margin) + iconSize +
                                 static_cast<float>(static_cast<int>(iconX)));
    }

    const int offset = ScrollOffset();
    if (caption.isNotEmpty())
    {
        g.setFont(font);
        if (IsScrolling())
        {
            juce::Graphics::ScopedSaveState clip(g);
            // Keeps the moving caption off the icon; the 10000 pixel box lets it be laid out
            // whole, and the scope restores the clip before PaintOverlay.
            g.reduceClipRegion(textX, 0, scroller.room, getHeight());
            g.drawText(caption, textX + offset, 0, 10000, getHeight(), juce::Justification::centredLeft,
                       false);
        }
        else
        {
            g.drawText(caption, textX, 0, getWidth(), getHeight(), captionJustification, true);
        }
    }
    // The caption's visible end is its own right edge or the end of the room, whichever comes
    // first: in a room of 84, a width of 50 gives 50 and a width of 100 gives 84.
    const float shown =
        std::min(static_cast<float>(scroller.room), static_cast<float>(offset) + scroller.captionWidth);
    PaintOverlay(g, static_cast<float>(textX) + shown);
}
