/*
 * Compares what the strip-based button and knob paint with the pixels of the image strips they are
 * given. The button's strip holds two looks, one above the other, and the knob's a column of
 * square frames. Each fixture loads the strips and sizes its widget so that a piece is drawn at
 * its own scale, which lets the comparisons ask for zero differing pixels. Other cases cover
 * stretching, captions, and images or frame counts that leave nothing to draw.
 */
#include "app/widgets/ImgStripPushButton.h"
#include "app/widgets/ImgStripRotatySlider.h"

#include "app/resources/BinaryData.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{

juce::Image Strip(const void* data, int size)
{
    // The cache finds images by the address of their data, so repeated calls for one resource
    // share the decoded pixels. The tests only read them.
    return juce::ImageCache::getFromMemory(data, size);
}

/** Pixels of `shot` that differ from `area` of `source` drawn at (x, y). */
int CountDifferences(const juce::Image& shot, int x, int y, const juce::Image& source, juce::Rectangle<int> area)
{
    // Positions outside an image read as transparent on either side, so a shot smaller than the
    // area yields differences wherever the source is drawn.
    int differences = 0;
    for (int row = 0; row < area.getHeight(); ++row)
        for (int column = 0; column < area.getWidth(); ++column)
            if (shot.getPixelAt(x + column, y + row)
                != source.getPixelAt(area.getX() + column, area.getY() + row))
                ++differences;
    return differences;
}

// A 64 x 64 button with both strips set and no caption. The strips are members, so they are loaded
// before the constructor's body hands them to the button.
class ImgStripPushButtonTest : public GuiTest
{
protected:
    ImgStripPushButtonTest()
    {
        // The caption starts as the button's name, as every juce::Button's.
        EXPECT_EQ(button.getButtonText(), "ImgStripPushButton");
        // The caption would be painted over the art and spoil the pixel comparisons.
        button.setButtonText({});
        button.setSize(64, 64);
        button.SetImages(normal, toggled);
    }

    const juce::Image normal = Strip(BinaryData::squarebutton_png, BinaryData::squarebutton_pngSize);
    const juce::Image toggled = Strip(BinaryData::squarebutton_orange_png, BinaryData::squarebutton_orange_pngSize);
    ImgStripPushButton button;
};

TEST_F(ImgStripPushButtonTest, ImageAndHalfFollowToggleAndHeldState)
{
    struct Pair
    {
        // Goes into the trace and the snapshot's name, so it has to differ from pair to pair.
        const char* name;
        juce::Image normal;
        juce::Image toggled;
    };
    const Pair pairs[] = {
        {"solo", normal, toggled},
        {"mute", normal, Strip(BinaryData::squarebutton_red_png, BinaryData::squarebutton_red_pngSize)},
        {"page", Strip(BinaryData::rect2button_png, BinaryData::rect2button_pngSize),
         Strip(BinaryData::rect2button_orange_png, BinaryData::rect2button_orange_pngSize)},
    };
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(pair.name);
        // The upper half of a strip is the look of a released button, the lower half that of a
        // held one.
        const auto half = pair.normal.getHeight() / 2;
        const juce::Point<int> centre(pair.normal.getWidth() / 2, half / 2);
        // The four looks differ where the strips are probed.
        ASSERT_EQ(pair.toggled.getBounds(), pair.normal.getBounds());
        // Without these differences a button that picked the wrong strip or half could still
        // match, so the case stops here if the art does not tell them apart.
        ASSERT_NE(pair.normal.getPixelAt(centre.x, centre.y), pair.normal.getPixelAt(centre.x, centre.y + half));
        ASSERT_NE(pair.normal.getPixelAt(centre.x, centre.y), pair.toggled.getPixelAt(centre.x, centre.y));
        ASSERT_NE(pair.toggled.getPixelAt(centre.x, centre.y), pair.toggled.getPixelAt(centre.x, centre.y + half));
        button.SetImages(pair.normal, pair.toggled);
        // The button takes the exact size of one half, so nothing is resampled and every pixel can
        // be compared.
        button.setSize(pair.normal.getWidth(), half);
        for (const bool on : {false, true})
            for (const bool held : {false, true})
            {
                const auto state = juce::String(on ? "on" : "off") + (held ? "-held" : "");
                SCOPED_TRACE(state);
                // The toggle state is set without notification, so no listener takes part in the
                // test.
                button.setToggleState(on, juce::dontSendNotification);
                button.setState(held ? juce::Button::buttonDown : juce::Button::buttonNormal);
                // Holding the button swaps the strip as well as the half. Off shows the normal
                // strip's upper half, off and held the toggled strip's lower half, on the toggled
                // strip's upper half, on and held the normal strip's lower half.
                const auto& expected = on == held ? pair.normal : pair.toggled;
                const auto shot = Snapshot::Take(button, juce::String(pair.name) + "-" + state);
                EXPECT_EQ(CountDifferences(shot.GetImage(), 0, 0, expected,
                                           {0, held ? half : 0, pair.normal.getWidth(), half}),
                          0);
            }
    }
}

