/*
 * Runs the host's core: it owns the connection to the network manager, the protocol and timer
 * threads, and the re-entrant lock that guards nearly everything else. On each wake or timeout the
 * protocol thread makes one RunStep, which opens a due link without the lock, then takes the lock,
 * polls the port and runs the periodic work. Received messages enter at OnPortMessage and are
 * spread by route over devices, tasks, flow control and clock. The connection moves from not
 * connected through connecting and declaring to connected, and HandleConnectionState retries or
 * recovers from a loss. Initialize must come first, and Release, called without the lock, ends the
 * object.
 */
#include "host/core/MOXICore.h"

#include "host/core/MOXINotificationCodes.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/tasks/TaskReplies.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/platform/MachineIdentifier.h"
#include "net/platform/RandomGenerator.h"
#include "net/types/Contract.h"
#include "net/wire/AppMessages.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/LMMessages.h"
#include "net/wire/SMSearchMessages.h"

#include <algorithm>

namespace QVMOXI
{

namespace
{

/** Starts a probe for its scope and stops it at the end. */
class CProbeScope
{
  public:
    explicit CProbeScope(QVG::CTimingStatistics& probe) noexcept : probe_(probe) { probe_.Start(); }
    ~CProbeScope() { static_cast<void>(probe_.Stop()); }
    // A copy would stop the same probe a second time when its own scope ends.
    CProbeScope(const CProbeScope&) = delete;
    CProbeScope& operator=(const CProbeScope&) = delete;

  private:
    QVG::CTimingStatistics& probe_;
};

} // namespace

// Hands the parts a reference to this object and to the one core lock, so they all serialise on
// the same lock. The threads start in Initialize, not here.
CMOXICore::CMOXICore(QVG::CThreadManager* threadManager) noexcept
    : threadManager_(threadManager), notificationQueue_(*this), notifications_(notificationQueue_),
      networkClock_(coreLock_, notifications_, *this), tasks_(*this, coreLock_), port_(*this), devices_(*this),
      stableTimer_(*this), timerThread_(*this, coreLock_, networkClock_, threadManager)
{
    machineId_.store(QVG::GetMachineID());
    // The clock source is chosen before the first time reading, which seeds the random generator
    // just below.
    QVG::SelectClockSource();
    QVG::SeedRandom(QVG::GetTimeMilliseconds());
}

CMOXICore::~CMOXICore()
{
    // After Release's shutdown both threads are idle already; a core whose
    // initialisation failed stops here what it had started.
    timerThread_.Stop();
    protocolThread_.StopIfRunning();
}

bool CMOXICore::StartProtocolThread() noexcept
{
    protocolThread_.Configure(this, &wakeEvent_, "MOXI Thread", threadManager_);
    protocolThread_.SetPriority(QVG::CThread::kPriorityTimeCritical);
    // Holds only until the first step ends; RunStep then sets the length of each following wait
    // itself.
    protocolThread_.SetPeriod(kProtocolThreadPeriod);
    return protocolThread_.Start();
}

bool CMOXICore::StartTimerThread() noexcept
{
    return timerThread_.Start();
}

// A repeated call returns true at once. Start-up is all or nothing for the threads: if the timer
// thread fails, the protocol thread is stopped again, so that a later call can begin from the
// start.
bool CMOXICore::Initialize() noexcept
{
    if (initialised_.load())
        return true;
    if (!StartProtocolThread())
    {
        QVG::Log("MOXICore: the protocol thread did not start\n");
        return false;
    }
    if (!StartTimerThread())
    {
        QVG::Log("MOXICore: the timer thread did not start\n");
        protocolThread_.StopIfRunning();
        return false;
    }
    Reset(true);
    {
        // Reset has just gone through Disconnect, which records a disconnection. Clearing the mark
        // spares the first Connect the pause meant for a reconnect.
        QVG::CNamedMutexLock lock(coreLock_);
        disconnectionRecorded_ = false;
    }
    initialised_.store(true);
    return true;
}

// Brings the core back to its empty state under one hold of the lock, so that no protocol step
// sees it half cleared; the nested Stop relies on the lock being re-entrant. With createOwnDevice
// the host's own device is made anew, otherwise the registry is emptied as well, which is the way
// out of use.
void CMOXICore::Reset(bool createOwnDevice) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    Stop();
    // The reference to the own device is dropped before the device manager removes the devices.
    moxiDevice_.SetDevice(nullptr);
    devices_.RemoveAll(false);
    timerThread_.GetTimers().DeleteAll();
    timerThread_.GetGlobalTimer().DeleteAll();
    // Works off the notifications that the disconnection and the removals above may have queued,
    // before the lists are reset.
    notificationQueue_.ProcessQueue();
    lists_.Reset();
    flowControl_.Clear();
    if (createOwnDevice)
    {
        // A failure is logged but does not fail Initialize. SendOwnSignal checks for a null own
        // identity and then returns 1.
        if (!devices_.CreateMOXIDevice())
            QVG::Log("MOXICore: the host has no own device\n");
        moxiDevice_.SetDevice(devices_.Find(devices_.GetOwnDeviceID()));
        return;
    }
    registry_.UnregisterAll();
}

// Compares with the protocol thread only. OnThreadStop stores the empty thread id, which no
// running thread has, so the answer is false for every caller once that thread has ended.
bool CMOXICore::IsHostThread() const noexcept
{
    return protocolThreadId_.load() == std::this_thread::get_id();
}

