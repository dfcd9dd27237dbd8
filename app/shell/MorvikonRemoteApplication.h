#pragma once

#include "app/model/Morvik.h"
#include "app/model/NSLogger.h"
#include "app/shell/MainComponent.h"
#include "app/shell/MainWindow.h"
#include "app/shell/ProgramOptions.h"
#include "app/shell/SleepWatcher.h"
#include "app/widgets/MyLookAndFeel.h"
#include "app/widgets/ScreenMetrics.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <memory>

/** The program: owns the logger, the look-and-feel, the recorder model, the
    main component and window, an unopened properties object and the splash
    screen. `initialise` shows the splash and starts a 100 ms one-shot timer
    whose tick starts the network and opens the window; sleep and wake stop
    and restart the host; `shutdown` and the destructor take everything down
    in order (the main component before the model). Message thread. */
class MorvikonRemoteApplication : public juce::JUCEApplication, private juce::Timer
{
  public:
    static constexpr int kStartDelayMilliseconds = 100;
    static constexpr int kSplashMilliseconds = 2000;

    explicit MorvikonRemoteApplication(const ProgramOptions& options);
    ~MorvikonRemoteApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override;
    /** Stops the host and draws in software (screen saver allowed). */
    void suspended() override;
    /** Starts the host and returns to OpenGL (screen saver prevented). */
    void resumed() override;

    /** Makes screen profile `number` (from 1) the one in force and places the window. */
    void ApplyScreenProfile(int number);

    /** SIGTERM: quit as SIGINT does (the flag is read by a message-thread timer). */
    static void RequestTermination() noexcept;

    // For tests.
    Morvik& GetModel() noexcept { return model; }
    MainComponent* GetMainComponent() noexcept { return mainComponent.get(); }
    MainWindow* GetMainWindow() noexcept { return mainWindow.get(); }
    juce::SplashScreen* GetSplash() noexcept { return splash.getComponent(); }
    juce::ApplicationProperties* GetProperties() noexcept { return properties.get(); }
    SleepWatcher* GetSleepWatcher() noexcept { return sleepWatcher.get(); }
    /** The start-up tick (what the timer runs once). */
    void RunStartTick() { timerCallback(); }
    bool IsQuitRequested() const noexcept { return quitRequested; }
    /** When the start-up tick handed the splash its delay (wall clock). */
    juce::Time GetStartTickTime() const noexcept { return startTickTime; }
    /** When set, a quit request calls this instead of ending the message loop. */
    std::function<void()> onQuit;

  private:
    class TerminationPoll : public juce::Timer
    {
      public:
        explicit TerminationPoll(MorvikonRemoteApplication& app) : owner(app) { startTimer(100); }
        void timerCallback() override;

      private:
        MorvikonRemoteApplication& owner;
    };

    void timerCallback() override;
    void CreateProperties();
    juce::Image BuildSplashImage() const;
    void UseEmbeddedFontIfNoSystemFonts();

    const ProgramOptions options;
    NSLogger logger;
    MyLookAndFeel lookAndFeel;
    Morvik model; // before the views: they leave its lists as they go
    std::unique_ptr<MainComponent> mainComponent;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::ApplicationProperties> properties;
    juce::Component::SafePointer<juce::SplashScreen> splash;
    juce::Component::SafePointer<juce::SplashScreen> leavingSplash; // deleted at shutdown if still there
    juce::Array<ScreenMetrics> profiles;
    int profileNumber = 1;
    juce::Time splashCreated;
    juce::Time startTickTime;
    std::unique_ptr<SleepWatcher> sleepWatcher;
    std::unique_ptr<TerminationPoll> terminationPoll;
    bool quitRequested = false;
    static std::atomic<bool> terminationRequested;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvikonRemoteApplication)
};
