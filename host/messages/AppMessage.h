#pragma once

#include "host/core/MOXIObject.h"
#include "host/messages/IBaseMessage.h"
#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/EndpointArray.h"

#include <cstdint>

// Application messages: the common base of every message that travels as the
// body of an APP message, and the six typed kinds the application exchanges.
// Each kind holds its payload as it travels (little-endian words), so reading
// received bytes and appending are plain copies.
//
// Messages are built and read by the thread that holds the core lock; the
// accessors take no lock. A message is a reference-counted host object of an
// optional kind: registering it (release level 60) succeeds without the
// registry holding it.

namespace QVMOXI
{

/** Object type codes of the message kinds. */
constexpr uint16_t kTypeEventMessage = 0x8200;
constexpr uint16_t kTypeModifierMessage = 0x8201;
constexpr uint16_t kTypeSelectorMessage = 0x8202;
constexpr uint16_t kTypeDataTransferMessage = 0x8203;
constexpr uint16_t kTypeMIDISysexMessage = 0x8204;
constexpr uint16_t kTypeTextMessage = 0x8206;
constexpr uint16_t kTypeInternalControlMessage = 0x82FF;

/** APP message numbers (bits 0-5 of the APP code). */
constexpr uint8_t kAppNumberEvent = 1;
constexpr uint8_t kAppNumberModifier = 2;
constexpr uint8_t kAppNumberSelector = 3;
constexpr uint8_t kAppNumberText = 4;
constexpr uint8_t kAppNumberMIDISysex = 5;
constexpr uint8_t kAppNumberDataTransfer = 6;
constexpr uint8_t kAppNumberInternalControl = 8;
constexpr uint8_t kAppNumberSharedDisplay = 9;
constexpr uint8_t kAppNumberMOXIInfo = 10;

/** The release level of every message in the object registry. */
constexpr uint32_t kMessageReleaseLevel = 60;

/** A payload size for the 16-bit slot: sizes past 0xFFFF stay at 0xFFFF
    (never a small wrapped size), which no container accepts. */
constexpr uint16_t ClampPayloadSize(uint32_t size) noexcept
{
    return size > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(size);
}

/** The common base: the fields a received message's container gave it, the
    received size, the two send flags (bit 0 flow-controlled, code bit 0x40;
    bit 1 return direction, code bit 0x80) and the serialisers. */
class CBaseAppMessage : public CMOXIObject, public virtual QVNS::IBaseMessage
{
  public:
    static constexpr uint8_t kSendFlowControlled = 0x01;
    static constexpr uint8_t kSendReturnDirection = 0x02;

    CBaseAppMessage(const CBaseAppMessage&) = delete;
    CBaseAppMessage& operator=(const CBaseAppMessage&) = delete;

    // QVNS::IBaseMessage
    QVNS::IEventMessage* AsEventMessage() noexcept override;
    QVNS::IModifierMessage* AsModifierMessage() noexcept override;
    QVNS::ISelectorMessage* AsSelectorMessage() noexcept override;
    QVNS::ITextMessage* AsTextMessage() noexcept override;
    QVNS::IMIDISysexMessage* AsMIDISysexMessage() noexcept override;
    QVNS::IDataTransferMessage* AsDataTransferMessage() noexcept override;
    void GetHeaderFlags(uint16_t& flags) const noexcept override { flags = headerFlags_; }
    uint32_t GetHeaderValue() const noexcept override { return headerValue_; }
    uint64_t GetHeaderTimestamp() const noexcept override { return headerTime_; }
    void GetSource(QVNS::Endpoint& source) const noexcept override { source = source_; }
    uint16_t GetDestinationCount() const noexcept override { return destinations_.GetCount(); }
    void GetDestination(QVNS::Endpoint& destination, uint16_t index) const noexcept override
    {
        destination = destinations_.GetAt(index);
    }

    /** Payload bytes as the message travels. */
    virtual uint16_t GetPayloadSize() const noexcept = 0;
    /** Writes the payload for the send operations; the typed kinds travel
        only through AppendToContainer and return false. */
    virtual bool WritePayload(QVG::ByteWriter& writer) const noexcept;
    /** Adds one APP message carrying the payload (its number by kind, the two
        marks from the send flags) under the header the caller has set; size
        receives the payload size. False, container unchanged, when the
        container refuses it (full, no memory). */
    virtual bool AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept = 0;

