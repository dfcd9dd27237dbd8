/*
 * Encodes and decodes a device-info request and its reply, whose contents vary with a bit mask at
 * the front of the body. A setter for one kind of answer fills fields and then sets the mask; list
 * kinds are then extended entry by entry, and the binary kind is filled in a second call once its
 * buffer size is known. One layout template drives both the size count and the writing, while the
 * reading code repeats the same steps by hand, so a change to either must be made in both. The
 * computed size is cached until a change marks it stale, and the appending calls use it to stay
 * within the size limit.
 */
#include "net/wire/SMDeviceInfoMessages.h"

#include "net/types/WireFields.h"
#include "net/wire/MessageClassTable.h"

#include <cstring>
#include <new>
#include <utility>

namespace QVG
{

namespace
{

/** The lists start with room for this many entries and grow by as many. */
constexpr uint32_t kListGrowth = 10;
/** The three trailing words of the request, written as zero and never looked at. */
constexpr uint16_t kRequestTrailerSize = 6;

/** Copies text into target; on failure (no memory, too long) target is emptied
    instead of keeping a previous answer's text. */
bool StoreText(QVNS::UTF8String& target, const char* text) noexcept
{
    if (target.AssignText(text))
        return true;
    target.Clear();
    return false;
}

/** True when every text was stored. The arguments are all evaluated first, so
    a failed text does not keep the texts after it from being stored. */
template <class... Results>
bool AllStored(Results... results) noexcept
{
    // The order in which the calls behind the arguments run is unspecified, which does not matter
    // because each one stores into a text of its own.
    return (results && ...);
}

/** Counts the bytes that the reply's layout writes. Counted from the message's
    first byte, which the container keeps 4-aligned, like the writer's padding;
    in 64 bits, so that no list can wrap the sum. */
class SizeSink
{
  public:
    // The sink must offer the same methods as WriteSink, since the layout template is compiled
    // against both. A step added to one needs its counterpart in the other with the same byte
    // count.
    explicit SizeSink(uint32_t start) noexcept : offset_(start) {}

    // Rounds up to the next multiple: offset 13 with alignment 4 gives (13 + 3) / 4 * 4 = 16,
    // while 16 stays 16. The alignment must not be zero.
    void Align(uint32_t alignment) noexcept { offset_ = (offset_ + alignment - 1) / alignment * alignment; }
    void U16(uint16_t) noexcept { offset_ += 2; }
    void U32(uint32_t) noexcept { offset_ += 4; }
    void Text(const QVNS::UTF8String& text) noexcept { offset_ += TextWireSize(text); }
    void Device(const QVNS::DeviceID&) noexcept { offset_ += kDeviceIDWireSize; }
    void Section(const QVNS::SectionID&) noexcept { offset_ += kSectionIDWireSize; }
    void Parameter(const QVNS::ParameterID&) noexcept { offset_ += kParameterIDWireSize; }
    void Value(const QVNS::Value&) noexcept { offset_ += kValueWireSize; }
    void Controller(const QVNS::ControllerInfo&) noexcept { offset_ += kControllerInfoWireSize; }
    void Address(const CTransportAddress&) noexcept { offset_ += CTransportAddress::kWireSize; }
    void Bytes(const uint8_t*, uint32_t n) noexcept { offset_ += n; }

    uint32_t Size() const noexcept
    {
        // A sum too large for 32 bits is held at the maximum, so it still compares as over the
        // limit instead of looking small.
        return offset_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(offset_);
    }

  private:
    uint64_t offset_;
};

/** Writes the reply's layout through a bounded writer, which latches a failure. */
class WriteSink
{
  public:
    // Keeps a reference, so the writer must outlive the sink. Failures are not reported here; the
    // caller asks the writer once the whole layout has run.
    explicit WriteSink(ByteWriter& writer) noexcept : writer_(writer) {}

    void Align(uint32_t alignment) noexcept { writer_.Align(alignment); }
    void U16(uint16_t value) noexcept { writer_.WriteU16(value); }
    void U32(uint32_t value) noexcept { writer_.WriteU32(value); }
    void Text(const QVNS::UTF8String& text) noexcept { WriteUTF8String(writer_, text); }
    void Device(const QVNS::DeviceID& id) noexcept { WriteDeviceID(writer_, id); }
    void Section(const QVNS::SectionID& section) noexcept { WriteSectionID(writer_, section); }
    void Parameter(const QVNS::ParameterID& parameter) noexcept { WriteParameterID(writer_, parameter); }
    void Value(const QVNS::Value& value) noexcept { WriteValue(writer_, value); }
    void Controller(const QVNS::ControllerInfo& info) noexcept { WriteControllerInfo(writer_, info); }
    void Address(const CTransportAddress& address) noexcept { address.Serialize(writer_); }
    void Bytes(const uint8_t* bytes, uint32_t n) noexcept
    {
        // An empty block has no array behind it, so its null pointer is kept away from the writer.
        if (n != 0)
            writer_.WriteBytes(bytes, n);
    }

