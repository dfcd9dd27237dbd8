/*
 * Runs a whole host against a fake link and checks what an output does with containers that arrive
 * at the port, and what it sends in answer. A test builds a container with Receive or
 * RemoteDestination, which deliver it and run one event step, then looks at the handler's text
 * lines and the sent containers. Sent reads on from mark, so calling it and ignoring the result
 * drops traffic that is not of interest. Loss and expiry of the peer come from a manager message
 * and from moving the clock.
 */
#include "host/devices/DropLog.h"
#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/IInput.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/messages/AppMessage.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMSearchMessages.h"
#include "tests/host/core/CoreTestSupport.h"
#include "tests/host/devices/OutputTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

const QVNS::DeviceID kPeer(14, 3, 0x700, 0);
const QVNS::Endpoint kPeerInput0(kPeer, 0);
const QVNS::Endpoint kPeerInput1(kPeer, 1);
// Little-endian 16-bit words that open the value reports below; 00d0 is 0xD000, which the handler
// lines print as 53248.
constexpr const char* kReference = "0100 0200 00d0 ffff";

/** A host with one local device and one output; containers come in
    through the fake link and the port, on the driven clock. */
class OutputPortTest : public CoreFixture
{
  protected:
    // The device needs the connected core, so the base set-up and the connection come first. plain
    // is created first and gets object 0, and mark is taken last to keep set-up traffic out of
    // Sent.
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        QVNS::ILocalDevice* local = core->CreateLocalDevice(1, 0x55, false, false, 0, "Dev");
        ASSERT_NE(local, nullptr);
        device = local->GetBaseLocalDevice();
        plain = device->CreateOutput(0x00000000, "Plain", QVNS::SectionID());
        locked = device->CreateOutput(0x05000000, "Locked", QVNS::SectionID()); // the recorder model's type
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(locked, nullptr);
        plain->AddNotificationHandler(&handler);
        mark = link.sent.size();
    }
    void TearDown() override
    {
        // SetUp can stop at a failed assertion before plain is set, hence the check. The handler
        // is taken off while the output still exists, before the base tears the core down.
        if (plain != nullptr)
            plain->RemoveNotificationHandler(&handler);
        CoreFixture::TearDown();
    }
    QVNS::Endpoint Own(uint16_t object) const { return QVNS::Endpoint(device->GetDeviceID(), object); }
    /** One internal-control body (sub-code first, return mark) from source to object, stepped in. */
    void Receive(const QVNS::Endpoint& source, uint16_t object, const std::string& body)
    {
        // The body must not be empty, since bytes[0] is read below. A failed ASSERT in this helper
        // ends only the helper, not the calling test.
        const Bytes bytes = Hex(body);
        QVG::CQVContainerMessage container;
        container.SetFlags(0x37C4);
        container.SetSource(source);
        ASSERT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
        ASSERT_EQ(container.AddDestination(Own(object)), QVNS::kResultDone);
        uint8_t* written = nullptr;
        // The first body byte picks the fourth argument: 0xC3 is 195 and gives true, 0x47 is 71
        // and gives false. The address of the body comes back in written, and the bytes must be
        // copied there before delivery.
        ASSERT_NE(QVG::AddAPPGeneric(container, 8, static_cast<uint16_t>(bytes.size()), bytes[0] >= 128, true,
                                     &written),
                  nullptr);
        std::copy(bytes.begin(), bytes.end(), written);
        link.Deliver(container);
        EventStep();
    }
    /** An SM 81 operation from the peer for object. */
    void RemoteDestination(uint16_t operation, uint16_t object, const QVNS::Endpoint& a,
                           const QVNS::Endpoint& b = QVNS::Endpoint())
    {
        QVG::CQVContainerMessage container;
        ASSERT_NE(QVG::AddSMRemoteDestination(container, 0, kPeer, device->GetDeviceID(), operation, object, a, b),
                  nullptr);
        container.SetSourceDevice(kPeer);
        link.Deliver(container);
        EventStep();
    }
    std::vector<SentContainer> Sent()
    {
        std::vector<SentContainer> sent;
        // mark also moves past a container that cannot be parsed, so the next call returns only
        // what was sent since this one.
        for (; mark < link.sent.size(); ++mark)
        {
            QVG::CQVContainerMessage container;
            if (link.ParseSent(mark, container))
                sent.push_back(Record(container));
        }
        return sent;
    }
    /** The sent containers carrying an APP body that starts with subCode. */
    std::vector<SentContainer> SentWithSubCode(uint8_t subCode)
    {
        // Containers with other sub-codes are used up here too, and a later call does not see
        // them. Only the first body of a container is looked at.
        std::vector<SentContainer> found;
        for (const SentContainer& each : Sent())
        {
            if (!each.bodies.empty() && !each.bodies[0].empty() && each.bodies[0][0] == subCode)
                found.push_back(each);
        }
        return found;
    }
    void Ageing(int steps)
    {
        // Each pass moves the clock by 2001 and then runs one timeout step, so 62 passes move it
        // by 124062 in 62 separate steps.
        for (int i = 0; i < steps; ++i)
        {
            Advance(2001);
            TimeoutStep();
        }
    }

    QVNS::IBaseLocalDevice* device = nullptr;
    QVNS::IOutput* plain = nullptr;
    QVNS::IOutput* locked = nullptr;
    OutputHandlerRecorder handler;
    size_t mark = 0;
};

