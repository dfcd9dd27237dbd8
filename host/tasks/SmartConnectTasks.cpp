/*
 * Runs both ends of a smart-connect session as tasks under the core lock. The initiator sends a
 * list of device addresses and passes the answering (session, state, value) triples to its handler
 * until a non-zero state ends it. The target is built from such a request, uses its own TID as the
 * session number, and keeps the addresses as the peers it may talk to. It must be registered
 * before it answers, because the TID goes first into the blocks it writes. Peer lists come back
 * through the target to the local device, which is also told when the session opens and closes.
 */
#include "host/tasks/SmartConnectTasks.h"

#include "host/core/IMOXI.h"
#include "host/core/MOXICore.h"
#include "host/core/ObjectRef.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/RemoteDevice.h"
#include "host/messages/AppMessageSending.h"
#include "host/messages/InternalControlPayloads.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/TaskManager.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"
#include "net/wire/AppMessages.h"

#include <new>
#include <utility>

namespace QVMOXI
{

namespace
{

// States travel inside the block, as its second field. 0 keeps the initiator's task running; any
// other value is the last one its handler hears.
constexpr uint16_t kStateOpened = 0;
constexpr uint16_t kStateClosed = 129;
constexpr uint16_t kStateNoAnswer = 130;
// The same number as kStateClosed but another field: this is the status of the reply around the
// block, so an opening answer has status 129 and state 0.
constexpr uint16_t kStatusSession = 129;
constexpr uint16_t kAddressSize = 10;
constexpr uint16_t kRecordSize = 20;

using TargetPayload = AppIntCtrlMsgPayload_SmartConnect_Target;

/** The smart-connect target payload an internal-control reply carries; empty for any other. */
QVNS::ObjectRef<TargetPayload> DecodeTargetReply(CMOXICore& core, const QVG::CQVMessage_Generic& message) noexcept
{
    const auto* reply = dynamic_cast<const QVG::CQVMessage_APP_Generic_Reply*>(&message);
    if (reply == nullptr || reply->GetBodyLength() == 0)
        return QVNS::ObjectRef<TargetPayload>();
    // The decoded object is held by this local reference, so the result takes its own share before
    // the local one goes. A payload of another class fails the cast and gives an empty reference.
    auto decoded = QVNS::ObjectRef<CAppInternalControlMessage>::Adopt(
        DecodeInternalControlPayload(&core, reply->GetBody(), reply->GetBody() + reply->GetBodyLength(),
                                     reply->IsReturnDirection(), reply->IsFlowControlled()));
    return QVNS::ObjectRef<TargetPayload>::Share(dynamic_cast<TargetPayload*>(decoded.Get()));
}

/** The 16-bit count at the block's next field and the place of the count
    entries of size bytes that follow it (null for none); false for a count
    past the bytes present, or no block. */
bool ReadCountedList(CAppPayloadReader* block, uint16_t size, uint16_t& count, const uint8_t*& entries) noexcept
{
    if (block == nullptr)
        return false;
    count = block->ReadU16();
    entries = nullptr;
    // Multiplied in 32 bits so that a large count cannot wrap: 6554 addresses of 10 bytes make
    // 65540, which would be 4 in 16 bits. The limit below refuses it, while 6553 addresses (65530
    // bytes) still go on to the check against the bytes present.
    const uint32_t bytes = static_cast<uint32_t>(count) * size;
    if (count == 0)
        return true;
    if (bytes > 0xFFFF)
        return false;
    // Peek leaves the reading position at the first entry, which lets the target's Create read the
    // same addresses again one by one.
    entries = block->Peek(static_cast<uint16_t>(bytes));
    return entries != nullptr;
}

// Compares these three fields and nothing else of the DeviceID, unlike the initiator's
// IsReplySource, which uses the full comparison.
bool SameDevice(const QVNS::DeviceID& a, const QVNS::DeviceID& b) noexcept
{
    return a.maker == b.maker && a.model == b.model && a.device == b.device;
}

} // namespace

// --- Initiator -------------------------------------------------------------------------

CTaskSmartConnectInitiator::CTaskSmartConnectInitiator(CMOXICore& core, const QVNS::DeviceID& device,
                                                       QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler* handler) noexcept
    : CBaseTaskQuery(QVG::TaskType::kSmartConnectInitiator, "CTaskSmartConnectInitiator"), core_(core),
      device_(device), handler_(handler)
{
}

CTaskSmartConnectInitiator* CTaskSmartConnectInitiator::Create(CRemoteDevice& proxy, uint16_t itemCount,
                                                               const QVNS::SmartConnectItem* items,
                                                               QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler* handler,
                                                               uint32_t userValue) noexcept
{
    QVNS::IMOXI* moxi = proxy.GetMOXI();
    CMOXICore* core = moxi != nullptr ? moxi->GetCore() : nullptr;
    if (core == nullptr || handler == nullptr || (items == nullptr && itemCount != 0))
        return nullptr;
    // Held from here to the return, so the task is filled, registered and started as one step for
    // other users of the core lock.
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    auto* task = new (std::nothrow) CTaskSmartConnectInitiator(*core, proxy.GetIdentity().id, handler);
    if (task == nullptr)
        return nullptr;
    // The list is a 16-bit count followed by the addresses, the layout ReadCountedList expects.
    // The first write that fails stops the loop and leaves written false.
    bool written = task->items_.WriteU16(itemCount);
    for (uint16_t i = 0; written && i < itemCount; ++i)
        written = task->items_.WriteDeviceAddress(items[i].device);
    const bool retry = core->GetDeviceInfoRetry();
    // A failed write skips Register altogether. In both failure cases the task manager has not
    // taken the task, so it is deleted here. The interval is 60000 with device-info retry on and 0
    // with it off.
    if (!written || !task->Register(&proxy, proxy.GetIdentity().id, core->GetTaskManager(), userValue,
                                    retry ? kRetryInterval : 0, 0, task))
    {
        QVG::Log("%s: could not be started (%u items)\n", task->GetName(), static_cast<unsigned>(itemCount));
        delete task;
        return nullptr;
    }
    task->StartNow();
    return task;
}

void CTaskSmartConnectInitiator::Send(uint32_t)
{
    // The list stays in the task, so a further attempt sends the same items under the same TID.
    if (!SendSmartConnectTargetRequest(core_, GetTID(), device_, &items_))
    {
        QVG::Log("%s: the request could not be sent\n", GetName());
        // Ends the task as failed, not timed out. OnFinish reports both to the handler as state
        // 130.
        Finish(true, false);
    }
}

void CTaskSmartConnectInitiator::OnInternalControlReply(const QVG::CQVMessage_Generic& message,
                                                        const QVNS::Endpoint&)
{
    const QVNS::ObjectRef<TargetPayload> payload = DecodeTargetReply(core_, message);
    if (!payload || payload->GetStatus() != kStatusSession || payload->GetReceivedBlock() == nullptr)
        return;
    // The three reads must keep this order; ReplyToInitiator writes the fields in the same one.
    CAppPayloadReader& block = *payload->GetReceivedBlock();
    const uint16_t session = block.ReadU16();
    const uint16_t state = block.ReadU16();
    const uint16_t value = block.ReadU16();
    // Adopted before the comparison below, so an opening answer passes it. With session_ still 0,
    // (512, 0, 0) sets it to 512; then (512, 129, 5) reaches the handler and ends the task, while
    // (700, 129, 5) is dropped.
    if (state == kStateOpened)
        session_ = session;
    // Another session's close must not end this one: its handler would hear nothing more.
    if (session != session_)
        return;
    CallHandler(state, session, value);
    if (state != kStateOpened)
        MarkDone();
}

void CTaskSmartConnectInitiator::OnFinish(bool, bool)
{
    // The session is 0 when no opening answer came. If a closing state was already delivered,
    // handler_ is null and this call does nothing.
    CallHandler(kStateNoAnswer, session_, 0);
}

void CTaskSmartConnectInitiator::CallHandler(uint32_t state, uint16_t session, uint16_t value) noexcept
{
    // Copied first, because the member may be cleared before the call is made.
    QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler* handler = handler_;
    if (state != kStateOpened)
        handler_ = nullptr; // its last call: a cancel from inside it calls nothing again
    if (handler == nullptr)
        return;
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    probe.Start();
    handler->OnRemoteDevice_SmartConnect_Return(this, state, session, value);
    probe.Stop();
}

// --- Target ----------------------------------------------------------------------------

CTaskSmartConnectTarget::CTaskSmartConnectTarget(CBaseLocalDevice& device) noexcept
    : CBaseTaskQuery(QVG::TaskType::kSmartConnectTarget, "CTaskSmartConnectTarget"), device_(device)
{
}

// Checks the request and copies what it needs from it, then registers, answers the initiator and
// tells the device, in that order. Until Register succeeds the task belongs to this function, so
// the failure paths delete it.
CTaskSmartConnectTarget* CTaskSmartConnectTarget::Create(CBaseLocalDevice& device,
                                                         CAppInternalControlMessage& request) noexcept
{
    auto* payload = dynamic_cast<TargetPayload*>(&request);
    uint16_t count = 0;
    const uint8_t* addresses = nullptr;
    if (payload == nullptr || !ReadCountedList(payload->GetReceivedBlock(), kAddressSize, count, addresses))
    {
        QVG::Log("CTaskSmartConnectTarget: a request without its items ignored\n");
        return nullptr;
    }
    if (count == 0)
        return nullptr; // nothing to connect: no session, no answer
    auto* task = new (std::nothrow) CTaskSmartConnectTarget(device);
    if (task == nullptr)
        return nullptr;
    // The function is noexcept, so an allocation failure in the vectors has to be caught here or
    // it would end the program.
    try
    {
        // The addresses lie in the request's block, so the session keeps its own copy: 3 items
        // take 30 bytes. The device's handler is given this copy below.
        task->itemBytes_.assign(addresses, addresses + static_cast<size_t>(count) * kAddressSize);
        task->items_.reserve(count);
        CAppPayloadReader& block = *payload->GetReceivedBlock();
        for (uint16_t i = 0; i < count; ++i)
        {
            QVNS::DeviceID item;
            static_cast<void>(block.ReadDeviceAddress(item)); // present: checked above
            task->items_.push_back(item);
        }
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("CTaskSmartConnectTarget: no memory for %u items\n", static_cast<unsigned>(count));
        delete task;
        return nullptr;
    }
    // Both values are needed for later answers: the source says where they go, and the request's
    // number is sent back with them beside the session's own TID.
    request.GetSource(task->initiator_);
    task->requestTID_ = payload->GetSession();
    const bool retry = device.GetMOXICore().GetDeviceInfoRetry();
    if (!task->Register(&device, device.GetDeviceID(), device.GetMOXICore().GetTaskManager(), 0,
                        retry ? kRetryInterval : 0, 0, nullptr))
    {
        QVG::Log("CTaskSmartConnectTarget: no TID free for a session\n");
        delete task;
        return nullptr;
    }
    // A failed answer is logged and the session stays open. The device hears of the session after
    // this attempt, so anything it sends from its callback follows the opening answer.
    static_cast<void>(task->ReplyToInitiator(kStateOpened, 0));
    device.OnSmartConnectSessionOpened(task->GetTID(), count, task->itemBytes_.data());
    return task;
}

bool CTaskSmartConnectTarget::IsReplySource(const QVNS::DeviceID& source) const noexcept
{
    return HasPeer(source);
}

bool CTaskSmartConnectTarget::HasPeer(const QVNS::DeviceID& peer) const noexcept
{
    for (const QVNS::DeviceID& item : items_)
        if (SameDevice(item, peer))
            return true;
    return false;
}

void CTaskSmartConnectTarget::Send(uint32_t) {}

void CTaskSmartConnectTarget::OnInternalControlReply(const QVG::CQVMessage_Generic& message,
                                                     const QVNS::Endpoint& source)
{
    const QVNS::ObjectRef<TargetPayload> payload = DecodeTargetReply(device_.GetMOXICore(), message);
    if (!payload)
        return;
    const uint16_t status = payload->GetStatus();
    if (status != kStatusRecordList && status != kStatusAddressList)
        return;
    // The status fixes the entry size, and so the bytes a count needs: 4 entries take 80 bytes in
    // a record list and 40 in an address list.
    const uint16_t size = status == kStatusRecordList ? kRecordSize : kAddressSize;
    uint16_t count = 0;
    const uint8_t* entries = nullptr;
    if (!ReadCountedList(payload->GetReceivedBlock(), size, count, entries))
    {
        QVG::Log("%s: a list from %s longer than its bytes dropped\n", GetName(), source.ToString().GetText());
        return;
    }
    // Reached by accepted lists alone; replies with another status and dropped lists leave the
    // timer as it was.
    ResetTimer();
    // The entries point into the payload held by this function, so they are good for the length of
    // the call. An empty list is passed on too, with count 0 and a null pointer.
    if (status == kStatusRecordList)
        device_.OnSmartConnectRecordList(GetTID(), source, count, entries);
    else
        device_.OnSmartConnectAddressList(GetTID(), source, count, entries);
}

// Shared path of the four source payloads: checks the peer, writes the session and lets fill
// append the fields of its kind. The lambdas may capture by reference because fill runs before
// this returns.
template <class Fill>
uint16_t CTaskSmartConnectTarget::SendSource(uint16_t kind, const QVNS::DeviceID& peer, Fill fill) noexcept
{
    // Comes before the peer check, so a call refused with kPeerNotInSession restarts the timer as
    // well.
    ResetTimer();
    if (!HasPeer(peer))
        return kPeerNotInSession;
    CAppPayloadWriter block;
    // The conditions stop at the first failure, so a block that could not be filled is not sent.
    // The failure goes to the log; kDone tells the caller that the peer belongs to the session.
    if (!block.WriteU16(GetTID()) || !fill(block) ||
        !SendSmartConnectSourcePayload(device_.GetMOXICore(), kind, device_.GetDeviceID(), peer, &block))
        QVG::Log("%s: source payload %u to %s not sent\n", GetName(), static_cast<unsigned>(kind),
                 QVNS::Endpoint(peer, 0).ToString().GetText());
    return kDone;
}

// Kind 0 adds nothing, so its block is the 2-byte session alone.
uint16_t CTaskSmartConnectTarget::SendSourcePayload0(const QVNS::DeviceID& peer) noexcept
{
    return SendSource(0, peer, [](CAppPayloadWriter&) { return true; });
}

uint16_t CTaskSmartConnectTarget::SendSourcePayload1(const QVNS::DeviceID& peer,
                                                     const QVNS::DeviceID& address) noexcept
{
    return SendSource(1, peer, [&](CAppPayloadWriter& block) { return block.WriteDeviceAddress(address); });
}

uint16_t CTaskSmartConnectTarget::SendSourcePayload2(const QVNS::DeviceID& peer, uint16_t value,
                                                     const QVNS::ControllerInfo& record) noexcept
{
    return SendSource(2, peer, [&](CAppPayloadWriter& block)
                      { return block.WriteU16(value) && block.WriteEndpointRecord(record); });
}

uint16_t CTaskSmartConnectTarget::SendSourcePayload3(const QVNS::DeviceID& peer, const QVNS::DeviceID& address,
                                                     const QVNS::Endpoint& endpoint) noexcept
{
    return SendSource(3, peer, [&](CAppPayloadWriter& block)
                      { return block.WriteDeviceAddress(address) && block.WriteEndpoint(endpoint); });
}

uint16_t CTaskSmartConnectTarget::SendTargetPayload(uint16_t result) noexcept
{
    ResetTimer();
    // Sent while the task is still open; with result 5 the initiator's handler gets state 129 and
    // value 5.
    static_cast<void>(ReplyToInitiator(kStateClosed, result));
    device_.OnSmartConnectSessionClosed(GetTID());
    MarkDone();
    return kDone;
}

void CTaskSmartConnectTarget::OnFinish(bool, bool)
{
    static_cast<void>(ReplyToInitiator(kStateNoAnswer, 0));
    device_.OnSmartConnectSessionClosed(GetTID());
}

// Writes six bytes, for example 300, 129, 5 when session 300 closes with result 5. kStatusSession
// is the status the initiator's task filters on, and requestTID_ names the request being answered.
bool CTaskSmartConnectTarget::ReplyToInitiator(uint16_t state, uint16_t value) noexcept
{
    CAppPayloadWriter block;
    if (block.WriteU16(GetTID()) && block.WriteU16(state) && block.WriteU16(value) &&
        SendSmartConnectTargetReply(device_.GetMOXICore(), initiator_.id, QVNS::Endpoint(device_.GetDeviceID(), 0),
                                    kStatusSession, requestTID_, &block))
        return true;
    QVG::Log("%s: state %u of session %u not sent\n", GetName(), static_cast<unsigned>(state),
             static_cast<unsigned>(GetTID()));
    return false;
}

// --- The device's lookup ---------------------------------------------------------------------

QVG::CHeldTask FindSmartConnectSession(CBaseLocalDevice& device, uint16_t session) noexcept
{
    QVG::CTaskManager& manager = device.GetMOXICore().GetTaskManager();
    // Walks the manager's tasks by position until an empty handle marks the end. The bound stays
    // below 0xFFFF so that the 16-bit index cannot wrap and loop forever.
    for (uint16_t index = 0; index < 0xFFFF; ++index)
    {
        QVG::CHeldTask task = manager.GetTaskAt(index);
        if (!task)
            return task;
        if (task->GetTID() != session)
            continue;
        // The type test is what makes the cast in WithSmartConnectSession valid. The owner test
        // keeps one local device from reaching another's session through its number.
        const bool open = task->GetType() == QVG::TaskType::kSmartConnectTarget && task->GetOwner() == &device &&
                          !task->IsDone() && !task->IsFinishing();
        // The first task with this TID settles the search, even if it is unsuitable. Moving the
        // handle passes the hold on to the caller.
        return open ? std::move(task) : QVG::CHeldTask();
    }
    return QVG::CHeldTask();
}

} // namespace QVMOXI