  private:
    ByteWriter& writer_;
};

// Position i here names the presence bit of words_[i]. Writer and reader both walk this table, so
// its order is also the order of the words on the wire.
constexpr uint32_t kWordFields[6] = {
    CQVMessage_SM_GetDeviceInfoReply::kFieldWord1, CQVMessage_SM_GetDeviceInfoReply::kFieldWord2,
    CQVMessage_SM_GetDeviceInfoReply::kFieldWord3, CQVMessage_SM_GetDeviceInfoReply::kFieldWord4,
    CQVMessage_SM_GetDeviceInfoReply::kFieldWord5, CQVMessage_SM_GetDeviceInfoReply::kFieldWord6,
};
// Pairs with values_ by index in the same way, and likewise fixes the wire order.
constexpr uint32_t kValueFields[3] = {
    CQVMessage_SM_GetDeviceInfoReply::kFieldValue1,
    CQVMessage_SM_GetDeviceInfoReply::kFieldValue2,
    CQVMessage_SM_GetDeviceInfoReply::kFieldValue3,
};

} // namespace

// ---------------------------------------------------------------------------
// Request

CQVMessage_SM_GetDeviceInfoRequest::CQVMessage_SM_GetDeviceInfoRequest(
    uint16_t transactionId, const QVNS::DeviceID& requester, uint16_t infoCode, uint16_t argument1,
    uint16_t argument2, uint16_t argument3, uint16_t argument4, const QVNS::SectionID& section,
    const QVNS::ParameterID& parameter) noexcept
    : CQVMessage_Generic_Reply_Request(kCode, transactionId, requester),
      infoCode_(infoCode), arguments_{argument1, argument2, argument3, argument4}, section_(section),
      parameter_(parameter)
{
}

// The field order must match ReadFrom. Results between the head and the end go unchecked because
// the writer remembers a failure, so the last check covers them.
bool CQVMessage_SM_GetDeviceInfoRequest::WriteTo(ByteWriter& writer) const
{
    if (!WriteTransactionHead(writer) || !writer.WriteU16(infoCode_))
        return false;
    // The four arguments follow the info code as 16-bit words, 8 bytes in all, and are written
    // whether or not the info code uses them.
    for (uint16_t argument : arguments_)
        writer.WriteU16(argument);
    WriteSectionID(writer, section_);
    WriteParameterID(writer, parameter_);
    writer.WriteZeros(kRequestTrailerSize);
    return writer.Ok();
}

// Reads straight into the members, so after a false return some of them may already hold new
// values and the message should be dropped.
bool CQVMessage_SM_GetDeviceInfoRequest::ReadFrom(ByteReader& reader)
{
    if (!ReadTransactionHead(reader))
        return false;
    reader.ReadU16(infoCode_);
    for (uint16_t& argument : arguments_)
        reader.ReadU16(argument);
    ReadSectionID(reader, section_);
    ReadParameterID(reader, parameter_);
    // Senders may leave out the trailing words. When the length says they were
    // sent they are skipped unread, so that the container's next message is
    // looked for behind them and not inside them.
    if (GetLength() >= kSize && reader.Remaining() >= kRequestTrailerSize)
        reader.Skip(kRequestTrailerSize);
    return reader.Ok();
}

// ---------------------------------------------------------------------------
// Reply: layout

CQVMessage_SM_GetDeviceInfoReply::~CQVMessage_SM_GetDeviceInfoReply() = default;

// The single definition of the reply's byte order, run by ComputedSize to count and by WriteTo to
// write. ReadBody and ReadLists have to mirror it step for step, padding included. It starts
// behind the transaction head, which the callers account for themselves.
template <class Sink> void CQVMessage_SM_GetDeviceInfoReply::Lay(Sink& out) const
{
    out.Align(4);
    out.U32(presence_);
    if (Has(kFieldText1))
        out.Text(texts_[0]);
    // Padding is applied even when the text before it is absent, so it depends on the offset and
    // not on the mask. A text of 7 bytes that began on a multiple of 4 is followed by one pad
    // byte.
    out.Align(4);
    if (Has(kFieldPairA))
    {
        out.U32(pairA_[0]);
        out.U32(pairA_[1]);
    }
    if (Has(kFieldParameterID))
        out.Parameter(parameter_);
    if (Has(kFieldDeviceID))
        out.Device(deviceId_);
    out.Align(4);
    if (Has(kFieldPairB))
    {
        out.U32(pairB_[0]);
        out.U32(pairB_[1]);
    }
    if (Has(kFieldPairC))
    {
        out.U32(pairC_[0]);
        out.U32(pairC_[1]);
    }
    if (Has(kFieldTriple))
    {
        for (uint32_t value : triple_)
            out.U32(value);
    }
    if (Has(kFieldSectionID))
        out.Section(section_);
    // Absent words leave no gap. With only the first and fourth bits set, words_[0] and words_[3]
    // take 4 adjacent bytes, so a word's place on the wire can be found only through the mask.
    for (int i = 0; i < 6; ++i)
    {
        if (Has(kWordFields[i]))
            out.U16(words_[i]);
    }
    if (Has(kFieldControllerInfo))
        out.Controller(controller_);
    // This text starts right where the previous field ended, with no padding step, unlike the two
    // after it. The reader has none here either, and adding one on a single side would shift
    // everything behind it.
    if (Has(kFieldText2))
        out.Text(texts_[1]);
    if (Has(kFieldText3))
    {
        // The text before may have ended at an odd offset, so one pad byte can be needed here.
        out.Align(2);
        out.Text(texts_[2]);
    }
    if (Has(kFieldText4))
    {
        out.Align(2);
        out.Text(texts_[3]);
    }
    // Brings the 32-bit word back to a 4-byte boundary after the texts: an offset of 50 becomes
    // 52.
    out.Align(4);
    if (Has(kFieldWordX))
        out.U32(wordX_);
    for (int i = 0; i < 3; ++i)
    {
        if (Has(kValueFields[i]))
            out.Value(values_[i]);
    }
    if (Has(kFieldList))
    {
        out.Align(2);
        // The count goes out even when it is zero, because the set bit makes the reader expect it.
        out.U16(listCount_);
        for (uint16_t i = 0; i < listCount_; ++i)
            out.U16(list_[i]);
    }
    if (Has(kFieldTextList))
    {
        out.Align(2);
        out.U16(textListCount_);
        for (uint16_t i = 0; i < textListCount_; ++i)
        {
            // Each text is aligned on its own. If the first starts at offset 100 and takes 5
            // bytes, one pad byte follows and the second starts at 106.
            out.Align(2);
            out.Text(textList_[i]);
        }
    }
    if (Has(kFieldByteBlock))
    {
        // The size word sits at an even offset; the reader and the size follow
        // the writer here, so that all three agree even after an odd text list.
        out.Align(2);
        out.U16(static_cast<uint16_t>(blockSize_));
        out.Bytes(block_.get(), blockSize_);
    }
    // The address has no presence bit of its own: it shares the one of the 32-bit word written
    // further up, so the two are sent together.
    if (Has(kFieldWordX))
    {
        out.Align(2);
        out.Address(address_);
    }
}

// Although const, this updates the cached size, so two threads must not call it on one object
// without a lock. A change to a field that affects the size must set sizeDirty_, or a stale number
// is returned.
uint32_t CQVMessage_SM_GetDeviceInfoReply::ComputedSize() const noexcept
{
    if (sizeDirty_)
    {
        // Counting begins past the transaction head because the layout does not include it.
        // Starting at zero would make the total too small by the head's size.
        SizeSink sink(kTransactionHeadSize);
        Lay(sink);
        cachedSize_ = sink.Size();
        sizeDirty_ = false;
    }
    return cachedSize_;
}

// This is the 16-bit figure for the message interface. The limit checks in Push and SetKind37 use
// ComputedSize, which has not been narrowed.
uint16_t CQVMessage_SM_GetDeviceInfoReply::GetSize() const
{
    return ClampSize(ComputedSize());
}

bool CQVMessage_SM_GetDeviceInfoReply::WriteTo(ByteWriter& writer) const
{
    if (!WriteTransactionHead(writer))
        return false;
    WriteSink sink(writer);
    Lay(sink);
    return writer.Ok();
}

// ---------------------------------------------------------------------------
// Reply: reading

void CQVMessage_SM_GetDeviceInfoReply::ClearFields() noexcept
{
    // Reading assigns only the fields whose bits are set, so without this reset an object used for
    // a second reply would still show values from the first.
    ClearLists();
    presence_ = 0;
    for (QVNS::UTF8String& text : texts_)
        text.Free();
    deviceId_ = QVNS::DeviceID();
    for (QVNS::Value& value : values_)
        value.Clear();
    section_.Clear();
    parameter_ = QVNS::ParameterID();
    wordX_ = 0;
    pairA_[0] = pairA_[1] = 0;
    pairB_[0] = pairB_[1] = 0;
    pairC_[0] = pairC_[1] = 0;
    triple_[0] = triple_[1] = triple_[2] = 0;
    for (uint16_t& word : words_)
        word = 0;
    address_.Reset();
    controller_ = QVNS::ControllerInfo();
    sizeDirty_ = true;
}

bool CQVMessage_SM_GetDeviceInfoReply::ReadFrom(ByteReader& reader)
{
    ClearFields();
    const bool read = ReadTransactionHead(reader) && ReadBody(reader);
    // ReadBody fills the mask and the lists directly, without SetPresence, so the size is marked
    // stale afterwards, also when reading stopped halfway.
    sizeDirty_ = true;
    return read;
}

bool CQVMessage_SM_GetDeviceInfoReply::ReadBody(ByteReader& in) noexcept
{
    // Every reader below latches: after a shortfall nothing more is read and
    // the reply fails at the end.
    in.Align(4);
    // The mask has to come first, since the steps below ask it whether their bytes are there. A
    // bit that none of them tests takes up no bytes.
    in.ReadU32(presence_);
    if (Has(kFieldText1))
        ReadUTF8String(in, texts_[0]);
    in.Align(4);
    if (Has(kFieldPairA))
    {
        in.ReadU32(pairA_[0]);
        in.ReadU32(pairA_[1]);
    }
    if (Has(kFieldParameterID))
        ReadParameterID(in, parameter_);
    if (Has(kFieldDeviceID))
        ReadDeviceID(in, deviceId_);
    in.Align(4);
    if (Has(kFieldPairB))
    {
        in.ReadU32(pairB_[0]);
        in.ReadU32(pairB_[1]);
    }
    if (Has(kFieldPairC))
    {
        in.ReadU32(pairC_[0]);
        in.ReadU32(pairC_[1]);
    }
    if (Has(kFieldTriple))
    {
        for (uint32_t& value : triple_)
            in.ReadU32(value);
    }
    if (Has(kFieldSectionID))
        ReadSectionID(in, section_);
    for (int i = 0; i < 6; ++i)
    {
        // A word whose bit is clear keeps the zero from ClearFields, and no bytes are consumed for
        // it.
        if (Has(kWordFields[i]))
            in.ReadU16(words_[i]);
    }
    if (Has(kFieldControllerInfo))
        ReadControllerInfo(in, controller_);
    if (Has(kFieldText2))
        ReadUTF8String(in, texts_[1]);
    if (Has(kFieldText3) && in.Align(2))
        ReadUTF8String(in, texts_[2]);
    if (Has(kFieldText4) && in.Align(2))
        ReadUTF8String(in, texts_[3]);
    in.Align(4);
    if (Has(kFieldWordX))
        in.ReadU32(wordX_);
    for (int i = 0; i < 3; ++i)
    {
        if (Has(kValueFields[i]))
            ReadValue(in, values_[i]);
    }
    // Stopping on an earlier shortfall keeps a failed reader from supplying list counts, and keeps
    // the optional address below from being tried on it.
    if (!in.Ok() || !ReadLists(in))
        return false;
    if (Has(kFieldWordX))
    {
        // The address is the one part a reply may lack: without its bytes it
        // reads as kind none and the reply still stands.
        ByteReader tail = in;
        // The attempt runs on a copy of the reader, so a failure neither moves nor fails the real
        // one. Only a complete address is taken over, and a half-read one is reset.
        if (tail.Align(2) && address_.Deserialize(tail))
            in = tail;
        else
            address_.Reset();
    }
    return in.Ok();
}

bool CQVMessage_SM_GetDeviceInfoReply::ReadLists(ByteReader& in) noexcept
{
    // One variable serves the three sections in turn. It is read anew in each, before its first
    // use there.
    uint16_t count = 0;
    if (Has(kFieldList))
    {
        // Counts come from the peer: each is checked against the bytes left
        // before anything is allocated.
        if (!in.Align(2) || !in.ReadU16(count) || !RequireEntries(in, count, 2))
            return false;
        // A zero count is valid and leaves the array null. The presence bit stays set, so writing
        // the reply again produces the zero count again.
        if (count != 0)
        {
            // The reader knows nothing of a failed allocation, so the failure is returned here
            // directly.
            list_.reset(new (std::nothrow) uint16_t[count]);
            if (!list_)
                return false;
            // The capacity is exactly the received count, so the next append has to grow the array
            // first.
            listCapacity_ = count;
            for (uint16_t i = 0; i < count; ++i)
                in.ReadU16(list_[i]);
            listCount_ = count;
        }
    }
    if (Has(kFieldTextList))
    {
        // Every text takes at least its 2-byte length, so a count that the
        // remaining bytes cannot hold fails here, before the array exists.
        if (!in.Align(2) || !in.ReadU16(count) || !RequireEntries(in, count, 2))
            return false;
        if (count != 0)
        {
            textList_.reset(new (std::nothrow) QVNS::UTF8String[count]);
            if (!textList_)
                return false;
            textListCapacity_ = count;
            for (uint16_t i = 0; i < count; ++i)
            {
                if (!in.Align(2) || !ReadUTF8String(in, textList_[i]))
                    return false;
                // The count rises only after a text was read. If the third of five fails, it stays
                // at 2 and covers just the texts that arrived.
                textListCount_ = static_cast<uint16_t>(i + 1);
            }
        }
    }
    if (Has(kFieldByteBlock))
    {
        // Here the count is in bytes and not in entries, so it is compared with the remaining
        // input as it stands.
        if (!in.Align(2) || !in.ReadU16(count) || !in.Require(count))
            return false;
        if (count != 0)
        {
            block_.reset(new (std::nothrow) uint8_t[count]);
            if (!block_)
                return false;
            blockCapacity_ = count;
            in.ReadBytes(block_.get(), count);
            blockSize_ = count;
        }
    }
    return in.Ok();
}

// ---------------------------------------------------------------------------
// Reply: setters

void CQVMessage_SM_GetDeviceInfoReply::SetPresence(uint32_t presence) noexcept
{
    // Replaces the whole mask instead of adding to it, so bits from an earlier kind are gone.
    // Setters call this after storing their fields, which also makes the cached size stale for
    // them.
    presence_ = presence;
    sizeDirty_ = true;
}

// Pointers, counts and capacities are reset together. A capacity left above zero with a null array
// would make the reserve functions report room that is not there.
void CQVMessage_SM_GetDeviceInfoReply::ClearLists() noexcept
{
    list_.reset();
    listCount_ = listCapacity_ = 0;
    textList_.reset();
    textListCount_ = textListCapacity_ = 0;
    block_.reset();
    blockSize_ = blockCapacity_ = 0;
    sizeDirty_ = true;
}

// False means that a text could not be stored. The mask is set all the same, so the reply stays
// well formed and carries an empty text in that place. The other text-carrying setters that use
// StoreText and return bool work the same way.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind1(uint16_t nameKind, const char* name) noexcept
{
    words_[0] = nameKind;
    const bool stored = StoreText(texts_[0], name);
    SetPresence(kPresenceKind1);
    return stored;
}

// The wire order differs from the argument order: each pair holds the device's own flags first and
// the aggregate flags second, so pairB_ has both input words and pairC_ both output words. The
// many uint32_t arguments can be swapped without a compiler error.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind2(const QVNS::DeviceID& parent, uint32_t inputFlags,
                                                uint32_t outputFlags, uint32_t deviceFlags,
                                                uint32_t aggregateInputFlags, uint32_t aggregateOutputFlags,
                                                uint32_t aggregateFlags, uint32_t deviceTypeWord,
                                                uint32_t groupMask, const char* name, const char* machineName,
                                                const CTransportAddress& machineAddress) noexcept
{
    deviceId_ = parent;
    pairB_[0] = inputFlags;
    pairB_[1] = aggregateInputFlags;
    pairC_[0] = outputFlags;
    pairC_[1] = aggregateOutputFlags;
    triple_[0] = deviceFlags;
    triple_[1] = aggregateFlags;
    triple_[2] = deviceTypeWord;
    wordX_ = groupMask;
    address_ = machineAddress;
    const bool stored = AllStored(StoreText(texts_[0], name), StoreText(texts_[1], machineName));
    SetPresence(kPresenceKind2);
    return stored;
}

