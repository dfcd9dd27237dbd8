#pragma once

#include "host/core/MOXICore.h"
#include "net/link/CQVXMessageLinkMOXI.h"
#include "net/link/FindKSRThread.h"
#include "net/link/IKSRLinkOwner.h"
#include "net/link/TransportThread.h"
#include "net/platform/ThreadManager.h"

#include <atomic>

namespace QVMOXI
{

/** Where the desktop host searches for its network manager and how long its
    transport waits. The defaults are the protocol's; tests give their own
    ports and an empty adapter list. */
struct ComputerMOXISettings
{
    FindKSRThread::Settings discovery;
    TransportThread::Settings transport;
};

/** The desktop host's thread manager, in a base of its own so that it is
    built before the core and outlives the core's threads. */
struct ComputerMOXIThreadManager
{
    QVG::CThreadManager threadManager;
};

/** The desktop host: the core with a thread manager, the TCP transport and
    its reading thread, discovery of the network manager and the message
    link between them. Discovery starts with the object and searches until
    it has found a manager, whether or not the host has been started.

    The transport is declared before discovery (discovery, destroyed first,
    calls into it). Release stops discovery and the transport, holding no
    lock, before the host's own threads go. */
class CComputerMOXI : private ComputerMOXIThreadManager, public CMOXICore, public IKSRLinkOwner
{
  public:
    using TransportThread = QVMOXI::TransportThread;
    using FindKSRThread = QVMOXI::FindKSRThread;

    /** Builds the link on the transport; when that works, starts discovery
        and attaches the link. Call Initialize next. */
    explicit CComputerMOXI(const ComputerMOXISettings& settings = ComputerMOXISettings()) noexcept;
    /** Stops discovery and the transport, detaches and deletes the link. */
    ~CComputerMOXI() override;
    CComputerMOXI(const CComputerMOXI&) = delete;
    CComputerMOXI& operator=(const CComputerMOXI&) = delete;

    /** Restarts discovery unless it is searching (it disconnects the transport first). */
    void RestartKSRSearch() noexcept override { discovery_.RestartSearch(); }
    bool IsTransportConnected() noexcept override { return transport_.IsConnected(); }
    uint32_t GetKSRHostAddress() noexcept override { return discovery_.GetChosenAddress(); }

    // IKSRLinkOwner
    void PostKSRNotification(uint32_t code, const QVNS::Endpoint& record) noexcept override;
    KSRSearchOptions GetKSRSearchOptions() noexcept override { return GetSearchOptions(); }
    void RunCoreConnectIfConnecting() noexcept override { RunConnectIfConnecting(); }
    bool IsBeingDestroyed() const noexcept override { return shuttingDown_.load(); }
    QVG::CThreadManager* GetThreadManager() noexcept override { return &threadManager; }
    TransportThread& GetTransportThread() noexcept override { return transport_; }
    FindKSRThread& GetFindKSRThread() noexcept override { return discovery_; }

    /** The link; null when its setup failed. */
    QVG::CQVXMessageLinkMOXI* GetLink() noexcept { return link_; }

  protected:
    void StopTransport() noexcept override;

  private:
    TransportThread transport_{*this};
    FindKSRThread discovery_{*this};
    QVG::CQVXMessageLinkMOXI* link_ = nullptr;
    std::atomic<bool> shuttingDown_{false};
};

/** Initializes a constructed host; on failure deletes it. The host's
    interface, or null. */
QVNS::IMOXI* InitializeOrDiscard(CMOXICore* host) noexcept;

/** A desktop host with the given settings, initialised; null when it could
    not be made or a thread could not start. */
QVNS::IMOXI* CreateMOXI(const ComputerMOXISettings& settings) noexcept;

} // namespace QVMOXI

/** The application's factory: a started-up host (protocol, timer and
    discovery threads running, own device "MOXI"), or null. The caller owns
    it and ends it with Release. */
QVNS::IMOXI* CreateMOXI() noexcept;
