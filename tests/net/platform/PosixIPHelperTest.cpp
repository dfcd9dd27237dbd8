/*
 * Checks which interface entries become address and mask pairs. Most of it feeds hand-made lists
 * to the static SelectAdapters, so the result doesn't depend on the machine; the last test reads
 * the real list through GetAdapters and checks only general properties. Addresses stay in network
 * byte order throughout, as the helper below produces them.
 */
#include "net/platform/PosixIPHelper.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>

#include <string>
#include <vector>

namespace
{

// Malformed text is reported as a test failure at this point, with the text in the message, and
// the run goes on.
uint32_t Address(const char* dotted)
{
    in_addr parsed{};
    EXPECT_EQ(::inet_pton(AF_INET, dotted, &parsed), 1) << dotted;
    return parsed.s_addr;
}

// The flag set of an adapter that qualifies; the tests take flags away or add them to make a
// single condition fail.
constexpr uint32_t kUsable = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;

QVG::InterfaceEntry IPv4(const char* name, uint32_t flags, const char* address, const char* mask)
{
    QVG::InterfaceEntry entry;
    entry.name = name;
    entry.flags = flags;
    entry.isIPv4 = true;
    entry.address = Address(address);
    entry.mask = Address(mask);
    return entry;
}

// Leaves isIPv4, address and mask as the entry type sets them, to stand for an entry of another
// address family.
QVG::InterfaceEntry Other(const char* name, uint32_t flags)
{
    QVG::InterfaceEntry entry;
    entry.name = name;
    entry.flags = flags;
    return entry;
}

TEST(PosixIPHelper, AnAdapterWithoutAddressGivesNothingAndTheWirelessOneGivesItsPair)
{
    // The first wlan0 entry has no IPv4 address and must not use up the adapter's turn: its later
    // IPv4 entry is still selected.
    const std::vector<QVG::InterfaceEntry> entries = {
        Other("eth0", kUsable),  // link-layer entry only: no IPv4 address
        Other("wlan0", kUsable),
        IPv4("wlan0", kUsable, "192.168.1.5", "255.255.255.0"),
    };
    std::vector<QVG::AdapterPair> pairs{{1, 2}};
    EXPECT_EQ(QVG::CPosixIPHelper::SelectAdapters(entries, pairs), 1u);
    ASSERT_EQ(pairs.size(), 1u) << "the earlier contents are replaced";
    EXPECT_EQ(pairs[0], (QVG::AdapterPair{Address("192.168.1.5"), Address("255.255.255.0")}));
}

TEST(PosixIPHelper, KeepsTheFirstAddressOfEachUpBroadcastAdapterInOrder)
{
    // Of these eleven entries only the first eth1 address and wlan0 remain. An address of 0 does
    // use up its adapter's turn, so eth3 gives nothing although its second address would qualify,
    // and the eth1:1 alias isn't taken as an adapter of its own.
    const std::vector<QVG::InterfaceEntry> entries = {
        IPv4("lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING, "127.0.0.1", "255.0.0.0"),
        IPv4("eth1", kUsable, "10.1.2.3", "255.255.0.0"),
        IPv4("eth2", kUsable & ~IFF_UP, "10.9.9.9", "255.0.0.0"),                      // down
        IPv4("tun0", IFF_UP | IFF_POINTOPOINT | IFF_RUNNING, "10.8.0.2", "255.255.255.255"),  // no broadcast
        Other("eth1", kUsable),                                                        // IPv6 of eth1
        IPv4("eth1", kUsable, "10.1.2.4", "255.255.0.0"),                              // second address
        IPv4("eth1:1", kUsable, "172.16.0.1", "255.255.0.0"),                          // alias label
        IPv4("eth3", kUsable, "0.0.0.0", "0.0.0.0"),                                   // address 0
        IPv4("eth3", kUsable, "192.168.7.1", "255.255.255.0"),                         // not its first
        IPv4("br0", kUsable | IFF_LOOPBACK, "192.168.9.1", "255.255.255.0"),           // loopback flag
        IPv4("wlan0", kUsable, "192.168.1.5", "255.255.255.0"),
    };
    std::vector<QVG::AdapterPair> pairs;
    // Stops the test on a wrong count, since the lines below index both pairs.
    ASSERT_EQ(QVG::CPosixIPHelper::SelectAdapters(entries, pairs), 2u);
    EXPECT_EQ(pairs[0], (QVG::AdapterPair{Address("10.1.2.3"), Address("255.255.0.0")}));
    EXPECT_EQ(pairs[1], (QVG::AdapterPair{Address("192.168.1.5"), Address("255.255.255.0")}));
}

TEST(PosixIPHelper, TheSystemListHoldsOnlyUsableIPv4Pairs)
{
    // Reads the machine's real list (nothing is sent); its contents vary, so
    // only what every selected pair must satisfy is checked.
    QVG::CPosixIPHelper helper;
    // Filled beforehand so that leftover pairs would make the size differ from the returned count,
    // even on a machine where nothing qualifies.
    std::vector<QVG::AdapterPair> pairs{{1, 2}, {3, 4}};
    const uint32_t count = helper.GetAdapters(pairs);
    ASSERT_EQ(count, pairs.size());
    for (const QVG::AdapterPair& pair : pairs)
    {
        EXPECT_NE(pair.address, 0u);
        EXPECT_NE(ntohl(pair.address) >> 24, 127u) << "no loopback address";
    }
}

} // namespace
