#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/DeviceTypes.h"
#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"
#include "net/wire/CQVMessage_Generic.h"
#include "net/wire/DeviceDescriptionWords.h"
#include "net/wire/DeviceSearchRecords.h"

#include <cstdint>
#include <vector>

// SM messages that find devices and report their arrival, departure and
// renaming: the device enumeration (find first / last / next / previous, one
// device per reply, closed by a done reply), the filtered device search, the
// machine information and neighbourhood queries, and the declarations that the
// network manager forwards. Offsets in the comments count from the message's
// first byte; padding is written as zero and skipped unread.
//
// Every class has a default constructor for the parser (code set, fields zero
// or empty, transport addresses of kind none). The requests this host sends
// also have a value constructor (the transaction id and the requester first).
// Not thread-safe: a message belongs to one container, used by one thread at a
// time.

namespace QVG
{

// ---------------------------------------------------------------------------
// One device found by the enumeration or the filtered search
// ---------------------------------------------------------------------------

/** The fields that the enumeration reply and the filtered-search reply share
    behind their own leading field: the device, its parent (null for a root
    device) and the description words, which follow one another (52 bytes),
    then the name and the machine name, which each reply places and pads as
    its layout says. Not created on its own. */
class CQVMessage_SM_DeviceFoundReply : public CQVMessage_Generic_Reply_Request
{
public:
    const QVNS::DeviceID& GetDeviceID() const noexcept { return device_; }
    void SetDeviceID(const QVNS::DeviceID& device) noexcept { device_ = device; }
    const QVNS::DeviceID& GetParentID() const noexcept { return parent_; }
    void SetParentID(const QVNS::DeviceID& parent) noexcept { parent_ = parent; }
    const DeviceDescriptionWords& GetWords() const noexcept { return words_; }
    void SetWords(const DeviceDescriptionWords& words) noexcept { words_ = words; }
    /** The device's name. */
    const QVNS::UTF8String& GetName() const noexcept { return name_; }
    /** False, name empty, without memory. */
    bool SetName(const QVNS::UTF8String& name) noexcept { return name_.Copy(name); }
    /** The name of the machine that serves the device. */
    const QVNS::UTF8String& GetMachineName() const noexcept { return machineName_; }
    /** False, name empty, without memory. */
    bool SetMachineName(const QVNS::UTF8String& name) noexcept { return machineName_.Copy(name); }

protected:
    explicit CQVMessage_SM_DeviceFoundReply(uint32_t code) noexcept : CQVMessage_Generic_Reply_Request(code) {}

    /** The device, its parent and the description words, in that order. */
    bool WriteDevice(ByteWriter& writer) const noexcept;
    bool ReadDevice(ByteReader& reader) noexcept;

    // The texts, which the derived layouts place.
    QVNS::UTF8String name_;
    QVNS::UTF8String machineName_;

private:
    QVNS::DeviceID device_;
    QVNS::DeviceID parent_;
    DeviceDescriptionWords words_;
};

// ---------------------------------------------------------------------------
// Device enumeration
// ---------------------------------------------------------------------------

/** The layout that the four enumeration requests share (94 bytes):
    transaction head; pad to 4; 20 the enumeration record (73); 93 the 8-bit
    attempt number (1 for the first send, one more for each resend). */
class CQVMessage_SM_DeviceEnumerationRequest : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint16_t kSize = 94;

    const DeviceEnumerationRecord& GetRecord() const noexcept { return record_; }
    void SetRecord(const DeviceEnumerationRecord& record) noexcept { record_ = record; }
    uint8_t GetAttempt() const noexcept { return attempt_; }
    void SetAttempt(uint8_t attempt) noexcept { attempt_ = attempt; }

