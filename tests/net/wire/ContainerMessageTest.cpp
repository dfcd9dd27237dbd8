/*
 * Checks the container format byte by byte against hand-written hex, in both directions, together
 * with the reference-counted blob and the endpoint array it is built on. The flag word decides the
 * layout: which of group mask, source, lists and extension are written, and which building calls
 * are permitted. Building therefore starts with SetFlags, then reserves list space, adds entries
 * and messages, and ends in Serialize or GetBlob. Parsing takes a blob, reads the header and keeps
 * a reference on success; the tests count references to see that a failed parse lets go of it.
 */
#include "net/wire/CQVContainerMessage.h"

#include "tests/net/types/HexBytes.h"
#include "tests/net/wire/TestMessages.h"
#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using QVG::BlobRef;
using QVG::CQVContainerMessage;
using QVG::CQVContainerMessageBlob;
using QVG::EndpointArray;
using QVGTest::BytesOf;
using QVGTest::FillerMessage;
using QVGTest::HexBytes;
using QVNS::DeviceID;
using QVNS::Endpoint;

const Endpoint kSource(0x000E, 0x0001, 0x12345678, 0x0000, 0x0002);
const DeviceID kPeer(0x000E, 0x0003, 0x00000042, 0x0001);

// For an empty vector the blob stays without bytes, since SetBytes refuses a length of 0.
// ParseHeader gets such a blob in the truncation test and has to fail on it.
BlobRef BlobOf(const std::vector<uint8_t>& bytes)
{
    BlobRef blob = CQVContainerMessageBlob::Create();
    if (blob && !bytes.empty())
        blob->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return blob;
}

std::unique_ptr<QVG::CQVMessage_Generic> Filler(uint16_t size)
{
    return std::make_unique<FillerMessage>(size);
}

// Hand-computed: version, flags 0x2344, group mask 1, source, no recording
// destinations, one destination (endpoint number 0), count 0 and zero word.
const char* const kSystemContainer40 =
    "00 01 44 23 | 01 00 00 00 | 0E 00 01 00 78 56 34 12 00 00 02 00 | 00 00 | 01 00 |"
    "0E 00 03 00 42 00 00 00 01 00 00 00 | 00 00 00 00";

TEST(ContainerBlob, CountsReferencesAndClonesItsBytes)
{
    BlobRef blob = CQVContainerMessageBlob::Create();
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->GetReferenceCount(), 1);
    // A blob of 0 bytes is an error, whereas EndpointArray accepts Allocate(0) as a way to empty
    // itself.
    EXPECT_FALSE(blob->Allocate(0));
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_FALSE(blob->SetBytes(bytes, 0));
    ASSERT_TRUE(blob->SetBytes(bytes, 3));
    {
        // Copying the reference shares the blob and adds one to the count; leaving the block takes
        // it off again. Clone, further down, makes a separate blob with a count of its own.
        BlobRef shared = blob;
        EXPECT_EQ(blob->GetReferenceCount(), 2);
    }
    EXPECT_EQ(blob->GetReferenceCount(), 1);
    BlobRef clone = blob->Clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), blob.Get());
    EXPECT_EQ(BytesOf(clone), BytesOf(blob));
    EXPECT_EQ(clone->GetReferenceCount(), 1);

    // Detach gives up the pointer without lowering the count, and Adopt takes it over without
    // raising it, so the count stays at 1. The two have to be paired: a detached pointer that
    // nobody adopts keeps its blob alive for good.
    CQVContainerMessageBlob* raw = clone.Detach();
    EXPECT_FALSE(clone);
    BlobRef adopted = BlobRef::Adopt(raw);
    EXPECT_EQ(adopted->GetReferenceCount(), 1);
}