/** Counts the clock commands an input's listeners get, with their sources. */
class ClockCommandRecorder final : public QVNS::IInput_ClockListenerControlNotificationHandler
{
  public:
    void OnClockSourceChanged(QVNS::IInput*, const QVNS::Endpoint*, uint16_t, uint8_t) override {}
    void OnClockTick(QVNS::IInput*, const QVNS::Endpoint*, uint16_t, uint16_t, uint16_t) override {}
    void OnClockCommand(QVNS::IInput*, const QVNS::Endpoint* source, uint32_t command) override
    {
        heard.emplace_back(command, *source);
    }
    void OnSongPosition(QVNS::IInput*, const QVNS::Endpoint*, uint32_t, bool) override {}
    std::vector<std::pair<uint32_t, QVNS::Endpoint>> heard;
};

TEST_F(OutputPortTest, AReceivedClockCommandReachesTheLocalListenerOnceRelayedOrNot)
{
    QVNS::IOutput* clockOut = device->CreateOutput(0x00080000, "Clock", QVNS::SectionID());
    QVNS::IInput* listener = device->CreateInput(0x00008000, "Clock in", QVNS::SectionID());
    ASSERT_NE(clockOut, nullptr);
    ASSERT_NE(listener, nullptr);
    ClockCommandRecorder heard;
    listener->AddClockListenerHandler(&heard);
    ASSERT_EQ(clockOut->SetLocalClockListener(listener), QVNS::kResultDone);
    // Gives a relay somewhere to go, so a count of 0 in the first row means that the command was
    // held back and not that a destination was lacking.
    ASSERT_EQ(clockOut->AddDestination(kPeerInput0), QVNS::kResultDone);
    // The rows differ in the two bytes after 8400: with 01 00 the command must stay local, with 02
    // 01 it must also go out once.
    const struct
    {
        const char* body;
        size_t relayed;
    } rows[] = {{"8400 01 00 00000000", 0}, {"8400 02 01 00000000", 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.body);
        // Drops the traffic of the set-up and of the row before, so that the count below holds
        // only this row's relay.
        Sent();
        heard.heard.clear();
        Receive(kPeerInput0, clockOut->GetID(), row.body);
        ASSERT_EQ(heard.heard.size(), 1u);
        EXPECT_EQ(heard.heard[0].second, kPeerInput0) << "from the command's source";
        EXPECT_EQ(SentWithSubCode(ControlCode::kClockCommand).size(), row.relayed);
    }
    // The recorder ends with this test while the input lives on until tear-down, so it is taken
    // off here.
    listener->RemoveClockListenerHandler(&heard);
}

