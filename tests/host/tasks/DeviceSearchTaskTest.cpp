// The device searches on a connected core with a driven clock and a fake
// link: what each request carries, when it is resent and times out, and
// what each reply (or a hostile one) gives the application.

#include "host/devices/RemoteDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceSearchTasks.h"
#include "net/wire/SMSearchMessages.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

// Passed in this order as the six mask arguments of RemoteDevice_Find and expected back in
// values[0] to values[5] of the request's record.
constexpr uint32_t kAnyMasks[6] = {0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0};

/** Every result, holding the device and context it got. */
class FindLog final : public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler
{
  public:
    // The two references are held past the callback, so a test can go on with the device, or
    // continue a search from the context, after the handler has returned.
    struct Result
    {
        uint32_t user;
        uint32_t status;
        QVNS::ObjectRef<QVNS::IRemoteDevice> device;
        QVNS::ObjectRef<QVNS::IDeviceEnumerationContext> context;
    };
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync* request, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext* context) override
    {
        // A call without a request is logged as user 0xDEAD. A test that expects 77 therefore also
        // shows that the handler was given a request, even where the find itself returned null.
        results.push_back({request != nullptr ? request->GetUserData() : 0xDEAD, status,
                           QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device),
                           QVNS::ObjectRef<QVNS::IDeviceEnumerationContext>::Share(context)});
        if (onResult)
            onResult();
    }
    // The statuses in order of arrival, so one comparison checks both how many results came and
    // what they were.
    std::vector<uint32_t> Statuses() const
    {
        std::vector<uint32_t> statuses;
        for (const auto& r : results)
            statuses.push_back(r.status);
        return statuses;
    }
    std::vector<Result> results;
    std::function<void()> onResult;
};

// A test starts a search on the core, moves the clock with StepFor, reads the request from the
// link with Sent or SentTIDs, and answers it with DeliverSM. The reply must carry the transaction
// ID read from the request, or the search does not take it.
class DeviceSearchTaskTest : public CoreFixture
{
  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        // Set before a search starts, because requests carry the mask: enumerations in values[6]
        // of the record, filtered searches in the filter's value.
        core->SetGroupMask(0x0010);
    }
    void TearDown() override
    {
        // The log is a member and would otherwise hold its device and context references until the
        // fixture object is destroyed, which is after the base TearDown.
        log.results.clear();
        CoreFixture::TearDown();
    }

    /** The search messages sent so far, in order (container parsed anew each time). */
    template <class Message> std::vector<std::unique_ptr<QVG::CQVContainerMessage>> Sent(std::vector<const Message*>& out)
    {
        // The pointers in out point into these containers, so the caller must keep the returned
        // vector as long as it uses them. Moving a unique_ptr leaves the container where it is, so
        // the pointers survive the push_back.
        std::vector<std::unique_ptr<QVG::CQVContainerMessage>> containers;
        for (size_t i = 0; i < link.sent.size(); ++i)
        {
            auto container = std::make_unique<QVG::CQVContainerMessage>();
            if (!link.ParseSent(i, *container))
                continue;
            // Looks at the first message of a container and skips other types. The cast accepts
            // derived types too: the tests find a find-first request when they ask for
            // CQVMessage_SM_DeviceEnumerationRequest.
            if (const auto* m = dynamic_cast<const Message*>(container->GetMessages().GetFirst()))
            {
                out.push_back(m);
                containers.push_back(std::move(container));
            }
        }
        return containers;
    }
    // Copies the numbers out while keep still owns the messages, so the result stays valid on its
    // own. It covers the whole link history, so a resend shows up as one more entry at the end.
    template <class Message> std::vector<uint16_t> SentTIDs()
    {
        std::vector<const Message*> messages;
        auto keep = Sent(messages);
        std::vector<uint16_t> tids;
        for (const auto* m : messages)
            tids.push_back(m->GetTransactionID());
        return tids;
    }
    // Plays a reply from the network through to the application: the event step lets the core
    // handle the container, then the pending notifications run the handler. The message is given
    // away, so a test that sends the same reply twice builds it twice.
    template <class Message> void DeliverSM(std::unique_ptr<Message> message)
    {
        QVG::CQVContainerMessage container;
        container.SetFlags(QVG::kFlagsSMNoDestination);
        ASSERT_NE(container.AppendMessage(std::move(message)), nullptr);
        link.Deliver(container);
        EventStep();
        core->ProcessPendingNotifications();
    }
    // A complete "found" reply for the given transaction. The tests look for its device, the flags
    // 0x55 and the name "Recorder" in the proxy.
    std::unique_ptr<QVG::CQVMessage_SM_DeviceEnumerationReply> Found(uint16_t tid, const QVNS::DeviceID& device)
    {
        auto reply = std::make_unique<QVG::CQVMessage_SM_DeviceEnumerationReply>();
        reply->SetTransactionID(tid);
        QVG::DeviceEnumerationRecord record;
        // The record is the position of the search: a later find-next is expected to send it back
        // with this identity.
        record.firstIdentity = device;
        record.flags = QVG::DeviceEnumerationRecord::kFlagWithName;
        reply->SetRecord(record);
        reply->SetDeviceID(device);
        QVG::DeviceDescriptionWords words;
        words.aggregateFlags = 0x55;
        reply->SetWords(words);
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(reply->SetName(QVNS::UTF8String("Recorder")));
        return reply;
    }
    template <class Done> std::unique_ptr<Done> DoneReply(uint16_t tid)
    {
        auto done = std::make_unique<Done>();
        done->SetTransactionID(tid);
        return done;
    }
    // Starts a find for maker 14 with the other three short values left at 0xFFFF. Option 0x02
    // asks for the name, and 77 is the user data that the result must bring back.
    QVNS::IAsync* FindMaker14()
    {
        return core->RemoteDevice_Find(0x02, nullptr, kAnyMasks[0], kAnyMasks[1], kAnyMasks[2], kAnyMasks[3],
                                       kAnyMasks[4], kAnyMasks[5], 14, 0xFFFF, 0xFFFF, 0xFFFF, &log, 77);
    }
    /** Steps until the clock reaches now + milliseconds, one step per 10 ms. */
    void StepFor(uint32_t milliseconds)
    {
        // Rounds up to full steps: 15 makes two steps and moves the clock by 20 ms, 0 makes none.
        // Handlers run once after the loop, so the log does not change during the span.
        for (uint32_t t = 0; t < milliseconds; t += 10)
        {
            Advance(10);
            TimeoutStep();
        }
        core->ProcessPendingNotifications();
    }

    FindLog log;
    // Its first field is 14, the maker that FindMaker14 asks for.
    const QVNS::DeviceID recorder{14, 1, 0x1234, 0};
};

