/*
 * Runs the whole host core on a fake link and a clock moved by hand, from start-up through
 * connection, declaration and a stable network to loss and reconnection. Advance moves the time,
 * TimeoutStep and EventStep let the core work, and RunFor covers longer spans. Containers queued
 * on the link take effect at the next EventStep, and the outcome is read from link.sent, the
 * recorder and the connection state. Periodic work waits for a full step, so many spans are a
 * little longer than the period they check.
 */
#include "tests/host/core/CoreTestSupport.h"

#include "host/core/ComputerMOXI.h"
#include "host/core/MOXINotificationCodes.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMControlMessages.h"
#include "net/wire/SMSearchMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace QVMOXI
{
namespace test
{
namespace
{

using QVNS::MNT_Connected;
using QVNS::MNT_Disconnected;
using QVNS::MNT_NetworkStable;

// --- Life of the host object ------------------------------------------------------

TEST(MOXICoreLifeTest, InitializeFailsWhenAThreadCannotStart)
{
    UseTestMachineIDFolder();
    struct Case
    {
        bool protocol;
        bool timer;
        bool created;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}})
    {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " timer " << c.timer);
        auto* core = new TestCore();
        core->startProtocolThread = c.protocol;
        core->startTimerThread = c.timer;
        // After a failure the core is left to InitializeOrDiscard, so core is used below only when
        // a host came back.
        QVNS::IMOXI* host = InitializeOrDiscard(core);
        EXPECT_EQ(host != nullptr, c.created);
        if (host != nullptr)
        {
            EXPECT_EQ(core->GetDeviceManager().GetCount(), 1u) << "the own device MOXI";
            host->Release();
        }
    }
}

TEST(MOXICoreLifeTest, SecondInitializeDoesNothing)
{
    UseTestMachineIDFolder();
    auto* core = new TestCore();
    ASSERT_TRUE(core->Initialize());
    // A repeated call reports success but must not set up again, which would add the own device a
    // second time.
    EXPECT_TRUE(core->Initialize());
    EXPECT_EQ(core->GetDeviceManager().GetCount(), 1u);
    core->Release();
}

#ifndef NDEBUG // the contract is asserted only where asserts are active
TEST(MOXICoreLifeTest, ReleaseWithTheCoreLockHeldIsAContractBreach)
{
    // This style starts the test program anew for the dying statement instead of going on in a
    // plain fork, which suits a core that runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UseTestMachineIDFolder();
    // If Initialize failed, the block would end normally and the death test would fail, so a
    // broken setup cannot pass for the expected assertion.
    EXPECT_DEATH(
        {
            auto* core = new TestCore();
            if (core->Initialize())
            {
                core->Lock();
                core->Release();
            }
        },
        "IsHeldByCurrentThread");
}
#endif

TEST(MOXICoreLifeTest, FormatsProtocolVersionsByRange)
{
    // The ends of the named range are tried from both sides: 5 has a name and 4 has none, 0x1404
    // has one and 0x1405 has none. A version without a name gives V? padded with four spaces.
    const struct
    {
        uint16_t version;
        const char* text;
    } cases[] = {{0x1404, "1.4(4)"}, {0x1101, "1.1(1)"}, {0x100, "1.0(1)"}, {0x19, "RC3.0(1)"},
                 {0x20, "RC3.0(2)"}, {5, "RC2.0(11)"}, {4, "V?    "}, {0x1405, "V?    "}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        EXPECT_STREQ(CMOXICore::FormatProtocolVersion(c.version).GetText(), c.text);
    }
}

class MOXICoreTest : public CoreFixture
{
};

TEST_F(MOXICoreTest, DescriptionNamesTheManagerVersion)
{
    QVNS::UTF8String text;
    core->GetDescription(&text);
    EXPECT_STREQ(text.GetText(), "MOXI: 1.4(4) KSR: (not connected)");
    core->Lock();
    // 0x1500 lies above the host's own 0x1404, so the description calls it newer and gives the
    // number in decimal, 5376.
    core->OnKSRInfo(0x1500, QVNS::UTF8String("KSR"), QVG::CTransportAddress());
    core->Unlock();
    core->GetDescription(&text);
    EXPECT_STREQ(text.GetText(), "MOXI: 1.4(4) KSR: [newer(5376)]");
}

