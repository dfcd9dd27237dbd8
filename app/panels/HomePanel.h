#pragma once

#include "app/panels/BaseView.h"
#include "app/panels/RemoteDisplay.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/MeterBridge.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The home page (view 0 "Home"): the 24 level meters in a band at the top
    (empty for the second model, which sends no meters) over the remote
    display. Message thread only. */
class HomePanel : public BaseView
{
  public:
    /** A page of `owner` (not owned; outlives it). */
    explicit HomePanel(ViewHost& owner);
    ~HomePanel() override;

    /** The meter band takes height / 3.33 when it is at least 1.5 units high,
        else the display takes the whole page. */
    void resized() override;

    MeterBridge& GetMeters() noexcept { return meters; }
    RemoteDisplay& GetDisplay() noexcept { return display; }

  private:
    ViewHost& owner;
    MeterBridge meters;
    RemoteDisplay display;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HomePanel)
};
