#pragma once

#include "app/model/Morvik.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ViewHost;

/** Minutes of recording time left as shown: below a day "%02d h %02d m",
    below a year "%d d" (whole days), else "%d y" (whole years of 365 days).
    A negative count shows as 0. Any thread. */
juce::String FormatRemainingMinutes(int minutes);

/** The status line in the main header: during playback the song's format,
    when stopped or recording the recorder's recording format and the time
    left on its disk, a blinking red "Disk Full! " warning below 30 minutes,
    with a play or record symbol before the line. When the line does not fit
    the header shows "Info" (or only the time left) and a tap opens an info
    popup. Message thread only. */
class StatusHeader : public juce::Component,
                     public Morvik::StatusListener,
                     public Morvik::SettingsListener,
                     public juce::Timer
{
  public:
    /** Below this many minutes left the disk counts as full. */
    static constexpr int kDiskFullMinutes = 30;
    static constexpr int kBlinkMilliseconds = 250;

    enum class Symbol
    {
        kNone,
        kPlay,
        kRecord
    };

    /** The facts of the line in two columns, with clock, firmware and
        address; lives in the view parent, shown on a tap in compact mode. */
    class PopupInfo : public juce::Component
    {
      public:
        explicit PopupInfo(StatusHeader& header) : owner(header) {}
        /** The rows the popup is divided into for its kind and lines. */
        int RowCount() const;
        void paint(juce::Graphics& g) override;
        /** A tap hides the popup. */
        void mouseDown(const juce::MouseEvent& e) override;

      private:
        float PaintColumn(juce::Graphics& g, const juce::StringArray& entries, float x, float y, float cw,
                          float row) const;

        StatusHeader& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PopupInfo)
    };

    /** Registers with the model and shows its state; `host` (not owned)
        outlives the header. */
    explicit StatusHeader(ViewHost& host);
    ~StatusHeader() override;

    /** Fits the font to `height` and takes the width the line needs within
        `availableWidth` (that of "Info" when it does not fit); lays out. */
    void FitToSize(float height, float availableWidth);
    /** No recorder reachable: every text but the firmware and address lines
        empty, not compact, popup hidden, mode 0. */
    void Clear();

    int GetMode() const { return mode; }
    const juce::String& GetLine() const { return line; }
    const juce::String& GetShownText() const { return shownText; }
    const juce::String& GetTimeLeftText() const { return timeLeftText; }
    const juce::String& GetFirmwareLine() const { return firmwareLine; }
    const juce::String& GetAddressLine() const { return addressLine; }
    const juce::String& GetClockName() const { return clockName; }
    bool IsCompact() const { return compact; }
    int GetPopupKind() const { return popupKind; }
    Symbol GetSymbol() const;
    PopupInfo& GetPopup() { return popup; }
    const juce::Font& GetTextFont() const { return textFont; }

    void OnStatusChanged() override;
    void OnDeviceInfoChanged() override;
    void OnSettingsChanged() override;
    void OnNetworkInfoChanged() override;
    /** Shown text, compact mode and the popup's place. */
    void resized() override;
    void paint(juce::Graphics& g) override;
    /** In compact mode a tap toggles the popup. */
    void mouseDown(const juce::MouseEvent& e) override;
    /** The blink timer: inverts the blink phase. */
    void timerCallback() override;

  private:
    void BuildStatusLine();
    void UpdateDeviceLines();
    int NeedFor(const juce::String& text) const;

    ViewHost& host;
    juce::Font textFont, boldFont;
    juce::String songTrackText, songRateText, songResolutionText;
    juce::String clockText, clockName;
    juce::String trackCountText, sampleRateText, resolutionText;
    juce::String timeLeftText;
    juce::String firmwareLine, addressLine;
    int mode = 0;
    juce::String line;
    juce::String shownText;
    juce::Path recordSymbol, playSymbol;
    bool compact = false;
    bool stopped = false;
    bool blinkPhase = true;
    float wWidth = 0.0f, spaceWidth = 0.0f;
    float symbolSize = 0.0f;
    int popupKind = 0;
    PopupInfo popup{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StatusHeader)
};

/** Beside the transport keys while recording: the take's dropouts and
    markers, each a number and "  Dropout" or "  Marker" ("s" for more than
    one). Message thread only. */
class StatusFooter : public juce::Component, public Morvik::StatusListener
{
  public:
    /** Registers with the model; `host` (not owned) outlives the footer. */
    explicit StatusFooter(ViewHost& host);
    ~StatusFooter() override;

    /** The label after a count: two spaces, the word, "s" above 1. */
    static juce::String Label(const juce::String& word, int count);

    /** No recorder reachable: both counters empty. */
    void Clear();
    const juce::String& GetMarkersText() const { return markersText; }
    const juce::String& GetDropoutsText() const { return dropoutsText; }

    void OnStatusChanged() override;
    void resized() override;
    void paint(juce::Graphics& g) override;

  private:
    ViewHost& host;
    juce::String markersText, dropoutsText;
    int markers = 0, dropouts = 0;
    juce::Font labelFont, numberFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StatusFooter)
};
