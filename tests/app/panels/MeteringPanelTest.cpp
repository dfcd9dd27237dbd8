/*
 * Checks the metering page on a fake host: its index, title and icon box, the bridge filling the
 * page, and the bars drawn for a staircase of channel levels.
 */
#include "app/panels/MeteringPanel.h"

#include "tests/app/panels/FakeViewHost.h"
#include "tests/app/support/Staircase.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"

namespace
{

class MeteringPanelTest : public GuiTest
{
protected:
    FakeViewHost host;
    MeteringPanel page{host};
};

TEST_F(MeteringPanelTest, IsTheMetersPageWithItsIcon)
{
    EXPECT_EQ(page.ViewIndex, 2);
    EXPECT_EQ(page.Title, "Meters");
    const auto box = page.Icon.getBounds();
    EXPECT_NEAR(box.getHeight(), 0.8f, 1e-3f); // taller than wide: the height fits
    EXPECT_NEAR(box.getCentreX(), 0.5f, 1e-3f);
    EXPECT_NEAR(box.getCentreY(), 0.5f, 1e-3f);
}

TEST_F(MeteringPanelTest, BridgeFillsThePageAndShowsTheLevels)
{
    page.setSize(1200, 700);
    EXPECT_EQ(page.GetBridge().getBounds(), page.getLocalBounds());
    page.setSize(1, 1); // a tiny page lays out without dividing by zero
    page.setSize(1200, 700);

    ShowStaircase(host.model, [&] { return PumpUntil([] { return false; }, 20); });
    // Calling the meters' timer callbacks by hand makes them take up the new levels without
    // waiting for their own timers.
    for (int i = 0; i < Morvik::kChannelCount; ++i)
        page.GetBridge().GetMeter(i).timerCallback();
    auto shot = Snapshot::Take(page, "levels");
    // Neighbours are compared in pairs, so the loop stops one channel early. Y grows downwards: a
    // smaller bar Y on the next channel means a higher level.
    for (int i = 0; i + 1 < Morvik::kChannelCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(page.GetBridge().GetMeter(i).isEnabled());
        EXPECT_GT(page.GetBridge().GetMeter(i).GetBarY(), page.GetBridge().GetMeter(i + 1).GetBarY());
    }
    EXPECT_GT(shot.CountDrawn(page.GetBridge().GetMeter(23).getBoundsInParent(), juce::Colours::black), 0);
}

} // namespace
