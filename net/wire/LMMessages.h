#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/DeviceTypes.h"
#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"
#include "net/types/WireFields.h"
#include "net/wire/CQVMessage_Generic.h"
#include "net/wire/DeviceDescriptionWords.h"

#include <cstdint>
#include <memory>

// The LM family (0x42): the conversation between the host and its network
// manager. The host declares and withdraws its devices, asks for duplicate
// resolution and the manager's information and reports its fitness; the
// manager answers, reports lost devices and changed identities, signals network
// changes, distributes the synchronised clock and throttles the host. The
// KSRTray classes belong to the manager's own tray program: the host parses
// them but never builds or acts on them.
//
// Offsets in the comments are from the message start. The classes the host
// sends have value constructors taking their fields in the order listed; the
// manager-to-host classes have them too, for the test network manager. Not
// thread-safe: a message belongs to one container, used by one thread.

namespace QVG
{

/** Root device asks the manager to resolve a duplicate identity (18 bytes, code
    0x10044201): head; at 6 the root's DeviceID; at 16 16-bit fixed flag. It
    carries the request mark but the plain head. Host to manager. */
class CQVMessage_LM_RootDeviceDuplicateResolutionRequest : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10044201;

    /** For the parser: every field zero. */
    CQVMessage_LM_RootDeviceDuplicateResolutionRequest() noexcept : CQVMessage_Generic(kCode) {}
    /** device: the root device; fixed: it does not allow renumbering (written 1, else 0). */
    CQVMessage_LM_RootDeviceDuplicateResolutionRequest(const QVNS::DeviceID& device, bool fixed) noexcept
        : CQVMessage_Generic(kCode), device_(device), fixed_(fixed)
    {
    }

    const QVNS::DeviceID& GetDevice() const noexcept { return device_; }
    /** Any non-zero flag word reads as fixed. */
    bool IsFixed() const noexcept { return fixed_; }

    uint16_t GetSize() const override { return 18; }
    uint16_t GetMinimumLength() const override { return 18; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID device_;
    bool fixed_ = false;
};

/** The manager's resolution (28 bytes, code 0x10024202): head; at 6 the device
    asked about; at 16 the identity the manager gives; at 26 16-bit status
    (kStatusTakeIdentity, kStatusRefused, or 3 to 5 for the device manager to
    turn into device states). Manager to host. */
class CQVMessage_LM_RootDeviceDuplicateResolutionReply : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10024202;
    static constexpr uint16_t kStatusTakeIdentity = 1;
    static constexpr uint16_t kStatusRefused = 2;

    /** For the parser: every field zero. */
    CQVMessage_LM_RootDeviceDuplicateResolutionReply() noexcept : CQVMessage_Generic(kCode) {}
    /** requested: the device asked about; granted: its new identity; status as above. */
    CQVMessage_LM_RootDeviceDuplicateResolutionReply(const QVNS::DeviceID& requested,
                                                     const QVNS::DeviceID& granted, uint16_t status) noexcept
        : CQVMessage_Generic(kCode), requested_(requested), granted_(granted), status_(status)
    {
    }

    const QVNS::DeviceID& GetRequested() const noexcept { return requested_; }
    const QVNS::DeviceID& GetGranted() const noexcept { return granted_; }
    uint16_t GetStatus() const noexcept { return status_; }

    uint16_t GetSize() const override { return 28; }
    uint16_t GetMinimumLength() const override { return 28; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID requested_;
    QVNS::DeviceID granted_;
    uint16_t status_ = 0;
};

/** A device declaration (number 4) or update (number 3) (64 + name bytes, codes
    0x10004204 and 0x10004203): head; at 6 the device; at 16 its parent (null for
    a root); pad to 28; the eight description words; at 60 8-bit change value;
    at 61 8-bit 0; at 62 the name as a text. Needs 62 bytes, then the name.
    A parsed message keeps the code it received. Host to manager. */
class CQVMessage_LM_DeviceDeclaredOrModified : public CQVMessage_Generic
{
  public:
    static constexpr uint8_t kNumberModified = 3;
    static constexpr uint8_t kNumberDeclared = 4;
    static constexpr uint32_t kCodeModified = 0x10004203;
    static constexpr uint32_t kCodeDeclared = 0x10004204;

