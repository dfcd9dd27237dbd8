/*
 * Tests the message link, which puts a receive queue, flow control and loss handling on top of the
 * transport protocol. Frames fed through the fake transport become blobs in the queue, Receive
 * takes them out in order, and Tick drives keepalive, reconnection and the go-on frame. A lost
 * connection empties the queue and tells the owner. Most tests run on one thread with a manual
 * clock; those about a full queue, a failing send and the combined run add a reading thread, whose
 * waits are bounded in real time.
 */
#include "net/link/CQVXMessageLinkMOXI.h"

#include "net/platform/ManualClockSource.h"
#include "net/platform/NamedEvent.h"
#include "tests/net/link/FakeTransport.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QVGTest
{
namespace
{

using Link = CQVXMessageLinkMOXI;
using Protocol = CQVXMOXIMsgLinkTransportProtocol;
// Real time, unlike the manual clock: it bounds waits for other threads, so that a stuck one fails
// the test.
constexpr auto kDeadline = std::chrono::seconds(5);
using TestSupport::WaitUntil;

// A loss can be reported from the reading thread while the test looks on, so the counters are
// atomic. The link and the count are stored before onLost runs, and onLost must be set before the
// loss can happen.
class RecordingOwner final : public IMessageLinkMOXINotificationHandler
{
  public:
    void OnLinkLost(IMessageLinkMOXI* link) noexcept override
    {
        lastLink = link;
        losses.fetch_add(1);
        if (onLost)
            onLost();
    }

    std::atomic<int> losses{0};
    std::atomic<IMessageLinkMOXI*> lastLink{nullptr};
    std::function<void()> onLost;
};

BlobRef MakeBlob(const std::vector<uint8_t>& bytes)
{
    BlobRef blob = CQVContainerMessageBlob::Create();
    // Empty input leaves the new blob without a SetBytes call, and a failed Create gives back an
    // empty reference.
    if (blob && !bytes.empty())
        blob->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return blob;
}

std::vector<uint8_t> BytesOf(const BlobRef& blob)
{
    return std::vector<uint8_t>(blob->GetBytes(), blob->GetBytes() + blob->GetSize());
}

// The index travels in two bytes, low byte first, so frame 513 has the payload 1, 2, 0xC0.
// Different payloads let a test see the order.
std::vector<uint8_t> DataFrame(uint32_t index)
{
    return MakeFrame(LinkFrameType::kManagerData,
                     {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), 0xC0});
}

/** The flow-control payloads among the sent frames. */
std::vector<uint8_t> FlowBytes(const std::vector<SentFrame>& frames)
{
    // Pings and other frames that Tick may send are left out, so the flow-control checks need not
    // know about them.
    std::vector<uint8_t> bytes;
    for (const SentFrame& frame : frames)
        if (frame.type == LinkFrameType::kFlowControl && frame.payload.size() == 1)
            bytes.push_back(frame.payload[0]);
    return bytes;
}

size_t CountType(const std::vector<SentFrame>& frames, uint16_t type)
{
    size_t n = 0;
    for (const SentFrame& frame : frames)
        n += frame.type == type ? 1 : 0;
    return n;
}

class LinkTest : public ::testing::Test
{
  protected:
    LinkTest() : clock_(10000000, 1000000ull * 1000000), scope_(clock_)
    {
        // Built in the body, after scope_ has put the manual clock in place.
        link_ = std::make_unique<Link>();
        link_->SetSleepFunction(
            [this](uint32_t ms)
            {
                sleeps_.push_back(ms);
                clock_.AdvanceMilliseconds(ms);
                // Connect sleeps between its looks at the state, so feeding the acceptance here
                // lets it succeed on the calling thread, after a single wait.
                if (acceptOnSleep_)
                    transport_.Feed(MakeFrame(LinkFrameType::kConnectAccepted));
            });
        EXPECT_EQ(link_->Setup(&wake_, transport_.GetCallbacks(), 1), QVNS::kResultLinkDone);
        link_->SetOwner(&owner_);
    }

    /** Connects with the manager accepting during the first wait. */
    void ConnectLink()
    {
        acceptOnSleep_ = true;
        ASSERT_EQ(link_->Connect(), QVNS::kResultLinkDone);
        // Later sleeps must not accept again. The frames and sleeps of the handshake are cleared
        // as well, so each test counts from zero.
        acceptOnSleep_ = false;
        transport_.TakeFrames();
        sleeps_.clear();
    }

    void FeedData(uint32_t count, uint32_t first = 0)
    {
        for (uint32_t i = 0; i < count; ++i)
            transport_.Feed(DataFrame(first + i));
    }

    // Takes and drops the given number of blobs; a queue that runs dry sooner fails the test.
    void Drain(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            BlobRef blob;
            ASSERT_EQ(link_->Receive(blob), QVNS::kResultLinkDone);
        }
    }

    CManualClockSource clock_;
    CScopedClockSource scope_;
    CFakeTransport transport_;
    CNamedEvent wake_{"MOXICore"};
    RecordingOwner owner_;
    std::vector<uint32_t> sleeps_;
    bool acceptOnSleep_ = false;
    // Declared last and so destroyed first, while the transport, the wake event and the owner it
    // was given still exist.
    std::unique_ptr<Link> link_;
};

