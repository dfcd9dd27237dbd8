// Two real hosts through the network-manager stand-in on 127.0.0.1: A
// collects the built-in setup data of B's device in chunks, B's outputs and
// controller are cleared, and A restores it; A also asks B about its
// controller and a controller of B learns a parameter of A's device.

#include "host/core/ComputerMOXI.h"
#include "host/core/MOXICore.h"
#include "host/devices/IInput.h"
#include "host/devices/IOutput.h"
#include "host/devices/IParameter.h"
#include "host/devices/ILocalDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "host/tasks/SnapshotTasks.h"
#include "tests/host/tasks/integration/TwoHostFixture.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

// The models differ because DeviceFinder searches by maker and model: a search for B's model
// cannot match A's device.
constexpr uint16_t kModelA = 0x0301;
constexpr uint16_t kModelB = 0x0302;
constexpr uint32_t kBuiltInSetupData = 1;
// Counts the 8-byte header in front of each chunk, which leaves 32 bytes of setup data per chunk.
constexpr uint16_t kChunkLimit = 40;
constexpr uint16_t kSelector = 2;

/** What A hears back, from its protocol thread. */
class Replies final : public QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler
{
  public:
    struct Chunk
    {
        uint32_t status = 0;
        uint8_t replyStatus = 0;
        uint32_t nextOffset = 0;
        bool last = false;
        std::vector<uint8_t> bytes;
    };
    void OnRemoteDevice_CollectSnapshotData_Return(QVNS::IAsync*, uint32_t status, uint8_t replyStatus, uint8_t,
                                                   uint32_t, uint32_t nextOffset, uint16_t length, bool last,
                                                   const uint8_t* data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Chunk chunk{status, replyStatus, nextOffset, last, {}};
        // The bytes are copied into the reply's own vector; a reply without data keeps it empty
        // whatever length says.
        if (data != nullptr)
            chunk.bytes.assign(data, data + length);
        chunks_.push_back(std::move(chunk));
        // One counter serves all three kinds of reply, so Await(n) works the same for chunks,
        // restore results and controller answers.
        ++count_;
    }
    void OnRemoteDevice_RestoreSnapshotData_Return(QVNS::IAsync*, uint32_t result, uint32_t,
                                                   uint32_t nextOffset) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back("restore " + std::to_string(result) + " " + std::to_string(nextOffset));
        ++count_;
    }
    void OnRemoteDevice_GetControllerInfo_Return(QVNS::IAsync*, uint32_t status, uint16_t id, const char* name,
                                                 uint16_t flags, uint32_t kind, uint16_t parameter, uint16_t subKind,
                                                 const QVNS::SectionID*, const char*,
                                                 const QVNS::ControllerInfo* info) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The last number is f2 of the info, or 0 when none came; 0x21 is written as 33.
        lines_.push_back("controller " + std::to_string(status) + " " + std::to_string(id) + " " +
                         (name != nullptr ? name : "(null)") + " " + std::to_string(flags) + " " +
                         std::to_string(kind) + " " + std::to_string(parameter) + " " + std::to_string(subKind) +
                         " " + std::to_string(info != nullptr ? info->f2 : 0));
        ++count_;
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    std::vector<Chunk> Chunks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, so the test can look through it while the protocol
        // thread adds more.
        return chunks_;
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    /** Forgets every reply. */
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chunks_.clear();
        lines_.clear();
        // The count restarts with the lists, so the next reply is number 1 for Await. Call it when
        // no answer is outstanding, or a late one would be counted as the next.
        count_ = 0;
    }

  private:
    std::mutex mutex_;
    std::vector<Chunk> chunks_;
    std::vector<std::string> lines_;
    size_t count_ = 0;
};

/** Records a controller's assignment changes and learn mode. */
class LearnWatch final : public QVNS::IController_NotificationHandler
{
  public:
    void OnAssignmentChanged(QVNS::IController*, uint16_t code, const QVNS::ControllerInfo*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        codes_.push_back(code);
    }
    // True once the code has come at any time since the watch was made; codes are not forgotten
    // between calls.
    bool Heard(uint16_t code)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint16_t each : codes_)
            if (each == code)
                return true;
        return false;
    }

  private:
    std::mutex mutex_;
    std::vector<uint16_t> codes_;
};

