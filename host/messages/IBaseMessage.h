#pragma once

#include "host/core/IObject.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

// The application's view of application messages: one common interface and
// one per kind. A message is a reference-counted host object; the creator's
// reference is dropped with Release after sending. The accessors take no
// lock: a message is built and read by the thread that holds the core lock.

namespace QVNS
{

class IEventMessage;
class IModifierMessage;
class ISelectorMessage;
class ITextMessage;
class IMIDISysexMessage;
class IDataTransferMessage;

/** What every application message offers: its kind interface (chosen by the
    object type code; no reference added) and, for a received message, the
    fields its container carried. */
class IBaseMessage : public virtual IHookedObject, public virtual IObject
{
  public:
    /** The event interface when the object type is 0x8200, else null. */
    virtual IEventMessage* AsEventMessage() noexcept = 0;
    /** The modifier interface when the object type is 0x8201, else null. */
    virtual IModifierMessage* AsModifierMessage() noexcept = 0;
    /** The selector interface when the object type is 0x8202, else null. */
    virtual ISelectorMessage* AsSelectorMessage() noexcept = 0;
    /** The text interface when the object type is 0x8206, else null. */
    virtual ITextMessage* AsTextMessage() noexcept = 0;
    /** The SysEx interface when the object type is 0x8204, else null. */
    virtual IMIDISysexMessage* AsMIDISysexMessage() noexcept = 0;
    /** The data-transfer interface when the object type is 0x8203, else null. */
    virtual IDataTransferMessage* AsDataTransferMessage() noexcept = 0;
    /** Writes the header flags (0x0001 value valid, 0x0002 time valid,
        0x8000 the container's marker). */
    virtual void GetHeaderFlags(uint16_t& flags) const noexcept = 0;
    /** The container's single extension value (valid with header flag 0x0001). */
    virtual uint32_t GetHeaderValue() const noexcept = 0;
    /** The container's extension pair, first value low (valid with 0x0002). */
    virtual uint64_t GetHeaderTimestamp() const noexcept = 0;
    /** Writes the sending endpoint of a received message (null when built here). */
    virtual void GetSource(Endpoint& source) const noexcept = 0;
    /** Destinations the sender addressed (received with recording destinations only). */
    virtual uint16_t GetDestinationCount() const noexcept = 0;
    /** Writes the destination at index; the null endpoint past the end. */
    virtual void GetDestination(Endpoint& destination, uint16_t index) const noexcept = 0;