    uint8_t GetSendFlags() const noexcept { return sendFlags_; }
    bool IsFlowControlled() const noexcept { return (sendFlags_ & kSendFlowControlled) != 0; }
    bool IsReturnDirection() const noexcept { return (sendFlags_ & kSendReturnDirection) != 0; }
    /** Payload bytes taken from the wire (only for a message that arrived flow-controlled). */
    uint16_t GetReceivedSize() const noexcept { return receivedSize_; }
    /** Set by the factories and the decoder for a message received flow-controlled. */
    void SetReceivedSize(uint16_t size) noexcept { receivedSize_ = size; }

    // Filled by the receiving endpoint from the container.
    void SetSource(const QVNS::Endpoint& source) noexcept { source_ = source; }
    void SetHeader(uint16_t flags, uint32_t value, uint64_t time) noexcept;
    /** Copies the container's destinations; false (list empty) without memory. */
    bool SetDestinations(const QVG::EndpointArray& destinations) noexcept;

  protected:
    /** Type code, owning core (null: none), the two send flags. Everything
        else zero, no destinations. */
    CBaseAppMessage(uint16_t type, IMOXIObjectCore* core, bool returnDirection, bool flowControlled) noexcept;

    void SetSendFlags(bool returnDirection, bool flowControlled) noexcept;
    /** Adds one APP message of number and size with this message's marks and
        gives a writer over its body; false when the container refuses it. */
    bool AddAppMessage(QVG::CQVContainerMessage& container, uint8_t number, uint32_t size,
                       QVG::ByteWriter& body) const noexcept;
    void Cleanup() override {}

  private:
    QVG::EndpointArray destinations_;
    QVNS::Endpoint source_;
    uint64_t headerTime_ = 0;
    uint32_t headerValue_ = 0;
    uint16_t headerFlags_ = 0;
    uint16_t receivedSize_ = 0;
    uint8_t sendFlags_ = 0;
};

/** The parameter words that the selector, modifier and text kinds share (ten
    16-bit words from offset 0) and their accessor rules. */
class CValueWords
{
  public:
    enum Word : uint8_t
    {
        kFlags,
        kID,
        kWord2,
        kKey,
        kBits,
        kIndex,
        kWord6,
        kWord7,
        kReserved1,
        kReserved2,
        kCount
    };
    static constexpr uint16_t kFlagKey = 0x0001;
    static constexpr uint16_t kFlagBits = 0x0002;
    static constexpr uint16_t kFlagIndex = 0x0004;
    static constexpr uint16_t kFlagWord7 = 0x0008;
    static constexpr uint16_t kFlag10 = 0x0010;
    static constexpr uint16_t kFlagMode1 = 0x0020;
    static constexpr uint16_t kFlag40 = 0x0040;
    static constexpr uint16_t kFlagNormalized = 0x0080;
    static constexpr uint16_t kFlagMode2 = 0x0100;
    static constexpr uint16_t kNoKey = 0xFFFE;

    uint16_t Get(Word word) const noexcept { return words_[word]; }
    void Set(Word word, uint16_t value) noexcept { words_[word] = value; }
    /** Stores an optional word and sets its presence bit. */
    void SetPresent(Word word, uint16_t presence, uint16_t value) noexcept;
    bool Has(uint16_t flag) const noexcept { return (words_[kFlags] & flag) != 0; }
    void SetFlag(uint16_t flag, bool set) noexcept;
    uint16_t GetKey() const noexcept { return Has(kFlagKey) ? words_[kKey] : kNoKey; }
    void SetBitsField(uint16_t mask, uint16_t bits) noexcept;
    void SetValueType(uint16_t mode) noexcept;
    uint16_t GetValueType() const noexcept;

    bool Write(QVG::ByteWriter& writer) const noexcept;
    bool Read(QVG::ByteReader& reader) noexcept;

