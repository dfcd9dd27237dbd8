#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/Span.h"
#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"
#include "net/wire/CQVMessage_Generic.h"

#include <cstdint>
#include <memory>

// The device-information pair of the SM family (number 1): one request that
// asks a device about itself or one of its objects, and one reply whose
// optional fields a presence word selects. Both carry the transaction head.

namespace QVG
{

/** Asks a device about itself, an input, output or controller, a destination, a
    property or a parameter (SM 1, request mark; 52 bytes).

    Layout: transaction head, 16-bit info code, four 16-bit arguments, SectionID
    (10), ParameterID (8), three 16-bit words written as zero. The arguments'
    meaning depends on the info code (object ID, navigation start, index, name
    kind, property code, offset). Not thread-safe: one thread at a time. */
class CQVMessage_SM_GetDeviceInfoRequest : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x10042301;
    static constexpr uint16_t kSize = 52;
    /** The three trailing words may be absent. */
    static constexpr uint16_t kMinimumLength = 46;

    /** For the parser: code set, every field zero. */
    CQVMessage_SM_GetDeviceInfoRequest() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}
    /** A request of transaction transactionId from requester (the asking device). */
    CQVMessage_SM_GetDeviceInfoRequest(uint16_t transactionId, const QVNS::DeviceID& requester,
                                       uint16_t infoCode, uint16_t argument1, uint16_t argument2,
                                       uint16_t argument3, uint16_t argument4, const QVNS::SectionID& section,
                                       const QVNS::ParameterID& parameter) noexcept;

    uint16_t GetInfoCode() const noexcept { return infoCode_; }
    uint16_t GetArgument1() const noexcept { return arguments_[0]; }
    uint16_t GetArgument2() const noexcept { return arguments_[1]; }
    uint16_t GetArgument3() const noexcept { return arguments_[2]; }
    uint16_t GetArgument4() const noexcept { return arguments_[3]; }
    /** Arguments 2 (low half) and 3 (high half) as one 32-bit value: the offset
        that the binary-property continuation (info code 1832) carries. */
    uint32_t GetArguments2And3() const noexcept
    {
        return static_cast<uint32_t>(arguments_[1]) | (static_cast<uint32_t>(arguments_[2]) << 16);
    }
    const QVNS::SectionID& GetSectionID() const noexcept { return section_; }
    const QVNS::ParameterID& GetParameterID() const noexcept { return parameter_; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kMinimumLength; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    uint16_t infoCode_ = 0;
    uint16_t arguments_[4] = {};
    QVNS::SectionID section_;
    QVNS::ParameterID parameter_;
};

/** Answers a device-information request (SM 1, reply mark).

    The presence word's bits 0-6 are the reply kind, bit 7 announces the byte
    block and bits 8-31 one optional field each (the kField... constants); only
    present fields go to the wire. Each SetKindN setter stores its fields, sets
    the presence word to kPresenceKindN and marks the size dirty; askers
    recognise a kind by comparing the whole presence word with its constant,
    and any other word counts as an answer without data. The default presence
    word 0 is the empty answer (no optional field).

    The size depends on the texts and lists, so GetSize computes it once and
    caches it until a setter changes a field.

    The reply owns every text, list and block. Not thread-safe: one thread at a
    time (the protocol thread under the core lock, in practice). */
class CQVMessage_SM_GetDeviceInfoReply : public CQVMessage_Generic_Reply_Request
{
  public:
    static constexpr uint32_t kCode = 0x10022301;
    /** Head, pad and presence word. */
    static constexpr uint16_t kMinimumLength = 24;
    /** The list-form and chunk answers keep the reply within this many bytes. */
    static constexpr uint32_t kSizeLimit = 1024;

