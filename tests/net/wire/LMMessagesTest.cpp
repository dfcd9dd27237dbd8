/*
 * Holds the LM messages against fixed wire bytes in both directions and supplies a sample of each
 * class to the tests that run over all messages. The hex constants are the centre: messages with
 * value constructors must write them, the tray's messages are parsed from them and written back,
 * and the sample table draws on the same builders and fixtures. Further tests feed in short,
 * optional and overstated parts. To show that a false count is refused before memory is requested,
 * the nothrow array operator new is replaced for the whole test program and counts bytes while a
 * watch is alive.
 */
#include "net/wire/LMMessages.h"

#include "net/wire/MessageClassTable.h"
#include "tests/net/wire/MessageSamples.h"
#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <new>
#include <vector>

namespace
{

// Watches the array allocations that parsers make (they all use the nothrow
// form), so a test can prove that a lying count fails before anything is
// allocated. Outside a watch it only forwards.
std::atomic<bool> gWatchingArrays{false};
// A running total of requested bytes that frees do not reduce. Both variables are atomic because
// the operator below serves every thread of the program.
std::atomic<size_t> gWatchedArrayBytes{0};

} // namespace

// A replacement must stand at global scope to take effect. It sees new (std::nothrow) T[n] but not
// plain new[] or the storage of a std::vector, so the tests' own vectors do not disturb the count.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    // Counts before trying, so a huge request is seen even when it fails.
    if (gWatchingArrays.load())
        gWatchedArrayBytes += size;
    try
    {
        // Forwarding to the ordinary array form keeps the memory fit for the ordinary operator
        // delete[], so no matching delete has to be replaced.
        return ::operator new[](size);
    }
    catch (...)
    {
        // The function is noexcept and reports failure by null; an exception that left it would
        // end the program.
        return nullptr;
    }
}

