/*
 * Checks the look-and-feel's fonts and combo box drawing, and the bookkeeping of popups that close
 * together. The drawing tests render into software images or snapshots and probe single pixels,
 * comparing them with the colours of the shared DisplayLayout instance. The popup tests use no
 * fixture: popups enter a PopupList through their constructor and leave it when destroyed or when
 * the list closes them all.
 */
#include "app/widgets/BasePopup.h"
#include "app/widgets/FreeTypeFaces.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"

namespace
{

class MyLookAndFeelTest : public GuiTest
{
protected:
    juce::ComboBox box;
};

TEST_F(MyLookAndFeelTest, OpenSansComesFromTheRegistryOthersFromTheFramework)
{
    const auto ours = lookAndFeel.getTypefaceForFont(juce::Font("Open Sans", 18.0f, juce::Font::plain));
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->getName(), "Open Sans");
    // The cast tells the two sources apart: a face from the registry is a CustomTypeface, whatever
    // name it reports.
    EXPECT_NE(dynamic_cast<juce::CustomTypeface*>(ours.get()), nullptr);

    const juce::Font other("Liberation Serif Nonexistent", 18.0f, juce::Font::plain);
    // The registry answers null for a name it does not know. The look-and-feel must turn that into
    // a usable face, and not by substituting Open Sans.
    EXPECT_EQ(FreeTypeFaces::createTypefaceForFont(other), nullptr);
    const auto framework = lookAndFeel.getTypefaceForFont(other);
    ASSERT_NE(framework, nullptr);
    EXPECT_NE(framework->getName(), "Open Sans");
}

TEST_F(MyLookAndFeelTest, DefaultFontTextDrawsPixels)
{
    // Text in the framework's default face vanishes when the system's font
    // configuration is missing; the theme's faces draw regardless.
    for (const auto& font : {juce::Font(20.0f), DisplayLayout::getInstance()->RegularFont})
    {
        SCOPED_TRACE(font.getTypefaceName());
        juce::Image image(juce::Image::ARGB, 120, 30, true, juce::SoftwareImageType());
        {
            // The inner scope ends the graphics context before the image's pixels are read.
            juce::Graphics g(image);
            g.setColour(juce::Colours::white);
            g.setFont(font);
            g.drawText("Hello 123", image.getBounds(), juce::Justification::centred, false);
        }
        const auto shot = Snapshot::Of(image, "MyLookAndFeel", "text in " + font.getTypefaceName());
        EXPECT_GT(shot.CountDrawn(image.getBounds()), 50);
    }
}

TEST_F(MyLookAndFeelTest, ComboBoxFontFollowsTheRowUnit)
{
    auto& theme = *DisplayLayout::getInstance();
    theme.SetMetrics(ScreenMetrics(800, 600, 96, 1, "tablet")); // row unit 29
    ASSERT_EQ(theme.RowUnit, 29);
    // The font height is the smaller of half the row unit and 0.85 of the box height. At 20 px,
    // 14.5 is below 17; at 10 px, 8.5 wins; at 17 px, 14.45 is just under 14.5, which pins the
    // changeover.
    struct
    {
        int height;
        float fontHeight;
    } const cases[] = {{20, 14.5f}, {10, 8.5f}, {17, 14.45f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.height);
        box.setSize(200, c.height);
        const auto font = lookAndFeel.getComboBoxFont(box);
        EXPECT_FLOAT_EQ(font.getHeight(), c.fontHeight);
        EXPECT_EQ(font.getTypefaceName(), "Open Sans");
    }
}

TEST_F(MyLookAndFeelTest, ComboBoxTextSitsLeftOfTheButton)
{
    box.setSize(200, 30);
    // The look-and-feel hands over a new label that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::Label> label(lookAndFeel.createComboBoxTextBox(box));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->getName().isEmpty());
    EXPECT_TRUE(label->getText().isEmpty());
    lookAndFeel.positionComboBoxText(box, *label);
    // The button takes a square of the box's height, so the text gets 200 - 30 = 170 px, less one
    // pixel on each side: 168 x 28.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(1, 1, 168, 28));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 18.5f); // half the desktop row unit 37
}

