/*
 * Carries watch notifications both ways. Outgoing, the Queue functions store local changes in
 * pending_, and Tick passes those that have waited long enough to Send, which addresses them to
 * the matching entries of watchers_; entries not renewed by AddWatcher age out. Incoming,
 * DispatchWatchNotification gives a received change first to the host-wide handlers and then to
 * the remote-device proxies. The outgoing queue and watcher list rely on the core lock.
 */
#include "host/tasks/WatchNotifications.h"

#include "host/core/MOXICore.h"
#include "host/core/MOXISignalHandlers.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/RemoteDevice.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/types/Contract.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/ContainerBuilders.h"

#include <algorithm>
#include <new>

namespace QVMOXI
{
namespace
{

/** Bytes one destination takes in a container. */
constexpr uint32_t kDestinationBytes = 12;

/** Watch-notification types as they arrive. */
constexpr uint16_t kTypeDestinationsUnknown = 0;
constexpr uint16_t kTypeDestinations = 1;
constexpr uint16_t kTypeSources = 2;
constexpr uint16_t kTypeController = 3;
constexpr uint16_t kTypeSmartConnect = 4;
constexpr uint16_t kTypeProperty = 5;

} // namespace

// True means a new entry was stored; a renewed pair and a lack of memory both give false. Renewal
// resets only the life and leaves the stored mask as it is. A mask of 0 selects the default mask.
bool CWatchersToBeNotified::AddWatcher(const QVNS::DeviceID& watched, const QVNS::DeviceID& watcher,
                                       uint16_t mask) noexcept
{
    MORVIK_ASSERT(core_.GetCoreLock().IsHeldByCurrentThread());
    for (Watcher& each : watchers_)
    {
        if (each.watched == watched && each.watcher == watcher)
        {
            each.timeToLive = kTimeToLive;
            return false;
        }
    }
    try
    {
        watchers_.push_back(Watcher{watched, watcher, kTimeToLive, mask == 0 ? kDefaultMask : mask});
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("WatchNotifications: no memory for a watcher\n");
        return false;
    }
    return true;
}

bool CWatchersToBeNotified::Queue(const QVNS::Endpoint& object, uint16_t kindBit, uint16_t type,
                                  uint16_t value) noexcept
{
    MORVIK_ASSERT(core_.GetCoreLock().IsHeldByCurrentThread());
    // All four fields must agree, so counts 3 and 4 for one device stay two notifications. A
    // repeat keeps the first entry's time, so steady repeats cannot put off the sending.
    for (const Pending& each : pending_)
    {
        if (each.object == object && each.kindBit == kindBit && each.type == type && each.value == value)
            return true; // coalesced: the window of the first one holds
    }
    try
    {
        pending_.push_back(Pending{QVG::GetTimeMilliseconds(), object, kindBit, type, value});
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("WatchNotifications: no memory for a notification\n");
        return false;
    }
    return true;
}

bool CWatchersToBeNotified::QueuePropertyChanged(CBaseLocalDevice& device, uint16_t code) noexcept
{
    return Queue(QVNS::Endpoint(device.GetIdentity(), 0), kKindProperty, kTypeProperty, code);
}

bool CWatchersToBeNotified::QueueDestinationChange(CBaseLocalDevice& device, uint16_t count) noexcept
{
    return Queue(QVNS::Endpoint(device.GetIdentity(), 0), kKindDestinations, kTypeDestinations, count);
}

bool CWatchersToBeNotified::QueueSourceChange(CBaseLocalDevice& device, uint16_t count) noexcept
{
    return Queue(QVNS::Endpoint(device.GetIdentity(), 0), kKindSources, kTypeSources, count);
}

bool CWatchersToBeNotified::QueueControllerAssignmentChange(CBaseLocalDevice& device, uint16_t controllerID) noexcept
{
    // The endpoint names the controller here, while the device-wide changes above use 0. The kind
    // bit selects the watchers; the type and value travel in the message.
    return Queue(QVNS::Endpoint(device.GetIdentity(), controllerID), kKindControllerAssignment,
                 kTypeControllerAssignment, controllerID);
}

void CWatchersToBeNotified::Tick(uint32_t now) noexcept
{
    MORVIK_ASSERT(core_.GetCoreLock().IsHeldByCurrentThread());
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32.
    if (now - lastSendCheck_ > kSendCheckMilliseconds)
    {
        lastSendCheck_ = now;
        // Entries are appended in the order they were queued, so the front one is the oldest and
        // the loop can stop at the first that is not yet due.
        while (!pending_.empty() && now - pending_.front().queued > kCoalesceMilliseconds)
        {
            // A copy, because pop_front destroys the entry that Send still has to read.
            const Pending due = pending_.front();
            pending_.pop_front();
            Send(due);
        }
    }
    if (now - lastAgeing_ > kAgeingMilliseconds)
    {
        lastAgeing_ = now;
        Age();
    }
}

void CWatchersToBeNotified::Age() noexcept
{
    // Entries at 0 go before the rest are lowered, so the decrement never starts from 0. An entry
    // with a life of 3 falls to 2, 1 and 0 in three passes and is removed in the fourth; until
    // then it still gets notifications.
    watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                                   [](const Watcher& each) { return each.timeToLive == 0; }),
                    watchers_.end());
    for (Watcher& each : watchers_)
        --each.timeToLive;
}