    uint16_t GetSize() const override { return kSize; }
    /** The whole fixed layout. */
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    /** Request mark, family SM and number; every field zero. */
    explicit CQVMessage_SM_DeviceEnumerationRequest(uint8_t number) noexcept;
    CQVMessage_SM_DeviceEnumerationRequest(uint8_t number, uint16_t transactionId, const QVNS::DeviceID& requester,
                                           const DeviceEnumerationRecord& record, uint8_t attempt) noexcept;

    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    DeviceEnumerationRecord record_;
    uint8_t attempt_ = 0;
};

/** The enumeration requests that start from a position of their own (find first, find last). */
class CQVMessage_SM_DeviceEnumerationStartRequest : public CQVMessage_SM_DeviceEnumerationRequest
{
public:
    static constexpr uint8_t kNumberFindFirst = 16;
    static constexpr uint8_t kNumberFindLast = 17;

    /** For the parser: the number (16 or 17) chooses the code; fields zero. */
    explicit CQVMessage_SM_DeviceEnumerationStartRequest(uint8_t number = kNumberFindFirst) noexcept
        : CQVMessage_SM_DeviceEnumerationRequest(number) {}
    /** A find-first request (always number 16) whose record is built from
        values as DeviceEnumerationRecord's value constructor builds it
        (second identity, seven 32-bit values, four 16-bit values, five booleans). */
    CQVMessage_SM_DeviceEnumerationStartRequest(uint16_t transactionId, const QVNS::DeviceID& requester,
                                                const QVNS::DeviceID& second,
                                                const uint32_t (&values)[DeviceEnumerationRecord::kValueCount],
                                                uint16_t firstShort, uint16_t secondShort, uint16_t thirdShort,
                                                uint16_t fourthShort, bool withMachineName, bool withName,
                                                bool third, bool fourth, bool fifth, uint8_t attempt) noexcept;
};

/** The enumeration requests that continue from a record a reply handed back (find next, find previous). */
class CQVMessage_SM_DeviceEnumerationContinueRequest : public CQVMessage_SM_DeviceEnumerationRequest
{
public:
    static constexpr uint8_t kNumberFindNext = 18;
    static constexpr uint8_t kNumberFindPrevious = 19;

    /** For the parser: the number (18 or 19) chooses the code; fields zero. */
    explicit CQVMessage_SM_DeviceEnumerationContinueRequest(uint8_t number = kNumberFindNext) noexcept
        : CQVMessage_SM_DeviceEnumerationRequest(number) {}

protected:
    /** A request with number (18 or 19), carrying a copy of record. */
    CQVMessage_SM_DeviceEnumerationContinueRequest(uint8_t number, uint16_t transactionId,
                                                   const QVNS::DeviceID& requester,
                                                   const DeviceEnumerationRecord& record, uint8_t attempt) noexcept
        : CQVMessage_SM_DeviceEnumerationRequest(number, transactionId, requester, record, attempt) {}
};

/** Find the first device after the record's position. Code 0x10042310. */
class CQVMessage_SM_DeviceEnumerationFindFirstRequest : public CQVMessage_SM_DeviceEnumerationStartRequest
{
public:
    static constexpr uint32_t kCode = 0x10042310;

    CQVMessage_SM_DeviceEnumerationFindFirstRequest() noexcept
        : CQVMessage_SM_DeviceEnumerationStartRequest(kNumberFindFirst) {}
    /** See CQVMessage_SM_DeviceEnumerationStartRequest's value constructor. */
    CQVMessage_SM_DeviceEnumerationFindFirstRequest(uint16_t transactionId, const QVNS::DeviceID& requester,
                                                    const QVNS::DeviceID& second,
                                                    const uint32_t (&values)[DeviceEnumerationRecord::kValueCount],
                                                    uint16_t firstShort, uint16_t secondShort, uint16_t thirdShort,
                                                    uint16_t fourthShort, bool withMachineName, bool withName,
                                                    bool third, bool fourth, bool fifth, uint8_t attempt) noexcept
        : CQVMessage_SM_DeviceEnumerationStartRequest(transactionId, requester, second, values, firstShort,
                                                      secondShort, thirdShort, fourthShort, withMachineName,
                                                      withName, third, fourth, fifth, attempt) {}
};

