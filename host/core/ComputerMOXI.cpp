/*
 * Assembles the desktop host and takes it apart. The constructor wires link, transport and
 * discovery, and the factories then initialise the host and return its interface or null. Teardown
 * stops discovery, then the transport, and deletes the link last.
 */
#include "host/core/ComputerMOXI.h"

#include "net/platform/Log.h"

#include <new>

namespace QVMOXI
{

CComputerMOXI::CComputerMOXI(const ComputerMOXISettings& settings) noexcept : CMOXICore(&threadManager)
{
    link_ = new (std::nothrow) QVG::CQVXMessageLinkMOXI();
    if (link_ != nullptr &&
        link_->Setup(&GetWakeEvent(), transport_.GetCallbacks(), 1) != QVNS::kResultLinkDone)
    {
        QVG::Log("ComputerMOXI: the message link could not be set up; the host has no link\n");
        delete link_;
        link_ = nullptr;
    }
    // The host can still be initialised without a link, but its transport stays unconfigured and
    // discovery is not started here.
    if (link_ == nullptr)
        return;
    transport_.SetSettings(settings.transport);
    transport_.Configure();
    AttachLink(link_);
    discovery_.SetSettings(settings.discovery);
    if (!discovery_.Start())
        QVG::Log("ComputerMOXI: discovery did not start\n");
}

CComputerMOXI::~CComputerMOXI()
{
    StopTransport();
    {
        // Detaching under the core lock before the delete keeps code that holds the lock from
        // finding a deleted link.
        QVG::CNamedMutexLock lock(GetCoreLock());
        GetPort().AttachLink(nullptr);
    }
    delete link_;
}

void CComputerMOXI::StopTransport() noexcept
{
    // Set first, so that IsBeingDestroyed already answers true while discovery and the transport
    // stop.
    shuttingDown_.store(true);
    discovery_.Stop();
    transport_.Disconnect();
}

void CComputerMOXI::PostKSRNotification(uint32_t code, const QVNS::Endpoint& record) noexcept
{
    PostHostNotification(code, record);
}

QVNS::IMOXI* InitializeOrDiscard(CMOXICore* host) noexcept
{
    if (host == nullptr)
        return nullptr;
    if (!host->Initialize())
    {
        // No Release here: the destructor itself stops the discovery that the constructor may have
        // started.
        delete host;
        return nullptr;
    }
    return host;
}

QVNS::IMOXI* CreateMOXI(const ComputerMOXISettings& settings) noexcept
{
    return InitializeOrDiscard(new (std::nothrow) CComputerMOXI(settings));
}

} // namespace QVMOXI

QVNS::IMOXI* CreateMOXI() noexcept
{
    return QVMOXI::CreateMOXI(QVMOXI::ComputerMOXISettings());
}