// --- Connection states --------------------------------------------------------------

TEST_F(MOXICoreTest, StartWithoutTransportRestartsDiscoveryAndWaits)
{
    core->transportConnected = false;
    // Start does not fail for good here. The state is already connecting and discovery runs again,
    // but no link open is left pending, since there is nothing to open yet.
    EXPECT_EQ(core->Start(), CMOXICore::kStartNoTransport);
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateConnecting);
    EXPECT_EQ(core->restarts, 1);
    EXPECT_FALSE(core->IsLinkOpenPending());
}

TEST_F(MOXICoreTest, ConnectsDeclaresAndPostsConnectedThenStableOnce)
{
    ConnectHost();
    EXPECT_EQ(recorder.codes, (std::vector<uint32_t>{MNT_Connected}));
    const auto codes = link.SentCodes();
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], QVG::CQVMessage_LM_RootDeviceDuplicateResolutionRequest::kCode);
    EXPECT_EQ(codes[1], QVG::CQVMessage_LM_DeviceDeclaredOrModified::kCodeModified) << "the resolved identity";

    // The request for the manager's information leaves between 1000 and 1080 ms after the
    // connection. The stable notification comes later still, because it waits for the reply
    // delivered below.
    RunFor(1000);
    EXPECT_EQ(recorder.Count(MNT_NetworkStable), 0) << "quiet period not over";
    RunFor(80);
    ASSERT_EQ(link.SentCodes().back(), QVG::CQVMessage_LM_GetKSRInfoRequest::kCode);
    DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_GetKSRInfoReply>(
                                 0, QVNS::DeviceID(), 0x1404, QVNS::UTF8String("KSR"), QVG::CTransportAddress()));
    EventStep();
    RunFor(200);
    EXPECT_EQ(recorder.Count(MNT_NetworkStable), 1);
    RunFor(3000);
    EXPECT_EQ(recorder.Count(MNT_NetworkStable), 1) << "once per quiet period";

    // A network modification starts a new quiet period; the version is known now.
    DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_NetworkModified>());
    EventStep();
    // The same span as before brings the second stable notification without a further reply.
    RunFor(1200);
    EXPECT_EQ(recorder.Count(QVNS::MNT_NetworkChanged), 1);
    EXPECT_EQ(recorder.Count(MNT_NetworkStable), 2);
}

TEST_F(MOXICoreTest, AnUnansweredInformationRequestIsResentThenGivenUp)
{
    ConnectHost();
    RunFor(1080);
    // Counts over everything sent since the connection, so the numbers below are totals and not
    // differences.
    const auto queries = [this] {
        int n = 0;
        for (uint32_t code : link.SentCodes())
            n += code == QVG::CQVMessage_LM_GetKSRInfoRequest::kCode ? 1 : 0;
        return n;
    };
    EXPECT_EQ(queries(), 1);
    RunFor(2040);
    EXPECT_EQ(queries(), 2);
    EXPECT_EQ(recorder.Count(MNT_NetworkStable), 0);
    // The three checks stand at about 1080, 3120 and 7220 ms after the connection. This last span
    // has to cover the remaining attempts and the wait after the final one, since only then is the
    // network reported as stable.
    RunFor(4100);
    EXPECT_EQ(queries(), CNetworkStableTimer::kQueryAttempts);
    EXPECT_EQ(recorder.Count(MNT_NetworkStable), 1) << "the host goes on without the answer";
}

TEST_F(MOXICoreTest, AStepWithin40MillisecondsOfTheLastFullStepSkipsThePeriodicWork)
{
    // The link's keepalive tick, part of the full step, shows which steps were full.
    ConnectHost();
    Advance(1000);
    TimeoutStep(); // full step with the tick
    // Read right after a step that ticked, so that the tick period starts here and the spans below
    // can be added up from this point.
    const int ticks = link.ticks;
    Advance(480);
    TimeoutStep(); // full step, the tick not due yet
    EXPECT_EQ(link.ticks, ticks);
    Advance(39);
    TimeoutStep(); // the tick is due, but only 39 ms passed since the full step
    EXPECT_EQ(link.ticks, ticks);
    // 480, 39 and 1 make 520 ms since the tick and exactly 40 ms since the last full step. The
    // limit itself already counts as elapsed, so this step is full and ticks.
    Advance(1);
    TimeoutStep();
    EXPECT_EQ(link.ticks, ticks + 1);
}

