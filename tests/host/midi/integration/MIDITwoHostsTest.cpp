// Two real hosts through the network-manager stand-in on 127.0.0.1: host A's
// MIDI-to-network device feeds host B's network-to-MIDI device, whose MIDI
// output handler gets the bytes A was given, and Active Sensing on B's beat.

#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/midi/IMIDILocalDevices.h"
#include "tests/host/devices/integration/LoopbackHosts.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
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
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOutputs = 18;

/** B's MIDI output handler (protocol thread and "Timer Thread" of B), read by
    the test. Active Sensing, which B sends by itself while its inputs have
    sources, is counted apart. */
class MIDIRecorder final : public QVNS::IQV2MIDILocalDevice_MIDIOutputHandler
{
  public:
    void OnMIDIOutput(QVNS::IBaseLocalDevice*, uint32_t count, const uint8_t* bytes, const QVNS::Endpoint*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count == 1 && bytes[0] == 0xFE)
            ++sensing_;
        else
            messages_.emplace_back(bytes, bytes + count);
    }
    std::vector<Bytes> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    int ActiveSensing()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sensing_;
    }

  private:
    std::mutex mutex_;
    std::vector<Bytes> messages_;
    int sensing_ = 0;
};

/** A's outputs: which of them heard their destination's HelloReturn (protocol thread of A). */
class HelloReturnRecorder final : public QVNS::IOutput_NotificationHandler
{
  public:
    void OnDestinationChange(QVNS::IOutput* output, const QVNS::Endpoint*, uint16_t code) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (code == 3 && output->GetID() < kOutputs)
            connected_[output->GetID()] = true;
    }
    bool AllConnected()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (bool each : connected_)
            if (!each)
                return false;
        return true;
    }

  private:
    std::mutex mutex_;
    bool connected_[kOutputs] = {};
};

class MIDITwoHostsTest : public LoopbackHostsTest
{
  protected:
    MIDITwoHostsTest() : LoopbackHostsTest(31) {}

    /** Hands every byte to the device, retrying a held message; false when
        that took longer than the limit. */
    static bool SendAll(QVNS::IMIDI2QVLocalDevice& device, const Bytes& midi)
    {
        size_t at = 0;
        return WaitUntil(
            [&]
            {
                uint16_t consumed = 0;
                const auto count = static_cast<uint16_t>(midi.size() - at);
                const uint16_t result =
                    device.SendMIDI(count, count != 0 ? &midi[at] : nullptr, 1, &consumed);
                at += consumed;
                return at == midi.size() && result == 0;
            },
            10s);
    }
};

TEST_F(MIDITwoHostsTest, TheBytesGivenToADeviceOnOneHostComeOutOfADeviceOnTheOther)
{
    MIDIRecorder heard; // both outlive the hosts, which are released first
    HelloReturnRecorder greeted;
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    QVNS::IMOXI* hostA = CreateHost(standIn.GetDiscoveryPorts(), 0);
    QVNS::IMOXI* hostB = CreateHost(standIn.GetDiscoveryPorts(), 1);
    ASSERT_NE(hostA, nullptr);
    ASSERT_NE(hostB, nullptr);
    ReleaseHostsAtEnd releaseHosts{hostA, hostB};

    QVNS::IQV2MIDILocalDevice* sink =
        hostB->CreateQV2MIDILocalDevice(1, 0x5252, false, false, 0, "MIDI sink");
    ASSERT_NE(sink, nullptr);
    sink->AddMIDIOutputHandler(&heard);
    QVNS::IMIDI2QVLocalDevice* source =
        hostA->CreateMIDI2QVLocalDevice(1, 0x5151, false, false, 0, "MIDI source");
    ASSERT_NE(source, nullptr);
    static_cast<void>(hostA->Start());
    static_cast<void>(hostB->Start());
    ASSERT_TRUE(WaitUntil([&] { return hostA->IsConnected() && hostB->IsConnected(); }, 20s))
        << standIn.GetLog();

    // "Clock" and "Sys" feed "Sys|Clock"; output n + 1 feeds channel input n.
    const QVNS::DeviceID idB = sink->GetDeviceID();
    for (uint16_t output = 0; output < kOutputs; ++output)
    {
        const uint16_t input = output < 2 ? 0 : static_cast<uint16_t>(output - 1);
        source->GetOutput(output)->AddNotificationHandler(&greeted);
        ASSERT_EQ(source->GetOutput(output)->AddDestination(QVNS::Endpoint(idB, input)), QVNS::kResultDone);
    }
    ASSERT_TRUE(WaitUntil([&] { return greeted.AllConnected(); }, 10s)) << standIn.GetLog();

    const std::vector<Bytes> expected = {
        {0x90, 0x3C, 0x64},
        {0x90, 0x3E, 0x50},
        {0x80, 0x3C, 0x20},
        {0x90, 0x3E, 0x00}, // notes, running status
        {0xB1, 0x07, 0x64},
        {0xB1, 0x40, 0x7F},
        {0xB1, 0x00, 0x02}, // controllers
        {0xCF, 0x05},
        {0xE2, 0x00, 0x40},
        {0xE2, 0x7F, 0x7F},                   // program, pitch bend
        {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}, // SysEx
    };
    const Bytes midi = {0x90, 0x3C, 0x64, 0x3E, 0x50, 0x80, 0x3C, 0x20, 0x90, 0x3E, 0x00,
                        0xB1, 0x07, 0x64, 0x40, 0x7F, 0x00, 0x02, 0xCF, 0x05, 0xE2, 0x00,
                        0x40, 0x7F, 0x7F, 0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7};
    ASSERT_TRUE(SendAll(*source, midi));
    ASSERT_TRUE(WaitUntil([&] { return heard.Messages().size() >= expected.size(); }, 10s))
        << standIn.GetLog();
    EXPECT_EQ(heard.Messages(), expected);
    EXPECT_TRUE(WaitUntil([&] { return heard.ActiveSensing() >= 1; }, 5s)) << "every 250 ms while connected";
}

} // namespace
} // namespace test
} // namespace QVMOXI