/** Find the last device. Code 0x10042311; parsed only. */
class CQVMessage_SM_DeviceEnumerationFindLastRequest : public CQVMessage_SM_DeviceEnumerationStartRequest
{
public:
    static constexpr uint32_t kCode = 0x10042311;

    CQVMessage_SM_DeviceEnumerationFindLastRequest() noexcept
        : CQVMessage_SM_DeviceEnumerationStartRequest(kNumberFindLast) {}
};

/** Find the device after the record's position. Code 0x10042312. */
class CQVMessage_SM_DeviceEnumerationFindNextRequest : public CQVMessage_SM_DeviceEnumerationContinueRequest
{
public:
    static constexpr uint32_t kCode = 0x10042312;

    CQVMessage_SM_DeviceEnumerationFindNextRequest() noexcept
        : CQVMessage_SM_DeviceEnumerationContinueRequest(kNumberFindNext) {}
    /** A request for transaction transactionId of requester with a copy of record. */
    CQVMessage_SM_DeviceEnumerationFindNextRequest(uint16_t transactionId, const QVNS::DeviceID& requester,
                                                   const DeviceEnumerationRecord& record, uint8_t attempt) noexcept
        : CQVMessage_SM_DeviceEnumerationContinueRequest(kNumberFindNext, transactionId, requester, record, attempt) {}
};

/** Find the device before the record's position. Code 0x10042313. */
class CQVMessage_SM_DeviceEnumerationFindPreviousRequest : public CQVMessage_SM_DeviceEnumerationContinueRequest
{
public:
    static constexpr uint32_t kCode = 0x10042313;

    CQVMessage_SM_DeviceEnumerationFindPreviousRequest() noexcept
        : CQVMessage_SM_DeviceEnumerationContinueRequest(kNumberFindPrevious) {}
    /** A request for transaction transactionId of requester with a copy of record. */
    CQVMessage_SM_DeviceEnumerationFindPreviousRequest(uint16_t transactionId, const QVNS::DeviceID& requester,
                                                       const DeviceEnumerationRecord& record, uint8_t attempt) noexcept
        : CQVMessage_SM_DeviceEnumerationContinueRequest(kNumberFindPrevious, transactionId, requester, record,
                                                         attempt) {}
};

/** One device found by the enumeration. Code 0x10022314; parsed only.

    Transaction head; pad to 4; 20 the record (73); pad to 4; 96 the device;
    106 its parent (null for a root device); 116 the description words (to 148);
    when the record's flags have kFlagWithName the name, then pad to 2; when
    they have kFlagWithMachineName the machine name. At least 148 bytes. A text
    the flags do not ask for stays empty. */
class CQVMessage_SM_DeviceEnumerationReply : public CQVMessage_SM_DeviceFoundReply
{
public:
    static constexpr uint32_t kCode = 0x10022314;
    static constexpr uint16_t kFixedSize = 148;

    CQVMessage_SM_DeviceEnumerationReply() noexcept : CQVMessage_SM_DeviceFoundReply(kCode) {}

    /** The record to hand to the next find-next or find-previous request; its
        flags decide which texts the message carries. */
    const DeviceEnumerationRecord& GetRecord() const noexcept { return record_; }
    void SetRecord(const DeviceEnumerationRecord& record) noexcept { record_ = record; }

    /** 148, plus the name (2 + n, rounded up to even) when the record asks for
        it, plus the machine name (2 + n) when the record asks for it. */
    uint16_t GetSize() const override;
    uint16_t GetMinimumLength() const override { return kFixedSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    DeviceEnumerationRecord record_;
};

/** The enumeration found nothing (more). Code 0x10022315: transaction head,
    18 the 8-bit status; 19 bytes. Parsed only. */
class CQVMessage_SM_DeviceEnumerationDoneReply : public CQVMessage_Generic_Reply
{
public:
    static constexpr uint32_t kCode = 0x10022315;

