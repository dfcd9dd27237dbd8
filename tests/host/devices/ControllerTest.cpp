/*
 * Exercises controllers created on a local device: their assignment to a target, the values they
 * send, the reports they accept, learning and setup records. A test creates a controller and works
 * it from one of three sides: direct calls, decoded messages from a remote input, or a peer's
 * system messages dispatched to the device. Effects are read back as a recorder's callback lines,
 * as bytes or signals sent on the link, or from the controller's own state. Reading the callback
 * lines or the signals uses them up, so a check covers what happened since the previous reading.
 */
#include "host/devices/Controller.h"

#include "host/core/ObjectRef.h"
#include "host/devices/SetupDataBlock.h"
#include "host/tasks/DeviceManager.h"
#include "host/tasks/WatchNotifications.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMControlMessages.h"
#include "tests/host/devices/LocalEndpointTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using ControlRef = QVNS::ObjectRef<CAppInternalControlMessage>;

// The kind numbers shared by the default kind given at creation, by f1 of an assignment and by the
// references in received bodies.
constexpr uint16_t kModifier = 1;
constexpr uint16_t kSelector = 2;
constexpr uint16_t kText = 4;

// Keeps a null text apart from an empty one in the recorded lines.
std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

/** Every controller callback as a line; may remove itself when called. */
class ControllerRecorder final : public QVNS::IController_NotificationHandler
{
  public:
    void OnConnectionChanged(QVNS::IController*, bool connected) override
    {
        Add(std::string("connected ") + (connected ? "1" : "0"));
    }
    void OnTargetModifierValue(QVNS::IController*, const QVNS::Value* value, const char* text,
                               uint16_t flags) override
    {
        Add("modifier " + std::to_string(value->value) + " " + Text(text) + " " + std::to_string(flags));
    }
    void OnTargetSelectorValue(QVNS::IController*, uint16_t value, const char* text, uint16_t flags,
                               uint16_t index) override
    {
        Add("selector " + std::to_string(value) + " " + Text(text) + " " + std::to_string(flags) + " " +
            std::to_string(index));
    }
    void OnTargetTextValue(QVNS::IController*, const char* text, uint16_t flags) override
    {
        Add("text " + Text(text) + " " + std::to_string(flags));
    }
    // The code tells what caused the change. In these tests 0 comes from SetAssignment, 2 from
    // learning, 3 from a peer's assign message, 4 from a reset, 5 from the old destination being
    // dropped and 6 from restored setup data.
    void OnAssignmentChanged(QVNS::IController*, uint16_t code, const QVNS::ControllerInfo* info) override
    {
        last = *info;
        Add("assignment " + std::to_string(code));
    }
    void OnTargetPath(QVNS::IController*, const char* path) override { Add("path " + Text(path)); }
    void OnLearn(QVNS::IController*, bool learning) override
    {
        Add(std::string("learn ") + (learning ? "1" : "0"));
    }

    // Hands out the lines and leaves the list empty, so a test can also call it just to discard
    // callbacks it does not check.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }

    std::vector<std::string> lines;
    QVNS::ControllerInfo last;
    // When set, the next callback removes this recorder from that controller, in the middle of the
    // controller's own round of notifications.
    QVNS::IController* removeFrom = nullptr;

  private:
    void Add(std::string line)
    {
        lines.push_back(std::move(line));
        // The pointer is cleared before the call, so the removal is asked for once even if further
        // callbacks arrive.
        if (removeFrom != nullptr)
            std::exchange(removeFrom, nullptr)->RemoveNotificationHandler(this);
    }
};

/** The 8-byte reference in hex: input, kind, number with the index in its high half. */
std::string Reference(uint16_t input, uint16_t kind, uint16_t number, uint16_t index)
{
    // Each field goes low byte first: input 3, kind 2, number 7 and index 1 give "0300 0200 0700
    // 0100". That is 19 characters and the terminator, well within the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%02x%02x %02x%02x %02x%02x %02x%02x", input & 0xFF, input >> 8, kind & 0xFF,
                  kind >> 8, number & 0xFF, number >> 8, index & 0xFF, index >> 8);
    return text;
}

