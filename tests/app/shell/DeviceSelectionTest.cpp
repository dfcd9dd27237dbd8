/*
 * Exercises the device panel and the header's device button with no recorder declared, so that
 * Demo Mode is the one choice. The tests call the panel's handlers directly, then read the model,
 * the button's caption and the panel's visibility, while snapshots confirm what is drawn. The
 * panel is already open when a test begins, which matters wherever ToggleDeviceSelection is used.
 */
#include "tests/app/shell/ShellTestSupport.h"

#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

namespace
{

TEST_F(MainComponentTest, WithoutRecordersTheListHoldsOnlyDemoMode)
{
    auto& panel = main->GetDevicePanel();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_EQ(panel.GetNumItems(), 1);
    auto* demo = panel.GetItem(0);
    EXPECT_TRUE(demo->device == nullptr);
    EXPECT_EQ(demo->GetBlinkMode(), PushButton::kBlinkNormal);
    const int u = DisplayLayout::getInstance()->Unit;
    const auto& button = main->GetHeader().GetDeviceButton();
    const auto p = panel.Anchor();
    // The panel hangs from the lower left corner of the device button, and the positions below are
    // measured from this point.
    EXPECT_EQ(p, button.getBounds().getBottomLeft().toFloat());
    // The divisions are integer ones: with a Unit of 60 the row starts 10 right of and 30 below
    // the anchor and is 300 by 60.
    EXPECT_EQ(demo->getBounds(), juce::Rectangle<int>(static_cast<int>(p.x + static_cast<float>(u / 6)),
                                                      static_cast<int>(p.y + static_cast<float>(u / 2)), 5 * u, u));
    // The row's inset from the anchor is also the balloon's border on all four sides.
    const float m = static_cast<float>(demo->getX() - static_cast<int>(p.x));
    EXPECT_EQ(panel.Balloon(), demo->getBounds().toFloat().expanded(m));
    const auto shot = Snapshot::Take(panel, "demo-only");
    EXPECT_EQ(shot.ColourAt(demo->getX() - 2, demo->getY() + 2), juce::Colours::white) << "the balloon";
    // Two pixels below the anchor lies above the balloon, whose top is about a third of a Unit
    // down, so white here can come only from the pointer.
    const int tipX = static_cast<int>(p.x + 0.75f * static_cast<float>(u));
    EXPECT_EQ(shot.ColourAt(tipX, static_cast<int>(p.y) + 2), juce::Colours::white) << "the pointer";
}

TEST_F(MainComponentTest, ChoosingDemoModeSelectsItAndHighlightsItsRowNextTime)
{
    auto& panel = main->GetDevicePanel();
    panel.OnPushButton_Clicked(panel.GetItem(0));
    EXPECT_TRUE(model.IsDemoRunning());
    EXPECT_FALSE(panel.isVisible());
    auto& button = main->GetHeader().GetDeviceButton();
    EXPECT_EQ(button.GetCaption(), "Demo");
    EXPECT_FALSE(button.IsNotConnected());
    main->ToggleDeviceSelection();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.GetItem(0)->GetBlinkMode(), PushButton::kBlinkHighlighted);
    main->ToggleDeviceSelection();
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(MainComponentTest, AReleaseBesideTheRowsClosesTheListWithoutAChoice)
{
    auto& panel = main->GetDevicePanel();
    // The second point is inside the balloon's bounds but in its border, so it misses the row.
    for (const auto& where : {juce::Point<float>(600, 600), panel.Balloon().getTopLeft() + juce::Point<float>(1, 1)})
    {
        // In the first round the list is open, so this closes it and the second toggle reopens it.
        // In the second round the release has closed it and one toggle is enough.
        main->ToggleDeviceSelection();
        if (!panel.isVisible())
            main->ToggleDeviceSelection();
        panel.mouseUp(MouseEventBuilder(panel).At(where.x, where.y).Left().Build());
        EXPECT_FALSE(panel.isVisible());
        EXPECT_FALSE(model.IsDemoRunning());
    }
}

TEST_F(MainComponentTest, DeviceButtonCaptionAndArrow)
{
    auto& button = main->GetHeader().GetDeviceButton();
    EXPECT_EQ(button.GetCaption(), "Select a device");
    const auto font = button.GetFont();
    EXPECT_FLOAT_EQ(button.GetArrowWidth(), font.getStringWidthFloat("W"));
    EXPECT_FLOAT_EQ(button.GetArrowGap(), font.getStringWidthFloat(" "));
    const auto shot = Snapshot::Take(button, "select");
    EXPECT_GT(shot.CountDrawn(shot.GetImage().getBounds()), 20);
    main->SelectDevice(nullptr);
    main->GetHeader().GetDeviceButton().Refresh();
    EXPECT_EQ(button.GetCaption(), "Demo");
}

TEST_F(MainComponentTest, TheDeviceListersLeaveTheListWithTheMainComponent)
{
    main.reset();
    // A lister left behind by the destroyed main component would be called here on freed memory.
    // Getting past this call is the whole check.
    model.deviceList.Stop(); // tells every listener still registered
    SUCCEED();
}

} // namespace
