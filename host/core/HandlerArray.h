#pragma once

#include <cstdint>

namespace QVNS
{
class Base_OnDemandNotificationHandler;
}

namespace QVMOXI
{

/** The handlers of one notification manager, in registration order: each
    handler once, with the number of times it was registered with that
    manager. The array grows by ten entries at a time (16-bit count and
    capacity). Owns none of the handlers. Not thread-safe: the manager's
    core lock guards it. */
class CHandlerArray
{
  public:
    static constexpr uint16_t kGrowth = 10;
    static constexpr uint16_t kMaximumCount = 0xFFFF;

    CHandlerArray() noexcept = default;
    ~CHandlerArray();
    CHandlerArray(const CHandlerArray&) = delete;
    CHandlerArray& operator=(const CHandlerArray&) = delete;

    /** Appends the handler with one registration and gives its index; -1
        (nothing added) when it is null or already present, when the array
        is full or when memory runs out. */
    int32_t Add(QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    /** Removes the handler, whatever its registrations, shifting the
        following entries down. False when it is not present. */
    bool Remove(const QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    /** The handler's index, or -1. */
    int32_t IndexOf(const QVNS::Base_OnDemandNotificationHandler* handler) const noexcept;
    /** Empties the array and frees its storage. */
    void Clear() noexcept;

    uint16_t GetCount() const noexcept { return count_; }
    uint16_t GetCapacity() const noexcept { return capacity_; }
    /** The handler at index (below GetCount()). */
    QVNS::Base_OnDemandNotificationHandler* Get(uint16_t index) const noexcept
    {
        return entries_[index].handler;
    }
    /** Registrations of the handler at index. */
    uint32_t GetRegistrations(uint16_t index) const noexcept { return entries_[index].registrations; }
    /** One more registration of the handler at index (saturating). */
    void AddRegistration(uint16_t index) noexcept;
    /** One registration less of the handler at index (not below 0); gives
        what remains. */
    uint32_t DropRegistration(uint16_t index) noexcept;

  private:
    struct Entry
    {
        QVNS::Base_OnDemandNotificationHandler* handler;
        uint32_t registrations;
    };

    Entry* entries_ = nullptr;
    uint16_t count_ = 0;
    uint16_t capacity_ = 0;
};

} // namespace QVMOXI
