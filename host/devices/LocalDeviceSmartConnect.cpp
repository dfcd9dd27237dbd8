// The local device's side of smart-connect sessions: the application's
// operations on an open session and the calls that tell it what happens.

#include "host/core/IMOXIObjectCore.h"
#include "host/core/MOXICore.h"
#include "host/devices/LocalDevice.h"
#include "host/tasks/SmartConnectTasks.h"
#include "net/platform/TimingStatistics.h"

namespace QVMOXI
{

namespace
{

/** call(handler) when the device has a smart-connect handler, timed unless
    the stopwatch already runs. */
template <class Call>
void CallSmartConnectHandler(CMOXICore& core, QVNS::IBaseLocalDevice_SmartConnectHandler* handler, Call call) noexcept
{
    // Without a handler the event is dropped and the probe is not touched. The pointer was passed
    // by value, so the call stays with this handler even if the device's handler is replaced
    // during it.
    if (handler == nullptr)
        return;
    QVG::CTimingStatistics& probe = core.GetApplicationCallProbe();
    // Remembered before the start, because afterwards IsRunning could not tell who started the
    // probe. Only the call that started it stops it, so a handler call nested in a timed one
    // leaves the outer measurement running.
    const bool timed = !probe.IsRunning();
    if (timed)
        probe.Start();
    call(*handler);
    if (timed)
        probe.Stop();
}

} // namespace

uint16_t CBaseLocalDevice::SmartConnectSendSource0(uint16_t session, const QVNS::DeviceID& peer) noexcept
{
    // The lock is taken before the session is looked up and held until the send returns, so the
    // target reference is used only under it. The result of WithSmartConnectSession goes back to
    // the application as it is. The other session operations below work the same way.
    CCoreLock lock(GetCore());
    return WithSmartConnectSession(*this, session, [&](CTaskSmartConnectTarget& target)
                                   { return target.SendSourcePayload0(peer); });
}

uint16_t CBaseLocalDevice::SmartConnectSendSource1(uint16_t session, const QVNS::DeviceID& peer,
                                                   const QVNS::DeviceID& device) noexcept
{
    CCoreLock lock(GetCore());
    return WithSmartConnectSession(*this, session, [&](CTaskSmartConnectTarget& target)
                                   { return target.SendSourcePayload1(peer, device); });
}

uint16_t CBaseLocalDevice::SmartConnectSendSource2(uint16_t session, const QVNS::DeviceID& peer, uint16_t value,
                                                   const QVNS::ControllerInfo& info) noexcept
{
    CCoreLock lock(GetCore());
    // The controller info is passed on by reference, so it has to stay valid until this call
    // returns.
    return WithSmartConnectSession(*this, session, [&](CTaskSmartConnectTarget& target)
                                   { return target.SendSourcePayload2(peer, value, info); });
}

uint16_t CBaseLocalDevice::SmartConnectSendSource3(uint16_t session, const QVNS::DeviceID& peer,
                                                   const QVNS::DeviceID& device,
                                                   const QVNS::Endpoint& address) noexcept
{
    CCoreLock lock(GetCore());
    return WithSmartConnectSession(*this, session, [&](CTaskSmartConnectTarget& target)
                                   { return target.SendSourcePayload3(peer, device, address); });
}

uint16_t CBaseLocalDevice::SmartConnectCloseSession(uint16_t session, uint16_t result) noexcept
{
    CCoreLock lock(GetCore());
    // Closing is done by sending the application's result to the target. This method does not call
    // OnSmartConnectSessionClosed itself.
    return WithSmartConnectSession(*this, session, [&](CTaskSmartConnectTarget& target)
                                   { return target.SendTargetPayload(result); });
}

void CBaseLocalDevice::OnSmartConnectSessionOpened(uint16_t session, uint16_t itemCount,
                                                   const uint8_t* items) noexcept
{
    // This and the following notifications take no lock of their own. The items are passed on as
    // the caller's pointer without a copy made here, so a handler that needs them later should
    // copy them during the call. The lambda may capture by reference because it runs before
    // CallSmartConnectHandler returns.
    CallSmartConnectHandler(GetMOXICore(), smartConnectHandler_,
                            [&](QVNS::IBaseLocalDevice_SmartConnectHandler& handler)
                            { handler.OnSmartConnectSessionOpened(this, session, itemCount, items); });
}

void CBaseLocalDevice::OnSmartConnectRecordList(uint16_t session, const QVNS::Endpoint& peer, uint16_t count,
                                                const uint8_t* records) noexcept
{
    // The handler receives the address of the caller's peer endpoint, not a copy, and the record
    // bytes likewise. Neither should be kept beyond the call.
    CallSmartConnectHandler(GetMOXICore(), smartConnectHandler_,
                            [&](QVNS::IBaseLocalDevice_SmartConnectHandler& handler)
                            { handler.OnSmartConnectRecordList(this, session, &peer, count, records); });
}

void CBaseLocalDevice::OnSmartConnectAddressList(uint16_t session, const QVNS::Endpoint& peer, uint16_t count,
                                                 const uint8_t* addresses) noexcept
{
    // Runs like the record list, but reaches a separate handler method, so the application can
    // tell the two byte layouts apart.
    CallSmartConnectHandler(GetMOXICore(), smartConnectHandler_,
                            [&](QVNS::IBaseLocalDevice_SmartConnectHandler& handler)
                            { handler.OnSmartConnectAddressList(this, session, &peer, count, addresses); });
}

void CBaseLocalDevice::OnSmartConnectSessionClosed(uint16_t session) noexcept
{
    // Carries only the session number, which the application has to match with the one it got when
    // the session was opened.
    CallSmartConnectHandler(GetMOXICore(), smartConnectHandler_,
                            [&](QVNS::IBaseLocalDevice_SmartConnectHandler& handler)
                            { handler.OnSmartConnectSessionClosed(this, session); });
}

} // namespace QVMOXI
