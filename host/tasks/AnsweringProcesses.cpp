/*
 * Answers device-info, setup-data collect and setup-data restore requests sent to a local device,
 * using one task process per request. StartAnsweringProcess picks the process by message type; the
 * process builds its reply inside its own container and registers with the task manager before the
 * device is asked. Device-info answers are filled in during creation, unless a query is left open
 * for a later answer operation. Setup-data requests are handed to the device together with the
 * process's TID, which the device later passes as the key to the free send functions. If no answer
 * comes, OnFinish sends a closing reply. The reply pointer, the finishing state and the info code
 * are what the steps share.
 */
#include "host/tasks/AnsweringProcesses.h"

#include "host/core/MOXICore.h"
#include "host/devices/Controller.h"
#include "host/devices/DropLog.h"
#include "host/devices/Input.h"
#include "host/devices/Lists.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/Parameter.h"
#include "host/tasks/DestinationQueries.h"
#include "net/platform/Log.h"
#include "net/types/BinaryData.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMControlMessages.h"
#include "net/wire/SMDeviceInfoMessages.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace QVMOXI
{
namespace
{

using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;

// Info codes this process answers.
constexpr uint16_t kInfoName = 257;
// These three share AnswerProperty and the property answer operations. They differ in where the
// mode and offset come from: fixed mode and offset 0, mode from the request, or fixed mode with an
// offset from the request.
constexpr uint16_t kInfoPropertyByCode = 296;
constexpr uint16_t kInfoPropertyWalk = 808;
constexpr uint16_t kInfoPropertyChunk = 1832;
constexpr uint16_t kInfoDevice = 770;
// The singular code of each pair asks for one item, the plural for as many as the reply holds from
// the starting item on.
constexpr uint16_t kInfoIndexItem = 828;
constexpr uint16_t kInfoIndexItems = 831;
constexpr uint16_t kInfoSelectorText = 2359;
constexpr uint16_t kInfoSelectorTexts = 2368;
// First and last are positions in the parameter list, not the bounds of a code range. The codes
// are compared one by one, so 4405 is no parameter code and gets the empty reply.
constexpr uint16_t kInfoParameterFirst = 4401;
constexpr uint16_t kInfoParameterLast = 4413;
constexpr uint16_t kInfoParameterByReference = 8244;
constexpr uint16_t kInfoParameterPrevious = 12594;
constexpr uint16_t kInfoParameterNext = 12595;
constexpr uint16_t kInfoParameterPath = 8259;
constexpr uint16_t kInfoModifierDataType = 9014;

// The property walk's mode asking for a code itself.
constexpr uint32_t kModeByCode = 5;

// The codes are passed on unchanged to NavigateInputs. The sets for inputs, outputs and
// controllers must not overlap, since AnswerObject tests inputs first, then controllers, and takes
// the rest as outputs.
bool IsInputNavigation(uint32_t code) noexcept
{
    return code == 36 || code == 65 || code == 516 || code == 549 || code == 554;
}

bool IsOutputNavigation(uint32_t code) noexcept
{
    return code == 38 || code == 66 || code == 515 || code == 551 || code == 555;
}

// 4414 sits right after the last parameter code, 4413, but walks controllers.
bool IsControllerNavigation(uint32_t code) noexcept
{
    return code == 56 || code == 569 || code == 570 || code == 571 || code == 4414;
}

// Guards the property answer operations, which refuse to write into a reply meant for another info
// code.
bool IsPropertyCode(uint32_t code) noexcept
{
    return code == kInfoPropertyByCode || code == kInfoPropertyWalk || code == kInfoPropertyChunk;
}

} // namespace

CTaskProcessSMGetDeviceInfo::CTaskProcessSMGetDeviceInfo() noexcept
    : CBaseTaskProcess(QVG::TaskType::kProcessSMGetDeviceInfo, "CTaskProcessSMGetDeviceInfo")
{
}

// Builds the reply, registers the process and tries to answer at once. Null means that nothing was
// started; otherwise the process has been registered with the manager.
CTaskProcessSMGetDeviceInfo* CTaskProcessSMGetDeviceInfo::CreateAndAnswer(
    CBaseLocalDevice& device, const QVG::CQVMessage_SM_GetDeviceInfoRequest& request, const QVNS::DeviceID& asker,
    QVG::CTaskManager& manager) noexcept
{
    CMOXICore& core = device.GetMOXICore();
    auto* process = new (std::nothrow) CTaskProcessSMGetDeviceInfo();
    if (process == nullptr)
    {
        QVG::Log("CTaskProcessSMGetDeviceInfo: no memory for the answer to %s\n", QVNS::Endpoint(asker, 0).ToString().GetText());
        return nullptr;
    }
    // The answer operations don't get the request, so what they check or send back is kept in the
    // process.
    process->infoCode_ = request.GetInfoCode();
    process->arguments_[0] = request.GetArgument1();
    process->arguments_[1] = request.GetArgument2();
    process->arguments_[2] = request.GetArgument3();
    process->arguments_[3] = request.GetArgument4();
    // Arguments 2 and 3 read together as one offset; the chunk request uses this, while other
    // codes read the same arguments separately.
    process->offset_ = request.GetArguments2And3();
    process->section_ = request.GetSectionID();
    process->parameter_ = request.GetParameterID();
    // The reply lives in the process's own container and is addressed from the device to the
    // asker, under the asker's transaction ID so that it can be matched to the request.
    process->reply_ = QVG::AddSMGetDeviceInfoReply(process->GetReplyContainer(), request.GetTransactionID(),
                                                   QVNS::Endpoint(device.GetDeviceID(), 0), asker);
    const bool retry = core.GetDeviceInfoRetry();
    // A missing reply skips Register, so on both failure paths the process is in no list and can
    // be deleted directly.
    if (process->reply_ == nullptr ||
        !process->Register(&device, device.GetDeviceID(), manager, 0, retry ? kRetryInterval : 0, 0, nullptr))
    {
        QVG::Log("CTaskProcessSMGetDeviceInfo: the answer to %s (info code %u) was not started\n",
                 QVNS::Endpoint(asker, 0).ToString().GetText(), request.GetInfoCode());
        delete process; // in no list yet
        return nullptr;
    }
    // True from Answer means that the reply, filled or empty, still has to go out. False means
    // that an answer operation has sent it or will do so, and completing here would send it too
    // early.
    if (process->Answer(device))
        static_cast<void>(process->Complete());
    return process;
}

// Fills the reply for the stored info code. Returns true when the caller should complete the
// process, false when that is left to an answer operation.
bool CTaskProcessSMGetDeviceInfo::Answer(CBaseLocalDevice& device) noexcept
{
    switch (infoCode_)
    {
    case kInfoName:
        static_cast<void>(reply_->SetKind1(arguments_[0], device.GetNameByKind(arguments_[0]).GetText()));
        return true;
    case kInfoDevice:
        return AnswerDeviceInformation(device);
    case kInfoPropertyByCode:
        return AnswerProperty(device, kModeByCode, 0);
    case kInfoPropertyWalk:
        // The walk takes its mode from argument 2, where the two other property codes fix it to
        // the code itself.
        return AnswerProperty(device, arguments_[1], 0);
    case kInfoPropertyChunk:
        return AnswerProperty(device, kModeByCode, offset_);
    case kInfoIndexItem:
    case kInfoIndexItems:
        return AnswerListItems(device, false, infoCode_ == kInfoIndexItems);
    case kInfoSelectorText:
    case kInfoSelectorTexts:
        return AnswerListItems(device, true, infoCode_ == kInfoSelectorTexts);
    case CTaskDeviceInfoGetDestination::kInfoDestination:
    case CTaskDeviceInfoGetDestination::kInfoRecordingDestination:
        AnswerDestinationQuestion(device, *reply_, infoCode_ == CTaskDeviceInfoGetDestination::kInfoRecordingDestination,
                                  arguments_[1], arguments_[2]);
        return true;
    // Navigation codes are looked at first; whatever remains goes to AnswerParameter, which also
    // turns unknown codes into the empty reply.
    default:
        if (IsInputNavigation(infoCode_) || IsOutputNavigation(infoCode_) || IsControllerNavigation(infoCode_))
            return AnswerObject(device);
        return AnswerParameter(device);
    }
}

// Used twice: to pick the parameter walk, and by the AnswerParameterInfo operations to refuse a
// process that asked for something else.
bool CTaskProcessSMGetDeviceInfo::IsParameterInfoCode() const noexcept
{
    return infoCode_ == kInfoParameterFirst || infoCode_ == kInfoParameterNext ||
           infoCode_ == kInfoParameterPrevious || infoCode_ == kInfoParameterLast ||
           infoCode_ == kInfoParameterByReference;
}

bool CTaskProcessSMGetDeviceInfo::AnswerParameter(CBaseLocalDevice& device) noexcept
{
    // The answer operations send the reply; what nobody answers goes out empty.
    switch (infoCode_)
    {
    // The negation turns "someone took the query" into "don't complete here". With no taker the
    // result is true and the empty reply goes out, so the asker need not wait for the time-out.
    case kInfoParameterPath:
        return !AnswerParameterQuery(device, *this, parameter_);
    case kInfoModifierDataType:
        return !AnswerInputParameterValue(device, *this, parameter_, arguments_[0], arguments_[1]);
    default:
        break;
    }
    if (!IsParameterInfoCode())
        return true; // nothing known: the empty reply
    ParameterQuery query;
    // IsParameterInfoCode has already let through just five codes, so the last branch can stand
    // for 8244, the lookup by reference, without testing for it.
    query.mode = infoCode_ == kInfoParameterFirst      ? CParameterList::kFirst
                 : infoCode_ == kInfoParameterNext     ? CParameterList::kNext
                 : infoCode_ == kInfoParameterPrevious ? CParameterList::kPrevious
                 : infoCode_ == kInfoParameterLast     ? CParameterList::kLast
                                                       : CParameterList::kByReference;
    // The section narrows the walk and the parameter ID is its reference point. The input comes
    // from argument 1.
    query.filter = section_;
    query.inputID = arguments_[0];
    query.reference = parameter_;
    // The qualified name is needed: inside the class, the member AnswerPerfMsgInfo hides the free
    // function of that name.
    return !QVMOXI::AnswerPerfMsgInfo(device, *this, query);
}

bool CTaskProcessSMGetDeviceInfo::AnswerDeviceInformation(CBaseLocalDevice& device) noexcept
{
    CMOXICore& core = device.GetMOXICore();
    QVNS::UTF8String name;
    // Argument 2 picks whose name is sent: 0 the device's, 1 an output's, 2 an input's, with
    // argument 1 as the object's reference. Another value leaves the name empty, but the flags and
    // host data are still sent.
    switch (arguments_[1])
    {
    case 0:
        name = device.GetNameByKind(1);
        break;
    case 1:
    case 2:
    {
        // The object's name is appended to the device path after a slash. If the object isn't
        // found, the path with its closing slash is sent, which tells the asker that the device
        // exists but the object doesn't.
        name = device.GetPath();
        static_cast<void>(name.Append("/"));
        const bool output = arguments_[1] == 1;
        if (output)
        {
            if (CBaseOutput* found = device.NavigateOutputs(515, arguments_[0]))
                static_cast<void>(name.Append(found->GetName()));
        }
        else if (CInput* found = device.NavigateInputs(516, arguments_[0]))
            static_cast<void>(name.Append(found->GetName()));
        break;
    }
    default:
        break;
    }
    QVNS::UTF8String machineName;
    core.GetKSRName(&machineName);
    static_cast<void>(reply_->SetKind2(device.GetParentDeviceID(), device.GetInputFlags(), device.GetOutputFlags(),
                                       device.GetDeviceFlags(), device.GetAggregateInputFlags(),
                                       device.GetAggregateOutputFlags(), device.GetAggregateFlags(),
                                       device.GetDeviceType(), core.GetGroupMask(), name.GetText(),
                                       machineName.GetText(), core.GetKSRTransportAddress()));
    return true;
}

// Looks up one property and passes it to the answer operation for its type. Those operations
// complete the process themselves; the true returned here leads to a second Complete, which its
// own state check is there to stop.
bool CTaskProcessSMGetDeviceInfo::AnswerProperty(CBaseLocalDevice& device, uint32_t mode, uint32_t offset) noexcept
{
    CBaseLocalDevice::PropertyAnswer answer;
    if (!device.FindPropertyAnswer(mode, arguments_[0], answer))
        return true; // no such property: the empty reply
    switch (answer.type)
    {
    case CBaseLocalDevice::kPropertyNumeric:
        static_cast<void>(AnswerPropertyNumeric(answer.code, answer.numeric));
        break;
    case CBaseLocalDevice::kPropertyText:
        static_cast<void>(AnswerPropertyString(answer.code, answer.text));
        break;
    // Other types count as binary. Without data the reply stays empty, and the completion in
    // CreateAndAnswer sends it.
    default:
        if (answer.binary != nullptr)
            static_cast<void>(AnswerPropertyBinary(answer.code, *answer.binary, offset));
        break;
    }
    return true;
}

// Navigates from the reference in argument 2. An object that isn't found, such as the one after
// the last, leaves the reply unset, and it is still sent so that the asker's walk can end.
bool CTaskProcessSMGetDeviceInfo::AnswerObject(CBaseLocalDevice& device) noexcept
{
    if (IsInputNavigation(infoCode_))
    {
        if (CInput* input = device.NavigateInputs(static_cast<uint16_t>(infoCode_), arguments_[1]))
            static_cast<void>(
                reply_->SetKind4(input->GetID(), input->GetName().GetText(), input->GetType(), input->GetSectionID()));
        return true;
    }
    // Has to be tested before the outputs, because the code after this block takes the remaining
    // codes for output navigation.
    if (IsControllerNavigation(infoCode_))
    {
        auto* controller =
            static_cast<CController*>(device.NavigateControllers(static_cast<uint16_t>(infoCode_), arguments_[1]));
        if (controller != nullptr)
            static_cast<void>(reply_->SetKind32(
                controller->GetID(), controller->GetName().GetText(), controller->GetFlags(), controller->GetSection(),
                device.GetSectionName(controller->GetSection()).GetText(),
                static_cast<uint16_t>(controller->GetDefaultTargetKind()), controller->GetDefaultTargetParameter(),
                controller->GetSubKind(), controller->GetAssignment()));
        return true;
    }
    if (CBaseOutput* output = device.NavigateOutputs(static_cast<uint16_t>(infoCode_), arguments_[1]))
        static_cast<void>(reply_->SetKind3(output->GetEndpointNumber(), output->GetName().GetText(),
                                           output->GetTypeWord(), output->GetSection(),
                                           device.GetSectionName(output->GetSection()).GetText()));
    return true;
}

// Walks a selector or index list from the requested item and feeds each item to the matching
// answer operation. Returns true when the caller has to send the reply, whether empty or holding
// the items stored so far.
bool CTaskProcessSMGetDeviceInfo::AnswerListItems(CBaseLocalDevice& device, bool selector, bool several) noexcept
{
    CLocalLists& lists = device.GetMOXICore().GetLocalLists();
    // The two requests lay out their arguments differently: a selector list has its number in
    // argument 4 and its start in argument 1, an index list its number in argument 1 and its
    // position in argument 2.
    const uint16_t number = selector ? arguments_[3] : arguments_[0];
    // Selector lists count from their start index, index lists from position 1.
    const uint16_t first = selector ? arguments_[0] : static_cast<uint16_t>(arguments_[1] - 1);
    CSelectorItemList* selectorList = selector ? lists.FindSelectorItemList(number) : nullptr;
    CIndexList* indexList = selector ? nullptr : lists.FindIndexList(number);
    // At most one of the two pointers is set. An unknown list counts as empty, so the check below
    // covers it too.
    const uint16_t count = selectorList != nullptr ? selectorList->GetCount()
                           : indexList != nullptr  ? indexList->GetCount()
                                                   : 0;
    // Position 0 of an index list wraps to 65535, which no 16-bit count exceeds, so it ends here
    // like a position past the end.
    if (first >= count)
        return true; // no list or no such item: the empty reply
    for (uint32_t index = first; index < count; ++index)
    {
        // A request for one item marks its first item as last, so the loop runs once. For several,
        // with 5 items and a start of 3, item 3 is stored and item 4 closes the reply.
        const bool last = index + 1 == count || !several;
        QVNS::UTF8String text;
        uint16_t result = kAnswered;
        if (selectorList != nullptr)
        {
            uint16_t value = 0;
            // A failed read part-way returns true, so the items already stored are sent rather
            // than lost.
            if (!selectorList->GetItem(static_cast<uint16_t>(index), &text, &value))
                return true;
            result = AnswerInfo2359(number, static_cast<uint16_t>(index), value, text, last);
        }
        else
        {
            if (!indexList->GetItemText(static_cast<uint16_t>(index), &text))
                return true;
            // The loop counts from 0 but index lists are answered by position: index 0 goes out as
            // position 1.
            result = AnswerInfo828(number, static_cast<uint16_t>(index + 1), text, last);
        }
        // A result other than kAnswered includes a full reply, which has already been sent;
        // another item must not be written to it.
        if (result != kAnswered || last)
            break;
    }
    return false; // the answer operations sent the reply
}

// Sends the reply unless the process is done or finishing, so overlapping paths may both call it.
// The result of the send is dropped and the answer operation still reports kAnswered.
uint16_t CTaskProcessSMGetDeviceInfo::Complete() noexcept
{
    if (!IsDone() && !IsFinishing())
        static_cast<void>(SendReply());
    return kAnswered;
}

// Decides after each item whether the reply stays open. Stored and not last: keep it open. Stored
// and last: send it. Not stored: send what fitted and return kReplyFull, so the caller stops and
// the asker can continue from a later item.
uint16_t CTaskProcessSMGetDeviceInfo::CompleteListItem(bool stored, bool last) noexcept
{
    if (stored && !last)
        return kAnswered;
    static_cast<void>(Complete());
    return stored ? kAnswered : kReplyFull;
}

// Refuses with kNotServed when the process asked for something other than a property; its reply is
// then untouched and still pending.
uint16_t CTaskProcessSMGetDeviceInfo::AnswerPropertyString(uint16_t code, const QVNS::UTF8String& text) noexcept
{
    if (!IsPropertyCode(infoCode_))
        return kNotServed;
    // An empty text is answered as no text.
    static_cast<void>(reply_->SetKind22(code, text.GetLength() != 0 ? text.GetText() : nullptr));
    return Complete();
}

uint16_t CTaskProcessSMGetDeviceInfo::AnswerPropertyNumeric(uint16_t code, int64_t value) noexcept
{
    if (!IsPropertyCode(infoCode_))
        return kNotServed;
    // The value travels as two 32-bit halves, high half first. The conversion to unsigned keeps
    // the bit pattern of negative values: -2 becomes 0xFFFFFFFF and 0xFFFFFFFE.
    const auto bits = static_cast<uint64_t>(value);
    static_cast<void>(reply_->SetKind23(code, static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits)));
    return Complete();
}