namespace QVGTest
{

namespace
{

using namespace QVG;

/** Counts the bytes of nothrow array allocations made while it lives. */
class ArrayAllocationWatch
{
  public:
    // Clears the total before switching the count on, so no request counted by this watch is
    // wiped. Flag and total are shared, so watches must not overlap: an inner one would zero the
    // outer one's total and end its counting.
    ArrayAllocationWatch()
    {
        gWatchedArrayBytes = 0;
        gWatchingArrays = true;
    }
    // Only stops the counting; the total stays until the next watch begins.
    ~ArrayAllocationWatch() { gWatchingArrays = false; }
    size_t Bytes() const { return gWatchedArrayBytes.load(); }
};

// Requester, root and sub-device differ only in the last number (2, 0, 3), which makes a mix-up
// between them visible in a single place; kOther differs in every number.
const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);
const QVNS::DeviceID kRoot(0x000E, 0x0001, 0x12345678, 0x0000);
const QVNS::DeviceID kSub(0x000E, 0x0001, 0x12345678, 0x0003);
const QVNS::DeviceID kOther(0x0021, 0x0022, 0x11223344, 0x0004);
const QVNS::DeviceID kNull;

// The identities above as wire text, ten bytes each with every number low byte first: 0x12345678
// becomes 78 56 34 12. They are macros so that they join neighbouring string literals, and they
// must be changed together with the constants.
#define MORVIK_LM_REQUESTER "0E 00 01 00 78 56 34 12 02 00"
#define MORVIK_LM_ROOT "0E 00 01 00 78 56 34 12 00 00"
#define MORVIK_LM_SUB "0E 00 01 00 78 56 34 12 03 00"
#define MORVIK_LM_OTHER "21 00 22 00 44 33 22 11 04 00"
// The eight description words 0x0A000001 to 0x0A000008.
#define MORVIK_LM_WORDS                                                                                      \
    "01 00 00 0A 02 00 00 0A 03 00 00 0A 04 00 00 0A 05 00 00 0A 06 00 00 0A 07 00 00 0A 08 00 00 0A"

// Messages the host sends, as its value constructors must write them.
const char* const kDuplicateRequest = "01 42 04 10 | 12 00 | " MORVIK_LM_ROOT " | 01 00";
// A message starts with a six-byte head: the code, low byte first, then a 16-bit length that
// includes the head. Here 02 42 02 10 is 0x10024202, and 1C 00 is 28: the head, two identities of
// ten bytes and a two-byte value.
const char* const kDuplicateReply = "02 42 02 10 | 1C 00 | " MORVIK_LM_ROOT " | " MORVIK_LM_OTHER " | 01 00";
// Device, null parent, pad 26-27, words 28-59, change 60, zero 61, name at 62.
const char* const kDeclared =
    "04 42 00 10 | 43 00 | " MORVIK_LM_ROOT " | 00 00 00 00 00 00 00 00 00 00 | 00 00 | " MORVIK_LM_WORDS
    " | 00 | 00 | 03 00 52 65 63";
// Same layout as kDeclared under another number. The length 0x43 is 67: 62 bytes up to the name,
// two for its count and three for its text.
const char* const kModified = "03 42 00 10 | 43 00 | " MORVIK_LM_SUB " | " MORVIK_LM_ROOT
                              " | 00 00 | " MORVIK_LM_WORDS " | 05 | 00 | 03 00 4D 69 78";
const char* const kRemoved = "05 42 00 10 | 10 00 | " MORVIK_LM_SUB;
const char* const kIdentityChanged = "06 42 00 10 | 1A 00 | " MORVIK_LM_ROOT " | " MORVIK_LM_OTHER;
const char* const kLost = "07 42 00 10 | 12 00 | " MORVIK_LM_OTHER " | 13 00";
// Sub-device, endpoint record's device, root (36 is already 4-aligned), words
// 36-67, change 68, pad 69, name count at 70.
const char* const kSubDeclared = "08 42 00 10 | 48 00 | " MORVIK_LM_SUB " | " MORVIK_LM_OTHER
                                 " | " MORVIK_LM_ROOT " | " MORVIK_LM_WORDS " | 09 | 00 | 00 00";
// The two bytes in front of the requester are zero because the value constructor takes no number
// for them; the tray's requests carry 34 12 in the same place.
const char* const kKSRInfoRequest = "20 42 04 10 | 12 00 | 00 00 | " MORVIK_LM_REQUESTER;
// Version 0x1101, name "KSR", address 192.168.1.10 port 0x4E21 (network order).
const char* const kKSRInfoReply =
    "20 42 02 10 | 1F 00 | 07 00 | " MORVIK_LM_REQUESTER " | 01 11 | 03 00 4B 53 52 | C0 A8 01 0A 4E 21";
// The two zero bytes behind the head bring the first 64-bit time to offset 8. The whole is 6 + 2 +
// 8 + 8 + 4 + 1 + 1 = 30 bytes.
const char* const kClock = "21 42 00 10 | 1E 00 | 00 00 | 88 77 66 55 44 33 22 11 | 01 02 03 04 05 06 07 08 |"
                           " 0D 0C 0B 0A | 01 | 01";
const char* const kNetworkModified = "22 42 00 10 | 06 00";
const char* const kFlowControl = "30 42 00 10 | 07 00 | 01";
const char* const kSetFitness = "F6 42 00 10 | 07 00 | 4C";

// The tray's messages, which the host only parses.
const char* const kInterfacesRequest = "F0 42 04 10 | 13 00 | 34 12 | " MORVIK_LM_REQUESTER " | 5C";
// Two entries: kind 1, extra 2, six bytes, "et", "0" (18 bytes); kind 1, empty texts (12 bytes).
const char* const kInterfacesReply = "F0 42 02 10 | 32 00 | 34 12 | " MORVIK_LM_REQUESTER " | 02 00 |"
                                     " 01 02 00 1B 21 0A 0B 0C 02 00 65 00 74 00 01 00 30 00 |"
                                     " 01 00 00 1B 21 0D 0E 0F 00 00 00 00";
const char* const kAddInterfaceRequest =
    "F1 42 04 10 | 19 00 | 34 12 | " MORVIK_LM_REQUESTER " | 04 00 65 74 68 30 | 01";
const char* const kAddInterfaceReply =
    "F1 42 02 10 | 19 00 | 34 12 | " MORVIK_LM_REQUESTER " | 03 | 00 1B 21 0A 0B 0C";
// Shares number 242 with the generic reply; only the mark in the code, 04 here against 02 there,
// tells them apart.
const char* const kRemInterfaceRequest =
    "F2 42 04 10 | 19 00 | 34 12 | " MORVIK_LM_REQUESTER " | 04 00 65 74 68 31 | 02";
const char* const kResetStatistics = "F3 42 00 10 | 06 00";
const char* const kStatisticsRequest = "F4 42 04 10 | 12 00 | 34 12 | " MORVIK_LM_REQUESTER;
const char* const kStatisticsReply =
    "F4 42 02 10 | 18 00 | 34 12 | " MORVIK_LM_REQUESTER " | 04 00 6F 6B 3D 31";
const char* const kFitnessRequest = "F5 42 04 10 | 12 00 | 34 12 | " MORVIK_LM_REQUESTER;
const char* const kFitnessReply = "F5 42 02 10 | 13 00 | 34 12 | " MORVIK_LM_REQUESTER " | 4B";
// This port is low byte first, so 90 1F is 0x1F90, unlike the port in the manager's address, which
// is in network order.
const char* const kSetTCPIPPort = "F7 42 00 10 | 08 00 | 90 1F";

CTransportAddress ManagerAddress()
{
    CTransportAddress address;
    // Four address bytes and two port bytes in wire order, equal to the tail of kKSRInfoReply; 4E
    // 21 is port 0x4E21, high byte first.
    const uint8_t bytes[6] = {0xC0, 0xA8, 0x01, 0x0A, 0x4E, 0x21};
    address.Set(static_cast<uint8_t>(CTransportAddress::kKindIPv4), 0, bytes);
    return address;
}

/** The words of MORVIK_LM_WORDS. */
DeviceDescriptionWords Words()
{
    // Each word carries its own position in the low byte, so two exchanged words cannot cancel
    // out.
    DeviceDescriptionWords words;
    words.deviceType = 0x0A000001;
    words.deviceFlags = 0x0A000002;
    words.inputFlags = 0x0A000003;
    words.outputFlags = 0x0A000004;
    words.aggregateFlags = 0x0A000005;
    words.aggregateInputFlags = 0x0A000006;
    words.aggregateOutputFlags = 0x0A000007;
    words.groupMask = 0x0A000008;
    return words;
}

std::unique_ptr<CQVMessage_LM_DeviceDeclaredOrModified> MakeDeclared()
{
    // One class serves two message numbers, so the number is the first constructor argument. The
    // arguments must agree with kDeclared: null parent, name "Rec", change value 0.
    return std::make_unique<CQVMessage_LM_DeviceDeclaredOrModified>(
        CQVMessage_LM_DeviceDeclaredOrModified::kNumberDeclared, kRoot, kNull, Words(), QVNS::UTF8String("Rec"), 0);
}

std::unique_ptr<CQVMessage_LM_DeviceDeclaredOrModified> MakeModified()
{
    // The counterpart to kModified: a sub-device with the root as its parent and a change value
    // other than zero.
    return std::make_unique<CQVMessage_LM_DeviceDeclaredOrModified>(
        CQVMessage_LM_DeviceDeclaredOrModified::kNumberModified, kSub, kRoot, Words(), QVNS::UTF8String("Mix"), 5);
}

std::unique_ptr<CQVMessage_LM_SubDeviceDeclared> MakeSubDeclared()
{
    // The constructor takes the root before the endpoint, while the wire has the endpoint's device
    // before the root. The endpoint's number 7 is not sent: kSubDeclared holds only the identity
    // of kOther.
    return std::make_unique<CQVMessage_LM_SubDeviceDeclared>(kSub, kRoot, QVNS::Endpoint(kOther, 7), Words(),
                                                             QVNS::UTF8String(), 9);
}

std::unique_ptr<CQVMessage_Generic> MakeKSRInfoReply()
{
    // Comes to 31 bytes: 20 up to the end of the version, five for the counted name "KSR" and six
    // for the address.
    return Sample(std::make_unique<CQVMessage_LM_GetKSRInfoReply>(7, kRequester, 0x1101,
                                                                  QVNS::UTF8String("KSR"), ManagerAddress()));
}

std::unique_ptr<CQVMessage_Generic> MakeClock()
{
    return Sample(std::make_unique<CQVMessage_LM_GlobalSynchronizedClock>(
        0x1122334455667788u, 0x0807060504030201u, 0x0A0B0C0Du, true, true));
}

// Each entry gives name, code, smallest accepted length, a factory and, where a cut message may
// still parse, a true at the end. The length is a minimum and not the size of the sample: it is 62
// for LM_DeviceDeclared, whose sample has 67 bytes. Messages the host only receives are parsed
// from their fixtures.
const MessageSample kLMSamples[] = {
    {"LM_RootDeviceDuplicateResolutionRequest", 0x10044201, 18,
     []
     { return Sample(std::make_unique<CQVMessage_LM_RootDeviceDuplicateResolutionRequest>(kRoot, true)); }},
    {"LM_RootDeviceDuplicateResolutionReply", 0x10024202, 28,
     [] {
         return Sample(std::make_unique<CQVMessage_LM_RootDeviceDuplicateResolutionReply>(kRoot, kOther, 1));
     }},
    {"LM_DeviceModified", 0x10004203, 62, [] { return Sample(MakeModified()); }},
    {"LM_DeviceDeclared", 0x10004204, 62, [] { return Sample(MakeDeclared()); }},
    {"LM_DeviceRemoved", 0x10004205, 16,
     [] { return Sample(std::make_unique<CQVMessage_LM_DeviceRemoved>(kSub)); }},
    {"LM_DeviceIdentityChanged", 0x10004206, 26,
     [] { return Sample(std::make_unique<CQVMessage_LM_DeviceIdentityChanged>(kRoot, kOther)); }},
    {"LM_DeviceLostOrNotFound", 0x10004207, 18,
     [] { return Sample(std::make_unique<CQVMessage_LM_DeviceLostOrNotFound>(kOther, 0x13)); }},
    {"LM_SubDeviceDeclared", 0x10004208, 70, [] { return Sample(MakeSubDeclared()); }},
    {"LM_GetKSRInfoRequest", 0x10044220, 18,
     [] { return Sample(std::make_unique<CQVMessage_LM_GetKSRInfoRequest>(kRequester)); }},
    // The address after the name is optional, so a cut behind the name parses.
    {"LM_GetKSRInfoReply", 0x10024220, 20, &MakeKSRInfoReply, true},
    {"LM_GlobalSynchronizedClock", 0x10004221, 30, &MakeClock},
    {"LM_NetworkModified", 0x10004222, 6,
     [] { return Sample(std::make_unique<CQVMessage_LM_NetworkModified>()); }},
    {"LM_TransportFlowControl", 0x10004230, 7,
     [] { return Sample(std::make_unique<CQVMessage_LM_TransportFlowControl>(1)); }},
    {"LM_KSRTray_GetInterfacesRequest", 0x100442F0, 19,
     [] { return Sample(ParseFixture<CQVMessage_LM_KSRTray_GetInterfacesRequest>(kInterfacesRequest)); }},
    {"LM_KSRTray_GetInterfacesReply", 0x100242F0, 20,
     [] { return Sample(ParseFixture<CQVMessage_LM_KSRTray_GetInterfacesReply>(kInterfacesReply)); }},
    {"LM_KSRTray_AddEthernetInterfaceRequest", 0x100442F1, 18,
     [] {
         return Sample(ParseFixture<CQVMessage_LM_KSRTray_AddEthernetInterfaceRequest>(kAddInterfaceRequest));
     }},
    {"LM_KSRTray_AddEthernetInterfaceReply", 0x100242F1, 25,
     []
     { return Sample(ParseFixture<CQVMessage_LM_KSRTray_AddEthernetInterfaceReply>(kAddInterfaceReply)); }},
    {"LM_KSRTray_RemEthernetInterfaceRequest", 0x100442F2, 18,
     [] {
         // Only the request of number 242 is listed here; its reply is the generic one, sampled in
         // FrameworkMessageSamples().
         return Sample(ParseFixture<CQVMessage_LM_KSRTray_RemEthernetInterfaceRequest>(kRemInterfaceRequest));
     }},
    {"LM_KSRTray_ResetStatistics", 0x100042F3, 6,
     [] { return Sample(ParseFixture<CQVMessage_LM_KSRTray_ResetStatistics>(kResetStatistics)); }},
    {"LM_KSRTray_GetStatisticsRequest", 0x100442F4, 18,
     [] { return Sample(ParseFixture<CQVMessage_LM_KSRTray_GetStatisticsRequest>(kStatisticsRequest)); }},
    {"LM_KSRTray_GetStatisticsReply", 0x100242F4, 18,
     [] { return Sample(ParseFixture<CQVMessage_LM_KSRTray_GetStatisticsReply>(kStatisticsReply)); }},
    {"LM_KSRTray_GetFitnessRequest", 0x100442F5, 18,
     [] { return Sample(ParseFixture<CQVMessage_LM_KSRTray_GetFitnessRequest>(kFitnessRequest)); }},
    {"LM_KSRTray_GetFitnessReply", 0x100242F5, 19,
     [] { return Sample(ParseFixture<CQVMessage_LM_KSRTray_GetFitnessReply>(kFitnessReply)); }},
    {"LM_SetFitness", 0x100042F6, 7, [] { return Sample(std::make_unique<CQVMessage_LM_SetFitness>(0x4C)); }},
    {"LM_KSRTray_SetTCPIPPort", 0x100042F7, 8,
     [] { return Sample(ParseFixture<CQVMessage_LM_KSRTray_SetTCPIPPort>(kSetTCPIPPort)); }},
};

// Compares whole messages, so head, pads and length are checked along with the values. A change of
// layout has to be made in the hex constant too, and that constant also feeds the reading tests.
TEST(LMMessages, ValueConstructorsWriteTheLayouts)
{
    const struct
    {
        const char* name;
        std::unique_ptr<CQVMessage_Generic> message;
        const char* hex;
    } cases[] = {
        {"duplicate request",
         Sample(std::make_unique<CQVMessage_LM_RootDeviceDuplicateResolutionRequest>(kRoot, true)),
         kDuplicateRequest},
        {"duplicate reply",
         Sample(std::make_unique<CQVMessage_LM_RootDeviceDuplicateResolutionReply>(kRoot, kOther, 1)),
         kDuplicateReply},
        {"declared", Sample(MakeDeclared()), kDeclared},
        {"modified", Sample(MakeModified()), kModified},
        {"removed", Sample(std::make_unique<CQVMessage_LM_DeviceRemoved>(kSub)), kRemoved},
        {"identity changed", Sample(std::make_unique<CQVMessage_LM_DeviceIdentityChanged>(kRoot, kOther)),
         kIdentityChanged},
        {"lost", Sample(std::make_unique<CQVMessage_LM_DeviceLostOrNotFound>(kOther, 0x13)), kLost},
        {"sub-device declared", Sample(MakeSubDeclared()), kSubDeclared},
        {"manager information request", Sample(std::make_unique<CQVMessage_LM_GetKSRInfoRequest>(kRequester)),
         kKSRInfoRequest},
        {"manager information reply", MakeKSRInfoReply(), kKSRInfoReply},
        {"clock", MakeClock(), kClock},
        {"network modified", Sample(std::make_unique<CQVMessage_LM_NetworkModified>()), kNetworkModified},
        {"flow control", Sample(std::make_unique<CQVMessage_LM_TransportFlowControl>(1)), kFlowControl},
        {"set fitness", Sample(std::make_unique<CQVMessage_LM_SetFitness>(0x4C)), kSetFitness},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrittenBytes(*c.message), HexBytes(c.hex));
    }
}

