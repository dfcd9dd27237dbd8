/*
 * Checks the byte layout of the SM search messages in both directions. Most tests fill a message,
 * compare WrittenBytes with hand-written hex, and then give bytes to ParseByCode and read the
 * fields back through As. Cutting the length passed to ParseByCode shows which tail bytes a reader
 * may do without and which make it return null. As yields a plain pointer, so the parsed message
 * is kept in a local of its own while its fields are read.
 */
#include "net/wire/MessageClassTable.h"
#include "net/wire/SMSearchMessages.h"

#include "tests/net/wire/SampleFields.h"
#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace QVG;
using QVGTest::As;
using QVGTest::HexBytes;
using QVGTest::kSampleDescriptionWordsHex;
using QVGTest::ParseByCode;
using QVGTest::SampleDescriptionWords;
using QVGTest::WrittenBytes;

// On the wire the parts take 2, 2, 4 and 2 bytes, each little-endian, so this one reads 0E 00 01
// 00 78 56 34 12 02 00.
const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);
const QVNS::DeviceID kDevice(0x0021, 0x0032, 0x00ABCDEF, 0x0003);
const QVNS::DeviceID kParent(0x0021, 0x0032, 0x00ABCDEF, 0x0000);

// Written as eight bytes: 07 00 for the kind and the zero second argument, then these six in the
// order given.
CTransportAddress IPv4(uint8_t last, uint8_t portLow = 0x90)
{
    CTransportAddress address;
    address.Set(CTransportAddress::kKindIPv4, 0, {0xC0, 0xA8, 0x01, last, 0x1F, portLow});
    return address;
}

// Joins the parts in order, which lets an expected message be made of literal hex around a shared
// constant. An empty part adds nothing.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Copies the half-open range from "from" up to but not including "to". Nothing checks the bounds,
// so both must lie within the vector and be in order; the tests assert the total size before they
// slice.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(to));
}

// Gives the record's own serialized form, so a message test checks where the record sits and not
// how it is laid out inside. The buffer is exactly kWireSize long. EXPECT is used because the
// ASSERT macros need a function that returns void; after a failure the buffer is still returned.
template <class Record>
std::vector<uint8_t> RecordBytes(const Record& record)
{
    std::vector<uint8_t> out(Record::kWireSize);
    uint8_t* cursor = out.data();
    EXPECT_TRUE(record.Serialize(cursor, out.data() + out.size()));
    return out;
}

// Leaves the fields that the constructor call does not set at their defaults, so the result can
// also be compared with the record that the find-first request builds.
DeviceEnumerationRecord Record(bool withMachineName, bool withName)
{
    return DeviceEnumerationRecord(kParent, {1, 2, 3, 4, 5, 6, 7}, 0x11, 0x22, 0x33, 0x44, withMachineName, withName,
                                   false, false, false);
}

// --- Enumeration requests -----------------------------------------------------------

TEST(SMEnumerationRequests, RecordSitsAt20AndTheAttemptAt93)
{
    const DeviceEnumerationRecord record = Record(true, true);
    const CQVMessage_SM_DeviceEnumerationFindPreviousRequest message(0x0102, kRequester, record, 7);
    const std::vector<uint8_t> bytes = WrittenBytes(message);
    ASSERT_EQ(bytes.size(), 94u);
    // The size 0x5E is 94 and counts the whole message, its own header included. The two zero
    // bytes at 18 fill up to offset 20, where the record starts.
    EXPECT_EQ(Slice(bytes, 0, 20),
              HexBytes("13 23 04 10 | 5E 00 | 02 01 | 0E 00 01 00 78 56 34 12 02 00 | 00 00"));
    // The record takes 73 bytes, 20 + 73 = 93, and the attempt follows at once without a pad.
    EXPECT_EQ(Slice(bytes, 20, 93), RecordBytes(record));
    EXPECT_EQ(bytes[93], 7);
}

