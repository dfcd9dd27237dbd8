// The host's own device on a connected core (driven clock, fake link): its
// Mirror endpoints echo messages to their sender, and the system signals that
// reach it go to the application's system-signal handlers or, as watch
// notifications, to the host-wide watch handlers by their kind mask.

#include "host/core/MOXISignalHandlers.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/LocalDevice.h"
#include "host/messages/AppMessage.h"
#include "host/messages/IBaseMessage.h"
#include "host/tasks/MOXIDevice.h"
#include "net/wire/ContainerBuilders.h"
#include "tests/host/core/CoreTestSupport.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

// Lowercase hex without prefix or leading zeros, as the expected lines are written: 300 gives
// "12c", 0 gives "0". Eight digits and the terminator fit the buffer.
std::string Hex(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

/** Every call of both handler kinds, as lines. */
struct Heard final : QVNS::IMOXI_SystemSignal_NotificationHandler, QVNS::IMOXI_WatchNotificationHandler
{
    // The code, target number and source device are in hex, the four values in decimal, and a null
    // text becomes "-". Example: "signal 1234 1,2,3,4 hi target 21 from 77".
    void OnSystemSignal(QVNS::IMOXI*, uint16_t code, uint16_t v1, uint16_t v2, uint16_t v3, uint16_t v4,
                        const char* text, const QVNS::Endpoint* target, const QVNS::Endpoint* source) override
    {
        lines.push_back("signal " + Hex(code) + " " + std::to_string(v1) + "," + std::to_string(v2) + "," +
                        std::to_string(v3) + "," + std::to_string(v4) + " " + (text != nullptr ? text : "-") +
                        " target " + Hex(target->number) + " from " + Hex(source->id.device));
    }
    // Logs the length and the first byte, which is read only if there is one. The bytes AB CD with
    // code 0x4321 give "binary 4321 2 ab from 77".
    void OnBinarySystemSignal(QVNS::IMOXI*, uint32_t code, const uint8_t* data, uint16_t length,
                              const QVNS::Endpoint* source) override
    {
        lines.push_back("binary " + Hex(code) + " " + std::to_string(length) + " " +
                        (length != 0 ? Hex(data[0]) : "-") + " from " + Hex(source->id.device));
    }
    // Names the device as well as the value, so the tests also see which device the notification
    // is about.
    void OnWatch_DestinationChange(QVNS::IMOXI*, const QVNS::DeviceID& device, uint16_t value) override
    {
        lines.push_back("destinations " + Hex(value) + " of " + Hex(device.device));
    }
    void OnWatch_SourceChange(QVNS::IMOXI*, const QVNS::DeviceID&, uint16_t value) override
    {
        lines.push_back("sources " + Hex(value));
    }
    // The controller comes as an endpoint; the expected lines show the value of the notification
    // as its number and the sender as its device.
    void OnWatch_ControllerAssignmentChange(QVNS::IMOXI*, const QVNS::Endpoint& controller) override
    {
        lines.push_back("controller " + Hex(controller.number) + " of " + Hex(controller.id.device));
    }
    void OnWatch_SmartConnectOpenSession(QVNS::IMOXI*, const QVNS::DeviceID&, uint16_t value) override
    {
        lines.push_back("session opened " + Hex(value));
    }
    void OnWatch_SmartConnectOperationCompleted(QVNS::IMOXI*, const QVNS::DeviceID&, uint16_t value) override
    {
        lines.push_back("operation completed " + Hex(value));
    }
    void OnWatch_PropertyChanged(QVNS::IMOXI*, const QVNS::DeviceID&, uint16_t code) override
    {
        lines.push_back("property " + Hex(code));
    }

    std::vector<std::string> lines;
};

// The tests put containers from a peer on the link with Signal and SendToMirror, then look at the
// lines in heard or at what the core sent in return.
class MOXIDeviceTest : public CoreFixture
{
  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        // Read after ConnectHost, which gives the device its identity. Signal and SendToMirror
        // address whatever own holds at the time.
        own = core->GetOwnDeviceID();
        ASSERT_FALSE(own.IsNull());
    }
    /** A signal from the peer to the own device (directed) or to every device. */
    void Signal(uint16_t code, uint16_t v1, uint16_t v2, uint16_t v3, bool directed = true,
                const char* text = nullptr)
    {
        // The fourth value is fixed at 4 and the target at number 0x21 of the peer, which is where
        // "4" and "target 21" in the expected lines come from.
        QVG::CQVContainerMessage container;
        const QVNS::Endpoint target(peer, 0x21);
        ASSERT_NE(directed ? QVG::AddSMSignalTo(container, 0, peer, own, code, v1, v2, v3, 4, text, target)
                           : QVG::AddSMSignal(container, 0, peer, code, v1, v2, v3, 4, text, target),
                  nullptr);
        link.Deliver(container);
        // No separate notification call is needed: the signal handlers have run when this step
        // returns.
        EventStep();
    }
    /** A modifier message from sender to the own device's Mirror input. */
    void SendToMirror(const QVNS::Endpoint& sender, uint16_t value)
    {
        QVNS::IModifierMessage* modifier = core->CreateModifierMessageWithShortValue(0xD000, 0, value, 0);
        // The application's interface cannot write itself into a container; the class behind it
        // can.
        auto* message = dynamic_cast<CBaseAppMessage*>(modifier);
        ASSERT_NE(message, nullptr);
        QVG::CQVContainerMessage container;
        container.SetFlags(0x3784);
        container.SetSource(sender);
        ASSERT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
        ASSERT_EQ(container.AddDestination(QVNS::Endpoint(own, 0)), QVNS::kResultDone);
        uint16_t size = 0;
        ASSERT_TRUE(message->AppendToContainer(container, size));
        // Released only after its content is in the container, which is then delivered without it.
        message->Release();
        link.Deliver(container);
        EventStep();
    }
    /** The containers sent from index from that carry modifier messages (APP number 2). */
    std::vector<SentContainer> SentMessages(size_t from)
    {
        // Starting at from leaves out what was sent earlier, so a test notes link.sent.size()
        // before it acts.
        std::vector<SentContainer> found;
        for (size_t i = from; i < link.sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            SentContainer sent = Record(container);
            // The mask ignores the two bits 0x00C0 of the code: 0x3702, 0x3742, 0x3782 and 0x37C2
            // all count. Containers without a message are skipped before codes[0] is read.
            if (!sent.codes.empty() && (sent.codes[0] & 0xFF3F) == 0x3702)
                found.push_back(sent);
        }
        return found;
    }

    // Not constant, as the last test points it at another local device.
    QVNS::DeviceID own;
    // Its device number 0x77 is the "77" in the expected lines.
    const QVNS::DeviceID peer{14, 1, 0x77, 0};
    Heard heard;
};

