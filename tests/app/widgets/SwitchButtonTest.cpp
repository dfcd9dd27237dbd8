/*
 * Checks a two-state switch: setting its state in code, toggling it by mouse, telling its
 * listeners and painting both states. Recorders write into one shared log, so a test can compare
 * who was called, in which order and with which state. Clicks go straight to mouseUp(), and the
 * painting test reads pixels from snapshots.
 */
#include "app/widgets/SwitchButton.h"

#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Recorder : SwitchButton::Listener
{
    explicit Recorder(std::vector<std::pair<const Recorder*, bool>>& sharedLog) : log(sharedLog) {}
    // Reads the state during the call, so a notification sent before the toggle would log the old
    // value.
    void OnSwitchButton_Toggled(SwitchButton* button) override { log.emplace_back(this, button->GetState()); }
    std::vector<std::pair<const Recorder*, bool>>& log;
};

class SwitchButtonTest : public GuiTest
{
protected:
    SwitchButtonTest()
    {
        // D = min(120 / 2, 40) = 40: a track 80 x 28 at (20, 6), the knob 40 x 40.
        button.setSize(120, 40);
        button.addListener(&first);
        button.addListener(&second);
        // Registers the same listener again; the click test expects neither a second call nor a
        // change in its place.
        button.addListener(&first);
    }

    // The point (200, 60) lies outside the 120 x 40 switch; a release there toggles it all the
    // same, with no press sent before.
    void Click() { button.mouseUp(MouseEventBuilder(button).At(200, 60).Left().Build()); }

    SwitchButton button;
    // Declared before the recorders, which bind a reference to it when constructed.
    std::vector<std::pair<const Recorder*, bool>> log;
    Recorder first{log};
    Recorder second{log};
};

TEST_F(SwitchButtonTest, SetStateIsSilent)
{
    button.SetState(true);
    EXPECT_TRUE(button.GetState());
    button.SetState(false);
    EXPECT_TRUE(log.empty());
}

TEST_F(SwitchButtonTest, ClickTogglesThenNotifiesLastRegisteredFirst)
{
    Click();
    const std::vector<std::pair<const Recorder*, bool>> expected{{&second, true}, {&first, true}};
    EXPECT_EQ(log, expected);
    Click();
    EXPECT_FALSE(button.GetState());
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(SwitchButtonTest, RemovedListenerIsNotCalled)
{
    button.removeListener(&second);
    Click();
    const std::vector<std::pair<const Recorder*, bool>> expected{{&first, true}};
    EXPECT_EQ(log, expected);
}

TEST_F(SwitchButtonTest, DisabledSwitchIgnoresTheMouse)
{
    button.setEnabled(false);
    Click();
    EXPECT_FALSE(button.GetState());
    EXPECT_TRUE(log.empty());

    juce::Component parent;
    parent.addAndMakeVisible(button);
    // The switch itself is enabled again and only its parent is off; a JUCE component counts as
    // enabled only if its parents are too.
    button.setEnabled(true);
    parent.setEnabled(false);
    Click();
    EXPECT_FALSE(button.GetState());
    EXPECT_TRUE(log.empty());
}

TEST_F(SwitchButtonTest, ListenerMayDeleteTheSwitch)
{
    auto owned = std::make_unique<SwitchButton>();
    struct Deleter : SwitchButton::Listener
    {
        std::unique_ptr<SwitchButton>* target = nullptr;
        void OnSwitchButton_Toggled(SwitchButton*) override { target->reset(); }
    } deleter;
    deleter.target = &owned;
    owned->addListener(&first);
    // Registered last and so called first: it destroys the switch, after which first must not be
    // called with a dead pointer.
    owned->addListener(&deleter);
    owned->mouseUp(MouseEventBuilder(*owned).Left().Build());
    EXPECT_EQ(owned, nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(SwitchButtonTest, TracksInTheThemeColours)
{
    const auto& theme = *DisplayLayout::getInstance();
    struct Case
    {
        bool on;
        const char* name;
        // Sample points in button coordinates. When on, the knob covers x 60 to 100 and the track
        // is read at its left end; when off, the knob covers 20 to 60 and the track is read at the
        // right.
        juce::Point<int> track;
        juce::Point<int> knob;
        juce::Colour trackColour;
    };
    const Case cases[] = {
        {true, "on", {22, 20}, {80, 20}, theme.SwitchOnColour},
        {false, "off", {97, 20}, {40, 20}, theme.SwitchOffColour},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        button.SetState(c.on);
        const auto shot = Snapshot::Take(button, c.name);
        EXPECT_EQ(shot.ColourAt(c.track.x, c.track.y), c.trackColour);
        EXPECT_EQ(shot.ColourAt(c.knob.x, c.knob.y), theme.SwitchKnobColour);
        // Nothing outside the track and the knob (and their smoothed edges).
        const auto drawn = shot.DrawnBounds();
        EXPECT_TRUE(juce::Rectangle<int>(19, 0, 82, 40).contains(drawn)) << drawn.toString();
        EXPECT_TRUE(drawn.contains(juce::Rectangle<int>(20, 0, 80, 40))) << drawn.toString();
        // The label is white text in the half of the track the knob leaves free.
        const auto label = c.on ? juce::Rectangle<int>(20, 6, 40, 28) : juce::Rectangle<int>(60, 6, 40, 28);
        EXPECT_GT(shot.ColoursIn(label).count(juce::Colours::white.getARGB()), 0u);
        // The off track has a light outline at its right end.
        if (!c.on)
        {
            EXPECT_NE(shot.ColourAt(99, 20), c.trackColour);
        }
    }
}

} // namespace
