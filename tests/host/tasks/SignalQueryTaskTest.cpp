// Questions by system signal on a connected core with a driven clock and a
// fake link: what each query sends, the answers it takes and those it drops,
// resends and time-outs; and the answering walk of the connected-devices
// query over a local device's destination table.

#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/LocalDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "host/tasks/SignalQueryTasks.h"
#include "net/wire/SMControlMessages.h"
#include "tests/host/tasks/RemoteQueryFixture.h"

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

// Only the device and sub-device numbers appear, both in decimal: {14, 3, 0x91, 0} reads "145.0"
// and {14, 1, 0x77, 2} reads "119.2". Two ids that differ only in their first two parts therefore
// look the same in a log line.
std::string Show(const QVNS::DeviceID& id)
{
    return id.IsNull() ? "null" : std::to_string(id.device) + "." + std::to_string(id.subDevice);
}

/** Both kinds of results as lines. */
class QueryLog final : public QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler,
                       public QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler
{
  public:
    void OnRemoteDevice_QueryDestinationCount_Return(QVNS::IAsync* query, uint32_t status, uint16_t objectId,
                                                     uint16_t count) override
    {
        // The order is status, object, count, so "count 129 5 3" is an answer of 3 for object 5. A
        // time-out reads "count 135 0 0", with no object named.
        lines.push_back("count " + std::to_string(status) + " " + std::to_string(objectId) + " " +
                        std::to_string(count));
        CancelIfAsked(query);
    }
    void OnRemoteDevice_QueryConnectedDevices_Return(QVNS::IAsync* query, uint32_t status,
                                                     QVNS::DeviceID answering,
                                                     QVNS::DeviceID connected) override
    {
        lines.push_back("list " + std::to_string(status) + " " + Show(answering) + " " + Show(connected));
        // An item is not the last result, since more may follow for the same query. Cancelling is
        // left for the result that ends the list.
        if (status != QVNS::kAsyncStatusItem)
            CancelIfAsked(query);
    }
    void CancelIfAsked(QVNS::IAsync* query)
    {
        // While cancelWith is null the log only records. The return value is dropped because the
        // tests judge a cancel by the lines it adds or does not add.
        if (cancelWith != nullptr)
            static_cast<void>(cancelWith->CancelAsync(query));
    }
    std::vector<std::string> lines;
    QVNS::IMOXI* cancelWith = nullptr; // cancels the query from inside its last result
};

/** A signal as the link sent it: "<code> <v1>,<v2>,<v3>,<v4> to <device> target <device>". */
struct SentSignal
{
    QVNS::DeviceID source;
    QVNS::DeviceID destination;
    std::string text;
    std::string bytes; // the message's bytes 6 to 15 (signal code, four values) in hex
};

/** Bytes 6 to 15 of message as written on the wire, in hex. */
std::string CodeAndValueBytes(const QVG::CQVMessage_Generic& message)
{
    std::vector<uint8_t> bytes(message.GetSize());
    uint8_t* cursor = bytes.data();
    // The size test must come first: the loop below reads up to index 15, and a shorter message
    // would take it past the end of the vector.
    if (bytes.size() < 16 || !message.Serialize(cursor))
        return "unwritten";
    std::string hex;
    for (size_t i = 6; i < 16; ++i)
    {
        // Two hex digits and the terminating zero.
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
        hex += byte;
    }
    return hex;
}

