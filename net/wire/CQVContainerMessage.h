#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/QVList.h"
#include "net/types/ResultCodes.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "net/wire/CQVMessage_Generic.h"
#include "net/wire/EndpointArray.h"

#include <cstdint>
#include <memory>

namespace QVG
{

/** Everything that crosses the link: a header (sender, destinations, group
    mask, options) followed by a list of typed messages.

    Serialised form (little-endian; padding counted from the container's start):
      version word 0x0100, flag word;
      group mask (32)                                  with kFlagGroupMask;
      source endpoint (12)                             with kFlagAddressing;
        recording-destination count and entries,
        destination count and entries (2 + 12 each)    unless kFlagSourceOnly;
        padding to 4;
      extension flags, 0, 0 (16), value, pair           with kFlagExtensionAllowed and kFlagExtension;
      message count (16), zero (16);
      the messages, each starting 4-aligned.
    A container is at most kMaxSize bytes, the largest link payload.

    Building returns result codes (net/types/ResultCodes.h) and leaves the
    container as it was on failure. The container owns its messages and
    deletes them on Reset. A container is used by one thread at a time; its
    blobs may be shared with other threads. */
class CQVContainerMessage
{
public:
    static constexpr uint32_t kMaxSize = 1420;
    static constexpr uint16_t kVersion = 0x0100;

    // Flag word bits. The high byte as a whole is the family of the messages
    // carried (MessageCodes.h); its low three bits double as presence bits.
    static constexpr uint16_t kFlagCarried1 = 0x0001;          ///< carried unchanged
    static constexpr uint16_t kFlagCarried2 = 0x0002;          ///< carried unchanged; the port reads it
    static constexpr uint16_t kFlagAddressingModeMask = 0x000C; ///< mode = (flags >> 2) & 3
    static constexpr uint16_t kFlagSourceOnly = 0x0010;        ///< addressing block without lists
    static constexpr uint16_t kFlagExtension = 0x0020;         ///< extension block present
    static constexpr uint16_t kFlagGroupMask = 0x0100;         ///< group mask present
    static constexpr uint16_t kFlagAddressing = 0x0200;        ///< addressing block present
    static constexpr uint16_t kFlagExtensionAllowed = 0x0400;  ///< an extension block may follow

    static constexpr uint8_t kAddressingNone = 0;    ///< no destinations
    static constexpr uint8_t kAddressingListed = 1;  ///< listed destinations
    static constexpr uint8_t kAddressingManager = 2; ///< network-manager family and warnings

    // Extension flags.
    static constexpr uint8_t kExtValue = 0x01;  ///< the single value follows
    static constexpr uint8_t kExtPair = 0x02;   ///< the pair follows
    static constexpr uint8_t kExtMarker = 0x80; ///< a marker without a value

    /** An empty container: every field zero. */
    CQVContainerMessage() noexcept = default;
    CQVContainerMessage(const CQVContainerMessage&) = delete;
    CQVContainerMessage& operator=(const CQVContainerMessage&) = delete;
    /** Reset, then frees the lists. */
    ~CQVContainerMessage();

    /** Clears flag word, message count, group mask and extension, frees both
        lists, deletes every message, releases the kept blob. The source stays. */
    void Reset() noexcept;

    // Header setters (the builders set these first).
    void SetFlags(uint16_t flags) noexcept;
    void SetGroupMask(uint32_t groupMask) noexcept;
    /** Sets the source's maker, model, device and sub-device; its endpoint number and disabled flag stay. */
    void SetSourceDevice(const QVNS::DeviceID& device) noexcept;
    /** Sets the whole source endpoint. */
    void SetSource(const QVNS::Endpoint& source) noexcept;

    /** Replaces the destinations by the device with endpoint number 0.
        kResultFull when the size plus 12 reaches kMaxSize; kResultOutOfMemory; kResultDone. */
    [[nodiscard]] QVNS::Result SetDestination(const QVNS::DeviceID& device) noexcept;
    /** As SetDestination, keeping the endpoint's number. */
    [[nodiscard]] QVNS::Result SetDestinationEndpoint(const QVNS::Endpoint& endpoint) noexcept;
    /** Replaces the destinations by room for n. kResultFull when the size plus
        12·n reaches kMaxSize; kResultOutOfMemory; kResultDone. */
    [[nodiscard]] QVNS::Result ReserveDestinations(uint16_t n) noexcept;
    /** Appends a destination; kResultFull at the list's capacity; kResultDone. */
    [[nodiscard]] QVNS::Result AddDestination(const QVNS::Endpoint& endpoint) noexcept;
    /** Replaces the recording destinations by room for n. In this order:
        kResultFull (size plus 12·n reaches kMaxSize), kResultHeaderNotSet (flag
        word 0), kResultNotAllowed (unless addressing block with lists and
        addressing mode listed), kResultOutOfMemory; kResultDone. */
    [[nodiscard]] QVNS::Result ReserveRecordingDestinations(uint16_t n) noexcept;
    /** Appends a recording destination; kResultFull at the list's capacity; kResultDone. */
    [[nodiscard]] QVNS::Result AddRecordingDestination(const QVNS::Endpoint& endpoint) noexcept;

