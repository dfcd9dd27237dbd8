#pragma once

#include "host/core/ComputerMOXI.h"
#include "net/link/FindKSRThread.h"
#include "tests/net/link/FakeKSRLinkOwner.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{

/** A desktop host that finds the stand-in on loopback at managerPorts only
    (adapters: the test's own list, empty), with discovery reply ports of
    its own (index picks them) and every local device declared to it. Null
    when it cannot start. */
inline QVNS::IMOXI* CreateLoopbackHost(const std::vector<uint16_t>& managerPorts, uint16_t index,
                                       QVG::IAdapterSource& adapters)
{
    ComputerMOXISettings settings;
    settings.discovery.managerPorts = managerPorts;
    settings.discovery.replyPortBase = QVGTest::FreeReplyPortBase(index, FindKSRThread::kReplyPortCount);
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

} // namespace test
} // namespace QVMOXI
