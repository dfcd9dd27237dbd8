/*
 * Steps a small state machine from quiet wait to query, answer and stable, at most one state per
 * Tick. Restart begins a round, Tick drives it, and OnKSRInfoReceived ends the wait for a reply.
 */
#include "host/core/NetworkStableTimer.h"

#include "net/platform/Log.h"

namespace QVMOXI
{

void CNetworkStableTimer::Restart(uint32_t now) noexcept
{
    active_ = true;
    hasStart_ = true;
    state_ = kWaitingForQuiet;
    start_ = now;
    queriesSent_ = 0;
}

void CNetworkStableTimer::Deactivate() noexcept
{
    active_ = false;
    hasStart_ = false;
    state_ = kStable;
}

bool CNetworkStableTimer::Tick(uint32_t now) noexcept
{
    if (!active_)
        return false;
    switch (state_)
    {
    case kWaitingForQuiet:
        // Unsigned subtraction survives a wrap of the millisecond counter: start 0xFFFFFFFB and
        // now 5 give 10.
        if (now - start_ > kQuietMilliseconds && !owner_.IsDeclarationPending())
            state_ = kReadyToQuery;
        break;
    case kReadyToQuery:
        if (owner_.GetKSRVersion() != 0)
        {
            state_ = kAnswered;
            break;
        }
        owner_.SendKSRInfoRequest();
        querySentAt_ = now;
        queriesSent_ = 1;
        state_ = kQuerySent;
        break;
    case kQuerySent:
        if (now - querySentAt_ <= kReplyWaitMilliseconds)
            break;
        if (queriesSent_ >= kQueryAttempts)
        {
            QVG::Log("MOXICore: the network manager did not answer %u information requests; going on without\n",
                     queriesSent_);
            state_ = kAnswered;
            break;
        }
        owner_.SendKSRInfoRequest();
        querySentAt_ = now;
        ++queriesSent_;
        break;
    case kAnswered:
        state_ = kStable;
        // This call still returns true; later ones stop at the active_ check, so stability is
        // reported once.
        active_ = false;
        break;
    case kStable:
        break;
    }
    return state_ == kStable;
}

void CNetworkStableTimer::OnKSRInfoReceived() noexcept
{
    // An answer in another state changes nothing here; kReadyToQuery sees a known version by
    // itself.
    if (state_ == kQuerySent)
        state_ = kAnswered;
}

} // namespace QVMOXI