// Ends with delete this: the object must come from new, and the caller may not touch it
// afterwards. The connection goes first, then discovery, the queued notifications, the link and
// the threads.
void CMOXICore::Release() noexcept
{
    // The release waits for the host's threads, whose steps take the core
    // lock and call the application: it must hold neither.
    MORVIK_ASSERT(!coreLock_.IsHeldByCurrentThread());
    MORVIK_ASSERT(!IsHostThread());
    Stop();
    StopTransport(); // discovery must not post into a host whose threads are going
    {
        QVG::CNamedMutexLock lock(coreLock_);
        notificationQueue_.ProcessQueue();
    }
    {
        QVG::CNamedMutexLock lock(coreLock_);
        port_.AttachLink(nullptr);
    }
    Shutdown();
    delete this;
}

// Timers stop first, so no timer handler adds work during the rest. The delayed jobs are flushed
// before the protocol thread, whose steps tick them, is stopped. The final Reset then runs with
// both threads out of the way.
void CMOXICore::Shutdown() noexcept
{
    timerThread_.Stop();
    delayedJobs_.Flush();
    protocolThread_.StopIfRunning();
    Reset(false);
}

// Gives the caller the same lock that RunStep takes, so the protocol thread's steps stand still
// until the matching Unlock. It must be given back before Release.
void CMOXICore::Lock() noexcept
{
    coreLock_.Lock();
}

void CMOXICore::Unlock() noexcept
{
    coreLock_.Unlock();
}

void CMOXICore::SetOnDemandNotificationHandler(QVNS::IMOXI_OnDemandNotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    notificationQueue_.SetOnDemandHandler(handler);
}

// Runs the queue on the calling thread with the core lock held, so handlers called from it run
// there too.
void CMOXICore::ProcessPendingNotifications() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    notificationQueue_.ProcessQueue();
}

void CMOXICore::SetKSRSearchOptions(uint32_t mode, uint32_t address, uint32_t netmask) noexcept
{
    searchMode_.store(mode);
    searchAddress_.store(address);
    searchMask_.store(netmask);
}

KSRSearchOptions CMOXICore::GetSearchOptions() const noexcept
{
    KSRSearchOptions options;
    options.mode = searchMode_.load();
    options.address = searchAddress_.load();
    options.mask = searchMask_.load();
    return options;
}

// A null handler is ignored silently; a handler that the dispatcher refuses is only logged, as the
// caller gets no result.
void CMOXICore::AddNotificationHandler(QVNS::IMOXI_NotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (handler != nullptr && !notifications_.AddHandler(handler))
        QVG::Log("MOXICore: a notification handler was not registered\n");
}

void CMOXICore::RemoveNotificationHandler(QVNS::IMOXI_NotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    static_cast<void>(notifications_.RemoveHandler(handler));
}

// While connected, the local devices are asked to declare again under the new mask. Otherwise the
// mask is just stored, and later signals and group checks read it from there.
void CMOXICore::SetGroupMask(uint32_t mask) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    groupMask_.store(mask);
    if (IsConnected())
        devices_.RequestRedeclareAll();
}

// A null link detaches the present one. The port knows the new link before the link learns its
// owner.
void CMOXICore::AttachLink(QVG::IMessageLinkMOXI* link) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    port_.AttachLink(link);
    if (link != nullptr)
        link->SetOwner(this);
}

// --- The protocol thread ------------------------------------------------------

void CMOXICore::OnThreadStart()
{
    protocolThreadId_.store(std::this_thread::get_id());
}

void CMOXICore::OnThreadStop()
{
    protocolThreadId_.store(std::thread::id());
}

// The wait ran out without a wake event: the step skips polling and ticks the delayed jobs
// instead.
void CMOXICore::OnThreadTimeout()
{
    RunStep(false);
}

void CMOXICore::OnThreadEvent()
{
    RunStep(true);
}

// One step of the protocol thread. An event step polls the port and sends acknowledgements, a
// timeout step ticks the delayed jobs, and both run Process and then choose the next wait.
void CMOXICore::RunStep(bool event) noexcept
{
    // Comes before the lock is taken, because opening the link may wait and would otherwise block
    // every user of the core.
    OpenLinkIfDue();
    QVG::CNamedMutexLock lock(coreLock_);
    // Read after the lock is obtained, so time spent waiting for the lock does not count as part
    // of the step.
    const uint32_t now = QVG::GetTimeMilliseconds();
    interval_ = kStepMilliseconds;
    if (event)
    {
        static_cast<void>(wakeEvent_.GetStatistics().Stop());
        uint16_t taken = 0;
        {
            CProbeScope probe(probes_[kProbeDispatch]);
            taken = port_.Poll();
        }
        if (taken == CMOXIPort::kPollLimit)
            wakeEvent_.Signal(); // more may wait: the next step follows at once
        flowControl_.SendAcknowledgements();
    }
    port_.ResumeFlowIfDrained();
    Process(now);
    if (!event)
        delayedJobs_.Tick(now);
    const uint32_t elapsed = QVG::GetTimeMilliseconds() - now;
    // The time spent is taken off the wait to keep the rhythm. With an interval of 10 ms, a step
    // of 3 ms leaves a wait of 7; a step of 10 ms or more would leave nothing, so the wait becomes
    // 1 rather than zero or a wrapped huge value.
    protocolThread_.SetPeriod(elapsed < interval_ ? interval_ - elapsed : 1);
}

// Only signals the event and takes no lock, so OnLinkLost can use it without the core lock. The
// work itself follows on the protocol thread.
void CMOXICore::WakeUp() noexcept
{
    wakeEvent_.Signal();
}

