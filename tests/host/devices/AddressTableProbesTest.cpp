/*
 * Drives the address table of destination devices and watches the probes it sends, the device
 * information requests that a reachable device answers. A recorder stands in for the probe sender,
 * stores what each container held and accepts or refuses it as the test says. Adding a new device
 * yields a probe at once, while ageing steps and reachability marks, called by hand here, move an
 * entry between unconfirmed, reachable and expired. No clock is involved: time is the number of
 * Age() calls.
 */
#include "host/devices/AddressTables.h"

#include "net/wire/CQVContainerMessage.h"
#include "net/wire/SMDeviceInfoMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Table = CDeviceIDDestinationCollection;
using Bytes = std::vector<uint8_t>;

// The four bytes of 0x01020304 all differ, so the byte order shows in the serialized request.
const QVNS::DeviceID kOwner(0x0E, 0x10, 0x01020304, 0);
const QVNS::DeviceID kPeer(0x0E, 1, 9, 0);

/** One sent probe: its header and the request's bytes. */
struct Probe
{
    uint16_t flags = 0;
    uint32_t groupMask = 0;
    QVNS::Endpoint source;
    std::vector<QVNS::Endpoint> destinations;
    Bytes request;
};

class ProbeRecorder final : public IAddressProbeSender
{
  public:
    QVNS::DeviceID GetProbeSource() noexcept override { return kOwner; }
    bool SendProbe(QVG::CQVContainerMessage& container) noexcept override
    {
        Probe probe;
        probe.flags = container.GetFlags();
        probe.groupMask = container.GetGroupMask();
        probe.source = container.GetSource();
        for (uint16_t i = 0; i < container.GetDestinations().GetCount(); ++i)
            probe.destinations.push_back(container.GetDestinations().GetAt(i));
        const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst();
        if (message != nullptr)
        {
            // Serialize writes through the cursor into this buffer, so it must have its full size
            // first.
            probe.request.resize(message->GetSize());
            uint8_t* cursor = probe.request.data();
            EXPECT_TRUE(message->Serialize(cursor));
        }
        probes.push_back(probe);
        // A refused probe is recorded too, because accept affects only the result.
        return accept;
    }

    std::vector<Probe> probes;
    bool accept = true;
};

class AddressTableProbesTest : public ::testing::Test
{
  protected:
    void SetUp() override { table.SetProbeSender(&sender); }

    // Declared before table so that it outlives the table, which is given a pointer to it in
    // SetUp.
    ProbeRecorder sender;
    Table table;
};

