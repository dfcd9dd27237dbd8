// The watchers of this host's local devices on a connected core with a
// driven clock: watch requests, coalescing in the 300 ms window, the kinds a
// mask selects, ageing, and more watchers than one container holds.

#include "host/devices/IInput.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/Input.h"
#include "host/core/MOXICore.h"
#include "host/tasks/WatchNotifications.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMControlMessages.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Watchers = CWatchersToBeNotified;

/** One watch notification that went out: its values and destinations. */
struct Notification
{
    // The local device the change belongs to, taken from the container's source.
    QVNS::DeviceID source;
    // The first value of the signal tells what kind of change it was; the second, kept below,
    // depends on that kind.
    uint16_t type = 0;
    uint16_t value = 0;
    std::vector<QVNS::DeviceID> to;
};

// Requests are delivered through the link and the answers are read back from what the link has
// sent. Tests note the number of sent messages first and pass it to Sent, so that earlier traffic
// is left out.
class WatchNotificationsTest : public CoreFixture
{
  protected:
    void SetUp() override
    {
        // The base must be set up and the host connected before a device is created on the core.
        CoreFixture::SetUp();
        ConnectHost();
        device = core->CreateLocalDevice(2, 0x43, false, false, 0, "Deck");
        ASSERT_NE(device, nullptr);
        identity = device->GetDeviceID();
    }
    /** watcher asks to watch the device (or, broadcast, every local device) with mask. */
    void Watch(const QVNS::DeviceID& watcher, uint16_t mask, bool broadcast = false)
    {
        QVG::CQVContainerMessage container;
        // A broadcast request has no destination and its own signal code; the other form is
        // addressed to identity. In both the watcher is the source, which is how the core learns
        // whom to notify.
        const QVG::CQVMessage_SM_Signal* request =
            broadcast ? QVG::AddSMSignal(container, 0, watcher, Watchers::kSignalWatchRequest, mask, 0, 0, 0, nullptr,
                                         QVNS::kNullEndpoint)
                      : QVG::AddSMSignalTo(container, 0, watcher, identity, Watchers::kSignalDeviceWatchRequest, mask,
                                           0, 0, 0, nullptr, QVNS::kNullEndpoint);
        ASSERT_NE(request, nullptr);
        link.Deliver(container);
        EventStep();
    }
    /** The watch notifications sent from index from on. */
    std::vector<Notification> Sent(size_t from = 0)
    {
        std::vector<Notification> found;
        for (size_t i = from; i < link.sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            // Only the first message of a container is looked at. Anything that is not a watch
            // notification is passed over, so the result can be shorter than the range.
            const auto* signal = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(container.GetMessages().GetFirst());
            if (signal == nullptr || signal->GetSignalCode() != Watchers::kSignalWatchNotification)
                continue;
            Notification n{container.GetSource().id, signal->GetValue(0), signal->GetValue(1), {}};
            for (uint16_t d = 0; d < container.GetDestinations().GetCount(); ++d)
                n.to.push_back(container.GetDestinations().GetAt(d).id);
            found.push_back(n);
        }
        return found;
    }
    /** Queues a change on the core's watchers as a local device would. */
    void QueueDestinations(uint16_t count)
    {
        // The watchers belong to the core's state, so its lock is taken around the call.
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        static_cast<void>(core->GetWatchNotifications().Queue(QVNS::Endpoint(identity, 0), Watchers::kKindDestinations,
                                                              Watchers::kTypeDestinations, count));
    }
    size_t WatcherCount()
    {
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        return core->GetWatchNotifications().GetWatcherCount();
    }

    QVNS::ILocalDevice* device = nullptr;
    // The device Watch addresses; a test may swap it for a moment to watch another one.
    QVNS::DeviceID identity;
    const QVNS::DeviceID peer{14, 1, 0x77, 0};
};

