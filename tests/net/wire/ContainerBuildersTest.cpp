/*
 * Runs the container builder functions against a table of hand-computed header bytes and checks
 * that what they build survives serialising and parsing. A table row pairs one builder call with
 * the bytes expected up to the first message and with that message's code. Three tests walk the
 * table: one checks header and message, the other two fill a container close to its size limit
 * first and expect a refusal that leaves its messages in place. The filling helpers read flags and
 * addressing back from the same header text, so a new row joins the three tests without further
 * code. The remaining tests look at transaction ids, builders that append under the caller's
 * header, and message bodies handed out for writing.
 */
#include "net/wire/ContainerBuilders.h"

#include "tests/net/types/HexBytes.h"
#include "tests/net/wire/TestMessages.h"
#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using namespace QVG;
using QVGTest::BytesOf;
using QVGTest::FillerMessage;
using QVGTest::HexBytes;

// The source a container had before the builder ran: builders whose source is
// "unchanged" keep it, "device" builders keep only its endpoint number (7).
const QVNS::Endpoint kPreset(0x000E, 0x000B, 0x0000DEAD, 0x0001, 0x0007);
// Has no endpoint number of its own. Where a builder gets this as the source, the number 7 of
// kPreset stays in the header, which is why SOURCE ends in 07 00.
const QVNS::DeviceID kSource(0x000E, 0x0001, 0x12345678, 0x0000);
const QVNS::Endpoint kSourceEndpoint(kSource, 0x0005); // "device of an endpoint": its number is not taken
const QVNS::Endpoint kWarningSource(kSource, 0x0009);   // a whole endpoint
const QVNS::DeviceID kDestination(0x000E, 0x0003, 0x00000042, 0x0001);
// Differs from kDestination so that the refusal tests can tell a destination that was left in
// place from one the builder wrote.
const QVNS::DeviceID kPrevious(0x000E, 0x0004, 0x00000099, 0x0000);
// Non-zero, so a builder that forgets to pass the mask on yields MASK_0 where its row expects
// MASK_G.
constexpr uint32_t kGroupMask = 0x00000030;
constexpr uint16_t kTransaction = 0x4321;

// Header pieces, hand-computed (little-endian).
#define PRESET "0E 00 0B 00 AD DE 00 00 01 00 07 00"
// An endpoint takes 12 bytes: two 16-bit fields, one 32-bit field and two more 16-bit fields, the
// last being the endpoint number. 0x12345678 therefore reads 78 56 34 12. The closing 07 00 comes
// from kPreset; a 05 00 here would mean that the number of kSourceEndpoint had leaked in.
#define SOURCE "0E 00 01 00 78 56 34 12 00 00 07 00"
// The same device as SOURCE but with number 9, because the warning builder takes over the whole
// endpoint, number included.
#define WARNING_SOURCE "0E 00 01 00 78 56 34 12 00 00 09 00"
#define MASK_0 "00 00 00 00"
#define MASK_G "30 00 00 00"
// Two lists, a 16-bit count in front of each: zero recording destinations, then one destination of
// 12 bytes. The entry ends in 00 00 because the builders are given a device, which leaves the
// endpoint number at 0. AddressesOneDevice searches for this exact text, so a row has to use the
// macro and not spell the bytes out.
#define ONE_DESTINATION "00 00 | 01 00 0E 00 03 00 42 00 00 00 01 00 00 00" // no recording destinations
// Both lists are present but empty. This is not the same as a header without lists, such as the
// one under flags 0x2354, where these four bytes are absent.
#define NO_DESTINATIONS "00 00 | 00 00"
// A 16-bit message count of 1 followed by a 16-bit zero. It closes the header, so the first
// message starts right behind it.
#define ONE_MESSAGE "01 00 00 00"

const uint8_t kBytes[2] = {0xAA, 0xBB};

// AddSMFilteredDeviceSearchRequest has no mask parameter, yet its row expects MASK_G in the
// header. The builder has to take the mask from this value.
DeviceSearchFilter FilterWithGroupMask()
{
    DeviceSearchFilter filter;
    filter.value = kGroupMask;
    return filter;
}

