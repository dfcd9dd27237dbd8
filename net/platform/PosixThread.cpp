// Lock order: the control lock, then a run's mutex, then "ThreadManagerMtx"
// (OnExit removes the thread from its manager under the run's mutex). The
// sleep mutex and the calls mutex are taken alone. The thread itself takes
// the control lock only when its own handler deletes the object. No handler
// call is made with the control lock held.
// The whole lock order of the system: LOCK_ORDER.md at the repository root.

#include "net/platform/PosixThread.h"

#include "net/platform/NamedEvent.h"
#include "net/platform/ThreadManager.h"
#include "net/platform/Log.h"
#include "net/types/Contract.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

namespace QVG
{
namespace
{

constexpr int kBelowNormalNiceIncrement = 4;
constexpr int kLowestNice = 19;
constexpr size_t kSystemNameLength = 15; // pthread_setname_np's limit without the terminator

std::atomic<uint32_t> gDefaultStopTimeout{CPosixThread::kDefaultStopTimeoutMilliseconds};
std::atomic<uint32_t> gAbandonedThreads{0};

} // namespace

struct CPosixThread::StartArguments
{
    CPosixThread* thread;
    std::shared_ptr<RunState> run;
};

CPosixThread::CPosixThread() noexcept : stopTimeout_(gDefaultStopTimeout.load()) {}

CPosixThread::~CPosixThread()
{
    ForgetHandler();
    if (RunState* own = GetOwnRun())
    {
        DeleteOnOwnThread(*own);
        return;
    }
    if (IsRunning())
    {
        // Whatever the state says: a thread that started but has not reached
        // the running state yet must be stopped as well, or the wait below
        // would never end.
        SetState(kStateStopping);
        Stop();
        SetState(kStateIdle);
    }
    std::unique_lock<std::mutex> control(control_);
    EndRun(control);
}

void CPosixThread::DeleteOnOwnThread(RunState& own) noexcept
{
    // Deleted from its own handler: the step that is running must not come
    // back to this object, and the thread cannot join itself. The thread's
    // own run record is used, never run_, which a Stop may have reset.
    {
        std::lock_guard<std::mutex> lock(own.mutex);
        own.abandoned = true;
        own.exitClaimed = true;
        own.finished = true;
    }
    own.changed.notify_all();
    gAbandonedThreads.fetch_add(1);
    // A Stop or Start waiting on another thread sees the run finished and
    // returns; the object stays until it has left.
    {
        std::unique_lock<std::mutex> lock(callsMutex_);
        callsEnded_.wait(lock, [this] { return calls_ == 0; });
    }
    std::lock_guard<std::mutex> control(control_);
    if (hasHandle_ && run_.get() == &own)
    {
        pthread_detach(pthread_self());
        hasHandle_ = false;
        run_.reset();
    }
    if (CThreadManager* manager = GetManager())
        manager->Remove(this);
}

CPosixThread::CallScope::CallScope(CPosixThread& thread) noexcept : thread_(thread)
{
    std::lock_guard<std::mutex> lock(thread_.callsMutex_);
    ++thread_.calls_;
}

CPosixThread::CallScope::~CallScope()
{
    std::lock_guard<std::mutex> lock(thread_.callsMutex_);
    if (--thread_.calls_ == 0)
        thread_.callsEnded_.notify_all();
}

void CPosixThread::SetDefaultStopTimeout(uint32_t milliseconds) noexcept
{
    gDefaultStopTimeout.store(milliseconds);
}

uint32_t CPosixThread::GetDefaultStopTimeout() noexcept
{
    return gDefaultStopTimeout.load();
}

uint32_t CPosixThread::GetAbandonedThreadCount() noexcept
{
    return gAbandonedThreads.load();
}

bool CPosixThread::Start() noexcept
{
    if (IsCurrentThread())
        return false;
    const CallScope call(*this);
    if (GetState() == kStateRunning)
    {
        SetState(kStateStopping);
        Stop();
    }
    std::unique_lock<std::mutex> control(control_);
    if (hasHandle_)
    {
        // The previous run asked to stop on its own and may still be ending,
        // or has not reached the running state yet.
        if (IsRunning())
        {
            SetStopRequested(true);
            WakeThread();
        }
        EndRun(control);
        if (hasHandle_)
            return false; // another Start got in while the run was being given up
    }
    // Only once the previous run has ended: cleared earlier, its OnExit would
    // find the idle state and skip the handler's OnThreadStop.
    SetState(kStateIdle);

    // The stop flag is cleared here, before the thread exists, so that a Stop
    // that follows Start at once is not lost.
    SetStopRequested(false);
    std::shared_ptr<RunState> run;
    StartArguments* arguments = nullptr;
    try
    {
        run = std::make_shared<RunState>(this);
        arguments = new StartArguments{this, run};
    }
    catch (...)
    {
        QVG::Log("CPosixThread::Start : out of memory for %s\n", GetName());
        return false;
    }
    SetRunning(true);
    run_ = run;
    const int error = pthread_create(&handle_, nullptr, &CPosixThread::Procedure, arguments);
    if (error != 0)
    {
        QVG::Log("CPosixThread::Start : pthread_create err %d for %s\n", error, GetName());
        delete arguments;
        run_.reset();
        SetRunning(false);
        return false;
    }
    hasHandle_ = true;
    return true;
}

void CPosixThread::Stop() noexcept
{
    if (IsCurrentThread())
    {
        RequestStop();
        return;
    }
    const CallScope call(*this);
    SetStopRequested(true);
    OnStopRequest(); // before the control lock: no handler call under it
    WakeThread();
    std::unique_lock<std::mutex> control(control_);
    EndRun(control);
}

void CPosixThread::RequestStop() noexcept
{
    OnStopRequest();
    SetStopRequested(true);
    WakeThread();
}

void CPosixThread::WakeThread() noexcept
{
    if (CNamedEvent* event = GetWakeEvent())
        event->Signal();
    WakeSleep();
}

void CPosixThread::ApplyPriority() noexcept
{
    const pid_t threadID = threadID_.load();
    if (threadID == 0)
        return; // applied by the thread when it starts
    int nice = startNice_.load();
    if (GetPriority() == kPriorityBelowNormal)
        nice =
            nice + kBelowNormalNiceIncrement < kLowestNice ? nice + kBelowNormalNiceIncrement : kLowestNice;
    // Linux sets a thread's own nice value through its thread ID. Going back
    // from below normal needs a privilege an ordinary user may not have; the
    // failure changes nothing and is ignored.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(threadID), nice);
}

void* CPosixThread::Procedure(void* arguments) noexcept
{
    StartArguments* start = static_cast<StartArguments*>(arguments);
    CPosixThread* const thread = start->thread;
    const std::shared_ptr<RunState> run = std::move(start->run);
    delete start;

    BindCurrentRun(run.get());
    thread->Main(*run);
    BindCurrentRun(nullptr);

    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        abandoned = run->abandoned;
    }
    // Last word of an abandoned thread; the object may be long gone.
    if (abandoned)
        gAbandonedThreads.fetch_sub(1);
    return nullptr;
}

