/*
 * Checks how setup images are written, split into chunks, reassembled and restored, byte by byte
 * against hand-laid records. A fake device plays both ends: its outputs and controllers supply the
 * image to collect, while separate fake objects log the records a restore hands them. The first
 * tests exercise single records and whole images through the free functions; the later ones drive
 * CSetupDataBlock, which holds an image between calls until the last chunk. An image carries its
 * outputs before its controllers, and the restore depends on that order. The malformed cases pin
 * the exact status code, and for chunks also the next offset, so both are part of the expected
 * behaviour.
 */
#include "host/devices/SetupDataBlock.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Bytes = std::vector<uint8_t>;
using QVNS::Endpoint;

/** An output or controller of a fake device: what restores gave it. */
struct FakeObject final : ISetupDataObject
{
    bool skips = false;
    // Copies in order of arrival, so a test can inspect them after the restore's own record is
    // gone. An empty list means the restore handed nothing to this object.
    std::vector<SetupRecord> applied;
    bool SkipsSetupData() const noexcept override { return skips; }
    void ApplySetupRecord(const SetupRecord& record) noexcept override { applied.push_back(record); }
};

/** A device: outputs with destinations, controllers with assignments. */
struct FakeDevice final : ISetupDataObjects, ISetupDataSource
{
    // What the device writes into an image. Restores do not touch these two maps; they reach only
    // the object maps below, so a source and a target can be set up independently. The map's key
    // order also fixes the record order within each kind.
    std::map<uint16_t, std::vector<Endpoint>> outputs;
    std::map<uint16_t, QVNS::ControllerInfo> controllers;
    std::map<uint16_t, FakeObject> outputObjects, controllerObjects;

    // Outputs and controllers are looked up in separate maps, so an ID known as one kind is still
    // unknown as the other. Using find keeps an unknown ID from creating an object, which
    // operator[] would do.
    ISetupDataObject* FindSetupObject(bool isController, uint16_t id) noexcept override
    {
        auto& objects = isController ? controllerObjects : outputObjects;
        auto found = objects.find(id);
        return found != objects.end() ? &found->second : nullptr;
    }
    // Must agree with WriteSetupImage, because the buffer is allocated from this result. Two
    // destinations give 7 + 2 x 12 = 31 bytes, an output with none adds 0, and a controller adds a
    // fixed 34.
    uint32_t GetSetupImageSize() noexcept override
    {
        uint32_t size = 0;
        for (const auto& output : outputs)
            size += SetupOutputRecordSize(static_cast<uint32_t>(output.second.size()));
        return size + kSetupControllerRecordSize * static_cast<uint32_t>(controllers.size());
    }
    // Each writer moves buffer and size past the record it wrote, so the next one continues there.
    // Outputs have to come first, since a restore that has met a controller record no longer
    // accepts outputs.
    bool WriteSetupImage(uint8_t* buffer, uint32_t size) noexcept override
    {
        for (const auto& output : outputs)
            if (!WriteSetupOutputRecord(buffer, size, output.first, output.second))
                return false;
        for (const auto& controller : controllers)
            if (!WriteSetupControllerRecord(buffer, size, controller.first, controller.second))
                return false;
        return true;
    }
};

// Nearly every byte of this endpoint differs, so a swapped field or a wrong byte order shows up in
// the comparison with kOutputRecord.
const Endpoint kFirst(0x0102, 0x0304, 0x05060708, 0x090A, 0x0B0C);
const Endpoint kSecond(14, 7, 0x99, 0, 3);

// Output 1 with kFirst and kSecond: tag, length 28, version 2, ID 1, n 2, two endpoints.
const Bytes kOutputRecord = {0x80, 0x1C, 0x00, 0x02, 0x01, 0x00, 0x02,
                             0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x0A, 0x09, 0x0C, 0x0B,
                             0x0E, 0x00, 0x07, 0x00, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00};

// The eight values are all different so that their order in the record can be checked; with equal
// values the F4 that follows F7 would go unnoticed.
QVNS::ControllerInfo Assignment()
{
    QVNS::ControllerInfo info;
    info.target = kSecond;
    info.f1 = 1, info.f2 = 2, info.f3 = 3, info.f4 = 4, info.f5 = 5, info.f6 = 6, info.f7 = 7, info.f8 = 8;
    return info;
}

// Controller 0x4000 assigned as Assignment(): F4 travels behind F7.
const Bytes kControllerRecord = {0xC0, 0x1F, 0x00, 0x01, 0x00, 0x40,
                                 0x0E, 0x00, 0x07, 0x00, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00,
                                 0x04, 0x00, 0x08, 0x00};

