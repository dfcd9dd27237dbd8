/*
 * Drives a TransportThread over real loopback TCP connections and checks how it connects, reads,
 * sends, stalls and disconnects. A ManagerEnd plays the remote peer, a fake owner holds the
 * transport, and a Receiver records what the transport hands back. A test connects, acts on one
 * end and looks at the other, mostly through bounded polls because reading happens on the
 * transport's own thread. The recorded connection states, true for up and false for lost, show
 * whether a loss was reported once, late or not at all. Settings and the receiver have to be in
 * place before the connect they are meant for.
 */
#include "net/link/TransportThread.h"

#include "net/link/FindKSRThread.h"
#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "tests/net/link/FakeKSRLinkOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QVGTest
{
namespace
{

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using QVMOXI::TransportThread;

/** The manager's end: a listener on 127.0.0.1 and the one connection it
    accepts (bounded waits throughout). */
class ManagerEnd
{
  public:
    ManagerEnd()
    {
        // Port 0 below lets the kernel pick a free port, so a run does not collide with a port
        // already in use.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = LoopbackEndpoint(0);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        // With a backlog the kernel completes handshakes by itself. A connect can therefore
        // succeed before Accept is called, which ConnectToManager needs because it does both on
        // one thread.
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t size = sizeof local;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size);
        port_ = ntohs(local.sin_port);
    }
    ~ManagerEnd()
    {
        Close();
        ::close(listener_);
    }

    uint16_t GetPort() const { return port_; }

    // Polls first because accept4 on this blocking listener could otherwise hang the test. The new
    // descriptor overwrites connection_, so an earlier connection has to be closed with Close
    // beforehand.
    bool Accept()
    {
        pollfd readable{listener_, POLLIN, 0};
        if (::poll(&readable, 1, 5000) != 1)
            return false;
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ != -1;
    }

    bool Send(const Bytes& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process. A short write counts as failure too.
        return ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    /** Reads until count bytes arrived or the bounded wait ends. */
    Bytes Receive(size_t count)
    {
        Bytes received;
        const auto deadline = Clock::now() + 5s;
        // The short poll lets the 5 s deadline be looked at again about every 100 ms. A chunk is
        // appended whole, so the result can be longer than count: with 10 bytes waiting,
        // Receive(4) returns 10, and a caller's comparison then notices the surplus.
        while (received.size() < count && Clock::now() < deadline)
        {
            pollfd readable{connection_, POLLIN, 0};
            if (::poll(&readable, 1, 100) != 1)
                continue;
            uint8_t chunk[4096];
            const ssize_t length = ::recv(connection_, chunk, sizeof chunk, 0);
            // Zero is the peer's orderly end and a negative value an error; both return what has
            // arrived so far.
            if (length <= 0)
                break;
            received.insert(received.end(), chunk, chunk + length);
        }
        return received;
    }

    // A small buffer such as 4096 narrows the window, so a flooding sender stalls soon; a large
    // one lets the flood drain again.
    void SetReceiveBuffer(int bytes)
    {
        ::setsockopt(connection_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }

    void Close()
    {
        if (connection_ != -1)
            ::close(connection_);
        // The -1 makes a second Close harmless, which matters because the destructor calls it
        // again.
        connection_ = -1;
    }

    /** Closes with a reset instead of an orderly end. */
    void Reset()
    {
        // Linger switched on with a time of zero makes close drop the connection with a TCP reset.
        const linger abortive{1, 0};
        ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        Close();
    }

  private:
    int listener_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
};

/** The link's side: records what the transport hands to the registered
    functions; a hook may act inside the receive call. */
class Receiver
{
  public:
    using Hook = std::function<void(const uint8_t* bytes, uint32_t length)>;
    using StateHook = std::function<void(bool connected)>;

    // The transport keeps this object as its context, so the Receiver has to outlive the
    // registration.
    void Register(TransportThread& transport) { transport.RegisterReceiver(&OnBytes, &OnState, this); }
    // Can be called while the reader runs: OnBytes copies the hook under the same lock, so a
    // change counts from the next receive call on.
    void SetHook(Hook hook)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }

    /** Runs inside the state call, after the state was recorded. */
    void SetStateHook(StateHook hook)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stateHook_ = std::move(hook);
    }

    // Returns a copy, since the reading thread may append while the caller compares.
    Bytes GetBytes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    std::vector<uint32_t> GetChunks() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_;
    }
    std::vector<bool> GetStates() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }
    // Holds a real time only after a first chunk; wait for bytes before using it.
    Clock::time_point GetFirstChunkTime() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return firstChunk_;
    }
    std::thread::id GetReceiveThread() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return receiveThread_;
    }

  private:
    static void OnBytes(const uint8_t* bytes, uint32_t length, void* context)
    {
        auto* self = static_cast<Receiver*>(context);
        // The hook is copied under the lock but called after its release. Hooks here block or call
        // back into the transport, and holding this non-recursive mutex meanwhile would stall the
        // getters and any state call the hook causes.
        Hook hook;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // An empty list marks the first chunk, so later chunks leave its time alone.
            if (self->chunks_.empty())
                self->firstChunk_ = Clock::now();
            self->chunks_.push_back(length);
            self->bytes_.insert(self->bytes_.end(), bytes, bytes + length);
            self->receiveThread_ = std::this_thread::get_id();
            hook = self->hook_;
        }
        if (hook)
            hook(bytes, length);
    }

    static void OnState(bool connected, void* context)
    {
        auto* self = static_cast<Receiver*>(context);
        // Copied out as in OnBytes: one test's state hook blocks on purpose and must not hold the
        // mutex while it does.
        StateHook hook;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->states_.push_back(connected);
            hook = self->stateHook_;
        }
        if (hook)
            hook(connected);
    }

    // Guards all fields below, which the transport's threads write and the test thread reads;
    // mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    Hook hook_;
    StateHook stateHook_;
    Bytes bytes_;
    std::vector<uint32_t> chunks_;
    std::vector<bool> states_;
    Clock::time_point firstChunk_;
    std::thread::id receiveThread_;
};