TEST(SMEnumerationRequests, EachRequestCarriesItsOwnCode)
{
    const DeviceEnumerationRecord record = Record(false, false);
    const CQVMessage_SM_DeviceEnumerationFindNextRequest next(1, kRequester, record, 1);
    const CQVMessage_SM_DeviceEnumerationFindPreviousRequest previous(1, kRequester, record, 1);
    // Takes the parent, values and flags one by one where the other two take a finished record. A
    // braced list works here because the constructor is called directly.
    const CQVMessage_SM_DeviceEnumerationFindFirstRequest first(1, kRequester, kParent, {1, 2, 3, 4, 5, 6, 7}, 0x11,
                                                                0x22, 0x33, 0x44, false, true, false, false, false, 1);
    EXPECT_EQ(next.GetCode(), 0x10042312u);
    EXPECT_EQ(previous.GetCode(), 0x10042313u);
    EXPECT_EQ(first.GetCode(), 0x10042310u);
    // The code belongs to the class, so a default-constructed request already has it.
    EXPECT_EQ(CQVMessage_SM_DeviceEnumerationFindLastRequest().GetCode(), 0x10042311u);
    // The find-first request builds its record as the record's value constructor does.
    EXPECT_EQ(first.GetRecord(), Record(false, true));
}

// --- Enumeration reply ------------------------------------------------------------------

CQVMessage_SM_DeviceEnumerationReply Reply(bool withMachineName, bool withName)
{
    CQVMessage_SM_DeviceEnumerationReply reply;
    reply.SetTransactionID(0x0102);
    reply.SetRequester(kRequester);
    reply.SetRecord(Record(withMachineName, withName));
    reply.SetDeviceID(kDevice);
    reply.SetParentID(kParent);
    reply.SetWords(SampleDescriptionWords());
    // With its two-byte length this text takes 5 bytes, an odd count that forces a pad behind it;
    // "pc" below takes 4 and needs none.
    reply.SetName(QVNS::UTF8String("abc"));
    reply.SetMachineName(QVNS::UTF8String("pc"));
    return reply;
}

// The reply holds both texts, but neither flag is set, so neither a text nor an empty length is
// written.
TEST(SMEnumerationReply, WithoutTextFlagsIsExactly148Bytes)
{
    const std::vector<uint8_t> bytes = WrittenBytes(Reply(false, false));
    ASSERT_EQ(bytes.size(), 148u);
    EXPECT_EQ(Slice(bytes, 4, 6), HexBytes("94 00"));
    EXPECT_EQ(Slice(bytes, 93, 96), HexBytes("00 00 00")) << "pad to 4 behind the record";
    // The device identity starts at 96 and the parent at 106, ten bytes each, and the eight words
    // fill 116 to 148.
    EXPECT_EQ(Slice(bytes, 96, 116),
              HexBytes("21 00 32 00 EF CD AB 00 03 00 | 21 00 32 00 EF CD AB 00 00 00"));
    EXPECT_EQ(Slice(bytes, 116, 148), HexBytes(kSampleDescriptionWordsHex));

    const auto parsed = ParseByCode(bytes, bytes.size());
    const auto* reply = As<CQVMessage_SM_DeviceEnumerationReply>(parsed);
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->GetName().IsEmpty()) << "no text without its flag";
    EXPECT_EQ(reply->GetWords(), SampleDescriptionWords());
    EXPECT_EQ(reply->GetParentID(), kParent);
}