// The class is picked by code, as for a received message, then filled from the fixture and written
// again. Since the writer has nothing but the fields to go by, a part that was read but not kept
// shows up as a difference.
TEST(LMMessages, TrayFixturesReadIntoTheirClassesAndWriteBackTheSameBytes)
{
    const struct
    {
        const char* hex;
        uint32_t code;
    } fixtures[] = {
        {kInterfacesRequest, 0x100442F0},   {kInterfacesReply, 0x100242F0},
        {kAddInterfaceRequest, 0x100442F1}, {kAddInterfaceReply, 0x100242F1},
        {kRemInterfaceRequest, 0x100442F2}, {kResetStatistics, 0x100042F3},
        {kStatisticsRequest, 0x100442F4},   {kStatisticsReply, 0x100242F4},
        {kFitnessRequest, 0x100442F5},      {kFitnessReply, 0x100242F5},
        {kSetTCPIPPort, 0x100042F7},
    };
    for (const auto& fixture : fixtures)
    {
        SCOPED_TRACE(fixture.hex);
        const std::vector<uint8_t> bytes = HexBytes(fixture.hex);
        std::unique_ptr<CQVMessage_Generic> message = CreateMessageForCode(fixture.code);
        // Must end the test on null, because the message is dereferenced next.
        ASSERT_NE(message, nullptr);
        // ReadInto gives the number of bytes used, or -1 on failure; a reader that stopped before
        // the end would give too small a number.
        EXPECT_EQ(ReadInto(*message, bytes), static_cast<long>(bytes.size()));
        EXPECT_EQ(WrittenBytes(*message), bytes);
    }
}