// Gives each test a listener, a recording receiver and an owner with its transport, not yet
// connected.
class TransportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A failed connect asks for a new search; that would send discovery
        // datagrams, which these tests do not want.
        owner_.SetRestartForwards(false);
        // A short delay keeps the tests quick. The receiver is registered before any connect, so
        // the first state is recorded too.
        SetFirstReadDelay(20);
        receiver_.Register(Transport());
    }

    // Replaces the whole settings object, so a call that names only the delay also puts the
    // connect time-out back to 5000 ms.
    void SetFirstReadDelay(uint32_t milliseconds, uint32_t connectTimeout = 5000)
    {
        TransportThread::Settings settings;
        settings.firstReadDelayMilliseconds = milliseconds;
        settings.connectTimeoutMilliseconds = connectTimeout;
        Transport().SetSettings(settings);
    }

    bool ConnectToManager()
    {
        if (!Transport().Connect(LoopbackAddress(), manager_.GetPort()))
            return false;
        return manager_.Accept();
    }

    // Waits for the reading thread to go idle. The loss may still be unreported at that point; a
    // later Send or Disconnect from another thread reports it.
    bool ReaderEnded()
    {
        return WaitUntil([&] { return Transport().GetThread().GetState() == QVG::CThread::kStateIdle; }, 5s);
    }

    TransportThread& Transport() { return owner_.GetTransportThread(); }

    // The manager's end outlives the owner, whose destructor disconnects.
    ManagerEnd manager_;
    // Declared before owner_ and so destroyed after it: the transport still points here when the
    // owner's destructor disconnects.
    Receiver receiver_;
    FakeKSRLinkOwner owner_;
};

TEST_F(TransportTest, SendBeforeAnyConnectFailsWithoutTheNetwork)
{
    const uint8_t block[3] = {1, 2, 3};
    // Starts at a value the call cannot leave by chance, so the zero below proves that a failed
    // send writes the count.
    uint16_t sent = 77;
    EXPECT_FALSE(Transport().Send(block, sizeof block, &sent));
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(Transport().IsConnected());
    EXPECT_TRUE(receiver_.GetStates().empty()) << "nothing to report";
    EXPECT_FALSE(Transport().GetThread().IsRunning());
    Transport().Disconnect();
    EXPECT_TRUE(receiver_.GetStates().empty()) << "disconnect without a socket does nothing";
}

