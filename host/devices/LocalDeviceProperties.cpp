// The local device's properties (built-in and own records), the property
// walk of the device-information answers, section names and the navigation
// over its endpoints.

#include "host/core/MOXICore.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/OperatingSystem.h"
#include "host/devices/OutputSetupData.h"
#include "host/tasks/AnsweringProcesses.h"
#include "host/tasks/DeviceManager.h"
#include "net/platform/Log.h"

namespace QVMOXI
{

namespace
{

// The nonzero results of the setters and getters below; 0 means done. A read reports 2 alike for a
// missing record, a record of another type and a null destination, while a write tells a type
// clash (17) from a value that was not stored (22).
constexpr uint16_t kResultUnknown = 2;
constexpr uint16_t kResultOtherType = 17;
constexpr uint16_t kResultNotStored = 22;
constexpr uint16_t kResultCodeTooLow = 37;
// The public setters refuse codes below this. Built-in answers come from codes below 255, so a
// record stored through those setters is never hidden behind a built-in property.
constexpr uint16_t kFirstOwnCode = 256;
constexpr uint16_t kOwnProtocolVersion = 0x1404;

/** The built-in codes in walk order; 136 and 137 are answered only by code. */
constexpr uint16_t kLastWalkedBuiltIn = 135;

} // namespace

// --- Records ---------------------------------------------------------------------------------

CBaseLocalDevice::PropertyRecord* CBaseLocalDevice::FindRecord(uint16_t code) noexcept
{
    // A linear search in the order the records were added. A code occurs once at most, because
    // RecordFor searches here before it appends.
    for (PropertyRecord& record : properties_)
    {
        if (record.code == code)
            return &record;
    }
    return nullptr;
}

// Returns the record to write into, appending one when the code is new. A record keeps the type it
// was created with: after number 5 is stored under code 300, a text for 300 gets nullptr and
// result 17, and the number stays.
CBaseLocalDevice::PropertyRecord* CBaseLocalDevice::RecordFor(uint16_t code, uint32_t type,
                                                              uint16_t& result) noexcept
{
    result = 0;
    if (PropertyRecord* found = FindRecord(code))
    {
        if (found->type != type)
            result = kResultOtherType;
        return found->type == type ? found : nullptr;
    }
    // Appending can allocate and throw. An exception leaving this noexcept function would end the
    // program, so it becomes a log line and result 22.
    try
    {
        PropertyRecord record;
        record.code = code;
        record.type = type;
        properties_.push_back(std::move(record));
    }
    catch (const std::exception& error)
    {
        QVG::Log("LocalDevice: property %u was not kept: %s\n", code, error.what());
        result = kResultNotStored;
        return nullptr;
    }
    // A new record is the last element, which SetPropertyBinaryRecord relies on when it removes
    // one with pop_back.
    return &properties_.back();
}

uint16_t CBaseLocalDevice::SetPropertyTextRecord(uint16_t code, const char* text) noexcept
{
    uint16_t result = 0;
    PropertyRecord* record = RecordFor(code, kPropertyText, result);
    if (record == nullptr)
        return result;
    if (!record->text.AssignText(text))
        return kResultNotStored;
    // Queued only after the text is stored, so a failed store announces nothing. The queue's own
    // result is dropped on purpose: the value is kept even if the notification is not, and the
    // caller still gets 0.
    static_cast<void>(GetMOXICore().GetWatchNotifications().QueuePropertyChanged(*this, code));
    return 0;
}

uint16_t CBaseLocalDevice::SetPropertyNumericRecord(uint16_t code, int64_t value) noexcept
{
    uint16_t result = 0;
    PropertyRecord* record = RecordFor(code, kPropertyNumeric, result);
    if (record == nullptr)
        return result;
    // The old number is not compared, so setting the same value again queues another change
    // notification.
    record->numeric = value;
    static_cast<void>(GetMOXICore().GetWatchNotifications().QueuePropertyChanged(*this, code));
    return 0;
}

uint16_t CBaseLocalDevice::SetPropertyBinaryRecord(uint16_t code,
                                                   const QVNS::DynamicBinaryData& data) noexcept
{
    // Has to be asked before RecordFor, which creates a missing record and would make the answer
    // true in both cases.
    const bool existed = FindRecord(code) != nullptr;
    uint16_t result = 0;
    PropertyRecord* record = RecordFor(code, kPropertyBinary, result);
    if (record == nullptr)
        return result;
    // Empty data counts as not stored, so a binary property cannot be set to nothing. Only a
    // record added by this very call is removed; one that was there before stays in the list.
    if (!record->binary.Assign(data) || record->binary.IsEmpty())
    {
        if (!existed)
            properties_.pop_back(); // a new record whose copy came out empty goes again
        return kResultNotStored;
    }
    static_cast<void>(GetMOXICore().GetWatchNotifications().QueuePropertyChanged(*this, code));
    return 0;
}

// --- Built-in properties ---------------------------------------------------------------------------

bool CBaseLocalDevice::HasActiveDestinationsInTree() const noexcept
{
    // Looks at this device first, then depth first at its children, and stops at the first hit.
    // Siblings of the starting device are not visited, since the walk begins at firstChild_.
    if (outputs_.HasActiveDestinations(false) || controllers_.HasActiveDestinations(false))
        return true;
    for (const CBaseLocalDevice* child = firstChild_; child != nullptr; child = child->nextSibling_)
    {
        if (child->HasActiveDestinationsInTree())
            return true;
    }
    return false;
}

// Covers codes 1 to 6. For other codes it returns false and leaves the text untouched, so the
// caller can go on to the own records.
bool CBaseLocalDevice::BuiltInText(uint16_t code, QVNS::UTF8String& text) noexcept
{
    switch (code)
    {
    case 1:
        GetMOXICore().GetDescription(&text);
        return true;
    case 2:
        text = GetPath();
        return true;
    case 3:
        text = GetVendorName();
        return true;
    case 4:
        text = name_;
        return true;
    case 5:
        GetMOXICore().GetKSRAddressText(&text);
        return true;
    case 6:
        text = DescribeOperatingSystem();
        return true;
    default:
        return false;
    }
}

// Covers codes 128 to 137. The values are worked out at the time of the call rather than kept as
// records, and an unknown code leaves the value untouched.
bool CBaseLocalDevice::BuiltInNumeric(uint16_t code, int64_t& value) noexcept
{
    switch (code)
    {
    case 128:
        value = inputs_.GetCount();
        return true;
    case 129:
        value = outputs_.GetCount();
        return true;
    case 130:
        // Outputs and controllers sit in separate tables, so destination counts need both. With 3
        // destinations counted on controllers and 2 on outputs the answer is 5. Code 129, in
        // contrast, counts outputs alone and 136 controllers alone.
        value = controllers_.CountDestinations(true, false) + outputs_.CountDestinations(true, false);
        return true;
    case 131:
        value = controllers_.CountDestinations(false, true) + outputs_.CountDestinations(false, true);
        return true;
    case 132:
        value = HasActiveDestinationsInTree() ? 1 : 0;
        return true;
    case 133:
        value = GetMOXICore().GetKSRVersion();
        return true;
    case 134:
        value = kOwnProtocolVersion;
        return true;
    case 135:
        value = static_cast<int32_t>(allowRenumber_.load());
        return true;
    case 136:
        value = controllers_.GetCount();
        return true;
    case 137:
        value = inputs_.CountSourceValues();
        return true;
    default:
        return false;
    }
}

uint16_t CBaseLocalDevice::GetPropertyTextByCode(uint16_t code, QVNS::UTF8String& text) noexcept
{
    // Built-in codes are tried first, so they win over an own record with the same code. Asking
    // for a numeric code such as 128 as text finds neither and ends in result 2.
    if (BuiltInText(code, text))
        return 0;
    const PropertyRecord* record = FindRecord(code);
    if (record == nullptr || record->type != kPropertyText)
        return kResultUnknown;
    text = record->text;
    return 0;
}

uint16_t CBaseLocalDevice::GetPropertyNumericByCode(uint16_t code, int64_t& value) noexcept
{
    if (BuiltInNumeric(code, value))
        return 0;
    const PropertyRecord* record = FindRecord(code);
    // A record of another type is reported as unknown here, not as the type clash a setter would
    // report.
    if (record == nullptr || record->type != kPropertyNumeric)
        return kResultUnknown;
    value = record->numeric;
    return 0;
}

// --- The property walk -----------------------------------------------------------------------------

bool CBaseLocalDevice::AnswerOwnRecord(uint32_t mode, uint16_t code, PropertyAnswer& answer) noexcept
{
    // Stays null when the walk is over, the code is not found or the mode is none of those handled
    // below. That null becomes the false that tells the caller there is no answer.
    const PropertyRecord* chosen = nullptr;
    if (mode == 1 || (mode == 2 && code == 0))
    {
        chosen = properties_.empty() ? nullptr : &properties_.front();
    }
    else if (mode == 2)
    {
        // The order is that of insertion, not of the codes: with 300 added before 256, the step
        // after 300 gives 256. The bound is written as i + 1 so that an empty list does not wrap
        // around, and so that the last record, having no successor, ends the walk.
        for (size_t i = 0; i + 1 < properties_.size(); ++i)
        {
            if (properties_[i].code == code)
            {
                chosen = &properties_[i + 1];
                break;
            }
        }
    }
    else if (mode == 5)
    {
        chosen = FindRecord(code);
    }
    if (chosen == nullptr)
        return false;
    answer.code = chosen->code;
    answer.type = chosen->type;
    answer.numeric = chosen->numeric;
    answer.text = chosen->text;
    // Text and number are copied, but the binary data is only pointed to. The pointer is usable
    // only while the record stays in properties_ unchanged, so the answer has to be used before
    // the list is modified.
    answer.binary = chosen->type == kPropertyBinary ? &chosen->binary : nullptr;
    return true;
}

// Mode 1 starts the walk, mode 2 gives the property after the code, and mode 5 the property with
// that code. Feeding each answer's code back in mode 2 goes from 1 to 6, then 128 to 135, then
// through the own records in insertion order, until false ends it.
bool CBaseLocalDevice::FindPropertyAnswer(uint32_t mode, uint16_t code, PropertyAnswer& answer) noexcept
{
    // Clears what an earlier step left in the answer, since the built-in branches fill only the
    // fields of their own type.
    answer = PropertyAnswer();
    uint16_t wanted = code;
    bool builtIn = code < 255;
    if (mode == 1)
    {
        wanted = 1;
        builtIn = true;
    }
    else if (mode == 2 && code < 255)
    {
        // The built-in part of the walk ends here. Mode 1 makes AnswerOwnRecord take the front
        // record, or return false when the device has none.
        if (code == kLastWalkedBuiltIn)
            return AnswerOwnRecord(1, 0, answer); // the first own record
        // Jumps the gap between the text and the numeric codes: 5 gives 6, 6 gives 128, and 128
        // gives 129.
        wanted = code == 6 ? 128 : static_cast<uint16_t>(code + 1);
    }
    if (builtIn && wanted >= 128 && wanted <= 254 && BuiltInNumeric(wanted, answer.numeric))
    {
        answer.code = wanted;
        answer.type = kPropertyNumeric;
        return true;
    }
    if (builtIn && wanted < 128 && BuiltInText(wanted, answer.text))
    {
        answer.code = wanted;
        answer.type = kPropertyText;
        return true;
    }
    // Reached with codes of 255 and above, and with lower codes that no built-in property answers.
    // It passes the original code, because AnswerOwnRecord finds the successor itself.
    return AnswerOwnRecord(mode, code, answer);
}

// --- Interface slots 11, 12 and 51 to 56 ------------------------------------------------------------

void CBaseLocalDevice::SetSectionName(const QVNS::SectionID& section, const char* name) noexcept
{
    // The public calls from here on take the core lock themselves, whereas the record and by-code
    // helpers above take none and depend on their caller for it.
    CCoreLock lock(GetCore());
    if (!sections_.SetName(section, name))
        QVG::Log("LocalDevice: a section name was not stored\n");
}

QVNS::UTF8String CBaseLocalDevice::GetSectionName(const QVNS::SectionID& section) noexcept
{
    CCoreLock lock(GetCore());
    return sections_.GetName(section);
}

uint16_t CBaseLocalDevice::SetPropertyText(uint16_t code, const char* text) noexcept
{
    // Checked before locking, as it needs no shared state. Code 255 is refused with 37 and code
    // 256 is the first accepted.
    if (code < kFirstOwnCode)
        return kResultCodeTooLow;
    CCoreLock lock(GetCore());
    return SetPropertyTextRecord(code, text);
}

uint16_t CBaseLocalDevice::SetPropertyNumeric(uint16_t code, uint64_t value) noexcept
{
    if (code < kFirstOwnCode)
        return kResultCodeTooLow;
    CCoreLock lock(GetCore());
    // Records hold signed numbers, so a value of 2^63 or more is kept as a negative one.
    // GetPropertyNumeric casts it back, and the caller reads the same 64 bits it stored.
    return SetPropertyNumericRecord(code, static_cast<int64_t>(value));
}

uint16_t CBaseLocalDevice::SetPropertyBinary(uint16_t code, const QVNS::DynamicBinaryData* data) noexcept
{
    if (code < kFirstOwnCode)
        return kResultCodeTooLow;
    if (data == nullptr)
        return kResultNotStored;
    CCoreLock lock(GetCore());
    return SetPropertyBinaryRecord(code, *data);
}

uint16_t CBaseLocalDevice::GetPropertyText(uint16_t code, QVNS::UTF8String* text) noexcept
{
    if (text == nullptr)
        return kResultUnknown;
    CCoreLock lock(GetCore());
    return GetPropertyTextByCode(code, *text);
}

uint16_t CBaseLocalDevice::GetPropertyNumeric(uint16_t code, uint64_t* value) noexcept
{
    if (value == nullptr)
        return kResultUnknown;
    CCoreLock lock(GetCore());
    // The result goes through a local so that the caller's value stays unchanged when the property
    // is not found.
    int64_t signedValue = 0;
    const uint16_t result = GetPropertyNumericByCode(code, signedValue);
    if (result == 0)
        *value = static_cast<uint64_t>(signedValue);
    return result;
}

uint16_t CBaseLocalDevice::GetPropertyBinary(uint16_t code, QVNS::BaseBinaryData* data) noexcept
{
    if (data == nullptr)
        return kResultUnknown;
    CCoreLock lock(GetCore());
    // Goes straight to the records, because no built-in property is binary.
    const PropertyRecord* record = FindRecord(code);
    if (record == nullptr || record->type != kPropertyBinary)
        return kResultUnknown;
    return data->Assign(record->binary) ? 0 : kResultNotStored;
}

// --- Navigation ------------------------------------------------------------------------------------

CInput* CBaseLocalDevice::NavigateInputs(uint16_t code, uint16_t id) noexcept
{
    // The code selects the step and the id is its starting point; for first and last (36 and 65)
    // the id is ignored. An unknown code gives nullptr. Outputs and controllers below follow the
    // same scheme with their own codes.
    switch (code)
    {
    case 36:
        return inputs_.GetFirst();
    case 65:
        return inputs_.GetLast();
    case 516:
        return inputs_.Get(id);
    case 549:
        return inputs_.GetNext(id);
    case 554:
        return inputs_.GetPrevious(id);
    default:
        return nullptr;
    }
}

CBaseOutput* CBaseLocalDevice::NavigateOutputs(uint16_t code, uint16_t id) noexcept
{
    switch (code)
    {
    case 38:
        return outputs_.GetFirst();
    case 66:
        return outputs_.GetLast();
    case 515:
        return outputs_.Get(id);
    case 551:
        return outputs_.GetNext(id);
    case 555:
        return outputs_.GetPrevious(id);
    default:
        return nullptr;
    }
}

CBaseOutput* CBaseLocalDevice::NavigateControllers(uint16_t code, uint16_t id) noexcept
{
    switch (code)
    {
    case 56:
        return controllers_.GetFirst();
    case 4414:
        return controllers_.GetLast();
    case 571:
        return controllers_.Get(id);
    case 570:
        return controllers_.GetNext(id);
    case 569:
        return controllers_.GetPrevious(id);
    default:
        return nullptr;
    }
}

CBaseOutput* CBaseLocalDevice::FindOutputOrController(uint16_t id) noexcept
{
    // The id itself tells which table to search, so only one of the two is asked.
    switch (ClassifySendingID(id))
    {
    case kObjectOutput:
        return outputs_.Get(id);
    case kObjectController:
        return controllers_.Get(id);
    default:
        return nullptr;
    }
}

// --- Setup-data requests ------------------------------------------------------------------------------

namespace
{

constexpr uint32_t kBuiltInSetupData = 1;
constexpr uint16_t kCollectChunkStatus = 0x40;

/** A collect's image: its size now and the writer of its records. */
template <class Write> class CSetupImageSource final : public ISetupDataSource
{
  public:
    // The size is fixed at construction, while the writer runs only when the image is requested.
    CSetupImageSource(uint32_t size, Write write) noexcept : size_(size), write_(write) {}
    uint32_t GetSetupImageSize() noexcept override { return size_; }
    bool WriteSetupImage(uint8_t* buffer, uint32_t size) noexcept override { return write_(buffer, size); }

  private:
    uint32_t size_;
    Write write_;
};

} // namespace

// Hands a request to the application's handler and times the call. Without a handler it returns
// false, as it does when the handler declines.
template <class Call> bool CBaseLocalDevice::RouteSetupData(Call call) noexcept
{
    if (setupDataHandler_ == nullptr)
        return false;
    auto& probe = GetMOXICore().GetApplicationCallProbe();
    probe.Start();
    const bool taken = call(*setupDataHandler_);
    probe.Stop();
    return taken;
}

bool CBaseLocalDevice::CollectBuiltInSetupData(uint16_t requestKey, uint32_t offset, uint32_t continuation,
                                               uint32_t maximumLength) noexcept
{
    // Excluded from setup data: returns false before anything is sent, so no reply leaves from
    // here.
    if ((stateBits_.load() & kStateSetupExcluded) != 0)
        return false;
    auto write = [this](uint8_t* buffer, uint32_t size) { return WriteSetupImage(buffer, size); };
    CSetupImageSource<decltype(write)> source(SetupImageSize(), write);
    // The source and its writer live on this stack frame and serve this one Collect call. A later
    // chunk request builds a new source with the size at that time, while setupBlock_ is the part
    // that lasts between chunks.
    const SetupChunk chunk = setupBlock_.Collect(source, offset, continuation != 0, maximumLength);
    // A finished collect is answered by completing the request. Otherwise the chunk goes out with
    // the offset to ask for next, and its bytes are read straight from the chunk object.
    const uint16_t result =
        chunk.complete ? QVMOXI::CompleteSetupDataRequest(*this, requestKey)
                       : QVMOXI::SendCollectSetupDataChunk(*this, requestKey, kCollectChunkStatus, chunk.nextOffset,
                                                           static_cast<uint32_t>(chunk.bytes.size()), chunk.last,
                                                           chunk.bytes.data());
    if (result != 0)
        QVG::Log("LocalDevice: the setup-data chunk at %u was not sent (%u)\n", static_cast<unsigned>(offset),
                 static_cast<unsigned>(result));
    return result == 0;
}

bool CBaseLocalDevice::RestoreBuiltInSetupData(uint16_t requestKey, uint32_t offset, bool last, const uint8_t* bytes,
                                               uint32_t length) noexcept
{
    if ((stateBits_.load() & kStateSetupExcluded) != 0)
        return false;
    const SetupReply reply =
        ReceiveDeviceSetupChunk(setupBlock_, outputs_, controllers_, offset, bytes, length, last);
    const uint16_t result = QVMOXI::SendRestoreSetupDataReply(*this, requestKey, reply.status, reply.nextOffset);
    if (result != 0)
        QVG::Log("LocalDevice: the setup-data restore reply was not sent (%u)\n", static_cast<unsigned>(result));
    // True means that the reply was sent, not that the chunk was accepted; acceptance is told to
    // the requester by reply.status.
    return result == 0;
}

bool CBaseLocalDevice::OnCollectSetupData(uint16_t requestKey, uint32_t dataType, uint32_t offset,
                                          uint32_t continuation, uint32_t maximumLength) noexcept
{
    // Data type 1 is handled by the device itself and never reaches the application's handler;
    // other types go only to that handler.
    if (dataType == kBuiltInSetupData)
        return CollectBuiltInSetupData(requestKey, offset, continuation, maximumLength);
    return RouteSetupData([&](QVNS::IBaseLocalDevice_SetupDataHandler& handler) {
        return handler.OnCollectSetupData(this, requestKey, dataType, offset, continuation, maximumLength);
    });
}

bool CBaseLocalDevice::OnRestoreSetupData(uint16_t requestKey, uint32_t dataType, uint32_t offset, bool last,
                                          const uint8_t* bytes, uint32_t length) noexcept
{
    if (dataType == kBuiltInSetupData)
        return RestoreBuiltInSetupData(requestKey, offset, last, bytes, length);
    return RouteSetupData([&](QVNS::IBaseLocalDevice_SetupDataHandler& handler)
                          { return handler.OnRestoreSetupData(this, requestKey, dataType, offset, last, bytes, length); });
}

} // namespace QVMOXI
