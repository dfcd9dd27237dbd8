#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/TransportAddress.h"
#include "net/wire/CQVMessage_Generic.h"

#include <cstdint>

// The NCM family (0x10): what network managers tell each other about device
// identities, duplicates and presence. The host only receives these, so every
// class has a default constructor (the parser's) and getters; Serialize writes
// the same layout Deserialize reads. Offsets below are from the message start.
// Not thread-safe: a message belongs to one container, used by one thread.

namespace QVG
{

/** Who is device X? Transaction head only (18 bytes, code 0x10041001). */
class CQVMessage_NCM_WhereIsDeviceIDRequest : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x10041001;

    /** For the parser: every field zero. */
    CQVMessage_NCM_WhereIsDeviceIDRequest() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}
};

/** The answer: transaction head, at 18 the located DeviceID (28 bytes, code 0x10021001). */
class CQVMessage_NCM_WhereIsDeviceIDReply : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x10021001;

    /** For the parser: every field zero. */
    CQVMessage_NCM_WhereIsDeviceIDReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    /** The located device. */
    const QVNS::DeviceID& GetDevice() const noexcept { return device_; }

    uint16_t GetSize() const override { return 28; }
    uint16_t GetMinimumLength() const override { return 28; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID device_;
};

/** A manager's ping (28 bytes, code 0x10001002): head; at 6 a byte; pad to 4;
    at 8, 12, 16 three 32-bit values; at 20 a transport address. Needs 20
    bytes, then 8 for the address. The values mean nothing to this host. */
class CQVMessage_NCM_Ping : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10001002;

    /** For the parser: every field zero, the address of kind none. */
    CQVMessage_NCM_Ping() noexcept : CQVMessage_Generic(kCode) {}

    uint8_t GetByteValue() const noexcept { return byteValue_; }
    uint32_t GetValueA() const noexcept { return valueA_; }
    uint32_t GetValueB() const noexcept { return valueB_; }
    uint32_t GetValueC() const noexcept { return valueC_; }
    const CTransportAddress& GetAddress() const noexcept { return address_; }

    uint16_t GetSize() const override { return 28; }
    uint16_t GetMinimumLength() const override { return 20; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    CTransportAddress address_;
    uint32_t valueA_ = 0;
    uint32_t valueB_ = 0;
    uint32_t valueC_ = 0;
    uint8_t byteValue_ = 0;
};

/** The managers' network changed (15 bytes, code 0x10001003): head; at 6 a
    byte; at 7 a transport address, unaligned. Needs 7 bytes, then 8. */
class CQVMessage_NCM_NetworkModified : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10001003;

    /** For the parser: byte zero, the address of kind none. */
    CQVMessage_NCM_NetworkModified() noexcept : CQVMessage_Generic(kCode) {}

    uint8_t GetByteValue() const noexcept { return byteValue_; }
    const CTransportAddress& GetAddress() const noexcept { return address_; }

    uint16_t GetSize() const override { return 15; }
    uint16_t GetMinimumLength() const override { return 7; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    CTransportAddress address_;
    uint8_t byteValue_ = 0;
};

/** The shape the duplicate and presence notices share: head, at 6 the DeviceID
    of the device the message is about (16 bytes). Not created on its own. */
class CQVMessage_NCM_DeviceMessage : public CQVMessage_Generic
{
  public:
    /** The device the message is about. */
    const QVNS::DeviceID& GetDevice() const noexcept { return device_; }

    uint16_t GetSize() const override { return 16; }
    uint16_t GetMinimumLength() const override { return 16; }

  protected:
    explicit CQVMessage_NCM_DeviceMessage(uint32_t code) noexcept : CQVMessage_Generic(code) {}

    /** Head and DeviceID; the subclasses append their fields. */
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID device_;
};

/** Does the device exist? (17 bytes, code 0x10001012): head, DeviceID, at 16 a byte. */
class CQVMessage_NCM_Duplicate_CheckDeviceExists : public CQVMessage_NCM_DeviceMessage
{
  public:
    static constexpr uint32_t kCode = 0x10001012;

    /** For the parser: every field zero. */
    CQVMessage_NCM_Duplicate_CheckDeviceExists() noexcept : CQVMessage_NCM_DeviceMessage(kCode) {}

    uint8_t GetByteValue() const noexcept { return byteValue_; }

    uint16_t GetSize() const override { return 17; }
    uint16_t GetMinimumLength() const override { return 17; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint8_t byteValue_ = 0;
};

/** The device exists (20 bytes, code 0x10001013): head, DeviceID, pad to 4 (none
    falls due at 16), at 16 a 32-bit value. */
class CQVMessage_NCM_Duplicate_DeviceExists : public CQVMessage_NCM_DeviceMessage
{
  public:
    static constexpr uint32_t kCode = 0x10001013;

    /** For the parser: every field zero. */
    CQVMessage_NCM_Duplicate_DeviceExists() noexcept : CQVMessage_NCM_DeviceMessage(kCode) {}

    uint32_t GetValue() const noexcept { return value_; }

    uint16_t GetSize() const override { return 20; }
    uint16_t GetMinimumLength() const override { return 20; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint32_t value_ = 0;
};

/** The device must restart (16 bytes, code 0x10001014): head, DeviceID. */
class CQVMessage_NCM_Duplicate_Restart : public CQVMessage_NCM_DeviceMessage
{
  public:
    static constexpr uint32_t kCode = 0x10001014;

    /** For the parser: every field zero. */
    CQVMessage_NCM_Duplicate_Restart() noexcept : CQVMessage_NCM_DeviceMessage(kCode) {}
};

/** A fixed identity clashes (16 bytes, code 0x10001015): head, DeviceID. */
class CQVMessage_NCM_Duplicate_Fixed_Mismatch : public CQVMessage_NCM_DeviceMessage
{
  public:
    static constexpr uint32_t kCode = 0x10001015;

    /** For the parser: every field zero. */
    CQVMessage_NCM_Duplicate_Fixed_Mismatch() noexcept : CQVMessage_NCM_DeviceMessage(kCode) {}
};

/** Is the device present? (16 bytes, code 0x10041020): head, DeviceID. It
    carries the request mark but the plain head (no transaction). */
class CQVMessage_NCM_DevicePresenceRequest : public CQVMessage_NCM_DeviceMessage
{
  public:
    static constexpr uint32_t kCode = 0x10041020;

    /** For the parser: every field zero. */
    CQVMessage_NCM_DevicePresenceRequest() noexcept : CQVMessage_NCM_DeviceMessage(kCode) {}
};

/** The presence answer (17 bytes, code 0x10021021): head, DeviceID, at 16 the
    present flag (any non-zero byte reads as present; written as 0 or 1). */
class CQVMessage_NCM_DevicePresenceReply : public CQVMessage_NCM_DeviceMessage
{
  public:
    static constexpr uint32_t kCode = 0x10021021;

    /** For the parser: every field zero, not present. */
    CQVMessage_NCM_DevicePresenceReply() noexcept : CQVMessage_NCM_DeviceMessage(kCode) {}

    bool IsPresent() const noexcept { return present_; }

    uint16_t GetSize() const override { return 17; }
    uint16_t GetMinimumLength() const override { return 17; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    bool present_ = false;
};

} // namespace QVG
