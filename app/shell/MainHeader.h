#pragma once

#include "app/panels/DeviceSelection.h"
#include "app/panels/StatusHeader.h"
#include "app/panels/ViewSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

/** The bar across the top of the main component: the application icon, the
    product name, the device button, the mixer's page selector and the status
    header. It sizes the theme's caption and title fonts, shows the status
    header only while a recorder is reachable and opens the About box on a
    click on the icon or the name. Message thread only. */
class MainHeader : public juce::Component
{
  public:
    /** `owner` (not owned) outlives the header. */
    explicit MainHeader(MainComponent& owner);
    ~MainHeader() override;

    /** Shows the status header while a recorder is reachable, else empties
        and hides it. */
    void UpdateStatusVisibility();
    /** Shows the page selector exactly while the Mixer page is visible. */
    void UpdatePageSelectorVisibility();

    /** The picture for an icon area `height` pixels high: 76, 152 or 512 pixels. */
    static int IconPictureSize(float height) noexcept;

    DeviceSelectionButton& GetDeviceButton() noexcept { return deviceButton; }
    StatusHeader& GetStatusHeader() noexcept { return statusHeader; }
    ViewSelector& GetPageSelector() noexcept { return pageSelector; }
    juce::Rectangle<float> GetClickArea() const noexcept { return clickArea; }
    juce::Rectangle<float> GetIconArea() const noexcept { return iconArea; }
    juce::Rectangle<float> GetNameArea() const noexcept { return nameArea; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    /** A release on the icon or the name opens the About box. */
    void mouseUp(const juce::MouseEvent& e) override;

  private:
    MainComponent& owner;
    DeviceSelectionButton deviceButton;
    StatusHeader statusHeader;
    ViewSelector pageSelector;
    juce::Rectangle<float> clickArea, iconArea, nameArea;
    juce::Font headerFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainHeader)
};