  private:
    uint16_t words_[kCount] = {};
};

/** Implements the shared accessors of a selector, modifier or text interface
    over a CValueWords payload. */
template <class Interface> class TValueMessage : public CBaseAppMessage, public Interface
{
  public:
    void SetWord2(uint16_t word) noexcept override { words_.Set(CValueWords::kWord2, word); }
    uint16_t GetWord2() const noexcept override { return words_.Get(CValueWords::kWord2); }
    bool HasKey() const noexcept override { return words_.Has(CValueWords::kFlagKey); }
    void SetKey(uint16_t key) noexcept override { words_.SetPresent(CValueWords::kKey, CValueWords::kFlagKey, key); }
    uint16_t GetKey() const noexcept override { return words_.GetKey(); }
    bool HasWord4() const noexcept override { return words_.Has(CValueWords::kFlagBits); }
    void SetWord4Mode(uint16_t mode) noexcept override { words_.SetBitsField(0x0003, mode); }
    uint16_t GetWord4Mode() const noexcept override { return words_.Get(CValueWords::kBits) & 0x0003; }
    void SetWord4Bit2(bool set) noexcept override { words_.SetBitsField(0x0004, set ? 0x0004 : 0); }
    bool GetWord4Bit2() const noexcept override { return (words_.Get(CValueWords::kBits) & 0x0004) != 0; }
    void SetWord4Bit3(bool set) noexcept override { words_.SetBitsField(0x0008, set ? 0x0008 : 0); }
    bool GetWord4Bit3() const noexcept override { return (words_.Get(CValueWords::kBits) & 0x0008) != 0; }
    bool HasIndex() const noexcept override { return words_.Has(CValueWords::kFlagIndex); }
    void SetIndex(uint16_t index) noexcept override
    {
        words_.SetPresent(CValueWords::kIndex, CValueWords::kFlagIndex, index);
    }
    uint16_t GetIndex() const noexcept override { return words_.Get(CValueWords::kIndex); }
    void SetFlag10(bool set) noexcept override { words_.SetFlag(CValueWords::kFlag10, set); }
    bool GetFlag10() const noexcept override { return words_.Has(CValueWords::kFlag10); }
    void SetFlag40(bool set) noexcept override { words_.SetFlag(CValueWords::kFlag40, set); }
    bool GetFlag40() const noexcept override { return words_.Has(CValueWords::kFlag40); }
    void SetID(uint16_t id) noexcept override { words_.Set(CValueWords::kID, id); }
    uint16_t GetID() const noexcept override { return words_.Get(CValueWords::kID); }

  protected:
    TValueMessage(uint16_t type, IMOXIObjectCore* core, bool returnDirection) noexcept
        : CBaseAppMessage(type, core, returnDirection, true)
    {
    }

    CValueWords words_;
};

/** Adds word 7, the value mode and word 6 (selector and modifier). */
template <class Interface> class TValueModeMessage : public TValueMessage<Interface>
{
  public:
    bool HasWord7() const noexcept override { return this->words_.Has(CValueWords::kFlagWord7); }
    void SetWord7(uint16_t word) noexcept override
    {
        this->words_.SetPresent(CValueWords::kWord7, CValueWords::kFlagWord7, word);
    }
    uint16_t GetWord7() const noexcept override { return this->words_.Get(CValueWords::kWord7); }
    void SetValueType(uint16_t mode) noexcept override { this->words_.SetValueType(mode); }
    uint16_t GetValueType() const noexcept override { return this->words_.GetValueType(); }
    void SetWord6(uint16_t word) noexcept override { this->words_.Set(CValueWords::kWord6, word); }
    uint16_t GetWord6() const noexcept override { return this->words_.Get(CValueWords::kWord6); }

  protected:
    using TValueMessage<Interface>::TValueMessage;
};

/** Selector (22 bytes: the ten words, then the 16-bit value). */
class CAppSelectorMessage final : public TValueModeMessage<QVNS::ISelectorMessage>
{
  public:
    static constexpr uint16_t kPayloadSize = 22;

    CAppSelectorMessage(IMOXIObjectCore* core, bool returnDirection) noexcept
        : TValueModeMessage(kTypeSelectorMessage, core, returnDirection)
    {
    }

    bool IsNormalized() const noexcept override { return words_.Has(CValueWords::kFlagNormalized); }
    void SetNormalized() noexcept override { words_.SetFlag(CValueWords::kFlagNormalized, true); }
    void SetValue(uint16_t value) noexcept override { value_ = value; }
    uint16_t GetValue() const noexcept override { return value_; }

