#pragma once

#include "net/link/IMessageLinkMOXI.h"
#include "net/types/DeviceTypes.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/DeviceSearchMatch.h"

#include <cstdint>
#include <deque>

namespace QVMOXI
{

/** Where the port sends one received message: the rows of its routing
    table, by family, number and marks. */
enum class PortRoute : uint8_t
{
    Ignored,
    AppToDestinations,       ///< the container's first message is a typed application message (APP 1 to 6)
    AppInternalControl,      ///< APP 8 without the reply mark, to each destination
    AppInternalControlReply, ///< APP 8 with the reply mark, to its task
    AppPipeData,             ///< APP 9
    AppTimingQuery,          ///< APP 10
    SystemToDestinations,    ///< NCM/SM plain 64, 81, 82, 97, 128, 130, 144, 145, 146
    SystemBroadcast,         ///< NCM/SM plain 96, 129, 131
    Declaration,             ///< SM 240
    DeclarationChanged,      ///< SM 241
    Discarded,               ///< SM 242
    IdentityRenamed,         ///< SM 243
    DeclarationForSearch,    ///< SM 244
    Request,                 ///< NCM/SM with the request mark
    DestinationProbeReply,   ///< NCM/SM reply with TID 0 and exactly one destination
    Reply,                   ///< NCM/SM reply: to its task by TID
    LMDuplicateResolution,   ///< LM 2
    LMIdentityChanged,       ///< LM 6 (manager only)
    LMDeviceLost,            ///< LM 7
    LMKSRInfo,               ///< LM 32
    LMClock,                 ///< LM 33 (manager only)
    LMNetworkModified,       ///< LM 34 (manager only)
    LMFlowControl,           ///< LM 48 (manager only)
    LMReply,                 ///< LM 240, 241, 242, 244, 245 with the reply mark: to its task by TID
    HealthWarning,           ///< HM, any number
    Count
};

/** A short name of the row, for logs and tests. */
const char* GetPortRouteName(PortRoute route) noexcept;

/** The group-mask filter: a container of mask m reaches a host of mask h
    when m is 0, h is 0, m | h has bit 31, or m & h is not 0. */
using QVG::PassesGroupFilter;

/** Whether the first message of a container is a typed application message
    (family APP, number (code & 0x3F) 1 to 6), which sends the container as a
    whole to its destinations. */
bool IsTypedApplicationMessage(const QVG::CQVMessage_Generic& message) noexcept;

/** The row for one message of a received container (not for a typed
    application message first in its container: see IsTypedApplicationMessage). */
PortRoute ClassifyMessage(const QVG::CQVContainerMessage& container, const QVG::CQVMessage_Generic& message) noexcept;

/** Whether a row acts on the link itself (identity change, network
    modification, clock, flow control) and so is taken only from the network
    manager. */
constexpr bool IsManagerOnlyRoute(PortRoute route) noexcept
{
    return route == PortRoute::LMIdentityChanged || route == PortRoute::LMClock ||
           route == PortRoute::LMNetworkModified || route == PortRoute::LMFlowControl;
}

/** Whether a container comes from the network manager itself: the manager
    speaks with no device identity, every host's container carries its
    device as the source. */
bool IsFromNetworkManager(const QVG::CQVContainerMessage& container) noexcept;

/** What the port needs of the core that owns it. Called under the core lock
    on the thread that polls or sends. */
class IPortOwner
{
  public:
    virtual ~IPortOwner() = default;
    /** The host's group mask. */
    virtual uint32_t GetPortGroupMask() noexcept = 0;
    /** Whether identity is one of this host's local devices. */
    virtual bool IsLocalDevice(const QVNS::DeviceID& identity) noexcept = 0;
    /** Wakes the protocol thread. */
    virtual void WakeUp() noexcept = 0;
    /** The delayed queue's head waited too long; waiting items are counted. */
    virtual void OnDelayedBacklog(uint32_t waiting) noexcept = 0;
    /** One received message with its row (never Ignored); container is the
        parsed container it came in. */
    virtual void OnPortMessage(PortRoute route, const QVG::CQVContainerMessage& container,
                               QVG::CQVMessage_Generic& message) noexcept = 0;
};

/** The core's gate to the message link: pulls received containers from the
    link, filters them by group mask, parses them and hands every message
    with its row to the owner; sends the containers the host builds, loops
    back those addressed only to this host's own devices, paces the delayed
    sends (two per turn) and ticks the link's keepalive.

    Used only under the core lock: Poll by the protocol thread, Send by any
    thread holding the lock. */
class CMOXIPort
{
  public:
    static constexpr uint16_t kPollLimit = 16;
    static constexpr uint32_t kDelayedIntervalMilliseconds = 600;
    static constexpr uint32_t kDelayedBudget = 2;
    static constexpr uint32_t kDelayedWarningThreshold = 100;
    static constexpr uint32_t kDelayedWarningStep = 50;
    static constexpr uint32_t kLinkTickMilliseconds = 500;