// Equal bytes cannot show that an accessor returns the right field, so the getters are checked
// here against the distinct values in the fixtures.
TEST(LMMessages, HostMessagesReadBackTheirFields)
{
    const auto declared = ParseFixture<CQVMessage_LM_DeviceDeclaredOrModified>(kDeclared);
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->GetCode(), 0x10004204u);
    EXPECT_TRUE(declared->IsDeclaration());
    EXPECT_EQ(declared->GetDevice(), kRoot);
    EXPECT_TRUE(declared->GetParent().IsNull());
    EXPECT_EQ(declared->GetDescriptionWords().deviceType, 0x0A000001u);
    EXPECT_EQ(declared->GetDescriptionWords().groupMask, 0x0A000008u);
    EXPECT_STREQ(declared->GetName().GetText(), "Rec");

    const auto modified = ParseFixture<CQVMessage_LM_DeviceDeclaredOrModified>(kModified);
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(modified->GetCode(), 0x10004203u) << "the class keeps the number it received";
    EXPECT_FALSE(modified->IsDeclaration());
    EXPECT_EQ(modified->GetParent(), kRoot);
    EXPECT_EQ(modified->GetChangeValue(), 5);

    const auto sub = ParseFixture<CQVMessage_LM_SubDeviceDeclared>(kSubDeclared);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetDevice(), kSub);
    // Endpoint device and root stand next to each other on the wire and have the same size;
    // different identities prove that they are not exchanged.
    EXPECT_EQ(sub->GetEndpointDevice(), kOther);
    EXPECT_EQ(sub->GetRootDevice(), kRoot);
    EXPECT_EQ(sub->GetDescriptionWords().aggregateOutputFlags, 0x0A000007u);
    EXPECT_EQ(sub->GetChangeValue(), 9);

    // 00 01 is the word 0x0100, whose low byte is zero. A reader that tested just the first byte
    // would take it for not set, although the writer itself sends 01 00 for true.
    const auto duplicate = ParseFixture<CQVMessage_LM_RootDeviceDuplicateResolutionRequest>(
        "01 42 04 10 | 12 00 | " MORVIK_LM_ROOT " | 00 01");
    ASSERT_NE(duplicate, nullptr);
    EXPECT_TRUE(duplicate->IsFixed()) << "any non-zero flag word is fixed";
}