    uint16_t GetPayloadSize() const noexcept override { return kPayloadSize; }
    bool AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept override;
    /** Takes the payload from received bytes; false when fewer than 22 remain. */
    bool ReadPayload(QVG::ByteReader& reader) noexcept;

  private:
    uint16_t value_ = 0;
};

/** Modifier (32 bytes: the ten words, then a 12-byte value). */
class CAppModifierMessage final : public TValueModeMessage<QVNS::IModifierMessage>
{
  public:
    static constexpr uint16_t kPayloadSize = 32;

    CAppModifierMessage(IMOXIObjectCore* core, bool returnDirection) noexcept
        : TValueModeMessage(kTypeModifierMessage, core, returnDirection)
    {
    }

    void SetValue(const QVNS::Value& value) noexcept override { value_ = value; }
    void GetValue(QVNS::Value& value) const noexcept override { value = value_; }
    /** Stores the first word of the value and clears its flag word; the other 8 bytes stay. */
    void SetShortValue(uint16_t value) noexcept;
    uint16_t GetShortValue() const noexcept { return value_.value; }

    uint16_t GetPayloadSize() const noexcept override { return kPayloadSize; }
    bool AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept override;
    /** Takes the payload from received bytes; false when fewer than 32 remain. */
    bool ReadPayload(QVG::ByteReader& reader) noexcept;
    void CopyPayload(const CAppModifierMessage& other) noexcept;

  private:
    QVNS::Value value_;
};

/** Text (22 + n bytes: the ten words, the 16-bit length, the bytes). */
class CAppTextMessage final : public TValueMessage<QVNS::ITextMessage>
{
  public:
    static constexpr uint16_t kFixedSize = 20;

    CAppTextMessage(IMOXIObjectCore* core, bool returnDirection) noexcept
        : TValueMessage(kTypeTextMessage, core, returnDirection)
    {
    }

    void SetText(const char* text) noexcept override;
    void GetText(QVNS::UTF8String& text) const noexcept override { text = text_; }

    /** 22 + n (ClampPayloadSize). */
    uint16_t GetPayloadSize() const noexcept override;
    bool AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept override;
    /** Takes the words and the counted text; false when either does not fit. */
    bool ReadPayload(QVG::ByteReader& reader) noexcept;

  private:
    void Cleanup() override { text_.Free(); }

    QVNS::UTF8String text_;
};

/** Event (18 bytes: nine 16-bit words). */
class CAppEventMessage final : public CBaseAppMessage, public QVNS::IEventMessage
{
  public:
    static constexpr uint16_t kPayloadSize = 18;

    CAppEventMessage(IMOXIObjectCore* core, bool returnDirection) noexcept
        : CBaseAppMessage(kTypeEventMessage, core, returnDirection, true)
    {
    }

    void SetID(uint16_t id) noexcept override { words_[kID] = id; }
    uint16_t GetID() const noexcept override { return words_[kID]; }
    bool HasKey() const noexcept override { return Has(kFlagKey); }
    void SetKey(uint16_t key) noexcept override { SetPresent(kKey, kFlagKey, key); }
    uint16_t GetKey() const noexcept override { return Has(kFlagKey) ? words_[kKey] : CValueWords::kNoKey; }
    void SetEventKind(uint16_t kind) noexcept override { words_[kKind] = kind; }
    uint16_t GetEventKind() const noexcept override { return words_[kKind]; }
    bool HasVelocity() const noexcept override { return Has(kFlagVelocity); }
    void SetVelocityWord(uint16_t word) noexcept override { SetPresent(kVelocity, kFlagVelocity, word); }
    uint16_t GetVelocityWord() const noexcept override { return words_[kVelocity]; }
    void SetVelocity(uint8_t velocity) noexcept override;
    uint8_t GetVelocity() const noexcept override;
    bool HasPitch() const noexcept override { return Has(kFlagPitch); }
    void SetPitchWord(uint16_t word) noexcept override { SetPresent(kPitch, kFlagPitch, word); }
    uint16_t GetPitchWord() const noexcept override { return words_[kPitch]; }
    void SetNoteNumber(uint8_t note) noexcept override;
    uint8_t GetNoteNumber() const noexcept override;
    bool HasWord6() const noexcept override { return Has(kFlagBits); }
    void SetWord6Low11(uint16_t bits) noexcept override { SetBits(0x07FF, bits); }
    uint16_t GetWord6Low11() const noexcept override { return words_[kBits] & 0x07FF; }
    void SetWord6Bits11To12(uint16_t field) noexcept override { SetBits(0x1800, field); }
    uint16_t GetWord6Bits11To12() const noexcept override { return words_[kBits] & 0x1800; }
    void SetWord6Bit13(bool set) noexcept override { SetBits(0x2000, set ? 0x2000 : 0); }
    bool GetWord6Bit13() const noexcept override { return (words_[kBits] & 0x2000) != 0; }
    void SetFlag10(bool set) noexcept override;
    bool GetFlag10() const noexcept override { return Has(kFlag10); }

