/*
 * Runs the model against a fake host, checking what it publishes, connects, asks for and stores,
 * without a network. The fixture hands its host to the model through a factory, starts the network
 * and stops it again at the end. Tests list a fake recorder, select it, then play the recorder's
 * part: they take the newest pending request, mark it done and send the reply through the host,
 * which makes the model ask the next thing. The model's state, the recorded outputs and the
 * captured log are then compared. Work that runs on a timer shows only after the message loop has
 * been pumped.
 */
#include "app/model/Morvik.h"

#include "host/core/MOXINotificationCodes.h"
#include "tests/app/model/FakeHost.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using modeltest::FakeHost;
using modeltest::FakeListID;
using modeltest::FakeOutput;
using modeltest::FakeRemoteDevice;
using modeltest::FakeRequest;
using TestSupport::WaitUntil;

// Marks an output without a destination in the vectors of DestinationInputs; the connected inputs
// expected here are 0 to 4, so the two cannot be confused.
constexpr uint16_t kNone = 0xFFFF;

/** The log lines the model writes, for one test. */
struct CapturingLogger : juce::Logger
{
    // JUCE keeps a plain pointer to the current logger and does not own it, so the destructor has
    // to clear it before this object goes.
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        // Lines may be written from a thread other than the one that reads them.
        const juce::ScopedLock scoped(lock);
        lines.add(message);
    }
    // Counts lines, not occurrences: a line that holds the text twice adds 1. The comparison is
    // case-sensitive.
    int CountContaining(const juce::String& part)
    {
        const juce::ScopedLock scoped(lock);
        int n = 0;
        for (const juce::String& line : lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    juce::CriticalSection lock;
    juce::StringArray lines;
};

// Each test gets a started model with no recorder listed. The order of the members matters: they
// are destroyed in reverse, so the model goes first while the lists, devices, host, logger and
// message loop it may still use are alive.
class MorvikHostTest : public ::testing::Test
{
  protected:
    MorvikHostTest()
    {
        // The factory has to be set before StartNetwork, which takes its host from it. It returns
        // the address of a member, so the model may release the host but must not delete it.
        model.SetHostFactory([this] { return &host; });
        model.StartNetwork();
    }
    // Stops before the members go. A test that has already stopped the network itself is fine,
    // since a second stop does nothing.
    ~MorvikHostTest() override { model.StopNetwork(); }

    /** A recorder declared and listed; its entry. */
    MorvikDevice::Ptr Listed(const std::string& name, uint16_t modelCode = 1)
    {
        // The third part of the ID is the position plus one, so the first recorder gets 1 and the
        // second 2, and recorders stay distinct even when tests reuse the name "R".
        devices.push_back(std::make_unique<FakeRemoteDevice>(
            host, QVNS::DeviceID(14, modelCode, static_cast<uint32_t>(devices.size() + 1), 0), name));
        {
            // The lock covers just the announcement and is given up before Refresh.
            const std::lock_guard<std::recursive_mutex> lock(host.mutex);
            model.deviceList.AddDevice(devices.back().get());
        }
        // The entry is looked up after this call, by the address of its remote device, because
        // names repeat between recorders. Null is returned if the list did not take the device in.
        model.deviceList.Refresh();
        for (int i = 0; i < model.deviceList.GetNumDevices(); ++i)
            if (model.deviceList.GetDevice(i)->GetRemoteDevice() == devices.back().get())
                return model.deviceList.GetDevice(i);
        return nullptr;
    }

    // An index out of range throws and fails the test instead of reading past the end. Needs the
    // local device that StartNetwork creates.
    FakeOutput& Output(size_t index) { return *host.localDevice->outputs.at(index); }

    // Gives the input number of the first destination for outputs 0 to 4. With just the second
    // output unconnected the result is {0, kNone, 2, 3, 4}.
    std::vector<uint16_t> DestinationInputs()
    {
        std::vector<uint16_t> inputs;
        for (size_t i = 0; i < 5; ++i)
            inputs.push_back(Output(i).destinations.empty() ? kNone : Output(i).destinations[0].number);
        return inputs;
    }

    /** The newest request of a kind not answered yet. */
    FakeRequest* Newest(FakeRequest::Kind kind, uint16_t property = 0)
    {
        // The last match wins, which relies on Pending listing requests in the order they were
        // made. Property 0 stands for any property.
        FakeRequest* newest = nullptr;
        for (FakeRequest* request : host.Pending(kind))
            if (property == 0 || request->property == property)
                newest = request;
        return newest;
    }

    // Takes a request out of the pending ones. The helpers do this before they answer, because the
    // model may issue its next request from inside the reply and Newest must then find that one.
    void Done(FakeRequest* request) { request->cancelled = true; }

    /** The recorder has none of the next count parameters described; false
        when fewer descriptions were asked. */
    bool AnswerNoData(int count)
    {
        // Each reply makes the model ask for the next parameter, so the loop walks along the
        // chain: for model code 1, a count of 4 passes 0xB000, 0xB001, 0xF00B and 0xD008 and
        // leaves 0xF00A pending.
        for (int i = 0; i < count; ++i)
        {
            FakeRequest* info = Newest(FakeRequest::Kind::ParameterInfo);
            if (info == nullptr)
                return false;
            Done(info);
            host.AnswerNoData(*info);
        }
        return true;
    }

    /** Answers the newest description with a selector list; the list's request. */
    FakeRequest* DescribeAsList(FakeListID& list)
    {
        FakeRequest* info = Newest(FakeRequest::Kind::ParameterInfo);
        if (info == nullptr)
            return nullptr;
        Done(info);
        host.AnswerSelectorInfo(*info, static_cast<uint16_t>(info->parameter.number), &list);
        // Searches by list, not by age, as older list requests may still be open. Null means the
        // model has not asked for this list yet, which some tests expect.
        for (FakeRequest* request : host.Pending(FakeRequest::Kind::ListItems))
            if (request->list == &list)
                return request;
        return nullptr;
    }

    // The reference stays valid when more lists are added, because the vector moves the pointers
    // and not the lists.
    FakeListID& NewList(uint16_t number)
    {
        lists.push_back(std::make_unique<FakeListID>(number));
        return *lists.back();
    }

    // Runs the message loop for about this long, so that timers and posted calls get their turn;
    // without it a delayed refresh would not happen in a test.
    void Pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

    juce::ScopedJuceInitialiser_GUI juce;
    CapturingLogger log;
    FakeHost host;
    std::vector<std::unique_ptr<FakeRemoteDevice>> devices;
    std::vector<std::unique_ptr<FakeListID>> lists; // the model may hold them to its end
    Morvik model;
};

TEST_F(MorvikHostTest, StartNetworkPublishesTheDeviceWithFiveOutputs)
{
    // Fatal on failure, since the next lines dereference the pointer.
    ASSERT_NE(host.localDevice, nullptr);
    EXPECT_EQ(host.localDevice->model, 2);
    EXPECT_EQ(host.localDevice->deviceClass, 0x06800000u);
    EXPECT_EQ(host.localDevice->name, "Morvikon Remote");
    EXPECT_EQ(host.localDevice->userName, "Zorvane");
    const std::vector<std::string> names = {"Status", "Meters", "Controllers", "Files", "Settings"};
    // Has to stop the test on a mismatch: the loop below indexes the outputs by the number of
    // names.
    ASSERT_EQ(host.localDevice->outputs.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(Output(i).name, names[i]);
        EXPECT_EQ(Output(i).type, 0x05000000u);
        EXPECT_TRUE(Output(i).snapshotExcluded);
        EXPECT_EQ(Output(i).handlers.size(), 1u);
    }
    EXPECT_EQ(host.searchOptions, (std::array<uint32_t, 3>{1, 0, 0}));
    EXPECT_NE(host.onDemand, nullptr);
    EXPECT_EQ(host.handlers.size(), 2u); // the model and its device list
    EXPECT_EQ(host.starts, 1);
}

// Output i goes to input i, except that model codes 3 and 4 leave the second output, Meters,
// unconnected. As each case selects another recorder without a reset, it also checks that the
// previous recorder's connections are replaced.
TEST_F(MorvikHostTest, SelectionConnectsTheOutputsByKind)
{
    struct Case
    {
        uint16_t modelCode;
        std::vector<uint16_t> inputs;
    };
    const Case cases[] = {
        {1, {0, 1, 2, 3, 4}},
        {3, {0, kNone, 2, 3, 4}},
        {4, {0, kNone, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.modelCode);
        MorvikDevice::Ptr entry = Listed("R", c.modelCode);
        ASSERT_NE(entry, nullptr);
        model.SelectDevice(entry);
        EXPECT_EQ(DestinationInputs(), c.inputs);
        // The destinations must carry the ID of the recorder listed last; one left over from the
        // case before would differ.
        for (size_t i = 0; i < 5; ++i)
            for (const QVNS::Endpoint& destination : Output(i).destinations)
                EXPECT_EQ(destination.id, devices.back()->id);
        EXPECT_EQ(model.GetSelectedDevice(), entry);
        EXPECT_FALSE(model.IsDemoRunning());
    }
}

TEST_F(MorvikHostTest, DemoModeAfterARecorderClearsEveryDestinationAndReleasesIt)
{
    MorvikDevice::Ptr entry = Listed("R");
    model.SelectDevice(entry);
    // Selecting null is how demo mode is entered; the model then counts as connected although no
    // recorder is.
    model.SelectDevice(nullptr);
    EXPECT_EQ(DestinationInputs(), std::vector<uint16_t>(5, kNone));
    EXPECT_TRUE(model.IsDemoRunning());
    EXPECT_EQ(model.GetSelectedDevice(), nullptr);
    EXPECT_EQ(model.GetDeviceDisplayName(), "Demo");
    EXPECT_TRUE(model.IsConnected());
}

TEST_F(MorvikHostTest, ReselectingTheRecorderRestartsItsCollectorsAndRefresh)
{
    MorvikDevice::Ptr entry = Listed("R");
    model.SelectDevice(entry);
    // The first selection has already made requests and cleared outputs, so the second one is
    // measured against these counts.
    const size_t addressQueries = host.Count(FakeRequest::Kind::Property);
    const size_t descriptions = host.Count(FakeRequest::Kind::ParameterInfo);
    const int clears = Output(0).clears;
    model.SelectDevice(entry);
    EXPECT_GT(host.Count(FakeRequest::Kind::Property), addressQueries);
    // Exactly one more, because the descriptions are asked one at a time and none has been
    // answered here.
    EXPECT_EQ(host.Count(FakeRequest::Kind::ParameterInfo), descriptions + 1);
    EXPECT_EQ(Output(0).clears, clears); // the connections stay
    // The refresh comes from a timer, hence the pumping inside the condition. The checks that
    // follow expect the other outputs to be refreshed in the same go.
    EXPECT_TRUE(WaitUntil([&] {
        Pump(20);
        return Output(0).refreshes > 0;
    }));
    EXPECT_EQ(Output(1).refreshes, 0); // Meters and Files are not asked
    EXPECT_EQ(Output(3).refreshes, 0);
    EXPECT_GT(Output(2).refreshes, 0);
    EXPECT_GT(Output(4).refreshes, 0);
}

TEST_F(MorvikHostTest, StopNetworkWithRequestsPendingLeavesNothingCallingTheModel)
{
    host.answerCancels = true;
    MorvikDevice::Ptr entry = Listed("R");
    model.SelectDevice(entry);
    // Drops the test's own reference, so that the entry is not kept alive across the stop.
    entry = nullptr;
    // Makes sure that a request really is open, or the stop would prove nothing.
    ASSERT_NE(Newest(FakeRequest::Kind::ParameterInfo), nullptr);
    model.StopNetwork();
    EXPECT_EQ(model.GetHost(), nullptr);
    EXPECT_EQ(host.releases, 1);
    EXPECT_EQ(host.onDemand, nullptr);
    EXPECT_TRUE(host.handlers.empty());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(Output(i).handlers.empty());
    EXPECT_EQ(model.deviceList.GetNumDevices(), 0);
    // Proving that something does not happen takes a fixed wait; a condition to wait for does not
    // exist.
    Pump(600); // the refresh timer would have run by now
    EXPECT_EQ(Output(0).refreshes, 0);
    model.StopNetwork(); // nothing without a host
    EXPECT_EQ(host.releases, 1);
}

TEST_F(MorvikHostTest, PropertiesComeOneAfterAnother)
{
    model.SelectDevice(Listed("R"));
    struct Step
    {
        uint16_t property;
        uint32_t status;
        const char* text;
    };
    // The order in which the model asks: 261 for the address, 5 for the MAC address, 257 for the
    // firmware version. Each request can be found only after the one before it has been answered.
    const Step steps[] = {{261, 129, "10.0.0.5"}, {5, 129, "00 11 22 33 44 55"}, {257, 129, "2.1"}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.property);
        FakeRequest* request = Newest(FakeRequest::Kind::Property, step.property);
        ASSERT_NE(request, nullptr);
        Done(request);
        host.AnswerProperty(*request, step.status, step.text);
    }
    EXPECT_EQ(model.state.GetIPAddress(), "10.0.0.5");
    EXPECT_EQ(model.state.macAddress, "00 11 22 33 44 55");
    EXPECT_EQ(model.state.GetFirmwareVersion(), "2.1");
    EXPECT_EQ(log.CountContaining("DPS_FirmwareVersion 2.1"), 1);
}

TEST_F(MorvikHostTest, APropertyTimeOutEndsTheSequence)
{
    model.SelectDevice(Listed("R"));
    FakeRequest* address = Newest(FakeRequest::Kind::Property, 261);
    ASSERT_NE(address, nullptr);
    Done(address);
    host.AnswerProperty(*address, 129, "10.0.0.5");
    FakeRequest* mac = Newest(FakeRequest::Kind::Property, 5);
    ASSERT_NE(mac, nullptr);
    Done(mac);
    // Status 135 plays the time-out, with no text. The model must not go on to 257, so the MAC
    // address and the firmware version both stay empty.
    host.AnswerProperty(*mac, 135, nullptr);
    EXPECT_EQ(Newest(FakeRequest::Kind::Property, 257), nullptr);
    EXPECT_TRUE(model.state.macAddress.isEmpty());
    EXPECT_TRUE(model.state.GetFirmwareVersion().isEmpty());
}

TEST_F(MorvikHostTest, TheDescriptionsFollowTheRecordersKind)
{
    struct Case
    {
        uint16_t modelCode;
        std::vector<uint32_t> numbers;
    };
    const Case cases[] = {
        {1, {0xB000, 0xB001, 0xF00B, 0xD008, 0xF00A, 0xC003, 0xC004}},
        {3, {0xB000, 0xB001, 0xF00B, 0xF00A, 0xC003, 0xC004}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.modelCode);
        model.SelectDevice(Listed("R", c.modelCode));
        std::vector<uint32_t> asked;
        // Ten steps are more than the longest chain of seven, so a model that keeps asking fails
        // the comparison instead of hanging the test.
        for (int step = 0; step < 10; ++step)
        {
            FakeRequest* info = Newest(FakeRequest::Kind::ParameterInfo);
            if (info == nullptr)
                break;
            asked.push_back(info->parameter.number);
            Done(info);
            host.AnswerNoData(*info);
        }
        EXPECT_EQ(asked, c.numbers);
    }
}

TEST_F(MorvikHostTest, OptionListsArriveItemByItem)
{
    model.SelectDevice(Listed("R"));
    FakeListID& clock = NewList(1);
    FakeRequest* items = DescribeAsList(clock);
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->several);
    struct Item
    {
        uint32_t status;
        uint16_t value;
    };
    // Status 131 delivers an item and leaves the next index to be asked; 129 ends the list. Here
    // indexes 0 and 1 store the values 0 and 1, and the end at index 2 with 0xFFFF adds nothing,
    // leaving {0, 1}.
    const Item replies[] = {{131, 0}, {131, 1}, {129, 0xFFFF}};
    uint16_t index = 0;
    for (const Item& reply : replies)
    {
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->firstIndex, index);
        Done(items);
        host.AnswerItem(*items, reply.status, index, reply.value, "x");
        ++index;
        // After an item this is the request for the next index; after the end it is null, which
        // the loop no longer looks at.
        items = Newest(FakeRequest::Kind::ListItems);
    }
    EXPECT_EQ(model.state.clockSourceValues, (juce::Array<int>{0, 1}));
    EXPECT_EQ(model.listCollector.GetListID(Mv_SelectorListCollector::kClockSources), &clock);
    // A reply to no stored request changes nothing.
    FakeRequest stale;
    // Built by hand and not issued by the model, so it matches no request, though its handler and
    // list are real ones. The value 7 would show up as a third entry.
    stale.itemsHandler = &model.listCollector;
    stale.list = &clock;
    host.AnswerItem(stale, 129, 0, 7, "x");
    EXPECT_EQ(model.state.clockSourceValues.size(), 2);
}

