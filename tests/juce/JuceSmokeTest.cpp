/*
 * Checks that the JUCE libraries work inside a plain test program: one test queues a call and runs
 * the message loop until it arrives, the other paints a component into an image.
 */
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{

TEST(JuceLibraries, MessageLoopRunsAnAsyncCall)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    bool called = false;
    juce::MessageManager::callAsync([&called] { called = true; });
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Short 10 ms turns let the flag be checked often, and the deadline ends the loop if the call
    // never comes.
    while (!called && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_TRUE(called);
}

TEST(JuceLibraries, PaintsAComponentWithoutADisplay)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    struct Filled : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::red); }
    } component;
    component.setSize(8, 8);
    const juce::Image image = component.createComponentSnapshot(component.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(4, 4).getARGB(), juce::Colours::red.getARGB());
}

} // namespace
