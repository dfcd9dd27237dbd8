/*
 * Drives the top-level window around an empty content component: its size limits, the choice
 * between software and OpenGL rendering, the screen saver setting that follows that choice, the
 * close callback and the painted frame. The constructor's flag decides whether OpenGL may be used
 * at all, so the attach test passes true and the others false.
 */
#include "app/shell/MainWindow.h"

#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"

namespace
{

class MainWindowTest : public GuiTest
{
  protected:
    // A fixture member outlives the windows, which are locals of the test bodies.
    juce::Component content;
};

TEST_F(MainWindowTest, LimitsEnginesAndTheScreenSaver)
{
    MainWindow window(content, false);
    EXPECT_EQ(window.getName(), "Zorvane");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isUsingNativeTitleBar());
    EXPECT_FALSE(juce::Desktop::isScreenSaverEnabled());
    const auto& engines = window.GetRenderingEngines();
    ASSERT_GE(engines.size(), 2);
    EXPECT_EQ(engines[window.GetOpenGLEngineIndex()], "OpenGL Renderer");
    // OpenGL is the last entry, so with two engines its index is 1 and index 0 is a software one.
    EXPECT_EQ(window.GetOpenGLEngineIndex(), engines.size() - 1);
    EXPECT_EQ(window.GetCurrentEngine(), 0) << "OpenGL not allowed";
    EXPECT_FALSE(window.IsOpenGLAttached());

    // A drag goes through the window's constrainer.
    window.setBoundsConstrained({10, 10, 500, 400});
    // The 500 by 400 asked for is raised to the minimum of 700 by 600.
    EXPECT_EQ(window.getWidth(), 700);
    EXPECT_EQ(window.getHeight(), 600);
    window.setBoundsConstrained({0, 0, 20000, 20000});
    EXPECT_LE(window.getWidth(), 10000);
    ASSERT_NE(window.getConstrainer(), nullptr);
    EXPECT_EQ(window.getConstrainer()->getMaximumHeight(), 10000);

    window.UseSoftwareRenderer();
    EXPECT_TRUE(juce::Desktop::isScreenSaverEnabled());
    // With OpenGL not allowed the engine stays at 0, yet the call still switches the screen saver
    // off.
    window.UseOpenGLRenderer();
    EXPECT_FALSE(juce::Desktop::isScreenSaverEnabled());
    EXPECT_EQ(window.GetCurrentEngine(), 0);
    // A negative index leaves the current engine as it was.
    window.SetRenderingEngine(-3);
    EXPECT_EQ(window.GetCurrentEngine(), 0);
}

TEST_F(MainWindowTest, OpenGLAttachesOnceWhereTheDisplayHasGLX)
{
    if (!MainWindow::DisplayHasGLX())
        GTEST_SKIP() << "this display has no GLX";
    MainWindow window(content, true);
    EXPECT_EQ(window.GetCurrentEngine(), window.GetOpenGLEngineIndex());
    EXPECT_TRUE(window.IsOpenGLAttached());
    window.SetRenderingEngine(window.GetOpenGLEngineIndex()); // the same engine: nothing happens
    EXPECT_TRUE(window.IsOpenGLAttached());
    // The condition is never true, so this pumps messages for the full 200 ms while the context is
    // attached, before the switch detaches it.
    PumpUntil([] { return false; }, 200);
    window.UseSoftwareRenderer();
    EXPECT_FALSE(window.IsOpenGLAttached());
    EXPECT_EQ(window.GetCurrentEngine(), 0);
    window.UseOpenGLRenderer();
    EXPECT_TRUE(window.IsOpenGLAttached());
    PumpUntil([] { return false; }, 200);
}

TEST_F(MainWindowTest, CloseAsksToQuitAndTheFrameIsPainted)
{
    MainWindow window(content, false);
    int closes = 0;
    window.onCloseRequest = [&] { ++closes; };
    window.closeButtonPressed();
    EXPECT_EQ(closes, 1);

    juce::Component child;
    IntermediateMainComponent frame(child);
    frame.setSize(200, 100);
    EXPECT_EQ(child.getBounds(), frame.getLocalBounds());
    // The child fills the whole frame, as the bounds check above shows, and would cover the pixels
    // sampled below.
    frame.removeChildComponent(&child); // show the frame behind it
    const auto shot = Snapshot::Take(frame, "frame");
    EXPECT_EQ(shot.ColourAt(5, 50), juce::Colour(0xFF808080)) << "the grey outline";
    EXPECT_EQ(shot.ColourAt(0, 0).getAlpha(), 0) << "outside the rounded corner";
    const auto inside = shot.ColourAt(100, 50);
    EXPECT_LT(inside.getRed(), 0x55);
    // The fill brightens from the top left to the bottom right, so two points near opposite
    // corners are compared.
    EXPECT_GT(shot.ColourAt(190, 90).getRed(), shot.ColourAt(12, 12).getRed()) << "black to grey";
}

} // namespace
