/*
 * Hands out a link's counters through one shared read-or-reset helper and passes a link loss on to
 * the registered owner.
 */
#include "net/link/CBaseMessageLinkMOXI.h"

namespace QVG
{

void CBaseMessageLinkMOXI::SetOwner(IMessageLinkMOXINotificationHandler* owner) noexcept
{
    owner_.store(owner);
}

uint32_t CBaseMessageLinkMOXI::Read(std::atomic<uint32_t>& counter, bool reset) noexcept
{
    // A single exchange reads and zeroes, so a concurrent increment counts in this reading or the
    // next.
    return reset ? counter.exchange(0) : counter.load();
}

uint32_t CBaseMessageLinkMOXI::GetReceivedCounter(bool reset) noexcept
{
    return Read(received_, reset);
}

uint32_t CBaseMessageLinkMOXI::GetSentCounter(bool reset) noexcept
{
    return Read(sent_, reset);
}

uint32_t CBaseMessageLinkMOXI::GetCounter3(bool reset) noexcept
{
    return Read(counter3_, reset);
}

uint32_t CBaseMessageLinkMOXI::GetCounter4(bool reset) noexcept
{
    return Read(counter4_, reset);
}

void CBaseMessageLinkMOXI::NotifyOwnerLinkLost() noexcept
{
    // Loaded once, so a concurrent SetOwner(nullptr) cannot null the pointer between test and
    // call.
    if (IMessageLinkMOXINotificationHandler* owner = owner_.load())
        owner->OnLinkLost(this);
}

} // namespace QVG