TEST_F(DeviceSearchTaskTest, FindFirstCarriesTheIdentityMasksAndGroupAndGoesOutOnTheNextStep)
{
    ASSERT_NE(FindMaker14(), nullptr);
    // One step is enough, as the find itself only queues the search and the request goes out from
    // the step.
    StepFor(10);
    std::vector<const QVG::CQVMessage_SM_DeviceEnumerationFindFirstRequest*> sent;
    auto keep = Sent(sent);
    ASSERT_EQ(sent.size(), 1u);
    const QVG::DeviceEnumerationRecord& record = sent[0]->GetRecord();
    // Attempts count from 1; a resend carries 2, as the filtered search below shows.
    EXPECT_EQ(sent[0]->GetAttempt(), 1);
    EXPECT_EQ(record.shortValues[0], 14);
    EXPECT_EQ(record.shortValues[1], 0xFFFF);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(record.values[i], kAnyMasks[i]) << i;
    EXPECT_EQ(record.values[6], 0x0010u) << "the host's group mask";
    // Option bit 1 asks for the name; the three fixed booleans are set.
    EXPECT_EQ(record.flags, 0x40 | 0x02 | 0x04 | 0x08 | 0x80);
    EXPECT_EQ(sent[0]->GetRequester(), core->GetOwnDeviceID());
}

// One search kind with its expected schedule. sendTimes starts with 0 for the first send, so its
// length is the number of attempts.
struct RetryCase
{
    const char* name;
    // Selects both the call that starts the search and the message type that is looked for on the
    // link.
    bool filtered;
    std::vector<uint32_t> sendTimes; // ms after the first send
    uint32_t timeout;                // ms after the first send
};