    /** For the parser: code kCodeDeclared, every field zero, no name. */
    CQVMessage_LM_DeviceDeclaredOrModified() noexcept : CQVMessage_Generic(kCodeDeclared) {}
    /** number: kNumberModified or kNumberDeclared (the code's number byte); the
        name is copied (empty when no memory); changeValue is 0 in a declaration. */
    CQVMessage_LM_DeviceDeclaredOrModified(uint8_t number, const QVNS::DeviceID& device,
                                           const QVNS::DeviceID& parent, const DeviceDescriptionWords& words,
                                           const QVNS::UTF8String& name, uint8_t changeValue) noexcept;

    /** True for number 4 (declared), false for 3 (modified). */
    bool IsDeclaration() const noexcept { return GetNumber() == kNumberDeclared; }
    const QVNS::DeviceID& GetDevice() const noexcept { return device_; }
    const QVNS::DeviceID& GetParent() const noexcept { return parent_; }
    const DeviceDescriptionWords& GetDescriptionWords() const noexcept { return words_; }
    /** The name, owned by the message. */
    const QVNS::UTF8String& GetName() const noexcept { return name_; }
    uint8_t GetChangeValue() const noexcept { return changeValue_; }

    uint16_t GetSize() const override { return ClampSize(62 + TextWireSize(name_)); }
    uint16_t GetMinimumLength() const override { return 62; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID device_;
    QVNS::DeviceID parent_;
    DeviceDescriptionWords words_;
    QVNS::UTF8String name_;
    uint8_t changeValue_ = 0;
};

/** A device withdrawn (16 bytes, code 0x10004205): head; at 6 the device. Host to manager. */
class CQVMessage_LM_DeviceRemoved : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10004205;

    /** For the parser: a null device. */
    CQVMessage_LM_DeviceRemoved() noexcept : CQVMessage_Generic(kCode) {}
    explicit CQVMessage_LM_DeviceRemoved(const QVNS::DeviceID& device) noexcept
        : CQVMessage_Generic(kCode), device_(device)
    {
    }

    const QVNS::DeviceID& GetDevice() const noexcept { return device_; }

    uint16_t GetSize() const override { return 16; }
    uint16_t GetMinimumLength() const override { return 16; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID device_;
};

/** A device's identity changed (26 bytes, code 0x10004206): head; at 6 the old
    identity; at 16 the new one. Manager to host. */
class CQVMessage_LM_DeviceIdentityChanged : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10004206;

    /** For the parser: both identities null. */
    CQVMessage_LM_DeviceIdentityChanged() noexcept : CQVMessage_Generic(kCode) {}
    CQVMessage_LM_DeviceIdentityChanged(const QVNS::DeviceID& oldIdentity,
                                        const QVNS::DeviceID& newIdentity) noexcept
        : CQVMessage_Generic(kCode), oldIdentity_(oldIdentity), newIdentity_(newIdentity)
    {
    }

    const QVNS::DeviceID& GetOldIdentity() const noexcept { return oldIdentity_; }
    const QVNS::DeviceID& GetNewIdentity() const noexcept { return newIdentity_; }

    uint16_t GetSize() const override { return 26; }
    uint16_t GetMinimumLength() const override { return 26; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID oldIdentity_;
    QVNS::DeviceID newIdentity_;
};

/** A device lost or not found (18 bytes, code 0x10004207): head; at 6 the device;
    at 16 16-bit reason (the device manager maps it to a discard reason).
    Manager to host. */
class CQVMessage_LM_DeviceLostOrNotFound : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10004207;

    /** For the parser: null device, reason 0. */
    CQVMessage_LM_DeviceLostOrNotFound() noexcept : CQVMessage_Generic(kCode) {}
    CQVMessage_LM_DeviceLostOrNotFound(const QVNS::DeviceID& device, uint16_t reason) noexcept
        : CQVMessage_Generic(kCode), device_(device), reason_(reason)
    {
    }