// The type word goes into the first slot of pairC_, whereas SetKind4 puts its own into pairB_.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind3(uint16_t outputId, const char* name, uint32_t typeWord,
                                                const QVNS::SectionID& section, const char* text2) noexcept
{
    words_[0] = outputId;
    pairC_[0] = typeWord;
    section_ = section;
    const bool stored = AllStored(StoreText(texts_[0], name), StoreText(texts_[1], text2));
    SetPresence(kPresenceKind3);
    return stored;
}

bool CQVMessage_SM_GetDeviceInfoReply::SetKind4(uint16_t inputId, const char* name, uint32_t typeWord,
                                                const QVNS::SectionID& section) noexcept
{
    words_[0] = inputId;
    pairB_[0] = typeWord;
    section_ = section;
    const bool stored = StoreText(texts_[0], name);
    SetPresence(kPresenceKind4);
    return stored;
}

// Only the id of the destination is used; the endpoint number comes from its own argument. The
// one-byte disabled value is widened to a 16-bit word. With no text to store, this cannot fail.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind5(uint16_t outputId, uint16_t index,
                                                const QVNS::Endpoint& destination, uint16_t endpointNumber,
                                                uint8_t disabled) noexcept
{
    words_[0] = outputId;
    words_[1] = index;
    deviceId_ = destination.id;
    words_[2] = endpointNumber;
    words_[3] = disabled;
    SetPresence(kPresenceKind5);
    return true;
}