// Builds a chunk as four marker characters, a 32-bit size with the low byte first, then the data.
// The size is that of the whole image, not of this chunk's data, so 150 is repeated in each chunk
// of a 150-byte image. The marker must have at least four characters.
Bytes Chunk(uint32_t size, const Bytes& data, const char* marker = "DISD")
{
    Bytes chunk(marker, marker + 4);
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<uint8_t>(size >> (8 * i)));
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

// Sizes the buffer from the device's own answer. If that answer were larger than what is written,
// the zero bytes left at the end would fail the callers' comparisons.
Bytes Collect(FakeDevice& device)
{
    Bytes image(device.GetSetupImageSize());
    EXPECT_TRUE(device.WriteSetupImage(image.data(), static_cast<uint32_t>(image.size())));
    return image;
}

TEST(SetupDataBlockTest, AnOutputWithoutDestinationsWritesNothing)
{
    FakeDevice device;
    device.outputs[0] = {};
    device.outputs[1] = {kFirst, kSecond};
    EXPECT_EQ(device.GetSetupImageSize(), 31u);
    EXPECT_EQ(Collect(device), kOutputRecord);
}

TEST(SetupDataBlockTest, ControllerRecordIs34Bytes)
{
    FakeDevice device;
    device.controllers[0x4000] = Assignment();
    EXPECT_EQ(Collect(device), kControllerRecord);
}

// Both calls are offered one byte too few: 30 for a 31-byte record and 33 for a 34-byte one. A
// refusal must leave the cursor and the buffer alone. The real buffer has 40 bytes, so a wrong
// write would show as a changed 0xEE instead of running out of bounds.
TEST(SetupDataBlockTest, WritersRefuseWhatDoesNotFit)
{
    Bytes buffer(40, 0xEE);
    uint8_t* cursor = buffer.data();
    uint32_t remaining = 30;
    EXPECT_FALSE(WriteSetupOutputRecord(cursor, remaining, 1, {kFirst, kSecond}));
    remaining = 33;
    EXPECT_FALSE(WriteSetupControllerRecord(cursor, remaining, 0x4000, Assignment()));
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(buffer, Bytes(40, 0xEE));
}

TEST(SetupDataBlockTest, RestoreAppliesOutputsThenControllers)
{
    FakeDevice device;
    // Indexing the map creates the object, which is all that makes this ID known to
    // FindSetupObject.
    device.outputObjects[1];
    device.controllerObjects[0x4000];
    Bytes image = kOutputRecord;
    image.insert(image.end(), kControllerRecord.begin(), kControllerRecord.end());
    EXPECT_EQ(RestoreSetupImage(image.data(), static_cast<uint32_t>(image.size()), device), kSetupDone);
    ASSERT_EQ(device.outputObjects[1].applied.size(), 1u);
    const SetupRecord& output = device.outputObjects[1].applied[0];
    EXPECT_EQ(output.version, 2);
    EXPECT_EQ(output.endpoints, (std::vector<Endpoint>{kFirst, kSecond}));
    ASSERT_EQ(device.controllerObjects[0x4000].applied.size(), 1u);
    EXPECT_EQ(device.controllerObjects[0x4000].applied[0].assignment, Assignment());
}

// Once a controller record is read, the following records are looked up as controllers too, so
// output 1 is not found although it exists. The controller applied before the failure stays
// applied: a failed restore is not rolled back.
TEST(SetupDataBlockTest, ControllerRecordFirstStopsTheOutputsAtOnce)
{
    FakeDevice device;
    device.outputObjects[1];
    device.controllerObjects[0x4000];
    Bytes image = kControllerRecord;
    image.insert(image.end(), kOutputRecord.begin(), kOutputRecord.end());
    EXPECT_EQ(RestoreSetupImage(image.data(), static_cast<uint32_t>(image.size()), device), kSetupUnknownObject)
        << "the output record after the controllers names no controller";
    EXPECT_EQ(device.controllerObjects[0x4000].applied.size(), 1u);
    EXPECT_TRUE(device.outputObjects[1].applied.empty());
}