// Returns an equal record on every call, so a test can compare the record inside a message with a
// fresh one. The numbers are all different, which makes a field that gets swapped or lost on the
// way into the message show up.
DeviceEnumerationRecord Record()
{
    const uint32_t values[DeviceEnumerationRecord::kValueCount] = {1, 2, 3, 4, 5, 6, 7};
    return DeviceEnumerationRecord(kDestination, values, 8, 9, 10, 11, true, true, false, false, false);
}

// Sets a group mask that has to stay inside the message: the LM headers in the table have no mask
// field, so these four bytes must not turn up there.
DeviceDescriptionWords Words()
{
    DeviceDescriptionWords words;
    words.deviceType = 0x00010004;
    words.groupMask = kGroupMask;
    return words;
}

using Builder = std::function<CQVMessage_Generic*(CQVContainerMessage&)>;

// One builder call with its expected outcome. The header is kept as text because it serves twice:
// decoded it gives the bytes to compare and the flag word, and searched as text it tells whether
// the builder addresses a device.
struct Row
{
    const char* name;
    // The returned pointer refers to a message owned by the container, so it is valid while that
    // container lives. Null means the builder refused.
    Builder build;
    const char* header; ///< the container's bytes up to its first message
    uint32_t code;      ///< the first message's code
};

