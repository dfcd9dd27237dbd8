#include "app/panels/FilePanel.h"
#include "app/panels/HomePanel.h"
#include "app/panels/RemoteDisplay.h"
#include "tests/app/shell/WindowDrivingSupport.h"
#include "tests/support/ScopedTimeZone.h"

namespace
{

using Row = FilePanel::ViewItemElement;

/** The file browser and the home page of the real main component against
    the recorder stand-in's drive, and in Demo Mode. */
class BrowserEndToEndTest : public WindowDrivingTest
{
  protected:
    MainComponent& Main() { return *app->GetMainComponent(); }
    FilePanel& Browser() { return ViewOf<FilePanel>(MainComponent::kBrowser); }
    RemoteDisplay& Display() { return ViewOf<HomePanel>(MainComponent::kHome).GetDisplay(); }

    /** The recorder started and selected, and its drive's listing in. */
    bool StartWithTheListing(const RecorderStandIn::ProgramOptions& options = RecorderOptions())
    {
        if (StartWithTheRecorderSelected(options) == nullptr)
            return false;
        PumpUntil([&] { return ListingSize() > 0; }, 5000);
        return app->GetModel().IsConnected();
    }
    int ListingSize()
    {
        return ReadState([](const MorvikState& state) { return state.browserEntries.size(); });
    }

    /** The browser's row whose listing text ends with "/" + name, or null. */
    Row* RowNamed(const juce::String& name)
    {
        auto& browser = Browser();
        for (int i = 0; i < browser.GetNumRows(); ++i)
            if (Row* row = browser.GetRow(i); row != nullptr && row->GetText().endsWith("/" + name))
                return row;
        return nullptr;
    }
    /** Waits until the browser lists `name`. */
    Row* AwaitRow(const juce::String& name)
    {
        PumpUntil([&] { return RowNamed(name) != nullptr; }, 5000);
        return RowNamed(name);
    }

    /** Taps the row named `name`: the recorder logs 0xC003 with its value. */
    bool Tap(const juce::String& name)
    {
        Row* row = AwaitRow(name);
        if (row == nullptr || !Reveal(Browser().GetSwipe(), *row))
            return false;
        const std::string command = ", 0xC003, selector, " + std::to_string(row->GetIndex());
        const size_t before = CountCommands(*recorder, 3, command);
        Click(*row);
        return AwaitCommands(*recorder, 3, command, before + 1);
    }

    /** Slides the row named `name` to the left past half its width and lets go. */
    bool SlideToDelete(const juce::String& name)
    {
        Row* row = AwaitRow(name);
        if (row == nullptr || !Reveal(Browser().GetSwipe(), *row))
            return false;
        const int y = row->getHeight() / 2;
        Drag(*row, {row->getWidth() - 10, y}, {row->getWidth() / 2 - 40, y}, 12);
        return Main().GetDeleteQuestion().GetDialog().isVisible();
    }

    RemoteDisplay::Mode ShownMode() { return Display().GetShown().mode; }
    bool AwaitMode(RemoteDisplay::Mode mode)
    {
        return PumpUntil([&] {
            Display().repaint();
            return ShownMode() == mode;
        }, 5000);
    }

