/*
 * Checks how a port moves containers between a message link and its owner. Incoming containers are
 * delivered to a fake link, taken up by Poll, filtered by group, and their messages sorted into
 * routes that a recording owner keeps for comparison. Outgoing ones are sent at once, looped back
 * when they are for local devices, or queued and let out in small batches by
 * ProcessDelayedMessages. The fixture attaches a connected link before each test and fixes the
 * clock, so a test sets the time itself by passing it in. The filter and the sorting are also
 * tested directly, without a port.
 */
#include "host/core/MOXIPort.h"

#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/LMMessages.h"
#include "net/wire/MessageCodes.h"
#include "tests/host/core/FakeMessageLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

/** Records every routed message and knows one local device. */
class RecordingPortOwner final : public IPortOwner
{
  public:
    uint32_t GetPortGroupMask() noexcept override { return groupMask; }
    // Exactly one identity counts as local, so kPeer is remote in every test.
    bool IsLocalDevice(const QVNS::DeviceID& identity) noexcept override { return identity == local; }
    void WakeUp() noexcept override { ++wakeUps; }
    void OnDelayedBacklog(uint32_t waiting) noexcept override { backlogs.push_back(waiting); }
    // Keeps the route alone; the container and the message are passed by reference and are not
    // held beyond the call.
    void OnPortMessage(PortRoute route, const QVG::CQVContainerMessage&, QVG::CQVMessage_Generic&) noexcept override
    {
        routes.push_back(route);
    }

    uint32_t groupMask = 0;
    QVNS::DeviceID local{14, 2, 100, 0};
    int wakeUps = 0;
    std::vector<uint32_t> backlogs;
    std::vector<PortRoute> routes;
};

const QVNS::DeviceID kPeer{14, 3, 200, 0};

/** A manager-style container (no source) with one plain message of code. */
void AddPlain(QVG::CQVContainerMessage& container, uint32_t code)
{
    struct Plain : QVG::CQVMessage_Generic
    {
        explicit Plain(uint32_t c) : CQVMessage_Generic(c) {}
    };
    // A failed ASSERT leaves only this helper, and the calling test goes on. It also requires a
    // function that returns void.
    ASSERT_NE(container.AppendMessage(std::make_unique<Plain>(code)), nullptr);
}

class MOXIPortTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // No test moves the clock after this, so everything queued within a test carries the same
        // time.
        clock.SetMilliseconds(50000);
        link.connected = true;
        port.AttachLink(&link);
    }
    /** Delivers a container and polls it; the rows it reached. */
    std::vector<PortRoute> Route(QVG::CQVContainerMessage& container)
    {
        // Cleared first, so a loop that calls this repeatedly sees just the routes of its own
        // container.
        owner.routes.clear();
        link.Deliver(container);
        // The count is of containers taken from the link, so it is 1 even when the container is
        // then dropped and reaches no route.
        EXPECT_EQ(port.Poll(), 1);
        return owner.routes;
    }

    QVG::CManualClockSource clock;
    // Members are destroyed in reverse order: the port goes before the owner and link it uses, and
    // the scoped source goes before the clock it refers to.
    QVG::CScopedClockSource scopedClock{clock};
    FakeMessageLink link;
    RecordingPortOwner owner;
    CMOXIPort port{owner};
};

// A container passes when either mask is 0, when the masks share a bit, or when either has the top
// bit set. So 2 to 3 passes on the shared bit 2, 4 to 3 shares none and is refused, and 2 to
// 0x80000000 passes with no shared bit.
TEST(PortGroupFilterTest, AcceptsByTheTable)
{
    const struct
    {
        uint32_t container;
        uint32_t host;
        bool accepted;
    } cases[] = {{2, 1, false}, {2, 0, true}, {2, 3, true},     {2, 0x80000000, true}, {0x80000000, 1, true},
                 {0, 1, true},  {1, 1, true}, {4, 3, false},    {0x40000000, 0x40000001, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.container << " to " << c.host);
        EXPECT_EQ(PassesGroupFilter(c.container, c.host), c.accepted);
    }
}

