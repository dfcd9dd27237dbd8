#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** Busy indicator laid over the whole window for long recorder operations:
    dims everything, shows a black rounded square with three pulsing dots, a
    green check mark or a red cross, and one line of text above the square, and
    hides itself once its time-out has passed. Message thread only; the
    animation runs on a 100 ms juce::Timer and reads the widget clock. */
class AnimatedWaitComponent : public juce::Component, public juce::Timer
{
  public:
    /** States of SetState. */
    enum State
    {
        kBusy = 0,
        kDone = 1,
        kFailed = 2
    };

    AnimatedWaitComponent() = default;
    ~AnimatedWaitComponent() override;

    /** Stores the text and the state (0 busy, 1 done, 2 failed) and repaints;
        does not show the indicator. */
    void SetState(const juce::String& text, int state);
    /** Shows the indicator in front (without taking the focus) until
        timeoutMs from now; showing it again moves the deadline and keeps the
        animation running. */
    void Show(int timeoutMs);
    /** Stops the animation and hides the indicator at once. */
    void Hide();
    /** Every 100 ms while shown: hides once the deadline has passed, else
        advances the frame and repaints. */
    void timerCallback() override;

    /** The animation frame (the lit dot is frame mod 3). */
    int GetFrame() const { return frame; }
    /** The text and state last set. */
    const juce::String& GetText() const { return text; }
    int GetState() const { return state; }

    /** Draws the dimmed backdrop, the square with its dots or mark, and the text. */
    void paint(juce::Graphics& g) override;

  private:
    void PaintBusy(juce::Graphics& g, float x, float y, float size) const;
    static void PaintMark(juce::Graphics& g, int state, float x, float y, float size);

    int frame = 0;
    uint32_t deadline = 0;
    juce::String text;
    int state = kBusy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AnimatedWaitComponent)
};