TEST_F(MOXIDeviceTest, TheMirrorSendsAMessageBackToItsSenderSwitchingItsDestination)
{
    const QVNS::Endpoint first(peer, 3);
    // Differs from the first sender in both device and number, so an echo to the old destination
    // would be noticed.
    const QVNS::Endpoint second(QVNS::DeviceID(14, 1, 0x78, 0), 1);
    size_t before = link.sent.size();
    SendToMirror(first, 0x1234);
    std::vector<SentContainer> back = SentMessages(before);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].source, QVNS::Endpoint(own, 0));
    EXPECT_EQ(back[0].destinations, std::vector<QVNS::Endpoint>{first});
    // Copied, because back is replaced by the second echo before the two bodies are compared.
    const Bytes echoed = back[0].bodies[0];

    before = link.sent.size();
    SendToMirror(second, 0x1234);
    back = SentMessages(before);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].destinations, std::vector<QVNS::Endpoint>{second});
    EXPECT_EQ(back[0].bodies[0], echoed); // unchanged
    // Held while the core's own objects are read directly; both messages have been handled before
    // it is taken.
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    QVNS::IOutput* mirror = core->GetMOXIDevice().GetMirrorOutput();
    ASSERT_NE(mirror, nullptr);
    // One, not two: the second sender has replaced the first as destination instead of being added
    // to it.
    EXPECT_EQ(mirror->GetDestinationCount(), 1);
}