TEST_F(MOXICoreTest, ALostLinkIsReportedOnceAndRetriedAfter6000Milliseconds)
{
    ConnectHost();
    core->OnLinkLost(&link);
    core->OnLinkLost(&link); // the link reports a clean shutdown twice
    // Cleared by hand, because OnLinkLost was called directly and not through the fake's
    // Disconnect, which would have done it.
    link.connected = false;
    // The call only marks the loss. Moving on to not connected is left to the next step that
    // checks for it.
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateLost);
    Advance(40);
    TimeoutStep();
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateNotConnected);
    EXPECT_EQ(recorder.Count(MNT_Disconnected), 1);

    const int connects = link.connectCalls;
    // 5800 ms and then 6200 ms enclose the pause of 6000 ms. The retry happens inside the steps,
    // without a call to Start from the test.
    RunFor(5800);
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateNotConnected) << "not before 6000 ms";
    RunFor(400);
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateDeclaring) << "Start again, link opened";
    EXPECT_EQ(link.connectCalls, connects + 1);
    EXPECT_EQ(recorder.Count(MNT_Disconnected), 1);
}

TEST_F(MOXICoreTest, TheLostLinkCheckRunsAtMostEvery2000Milliseconds)
{
    ConnectHost();
    core->OnLinkLost(&link);
    link.connected = false;
    Advance(40);
    TimeoutStep(); // first check: at once
    ASSERT_EQ(core->GetConnectionState(), CMOXICore::kStateNotConnected);
    // The gap between two checks is measured from here, across the stop and the new connection
    // that follow.
    const uint32_t firstCheck = Now();

    core->Stop(); // nothing to report: the link is down
    EXPECT_EQ(recorder.Count(MNT_Disconnected), 1);
    // Waits out the reconnect pause, so that the new connection is not held back by the earlier
    // loss.
    Advance(CMOXICore::kReconnectPauseMilliseconds);
    ConnectHost();
    core->OnLinkLost(&link);
    link.connected = false;
    // The condition is tested before the time moves, so the last step in the loop comes at most
    // 2000 ms after the first check and must still find the loss unhandled. The 80 ms after the
    // loop are enough to pass the limit.
    while (Now() - firstCheck <= CMOXICore::kLostCheckMilliseconds - 40)
    {
        Advance(40);
        TimeoutStep();
        ASSERT_EQ(core->GetConnectionState(), CMOXICore::kStateLost);
    }
    RunFor(80);
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateNotConnected);
    EXPECT_EQ(recorder.Count(MNT_Disconnected), 2);
}

TEST_F(MOXICoreTest, StopDeliversDisconnectedAtOnceAndOnlyOnce)
{
    ConnectHost();
    core->Lock(); // re-entrant: Stop under the application's own hold
    core->Stop();
    core->Unlock();
    // Stop's call of Disconnect makes the fake report a lost link to its owner while Stop is still
    // running. That report must not add a second notification.
    EXPECT_EQ(recorder.Count(MNT_Disconnected), 1);
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateNotConnected);
    EXPECT_EQ(link.disconnectCalls, 1);
    core->Stop();
    EXPECT_EQ(recorder.Count(MNT_Disconnected), 1) << "nothing when the link was down";
}

