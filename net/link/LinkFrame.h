#pragma once

#include <cstdint>

namespace QVG
{

/** The sync word that starts every link frame (bytes EF 51 on the wire). */
constexpr uint16_t kLinkSyncWord = 0x51EF;
/** The largest payload of one frame (the type word keeps 12 bits of length). */
constexpr uint32_t kLinkMaxPayload = 1420;
/** Sync word and type word. */
constexpr uint32_t kLinkHeaderSize = 4;
constexpr uint32_t kLinkChecksumSize = 4;
/** The bytes the checksum covers: header, payload and padding to 4. */
constexpr uint32_t LinkFrameCheckedSize(uint32_t payloadLength) noexcept
{
    return (payloadLength + 7) & ~3u;
}
/** The whole frame: 8 bytes without payload, 1428 at most. */
constexpr uint32_t LinkFrameSize(uint32_t payloadLength) noexcept
{
    return LinkFrameCheckedSize(payloadLength) + kLinkChecksumSize;
}
constexpr uint32_t kLinkMaxFrameSize = LinkFrameSize(kLinkMaxPayload);

/** Frame types, kept as the top four bits of the type word (0x0000 to 0xF000)
    so that type | length is the word on the wire. */
namespace LinkFrameType
{
// Manager to host.
constexpr uint16_t kConnectAccepted = 0x0000;
constexpr uint16_t kPingAnswer = 0x1000;
constexpr uint16_t kManagerData = 0x2000;
constexpr uint16_t kEnterBootloader = 0x3000;
constexpr uint16_t kInformationRequest = 0x4000;
constexpr uint16_t kAcknowledgement = 0x7000;
// Host to manager.
constexpr uint16_t kConnectRequest = 0x8000; // 1 byte: the keepalive option
constexpr uint16_t kDisconnect = 0x9000;
constexpr uint16_t kPing = 0xA000;
constexpr uint16_t kHostData = 0xB000;
constexpr uint16_t kEnterBootloaderAnswer = 0xC000;
constexpr uint16_t kFlowControl = 0xD000;      // 1 byte: kFlowStop or kFlowGoOn
constexpr uint16_t kInformationReply = 0xE000; // 1 byte: 0 (no information)

constexpr uint16_t kMask = 0xF000;
} // namespace LinkFrameType

/** Payload bytes of a flow-control frame. */
constexpr uint8_t kLinkFlowStop = 0;
constexpr uint8_t kLinkFlowGoOn = 1;

/** The link checksum: Adler-32 arithmetic with the low sum starting at
    0x4C4D and the high sum at 0x5054, reduced modulo 65521 after every block
    of at most 5521 bytes; high * 65536 + low. No bytes give 0x50544C4D; a
    missing buffer gives 1. Any thread. */
uint32_t ComputeLinkChecksum(const uint8_t* bytes, uint16_t length) noexcept;

/** Writes one frame (sync word, type | length, payload, zero padding,
    checksum) into out. type is one of LinkFrameType (low 12 bits clear);
    payload may be null only when length is 0. Gives the frame size, or 0
    (nothing usable written) for a payload above kLinkMaxPayload, a bad type,
    a missing payload or too little room. Either side of the link; any
    thread. */
uint32_t EncodeLinkFrame(uint16_t type, const uint8_t* payload, uint32_t length, uint8_t* out,
                         uint32_t capacity) noexcept;

/** One complete, checked frame inside the parser's buffer. The payload is
    valid until the frame is removed or more bytes are appended. */
struct LinkFrameView
{
    uint16_t type = 0; // LinkFrameType value
    const uint8_t* payload = nullptr;
    uint16_t length = 0;
};

/** The stream parser of the link: cuts arbitrary chunks of the byte stream
    into checked frames and resynchronises after damage. Either side of the
    link uses it (the host's framing protocol and the manager stand-in). One
    thread at a time (the reading thread); no locks, no allocation.

    Use: Append a chunk (it gives how many bytes it took), then, while Parse
    gives a frame, handle it and RemoveFrame; then Append the rest. Feed does
    exactly that.

    Resynchronisation: bytes before a sync pair are dropped; a header with a
    length above 1420 loses its first sync byte and the scan resumes behind
    it; a frame with a bad checksum is dropped whole when bytes follow it,
    otherwise only its first sync byte (the scan resumes at its second byte).
    Parsing always goes on at once with what is buffered: only a truly
    incomplete tail waits for the next chunk. A lone EF at the end of the
    buffered bytes is kept, since it may be the first half of a sync word
    split across two chunks. The states see at most one largest frame's
    bytes at a time (1428, counted from the first buffered byte), and see
    more only once they need more; so whether a bad frame has bytes behind it
    is decided exactly as in a buffer of one frame's size fed chunk by chunk.

    Work per received byte is bounded by a small constant whatever the bytes:
    dropping bytes only moves a start offset (the storage is compacted
    rarely), and each candidate frame's checksum comes from running sums kept
    as the bytes arrive, in constant time, instead of a pass over the frame.
    A stream of false sync words each claiming a 1420-byte frame therefore
    costs about what random bytes cost. */
class CLinkFrameParser
{
  public:
    enum class State : uint8_t
    {
        kScan = 0,
        kHeader = 1,
        kPayload = 2,
        kCheck = 3,
        kReady = 4,
    };