    CQVMessage_SM_DeviceEnumerationDoneReply() noexcept : CQVMessage_Generic_Reply(0, QVNS::DeviceID(), 0, kCode) {}
};

// ---------------------------------------------------------------------------
// Filtered device search
// ---------------------------------------------------------------------------

/** A filtered device search. Codes 0x10042316, 0x10042317 and 0x10042318
    (numbers 22, 23, 24: search from the start, onwards, backwards); one class
    serves the three and a parsed message keeps the code it came with.

    Transaction head; pad to 4; 20 the filter (100); 120 the 8-bit attempt
    number. 121 bytes, all of them needed to parse. */
class CQVMessage_SM_FilteredDeviceSearchRequest : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint32_t kCode = 0x10042316; ///< of number 22; 23 and 24 follow
    static constexpr uint8_t kNumberFirst = 22;
    static constexpr uint8_t kNumberNext = 23;
    static constexpr uint8_t kNumberPrevious = 24;
    static constexpr uint16_t kSize = 121;

    /** For the parser: number 22 until a message is read; fields zero. */
    explicit CQVMessage_SM_FilteredDeviceSearchRequest(uint8_t number = kNumberFirst) noexcept;
    /** A search with number 22, 23 or 24, carrying a copy of filter. */
    CQVMessage_SM_FilteredDeviceSearchRequest(uint16_t transactionId, const QVNS::DeviceID& requester, uint8_t number,
                                              const DeviceSearchFilter& filter, uint8_t attempt) noexcept;

    const DeviceSearchFilter& GetFilter() const noexcept { return filter_; }
    void SetFilter(const DeviceSearchFilter& filter) noexcept { filter_ = filter; }
    uint8_t GetAttempt() const noexcept { return attempt_; }
    void SetAttempt(uint8_t attempt) noexcept { attempt_ = attempt; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    DeviceSearchFilter filter_;
    uint8_t attempt_ = 0;
};

/** One device that matched a filtered search. Code 0x10022319; parsed only.

    Transaction head; pad to 4; 20 the machine address (8); pad to 4; 28 the
    device; 38 its parent; 48 the description words (to 80); the name; pad to 2;
    the machine name. At least 80 bytes before the texts, which must follow. */
class CQVMessage_SM_FilteredDeviceSearchReply : public CQVMessage_SM_DeviceFoundReply
{
public:
    static constexpr uint32_t kCode = 0x10022319;
    static constexpr uint16_t kFixedSize = 80;

    CQVMessage_SM_FilteredDeviceSearchReply() noexcept : CQVMessage_SM_DeviceFoundReply(kCode) {}

    /** The address of the network manager that serves the device. */
    const CTransportAddress& GetTransportAddress() const noexcept { return address_; }
    void SetTransportAddress(const CTransportAddress& address) noexcept { address_ = address; }

    /** 80, plus the name (2 + n, rounded up to even), plus the machine name (2 + n). */
    uint16_t GetSize() const override;
    uint16_t GetMinimumLength() const override { return kFixedSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    CTransportAddress address_;
};

/** The filtered search found nothing (more). Code 0x1002231A: transaction
    head, 18 the 8-bit status; 19 bytes. Parsed only. */
class CQVMessage_SM_FilteredDeviceSearchDoneReply : public CQVMessage_Generic_Reply
{
public:
    static constexpr uint32_t kCode = 0x1002231A;

    CQVMessage_SM_FilteredDeviceSearchDoneReply() noexcept
        : CQVMessage_Generic_Reply(0, QVNS::DeviceID(), 0, kCode) {}
};

// ---------------------------------------------------------------------------
// Machine queries (this host never sends them; it parses them when received)
// ---------------------------------------------------------------------------

/** Code 0x10042320: transaction head; 18 the 16-bit information kind; 20 a
    16-bit value (0 from the value constructor); 22 a transport address.
    30 bytes; 22 needed before the address, which must follow. */
class CQVMessage_SM_MachineInformationRequest : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint32_t kCode = 0x10042320;
    static constexpr uint16_t kSize = 30;

