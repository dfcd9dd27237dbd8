#pragma once

#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVG
{
class CThreadManager;
}

namespace QVMOXI
{

class FindKSRThread;
class TransportThread;

/** Notification codes that discovery posts for the application. */
constexpr uint32_t kNotificationKSRSearchStarted = 30; ///< MNT_KSRSearchStarted, with the null endpoint
constexpr uint32_t kNotificationHostKSRFound = 31;     ///< MNT_HostKSRFound, with the reply's record

/** How the host wants the network manager searched for (set through its
    public interface). */
struct KSRSearchOptions
{
    /** Mode 2 (the default) takes a manager found on an adapter pass only
        when its type word is above 0x9000; mode 1 accepts any manager. */
    static constexpr uint32_t kModeAnyManager = 1;
    static constexpr uint32_t kModeDefault = 2;

    uint32_t mode = kModeDefault;
    /** A configured IPv4 address and mask (network byte order); address 0:
        broadcast on every adapter instead. */
    uint32_t address = 0;
    uint32_t mask = 0;
};

/** What discovery (QVMOXI::FindKSRThread) and the stream transport
    (QVMOXI::TransportThread) need of the host object that owns them. The
    host implements it; both classes keep a reference to it, so it outlives
    them.

    Threads: every operation may be called on the "FindKSRThread"; the
    transport also calls RestartKSRSearch, GetFindKSRThread and
    RunCoreConnectIfConnecting on the thread that connects or disconnects it.
    None of them is called while the transport or discovery holds a lock of
    its own. */
class IKSRLinkOwner
{
  public:
    virtual ~IKSRLinkOwner() = default;

    /** Queues notification code (kNotificationKSRSearchStarted or
        kNotificationHostKSRFound) with record as its data for the
        application. Takes the core lock itself; the on-demand delivery may
        therefore run on the calling (discovery) thread. */
    virtual void PostKSRNotification(uint32_t code, const QVNS::Endpoint& record) noexcept = 0;

    /** The host's current search options; read at the start of each run. */
    virtual KSRSearchOptions GetKSRSearchOptions() noexcept = 0;

    /** The host's RestartKSRSearch (usually FindKSRThread::RestartSearch):
        nothing while discovery is searching; otherwise disconnects the
        transport and starts discovery again. */
    virtual void RestartKSRSearch() noexcept = 0;

    /** After a TCP connect attempt (successful or not): takes the core lock
        and, when the core is connecting (connection state 1), runs the core's
        connect procedure, which opens the link on the transport. */
    virtual void RunCoreConnectIfConnecting() noexcept = 0;

    /** True once the host has begun to shut down: discovery then connects
        nothing. Any thread; a plain flag. */
    virtual bool IsBeingDestroyed() const noexcept = 0;

    /** The host's thread manager (not owned by the caller; may be null). */
    virtual QVG::CThreadManager* GetThreadManager() noexcept = 0;

    /** The host's transport, which discovery asks to connect. */
    virtual TransportThread& GetTransportThread() noexcept = 0;

    /** The host's discovery, whose result the transport clears when it
        disconnects. */
    virtual FindKSRThread& GetFindKSRThread() noexcept = 0;
};

} // namespace QVMOXI