uint16_t CTaskProcessSMGetDeviceInfo::AnswerPropertyBinary(uint16_t code, const QVNS::BaseBinaryData& data,
                                                           uint32_t offset) noexcept
{
    if (!IsPropertyCode(infoCode_))
        return kNotServed;
    // The header with name, full size and offset is written first, and its result is the room left
    // for bytes. The asker can compare size and offset to see whether to ask for another chunk.
    const uint32_t capacity = reply_->SetKind37(code, data.GetName().GetText(), data.GetSize(), offset);
    // An offset at or past the size copies nothing (SetKind37 left no room).
    const bool copied = capacity != 0 && reply_->FillBinaryChunk(data.GetBytes() + offset, capacity);
    // The reply is sent even when no bytes were copied, so kNothingFits tells the caller about the
    // content, not that the request is still open.
    static_cast<void>(Complete());
    return copied ? kAnswered : kNothingFits;
}

// Takes one selector item, for either of the two selector codes. A single-item request is
// completed right away whatever last says; a list request stays open until the last item or a full
// reply.
uint16_t CTaskProcessSMGetDeviceInfo::AnswerInfo2359(uint16_t listNumber, uint16_t index, uint16_t value,
                                                     const QVNS::UTF8String& text, bool last) noexcept
{
    if (infoCode_ == kInfoSelectorText)
    {
        static_cast<void>(reply_->SetKind31(listNumber, index, value, text.GetText()));
        return Complete();
    }
    if (infoCode_ != kInfoSelectorTexts)
        return kNotServed;
    // The first item opens the list and carries the start index. Later items are appended with
    // value and text but no index, so they must be passed in ascending order without gaps for the
    // asker to number them.
    if (!listStarted_)
    {
        listStarted_ = true;
        return CompleteListItem(reply_->SetKind34(listNumber, index, value, text.GetText()), last);
    }
    return CompleteListItem(reply_->AppendListItem(value, text.GetText()), last);
}

