/*
 * Drives AvailableDeviceList with a scripted host and checks what the list shows: which devices it
 * takes, what synchronisation role they get, and in what order and under what names they stand.
 * The fixture plays two threads: it calls the list's host callbacks with the host's mutex held,
 * and it acts as the message thread by calling Refresh or running the JUCE loop. A typical test
 * makes a recorder, declares it, answers its status query, refreshes and compares the names. The
 * declaration has to come first, because it is what makes the list send the query that is then
 * answered.
 */
#include "app/model/AvailableDeviceList.h"

#include "host/core/MOXINotificationCodes.h"
#include "tests/app/model/FakeHost.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using modeltest::FakeHost;
using modeltest::FakeRemoteDevice;
using modeltest::FakeRequest;
using TestSupport::WaitUntil;

// Counts change callbacks, so a test can tell one rebuild from several and not just see that
// something changed.
struct CountingListener : AvailableDeviceList::Listener
{
    void OnAvailableDeviceList_ListChanged() override { ++calls; }
    int calls = 0;
};

class AvailableDeviceListTest : public ::testing::Test
{
  protected:
    AvailableDeviceListTest()
    {
        list.SetHost(&host);
        list.AddListener(&listener);
    }
    ~AvailableDeviceListTest() override
    {
        {
            // Stop runs under the core lock here, as it does in the test of Stop itself. After
            // that test this is a second call, on a list whose host is already null.
            const std::lock_guard<std::recursive_mutex> lock(host.mutex);
            list.Stop();
        }
        // The listener is declared after the list and so is destroyed before it; the list must
        // drop its pointer here.
        list.RemoveListener(&listener);
    }

    // Makes a recorder of maker 14 that the fixture owns. With number 0 it takes the count of
    // devices made so far plus one, so the first gets 1 and the second 2, and identities stay
    // distinct within a test. The returned reference survives later calls, since the vector moves
    // only the owning pointers.
    FakeRemoteDevice& Recorder(const std::string& name, uint16_t model = 1, uint32_t number = 0)
    {
        const auto n = number != 0 ? number : static_cast<uint32_t>(devices.size() + 1);
        devices.push_back(std::make_unique<FakeRemoteDevice>(host, QVNS::DeviceID(14, model, n, 0), name));
        return *devices.back();
    }

    /** Declares the recorder, as the host does on the protocol thread. */
    void Declare(FakeRemoteDevice& device)
    {
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        list.OnMOXI_DeviceDeclaration(&host, 0, &device);
    }

    /** Answers the recorder's newest status query with text. */
    void AnswerStatus(FakeRemoteDevice& device, const char* text)
    {
        // Pending gives the oldest request first, so the last match in the loop is the newest
        // query of this device.
        FakeRequest* newest = nullptr;
        for (FakeRequest* request : host.Pending(FakeRequest::Kind::Property))
            if (request->device == &device)
                newest = request;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(newest, nullptr);
        host.AnswerProperty(*newest, 129, text);
        newest->cancelled = true; // answered: no longer pending
    }

    /** The recorder tells its watchers that its status changed, then answers the query. */
    void ChangeStatus(FakeRemoteDevice& device, const char* text)
    {
        {
            const std::lock_guard<std::recursive_mutex> lock(host.mutex);
            // The list is expected to watch each declared proxy exactly once; a second watcher
            // would mean two queries for one change.
            ASSERT_EQ(device.watchers.size(), 1u);
            device.watchers[0]->OnRemoteDevice_Watcher_PropertyChanged(&device, MorvikDevice::kSyncStatusProperty);
        }
        AnswerStatus(device, text);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetNumDevices(); ++i)
        {
            const QVNS::UTF8String name = list.GetDevice(i)->GetDisplayName();
            // A std::string must not be built from a null pointer, so a name without text becomes
            // an empty one.
            names.emplace_back(name.GetText() != nullptr ? name.GetText() : "");
        }
        return names;
    }

    // The order of these members matters, because they are destroyed from last to first: the list
    // goes while the proxies and the host it points to still exist, and JUCE's message manager
    // outlasts them all.
    juce::ScopedJuceInitialiser_GUI juce;
    FakeHost host;
    std::vector<std::unique_ptr<FakeRemoteDevice>> devices;
    AvailableDeviceList list;
    CountingListener listener;
};

