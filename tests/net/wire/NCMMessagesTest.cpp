/*
 * Keeps the NCM messages as hex strings and uses them twice: through kNCMSamples, which
 * NCMMessageSamples hands to the shared round-trip tests, and directly in the tests below.
 * Comparing bytes after a read and a write cannot show a field that is read and written at the
 * same wrong place. The tests that call getters close that gap by tying values to offsets. The
 * others cover the unaligned address, a cut-off message and the presence byte.
 */
#include "net/wire/NCMMessages.h"

#include "net/wire/MessageClassTable.h"
#include "tests/net/wire/MessageSamples.h"
#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVGTest
{

namespace
{

using namespace QVG;

// The host never builds NCM messages, so each sample is read from its hand-
// computed bytes. Requester [B 0x000E, M 0x0001, D 0x12345678, m 0x0002];
// the device the messages are about [B 0x0021, M 0x0022, D 0x11223344, m 0x0003].
const char* const kWhereIsRequest = "01 10 04 10 | 12 00 | 34 12 | 0E 00 01 00 78 56 34 12 02 00";
// The length 1C 00 is 28: an 18-byte transaction head, then the 10-byte device. Number and family
// match the request, and only the third code byte, 02 against 04, tells the two apart.
const char* const kWhereIsReply =
    "01 10 02 10 | 1C 00 | 34 12 | 0E 00 01 00 78 56 34 12 02 00 | 21 00 22 00 44 33 22 11 03 00";
// Byte 0x5A, a pad byte, A B C, then the address at 20 (IPv4 192.168.1.2 port 0x1F90).
const char* const kPing =
    "02 10 00 10 | 1C 00 | 5A | 00 | 01 00 00 A0 | 02 00 00 B0 | 03 00 00 C0 | 07 00 C0 A8 01 02 1F 90";
// Byte 0x5B at 6, the address packed right behind it at 7: kind 7, extra 1, 10.0.0.1 port 0x04D2.
const char* const kNetworkModified = "03 10 00 10 | 0F 00 | 5B | 07 01 0A 00 00 01 04 D2";
// The length 0x11 is 17: 6 for the plain head, 10 for the device and 1 for the last byte, with no
// padding counted.
const char* const kCheckDeviceExists = "12 10 00 10 | 11 00 | 21 00 22 00 44 33 22 11 03 00 | 66";
const char* const kDeviceExists = "13 10 00 10 | 14 00 | 21 00 22 00 44 33 22 11 03 00 | 04 03 02 01";
// This and kFixedMismatch have the same layout and device, and differ only in the lowest code
// byte.
const char* const kRestart = "14 10 00 10 | 10 00 | 21 00 22 00 44 33 22 11 03 00";
const char* const kFixedMismatch = "15 10 00 10 | 10 00 | 21 00 22 00 44 33 22 11 03 00";
// Although a request, it has no transaction or requester: the device follows the plain head at
// offset 6. Its reply also has a different number, 0x21 against 0x20.
const char* const kPresenceRequest = "20 10 04 10 | 10 00 | 21 00 22 00 44 33 22 11 03 00";
const char* const kPresenceReply = "21 10 02 10 | 11 00 | 21 00 22 00 44 33 22 11 03 00 | 01";

// The two devices differ in all four parts, so mixing up requester and subject fails the
// comparison whichever part is looked at.
const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);
const QVNS::DeviceID kAbout(0x0021, 0x0022, 0x11223344, 0x0003);

// The third column can be below the fixture's size: NCM_Ping has 20 of 28 bytes and
// NCM_NetworkModified 7 of 15, the address making up the other 8. As truncationMayParse stays
// false, lengths in between must fail too. The lambdas capture nothing, which lets them convert to
// the plain function pointer SampleMaker.
const MessageSample kNCMSamples[] = {
    {"NCM_WhereIsDeviceIDRequest", 0x10041001, 18,
     [] { return Sample(ParseFixture<CQVMessage_NCM_WhereIsDeviceIDRequest>(kWhereIsRequest)); }},
    {"NCM_WhereIsDeviceIDReply", 0x10021001, 28,
     [] { return Sample(ParseFixture<CQVMessage_NCM_WhereIsDeviceIDReply>(kWhereIsReply)); }},
    {"NCM_Ping", 0x10001002, 20, [] { return Sample(ParseFixture<CQVMessage_NCM_Ping>(kPing)); }},
    {"NCM_NetworkModified", 0x10001003, 7,
     [] { return Sample(ParseFixture<CQVMessage_NCM_NetworkModified>(kNetworkModified)); }},
    {"NCM_Duplicate_CheckDeviceExists", 0x10001012, 17,
     [] { return Sample(ParseFixture<CQVMessage_NCM_Duplicate_CheckDeviceExists>(kCheckDeviceExists)); }},
    {"NCM_Duplicate_DeviceExists", 0x10001013, 20,
     [] { return Sample(ParseFixture<CQVMessage_NCM_Duplicate_DeviceExists>(kDeviceExists)); }},
    {"NCM_Duplicate_Restart", 0x10001014, 16,
     [] { return Sample(ParseFixture<CQVMessage_NCM_Duplicate_Restart>(kRestart)); }},
    {"NCM_Duplicate_Fixed_Mismatch", 0x10001015, 16,
     [] { return Sample(ParseFixture<CQVMessage_NCM_Duplicate_Fixed_Mismatch>(kFixedMismatch)); }},
    {"NCM_DevicePresenceRequest", 0x10041020, 16,
     [] { return Sample(ParseFixture<CQVMessage_NCM_DevicePresenceRequest>(kPresenceRequest)); }},
    {"NCM_DevicePresenceReply", 0x10021021, 17,
     [] { return Sample(ParseFixture<CQVMessage_NCM_DevicePresenceReply>(kPresenceReply)); }},
};

TEST(NCMMessages, EachFixtureReadsIntoItsClassAndWritesBackTheSameBytes)
{
    const struct
    {
        const char* hex;
        uint32_t code;
    } fixtures[] = {
        {kWhereIsRequest, 0x10041001},  {kWhereIsReply, 0x10021001},      {kPing, 0x10001002},
        {kNetworkModified, 0x10001003}, {kCheckDeviceExists, 0x10001012}, {kDeviceExists, 0x10001013},
        {kRestart, 0x10001014},         {kFixedMismatch, 0x10001015},     {kPresenceRequest, 0x10041020},
        {kPresenceReply, 0x10021021},
    };
    for (const auto& fixture : fixtures)
    {
        SCOPED_TRACE(fixture.hex);
        const std::vector<uint8_t> bytes = HexBytes(fixture.hex);
        // Creating by code, not by type, makes the class table part of the check. The code is
        // spelled out beside the bytes, so GetCode is compared with an independent value.
        std::unique_ptr<CQVMessage_Generic> message = CreateMessageForCode(fixture.code);
        ASSERT_NE(message, nullptr);
        const uint8_t* cursor = bytes.data();
        ASSERT_TRUE(message->Deserialize(cursor, bytes.data() + bytes.size()));
        EXPECT_EQ(message->GetCode(), fixture.code);
        EXPECT_EQ(WrittenBytes(*message), bytes);
    }
}

TEST(NCMMessages, FieldsComeFromTheirOffsets)
{
    const auto reply = ParseFixture<CQVMessage_NCM_WhereIsDeviceIDReply>(kWhereIsReply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetTransactionID(), 0x1234);
    EXPECT_EQ(reply->GetRequester(), kRequester);
    EXPECT_EQ(reply->GetDevice(), kAbout);

    const auto ping = ParseFixture<CQVMessage_NCM_Ping>(kPing);
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->GetByteValue(), 0x5A);
    // The fixture has 01 00 00 A0, lowest byte first, giving 0xA0000001. Distinct end bytes in the
    // three values expose a swapped byte order or a swapped field.
    EXPECT_EQ(ping->GetValueA(), 0xA0000001u);
    EXPECT_EQ(ping->GetValueB(), 0xB0000002u);
    EXPECT_EQ(ping->GetValueC(), 0xC0000003u);
    EXPECT_EQ(ping->GetAddress().GetKind(), CTransportAddress::kKindIPv4);
    // Address bytes stay in wire order: indexes 0 to 3 are the IPv4 address and 4 and 5 the port,
    // high byte first, so 0x1F90 ends in 0x90.
    EXPECT_EQ(ping->GetAddress().GetAddressBytes()[0], 0xC0);
    EXPECT_EQ(ping->GetAddress().GetAddressBytes()[5], 0x90);

    const auto exists = ParseFixture<CQVMessage_NCM_Duplicate_DeviceExists>(kDeviceExists);
    ASSERT_NE(exists, nullptr);
    EXPECT_EQ(exists->GetDevice(), kAbout);
    // Stored as 04 03 02 01, lowest byte first.
    EXPECT_EQ(exists->GetValue(), 0x01020304u);

    const auto check = ParseFixture<CQVMessage_NCM_Duplicate_CheckDeviceExists>(kCheckDeviceExists);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetByteValue(), 0x66);
}

