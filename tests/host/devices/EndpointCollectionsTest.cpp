/*
 * Checks the reference-counted device tables and the endpoint lists that sit on them. A table
 * keeps one entry per device, and a destination list refers to that entry by index, so a
 * reachability change made in the table shows up in the list's flags and result codes. The lists
 * then fill a container with the endpoints that qualify, be they destinations, reporting sources
 * or watchers with a fitting mask. A list works on a table passed to it, so the tests declare the
 * table first and it outlives the list.
 */
#include "host/devices/EndpointCollections.h"

#include "host/core/FlowControl.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/LMMessages.h"

#include <gtest/gtest.h>

namespace QVMOXI
{
namespace test
{
namespace
{

const QVNS::DeviceID kDevice(0x0E, 1, 9, 0);
const QVNS::DeviceID kOther(0x0E, 2, 4, 0);

using Table = CDeviceIDDestinationCollection;

TEST(AddressTablesTest, EntriesAreSharedCountedAndFreed)
{
    Table table;
    const uint16_t first = table.Add(QVNS::Endpoint(kDevice, 1));
    EXPECT_EQ(table.Add(QVNS::Endpoint(kDevice, 2)), first) << "one entry per device";
    EXPECT_EQ(table.GetReferences(first), 2);
    EXPECT_EQ(table.GetState(first), Table::kStateUnconfirmed) << "a new entry is unconfirmed";
    const uint16_t second = table.Add(QVNS::Endpoint(kOther, 1));
    const uint16_t third = table.Add(QVNS::Endpoint(QVNS::DeviceID(0x0E, 3, 1, 0), 1));
    // GetCount counts slots, free ones included: three devices need three, and growth in steps of
    // two gives 4.
    EXPECT_EQ(table.GetCount(), 4) << "grown by two";
    // ReleaseIndex returns true when the last reference goes: 2 to 1 gives false, 1 to 0 gives
    // true and empties the slot.
    EXPECT_FALSE(table.ReleaseIndex(first));
    EXPECT_TRUE(table.ReleaseIndex(first));
    EXPECT_TRUE(table.GetAddress(first).IsNull());
    EXPECT_TRUE(table.Release(kOther));
    // The slots of the first two devices are free by now, yet the third stays where it was,
    // because holders keep bare indexes that a move would break.
    EXPECT_EQ(table.GetAddress(third), QVNS::DeviceID(0x0E, 3, 1, 0)) << "indexes stay valid";
    EXPECT_TRUE(table.ReleaseIndex(third));
    EXPECT_EQ(table.GetCount(), 2) << "no entry in use: exactly two free slots";
    static_cast<void>(second);
}

/** Adds to one entry 0xFFFF times, then once more: the last add is refused and the count stays. */
template <class AddOne, class References> void ExpectReferencesCapped(AddOne add, References references)
{
    const uint16_t index = add();
    // 0xFFFF is what Add returns on refusal; without this check the loop could compare one refusal
    // with the next and pass.
    ASSERT_NE(index, 0xFFFF);
    // The add above counts as the first, so starting at 1 gives 1 + 65534 = 65535 = 0xFFFF
    // references in total.
    for (uint32_t i = 1; i < 0xFFFF; ++i)
        ASSERT_EQ(add(), index);
    EXPECT_EQ(references(index), 0xFFFF);
    EXPECT_EQ(add(), 0xFFFF) << "refused, not wrapped";
    EXPECT_EQ(references(index), 0xFFFF) << "the held references stay";
}

TEST(AddressTablesTest, ReferenceCountsStopAtTheirLimitInBothTables)
{
    {
        SCOPED_TRACE("destinations");
        Table table;
        ExpectReferencesCapped([&] { return table.Add(QVNS::Endpoint(kDevice, 1)); },
                               [&](uint16_t index) { return table.GetReferences(index); });
        EXPECT_FALSE(table.ReleaseIndex(0)) << "one reference less, still in use";
        EXPECT_EQ(table.GetState(0), Table::kStateUnconfirmed);
    }
    {
        SCOPED_TRACE("sources");
        CDeviceIDSourceCollection table;
        ExpectReferencesCapped([&] { return table.Add(kDevice); },
                               [&](uint16_t index) { return table.GetReferences(index); });
    }
}

TEST(AddressTablesTest, ReachabilityFollowsRootsAndTheEmptyIdentity)
{
    Table table;
    const uint16_t sub = table.Add(QVNS::Endpoint(QVNS::DeviceID(0x0E, 1, 9, 2), 1));
    const uint16_t other = table.Add(QVNS::Endpoint(kOther, 1));
    EXPECT_TRUE(table.MarkReachable(kDevice)) << "a root stands for its sub-devices";
    EXPECT_EQ(table.GetState(sub), Table::kStateReachable);
    EXPECT_EQ(table.GetState(other), Table::kStateUnconfirmed);
    EXPECT_FALSE(table.MarkReachable(kDevice)) << "no change";
    EXPECT_EQ(table.CountReachable(), 1);
    // The empty id stands for the whole table. The call returns true because kOther was still
    // unconfirmed, though the sub-device was reachable already.
    EXPECT_TRUE(table.MarkReachable(QVNS::DeviceID()));
    EXPECT_TRUE(table.MarkUnreachable(QVNS::DeviceID()));
    EXPECT_EQ(table.CountReachable(), 0);
}

TEST(DestinationCollectionTest, AddReplaceRemoveAndTheirTableReferences)
{
    Table table;
    CDestinationCollection list(table, nullptr, 2);
    uint16_t result = 99;
    EXPECT_TRUE(list.Add(QVNS::Endpoint(kDevice, 1), &result));
    EXPECT_FALSE(list.Add(QVNS::Endpoint(kDevice, 1), &result));
    // A duplicate returns false with result 0, a full list returns false with an error code, so
    // the return value alone does not tell a caller that the add failed.
    EXPECT_EQ(result, 0) << "already listed";
    EXPECT_EQ(table.GetReferences(list.GetItem(0)->index), 1);
    EXPECT_TRUE(list.Add(QVNS::Endpoint(kDevice, 2), &result));
    EXPECT_EQ(table.GetReferences(list.GetItem(0)->index), 2) << "two destinations share the device's entry";
    EXPECT_FALSE(list.Add(QVNS::Endpoint(kOther, 1), &result));
    EXPECT_EQ(result, QVNS::kResultListFull);
    ASSERT_TRUE(table.MarkReachable(kDevice));
    EXPECT_TRUE(list.Replace(QVNS::Endpoint(kDevice, 2), QVNS::Endpoint(kDevice, 5)));
    EXPECT_EQ(list.GetEndpoint(1), QVNS::Endpoint(kDevice, 5));
    EXPECT_EQ(table.GetState(list.GetItem(1)->index), Table::kStateReachable)
        << "same device: entry and state kept";
    EXPECT_TRUE(list.Replace(QVNS::Endpoint(kDevice, 5), QVNS::Endpoint(kOther, 3)));
    EXPECT_EQ(list.GetEndpoint(1).disabled, 1) << "the new device is not confirmed yet";
    EXPECT_TRUE(list.Remove(QVNS::Endpoint(kDevice, 1)));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.GetEndpoint(4).id.IsNull());
    list.Clear();
    EXPECT_EQ(table.GetCount(), 2);
}

TEST(DestinationCollectionTest, TheContainerGetsTheActiveEndpoints)
{
    Table table;
    CDestinationCollection list(table, nullptr, 32);
    QVG::CQVContainerMessage container;
    EXPECT_EQ(list.AddToContainer(container, 0x3700, QVNS::Endpoint(kOther, 0), 5, false),
              QVNS::kResultNoDestination);
    ASSERT_TRUE(list.Add(QVNS::Endpoint(kDevice, 1), nullptr));
    ASSERT_TRUE(list.Add(QVNS::Endpoint(kDevice, 2), nullptr));
    // Unconfirmed destinations still go into the container, 2 of them here; the different result
    // code is what tells the caller.
    EXPECT_EQ(list.AddToContainer(container, 0x3700, QVNS::Endpoint(kOther, 0), 5, false),
              QVNS::kResultDoneUnconfirmed);
    // The list adds 0x84 to the flags passed in: 0x3700 | 0x84 = 0x3784.
    EXPECT_EQ(container.GetFlags(), 0x3784);
    EXPECT_EQ(container.GetGroupMask(), 5u);
    EXPECT_EQ(container.GetDestinations().GetCount(), 2);
    // Both destinations share the one entry of kDevice, so a single mark confirms the two.
    ASSERT_TRUE(table.MarkReachable(kDevice));
    EXPECT_EQ(list.AddToContainer(container, 0x3700, QVNS::Endpoint(kOther, 0), 5, false), QVNS::kResultDone);
    EXPECT_TRUE(list.IsFlowReady()) << "no flow control: always ready";
}

// Minimal owner for CFlowControl: no object core, containers accepted without being sent, and a
// clock that stands at 0.
class FlowOwner : public IFlowControlOwner
{
  public:
    IMOXIObjectCore* GetFlowObjectCore() noexcept override { return nullptr; }
    bool SendFlowContainer(QVG::CQVContainerMessage&) noexcept override { return true; }
    void RequestFlowRecheck() noexcept override {}
    void WakeFlowThread() noexcept override {}
    uint32_t GetFlowTime() noexcept override { return 0; }
};

TEST(DestinationCollectionTest, AStoppedFlowMakesAnActiveListNotReady)
{
    FlowOwner owner;
    CFlowControl flow(owner);
    Table table;
    CDestinationCollection list(table, &flow, 32);
    EXPECT_TRUE(list.IsFlowReady()) << "an empty list is flow-ready";
    ASSERT_TRUE(list.Add(QVNS::Endpoint(kDevice, 1), nullptr));
    EXPECT_TRUE(list.IsFlowReady());
    // The message with argument 1 stops the flow. The list's one destination is still unconfirmed,
    // which is enough for the list to follow the stop.
    flow.OnTransportFlowControl(QVG::CQVMessage_LM_TransportFlowControl(1));
    EXPECT_FALSE(list.IsFlowReady());
}

TEST(SourceCollectionTest, TimeToLiveRefreshExpiryAndPopExpired)
{
    CDeviceIDSourceCollection table;
    CSourceCollection list(table);
    EXPECT_TRUE(list.Add(QVNS::Endpoint(kDevice, 1)));
    EXPECT_FALSE(list.Add(QVNS::Endpoint(kDevice, 1))) << "listed: refreshed only";
    EXPECT_TRUE(list.Add(QVNS::Endpoint(QVNS::DeviceID(0x0E, 1, 9, 3), 1)));
    EXPECT_TRUE(list.Add(QVNS::Endpoint(kOther, 2)));
    list.Age();
    EXPECT_EQ(list.GetTimeToLive(0), 3);
    // Refreshing matches the exact id, so the sub-device stays at 3 while kDevice returns to the
    // full 4. Expiring, further down, matches a root together with its sub-devices.
    EXPECT_TRUE(list.RefreshDevice(kDevice));
    EXPECT_EQ(list.GetTimeToLive(0), 4);
    EXPECT_EQ(list.GetTimeToLive(1), 3) << "the exact device only";
    EXPECT_TRUE(list.ExpireDevice(kDevice)) << "a root stands for its sub-devices";
    // PopExpired removes one expired source per call, here in list order; an empty id means that
    // none is left.
    EXPECT_EQ(list.PopExpired(), QVNS::Endpoint(kDevice, 1));
    EXPECT_EQ(list.PopExpired(), QVNS::Endpoint(QVNS::DeviceID(0x0E, 1, 9, 3), 1));
    EXPECT_TRUE(list.PopExpired().id.IsNull());
    EXPECT_EQ(list.GetCount(), 1);
    list.SetReportFlag(QVNS::Endpoint(kOther, 2), false);
    QVG::CQVContainerMessage container;
    // With true as the last argument, sources whose report flag is off are left out. That leaves
    // nobody, yet the result is kResultDone, unlike an empty destination list, which gives
    // kResultNoDestination.
    EXPECT_EQ(list.AddToContainer(container, 0x3700, QVNS::Endpoint(kDevice, 0), 0, true), QVNS::kResultDone);
    EXPECT_EQ(container.GetFlags(), 0x3744);
    EXPECT_EQ(container.GetDestinations().GetCount(), 0) << "reporting entries only";
    EXPECT_EQ(list.AddToContainer(container, 0x3700, QVNS::Endpoint(kDevice, 0), 0, false),
              QVNS::kResultDone);
    EXPECT_EQ(container.GetDestinations().GetCount(), 1);
}

TEST(WatchersTest, AWatcherAlreadyPresentTakesItsNewMask)
{
    CDeviceIDSourceCollection table;
    CWatchers watchers(table);
    EXPECT_TRUE(watchers.Add(QVNS::Endpoint(kDevice, 0), 0x01));
    EXPECT_FALSE(watchers.Add(QVNS::Endpoint(kDevice, 0), 0x11));
    EXPECT_EQ(watchers.GetMask(0), 0x11) << "a widened watch applies";
    ASSERT_TRUE(watchers.Add(QVNS::Endpoint(kOther, 0), 0x02));
    QVG::CQVContainerMessage container;
    // The first argument is tested against the masks: 0x11 & 0x10 is 0x10, so kDevice gets in, and
    // 0x02 & 0x10 is 0, so kOther stays out. With its old mask 0x01 kDevice would have been missed
    // too.
    EXPECT_EQ(watchers.AddWatchersToContainer(0x10, container, QVNS::Endpoint(kDevice, 0), 0),
              QVNS::kResultDone);
    EXPECT_EQ(container.GetFlags(), 0x2344);
    ASSERT_EQ(container.GetDestinations().GetCount(), 1);
    EXPECT_EQ(container.GetDestinations().GetAt(0), QVNS::Endpoint(kDevice, 0));
}

TEST(SourceCollectionTest, AListTooLongForOneContainerIsRefused)
{
    CDeviceIDSourceCollection table;
    CSourceCollection list(table);
    // The ids run from 100 to 219, so these are 120 different devices. The list takes them; the
    // limit lies in the container and must show as an error, not as a shortened list reported as
    // done.
    for (uint16_t i = 0; i < 120; ++i)
        ASSERT_TRUE(list.Add(QVNS::Endpoint(QVNS::DeviceID(0x0E, 1, 100u + i, 0), 1)));
    QVG::CQVContainerMessage container;
    EXPECT_EQ(list.AddToContainer(container, 0x3700, QVNS::Endpoint(kDevice, 0), 0, false),
              QVNS::kResultListFull);
}

} // namespace
} // namespace test
} // namespace QVMOXI