TEST_F(MOXICoreTest, AFailedLinkOpenLeavesTheHostWaitingForTheTransport)
{
    link.acceptConnect = false;
    // Start only schedules the open and so reports success. The attempt itself, and with it the
    // failure, comes in the step below.
    ASSERT_EQ(core->Start(), CMOXICore::kStartDone);
    Advance(1);
    TimeoutStep();
    EXPECT_EQ(link.connectCalls, 1);
    EXPECT_EQ(core->restarts, 1);
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateConnecting) << "the transport's connect expects 1";
    // The link never opened, so the application hears nothing of the attempt.
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(MOXICoreTest, ReconnectingSoonAfterADisconnectionWaits500MillisecondsWithoutTheLock)
{
    ConnectHost();
    core->Stop();
    const uint32_t stopped = Now();
    Advance(100);
    // Starts as true, so that a hook that never ran fails the check at the end. A connect can take
    // long, and with the core lock held it would stall each caller that needs the lock.
    bool lockHeldDuringOpen = true;
    link.onConnect = [&] { lockHeldDuringOpen = core->GetCoreLock().IsHeldByCurrentThread(); };
    const int connects = link.connectCalls;
    ASSERT_EQ(core->Start(), CMOXICore::kStartDone);
    // Steps at 100, 110 and so on up to 490 ms after the stop must leave the link alone. At 500 ms
    // the loop ends, and the step after it opens the link.
    while (Now() - stopped < CMOXICore::kReconnectPauseMilliseconds)
    {
        TimeoutStep();
        ASSERT_EQ(link.connectCalls, connects);
        Advance(10);
    }
    TimeoutStep();
    EXPECT_EQ(link.connectCalls, connects + 1);
    EXPECT_FALSE(lockHeldDuringOpen);
}

TEST_F(MOXICoreTest, DeclarationsHangingFor6000MillisecondsStartOver)
{
    // Started by hand and not with ConnectHost, which would carry the host past the declaring
    // state that has to hang here.
    ASSERT_EQ(core->Start(), CMOXICore::kStartDone);
    Advance(1);
    TimeoutStep();
    ASSERT_EQ(core->GetConnectionState(), CMOXICore::kStateDeclaring);
    const int connects = link.connectCalls;
    RunFor(5960);
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateDeclaring);
    // Brings the total to 6560 ms: the rest of the 6000 ms limit, the 500 ms pause before a link
    // is opened again and some room for the steps. The host is then declaring once more, on a
    // second connection.
    RunFor(600);
    EXPECT_EQ(link.connectCalls, connects + 1);
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateDeclaring);
    // The application is told of the loss although the host was still declaring when it gave up
    // the link.
    EXPECT_EQ(recorder.Count(MNT_Disconnected), 1);
}

TEST_F(MOXICoreTest, ANewConnectionRestartsTheNetworkClock)
{
    ConnectHost();
    const uint64_t local = QVG::GetTimeMicroseconds();
    // 60000000 us puts this manager a minute ahead of the local time, while the second one is
    // ahead by a single second. A clock that refuses to run backwards would hold on to the first
    // time unless the new connection restarts it.
    DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_GlobalSynchronizedClock>(local + 60000000, 0, 0,
                                                                                         false, true));
    EventStep();
    core->Stop();
    Advance(CMOXICore::kReconnectPauseMilliseconds);
    ConnectHost(); // to a manager whose clock is a minute behind the last one's
    const uint64_t behind = QVG::GetTimeMicroseconds() + 1000000;
    DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_GlobalSynchronizedClock>(behind, 0, 0, false, false));
    EventStep();
    core->Lock();
    const uint64_t first = core->GetNetworkClock().GetTimeUs();
    // 10 ms are exactly 10000 us, so after the restart the clock must neither stand still nor
    // jump.
    Advance(10);
    const uint64_t later = core->GetNetworkClock().GetTimeUs();
    core->Unlock();
    EXPECT_LT(first, behind + 1000) << "the new manager's time, not the old one's";
    EXPECT_EQ(later - first, 10000u) << "and it runs on";
}

TEST_F(MOXICoreTest, ABusyLinkMakesTheEventStepSignalItselfAgain)
{
    ConnectHost();
    // One step takes 16 containers, so 20 leave 4 behind. The step has to signal the wake event
    // itself, or the rest would lie there until something else wakes the core.
    for (int i = 0; i < 20; ++i)
        DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_NetworkModified>());
    static_cast<void>(core->GetWakeEvent().Wait(0)); // consume the deliveries' own signal
    EventStep();
    EXPECT_EQ(link.received.size(), 4u) << "sixteen per step";
    EXPECT_TRUE(core->GetWakeEvent().IsSignalled()) << "the next step follows at once";
    // Takes away the step's own signal, so that one seen below could only come from the next step,
    // which empties the queue and has no reason to signal.
    static_cast<void>(core->GetWakeEvent().Wait(0));
    EventStep();
    EXPECT_TRUE(link.received.empty());
    EXPECT_FALSE(core->GetWakeEvent().IsSignalled());
    EXPECT_GE(link.resumeChecks, 2) << "the flow resume check runs at every step";
}