    // Presence word: the kind and the field bits.
    static constexpr uint32_t kKindMask = 0x0000007F;
    static constexpr uint32_t kFieldByteBlock = 0x00000080; ///< 16-bit n, n bytes
    static constexpr uint32_t kFieldText1 = 0x00000100;
    static constexpr uint32_t kFieldText2 = 0x00000200;
    static constexpr uint32_t kFieldText3 = 0x00000400;
    static constexpr uint32_t kFieldText4 = 0x00000800;
    static constexpr uint32_t kFieldDeviceID = 0x00001000;
    static constexpr uint32_t kFieldPairB = 0x00002000;  ///< two 32-bit values
    static constexpr uint32_t kFieldPairC = 0x00004000;  ///< two 32-bit values
    static constexpr uint32_t kFieldTriple = 0x00008000; ///< three 32-bit values
    static constexpr uint32_t kFieldWordX = 0x00010000;  ///< word X and, at the end, the transport address
    static constexpr uint32_t kFieldWord1 = 0x00020000;
    static constexpr uint32_t kFieldWord2 = 0x00040000;
    static constexpr uint32_t kFieldWord3 = 0x00080000;
    static constexpr uint32_t kFieldWord4 = 0x00100000;
    static constexpr uint32_t kFieldWord5 = 0x00200000;
    static constexpr uint32_t kFieldWord6 = 0x00400000;
    static constexpr uint32_t kFieldPairA = 0x00800000; ///< two 32-bit values
    static constexpr uint32_t kFieldValue1 = 0x01000000;
    static constexpr uint32_t kFieldValue2 = 0x02000000;
    static constexpr uint32_t kFieldValue3 = 0x04000000;
    static constexpr uint32_t kFieldParameterID = 0x08000000;
    static constexpr uint32_t kFieldSectionID = 0x10000000;
    static constexpr uint32_t kFieldControllerInfo = 0x20000000;
    static constexpr uint32_t kFieldList = 0x40000000;     ///< 16-bit count n, n 16-bit values
    static constexpr uint32_t kFieldTextList = 0x80000000; ///< 16-bit count n, n texts

    // The presence word of each reply kind (what SetKindN sets).
    static constexpr uint32_t kPresenceKind1 = 0x00020101;  ///< a name
    static constexpr uint32_t kPresenceKind2 = 0x0001F302;  ///< the device information
    static constexpr uint32_t kPresenceKind3 = 0x10024303;  ///< an output
    static constexpr uint32_t kPresenceKind4 = 0x10022104;  ///< an input
    static constexpr uint32_t kPresenceKind5 = 0x001E1005;  ///< a (recording) destination of an output
    static constexpr uint32_t kPresenceKind22 = 0x00020116; ///< a text property
    static constexpr uint32_t kPresenceKind23 = 0x00820017; ///< a numeric property
    static constexpr uint32_t kPresenceKind24 = 0x187E0F18; ///< modifier parameter information
    static constexpr uint32_t kPresenceKind25 = 0x187E0119; ///< selector parameter information
    static constexpr uint32_t kPresenceKind26 = 0x181E011A; ///< text parameter information
    static constexpr uint32_t kPresenceKind30 = 0x0F00001E; ///< the data type of a modifier parameter
    static constexpr uint32_t kPresenceKind31 = 0x000E011F; ///< one value text of a selector parameter
    static constexpr uint32_t kPresenceKind32 = 0x303E0320; ///< a controller
    static constexpr uint32_t kPresenceKind33 = 0x00060121; ///< one item of an index list
    static constexpr uint32_t kPresenceKind34 = 0xC0060022; ///< several value texts of a selector parameter
    static constexpr uint32_t kPresenceKind35 = 0x80060023; ///< several items of an index list
    static constexpr uint32_t kPresenceKind36 = 0x08000124; ///< the path of a parameter
    static constexpr uint32_t kPresenceKind37 = 0x000221A5; ///< a chunk of a binary property

    /** For the parser: code set, everything empty, transport address of kind none. */
    CQVMessage_SM_GetDeviceInfoReply() noexcept : CQVMessage_Generic_Reply_Request(kCode) {}
    /** An empty reply to transaction transactionId of requester (the asking device). */
    CQVMessage_SM_GetDeviceInfoReply(uint16_t transactionId, const QVNS::DeviceID& requester) noexcept
        : CQVMessage_Generic_Reply_Request(kCode, transactionId, requester)
    {
    }
    CQVMessage_SM_GetDeviceInfoReply(const CQVMessage_SM_GetDeviceInfoReply&) = delete;
    CQVMessage_SM_GetDeviceInfoReply& operator=(const CQVMessage_SM_GetDeviceInfoReply&) = delete;
    ~CQVMessage_SM_GetDeviceInfoReply() override;

