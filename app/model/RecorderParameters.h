#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The recorder's parameter numbers (commands and reports share them), the
    pages they live on and their value encodings. */
namespace RecorderParameters
{

/** The model's five outputs, in creation order; each connects to the
    recorder's input of the same number. */
enum class Page
{
    Status = 0,      // 0xF0xx, input #0
    Meters = 1,      // 0xE000-0xE017, input #1
    Controllers = 2, // 0xD0xx, input #2
    Files = 3,       // 0xC0xx, input #3
    Settings = 4,    // 0xB000-0xB3FF, input #4
};

/** The page a number is sent on and collected from, by its high byte;
    false for a number on no page. */
bool PageOfParameter(uint16_t number, Page& page) noexcept;

constexpr int kChannelCount = 24;

// Settings (output "Settings").
constexpr uint16_t kClockSource = 0xB000;
constexpr uint16_t kFootswitch = 0xB001;
constexpr uint16_t kDateTime = 0xB002;
constexpr uint16_t kDHCP = 0xB003;
constexpr uint16_t kStaticIP = 0xB004;
constexpr uint16_t kSubnetMask = 0xB005;
constexpr uint16_t kSampleRate = 0xB102;
constexpr uint16_t kResolution = 0xB103;
constexpr uint16_t kTrackCount = 0xB104;
constexpr uint16_t kPreRecording = 0xB105;
constexpr uint16_t kAutoPlay = 0xB200;
constexpr uint16_t kOutputAttenuation = 0xB201;
constexpr uint16_t kMIDIOffset = 0xB202;
constexpr uint16_t kPlaybackMode = 0xB203;
constexpr uint16_t kStereoOut96k = 0xB204;
constexpr uint16_t kStereoOut48k = 0xB205;
constexpr uint16_t kPostFader = 0xB207;
constexpr uint16_t kFormatDrive = 0xB210;
constexpr uint16_t kSaveSettings = 0xB211;
constexpr uint16_t kLoadSettings = 0xB212;
constexpr uint16_t kMADIInput = 0xB300;
constexpr uint16_t kMADIMode = 0xB301;
constexpr uint16_t kMADIFrame = 0xB302;
constexpr uint16_t kMADI48kOut = 0xB310;           // + block 0-7
constexpr uint16_t kMADI96kOut = 0xB320;           // + block 0-3
constexpr uint16_t kMADIInputAssignment = 0xB330;  // + block 0-2
constexpr int kMADI48kBlocks = 8;
constexpr int kMADI96kBlocks = 4;
constexpr int kMADIInputBlocks = 3;

// Files (output "Files").
constexpr uint16_t kBrowseItem = 0xC003;
constexpr uint16_t kBrowserEntryTypes = 0xC004;
constexpr uint16_t kDeleteFile = 0xC010;

// Transport and mixer (output "Controllers"); channels 0-23 are added.
constexpr uint16_t kTransportKey = 0xD000;
constexpr uint16_t kLocate = 0xD001;
constexpr uint16_t kLoopStart = 0xD002;
constexpr uint16_t kLoopEnd = 0xD003;
constexpr uint16_t kPlaylistItem = 0xD008;
constexpr uint16_t kExitPlaylist = 0xD009;
constexpr uint16_t kSolo = 0xD010;
constexpr uint16_t kMute = 0xD030;
constexpr uint16_t kPan = 0xD050;
constexpr uint16_t kFader = 0xD070;
constexpr uint16_t kSaveMixerToSong = 0xD088;

// Meters (output "Meters").
constexpr uint16_t kMeterLevel = 0xE000; // + channel

// Status (output "Status").
constexpr uint16_t kSongName = 0xF000;
constexpr uint16_t kNextSongName = 0xF001;
constexpr uint16_t kSongLength = 0xF002;
constexpr uint16_t kSongSampleRate = 0xF003;
constexpr uint16_t kSongResolution = 0xF004;
constexpr uint16_t kSongTrackFormat = 0xF005;
constexpr uint16_t kRemainingTime = 0xF006;
constexpr uint16_t kElapsedTime = 0xF007;
constexpr uint16_t kLoopStartTime = 0xF008;
constexpr uint16_t kLoopEndTime = 0xF009;
constexpr uint16_t kSongTracks = 0xF00A;
constexpr uint16_t kSongMarkers = 0xF00B;
constexpr uint16_t kStatusSwitch = 0xF00C;
constexpr uint16_t kTransportState = 0xF010;
constexpr uint16_t kPreRecordState = 0xF011;
constexpr uint16_t kPlaybackActivity = 0xF012;
constexpr uint16_t kPositionFlag = 0xF013;
constexpr uint16_t kStatusText = 0xF020;
constexpr uint16_t kStatusValue1 = 0xF021; // to 0xF024
constexpr uint16_t kPlaylistName = 0xF030;
constexpr uint16_t kPlaylistEntryState = 0xF032;
constexpr uint16_t kPlaylistEntryNumber = 0xF033;
constexpr uint16_t kRecorderClock = 0xF040;
constexpr uint16_t kOperationStatus = 0xF050;
constexpr uint16_t kDeviceErrors = 0xF060;

/** The seven selector parameters whose option lists the model collects. */
constexpr uint16_t kOptionListParameters[] = {kClockSource, kFootswitch,  kBrowseItem, kBrowserEntryTypes,
                                              kPlaylistItem, kSongTracks, kSongMarkers};

/** Transport keys of 0xD000. */
enum TransportKey
{
    kKeyBack = 1,
    kKeyForward = 2,
    kKeyStop = 3,
    kKeyPlay = 4,
    kKeyRecord = 5,
};

/** Operation status codes of 0xF050. */
enum OperationStatus
{
    eOPS_FormatStarted = 1,
    eOPS_FormatFailed = 2,
    eOPS_FormatSuccessful = 3,
    eOPS_GeneralInactive = 256,
    eOPS_GeneralStarted = 257,
    eOPS_GeneralFailed = 258,
    eOPS_GeneralSuccessful = 259,
    eOPS_PlaylistLoadingStarted = 513,
    eOPS_PlaylistLoadingFailed = 514,
    eOPS_PlaylistLoadingSuccessful = 515,
};

constexpr int kResetTransportState = 7;

/** The leading decimal integer of a text: optional white space, an optional
    sign, digits; 0 when there is none. Saturates at the int range. */
int IntegerOfText(const juce::String& text) noexcept;

/** "%02d:%02d:%02d" of hours (not wrapped, any number of digits), minutes
    and seconds, by truncating division; a negative count shows 00:00:00. */
juce::String FormatSecondsAsTime(int seconds);

/** 0xB201: dB limited to at most 0; below -30 sends 0, else
    (dB + 30) * 65535 / 30 in integers. */
uint16_t EncodeOutputAttenuation(int decibels) noexcept;
/** The reported value back to whole dB, -30 to 0, rounded to nearest. */
int DecodeOutputAttenuation(uint16_t value) noexcept;

/** 0xB202: milliseconds limited to at most 1000; below -1000 sends 0, else
    (ms + 1000) * 65535 / 2000 in integers. */
uint16_t EncodeMIDIOffset(int milliseconds) noexcept;
/** The reported value back to whole milliseconds, rounded to nearest, so a
    sent value reads back unchanged. */
int DecodeMIDIOffset(uint16_t value) noexcept;

/** 0xB002: local year - 2000, month, day, hours, minutes, seconds joined by
    ":" without leading zeros ("17:7:28:9:5:0"). */
juce::String FormatRecorderDateTime(const juce::Time& time);

/** 0xF040: exactly six ":"-separated integers to local calendar time in
    milliseconds since 1970; false (nothing stored) for another count. */
bool ParseRecorderClock(const juce::String& text, juce::int64& millisecondsSince1970);

/** The fixed text of a transport state (0xF010); empty for 7-10 and others. */
juce::String TransportStateText(int state);
/** The text of a pre-record state (0xF011); empty for unlisted values. */
juce::String PreRecordStateText(int state);
/** The name of a clock source value (0xB000): "Internal Clock", "Wordclock",
    "Digital I/O", "PTP", else "?". */
juce::String ClockSourceName(int value);
/** The format status a code of 0xF050 leaves: codes 1-3 set it, others keep
    the previous one. */
int FormatStatusAfter(int operationStatus, int previousFormatStatus) noexcept;

/** A recorder text made safe for one log line: control characters become
    "?". */
juce::String PrintableForLog(const juce::String& text);

} // namespace RecorderParameters
