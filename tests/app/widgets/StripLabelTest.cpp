/*
 * Checks that a label fits its bold font to its name, or to a fixed letter count, and draws within
 * its bounds. The fixture sets a 60 x 20 label, and FontFor computes the expected font with
 * FitFont for the same box. A test changes the text, calls resized() to refit and then reads the
 * font or a snapshot.
 */
#include "app/widgets/StripLabel.h"
#include "app/widgets/FitFont.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

namespace
{

class StripLabelTest : public GuiTest
{
  protected:
    StripLabelTest() { label.setSize(60, 20); }

    static juce::Font FontFor(int letters, int width = 60, int height = 20)
    {
        return FitFont(DisplayLayout::getInstance()->BoldFont, juce::String::repeatedString("M", letters),
                       width, height);
    }

    StripLabel label;
};

TEST_F(StripLabelTest, FixedCountGivesEveryNameTheSameSize)
{
    // With a count of 4 the height is that of "MMMM", whether the name has 2 letters or 9.
    label.SetCharCount(4);
    const float height = FontFor(4).getHeight();
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {{"short", "Ch"}, {"long", "Overheads"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        label.SetText(c.text);
        label.resized();
        EXPECT_FLOAT_EQ(label.GetFont().getHeight(), height);
        const auto shot = Snapshot::Take(label, c.name);
        const auto drawn = shot.DrawnBounds();
        EXPECT_FALSE(drawn.isEmpty());
        EXPECT_TRUE(label.getLocalBounds().contains(drawn)) << "a long name ends with an ellipsis instead";
        EXPECT_EQ(shot.ColoursIn(drawn).count(DisplayLayout::getInstance()->NeutralColour.getARGB()), 1u);
    }
}

TEST_F(StripLabelTest, EmptyNameWithoutCountKeepsTheBoldFontAndDrawsNothing)
{
    // With no text there is nothing to fit, so the font stays equal to BoldFont.
    label.resized();
    EXPECT_EQ(label.GetFont(), DisplayLayout::getInstance()->BoldFont);
    EXPECT_TRUE(Snapshot::Take(label, "empty").DrawnBounds().isEmpty());
}

TEST_F(StripLabelTest, NewNameKeepsTheFontUntilTheNextLayout)
{
    label.SetText("Kick");
    label.resized();
    const float fitted = label.GetFont().getHeight();
    EXPECT_FLOAT_EQ(fitted, FontFor(4).getHeight());
    label.SetText("Kick Drum Left");
    // SetText alone does not refit: the 14-character name keeps the 4-letter size until resized()
    // runs.
    EXPECT_FLOAT_EQ(label.GetFont().getHeight(), fitted);
    label.resized();
    EXPECT_FLOAT_EQ(label.GetFont().getHeight(), FontFor(14).getHeight());
    EXPECT_LT(label.GetFont().getHeight(), fitted);
}

} // namespace