TEST_F(MorvikHostTest, ATrackListEndingWithoutItemsAfterANoneValueIsEmpty)
{
    model.SelectDevice(Listed("R"));
    ASSERT_TRUE(AnswerNoData(4)); // clock sources, footswitch, markers, playlist
    FakeListID& tracks = NewList(5);
    FakeRequest* items = DescribeAsList(tracks);
    ASSERT_NE(items, nullptr);
    // Status 2 delivers an item on a request that stays open, so the same request is answered
    // again below. The value 0xFFFF must not become a track, and 128 then ends the list without an
    // item.
    host.AnswerItem(*items, 2, 0, 0xFFFF, "none");
    host.AnswerItem(*items, 128, 0, 0, nullptr);
    EXPECT_TRUE(model.state.trackValues.isEmpty());
    // Tells a list that arrived empty from one that has not arrived.
    EXPECT_TRUE(model.state.trackListReceived);
}

TEST_F(MorvikHostTest, EntryTypesMarkTheBrowsersEntries)
{
    model.SelectDevice(Listed("R"));
    ASSERT_TRUE(AnswerNoData(5));
    FakeListID& entries = NewList(6);
    FakeListID& types = NewList(7);
    EXPECT_EQ(DescribeAsList(entries), nullptr); // entries are fetched with the types
    EXPECT_EQ(DescribeAsList(types), nullptr);   // which follow the entries' end
    FakeRequest* entryItems = Newest(FakeRequest::Kind::ListItems);
    ASSERT_NE(entryItems, nullptr);
    ASSERT_EQ(entryItems->list, &entries);
    // Six entries on one request: indexes 0 to 4 come with status 2, and index 5 ends the list
    // with 129 and still counts as an entry.
    for (uint16_t i = 0; i < 6; ++i)
        host.AnswerItem(*entryItems, i < 5 ? 2 : 129, i, static_cast<uint16_t>(100 + i), "/a/b");
    FakeRequest* typeItems = Newest(FakeRequest::Kind::ListItems);
    ASSERT_NE(typeItems, nullptr);
    ASSERT_EQ(typeItems->list, &types);
    // The value, not the reply's index, chooses the entry: index 0 marks the sixth and index 1 the
    // fourth. Index 2 would lie inside the six entries, but its value points beyond them and must
    // be ignored.
    host.AnswerItem(*typeItems, 2, 0, 0x1003, nullptr);
    host.AnswerItem(*typeItems, 2, 1, 0x0003, nullptr);
    host.AnswerItem(*typeItems, 129, 2, 0x0FFF, nullptr); // beyond the list
    ASSERT_EQ(model.state.browserEntries.size(), 6);
    EXPECT_EQ(model.state.browserEntries[5]->typedValue, 0x1003);
    EXPECT_EQ(model.state.browserEntries[3]->typedValue, 0x0003);
}

