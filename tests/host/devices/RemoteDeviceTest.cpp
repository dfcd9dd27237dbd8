/*
 * Tests the proxies for remote devices and the collection that keeps them: keepalive rounds, watch
 * requests, watcher notifications, presence, operations and search filters. Tests create proxies
 * under the core lock, move time on with Round and read what a fake host has sent or been told.
 * Notifications pass through the host's queue. With a QueueKeeper installed they wait there until
 * Deliver, and without one they reach the watchers during the post itself. The collection does not
 * keep proxies alive, so a test holds a reference for as long as it needs one.
 */
#include "host/devices/RemoteDevice.h"

#include "net/wire/DeviceSearchRecords.h"
#include "net/wire/MessageCodes.h"
#include "tests/host/core/NotificationTestSupport.h"
#include "tests/host/devices/RemoteDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Ref = QVNS::ObjectRef<CRemoteDevice>;

/** Tells nothing; its presence makes the queue keep what is posted. */
class QueueKeeper : public QVNS::IMOXI_OnDemandNotificationHandler
{
  public:
    void OnMOXI_NotificationQueued(QVNS::IMOXI*) override {}
};

/** Logs "name:event[:value]" for each watcher call. */
class RecordingWatcher : public QVNS::IRemoteDevice_WatcherNotificationHandler
{
  public:
    // The log is held by reference and may be shared, so the calls of several watchers appear in
    // one list in their real order. It must outlive the watcher.
    RecordingWatcher(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void OnRemoteDevice_Watcher_Redeclared(QVNS::IRemoteDevice*) override { log_.Add(name_ + ":redeclared"); }
    void OnRemoteDevice_Watcher_Lost(QVNS::IRemoteDevice*) override { log_.Add(name_ + ":lost"); }
    void OnRemoteDevice_Watcher_DestinationChange(QVNS::IRemoteDevice*, uint16_t id) override
    {
        log_.Add(name_ + ":destination:" + std::to_string(id));
    }
    void OnRemoteDevice_Watcher_SourceChange(QVNS::IRemoteDevice*, uint16_t value) override
    {
        log_.Add(name_ + ":source:" + std::to_string(value));
    }
    void OnRemoteDevice_Watcher_ControllerAssignmentChange(QVNS::IRemoteDevice*, QVNS::Endpoint controller) override
    {
        // Only the endpoint's number is logged; the device identity in it is not checked by these
        // tests.
        log_.Add(name_ + ":controller:" + std::to_string(controller.number));
    }
    void OnRemoteDevice_Watcher_SmartConnectOpenSession(QVNS::IRemoteDevice*, uint16_t value) override
    {
        log_.Add(name_ + ":open:" + std::to_string(value));
    }
    void OnRemoteDevice_Watcher_SmartConnectOperationCompleted(QVNS::IRemoteDevice*, uint16_t value) override
    {
        log_.Add(name_ + ":completed:" + std::to_string(value));
    }
    void OnRemoteDevice_Watcher_PropertyChanged(QVNS::IRemoteDevice*, uint16_t code) override
    {
        log_.Add(name_ + ":property:" + std::to_string(code));
    }

  private:
    EventLog& log_;
    std::string name_;
};

RemoteDeviceDeclaration Declaration(const QVNS::DeviceID& identity)
{
    RemoteDeviceDeclaration declaration;
    declaration.identity = identity;
    declaration.name = QVNS::UTF8String("Recorder");
    return declaration;
}

/** Whether container index of host was the watch request to with mask. */
bool IsWatchRequest(const FakeRemoteDeviceHost& host, size_t index, const QVNS::DeviceID& to, uint16_t mask)
{
    // Entry index of sent and entry index of signals describe the same container, so the two lists
    // must be kept in step. Using at makes a missing container fail the test with an exception
    // instead of reading past the end.
    const SentContainer& sent = host.sent.at(index);
    return sent.destinations.size() == 1 && sent.destinations[0].id == to && sent.source.id == host.own &&
           host.signals.at(index).code == CRemoteDevice::kWatchSignal && host.signals.at(index).value == mask;
}

class RemoteDeviceTest : public ::testing::Test
{
  protected:
    ~RemoteDeviceTest() override
    {
        // The proxies go first, and whatever their release leaves in the queue is processed while
        // collection and host still exist. The members themselves are destroyed only after this
        // body.
        proxies.clear();
        core.Lock();
        host.queue.ProcessQueue();
        core.Unlock();
    }