TEST(EndpointArray, GetAtAndContainsDeviceStopAtTheCount)
{
    EndpointArray array;
    // Room for three entries, one in use. Reading index 1, which is allocated but unused, must
    // give the null endpoint just as index 5 does, which lies outside.
    ASSERT_TRUE(array.Allocate(3));
    ASSERT_TRUE(array.Append(Endpoint(kPeer, 7)));
    EXPECT_EQ(array.GetAt(0), Endpoint(kPeer, 7));
    EXPECT_EQ(array.GetAt(1), QVNS::kNullEndpoint);
    EXPECT_EQ(array.GetAt(5), QVNS::kNullEndpoint);
    // Compares the device and ignores the endpoint number, so 99 matches the stored 7.
    EXPECT_TRUE(array.ContainsDevice(Endpoint(kPeer, 99)));
    EXPECT_FALSE(array.ContainsDevice(QVNS::kNullEndpoint)) << "the zeroed spare entries are no destinations";

    EndpointArray copy;
    ASSERT_TRUE(array.CopyTo(copy));
    // The copy takes over the spare room too, not just the one used entry, so it can be appended
    // to in the same way.
    EXPECT_EQ(copy.GetCapacity(), 3);
    EXPECT_EQ(copy.GetCount(), 1);
    EXPECT_EQ(copy.GetAt(0), Endpoint(kPeer, 7));

    ASSERT_TRUE(array.Append(Endpoint(1, 1, 1, 1, 1)));
    ASSERT_TRUE(array.Append(Endpoint(2, 2, 2, 2, 2)));
    // The capacity is fixed by Allocate: with three entries in place a fourth is refused and the
    // array does not grow.
    EXPECT_FALSE(array.Append(Endpoint(3, 3, 3, 3, 3)));
    EXPECT_TRUE(array.Allocate(0));
    EXPECT_EQ(array.GetCount(), 0);
}

TEST(ContainerMessage, SystemContainerWithOneDestinationIs40Bytes)
{
    CQVContainerMessage container;
    container.SetFlags(0x2344);
    container.SetGroupMask(1);
    container.SetSource(kSource);
    ASSERT_EQ(container.SetDestination(kPeer), QVNS::kResultDone);
    // Version and flags 4, mask 4, source 12, two list counts 4, one destination 12, message count
    // and zero word 4: 40 in total.
    EXPECT_EQ(container.ComputeSize(), 40u);
    EXPECT_EQ(BytesOf(container.Serialize()), HexBytes(kSystemContainer40));
}

TEST(ContainerMessage, SourceOnlyContainerIs24Bytes)
{
    CQVContainerMessage container;
    // Differs from 0x2344 by the bit 0x10, which drops both lists. What remains is 4 + 4 + 12 + 4
    // = 24 bytes.
    container.SetFlags(0x2354);
    container.SetGroupMask(1);
    container.SetSource(kSource);
    ASSERT_EQ(container.SetDestination(kPeer), QVNS::kResultDone); // not serialised: no lists
    EXPECT_EQ(container.ComputeSize(), 24u);
    EXPECT_EQ(BytesOf(container.Serialize()),
              HexBytes("00 01 54 23 | 01 00 00 00 | 0E 00 01 00 78 56 34 12 00 00 02 00 | 00 00 00 00"));
}