class SearchRetryTest : public DeviceSearchTaskTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(SearchRetryTest, ResendsWithFreshTIDsAndGrowingWaitsThenTimesOut)
{
    const RetryCase& c = GetParam();
    QVG::DeviceSearchFilter filter;
    QVNS::IAsync* request = c.filtered ? core->RemoteDevice_FindFiltered(&filter, &log, 5) : FindMaker14();
    ASSERT_NE(request, nullptr);
    std::vector<uint32_t> sendTimes;
    uint32_t first = 0;
    std::vector<uint16_t> tids;
    // One step per millisecond: each wait ends on the first step strictly
    // past it, so the sends drift from the nominal times by 1 ms each.
    for (uint32_t t = 0; t < c.timeout + 2000 && log.results.empty(); ++t)
    {
        Advance(1);
        TimeoutStep();
        core->ProcessPendingNotifications();
        // The link is parsed again after each step; a longer list means that a request went out in
        // this very millisecond.
        const auto now = c.filtered ? SentTIDs<QVG::CQVMessage_SM_FilteredDeviceSearchRequest>()
                                    : SentTIDs<QVG::CQVMessage_SM_DeviceEnumerationRequest>();
        if (now.size() > tids.size())
        {
            // Times count from the first request on the link, not from the call. This must be
            // tested before tids is overwritten, as an empty tids marks the first send.
            if (tids.empty())
                first = Now();
            sendTimes.push_back(Now() - first);
            tids = now;
        }
        if (!log.results.empty())
        {
            // The tolerance of 15 ms covers the drift of 1 ms per wait: the filtered search has
            // eleven waits, so it ends about 11 ms after the nominal 16500.
            EXPECT_NEAR(static_cast<double>(Now() - first), c.timeout, 15.0);
        }
    }
    // Must stop the test on a mismatch, because the loop below uses the index of one list on the
    // other.
    ASSERT_EQ(sendTimes.size(), c.sendTimes.size());
    for (size_t i = 0; i < sendTimes.size(); ++i)
        EXPECT_NEAR(static_cast<double>(sendTimes[i]), c.sendTimes[i], 15.0) << i;
    // Compares neighbours: a resend must not reuse the transaction ID of the attempt just before
    // it.
    for (size_t i = 1; i < tids.size(); ++i)
        EXPECT_NE(tids[i], tids[i - 1]);
    EXPECT_EQ(log.Statuses(), std::vector<uint32_t>{QVNS::kAsyncStatusTimedOut});
}

// Every wait is 200 ms longer than the one before. The enumeration waits 2000, 2200, 2400, 2600
// and 2800, which adds up to its timeout of 12000; the filtered search starts at 500 and ends with
// 2500 after its send at 14000, giving 16500.
INSTANTIATE_TEST_SUITE_P(
    Searches, SearchRetryTest,
    ::testing::Values(RetryCase{"enumeration", false, {0, 2000, 4200, 6600, 9200}, 12000},
                      RetryCase{"filtered",
                                true,
                                {0, 500, 1200, 2100, 3200, 4500, 6000, 7700, 9600, 11700, 14000},
                                16500}),
    [](const ::testing::TestParamInfo<RetryCase>& each) { return std::string(each.param.name); });

TEST_F(DeviceSearchTaskTest, FoundDeviceGivesOneResultWithADeclaredProxyAndAContext)
{
    ASSERT_NE(FindMaker14(), nullptr);
    StepFor(10);
    // at() throws if no request was sent, which fails the test instead of reading past the end.
    const uint16_t tid = SentTIDs<QVG::CQVMessage_SM_DeviceEnumerationRequest>().at(0);
    DeliverSM(Found(static_cast<uint16_t>(tid + 1), recorder)); // another transaction's: dropped
    EXPECT_TRUE(log.results.empty());
    DeliverSM(Found(tid, recorder));
    DeliverSM(Found(tid, recorder)); // the task is done: nothing more
    ASSERT_EQ(log.Statuses(), std::vector<uint32_t>{QVNS::kAsyncStatusFound});
    const FindLog::Result& result = log.results[0];
    EXPECT_EQ(result.user, 77u);
    // Both references are asserted before they are used through the arrow below.
    ASSERT_TRUE(result.device);
    ASSERT_TRUE(result.context);
    EXPECT_EQ(result.device->GetDeviceID(), recorder);
    EXPECT_EQ(result.device->GetAggregateFlags(), 0x55u);
    EXPECT_STREQ(result.device->GetName().GetText(), "Recorder");
    auto* proxy = dynamic_cast<CRemoteDevice*>(result.device->GetObject());
    ASSERT_NE(proxy, nullptr);
    // Masked, so other status bits may be set without failing the test.
    EXPECT_EQ(proxy->GetStatus() & CRemoteDevice::kStatusDeclared, CRemoteDevice::kStatusDeclared);
    EXPECT_EQ(result.context->GetObjectType(), CDeviceEnumerationContext::kObjectType);
    EXPECT_EQ(core->GetTaskManager().GetCount(), 0u) << "deleted once its result was delivered";
}

