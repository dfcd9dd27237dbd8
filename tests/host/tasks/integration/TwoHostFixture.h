#pragma once

// Two real hosts through the network-manager stand-in on loopback: the
// hosts' settings (loopback only, quick discovery, reply ports of their own).

#include "host/core/ComputerMOXI.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/net/link/FakeKSRLinkOwner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace QVMOXI
{
namespace test
{

class TwoHostFixture : public ::testing::Test
{
  protected:
    void SetUp() override { setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1); }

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
};

} // namespace test
} // namespace QVMOXI