bool CQVMessage_SM_GetDeviceInfoReply::SetKind22(uint16_t propertyCode, const char* text) noexcept
{
    words_[0] = propertyCode;
    const bool stored = StoreText(texts_[0], text);
    SetPresence(kPresenceKind22);
    return stored;
}

// The numeric counterpart of SetKind22: the property code takes the same word slot, and two 32-bit
// values stand in place of the text.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind23(uint16_t propertyCode, uint32_t value1,
                                                 uint32_t value2) noexcept
{
    words_[0] = propertyCode;
    pairA_[0] = value1;
    pairA_[1] = value2;
    SetPresence(kPresenceKind23);
    return true;
}

// The word arguments are spread between the texts but land in order, word1 in words_[0] up to
// word6 in words_[5]. All four texts are attempted even if one fails.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind24(const QVNS::SectionID& section,
                                                 const QVNS::ParameterID& parameter, const char* text1,
                                                 uint16_t word1, uint16_t word2, const char* text2,
                                                 const char* text3, const char* text4, uint16_t word3,
                                                 uint16_t word4, uint16_t word5, uint16_t word6) noexcept
{
    section_ = section;
    parameter_ = parameter;
    words_[0] = word1;
    words_[1] = word2;
    words_[2] = word3;
    words_[3] = word4;
    words_[4] = word5;
    words_[5] = word6;
    const bool stored = AllStored(StoreText(texts_[0], text1), StoreText(texts_[1], text2),
                                  StoreText(texts_[2], text3), StoreText(texts_[3], text4));
    SetPresence(kPresenceKind24);
    return stored;
}

