/*
 * Checks the device-info request and reply against byte strings written out by hand, in both
 * directions. A typical reply test fills a message from NewReply with one SetKind call, compares
 * WrittenBytes with ReplyBytes, then runs the same bytes through ParseReply and looks at the
 * getters. The presence word decides which fields are on the wire, so a wrong bit shifts what
 * follows it. KindCases feeds both the presence test and the size-cache test. The later tests
 * cover the limits: 1024 bytes for a growing reply, list counts larger than the input, and the
 * room left for a binary chunk.
 */
#include "net/wire/SMDeviceInfoMessages.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/MessageClassTable.h"
#include "tests/net/wire/SampleFields.h"
#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using QVG::CQVMessage_SM_GetDeviceInfoReply;
using QVG::CQVMessage_SM_GetDeviceInfoRequest;
using QVGTest::ExactBytes;
using QVGTest::HexBytes;
using QVGTest::kSampleControllerInfoHex;
using QVGTest::kSampleParameterHex;
using QVGTest::kSampleSectionHex;
using QVGTest::SampleControllerInfo;
using QVGTest::SampleParameter;
using QVGTest::SampleSection;
using QVGTest::WrittenBytes;
using Reply = CQVMessage_SM_GetDeviceInfoReply;

// The four parts go out little-endian in 2 + 2 + 4 + 2 = 10 bytes, so 0x12345678 becomes 78 56 34
// 12. kReplyHeadTail spells out the same id and has to change with it.
const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);
// Transaction head of a reply to transaction 0x5678 of kRequester, without its length.
const char* const kReplyCode = "01 23 02 10";
const char* const kReplyHeadTail = "78 56 | 0E 00 01 00 78 56 34 12 02 00";

// Must stay equal to kAddressBytes below: the first two arguments give 07 00 and the six listed
// bytes follow unchanged.
QVG::CTransportAddress Address()
{
    QVG::CTransportAddress address;
    address.Set(7, 0, {0xC0, 0xA8, 0x01, 0x04, 0x11, 0x5C});
    return address;
}
const char* const kAddressBytes = "07 00 C0 A8 01 04 11 5C";

/** A reply's bytes: the head with length, the pad, then body (presence word first). */
std::vector<uint8_t> ReplyBytes(uint16_t length, const std::string& body)
{
    // Spells the length as two hex bytes, low byte first: 84 is 0x0054 and becomes "54 00". The
    // final 0 ends the string for the concatenation below.
    const char lengthHex[] = {
        "0123456789ABCDEF"[(length >> 4) & 15],  "0123456789ABCDEF"[length & 15],        ' ',
        "0123456789ABCDEF"[(length >> 12) & 15], "0123456789ABCDEF"[(length >> 8) & 15], 0};
    // The head is 4 + 2 + 2 + 10 = 18 bytes long. The two zero bytes added here bring the body,
    // and with it the presence word, to offset 20.
    return HexBytes(
        (std::string(kReplyCode) + " " + lengthHex + " " + kReplyHeadTail + " 00 00 " + body).c_str());
}

/** Parses exactly bytes (ASan flags any read past them); none on failure,
    which must leave the cursor where it was. */
std::unique_ptr<Reply> ParseReply(const std::vector<uint8_t>& bytes, size_t n, size_t* consumed = nullptr)
{
    // Passing n smaller than bytes.size() cuts the message short while its head still announces
    // the full length.
    const ExactBytes exact(bytes, n);
    auto reply = std::make_unique<Reply>();
    const uint8_t* cursor = exact.begin();
    if (!reply->Deserialize(cursor, exact.end()))
    {
        EXPECT_EQ(cursor, exact.begin());
        return nullptr;
    }
    // Lets a caller tell a reply that used up its input from one that stopped early, as happens
    // when the transport address is cut off.
    if (consumed != nullptr)
        *consumed = static_cast<size_t>(cursor - exact.begin());
    return reply;
}

// The transaction and requester are the ones in kReplyHeadTail. With other values the comparisons
// against ReplyBytes would fail in the head.
std::unique_ptr<Reply> NewReply()
{
    return std::make_unique<Reply>(0x5678, kRequester);
}

// ---------------------------------------------------------------------------
// Request

TEST(SMGetDeviceInfoRequest, LaysOutInfoCodeArgumentsSectionParameterAndZeroTrailer)
{
    // 770 is 0x0302, so the info code shows up as 02 03, and the arguments 1 to 4 follow in order.
    // The total is 18 + 10 + 18 + 6 = 52 bytes, or 34 00 in the length field.
    const CQVMessage_SM_GetDeviceInfoRequest request(0x1234, kRequester, 770, 0x0001, 0x0002, 0x0003, 0x0004,
                                                     SampleSection(), SampleParameter());
    const auto expected = HexBytes((std::string("01 23 04 10 | 34 00 | 34 12 | 0E 00 01 00 78 56 34 12 02 00"
                                                "| 02 03 | 01 00 | 02 00 | 03 00 | 04 00 |") +
                                    kSampleSectionHex + "|" + kSampleParameterHex + "| 00 00 00 00 00 00")
                                       .c_str());
    EXPECT_EQ(WrittenBytes(request), expected);
    EXPECT_EQ(request.GetArguments2And3(), 0x00030002u) << "argument 2 low, argument 3 high";
}