TEST_F(DeviceSearchTaskTest, FindNextContinuesFromTheContextReusesTheProxyAndLeavesItUndeclared)
{
    ASSERT_NE(FindMaker14(), nullptr);
    StepFor(10);
    DeliverSM(Found(SentTIDs<QVG::CQVMessage_SM_DeviceEnumerationRequest>().at(0), recorder));
    ASSERT_EQ(log.results.size(), 1u);
    auto* proxy = dynamic_cast<CRemoteDevice*>(log.results[0].device->GetObject());
    ASSERT_NE(proxy, nullptr);
    // The find-first has set the declared bit. It is cleared here so that the check after the
    // find-next can tell whether that search sets it again.
    proxy->SetStatus(0); // as a proxy made by a find-next would be

    // A plain pointer; the entry in the log keeps the context alive, so the log must not be
    // cleared while it is in use.
    QVNS::IDeviceEnumerationContext* context = log.results[0].context.Get();
    ASSERT_NE(core->RemoteDevice_FindNext(context, &log, 78), nullptr);
    StepFor(10);
    // Asking for the find-next type leaves out the find-first request that is still in the link's
    // history, hence one message.
    std::vector<const QVG::CQVMessage_SM_DeviceEnumerationFindNextRequest*> next;
    auto keep = Sent(next);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]->GetRecord().firstIdentity, recorder) << "the record the reply handed back";
    DeliverSM(Found(next[0]->GetTransactionID(), recorder));
    ASSERT_EQ(log.results.size(), 2u);
    EXPECT_EQ(log.results[1].device.Get(), log.results[0].device.Get()) << "the known proxy, updated";
    EXPECT_EQ(proxy->GetStatus() & CRemoteDevice::kStatusDeclared, 0);

    // Continues from the second result's context and goes backwards. The done reply then gives a
    // third result with neither device nor context.
    ASSERT_NE(core->RemoteDevice_FindPrevious(log.results[1].context.Get(), &log, 79), nullptr);
    StepFor(10);
    std::vector<const QVG::CQVMessage_SM_DeviceEnumerationFindPreviousRequest*> previous;
    auto keepPrevious = Sent(previous);
    ASSERT_EQ(previous.size(), 1u);
    DeliverSM(DoneReply<QVG::CQVMessage_SM_DeviceEnumerationDoneReply>(previous[0]->GetTransactionID()));
    ASSERT_EQ(log.results.size(), 3u);
    EXPECT_EQ(log.results[2].status, QVNS::kAsyncStatusEnd);
    EXPECT_FALSE(log.results[2].device);
    EXPECT_FALSE(log.results[2].context);
}

TEST_F(DeviceSearchTaskTest, EnumerationAnsweredAfterAResendStillReports129And128)
{
    ASSERT_NE(FindMaker14(), nullptr);
    // Past the first wait of 2000 ms but well before the third send at 4200, so exactly two
    // requests are out.
    StepFor(2100);
    const auto tids = SentTIDs<QVG::CQVMessage_SM_DeviceEnumerationRequest>();
    ASSERT_EQ(tids.size(), 2u);
    DeliverSM(Found(tids[0], recorder)); // the first attempt's: its TID is gone
    EXPECT_TRUE(log.results.empty());
    DeliverSM(DoneReply<QVG::CQVMessage_SM_DeviceEnumerationDoneReply>(tids[1]));
    // The plain end status although the request was resent; the filtered search below reports a
    // status of its own in that case.
    EXPECT_EQ(log.Statuses(), std::vector<uint32_t>{QVNS::kAsyncStatusEnd});
}