TEST(ContainerMessage, ApplicationContainerCarriesRecordingDestinationsAndTheExtension)
{
    CQVContainerMessage container;
    container.SetFlags(0x37C4);
    container.SetGroupMask(0x80000001u);
    container.SetSource(kSource);
    // Space must be reserved before entries are added. With room for one, the second entry is
    // reported as full.
    ASSERT_EQ(container.ReserveRecordingDestinations(1), QVNS::kResultDone);
    ASSERT_EQ(container.AddRecordingDestination(Endpoint(1, 2, 3, 4, 5)), QVNS::kResultDone);
    EXPECT_EQ(container.AddRecordingDestination(Endpoint(1, 2, 3, 4, 6)), QVNS::kResultFull);
    ASSERT_EQ(container.SetDestination(kPeer), QVNS::kResultDone);
    ASSERT_EQ(container.SetExtValue(0xCAFEF00Du), QVNS::kResultDone);
    ASSERT_EQ(container.SetExtPair(0x11111111u, 0x22222222u), QVNS::kResultDone);
    // Setting the extension value turned on the bit 0x20 in the flags, 0x37C4 becoming 0x37E4,
    // without the caller touching the flags.
    EXPECT_EQ(container.GetFlags(), 0x37E4);
    auto message = Filler(7);
    ASSERT_EQ(container.AddMessage(message), QVNS::kResultDone);
    // AddMessage takes the pointer by reference and empties it on success, so ownership has moved
    // to the container.
    EXPECT_EQ(message, nullptr);

    // The parts add up to 75 bytes: 8 for version, flags and mask, 12 for the source, 14 for each
    // list with one entry, 16 for the extension, 4 for the message count and 7 for the message.
    // One zero byte pads this to 76. The message is its code 0x10004299, its size 7 and one filler
    // byte.
    const auto expected = HexBytes(
        "00 01 E4 37 | 01 00 00 80 | 0E 00 01 00 78 56 34 12 00 00 02 00 |"
        "01 00 | 01 00 02 00 03 00 00 00 04 00 05 00 |"
        "01 00 | 0E 00 03 00 42 00 00 00 01 00 00 00 |"
        "03 00 00 00 | 0D F0 FE CA | 11 11 11 11 22 22 22 22 |"
        "01 00 00 00 |"
        "99 42 00 10 07 00 A6 | 00");
    EXPECT_EQ(container.ComputeSize(), expected.size());
    EXPECT_EQ(BytesOf(container.Serialize()), expected);

    CQVContainerMessage parsed;
    // Parses the hand-written bytes and not the container's own output, so a mistake made alike in
    // writing and reading cannot cancel itself out.
    ASSERT_TRUE(parsed.ParseHeader(BlobOf(expected)));
    EXPECT_EQ(parsed.GetFlags(), 0x37E4);
    EXPECT_EQ(parsed.GetGroupMask(), 0x80000001u);
    EXPECT_EQ(parsed.GetSource(), kSource);
    ASSERT_EQ(parsed.GetRecordingDestinations().GetCount(), 1);
    EXPECT_EQ(parsed.GetRecordingDestinations().GetAt(0), Endpoint(1, 2, 3, 4, 5));
    ASSERT_EQ(parsed.GetDestinations().GetCount(), 1);
    EXPECT_EQ(parsed.GetDestinations().GetAt(0), Endpoint(kPeer, 0));
    EXPECT_EQ(parsed.GetExtFlags(), 0x03);
    EXPECT_EQ(parsed.GetExtValue(), 0xCAFEF00Du);
    EXPECT_EQ(parsed.GetExtPairFirst(), 0x11111111u);
    EXPECT_EQ(parsed.GetExtPairSecond(), 0x22222222u);
    // Known from the header alone; the messages themselves have not been parsed at this point.
    EXPECT_EQ(parsed.GetMessageCount(), 1);
}

TEST(ContainerMessage, ExtensionIsSerialisedOnlyWhereTheFamilyAllowsIt)
{
    CQVContainerMessage container;
    container.SetFlags(0x2344);
    container.SetGroupMask(1);
    container.SetSource(kSource);
    ASSERT_EQ(container.SetDestination(kPeer), QVNS::kResultDone);
    // Succeeds and sets the flag bit, but under 0x2344 the four-byte value is not written. The
    // size stays at 40, and the flag byte is the one difference in the output.
    ASSERT_EQ(container.SetExtValue(5), QVNS::kResultDone);
    EXPECT_EQ(container.GetFlags(), 0x2364);
    EXPECT_EQ(container.ComputeSize(), 40u);
    auto expected = HexBytes(kSystemContainer40);
    expected[2] = 0x64;
    EXPECT_EQ(BytesOf(container.Serialize()), expected);
}

