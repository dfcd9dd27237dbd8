/*
 * Runs the whole application inside the test process and checks its life from splash screen to
 * shutdown. Much of its work happens on the message loop or on other threads, so the tests pump
 * the loop until a condition holds or a time limit passes, and only then look at the result. Start
 * brings the window up; tests that watch the start itself call initialise directly. Screen saver
 * state, threads and desktop windows are process-wide, so they are read from the system and not
 * from the application. The last two tests check plain functions without starting it.
 */
#include "tests/app/shell/AppTestSupport.h"

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

namespace
{

/** The names of this process's threads. */
std::multiset<std::string> ThreadNames()
{
    // A multiset, because several threads can carry the same name. The result is empty if the task
    // folder cannot be opened.
    std::multiset<std::string> names;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
        {
            // Skips the "." and ".." entries; the others are thread ids.
            if (entry->d_name[0] == '.')
                continue;
            // A thread may end between the listing and this read. The stream then fails and an
            // empty name is stored, which matches none of the names looked for.
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.insert(name);
        }
        closedir(tasks);
    }
    return names;
}

// Looks on the desktop because a splash component can still be showing after the application's own
// GetSplash has become null.
int CountSplashScreens()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<juce::SplashScreen*>(desktop.getComponent(i)) != nullptr)
            ++count;
    return count;
}

using ApplicationTest = AppTest;

TEST_F(ApplicationTest, SplashFirstThenTheWindowWithTheDeviceList)
{
    app->initialise({});

    EXPECT_EQ(app->GetMainWindow(), nullptr) << "the window waits for the first tick";
    ASSERT_NE(app->GetSplash(), nullptr);
    const auto splash = Snapshot::Take(*app->GetSplash(), "App", "splash");
    EXPECT_EQ(splash.GetImage().getWidth(), 247);
    EXPECT_EQ(splash.GetImage().getHeight(), 195);
    EXPECT_GT(splash.CountDrawn({0, 97, 247, 65}, juce::Colours::white), 50) << "\"Loading...\"";
    // The window is created by a later tick of the loop, so it appears only once messages are
    // pumped.
    ASSERT_TRUE(PumpUntil([this] { return app->GetMainWindow() != nullptr; }, 3000));

    EXPECT_EQ(app->GetSplash(), nullptr);
    auto* window = app->GetMainWindow();
    EXPECT_EQ(window->getName(), "Zorvane 1.2.050");
    EXPECT_EQ(window->getContentComponent()->getWidth(), 1200);
    EXPECT_EQ(window->getContentComponent()->getHeight(), 900);
    EXPECT_EQ(window->getY(), 30);
    // Centred on a display 1920 wide, while the top is fixed at 30.
    EXPECT_EQ(window->getX(), (1920 - window->getWidth()) / 2);
    EXPECT_FALSE(juce::Desktop::isScreenSaverEnabled());
    auto* main = app->GetMainComponent();
    ASSERT_TRUE(main->GetDevicePanel().isVisible());
    // No recorder runs in this test, so the list holds the Demo Mode row alone.
    ASSERT_EQ(main->GetDevicePanel().GetNumItems(), 1);
    Window("empty-start");
    // Allows 4 seconds for a splash that has to stay at least 2. The elapsed time is taken only
    // after it has gone, so an early close shows as a value below 2000.
    EXPECT_TRUE(PumpUntil([] { return CountSplashScreens() == 0; }, 4000));
    // The splash counts on the wall clock, from the tick.
    const auto shown = juce::Time::getCurrentTime() - app->GetStartTickTime();
    EXPECT_GE(shown.inMilliseconds(), 2000) << "the splash stays 2 s after the tick";
    EXPECT_FALSE(app->GetProperties()->getUserSettings()->getFile().existsAsFile());
}

TEST_F(ApplicationTest, ClickingDemoModeThenTheIconOpensTheAboutBox)
{
    Start();
    auto* main = app->GetMainComponent();
    auto& demoRow = *main->GetDevicePanel().GetItem(0);
    Click(demoRow, demoRow.getLocalBounds().getCentre());
    ASSERT_TRUE(PumpUntil([&] { return app->GetModel().IsDemoRunning(); }));
    EXPECT_FALSE(main->GetDevicePanel().isVisible());
    // Demo Mode delivers its first transport state some time after it starts; the picture is taken
    // once that state is in and the window has had 200 ms to settle.
    PumpUntil([&] { return main->GetLastTransportState() != MainComponent::kNoTransportState; });
    PumpUntil([] { return false; }, 200);
    const auto demo = Window("demo");
    EXPECT_TRUE(main->GetTransportKeys().isEnabled());
    auto& button = main->GetHeader().GetDeviceButton();
    Click(button, button.getLocalBounds().getCentre());
    ASSERT_TRUE(main->GetDevicePanel().isVisible());
    EXPECT_EQ(main->GetDevicePanel().GetItem(0)->GetBlinkMode(), PushButton::kBlinkHighlighted);
    const auto list = Window("device-list");
    const auto row = main->GetDevicePanel().GetItem(0)->getBounds();
    // Four pixels from the row's right edge, where the highlight's background is visible.
    EXPECT_EQ(list.ColourAt(row.getRight() - 4, row.getCentreY()), DisplayLayout::getInstance()->AccentColour)
        << "highlighted";
    // Closes the list before the icon in the header is clicked.
    main->ToggleDeviceSelection();
    Click(main->GetHeader(), main->GetHeader().GetIconArea().getCentre().toInt());
    ASSERT_TRUE(main->GetAboutBox().isVisible());
    EXPECT_TRUE(PumpUntil([this] { return app->GetModel().GetKSRHostAddressText().isNotEmpty(); }, 5000));
    PumpUntil([] { return false; }, 600);
    EXPECT_EQ(AboutBox::NetworkLine(app->GetModel().GetKSRHostAddressText()), "Connected to Quorvex");
    const auto about = Window("about");
    const auto box = main->GetAboutBox().GetBox().toNearestInt();
    EXPECT_EQ(about.ColourAt(box.getX() + 3, box.getCentreY()), DisplayLayout::getInstance()->BackgroundColour);
}

