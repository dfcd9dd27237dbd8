#pragma once

#include "host/messages/AppPayloadStreams.h"
#include "host/tasks/BaseTask.h"
#include "host/tasks/IAsync.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <vector>

// Both ends of a smart-connect session. The initiator asks a remote device
// to open a session over a list of peer devices; the target (a local device
// that accepts smart connect) opens it, lets its application talk to the
// peers through source payloads and closes it with a result.

namespace QVNS
{

/** A peer device named in a smart-connect request (10 bytes on the wire). */
struct SmartConnectItem
{
    DeviceID device;
};

/** The initiator's results, called directly on the protocol thread with the
    core lock held (each call timed as a call into the application): state 0
    when the target opened the session, the target's closing state (129 with
    its result as value, 130 when its session timed out), or 130 when this
    side ended first (time-out, cancel, lost device). Not owned. */
class IRemoteDevice_SmartConnect_AsyncReturnHandler
{
  public:
    virtual void OnRemoteDevice_SmartConnect_Return(IAsync* request, uint32_t state, uint16_t session,
                                                    uint16_t value) = 0;

  protected:
    virtual ~IRemoteDevice_SmartConnect_AsyncReturnHandler() = default;
};

} // namespace QVNS

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseLocalDevice;
class CMOXICore;
class CRemoteDevice;

/** Opens a smart-connect session on a remote device and reports its states.
    Type 0x1003. Owned by the task manager; core lock. */
class CTaskSmartConnectInitiator final : public QVG::CBaseTaskQuery, public QVNS::IAsync
{
  public:
    static constexpr uint32_t kRetryInterval = 60000;

    /** A started task towards proxy (its owner and destination), or null:
        no handler, items missing for a non-zero count, the item list does
        not fit a payload, or no TID is free. Core lock taken. */
    static CTaskSmartConnectInitiator* Create(CRemoteDevice& proxy, uint16_t itemCount,
                                              const QVNS::SmartConnectItem* items,
                                              QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler* handler,
                                              uint32_t userValue) noexcept;

    uint32_t GetUserData() const noexcept override { return GetUserValue(); }
    /** A target reply (status 129) with (session, state, value): state 0
        names the session; the named session's states reach the handler,
        and a non-zero one ends the task. */
    void OnInternalControlReply(const QVG::CQVMessage_Generic& message, const QVNS::Endpoint& source) override;
    uint16_t GetSession() const noexcept { return session_; }
    /** Only the target itself answers, not another device of its root. */
    bool IsReplySource(const QVNS::DeviceID& source) const noexcept override { return source == device_; }

  protected:
    void Send(uint32_t attempt) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskSmartConnectInitiator(CMOXICore& core, const QVNS::DeviceID& device,
                               QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler* handler) noexcept;
    void CallHandler(uint32_t state, uint16_t session, uint16_t value) noexcept;

    CMOXICore& core_;
    const QVNS::DeviceID device_;
    QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler* handler_;
    uint16_t session_ = 0;
    CAppPayloadWriter items_;
};

/** The answering side of a session on a local device: created when a
    request reaches a device that accepts smart connect; its TID is the
    session number. Type 0x1004. Owned by the task manager; core lock. */
class CTaskSmartConnectTarget final : public QVG::CBaseTaskQuery
{
  public:
    static constexpr uint32_t kRetryInterval = 60000;
    /** Results of the session operations. */
    static constexpr uint16_t kDone = 0;
    static constexpr uint16_t kPeerNotInSession = 37;
    static constexpr uint16_t kNoSession = 39;
    /** Statuses of the replies the peers send to the session. */
    static constexpr uint16_t kStatusRecordList = 0x82;
    static constexpr uint16_t kStatusAddressList = 0x83;

    /** Opens the session that request (a smart-connect target payload with
        its source set) asks of device: answers the initiator with (session,
        0, 0) and tells the device's smart-connect handler. Null, nothing
        sent, when the request carries no block, names no item, names more
        items than its block holds, or no TID is free. Core lock. */
    static CTaskSmartConnectTarget* Create(CBaseLocalDevice& device, CAppInternalControlMessage& request) noexcept;

    /** Replies are taken from the session's peers (maker, model, device number). */
    bool IsReplySource(const QVNS::DeviceID& source) const noexcept override;
    /** A peer's record list (0x82) or address list (0x83) to the handler;
        lists whose count passes their bytes are dropped. */
    void OnInternalControlReply(const QVG::CQVMessage_Generic& message, const QVNS::Endpoint& source) override;

    /** Source payloads of kinds 0 to 3 to a peer of the session, each block
        starting with the session; kPeerNotInSession for another device.
        Each resets the retry timer. */
    uint16_t SendSourcePayload0(const QVNS::DeviceID& peer) noexcept;
    uint16_t SendSourcePayload1(const QVNS::DeviceID& peer, const QVNS::DeviceID& address) noexcept;
    uint16_t SendSourcePayload2(const QVNS::DeviceID& peer, uint16_t value,
                                const QVNS::ControllerInfo& record) noexcept;
    uint16_t SendSourcePayload3(const QVNS::DeviceID& peer, const QVNS::DeviceID& address,
                                const QVNS::Endpoint& endpoint) noexcept;
    /** Closes the session: (session, 129, result) to the initiator, the
        handler told, done. */
    uint16_t SendTargetPayload(uint16_t result) noexcept;

    uint16_t GetItemCount() const noexcept { return static_cast<uint16_t>(items_.size()); }

  protected:
    /** Nothing: the session answered at creation. */
    void Send(uint32_t attempt) override;
    /** Time-out or cancel: (session, 130, 0) to the initiator, the handler told. */
    void OnFinish(bool queue, bool timedOut) override;

  private:
    explicit CTaskSmartConnectTarget(CBaseLocalDevice& device) noexcept;
    bool HasPeer(const QVNS::DeviceID& peer) const noexcept;
    /** The block's first field is the session; fill adds the rest. */
    template <class Fill> uint16_t SendSource(uint16_t kind, const QVNS::DeviceID& peer, Fill fill) noexcept;
    bool ReplyToInitiator(uint16_t state, uint16_t value) noexcept;

    CBaseLocalDevice& device_;
    QVNS::Endpoint initiator_;
    uint16_t requestTID_ = 0;
    std::vector<QVNS::DeviceID> items_;
    std::vector<uint8_t> itemBytes_; // the request's addresses as they came, for the handler
};

/** The open session with that number on device, held; empty when there is
    none (unknown, finished, of another device or another type). Core lock. */
QVG::CHeldTask FindSmartConnectSession(CBaseLocalDevice& device, uint16_t session) noexcept;

/** Runs call(session) on the open session with that number of device while
    it is held and returns its result; kNoSession when there is none. Core
    lock. */
template <class Call> uint16_t WithSmartConnectSession(CBaseLocalDevice& device, uint16_t session, Call call) noexcept
{
    const QVG::CHeldTask held = FindSmartConnectSession(device, session);
    if (!held)
        return CTaskSmartConnectTarget::kNoSession;
    return call(*static_cast<CTaskSmartConnectTarget*>(held.Get()));
}

} // namespace QVMOXI