// An empty name still writes its two-byte count, so the message is 70 + 2 = 72 bytes, with a pad
// at 69 between the change value and the count.
TEST(LMMessages, SubDeviceDeclaredWithAnEmptyNameIs72BytesWithTheNameCountAt70)
{
    const auto sub = MakeSubDeclared();
    EXPECT_EQ(sub->GetSize(), 72);
    const std::vector<uint8_t> bytes = WrittenBytes(*sub);
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes[68], 9) << "change value";
    EXPECT_EQ(bytes[70] | (bytes[71] << 8), 0);

    // A name moves nothing but the size: the count stays at 70.
    const CQVMessage_LM_SubDeviceDeclared named(kSub, kRoot, QVNS::Endpoint(), DeviceDescriptionWords(),
                                                QVNS::UTF8String("ab"), 0);
    const std::vector<uint8_t> namedBytes = WrittenBytes(named);
    // Two more bytes than with the empty name: the text follows its count at 72 and has no
    // terminator.
    ASSERT_EQ(namedBytes.size(), 74u);
    EXPECT_EQ(namedBytes[70], 2);
    EXPECT_EQ(namedBytes[72], 'a');
}

TEST(LMMessages, ManagerReplyWithoutAddressOrWithAnEmptyNameParses)
{
    // Of the two minimum lengths given for this reply, 26 (head, version and
    // address) would refuse the replies below, which end behind the name and
    // must parse: the address is optional, so the minimum is the head and the
    // version (20) and the name's count is the name reader's to check.
    const struct
    {
        const char* name;
        const char* hex;
        long consumed; ///< -1: must fail
        // Null stands for an empty name. EXPECT_STREQ tells null from "", so an empty string would
        // not pass here.
        const char* text;
        // True where all six address bytes are there. Three of them count as none: that reply has
        // 28 bytes, but 25 are used.
        bool address;
    } cases[] = {
        {"full", kKSRInfoReply, 31, "KSR", true},
        {"ends behind the name",
         "20 42 02 10 | 19 00 | 07 00 | " MORVIK_LM_REQUESTER " | 01 11 | 03 00 4B 53 52", 25, "KSR", false},
        {"part of an address",
         "20 42 02 10 | 1C 00 | 07 00 | " MORVIK_LM_REQUESTER " | 01 11 | 03 00 4B 53 52 | C0 A8 01", 25,
         "KSR", false},
        {"empty name, 22 bytes", "20 42 02 10 | 16 00 | 07 00 | " MORVIK_LM_REQUESTER " | 01 11 | 00 00", 22,
         nullptr, false},
        {"no name count", "20 42 02 10 | 15 00 | 07 00 | " MORVIK_LM_REQUESTER " | 01 11 | 00", -1, nullptr,
         false},
        {"cut inside the name", "20 42 02 10 | 18 00 | 07 00 | " MORVIK_LM_REQUESTER " | 01 11 | 03 00 4B 53",
         -1, nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CQVMessage_LM_GetKSRInfoReply reply;
        // A failed case must not go on to the getters, and a wrong count would make what they
        // return meaningless.
        ASSERT_EQ(ReadInto(reply, HexBytes(c.hex)), c.consumed);
        // For the cases that must fail, the refusal is the whole check: one has a single byte of
        // the name's count, the other two of three announced letters.
        if (c.consumed < 0)
            continue;
        EXPECT_EQ(reply.GetVersion(), 0x1101);
        EXPECT_STREQ(reply.GetText().GetText(), c.text);
        const CTransportAddress address = reply.GetAddress();
        // The kind is IPv4 even when the address is missing, so a caller cannot tell a missing
        // address by its kind, only by zero address and port.
        EXPECT_EQ(address.GetKind(), CTransportAddress::kKindIPv4);
        uint32_t ip = 0;
        uint16_t port = 0;
        ASSERT_TRUE(address.GetIPv4(ip, port));
        if (c.address)
            EXPECT_EQ(address, ManagerAddress());
        else
            EXPECT_TRUE(ip == 0 && port == 0) << "a missing address reads as zero";
    }
}

TEST(LMMessages, ClockReadsAnyNonZeroFlagByteAsSet)
{
    // The last two bytes are 00 and 02: the first flag stays clear, and the second counts as set
    // although it is not 1. Differing values also show that the two are not exchanged.
    const auto clock = ParseFixture<CQVMessage_LM_GlobalSynchronizedClock>(
        "21 42 00 10 | 1E 00 | 00 00 | 88 77 66 55 44 33 22 11 | 01 02 03 04 05 06 07 08 | 0D 0C 0B 0A | 00 "
        "| 02");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetNetworkTime(), 0x1122334455667788u) << "the low word comes first";
    EXPECT_EQ(clock->GetSecondTime(), 0x0807060504030201u);
    EXPECT_EQ(clock->GetValue(), 0x0A0B0C0Du);
    EXPECT_FALSE(clock->GetFlag());
    EXPECT_TRUE(clock->IsReset());
}

