/*
 * Holds the model of one recorder and turns each incoming value report into stored fields plus a
 * ReportEffect saying what follows. ApplyReport offers a report first to the channel ranges, then
 * to the MADI blocks, and last to a table that maps a single number to an expected kind and a
 * handler. Handlers write plain fields of the shared MorvikState and add change bits; they call no
 * listener themselves. Reset puts the state back to its starting values, and the small accessors
 * copy or replace property texts under the state's own lock. The two FromOption builders turn list
 * option texts into entries.
 */
#include "app/model/MorvikState.h"

#include <algorithm>
#include <map>

using namespace RecorderParameters;

MorvikPlaylistItem MorvikPlaylistItem::FromOption(uint16_t value, const juce::String& text)
{
    MorvikPlaylistItem item;
    item.value = value;
    // Empty parts count as parts, so "Song||3|4" still gives four, with an empty subtitle and the
    // numbers 3 and 4. A title that itself contains "|" raises the count, and then only the value
    // is filled.
    const juce::StringArray parts = juce::StringArray::fromTokens(text, "|", "");
    if (parts.size() == 4)
    {
        item.title = parts[0];
        item.subtitle = parts[1];
        item.number1 = IntegerOfText(parts[2]);
        item.number2 = IntegerOfText(parts[3]);
    }
    return item;
}

BrowserEntry BrowserEntry::FromOption(uint16_t value, const juce::String& text)
{
    BrowserEntry entry;
    entry.value = value;
    // Starts out equal to value, so an entry carries a usable number before a type-coded one
    // arrives.
    entry.typedValue = value;
    entry.text = text;
    // "Songs/Live/Take1" becomes "Take1", and a text that ends in "/" gives an empty name. The
    // full path stays in text.
    entry.name = text.containsChar('/') ? text.fromLastOccurrenceOf("/", false, false) : text;
    return entry;
}

// Runs the same Reset as a new selection, so both start alike. The header's initial values repeat
// those in Reset; change a starting value in both places.
MorvikState::MorvikState()
{
    Reset();
}

// Takes `lock` only for the three property texts; every other field is written without it, so the
// caller's own locking has to cover them. A new field needs a line here, or its value carries over
// from one selection to the next.
void MorvikState::Reset()
{
    songName = nextSongName = songSampleRateText = songResolutionText = songTrackText = {};
    songLength = 0;
    songTrackCount = 24;
    transportState = kResetTransportState;
    transportStateText = {};
    selectorF00C = false;
    playbackActivity = 1;
    preRecordState = 0;
    preRecordStateText = {};
    // clearQuick empties the list but keeps its storage for the next fill.
    markerSeconds.clearQuick();
    trackValues.clearQuick();
    trackListReceived = false;
    statusText = {};
    statusValue1 = statusValue2 = statusValue3 = statusValue4 = 0;
    // Cleared together with the value, so the 0 stored above is not taken for a reported number.
    statusValue2Reported = false;
    remainingSeconds = elapsedSeconds = loopStartSeconds = loopEndSeconds = 0;
    remainingText = elapsedText = loopStartText = loopEndText = {};
    positionFlag = false;
    playlistItem = 0;
    playlistName = {};
    playlistEntryState = playlistEntryNumber = 0;
    // The array owns its items, so clearing deletes them. A pointer to an item taken earlier must
    // not be used after this; the same goes for browserEntries.
    playlistItems.clear();
    operationStatus = eOPS_GeneralInactive;
    formatStatus = 0;
    browserEntries.clear();
    clockSourceValues.clearQuick();
    footswitchValues.clearQuick();
    outputAttenuation = midiOffset = 0;
    outputAttenuationText = midiOffsetText = {};
    clockSource = 0;
    clockSourceText = {};
    footswitch = 0;
    footswitchText = {};
    dhcpMode = 0;
    staticIP = subnetMask = {};
    sampleRate = resolution = trackCount = 0;
    sampleRateText = resolutionText = trackCountText = {};
    preRecording = true;
    autoPlay = false;
    playbackMode = 0;
    playbackModeText = {};
    stereoOut96k = stereoOut48k = 1;
    stereoOut96kText = stereoOut48kText = {};
    postFader = 0;
    {
        // The inner block ends the lock as soon as the three texts are empty. A reader in
        // GetIPAddress or GetFirmwareVersion therefore gets either the old text or the empty one,
        // not a String in the middle of being assigned.
        const juce::ScopedLock scoped(lock);
        firmwareVersion = ipAddress = macAddress = {};
    }
    rebootNeeded = false;
    madiPresent = false;
    madiInput = madiMode = madiFrame = 0;
    pan.fill(0);
    fader.fill(0);
    solo.fill(false);
    mute.fill(false);
    // A negative number marks "none", because 0 seconds is a real position.
    pendingLocatePoint = -1.0f;
}

