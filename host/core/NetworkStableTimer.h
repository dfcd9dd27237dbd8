#pragma once

#include <cstdint>

namespace QVMOXI
{

/** Decides when the network has become stable after a connection: once
    1000 ms pass with no declaration, discard or modification (and no local
    device waiting for its declaration answer), the network manager's
    information is asked for when it is not known yet; its answer, or the
    known version, makes the network stable once per quiet period.

    A manager that never answers does not hold the host back for ever: the
    query is sent again every kReplyWaitMilliseconds, and after
    kQueryAttempts unanswered queries the timer moves on as if answered.

    A member of the core; every call under the core lock. */
class CNetworkStableTimer
{
  public:
    enum State : uint32_t
    {
        kWaitingForQuiet = 0,
        kReadyToQuery = 1,
        kQuerySent = 2,
        kAnswered = 3,
        kStable = 4,
    };

    static constexpr uint32_t kQuietMilliseconds = 1000;
    static constexpr uint32_t kReplyWaitMilliseconds = 2000;
    static constexpr uint32_t kQueryAttempts = 3;

    /** What the timer asks of the core. */
    class IOwner
    {
      public:
        virtual ~IOwner() = default;
        /** A local device waits for its declaration answer. */
        virtual bool IsDeclarationPending() noexcept = 0;
        /** The manager's protocol version; 0 while unknown. */
        virtual uint16_t GetKSRVersion() noexcept = 0;
        /** Sends the manager-information request from the own device. */
        virtual void SendKSRInfoRequest() noexcept = 0;
    };

    /** Inactive, state kStable. The owner outlives the timer. */
    explicit CNetworkStableTimer(IOwner& owner) noexcept : owner_(owner) {}

    /** A new quiet period starts at now: active, state kWaitingForQuiet. */
    void Restart(uint32_t now) noexcept;
    /** One step while connected; true when the network became stable in it
        (once per quiet period: the timer is then inactive). */
    bool Tick(uint32_t now) noexcept;
    /** The manager's information arrived. */
    void OnKSRInfoReceived() noexcept;
    /** The timer stops (disconnection); no start time any more. */
    void Deactivate() noexcept;

    bool IsActive() const noexcept { return active_; }
    /** Whether a quiet period has been started since the last deactivation. */
    bool HasStartTime() const noexcept { return hasStart_; }
    State GetState() const noexcept { return state_; }

  private:
    IOwner& owner_;
    bool active_ = false;
    bool hasStart_ = false;
    uint32_t start_ = 0;
    uint32_t querySentAt_ = 0;
    uint32_t queriesSent_ = 0;
    State state_ = kStable;
};

} // namespace QVMOXI