TEST_F(MOXICoreTest, AHealthWarningReachesTheApplicationWithEmptyTextsAsNull)
{
    struct WarningRecorder final : QVNS::IMOXI_NotificationHandler
    {
        void OnMOXI_Notification(QVNS::IMOXI*, uint32_t, const QVNS::Endpoint&) override {}
        void OnMOXI_Warning(QVNS::IMOXI*, const QVNS::Endpoint& from, uint16_t warningCode, uint32_t warningLevel,
                            const char* warningTitle, const char* warningText) override
        {
            sender = from;
            code = warningCode;
            level = warningLevel;
            // Kept apart from the text, because an empty title has to arrive as null and a string
            // could not show the difference.
            titleWasNull = warningTitle == nullptr;
            // A string cannot be built from null, so a missing text is stored as empty.
            text = warningText != nullptr ? warningText : "";
        }
        QVNS::Endpoint sender;
        uint16_t code = 0;
        uint32_t level = 0;
        bool titleWasNull = false;
        std::string text;
    } warnings;
    core->AddNotificationHandler(&warnings);
    ConnectHost();
    const QVNS::Endpoint peer(14, 2, 77, 0, 3);
    QVG::CQVContainerMessage container;
    ASSERT_NE(QVG::AddHMWarning(container, 0, peer, false, 0x3020, 2, "", "Too many delayed messages"), nullptr);
    link.Deliver(container);
    EventStep();
    // warnings is a local object, so it must not stay registered beyond the end of the test.
    core->RemoveNotificationHandler(&warnings);
    EXPECT_EQ(warnings.sender, peer);
    EXPECT_EQ(warnings.code, 0x3020);
    EXPECT_EQ(warnings.level, 2u);
    EXPECT_TRUE(warnings.titleWasNull);
    EXPECT_EQ(warnings.text, "Too many delayed messages");
}

TEST_F(MOXICoreTest, AnotherHostsOwnDeviceIsNotReportedButRestartsTheQuietPeriod)
{
    ConnectHost();
    core->Lock();
    core->OnKSRInfo(0x1404, QVNS::UTF8String("KSR"), QVG::CTransportAddress()); // no query needed
    core->Unlock();
    RunFor(1200);
    ASSERT_EQ(recorder.Count(MNT_NetworkStable), 1);
    const struct
    {
        QVNS::DeviceID device;
        // A running total, because the recorder is not cleared between the cases: 0 after the
        // first device and 1 after the second.
        uint32_t reported;
    } cases[] = {{QVNS::DeviceID(1, 1, 0x55, 0), 0}, {QVNS::DeviceID(14, 2, 0x55, 0), 1}};
    int stable = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.device.maker);
        auto declaration = std::make_unique<QVG::CQVMessage_SM_DeviceDeclarationXXX>();
        declaration->SetDeviceID(c.device);
        QVG::CQVContainerMessage container;
        container.SetFlags(QVG::kFlagsSMToAll);
        container.SetSourceDevice(c.device);
        ASSERT_NE(container.AppendMessage(std::move(declaration)), nullptr);
        link.Deliver(container);
        EventStep();
        EXPECT_EQ(recorder.declarations.size(), c.reported);
        RunFor(1200);
        // The total goes to 2 and then 3, so the unreported device restarts the quiet period just
        // like the reported one.
        EXPECT_EQ(recorder.Count(MNT_NetworkStable), ++stable) << "a new quiet period";
    }
}

