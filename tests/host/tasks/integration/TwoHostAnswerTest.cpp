// Two real hosts through the network-manager stand-in on 127.0.0.1: A finds
// a device of B by maker and model and asks it about itself; B answers
// through its answering processes.

#include "host/core/ComputerMOXI.h"
#include "host/core/MOXICore.h"
#include "host/devices/IInput.h"
#include "host/devices/IOutput.h"
#include "host/devices/Input.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/Lists.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "host/tasks/SnapshotTasks.h"
#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "net/types/BinaryData.h"
#include "tests/host/tasks/integration/TwoHostFixture.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using namespace std::chrono_literals;
using TestSupport::StandInRunner;
using TestSupport::WaitUntil;

// Each test creates B's device with this model, while StartAndFind searches for the maker and
// model read back from that device's ID.
constexpr uint16_t kModel = 0x0203;
// Appears in hexadecimal behind the device's name: "Deck B" with number 0x51 is answered as "Deck
// B.51".
constexpr uint32_t kDeviceNumber = 0x51;
constexpr uint16_t kTextProperty = 300;
constexpr uint16_t kNumericProperty = 301;
constexpr uint16_t kBinaryProperty = 302;
constexpr uint32_t kBinarySize = 3000;

// Building a std::string from a null pointer is undefined, so a null text becomes "(null)" and
// shows up as an ordinary mismatch in the expected lines.
std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

