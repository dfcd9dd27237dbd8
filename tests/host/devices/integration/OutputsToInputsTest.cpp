// Two real hosts through the network-manager stand-in on 127.0.0.1: host A's
// five outputs drive host B's inputs #0-#4. Hello and HelloReturn connect
// them, commands reach B's parameters, B's value reports reach A's handlers,
// and when B stops A keeps its destinations (device lost) and greets them
// again when B is back.

#include "host/core/MOXICore.h"
#include "host/core/MOXINotificationHandlers.h"
#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/IInput.h"
#include "host/devices/ILists.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/IParameter.h"
#include "host/messages/IBaseMessage.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/host/devices/integration/LoopbackHosts.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <array>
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

constexpr int kConnections = 5;
constexpr uint16_t kSelectorNumber = 0xD000;
constexpr uint16_t kTextNumber = 0xF010;
const QVNS::SelectorItem kItems[] = {{"Stop", 3}, {"Play", 4}};

/** A's side: what each output heard (protocol thread), read by the test. */
class OutputRecorder final : public QVNS::IOutput_NotificationHandler
{
  public:
    void OnDestinationChange(QVNS::IOutput* output, const QVNS::Endpoint*, uint16_t code) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_[output->GetID()].push_back(code);
    }
    void OnTextValue(QVNS::IOutput* output, const QVNS::Endpoint*, const QVNS::ParameterID* reference,
                     const char* text, uint16_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (reference->GetParameterNumber() == kTextNumber)
            texts_[output->GetID()].push_back(text != nullptr ? text : "");
    }
    size_t Count(uint16_t output, uint16_t code)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (uint16_t each : changes_[output])
            n += each == code ? 1 : 0;
        return n;
    }
    std::vector<std::string> Texts(uint16_t output)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_[output];
    }

  private:
    std::mutex mutex_;
    std::array<std::vector<uint16_t>, kConnections> changes_;
    std::array<std::vector<std::string>, kConnections> texts_;
};

/** B's side: a selector command sets the input's text parameter to
    "<input>:<value>", which the input reports back through the setter.
    Protocol thread of B. */
class ParameterAnswerer final : public QVNS::IInput_ParameterNotificationHandler
{
  public:
    void OnParameterValueWanted(QVNS::IParameter*, uint16_t) override {}
    void OnModifierValueReceived(QVNS::IParameter*, uint16_t, QVNS::IModifierMessage*) override {}
    void OnSelectorValueReceived(QVNS::IParameter* parameter, const char*, QVNS::ISelectorMessage* message) override
    {
        QVNS::IInput* input = parameter->GetInput();
        QVNS::IParameter* text = input != nullptr ? input->FindParameter(4, kTextNumber, 0) : nullptr;
        if (text == nullptr || message == nullptr)
            return;
        const std::string answer = std::to_string(input->GetID()) + ":" + std::to_string(message->GetValue());
        static_cast<void>(text->SetTextValue(0, answer.c_str(), 0));
        input->SendChangedParameterValues(); // the report goes out now, not with the next step
        std::lock_guard<std::mutex> lock(mutex_);
        ++commands_;
    }
    void OnTextValueReceived(QVNS::IParameter*, QVNS::ITextMessage*) override {}
    int Commands()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }

  private:
    std::mutex mutex_;
    int commands_ = 0;
};

class OutputsToInputsTest : public ::testing::Test
{
  protected:
    void SetUp() override { setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1); }

    QVNS::IMOXI* CreateHost(const std::vector<uint16_t>& managerPorts, int index)
    {
        return CreateLoopbackHost(managerPorts, static_cast<uint16_t>(11 + index), adapters_);
    }
    /** Sends selector value on every output of A; true when each was sent or queued. */
    static bool SendToAll(QVNS::IMOXI* host, const std::array<QVNS::IOutput*, kConnections>& outputs, uint16_t value)
    {
        bool sent = true;
        for (QVNS::IOutput* output : outputs)
        {
            QVNS::ISelectorMessage* message = host->CreateSelectorMessageWithValue(kSelectorNumber, 0, value, 0);
            if (message == nullptr)
                return false;
            const uint16_t result = output->SendMessage(message);
            sent = sent && (result == QVNS::kResultDone || result == QVNS::kResultDoneUnconfirmed);
            message->Release();
        }
        return sent;
    }

    QVGTest::FixedAdapterSource adapters_;
};