// Uses the same slots as SetKind24, but word6 is the third word argument here and still goes to
// words_[5]. Callers must follow this signature and not the numbering.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind25(const QVNS::SectionID& section,
                                                 const QVNS::ParameterID& parameter, const char* text1,
                                                 uint16_t word1, uint16_t word2, uint16_t word6,
                                                 uint16_t word3, uint16_t word4, uint16_t word5) noexcept
{
    section_ = section;
    parameter_ = parameter;
    words_[0] = word1;
    words_[1] = word2;
    words_[2] = word3;
    words_[3] = word4;
    words_[4] = word5;
    words_[5] = word6;
    const bool stored = StoreText(texts_[0], text1);
    SetPresence(kPresenceKind25);
    return stored;
}

bool CQVMessage_SM_GetDeviceInfoReply::SetKind26(const QVNS::SectionID& section,
                                                 const QVNS::ParameterID& parameter, const char* text1,
                                                 uint16_t word1, uint16_t word2, uint16_t word3,
                                                 uint16_t word4) noexcept
{
    section_ = section;
    parameter_ = parameter;
    words_[0] = word1;
    words_[1] = word2;
    words_[2] = word3;
    words_[3] = word4;
    const bool stored = StoreText(texts_[0], text1);
    SetPresence(kPresenceKind26);
    return stored;
}

