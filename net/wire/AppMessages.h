#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/UTF8String.h"
#include "net/wire/CQVMessage_Generic.h"

#include <cstdint>
#include <memory>

// Three small families: APP (0x37) carries application and internal-control
// messages as an opaque body, HM (0x63) health warnings, Diag (0x5B) a timing
// report that this host only parses. Not thread-safe: a message belongs to one
// container, used by one thread.

namespace QVG
{

/** The body both APP classes carry: either a buffer the message owns (built
    for sending) or a view into the received bytes (after parsing), never both.
    A received body is valid only while the container keeps its blob. */
class AppBody
{
  public:
    AppBody() noexcept = default;
    AppBody(const AppBody&) = delete;
    AppBody& operator=(const AppBody&) = delete;

    /** Frees any body and allocates n bytes (zeroed) for the caller to fill;
        none, and length 0, for n = 0 or without memory. */
    uint8_t* Allocate(uint16_t n) noexcept;
    /** Frees the owned body and forgets a received one; length 0. */
    void Release() noexcept;
    /** Frees any owned body and refers to n received bytes at begin. */
    void Refer(const uint8_t* begin, uint16_t n) noexcept;

    /** The body bytes (owned or received), none when the length is 0. */
    const uint8_t* GetBytes() const noexcept { return owned_ ? owned_.get() : received_; }
    uint16_t GetLength() const noexcept { return length_; }
    /** True when the body points into received bytes instead of its own buffer. */
    bool IsReceived() const noexcept { return received_ != nullptr; }

    /** 16-bit length, then the body. */
    bool Write(ByteWriter& writer) const noexcept;
    /** 16-bit length, then refers to that many bytes, which must remain. */
    bool Read(ByteReader& reader) noexcept;

  private:
    std::unique_ptr<uint8_t[]> owned_;
    const uint8_t* received_ = nullptr;
    uint16_t length_ = 0;
};

/** An application or internal-control message (8 + n bytes, code 0x10003700
    with the low byte: bits 0-5 the application message number, 0x40 the
    flow-controlled mark, 0x80 the return-direction mark): head; at 6 16-bit
    body length n; at 8 the body. Needs 8 bytes, then the body. A parsed body
    is not copied: it refers to the received container's blob. */
class CQVMessage_APP_Generic : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10003700;
    static constexpr uint8_t kNumberMask = 0x3F;

    /** For the parser: code 0x10003700, no body. */
    CQVMessage_APP_Generic() noexcept : CQVMessage_Generic(kCode) {}
    /** Code 0x10003700 plus number (bits 0-5 only; bits 6 and 7 are the marks)
        plus kAppFlowControlled and kAppReturnDirection as the flags say; no body. */
    CQVMessage_APP_Generic(uint8_t number, bool flowControlled, bool returnDirection) noexcept;

    /** The application message number (bits 0-5 of the code). */
    uint8_t GetAppNumber() const noexcept { return static_cast<uint8_t>(GetCode() & kNumberMask); }
    bool IsFlowControlled() const noexcept { return (GetCode() & kAppFlowControlled) != 0; }
    bool IsReturnDirection() const noexcept { return (GetCode() & kAppReturnDirection) != 0; }

    /** Frees any body, allocates n zeroed bytes and sets the body length to n;
        returns the buffer (owned by the message) for the caller to write the
        application message into, none for n = 0 or without memory (length 0). */
    uint8_t* AllocateBody(uint16_t n) noexcept { return body_.Allocate(n); }
    /** Frees the owned body (or forgets a received one); the length becomes 0. */
    void ReleaseBody() noexcept { body_.Release(); }
    /** The body: the owned buffer, or after parsing the bytes inside the
        received blob (valid while the container keeps it). None when empty. */
    const uint8_t* GetBody() const noexcept { return body_.GetBytes(); }
    uint16_t GetBodyLength() const noexcept { return body_.GetLength(); }

    uint16_t GetSize() const override { return ClampSize(8u + body_.GetLength()); }
    uint16_t GetMinimumLength() const override { return 8; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    AppBody body_;
};

/** A reply to an application message (10 + n bytes, code 0x10023708 plus the
    two marks): head; at 6 the replying side's 16-bit value; at 8 16-bit body
    length n; at 10 the body. Needs 10 bytes, then the body; a parsed body
    refers to the received blob as with CQVMessage_APP_Generic. */
class CQVMessage_APP_Generic_Reply : public CQVMessage_Generic
{
  public:
    /** The internal-control number, which every reply carries. */
    static constexpr uint32_t kCode = 0x10023708;

