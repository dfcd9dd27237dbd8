#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings rows' horizontal value slider: a draggable circular cursor on a
    track, the range ends written under the track and the value beside the cursor,
    each followed by the suffix. With no range (maximum <= minimum) or no track
    (a slider narrower than 0.8 of its height) the cursor sits at the track's left
    end and a drag reports nothing. A disabled slider ignores the mouse. Message
    thread only. */
class MySlider : public juce::Component
{
public:
    /** Told about every drag step of the cursor. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The user dragged `slider` to `value` (sent on every drag event). */
        virtual void OnMySlider_ValueChanged(MySlider* slider, float value) = 0;
    };

    /** The draggable cursor; it holds the slider's listener list. */
    class Cursor : public juce::Component
    {
    public:
        Cursor() = default;

        /** True between a press on the cursor and its release. */
        [[nodiscard]] bool IsHeld() const noexcept { return held; }

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;

    private:
        friend class MySlider;
        MySlider* GetSlider() const;

        juce::ListenerList<Listener> listeners;
        // Held with a mouse button: JUCE 7 reads the live pointer, so the cursor
        // keeps its own flag.
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Cursor)
    };

    /** Range 0 to 1, continuous, value 0, no suffix; the cursor is a visible child. */
    MySlider();

    /** Stores the range, the snapping interval (0 = continuous) and the suffix of
        every number shown; takes effect at the next layout or value change. */
    void SetRange(float minimum, float maximum, float interval, const juce::String& suffix);
    /** Shows `value` without telling the listeners; while the cursor is held the
        value is stored but the cursor stays under the pointer. */
    void SetValue(float value);
    /** The value stored last (by SetValue or a drag). */
    [[nodiscard]] float GetValue() const noexcept { return value; }

    /** `number` as shown: up to six significant digits, then the suffix. */
    [[nodiscard]] juce::String FormatValue(float number) const;
    /** Places the cursor for the current value. */
    void UpdateCursorPosition();

    /** Adds `listener` (not owned) once; called last registered first. */
    void addListener(Listener* listener);
    /** Removes `listener`; unknown listeners are ignored. */
    void removeListener(Listener* listener);

    /** The cursor child, which takes the presses and drags. */
    [[nodiscard]] const Cursor& GetCursor() const noexcept { return cursor; }
    [[nodiscard]] Cursor& GetCursor() noexcept { return cursor; }
    /** Pixel ends of the track, set by the layout. */
    [[nodiscard]] int GetTrackLeft() const noexcept { return trackLeft; }
    [[nodiscard]] int GetTrackRight() const noexcept { return trackRight; }
    /** The side of the cursor the value is written on; flips when it does not fit. */
    [[nodiscard]] bool IsValueLabelOnLeft() const noexcept { return valueLabelOnLeft; }
    /** The texts' font, fitted by the layout. */
    [[nodiscard]] const juce::Font& GetFont() const noexcept { return font; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    [[nodiscard]] bool CanMapPositions() const noexcept { return maximum > minimum && trackWidth > 0; }
    [[nodiscard]] float ValueAt(int sliderX) const;
    void DragTo(int sliderX);

    float minimum = 0.0f;
    float maximum = 1.0f;
    float interval = 0.0f;
    float value = 0.0f;
    juce::String suffix;
    int trackLeft = 0;
    int trackRight = 0;
    int trackWidth = 0;
    bool valueLabelOnLeft = false;
    juce::Font font;
    Cursor cursor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MySlider)
};