TEST_F(MorvikHostTest, NotificationsAreLoggedByName)
{
    // This notification must leave no line, while the unnamed code 2 below is logged as a
    // hexadecimal number.
    host.Notify(QVNS::MNT_KSRSearchStarted);
    EXPECT_EQ(log.CountContaining("Morvik::OnMOXI_Notification"), 0);
    host.Notify(2);
    EXPECT_EQ(log.CountContaining("Morvik::OnMOXI_Notification (0x2)"), 1);
    QVNS::Endpoint found(3, 0x9100, 0x0100007F, 0, 8); // 127.0.0.1 in network byte order
    host.Notify(QVNS::MNT_HostKSRFound, found);
    EXPECT_EQ(log.CountContaining("MNT_HostKSRFound IP:0x7f000001 MOXI_Cnt: 3 MOXI_Cnt_Lim: 8"), 1);
    // Set before the notification, as the address text is expected right after it.
    host.ksrAddress = 0x0100007F;
    host.Notify(QVNS::MNT_Connected);
    EXPECT_EQ(model.GetKSRHostAddressText(), "127.0.0.1");
}

TEST_F(MorvikHostTest, AStableNetworkRefreshesOnlyWhileConnected)
{
    model.SelectDevice(Listed("R"));
    // Lets the refresh of the selection itself finish, so that the count taken next is steady.
    Pump(600); // the selection's refresh
    const int refreshes = Output(0).refreshes;
    host.connected = false;
    host.Notify(QVNS::MNT_NetworkStable);
    Pump(300);
    EXPECT_EQ(Output(0).refreshes, refreshes);
    host.connected = true;
    host.Notify(QVNS::MNT_NetworkStable);
    EXPECT_TRUE(WaitUntil([&] {
        Pump(20);
        return Output(0).refreshes > refreshes;
    }));
}

