#include "tests/app/support/GuiTest.h"

#include "tests/app/support/XErrors.h"

GuiTest::GuiTest()
{
    IgnoreXErrors();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    DisplayLayout::getInstance()->SetMetrics(DesktopProfile());
}

GuiTest::~GuiTest()
{
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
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
        if (static_cast<juce::int32>(juce::Time::getMillisecondCounter() - deadline) > 0)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