TEST(NCMMessages, NetworkModifiedReadsItsAddressUnalignedAtOffset7)
{
    const auto message = ParseFixture<CQVMessage_NCM_NetworkModified>(kNetworkModified);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetByteValue(), 0x5B);
    // Read 4-aligned (from offset 8) the kind would be 0x01 and the port bytes would run past the message.
    EXPECT_EQ(message->GetAddress().GetKind(), CTransportAddress::kKindIPv4);
    EXPECT_EQ(message->GetAddress().GetExtra(), 0x01);
    const uint8_t expected[6] = {0x0A, 0x00, 0x00, 0x01, 0x04, 0xD2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(message->GetAddress().GetAddressBytes()[i], expected[i]) << i;
    // Seven bytes up to the address plus its eight make 15; the size includes no padding.
    EXPECT_EQ(message->GetSize(), 15);
}

TEST(NCMMessages, NetworkModifiedAddressStaysUnalignedInsideAContainer)
{
    // The 15-byte message is padded to 16 and a presence reply follows at 24 + 16.
    CQVContainerMessage container;
    // The padding is supplied by hand: one zero takes 15 to 16 and three take 17 to 20. With the
    // first message at 24, its address starts at 31, so a reader that aligned to the container
    // would begin at 32 instead.
    const std::vector<uint8_t> bytes = ReceivedContainer(
        2, {HexBytes(kNetworkModified), HexBytes("00"), HexBytes(kPresenceReply), HexBytes("00 00 00")});
    ASSERT_TRUE(ParseReceived(container, bytes));
    ASSERT_EQ(container.GetMessages().GetCount(), 2u);
    const auto* modified = MessageAt<CQVMessage_NCM_NetworkModified>(container, 0);
    ASSERT_NE(modified, nullptr);
    // The last address byte is the telling one: reading one byte late would return the padding
    // zero here.
    EXPECT_EQ(modified->GetAddress().GetAddressBytes()[5], 0xD2);
    const auto* presence = MessageAt<CQVMessage_NCM_DevicePresenceReply>(container, 1);
    ASSERT_NE(presence, nullptr);
    // A wrong step over the padding would shift this second message and spoil its device.
    EXPECT_EQ(presence->GetDevice(), kAbout);
}

