/*
 * Drives the display and the home page through a host model and judges them by what they paint and
 * what they send. A test writes texts and playlist rows into the model, publishes a transport
 * state and an activity, then takes a snapshot and counts the pixels that differ from the
 * background, often beside a look at the values the display reports. Holding a row uses built
 * mouse events and a driven clock, so no test waits a real second, and the resulting messages are
 * read from the host. Geometry has to be read after the state is set, because the line height
 * differs between song and playlist mode.
 */
#include "app/panels/HomePanel.h"
#include "app/panels/RemoteDisplay.h"
#include "app/widgets/ProgressAnimation.h"

#include "tests/app/panels/PanelTestSupport.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

#include <string>
#include <vector>

namespace
{

using Mode = RemoteDisplay::Mode;

// Tag of the message that a completed hold on a row sends; its value is the item's own option
// value.
constexpr uint16_t kPlaylistItem = 0xD008;
// The home page's area in the 1200 x 900 window.
constexpr int kPageWidth = 1200;
constexpr int kPageHeight = 753;

/** Counts playlist-list notifications; registered first, it hears them last. */
struct PlaylistCounter : Morvik::StatusListener
{
    void OnStatusChanged() override {}
    void OnPlaylistItemsChanged() override { ++calls; }
    int calls = 0;
};

// Fixture with one display sized as it would sit below the meter band. The display is the last
// member, so it is destroyed first, while the counter, the ring and the base class's host still
// exist.
class RemoteDisplayTest : public PanelTest
{
  protected:
    RemoteDisplayTest()
    {
        // Registration has to come before the display is built: given the reverse order of
        // notification, a raised count then means the display has already handled the same change
        // and its rows can be inspected.
        host.model.AddStatusListener(&playlistCounter);
        host.SelectRecorder();
        host.recorder = {true, true, 1, 0};
        // Adding the ring without making it visible keeps it hidden until a press shows it, which
        // the checks on its visibility rely on.
        host.addChildComponent(ring);
        ring.setBounds(host.getLocalBounds().withSizeKeepingCentre(111, 111));
        display = std::make_unique<RemoteDisplay>(host);
        host.addAndMakeVisible(*display);
        // With the page height of 753 the band takes 226 pixels (753 / 3.33 = 226.1, cut to an
        // integer), which leaves the display 527 high. The geometry checks below derive from that
        // height.
        display->setBounds(0, 0, kPageWidth, kPageHeight - static_cast<int>(kPageHeight / 3.33));
    }
    // The counter is a member, so it must leave the model's listener list here, before it is
    // destroyed.
    ~RemoteDisplayTest() override { host.model.RemoveStatusListener(&playlistCounter); }

    /** The display alone, on the home page's area below the meter band. */
    RemoteDisplay& Display() { return *display; }

    // Both values are published together because the mode depends on the pair: state 4 shows the
    // song with activity 1 but the playlist with activity 2.
    void SetState(int transportState, int playbackActivity)
    {
        Publish([&](MorvikState& s) {
            s.transportState = transportState;
            s.playbackActivity = playbackActivity;
        });
    }

    /** Fills the playlist (item texts "title|path|n1|n2") and lets the rows be built. */
    void PublishPlaylist(const std::vector<std::pair<uint16_t, const char*>>& items)
    {
        Write([&](MorvikState& s) {
            // Clearing first makes each call replace the whole list, so an empty vector leaves a
            // playlist without rows.
            s.playlistItems.clear();
            for (const auto& [value, text] : items)
                s.playlistItems.add(new MorvikPlaylistItem(MorvikPlaylistItem::FromOption(value, text)));
        });
        // The count is read before notifying, so the wait ends only on a notification that arrives
        // afterwards. A timeout is reported as a failure, but the test goes on.
        const int before = playlistCounter.calls;
        host.model.NotifyPlaylistItemsChanged();
        EXPECT_TRUE(PumpUntil([&] { return playlistCounter.calls > before; }));
    }

