#pragma once

#include "app/model/Morvik.h"
#include "app/widgets/LogScale.h"
#include "app/widgets/Meter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The recorder's 24 channel meters side by side over one scale, numbered
    underneath; fed by the model. Message thread, except OnMeterLevel. */
class MeterBridge : public juce::Component, public Morvik::StatusListener, public Morvik::MetersListener
{
public:
    static constexpr int kMeterCount = Morvik::kChannelCount;
    /** Options: bit 1 numbers under the meters, bit 2 the scale shown. */
    static constexpr int kChannelNumbers = 2;
    static constexpr int kScaleVisible = 4;
    /** Pixels above the 0 dB end, and reserved for the numbers. */
    static constexpr int kTop = 10;
    static constexpr int kNumbersHeight = 16;

    /** Builds the scale and the meters and joins the model's status and meter
        listeners (`model` not owned; it outlives the bridge). */
    explicit MeterBridge(Morvik& model);
    /** Leaves both listener lists. */
    ~MeterBridge() override;

    /** Any thread (the protocol thread with the core lock held): hands the
        level to the channel's meter, touching no component. Channels outside
        0..23 are ignored. */
    void OnMeterLevel(int channel, int level, bool overflow) override;

    /** Enables the meters of the active channels. Message thread. */
    void OnStatusChanged() override;

    const LogScale& GetScale() const noexcept { return scale; }
    Meter& GetMeter(int channel) { return *meters[static_cast<size_t>(channel)]; }
    /** The horizontal pitch of the meters in pixels. */
    float GetSlotWidth() const noexcept { return slotWidth; }
    /** Whether only channels 1, 4, 8, ..., 24 are numbered. */
    bool IsNarrow() const;
    /** Whether channel `channel` (0..23) carries a number under its meter. */
    bool IsNumbered(int channel) const;

    /** Caches the bridge as lying on plain `colour`, the meters painted over
        the image directly (see StaticImageCache). Message thread. */
    void CacheOnBackdrop(juce::Colour colour);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    int NumberHeight() const;
    juce::Font NumberFont() const;
    int NumberTop() const;

    Morvik& model;
    const int options = kChannelNumbers | kScaleVisible;
    LogScale scale{true, false};
    std::array<std::unique_ptr<Meter>, kMeterCount> meters;
    float slotWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterBridge)
};