    const QVNS::DeviceID& GetDevice() const noexcept { return device_; }
    uint16_t GetReason() const noexcept { return reason_; }

    uint16_t GetSize() const override { return 18; }
    uint16_t GetMinimumLength() const override { return 18; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID device_;
    uint16_t reason_ = 0;
};

/** A sub-device declaration (72 + name bytes, code 0x10004208): head; at 6 the
    sub-device; at 16 the device part of its endpoint record (null when it has
    none); at 26 its root device; pad to 36; the eight description words; at 68
    8-bit change value; pad to 70; at 70 the name as a text. Needs 70 bytes,
    then the name. Host to manager. */
class CQVMessage_LM_SubDeviceDeclared : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10004208;

    /** For the parser: every field zero, no name. */
    CQVMessage_LM_SubDeviceDeclared() noexcept : CQVMessage_Generic(kCode) {}
    /** device: the sub-device; root: its root device (written third on the wire);
        endpointRecord: only its device part is taken (written second); the name
        is copied (empty when no memory). */
    CQVMessage_LM_SubDeviceDeclared(const QVNS::DeviceID& device, const QVNS::DeviceID& root,
                                    const QVNS::Endpoint& endpointRecord, const DeviceDescriptionWords& words,
                                    const QVNS::UTF8String& name, uint8_t changeValue) noexcept;

    const QVNS::DeviceID& GetDevice() const noexcept { return device_; }
    /** The device part of the sub-device's endpoint record. */
    const QVNS::DeviceID& GetEndpointDevice() const noexcept { return endpointDevice_; }
    const QVNS::DeviceID& GetRootDevice() const noexcept { return root_; }
    const DeviceDescriptionWords& GetDescriptionWords() const noexcept { return words_; }
    /** The name, owned by the message. */
    const QVNS::UTF8String& GetName() const noexcept { return name_; }
    uint8_t GetChangeValue() const noexcept { return changeValue_; }

    uint16_t GetSize() const override { return ClampSize(70 + TextWireSize(name_)); }
    uint16_t GetMinimumLength() const override { return 70; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::DeviceID device_;
    QVNS::DeviceID endpointDevice_;
    QVNS::DeviceID root_;
    DeviceDescriptionWords words_;
    QVNS::UTF8String name_;
    uint8_t changeValue_ = 0;
};

/** Asks for the manager's name, version and address: transaction head only
    (18 bytes, code 0x10044220), transaction id 0. Host to manager. */
class CQVMessage_LM_GetKSRInfoRequest : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x10044220;

    /** For the parser: every field zero. */
    CQVMessage_LM_GetKSRInfoRequest() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}
    /** requester: the asking device; the transaction id is 0. */
    explicit CQVMessage_LM_GetKSRInfoRequest(const QVNS::DeviceID& requester) noexcept
        : CQVMessage_Generic_Reply_Request(kCode, 0, requester)
    {
    }
};

/** The manager's information (28 + name bytes, code 0x10024220): transaction
    head; at 18 16-bit protocol version; at 20 the name as a text; then the 6
    address bytes of its IPv4 transport address. Needs 20 bytes and the name;
    the 6 address bytes are read only when they are all there (else they read
    as zero). Manager to host. */
class CQVMessage_LM_GetKSRInfoReply : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x10024220;

    /** For the parser: every field zero, no name. */
    CQVMessage_LM_GetKSRInfoReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}
    /** A reply to transaction transactionId of requester; the name is copied
        (empty when no memory); address: its 6 address bytes are sent, whatever its kind. */
    CQVMessage_LM_GetKSRInfoReply(uint16_t transactionId, const QVNS::DeviceID& requester, uint16_t version,
                                  const QVNS::UTF8String& name, const CTransportAddress& address) noexcept;

    uint16_t GetVersion() const noexcept { return version_; }
    /** A copy of the manager's name. */
    QVNS::UTF8String GetText() const noexcept { return name_; }
    /** The 6 address bytes (address and port as the socket layer gives them). */
    const uint8_t (&GetAddressBytes() const noexcept)[6] { return addressBytes_; }
    /** The manager's address: kind IPv4 with the 6 address bytes. */
    CTransportAddress GetAddress() const noexcept;

    uint16_t GetSize() const override { return ClampSize(26 + TextWireSize(name_)); }
    uint16_t GetMinimumLength() const override { return 20; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::UTF8String name_;
    uint16_t version_ = 0;
    uint8_t addressBytes_[6] = {};
};