    Ref NewProxy(const QVNS::DeviceID& identity)
    {
        CCoreLock lock(&core);
        // Adopt takes over the reference that the collection returns, without adding another. The
        // returned Ref is thus the only owner, which
        // TheFinalReleaseTakesTheProxyOutOfTheCollection relies on.
        Ref proxy = Ref::Adopt(collection.NewDeclaredRemoteDevice(Declaration(identity)));
        EXPECT_TRUE(proxy);
        return proxy;
    }

    /** Runs one keepalive round per call at 1000 ms steps; gives what it sent. */
    std::vector<SentContainer> Round()
    {
        // Both lists are cleared together because IsWatchRequest pairs them by index. They stay
        // filled after the round, so a test can look at host as well as at the returned copy.
        host.sent.clear();
        host.signals.clear();
        // A step of 1000 ms is above the 949 ms that must be exceeded, so one call is one full
        // round.
        now += 1000;
        CCoreLock lock(&core);
        collection.Tick(now);
        return host.sent;
    }

    void Deliver()
    {
        // Needed only in tests that install a QueueKeeper; there nothing reaches a watcher before
        // this call.
        CCoreLock lock(&core);
        host.queue.ProcessQueue();
    }

    FakeNotificationCore core;
    // The order of these members matters: host is built from core and collection from host, and
    // proxies are destroyed before the collection they are registered in.
    FakeRemoteDeviceHost host{core};
    CRemoteDeviceCollection collection{host};
    std::vector<Ref> proxies;
    EventLog log;
    uint32_t now = 0;
};

TEST_F(RemoteDeviceTest, EachRoundServicesOneEighthOfTheProxiesInTurn)
{
    struct Case
    {
        uint16_t count;
        size_t perRound;
    };
    // The share is the count divided by 8, rounded down but at least 1: 20 proxies give 2 per
    // round, 7 give 1 and 64 give 8.
    for (const Case& c : {Case{20, 2}, Case{7, 1}, Case{1, 1}, Case{64, 8}})
    {
        SCOPED_TRACE(c.count);
        // Releasing the proxies of the previous case empties the collection; otherwise their count
        // would add to this one.
        proxies.clear();
        for (uint16_t i = 0; i < c.count; ++i)
            proxies.push_back(NewProxy(QVNS::DeviceID(0x0E, 1, 100u + i, 0)));
        const std::vector<SentContainer> sent = Round();
        ASSERT_EQ(sent.size(), 1u) << "one service container, no watch requests";
        EXPECT_EQ(sent[0].destinations.size(), c.perRound);
        EXPECT_EQ(sent[0].source.id, host.own);
    }
}

TEST_F(RemoteDeviceTest, ARoundNeedsMoreThan949Milliseconds)
{
    proxies.push_back(NewProxy(QVNS::DeviceID(0x0E, 1, 1, 0)));
    EXPECT_EQ(Round().size(), 1u);
    CCoreLock lock(&core);
    host.sent.clear();
    // A tick that comes too early must not restart the interval. If it did, the tick at 950 would
    // be only 1 ms into a new one and would send nothing.
    collection.Tick(now + 949);
    EXPECT_TRUE(host.sent.empty());
    collection.Tick(now + 950);
    EXPECT_EQ(host.sent.size(), 1u);
}

TEST_F(RemoteDeviceTest, ASilentDeviceIsReportedOnceAtItsFourthKeepaliveAndAgainOnlyAfterTheCountWraps)
{
    const QVNS::DeviceID silent(0x0E, 1, 5, 0);
    proxies.push_back(NewProxy(silent));
    // With a single proxy each round services it, so rounds and missed keepalives run together.
    // Three are still tolerated.
    for (int round = 1; round <= 3; ++round)
        Round();
    EXPECT_TRUE(host.silent.empty());
    Round();
    ASSERT_EQ(host.silent.size(), 1u);
    EXPECT_EQ(host.silent[0], silent);
    // Rounds 5 to 259 stay quiet because the report is made when the count equals 4, not whenever
    // it is above. The 8-bit count returns to 0 at round 256 and reaches 4 again at round 260.
    for (int round = 5; round <= 256 + 3; ++round)
        Round();
    EXPECT_EQ(host.silent.size(), 1u);
    Round(); // the 8-bit count reaches 4 again
    EXPECT_EQ(host.silent.size(), 2u);
}

TEST_F(RemoteDeviceTest, HearingTheDeviceRestartsItsMissedCount)
{
    const QVNS::DeviceID id(0x0E, 1, 5, 0);
    proxies.push_back(NewProxy(id));
    for (int round = 0; round < 3; ++round)
        Round();
    {
        CCoreLock lock(&core);
        // Sets the missed count back to zero. Without this, the first of the next three rounds
        // would already be the fourth miss; now the report comes at the fourth round after it.
        collection.MarkPresent(id);
    }
    for (int round = 0; round < 3; ++round)
        Round();
    EXPECT_TRUE(host.silent.empty());
    Round();
    EXPECT_EQ(host.silent.size(), 1u);
}

TEST_F(RemoteDeviceTest, OnlyWatchedPresentProxiesRepeatTheirWatchRequest)
{
    RecordingWatcher watcher(log, "w");
    const QVNS::DeviceID watched(0x0E, 1, 1, 0), lost(0x0E, 1, 2, 0), plain(0x0E, 1, 3, 0);
    proxies = {NewProxy(watched), NewProxy(lost), NewProxy(plain)};
    proxies[0]->AddWatcher(0x10, &watcher);
    proxies[1]->AddWatcher(0x01, &watcher);
    {
        CCoreLock lock(&core);
        collection.MarkLost(lost);
    }
    // One container is the keepalive and comes first; the other is the watch request at index 1.
    // The lost proxy keeps its watcher but asks for nothing, and the plain one has no mask.
    ASSERT_EQ(Round().size(), 2u);
    EXPECT_TRUE(IsWatchRequest(host, 1, watched, 0x10));
    proxies[0]->RemoveWatcher(&watcher);
    EXPECT_EQ(proxies[0]->GetWatchMask(), 0);
    EXPECT_EQ(Round().size(), 1u) << "the last watcher gone, no request repeats";
    // With a null own device there is no source to send a watch request from, so only the
    // keepalive container remains.
    host.own = QVNS::DeviceID();
    proxies[0]->AddWatcher(0x10, &watcher);
    EXPECT_EQ(Round().size(), 1u) << "no own device, no watch request";
}

TEST_F(RemoteDeviceTest, AddWatcherSendsTheWidenedMaskFromTheOwnDeviceEvenWithoutAHandler)
{
    const QVNS::DeviceID id(0x0E, 1, 9, 0);
    proxies.push_back(NewProxy(id));
    // Clears away anything sent while the proxy was made, so index 0 is the first watch request.
    host.sent.clear();
    proxies[0]->AddWatcher(0x01, nullptr);
    proxies[0]->AddWatcher(0x10, nullptr);
    EXPECT_EQ(proxies[0]->GetWatchMask(), 0x11);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_TRUE(IsWatchRequest(host, 0, id, 0x01));
    // The second request carries the combined mask, 0x01 with 0x10 giving 0x11, and not just the
    // bit that was added.
    EXPECT_TRUE(IsWatchRequest(host, 1, id, 0x11));
}

TEST_F(RemoteDeviceTest, WatchersHearTheirMasksChangesAndAlwaysLossAndReturn)
{
    QueueKeeper keeper;
    // Keeps the posted events in the queue, so the whole sequence is delivered in one go and the
    // order can be compared.
    host.queue.SetOnDemandHandler(&keeper);
    RecordingWatcher properties(log, "p"), everything(log, "e");
    const QVNS::DeviceID id(0x0E, 1, 9, 0);
    proxies.push_back(NewProxy(id));
    proxies[0]->AddWatcher(0x10, &properties);
    // The proxy's mask becomes 0x10 with 0x1F, which is 0x1F. That is why the first watcher, which
    // asked for 0x10 alone, is expected to hear the destination and source changes too.
    proxies[0]->AddWatcher(0x1F, &everything);
    {
        CCoreLock lock(&core);
        collection.PostDestinationChange(id, 0xFFFF);
        collection.PostSourceChange(id, 2);
        collection.PostControllerAssignmentChange(id, QVNS::Endpoint(id, 7));
        collection.PostSmartConnectOpenSession(id, 3);
        collection.PostSmartConnectOperationCompleted(id, 4);
        collection.PostPropertyChanged(id, 5);
        // No proxy has sub-device 1, so value 6 must not appear in the expected list.
        collection.PostPropertyChanged(QVNS::DeviceID(0x0E, 1, 9, 1), 6); // another sub-device
        collection.MarkLostByRoot(id.GetRootDeviceID());
        collection.MarkRedeclared(id);
    }
    Deliver();
    // The mask of the proxy is the OR of both watchers' masks: every watcher
    // of a proxy hears what the proxy watches.
    const std::vector<std::string> expected = {
        "p:destination:65535", "e:destination:65535", "p:source:2",    "e:source:2",   "p:controller:7",
        "e:controller:7",      "p:open:3",            "e:open:3",      "p:completed:4", "e:completed:4",
        "p:property:5",        "e:property:5",        "p:lost",        "e:lost",        "p:redeclared",
        "e:redeclared"};
    EXPECT_EQ(log.Entries(), expected);
    // The keeper is local to this test, while the queue lives on and is processed again in the
    // fixture's destructor. It must be unhooked before it goes out of scope.
    host.queue.SetOnDemandHandler(nullptr);
}

TEST_F(RemoteDeviceTest, APropertyWatcherHearsNoDestinationChange)
{
    RecordingWatcher watcher(log, "w");
    const QVNS::DeviceID id(0x0E, 1, 9, 0);
    proxies.push_back(NewProxy(id));
    // This is the proxy's only watcher, so its mask stays 0x10 and lets just the property change
    // through.
    proxies[0]->AddWatcher(0x10, &watcher);
    CCoreLock lock(&core);
    collection.PostDestinationChange(id, 1);
    collection.PostPropertyChanged(id, 5);
    // No keeper is installed, so the log can be read straight after posting, without Deliver.
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"w:property:5"});
}