// A version 1 record has a selector where version 2 has its count, then exactly one endpoint. Its
// length of 16 covers version 1, ID 2, selector 1 and endpoint 12, which with the 3 bytes of tag
// and length makes 19.
TEST(SetupDataBlockTest, VersionOneRecordsCarryOneEndpointAndItsList)
{
    for (uint8_t selector : {0, 1})
    {
        SCOPED_TRACE(selector);
        FakeDevice device;
        device.outputObjects[5];
        Bytes record = {0x80, 0x10, 0x00, 0x01, 0x05, 0x00, selector};
        // Bytes 7 to 18 of kOutputRecord are the twelve bytes of kFirst.
        record.insert(record.end(), kOutputRecord.begin() + 7, kOutputRecord.begin() + 19);
        EXPECT_EQ(RestoreSetupImage(record.data(), static_cast<uint32_t>(record.size()), device), kSetupDone);
        ASSERT_EQ(device.outputObjects[5].applied.size(), 1u);
        EXPECT_EQ(device.outputObjects[5].applied[0].listSelector, selector);
        EXPECT_EQ(device.outputObjects[5].applied[0].endpoints, std::vector<Endpoint>{kFirst});
    }
}

// A skipped object still has its record's length consumed. If the position did not advance by
// those 31 bytes, the controller record behind it would not be found.
TEST(SetupDataBlockTest, SkippedObjectsMovePastTheirRecords)
{
    FakeDevice device;
    device.outputObjects[1].skips = true;
    device.controllerObjects[0x4000];
    Bytes image = kOutputRecord;
    image.insert(image.end(), kControllerRecord.begin(), kControllerRecord.end());
    EXPECT_EQ(RestoreSetupImage(image.data(), static_cast<uint32_t>(image.size()), device), kSetupDone);
    EXPECT_TRUE(device.outputObjects[1].applied.empty());
    EXPECT_EQ(device.controllerObjects[0x4000].applied.size(), 1u);
}

// One malformed image and the status it must give. The skips flag is set on output 1, to show that
// the length check also holds for objects whose data is passed over.
struct HostileRecord
{
    const char* what;
    Bytes image;
    bool skips;
    uint16_t expected;
};

// Returns a copy with one byte replaced. In the records the index means: 0 tag, 1 and 2 length, 3
// version, 4 and 5 ID, 6 count or selector. An index past the end changes nothing.
Bytes With(const Bytes& bytes, size_t at, uint8_t value)
{
    Bytes changed;
    changed.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        changed.push_back(i == at ? value : bytes[i]);
    return changed;
}

// Keeps the first size bytes; size must not exceed the length of bytes, or the end iterator is
// invalid.
Bytes Cut(const Bytes& bytes, size_t size)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(SetupDataBlockTest, HostileRecordsGetTheirCodesAndApplyNothing)
{
    // The length counts what follows the tag and the length field itself, so 0x1C means 31 bytes
    // in total and 0x1D means 32, one more than the image has. A remainder too small for the
    // smallest record of its kind is reported as an unknown object, not as a short record.
    const HostileRecord cases[] = {
        {"output record under 19 bytes", Cut(kOutputRecord, 18), false, kSetupUnknownObject},
        {"controller record under 34 bytes", Cut(kControllerRecord, 33), false, kSetupUnknownObject},
        {"unknown tag", With(kOutputRecord, 0, 0x81), false, kSetupUnknownObject},
        {"unknown output", With(kOutputRecord, 4, 9), false, kSetupUnknownObject},
        {"controller tag on an output's ID", With(kControllerRecord, 5, 0x00), false, kSetupUnknownObject},
        {"length past the image", With(kOutputRecord, 1, 0x1D), false, kSetupShortRecord},
        {"length past the image, skipped object", With(kOutputRecord, 2, 0x01), true, kSetupShortRecord},
        {"n larger than the length", With(With(kOutputRecord, 6, 3), 1, 0x1B), false, kSetupShortRecord},
        {"version-2 n past the length", With(kOutputRecord, 6, 200), false, kSetupShortRecord},
        {"output version 3", With(kOutputRecord, 3, 3), false, kSetupUnreadVersion},
        {"output version 0", With(kOutputRecord, 3, 0), false, kSetupUnreadVersion},
        {"version-1 selector 2", With(With(kOutputRecord, 3, 1), 6, 2), false, kSetupBadSelector},
        {"controller version 0", With(kControllerRecord, 3, 0), false, kSetupUnreadVersion},
        {"controller length short", With(kControllerRecord, 1, 0x1E), false, kSetupShortRecord},
    };
    for (const HostileRecord& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeDevice device;
        device.outputObjects[1].skips = c.skips;
        // Output 0 exists so that the controller record changed to ID 0 finds an output of that ID
        // but no controller, and must still fail.
        device.outputObjects[0];
        device.controllerObjects[0x4000];
        Bytes image = c.image;
        image.insert(image.end(), kControllerRecord.begin(), kControllerRecord.end());
        const Bytes alone = c.image;
        EXPECT_EQ(RestoreSetupImage(alone.data(), static_cast<uint32_t>(alone.size()), device), c.expected);
        for (auto& object : device.outputObjects)
            EXPECT_TRUE(object.second.applied.empty());
        // In these cases the length is sound, so a restore could step over the bad record and go
        // on. It must stop instead and leave the good controller record behind it unapplied.
        if (c.expected == kSetupUnreadVersion || c.expected == kSetupBadSelector)
        { // an intact record, then a good controller record
            EXPECT_EQ(RestoreSetupImage(image.data(), static_cast<uint32_t>(image.size()), device), c.expected);
            EXPECT_TRUE(device.controllerObjects[0x4000].applied.empty()) << "nothing past the failing record";
        }
    }
}

