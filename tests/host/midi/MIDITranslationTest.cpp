/*
 * Checks the MIDI parser and the mapping in both directions, mostly with tables of bytes and
 * expected results. Incoming bytes are cut into whole messages by CMIDIParser, and MIDIToNetwork
 * turns each message into a MIDINetMessage; NetworkToMIDI goes the other way, given a channel and
 * a 14-bit switch. The parser carries running status and an unfinished SysEx from call to call, so
 * the tests start with a fresh parser wherever cases must not affect each other. The remaining
 * tests cover SysEx length and time limits, real-time bytes and the panic sequence.
 */
#include "host/midi/MIDIMapping.h"
#include "host/midi/MIDIParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Bytes = std::vector<uint8_t>;
using Kind = MIDINetMessage::Kind;

/** Keeps every message the parser cuts, as bytes. */
struct Collected final : IMIDIMessageSink
{
    std::vector<Bytes> messages;
    bool OnMIDIMessage(const uint8_t* bytes, uint16_t length) noexcept override
    {
        // Copies the bytes, because the collected messages are read after the parser that
        // delivered them is gone.
        messages.emplace_back(bytes, bytes + length);
        return true;
    }
};

// Uses a new parser for each call, so no state leaks between rows. It expects the whole input to
// be taken, so a SysEx that gets cut at 128 bytes has to be fed to a parser directly.
std::vector<Bytes> Parse(const Bytes& bytes)
{
    CMIDIParser parser;
    Collected sink;
    EXPECT_EQ(parser.Parse(bytes.data(), static_cast<uint16_t>(bytes.size()), 0, sink), bytes.size());
    return sink.messages;
}

// The rows fill this by position, so moving a field can silently shift numbers into the wrong
// column. Note that velocity comes before hasVelocity.
struct Expected
{
    Kind kind;
    uint16_t output, id;
    bool hasKey;
    // The note number with 0xFF in the high byte: note 0x40 gives 0xFF40.
    uint16_t key;
    uint8_t note, velocity;
    bool hasVelocity;
    uint16_t flags;
    uint32_t value;
};

struct ToNetworkRow
{
    const char* what;
    Bytes midi;
    // One entry for each message the parser cuts, in the order it delivers them; empty if the
    // bytes yield none.
    std::vector<Expected> expected;
};