    uint16_t GetPayloadSize() const noexcept override { return kPayloadSize; }
    bool AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept override;
    /** Takes the nine words; false when fewer than 18 bytes remain. */
    bool ReadPayload(QVG::ByteReader& reader) noexcept;
    void CopyPayload(const CAppEventMessage& other) noexcept;
    // The whole flag word, for the plain flags that have no setter of their
    // own (the MIDI translator's 0x8000: a note off that was a note on with
    // velocity 0).
    uint16_t GetFlagWord() const noexcept { return words_[kFlags]; }
    void SetFlagWordBits(uint16_t bits, bool set) noexcept
    {
        words_[kFlags] = static_cast<uint16_t>(set ? (words_[kFlags] | bits) : (words_[kFlags] & ~bits));
    }

  private:
    enum Word : uint8_t
    {
        kFlags,
        kID,
        kKey,
        kPitch,
        kVelocity,
        kKind,
        kBits,
        kReserved1,
        kReserved2,
        kCount
    };
    static constexpr uint16_t kFlagKey = 0x0001;
    static constexpr uint16_t kFlagVelocity = 0x0002;
    static constexpr uint16_t kFlagPitch = 0x0004;
    static constexpr uint16_t kFlagBits = 0x0008;
    static constexpr uint16_t kFlag10 = 0x0010;

    bool Has(uint16_t flag) const noexcept { return (words_[kFlags] & flag) != 0; }
    void SetPresent(Word word, uint16_t presence, uint16_t value) noexcept;
    void SetBits(uint16_t mask, uint16_t bits) noexcept;

    uint16_t words_[kCount] = {};
};

/** Data transfer (4 + n bytes: type, length n, n bytes of a 1024-byte area). */
class CAppDataTransferMessage final : public CBaseAppMessage, public QVNS::IDataTransferMessage
{
  public:
    static constexpr uint16_t kCapacity = 1024;

    CAppDataTransferMessage(IMOXIObjectCore* core, bool returnDirection) noexcept
        : CBaseAppMessage(kTypeDataTransferMessage, core, returnDirection, true)
    {
    }

    void SetType(uint16_t type) noexcept override { type_ = type; }
    uint16_t GetType() const noexcept override { return type_; }
    uint16_t GetCapacity() const noexcept override { return kCapacity; }
    uint16_t WriteData(uint16_t offset, uint16_t length, const void* bytes) noexcept override;
    uint16_t GetLength() const noexcept override { return length_; }
    uint16_t ReadData(uint16_t offset, uint16_t count, void* buffer) const noexcept override;

    uint16_t GetPayloadSize() const noexcept override { return static_cast<uint16_t>(4u + length_); }
    bool AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept override;
    /** Takes type, length and data; false when the data overrun the bytes or
        pass the capacity. */
    bool ReadPayload(QVG::ByteReader& reader) noexcept;

  private:
    uint8_t data_[kCapacity] = {};
    uint16_t type_ = 0;
    uint16_t length_ = 0;
};

/** MIDI System Exclusive (2 + n bytes: flag, length n, n bytes up to 255). */
class CAppMIDISysex final : public CBaseAppMessage, public QVNS::IMIDISysexMessage
{
  public:
    static constexpr uint16_t kCapacity = 255;