/** Every answer A receives, as lines, from the protocol thread. */
class Answers final : public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetName_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_WatcherNotificationHandler
{
  public:
    void OnRemoteDevice_GetParameterInfo_Modifier_Return(QVNS::IAsync*, const QVNS::SectionID*,
                                                         const QVNS::ParameterID*, const char* name, QVNS::IListID*,
                                                         uint16_t, const char*, const char*, const char*, uint32_t,
                                                         uint16_t, uint16_t, uint16_t) override
    {
        Add("modifier " + Text(name));
    }
    void OnRemoteDevice_GetParameterInfo_Selector_Return(QVNS::IAsync*, const QVNS::SectionID*,
                                                         const QVNS::ParameterID* parameter, const char* name,
                                                         QVNS::IListID* indexList, uint16_t, QVNS::IListID* list,
                                                         uint16_t, uint16_t, uint16_t count) override
    {
        // Locks here instead of calling Add, which would take the same non-recursive mutex again.
        // The list and its line are stored under one lock, so a test that has counted the line
        // also finds the list.
        std::lock_guard<std::mutex> lock(mutex_);
        selectorList_ = QVNS::ObjectRef<QVNS::IListID>::Share(list);
        // The number is printed in decimal, so parameter 0xB000 reads "45056"; " indexed" appears
        // only when the parameter came with an index list.
        lines_.push_back("selector parameter " + Text(name) + " " + std::to_string(parameter->GetParameterNumber()) +
                         (indexList != nullptr ? " indexed" : "") + " items " + std::to_string(count));
    }
    void OnRemoteDevice_GetParameterInfo_Text_Return(QVNS::IAsync*, const QVNS::SectionID*, const QVNS::ParameterID*,
                                                     const char* name, QVNS::IListID*, uint16_t, uint16_t,
                                                     uint16_t) override
    {
        Add("text parameter " + Text(name));
    }
    void OnRemoteDevice_GetParameterInfo_NoData_Return(QVNS::IAsync*, const QVNS::SectionID*) override
    {
        // A query that matches nothing still adds a line, so waiting by line count works for
        // misses as well.
        Add("no parameter");
    }
    void OnRemoteDevice_GetParameterPath_Return(QVNS::IAsync*, uint32_t status, const QVNS::ParameterID*,
                                                const char* path) override
    {
        Add("path " + std::to_string(status) + " " + Text(path));
    }
    /** The selector list of the last selector description, with a reference for the caller. */
    QVNS::ObjectRef<QVNS::IListID> SelectorList()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The caller gets a reference of its own, taken under the lock, so a later Clear or a new
        // selector description cannot pull the list away from it.
        return QVNS::ObjectRef<QVNS::IListID>::Share(selectorList_.Get());
    }
    void OnRemoteDevice_Watcher_PropertyChanged(QVNS::IRemoteDevice*, uint16_t code) override
    {
        Add("changed " + std::to_string(code));
    }
    void OnRemoteDevice_Watcher_DestinationChange(QVNS::IRemoteDevice*, uint16_t value) override
    {
        Add("destinations " + std::to_string(value));
    }
    void OnRemoteDevice_Watcher_SourceChange(QVNS::IRemoteDevice*, uint16_t value) override
    {
        Add("sources " + std::to_string(value));
    }
    void OnRemoteDevice_Watcher_ControllerAssignmentChange(QVNS::IRemoteDevice*, QVNS::Endpoint controller) override
    {
        Add("controller " + std::to_string(controller.number));
    }
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync*, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a find that succeeded replaces the device, but the line below is added for every
        // status. A count above zero therefore means "answered", not "found"; StartAndFind checks
        // Found() too.
        if (status == QVNS::kAsyncStatusFound && device != nullptr)
            found_ = QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device);
        lines_.push_back("find " + std::to_string(status));
    }
    void OnRemoteDevice_GetName_Return(QVNS::IAsync*, uint32_t status, uint32_t kind, const char* name) override
    {
        Add("name " + std::to_string(status) + " " + std::to_string(kind) + " " + Text(name));
    }
    void OnRemoteDevice_GetPropertyString_Return(QVNS::IAsync*, uint32_t status, uint16_t code,
                                                 const char* text) override
    {
        Add("text " + std::to_string(status) + " " + std::to_string(code) + " " + Text(text));
    }
    void OnRemoteDevice_GetPropertyNumeric_Return(QVNS::IAsync*, uint32_t status, uint16_t code, uint32_t a,
                                                  uint32_t b) override
    {
        // The 64-bit value arrives as two halves, high half first: 0x0000000500000009 gives "5,9".
        Add("numeric " + std::to_string(status) + " " + std::to_string(code) + " " + std::to_string(a) + "," +
            std::to_string(b));
    }
    void OnRemoteDevice_GetPropertyBinary_Return(QVNS::IAsync*, uint32_t status, uint16_t code,
                                                 QVNS::BaseBinaryData* data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copies the bytes so that the test thread can compare them after this callback has
        // returned. A later binary answer replaces them; the other answers leave them alone.
        bytes_.assign(data->GetBytes(), data->GetBytes() + data->GetSize());
        lines_.push_back("binary " + std::to_string(status) + " " + std::to_string(code) + " " +
                         std::to_string(data->GetSize()) + " " + Text(data->GetName().GetText()));
    }
    void OnRemoteDevice_GetSelectorParameterValueText_Return(QVNS::IAsync*, uint32_t status, QVNS::IListID*,
                                                             uint16_t index, uint16_t value, const char* text) override
    {
        Add("selector " + std::to_string(status) + " " + std::to_string(index) + "=" + std::to_string(value) + " " +
            Text(text));
    }
    void OnRemoteDevice_GetInputInfo_Return(QVNS::IAsync*, uint32_t status, uint16_t id, const char* name,
                                            uint32_t, const QVNS::SectionID*) override
    {
        Add("input " + std::to_string(status) + " " + std::to_string(id) + " " + Text(name));
    }

    // The tests poll this from their own thread to learn that answers have come. It counts the
    // lines since the last Clear, whichever request caused them.
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, because further answers may be added while the test
        // examines it.
        return lines_;
    }
    std::vector<uint8_t> Bytes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    /** The device found, with a reference for the caller. */
    QVNS::ObjectRef<QVNS::IRemoteDevice> Found()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(found_.Get());
    }
    /** Clears the lines (and the found device and list before their host goes). */
    void Clear()
    {
        // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex
        // is released first and the old references are dropped after it. Releasing an object can
        // thus not run other code while mutex_ is held.
        QVNS::ObjectRef<QVNS::IRemoteDevice> gone;
        QVNS::ObjectRef<QVNS::IListID> goneList;
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
        // Swapping with an empty reference leaves the member empty and moves the old object into
        // the local. bytes_ is not touched by Clear.
        std::swap(gone, found_);
        std::swap(goneList, selectorList_);
    }

  private:
    // Takes mutex_ itself, so a caller must not already hold it. Callbacks that store more than a
    // line lock directly and push the line themselves.
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Guards the four members below, which are written by the callbacks and read by the test
    // thread.
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<uint8_t> bytes_;
    QVNS::ObjectRef<QVNS::IRemoteDevice> found_;
    QVNS::ObjectRef<QVNS::IListID> selectorList_;
};