TEST(SMGetDeviceInfoRequest, ReadsWithOrWithoutTheTrailingWords)
{
    // Short form: length 46, no trailer. Long form: length 52, trailer not looked at.
    const std::string fields =
        std::string("| 34 12 | 0E 00 01 00 78 56 34 12 02 00 | 01 01 | 11 00 | 22 00 | 33 00 | 44 00 |") +
        kSampleSectionHex + "|" + kSampleParameterHex;
    const auto shortForm = HexBytes(("01 23 04 10 | 2E 00" + fields).c_str());
    // The trailer holds six different non-zero bytes, so the check below that zeros go out also
    // shows that these are not carried over.
    const auto longForm = HexBytes(("01 23 04 10 | 34 00" + fields + "| AA BB CC DD EE FF").c_str());
    ASSERT_EQ(shortForm.size(), 46u);
    ASSERT_EQ(longForm.size(), 52u);

    // Both forms must give the same field values; they differ only in where the cursor has to end,
    // at 46 or at 52.
    for (const auto* bytes : {&shortForm, &longForm})
    {
        SCOPED_TRACE(bytes->size());
        const ExactBytes exact(*bytes, bytes->size());
        CQVMessage_SM_GetDeviceInfoRequest request;
        const uint8_t* cursor = exact.begin();
        ASSERT_TRUE(request.Deserialize(cursor, exact.end()));
        EXPECT_EQ(cursor, exact.end())
            << "a sent trailer is consumed, so the next message is found behind it";
        EXPECT_EQ(request.GetTransactionID(), 0x1234);
        EXPECT_EQ(request.GetRequester(), kRequester);
        EXPECT_EQ(request.GetInfoCode(), 0x0101);
        EXPECT_EQ(request.GetArgument1(), 0x11);
        EXPECT_EQ(request.GetArgument2(), 0x22);
        EXPECT_EQ(request.GetArgument3(), 0x33);
        EXPECT_EQ(request.GetArgument4(), 0x44);
        EXPECT_EQ(request.GetSectionID(), SampleSection());
        EXPECT_EQ(request.GetParameterID(), SampleParameter());
        EXPECT_EQ(WrittenBytes(request).back(), 0) << "the trailer goes out as zeros";
    }

    // At 45 bytes the last byte of the parameter is missing. Only the trailer is optional, so the
    // parse has to fail.
    const ExactBytes truncated(shortForm, 45);
    CQVMessage_SM_GetDeviceInfoRequest request;
    const uint8_t* cursor = truncated.begin();
    EXPECT_FALSE(request.Deserialize(cursor, truncated.end()));
}

TEST(SMGetDeviceInfoRequest, FullRequestFollowedByAReplyParsesBothFromAContainer)
{
    // The request is written with its trailer, 52 bytes in all. A reader that stopped at 46 would
    // look for the reply's code inside the trailer, so finding the second message proves that the
    // whole request was consumed.
    QVG::CQVContainerMessage sent;
    sent.SetFlags(0x2384);
    ASSERT_NE(sent.AppendMessage(std::make_unique<CQVMessage_SM_GetDeviceInfoRequest>(
                  7, kRequester, 257, 1, 0, 0, 0, QVNS::SectionID(), QVNS::ParameterID())),
              nullptr);
    auto reply = NewReply();
    ASSERT_TRUE(reply->SetKind1(1, "Ab"));
    ASSERT_NE(sent.AppendMessage(std::move(reply)), nullptr);
    const QVG::BlobRef blob = sent.Serialize();
    ASSERT_TRUE(blob);

    // The container is read in two steps, header first and then messages. It gets a clone of the
    // blob.
    QVG::CQVContainerMessage received;
    ASSERT_TRUE(received.ParseHeader(blob->Clone()));
    ASSERT_TRUE(received.ParseMessages());
    ASSERT_EQ(received.GetMessages().GetCount(), 2u);
    const auto* second = received.GetMessages().GetFirst()->GetNext();
    // The code is checked before the static_cast below, because the list hands out messages by
    // their common type and the cast itself checks nothing.
    ASSERT_EQ(second->GetCode(), Reply::kCode);
    EXPECT_EQ(static_cast<const Reply*>(second)->GetText1().Compare("Ab"), 0);
}

// ---------------------------------------------------------------------------
// Reply: presence words and field order

