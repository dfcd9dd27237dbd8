/*
 * Checks the about box: its network line, its layout at two window shapes, its two scripted
 * animations and its painting. The tests call timer and mouse handlers directly, and the credits
 * run on the test clock, so twenty seconds of animation pass without waiting. Two hooks of the
 * box, the launcher and the engine list, are replaced so that no browser is opened and the
 * renderer names are known. Sizes have to be set before anything is shown or probed, because the
 * positions follow from them.
 */
#include "tests/app/shell/ShellTestSupport.h"

#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

#include <map>

namespace
{

TEST(AboutBoxText, NetworkLineByManagerAddress)
{
    // An empty address means no network. The loopback address is left out of the text, while
    // another host's address is shown in brackets.
    const std::pair<const char*, const char*> cases[] = {
        {"", "No Quorvex network detected"},
        {"127.0.0.1", "Connected to Quorvex"},
        {"192.168.1.20", "Connected to Quorvex (Host 192.168.1.20)"},
    };
    for (const auto& [address, line] : cases)
        EXPECT_EQ(AboutBox::NetworkLine(address), line) << address;
    EXPECT_TRUE(AboutBox::Notice().contains("Zorvane"));
}

class AboutBoxTest : public GuiTest
{
  protected:
    // Declared before the box, which is built on it and must be destroyed first.
    Morvik model;
    AboutBox box{model};
};

TEST_F(AboutBoxTest, LayoutOfTheBoxAndItsAnimations)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> box;
        juce::Rectangle<int> credits, logos;
    };
    // The box is the largest 16:9 rectangle within 60% of each dimension, centred. At 1200 x 900
    // the width decides: 720 by 405. At 2000 x 600 the height decides: 360, hence 640 wide. The
    // contents are inset by 5% of the width, 36 and 32.
    const Case cases[] = {
        {1200, 900, {240, 248, 720, 405}, {276, 550, 648, 67}, {276, 284, 445, 106}},
        {2000, 600, {680, 120, 640, 360}, {712, 388, 576, 60}, {712, 152, 396, 94}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h));
        box.setSize(c.w, c.h);
        EXPECT_EQ(box.GetBox(), c.box);
        EXPECT_EQ(box.GetCredits().getBounds(), c.credits);
        EXPECT_EQ(box.GetLogos().getBounds(), c.logos);
        EXPECT_EQ(box.GetVersionText(), "Version 1.2.050");
    }
}

TEST_F(AboutBoxTest, ShowStartsBothAnimationsAndAClickBesideHidesIt)
{
    box.setSize(1200, 900);
    box.Show();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.GetLogos().IsRunning());
    EXPECT_TRUE(box.GetCredits().IsRunning());
    EXPECT_TRUE(box.isTimerRunning());
    // One manual tick moves the animation off step 0; without it, the later checks for step 0
    // would prove no restart.
    box.GetLogos().timerCallback();
    EXPECT_NE(box.GetLogos().GetNextStep(), 0);
    box.Show(); // twice: from the first step again
    EXPECT_EQ(box.GetLogos().GetNextStep(), 0);
    box.GetLogos().timerCallback();
    box.setSize(1000, 800); // a resize restarts them too
    EXPECT_EQ(box.GetLogos().GetNextStep(), 0);
    // At 1000 x 800 the box starts 200 from the left, so (5, 5) is on the backdrop.
    box.mouseUp(MouseEventBuilder(box).At(5, 5).Left().Build());
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.GetLogos().IsRunning());
    EXPECT_FALSE(box.isTimerRunning());
}

TEST_F(AboutBoxTest, LogosOpenTheMakersPageThroughTheLauncher)
{
    std::vector<juce::String> opened;
    // Collects the address in place of launching a browser. `opened` is captured by reference and
    // must outlive the click.
    box.launcher = [&](const juce::URL& url) { opened.push_back(url.toString(false)); };
    box.setSize(1200, 900);
    auto& logos = box.GetLogos();
    logos.mouseUp(MouseEventBuilder(logos).At(5, 5).Left().Build());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://zorvane.example/");
}