// The index-list counterpart of AnswerInfo2359: position is counted from 1, items have no value,
// and again just the first item of a list carries its place.
uint16_t CTaskProcessSMGetDeviceInfo::AnswerInfo828(uint16_t listNumber, uint16_t position,
                                                    const QVNS::UTF8String& text, bool last) noexcept
{
    if (infoCode_ == kInfoIndexItem)
    {
        static_cast<void>(reply_->SetKind33(listNumber, position, text.GetText()));
        return Complete();
    }
    if (infoCode_ != kInfoIndexItems)
        return kNotServed;
    if (!listStarted_)
    {
        listStarted_ = true;
        return CompleteListItem(reply_->SetKind35(listNumber, position, text.GetText()), last);
    }
    return CompleteListItem(reply_->AppendListText(text.GetText()), last);
}

// One of three forms of a parameter answer, differing in how many words and texts they carry.
// Whoever takes the query calls one of them; it fills the reply and completes the process, so a
// second form must not follow.
uint16_t CTaskProcessSMGetDeviceInfo::AnswerParameterInfo(const QVNS::SectionID& section,
                                                          const QVNS::ParameterID& reference,
                                                          const QVNS::UTF8String& name, uint16_t word1, uint16_t word2,
                                                          uint16_t word3, uint16_t word4) noexcept
{
    if (!IsParameterInfoCode())
        return kNotServed;
    static_cast<void>(reply_->SetKind26(section, reference, name.GetText(), word1, word2, word3, word4));
    return Complete();
}