TEST_F(AvailableDeviceListTest, KeepsOnlyTheMakersThreeModelsWithTheirKinds)
{
    struct Case
    {
        uint16_t maker, model;
        bool accepted;
        int kind;
    };
    // Maker and model both decide acceptance, but the kind depends on the model alone: 15/1 is
    // refused and still has kind 1, while 14/2 has kind 0.
    const Case cases[] = {{14, 1, true, 1}, {14, 3, true, 2}, {14, 4, true, 3}, {14, 2, false, 0}, {15, 1, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.maker << "/" << c.model);
        devices.push_back(std::make_unique<FakeRemoteDevice>(host, QVNS::DeviceID(c.maker, c.model, 9, 0), "R"));
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        EXPECT_EQ(list.AddDevice(devices.back().get()), c.accepted);
        EXPECT_EQ(MorvikDevice::KindOfModel(c.model), c.kind);
    }
}

TEST_F(AvailableDeviceListTest, ReadsTheSynchronisationStatus)
{
    struct Case
    {
        const char* text;
        uint32_t group;
        int slave, count, role;
    };
    // The text reads group/slave/count. Slave 0 with a count of 2 is a master, and fewer than
    // three numbers clear everything. Slave and count keep only their low byte: 300 - 256 = 44 and
    // 301 - 256 = 45. Group 0 gives no role, though its numbers are kept.
    const Case cases[] = {
        {"3/2/2", 3, 2, 2, MorvikDevice::kSlave},  {"5/0/2", 5, 0, 2, MorvikDevice::kMaster},
        {"abc", 0, 0, 0, MorvikDevice::kNoRole},   {"1/2", 0, 0, 0, MorvikDevice::kNoRole},
        {"", 0, 0, 0, MorvikDevice::kNoRole},      {"1/300/301", 1, 44, 45, MorvikDevice::kSlave},
        // A slave above its group's count is taken as no role.
        {"7/3/2", 0, 0, 0, MorvikDevice::kNoRole}, {"0/1/1", 0, 1, 1, MorvikDevice::kNoRole},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        FakeRemoteDevice& device = Recorder("R");
        Declare(device);
        // Starting as slave 9 of 9 in group 9 makes the cases that expect zeros prove that old
        // values are cleared, not merely never set.
        AnswerStatus(device, "9/9/9"); // a different start for each case
        ChangeStatus(device, c.text);
        list.Refresh();
        MorvikDevice::Ptr found;
        // The entry is searched by its proxy, because placeholders can stand before it: "3/2/2"
        // puts a missing master and slave 1 ahead of the device.
        for (int i = 0; i < list.GetNumDevices(); ++i)
            if (list.GetDevice(i)->GetRemoteDevice() == &device)
                found = list.GetDevice(i);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetSyncGroup(), c.group);
        EXPECT_EQ(found->GetSlaveNumber(), c.slave);
        EXPECT_EQ(found->GetSlaveCount(), c.count);
        EXPECT_EQ(found->GetSyncRole(), c.role);
        device.present = false; // out of the next cases' groups
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        list.Clear();
    }
}