/** Every system signal of the sent containers from index from. */
std::vector<SentSignal> SentSignals(FakeMessageLink& link, size_t from = 0)
{
    std::vector<SentSignal> signals;
    for (size_t i = from; i < link.sent.size(); ++i)
    {
        QVG::CQVContainerMessage container;
        if (!link.ParseSent(i, container))
            continue;
        // Only the first message of a container is looked at, so a signal behind another message
        // would not be listed.
        const auto* signal =
            dynamic_cast<const QVG::CQVMessage_SM_Signal*>(container.GetMessages().GetFirst());
        // GetAt(0) below stands for the whole destination list, which holds only when there is
        // exactly one entry.
        if (signal == nullptr || container.GetDestinations().GetCount() != 1)
            continue;
        char code[8];
        std::snprintf(code, sizeof code, "%04x", signal->GetSignalCode());
        // The code is shown in hex but the values in decimal: 0x5201 asked about object 0x4005
        // gives "5201 16389,1,0,0 target null".
        signals.push_back(
            {container.GetSource().id, container.GetDestinations().GetAt(0).id,
             std::string(code) + " " + std::to_string(signal->GetValue(0)) + "," +
                 std::to_string(signal->GetValue(1)) + "," + std::to_string(signal->GetValue(2)) + "," +
                 std::to_string(signal->GetValue(3)) + " target " + Show(signal->GetEndpoint().id),
             CodeAndValueBytes(*signal)});
    }
    return signals;
}

class SignalQueryTest : public RemoteQueryFixture
{
  protected:
    /** A signal from source to the host's own device. */
    void Signal(uint16_t code, uint16_t v1, uint16_t v2, uint16_t v3, const QVNS::DeviceID& source,
                const QVNS::DeviceID& target = QVNS::DeviceID())
    {
        // The signal is dispatched before this returns, so a test can check the log on the next
        // line without stepping the clock. The fourth value is fixed at 0, and a default target is
        // a null device.
        QVG::CQVContainerMessage container;
        ASSERT_NE(QVG::AddSMSignalTo(container, 0, source, core->GetOwnDeviceID(), code, v1, v2, v3, 0,
                                     nullptr, QVNS::Endpoint(target, 0)),
                  nullptr);
        link.Deliver(container);
        EventStep();
    }
    /** The signals the host sent to the recorder so far (their bytes 6 to 15 with bytes). */
    std::vector<std::string> Queries(bool bytes = false)
    {
        // The list covers everything sent since the start of the test, so resends and earlier
        // queries count too. The source is checked on every signal, but signals to devices other
        // than the recorder are left out of the result.
        std::vector<std::string> queries;
        for (const SentSignal& each : SentSignals(link))
        {
            EXPECT_EQ(each.source, core->GetOwnDeviceID());
            if (each.destination == recorder)
                queries.push_back(bytes ? each.bytes : each.text);
        }
        return queries;
    }

    // Same device as the recorder, differing only in the sub-device number. The count query must
    // refuse it, while the connected-devices query accepts it.
    const QVNS::DeviceID sub{14, 1, 0x77, 2};
    const QVNS::DeviceID connected1{14, 3, 0x91, 0};
    const QVNS::DeviceID connected2{14, 3, 0x92, 0};
    QueryLog log;
};

struct QueryCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<QVNS::IAsync*(CRemoteDevice&, QueryLog&)> ask;
    std::string sent;
    std::string bytes; // code and values on the wire, little-endian
};

class SignalQueryRequestTest : public SignalQueryTest, public ::testing::WithParamInterface<QueryCase>
{
};

// Each list is compared with exactly one entry, so a second signal sent within the first step
// fails as well. The text checks the parsed values and the bytes check their order on the wire:
// 0x5201 is written 01 52 and 0x4005 is written 05 40.
TEST_P(SignalQueryRequestTest, GoesFromTheOwnDeviceToTheAskedOne)
{
    ASSERT_NE(GetParam().ask(*proxy, log), nullptr);
    StepFor(10);
    EXPECT_EQ(Queries(), std::vector<std::string>{GetParam().sent});
    EXPECT_EQ(Queries(true), std::vector<std::string>{GetParam().bytes});
}