    CAppMIDISysex(IMOXIObjectCore* core, bool returnDirection) noexcept
        : CBaseAppMessage(kTypeMIDISysexMessage, core, returnDirection, true)
    {
    }

    bool HasFlag() const noexcept override { return flag_ != 0; }
    uint8_t GetLength() const noexcept override { return length_; }
    const uint8_t* GetData() const noexcept override { return data_; }
    uint16_t Set(uint8_t flag, uint8_t length, const void* bytes) noexcept override;

    uint16_t GetPayloadSize() const noexcept override { return static_cast<uint16_t>(2u + length_); }
    bool AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept override;
    /** Takes flag, length and bytes; false when the bytes overrun. */
    bool ReadPayload(QVG::ByteReader& reader) noexcept;

  private:
    uint8_t data_[kCapacity] = {};
    uint8_t flag_ = 0;
    uint8_t length_ = 0;
};

// --- Creation --------------------------------------------------------------------
// Each creator returns a new message with one reference for the caller,
// registered in the core's registry at kMessageReleaseLevel, or null (nothing
// left behind) without memory or when registering fails. Called with the core
// lock held.

CAppEventMessage* CreateEventMessage(IMOXIObjectCore* core) noexcept;
CAppModifierMessage* CreateModifierMessage(IMOXIObjectCore* core) noexcept;
CAppSelectorMessage* CreateSelectorMessage(IMOXIObjectCore* core) noexcept;
CAppTextMessage* CreateTextMessage(IMOXIObjectCore* core) noexcept;
CAppMIDISysex* CreateMIDISysexMessage(IMOXIObjectCore* core) noexcept;
CAppDataTransferMessage* CreateDataTransferMessage(IMOXIObjectCore* core) noexcept;

// Created and filled as the host interface hands them to the application
// (index 0: no index word; mode 0 absolute, 1 relative with wrap, 2 clamped).

/** SetID, SetIndex unless index is 0, SetValue, SetValueType. */
CAppSelectorMessage* CreateSelectorMessageWithValue(IMOXIObjectCore* core, uint16_t id, uint16_t index,
                                                    uint16_t value, uint32_t mode) noexcept;
/** SetID, SetIndex unless index is 0, SetValue (none: the zero value), SetValueType. */
CAppModifierMessage* CreateModifierMessageWithValue(IMOXIObjectCore* core, uint16_t id, uint16_t index,
                                                    const QVNS::Value* value, uint32_t mode) noexcept;
/** As CreateModifierMessageWithValue with SetShortValue. */
CAppModifierMessage* CreateModifierMessageWithShortValue(IMOXIObjectCore* core, uint16_t id, uint16_t index,
                                                         uint16_t value, uint32_t mode) noexcept;
/** SetID, SetIndex unless index is 0, SetText (the text is copied). */
CAppTextMessage* CreateTextMessageWithText(IMOXIObjectCore* core, uint16_t id, uint16_t index,
                                           const char* text) noexcept;
/** SetType. */
CAppDataTransferMessage* CreateDataTransferMessageWithID(IMOXIObjectCore* core, uint16_t type) noexcept;
/** A copy of a received event's 18-byte payload; empty for none or another kind. */
CAppEventMessage* CreateEventMessageFor(IMOXIObjectCore* core, QVNS::IBaseMessage* received) noexcept;
/** A copy of a received modifier's 32-byte payload; empty for none or another kind. */
CAppModifierMessage* CreateModifierMessageFor(IMOXIObjectCore* core, QVNS::IBaseMessage* received) noexcept;

/** Builds the kind that appNumber names from a received body [first, end):
    the return direction from code bit 0x80, the received size recorded when
    sizeFlag (code bit 0x40). Null for an APP number of no kind, a body too
    short for the kind's fixed part, counted bytes that overrun the body, a
    data length above 1024, no memory or a failed registration. Bytes beyond
    the payload are ignored. */
CBaseAppMessage* CreateAppMessageFromBytes(IMOXIObjectCore* core, uint8_t appNumber, const uint8_t* first,
                                           const uint8_t* end, bool returnDirection, bool sizeFlag) noexcept;

} // namespace QVMOXI
