/*
 * Asks a remote device about itself, its inputs, outputs, controllers, parameters and lists, and
 * carries the answers back. The Ask functions check arguments and create a task, which
 * StartDeviceInfoTask registers and starts. Send builds the message from the stored Request, and
 * OnReply passes the answer to the class's OnDeviceInfoReply, where true ends the task. A task
 * that ends without an answer goes through OnFinish, which reports a failure. Results travel
 * through the notification queue, except names, ready notices and the proxy's own information,
 * which are direct calls. A task holding an application handler drops it once told.
 */
#include "host/tasks/DeviceInfoTasks.h"

#include "host/core/IMOXI.h"
#include "host/core/MOXICore.h"
#include "host/devices/Lists.h"
#include "host/devices/RemoteDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMDeviceInfoMessages.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace QVNS
{

// Cuts the link between a dying handler and the notification queue. The application's derived part
// is already destroyed when this body runs, so a call delivered later would have no implementation
// to reach. The nine handler interfaces that use the queue all do the same.
IRemoteDevice_GetProperty_AsyncReturnHandler::~IRemoteDevice_GetProperty_AsyncReturnHandler() { DetachFromNotifications(); }
IRemoteDevice_GetInputInfo_AsyncReturnHandler::~IRemoteDevice_GetInputInfo_AsyncReturnHandler() { DetachFromNotifications(); }
IRemoteDevice_GetOutputInfo_AsyncReturnHandler::~IRemoteDevice_GetOutputInfo_AsyncReturnHandler() { DetachFromNotifications(); }
IRemoteDevice_GetControllerInfo_AsyncReturnHandler::~IRemoteDevice_GetControllerInfo_AsyncReturnHandler()
{
    DetachFromNotifications();
}
IRemoteDevice_GetParameterInfo_AsyncReturnHandler::~IRemoteDevice_GetParameterInfo_AsyncReturnHandler()
{
    DetachFromNotifications();
}
IRemoteDevice_GetParameterPath_AsyncReturnHandler::~IRemoteDevice_GetParameterPath_AsyncReturnHandler()
{
    DetachFromNotifications();
}
IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler::~IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler()
{
    DetachFromNotifications();
}
IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler::
    ~IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler()
{
    DetachFromNotifications();
}
IRemoteDevice_GetIndexListItem_AsyncReturnHandler::~IRemoteDevice_GetIndexListItem_AsyncReturnHandler()
{
    DetachFromNotifications();
}

} // namespace QVNS

namespace QVG
{

// The time a task took is credited to its proxy only at destruction, when the task is over. The
// owner is known as a general object, hence the cast; it gives null for a missing owner or one of
// another class, and then nothing is added.
CTaskGetDeviceInfo::~CTaskGetDeviceInfo()
{
    auto* proxy = countsTaskTime_ ? dynamic_cast<QVMOXI::CRemoteDevice*>(GetOwner()) : nullptr;
    if (proxy != nullptr)
        proxy->AddTaskTime(GetStartOrElapsedTime());
}

bool CTaskGetDeviceInfo::Start(bool retry, const QVNS::DeviceID& destination, const QVNS::DeviceID& source,
                               QVMOXI::CMOXIObject* owner, CTaskManager& manager, uint32_t userValue,
                               const Request& request, QVNS::IAsync* handle) noexcept
{
    // Both are stored before Register because Send reads them on each attempt, long after the
    // arguments of this call are gone.
    source_ = source;
    request_ = request;
    // With retry off, interval and limit are both 0; otherwise the class constants apply.
    return Register(owner, destination, manager, userValue, retry ? kRetryInterval : 0, retry ? kResendLimit : 0,
                    handle);
}

// Builds the message anew from request_ on each attempt. After AskAgain has replaced the request,
// a resend therefore carries the new question and not the first one.
void CTaskGetDeviceInfo::Send(uint32_t)
{
    CQVContainerMessage container;
    const uint16_t* a = request_.arguments;
    if (AddSMGetDeviceInfoRequest(container, GetTID(), QVNS::Endpoint(source_, 0), GetDestination(),
                                  request_.infoCode, a[0], a[1], a[2], a[3], request_.section,
                                  request_.parameter) == nullptr)
    {
        // Without a message there is nothing to wait for. Finish is called as not timed out, so
        // OnFinish reports status 132 and the handler is not left waiting.
        Log("%s: the request could not be built\n", GetName());
        Finish(true, false);
        return;
    }
    static_cast<void>(SendContainer(container, false));
}

void CTaskGetDeviceInfo::OnReply(const CQVMessage_Generic& message)
{
    // A message of another class gives null and is still passed on. The task classes treat null
    // like a reply of the wrong kind: answered, but without data.
    const auto* reply = dynamic_cast<const CQVMessage_SM_GetDeviceInfoReply*>(&message);
    // False means that the task goes on, for instance to fetch the next chunk, or that it has
    // already been finished inside the call.
    if (!OnDeviceInfoReply(reply))
        return;
    // A handler called directly from OnDeviceInfoReply may have ended the task already, so it is
    // marked done only if it is still open.
    if (!IsDone())
        MarkDone();
}

void CTaskGetDeviceInfo::AskAgain(const Request& request) noexcept
{
    // The new request must be in place before Restart, since Send takes its content from request_.
    request_ = request;
    Restart();
}

} // namespace QVG

