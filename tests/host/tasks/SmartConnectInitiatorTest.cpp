// The initiator of a smart-connect session against a scripted target: the
// request's bytes, the states its handler hears and the end by time-out.

#include "host/devices/RemoteDevice.h"
#include "host/tasks/SmartConnectTasks.h"
#include "net/wire/AppMessages.h"
#include "net/wire/ContainerBuilders.h"
#include "tests/host/core/CoreTestSupport.h"
#include "tests/host/tasks/DeclaredProxyFixture.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using QVNS::DeviceID;

// Each call becomes one string, "user value: state session value", so a whole run compares as a
// list. The reply's block has another order, session, state, value: {0x0042, 129, 9} is logged as
// "7: 129 66 9".
class StateLog final : public QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler
{
  public:
    void OnRemoteDevice_SmartConnect_Return(QVNS::IAsync* request, uint32_t state, uint16_t session,
                                            uint16_t value) override
    {
        lines.push_back(std::to_string(request->GetUserData()) + ": " + std::to_string(state) + " " +
                        std::to_string(session) + " " + std::to_string(value));
        // State 0 reports the opening, so the cancel waits for the call that ends the session and
        // runs while the task is still inside that call.
        if (cancelWith != nullptr && state != 0)
            static_cast<void>(cancelWith->CancelAsync(request));
    }
    std::vector<std::string> lines;
    QVNS::IMOXI* cancelWith = nullptr; // cancels the session from inside its last call
};

class SmartConnectInitiatorTest : public DeclaredProxyFixture
{
  protected:
    /** The last plain APP message sent: its body and TID field. */
    Bytes LastRequestBody()
    {
        // Searches from the newest message back. The index is compared before it is decremented,
        // so the body sees size - 1 down to 0 and the unsigned value does not wrap into it.
        for (size_t i = link.sent.size(); i-- > 0;)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            if (const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(container.GetMessages().GetFirst()))
            {
                // A side effect the caller relies on: destination tells something only after this
                // method has found a message. A container without destinations resets it to a
                // default endpoint, so no older value lingers.
                destination = container.GetDestinations().GetCount() != 0 ? container.GetDestinations().GetAt(0)
                                                                           : QVNS::Endpoint();
                return Bytes(app->GetBody(), app->GetBody() + app->GetBodyLength());
            }
        }
        return Bytes();
    }
    /** A target reply with tid from source carrying (status, block words). */
    void Reply(uint16_t tid, uint16_t status, std::initializer_list<uint16_t> block, const DeviceID* source = nullptr)
    {
        Bytes body = {97, 0};
        const Bytes rest = Words({status});
        body.insert(body.end(), rest.begin(), rest.end());
        const Bytes words = Words(block);
        body.insert(body.end(), words.begin(), words.end());
        QVG::CQVContainerMessage container;
        container.SetFlags(0x3784);
        container.SetSourceDevice(source != nullptr ? *source : target);
        // A failed ASSERT leaves only Reply; the calling test runs on.
        ASSERT_EQ(container.SetDestinationEndpoint(QVNS::Endpoint(core->GetOwnDeviceID(), 0)), QVNS::kResultDone);
        uint8_t* out = nullptr;
        // The reply is added with room for the whole body and out is pointed at that room, so the
        // bytes must be copied in before the container is delivered.
        ASSERT_NE(QVG::AddAPPGenericReply(container, tid, static_cast<uint16_t>(body.size()), false, false, &out),
                  nullptr);
        std::memcpy(out, body.data(), body.size());
        link.Deliver(container);
        EventStep();
    }
    static uint16_t TID(QVNS::IAsync* request)
    {
        // Casts across from the handle's interface to the task class; a null handle or one of
        // another class gives 0.
        const auto* task = dynamic_cast<CTaskSmartConnectInitiator*>(request);
        return task != nullptr ? task->GetTID() : 0;
    }
    QVNS::IAsync* Start(uint32_t userValue)
    {
        // The array ends when Start returns, so nothing may keep a pointer to it.
        const QVNS::SmartConnectItem items[] = {{DeviceID(14, 7, 0x0102, 3)}, {DeviceID(1, 2, 0x00030004, 5)}};
        return proxy->SmartConnect(2, items, &log, userValue);
    }

    const DeviceID& target = recorder;
    QVNS::Endpoint destination;
    StateLog log;
};