TEST(ContainerMessage, LimitAddsTheMessageSizeBeforeRounding)
{
    CQVContainerMessage container;
    container.SetFlags(0x4248); // source and empty lists: 24 bytes of header
    ASSERT_EQ(container.ComputeSize(), 24u);
    // 24 + 1396 is exactly 1420 and is refused; 24 + 1395 = 1419 is accepted, though padding then
    // makes the blob 1420 bytes long. The test is on the unpadded sum, which has to stay below
    // 1420.
    auto tooBig = Filler(1420 - 24);
    EXPECT_EQ(container.AddMessage(tooBig), QVNS::kResultFull);
    ASSERT_NE(tooBig, nullptr) << "a refused message stays with its caller";
    auto fits = Filler(1419 - 24);
    ASSERT_EQ(container.AddMessage(fits), QVNS::kResultDone);
    EXPECT_EQ(container.GetMessageCount(), 1);
    const BlobRef blob = container.Serialize();
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->GetSize(), 1420u);
    EXPECT_EQ(blob->GetBytes()[1419], 0) << "padding is written as zero";
    EXPECT_EQ(container.AppendMessage(std::make_unique<FillerMessage>(6)), nullptr);
}

TEST(ContainerMessage, AMessageThatMissesItsSizeYieldsNoBlob)
{
    QVGTest::ShortWritingMessage faulty;
    uint8_t bytes[16] = {};
    uint8_t* cursor = bytes;
    EXPECT_FALSE(faulty.Serialize(cursor));
    EXPECT_EQ(cursor, bytes);

    CQVContainerMessage container;
    container.SetFlags(0x4248);
    // Accepted, because the size a message states is not compared with what it writes until the
    // container is serialised.
    ASSERT_NE(container.AppendMessage(std::make_unique<QVGTest::ShortWritingMessage>()), nullptr);
    EXPECT_FALSE(container.Serialize()) << "no blob rather than one with a hole in it";
    EXPECT_FALSE(container.GetBlob());
}

TEST(ContainerMessage, BuildingResultsFollowTheirOrder)
{
    CQVContainerMessage container;
    auto message = Filler(6);
    // Flags are still 0, so there is no layout to build on and the calls report that before
    // anything else. An oversized reservation is the exception below.
    EXPECT_EQ(container.AddMessage(message), QVNS::kResultHeaderNotSet);
    EXPECT_EQ(container.SetExtValue(1), QVNS::kResultHeaderNotSet);
    EXPECT_EQ(container.SetExtFlag80(), QVNS::kResultHeaderNotSet);
    EXPECT_EQ(container.ReserveRecordingDestinations(1), QVNS::kResultHeaderNotSet);
    EXPECT_EQ(container.ReserveRecordingDestinations(200), QVNS::kResultFull) << "size is checked first";

    container.SetFlags(0x2354); // source only
    // Here the flags are set but the layout has no place for recording destinations. The caller
    // gets a different result from the one for a missing header.
    EXPECT_EQ(container.ReserveRecordingDestinations(1), QVNS::kResultNotAllowed);
    container.SetFlags(0x2348); // addressing mode 2
    EXPECT_EQ(container.ReserveRecordingDestinations(1), QVNS::kResultNotAllowed);
    container.SetFlags(0x0144); // no addressing block
    EXPECT_EQ(container.ReserveRecordingDestinations(1), QVNS::kResultNotAllowed);

    container.SetFlags(0x2344);
    EXPECT_EQ(container.ReserveDestinations(118), QVNS::kResultFull) << "20 + 4 + 12 * 118 + 4 reaches 1420";
    ASSERT_EQ(container.ReserveDestinations(2), QVNS::kResultDone);
    EXPECT_EQ(container.AddDestination(Endpoint(kPeer, 1)), QVNS::kResultDone);
    EXPECT_EQ(container.AddDestination(Endpoint(kPeer, 2)), QVNS::kResultDone);
    EXPECT_EQ(container.AddDestination(Endpoint(kPeer, 3)), QVNS::kResultFull);
    std::unique_ptr<QVG::CQVMessage_Generic> none;
    // An empty pointer is reported as out of memory, the result for a message that could not be
    // created.
    EXPECT_EQ(container.AddMessage(none), QVNS::kResultOutOfMemory);
}

