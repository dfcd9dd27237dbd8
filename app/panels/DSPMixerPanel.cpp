/*
 * Connects the model's reports to the channel strips and arranges those strips in pages. The panel
 * receives the model's callbacks, checks the channel number and passes the value to that strip,
 * whether it is visible or not, so a page is up to date when it is turned to. Status changes take
 * another path: the viewport works out again which strips can be operated. Paging affects only
 * visibility and position.
 */
#include "app/panels/DSPMixerPanel.h"

#include "app/panels/PageIcon.h"

#include <bitset>

namespace
{

using ActiveSet = std::bitset<Morvik::kChannelCount>;

/** The strips the recorder's state lets the user operate. Caller holds the lock. */
ActiveSet ActiveStrips(const MorvikState& state)
{
    ActiveSet active;
    const int s = state.transportState;
    const int pre = state.preRecordState;
    // States above 6 open every strip, whatever the track count or list says.
    if (s > 6)
        active.set();
    else if (s == 3 || s == 6 || (s == 0 && (pre == 0 || pre == 2 || pre == 3)))
    {
        // While recording (6) with a track count of 16, channels 0 to 15 become active; a count
        // above 24 is cut to the strips that exist.
        for (int channel = 0; channel < std::min(state.trackCount, Morvik::kChannelCount); ++channel)
            active.set(static_cast<size_t>(channel));
    }
    else if (state.trackListReceived)
    {
        for (const int track : state.trackValues)
            if (track >= 0 && track < Morvik::kChannelCount)
                active.set(static_cast<size_t>(track));
    }
    return active;
}

juce::Path MixerIcon()
{
    juce::Path icon;
    for (const float x : {0.235f, 0.485f, 0.735f})
        icon.addRectangle(x, 0.25f, 0.03f, 0.5f);
    // Each knob is centred on its bar: 0.19 + 0.06 and 0.235 + 0.015 both give 0.25. The three sit
    // at the bottom, middle and top.
    for (const auto& knob : {juce::Point<float>(0.19f, 0.69f), {0.44f, 0.44f}, {0.69f, 0.19f}})
        icon.addEllipse(knob.x, knob.y, 0.12f, 0.12f);
    return FitPageIcon(icon);
}

} // namespace

// ---------------------------------------------------------------------------
// DSPMViewport

DSPMViewport::DSPMViewport(ViewHost& host) : model(host.GetModel())
{
    for (int channel = 0; channel < Morvik::kChannelCount; ++channel)
    {
        auto* strip = strips.add(new DSPMChannelStrip(host, channel));
        strip->SetActive(false);
        // Added hidden, since resized() decides which strips are visible.
        addChildComponent(strip);
    }
    CacheWithLiveMeters(StaticImageCache::Install(*this));
}

void DSPMViewport::CacheOnBackdrop(juce::Colour colour)
{
    CacheWithLiveMeters(StaticImageCache::Install(*this, colour));
}

void DSPMViewport::CacheWithLiveMeters(StaticImageCache& cache)
{
    // Shared by the constructor and CacheOnBackdrop(), so both ways of installing a cache register
    // the same meters as live.
    for (auto* strip : strips)
        cache.AddLive(strip->GetFader().GetMeter());
}

void DSPMViewport::SetPage(int first, int perPage)
{
    firstChannel = first;
    channelsPerPage = perPage;
    // Called directly because a page change leaves the viewport's size as it is, so no resize
    // would follow by itself.
    resized();
}

void DSPMViewport::UpdateActiveStrips()
{
    JUCE_ASSERT_MESSAGE_THREAD
    model.Lock();
    // The lock keeps the transport state, track count and track list consistent with each other
    // while they are read; no return may be added before Unlock().
    const ActiveSet active = ActiveStrips(model.state);
    for (int channel = 0; channel < strips.size(); ++channel)
        strips.getUnchecked(channel)->SetActive(active[static_cast<size_t>(channel)]);
    model.Unlock();
}

void DSPMViewport::paint(juce::Graphics&) {}

void DSPMViewport::resized()
{
    // Also keeps the division below from dividing by zero.
    if (channelsPerPage < 1)
        return;
    // The fraction is kept until each position is cut to a pixel, so errors don't add up: 1000
    // pixels for 24 strips give columns of 41.67, while whole columns of 41 would leave 16 pixels
    // unused.
    const float column = static_cast<float>(getWidth()) / static_cast<float>(channelsPerPage);
    float x = 0.0f;
    for (int channel = 0; channel < strips.size(); ++channel)
    {
        auto* strip = strips.getUnchecked(channel);
        const bool shown = channel >= firstChannel && channel < firstChannel + channelsPerPage;
        strip->setVisible(shown);
        if (!shown)
            continue;
        // Leaves 2 pixels on either side; `x` advances for shown strips only, so the first channel
        // of any page starts at the left edge.
        strip->setBounds(static_cast<int>(x + 2), 0, std::max(0, static_cast<int>(column - 4)), getHeight());
        x += column;
    }
}

// ---------------------------------------------------------------------------
// DSPMixerPanel

DSPMixerPanel::DSPMixerPanel(ViewHost& host) : BaseView(1, "Mixer"), model(host.GetModel()), viewport(host)
{
    Icon = MixerIcon();
    addAndMakeVisible(viewport);
    // Joined last, when the strips exist, because a callback needs one to pass its value to.
    model.AddStatusListener(this);
    model.AddMixerListener(this);
    model.AddMetersListener(this);
}

DSPMixerPanel::~DSPMixerPanel()
{
    // A model outliving its views would otherwise call a freed page.
    model.RemoveMetersListener(this);
    model.RemoveMixerListener(this);
    model.RemoveStatusListener(this);
}

void DSPMixerPanel::OnStatusChanged()
{
    viewport.UpdateActiveStrips();
}

void DSPMixerPanel::OnSoloChanged(int channel)
{
    // The check protects both the unchecked strip lookup and the index into the model's array; the
    // other channel callbacks rely on it in the same way.
    if (IsChannel(channel))
        viewport.GetStrip(channel).SetSolo(model.state.solo[static_cast<size_t>(channel)]);
}

void DSPMixerPanel::OnMuteChanged(int channel)
{
    if (IsChannel(channel))
        viewport.GetStrip(channel).SetMute(model.state.mute[static_cast<size_t>(channel)]);
}

void DSPMixerPanel::OnPanChanged(int channel)
{
    if (IsChannel(channel))
        viewport.GetStrip(channel).SetPanValue(model.state.pan[static_cast<size_t>(channel)]);
}

void DSPMixerPanel::OnFaderChanged(int channel)
{
    if (IsChannel(channel))
        viewport.GetStrip(channel).GetFader().SetValue(model.state.fader[static_cast<size_t>(channel)], false);
}

void DSPMixerPanel::OnMeterLevel(int channel, int level, bool overflow)
{
    if (IsChannel(channel))
        viewport.GetStrip(channel).GetFader().SetLevel(level, overflow);
}

void DSPMixerPanel::OnViewSelector_PageChanged(int first, int perPage)
{
    viewport.SetPage(first, perPage);
}

void DSPMixerPanel::resized()
{
    viewport.setBounds(getLocalBounds());
}

void DSPMixerPanel::LieOnBackdrop(juce::Colour colour)
{
    viewport.CacheOnBackdrop(colour);
}