TEST(SMEnumerationReply, NameOnlyIsPaddedToEven)
{
    const std::vector<uint8_t> bytes = WrittenBytes(Reply(false, true));
    ASSERT_EQ(bytes.size(), 154u) << "148 + 5 rounded up to 6";
    EXPECT_EQ(bytes[92], 0x42) << "the record's flags";
    EXPECT_EQ(Slice(bytes, 148, 154), HexBytes("03 00 61 62 63 00"));

    // The pad only ends the message: a sender that leaves it out is read as well.
    for (size_t n : {size_t{154}, size_t{153}})
    {
        SCOPED_TRACE(n);
        size_t consumed = 0;
        const auto parsed = ParseByCode(bytes, n, &consumed);
        const auto* reply = As<CQVMessage_SM_DeviceEnumerationReply>(parsed);
        ASSERT_NE(reply, nullptr);
        // The reader takes the pad when it is there and stops behind the name when it is not, so
        // both lengths are used up completely.
        EXPECT_EQ(consumed, n);
        EXPECT_STREQ(reply->GetName().GetText(), "abc");
    }
    // The name needs 148 + 2 + 3 = 153 bytes, so 152 lacks its last letter.
    EXPECT_EQ(ParseByCode(bytes, 152), nullptr) << "the name itself is cut";
}

TEST(SMEnumerationReply, BothTextsPadBetweenThem)
{
    const std::vector<uint8_t> bytes = WrittenBytes(Reply(true, true));
    ASSERT_EQ(bytes.size(), 158u);
    // The name ends at the odd offset 153, so a pad moves the machine name to 154. That text ends
    // at the even offset 158, and no pad follows.
    EXPECT_EQ(Slice(bytes, 148, 158), HexBytes("03 00 61 62 63 | 00 | 02 00 70 63"));
    const auto parsed = ParseByCode(bytes, bytes.size());
    const auto* reply = As<CQVMessage_SM_DeviceEnumerationReply>(parsed);
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply->GetMachineName().GetText(), "pc");
}

TEST(SMEnumerationReply, ShortOfTheFixedPartFails)
{
    const std::vector<uint8_t> bytes = WrittenBytes(Reply(false, false));
    EXPECT_EQ(ParseByCode(bytes, 147), nullptr);
}

// --- Filtered search ----------------------------------------------------------------------

DeviceSearchFilter Filter()
{
    // The numbers sit at the edges of their ranges, such as 0x8000, 0 and 0xFFFF, so a lost high
    // bit or a sign extension would show in the read back.
    DeviceSearchFilter filter(0x8000, kDevice, 0x55, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0, 0xFFFF);
    filter.secondIdentity = kParent;
    filter.transportAddress = IPv4(3);
    return filter;
}

TEST(SMFilteredSearchRequest, SearchKindTwoKeepsCode0x10042318ThroughAReadBack)
{
    const CQVMessage_SM_FilteredDeviceSearchRequest message(0x0A0B, kRequester, 24, Filter(), 2);
    EXPECT_EQ(message.GetCode(), 0x10042318u);
    const std::vector<uint8_t> bytes = WrittenBytes(message);
    ASSERT_EQ(bytes.size(), 121u);
    // The number 24 is the low byte 0x18 of the code, and the size 0x79 is 121.
    EXPECT_EQ(Slice(bytes, 0, 6), HexBytes("18 23 04 10 79 00"));
    EXPECT_EQ(Slice(bytes, 18, 20), HexBytes("00 00"));
    // The filter takes 100 bytes from offset 20, which puts the attempt at 120, the last byte.
    EXPECT_EQ(Slice(bytes, 20, 120), RecordBytes(Filter()));
    EXPECT_EQ(bytes[120], 2);

    const auto parsed = ParseByCode(bytes, bytes.size());
    const auto* search = As<CQVMessage_SM_FilteredDeviceSearchRequest>(parsed);
    ASSERT_NE(search, nullptr);
    // The class serves several numbers, so the reader has to keep the one it received; falling
    // back to a default would change the code when the message is written again.
    EXPECT_EQ(search->GetCode(), 0x10042318u);
    EXPECT_EQ(search->GetFilter(), Filter());
    EXPECT_EQ(search->GetAttempt(), 2);
}

