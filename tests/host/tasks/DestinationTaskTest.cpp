// Destination questions to a remote device, proxies made for an endpoint and
// the proxies' task statistics, on a connected core with a driven clock and a
// fake link: the requests sent, each answer's result, the destination device
// asked in turn, hostile replies, time-outs and cancels.

#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DestinationQueries.h"
#include "host/tasks/DeviceInfoTasks.h"
#include "tests/host/tasks/RemoteQueryFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;

// Keeps a missing pointer ("none") apart from an endpoint that is passed but null ("null").
// Otherwise it gives the device number in decimal, so device 0x99 with number 4 reads 153#4, and a
// set disabled field adds (off).
std::string Show(const QVNS::Endpoint* endpoint)
{
    if (endpoint == nullptr)
        return "none";
    if (endpoint->IsNull())
        return "null";
    return std::to_string(endpoint->id.device) + "#" + std::to_string(endpoint->number) +
           (endpoint->disabled != 0 ? "(off)" : "");
}

/** The destination results as lines. */
class DestinationLog final : public QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler,
                             public QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler
{
  public:
    // The line puts what was asked (output/recording/index) before what was found, so a failed
    // question can still be matched to its arguments: 5/0/2 is output 5, not recording, index 2.
    void OnRemoteDevice_GetDestinationName_Return(QVNS::IAsync*, uint32_t status, uint16_t outputId,
                                                  uint8_t recording, uint16_t index, const char* name,
                                                  const QVNS::Endpoint* destination) override
    {
        lines.push_back("name " + std::to_string(status) + " " + std::to_string(outputId) + "/" +
                        std::to_string(recording) + "/" + std::to_string(index) + " " + Text(name) + " " +
                        Show(destination));
    }
    void OnRemoteDevice_GetDestinationInfo_Return(QVNS::IAsync*, uint32_t status, uint16_t outputId,
                                                  uint8_t recording, uint16_t index,
                                                  const QVNS::Endpoint* destination,
                                                  QVNS::IRemoteDevice* device, const char* text1,
                                                  const char* text2) override
    {
        lines.push_back("info " + std::to_string(status) + " " + std::to_string(outputId) + "/" +
                        std::to_string(recording) + "/" + std::to_string(index) + " " + Show(destination) +
                        " " + (device != nullptr ? "device" : "no-device") + " " + Text(text1) + " " +
                        Text(text2));
    }
    std::vector<std::string> lines;
};

class DestinationTaskTest : public RemoteQueryFixture
{
  protected:
    /** The destination's device, a recorder of another number. */
    const QVNS::DeviceID deck{14, 3, 0x99, 0};
    DestinationLog log;
};

/** One of the four proxy operations and the request it must send. */
struct AskCase
{
    const char* name;
    // Takes the proxy and the log as arguments, since the cases are built outside a fixture
    // object, where neither exists yet.
    std::function<QVNS::IAsync*(CRemoteDevice&, DestinationLog&)> ask;
    uint16_t infoCode;
};

class DestinationRequestTest : public DestinationTaskTest, public ::testing::WithParamInterface<AskCase>
{
};

// Output 5 and index 2 must arrive in arguments 2 and 3, with arguments 1 and 4 left at zero. The
// two numbers differ so that a swap would show.
TEST_P(DestinationRequestTest, SendsItsInfoCodeWithOutputAndIndex)
{
    ASSERT_NE(GetParam().ask(*proxy, log), nullptr);
    StepFor(10);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].GetInfoCode(), GetParam().infoCode);
    EXPECT_EQ(requests[0].GetArgument1(), 0);
    EXPECT_EQ(requests[0].GetArgument2(), 5);
    EXPECT_EQ(requests[0].GetArgument3(), 2);
    EXPECT_EQ(requests[0].GetArgument4(), 0);
    EXPECT_EQ(requests[0].GetRequester(), core->GetOwnDeviceID());
}

