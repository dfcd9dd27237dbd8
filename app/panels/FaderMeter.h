#pragma once

#include "app/shell/ViewHost.h"
#include "app/widgets/BasePopup.h"
#include "app/widgets/LevelCell.h"
#include "app/widgets/LogScale.h"
#include "app/widgets/Meter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SIngleFaderMeterPanel;

/** A channel's vertical fader: a knob over a decibel scale, the channel's level
    meter beside the knob and the value in dB above it. User moves go to the
    listeners; recorder values move the knob, but not while the user holds it.
    On small screens a tap opens a popup with one large fader of the channel.
    Message thread, except SetLevel. */
class FaderMeter : public juce::Component, private juce::Timer
{
public:
    /** Told of the user's moves; called last registered first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A press started on the knob. */
        virtual void OnFaderMeter_DragStarted(FaderMeter* fader) = 0;
        /** The user chose `value` (0..65535). */
        virtual void OnFaderMeter_ValueChanged(FaderMeter* fader, int value) = 0;
    };

    /** The knob: drawn from the fader strip, the pressed look while a button is
        down on it. Keeps its drags from the swipe container ("NOSWIPE"). */
    class Cursor : public juce::Component
    {
    public:
        explicit Cursor(FaderMeter& owner);
        /** Whether a mouse button is down on the knob. */
        bool IsPressed() const noexcept { return pressed; }

        /** Press: tells the listeners a drag starts. */
        void mouseDown(const juce::MouseEvent& e) override;
        /** Drag: the pointer's height, clamped to the limits, is the new value. */
        void mouseDrag(const juce::MouseEvent& e) override;
        /** Release: a second left release within 400 ms offers the default
            value; every release starts the hold timer. */
        void mouseUp(const juce::MouseEvent& e) override;
        /** The pressed or released half of the image. */
        void paint(juce::Graphics& g) override;

    private:
        FaderMeter& fader;
        juce::Image image;
        juce::uint32 lastRelease = 0;
        bool pressed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Cursor)
    };

    /** The value a double release on the knob sets (about -12 dB). */
    static constexpr int kDefaultValue = 0xE7CF;
    /** A second release within this many ms is a double release; a release
        holds recorder values back for as long. */
    static constexpr int kHoldMilliseconds = 400;

    /** A fader for `channel` (0..23) shown in `host` (not owned, outlives it);
        `single`: the popup's large fader. */
    FaderMeter(ViewHost& host, int channel, bool single);
    ~FaderMeter() override;

    /** Offers a value (0..65535). Unless `force`d it is kept as the pending
        value and not shown while the knob is held or the hold timer runs. */
    void SetValue(int value, bool force);

    /** Feeds the channel's level (hundredths of a dB) to the meter and to the
        open popup's meter. Any thread; touches no component. */
    void SetLevel(int level, bool overflow) noexcept;

    /** Adds `listener` once (not owned; it outlives its registration). */
    void AddListener(Listener* listener);
    /** Removes `listener`; unknown ones are ignored. */
    void RemoveListener(Listener* listener);

    /** Opens the single-fader popup over the host component, replacing any. */
    void OpenPopup();
    /** Deletes the open popup (nothing when none is open). */
    void ClosePopup();

    // What the fader holds and shows; message thread.
    int GetChannel() const noexcept { return channel; }
    int GetValue() const noexcept { return currentValue; }
    int GetPendingValue() const noexcept { return pendingValue; }
    int GetDefaultValue() const noexcept { return defaultValue; }
    void SetDefaultValue(int value) noexcept { defaultValue = value; }
    bool IsCompact() const noexcept { return compact; }
    bool IsHoldTimerRunning() const noexcept { return holding; }
    const juce::String& GetReadout() const noexcept { return readout; }
    int GetTopLimit() const noexcept { return topLimit; }
    int GetBottomLimit() const noexcept { return bottomLimit; }
    Cursor& GetCursor() noexcept { return cursor; }
    Meter& GetMeter() noexcept { return meter; }
    const LogScale& GetScale() const noexcept { return scale; }
    SIngleFaderMeterPanel* GetPopup() noexcept { return popup.get(); }

    /** The readout of a fader value, e.g. "-12.0dB". */
    static juce::String FormatReadout(int value);

    /** The hold timer: once 400 ms on the widget clock have passed since the
        release, shows the pending value; before that it waits on. */
    void timerCallback() override;

    /** Draws the readout above the knob. */
    void paint(juce::Graphics& g) override;
    /** Lays knob, scale, meter and readout out (compact on small screens). */
    void resized() override;
    /** A release on the fader: a compact tap opens the popup, anything else
        starts the hold timer. */
    void mouseUp(const juce::MouseEvent& e) override;

private:
    /** Moves the open popup's levels over on the message thread. */
    class PopupFeed : public juce::Timer
    {
    public:
        explicit PopupFeed(FaderMeter& owner) : fader(owner) {}
        void timerCallback() override;

    private:
        FaderMeter& fader;
    };

    void StartHold();
    void PlaceKnob();
    void DragKnobTo(int y);
    void ReleaseKnob(bool leftButton);
    template <typename Call> void CallListeners(Call call);

    ViewHost& host;
    const int channel;
    const bool single;
    bool compact = false;
    LogScale scale{false, true};
    Meter meter{scale};
    int topLimit = 0;
    int bottomLimit = 0;
    int scaleLength = 1;
    int knobHeight = 0;
    int defaultValue = kDefaultValue;
    int currentValue = 0;
    int pendingValue = 0;
    bool holding = false;
    juce::uint32 holdUntil = 0;
    Cursor cursor{*this};
    int knobX = 0;
    std::unique_ptr<SIngleFaderMeterPanel> popup;
    LevelCell popupCell;
    PopupFeed popupFeed{*this};
    juce::Font readoutFont;
    juce::String readout;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FaderMeter)
};

/** The popup over the page with one large fader of a strip's channel; a click
    beside its band closes it. Message thread. */
class SIngleFaderMeterPanel : public BasePopup
{
public:
    /** Lists itself with `host` and builds its fader for `origin`'s channel
        (both not owned; they outlive the popup). */
    SIngleFaderMeterPanel(FaderMeter& origin, ViewHost& host);

    /** Deletes the popup through its originating fader. */
    void Close() override;

    /** The popup's own large fader. */
    FaderMeter& GetFader() noexcept { return fader; }
    /** The band the fader sits in, in the popup's coordinates. */
    juce::Rectangle<int> GetBand() const;

    /** The backdrop, the band and the channel number beside it. */
    void paint(juce::Graphics& g) override;
    /** Centres the fader, twice the strip fader's width. */
    void resized() override;
    /** A release beside the band closes the popup. */
    void mouseUp(const juce::MouseEvent& e) override;

private:
    int OriginWidth() const { return origin.getWidth(); }

    FaderMeter& origin;
    FaderMeter fader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SIngleFaderMeterPanel)
};
