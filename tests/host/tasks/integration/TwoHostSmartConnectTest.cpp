// Two real hosts through the network-manager stand-in on 127.0.0.1: A opens
// a smart-connect session on B's device over a third device (on A); B's
// application learns the third device's sections and connects them to its
// input, then closes the session with a result that A's handler hears.

#include "host/core/ComputerMOXI.h"
#include "host/devices/IInput.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/SmartConnectTasks.h"
#include "tests/host/tasks/integration/TwoHostFixture.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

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

// A's search passes kTargetModel, so the two models must differ: otherwise the third device, which
// lives on A itself, would match the same criterion as the device under test.
constexpr uint16_t kTargetModel = 0x0301;
constexpr uint16_t kThirdModel = 0x0302;

// Section(0x51, 0x7, 2) stands for the 64-bit id 0x0000000700000051 with index 2: low half first,
// then high half, then index.
QVNS::SectionID Section(uint32_t low, uint32_t high, uint16_t number)
{
    QVNS::SectionID section;
    section.idLow = low;
    section.idHigh = high;
    section.index = number;
    return section;
}

/** What A hears: the search result and the session's states. */
class InitiatorLog final : public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler,
                           public QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler
{
  public:
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync*, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first device found is kept; later hits leave found_ as it is, so a reference
        // handed out earlier and found_ go on naming the same device.
        if (status == QVNS::kAsyncStatusFound && device != nullptr && !found_)
            found_ = QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device);
        // Counts every return, also those without a device, so a waiter can tell that a search has
        // answered from whether it found something.
        ++results_;
    }
    void OnRemoteDevice_SmartConnect_Return(QVNS::IAsync*, uint32_t state, uint16_t, uint16_t value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // State and value are joined into one string, so state 129 with value 2 reads "129 2"; the
        // 16-bit argument between them is not recorded.
        states_.push_back(std::to_string(state) + " " + std::to_string(value));
    }
    int Results()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }
    QVNS::ObjectRef<QVNS::IRemoteDevice> Found()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Builds a separate reference while the lock is held, so the caller can go on using the
        // device without the mutex.
        return QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(found_.Get());
    }
    std::vector<std::string> States()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }
    void Forget()
    {
        // Declared before the lock, so it is destroyed after it: the reference swapped out of
        // found_ is let go when mutex_ is already free.
        QVNS::ObjectRef<QVNS::IRemoteDevice> gone;
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(gone, found_);
    }

  private:
    std::mutex mutex_;
    int results_ = 0;
    QVNS::ObjectRef<QVNS::IRemoteDevice> found_;
    std::vector<std::string> states_;
};

/** B's application: asks every peer for its sections, connects the first
    section it hears of to its input and closes with the record count.
    Runs on B's protocol thread. */
