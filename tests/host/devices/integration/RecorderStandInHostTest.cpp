// A host whose own device is made as the remote's (renumbered, five locked
// outputs kept out of setup data) drives the recorder stand-in's inputs
// #0-#4 through the network-manager stand-in on 127.0.0.1: the greeting and
// the refresh bring the recorder's values, a command reaches the stand-in
// and its answer comes back to the output's handlers; a command the
// recorder does not take reaches it too, and is rejected.

#include "host/core/MOXINotificationHandlers.h"
#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/messages/IBaseMessage.h"
#include "tests/host/devices/integration/LoopbackHosts.h"
#include "tests/support/RecorderRunner.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace QVMOXI
{
namespace test
{
namespace
{

using namespace std::chrono_literals;
using TestSupport::RecorderRunner;
using TestSupport::StandInRunner;
using TestSupport::WaitUntil;

// Also the size of the greeting counters, which are indexed by output ID, so the outputs must have
// the IDs 0 to 4.
constexpr int kOutputs = 5;
constexpr uint32_t kLockedOutputType = 0x05000000;
constexpr uint32_t kRecorderNumber = 0x61;

/** The texts and selector values each output heard, by parameter number (protocol thread). */
class Reports final : public QVNS::IOutput_NotificationHandler
{
  public:
    // Counts only code 3, the HelloReturn. Other codes, such as a lost device, leave the counters
    // as they are, so a counter tells that an output was greeted at some time, not that it is
    // connected now.
    void OnDestinationChange(QVNS::IOutput* output, const QVNS::Endpoint*, uint16_t code) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (code == 3)
            ++greeted_[output->GetID()];
    }
    void OnTextValue(QVNS::IOutput*, const QVNS::Endpoint*, const QVNS::ParameterID* reference, const char* text,
                     uint16_t) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Keyed by parameter number alone: a report heard by one output replaces what another
        // heard for the same number, and the latest text wins. A null text is stored as an empty
        // one.
        texts_[reference->GetParameterNumber()] = text != nullptr ? text : "";
    }
    void OnSelectorValue(QVNS::IOutput*, const QVNS::Endpoint*, const QVNS::ParameterID* reference, uint16_t value,
                         const char*, uint16_t, uint16_t) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        selectors_[reference->GetParameterNumber()] = value;
    }
    bool AllGreeted()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (int count : greeted_)
            if (count == 0)
                return false;
        return true;
    }
    std::string Text(uint16_t number)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = texts_.find(number);
        // "(none)" tells a parameter never reported from one reported with an empty text, also in
        // the failure messages that print this result.
        return found != texts_.end() ? found->second : "(none)";
    }
    // Drops the values but keeps the greeting counters, since the connections still stand. Without
    // this, a wait for a repeated value would be met at once by the old report.
    void Forget()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        texts_.clear();
        selectors_.clear();
    }

  private:
    std::mutex mutex_;
    std::array<int, kOutputs> greeted_{};
    std::map<uint16_t, std::string> texts_;
    std::map<uint16_t, uint16_t> selectors_;
};

class RecorderStandInHostTest : public LoopbackHostsTest
{
  protected:
    RecorderStandInHostTest() : LoopbackHostsTest(21) {}
    // Also has to cope with a StartRemote that stopped halfway: outputs not yet created are null
    // and the host may be null too. The handlers are removed before the host is released, while
    // the outputs can still be used.
    void TearDown() override
    {
        for (QVNS::IOutput* output : outputs)
            if (output != nullptr)
                output->RemoveNotificationHandler(&reports);
        if (host != nullptr)
            std::exchange(host, nullptr)->Release();
    }

    /** The remote's own device and outputs, started and linked. */
    void StartRemote()
    {
        host = CreateHost(manager.GetDiscoveryPorts(), 0);
        ASSERT_NE(host, nullptr);
        QVNS::ILocalDevice* device = host->CreateLocalDevice(2, 0, true, false, 0x06800000, "Remote");
        ASSERT_NE(device, nullptr);
        for (int n = 0; n < kOutputs; ++n)
        {
            outputs[n] = device->CreateOutput(kLockedOutputType, "Out", QVNS::SectionID());
            ASSERT_NE(outputs[n], nullptr);
            outputs[n]->GetBaseOutput()->SetSnapshotExcluded(true);
            // Added before the host starts, so that no greeting or first report is missed.
            outputs[n]->AddNotificationHandler(&reports);
        }
        static_cast<void>(host->Start());
        ASSERT_TRUE(WaitUntil([&] { return host->IsConnected(); }, 20s)) << manager.GetLog();
    }
    /** Output n to the recorder's input #n; true when every output was greeted back. */
    bool Connect()
    {
        const QVNS::DeviceID recorderID(14, 1, kRecorderNumber, 0);
        // AddDestination returning kResultDone only means that the destination was taken. The
        // greeting comes back later on the protocol thread, hence the wait below; a refused
        // destination ends the attempt without waiting.
        for (int n = 0; n < kOutputs; ++n)
            if (outputs[n]->AddDestination(QVNS::Endpoint(recorderID, static_cast<uint16_t>(n))) != QVNS::kResultDone)
                return false;
        return WaitUntil([&] { return reports.AllGreeted(); }, 20s);
    }
    // Gives back the result of SendMessage, or 0xFFFF if no message could be created. The message
    // is released here whatever the result, so callers own nothing.
    uint16_t Send(int output, uint16_t number, uint16_t value)
    {
        QVNS::ISelectorMessage* message = host->CreateSelectorMessageWithValue(number, 0, value, 0);
        if (message == nullptr)
            return 0xFFFF;
        const uint16_t result = outputs[output]->SendMessage(message);
        message->Release();
        return result;
    }

