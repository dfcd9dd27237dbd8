/*
 * Feeds raw MIDI bytes to CMIDIToNetwork and checks what reaches a scripted sender, how many bytes
 * are reported as consumed and whether a message stays held. A test that needs a refusal queues
 * result codes first, then calls Translate or Tick with rising times and compares the sender's
 * records. The translator keeps its running status, unfinished SysEx and held message between
 * calls, so the steps inside a test depend on their order.
 */
#include "host/midi/MIDIToNetwork.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Bytes = std::vector<uint8_t>;
using Kind = MIDINetMessage::Kind;

/** Records what is sent; answers with scripted results (0 once the script ends). */
struct ScriptedSender final : IMIDINetSender
{
    // Consumed from the front, one result per call. A script only has to reach the last refusal,
    // because an empty queue answers 0.
    std::deque<uint16_t> sendResults, flushResults;
    std::vector<MIDINetMessage> sent;
    std::vector<bool> flushFlags;
    std::vector<uint16_t> flushes;

    uint16_t SendNetMessage(const MIDINetMessage& message, bool flushNow) noexcept override
    {
        const uint16_t result = Next(sendResults);
        // Only accepted messages are recorded, which keeps flushFlags aligned with sent index by
        // index.
        if (result == 0)
        {
            sent.push_back(message);
            flushFlags.push_back(flushNow);
        }
        return result;
    }
    uint16_t FlushOutput(uint16_t output) noexcept override
    {
        // Recorded before the result is drawn, so a refused flush shows up here too.
        flushes.push_back(output);
        return Next(flushResults);
    }
    static uint16_t Next(std::deque<uint16_t>& results)
    {
        if (results.empty())
            return 0;
        const uint16_t result = results.front();
        results.pop_front();
        return result;
    }
};

TEST(MIDIToNetworkTest, NotesGoOutOnTheirChannelWithTheFlushFlag)
{
    ScriptedSender sender;
    CMIDIToNetwork translator(sender);
    // The output is the low nibble of the status plus 2: 0x90 gives 2 and 0x9F gives 17.
    const Bytes midi = {0x90, 0x40, 0x00, 0x9F, 0x41, 0x7F};
    uint16_t consumed = 0;
    EXPECT_EQ(translator.Translate(6, midi.data(), true, 0, &consumed), 0);
    EXPECT_EQ(consumed, 6);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0].output, 2);
    EXPECT_EQ(sender.sent[0].id, MIDINetMessage::kEventNoteOff);
    EXPECT_EQ(sender.sent[0].flags, MIDINetMessage::kNoteOffAsNoteOn);
    EXPECT_EQ(sender.sent[1].output, 17);
    EXPECT_EQ(sender.flushFlags, (std::vector<bool>{true, true}));
    EXPECT_TRUE(sender.flushes.empty());
}

TEST(MIDIToNetworkTest, ARefusedMessageIsHeldAndRetriedFirst)
{
    ScriptedSender sender;
    CMIDIToNetwork translator(sender);
    // The first controller message passes and the second gets 30. Running status makes them 3 and
    // 2 bytes long, hence 5 consumed.
    sender.sendResults = {0, 30};
    const Bytes midi = {0xB0, 7, 1, 7, 2, 7, 3};
    uint16_t consumed = 0;
    EXPECT_EQ(translator.Translate(7, midi.data(), false, 0, &consumed), 30);
    EXPECT_EQ(consumed, 5) << "the bytes after the refused message stay with the caller";
    EXPECT_TRUE(translator.HasHeldMessage());

    // The held message goes before new bytes, so a second refusal leaves both new bytes
    // unconsumed.
    sender.sendResults = {30};
    EXPECT_EQ(translator.Translate(2, midi.data() + 5, false, 1, &consumed), 30) << "refused again";
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(translator.Translate(0, nullptr, false, 2, &consumed), 0) << "count 0 only retries";
    EXPECT_FALSE(translator.HasHeldMessage());
    EXPECT_EQ(translator.Translate(CMIDIToNetwork::kRetryOnly, nullptr, false, 3, &consumed), 0);
    // These two bytes carry no status of their own. They translate only because running status
    // 0xB0 outlives the refusals and the retries.
    EXPECT_EQ(translator.Translate(2, midi.data() + 5, false, 4, &consumed), 0);
    EXPECT_EQ(consumed, 2);
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_EQ(sender.sent[0].value, 512u); // controller 7 is a modifier: v x 512
    EXPECT_EQ(sender.sent[1].value, 1024u);
    EXPECT_EQ(sender.sent[2].value, 1536u);
    // A null pointer with a nonzero count is an error, unlike the retry calls above.
    EXPECT_EQ(translator.Translate(3, nullptr, false, 5, &consumed), 6) << "no bytes";
}