bool CQVMessage_SM_GetDeviceInfoReply::SetKind30(const QVNS::ParameterID& parameter,
                                                 const QVNS::Value& value1, const QVNS::Value& value2,
                                                 const QVNS::Value& value3) noexcept
{
    parameter_ = parameter;
    values_[0] = value1;
    values_[1] = value2;
    values_[2] = value3;
    SetPresence(kPresenceKind30);
    return true;
}

// word3 comes first in the argument list but is stored third, in words_[2].
bool CQVMessage_SM_GetDeviceInfoReply::SetKind31(uint16_t word3, uint16_t word1, uint16_t word2,
                                                 const char* text1) noexcept
{
    words_[0] = word1;
    words_[1] = word2;
    words_[2] = word3;
    const bool stored = StoreText(texts_[0], text1);
    SetPresence(kPresenceKind31);
    return stored;
}

bool CQVMessage_SM_GetDeviceInfoReply::SetKind32(uint16_t word1, const char* text1, uint16_t word2,
                                                 const QVNS::SectionID& section, const char* text2,
                                                 uint16_t word3, uint16_t word4, uint16_t word5,
                                                 const QVNS::ControllerInfo& assignment) noexcept
{
    words_[0] = word1;
    words_[1] = word2;
    words_[2] = word3;
    words_[3] = word4;
    words_[4] = word5;
    section_ = section;
    controller_ = assignment;
    const bool stored = AllStored(StoreText(texts_[0], text1), StoreText(texts_[1], text2));
    SetPresence(kPresenceKind32);
    return stored;
}