    /** No link; the owner outlives the port. */
    explicit CMOXIPort(IPortOwner& owner) noexcept;
    /** Releases the delayed blobs. */
    ~CMOXIPort();
    CMOXIPort(const CMOXIPort&) = delete;
    CMOXIPort& operator=(const CMOXIPort&) = delete;

    /** Attaches (null detaches) the link; not owned. */
    void AttachLink(QVG::IMessageLinkMOXI* link) noexcept { link_ = link; }
    QVG::IMessageLinkMOXI* GetLink() const noexcept { return link_; }

    /** Takes at most 16 received containers from the link and dispatches
        each; a blob whose header does not parse is dropped and the poll goes
        on. Gives the number of blobs taken (16: more may wait). */
    uint16_t Poll() noexcept;
    /** Routes one received container whose header was parsed: group filter,
        message list, then the rows. */
    void Dispatch(QVG::CQVContainerMessage& container) noexcept;

    /** Sends a container: looped back when every destination of an
        addressed container is local, queued when delayed, else through the
        link at once. True: sent, looped back, queued or nothing to send;
        false: no link, or the link refused it. */
    bool Send(QVG::CQVContainerMessage& container, bool delayed) noexcept;
    /** One turn of the delayed queue (at most two sends when the interval
        has passed) and the link's 500 ms tick. True while items wait. */
    bool ProcessDelayedMessages(uint32_t now) noexcept;
    /** The link's flow resume check (every protocol step). */
    void ResumeFlowIfDrained() noexcept
    {
        if (link_ != nullptr)
            link_->ResumeFlowIfDrained();
    }
    /** Empties the delayed queue. */
    void DeleteDelayedMessages() noexcept;

    /** Empties the delayed queue and closes the link. */
    void Close() noexcept;
    /** Whether the link reports itself up; false without a link. */
    bool IsLinkUp() const noexcept { return link_ != nullptr && link_->IsConnected(); }

    uint32_t GetDelayedCount() const noexcept { return static_cast<uint32_t>(delayed_.size()); }
    uint32_t GetDelayedInterval() const noexcept { return delayedInterval_; }
    uint32_t GetDelayedWarningThreshold() const noexcept { return warningThreshold_; }
    uint64_t GetSentCount() const noexcept { return sentContainers_; }
    uint64_t GetReceivedCount() const noexcept { return receivedContainers_; }
    uint64_t GetSentBytes() const noexcept { return sentBytes_; }
    uint64_t GetReceivedBytes() const noexcept { return receivedBytes_; }

  private:
    struct DelayedMessage
    {
        uint32_t queuedAt;
        QVG::BlobRef blob;
    };

    /** Addressed container whose destinations are all local devices. */
    bool IsLocalOnly(const QVG::CQVContainerMessage& container) noexcept;
    void SendDelayedTurn(uint32_t now) noexcept;

    IPortOwner& owner_;
    QVG::IMessageLinkMOXI* link_ = nullptr;
    uint64_t sentContainers_ = 0;
    uint64_t receivedContainers_ = 0;
    uint64_t sentBytes_ = 0;
    uint64_t receivedBytes_ = 0;
    QVG::CQVContainerMessage received_;
    uint32_t lastDelayedSend_ = 0;
    uint32_t lastLinkTick_ = 0;
    uint32_t delayedInterval_ = kDelayedIntervalMilliseconds;
    uint32_t warningThreshold_ = kDelayedWarningThreshold;
    std::deque<DelayedMessage> delayed_;
};

} // namespace QVMOXI
