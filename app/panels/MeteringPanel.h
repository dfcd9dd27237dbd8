#pragma once

#include "app/panels/BaseView.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/MeterBridge.h"

/** The Meters page (view 2): the 24 channel meters in one bridge filling the
    page; the bridge keeps taking levels while the page is hidden. Message
    thread. */
class MeteringPanel : public BaseView
{
public:
    /** Builds the bridge on `host`'s model (host not owned, outlives the page). */
    explicit MeteringPanel(ViewHost& host);

    /** The page's bridge. */
    MeterBridge& GetBridge() noexcept { return bridge; }

    /** The bridge fills the page. */
    void resized() override;
    /** The bridge caches itself on `colour`. */
    void LieOnBackdrop(juce::Colour colour) override;

private:
    MeterBridge bridge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeteringPanel)
};