class ControllerTest : public LocalEndpointFixture
{
  protected:
    CController* Create(uint16_t flags, uint32_t kind, uint16_t parameter, uint16_t subKind = 0)
    {
        // CreateController returns the interface, and the cast below relies on the device making
        // CController objects. The slash in the name comes out as a dash, which
        // DefaultsFollowTheDefaultKind checks.
        QVNS::IController* made = device->CreateController("Fader/1", flags, kind, parameter, subKind,
                                                           QVNS::SectionID());
        return made != nullptr ? static_cast<CController*>(made) : nullptr;
    }
    /** An assignment of remoteA's input to parameter number and index of that kind. */
    QVNS::ControllerInfo Target(uint16_t kind, uint16_t number, uint16_t index) const
    {
        QVNS::ControllerInfo info;
        info.target = remoteA;
        info.f1 = kind;
        info.f2 = number;
        info.f3 = index;
        return info;
    }
    /** A received internal-control body (sub-code first) from source to the controller. */
    void Receive(CController& controller, const QVNS::Endpoint& source, const std::string& body)
    {
        const Bytes bytes = Hex(body);
        // The last argument depends on the sub-code's low byte: c1, c2 and c3 are 128 or more, 4a
        // is below.
        ControlRef message = ControlRef::Adopt(
            DecodeInternalControlPayload(core, bytes.data(), bytes.data() + bytes.size(), true, bytes.at(0) >= 128));
        ASSERT_TRUE(message);
        message->SetSource(source);
        device->DispatchInternalControl(controller.GetID(), *message);
    }
    /** A system message from remoteB's device as the port hands it over. */
    template <class Build> void FromPeer(Build build)
    {
        QVG::CQVContainerMessage container;
        build(container);
        container.SetSourceDevice(remoteB.id);
        // Only the container's first message is dispatched, so a builder should add just one.
        QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst();
        ASSERT_NE(message, nullptr);
        device->DispatchSystemMessage(container, *message);
    }
    /** The signals sent since the last call (the delayed queue flushed first): code, value 1, record. */
    std::vector<std::string> SentSignals()
    {
        RunFor(CMOXICore::kStepMilliseconds * 3);
        std::vector<std::string> signals;
        // mark outlives the call. It moves past containers that do not parse as well, so this loop
        // looks at each one once.
        for (; mark < link.sent.size(); ++mark)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(mark, container))
                continue;
            for (const QVG::CQVMessage_Generic* m = container.GetMessages().GetFirst(); m != nullptr; m = m->GetNext())
            {
                // Other message types are passed over. A line such as "12336 1 16385" means signal
                // code 12336, value 1 and endpoint number 0x4001.
                if (const auto* signal = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(m))
                    signals.push_back(std::to_string(signal->GetSignalCode()) + " " +
                                      std::to_string(signal->GetValue(0)) + " " +
                                      std::to_string(signal->GetEndpoint().number));
            }
        }
        return signals;
    }
    /** The last application-message body sent. */
    Bytes LastBody()
    {
        // Later bodies overwrite earlier ones. The result is empty if nothing with a body was
        // sent, which is why tests check the size before indexing.
        Bytes body;
        for (const SentContainer& sent : Sent())
            if (!sent.bodies.empty())
                body = sent.bodies.back();
        return body;
    }

    ControllerRecorder recorder;
};

