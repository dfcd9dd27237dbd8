#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class ProgressAnimation;

/** The program's own touch button (not a juce::Button): press, release, click
    and long-press rules of its own, colour states, an optional vector icon with
    an overlay, a caption that scrolls when it does not fit, and highlight and
    blink modes. Subclasses customise it through Clicked, LongPressed,
    PaintBackground and PaintOverlay; owners observe it through Listener.
    Message thread only: input, painting and its three timers (long press 50 ms,
    caption scroll 50 ms, blink 100 or 500 ms). Press times come from the widget
    clock, so a step of the wall clock never fires or delays a long press. */
class PushButton : public juce::Component, public juce::Timer
{
  public:
    /** Observes a button; not owned by it. Called on the message thread, from
        the last registered listener to the first. A listener may delete the
        button from any callback: nothing further then runs on it. */
    class Listener
    {
      public:
        virtual ~Listener() = default;
        /** A press began. */
        virtual void OnPushButton_Pressed(PushButton* button);
        /** A press ended normally (after its click, if it gave one). */
        virtual void OnPushButton_Released(PushButton* button);
        /** The button was clicked. */
        virtual void OnPushButton_Clicked(PushButton* button) = 0;
        /** A long press completed; the release that follows gives no click. */
        virtual void OnPushButton_LongPressed(PushButton* button);
    };

    /** Blink modes of SetBlinkMode. */
    enum BlinkMode
    {
        kBlinkNormal = 0,
        kBlinkHighlighted = 1,
        kBlinkFast = 2,
        kBlinkSlow = 3
    };

    /** Holding time of a long press set by SetLongPress, in milliseconds. */
    static constexpr int kLongPressMilliseconds = 1000;

    PushButton();
    ~PushButton() override;

    /** Sets the caption and its justification (used while it does not
        scroll), lays out again and repaints. */
    void SetText(const juce::String& text, juce::Justification justification = juce::Justification::centred);
    /** Sets a fixed caption font: layouts no longer fit it to the button. */
    void SetFont(const juce::Font& font);
    /** A copy of the current caption font. */
    juce::Font GetFont() const;
    /** The six state colours, in this order; repaints. */
    void SetColours(juce::Colour normalForeground, juce::Colour normalBackground,
                    juce::Colour hoverBackground, juce::Colour activeForeground,
                    juce::Colour highlightBackground, juce::Colour pressedBackground);
    /** The icon (a unit-square path), filled when strokeWidth is 0, else
        stroked with that width; the overlay is kept. Lays out, repaints. */
    void SetIcon(const juce::Path& icon, float strokeWidth);
    /** A filled icon and an overlay path filled in overlayColour over it; with
        a non-zero overlayStrokeWidth the overlay outline is also stroked in the
        foreground colour. Lays out, repaints. */
    void SetIcons(const juce::Path& icon, const juce::Path& overlay, juce::Colour overlayColour,
                  float overlayStrokeWidth);
    /** 0 normal, 1 highlighted, 2 fast blink (600 ms pulse), 3 slow blink
        (500 ms on, 500 ms off). Setting the current mode again changes nothing. */
    void SetBlinkMode(int mode);
    /** Enables or disables the button and repaints; disabling cancels a press. */
    void SetEnabled(bool enabled);
    /** Space kept free left of the caption; repaints (the layout follows at the
        next resize). */
    void SetLeftMargin(float margin);
    /** Space kept free right of the caption; repaints only. */
    void SetRightMargin(float margin);
    /** Gives the button a long press of kLongPressMilliseconds; ring (may be
        null, not owned, must outlive the button's presses) shows its progress. */
    void SetLongPress(ProgressAnimation* ring);
    /** The background fills the whole bounds instead of a rounded rectangle. */
    void SetSquareBackground();
    /** Ends the current press without any callback: hides the ring, stops the
        long-press timer; the release gives no click. */
    void CancelPress();
    /** Adds a listener (not owned) once; null is ignored. */
    void addListener(Listener* listener);
    /** Removes a listener; unknown ones are ignored. */
    void removeListener(Listener* listener);