class TwoHostAnswerTest : public TwoHostFixture
{
  protected:
    // Drops the two references that answers_ can hold on objects of host A, the found device and
    // the selector list.
    void ReleaseHeld() override { answers_.Clear(); }
    /** Starts both hosts and lets A find identity by maker and model; empty when it did not. */
    QVNS::ObjectRef<QVNS::IRemoteDevice> StartAndFind(StandInRunner& standIn, const QVNS::DeviceID& identity)
    {
        EXPECT_TRUE(StartHosts()) << standIn.GetLog();
        // The stand-in knows the device once B declared it: ask until A finds it.
        const bool found = WaitUntil(
            [&] {
                // Each attempt starts from no lines and no device, so the count and the device
                // checked below don't come from an earlier round that was already answered.
                answers_.Clear();
                if (hostA_->RemoteDevice_Find(0x03, nullptr, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0,
                                              identity.maker, identity.model, 0xFFFF, 0xFFFF, &answers_, 1) == nullptr)
                    return false;
                // A "not found" answer ends this inner wait at once, but Found() is then empty and
                // the outer wait asks again. Five seconds limit one attempt, twenty the whole
                // search.
                return WaitUntil([&] { return answers_.Count() != 0; }, 5s) && answers_.Found();
            },
            20s);
        EXPECT_TRUE(found) << standIn.GetLog();
        // Takes a reference before Clear drops the one in answers_. The lines of the search go
        // too, so a test's first Await(1) waits for its own first answer.
        QVNS::ObjectRef<QVNS::IRemoteDevice> held = answers_.Found();
        answers_.Clear();
        // Maker and model alone don't prove which device was found; a device with another ID is
        // turned into an empty result, which the callers' ASSERT_TRUE(held) catches.
        if (held && held->GetDeviceID() != identity)
            return QVNS::ObjectRef<QVNS::IRemoteDevice>();
        return held;
    }
    /** One step of a driven clock: A asks B's name on remote, the clock moves
        on by milliseconds, and the answer shows that both hosts and the
        stand-in ran at the new time. False when no answer came. */
    bool DrivenStep(QVNS::IRemoteDevice& remote, QVG::CManualClockSource& clock, uint32_t milliseconds)
    {
        // Read before the request goes out. Taken afterwards, a quick answer could already be
        // included and the wait below would look for one more.
        const size_t answered = answers_.Count();
        if (remote.GetNameAsync(1, &answers_, 0) == nullptr)
            return false;
        // The request is already under way when the time moves, so its answer has to be completed
        // with the clock at the new value.
        clock.AdvanceMilliseconds(milliseconds);
        return WaitUntil([&] { return answers_.Count() > answered; }, 10s);
    }
    /** Waits for n lines; false when they did not come. */
    bool Await(size_t n) { return WaitUntil([&] { return answers_.Count() >= n; }, 15s); }
    /** The list number B's core gave list. */
    uint16_t ListNumber(QVNS::ISelectorItemList* list)
    {
        auto* own = dynamic_cast<CSelectorItemList*>(list);
        // Yields 0 when the list is null or is not a CSelectorItemList, since the pointer form of
        // dynamic_cast gives null in both cases.
        return own != nullptr ? own->GetNumber() : 0;
    }
    /** A's identifier of B's selector list number. */
    QVNS::ObjectRef<QVNS::IListID> RemoteList(const QVNS::DeviceID& owner, uint16_t number)
    {
        CMOXICore& core = *hostA_->GetCore();
        // The core's list identifiers are used directly here, not through the public interface, so
        // the test takes the core lock itself for the length of the lookup.
        QVG::CNamedMutexLock lock(core.GetCoreLock());
        return QVNS::ObjectRef<QVNS::IListID>::Adopt(
            core.GetListIDs().FindOrCreate(&core, CListID::kKindSelector, owner, number));
    }