void CPosixThread::Main(RunState& run) noexcept
{
    InitialiseOnThread(run);
    RunStep(GetName(), [this] { OnStart(); });
    if (!LeaveStep(run))
        return;

    while (!IsStopRequested())
    {
        bool woken = false;
        const uint32_t period = GetPeriod();
        if (CNamedEvent* event = GetWakeEvent())
            woken = event->Wait(period);
        else
            SleepPeriod(period);
        if (IsStopRequested())
            break;
        if (!EnterStep(run))
            return;
        if (woken)
            RunStep(GetName(), [this] { OnEvent(); });
        else
            RunStep(GetName(), [this] { OnTimeout(); });
        if (!LeaveStep(run))
            return;
    }

    {
        std::lock_guard<std::mutex> lock(run.mutex);
        if (run.abandoned)
            return;
        run.exitClaimed = true;
        run.inStep = true;
        run.stepStart = std::chrono::steady_clock::now();
    }
    RunStep(GetName(), [this] { OnExit(); });
    std::lock_guard<std::mutex> lock(run.mutex);
    run.inStep = false;
    if (!run.abandoned)
    {
        threadID_.store(0);
        SetRunning(false);
    }
    run.finished = true;
    run.changed.notify_all();
}

void CPosixThread::InitialiseOnThread(RunState& run) noexcept
{
    char name[kSystemNameLength + 1] = {};
    std::strncpy(name, GetName(), kSystemNameLength);
    (void)pthread_setname_np(pthread_self(), name);

    const pid_t threadID = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadID));
    startNice_.store(errno == 0 ? nice : 0);
    threadID_.store(threadID);
    ApplyPriority();

    // The first step (OnStart) counts as a step: a handler that blocks in it
    // can be abandoned too.
    std::lock_guard<std::mutex> lock(run.mutex);
    run.inStep = true;
    run.stepStart = std::chrono::steady_clock::now();
}

