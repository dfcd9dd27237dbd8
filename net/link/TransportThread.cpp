#include "net/link/TransportThread.h"

#include "net/link/CQVXMOXIMsgLinkTransportProtocol.h"
#include "net/link/FindKSRThread.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"

#include <chrono>
#include <cstdio>
#include <new>

// Lock order: mutex_ ("TransportThreadMutex") and sendMutex_ are never held
// together, and neither is held while the reading thread is waited for, a
// registered function or the owner is called, or a TCP connect blocks. A
// send that waited for the reader under either lock would deadlock against
// the reader sending its own answers, and a disconnect that waited under
// them against a send in progress. receiverMutex_ is a leaf.
// The whole lock order of the system: LOCK_ORDER.md at the repository root.

namespace QVMOXI
{

static_assert(TransportThread::kSendStallLimitMilliseconds ==
                  QVG::CQVXMOXIMsgLinkTransportProtocol::kPingInterval +
                      QVG::CQVXMOXIMsgLinkTransportProtocol::kPingAnswerTimeout,
              "a stalled send waits as long as the link's keepalive would keep the link");

namespace
{

using Clock = std::chrono::steady_clock;

/** The registered-function calls that the current thread is inside, so that
    unregistering from inside one does not wait for itself. */
struct CallFrame
{
    const void* transport;
    const CallFrame* outer;
};

thread_local const CallFrame* tCurrentCall = nullptr;

class CallScope
{
  public:
    explicit CallScope(const void* transport) noexcept : frame_{transport, tCurrentCall}
    {
        tCurrentCall = &frame_;
    }
    ~CallScope() { tCurrentCall = frame_.outer; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

  private:
    CallFrame frame_;
};

} // namespace

TransportThread::TransportThread(IKSRLinkOwner& owner)
    : owner_(owner), connectTimeout_(Settings().connectTimeoutMilliseconds),
      firstReadDelay_(Settings().firstReadDelayMilliseconds)
{
    callbacks_.send = &TransportThread::SendThunk;
    callbacks_.reserved = 0;
    callbacks_.registerReceiver = &TransportThread::RegisterThunk;
    callbacks_.context = this;
}

TransportThread::~TransportThread()
{
    // The owner disconnects first; whatever is left is closed without telling
    // anyone, since the owner and the link may already be going away.
    CancelConnect();
    std::shared_ptr<Socket> socket;
    {
        QVG::CNamedMutexLock lock(mutex_);
        socket = socket_;
    }
    if (socket)
        socket->Close();
    // Also joins a reader that ended on its own.
    thread_.Stop();
}

void TransportThread::SetSettings(const Settings& settings) noexcept
{
    connectTimeout_.store(settings.connectTimeoutMilliseconds);
    firstReadDelay_.store(settings.firstReadDelayMilliseconds);
}

void TransportThread::Configure() noexcept
{
    thread_.ConfigurePeriodic(this, true, "TransportThread", owner_.GetThreadManager());
}

bool TransportThread::Connect(uint32_t address, uint16_t port, const std::atomic<bool>* abort) noexcept
{
    if (IsReadingThread())
        return false;
    // The host disconnects before it searches again; a connection that is
    // still up would otherwise be overwritten with its reader still running.
    Disconnect();

    const std::shared_ptr<Socket> socket = ConnectSocket(address, port, abort);
    if (!socket)
    {
        FailConnect();
        return false;
    }
    Configure();
    thread_.SetPeriod(firstReadDelay_.load());
    const bool running = thread_.Start() && WaitUntilReaderRuns();
    {
        QVG::CNamedMutexLock lock(mutex_);
        starting_ = false;
    }
    if (!running)
    {
        QVG::Log("TransportThread::Connect : the reading thread did not start\n");
        Disconnect(); // reports the loss
        RestartAfterFailure();
        return false;
    }
    {
        // A disconnect on another thread while the reader was starting has
        // dropped this connection and reported it; nothing more to tell.
        QVG::CNamedMutexLock lock(mutex_);
        if (socket_ != socket)
            return false;
    }
    CallState(true);
    if (!owner_.IsBeingDestroyed())
        owner_.RunCoreConnectIfConnecting();
    return true;
}

std::shared_ptr<TransportThread::Socket>
TransportThread::ConnectSocket(uint32_t address, uint16_t port, const std::atomic<bool>* abort) noexcept
{
    std::shared_ptr<Socket> socket;
    try
    {
        socket = std::make_shared<Socket>();
    }
    catch (...)
    {
        QVG::Log("TransportThread::Connect : out of memory\n");
        return nullptr;
    }
    if (!socket->IsOpen())
        return nullptr;
    socket->SetConnectTimeout(connectTimeout_.load());
    bool proceed = false;
    {
        QVG::CNamedMutexLock lock(mutex_);
        // A disconnect still finishing on another thread would report
        // "disconnected" after this connect reported "connected".
        Lockable lockable{mutex_};
        proceed = changed_.wait_for(lockable, std::chrono::milliseconds(kDisconnectWaitMilliseconds),
                                    [this] { return !closing_; });
        // Read under the lock: a stop sets the flag before CancelConnect
        // looks for the pending socket, so one of the two sees the other.
        if (abort != nullptr && abort->load())
            proceed = false;
        if (proceed)
            pending_ = socket;
    }
    // The blocking connect runs without the lock: sends and state queries
    // must not stall for up to the connect time-out.
    const bool connected = proceed && socket->Connect(address, port);
    QVG::CNamedMutexLock lock(mutex_);
    pending_.reset();
    if (!connected || !socket->IsOpen() || closing_ || socket_)
    {
        socket->Close();
        return nullptr;
    }
    socket_ = socket;
    starting_ = true;
    readerStarted_ = false;
    socket->SetTimeout(kSendWaitSliceMilliseconds * 1000);
    lastHeard_.store(QVG::GetTimeMilliseconds());
    return socket;
}

bool TransportThread::WaitUntilReaderRuns() noexcept
{
    // OnThreadStart signals the condition; the running state follows a
    // moment later, after the handler returned, hence the short re-checks.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartWaitMilliseconds);
    QVG::CNamedMutexLock lock(mutex_);
    Lockable lockable{mutex_};
    for (;;)
    {
        const uint32_t state = thread_.GetState();
        if (state == QVG::CThread::kStateRunning)
            return true;
        // A reader that ran and already ended (the manager closed at once)
        // counts as started: the next send finds it ended and disconnects.
        if (readerStarted_ && (state == QVG::CThread::kStateStopping || !thread_.IsRunning()))
            return true;
        if (!thread_.IsRunning() || Clock::now() >= deadline)
            return false;
        const auto slice = readerStarted_ ? std::chrono::milliseconds(1) : std::chrono::milliseconds(20);
        changed_.wait_for(lockable, slice);
    }
}

void TransportThread::FailConnect() noexcept
{
    // As a connect that failed on a socket the transport already held: the
    // link hears "disconnected" (so the core's lost-connection path runs and
    // starts a new search later) and discovery's result is dropped.
    ReportDisconnected();
    RestartAfterFailure();
}

void TransportThread::RestartAfterFailure() noexcept
{
    if (owner_.IsBeingDestroyed())
        return;
    // Discovery is running here (the connect runs on its thread), so this
    // does nothing; it matters for a connect made from elsewhere.
    owner_.RestartKSRSearch();
    owner_.RunCoreConnectIfConnecting();
}

void TransportThread::CancelConnect() noexcept
{
    std::shared_ptr<Socket> pending;
    {
        QVG::CNamedMutexLock lock(mutex_);
        pending = pending_;
    }
    if (pending)
        pending->Close(); // wakes the connect's wait
}

void TransportThread::Disconnect() noexcept
{
    const bool onReader = IsReadingThread();
    std::shared_ptr<Socket> socket;
    {
        QVG::CNamedMutexLock lock(mutex_);
        // A disconnect in progress on another thread is waited for, so that
        // the loss has been reported when this call returns. Not on the
        // reader, which that disconnect waits for, nor from inside a
        // registered function, which may be that disconnect's own report.
        if (closing_ && !onReader && OwnCallDepth() == 0)
        {
            Lockable lockable{mutex_};
            if (!changed_.wait_for(lockable, std::chrono::milliseconds(kDisconnectWaitMilliseconds),
                                   [this] { return !closing_; }))
                QVG::Log("TransportThread::Disconnect : the disconnect in progress did not finish\n");
        }
        socket = socket_;
        if (!socket || closing_)
            return;
        if (!onReader)
            closing_ = true;
    }
    socket->Close(); // the blocking read fails and the reader ends
    if (onReader)
    {
        // The reader cannot wait for itself: it ends after the current
        // callback returns, and the next Send or Disconnect from another
        // thread finds it ended and completes the disconnect.
        thread_.RequestStopIfRunning();
        return;
    }
    // Bounded: a reader stuck in a callback beyond the thread's stop bound
    // is detached by the thread class.
    thread_.Stop();
    FinishDisconnect(socket);
}

void TransportThread::FinishDisconnect(const std::shared_ptr<Socket>& socket) noexcept
{
    {
        QVG::CNamedMutexLock lock(mutex_);
        if (socket_ == socket)
            socket_.reset();
    }
    ReportDisconnected();
    {
        QVG::CNamedMutexLock lock(mutex_);
        closing_ = false;
    }
    changed_.notify_all();
}

void TransportThread::ReportDisconnected() noexcept
{
    owner_.GetFindKSRThread().ClearResult();
    CallState(false);
}

bool TransportThread::Send(const uint8_t* bytes, uint16_t length, uint16_t* sentCount) noexcept
{
    if (sentCount != nullptr)
        *sentCount = 0;
    std::shared_ptr<Socket> socket;
    bool readerEnded = false;
    {
        QVG::CNamedMutexLock lock(mutex_);
        if (closing_ || !socket_)
            return false;
        socket = socket_;
        readerEnded = !starting_ && thread_.GetState() == QVG::CThread::kStateIdle;
        if (readerEnded)
            closing_ = true;
    }
    if (readerEnded)
    {
        // The manager closed the connection and the reader is gone: nothing
        // to wait for, so the disconnect completes here.
        socket->Close();
        FinishDisconnect(socket);
        return false;
    }
    bool sent = false;
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        const uint32_t waitStart = QVG::GetTimeMilliseconds();
        sent = socket->SendWhile(bytes, length, [this, waitStart] { return MayWaitForRoom(waitStart); }) ==
               QVNS::kResultSocketDone;
    }
    if (sent)
    {
        if (sentCount != nullptr)
            *sentCount = length;
        return true;
    }
    // A block may have gone out in part, so the stream is given up. The send
    // may run on the reading thread itself, which must not wait for itself:
    // closing ends the blocking read, and the wait for the reader belongs to
    // the next Send or Disconnect on another thread.
    socket->Close();
    return false;
}

bool TransportThread::MayWaitForRoom(uint32_t waitStart) noexcept
{
    // Back pressure is no failure: the manager is slow, not gone, as long
    // as it is heard from. Silence past the keepalive's loss time is.
    stalledSendWaits_.fetch_add(1);
    const uint32_t now = QVG::GetTimeMilliseconds();
    const uint32_t sinceHeard = now - lastHeard_.load();
    const uint32_t sinceStart = now - waitStart;
    return (sinceHeard < sinceStart ? sinceHeard : sinceStart) <= kSendStallLimitMilliseconds;
}

bool TransportThread::RegisterReceiver(QVG::TransportReceiveFunction receive,
                                       QVG::TransportStateFunction state, void* receiverContext) noexcept
{
    std::unique_lock<std::mutex> lock(receiverMutex_);
    receive_ = receive;
    state_ = state;
    receiverContext_ = receiverContext;
    if (receive == nullptr && state == nullptr)
    {
        // No time bound: returning while a call is still inside the link
        // would let the link be deleted under it.
        const uint32_t own = OwnCallDepth();
        receiverIdle_.wait(lock, [this, own] { return callsInFlight_ <= own; });
    }
    return true;
}

bool TransportThread::IsConnected() const noexcept
{
    QVG::CNamedMutexLock lock(mutex_);
    return socket_ && thread_.GetState() == QVG::CThread::kStateRunning;
}

bool TransportThread::IsConnecting() const noexcept
{
    QVG::CNamedMutexLock lock(mutex_);
    return pending_ != nullptr;
}

void TransportThread::CallState(bool connected) noexcept
{
    QVG::TransportStateFunction state = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(receiverMutex_);
        state = state_;
        context = receiverContext_;
        if (state == nullptr)
            return;
        ++callsInFlight_;
    }
    {
        CallScope scope(this);
        state(connected, context);
    }
    {
        std::lock_guard<std::mutex> lock(receiverMutex_);
        --callsInFlight_;
    }
    receiverIdle_.notify_all();
}

