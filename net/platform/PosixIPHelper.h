#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QVG
{

/** One local IPv4 adapter for directed broadcasts: its address and mask,
    both in network byte order. */
struct AdapterPair
{
    uint32_t address = 0;
    uint32_t mask = 0;

    bool operator==(const AdapterPair& other) const noexcept
    {
        return address == other.address && mask == other.mask;
    }
};

/** Where discovery takes its adapter list from. The system's list is
    QVG::CPosixIPHelper; tests and other callers hand in lists of their own. */
class IAdapterSource
{
public:
    virtual ~IAdapterSource() = default;
    /** Replaces pairs with the adapters to broadcast on, in order, and gives
        their number (0 on failure). Any thread. */
    virtual uint32_t GetAdapters(std::vector<AdapterPair>& pairs) noexcept = 0;
};

/** One entry of the system's interface list, as getifaddrs gives it. */
struct InterfaceEntry
{
    std::string name;      // "eth0"; an alias label such as "eth0:1" counts as its adapter
    uint32_t flags = 0;    // IFF_UP, IFF_BROADCAST, IFF_LOOPBACK...
    bool isIPv4 = false;   // false for IPv6, link-layer and address-less entries
    uint32_t address = 0;  // network byte order, when isIPv4
    uint32_t mask = 0;     // network byte order, when isIPv4
};

/** The system's IPv4 adapters, read with getifaddrs. Stateless; any thread. */
class CPosixIPHelper : public IAdapterSource
{
public:
    /** Reads the system's interface list and selects from it (SelectAdapters).
        Gives the number of pairs; 0 when the list cannot be read. */
    uint32_t GetAdapters(std::vector<AdapterPair>& pairs) noexcept override;

    /** Replaces pairs with the adapters of entries that broadcasts can go
        out on, in the entries' order: interfaces that are up,
        broadcast-capable and not loopback, each with its first IPv4 address
        and mask; an adapter whose first address is 0 gives nothing. Gives the
        number of pairs (0 when out of memory). */
    static uint32_t SelectAdapters(const std::vector<InterfaceEntry>& entries,
                                   std::vector<AdapterPair>& pairs) noexcept;
};

} // namespace QVG