// The name and the information question send the same code; only recording changes it, from 1541
// to 1542. What differs between name and information is how the answer is handled, which
// DestinationAnswerTest covers.
INSTANTIATE_TEST_SUITE_P(
    Operations, DestinationRequestTest,
    ::testing::Values(
        AskCase{"Name", [](CRemoteDevice& p, DestinationLog& l) { return p.GetDestinationName(5, 2, &l, 0); },
                1541},
        AskCase{"Info", [](CRemoteDevice& p, DestinationLog& l) { return p.GetDestinationInfo(5, 2, &l, 0); },
                1541},
        AskCase{"RecordingName",
                [](CRemoteDevice& p, DestinationLog& l)
                { return p.GetRecordingDestinationName(5, 2, &l, 0); },
                1542},
        AskCase{"RecordingInfo",
                [](CRemoteDevice& p, DestinationLog& l)
                { return p.GetRecordingDestinationInfo(5, 2, &l, 0); },
                1542}),
    [](const ::testing::TestParamInfo<AskCase>& each) { return std::string(each.param.name); });

// A question that can't be reported or whose device is lost is refused with a null handle, and no
// request may leave afterwards. The step before the last check gives a wrongly started task the
// chance to send.
TEST_F(DestinationTaskTest, WithoutHandlerOrForALostDeviceNothingStarts)
{
    EXPECT_EQ(proxy->GetDestinationName(5, 0, nullptr, 0), nullptr);
    EXPECT_EQ(proxy->GetDestinationInfo(5, 0, nullptr, 0), nullptr);
    {
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        proxy->SetStatus(CRemoteDevice::kStatusLost);
    }
    EXPECT_EQ(proxy->GetDestinationName(5, 0, &log, 0), nullptr);
    StepFor(10);
    EXPECT_TRUE(Requests().empty());
}

/** One answer to a destination question and the result line it gives. */
struct AnswerCase
{
    const char* name;
    bool info;
    bool recording;
    std::function<void(Reply&)> fill;
    std::string expected;
};

class DestinationAnswerTest : public DestinationTaskTest, public ::testing::WithParamInterface<AnswerCase>
{
};

