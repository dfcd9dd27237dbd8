/*
 * Turns the system's interface list into address and mask pairs for broadcasting. GetAdapters
 * copies the list into plain entries and hands them to SelectAdapters, which does the choosing
 * without touching the system, so it can be run on a made-up list. Both clear the output first and
 * give 0 when memory runs out.
 */
#include "net/platform/PosixIPHelper.h"
#include "net/platform/Log.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <new>

namespace QVG
{

namespace
{

// An alias label ("eth0:1") is a further address of the adapter "eth0".
std::string AdapterName(const std::string& name)
{
    // Without a colon find gives npos, and substr then returns the whole name.
    return name.substr(0, name.find(':'));
}

uint32_t IPv4Of(const sockaddr* address) noexcept
{
    // Reads the address as IPv4 without looking at its family, so the caller must know that it is;
    // a null pointer, such as an absent netmask, gives 0.
    return address != nullptr ? reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr : 0;
}

bool ReadInterfaces(std::vector<InterfaceEntry>& entries)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next)
    {
        InterfaceEntry entry;
        entry.name = item->ifa_name != nullptr ? item->ifa_name : "";
        entry.flags = item->ifa_flags;
        entry.isIPv4 = item->ifa_addr != nullptr && item->ifa_addr->sa_family == AF_INET;
        if (entry.isIPv4)
        {
            entry.address = IPv4Of(item->ifa_addr);
            entry.mask = IPv4Of(item->ifa_netmask);
        }
        // Entries of other families are kept too, with address and mask 0; SelectAdapters drops
        // them by isIPv4.
        entries.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return true;
}

} // namespace

uint32_t CPosixIPHelper::GetAdapters(std::vector<AdapterPair>& pairs) noexcept
{
    pairs.clear();
    try
    {
        std::vector<InterfaceEntry> entries;
        if (!ReadInterfaces(entries))
            return 0;
        return SelectAdapters(entries, pairs);
    }
    catch (const std::bad_alloc&)
    {
        // SelectAdapters handles its own shortage of memory, so this one comes from reading the
        // list.
        Log("CPosixIPHelper::GetAdapters : out of memory\n");
        pairs.clear();
        return 0;
    }
}

uint32_t CPosixIPHelper::SelectAdapters(const std::vector<InterfaceEntry>& entries,
                                        std::vector<AdapterPair>& pairs) noexcept
{
    pairs.clear();
    try
    {
        std::vector<std::string> seen;
        for (const InterfaceEntry& entry : entries)
        {
            if (!entry.isIPv4)
                continue;
            const std::string adapter = AdapterName(entry.name);
            // Only an adapter's first address is used, as the adapter list's
            // first entry was; later ones (aliases) are skipped.
            if (std::find(seen.begin(), seen.end(), adapter) != seen.end())
                continue;
            // Recorded before the checks below: if the first address of eth0 is 0, eth0:1 does not
            // take its place.
            seen.push_back(adapter);
            const bool usable = (entry.flags & IFF_UP) != 0 && (entry.flags & IFF_BROADCAST) != 0
                             && (entry.flags & IFF_LOOPBACK) == 0;
            if (usable && entry.address != 0)
                pairs.push_back(AdapterPair{entry.address, entry.mask});
        }
    }
    catch (const std::bad_alloc&)
    {
        Log("CPosixIPHelper::SelectAdapters : out of memory\n");
        pairs.clear();
    }
    return static_cast<uint32_t>(pairs.size());
}

} // namespace QVG