TEST(LinkSetupTest, FailuresLeaveTheLinkClosed)
{
    CFakeTransport transport;
    CNamedEvent wake("MOXICore");
    {
        // The inner scope ends the link's life in the middle of the test, so the checks after it
        // can see what the destructor did.
        Link link;
        TransportCallbacks noRegister = *transport.GetCallbacks();
        noRegister.registerReceiver = nullptr;
        EXPECT_EQ(link.Setup(&wake, nullptr, 1), QVNS::kResultLinkSetupFailed);
        EXPECT_EQ(link.Setup(&wake, &noRegister, 1), QVNS::kResultLinkSetupFailed);
        // With a complete callback table it is now the registration that fails. The protocol must
        // not remain set up after that, as GetProtocol shows below.
        transport.SetRegisterResult(false);
        EXPECT_EQ(link.Setup(&wake, transport.GetCallbacks(), 1), QVNS::kResultLinkSetupFailed);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_FALSE(link.GetProtocol().IsSetUp());
        EXPECT_EQ(link.Connect(), QVNS::kResultLinkConnectFailed);
        EXPECT_EQ(link.Disconnect(), QVNS::kResultLinkNotOpen);
        // Filled beforehand to show that Receive clears the out value even when the link is not
        // open.
        BlobRef out = MakeBlob({1});
        EXPECT_EQ(link.Receive(out), QVNS::kResultLinkNotOpen);
        EXPECT_FALSE(out);
        EXPECT_EQ(link.Send(*MakeBlob({1}).Get()), QVNS::kResultLinkNotConnected);

        // Failed attempts leave nothing behind that hinders a later Setup on the same link.
        transport.SetRegisterResult(true);
        EXPECT_EQ(link.Setup(&wake, transport.GetCallbacks(), 1), QVNS::kResultLinkDone);
        EXPECT_TRUE(transport.IsRegistered());
        EXPECT_EQ(link.Setup(&wake, transport.GetCallbacks(), 1), QVNS::kResultLinkSetupFailed)
            << "already open";
    }
    // The destructor unregistered: a late state report reaches nobody.
    EXPECT_FALSE(transport.IsRegistered());
    EXPECT_FALSE(transport.ReportState(false));
    EXPECT_EQ(transport.GetFrameCount(), 0u) << "never connected: nothing to close";
}