struct KindCase
{
    const char* name;
    // The low seven bits hold the kind and the bits above them mark the fields that are present.
    // Kind 37 with text 1, pair B, word 1 and the byte block gives 0x000221A5, where 0xA5 is 0x25
    // (37) plus 0x80 for the block.
    uint32_t presence;
    // Applied to a fresh reply in one test and to a reply still filled by the previous kind in
    // another, so it must not count on an empty starting state.
    std::function<void(Reply&)> set;
};

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid. A new kind needs an entry here and a higher count in the test below.
const std::vector<KindCase>& KindCases()
{
    static const std::vector<KindCase> cases = {
        {"empty", 0x00000000, [](Reply&) {}},
        {"kind1", 0x00020101, [](Reply& r) { r.SetKind1(1, "Name"); }},
        {"kind2", 0x0001F302,
         [](Reply& r) { r.SetKind2(kRequester, 1, 2, 3, 4, 5, 6, 7, 8, "Dev", "KSR", Address()); }},
        {"kind3", 0x10024303, [](Reply& r) { r.SetKind3(3, "Out", 0x10, SampleSection(), "Sec"); }},
        {"kind4", 0x10022104, [](Reply& r) { r.SetKind4(4, "In", 0x20, SampleSection()); }},
        {"kind5", 0x001E1005, [](Reply& r) { r.SetKind5(5, 1, QVNS::Endpoint(1, 2, 3, 4, 5), 6, 1); }},
        {"kind22", 0x00020116, [](Reply& r) { r.SetKind22(22, "text"); }},
        {"kind23", 0x00820017, [](Reply& r) { r.SetKind23(23, 0xAAAA, 0xBBBB); }},
        {"kind24", 0x187E0F18,
         [](Reply& r) { r.SetKind24(SampleSection(), SampleParameter(), "a", 1, 2, "b", "c", "d", 3, 4, 5, 6); }},
        {"kind25", 0x187E0119, [](Reply& r) { r.SetKind25(SampleSection(), SampleParameter(), "a", 1, 2, 6, 3, 4, 5); }},
        {"kind26", 0x181E011A, [](Reply& r) { r.SetKind26(SampleSection(), SampleParameter(), "a", 1, 2, 3, 4); }},
        {"kind30", 0x0F00001E,
         [](Reply& r)
         { r.SetKind30(SampleParameter(), QVNS::Value(1, false), QVNS::Value(2, true), QVNS::Value(3, false)); }},
        {"kind31", 0x000E011F, [](Reply& r) { r.SetKind31(3, 1, 2, "val"); }},
        {"kind32", 0x303E0320,
         [](Reply& r) { r.SetKind32(0x4000, "Ctl", 2, SampleSection(), "S", 3, 4, 5, SampleControllerInfo()); }},
        {"kind33", 0x00060121, [](Reply& r) { r.SetKind33(1, 2, "item"); }},
        {"kind34", 0xC0060022, [](Reply& r) { r.SetKind34(1, 2, 7, "seven"); }},
        {"kind35", 0x80060023, [](Reply& r) { r.SetKind35(1, 2, "first"); }},
        {"kind36", 0x08000124, [](Reply& r) { r.SetKind36(SampleParameter(), "/dev/in/gain"); }},
        {"kind37", 0x000221A5, [](Reply& r) { r.SetKind37(37, "blob", 10, 0); }},
    };
    return cases;
}

TEST(SMGetDeviceInfoReply, EachKindSetsItsWholePresenceWordAndReadsBack)
{
    // Guards the table itself: without the count, a case dropped by mistake would leave the loop
    // passing with less covered.
    ASSERT_EQ(KindCases().size(), 19u);
    for (const KindCase& kindCase : KindCases())
    {
        SCOPED_TRACE(kindCase.name);
        auto reply = NewReply();
        kindCase.set(*reply);
        EXPECT_EQ(reply->GetPresence(), kindCase.presence);
        // The mask removes the field bits. For kind 24, 0x187E0F18 & 0x7F is 0x18, which is 24.
        EXPECT_EQ(reply->GetKind(), kindCase.presence & 0x7F);

        const std::vector<uint8_t> bytes = WrittenBytes(*reply);
        ASSERT_GE(bytes.size(), 24u);
        EXPECT_EQ(bytes[18] | bytes[19], 0) << "the pad before the presence word";
        // The top byte is cast before the shift because a uint8_t is promoted to int, and kind
        // 34's 0xC0 shifted by 24 does not fit a signed int.
        EXPECT_EQ(bytes[20] | (bytes[21] << 8) | (bytes[22] << 16) | (static_cast<uint32_t>(bytes[23]) << 24),
                  kindCase.presence)
            << "presence word at offset 20";
        auto copy = ParseReply(bytes, bytes.size());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetPresence(), kindCase.presence);
        // Writing the parsed copy again compares every byte of the message, including fields that
        // have no getter check here.
        EXPECT_EQ(WrittenBytes(*copy), bytes);
    }
}

TEST(SMGetDeviceInfoReply, Kind1TwoLetterNameIs32BytesWithWord1At28)
{
    auto reply = NewReply();
    ASSERT_TRUE(reply->SetKind1(3, "Ab"));
    // Text 1 takes 2 bytes of length and 2 letters, which ends at 28 with no padding needed. Word
    // 1 follows at 28, and two zero bytes round the size from 30 up to 32.
    const auto expected = ReplyBytes(32, "01 01 02 00 | 02 00 41 62 | 03 00 | 00 00");
    EXPECT_EQ(reply->GetSize(), 32);
    EXPECT_EQ(WrittenBytes(*reply), expected);
}