// The three connected-devices questions share one code and differ only in the first value: 0
// without sub-devices, 1 with them, 2 for all. Each pair of adjacent literals joins into 20 hex
// digits, the ten bytes CodeAndValueBytes returns. Object 0x4005 has two different bytes, so
// swapped byte order would show.
INSTANTIATE_TEST_SUITE_P(
    Queries, SignalQueryRequestTest,
    ::testing::Values(
        QueryCase{"DestinationCount",
                  [](CRemoteDevice& p, QueryLog& l) { return p.QueryDestinationCount(0x4005, &l, 0); },
                  "5201 16389,1,0,0 target null",
                  "0152054001000000"
                  "0000"},
        QueryCase{"ConnectedDevices",
                  [](CRemoteDevice& p, QueryLog& l) { return p.QueryConnectedDevices(false, &l, 0); },
                  "5208 0,0,0,0 target null",
                  "0852000000000000"
                  "0000"},
        QueryCase{"ConnectedDevicesWithSubDevices",
                  [](CRemoteDevice& p, QueryLog& l) { return p.QueryConnectedDevices(true, &l, 0); },
                  "5208 1,0,0,0 target null",
                  "0852010000000000"
                  "0000"},
        QueryCase{"ConnectedDevicesAll",
                  [](CRemoteDevice& p, QueryLog& l) { return p.QueryConnectedDevicesAll(&l, 0); },
                  "5208 2,0,0,0 target null",
                  "0852020000000000"
                  "0000"}),
    [](const ::testing::TestParamInfo<QueryCase>& each) { return std::string(each.param.name); });

TEST_F(SignalQueryTest, WithoutHandlerOrForALostDeviceNothingStarts)
{
    EXPECT_EQ(proxy->QueryDestinationCount(1, nullptr, 0), nullptr);
    EXPECT_EQ(proxy->QueryConnectedDevices(true, nullptr, 0), nullptr);
    {
        // The status is changed under the core lock, and the block releases it before the
        // questions are asked.
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        proxy->SetStatus(CRemoteDevice::kStatusLost);
    }
    // A valid handler is passed here, so the lost status alone must make the call return null.
    EXPECT_EQ(proxy->QueryDestinationCount(1, &log, 0), nullptr);
    EXPECT_EQ(proxy->QueryConnectedDevicesAll(&log, 0), nullptr);
    StepFor(10);
    // Null returns alone would not show that nothing was sent, so the link is checked too.
    EXPECT_TRUE(Queries().empty());
}

TEST_F(SignalQueryTest, TheCountAnswerOfTheAskedObjectFromTheAskedDeviceIsTaken)
{
    ASSERT_NE(proxy->QueryDestinationCount(5, &log, 0), nullptr);
    StepFor(10);
    const QVNS::DeviceID stranger{14, 1, 0x78, 0};
    // Each row differs from the good answer in one respect: object, device, sub-device or signal
    // code. They carry count 9 where the good answer carries 3, so a wrongly accepted one could be
    // told apart in the log.
    struct Hostile
    {
        const char* name;
        uint16_t code;
        uint16_t first;
        QVNS::DeviceID source;
    };
    const Hostile hostile[] = {{"another object", 0x9202, 6, recorder},
                               {"another device", 0x9202, 5, stranger},
                               {"a sub-device", 0x9202, 5, sub},
                               {"another answer", 0x9209, 5, recorder}};
    for (const Hostile& each : hostile)
    {
        SCOPED_TRACE(each.name);
        Signal(each.code, each.first, 1, 9, each.source);
        // The query has to stay pending through all the rows, since the good answer further down
        // must still find it.
        EXPECT_TRUE(log.lines.empty());
    }
    {
        SCOPED_TRACE("truncated");
        QVG::CQVContainerMessage container;
        // Code, object and source all match the query, so only the missing end can keep this
        // answer out.
        ASSERT_NE(QVG::AddSMSignalTo(container, 0, recorder, core->GetOwnDeviceID(), 0x9202, 5, 1, 9, 0,
                                     nullptr, QVNS::Endpoint()),
                  nullptr);
        const QVG::BlobRef blob = container.Serialize();
        ASSERT_TRUE(blob);
        // Cuts the last six bytes off the serialized container.
        link.DeliverBytes(std::vector<uint8_t>(blob->GetBytes(), blob->GetBytes() + blob->GetSize() - 6));
        EventStep();
        EXPECT_TRUE(log.lines.empty());
    }
    Signal(0x9202, 5, 1, 3, recorder);
    EXPECT_EQ(log.lines, std::vector<std::string>{"count 129 5 3"});
    Signal(0x9202, 5, 1, 4, recorder); // done: no second result
    // Longer than an unanswered query lasts, so one that was still running would add its time-out
    // line here.
    StepFor(2000);
    EXPECT_EQ(log.lines.size(), 1u);
}