TEST_F(LinkTest, SendFramesTheBlobAndCounts)
{
    const BlobRef blob = MakeBlob({0x10, 0x20, 0x30, 0x40, 0x50});
    EXPECT_EQ(link_->Send(*blob.Get()), QVNS::kResultLinkNotConnected);
    ConnectLink();

    EXPECT_EQ(link_->Send(*blob.Get()), QVNS::kResultLinkDone);
    const std::vector<SentFrame> sent = transport_.TakeFrames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, LinkFrameType::kHostData);
    EXPECT_EQ(sent[0].payload, BytesOf(blob));
    // Passing true reads the counter and resets it, hence 1 and then 0.
    EXPECT_EQ(link_->GetSentCounter(true), 1u);
    EXPECT_EQ(link_->GetSentCounter(false), 0u);

    // 1421 bytes, and 65,537 whose low 16 bits would say 1: refused whole.
    for (uint32_t size : {1421u, 65537u})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(link_->Send(*MakeBlob(std::vector<uint8_t>(size, 7)).Get()), QVNS::kResultLinkSendFailed);
    }
    // The transport now refuses. The fake still records the frame, so exactly one host data frame
    // below means that the two oversized blobs never got as far as the transport.
    transport_.SetSendResult(false);
    EXPECT_EQ(link_->Send(*blob.Get()), QVNS::kResultLinkSendFailed);
    EXPECT_EQ(link_->GetSentCounter(false), 0u);
    EXPECT_EQ(CountType(transport_.GetFrames(), LinkFrameType::kHostData), 1u)
        << "only the transport's failure";
}

TEST_F(LinkTest, ReceiveOnAnEmptyQueueClearsTheOutValue)
{
    BlobRef kept = MakeBlob({1, 2});
    BlobRef out = kept;
    // kept and out share one blob, so the count is 2; when Receive clears out it falls to 1 and
    // the blob lives on in kept.
    ASSERT_EQ(kept->GetReferenceCount(), 2);
    EXPECT_EQ(link_->Receive(out), QVNS::kResultLinkQueueEmpty);
    EXPECT_FALSE(out);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_FALSE(link_->HasReceived());
}

TEST_F(LinkTest, LoopBackKeepsOrderAndTheSendersReference)
{
    ConnectLink();
    transport_.Feed(DataFrame(1));
    BlobRef mine = MakeBlob({0x77});
    EXPECT_EQ(link_->LoopBack(*mine.Get()), QVNS::kResultLinkDone);
    // One reference is the test's and one the queue's: the blob is queued itself, not copied.
    EXPECT_EQ(mine->GetReferenceCount(), 2);
    transport_.Feed(DataFrame(2));
    EXPECT_TRUE(wake_.IsSignalled());
    EXPECT_EQ(link_->GetReceivedCount(), 3u);

    BlobRef out;
    ASSERT_EQ(link_->Receive(out), QVNS::kResultLinkDone);
    EXPECT_EQ(BytesOf(out), BytesOf(MakeBlob({1, 0, 0xC0})));
    ASSERT_EQ(link_->Receive(out), QVNS::kResultLinkDone);
    EXPECT_EQ(out.Get(), mine.Get()) << "the looped-back blob itself";
    // Still 2, because the queue's reference has passed to out. The next Receive replaces out, and
    // the count falls to 1.
    EXPECT_EQ(mine->GetReferenceCount(), 2);
    ASSERT_EQ(link_->Receive(out), QVNS::kResultLinkDone);
    EXPECT_EQ(BytesOf(out), BytesOf(MakeBlob({2, 0, 0xC0})));
    EXPECT_EQ(mine->GetReferenceCount(), 1) << "the queue's reference went with Receive";
    EXPECT_EQ(link_->Receive(out), QVNS::kResultLinkQueueEmpty);
    EXPECT_EQ(link_->GetReceivedCounter(false), 2u) << "loop-back is not counted as received";
}