// Does the periodic work, with the core lock held. Wake events can cause steps in quick
// succession; the heavy part runs only when interval_ has passed since the last full step, while
// tasks and the check after it run in every step.
void CMOXICore::Process(uint32_t now) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    if (now - lastFullStep_ >= interval_)
    {
        lastFullStep_ = now;
        CProbeScope whole(probes_[kProbeWholeStep]);
        static_cast<void>(devices_.InputStep(now));
        {
            CProbeScope probe(probes_[kProbeDeviceManager]);
            static_cast<void>(devices_.DeviceStep(now));
        }
        watchNotifications_.Tick(now);
        {
            CProbeScope probe(probes_[kProbeDelayedSends]);
            // A true result sets the next wait to kDelayedStepMilliseconds. It lasts for one wait,
            // since RunStep puts the ordinary interval back at its start.
            if (port_.ProcessDelayedMessages(now))
                interval_ = kDelayedStepMilliseconds;
        }
        flowControl_.Age(now);
        // The state is read afresh for each part: OnLinkLost takes no lock and may turn connected
        // into lost between two of them.
        if (state_.load() == kStateConnected)
            remoteDevices_.Tick(now);
        if (state_.load() == kStateConnected && now - lastAnnouncement_ > kAnnounceMilliseconds)
        {
            lastAnnouncement_ = now;
            Announce();
        }
        if (state_.load() == kStateConnected)
        {
            CProbeScope probe(probes_[kProbeNetworkStable]);
            if (stableTimer_.Tick(now))
                PostHostNotification(QVNS::MNT_NetworkStable);
        }
        devices_.ActiveEndpointStep(now);
        CProbeScope probe(probes_[kProbeConnection]);
        HandleConnectionState(now);
    }
    {
        // Outside the interval check, so that a step caused by an arriving message also moves the
        // tasks on.
        CProbeScope probe(probes_[kProbeTasks]);
        tasks_.Tick(now);
    }
    cerbere_.Check(now);
    // Whatever the step has chosen, the next wait is at most kLongestStepMilliseconds.
    interval_ = std::min(interval_, kLongestStepMilliseconds);
}

// Drives retries and recovery from the full step. Connecting has no case here: it is carried on by
// OpenLinkIfDue or by the search. After Stop, started_ is false and nothing is retried.
void CMOXICore::HandleConnectionState(uint32_t now) noexcept
{
    switch (state_.load())
    {
    case kStateNotConnected:
        // Connect stores the time of each attempt, so a failing Start is repeated only after
        // kRetryMilliseconds; its result can therefore be ignored.
        if (started_ && now - lastConnectAttempt_ > kRetryMilliseconds)
            static_cast<void>(Start());
        break;
    case kStateDeclaring:
        // The limit counts from the connect attempt, not from the first declaration. Stop records
        // a disconnection, so the Start after it also waits out the reconnect pause before the
        // link is opened.
        if (started_ && now - lastConnectAttempt_ > kRetryMilliseconds)
        {
            QVG::Log("MOXICore: the declarations did not finish; connecting again\n");
            Stop();
            static_cast<void>(Start());
        }
        break;
    case kStateLost:
        // OnLinkLost only changes the state; the consequences are handled here under the lock.
        // OnDisconnected moves the state on to not connected, from where a later step starts again
        // if started_ still holds.
        if (now - lastLostCheck_ > kLostCheckMilliseconds)
        {
            lastLostCheck_ = now;
            devices_.ResetAllDeclarations();
            OnDisconnected();
        }
        break;
    default:
        break;
    }
}

// --- Network-wide modes ------------------------------------------------------------

namespace
{
constexpr uint16_t kSignalMode1End = 0x2050;
constexpr uint16_t kSignalMode1 = 0x2051;
constexpr uint16_t kSignalMode2End = 0x2052;
constexpr uint16_t kSignalMode2 = 0x2053;
constexpr uint16_t kSignalWatchRequest = 0x2203;
} // namespace

// Sends a signal in the name of the host's own device to the current group mask. Returns 0 when
// the port took it, and 1 when there is no own device, the message could not be built or the port
// refused it.
uint16_t CMOXICore::SendOwnSignal(uint16_t signalCode, uint16_t value1) noexcept
{
    const QVNS::DeviceID own = devices_.GetOwnDeviceID();
    if (own.IsNull())
        return 1;
    QVG::CQVContainerMessage container;
    if (QVG::AddSMSignal(container, groupMask_.load(), own, signalCode, value1, 0, 0, 0, nullptr, QVNS::kNullEndpoint) ==
        nullptr)
        return 1;
    return port_.Send(container, true) ? 0 : 1;
}

// Called at intervals while connected. A host that claims the global mode renews it by sending the
// signal again; the others count down and drop the mode when no renewal is heard.
void CMOXICore::Announce() noexcept
{
    if (!watchHandlers_.empty() && watchHandlers_.front() != nullptr)
        static_cast<void>(SendOwnSignal(kSignalWatchRequest, watchKindMask_));
    const uint32_t mode = globalMode_.load();
    if (claimsGlobalMode_)
    {
        if (mode != 0)
            static_cast<void>(SendOwnSignal(mode == 1 ? kSignalMode1 : kSignalMode2));
        return;
    }
    // With a countdown of 3, the third announcement without a claim in between brings it to 0 and
    // ends the mode. The test for zero before the decrement keeps a spent counter from wrapping.
    if (mode != 0 && globalModeCountdown_ != 0 && --globalModeCountdown_ == 0)
        OnGlobalModeExpired(mode);
}

// Refused while any mode is active. It only records the claim and sends the signal: globalMode_ is
// set in OnGlobalModeClaimed. A result of 0 means the claim was recorded, not that the signal was
// sent.
uint16_t CMOXICore::StartGlobalMode(uint32_t mode) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (globalMode_.load() != 0)
        return kResultModeActive;
    claimsGlobalMode_ = true;
    static_cast<void>(SendOwnSignal(mode == 1 ? kSignalMode1 : kSignalMode2));
    return 0;
}