// A first value of 1 brings one device, named by the signal's target, and 0 ends the list. The
// answering device in each line is the signal's source: 0x77 is 119, so the recorder shows as
// 119.0 and its sub-device as 119.2. Unlike the count query, this one takes answers from a
// sub-device of the asked device.
TEST_F(SignalQueryTest, ConnectedDevicesComeOneByOneFromAnySubDeviceThenTheEnd)
{
    ASSERT_NE(proxy->QueryConnectedDevices(true, &log, 0), nullptr);
    StepFor(10);
    const QVNS::DeviceID stranger{14, 1, 0x78, 0};
    Signal(0x9209, 1, 0, 0, recorder, connected1);
    Signal(0x9209, 1, 0, 0, stranger, connected2); // not the asked device: dropped
    Signal(0x9209, 1, 0, 0, sub, connected2);
    Signal(0x9209, 0, 0, 0, recorder);
    Signal(0x9209, 1, 0, 0, recorder, connected1); // done
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"list 2 119.0 145.0", "list 2 119.2 146.0", "list 128 null null"}));
}

TEST_F(SignalQueryTest, ACancelFromInsideTheLastResultCallsNothingAgain)
{
    // From here on the log cancels each query from within its own last callback, while that result
    // is still being delivered.
    log.cancelWith = core;
    ASSERT_NE(proxy->QueryDestinationCount(5, &log, 0), nullptr);
    StepFor(10);
    Signal(0x9202, 5, 1, 3, recorder);
    ASSERT_NE(proxy->QueryConnectedDevices(true, &log, 0), nullptr);
    StepFor(10);
    Signal(0x9209, 0, 0, 0, recorder);
    // Gives a wrongly surviving query time to report. A second callback would show as an extra
    // line, such as status 132 for a cancel or 135 for a time-out.
    StepFor(2000);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"count 129 5 3", "list 128 null null"}));
}

// Both count queries ask about object 5, so only the source of an answer can tell them apart. The
// answers arrive in the reverse order of the questions, which rules out matching by age.
TEST_F(SignalQueryTest, EachAnswerReachesTheQueryOfItsOwnDevice)
{
    RemoteDeviceDeclaration other;
    other.identity = QVNS::DeviceID{14, 3, 0x55, 0};
    QVNS::ObjectRef<CRemoteDevice> second;
    {
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        second =
            QVNS::ObjectRef<CRemoteDevice>::Adopt(core->GetRemoteDevices().NewDeclaredRemoteDevice(other));
    }
    ASSERT_TRUE(second);
    QueryLog otherLog;
    ASSERT_NE(proxy->QueryDestinationCount(5, &log, 0), nullptr);
    class Names final : public QVNS::IRemoteDevice_GetName_AsyncReturnHandler
    {
      public:
        // The callback is empty because this query only has to be pending between the other two.
        void OnRemoteDevice_GetName_Return(QVNS::IAsync*, uint32_t, uint32_t, const char*) override {}
    } names;
    QVNS::IAsync* between = proxy->GetNameAsync(1, &names, 0); // another task between the two
    ASSERT_NE(between, nullptr);
    ASSERT_NE(second->QueryDestinationCount(5, &otherLog, 0), nullptr);
    StepFor(10);
    Signal(0x9202, 5, 1, 7, other.identity);
    Signal(0x9202, 5, 1, 2, recorder);
    EXPECT_EQ(log.lines, std::vector<std::string>{"count 129 5 2"});
    EXPECT_EQ(otherLog.lines, std::vector<std::string>{"count 129 5 7"});
    EXPECT_TRUE(core->CancelAsync(between)); // before its handler goes
    // Declared before otherLog and names, second would otherwise be destroyed after them.
    second.Reset();
}