template <typename Step> void CPosixThread::RunStep(const char* name, Step step) noexcept
{
    // A stray exception must not end the process from a thread procedure.
    try
    {
        step();
    }
    catch (...)
    {
        QVG::Log("CPosixThread : exception in a step of %s\n", name);
    }
}

bool CPosixThread::EnterStep(RunState& run) noexcept
{
    std::lock_guard<std::mutex> lock(run.mutex);
    if (run.abandoned)
        return false;
    run.inStep = true;
    run.stepStart = std::chrono::steady_clock::now();
    return true;
}

bool CPosixThread::LeaveStep(RunState& run) noexcept
{
    std::lock_guard<std::mutex> lock(run.mutex);
    run.inStep = false;
    return !run.abandoned;
}

void CPosixThread::SleepPeriod(uint32_t milliseconds) noexcept
{
    // A plain sleep that a stop ends early, so that stopping a thread without
    // a wake event does not wait out its period.
    std::unique_lock<std::mutex> lock(sleepMutex_);
    sleepWake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return IsStopRequested(); });
}

void CPosixThread::WakeSleep() noexcept
{
    {
        std::lock_guard<std::mutex> lock(sleepMutex_);
    }
    sleepWake_.notify_all();
}

void CPosixThread::EndRun(std::unique_lock<std::mutex>& control) noexcept
{
    MORVIK_ASSERT(control.owns_lock());
    if (!hasHandle_)
        return;
    const std::shared_ptr<RunState> run = run_;
    bool giveUp = false;
    bool runExit = false;
    bool deletedByItself = false;
    {
        std::unique_lock<std::mutex> lock(run->mutex);
        const auto bound = std::chrono::milliseconds(GetStopTimeout());
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (!run->changed.wait_until(lock, deadline, [&run] { return run->finished; }))
        {
            const auto now = std::chrono::steady_clock::now();
            // Only a thread that has sat in one handler call for the whole
            // bound is given up; between steps it is on its way out.
            if (run->inStep && now - run->stepStart >= bound)
            {
                giveUp = true;
                run->abandoned = true;
                runExit = !run->exitClaimed;
                run->exitClaimed = true;
                gAbandonedThreads.fetch_add(1);
                break;
            }
            deadline = (run->inStep ? run->stepStart : now) + bound;
        }
        // A run that its own handler deleted is finished with the object but
        // still inside that handler: it is detached, never joined.
        deletedByItself = !giveUp && run->abandoned;
    }
    if (!giveUp && !deletedByItself)
    {
        pthread_join(handle_, nullptr);
        hasHandle_ = false;
        run_.reset();
        return;
    }
    pthread_detach(handle_);
    hasHandle_ = false;
    run_.reset();
    if (deletedByItself)
        return; // the destructor on that thread does the rest
    threadID_.store(0);
    QVG::Log("CPosixThread::Stop : %s did not stop within %u ms, detached\n", GetName(), GetStopTimeout());
    // The handler call of the abandonment is made without the control lock.
    control.unlock();
    if (runExit)
        OnExit();
    // OnExit does nothing in the idle state, and a thread stuck in its own
    // OnExit never comes back to finish it.
    SetState(kStateIdle);
    if (CThreadManager* manager = GetManager())
        manager->Remove(this);
    SetRunning(false);
    control.lock();
}

} // namespace QVG