TEST_F(MOXICoreTest, ADeclarationFillsAProxyThatExistedBeforeIt)
{
    // A search can make the proxy first; the declaration that follows must still name it.
    ConnectHost();
    const QVNS::DeviceID peer(14, 2, 0x55, 0);
    const QVNS::DeviceID parent(14, 2, 0x54, 0);
    QVG::DeviceDescriptionWords words;
    words.deviceType = 0x00120000;
    words.deviceFlags = 0x11;
    words.groupMask = 0;
    for (const uint8_t number : {QVG::CQVMessage_SM_DeviceDeclarationXXX::kNumberKind0,
                                 QVG::CQVMessage_SM_DeviceDeclarationXXX::kNumberKind2})
    {
        SCOPED_TRACE(static_cast<int>(number));
        core->Lock();
        // The reference is held across the step, so the checks below read the proxy that existed
        // before the declaration and not one made because of it.
        QVNS::ObjectRef<CRemoteDevice> proxy =
            QVNS::ObjectRef<CRemoteDevice>::Adopt(core->GetRemoteDevices().NewRemoteDevice());
        ASSERT_TRUE(proxy);
        // Only the identity is set beforehand. The names, the parent, the type and the flags
        // checked below have to come from the declaration.
        proxy->SetIdentity(QVNS::Endpoint(peer, 0));
        core->Unlock();
        auto declaration = std::make_unique<QVG::CQVMessage_SM_DeviceDeclarationXXX>(number);
        declaration->SetDeviceID(peer);
        declaration->SetParentID(parent);
        declaration->SetWords(words);
        ASSERT_TRUE(declaration->SetName(QVNS::UTF8String("Studio A")));
        ASSERT_TRUE(declaration->SetSecondName(QVNS::UTF8String("Rack")));
        QVG::CQVContainerMessage container;
        container.SetFlags(QVG::kFlagsSMToAll);
        container.SetSourceDevice(peer);
        ASSERT_NE(container.AppendMessage(std::move(declaration)), nullptr);
        link.Deliver(container);
        EventStep();
        EXPECT_STREQ(proxy->GetName().GetText(), "Studio A");
        EXPECT_STREQ(proxy->GetMachineName().GetText(), "Rack");
        EXPECT_EQ(proxy->GetParentDeviceID(), parent);
        EXPECT_EQ(proxy->GetDeviceType(), words.deviceType);
        EXPECT_EQ(proxy->GetDeviceFlags(), words.deviceFlags);
        EXPECT_EQ(proxy->GetStatus(), CRemoteDevice::kStatusDeclared);
    }
}

/** The signal codes of the SM signals the host has sent. */
std::vector<uint16_t> SentSignals(const FakeMessageLink& link)
{
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < link.sent.size(); ++i)
    {
        // signal points into this container, so its code is copied out before the container goes
        // at the end of the round.
        QVG::CQVContainerMessage container;
        const auto* signal = link.ParseSent(i, container)
                                 ? dynamic_cast<const QVG::CQVMessage_SM_Signal*>(container.GetMessages().GetFirst())
                                 : nullptr;
        // Containers that do not parse or begin with another message are skipped. Unlike the
        // result of SentCodes, this one can be shorter than sent, and its index does not name a
        // container.
        if (signal != nullptr)
            codes.push_back(signal->GetSignalCode());
    }
    return codes;
}

TEST_F(MOXICoreTest, AClaimedNetworkWideModeIsAnnouncedEvery700MillisecondsAndEndsWithItsClaims)
{
    ConnectHost();
    EXPECT_EQ(core->StartGlobalMode1(), 0);
    RunFor(40);
    EXPECT_EQ(SentSignals(link), (std::vector<uint16_t>{0x2051})) << "sent at once, through the delayed queue";
    core->Lock();
    // The fake link does not return what was sent, so the test reports the claim in its place.
    core->OnGlobalModeClaimed(1); // our own claim came back
    core->Unlock();
    EXPECT_EQ(core->GetGlobalMode(), 1u);
    EXPECT_EQ(recorder.Count(QVNS::MNT_GlobalMode1Started), 1);
    EXPECT_EQ(core->StartGlobalMode2(), CMOXICore::kResultModeActive);
    RunFor(1500); // two announcement periods (a period ends at the first full step past 700 ms)
    EXPECT_EQ(SentSignals(link), (std::vector<uint16_t>{0x2051, 0x2051, 0x2051})) << "repeated every 700 ms";

    core->StopGlobalMode();
    RunFor(40);
    // Stopping sends a signal of its own. The end of the mode is checked only after two further
    // periods in which no claim arrives.
    EXPECT_EQ(SentSignals(link).back(), 0x2050);
    RunFor(1500); // two announcement periods without a claim heard
    EXPECT_EQ(core->GetGlobalMode(), 0u);
    EXPECT_EQ(recorder.Count(QVNS::MNT_GlobalMode1Ended), 1);
}

