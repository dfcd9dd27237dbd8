#pragma once

#include "host/core/ComputerMOXI.h"
#include "net/link/FindKSRThread.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/net/link/FakeKSRLinkOwner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{

/** A real host that looks for the stand-in only on loopback (adapters: an
    empty list the caller keeps alive), on the managers' ports, with reply
    ports of its own slot; it reports other hosts' own devices. Null on
    failure. */
inline QVNS::IMOXI* CreateLoopbackHost(const std::vector<uint16_t>& managerPorts, uint16_t slot,
                                       QVG::IAdapterSource& adapters)
{
    ComputerMOXISettings settings;
    settings.discovery.managerPorts = managerPorts;
    settings.discovery.replyPortBase = QVGTest::FreeReplyPortBase(slot, FindKSRThread::kReplyPortCount);
    settings.discovery.replyPortStep = 1;
    settings.discovery.collectMilliseconds = 200;
    settings.discovery.periodMilliseconds = 100;
    settings.discovery.adapterSource = &adapters;
    QVNS::IMOXI* host = QVMOXI::CreateMOXI(settings);
    if (host != nullptr)
        host->SetDeclarationFilter(false, true);
    return host;
}

/** Releases both hosts when the test ends, however it ends (a failed
    assertion returns early), before the handlers they call go. */
struct ReleaseHostsAtEnd
{
    QVNS::IMOXI*& first;
    QVNS::IMOXI*& second;
    ~ReleaseHostsAtEnd()
    {
        for (QVNS::IMOXI** host : {&first, &second})
            if (*host != nullptr)
                std::exchange(*host, nullptr)->Release();
    }
};

/** A fixture for tests of real hosts through the stand-in: the test state
    folder for the machine identifier and hosts on loopback whose reply ports
    start at the fixture's slot. */
class LoopbackHostsTest : public ::testing::Test
{
  protected:
    explicit LoopbackHostsTest(uint16_t firstSlot) : firstSlot_(firstSlot) {}
    void SetUp() override { setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1); }
    /** Host index of the test (0, 1, ...); null on failure. */
    QVNS::IMOXI* CreateHost(const std::vector<uint16_t>& managerPorts, int index)
    {
        return CreateLoopbackHost(managerPorts, static_cast<uint16_t>(firstSlot_ + index), adapters_);
    }

  private:
    const uint16_t firstSlot_;
    QVGTest::FixedAdapterSource adapters_; // none: loopback only
};

} // namespace test
} // namespace QVMOXI