TEST_F(MOXIDeviceTest, SignalsReachTheApplicationUnlessTheStackKeepsThem)
{
    core->AddSystemSignalHandler(&heard);
    struct Case
    {
        uint16_t code;
        bool directed;
        std::vector<std::string> expected;
    };
    // The common end of an expected line; the "signal" and code in front of it come from the case.
    const std::string heardLine = " 1,2,3,4 hi target 21 from 77";
    // Code 0x1234 must arrive whether it is addressed to the own device or to all. For the other
    // codes the empty list means that the application hears nothing.
    const std::vector<Case> cases = {
        {0x1234, true, {"signal 1234" + heardLine}},
        {0x1234, false, {"signal 1234" + heardLine}},
        {0x2020, true, {}}, {0x2031, true, {}}, {0x2032, true, {}}, {0x2203, false, {}}, {0x3030, false, {}},
        {0x3210, true, {}}, {0x5201, true, {}}, {0x5208, true, {}}, {0x9202, true, {}}, {0x9209, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Hex(c.code) + (c.directed ? " directed" : " to all"));
        heard.lines.clear();
        Signal(c.code, 1, 2, 3, c.directed, "hi");
        EXPECT_EQ(heard.lines, c.expected);
    }
    // Binary signals too; a removed handler hears nothing.
    heard.lines.clear();
    QVG::CQVContainerMessage container;
    const uint8_t bytes[] = {0xAB, 0xCD};
    ASSERT_NE(QVG::AddSMBinarySignalTo(container, 0, peer, own, 0x4321, bytes, sizeof bytes), nullptr);
    link.Deliver(container);
    EventStep();
    // Removed before the last signal, so the line of the binary signal must be the only one left.
    core->RemoveSystemSignalHandler(&heard);
    Signal(0x1234, 1, 2, 3);
    EXPECT_EQ(heard.lines, std::vector<std::string>{"binary 4321 2 ab from 77"});
}

