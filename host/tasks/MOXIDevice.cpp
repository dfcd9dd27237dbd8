/*
 * Echoes messages that arrive at the host's own device and sorts the system signals addressed to
 * it. SetDevice creates the input that feeds OnMessage and the output through which OnMessage
 * sends each message back. DispatchSignal drops some codes, passes watch notifications and query
 * answers to their own dispatchers, and gives the rest to the registered handlers; binary signals
 * go to those handlers unsorted. SetDevice and both dispatch methods need the core lock held by
 * the caller.
 */
#include "host/tasks/MOXIDevice.h"

#include "host/core/MOXICore.h"
#include "host/core/MOXISignalHandlers.h"
#include "host/devices/HandlerWalk.h"
#include "host/devices/IOutput.h"
#include "host/devices/LocalDevice.h"
#include "host/messages/IBaseMessage.h"
#include "host/tasks/SignalQueryTasks.h"
#include "host/tasks/WatchNotifications.h"
#include "net/platform/Log.h"
#include "net/types/Contract.h"

namespace QVMOXI
{
namespace
{

/** Signals the stack handles elsewhere or keeps from the application. */
bool IsIgnoredAtTheOwnDevice(uint16_t code) noexcept
{
    switch (code)
    {
    case 0x1203:
    case 0x2020:
    case 0x2031:
    case 0x2032:
    case 0x2050:
    case 0x2051:
    case 0x2052:
    case 0x2053:
    case 0x2203:
    case 0x3030:
    case 0x3210:
    // This and the next code are the questions that CTaskMOXIDevice_SignalQuery sends to other
    // devices. Their answers, 0x9202 and 0x9209, are not in this list and get through to the query
    // dispatch.
    case 0x5201:
    case 0x5208:
        return true;
    default:
        return false;
    }
}

} // namespace

void CMOXIDevice::SetDevice(CBaseLocalDevice* device) noexcept
{
    MORVIK_ASSERT(core_.GetCoreLock().IsHeldByCurrentThread());
    device_ = device;
    // Cleared before anything is created, so OnMessage drops messages until the new output exists
    // and cannot use the output of the former device.
    mirror_ = nullptr;
    if (device == nullptr)
        return;
    QVNS::IInput* input = device->CreateInput(0, "Mirror", QVNS::SectionID());
    if (input != nullptr)
        input->AddNotificationHandler(this);
    mirror_ = device->CreateOutput(0, "Mirror", QVNS::SectionID());
    if (input == nullptr || mirror_ == nullptr)
        QVG::Log("MOXIDevice: the Mirror endpoints of the own device were not all created\n");
}

void CMOXIDevice::OnMessage(QVNS::IInput*, QVNS::IBaseMessage* message, bool)
{
    if (mirror_ == nullptr || message == nullptr)
        return;
    QVNS::Endpoint sender;
    message->GetSource(sender);
    // The count is tested first because an empty list has no entry 0. Messages from A, A and then
    // B set the destination twice: at the first A and at B.
    const bool same = mirror_->GetDestinationCount() != 0 && mirror_->GetDestination(0) == sender;
    if (!same)
    {
        mirror_->ClearDestinations();
        if (mirror_->AddDestination(sender) != 0)
            QVG::Log("MOXIDevice: %s was not taken as the Mirror's destination\n", sender.ToString().GetText());
    }
    // The stamp has to be set before the send, since it belongs to the header of the outgoing
    // message.
    mirror_->GetBaseOutput()->SetHeaderTimestampNow();
    if (mirror_->SendMessage(message) != 0)
        QVG::Log("MOXIDevice: a message was not mirrored to %s\n", sender.ToString().GetText());
}

void CMOXIDevice::DispatchSignal(uint16_t code, const uint16_t (&values)[4], const char* text,
                                 const QVNS::Endpoint& target, const QVNS::Endpoint& source) noexcept
{
    MORVIK_ASSERT(core_.GetCoreLock().IsHeldByCurrentThread());
    if (IsIgnoredAtTheOwnDevice(code))
        return;
    if (code == CWatchersToBeNotified::kSignalWatchNotification)
    {
        DispatchWatchNotification(core_, source.id, values);
        return;
    }
    if (code == CTaskMOXIDevice_SignalQuery::kAnswerDestinationCount ||
        code == CTaskMOXIDevice_SignalQuery::kAnswerConnectedDevices)
    {
        // The result is dropped on purpose: an answer that fits no query is logged by the callee
        // and still does not reach the application's handlers.
        static_cast<void>(DispatchSignalQueryAnswer(core_, code, values, target, source.id));
        return;
    }
    CallHandlers<QVNS::IMOXI_SystemSignal_NotificationHandler>(
        handlers_, &core_, [&](QVNS::IMOXI_SystemSignal_NotificationHandler* handler) {
            handler->OnSystemSignal(&core_, code, values[0], values[1], values[2], values[3], text, &target,
                                    &source);
        });
}

void CMOXIDevice::DispatchBinarySignal(uint32_t code, const uint8_t* data, uint16_t length,
                                       const QVNS::Endpoint& source) noexcept
{
    MORVIK_ASSERT(core_.GetCoreLock().IsHeldByCurrentThread());
    CallHandlers<QVNS::IMOXI_SystemSignal_NotificationHandler>(
        handlers_, &core_, [&](QVNS::IMOXI_SystemSignal_NotificationHandler* handler) {
            handler->OnBinarySystemSignal(&core_, code, data, length, &source);
        });
}

void CMOXIDevice::AddHandler(QVNS::IMOXI_SystemSignal_NotificationHandler* handler) noexcept
{
    // Null is the request to empty the set, so it is not logged as a failed addition.
    if (!handlers_.Add(handler) && handler != nullptr)
        QVG::Log("MOXIDevice: a system-signal handler was not added\n");
}

void CMOXIDevice::RemoveHandler(QVNS::IMOXI_SystemSignal_NotificationHandler* handler) noexcept
{
    handlers_.Remove(handler);
}

} // namespace QVMOXI