    /** For the parser: code 0x10023708, value 0, no body. */
    CQVMessage_APP_Generic_Reply() noexcept : CQVMessage_Generic(kCode) {}
    /** Code 0x10023708 plus the marks the flags give; the value word; no body. */
    CQVMessage_APP_Generic_Reply(uint16_t value, bool flowControlled, bool returnDirection) noexcept;

    uint16_t GetValue() const noexcept { return value_; }
    void SetValue(uint16_t value) noexcept { value_ = value; }
    bool IsFlowControlled() const noexcept { return (GetCode() & kAppFlowControlled) != 0; }
    bool IsReturnDirection() const noexcept { return (GetCode() & kAppReturnDirection) != 0; }

    /** As CQVMessage_APP_Generic::AllocateBody. */
    uint8_t* AllocateBody(uint16_t n) noexcept { return body_.Allocate(n); }
    void ReleaseBody() noexcept { body_.Release(); }
    const uint8_t* GetBody() const noexcept { return body_.GetBytes(); }
    uint16_t GetBodyLength() const noexcept { return body_.GetLength(); }

    uint16_t GetSize() const override { return ClampSize(10u + body_.GetLength()); }
    uint16_t GetMinimumLength() const override { return 10; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    AppBody body_;
    uint16_t value_ = 0;
};

/** A health warning (code 0x10006301): head; at 6 16-bit warning code; at 8
    16-bit level; at 10 the title as a text; pad to 2; the message as a text.
    Size: 12 + title bytes rounded up to even, + 2 + message bytes. Needs 10
    bytes, then both texts. */
class CQVMessage_HM_Warning : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10006301;

    /** For the parser: code and level 0, both texts empty. */
    CQVMessage_HM_Warning() noexcept : CQVMessage_Generic(kCode) {}
    /** Copies both texts (none gives an empty text; so does one past the
        longest text or a failed allocation). */
    CQVMessage_HM_Warning(uint16_t warningCode, uint16_t level, const char* title,
                          const char* message) noexcept;

    uint16_t GetWarningCode() const noexcept { return warningCode_; }
    uint16_t GetLevel() const noexcept { return level_; }
    /** A copy of the title. */
    QVNS::UTF8String GetTitle() const noexcept { return title_; }
    /** A copy of the message text. */
    QVNS::UTF8String GetText() const noexcept { return text_; }

    uint16_t GetSize() const override;
    uint16_t GetMinimumLength() const override { return 10; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    /** On any failure the code and level become 0 and both texts empty. */
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::UTF8String title_;
    QVNS::UTF8String text_;
    uint16_t warningCode_ = 0;
    uint16_t level_ = 0;
};

/** A timing report, parsed and never acted on (16 + 12 x n bytes, code
    0x10045B01, which carries the request mark): head; at 6 a byte; pad to 8;
    a 32-bit value; at 12 16-bit entry count n; at 14 16-bit 0; at 16 n
    entries of 16-bit id, 16-bit 0 and two 32-bit values. At most kMaxEntries
    are kept: a larger count is cut and the rest of the entries left unread. */
class CQVMessage_Diag_Timing : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10045B01;
    static constexpr uint16_t kMaxEntries = 64;
    static constexpr uint32_t kEntryWireSize = 12;

    struct Entry
    {
        uint16_t id = 0;
        uint32_t first = 0;
        uint32_t second = 0;
    };

    /** For the parser: every field and entry zero. */
    CQVMessage_Diag_Timing() noexcept : CQVMessage_Generic(kCode) {}

    uint8_t GetByteValue() const noexcept { return byteValue_; }
    uint32_t GetValue() const noexcept { return value_; }
    /** Entries kept (at most kMaxEntries). */
    uint16_t GetCount() const noexcept { return count_; }
    /** Entry index; a zero entry past the count. */
    Entry GetEntry(uint16_t index) const noexcept { return index < count_ ? entries_[index] : Entry(); }

    uint16_t GetSize() const override { return static_cast<uint16_t>(16u + kEntryWireSize * count_); }
    uint16_t GetMinimumLength() const override { return 16; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    Entry entries_[kMaxEntries];
    uint32_t value_ = 0;
    uint16_t count_ = 0;
    uint8_t byteValue_ = 0;
};

} // namespace QVG