// Goes through the plain function table as the message link does: the context has to lead back to
// this transport, whose unconnected Send fails and sets the count from 5 to 0.
TEST_F(TransportTest, CallbackTableReachesThisTransport)
{
    const QVG::TransportCallbacks* table = Transport().GetCallbacks();
    ASSERT_NE(table->send, nullptr);
    ASSERT_NE(table->registerReceiver, nullptr);
    EXPECT_EQ(table->reserved, 0u);
    EXPECT_EQ(table->context, &Transport());
    uint16_t sent = 5;
    const uint8_t block[1] = {9};
    EXPECT_FALSE(table->send(block, 1, &sent, table->context));
    EXPECT_EQ(sent, 0);
}

struct DelayCase
{
    // Becomes the suffix of the test's name, so it may hold only characters GoogleTest accepts
    // there.
    const char* name;
    uint32_t firstReadDelay;
};

class TransportDelayTest : public TransportTest, public ::testing::WithParamInterface<DelayCase>
{
};

TEST_P(TransportDelayTest, BytesSentAtOnceReachTheReceiverAfterTheFirstReadDelayInChunks)
{
    // SetUp has already chosen 20 ms; the row's delay has to replace it before the connect.
    SetFirstReadDelay(GetParam().firstReadDelay);
    std::atomic<bool> upAtCoreConnect{false};
    owner_.SetCoreConnect([&] { upAtCoreConnect.store(Transport().IsConnected()); });
    Bytes payload(4000);
    // The values run through all 256 bytes before they repeat, as 7 is odd: index 37 gives 259,
    // stored as 3. A lost or swapped piece thus shows up in the comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);

    // Taken before the connect, so the measured time includes connecting and can only be longer
    // than the delay, never shorter because of a slow test thread.
    const auto connectTime = Clock::now();
    ASSERT_TRUE(ConnectToManager());
    ASSERT_TRUE(manager_.Send(payload));
    EXPECT_TRUE(Transport().IsConnected());
    EXPECT_EQ(receiver_.GetStates(), std::vector<bool>{true});
    EXPECT_EQ(owner_.GetCoreConnectCount(), 1u);
    EXPECT_TRUE(upAtCoreConnect.load()) << "the core's connect runs once the reader runs";

    // Waits for at least the full size, so that surplus bytes fail the comparison below instead of
    // the wait.
    ASSERT_TRUE(WaitUntil([&] { return receiver_.GetBytes().size() >= payload.size(); }, 10s));
    EXPECT_EQ(receiver_.GetBytes(), payload);
    for (uint32_t chunk : receiver_.GetChunks())
        EXPECT_LE(chunk, TransportThread::kReceiveBufferSize);
    EXPECT_GE(receiver_.GetFirstChunkTime() - connectTime,
              std::chrono::milliseconds(GetParam().firstReadDelay));
    // The bytes must come from the transport's reading thread, not from inside a call the test
    // made.
    EXPECT_NE(receiver_.GetReceiveThread(), std::this_thread::get_id());

    Transport().Disconnect();
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(Transport().IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Delays, TransportDelayTest,
                         ::testing::Values(DelayCase{"Short", 150}, DelayCase{"DefaultOneSecond", 1000}),
                         [](const ::testing::TestParamInfo<DelayCase>& row) { return row.param.name; });

// A loss has two stages here. The reader's end already makes IsConnected false, but the receiver
// hears of it only when the next Send from another thread finds the reader gone and disconnects.
TEST_F(TransportTest, ManagerClosingEndsTheReaderAndTheNextSendDisconnects)
{
    ASSERT_TRUE(ConnectToManager());
    ASSERT_TRUE(manager_.Send({1, 2, 3}));
    ASSERT_TRUE(WaitUntil([&] { return receiver_.GetBytes().size() == 3; }, 5s));
    manager_.Close();
    ASSERT_TRUE(ReaderEnded());
    EXPECT_FALSE(Transport().IsConnected());
    EXPECT_EQ(receiver_.GetStates(), std::vector<bool>{true}) << "the reader's end alone tells nobody";

    const uint8_t block[2] = {4, 5};
    uint16_t sent = 9;
    EXPECT_FALSE(Transport().Send(block, sizeof block, &sent));
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false}));
    // The failed send above has dropped the socket, so this one fails early and adds no third
    // state.
    EXPECT_FALSE(Transport().Send(block, sizeof block, &sent)) << "no socket any more";
    EXPECT_EQ(receiver_.GetStates().size(), 2u);
}

