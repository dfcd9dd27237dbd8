/*
 * Checks the texts, the font height and the painted pixels of a ValueLabel that the fixture sizes
 * to 80 by 24. The text cases set the pan mode and then the value and read both strings back,
 * while the drawing test renders a snapshot and looks for exact colours in parts of it. GoogleTest
 * builds a new fixture for each test, so no mode, value or size carries over.
 */
#include "app/widgets/ValueLabel.h"

#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"

namespace
{

class ValueLabelTest : public GuiTest
{
protected:
    ValueLabelTest() { label.setSize(80, 24); }

    ValueLabel label;
};

TEST_F(ValueLabelTest, TextsOfLevelsAndPans)
{
    struct Case
    {
        bool pan;
        double value;
        const char* side;
        const char* text;
    };
    // The level -63.9 still prints as a number and -64.0 already gives -oo. In pan mode the sign
    // becomes the side letter and the fraction is cut, not rounded: 12.8 gives R and 12.
    const Case cases[] = {
        {false, -12.34, "", "-12.3"}, {false, 0.0, "", "0.0"},   {false, -63.9, "", "-63.9"},
        {false, -64.0, "", "-oo"},    {false, -127.0, "", "-oo"}, {true, -37.0, "L", "37"},
        {true, 12.8, "R", "12"},      {true, 0.0, "", "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        label.SetPanMode(c.pan);
        label.SetValue(c.value);
        EXPECT_EQ(label.GetSideText(), c.side);
        EXPECT_EQ(label.GetValueText(), c.text);
    }
}

TEST_F(ValueLabelTest, FontFollowsHeightAndShrinksToTheWidth)
{
    EXPECT_FLOAT_EQ(label.GetFont().getHeight(), 24.0f);
    label.setSize(30, 24);
    const float wide = DisplayLayout::getInstance()->RegularFont.withHeight(24.0f).getStringWidthFloat("-12.3");
    // The height shrinks in proportion to the text: 26 is the label's width of 30 less 4, so a
    // text 52 wide at height 24 would get height 12.
    EXPECT_NEAR(label.GetFont().getHeight(), 24.0f * 26.0f / wide, 0.01);
    EXPECT_LE(label.GetFont().getStringWidthFloat("-12.3"), 26.5f);
    label.setSize(3, 0);
    EXPECT_GE(label.GetFont().getHeight(), 0.1f);
}

TEST_F(ValueLabelTest, OrangeOnARoundedBlackBox)
{
    label.SetPanMode(true);
    label.SetValue(-20.0);
    const auto shot = Snapshot::Take(label, "pan");
    EXPECT_EQ(shot.ColourAt(0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_EQ(shot.ColourAt(40, 1), juce::Colours::black);
    const juce::Colour orange(0xFFFFA500);
    auto hasOrange = [&shot, orange](juce::Rectangle<int> area) {
        for (const auto argb : shot.ColoursIn(area))
            if (juce::Colour(argb) == orange)
                return true;
        return false;
    };
    EXPECT_TRUE(hasOrange({2, 0, 20, 24})) << "L";
    EXPECT_TRUE(hasOrange({55, 0, 23, 24})) << "20";
    EXPECT_FALSE(hasOrange({25, 0, 25, 24}));
}

} // namespace