TEST_F(LinkTest, FlowControlThresholds)
{
    ConnectLink();
    // Each frame is judged by the number already waiting. The 513th meets 512 and passes silently,
    // the 514th meets 513 and triggers a stop, and the 515th and 516th each trigger another, which
    // makes three.
    FeedData(513);
    EXPECT_TRUE(FlowBytes(transport_.GetFrames()).empty()) << "the 513th was queued while 512 waited";
    EXPECT_FALSE(link_->IsFlowStopped());

    FeedData(1);
    EXPECT_EQ(FlowBytes(transport_.GetFrames()), std::vector<uint8_t>{kLinkFlowStop})
        << "arrived while 513 waited";
    FeedData(2);
    EXPECT_EQ(FlowBytes(transport_.TakeFrames()), (std::vector<uint8_t>(3, kLinkFlowStop)));
    EXPECT_EQ(link_->GetFlowStopCount(), 3u);
    EXPECT_EQ(link_->GetReceivedCount(), 516u);
    EXPECT_EQ(link_->GetHighestQueueLength(), 516u);

    // Takes 484 of the 516 and leaves 32, which is still too many: the go-on frame needs fewer
    // than 32 waiting.
    Drain(516 - 32);
    link_->Tick();
    EXPECT_TRUE(FlowBytes(transport_.GetFrames()).empty()) << "32 still wait";
    Drain(1);
    // The second Tick must add nothing, because the first go-on has already ended the stopped
    // state.
    link_->Tick();
    link_->Tick();
    EXPECT_EQ(FlowBytes(transport_.GetFrames()), std::vector<uint8_t>{kLinkFlowGoOn}) << "one go-on at 31";
    EXPECT_FALSE(link_->IsFlowStopped());
}

// What was on its way when the stop frames went out must not be lost: a
// frame meeting a full queue holds the reading thread until the owner takes
// one, and only past the link's loss time is the link given up.
/** Fills the link's queue, then feeds one frame more as the reading thread
    would, on a thread of its own; returns once that frame waits for room. */
class FullQueueTest : public LinkTest
{
  protected:
    void FeedIntoAFullQueue()
    {
        ConnectLink();
        FeedData(Link::kQueueLimit);
        // The extra frame blocks its caller until there is room, so it needs a thread of its own;
        // the test thread must stay free to drain the queue or move the clock.
        reader_ = std::thread(
            [this]
            {
                FeedData(1, Link::kQueueLimit);
                fed_.store(true);
            });
        // Returns only when the link itself counts a waiting frame. Without this the tests could
        // move the clock before the wait had begun.
        ASSERT_TRUE(WaitUntil([&] { return link_->GetQueueFullWaitCount() == 1; }, kDeadline));
    }

    /** Whether the waiting frame was handled within the bounded wait. */
    bool Fed()
    {
        // fed_ is set after the feeding call has returned, so it tells that the frame was either
        // queued or given up. Joining then ends the thread before the results are checked.
        const bool fed = WaitUntil([&] { return fed_.load(); }, kDeadline);
        if (reader_.joinable())
            reader_.join();
        return fed;
    }

    // Needed when a test stops at an ASSERT before calling Fed: destroying a std::thread that is
    // still joinable would terminate the whole program.
    void TearDown() override
    {
        // A frame still waiting gives up once its wait is over.
        if (!reader_.joinable())
            return;
        clock_.AdvanceMilliseconds(Link::kQueueFullWaitMilliseconds + 1);
        reader_.join();
    }

    std::atomic<bool> fed_{false};
    std::thread reader_;
};

TEST_F(FullQueueTest, AFrameMeetingAFullQueueWaitsForRoomAndIsQueued)
{
    FeedIntoAFullQueue();
    // One millisecond short of the limit, so the frame must still be waiting, neither queued nor
    // dropped.
    clock_.AdvanceMilliseconds(Link::kQueueFullWaitMilliseconds - 1);
    EXPECT_FALSE(fed_.load());
    BlobRef first;
    ASSERT_EQ(link_->Receive(first), QVNS::kResultLinkDone);
    EXPECT_TRUE(Fed());
    EXPECT_EQ(owner_.losses.load(), 0);
    // One blob went out and the waiting one came in, so the queue is back at its limit while the
    // counter stands one above it.
    EXPECT_EQ(link_->GetReceivedCount(), Link::kQueueLimit);
    EXPECT_EQ(link_->GetReceivedCounter(false), Link::kQueueLimit + 1);
    EXPECT_TRUE(link_->IsConnected());
}