TEST(NCMMessages, PingOf27BytesFailsForItsAddress)
{
    std::vector<uint8_t> bytes = HexBytes(kPing);
    // The 27 bytes left are above the minimum of 20, so passing that check is not enough. The
    // address at 20 has only seven of its eight bytes, while the length field still says 28.
    bytes.pop_back();
    const ExactBytes exact(bytes, bytes.size());
    CQVMessage_NCM_Ping ping;
    const uint8_t* cursor = exact.begin();
    EXPECT_FALSE(ping.Deserialize(cursor, exact.end()));
    EXPECT_EQ(cursor, exact.begin());
    // A failed read must not leave a half-filled address behind, so the kind is still the empty
    // one.
    EXPECT_EQ(ping.GetAddress().GetKind(), CTransportAddress::kKindNone);
}

TEST(NCMMessages, PresenceReplyTakesAnyNonZeroByteAsPresentAndWritesOne)
{
    const auto present = ParseFixture<CQVMessage_NCM_DevicePresenceReply>(
        "21 10 02 10 | 11 00 | 21 00 22 00 44 33 22 11 03 00 | 02");
    ASSERT_NE(present, nullptr);
    EXPECT_TRUE(present->IsPresent());
    // The 02 comes back as 01, so this input would not survive a byte comparison with itself. That
    // is why the shared sample kPresenceReply carries 01.
    EXPECT_EQ(WrittenBytes(*present), HexBytes(kPresenceReply));

    const auto absent = ParseFixture<CQVMessage_NCM_DevicePresenceReply>(
        "21 10 02 10 | 11 00 | 21 00 22 00 44 33 22 11 03 00 | 00");
    ASSERT_NE(absent, nullptr);
    EXPECT_FALSE(absent->IsPresent());
}

} // namespace

// Defined outside the unnamed namespace so that AllMessageSamples can link to it. The span points
// at the static array, which lives as long as the program.
QVG::Span<const MessageSample> NCMMessageSamples()
{
    return kNCMSamples;
}

} // namespace QVGTest