uint16_t CTaskProcessSMGetDeviceInfo::AnswerParameterInfo2(const QVNS::SectionID& section,
                                                           const QVNS::ParameterID& reference,
                                                           const QVNS::UTF8String& name, uint16_t word1,
                                                           uint16_t word2, uint16_t word6, uint16_t word3,
                                                           uint16_t word4, uint16_t word5) noexcept
{
    if (!IsParameterInfoCode())
        return kNotServed;
    // The words are passed in the order of the parameter list, with word6 between word2 and word3,
    // not in numeric order.
    static_cast<void>(reply_->SetKind25(section, reference, name.GetText(), word1, word2, word6, word3, word4, word5));
    return Complete();
}

// The widest form, with three further texts. As with the other two, kNotServed leaves the reply as
// it was.
uint16_t CTaskProcessSMGetDeviceInfo::AnswerParameterInfo3(
    const QVNS::SectionID& section, const QVNS::ParameterID& reference, const QVNS::UTF8String& name, uint16_t word1,
    uint16_t word2, const QVNS::UTF8String& text2, const QVNS::UTF8String& text3, const QVNS::UTF8String& text4,
    uint16_t word3, uint16_t word4, uint16_t word5, uint16_t word6) noexcept
{
    if (!IsParameterInfoCode())
        return kNotServed;
    static_cast<void>(reply_->SetKind24(section, reference, name.GetText(), word1, word2, text2.GetText(),
                                        text3.GetText(), text4.GetText(), word3, word4, word5, word6));
    return Complete();
}