TEST_F(FullQueueTest, AFullQueueThatStaysFullPastTheLossTimeDropsTheLink)
{
    FeedIntoAFullQueue();
    // One millisecond past the limit. The reading thread then gives up, the owner is told once and
    // the queue is emptied.
    clock_.AdvanceMilliseconds(Link::kQueueFullWaitMilliseconds + 1);
    EXPECT_TRUE(Fed());
    EXPECT_EQ(owner_.losses.load(), 1);
    EXPECT_EQ(link_->GetReceivedCount(), 0u);
    EXPECT_EQ(link_->GetProtocol().GetConnectionState(), Protocol::kStateDisconnected);
}

TEST_F(LinkTest, QueueLimitDropsTheLinkAndReconnects)
{
    ConnectLink();
    // No waiting at all: the frame that meets the full queue drops the link at once, on the
    // feeding thread, so this test needs no reader.
    link_->SetQueueFullWait(0);
    FeedData(Link::kQueueLimit);
    ASSERT_EQ(link_->GetReceivedCount(), Link::kQueueLimit);
    EXPECT_EQ(owner_.losses.load(), 0);

    // The owner's handling may need the queue from another thread: no link
    // lock may be held while it is told.
    std::future_status otherThread = std::future_status::deferred;
    // Runs inside FeedData while the loss is reported. A second thread calls Receive meanwhile; if
    // the link held its lock here, that call could not finish and the status would not become
    // ready. The starting value, deferred, would show that the callback never ran.
    owner_.onLost = [&]
    {
        auto receive = std::async(std::launch::async,
                                  [&]
                                  {
                                      BlobRef blob;
                                      return link_->Receive(blob);
                                  });
        otherThread = receive.wait_for(kDeadline);
    };
    FeedData(1, Link::kQueueLimit);
    EXPECT_EQ(owner_.losses.load(), 1);
    EXPECT_EQ(otherThread, std::future_status::ready);
    EXPECT_EQ(owner_.lastLink.load(), link_.get());
    EXPECT_EQ(link_->GetProtocol().GetConnectionState(), Protocol::kStateDisconnected);
    EXPECT_EQ(link_->GetReceivedCount(), 0u);
    // The frame that found no room was never queued and is not counted.
    EXPECT_EQ(link_->GetReceivedCounter(false), Link::kQueueLimit);

    // While disconnected the manager's data is ignored; reconnection follows.
    FeedData(1);
    EXPECT_FALSE(link_->HasReceived());
    transport_.TakeFrames();
    clock_.AdvanceMilliseconds(Protocol::kReconnectIntervalSetUp + 1);
    link_->Tick();
    const std::vector<SentFrame> sent = transport_.TakeFrames();
    EXPECT_EQ(CountType(sent, LinkFrameType::kConnectRequest), 1u);
    // Filling the queue had sent stop frames. The queue is empty now, so the same Tick that
    // repeats the connect request also tells the manager to go on.
    EXPECT_EQ(FlowBytes(sent), std::vector<uint8_t>{kLinkFlowGoOn});
    transport_.Feed(MakeFrame(LinkFrameType::kConnectAccepted));
    EXPECT_TRUE(link_->IsConnected());
    FeedData(1);
    EXPECT_EQ(link_->GetReceivedCount(), 1u);
    // The callback refers to a local of this test, while the link lives on until the fixture goes,
    // so it must not be called after this point.
    owner_.onLost = nullptr;
}

TEST_F(LinkTest, ConnectAgainstASilentManagerFailsAfterThirtyRounds)
{
    const uint64_t start = clock_.GetNanoseconds();
    EXPECT_EQ(link_->Connect(), QVNS::kResultLinkConnectFailed);
    // Thirty waits of 100 ms make 3000 ms on the manual clock. That is below the 10,000 ms
    // reconnect interval, so the request goes out only once.
    EXPECT_EQ(sleeps_, std::vector<uint32_t>(30, 100));
    EXPECT_EQ(clock_.GetNanoseconds() - start, 3000ull * 1000000);
    EXPECT_EQ(transport_.GetTypes(), std::vector<uint16_t>{LinkFrameType::kConnectRequest});
    EXPECT_EQ(link_->GetProtocol().GetConnectionState(), Protocol::kStateDisconnected);
}

