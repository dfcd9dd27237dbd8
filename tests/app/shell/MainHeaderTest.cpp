/*
 * Checks the window header: which icon picture goes with a height, where the icon, name and device
 * button sit, what a click opens and when the status header shows. Expected positions are rebuilt
 * from the unit and margin of the shared DisplayLayout instance, so most of them hold for whatever
 * scale it has. Apart from the picture test, the tests reach the header through the fixture's main
 * component.
 */
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/AppInfo.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

namespace
{

TEST(MainHeaderPicture, ChosenByTheIconAreaHeight)
{
    // Each pair of neighbouring heights straddles a switch: 76 still takes the 76 picture, 77
    // moves on to 152, and 153 to 512.
    const std::pair<float, int> cases[] = {{30.0f, 76}, {76.0f, 76}, {77.0f, 152}, {152.0f, 152}, {153.0f, 512}};
    for (const auto& [height, size] : cases)
        EXPECT_EQ(MainHeader::IconPictureSize(height), size) << height;
}

TEST_F(MainComponentTest, HeaderPlacesIconNameAndDeviceButton)
{
    auto& header = main->GetHeader();
    const auto* theme = DisplayLayout::getInstance();
    const auto u = static_cast<float>(theme->Unit);
    const auto m = static_cast<float>(theme->Margin);
    EXPECT_EQ(header.GetIconArea(), juce::Rectangle<float>(m, 0.1f * u, 0.8f * u, 0.8f * u));
    // The icon starts at m and is 0.8u wide, so it ends at 0.8u + m; one more margin gives the
    // name's left edge.
    const float nameX = 0.8f * u + 2 * m;
    EXPECT_EQ(header.GetNameArea().getX(), nameX);
    EXPECT_FLOAT_EQ(header.GetNameArea().getWidth(), theme->TitleFont.getStringWidthFloat(AppInfo::kName));
    EXPECT_FLOAT_EQ(theme->TitleFont.getHeight(), 0.56f * u);
    EXPECT_FLOAT_EQ(theme->CaptionFont.getHeight(), 0.32f * u);
    const auto& button = header.GetDeviceButton();
    EXPECT_EQ(button.getX(), static_cast<int>(header.GetNameArea().getRight() + m));
    EXPECT_EQ(button.getHeight(), header.getHeight());
    EXPECT_EQ(header.GetClickArea(), juce::Rectangle<float>(0, 0, header.GetNameArea().getRight(), u));
    EXPECT_EQ(button.GetCaption(), "Select a device");
}

TEST_F(MainComponentTest, HeaderWithoutRoomDrawsNoName)
{
    auto& header = main->GetHeader();
    header.setSize(150, header.getHeight());
    const auto* theme = DisplayLayout::getInstance();
    const auto u = static_cast<float>(theme->Unit);
    const auto m = static_cast<float>(theme->Margin);
    EXPECT_EQ(header.GetNameArea().getWidth(), 0.0f);
    // The name shrinks to zero width but keeps its place at 0.8u + 2m, so the button follows one
    // margin later, at 0.8u + 3m.
    EXPECT_EQ(header.GetDeviceButton().getX(), static_cast<int>(0.8f * u + 3 * m));
    EXPECT_FLOAT_EQ(header.GetClickArea().getRight(), 0.8f * u + 2 * m);
    const auto shot = Snapshot::Take(header, "noname");
    // The icon's right edge can fall inside a pixel column; the added 1 leaves that partly drawn
    // column out of the gap.
    const int gapStart = static_cast<int>(header.GetIconArea().getRight()) + 1;
    const juce::Rectangle<int> gap(gapStart, 0, header.GetDeviceButton().getX() - gapStart, header.getHeight());
    EXPECT_EQ(shot.CountDrawn(gap), 0) << "nothing between the icon and the device button";
    EXPECT_GT(shot.CountDrawn(header.GetIconArea().toNearestInt()), 0) << "the icon";
}

TEST_F(MainComponentTest, HeaderClickOnIconOrNameOpensTheAboutBox)
{
    auto& header = main->GetHeader();
    const float right = header.GetClickArea().getRight();
    struct Case
    {
        float x;
        bool opens;
    };
    // The right edge is exclusive: right - 1 still opens the box, right itself does not.
    for (const auto& c : {Case{1.0f, true}, Case{right - 1.0f, true}, Case{right, false}, Case{right + 20.0f, false}})
    {
        SCOPED_TRACE(c.x);
        // Hidden before each case, otherwise a box opened by the previous click would still be
        // visible.
        main->GetAboutBox().Hide();
        header.mouseUp(MouseEventBuilder(header).At(c.x, 5.0f).Left().Build());
        EXPECT_EQ(main->GetAboutBox().isVisible(), c.opens);
    }
}

TEST_F(MainComponentTest, StatusHeaderOnlyWhileReachable)
{
    auto& status = main->GetHeader().GetStatusHeader();
    EXPECT_FALSE(status.isVisible());
    main->SelectDevice(nullptr);
    EXPECT_TRUE(status.isVisible());
}

} // namespace