    CQVMessage_SM_MachineInformationRequest() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}
    /** A request for the information kind; the second value 0, the address of kind none. */
    CQVMessage_SM_MachineInformationRequest(uint16_t transactionId, const QVNS::DeviceID& requester,
                                            uint16_t kind) noexcept
        : CQVMessage_Generic_Reply_Request(kCode, transactionId, requester), kind_(kind) {}

    uint16_t GetKind() const noexcept { return kind_; }
    void SetKind(uint16_t kind) noexcept { kind_ = kind; }
    uint16_t GetSecondValue() const noexcept { return secondValue_; }
    void SetSecondValue(uint16_t value) noexcept { secondValue_ = value; }
    const CTransportAddress& GetTransportAddress() const noexcept { return address_; }
    void SetTransportAddress(const CTransportAddress& address) noexcept { address_ = address; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return 22; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint16_t kind_ = 0;
    uint16_t secondValue_ = 0;
    CTransportAddress address_;
};

/** Code 0x10022320: transaction head; 18 the 16-bit information kind K;
    20 the first transport address; a second one when K & 7 is 1 or 2; pad to
    4; then a block chosen by K & 0xFF8:
      8:        two 32-bit, four 16-bit; the text; pad to 2; a final 16-bit
                value, read only when its 2 bytes are there;
      16:       six 32-bit (three pairs), one 16-bit; the text;
      24 or 32: six 32-bit, one 16-bit, one 8-bit, an 8-bit 0; the text;
      other:    the text alone.
    The block's fields share one store: values (32-bit, in order), shorts
    (16-bit, in order) and the 8-bit value. At least 20 bytes, then each
    address and the block must be there. The size is computed once and cached
    until a field changes. */
class CQVMessage_SM_MachineInformationReply : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint32_t kCode = 0x10022320;
    static constexpr uint32_t kBlockValueCount = 6;
    static constexpr uint32_t kBlockShortCount = 4;

    CQVMessage_SM_MachineInformationReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    uint16_t GetKind() const noexcept { return kind_; }
    void SetKind(uint16_t kind) noexcept;
    /** True when the kind carries a second address (K & 7 is 1 or 2). */
    bool HasSecondAddress() const noexcept;
    /** K & 0xFF8: which block follows the addresses. */
    uint16_t GetBlockKind() const noexcept { return static_cast<uint16_t>(kind_ & 0xFF8); }

    const CTransportAddress& GetFirstAddress() const noexcept { return firstAddress_; }
    void SetFirstAddress(const CTransportAddress& address) noexcept { firstAddress_ = address; }
    const CTransportAddress& GetSecondAddress() const noexcept { return secondAddress_; }
    void SetSecondAddress(const CTransportAddress& address) noexcept { secondAddress_ = address; }
    /** 32-bit block value i (0 for i past the store). */
    uint32_t GetBlockValue(uint32_t i) const noexcept { return i < kBlockValueCount ? blockValues_[i] : 0; }
    void SetBlockValue(uint32_t i, uint32_t value) noexcept;
    /** 16-bit block value i (0 for i past the store). */
    uint16_t GetBlockShort(uint32_t i) const noexcept { return i < kBlockShortCount ? blockShorts_[i] : 0; }
    void SetBlockShort(uint32_t i, uint16_t value) noexcept;
    uint8_t GetBlockByte() const noexcept { return blockByte_; }
    void SetBlockByte(uint8_t value) noexcept { blockByte_ = value; }
    const QVNS::UTF8String& GetText() const noexcept { return text_; }
    /** False, text empty, without memory. */
    bool SetText(const QVNS::UTF8String& text) noexcept;
    /** The final 16-bit value of block 8 (0 when it was not received). */
    uint16_t GetFinalValue() const noexcept { return finalValue_; }
    void SetFinalValue(uint16_t value) noexcept { finalValue_ = value; }

