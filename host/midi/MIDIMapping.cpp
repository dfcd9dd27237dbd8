/*
 * Converts between MIDI bytes and MIDINetMessage in both directions and keeps no state between
 * calls. MIDIToNetwork chooses System or Channel by the status byte, and NetworkToMIDI chooses the
 * reverse function by channel number after letting SysEx through. Continuous 7-bit values are
 * multiplied by 512 and 14-bit ones by 4 on the way in; the way out shifts right by 9 and 2, so
 * both sides must change together.
 */
#include "host/midi/MIDIMapping.h"

namespace QVMOXI
{

namespace
{

using Kind = MIDINetMessage::Kind;
using M = MIDINetMessage;

/** Controllers sent as selectors (switch-like); the others are modifiers. */
bool IsSelectorController(uint8_t controller) noexcept
{
    return controller == 0 || controller == 32 || controller == 65 || controller == 68 || controller >= 120;
}

// Handles statuses 0x80 to 0xEF and needs at least the status byte. Missing data bytes count as 0,
// so a lone 0x90 becomes a note off for note 0.
MIDINetMessage Channel(const uint8_t* bytes, uint16_t length)
{
    MIDINetMessage m;
    // Outputs 0 and 1 are taken by clock and system, so status 0x93 (low nibble 3) goes to output
    // 5.
    m.output = static_cast<uint16_t>((bytes[0] & 0x0F) + 2);
    const uint8_t d1 = length > 1 ? bytes[1] : 0;
    const uint8_t d2 = length > 2 ? bytes[2] : 0;
    auto event = [&](uint16_t kind) {
        m.kind = Kind::kEvent;
        m.id = kind;
        m.hasKey = true;
        // Note 60 gives key 0xFF3C; the low 7 bits stay the note number.
        m.key = static_cast<uint16_t>(M::kKeyBase + d1);
        m.hasNote = true;
        m.note = d1;
    };
    auto control = [&](Kind kind, uint16_t id, uint32_t value) {
        m.kind = kind;
        m.id = id;
        m.value = value;
    };
    switch (bytes[0] & 0xF0)
    {
    case 0x90:
        // In MIDI a note on with velocity 0 means note off. The flag set below records that form,
        // so ChannelToMIDI can write 0x90 with velocity 0 again instead of 0x80.
        event(d2 != 0 ? M::kEventNoteOn : M::kEventNoteOff);
        m.hasVelocity = d2 != 0;
        m.velocity = d2;
        m.flags = d2 != 0 ? 0 : M::kNoteOffAsNoteOn;
        break;
    case 0x80:
        event(M::kEventNoteOff);
        m.hasVelocity = true;
        m.velocity = d2;
        break;
    case 0xA0:
        // Scales 7 bits to the top of a 16-bit range: 127 gives 65024, and shifting right by 9
        // gives 127 back.
        control(Kind::kModifier, M::kPressure, d2 * 512u);
        m.hasKey = true;
        m.key = static_cast<uint16_t>(M::kKeyBase + d1);
        break;
    case 0xB0:
        // Selectors carry the raw value and modifiers the scaled one: value 64 stays 64 for
        // controller 65 but becomes 32768 for controller 7.
        if (IsSelectorController(d1))
            control(Kind::kSelector, d1, d2);
        else
            control(Kind::kModifier, d1, d2 * 512u);
        break;
    case 0xC0:
        control(Kind::kSelector, M::kProgram, d1);
        break;
    case 0xD0:
        control(Kind::kModifier, M::kPressure, d1 * 512u);
        break;
    default: // 0xE0
        // The first data byte holds the low 7 bits. The centre, bytes 0 and 64, gives 8192 * 4 =
        // 32768, and the maximum is 65532.
        control(Kind::kModifier, M::kPitchBend, (d2 * 128u + d1) * 4u);
        break;
    }
    return m;
}

MIDINetMessage System(const uint8_t* bytes, uint16_t length)
{
    MIDINetMessage m;
    const uint8_t d1 = length > 1 ? bytes[1] : 0;
    const uint8_t d2 = length > 2 ? bytes[2] : 0;
    auto sys = [&](uint16_t id, uint32_t value) {
        m.kind = Kind::kSelector;
        m.output = M::kOutputSys;
        m.id = id;
        m.value = value;
    };
    auto clock = [&](Kind kind, uint32_t value) {
        m.kind = kind;
        m.output = M::kOutputClock;
        m.value = value;
    };
    switch (bytes[0])
    {
    case 0xF0:
    case 0xF7:
        m.kind = Kind::kSysex;
        m.output = M::kOutputSys;
        // The bytes are copied because the parser's buffer is valid only during the sink call. A
        // lone 0xF7, the parser's sign of an aborted SysEx, travels the same way.
        m.sysex.assign(bytes, bytes + length);
        break;
    case 0xF1:
        sys(M::kQuarterFrame, d1);
        break;
    case 0xF2:
        // Scaled by 4 like pitch bend: bytes 16 and 0 give 64, which SystemToMIDI turns back into
        // 16 and 0.
        clock(Kind::kSongPosition, (d2 * 128u + d1) * 4u);
        break;
    case 0xF3:
        sys(M::kSongSelect, d1);
        break;
    case 0xF6:
        sys(M::kTuneRequest, 0);
        break;
    case 0xF8:
        clock(Kind::kClockSync, 0xFFFF);
        break;
    case 0xFA:
        clock(Kind::kClockStart, 0);
        break;
    case 0xFB:
        clock(Kind::kClockContinue, 0);
        break;
    case 0xFC:
        clock(Kind::kClockStop, 0);
        break;
    case 0xFE:
        m.kind = Kind::kActiveSensing;
        break;
    default: // reset, undefined
        break;
    }
    return m;
}

// Keeps a data byte below 0x80 so that it can't be read as a status. Larger values are cut, not
// clamped: 0x81 becomes 1.
uint8_t Data(uint32_t value) noexcept
{
    return static_cast<uint8_t>(value & 0x7F);
}

/** Events give notes only with a note and a key that is none or 0xFF00-0xFF7F. */
bool IsNoteEvent(const MIDINetMessage& m) noexcept
{
    return m.hasNote && (!m.hasKey || (m.key >= M::kKeyBase && m.key <= M::kKeyBase + 0x7F));
}

// The channel must be 1 to 16, as NetworkToMIDI ensures; 17 would carry into the next status
// nibble. An empty result means the message has no MIDI form.
std::vector<uint8_t> ChannelToMIDI(const MIDINetMessage& m, uint8_t channel, bool fourteenBit)
{
    const uint8_t c = static_cast<uint8_t>(channel - 1);
    switch (m.kind)
    {
    case Kind::kEvent:
        if (!IsNoteEvent(m))
            return {};
        // A note on that arrived without a velocity goes out at full velocity, 127.
        if (m.id == M::kEventNoteOn)
            return {static_cast<uint8_t>(0x90 + c), Data(m.note), m.hasVelocity ? Data(m.velocity) : uint8_t{127}};
        // Must be tested before the plain note off below, which would match too and lose the
        // velocity-0 form.
        if (m.id == M::kEventNoteOff && (m.flags & M::kNoteOffAsNoteOn) != 0)
            return {static_cast<uint8_t>(0x90 + c), Data(m.note), 0};
        if (m.id == M::kEventNoteOff)
            return {static_cast<uint8_t>(0x80 + c), Data(m.note), Data(m.velocity)};
        return {};
    case Kind::kModifier:
        // Pressure with a key is for one note (0xA0); without a key it is for the whole channel
        // (0xD0).
        if (m.id == M::kPressure && m.hasKey)
        {
            if (m.key < M::kKeyBase || m.key > M::kKeyBase + 0x7F)
                return {};
            return {static_cast<uint8_t>(0xA0 + c), Data(m.key), Data(m.value >> 9)};
        }
        if (m.id == M::kPressure)
            return {static_cast<uint8_t>(0xD0 + c), Data(m.value >> 9)};
        if (m.id == M::kPitchBend)
            return {static_cast<uint8_t>(0xE0 + c), Data(m.value >> 2), Data(m.value >> 9)};
        // Pressure and pitch bend have ids 0x80 and 0x81, so they must be handled before this
        // limit on controller numbers.
        if (m.id > 127)
            return {};
        // The LSB goes to the controller 32 higher. Controller 7 with value 33000 on channel 1
        // gives 0xB0 7 64, then 0xB0 39 58.
        if (fourteenBit && m.id < 32)
            return {static_cast<uint8_t>(0xB0 + c), Data(m.id), Data(m.value >> 9),
                    static_cast<uint8_t>(0xB0 + c), Data(m.id + 32u), Data(m.value >> 2)};
        return {static_cast<uint8_t>(0xB0 + c), Data(m.id), Data(m.value >> 9)};
    case Kind::kSelector:
        // Comes before the controller test because the low byte of kProgram, 0x60, would pass
        // there as controller 96.
        if (m.id == M::kProgram)
            return {static_cast<uint8_t>(0xC0 + c), Data(m.value)};
        // Just the low byte of the id is tested and sent, so id 0x105 goes out as controller 5.
        if ((m.id & 0xFF) > 127)
            return {};
        return {static_cast<uint8_t>(0xB0 + c), Data(m.id), Data(m.value)};
    default:
        return {};
    }
}

std::vector<uint8_t> SystemToMIDI(const MIDINetMessage& m)
{
    switch (m.kind)
    {
    case Kind::kClockSync:
        return {0xF8};
    case Kind::kClockStart:
        return {0xFA};
    case Kind::kClockStop:
        return {0xFC};
    case Kind::kClockContinue:
        return {0xFB};
    case Kind::kSongPosition:
        // Larger values would lose their high bits in the masks: 0x10000 would come out as
        // position 0.
        if (m.value > 0xFFFF)
            return {};
        return {0xF2, Data(m.value >> 2), Data(m.value >> 9)};
    case Kind::kSelector:
        break;
    default:
        return {};
    }
    switch (m.id)
    {
    case M::kQuarterFrame:
        return {0xF1, Data(m.value)};
    // This id carries the position unscaled, unlike kSongPosition above: 200 gives data bytes 72
    // and 1.
    case M::kSongPositionID:
        return {0xF2, Data(m.value), Data(m.value >> 7)};
    case M::kSongSelect:
        return {0xF3, Data(m.value)};
    case M::kTuneRequest:
        return {0xF6};
    default:
        return {};
    }
}

} // namespace

MIDINetMessage MIDIToNetwork(const uint8_t* bytes, uint16_t length)
{
    // Null, empty input or a leading data byte gives a message of kind kNone.
    if (bytes == nullptr || length == 0 || bytes[0] < 0x80)
        return MIDINetMessage();
    return bytes[0] >= 0xF0 ? System(bytes, length) : Channel(bytes, length);
}

std::vector<uint8_t> NetworkToMIDI(const MIDINetMessage& message, uint8_t channel, bool fourteenBit)
{
    // Checked before the channel, so SysEx bytes come back unchanged for whatever channel is
    // passed.
    if (message.kind == Kind::kSysex)
        return message.sysex;
    if (channel >= 1 && channel <= 16)
        return ChannelToMIDI(message, channel, fourteenBit);
    return channel == 0 ? SystemToMIDI(message) : std::vector<uint8_t>();
}

std::vector<uint8_t> ChannelResetMIDI(uint8_t channel)
{
    if (channel < 1 || channel > 16)
        return {};
    const uint8_t status = static_cast<uint8_t>(0xB0 + channel - 1);
    // The status is repeated so that each Control Change is complete without running status.
    return {status, 123, 0, status, 121, 0};
}

std::vector<uint8_t> PanicMIDI()
{
    std::vector<uint8_t> bytes;
    // Six bytes for each of 16 channels, 96 in all, so the inserts below don't reallocate.
    bytes.reserve(16 * 6);
    for (uint8_t channel = 1; channel <= 16; ++channel)
    {
        const std::vector<uint8_t> reset = ChannelResetMIDI(channel);
        bytes.insert(bytes.end(), reset.begin(), reset.end());
    }
    return bytes;
}

} // namespace QVMOXI
