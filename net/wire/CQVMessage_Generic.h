#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/DeviceTypes.h"
#include "net/types/QVList.h"
#include "net/wire/ISerializable.h"
#include "net/wire/MessageCodes.h"
#include "net/wire/MessageHeads.h"

#include <cstdint>

namespace QVG
{

/** The base of every typed wire message: its 32-bit code and the length field
    as received.

    How a message class is written:
    - the constructor passes the class's code (MessageCodes.h) to the base;
      a default constructor (code set, every field zero or empty) is what the
      parser uses;
    - GetSize returns the bytes the message writes, head included (compute
      variable sizes in 32 bits and pass them through ClampSize);
    - GetMinimumLength returns the bytes that must remain before reading starts;
    - WriteTo writes the head (WritePlainHead or WriteTransactionHead) and the
      fields in layout order, padding with writer.Align(2 or 4);
    - ReadFrom reads the same layout back, each variable part only when its
      bytes remain, and copies what it keeps.
    Serialize and Deserialize wrap these two in a writer bounded by GetSize and
    a reader bounded by the end, and move the caller's cursor only on success,
    so a class cannot write past its size or read past the bytes received.
    Alignment counts from the message's first byte, which the container keeps
    4-aligned.

    A message belongs to at most one container's list, which owns it. Not
    thread-safe: one thread at a time. */
class CQVMessage_Generic : public QVNS::ISerializable, public QVListItem<CQVMessage_Generic>
{
public:
    ~CQVMessage_Generic() override = default;

    /** The code: the class's code for a constructed message, the code as
        received for a parsed one (several numbers may share a class). */
    uint32_t GetCode() const noexcept { return code_; }
    uint8_t GetFamily() const noexcept { return GetCodeFamily(code_); }
    uint8_t GetNumber() const noexcept { return GetCodeNumber(code_); }
    /** The length field as received (0 for a message built here). */
    uint16_t GetLength() const noexcept { return length_; }

    /** Bytes written, head included; the plain head alone here. */
    uint16_t GetSize() const override { return kPlainHeadSize; }
    /** Bytes that must remain before Deserialize reads anything. */
    virtual uint16_t GetMinimumLength() const { return kPlainHeadSize; }

    /** Writes exactly GetSize bytes at the cursor through WriteTo; false, cursor
        unmoved, when WriteTo fails or writes another number of bytes. */
    bool Serialize(uint8_t*& cursor) const final;
    /** Checks GetMinimumLength, then reads through ReadFrom bounded by end;
        false, cursor unmoved, when the bytes do not hold the message. */
    bool Deserialize(const uint8_t*& cursor, const uint8_t* end) final;

    /** A 32-bit size as GetSize returns it: sizes past 0xFFFF saturate, so that
        the container refuses the message and Serialize fails instead of
        writing a wrapped length. */
    static constexpr uint16_t ClampSize(uint32_t size) noexcept
    {
        return size > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(size);
    }

protected:
    explicit CQVMessage_Generic(uint32_t code) noexcept : code_(code) {}
    CQVMessage_Generic(const CQVMessage_Generic&) = default;
    CQVMessage_Generic& operator=(const CQVMessage_Generic&) = default;

    /** Writes the whole message; the writer's base is the message's first byte
        and its end lies GetSize bytes behind it. Default: the plain head. */
    virtual bool WriteTo(ByteWriter& writer) const;
    /** Reads the whole message; the reader's base is the message's first byte.
        Default: the plain head. */
    virtual bool ReadFrom(ByteReader& reader);

    /** Writes code and GetSize as the plain head. */
    bool WritePlainHead(ByteWriter& writer) const;
    /** Reads the plain head into code and length. */
    bool ReadPlainHead(ByteReader& reader) noexcept;

    void SetCode(uint32_t code) noexcept { code_ = code; }
    void SetLength(uint16_t length) noexcept { length_ = length; }

private:
    uint32_t code_;
    uint16_t length_ = 0;
};

/** The base of the transaction messages (answered or matched by transaction
    id): the transaction head with the transaction id and the requester, the
    device that opened the transaction (a request carries its sender, the reply
    the same identity). Not thread-safe. */
class CQVMessage_Generic_Reply_Request : public CQVMessage_Generic
{
public:
    uint16_t GetTransactionID() const noexcept { return transactionId_; }
    void SetTransactionID(uint16_t transactionId) noexcept { transactionId_ = transactionId; }
    const QVNS::DeviceID& GetRequester() const noexcept { return requester_; }
    void SetRequester(const QVNS::DeviceID& requester) noexcept { requester_ = requester; }

    /** The transaction head alone: 18. */
    uint16_t GetSize() const override { return kTransactionHeadSize; }
    uint16_t GetMinimumLength() const override { return kTransactionHeadSize; }

protected:
    explicit CQVMessage_Generic_Reply_Request(uint32_t code) noexcept : CQVMessage_Generic(code) {}
    CQVMessage_Generic_Reply_Request(uint32_t code, uint16_t transactionId, const QVNS::DeviceID& requester) noexcept
        : CQVMessage_Generic(code), transactionId_(transactionId), requester_(requester) {}

    /** Default: the transaction head. */
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

    /** Writes code, GetSize, transaction id and requester as the transaction head. */
    bool WriteTransactionHead(ByteWriter& writer) const;
    /** Reads the transaction head into code, length, transaction id and requester. */
    bool ReadTransactionHead(ByteReader& reader) noexcept;

private:
    uint16_t transactionId_ = 0;
    QVNS::DeviceID requester_;
};

/** A transaction reply that carries one status byte behind the transaction head
    (19 bytes). Its own code is kCodeGenericReply (no family, no number); it
    also answers LM number 242, whose code it keeps as received. */
class CQVMessage_Generic_Reply : public CQVMessage_Generic_Reply_Request
{
public:
    /** For the parser: code kCodeGenericReply, every field zero. */
    CQVMessage_Generic_Reply() noexcept : CQVMessage_Generic_Reply_Request(kCodeGenericReply) {}
    /** A reply to transaction transactionId of requester, with status and code. */
    CQVMessage_Generic_Reply(uint16_t transactionId, const QVNS::DeviceID& requester, uint8_t status,
                             uint32_t code = kCodeGenericReply) noexcept
        : CQVMessage_Generic_Reply_Request(code, transactionId, requester), status_(status) {}

    uint8_t GetStatus() const noexcept { return status_; }
    void SetStatus(uint8_t status) noexcept { status_ = status; }

    uint16_t GetSize() const override { return kTransactionHeadSize + 1; }
    uint16_t GetMinimumLength() const override { return kTransactionHeadSize + 1; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint8_t status_ = 0;
};

} // namespace QVG