void TransportThread::CallReceive(const uint8_t* bytes, uint32_t length) noexcept
{
    QVG::TransportReceiveFunction receive = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(receiverMutex_);
        receive = receive_;
        context = receiverContext_;
        if (receive == nullptr)
            return;
        ++callsInFlight_;
    }
    {
        CallScope scope(this);
        receive(bytes, length, context);
    }
    {
        std::lock_guard<std::mutex> lock(receiverMutex_);
        --callsInFlight_;
    }
    receiverIdle_.notify_all();
}

uint32_t TransportThread::OwnCallDepth() const noexcept
{
    uint32_t depth = 0;
    for (const CallFrame* frame = tCurrentCall; frame != nullptr; frame = frame->outer)
        depth += frame->transport == this ? 1 : 0;
    return depth;
}

bool TransportThread::IsReadingThread() const noexcept
{
    return readerThread_.load() == std::this_thread::get_id();
}

void TransportThread::OnThreadStart()
{
    readerThread_.store(std::this_thread::get_id());
    {
        QVG::CNamedMutexLock lock(mutex_);
        readerStarted_ = true;
    }
    changed_.notify_all();
}

void TransportThread::OnThreadStop()
{
    // Thread identities are reused once a thread has been joined.
    readerThread_.store(std::thread::id());
}