TEST_F(RemoteDeviceTest, ARemovedWatcherHearsNothingOfWhatWasQueuedForIt)
{
    QueueKeeper keeper;
    host.queue.SetOnDemandHandler(&keeper);
    RecordingWatcher watcher(log, "w");
    const QVNS::DeviceID id(0x0E, 1, 9, 0);
    proxies.push_back(NewProxy(id));
    proxies[0]->AddWatcher(0x10, &watcher);
    {
        CCoreLock lock(&core);
        collection.PostPropertyChanged(id, 5);
    }
    // Removal has to drop the entry already waiting in the queue, or the delivery below would
    // still call a watcher that has been taken off.
    proxies[0]->RemoveWatcher(&watcher);
    Deliver();
    EXPECT_TRUE(log.Entries().empty());
    host.queue.SetOnDemandHandler(nullptr);
}

TEST_F(RemoteDeviceTest, RemovingAWatcherTwiceFromOneProxyKeepsItsRegistrationWithAnother)
{
    RecordingWatcher watcher(log, "w");
    const QVNS::DeviceID a(0x0E, 1, 1, 0), b(0x0E, 1, 2, 0);
    proxies = {NewProxy(a), NewProxy(b)};
    proxies[0]->AddWatcher(0x10, &watcher);
    proxies[1]->AddWatcher(0x10, &watcher);
    proxies[0]->RemoveWatcher(&watcher);
    // The second removal finds nothing on this proxy and must leave the count alone. It went from
    // 2 to 1 with the first; a further step to 0 would cut the watcher off from the queue although
    // the other proxy still uses it.
    proxies[0]->RemoveWatcher(&watcher);
    EXPECT_EQ(watcher.GetRegistrationCount(), 1u);
    EXPECT_NE(watcher.GetNotificationQueue(), nullptr);
    CCoreLock lock(&core);
    collection.PostPropertyChanged(b, 8);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"w:property:8"});
}