    // Static because it is called while the fixture's members are still being initialised.
    static RecorderStandIn::ProgramOptions Options()
    {
        RecorderStandIn::ProgramOptions options;
        options.number = kRecorderNumber;
        options.name = "Studio";
        options.meterHz = 0;
        return options;
    }

    // Must stay ahead of recorder: members are initialised in the order of declaration, and
    // recorder asks this one for its discovery ports.
    StandInRunner manager{{0}, 0};
    RecorderRunner recorder{manager.GetDiscoveryPorts(), Options()};
    Reports reports;
    QVNS::IMOXI* host = nullptr;
    std::array<QVNS::IOutput*, kOutputs> outputs{};
};

TEST_F(RecorderStandInHostTest, TheGreetingAndTheRefreshBringTheRecordersValues)
{
    ASSERT_TRUE(manager.IsOpen());
    ASSERT_TRUE(recorder.IsOpen()) << recorder.Log();
    StartRemote();
    ASSERT_TRUE(Connect()) << manager.GetLog() << recorder.Log();
    // No command has been sent yet, so this "0" is the value the recorder reports on its own after
    // the greeting.
    EXPECT_TRUE(WaitUntil([&] { return reports.Text(0xF010) == "0"; }, 5s)) << reports.Text(0xF010);

    reports.Forget();
    // One output is enough here, because the reports are stored by parameter number and not by
    // output.
    ASSERT_EQ(outputs[0]->GetBaseOutput()->RequestRefresh(), QVNS::kResultDone);
    EXPECT_TRUE(WaitUntil([&] { return reports.Text(0xF010) == "0"; }, 5s)) << reports.Text(0xF010);
}

TEST_F(RecorderStandInHostTest, ACommandReachesTheRecorderAndItsAnswerComesBack)
{
    ASSERT_TRUE(manager.IsOpen());
    ASSERT_TRUE(recorder.IsOpen()) << recorder.Log();
    StartRemote();
    ASSERT_TRUE(Connect()) << manager.GetLog() << recorder.Log();

    const uint16_t result = Send(2, 0xD000, 4); // transport keys go to input #2
    // Both results are accepted: the message may have gone out without being confirmed yet. The
    // log and the answer below show whether it arrived.
    EXPECT_TRUE(result == QVNS::kResultDone || result == QVNS::kResultDoneUnconfirmed) << result;
    EXPECT_TRUE(WaitUntil([&] { return recorder.Logged("0xD000, selector, 4"); }, 5s)) << recorder.Log();
    // The answer comes as text under another number: selector 0xD000 with value 4 makes the
    // recorder report "4" for 0xF010.
    EXPECT_TRUE(WaitUntil([&] { return reports.Text(0xF010) == "4"; }, 5s)) << reports.Text(0xF010);
    // Looked at last, when the answer has shown that the recorder handled the command; earlier, a
    // missing rejection would prove nothing.
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

TEST_F(RecorderStandInHostTest, AnUnknownNumberOrAWrongKindReachesTheRecorderAndIsRejected)
{
    ASSERT_TRUE(manager.IsOpen());
    ASSERT_TRUE(recorder.IsOpen()) << recorder.Log();
    StartRemote();
    ASSERT_TRUE(Connect()) << manager.GetLog() << recorder.Log();

    // Only rules out that the message could not be created. The host does not know which numbers
    // the recorder takes, so the rejection shows in the recorder's log and not in this result.
    EXPECT_NE(Send(2, 0xD0FF, 1), 0xFFFF); // no such number
    // The number and value of the accepted command, sent as a modifier, so that only the kind can
    // be the reason for the rejection.
    QVNS::IModifierMessage* modifier = host->CreateModifierMessageWithShortValue(0xD000, 0, 4, 0);
    ASSERT_NE(modifier, nullptr);
    static_cast<void>(outputs[2]->SendMessage(modifier)); // a transport key is a selector
    modifier->Release();
    EXPECT_TRUE(WaitUntil([&] { return recorder.Logged("0xD0FF, selector, 1 rejected: unknown number"); }, 5s))
        << recorder.Log();
    EXPECT_TRUE(WaitUntil([&] { return recorder.Logged("0xD000, modifier, 4 rejected: wrong kind"); }, 5s))
        << recorder.Log();
}

} // namespace
} // namespace test
} // namespace QVMOXI