TEST_F(MOXICoreTest, APeerSettingTheGroupMaskIsReported)
{
    ConnectHost();
    core->Lock();
    core->SetGroupMaskFromNetwork(6);
    core->Unlock();
    EXPECT_EQ(core->GetGroupMask(), 6u);
    EXPECT_EQ(recorder.Count(QVNS::MNT_GroupMaskChanged), 1);
    RunFor(200); // the local devices are declared again with the new mask
    QVG::CQVContainerMessage container;
    // The last container is taken to be the declaration. The span before it has to stay short of
    // other traffic, such as the information request that leaves within 1080 ms of the connection.
    ASSERT_TRUE(link.ParseSent(link.sent.size() - 1, container));
    const auto* declared =
        dynamic_cast<const QVG::CQVMessage_LM_DeviceDeclaredOrModified*>(container.GetMessages().GetFirst());
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->GetDescriptionWords().groupMask, 6u);
}

TEST_F(MOXICoreTest, ConnectedComesOnlyFromTheDeclaringState)
{
    core->Lock();
    // The host was never started, so the call meets the not-connected state. It must neither
    // change that state nor notify the application.
    core->OnConnected();
    core->Unlock();
    EXPECT_EQ(core->GetConnectionState(), CMOXICore::kStateNotConnected);
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(MOXICoreTest, LinkManagementFromAPeerIsIgnored)
{
    ConnectHost();
    RunFor(1200);
    QVG::CQVContainerMessage container;
    container.SetFlags(QVG::kFlagsLMToManager);
    container.SetSourceDevice(QVNS::DeviceID(14, 2, 7, 0)); // relayed from another host
    // Delivered with the manager as its sender, this message raises a network change in other
    // tests. Here it comes with a peer as its source and must have no effect.
    ASSERT_NE(container.AppendMessage(std::make_unique<QVG::CQVMessage_LM_NetworkModified>()), nullptr);
    link.Deliver(container);
    EventStep();
    EXPECT_EQ(recorder.Count(QVNS::MNT_NetworkChanged), 0);
}

TEST_F(MOXICoreTest, TheManagersFlowStopHoldsEveryPeer)
{
    ConnectHost();
    DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_TransportFlowControl>(1));
    EventStep();
    core->Lock();
    EXPECT_TRUE(core->GetFlowControl().IsTransportStopped());
    // The host has exchanged nothing with this device, so the answer comes from the stop alone and
    // not from a window.
    EXPECT_TRUE(core->GetFlowControl().IsWindowExceeded(QVNS::DeviceID(14, 2, 5, 0)));
    // The stop leaves a recheck of the held messages pending, which is fetched here under the core
    // lock.
    EXPECT_TRUE(core->TakeFlowRecheck());
    core->Unlock();
}

TEST_F(MOXICoreTest, DeviceMessagesMarkTheirSourcePresentAndReachTheSeam)
{
    ConnectHost();
    const QVNS::DeviceID peer(14, 2, 0x55, 0);
    core->Lock();
    RemoteDeviceDeclaration declaration;
    declaration.identity = peer;
    QVNS::ObjectRef<CRemoteDevice> proxy =
        QVNS::ObjectRef<CRemoteDevice>::Adopt(core->GetRemoteDevices().NewDeclaredRemoteDevice(declaration));
    ASSERT_TRUE(proxy);
    // The device is made as declared and then marked lost, so that its presence below can only
    // come from the signal it sends.
    core->GetRemoteDevices().MarkLost(peer);
    core->Unlock();
    QVG::CQVContainerMessage container;
    container.SetFlags(QVG::kFlagsSMToAll);
    container.SetSourceDevice(peer);
    ASSERT_NE(QVG::AppendSMSignal(container, 0x2051, 0, 0, 0, 0, nullptr, QVNS::Endpoint()), nullptr);
    link.Deliver(container);
    EventStep();
    EXPECT_TRUE(proxy->IsPresent());
    ASSERT_EQ(recorder.declarations.size(), 1u) << "heard again: declared again";
    EXPECT_EQ(recorder.declarations[0].device, peer);
    // A sum of 0 means that neither of the two routes counted the signal as not handled.
    EXPECT_EQ(core->GetNotHandledYetCount(PortRoute::SystemBroadcast) +
                  core->GetNotHandledYetCount(PortRoute::SystemToDestinations),
              0u);
}

} // namespace
} // namespace test
} // namespace QVMOXI