TEST_F(MOXIPortTest, DropsAContainerOfAnotherGroup)
{
    // Against the container's mask 2, only host mask 1 refuses: it shares no bit, is not 0 and
    // lacks the top bit. The other three each pass by a different rule.
    for (uint32_t hostMask : {1u, 0u, 3u, 0x80000001u})
    {
        SCOPED_TRACE(hostMask);
        owner.groupMask = hostMask;
        QVG::CQVContainerMessage container;
        container.SetFlags(QVG::kFlagsLMToManager | QVG::CQVContainerMessage::kFlagGroupMask);
        container.SetGroupMask(2);
        AddPlain(container, QVG::CQVMessage_LM_NetworkModified::kCode);
        EXPECT_EQ(Route(container).size(), hostMask == 1 ? 0u : 1u);
    }
}

TEST_F(MOXIPortTest, RoutesByFamilyNumberAndMarks)
{
    using QVG::kFamilyAPP;
    using QVG::kFamilyHM;
    using QVG::kFamilyLM;
    using QVG::kFamilyNCM;
    using QVG::kFamilySM;
    using QVG::kReplyMark;
    using QVG::kRequestMark;
    // The same number can lead to different routes by its mark: LM 241 is LMReply with the reply
    // mark and Ignored without it, and SM 1 is a Request or a Reply. The family counts as well,
    // since 240 is a Declaration for SM but Ignored for NCM. An unlisted family such as 0x5B stays
    // Ignored even with the request mark.
    const struct
    {
        uint32_t code;
        PortRoute route;
    } cases[] = {
        {QVG::MakeCode(kFamilyAPP, 8), PortRoute::AppInternalControl},
        {QVG::MakeCode(kFamilyAPP, 8 | 0x80, kReplyMark), PortRoute::AppInternalControlReply},
        {QVG::MakeCode(kFamilyAPP, 9 | 0x40), PortRoute::AppPipeData},
        {QVG::MakeCode(kFamilyAPP, 10), PortRoute::AppTimingQuery},
        {QVG::MakeCode(kFamilyAPP, 11), PortRoute::Ignored},
        {QVG::MakeCode(kFamilySM, 64), PortRoute::SystemToDestinations},
        {QVG::MakeCode(kFamilyNCM, 146), PortRoute::SystemToDestinations},
        {QVG::MakeCode(kFamilySM, 129), PortRoute::SystemBroadcast},
        {QVG::MakeCode(kFamilyNCM, 96), PortRoute::SystemBroadcast},
        {QVG::MakeCode(kFamilySM, 240), PortRoute::Declaration},
        {QVG::MakeCode(kFamilySM, 241), PortRoute::DeclarationChanged},
        {QVG::MakeCode(kFamilySM, 242), PortRoute::Discarded},
        {QVG::MakeCode(kFamilySM, 243), PortRoute::IdentityRenamed},
        {QVG::MakeCode(kFamilySM, 244), PortRoute::DeclarationForSearch},
        {QVG::MakeCode(kFamilyNCM, 240), PortRoute::Ignored},
        {QVG::MakeCode(kFamilySM, 7), PortRoute::Ignored},
        {QVG::MakeCode(kFamilySM, 1, kRequestMark), PortRoute::Request},
        {QVG::MakeCode(kFamilySM, 1, kReplyMark), PortRoute::Reply},
        {QVG::MakeCode(kFamilyLM, 2, kReplyMark), PortRoute::LMDuplicateResolution},
        {QVG::MakeCode(kFamilyLM, 6), PortRoute::LMIdentityChanged},
        {QVG::MakeCode(kFamilyLM, 7), PortRoute::LMDeviceLost},
        {QVG::MakeCode(kFamilyLM, 32, kReplyMark), PortRoute::LMKSRInfo},
        {QVG::MakeCode(kFamilyLM, 33), PortRoute::LMClock},
        {QVG::MakeCode(kFamilyLM, 34), PortRoute::LMNetworkModified},
        {QVG::MakeCode(kFamilyLM, 48), PortRoute::LMFlowControl},
        {QVG::MakeCode(kFamilyLM, 241, kReplyMark), PortRoute::LMReply},
        {QVG::MakeCode(kFamilyLM, 243, kReplyMark), PortRoute::Ignored},
        {QVG::MakeCode(kFamilyLM, 241), PortRoute::Ignored},
        {QVG::MakeCode(kFamilyHM, 1), PortRoute::HealthWarning},
        {QVG::MakeCode(0x5B, 1, kRequestMark), PortRoute::Ignored},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << GetPortRouteName(c.route));
        QVG::CQVContainerMessage container;
        // No source is set, so the link management rows are judged as coming from the manager.
        container.SetFlags(QVG::kFlagsLMToManager);
        AddPlain(container, c.code);
        EXPECT_EQ(ClassifyMessage(container, *container.GetMessages().GetFirst()), c.route);
    }
}