    /** 28 (36 with the second address), plus 16 + text rounded up to even + 2
        for block 8, 26 + text for 16, 28 + text for 24 and 32, the text alone
        otherwise (a text counts 2 + n). Cached. */
    uint16_t GetSize() const override;
    /** More than 19 bytes. */
    uint16_t GetMinimumLength() const override { return 20; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint32_t ComputeSize() const noexcept;
    void FieldChanged() noexcept { sizeValid_ = false; }

    uint16_t kind_ = 0;
    CTransportAddress firstAddress_;
    CTransportAddress secondAddress_;
    uint32_t blockValues_[kBlockValueCount] = {};
    uint16_t blockShorts_[kBlockShortCount] = {};
    uint8_t blockByte_ = 0;
    QVNS::UTF8String text_;
    uint16_t finalValue_ = 0;
    mutable uint16_t cachedSize_ = 0;
    mutable bool sizeValid_ = false;
};

/** Code 0x10042331: transaction head, 18 an 8-bit value; 19 bytes. */
class CQVMessage_SM_MachineNeighbourhoodRequest : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint32_t kCode = 0x10042331;
    static constexpr uint16_t kSize = 19;

    CQVMessage_SM_MachineNeighbourhoodRequest() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    uint8_t GetValue() const noexcept { return value_; }
    void SetValue(uint8_t value) noexcept { value_ = value; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint8_t value_ = 0;
};

/** Code 0x10022331: transaction head; 18 a transport address; 26 the 8-bit
    count of the first list and its addresses; the 8-bit count of the second
    list and its addresses. 28 + 8 per address; more than 26 bytes, and each
    count is checked against the bytes left before anything is allocated. */
class CQVMessage_SM_MachineNeighbourhoodReply : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint32_t kCode = 0x10022331;
    /** An 8-bit count: the most addresses a list can carry. */
    static constexpr uint32_t kMaxListCount = 255;

    CQVMessage_SM_MachineNeighbourhoodReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}

    const CTransportAddress& GetTransportAddress() const noexcept { return address_; }
    void SetTransportAddress(const CTransportAddress& address) noexcept { address_ = address; }
    const std::vector<CTransportAddress>& GetFirstList() const noexcept { return firstList_; }
    const std::vector<CTransportAddress>& GetSecondList() const noexcept { return secondList_; }
    /** Appends to a list; false, list unchanged, when it is full or memory runs out. */
    bool AddToFirstList(const CTransportAddress& address) noexcept { return Add(firstList_, address); }
    bool AddToSecondList(const CTransportAddress& address) noexcept { return Add(secondList_, address); }

    uint16_t GetSize() const override;
    uint16_t GetMinimumLength() const override { return 27; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    static bool Add(std::vector<CTransportAddress>& list, const CTransportAddress& address) noexcept;
    /** Reads an 8-bit count and that many addresses; tail is the number of bytes
        that must remain behind the list. */
    static bool ReadList(ByteReader& reader, std::vector<CTransportAddress>& list, uint32_t tail) noexcept;

    CTransportAddress address_;
    std::vector<CTransportAddress> firstList_;
    std::vector<CTransportAddress> secondList_;
};

// ---------------------------------------------------------------------------
// Declarations forwarded by the network manager (plain head)
// ---------------------------------------------------------------------------

/** A device was declared. Codes 0x100023F0, 0x100023F1 and 0x100023F4
    (numbers 240, 241, 244: the declaration kinds 0, 1 and 2); a parsed
    message keeps the code it came with.

    Head; 6 the device; 16 its parent (null for a root device); pad to 4;
    28 the description words (to 60); the name; pad to 2; the machine name;
    pad to 2; the machine address (8). 60 bytes and both texts are needed; the
    address may be missing, and then reads as kind none. */