TEST_F(TransportTest, SendWritesTheWholeBlock)
{
    // The count is a uint16_t, so a block can hold at most 65535 bytes; 1420 fits, and the manager
    // has to see the same bytes in the same order.
    ASSERT_TRUE(ConnectToManager());
    Bytes block(1420);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    uint16_t sent = 0;
    ASSERT_TRUE(Transport().Send(block.data(), static_cast<uint16_t>(block.size()), &sent));
    EXPECT_EQ(sent, block.size());
    EXPECT_EQ(manager_.Receive(block.size()), block);
}

TEST_F(TransportTest, DisconnectTwiceReportsOnce)
{
    ASSERT_TRUE(ConnectToManager());
    Transport().Disconnect();
    // Finds no socket left, so it reports nothing more.
    Transport().Disconnect();
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false}));
    EXPECT_EQ(Transport().GetThread().GetState(), QVG::CThread::kStateIdle);
    EXPECT_FALSE(Transport().GetThread().IsRunning()) << "the reader was joined";
    EXPECT_FALSE(Transport().IsConnected());
}

// Holds the first disconnect inside its loss report and starts a second on another thread. The
// second may return only after the report has ended, so its caller can rely on the loss having
// been told.
TEST_F(TransportTest, ASecondDisconnectWaitsForTheFirstToFinish)
{
    ASSERT_TRUE(ConnectToManager());
    std::mutex mutex;
    std::condition_variable changed;
    bool reporting = false;
    bool release = false;
    std::atomic<bool> reported{false};
    receiver_.SetStateHook(
        [&](bool connected)
        {
            if (connected)
                return;
            std::unique_lock<std::mutex> lock(mutex);
            reporting = true;
            changed.notify_all();
            // The wait gives up the lock, which lets the test set release. The 10 s bound ends the
            // hook even if that never happens.
            changed.wait_for(lock, 10s, [&] { return release; });
            // Set as the hook's last step, so a true value read after the second Disconnect proves
            // the order.
            reported = true;
        });
    std::thread first([&] { Transport().Disconnect(); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return reporting; }));
    }
    std::atomic<bool> secondDone{false};
    std::atomic<bool> reportedBeforeSecondReturned{false};
    std::thread second(
        [&]
        {
            Transport().Disconnect();
            // Read right after Disconnect returns and before secondDone, so it captures the state
            // at the moment of return.
            reportedBeforeSecondReturned = reported.load();
            secondDone = true;
        });
    // The second one must still wait while the first reports the loss.
    EXPECT_FALSE(WaitUntil([&] { return secondDone.load(); }, 200ms));
    {
        // Changing the flag under the mutex keeps the hook from missing the wake-up between its
        // check and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    first.join();
    second.join();
    EXPECT_TRUE(reportedBeforeSecondReturned.load());
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false}));
}

TEST_F(TransportTest, ReconnectsAfterADisconnect)
{
    ASSERT_TRUE(ConnectToManager());
    Transport().Disconnect();
    // Closes the old connection on this side, because the next Accept overwrites its descriptor.
    manager_.Close();
    ASSERT_TRUE(ConnectToManager());
    ASSERT_TRUE(manager_.Send({7}));
    ASSERT_TRUE(WaitUntil([&] { return receiver_.GetBytes() == Bytes{7}; }, 5s));
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false, true}));
}