// An unanswered query is sent again once after 500 ms and then gives up. The clock stands at 610
// ms when the two sends are counted and at 1410 ms when status 135 is expected.
TEST_F(SignalQueryTest, OneResendThenTimeOutAndEveryItemRestartsTheWait)
{
    ASSERT_NE(proxy->QueryDestinationCount(5, &log, 0), nullptr);
    StepFor(10);
    StepFor(600);
    EXPECT_EQ(Queries().size(), 2u); // the resend after 500 ms
    StepFor(800);
    EXPECT_EQ(log.lines, std::vector<std::string>{"count 135 0 0"});

    log.lines.clear();
    ASSERT_NE(proxy->QueryConnectedDevicesAll(&log, 0), nullptr);
    // Five waits of 400 ms make 2000 ms, more than the 1410 ms within which the unanswered query
    // above had ended. The list survives only because each item starts the wait afresh.
    for (int i = 0; i < 5; ++i) // 2 s of items 400 ms apart: no time-out
    {
        StepFor(400);
        Signal(0x9209, 1, 0, 0, recorder, connected1);
    }
    EXPECT_EQ(log.lines.size(), 5u);
    StepFor(1500);
    // Five items and the closing time-out. The assertion also guards the call to back() below.
    ASSERT_EQ(log.lines.size(), 6u);
    EXPECT_EQ(log.lines.back(), "list 135 null null");
}

TEST_F(SignalQueryTest, WithoutRetryAQueryWaitsUntilCancelled)
{
    core->SetDeviceInfoRetry(false);
    QVNS::IAsync* asked = proxy->QueryConnectedDevices(false, &log, 0);
    ASSERT_NE(asked, nullptr);
    // Far beyond the usual time-out. StepFor clears the proxy's missed count at each step, so the
    // silence does not count against the device during the wait.
    StepFor(10000);
    EXPECT_EQ(Queries().size(), 1u);
    EXPECT_TRUE(log.lines.empty());
    // No step follows the cancel, so the handler must have been called with status 132 by the time
    // CancelAsync returns.
    EXPECT_TRUE(core->CancelAsync(asked));
    EXPECT_EQ(log.lines, std::vector<std::string>{"list 132 null null"});
}

// --- The answering walk -------------------------------------------------------------------

class ConnectedDevicesWalkTest : public CoreFixture
{
  protected:
    // The roles are reversed here: the host's own device is asked and must answer. The cast gives
    // access to the destination table, which the tests reach through CBaseLocalDevice.
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        device = core->CreateLocalDevice(2, 0x43, false, false, 0, "Deck");
        ASSERT_NE(device, nullptr);
        local = dynamic_cast<CBaseLocalDevice*>(device);
        ASSERT_NE(local, nullptr);
    }
    /** n destinations on fresh outputs (32 each), to devices 0x100 + i. */
    void AddDestinations(uint16_t n)
    {
        QVNS::IOutput* output = nullptr;
        for (uint16_t i = 0; i < n; ++i)
        {
            // A new output is opened at every 32nd destination. For n = 60 that happens at i = 0
            // and i = 32, giving outputs with 32 and 28 destinations.
            if (i % 32 == 0)
                output = device->CreateOutput(0, "Out", QVNS::SectionID());
            // A failed assertion leaves only this helper, not the calling test, which then goes on
            // with fewer destinations.
            ASSERT_NE(output, nullptr);
            ASSERT_EQ(output->AddDestination(QVNS::Endpoint(14, 3, 0x100u + i, 0, 1)), 0);
        }
    }
    /** Marks the devices of numbers unreachable. */
    void MakeUnreachable(std::initializer_list<uint32_t> numbers)
    {
        // Held over the whole loop, because the test changes the table from outside the core's own
        // steps.
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        for (uint32_t number : numbers)
            ASSERT_TRUE(local->GetDestinationTable().MarkUnreachable(QVNS::DeviceID(14, 3, number, 0)));
    }
    /** The peer asks with value; the steps run every step ms for ms. */
    std::vector<std::string> Ask(uint16_t value, uint32_t ms, uint32_t step = 40)
    {
        // Taken before the question is delivered, so a second Ask in the same test returns only
        // its own answers.
        const size_t from = link.sent.size();
        QVG::CQVContainerMessage container;
        // EXPECT rather than ASSERT, since the fatal form needs a function that returns void.
        EXPECT_NE(QVG::AddSMSignalTo(container, 0, peer, device->GetDeviceID(), 0x5208, value, 0, 0, 0,
                                     nullptr, QVNS::Endpoint()),
                  nullptr);
        link.Deliver(container);
        EventStep();
        for (uint32_t t = 0; t < ms; t += step)
        {
            // Each round moves the clock by the full step and then runs the time-outs once. 400 ms
            // at 40 ms gives ten rounds, while 4200 ms at 2100 ms gives only two.
            Advance(step);
            TimeoutStep();
        }
        std::vector<std::string> answers;
        for (const SentSignal& each : SentSignals(link, from))
            if (each.destination == peer)
            {
                EXPECT_EQ(each.source, device->GetDeviceID());
                answers.push_back(each.text);
            }
        return answers;
    }

    const QVNS::DeviceID peer{14, 1, 0x77, 0};
    QVNS::ILocalDevice* device = nullptr;
    CBaseLocalDevice* local = nullptr;
};

