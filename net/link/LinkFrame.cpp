#include "net/link/LinkFrame.h"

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

uint16_t ReadLittleEndian16(const uint8_t* at) noexcept
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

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
    start_ = 0;
    visible_ = 0;
    end_ = 0;
    state_ = State::kScan;
}

uint32_t CLinkFrameParser::Append(const uint8_t* bytes, uint32_t length) noexcept
{
    if (bytes == nullptr || length == 0)
        return 0;
    if (GetBufferedCount() == kStorageSize)
        Reset();
    if (end_ + length > kStorageSize)
        Compact();
    const uint32_t room = kStorageSize - end_;
    const uint32_t taken = length < room ? length : room;
    std::memcpy(storage_ + end_, bytes, taken);
    ExtendSums(end_, end_ + taken);
    end_ += taken;
    return taken;
}

void CLinkFrameParser::Compact() noexcept
{
    const uint32_t count = GetBufferedCount();
    std::memmove(storage_, storage_ + start_, count);
    visible_ -= start_;
    start_ = 0;
    end_ = count;
    ExtendSums(0, count);
}

void CLinkFrameParser::ExtendSums(uint32_t from, uint32_t to) noexcept
{
    // The byte sums stay below 2^21; the weighted sums wrap modulo 2^32,
    // which is harmless: only differences over one frame are used, and they
    // stay below 2^32 (see ChecksumOf).
    for (uint32_t i = from; i < to; ++i)
    {
        byteSums_[i + 1] = byteSums_[i] + storage_[i];
        weightedSums_[i + 1] = weightedSums_[i] + i * storage_[i];
    }
}

uint32_t CLinkFrameParser::ChecksumOf(uint32_t first, uint32_t length) const noexcept
{
    // Over bytes b[first .. last): low = L0 + sum b[i]; high = H0 + length *
    // L0 + sum (last - i) * b[i], both modulo 65521, which is what
    // ComputeLinkChecksum gives for one block. With last below 5713 and at
    // most 1424 bytes, last * sum and the weighted difference stay below
    // 2^31, so the wrapping 32-bit arithmetic is exact.
    const uint32_t last = first + length;
    const uint32_t sum = byteSums_[last] - byteSums_[first];
    const uint32_t weighted = last * sum - (weightedSums_[last] - weightedSums_[first]);
    const uint32_t low = (kChecksumLowStart + sum) % kAdlerModulus;
    const uint32_t high = (kChecksumHighStart + length * kChecksumLowStart + weighted) % kAdlerModulus;
    return (high << 16) | low;
}

bool CLinkFrameParser::Widen() noexcept
{
    if (visible_ == end_)
        return false;
    visible_ = end_ - start_ > kLinkMaxFrameSize ? start_ + kLinkMaxFrameSize : end_;
    return true;
}

void CLinkFrameParser::Drop(uint32_t count) noexcept
{
    start_ += count < Visible() ? count : Visible();
    if (start_ == end_)
    {
        start_ = 0;
        visible_ = 0;
        end_ = 0;
    }
}

bool CLinkFrameParser::Scan() noexcept
{
    for (uint32_t i = start_; i + 1 < visible_; ++i)
    {
        if (storage_[i] == kSyncFirst && storage_[i + 1] == kSyncSecond)
        {
            Drop(i - start_);
            state_ = State::kHeader;
            return true;
        }
    }
    // Keep a final EF: TCP may split the sync word itself between two chunks.
    const uint32_t count = Visible();
    const bool keepLast = count > 0 && storage_[visible_ - 1] == kSyncFirst;
    Drop(keepLast ? count - 1 : count);
    return false;
}

bool CLinkFrameParser::ReadHeader() noexcept
{
    if (Visible() < kLinkHeaderSize)
        return false;
    const uint16_t word = ReadLittleEndian16(storage_ + start_ + 2);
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

void CLinkFrameParser::FillView(LinkFrameView& frame) const noexcept
{
    frame.type = type_;
    frame.payload = storage_ + start_ + kLinkHeaderSize;
    frame.length = length_;
}

bool CLinkFrameParser::Check(LinkFrameView& frame) noexcept
{
    const uint32_t checked = LinkFrameCheckedSize(length_);
    if (Visible() < checked + kLinkChecksumSize)
        return false;
    const uint8_t* at = storage_ + start_ + checked;
    const uint32_t received = ReadLittleEndian16(at) | uint32_t{ReadLittleEndian16(at + 2)} << 16;
    if (received == ChecksumOf(start_, checked))
    {
        state_ = State::kReady;
        FillView(frame);
        return true;
    }
    ++badChecksums_;
    // With bytes behind it the frame goes whole; as the last thing buffered
    // only its first sync byte goes, and the scan resumes at its second byte.
    const uint32_t frameSize = checked + kLinkChecksumSize;
    Drop(Visible() > frameSize ? frameSize : 1);
    state_ = State::kScan;
    return true;
}

bool CLinkFrameParser::Parse(LinkFrameView& frame) noexcept
{
    // The states in their natural order, so that a run of false sync words
    // goes round one predictable path. Each pass either moves to a later
    // state, drops bytes, widens the view or stops, so the loop ends within
    // the buffered bytes.
    for (;;)
    {
        if (state_ == State::kReady)
        {
            FillView(frame);
            return true;
        }
        bool progressed = true;
        if (state_ == State::kScan)
            progressed = Scan();
        if (progressed && state_ == State::kHeader)
            progressed = ReadHeader();
        if (progressed && state_ == State::kPayload)
        {
            progressed = Visible() >= LinkFrameCheckedSize(length_);
            if (progressed)
                state_ = State::kCheck;
        }
        if (progressed && state_ == State::kCheck)
        {
            progressed = Check(frame);
            if (progressed && state_ == State::kReady)
                return true;
        }
        if (!progressed && !Widen())
            return false;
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