TEST_F(ControllerTest, DefaultsFollowTheDefaultKind)
{
    // Only a selector starts with an on value of 1; the other two kinds start with 0xFFFF.
    const struct
    {
        uint32_t kind;
        uint16_t onValue;
    } rows[] = {{kModifier, 0xFFFF}, {kSelector, 1}, {kText, 0xFFFF}};
    // Controller IDs start at 0x4000 and rise by one per creation, which is also the order of the
    // walk below.
    uint16_t id = 0x4000;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        CController* controller = Create(0x1000, row.kind, 0x0D00, 9);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetID(), id++);
        EXPECT_STREQ(controller->GetName().GetText(), "Fader-1");
        EXPECT_EQ(controller->GetType(), CController::kTypeWord);
        EXPECT_EQ(controller->GetObjectType(), CController::kObjectType);
        EXPECT_EQ(controller->GetSubKind(), 9);
        const QVNS::ControllerInfo info = controller->GetAssignment();
        EXPECT_TRUE(info.target.IsNull());
        EXPECT_EQ(info.f1, row.kind);
        EXPECT_EQ(info.f2, 0x0D00);
        EXPECT_EQ(info.f3, 0);
        EXPECT_EQ(info.f5, 3);
        EXPECT_EQ(info.f6, row.onValue);
        EXPECT_EQ(info.f7, 0);
        EXPECT_TRUE(controller->IsDefaultAssignment());
    }
    EXPECT_EQ(device->GetControllerCount(), 3);
    EXPECT_EQ(device->GetFirstController()->GetID(), 0x4000);
    EXPECT_EQ(device->GetNextController(0x4000)->GetID(), 0x4001);
    EXPECT_EQ(device->GetLastController()->GetID(), 0x4002);
    EXPECT_EQ(device->GetPreviousController(0x4000), nullptr);
    EXPECT_EQ(device->GetController(0x0000), nullptr) << "an output's ID names no controller";
}

TEST_F(ControllerTest, OutputFlagsNameTheKindsTheControllersLearn)
{
    const struct
    {
        uint16_t flags;
        uint32_t bits;
    } rows[] = {{0x1000, 0x4}, {0x2000, 0x8}, {0x4000, 0x20}, {0x0000, 0}};
    // The 0x4000000 bit is expected as soon as the first controller exists. The rows then add
    // their own: 0x4000004, 0x400000C, 0x400002C, and the last row with flags 0 adds nothing.
    uint32_t expected = 0x4000000;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.flags);
        ASSERT_NE(Create(row.flags, kModifier, 1), nullptr);
        expected |= row.bits;
        EXPECT_EQ(device->GetOutputFlags() & 0x0400002C, expected);
        // A bit that was only set at creation would be lost here.
        device->UpdateFlags();
        EXPECT_EQ(device->GetOutputFlags() & 0x0400002C, expected) << "kept by the recomputation";
    }
}