TEST_F(MorvikHostTest, ReportsComeFromTheSelectedRecordersOutputs)
{
    model.SelectDevice(Listed("R"));
    const QVNS::Endpoint recorder(devices.back()->id, 0);
    // Differs from the recorder just in the device number, 99, so the check has to compare the
    // whole ID.
    const QVNS::Endpoint stranger(QVNS::DeviceID(14, 1, 99, 0), 0);
    QVNS::ParameterID transport;
    transport.kind = 4;
    transport.number = 0xF010;
    const std::lock_guard<std::recursive_mutex> lock(host.mutex);
    Output(0).handlers[0]->OnTextValue(&Output(0), &stranger, &transport, "2", 0);
    // A report taken from the stranger would set the state to 2; the recorder's own "4" is stored
    // as the number 4.
    EXPECT_NE(model.state.transportState, 2);
    Output(0).handlers[0]->OnTextValue(&Output(0), &recorder, &transport, "4", 0);
    EXPECT_EQ(model.state.transportState, 4);
}

TEST_F(MorvikHostTest, CommandsWhileTheRecorderIsAwayAreDropped)
{
    model.SelectDevice(Listed("R"));
    // The recorder disappears while still selected, so the command has a target but no connection.
    devices.back()->present = false;
    EXPECT_FALSE(model.IsConnected());
    // The command is sent only once the selection has settled, so that the drop is due to the
    // missing recorder alone.
    ASSERT_TRUE(WaitUntil([&] { return model.IsSelectionSettled(); }));
    model.SendTransportKey(4);
    EXPECT_EQ(log.CountContaining("dropped: the recorder is not connected"), 1);
}

} // namespace