// Sends the end signal for whatever mode is active, whether or not this host claimed it.
// globalMode_ is left alone here; with the claim withdrawn, the countdown in Announce applies to
// this host again.
void CMOXICore::StopGlobalMode() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    const uint32_t mode = globalMode_.load();
    if (mode != 0)
        static_cast<void>(SendOwnSignal(mode == 1 ? kSignalMode1End : kSignalMode2End));
    claimsGlobalMode_ = false;
}

// The first claim sets the mode and tells the application; later ones only refill the countdown. A
// claim of mode 2 while mode 1 is active leaves mode 1 in place.
void CMOXICore::OnGlobalModeClaimed(uint32_t mode) noexcept
{
    if (globalMode_.load() == 0)
    {
        globalMode_.store(mode);
        PostHostNotification(mode == 1 ? QVNS::MNT_GlobalMode1Started : QVNS::MNT_GlobalMode2Started);
    }
    globalModeCountdown_ = kGlobalModeLifetime;
}

void CMOXICore::OnGlobalModeExpired(uint32_t mode) noexcept
{
    globalMode_.store(0);
    PostHostNotification(mode == 1 ? QVNS::MNT_GlobalMode1Ended : QVNS::MNT_GlobalMode2Ended);
}

// Like SetGroupMask, but the application did not make this change itself and is notified of it.
void CMOXICore::SetGroupMaskFromNetwork(uint32_t mask) noexcept
{
    groupMask_.store(mask);
    PostHostNotification(QVNS::MNT_GroupMaskChanged);
    if (IsConnected())
        devices_.RequestRedeclareAll();
}

// --- Connection -----------------------------------------------------------------

uint16_t CMOXICore::Start() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    // Set before the attempt, so that HandleConnectionState goes on retrying even if this Connect
    // fails.
    started_ = true;
    deferredRedeclare_ = false;
    return Connect();
}

// Clears started_ first, so that no later step connects again. Disconnect posts its notification
// unqueued here, and only if a link was up or lost.
void CMOXICore::Stop() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    started_ = false;
    Disconnect(false);
}

// A version of 0 is what GetDescription shows as not connected.
void CMOXICore::ClearManagerInfo() noexcept
{
    ksrVersion_.store(0);
    ksrAddress_.Reset();
    machineId_.store(0);
}

// Begins a connection and returns without waiting for it; kStartDone may mean just that the link
// will be opened by the protocol thread. Needs the core lock.
uint16_t CMOXICore::Connect() noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    const uint32_t now = QVG::GetTimeMilliseconds();
    lastConnectAttempt_ = now;
    uint32_t notBefore = now;
    // Keeps a distance from the last disconnection. With a pause of 500 ms, a disconnection at
    // 1000 and a call at 1200, the link is not opened before 1500.
    if (disconnectionRecorded_ && now - lastDisconnection_ < kReconnectPauseMilliseconds)
        notBefore = lastDisconnection_ + kReconnectPauseMilliseconds;
    disconnectionRecorded_ = false;

    QVG::IMessageLinkMOXI* link = port_.GetLink();
    if (link != nullptr && link->IsConnected())
    {
        switch (state_.load())
        {
        case kStateConnected:
            devices_.RequestRedeclareAll();
            return kStartDone;
        case kStateConnecting:
        case kStateNotConnected: // the link came back by itself: declare again
            return BeginDeclarations();
        // Declaring is already under way, or the loss of the link has not been handled yet:
        // HandleConnectionState must act first.
        default:
            return kStartBusy;
        }
    }
    ClearManagerInfo();
    state_.store(kStateConnecting);
    // The state stays at connecting while the search runs, which is what RunConnectIfConnecting
    // looks for.
    if (link == nullptr || !IsTransportConnected())
    {
        RestartKSRSearch();
        return kStartNoTransport;
    }
    // The link's connect exchange (and the pause after a recent
    // disconnection) waits on the protocol thread, not under the lock.
    linkOpenGeneration_ = connectGeneration_;
    // The generation and the earliest time are stored before the flag, because OpenLinkIfDue tests
    // the flag first and without the lock.
    linkOpenNotBefore_.store(notBefore);
    linkOpenPending_.store(true);
    WakeUp();
    return kStartDone;
}

// Carries out the request left by Connect: it takes the request under the lock, opens the link
// without it, then takes the lock again and checks that the result is still wanted.
void CMOXICore::OpenLinkIfDue() noexcept
{
    if (!linkOpenPending_.load())
        return;
    // The signed difference stays right when the millisecond counter wraps: for a due time of 5
    // and a present time of 0xFFFFFFFB it is -10, so the link still waits.
    if (static_cast<int32_t>(QVG::GetTimeMilliseconds() - linkOpenNotBefore_.load()) < 0)
        return;
    QVG::IMessageLinkMOXI* link = nullptr;
    uint32_t generation = 0;
    {
        QVG::CNamedMutexLock lock(coreLock_);
        // The exchange takes the request exactly once, and finds it gone if Disconnect withdrew it
        // since the first test.
        if (!linkOpenPending_.exchange(false))
            return;
        link = port_.GetLink();
        generation = linkOpenGeneration_;
        if (link == nullptr || state_.load() != kStateConnecting || generation != connectGeneration_)
            return;
    }
    const bool opened = link->Connect() == QVNS::kResultLinkDone;
    QVG::CNamedMutexLock lock(coreLock_);
    // Disconnect raises the generation. If 4 was noted and a Stop and a new Start came during the
    // exchange, the state is connecting again but the generation is 5, so this link is closed and
    // the newer request gets its own turn.
    if (generation != connectGeneration_ || state_.load() != kStateConnecting)
    {
        if (opened)
            static_cast<void>(link->Disconnect()); // stopped meanwhile
        return;
    }
    if (opened)
    {
        static_cast<void>(BeginDeclarations());
        return;
    }
    QVG::Log("MOXICore: the network manager did not accept the link; searching again\n");
    RestartKSRSearch();
}