// An entry takes at least 12 bytes: kind, extra, six bytes and two empty counts. None follows the
// count here, so 65535 entries can be refused from the remaining length alone.
TEST(LMMessages, InterfacesReplyAnnouncing65535EntriesIn20BytesFailsWithoutAllocating)
{
    const std::vector<uint8_t> bytes =
        HexBytes("F0 42 02 10 | 14 00 | 34 12 | " MORVIK_LM_REQUESTER " | FF FF");
    ASSERT_EQ(bytes.size(), 20u);
    CQVMessage_LM_KSRTray_GetInterfacesReply reply;
    {
        // The reply and the input exist before the watch starts, so only what the read itself
        // requests is counted. The inner block ends this watch before the next one begins.
        const ArrayAllocationWatch watch;
        EXPECT_EQ(ReadInto(reply, bytes), -1);
        EXPECT_EQ(watch.Bytes(), 0u) << "the count was trusted before the bytes were checked";
    }
    EXPECT_EQ(reply.GetCount(), 0);

    // The watch does see the entry array of a reply that holds its entries.
    const ArrayAllocationWatch watch;
    const std::vector<uint8_t> good = HexBytes(kInterfacesReply);
    // The reply that has just failed is used again, so a refused read must leave it fit for
    // another one.
    ASSERT_EQ(ReadInto(reply, good), static_cast<long>(good.size()));
    // A lower bound, because the read may request other arrays besides the one for the two
    // entries. Without this check, a zero above could just mean that the watch sees nothing.
    EXPECT_GE(watch.Bytes(), 2 * sizeof(CTransportInterface));
    ASSERT_EQ(reply.GetCount(), 2);
    const CTransportInterface* first = reply.GetInterface(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetExtra(), 2);
    // Texts are counted in 16-bit code units, not bytes: 65 00 74 00 is "et" with a count of 2.
    EXPECT_EQ(first->GetText1().count, 2);
    EXPECT_EQ(first->GetText1().units[1], u't');
    EXPECT_EQ(first->GetText2().units[0], u'0');
    // With two entries, index 2 is the first one past the end and gives null.
    EXPECT_EQ(reply.GetInterface(2), nullptr);
}

