/*
 * Fits the top bar around what the status header and the page selector need. A resize sets the
 * shared fonts, places the right-hand parts from the right edge and gives the device button what
 * remains; painting and clicks then rely on the rectangles it stored. Visibility is updated apart
 * from layout: the status header follows the model's connection, the page selector the Mixer page.
 */
#include "app/shell/MainHeader.h"

#include "app/panels/BaseView.h"
#include "app/resources/BinaryData.h"
#include "app/shell/AppInfo.h"
#include "app/shell/MainComponent.h"
#include "app/widgets/DisplayLayout.h"

// Runs while the MainComponent is still being built: its model reference is already set, its views
// are not. The page selector therefore starts hidden until UpdatePageSelectorVisibility runs.
MainHeader::MainHeader(MainComponent& mainComponent)
    : owner(mainComponent), deviceButton(mainComponent), statusHeader(mainComponent),
      pageSelector(mainComponent.GetModel())
{
    addAndMakeVisible(deviceButton);
    addAndMakeVisible(statusHeader);
    addChildComponent(pageSelector);
}

MainHeader::~MainHeader() = default;

void MainHeader::UpdateStatusVisibility()
{
    if (owner.GetModel().IsConnected())
    {
        statusHeader.setVisible(true);
        return;
    }
    statusHeader.Clear();
    statusHeader.setVisible(false);
}

void MainHeader::UpdatePageSelectorVisibility()
{
    const auto* mixer = owner.GetView(1);
    pageSelector.setVisible(mixer != nullptr && mixer->isVisible());
}

// Takes the smallest picture at least as high as the area, so up to 512 pixels it is not enlarged:
// 76 gives 76, 80 gives 152, 200 gives 512.
int MainHeader::IconPictureSize(float height) noexcept
{
    return height <= 76.0f ? 76 : height <= 152.0f ? 152 : 512;
}

void MainHeader::resized()
{
    auto* theme = DisplayLayout::getInstance();
    const auto u = static_cast<float>(theme->Unit);
    const auto m = static_cast<float>(theme->Margin);
    const int height = getHeight();
    const auto H = static_cast<float>(height);
    const auto W = static_cast<float>(getWidth());

    // The selector goes first because its width enters the fixed share. The width of 2 * u is only
    // a reserve for that sum; the button's final bounds come below.
    pageSelector.RebuildButtons(height);
    deviceButton.setSize(static_cast<int>(2 * u), height);
    iconArea = {m, 0.1f * u, 0.8f * u, 0.8f * u};
    const float fixed = 0.8f * u + 4 * m + static_cast<float>(pageSelector.getWidth() + deviceButton.getWidth());
    theme->CaptionFont = theme->BoldFont.withHeight(0.32f * u);
    theme->TitleFont = theme->RegularFont.withHeight(0.56f * u);

    statusHeader.FitToSize(H, W - fixed - m);
    headerFont = statusHeader.GetTextFont();
    const float nameWidth = theme->TitleFont.getStringWidthFloat(AppInfo::kName);
    const float room = W - fixed - m - static_cast<float>(statusHeader.getWidth());
    // With u = 60 and m = 10 the icon ends at 58 and the name starts at 68. A name that does not
    // fit leaves an empty rectangle at that x, so the button starts at 78.
    nameArea = nameWidth < room ? juce::Rectangle<float>(0.8f * u + 2 * m, 0.0f, nameWidth, H)
                                : juce::Rectangle<float>(0.8f * u + 2 * m, 0.0f, 0.0f, 0.0f);

    statusHeader.setTopLeftPosition(static_cast<int>(W - m) - statusHeader.getWidth(), 0);
    pageSelector.setTopLeftPosition(statusHeader.getX() - static_cast<int>(m) - pageSelector.getWidth(), 0);
    const auto nameRight = nameArea.getRight();
    deviceButton.setBounds(static_cast<int>(nameRight + m), 0,
                           static_cast<int>(static_cast<float>(pageSelector.getX()) - 2 * m - nameRight), height);
    deviceButton.SetFont(headerFont);
    // setBounds calls resized only when the size changes; this call applies the new font in the
    // other case too.
    deviceButton.resized();
    clickArea = {0.0f, 0.0f, nameRight, H};
    UpdatePageSelectorVisibility();
}

void MainHeader::paint(juce::Graphics& g)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const int size = IconPictureSize(iconArea.getHeight());
    const juce::Image icon = size == 76    ? juce::ImageCache::getFromMemory(BinaryData::icon76_embedded_png,
                                                                             BinaryData::icon76_embedded_pngSize)
                             : size == 152 ? juce::ImageCache::getFromMemory(BinaryData::icon152_embedded_png,
                                                                             BinaryData::icon152_embedded_pngSize)
                                           : juce::ImageCache::getFromMemory(BinaryData::icon_png,
                                                                             BinaryData::icon_pngSize);
    g.setOpacity(1.0f);
    g.drawImage(icon, iconArea);
    if (nameArea.getWidth() > 10.0f)
    {
        const auto* theme = DisplayLayout::getInstance();
        g.setFont(theme->TitleFont);
        g.setColour(theme->AccentColour);
        g.drawText(AppInfo::kName, nameArea, juce::Justification::centredLeft, true);
    }
}

void MainHeader::mouseUp(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (clickArea.contains(p.toFloat()))
        owner.ShowAboutBox();
}