TEST_F(RemoteDeviceTest, TwoProxiesOfOneIdentityEachHearADiscardTwice)
{
    RecordingWatcher first(log, "1"), second(log, "2");
    const QVNS::DeviceID id(0x0E, 1, 9, 0);
    proxies = {NewProxy(id), NewProxy(id)};
    // A mask of 0 asks for no changes, yet loss is reported regardless of the mask.
    proxies[0]->AddWatcher(0, &first);
    proxies[1]->AddWatcher(0, &second);
    CCoreLock lock(&core);
    EXPECT_TRUE(collection.MarkLostByRoot(id));
    // Each of the two matching proxies sets off a notice to the watchers of both, so two times two
    // calls arrive, in the order 1, 2, 1, 2.
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"1:lost", "2:lost", "1:lost", "2:lost"}));
    EXPECT_FALSE(collection.MarkLostByRoot(id)) << "already lost";
}

TEST_F(RemoteDeviceTest, PresenceFollowsTheLostMark)
{
    const QVNS::DeviceID root(0x0E, 1, 9, 0), sub(0x0E, 1, 9, 2);
    proxies = {NewProxy(root), NewProxy(sub)};
    CCoreLock lock(&core);
    // Marks the exact identity only: the root with the same device number stays present.
    EXPECT_TRUE(collection.MarkLost(sub));
    EXPECT_TRUE(proxies[0]->IsPresent());
    EXPECT_FALSE(proxies[1]->IsPresent());
    collection.MarkPresent(sub);
    EXPECT_TRUE(proxies[1]->IsPresent());
    // Only the return from lost to present leads to a declaration, and the host is given the
    // existing proxy rather than a new one.
    ASSERT_EQ(host.declared.size(), 1u) << "a lost device heard again is declared";
    EXPECT_EQ(host.declared[0], proxies[1].Get());
    collection.MarkAllLost();
    EXPECT_FALSE(proxies[0]->IsPresent());
    // A lost proxy answers kLost for an operation, even with a null endpoint.
    EXPECT_EQ(proxies[1]->AddDestination(1, nullptr), CRemoteDevice::kLost);
    collection.UpdateFromDeclaration(Declaration(root));
    EXPECT_TRUE(proxies[0]->IsPresent());
    EXPECT_FALSE(proxies[1]->IsPresent()) << "the exact identity only";
    // Given the root, this renumbers the sub-device as well, although that proxy is lost at this
    // point: 9 with sub-number 2 becomes 10 with sub-number 2.
    collection.ChangeIdentity(root, QVNS::DeviceID(0x0E, 1, 10, 0));
    EXPECT_EQ(proxies[1]->GetDeviceID(), QVNS::DeviceID(0x0E, 1, 10, 2)) << "the sub-number stays";
    // Find returns a reference that the caller owns, so it is adopted here and released at the end
    // of the test.
    Ref found = Ref::Adopt(collection.Find(QVNS::DeviceID(0x0E, 1, 10, 0)));
    EXPECT_EQ(found.Get(), proxies[0].Get());
}

