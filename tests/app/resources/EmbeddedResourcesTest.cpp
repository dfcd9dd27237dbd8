/*
 * Checks the pictures and fonts built into the program, and the tool that generates the art.
 * Pictures are fetched by resource name through Load and compared with a table of sizes; further
 * tests probe single pixels to prove that the strips hold their states in the order the widgets
 * rely on. Some decoded images are also saved as snapshots. The generator is run as a separate
 * process and judged by its exit code.
 */
#include "app/resources/BinaryData.h"
#include "tests/app/support/Snapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{

struct Picture
{
    const char* name;
    int width;
    int height;
};

// A picture added to or removed from the resources must be added or removed here too, since the
// resource count is checked against this table.
const Picture kPictures[] = {
    {"splashscreen_jpg", 206, 65},
    {"texture_orange_bottom_png", 2000, 382},
    {"icon76_embedded_png", 76, 76},
    {"icon152_embedded_png", 152, 152},
    {"icon_png", 512, 512},
    {"logo_velmora_cmyk_png", 480, 120},
    {"Feltrane_Logo59_png", 236, 59},
    {"Feltrane_Logo118_png", 472, 118},
    {"Feltrane_Logo1_png", 1888, 472},
    {"Quorvex_Logo59_png", 177, 59},
    {"Quorvex_Logo118_png", 354, 118},
    {"squarebutton_png", 64, 128},
    {"squarebutton_orange_png", 64, 128},
    {"squarebutton_red_png", 64, 128},
    {"rect2button_png", 128, 128},
    {"rect2button_orange_png", 128, 128},
    {"fader_png", 48, 256},
    {"pan_128px_128st_png", 128, 16384},
};

// An unknown name gives an invalid image instead of a crash; callers that need certainty check
// isValid.
juce::Image Load(const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(name, size);
    return data == nullptr ? juce::Image() : juce::ImageCache::getFromMemory(data, size);
}

class EmbeddedResourcesTest : public ::testing::Test
{
protected:
    // Keeps JUCE initialised for the length of each test, which the image cache and drawing depend
    // on.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F(EmbeddedResourcesTest, EveryPictureLoadsAtItsSize)
{
    // The 18 pictures plus the two font faces make 20 resources, so one that is embedded but not
    // listed fails here.
    EXPECT_EQ(BinaryData::namedResourceListSize, static_cast<int>(std::size(kPictures)) + 2);
    for (const auto& picture : kPictures)
    {
        SCOPED_TRACE(picture.name);
        const auto image = Load(picture.name);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), picture.width);
        EXPECT_EQ(image.getHeight(), picture.height);
    }
}

TEST_F(EmbeddedResourcesTest, TheFacesAreTheExpectedFiles)
{
    // Byte counts pin the exact font files; replacing a face means updating its number.
    EXPECT_EQ(BinaryData::OpenSansRegular_ttfSize, 217360);
    EXPECT_EQ(BinaryData::OpenSansBold_ttfSize, 224592);
    EXPECT_EQ(juce::String(BinaryData::getNamedResourceOriginalFilename("OpenSansRegular_ttf")), "OpenSansRegular.ttf");
}

