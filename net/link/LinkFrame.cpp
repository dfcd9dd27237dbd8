#include "net/link/LinkFrame.h"

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"

#include <cstring>

namespace QVG
{

namespace
{

constexpr uint32_t kAdlerModulus = 65521;
constexpr uint32_t kChecksumBlock = 5521;
constexpr uint32_t kChecksumLowStart = 0x4C4D;
constexpr uint32_t kChecksumHighStart = 0x5054;
constexpr uint8_t kSyncFirst = static_cast<uint8_t>(kLinkSyncWord & 0xFF);
constexpr uint8_t kSyncSecond = static_cast<uint8_t>(kLinkSyncWord >> 8);
constexpr uint16_t kLengthMask = 0x0FFF;

} // namespace

uint32_t ComputeLinkChecksum(const uint8_t* bytes, uint16_t length) noexcept
{
    if (bytes == nullptr)
        return 1;
    uint32_t low = kChecksumLowStart;
    uint32_t high = kChecksumHighStart;
    uint32_t left = length;
    while (left > 0)
    {
        const uint32_t block = left < kChecksumBlock ? left : kChecksumBlock;
        for (uint32_t i = 0; i < block; ++i)
        {
            low += bytes[i];
            high += low;
        }
        low %= kAdlerModulus;
        high %= kAdlerModulus;
        bytes += block;
        left -= block;
    }
    return (high << 16) | low;
}

uint32_t EncodeLinkFrame(uint16_t type, const uint8_t* payload, uint32_t length, uint8_t* out,
                         uint32_t capacity) noexcept
{
    if (length > kLinkMaxPayload || (type & ~LinkFrameType::kMask) != 0 || out == nullptr ||
        (payload == nullptr && length != 0))
        return 0;
    const uint32_t checked = LinkFrameCheckedSize(length);
    if (capacity < checked + kLinkChecksumSize)
        return 0;
    ByteWriter writer(out, out + capacity);
    writer.WriteU16(kLinkSyncWord);
    writer.WriteU16(static_cast<uint16_t>(type | length));
    writer.WriteBytes(payload, length);
    writer.Align(4);
    writer.WriteU32(ComputeLinkChecksum(out, static_cast<uint16_t>(checked)));
    return writer.Ok() ? static_cast<uint32_t>(writer.Offset()) : 0;
}

void CLinkFrameParser::Reset() noexcept
{
    fill_ = 0;
    state_ = State::kScan;
}

uint32_t CLinkFrameParser::Append(const uint8_t* bytes, uint32_t length) noexcept
{
    if (bytes == nullptr || length == 0)
        return 0;
    if (fill_ == sizeof(buffer_))
        Reset();
    const uint32_t room = static_cast<uint32_t>(sizeof(buffer_)) - fill_;
    const uint32_t taken = length < room ? length : room;
    std::memcpy(buffer_ + fill_, bytes, taken);
    fill_ += taken;
    return taken;
}

void CLinkFrameParser::Drop(uint32_t count) noexcept
{
    if (count >= fill_)
    {
        fill_ = 0;
        return;
    }
    std::memmove(buffer_, buffer_ + count, fill_ - count);
    fill_ -= count;
}

bool CLinkFrameParser::Scan() noexcept
{
    for (uint32_t i = 0; i + 1 < fill_; ++i)
    {
        if (buffer_[i] == kSyncFirst && buffer_[i + 1] == kSyncSecond)
        {
            Drop(i);
            state_ = State::kHeader;
            return true;
        }
    }
    // Keep a final EF: TCP may split the sync word itself between two chunks.
    const bool keepLast = fill_ > 0 && buffer_[fill_ - 1] == kSyncFirst;
    Drop(keepLast ? fill_ - 1 : fill_);
    return false;
}

bool CLinkFrameParser::ReadHeader() noexcept
{
    ByteReader reader(buffer_, buffer_ + fill_);
    uint16_t sync = 0;
    uint16_t word = 0;
    if (!reader.ReadU16(sync) || !reader.ReadU16(word))
        return false;
    type_ = static_cast<uint16_t>(word & LinkFrameType::kMask);
    length_ = static_cast<uint16_t>(word & kLengthMask);
    if (length_ > kLinkMaxPayload)
    {
        // A false sync or a damaged header: lose the sync and scan on at once,
        // so that frames already buffered behind it are not held back.
        ++badHeaders_;
        Drop(1);
        state_ = State::kScan;
        return true;
    }
    state_ = length_ == 0 ? State::kCheck : State::kPayload;
    return true;
}

bool CLinkFrameParser::Check(LinkFrameView& frame) noexcept
{
    const uint32_t checked = LinkFrameCheckedSize(length_);
    ByteReader reader(buffer_, buffer_ + fill_);
    uint32_t received = 0;
    if (!reader.Skip(checked) || !reader.ReadU32(received))
        return false;
    if (received == ComputeLinkChecksum(buffer_, static_cast<uint16_t>(checked)))
    {
        state_ = State::kReady;
        frame.type = type_;
        frame.payload = buffer_ + kLinkHeaderSize;
        frame.length = length_;
        return true;
    }
    ++badChecksums_;
    // With bytes behind it the frame goes whole; as the last thing buffered
    // only its first sync byte goes, and the scan resumes at its second byte.
    const uint32_t frameSize = checked + kLinkChecksumSize;
    Drop(fill_ > frameSize ? frameSize : 1);
    state_ = State::kScan;
    return true;
}

bool CLinkFrameParser::Parse(LinkFrameView& frame) noexcept
{
    // Each pass either moves to a later state, drops bytes or stops, so the
    // loop ends within the buffer's length.
    for (;;)
    {
        switch (state_)
        {
        case State::kScan:
            if (!Scan())
                return false;
            break;
        case State::kHeader:
            if (!ReadHeader())
                return false;
            break;
        case State::kPayload:
            if (fill_ < LinkFrameCheckedSize(length_))
                return false;
            state_ = State::kCheck;
            break;
        case State::kCheck:
            if (!Check(frame))
                return false;
            if (state_ == State::kReady)
                return true;
            break;
        case State::kReady:
            frame.type = type_;
            frame.payload = buffer_ + kLinkHeaderSize;
            frame.length = length_;
            return true;
        }
    }
}

void CLinkFrameParser::RemoveFrame() noexcept
{
    if (state_ != State::kReady)
        return;
    Drop(LinkFrameSize(length_));
    state_ = State::kScan;
}

} // namespace QVG