  protected:
    ~IBaseMessage() override = default;
};

/** The words that selector, modifier and text messages share (flags word
    bits: 0x0001 key, 0x0002 bit fields, 0x0004 index, 0x0008 word 7 present;
    0x0010 and 0x0040 plain flags; 0x0020 and 0x0100 the value modes). A setter
    of an optional word stores it and sets its presence bit; nothing clears a
    presence bit. */
#define MORVIK_VALUE_MESSAGE_HEAD_SLOTS                                                                                \
    virtual void SetWord2(uint16_t word) noexcept = 0;                                                                 \
    virtual uint16_t GetWord2() const noexcept = 0;                                                                    \
    virtual bool HasKey() const noexcept = 0;                                                                          \
    virtual void SetKey(uint16_t key) noexcept = 0;                                                                    \
    /** The key word, or 0xFFFE without one. */                                                                        \
    virtual uint16_t GetKey() const noexcept = 0;                                                                      \
    virtual bool HasWord4() const noexcept = 0;                                                                        \
    /** Replaces bits 0-1 of the bit-field word (and sets its presence bit). */                                       \
    virtual void SetWord4Mode(uint16_t mode) noexcept = 0;                                                             \
    virtual uint16_t GetWord4Mode() const noexcept = 0;                                                                \
    virtual void SetWord4Bit2(bool set) noexcept = 0;                                                                  \
    virtual bool GetWord4Bit2() const noexcept = 0;                                                                    \
    virtual void SetWord4Bit3(bool set) noexcept = 0;                                                                  \
    virtual bool GetWord4Bit3() const noexcept = 0;

#define MORVIK_VALUE_MESSAGE_INDEX_SLOTS                                                                               \
    virtual bool HasIndex() const noexcept = 0;                                                                        \
    virtual void SetIndex(uint16_t index) noexcept = 0;                                                                \
    virtual uint16_t GetIndex() const noexcept = 0;

#define MORVIK_VALUE_MESSAGE_WORD7_SLOTS                                                                               \
    virtual bool HasWord7() const noexcept = 0;                                                                        \
    virtual void SetWord7(uint16_t word) noexcept = 0;                                                                 \
    virtual uint16_t GetWord7() const noexcept = 0;

#define MORVIK_VALUE_MESSAGE_FLAG_SLOTS(FLAGS_BETWEEN)                                                                 \
    virtual void SetFlag10(bool set) noexcept = 0;                                                                     \
    virtual bool GetFlag10() const noexcept = 0;                                                                       \
    FLAGS_BETWEEN                                                                                                      \
    virtual void SetFlag40(bool set) noexcept = 0;                                                                     \
    virtual bool GetFlag40() const noexcept = 0;

#define MORVIK_VALUE_MESSAGE_MODE_SLOTS                                                                                \
    /** 1 relative with wrap, 2 relative clamped, anything else absolute. */                                          \
    virtual void SetValueType(uint16_t mode) noexcept = 0;                                                             \
    virtual uint16_t GetValueType() const noexcept = 0;                                                                \
    virtual void SetWord6(uint16_t word) noexcept = 0;                                                                 \
    virtual uint16_t GetWord6() const noexcept = 0;

#define MORVIK_VALUE_MESSAGE_ID_SLOTS                                                                                  \
    /** The parameter number (for the recorders for example 0xD000). */                                               \
    virtual void SetID(uint16_t id) noexcept = 0;                                                                      \
    virtual uint16_t GetID() const noexcept = 0;

/** A selector message: chooses an item or value of a parameter. */
class ISelectorMessage : public virtual IBaseMessage
{
  public:
    MORVIK_VALUE_MESSAGE_HEAD_SLOTS
    /** Flag 0x0080: the value is a position across the receiver's item list. */
    virtual bool IsNormalized() const noexcept = 0;
    /** Sets flag 0x0080 (nothing clears it). */
    virtual void SetNormalized() noexcept = 0;
    MORVIK_VALUE_MESSAGE_INDEX_SLOTS
    MORVIK_VALUE_MESSAGE_WORD7_SLOTS
    MORVIK_VALUE_MESSAGE_FLAG_SLOTS(MORVIK_VALUE_MESSAGE_MODE_SLOTS)
    MORVIK_VALUE_MESSAGE_ID_SLOTS
    virtual void SetValue(uint16_t value) noexcept = 0;
    virtual uint16_t GetValue() const noexcept = 0;

  protected:
    ~ISelectorMessage() override = default;
};

/** A modifier message: a 12-byte value for a parameter. */
class IModifierMessage : public virtual IBaseMessage
{
  public:
    MORVIK_VALUE_MESSAGE_HEAD_SLOTS
    MORVIK_VALUE_MESSAGE_INDEX_SLOTS
    MORVIK_VALUE_MESSAGE_WORD7_SLOTS
    MORVIK_VALUE_MESSAGE_FLAG_SLOTS(MORVIK_VALUE_MESSAGE_MODE_SLOTS)
    MORVIK_VALUE_MESSAGE_ID_SLOTS
    virtual void SetValue(const Value& value) noexcept = 0;
    virtual void GetValue(Value& value) const noexcept = 0;

  protected:
    ~IModifierMessage() override = default;
};

/** A text message: a text for a parameter. */
class ITextMessage : public virtual IBaseMessage
{
  public:
    MORVIK_VALUE_MESSAGE_HEAD_SLOTS
    MORVIK_VALUE_MESSAGE_INDEX_SLOTS
    MORVIK_VALUE_MESSAGE_FLAG_SLOTS()
    MORVIK_VALUE_MESSAGE_ID_SLOTS
    /** Replaces the text by a copy of a zero-terminated text (none: empty).
        A text longer than a UTF8String holds, or no memory, gives the empty
        text: the length is never cut to 16 bits. */
    virtual void SetText(const char* text) noexcept = 0;
    /** Copies the text into the caller's string. */
    virtual void GetText(UTF8String& text) const noexcept = 0;