// The table names 0x100, 0x101 and 0x102, with 0x100 a second time through another output. The
// repeat is left out and 0x101 is unreachable, so 256 and 258 remain, followed by the closing
// signal.
TEST_F(ConnectedDevicesWalkTest, EachReachableDeviceOnceThenTheClosingSignal)
{
    AddDestinations(3);
    QVNS::IOutput* second = device->CreateOutput(0, "Again", QVNS::SectionID());
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->AddDestination(QVNS::Endpoint(14, 3, 0x100, 0, 2)), 0); // the first device again
    MakeUnreachable({0x101});
    const std::vector<std::string> expected = {"9209 1,0,0,0 target 256.0", "9209 1,0,0,0 target 258.0",
                                               "9209 0,0,0,0 target null"};
    EXPECT_EQ(Ask(0, 400), expected);
    // Asking with sub-devices gives the same list, as every destination here has sub-device 0. It
    // also shows that a finished walk does not stand in the way of the next one.
    EXPECT_EQ(Ask(1, 400), expected);
}

// With no destinations there are no items, yet the asker still gets the end signal and need not
// wait for a time-out.
TEST_F(ConnectedDevicesWalkTest, AnEmptyTableGetsTheClosingSignalAlone)
{
    EXPECT_EQ(Ask(2, 200), std::vector<std::string>{"9209 0,0,0,0 target null"});
}

TEST_F(ConnectedDevicesWalkTest, ALongWalkOutlastsTheRetryIntervalAndATimeOutStillCloses)
{
    AddDestinations(60); // one signal per 40 ms step: 2.4 s
    const std::vector<std::string> all = Ask(0, 3000);
    // Sixty devices and the closing signal. At one signal per 40 ms the walk needs about 2400 ms,
    // and the 3000 ms given allow 75 steps.
    ASSERT_EQ(all.size(), 61u);
    EXPECT_EQ(all.back(), "9209 0,0,0,0 target null");

    // Steps further apart than the retry interval: the walk times out, closing all the same.
    const std::vector<std::string> slow = Ask(0, 4200, 2100);
    // Two steps yield one device and the closing signal. The other 59 devices go unlisted, and the
    // closing signal looks the same as after a full walk.
    ASSERT_EQ(slow.size(), 2u);
    EXPECT_EQ(slow[0], "9209 1,0,0,0 target 256.0");
    EXPECT_EQ(slow[1], "9209 0,0,0,0 target null");
}

} // namespace
} // namespace test
} // namespace QVMOXI