// The changes fall at 0, 80 and 160 ms, all inside one window of 300 ms, and 640 ms have passed
// when the result is read. The notification carries the property's number, 300, and not its text,
// so three different texts are still the same change.
TEST_F(WatchNotificationsTest, ChangesWithinTheWindowReachTheWatcherOnce)
{
    Watch(peer, Watchers::kKindProperty);
    const size_t before = link.sent.size();
    for (const char* text : {"a", "b", "c"})
    {
        ASSERT_EQ(device->SetPropertyText(300, text), 0);
        RunFor(80);
    }
    RunFor(400);
    std::vector<Notification> sent = Sent(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].source, identity);
    EXPECT_EQ(sent[0].type, Watchers::kTypeProperty);
    EXPECT_EQ(sent[0].value, 300);
    EXPECT_EQ(sent[0].to, std::vector<QVNS::DeviceID>{peer});

    // After the window a new change makes a new notification.
    ASSERT_EQ(device->SetPropertyText(300, "d"), 0);
    RunFor(400);
    EXPECT_EQ(Sent(before).size(), 2u);
}

TEST_F(WatchNotificationsTest, NothingGoesOutBeforeTheWindowEnds)
{
    Watch(peer, Watchers::kKindProperty);
    const size_t before = link.sent.size();
    ASSERT_EQ(device->SetPropertyText(300, "a"), 0);
    // 280 ms is still inside the window; the 200 ms that follow bring the total to 480 and pass
    // its end.
    RunFor(280);
    EXPECT_TRUE(Sent(before).empty());
    RunFor(200);
    EXPECT_EQ(Sent(before).size(), 1u);
}

// Both changes are made in the same window, and only the one of the destinations goes out. Its
// value is the count that was queued.
TEST_F(WatchNotificationsTest, AMaskOfZeroWatchesDestinationsAndControllersOnly)
{
    Watch(peer, 0);
    const size_t before = link.sent.size();
    ASSERT_EQ(device->SetPropertyText(300, "a"), 0);
    QueueDestinations(3);
    RunFor(400);
    const std::vector<Notification> sent = Sent(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Watchers::kTypeDestinations);
    EXPECT_EQ(sent[0].value, 3);
}

TEST_F(WatchNotificationsTest, AWatcherOfAnotherDeviceHearsNothingOfThisOne)
{
    QVNS::ILocalDevice* other = core->CreateLocalDevice(2, 0x44, false, false, 0, "Other");
    ASSERT_NE(other, nullptr);
    // Watch addresses whatever identity holds, so it is pointed at the other device for one
    // request and then put back.
    const QVNS::DeviceID kept = identity;
    identity = other->GetDeviceID();
    Watch(peer, Watchers::kKindProperty);
    identity = kept;
    const size_t before = link.sent.size();
    ASSERT_EQ(device->SetPropertyText(300, "a"), 0);
    RunFor(400);
    EXPECT_TRUE(Sent(before).empty());
    // The counterpart: the same watcher does hear the device it asked for, so the silence before
    // was not a lost request.
    ASSERT_EQ(other->SetPropertyText(300, "a"), 0);
    RunFor(400);
    EXPECT_EQ(Sent(before).size(), 1u);
}

// The refresh at 6 seconds restarts the age. At 12 seconds the first request would be too old, but
// the refresh is only 6 seconds old and the watcher stays. At 17 seconds it is 11 seconds old and
// the watcher is gone.
TEST_F(WatchNotificationsTest, AWatcherThatStopsRefreshingIsDroppedWithinTenSeconds)
{
    Watch(peer, Watchers::kKindProperty, true);
    ASSERT_EQ(WatcherCount(), 1u);
    RunFor(6000);
    Watch(peer, Watchers::kKindProperty, true); // refreshed: lives on
    RunFor(6000);
    EXPECT_EQ(WatcherCount(), 1u);
    RunFor(5000);
    EXPECT_EQ(WatcherCount(), 0u);
}