TEST(SMFilteredSearchReply, LaysOutAddressIdentitiesWordsAndTexts)
{
    CQVMessage_SM_FilteredDeviceSearchReply message;
    message.SetTransactionID(0x1234);
    message.SetRequester(kRequester);
    message.SetTransportAddress(IPv4(5));
    message.SetDeviceID(kDevice);
    message.SetParentID(kParent);
    message.SetWords(SampleDescriptionWords());
    message.SetName(QVNS::UTF8String("a"));
    // The parts are 48 bytes up to the parent identity, 32 of words and 6 of texts: "a" with its
    // length takes 3, a pad makes 4, and the machine name, never set, still writes a zero length
    // of 2. The size 0x56 is 86.
    const auto expected = Concat({HexBytes("19 23 02 10 | 56 00 | 34 12 | 0E 00 01 00 78 56 34 12 02 00 | 00 00 |"
                                           "07 00 C0 A8 01 05 1F 90 |"
                                           "21 00 32 00 EF CD AB 00 03 00 | 21 00 32 00 EF CD AB 00 00 00"),
                                  HexBytes(kSampleDescriptionWordsHex), HexBytes("01 00 61 | 00 | 00 00")});
    ASSERT_EQ(expected.size(), 86u);
    EXPECT_EQ(WrittenBytes(message), expected);

    const auto parsed = ParseByCode(expected, expected.size());
    const auto* reply = As<CQVMessage_SM_FilteredDeviceSearchReply>(parsed);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetTransportAddress(), IPv4(5));
    EXPECT_EQ(reply->GetDeviceID(), kDevice);
    EXPECT_STREQ(reply->GetName().GetText(), "a");
    EXPECT_TRUE(reply->GetMachineName().IsEmpty());
    // One byte less cuts the zero length of the machine name; even an empty text has to be present
    // in full.
    EXPECT_EQ(ParseByCode(expected, 85), nullptr) << "both texts are required";
}

// --- Machine queries ------------------------------------------------------------------------

TEST(SMMachineInformationRequest, ValueConstructorWritesZeroAndAnEmptyAddress)
{
    // The third argument lands at offset 18. The second value, which this constructor does not
    // take, is written as zero, and an address that was never set has 7F as its first byte, not
    // zero.
    const CQVMessage_SM_MachineInformationRequest message(5, kRequester, 3);
    EXPECT_EQ(WrittenBytes(message), HexBytes("20 23 04 10 | 1E 00 | 05 00 | 0E 00 01 00 78 56 34 12 02 00 | 03 00 | 00 00 |"
                                         "7F 00 00 00 00 00 00 00"));
}

// Kind 0x0009 means block 8 with two addresses. The addresses start at 20 and 28, the block at 36,
// the text at 52, its pad at 57 and the final value at 58, which makes 60 bytes, or 0x3C.
const char* const kInformationReplyHex =
    "20 23 02 10 | 3C 00 | 34 12 | 0E 00 01 00 78 56 34 12 02 00 | 09 00 |"
    "07 00 C0 A8 01 0A 1F 90 | 07 00 C0 A8 01 0B 1F 90 |"
    "11 11 11 11 | 22 22 22 22 | 0A 0A 0B 0B 0C 0C 0D 0D | 03 00 61 62 63 | 00 | 77 77";

CQVMessage_SM_MachineInformationReply InformationReply()
{
    CQVMessage_SM_MachineInformationReply message;
    message.SetTransactionID(0x1234);
    message.SetRequester(kRequester);
    message.SetKind(0x0009);
    message.SetFirstAddress(IPv4(0x0A));
    message.SetSecondAddress(IPv4(0x0B));
    message.SetBlockValue(0, 0x11111111);
    message.SetBlockValue(1, 0x22222222);
    // Gives 0x0A0A, 0x0B0B, 0x0C0C and 0x0D0D. The cast is needed because the sum is computed as
    // int.
    for (uint16_t i = 0; i < 4; ++i)
        message.SetBlockShort(i, static_cast<uint16_t>(0x0A0A + 0x0101 * i));
    message.SetText(QVNS::UTF8String("abc"));
    message.SetFinalValue(0x7777);
    return message;
}

