#pragma once

#include "net/types/DeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace QVMOXI
{

class CBaseLocalDevice;
class CMOXICore;

/** The watcher side of remote watching: remote hosts that watch this
    host's local devices register with a watch request; changes to the
    devices are queued, coalesced (identical changes within 300 ms make one)
    and sent to the interested watchers as the system signal 0x9204, in as
    many containers as the watchers need. A watcher registers either for one
    local device (a request addressed to it) or for all of them (a broadcast
    request). Owned by the device manager; core lock, protocol thread. */
class CWatchersToBeNotified
{
  public:
    /** Watch kinds: the kind bit and the signal's type. */
    static constexpr uint16_t kKindDestinations = 0x01;
    static constexpr uint16_t kKindSources = 0x02;
    static constexpr uint16_t kKindControllerAssignment = 0x04;
    static constexpr uint16_t kKindSmartConnect = 0x08;
    static constexpr uint16_t kKindProperty = 0x10;
    static constexpr uint16_t kTypeDestinations = 1;
    static constexpr uint16_t kTypeSources = 2;
    static constexpr uint16_t kTypeControllerAssignment = 3;
    static constexpr uint16_t kTypeProperty = 5;

    /** The signal codes of a watch request to one device, of one to every
        local device (broadcast) and of a watch notification. */
    static constexpr uint16_t kSignalDeviceWatchRequest = 0x1203;
    static constexpr uint16_t kSignalWatchRequest = 0x2203;
    static constexpr uint16_t kSignalWatchNotification = 0x9204;
    /** The mask a watcher asking with mask 0 gets. */
    static constexpr uint16_t kDefaultMask = 0x05;
    /** Rounds of ageing a watcher survives without a refresh. */
    static constexpr uint8_t kTimeToLive = 4;
    /** A notification goes out once it waited more than this (ms). */
    static constexpr uint32_t kCoalesceMilliseconds = 300;
    /** The send check runs when more than this passed (ms). */
    static constexpr uint32_t kSendCheckMilliseconds = 100;
    /** Ageing runs when more than this passed (ms). */
    static constexpr uint32_t kAgeingMilliseconds = 2000;

    explicit CWatchersToBeNotified(CMOXICore& core) noexcept : core_(core) {}
    CWatchersToBeNotified(const CWatchersToBeNotified&) = delete;
    CWatchersToBeNotified& operator=(const CWatchersToBeNotified&) = delete;

    /** Registers watcher (endpoint 0) of watched (null: every local device)
        with mask (0 gives kDefaultMask) and time to live 4. A listed watcher
        only gets its time to live back (its mask stays). True when new. */
    bool AddWatcher(const QVNS::DeviceID& watched, const QVNS::DeviceID& watcher, uint16_t mask) noexcept;
    /** Queues a change of object (device identity and object identifier)
        unless an identical one is still pending. False without memory. */
    bool Queue(const QVNS::Endpoint& object, uint16_t kindBit, uint16_t type, uint16_t value) noexcept;
    /** A property of device changed (kind 0x10, type 5, the code). */
    bool QueuePropertyChanged(CBaseLocalDevice& device, uint16_t code) noexcept;
    /** The destinations of device changed (kind 0x01, type 1, the count). */
    bool QueueDestinationChange(CBaseLocalDevice& device, uint16_t count) noexcept;
    /** The sources of device changed (kind 0x02, type 2, the count). */
    bool QueueSourceChange(CBaseLocalDevice& device, uint16_t count) noexcept;
    /** The assignment of device's controller changed (kind 0x04, type 3,
        the controller's identifier, which is also the object's). */
    bool QueueControllerAssignmentChange(CBaseLocalDevice& device, uint16_t controllerID) noexcept;

    /** The periodic step at now (ms): sends what waited long enough, ages
        the watchers. */
    void Tick(uint32_t now) noexcept;

    size_t GetWatcherCount() const noexcept { return watchers_.size(); }
    size_t GetPendingCount() const noexcept { return pending_.size(); }

  private:
    struct Watcher
    {
        QVNS::DeviceID watched; // null: every local device
        QVNS::DeviceID watcher;
        uint8_t timeToLive = kTimeToLive;
        uint16_t mask = 0;
    };
    struct Pending
    {
        uint32_t queued = 0;
        QVNS::Endpoint object;
        uint16_t kindBit = 0;
        uint16_t type = 0;
        uint16_t value = 0;
    };
    /** Sends one notification to every watcher that wants it. */
    void Send(const Pending& notification) noexcept;
    void Age() noexcept;

    CMOXICore& core_;
    std::vector<Watcher> watchers_;
    std::deque<Pending> pending_;
    uint32_t lastSendCheck_ = 0;
    uint32_t lastAgeing_ = 0;
};

/** A watch notification (0x9204) from source reached this host's own
    device: the proxies of source that watch that kind hear it. Core lock. */
void DispatchWatchNotification(CMOXICore& core, const QVNS::DeviceID& source, const uint16_t (&values)[4]) noexcept;

} // namespace QVMOXI