// Each input states its true length in the head, so it is the entries that are refused and not the
// size. The entry of kind 2 is complete but for its kind, and the text that runs out announces
// three units where two are left.
TEST(LMMessages, InterfacesReplyRefusesBadEntries)
{
    const struct
    {
        const char* name;
        const char* hex;
    } cases[] = {
        {"kind 2", "F0 42 02 10 | 20 00 | 34 12 | " MORVIK_LM_REQUESTER
                   " | 01 00 | 02 00 00 1B 21 0A 0B 0C 00 00 00 00"},
        {"three announced, two there",
         "F0 42 02 10 | 2C 00 | 34 12 | " MORVIK_LM_REQUESTER " | 03 00 | 01 00 00 1B 21 0A 0B 0C 00 00 00 00"
         " | 01 00 00 1B 21 0A 0B 0D 00 00 00 00"},
        {"text runs past the end",
         "F0 42 02 10 | 22 00 | 34 12 | " MORVIK_LM_REQUESTER " | 01 00 | 01 00 00 1B 21 0A 0B 0C"
         " 03 00 65 00 74 00"},
    };
    std::vector<std::vector<uint8_t>> inputs;
    for (const auto& c : cases)
        inputs.push_back(HexBytes(c.hex));
    // A first text of 129 code units, all of them there, and an empty second text.
    std::vector<uint8_t> longText = HexBytes("F0 42 02 10 | 22 01 | 34 12 | " MORVIK_LM_REQUESTER
                                             " | 01 00 | 01 02 00 1B 21 0A 0B 0C 81 00");
    // Adds 258 bytes of text and the two-byte count of the second text to the 30 already there,
    // giving 290 or 0x0122, as the head says. With no byte missing, only the count of 129 can be
    // the reason for the refusal.
    longText.resize(longText.size() + 2 * 129 + 2, 0);
    inputs.push_back(longText);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // The long text was added behind the table's cases, so its index has no name there and
        // must not be looked up.
        SCOPED_TRACE(i < std::size(cases) ? cases[i].name : "text count 129");
        CQVMessage_LM_KSRTray_GetInterfacesReply reply;
        EXPECT_EQ(ReadInto(reply, inputs[i]), -1);
        // Entries read before the bad one must not remain; in the second case two good ones come
        // first.
        EXPECT_EQ(reply.GetCount(), 0);
    }
}