TEST_F(EmbeddedResourcesTest, StripsHoldTheirStates)
{
    // Buttons: released upper half lighter than the pressed lower half.
    const auto button = Load("squarebutton_orange_png");
    // The strip is 128 high with two states of 64 each, so y = 32 and y = 96 are the centres of
    // the halves.
    EXPECT_GT(button.getPixelAt(32, 32).getBrightness(), button.getPixelAt(32, 96).getBrightness());
    // The fader's cap: the pressed upper half shows the accent line, the released lower half white.
    const auto fader = Load("fader_png");
    EXPECT_EQ(fader.getPixelAt(24, 64).getARGB(), 0xFFF56A00u);
    EXPECT_EQ(fader.getPixelAt(24, 192).getARGB(), 0xFFFFFFFFu);
    // The knob turns clockwise: frame 0 points down-left, the middle frame up, the last down-right.
    const auto knob = Load("pan_128px_128st_png");
    // Finds the pixel 30 out from a frame's centre, with degrees running clockwise from the top.
    // Frame 64 at 0 degrees has its centre at y = 64 + 128 * 64 = 8256, so pixel (64, 8226) is
    // read.
    const auto pointerAt = [&knob](int frame, float degrees) {
        const juce::Point<float> centre(64.0f, 64.0f + 128.0f * static_cast<float>(frame));
        const auto p = centre.getPointOnCircumference(30.0f, juce::degreesToRadians(degrees)).roundToInt();
        return knob.getPixelAt(p.x, p.y).getARGB();
    };
    // Each end frame is also probed at the opposite end's angle, so a reversed strip or a wholly
    // white one fails.
    EXPECT_EQ(pointerAt(0, -135.0f), 0xFFFFFFFFu);
    EXPECT_NE(pointerAt(0, 135.0f), 0xFFFFFFFFu);
    EXPECT_EQ(pointerAt(127, 135.0f), 0xFFFFFFFFu);
    EXPECT_NE(pointerAt(127, -135.0f), 0xFFFFFFFFu);
    EXPECT_EQ(pointerAt(64, 0.0f), 0xFFFFFFFFu);

    // Frames 0, 32, 64, 96 and 127 side by side, for people to look at.
    juce::Image frames(juce::Image::ARGB, 5 * 128, 128, true);
    {
        // The inner scope destroys the graphics context before the image is handed to the
        // snapshot.
        juce::Graphics g(frames);
        g.fillAll(juce::Colour(0xFF202020));
        int x = 0;
        for (const int frame : {0, 32, 64, 96, 127})
        {
            g.drawImage(knob, x, 0, 128, 128, 0, 128 * frame, 128, 128);
            x += 128;
        }
    }
    Snapshot::Of(frames, "pan_128px_128st", "frames");
}

TEST_F(EmbeddedResourcesTest, ArtGeneratorFailsOnAFolderItCannotWrite)
{
    const juce::File generator(MORVIK_ARTGEN);
    ASSERT_TRUE(generator.existsAsFile());
    // Runs the generator and returns its exit code, read only after waiting up to 60 seconds for
    // it to finish. Stream flags of 0 mean its output is not captured.
    const auto status = [&generator](const juce::StringArray& arguments) {
        juce::ChildProcess process;
        juce::StringArray command(generator.getFullPathName());
        command.addArray(arguments);
        EXPECT_TRUE(process.start(command, 0));
        EXPECT_TRUE(process.waitForProcessToFinish(60000));
        return process.getExitCode();
    };
    // No folder can be created under /proc, even by a privileged user, so writing is bound to
    // fail.
    EXPECT_NE(status({"/proc/no-such-folder/art"}), 0u);
    EXPECT_EQ(status({}), 2u); // usage
}

TEST_F(EmbeddedResourcesTest, WordmarksAreLightOnTransparent)
{
    const auto logo = Load("Quorvex_Logo59_png");
    EXPECT_EQ(logo.getPixelAt(0, 0).getAlpha(), 0);
    bool anyLight = false;
    // Walks the middle row until one pixel is both bright and fully opaque; a single one is
    // enough.
    for (int x = 0; x < logo.getWidth() && !anyLight; ++x)
        anyLight = logo.getPixelAt(x, logo.getHeight() / 2).getBrightness() > 0.9f
                   && logo.getPixelAt(x, logo.getHeight() / 2).getAlpha() == 255;
    EXPECT_TRUE(anyLight);
    const auto splash = Snapshot::Of(Load("splashscreen_jpg"), "splashscreen_jpg", "decoded").GetImage();
    EXPECT_GT(splash.getPixelAt(1, 1).getBrightness(), 0.95f); // on white
}

} // namespace
