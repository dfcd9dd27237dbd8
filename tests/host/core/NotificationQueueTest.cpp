/*
 * Checks how posted notifications and search results travel from a manager through
 * CNotificationQueue to the application's handlers. A post makes one entry per handler; with an
 * on-demand handler installed and queueing allowed, entries wait for ProcessQueue, otherwise they
 * are delivered before the post returns. Handlers, managers and the queue may be destroyed in
 * differing orders, even from inside a delivery, and entries whose receiver has gone must reach
 * nobody yet still release what they hold. The fakes write to an EventLog, so the tests compare
 * the exact sequence of calls, and reference counts show who still holds a device, context or
 * task.
 */
#include "host/core/NotificationQueue.h"

#include "host/core/MOXINotificationCodes.h"
#include "host/core/NotificationManager_MOXI.h"
#include "host/core/NotificationManager_MOXI_RemoteDevice_Find.h"
#include "tests/host/core/NotificationTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace QVMOXI
{
namespace
{

using test::CountingOnDemandHandler;
using test::EventLog;
using test::FakeEnumerationContext;
using test::FakeNotificationCore;
using test::FakeRemoteDevice;
using test::FakeTask;
using test::RecordingHandler;
using Entries = std::vector<std::string>;

// The on-demand handler is a member but is not installed here, so a test that never calls
// SetOnDemandHandler gets its notifications at once. Handlers are locals of the tests and go
// before the manager and queue, taking themselves out of both as they are destroyed.
class NotificationQueueTest : public ::testing::Test
{
  protected:
    void Post(uint32_t code, bool mayQueue = true)
    {
        manager.PostNotification(mayQueue, &core.moxi, code, nullptr);
    }
    // A failed ASSERT leaves just this helper, not the calling test, so a test would run on with
    // the handler missing.
    void Register(RecordingHandler& handler) { ASSERT_TRUE(manager.AddHandler(&handler)); }
    // Counts calls that really reached a handler; an entry whose handler has been forgotten does
    // not add to it.
    uint32_t Deliveries() const { return core.applicationCalls.GetCount(); }

    FakeNotificationCore core;
    CNotificationQueue queue{core};
    NotificationManager_MOXI manager{queue};
    EventLog log;
    CountingOnDemandHandler onDemand;
};

TEST_F(NotificationQueueTest, TwoHandlersGetEveryNotificationInRegistrationOrderAsSeparateEntries)
{
    RecordingHandler first(log, "A");
    RecordingHandler second(log, "B");
    Register(first);
    Register(second);
    queue.SetOnDemandHandler(&onDemand);

    Post(QVNS::MNT_Connected);
    // Two notifications for two handlers make four entries. They are kept in posting order and,
    // within one notification, in registration order, hence A:0, B:0, A:4, B:4 and not all of A's
    // first.
    Post(QVNS::MNT_NetworkStable);

    // One queued object per handler and notification, one on-demand call each.
    EXPECT_EQ(queue.GetPendingCount(), 4u);
    EXPECT_EQ(onDemand.calls.load(), 4);
    EXPECT_EQ(onDemand.lastMOXI, &core.moxi);
    EXPECT_TRUE(log.Entries().empty());

    queue.ProcessQueue();
    EXPECT_EQ(log.Entries(), (Entries{"A:0", "B:0", "A:4", "B:4"}));
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    EXPECT_EQ(first.lastMOXI, &core.moxi);
    EXPECT_EQ(Deliveries(), 4u);
}

TEST_F(NotificationQueueTest, DeliveredAtOnceWithoutOnDemandHandlerOrWhenItMayNotQueue)
{
    struct Case
    {
        const char* name;
        bool withOnDemand;
        bool mayQueue;
    };
    const Case cases[] = {{"no on-demand handler", false, true}, {"may not queue", true, false}};
    RecordingHandler handler(log, "A");
    Register(handler);
    uint32_t expected = 0;
    // Either condition is enough to bypass the queue. In the second case the on-demand handler is
    // installed, yet it must not be called, since there is nothing for it to process.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        queue.SetOnDemandHandler(c.withOnDemand ? &onDemand : nullptr);
        const size_t before = log.Entries().size();
        Post(QVNS::MNT_Disconnected, c.mayQueue);
        EXPECT_EQ(log.Entries().size(), before + 1); // before Post returned
        EXPECT_EQ(queue.GetPendingCount(), 0u);
        EXPECT_EQ(onDemand.calls.load(), 0);
        EXPECT_EQ(Deliveries(), ++expected);
    }
}

TEST_F(NotificationQueueTest, OnDemandHandlerThatProcessesAtOnceGetsOneCallPerNotification)
{
    RecordingHandler first(log, "A");
    RecordingHandler second(log, "B");
    Register(first);
    Register(second);
    // Shows that the entries for both handlers are queued before the first on-demand call. If each
    // entry were announced as it was added, the log would read queued, A:5, queued, B:5.
    onDemand.onQueued = [this]
    {
        log.Add("queued");
        queue.ProcessQueue();
    };
    queue.SetOnDemandHandler(&onDemand);

    Post(QVNS::MNT_NetworkChanged);
    // The first call delivers both entries; the second finds the queue empty.
    EXPECT_EQ(log.Entries(), (Entries{"queued", "A:5", "B:5", "queued"}));
    EXPECT_EQ(onDemand.calls.load(), 2);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

TEST_F(NotificationQueueTest, RemovedHandlerGetsNoneOfItsQueuedNotifications)
{
    RecordingHandler first(log, "A");
    RecordingHandler second(log, "B");
    Register(first);
    Register(second);
    queue.SetOnDemandHandler(&onDemand);
    Post(QVNS::MNT_Connected);
    Post(QVNS::MNT_NetworkStable);

    // A's two entries are already queued at this point. Removal makes them forget their handler,
    // so the later run passes over them while B's keep their order.
    EXPECT_TRUE(manager.RemoveHandler(&first));
    EXPECT_EQ(first.GetRegistrationCount(), 0u);
    EXPECT_EQ(first.GetNotificationQueue(), nullptr);

    queue.ProcessQueue();
    EXPECT_EQ(log.Entries(), (Entries{"B:0", "B:4"}));
    EXPECT_EQ(Deliveries(), 2u); // the forgotten entries call nobody and are not timed
}

TEST_F(NotificationQueueTest, ProcessingFromInsideADeliveryReturnsAndDeliversWhatWasPostedInTheSameRun)
{
    RecordingHandler first(log, "A");
    RecordingHandler second(log, "B");
    Register(first);
    Register(second);
    // While A handles code 0, B:0 is still waiting, so the new A:8 and B:8 line up behind it. The
    // nested ProcessQueue calls return without delivering, which is why "A returned" comes before
    // B:0; the outer run then delivers the rest.
    first.onNotification = [this](uint32_t code)
    {
        // Code 8 comes back to this same callback, and without this test it would post itself
        // again without end.
        if (code != QVNS::MNT_Connected)
            return;
        Post(QVNS::MNT_GroupMaskChanged);
        queue.ProcessQueue();
        log.Add("A returned");
    };
    // The model's way: every queued notification makes it process the queue.
    onDemand.onQueued = [this] { queue.ProcessQueue(); };
    queue.SetOnDemandHandler(&onDemand);

    Post(QVNS::MNT_Connected);
    // B still gets its notifications in posting order.
    EXPECT_EQ(log.Entries(), (Entries{"A:0", "A returned", "B:0", "A:8", "B:8"}));
    EXPECT_FALSE(queue.IsDelivering());
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

// Registrations are counted, but the handler takes up one place in the array and gets one call per
// notification. The handler keeps its link to the queue until the count falls to 0.
TEST_F(NotificationQueueTest, HandlerRegisteredTwiceIsInTheArrayOnceAndLeavesAtTheSecondRemoval)
{
    RecordingHandler handler(log, "A");
    Register(handler);
    Register(handler);
    EXPECT_EQ(manager.GetHandlerCount(), 1u);
    EXPECT_EQ(manager.GetRegistrations(&handler), 2u);
    EXPECT_EQ(handler.GetRegistrationCount(), 2u);
    EXPECT_EQ(handler.GetNotificationQueue(), &queue);
    EXPECT_STREQ(handler.GetInterfaceName(), "IMOXI_NotificationHandler");

    Post(QVNS::MNT_NetworkStable);
    EXPECT_EQ(log.Entries(), (Entries{"A:4"})); // once, not per registration

    EXPECT_TRUE(manager.RemoveHandler(&handler));
    EXPECT_EQ(handler.GetRegistrationCount(), 1u);
    EXPECT_EQ(handler.GetNotificationQueue(), &queue);
    Post(QVNS::MNT_NetworkChanged);
    EXPECT_EQ(log.Entries(), (Entries{"A:4", "A:5"})); // still registered once

    EXPECT_TRUE(manager.RemoveHandler(&handler));
    EXPECT_EQ(handler.GetRegistrationCount(), 0u);
    EXPECT_EQ(handler.GetNotificationQueue(), nullptr);
    EXPECT_EQ(manager.GetHandlerCount(), 0u);
    Post(QVNS::MNT_NetworkChanged);
    EXPECT_EQ(log.Entries().size(), 2u);

    // One removal too many is refused and leaves the count at 0 instead of wrapping below it.
    EXPECT_FALSE(manager.RemoveHandler(&handler));
    EXPECT_EQ(handler.GetRegistrationCount(), 0u);
}

// A handler's own count spans all the managers it is in, so a manager that never had it must not
// lower that count. Otherwise the handler would lose its queue while the first manager still calls
// it.
TEST_F(NotificationQueueTest, RemovingAHandlerThatIsNotThereChangesNothing)
{
    NotificationManager_MOXI other(queue);
    RecordingHandler handler(log, "A");
    Register(handler);

    EXPECT_FALSE(other.RemoveHandler(&handler));
    EXPECT_EQ(handler.GetRegistrationCount(), 1u);
    EXPECT_EQ(handler.GetNotificationQueue(), &queue);

    Post(QVNS::MNT_Connected);
    EXPECT_EQ(log.Entries(), (Entries{"A:0"}));
}

TEST_F(NotificationQueueTest, DestroyedHandlerLeavesEveryManagerWhateverItsRegistrations)
{
    NotificationManager_MOXI other(queue);
    RecordingHandler survivor(log, "B");
    auto doomed = std::make_unique<RecordingHandler>(log, "A");
    ASSERT_TRUE(manager.AddHandler(doomed.get()));
    ASSERT_TRUE(manager.AddHandler(doomed.get()));
    ASSERT_TRUE(other.AddHandler(doomed.get()));
    Register(survivor);
    // Two registrations in one manager plus one in the other. The destructor has to undo all
    // three, not just one per manager.
    EXPECT_EQ(doomed->GetRegistrationCount(), 3u);
    queue.SetOnDemandHandler(&onDemand);
    Post(QVNS::MNT_Connected);
    // The doomed handler is the sole one in this manager, so its entry has no other receiver and
    // nothing from here may show up in the log.
    other.PostNotification(true, &core.moxi, QVNS::MNT_NetworkStable, nullptr);

    doomed.reset();
    EXPECT_EQ(manager.GetHandlerCount(), 1u);
    EXPECT_EQ(other.GetHandlerCount(), 0u);

    queue.ProcessQueue(); // the destroyed handler's entries reach nobody
    Post(QVNS::MNT_NetworkChanged);
    other.PostNotification(true, &core.moxi, QVNS::MNT_NetworkChanged, nullptr);
    queue.ProcessQueue();
    EXPECT_EQ(log.Entries(), (Entries{"B:0", "B:5"}));
}

// The victim goes while its own call is the next one due. Queued, its entries for both
// notifications must forget it; delivered at once, the walk over the manager's handlers must cope
// with the array shrinking under it.
TEST_F(NotificationQueueTest, HandlerDestroyedDuringAnotherDeliveryIsNotCalledAfterwards)
{
    for (const bool queued : {true, false})
    {
        SCOPED_TRACE(queued ? "queued" : "delivered at once");
        EventLog local;
        RecordingHandler killer(local, "A");
        auto victim = std::make_unique<RecordingHandler>(local, "B");
        ASSERT_TRUE(manager.AddHandler(&killer));
        ASSERT_TRUE(manager.AddHandler(victim.get()));
        // On the second notification the pointer is already null and reset does nothing.
        killer.onNotification = [&victim](uint32_t) { victim.reset(); };
        queue.SetOnDemandHandler(queued ? &onDemand : nullptr);

        Post(QVNS::MNT_Connected);
        Post(QVNS::MNT_NetworkStable);
        queue.ProcessQueue();
        EXPECT_EQ(local.Entries(), (Entries{"A:0", "A:4"}));
        EXPECT_EQ(victim, nullptr);
        EXPECT_TRUE(manager.RemoveHandler(&killer));
    }
}

// The handler logs before it runs its callback, so A:0 appears although the object is gone when
// the callback ends. Code that delivers must therefore not touch a handler after its call returns,
// and must still go on to B, which has moved up in the array.
TEST_F(NotificationQueueTest, HandlerDestroyingItselfInItsCallGetsNothingMore)
{
    for (const bool queued : {true, false})
    {
        SCOPED_TRACE(queued ? "queued" : "delivered at once");
        EventLog local;
        auto self = std::make_unique<RecordingHandler>(local, "A");
        RecordingHandler other(local, "B");
        ASSERT_TRUE(manager.AddHandler(self.get()));
        ASSERT_TRUE(manager.AddHandler(&other));
        self->onNotification = [&self](uint32_t) { self.reset(); };
        queue.SetOnDemandHandler(queued ? &onDemand : nullptr);
        Post(QVNS::MNT_Connected);
        Post(QVNS::MNT_NetworkStable);

        // For the round delivered at once the queue is already empty and this does nothing, so
        // both rounds can share the same expectations.
        queue.ProcessQueue();
        EXPECT_EQ(local.Entries(), (Entries{"A:0", "B:0", "B:4"}));
        EXPECT_EQ(manager.GetHandlerCount(), 1u);
        EXPECT_TRUE(manager.RemoveHandler(&other));
    }
}

// The queue catches the exception per call, so B still gets its entry in the same run. The
// delivering mark must be cleared too: if it stayed set, later runs would take themselves for
// nested ones and deliver nothing.
TEST_F(NotificationQueueTest, ExceptionFromAHandlerStopsAtTheQueueAndIsLogged)
{
    TestSupport::LogCapture captured;
    RecordingHandler thrower(log, "A");
    RecordingHandler other(log, "B");
    Register(thrower);
    Register(other);
    thrower.onNotification = [](uint32_t) { throw std::runtime_error("application fault"); };
    queue.SetOnDemandHandler(&onDemand);
    Post(QVNS::MNT_Connected);

    queue.ProcessQueue();
    EXPECT_EQ(log.Entries(), (Entries{"A:0", "B:0"}));
    EXPECT_FALSE(queue.IsDelivering());
    EXPECT_TRUE(captured.Contains("a notification handler threw"));
}

TEST_F(NotificationQueueTest, DeviceDeclarationHoldsOneReferencePerNotificationUntilDelivered)
{
    std::atomic<int> deleted{0};
    auto* device = new FakeRemoteDevice(&core, &deleted);

    manager.PostDeviceDeclaration(&core.moxi, QVNS::kDeviceDeclarationFirst, device);
    EXPECT_EQ(device->GetRefCount(), 1); // no handler: nothing created, no reference taken

    RecordingHandler first(log, "A");
    RecordingHandler second(log, "B");
    Register(first);
    Register(second);
    queue.SetOnDemandHandler(&onDemand);
    manager.PostDeviceDeclaration(&core.moxi, QVNS::kDeviceDeclarationSearch, device);
    // One reference is the creator's and one belongs to each of the two entries. After the
    // creator's release the count is 2 during A's call, 1 during B's, and the device is deleted
    // when the second entry goes.
    EXPECT_EQ(device->GetRefCount(), 3);

    device->Release(); // the creator lets go: the queued notifications keep it
    EXPECT_EQ(deleted.load(), 0);
    queue.ProcessQueue();
    EXPECT_EQ(log.Entries(), (Entries{"A:declared 2", "B:declared 2"}));
    // The device is already deleted here, so the stored pointers may be compared but not followed.
    EXPECT_EQ(first.lastDevice, second.lastDevice);
    EXPECT_EQ(first.lastDeviceReferences, 2);  // both entries still queued or in the call
    EXPECT_EQ(second.lastDeviceReferences, 1); // the first entry already went
    EXPECT_EQ(deleted.load(), 1);
}

TEST_F(NotificationQueueTest, QueuedDeviceIsReleasedWhenItsHandlerIsDestroyed)
{
    std::atomic<int> deleted{0};
    auto* device = new FakeRemoteDevice(&core, &deleted);
    auto handler = std::make_unique<RecordingHandler>(log, "A");
    ASSERT_TRUE(manager.AddHandler(handler.get()));
    queue.SetOnDemandHandler(&onDemand);
    manager.PostDeviceDeclaration(&core.moxi, QVNS::kDeviceDeclarationFirst, device);
    // The queued entry is now the sole owner. Destroying the handler detaches the entry but leaves
    // it in the queue, so the device lives until the queue is processed.
    device->Release();

    handler.reset();
    EXPECT_EQ(deleted.load(), 0); // the entry still holds it, for nobody
    queue.ProcessQueue();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_TRUE(log.Entries().empty());
}

// No on-demand handler is installed, so each post has been delivered when it returns and the
// handler's last fields can be checked straight after it. A null record arrives as kNullEndpoint,
// not as a null pointer. The log prints the warning code in decimal: 0x3000 is 12288.
TEST_F(NotificationQueueTest, EveryPostReachesItsCallbackWithItsFields)
{
    RecordingHandler handler(log, "A");
    Register(handler);
    const QVNS::Endpoint record(3, 0x9100, 0x0100007F, 7, 16);
    const QVNS::DeviceID oldIdentity(14, 1, 0x1234, 0);
    const QVNS::DeviceID newIdentity(14, 1, 0x1235, 0);

    manager.PostNotification(true, &core.moxi, QVNS::MNT_HostKSRFound, &record);
    EXPECT_EQ(handler.lastData, record);
    manager.PostDeviceDiscarded(&core.moxi, oldIdentity, 3);
    EXPECT_EQ(handler.lastIdentity, oldIdentity);
    manager.PostDeviceIdentityChanged(&core.moxi, oldIdentity, newIdentity);
    EXPECT_EQ(handler.lastIdentity, oldIdentity);
    EXPECT_EQ(handler.lastNewIdentity, newIdentity);
    manager.PostWarning(&core.moxi, record, 0x3000, 2, "Trashcan issue", "");
    EXPECT_EQ(handler.lastData, record);
    manager.PostNotification(true, &core.moxi, QVNS::MNT_KSRSearchStarted, nullptr);
    EXPECT_EQ(handler.lastData, QVNS::kNullEndpoint);
    EXPECT_EQ(log.Entries(), (Entries{"A:31", "A:discarded 3", "A:changed",
                                      "A:warning 12288/2 Trashcan issue (null)", "A:30"}));
}

TEST_F(NotificationQueueTest, QueuedWarningKeepsItsOwnCopyOfTheTexts)
{
    RecordingHandler handler(log, "A");
    Register(handler);
    queue.SetOnDemandHandler(&onDemand);
    char title[] = "Task issue";
    char text[] = "no reply";
    manager.PostWarning(&core.moxi, QVNS::kNullEndpoint, 0x3001, 1, title, text);
    // Overwrites the characters but leaves the terminator, so an entry that kept the caller's
    // pointers would print a row of x or y instead of reading past the array.
    std::memset(title, 'x', sizeof title - 1);
    std::memset(text, 'y', sizeof text - 1);
    // Null texts are accepted and must not be copied from; they are logged as (null).
    manager.PostWarning(&core.moxi, QVNS::kNullEndpoint, 0x3001, 1, nullptr, nullptr);

    queue.ProcessQueue();
    EXPECT_EQ(log.Entries(),
              (Entries{"A:warning 12289/1 Task issue no reply", "A:warning 12289/1 (null) (null)"}));
}

// The manager goes at the end of the inner scope while its queue and handler live on. It has to
// undo both registrations at once, and its queued entry must not be delivered although the handler
// still exists.
TEST_F(NotificationQueueTest, DestroyedManagerForgetsItsHandlersAndItsQueuedNotifications)
{
    RecordingHandler handler(log, "A");
    queue.SetOnDemandHandler(&onDemand);
    {
        NotificationManager_MOXI other(queue);
        ASSERT_TRUE(other.AddHandler(&handler));
        ASSERT_TRUE(other.AddHandler(&handler));
        other.PostNotification(true, &core.moxi, QVNS::MNT_Connected, nullptr);
    }
    EXPECT_EQ(handler.GetRegistrationCount(), 0u);
    EXPECT_EQ(handler.GetNotificationQueue(), nullptr);
    queue.ProcessQueue();
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(NotificationQueueTest, HandlerServesOneHostAtATime)
{
    FakeNotificationCore otherCore;
    CNotificationQueue otherQueue(otherCore);
    NotificationManager_MOXI otherManager(otherQueue);
    RecordingHandler handler(log, "A");
    Register(handler);

    // A handler has room for one queue, so a manager on another queue refuses it and changes
    // nothing. Once its last registration is removed it is free to join the other.
    EXPECT_FALSE(otherManager.AddHandler(&handler));
    EXPECT_EQ(otherManager.GetHandlerCount(), 0u);
    EXPECT_EQ(handler.GetRegistrationCount(), 1u);

    EXPECT_TRUE(manager.RemoveHandler(&handler));
    EXPECT_TRUE(otherManager.AddHandler(&handler));
    EXPECT_EQ(handler.GetNotificationQueue(), &otherQueue);
    EXPECT_TRUE(otherManager.RemoveHandler(&handler));
}

// Does without the fixture, whose member order destroys the manager before the queue; here the
// order is the other way round. The handler and manager must both lose their pointer to the queue,
// and a manager without one still has to take a post and be destroyed without effect.
TEST(NotificationQueueLifetimeTest, QueueGoingFirstDropsItsNotificationsAndDetachesItsHandlers)
{
    FakeNotificationCore core;
    EventLog log;
    CountingOnDemandHandler onDemand;
    std::atomic<int> deleted{0};
    RecordingHandler handler(log, "A"); // outlives the queue
    auto queue = std::make_unique<CNotificationQueue>(core);
    auto manager = std::make_unique<NotificationManager_MOXI>(*queue);
    ASSERT_TRUE(manager->AddHandler(&handler));
    queue->SetOnDemandHandler(&onDemand);
    auto* device = new FakeRemoteDevice(&core, &deleted);
    manager->PostDeviceDeclaration(&core.moxi, QVNS::kDeviceDeclarationFirst, device);
    device->Release();

    // The entry owns the last reference to the device, so dropping the undelivered entries is what
    // deletes it.
    queue.reset();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(handler.GetNotificationQueue(), nullptr);
    EXPECT_EQ(manager->GetQueue(), nullptr);
    manager->PostNotification(true, &core.moxi, QVNS::MNT_Connected, nullptr); // detached: posts nothing
    manager.reset();
    EXPECT_TRUE(log.Entries().empty());
}

/** Logs each search result with the request's user value. */
class RecordingFindHandler : public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler
{
  public:
    explicit RecordingFindHandler(EventLog& log) : log_(log) {}
    // Writes the user value, a colon and the status, then a word for each object that came along,
    // as in "77:129 device context". A null request is logged with the user value 0.
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync* request, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext* context) override
    {
        log_.Add(std::to_string(request != nullptr ? request->GetUserData() : 0) + ":" +
                 std::to_string(status) + (device != nullptr ? " device" : "") +
                 (context != nullptr ? " context" : ""));
        // Runs inside the delivery, while the request is still held, so a test can look at the use
        // count as the application would see it.
        if (onReturn)
            onReturn();
    }
    std::function<void()> onReturn;

  private:
    EventLog& log_;
};

// Adds a manager for search results that shares the base fixture's queue. The task is destroyed
// before that queue, so a test has to leave no result waiting when it ends.
class FindReturnTest : public NotificationQueueTest
{
  protected:
    NotificationManager_MOXI_RemoteDevice_Find returns{queue};
    FakeTask task{77};
};

TEST_F(FindReturnTest, QueuedResultHoldsTaskDeviceAndContextUntilDelivered)
{
    RecordingFindHandler handler(log);
    ASSERT_TRUE(returns.SetHandler(&handler));
    EXPECT_EQ(handler.GetRegistrationCount(), 1u);
    EXPECT_STREQ(handler.GetInterfaceName(), "IMOXI_RemoteDevice_Find_AsyncReturnHandler");
    queue.SetOnDemandHandler(&onDemand);
    auto* device = new FakeRemoteDevice(&core);
    auto* context = new FakeEnumerationContext(&core);

    EXPECT_TRUE(returns.PostReturn(true, &task, 129, device, context));
    EXPECT_TRUE(returns.PostReturn(true, &task, 128, nullptr, nullptr));
    // Clearing the handler ends its registration but leaves queued results addressed to it, unlike
    // RemoveHandler on the notification manager, which makes queued entries forget the handler.
    returns.ClearHandler(); // the task posted its last result
    EXPECT_EQ(handler.GetRegistrationCount(), 0u);
    // Each of the two results holds the task once; the device and context came with the first
    // alone, so each has the creator's reference plus one.
    EXPECT_EQ(task.uses.load(), 2);
    EXPECT_EQ(device->GetRefCount(), 2);
    EXPECT_EQ(context->GetRefCount(), 2);

    queue.ProcessQueue(); // still delivered after the handler was cleared
    EXPECT_EQ(log.Entries(), (Entries{"77:129 device context", "77:128"}));
    EXPECT_EQ(task.uses.load(), 0);
    EXPECT_EQ(device->GetRefCount(), 1);
    EXPECT_EQ(context->GetRefCount(), 1);
    EXPECT_EQ(handler.GetNotificationQueue(), nullptr);
    device->Release();
    context->Release();
}

TEST_F(FindReturnTest, NothingIsPostedOrHeldWithoutAHandler)
{
    auto* device = new FakeRemoteDevice(&core);
    // False tells the caller that no callback will follow. No reference was taken, so the
    // creator's is still the sole one.
    EXPECT_FALSE(returns.PostReturn(true, &task, 129, device, nullptr));
    EXPECT_EQ(task.uses.load(), 0);
    EXPECT_EQ(device->GetRefCount(), 1);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    device->Release();
}

TEST_F(FindReturnTest, HandlerDestroyedWhileItsResultIsQueuedIsNeverCalled)
{
    auto handler = std::make_unique<RecordingFindHandler>(log);
    ASSERT_TRUE(returns.SetHandler(handler.get()));
    queue.SetOnDemandHandler(&onDemand);
    auto* device = new FakeRemoteDevice(&core);
    ASSERT_TRUE(returns.PostReturn(true, &task, 129, device, nullptr));
    returns.ClearHandler();

    // The registration already ended with ClearHandler, yet the queued result still points at the
    // handler. Destruction must therefore reach the queue's entries even when the handler is in no
    // manager.
    handler.reset();
    EXPECT_EQ(returns.GetHandler(), nullptr);
    queue.ProcessQueue();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(task.uses.load(), 0);
    EXPECT_EQ(device->GetRefCount(), 1);
    device->Release();
}

// The first argument forbids queueing, which overrides the installed on-demand handler. The task
// is still held during the call, shown by "uses 1", and let go before PostReturn returns.
TEST_F(FindReturnTest, ResultDeliveredAtOnceWithoutQueueing)
{
    RecordingFindHandler handler(log);
    ASSERT_TRUE(returns.SetHandler(&handler));
    handler.onReturn = [this] { log.Add("uses " + std::to_string(task.uses.load())); };
    queue.SetOnDemandHandler(&onDemand);
    EXPECT_TRUE(returns.PostReturn(false, &task, 135, nullptr, nullptr));
    EXPECT_EQ(log.Entries(), (Entries{"77:135", "uses 1"}));
    EXPECT_EQ(task.uses.load(), 0);
    EXPECT_EQ(onDemand.calls.load(), 0);
}

// ClearHandler alone would leave the result deliverable, as an earlier test shows; it is the
// manager's destruction that makes the entry forget its handler. The task must still be released.
TEST_F(FindReturnTest, DestroyedManagerDropsItsQueuedResults)
{
    RecordingFindHandler handler(log);
    queue.SetOnDemandHandler(&onDemand);
    {
        NotificationManager_MOXI_RemoteDevice_Find search(queue);
        ASSERT_TRUE(search.SetHandler(&handler));
        ASSERT_TRUE(search.PostReturn(true, &task, 128, nullptr, nullptr));
        search.ClearHandler();
    }
    queue.ProcessQueue();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(task.uses.load(), 0);
    EXPECT_EQ(handler.GetNotificationQueue(), nullptr);
}

// Unlike the clock tests, this one does not hold the core mutex itself, so posting, registering
// and processing have to take it. Two threads posting 300 times each must give exactly 600 calls
// to the steady handler, with none lost or doubled.
TEST_F(NotificationQueueTest, PostsFromTwoThreadsAreSerialisedByTheCoreLock)
{
    constexpr int kPostsPerThread = 300;
    RecordingHandler handler(log, "A");
    Register(handler);
    std::atomic<int> delivered{0};
    // The counter is atomic because both posting threads increase it.
    handler.onNotification = [&delivered](uint32_t) { ++delivered; };
    // Delivered on the posting thread, under the core lock, as the model does.
    onDemand.onQueued = [this] { queue.ProcessQueue(); };
    queue.SetOnDemandHandler(&onDemand);

    std::atomic<bool> stop{false};
    // A third thread keeps registering and removing a second handler.
    std::thread churn(
        [this, &stop]
        {
            EventLog churnLog;
            RecordingHandler second(churnLog, "B");
            // The round limit bounds the work, and the flag ends it early once the posters are
            // done. Each successful registration is undone in the same round, so the second
            // handler is out of the manager when it is destroyed.
            for (int round = 0; round < 10000 && !stop.load(); ++round)
            {
                if (manager.AddHandler(&second))
                    manager.RemoveHandler(&second);
            }
        });
    auto poster = [this](uint32_t code)
    {
        for (int index = 0; index < kPostsPerThread; ++index)
            Post(code);
    };
    std::thread discovery(poster, QVNS::MNT_KSRSearchStarted);
    std::thread protocol(poster, QVNS::MNT_NetworkStable);
    // The posters are joined before the flag is set, so the registering thread is not told to stop
    // while posts are still being made.
    discovery.join();
    protocol.join();
    stop.store(true);
    churn.join();

    EXPECT_EQ(delivered.load(), 2 * kPostsPerThread);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    // A lower bound, because a post made while the second handler is registered queues an entry
    // for it as well and so makes one more on-demand call.
    EXPECT_EQ(onDemand.calls.load() >= 2 * kPostsPerThread, true);
}

} // namespace
} // namespace QVMOXI