uint16_t CTaskProcessSMGetDeviceInfo::AnswerParameterPath(const QVNS::ParameterID& reference,
                                                          const QVNS::UTF8String& path) noexcept
{
    // Checks its own code, since a path question isn't one of the parameter codes in
    // IsParameterInfoCode.
    if (infoCode_ != kInfoParameterPath)
        return kNotServed;
    static_cast<void>(reply_->SetKind36(reference, path.GetText()));
    return Complete();
}

// Answers the data-type question that AnswerParameter passes to AnswerInputParameterValue. The
// free function of the same name serves the parameter walk instead, so the two aren't
// interchangeable.
uint16_t CTaskProcessSMGetDeviceInfo::AnswerPerfMsgInfo(const QVNS::ParameterID& reference, const QVNS::Value& a,
                                                        const QVNS::Value& b, const QVNS::Value& c) noexcept
{
    if (infoCode_ != kInfoModifierDataType)
        return kNotServed;
    static_cast<void>(reply_->SetKind30(reference, a, b, c));
    return Complete();
}

void CTaskProcessSMGetDeviceInfo::OnFinish(bool, bool)
{
    // The time-out answer: whatever the reply holds.
    static_cast<void>(SendContainer(GetReplyContainer(), false));
}

// --- Setup data -----------------------------------------------------------------------------