/** The network's synchronised time (30 bytes, code 0x10004221): head; pad to 8;
    64-bit network time in microseconds; at 16 a second 64-bit time; at 24 a
    32-bit value; at 28 a flag; at 29 the reset flag (flags: any non-zero byte
    is set; written 0 or 1). Manager to host. */
class CQVMessage_LM_GlobalSynchronizedClock : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10004221;

    /** For the parser: every field zero. */
    CQVMessage_LM_GlobalSynchronizedClock() noexcept : CQVMessage_Generic(kCode) {}
    CQVMessage_LM_GlobalSynchronizedClock(uint64_t networkTime, uint64_t secondTime, uint32_t value,
                                          bool flag, bool reset) noexcept
        : CQVMessage_Generic(kCode), networkTime_(networkTime), secondTime_(secondTime), value_(value),
          flag_(flag), reset_(reset)
    {
    }

    /** Microseconds of network time. */
    uint64_t GetNetworkTime() const noexcept { return networkTime_; }
    uint64_t GetSecondTime() const noexcept { return secondTime_; }
    uint32_t GetValue() const noexcept { return value_; }
    bool GetFlag() const noexcept { return flag_; }
    /** Set: the clock restarts its averaging. */
    bool IsReset() const noexcept { return reset_; }

    uint16_t GetSize() const override { return 30; }
    uint16_t GetMinimumLength() const override { return 30; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint64_t networkTime_ = 0;
    uint64_t secondTime_ = 0;
    uint32_t value_ = 0;
    bool flag_ = false;
    bool reset_ = false;
};

/** The network changed: head only (6 bytes, code 0x10004222). Manager to host. */
class CQVMessage_LM_NetworkModified : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10004222;

    CQVMessage_LM_NetworkModified() noexcept : CQVMessage_Generic(kCode) {}
};

/** Throttles the host (7 bytes, code 0x10004230): head; at 6 the flow byte
    (non-zero: stop sending). Manager to host. */
class CQVMessage_LM_TransportFlowControl : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x10004230;

    /** For the parser: flow byte 0. */
    CQVMessage_LM_TransportFlowControl() noexcept : CQVMessage_Generic(kCode) {}
    explicit CQVMessage_LM_TransportFlowControl(uint8_t flowFlag) noexcept
        : CQVMessage_Generic(kCode), flowFlag_(flowFlag)
    {
    }

    /** The byte as received. */
    uint8_t GetFlowFlag() const noexcept { return flowFlag_; }

    uint16_t GetSize() const override { return 7; }
    uint16_t GetMinimumLength() const override { return 7; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint8_t flowFlag_ = 0;
};

/** Tray: asks for the manager's interfaces (19 bytes, code 0x100442F0):
    transaction head; a byte. */
class CQVMessage_LM_KSRTray_GetInterfacesRequest : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x100442F0;

    CQVMessage_LM_KSRTray_GetInterfacesRequest() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    uint8_t GetByteValue() const noexcept { return byteValue_; }

    uint16_t GetSize() const override { return 19; }
    uint16_t GetMinimumLength() const override { return 19; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint8_t byteValue_ = 0;
};

/** One network interface of the manager as its tray lists it: 8-bit kind
    (always kKindEthernet), an extra byte, 6 address bytes and two UTF-16 texts
    of at most 128 code units. Wire form: 12 + 2 x (code units of both texts)
    bytes. A plain value; not thread-safe. */
