#pragma once

#include "app/shell/ViewHost.h"
#include "app/widgets/PushButton.h"

/** The marker symbol beside the status footer with a badge counting the
    song's markers; a click opens or closes the marker list. Message thread. */
class MarkerListButton : public PushButton
{
public:
    /** A button of `host` (not owned, outlives it). */
    explicit MarkerListButton(ViewHost& host);

    /** The badge's bounds for `text`, in the button's coordinates. */
    juce::Rectangle<float> BadgeBounds(const juce::String& text) const;

    /** Draws the badge over the button. */
    void paintOverChildren(juce::Graphics& g) override;

protected:
    void Clicked() override;

private:
    juce::Font BadgeFont() const;

    ViewHost& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarkerListButton)
};