void TransportThread::OnThreadTimeout()
{
    std::shared_ptr<Socket> socket;
    {
        QVG::CNamedMutexLock lock(mutex_);
        socket = socket_;
    }
    if (!socket)
        return;
    // One read loop per connection: it blocks in the read and ends when the
    // manager closes the connection or the socket is closed here.
    uint8_t buffer[kReceiveBufferSize];
    for (;;)
    {
        uint32_t length = 0;
        if (socket->Receive(buffer, sizeof buffer, length) != QVNS::kResultSocketDone)
            break;
        if (length > 0)
        {
            lastHeard_.store(QVG::GetTimeMilliseconds());
            CallReceive(buffer, length);
        }
    }
    thread_.RequestStopIfRunning();
}

void TransportThread::OnThreadStopRequest()
{
    std::shared_ptr<Socket> socket;
    {
        QVG::CNamedMutexLock lock(mutex_);
        socket = socket_;
    }
    if (socket)
        socket->Close(); // a blocking read returns
}

bool TransportThread::SendThunk(const uint8_t* bytes, uint16_t length, uint16_t* sentCount, void* context)
{
    return context != nullptr && static_cast<TransportThread*>(context)->Send(bytes, length, sentCount);
}

bool TransportThread::RegisterThunk(QVG::TransportReceiveFunction receive, QVG::TransportStateFunction state,
                                    void* receiverContext, void* context)
{
    return context != nullptr &&
           static_cast<TransportThread*>(context)->RegisterReceiver(receive, state, receiverContext);
}

} // namespace QVMOXI
