/*
 * Wraps one meter bridge, built on the host's model, as a page: resizing gives it the whole area,
 * and a backdrop colour is passed on to it.
 */
#include "app/panels/MeteringPanel.h"

#include "app/panels/PageIcon.h"

namespace
{

// Three bars of a bar graph.
constexpr const char* kIcon =
    "M0.5,59.9766316 L13.8814746,59.9766316 L13.8814746,19.7674737 L0.5,19.7674737 L0.5,59.9766316 Z "
    "M22.2717458,59.9771053 L35.6525763,59.9771053 L35.6525763,0 L22.2717458,0 L22.2717458,59.9771053 Z "
    "M44.0430085,59.9771053 L57.423678,59.9771053 L57.423678,39.5349474 L44.0430085,39.5349474 L44.0430085,59.9771053 Z";

} // namespace

MeteringPanel::MeteringPanel(ViewHost& host) : BaseView(2, "Meters"), bridge(host.GetModel())
{
    // The bars are drawn about 57 wide and 60 high; fitting brings them to unit scale with that
    // ratio kept.
    Icon = FitPageIcon(juce::Drawable::parseSVGPath(kIcon));
    addAndMakeVisible(bridge);
}

void MeteringPanel::resized()
{
    bridge.setBounds(getLocalBounds());
}

void MeteringPanel::LieOnBackdrop(juce::Colour colour)
{
    bridge.CacheOnBackdrop(colour);
}
