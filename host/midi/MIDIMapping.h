#pragma once

// How a MIDI message and an application message stand for each other on a
// MIDI device's endpoints.

#include <cstdint>
#include <vector>

namespace QVMOXI
{

/** The application message a MIDI message is sent as, or arrives as. */
struct MIDINetMessage
{
    enum class Kind : uint8_t
    {
        kNone,          ///< nothing is sent (active sensing, reset, unknown)
        kEvent,         ///< id: the event kind (16 note on, 2 note off)
        kModifier,      ///< id and value
        kSelector,      ///< id and value
        kSysex,         ///< sysex: the bytes
        kSongPosition,  ///< value: the position
        kClockSync,
        kClockStart,
        kClockContinue,
        kClockStop,
        kActiveSensing, ///< noted by the translator, not sent
    };
    static constexpr uint16_t kOutputClock = 0;
    static constexpr uint16_t kOutputSys = 1;
    static constexpr uint16_t kEventNoteOn = 16;
    static constexpr uint16_t kEventNoteOff = 2;
    static constexpr uint16_t kNoteOffAsNoteOn = 0x8000; ///< flag word: sent as note on, velocity 0
    static constexpr uint16_t kKeyBase = 0xFF00;
    static constexpr uint16_t kPressure = 0x80;
    static constexpr uint16_t kPitchBend = 0x81;
    static constexpr uint16_t kProgram = 0x160;
    static constexpr uint16_t kQuarterFrame = 0x209;
    static constexpr uint16_t kSongPositionID = 0x20A;
    static constexpr uint16_t kSongSelect = 0x20B;
    static constexpr uint16_t kTuneRequest = 0x20E;

    Kind kind = Kind::kNone;
    /** The output it goes out on: 0 "Clock", 1 "Sys", c + 2 for channel c. */
    uint16_t output = 0;
    uint16_t id = 0;
    bool hasKey = false;
    uint16_t key = 0;
    /** Events: the note number (the pitch word) and the velocity (when present). */
    bool hasNote = false;
    uint8_t note = 0;
    bool hasVelocity = false;
    uint8_t velocity = 0;
    uint16_t flags = 0;
    uint32_t value = 0;
    std::vector<uint8_t> sysex;
};

/** The application message for one whole MIDI message (as the parser cuts
    them). Any thread. */
MIDINetMessage MIDIToNetwork(const uint8_t* bytes, uint16_t length);

/** The MIDI bytes for a message received on an input: channel 1-16 for the
    "Ch" inputs, 0 for "Sys|Clock" (its selectors, and its clock events:
    tick, start, stop, continue, song positions up to 0xFFFF). fourteenBit: the 14-bit controller mode
    (controllers below 32 go out as MSB and LSB pairs). Data bytes are masked
    to 7 bits; messages that have no MIDI form give nothing. Any thread. */
std::vector<uint8_t> NetworkToMIDI(const MIDINetMessage& message, uint8_t channel, bool fourteenBit);

/** All notes off (Control Change 123), then reset all controllers (121), on
    channel 1-16: what an input that lost its source sends. Empty for another channel. */
std::vector<uint8_t> ChannelResetMIDI(uint8_t channel);

/** ChannelResetMIDI for each of the 16 channels in order: the MIDI panic, and
    the answer to the system signals 0x3000 and 0x3001. */
std::vector<uint8_t> PanicMIDI();

} // namespace QVMOXI