namespace
{

TEST_F(MorvikHostTest, AChangedListIsAskedAgainAndAnEndlessListEnds)
{
    model.SelectDevice(Listed("R"));
    ASSERT_TRUE(AnswerNoData(5));
    FakeListID& entries = NewList(6);
    EXPECT_EQ(DescribeAsList(entries), nullptr);
    ASSERT_TRUE(AnswerNoData(1)); // no types: the entries are asked by a requery alone
    // Taken after the descriptions, so that the requests caused by the change can be told from
    // earlier ones.
    const size_t asked = host.Count(FakeRequest::Kind::ListItems);
    {
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        FakeListID& other = NewList(9);
        Output(3).handlers[0]->OnSelectorListChanged(&Output(3), &other, 0);
        EXPECT_EQ(host.Count(FakeRequest::Kind::ListItems), asked); // not one of ours
        Output(3).handlers[0]->OnSelectorListChanged(&Output(3), &entries, 0);
    }
    FakeRequest* items = Newest(FakeRequest::Kind::ListItems);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->list, &entries);
    // A recorder that never ends its list: the list ends after the cap.
    for (uint32_t i = 0; i < Mv_SelectorListCollector::kMaximumItems + 10; ++i)
        host.AnswerItem(*items, 2, static_cast<uint16_t>(i), 1, "/x");
    EXPECT_EQ(model.state.browserEntries.size(), static_cast<int>(Mv_SelectorListCollector::kMaximumItems));
    EXPECT_TRUE(items->cancelled);
}

} // namespace