std::vector<QVNS::Endpoint> Destinations(QVNS::IOutput& output)
{
    std::vector<QVNS::Endpoint> list;
    for (uint16_t i = 0; i < output.GetDestinationCount(); ++i)
    {
        QVNS::Endpoint endpoint = output.GetDestination(i);
        // Cleared in the copy, so that this flag cannot make an entry differ from the plain
        // endpoints the test expects.
        endpoint.disabled = 0;
        list.push_back(endpoint);
    }
    return list;
}

// Has host pointers of its own, which hide those of the base class. The base's CreateHosts,
// StartHosts and TearDown work on the base's pointers, which stay null here, so this fixture
// makes, starts and releases its hosts itself.
class TwoHostSetupDataTest : public TwoHostFixture
{
  protected:
    void SetUp() override
    {
        // Sets the machine ID folder in the environment before either host is made.
        TwoHostFixture::SetUp();
        hostA_ = CreateHost(standIn_.GetDiscoveryPorts(), 0);
        hostB_ = CreateHost(standIn_.GetDiscoveryPorts(), 1);
        // A fatal failure here skips the test body but still runs TearDown, which is why TearDown
        // checks each host for null.
        ASSERT_TRUE(standIn_.IsOpen() && hostA_ != nullptr && hostB_ != nullptr);
        deviceA_ = hostA_->CreateLocalDevice(kModelA, 0x61, false, false, 0, "Deck A");
        deviceB_ = hostB_->CreateLocalDevice(kModelB, 0x62, false, false, 0, "Desk B");
        ASSERT_NE(deviceA_, nullptr);
        ASSERT_NE(deviceB_, nullptr);
    }
    void TearDown() override
    {
        finder_.Clear(); // the proxies go while their host still stands
        remote_ = QVNS::ObjectRef<QVNS::IRemoteDevice>();
        for (QVNS::IMOXI** host : {&hostA_, &hostB_})
            if (*host != nullptr)
                std::exchange(*host, nullptr)->Release();
    }
    /** Starts both hosts; A finds B's device by maker and model. */
    void StartAndFindB()
    {
        static_cast<void>(hostA_->Start());
        static_cast<void>(hostB_->Start());
        // A fatal assertion in a helper returns from the helper alone, so the tests call this one
        // through ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(WaitUntil([&] { return hostA_->IsConnected() && hostB_->IsConnected(); }, 20s))
            << standIn_.GetLog();
        remote_ = finder_.Find(*hostA_, deviceB_->GetDeviceID());
        ASSERT_TRUE(remote_) << standIn_.GetLog();
    }
    /** Waits for the nth reply. */
    bool Await(size_t n) { return WaitUntil([&] { return replies_.Count() >= n; }, 15s); }

    // A member, since SetUp needs its ports; it is destroyed after TearDown has released the
    // hosts. The same holds for the finder and the replies, which the hosts know by pointer.
    StandInRunner standIn_{{0}, 0};
    DeviceFinder finder_;
    Replies replies_;
    QVNS::IMOXI* hostA_ = nullptr;
    QVNS::IMOXI* hostB_ = nullptr;
    QVNS::ILocalDevice* deviceA_ = nullptr;
    QVNS::ILocalDevice* deviceB_ = nullptr;
    QVNS::ObjectRef<QVNS::IRemoteDevice> remote_;
};