// Builds the table on the first call and hands out the same one afterwards. In the codes, the
// request rows carry 0x1004 in the upper half, the reply rows 0x1002 and the others 0x1000. The
// second lowest byte of a code equals the high byte of the row's flag word, for example 0x23 in
// both 0x10002392 and 0x2344.
const std::vector<Row>& Rows()
{
    // Static so that the lambdas below can use it with an empty capture list, and so that it still
    // exists when the stored builders run after this function has returned.
    static const QVNS::UTF8String name("Deck");
    // The header strings are joined from adjacent literals and macros at compile time. The bars
    // and spaces only separate fields for the reader and produce no bytes.
    static const std::vector<Row> rows = {
        {"AddSMLearn", [](auto& c) { return AddSMLearn(c, kDestination, 1, 0x4002); },
         "00 01 44 23 |" MASK_0 "|" PRESET "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10002392},
        {"AddSMDAssignController",
         [](auto& c) { return AddSMDAssignController(c, kDestination, 0, 0x4001, QVNS::ControllerInfo()); },
         "00 01 44 23 |" MASK_0 "|" PRESET "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10002391},
        {"AddSMBinarySignal", [](auto& c) { return AddSMBinarySignal(c, kGroupMask, kSource, 0x3000, kBytes, 2); },
         "00 01 54 23 |" MASK_G "|" SOURCE "|" ONE_MESSAGE, 0x10002383},
        {"AddSMBinarySignalTo",
         [](auto& c) { return AddSMBinarySignalTo(c, kGroupMask, kSource, kDestination, 0x3000, kBytes, 2); },
         "00 01 44 23 |" MASK_G "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10002382},
        {"AddSMSignal",
         [](auto& c) { return AddSMSignal(c, kGroupMask, kSource, 0x2203, 1, 2, 3, 4, "t", QVNS::Endpoint()); },
         "00 01 54 23 |" MASK_G "|" SOURCE "|" ONE_MESSAGE, 0x10002381},
        {"AddSMSignalTo",
         [](auto& c) {
             // A null text has to be accepted here, while the row before passes a real one. The
             // signal number 0x5201 belongs to the message content and leaves the message code at
             // 0x10002380.
             return AddSMSignalTo(c, kGroupMask, kSource, kDestination, 0x5201, 1, 2, 3, 4, nullptr, QVNS::Endpoint());
         },
         "00 01 44 23 |" MASK_G "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10002380},
        {"AddSMDRestoreSetupDataReply",
         [](auto& c) { return AddSMDRestoreSetupDataReply(c, kTransaction, kSourceEndpoint, kDestination); },
         "00 01 44 23 |" MASK_0 "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10022371},
        {"AddSMDRestoreSetupDataRequest",
         [](auto& c) { return AddSMDRestoreSetupDataRequest(c, kGroupMask, kTransaction, kSource, kDestination); },
         "00 01 44 23 |" MASK_G "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10042371},
        {"AddSMDCollectSetupDataReply",
         [](auto& c) { return AddSMDCollectSetupDataReply(c, kTransaction, kSourceEndpoint, kDestination); },
         "00 01 44 23 |" MASK_0 "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10022370},
        {"AddSMDCollectSetupDataRequest",
         [](auto& c) {
             // The request takes a group mask and shows it as MASK_G; the matching reply has no
             // such parameter and its row expects MASK_0. The restore pair behaves the same way.
             return AddSMDCollectSetupDataRequest(c, kGroupMask, kTransaction, kSource, kDestination, 1, 0, 0, 1024);
         },
         "00 01 44 23 |" MASK_G "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10042370},
        {"AddSMRemoteGenericChange",
         [](auto& c) { return AddSMRemoteGenericChange(c, kDestination, "New", 255, 0x42, kGroupMask); },
         "00 01 44 23 |" MASK_0 "|" PRESET "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10002352},
        {"AddSMRemoteDestination",
         [](auto& c) {
             // The endpoint with number 2 is message content. The destination in the header comes
             // from the kDestination argument before it and keeps number 0.
             return AddSMRemoteDestination(c, kGroupMask, kSource, kDestination,
                                           CQVMessage_SM_Remote_Destination::kAddDestination, 3,
                                           QVNS::Endpoint(kDestination, 2), QVNS::Endpoint());
         },
         "00 01 44 23 |" MASK_G "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10002351},
        {"AddSMFilteredDeviceSearchRequest",
         [](auto& c) { return AddSMFilteredDeviceSearchRequest(c, kTransaction, kSource, 24, FilterWithGroupMask(), 1); },
         "00 01 40 23 |" MASK_G "|" SOURCE "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10042318},
        {"AddSMDeviceEnumerationFindPreviousRequest",
         [](auto& c) { return AddSMDeviceEnumerationFindPreviousRequest(c, kTransaction, kSource, Record(), 2); },
         "00 01 40 23 |" MASK_0 "|" SOURCE "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10042313},
        {"AddSMDeviceEnumerationFindNextRequest",
         [](auto& c) { return AddSMDeviceEnumerationFindNextRequest(c, kTransaction, kSource, Record(), 2); },
         "00 01 40 23 |" MASK_0 "|" SOURCE "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10042312},
        {"AddSMDeviceEnumerationFindFirstRequest",
         [](auto& c) {
             // Of the three enumeration requests this one takes a group mask, so its row expects
             // MASK_G where find next and find previous expect MASK_0.
             return AddSMDeviceEnumerationFindFirstRequest(c, kGroupMask, kTransaction, kSource, Record(), 1);
         },
         "00 01 40 23 |" MASK_G "|" SOURCE "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10042310},
        {"AddSMGetDeviceInfoReply",
         [](auto& c) { return AddSMGetDeviceInfoReply(c, kTransaction, kSourceEndpoint, kDestination); },
         "00 01 44 23 |" MASK_0 "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10022301},
        {"AddSMGetDeviceInfoRequest",
         [](auto& c) {
             // Goes out under flags 0x2384 while the reply uses 0x2344. The layout of the header
             // is the same for both, so the flag word is the sole difference between the two
             // expected headers.
             return AddSMGetDeviceInfoRequest(c, kTransaction, kSourceEndpoint, kDestination, 0x101, 1, 0, 0, 0,
                                              QVNS::SectionID(), QVNS::ParameterID());
         },
         "00 01 84 23 |" MASK_0 "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10042301},
        {"AddSMServiceDevice", [](auto& c) { return AddSMServiceDevice(c, kGroupMask, kSource, 2); },
         "00 01 C4 23 |" MASK_G "|" SOURCE "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10002390},
        // The LM flag words carry no group mask.
        {"AddLMGetKSRInfoRequest", [](auto& c) { return AddLMGetKSRInfoRequest(c, kSource); },
         "00 01 48 42 |" PRESET "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10044220},
        {"AddLMSubDeviceDeclared",
         [](auto& c) {
             // None of the three devices passed here may reach the header: the source stays
             // kPreset and both lists stay empty. They travel inside the message.
             return AddLMSubDeviceDeclared(c, kDestination, kSource, QVNS::Endpoint(kPrevious, 1), Words(), name, 1);
         },
         "00 01 C8 42 |" PRESET "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10004208},
        {"AddLMDeviceRemoved", [](auto& c) { return AddLMDeviceRemoved(c, kSource); },
         "00 01 C8 42 |" PRESET "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10004205},
        {"AddLMDeviceDeclared",
         [](auto& c) { return AddLMDeviceDeclared(c, kSource, QVNS::DeviceID(), Words(), name); },
         "00 01 C8 42 |" PRESET "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10004204},
        {"AddLMDeviceModified",
         [](auto& c) { return AddLMDeviceModified(c, kSource, QVNS::DeviceID(), Words(), name, 1); },
         "00 01 C8 42 |" PRESET "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10004203},
        {"AddLMRootDeviceDuplicateResolutionRequest",
         [](auto& c) { return AddLMRootDeviceDuplicateResolutionRequest(c, kSource, true); },
         "00 01 C8 42 |" PRESET "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x10044201},
        {"AddHMWarning_broadcast",
         [](auto& c) { return AddHMWarning(c, kGroupMask, kWarningSource, true, 3, 2, "Title", "Text"); },
         "00 01 58 63 |" MASK_G "|" WARNING_SOURCE "|" ONE_MESSAGE, 0x10006301},
        {"AddHMWarning",
         [](auto& c) { return AddHMWarning(c, kGroupMask, kWarningSource, false, 3, 2, "Title", nullptr); },
         "00 01 54 63 |" MASK_G "|" WARNING_SOURCE "|" ONE_MESSAGE, 0x10006301},
        {"AddSMDRecordingControl",
         [](auto& c) { return AddSMDRecordingControl(c, kGroupMask, kSource, kDestination, 5, 0x0021); },
         "00 01 C4 23 |" MASK_G "|" SOURCE "|" ONE_DESTINATION "|" ONE_MESSAGE, 0x10002361},
        {"AddSMBRecordingControl", [](auto& c) { return AddSMBRecordingControl(c, kGroupMask, kSource, 1); },
         "00 01 D4 23 |" MASK_G "|" SOURCE "|" ONE_MESSAGE, 0x10002360},
        {"AddLMSetFitness", [](auto& c) { return AddLMSetFitness(c, 7); },
         "00 01 48 42 |" PRESET "|" NO_DESTINATIONS "|" ONE_MESSAGE, 0x100042F6},
    };
    return rows;
}

/** One row's checks (a failed assertion ends only this row). */
void CheckHeaderAndMessage(const Row& row)
{
    CQVContainerMessage container;
    // Set before the builder runs so that the result shows what the builder did with the source:
    // kept it whole (PRESET), replaced the device but not the number (SOURCE), or replaced both
    // (WARNING_SOURCE).
    container.SetSource(kPreset);
    const CQVMessage_Generic* message = row.build(container);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message, container.GetMessages().GetFirst()) << "the builder hands back the message it added";
    EXPECT_EQ(message->GetCode(), row.code);

    const std::vector<uint8_t> header = HexBytes(row.header);
    const std::vector<uint8_t> bytes = BytesOf(container.Serialize());
    // Guards the iterator range and the four code bytes read below. If it fails, the function
    // returns before reading past the end.
    ASSERT_GE(bytes.size(), header.size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + header.size()), header);
    // A message begins with its code, and nothing lies between the message count and the first
    // message.
    const uint8_t* code = bytes.data() + header.size();
    // Puts the little-endian code together by hand, so the check does not lean on the reader being
    // tested. The cast keeps the top byte from being shifted into the sign bit of an int.
    EXPECT_EQ(code[0] | (code[1] << 8) | (code[2] << 16) | (static_cast<uint32_t>(code[3]) << 24), row.code);

    // What goes out reads back as the same class with the same code.
    CQVContainerMessage received;
    // Serialised a second time, into a named blob that is then handed to the parser as received
    // data would be.
    const BlobRef blob = container.Serialize();
    ASSERT_TRUE(received.ParseHeader(blob));
    // Comes after ParseHeader, which supplies the message count and the place where the messages
    // start.
    ASSERT_TRUE(received.ParseMessages());
    // Stops here on a wrong count, because the pointer fetched next is dereferenced without a
    // further check.
    ASSERT_EQ(received.GetMessages().GetCount(), 1u);
    const CQVMessage_Generic* parsed = received.GetMessages().GetFirst();
    EXPECT_EQ(parsed->GetCode(), row.code);
    // Dereferencing gives the dynamic class of both objects. A parser that knew the code but
    // created a more general class would pass the code check and fail here.
    EXPECT_EQ(typeid(*parsed), typeid(*message));
}

TEST(ContainerBuilders, EachSetsItsHeaderAndAppendsItsMessage)
{
    for (const Row& row : Rows())
    {
        // The checks sit in a shared function, so without the row's name a failure would not tell
        // which builder it belongs to.
        SCOPED_TRACE(row.name);
        CheckHeaderAndMessage(row);
    }
}

// The header tests stop at the message code, so the transaction id and requester inside the
// message are checked here. The source and destination arguments are different devices, which
// exposes a builder that stores the wrong one of them.
TEST(ContainerBuilders, TransactionMessagesCarryTheirIdAndTheRightRequester)
{
    struct Case
    {
        const char* name;
        Builder build;
        QVNS::DeviceID requester;
    };
    // Requests carry the asking device; replies the device they answer.
    const Case cases[] = {
        {"restore reply", [](auto& c) { return AddSMDRestoreSetupDataReply(c, kTransaction, kSourceEndpoint, kDestination); },
         kDestination},
        {"restore request",
         [](auto& c) { return AddSMDRestoreSetupDataRequest(c, kGroupMask, kTransaction, kSource, kDestination); }, kSource},
        {"collect reply", [](auto& c) { return AddSMDCollectSetupDataReply(c, kTransaction, kSourceEndpoint, kDestination); },
         kDestination},
        {"collect request",
         [](auto& c) { return AddSMDCollectSetupDataRequest(c, kGroupMask, kTransaction, kSource, kDestination, 1, 0, 0, 8); },
         kSource},
        {"device info reply", [](auto& c) { return AddSMGetDeviceInfoReply(c, kTransaction, kSourceEndpoint, kDestination); },
         kDestination},
        {"device info request",
         [](auto& c) {
             return AddSMGetDeviceInfoRequest(c, kTransaction, kSourceEndpoint, kDestination, 0x101, 0, 0, 0, 0,
                                              QVNS::SectionID(), QVNS::ParameterID());
         },
         kSource},
        {"filtered search",
         [](auto& c) { return AddSMFilteredDeviceSearchRequest(c, kTransaction, kSource, 22, DeviceSearchFilter(), 1); },
         kSource},
        {"find first",
         [](auto& c) { return AddSMDeviceEnumerationFindFirstRequest(c, 0, kTransaction, kSource, Record(), 1); }, kSource},
        {"find next", [](auto& c) { return AddSMDeviceEnumerationFindNextRequest(c, kTransaction, kSource, Record(), 1); },
         kSource},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CQVContainerMessage container;
        // Null either because the builder refused or because the message is not of the
        // reply/request class. Both count as a failure of this case, and the loop goes on with the
        // next one.
        const auto* message = dynamic_cast<const CQVMessage_Generic_Reply_Request*>(c.build(container));
        EXPECT_NE(message, nullptr);
        if (message == nullptr)
            continue;
        EXPECT_EQ(message->GetTransactionID(), kTransaction);
        EXPECT_EQ(message->GetRequester(), c.requester);
    }

    CQVContainerMessage container;
    // This builder takes no transaction id, so the message must carry 0, but it still names the
    // asking device. It returns a type with both getters, which makes the cast used above
    // unnecessary.
    const auto* query = AddLMGetKSRInfoRequest(container, kSource);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetTransactionID(), 0);
    EXPECT_EQ(query->GetRequester(), kSource);
}

TEST(ContainerBuilders, TheFindFirstRequestCarriesTheRecordAndAttempt)
{
    CQVContainerMessage container;
    const auto* request = AddSMDeviceEnumerationFindFirstRequest(container, 0, kTransaction, kSource, Record(), 3);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetRecord(), Record());
    // 0x43 is 0x40 + 0x02 + 0x01, three bits, although Record() passes just two true values. The
    // remaining bit marks the record as built through this constructor.
    EXPECT_EQ(request->GetRecord().flags, 0x43) << "built record, machine name and name asked";
    EXPECT_EQ(request->GetAttempt(), 3);
}

/** The flag word a row's builder sets, read from its header bytes. */
uint16_t FlagsOf(const Row& row)
{
    // Bytes 0 and 1 are the version and bytes 2 and 3 the flags, low byte first: 44 23 gives
    // 0x2344.
    const std::vector<uint8_t> header = HexBytes(row.header);
    return static_cast<uint16_t>(header[2] | (header[3] << 8));
}

/** True for a row whose builder addresses one device. */
bool AddressesOneDevice(const Row& row)
{
    return std::string(row.header).find(ONE_DESTINATION) != std::string::npos;
}

/** A container under flags, addressed to kPrevious when withDestination, whose
    size is exactly size (a multiple of 4) through one filler message. */
void FillTo(CQVContainerMessage& container, uint16_t flags, bool withDestination, uint32_t size)
{
    // The flags come first because they decide which header parts exist and so what ComputeSize
    // returns for the empty container. They are the flags the tested builder sets itself, so its
    // header does not change the size worked out here.
    container.SetFlags(flags);
    if (withDestination)
    {
        ASSERT_EQ(container.SetDestination(kPrevious), QVNS::kResultDone);
    }
    const uint32_t empty = container.ComputeSize();
    // Keeps the subtraction below from wrapping around and leaves the filler room for at least its
    // own head.
    ASSERT_GE(size, empty + kPlainHeadSize);
    // The filler takes up the difference. Under flags 0x2344 with one destination the empty
    // container has 40 bytes, so a target of 1408 gives a filler of 1368.
    ASSERT_NE(container.AppendMessage(std::make_unique<FillerMessage>(static_cast<uint16_t>(size - empty))), nullptr);
    // Holds because size is a multiple of 4; ComputeSize rounds up, so another target would come
    // out larger than asked for.
    ASSERT_EQ(container.ComputeSize(), size);
}

TEST(ContainerBuilders, AFailedDestinationKeepsTheMessageFromThePreviousDestinations)
{
    // Every builder that addresses one device, on a container whose previous
    // destination is still listed and that has no room for a 12-byte entry
    // more (1408 + 12 reaches 1420), while a 10-byte message alone would fit.
    for (const Row& row : Rows())
    {
        if (!AddressesOneDevice(row))
            continue;
        SCOPED_TRACE(row.name);
        CQVContainerMessage container;
        // An ASSERT inside FillTo only leaves FillTo. This wrapper ends the test as well, so the
        // checks below do not run on a container that was not filled as planned.
        ASSERT_NO_FATAL_FAILURE(FillTo(container, FlagsOf(row), true, CQVContainerMessage::kMaxSize - 12));
        EXPECT_EQ(row.build(container), nullptr);
        EXPECT_EQ(container.GetMessages().GetCount(), 1u) << "only the filler";
        EXPECT_EQ(container.GetMessageCount(), 1);
        EXPECT_EQ(container.GetDestinations().GetCount(), 1);
        // The old destination has to survive the refusal. The filler was meant for kPrevious, and
        // dropping or replacing the entry would send it to the wrong device or to none.
        EXPECT_EQ(container.GetDestinations().GetAt(0).id, kPrevious);
    }

    // The same small message goes out, to its own destination, when that fits.
    CQVContainerMessage roomy;
    // At 1404 bytes one more entry gives 1416, still below 1420, so here the destination can be
    // changed. The list then holds the new device alone, not both.
    ASSERT_NO_FATAL_FAILURE(FillTo(roomy, kFlagsSMToDevice, true, CQVContainerMessage::kMaxSize - 16));
    ASSERT_NE(AddSMLearn(roomy, kDestination, 1, 2), nullptr);
    ASSERT_EQ(roomy.GetDestinations().GetCount(), 1);
    EXPECT_EQ(roomy.GetDestinations().GetAt(0).id, kDestination);
}

TEST(ContainerBuilders, ANearlyFullContainerRefusesAndKeepsItsMessages)
{
    for (const Row& row : Rows())
    {
        SCOPED_TRACE(row.name);
        CQVContainerMessage fresh;
        const CQVMessage_Generic* message = row.build(fresh);
        if (message == nullptr)
        {
            // Recorded without ending the test, so that one broken builder does not hide the
            // results of the rows after it.
            ADD_FAILURE() << "refused by an empty container";
            continue;
        }
        // The smallest 4-aligned size at which the container plus this message reaches 1420.
        const uint32_t full = AlignUp(CQVContainerMessage::kMaxSize - message->GetSize(), 4);
        CQVContainerMessage container;
        ASSERT_NO_FATAL_FAILURE(FillTo(container, FlagsOf(row), AddressesOneDevice(row), full));
        EXPECT_EQ(row.build(container), nullptr);
        EXPECT_EQ(container.GetMessages().GetCount(), 1u);
        EXPECT_EQ(container.GetMessageCount(), 1);
    }
}

TEST(ContainerBuilders, AppendBuildersNeedTheCallersHeader)
{
    CQVContainerMessage bare;
    // These builders set no header of their own. On a container without flags they have to refuse
    // and not append a message that has no valid header in front of it.
    EXPECT_EQ(AppendSMSignal(bare, 0x9204, 1, 2, 3, 0, nullptr, QVNS::Endpoint()), nullptr);
    EXPECT_EQ(AddAPPGeneric(bare, 5, 4, false, false), nullptr);
    EXPECT_EQ(AddAPPGenericReply(bare, 1, 4, false, false), nullptr);
    EXPECT_EQ(bare.GetMessages().GetCount(), 0u);

    CQVContainerMessage container;
    // A header no table row produces: two destinations with endpoint numbers 1 and 2. The builder
    // must add its message and leave flags, mask, source and both entries as they are.
    container.SetFlags(0x2344);
    container.SetGroupMask(kGroupMask);
    container.SetSource(kPreset);
    ASSERT_EQ(container.ReserveDestinations(2), QVNS::kResultDone);
    ASSERT_EQ(container.AddDestination(QVNS::Endpoint(kDestination, 1)), QVNS::kResultDone);
    ASSERT_EQ(container.AddDestination(QVNS::Endpoint(kPrevious, 2)), QVNS::kResultDone);
    const CQVMessage_SM_Signal* signal = AppendSMSignal(container, 0x9204, 1, 2, 3, 0, nullptr, QVNS::Endpoint());
    ASSERT_NE(signal, nullptr);
    // The same code that AddSMSignalTo gives under flags 0x2344; AddSMSignal, under 0x2354, gives
    // 0x10002381.
    EXPECT_EQ(signal->GetCode(), 0x10002380u);
    EXPECT_EQ(container.GetFlags(), 0x2344);
    EXPECT_EQ(container.GetGroupMask(), kGroupMask);
    EXPECT_EQ(container.GetSource(), kPreset);
    EXPECT_EQ(container.GetDestinations().GetCount(), 2);
}

TEST(ContainerBuilders, ApplicationBuildersSetTheMarksAndReserveTheBody)
{
    struct Case
    {
        uint8_t number;
        bool flowControlled;
        bool returnDirection;
        uint32_t code;
    };
    // The low byte of the code is the number's lower six bits, plus 0x40 for flow control and 0x80
    // for the return direction. So 5 with flow control gives 0x45, and 0xC8 is cut to 0x08, which
    // keeps its upper bits from passing for the two marks.
    const Case cases[] = {
        {5, false, false, 0x10003705},
        {5, true, false, 0x10003745},
        {5, false, true, 0x10003785},
        {0x3F, true, true, 0x100037FF},
        {0xC8, false, false, 0x10003708}, // the number keeps to bits 0-5
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        CQVContainerMessage container;
        container.SetFlags(0x37C4);
        uint8_t* body = nullptr;
        CQVMessage_APP_Generic* message = AddAPPGeneric(container, c.number, 3, c.flowControlled, c.returnDirection, &body);
        EXPECT_NE(message, nullptr);
        EXPECT_NE(body, nullptr);
        if (message == nullptr || body == nullptr)
            continue;
        EXPECT_EQ(message->GetCode(), c.code);
        // The pointer leads into the message itself, not to a copy, so bytes written through it
        // after the builder returns still become part of the message.
        EXPECT_EQ(body, message->GetBody());
        EXPECT_EQ(message->GetBodyLength(), 3);
        body[0] = 0x11;
        body[2] = 0x33;
        EXPECT_EQ(message->GetBody()[0], 0x11);
    }

    CQVContainerMessage container;
    container.SetFlags(0x37C4);
    uint8_t* body = reinterpret_cast<uint8_t*>(&container); // any non-null value, to see it cleared
    EXPECT_EQ(AddAPPGeneric(container, 5, 0, false, false, &body), nullptr) << "a body of 0 bytes is refused";
    // A refusal must clear the caller's pointer; a leftover value could be written through by a
    // caller who checks just the body.
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(AddAPPGenericReply(container, 1, 0, false, false), nullptr);

    CQVMessage_APP_Generic_Reply* reply = AddAPPGenericReply(container, 0x0102, 4, true, true, &body);
    ASSERT_NE(reply, nullptr);
    // The low byte 0xC8 is 0x08 with both marks, 0x40 and 0x80, added. The value 0x0102 is stored
    // separately and leaves no trace in the code.
    EXPECT_EQ(reply->GetCode(), 0x100237C8u);
    EXPECT_EQ(reply->GetValue(), 0x0102);
    EXPECT_EQ(reply->GetBodyLength(), 4);
    EXPECT_EQ(body, reply->GetBody());

    // Refused by a full container: no body handed out.
    CQVContainerMessage full;
    full.SetFlags(0x37C4);
    // With flags 0x37C4 the empty header takes 28 bytes, so the filler brings the container to
    // 1408. A body of 32 bytes goes past 1420 even before its message head is counted.
    ASSERT_NE(full.AppendMessage(std::make_unique<FillerMessage>(static_cast<uint16_t>(1380))), nullptr);
    EXPECT_EQ(AddAPPGeneric(full, 5, 32, false, false, &body), nullptr);
    // Until this call the pointer still led to the reply's body above, so null here shows that the
    // refusal cleared it.
    EXPECT_EQ(body, nullptr);
}

TEST(ContainerBuilders, TooLongABinarySignalIsRefusedNotSentEmpty)
{
    // One byte over the longest data a binary signal can hold. Both builders must return null and
    // leave the container without a message.
    std::vector<uint8_t> data(CQVMessage_SM_BinarySignal::kMaxDataLength + 1);
    CQVContainerMessage container;
    EXPECT_EQ(AddSMBinarySignal(container, 0, kSource, 1, data.data(), static_cast<uint32_t>(data.size())), nullptr);
    EXPECT_EQ(AddSMBinarySignalTo(container, 0, kSource, kDestination, 1, data.data(),
                                  static_cast<uint32_t>(data.size())),
              nullptr);
    EXPECT_EQ(container.GetMessages().GetCount(), 0u);
}

} // namespace