TEST_F(ImgStripPushButtonTest, HalfIsStretchedOverTheButton)
{
    // Half the width and a quarter of the height, so the two axes are scaled by different factors.
    button.setSize(32, 16);
    const auto shot = Snapshot::Take(button, "stretched");
    // The art's transparent rim shrinks to under a pixel; the face fills the rest.
    const auto drawn = shot.DrawnBounds();
    EXPECT_GE(drawn.getWidth(), 30);
    EXPECT_GE(drawn.getHeight(), 15);
    // The centre of the 64 x 64 released look, which lands on (16, 8) in a button of 32 x 16.
    // Resampling may shift a channel slightly, hence the tolerance of 2.
    const auto expected = normal.getPixelAt(32, 32);
    const auto actual = shot.ColourAt(16, 8);
    EXPECT_NEAR(actual.getRed(), expected.getRed(), 2);
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), 2);
}

TEST_F(ImgStripPushButtonTest, CaptionInTheColourOfTheToggleState)
{
    button.SetImages({}, {});
    button.setButtonText("M");
    button.CaptionOffColour = juce::Colours::red;
    button.CaptionOnColour = juce::Colours::lime;
    // Called by hand because the size stays 64 x 64, and a component is laid out again only when
    // its size changes.
    button.resized();
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on);
        button.setToggleState(on, juce::dontSendNotification);
        const auto shot = Snapshot::Take(button, on ? "caption-on" : "caption-off");
        const auto colours = shot.ColoursIn(button.getLocalBounds());
        // The set holds each colour once, so count() is 1 or 0. Blended glyph edges have other
        // ARGB values, so the match needs at least one fully covered pixel.
        EXPECT_EQ(colours.count((on ? juce::Colours::lime : juce::Colours::red).getARGB()), 1u);
        EXPECT_EQ(colours.count((on ? juce::Colours::red : juce::Colours::lime).getARGB()), 0u);
        // Without images only the caption is drawn, centred.
        const auto drawn = shot.DrawnBounds();
        EXPECT_FALSE(drawn.isEmpty());
        // Allows a margin of 8 pixels on each side of the 64 x 64 button.
        EXPECT_TRUE(juce::Rectangle<int>(8, 8, 48, 48).contains(drawn)) << drawn.toString();
    }
}

TEST_F(ImgStripPushButtonTest, NoImagesNoCaptionDrawsNothing)
{
    // The fixture has already emptied the caption, so nothing is left to paint.
    button.SetImages({}, {});
    EXPECT_TRUE(Snapshot::Take(button, "empty").DrawnBounds().isEmpty());
}

TEST_F(ImgStripPushButtonTest, CaptionFontShrinksToFitAWideCaption)
{
    struct Case
    {
        const char* caption;
        int width;
        bool bold;
        // Whether the font must end up smaller than 0.6 of the height, which is 24 for the 40
        // pixels used here.
        bool shrinks;
    };
    const Case cases[] = {
        {"S", 64, false, false},
        {"A caption much too wide", 80, false, true},
        {"A caption much too wide", 80, true, true},
        // Room W - 10 of 10 pixels or less: the font keeps 0.6 of the height.
        {"A caption much too wide", 20, false, false},
        {"A caption much too wide", 19, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.caption) + " in " + juce::String(c.width));
        button.setButtonText(c.caption);
        button.Bold = c.bold;
        button.setSize(c.width, 40);
        // The second and third cases differ only in Bold, so setSize() sees no change there and
        // would leave the font of the case before.
        button.resized();
        const auto& font = button.GetCaptionFont();
        EXPECT_EQ(font.isBold(), c.bold);
        if (c.shrinks)
        {
            EXPECT_LT(font.getHeight(), 24.0f);
            // A shrunk caption must fit the room beside the margins: 80 - 10 = 70 pixels.
            EXPECT_LE(font.getStringWidthFloat(c.caption), static_cast<float>(c.width - 10));
            // Rules out meeting the limit with a font shrunk to nothing.
            EXPECT_GT(font.getStringWidthFloat(c.caption), 0.0f);
        }
        else
        {
            EXPECT_EQ(font.getHeight(), 24.0f);
        }
    }
}