    /** Extension value, pair or marker: kResultHeaderNotSet when the flag word is
        0; otherwise sets the extension flag (and values) and kFlagExtension;
        kResultDone. They are serialised only with kFlagExtensionAllowed. */
    [[nodiscard]] QVNS::Result SetExtValue(uint32_t value) noexcept;
    [[nodiscard]] QVNS::Result SetExtPair(uint32_t first, uint32_t second) noexcept;
    [[nodiscard]] QVNS::Result SetExtFlag80() noexcept;

    /** Appends a message. kResultHeaderNotSet when the flag word is 0;
        kResultFull when the size plus the message's size reaches kMaxSize;
        kResultOutOfMemory for no message. On kResultDone the container owns the
        message (message becomes empty) and the message count grows by one;
        otherwise the message stays with the caller. */
    [[nodiscard]] QVNS::Result AddMessage(std::unique_ptr<CQVMessage_Generic>& message) noexcept;
    /** AddMessage for a freshly made message: returns it, owned by the container,
        or none when it was refused (it is then deleted); result, when given,
        receives the code. */
    template <class T>
    T* AppendMessage(std::unique_ptr<T> message, QVNS::Result* result = nullptr) noexcept
    {
        T* raw = message.get();
        std::unique_ptr<CQVMessage_Generic> generic(message.release());
        const QVNS::Result code = AddMessage(generic);
        if (result != nullptr)
            *result = code;
        return code == QVNS::kResultDone ? raw : nullptr;
    }
    /** Deletes every message; the message count word stays as it is. */
    void DeleteMessages() noexcept;

    /** The serialised size, computed from the current header and messages. */
    uint32_t ComputeSize() const noexcept;
    /** A new blob with the serialised container; none when nothing can be
        serialised, when the buffer cannot be allocated or when a message fails
        to write. */
    BlobRef Serialize() const noexcept;
    /** A blob for sending, owned by the caller: a copy of the kept blob (the
        received one, or the first serialisation, which later changes do not
        reach), else a new serialisation that is kept. None on failure. */
    BlobRef GetBlob() noexcept;

    /** Reads a received container's header; the container keeps the blob.
        False, and the container reset, when a field is missing or a count
        claims more entries than the bytes hold. The source is read from the
        bytes (null when they carry none). */
    bool ParseHeader(BlobRef blob) noexcept;
    /** Fills the message list from the kept blob after ParseHeader, choosing each
        class from its code through the message class table. True when every
        announced message was read, or the bytes ended on a message boundary;
        false on a truncated, lying or unknown message, keeping the messages
        read before it. A second call reads nothing and returns the first
        call's result. */
    bool ParseMessages() noexcept;

    // Header getters.
    uint16_t GetFlags() const noexcept { return flags_; }
    /** The flag word's high byte: the family of the messages carried. */
    uint8_t GetFamily() const noexcept { return static_cast<uint8_t>(flags_ >> 8); }
    uint8_t GetAddressingMode() const noexcept { return static_cast<uint8_t>((flags_ & kFlagAddressingModeMask) >> 2); }
    uint32_t GetGroupMask() const noexcept { return groupMask_; }
    /** A copy of the source endpoint. */
    QVNS::Endpoint GetSource() const noexcept { return source_; }
    const EndpointArray& GetDestinations() const noexcept { return destinations_; }
    const EndpointArray& GetRecordingDestinations() const noexcept { return recordingDestinations_; }
    uint8_t GetExtFlags() const noexcept { return extFlags_; }
    uint32_t GetExtValue() const noexcept { return extValue_; }
    uint32_t GetExtPairFirst() const noexcept { return extPair_[0]; }
    uint32_t GetExtPairSecond() const noexcept { return extPair_[1]; }
    /** The message count word (as announced by a received header, or counted by AddMessage). */
    uint16_t GetMessageCount() const noexcept { return messageCount_; }
    /** The messages in order; walk them with GetFirst / GetNext. */
    const QVList<CQVMessage_Generic>& GetMessages() const noexcept { return messages_; }
    /** The kept blob, or none (still owned by the container). */
    const CQVContainerMessageBlob* GetKeptBlob() const noexcept { return blob_.Get(); }

private:
    bool HasExtensionBlock() const noexcept;
    bool Fits(uint32_t added) const noexcept { return ComputeSize() + added < kMaxSize; }
    bool WriteHeader(ByteWriter& writer) const noexcept;
    bool ReadHeader(ByteReader& reader) noexcept;
    /** ParseMessages' reading of the kept blob, which it checked is there. */
    bool ReadMessages() noexcept;

    enum class ParseState : uint8_t
    {
        kNotParsed,
        kParsedWhole,
        kParseFailed,
    };

    QVList<CQVMessage_Generic> messages_;
    EndpointArray destinations_;
    EndpointArray recordingDestinations_;
    QVNS::Endpoint source_;
    uint32_t extPair_[2] = {0, 0};
    uint32_t extValue_ = 0;
    BlobRef blob_;
    uint32_t firstMessage_ = 0;
    uint32_t groupMask_ = 0;
    uint16_t flags_ = 0;
    uint16_t messageCount_ = 0;
    uint8_t extFlags_ = 0;
    ParseState parse_ = ParseState::kNotParsed;
};

} // namespace QVG