TEST_F(RemoteDeviceTest, DestinationOperationsCheckTheirEndpoints)
{
    proxies.push_back(NewProxy(QVNS::DeviceID(0x0E, 1, 9, 0)));
    const QVNS::Endpoint zero(QVNS::DeviceID(), 4);
    const QVNS::Endpoint good(QVNS::DeviceID(0x0E, 2, 3, 0), 4);
    host.sent.clear();
    // A null device identity is what gets the endpoint refused; its number 4 does not help.
    // Nothing is sent in that case.
    EXPECT_EQ(proxies[0]->AddDestination(1, &zero), CRemoteDevice::kNoDestination);
    // One bad endpoint out of the two is enough to refuse the whole replacement.
    EXPECT_EQ(proxies[0]->ReplaceDestination(1, &good, &zero), CRemoteDevice::kNoDestination);
    EXPECT_EQ(proxies[0]->RemoveDestination(1, &zero), CRemoteDevice::kNoDestination);
    EXPECT_TRUE(host.sent.empty());
    // The recording variant does not make this check and sends even with a null identity. Together
    // with the good destination below, that makes two containers.
    EXPECT_EQ(proxies[0]->AddRecordingDestination(1, &zero), CRemoteDevice::kSent);
    EXPECT_EQ(proxies[0]->AddDestination(1, &good), CRemoteDevice::kSent);
    EXPECT_EQ(host.sent.size(), 2u);
    host.sendResult = false;
    EXPECT_EQ(proxies[0]->ClearAllDestinations(true), CRemoteDevice::kNotSent);
    host.learning = true;
    // Sending is still set to fail here, yet the answer is kLearning, so the learning state takes
    // precedence over the send result.
    EXPECT_EQ(proxies[0]->Learn(1, 2), CRemoteDevice::kLearning);
}

