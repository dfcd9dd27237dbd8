// Two real hosts through the network-manager stand-in on 127.0.0.1: A finds
// a device of B by maker and model and asks it about itself; B answers
// through its answering processes.

#include "host/core/ComputerMOXI.h"
#include "host/core/MOXICore.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/Lists.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "net/types/BinaryData.h"
#include "tests/host/tasks/integration/TwoHostFixture.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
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

constexpr uint16_t kModel = 0x0203;
constexpr uint32_t kDeviceNumber = 0x51;
constexpr uint16_t kTextProperty = 300;
constexpr uint16_t kNumericProperty = 301;
constexpr uint16_t kBinaryProperty = 302;
constexpr uint32_t kBinarySize = 3000;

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
                      public QVNS::IRemoteDevice_WatcherNotificationHandler
{
  public:
    void OnRemoteDevice_Watcher_PropertyChanged(QVNS::IRemoteDevice*, uint16_t code) override
    {
        Add("changed " + std::to_string(code));
    }
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync*, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
        Add("numeric " + std::to_string(status) + " " + std::to_string(code) + " " + std::to_string(a) + "," +
            std::to_string(b));
    }
    void OnRemoteDevice_GetPropertyBinary_Return(QVNS::IAsync*, uint32_t status, uint16_t code,
                                                 QVNS::BaseBinaryData* data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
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

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
    /** Clears the lines (and the found device before its host goes). */
    void Clear()
    {
        QVNS::ObjectRef<QVNS::IRemoteDevice> gone;
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
        std::swap(gone, found_);
    }

  private:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<uint8_t> bytes_;
    QVNS::ObjectRef<QVNS::IRemoteDevice> found_;
};

class TwoHostAnswerTest : public TwoHostFixture
{
  protected:
    void ReleaseHeld() override { answers_.Clear(); }
    /** Starts both hosts and lets A find identity by maker and model; empty when it did not. */
    QVNS::ObjectRef<QVNS::IRemoteDevice> StartAndFind(StandInRunner& standIn, const QVNS::DeviceID& identity)
    {
        EXPECT_TRUE(StartHosts()) << standIn.GetLog();
        // The stand-in knows the device once B declared it: ask until A finds it.
        const bool found = WaitUntil(
            [&] {
                answers_.Clear();
                if (hostA_->RemoteDevice_Find(0x03, nullptr, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0,
                                              identity.maker, identity.model, 0xFFFF, 0xFFFF, &answers_, 1) == nullptr)
                    return false;
                return WaitUntil([&] { return answers_.Count() != 0; }, 5s) && answers_.Found();
            },
            20s);
        EXPECT_TRUE(found) << standIn.GetLog();
        QVNS::ObjectRef<QVNS::IRemoteDevice> held = answers_.Found();
        answers_.Clear();
        if (held && held->GetDeviceID() != identity)
            return QVNS::ObjectRef<QVNS::IRemoteDevice>();
        return held;
    }
    /** Waits for n lines; false when they did not come. */
    bool Await(size_t n) { return WaitUntil([&] { return answers_.Count() >= n; }, 15s); }
    /** The list number B's core gave list. */
    uint16_t ListNumber(QVNS::ISelectorItemList* list)
    {
        auto* own = dynamic_cast<CSelectorItemList*>(list);
        return own != nullptr ? own->GetNumber() : 0;
    }
    /** A's identifier of B's selector list number. */
    QVNS::ObjectRef<QVNS::IListID> RemoteList(const QVNS::DeviceID& owner, uint16_t number)
    {
        CMOXICore& core = *hostA_->GetCore();
        QVG::CNamedMutexLock lock(core.GetCoreLock());
        return QVNS::ObjectRef<QVNS::IListID>::Adopt(
            core.GetListIDs().FindOrCreate(&core, CListID::kKindSelector, owner, number));
    }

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
    EXPECT_EQ(device->SetPropertyNumeric(kNumericProperty, 0x0000000500000009ull), 0);
    QVNS::DynamicBinaryData blob("scene", kBinarySize);
    for (uint32_t i = 0; i < kBinarySize; ++i)
        blob.GetOwnedBytes()[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(device->SetPropertyBinary(kBinaryProperty, &blob), 0);
    const QVNS::SelectorItem items[] = {{"Off", 0}, {"Auto", 5}, {"Manual", 9}};
    QVNS::ISelectorItemList* list = hostB_->CreateSelectorItemListFromTexts(3, items);
    ASSERT_NE(list, nullptr);

    QVNS::ObjectRef<QVNS::IRemoteDevice> held = StartAndFind(standIn, device->GetDeviceID());
    ASSERT_TRUE(held);
    QVNS::IRemoteDevice* remote = held.Get();
    const QVNS::DeviceID identity = device->GetDeviceID();

    ASSERT_NE(remote->GetNameAsync(1, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(1));
    ASSERT_NE(remote->GetProperty(5, kTextProperty, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(2));
    ASSERT_NE(remote->GetProperty(5, kNumericProperty, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(3));
    ASSERT_NE(remote->GetProperty(5, kBinaryProperty, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(4));
    ASSERT_NE(remote->GetInputInfo(36, 0, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(5));
    const QVNS::ObjectRef<QVNS::IListID> remoteList = RemoteList(identity, ListNumber(list));
    ASSERT_TRUE(remoteList);
    ASSERT_NE(remote->GetSelectorParameterValueText(remoteList.Get(), 0, true, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(8));
    ASSERT_NE(remote->GetSelectorParameterValueText(remoteList.Get(), 2, false, &answers_, 0), nullptr);
    ASSERT_TRUE(Await(9));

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
    ASSERT_EQ(bytes.size(), kBinarySize);
    for (uint32_t i = 0; i < kBinarySize; ++i)
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 3)) << "byte " << i;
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
    auto watchers = [&] {
        QVG::CNamedMutexLock lock(coreB.GetCoreLock());
        return coreB.GetWatchNotifications().GetWatcherCount();
    };
    ASSERT_TRUE(WaitUntil([&] { return watchers() != 0; }, 10s));
    // Three changes at once make one notification; the window is B's 300 ms.
    for (const char* text : {"a", "b", "c"})
        EXPECT_EQ(device->SetPropertyText(kTextProperty, text), 0);
    ASSERT_TRUE(Await(1));
    EXPECT_FALSE(WaitUntil([&] { return answers_.Count() > 1; }, 1s));
    EXPECT_EQ(answers_.Lines(), std::vector<std::string>{"changed 300"});
    held->RemoveWatcher(&answers_);
    held = QVNS::ObjectRef<QVNS::IRemoteDevice>();
}

} // namespace
} // namespace test
} // namespace QVMOXI