namespace
{

// Loading a song or a playlist, the recorder announces its marker, track and
// playlist lists; each announced list is asked again, a stranger's not.
TEST_F(MorvikHostTest, AnAnnouncedMarkerTrackOrPlaylistListIsAskedAgain)
{
    model.SelectDevice(Listed("R"));
    ASSERT_TRUE(AnswerNoData(2)); // no clock sources, no footswitch modes
    FakeListID& markers = NewList(3);
    FakeListID& playlist = NewList(4);
    FakeListID& tracks = NewList(5);
    // The order must follow the chain of descriptions, where 0xF00B, 0xD008 and 0xF00A come one
    // after another; each description makes the model ask for that list at once.
    for (FakeListID* list : {&markers, &playlist, &tracks})
        ASSERT_NE(DescribeAsList(*list), nullptr) << list->number;
    for (FakeListID* list : {&markers, &playlist, &tracks})
    {
        SCOPED_TRACE(list->number);
        const size_t asked = host.Count(FakeRequest::Kind::ListItems);
        {
            const std::lock_guard<std::recursive_mutex> lock(host.mutex);
            Output(0).handlers[0]->OnSelectorListChanged(&Output(0), list, 0);
        }
        // Exactly one new request. The requests of the first loop are still open, so the newest
        // one has to carry the announced list for the check below to hold.
        EXPECT_EQ(host.Count(FakeRequest::Kind::ListItems), asked + 1);
        FakeRequest* items = Newest(FakeRequest::Kind::ListItems);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->list, list);
    }
}