// Sets up B, collects its setup as A, changes B, restores the collected bytes and compares. B is
// changed between the two transfers so that a match at the end can come from the restore alone.
TEST_F(TwoHostSetupDataTest, ACollectsBsSetupInChunksAndRestoresItAfterBWasCleared)
{
    const QVNS::DeviceID a = deviceA_->GetDeviceID();
    QVNS::IOutput* main = deviceB_->CreateOutput(0x1, "Main", QVNS::SectionID());
    // Differs from Main's flags by the bit 0x01000000; this output is expected to keep its current
    // destinations through the restore.
    QVNS::IOutput* locked = deviceB_->CreateOutput(0x01000001, "Locked", QVNS::SectionID());
    // Flags 0x2000, kind 2, parameter 5 and sub-kind 0 come back in A's controller query as "8192
    // 2 5 0".
    QVNS::IController* fader = deviceB_->CreateController("Fader", 0x2000, kSelector, 5, 0, QVNS::SectionID());
    ASSERT_NE(main, nullptr);
    ASSERT_NE(locked, nullptr);
    ASSERT_NE(fader, nullptr);
    // A's device has no inputs in this test; the entries need to be stored and restored, not
    // reached.
    const std::vector<QVNS::Endpoint> mainDestinations = {QVNS::Endpoint(a, 0), QVNS::Endpoint(a, 1)};
    for (const QVNS::Endpoint& endpoint : mainDestinations)
        ASSERT_EQ(main->AddDestination(endpoint), 0);
    ASSERT_EQ(locked->AddDestination(QVNS::Endpoint(a, 2)), 0);
    QVNS::ControllerInfo assignment;
    assignment.target = QVNS::Endpoint(a, 0);
    assignment.f1 = kSelector;
    assignment.f2 = 0x21;
    assignment.f5 = 3;
    assignment.f6 = 1;
    fader->SetAssignment(assignment);
    ASSERT_NO_FATAL_FAILURE(StartAndFindB());

    // Collect: 31 bytes of the output record and 34 of the controller's, 32 a chunk.
    std::vector<uint8_t> image;
    // Each round asks from the offset the previous reply gave, and the third argument is 0 for the
    // first request and 1 for the later ones. The limit of four rounds ends the loop even if no
    // chunk is ever marked last.
    for (uint32_t offset = 0, round = 1; round <= 4; ++round)
    {
        ASSERT_NE(remote_->CollectSnapshotData(kBuiltInSetupData, offset, round == 1 ? 0 : 1, kChunkLimit, &replies_,
                                               0),
                  nullptr);
        // Nothing is cleared between rounds, so the reply count equals the round and the newest
        // chunk is this round's answer.
        ASSERT_TRUE(Await(round));
        const Replies::Chunk chunk = replies_.Chunks().back();
        ASSERT_EQ(chunk.status, QVNS::kAsyncStatusFound);
        ASSERT_EQ(chunk.replyStatus, 0x40);
        // Must hold before the header is read and the data after it is copied.
        ASSERT_GE(chunk.bytes.size(), 8u);
        EXPECT_EQ(std::string(chunk.bytes.begin(), chunk.bytes.begin() + 4), "DISD");
        // The same 65 in every chunk: the length of the whole image, not of this chunk.
        EXPECT_EQ(chunk.bytes[4], 65);
        image.insert(image.end(), chunk.bytes.begin() + 8, chunk.bytes.end());
        offset = chunk.nextOffset;
        if (chunk.last)
            break;
    }
    ASSERT_EQ(replies_.Chunks().size(), 3u) << "32, 32 and 1 bytes";
    ASSERT_EQ(image.size(), 65u);

    // B's application clears and changes what it set.
    main->ClearDestinations();
    locked->ClearDestinations();
    // Endpoint 3 replaces endpoint 2, so the later check would notice both a restored 2 and a lost
    // 3.
    ASSERT_EQ(locked->AddDestination(QVNS::Endpoint(a, 3)), 0);
    fader->ResetAssignment();

    replies_.Clear();
    for (uint32_t offset = 0; offset < image.size(); offset += kChunkLimit - 8)
    {
        // With 65 bytes the counts are 32, 32 and 65 - 64 = 1; with the header the chunks sent are
        // 40, 40 and 9 bytes long.
        const uint32_t count = std::min<uint32_t>(kChunkLimit - 8, static_cast<uint32_t>(image.size()) - offset);
        std::vector<uint8_t> chunk = {'D', 'I', 'S', 'D', 65, 0, 0, 0};
        chunk.insert(chunk.end(), image.begin() + offset, image.begin() + offset + count);
        // True for the third chunk, where 64 + 1 reaches 65; the flag goes out with that chunk.
        const bool last = offset + count == image.size();
        const size_t answered = replies_.Count(); // counted before the reply can come
        ASSERT_NE(remote_->RestoreSnapshotData(kBuiltInSetupData, offset, 0, static_cast<uint16_t>(chunk.size()),
                                               last ? 1 : 0, chunk.data(), &replies_, 0),
                  nullptr);
        ASSERT_TRUE(Await(answered + 1));
    }
    // Each reply gives result 0 and the offset reached so far. The checks below read B's device
    // straight after the last reply, so they rely on B having applied the data by the time it
    // answers.
    EXPECT_EQ(replies_.Lines(), (std::vector<std::string>{"restore 0 32", "restore 0 64", "restore 0 65"}));
    EXPECT_EQ(Destinations(*main), mainDestinations);
    EXPECT_EQ(Destinations(*locked), std::vector<QVNS::Endpoint>{QVNS::Endpoint(a, 3)}) << "locked: unchanged";
    EXPECT_EQ(fader->GetAssignment(), assignment);

    // A asks B about the controller; B's device names its machine.
    replies_.Clear();
    ASSERT_NE(remote_->GetControllerInfo(56, 0, &replies_, 0), nullptr);
    ASSERT_TRUE(Await(1));
    // Status 129, id 16384, then the values given to CreateController; the closing 33 is f2 = 0x21
    // of the assignment, which was reset before the restore and so shows it came back.
    EXPECT_EQ(replies_.Lines(), std::vector<std::string>{"controller 129 16384 Fader 8192 2 5 0 33"});
    QVNS::UTF8String machine;
    hostB_->GetKSRName(&machine);
    EXPECT_EQ(deviceB_->GetNameByKind(6).Compare(machine.GetText()), 0);
}