    CLinkFrameParser() noexcept = default;
    CLinkFrameParser(const CLinkFrameParser&) = delete;
    CLinkFrameParser& operator=(const CLinkFrameParser&) = delete;

    /** Empties the buffer; state scan. */
    void Reset() noexcept;

    /** Copies as many bytes as fit behind the buffered ones and gives that
        count. When none fit, the buffered bytes are dropped first (state
        scan); after a full parse there is always room for a 1500-byte read. */
    uint32_t Append(const uint8_t* bytes, uint32_t length) noexcept;

    /** Runs the states over the buffered bytes. True with a complete frame
        (state ready; the same frame until RemoveFrame); false when more bytes
        are needed. */
    bool Parse(LinkFrameView& frame) noexcept;

    /** Removes the ready frame (the bytes behind it move to the front); state
        scan. Nothing unless a frame is ready. */
    void RemoveFrame() noexcept;

    /** Appends the whole chunk and calls onFrame(const LinkFrameView&) for
        every complete frame in stream order; onFrame may not call back into
        this parser. */
    template <class OnFrame> void Feed(const uint8_t* bytes, uint32_t length, OnFrame&& onFrame)
    {
        while (length > 0)
        {
            const uint32_t taken = Append(bytes, length);
            bytes += taken;
            length -= taken;
            LinkFrameView frame;
            while (Parse(frame))
            {
                onFrame(static_cast<const LinkFrameView&>(frame));
                RemoveFrame();
            }
        }
    }

    State GetState() const noexcept { return state_; }
    /** Bytes waiting in the buffer. */
    uint32_t GetBufferedCount() const noexcept { return end_ - start_; }
    /** Frames dropped for a bad checksum and headers dropped for a length
        above 1420, since construction (diagnostics). */
    uint32_t GetBadChecksumCount() const noexcept { return badChecksums_; }
    uint32_t GetBadHeaderCount() const noexcept { return badHeaders_; }

  private:
    /** Room for a largest frame and several reads, so that compaction
        (moving at most one frame's bytes to the front) is rare. */
    static constexpr uint32_t kStorageSize = 4 * kLinkMaxFrameSize;

    /** The bytes the states work on: those from start_ to visible_. */
    uint32_t Visible() const noexcept { return visible_ - start_; }
    /** Shows the states more of the bytes appended, as if they had just
        arrived: up to one largest frame from the start. False when nothing
        more is there. */
    bool Widen() noexcept;
    void Drop(uint32_t count) noexcept;
    void Compact() noexcept;
    void ExtendSums(uint32_t from, uint32_t to) noexcept;
    /** The link checksum of storage_[first, first + length) from the sums. */
    uint32_t ChecksumOf(uint32_t first, uint32_t length) const noexcept;
    bool Scan() noexcept;
    bool ReadHeader() noexcept;
    bool Check(LinkFrameView& frame) noexcept;
    void FillView(LinkFrameView& frame) const noexcept;

    alignas(4) uint8_t storage_[kStorageSize] = {};
    // byteSums_[i]: the sum of the bytes before storage index i;
    // weightedSums_[i]: the sum of each such byte times its index (mod 2^32).
    uint32_t byteSums_[kStorageSize + 1] = {};
    uint32_t weightedSums_[kStorageSize + 1] = {};
    uint32_t start_ = 0;   // first buffered byte in storage_
    uint32_t visible_ = 0; // one past the last byte the states see
    uint32_t end_ = 0;     // one past the last byte appended
    State state_ = State::kScan;
    uint16_t type_ = 0;
    uint16_t length_ = 0;
    uint32_t badChecksums_ = 0;
    uint32_t badHeaders_ = 0;
};

} // namespace QVG