TEST_F(AvailableDeviceListTest, CompletesSynchronisationGroupsWithPlaceholders)
{
    struct Member
    {
        const char* name;
        const char* status;
    };
    struct Case
    {
        const char* title;
        std::vector<Member> members;
        std::vector<std::string> expected;
    };
    // Entries without a group come first, sorted by name, then the groups by number, each with its
    // master before its slaves. Every gap up to the count gets a placeholder: "3/2/2" is slave 2
    // of 2, so the master and slave 1 are filled in. "4/3/2" has no valid role and so stands among
    // the unsynchronised entries.
    const std::vector<Case> cases = {
        {"unsynchronised by name, before a group",
         {{"B", "0/0/0"}, {"C", "3/0/0"}, {"A", "0/0/0"}},
         {"A", "B", "C"}},
        {"a slave alone", {{"S", "3/2/2"}}, {"Unknown Master", "Unknown Slave 1", "S"}},
        {"a master alone", {{"M", "5/0/2"}}, {"M", "Unknown Slave 1", "Unknown Slave 2"}},
        {"a master and its slave replace their placeholders",
         {{"S", "4/1/1"}, {"M", "4/0/1"}},
         {"M", "S"}},
        {"a slave above its count before another group",
         {{"X", "4/3/2"}, {"Y", "6/1/1"}},
         {"X", "Unknown Master", "Y"}},
        {"two groups, the first missing its last slave",
         {{"M1", "2/0/2"}, {"S1", "2/1/2"}, {"M2", "3/0/0"}},
         {"M1", "S1", "Unknown Slave 2", "M2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        {
            const std::lock_guard<std::recursive_mutex> lock(host.mutex);
            // The fixture keeps the recorders of earlier cases, so the list itself must be emptied
            // or their names would show up in this case.
            list.Clear();
        }
        for (const Member& member : c.members)
        {
            FakeRemoteDevice& device = Recorder(member.name);
            Declare(device);
            AnswerStatus(device, member.status);
        }
        list.Refresh();
        EXPECT_EQ(Names(), c.expected);
    }
}

TEST_F(AvailableDeviceListTest, AMasterDeclaredLaterReplacesItsPlaceholder)
{
    FakeRemoteDevice& slave = Recorder("S");
    Declare(slave);
    AnswerStatus(slave, "3/1/1");
    list.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Unknown Master", "S"}));
    FakeRemoteDevice& master = Recorder("M");
    Declare(master);
    // The new master states the same group and count as the slave, so it fills the existing gap
    // and adds no entry.
    AnswerStatus(master, "3/0/1");
    list.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"M", "S"}));
}

TEST_F(AvailableDeviceListTest, ADiscardedRecorderStaysNamedNotPresent)
{
    FakeRemoteDevice& device = Recorder("Studio");
    Declare(device);
    list.Refresh();
    // The proxy has to report its absence before the rebuild, which is when the entry's name is
    // compared.
    device.present = false;
    {
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        list.OnMOXI_DeviceDiscarded(&host, device.id, 0);
    }
    list.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Studio [Not present]"}));
    {
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        // No recorder has number 77, so there is no entry to mark and the call reports false.
        EXPECT_FALSE(list.MarkDeviceDiscarded(QVNS::DeviceID(14, 1, 77, 0)));
    }
}

TEST_F(AvailableDeviceListTest, GettingANameReadsTheProxyAndQueriesNothing)
{
    FakeRemoteDevice& device = Recorder("Studio");
    Declare(device);
    list.Refresh();
    const size_t queries = host.Count(FakeRequest::Kind::Property);
    for (int i = 0; i < 3; ++i)
        list.GetDevice(0)->GetDisplayName();
    EXPECT_EQ(host.Count(FakeRequest::Kind::Property), queries);
    // Only the proxy's field changes, with no notification and no Refresh, so the new name can
    // come only from a fresh read.
    device.name = "Studio B"; // the proxy learnt its name after the declaration
    EXPECT_EQ(Names(), (std::vector<std::string>{"Studio B"}));
    EXPECT_EQ(host.Count(FakeRequest::Kind::Property), queries);
}

TEST_F(AvailableDeviceListTest, OnlyTheStoredRequestsRepliesCount)
{
    FakeRemoteDevice& device = Recorder("R");
    Declare(device);
    ASSERT_GE(host.Pending(FakeRequest::Kind::Property).size(), 1u);
    // Every query cancelled the one before it; a late answer to an old one is ignored.
    FakeRequest& stale = *host.requests.front();
    ASSERT_EQ(stale.kind, FakeRequest::Kind::Property);
    ASSERT_TRUE(stale.cancelled);
    // Had this reply been accepted, the recorder would be slave 1 of group 3 and no longer without
    // a role.
    host.AnswerProperty(stale, 129, "3/1/1");
    list.Refresh();
    EXPECT_EQ(list.GetDevice(0)->GetSyncRole(), MorvikDevice::kNoRole);
}