    /** The song, playlist and recording texts of one state. */
    void WriteTexts()
    {
        // Every text is filled whatever the mode, so one call serves a run through all modes. The
        // value 3725 is the recording time in seconds, shown as 01:02:05.
        Write([](MorvikState& s) {
            s.songName = "Opening";
            s.nextSongName = "Second song";
            s.elapsedText = "00:01:15";
            s.remainingText = "00:03:00";
            s.playbackModeText = "Single";
            s.playlistName = "Evening set";
            s.statusText = "Recording Take 12";
            s.statusValue1 = 3725;
        });
    }

    void PlayingPlaylist()
    {
        Write([](MorvikState& s) {
            s.playlistName = "Evening set";
            s.songName = "Opening";
            s.nextSongName = "Second song";
        });
        // State 4 with activity 2 selects playlist mode. It is published after the texts, so they
        // are in place when the display reacts.
        SetState(4, 2);
    }

    /** Holds row `row` pressed for `milliseconds` on the driven clock, then releases it. */
    void Hold(RemoteDisplay::MyItem& row, int milliseconds)
    {
        row.mouseDown(MouseEventBuilder(row).At(10, 10).Left().Build());
        // Time moves in steps of at most 50 ms, with a shorter last one: 999 ms is nineteen steps
        // of 50 and one of 49, so the hold ends exactly one millisecond short of a second. With 0
        // ms the loop is skipped and the press is a plain click.
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 50)
        {
            clock.Advance(std::min(50, milliseconds - elapsed));
            // The callback is called by hand in place of the message loop, and only while the
            // row's timer runs, so a row that has stopped its timer gets no further ticks.
            if (row.isTimerRunning())
                row.timerCallback();
        }
        row.mouseUp(MouseEventBuilder(row).At(10, 10).Left().Build());
    }

    /** Pixels drawn other than the background in `area` of a fresh paint. */
    int DrawnIn(juce::Rectangle<int> area, const char* snapshot = "probe")
    {
        // A new snapshot is painted on each call, so the count reflects the present state and not
        // an earlier picture.
        const auto shot = Snapshot::Take(Display(), snapshot);
        return shot.CountDrawn(area, DisplayLayout::getInstance()->BackgroundColour);
    }

    PlaylistCounter playlistCounter;
    ProgressAnimation& ring = host.longPressRing;
    std::unique_ptr<RemoteDisplay> display;
};