TEST(SMGetDeviceInfoReply, Kind2WithEmptyTextsPutsDeviceAt28PairsAt40AndEndsWithTheAddress)
{
    auto reply = NewReply();
    // The eight numbers do not reach the wire in argument order. Pair B takes the 1st and 4th,
    // pair C the 2nd and 5th, the triple the 3rd, 6th and 7th, and word X the 8th. Distinct values
    // make a swap visible.
    ASSERT_TRUE(reply->SetKind2(QVNS::DeviceID(0x000E, 0x0003, 0x00ABCDEF, 0), 0x11, 0x22, 0x33, 0x44, 0x55,
                                0x66, 0x77, 0x88, nullptr, "", Address()));
    // An empty text still writes its 2-byte length, and null is written like "". Text 1 ends at 26
    // and is padded to 28; the device ends at 38 and is padded to 40. Text 2 ends at 70, so word X
    // starts at 72 and the address at 76.
    const auto expected =
        ReplyBytes(84, std::string("02 F3 01 00 | 00 00 | 00 00 | 0E 00 03 00 EF CD AB 00 00 00 | 00 00"
                                   "| 11 00 00 00 44 00 00 00"             // pair B: input, aggregate input
                                   "| 22 00 00 00 55 00 00 00"             // pair C: output, aggregate output
                                   "| 33 00 00 00 66 00 00 00 77 00 00 00" // device, aggregate, type
                                   "| 00 00 | 00 00 | 88 00 00 00 |")      // text 2, pad, group mask
                           + kAddressBytes);
    EXPECT_EQ(WrittenBytes(*reply), expected);

    auto copy = ParseReply(expected, expected.size());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDeviceID(), QVNS::DeviceID(0x000E, 0x0003, 0x00ABCDEF, 0));
    EXPECT_EQ(copy->GetPairB1(), 0x11u);
    EXPECT_EQ(copy->GetPairB2(), 0x44u);
    EXPECT_EQ(copy->GetPairC1(), 0x22u);
    EXPECT_EQ(copy->GetPairC2(), 0x55u);
    EXPECT_EQ(copy->GetTriple1(), 0x33u);
    EXPECT_EQ(copy->GetTriple2(), 0x66u);
    EXPECT_EQ(copy->GetTriple3(), 0x77u);
    EXPECT_EQ(copy->GetWordX(), 0x88u);
    EXPECT_EQ(copy->GetTransportAddress(), Address());
}

TEST(SMGetDeviceInfoReply, Kind2OddTextsPadToFourAfterEachGroup)
{
    auto reply = NewReply();
    ASSERT_TRUE(reply->SetKind2(QVNS::DeviceID(1, 2, 3, 4), 1, 2, 3, 4, 5, 6, 7, 8, "Rec", "M", Address()));
    // "Rec" ends at 29 and needs three pad bytes to reach 32, while "M" ends at 75 and needs one
    // to reach 76. The padding depends on the offset reached, not on the text alone, and brings
    // the total to 88.
    const auto expected =
        ReplyBytes(88, std::string("02 F3 01 00 | 03 00 52 65 63 | 00 00 00 | 01 00 02 00 03 00 00 00 04 00"
                                   "| 00 00 | 01 00 00 00 04 00 00 00 | 02 00 00 00 05 00 00 00"
                                   "| 03 00 00 00 06 00 00 00 07 00 00 00 | 01 00 4D | 00"
                                   "| 08 00 00 00 |") +
                           kAddressBytes);
    EXPECT_EQ(WrittenBytes(*reply), expected);
}

TEST(SMGetDeviceInfoReply, TransportAddressIsOptionalToTheReader)
{
    auto reply = NewReply();
    ASSERT_TRUE(reply->SetKind2(kRequester, 1, 2, 3, 4, 5, 6, 7, 8, "", "", Address()));
    const std::vector<uint8_t> bytes = WrittenBytes(*reply);
    ASSERT_EQ(bytes.size(), 84u);
    // At 76 the address is missing altogether; from 77 to 83 part of it is there. In both cases
    // the reader must report no address and leave the cursor at 76, so a partial address is not
    // half consumed.
    for (size_t n = 76; n < bytes.size(); ++n)
    {
        SCOPED_TRACE(n);
        size_t consumed = 0;
        auto copy = ParseReply(bytes, n, &consumed);
        ASSERT_NE(copy, nullptr) << "a short address does not fail the reply";
        EXPECT_EQ(copy->GetTransportAddress().GetKind(), QVG::CTransportAddress::kKindNone);
        EXPECT_EQ(consumed, 76u);
        EXPECT_EQ(copy->GetWordX(), 8u);
    }
    // Word X occupies bytes 72 to 75, so 75 bytes cut off its last one.
    EXPECT_EQ(ParseReply(bytes, 75), nullptr) << "word X itself is not optional";
}

TEST(SMGetDeviceInfoReply, Kind5CarriesDestinationDeviceAndFourWords)
{
    auto reply = NewReply();
    // Only the device part of the endpoint is sent, in 10 bytes plus 2 of padding. Its fifth
    // number, 0x0999, does not appear in the expected bytes, so a reader cannot get it back from
    // this reply.
    ASSERT_TRUE(reply->SetKind5(0x0101, 0x0202, QVNS::Endpoint(0x000E, 0x0004, 0x00C0FFEE, 0x0005, 0x0999),
                                0x0303, 1));
    const auto expected =
        ReplyBytes(44, "05 10 1E 00 | 0E 00 04 00 EE FF C0 00 05 00 | 00 00 | 01 01 02 02 03 03 01 00");
    EXPECT_EQ(WrittenBytes(*reply), expected);
}

TEST(SMGetDeviceInfoReply, Kind24PadsTexts3And4ToEvenOffsets)
{
    auto reply = NewReply();
    ASSERT_TRUE(reply->SetKind24(SampleSection(), SampleParameter(), "Gain", 0x0101, 0x0202, "dB", "Level", "x", 0x0303,
                                 0x0404, 0x0505, 0x0606));
    // The six words travel together ahead of texts 2 to 4, although the setter takes words 3 to 6
    // last. "Level" ends at 73, so one zero byte puts text 4 at 74; that text ends at 77 and three
    // zeros bring the total to 80.
    const auto expected = ReplyBytes(
        80, std::string("18 0F 7E 18 | 04 00 47 61 69 6E | 00 00 |") + kSampleParameterHex + "|" + kSampleSectionHex +
                "| 01 01 02 02 03 03 04 04 05 05 06 06"
                "| 02 00 64 42 | 05 00 4C 65 76 65 6C | 00 | 01 00 78 | 00 00 00");
    EXPECT_EQ(WrittenBytes(*reply), expected);

    auto copy = ParseReply(expected, expected.size());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetText3().Compare("Level"), 0);
    EXPECT_EQ(copy->GetText4().Compare("x"), 0);
    EXPECT_EQ(copy->GetWord6(), 0x0606);
}

