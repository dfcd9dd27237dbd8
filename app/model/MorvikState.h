#pragma once

#include "app/model/RecorderParameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** One option of the playlist list (0xD008): "title|subtitle|n1|n2". */
struct MorvikPlaylistItem
{
    uint16_t value = 0;
    juce::String title;
    juce::String subtitle;
    int number1 = 0;
    int number2 = 0;

    /** Four "|"-separated parts fill the texts and numbers; any other count
        leaves them empty and 0. */
    static MorvikPlaylistItem FromOption(uint16_t value, const juce::String& text);
};

/** One option of the browser list (0xC003). */
struct BrowserEntry
{
    uint16_t value = 0;      // sent back by BrowseItem and DeleteFile
    uint16_t typedValue = 0; // the value until 0xC004 gives the type-coded one
    juce::String text;       // the recorder's path text
    juce::String name;       // after the last "/", or the whole text

    static BrowserEntry FromOption(uint16_t value, const juce::String& text);
};

/** Every value the selected recorder reports, with the field names the views
    read. Written on the protocol thread under the host's core lock (the
    message thread in Demo Mode); views read texts, lists and fields that
    belong together under Morvik::Lock. `lock` guards the property texts. */
struct MorvikState
{
    MorvikState();

    /** Back to the values a new selection starts from; keeps recorderTime,
        deviceErrors, clockSourceName and the three MADI assignment arrays. */
    void Reset();

    /** Replaces a property text under `lock`; true when it changed. */
    bool SetTextIfChanged(const juce::String& text, juce::String& field);
    juce::String GetIPAddress() const;
    juce::String GetFirmwareVersion() const;

    bool IsStopped() const noexcept { return transportState == 0 || transportState == 1; }
    bool IsPlaying() const noexcept { return transportState == 2 || transportState == 4 || transportState == 5; }
    bool IsRecording() const noexcept { return transportState == 3 || transportState == 6; }
    bool IsNotRecording() const noexcept { return IsStopped() || IsPlaying(); }
    bool IsDeviceUnavailable() const noexcept
    {
        return transportState == 7 || transportState == 8 || transportState == 10;
    }
    bool IsPlaybackInProgress() const noexcept { return playbackActivity == 2 || playbackActivity == 3; }

    juce::CriticalSection lock;

    // Song (0xF000-0xF005).
    juce::String songName, nextSongName, songSampleRateText, songResolutionText, songTrackText;
    int songLength = 0;
    int songTrackCount = 24;

    // Transport (0xF010-0xF013) and status (0xF020-0xF024, 0xF040, 0xF060).
    int transportState = RecorderParameters::kResetTransportState;
    juce::String transportStateText;
    bool selectorF00C = false;
    int playbackActivity = 1;
    int preRecordState = 0;
    juce::String preRecordStateText;
    juce::Array<int> markerSeconds;
    juce::Array<int> trackValues;
    bool trackListReceived = false;
    juce::int64 recorderTime = 0;
    juce::String statusText;
    int statusValue1 = 0, statusValue2 = 0, statusValue3 = 0, statusValue4 = 0;
    /** Set by the first 0xF022 after a reset: until then the time left is
        unknown (and must not read as a full disk). */
    bool statusValue2Reported = false;
    juce::String deviceErrors;

    // Position (0xF006-0xF009).
    int remainingSeconds = 0, elapsedSeconds = 0, loopStartSeconds = 0, loopEndSeconds = 0;
    juce::String remainingText, elapsedText, loopStartText, loopEndText;
    bool positionFlag = false;

    // Playlist (0xD008, 0xF030-0xF033).
    int playlistItem = 0;
    juce::String playlistName;
    int playlistEntryState = 0, playlistEntryNumber = 0;
    juce::OwnedArray<MorvikPlaylistItem> playlistItems;

    // Operations (0xF050).
    int operationStatus = RecorderParameters::eOPS_GeneralInactive;
    int formatStatus = 0;

    // Files (0xC003, 0xC004).
    juce::OwnedArray<BrowserEntry> browserEntries;