bool CQVMessage_SM_GetDeviceInfoReply::SetKind33(uint16_t word1, uint16_t word2, const char* text1) noexcept
{
    words_[0] = word1;
    words_[1] = word2;
    const bool stored = StoreText(texts_[0], text1);
    SetPresence(kPresenceKind33);
    return stored;
}

// The old lists are dropped first, so that this entry becomes number one instead of joining a
// previous answer. It is added without the size check; later ones come through AppendListItem,
// which checks. On false the reply has its mask and words but no entry.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind34(uint16_t word1, uint16_t word2, uint16_t firstValue,
                                                 const char* firstText) noexcept
{
    ClearLists();
    words_[0] = word1;
    words_[1] = word2;
    SetPresence(kPresenceKind34);
    return Push(&firstValue, firstText, false);
}

// Like SetKind34 but for texts alone: the null value tells Push to leave the number list
// untouched. Further entries belong to AppendListText.
bool CQVMessage_SM_GetDeviceInfoReply::SetKind35(uint16_t word1, uint16_t word2,
                                                 const char* firstText) noexcept
{
    ClearLists();
    words_[0] = word1;
    words_[1] = word2;
    SetPresence(kPresenceKind35);
    return Push(nullptr, firstText, false);
}

bool CQVMessage_SM_GetDeviceInfoReply::SetKind36(const QVNS::ParameterID& parameter,
                                                 const char* path) noexcept
{
    parameter_ = parameter;
    const bool stored = StoreText(texts_[0], path);
    SetPresence(kPresenceKind36);
    return stored;
}

// First half of a two-step call: it returns how many bytes the caller may supply, and
// FillBinaryChunk then takes them. Zero means nothing can be sent, be it for the offset, the size
// limit or memory.
uint32_t CQVMessage_SM_GetDeviceInfoReply::SetKind37(uint16_t propertyCode, const char* name,
                                                     uint32_t totalLength, uint32_t offset) noexcept
{
    ClearLists();
    words_[0] = propertyCode;
    pairB_[0] = totalLength;
    pairB_[1] = offset;
    StoreText(texts_[0], name);
    SetPresence(kPresenceKind37);
    // Both differences are taken only when positive: the offset comes from the
    // asking peer, and an offset at or past the total (or a reply already at
    // the limit) leaves nothing to send instead of a wrapped length.
    const uint32_t left = offset < totalLength ? totalLength - offset : 0;
    // Must come after the lists were cleared and the name and mask were set. The block is still
    // empty at this point, so the result is the size without payload, and the rest up to the limit
    // is free for it.
    const uint32_t size = ComputedSize();
    const uint32_t room = size < kSizeLimit ? kSizeLimit - size : 0;
    // With a total of 1000 and an offset of 900, 100 bytes are left; if only 60 fit below the
    // limit, the capacity is 60 and the remainder needs another request with offset 960.
    const uint32_t capacity = left < room ? left : room;
    if (capacity == 0)
        return 0;
    block_.reset(new (std::nothrow) uint8_t[capacity]);
    if (!block_)
        return 0;
    blockCapacity_ = capacity;
    return capacity;
}

// Replaces the block's content and does not append. Fewer bytes than reserved are accepted, and
// only those are sent. More than reserved, or null with a nonzero length, is refused and leaves
// the block as it was.
bool CQVMessage_SM_GetDeviceInfoReply::FillBinaryChunk(const uint8_t* bytes, uint32_t n) noexcept
{
    if (n > blockCapacity_ || (bytes == nullptr && n != 0))
        return false;
    if (n != 0)
        std::memcpy(block_.get(), bytes, n);
    blockSize_ = n;
    sizeDirty_ = true;
    return true;
}