TEST_F(OutputPortTest, HelloHelloReturnAndValueReportsThroughThePort)
{
    ASSERT_EQ(plain->AddDestination(kPeerInput1), QVNS::kResultDone);
    const auto hellos = SentWithSubCode(0);
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(hellos[0].flags, 0x37C4);
    EXPECT_EQ(hellos[0].source, Own(0));
    EXPECT_EQ(hellos[0].destinations, std::vector<QVNS::Endpoint>{kPeerInput1});
    EXPECT_EQ(hellos[0].bodies[0], Hex("0000 01"));
    handler.Take();

    // The type word 00000005 is little-endian 0x05000000. It lacks the bit 0x200000, so the
    // connection state stays at 3 and does not become 2. The handler line shows change code 3 and
    // input number 1.
    Receive(kPeerInput1, 0, "4700 0000 00000005 00000000");
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 3 1"}));
    EXPECT_EQ(plain->GetConnectionState(), 3);
    const std::string ref = kReference;
    // After the reference, 2000 is 32, 0100 is the text length 1 and 34 is the character 4, which
    // gives "text 1 53248 4 32". The leading 1 is the number of the reporting input.
    Receive(kPeerInput1, 0, "c300 " + ref + " 2000 0100 34");
    Receive(kPeerInput1, 0, "c200 " + ref + " 0040 0300 0300 616263 00 0500");
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"text 1 53248 4 32", "selector 1 53248 3 abc 16384 5"}));

    // Bad input: a report from an endpoint that is not a destination, a report
    // for an output that does not exist, a short report and a short HelloReturn.
    ResetDroppedMessageLog();
    TestSupport::LogCapture log;
    Receive(kPeerInput0, 0, "c300 " + ref + " 2000 0100 34");
    Receive(kPeerInput1, 9, "c300 " + ref + " 2000 0100 34");
    Receive(kPeerInput1, 0, "c300 " + ref + " 2000 0900 34");
    EXPECT_TRUE(handler.Take().empty());
    EXPECT_TRUE(log.Contains("not a destination"));
    Receive(kPeerInput1, 0, "4700 0000");
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 3 1"})) << "a short HelloReturn reads 0";

    auto message = QVNS::ObjectRef<CAppSelectorMessage>::Adopt(CreateSelectorMessageWithValue(core, 0xD000, 0, 4, 0));
    EXPECT_EQ(plain->SendMessage(message.Get()), QVNS::kResultDone);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0x3784);
    EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{kPeerInput1});
    EXPECT_EQ(plain->GetBaseOutput()->RequestRefresh(), QVNS::kResultDone);
    EXPECT_EQ(SentWithSubCode(129).size(), 1u);
}