class TargetApplication final : public QVNS::IBaseLocalDevice_SmartConnectHandler
{
  public:
    // Reads the first item only; the test opens the session with exactly one. An item is ten
    // bytes, low byte first: maker at 0, model at 2, device at 4 and subDevice at 8. Bytes 2 and 3
    // holding 02 03 give the model 0x0302.
    void OnSmartConnectSessionOpened(QVNS::IBaseLocalDevice* device, uint16_t session, uint16_t count,
                                     const uint8_t* items) override
    {
        Note("opened " + std::to_string(count));
        QVNS::DeviceID peer;
        peer.maker = static_cast<uint16_t>(items[0] | (items[1] << 8));
        peer.model = static_cast<uint16_t>(items[2] | (items[3] << 8));
        peer.device = static_cast<uint32_t>(items[4] | (items[5] << 8) | (items[6] << 16) | (items[7] << 24));
        peer.subDevice = static_cast<uint16_t>(items[8] | (items[9] << 8));
        // The line is noted after the call has returned, with its result. The expected order
        // therefore also says that the record list does not arrive from inside this call.
        Note("source 0: " + std::to_string(device->SmartConnectSendSource0(session, peer)));
    }
    void OnSmartConnectRecordList(QVNS::IBaseLocalDevice* device, uint16_t session, const QVNS::Endpoint* peer,
                                  uint16_t count, const uint8_t* records) override
    {
        Note("records " + std::to_string(count));
        // An empty list has no bytes to read, so the session stays open and nothing is connected.
        if (count == 0)
            return;
        // A record: the device's address, the next free number, the section's 64-bit id.
        auto word = [records](int at) { return static_cast<uint16_t>(records[at] | (records[at + 1] << 8)); };
        // Each 32-bit half is put together from two 16-bit words, the lower one first. The index
        // is one below the next free number, so 3 gives index 2. For Section(0x51, 0x7, 2) the
        // address built next takes 0x51, 0, 0x7 and 2.
        const QVNS::SectionID section = Section(word(12) | (static_cast<uint32_t>(word(14)) << 16),
                                                word(16) | (static_cast<uint32_t>(word(18)) << 16),
                                                static_cast<uint16_t>(word(10) - 1));
        // The section travels in the address's ten bytes.
        const QVNS::DeviceID asAddress(static_cast<uint16_t>(section.idLow), static_cast<uint16_t>(section.idLow >> 16),
                                       section.idHigh, section.index);
        Note("source 3: " + std::to_string(device->SmartConnectSendSource3(session, peer->id, asAddress, input)));
        // The record count is the session's result, which A sees as the value beside state 129.
        // The closed callback runs inside this call, so "closed" is noted before "close: 0".
        Note("close: " + std::to_string(device->SmartConnectCloseSession(session, count)));
    }
    void OnSmartConnectAddressList(QVNS::IBaseLocalDevice*, uint16_t, const QVNS::Endpoint*, uint16_t,
                                   const uint8_t*) override
    {
        Note("addresses");
    }
    void OnSmartConnectSessionClosed(QVNS::IBaseLocalDevice*, uint16_t) override { Note("closed"); }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    // Read on B's protocol thread without a lock, so it must be set before the handler is
    // registered and the host started.
    QVNS::Endpoint input;

