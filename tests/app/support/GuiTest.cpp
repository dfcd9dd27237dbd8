/*
 * Prepares the surroundings of a GUI test, undoes them afterwards and turns logged framework
 * assertions into test failures. The constructor body runs once the members exist, so the message
 * loop and look-and-feel are ready; the destructor body detaches both pointers before those
 * members go.
 */
#include "tests/app/support/GuiTest.h"

#include "tests/app/support/LogLines.h"
#include "tests/app/support/XErrors.h"

void AssertionFailingLogger::logMessage(const juce::String& message)
{
    if (message.startsWith("JUCE Assertion failure"))
        ADD_FAILURE() << message;
    PassToLogger(next, message);
}

GuiTest::GuiTest()
{
    assertionLogger.next = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger(&assertionLogger);
    IgnoreXErrors();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    DisplayLayout::getInstance()->SetMetrics(DesktopProfile());
}

GuiTest::~GuiTest()
{
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Logger::setCurrentLogger(assertionLogger.next);
}

ScreenMetrics GuiTest::DesktopProfile()
{
    return ScreenMetrics(1200, 900, 96, 1, "Desktop");
}

bool GuiTest::PumpUntil(const std::function<bool()>& done, int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (!done())
    {
        // The signed difference survives the counter's wrap: deadline 10 and counter 4294967290
        // give -16, so the wait goes on.
        if (static_cast<juce::int32>(juce::Time::getMillisecondCounter() - deadline) > 0)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