  protected:
    ~ITextMessage() override = default;
};

#undef MORVIK_VALUE_MESSAGE_HEAD_SLOTS
#undef MORVIK_VALUE_MESSAGE_INDEX_SLOTS
#undef MORVIK_VALUE_MESSAGE_WORD7_SLOTS
#undef MORVIK_VALUE_MESSAGE_FLAG_SLOTS
#undef MORVIK_VALUE_MESSAGE_MODE_SLOTS
#undef MORVIK_VALUE_MESSAGE_ID_SLOTS

/** An event message (notes, controllers; flags word bits 0x0001 key,
    0x0002 velocity, 0x0004 pitch, 0x0008 bit fields present, 0x0010 a plain
    flag). */
class IEventMessage : public virtual IBaseMessage
{
  public:
    virtual void SetID(uint16_t id) noexcept = 0;
    virtual uint16_t GetID() const noexcept = 0;
    virtual bool HasKey() const noexcept = 0;
    virtual void SetKey(uint16_t key) noexcept = 0;
    /** The key word, or 0xFFFE without one. */
    virtual uint16_t GetKey() const noexcept = 0;
    /** Stores the kind; no presence bit. */
    virtual void SetEventKind(uint16_t kind) noexcept = 0;
    virtual uint16_t GetEventKind() const noexcept = 0;
    virtual bool HasVelocity() const noexcept = 0;
    virtual void SetVelocityWord(uint16_t word) noexcept = 0;
    virtual uint16_t GetVelocityWord() const noexcept = 0;
    /** Stores velocity x 512 (16 bits). */
    virtual void SetVelocity(uint8_t velocity) noexcept = 0;
    /** The velocity word >> 9, or 127 without one. */
    virtual uint8_t GetVelocity() const noexcept = 0;
    virtual bool HasPitch() const noexcept = 0;
    virtual void SetPitchWord(uint16_t word) noexcept = 0;
    virtual uint16_t GetPitchWord() const noexcept = 0;
    /** Stores (note + 116) x 256 (16 bits). */
    virtual void SetNoteNumber(uint8_t note) noexcept = 0;
    /** (pitch word >> 8) - 116 when the pitch word is above 0x7400, else 0. */
    virtual uint8_t GetNoteNumber() const noexcept = 0;
    virtual bool HasWord6() const noexcept = 0;
    /** Replaces bits 0-10 of the bit-field word. */
    virtual void SetWord6Low11(uint16_t bits) noexcept = 0;
    virtual uint16_t GetWord6Low11() const noexcept = 0;
    /** Replaces bits 11-12 by the field in place (0, 0x0800, 0x1000, 0x1800). */
    virtual void SetWord6Bits11To12(uint16_t field) noexcept = 0;
    /** The word masked with 0x1800, not shifted. */
    virtual uint16_t GetWord6Bits11To12() const noexcept = 0;
    virtual void SetWord6Bit13(bool set) noexcept = 0;
    virtual bool GetWord6Bit13() const noexcept = 0;
    virtual void SetFlag10(bool set) noexcept = 0;
    virtual bool GetFlag10() const noexcept = 0;

  protected:
    ~IEventMessage() override = default;
};

/** A block of up to 1024 bytes with a type word. */
class IDataTransferMessage : public virtual IBaseMessage
{
  public:
    virtual void SetType(uint16_t type) noexcept = 0;
    virtual uint16_t GetType() const noexcept = 0;
    /** Always 1024. */
    virtual uint16_t GetCapacity() const noexcept = 0;
    /** Copies length bytes (owned by the caller) to offset and raises the
        data length to their end. 11 and nothing changed when they would pass
        1024 (computed in 32 bits); 0 otherwise. */
    virtual uint16_t WriteData(uint16_t offset, uint16_t length, const void* bytes) noexcept = 0;
    virtual uint16_t GetLength() const noexcept = 0;
    /** Copies min(count, length - offset) bytes from offset into the caller's
        buffer and returns that number; 0 when offset is not below the length. */
    virtual uint16_t ReadData(uint16_t offset, uint16_t count, void* buffer) const noexcept = 0;

  protected:
    ~IDataTransferMessage() override = default;
};

/** A MIDI System Exclusive block of up to 255 bytes with a flag byte. */
class IMIDISysexMessage : public virtual IBaseMessage
{
  public:
    /** True when the flag byte is not 0. */
    virtual bool HasFlag() const noexcept = 0;
    virtual uint8_t GetLength() const noexcept = 0;
    /** The bytes, owned by the message. */
    virtual const uint8_t* GetData() const noexcept = 0;
    /** Stores the flag and copies length bytes (owned by the caller); 0. */
    virtual uint16_t Set(uint8_t flag, uint8_t length, const void* bytes) noexcept = 0;

  protected:
    ~IMIDISysexMessage() override = default;
};

} // namespace QVNS
