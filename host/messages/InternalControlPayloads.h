#pragma once

#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppPayloadStreams.h"

#include <cstdint>
#include <memory>

// The internal-control sub-codes with payload classes of their own: Hello (0)
// and HelloReturn (71), which inputs, outputs and pipes exchange when they
// connect, and the three that carry a free-form block: MOXI information (16,
// sent with APP number 10), smart-connect source (96) and target (97). None
// is flow-controlled. They travel through the send operations
// (AppMessageSending.h), which call GetPayloadSize and WritePayload.
// With the core lock held.

namespace QVMOXI
{

/** Sub-code 0: one byte, the wants-values flag (0 or 1). */
class AppIntCtrlMsgPayload_Hello final : public CAppInternalControlMessage
{
  public:
    AppIntCtrlMsgPayload_Hello(IMOXIObjectCore* core, bool wantsValues) noexcept;

    bool WantsValues() const noexcept { return wantsValues_; }

    /** From the bytes after the two head bytes: the flag is 1 unless a byte
        is there, then that byte's truth. Unregistered; null without memory. */
    static AppIntCtrlMsgPayload_Hello* FromBytes(IMOXIObjectCore* core, const uint8_t* first,
                                                 const uint8_t* end) noexcept;

  protected:
    uint32_t GetControlPayloadSize() const noexcept override { return 1; }
    bool WriteControlPayload(QVG::ByteWriter& writer) const noexcept override;

  private:
    bool wantsValues_;
};

/** Sub-code 71, return direction: 16-bit 0, the 32-bit value (an input's
    type word), 32-bit 0. */
class AppIntCtrlMsgPayload_HelloReturn final : public CAppInternalControlMessage
{
  public:
    AppIntCtrlMsgPayload_HelloReturn(IMOXIObjectCore* core, uint32_t value) noexcept;

    uint32_t GetReturnValue() const noexcept { return value_; }

    /** The value is the 32-bit at offset 2 when at least 10 bytes are there,
        else 0. Unregistered; null without memory. */
    static AppIntCtrlMsgPayload_HelloReturn* FromBytes(IMOXIObjectCore* core, const uint8_t* first,
                                                       const uint8_t* end) noexcept;

  protected:
    uint32_t GetControlPayloadSize() const noexcept override { return 10; }
    bool WriteControlPayload(QVG::ByteWriter& writer) const noexcept override;

  private:
    uint32_t value_;
};

/** A payload whose last part is a free-form block: either the caller's
    writer (for sending; not owned, it must outlive the message) or a reader
    over a received block, owned and freed with the message. */
class CAppBlockPayload : public CAppInternalControlMessage
{
  public:
    /** The received block, or null (none received, or built for sending). */
    CAppPayloadReader* GetReceivedBlock() const noexcept { return received_.get(); }
    /** The block's bytes and length, whichever side it came from. */
    const uint8_t* GetBlockBytes() const noexcept;
    uint16_t GetBlockLength() const noexcept;
    /** For the factories: keeps a copy of the rest of the reader's bytes as
        the received block; false without memory. */
    bool TakeBlockFrom(QVG::ByteReader& reader) noexcept;

  protected:
    CAppBlockPayload(IMOXIObjectCore* core, uint8_t subCode, const CAppPayloadWriter* block) noexcept;
    bool WriteBlock(QVG::ByteWriter& writer) const noexcept;
    void Cleanup() override;

  private:
    const CAppPayloadWriter* outgoing_;
    std::unique_ptr<CAppPayloadReader> received_;
};

/** Sub-code 16: 16-bit first word (the code, 0x8001 for the watchdog's
    answer), 16-bit second word (the transaction id), the block. */
class AppIntCtrlMsgPayload_MOXIInfo final : public CAppBlockPayload
{
  public:
    AppIntCtrlMsgPayload_MOXIInfo(IMOXIObjectCore* core, uint16_t first, uint16_t second,
                                  const CAppPayloadWriter* block) noexcept;

    uint16_t GetFirstWord() const noexcept { return first_; }
    uint16_t GetSecondWord() const noexcept { return second_; }

    /** Both words, then the rest as the block; null when the words do not fit
        or without memory. Unregistered. */
    static AppIntCtrlMsgPayload_MOXIInfo* FromBytes(IMOXIObjectCore* core, const uint8_t* first,
                                                    const uint8_t* end) noexcept;

  protected:
    uint32_t GetControlPayloadSize() const noexcept override { return 4u + GetBlockLength(); }
    bool WriteControlPayload(QVG::ByteWriter& writer) const noexcept override;

  private:
    uint16_t first_;
    uint16_t second_;
};

/** Sub-code 96: 16-bit kind (0 to 3), the block. */
class AppIntCtrlMsgPayload_SmartConnect_Source final : public CAppBlockPayload
{
  public:
    AppIntCtrlMsgPayload_SmartConnect_Source(IMOXIObjectCore* core, uint16_t kind,
                                             const CAppPayloadWriter* block) noexcept;

    uint16_t GetKind() const noexcept { return kind_; }

    /** The kind, then the rest as the block; null when the kind does not fit
        or without memory. Unregistered. */
    static AppIntCtrlMsgPayload_SmartConnect_Source* FromBytes(IMOXIObjectCore* core, const uint8_t* first,
                                                               const uint8_t* end) noexcept;

  protected:
    uint32_t GetControlPayloadSize() const noexcept override { return 2u + GetBlockLength(); }
    bool WriteControlPayload(QVG::ByteWriter& writer) const noexcept override;

  private:
    uint16_t kind_;
};

/** Sub-code 97: 16-bit status; the 16-bit session only when status bit 7 is
    clear; the block. */
class AppIntCtrlMsgPayload_SmartConnect_Target final : public CAppBlockPayload
{
  public:
    static constexpr uint16_t kStatusWithoutSession = 0x0080;

    AppIntCtrlMsgPayload_SmartConnect_Target(IMOXIObjectCore* core, uint16_t session, uint16_t status,
                                             const CAppPayloadWriter* block) noexcept;

    uint16_t GetSession() const noexcept { return session_; }
    uint16_t GetStatus() const noexcept { return status_; }

    /** The status, the session unless status bit 7 is set (then 0), the rest
        as the block; null when they do not fit or without memory. Unregistered. */
    static AppIntCtrlMsgPayload_SmartConnect_Target* FromBytes(IMOXIObjectCore* core, const uint8_t* first,
                                                               const uint8_t* end) noexcept;

  protected:
    uint32_t GetControlPayloadSize() const noexcept override;
    bool WriteControlPayload(QVG::ByteWriter& writer) const noexcept override;

  private:
    bool HasSession() const noexcept { return (status_ & kStatusWithoutSession) == 0; }

    uint16_t session_;
    uint16_t status_;
};

} // namespace QVMOXI