TEST_F(TransportTest, ConnectToAListenerThatNeverAnswersTimesOut)
{
    FullLoopbackListener listener;
    ASSERT_TRUE(listener.IsFull());
    // Keeps the 20 ms read delay and cuts the connect time-out to 300 ms.
    SetFirstReadDelay(20, 300);
    // Without its time-out the connect would wait for the kernel's SYN
    // retries, far beyond the bounded wait.
    std::atomic<bool> done{false};
    // Starts as true, so that the false expected below can only come from Connect's result.
    std::atomic<bool> connected{true};
    const auto before = Clock::now();
    std::thread connector(
        [&]
        {
            connected = Transport().Connect(LoopbackAddress(), listener.GetPort());
            done = true;
        });
    const bool returned = WaitUntil([&] { return done.load(); }, 10s);
    // Joined before the assertion: a failed ASSERT leaves the test, and destroying a thread that
    // is still joinable would end the process.
    connector.join();
    ASSERT_TRUE(returned);
    // The bound lies 50 ms under the 300 ms time-out to allow for timer rounding, and still rules
    // out an immediate failure.
    EXPECT_GE(Clock::now() - before, 250ms) << "it waited for its time-out";
    EXPECT_FALSE(connected.load());
    EXPECT_FALSE(Transport().IsConnected());
    EXPECT_EQ(receiver_.GetStates(), std::vector<bool>{false}) << "a failed connect is reported as a loss";
    // The fake owner counts the request for a new search but does not forward it, as SetUp
    // arranged.
    EXPECT_EQ(owner_.GetRestartCount(), 1u);
    EXPECT_EQ(owner_.GetCoreConnectCount(), 1u) << "the core's connect runs after a failure too";
}

TEST_F(TransportTest, ConnectRefusedFailsAtOnce)
{
    uint16_t closedPort = 0;
    {
        // Takes a free port and gives it up at the end of the scope. With no listener left there,
        // the kernel refuses the connect at once.
        ManagerEnd gone;
        closedPort = gone.GetPort();
    }
    EXPECT_FALSE(Transport().Connect(LoopbackAddress(), closedPort));
    EXPECT_EQ(receiver_.GetStates(), std::vector<bool>{false});
    EXPECT_FALSE(Transport().GetThread().IsRunning());
}

TEST_F(TransportTest, CancelConnectEndsAPendingConnect)
{
    FullLoopbackListener listener;
    ASSERT_TRUE(listener.IsFull());
    // With 20 s for the connect and 10 s for the wait below, a return in time has to come from the
    // cancel.
    SetFirstReadDelay(20, 20000);
    std::atomic<bool> done{false};
    std::atomic<bool> connected{true};
    std::thread connector(
        [&]
        {
            connected = Transport().Connect(LoopbackAddress(), listener.GetPort());
            done = true;
        });
    // Cancelled again at every poll: the first cancels may come before the
    // connect is pending. The connect's own time-out lies beyond the wait.
    const bool returned = WaitUntil(
        [&]
        {
            Transport().CancelConnect();
            return done.load();
        },
        10s);
    connector.join();
    ASSERT_TRUE(returned);
    EXPECT_FALSE(connected.load());
    EXPECT_FALSE(Transport().IsConnecting());
}

// The manager's listener would take this connection, so the flag alone explains the failure.
TEST_F(TransportTest, AbortFlagSetBeforeTheConnectFailsIt)
{
    const std::atomic<bool> abort{true};
    EXPECT_FALSE(Transport().Connect(LoopbackAddress(), manager_.GetPort(), &abort));
    EXPECT_FALSE(Transport().IsConnected());
}