    // Setters. Texts are C strings (none gives an empty text) and are copied; a
    // setter returns false when a text or list cannot be stored (no memory, a
    // text longer than a text can be), the presence word being set regardless.

    /** Kind 1, a name: word 1 the name kind asked, text 1 the name. */
    bool SetKind1(uint16_t nameKind, const char* name) noexcept;
    /** Kind 2, the device information. DeviceID = the answering device's parent
        (null for a root device); pair B = (input flags, aggregate input flags);
        pair C = (output flags, aggregate output flags); triple = (device flags,
        aggregate flags, device type word); word X = group mask; text 1 = name;
        text 2 = machine name; transport address = machine address. */
    bool SetKind2(const QVNS::DeviceID& parent, uint32_t inputFlags, uint32_t outputFlags,
                  uint32_t deviceFlags, uint32_t aggregateInputFlags, uint32_t aggregateOutputFlags,
                  uint32_t aggregateFlags, uint32_t deviceTypeWord, uint32_t groupMask, const char* name,
                  const char* machineName, const CTransportAddress& machineAddress) noexcept;
    /** Kind 3, an output: word 1 its ID, text 1 its name, pair C's first word its
        type word, SectionID its section, text 2 a second text. */
    bool SetKind3(uint16_t outputId, const char* name, uint32_t typeWord, const QVNS::SectionID& section,
                  const char* text2) noexcept;
    /** Kind 4, an input: word 1 its ID, text 1 its name, pair B's first word its
        type word, SectionID its section. */
    bool SetKind4(uint16_t inputId, const char* name, uint32_t typeWord,
                  const QVNS::SectionID& section) noexcept;
    /** Kind 5, a destination: word 1 the output ID, word 2 the destination's index,
        DeviceID (taken from destination) and word 3 the destination endpoint,
        word 4 its disabled flag. */
    bool SetKind5(uint16_t outputId, uint16_t index, const QVNS::Endpoint& destination,
                  uint16_t endpointNumber, uint8_t disabled) noexcept;
    /** Kind 22, a text property: word 1 the property code, text 1 the text. */
    bool SetKind22(uint16_t propertyCode, const char* text) noexcept;
    /** Kind 23, a numeric property: word 1 the property code, pair A its two value words. */
    bool SetKind23(uint16_t propertyCode, uint32_t value1, uint32_t value2) noexcept;
    /** Kind 24, modifier parameter information. */
    bool SetKind24(const QVNS::SectionID& section, const QVNS::ParameterID& parameter, const char* text1,
                   uint16_t word1, uint16_t word2, const char* text2, const char* text3, const char* text4,
                   uint16_t word3, uint16_t word4, uint16_t word5, uint16_t word6) noexcept;
    /** Kind 25, selector parameter information (note word 6 before words 3 to 5). */
    bool SetKind25(const QVNS::SectionID& section, const QVNS::ParameterID& parameter, const char* text1,
                   uint16_t word1, uint16_t word2, uint16_t word6, uint16_t word3, uint16_t word4,
                   uint16_t word5) noexcept;
    /** Kind 26, text parameter information. */
    bool SetKind26(const QVNS::SectionID& section, const QVNS::ParameterID& parameter, const char* text1,
                   uint16_t word1, uint16_t word2, uint16_t word3, uint16_t word4) noexcept;
    /** Kind 30, the data type of a modifier parameter: ParameterID, values 1 to 3. */
    bool SetKind30(const QVNS::ParameterID& parameter, const QVNS::Value& value1, const QVNS::Value& value2,
                   const QVNS::Value& value3) noexcept;
    /** Kind 31, one value text of a selector parameter (note word 3 first). */
    bool SetKind31(uint16_t word3, uint16_t word1, uint16_t word2, const char* text1) noexcept;
    /** Kind 32, a controller: word 1 its ID, text 1 its name, ControllerInfo its assignment. */
    bool SetKind32(uint16_t word1, const char* text1, uint16_t word2, const QVNS::SectionID& section,
                   const char* text2, uint16_t word3, uint16_t word4, uint16_t word5,
                   const QVNS::ControllerInfo& assignment) noexcept;
    /** Kind 33, one item of an index list. */
    bool SetKind33(uint16_t word1, uint16_t word2, const char* text1) noexcept;
    /** Kind 34, several value texts of a selector parameter: clears both lists,
        then stores the first entry of the 16-bit list and the text list. */
    bool SetKind34(uint16_t word1, uint16_t word2, uint16_t firstValue, const char* firstText) noexcept;
    /** Kind 35, several items of an index list: clears the lists, then stores the first text. */
    bool SetKind35(uint16_t word1, uint16_t word2, const char* firstText) noexcept;
    /** Kind 36, the path of a parameter. */
    bool SetKind36(const QVNS::ParameterID& parameter, const char* path) noexcept;
    /** Kind 37, a chunk of a binary property: word 1 the property code, text 1 its
        name, pair B = (total length, offset). Clears the lists and allocates a
        byte block of min(total - offset, kSizeLimit - the reply's size) bytes.
        Returns that capacity: 0 when nothing is left (an offset at or past the
        total, or a reply already at the limit) or without memory. Fill it with
        FillBinaryChunk. */
    uint32_t SetKind37(uint16_t propertyCode, const char* name, uint32_t totalLength,
                       uint32_t offset) noexcept;