// Picks one of the four operations from the two flags, answers its request once and compares the
// whole result line. Output 5 and index 2 are the same in each case.
TEST_P(DestinationAnswerTest, GivesItsResult)
{
    const AnswerCase& c = GetParam();
    QVNS::IAsync* asked = c.info ? (c.recording ? proxy->GetRecordingDestinationInfo(5, 2, &log, 0)
                                                : proxy->GetDestinationInfo(5, 2, &log, 0))
                                 : (c.recording ? proxy->GetRecordingDestinationName(5, 2, &log, 0)
                                                : proxy->GetDestinationName(5, 2, &log, 0));
    ASSERT_NE(asked, nullptr);
    StepFor(10);
    Answer(LastTID(), c.fill);
    EXPECT_EQ(log.lines, std::vector<std::string>{c.expected});
    StepFor(10000); // done: nothing more is asked or reported
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Same value as the fixture's deck, which the case lambdas below can't reach because they are
// created without a fixture object.
const QVNS::DeviceID kDeck{14, 3, 0x99, 0};

// Status 129 marks an answer of the expected kind 5, 128 a reply of another kind or an empty one.
// The reply carries no name, so the result builds one from the index: index 2 gives Destination
// #2. A last argument of 1 in SetKind5 marks the destination disabled; for an information question
// that means the destination device is not asked, and the texts are the endpoint written out, with
// device 153 as 0x00000099, and [Unreachable].
INSTANTIATE_TEST_SUITE_P(
    Replies, DestinationAnswerTest,
    ::testing::Values(AnswerCase{"Name", false, false,
                                 [](Reply& r) { r.SetKind5(5, 2, QVNS::Endpoint(kDeck, 4), 4, 0); },
                                 "name 129 5/0/2 Destination #2 153#4"},
                      AnswerCase{"RecordingNameOfADisabledDestination", false, true,
                                 [](Reply& r) { r.SetKind5(5, 2, QVNS::Endpoint(kDeck, 4), 4, 1); },
                                 "name 129 5/1/2 Destination #2 153#4(off)"},
                      AnswerCase{"NameOfAnotherKind", false, false, [](Reply& r) { r.SetKind1(1, "x"); },
                                 "name 128 5/0/2 (null) null"},
                      AnswerCase{"InfoOfADisabledDestination", true, false,
                                 [](Reply& r) { r.SetKind5(5, 2, QVNS::Endpoint(kDeck, 4), 4, 1); },
                                 "info 129 5/0/2 153#4(off) no-device [B 0x000e, M 0x0003, D 0x00000099, m "
                                 "0x0000, # 0x0004](Disabled) "
                                 "[Unreachable]"},
                      AnswerCase{"InfoOfAnotherKind", true, true, [](Reply&) {},
                                 "info 128 5/1/2 null no-device (null) (null)"}),
    [](const ::testing::TestParamInfo<AnswerCase>& each) { return std::string(each.param.name); });

// An information question has two stages. The kind 5 reply from the recorder only names the
// destination, here deck with number 3; a second request then goes to that device, and its kind 2
// reply supplies the name, the machine and the proxy. The handler is called once, after the second
// stage.
TEST_F(DestinationTaskTest, InfoAsksTheDestinationDeviceAboutItsInputAndHandsOverItsProxy)
{
    ASSERT_NE(proxy->GetDestinationInfo(5, 0, &log, 0), nullptr);
    StepFor(10);
    Answer(LastTID(), [&](Reply& r) { r.SetKind5(5, 0, QVNS::Endpoint(deck, 3), 3, 0); });
    EXPECT_TRUE(log.lines.empty());
    StepFor(10);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].GetInfoCode(), CTaskDeviceInfoGetInfo::kInfoCode);
    EXPECT_EQ(requests[1].GetArgument1(), 3); // the endpoint number
    EXPECT_EQ(requests[1].GetArgument2(), 2); // of an input
    // A late second reply to the first question is no answer now.
    Answer(requests[0].GetTransactionID(),
           [&](Reply& r) { r.SetKind5(5, 0, QVNS::Endpoint(deck, 9), 9, 0); });
    EXPECT_TRUE(log.lines.empty());
    Answer(
        requests[1].GetTransactionID(),
        [](Reply& r) {
            r.SetKind2(QVNS::DeviceID(), 0, 0, 0, 0, 0, 0, 0, 0, "Deck.99/In 3", "studio",
                       QVG::CTransportAddress());
        },
        &deck);
    EXPECT_EQ(log.lines, std::vector<std::string>{"info 129 5/0/0 153#3 device Deck.99/In 3 studio"});
    // The question neither resends nor times out meanwhile, and ends now.
    StepFor(10000);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(Requests().size(), 2u);
}

// The question was answered by the recorder, so the status stays 129 even though the destination
// is silent. The result instead marks the endpoint (off), although the reply did not disable it,
// hands over no proxy and has [Unreachable] among its texts.
TEST_F(DestinationTaskTest, ADestinationDeviceThatDoesNotAnswerIsUnreachable)
{
    ASSERT_NE(proxy->GetDestinationInfo(5, 0, &log, 0), nullptr);
    StepFor(10);
    Answer(LastTID(), [&](Reply& r) { r.SetKind5(5, 0, QVNS::Endpoint(deck, 3), 3, 0); });
    StepFor(7000); // its information query's three attempts
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].substr(0, 36), "info 129 5/0/0 153#3(off) no-device ");
    EXPECT_NE(log.lines[0].find("[Unreachable]"), std::string::npos);
}