TEST_F(ApplicationTest, SuspendAndResumeSwitchRendererAndScreenSaver)
{
    Start();
    auto* window = app->GetMainWindow();
    EXPECT_EQ(window->GetCurrentEngine(), 0) << "software rendering asked for";
    auto* host = app->GetModel().GetHost();
    ASSERT_NE(host, nullptr);
    // The connection must exist before suspending, or the wait for its end would succeed at once
    // and prove nothing. The same host object is then watched through stop and restart.
    ASSERT_TRUE(PumpUntil([host] { return host->IsConnected(); }, 5000));
    app->suspended();
    EXPECT_TRUE(PumpUntil([host] { return !host->IsConnected(); }, 5000)) << "the host stops";
    EXPECT_TRUE(juce::Desktop::isScreenSaverEnabled());
    EXPECT_EQ(window->GetCurrentEngine(), 0);
    app->resumed();
    EXPECT_TRUE(PumpUntil([host] { return host->IsConnected(); }, 5000)) << "the host starts again";
    EXPECT_FALSE(juce::Desktop::isScreenSaverEnabled());
    // Suspending and resuming may change the renderer, but with software rendering requested the
    // engine stays 0 and OpenGL stays detached.
    EXPECT_EQ(window->GetCurrentEngine(), 0);
    EXPECT_FALSE(window->IsOpenGLAttached());
    ASSERT_NE(app->GetSleepWatcher(), nullptr);
    // Posted sleep changes take effect through the message loop, so each one is waited for.
    app->GetSleepWatcher()->Post(true);
    EXPECT_TRUE(PumpUntil([] { return juce::Desktop::isScreenSaverEnabled(); }));
    app->GetSleepWatcher()->Post(false);
    EXPECT_TRUE(PumpUntil([] { return !juce::Desktop::isScreenSaverEnabled(); }));
}

TEST_F(ApplicationTest, CloseAndTerminationAskToQuit)
{
    Start();
    app->GetMainWindow()->closeButtonPressed();
    EXPECT_EQ(quits, 1);
    // The close button counts at once, whereas a termination request reaches onQuit through the
    // loop and has to be pumped for.
    MorvikonRemoteApplication::RequestTermination();
    EXPECT_TRUE(PumpUntil([this] { return quits == 2; }));
}

TEST_F(ApplicationTest, ShutdownLeavesNoThreadOfOursAndNothingRuns)
{
    Start();
    // A null device selects Demo Mode, so the shutdown is tested with that active and not just
    // with an idle window.
    app->GetMainComponent()->SelectDevice(nullptr);
    PumpUntil([] { return false; }, 200);
    // Also leaves `app` null, which keeps the fixture's destructor from shutting down a second
    // time.
    ShutDown();
    PumpUntil([] { return false; }, 1000);
    const auto names = ThreadNames();
    // Linux keeps at most 15 characters of a thread's name, and "TransportThread" has exactly 15.
    // A longer name would have to be listed here in its shortened form, or it would never match.
    for (const char* ours : {"MOXI Thread", "Timer Thread", "FindKSRThread", "TransportThread", "Sleep Watcher"})
        EXPECT_EQ(names.count(ours), 0u) << ours;
    EXPECT_TRUE(juce::Desktop::isScreenSaverEnabled());
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST(SleepSignals, TakenOnlyFromTheLoginManager)
{
    // A signal counts only if its sender equals the login manager's bus name. A null sender or an
    // empty manager name is refused.
    EXPECT_TRUE(SleepWatcher::IsFromLoginManager(":1.4", ":1.4"));
    EXPECT_FALSE(SleepWatcher::IsFromLoginManager(":1.9", ":1.4"));
    EXPECT_FALSE(SleepWatcher::IsFromLoginManager(nullptr, ":1.4"));
    EXPECT_FALSE(SleepWatcher::IsFromLoginManager(":1.4", ""));
}

TEST(ProgramOptionsParse, KnownOptionsOnly)
{
    struct Case
    {
        juce::StringArray arguments;
        bool ok, software, loopback;
    };
    const Case cases[] = {
        {{}, true, false, false},
        {{"--software-renderer"}, true, true, false},
        {{"--loopback-only", "--software-renderer"}, true, true, true},
        {{"--loopback"}, false, false, false},
        {{"-h"}, false, false, false},
    };
    // Cleared first so that a value inherited from the shell cannot switch on software rendering
    // in the rows that expect it off.
    unsetenv("MORVIK_SOFTWARE_RENDERER");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        ProgramOptions o;
        EXPECT_EQ(o.Parse(c.arguments), c.ok);
        // After a refusal only the return value is checked. "--loopback" is refused because an
        // option must be written in full.
        if (!c.ok)
            continue;
        EXPECT_EQ(o.softwareRenderer, c.software);
        EXPECT_EQ(o.loopbackOnly, c.loopback);
    }
    // The variable alone must switch software rendering on, with no arguments given. It is removed
    // again below because the environment is shared by all tests in this process.
    setenv("MORVIK_SOFTWARE_RENDERER", "1", 1);
    ProgramOptions o;
    EXPECT_TRUE(o.Parse({}));
    EXPECT_TRUE(o.softwareRenderer);
    unsetenv("MORVIK_SOFTWARE_RENDERER");
}

} // namespace