// The maximum includes the 8 bytes of marker and size, so 100 leaves 92 for data. The first chunk
// covers 0 to 91 and the second the remaining 58 bytes. Chunks are cut by size alone and may split
// a record.
TEST(SetupDataBlockTest, CollectSendsChunksUpToTheMaximum)
{
    FakeDevice device; // six outputs with nine destinations: 6 x 7 + 9 x 12 = 150 bytes
    for (uint16_t id = 0; id < 6; ++id)
        device.outputs[id] = std::vector<Endpoint>(id < 3 ? 2 : 1, Endpoint(14, 7, 0x99, id, id));
    ASSERT_EQ(device.GetSetupImageSize(), 150u);
    const Bytes image = Collect(device);

    CSetupDataBlock block;
    const SetupChunk first = block.Collect(device, 0, false, 100);
    ASSERT_FALSE(first.complete);
    EXPECT_EQ(first.bytes, Chunk(150, Cut(image, 92)));
    EXPECT_EQ(first.nextOffset, 92u);
    EXPECT_FALSE(first.last);
    EXPECT_TRUE(block.HasImage());
    const SetupChunk second = block.Collect(device, 92, true, 100);
    ASSERT_FALSE(second.complete);
    EXPECT_EQ(second.bytes, Chunk(150, Bytes(image.begin() + 92, image.end())));
    EXPECT_EQ(second.nextOffset, 150u);
    EXPECT_TRUE(second.last);
    // The image is released with the last chunk, so a later collection starts from a fresh one.
    EXPECT_FALSE(block.HasImage());
}

// A maximum of 8 holds only the chunk's header, offset 31 is already the end, and a device without
// outputs has an empty image. Each completes without a chunk and keeps no image. A maximum of 39
// is the smallest that takes all 31 bytes at once.
TEST(SetupDataBlockTest, CollectCompletesWithoutDataWhenNothingFits)
{
    FakeDevice device;
    device.outputs[1] = {kFirst, kSecond};
    CSetupDataBlock block;
    EXPECT_TRUE(block.Collect(device, 0, false, 8).complete) << "maximum of 8";
    EXPECT_FALSE(block.HasImage());
    EXPECT_TRUE(block.Collect(device, 31, false, 100).complete) << "offset at the end";
    EXPECT_FALSE(block.HasImage());
    const SetupChunk whole = block.Collect(device, 0, false, 39);
    EXPECT_EQ(whole.bytes, Chunk(31, kOutputRecord));
    EXPECT_TRUE(whole.last) << "offset + maximum - 8 reaches the size";
    device.outputs.clear();
    EXPECT_TRUE(block.Collect(device, 0, false, 100).complete) << "an empty image";
}