TEST_F(RemoteDisplayTest, ModeFollowsReachabilityStateAndActivity)
{
    // The rows fix the precedence. An unreachable recorder wins over every state, even 9. States 3
    // and 6 mean recording and 7 means waiting, even with activity 2 or 3. Only in states 1, 2, 4
    // and 5 does activity 2 or 3 turn the display into a playlist, and in those states another
    // activity gives the song page. States outside 0 to 10 show nothing.
    const struct
    {
        bool reachable;
        int state;
        int activity;
        Mode mode;
        bool swipe;
        const char* snapshot;
    } cases[] = {
        {false, 4, 1, Mode::kNotConnected, false, "notconnected"},
        {false, 4, 2, Mode::kNotConnected, false, nullptr},
        {false, 9, 1, Mode::kNotConnected, false, nullptr},
        {true, 0, 1, Mode::kSong, false, nullptr},
        {true, 4, 0, Mode::kSong, false, "song"},
        {true, 5, 4, Mode::kSong, false, nullptr},
        {true, 1, 3, Mode::kPlaylist, true, nullptr},
        {true, 2, 2, Mode::kPlaylist, true, nullptr},
        {true, 4, 2, Mode::kPlaylist, true, "playlist"},
        {true, 5, 3, Mode::kPlaylist, true, nullptr},
        {true, 3, 2, Mode::kRecording, false, nullptr},
        {true, 6, 3, Mode::kRecording, false, "recording"},
        {true, 7, 2, Mode::kWaiting, false, "waiting"}, // a stale playlist activity shows no rows
        {true, 8, 1, Mode::kInterface, false, "interface"},
        {true, 9, 1, Mode::kAuthFailed, false, "authfailed"},
        {true, 10, 1, Mode::kMaintenance, false, "maintenance"},
        {true, 11, 1, Mode::kNothing, false, nullptr},
        {true, -1, 2, Mode::kNothing, false, nullptr},
    };
    WriteTexts();
    // The rows exist before the loop starts, so the swipe area's visibility is decided by the mode
    // alone and not by an empty list.
    PublishPlaylist({{1, "Opening|/a|2|0"}, {2, "Second song|/b|1|-5"}, {3, "Third|/c|0|0"}});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.reachable << " " << c.state << " " << c.activity);
        host.reachable = c.reachable;
        SetState(c.state, c.activity);
        EXPECT_EQ(Display().GetSwipe().isVisible(), c.swipe);
        // The picture is taken before the mode is read, so the check sees what the display
        // recorded for a fresh paint.
        const auto shot = Snapshot::Take(Display(), c.snapshot != nullptr ? c.snapshot : "mode");
        EXPECT_EQ(Display().GetShown().mode, c.mode);
        const int drawn = shot.CountDrawn(Display().getLocalBounds(), DisplayLayout::getInstance()->BackgroundColour);
        // An unknown state must leave the background untouched, while each other mode has to draw
        // at least one pixel.
        EXPECT_EQ(drawn > 0, c.mode != Mode::kNothing);
    }
}

TEST_F(RemoteDisplayTest, TheDisplayCopiesItsTextsAndTheRecordingTime)
{
    WriteTexts();
    SetState(6, 1);
    const int half = Display().getHeight() / 2;
    // Besides giving the count for the lower half, this paints the recording page before its texts
    // are read below.
    const int lower = DrawnIn({0, half, Display().getWidth(), half});
    const auto& shown = Display().GetShown();
    // 3725 seconds are 1 * 3600 + 2 * 60 + 5.
    EXPECT_EQ(shown.recordingTime, "01:02:05");
    EXPECT_EQ(shown.statusText, "Recording Take 12");
    EXPECT_GT(lower, 0);

    SetState(0, 1);
    Display().repaint();
    Snapshot::Take(Display(), "copy");
    EXPECT_EQ(Display().GetShown().songName, "Opening");
    EXPECT_EQ(Display().GetShown().nextSongName, "Second song");
    EXPECT_EQ(Display().GetShown().elapsedText, "00:01:15");
    EXPECT_EQ(Display().GetShown().remainingText, "00:03:00");
    EXPECT_EQ(Display().GetShown().playbackModeText, "Single");
}

TEST_F(RemoteDisplayTest, AuthenticationFailureIsRedInTheTitleArea)
{
    const juce::Colour red(255, 0, 0);
    // States 8 and 10 are the counterexamples: they use the same title area but must contain no
    // pure red.
    for (const int state : {9, 8, 10})
    {
        SCOPED_TRACE(state);
        SetState(state, 1);
        const auto shot = Snapshot::Take(Display(), "red");
        const juce::Rectangle<int> title(0, 0, Display().getWidth(), Display().GetHeaderHeight());
        // The match is on the exact colour, so pixels blended with the background at the edges of
        // letters do not count.
        EXPECT_EQ(CountExactly(shot.GetImage(), title, red) > 0, state == 9);
        EXPECT_GT(shot.CountDrawn(title, DisplayLayout::getInstance()->BackgroundColour), 0);
        // Only the title area is used.
        const juce::Rectangle<int> below(0, Display().GetHeaderHeight(), Display().getWidth(),
                                         Display().getHeight() - Display().GetHeaderHeight());
        EXPECT_EQ(shot.CountDrawn(below, DisplayLayout::getInstance()->BackgroundColour), 0);
    }
}