TEST(SMMachineInformationReply, BlockEightWithTwoAddresses)
{
    const auto expected = HexBytes(kInformationReplyHex);
    ASSERT_EQ(expected.size(), 60u);
    EXPECT_EQ(WrittenBytes(InformationReply()), expected);

    const auto parsed = ParseByCode(expected, expected.size());
    const auto* reply = As<CQVMessage_SM_MachineInformationReply>(parsed);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetSecondAddress(), IPv4(0x0B));
    EXPECT_EQ(reply->GetBlockShort(3), 0x0D0D);
    EXPECT_EQ(reply->GetFinalValue(), 0x7777);
    EXPECT_EQ(reply->GetSize(), 60);
}

TEST(SMMachineInformationReply, FinalValueOfBlockEightIsOptional)
{
    const auto bytes = HexBytes(kInformationReplyHex);
    // The text ends at 57. Length 57 drops the pad and the final value, 58 keeps the pad, and 59
    // leaves half of the final value. That half is ignored and the value reads as 0, not as a
    // partial number.
    for (size_t n : {size_t{58}, size_t{57}, size_t{59}})
    {
        SCOPED_TRACE(n);
        const auto parsed = ParseByCode(bytes, n);
        const auto* reply = As<CQVMessage_SM_MachineInformationReply>(parsed);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->GetFinalValue(), 0);
        EXPECT_STREQ(reply->GetText().GetText(), "abc");
    }
    EXPECT_EQ(ParseByCode(bytes, 56), nullptr) << "the text is cut";
    EXPECT_EQ(ParseByCode(bytes, 51), nullptr) << "the block is cut";
    EXPECT_EQ(ParseByCode(bytes, 35), nullptr) << "the second address is cut";
}

TEST(SMMachineInformationReply, CachedSizeFollowsKindAndText)
{
    CQVMessage_SM_MachineInformationReply message = InformationReply();
    // Asking for the size first means a value is already cached before the text and the kind
    // change.
    ASSERT_EQ(message.GetSize(), 60);
    ASSERT_TRUE(message.SetText(QVNS::UTF8String("abcdefg")));
    struct Case
    {
        uint16_t kind;
        uint16_t size;
    };
    // The first term is 20 bytes plus 8 for each address, the next is the block, and the text
    // takes 2 + 7 = 9. Only block 8 pads the text and adds the two-byte final value. Kind 0x0009
    // comes to 64 bytes and kind 0x0041 to 45.
    const Case cases[] = {
        {0x0009, 36 + 16 + 10 + 2}, // block 8 with the second address, text 9 rounded to 10
        {0x0008, 28 + 16 + 10 + 2}, // block 8, one address
        {0x0012, 36 + 26 + 9},      // block 16, second address (K & 7 = 2)
        {0x0018, 28 + 28 + 9},      // block 24
        {0x0023, 28 + 28 + 9},      // block 32, K & 7 = 3: one address
        {0x0041, 36 + 9},           // no block
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // The same object goes through all the kinds, so a size left over from the previous case
        // would fail here.
        message.SetKind(c.kind);
        EXPECT_EQ(message.GetSize(), c.size);
        // Compares with what is really written, so the reported size and the writer cannot drift
        // apart.
        EXPECT_EQ(WrittenBytes(message).size(), c.size);
    }
}