TEST_F(ControllerTest, SendsCarryTheValueForTheAssignedKind)
{
    CController* controller = Create(0, kModifier, 1);
    ASSERT_NE(controller, nullptr);
    // No target has been assigned yet, so there is nowhere to send.
    EXPECT_EQ(controller->SendValue(5, 0), QVNS::kResultNoDestination);
    // f5 decides whether f6 and f7 count. With 3 the on and off values go out as assigned; with 0
    // they are ignored and a fixed pair is sent, 1 and 0 for a modifier, 0xFFFF and 0 for a
    // selector.
    const struct
    {
        const char* what;
        uint16_t kind;
        uint16_t flags;
        uint16_t onValue;
        uint16_t offValue;
        uint16_t sentOn;
        uint16_t sentOff;
    } rows[] = {
        {"modifier, explicit values", kModifier, 3, 0x0800, 0x0010, 0x0800, 0x0010},
        {"modifier, flags cleared", kModifier, 0, 0x0800, 0x0010, 1, 0},
        {"selector, explicit values", kSelector, 3, 4, 2, 4, 2},
        {"selector, flags cleared", kSelector, 0, 4, 2, 0xFFFF, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        QVNS::ControllerInfo info = Target(row.kind, 0x0D00, 0);
        info.f5 = row.flags;
        info.f6 = row.onValue;
        info.f7 = row.offValue;
        controller->SetAssignment(info);
        Sent();
        EXPECT_EQ(controller->SendOnValue(), QVNS::kResultDone);
        Bytes body = LastBody();
        ASSERT_GE(body.size(), 22u);
        // The value sits at bytes 20 and 21 of the body, low byte first: 0x0800 arrives as 00 08.
        EXPECT_EQ(body[20] | (body[21] << 8), row.sentOn);
        EXPECT_EQ(controller->SendOffValue(), QVNS::kResultDone);
        body = LastBody();
        ASSERT_GE(body.size(), 22u);
        EXPECT_EQ(body[20] | (body[21] << 8), row.sentOff);
        EXPECT_EQ(controller->SendText("x"), QVNS::kResultWrongKind) << "17 for a text send";
    }
    controller->SetAssignment(Target(kText, 0x0D00, 2));
    EXPECT_EQ(controller->SendValue(1, 0), QVNS::kResultWrongKind);
    EXPECT_EQ(controller->SendOnValue(), QVNS::kResultWrongKind);
    Sent();
    EXPECT_EQ(controller->SendText("take"), QVNS::kResultDone);
    const Bytes body = LastBody();
    ASSERT_GE(body.size(), 4u);
    // The text closes the body with no terminator behind it, so the last four bytes are compared.
    EXPECT_EQ(std::string(body.end() - 4, body.end()), "take");
    controller->SetAssignment(Target(8, 0x0D00, 2));
    EXPECT_EQ(controller->SendValue(1, 0), QVNS::kResultWrongKind) << "no value kind";
}

TEST_F(ControllerTest, TheExtendedSendsSetWordFour)
{
    CController* controller = Create(0, kSelector, 0x0D00);
    ASSERT_NE(controller, nullptr);
    controller->SetAssignment(Target(kSelector, 0x0D00, 2));
    // What the sends must carry, built by the message classes themselves.
    auto expected = [&](CBaseAppMessage* message) {
        QVG::CQVContainerMessage container;
        container.SetFlags(0x3784);
        container.SetSource(controller->GetEndpoint());
        EXPECT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
        EXPECT_EQ(container.AddDestination(remoteA), QVNS::kResultDone);
        uint16_t size = 0;
        EXPECT_TRUE(message->AppendToContainer(container, size));
        // The reference is given back once the body is in the container, so the caller must not
        // use the message after this.
        message->Release();
        return Record(container).bodies.at(0);
    };
    CAppSelectorMessage* selector = CreateSelectorMessageWithValue(core, 0x0D00, 2, 0x8000, 0);
    ASSERT_NE(selector, nullptr);
    selector->SetNormalized();
    selector->SetWord4Bit3(true);
    selector->SetWord4Mode(2);
    const Bytes normalized = expected(selector);
    Sent();
    // The first bool stands for bit 3 of word 4 and the second for bit 2, with the mode last. The
    // text case below sets them the other way round, so a mix-up of the two would show.
    ASSERT_EQ(controller->SendValueEx(0x8000, 3, true, false, 2), QVNS::kResultDone);
    EXPECT_EQ(LastBody(), normalized);

    controller->SetAssignment(Target(kText, 0x0D00, 2));
    CAppTextMessage* text = CreateTextMessageWithText(core, 0x0D00, 2, "go");
    ASSERT_NE(text, nullptr);
    text->SetWord4Bit2(true);
    text->SetWord4Mode(1);
    const Bytes flagged = expected(text);
    Sent();
    ASSERT_EQ(controller->SendTextEx("go", false, true, 1), QVNS::kResultDone);
    EXPECT_EQ(LastBody(), flagged);
}

TEST_F(ControllerTest, AssignmentTakesOneTargetAndTellsTheHandlers)
{
    CController* controller = Create(0, kSelector, 7);
    ASSERT_NE(controller, nullptr);
    controller->AddNotificationHandler(&recorder);
    const size_t pending = core->GetWatchNotifications().GetPendingCount();
    controller->SetAssignment(Target(kSelector, 7, 1));
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"connected 1", "assignment 0"}));
    EXPECT_GT(core->GetWatchNotifications().GetPendingCount(), pending) << "the watchers hear of it";
    EXPECT_EQ(controller->CountDestinationEntries(), 1);
    EXPECT_TRUE(controller->IsDefaultAssignment()) << "kind and parameter are the default ones";

    QVNS::ControllerInfo other = Target(kSelector, 8, 1);
    other.target = remoteB;
    controller->SetAssignment(other);
    EXPECT_EQ(recorder.Take(),
              (std::vector<std::string>{"connected 0", "assignment 5", "connected 1", "assignment 0"}))
        << "the old target goes, the new one is the one destination";
    EXPECT_EQ(controller->CountDestinationEntries(), 1);
    EXPECT_FALSE(controller->IsDefaultAssignment());

    QVNS::ControllerInfo untargeted = Target(kSelector, 9, 0);
    untargeted.target = QVNS::Endpoint();
    controller->SetAssignment(untargeted);
    // No "connected" line appears, as the destination itself is left as it was.
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"assignment 0"});
    EXPECT_EQ(controller->CountDestinationEntries(), 1) << "a null target keeps the destination";

    controller->ResetAssignment();
    // There is no "connected 0" here, in contrast to the reset of a targeted controller in
    // PeersAssignResetAndStartLearn: the assignment had already lost its target when the kept
    // destination was dropped.
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"assignment 5", "assignment 4"}));
    EXPECT_EQ(controller->CountDestinationEntries(), 0);
    EXPECT_EQ(recorder.last, CController::DefaultAssignment(kSelector, 7));
}