// The state is set before the declarations start, because OnConnected ignores a call in any other
// state. The clock is reset so that nothing from an earlier connection carries over.
uint16_t CMOXICore::BeginDeclarations() noexcept
{
    state_.store(kStateDeclaring);
    networkClock_.Reset();
    if (devices_.StartDeclarations())
        return kStartDone;
    Disconnect(true);
    return kStartDeclarationsFailed;
}

// Takes up a waiting connection again. After a Stop the state is no longer connecting, and a late
// call does nothing.
void CMOXICore::RunConnectIfConnecting() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (state_.load() == kStateConnecting)
        static_cast<void>(Connect());
}

// Completes the connection once, from declaring only; a repeated call, or one after a loss, has no
// effect. A redeclaration put off until now is made last.
void CMOXICore::OnConnected() noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    if (state_.load() != kStateDeclaring)
        return;
    state_.store(kStateConnected);
    stableTimer_.Restart(QVG::GetTimeMilliseconds());
    static_cast<void>(flowControl_.ResetPeers(QVNS::DeviceID()));
    PostHostNotification(QVNS::MNT_Connected);
    if (deferredRedeclare_)
    {
        deferredRedeclare_ = false;
        static_cast<void>(RedeclareLocalDevices());
    }
}

// Ends the connection from any state, under the core lock. queue tells whether the notifications
// are queued or posted directly.
void CMOXICore::Disconnect(bool queue) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    // Kept because the state is overwritten just below, while the test for a lost link needs the
    // old value.
    const uint32_t previous = state_.load();
    ClearManagerInfo();
    // Set before the port closes: OnLinkLost acts only on declaring and connected, so a report
    // caused by the closing is not taken for a loss.
    state_.store(kStateNotConnected);
    remoteDevices_.MarkAllLost();
    // Makes the result of a link opening that is running without the lock outdated; OpenLinkIfDue
    // then closes that link.
    ++connectGeneration_;
    linkOpenPending_.store(false);
    tasks_.Clear(queue);
    const bool linkUp = port_.IsLinkUp();
    if (linkUp)
        port_.Close();
    // A link lost but not yet reported (state 4) was up too: the
    // application hears of its end here.
    if (linkUp || previous == kStateLost)
    {
        devices_.ResetAllDeclarations();
        // With the state already at not connected, this only restarts the stable timer and
        // returns, so the application gets the one notification posted below.
        OnDisconnected();
        notifications_.PostNotification(queue, this, QVNS::MNT_Disconnected, nullptr);
    }
    // Recorded even if no link was up, so the next Connect within the pause is delayed in that
    // case too.
    lastDisconnection_ = QVG::GetTimeMilliseconds();
    disconnectionRecorded_ = true;
}

void CMOXICore::OnDisconnected() noexcept
{
    stableTimer_.Restart(QVG::GetTimeMilliseconds());
    const uint32_t state = state_.load();
    if (state == kStateNotConnected)
        return;
    if (state == kStateLost)
        state_.store(kStateNotConnected);
    PostHostNotification(QVNS::MNT_Disconnected);
}

// Takes no lock: it only marks the loss and wakes the protocol thread, which does the rest. In
// states other than declaring and connected there is nothing to lose.
void CMOXICore::OnLinkLost(QVG::IMessageLinkMOXI*) noexcept
{
    uint32_t state = state_.load();
    while (state == kStateDeclaring || state == kStateConnected)
    {
        // A failed exchange loads the current state into state, and the loop condition judges it
        // anew, so a Disconnect made meanwhile is not overwritten.
        if (state_.compare_exchange_weak(state, kStateLost))
        {
            WakeUp();
            return;
        }
    }
}

// A manager older than kOldestGoodKSRVersion is reported to the application, but the connection
// goes on. The version is atomic because GetDescription reads it without the lock.
void CMOXICore::OnKSRInfo(uint16_t version, const QVNS::UTF8String& name,
                          const QVG::CTransportAddress& address) noexcept
{
    ksrVersion_.store(version);
    ksrName_ = name;
    ksrAddress_ = address;
    if (version < kOldestGoodKSRVersion)
        PostHostNotification(QVNS::MNT_KSRTooOld);
    stableTimer_.OnKSRInfoReceived();
}

// Each call restarts the stable timer, putting off the notification of a stable network. The
// application is told and the open tasks are finished only for a real change while the timer has a
// start time.
void CMOXICore::OnNetworkModified(bool modified) noexcept
{
    if (stableTimer_.HasStartTime() && modified)
    {
        PostHostNotification(QVNS::MNT_NetworkChanged);
        tasks_.FinishAll(true);
    }
    stableTimer_.Restart(QVG::GetTimeMilliseconds());
}

void CMOXICore::RestartNetworkStableTimer() noexcept
{
    stableTimer_.Restart(QVG::GetTimeMilliseconds());
}

// Queued, so handlers are called when the queue is processed and not in the middle of the caller's
// work.
void CMOXICore::PostHostNotification(uint32_t code) noexcept
{
    notifications_.PostNotification(true, this, code, nullptr);
}

void CMOXICore::PostHostNotification(uint32_t code, const QVNS::Endpoint& record) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    notifications_.PostNotification(true, this, code, &record);
}

// The answer arrives as LMKSRInfo and ends in OnKSRInfo; a failed send is only logged.
void CMOXICore::SendKSRInfoRequest() noexcept
{
    QVG::CQVContainerMessage container;
    if (QVG::AddLMGetKSRInfoRequest(container, devices_.GetOwnDeviceID()) == nullptr ||
        !port_.Send(container, false))
        QVG::Log("MOXICore: the network-manager information request was not sent\n");
}