// Draws a combo box straight through the look-and-feel, with the button as the 30 x 30 square at x
// 170. The size comes from the arguments and not from the box, which the probe test leaves
// unsized.
juce::Image DrawCombo(MyLookAndFeel& lookAndFeel, juce::ComboBox& box, bool buttonDown)
{
    juce::Image image(juce::Image::ARGB, 200, 30, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    lookAndFeel.drawComboBox(g, 200, 30, buttonDown, 170, 0, 30, 30, box);
    return image;
}

TEST_F(MyLookAndFeelTest, DrawComboBoxProbes)
{
    const auto& theme = *DisplayLayout::getInstance();
    const auto shot = Snapshot::Of(DrawCombo(lookAndFeel, box, false), "MyLookAndFeel", "comboBox");
    EXPECT_EQ(shot.ColourAt(100, 15).getARGB(), 0xFFFFFFFFu);                       // white face
    EXPECT_EQ(shot.ColourAt(175, 25).getARGB(), theme.ComboTextColour.getARGB());   // button
    EXPECT_EQ(shot.ColourAt(184, 12).getARGB(), theme.ComboBackgroundColour.getARGB()); // arrow
    EXPECT_EQ(shot.ColourAt(184, 22).getARGB(), theme.ComboTextColour.getARGB());   // below the arrow's tip
    EXPECT_LT(shot.ColourAt(0, 0).getAlpha(), 128);                                 // rounded corner
    EXPECT_LT(shot.ColourAt(1, 15).getBrightness(), 0.99f); // the light outline over the white face
    EXPECT_EQ(shot.DrawnBounds(), juce::Rectangle<int>(0, 0, 200, 30));

    // The arrow: (177, 10), (191, 10), (184, 20).
    EXPECT_EQ(shot.ColourAt(181, 12).getARGB(), theme.ComboBackgroundColour.getARGB());
    // At row 12 the arrow's left edge has moved in from 177 to about 178.4, so x 181 above is
    // inside it and x 176 still shows the button.
    EXPECT_EQ(shot.ColourAt(176, 12).getARGB(), theme.ComboTextColour.getARGB());

    // Holding the button down draws the same.
    const auto down = DrawCombo(lookAndFeel, box, true);
    EXPECT_EQ(Snapshot::Of(down, "MyLookAndFeel", "comboBoxDown").ColoursIn(down.getBounds()),
              shot.ColoursIn(shot.GetImage().getBounds()));
    // Equal sets of colours would not reveal a shifted shape, so every pixel is compared too.
    // ASSERT stops at the first difference instead of reporting up to 6000.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(down.getPixelAt(x, y).getARGB(), shot.ColourAt(x, y).getARGB()) << x << "," << y;
}

TEST_F(MyLookAndFeelTest, ComboBoxSnapshotAsAWidget)
{
    box.addItem("First choice", 1);
    box.setSelectedId(1, juce::dontSendNotification);
    box.setSize(240, 37);
    const auto shot = Snapshot::Take(box, "MyLookAndFeel");
    EXPECT_EQ(shot.GetFile().getFileName(), "ComboBox-MyLookAndFeel.png");
    EXPECT_GT(shot.CountDrawn({4, 4, 160, 29}, juce::Colours::white), 20); // the item's text
}

// Popups close together.
class CountingPopup : public BasePopup
{
public:
    // With deleteOnClose the popup must be created with new, since Close then deletes it. Popups
    // on the stack have to pass false.
    CountingPopup(PopupOwner& owner, int& closes, bool deleteOnClose)
        : BasePopup(owner), closeCount(closes), deletes(deleteOnClose)
    {
    }
    void Close() override
    {
        // Counting comes before the delete, because no member may be touched afterwards. The
        // counter itself belongs to the test and outlives the popup.
        ++closeCount;
        if (deletes)
            delete this;
    }

private:
    int& closeCount;
    bool deletes;
};

TEST(BasePopupTest, CloseAllPopupsClosesEachOnce)
{
    PopupList list;
    int closes = 0;
    // Nothing keeps these pointers: each popup deletes itself in Close, so the call to
    // CloseAllPopups is also what frees them.
    new CountingPopup(list, closes, true);
    new CountingPopup(list, closes, true);
    EXPECT_EQ(list.GetNumPopups(), 2);
    list.CloseAllPopups();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(list.GetNumPopups(), 0);
}

TEST(BasePopupTest, CloseAllPopupsEndsWhenAPopupStaysListed)
{
    PopupList list;
    int closes = 0;
    // This popup survives its own Close, so a loop that waited for popups to remove themselves
    // would never end. The list must drop it after one call, and its destructor later runs when it
    // is no longer listed.
    CountingPopup stubborn(list, closes, false);
    new CountingPopup(list, closes, true);
    list.CloseAllPopups();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(list.GetNumPopups(), 0);
}

TEST(BasePopupTest, DestroyedPopupLeavesTheList)
{
    PopupList list;
    int closes = 0;
    {
        CountingPopup first(list, closes, false);
        CountingPopup second(list, closes, false);
        EXPECT_EQ(list.GetNumPopups(), 2);
    }
    EXPECT_EQ(list.GetNumPopups(), 0);
    list.CloseAllPopups();
    // Destruction only takes a popup off the list and does not count as closing it. The list also
    // has to accept being closed while empty.
    EXPECT_EQ(closes, 0);
}

} // namespace