namespace QVMOXI
{

namespace
{

// The returned pointer belongs to text and lasts no longer than it does. The posted calls
// therefore apply this to their own captured copies, inside the call.
const char* TextOrNull(const QVNS::UTF8String& text) noexcept
{
    return text.GetLength() == 0 ? nullptr : text.GetText();
}

/** The failure status of a task that ends without a reply. */
uint32_t EndStatus(bool timedOut) noexcept
{
    // A timeout gives 135, and a cancelled, refused or unsendable request gives 132.
    return timedOut ? QVNS::kAsyncStatusTimedOut : QVNS::kAsyncStatusFailed;
}

CMOXICore* CoreOf(CRemoteDevice& proxy) noexcept
{
    return CoreOfProxy(proxy);
}

/** StartDeviceInfoTask with the task as its handle, returning the task. */
template <class Task>
Task* Launch(CMOXICore& core, CRemoteDevice& proxy, Task* task, const QVG::CTaskGetDeviceInfo::Request& request,
             uint32_t userValue) noexcept
{
    // The task is passed twice, as the device-information task and as the IAsync handle. The
    // second conversion needs the concrete class, which is why this is a template. On false the
    // task has already been deleted, so null is returned in place of a dangling pointer.
    return StartDeviceInfoTask(core, proxy, task, request, userValue, task) ? task : nullptr;
}

} // namespace

CMOXICore* CoreOfProxy(CRemoteDevice& proxy) noexcept
{
    // A proxy without its MOXI object has no core, and the callers then start nothing.
    QVNS::IMOXI* moxi = proxy.GetMOXI();
    return moxi != nullptr ? moxi->GetCore() : nullptr;
}

// Takes over the task in every case: it is either registered and running afterwards or deleted.
// Callers must not touch it after a false result. They hold the core lock here.
bool StartDeviceInfoTask(CMOXICore& core, CRemoteDevice& proxy, QVG::CTaskGetDeviceInfo* task,
                         const QVG::CTaskGetDeviceInfo::Request& request, uint32_t userValue,
                         QVNS::IAsync* handle) noexcept
{
    // The callers allocate with nothrow and pass the result on untested, so a failed allocation
    // ends here.
    if (task == nullptr)
        return false;
    if (!task->Start(core.GetDeviceInfoRetry(), proxy.GetIdentity().id, core.GetOwnDeviceID(), &proxy,
                     core.GetTaskManager(), userValue, request, handle))
    {
        // The name is logged before the delete because it is read from the task.
        QVG::Log("%s: could not be started\n", task->GetName());
        delete task;
        return false;
    }
    task->StartNow();
    return true;
}

// --- Property --------------------------------------------------------------------------

CTaskDeviceInfoGetProperty::CTaskDeviceInfoGetProperty(CMOXICore& core, uint16_t propertyCode) noexcept
    : CTaskGetDeviceInfo(QVG::TaskType::kDeviceInfoGetProperty, "CTaskDeviceInfoGetProperty"),
      propertyCode_(propertyCode),
      returns_(core.GetNotificationQueue(), "IRemoteDevice_GetProperty_AsyncReturnHandler")
{
}

CTaskDeviceInfoGetProperty* CTaskDeviceInfoGetProperty::Create(
    CRemoteDevice& proxy, uint32_t navigation, uint16_t propertyCode,
    QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    CMOXICore* core = CoreOf(proxy);
    if (core == nullptr || handler == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    if (!proxy.IsPresentNow())
        return nullptr;
    auto* task = new (std::nothrow) CTaskDeviceInfoGetProperty(*core, propertyCode);
    // A null task skips this test and is handled by Launch. If the handler cannot be attached, the
    // task has not been registered yet and can simply be deleted.
    if (task != nullptr && !task->returns_.SetHandler(handler))
    {
        delete task;
        return nullptr;
    }
    Request request;
    // One value of navigation asks for the property with exactly this code; any other value uses
    // the index question. The navigation value itself goes along in argument 1 either way.
    request.infoCode = navigation == kNavigationByCode ? kInfoByCode : kInfoByIndex;
    request.arguments[0] = propertyCode;
    request.arguments[1] = static_cast<uint16_t>(navigation);
    return Launch(*core, proxy, task, request, userValue);
}

// Reports a text result and also every outcome without data, so a handler waiting for a number or
// binary data hears a failure through the string call too.
void CTaskDeviceInfoGetProperty::PostString(bool queue, uint32_t status, uint16_t code,
                                            const QVNS::UTF8String* text) noexcept
{
    // The text is copied because a queued call may run after the reply message is gone. A null
    // text leaves the copy empty, and the handler then receives null.
    QVNS::UTF8String copy;
    if (text != nullptr)
        copy = *text;
    returns_.Post(queue, this, nullptr,
                  [status, code, copy](QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler& handler,
                                       QVNS::IAsync* request) {
                      handler.OnRemoteDevice_GetPropertyString_Return(request, status, code, TextOrNull(copy));
                  });
    // Cleared only after Post, which takes the handler from returns_. From here a later OnFinish
    // has nobody to tell, so the task delivers one result.
    returns_.ClearHandler();
}

bool CTaskDeviceInfoGetProperty::OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply)
{
    using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;
    // A null reply counts as presence 0, matches none of the kinds below and ends as answered
    // without data.
    const uint32_t presence = reply != nullptr ? reply->GetPresence() : 0;
    if (presence == Reply::kPresenceKind37)
        return OnChunk(*reply);
    if (presence == Reply::kPresenceKind22)
    {
        // The code reported is the one in the reply; propertyCode_ is used for results that carry
        // no property.
        PostString(true, QVNS::kAsyncStatusFound, reply->GetWord1(), &reply->GetText1());
        return true;
    }
    if (presence == Reply::kPresenceKind23)
    {
        // The values are copied out of the reply so that the queued call does not depend on the
        // message.
        const uint16_t code = reply->GetWord1();
        const uint32_t value1 = reply->GetPairA1();
        const uint32_t value2 = reply->GetPairA2();
        returns_.Post(true, this, nullptr,
                      [code, value1, value2](QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler& handler,
                                             QVNS::IAsync* request) {
                          handler.OnRemoteDevice_GetPropertyNumeric_Return(request, QVNS::kAsyncStatusFound, code,
                                                                           value1, value2);
                      });
        returns_.ClearHandler();
        return true;
    }
    PostString(true, QVNS::kAsyncStatusEnd, propertyCode_, nullptr);
    return true;
}

// Collects a binary property piece by piece. For 1000 bytes in chunks of 400 the offsets are 0,
// 400 and 800: the first chunk creates the buffer, the first two each ask for the next one, and
// the third, of 200 bytes, brings expectedOffset_ to 1000 and posts the result. True is returned
// only for that last chunk.
bool CTaskDeviceInfoGetProperty::OnChunk(const QVG::CQVMessage_SM_GetDeviceInfoReply& reply)
{
    const uint32_t total = reply.GetPairB1();
    const uint32_t offset = reply.GetPairB2();
    const QVG::Span<const uint8_t> chunk = reply.GetBinaryChunk();
    const uint32_t size = static_cast<uint32_t>(chunk.size);
    // Every chunk must continue where the last one ended, inside the total
    // the first one announced; a lying reply ends the task.
    const bool first = !buffer_;
    // Testing size against total first keeps total - size from going below zero, and comparing
    // offset with that difference avoids a sum that could wrap. With total 100 and size 40, offset
    // may be at most 60. Later chunks must repeat the announced total. An empty chunk before the
    // end is refused, because it would make no progress and the same question would be asked again
    // without end.
    const bool fits = offset == expectedOffset_ && size <= total && offset <= total - size &&
                      (first ? total != 0 && total <= kBinaryLimit : total == buffer_->GetSize()) &&
                      (size != 0 || offset == total);
    if (fits && first)
    {
        const QVNS::UTF8String& name = reply.GetText1();
        // The total has been checked against kBinaryLimit by now, so the peer's number cannot ask
        // for more memory than that. The property's name goes into the data object.
        buffer_.reset(new (std::nothrow) QVNS::DynamicBinaryData(name.GetText(), total));
    }
    // Besides a chunk that does not fit, this catches a failed allocation, either of the object
    // itself or of its bytes, where the size differs from the total.
    if (!fits || !buffer_ || buffer_->GetSize() != total)
    {
        QVG::Log("%s: a binary chunk of %u bytes at %u of %u refused\n", GetName(), size, offset, total);
        // Finish reports the failure through OnFinish. False then tells OnReply that there is
        // nothing left to mark.
        Finish(true, false);
        return false;
    }
    // An empty chunk may come with a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (size != 0)
        std::memcpy(buffer_->GetOwnedBytes() + offset, chunk.data, size);
    expectedOffset_ = offset + size;
    if (expectedOffset_ == total)
    {
        const uint16_t code = reply.GetWord1();
        // Ownership moves from buffer_ to the posted call, so the bytes live until the handler has
        // run, even if the task is gone by then. A shared pointer keeps the lambda copyable.
        std::shared_ptr<QVNS::DynamicBinaryData> data(buffer_.release());
        returns_.Post(true, this, nullptr,
                      [code, data](QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler& handler,
                                   QVNS::IAsync* request) {
                          handler.OnRemoteDevice_GetPropertyBinary_Return(request, QVNS::kAsyncStatusFound, code,
                                                                          data.get());
                      });
        returns_.ClearHandler();
        return true;
    }
    // Starts from the current request, so whatever is not set below stays as it was asked.
    Request rest = GetRequest();
    rest.infoCode = kInfoNextChunk;
    rest.arguments[0] = propertyCode_;
    // The 32-bit offset is split over two 16-bit arguments, low half first. Offset 70000 gives
    // 4464 here and 1 in the next argument, since 65536 + 4464 = 70000.
    rest.arguments[1] = static_cast<uint16_t>(expectedOffset_);
    rest.arguments[2] = static_cast<uint16_t>(expectedOffset_ >> 16);
    AskAgain(rest);
    // The task stays open and waits for the next chunk; expectedOffset_ and buffer_ carry the
    // progress until then.
    return false;
}

void CTaskDeviceInfoGetProperty::OnFinish(bool queue, bool timedOut)
{
    PostString(queue, EndStatus(timedOut), propertyCode_, nullptr);
}

// --- Inputs, outputs, controllers ---------------------------------------------------------

CTaskDeviceInfoGetInputOutputControllerInfo::CTaskDeviceInfoGetInputOutputControllerInfo(CMOXICore& core,
                                                                                         Object object,
                                                                                         uint16_t objectId) noexcept
    : CTaskGetDeviceInfo(QVG::TaskType::kDeviceInfoGetInputOutputControllerInfo,
                         "CTaskDeviceInfoGetInputOutputInformation"),
      object_(object), objectId_(objectId),
      inputReturns_(core.GetNotificationQueue(), "IRemoteDevice_GetInputInfo_AsyncReturnHandler"),
      outputReturns_(core.GetNotificationQueue(), "IRemoteDevice_GetOutputInfo_AsyncReturnHandler"),
      controllerReturns_(core.GetNotificationQueue(), "IRemoteDevice_GetControllerInfo_AsyncReturnHandler")
{
}

// Handles three kinds of object with one task. The handler arrives as the common base class, and
// object says what it really is; the two must agree, because the casts below are not checked at
// run time. The typed Ask functions near the end keep them paired.
CTaskDeviceInfoGetInputOutputControllerInfo* CTaskDeviceInfoGetInputOutputControllerInfo::Create(
    CRemoteDevice& proxy, Object object, uint16_t navigation, uint16_t objectId,
    QVNS::Base_OnDemandNotificationHandler* handler, uint32_t userValue) noexcept
{
    CMOXICore* core = CoreOf(proxy);
    if (core == nullptr || handler == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    if (!proxy.IsPresentNow())
        return nullptr;
    auto* task = new (std::nothrow) CTaskDeviceInfoGetInputOutputControllerInfo(*core, object, objectId);
    if (task == nullptr)
        return nullptr;
    // Stays false when SetHandler refuses and also when object is none of the listed values, so
    // both cases end in the same clean-up.
    bool attached = false;
    switch (object)
    {
    case Object::kInput:
        attached = task->inputReturns_.SetHandler(static_cast<QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler*>(handler));
        break;
    case Object::kOutput:
        attached =
            task->outputReturns_.SetHandler(static_cast<QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler*>(handler));
        break;
    case Object::kController:
        attached = task->controllerReturns_.SetHandler(
            static_cast<QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler*>(handler));
        break;
    }
    if (!attached)
    {
        delete task;
        return nullptr;
    }
    Request request;
    // Here the navigation value is itself the info code, and the object's id goes into argument 1.
    request.infoCode = navigation;
    request.arguments[1] = objectId;
    return Launch(*core, proxy, task, request, userValue);
}

bool CTaskDeviceInfoGetInputOutputControllerInfo::OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply)
{
    // One reply is enough for this question. A reply of the wrong kind also ends the task, with
    // status 128 and the asked id.
    Answer(reply, true, QVNS::kAsyncStatusEnd);
    return true;
}

void CTaskDeviceInfoGetInputOutputControllerInfo::OnFinish(bool queue, bool timedOut)
{
    Answer(nullptr, queue, EndStatus(timedOut));
}

// Serves both the reply and the end without one. OnFinish passes a null reply with its own failure
// status, so every request ends in one call of the handler that belongs to object_.
void CTaskDeviceInfoGetInputOutputControllerInfo::Answer(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply,
                                                         bool queue, uint32_t failure) noexcept
{
    using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;
    // Indexed by the numeric value of object_, so the entries must stay in the order of the Object
    // enumerators, and a new enumerator needs an entry here.
    static const uint32_t kPresence[] = {Reply::kPresenceKind4, Reply::kPresenceKind3, Reply::kPresenceKind32};
    const bool found = reply != nullptr && reply->GetPresence() == kPresence[static_cast<size_t>(object_)];
    const uint32_t status = found ? QVNS::kAsyncStatusFound : failure;
    // Without a fitting reply: the asked object, no texts, zero words, an empty section.
    const uint16_t id = found ? reply->GetWord1() : objectId_;
    const QVNS::UTF8String name = found ? reply->GetText1() : QVNS::UTF8String();
    const QVNS::UTF8String text2 = found ? reply->GetText2() : QVNS::UTF8String();
    const QVNS::SectionID section = found ? reply->GetSectionID() : QVNS::SectionID();
    switch (object_)
    {
    case Object::kInput:
    {
        const uint32_t type = found ? reply->GetPairB1() : 0;
        // Captured by value, so id, texts and section outlive the reply. The handler gets the
        // address of the captured section, which is valid only while the call runs.
        inputReturns_.Post(queue, this, nullptr,
                           [=](QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler& handler, QVNS::IAsync* request) {
                               handler.OnRemoteDevice_GetInputInfo_Return(request, status, id, TextOrNull(name), type,
                                                                          &section);
                           });
        inputReturns_.ClearHandler();
        return;
    }
    case Object::kOutput:
    {
        // For an output the type word is in pair C1, while an input has it in pair B1; the
        // accessor has to match the reply kind chosen above.
        const uint32_t type = found ? reply->GetPairC1() : 0;
        outputReturns_.Post(queue, this, nullptr,
                            [=](QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler& handler, QVNS::IAsync* request) {
                                handler.OnRemoteDevice_GetOutputInfo_Return(request, status, id, TextOrNull(name),
                                                                            type, &section, TextOrNull(text2));
                            });
        outputReturns_.ClearHandler();
        return;
    }
    case Object::kController:
    {
        const uint16_t w2 = found ? reply->GetWord2() : 0, w4 = found ? reply->GetWord4() : 0,
                       w5 = found ? reply->GetWord5() : 0;
        const uint32_t w3 = found ? reply->GetWord3() : 0;
        // Like the section, the controller information is copied into the call and passed by
        // address; without a fitting reply it is default constructed, not null.
        const QVNS::ControllerInfo info = found ? reply->GetControllerInfo() : QVNS::ControllerInfo();
        controllerReturns_.Post(
            queue, this, nullptr,
            [=](QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler& handler, QVNS::IAsync* request) {
                handler.OnRemoteDevice_GetControllerInfo_Return(request, status, id, TextOrNull(name), w2, w3, w4, w5,
                                                                &section, TextOrNull(text2), &info);
            });
        controllerReturns_.ClearHandler();
        return;
    }
    }
}

// --- The device's own information ----------------------------------------------------------

CTaskDeviceInfoGetInfo::CTaskDeviceInfoGetInfo(CRemoteDevice& proxy) noexcept
    : CTaskGetDeviceInfo(QVG::TaskType::kDeviceInfoGetInfo, "CTaskDeviceInfoGetInfo"), proxy_(proxy)
{
}

// Translates a reply of kind 2 into a declaration for the proxy. The result goes directly to the
// proxy, which is also the task's owner, and not through the notification queue.
bool CTaskDeviceInfoGetInfo::OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply)
{
    if (reply == nullptr || reply->GetPresence() != QVG::CQVMessage_SM_GetDeviceInfoReply::kPresenceKind2)
    {
        // A reply of another kind still counts as an answer: the proxy hears status 128 with no
        // declaration, rather than waiting for a timeout.
        proxy_.OnDeviceInfoReturn(QVNS::kAsyncStatusEnd, nullptr);
        return true;
    }
    RemoteDeviceDeclaration answer;
    answer.parent = reply->GetDeviceID(); // the answering device's parent
    answer.words.inputFlags = reply->GetPairB1();
    answer.words.aggregateInputFlags = reply->GetPairB2();
    answer.words.outputFlags = reply->GetPairC1();
    answer.words.aggregateOutputFlags = reply->GetPairC2();
    answer.words.deviceFlags = reply->GetTriple1();
    answer.words.aggregateFlags = reply->GetTriple2();
    answer.words.deviceType = reply->GetTriple3();
    answer.words.groupMask = reply->GetWordX();
    answer.name = reply->GetText1();
    answer.machineName = reply->GetText2();
    answer.machineAddress = reply->GetTransportAddress();
    // The declaration is a local object, so its address is good only during this call.
    proxy_.OnDeviceInfoReturn(QVNS::kAsyncStatusFound, &answer);
    return true;
}