void CWatchersToBeNotified::Send(const Pending& notification) noexcept
{
    std::vector<QVNS::Endpoint> to;
    for (const Watcher& each : watchers_)
    {
        // A null watched device stands for every device. A watcher registered both that way and
        // for this very device is added only once.
        const bool device = each.watched.IsNull() || each.watched == notification.object.id;
        const QVNS::Endpoint endpoint(each.watcher, 0);
        if (device && (each.mask & notification.kindBit) != 0 &&
            std::find(to.begin(), to.end(), endpoint) == to.end())
            to.push_back(endpoint);
    }
    // As many containers as the watchers need, each below the link's limit.
    for (size_t next = 0; next < to.size();)
    {
        QVG::CQVContainerMessage container;
        container.SetFlags(QVG::kFlagsSMToDevice);
        container.SetSource(notification.object);
        container.SetGroupMask(core_.GetGroupMask());
        // The signal goes in before the size is taken, so that the size covers everything but the
        // destinations.
        if (QVG::AppendSMSignal(container, kSignalWatchNotification, notification.type, notification.value, 0, 0,
                                nullptr, QVNS::kNullEndpoint) == nullptr)
            break;
        const uint32_t size = container.ComputeSize();
        // The 1 taken off keeps the container strictly below the limit. With a limit of 136 and a
        // size of 100, 35 / 12 gives 2 destinations and 124 bytes; a third would reach 136. The
        // condition also keeps the unsigned subtraction from wrapping when the size is already too
        // large.
        const uint32_t room = size + kDestinationBytes < QVG::CQVContainerMessage::kMaxSize
                                  ? (QVG::CQVContainerMessage::kMaxSize - 1 - size) / kDestinationBytes
                                  : 0;
        const auto n = static_cast<uint16_t>(std::min<size_t>(room, to.size() - next));
        // Without this exit a batch of 0 would never advance next, and the loop would not end.
        if (n == 0 || container.ReserveDestinations(n) != QVNS::kResultDone)
            break;
        for (uint16_t i = 0; i < n; ++i)
            static_cast<void>(container.AddDestination(to[next + i]));
        // Advances before the send result is known: a failed batch is logged and not repeated, and
        // the remaining watchers still get theirs.
        next += n;
        if (!core_.SendContainer(container, false))
            QVG::Log("WatchNotifications: a watch notification was not sent\n");
    }
}