    // Both sides under a time-zone rule with daylight saving.
    ScopedTimeZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(BrowserEndToEndTest, AFolderASongAPlaylistAndALongPress)
{
    ASSERT_TRUE(StartWithTheListing()) << Failure();
    ASSERT_GT(ListingSize(), 0) << "the recorder's drive was never listed";
    ASSERT_TRUE(OpenView(MainComponent::kBrowser));
    EXPECT_NE(AwaitRow("Stereo"), nullptr);
    Window("browser-root");
    ASSERT_TRUE(Tap("MultiTrack")) << recorder->Log();
    ASSERT_NE(AwaitRow("Song 4"), nullptr);
    EXPECT_TRUE(Browser().GetPathText().contains("MultiTrack")) << Browser().GetPathText();

    // A song loads and the browser goes back to the page before it.
    ASSERT_TRUE(Tap("Song 2")) << recorder->Log();
    Morvik& model = app->GetModel();
    EXPECT_TRUE(PumpUntil([&] { return model.state.songName.contains("Song 2"); }, 5000)) << model.state.songName;
    EXPECT_TRUE(PumpUntil([&] { return Main().GetCurrentView() != MainComponent::kBrowser; }, 3000));

    // The playlist starts playlist mode: the home page lists its songs.
    ASSERT_TRUE(OpenView(MainComponent::kBrowser));
    ASSERT_TRUE(Tap("#PLAYLISTS")) << recorder->Log();
    ASSERT_TRUE(Tap("Playlist 1")) << recorder->Log();
    if (Main().GetCurrentView() != MainComponent::kHome)
    {
        ASSERT_TRUE(OpenView(MainComponent::kHome));
    }
    ASSERT_TRUE(AwaitMode(RemoteDisplay::Mode::kPlaylist));
    ASSERT_TRUE(PumpUntil([&] { return Display().GetRow(2) != nullptr; }, 3000));
    Settle(500); // the playing item's reports settle
    Window("home-playlist");

    // A press held on the second song for the long-press time plays it:
    // 0xD008 with its value, once; past half the time the ring is over the page.
    auto* item = Display().GetRow(1);
    ASSERT_NE(item, nullptr);
    const std::string play = ", 0xD008, selector, " + std::to_string(item->GetEntry().value);
    const auto centre = item->getLocalBounds().getCentre();
    auto& ring = Main().GetLongPressRing();
    pointer.Press(*item, centre);
    Settle(60);
    clock.Advance(PushButton::kLongPressMilliseconds * 6 / 10);
    EXPECT_TRUE(PumpUntil([&] { return ring.isVisible() && ring.GetProgress() > 0.5f; }, 2000))
        << "progress " << ring.GetProgress();
    EXPECT_EQ(CountCommands(*recorder, 2, play), 0u) << "not before the time";
    Snapshot::Take(Main(), "MainComponent", "longpress");
    clock.Advance(PushButton::kLongPressMilliseconds * 4 / 10 + 100);
    EXPECT_TRUE(AwaitCommands(*recorder, 2, play)) << recorder->Log();
    pointer.Event(*item, centre, false);
    Settle(300);
    EXPECT_EQ(CountCommands(*recorder, 2, play), 1u) << "once";
    EXPECT_FALSE(ring.isVisible());

    ExpectNothingRejected();
}

// The slide asks naming the file; Yes deletes it and the recorder lists the
// folder without it. With the question open, another file's removal shifts
// the values: Yes then sends nothing.
TEST_F(BrowserEndToEndTest, DeleteAsksByNameAndAShiftedListingSendsNothing)
{
    ASSERT_TRUE(StartWithTheListing()) << Failure();
    ASSERT_GT(ListingSize(), 0) << "the recorder's drive was never listed";
    ASSERT_TRUE(OpenView(MainComponent::kBrowser));
    ASSERT_TRUE(Tap("MultiTrack")) << recorder->Log();
    auto& question = Main().GetDeleteQuestion();
    Row* song = AwaitRow("Song 3");
    ASSERT_NE(song, nullptr);
    const int value = song->GetIndex();
    ASSERT_TRUE(SlideToDelete("Song 3"));
    EXPECT_TRUE(question.GetMessage().contains("Song 3")) << question.GetMessage();
    Window("browser-deletefile");
    Click(*question.GetDialog().GetButton("Yes"));
    EXPECT_TRUE(AwaitCommands(*recorder, 3, ", 0xC010, selector, " + std::to_string(value))) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return RowNamed("Song 3") == nullptr && RowNamed("Song 4") != nullptr; }, 5000))
        << "relisted without it";

    ASSERT_TRUE(SlideToDelete("Song 4"));
    ASSERT_TRUE(Script("file remove /MultiTrack/Song 1"));
    EXPECT_TRUE(PumpUntil([&] { return RowNamed("Song 1") == nullptr; }, 5000));
    if (question.GetDialog().isVisible())
        Click(*question.GetDialog().GetButton("Yes"));
    Settle(300);
    EXPECT_EQ(recorder->Count(", 0xC010, "), 1u) << recorder->Log();
    EXPECT_NE(RowNamed("Song 4"), nullptr);
    ExpectNothingRejected();
}