// The handle returned for the first question stays good during the second stage. Cancelling
// through it reports 132 at once with a null destination, even though the recorder had already
// named one, and the answer to the second request must then find no taker.
TEST_F(DestinationTaskTest, CancelWhileTheDestinationIsAskedGives132AndStopsTheQuestion)
{
    QVNS::IAsync* asked = proxy->GetDestinationInfo(5, 0, &log, 0);
    ASSERT_NE(asked, nullptr);
    StepFor(10);
    Answer(LastTID(), [&](Reply& r) { r.SetKind5(5, 0, QVNS::Endpoint(deck, 3), 3, 0); });
    StepFor(10);
    // Taken before the cancel, so that the late answer below carries the transaction the
    // destination was really asked with.
    const uint16_t destinationTID = LastTID();
    EXPECT_TRUE(core->CancelAsync(asked));
    EXPECT_EQ(log.lines, std::vector<std::string>{"info 132 5/0/0 null no-device (null) (null)"});
    Answer(
        destinationTID,
        [](Reply& r)
        { r.SetKind2(QVNS::DeviceID(), 0, 0, 0, 0, 0, 0, 0, 0, "late", "", QVG::CTransportAddress()); },
        &deck);
    StepFor(7000);
    EXPECT_EQ(log.lines.size(), 1u);
}

// A reply counts only if its source and its transaction both match. Wrong ones are dropped without
// ending the question, so its resends go on as usual: three requests in all, then 135.
TEST_F(DestinationTaskTest, HostileRepliesAreDroppedAndSilenceTimesOut)
{
    ASSERT_NE(proxy->GetDestinationName(5, 1, &log, 0), nullptr);
    StepFor(10);
    const QVNS::DeviceID stranger{14, 1, 0x78, 0};
    struct Hostile
    {
        const char* name;
        uint16_t tid;
        const QVNS::DeviceID* source;
    };
    // Each row breaks just one condition. A null source leaves Answer with its default sender,
    // whose replies are accepted in the other tests.
    const Hostile hostile[] = {{"another device", LastTID(), &stranger},
                               {"another transaction", static_cast<uint16_t>(LastTID() + 1), nullptr}};
    for (const Hostile& each : hostile)
    {
        SCOPED_TRACE(each.name);
        Answer(
            each.tid, [&](Reply& r) { r.SetKind5(5, 1, QVNS::Endpoint(deck, 1), 1, 0); }, each.source);
        EXPECT_TRUE(log.lines.empty());
    }
    {
        SCOPED_TRACE("truncated");
        QVG::CQVContainerMessage container;
        Reply* reply = QVG::AddSMGetDeviceInfoReply(container, LastTID(), QVNS::Endpoint(recorder, 0),
                                                    core->GetOwnDeviceID());
        ASSERT_NE(reply, nullptr);
        reply->SetKind5(5, 1, QVNS::Endpoint(deck, 1), 1, 0);
        const QVG::BlobRef blob = container.Serialize();
        ASSERT_TRUE(blob);
        // The container is right in sender and transaction, and only its last four bytes are
        // missing, so the cut alone must cause the drop.
        link.DeliverBytes(std::vector<uint8_t>(blob->GetBytes(), blob->GetBytes() + blob->GetSize() - 4));
        EventStep();
        EXPECT_TRUE(log.lines.empty());
    }
    StepFor(7000);
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(log.lines, std::vector<std::string>{"name 135 5/0/1 (null) null"});
}

// --- Proxies made for an endpoint --------------------------------------------------------

/** The information handler of an endpoint's proxy. */
class InfoLog final : public QVNS::IRemoteDevice_NotificationHandler2
{
  public:
    void OnRemoteDevice_InfoReceived(QVNS::IRemoteDevice*, bool ok, const char* name,
                                     const char* machine) override
    {
        lines.push_back(std::string(ok ? "ok " : "failed ") + Text(name) + " " + Text(machine));
    }
    std::vector<std::string> lines;
};