TEST_F(RemoteDisplayTest, PlaylistIconsFollowTheEntryStateAndTheNextItem)
{
    // The third field of each item equals its position, 0 to 3, so choosing a position also
    // chooses the kind of icon expected for it.
    PublishPlaylist({{1, "Opening|/a|0|0"}, {2, "Second|/b|1|-5"}, {3, "Third|/c|2|0"}, {4, "Fourth|/d|3|0"}});
    PlayingPlaylist();
    // Read after playlist mode is set: the line is 52 pixels high there, against 75 on the song
    // page, and all boxes below are built from it.
    const int l = Display().GetLineHeight();
    const int s3 = 2 * DisplayLayout::getInstance()->Margin;
    const int iconX = Display().getWidth() - s3 - l;
    const struct
    {
        int kind;     // the current song's 0xF032, and the next item's number1
        bool icon;    // an icon is drawn
        bool number;  // a number under it
    } kinds[] = {{0, true, false}, {1, true, true}, {2, true, false}, {3, false, false}};
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.kind);
        // The current song's icon, from 0xF032 (and 0xF033 under a clock).
        Write([&](MorvikState& s) {
            // One value drives both icons: the current song's through the entry state, the next
            // item's through the position in the list. Kind 1 is the one that also draws a number,
            // here -5.
            s.playlistEntryState = k.kind;
            s.playlistEntryNumber = -5;
            s.playlistItem = k.kind; // the entry at that position has number1 == kind
        });
        const auto shot = Snapshot::Take(Display(), "icons");
        const auto background = DisplayLayout::getInstance()->BackgroundColour;
        const juce::Rectangle<int> current(iconX, l / 2, l, l);
        // This box ends at three lines, where the number's box begins. With a line of 52 it covers
        // 117 to 156, so icon and number are counted apart.
        const juce::Rectangle<int> next(iconX, 2 * l + l / 4, l, l * 3 / 4);
        const juce::Rectangle<int> nextNumber(iconX, 3 * l, l, l);
        EXPECT_EQ(shot.CountDrawn(current, background) > 0, k.icon);
        EXPECT_EQ(shot.CountDrawn(next, background) > 0, k.icon);
        EXPECT_EQ(shot.CountDrawn(nextNumber.withHeight(l / 2), background) > 0, k.number);
        EXPECT_EQ(Display().GetShown().nextNumber1, k.kind);
        if (k.number)
        {
            EXPECT_EQ(Display().GetShown().nextNumber2, -5);
        }
    }
    // A playing item off the list draws no next icon.
    for (const int item : {4, -1, 1000})
    {
        SCOPED_TRACE(item);
        Write([&](MorvikState& s) {
            s.playlistItem = item;
            // The area checked below starts at one line and overlaps the lower half of the current
            // song's icon. A state that draws no icon keeps that one out of the count.
            s.playlistEntryState = 7;
        });
        const auto shot = Snapshot::Take(Display(), "icons");
        EXPECT_FALSE(Display().GetShown().nextHasEntry);
        EXPECT_EQ(shot.CountDrawn({iconX, l, l, 3 * l}, DisplayLayout::getInstance()->BackgroundColour), 0);
    }
}

