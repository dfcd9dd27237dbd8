#pragma once

#include "app/model/Morvik.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/PushButton.h"
#include "app/widgets/SwipeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The home page's read-out of the selected recorder: a state line while no
    recorder is reachable or ready, the status text and recording time while
    recording, the playlist with its current and next song and a scrolling
    list of its entries during a playlist playback (a long press on an entry
    plays it), else the song, the next song, the times and the playback mode.
    Message thread only; repaints every second. */
class RemoteDisplay : public juce::Component,
                      public Morvik::StatusListener,
                      public Morvik::SettingsListener,
                      public juce::Timer
{
  public:
    /** What the display draws. */
    enum class Mode
    {
        kNothing,      // a transport state outside 0 to 10
        kNotConnected, // "No Morvik connected"
        kRecording,
        kWaiting,
        kInterface,
        kAuthFailed,
        kMaintenance,
        kSong,
        kPlaylist
    };

    /** The icon kinds of a playlist entry (`number1`, 0xF032). */
    static constexpr int kIconPause = 0;
    static constexpr int kIconClock = 1;
    static constexpr int kIconPlay = 2;
    /** The display's repaint period, milliseconds. */
    static constexpr int kRepaintMilliseconds = 1000;

    /** The model's values one paint draws, copied under the model's lock. */
    struct Shown
    {
        Mode mode = Mode::kNothing;
        juce::String songName, nextSongName, elapsedText, remainingText, playbackModeText;
        juce::String playlistName, statusText;
        juce::String recordingTime; // statusValue1 as hours:minutes:seconds
        int playlistEntryState = -1, playlistEntryNumber = 0;
        bool nextHasEntry = false; // playlistItem names an entry of the list
        int nextNumber1 = -1, nextNumber2 = 0;
    };

    /** One playlist entry: a push button whose long press plays it. */
    class MyItem : public PushButton
    {
      public:
        /** A row for a copy of `entry`; `owner` not owned, outlives it. */
        MyItem(ViewHost& owner, const MorvikPlaylistItem& entry);

        const MorvikPlaylistItem& GetEntry() const noexcept { return entry; }
        int GetIconSize() const noexcept { return iconSize; }
        int GetIconX() const noexcept { return iconX; }

        /** Lays the caption out with room for the icon and its number. */
        void resized() override;

      protected:
        /** Plays the entry (the selector 0xD008 with its value). */
        void LongPressed() override;
        /** Draws the entry's icon, its number beside a clock, the separator. */
        void PaintOverlay(juce::Graphics& g, float captionEnd) override;

      private:
        ViewHost& owner;
        MorvikPlaylistItem entry;
        int iconSize = 0;
        int iconX = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyItem)
    };

    /** The swipe container's content: the rows; deletes them. */
    class MyView : public SwipeComponentContent
    {
      public:
        MyView() = default;
        ~MyView() override;
        /** Stacks the rows `rowHeight` high in `rowFont`; without rows it
            keeps its size. */
        void LayoutForWidth(int width, int height) override;

        int rowHeight = 0;
        juce::Font rowFont;

      private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyView)
    };

    /** A display of `owner` (not owned; outlives it); joins the model's status
        and settings listeners and starts the repaint timer. */
    explicit RemoteDisplay(ViewHost& owner);
    /** Leaves the model's listener lists. */
    ~RemoteDisplay() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Shows the playlist while a playlist plays; lays out and repaints. */
    void OnStatusChanged() override;
    void OnPositionChanged() override;
    void OnPlaylistStatusChanged() override;
    /** Rebuilds the playlist rows. */
    void OnPlaylistItemsChanged() override;
    void OnSettingsChanged() override;
    void timerCallback() override;

    /** What the last paint drew. */
    const Shown& GetShown() const noexcept { return shown; }
    // For tests: the playlist's scroller and rows, the layout's sizes and fonts.
    SwipeComponent& GetSwipe() noexcept { return swipe; }
    MyView& GetView() noexcept { return view; }
    MyItem* GetRow(int row) const { return dynamic_cast<MyItem*>(view.getChildComponent(row)); }
    int GetHeaderHeight() const noexcept { return headerHeight; }
    int GetLineHeight() const noexcept { return lineHeight; }
    const juce::Font& GetLabelFont() const noexcept { return labelFont; }

    /** Draws the icon of entry kind `kind` into the square of side `side` at
        `origin` (the clock stroked): true when it drew one. */
    static bool PaintEntryIcon(juce::Graphics& g, int kind, juce::Point<float> origin, float side);

  private:
    Shown CopyShown();
    bool IsPlaylistShown();
    /** Whether the outermost ancestor (the window's content) is wider than tall. */
    bool IsLandscape() const;
    void PaintSong(juce::Graphics& g) const;
    void PaintPlaylist(juce::Graphics& g) const;
    void PaintRecording(juce::Graphics& g) const;
    void PaintStateLine(juce::Graphics& g, const juce::String& text, int height, int lines,
                        juce::Colour colour = juce::Colours::white) const;

    ViewHost& owner;
    int headerHeight = 0;
    int lineHeight = 0;
    juce::Font stateFont, valueFont, labelFont, smallFont;
    SwipeComponent swipe;
    MyView view;
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RemoteDisplay)
};