    // Passed by address as the handler of A's requests and watches. As a member of the fixture it
    // outlives the locals of a test body.
    Answers answers_;
};

TEST_F(TwoHostAnswerTest, BAnswersNamePropertiesObjectsAndSelectorTextsOfItsDevice)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(CreateHosts(standIn));

    // B's device: a name, an input, three own properties and a selector list of three items.
    QVNS::ILocalDevice* device = hostB_->CreateLocalDevice(kModel, kDeviceNumber, false, false, 0, "Deck B");
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->CreateInput(0, "Transport", QVNS::SectionID()), nullptr);
    EXPECT_EQ(device->SetPropertyText(kTextProperty, "take 7"), 0);
    // The halves differ, 5 above and 9 below, so an answer with the two swapped would read "9,5"
    // and fail.
    EXPECT_EQ(device->SetPropertyNumeric(kNumericProperty, 0x0000000500000009ull), 0);
    QVNS::DynamicBinaryData blob("scene", kBinarySize);
    // The value wraps at 256: byte 36 is 255, byte 37 is 262 - 256 = 6. As 7 is odd, the pattern
    // repeats only every 256 bytes, so lost or shifted data shows up unless the shift is a
    // multiple of 256.
    for (uint32_t i = 0; i < kBinarySize; ++i)
        blob.GetOwnedBytes()[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(device->SetPropertyBinary(kBinaryProperty, &blob), 0);
    // The values differ from the positions after the first item, so "1=5" shows that index and
    // value are not mixed up.
    const QVNS::SelectorItem items[] = {{"Off", 0}, {"Auto", 5}, {"Manual", 9}};
    QVNS::ISelectorItemList* list = hostB_->CreateSelectorItemListFromTexts(3, items);
    ASSERT_NE(list, nullptr);

    // The device, its properties and the list are complete before this call, which is what starts
    // the hosts.
    QVNS::ObjectRef<QVNS::IRemoteDevice> held = StartAndFind(standIn, device->GetDeviceID());
    ASSERT_TRUE(held);
    QVNS::IRemoteDevice* remote = held.Get();
    const QVNS::DeviceID identity = device->GetDeviceID();

    // Each request is sent only after the previous one was answered. That fixes the order of the
    // lines and allows one comparison of the whole list at the end.
    ASSERT_NE(remote->GetNameAsync(1, &answers_, 0), nullptr);
    // Await takes the total since the last Clear, not the number of new lines, so the figures
    // below grow with every request.
    ASSERT_TRUE(Await(1));
    ASSERT_NE(remote->GetProperty(5, kTextProperty, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(2));
    ASSERT_NE(remote->GetProperty(5, kNumericProperty, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(3));
    ASSERT_NE(remote->GetProperty(5, kBinaryProperty, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(4));
    ASSERT_NE(remote->GetInputInfo(36, 0, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(5));
    // No parameter description was asked for in this test, so A has no list identifier from B. It
    // is built from the device's ID and the number B gave the list.
    const QVNS::ObjectRef<QVNS::IListID> remoteList = RemoteList(identity, ListNumber(list));
    ASSERT_TRUE(remoteList);
    // With true, the texts from index 0 to the end come as one answer per item: 5 lines so far
    // plus 3 items make 8. With false, as in the next request, only the item at index 2 comes,
    // making 9.
    ASSERT_NE(remote->GetSelectorParameterValueText(remoteList.Get(), 0, true, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(8));
    ASSERT_NE(remote->GetSelectorParameterValueText(remoteList.Get(), 2, false, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(9));

    // In the series of three selector texts the first two carry status 2 and the last 131, while
    // the single text asked for afterwards carries 129.
    const std::vector<std::string> expected = {
        "name 129 1 Deck B.51",
        "text 129 300 take 7",
        "numeric 129 301 5,9",
        "binary 129 302 3000 scene",
        "input 129 0 Transport",
        "selector 2 0=0 Off",
        "selector 2 1=5 Auto",
        "selector 131 2=9 Manual",
        "selector 129 2=9 Manual",
    };
    EXPECT_EQ(answers_.Lines(), expected);
    const std::vector<uint8_t> bytes = answers_.Bytes();
    // Must stop the test on a wrong size, because the loop below indexes bytes up to kBinarySize.
    ASSERT_EQ(bytes.size(), kBinarySize);
    for (uint32_t i = 0; i < kBinarySize; ++i)
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 3)) << "byte " << i;
    held = QVNS::ObjectRef<QVNS::IRemoteDevice>();
}

TEST_F(TwoHostAnswerTest, BDescribesItsParametersAndATakesTheirSelectorTexts)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(CreateHosts(standIn));
    QVNS::ILocalDevice* device = hostB_->CreateLocalDevice(kModel, kDeviceNumber, false, false, 0, "Deck B");
    ASSERT_NE(device, nullptr);
    QVNS::IInput* input = device->CreateInput(0, "Settings", QVNS::SectionID());
    ASSERT_NE(input, nullptr);
    const QVNS::SelectorItem items[] = {{"Internal", 0}, {"Word", 1}, {"MADI", 2}};
    QVNS::ISelectorItemList* list = hostB_->CreateSelectorItemListFromTexts(3, items);
    const char* channels[] = {"Left", "Right"};
    QVNS::IIndexList* index = hostB_->CreateIndexListFromTexts(2, channels);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(index, nullptr);
    // Gets both lists: the selector list supplies the three value texts, the index list the
    // channel name that later appears in the path.
    ASSERT_NE(input->CreateSelectorParameter("Clock", 0xB000, index, list, 0, 0, 0), nullptr);
    ASSERT_NE(input->CreateTextParameter("Title", 0xF010, nullptr, 0, 0, 0), nullptr);

    QVNS::ObjectRef<QVNS::IRemoteDevice> held = StartAndFind(standIn, device->GetDeviceID());
    ASSERT_TRUE(held);
    // As the recorder model asks: by identifier over every input of any section.
    QVNS::SectionID any;
    any.SetID(~0ull);
    any.index = QVNS::SectionID::kAnyIndex;
    QVNS::ParameterID clock;
    clock.kind = 2;
    clock.endpoint = 0;
    clock.SetParameter(0xB000, 0);
    // With 5 the identifier 0xB000 gives the parameter itself, "Clock". The second request passes
    // 2 with the same identifier and gets "Title", the parameter created after it.
    ASSERT_NE(held->GetParameterInfo(5, &any, 0xFFFF, &clock, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(1));
    ASSERT_NE(held->GetParameterInfo(2, &any, 0xFFFF, &clock, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(2));
    QVNS::ParameterID right = clock;
    // Index 2 is answered as "Clock[Right]" although "Right" is element 1 of channels: the index
    // in a parameter identifier counts from 1 here.
    right.SetParameter(0xB000, 2);
    ASSERT_NE(held->GetParameterPath(&right, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(3));
    // Still the list of "Clock", since the text and path answers that followed don't change it.
    // Unlike the previous test, A learns the identifier from B's description.
    const QVNS::ObjectRef<QVNS::IListID> remoteList = answers_.SelectorList();
    ASSERT_TRUE(remoteList);
    ASSERT_NE(held->GetSelectorParameterValueText(remoteList.Get(), 0, true, &answers_, 0), nullptr);
    // Three lines from the requests above plus one for each of the three items.
    ASSERT_TRUE(Await(6));
    QVNS::ParameterID missing = clock;
    // No parameter was created with 0xB0FF, so the expected answer is the "no parameter" line, the
    // seventh.
    missing.SetParameter(0xB0FF, 0);
    ASSERT_NE(held->GetParameterInfo(5, &any, 0xFFFF, &missing, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(7));

    const std::vector<std::string> expected = {
        "selector parameter Clock 45056 indexed items 3",
        "text parameter Title",
        "path 129 Deck B.51/Settings/Clock[Right]",
        "selector 2 0=0 Internal",
        "selector 2 1=1 Word",
        "selector 131 2=2 MADI",
        "no parameter",
    };
    EXPECT_EQ(answers_.Lines(), expected);
    held = QVNS::ObjectRef<QVNS::IRemoteDevice>();
}

TEST_F(TwoHostAnswerTest, AChangeOnBWatchedByAArrivesOncePerWindow)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(CreateHosts(standIn));
    QVNS::ILocalDevice* device = hostB_->CreateLocalDevice(kModel, kDeviceNumber, false, false, 0, "Deck B");
    ASSERT_NE(device, nullptr);
    QVNS::ObjectRef<QVNS::IRemoteDevice> held = StartAndFind(standIn, device->GetDeviceID());
    ASSERT_TRUE(held);

    held->AddWatcher(0x10, &answers_);
    CMOXICore& coreB = *hostB_->GetCore();
    // Reads B's count under B's core lock, because the host goes on working on other threads while
    // the test polls.
    auto watchers = [&] {
        QVG::CNamedMutexLock lock(coreB.GetCoreLock());
        return coreB.GetWatchNotifications().GetWatcherCount();
    };
    // AddWatcher is called at A, but the changes are made at B. They must wait until B has the
    // watcher, or the first of them could go unheard.
    ASSERT_TRUE(WaitUntil([&] { return watchers() != 0; }, 10s));
    // Three changes at once make one notification; the window is B's 300 ms.
    for (const char* text : {"a", "b", "c"})
        EXPECT_EQ(device->SetPropertyText(kTextProperty, text), 0);
    ASSERT_TRUE(Await(1));
    // Succeeds by timing out: it keeps looking for a second line for a full second, more than
    // three windows of 300 ms.
    EXPECT_FALSE(WaitUntil([&] { return answers_.Count() > 1; }, 1s));
    EXPECT_EQ(answers_.Lines(), std::vector<std::string>{"changed 300"});
    // Ends the watch while the device reference is still held; the next line gives that up.
    held->RemoveWatcher(&answers_);
    held = QVNS::ObjectRef<QVNS::IRemoteDevice>();
}

TEST_F(TwoHostAnswerTest, EachKindOfChangeOnBWatchedByAArrivesOncePerWindowOnADrivenClock)
{
    QVG::CManualClockSource clock;
    std::optional<QVG::CScopedClockSource> drivenClock;
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(CreateHosts(standIn));
    QVNS::ILocalDevice* device = hostB_->CreateLocalDevice(kModel, kDeviceNumber, false, false, 0, "Deck B");
    ASSERT_NE(device, nullptr);
    QVNS::IOutput* output = device->CreateOutput(0, "Out", QVNS::SectionID());
    ASSERT_NE(output, nullptr);
    // The cast is needed for NoteSource, which the test calls on CInput below to report a source
    // without a real connection.
    auto* input = static_cast<CInput*>(device->CreateInput(0, "In", QVNS::SectionID()));
    ASSERT_NE(input, nullptr);
    QVNS::ObjectRef<QVNS::IRemoteDevice> held = StartAndFind(standIn, device->GetDeviceID());
    ASSERT_TRUE(held);
    CMOXICore& coreB = *hostB_->GetCore();
    held->AddWatcher(0x17, &answers_);
    auto watchers = [&] {
        QVG::CNamedMutexLock lock(coreB.GetCoreLock());
        return coreB.GetWatchNotifications().GetWatcherCount();
    };
    ASSERT_TRUE(WaitUntil([&] { return watchers() != 0; }, 10s));

    // The driven clock starts at the current time, so that timers already set by the running hosts
    // don't see a jump when the source is exchanged in the next line.
    clock.SetMilliseconds(QVG::GetTimeMilliseconds());
    drivenClock.emplace(clock);
    // Three changes of each kind at once, each kind its own notification.
    for (int i = 0; i < 3; ++i)
    {
        // A different text each round, so that every call is a real change and the single
        // notification comes from the window, not from an unchanged value.
        EXPECT_EQ(device->SetPropertyText(kTextProperty, i == 0 ? "a" : i == 1 ? "b" : "c"), 0);
        static_cast<void>(output->AddDestination(QVNS::Endpoint(14, 9, 0x600, 0, 1)));
        // Taken after the two calls through the public interface and held to the end of the round,
        // so it covers both direct calls below, on the notifications and on the input.
        QVG::CNamedMutexLock lock(coreB.GetCoreLock());
        ASSERT_TRUE(coreB.GetWatchNotifications().QueueControllerAssignmentChange(
            *coreB.GetDeviceManager().Find(device->GetDeviceID()), 0x4001));
        static_cast<void>(input->NoteSource(QVNS::Endpoint(14, 9, 0x601, 0, 2)));
    }
    // Steps of 100 ms.
    auto watchLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : answers_.Lines())
            if (line.rfind("name ", 0) != 0)
                lines.push_back(line);
        return lines;
    };
    // Twelve steps make 1200 ms, four windows of 300 ms. After steps 1 and 2 the clock stands at
    // 100 and 200 ms, still inside the first window, so no watch line may be there yet.
    for (int step = 1; step <= 12; ++step)
    {
        ASSERT_TRUE(DrivenStep(*held, clock, 100)) << "step " << step;
        if (step <= 2)
        {
            EXPECT_TRUE(watchLines().empty()) << "within the window, step " << step;
        }
    }
    // A step waits for a new line, not for every notification, so the last ones may still be on
    // their way. Four is one line for each kind of change.
    ASSERT_TRUE(WaitUntil([&] { return watchLines().size() >= 4; }, 5s));
    // The same change three times is heard once; a later change of its own
    // (the unknown destination's state, say) may follow with another value.
    std::vector<std::string> lines = watchLines();
    // Sorting brings equal lines together, which adjacent_find needs to detect a repeat. It also
    // removes the order of arrival, which is not checked.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << "a change heard twice";
    // The controller was queued as 0x4001 and is printed in decimal, 16385.
    for (const char* each : {"changed 300", "controller 16385", "destinations 1", "sources 1"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), each), lines.end()) << each;
    held->RemoveWatcher(&answers_);
    held = QVNS::ObjectRef<QVNS::IRemoteDevice>();
    // References to A's objects must be gone before the hosts are released below.
    answers_.Clear();
    // Releases the hosts inside the body, while the driven clock is still in place; at the end of
    // the body it would be gone. The exchange leaves both members null, so nobody finds a released
    // host there.
    for (QVNS::IMOXI** host : {&hostA_, &hostB_})
        std::exchange(*host, nullptr)->Release();
}

/** Takes every collect request and restore chunk and never answers them. */
class SilentSetupData final : public QVNS::IBaseLocalDevice_SetupDataHandler
{
  public:
    bool OnCollectSetupData(QVNS::IBaseLocalDevice*, uint16_t, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        ++requests;
        // Accepts the request without ever delivering data, which leaves B's collect task waiting
        // until its guard time runs out.
        return true;
    }
    bool OnRestoreSetupData(QVNS::IBaseLocalDevice*, uint16_t, uint32_t, uint32_t, bool, const uint8_t*,
                            uint32_t) override
    {
        return true;
    }
    // Atomic because the host's callback increments it while the test runs on its own thread.
    std::atomic<int> requests{0};
};

/** A's side of the collect: its result only counts. */
class CollectResults final : public QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler
{
  public:
    void OnRemoteDevice_CollectSnapshotData_Return(QVNS::IAsync*, uint32_t status, uint8_t, uint8_t, uint32_t,
                                                   uint32_t, uint16_t, bool, const uint8_t*) override
    {
        // Keeps only the latest status; 0 means that no result has come yet.
        last = status;
    }
    void OnRemoteDevice_RestoreSnapshotData_Return(QVNS::IAsync*, uint32_t, uint32_t, uint32_t) override {}
    std::atomic<uint32_t> last{0};
};

/** The health warnings a host hands its application, as lines. */
class Warnings final : public QVNS::IMOXI_NotificationHandler
{
  public:
    void OnMOXI_Notification(QVNS::IMOXI*, uint32_t, const QVNS::Endpoint&) override {}
    void OnMOXI_Warning(QVNS::IMOXI*, const QVNS::Endpoint& sender, uint16_t code, uint32_t, const char* title,
                        const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Sender and line are added under the same lock, so entry i of both vectors describes the
        // same warning.
        senders_.push_back(sender.id);
        lines_.push_back(std::to_string(code) + " " + Text(title) + " | " + Text(text));
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<QVNS::DeviceID> Senders()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return senders_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<QVNS::DeviceID> senders_;
};

TEST_F(TwoHostAnswerTest, ARequestBsApplicationNeverCompletesRaisesBsWarningAtA)
{
    // The clock is driven once the hosts stand; it goes back after they and
    // the stand-in are gone.
    QVG::CManualClockSource clock;
    std::optional<QVG::CScopedClockSource> drivenClock;
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(CreateHosts(standIn));
    hostB_->SetDeviceInfoRetry(false); // B's answers wait for their 60-second guard
    Warnings warnings;
    // Registered at A, although the warning sought is about a task of B: the test shows that it
    // travels between the hosts.
    hostA_->AddNotificationHandler(&warnings);
    QVNS::ILocalDevice* device = hostB_->CreateLocalDevice(kModel, kDeviceNumber, false, false, 0, "Deck B");
    ASSERT_NE(device, nullptr);
    SilentSetupData application;
    device->SetSetupDataHandler(&application);
    QVNS::ObjectRef<QVNS::IRemoteDevice> held = StartAndFind(standIn, device->GetDeviceID());
    ASSERT_TRUE(held);

    clock.SetMilliseconds(QVG::GetTimeMilliseconds());
    // From here on the time moves only in DrivenStep, so 60 seconds of waiting pass in a fraction
    // of that.
    drivenClock.emplace(clock);
    CollectResults collect;
    ASSERT_NE(held->CollectSnapshotData(7, 0, 0, 512, &collect, 0), nullptr);
    // Steps of a second.
    const std::string noReply = "has no Reply for its Request after 60 seconds.";
    // Searches all warnings for the fragment, since others may arrive before or between them.
    auto warned = [&] {
        for (const std::string& line : warnings.Lines())
            if (line.find(noReply) != std::string::npos)
                return true;
        return false;
    };
    // Allows up to 75 driven seconds: the 60 of the guard and 15 more for the warning to reach A.
    // The loop ends as soon as it is there.
    for (int second = 0; second < 75 && !warned(); ++second)
    {
        ASSERT_TRUE(DrivenStep(*held, clock, 1000)) << "second " << second;
        // There is no watch in this test, so the last line is the name answer of this step. It
        // shows that B still answers other requests while the collect is stuck.
        EXPECT_EQ(answers_.Lines().back(), "name 129 1 Deck B.51") << "second " << second;
    }
    EXPECT_GE(application.requests.load(), 1);
    EXPECT_EQ(collect.last.load(), QVNS::kAsyncStatusTimedOut) << "A's own request gave up long before";
    ASSERT_TRUE(warned()) << standIn.GetLog();
    // The warning is expected from the ID of B's host itself, not from "Deck B", the device that
    // was asked.
    const QVNS::DeviceID ownB = hostB_->GetCore()->GetOwnDeviceID();
    // Copied before the senders on purpose. A warning that arrives between the two calls makes
    // senders longer than lines, never shorter, so senders[i] stays valid below.
    const std::vector<std::string> lines = warnings.Lines();
    const std::vector<QVNS::DeviceID> senders = warnings.Senders();
    bool fromB = false;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].find(noReply) == std::string::npos)
            continue;
        // Read as Warnings writes it: code 12304, title "[] Task issue", then the text. The
        // comparison stops at "TID:0x" because the task number behind it is not predictable.
        EXPECT_EQ(lines[i].rfind("12304 [] Task issue | The task CTaskProcessSMCollectSnapshotData (TID:0x", 0), 0u)
            << lines[i];
        // One matching warning from B is enough; matching ones from other senders are tolerated.
        fromB = fromB || senders[i] == ownB;
    }
    EXPECT_TRUE(fromB);
    held = QVNS::ObjectRef<QVNS::IRemoteDevice>();
    answers_.Clear();
    // The handler is a local of this test, so A must forget it before it goes out of scope.
    hostA_->RemoveNotificationHandler(&warnings);
    // Releasing both hosts here also means that they are given up before application and collect,
    // the local handlers handed to them, are destroyed.
    for (QVNS::IMOXI** host : {&hostA_, &hostB_})
        std::exchange(*host, nullptr)->Release();
}

} // namespace
} // namespace test
} // namespace QVMOXI