namespace
{

/** Registers a fresh process for device (2000 ms retry with the core's
    flag, else the 60-second guard); false, process deleted, when it cannot be. */
template <class Process> bool RegisterProcess(Process*& process, CBaseLocalDevice& device, QVG::CTaskManager& manager,
                                              bool prepared) noexcept
{
    const bool retry = device.GetMOXICore().GetDeviceInfoRetry();
    // With prepared false the process is never registered, which keeps the delete below valid for
    // both failures. The name is logged before the delete because it is read from the process.
    if (prepared && process->Register(&device, device.GetDeviceID(), manager, 0,
                                      retry ? CTaskProcessSMGetDeviceInfo::kRetryInterval : 0, 0, nullptr))
        return true;
    QVG::Log("%s: the answer to a setup-data request was not started\n", process->GetName());
    delete process; // in no list yet
    // The pointer is taken by reference, so the caller's copy is cleared along with it.
    process = nullptr;
    return false;
}

// The collect and restore codes travel in the reply to the asker. kNoPendingRequest is returned to
// the local caller and isn't sent.
constexpr uint8_t kCollectRefused = 1;
constexpr uint8_t kCollectTimedOut = 2;
constexpr uint8_t kRestoreRefused = 7;
constexpr uint8_t kRestoreTimedOut = 28;
constexpr uint16_t kNoPendingRequest = 9;

/** The pending answering process of device with that key and type (0: any
    answering process), held; empty when there is none. */
QVG::CHeldTask FindPending(CBaseLocalDevice& device, uint16_t key, uint16_t type) noexcept
{
    // The key alone isn't enough: the task must also belong to this device and not be finishing,
    // because a finishing task sends its own closing reply.
    QVG::CHeldTask task = device.GetMOXICore().GetTaskManager().FindByTID(key, device.GetIdentity());
    if (!task || task->GetOwner() != &device || task->IsFinishing())
        return QVG::CHeldTask();
    // With type 0 just the high byte of the task type is compared, so the restore type serves as
    // the base of the whole group and its own low byte has to be zero.
    const bool matches = type != 0 ? task->GetType() == type
                                   : (task->GetType() & 0xFF00) == QVG::TaskType::kProcessSMRestoreSnapshotData;
    return matches ? std::move(task) : QVG::CHeldTask();
}

} // namespace

CTaskProcessSMCollectSnapshotData::CTaskProcessSMCollectSnapshotData() noexcept
    : CBaseTaskProcess(QVG::TaskType::kProcessSMCollectSnapshotData, "CTaskProcessSMCollectSnapshotData")
{
}

