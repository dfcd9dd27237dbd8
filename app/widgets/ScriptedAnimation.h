#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** A little script engine for texts and pictures that fade in and out: the
    script is a list of steps (add an item, fade one, wait, stop) run from a
    50 ms timer on the widget clock. Items are placed by their centre as
    fractions of the animation's size and kept inside it. A script without a
    stop step plays again from the start, clearing the screen first. Resizing a
    running animation restarts it. Message thread only. */
class ScriptedAnimation : public juce::Component, public juce::Timer
{
  public:
    static constexpr int kTickMilliseconds = 50;
    static constexpr int kDefaultFadeOutMilliseconds = 1000;

    enum class StepKind
    {
        kText,
        kImage,
        kFadeIn,
        kFadeOut,
        kWait,
        kStop
    };

    /** One step; positions and size are fractions of the animation's width
        and height (x, y: the item's centre; size: its height). */
    struct Step
    {
        StepKind kind = StepKind::kStop;
        int id = 0;
        juce::Colour colour;
        juce::String text;
        float x = 0.0f, y = 0.0f, size = 0.0f;
        juce::Array<juce::Image> images; // in increasing size
        int duration = 0;                // ms

        static Step Text(int id, juce::Colour colour, const juce::String& text, float x, float y, float size);
        static Step Picture(int id, juce::Colour colour, const juce::Array<juce::Image>& images, float x, float y,
                            float size);
        static Step FadeIn(int id, int duration);
        static Step FadeOut(int id, int duration = kDefaultFadeOutMilliseconds);
        static Step Wait(int duration);
        static Step Stop();
    };

    /** An item on show, placed inside the animation (px). */
    struct Item
    {
        int step = 0;
        float x = 0.0f, y = 0.0f; // centre
        float width = 0.0f, height = 0.0f;
        float opacity = 0.0f;
        juce::Font font;
        juce::Image image;

        juce::Rectangle<float> Bounds() const { return {x - width / 2, y - height / 2, width, height}; }
    };

    ScriptedAnimation() = default;
    ~ScriptedAnimation() override;

    /** Appends `step` to the script. */
    void AddStep(const Step& step);
    /** Runs the script from its first step: the timer starts at 50 ms. */
    void Start();
    /** Deletes the items and running fades; the next tick starts the script
        from its first step. */
    void Reset();
    /** Stops the timer and resets; not running afterwards. */
    void Stop();
    bool IsRunning() const noexcept { return running; }

    /** The items on show, in creation order. */
    int GetNumItems() const noexcept { return items.size(); }
    const Item& GetItem(int index) const { return *items.getUnchecked(index); }
    /** The first item on show made by a step with `id`, or null. */
    const Item* FindItem(int id) const;
    int GetNumFades() const noexcept { return fades.size(); }
    int GetNextStep() const noexcept { return nextStep; }
    const Step& GetStep(int index) const { return steps.getReference(index); }
    int GetNumSteps() const noexcept { return steps.size(); }

    /** One tick: runs the steps that are due, advances the fades, repaints. */
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    /** A running animation starts again from its first step. */
    void resized() override;

  private:
    struct Fade
    {
        int step = 0;
        Item* item = nullptr;
        uint32_t start = 0;
    };

    /** Runs step nextStep; false when it was a stop step. */
    bool Execute(uint32_t now);
    void AddItem(int stepIndex);
    void AddFade(int stepIndex, uint32_t now);
    void AdvanceFades(uint32_t now);
    Item* FindItemOfId(int id) const;

    juce::Array<Step> steps;
    juce::OwnedArray<Item> items;
    juce::OwnedArray<Fade> fades;
    uint32_t waitUntil = 0;
    int nextStep = 0;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScriptedAnimation)
};