// Comparing and assigning happen under one lock, so no other writer using it can slip in between.
// The result lets a caller skip a notification when the same text arrives again. The field is
// passed by reference and should be one of the texts this state's lock guards.
bool MorvikState::SetTextIfChanged(const juce::String& text, juce::String& field)
{
    const juce::ScopedLock scoped(lock);
    if (field == text)
        return false;
    field = text;
    return true;
}

// Returns a copy made while the lock is still held, so the caller can keep the text after another
// thread replaces it.
juce::String MorvikState::GetIPAddress() const
{
    const juce::ScopedLock scoped(lock);
    return ipAddress;
}

juce::String MorvikState::GetFirmwareVersion() const
{
    const juce::ScopedLock scoped(lock);
    return firmwareVersion;
}

namespace
{

using Kind = ValueReport::Kind;
using Handler = void (*)(MorvikState&, const ValueReport&, ReportEffect&);

// One table entry: the kind a report must have and the function that stores it. The kind is
// checked in ApplyReport, so a handler can read value or text without testing it.
struct Row
{
    Kind kind;
    // A plain function pointer, so the lambdas in the table can't capture anything; all they need
    // comes through the three arguments.
    Handler handler;
};

// Rows of single numbers. Channel and block ranges are resolved before.
const std::map<uint16_t, Row>& SingleRows()
{
    // Built once, on the first call, and only read afterwards. Keys must be unique, since a map
    // keeps just one of two rows with the same number. A number inside a channel or MADI block
    // range would never reach this table.
    static const std::map<uint16_t, Row> rows = {
        // Settings.
        {kClockSource, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.clockSource = r.value;
             s.clockSourceText = r.text;
             // The name is derived from the number while the text is the recorder's own, so both
             // are refreshed together.
             s.clockSourceName = ClockSourceName(r.value);
             e.changes |= ReportEffect::kSettings;
         }}},
        {kFootswitch, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.footswitch = r.value;
             s.footswitchText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kDHCP, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             // Stores 1 or 2 instead of a bool, because 0 is kept for "not reported": value 0
             // gives 2, and any other value gives 1.
             s.dhcpMode = r.value != 0 ? 1 : 2;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kStaticIP, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.staticIP = r.text;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kSubnetMask, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.subnetMask = r.text;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kSampleRate, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.sampleRate = r.value;
             s.sampleRateText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kResolution, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.resolution = r.value;
             s.resolutionText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kTrackCount, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.trackCount = r.value;
             s.trackCountText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kPreRecording, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.preRecording = r.value != 0;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kAutoPlay, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.autoPlay = r.value != 0;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kOutputAttenuation, {Kind::Modifier, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             // The number is decoded from the raw 16 bits, while the text is kept as the report
             // delivers it.
             s.outputAttenuation = DecodeOutputAttenuation(r.value);
             s.outputAttenuationText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kMIDIOffset, {Kind::Modifier, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.midiOffset = DecodeMIDIOffset(r.value);
             s.midiOffsetText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kPlaybackMode, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             // Reads the 16 bits as signed, so 0xFFFF is stored as -1 and not as 65535.
             s.playbackMode = static_cast<int16_t>(r.value);
             s.playbackModeText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kStereoOut96k, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.stereoOut96k = r.value;
             s.stereoOut96kText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kStereoOut48k, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.stereoOut48k = r.value;
             s.stereoOut48kText = r.text;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kPostFader, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             // The coding runs opposite to dhcpMode: here on is 2 and off is 1, with 0 again left
             // for "not reported".
             s.postFader = r.value != 0 ? 2 : 1;
             e.changes |= ReportEffect::kSettings;
         }}},
        {kMADIInput, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.madiInput = r.value;
             // Any MADI report is taken as proof that the recorder has MADI. The flag then stays
             // set until Reset.
             s.madiPresent = true;
             e.changes |= ReportEffect::kMADI;
         }}},
        {kMADIMode, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.madiMode = r.value;
             s.madiPresent = true;
             e.changes |= ReportEffect::kMADI;
         }}},
        {kMADIFrame, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.madiFrame = r.value;
             s.madiPresent = true;
             e.changes |= ReportEffect::kMADI;
         }}},
        // Transport.
        {kPlaylistItem, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.playlistItem = r.value;
             e.changes |= ReportEffect::kPlaylistStatus;
         }}},
        // Status.
        {kSongName, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.songName = r.text;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kNextSongName, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.nextSongName = r.text;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kSongLength, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.songLength = IntegerOfText(r.text);
             e.changes |= ReportEffect::kStatus;
         }}},
        {kSongSampleRate, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.songSampleRateText = r.text;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kSongResolution, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.songResolutionText = r.text;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kSongTrackFormat, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.songTrackText = r.text;
             // The format can be a word or a number: "Stereo" in any letter case counts as 2
             // tracks, and "24" as 24.
             s.songTrackCount = r.text.equalsIgnoreCase("stereo") ? 2 : IntegerOfText(r.text);
             e.changes |= ReportEffect::kStatus;
         }}},
        {kRemainingTime, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.remainingSeconds = IntegerOfText(r.text);
             // The shown text is formatted from the parsed seconds, not copied from the report, so
             // number and text agree. The other three position times work the same way.
             s.remainingText = FormatSecondsAsTime(s.remainingSeconds);
             e.changes |= ReportEffect::kPosition;
         }}},
        {kElapsedTime, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.elapsedSeconds = IntegerOfText(r.text);
             s.elapsedText = FormatSecondsAsTime(s.elapsedSeconds);
             e.changes |= ReportEffect::kPosition;
         }}},
        {kLoopStartTime, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.loopStartSeconds = IntegerOfText(r.text);
             s.loopStartText = FormatSecondsAsTime(s.loopStartSeconds);
             e.changes |= ReportEffect::kPosition;
         }}},
        {kLoopEndTime, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.loopEndSeconds = IntegerOfText(r.text);
             s.loopEndText = FormatSecondsAsTime(s.loopEndSeconds);
             e.changes |= ReportEffect::kPosition;
         }}},
        {kStatusSwitch, {Kind::Selector, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.selectorF00C = r.value != 0;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kTransportState, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             // Must be read before the new state is stored, because IsStopped looks at
             // transportState. Going from 1 to 3 asks for the overflow reset; going from 3 to 1
             // does not.
             const bool wasStopped = s.IsStopped();
             s.transportState = IntegerOfText(r.text);
             s.transportStateText = TransportStateText(s.transportState);
             e.resetOverflow = wasStopped;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kPreRecordState, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.preRecordState = IntegerOfText(r.text);
             s.preRecordStateText = PreRecordStateText(s.preRecordState);
             e.changes |= ReportEffect::kStatus;
         }}},
        {kPlaybackActivity, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.playbackActivity = IntegerOfText(r.text);
             e.changes |= ReportEffect::kStatus;
         }}},
        {kPositionFlag, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.positionFlag = IntegerOfText(r.text) != 0;
             e.changes |= ReportEffect::kPosition;
         }}},
        {kStatusText, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.statusText = r.text;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kStatusValue1, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.statusValue1 = IntegerOfText(r.text);
             e.changes |= ReportEffect::kStatus;
         }}},
        {kStatusValue1 + 1, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.statusValue2 = IntegerOfText(r.text);
             // Set even when the reported number is 0, which lets a reader tell a real 0 from the
             // one left by Reset.
             s.statusValue2Reported = true;
             e.changes |= ReportEffect::kStatus;
         }}},
        {kStatusValue1 + 2, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.statusValue3 = IntegerOfText(r.text);
             e.changes |= ReportEffect::kStatus;
         }}},
        {kStatusValue1 + 3, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.statusValue4 = IntegerOfText(r.text);
             e.changes |= ReportEffect::kStatus;
         }}},
        {kPlaylistName, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.playlistName = r.text;
             e.changes |= ReportEffect::kPlaylistStatus;
         }}},
        {kPlaylistEntryState, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.playlistEntryState = IntegerOfText(r.text);
             e.changes |= ReportEffect::kPlaylistStatus;
         }}},
        {kPlaylistEntryNumber, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.playlistEntryNumber = IntegerOfText(r.text);
             e.changes |= ReportEffect::kPlaylistStatus;
         }}},
        {kRecorderClock, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             // A text that does not parse raises no change bit, so nobody is told of a new time.
             if (ParseRecorderClock(r.text, s.recorderTime))
                 e.changes |= ReportEffect::kStatus;
         }}},
        {kOperationStatus, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             constexpr uint16_t kRepeatFlag = 0x80;
             const int code = IntegerOfText(r.text);
             // Drops a repeated code unless the report carries the repeat flag. With code 5
             // stored, another 5 with flags 0 does nothing, but with flags 0x80 it is handled
             // again. After Reset the stored code is eOPS_GeneralInactive, so a first report of
             // that code without the flag is also dropped.
             if (code == s.operationStatus && (r.flags & kRepeatFlag) == 0)
                 return;
             s.operationStatus = code;
             // The new format status depends on the previous one as well as on the code, so these
             // reports must be applied in the order they arrive.
             s.formatStatus = FormatStatusAfter(code, s.formatStatus);
             e.changes |= ReportEffect::kOperationStatus;
         }}},
        {kDeviceErrors, {Kind::Text, [](MorvikState& s, const ValueReport& r, ReportEffect& e) {
             s.deviceErrors = r.text;
             e.changes |= ReportEffect::kErrors;
         }}},
    };
    return rows;
}