// Starts a collect request and asks the device for the data. The device may answer during the call
// or accept and answer later through SendCollectSetupDataChunk; if it does neither, the refusal is
// sent here.
CTaskProcessSMCollectSnapshotData* CTaskProcessSMCollectSnapshotData::Create(
    CBaseLocalDevice& device, const QVNS::DeviceID& asker, const QVG::CQVMessage_SM_D_CollectSetupDataRequest& request,
    QVG::CTaskManager& manager) noexcept
{
    auto* process = new (std::nothrow) CTaskProcessSMCollectSnapshotData();
    if (process == nullptr)
        return nullptr;
    process->dataType_ = request.GetDataType();
    process->offset_ = request.GetOffset();
    // The smaller limit wins: a request for 100 bytes keeps 100 if kChunkLimit is larger, and a
    // request above kChunkLimit is cut to it. SendReply holds the device to this value.
    process->chunkLimit_ = std::min<uint32_t>(request.GetMaximumLength(), kChunkLimit);
    process->reply_ = QVG::AddSMDCollectSetupDataReply(process->GetReplyContainer(), request.GetTransactionID(),
                                                       QVNS::Endpoint(device.GetDeviceID(), 0), asker);
    // Must come before the device is asked: the TID passed below is the key by which an answer
    // given inside that call finds this process.
    if (!RegisterProcess(process, device, manager, process->reply_ != nullptr))
        return nullptr;
    const bool accepted = device.OnCollectSetupData(process->GetTID(), process->dataType_, process->offset_,
                                                    request.GetContinuation(), process->chunkLimit_);
    // The state is checked along with the return value, since a device that already answered may
    // still return false, and a refusal must not follow its answer.
    if (process->IsDone() || process->IsFinishing() || accepted)
        return process;
    // A refusal carries no data and echoes neither type nor offset. The final 1 marks it as the
    // last chunk, so the asker doesn't go on.
    static_cast<void>(process->reply_->SetData(kCollectRefused, 0, 0, 0, 0, 0, 1, nullptr));
    // The base class is named because this class's own SendReply, with its chunk parameters, hides
    // the one without parameters.
    static_cast<void>(process->CBaseTaskProcess::SendReply());
    return process;
}

// Fills in one chunk and sends it. Returns 0 when the reply was handed over for sending;
// kResultListFull means that nothing was sent and the caller can try again with a shorter chunk. A
// length of 0 needs no data pointer.
uint16_t CTaskProcessSMCollectSnapshotData::SendReply(uint8_t status, uint32_t nextOffset, uint32_t length, bool last,
                                                      const uint8_t* data) noexcept
{
    // A longer chunk would make a container the link refuses: the request stays pending.
    if (length > chunkLimit_ || (length != 0 && data == nullptr))
        return QVNS::kResultListFull;
    if (!reply_->SetData(0, status, dataType_, offset_, nextOffset, length, last ? 1 : 0, data))
        return QVNS::kResultListFull;
    static_cast<void>(CBaseTaskProcess::SendReply());
    return 0;
}

void CTaskProcessSMCollectSnapshotData::OnFinish(bool, bool)
{
    // Unlike the refusal, the time-out reply names the data type and offset, so the asker can tell
    // which chunk is missing.
    static_cast<void>(reply_->SetData(kCollectTimedOut, 0, dataType_, offset_, 0, 0, 1, nullptr));
    static_cast<void>(SendContainer(GetReplyContainer(), false));
}

CTaskProcessSMRestoreSnapshotData::CTaskProcessSMRestoreSnapshotData() noexcept
    : CBaseTaskProcess(QVG::TaskType::kProcessSMRestoreSnapshotData, "CTaskProcessSMRestoreSnapshotData")
{
}

// Same pattern as the collect process, but the data comes with the request: register, offer the
// chunk to the device, then leave the process pending if the device accepted it or refuse it
// otherwise.
CTaskProcessSMRestoreSnapshotData* CTaskProcessSMRestoreSnapshotData::Create(
    CBaseLocalDevice& device, const QVNS::DeviceID& asker, const QVG::CQVMessage_SM_D_RestoreSetupDataRequest& request,
    QVG::CTaskManager& manager) noexcept
{
    auto* process = new (std::nothrow) CTaskProcessSMRestoreSnapshotData();
    if (process == nullptr)
        return nullptr;
    // Kept because a later reply sends it back as its value, which shows the asker which chunk is
    // being confirmed.
    process->offset_ = request.GetOffset();
    process->reply_ = QVG::AddSMDRestoreSetupDataReply(process->GetReplyContainer(), request.GetTransactionID(),
                                                       QVNS::Endpoint(device.GetDeviceID(), 0), asker);
    if (!RegisterProcess(process, device, manager, process->reply_ != nullptr))
        return nullptr;
    // The data pointer comes from the request message, which this process doesn't keep. A device
    // that finishes the restore later should not count on it after the call.
    const bool accepted = device.OnRestoreSetupData(process->GetTID(), request.GetDataType(), process->offset_,
                                                    request.GetLastChunk() != 0, request.GetData(),
                                                    request.GetDataLength());
    if (process->IsDone() || process->IsFinishing() || accepted)
        return process;
    process->Fill(kRestoreRefused, 0, 0);
    static_cast<void>(process->CBaseTaskProcess::SendReply());
    return process;
}

// Sets the three reply fields together for the answer, the refusal and the time-out, so none of
// them leaves a field from an earlier step.
void CTaskProcessSMRestoreSnapshotData::Fill(uint8_t status, uint32_t value, uint32_t nextOffset) noexcept
{
    reply_->SetStatus(status);
    reply_->SetValue(value);
    reply_->SetNextOffset(nextOffset);
}