// A playlist started after the selection changes the playlist items: the
// announced list is asked again, so the home page lists the songs.
TEST_F(MorvikHostTest, AnAnnouncedPlaylistItemListIsAskedAgain)
{
    model.SelectDevice(Listed("R"));
    ASSERT_TRUE(AnswerNoData(3)); // clock sources, footswitch, tracks
    FakeListID& items = NewList(4);
    FakeRequest* first = DescribeAsList(items);
    ASSERT_NE(first, nullptr) << "the playlist items are asked at the selection";
    // Held to the end of the test; the mutex is recursive, so calls on this thread that lock it
    // again do not block.
    const std::lock_guard<std::recursive_mutex> lock(host.mutex);
    // One item with status 2 leaves the first request open, so the change arrives in the middle of
    // the list.
    host.AnswerItem(*first, 2, 0, 1, "Song 1|/a|2|0");
    const size_t asked = host.Count(FakeRequest::Kind::ListItems);
    // Announced through the third output, where the test above uses the first: the list is
    // recognised by its ID, whichever of these outputs brings the news.
    Output(2).handlers[0]->OnSelectorListChanged(&Output(2), &items, 0);
    EXPECT_EQ(host.Count(FakeRequest::Kind::ListItems), asked + 1);
    FakeRequest* again = Newest(FakeRequest::Kind::ListItems);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->list, &items);
}

} // namespace