namespace
{

/** The kind bit of a watch-notification type; 0 for a type nobody hears. */
uint16_t KindBitOf(uint16_t type, uint16_t value) noexcept
{
    switch (type)
    {
    case kTypeDestinationsUnknown:
    case kTypeDestinations:
        return CWatchersToBeNotified::kKindDestinations;
    case kTypeSources:
        return CWatchersToBeNotified::kKindSources;
    case kTypeController:
        return CWatchersToBeNotified::kKindControllerAssignment;
    case kTypeSmartConnect:
        // The value tells the two smart-connect events apart: 0 for an opened session, 1 for a
        // completed operation. Other values have no handler call, hence no kind.
        return value <= 1 ? CWatchersToBeNotified::kKindSmartConnect : 0;
    case kTypeProperty:
        return CWatchersToBeNotified::kKindProperty;
    default:
        return 0;
    }
}

/** The core's host-wide watch handlers hear the change when their mask has its kind; each call timed. */
void DeliverToWatchHandlers(CMOXICore& core, const QVNS::DeviceID& source, const uint16_t (&values)[4]) noexcept
{
    const uint16_t kind = KindBitOf(values[0], values[1]);
    if (kind == 0 || (core.GetWatchKindMask() & kind) == 0 || core.GetWatchHandlers().empty())
        return;
    std::vector<QVNS::IMOXI_WatchNotificationHandler*> handlers;
    try
    {
        handlers = core.GetWatchHandlers(); // a handler may remove itself while called
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("WatchNotifications: no memory to walk the watch handlers\n");
        return;
    }
    for (QVNS::IMOXI_WatchNotificationHandler* handler : handlers)
    {
        // The live list is read again before each call, because an earlier handler may have
        // removed a later one, which must then not be called. Handlers added during the walk are
        // not in the copy and miss this change.
        const auto& current = core.GetWatchHandlers();
        if (std::find(current.begin(), current.end(), handler) == current.end())
            continue;
        core.GetApplicationCallProbe().Start();
        switch (values[0])
        {
        case kTypeDestinationsUnknown:
            // Type 0 comes without a usable count, so its value word is ignored and 0xFFFF is
            // passed instead.
            handler->OnWatch_DestinationChange(&core, source, 0xFFFF);
            break;
        case kTypeDestinations:
            handler->OnWatch_DestinationChange(&core, source, values[1]);
            break;
        case kTypeSources:
            handler->OnWatch_SourceChange(&core, source, values[1]);
            break;
        case kTypeController:
            handler->OnWatch_ControllerAssignmentChange(&core, QVNS::Endpoint(source, values[1]));
            break;
        case kTypeSmartConnect:
            if (values[1] == 0)
                handler->OnWatch_SmartConnectOpenSession(&core, source, values[2]);
            else
                handler->OnWatch_SmartConnectOperationCompleted(&core, source, values[2]);
            break;
        // Only the property type gets here, since KindBitOf gave 0 for unknown types and the
        // function returned early.
        default:
            handler->OnWatch_PropertyChanged(&core, source, values[1]);
            break;
        }
        core.GetApplicationCallProbe().Stop();
    }
}

} // namespace

void DispatchWatchNotification(CMOXICore& core, const QVNS::DeviceID& source, const uint16_t (&values)[4]) noexcept
{
    // The handler mask filters only this call; the proxies below get the change whatever the mask
    // says. For values {3, 7, 0, 0} both sides receive the endpoint made of source and 7.
    DeliverToWatchHandlers(core, source, values);
    CRemoteDeviceCollection& proxies = core.GetRemoteDevices();
    switch (values[0])
    {
    case kTypeDestinationsUnknown:
        proxies.PostDestinationChange(source, 0xFFFF);
        return;
    case kTypeDestinations:
        proxies.PostDestinationChange(source, values[1]);
        return;
    case kTypeSources:
        proxies.PostSourceChange(source, values[1]);
        return;
    case kTypeController:
        proxies.PostControllerAssignmentChange(source, QVNS::Endpoint(source, values[1]));
        return;
    case kTypeSmartConnect:
        // The third word goes along as the event's argument. A second word above 1 posts nothing,
        // in line with KindBitOf.
        if (values[1] == 0)
            proxies.PostSmartConnectOpenSession(source, values[2]);
        else if (values[1] == 1)
            proxies.PostSmartConnectOperationCompleted(source, values[2]);
        return;
    case kTypeProperty:
        proxies.PostPropertyChanged(source, values[1]);
        return;
    default:
        return;
    }
}

} // namespace QVMOXI
