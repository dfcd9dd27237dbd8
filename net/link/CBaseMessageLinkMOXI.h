#pragma once

#include "net/link/IMessageLinkMOXI.h"

#include <atomic>
#include <cstdint>

namespace QVG
{

/** The part of a message link that every kind shares: the open flag, the
    four counters and the owner. Every member is atomic: the reading thread
    counts and notifies while the protocol thread reads and resets. */
class CBaseMessageLinkMOXI : public IMessageLinkMOXI
{
  public:
    CBaseMessageLinkMOXI() noexcept = default;
    CBaseMessageLinkMOXI(const CBaseMessageLinkMOXI&) = delete;
    CBaseMessageLinkMOXI& operator=(const CBaseMessageLinkMOXI&) = delete;

    void SetOwner(IMessageLinkMOXINotificationHandler* owner) noexcept override;
    uint32_t GetReceivedCounter(bool reset) noexcept override;
    uint32_t GetSentCounter(bool reset) noexcept override;
    uint32_t GetCounter3(bool reset) noexcept override;
    uint32_t GetCounter4(bool reset) noexcept override;

    /** Whether the link was set up successfully. Any thread. */
    bool IsOpen() const noexcept { return open_.load(); }

  protected:
    void SetOpen(bool open) noexcept { open_.store(open); }
    void CountReceived() noexcept { received_.fetch_add(1); }
    void CountSent() noexcept { sent_.fetch_add(1); }
    /** Tells the owner, if any, that the link is lost. No lock may be held. */
    void NotifyOwnerLinkLost() noexcept;

  private:
    static uint32_t Read(std::atomic<uint32_t>& counter, bool reset) noexcept;

    std::atomic<bool> open_{false};
    std::atomic<uint32_t> received_{0};
    std::atomic<uint32_t> sent_{0};
    std::atomic<uint32_t> counter3_{0};
    std::atomic<uint32_t> counter4_{0};
    std::atomic<IMessageLinkMOXINotificationHandler*> owner_{nullptr};
};

} // namespace QVG