// The hook runs on the reading thread, where Disconnect cannot join the reader. It has to return
// at once, let the reader end after the hook, and leave the join and the loss report to a later
// call from another thread.
TEST_F(TransportTest, SendAndDisconnectFromTheReadingThreadDoNotWaitForIt)
{
    std::atomic<bool> answered{false};
    std::atomic<bool> disconnectReturned{false};
    receiver_.SetHook(
        [&](const uint8_t*, uint32_t)
        {
            const uint8_t answer[4] = {'p', 'o', 'n', 'g'};
            uint16_t sent = 0;
            // The operands run from left to right, so sent is compared after Send has filled it.
            answered.store(Transport().Send(answer, sizeof answer, &sent) && sent == 4);
            Transport().Disconnect(); // on the reader: only closes and asks it to end
            disconnectReturned = true;
        });
    ASSERT_TRUE(ConnectToManager());
    ASSERT_TRUE(manager_.Send({'p', 'i', 'n', 'g'}));
    EXPECT_EQ(manager_.Receive(4), (Bytes{'p', 'o', 'n', 'g'}));
    // A reader waiting for itself would sit out the thread's stop bound
    // (10 s), beyond this wait.
    ASSERT_TRUE(ReaderEnded());
    EXPECT_TRUE(disconnectReturned.load());
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(receiver_.GetStates(), std::vector<bool>{true}) << "the loss is reported from another thread";

    // From the test thread the same call can finish the job: it joins the ended reader and reports
    // the loss.
    Transport().Disconnect();
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(Transport().GetThread().IsRunning());
}

TEST_F(TransportTest, FailedSendOnTheReadingThreadClosesWithoutWaiting)
{
    // Three results: -1 means the hook never tried to send, 0 that the send failed, 1 that it
    // succeeded.
    std::atomic<int> sendResult{-1};
    std::atomic<bool> reset{false};
    receiver_.SetHook(
        [&](const uint8_t*, uint32_t)
        {
            // The manager has reset the connection: the answer cannot go out.
            const uint8_t answer[1] = {1};
            uint16_t sent = 0;
            // Sends only after the reset; on a connection that is still up the send could succeed
            // and prove nothing.
            if (reset.load())
                sendResult.store(Transport().Send(answer, sizeof answer, &sent) ? 1 : 0);
        });
    // Holds back the first read for 300 ms, leaving time to send the bytes and reset the
    // connection before the hook runs.
    SetFirstReadDelay(300);
    ASSERT_TRUE(ConnectToManager());
    ASSERT_TRUE(manager_.Send({1, 2, 3}));
    manager_.Reset();
    reset.store(true);
    ASSERT_TRUE(ReaderEnded());
    // Whether received bytes survive a reset is up to the kernel. Without them the hook never ran,
    // and there is nothing to judge.
    if (sendResult.load() == -1)
        GTEST_SKIP() << "the reset discarded the bytes before the first read";
    EXPECT_EQ(sendResult.load(), 0);
    EXPECT_EQ(receiver_.GetStates(), std::vector<bool>{true});
    const uint8_t block[1] = {2};
    // Also shows that a null count is accepted. This send comes from the test thread, so it
    // reports the loss the reader left open.
    EXPECT_FALSE(Transport().Send(block, 1, nullptr));
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false}));
}

TEST_F(TransportTest, DisconnectEndsASendBlockedOnAFullStream)
{
    ASSERT_TRUE(ConnectToManager());
    manager_.SetReceiveBuffer(4096);
    std::atomic<uint32_t> blocks{0};
    std::atomic<bool> senderDone{false};
    // Needs no lock: the sender writes it before storing senderDone, and the test reads it after
    // the join.
    Clock::time_point senderEnd;
    std::thread sender(
        [&]
        {
            const Bytes block(1400, 0x5A);
            const auto deadline = Clock::now() + 20s;
            while (Clock::now() < deadline &&
                   Transport().Send(block.data(), static_cast<uint16_t>(block.size()), nullptr))
                blocks.fetch_add(1);
            senderEnd = Clock::now();
            senderDone.store(true);
        });
    // The manager never reads: once the buffers are full a send stalls.
    uint32_t seen = 0;
    auto lastProgress = Clock::now();
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const uint32_t now = blocks.load();
            if (now != seen)
            {
                seen = now;
                lastProgress = Clock::now();
            }
            // Counts as stalled once at least one block went out and none followed for 100 ms. A
            // finished sender ends the wait as well, so that the assertion below can name the
            // cause.
            return senderDone.load() || (now > 0 && Clock::now() - lastProgress > 100ms);
        },
        10s));
    ASSERT_FALSE(senderDone.load()) << "the send failed by itself after " << blocks.load() << " blocks";
    const auto before = Clock::now();
    Transport().Disconnect();
    const auto disconnectTook = Clock::now() - before;
    ASSERT_TRUE(WaitUntil([&] { return senderDone.load(); }, 5s));
    sender.join();
    // The stalled send alone would give up only after the socket's 1 s.
    EXPECT_LT(disconnectTook, 800ms) << "the disconnect did not wait for the stalled send";
    // Measured from the same start as the disconnect: the blocked sender has to be released early
    // too, not just the caller of Disconnect.
    EXPECT_LT(senderEnd - before, 800ms);
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false}));
}