TEST_F(WatchNotificationsTest, EachWatchKindReportsItsChangeOncePerWindow)
{
    QVNS::IOutput* output = device->CreateOutput(0, "Out", QVNS::SectionID());
    ASSERT_NE(output, nullptr);
    ASSERT_NE(device->CreateInput(0, "In", QVNS::SectionID()), nullptr);
    // NoteSource is called on the class itself, so the interface pointer is cast down to it.
    auto* input = static_cast<CInput*>(device->GetInput(0));
    QVNS::IController* controller = device->CreateController("Fader", 0, 2, 7, 0, QVNS::SectionID());
    ASSERT_NE(controller, nullptr);
    struct Case
    {
        const char* name;
        uint16_t mask;
        std::function<void()> change; // made twice within the window
        uint16_t type;
        uint16_t value;
    };
    // Raised with each call, so the two changes of the sources case come from different endpoints,
    // 0x300 and 0x301, and the count really grows. The lambda refers to it, so it must outlive the
    // cases.
    uint32_t next = 0x300;
    const std::vector<Case> cases = {
        {"destinations", Watchers::kKindDestinations,
         [&] { ASSERT_EQ(output->AddDestination(QVNS::Endpoint(14, 1, 0x200, 0, 1)), 0); },
         Watchers::kTypeDestinations, 1},
        {"sources", Watchers::kKindSources,
         [&]
         {
             // The input is changed directly here and not through a call of the device, so the
             // test takes the core lock itself.
             QVG::CNamedMutexLock lock(core->GetCoreLock());
             ASSERT_TRUE(input->NoteSource(QVNS::Endpoint(14, 1, next++, 0, 2)));
         },
         Watchers::kTypeSources, 0},
        {"controller assignment", Watchers::kKindControllerAssignment, [&] { controller->ResetAssignment(); },
         Watchers::kTypeControllerAssignment, controller->GetID()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has a watcher of its own, numbered by its mask. Those of earlier cases are
        // still registered, so the notifications are filtered below by destination.
        const QVNS::DeviceID watcher(14, 1, 0x500 + c.mask, 0);
        Watch(watcher, c.mask);
        const size_t before = link.sent.size();
        c.change();
        // For the destinations the same endpoint is added again, the count stays 1 and the second
        // change merges with the first.
        c.change();
        RunFor(400);
        const std::vector<Notification> sent = Sent(before);
        std::vector<Notification> mine;
        for (const Notification& n : sent)
            if (std::find(n.to.begin(), n.to.end(), watcher) != n.to.end())
                mine.push_back(n);
        // The sources counted 1 and 2: two values, two notifications; the others coalesce.
        const size_t expected = c.type == Watchers::kTypeSources ? 2 : 1;
        ASSERT_EQ(mine.size(), expected);
        EXPECT_EQ(mine[0].type, c.type);
        EXPECT_EQ(mine[0].source, identity);
        // For the sources the table's 0 is not used: the last notification must carry the final
        // count, 2.
        EXPECT_EQ(c.type != Watchers::kTypeSources ? mine[0].value : mine.back().value,
                  c.type != Watchers::kTypeSources ? c.value : 2);
    }
}

// All 250 watchers have different device numbers, so the set of reached numbers has 250 entries
// only if none was missed. At least two notifications must share them out, each with the same
// value.
TEST_F(WatchNotificationsTest, MoreWatchersThanOneContainerHoldsAllHearTheChange)
{
    constexpr uint32_t kWatchers = 250;
    for (uint32_t i = 0; i < kWatchers; ++i)
        Watch(QVNS::DeviceID(14, 1, 0x1000 + i, 0), Watchers::kKindDestinations, true);
    ASSERT_EQ(WatcherCount(), kWatchers);
    const size_t before = link.sent.size();
    QueueDestinations(1);
    RunFor(400);
    const std::vector<Notification> sent = Sent(before);
    ASSERT_GE(sent.size(), 2u);
    std::set<uint32_t> reached;
    for (const Notification& n : sent)
    {
        EXPECT_EQ(n.value, 1);
        for (const QVNS::DeviceID& to : n.to)
            reached.insert(to.device);
    }
    EXPECT_EQ(reached.size(), kWatchers);
}

} // namespace
} // namespace test
} // namespace QVMOXI