    /** Kind 34: appends a value and its text. False, reply unchanged, when the
        reply would pass kSizeLimit bytes or without memory. */
    [[nodiscard]] bool AppendListItem(uint16_t value, const char* text) noexcept;
    /** Kind 35: appends a text. False, reply unchanged, when the reply would pass
        kSizeLimit bytes or without memory. */
    [[nodiscard]] bool AppendListText(const char* text) noexcept;
    /** Kind 37: copies n bytes into the block that SetKind37 allocated and sets
        its size to n; false, block unchanged, when n exceeds its capacity. */
    [[nodiscard]] bool FillBinaryChunk(const uint8_t* bytes, uint32_t n) noexcept;

    // Getters: the fields as set or as received. A field whose bit is clear
    // holds what it held before (empty or zero for a parsed reply).

    uint32_t GetPresence() const noexcept { return presence_; }
    /** The reply kind: bits 0-6 of the presence word. */
    uint8_t GetKind() const noexcept { return static_cast<uint8_t>(presence_ & kKindMask); }
    const QVNS::UTF8String& GetText1() const noexcept { return texts_[0]; }
    const QVNS::UTF8String& GetText2() const noexcept { return texts_[1]; }
    const QVNS::UTF8String& GetText3() const noexcept { return texts_[2]; }
    const QVNS::UTF8String& GetText4() const noexcept { return texts_[3]; }
    const QVNS::DeviceID& GetDeviceID() const noexcept { return deviceId_; }
    uint32_t GetPairA1() const noexcept { return pairA_[0]; }
    uint32_t GetPairA2() const noexcept { return pairA_[1]; }
    uint32_t GetPairB1() const noexcept { return pairB_[0]; }
    uint32_t GetPairB2() const noexcept { return pairB_[1]; }
    uint32_t GetPairC1() const noexcept { return pairC_[0]; }
    uint32_t GetPairC2() const noexcept { return pairC_[1]; }
    uint32_t GetTriple1() const noexcept { return triple_[0]; }
    uint32_t GetTriple2() const noexcept { return triple_[1]; }
    uint32_t GetTriple3() const noexcept { return triple_[2]; }
    uint32_t GetWordX() const noexcept { return wordX_; }
    uint16_t GetWord1() const noexcept { return words_[0]; }
    uint16_t GetWord2() const noexcept { return words_[1]; }
    uint16_t GetWord3() const noexcept { return words_[2]; }
    uint16_t GetWord4() const noexcept { return words_[3]; }
    uint16_t GetWord5() const noexcept { return words_[4]; }
    uint16_t GetWord6() const noexcept { return words_[5]; }
    const QVNS::Value& GetValue1() const noexcept { return values_[0]; }
    const QVNS::Value& GetValue2() const noexcept { return values_[1]; }
    const QVNS::Value& GetValue3() const noexcept { return values_[2]; }
    const QVNS::SectionID& GetSectionID() const noexcept { return section_; }
    const QVNS::ParameterID& GetParameterID() const noexcept { return parameter_; }
    const QVNS::ControllerInfo& GetControllerInfo() const noexcept { return controller_; }
    const CTransportAddress& GetTransportAddress() const noexcept { return address_; }
    /** The 16-bit list (kind 34's values). Owned by the reply. */
    Span<const uint16_t> GetList() const noexcept { return Span<const uint16_t>(list_.get(), listCount_); }
    /** The text list (kinds 34 and 35). Owned by the reply. */
    Span<const QVNS::UTF8String> GetTextList() const noexcept
    {
        return Span<const QVNS::UTF8String>(textList_.get(), textListCount_);
    }
    /** The byte block (kind 37's chunk). Owned by the reply. */
    Span<const uint8_t> GetBinaryChunk() const noexcept
    {
        return Span<const uint8_t>(block_.get(), blockSize_);
    }
    /** Bytes that FillBinaryChunk may put into the block. */
    uint32_t GetBinaryCapacity() const noexcept { return blockCapacity_; }