class CTransportInterface
{
  public:
    static constexpr uint8_t kKindEthernet = 1;
    /** Bytes of an entry whose texts are both empty: the fewest an entry takes. */
    static constexpr uint32_t kMinimumWireSize = 12;

    CTransportInterface() noexcept = default;
    CTransportInterface(const CTransportInterface&) noexcept = default;
    CTransportInterface& operator=(const CTransportInterface&) noexcept = default;
    virtual ~CTransportInterface() = default;

    uint8_t GetKind() const noexcept { return kind_; }
    uint8_t GetExtra() const noexcept { return extra_; }
    const uint8_t (&GetAddressBytes() const noexcept)[6] { return bytes_; }
    const UTF16Text& GetText1() const noexcept { return text1_; }
    const UTF16Text& GetText2() const noexcept { return text2_; }

    uint32_t GetWireSize() const noexcept
    {
        return 8 + UTF16TextWireSize(text1_) + UTF16TextWireSize(text2_);
    }
    /** Reads one entry; false (latched) when it runs past the end, its kind is
        not kKindEthernet or a text count exceeds 128. */
    bool Read(ByteReader& reader) noexcept;
    bool Write(ByteWriter& writer) const noexcept;

  private:
    uint8_t kind_ = 0;
    uint8_t extra_ = 0;
    uint8_t bytes_[6] = {};
    UTF16Text text1_;
    UTF16Text text2_;
};

/** Tray: the manager's interfaces (20 + entries bytes, code 0x100242F0):
    transaction head; at 18 16-bit count; the entries. The reply owns its entries. */
class CQVMessage_LM_KSRTray_GetInterfacesReply : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x100242F0;

    CQVMessage_LM_KSRTray_GetInterfacesReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    uint16_t GetCount() const noexcept { return count_; }
    /** Entry index, owned by the message; none past the count. */
    const CTransportInterface* GetInterface(uint16_t index) const noexcept
    {
        return index < count_ ? &entries_[index] : nullptr;
    }

    uint16_t GetSize() const override;
    uint16_t GetMinimumLength() const override { return 20; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    std::unique_ptr<CTransportInterface[]> entries_;
    uint16_t count_ = 0;
};

/** The shape of the tray's add and remove interface requests: transaction
    head; at 18 a text; then a byte (21 + text bytes). Needs 18 bytes, the text
    and the byte. Not created on its own. */
class CQVMessage_LM_KSRTray_EthernetInterfaceRequest : public CQVMessage_Generic_Reply_Request
{
  public:
    /** The text, owned by the message. */
    const QVNS::UTF8String& GetText() const noexcept { return text_; }
    uint8_t GetByteValue() const noexcept { return byteValue_; }

    uint16_t GetSize() const override { return ClampSize(19 + TextWireSize(text_)); }
    uint16_t GetMinimumLength() const override { return 18; }

  protected:
    explicit CQVMessage_LM_KSRTray_EthernetInterfaceRequest(uint32_t code) noexcept
        : CQVMessage_Generic_Reply_Request(code)
    {
    }

    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::UTF8String text_;
    uint8_t byteValue_ = 0;
};

/** Tray: add an interface (code 0x100442F1). */
class CQVMessage_LM_KSRTray_AddEthernetInterfaceRequest
    : public CQVMessage_LM_KSRTray_EthernetInterfaceRequest
{
  public:
    static constexpr uint32_t kCode = 0x100442F1;

    CQVMessage_LM_KSRTray_AddEthernetInterfaceRequest() noexcept
        : CQVMessage_LM_KSRTray_EthernetInterfaceRequest(kCode)
    {
    }
};

/** Tray: remove an interface (code 0x100442F2); the generic reply answers it. */
class CQVMessage_LM_KSRTray_RemEthernetInterfaceRequest
    : public CQVMessage_LM_KSRTray_EthernetInterfaceRequest
{
  public:
    static constexpr uint32_t kCode = 0x100442F2;

    CQVMessage_LM_KSRTray_RemEthernetInterfaceRequest() noexcept
        : CQVMessage_LM_KSRTray_EthernetInterfaceRequest(kCode)
    {
    }
};