TEST_F(AboutBoxTest, CreditsShowTheDedicationThenTheNameAndFadeBothOut)
{
    box.setSize(1200, 900);
    auto& credits = box.GetCredits();
    credits.Start();
    const juce::int64 start = clock.GetMilliseconds();
    // emplace keeps the first time stored for an id, so both maps hold the moment of a change and
    // not its latest tick.
    std::map<int, juce::int64> appeared, fadingOut;
    std::map<int, bool> full;
    for (int t = 0; t < 20000; t += ScriptedAnimation::kTickMilliseconds)
    {
        credits.timerCallback();
        for (int id : {AboutBox::Credits::kFirstCreditId, AboutBox::Credits::kFirstCreditId + 1})
        {
            const auto* item = credits.FindItem(id);
            if (item == nullptr || item->opacity <= 0.0f)
                continue;
            appeared.emplace(id, clock.GetMilliseconds() - start);
            // An opacity below 1 is ambiguous: before the item has been fully opaque it is fading
            // in, afterwards it is fading out. `full` tells the two apart.
            if (item->opacity >= 1.0f)
                full[id] = true;
            else if (full[id])
                fadingOut.emplace(id, clock.GetMilliseconds() - start);
        }
        clock.Advance(ScriptedAnimation::kTickMilliseconds);
    }
    const int first = AboutBox::Credits::kFirstCreditId;
    // Presence is asserted before the times are read, since operator[] would quietly insert a zero
    // for a missing id.
    ASSERT_EQ(appeared.count(first), 1u);
    ASSERT_EQ(appeared.count(first + 1), 1u);
    // The expected script: the first text at about 13000 ms, the second at 14000, and both
    // starting to fade on the same tick at about 17000, inside the 20000 the loop covers.
    EXPECT_NEAR(static_cast<double>(appeared[first]), 13000.0, 500.0);
    EXPECT_NEAR(static_cast<double>(appeared[first + 1] - appeared[first]), 1000.0, 100.0);
    ASSERT_EQ(fadingOut.count(first), 1u);
    EXPECT_EQ(fadingOut[first], fadingOut[first + 1]);
    EXPECT_NEAR(static_cast<double>(fadingOut[first] - appeared[first + 1]), 3000.0, 100.0);
    credits.mouseDoubleClick(MouseEventBuilder(credits).At(5, 5).Left().Clicks(2).Build());
    EXPECT_TRUE(credits.IsOverlayShown());
}

TEST_F(AboutBoxTest, PaintsTheBoxAndTheOverlay)
{
    box.setSize(1200, 900);
    // Supplies two fixed engine names with index 0 as the current one, so the overlay does not
    // depend on the machine.
    box.engines = [] { return AboutBox::Engines{{"Software Renderer", "OpenGL Renderer"}, 0}; };
    box.Show();
    const auto plain = Snapshot::Take(box, "plain");
    const auto* theme = DisplayLayout::getInstance();
    // Lets each compared channel differ by one step, which absorbs rounding when colours are
    // blended.
    const auto near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 1 && std::abs(a.getGreen() - b.getGreen()) <= 1
               && std::abs(a.getAlpha() - b.getAlpha()) <= 1;
    };
    // The three points are the backdrop, the box left of its contents (which start at x = 276),
    // and the credits area, which spans y = 550 to 617.
    EXPECT_TRUE(near(plain.ColourAt(5, 5), theme->OverlayColour));
    EXPECT_TRUE(near(plain.ColourAt(250, 400), theme->BackgroundColour));
    EXPECT_TRUE(near(plain.ColourAt(400, 560), juce::Colour(16, 16, 16)));
    EXPECT_GT(plain.CountDrawn({276, 390, 445, 150}, theme->BackgroundColour), 100) << "the texts";
    box.GetCredits().mouseDoubleClick(MouseEventBuilder(box.GetCredits()).At(5, 5).Left().Clicks(2).Build());
    const auto overlay = Snapshot::Take(box, "overlay");
    EXPECT_EQ(overlay.ColourAt(250, 258 + 5), juce::Colours::yellow);
    box.Hide();
}

} // namespace