TEST(LMMessages, ResetStatisticsIsASixByteHeadAndTheNextMessageFollowsItsPad)
{
    CQVContainerMessage container;
    // The six-byte message and two pad bytes put the next head at offset 8 of the message data, a
    // multiple of four.
    const std::vector<uint8_t> bytes =
        ReceivedContainer(2, {HexBytes(kResetStatistics), HexBytes("00 00"), HexBytes(kSetTCPIPPort)});
    ASSERT_TRUE(ParseReceived(container, bytes));
    ASSERT_EQ(container.GetMessages().GetCount(), 2u);
    const auto* reset = MessageAt<CQVMessage_LM_KSRTray_ResetStatistics>(container, 0);
    ASSERT_NE(reset, nullptr);
    // The pad belongs to the container: the message's own length stays 6, and it writes back
    // without the two zeros.
    EXPECT_EQ(reset->GetLength(), 6);
    EXPECT_EQ(WrittenBytes(*reset), HexBytes(kResetStatistics));
    const auto* port = MessageAt<CQVMessage_LM_KSRTray_SetTCPIPPort>(container, 1);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetPort(), 0x1F90);
}

// The request mark is 0x00040000 and the reply mark 0x00020000. The number alone does not choose a
// class, and a code without a fitting one gives null, which callers have to expect.
TEST(LMMessages, The242MarksChooseTheRemoveRequestOrTheGenericReply)
{
    // The created message lives only until the end of this statement, so the cast pointer is
    // compared with null and not kept.
    EXPECT_NE(dynamic_cast<CQVMessage_LM_KSRTray_RemEthernetInterfaceRequest*>(
                  CreateMessageForCode(0x100442F2).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CQVMessage_Generic_Reply*>(CreateMessageForCode(0x100242F2).get()), nullptr);
    EXPECT_EQ(CreateMessageForCode(0x100042F2), nullptr) << "neither mark: unknown";
    EXPECT_EQ(CreateMessageForCode(0x10004220), nullptr) << "LM 32 without a mark: unknown";
}

#undef MORVIK_LM_REQUESTER
#undef MORVIK_LM_ROOT
#undef MORVIK_LM_SUB
#undef MORVIK_LM_OTHER
#undef MORVIK_LM_WORDS

} // namespace

// Stands outside the unnamed namespace so that other test sources can link to it, while the table
// itself stays private.
QVG::Span<const MessageSample> LMMessageSamples()
{
    // The span only refers to the table, which lives as long as the program, so callers may keep
    // it.
    return kLMSamples;
}

} // namespace QVGTest