//==============================================================================
class ImgStripRotatySliderTest : public GuiTest
{
protected:
    // The knob is as large as one frame, so a frame is drawn pixel for pixel, and the range of 0
    // to 1 makes the value the share of the way through the strip.
    ImgStripRotatySliderTest()
    {
        knob.setRange(0.0, 1.0);
        knob.setSize(128, 128);
        knob.SetImage(strip, 128);
    }

    // Frames are stacked downwards: frame 63 starts at y = 8064.
    juce::Rectangle<int> Frame(int index) const { return {0, index * 128, 128, 128}; }

    const juce::Image strip = Strip(BinaryData::pan_128px_128st_png, BinaryData::pan_128px_128st_pngSize);
    ImgStripRotatySlider knob;
};

TEST_F(ImgStripRotatySliderTest, ShowsTheFrameOfItsValue)
{
    // 16384 rows are 128 frames of 128 pixels.
    ASSERT_EQ(strip.getBounds(), juce::Rectangle<int>(0, 0, 128, 16384));
    // Frames 0, 63 and 127 must differ from one another, or showing the wrong one would go
    // unnoticed.
    ASSERT_GT(CountDifferences(strip, 0, 0, strip, Frame(63)), 0);
    ASSERT_GT(CountDifferences(strip, 0, 0, strip, Frame(127)), 0);
    ASSERT_GT(CountDifferences(strip, 0, Frame(63).getY(), strip, Frame(127)), 0);

    struct Case
    {
        const char* name;
        double value;
        int frame;
    };
    // The frames fit value * (count - 1) rounded down: 0.5 * 127 = 63.5 gives 63, and 1.0 gives
    // the last frame, 127.
    const Case cases[] = {{"minimum", 0.0, 0}, {"centre", 0.5, 63}, {"maximum", 1.0, 127}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        knob.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(knob.GetFrameIndex(), c.frame);
        const auto shot = Snapshot::Take(knob, c.name);
        EXPECT_EQ(CountDifferences(shot.GetImage(), 0, 0, strip, Frame(c.frame)), 0);
    }
}

TEST_F(ImgStripRotatySliderTest, FrameIsCentredInTheSquareOfTheShorterSide)
{
    knob.setSize(200, 64);
    const auto shot = Snapshot::Take(knob, "ImgStripRotatySlider", "wide-probe");
    // The square has the shorter side, 64, and starts at (200 - 64) / 2 = 68. The strip to its
    // left must stay untouched.
    EXPECT_TRUE(juce::Rectangle<int>(68, 0, 64, 64).contains(shot.DrawnBounds())) << shot.DrawnBounds().toString();
    EXPECT_EQ(shot.CountDrawn({0, 0, 68, 64}), 0);
}

TEST_F(ImgStripRotatySliderTest, StripShorterThanItsCountShowsItsLastFrame)
{
    // Claims 256 frames for a strip that has 128. The value is still spread over the claimed
    // count: 1.0 asks for frame 255 and is held at 127, while 0.25 * 255 = 63.75 gives 63.
    knob.SetImage(strip, 256);
    knob.setValue(1.0, juce::dontSendNotification);
    EXPECT_EQ(knob.GetFrameIndex(), 127);
    knob.setValue(0.25, juce::dontSendNotification);
    EXPECT_EQ(knob.GetFrameIndex(), 63);
}

TEST_F(ImgStripRotatySliderTest, NoImageOrNoFramesDrawsNothing)
{
    struct Case
    {
        const char* name;
        juce::Image image;
        int frames;
    };
    const Case cases[] = {{"no image", {}, 128}, {"no frames", strip, 0}, {"negative count", strip, -3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        knob.SetImage(c.image, c.frames);
        // -1 stands for "no frame to draw".
        EXPECT_EQ(knob.GetFrameIndex(), -1);
        // Starts fully transparent, so whatever the knob paints shows up in DrawnBounds().
        juce::Image image(juce::Image::ARGB, 128, 128, true);
        juce::Graphics g(image);
        knob.paintEntireComponent(g, false);
        EXPECT_TRUE(Snapshot::Of(image, "ImgStripRotatySlider", "empty-probe").DrawnBounds().isEmpty());
    }
}

} // namespace