    /** Bytes written; computed once and cached until a field changes. */
    uint16_t GetSize() const override;
    uint16_t GetMinimumLength() const override { return kMinimumLength; }

  protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

  private:
    bool Has(uint32_t field) const noexcept { return (presence_ & field) != 0; }
    /** Sets the presence word and marks the size dirty. */
    void SetPresence(uint32_t presence) noexcept;
    /** Frees both lists and the byte block. */
    void ClearLists() noexcept;
    /** The 32-bit size (GetSize before clamping), cached. */
    uint32_t ComputedSize() const noexcept;
    /** Walks the wire order after the transaction head; Sink counts or writes. */
    template <class Sink> void Lay(Sink& sink) const;
    /** Every field back to its default (before a read). */
    void ClearFields() noexcept;
    bool ReadBody(ByteReader& reader) noexcept;
    bool ReadLists(ByteReader& reader) noexcept;
    /** Appends text to the text list and, unless value is none, value to the
        16-bit list; with checkLimit refuses what would pass kSizeLimit. False,
        lists unchanged, when refused or without memory. */
    bool Push(const uint16_t* value, const char* text, bool checkLimit) noexcept;
    bool ReserveList(uint32_t needed) noexcept;
    bool ReserveTextList(uint32_t needed) noexcept;

    uint32_t presence_ = 0;
    mutable uint32_t cachedSize_ = 0;
    uint32_t pairA_[2] = {};
    QVNS::UTF8String texts_[4];
    QVNS::DeviceID deviceId_;
    QVNS::Value values_[3];
    QVNS::SectionID section_;
    QVNS::ParameterID parameter_;
    uint32_t wordX_ = 0;
    uint32_t pairB_[2] = {};
    uint32_t pairC_[2] = {};
    uint32_t triple_[3] = {};
    uint16_t words_[6] = {};
    uint16_t listCount_ = 0;
    uint16_t listCapacity_ = 0;
    std::unique_ptr<uint16_t[]> list_;
    uint16_t textListCount_ = 0;
    uint16_t textListCapacity_ = 0;
    std::unique_ptr<QVNS::UTF8String[]> textList_;
    uint32_t blockSize_ = 0;
    uint32_t blockCapacity_ = 0;
    std::unique_ptr<uint8_t[]> block_;
    CTransportAddress address_;
    QVNS::ControllerInfo controller_;
    mutable bool sizeDirty_ = true;
};

} // namespace QVG