TEST(SMMachineNeighbourhoodReply, ListsFollowTheirCounts)
{
    CQVMessage_SM_MachineNeighbourhoodReply message;
    message.SetTransactionID(0x1234);
    message.SetRequester(kRequester);
    message.SetTransportAddress(IPv4(1));
    ASSERT_TRUE(message.AddToFirstList(IPv4(2)));
    ASSERT_TRUE(message.AddToSecondList(IPv4(3)));
    ASSERT_TRUE(message.AddToSecondList(IPv4(4)));
    // The address follows the requester directly at 18, without the two zero bytes other replies
    // have there. Each list has a one-byte count in front of it: 18 + 8 + 1 + 8 + 1 + 16 = 52,
    // which is 0x34.
    const auto expected = HexBytes("31 23 02 10 | 34 00 | 34 12 | 0E 00 01 00 78 56 34 12 02 00 |"
                                   "07 00 C0 A8 01 01 1F 90 | 01 | 07 00 C0 A8 01 02 1F 90 |"
                                   "02 | 07 00 C0 A8 01 03 1F 90 | 07 00 C0 A8 01 04 1F 90");
    EXPECT_EQ(WrittenBytes(message), expected);
    const auto parsed = ParseByCode(expected, expected.size());
    const auto* reply = As<CQVMessage_SM_MachineNeighbourhoodReply>(parsed);
    ASSERT_NE(reply, nullptr);
    // Must stop the test on failure, since the next line indexes the second entry.
    ASSERT_EQ(reply->GetSecondList().size(), 2u);
    EXPECT_EQ(reply->GetSecondList()[1], IPv4(4));
}

TEST(SMMachineNeighbourhoodReply, CountsAreCheckedAgainstTheBytesLeft)
{
    // The size field is zero, yet the well-formed tails below still parse: the reader goes by the
    // length passed to ParseByCode, not by this field.
    const auto head = HexBytes("31 23 02 10 | 00 00 | 34 12 | 0E 00 01 00 78 56 34 12 02 00 | 07 00 C0 A8 01 01 1F 90");
    struct Case
    {
        const char* tail;
        bool parses;
    };
    // Both counts must be present even when they are zero, and each announced address needs its
    // full 8 bytes. A count that promises more fails the whole message and does not yield a
    // shorter list.
    const Case cases[] = {
        {"FF | 07 00 C0 A8 01 02 1F 90 | 00", false},  // 255 announced, one there
        {"01 | 07 00 C0 A8 01 02 1F 90", false},       // no room for the second count
        {"01 | 07 00 C0 A8 01 02 1F 90 | 01", false},  // second list announced, absent
        {"00 | 00", true},
        {"01 | 07 00 C0 A8 01 02 1F 90 | 00", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tail);
        const auto bytes = Concat({head, HexBytes(c.tail)});
        EXPECT_EQ(ParseByCode(bytes, bytes.size()) != nullptr, c.parses);
    }
}

// --- Declarations -------------------------------------------------------------------------------

// Kind 2 (number 244); name "ab", machine name "xyz" (then a pad), an IPv4 address.
const char* const kDeclarationHex =
    "F4 23 00 10 | 4E 00 | 0E 00 03 00 00 01 00 00 02 00 | 0E 00 03 00 00 01 00 00 00 00 | 00 00 |"
    "01 00 23 01 | 02 00 00 02 | 03 00 00 03 | 04 00 00 04 | 05 00 00 05 | 06 00 00 06 | 07 00 00 07 | 08 00 00 80 |"
    "02 00 61 62 | 03 00 78 79 7A | 00 | 07 00 C0 A8 00 05 13 88";

TEST(SMDeviceDeclaration, ReadsTheEightWordsTextsAndAddress)
{
    const auto bytes = HexBytes(kDeclarationHex);
    // The fixed part takes 60 bytes, the name 4, the machine name 5, the pad 1 and the address 8,
    // which matches the size 0x4E.
    ASSERT_EQ(bytes.size(), 78u);
    const auto parsed = ParseByCode(bytes, bytes.size());
    const auto* declaration = As<CQVMessage_SM_DeviceDeclarationXXX>(parsed);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(declaration->GetCode(), 0x100023F4u) << "the received number is kept";
    EXPECT_EQ(declaration->GetDeviceID(), QVNS::DeviceID(0x000E, 0x0003, 0x100, 0x0002));
    EXPECT_EQ(declaration->GetParentID(), QVNS::DeviceID(0x000E, 0x0003, 0x100, 0x0000));
    EXPECT_EQ(declaration->GetWords(), SampleDescriptionWords());
    EXPECT_STREQ(declaration->GetName().GetText(), "ab");
    EXPECT_STREQ(declaration->GetSecondName().GetText(), "xyz");
    CTransportAddress address;
    address.Set(CTransportAddress::kKindIPv4, 0, {0xC0, 0xA8, 0x00, 0x05, 0x13, 0x88});
    EXPECT_EQ(declaration->GetTransportAddress(), address);
    // Writing the parsed message again has to restore every byte, including the pad, the size and
    // the number.
    EXPECT_EQ(WrittenBytes(*declaration), bytes);
}

