#include "app/widgets/FitFont.h"
#include "tests/app/support/GuiTest.h"

#include <cmath>

namespace
{

class FitFontTest : public GuiTest
{
protected:
    const juce::Font base = DisplayLayout::getInstance()->RegularFont;

    float WidthAt(float height, const juce::String& text) const
    {
        return base.withHeight(height).getStringWidthFloat(text);
    }
};

TEST_F(FitFontTest, EmptyTextKeepsTheBaseFont)
{
    for (const auto& box : {juce::Point<int>(100, 30), juce::Point<int>(1, 1), juce::Point<int>(0, 0)})
        EXPECT_FLOAT_EQ(FitFont(base, "", box.x, box.y).getHeight(), 18.0f);
}

TEST_F(FitFontTest, FittingLineKeepsTheBoxHeight)
{
    EXPECT_FLOAT_EQ(FitFont(base, "Hi", 200, 30).getHeight(), 30.0f);
    EXPECT_FLOAT_EQ(FitLayoutFont("Hi", 200, 30).getHeight(), 30.0f);
    EXPECT_EQ(FitLayoutFont("Hi", 200, 30).getTypefaceName(), "Open Sans");
}

TEST_F(FitFontTest, WidthIsTruncatedInTheFirstTest)
{
    // Find a text whose width at 30 has a fraction; a box of its whole part fits.
    for (const juce::String text : {"Caption", "Transport", "Mixer page"})
    {
        const float width = WidthAt(30.0f, text);
        if (width == std::floor(width))
            continue;
        SCOPED_TRACE(text);
        EXPECT_FLOAT_EQ(FitFont(base, text, static_cast<int>(width), 30).getHeight(), 30.0f);
        EXPECT_LT(FitFont(base, text, static_cast<int>(width) - 1, 30).getHeight(), 30.0f);
    }
}

TEST_F(FitFontTest, ShrinksToTheLargestHeightThatFits)
{
    struct
    {
        const char* text;
        int width;
        int height;
    } const cases[] = {
        {"A rather long caption", 100, 30},
        {"Settings", 40, 37},
        {"Recording time left", 120, 20},
        {"Short\nA much longer second line", 90, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        juce::StringArray lines;
        lines.addTokens(c.text, "\n", "");
        const auto widest = [&](float height) {
            float w = 0.0f;
            for (const auto& line : lines)
                w = std::max(w, WidthAt(height, line));
            return w;
        };
        const float fitted = FitFont(base, c.text, c.width, c.height).getHeight();
        EXPECT_EQ(fitted, std::floor(fitted)); // whole heights from the loop
        EXPECT_LE(std::ceil(widest(fitted)), static_cast<float>(c.width));
        EXPECT_GT(std::ceil(widest(fitted + 1.0f)), static_cast<float>(c.width));
        EXPECT_GE(fitted, 5.0f);
    }
}

TEST_F(FitFontTest, TwoLinesShareTheHeight)
{
    EXPECT_FLOAT_EQ(FitFont(base, "One\nTwo", 200, 40).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ(FitFont(base, "One\n", 200, 40).getHeight(), 20.0f); // a trailing break adds an empty line
    EXPECT_FLOAT_EQ(FitFont(base, "One\n\nTwo", 200, 60).getHeight(), 20.0f);

    // Too wide: the wider line decides, not the two lines measured as one.
    const juce::String text = "Left channel\nRight channel";
    const int width = 80;
    const float fitted = FitFont(base, text, width, 40).getHeight();
    EXPECT_LE(std::ceil(WidthAt(fitted, "Right channel")), static_cast<float>(width));
    EXPECT_GT(WidthAt(fitted, text), static_cast<float>(width));
}

TEST_F(FitFontTest, NeverBelowTheFloor)
{
    // Far too narrow: the first estimate is 4 or less; the floor is 5, or the
    // line height when that is smaller.
    EXPECT_FLOAT_EQ(FitFont(base, "Hello world", 2, 30).getHeight(), 5.0f);
    EXPECT_FLOAT_EQ(FitFont(base, "Hello world", 10, 30).getHeight(), 5.0f);
    EXPECT_FLOAT_EQ(FitFont(base, "Hello world", 2, 3).getHeight(), 3.0f);
    EXPECT_FLOAT_EQ(FitFont(base, "One\nTwo\nThree\nFour", 1, 8).getHeight(), 2.0f);
    // A long text in a small box stops at 5 at the least.
    EXPECT_GE(FitFont(base, juce::String::repeatedString("W", 40), 60, 30).getHeight(), 5.0f);
}

TEST_F(FitFontTest, BaseFontIsNotChanged)
{
    const juce::Font bold = DisplayLayout::getInstance()->BoldFont;
    const auto fitted = FitFont(bold, "Bold caption text", 50, 30);
    EXPECT_TRUE(fitted.isBold());
    EXPECT_FLOAT_EQ(bold.getHeight(), 18.0f);
}

} // namespace