void CTaskDeviceInfoGetInfo::OnFinish(bool, bool timedOut)
{
    proxy_.OnDeviceInfoReturn(EndStatus(timedOut), nullptr);
}

// Unlike the other questions, this one does not require the proxy to be present and takes no
// handler, since the proxy itself receives the answer. The user value is 0.
QVNS::IAsync* AskDeviceInformation(CRemoteDevice& proxy, uint16_t endpointKind) noexcept
{
    CMOXICore* core = CoreOf(proxy);
    if (core == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    QVG::CTaskGetDeviceInfo::Request request;
    request.infoCode = CTaskDeviceInfoGetInfo::kInfoCode;
    request.arguments[0] = proxy.GetIdentity().number;
    request.arguments[1] = endpointKind;
    // The allocation result goes straight in, because StartDeviceInfoTask turns a null task into a
    // false result.
    return Launch(*core, proxy, new (std::nothrow) CTaskDeviceInfoGetInfo(proxy), request, 0);
}

// Returns one proxy per known identity. A known one is handed out again without a new question;
// otherwise a new proxy is made and asks the device, keeping the handler for its answer. The lock
// covers both the search and the creation, so two threads cannot both miss the same identity.
QVNS::IRemoteDevice* FindOrAskRemoteDevice(CMOXICore& core, const QVNS::DeviceID* identity,
                                           QVNS::IRemoteDevice_NotificationHandler* handler) noexcept
{
    if (identity == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core.GetCoreLock());
    CRemoteDeviceCollection& devices = core.GetRemoteDevices();
    if (CRemoteDevice* known = devices.Find(*identity))
    {
        // A known proxy will not ask again, so a task of its own tells this handler. If that task
        // cannot be made, the proxy is still returned and only the notice is lost.
        if (CTaskRemoteDeviceDelayedNotification::Create(core, *known, handler) == nullptr)
            QVG::Log("GetRemoteDevice: the handler cannot be told\n");
        return known;
    }
    CRemoteDevice* proxy = devices.NewRemoteDevice();
    if (proxy != nullptr && !proxy->InitForDeviceID(*identity, handler))
    {
        // The new proxy is of no use without its question, so the reference from its creation is
        // given back and the caller gets null.
        proxy->Release();
        return nullptr;
    }
    return proxy;
}

QVNS::IRemoteDevice* CreateEndpointProxy(CMOXICore& core, const QVNS::Endpoint* endpoint, uint32_t value1,
                                         uint32_t /*value2*/) noexcept
{
    if (endpoint == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core.GetCoreLock());
    CRemoteDevice* proxy = core.GetRemoteDevices().NewRemoteDevice();
    // No handler is passed for an endpoint proxy. Any nonzero value1 counts as true for the second
    // argument.
    if (proxy != nullptr && !proxy->InitForEndpoint(*endpoint, value1 != 0, nullptr))
    {
        proxy->Release();
        return nullptr;
    }
    return proxy;
}

// --- A known proxy, told at once --------------------------------------------------------

CTaskRemoteDeviceDelayedNotification::CTaskRemoteDeviceDelayedNotification(
    CMOXICore& core, CRemoteDevice& proxy, QVNS::IRemoteDevice_NotificationHandler* handler) noexcept
    : CBaseTask(QVG::TaskType::kRemoteDeviceDelayedNotification, "CTaskRemoteDeviceDelayedNotification"),
      core_(core), proxy_(QVNS::ObjectRef<CRemoteDevice>::Share(&proxy)), handler_(handler)
{
}

// Starts a task that sends no message and only tells a handler about a proxy. The task shares a
// reference to the proxy, so the object stays alive until the handler has been told.
CTaskRemoteDeviceDelayedNotification* CTaskRemoteDeviceDelayedNotification::Create(
    CMOXICore& core, CRemoteDevice& proxy, QVNS::IRemoteDevice_NotificationHandler* handler) noexcept
{
    auto* task = new (std::nothrow) CTaskRemoteDeviceDelayedNotification(core, proxy, handler);
    if (task == nullptr)
        return nullptr;
    // Registered without owner, destination or handle, because no device is asked. Interval 2000
    // and limit 4 take the same places as in CTaskGetDeviceInfo::Start; the first Send already
    // marks the task done.
    if (!task->Register(nullptr, QVNS::DeviceID(), core.GetTaskManager(), 0, 2000, 4, nullptr))
    {
        delete task;
        return nullptr;
    }
    task->StartNow();
    return task;
}

void CTaskRemoteDeviceDelayedNotification::Tell(bool present) noexcept
{
    // Takes the handler out before calling it. Send and OnFinish both come through here, and
    // whichever is second finds null and returns.
    QVNS::IRemoteDevice_NotificationHandler* handler = std::exchange(handler_, nullptr);
    if (handler == nullptr || !proxy_)
        return;
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    probe.Start();
    handler->OnRemoteDevice_Ready(proxy_.Get(), present);
    probe.Stop();
}

void CTaskRemoteDeviceDelayedNotification::Send(uint32_t)
{
    // Presence is read when the handler is told, not when the proxy was found, so a device lost in
    // between is reported as absent.
    Tell(proxy_ && proxy_->IsPresentNow());
    MarkDone();
}

void CTaskRemoteDeviceDelayedNotification::OnFinish(bool, bool)
{
    // Reached when the task ends before Send could tell the handler, which then hears false
    // instead of nothing.
    Tell(false);
}

// --- Name ------------------------------------------------------------------------------

CTaskDeviceInfoGetName::CTaskDeviceInfoGetName(CMOXICore& core, uint32_t nameKind,
                                               QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler) noexcept
    : CTaskGetDeviceInfo(QVG::TaskType::kDeviceInfoGetName, "CTaskDeviceInfoGetName"), core_(core),
      nameKind_(nameKind), handler_(handler)
{
}

CTaskDeviceInfoGetName* CTaskDeviceInfoGetName::Create(CRemoteDevice& proxy, uint32_t nameKind,
                                                       QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler,
                                                       uint32_t userValue) noexcept
{
    CMOXICore* core = CoreOf(proxy);
    if (core == nullptr || handler == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    if (!proxy.IsPresentNow())
        return nullptr;
    Request request;
    request.infoCode = kInfoCode;
    // The request carries the low 16 bits of the kind, while the handler gets the full value back
    // from nameKind_.
    request.arguments[0] = static_cast<uint16_t>(nameKind);
    return Launch(*core, proxy, new (std::nothrow) CTaskDeviceInfoGetName(*core, nameKind, handler), request,
                  userValue);
}

void CTaskDeviceInfoGetName::Call(uint32_t status, const char* name) noexcept
{
    // The handler is cleared before the call, so a task cancelled by the application from inside
    // it does not report a second time.
    QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler = std::exchange(handler_, nullptr);
    if (handler == nullptr)
        return;
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    probe.Start();
    handler->OnRemoteDevice_GetName_Return(this, status, nameKind_, name);
    probe.Stop();
}

bool CTaskDeviceInfoGetName::OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply)
{
    // An empty name becomes null here and is treated like a missing one, so the handler hears 128
    // and not 129 with an empty text.
    const char* name = reply != nullptr && reply->GetPresence() == QVG::CQVMessage_SM_GetDeviceInfoReply::kPresenceKind1
                           ? TextOrNull(reply->GetText1())
                           : nullptr;
    Call(name != nullptr ? QVNS::kAsyncStatusFound : QVNS::kAsyncStatusEnd, name);
    return true;
}

void CTaskDeviceInfoGetName::OnFinish(bool, bool timedOut)
{
    Call(EndStatus(timedOut), nullptr);
}

// --- Parameter questions -----------------------------------------------------------------

CTaskDeviceInfoGetPerfMsgInfo::CTaskDeviceInfoGetPerfMsgInfo(CMOXICore& core, Question question,
                                                             const QVNS::DeviceID& device) noexcept
    : CTaskGetDeviceInfo(QVG::TaskType::kDeviceInfoGetPerfMsgInfo, "TaskDeviceInfoGetPerfMsgInfo"), core_(core),
      question_(question), device_(device),
      infoReturns_(core.GetNotificationQueue(), "IRemoteDevice_GetParameterInfo_AsyncReturnHandler"),
      pathReturns_(core.GetNotificationQueue(), "IRemoteDevice_GetParameterPath_AsyncReturnHandler"),
      dataTypeReturns_(core.GetNotificationQueue(), "IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler"),
      textReturns_(core.GetNotificationQueue(), "IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler"),
      itemReturns_(core.GetNotificationQueue(), "IRemoteDevice_GetIndexListItem_AsyncReturnHandler")
{
}

namespace
{

/** Makes the parameter task of question for proxy, attaches handler to the
    manager that select picks and launches it with request. */
template <class Handler, class Select>
CTaskDeviceInfoGetPerfMsgInfo* LaunchParameterTask(CRemoteDevice& proxy,
                                                   CTaskDeviceInfoGetPerfMsgInfo::Question question,
                                                   const QVG::CTaskGetDeviceInfo::Request& request, Handler* handler,
                                                   uint32_t userValue, Select select) noexcept
{
    // The shared path of the five parameter questions. A missing core or handler, an absent device
    // or a handler that cannot be attached all give null before anything has been registered.
    CMOXICore* core = CoreOf(proxy);
    if (core == nullptr || handler == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    if (!proxy.IsPresentNow())
        return nullptr;
    // The device's id is kept in the task because List needs it later to find the list identifiers
    // belonging to that device.
    auto* task = new (std::nothrow) CTaskDeviceInfoGetPerfMsgInfo(*core, question, proxy.GetIdentity().id);
    // select must pick the member that fits question, since Answer later posts through the one
    // belonging to question_. The other four stay without a handler.
    if (task != nullptr && !select(*task).SetHandler(handler))
    {
        delete task;
        return nullptr;
    }
    return Launch(*core, proxy, task, request, userValue);
}

} // namespace

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreatePath(
    CRemoteDevice& proxy, const QVNS::ParameterID& parameter,
    QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    Request request;
    request.infoCode = kInfoPath;
    request.parameter = parameter;
    // The lambda returns auto& so that the handler is attached to the task's own member; plain
    // auto would return a copy.
    return LaunchParameterTask(proxy, Question::kPath, request, handler, userValue,
                               [](CTaskDeviceInfoGetPerfMsgInfo& t) -> auto& { return t.pathReturns_; });
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateModifierDataType(
    CRemoteDevice& proxy, const QVNS::ParameterID& parameter, uint16_t argument1, uint16_t argument2,
    QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    Request request;
    request.infoCode = kInfoModifierDataType;
    // argument1 and argument2 take slots 0 and 1, and the parameter travels in its own field.
    request.arguments[0] = argument1;
    request.arguments[1] = argument2;
    request.parameter = parameter;
    return LaunchParameterTask(proxy, Question::kModifierDataType, request, handler, userValue,
                               [](CTaskDeviceInfoGetPerfMsgInfo& t) -> auto& { return t.dataTypeReturns_; });
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateSelectorTexts(
    CRemoteDevice& proxy, uint16_t listNumber, uint16_t firstIndex, bool several,
    QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    Request request;
    request.infoCode = several ? kInfoSelectorTexts : kInfoSelectorText;
    // For selector texts the index is in slot 0 and the list number in slot 3. AnswerSelectorTexts
    // reads the same slots when it has to report a failure, so the two places must change
    // together.
    request.arguments[0] = firstIndex;
    request.arguments[3] = listNumber;
    return LaunchParameterTask(proxy, Question::kSelectorTexts, request, handler, userValue,
                               [](CTaskDeviceInfoGetPerfMsgInfo& t) -> auto& { return t.textReturns_; });
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateIndexItems(
    CRemoteDevice& proxy, uint16_t listNumber, uint16_t index, bool several,
    QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    Request request;
    request.infoCode = several ? kInfoIndexItems : kInfoIndexItem;
    // The other way round from selector texts: list number in slot 0, index in slot 1.
    // AnswerIndexItems relies on this for its failure result.
    request.arguments[0] = listNumber;
    request.arguments[1] = index;
    return LaunchParameterTask(proxy, Question::kIndexItems, request, handler, userValue,
                               [](CTaskDeviceInfoGetPerfMsgInfo& t) -> auto& { return t.itemReturns_; });
}

CTaskDeviceInfoGetPerfMsgInfo* CTaskDeviceInfoGetPerfMsgInfo::CreateParameterInfo(
    CRemoteDevice& proxy, uint16_t navigation, const QVNS::SectionID& section, uint16_t inputId,
    const QVNS::ParameterID& parameter, QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler* handler,
    uint32_t userValue) noexcept
{
    Request request;
    // As with inputs and outputs, the navigation value is the info code itself. The section is
    // also what a no-data result hands back.
    request.infoCode = navigation;
    request.arguments[0] = inputId;
    request.section = section;
    request.parameter = parameter;
    return LaunchParameterTask(proxy, Question::kParameterInfo, request, handler, userValue,
                               [](CTaskDeviceInfoGetPerfMsgInfo& t) -> auto& { return t.infoReturns_; });
}

QVNS::ObjectRef<QVNS::IListID> CTaskDeviceInfoGetPerfMsgInfo::List(uint16_t kind, uint16_t number) noexcept
{
    // One identifier exists per kind, device and number, so repeated answers about the same list
    // lead to the same object. The returned reference is the caller's and is released when it goes
    // out of scope.
    CListID* id = core_.GetListIDs().FindOrCreate(&core_, kind, device_, number);
    return QVNS::ObjectRef<QVNS::IListID>::Adopt(id);
}

// Only the manager chosen at creation holds a handler, but clearing all five saves a second switch
// over the question.
void CTaskDeviceInfoGetPerfMsgInfo::DetachAll() noexcept
{
    infoReturns_.ClearHandler();
    pathReturns_.ClearHandler();
    dataTypeReturns_.ClearHandler();
    textReturns_.ClearHandler();
    itemReturns_.ClearHandler();
}

bool CTaskDeviceInfoGetPerfMsgInfo::OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply)
{
    // One reply closes the question whatever its kind; a list with several items arrives within
    // this single reply, and the application asks for the rest with a new request.
    Answer(reply, true, QVNS::kAsyncStatusEnd);
    return true;
}

void CTaskDeviceInfoGetPerfMsgInfo::OnFinish(bool queue, bool timedOut)
{
    Answer(nullptr, queue, EndStatus(timedOut));
}

// Chooses the result call by question_, for a reply as well as for the end without one, where
// reply is null. Each branch posts before the handlers are detached at the end.
void CTaskDeviceInfoGetPerfMsgInfo::Answer(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply, bool queue,
                                           uint32_t failure) noexcept
{
    using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;
    const uint32_t presence = reply != nullptr ? reply->GetPresence() : 0;
    switch (question_)
    {
    case Question::kSelectorTexts:
        AnswerSelectorTexts(reply, queue, failure);
        break;
    case Question::kIndexItems:
        AnswerIndexItems(reply, queue, failure);
        break;
    case Question::kParameterInfo:
        // No failure status is passed, because these results have no status; a missing reply
        // becomes the no-data call.
        AnswerParameterInfo(reply, queue);
        break;
    case Question::kPath:
    {
        // Path and data type report 128 on every failure.
        const bool found = presence == Reply::kPresenceKind36;
        // Without a fitting reply the asked parameter is returned, so the handler can still tell
        // which question has ended.
        const QVNS::ParameterID parameter = found ? reply->GetParameterID() : GetRequest().parameter;
        const QVNS::UTF8String path = found ? reply->GetText1() : QVNS::UTF8String();
        pathReturns_.Post(queue, this, nullptr,
                          [found, parameter, path](QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler& handler,
                                                   QVNS::IAsync* request) {
                              handler.OnRemoteDevice_GetParameterPath_Return(
                                  request, found ? QVNS::kAsyncStatusFound : QVNS::kAsyncStatusEnd, &parameter,
                                  TextOrNull(path));
                          });
        break;
    }
    case Question::kModifierDataType:
    {
        const bool found = presence == Reply::kPresenceKind30;
        const QVNS::ParameterID parameter = found ? reply->GetParameterID() : GetRequest().parameter;
        // On failure the handler gets three default values, as its arguments are references and
        // cannot be null.
        const QVNS::Value none;
        const QVNS::Value v1 = found ? reply->GetValue1() : none;
        const QVNS::Value v2 = found ? reply->GetValue2() : none;
        const QVNS::Value v3 = found ? reply->GetValue3() : none;
        dataTypeReturns_.Post(
            queue, this, nullptr,
            [found, parameter, v1, v2, v3](QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler& handler,
                                           QVNS::IAsync* request) {
                handler.OnRemoteDevice_GetModifierDataTypeInfo_Return(
                    request, found ? QVNS::kAsyncStatusFound : QVNS::kAsyncStatusEnd, &parameter, v1, v2, v3);
            });
        break;
    }
    }
    // Done once, after all posts. A list answer posts one call per item, and detaching inside the
    // helper after the first would lose the others.
    DetachAll();
}

namespace
{

/** The status of item i of n in a list-form reply: 2, the last 131. */
uint32_t ItemStatus(size_t i, size_t n) noexcept
{
    // Three items get 2, 2 and 131; a single item gets 131 at once. The caller must not pass n as
    // 0.
    return i + 1 == n ? QVNS::kAsyncStatusMoreMayFollow : QVNS::kAsyncStatusItem;
}

} // namespace

void CTaskDeviceInfoGetPerfMsgInfo::AnswerSelectorTexts(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply,
                                                        bool queue, uint32_t failure) noexcept
{
    using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;
    using Handler = QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler;
    // Posts one selector text. The list identifier is looked up for each call and is also given to
    // Post, so that the notification holds it after the local reference ends with this lambda.
    auto post = [&](uint32_t status, uint16_t number, uint16_t index, uint16_t value, const QVNS::UTF8String& text) {
        QVNS::ObjectRef<QVNS::IListID> list = List(CListID::kKindSelector, number);
        QVNS::IListID* raw = list.Get();
        textReturns_.Post(queue, this, raw, [status, raw, index, value, text](Handler& handler, QVNS::IAsync* request) {
            handler.OnRemoteDevice_GetSelectorParameterValueText_Return(request, status, raw, index, value,
                                                                        TextOrNull(text));
        });
    };
    const uint32_t presence = reply != nullptr ? reply->GetPresence() : 0;
    // The single form holds one item: list number in word 3, index in word 1 and value in word 2.
    if (presence == Reply::kPresenceKind31)
        return post(QVNS::kAsyncStatusFound, reply->GetWord3(), reply->GetWord1(), reply->GetWord2(),
                    reply->GetText1());
    if (presence == Reply::kPresenceKind34)
    {
        // The items are the pairs both lists hold; the last one delivered says 131.
        const size_t n = std::min(reply->GetList().size, reply->GetTextList().size);
        // Indexes count up from word 2: with a first index of 10 and three items the handler hears
        // 10, 11 and 12, the last with status 131, and can ask on from 13.
        for (size_t i = 0; i < n; ++i)
            post(ItemStatus(i, n), reply->GetWord1(), static_cast<uint16_t>(reply->GetWord2() + i),
                 reply->GetList()[i], reply->GetTextList()[i]);
        // A list reply without items falls through to the failure result, so the handler hears an
        // end even when nothing was delivered.
        if (n != 0)
            return;
    }
    const Request& asked = GetRequest();
    // Built from the request, as there is no usable reply: the asked list and index, value 0 and a
    // null text.
    post(failure, asked.arguments[3], asked.arguments[0], 0, QVNS::UTF8String());
}

void CTaskDeviceInfoGetPerfMsgInfo::AnswerIndexItems(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply, bool queue,
                                                     uint32_t failure) noexcept
{
    using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;
    using Handler = QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler;
    // The same scheme as for selector texts, but for index lists, whose items have no value. The
    // identifier is again held by the notification and not by this lambda.
    auto post = [&](uint32_t status, uint16_t number, uint16_t index, const QVNS::UTF8String& text) {
        QVNS::ObjectRef<QVNS::IListID> list = List(CListID::kKindIndex, number);
        QVNS::IListID* raw = list.Get();
        itemReturns_.Post(queue, this, raw, [status, raw, index, text](Handler& handler, QVNS::IAsync* request) {
            handler.OnRemoteDevice_GetIndexListItem_Return(request, status, raw, index, TextOrNull(text));
        });
    };
    const uint32_t presence = reply != nullptr ? reply->GetPresence() : 0;
    if (presence == Reply::kPresenceKind33)
        return post(QVNS::kAsyncStatusFound, reply->GetWord1(), reply->GetWord2(), reply->GetText1());
    if (presence == Reply::kPresenceKind35)
    {
        // There is only one list in this reply, so its size alone gives the number of items.
        const size_t n = reply->GetTextList().size;
        for (size_t i = 0; i < n; ++i)
            post(ItemStatus(i, n), reply->GetWord1(), static_cast<uint16_t>(reply->GetWord2() + i),
                 reply->GetTextList()[i]);
        if (n != 0)
            return;
    }
    const Request& asked = GetRequest();
    // Slots 0 and 1 are where CreateIndexItems put the list number and the index.
    post(failure, asked.arguments[0], asked.arguments[1], QVNS::UTF8String());
}

void CTaskDeviceInfoGetPerfMsgInfo::AnswerParameterInfo(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply,
                                                        bool queue) noexcept
{
    using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;
    using Handler = QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler;
    const uint32_t presence = reply != nullptr ? reply->GetPresence() : 0;
    // The three kinds stand for modifier, selector and text information. Anything else, including
    // no reply at all, is reported as no data for the section that was asked.
    if (presence != Reply::kPresenceKind24 && presence != Reply::kPresenceKind25 &&
        presence != Reply::kPresenceKind26)
    {
        const QVNS::SectionID section = GetRequest().section;
        infoReturns_.Post(queue, this, nullptr, [section](Handler& handler, QVNS::IAsync* request) {
            handler.OnRemoteDevice_GetParameterInfo_NoData_Return(request, &section);
        });
        return;
    }
    const QVNS::SectionID section = reply->GetSectionID();
    const QVNS::ParameterID parameter = reply->GetParameterID();
    const QVNS::UTF8String name = reply->GetText1();
    // An index list only for a parameter whose number has a high half.
    QVNS::ObjectRef<QVNS::IListID> index =
        (parameter.number >> 16) != 0 ? List(CListID::kKindIndex, reply->GetWord1()) : QVNS::ObjectRef<QVNS::IListID>();
    // Null when the parameter has no index list. Number 0x00010005 shifted by 16 gives 1 and gets
    // a list; number 5 gives 0 and gets none.
    QVNS::IListID* indexList = index.Get();
    const uint16_t w2 = reply->GetWord2(), w3 = reply->GetWord3(), w4 = reply->GetWord4(), w5 = reply->GetWord5(),
                   w6 = reply->GetWord6();
    if (presence == Reply::kPresenceKind24)
    {
        const QVNS::UTF8String t2 = reply->GetText2(), t3 = reply->GetText3(), t4 = reply->GetText4();
        infoReturns_.Post(queue, this, indexList, [=](Handler& handler, QVNS::IAsync* request) {
            handler.OnRemoteDevice_GetParameterInfo_Modifier_Return(request, &section, &parameter, TextOrNull(name),
                                                                    indexList, w2, TextOrNull(t2), TextOrNull(t3),
                                                                    TextOrNull(t4), w3, w4, w5, w6);
        });
    }
    else if (presence == Reply::kPresenceKind25)
    {
        // The selector list's number comes in word 6, while word 1 holds the index list's number.
        QVNS::ObjectRef<QVNS::IListID> selector = List(CListID::kKindSelector, w6);
        QVNS::IListID* selectorList = selector.Get();
        // The notification holds one list; the selector list rides along in the call's own reference.
        std::shared_ptr<QVNS::ObjectRef<QVNS::IListID>> keep;
        // make_shared may throw when memory runs out, and an exception leaving this noexcept
        // function would end the program. The error is logged, and the handler is called with a
        // null selector list.
        try
        {
            keep = std::make_shared<QVNS::ObjectRef<QVNS::IListID>>(std::move(selector));
        }
        catch (const std::exception& error)
        {
            QVG::Log("%s: %s\n", GetName(), error.what());
        }
        // keep is captured by value because the lambda uses it, so the selector list lives as long
        // as the posted call and is released with it.
        infoReturns_.Post(queue, this, indexList, [=](Handler& handler, QVNS::IAsync* request) {
            handler.OnRemoteDevice_GetParameterInfo_Selector_Return(request, &section, &parameter, TextOrNull(name),
                                                                    indexList, w2, keep ? selectorList : nullptr, w3,
                                                                    w4, w5);
        });
    }
    else
    {
        // The kind left over after the two tests is 26, the text form, which uses only words 2 to
        // 4.
        infoReturns_.Post(queue, this, indexList, [=](Handler& handler, QVNS::IAsync* request) {
            handler.OnRemoteDevice_GetParameterInfo_Text_Return(request, &section, &parameter, TextOrNull(name),
                                                                indexList, w2, w3, w4);
        });
    }
}

} // namespace QVMOXI

namespace QVMOXI
{

namespace
{

/** The number of a list identifier of this proxy's core, or false. */
bool ListNumberOf(CRemoteDevice& proxy, QVNS::IListID* list, uint16_t& number) noexcept
{
    // Accepts only identifiers made by this library and belonging to the same core as the proxy.
    // On false, number is left unchanged, so callers must not go on with it.
    auto* id = list != nullptr ? dynamic_cast<CListID*>(list->GetObject()) : nullptr;
    if (id == nullptr || id->GetCore() != proxy.GetCore())
        return false;
    number = id->GetNumber();
    return true;
}

} // namespace

QVNS::IAsync* AskName(CRemoteDevice& proxy, uint32_t nameKind,
                      QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    return CTaskDeviceInfoGetName::Create(proxy, nameKind, handler, userValue);
}

QVNS::IAsync* AskProperty(CRemoteDevice& proxy, uint32_t navigation, uint16_t propertyCode,
                          QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    return CTaskDeviceInfoGetProperty::Create(proxy, navigation, propertyCode, handler, userValue);
}

QVNS::IAsync* AskParameterInfo(CRemoteDevice& proxy, uint32_t navigation, const QVNS::SectionID* section,
                               uint16_t inputId, const QVNS::ParameterID* parameter,
                               QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler* handler,
                               uint32_t userValue) noexcept
{
    // Section and parameter are optional here: a null pointer is replaced by a default value,
    // since the request holds both by value.
    return CTaskDeviceInfoGetPerfMsgInfo::CreateParameterInfo(
        proxy, static_cast<uint16_t>(navigation), section != nullptr ? *section : QVNS::SectionID(), inputId,
        parameter != nullptr ? *parameter : QVNS::ParameterID(), handler, userValue);
}

QVNS::IAsync* AskModifierDataType(CRemoteDevice& proxy, const QVNS::ParameterID* parameter, uint16_t argument2,
                                  uint16_t argument1,
                                  QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler* handler,
                                  uint32_t userValue) noexcept
{
    // The parameter is the whole subject of this question, so unlike in AskParameterInfo a missing
    // one is refused.
    if (parameter == nullptr)
        return nullptr;
    // The arguments arrive as argument2, argument1 and are passed on in the opposite order, so
    // that argument1 lands in slot 0 of the request.
    return CTaskDeviceInfoGetPerfMsgInfo::CreateModifierDataType(proxy, *parameter, argument1, argument2, handler,
                                                                 userValue);
}

QVNS::IAsync* AskSelectorTexts(CRemoteDevice& proxy, QVNS::IListID* list, uint16_t firstIndex, bool several,
                               QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* handler,
                               uint32_t userValue) noexcept
{
    uint16_t number = 0;
    // A null list or one from another core ends here with a null handle; no task is made and the
    // handler is not called.
    if (!ListNumberOf(proxy, list, number))
        return nullptr;
    return CTaskDeviceInfoGetPerfMsgInfo::CreateSelectorTexts(proxy, number, firstIndex, several, handler, userValue);
}

QVNS::IAsync* AskIndexItems(CRemoteDevice& proxy, QVNS::IListID* list, uint16_t index, bool several,
                            QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler* handler,
                            uint32_t userValue) noexcept
{
    // Only the list's number goes into the request, so the identifier is checked before it is
    // reduced to that number.
    uint16_t number = 0;
    if (!ListNumberOf(proxy, list, number))
        return nullptr;
    return CTaskDeviceInfoGetPerfMsgInfo::CreateIndexItems(proxy, number, index, several, handler, userValue);
}

QVNS::IAsync* AskInputInfo(CRemoteDevice& proxy, uint32_t navigation, uint16_t inputId,
                           QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    // Pairs kInput with an input handler, as the unchecked cast in Create requires. The parameter
    // type of this function makes the compiler enforce the pair.
    return CTaskDeviceInfoGetInputOutputControllerInfo::Create(
        proxy, CTaskDeviceInfoGetInputOutputControllerInfo::Object::kInput, static_cast<uint16_t>(navigation), inputId,
        handler, userValue);
}

QVNS::IAsync* AskOutputInfo(CRemoteDevice& proxy, uint32_t navigation, uint16_t outputId,
                            QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    // kOutput must go with an output handler, for the same reason as for inputs.
    return CTaskDeviceInfoGetInputOutputControllerInfo::Create(
        proxy, CTaskDeviceInfoGetInputOutputControllerInfo::Object::kOutput, static_cast<uint16_t>(navigation),
        outputId, handler, userValue);
}

QVNS::IAsync* AskControllerInfo(CRemoteDevice& proxy, uint32_t navigation, uint16_t controllerId,
                                QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler* handler,
                                uint32_t userValue) noexcept
{
    // kController selects the third manager in Create and the controller entry of the presence
    // table in Answer.
    return CTaskDeviceInfoGetInputOutputControllerInfo::Create(
        proxy, CTaskDeviceInfoGetInputOutputControllerInfo::Object::kController, static_cast<uint16_t>(navigation),
        controllerId, handler, userValue);
}

QVNS::IAsync* AskParameterPath(CRemoteDevice& proxy, const QVNS::ParameterID* parameter,
                               QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler* handler,
                               uint32_t userValue) noexcept
{
    // Checked here because CreatePath takes a reference, and a null pointer must not be
    // dereferenced to make one.
    if (parameter == nullptr)
        return nullptr;
    return CTaskDeviceInfoGetPerfMsgInfo::CreatePath(proxy, *parameter, handler, userValue);
}

} // namespace QVMOXI