// Sets no presence bits, so SetKind34 has to come first for the entry to be part of the message.
// False leaves the existing entries and counts unchanged, and the reply can still be sent with
// them.
bool CQVMessage_SM_GetDeviceInfoReply::AppendListItem(uint16_t value, const char* text) noexcept
{
    return Push(&value, text, true);
}

bool CQVMessage_SM_GetDeviceInfoReply::AppendListText(const char* text) noexcept
{
    return Push(nullptr, text, true);
}

bool CQVMessage_SM_GetDeviceInfoReply::Push(const uint16_t* value, const char* text, bool checkLimit) noexcept
{
    // The text is built in a local first, so a failure to store it leaves both lists alone.
    QVNS::UTF8String entry;
    if (!entry.AssignText(text))
        return false;
    if (checkLimit)
    {
        // The next text starts at an even offset; a value entry also shifts the
        // text list by its two bytes.
        const uint64_t grown = ((static_cast<uint64_t>(ComputedSize()) + 1) & ~uint64_t{1}) +
                               TextWireSize(entry) + (value != nullptr ? 2u : 0u);
        // Example: a size of 101 is rounded to 102, a text of 7 wire bytes makes 109, and a value
        // adds 2 for 111. Exactly kSizeLimit is still accepted.
        if (grown > kSizeLimit)
            return false;
    }
    // Room in both lists is secured before either count moves. Otherwise a failed second
    // allocation could leave a number without its text.
    if ((value != nullptr && !ReserveList(listCount_ + 1u)) || !ReserveTextList(textListCount_ + 1u))
        return false;
    if (value != nullptr)
        list_[listCount_++] = *value;
    textList_[textListCount_++] = std::move(entry);
    sizeDirty_ = true;
    return true;
}

bool CQVMessage_SM_GetDeviceInfoReply::ReserveList(uint32_t needed) noexcept
{
    if (needed <= listCapacity_)
        return true;
    // One step is enough because Push asks for just one more entry than the current count:
    // capacity goes 0, 10, 20 and so on.
    const uint32_t capacity = listCapacity_ + kListGrowth;
    // The capacity is kept in 16 bits, so growth is refused once the sum passes 65535: from 65525
    // it still works, from 65526 it does not.
    if (capacity > 0xFFFF)
        return false;
    std::unique_ptr<uint16_t[]> grown(new (std::nothrow) uint16_t[capacity]);
    if (!grown)
        return false;
    for (uint16_t i = 0; i < listCount_; ++i)
        grown[i] = list_[i];
    // The old array is let go only once the new one is filled, so the failures above keep the list
    // intact.
    list_ = std::move(grown);
    listCapacity_ = static_cast<uint16_t>(capacity);
    return true;
}

bool CQVMessage_SM_GetDeviceInfoReply::ReserveTextList(uint32_t needed) noexcept
{
    if (needed <= textListCapacity_)
        return true;
    const uint32_t capacity = textListCapacity_ + kListGrowth;
    if (capacity > 0xFFFF)
        return false;
    std::unique_ptr<QVNS::UTF8String[]> grown(new (std::nothrow) QVNS::UTF8String[capacity]);
    if (!grown)
        return false;
    // Only the counted entries are carried over; the remaining slots are default-constructed and
    // wait for Push.
    for (uint16_t i = 0; i < textListCount_; ++i)
        grown[i] = std::move(textList_[i]);
    textList_ = std::move(grown);
    textListCapacity_ = static_cast<uint16_t>(capacity);
    return true;
}

// ---------------------------------------------------------------------------
// Parser rows

namespace
{

// The template argument ties each row to its message class. The two rows share the same family and
// numbers and differ in the mark that separates request from reply.
constexpr MessageClassRow kSMDeviceInfoRows[] = {
    MessageClass<CQVMessage_SM_GetDeviceInfoRequest>(kFamilySM, 1, 1, MessageMarks::kRequest),
    MessageClass<CQVMessage_SM_GetDeviceInfoReply>(kFamilySM, 1, 1, MessageMarks::kReply),
};

} // namespace

// The returned span refers to the constant table above, which exists for the whole program run, so
// callers may keep it.
Span<const MessageClassRow> SMDeviceInfoMessageClasses() noexcept
{
    return kSMDeviceInfoRows;
}

} // namespace QVG