TEST_F(SmartConnectInitiatorTest, TheRequestCarriesItsTIDAndItemsToEndpointZero)
{
    QVNS::IAsync* request = Start(7);
    ASSERT_NE(request, nullptr);
    StepFor(40);
    const uint16_t tid = TID(request);
    // Four words come first: 97, 0, the TID and the item count. Each item then takes ten bytes:
    // maker, model, the device number with its low word first, and the sub-device. So 0x00030004
    // appears as 04 00 03 00, and two items make 8 + 20 = 28 bytes.
    const Bytes expected = {97, 0, 0x00, 0x00, static_cast<uint8_t>(tid), static_cast<uint8_t>(tid >> 8),
                            0x02, 0x00,
                            0x0E, 0x00, 0x07, 0x00, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00,
                            0x01, 0x00, 0x02, 0x00, 0x04, 0x00, 0x03, 0x00, 0x05, 0x00};
    EXPECT_EQ(LastRequestBody(), expected);
    EXPECT_EQ(destination, QVNS::Endpoint(target, 0));
    // A count without items and a missing handler are both refused with a null handle.
    EXPECT_EQ(proxy->SmartConnect(1, nullptr, &log, 0), nullptr);
    EXPECT_EQ(proxy->SmartConnect(0, nullptr, nullptr, 0), nullptr);
    {
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        proxy->SetStatus(CRemoteDevice::kStatusLost);
    }
    // Counted after the first request has gone out, so any growth could come only from a call that
    // should have been refused.
    const size_t sent = link.sent.size();
    EXPECT_EQ(proxy->SmartConnect(0, nullptr, &log, 0), nullptr) << "a lost device";
    StepFor(40);
    EXPECT_EQ(link.sent.size(), sent);
}

// Of the seven replies only two may reach the handler: the opening, with session 0x0042 = 66, and
// the close of that same session. The final 61 seconds would add a time-out line if the task were
// still waiting.
TEST_F(SmartConnectInitiatorTest, TheHandlerHearsTheOpenedSessionAndItsCloseOnly)
{
    QVNS::IAsync* request = Start(7);
    ASSERT_NE(request, nullptr);
    StepFor(40);
    const uint16_t tid = TID(request);
    const DeviceID stranger(14, 1, 0x78, 0);
    Reply(tid, 129, {0x0042, 0, 0}, &stranger); // not the target
    const DeviceID sibling(target.maker, target.model, target.device,
                           static_cast<uint16_t>(target.subDevice + 1));
    Reply(tid, 129, {0x0042, 0, 0}, &sibling);   // another device of its root
    Reply(tid, 0x82, {0});                       // a peer's status
    Reply(tid, 129, {0x0042, 0, 0});             // opened
    Reply(tid, 129, {0x0043, 129, 5});           // another session
    Reply(tid, 129, {0x0042, 129, 9});           // closed with result 9
    Reply(tid, 129, {0x0042, 130, 0});           // after the end
    StepFor(61000);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"7: 0 66 0", "7: 129 66 9"}));
}

// The handler cancels the session while being told of its close. A second finish from that cancel,
// or a time-out in the 61 seconds after it, would show as a third line.
TEST_F(SmartConnectInitiatorTest, ACancelFromInsideTheCloseCallsNothingAgain)
{
    log.cancelWith = core;
    QVNS::IAsync* request = Start(7);
    ASSERT_NE(request, nullptr);
    StepFor(40);
    const uint16_t tid = TID(request);
    Reply(tid, 129, {0x0042, 0, 0});
    Reply(tid, 129, {0x0042, 129, 9});
    StepFor(61000);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"7: 0 66 0", "7: 129 66 9"}));
}

// The two steps bracket the limit: 59000 ms after the opening nothing has been added, 61000 ms
// after it the end is there. Session 0x0011 = 17 comes from the opening reply, since no later
// message repeats it.
TEST_F(SmartConnectInitiatorTest, NoCloseInSixtySecondsEndsWith130AndTheKeptSession)
{
    QVNS::IAsync* request = Start(3);
    ASSERT_NE(request, nullptr);
    StepFor(40);
    Reply(TID(request), 129, {0x0011, 0, 0});
    StepFor(59000);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"3: 0 17 0"}));
    StepFor(2000);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"3: 0 17 0", "3: 130 17 0"}));
}

} // namespace
} // namespace test
} // namespace QVMOXI