TEST_F(OutputPortTest, PeerDestinationOperationsSpareALockedOutputButItsInputsOwnDisconnect)
{
    struct Case
    {
        const char* name;
        uint16_t operation;
        QVNS::Endpoint a;
        QVNS::Endpoint b;
        uint16_t destinations; // on the plain output, from kPeerInput0 in both lists
        uint16_t recording;
    };
    const QVNS::Endpoint kPeerInput3(kPeer, 3);
    // A recording operation has the code of the plain one plus 0x80, as in 0x104 and 0x184, and
    // changes only the recording list. 0x307 takes the input out of both lists.
    const Case cases[] = {
        {"0x307 the input disconnects itself", 0x307, kPeerInput0, QVNS::Endpoint(), 0, 0},
        {"0x104 clear", 0x104, QVNS::Endpoint(), QVNS::Endpoint(), 0, 1},
        {"0x184 clear recording", 0x184, QVNS::Endpoint(), QVNS::Endpoint(), 1, 0},
        {"0x301 add", 0x301, kPeerInput3, QVNS::Endpoint(), 2, 1},
        {"0x303 remove", 0x303, kPeerInput0, QVNS::Endpoint(), 0, 1},
        {"0x381 add recording", 0x381, kPeerInput3, QVNS::Endpoint(), 1, 2},
        {"0x383 remove recording", 0x383, kPeerInput0, QVNS::Endpoint(), 1, 0},
        {"0x702 replace", 0x702, kPeerInput0, kPeerInput3, 1, 1},
        {"0x782 replace recording", 0x782, kPeerInput0, kPeerInput3, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (QVNS::IOutput* each : {plain, locked})
        {
            // Both lists are rebuilt for every case, so a row's counts do not depend on the row
            // before it. These direct calls work on the locked output as well.
            each->ClearDestinations();
            each->GetBaseOutput()->ClearRecordingDestinations();
            ASSERT_EQ(each->AddDestination(kPeerInput0), QVNS::kResultDone);
            ASSERT_EQ(each->GetBaseOutput()->AddRecordingDestination(kPeerInput0), QVNS::kResultDone);
        }
        // Object 0xFFFF addresses the outputs of the device together, so one container is tried on
        // plain and locked alike.
        RemoteDestination(c.operation, 0xFFFF, c.a, c.b);
        EXPECT_EQ(plain->GetDestinationCount(), c.destinations);
        EXPECT_EQ(plain->GetBaseOutput()->GetRecordingDestinationCount(), c.recording);
        const uint16_t kept = c.operation == 0x307 ? 0 : 1;
        EXPECT_EQ(locked->GetDestinationCount(), kept) << "locked: only the input's own disconnect";
        EXPECT_EQ(locked->GetBaseOutput()->GetRecordingDestinationCount(), kept);
    }
}

TEST_F(OutputPortTest, ALostPeerAgesToExpiryAndBackAndIsGreetedOnItsReturn)
{
    ASSERT_EQ(plain->AddDestination(kPeerInput1), QVNS::kResultDone);
    handler.Take();
    auto discarded = std::make_unique<QVG::CQVMessage_SM_DeviceDiscarded>();
    discarded->SetDeviceID(kPeer);
    DeliverFromManager(link, std::move(discarded));
    EventStep();
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 2 1"})) << "lost, kept";
    EXPECT_EQ(plain->GetDestinationCount(), 1);
    EXPECT_EQ(plain->GetDestination(0).disabled, 1);
    EXPECT_TRUE(plain->HasDestination()) << "unconfirmed is still active";

    // Expiry needs 60 ageing steps; 62 leave two to spare.
    Ageing(62);
    EXPECT_FALSE(plain->HasDestination()) << "expired after 60 ageing steps";
    EXPECT_EQ(plain->GetDestinationCount(), 1) << "kept without auto-remove";
    // Drops what was sent while the peer was away, so that the Hello counted below comes from its
    // return.
    Sent();

    // The peer answers a probe (SM 144 kind 3): reachable again and greeted.
    QVG::CQVContainerMessage answer;
    ASSERT_NE(QVG::AddSMServiceDevice(answer, 0, kPeer, 3), nullptr);
    ASSERT_EQ(answer.ReserveDestinations(1), QVNS::kResultDone);
    ASSERT_EQ(answer.AddDestination(Own(0)), QVNS::kResultDone);
    link.Deliver(answer);
    EventStep();
    EXPECT_TRUE(plain->HasDestination());
    EXPECT_EQ(plain->GetDestination(0).disabled, 0);
    const auto hellos = SentWithSubCode(0);
    ASSERT_EQ(hellos.size(), 1u) << "greeted again";
    EXPECT_EQ(hellos[0].destinations, std::vector<QVNS::Endpoint>{kPeerInput1});
}

TEST_F(OutputPortTest, AutoRemoveTakesAnExpiredDestinationWithItsWarning)
{
    device->SetAutoRemoveUnreachableDestinations(true);
    ASSERT_EQ(plain->AddDestination(kPeerInput1), QVNS::kResultDone);
    auto discarded = std::make_unique<QVG::CQVMessage_SM_DeviceDiscarded>();
    discarded->SetDeviceID(kPeer);
    DeliverFromManager(link, std::move(discarded));
    EventStep();
    handler.Take();
    Sent();
    Ageing(62);
    // An expired entry leaves the list in a step of the outputs and not in the ageing itself, so
    // the clock runs on before the count is read.
    RunFor(2500);
    EXPECT_EQ(plain->GetDestinationCount(), 0);
    const auto lines = handler.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "change 4 1"), lines.end());
    bool warned = false;
    // Searches all sent containers from the start, independent of mark, because the test does not
    // fix when the warning goes out.
    for (size_t i = 0; i < link.sent.size(); ++i)
    {
        QVG::CQVContainerMessage container;
        if (!link.ParseSent(i, container))
            continue;
        const auto* warning = dynamic_cast<const QVG::CQVMessage_HM_Warning*>(container.GetMessages().GetFirst());
        // Own(0) is plain, so a warning sent under another endpoint does not count.
        warned = warned || (warning != nullptr && warning->GetWarningCode() == 0xF102 && container.GetSource() == Own(0));
    }
    EXPECT_TRUE(warned);
}

} // namespace
} // namespace test
} // namespace QVMOXI