// The value is the offset of the chunk just handled, and nextOffset tells the asker where to go
// on: for a chunk at 0, a next offset of 512 asks for the data from 512.
void CTaskProcessSMRestoreSnapshotData::SendReply(uint8_t status, uint32_t nextOffset) noexcept
{
    Fill(status, offset_, nextOffset);
    static_cast<void>(CBaseTaskProcess::SendReply());
}

void CTaskProcessSMRestoreSnapshotData::OnFinish(bool, bool)
{
    Fill(kRestoreTimedOut, 0, 0);
    static_cast<void>(SendContainer(GetReplyContainer(), false));
}

// Entry point for a device that accepted a collect request. The key is the TID it got in
// OnCollectSetupData. The status is sent as one byte, so values should stay within 0 to 255.
uint16_t SendCollectSetupDataChunk(CBaseLocalDevice& device, uint16_t key, uint16_t status, uint32_t nextOffset,
                                   uint32_t length, bool last, const uint8_t* bytes) noexcept
{
    // The held task keeps the process alive while the reply is filled and sent.
    const QVG::CHeldTask task = FindPending(device, key, QVG::TaskType::kProcessSMCollectSnapshotData);
    if (!task)
        return kNoPendingRequest;
    // The static cast relies on FindPending having compared the exact task type. A chunk that is
    // refused leaves the request pending under the same key.
    return static_cast<CTaskProcessSMCollectSnapshotData*>(task.Get())
        ->SendReply(static_cast<uint8_t>(status), nextOffset, length, last, bytes);
}

uint16_t SendRestoreSetupDataReply(CBaseLocalDevice& device, uint16_t key, uint16_t status,
                                   uint32_t nextOffset) noexcept
{
    const QVG::CHeldTask task = FindPending(device, key, QVG::TaskType::kProcessSMRestoreSnapshotData);
    if (!task)
        return kNoPendingRequest;
    // The reply process returns no result, so 0 below means that a pending request was found, not
    // that the reply arrived.
    static_cast<CTaskProcessSMRestoreSnapshotData*>(task.Get())->SendReply(static_cast<uint8_t>(status), nextOffset);
    return 0;
}

uint16_t CompleteSetupDataRequest(CBaseLocalDevice& device, uint16_t key) noexcept
{
    // Type 0 accepts a collect as well as a restore request, so the caller needs nothing but the
    // key.
    const QVG::CHeldTask task = FindPending(device, key, 0);
    // Casting a null pointer gives null, so a missing task and one of another class end in the
    // same check.
    auto* process = dynamic_cast<CBaseTaskProcess*>(task.Get());
    if (process == nullptr)
        return kNoPendingRequest;
    // Sends the reply as it stands, without setting a status or data first.
    static_cast<void>(process->SendReply());
    return 0;
}

// Tries the known request types in turn and starts the matching process. The created process is
// not kept here, since it has been registered with the task manager and later calls find it by its
// key.
void StartAnsweringProcess(CBaseLocalDevice& device, const QVG::CQVContainerMessage& container,
                           QVG::CQVMessage_Generic& message) noexcept
{
    QVG::CTaskManager& manager = device.GetMOXICore().GetTaskManager();
    // The reply goes to the container's source, not to an address inside the message.
    const QVNS::DeviceID asker = container.GetSource().id;
    if (const auto* request = dynamic_cast<const QVG::CQVMessage_SM_GetDeviceInfoRequest*>(&message))
    {
        static_cast<void>(CTaskProcessSMGetDeviceInfo::CreateAndAnswer(device, *request, asker, manager));
        return;
    }
    if (const auto* request = dynamic_cast<const QVG::CQVMessage_SM_D_CollectSetupDataRequest*>(&message))
    {
        static_cast<void>(CTaskProcessSMCollectSnapshotData::Create(device, asker, *request, manager));
        return;
    }
    if (const auto* request = dynamic_cast<const QVG::CQVMessage_SM_D_RestoreSetupDataRequest*>(&message))
    {
        // Restoring is for the devices named: one without destinations would reach every local device.
        if (container.GetDestinations().GetCount() == 0)
        {
            QVG::Log("AnsweringProcesses: a restore request without destinations from %s ignored\n",
                     QVNS::Endpoint(asker, 0).ToString().GetText());
            return;
        }
        static_cast<void>(CTaskProcessSMRestoreSnapshotData::Create(device, asker, *request, manager));
        return;
    }
    // A request this host has no answer for (a search meant for the manager, say).
    char what[48];
    // The text takes 36 characters and the terminator with an eight-digit code, so it fits the 48
    // bytes, and snprintf would cut it off otherwise.
    std::snprintf(what, sizeof what, "request 0x%08x without an answer",
                  static_cast<unsigned>(message.GetCode()));
    LogDroppedMessage(what, 0);
}

} // namespace QVMOXI