TEST_F(ControllerTest, ReportsCountOnlyForTheAssignedParameterOfTheTarget)
{
    CController* controller = Create(0, kSelector, 7);
    ASSERT_NE(controller, nullptr);
    controller->SetAssignment(Target(kSelector, 7, 1));
    controller->AddNotificationHandler(&recorder);
    const uint16_t input = remoteA.number;
    // A selector body is the sub-code, the reference, the flags 0040 (16384), the value 0300 (3),
    // the text length 0300 with "abc", a zero byte and the index 0500 (5). The next four rows each
    // depart from the assignment in one respect and must stay silent. The path row has the length
    // 0500 and the five letters of Fader.
    const struct
    {
        const char* what;
        std::string body;
        std::vector<std::string> heard;
    } rows[] = {
        {"selector of the parameter", "c200 " + Reference(input, kSelector, 7, 1) + " 0040 0300 0300 616263 00 0500",
         {"selector 3 abc 16384 5"}},
        {"another index", "c200 " + Reference(input, kSelector, 7, 2) + " 0040 0300 0300 616263 00 0500", {}},
        {"another parameter", "c200 " + Reference(input, kSelector, 6, 1) + " 0040 0300 0300 616263 00 0500", {}},
        {"another input", "c200 " + Reference(input + 1, kSelector, 7, 1) + " 0040 0300 0300 616263 00 0500", {}},
        {"another kind", "c300 " + Reference(input, kText, 7, 1) + " 2000 0100 34", {}},
        {"the path", "4a00 " + Reference(input, kSelector, 7, 1) + " 0500 4661646572", {"path Fader"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Receive(*controller, remoteA, row.body);
        EXPECT_EQ(recorder.Take(), row.heard);
    }
    controller->SetAssignment(Target(kModifier, 7, 1));
    recorder.Take();
    // Flags 6000 read as 96 and the value 3412 as 0x1234, which is 4660. The handler gets a null
    // text for a modifier.
    Receive(*controller, remoteA,
            "c100 " + Reference(input, kModifier, 7, 1) + " 6000 3412 0008 0000 0000 0000 0000 0000 0000");
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"modifier 4660 (null) 96"});
    controller->SetAssignment(Target(kText, 7, 1));
    recorder.Take();
    // Flags 2000 read as 32, then comes a text of length 1 whose byte 34 is the character 4.
    Receive(*controller, remoteA, "c300 " + Reference(input, kText, 7, 1) + " 2000 0100 34");
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"text 4 32"});

    // A report from the destination kept under a null target counts no more.
    QVNS::ControllerInfo untargeted = Target(kText, 7, 1);
    untargeted.target = QVNS::Endpoint();
    controller->SetAssignment(untargeted);
    recorder.Take();
    Receive(*controller, remoteA, "c300 " + Reference(input, kText, 7, 1) + " 2000 0100 34");
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(ControllerTest, AHandlerRemovingItselfIsCalledOnceAndSkipsNoOther)
{
    CController* controller = Create(0, kSelector, 7);
    ASSERT_NE(controller, nullptr);
    ControllerRecorder second;
    controller->AddNotificationHandler(&recorder);
    controller->AddNotificationHandler(&second);
    recorder.removeFrom = controller;
    // A reset is announced even when the assignment is already the default, so two resets give two
    // lines to a handler that stays.
    controller->ResetAssignment();
    controller->ResetAssignment();
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"assignment 4"});
    EXPECT_EQ(second.Take(), (std::vector<std::string>{"assignment 4", "assignment 4"}));
}

