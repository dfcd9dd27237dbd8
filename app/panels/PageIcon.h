#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** `icon` scaled to fit the box (0.1, 0.1, 0.8, 0.8) of the unit square,
    keeping its proportions, centred, with non-zero winding. */
inline juce::Path FitPageIcon(juce::Path icon)
{
    icon.setUsingNonZeroWinding(true);
    icon.applyTransform(icon.getTransformToScaleToFit(0.1f, 0.1f, 0.8f, 0.8f, true, juce::Justification::centred));
    return icon;
}