/** Floods the transport with 1400-byte blocks on a thread of its own until a
    send fails or stop is set. */
class Flooder
{
  public:
    // Keeps references to the transport and the stop flag, so both have to outlive this object.
    Flooder(TransportThread& transport, const std::atomic<bool>& stop)
        : thread_(
              [this, &transport, &stop]
              {
                  const Bytes block(1400, 0x5A);
                  // Bounds the thread's life even if stop is never set, since the destructor waits
                  // for it.
                  const auto deadline = Clock::now() + 30s;
                  while (!stop.load() && Clock::now() < deadline)
                  {
                      if (!transport.Send(block.data(), static_cast<uint16_t>(block.size()), nullptr))
                      {
                          failed_.store(true);
                          break;
                      }
                      blocks_.fetch_add(1);
                  }
                  // Set on each way out of the loop; failed_ tells a failed send from a stop or
                  // the deadline.
                  done_.store(true);
              })
    {
    }
    // Blocks until the loop has ended, so a test sets stop or makes a send fail first.
    ~Flooder() { thread_.join(); }
    bool IsDone() const { return done_.load(); }
    bool HasFailed() const { return failed_.load(); }

  private:
    std::atomic<uint32_t> blocks_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> done_{false};
    // Declared last, so the atomics above are initialised before the thread starts to use them.
    std::thread thread_;
};

TEST_F(TransportTest, ASendMeetingBackPressureWaitsPastASecondAndGoesOnWhenTheManagerReads)
{
    ASSERT_TRUE(ConnectToManager());
    manager_.SetReceiveBuffer(4096);
    std::atomic<bool> stop{false};
    {
        Flooder flooder(Transport(), stop);
        // The manager reads nothing for 1.5 s: fifteen waits of 100 ms.
        const uint32_t before = Transport().GetStalledSendWaits();
        EXPECT_TRUE(WaitUntil([&] { return flooder.IsDone() || Transport().GetStalledSendWaits() >= before + 15; },
                              10s));
        EXPECT_FALSE(flooder.IsDone()) << "the stalled send gave up";
        EXPECT_TRUE(Transport().IsConnected());
        // Set while a send is still stalled: the flood then ends after that send, and a clean
        // finish proves that it went through.
        stop.store(true);
        manager_.SetReceiveBuffer(1 << 20);
        const auto deadline = Clock::now() + 10s;
        // Reads only to drain the stream, so the bytes are dropped. Reading makes room again and
        // lets the stalled send go on.
        while (!flooder.IsDone() && Clock::now() < deadline)
            (void)manager_.Receive(1 << 20);
        ASSERT_TRUE(flooder.IsDone());
        EXPECT_FALSE(flooder.HasFailed());
    }
    EXPECT_EQ(receiver_.GetStates(), std::vector<bool>{true});
}

