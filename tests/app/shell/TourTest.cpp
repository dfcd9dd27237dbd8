// A tour of the program as scripts/run.sh starts it: both stand-in programs
// beside the application (in this process, through its own start-up, with the
// same arguments), in a network namespace holding only loopback, on an X
// server of its own (tour-in-namespace.sh sets both up). The window is driven
// by pointer events at the components' positions; each step is checked in the
// recorder's log and on screen and leaves Tour-NN-<step>.png in snapshots/.
#include "app/panels/FilePanel.h"
#include "app/panels/HomePanel.h"
#include "app/panels/MenusPanel.h"
#include "app/panels/VI_SwitchSliderRows.h"
#include "app/shell/MorvikonRemoteApplication.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/shell/WindowDriving.h"
#include "tests/app/support/Snapshot.h"
#include "tests/support/ChildProgram.h"

#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace
{

using TestSupport::ChildProgram;

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class Tour : public GuiTest
{
  protected:
    Tour() { logs.createDirectory(); }
    ~Tour() override
    {
        if (app != nullptr)
            app->shutdown();
        app.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
        recorder.reset();
        manager.reset();
    }

    /** Starts what run.sh starts: the network-manager stand-in (quiet), the
        recorder stand-in, and the program with --loopback-only. */
    void StartAsRunShDoes()
    {
        manager = std::make_unique<ChildProgram>(Environment("MORVIK_TOUR_KSR"), std::vector<std::string>{"--quiet"},
                                                 logs.getChildFile("Tour.TheProgramFromStartToASetting-ksr.log"));
        recorder = std::make_unique<ChildProgram>(Environment("MORVIK_TOUR_RECORDER"), std::vector<std::string>{},
                                                  logs.getChildFile("Tour.TheProgramFromStartToASetting-recorder.log"));
        ASSERT_TRUE(manager->IsRunning());
        ASSERT_TRUE(recorder->IsRunning());
        ProgramOptions options;
        ASSERT_TRUE(options.Parse({"--loopback-only"}));
        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
        app = std::make_unique<MorvikonRemoteApplication>(options);
        app->onQuit = [this] { ++quits; };
        app->initialise({});
        ASSERT_TRUE(PumpUntil([this] { return app->GetMainComponent() != nullptr; }, 5000));
        main = app->GetMainComponent();
    }

    void Pointer(juce::Component& target, juce::Point<int> local, bool down) { pointer.Event(target, local, down); }
    void Tap(juce::Component& target) { Tap(target, target.getLocalBounds().getCentre()); }
    void Tap(juce::Component& target, juce::Point<int> at)
    {
        pointer.Click(target, at);
        Settle(60);
    }
    /** Waits for `count` recorder log lines holding `part`. */
    bool AwaitLogged(const std::string& part, size_t count = 1)
    {
        return PumpUntil([&] { return recorder->Count(part) >= count; }, 5000);
    }
    /** The window as Tour-<name>.png. */
    Snapshot Step(const juce::String& name)
    {
        Settle(150);
        return Snapshot::Take(*app->GetMainWindow()->getContentComponent(), "Tour", name);
    }
    template <typename Read> auto ReadState(Read read) { return ReadModelState(app->GetModel(), read); }
    int TransportState() { return TransportStateOf(app->GetModel()); }
    /** Opens the page menu by its button and picks the entry with `text`. */
    void Choose(const juce::String& text)
    {
        ChooseFromPageMenu(*main, text, [this](juce::Component& c) { Tap(c); });
    }
    FilePanel& Browser() { return static_cast<FilePanel&>(*main->GetView(MainComponent::kBrowser)); }
    /** The browser's row showing `text`, or null. */
    FilePanel::ViewItemElement* Row(const juce::String& text)
    {
        for (int i = 0; i < Browser().GetNumRows(); ++i)
            if (auto* row = Browser().GetRow(i); row != nullptr && row->GetText().endsWith(text))
                return row;
        return nullptr;
    }
    void TapRow(const juce::String& text)
    {
        FilePanel::ViewItemElement* row = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (row = Row(text)) != nullptr && row->isShowing(); }, 5000)) << text;
        Tap(*row);
    }

    TemporaryHome home{"morvik-tour-"};
    juce::File logs{MORVIK_STANDIN_LOG_FOLDER};
    std::unique_ptr<ChildProgram> manager;
    std::unique_ptr<ChildProgram> recorder;
    std::unique_ptr<MorvikonRemoteApplication> app;
    MainComponent* main = nullptr;
    int quits = 0;
    WindowPointer pointer{[this]() -> juce::Component* { return app->GetMainWindow(); }};
};