class CQVMessage_SM_DeviceDeclarationXXX : public CQVMessage_Generic
{
public:
    static constexpr uint32_t kCode = 0x100023F0; ///< of number 240
    static constexpr uint8_t kNumberKind0 = 240;
    static constexpr uint8_t kNumberKind1 = 241;
    static constexpr uint8_t kNumberKind2 = 244;
    static constexpr uint16_t kFixedSize = 60;

    /** For the parser: number 240 until a message is read; fields zero. */
    explicit CQVMessage_SM_DeviceDeclarationXXX(uint8_t number = kNumberKind0) noexcept;

    /** The declared device's identity. */
    const QVNS::DeviceID& GetDeviceID() const noexcept { return device_; }
    void SetDeviceID(const QVNS::DeviceID& device) noexcept { device_ = device; }
    const QVNS::DeviceID& GetParentID() const noexcept { return parent_; }
    void SetParentID(const QVNS::DeviceID& parent) noexcept { parent_ = parent; }
    const DeviceDescriptionWords& GetWords() const noexcept { return words_; }
    void SetWords(const DeviceDescriptionWords& words) noexcept { words_ = words; }
    /** A copy of the device's name (empty without memory). */
    QVNS::UTF8String GetName() const noexcept { return name_; }
    /** False, name empty, without memory. */
    bool SetName(const QVNS::UTF8String& name) noexcept { return name_.Copy(name); }
    /** A copy of the machine name (empty without memory). */
    QVNS::UTF8String GetSecondName() const noexcept { return secondName_; }
    /** False, name empty, without memory. */
    bool SetSecondName(const QVNS::UTF8String& name) noexcept { return secondName_.Copy(name); }
    /** A copy of the machine address (kind none when the message had none). */
    CTransportAddress GetTransportAddress() const noexcept { return address_; }
    void SetTransportAddress(const CTransportAddress& address) noexcept { address_ = address; }

    /** 68 plus, for each text, 2 + n rounded up to even. */
    uint16_t GetSize() const override;
    uint16_t GetMinimumLength() const override { return kFixedSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    QVNS::DeviceID device_;
    QVNS::DeviceID parent_;
    DeviceDescriptionWords words_;
    QVNS::UTF8String name_;
    QVNS::UTF8String secondName_;
    CTransportAddress address_;
};

/** A device has gone. Code 0x100023F2: head; 6 the device; 16 the 16-bit reason. 18 bytes. */
class CQVMessage_SM_DeviceDiscarded : public CQVMessage_Generic
{
public:
    static constexpr uint32_t kCode = 0x100023F2;
    static constexpr uint16_t kSize = 18;

    CQVMessage_SM_DeviceDiscarded() noexcept : CQVMessage_Generic(kCode) {}

    const QVNS::DeviceID& GetDeviceID() const noexcept { return device_; }
    void SetDeviceID(const QVNS::DeviceID& device) noexcept { device_ = device; }
    uint16_t GetReason() const noexcept { return reason_; }
    void SetReason(uint16_t reason) noexcept { reason_ = reason; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    QVNS::DeviceID device_;
    uint16_t reason_ = 0;
};

/** A device took another identity. Code 0x100023F3: head; 6 the old identity;
    16 the new identity. 26 bytes. */
class CQVMessage_SM_DeviceIdentityChanged : public CQVMessage_Generic
{
public:
    static constexpr uint32_t kCode = 0x100023F3;
    static constexpr uint16_t kSize = 26;

    CQVMessage_SM_DeviceIdentityChanged() noexcept : CQVMessage_Generic(kCode) {}

    const QVNS::DeviceID& GetOldDeviceID() const noexcept { return oldDevice_; }
    void SetOldDeviceID(const QVNS::DeviceID& device) noexcept { oldDevice_ = device; }
    const QVNS::DeviceID& GetNewDeviceID() const noexcept { return newDevice_; }
    void SetNewDeviceID(const QVNS::DeviceID& device) noexcept { newDevice_ = device; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    QVNS::DeviceID oldDevice_;
    QVNS::DeviceID newDevice_;
};

} // namespace QVG