// The silence is measured on a manual clock, while the send's waits go on in real time. The test
// can therefore move past the loss time without sitting it out.
TEST_F(TransportTest, AStalledSendGivesUpOnlyOnceTheManagerWasSilentForTheLinksLossTime)
{
    QVG::CManualClockSource source;
    source.SetMilliseconds(1000000);
    // Installed before the connect, so that times are taken from one clock, and declared before
    // the flooder, whose thread is thus joined before the scope ends.
    QVG::CScopedClockSource scope(source);
    ASSERT_TRUE(ConnectToManager());
    manager_.SetReceiveBuffer(4096);
    std::atomic<bool> stop{false};
    Flooder flooder(Transport(), stop);
    ASSERT_TRUE(WaitUntil([&] { return Transport().GetStalledSendWaits() > 0; }, 10s));
    // Looks at the rule twice more after the clock moved.
    const auto advance = [&](uint64_t milliseconds)
    {
        source.AdvanceMilliseconds(milliseconds);
        // Read after the clock moved. The first further wait may have begun before the move, so a
        // second one is asked for.
        const uint32_t waits = Transport().GetStalledSendWaits();
        return WaitUntil([&] { return flooder.IsDone() || Transport().GetStalledSendWaits() >= waits + 2; }, 5s);
    };

    ASSERT_TRUE(advance(QVMOXI::TransportThread::kSendStallLimitMilliseconds - 100));
    EXPECT_FALSE(flooder.IsDone()) << "gave up before the loss time";
    // A byte from the manager: it is alive, the wait starts over from here.
    ASSERT_TRUE(manager_.Send({0x01}));
    // The byte has to be received before the clock moves on, or it would count as heard 2000 ms
    // later.
    ASSERT_TRUE(WaitUntil([&] { return receiver_.GetBytes().size() == 1; }, 5s));
    ASSERT_TRUE(advance(2000));
    EXPECT_FALSE(flooder.IsDone()) << "gave up although the manager was heard 2 s ago";
    // Makes 2000 + 1100 = 3100 ms since the manager's byte. The limit therefore has to lie above
    // 2000 ms and not beyond 3100 ms for both checks to hold.
    source.AdvanceMilliseconds(1100);
    ASSERT_TRUE(WaitUntil([&] { return flooder.IsDone(); }, 5s));
    EXPECT_TRUE(flooder.HasFailed());
    stop.store(true);
    Transport().Disconnect();
    EXPECT_EQ(receiver_.GetStates(), (std::vector<bool>{true, false}));
}

TEST_F(TransportTest, UnregisteringWaitsForAReceiveInProgressAndStopsFurtherCalls)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    // Hands out order numbers: if the hook leaves first it takes 0 and the unregistering thread 1.
    // The starting value -1 marks a step that never happened.
    std::atomic<int> sequence{0};
    std::atomic<int> leftAt{-1};
    std::atomic<int> unregisteredAt{-1};
    receiver_.SetHook(
        [&](const uint8_t*, uint32_t)
        {
            std::unique_lock<std::mutex> lock(mutex);
            inside = true;
            changed.notify_all();
            changed.wait_for(lock, 5s, [&] { return release; });
            // The hook's last step, so its number stands for leaving the call.
            leftAt.store(sequence.fetch_add(1));
        });
    ASSERT_TRUE(ConnectToManager());
    ASSERT_TRUE(manager_.Send({1}));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return inside; }));
    }
    std::thread unregister(
        [&]
        {
            // Null functions unregister the receiver. The call has to wait here while the hook is
            // still inside.
            Transport().RegisterReceiver(nullptr, nullptr, nullptr);
            unregisteredAt.store(sequence.fetch_add(1));
        });
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    unregister.join();
    EXPECT_LT(leftAt.load(), unregisteredAt.load()) << "unregistering returned only after the call left";
    // Without this check a hook that never got this far, still at -1, would pass the comparison
    // above.
    EXPECT_GE(leftAt.load(), 0);

    // This byte and the disconnect below would each add a record if the receiver were still
    // registered.
    ASSERT_TRUE(manager_.Send({2}));
    manager_.Close();
    ASSERT_TRUE(ReaderEnded());
    Transport().Disconnect();
    EXPECT_EQ(receiver_.GetBytes(), Bytes{1}) << "nothing after unregistering";
    EXPECT_EQ(receiver_.GetStates(), std::vector<bool>{true});
}

// The hook runs inside the very call that unregistering would wait for, so a wait on the reading
// thread could never end.
TEST_F(TransportTest, UnregisteringFromInsideTheReceiveCallDoesNotWaitForItself)
{
    std::atomic<bool> returned{false};
    receiver_.SetHook(
        [&](const uint8_t*, uint32_t)
        {
            Transport().RegisterReceiver(nullptr, nullptr, nullptr);
            returned.store(true);
        });
    ASSERT_TRUE(ConnectToManager());
    ASSERT_TRUE(manager_.Send({1}));
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }, 5s));
}

} // namespace
} // namespace QVGTest
