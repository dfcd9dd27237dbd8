#pragma once

#include "host/core/ComputerMOXI.h"
#include "tests/net/link/FakeKSRLinkOwner.h"

#include <cstdint>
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
                                       QVGTest::FixedAdapterSource& adapters)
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

} // namespace test
} // namespace QVMOXI