TEST_F(ControllerTest, LearnTakesTheAnnouncedParameterAfterItSettled)
{
    CController* controller = Create(0x2000, kSelector, 7);
    CController* other = Create(0x2000, kSelector, 8);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(other, nullptr);
    controller->AddNotificationHandler(&recorder);
    SentSignals();
    // Only one controller of the device learns at a time, so the second Learn() ends the first.
    // The recorder listens to the second controller alone and hears just its start.
    EXPECT_EQ(other->Learn(), QVNS::kResultDone);
    EXPECT_EQ(controller->Learn(), QVNS::kResultDone);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"learn 1"});
    EXPECT_TRUE(device->IsLearning());
    EXPECT_EQ(core->GetDeviceManager().GetLearningDevice(), device);
    EXPECT_EQ(SentSignals(), (std::vector<std::string>{"12336 1 16385", "12336 0 16385", "12336 1 16384"}))
        << "the other controller's learn ended first";

    // The announcement offers parameter 0x21 with index 3 on endpoint 5 of remoteB's device. The
    // maker travels in the first field of the extra endpoint and ends up in f4.
    auto announce = [&](uint16_t kind, uint16_t maker)
    {
        FromPeer([&](QVG::CQVContainerMessage& c) {
            ASSERT_NE(QVG::AddSMSignal(c, 0, remoteB.id, kSignalLearnAnnouncement, 5, kind, 0x21, 3, "In/Gain",
                                       QVNS::Endpoint(maker, 0, 0, 0, 0)),
                      nullptr);
        });
    };
    announce(kSelector, 0x44);
    EXPECT_TRUE(recorder.Take().empty()) << "within 500 ms of the learn start";
    Advance(501);
    // The flag 0x2000 given at creation makes this controller learn selectors, so a modifier is
    // ignored and learning goes on.
    announce(kModifier, 0x44);
    EXPECT_TRUE(recorder.Take().empty()) << "a kind the flags do not name";
    Advance(600);
    static_cast<void>(device->Tick(Now())); // the device's step (this device is no manager's)
    EXPECT_EQ(SentSignals(), std::vector<std::string>{"12336 1 16384"}) << "the beacon repeats while learning";
    announce(kSelector, 0x44);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"connected 1", "assignment 2", "learn 0"}));
    // Target and parameter come from the announcement. f5 is 0 rather than the default 3, so on
    // and off are sent as the fixed selector values 0xFFFF and 0.
    const QVNS::ControllerInfo info = controller->GetAssignment();
    EXPECT_EQ(info.target, QVNS::Endpoint(remoteB.id, 5));
    EXPECT_EQ(info.f1, kSelector);
    EXPECT_EQ(info.f2, 0x21);
    EXPECT_EQ(info.f3, 3);
    EXPECT_EQ(info.f4, 0x44);
    EXPECT_EQ(info.f5, 0);
    EXPECT_FALSE(device->IsLearning());
    EXPECT_EQ(core->GetDeviceManager().GetLearningDevice(), nullptr);
    EXPECT_EQ(SentSignals(), std::vector<std::string>{"12336 0 16384"});
}