TEST_F(AvailableDeviceListTest, SearchesForTheMakerAndWalksTheResults)
{
    {
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        list.Search();
    }
    std::vector<FakeRequest*> finds = host.Pending(FakeRequest::Kind::Find);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0]->maker, 14);
    EXPECT_EQ(finds[0]->model, 0xFFFF);
    FakeRemoteDevice& device = Recorder("Found");
    // A device in the answer makes the list ask for the next one within the same callback, so the
    // FindNext is already pending on the following line.
    host.AnswerFind(*finds[0], 129, &device);
    ASSERT_EQ(host.Pending(FakeRequest::Kind::FindNext).size(), 1u);
    // The last answer carries no device, so the walk adds nothing more.
    host.AnswerFind(*host.Pending(FakeRequest::Kind::FindNext)[0], 128, nullptr);
    list.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Found"}));
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(AvailableDeviceListTest, ASearchWithoutConnectionWaitsForTheStableNetwork)
{
    host.connected = false;
    list.Search();
    EXPECT_EQ(host.Count(FakeRequest::Kind::Find), 0u);
    // Regaining the connection alone starts nothing here; the list waits for the notification.
    host.connected = true;
    host.Notify(QVNS::MNT_NetworkStable);
    host.Notify(QVNS::MNT_NetworkStable); // armed once: one search
    // The search is started from the message loop and not inside Notify, so the loop has to run
    // before the request can appear.
    EXPECT_TRUE(WaitUntil([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return host.Count(FakeRequest::Kind::Find) > 0;
    }));
    // Gives a wrongly armed second search time to show itself before the count is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(host.Count(FakeRequest::Kind::Find), 1u);
}

TEST_F(AvailableDeviceListTest, ABurstOfDeclarationsGivesOneRebuild)
{
    for (const char* name : {"A", "B", "C"})
        Declare(Recorder(name));
    EXPECT_TRUE(WaitUntil([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return listener.calls > 0;
    }));
    // All three declarations were made before the loop first ran, so they share one rebuild and
    // one callback.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(AvailableDeviceListTest, StopWithASearchPendingAnswersItsCancelAndRequestsNothing)
{
    // The cancelled search now calls back into the list while Stop is still running, on the same
    // thread and under the same recursive lock.
    host.answerCancels = true;
    list.Search();
    ASSERT_EQ(host.Pending(FakeRequest::Kind::Find).size(), 1u);
    Declare(Recorder("R"));
    list.Refresh();
    const int callsBefore = listener.calls;
    {
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        list.Stop();
    }
    // Stop empties the list and reports that once, before it returns.
    EXPECT_EQ(listener.calls, callsBefore + 1);
    EXPECT_EQ(list.GetNumDevices(), 0);
    EXPECT_EQ(list.GetHost(), nullptr);
    EXPECT_EQ(host.removedHandlers.size(), 1u);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(host.Count(FakeRequest::Kind::Find), 1u); // the cancel's 132 asked no new search
}

TEST_F(AvailableDeviceListTest, EntriesADisconnectionDropsGoOnTheMessageThread)
{
    FakeRemoteDevice& device = Recorder("R");
    Declare(device);
    list.Refresh();
    // A real second thread is used so that the thread which removes the watcher can be told from
    // the one which delivered the notification.
    std::thread protocol([&] { host.Notify(QVNS::MNT_Disconnected); });
    protocol.join();
    // The entries are gone as soon as Notify has returned; only their release, which removes the
    // watcher, waits for the loop.
    EXPECT_EQ(list.GetNumDevices(), 0);
    EXPECT_TRUE(WaitUntil([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return device.watchers.empty();
    }));
    // The fixture set up JUCE on this thread, which makes it the message thread.
    EXPECT_EQ(device.watcherRemovedOn, std::this_thread::get_id());
}

} // namespace