// Runs for an output and then an input of the same endpoint. The endpoint number goes into
// argument 1 and the side into argument 2, where output is 1 and input is 2, though the call
// itself takes 1 and 0. Each pass makes its own proxy and must send its own request.
TEST_F(DestinationTaskTest, CreateRemoteDeviceAsksAboutTheOutputOrInputOfItsEndpoint)
{
    for (const uint32_t output : {1u, 0u})
    {
        SCOPED_TRACE(output);
        const QVNS::Endpoint endpoint(deck, 7);
        auto made =
            QVNS::ObjectRef<QVNS::IRemoteDevice>::Adopt(core->CreateRemoteDevice(&endpoint, output, 0));
        ASSERT_TRUE(made);
        StepFor(10);
        const auto request = Requests().back();
        EXPECT_EQ(request.GetInfoCode(), CTaskDeviceInfoGetInfo::kInfoCode);
        EXPECT_EQ(request.GetArgument1(), 7);
        EXPECT_EQ(request.GetArgument2(), output != 0 ? 1 : 2);
        Answer(
            request.GetTransactionID(),
            [](Reply& r) {
                r.SetKind2(QVNS::DeviceID(), 1, 2, 3, 4, 5, 6, 7, 0, "Deck.99/Main", "studio",
                           QVG::CTransportAddress());
            },
            &deck);
        EXPECT_TRUE(made->IsPresent());
        EXPECT_STREQ(made->GetName().GetText(), "Deck.99/Main");
        EXPECT_EQ(made->GetDeviceType(), 7u);
        // The reply carried a null device ID; the identity stays the endpoint the proxy was made
        // for.
        EXPECT_EQ(static_cast<CRemoteDevice*>(made.Get())->GetIdentity(), endpoint);
    }
    EXPECT_EQ(core->CreateRemoteDevice(nullptr, 1, 0), nullptr);
}

// Calls the proxy's return directly instead of answering a request. Each InitForEndpoint gives the
// handler one call: OnDeviceInfoReturn uses it up with ok, so the repeat is silent, and a second
// InitForEndpoint followed by CancelInfoRequest gives failed with no texts.
TEST_F(DestinationTaskTest, AnEndpointProxyTellsItsInformationHandlerOnceEitherWay)
{
    InfoLog info;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    auto made = QVNS::ObjectRef<CRemoteDevice>::Adopt(core->GetRemoteDevices().NewRemoteDevice());
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->InitForEndpoint(QVNS::Endpoint(deck, 2), false, &info));
    RemoteDeviceDeclaration answer;
    answer.name = QVNS::UTF8String("Deck.99/In 2");
    made->OnDeviceInfoReturn(QVNS::kAsyncStatusFound, &answer);
    made->OnDeviceInfoReturn(QVNS::kAsyncStatusFound, &answer); // nobody waits any more
    ASSERT_TRUE(made->InitForEndpoint(QVNS::Endpoint(deck, 2), false, &info));
    made->CancelInfoRequest();
    EXPECT_EQ(info.lines, (std::vector<std::string>{"ok Deck.99/In 2 (null)", "failed (null) (null)"}));
    EXPECT_FALSE(made->IsPresent());
}

// Only the name question enters the proxy's count and time; the destination question ends too but
// is left out. The figures are read only after the manager has had steps to delete the ended
// tasks.
TEST_F(DestinationTaskTest, EndedQuestionsCountIntoTheProxysTaskTime)
{
    class Names final : public QVNS::IRemoteDevice_GetName_AsyncReturnHandler
    {
      public:
        void OnRemoteDevice_GetName_Return(QVNS::IAsync*, uint32_t, uint32_t, const char*) override
        {
            ++calls;
        }
        int calls = 0;
    } names;
    ASSERT_NE(proxy->GetNameAsync(1, &names, 0), nullptr);
    StepFor(10);
    StepFor(30); // the answer takes 30 ms
    Answer(LastTID(), [](Reply& r) { r.SetKind1(1, "Deck"); });
    ASSERT_NE(proxy->GetDestinationName(5, 0, &log, 0), nullptr); // not counted
    StepFor(10);
    Answer(LastTID(), [&](Reply& r) { r.SetKind5(5, 0, QVNS::Endpoint(deck, 1), 1, 0); });
    StepFor(20); // the manager deletes the ended tasks
    EXPECT_EQ(names.calls, 1);
    EXPECT_EQ(log.lines.size(), 1u);
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    EXPECT_EQ(proxy->GetTaskCount(), 1u);
    // The 30 ms wait must show as at least 30000, so the total counts microseconds.
    EXPECT_GE(proxy->GetTaskTimeTotal(), 30000);
}

} // namespace
} // namespace test
} // namespace QVMOXI
