#pragma once

#include "app/widgets/PushButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The speech bubble above the progress bar while the user drags on it or
    edits a loop point: a time in three cells (hours, minutes, seconds) with a
    pointer at its bottom, and a button cycling four drag formats (0 absolute,
    1 hours, 2 minutes, 3 seconds; the bubble frames the matching cell). It
    lives in the bar's parent so that it can float above the views, and hides
    2000 ms after the last interaction, never while a press on its anchor is
    held. Message thread only. */
class TimeBubble : public juce::Component, public juce::Timer, public PushButton::Listener
{
  public:
    /** What a bubble points at: a component that knows whether a mouse button
        went down on it and is still held (its own flag). */
    class Anchor
    {
      public:
        virtual ~Anchor() = default;
        /** The component the bubble points at. */
        virtual juce::Component& GetAnchorComponent() = 0;
        /** Whether a press on the anchor is held. */
        virtual bool IsPressHeld() const = 0;
    };

    static constexpr int kHideMilliseconds = 2000;

    /** Builds the format icons and the format button; starts hidden. */
    TimeBubble();
    ~TimeBubble() override;

    /** Places the bubble so that its pointer's tip stands on the anchor's top
        edge at `x` (anchor coordinates), half a margin inside its parent; a
        text "h:m:s" replaces the cells (any text without two colons keeps
        them). A held press on the anchor stops the hide timer. */
    void ShowAt(Anchor& anchor, const juce::String& text, float x);
    /** Starts the hide timer at 2000 ms, or restarts its count. */
    void StartHideTimer();
    /** Makes the bubble visible and brings it to the front without focus. */
    void Show();

    /** The drag format, 0 to 3. */
    int GetFormat() const { return format; }
    /** The three cells' texts. */
    const juce::String& GetHours() const { return hours; }
    const juce::String& GetMinutes() const { return minutes; }
    const juce::String& GetSeconds() const { return seconds; }
    /** x of the pointer's tip inside the bubble. */
    int GetPointerX() const { return pointerX; }
    /** The format button (a visible child). */
    PushButton& GetFormatButton() { return formatButton; }

    /** The format button: next format, icon, hide timer restarted. */
    void OnPushButton_Clicked(PushButton* button) override;
    /** The hide timer: stops and hides the bubble. */
    void timerCallback() override;
    /** Cells, font, format button and outline for the bubble's size. */
    void resized() override;
    /** White body outlined in the accent colour, framed cell, the time. */
    void paint(juce::Graphics& g) override;

  private:
    void BuildIcons();
    void DrawCell(juce::Graphics& g, const juce::Rectangle<int>& cell, const juce::String& text,
                  bool framed) const;

    int left = 0, top = 0;
    int innerWidth = 0;
    int cellSize = 0;
    int pointerX = 0;
    int pointerHeight = 0;
    juce::Rectangle<int> hoursCell, minutesCell, secondsCell;
    PushButton formatButton;
    juce::Font font;
    juce::String hours, minutes, seconds;
    int format = 0;
    juce::Path outline;
    std::array<juce::Path, 4> formatIcons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimeBubble)
};