TEST_F(RemoteDisplayTest, RowsShowTheirIconsAndTheClockNumber)
{
    PublishPlaylist({{1, "Opening|/a|0|0"}, {2, "Second|/b|1|-5"}, {3, "Third|/c|2|0"}, {4, "Fourth|/d|3|0"}});
    PlayingPlaylist();
    auto& view = Display().GetView();
    ASSERT_EQ(view.getNumChildComponents(), 4);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        auto* row = Display().GetRow(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getHeight(), view.rowHeight);
        EXPECT_EQ(row->getY(), i * view.rowHeight);
        const auto shot = Snapshot::Take(*row, "row");
        // Both boxes leave out the row's bottom pixel line, so anything drawn there is not
        // mistaken for an icon or a number.
        const juce::Rectangle<int> iconBox(row->GetIconX(), 0, row->GetIconSize(), row->getHeight() - 1);
        const juce::Rectangle<int> numberBox(row->GetIconX() + row->GetIconSize(), 0,
                                             row->getWidth() - row->GetIconX() - row->GetIconSize(), row->getHeight() - 1);
        EXPECT_EQ(shot.CountDrawn(iconBox) > 0, i < 3);
        EXPECT_EQ(shot.CountDrawn(numberBox) > 0, i == 1);
        EXPECT_EQ(row->GetText(), row->GetEntry().title);
    }
    EXPECT_EQ(view.getHeight(), 4 * view.rowHeight);

    // No entries: the rows go, the view keeps its size.
    PublishPlaylist({});
    EXPECT_EQ(view.getNumChildComponents(), 0);
    // Only the children are removed. The height stays that of the four earlier rows, so it cannot
    // be used to tell whether the list is empty.
    EXPECT_EQ(view.getHeight(), 4 * view.rowHeight);
}