/** Channel rows (solo, mute, pan, fader) and the meters; false when the
    number is none of them. */
bool ApplyChannelReport(MorvikState& state, const ValueReport& report, ReportEffect& effect)
{
    struct Range
    {
        uint16_t base;
        Kind kind;
    };
    // Each range starts at its base and covers kChannelCount numbers. A range added here also
    // needs a case in the switch below, or it is treated as a meter level.
    static constexpr Range kRanges[] = {{kSolo, Kind::Selector}, {kMute, Kind::Selector},
                                        {kPan, Kind::Modifier},  {kFader, Kind::Modifier},
                                        {kMeterLevel, Kind::Modifier}};
    for (const Range& range : kRanges)
    {
        // The upper bound is exclusive: base + kChannelCount is already outside. This check also
        // keeps the channel index within the state's arrays.
        if (report.number < range.base || report.number >= range.base + kChannelCount)
            continue;
        // Returning true stops the search, so the later lookups don't see the number. The effect
        // is still untouched here, with channel at -1.
        if (report.kind != range.kind)
            return true; // a known number of the wrong kind: ignored
        const int channel = report.number - range.base;
        effect.channel = channel;
        switch (range.base)
        {
            case kSolo: state.solo[channel] = report.value != 0; effect.changes |= ReportEffect::kSolo; break;
            case kMute: state.mute[channel] = report.value != 0; effect.changes |= ReportEffect::kMute; break;
            case kPan: state.pan[channel] = report.value; effect.changes |= ReportEffect::kPan; break;
            case kFader: state.fader[channel] = report.value; effect.changes |= ReportEffect::kFader; break;
            // Meter levels are not kept in the state; the value travels only in the effect,
            // together with the channel set above.
            default: effect.meterLevel = true; effect.meterValue = report.value; break;
        }
        return true;
    }
    return false;
}

