#pragma once

#include "app/model/MorvikState.h"

#include <juce_events/juce_events.h>

#include <array>
#include <memory>
#include <vector>

/** Demo Mode's recorder: answers the model's setters by storing the value
    and reporting it back as a recorder would, animates the meters and offers
    a small file tree with songs and a playlist. Message thread only. */
class PlatformEmulation : private juce::Timer
{
  public:
    /** What the emulation needs of the model. */
    class Owner
    {
      public:
        virtual ~Owner() = default;
        /** Hands a report to the model's receivers with the null identity as
            its sender. */
        virtual void ReceiveDemoReport(const ValueReport& report) = 0;
        /** 24 raw linear levels, mapped by the meter law. */
        virtual void SetMeterValues(const std::array<uint16_t, RecorderParameters::kChannelCount>& values) = 0;
        /** The state whose lists the emulation writes directly. */
        virtual MorvikState& GetState() = 0;
        /** The host's core lock, when there is a host (nothing otherwise). */
        virtual void Lock() = 0;
        virtual void Unlock() = 0;
        virtual void NotifyStatusChanged() = 0;
        virtual void NotifyBrowserChanged() = 0;
        virtual void NotifyPlaylistItemsChanged() = 0;
        /** The device (bit 1) or network (bit 2) information changed. */
        virtual void SetDirtyFlags(int bits) = 0;
    };

    struct DemoNode
    {
        enum Kind
        {
            kFolder = 0x1000,
            kStereoSong = 0x2000,
            kMultitrackSong = 0x3000,
            kPlaylist = 0x5000,
        };
        int kind = kFolder;
        juce::String name;
        int length = 0;
        int rateCode = 1;
        int bits = 24;
        juce::Array<int> tracks;
        juce::Array<int> markers;
        int playlistNumber1 = 0;
        int playlistNumber2 = 0;
        DemoNode* parent = nullptr;
        std::vector<std::unique_ptr<DemoNode>> children;

        juce::String GetPath() const;
        bool IsSong() const noexcept { return kind == kStereoSong || kind == kMultitrackSong; }
    };

    /** Builds the first state, the tree, and reports it all. The owner
        outlives the emulation. */
    explicit PlatformEmulation(Owner& owner);
    ~PlatformEmulation() override;

    void SetClockSource(int index);
    void SetFootswitch(int index);
    void SetDateTime(const juce::Time& time);
    void SetDHCP(bool on);
    void SetStaticIP(const juce::String& text);
    void SetSubnetMask(const juce::String& text);
    void SetSampleRate(int index);
    void SetResolution(int index);
    void SetTrackCount(int index);
    void SetPreRecording(bool on);
    void SetAutoPlay(bool on);
    void SetOutputAttenuation(int decibels);
    void SetPlaybackMode(int index);
    void SetStereoOutputs96k(int index);
    void SetStereoOutputs48k(int index);
    void SetMultitrackOutPostFader(bool on);
    void SetMADIInput(int index);
    void SetMADIMode(int index);
    void SetMADIFrame(int index);
    void SetMADI48kOut(int block, int index);
    void SetMADI96kOut(int block, int index);
    void SetMADIInputAssignment(int block, int index);
    void ToggleSolo(int channel);
    void ToggleMute(int channel);
    void SetPan(int channel, int value);
    void SetFaderLevel(int channel, int value);
    void Locate(int seconds);
    void SetLoopStart(int seconds);
    void SetLoopEnd(int seconds);
    void BrowseItem(int value);
    /** Leaves playlist mode and loads the current song again. */
    void ReloadCurrentSong();

    const DemoNode& GetRoot() const noexcept { return root_; }
    const DemoNode* GetCurrentSong() const noexcept { return currentSong_; }
    const DemoNode* GetCurrentFolder() const noexcept { return currentFolder_; }
    bool IsPlaylistMode() const noexcept { return playlistMode_; }

    /** The demo's item text of a selector value, or empty when it has none. */
    static juce::String ItemText(uint16_t number, int value);

  private:
    void timerCallback() override;

    void ReportSelector(uint16_t number, int value, const juce::String& text);
    void ReportSelector(uint16_t number, int value) { ReportSelector(number, value, ItemText(number, value)); }
    void ReportModifier(uint16_t number, int value, const juce::String& text = {});
    void ReportText(uint16_t number, const juce::String& text);
    void ReportNumber(uint16_t number, int value) { ReportText(number, juce::String(value)); }

    void SetTransportState(int state);
    void SetPreRecordState();
    void SetF012Value(int value);
    void SetPlaylistPosition(int entryState, int number);
    void SelectFirstPlaylistItem();
    void FeedPlaylistName(const juce::String& name);

    void BuildDemoTree();
    DemoNode& AddNode(DemoNode& parent, int kind, const juce::String& name);
    DemoNode& AddSong(DemoNode& parent, int kind, const juce::String& name, int length, int trackCount,
                      int markerCount, int playlistNumber1, int playlistNumber2);
    void LoadSong(DemoNode& song);
    void ShowFolder();
    void BuildPlaylist();

    /** Holds the owner's host lock for a scope. */
    struct ScopedOwnerLock
    {
        explicit ScopedOwnerLock(Owner& o) : owner(o) { owner.Lock(); }
        ~ScopedOwnerLock() { owner.Unlock(); }
        Owner& owner;
    };

    Owner& owner_;
    juce::Random random_;
    juce::Random markerRandom_;

    // The recorder's values as the emulation keeps them.
    int clockSource_ = 0, footswitch_ = 0, sampleRate_ = 0, resolution_ = 0, trackCount_ = 0;
    bool dhcp_ = false, preRecording_ = false, autoPlay_ = false, postFader_ = false;
    juce::String staticIP_, subnetMask_;
    int outputAttenuation_ = 0;
    uint16_t outputAttenuationValue_ = 0;
    int playbackMode_ = 0, stereoOut96k_ = 0, stereoOut48k_ = 0;
    int madiInput_ = 0, madiMode_ = 0, madiFrame_ = 0;
    std::array<int, RecorderParameters::kMADI48kBlocks> madi48kOut_{};
    std::array<int, RecorderParameters::kMADI96kBlocks> madi96kOut_{};
    std::array<int, RecorderParameters::kMADIInputBlocks> madiInputAssignment_{};
    std::array<int, RecorderParameters::kChannelCount> pan_{}, fader_{};
    std::array<bool, RecorderParameters::kChannelCount> solo_{}, mute_{};
    int transportState_ = 0, preRecordState_ = 0, playbackActivity_ = 0;
    int position_ = 0, loopStart_ = 0, loopEnd_ = 0;
    juce::Time clockTime_;

    DemoNode root_;
    DemoNode* currentFolder_ = &root_;
    DemoNode* currentSong_ = nullptr;
    bool playlistMode_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlatformEmulation)
};