    // Settings (0xB0xx-0xB2xx).
    juce::Array<int> clockSourceValues, footswitchValues;
    int outputAttenuation = 0, midiOffset = 0;
    juce::String outputAttenuationText, midiOffsetText;
    int clockSource = 0;
    juce::String clockSourceText, clockSourceName;
    int footswitch = 0;
    juce::String footswitchText;
    int dhcpMode = 0; // 1 on, 2 off, 0 not reported
    juce::String staticIP, subnetMask;
    int sampleRate = 0, resolution = 0, trackCount = 0;
    juce::String sampleRateText, resolutionText, trackCountText;
    bool preRecording = true, autoPlay = false;
    int playbackMode = 0;
    juce::String playbackModeText;
    int stereoOut96k = 1, stereoOut48k = 1;
    juce::String stereoOut96kText, stereoOut48kText;
    int postFader = 0; // 2 on, 1 off, 0 not reported
    juce::String firmwareVersion, ipAddress, macAddress; // under `lock`
    bool rebootNeeded = false;

    // MADI (0xB300-0xB332).
    bool madiPresent = false;
    int madiInput = 0, madiMode = 0, madiFrame = 0;
    std::array<int, RecorderParameters::kMADI48kBlocks> madi48kOut{};
    std::array<int, RecorderParameters::kMADI96kBlocks> madi96kOut{};
    std::array<int, RecorderParameters::kMADIInputBlocks> madiInputAssignment{};

    // Mixer (0xD010-0xD077).
    std::array<uint16_t, RecorderParameters::kChannelCount> pan{}, fader{};
    std::array<bool, RecorderParameters::kChannelCount> solo{}, mute{};

    /** Seconds of the locate point kept for the next transport key; -1 none. */
    float pendingLocatePoint = -1.0f;

    JUCE_DECLARE_NON_COPYABLE(MorvikState)
};

/** A parameter-value report as the outputs deliver it. */
struct ValueReport
{
    enum class Kind
    {
        Modifier,
        Selector,
        Text,
    };
    Kind kind = Kind::Text;
    uint16_t number = 0;
    uint16_t value = 0;   // selector value, or the modifier record's first 16 bits
    juce::String text;    // text value, item text or modifier text
    uint16_t flags = 0;   // the text report's flag word

    static ValueReport Selector(uint16_t number, uint16_t value, const juce::String& itemText = {})
    {
        return {Kind::Selector, number, value, itemText, 0};
    }
    static ValueReport Modifier(uint16_t number, uint16_t value, const juce::String& text = {})
    {
        return {Kind::Modifier, number, value, text, 0};
    }
    static ValueReport Text(uint16_t number, const juce::String& text, uint16_t flags = 0)
    {
        return {Kind::Text, number, 0, text, flags};
    }
};

/** What a report asks of the model beyond the stored fields: the listener
    calls to follow (through the asynchronous update) and the direct paths. */
struct ReportEffect
{
    enum Change : uint32_t
    {
        kStatus = 1u << 0,
        kErrors = 1u << 1,
        kPosition = 1u << 2,
        kPlaylistStatus = 1u << 3,
        kOperationStatus = 1u << 4,
        kMADI = 1u << 5,
        kSettings = 1u << 6,
        kSolo = 1u << 7,   // of `channel`
        kMute = 1u << 8,   // of `channel`
        kPan = 1u << 9,    // of `channel`
        kFader = 1u << 10, // of `channel`
    };
    uint32_t changes = 0;
    int channel = -1;
    /** The transport state left 0 or 1: the overflow marks are reset. */
    bool resetOverflow = false;
    /** A meter level (0xE000+channel) with this linear value: the meter path. */
    bool meterLevel = false;
    uint16_t meterValue = 0;

    bool IsNothing() const noexcept { return changes == 0 && !resetOverflow && !meterLevel; }
};

/** Stores a report into the state as the recorder's parameter table says and
    tells what follows. A number or kind the table does not name changes
    nothing. The caller holds the host's core lock (protocol thread), or is
    the emulation on the message thread. */
ReportEffect ApplyReport(MorvikState& state, const ValueReport& report);