TEST(SMGetDeviceInfoReply, Kind25TakesWord6BeforeWords3To5)
{
    auto reply = NewReply();
    // The third number is word 6, ahead of words 3, 4 and 5. Since these parameters are plain
    // numbers, a caller who passes them in counting order still compiles but fills the wrong
    // words.
    ASSERT_TRUE(reply->SetKind25(SampleSection(), SampleParameter(), "Sel", 1, 2, 6, 3, 4, 5));
    EXPECT_EQ(reply->GetWord3(), 3);
    EXPECT_EQ(reply->GetWord5(), 5);
    EXPECT_EQ(reply->GetWord6(), 6);
}

TEST(SMGetDeviceInfoReply, Kind32LaysOutSectionWordsControllerThenText2)
{
    auto reply = NewReply();
    ASSERT_TRUE(
        reply->SetKind32(0x4001, "Fader", 0x0202, SampleSection(), "Mix", 0x0303, 0x0404, 0x0505, SampleControllerInfo()));
    // Text 1 and its pad end at 32, the section at 42, the five words at 52 and the controller
    // block at 80. "Mix" comes last even though the setter takes it before words 3 to 5, and ends
    // at 85 before padding to 88.
    const auto expected = ReplyBytes(88, std::string("20 03 3E 30 | 05 00 46 61 64 65 72 | 00 |") +
                                             kSampleSectionHex + "| 01 40 02 02 03 03 04 04 05 05 |" +
                                             kSampleControllerInfoHex + "| 03 00 4D 69 78 | 00 00 00");
    EXPECT_EQ(WrittenBytes(*reply), expected);
    auto copy = ParseReply(expected, expected.size());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetControllerInfo(), SampleControllerInfo());
}

TEST(SMGetDeviceInfoReply, Kind30CarriesParameterAndThreeValues)
{
    auto reply = NewReply();
    QVNS::Value step(0x0003, false);
    // The last of the eight extra bytes closes the 12-byte value, so the E7 at the end of the
    // expected bytes shows that the whole tail is written.
    step.extra[7] = 0xE7;
    ASSERT_TRUE(reply->SetKind30(SampleParameter(), QVNS::Value(0x0101, false), QVNS::Value(0x0202, true), step));
    // Each value is 12 bytes: a 2-byte number, a 2-byte flag word and the eight extra bytes. The
    // true flag of the second value appears as 00 08, the false ones as 00 00. The size is 24 + 8
    // + 36 = 68.
    const auto expected = ReplyBytes(68, std::string("1E 00 00 0F | ") + kSampleParameterHex +
                                             "| 01 01 00 00 00 00 00 00 00 00 00 00"
                                             "| 02 02 00 08 00 00 00 00 00 00 00 00"
                                             "| 03 00 00 00 00 00 00 00 00 00 00 E7");
    EXPECT_EQ(WrittenBytes(*reply), expected);
}

TEST(SMGetDeviceInfoReply, EveryFieldInWireOrder)
{
    // Presence 0xFFFFFFA5: every field bit and the byte block. The byte block's
    // size word follows an odd-ending text list at an even offset.
    const auto bytes = ReplyBytes(
        208, std::string("A5 FF FF FF | 01 00 41 | 00"                          // text 1
                         "| A1 00 00 00 A2 00 00 00 |")                         // pair A
                 + kSampleParameterHex + "| 0E 00 03 00 EF CD AB 00 01 00 | 00 00"  // DeviceID, pad
                 + "| B1 00 00 00 B2 00 00 00 | C1 00 00 00 C2 00 00 00"        // pairs B, C
                 + "| D1 00 00 00 D2 00 00 00 D3 00 00 00 |" + kSampleSectionHex    // triple, SectionID
                 + "| 01 00 02 00 03 00 04 00 05 00 06 00 |" + kSampleControllerInfoHex // words, ControllerInfo
                 + "| 02 00 42 42 | 01 00 43 | 00 | 00 00"                      // texts 2, 3, pad, 4
                 + "| E1 00 00 00"                                              // word X
                 + "| 01 01 00 08 00 00 00 00 00 00 00 00 | 02 02 00 00 00 00 00 00 00 00 00 00" +
                 "| 03 03 00 00 00 00 00 00 00 00 00 FF" // values
                 + "| 02 00 11 11 22 22"                 // 16-bit list
                 + "| 01 00 | 01 00 54 | 00"             // text list, pad
                 + "| 02 00 F1 F2 |" + kAddressBytes);   // block, address
    ASSERT_EQ(bytes.size(), 208u);
    size_t consumed = 0;
    auto reply = ParseReply(bytes, bytes.size(), &consumed);
    ASSERT_NE(reply, nullptr);
    // Equality here means that the address at 200 to 207 was read too; if it had been left out,
    // the cursor would stand at 200.
    EXPECT_EQ(consumed, bytes.size());
    // 0xA5 without the block bit is 0x25, so a full set of field bits does not disturb the kind.
    EXPECT_EQ(reply->GetKind(), 0x25);
    EXPECT_EQ(reply->GetText1().Compare("A"), 0);
    EXPECT_EQ(reply->GetPairA1(), 0xA1u);
    EXPECT_EQ(reply->GetPairA2(), 0xA2u);
    EXPECT_EQ(reply->GetParameterID(), SampleParameter());
    EXPECT_EQ(reply->GetDeviceID(), QVNS::DeviceID(0x000E, 0x0003, 0x00ABCDEF, 1));
    EXPECT_EQ(reply->GetPairB2(), 0xB2u);
    EXPECT_EQ(reply->GetPairC1(), 0xC1u);
    EXPECT_EQ(reply->GetTriple3(), 0xD3u);
    EXPECT_EQ(reply->GetSectionID(), SampleSection());
    EXPECT_EQ(reply->GetWord1(), 1);
    EXPECT_EQ(reply->GetWord6(), 6);
    EXPECT_EQ(reply->GetControllerInfo(), SampleControllerInfo());
    EXPECT_EQ(reply->GetText2().Compare("BB"), 0);
    EXPECT_EQ(reply->GetText3().Compare("C"), 0);
    EXPECT_TRUE(reply->GetText4().IsEmpty());
    EXPECT_EQ(reply->GetWordX(), 0xE1u);
    EXPECT_EQ(reply->GetValue1(), QVNS::Value(0x0101, true));
    EXPECT_EQ(reply->GetValue2(), QVNS::Value(0x0202, false));
    EXPECT_EQ(reply->GetValue3().extra[7], 0xFF);
    ASSERT_EQ(reply->GetList().size, 2u);
    EXPECT_EQ(reply->GetList()[1], 0x2222);
    ASSERT_EQ(reply->GetTextList().size, 1u);
    EXPECT_EQ(reply->GetTextList()[0].Compare("T"), 0);
    ASSERT_EQ(reply->GetBinaryChunk().size, 2u);
    EXPECT_EQ(reply->GetBinaryChunk()[1], 0xF2);
    EXPECT_EQ(reply->GetTransportAddress(), Address());

    EXPECT_EQ(reply->GetSize(), 208);
    EXPECT_EQ(WrittenBytes(*reply), bytes) << "writer and size agree with the reader";
}