// A file the recorder does not announce is listed once the browser asks again.
TEST_F(BrowserEndToEndTest, AQuietAdditionShowsAtARefresh)
{
    ASSERT_TRUE(StartWithTheListing()) << Failure();
    ASSERT_GT(ListingSize(), 0) << "the recorder's drive was never listed";
    ASSERT_TRUE(OpenView(MainComponent::kBrowser));
    ASSERT_NE(AwaitRow("Stereo"), nullptr);
    const int listed = ListingSize();
    ASSERT_TRUE(Script("quiet file add /Take 2 0x4000"));
    EXPECT_FALSE(PumpUntil([&] { return RowNamed("Take 2") != nullptr || ListingSize() != listed; }, 500))
        << "not announced";
    Click(Browser().GetRefreshButton());
    EXPECT_NE(AwaitRow("Take 2"), nullptr) << recorder->Log();
    EXPECT_EQ(ListingSize(), listed + 1);
    ExpectNothingRejected();
}

// No listing needed: the home page follows the recorder's status.
TEST_F(BrowserEndToEndTest, RecordingTheRecordersStatesAndItsLeaving)
{
    ASSERT_NE(StartWithTheRecorderSelected(), nullptr) << Failure();
    EXPECT_TRUE(AwaitMode(RemoteDisplay::Mode::kSong));
    Click(Main().GetTransportKeys().GetKey(PushButtonTransport::kRecord));
    EXPECT_TRUE(AwaitCommands(*recorder, 2, ", 0xD000, selector, 5")) << recorder->Log();
    EXPECT_TRUE(AwaitMode(RemoteDisplay::Mode::kRecording));
    Window("home-recording");
    struct Case
    {
        int state;
        RemoteDisplay::Mode mode;
    };
    const Case cases[] = {{7, RemoteDisplay::Mode::kWaiting},
                          {8, RemoteDisplay::Mode::kInterface},
                          {9, RemoteDisplay::Mode::kAuthFailed},
                          {10, RemoteDisplay::Mode::kMaintenance}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        ASSERT_TRUE(Script("report 0xF010 " + std::to_string(c.state)));
        EXPECT_TRUE(AwaitMode(c.mode));
    }
    ASSERT_TRUE(Script("leave"));
    EXPECT_TRUE(PumpUntil([&] { return !app->GetModel().IsConnected(); }, 20000));
    EXPECT_TRUE(AwaitMode(RemoteDisplay::Mode::kNotConnected));
    Window("home-recorder-left");
    ExpectNothingRejected();
}

// Demo Mode: the emulated drive, nothing on the network.
TEST_F(BrowserEndToEndTest, TheBrowserAndTheHomePageInDemoMode)
{
    ASSERT_NE(StartWithTheRecorderSelected(), nullptr) << Failure();
    auto& panel = Main().GetDevicePanel();
    Click(Main().GetHeader().GetDeviceButton());
    ASSERT_TRUE(PumpUntil([&] { return panel.isVisible() && panel.GetNumItems() == 2; }, 3000));
    ASSERT_TRUE(SelectRow(1)) << failure;
    const size_t before = CountCommands(*recorder, 3, "") + CountCommands(*recorder, 2, "");
    ASSERT_TRUE(OpenView(MainComponent::kBrowser));
    const auto tap = [&](const juce::String& name) {
        Row* row = AwaitRow(name);
        ASSERT_NE(row, nullptr) << name;
        ASSERT_TRUE(Reveal(Browser().GetSwipe(), *row));
        Click(*row);
    };
    tap("MultiTrack");
    ASSERT_NE(AwaitRow("Multitrack song 3"), nullptr);
    tap("Multitrack song 3");
    Morvik& model = app->GetModel();
    EXPECT_TRUE(PumpUntil([&] { return model.state.songName == "Multitrack song 3"; }, 3000)) << model.state.songName;
    ASSERT_TRUE(OpenView(MainComponent::kBrowser));
    tap("#PLAYLISTS");
    tap("Demonstration Playlist");
    if (Main().GetCurrentView() != MainComponent::kHome)
    {
        ASSERT_TRUE(OpenView(MainComponent::kHome));
    }
    ASSERT_TRUE(AwaitMode(RemoteDisplay::Mode::kPlaylist));
    ASSERT_TRUE(PumpUntil([&] { return Display().GetRow(0) != nullptr; }, 3000));
    Window("home-demo-playlist");
    Settle(200);
    EXPECT_EQ(CountCommands(*recorder, 3, "") + CountCommands(*recorder, 2, ""), before) << "nothing on the network";
    ExpectNothingRejected();
}

} // namespace