TEST_F(ControllerTest, APeersBeaconLeavesThisHostsLearningControllerInCharge)
{
    CController* controller = Create(0x2000, kSelector, 7);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->Learn(), QVNS::kResultDone);
    CDeviceManager& manager = core->GetDeviceManager();
    // Both a peer's start (1) and its end (0) are tried, since either could replace or clear the
    // manager's learning device if it were taken for this host's own.
    for (uint16_t active : {1, 0})
    {
        SCOPED_TRACE(active);
        QVG::CQVContainerMessage beacon;
        ASSERT_NE(QVG::AddSMSignal(beacon, 0, remoteB.id, kSignalLearnBeacon, active, 0, 0, 0, nullptr,
                                   QVNS::Endpoint(remoteB.id, 0x4000)),
                  nullptr);
        beacon.SetSourceDevice(remoteB.id);
        // The manager is called directly here, so the test itself holds the core's lock around the
        // call.
        core->Lock();
        manager.HandlePortMessage(PortRoute::SystemBroadcast, beacon, *beacon.GetMessages().GetFirst(),
                                  nullptr);
        core->Unlock();
        EXPECT_EQ(manager.GetLearningDevice(), device);
        EXPECT_TRUE(device->IsLearning());
    }
}

TEST_F(ControllerTest, PeersAssignResetAndStartLearn)
{
    CController* first = Create(0, kModifier, 1);
    CController* second = Create(0, kModifier, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->AddNotificationHandler(&recorder);
    const QVNS::ControllerInfo info = Target(kModifier, 0x30, 0);
    auto assign = [&](uint16_t operation, uint16_t id, const QVNS::ControllerInfo& record)
    {
        FromPeer([&](QVG::CQVContainerMessage& c) {
            ASSERT_NE(QVG::AddSMDAssignController(c, device->GetIdentity(), operation, id, record), nullptr);
        });
    };
    assign(QVG::CQVMessage_SM_D_AssignController::kAssign, 0x4000, info);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"connected 1", "assignment 3"}));
    EXPECT_EQ(first->GetAssignment(), info);
    assign(QVG::CQVMessage_SM_D_AssignController::kAssign, 0x4000, QVNS::ControllerInfo());
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"connected 0", "assignment 5", "assignment 4"}))
        << "an empty assignment resets";
    assign(QVG::CQVMessage_SM_D_AssignController::kAssign, 0x4000, info);
    assign(QVG::CQVMessage_SM_D_AssignController::kUnassign, 0x4000, info);
    EXPECT_EQ(recorder.Take().back(), "assignment 4");
    second->SetAssignment(info);
    assign(QVG::CQVMessage_SM_D_AssignController::kUnassignAll, 0, QVNS::ControllerInfo());
    EXPECT_EQ(second->GetAssignment(), CController::DefaultAssignment(kModifier, 2));
    // The first controller is already back at its defaults, yet unassign-all resets it once more.
    // That makes the single line expected below; neither 0x4009, which was not created, nor
    // 0x0001, an ID in the outputs' range, adds another.
    assign(QVG::CQVMessage_SM_D_AssignController::kAssign, 0x4009, info);
    assign(QVG::CQVMessage_SM_D_AssignController::kAssign, 0x0001, info);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"assignment 4"}) << "unknown IDs change nothing";

    FromPeer([&](QVG::CQVContainerMessage& c) { ASSERT_NE(QVG::AddSMLearn(c, device->GetIdentity(), 1, 0x4000), nullptr); });
    EXPECT_TRUE(device->IsLearning());
    // Stopping needs no controller ID: with 0 the learning controller is ended all the same.
    FromPeer([&](QVG::CQVContainerMessage& c) { ASSERT_NE(QVG::AddSMLearn(c, device->GetIdentity(), 0, 0), nullptr); });
    EXPECT_FALSE(device->IsLearning());
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"learn 1", "learn 0"}));
}