TEST_F(AddressTableProbesTest, ANewEntryIsProbedOnceWithTheDeviceInformationRequest)
{
    const uint16_t index = table.Add(QVNS::Endpoint(kPeer, 3));
    // Same device, other endpoint number: the table keeps one slot for the device and counts a
    // second reference on it.
    EXPECT_EQ(table.Add(QVNS::Endpoint(kPeer, 4)), index);
    EXPECT_EQ(table.GetReferences(index), 2);
    ASSERT_EQ(sender.probes.size(), 1u) << "the second endpoint of a known device sends no probe";
    const Probe& probe = sender.probes[0];
    EXPECT_EQ(probe.flags, 0x2384);
    EXPECT_EQ(probe.groupMask, 0u);
    EXPECT_EQ(probe.source, QVNS::Endpoint(kOwner, 0));
    ASSERT_EQ(probe.destinations.size(), 1u);
    EXPECT_EQ(probe.destinations[0], QVNS::Endpoint(kPeer, 3)) << "the endpoint that was added";
    // code 0x10042301, size 52, transaction 0, requester the owner, info 0x101, the rest 0.
    const Bytes expected = {0x01, 0x23, 0x04, 0x10, 0x34, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x10, 0x00, 0x04,
                            0x03, 0x02, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Numbers go low byte first: 0x10042301 becomes 01 23 04 10, the size 52 becomes 34 00 00 00,
    // and the owner's 0x01020304 becomes 04 03 02 01.
    EXPECT_EQ(probe.request, expected);
}

TEST_F(AddressTableProbesTest, AFreedSlotIsReusedAndProbedAgain)
{
    const uint16_t first = table.Add(QVNS::Endpoint(kPeer, 1));
    // A second entry keeps the slot behind the first in use, so getting first back below means the
    // gap was filled.
    static_cast<void>(table.Add(QVNS::Endpoint(QVNS::DeviceID(0x0E, 2, 2, 0), 1)));
    EXPECT_TRUE(table.ReleaseIndex(first));
    const QVNS::DeviceID third(0x0E, 3, 3, 0);
    EXPECT_EQ(table.Add(QVNS::Endpoint(third, 1)), first);
    EXPECT_EQ(sender.probes.size(), 3u);
    EXPECT_EQ(table.GetState(first), Table::kStateUnconfirmed);
    EXPECT_EQ(table.GetAge(first), 0);
}

TEST_F(AddressTableProbesTest, SixtyAgeingStepsExpireAnEntryAndAnAnswerBringsItBack)
{
    const uint16_t index = table.Add(QVNS::Endpoint(kPeer, 1));
    for (int step = 1; step < 60; ++step)
    {
        SCOPED_TRACE(step);
        // With a single entry, Age() gives 1 while the entry is still waiting for an answer after
        // the step, and 0 once it is not.
        EXPECT_EQ(table.Age(), 1);
        EXPECT_EQ(table.GetState(index), Table::kStateUnconfirmed);
        EXPECT_EQ(table.GetAge(index), step);
    }
    EXPECT_EQ(table.Age(), 0) << "the sixtieth step";
    EXPECT_EQ(table.GetState(index), Table::kStateExpired);
    EXPECT_EQ(table.Age(), 0);
    EXPECT_EQ(table.GetState(index), Table::kStateExpired) << "expired stays expired";
    EXPECT_TRUE(table.MarkReachable(kPeer)) << "a late answer";
    EXPECT_EQ(table.GetState(index), Table::kStateReachable);
    EXPECT_EQ(table.GetAge(index), 0);
    EXPECT_EQ(table.Age(), 0) << "a reachable entry does not age";
    EXPECT_EQ(table.GetAge(index), 0);
}

TEST_F(AddressTableProbesTest, ALostDeviceAgesAgainFromZero)
{
    const uint16_t index = table.Add(QVNS::Endpoint(kPeer, 1));
    // Ten steps go by before the answer. If they still counted, the entry would expire after 50
    // more steps; instead it lasts through 59 and expires at the 60th.
    for (int step = 0; step < 10; ++step)
        static_cast<void>(table.Age());
    EXPECT_TRUE(table.MarkReachable(kPeer));
    EXPECT_TRUE(table.MarkUnreachable(kPeer));
    EXPECT_EQ(table.GetAge(index), 0);
    for (int step = 0; step < 59; ++step)
        static_cast<void>(table.Age());
    EXPECT_EQ(table.GetState(index), Table::kStateUnconfirmed);
    static_cast<void>(table.Age());
    EXPECT_EQ(table.GetState(index), Table::kStateExpired);
}

TEST_F(AddressTableProbesTest, PeriodicProbesGoToEndpointZeroOfTheEntriesInTheAskedState)
{
    const QVNS::DeviceID other(0x0E, 2, 2, 0);
    static_cast<void>(table.Add(QVNS::Endpoint(kPeer, 5)));
    static_cast<void>(table.Add(QVNS::Endpoint(other, 6)));
    EXPECT_TRUE(table.MarkReachable(other));
    // Drops the two probes sent by Add, so that the indexes below start at the periodic ones.
    sender.probes.clear();
    EXPECT_EQ(table.ProbeEntries(Table::kStateReachable), 1);
    ASSERT_EQ(sender.probes.size(), 1u);
    EXPECT_EQ(sender.probes[0].destinations.at(0), QVNS::Endpoint(other, 0));
    EXPECT_EQ(table.ProbeEntries(Table::kStateUnconfirmed), 1);
    EXPECT_EQ(sender.probes.at(1).destinations.at(0), QVNS::Endpoint(kPeer, 0));
    sender.accept = false;
    EXPECT_EQ(table.ProbeEntries(Table::kStateUnconfirmed), 0) << "a refused probe is not counted";
}

TEST(AddressTablesWithoutSenderTest, EntriesWorkWithoutProbes)
{
    Table table;
    EXPECT_EQ(table.Add(QVNS::Endpoint(kPeer, 1)), 0);
    // With no sender set, nothing goes out and nothing is counted, although an unconfirmed entry
    // exists.
    EXPECT_EQ(table.ProbeEntries(Table::kStateUnconfirmed), 0);
}

} // namespace
} // namespace test
} // namespace QVMOXI