bool CMOXICore::SendToNetworkManager(QVG::CQVContainerMessage& container) noexcept
{
    return port_.Send(container, false);
}

bool CMOXICore::SendContainer(QVG::CQVContainerMessage& container, bool delayed) noexcept
{
    CProbeScope probe(probes_[kProbeSend]);
    return port_.Send(container, delayed);
}

void CMOXICore::OnDelayedBacklog(uint32_t waiting) noexcept
{
    QVG::Log("MOXICore: Too many delayed messages (%u waiting)\n", waiting);
    static_cast<void>(warnings_.WarnDelayedMessages(waiting));
}

// --- Received messages ------------------------------------------------------------

bool CMOXICore::IsFilteredOut(const QVNS::DeviceID& identity, bool exact) noexcept
{
    if (ignoreOtherHostsOwnDevices_ && identity.maker == CDeviceManager::kOwnDeviceMaker &&
        identity.model == CDeviceManager::kOwnDeviceModel)
        return true;
    if (!ignoreOwnLocalDevices_)
        return false;
    // An exact test matches the full identity only; otherwise the root decides, so a sub-device of
    // a local device is filtered out along with it.
    return exact ? devices_.Contains(identity) : devices_.ContainsDevice(identity.GetRootDeviceID());
}

// Removes every trace of a remote device, whether the network reported it gone or it fell silent.
// Sub-device 0 stands for the whole device, so everything under that root is marked lost.
void CMOXICore::OnDeviceDiscarded(const QVNS::DeviceID& identity, uint32_t reason) noexcept
{
    const bool marked = identity.subDevice == 0 ? remoteDevices_.MarkLostByRoot(identity)
                                                : remoteDevices_.MarkLost(identity);
    const bool lost = devices_.OnRemoteDeviceLost(identity);
    const bool cancelled = tasks_.CancelTasksForDevice(identity);
    const bool reset = flowControl_.ResetPeers(identity);
    // The four results are gathered beforehand, so that || cannot skip one of the clean-ups. If
    // none of them knew the device, as with a repeated report, the application hears nothing.
    if ((marked || lost || cancelled || reset) && !IsFilteredOut(identity, false))
    {
        notifications_.PostDeviceDiscarded(this, identity, reason);
        RestartNetworkStableTimer();
    }
}

// Finds or makes the proxy of a declared device and tells the application. A filtered device gets
// neither, but still restarts the stable timer.
void CMOXICore::OnDeviceDeclaration(uint32_t kind, const RemoteDeviceDeclaration& declaration) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    static_cast<void>(flowControl_.ResetPeers(QVNS::DeviceID()));
    if (!IsFilteredOut(declaration.identity, true))
    {
        QVNS::ObjectRef<CRemoteDevice> device = QVNS::ObjectRef<CRemoteDevice>::Adopt(remoteDevices_.Find(declaration.identity));
        if (!device)
            device = QVNS::ObjectRef<CRemoteDevice>::Adopt(remoteDevices_.NewDeclaredRemoteDevice(declaration));
        if (device)
        {
            // A search may have made the proxy before the declaration came: it
            // takes the declared fields too, not only the status.
            device->Declare(declaration);
            notifications_.PostDeviceDeclaration(this, kind, device.Get());
        }
    }
    RestartNetworkStableTimer();
}

void CMOXICore::OnDeviceIdentityChanged(const QVNS::DeviceID& oldIdentity, const QVNS::DeviceID& newIdentity) noexcept
{
    static_cast<void>(flowControl_.ResetPeers(QVNS::DeviceID()));
    if (!IsFilteredOut(newIdentity, false))
        notifications_.PostDeviceIdentityChanged(this, oldIdentity, newIdentity);
}

// Copies the declaration's fields and treats it by route. A first declaration or a search answer
// marks the device as heard and present; a changed one updates the known proxy and may then drop
// it.
void CMOXICore::HandleDeclaration(PortRoute route, const QVG::CQVMessage_Generic& message) noexcept
{
    const auto* received = dynamic_cast<const QVG::CQVMessage_SM_DeviceDeclarationXXX*>(&message);
    if (received == nullptr)
        return;
    RemoteDeviceDeclaration declaration;
    declaration.identity = received->GetDeviceID();
    declaration.parent = received->GetParentID();
    declaration.words = received->GetWords();
    declaration.name = received->GetName();
    declaration.machineName = received->GetSecondName();
    declaration.machineAddress = received->GetTransportAddress();
    const QVNS::DeviceID& id = declaration.identity;
    if (route != PortRoute::DeclarationChanged)
    {
        devices_.OnRemoteDeviceHeard(id, true);
        remoteDevices_.MarkRedeclared(id);
        OnDeviceDeclaration(route == PortRoute::Declaration ? QVNS::kDeviceDeclarationFirst
                                                            : QVNS::kDeviceDeclarationSearch,
                            declaration);
        return;
    }
    remoteDevices_.UpdateFromDeclaration(declaration);
    OnDeviceDeclaration(QVNS::kDeviceDeclarationAgain, declaration);
    // The application has already seen the changed declaration when the group is checked. If the
    // masks no longer match, the device manager is told of the loss in either case, by the comma
    // expression, and then the whole root or the single sub-device is marked lost.
    if (PassesGroupFilter(declaration.words.groupMask, groupMask_.load()))
        remoteDevices_.MarkRedeclared(id);
    else if (static_cast<void>(devices_.OnRemoteDeviceLost(id)), id.subDevice == 0)
        static_cast<void>(remoteDevices_.MarkLostByRoot(id));
    else
        static_cast<void>(remoteDevices_.MarkLost(id));
}

