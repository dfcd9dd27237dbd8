/*
 * Stacks the meters over the remote display; resized alone shares out the space, and hides the
 * meters when the page is too low or the recorder's kind is 2 or 3.
 */
#include "app/panels/HomePanel.h"

#include "app/widgets/DisplayLayout.h"

namespace
{

// The house, 64 x 60: a body with a door notch under a chevron roof.
constexpr const char* kHouseSvg = "M9.2 39.2 L9.2 60 L25.5 60 L25.5 41.1 L38.5 41.1 L38.5 60 L54.8 60 L54.8 39.2 L32 16.7 Z "
                                  "M32 0 L0 31.6 L6 37.5 L32 11.9 L57.9 37.5 L63.9 31.6 Z";

juce::Path HouseIcon()
{
    static const juce::Path house = []
    {
        juce::Path path = juce::Drawable::parseSVGPath(kHouseSvg);
        path.scaleToFit(0.1f, 0.1f, 0.8f, 0.8f, true);
        return path;
    }();
    return house;
}

} // namespace

HomePanel::HomePanel(ViewHost& host) : BaseView(0, "Home"), owner(host), meters(host.GetModel()), display(host)
{
    Icon = HouseIcon();
    addAndMakeVisible(meters);
    addAndMakeVisible(display);
}

HomePanel::~HomePanel() = default;

void HomePanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int band = static_cast<int>(height / 3.33);
    // At a height of 600 the band is 180, so a Unit above 120 hides the meters.
    if (1.5 * DisplayLayout::getInstance()->Unit > band)
    {
        meters.setVisible(false);
        display.setBounds(0, 0, width, height);
        return;
    }
    const int kind = owner.GetSelectedRecorder().kind;
    // Kinds 2 and 3 hide the meters but keep the band, so the display stays in the same place.
    meters.setVisible(kind != 2 && kind != 3);
    meters.setBounds(0, 0, width, band);
    display.setBounds(0, band, width, height - band);
}