TEST(MIDITranslationTest, MIDIBecomesApplicationMessages)
{
    // Modifier values are scaled up to 16 bits, selector values are not. Controller 7 at 100 gives
    // 100 x 512 = 51200, while controller 65 at 127 stays 127. Pitch bend joins two 7-bit halves,
    // low half first, and multiplies by 4: 7F 7F is 16383, giving 0xFFFC, and 00 40 is 8192,
    // giving 0x8000. Song position works the same way: 01 02 is 1 + 2 x 128 = 257, giving 1028. A
    // note on with velocity 0 becomes id 2, the id of a note off, with flag 0x8000 and no
    // velocity.
    const ToNetworkRow rows[] = {
        {"note on", {0x90, 0x40, 0x7F}, {{Kind::kEvent, 2, 16, true, 0xFF40, 0x40, 0x7F, true, 0, 0}}},
        {"note on, velocity 0", {0x91, 0x40, 0x00}, {{Kind::kEvent, 3, 2, true, 0xFF40, 0x40, 0, false, 0x8000, 0}}},
        {"running status", {0x90, 0x40, 0x7F, 0x41, 0x7F},
         {{Kind::kEvent, 2, 16, true, 0xFF40, 0x40, 0x7F, true, 0, 0},
          {Kind::kEvent, 2, 16, true, 0xFF41, 0x41, 0x7F, true, 0, 0}}},
        {"note off", {0x8F, 0x3C, 0x20}, {{Kind::kEvent, 17, 2, true, 0xFF3C, 0x3C, 0x20, true, 0, 0}}},
        {"poly pressure", {0xA0, 0x10, 0x02}, {{Kind::kModifier, 2, 0x80, true, 0xFF10, 0, 0, false, 0, 1024}}},
        {"selector controllers", {0xB0, 0, 1, 32, 2, 65, 127, 68, 0, 120, 0, 127, 5},
         {{Kind::kSelector, 2, 0, false, 0, 0, 0, false, 0, 1}, {Kind::kSelector, 2, 32, false, 0, 0, 0, false, 0, 2},
          {Kind::kSelector, 2, 65, false, 0, 0, 0, false, 0, 127}, {Kind::kSelector, 2, 68, false, 0, 0, 0, false, 0, 0},
          {Kind::kSelector, 2, 120, false, 0, 0, 0, false, 0, 0}, {Kind::kSelector, 2, 127, false, 0, 0, 0, false, 0, 5}}},
        {"modifier controller", {0xB2, 7, 100}, {{Kind::kModifier, 4, 7, false, 0, 0, 0, false, 0, 51200}}},
        {"program change", {0xC3, 9}, {{Kind::kSelector, 5, 0x160, false, 0, 0, 0, false, 0, 9}}},
        {"channel pressure", {0xD0, 3}, {{Kind::kModifier, 2, 0x80, false, 0, 0, 0, false, 0, 1536}}},
        {"pitch bend 7F 7F", {0xE0, 0x7F, 0x7F}, {{Kind::kModifier, 2, 0x81, false, 0, 0, 0, false, 0, 0xFFFC}}},
        {"pitch bend centre", {0xE0, 0x00, 0x40}, {{Kind::kModifier, 2, 0x81, false, 0, 0, 0, false, 0, 0x8000}}},
        {"quarter frame", {0xF1, 0x35}, {{Kind::kSelector, 1, 0x209, false, 0, 0, 0, false, 0, 0x35}}},
        {"song select", {0xF3, 4}, {{Kind::kSelector, 1, 0x20B, false, 0, 0, 0, false, 0, 4}}},
        {"tune request", {0xF6}, {{Kind::kSelector, 1, 0x20E, false, 0, 0, 0, false, 0, 0}}},
        {"song position", {0xF2, 0x01, 0x02}, {{Kind::kSongPosition, 0, 0, false, 0, 0, 0, false, 0, 1028}}},
        {"clock, start, continue, stop",
         {0xF8, 0xFA, 0xFB, 0xFC},
         {{Kind::kClockSync, 0, 0, false, 0, 0, 0, false, 0, 0xFFFF},
          {Kind::kClockStart, 0, 0, false, 0, 0, 0, false, 0, 0},
          {Kind::kClockContinue, 0, 0, false, 0, 0, 0, false, 0, 0},
          {Kind::kClockStop, 0, 0, false, 0, 0, 0, false, 0, 0}}},
        {"active sensing, reset", {0xFE, 0xFF},
         {{Kind::kActiveSensing, 0, 0, false, 0, 0, 0, false, 0, 0}, {Kind::kNone, 0, 0, false, 0, 0, 0, false, 0, 0}}},
        {"clock inside a note", {0x90, 0x40, 0xF8, 0x7F},
         {{Kind::kClockSync, 0, 0, false, 0, 0, 0, false, 0, 0xFFFF},
          {Kind::kEvent, 2, 16, true, 0xFF40, 0x40, 0x7F, true, 0, 0}}},
        {"data without a status", {0x40, 0x7F}, {}},
    };
    for (const ToNetworkRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::vector<Bytes> messages = Parse(row.midi);
        // Must stop the test on a mismatch, because the loop below indexes the expected entries by
        // message number.
        ASSERT_EQ(messages.size(), row.expected.size());
        for (size_t i = 0; i < messages.size(); ++i)
        {
            const MIDINetMessage m = MIDIToNetwork(messages[i].data(), static_cast<uint16_t>(messages[i].size()));
            const Expected& e = row.expected[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(m.kind, e.kind);
            // Only the kind matters for these two, so the other columns of their rows are not
            // compared.
            if (e.kind == Kind::kNone || e.kind == Kind::kActiveSensing)
                continue;
            EXPECT_EQ(m.output, e.output);
            EXPECT_EQ(m.id, e.id);
            EXPECT_EQ(m.hasKey, e.hasKey);
            // Compared even when hasKey is false, so a message without a key must leave this at 0.
            // The same goes for note and velocity.
            EXPECT_EQ(m.key, e.key);
            EXPECT_EQ(m.note, e.note);
            EXPECT_EQ(m.hasVelocity, e.hasVelocity);
            EXPECT_EQ(m.velocity, e.velocity);
            EXPECT_EQ(m.flags, e.flags);
            EXPECT_EQ(m.value, e.value);
        }
    }
}

TEST(MIDITranslationTest, ChannelMessagesComeBackAsTheSameBytes)
{
    // The first case maps to a note off event internally, yet has to return as 0x90 with velocity
    // 0 and not as 0x80.
    const Bytes cases[] = {
        {0x90, 0x40, 0x00}, {0x95, 0x40, 0x64}, {0x80, 0x3C, 0x20}, {0xAF, 0x10, 0x02}, {0xB0, 0x07, 0x64},
        {0xB1, 0x40, 0x7F}, {0xB0, 0x00, 0x03}, {0xC0, 0x09},       {0xD2, 0x33},       {0xE0, 0x7F, 0x7F},
        {0xE3, 0x12, 0x34},
    };
    for (const Bytes& midi : cases)
    {
        SCOPED_TRACE(testing::PrintToString(midi));
        const MIDINetMessage m = MIDIToNetwork(midi.data(), static_cast<uint16_t>(midi.size()));
        // Outputs for channels start at 2, so output minus 1 is the channel counted from 1: 0x95
        // has output 7 and channel 6.
        EXPECT_EQ(NetworkToMIDI(m, static_cast<uint8_t>(m.output - 1), false), midi);
    }
}

// Leaves the key, note and velocity fields at their defaults; Keyed and Note add them. The output
// is not set either, since NetworkToMIDI gets the channel as its own argument.
MIDINetMessage Message(Kind kind, uint16_t id, uint32_t value)
{
    MIDINetMessage m;
    m.kind = kind;
    m.id = id;
    m.value = value;
    return m;
}

// Works on its own copy, so it can wrap the result of Message or Note directly in a table row.
MIDINetMessage Keyed(MIDINetMessage m, uint16_t key)
{
    m.hasKey = true;
    m.key = key;
    return m;
}

// Here kind is the event id, 16 for note on and 2 for note off, not the message's Kind. Setting
// hasNote is essential: an event without it produces no MIDI.
MIDINetMessage Note(uint16_t kind, uint8_t note, bool withVelocity, uint8_t velocity)
{
    MIDINetMessage m = Message(Kind::kEvent, kind, 0);
    m.hasNote = true;
    m.note = note;
    m.hasVelocity = withVelocity;
    m.velocity = velocity;
    return m;
}

struct ToMIDIRow
{
    const char* what;
    MIDINetMessage message;
    // Channels run from 1 to 16, and 0 selects the system and clock messages. Selector 0x209 is a
    // quarter frame on 0 but plain controller 9 on channel 1.
    uint8_t channel;
    bool fourteenBit;
    // Empty when the message has no MIDI form and must be dropped.
    Bytes expected;
};

TEST(MIDITranslationTest, ReceivedMessagesBecomeMIDI)
{
    // In 14-bit mode controller 7 is sent as a pair: 0xFFFC / 512 gives 0x7F for controller 7, and
    // the next 7 bits give 0x7F for controller 7 + 32 = 39. Controller 40 has no such partner and
    // sends only 0x4000 / 512 = 0x20. Keys are accepted up to 0xFF7F, so 0xFF80 drops the message.
    // Selector values are masked to 7 bits, 0x8A becoming 0x0A, whereas a controller number above
    // 127 or a song position above 0xFFFF is dropped instead of masked.
    const ToMIDIRow rows[] = {
        {"note on without velocity", Note(16, 60, false, 0), 1, false, {0x90, 60, 127}},
        {"note on, key in range", Keyed(Note(16, 60, true, 5), 0xFF7F), 16, false, {0x9F, 60, 5}},
        {"note on, foreign key", Keyed(Note(16, 60, true, 5), 0xFF80), 1, false, {}},
        {"event without a note", Message(Kind::kEvent, 16, 0), 1, false, {}},
        {"note off", Note(2, 61, true, 9), 2, false, {0x81, 61, 9}},
        {"poly pressure, key 0xFF80", Keyed(Message(Kind::kModifier, 0x80, 1024), 0xFF80), 1, false, {}},
        {"14-bit controller pair", Message(Kind::kModifier, 7, 0xFFFC), 1, true, {0xB0, 7, 0x7F, 0xB0, 39, 0x7F}},
        {"14-bit mode, controller 40", Message(Kind::kModifier, 40, 0x4000), 1, true, {0xB0, 40, 0x20}},
        {"controller number above 127", Message(Kind::kModifier, 130, 512), 1, false, {}},
        {"selector, low byte as controller", Message(Kind::kSelector, 0x0107, 0x85), 1, false, {0xB0, 7, 0x05}},
        {"selector, low byte above 127", Message(Kind::kSelector, 0x0085, 1), 1, false, {}},
        {"program change masked", Message(Kind::kSelector, 0x160, 0x8A), 1, false, {0xC0, 0x0A}},
        {"selectors of Sys|Clock only there", Message(Kind::kSelector, 0x209, 3), 1, false, {0xB0, 0x09, 3}},
        {"quarter frame masked", Message(Kind::kSelector, 0x209, 0x93), 0, false, {0xF1, 0x13}},
        {"song position selector", Message(Kind::kSelector, 0x20A, 0x3FFF), 0, false, {0xF2, 0x7F, 0x7F}},
        {"song select masked", Message(Kind::kSelector, 0x20B, 0x85), 0, false, {0xF3, 0x05}},
        {"tune request", Message(Kind::kSelector, 0x20E, 0), 0, false, {0xF6}},
        {"other system selector", Message(Kind::kSelector, 0x20C, 0), 0, false, {}},
        {"clock tick", Message(Kind::kClockSync, 0, 0), 0, false, {0xF8}},
        {"clock start, stop, continue", Message(Kind::kClockStop, 0, 0), 0, false, {0xFC}},
        {"clock song position", Message(Kind::kSongPosition, 0, 1028), 0, false, {0xF2, 0x01, 0x02}},
        {"song position above 0xFFFF", Message(Kind::kSongPosition, 0, 0x10000), 0, false, {}},
        {"channel 17 is no channel", Note(16, 60, true, 1), 17, false, {}},
    };
    for (const ToMIDIRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(NetworkToMIDI(row.message, row.channel, row.fourteenBit), row.expected);
    }
}

TEST(MIDITranslationTest, SysexOf200BytesIsCutAt128)
{
    Bytes sysex(200, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    CMIDIParser parser;
    Collected sink;
    // Parsing stops at the cut, so the other 72 bytes are not consumed. The first 128 are
    // delivered without a closing 0xF7, and nothing stays pending.
    EXPECT_EQ(parser.Parse(sysex.data(), 200, 0, sink), 128u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], Bytes(sysex.begin(), sysex.begin() + 128));
    EXPECT_FALSE(parser.HasPendingSysex());
    // A piece lacking its 0xF7 still maps to a SysEx message and comes back byte for byte.
    const MIDINetMessage m = MIDIToNetwork(sink.messages[0].data(), 128);
    EXPECT_EQ(m.kind, Kind::kSysex);
    EXPECT_EQ(m.output, MIDINetMessage::kOutputSys);
    EXPECT_EQ(NetworkToMIDI(m, 0, false), sink.messages[0]);
}

TEST(MIDITranslationTest, SysexInterruptedOrTimedOutIsSentAsOneF7)
{
    Collected sink;
    CMIDIParser parser;
    const Bytes interrupted = {0xF0, 0x01, 0x02, 0xF0, 0x03, 0xF7};
    EXPECT_EQ(parser.Parse(interrupted.data(), 6, 0, sink), 6u);
    // The second 0xF0 aborts the first SysEx: its data is dropped, a lone 0xF7 stands for it, and
    // the new one is collected normally.
    EXPECT_EQ(sink.messages, (std::vector<Bytes>{{0xF7}, {0xF0, 0x03, 0xF7}}));

    struct Case
    {
        const char* what;
        std::vector<uint32_t> byteTimes; // one SysEx byte at each time
        uint32_t tick;
        bool aborted;
    };
    // Two separate limits apply: 2 ms since the last byte and 11 ms since the start. The last two
    // rows feed a byte every millisecond, so the first limit cannot trigger and only the total age
    // decides.
    const Case cases[] = {
        {"last byte 1 ms old", {0}, 1, false},
        {"last byte 2 ms old", {0}, 2, true},
        {"started 10 ms ago", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, false},
        {"started 11 ms ago", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 11, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMIDIParser timed;
        Collected out;
        const uint8_t start = 0xF0, data = 0x22;
        for (size_t i = 0; i < c.byteTimes.size(); ++i)
            EXPECT_EQ(timed.Parse(i == 0 ? &start : &data, 1, c.byteTimes[i], out), 1u);
        // Tick reports whether it aborted. An abort must also clear the pending state and deliver
        // exactly one 0xF7.
        EXPECT_EQ(timed.Tick(c.tick, out), c.aborted);
        EXPECT_EQ(timed.HasPendingSysex(), !c.aborted);
        EXPECT_EQ(out.messages, c.aborted ? std::vector<Bytes>{{0xF7}} : std::vector<Bytes>{});
    }
}

TEST(MIDITranslationTest, RealTimeBytesLeaveSysexAndRunningStatusAlone)
{
    // The clock byte comes out first although it arrived inside the SysEx, because the SysEx is
    // delivered only once its 0xF7 is in.
    EXPECT_EQ(Parse({0xF0, 0x01, 0xF8, 0x02, 0xF7}), (std::vector<Bytes>{{0xF8}, {0xF0, 0x01, 0x02, 0xF7}}));
    // 0x07 0x11 after the 0xFE still belongs to status 0xB0, so a real-time byte must not clear
    // running status.
    EXPECT_EQ(Parse({0xB0, 0x07, 0x10, 0xFE, 0x07, 0x11}),
              (std::vector<Bytes>{{0xB0, 0x07, 0x10}, {0xFE}, {0xB0, 0x07, 0x11}}));
    EXPECT_EQ(Parse({0xF0, 0x01, 0x90, 0x40, 0x7F}), (std::vector<Bytes>{{0xF7}, {0x90, 0x40, 0x7F}}))
        << "a channel status ends an unfinished SysEx";
}

TEST(MIDITranslationTest, PanicResetsEveryChannelInOrder)
{
    // Channels count from 1, so channel 3 has status 0xB2. All notes off (123) comes before reset
    // all controllers (121).
    EXPECT_EQ(ChannelResetMIDI(3), (Bytes{0xB2, 123, 0, 0xB2, 121, 0}));
    EXPECT_TRUE(ChannelResetMIDI(0).empty());
    EXPECT_TRUE(ChannelResetMIDI(17).empty());
    const Bytes panic = PanicMIDI();
    // 16 channels of 6 bytes each. Checked with an assert because the slices below would otherwise
    // run past the end.
    ASSERT_EQ(panic.size(), 96u);
    for (uint8_t channel = 1; channel <= 16; ++channel)
    {
        SCOPED_TRACE(channel);
        // Channel 3, for example, occupies bytes 12 to 17.
        EXPECT_EQ(Bytes(panic.begin() + (channel - 1) * 6, panic.begin() + channel * 6), ChannelResetMIDI(channel));
    }
}

} // namespace
} // namespace test
} // namespace QVMOXI
