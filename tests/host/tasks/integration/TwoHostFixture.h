#pragma once

// Two real hosts through the network-manager stand-in on loopback: the
// hosts' settings (loopback only, quick discovery, reply ports of their own),
// their start and their release.

#include "host/core/ComputerMOXI.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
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

} // namespace test
} // namespace QVMOXI