template <typename Found> Found* FindChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Found*>(child))
            return found;
        if (auto* deeper = FindChild<Found>(*child))
            return deeper;
    }
    return nullptr;
}

TEST_F(Tour, TheProgramFromStartToASetting)
{
    if (juce::String(Environment("MORVIK_IN_NAMESPACE")) != "1")
        GTEST_SKIP() << "the tour runs in a loopback-only network namespace (tour-in-namespace.sh)";
    StartAsRunShDoes();
    ASSERT_NE(main, nullptr);

    // 01: the window with the device list; the recorder's row comes.
    auto& devices = main->GetDevicePanel();
    ASSERT_TRUE(PumpUntil([&] { return devices.GetNumItems() == 2 && devices.GetItem(0)->device != nullptr; }, 20000))
        << recorder->Log();
    EXPECT_TRUE(devices.isVisible());
    Step("01-start");

    // 02: the recorder picked in the device list; it gets its first commands.
    Tap(*devices.GetItem(0));
    ASSERT_TRUE(PumpUntil([&] { return app->GetModel().IsConnected() && main->GetLastTransportState() == 0; }, 10000));
    EXPECT_FALSE(devices.isVisible());
    EXPECT_EQ(main->GetHeader().GetDeviceButton().GetCaption(), app->GetModel().GetDeviceDisplayName());
    EXPECT_TRUE(main->GetTransportKeys().isEnabled());
    Step("02-recorder");

    // 03: the browser, at the drive's root.
    Choose(Browser().Title);
    ASSERT_EQ(main->GetCurrentView(), MainComponent::kBrowser);
    ASSERT_TRUE(PumpUntil([&] { return Row("MultiTrack") != nullptr; }, 5000)) << "the recorder's listing never came";
    Step("03-browser");

    // 04: a folder opened: its listing.
    TapRow("MultiTrack");
    ASSERT_TRUE(AwaitLogged("input #3, ")) << recorder->Log();
    EXPECT_TRUE(AwaitLogged("0xC003, selector, 2")) << recorder->Log();
    ASSERT_TRUE(PumpUntil([&] { return Row("Song 2") != nullptr; }, 5000));
    Step("04-folder");

    // 05: a song loaded; the browser gives way to the previous page.
    TapRow("Song 2");
    EXPECT_TRUE(AwaitLogged("0xC003, selector, 4")) << recorder->Log();
    ASSERT_TRUE(PumpUntil([&] { return ReadState([](const MorvikState& s) { return s.songName; }) == "Song 2"; }))
        << recorder->Log();
    EXPECT_NE(main->GetCurrentView(), MainComponent::kBrowser);
    Step("05-song");

    // 06: play.
    Tap(main->GetTransportKeys().GetKey(PushButtonTransport::kPlay));
    ASSERT_TRUE(AwaitLogged("0xD000, selector, 4")) << recorder->Log();
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 4; }, 5000));
    Step("06-play");

    // 07: a drag on the bar locates while playing.
    auto& bar = main->GetProgressBar();
    const auto at = [&bar](float f) {
        return juce::Point<int>(static_cast<int>(bar.GetBarX() + bar.GetBarWidth() * f), static_cast<int>(bar.GetBarTop()));
    };
    Pointer(bar, at(0.2f), false);
    Pointer(bar, at(0.2f), true);
    for (int step = 1; step <= 4; ++step)
        Pointer(bar, at(0.2f + 0.1f * static_cast<float>(step)), true);
    Pointer(bar, at(0.6f), false);
    ASSERT_TRUE(AwaitLogged("0xD001, text, ")) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return ReadState([](const MorvikState& s) { return s.elapsedSeconds; }) > 100; }));
    Step("07-locate");

    // 08: the mixer: a fader drag and a mute.
    Choose("Mixer");
    ASSERT_EQ(main->GetCurrentView(), MainComponent::kMixer);
    auto& mixer = static_cast<DSPMixerPanel&>(*main->GetView(MainComponent::kMixer));
    auto& strip = mixer.GetViewport().GetStrip(0);
    ASSERT_TRUE(PumpUntil([&] { return strip.IsActive(); }, 3000)) << "channel 1 is one of the song's tracks";
    auto& knob = strip.GetFader().GetCursor();
    const auto grip = knob.getLocalBounds().getCentre();
    Pointer(knob, grip, false);
    Pointer(knob, grip, true);
    for (int step = 1; step <= 4; ++step)
        Pointer(knob, grip + juce::Point<int>(0, 15 * step), true);
    Pointer(knob, grip + juce::Point<int>(0, 60), false);
    EXPECT_TRUE(AwaitLogged("0xD070, modifier, ")) << recorder->Log();
    Tap(strip.GetMuteButton());
    EXPECT_TRUE(AwaitLogged("0xD030, selector, 2")) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return strip.GetMuteButton().getToggleState(); }, 3000));
    Step("08-mixer");

    // 09: stop; then a take, whose stop asks first and stops on Yes.
    Tap(main->GetTransportKeys().GetKey(PushButtonTransport::kStop));
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 0 && main->GetLastTransportState() == 0; }, 5000));
    Tap(main->GetTransportKeys().GetKey(PushButtonTransport::kRecord));
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 6 && main->GetLastTransportState() == 6; }, 5000));
    Tap(main->GetTransportKeys().GetKey(PushButtonTransport::kStop));
    auto& question = main->GetQuestion(MainComponent::kStopRecording);
    ASSERT_TRUE(question.isVisible());
    Step("09-stop");
    ASSERT_NE(question.GetButton("Yes"), nullptr);
    Tap(*question.GetButton("Yes"));
    EXPECT_TRUE(AwaitLogged("0xD000, selector, 3", 2)) << recorder->Log();
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 0; }, 5000));

    // 10: a playlist opened from its folder: the home page lists its songs.
    Choose(Browser().Title);
    TapRow("#PLAYLISTS");
    EXPECT_TRUE(AwaitLogged("0xC003, selector, 2", 2)) << recorder->Log();
    TapRow("Playlist 1");
    auto& display = static_cast<HomePanel&>(*main->GetView(MainComponent::kHome)).GetDisplay();
    ASSERT_TRUE(PumpUntil([&] { return main->GetCurrentView() == MainComponent::kHome && display.GetView().getNumChildComponents() == 3; },
                          5000))
        << "view " << main->GetCurrentView() << ", rows " << display.GetView().getNumChildComponents() << ", items "
        << ReadState([](const MorvikState& s) { return s.playlistItems.size(); });
    Step("10-playlist");

    // 11: a long press on the second item plays it.
    auto* item = display.GetView().getChildComponent(1);
    ASSERT_NE(item, nullptr);
    const auto centre = item->getLocalBounds().getCentre();
    Pointer(*item, centre, false);
    Pointer(*item, centre, true);
    Settle(60);
    clock.Advance(PushButton::kLongPressMilliseconds + 100);
    Settle(150);
    Pointer(*item, centre, false);
    EXPECT_TRUE(AwaitLogged("0xD008, selector, 2")) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return ReadState([](const MorvikState& s) { return s.songName; }) == "Song 2"; }));
    Step("11-playlist-item");

    // 12: stopped (the playlist playback asks first), the settings: auto play
    // switched on.
    Tap(main->GetTransportKeys().GetKey(PushButtonTransport::kStop));
    auto& stopPlayback = main->GetQuestion(MainComponent::kStopPlayback);
    ASSERT_TRUE(stopPlayback.isVisible());
    Tap(*stopPlayback.GetButton("Yes"));
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 0 && main->GetLastTransportState() == 0; }, 5000));
    Choose(main->GetView(MainComponent::kSettings)->Title);
    ASSERT_EQ(main->GetCurrentView(), MainComponent::kSettings);
    auto* autoPlay = FindChild<VI_AutoPlayChoice>(*main->GetView(MainComponent::kSettings));
    ASSERT_NE(autoPlay, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return autoPlay->isShowing(); }, 3000));
    Tap(autoPlay->switchButton);
    EXPECT_TRUE(AwaitLogged("0xB200, selector, 1")) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return ReadState([](const MorvikState& s) { return s.autoPlay; }); }, 3000));
    Step("12-setting");

    EXPECT_EQ(recorder->Count("rejected"), 0u) << recorder->Log();

    // The window closed: the quit path; then nothing of the tour runs.
    app->GetMainWindow()->closeButtonPressed();
    EXPECT_TRUE(PumpUntil([this] { return quits == 1; }, 2000));
    app->shutdown();
    app.reset();
    EXPECT_TRUE(recorder->Stop()) << "the recorder ends on SIGTERM";
    EXPECT_TRUE(manager->Stop()) << "the network manager ends on SIGTERM";
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
}

} // namespace