// ---------------------------------------------------------------------------
// Lists

TEST(SMGetDeviceInfoReply, Kind34KeepsValuesAndTextsInStepWithEvenTextOffsets)
{
    auto reply = NewReply();
    ASSERT_TRUE(reply->SetKind34(0x0101, 0x0202, 0x0A01, "Off"));
    ASSERT_TRUE(reply->AppendListItem(0x0A02, "On"));
    ASSERT_TRUE(reply->AppendListItem(0x0A03, "Auto"));
    // The 16-bit entries are written together, then the text count and the texts. "Off" ends at
    // the odd offset 43 and gets one zero byte, "On" runs from 44 to 48, and "Auto" ends at 54.
    // Entry i of one list belongs to entry i of the other, so both counts must be equal.
    const auto expected = ReplyBytes(54, "22 00 06 C0 | 01 01 02 02 | 03 00 01 0A 02 0A 03 0A"
                                         "| 03 00 | 03 00 4F 66 66 | 00 | 02 00 4F 6E | 04 00 41 75 74 6F");
    EXPECT_EQ(WrittenBytes(*reply), expected);

    auto copy = ParseReply(expected, expected.size());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetList().size, 3u);
    ASSERT_EQ(copy->GetTextList().size, 3u);
    EXPECT_EQ(copy->GetList()[2], 0x0A03);
    EXPECT_EQ(copy->GetTextList()[1].Compare("On"), 0);
}

TEST(SMGetDeviceInfoReply, SettingAListKindAgainStartsTheListsAfresh)
{
    auto reply = NewReply();
    ASSERT_TRUE(reply->SetKind35(1, 0, "a"));
    for (int i = 0; i < 25; ++i) // past two growth steps
        ASSERT_TRUE(reply->AppendListText("item"));
    EXPECT_EQ(reply->GetTextList().size, 26u);
    EXPECT_EQ(reply->GetTextList()[25].Compare("item"), 0);
    // Setting the kind again must drop the 26 texts from before. If they were kept, the list would
    // hold 27 and its first entry would still be "a".
    ASSERT_TRUE(reply->SetKind35(1, 26, "b"));
    ASSERT_EQ(reply->GetTextList().size, 1u);
    EXPECT_EQ(reply->GetTextList()[0].Compare("b"), 0);
}

TEST(SMGetDeviceInfoReply, AppendsStopAt1024Bytes)
{
    // Kind 35 starts at 32 bytes (24, words 1 and 2, count, an empty text).
    auto texts = NewReply();
    ASSERT_TRUE(texts->SetKind35(1, 2, ""));
    ASSERT_EQ(texts->GetSize(), 32);
    ASSERT_TRUE(texts->AppendListText(std::string(990, 'x').c_str())); // 32 + 2 + 990 = 1024: allowed
    EXPECT_EQ(texts->GetSize(), 1024);
    EXPECT_FALSE(texts->AppendListText(""));
    EXPECT_EQ(texts->GetSize(), 1024);
    EXPECT_EQ(texts->GetTextList().size, 2u) << "the items already appended stay";

    // An odd size is rounded up to even before the next text is counted.
    auto odd = NewReply();
    ASSERT_TRUE(odd->SetKind35(1, 2, ""));
    ASSERT_TRUE(odd->AppendListText(std::string(987, 'x').c_str())); // 1021
    EXPECT_FALSE(odd->AppendListText("x"));                          // 1022 + 3 = 1025
    EXPECT_TRUE(odd->AppendListText(""));                            // 1022 + 2 = 1024

    // Kind 34 starts at 36; each item also costs its 2-byte list entry.
    auto items = NewReply();
    ASSERT_TRUE(items->SetKind34(1, 2, 0, ""));
    ASSERT_EQ(items->GetSize(), 36);
    ASSERT_TRUE(items->AppendListItem(1, std::string(982, 'x').c_str())); // 36 + 2 + 2 + 982 = 1022
    EXPECT_FALSE(items->AppendListItem(2, ""));                           // 1022 + 2 + 2 = 1026
    // The refused item must be missing from both lists. If the value had been stored before the
    // size check failed, the lists would be out of step at 3 and 2.
    EXPECT_EQ(items->GetList().size, 2u);
    EXPECT_EQ(items->GetTextList().size, 2u);
    EXPECT_EQ(items->GetSize(), 1022);
}