TEST(MIDIToNetworkTest, SysexFlushesSysFirstAndIsHeldWhenRefused)
{
    ScriptedSender sender;
    CMIDIToNetwork translator(sender);
    const Bytes sysex = {0xF0, 0x01, 0x02, 0xF7};
    // The refusal comes from the flush, so SendNetMessage is not reached, yet the complete SysEx
    // is taken and held.
    sender.flushResults = {30};
    uint16_t consumed = 0;
    EXPECT_EQ(translator.Translate(4, sysex.data(), false, 0, &consumed), 30);
    EXPECT_EQ(consumed, 4);
    EXPECT_TRUE(sender.sent.empty()) << "not sent while Sys is not flushed";
    EXPECT_EQ(translator.Translate(0, nullptr, false, 1, &consumed), 0);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].sysex, sysex);
    // Output 1 appears twice because the retry repeats the flush before it sends.
    EXPECT_EQ(sender.flushes, (std::vector<uint16_t>{1, 1}));
}

TEST(MIDIToNetworkTest, ANewSysexWhoseAbortedPredecessorIsHeldIsKept)
{
    ScriptedSender sender;
    CMIDIToNetwork translator(sender);
    const Bytes midi = {0xF0, 0x01, 0xF0, 0x02, 0xF7};
    sender.flushResults = {30}; // the abort of the first SysEx is refused
    uint16_t consumed = 0;
    EXPECT_EQ(translator.Translate(5, midi.data(), false, 0, &consumed), 30);
    EXPECT_EQ(consumed, 3) << "the new 0xF0 is taken";
    // The offset is computed from the old value of consumed before the call overwrites it. The
    // held 0xF7 goes out first, then 0x02 0xF7 completes the SysEx opened by the 0xF0 already
    // taken.
    EXPECT_EQ(translator.Translate(2, midi.data() + consumed, false, 1, &consumed), 0);
    EXPECT_EQ(consumed, 2);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0].sysex, Bytes({0xF7})) << "the held abort first";
    EXPECT_EQ(sender.sent[1].sysex, Bytes({0xF0, 0x02, 0xF7}));
}

TEST(MIDIToNetworkTest, TimedOutSysexIsSentAbortedOnTheTick)
{
    ScriptedSender sender;
    CMIDIToNetwork translator(sender);
    const Bytes start = {0xF0, 0x01};
    EXPECT_EQ(translator.Translate(2, start.data(), false, 100, nullptr), 0);
    // The last byte came at 100, so it is 1 old here and still waiting; at 102 it is 2 old and the
    // SysEx is aborted.
    translator.Tick(101);
    EXPECT_TRUE(sender.sent.empty());
    translator.Tick(102);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].sysex, Bytes{0xF7});
}

TEST(MIDIToNetworkTest, ClockOnlyWhileWantedAndActiveSensingNoted)
{
    ScriptedSender sender;
    CMIDIToNetwork translator(sender);
    const Bytes clock = {0xF8, 0xFE};
    uint32_t sensed = 0;
    EXPECT_FALSE(translator.GetLastActiveSensing(sensed));
    EXPECT_EQ(translator.Translate(2, clock.data(), false, 40, nullptr), 0);
    translator.SetClockWanted(false);
    // A count of 1 passes only the 0xF8, which is dropped while the clock is unwanted. The single
    // sent message is therefore the one from time 40.
    EXPECT_EQ(translator.Translate(1, clock.data(), false, 41, nullptr), 0);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].kind, Kind::kClockSync);
    EXPECT_EQ(sender.sent[0].output, MIDINetMessage::kOutputClock);
    ASSERT_TRUE(translator.GetLastActiveSensing(sensed));
    EXPECT_EQ(sensed, 40u);
}

TEST(MIDIToNetworkTest, NoMessageObjectStopsTheCall)
{
    ScriptedSender sender;
    CMIDIToNetwork translator(sender);
    // Unlike 30, result 22 ends the call without holding the message: its 2 bytes count as
    // consumed and no retry follows.
    sender.sendResults = {22};
    const Bytes midi = {0xC0, 1, 2};
    uint16_t consumed = 0;
    EXPECT_EQ(translator.Translate(3, midi.data(), false, 0, &consumed), 22);
    EXPECT_EQ(consumed, 2);
    EXPECT_FALSE(translator.HasHeldMessage());
}

} // namespace
} // namespace test
} // namespace QVMOXI