TEST(SMDeviceDeclaration, AddressIsOptionalButTheTextsAreNot)
{
    const auto bytes = HexBytes(kDeclarationHex);
    struct Case
    {
        size_t n;
        bool parses;
    };
    // 59: short of the fixed part; 60 to 68: a text cut; 69 to 77: no room for the address.
    const Case cases[] = {{59, false}, {60, false}, {63, false}, {68, false}, {69, true}, {70, true}, {77, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        const auto parsed = ParseByCode(bytes, c.n);
        const auto* declaration = As<CQVMessage_SM_DeviceDeclarationXXX>(parsed);
        // The pointer is null in the cases that must fail, so the fields are read only behind the
        // check below.
        ASSERT_EQ(declaration != nullptr, c.parses);
        if (declaration != nullptr)
        {
            // At 77 seven of the eight address bytes are there. A partial address counts as absent
            // and does not fail the message, and the texts before it are kept.
            EXPECT_EQ(declaration->GetTransportAddress().GetKind(), CTransportAddress::kKindNone);
            EXPECT_STREQ(declaration->GetSecondName().GetText(), "xyz");
        }
    }
}

TEST(SMDeviceDeclaration, EveryDeclarationNumberReadsIntoTheSameClass)
{
    for (uint8_t number : {uint8_t{240}, uint8_t{241}, uint8_t{244}})
    {
        SCOPED_TRACE(static_cast<int>(number));
        auto bytes = HexBytes(kDeclarationHex);
        // The code is little-endian, so the first byte is its low byte, the number. Changing it
        // alone turns 0x100023F4 into 0x100023F0 or 0x100023F1 and leaves the rest of the message
        // as it was.
        bytes[0] = number;
        const auto parsed = ParseByCode(bytes, bytes.size());
        ASSERT_NE(As<CQVMessage_SM_DeviceDeclarationXXX>(parsed), nullptr);
        EXPECT_EQ(parsed->GetNumber(), number);
    }
    // Without an argument the number is 240, or 0xF0.
    EXPECT_EQ(CQVMessage_SM_DeviceDeclarationXXX().GetCode(), 0x100023F0u);
}

TEST(SMDeviceDiscardedAndIdentityChanged, FixedLayouts)
{
    CQVMessage_SM_DeviceDiscarded discarded;
    discarded.SetDeviceID(kDevice);
    discarded.SetReason(0x0030);
    // No transaction or requester is written, so the identity follows the size at offset 6: 4 + 2
    // + 10 + 2 = 18, or 0x12.
    EXPECT_EQ(WrittenBytes(discarded), HexBytes("F2 23 00 10 | 12 00 | 21 00 32 00 EF CD AB 00 03 00 | 30 00"));

    CQVMessage_SM_DeviceIdentityChanged changed;
    changed.SetOldDeviceID(kDevice);
    changed.SetNewDeviceID(kParent);
    // The old identity comes before the new one, and 4 + 2 + 10 + 10 = 26 gives the size 0x1A.
    EXPECT_EQ(WrittenBytes(changed),
              HexBytes("F3 23 00 10 | 1A 00 | 21 00 32 00 EF CD AB 00 03 00 | 21 00 32 00 EF CD AB 00 00 00"));
}

} // namespace
