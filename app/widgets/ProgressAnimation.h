#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The ring that fills while a long press is held on a PushButton; one
    instance, owned by the main component, serves every button with a long
    press, and the pressed button drives it. Message thread only. */
class ProgressAnimation : public juce::Component
{
  public:
    ProgressAnimation() = default;

    /** Sets the progress to p + 0.05 (at most 1), so a press shows at once a
        ring 5 % full; shows the ring in front without taking the focus when
        it is hidden, else repaints. */
    void SetProgress(float p);
    /** Hides the ring when it has a parent. */
    void Hide();
    /** The progress shown, 0 to 1. */
    float GetProgress() const { return progress; }

    /** Draws the backdrop and the ring filled clockwise from twelve o'clock. */
    void paint(juce::Graphics& g) override;

  private:
    float progress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProgressAnimation)
};
