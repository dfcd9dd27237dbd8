#pragma once

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/MyLookAndFeel.h"
#include "tests/app/support/DrivenClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

/** The framework's logger while a GUI test runs: a logged framework
    assertion fails the test; other lines pass through to `next` (may be null). */
class AssertionFailingLogger : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override;
    juce::Logger* next = nullptr;
};

/** Fixture of every GUI test: a fresh message loop, the program's look-and-feel
    as default, the theme on the Desktop profile (1200 x 900, 96 dpi, scale 1)
    and the widget clock driven by `clock`; a framework assertion fails the
    test (AssertionFailingLogger). */
class GuiTest : public ::testing::Test
{
protected:
    GuiTest();
    ~GuiTest() override;

    /** The screen profile the application applies at start. */
    static ScreenMetrics DesktopProfile();

    /** Runs the message loop until `done` holds or `milliseconds` pass; returns
        whether it held. */
    bool PumpUntil(const std::function<bool()>& done, int milliseconds = 2000);
    /** Runs the message loop for `milliseconds`, so that the framework's
        asynchronous messages (combo and text changes, focus losses) arrive. */
    void Settle(int milliseconds = 60) { PumpUntil([] { return false; }, milliseconds); }

    AssertionFailingLogger assertionLogger;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    MyLookAndFeel lookAndFeel;
    DrivenClock clock;
};
