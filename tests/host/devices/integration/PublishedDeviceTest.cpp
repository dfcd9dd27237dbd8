// Two real hosts through the network-manager stand-in on 127.0.0.1: a device
// that host B publishes reaches host A as a declaration, with its words and
// name, and A hears it withdrawn when B deletes it.
#include "host/core/ComputerMOXI.h"
#include "host/core/MOXICore.h"
#include "host/core/MOXINotificationHandlers.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IRemoteDevice.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/host/devices/integration/LoopbackHosts.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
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

// Both callbacks drop devices of other makers, so the test hears its own device only because host
// B's local device carries this maker number in its identity.
constexpr uint16_t kMaker = 14;

/** What a host heard of the devices of maker 14: declarations and discards;
    keeps the first proxy (a proxy nobody holds is forgotten). Any thread. */
class MakerDevices final : public QVNS::IMOXI_NotificationHandler
{
  public:
    ~MakerDevices() override { Clear(); }
    // Takes the kept proxy out under the lock but releases it after unlocking, so that a callback
    // set off by the release could still take mutex_. A second call finds null and does nothing,
    // which lets the destructor repeat a Clear already made by the test's clean-up.
    void Clear()
    {
        QVNS::IRemoteDevice* device = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(device, kept_);
        }
        if (device != nullptr)
            device->Release();
    }
    // Values copied out of the proxy during the callback, so the test can compare them later
    // without touching the proxy itself.
    struct Declared
    {
        QVNS::DeviceID identity;
        std::string name;
        uint32_t type = 0;
        uint32_t inputFlags = 0;
    };
    void OnMOXI_Notification(QVNS::IMOXI*, uint32_t, const QVNS::Endpoint&) override {}
    void OnMOXI_DeviceDeclaration(QVNS::IMOXI*, uint32_t, QVNS::IRemoteDevice* device) override
    {
        if (device == nullptr || device->GetDeviceID().maker != kMaker)
            return;
        const QVNS::UTF8String name = device->GetName();
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first proxy is held, and only if AddRef reports a reference, so that the
        // Release in Clear has a partner. Later declarations are still recorded. After a Clear the
        // next declaration would be kept again, so the handler has to be removed from the host
        // first.
        if (kept_ == nullptr && device->AddRef() > 0)
            kept_ = device;
        declared_.push_back({device->GetDeviceID(), name.IsEmpty() ? "" : name.GetText(),
                             device->GetDeviceType(), device->GetInputFlags()});
    }
    void OnMOXI_DeviceDiscarded(QVNS::IMOXI*, const QVNS::DeviceID& identity, uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (identity.maker == kMaker)
            discarded_.push_back(identity);
    }
    // Returns a copy, so the caller can look through it while callbacks go on adding entries.
    std::vector<Declared> GetDeclared()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return declared_;
    }
    std::vector<QVNS::DeviceID> GetDiscarded()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return discarded_;
    }

  private:
    std::mutex mutex_;
    QVNS::IRemoteDevice* kept_ = nullptr;
    std::vector<Declared> declared_;
    std::vector<QVNS::DeviceID> discarded_;
};

class PublishedDeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override { setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1); }

    QVNS::IMOXI* CreateHost(const std::vector<uint16_t>& managerPorts, int index)
    {
        return CreateLoopbackHost(managerPorts, static_cast<uint16_t>(3 + index),
                                  adapters_); // no adapters: loopback only
    }

    QVGTest::FixedAdapterSource adapters_;
};

TEST_F(PublishedDeviceTest, AnotherHostSeesThePublishedDeviceComeAndGo)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    QVNS::IMOXI* hostA = CreateHost(standIn.GetDiscoveryPorts(), 0);
    QVNS::IMOXI* hostB = CreateHost(standIn.GetDiscoveryPorts(), 1);
    ASSERT_NE(hostA, nullptr);
    ASSERT_NE(hostB, nullptr);
    MakerDevices heardA;
    // Runs on every way out of the test from here on, early ASSERT returns included. The order
    // matters: first no more callbacks, then the kept proxy goes while host A still exists, then
    // the hosts themselves. The pointers are held by reference and set to null as each host is
    // released.
    struct ReleaseHosts
    {
        QVNS::IMOXI*& first;
        QVNS::IMOXI*& second;
        MakerDevices& handler;
        ~ReleaseHosts()
        {
            if (first != nullptr)
                first->RemoveNotificationHandler(&handler);
            handler.Clear();
            for (QVNS::IMOXI** host : {&first, &second})
                if (*host != nullptr)
                    std::exchange(*host, nullptr)->Release();
        }
    } releaseHosts{hostA, hostB, heardA};
    // Registered before Start, so the first declaration cannot slip past.
    hostA->AddNotificationHandler(&heardA);

    QVNS::ILocalDevice* device = hostB->CreateLocalDevice(1, 0x2468, false, false, 0x06800000, "Deck");
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->CreateInput(0x00000005, "Transport", QVNS::SectionID()), nullptr);
    // Copied now because the device is gone when the discard is compared with it.
    const QVNS::DeviceID identity = device->GetDeviceID();
    static_cast<void>(hostA->Start());
    static_cast<void>(hostB->Start()); // 4 until discovery found the stand-in; it connects then

    // Each poll also makes host A hand out its pending notifications, so the wait drives the
    // delivery it is waiting for.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            hostA->ProcessPendingNotifications();
            return !heardA.GetDeclared().empty();
        },
        20s))
        << standIn.GetLog();
    const MakerDevices::Declared declared = heardA.GetDeclared().front();
    EXPECT_EQ(declared.identity, identity);
    // The declared name is the given name, a dot and the device number in hex: "Deck" with 0x2468
    // gives "Deck.2468".
    EXPECT_EQ(declared.name, "Deck.2468");
    EXPECT_EQ(declared.type, 0x06800000u);
    // The device has a single input, created with 0x00000005, and the declaration carries that
    // same value.
    EXPECT_EQ(declared.inputFlags, 0x5u);

    EXPECT_TRUE(hostB->DeleteLocalDevice(device));
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            hostA->ProcessPendingNotifications();
            const auto discarded = heardA.GetDiscarded();
            // The newest discard must be this very device; a discard of another device of the same
            // maker does not end the wait.
            return !discarded.empty() && discarded.back() == identity;
        },
        10s))
        << standIn.GetLog();
}

} // namespace
} // namespace test
} // namespace QVMOXI