TEST_F(RemoteDisplayTest, AOneSecondHoldPlaysTheItemOnce)
{
    PublishPlaylist({{1, "Opening|/a|2|0"}, {2, "Second|/b|1|-5"}, {3, "Third|/c|0|0"}});
    PlayingPlaylist();
    // The limit is one second inclusive: 1000 ms sends and 999 ms does not. Holding for 3000 ms
    // still sends once, so a long hold does not repeat.
    const struct
    {
        const char* name;
        int heldMs;
        bool sends;
    } cases[] = {{"1000 ms", 1000, true}, {"3000 ms", 3000, true}, {"999 ms", 999, false}, {"click", 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a message from the previous hold cannot satisfy this one.
        host.sent.clear();
        Hold(*Display().GetRow(1), c.heldMs);
        const auto sent = host.sink.Of(kPlaylistItem);
        ASSERT_EQ(sent.size(), c.sends ? 1u : 0u);
        if (c.sends)
        {
            // Row 1 is the second item, and the message carries that item's value 2, not its
            // index.
            EXPECT_EQ(sent[0].value, 2);
        }
        // Equal sizes mean the hold sent nothing under another tag either.
        EXPECT_EQ(host.sent.size(), sent.size());
        EXPECT_FALSE(ring.isVisible());
    }
}

TEST_F(RemoteDisplayTest, DemoModeIgnoresTheHold)
{
    host.model.StartDemo();
    // The condition is never true, so the pump runs for its full 50 ms and handles waiting
    // messages before the test puts its own playlist in place.
    PumpUntil([] { return false; }, 50);
    PublishPlaylist({{1, "Opening|/a|2|0"}, {2, "Second|/b|1|-5"}});
    PlayingPlaylist();
    // Emptied after the demo has started and the list is set, so only the hold can add a message.
    host.sent.clear();
    ASSERT_NE(Display().GetRow(0), nullptr);
    Hold(*Display().GetRow(0), 1000);
    EXPECT_TRUE(host.sent.empty());
    host.model.StopDemo();
}

TEST_F(RemoteDisplayTest, LongAndControlTextsStayInTheirBoxes)
{
    // 22 characters repeated 50 times give 1100, far more than fits on a line of a 1200 pixel wide
    // display.
    const juce::String longText = juce::String::repeatedString("A very long song name ", 50);
    // A tab, a line break and the character with code 1 are placed both before and after the long
    // text, and also alone as the remaining time.
    const juce::String control = juce::String("Tab\there\r\nand") + juce::String::charToString(1);
    Write([&](MorvikState& s) {
        s.songName = longText + control;
        s.nextSongName = control + longText;
        s.elapsedText = longText;
        s.remainingText = control;
        s.playbackModeText = longText;
    });
    SetState(4, 1);
    const int s2 = DisplayLayout::getInstance()->RowUnit * 2; // the window is wider than tall
    const auto shot = Snapshot::Take(Display(), "longtexts");
    const auto background = DisplayLayout::getInstance()->BackgroundColour;
    // Nothing may spill into the left margin; the strip stops one pixel short of where the texts
    // begin.
    EXPECT_EQ(shot.CountDrawn({0, 0, s2 - 1, Display().getHeight()}, background), 0);
    // The header and four text lines end at 225 + 4 * 75 = 525 of 527 pixels, so even the narrow
    // rest at the bottom has to stay empty.
    EXPECT_EQ(shot.CountDrawn({0, Display().GetHeaderHeight() + 4 * Display().GetLineHeight(), Display().getWidth(),
                               Display().getHeight()},
                              background),
              0);
}

TEST_F(RemoteDisplayTest, ThePlaylistTakesTheLowerPartOfTheDisplay)
{
    const int m = DisplayLayout::getInstance()->Margin;
    const int height = Display().getHeight();
    // The song page is measured first, since switching to the playlist changes what the line
    // height returns.
    SetState(4, 1);
    EXPECT_EQ(Display().GetLineHeight(), static_cast<int>(height / 7.0));
    // The factor is applied before the cut to an integer: 3 * 75.28 gives 225.86 and so 225, which
    // here equals three whole lines of 75 but need not at other heights.
    EXPECT_EQ(Display().GetHeaderHeight(), static_cast<int>(3.0 * (height / 7.0)));

    PublishPlaylist({{1, "Opening|/a|2|0"}, {2, "Second|/b|1|-5"}});
    PlayingPlaylist();
    // At 527 pixels the list starts at 210. A line is then a quarter of that, 52, and a row 1.2
    // lines, 62.
    const int t = static_cast<int>(height * 0.4);
    // The window is wider than tall: the sides keep two margins.
    EXPECT_EQ(Display().GetSwipe().getBounds(), juce::Rectangle<int>(2 * m, t, kPageWidth - 4 * m, height - t - m));
    EXPECT_EQ(Display().GetLineHeight(), static_cast<int>(t * 0.25));
    EXPECT_EQ(Display().GetView().rowHeight, static_cast<int>(Display().GetLineHeight() * 1.2f));
    // The widest label must fit in 70 percent of the width between the side margins, with one
    // pixel of tolerance for rounding.
    EXPECT_LE(Display().GetLabelFont().getStringWidthFloat("Remaining Time:    "),
              (kPageWidth - 4.0f * DisplayLayout::getInstance()->RowUnit) * 0.7f + 1.0f);
}

TEST_F(RemoteDisplayTest, TheDisplayRepaintsEverySecond)
{
    EXPECT_TRUE(Display().isTimerRunning());
    EXPECT_EQ(Display().getTimerInterval(), RemoteDisplay::kRepaintMilliseconds);
    // An opaque component has to fill its whole area itself, because JUCE does not paint what lies
    // behind it.
    EXPECT_TRUE(Display().isOpaque());
}

// ---------------------------------------------------------------------------
// The home page

TEST_F(RemoteDisplayTest, TheMeterBandFollowsTheHeightAndTheKind)
{
    HomePanel home(host);
    host.addAndMakeVisible(home);
    // Heights 187 and 186 straddle the limit: 187 / 3.33 is cut to 56 and keeps the meters, 186 /
    // 3.33 to 55 and gives the display the whole page. Kinds 2 and 3 hide the meters but still
    // leave the band free.
    const struct
    {
        int height;
        int kind;
        bool meters;
        int band; // the display's top
        const char* snapshot;
    } cases[] = {
        {kPageHeight, 1, true, static_cast<int>(kPageHeight / 3.33), "meters"},
        {187, 1, true, 56, nullptr},
        {186, 1, false, 0, "nometers"},
        {kPageHeight, 2, false, static_cast<int>(kPageHeight / 3.33), "kind2"},
        {kPageHeight, 3, false, static_cast<int>(kPageHeight / 3.33), nullptr},
    };
    Write([](MorvikState& s) {
        s.songName = "Opening";
        s.nextSongName = "Second song";
    });
    SetState(4, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.height << " kind " << c.kind);
        host.recorder.kind = c.kind;
        home.setBounds(0, 0, kPageWidth, c.height);
        // JUCE calls this by itself only when the size changes. The last two cases differ in kind
        // alone, so the layout has to be asked for.
        home.resized();
        EXPECT_EQ(home.GetMeters().isVisible(), c.meters);
        EXPECT_EQ(home.GetDisplay().getBounds(), juce::Rectangle<int>(0, c.band, kPageWidth, c.height - c.band));
        if (c.meters)
        {
            EXPECT_EQ(home.GetMeters().getBounds(), juce::Rectangle<int>(0, 0, kPageWidth, c.band));
        }
        if (c.snapshot != nullptr)
            Snapshot::Take(home, c.snapshot);
    }
    EXPECT_EQ(home.ViewIndex, 0);
    EXPECT_EQ(home.Title, "Home");
    EXPECT_FALSE(home.Icon.isEmpty());
    const auto icon = home.Icon.getBounds();
    // The icon keeps its proportions: at a width of 0.8 its height is 0.8 * 60 / 64 = 0.75, which
    // stays inside the limits of 0.1 and 0.9.
    EXPECT_NEAR(icon.getWidth(), 0.8f, 1e-4f); // 64 x 60: the width fills the box
    EXPECT_GE(icon.getY(), 0.1f - 1e-4f);
    EXPECT_LE(icon.getBottom(), 0.9f + 1e-4f);
}