    /** A number kept for the owner; the button never reads it. */
    void SetUserValue(int value) { userValue = value; }
    /** The number given to SetUserValue (0 by default). */
    int GetUserValue() const { return userValue; }
    /** The caption. */
    const juce::String& GetText() const { return caption; }
    /** The blink mode in force. */
    int GetBlinkMode() const { return blinkMode; }

    /** Lays out icon and caption: fits the caption font (unless fixed) and
        starts the caption scroller when the caption is wider than its room. */
    void resized() override;
    /** Long-press timer, every 50 ms while a long press is pending: moves the
        ring, or fires the long press once the time has elapsed. */
    void timerCallback() override;

    /** Draws the state colours, icon, caption and overlay. */
    void paint(juce::Graphics& g) override;
    // Input: hover, press, drag-cancel and release rules; a disabled button
    // ignores presses.
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    /** Repaints; losing the enablement ends a press without any callback. */
    void enablementChanged() override;

  protected:
    /** The subclass's own click handler, called before the listeners. */
    virtual void Clicked() {}
    /** The subclass's own long-press handler, called before the listeners. */
    virtual void LongPressed() {}
    /** Paints a custom background; true keeps a press from switching to the
        pressed colours. */
    virtual bool PaintBackground(juce::Graphics& g);
    /** Paints extra content last; captionEnd is the x where the visible
        caption ends. */
    virtual void PaintOverlay(juce::Graphics& g, float captionEnd);

    /** Whether a mouse button went down on the button and is still held (our
        own flag: the framework reads the live pointer). */
    bool IsButtonDown() const { return buttonDown; }

  private:
    /** Scrolls a caption that is wider than its room, one pixel per tick. */
    class TextScroller : public juce::Timer
    {
      public:
        explicit TextScroller(PushButton& owner) : button(owner) {}
        void timerCallback() override;

        PushButton& button;
        float captionWidth = 0.0f;
        int room = 0;
        int position = 0;
        int overflow = 0;
    };

    /** Steps the foreground alpha of the blink modes. */
    class BlinkTimer : public juce::Timer
    {
      public:
        explicit BlinkTimer(PushButton& owner) : button(owner) {}
        void timerCallback() override;

        PushButton& button;
        int step = 0;
    };

    enum class Firing
    {
        kClick,
        kLongPress
    };

    void Fire(Firing firing);
    void HideRing();
    void StopPress();
    bool IsScrolling() const;
    int ScrollOffset() const;
    juce::Colour BlinkForeground(juce::Colour colour) const;
    void PaintIcon(juce::Graphics& g, juce::Colour foreground);

    friend struct PushButtonTestAccess;

    juce::ListenerList<Listener> listeners;
    int longPressTime = 0;
    int blinkMode = kBlinkNormal;
    juce::Colour normalForeground{juce::Colours::white};
    juce::Colour normalBackground{juce::Colours::transparentBlack};
    juce::Colour hoverBackground{juce::Colours::white.withAlpha(0.1f)};
    juce::Colour activeForeground;
    juce::Colour highlightBackground{juce::Colours::white};
    juce::Colour pressedBackground;
    juce::Path icon;
    float iconStrokeWidth = 0.0f;
    juce::Path overlay;
    juce::Colour overlayColour;
    float overlayStrokeWidth = 0.0f;
    juce::Font font;
    bool fixedFont = false;
    juce::String caption;
    juce::Justification captionJustification{juce::Justification::centred};
    int userValue = 0;
    int64_t pressStart = -1;
    bool roundedBackground = true;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float iconSize = 0.0f;
    float iconX = 0.0f;
    bool dragCancelled = false;
    bool buttonDown = false;
    bool mouseOver = false;
    TextScroller scroller{*this};
    BlinkTimer blinkTimer{*this};
    ProgressAnimation* progressRing = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PushButton)
};