TEST_F(LinkTest, ConnectReturnsAsSoonAsAccepted)
{
    ConnectLink();
    EXPECT_TRUE(link_->IsConnected());
    // The link reports success when it is already connected, whereas the protocol's own Connect
    // returns false; it neither sleeps nor sends.
    EXPECT_EQ(link_->Connect(), QVNS::kResultLinkDone);
    EXPECT_TRUE(sleeps_.empty()) << "already connected";
    EXPECT_EQ(transport_.GetFrameCount(), 0u);
}

TEST_F(LinkTest, TransportLossClosesTellsTheOwnerAndReleasesTheQueue)
{
    ConnectLink();
    FeedData(3);
    // A report that the transport is up changes nothing; only the report of its loss acts.
    EXPECT_TRUE(transport_.ReportState(true));
    EXPECT_TRUE(link_->IsConnected());
    EXPECT_TRUE(transport_.ReportState(false));
    EXPECT_EQ(link_->GetProtocol().GetConnectionState(), Protocol::kStateClosed);
    EXPECT_EQ(owner_.losses.load(), 1);
    EXPECT_FALSE(link_->HasReceived());

    // A lost transport leaves the state closed, not disconnected, so even six reconnect intervals
    // bring no new request.
    clock_.AdvanceMilliseconds(60000);
    link_->Tick();
    EXPECT_EQ(transport_.GetFrameCount(), 0u) << "closed: no reconnect";
}

TEST_F(LinkTest, DisconnectSendsTheFrameTellsTheOwnerAndReleasesTheQueue)
{
    ConnectLink();
    FeedData(2);
    // Serves as a witness: its count returns to 1 only if the queue let go of its reference on
    // Disconnect.
    BlobRef mine = MakeBlob({5});
    EXPECT_EQ(link_->LoopBack(*mine.Get()), QVNS::kResultLinkDone);
    EXPECT_EQ(link_->Disconnect(), QVNS::kResultLinkDone);
    EXPECT_EQ(transport_.GetTypes(), std::vector<uint16_t>{LinkFrameType::kDisconnect});
    // The owner is told of a disconnect it could have asked for itself, just as of a loss.
    EXPECT_EQ(owner_.losses.load(), 1);
    EXPECT_EQ(link_->GetReceivedCount(), 0u);
    EXPECT_EQ(mine->GetReferenceCount(), 1);
    EXPECT_FALSE(link_->IsConnected());
}

TEST_F(LinkTest, KeepaliveLossTellsTheOwner)
{
    ConnectLink();
    link_->Tick(); // first ping
    // One millisecond past the timeout with no answer fed, so the next Tick must give the link up.
    clock_.AdvanceMilliseconds(Protocol::kPingAnswerTimeout + 1);
    link_->Tick();
    EXPECT_EQ(owner_.losses.load(), 1);
    EXPECT_FALSE(link_->IsConnected());
}

// A sender whose transport fails and then waits for the reading thread (as a
// transport that disconnects and waits for its reader does) while that reader
// answers a frame: the reader's send must not wait for a link lock.
TEST_F(LinkTest, FailingSendWaitingForTheReaderDoesNotDeadlock)
{
    ConnectLink();
    std::mutex mutex;
    std::condition_variable changed;
    bool senderInSend = false;
    bool readerDone = false;
    bool senderTimedOut = false;
    // Only host data is held back; the reader's information reply passes at once. If Send held a
    // lock that the reply needs, readerDone would never be set and the sender would time out after
    // five seconds.
    transport_.SetSendHook(
        [&](const SentFrame& frame)
        {
            if (frame.type != LinkFrameType::kHostData)
                return true;
            std::unique_lock<std::mutex> lock(mutex);
            senderInSend = true;
            changed.notify_all();
            senderTimedOut = !changed.wait_for(lock, kDeadline, [&] { return readerDone; });
            // Reports the transport's failure, which Send must turn into kResultLinkSendFailed.
            return false;
        });
    bool readerTimedOut = false;
    std::thread reader(
        [&]
        {
            {
                // The reader starts only when the sender is inside the transport's send, so the
                // two are sure to overlap. The inner block frees the mutex before Feed runs.
                std::unique_lock<std::mutex> lock(mutex);
                readerTimedOut = !changed.wait_for(lock, kDeadline, [&] { return senderInSend; });
            }
            transport_.Feed(MakeFrame(LinkFrameType::kInformationRequest));
            // Set under the mutex, so the sender cannot miss the change between testing the flag
            // and going to sleep.
            std::lock_guard<std::mutex> lock(mutex);
            readerDone = true;
            changed.notify_all();
        });
    EXPECT_EQ(link_->Send(*MakeBlob({1, 2, 3}).Get()), QVNS::kResultLinkSendFailed);
    reader.join();
    EXPECT_FALSE(readerTimedOut);
    EXPECT_FALSE(senderTimedOut);
    EXPECT_EQ(CountType(transport_.GetFrames(), LinkFrameType::kInformationReply), 1u);
}