TEST_F(MOXIPortTest, AReplyWithTID0ToOneDestinationIsADestinationProbe)
{
    // The same code gives a plain Reply in the table test, where the container has no destination.
    // Here TID 0 together with a single destination turns it into a probe reply.
    auto reply = std::make_unique<QVG::CQVMessage_Generic_Reply>(0, kPeer, 0, QVG::MakeCode(QVG::kFamilySM, 1, QVG::kReplyMark));
    QVG::CQVContainerMessage probe;
    probe.SetFlags(QVG::kFlagsSMToDevice);
    probe.SetSourceDevice(kPeer);
    ASSERT_EQ(probe.SetDestination(owner.local), QVNS::kResultDone);
    ASSERT_NE(probe.AppendMessage(std::move(reply)), nullptr);
    EXPECT_EQ(ClassifyMessage(probe, *probe.GetMessages().GetFirst()), PortRoute::DestinationProbeReply);
}

TEST_F(MOXIPortTest, LinkManagementRowsComeOnlyFromTheManager)
{
    for (bool fromPeer : {false, true})
    {
        SCOPED_TRACE(fromPeer);
        QVG::CQVContainerMessage container;
        container.SetFlags(QVG::kFlagsLMToManager);
        // Setting a source is the only difference between the two rounds; without one, the
        // container counts as the manager's.
        if (fromPeer)
            container.SetSourceDevice(kPeer);
        AddPlain(container, QVG::CQVMessage_LM_NetworkModified::kCode);
        ASSERT_NE(container.AppendMessage(std::make_unique<QVG::CQVMessage_LM_TransportFlowControl>(1)), nullptr);
        ASSERT_NE(container.AppendMessage(std::make_unique<QVG::CQVMessage_LM_DeviceLostOrNotFound>(kPeer, 1)),
                  nullptr);
        // The messages of one container are sorted one by one. From a peer only the lost device
        // message gets through and the other two are dropped, while from the manager all three
        // arrive.
        const auto routes = Route(container);
        if (fromPeer)
            EXPECT_EQ(routes, (std::vector<PortRoute>{PortRoute::LMDeviceLost}));
        else
            EXPECT_EQ(routes.size(), 3u);
    }
}

TEST_F(MOXIPortTest, ATypedApplicationMessageFirstSendsTheContainerAsAWhole)
{
    // The two values differ in a single bit, 0x10. Whether a destination is set below depends on
    // the source-only flag in each.
    for (uint16_t flags : {uint16_t{0x3744}, uint16_t{0x3754}})
    {
        SCOPED_TRACE(flags);
        QVG::CQVContainerMessage container;
        container.SetFlags(flags);
        container.SetSourceDevice(kPeer);
        if ((flags & QVG::CQVContainerMessage::kFlagSourceOnly) == 0)
        {
            ASSERT_EQ(container.SetDestination(owner.local), QVNS::kResultDone);
        }
        ASSERT_NE(QVG::AddAPPGeneric(container, 2, 4, true, false), nullptr);
        ASSERT_NE(QVG::AddAPPGeneric(container, 8, 4, false, false), nullptr);
        const auto routes = Route(container);
        if ((flags & QVG::CQVContainerMessage::kFlagSourceOnly) != 0)
            EXPECT_TRUE(routes.empty()) << "without destination lists nothing is delivered";
        else
            EXPECT_EQ(routes, (std::vector<PortRoute>{PortRoute::AppToDestinations}));
    }
}

