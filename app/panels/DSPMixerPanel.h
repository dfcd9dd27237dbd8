#pragma once

#include "app/model/Morvik.h"
#include "app/panels/BaseView.h"
#include "app/panels/DSPMChannelStrip.h"
#include "app/panels/ViewSelector.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/StaticImageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Lays the channel strips of the current page out side by side and decides
    from the recorder's state which of them can be operated. Message thread. */
class DSPMViewport : public juce::Component
{
public:
    /** Builds the 24 strips on `host` (not owned, outlives it), all inactive. */
    explicit DSPMViewport(ViewHost& host);

    /** Shows `perPage` strips from index `first` and lays them out. */
    void SetPage(int first, int perPage);
    /** Makes strips active by the transport state, the track count and the
        song's track list, read under the model's lock. */
    void UpdateActiveStrips();

    /** Strip `channel` (0..23). */
    DSPMChannelStrip& GetStrip(int channel) { return *strips.getUnchecked(channel); }
    int GetFirstChannel() const noexcept { return firstChannel; }
    int GetChannelsPerPage() const noexcept { return channelsPerPage; }

    /** Caches the strips as lying on plain `colour` (see StaticImageCache). */
    void CacheOnBackdrop(juce::Colour colour);

    /** Nothing of its own: the strips, and what its cache lays under them. */
    void paint(juce::Graphics& g) override;
    /** Shows the page's strips side by side and hides the others. */
    void resized() override;

private:
    /** Puts `cache` on the viewport with the strips' meters live. */
    void CacheWithLiveMeters(StaticImageCache& cache);

    Morvik& model;
    juce::OwnedArray<DSPMChannelStrip> strips;
    int firstChannel = 0;
    int channelsPerPage = 8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DSPMViewport)
};

/** The Mixer page (view 1): the recorder's 24 channels as strips, 8 or 24 at a
    time; follows the model's mixer values and levels. Message thread, except
    OnMeterLevel. */
class DSPMixerPanel : public BaseView,
                      public Morvik::StatusListener,
                      public Morvik::MixerListener,
                      public Morvik::MetersListener,
                      public ViewSelector::Listener
{
public:
    /** Builds the strips and joins the model's status, mixer and meter lists
        (`host` not owned, outlives the page). */
    explicit DSPMixerPanel(ViewHost& host);
    /** Leaves the model's lists. */
    ~DSPMixerPanel() override;

    /** Recomputes which strips are active. */
    void OnStatusChanged() override;
    // The strip of `channel` shows the model's value; other channels are ignored.
    void OnSoloChanged(int channel) override;
    void OnMuteChanged(int channel) override;
    void OnPanChanged(int channel) override;
    void OnFaderChanged(int channel) override;
    /** Any thread (the protocol thread with the core lock held): hands the
        level to the strip's fader, touching no component. */
    void OnMeterLevel(int channel, int level, bool overflow) override;
    /** Shows the selected page of strips. */
    void OnViewSelector_PageChanged(int first, int perPage) override;

    /** The strips' viewport. */
    DSPMViewport& GetViewport() noexcept { return viewport; }

    /** The viewport fills the page. */
    void resized() override;
    /** The viewport caches itself on `colour`. */
    void LieOnBackdrop(juce::Colour colour) override;

private:
    static bool IsChannel(int channel) noexcept { return channel >= 0 && channel < Morvik::kChannelCount; }

    Morvik& model;
    DSPMViewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DSPMixerPanel)
};