TEST(ContainerMessage, GetBlobKeepsTheFirstSerialisationAndHandsOutCopies)
{
    CQVContainerMessage container;
    container.SetFlags(0x2344);
    container.SetSource(kSource);
    // The first call serialises, keeps the blob and returns a second reference to it, hence the
    // count of 2.
    const BlobRef first = container.GetBlob();
    ASSERT_TRUE(first);
    EXPECT_EQ(container.GetKeptBlob(), first.Get());
    EXPECT_EQ(first->GetReferenceCount(), 2);
    const BlobRef second = container.GetBlob();
    ASSERT_TRUE(second);
    // Later calls return a copy with equal bytes, so a holder of one blob does not share it with
    // the next caller.
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(BytesOf(second), BytesOf(first));
    container.Reset();
    // Reset drops the container's own reference; the blob lives on through the one held here.
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(container.GetSource(), kSource) << "Reset keeps the source";
}

TEST(ContainerMessage, ParseHeaderFailsOnEveryTruncation)
{
    const auto bytes = HexBytes(kSystemContainer40);
    // Cuts the 40 bytes at each length from 0 to 39, so a read past the end in any field would
    // have to show up. After a failure the container must look unparsed: flags 0 and no kept blob.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        SCOPED_TRACE(n);
        CQVContainerMessage container;
        BlobRef blob = BlobOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        EXPECT_FALSE(container.ParseHeader(blob));
        EXPECT_EQ(container.GetFlags(), 0);
        EXPECT_EQ(container.GetKeptBlob(), nullptr);
        EXPECT_EQ(blob->GetReferenceCount(), 1) << "a failed parse releases the blob";
    }
    CQVContainerMessage container;
    // The full length has to parse, which shows that the failures above come from the missing
    // bytes.
    ASSERT_TRUE(container.ParseHeader(BlobOf(bytes)));
    EXPECT_EQ(container.GetSource(), kSource);
    ASSERT_EQ(container.GetDestinations().GetCount(), 1);
    EXPECT_EQ(container.GetDestinations().GetAt(0), Endpoint(kPeer, 0));
}

TEST(ContainerMessage, ParseHeaderRefusesLyingCountsAndAcceptsAnyVersion)
{
    auto bytes = HexBytes(kSystemContainer40);
    // The header's first 20 bytes are version, flags, mask and source; the recording count follows
    // at 20 and the destination count at 22. Two entries from offset 24 would end at 48, beyond
    // the 40 bytes present.
    bytes[22] = 0x02; // destination count 2, one entry present
    CQVContainerMessage container;
    EXPECT_FALSE(container.ParseHeader(BlobOf(bytes)));

    bytes = HexBytes(kSystemContainer40);
    // 65535 entries of 12 bytes would take 786420 bytes. The parser has to refuse the count and
    // release the blob.
    bytes[20] = 0xFF; // recording-destination count 0xFFFF
    bytes[21] = 0xFF;
    BlobRef blob = BlobOf(bytes);
    EXPECT_FALSE(container.ParseHeader(blob));
    EXPECT_EQ(blob->GetReferenceCount(), 1);

    bytes = HexBytes(kSystemContainer40);
    // Changes both version bytes and nothing else; the parser does not judge the version.
    bytes[0] = 0x7F;
    bytes[1] = 0x7F;
    EXPECT_TRUE(container.ParseHeader(BlobOf(bytes)));

    EXPECT_FALSE(container.ParseHeader(BlobRef()));
    EXPECT_FALSE(container.ParseHeader(BlobOf({})));
}

TEST(ContainerMessage, ParseHeaderDoesNotKeepAnEarlierSource)
{
    CQVContainerMessage container;
    ASSERT_TRUE(container.ParseHeader(BlobOf(HexBytes(kSystemContainer40))));
    // Makes sure there is an old source to lose before the same container parses a second header.
    ASSERT_EQ(container.GetSource(), kSource);
    // A network-manager container: no addressing block, so no source.
    ASSERT_TRUE(container.ParseHeader(BlobOf(HexBytes("00 01 00 10 00 00 00 00"))));
    // Reset leaves the source in place, as an earlier test shows, so ParseHeader has to clear it
    // itself when the new header has none. Otherwise the second container would appear to come
    // from the first one's sender.
    EXPECT_EQ(container.GetSource(), QVNS::kNullEndpoint);
}

} // namespace