TEST_F(MOXIPortTest, ABlobWhoseHeaderDoesNotParseIsSkippedAndThePollGoesOn)
{
    link.DeliverBytes({0x00, 0x01, 0x02});
    QVG::CQVContainerMessage good;
    good.SetFlags(QVG::kFlagsLMToManager);
    AddPlain(good, QVG::CQVMessage_LM_NetworkModified::kCode);
    link.Deliver(good);
    // The broken blob counts as polled, so one bad container does not stop the next. The received
    // count covers only the one whose header parsed.
    EXPECT_EQ(port.Poll(), 2);
    EXPECT_EQ(owner.routes, (std::vector<PortRoute>{PortRoute::LMNetworkModified}));
    EXPECT_EQ(port.GetReceivedCount(), 1u);
}

TEST_F(MOXIPortTest, AtMostSixteenContainersPerPoll)
{
    for (int i = 0; i < 20; ++i)
    {
        QVG::CQVContainerMessage container;
        container.SetFlags(QVG::kFlagsLMToManager);
        AddPlain(container, QVG::CQVMessage_LM_NetworkModified::kCode);
        link.Deliver(container);
    }
    // The limit bounds the work of one call. The rest stays queued in the link, so 20 containers
    // take two polls, 16 and then 4.
    EXPECT_EQ(port.Poll(), CMOXIPort::kPollLimit);
    EXPECT_EQ(port.Poll(), 4);
}

TEST_F(MOXIPortTest, AContainerForOnlyLocalDevicesIsLoopedBack)
{
    {
        // The container lives in its own block, so it is gone before the blob's reference count is
        // checked.
        QVG::CQVContainerMessage container;
        ASSERT_NE(QVG::AddSMSignalTo(container, 0, kPeer, owner.local, 0x1234, 1, 2, 0, 0, nullptr,
                                     QVNS::kNullEndpoint),
                  nullptr);
        EXPECT_TRUE(port.Send(container, false));
    }
    EXPECT_EQ(link.loopBacks, 1);
    EXPECT_TRUE(link.sent.empty()) << "never touches the network";
    ASSERT_EQ(link.received.size(), 1u);
    // Send must have given up its own reference once the link took the blob over.
    EXPECT_EQ(link.received.front()->GetReferenceCount(), 1) << "only the link's queue holds the blob";
    EXPECT_EQ(port.Poll(), 1) << "the loop-back comes in like any container";

    QVG::CQVContainerMessage remote;
    ASSERT_NE(QVG::AddSMSignalTo(remote, 0, owner.local, kPeer, 0x1234, 1, 2, 0, 0, nullptr, QVNS::kNullEndpoint),
              nullptr);
    // With the two devices swapped the destination is the peer, which is not local, so the
    // container goes out over the link.
    EXPECT_TRUE(port.Send(remote, false));
    EXPECT_EQ(link.sent.size(), 1u);

    // Attaching null detaches the link, and the same container that was just sent is now refused.
    port.AttachLink(nullptr);
    EXPECT_FALSE(port.Send(remote, false)) << "no link";
}