// Passes a message on to the local devices. Control and pipe data are decoded first; for the other
// routes decoded stays null.
void CMOXICore::HandleDeviceMessage(PortRoute route, const QVG::CQVContainerMessage& container,
                                    QVG::CQVMessage_Generic& message) noexcept
{
    remoteDevices_.MarkPresent(container.GetSource().id);
    QVNS::ObjectRef<CAppInternalControlMessage> decoded;
    if (route == PortRoute::AppInternalControl || route == PortRoute::AppPipeData)
    {
        auto* app = dynamic_cast<QVG::CQVMessage_APP_Generic*>(&message);
        if (app == nullptr)
            return;
        decoded = QVNS::ObjectRef<CAppInternalControlMessage>::Adopt(DecodeInternalControlPayload(
            this, app->GetBody(), app->GetBody() + app->GetBodyLength(), app->IsReturnDirection(),
            app->IsFlowControlled()));
        if (!decoded)
            return; // a body that does not hold its fields
        // Set before the acknowledgement branch, because flow control receives the decoded message
        // alone, without the container.
        decoded->SetSource(container.GetSource());
        if (decoded->GetSubCode() == ControlCode::kFlowAcknowledgement)
        {
            flowControl_.OnAcknowledge(*decoded);
            return;
        }
    }
    if (!devices_.HandlePortMessage(route, container, message, decoded.Get()))
        NotHandledYet(route, message);
    // The observer also sees messages that no device handled, but not acknowledgements or
    // undecodable bodies, which return earlier.
    if (seamObserver_ != nullptr)
        seamObserver_->OnSeamMessage(route, container, message, decoded.Get());
}

void CMOXICore::NotHandledYet(PortRoute route, const QVG::CQVMessage_Generic& message) noexcept
{
    if (notHandledYet_[static_cast<size_t>(route)]++ == 0) // once per row, a flood must not flood the log
        QVG::Log("MOXICore: not handled yet: %s (code 0x%08x)\n", GetPortRouteName(route), message.GetCode());
}

// A route outside the table gives 0.
uint32_t CMOXICore::GetNotHandledYetCount(PortRoute route) const noexcept
{
    const auto index = static_cast<size_t>(route);
    return index < notHandledYet_.size() ? notHandledYet_[index] : 0;
}

// Handles the messages from the network manager. A message whose type does not fit its route is
// dropped silently, since each cast is tested.
void CMOXICore::HandleLinkManagement(PortRoute route, const QVG::CQVContainerMessage& container,
                                     QVG::CQVMessage_Generic& message) noexcept
{
    switch (route)
    {
    case PortRoute::LMDuplicateResolution:
        if (const auto* reply = dynamic_cast<const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply*>(&message))
            devices_.OnDuplicateResolutionReply(*reply);
        return;
    case PortRoute::LMIdentityChanged:
        if (const auto* changed = dynamic_cast<const QVG::CQVMessage_LM_DeviceIdentityChanged*>(&message))
        {
            devices_.OnIdentityChanged(*changed);
            remoteDevices_.ChangeIdentity(changed->GetOldIdentity(), changed->GetNewIdentity());
        }
        return;
    case PortRoute::LMDeviceLost:
        if (const auto* lost = dynamic_cast<const QVG::CQVMessage_LM_DeviceLostOrNotFound*>(&message))
            devices_.OnDeviceLost(*lost);
        return;
    case PortRoute::LMKSRInfo:
        if (const auto* info = dynamic_cast<const QVG::CQVMessage_LM_GetKSRInfoReply*>(&message))
            OnKSRInfo(info->GetVersion(), info->GetText(), info->GetAddress());
        return;
    case PortRoute::LMClock:
        if (const auto* clock = dynamic_cast<const QVG::CQVMessage_LM_GlobalSynchronizedClock*>(&message))
            networkClock_.Apply(*clock);
        return;
    // The message has no content that is read here: its arrival alone counts as a change.
    case PortRoute::LMNetworkModified:
        OnNetworkModified(true);
        return;
    case PortRoute::LMFlowControl:
        if (const auto* flow = dynamic_cast<const QVG::CQVMessage_LM_TransportFlowControl*>(&message))
            flowControl_.OnTransportFlowControl(*flow);
        return;
    default:
        static_cast<void>(container);
        NotHandledYet(route, message);
        return;
    }
}