/** Tray: the added interface (25 bytes, code 0x100242F1): transaction head; at
    18 a byte; at 19 6 bytes. */
class CQVMessage_LM_KSRTray_AddEthernetInterfaceReply : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x100242F1;

    CQVMessage_LM_KSRTray_AddEthernetInterfaceReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    uint8_t GetByteValue() const noexcept { return byteValue_; }
    const uint8_t (&GetBytes() const noexcept)[6] { return bytes_; }

    uint16_t GetSize() const override { return 25; }
    uint16_t GetMinimumLength() const override { return 25; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint8_t byteValue_ = 0;
    uint8_t bytes_[6] = {};
};

/** Tray: reset the statistics: head only (6 bytes, code 0x100042F3). */
class CQVMessage_LM_KSRTray_ResetStatistics : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x100042F3;

    CQVMessage_LM_KSRTray_ResetStatistics() noexcept : CQVMessage_Generic(kCode) {}
};

/** Tray: asks for the statistics: transaction head only (18 bytes, code 0x100442F4). */
class CQVMessage_LM_KSRTray_GetStatisticsRequest : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x100442F4;

    CQVMessage_LM_KSRTray_GetStatisticsRequest() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}
};

/** Tray: the statistics (20 + n bytes, code 0x100242F4): transaction head; at 18
    16-bit n and n bytes, kept as a text. Needs 18 bytes, then the text. */
class CQVMessage_LM_KSRTray_GetStatisticsReply : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x100242F4;

    CQVMessage_LM_KSRTray_GetStatisticsReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    /** The statistics text, owned by the message. */
    const QVNS::UTF8String& GetText() const noexcept { return text_; }

    uint16_t GetSize() const override { return ClampSize(18 + TextWireSize(text_)); }
    uint16_t GetMinimumLength() const override { return 18; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    QVNS::UTF8String text_;
};

/** Tray: asks for the fitness: transaction head only (18 bytes, code 0x100442F5). */
class CQVMessage_LM_KSRTray_GetFitnessRequest : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x100442F5;

    CQVMessage_LM_KSRTray_GetFitnessRequest() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}
};

/** Tray: the fitness (19 bytes, code 0x100242F5): transaction head; a byte. */
class CQVMessage_LM_KSRTray_GetFitnessReply : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x100242F5;

    CQVMessage_LM_KSRTray_GetFitnessReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    uint8_t GetFitness() const noexcept { return fitness_; }

    uint16_t GetSize() const override { return 19; }
    uint16_t GetMinimumLength() const override { return 19; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint8_t fitness_ = 0;
};

/** The host's fitness (7 bytes, code 0x100042F6): head; at 6 a byte. Host to manager. */
class CQVMessage_LM_SetFitness : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x100042F6;

    /** For the parser: fitness 0. */
    CQVMessage_LM_SetFitness() noexcept : CQVMessage_Generic(kCode) {}
    explicit CQVMessage_LM_SetFitness(uint8_t fitness) noexcept : CQVMessage_Generic(kCode), fitness_(fitness)
    {
    }

    uint8_t GetFitness() const noexcept { return fitness_; }

    uint16_t GetSize() const override { return 7; }
    uint16_t GetMinimumLength() const override { return 7; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint8_t fitness_ = 0;
};

/** Tray: sets the manager's TCP port (8 bytes, code 0x100042F7): head; at 6 16-bit port. */
class CQVMessage_LM_KSRTray_SetTCPIPPort : public CQVMessage_Generic
{
  public:
    static constexpr uint32_t kCode = 0x100042F7;

    CQVMessage_LM_KSRTray_SetTCPIPPort() noexcept : CQVMessage_Generic(kCode) {}

    uint16_t GetPort() const noexcept { return port_; }

    uint16_t GetSize() const override { return 8; }
    uint16_t GetMinimumLength() const override { return 8; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint16_t port_ = 0;
};

} // namespace QVG
