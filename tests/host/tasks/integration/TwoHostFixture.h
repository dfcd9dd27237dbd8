#pragma once

// Two real hosts through the network-manager stand-in on loopback: the
// hosts' settings (loopback only, quick discovery, reply ports of their own),
// their start and their release.

#include "host/core/ComputerMOXI.h"
#include "host/core/IMOXI.h"
#include "host/core/ObjectRef.h"
#include "host/tasks/AsyncStatus.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{

class TwoHostFixture : public ::testing::Test
{
  protected:
    void SetUp() override { setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1); }
    /** Drops what the test holds of the hosts (ReleaseHeld), then releases both. */
    void TearDown() override
    {
        ReleaseHeld();
        for (QVNS::IMOXI** host : {&hostA_, &hostB_})
            if (*host != nullptr)
                std::exchange(*host, nullptr)->Release();
    }
    /** Lets the test's proxies and contexts go while their hosts still stand. */
    virtual void ReleaseHeld() {}

    /** hostA_ and hostB_ on the stand-in; false when one could not be made. */
    bool CreateHosts(TestSupport::StandInRunner& standIn)
    {
        hostA_ = CreateHost(standIn.GetDiscoveryPorts(), 0);
        hostB_ = CreateHost(standIn.GetDiscoveryPorts(), 1);
        return standIn.IsOpen() && hostA_ != nullptr && hostB_ != nullptr;
    }
    /** Starts hostA_ and hostB_; false when both were not connected within 20 s. */
    bool StartHosts()
    {
        using namespace std::chrono_literals;
        static_cast<void>(hostA_->Start()); // 4 until discovery found the stand-in; it connects then
        static_cast<void>(hostB_->Start());
        return TestSupport::WaitUntil([&] { return hostA_->IsConnected() && hostB_->IsConnected(); }, 20s);
    }

    /** Host number index (0, 1, ...) finding the stand-in on managerPorts; null on failure. */
    QVNS::IMOXI* CreateHost(const std::vector<uint16_t>& managerPorts, int index)
    {
        ComputerMOXISettings settings;
        settings.discovery.managerPorts = managerPorts;
        settings.discovery.replyPortBase =
            QVGTest::FreeReplyPortBase(static_cast<uint16_t>(1 + index), FindKSRThread::kReplyPortCount);
        settings.discovery.replyPortStep = 1;
        settings.discovery.collectMilliseconds = 200;
        settings.discovery.periodMilliseconds = 100;
        settings.discovery.adapterSource = &adapters_; // none: loopback only
        return QVMOXI::CreateMOXI(settings);
    }

    QVGTest::FixedAdapterSource adapters_;
    QVNS::IMOXI* hostA_ = nullptr;
    QVNS::IMOXI* hostB_ = nullptr;
};

/** Finds a remote device by maker and model through a host's search; the
    answers come on the host's protocol thread. */
class DeviceFinder final : public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler
{
  public:
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync*, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status == QVNS::kAsyncStatusFound && device != nullptr)
            found_ = QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device);
        answered_ = true;
    }
    /** Asks host until it finds identity (the stand-in knows it once declared),
        20 s at most; the device with a reference, or empty. */
    QVNS::ObjectRef<QVNS::IRemoteDevice> Find(QVNS::IMOXI& host, const QVNS::DeviceID& identity)
    {
        using namespace std::chrono_literals;
        const bool found = TestSupport::WaitUntil(
            [&] {
                Clear();
                if (host.RemoteDevice_Find(0x03, nullptr, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, identity.maker,
                                           identity.model, 0xFFFF, 0xFFFF, this, 1) == nullptr)
                    return false;
                return TestSupport::WaitUntil([&] { return Answered(); }, 5s) && Answered(true);
            },
            20s);
        QVNS::ObjectRef<QVNS::IRemoteDevice> held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(held, found_);
        }
        // The proxy is asked outside the finder's lock (it takes the core lock).
        if (!found || !held || held->GetDeviceID() != identity)
            return QVNS::ObjectRef<QVNS::IRemoteDevice>();
        return held;
    }
    /** Forgets the answer (and the device, before its host goes). */
    void Clear()
    {
        QVNS::ObjectRef<QVNS::IRemoteDevice> gone;
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(gone, found_);
        answered_ = false;
    }

  private:
    bool Answered(bool withDevice = false)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answered_ && (!withDevice || found_);
    }

    std::mutex mutex_;
    QVNS::ObjectRef<QVNS::IRemoteDevice> found_;
    bool answered_ = false;
};

} // namespace test
} // namespace QVMOXI