TEST_F(DeviceSearchTaskTest, FilteredSearchMarksItsModeAndGroupAndReportsResendsAs133And134)
{
    QVG::DeviceSearchFilter filter;
    // Mode 0 goes in and 0x8000 is expected on the wire, with the group mask in value: the core
    // fills in both for a search from the start.
    filter.mode = 0;
    filter.firstIdentity = QVNS::DeviceID(14, 0xFFFF, 0xFFFFFFFF, 0xFFFF);
    ASSERT_NE(core->RemoteDevice_FindFiltered(&filter, &log, 1), nullptr);
    // The filtered search waits 500 ms first and resends next at about 1200, so 600 ms give two
    // sends.
    StepFor(600); // sent, then resent once
    std::vector<const QVG::CQVMessage_SM_FilteredDeviceSearchRequest*> sent;
    auto keep = Sent(sent);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]->GetCode(), QVG::CQVMessage_SM_FilteredDeviceSearchRequest::kCode);
    EXPECT_EQ(sent[0]->GetFilter().mode, 0x8000);
    EXPECT_EQ(sent[0]->GetFilter().value, 0x0010u);
    EXPECT_EQ(sent[0]->GetAttempt(), 1);
    EXPECT_EQ(sent[1]->GetAttempt(), 2);

    auto reply = std::make_unique<QVG::CQVMessage_SM_FilteredDeviceSearchReply>();
    // The reply must answer the latest attempt, as a resend takes a new transaction ID.
    reply->SetTransactionID(sent[1]->GetTransactionID());
    reply->SetDeviceID(recorder);
    DeliverSM(std::move(reply));
    ASSERT_EQ(log.Statuses(), std::vector<uint32_t>{QVNS::kAsyncStatusFoundAfterResend});
    auto* context = dynamic_cast<CDeviceEnumerationContext*>(log.results[0].context->GetObject());
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->IsFiltered());
    EXPECT_EQ(context->GetFilter().secondIdentity, recorder) << "the position moved to the found device";

    // Onwards from there: kind 1, the context's filter unchanged; done after a resend.
    ASSERT_NE(core->RemoteDevice_FindNext(log.results[0].context.Get(), &log, 2), nullptr);
    // The new search starts its waits afresh, so it too sends twice. Sent covers the whole
    // history: entries 0 and 1 belong to the first search, 2 and 3 to this one.
    StepFor(600);
    std::vector<const QVG::CQVMessage_SM_FilteredDeviceSearchRequest*> next;
    auto keepNext = Sent(next);
    ASSERT_EQ(next.size(), 4u);
    // First and next searches use the same message class here, so the number tells them apart.
    EXPECT_EQ(next[2]->GetNumber(), QVG::CQVMessage_SM_FilteredDeviceSearchRequest::kNumberNext);
    EXPECT_EQ(next[2]->GetFilter(), context->GetFilter());
    DeliverSM(DoneReply<QVG::CQVMessage_SM_FilteredDeviceSearchDoneReply>(next[3]->GetTransactionID()));
    EXPECT_EQ(log.Statuses(),
              (std::vector<uint32_t>{QVNS::kAsyncStatusFoundAfterResend, QVNS::kAsyncStatusEndAfterResend}));
}

TEST_F(DeviceSearchTaskTest, CancelDeliversFailedBeforeItReturnsAndNothingAfter)
{
    QVNS::IAsync* request = FindMaker14();
    ASSERT_NE(request, nullptr);
    StepFor(10);
    const uint16_t tid = SentTIDs<QVG::CQVMessage_SM_DeviceEnumerationRequest>().at(0);
    EXPECT_TRUE(core->CancelAsync(request));
    // No step and no notification call lies between the cancel and this check, so the result must
    // have come from within CancelAsync.
    EXPECT_EQ(log.Statuses(), std::vector<uint32_t>{QVNS::kAsyncStatusFailed});
    DeliverSM(Found(tid, recorder));
    // Longer than the whole schedule of 12000 ms, so a task left behind would have had time to
    // resend and to report a timeout.
    StepFor(20000);
    EXPECT_EQ(log.results.size(), 1u);
}

TEST_F(DeviceSearchTaskTest, RefusedSendFails)
{
    // Set before the search starts. The find still returns a request, since sending happens in a
    // later step, and the failure comes through the handler.
    link.refuseSends = true;
    ASSERT_NE(FindMaker14(), nullptr);
    // Far below the first wait of 2000 ms: a refused send ends the search at once and is not tried
    // again.
    StepFor(20);
    EXPECT_EQ(log.Statuses(), std::vector<uint32_t>{QVNS::kAsyncStatusFailed});
}