TEST_F(MOXIPortTest, DelayedSendsLeaveTwoAtATime)
{
    for (int i = 0; i < 10; ++i)
    {
        QVG::CQVContainerMessage container;
        ASSERT_NE(QVG::AddSMSignal(container, 0, owner.local, static_cast<uint16_t>(0x2000 + i), 0, 0, 0, 0,
                                   nullptr, QVNS::kNullEndpoint),
                  nullptr);
        // A delayed Send succeeds as soon as the container is queued. Nothing reaches the link
        // yet, but the owner is woken each time so that it can run the queue.
        EXPECT_TRUE(port.Send(container, true));
    }
    EXPECT_EQ(port.GetDelayedCount(), 10u);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(owner.wakeUps, 10);
    // The interval drops to 1 while anything waits and returns to the regular value once the queue
    // is empty.
    EXPECT_EQ(port.GetDelayedInterval(), 1u);

    uint32_t now = QVG::GetTimeMilliseconds();
    std::vector<size_t> sentAfterEachTurn;
    for (int turn = 0; turn < 5; ++turn)
    {
        now += 5; // the core's pace while delayed sends wait
        // Returns whether sends still wait. Ten queued leave 8, 6, 4 and 2 after the first four
        // turns, and the fifth empties the queue and returns false.
        EXPECT_EQ(port.ProcessDelayedMessages(now), turn < 4);
        sentAfterEachTurn.push_back(link.sent.size());
    }
    EXPECT_EQ(sentAfterEachTurn, (std::vector<size_t>{2, 4, 6, 8, 10}));
    EXPECT_EQ(port.GetDelayedInterval(), CMOXIPort::kDelayedIntervalMilliseconds);
}

TEST_F(MOXIPortTest, ADelayedBacklogWarnsWithARisingThreshold)
{
    for (int i = 0; i < 10; ++i)
    {
        QVG::CQVContainerMessage container;
        ASSERT_NE(QVG::AddSMSignal(container, 0, owner.local, 0x2000, 0, 0, 0, 0, nullptr, QVNS::kNullEndpoint), nullptr);
        // The fixed clock gives all ten the same queueing time, so at any later moment each head
        // has waited equally long.
        ASSERT_TRUE(port.Send(container, true));
    }
    // The check follows every send: a head that waited past the threshold
    // warns and raises it by 50 ms; a calm send lowers it back towards 100.
    uint32_t now = QVG::GetTimeMilliseconds();
    // The first turn sends two and leaves eight. The threshold is already at 100, so a calm send
    // does not lower it further.
    port.ProcessDelayedMessages(now + 50); // heads waited 50 ms: calm
    EXPECT_TRUE(owner.backlogs.empty());
    port.ProcessDelayedMessages(now + 110); // 110 > 100: warned (7 left), then 110 < 150: calm
    // The reported number is what is left after the send that warned: eight were waiting and one
    // had just gone. The calm second send brings the threshold from 150 back to 100.
    EXPECT_EQ(owner.backlogs, (std::vector<uint32_t>{7}));
    EXPECT_EQ(port.GetDelayedWarningThreshold(), 100u);
    port.ProcessDelayedMessages(now + 260); // 260 > 100 and 260 > 150: warned twice
    // The turn starts with six waiting. The first send leaves 5 and raises the threshold to 150,
    // the second leaves 4 and raises it to 200.
    EXPECT_EQ(owner.backlogs, (std::vector<uint32_t>{7, 5, 4}));
    EXPECT_EQ(port.GetDelayedWarningThreshold(), 200u);
}

// The first call ticks at once, and later ones only when more than 500 ms have passed since the
// last tick: at 500 nothing happens, at 501 the link is ticked again. This works with an empty
// queue too.
TEST_F(MOXIPortTest, TheLinkIsTickedEvery500Milliseconds)
{
    uint32_t now = QVG::GetTimeMilliseconds();
    port.ProcessDelayedMessages(now);
    EXPECT_EQ(link.ticks, 1);
    port.ProcessDelayedMessages(now + 500);
    EXPECT_EQ(link.ticks, 1);
    port.ProcessDelayedMessages(now + 501);
    EXPECT_EQ(link.ticks, 2);
}

} // namespace
} // namespace test
} // namespace QVMOXI