TEST_F(ControllerTest, SetupRecordsCollectAndRestoreTheAssignment)
{
    CController* controller = Create(0, kSelector, 7);
    CController* excluded = Create(0, kSelector, 8);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(excluded, nullptr);
    // An excluded controller is left out of the collected data and untouched by a restore, so the
    // size below is that of one record although two controllers exist.
    excluded->SetSnapshotExcluded(true);
    QVNS::ControllerInfo info = Target(kSelector, 0x0102, 3);
    info.f4 = 0xA1A2;
    info.f5 = 2;
    info.f6 = 0x0506;
    info.f7 = 0x0708;
    info.f8 = 0xB1B2;
    controller->SetAssignment(info);
    excluded->SetAssignment(info);
    ASSERT_EQ(device->GetSetupDataSize(), kSetupControllerRecordSize);
    // The length field leaves out the marker and itself: 34 bytes in all less 3 gives 0x1F. Words
    // are stored low byte first, so the ID 0x4000 reads 0040 and f2, 0x0102, reads 0201.
    Bytes image(kSetupControllerRecordSize);
    ASSERT_EQ(device->GetSetupData(image.data(), static_cast<uint32_t>(image.size())), 0);
    // C0, the length 0x1F, version 1, the ID, then the record with F4 behind F7.
    EXPECT_EQ(image, Hex("c0 1f00 01 0040 0e00 0500 00010000 0000 0300 0200 0201 0300 0200 0605 0807 a2a1 b2b1"));

    controller->AddNotificationHandler(&recorder);
    controller->ResetAssignment();
    excluded->ResetAssignment();
    recorder.Take();
    EXPECT_EQ(device->RestoreSetupData(image.data(), static_cast<uint32_t>(image.size())), 0)
        << "the outputs' walk stops at once, the controllers' applies it";
    EXPECT_EQ(controller->GetAssignment(), info);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"connected 1", "assignment 6"}));

    // Byte 4 is the low byte of the ID, behind the marker, two length bytes and the version.
    image[4] = 0x01; // controller 0x4001: excluded, its record skipped
    EXPECT_EQ(device->RestoreSetupData(image.data(), static_cast<uint32_t>(image.size())), 0);
    EXPECT_EQ(excluded->GetAssignment(), CController::DefaultAssignment(kSelector, 8));
    // No controller has the ID 0x4009. Unlike the excluded one, which is skipped with result 0,
    // this is reported as an error.
    image[4] = 0x09;
    EXPECT_EQ(device->RestoreSetupData(image.data(), static_cast<uint32_t>(image.size())), kSetupUnknownObject);
}

TEST_F(ControllerTest, RemovingTheControllersEndsTheirLearn)
{
    CController* controller = Create(0x2000, kSelector, 7);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->Learn(), QVNS::kResultDone);
    // Learning is not stopped first. The removal itself has to end it and clear the manager's
    // learning device, or the manager would keep a device that has nothing left to learn with.
    device->RemoveAllControllers();
    EXPECT_FALSE(device->IsLearning());
    EXPECT_EQ(device->GetControllerCount(), 0);
    EXPECT_EQ(core->GetDeviceManager().GetLearningDevice(), nullptr);
}

} // namespace
} // namespace test
} // namespace QVMOXI
