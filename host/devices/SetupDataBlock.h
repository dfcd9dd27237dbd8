#pragma once

// The stored setup of a local device: one record per output (its destinations)
// and one per controller (its assignment), moved in "DISD" chunks. Records and
// chunks are little-endian and byte-exact; see SetupDataBlock.cpp for the layouts.

#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <vector>

namespace QVMOXI
{

// Results of reading records and restore chunks.
constexpr uint16_t kSetupDone = 0;
constexpr uint16_t kSetupBadMarker = 1;        // a chunk not starting with "DISD"
constexpr uint16_t kSetupShortRecord = 5;      // a record shorter than its minimum or past the image
constexpr uint16_t kSetupUnreadVersion = 15;   // a record version this reader does not read (skipped)
constexpr uint16_t kSetupUnknownObject = 16;   // no object has the record's ID (or no ID at all)
constexpr uint16_t kSetupBadSelector = 17;     // a version-1 output record's list selector not 0 or 1
constexpr uint16_t kSetupPastImage = 19;       // chunk data beyond the announced image, or no image
constexpr uint16_t kSetupShortChunk = 26;      // a chunk under 8 bytes

constexpr uint8_t kSetupOutputTag = 0x80;
constexpr uint8_t kSetupControllerTag = 0xC0;
constexpr uint32_t kSetupOutputRecordMinimum = 19;
constexpr uint32_t kSetupControllerRecordSize = 34;
constexpr uint32_t kSetupChunkHeaderSize = 8;
/** Restore images announced above this count as a failed allocation. */
constexpr uint32_t kSetupImageLimit = 1024 * 1024;

/** Bytes of an output record with n destinations (0 when n is 0). */
constexpr uint32_t SetupOutputRecordSize(uint32_t n) noexcept { return n == 0 ? 0 : 7 + 12 * n; }

/** Writes a version-2 output record at cursor and lowers remaining; nothing
    for no destinations. False, nothing written, when remaining is too small
    or there are more than 255 destinations. */
bool WriteSetupOutputRecord(uint8_t*& cursor, uint32_t& remaining, uint16_t outputId,
                            const std::vector<QVNS::Endpoint>& destinations) noexcept;
/** Writes a controller record (34 bytes); false, nothing written, when it does not fit. */
bool WriteSetupControllerRecord(uint8_t*& cursor, uint32_t& remaining, uint16_t controllerId,
                                const QVNS::ControllerInfo& assignment) noexcept;

/** What a record asks of its object. */
struct SetupRecord
{
    uint8_t tag = 0;
    uint16_t id = 0;
    uint8_t version = 0;
    /** Version-1 output records: 0 destination, 1 recording destination. */
    uint8_t listSelector = 0;
    std::vector<QVNS::Endpoint> endpoints;
    QVNS::ControllerInfo assignment;
};

/** An output or controller as a restore sees it. Called on the thread that
    restores, with the core lock held by the caller. */
class ISetupDataObject
{
  public:
    /** True for an object excluded from setup data or locked against the
        network (type bit 0x01000000): its records are skipped. */
    virtual bool SkipsSetupData() const noexcept = 0;
    /** Applies a read record (destinations added, or the assignment set). */
    virtual void ApplySetupRecord(const SetupRecord& record) noexcept = 0;

  protected:
    ~ISetupDataObject() = default;
};

/** The device's objects for a restore. */
class ISetupDataObjects
{
  public:
    /** The output (controllers false) or controller with that ID; null when none. */
    virtual ISetupDataObject* FindSetupObject(bool controllers, uint16_t id) noexcept = 0;

  protected:
    ~ISetupDataObjects() = default;
};

/** Reads the record at cursor for object and advances cursor and remaining
    past it: 0 applied (or skipped for an object that skips setup data),
    5 short record or one running past remaining (cursor unmoved), 15 an
    unread version (skipped), 17 a bad version-1 selector. The record's tag
    says which layout is read. */
uint16_t ReadSetupRecord(const uint8_t*& cursor, uint32_t& remaining, ISetupDataObject& object) noexcept;

/** Applies an image, outputs first, then from the first record that is not an
    output's over the controllers. The last record's result: 0, 5, 15, 17, or
    16 when a record names no object of its kind. Nothing after a failing
    record is applied. */
uint16_t RestoreSetupImage(const uint8_t* image, uint32_t length, ISetupDataObjects& objects) noexcept;

/** How the device's image is made for a collect. */
class ISetupDataSource
{
  public:
    /** The image size now (records of outputs, then controllers). */
    virtual uint32_t GetSetupImageSize() noexcept = 0;
    /** Writes the records into buffer; false when they do not fit in size. */
    virtual bool WriteSetupImage(uint8_t* buffer, uint32_t size) noexcept = 0;

  protected:
    ~ISetupDataSource() = default;
};

/** One answer to a collect request. */
struct SetupChunk
{
    /** True: complete the request without data (nothing else is set). */
    bool complete = true;
    /** "DISD", the 32-bit image size, then the image bytes of this chunk. */
    std::vector<uint8_t> bytes;
    uint32_t nextOffset = 0;
    bool last = false;
};

/** A restore chunk's reply. */
struct SetupReply
{
    uint16_t status = kSetupDone;
    uint32_t nextOffset = 0;
};

/** The setup-data block of one device: the image of the request in progress
    (none between requests). One request at a time; called under the core lock. */
class CSetupDataBlock
{
  public:
    /** Answers a collect request: a new image on the first chunk (not
        continuing); then up to maximumLength - 8 bytes from offset. Complete
        without data for a maximum of 8 or less or an offset at or past the end.
        The image is freed after the last chunk or the completion. */
    SetupChunk Collect(ISetupDataSource& source, uint32_t offset, bool continuing, uint32_t maximumLength) noexcept;
    /** Takes a restore chunk of length bytes (header included): 26 under 8
        bytes, 1 without the marker, 19 past the announced image (or none, also
        when the announced size is above kSetupImageLimit); the image is freed on
        every error. On the last chunk the image is restored and freed, and the
        reply carries the result. nextOffset = offset + length - 8. */
    SetupReply Receive(ISetupDataObjects& objects, uint32_t offset, const uint8_t* bytes, uint32_t length,
                       bool last) noexcept;

    /** True while an image is held (between chunks). */
    bool HasImage() const noexcept { return hasImage_; }
    /** Frees the image. */
    void Free() noexcept;

  private:
    bool Allocate(uint32_t size) noexcept;

    std::vector<uint8_t> image_;
    bool hasImage_ = false;
};

} // namespace QVMOXI
