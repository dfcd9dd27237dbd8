// Two real hosts through the network-manager stand-in on 127.0.0.1: A asks a
// device of B about its destinations (names, information, count) and the
// devices connected to it; B answers through its answering processes and
// the connected-devices walk. B's device sends to two devices of A.

#include "host/core/ComputerMOXI.h"
#include "host/core/MOXICore.h"
#include "host/devices/IInput.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/LocalDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "host/tasks/SignalQueryTasks.h"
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

std::string Text(const char* text)
{
    // Building a std::string from a null pointer is undefined, so a missing text becomes the word
    // "(null)", which the recording query below expects.
    return text != nullptr ? text : "(null)";
}

std::string Show(const QVNS::DeviceID& id)
{
    // Decimal model and device number without the maker: model 0x0203 with device 0x51 reads
    // "515.81".
    return id.IsNull() ? "null" : std::to_string(id.model) + "." + std::to_string(id.device);
}

/** Every answer A receives, as lines, from the protocol thread. */
class QueryAnswers final : public QVNS::IRemoteDevice_NotificationHandler,
                           public QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler,
                           public QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler,
                           public QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler,
                           public QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler
{
  public:
    void OnRemoteDevice_Ready(QVNS::IRemoteDevice*, bool present) override
    {
        Add(present ? "ready" : "absent");
    }
    void OnRemoteDevice_GetDestinationName_Return(QVNS::IAsync*, uint32_t status, uint16_t, uint8_t recording,
                                                  uint16_t index, const char* name,
                                                  const QVNS::Endpoint* destination) override
    {
        // A null pointer gives "none" while an endpoint holding a null identity gives "null", so
        // the expected lines can tell the two apart.
        Add("name " + std::to_string(status) + " " + std::to_string(recording) + "/" + std::to_string(index) +
            " " + Text(name) + " " + (destination != nullptr ? Show(destination->id) : "none"));
    }
    void OnRemoteDevice_GetDestinationInfo_Return(QVNS::IAsync*, uint32_t status, uint16_t, uint8_t,
                                                  uint16_t index, const QVNS::Endpoint* destination,
                                                  QVNS::IRemoteDevice* device, const char* text1,
                                                  const char*) override
    {
        // The line is complete before Add takes the mutex, so the proxy is not asked for its
        // identity under this class's lock.
        Add("info " + std::to_string(status) + " " + std::to_string(index) + " " +
            (destination != nullptr ? Show(destination->id) : "none") + " " +
            (device != nullptr ? Show(device->GetDeviceID()) : "no-device") + " " + Text(text1));
    }
    void OnRemoteDevice_QueryDestinationCount_Return(QVNS::IAsync*, uint32_t status, uint16_t,
                                                     uint16_t count) override
    {
        Add("count " + std::to_string(status) + " " + std::to_string(count));
    }
    void OnRemoteDevice_QueryConnectedDevices_Return(QVNS::IAsync*, uint32_t status, QVNS::DeviceID answering,
                                                     QVNS::DeviceID connected) override
    {
        Add("connected " + std::to_string(status) + " " + Show(answering) + " " + Show(connected));
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Leaves the list empty in the same locked step, so no line is lost or handed out twice
        // between the protocol thread and the test.
        return std::exchange(lines_, {});
    }

  private:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class TwoHostQueryTest : public TwoHostFixture
{
  protected:
    // The base TearDown calls this before it releases the hosts; the proxy belongs to A and has to
    // go first.
    void ReleaseHeld() override { remote_.Reset(); }
    /** Waits for n lines and takes them; fewer when they did not come. */
    std::vector<std::string> Await(size_t n)
    {
        // The result of the wait is dropped on purpose: on a timeout the caller's comparison fails
        // and prints the lines that did come. Lines beyond n are taken too, so an unexpected extra
        // answer also fails an exact comparison.
        static_cast<void>(WaitUntil([&] { return answers_.Count() >= n; }, 15s));
        return answers_.Take();
    }
    /** The reachable devices in device's destination table, read on its host. */
    uint16_t Reachable(QVNS::IMOXI& host, QVNS::ILocalDevice* device)
    {
        // The host passed in must be the one that made the device, because its core lock guards
        // the count. The cast is to a reference and throws std::bad_cast for a device of another
        // class.
        CMOXICore& core = *host.GetCore();
        QVG::CNamedMutexLock lock(core.GetCoreLock());
        return dynamic_cast<CBaseLocalDevice&>(*device).GetDestinationTable().CountReachable();
    }

    // Handed to the host as a raw pointer; as a fixture member it lives until after TearDown has
    // released the hosts.
    QueryAnswers answers_;
    QVNS::ObjectRef<QVNS::IRemoteDevice> remote_;
};

// Builds devices and destinations first, then starts the hosts, waits for B's probes and for the
// proxy, and sends one query at a time. Await empties the answers after each query, so every
// comparison sees the lines of its own query.
TEST_F(TwoHostQueryTest, AAsksBsDeviceAboutItsDestinationsAndConnectedDevices)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(CreateHosts(standIn));

    // A's two devices, each with an input; B's device sends to both, twice to the first.
    QVNS::ILocalDevice* first = hostA_->CreateLocalDevice(0x0204, 0x61, false, false, 0, "First");
    QVNS::ILocalDevice* second = hostA_->CreateLocalDevice(0x0204, 0x62, false, false, 0, "Second");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_NE(first->CreateInput(0, "In", QVNS::SectionID()), nullptr);
    // The input names differ so that the last check can tell which device answered: "Return"
    // exists on the second device alone.
    ASSERT_NE(second->CreateInput(0, "Return", QVNS::SectionID()), nullptr);
    QVNS::ILocalDevice* deck = hostB_->CreateLocalDevice(0x0203, 0x51, false, false, 0, "Deck B");
    ASSERT_NE(deck, nullptr);
    QVNS::IOutput* main = deck->CreateOutput(0, "Main", QVNS::SectionID());
    QVNS::IOutput* aux = deck->CreateOutput(0, "Aux", QVNS::SectionID());
    ASSERT_TRUE(main != nullptr && aux != nullptr);
    // The order fixes the indexes used below: on Main, index 0 is the first device (516.97) and
    // index 1 the second (516.98). Aux repeats the first device, to show that the
    // connected-devices walk reports it once.
    ASSERT_EQ(main->AddDestination(QVNS::Endpoint(first->GetDeviceID(), 0)), 0);
    ASSERT_EQ(main->AddDestination(QVNS::Endpoint(second->GetDeviceID(), 0)), 0);
    ASSERT_EQ(aux->AddDestination(QVNS::Endpoint(first->GetDeviceID(), 0)), 0);
    // The queries name the output by this number, not by its pointer, since they travel to B.
    const uint16_t mainId = main->GetBaseOutput()->GetEndpoint().number;

    ASSERT_TRUE(StartHosts()) << standIn.GetLog();
    // B's probes reach A's devices once all are declared.
    ASSERT_TRUE(WaitUntil([&] { return Reachable(*hostB_, deck) == 2; }, 20s)) << standIn.GetLog();
    const QVNS::DeviceID identity = deck->GetDeviceID();
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            // An attempt may end in "absent" or in silence, so each new one drops the old proxy
            // and asks again. Success also takes the "ready" line, leaving the list empty for the
            // first query.
            remote_.Reset();
            remote_ =
                QVNS::ObjectRef<QVNS::IRemoteDevice>::Adopt(hostA_->GetRemoteDevice(&identity, &answers_));
            return remote_ && Await(1) == std::vector<std::string>{"ready"};
        },
        20s));

    ASSERT_NE(remote_->QueryConnectedDevices(false, &answers_, 0), nullptr);
    // Three destinations on two outputs give two device lines; the third line, with status 128 and
    // null identities, closes the walk.
    EXPECT_EQ(Await(3), (std::vector<std::string>{"connected 2 515.81 516.97", "connected 2 515.81 516.98",
                                                  "connected 128 null null"}));
    ASSERT_NE(remote_->QueryDestinationCount(mainId, &answers_, 0), nullptr);
    // Main's own two destinations; the one on Aux is not counted.
    EXPECT_EQ(Await(1), std::vector<std::string>{"count 129 2"});
    ASSERT_NE(remote_->GetDestinationName(mainId, 1, &answers_, 0), nullptr);
    EXPECT_EQ(Await(1), std::vector<std::string>{"name 129 0/1 Destination #1 516.98"});
    ASSERT_NE(remote_->GetRecordingDestinationName(mainId, 0, &answers_, 0), nullptr);
    // No recording destination was added, so index 0 already misses: recording flag 1, no name,
    // and an endpoint with a null identity.
    EXPECT_EQ(Await(1), std::vector<std::string>{"name 128 1/0 (null) null"});
    // The destination's own device answers for its input.
    ASSERT_NE(remote_->GetDestinationInfo(mainId, 1, &answers_, 0), nullptr);
    const std::vector<std::string> info = Await(1);
    // Fatal, because the next lines index info[0].
    ASSERT_EQ(info.size(), 1u);
    // The 22 characters end after the answering device's model, 516, so its device number is left
    // open.
    EXPECT_EQ(info[0].substr(0, 22), "info 129 1 516.98 516.");
    EXPECT_NE(info[0].find("/Return"), std::string::npos) << info[0];
}

} // namespace
} // namespace test
} // namespace QVMOXI
