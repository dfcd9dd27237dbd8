/*
 * Shows the recorder's channel levels as a row of meters over one shared scale and enables the
 * channels in use. The constructor builds the meters first and joins the model's listener lists
 * afterwards. From then on levels go straight from the model to a meter, while a status change
 * recomputes the active set. resized sets slotWidth, which paint and the number helpers read, so
 * the numbers follow the meters' layout.
 */
#include "app/widgets/MeterBridge.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/StaticImageCache.h"

#include <algorithm>
#include <bitset>

namespace
{

/** Which channels the recorder's state makes active. Caller holds the model's lock. */
std::bitset<MeterBridge::kMeterCount> ActiveChannels(const MorvikState& state)
{
    // Three cases: while playing with a track list, the listed tracks; while playing without one,
    // or with the device unavailable, all channels; otherwise the first trackCount channels, so a
    // trackCount of 8 sets 0 to 7.
    std::bitset<MeterBridge::kMeterCount> active;
    if (state.IsPlaying() && state.trackListReceived)
    {
        // Entries outside the channel range are skipped, since std::bitset::set throws on a bad
        // index.
        for (const int track : state.trackValues)
            if (track >= 0 && track < MeterBridge::kMeterCount)
                active.set(static_cast<size_t>(track));
    }
    else if (state.IsPlaying() || state.IsDeviceUnavailable())
        active.set();
    else
        for (int channel = 0; channel < std::min(state.trackCount, MeterBridge::kMeterCount); ++channel)
            active.set(static_cast<size_t>(channel));
    return active;
}

} // namespace

MeterBridge::MeterBridge(Morvik& recorder) : model(recorder)
{
    setInterceptsMouseClicks(false, true);
    addChildComponent(scale);
    scale.setVisible((options & kScaleVisible) != 0);
    for (auto& meter : meters)
    {
        meter = std::make_unique<Meter>(scale);
        addAndMakeVisible(*meter);
    }
    // Joined only now that the meters exist, as OnMeterLevel may come from another thread at once
    // and dereferences them.
    model.AddStatusListener(this);
    model.AddMetersListener(this);
    OnStatusChanged();
}

MeterBridge::~MeterBridge()
{
    // A model outliving its views would otherwise call a freed bridge.
    model.RemoveMetersListener(this);
    model.RemoveStatusListener(this);
}

void MeterBridge::OnMeterLevel(int channel, int level, bool overflow)
{
    if (channel < 0 || channel >= kMeterCount)
        return;
    meters[static_cast<size_t>(channel)]->SetLevel(level, overflow);
}

void MeterBridge::OnStatusChanged()
{
    // The lock covers only the copy into a bitset; setEnabled runs component callbacks and is kept
    // outside it.
    JUCE_ASSERT_MESSAGE_THREAD
    model.Lock();
    const auto active = ActiveChannels(model.state);
    model.Unlock();
    for (size_t channel = 0; channel < meters.size(); ++channel)
        meters[channel]->setEnabled(active[channel]);
}

void MeterBridge::resized()
{
    const int width = getWidth();
    const int numbers = (options & kChannelNumbers) != 0 ? kNumbersHeight : 0;
    const int length = std::max(1, getHeight() - numbers - kTop);
    const int column = std::max(width / 25, 2);
    scale.SetLabelColumnWidth(column);
    scale.setBounds(getLocalBounds());
    scale.SetScaleArea(*this, kTop, length);

    const int meterWidth = DisplayLayout::getInstance()->SmallMargin;
    // A width of 500 gives columns of 20 and a slot of 460 / 24 = 19.17 pixels. x adds up in float
    // and is cut to whole pixels per meter, so the rounding does not pile up across the row.
    slotWidth = static_cast<float>(width - 2 * column) / static_cast<float>(kMeterCount);
    const float offset = (slotWidth - static_cast<float>(meterWidth)) * 0.5f;
    float x = offset + static_cast<float>(column);
    for (auto& meter : meters)
    {
        meter->setBounds(static_cast<int>(x), kTop, meterWidth, length);
        x += slotWidth;
    }
}

void MeterBridge::CacheOnBackdrop(juce::Colour colour)
{
    auto& cache = StaticImageCache::Install(*this, colour);
    for (auto& meter : meters)
        cache.AddLive(*meter);
}

int MeterBridge::NumberHeight() const
{
    return (getHeight() - NumberTop()) * 9 / 10;
}

juce::Font MeterBridge::NumberFont() const
{
    return DisplayLayout::getInstance()->BoldFont.withHeight(static_cast<float>(std::max(NumberHeight(), 1)));
}

int MeterBridge::NumberTop() const
{
    return meters.front() != nullptr ? meters.front()->getBottom() : getHeight() - 20;
}

bool MeterBridge::IsNarrow() const
{
    return slotWidth <= NumberFont().getStringWidthFloat("00") + 4.0f;
}

bool MeterBridge::IsNumbered(int channel) const
{
    return !IsNarrow() || channel == 0 || channel % 4 == 3;
}

void MeterBridge::paint(juce::Graphics& g)
{
    // No room under the meters: no numbers.
    if ((options & kChannelNumbers) == 0 || NumberHeight() <= 0)
        return;
    const float top = static_cast<float>(NumberTop());
    const float height = static_cast<float>(NumberHeight());
    const float column = static_cast<float>(scale.GetLabelColumnWidth());
    g.setColour(DisplayLayout::getInstance()->NeutralColour);
    g.setFont(NumberFont());
    for (int channel = 0; channel < kMeterCount; ++channel)
    {
        if (!IsNumbered(channel))
            continue;
        // The box reaches one slot beyond either side of the channel's own, so it stays centred on
        // that slot and leaves two digits room when slots are narrow.
        const float left = static_cast<float>(static_cast<int>(column + static_cast<float>(channel) * slotWidth));
        g.drawText(juce::String(channel + 1), juce::Rectangle<float>(left - slotWidth, top, 3.0f * slotWidth, height),
                   juce::Justification::centred, false);
    }
}