TEST_F(RemoteDeviceTest, GenericChangeSendsDashesForSlashesAndStoresTheGroupMask)
{
    proxies.push_back(NewProxy(QVNS::DeviceID(0x0E, 1, 9, 0)));
    host.sent.clear();
    // A null name is refused before the group mask is stored: the 5 passed here leaves it at 0.
    EXPECT_EQ(proxies[0]->GenericChange(nullptr, 0, 0, 5), CRemoteDevice::kNoName);
    EXPECT_EQ(proxies[0]->GetGroupMask(), 0u);
    // Both kinds of slash are replaced by dashes, and the mask is stored along with the successful
    // send.
    EXPECT_EQ(proxies[0]->GenericChange("a/b\\c", 1, 7, 5), CRemoteDevice::kSent);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(proxies[0]->GetGroupMask(), 5u);
    EXPECT_EQ(proxies[0]->GenericChange("", 0, 0, 9), CRemoteDevice::kSent);
    EXPECT_EQ(proxies[0]->GetGroupMask(), 9u);
    EXPECT_EQ(host.names, (std::vector<std::string>{"a-b-c", "(none)"}));
}

TEST_F(RemoteDeviceTest, ASmartConnectWithoutHandlerStartsNothing)
{
    proxies.push_back(NewProxy(QVNS::DeviceID(0x0E, 1, 9, 0)));
    EXPECT_EQ(proxies[0]->SmartConnect(0, nullptr, nullptr, 0), nullptr);
}

TEST_F(RemoteDeviceTest, TheArrayRefusesAnEntryWhenFull)
{
    proxies.push_back(NewProxy(QVNS::DeviceID(0x0E, 1, 9, 0)));
    CCoreLock lock(&core);
    // Adding one proxy over and over is allowed; duplicates are not filtered out. NewProxy has
    // already made the first entry, so the loop adds one fewer than the limit.
    while (collection.GetCount() < CRemoteDeviceCollection::kCapacityLimit)
        ASSERT_TRUE(collection.Add(proxies[0].Get()));
    EXPECT_FALSE(collection.Add(proxies[0].Get()));
    EXPECT_EQ(collection.GetCount(), 0xFFFF);
    // One call takes out all the entries for this proxy, so the count drops from 0xFFFF to 0 and
    // there is room again.
    collection.Remove(proxies[0].Get());
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_TRUE(collection.Add(proxies[0].Get()));
}

TEST_F(RemoteDeviceTest, TheFinalReleaseTakesTheProxyOutOfTheCollection)
{
    Ref proxy = NewProxy(QVNS::DeviceID(0x0E, 1, 9, 0));
    EXPECT_EQ(collection.GetCount(), 1);
    // This was the last reference. Had the collection held one of its own, the proxy would have
    // survived and the count would still be 1.
    proxy.Reset();
    EXPECT_EQ(collection.GetCount(), 0);
}

// --- MatchesFilter -------------------------------------------------------------------

struct FilterCase
{
    // Also becomes the last part of the test's name, so it must be unique in the table and use
    // only letters, digits and underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Each changes
    // only the fields its case is about.
    void (*adjust)(QVG::DeviceSearchFilter&);
    bool matches;
};

// RemoteDeviceTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MatchesFilterTest : public RemoteDeviceTest, public ::testing::WithParamInterface<FilterCase>
{
};

/** A filter that lets everything through in mode 0. */
QVG::DeviceSearchFilter OpenFilter()
{
    QVG::DeviceSearchFilter filter;
    filter.mode = 0;
    filter.firstIdentity = QVNS::DeviceID(0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFF);
    // Every pair is opened, so a rejection in the table comes from the field its case has changed.
    // The first word holds the required bits and the second the excluded ones.
    for (QVG::FilterMaskPair* pair : {&filter.aggregateFlags, &filter.aggregateInputFlags, &filter.aggregateOutputFlags,
                                      &filter.deviceFlags, &filter.inputFlags, &filter.outputFlags, &filter.typeFlags})
        *pair = QVG::FilterMaskPair{0xFFFFFFFF, 0};
    filter.deviceClass = QVG::DeviceSearchFilter::kAnyClass;
    filter.minimumSubDevice = 0;
    filter.maximumSubDevice = 0xFFFF;
    return filter;
}

TEST_P(MatchesFilterTest, Table)
{
    const FilterCase& c = GetParam();
    // The device under test is sub-device 2 of device 9, with the root as its parent. The table
    // entries are chosen against these identities and flag words.
    RemoteDeviceDeclaration declaration = Declaration(QVNS::DeviceID(0x0E, 1, 9, 2));
    declaration.parent = QVNS::DeviceID(0x0E, 1, 9, 0);
    declaration.words.deviceType = 0x00230001; // class 0x023, flag bit 0
    declaration.words.deviceFlags = 0x4;
    declaration.words.outputFlags = 0x10;
    CRemoteDevice* raw = nullptr;
    {
        CCoreLock lock(&core);
        raw = collection.NewDeclaredRemoteDevice(declaration);
    }
    Ref proxy = Ref::Adopt(raw);
    ASSERT_TRUE(proxy);
    QVG::DeviceSearchFilter filter = OpenFilter();
    c.adjust(filter);
    EXPECT_EQ(proxy->MatchesFilter(&filter), c.matches);
}

// One shared required bit is enough: 0x6 against device flags 0x4 passes, 0x1 fails. One excluded
// bit rejects. The class is compared without the low type bits, so 0x00230000 fits type
// 0x00230001. Type flags are tested with the class bits masked off, which is why requiring
// 0x00200000 fails although the type has that bit. Only the low byte of the mode counts, so 0x0100
// acts as mode 0, while mode 4 matches nothing.
INSTANTIATE_TEST_SUITE_P(
    RemoteDevice, MatchesFilterTest,
    ::testing::Values(
        FilterCase{"open", [](QVG::DeviceSearchFilter&) {}, true},
        FilterCase{"mode0_exact", [](QVG::DeviceSearchFilter& f) { f.firstIdentity = QVNS::DeviceID(0x0E, 1, 9, 2); }, true},
        FilterCase{"mode0_other_number", [](QVG::DeviceSearchFilter& f) { f.firstIdentity.device = 8; }, false},
        FilterCase{"mode1_root_only", [](QVG::DeviceSearchFilter& f) { f.mode = 1; }, false},
        FilterCase{"mode2_root_matches_sub", [](QVG::DeviceSearchFilter& f) {
                       // Mode 2 compares root identities, so the filter's sub-number 0 still fits
                       // sub-device 2.
                       f.mode = 2;
                       f.firstIdentity = QVNS::DeviceID(0x0E, 1, 9, 0);
                   }, true},
        FilterCase{"mode3_parent", [](QVG::DeviceSearchFilter& f) {
                       // Mode 3 compares the filter's identity with the declared parent and not
                       // with the device itself.
                       f.mode = 3;
                       f.firstIdentity = QVNS::DeviceID(0x0E, 1, 9, 0);
                   }, true},
        FilterCase{"mode3_other_parent", [](QVG::DeviceSearchFilter& f) {
                       f.mode = 3;
                       f.firstIdentity = QVNS::DeviceID(0x0E, 1, 8, 0);
                   }, false},
        FilterCase{"mode_high_byte_ignored", [](QVG::DeviceSearchFilter& f) { f.mode = 0x0100; }, true},
        FilterCase{"mode4_none", [](QVG::DeviceSearchFilter& f) { f.mode = 4; }, false},
        FilterCase{"class_matches", [](QVG::DeviceSearchFilter& f) { f.deviceClass = 0x00230000; }, true},
        FilterCase{"class_differs", [](QVG::DeviceSearchFilter& f) { f.deviceClass = 0x00240000; }, false},
        FilterCase{"sub_below_minimum", [](QVG::DeviceSearchFilter& f) { f.minimumSubDevice = 3; }, false},
        FilterCase{"sub_at_maximum", [](QVG::DeviceSearchFilter& f) { f.maximumSubDevice = 2; }, true},
        FilterCase{"required_shares_bit", [](QVG::DeviceSearchFilter& f) { f.deviceFlags.required = 0x6; }, true},
        FilterCase{"required_misses", [](QVG::DeviceSearchFilter& f) { f.deviceFlags.required = 0x1; }, false},
        FilterCase{"excluded_hits", [](QVG::DeviceSearchFilter& f) { f.outputFlags.excluded = 0x10; }, false},
        FilterCase{"type_required_bit", [](QVG::DeviceSearchFilter& f) { f.typeFlags.required = 0x1; }, true},
        FilterCase{"type_class_bits_masked", [](QVG::DeviceSearchFilter& f) { f.typeFlags.required = 0x00200000; }, false},
        FilterCase{"type_excluded_all", [](QVG::DeviceSearchFilter& f) { f.typeFlags.excluded = 0xFFFFFFFF; }, false}),
    [](const ::testing::TestParamInfo<FilterCase>& param) { return std::string(param.param.name); });