// B's controller goes into learn mode while A keeps moving a parameter; the notification marks the
// moment to read what B learnt. The parameter is given the numbers 0x44 and 7, which must turn up
// in the assignment.
TEST_F(TwoHostSetupDataTest, AControllerOfBLearnsAParameterOfA)
{
    QVNS::IInput* input = deviceA_->CreateInput(0, "Strip", QVNS::SectionID());
    ASSERT_NE(input, nullptr);
    const QVNS::SelectorItem items[] = {{"Off", 0}, {"On", 1}};
    QVNS::ISelectorItemList* list = hostA_->CreateSelectorItemListFromTexts(2, items);
    ASSERT_NE(list, nullptr);
    QVNS::IParameter* mute = input->CreateSelectorParameter("Mute", 0x44, nullptr, list, 0, 7, 0);
    ASSERT_NE(mute, nullptr);
    QVNS::IController* button = deviceB_->CreateController("Button", 0x2000, kSelector, 1, 0, QVNS::SectionID());
    ASSERT_NE(button, nullptr);
    LearnWatch watch;
    button->AddNotificationHandler(&watch);
    ASSERT_NO_FATAL_FAILURE(StartAndFindB());

    ASSERT_EQ(button->Learn(), 0);
    // Checked here and again at the end, to show that taking a parameter ends the learn mode
    // without a further call.
    ASSERT_TRUE(deviceB_->IsLearning());
    // The learn counts from 500 ms on; A's user moves the parameter until B took it.
    const bool learnt = WaitUntil(
        [&] {
            // One move could fall into the first 500 ms and be ignored, so it is repeated about
            // every 200 ms, for 15 s at most. The result is dropped because the notification from
            // B decides.
            static_cast<void>(mute->SetSelectorValue(0, 1, 0x8000));
            return WaitUntil([&] { return watch.Heard(2); }, 200ms);
        },
        15s);
    ASSERT_TRUE(learnt) << standIn_.GetLog();
    const QVNS::ControllerInfo info = button->GetAssignment();
    // The target is the input that holds the parameter, on A's device; f2 then tells which
    // parameter of it.
    EXPECT_EQ(info.target, QVNS::Endpoint(deviceA_->GetDeviceID(), input->GetID()));
    EXPECT_EQ(info.f1, kSelector);
    EXPECT_EQ(info.f2, 0x44);
    EXPECT_EQ(info.f4, 7) << "attribute 2 travels in the record";
    EXPECT_FALSE(deviceB_->IsLearning());
    // The watch lives on the test body's stack while B stands until TearDown, so it has to be
    // taken off before the body ends.
    button->RemoveNotificationHandler(&watch);
}

} // namespace
} // namespace test
} // namespace QVMOXI