TEST(SMGetDeviceInfoReply, ListCountsBeyondTheBytesFailBeforeAllocating)
{
    // Each count is checked against the bytes left (2 per entry at the least)
    // before the array is allocated: 0xFFFF announced texts in 2 bytes fail.
    const struct
    {
        const char* name;
        const char* body;
    } cases[] = {
        {"text list", "23 00 06 80 | 01 00 02 00 | FF FF | 00 00"},
        {"text list one short", "23 00 06 80 | 01 00 02 00 | 03 00 | 00 00 00 00"},
        {"16-bit list", "22 00 06 40 | 01 00 02 00 | 00 80 | 01 00 02 00"},
        {"byte block", "A5 00 00 00 | 00 01 | 01 02 03"},
    };
    for (const auto& lying : cases)
    {
        SCOPED_TRACE(lying.name);
        // The length 0x40 is larger than these messages are, but that alone does not make a parse
        // fail: the address test above reads a reply of 84 announced bytes from 76. The counts
        // cause the failure here. Three texts need at least 6 bytes where 4 are left, and 0x8000
        // entries need 0x10000 bytes, which 16-bit arithmetic would turn into 0.
        const auto bytes = ReplyBytes(0x40, lying.body);
        EXPECT_EQ(ParseReply(bytes, bytes.size()), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Kind 37: binary chunks

TEST(SMGetDeviceInfoReply, Kind37ChunkLayoutAndCapacity)
{
    auto reply = NewReply();
    // The 46 bytes are 24, then 6 for the name, 2 of padding, 8 for pair B, 2 for word 1, 2 of
    // padding and 2 for the block size. 3000 - 1000 leaves 2000 bytes to send, more than the 978
    // that fit, so the limit of 1024 decides.
    const uint32_t capacity = reply->SetKind37(0x0101, "Blob", 3000, 1000);
    EXPECT_EQ(capacity, 1024u - 46u) << "the reply with an empty block is 46 bytes";
    EXPECT_EQ(reply->GetBinaryCapacity(), capacity);
    const uint8_t chunk[5] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5};
    ASSERT_TRUE(reply->FillBinaryChunk(chunk, sizeof chunk));
    const auto expected =
        ReplyBytes(51, "A5 21 02 00 | 04 00 42 6C 6F 62 | 00 00 | B8 0B 00 00 E8 03 00 00 | 01 01"
                       "| 00 00 | 05 00 D1 D2 D3 D4 D5");
    EXPECT_EQ(WrittenBytes(*reply), expected);
}

TEST(SMGetDeviceInfoReply, Kind37OffsetAtOrPastTheTotalLeavesNothing)
{
    const struct
    {
        // The capacity is the smaller of total minus offset and the room in the reply, and 0 once
        // the offset reaches the total. For total 100 and offset 0xFFFFFFF0 a plain 32-bit
        // subtraction would wrap around to 116, so the two have to be compared first.
        uint32_t total, offset, capacity;
    } cases[] = {
        {3000, 2990, 10},      {3000, 2999, 1}, {3000, 3000, 0}, {3000, 3001, 0},
        {100, 0xFFFFFFF0u, 0}, {0, 0, 0},       {0, 1, 0},       {0xFFFFFFFFu, 0, 1024u - 46u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.total) + " from " + std::to_string(c.offset));
        auto reply = NewReply();
        EXPECT_EQ(reply->SetKind37(1, "Blob", c.total, c.offset), c.capacity);
        EXPECT_EQ(reply->GetBinaryCapacity(), c.capacity);
        // A capacity of 0 is still a complete answer: the presence word, total and offset are set
        // as usual, and the receiver can see where it stands.
        EXPECT_EQ(reply->GetPresence(), Reply::kPresenceKind37);
        EXPECT_EQ(reply->GetPairB1(), c.total);
        EXPECT_EQ(reply->GetPairB2(), c.offset);
        EXPECT_LE(reply->GetSize(), 1024);
    }

    // A name that already takes the reply past the limit leaves no room either.
    auto crowded = NewReply();
    // The name alone takes the reply to 24 + 2 + 1100 = 1126 bytes. Subtracting that from 1024
    // without a sign check would give a huge capacity instead of 0.
    EXPECT_EQ(crowded->SetKind37(1, std::string(1100, 'n').c_str(), 5000, 0), 0u);
}

TEST(SMGetDeviceInfoReply, Kind37EmptyBlockStillWritesItsSize)
{
    auto reply = NewReply();
    EXPECT_EQ(reply->SetKind37(0x0101, "Blob", 10, 10), 0u);
    const uint8_t byte = 0xEE;
    // One byte is refused, but zero bytes from a null pointer count as a successful fill, so a
    // caller with nothing left to send needs no special case.
    EXPECT_FALSE(reply->FillBinaryChunk(&byte, 1)) << "nothing fits a block of no capacity";
    EXPECT_TRUE(reply->FillBinaryChunk(nullptr, 0));
    const auto bytes = WrittenBytes(*reply);
    ASSERT_EQ(bytes.size(), 46u);
    EXPECT_EQ(bytes[44], 0);
    EXPECT_EQ(bytes[45], 0);
    auto copy = ParseReply(bytes, bytes.size());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBinaryChunk().size, 0u);
}