TEST_F(RemoteDeviceTest, ALostDeviceNeverMatches)
{
    const QVNS::DeviceID id(0x0E, 1, 9, 0);
    proxies.push_back(NewProxy(id));
    const QVG::DeviceSearchFilter filter = OpenFilter();
    // The same filter passes before the loss, so the later rejection can only come from the lost
    // mark.
    EXPECT_TRUE(proxies[0]->MatchesFilter(&filter));
    CCoreLock lock(&core);
    collection.MarkLost(id);
    EXPECT_FALSE(proxies[0]->MatchesFilter(&filter));
}

} // namespace
} // namespace test
} // namespace QVMOXI

namespace QVMOXI
{
namespace test
{
namespace
{

TEST_F(RemoteDeviceTest, TheMachineAddressTellsTheServingManager)
{
    RemoteDeviceDeclaration declaration = Declaration(QVNS::DeviceID(0x0E, 1, 9, 0));
    declaration.machineAddress.SetIPv4(0x0100007F, 0x6CA7); // 127.0.0.1, as stored
    CRemoteDevice* raw = nullptr;
    {
        CCoreLock lock(&core);
        raw = collection.NewDeclaredRemoteDevice(declaration);
    }
    Ref proxy = Ref::Adopt(raw);
    ASSERT_TRUE(proxy);
    const QVNS::UTF8String text = proxy->GetMachineAddressText();
    ASSERT_NE(text.GetText(), nullptr);
    // The text is a dump of the stored bytes, two hex digits and a space for each, including a
    // space at the end. Both numbers appear low byte first: 0x0100007F as 7f 00 00 01 and 0x6CA7
    // as a7 6c.
    EXPECT_EQ(std::string(text.GetText()), "7f 00 00 01 a7 6c ");
    EXPECT_FALSE(proxy->IsOnLocalMachine()) << "this host's manager is not known";
    // The proxy counts as local when its declared address equals the one the host holds. The
    // comparison is made on each call, so changing the host's address changes the answer at once.
    host.ksrAddress = declaration.machineAddress;
    EXPECT_TRUE(proxy->IsOnLocalMachine());
    // A single differing byte, 02 in place of 01, is enough to make the proxy remote.
    host.ksrAddress.SetIPv4(0x0200007F, 0x6CA7);
    EXPECT_FALSE(proxy->IsOnLocalMachine());
}

} // namespace
} // namespace test
} // namespace QVMOXI
