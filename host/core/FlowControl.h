#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/ResultCodes.h"

#include <cstdint>
#include <cstddef>
#include <map>

namespace QVG
{
class CQVContainerMessage;
class CQVMessage_LM_TransportFlowControl;
} // namespace QVG

namespace QVMOXI
{

class CBaseAppMessage;
class CAppInternalControlMessage;
class IMOXIObjectCore;

/** What flow control needs of the core that owns it. Under the core lock. */
class IFlowControlOwner
{
  public:
    /** The core whose registry holds the acknowledgements. */
    virtual IMOXIObjectCore* GetFlowObjectCore() noexcept = 0;
    /** Sends a container through the port at once; true when sent. */
    virtual bool SendFlowContainer(QVG::CQVContainerMessage& container) noexcept = 0;
    /** A window opened again (or the manager's stop changed): the device
        manager re-evaluates the readiness of its senders. */
    virtual void RequestFlowRecheck() noexcept = 0;
    /** Wakes the protocol thread. */
    virtual void WakeFlowThread() noexcept = 0;
    /** The host's millisecond clock. */
    virtual uint32_t GetFlowTime() noexcept = 0;

  protected:
    virtual ~IFlowControlOwner() = default;
};

/** Paces flow-controlled application messages per pair of devices.

    Sending side: counts the bytes sent to each peer since its last
    acknowledgement and reports a peer over its window when the count passes
    the window it announced (none announced: no limit). Receiving side:
    counts the bytes each peer sent to each local device and acknowledges
    them with internal-control sub-code 68 carrying this host's window.
    Counts are 32-bit; an acknowledgement carries at most 0xFFFF.

    A member of the core; every operation under the core lock. */
class CFlowControl
{
  public:
    /** Records older than this are forgotten at the next ageing. */
    static constexpr uint32_t kForgetMilliseconds = 500;
    /** Ageing runs when more than this has passed since the last. */
    static constexpr uint32_t kAgeingMilliseconds = 229;
    /** The window announced while paused. */
    static constexpr uint32_t kPausedWindow = 1;
    /** Header flags of an acknowledgement's container. */
    static constexpr uint16_t kAcknowledgementHeader = 0x37C4;

    /** No records, window 0, not paused, not stopped; owner outlives it. */
    explicit CFlowControl(IFlowControlOwner& owner) noexcept : owner_(owner) {}

    /** Appends message to container and counts it for every destination
        and recording destination. kFlowStopped (the manager stopped the
        flow; nothing appended), kFlowRefused (the container refused it),
        kFlowWithinWindow (also for null and not flow-controlled messages) or
        kFlowOverWindow (appended; a destination is over its window). */
    [[nodiscard]] QVNS::Result CheckOutgoing(QVG::CQVContainerMessage& container,
                                             const CBaseAppMessage* message) noexcept;
    /** Whether peer (sub-number ignored) is over its window, or the flow is
        stopped. Notes when the peer was first found over. */
    bool IsWindowExceeded(const QVNS::DeviceID& peer) noexcept;
    /** A received flow-controlled message that receiver (a local device)
        accepted; counted only while a window is announced or a pause is on. */
    void CountIncoming(const CBaseAppMessage& message, const QVNS::DeviceID& receiver) noexcept;
    /** Sub-code 68 from a peer (its source): takes the acknowledged count
        and window; a reopened window asks for a recheck. Unknown peers are
        ignored. */
    void OnAcknowledge(const CAppInternalControlMessage& acknowledgement) noexcept;
    /** Acknowledges every pair with counted bytes or a pending mark, in key
        order; stops at the first failed send (the rest keep their counts). */
    void SendAcknowledgements() noexcept;
    /** The announced window; every pair is acknowledged again with count 0xFFFF. */
    void SetIncomingWindow(uint32_t window) noexcept;
    /** Pause (count + 1) or resume (count − 1; at 0 every pair is
        acknowledged and the protocol thread woken). */
    void PauseIncoming(bool pause) noexcept;
    /** Every pair whose receiver is device (sub-number ignored) is acknowledged again. */
    void ReacknowledgeDevice(const QVNS::DeviceID& device) noexcept;
    /** At most every 230 ms: peers over their window for more than 500 ms are forgotten. */
    void Age(uint32_t now) noexcept;
    /** Zeroes the counts of peer (all peers for the null identity) and
        clears the manager's stop; true when a count was not 0. */
    bool ResetPeers(const QVNS::DeviceID& peer) noexcept;
    /** The manager's transport flow control: a non-zero byte stops the flow. */
    void OnTransportFlowControl(const QVG::CQVMessage_LM_TransportFlowControl& message) noexcept;
    /** Deletes every record. */
    void Clear() noexcept;

    uint32_t GetIncomingWindow() const noexcept { return window_; }
    int32_t GetPauseCount() const noexcept { return pauseCount_; }
    bool IsTransportStopped() const noexcept { return transportStopped_; }
    std::size_t GetOutgoingCount() const noexcept { return outgoing_.size(); }
    std::size_t GetIncomingCount() const noexcept { return incoming_.size(); }
    /** The window peer announced last (0: none, or no record). */
    uint32_t GetPeerWindow(const QVNS::DeviceID& peer) const noexcept;
    /** Bytes sent to peer since its last acknowledgement. */
    uint32_t GetPeerSentCount(const QVNS::DeviceID& peer) const noexcept;

  private:
    /** Orders identities by maker, model and device number (sub-number ignored). */
    struct RootLess
    {
        bool operator()(const QVNS::DeviceID& a, const QVNS::DeviceID& b) const noexcept;
    };
    struct PairKey
    {
        QVNS::DeviceID sender;
        QVNS::DeviceID receiver;
    };
    struct PairLess
    {
        bool operator()(const PairKey& a, const PairKey& b) const noexcept;
    };
    struct Outgoing
    {
        uint32_t sent = 0;
        uint32_t window = 0;
        uint32_t since = 0;
        bool timed = false; // since holds a time
    };
    struct Incoming
    {
        uint32_t received = 0;
        bool pending = false;
    };

    Outgoing* FindOrCreateOutgoing(const QVNS::DeviceID& peer) noexcept;
    bool SendAcknowledgement(const PairKey& key, uint32_t count, uint32_t window) noexcept;
    void CountSent(Outgoing& record, uint16_t size, QVNS::Result& result) noexcept;

    IFlowControlOwner& owner_;
    uint32_t window_ = 0;
    int32_t pauseCount_ = 0;
    uint32_t lastAgeing_ = 0;
    bool transportStopped_ = false;
    std::map<QVNS::DeviceID, Outgoing, RootLess> outgoing_;
    std::map<PairKey, Incoming, PairLess> incoming_;
};

} // namespace QVMOXI