TEST(SMGetDeviceInfoReply, FillBinaryChunkRefusesMoreThanTheCapacity)
{
    auto reply = NewReply();
    // The room in the reply is far larger here, so the 4 bytes remaining of the total set the
    // capacity. Five bytes must be refused as a whole, not cut to four.
    ASSERT_EQ(reply->SetKind37(1, "", 4, 0), 4u);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(reply->FillBinaryChunk(bytes, 5));
    EXPECT_EQ(reply->GetBinaryChunk().size, 0u) << "the block stays as it was";
    ASSERT_TRUE(reply->FillBinaryChunk(bytes, 4));
    EXPECT_EQ(reply->GetBinaryChunk().size, 4u);
    EXPECT_EQ(reply->GetBinaryChunk()[3], 4);
}

// ---------------------------------------------------------------------------
// Size cache

TEST(SMGetDeviceInfoReply, CachedSizeFollowsEveryChange)
{
    auto reply = NewReply();
    EXPECT_EQ(reply->GetSize(), 24);
    ASSERT_TRUE(reply->SetKind1(1, "Ab"));
    EXPECT_EQ(reply->GetSize(), 32);
    ASSERT_TRUE(reply->SetKind1(1, "Abcdef"));
    EXPECT_EQ(reply->GetSize(), 36) << "a setter marks the size dirty";

    // Moving to another kind on the same reply must drop the fields of the old one from the size:
    // 33 leaves no room for what kind 1 held. The text ends at an odd offset, so the next one
    // starts at 34.
    ASSERT_TRUE(reply->SetKind35(1, 2, "a")); // 24 + 4 + 2 + 3
    EXPECT_EQ(reply->GetSize(), 33);
    ASSERT_TRUE(reply->AppendListText("bc")); // 34 + 4
    EXPECT_EQ(reply->GetSize(), 38) << "an append marks it dirty";

    // An empty name still takes 2 bytes and 2 of padding, which gives the 28 that pair B starts
    // from. The capacity is then 982 rather than the 978 of the name "Blob".
    ASSERT_EQ(reply->SetKind37(1, "", 5000, 0), 1024u - 42u); // 28, pair B, word 1, pad, block size
    EXPECT_EQ(reply->GetSize(), 42);
    const uint8_t chunk[3] = {1, 2, 3};
    ASSERT_TRUE(reply->FillBinaryChunk(chunk, sizeof chunk));
    EXPECT_EQ(reply->GetSize(), 45) << "filling the chunk marks it dirty";

    // The same reply runs through all kinds in turn, and each size is compared with the bytes
    // really written, so a field or cached size left behind by the kind before would show. The
    // first case changes nothing and measures the kind 37 reply from above again.
    for (const KindCase& kindCase : KindCases())
    {
        SCOPED_TRACE(kindCase.name);
        kindCase.set(*reply); // from whatever the previous kind left
        EXPECT_EQ(WrittenBytes(*reply).size(), reply->GetSize());
    }
}

TEST(SMGetDeviceInfoReply, TextSettersTakeNullAsEmpty)
{
    auto reply = NewReply();
    // Both plain texts are null here, and the list text of kind 34 is tested below. There a null
    // must still add an empty entry, since leaving it out would put the texts one behind the
    // values.
    ASSERT_TRUE(reply->SetKind3(1, nullptr, 2, SampleSection(), nullptr));
    EXPECT_TRUE(reply->GetText1().IsEmpty());
    EXPECT_TRUE(reply->GetText2().IsEmpty());
    ASSERT_TRUE(reply->SetKind34(1, 2, 3, nullptr));
    ASSERT_EQ(reply->GetTextList().size, 1u);
    EXPECT_TRUE(reply->GetTextList()[0].IsEmpty());
}

TEST(SMGetDeviceInfoReply, ParserTableKnowsBothSides)
{
    // Request and reply share the low half 0x2301 of their codes and differ in the high half,
    // 0x1004 against 0x1002. The last check uses 0x1000, which must find no class.
    const auto request = QVG::CreateMessageForCode(0x10042301);
    const auto reply = QVG::CreateMessageForCode(0x10022301);
    ASSERT_NE(request, nullptr);
    ASSERT_NE(reply, nullptr);
    // A non-null result would not show that the two entries are the right way round, so the
    // concrete class is checked as well.
    EXPECT_NE(dynamic_cast<CQVMessage_SM_GetDeviceInfoRequest*>(request.get()), nullptr);
    EXPECT_NE(dynamic_cast<Reply*>(reply.get()), nullptr);
    EXPECT_EQ(QVG::CreateMessageForCode(0x10002301), nullptr) << "neither mark: unknown";
}

} // namespace