// The entry for every received message, sorted by route. A new route needs a case here, or it ends
// in the default, where it is counted and logged once.
void CMOXICore::OnPortMessage(PortRoute route, const QVG::CQVContainerMessage& container,
                              QVG::CQVMessage_Generic& message) noexcept
{
    switch (route)
    {
    case PortRoute::Declaration:
    case PortRoute::DeclarationChanged:
    case PortRoute::DeclarationForSearch:
        HandleDeclaration(route, message);
        return;
    case PortRoute::AppTimingQuery:
        cerbere_.AnswerTimingQuery(*this, container, message);
        return;
    case PortRoute::AppInternalControlReply:
        DeliverInternalControlReply(*this, container, message);
        return;
    case PortRoute::Discarded:
        if (const auto* discarded = dynamic_cast<const QVG::CQVMessage_SM_DeviceDiscarded*>(&message))
            OnDeviceDiscarded(discarded->GetDeviceID(), discarded->GetReason());
        return;
    case PortRoute::IdentityRenamed:
        if (const auto* renamed = dynamic_cast<const QVG::CQVMessage_SM_DeviceIdentityChanged*>(&message))
        {
            // The proxies take the new identity before the application is told, so a lookup by
            // that identity from the handler can find them.
            remoteDevices_.ChangeIdentity(renamed->GetOldDeviceID(), renamed->GetNewDeviceID());
            OnDeviceIdentityChanged(renamed->GetOldDeviceID(), renamed->GetNewDeviceID());
        }
        return;
    case PortRoute::Reply:
    case PortRoute::LMReply:
        // A reply is matched by both its transaction number and its sender.
        if (const auto* reply = dynamic_cast<const QVG::CQVMessage_Generic_Reply_Request*>(&message))
            static_cast<void>(tasks_.DispatchReply(reply->GetTransactionID(), container.GetSource().id, message));
        return;
    case PortRoute::HealthWarning:
        if (const auto* warning = dynamic_cast<const QVG::CQVMessage_HM_Warning*>(&message))
        {
            // Held in locals so that the text pointers stay valid throughout the call below.
            const QVNS::UTF8String title = warning->GetTitle();
            const QVNS::UTF8String text = warning->GetText();
            notifications_.PostWarning(this, container.GetSource(), warning->GetWarningCode(), warning->GetLevel(),
                                       title.GetText(), text.GetText());
        }
        return;
    case PortRoute::LMDuplicateResolution:
    case PortRoute::LMIdentityChanged:
    case PortRoute::LMDeviceLost:
    case PortRoute::LMKSRInfo:
    case PortRoute::LMClock:
    case PortRoute::LMNetworkModified:
    case PortRoute::LMFlowControl:
        HandleLinkManagement(route, container, message);
        return;
    case PortRoute::AppToDestinations:
    case PortRoute::AppInternalControl:
    case PortRoute::AppPipeData:
    case PortRoute::Request:
    case PortRoute::SystemToDestinations:
    case PortRoute::SystemBroadcast:
        HandleDeviceMessage(route, container, message);
        return;
    case PortRoute::DestinationProbeReply:
        devices_.OnRemoteDeviceHeard(container.GetSource().id, false);
        return;
    default:
        NotHandledYet(route, message);
        return;
    }
}

// --- What the proxies, flow control and the messages need ----------------------------

uint32_t CMOXICore::GetFlowTime() noexcept
{
    return QVG::GetTimeMilliseconds();
}

QVG::CTransportAddress CMOXICore::GetKSRTransportAddress() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return ksrAddress_;
}

// Silence takes the same path as a reported discard and differs only in the reason.
void CMOXICore::OnRemoteDeviceSilent(const QVNS::DeviceID& identity) noexcept
{
    OnDeviceDiscarded(identity, CRemoteDeviceCollection::kSilentReason);
}

void CMOXICore::PostRemoteDeviceDeclaration(QVNS::IRemoteDevice* device) noexcept
{
    notifications_.PostDeviceDeclaration(this, QVNS::kDeviceDeclarationFirst, device);
}

void CMOXICore::OnSelectorItemListChanged(QVNS::ISelectorItemList* list) noexcept
{
    // A new item count changes the list as a whole: no one item is named.
    devices_.NotifySelectorItemListChanged(list, 0xFFFF);
}

void CMOXICore::OnIndexListChanged(QVNS::IIndexList* list) noexcept
{
    devices_.NotifyIndexListChanged(list);
}

void CMOXICore::WarnTooManyDestinations(const QVNS::Endpoint& sender) noexcept
{
    static_cast<void>(warnings_.WarnTooManyDestinations(false, sender.id, sender.number));
}


// Null removes the observer; HandleDeviceMessage tests for it before each call.
void CMOXICore::SetSeamObserver(ISeamObserver* observer) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    seamObserver_ = observer;
}

// --- Texts ------------------------------------------------------------------------

QVNS::UTF8String CMOXICore::FormatProtocolVersion(uint16_t version) noexcept
{
    QVNS::UTF8String text;
    const uint8_t low = static_cast<uint8_t>(version);
    auto wrapped = [&text](const char* prefix, int32_t value) {
        text.Append(prefix);
        text.AppendDecimal(value);
        text.Append(")");
    };
    // The ranges are tested in ascending order, each relying on the ones before. Examples: 5 gives
    // RC2.0(11), 0x20 gives RC3.0(2), 0x100 gives 1.0(1), and anything below 5 or from 0x1405 up
    // gives the unknown text.
    if (version < 5 || version >= 0x1405)
        text.Append("V?    ");
    else if (version < 0x19)
        wrapped("RC2.0(", low + 6);
    else if (version < 0x100)
        wrapped("RC3.0(", version == 0x19 ? 1 : static_cast<uint8_t>(low - 0x1E));
    else if (version < 0x1101)
        wrapped("1.0(", static_cast<uint8_t>(low + 1));
    else
    {
        // From 0x1101 the digits are in the number itself: 0x1203 gives 1.2(3).
        text.AppendDecimal(version >> 12);
        text.Append(".");
        text.AppendDecimal((version >> 8) & 0xF);
        wrapped("(", low);
    }
    return text;
}

void CMOXICore::GetDescription(QVNS::UTF8String* description) noexcept
{
    if (description == nullptr)
        return;
    QVNS::UTF8String text("MOXI: ");
    text.Append(FormatProtocolVersion(kProtocolVersion));
    text.Append(" KSR: ");
    // Read once, so that the tests and the text agree even if the connection changes meanwhile.
    const uint16_t version = ksrVersion_.load();
    if (version == 0)
        text.Append("(not connected)");
    else if (version < 0x1405)
        text.Append(FormatProtocolVersion(version));
    else
    {
        // From 0x1405 on FormatProtocolVersion knows no text, so the plain decimal number is
        // shown: 0x1405 gives [newer(5125)].
        text.Append("[newer(");
        text.AppendDecimal(version);
        text.Append(")]");
    }
    *description = text;
}

} // namespace QVMOXI