TEST_F(OutputsToInputsTest, CommandsAndReportsTravelAndSurviveTheInputsDeviceLeavingAndComingBack)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    QVNS::IMOXI* hostA = CreateHost(standIn.GetDiscoveryPorts(), 0);
    QVNS::IMOXI* hostB = CreateHost(standIn.GetDiscoveryPorts(), 1);
    ASSERT_NE(hostA, nullptr);
    ASSERT_NE(hostB, nullptr);
    ReleaseHostsAtEnd releaseHosts{hostA, hostB};

    OutputRecorder recorder;
    ParameterAnswerer answerer;
    // B: a model-1 device with inputs #0-#4, each with a selector and a text parameter.
    QVNS::ILocalDevice* deviceB = hostB->CreateLocalDevice(1, 0x4242, false, false, 0, "Fixture");
    ASSERT_NE(deviceB, nullptr);
    QVNS::ISelectorItemList* items = hostB->CreateSelectorItemListFromTexts(2, kItems);
    ASSERT_NE(items, nullptr);
    std::array<QVNS::IInput*, kConnections> inputs{};
    for (int n = 0; n < kConnections; ++n)
    {
        inputs[n] = deviceB->GetBaseLocalDevice()->CreateInput(0x05000000, "In", QVNS::SectionID());
        ASSERT_NE(inputs[n], nullptr);
        ASSERT_NE(inputs[n]->CreateSelectorParameter("Transport", kSelectorNumber, nullptr, items, 0, 0, 0), nullptr);
        ASSERT_NE(inputs[n]->CreateTextParameter("State", kTextNumber, nullptr, 0, 0, 0), nullptr);
        inputs[n]->AddParameterHandler(&answerer);
    }
    const QVNS::DeviceID idB = deviceB->GetBaseLocalDevice()->GetDeviceID();
    // A: five outputs of the recorder model's type.
    QVNS::ILocalDevice* deviceA = hostA->CreateLocalDevice(2, 0x4343, false, false, 0, "Remote");
    ASSERT_NE(deviceA, nullptr);
    std::array<QVNS::IOutput*, kConnections> outputs{};
    for (int n = 0; n < kConnections; ++n)
    {
        outputs[n] = deviceA->GetBaseLocalDevice()->CreateOutput(0x05000000, "Out", QVNS::SectionID());
        ASSERT_NE(outputs[n], nullptr);
        outputs[n]->AddNotificationHandler(&recorder);
    }
    static_cast<void>(hostA->Start());
    static_cast<void>(hostB->Start());
    ASSERT_TRUE(WaitUntil([&] { return hostA->IsConnected() && hostB->IsConnected(); }, 20s)) << standIn.GetLog();

    // A connects output n to input #n: a HelloReturn (code 3) each.
    for (int n = 0; n < kConnections; ++n)
        ASSERT_EQ(outputs[n]->AddDestination(QVNS::Endpoint(idB, inputs[n]->GetID())), QVNS::kResultDone);
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (uint16_t n = 0; n < kConnections; ++n)
                if (recorder.Count(n, 3) == 0)
                    return false;
            return true;
        },
        10s))
        << standIn.GetLog();

    // Commands reach B's parameters; the reports come back to A's handlers.
    ASSERT_TRUE(SendToAll(hostA, outputs, 4));
    ASSERT_TRUE(WaitUntil([&] { return answerer.Commands() >= kConnections; }, 10s)) << "commands at B";
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (uint16_t n = 0; n < kConnections; ++n)
                if (recorder.Texts(n).empty())
                    return false;
            return true;
        },
        10s));
    for (uint16_t n = 0; n < kConnections; ++n)
        EXPECT_EQ(recorder.Texts(n).back(), std::to_string(inputs[n]->GetID()) + ":4");

    // B stops: each output hears its device lost and keeps the destination.
    hostB->Stop();
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (uint16_t n = 0; n < kConnections; ++n)
                if (recorder.Count(n, 2) == 0)
                    return false;
            return true;
        },
        15s))
        << standIn.GetLog();
    for (QVNS::IOutput* output : outputs)
        EXPECT_EQ(output->GetDestinationCount(), 1);

    // B is back: greeted again (a second HelloReturn each), and the reports resume.
    static_cast<void>(hostB->Start());
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (uint16_t n = 0; n < kConnections; ++n)
                if (recorder.Count(n, 3) < 2)
                    return false;
            return true;
        },
        20s))
        << standIn.GetLog();
    // B may still be settling (its declaration, A's flow windows): a command
    // may go unanswered then, so it is sent again, a bounded number of times.
    const auto resumed = [&] {
        for (uint16_t n = 0; n < kConnections; ++n)
            if (recorder.Texts(n).empty() || recorder.Texts(n).back() != std::to_string(inputs[n]->GetID()) + ":3")
                return false;
        return true;
    };
    bool answered = false;
    for (int attempt = 0; attempt < 10 && !answered; ++attempt)
    {
        ASSERT_TRUE(SendToAll(hostA, outputs, 3));
        answered = WaitUntil(resumed, 2s);
    }
    EXPECT_TRUE(answered) << standIn.GetLog();

    for (QVNS::IOutput* output : outputs)
        output->RemoveNotificationHandler(&recorder);
    for (QVNS::IInput* input : inputs)
        input->RemoveParameterHandler(&answerer);
    hostA->Stop();
    hostB->Stop();
    static_cast<void>(hostA->DeleteLocalDevice(deviceA->GetBaseLocalDevice()));
    static_cast<void>(hostB->DeleteLocalDevice(deviceB->GetBaseLocalDevice()));
    static_cast<void>(hostB->DeleteSelectorItemList(items));
}

} // namespace
} // namespace test
} // namespace QVMOXI