TEST_F(DeviceSearchTaskTest, WithoutHandlerOrContextNothingStarts)
{
    EXPECT_EQ(core->RemoteDevice_Find(0, nullptr, 0, 0, 0, 0, 0, 0, 14, 1, 0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(core->RemoteDevice_FindNext(nullptr, &log, 0), nullptr);
    QVG::DeviceSearchFilter filter;
    EXPECT_EQ(core->RemoteDevice_FindFiltered(&filter, nullptr, 0), nullptr);
    // The refused calls must leave no task behind, not just return null.
    EXPECT_EQ(core->GetTaskManager().GetCount(), 0u);
}

TEST_F(DeviceSearchTaskTest, HostileFoundRepliesChangeNothingOrEndTheSearch)
{
    ASSERT_NE(FindMaker14(), nullptr);
    StepFor(10);
    const uint16_t tid = SentTIDs<QVG::CQVMessage_SM_DeviceEnumerationRequest>().at(0);
    // A truncated reply: the container does not parse, the task waits on.
    QVG::CQVContainerMessage container;
    container.SetFlags(QVG::kFlagsSMNoDestination);
    ASSERT_NE(container.AppendMessage(Found(tid, recorder)), nullptr);
    // Serialised by hand instead of going through DeliverSM, so that the bytes can be cut before
    // delivery.
    QVG::BlobRef blob = container.Serialize();
    ASSERT_TRUE(blob);
    std::vector<uint8_t> bytes(blob->GetBytes(), blob->GetBytes() + blob->GetSize());
    // Cuts off the last 4 bytes, then the last 40, then leaves just the first 40. The sizes are
    // unsigned, so the blob has to be longer than 40 bytes for these cuts to make sense.
    for (size_t cut : {bytes.size() - 4, bytes.size() - 40, size_t{40}})
    {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        link.DeliverBytes(truncated);
        EventStep();
        core->ProcessPendingNotifications();
    }
    EXPECT_TRUE(log.results.empty());
    // No proxy may come from a reply that was not parsed in full.
    EXPECT_EQ(core->GetRemoteDevices().GetCount(), 0u);
    // A reply of another kind with the TID ends the search as "nothing found".
    DeliverSM(DoneReply<QVG::CQVMessage_SM_FilteredDeviceSearchDoneReply>(tid));
    EXPECT_EQ(log.Statuses(), std::vector<uint32_t>{QVNS::kAsyncStatusEnd});
}

TEST_F(DeviceSearchTaskTest, NotConnectedFindAnswersAtOnceFromTheLocalDevicesAndReturnsNull)
{
    // Without a connection the find calls the handler before it returns, so this test needs
    // neither steps nor notification calls, and the null return does not mean that no result came.
    core->Stop();
    EXPECT_EQ(FindMaker14(), nullptr);
    ASSERT_EQ(log.results.size(), 1u);
    EXPECT_EQ(log.results[0].status, QVNS::kAsyncStatusEnd) << "no local device of maker 14";
    EXPECT_EQ(log.results[0].user, 77u);

    // The own device (the host's maker) is found, as a proxy with a context.
    const QVNS::DeviceID own = core->GetOwnDeviceID();
    ASSERT_FALSE(own.IsNull());
    EXPECT_EQ(core->RemoteDevice_FindSimple(0, nullptr, 0xFFFFFFFF, 0, &log, 5), nullptr);
    ASSERT_EQ(log.results.size(), 2u);
    EXPECT_EQ(log.results[1].status, QVNS::kAsyncStatusFound);
    ASSERT_TRUE(log.results[1].device);
    EXPECT_EQ(log.results[1].device->GetDeviceID(), own);
    EXPECT_TRUE(log.results[1].context);
    // Drops the second result so that the last check, again for a size of 1, shows that the
    // filtered search added nothing.
    log.results.resize(1);
    QVG::DeviceSearchFilter filter;
    EXPECT_EQ(core->RemoteDevice_FindFiltered(&filter, &log, 0), nullptr);
    EXPECT_EQ(log.results.size(), 1u);
}

} // namespace
} // namespace test
} // namespace QVMOXI
