/*
 * Feeds screen sizes and densities to the shared DisplayLayout instance and checks the units,
 * colours, fonts and icon paths it then offers. SetMetrics and SetScreenSize change that one
 * instance, so a test that depends on a screen sets it first and then reads the derived fields.
 * The ScreenMetrics checks mostly build their own values and leave the instance alone. The icon
 * tests first compare path geometry in unit coordinates, then paint the same paths into one image
 * and count the drawn pixels.
 */
#include "app/widgets/DisplayLayout.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"

namespace
{

// One screen and the values expected from it. The first row of numbers is the input to
// ScreenMetrics, the rest is compared after SetMetrics.
struct UnitCase
{
    const char* label;
    int width, height, dpi, scale;
    int layoutClass, unit, rowUnit, margin, smallMargin, cornerRadius;
    const char* aspectName;
    bool smallHeight;
};

// The unit is capped at a sixteenth of the width: 480 / 16 = 30 and 400 / 16 = 25, while 1200 / 16
// = 75 leaves the density's 37 in force. Desktop rows have a row unit equal to the unit; the
// tablet and phone rows have four fifths of it, truncated, so 37 gives 29 and 30 gives 24. The
// aspect name is the nearest known one, not an exact match: 480x320 is 1.5 and reads 16:10. An
// area of zero must give zeros and "?" instead of a division by zero.
const UnitCase kUnitCases[] = {
    {"desktop 1200x900", 1200, 900, 96, 1, ScreenMetrics::kDesktop, 37, 37, 7, 5, 5, "4:3", false},
    {"tablet 800x600", 800, 600, 96, 1, ScreenMetrics::kTablet, 37, 29, 7, 5, 5, "4:3", true},
    {"phone 480x320 at 330 dpi, scale 2", 480, 320, 330, 2, ScreenMetrics::kPhone, 30, 24, 3, 4, 4, "16:10", true},
    {"height 639 is small", 1200, 639, 96, 1, ScreenMetrics::kDesktop, 37, 37, 7, 5, 5, "16:9", true},
    {"height 640 is not", 1200, 640, 96, 1, ScreenMetrics::kDesktop, 37, 37, 7, 5, 5, "16:9", false},
    {"square screen", 1000, 1000, 96, 1, ScreenMetrics::kDesktop, 37, 37, 7, 5, 5, "5:4", false},
    {"no area yet", 0, 0, 96, 1, ScreenMetrics::kPhone, 0, 0, 0, 0, 0, "?", true},
    {"narrow: a sixteenth of the width", 400, 900, 96, 1, ScreenMetrics::kTablet, 25, 20, 5, 3, 4, "16:9", false},
};

class DisplayLayoutTest : public GuiTest
{
};

TEST_F(DisplayLayoutTest, UnitsFollowTheScreen)
{
    auto& theme = *DisplayLayout::getInstance();
    // The same instance takes the cases one after another, so this also shows that nothing from
    // the previous screen survives a SetMetrics call.
    for (const auto& c : kUnitCases)
    {
        SCOPED_TRACE(c.label);
        theme.SetMetrics(ScreenMetrics(c.width, c.height, c.dpi, c.scale, "case"));
        EXPECT_EQ(theme.Metrics.Layout, c.layoutClass);
        EXPECT_EQ(theme.Unit, c.unit);
        EXPECT_EQ(theme.RowUnit, c.rowUnit);
        EXPECT_EQ(theme.Margin, c.margin);
        EXPECT_EQ(theme.SmallMargin, c.smallMargin);
        EXPECT_EQ(theme.CornerRadius, c.cornerRadius);
        EXPECT_EQ(theme.Metrics.AspectName, c.aspectName);
        EXPECT_EQ(theme.SmallHeight, c.smallHeight);
    }
}

TEST_F(DisplayLayoutTest, ScreenSizeKeepsTheDensity)
{
    auto& theme = *DisplayLayout::getInstance();
    theme.SetMetrics(ScreenMetrics(480, 320, 330, 2, "phone"));
    // Only the size is passed; density, scale and name must come from the metrics set just before.
    // At 96 dpi and scale 1 the same size would be a desktop with unit 37. The width cap of 1200 /
    // 16 = 75 does not apply here, so the 64 comes from the density.
    theme.SetScreenSize(1200, 900); // 7.3 x 5.5 inches at 330 dpi, scale 2: a tablet
    EXPECT_EQ(theme.Metrics.Dpi, 330);
    EXPECT_EQ(theme.Metrics.Name, "phone");
    EXPECT_EQ(theme.Metrics.Layout, ScreenMetrics::kTablet);
    EXPECT_EQ(theme.Unit, 64);
}

TEST_F(DisplayLayoutTest, DescribeListsFiveLines)
{
    // Inches are real pixels over dpi, and centimetres are inches times 2.54: 1200 / 96 = 12.50
    // and 31.75. The ratio is the height over the width, 900 / 1200 = 0.75.
    const ScreenMetrics metrics(1200, 900, 96, 1, "Desktop");
    EXPECT_EQ(metrics.Describe(), "DPI:96 Scale: 1\n"
                                  "Width: 1200px, real 1200px (12.50\", 31.75cm)\n"
                                  "Height: 900px, real 900px (9.38\", 23.81cm)\n"
                                  "Ratio: 0.75 4:3\n"
                                  "Layout mode: Desktop");
    // Scale 2 doubles the real pixels before the division by dpi: 480 * 2 = 960, and 960 / 330 =
    // 2.91 inches.
    const ScreenMetrics phone(480, 320, 330, 2, "phone");
    EXPECT_TRUE(phone.Describe().startsWith("DPI:330 Scale: 2\nWidth: 480px, real 960px (2.91\", 7.39cm)\n"));
    EXPECT_TRUE(phone.Describe().endsWith("Ratio: 0.67 16:10\nLayout mode: Phone"));
}

TEST_F(DisplayLayoutTest, MissingDisplayAndZeroDensityReadAsDefaults)
{
    // A null display is a valid argument and yields a 1200x900 screen at 96 dpi, scale 1, named
    // "-".
    const ScreenMetrics none(nullptr);
    EXPECT_EQ(none.Width, 1200);
    EXPECT_EQ(none.Height, 900);
    EXPECT_EQ(none.Dpi, 96);
    EXPECT_EQ(none.Scale, 1);
    EXPECT_EQ(none.Name, "-");

    // Dpi and scale are divisors, so zero is replaced before the inches are computed: 1200 / 96 =
    // 12.5.
    const ScreenMetrics zero(1200, 900, 0, 0, "zero");
    EXPECT_EQ(zero.Dpi, 96);
    EXPECT_EQ(zero.Scale, 1);
    EXPECT_FLOAT_EQ(zero.WidthInches, 12.5f);

    auto& theme = *DisplayLayout::getInstance();
    // Negative values are replaced like zero, which gives the same unit as 96 dpi at scale 1.
    theme.SetMetrics(ScreenMetrics(1200, 900, -5, -1, "negative"));
    EXPECT_EQ(theme.Unit, 37);
}

TEST_F(DisplayLayoutTest, MainDisplayIsMeasured)
{
    // The expected size and scale belong to the display the tests run on, so this fails on a
    // desktop of another size. The density is compared with what JUCE reports, cut to a whole
    // number: 95.9 becomes 95.
    const auto metrics = ScreenMetrics::FromMainDisplay();
    EXPECT_EQ(metrics.Name, "-");
    EXPECT_EQ(metrics.Width, 1920); // the test's own Xvfb
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(metrics.Dpi, static_cast<int>(display->dpi)); // truncated, Xvfb reports 95.9
    EXPECT_EQ(metrics.Scale, 1);
}

// Uses plain TEST, so the GuiTest fixture is not involved, and calls neither SetMetrics nor
// SetScreenSize. The values hold only while no other screen has been set on the instance.
TEST(DisplayLayoutFresh, UnitsBeforeTheFirstScreenSizeAreTheDesktopProfiles)
{
    // Declared first so that JUCE is initialised before the instance is fetched and stays so until
    // the last check.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto& theme = *DisplayLayout::getInstance();
    EXPECT_EQ(theme.Unit, 37);
    EXPECT_EQ(theme.RowUnit, 37);
    EXPECT_EQ(theme.Margin, 7);
    EXPECT_EQ(theme.SmallMargin, 5);
    EXPECT_EQ(theme.CornerRadius, 5);
    EXPECT_EQ(theme.Metrics.Name, "-");
}

TEST_F(DisplayLayoutTest, ColoursAndFonts)
{
    const auto& theme = *DisplayLayout::getInstance();
    EXPECT_EQ(theme.OverlayColour.getARGB(), 0xD9404040u);
    // Alpha is a fraction times 255.996, truncated: 0.85 gives 217.6 and so 217, the D9 in the
    // line above; 0.3 gives 76.8 and so 76.
    EXPECT_EQ(theme.OverlayColour.getAlpha(), static_cast<juce::uint8>(0.85 * 255.996));
    EXPECT_EQ(theme.CursorGlowColour.getAlpha(), static_cast<juce::uint8>(0.3 * 255.996));
    EXPECT_EQ(theme.AccentColour.getARGB(), 0xFFF56A00u);
    EXPECT_EQ(theme.DisabledColour.getARGB(), 0xFF989898u);
    EXPECT_FLOAT_EQ(theme.CursorGlowScale, 1.6f);
    EXPECT_FLOAT_EQ(theme.CursorSizeDivisor, 2.2f);
    EXPECT_EQ(theme.RegularFont.getTypefaceName(), "Open Sans");
    EXPECT_FALSE(theme.RegularFont.isBold());
    EXPECT_FLOAT_EQ(theme.RegularFont.getHeight(), 18.0f);
    EXPECT_EQ(theme.BoldFont.getTypefaceName(), "Open Sans");
    EXPECT_TRUE(theme.BoldFont.isBold());
    EXPECT_FLOAT_EQ(theme.BoldFont.getHeight(), 18.0f);
}

// Compares the four edges and not the width and height, so the tolerance bounds how far each side
// of the rectangle may be off.
void ExpectNear(juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance)
{
    EXPECT_NEAR(actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR(actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR(actual.getRight(), expected.getRight(), tolerance);
    EXPECT_NEAR(actual.getBottom(), expected.getBottom(), tolerance);
}

TEST_F(DisplayLayoutTest, IconBounds)
{
    const auto& theme = *DisplayLayout::getInstance();
    // The paths are held by reference, so the bounds are measured on the instance's own icons. The
    // marker and the playlist lie in a 0 to 1 box, whereas both arrows stand on the origin and
    // reach up to y = -1.
    struct
    {
        const char* label;
        const juce::Path& path;
        juce::Rectangle<float> bounds;
    } const cases[] = {
        {"marker", theme.MarkerIcon, {0.25f, 0.19f, 0.5f, 0.81f}},
        {"down arrow", theme.DownArrowIcon, {-0.3f, -1.0f, 0.6f, 1.0f}},
        {"up arrow", theme.UpArrowIcon, {-0.3f, -1.0f, 0.6f, 1.0f}},
        {"playlist", theme.PlaylistIcon, {0.1f, 0.1f, 0.8f, 0.8f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ExpectNear(c.path.getBounds(), c.bounds, 1e-4f);
    }

    // SVG icons are scaled to fit the inner box, centred, proportions kept.
    const juce::Rectangle<float> inner(0.1f, 0.1f, 0.8f, 0.8f);
    for (const auto* path : {&theme.SaveIcon, &theme.ClockIcon, &theme.PlayIcon, &theme.PauseIcon})
    {
        const auto bounds = path->getBounds();
        EXPECT_FALSE(path->isEmpty());
        EXPECT_TRUE(inner.expanded(1e-4f).contains(bounds));
        // One side must fill the 0.8 box. Together with the containment check this fixes the scale
        // without knowing the icon's proportions.
        EXPECT_TRUE(std::abs(bounds.getWidth() - 0.8f) < 1e-4f || std::abs(bounds.getHeight() - 0.8f) < 1e-4f);
        EXPECT_NEAR(bounds.getCentreX(), 0.5f, 1e-4f);
        EXPECT_NEAR(bounds.getCentreY(), 0.5f, 1e-4f);
    }
    // The arrows point: the down arrow's head is at its top, wide side up.
    EXPECT_TRUE(theme.DownArrowIcon.contains(0.0f, -0.62f));
    // Both arrows have the same bounds, so only a point inside them can tell one from the other.
    // At x = 0.2, y = -0.62 the up arrow is filled and the down arrow is not.
    EXPECT_FALSE(theme.DownArrowIcon.contains(0.2f, -0.62f));
    EXPECT_TRUE(theme.UpArrowIcon.contains(0.2f, -0.62f));
}

// Icon is the part painted in the neutral colour and Overlay the part painted in the accent
// colour. Mode 0 is the plain pair of arcs and serves as the reference for the other modes.
TEST_F(DisplayLayoutTest, LoopModeIconsShareOnePairOfArcs)
{
    const auto& icons = DisplayLayout::getInstance()->LoopModeIcons;
    const auto pair = icons[0].Icon.getBounds();
    EXPECT_NEAR(pair.getY(), 0.0f, 1e-5f);
    EXPECT_NEAR(pair.getHeight(), 1.0f, 1e-5f);
    EXPECT_GT(pair.getX(), 0.0f);
    EXPECT_LT(pair.getRight(), 1.0f);
    EXPECT_TRUE(icons[0].Overlay.isEmpty());

    // The indexes cross over: the left-hand arc is the overlay of mode 2 and the right-hand arc
    // that of mode 1. Their union must give back the whole pair, so neither arc may be moved or
    // scaled on its own.
    const auto arcA = icons[2].Overlay.getBounds();
    const auto arcB = icons[1].Overlay.getBounds();
    ExpectNear(arcA.getUnion(arcB), pair, 1e-5f);
    EXPECT_LT(arcA.getCentreX(), arcB.getCentreX()); // A is the left-hand arc
    EXPECT_NEAR(arcA.getBottom(), 1.0f, 1e-5f);      // its arrowhead ends the pair at the bottom
    EXPECT_NEAR(arcB.getY(), 0.0f, 1e-5f);           // B's at the top

    // The words sit in the middle band, between the arcs.
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        // A union equal to the pair means that the icon does not reach outside the arcs. That
        // alternative is needed because the exact centre may fall in a gap between letters.
        EXPECT_TRUE(icons[static_cast<size_t>(mode)].Icon.contains(pair.getCentreX(), 0.5f)
                    || icons[static_cast<size_t>(mode)].Icon.getBounds().getUnion(pair) == pair);
    }
    EXPECT_EQ(icons[3].Icon.getBounds(), pair);
    EXPECT_TRUE(icons[3].Icon.contains(0.5f, 0.5f)); // the play triangle
    EXPECT_TRUE(icons[3].Overlay.isEmpty());
    // The box is centred on 0.5, since 0.38 + 0.24 / 2 = 0.5. In this mode the whole pair is the
    // overlay.
    ExpectNear(icons[4].Icon.getBounds(), {0.38f, 0.38f, 0.24f, 0.24f}, 0.01f);
    EXPECT_EQ(icons[4].Overlay.getBounds(), pair);
}

TEST_F(DisplayLayoutTest, IconSheetSnapshot)
{
    const auto& theme = *DisplayLayout::getInstance();
    constexpr float kCell = 64.0f;
    // Eight columns and two rows of 64-pixel cells: single icons above, loop modes below.
    juce::Image sheet(juce::Image::ARGB, 8 * 64, 2 * 64, true, juce::SoftwareImageType());
    {
        // The inner block ends the drawing context before the snapshot reads the image.
        juce::Graphics g(sheet);
        g.fillAll(theme.BackgroundColour);
        // The order matters: the arrows must stay at indexes 6 and 7, because the shift below is
        // chosen by index.
        const juce::Path* icons[] = {&theme.SaveIcon,  &theme.PlaylistIcon, &theme.MarkerIcon,    &theme.ClockIcon,
                                     &theme.PlayIcon,  &theme.PauseIcon,    &theme.DownArrowIcon, &theme.UpArrowIcon};
        for (size_t i = 0; i < std::size(icons); ++i)
        {
            // The arrows stand on the origin and point to -1.
            const float shiftX = i >= 6 ? 0.5f : 0.0f;
            // Moves the arrows' box from -0.3..0.3 by -1..0 to 0.2..0.8 by 0..1, so that they
            // share the 0 to 1 box of the other icons.
            const float shiftY = i >= 6 ? 1.0f : 0.0f;
            g.setColour(theme.NeutralColour);
            // The shift comes first because it is in icon units. Then the icon is scaled to 56
            // pixels and moved to its cell with a margin of 4, so cell 6 starts at 6 * 64 + 4 =
            // 388.
            g.fillPath(*icons[i], juce::AffineTransform::translation(shiftX, shiftY)
                                      .scaled(kCell - 8.0f)
                                      .translated(static_cast<float>(i) * kCell + 4.0f, 4.0f));
        }
        for (size_t mode = 0; mode < theme.LoopModeIcons.size(); ++mode)
        {
            const auto place = juce::AffineTransform::scale(kCell - 8.0f)
                                   .translated(static_cast<float>(mode) * kCell + 4.0f, kCell + 4.0f);
            g.setColour(theme.NeutralColour);
            g.fillPath(theme.LoopModeIcons[mode].Icon, place);
            g.setColour(theme.AccentColour);
            // Painted after the icon, so the accent colour covers the neutral arcs where both
            // contain the same arc.
            g.fillPath(theme.LoopModeIcons[mode].Overlay, place);
        }
    }
    const auto shot = Snapshot::Of(sheet, "DisplayLayout", "icons");
    for (int cell = 0; cell < 8; ++cell)
    {
        SCOPED_TRACE(cell);
        // The threshold is 200 of a cell's 4096 pixels, enough to catch an icon that is empty or
        // drawn outside its cell.
        EXPECT_GT(shot.CountDrawn({cell * 64, 0, 64, 64}, theme.BackgroundColour), 200);
    }
    // The words "In" and "Out" are drawn between the arcs.
    EXPECT_GT(shot.CountDrawn({64 + 24, 64 + 24, 16, 16}, theme.BackgroundColour), 10);
    // Mode 2 starts at x = 128. The sampled box is 24 wide and centred in the cell, 20 + 12 = 32,
    // and wider than the one for mode 1 because the word is longer.
    EXPECT_GT(shot.CountDrawn({128 + 20, 64 + 24, 24, 16}, theme.BackgroundColour), 10);
}

} // namespace