/** MADI block rows; false when the number is none of them. */
bool ApplyMADIBlockReport(MorvikState& state, const ValueReport& report, ReportEffect& effect)
{
    // Generic because the three arrays have different sizes and so different types. Its result
    // means "this number belongs to the array", not "something was stored": a report of another
    // kind is claimed but changes nothing.
    auto store = [&](uint16_t base, auto& blocks) {
        // The subtraction is done in int, so a number below the base gives a negative block
        // instead of wrapping to a large one.
        const int block = report.number - base;
        if (block < 0 || block >= static_cast<int>(blocks.size()))
            return false;
        if (report.kind == Kind::Selector)
        {
            blocks[static_cast<size_t>(block)] = report.value;
            state.madiPresent = true;
            // The bit does not say which block changed, so a listener has to read all the MADI
            // values again.
            effect.changes |= ReportEffect::kMADI;
        }
        return true;
    };
    // Stops at the first array that claims the number, so at most one is written.
    return store(kMADI48kOut, state.madi48kOut) || store(kMADI96kOut, state.madi96kOut)
           || store(kMADIInputAssignment, state.madiInputAssignment);
}

} // namespace

// The effect starts empty and is filled only by the step that accepts the report, so for an
// unknown number IsNothing() is true. The caller should act on the returned effect, since nothing
// is announced from here.
ReportEffect ApplyReport(MorvikState& state, const ValueReport& report)
{
    ReportEffect effect;
    if (ApplyChannelReport(state, report, effect) || ApplyMADIBlockReport(state, report, effect))
        return effect;
    const auto& rows = SingleRows();
    const auto row = rows.find(report.number);
    // A kind mismatch must not reach the handler: a text report carries value 0, for example, so a
    // selector handler would store that 0 as if it had been reported.
    if (row != rows.end() && row->second.kind == report.kind)
        row->second.handler(state, report, effect);
    return effect;
}