// The reading thread feeds data, ping answers and requests in odd chunks
// while the protocol thread sends, loops back, ticks and drains. Run under
// ThreadSanitizer.
TEST_F(LinkTest, ReaderAndProtocolThreadsRunTogether)
{
    ConnectLink();
    constexpr uint32_t kFrames = 400;
    std::atomic<bool> readerDone{false};
    std::thread reader(
        [&]
        {
            std::vector<uint8_t> stream;
            for (uint32_t i = 0; i < kFrames; ++i)
            {
                // Each round adds one data frame, one ping answer and one information request, so
                // the queue's count and the replies can both be checked against kFrames.
                const std::vector<uint8_t> part = Concat({DataFrame(i), MakeFrame(LinkFrameType::kPingAnswer),
                                                          MakeFrame(LinkFrameType::kInformationRequest)});
                stream.insert(stream.end(), part.begin(), part.end());
            }
            // The chunk sizes run 1, 14, 27, 40 and so on to 105, then 21, so frames are cut at
            // ever different places. The position moves on by the old step before the new one is
            // worked out, and min trims the last chunk to what is left.
            for (size_t at = 0, step = 1; at < stream.size(); at += step, step = step % 97 + 13)
                transport_.Feed(stream.data() + at,
                                static_cast<uint32_t>(std::min(step, stream.size() - at)));
            readerDone.store(true);
        });

    uint32_t received = 0;
    uint32_t loopedBack = 0;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!readerDone.load() && std::chrono::steady_clock::now() < deadline)
    {
        EXPECT_EQ(link_->Send(*MakeBlob({9, 9}).Get()), QVNS::kResultLinkDone);
        BlobRef mine = MakeBlob({0xAA});
        // At most 200 blobs are looped back, and only those accepted are counted. The queue's own
        // reference keeps a blob alive after mine goes.
        if (loopedBack < 200 && link_->LoopBack(*mine.Get()) == QVNS::kResultLinkDone)
            ++loopedBack;
        // The test does not move the clock, so Tick runs against the reader without a timeout
        // ending the link.
        link_->Tick();
        BlobRef blob;
        while (link_->Receive(blob) == QVNS::kResultLinkDone)
            ++received;
        (void)link_->GetReceivedCounter(false);
    }
    reader.join();
    BlobRef blob;
    // Frames may have been queued after the loop's last Receive, so the rest is taken once the
    // reader has finished; without it the sum below could fall short.
    while (link_->Receive(blob) == QVNS::kResultLinkDone)
        ++received;
    EXPECT_TRUE(readerDone.load());
    EXPECT_EQ(received, kFrames + loopedBack);
    // Looped-back blobs are in the total above but not in this counter, which must match the fed
    // data frames alone.
    EXPECT_EQ(link_->GetReceivedCounter(false), kFrames);
    EXPECT_TRUE(link_->IsConnected());
    // Both threads send at the same time, the reader its replies and this thread its data, and no
    // frame may be broken up by another.
    EXPECT_EQ(transport_.GetMalformedCount(), 0u);
    EXPECT_EQ(CountType(transport_.GetFrames(), LinkFrameType::kInformationReply), kFrames);
}

} // namespace
} // namespace QVGTest