/** The window's content as far as the home page and the ring go. */
struct Window : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(DisplayLayout::getInstance()->BackgroundColour); }
};

TEST_F(RemoteDisplayTest, TheLongPressRingOverTheHomePage)
{
    // The fixture's own display is hidden, as this test uses the one inside the home page.
    Display().setVisible(false);
    Window window;
    window.setBounds(host.getLocalBounds());
    HomePanel home(host);
    window.addAndMakeVisible(home);
    // A JUCE component has one parent, so this takes the ring away from the host. Being added
    // after the page, it is drawn on top of it.
    window.addChildComponent(ring);
    const int u = DisplayLayout::getInstance()->Unit;
    home.setBounds(0, static_cast<int>(1.2 * u), kPageWidth, kPageHeight);
    ring.setBounds(window.getLocalBounds().withSizeKeepingCentre(3 * u, 3 * u));
    PublishPlaylist({{1, "Opening|/a|2|0"}, {2, "Second|/b|1|-5"}, {3, "Third|/c|0|0"}});
    PlayingPlaylist();
    home.resized();
    auto* row = home.GetDisplay().GetRow(1);
    ASSERT_NE(row, nullptr);
    row->mouseDown(MouseEventBuilder(*row).At(10, 10).Left().Build());
    // Twelve steps reach 600 of the 1000 ms a hold needs, enough for the ring to be more than half
    // full while the press is still incomplete.
    for (int elapsed = 0; elapsed < 600; elapsed += 50)
    {
        clock.Advance(50);
        row->timerCallback();
    }
    EXPECT_TRUE(ring.isVisible());
    EXPECT_GT(ring.GetProgress(), 0.5f);
    Snapshot::Take(window, "HomePanel", "longpressring");
    row->mouseUp(MouseEventBuilder(*row).At(10, 10).Left().Build());
    // Releasing before the full second cancels the hold, so no item is played.
    EXPECT_TRUE(host.sink.Of(kPlaylistItem).empty());
}

} // namespace
