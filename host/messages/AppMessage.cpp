/*
 * Turns typed application messages into the bodies of APP messages and back. Outgoing, a creator
 * makes and registers an object, setters fill its payload words, and AppendToContainer reserves a
 * body of the exact size through AddAppMessage and writes the fields into it. Incoming,
 * CreateAppMessageFromBytes picks a factory by APP number, which reads the payload through a
 * bounded reader before registering the object. The selector, modifier and text kinds share
 * CValueWords, while events keep their own word layout. Optional words go with presence bits in
 * the flag word, so setters must update both together.
 */
#include "host/messages/AppMessage.h"

#include "net/platform/Log.h"
#include "net/types/Contract.h"
#include "net/types/ResultCodes.h"
#include "net/types/WireFields.h"
#include "net/wire/ContainerBuilders.h"

#include <cstring>
#include <new>

namespace QVMOXI
{

// --- CBaseAppMessage ------------------------------------------------------------------

CBaseAppMessage::CBaseAppMessage(uint16_t type, IMOXIObjectCore* core, bool returnDirection,
                                 bool flowControlled) noexcept
    : CMOXIObject(type, core)
{
    SetSendFlags(returnDirection, flowControlled);
}

// The kind interfaces are chosen by the type code, so that a class can never
// answer for a kind other than the one it registered as.
QVNS::IEventMessage* CBaseAppMessage::AsEventMessage() noexcept
{
    // The static_cast needs no run-time type information, but it is valid only because each kind's
    // constructor passes its own type code to the base.
    return GetObjectType() == kTypeEventMessage ? static_cast<CAppEventMessage*>(this) : nullptr;
}

QVNS::IModifierMessage* CBaseAppMessage::AsModifierMessage() noexcept
{
    return GetObjectType() == kTypeModifierMessage ? static_cast<CAppModifierMessage*>(this) : nullptr;
}

QVNS::ISelectorMessage* CBaseAppMessage::AsSelectorMessage() noexcept
{
    return GetObjectType() == kTypeSelectorMessage ? static_cast<CAppSelectorMessage*>(this) : nullptr;
}

QVNS::ITextMessage* CBaseAppMessage::AsTextMessage() noexcept
{
    return GetObjectType() == kTypeTextMessage ? static_cast<CAppTextMessage*>(this) : nullptr;
}

QVNS::IMIDISysexMessage* CBaseAppMessage::AsMIDISysexMessage() noexcept
{
    return GetObjectType() == kTypeMIDISysexMessage ? static_cast<CAppMIDISysex*>(this) : nullptr;
}

QVNS::IDataTransferMessage* CBaseAppMessage::AsDataTransferMessage() noexcept
{
    return GetObjectType() == kTypeDataTransferMessage ? static_cast<CAppDataTransferMessage*>(this) : nullptr;
}

bool CBaseAppMessage::WritePayload(QVG::ByteWriter& /*writer*/) const noexcept
{
    return false;
}

void CBaseAppMessage::SetHeader(uint16_t flags, uint32_t value, uint64_t time) noexcept
{
    headerFlags_ = flags;
    headerValue_ = value;
    headerTime_ = time;
}

bool CBaseAppMessage::SetDestinations(const QVG::EndpointArray& destinations) noexcept
{
    return destinations.CopyTo(destinations_);
}

void CBaseAppMessage::SetSendFlags(bool returnDirection, bool flowControlled) noexcept
{
    // Both bits are rebuilt from the arguments, so a caller must pass the two states together; an
    // earlier mark does not survive.
    sendFlags_ = static_cast<uint8_t>((flowControlled ? kSendFlowControlled : 0) |
                                      (returnDirection ? kSendReturnDirection : 0));
}

bool CBaseAppMessage::AddAppMessage(QVG::CQVContainerMessage& container, uint8_t number, uint32_t size,
                                    QVG::ByteWriter& body) const noexcept
{
    // A size past the container's limit would wrap the 16-bit body length.
    if (size >= QVG::CQVContainerMessage::kMaxSize)
        return false;
    uint8_t* buffer = nullptr;
    // The APP message is already in the container when this succeeds, with its body still to be
    // written. The caller must therefore fill exactly size bytes and has no later step at which to
    // fail. On refusal the caller's writer is left as it was.
    if (QVG::AddAPPGeneric(container, number, static_cast<uint16_t>(size), IsFlowControlled(), IsReturnDirection(),
                           &buffer) == nullptr)
        return false;
    body = QVG::ByteWriter(buffer, buffer + size);
    return true;
}

// --- CValueWords -------------------------------------------------------------------

void CValueWords::SetPresent(Word word, uint16_t presence, uint16_t value) noexcept
{
    // Word is an index into words_, and kCount is only the array's size, never a valid argument.
    // Setting the bit with the word keeps a stored zero distinct from an absent value.
    words_[word] = value;
    words_[kFlags] |= presence;
}

void CValueWords::SetFlag(uint16_t flag, bool set) noexcept
{
    words_[kFlags] = static_cast<uint16_t>(set ? (words_[kFlags] | flag) : (words_[kFlags] & ~flag));
}

void CValueWords::SetBitsField(uint16_t mask, uint16_t bits) noexcept
{
    // Replaces only the bits under mask and drops bits outside it. With 0x0004 stored, mask 0x0003
    // and bits 0x0007 give 0x0004 | 0x0003 = 0x0007.
    words_[kBits] = static_cast<uint16_t>((words_[kBits] & ~mask) | (bits & mask));
    // Set even when the new bits are zero: clearing a field still counts as giving the word.
    words_[kFlags] |= kFlagBits;
}

void CValueWords::SetValueType(uint16_t mode) noexcept
{
    // The two flags are kept exclusive by writing both each time. Any mode other than 1 or 2
    // clears both and so reads back as 0; mode 3, for example, is stored as mode 0.
    SetFlag(kFlagMode1, mode == 1);
    SetFlag(kFlagMode2, mode == 2);
}

uint16_t CValueWords::GetValueType() const noexcept
{
    // Received words may carry both flags, since Read takes them unchecked; mode 1 then wins.
    if (Has(kFlagMode1))
        return 1;
    return Has(kFlagMode2) ? 2 : 0;
}

bool CValueWords::Write(QVG::ByteWriter& writer) const noexcept
{
    // Single writes are not checked here, as the writer's final state tells whether all of them
    // fitted.
    for (uint16_t word : words_)
        writer.WriteU16(word);
    return writer.Ok();
}

bool CValueWords::Read(QVG::ByteReader& reader) noexcept
{
    // Asking for all 20 bytes first makes the read all or nothing: a short body leaves the words
    // unchanged, and the reads below need no checks.
    if (!reader.Require(2u * kCount))
        return false;
    for (uint16_t& word : words_)
        reader.ReadU16(word);
    return true;
}

// --- Selector, modifier, text ------------------------------------------------------

bool CAppSelectorMessage::AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept
{
    // Set before the container is asked, so the caller learns the payload size on refusal too.
    size = kPayloadSize;
    // An empty placeholder; AddAppMessage replaces it with a writer over the reserved body.
    QVG::ByteWriter body(nullptr, nullptr);
    if (!AddAppMessage(container, kAppNumberSelector, kPayloadSize, body))
        return false;
    words_.Write(body);
    body.WriteU16(value_);
    // The ten words take 20 bytes and the value 2, which must fill the 22 reserved. A field added
    // to the payload needs kPayloadSize changed with it.
    MORVIK_ASSERT(body.Ok() && body.Remaining() == 0);
    return true;
}

bool CAppSelectorMessage::ReadPayload(QVG::ByteReader& reader) noexcept
{
    // The whole size is required first, so a 21-byte body fails before the words are overwritten.
    return reader.Require(kPayloadSize) && words_.Read(reader) && reader.ReadU16(value_);
}

void CAppModifierMessage::SetShortValue(uint16_t value) noexcept
{
    value_.value = value;
    value_.flags = 0;
}

bool CAppModifierMessage::AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept
{
    size = kPayloadSize;
    QVG::ByteWriter body(nullptr, nullptr);
    if (!AddAppMessage(container, kAppNumberModifier, kPayloadSize, body))
        return false;
    words_.Write(body);
    QVG::WriteValue(body, value_);
    // 20 bytes of words and 12 of value must fill the 32 reserved.
    MORVIK_ASSERT(body.Ok() && body.Remaining() == 0);
    return true;
}

bool CAppModifierMessage::ReadPayload(QVG::ByteReader& reader) noexcept
{
    return reader.Require(kPayloadSize) && words_.Read(reader) && QVG::ReadValue(reader, value_);
}

void CAppTextMessage::SetText(const char* text) noexcept
{
    // The length is taken in full: a text the string type cannot hold becomes
    // empty instead of keeping a length cut to 16 bits.
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    // The length test comes first, so the narrowing cast is reached only by a length that fits. A
    // null text counts as length 0. After a refusal the previous text is gone too, not kept.
    if (length > QVNS::UTF8String::kMaxLength || !text_.Assign(text, static_cast<uint32_t>(length)))
    {
        QVG::Log("CAppTextMessage::SetText: text of %zu bytes refused\n", length);
        text_.Clear();
    }
}

uint16_t CAppTextMessage::GetPayloadSize() const noexcept
{
    // A 5-byte text gives 20 for the words plus 7 for the counted text, 27 in all.
    return ClampPayloadSize(kFixedSize + QVG::TextWireSize(text_));
}

bool CAppTextMessage::AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept
{
    // Kept in 32 bits so that the limit check in AddAppMessage sees the true size, not one cut to
    // 16 bits.
    const uint32_t payloadSize = kFixedSize + QVG::TextWireSize(text_);
    size = static_cast<uint16_t>(payloadSize);
    QVG::ByteWriter body(nullptr, nullptr);
    if (!AddAppMessage(container, kAppNumberText, payloadSize, body))
        return false;
    words_.Write(body);
    QVG::WriteUTF8String(body, text_);
    MORVIK_ASSERT(body.Ok() && body.Remaining() == 0);
    return true;
}

bool CAppTextMessage::ReadPayload(QVG::ByteReader& reader) noexcept
{
    // Only the fixed words can be required up front; the text's length is known once its count is
    // read. A failure there leaves the new words in place, so the message should be dropped, as
    // CreateFromBytes does.
    return reader.Require(kFixedSize) && words_.Read(reader) && QVG::ReadUTF8String(reader, text_);
}

void CAppModifierMessage::CopyPayload(const CAppModifierMessage& other) noexcept
{
    // Flags travel with the words they describe. Source, header, destinations and send flags are
    // not payload and stay those of this message.
    words_ = other.words_;
    value_ = other.value_;
}

// --- Event -------------------------------------------------------------------------

void CAppEventMessage::SetPresent(Word word, uint16_t presence, uint16_t value) noexcept
{
    // Same rule as in CValueWords, but the indexes differ: the key is word 2 here and word 3
    // there, so the enumerators must not be mixed.
    words_[word] = value;
    words_[kFlags] |= presence;
}

void CAppEventMessage::SetBits(uint16_t mask, uint16_t bits) noexcept
{
    // The three fields of this word have separate masks, so setting one keeps the others: 0x1805
    // with mask 0x07FF and bits 0x0007 becomes 0x1807.
    SetPresent(kBits, kFlagBits, static_cast<uint16_t>((words_[kBits] & ~mask) | (bits & mask)));
}

void CAppEventMessage::SetVelocity(uint8_t velocity) noexcept
{
    // The 7-bit velocity goes into the top seven bits: 127 becomes 0xFE00. The range is 0 to 127;
    // 128 * 512 is 65536, which the cast turns into 0.
    SetPresent(kVelocity, kFlagVelocity, static_cast<uint16_t>(velocity * 512u));
}

uint8_t CAppEventMessage::GetVelocity() const noexcept
{
    // The low nine bits are dropped, so 0x81FF reads as 64. An event without a velocity reads as
    // full velocity.
    return Has(kFlagVelocity) ? static_cast<uint8_t>(words_[kVelocity] >> 9) : 127;
}

void CAppEventMessage::SetNoteNumber(uint8_t note) noexcept
{
    // The high byte holds the note plus 116 and the low byte is zero: note 60 gives 176 * 256 =
    // 0xB000.
    SetPresent(kPitch, kFlagPitch, static_cast<uint16_t>((note + 116u) * 256u));
}

uint8_t CAppEventMessage::GetNoteNumber() const noexcept
{
    // 0x7400 is note 0. Words at or below it also read as 0, because subtracting 116 from a
    // smaller high byte would wrap: 0x7300 would give 255. The presence bit is not consulted;
    // callers use HasPitch for that.
    return words_[kPitch] > 0x7400 ? static_cast<uint8_t>((words_[kPitch] >> 8) - 116) : 0;
}

void CAppEventMessage::SetFlag10(bool set) noexcept
{
    words_[kFlags] = static_cast<uint16_t>(set ? (words_[kFlags] | kFlag10) : (words_[kFlags] & ~kFlag10));
}

bool CAppEventMessage::AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept
{
    size = kPayloadSize;
    QVG::ByteWriter body(nullptr, nullptr);
    if (!AddAppMessage(container, kAppNumberEvent, kPayloadSize, body))
        return false;
    // The two reserved words are written as well, so values received in them survive being sent
    // on.
    for (uint16_t word : words_)
        body.WriteU16(word);
    MORVIK_ASSERT(body.Ok() && body.Remaining() == 0);
    return true;
}

bool CAppEventMessage::ReadPayload(QVG::ByteReader& reader) noexcept
{
    // Checked once for all nine words, so a short body changes nothing.
    if (!reader.Require(kPayloadSize))
        return false;
    for (uint16_t& word : words_)
        reader.ReadU16(word);
    return true;
}

void CAppEventMessage::CopyPayload(const CAppEventMessage& other) noexcept
{
    std::memcpy(words_, other.words_, sizeof(words_));
}

// --- Data transfer, SysEx ------------------------------------------------------------

uint16_t CAppDataTransferMessage::WriteData(uint16_t offset, uint16_t length, const void* bytes) noexcept
{
    // In 32 bits: offset 0xFFFF with length 2 must not wrap into range.
    const uint32_t end = static_cast<uint32_t>(offset) + length;
    // Offset 1000 with length 24 ends at 1024 and fits; length 25 is refused. Missing bytes give
    // the same result code, and a refused call changes neither data nor length.
    if (end > kCapacity || (length != 0 && bytes == nullptr))
        return QVNS::kResultBeyondCapacity;
    // A null pointer may arrive with length 0, and memcpy must not be given one even for zero
    // bytes.
    if (length != 0)
        std::memcpy(data_ + offset, bytes, length);
    // The length only grows, so rewriting earlier bytes does not shorten the data. Writing 4 bytes
    // at offset 10 of a new message gives length 14, with the skipped ten bytes zero.
    if (end > length_)
        length_ = static_cast<uint16_t>(end);
    return QVNS::kResultDone;
}

uint16_t CAppDataTransferMessage::ReadData(uint16_t offset, uint16_t count, void* buffer) const noexcept
{
    // Also keeps the subtraction below from wrapping; past this test at least one byte is
    // available.
    if (offset >= length_ || buffer == nullptr)
        return 0;
    const uint32_t available = static_cast<uint32_t>(length_) - offset;
    // With 14 bytes stored, offset 10 and count 100 copy 4 bytes.
    const uint32_t n = count < available ? count : available;
    std::memcpy(buffer, data_ + offset, n);
    return static_cast<uint16_t>(n);
}

bool CAppDataTransferMessage::AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept
{
    // At most 4 + 1024 = 1028, so no clamping is needed. Only the used part of the data area
    // travels.
    size = GetPayloadSize();
    QVG::ByteWriter body(nullptr, nullptr);
    if (!AddAppMessage(container, kAppNumberDataTransfer, size, body))
        return false;
    body.WriteU16(type_);
    body.WriteU16(length_);
    body.WriteBytes(data_, length_);
    MORVIK_ASSERT(body.Ok() && body.Remaining() == 0);
    return true;
}

bool CAppDataTransferMessage::ReadPayload(QVG::ByteReader& reader) noexcept
{
    uint16_t type = 0;
    uint16_t length = 0;
    // Read into locals so that a refused body leaves the members unchanged. The capacity test must
    // precede ReadBytes, since a body may really hold more than data_ can.
    if (!reader.ReadU16(type) || !reader.ReadU16(length) || !reader.Require(length) || length > kCapacity)
        return false;
    reader.ReadBytes(data_, length);
    type_ = type;
    length_ = length;
    return true;
}

uint16_t CAppMIDISysex::Set(uint8_t flag, uint8_t length, const void* bytes) noexcept
{
    flag_ = flag;
    // An 8-bit length cannot exceed the 255-byte capacity, so no range check is needed. Null bytes
    // give an empty message that still takes the flag.
    length_ = bytes == nullptr ? 0 : length;
    if (length_ != 0)
        std::memcpy(data_, bytes, length_);
    return QVNS::kResultDone;
}

bool CAppMIDISysex::AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept
{
    size = GetPayloadSize();
    QVG::ByteWriter body(nullptr, nullptr);
    if (!AddAppMessage(container, kAppNumberMIDISysex, size, body))
        return false;
    body.WriteU8(flag_);
    body.WriteU8(length_);
    body.WriteBytes(data_, length_);
    MORVIK_ASSERT(body.Ok() && body.Remaining() == 0);
    return true;
}

bool CAppMIDISysex::ReadPayload(QVG::ByteReader& reader) noexcept
{
    uint8_t flag = 0;
    uint8_t length = 0;
    // Any count fits data_, as one byte counts to 255 at most; only an overrun of the body has to
    // be refused.
    if (!reader.ReadU8(flag) || !reader.ReadU8(length) || !reader.ReadBytes(data_, length))
        return false;
    flag_ = flag;
    length_ = length;
    return true;
}

// --- Creation --------------------------------------------------------------------------

namespace
{

/** A new registered message of kind T, or null with nothing left behind. */
template <class T> T* CreateRegistered(IMOXIObjectCore* core, bool returnDirection) noexcept
{
    // The functions are noexcept, so a throwing new would end the program instead of returning
    // null.
    T* message = new (std::nothrow) T(core, returnDirection);
    if (message == nullptr)
        return nullptr;
    if (!message->Register(kMessageReleaseLevel))
    {
        // Gives up the creation reference; a reference-counted object is released, not deleted
        // directly.
        message->Release();
        return nullptr;
    }
    return message;
}

/** A kind built from received bytes; its payload read through the bounded reader. */
template <class T>
CBaseAppMessage* CreateFromBytes(IMOXIObjectCore* core, const uint8_t* first, const uint8_t* end,
                                 bool returnDirection, bool sizeFlag) noexcept
{
    T* message = new (std::nothrow) T(core, returnDirection);
    if (message == nullptr)
        return nullptr;
    QVG::ByteReader reader(first, end);
    // The payload is read first, so a malformed body never reaches the registry.
    if (!message->ReadPayload(reader) || !message->Register(kMessageReleaseLevel))
    {
        message->Release();
        return nullptr;
    }
    // The size comes from the decoded payload, not from end - first: a selector in a 30-byte body
    // records 22. Without the flag it stays 0.
    if (sizeFlag)
        message->SetReceivedSize(message->GetPayloadSize());
    return message;
}

} // namespace

CAppEventMessage* CreateEventMessage(IMOXIObjectCore* core) noexcept
{
    return CreateRegistered<CAppEventMessage>(core, false);
}

CAppModifierMessage* CreateModifierMessage(IMOXIObjectCore* core) noexcept
{
    return CreateRegistered<CAppModifierMessage>(core, false);
}

CAppSelectorMessage* CreateSelectorMessage(IMOXIObjectCore* core) noexcept
{
    return CreateRegistered<CAppSelectorMessage>(core, false);
}

CAppTextMessage* CreateTextMessage(IMOXIObjectCore* core) noexcept
{
    return CreateRegistered<CAppTextMessage>(core, false);
}

CAppMIDISysex* CreateMIDISysexMessage(IMOXIObjectCore* core) noexcept
{
    return CreateRegistered<CAppMIDISysex>(core, false);
}

CAppDataTransferMessage* CreateDataTransferMessage(IMOXIObjectCore* core) noexcept
{
    return CreateRegistered<CAppDataTransferMessage>(core, false);
}

namespace
{

/** The fields every value kind's creator sets. */
template <class T> T* WithIDAndIndex(T* message, uint16_t id, uint16_t index) noexcept
{
    // Null passes through, so creators can wrap the creation call directly and test the result
    // once.
    if (message == nullptr)
        return nullptr;
    message->SetID(id);
    // Skipping the call keeps the presence bit clear, so HasIndex answers false.
    if (index != 0)
        message->SetIndex(index);
    return message;
}

template <class T> T* WithValueMode(T* message, uint32_t mode) noexcept
{
    // A plain cast would turn 0x10001 into mode 1; a mode too large for 16 bits becomes 0 instead.
    if (message != nullptr)
        message->SetValueType(static_cast<uint16_t>(mode > 0xFFFF ? 0 : mode));
    return message;
}

} // namespace

CAppSelectorMessage* CreateSelectorMessageWithValue(IMOXIObjectCore* core, uint16_t id, uint16_t index,
                                                    uint16_t value, uint32_t mode) noexcept
{
    CAppSelectorMessage* message = WithIDAndIndex(CreateSelectorMessage(core), id, index);
    if (message != nullptr)
        message->SetValue(value);
    return WithValueMode(message, mode);
}

CAppModifierMessage* CreateModifierMessageWithValue(IMOXIObjectCore* core, uint16_t id, uint16_t index,
                                                    const QVNS::Value* value, uint32_t mode) noexcept
{
    CAppModifierMessage* message = WithIDAndIndex(CreateModifierMessage(core), id, index);
    // Without a value the new message keeps its initial one, while ID, index and mode are still
    // set.
    if (message != nullptr && value != nullptr)
        message->SetValue(*value);
    return WithValueMode(message, mode);
}

CAppModifierMessage* CreateModifierMessageWithShortValue(IMOXIObjectCore* core, uint16_t id, uint16_t index,
                                                         uint16_t value, uint32_t mode) noexcept
{
    CAppModifierMessage* message = WithIDAndIndex(CreateModifierMessage(core), id, index);
    if (message != nullptr)
        message->SetShortValue(value);
    return WithValueMode(message, mode);
}

CAppTextMessage* CreateTextMessageWithText(IMOXIObjectCore* core, uint16_t id, uint16_t index,
                                           const char* text) noexcept
{
    CAppTextMessage* message = WithIDAndIndex(CreateTextMessage(core), id, index);
    // A refused text does not fail the creation: the caller gets a message with an empty text.
    // This kind has no value mode to set.
    if (message != nullptr)
        message->SetText(text);
    return message;
}

CAppDataTransferMessage* CreateDataTransferMessageWithID(IMOXIObjectCore* core, uint16_t type) noexcept
{
    CAppDataTransferMessage* message = CreateDataTransferMessage(core);
    if (message != nullptr)
        message->SetType(type);
    return message;
}

CAppEventMessage* CreateEventMessageFor(IMOXIObjectCore* core, QVNS::IBaseMessage* received) noexcept
{
    CAppEventMessage* message = CreateEventMessage(core);
    QVNS::IEventMessage* event = received != nullptr ? received->AsEventMessage() : nullptr;
    // The cast back from the interface relies on received being one of the messages built here;
    // another implementation of the interface must not be passed in. Only the payload is copied,
    // so the result has no source, header or destinations.
    if (message != nullptr && event != nullptr)
        message->CopyPayload(*static_cast<CAppEventMessage*>(event));
    return message;
}

CAppModifierMessage* CreateModifierMessageFor(IMOXIObjectCore* core, QVNS::IBaseMessage* received) noexcept
{
    CAppModifierMessage* message = CreateModifierMessage(core);
    QVNS::IModifierMessage* modifier = received != nullptr ? received->AsModifierMessage() : nullptr;
    // The same precondition as for events: the interface must belong to a CAppModifierMessage.
    if (message != nullptr && modifier != nullptr)
        message->CopyPayload(*static_cast<CAppModifierMessage*>(modifier));
    return message;
}

CBaseAppMessage* CreateAppMessageFromBytes(IMOXIObjectCore* core, uint8_t appNumber, const uint8_t* first,
                                           const uint8_t* end, bool returnDirection, bool sizeFlag) noexcept
{
    using Factory = CBaseAppMessage* (*)(IMOXIObjectCore*, const uint8_t*, const uint8_t*, bool, bool) noexcept;
    // Indexed by APP number; 0 and 7 name no kind.
    static constexpr Factory kFactories[] = {
        nullptr,
        CreateFromBytes<CAppEventMessage>,
        CreateFromBytes<CAppModifierMessage>,
        CreateFromBytes<CAppSelectorMessage>,
        CreateFromBytes<CAppTextMessage>,
        CreateFromBytes<CAppMIDISysex>,
        CreateFromBytes<CAppDataTransferMessage>,
    };
    // The table has seven entries, 0 to 6, and the range test must come before the lookup. Numbers
    // 8 to 10 have constants but no factory here, so they return null too.
    if (appNumber >= sizeof(kFactories) / sizeof(kFactories[0]) || kFactories[appNumber] == nullptr)
        return nullptr;
    // Entry order must match the kAppNumber constants, or a body would be read with another kind's
    // layout.
    return kFactories[appNumber](core, first, end, returnDirection, sizeFlag);
}

} // namespace QVMOXI