TEST(SetupDataBlockTest, RestoreChunksGiveBackWhatWasCollected)
{
    FakeDevice source;
    for (uint16_t id = 0; id < 6; ++id)
        source.outputs[id] = std::vector<Endpoint>(id < 3 ? 2 : 1, Endpoint(14, 7, 0x99, id, id));
    CSetupDataBlock collector, restorer;
    FakeDevice target;
    for (uint16_t id = 0; id < 6; ++id)
        target.outputObjects[id];
    uint32_t offset = 0;
    bool last = false;
    // The bound of ten rounds ends the loop even if the offset stops advancing; the check of last
    // afterwards then fails the test.
    for (int round = 0; round < 10 && !last; ++round)
    {
        const SetupChunk chunk = collector.Collect(source, offset, offset != 0, 100);
        ASSERT_FALSE(chunk.complete);
        last = chunk.last;
        const SetupReply reply =
            restorer.Receive(target, offset, chunk.bytes.data(), static_cast<uint32_t>(chunk.bytes.size()), last);
        EXPECT_EQ(reply.status, kSetupDone);
        EXPECT_EQ(reply.nextOffset, chunk.nextOffset);
        // The restorer keeps its partial image between chunks and lets go of it once the last one
        // has been handled.
        EXPECT_EQ(restorer.HasImage(), !last);
        offset = chunk.nextOffset;
    }
    ASSERT_TRUE(last);
    for (uint16_t id = 0; id < 6; ++id)
    {
        ASSERT_EQ(target.outputObjects[id].applied.size(), 1u);
        EXPECT_EQ(target.outputObjects[id].applied[0].endpoints, source.outputs[id]);
    }
}

// One faulty second chunk, with the status and the next offset the reply must carry.
struct HostileChunk
{
    const char* what;
    uint32_t offset;
    Bytes chunk;
    uint16_t expected;
    uint32_t nextOffset;
};

// The reply's next offset is the given offset plus the data length even on failure, modulo 32
// bits: 0xFFFFFFF8 + 11 gives 3. Only the chunk too short for its header leaves the offset at 20.
// The wrapped case shows that comparing the sum alone with the image size is not enough, as 3
// would look like it fits in 31.
TEST(SetupDataBlockTest, HostileChunksAreAnsweredAndFreeTheImage)
{
    const Bytes half = Cut(With(kOutputRecord, 1, 0x1D), 20); // a record running one byte past the image
    const HostileChunk cases[] = {
        {"7 bytes", 20, Cut(Chunk(31, {}), 7), kSetupShortChunk, 20},
        {"last marker byte differs", 20, Chunk(31, Bytes(11, 0), "DISE"), kSetupBadMarker, 31},
        {"past the announced size", 20, Chunk(31, Bytes(12, 0)), kSetupPastImage, 32},
        {"offset and length wrap 32 bits", 0xFFFFFFF8u, Chunk(31, Bytes(11, 0)), kSetupPastImage, 3},
        {"a record past the image", 20, Chunk(31, Bytes(11, 0)), kSetupShortRecord, 31},
    };
    for (const HostileChunk& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeDevice device;
        device.outputObjects[1];
        CSetupDataBlock block;
        const Bytes first = Chunk(31, half);
        // The 28 bytes are 8 of header and 20 of data. The status is good although the record's
        // length is wrong, because records are read only once the last chunk has arrived.
        ASSERT_EQ(block.Receive(device, 0, first.data(), 28, false).status, kSetupDone);
        ASSERT_TRUE(block.HasImage());
        const SetupReply reply =
            block.Receive(device, c.offset, c.chunk.data(), static_cast<uint32_t>(c.chunk.size()), true);
        EXPECT_EQ(reply.status, c.expected);
        EXPECT_EQ(reply.nextOffset, c.nextOffset);
        EXPECT_FALSE(block.HasImage());
        EXPECT_TRUE(device.outputObjects[1].applied.empty());
    }
}

// The limit itself is accepted and one byte more is refused, judged by the announced size before
// that much data has arrived. After a refusal no image exists, so a chunk at offset 4 has nothing
// to continue and gets the same status.
TEST(SetupDataBlockTest, ImagesAbove1MiBAreAFailedAllocation)
{
    FakeDevice device;
    CSetupDataBlock block;
    const Bytes huge = Chunk(kSetupImageLimit + 1, Bytes(4, 0));
    EXPECT_EQ(block.Receive(device, 0, huge.data(), static_cast<uint32_t>(huge.size()), false).status,
              kSetupPastImage);
    EXPECT_FALSE(block.HasImage());
    const Bytes next = Chunk(kSetupImageLimit + 1, Bytes(4, 0));
    EXPECT_EQ(block.Receive(device, 4, next.data(), static_cast<uint32_t>(next.size()), true).status,
              kSetupPastImage)
        << "no image: the next chunk fails too";
    // The device has no controller 0x4000, yet this succeeds: the chunk is not the last, so its
    // record is stored without being looked up.
    const Bytes limit = Chunk(kSetupImageLimit, kControllerRecord);
    EXPECT_EQ(block.Receive(device, 0, limit.data(), static_cast<uint32_t>(limit.size()), false).status, kSetupDone);
    EXPECT_TRUE(block.HasImage());
}

} // namespace
} // namespace test
} // namespace QVMOXI