TEST_F(MOXIDeviceTest, WatchNotificationsReachTheWatchHandlersByTheirKind)
{
    struct Case
    {
        const char* name;
        // Selects the kinds the handler wants. In these cases bit 0x01 covers types 0 and 1, 0x02
        // type 2, 0x04 type 3, 0x08 type 4 and 0x10 type 5.
        uint16_t mask;
        uint16_t type;
        uint16_t value;
        // Matters for type 4: there value selects the call, 0 for opened and 1 for completed, and
        // third is the number handed to the handler.
        uint16_t third;
        std::vector<std::string> expected;
    };
    // Type 0 reports ffff whatever its value, here 7, while type 1 passes its count on. Type 1
    // under mask 0x10 gives nothing, because its bit 0x01 is not set, and type 6 gives nothing
    // even with mask 0xFF.
    const std::vector<Case> cases = {
        {"every destination", 0x01, 0, 7, 0, {"destinations ffff of 77"}},
        {"destination count", 0x01, 1, 3, 0, {"destinations 3 of 77"}},
        {"sources", 0x02, 2, 5, 0, {"sources 5"}},
        {"controller", 0x04, 3, 0x4001, 0, {"controller 4001 of 77"}},
        {"session opened", 0x08, 4, 0, 9, {"session opened 9"}},
        {"operation completed", 0x08, 4, 1, 9, {"operation completed 9"}},
        {"other smart-connect value", 0x08, 4, 2, 9, {}},
        {"property", 0x10, 5, 300, 0, {"property 12c"}},
        {"unknown type", 0xFF, 6, 1, 0, {}},
        {"kind outside the mask", 0x10, 1, 3, 0, {}},
        {"mask 0", 0x00, 5, 300, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Registered for one case and removed at its end, so the mask of one case cannot let
        // through a notification in the next.
        core->AddWatchNotificationHandler(c.mask, &heard);
        heard.lines.clear();
        Signal(0x9204, c.type, c.value, c.third);
        EXPECT_EQ(heard.lines, c.expected);
        core->RemoveWatchNotificationHandler(&heard);
    }
    // Watch notifications are no system signals.
    core->AddSystemSignalHandler(&heard);
    // The same notification that gave "property 12c" above now meets a system-signal handler alone
    // and must leave no line.
    heard.lines.clear();
    Signal(0x9204, 5, 300, 0);
    EXPECT_TRUE(heard.lines.empty());
    core->RemoveSystemSignalHandler(&heard);
}

TEST_F(MOXIDeviceTest, AResetGivesTheNewOwnDeviceItsMirror)
{
    // Held for the whole test, which reads the core's objects as SetUp left them and runs no
    // steps.
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    CMOXIDevice& moxi = core->GetMOXIDevice();
    ASSERT_NE(moxi.GetDevice(), nullptr);
    EXPECT_EQ(moxi.GetDevice()->GetDeviceID(), own);
    QVNS::IOutput* mirror = moxi.GetMirrorOutput();
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(std::string(mirror->GetBaseOutput()->GetName().GetText()), "Mirror");
    // Input 0 is the one SendToMirror addresses, so the echo test depends on it.
    ASSERT_NE(moxi.GetDevice()->GetInput(0), nullptr);
    EXPECT_EQ(std::string(moxi.GetDevice()->GetInput(0)->GetName().GetText()), "Mirror");
}


TEST_F(MOXIDeviceTest, ARemovedDeviceSignalAcknowledgesTheFlowToTheDeviceAgain)
{
    QVNS::ILocalDevice* device = core->CreateLocalDevice(2, 0x43, false, false, 0, "Deck");
    ASSERT_NE(device, nullptr);
    // Number 0 again, since that is where SendToMirror sends its message.
    ASSERT_NE(device->CreateInput(0, "In", QVNS::SectionID()), nullptr);
    const QVNS::DeviceID identity = device->GetDeviceID();
    {
        // The inner block gives the lock back before messages are delivered and steps run.
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        core->GetFlowControl().SetIncomingWindow(500);
    }
    // A flow-controlled message from the peer to the device, acknowledged in the steps.
    own = identity;
    SendToMirror(QVNS::Endpoint(peer, 2), 0x10);
    // Gives the regular acknowledgement time to go out, so that it lies before the index taken
    // below and is not counted.
    RunFor(400);
    // Counts containers from this device whose first code is 0x3708, apart from the bits 0x00C0,
    // and whose sole destination is number 0 of the peer. The message came from number 2, so the
    // acknowledgement does not go to the sending endpoint.
    auto acknowledgements = [&](size_t from) {
        size_t n = 0;
        for (size_t i = from; i < link.sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            const SentContainer sent = Record(container);
            if (sent.source.id == identity && !sent.codes.empty() && (sent.codes[0] & 0xFF3F) == 0x3708 &&
                sent.destinations == std::vector<QVNS::Endpoint>{QVNS::Endpoint(peer, 0)})
                ++n;
        }
        return n;
    };
    const size_t before = link.sent.size();
    Signal(0x3210, 0, 0, 0); // to the device (own names it now)
    EXPECT_EQ(acknowledgements(before), 1u);
    Signal(0x3210, 0, 0, 0, false); // to every device: the own device keeps it
    // Counted from the same index as before, so 2 means one more acknowledgement for the signal to
    // every device.
    EXPECT_EQ(acknowledgements(before), 2u);
}

} // namespace
} // namespace test
} // namespace QVMOXI