  private:
    // The argument is complete before mutex_ is taken. A device call made while building it can
    // therefore call back into this object and note a line of its own without locking the mutex
    // twice.
    void Note(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

/** The third device's application: it only takes part in smart connect. */
class ThirdApplication final : public QVNS::IBaseLocalDevice_SmartConnectHandler
{
  public:
    void OnSmartConnectSessionOpened(QVNS::IBaseLocalDevice*, uint16_t, uint16_t, const uint8_t*) override {}
    void OnSmartConnectRecordList(QVNS::IBaseLocalDevice*, uint16_t, const QVNS::Endpoint*, uint16_t,
                                  const uint8_t*) override
    {
    }
    void OnSmartConnectAddressList(QVNS::IBaseLocalDevice*, uint16_t, const QVNS::Endpoint*, uint16_t,
                                   const uint8_t*) override
    {
    }
    void OnSmartConnectSessionClosed(QVNS::IBaseLocalDevice*, uint16_t) override {}
};

class TwoHostSmartConnectTest : public TwoHostFixture
{
  protected:
    // Runs even when an ASSERT has ended the test body early, so either host may still be null.
    // Each pointer is cleared as its host is released.
    void TearDown() override
    {
        log_.Forget(); // the proxy goes while its host still stands
        for (QVNS::IMOXI** host : {&hostA_, &hostB_})
            if (*host != nullptr)
                std::exchange(*host, nullptr)->Release();
    }

    InitiatorLog log_;
    QVNS::IMOXI* hostA_ = nullptr;
    QVNS::IMOXI* hostB_ = nullptr;
};

TEST_F(TwoHostSmartConnectTest, ASessionOnBConnectsAThirdDeviceToBsInput)
{
    StandInRunner standIn({0}, 0);
    hostA_ = CreateHost(standIn.GetDiscoveryPorts(), 0);
    hostB_ = CreateHost(standIn.GetDiscoveryPorts(), 1);
    ASSERT_TRUE(standIn.IsOpen() && hostA_ != nullptr && hostB_ != nullptr);

    TargetApplication targetApplication;
    QVNS::ILocalDevice* target = hostB_->CreateLocalDevice(kTargetModel, 0x61, false, false, 0, "Router");
    ASSERT_NE(target, nullptr);
    QVNS::IInput* input = target->CreateInput(0x3, "Mix in", QVNS::SectionID());
    ASSERT_NE(input, nullptr);
    // The endpoint is stored before SetSmartConnectHandler and Start, since the callbacks read it
    // from another thread.
    targetApplication.input = input->GetEndpoint();
    target->SetSmartConnectHandler(&targetApplication);

    ThirdApplication thirdApplication;
    QVNS::ILocalDevice* third = hostA_->CreateLocalDevice(kThirdModel, 0x62, false, false, 0, "Stage box");
    ASSERT_NE(third, nullptr);
    // The two outputs give the two records B counts. B connects the first one only, so "Left" must
    // gain a destination while "Talkback" serves as the control that must not.
    QVNS::IOutput* left = third->CreateOutput(0x3, "Left", Section(0x51, 0x7, 2));
    QVNS::IOutput* other = third->CreateOutput(0x3, "Talkback", Section(0x99, 0x7, 0));
    ASSERT_TRUE(left != nullptr && other != nullptr);
    third->SetSmartConnectHandler(&thirdApplication);

    // The results are dropped because the wait below decides: both hosts must report a connection
    // within 20 seconds. Devices and handlers already exist when the hosts start.
    static_cast<void>(hostA_->Start());
    static_cast<void>(hostB_->Start());
    ASSERT_TRUE(WaitUntil([&] { return hostA_->IsConnected() && hostB_->IsConnected(); }, 20s)) << standIn.GetLog();
    // One search may end before B's device is known to A, so the search is started again until a
    // device turns up or 20 seconds have passed.
    const bool found = WaitUntil(
        [&] {
            // Taken before the search starts; a return that comes in at once would otherwise go
            // unnoticed by the wait for a changed count.
            const int before = log_.Results();
            if (hostA_->RemoteDevice_Find(0x03, nullptr, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0,
                                          target->GetDeviceID().maker, kTargetModel, 0xFFFF, 0xFFFF, &log_, 1) == nullptr)
                return false;
            return WaitUntil([&] { return log_.Results() != before; }, 5s) && log_.Found();
        },
        20s);
    ASSERT_TRUE(found) << standIn.GetLog();
    QVNS::ObjectRef<QVNS::IRemoteDevice> remote = log_.Found();
    ASSERT_EQ(remote->GetDeviceID(), target->GetDeviceID());

    const QVNS::SmartConnectItem items[] = {{third->GetDeviceID()}};
    ASSERT_NE(remote->SmartConnect(1, items, &log_, 5), nullptr);
    // Two states are expected, the opening and the close, so the comparison below must wait for
    // both.
    ASSERT_TRUE(WaitUntil([&] { return log_.States().size() >= 2; }, 15s)) << standIn.GetLog();

    // The 2 in "129 2" is the record count that B's application passed to
    // SmartConnectCloseSession, carried across to A.
    EXPECT_EQ(log_.States(), (std::vector<std::string>{"0 0", "129 2"}));
    EXPECT_EQ(targetApplication.Lines(),
              (std::vector<std::string>{"opened 1", "source 0: 0", "records 2", "source 3: 0", "closed",
                                        "close: 0"}));
    // The connection reaches A's output separately from the session's close, hence the further
    // wait. It is an ASSERT because destination 0 is read next.
    ASSERT_TRUE(WaitUntil([&] { return left->GetDestinationCount() == 1; }, 10s));
    EXPECT_EQ(left->GetDestination(0), targetApplication.input);
    EXPECT_EQ(other->GetDestinationCount(), 0);
    // Drops the reference held by the test body; log_ keeps its own until TearDown.
    remote = QVNS::ObjectRef<QVNS::IRemoteDevice>();
}

} // namespace
} // namespace test
} // namespace QVMOXI
