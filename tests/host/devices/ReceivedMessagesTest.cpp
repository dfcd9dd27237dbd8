/*
 * Checks the walk over a received container, which turns its entries into typed messages, and the
 * opposite step that puts a message's header options on a container. Tests append messages to the
 * fixture's container, set its extension fields and let WalkReceivedMessages report to a Sink. The
 * Sink hears of each entry by its APP number and, for the kinds that get built, of the finished
 * message as well.
 */
#include "host/devices/ReceivedMessages.h"

#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessage.h"
#include "tests/host/core/FakeObjectCore.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace QVMOXI
{
namespace
{

struct Sink final : IReceivedMessageSink
{
    void OnAppMessage(const QVG::CQVMessage_APP_Generic& message) noexcept override
    {
        // Called for entries that are not built too, so this vector can be longer than the others,
        // which share one index per built message.
        numbers.push_back(message.GetAppNumber());
    }
    void OnBuiltMessage(CBaseAppMessage& message) noexcept override
    {
        uint16_t flags = 0;
        message.GetHeaderFlags(flags);
        headerFlags.push_back(flags);
        values.push_back(message.GetHeaderValue());
        times.push_back(message.GetHeaderTimestamp());
        QVNS::Endpoint source;
        message.GetSource(source);
        sources.push_back(source);
        destinationCounts.push_back(message.GetDestinationCount());
        types.push_back(message.GetObjectType());
    }
    std::vector<uint8_t> numbers;
    std::vector<uint16_t> headerFlags, types, destinationCounts;
    std::vector<uint32_t> values;
    std::vector<uint64_t> times;
    std::vector<QVNS::Endpoint> sources;
};

class ReceivedMessagesTest : public ::testing::Test
{
  protected:
    void Append(const CBaseAppMessage& message)
    {
        uint16_t size = 0;
        ASSERT_TRUE(message.AppendToContainer(container, size));
    }
    void SetUp() override
    {
        // Gives the container a source and exactly one destination. That single destination is
        // what the copy test counts.
        container.SetFlags(0x3784);
        container.SetSource(source);
        ASSERT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
        ASSERT_EQ(container.AddDestination(QVNS::Endpoint(14, 1, 9, 0, 3)), QVNS::kResultDone);
    }

    test::FakeObjectCore core;
    QVG::CQVContainerMessage container;
    const QVNS::Endpoint source{14, 2, 0x55, 0, 4};
};

TEST_F(ReceivedMessagesTest, TypedMessagesGetTheContainersHeaderAndSource)
{
    CAppModifierMessage* modifier = CreateModifierMessageWithShortValue(&core, 0xD000, 2, 0x1234, 1);
    CAppTextMessage* text = CreateTextMessageWithText(&core, 7, 0, "abc");
    CAppInternalControlMessage control(&core, false, ControlCode::kRefreshRequest);
    ASSERT_NE(modifier, nullptr);
    ASSERT_NE(text, nullptr);
    Append(*modifier);
    Append(control); // APP 8: counted, not built
    Append(*text);
    // Released before the walk, so the container has to manage with what was appended and not with
    // these objects.
    modifier->Release();
    text->Release();
    // The three options belong to the container, yet each built message must show them all in its
    // own header.
    ASSERT_EQ(container.SetExtValue(0xCAFE), QVNS::kResultDone);
    ASSERT_EQ(container.SetExtPair(0x11111111, 0x22), QVNS::kResultDone);
    ASSERT_EQ(container.SetExtFlag80(), QVNS::kResultDone);

    Sink sink;
    WalkReceivedMessages(&core, container, false, sink);
    EXPECT_EQ(sink.numbers, (std::vector<uint8_t>{2, 8, 4}));
    ASSERT_EQ(sink.types.size(), 2u);
    EXPECT_EQ(sink.types[0], 0x8201);
    EXPECT_EQ(sink.types[1], 0x8206);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(sink.headerFlags[i], kHeaderMarked | kHeaderHasValue | kHeaderHasTime);
        EXPECT_EQ(sink.values[i], 0xCAFEu);
        // The pair forms one 64-bit time with its first word at the bottom: 0x22 above 0x11111111
        // gives 0x2211111111.
        EXPECT_EQ(sink.times[i], 0x2211111111ull);
        EXPECT_EQ(sink.sources[i], source);
        // The third argument of the walk was false, so the container's destination is not copied
        // into the messages.
        EXPECT_EQ(sink.destinationCounts[i], 0);
    }
}

TEST_F(ReceivedMessagesTest, DestinationsAreCopiedOnlyWhenAskedAndOptionsTravelOn)
{
    CAppSelectorMessage* selector = CreateSelectorMessageWithValue(&core, 3, 0, 5, 0);
    ASSERT_NE(selector, nullptr);
    Append(*selector);
    Sink plain;
    WalkReceivedMessages(&core, container, true, plain);
    ASSERT_EQ(plain.destinationCounts.size(), 1u);
    EXPECT_EQ(plain.destinationCounts[0], 1);
    // No extension field is set on this container, so the header starts without options.
    EXPECT_EQ(plain.headerFlags[0], 0);

    selector->SetHeader(kHeaderHasValue | kHeaderHasTime, 77, 0x0000000500000006ull);
    QVG::CQVContainerMessage relay;
    relay.SetFlags(0x3784);
    GiveHeaderOptions(*selector, relay);
    // Giving the options adds bit 0x20 to 0x3784. The time is split again, with 6 from the low
    // word first and 5 from the high word second. kHeaderMarked is not set, so only the value and
    // pair flags appear.
    EXPECT_EQ(relay.GetFlags(), 0x37A4);
    EXPECT_EQ(relay.GetExtFlags(), QVG::CQVContainerMessage::kExtValue | QVG::CQVContainerMessage::kExtPair);
    EXPECT_EQ(relay.GetExtValue(), 77u);
    EXPECT_EQ(relay.GetExtPairFirst(), 6u);
    EXPECT_EQ(relay.GetExtPairSecond(), 5u);
    selector->Release();
}

} // namespace
} // namespace QVMOXI
