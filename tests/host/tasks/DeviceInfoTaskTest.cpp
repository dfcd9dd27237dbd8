// Device-information questions on a connected core with a driven clock and
// a fake link: the request each sends, each reply kind's result (and a wrong
// one), binary properties in chunks, hostile replies, resends and time-outs.

#include "host/devices/Lists.h"
#include "host/devices/RemoteDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoTasks.h"
#include "host/tasks/SnapshotTasks.h"
#include "net/wire/AppMessages.h"
#include "net/wire/SMControlMessages.h"
#include "net/wire/SMDeviceInfoMessages.h"
#include "tests/host/tasks/RemoteQueryFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;

/** Every property result as a line: "<status> <kind> <code> <value>". */
class PropertyLog final : public QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler
{
  public:
    // Failures arrive here too: a property question that ends with 128, 132 or 135 is reported as
    // text without a text, whatever kind the property would have had.
    void OnRemoteDevice_GetPropertyString_Return(QVNS::IAsync*, uint32_t status, uint16_t code,
                                                 const char* text) override
    {
        lines.push_back(std::to_string(status) + " text " + std::to_string(code) + " " + Text(text));
    }
    void OnRemoteDevice_GetPropertyNumeric_Return(QVNS::IAsync*, uint32_t status, uint16_t code, uint32_t a,
                                                  uint32_t b) override
    {
        lines.push_back(std::to_string(status) + " numeric " + std::to_string(code) + " " + std::to_string(a) + "," +
                        std::to_string(b));
    }
    void OnRemoteDevice_GetPropertyBinary_Return(QVNS::IAsync*, uint32_t status, uint16_t code,
                                                 QVNS::BaseBinaryData* data) override
    {
        bytes.assign(data->GetBytes(), data->GetBytes() + data->GetSize());
        lines.push_back(std::to_string(status) + " binary " + std::to_string(code) + " " +
                        std::to_string(data->GetSize()) + " " + Text(data->GetName().GetText()));
    }
    std::vector<std::string> lines;
    std::vector<uint8_t> bytes;
};

class TextLog final : public QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler
{
  public:
    void OnRemoteDevice_GetSelectorParameterValueText_Return(QVNS::IAsync*, uint32_t status, QVNS::IListID* list,
                                                             uint16_t index, uint16_t value, const char* text) override
    {
        lines.push_back(std::to_string(status) + " #" + Number(list) + " " + std::to_string(index) + "=" +
                        std::to_string(value) + " " + Text(text));
    }
    void OnRemoteDevice_GetIndexListItem_Return(QVNS::IAsync*, uint32_t status, QVNS::IListID* list, uint16_t index,
                                                const char* text) override
    {
        lines.push_back(std::to_string(status) + " #" + Number(list) + " " + std::to_string(index) + " " + Text(text));
    }
    // Unwraps the interface to the CListID behind it and writes kind and number, so list 9 of kind
    // 2 reads 2.9. A null pointer or an object of another class gives none.
    static std::string Number(QVNS::IListID* list)
    {
        auto* id = list != nullptr ? dynamic_cast<CListID*>(list->GetObject()) : nullptr;
        return id != nullptr ? std::to_string(id->GetKind()) + "." + std::to_string(id->GetNumber()) : "none";
    }
    std::vector<std::string> lines;
};

class NameLog final : public QVNS::IRemoteDevice_GetName_AsyncReturnHandler
{
  public:
    void OnRemoteDevice_GetName_Return(QVNS::IAsync*, uint32_t status, uint32_t kind, const char* name) override
    {
        lines.push_back(std::to_string(status) + " " + std::to_string(kind) + " " + Text(name));
    }
    std::vector<std::string> lines;
};

/** Input, output and controller results as lines. */
class ObjectLog final : public QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler,
                        public QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler,
                        public QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler
{
  public:
    void OnRemoteDevice_GetInputInfo_Return(QVNS::IAsync*, uint32_t status, uint16_t id, const char* name,
                                            uint32_t type, const QVNS::SectionID*) override
    {
        lines.push_back(std::to_string(status) + " input " + std::to_string(id) + " " + Text(name) + " " +
                        std::to_string(type));
    }
    void OnRemoteDevice_GetOutputInfo_Return(QVNS::IAsync*, uint32_t status, uint16_t id, const char* name,
                                             uint32_t type, const QVNS::SectionID*, const char* text2) override
    {
        lines.push_back(std::to_string(status) + " output " + std::to_string(id) + " " + Text(name) + " " +
                        std::to_string(type) + " " + Text(text2));
    }
    void OnRemoteDevice_GetControllerInfo_Return(QVNS::IAsync*, uint32_t status, uint16_t id, const char* name,
                                                 uint16_t, uint32_t word3, uint16_t, uint16_t, const QVNS::SectionID*,
                                                 const char*, const QVNS::ControllerInfo*) override
    {
        lines.push_back(std::to_string(status) + " controller " + std::to_string(id) + " " + Text(name) + " " +
                        std::to_string(word3));
    }
    std::vector<std::string> lines;
};

/** Setup-data results as lines. */
class SnapshotLog final : public QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler
{
  public:
    void OnRemoteDevice_CollectSnapshotData_Return(QVNS::IAsync*, uint32_t status, uint8_t, uint8_t type,
                                                   uint32_t offset, uint32_t next, uint16_t length, bool last,
                                                   const uint8_t* data) override
    {
        lines.push_back("collect " + std::to_string(status) + " " + std::to_string(type) + " " +
                        std::to_string(offset) + "-" + std::to_string(next) + " " + std::to_string(length) +
                        (last ? " last" : "") + (data != nullptr ? " " + std::to_string(data[0]) : ""));
    }
    // The result has a scale of its own, unlike the status in the other handlers: the tests expect
    // 0 when the reply's status is 0, 1 for a reply of the wrong type and 14 for a cancel.
    void OnRemoteDevice_RestoreSnapshotData_Return(QVNS::IAsync*, uint32_t result, uint32_t value,
                                                   uint32_t next) override
    {
        lines.push_back("restore " + std::to_string(result) + " " + std::to_string(value) + " " +
                        std::to_string(next));
    }
    std::vector<std::string> lines;
};

class DeviceInfoTaskTest : public RemoteQueryFixture
{
  protected:
    /** Asks property 7 and answers it with a chunk per step of chunks
        (offset, total, bytes); stops at the first refused one. */
    void AnswerChunks(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& chunks)
    {
        // Each pass first steps the clock so that the task sends its next request; only then does
        // LastTID name the transaction this chunk must carry. A chunk sent under the previous TID
        // would be dropped.
        for (const auto& [offset, total, size] : chunks)
        {
            StepFor(10);
            // The init captures copy the structured bindings to plain variables, since C++17
            // lambdas can't capture bindings by name.
            Answer(LastTID(), [&, o = offset, t = total, n = size](Reply& r) {
                const uint32_t capacity = r.SetKind37(7, "Picture", t, o);
                std::vector<uint8_t> bytes(n);
                // The value depends on the position in the whole property, not in the chunk: the
                // first byte of the chunk at 900 is 6300 modulo 256, which is 156. Chunks joined
                // in the wrong order would therefore fail the comparison.
                for (uint32_t i = 0; i < n; ++i)
                    bytes[i] = static_cast<uint8_t>((o + i) * 7);
                ASSERT_LE(n, capacity);
                ASSERT_TRUE(r.FillBinaryChunk(bytes.data(), n));
            });
        }
    }

    PropertyLog properties;
};

struct ReplyCase
{
    const char* name;
    std::function<void(Reply&)> fill;
    std::string expected;
};

class PropertyReplyTest : public DeviceInfoTaskTest, public ::testing::WithParamInterface<ReplyCase>
{
};

// The first argument decides how the property is looked up: with 5 the request uses kInfoByCode
// and carries the 5 in argument 2, while a test that passes 0 expects kInfoByIndex. The property
// number goes into argument 1.
TEST_P(PropertyReplyTest, EachReplyKindGivesItsResult)
{
    ASSERT_NE(proxy->GetProperty(5, 7, &properties, 1), nullptr);
    StepFor(10);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].GetInfoCode(), CTaskDeviceInfoGetProperty::kInfoByCode);
    EXPECT_EQ(requests[0].GetArgument1(), 7);
    EXPECT_EQ(requests[0].GetArgument2(), 5);
    Answer(requests[0].GetTransactionID(), GetParam().fill);
    EXPECT_EQ(properties.lines, std::vector<std::string>{GetParam().expected});
}

// An empty text is still a found property, 129, just without a text. A reply of another kind or
// with nothing in it gives 128 and repeats the code that was asked, 7, since the reply has none to
// offer.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyReplyTest,
    ::testing::Values(ReplyCase{"Text", [](Reply& r) { r.SetKind22(7, "Studio A"); }, "129 text 7 Studio A"},
                      ReplyCase{"EmptyText", [](Reply& r) { r.SetKind22(7, ""); }, "129 text 7 (null)"},
                      ReplyCase{"Numeric", [](Reply& r) { r.SetKind23(7, 48000, 24); }, "129 numeric 7 48000,24"},
                      ReplyCase{"OtherKind", [](Reply& r) { r.SetKind1(1, "name"); }, "128 text 7 (null)"},
                      ReplyCase{"Empty", [](Reply&) {}, "128 text 7 (null)"}),
    [](const ::testing::TestParamInfo<ReplyCase>& each) { return std::string(each.param.name); });

// Both wrong replies are delivered while the question is open, and it must stay open: the matching
// reply sent last is still taken. Source and transaction are each wrong once, with the other
// right.
TEST_F(DeviceInfoTaskTest, ARepliesFromAnotherDeviceOrTransactionAreDropped)
{
    ASSERT_NE(proxy->GetProperty(0, 7, &properties, 1), nullptr);
    StepFor(10);
    const QVNS::DeviceID stranger{14, 1, 0x78, 0};
    Answer(LastTID(), [](Reply& r) { r.SetKind22(7, "forged"); }, &stranger);
    Answer(static_cast<uint16_t>(LastTID() + 1), [](Reply& r) { r.SetKind22(7, "late"); });
    EXPECT_TRUE(properties.lines.empty());
    Answer(LastTID(), [](Reply& r) { r.SetKind22(7, "real"); });
    EXPECT_EQ(properties.lines, std::vector<std::string>{"129 text 7 real"});
}

// The reply's total tells the task how much to expect, and after each chunk it asks for the next
// offset: 900, 1800, 2700. The fourth chunk brings the last 300 bytes and makes 3000, which ends
// the question without a fifth request.
TEST_F(DeviceInfoTaskTest, BinaryPropertyComesInChunksAndIsAssembled)
{
    ASSERT_NE(proxy->GetProperty(0, 7, &properties, 1), nullptr);
    AnswerChunks({{0, 3000, 900}, {900, 3000, 900}, {1800, 3000, 900}, {2700, 3000, 300}});
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].GetInfoCode(), CTaskDeviceInfoGetProperty::kInfoByIndex);
    for (size_t i = 1; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].GetInfoCode(), CTaskDeviceInfoGetProperty::kInfoNextChunk);
        EXPECT_EQ(requests[i].GetArgument1(), 7);
        EXPECT_EQ(requests[i].GetArguments2And3(), 900 * i);
        // A new transaction for each chunk keeps a repeated reply to an earlier request from being
        // taken for the next chunk.
        EXPECT_NE(requests[i].GetTransactionID(), requests[i - 1].GetTransactionID());
    }
    EXPECT_EQ(properties.lines, std::vector<std::string>{"129 binary 7 3000 Picture"});
    ASSERT_EQ(properties.bytes.size(), 3000u);
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(properties.bytes[i], static_cast<uint8_t>(i * 7)) << i;
    StepFor(20); // the manager deletes the ended task
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    // Four requests count as one task. The chunks are answered 10 ms apart, so 30 ms pass from the
    // first request to the last answer, hence the 30000 microseconds.
    EXPECT_EQ(proxy->GetTaskCount(), 1u);
    EXPECT_GE(proxy->GetTaskTimeTotal(), 30000) << "from the first chunk's request, not the last one's";
}

struct ChunkCase
{
    const char* name;
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> chunks; // offset, total, size
};

class HostileChunkTest : public DeviceInfoTaskTest, public ::testing::WithParamInterface<ChunkCase>
{
};

// A chunk that breaks the rules ends the question at once with 132, reported as text, and what had
// been collected is not handed over. The request count is taken before the long wait, which
// outlasts the resends of an open question, so a request sent later would show.
TEST_P(HostileChunkTest, EndsTheTaskWith132AndAsksNoMore)
{
    ASSERT_NE(proxy->GetProperty(0, 7, &properties, 1), nullptr);
    AnswerChunks(GetParam().chunks);
    const size_t asked = Requests().size();
    EXPECT_EQ(properties.lines, std::vector<std::string>{"132 text 7 (null)"});
    StepFor(10000);
    EXPECT_EQ(Requests().size(), asked);
    EXPECT_EQ(properties.lines.size(), 1u);
}

// The rows break one rule each. (1u << 20) + 1 is a single byte over one MiB; a first chunk must
// start at 0; after 900 bytes only offset 900 fits, not 1500; the total may not change from 3000
// to 2500; an empty chunk before the end would leave the offset at 900 and bring the task no
// further; and a total of 0 is refused from the start.
INSTANTIATE_TEST_SUITE_P(
    Chunks, HostileChunkTest,
    ::testing::Values(ChunkCase{"TotalAboveOneMiB", {{0, (1u << 20) + 1, 900}}},
                      ChunkCase{"FirstNotAtZero", {{900, 3000, 900}}},
                      ChunkCase{"OffsetNotAsked", {{0, 3000, 900}, {1500, 3000, 900}}},
                      ChunkCase{"TotalChanged", {{0, 3000, 900}, {900, 2500, 900}}},
                      ChunkCase{"EmptyBeforeTheEnd", {{0, 3000, 900}, {900, 3000, 0}}},
                      ChunkCase{"EmptyTotal", {{0, 0, 0}}}),
    [](const ::testing::TestParamInfo<ChunkCase>& each) { return std::string(each.param.name); });

// With retry on, the question is sent three times within 6.7 seconds and then ends with 135. With
// retry off it is sent once and stays open for the full 30 seconds, so the count only grows from 3
// to 4, and it takes CancelAsync to end it, with 132.
TEST_F(DeviceInfoTaskTest, RetryOnResendsTwiceThenTimesOutRetryOffWaitsUntilCancelled)
{
    ASSERT_NE(proxy->GetProperty(0, 7, &properties, 1), nullptr);
    StepFor(10);
    StepFor(6700);
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(properties.lines, std::vector<std::string>{"135 text 7 (null)"});

    core->SetDeviceInfoRetry(false);
    properties.lines.clear();
    QVNS::IAsync* request = proxy->GetProperty(0, 8, &properties, 2);
    ASSERT_NE(request, nullptr);
    StepFor(30000);
    EXPECT_EQ(Requests().size(), 4u);
    EXPECT_TRUE(properties.lines.empty());
    EXPECT_TRUE(core->CancelAsync(request));
    EXPECT_EQ(properties.lines, std::vector<std::string>{"132 text 8 (null)"});
}

// One reply carries several items, and the handler is called for each: 2 means more follow, 131
// marks the last. Indexes count up from the 4 that was asked, so Low, Mid and High are reported as
// 4, 5 and 6 with their values 10, 20 and 30.
TEST_F(DeviceInfoTaskTest, SelectorTextsInAListGiveItemsThenTheLastWith131)
{
    CListID* list = nullptr;
    {
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        // FindOrCreate runs under the core lock and hands a reference to the caller, which held
        // adopts below and releases at the end of the test.
        list = core->GetListIDs().FindOrCreate(core, CListID::kKindSelector, recorder, 9);
    }
    ASSERT_NE(list, nullptr);
    auto held = QVNS::ObjectRef<CListID>::Adopt(list);
    TextLog texts;
    ASSERT_NE(proxy->GetSelectorParameterValueText(list, 4, true, &texts, 1), nullptr);
    StepFor(10);
    EXPECT_EQ(Requests().back().GetInfoCode(), CTaskDeviceInfoGetPerfMsgInfo::kInfoSelectorTexts);
    EXPECT_EQ(Requests().back().GetArgument1(), 4);
    EXPECT_EQ(Requests().back().GetArgument4(), 9);
    Answer(LastTID(), [](Reply& r) {
        r.SetKind34(9, 4, 10, "Low");
        ASSERT_TRUE(r.AppendListItem(20, "Mid"));
        ASSERT_TRUE(r.AppendListItem(30, "High"));
    });
    EXPECT_EQ(texts.lines, (std::vector<std::string>{"2 #2.9 4=10 Low", "2 #2.9 5=20 Mid", "131 #2.9 6=30 High"}));

    // One item in the reply: 131 only; another kind: 128 with what was asked.
    texts.lines.clear();
    ASSERT_NE(proxy->GetSelectorParameterValueText(list, 7, true, &texts, 2), nullptr);
    StepFor(10);
    Answer(LastTID(), [](Reply& r) { r.SetKind34(9, 7, 70, "Only"); });
    ASSERT_NE(proxy->GetSelectorParameterValueText(list, 8, false, &texts, 3), nullptr);
    StepFor(10);
    EXPECT_EQ(Requests().back().GetInfoCode(), CTaskDeviceInfoGetPerfMsgInfo::kInfoSelectorText);
    // No value came back, so the result shows index 8 from the question and a value of 0.
    Answer(LastTID(), [](Reply& r) { r.SetKind22(1, "wrong"); });
    EXPECT_EQ(texts.lines, (std::vector<std::string>{"131 #2.9 7=70 Only", "128 #2.9 8=0 (null)"}));
}

// Index lists have no values, so the lines show just the index and text. Asked as a list from 0,
// the two takes come as 2 and 131; asked singly, item 5 comes as 129, a plain found result that
// neither announces nor ends a list.
TEST_F(DeviceInfoTaskTest, IndexItemsAndASingleSelectorText)
{
    CListID* list = nullptr;
    {
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        list = core->GetListIDs().FindOrCreate(core, CListID::kKindIndex, recorder, 3);
    }
    auto held = QVNS::ObjectRef<CListID>::Adopt(list);
    TextLog texts;
    ASSERT_NE(proxy->GetIndexListItem(list, 0, true, &texts, 1), nullptr);
    StepFor(10);
    EXPECT_EQ(Requests().back().GetInfoCode(), CTaskDeviceInfoGetPerfMsgInfo::kInfoIndexItems);
    Answer(LastTID(), [](Reply& r) {
        r.SetKind35(3, 0, "Take 1");
        ASSERT_TRUE(r.AppendListText("Take 2"));
    });
    ASSERT_NE(proxy->GetIndexListItem(list, 5, false, &texts, 2), nullptr);
    StepFor(10);
    Answer(LastTID(), [](Reply& r) { r.SetKind33(3, 5, "Take 6"); });
    EXPECT_EQ(texts.lines, (std::vector<std::string>{"2 #1.3 0 Take 1", "131 #1.3 1 Take 2", "129 #1.3 5 Take 6"}));
}

// Unlike a property text, a name can't be empty: the reply is of the right kind, yet the empty
// text makes it 128. The kind, 2, is reported in both cases.
TEST_F(DeviceInfoTaskTest, NameIsCalledDirectlyEmptyNameGives128)
{
    NameLog names;
    ASSERT_NE(proxy->GetNameAsync(2, &names, 1), nullptr);
    StepFor(10);
    EXPECT_EQ(Requests().back().GetInfoCode(), CTaskDeviceInfoGetName::kInfoCode);
    EXPECT_EQ(Requests().back().GetArgument1(), 2);
    Answer(LastTID(), [](Reply& r) { r.SetKind1(2, "Morvik 24"); });
    ASSERT_NE(proxy->GetNameAsync(2, &names, 2), nullptr);
    StepFor(10);
    Answer(LastTID(), [](Reply& r) { r.SetKind1(2, ""); });
    EXPECT_EQ(names.lines, (std::vector<std::string>{"129 2 Morvik 24", "128 2 (null)"}));
}

// Each row asks and is answered before the next one starts, so the lines come in row order. The
// last row answers an input question with an output reply (kind 3): its id matches and its name is
// set, but the kind alone has it refused. The line gives 128 with the id asked for, no name and a
// type of 0. Elsewhere the hexadecimal numbers show up in decimal: 0x10 as 16, 0x4001 as 16385.
TEST_F(DeviceInfoTaskTest, InputsOutputsAndControllersByTheirReplyKindAnotherKindGives128)
{
    ObjectLog objects;
    const QVNS::SectionID section;
    const struct
    {
        std::function<QVNS::IAsync*()> ask;
        std::function<void(Reply&)> fill;
    } rows[] = {
        {[&] { return proxy->GetInputInfo(36, 2, &objects, 1); }, [&](Reply& r) { r.SetKind4(2, "In 2", 0x10, section); }},
        {[&] { return proxy->GetOutputInfo(38, 3, &objects, 1); },
         [&](Reply& r) { r.SetKind3(3, "Status", 0x20, section, "S"); }},
        {[&] { return proxy->GetControllerInfo(56, 0x4001, &objects, 1); },
         [&](Reply& r) { r.SetKind32(0x4001, "Fader", 1, section, "", 7, 0, 0, QVNS::ControllerInfo()); }},
        {[&] { return proxy->GetInputInfo(36, 4, &objects, 1); }, [&](Reply& r) { r.SetKind3(4, "x", 0, section, ""); }},
    };
    for (const auto& row : rows)
    {
        ASSERT_NE(row.ask(), nullptr);
        StepFor(10);
        Answer(LastTID(), row.fill);
    }
    EXPECT_EQ(Requests().back().GetInfoCode(), 36);
    EXPECT_EQ(Requests().back().GetArgument2(), 4) << "the object asked for";
    EXPECT_EQ(objects.lines, (std::vector<std::string>{"129 input 2 In 2 16", "129 output 3 Status 32 S",
                                                       "129 controller 16385 Fader 7", "128 input 4 (null) 0"}));
}

// The three questions end in three ways: a chunk gives 129, a reply without data 128, and silence
// 135. Both failures report zeros for the type, the range and the length, and no data.
TEST_F(DeviceInfoTaskTest, CollectTakesTheAskedDevicesReplyAndReportsItsChunk)
{
    SnapshotLog log;
    ASSERT_NE(proxy->CollectSnapshotData(1, 0, 0, 512, &log, 1), nullptr);
    StepFor(10);
    const uint16_t tid = LastSentTID<QVG::CQVMessage_SM_D_CollectSetupDataRequest>();
    ASSERT_NE(tid, 0);
    const uint8_t bytes[3] = {9, 8, 7};
    // Builds a new message on each call because Deliver takes the message over. The numbers after
    // 64 are type 1, offset 0, next offset 3, length 3 and the last flag, as the expected line
    // with 1 0-3 3 last shows.
    auto chunk = [&] {
        auto reply = std::make_unique<QVG::CQVMessage_SM_D_CollectSetupDataReply>(tid, core->GetOwnDeviceID());
        EXPECT_TRUE(reply->SetData(0, 64, 1, 0, 3, 3, 1, bytes));
        return reply;
    };
    const QVNS::DeviceID stranger{14, 1, 0x99, 0};
    Deliver(chunk(), &stranger); // not the device asked: dropped
    EXPECT_TRUE(log.lines.empty());
    Deliver(chunk());
    Deliver(chunk()); // done: nothing more
    EXPECT_EQ(log.lines, std::vector<std::string>{"collect 129 1 0-3 3 last 9"});

    ASSERT_NE(proxy->CollectSnapshotData(1, 3, 0, 512, &log, 2), nullptr);
    StepFor(10);
    Deliver(std::make_unique<QVG::CQVMessage_SM_D_CollectSetupDataReply>(
        LastSentTID<QVG::CQVMessage_SM_D_CollectSetupDataRequest>(), core->GetOwnDeviceID())); // refused
    ASSERT_NE(proxy->CollectSnapshotData(1, 3, 0, 512, &log, 3), nullptr);
    StepFor(20100);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"collect 129 1 0-3 3 last 9", "collect 128 0 0-0 0",
                                                   "collect 135 0 0-0 0"}));
}

// A chunk must hold 1 to 1024 bytes: 1025 and 0 are refused with a null handle, and the limit
// itself passes. Of the three questions that start, the first passes on the reply's status, value
// and next offset, the second gets a reply of the wrong type and gives 1, and the third is
// cancelled and gives 14.
TEST_F(DeviceInfoTaskTest, RestoreRefusesChunksItCannotCarryAndReportsTheReply)
{
    SnapshotLog log;
    const std::vector<uint8_t> data(1025, 5);
    EXPECT_EQ(proxy->RestoreSnapshotData(1, 0, 0, 1025, 1, data.data(), &log, 1), nullptr) << "it would go out empty";
    EXPECT_EQ(proxy->RestoreSnapshotData(1, 0, 0, 0, 1, data.data(), &log, 1), nullptr);
    QVNS::IAsync* request = proxy->RestoreSnapshotData(1, 0, 0, 1024, 1, data.data(), &log, 1);
    ASSERT_NE(request, nullptr);
    StepFor(10);
    auto reply = std::make_unique<QVG::CQVMessage_SM_D_RestoreSetupDataReply>(
        LastSentTID<QVG::CQVMessage_SM_D_RestoreSetupDataRequest>(), core->GetOwnDeviceID());
    reply->SetStatus(0);
    reply->SetValue(7);
    reply->SetNextOffset(1024);
    Deliver(std::move(reply));
    ASSERT_NE(proxy->RestoreSnapshotData(1, 1024, 0, 10, 1, data.data(), &log, 2), nullptr);
    StepFor(10);
    // A collect reply under the restore question's own transaction: the TID matches and only the
    // message type is wrong.
    Deliver(std::make_unique<QVG::CQVMessage_SM_D_CollectSetupDataReply>(
        LastSentTID<QVG::CQVMessage_SM_D_RestoreSetupDataRequest>(), core->GetOwnDeviceID()));
    request = proxy->RestoreSnapshotData(1, 0, 0, 10, 1, data.data(), &log, 3);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(core->CancelAsync(request));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"restore 0 7 1024", "restore 1 0 0", "restore 14 0 0"}));
}

TEST_F(DeviceInfoTaskTest, ADiscardedDeviceEndsItsQuestionsWith132)
{
    ASSERT_NE(proxy->GetProperty(0, 7, &properties, 1), nullptr);
    StepFor(10);
    {
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        EXPECT_TRUE(core->GetTaskManager().CancelTasksForDevice(recorder));
    }
    // Runs with the core lock released, and before the lines are read, so that a result still
    // waiting is delivered first.
    core->ProcessPendingNotifications();
    EXPECT_EQ(properties.lines, std::vector<std::string>{"132 text 7 (null)"});
}

} // namespace
} // namespace test
} // namespace QVMOXI


namespace QVMOXI
{
namespace test
{
namespace
{

/** A session task that counts the internal-control replies it is handed. */
class SessionTask final : public QVG::CBaseTaskQuery
{
  public:
    // The type given here is what decides whether the task counts as a session; the test makes one
    // of each from this class.
    explicit SessionTask(uint16_t type) : CBaseTaskQuery(type, "SessionTask") {}
    void OnInternalControlReply(const QVG::CQVMessage_Generic&, const QVNS::Endpoint&) override { ++replies; }
    int replies = 0;

  protected:
    void Send(uint32_t) override {}
    void OnFinish(bool, bool) override {}
};

class InternalControlReplyTest : public CoreFixture
{
  protected:
    // Builds a container that seems to come from the given device and is addressed to endpoint 0
    // of the core's own device, puts one generic reply with the given transaction in it, and runs
    // an event step to have it handled. A failed ASSERT leaves just this helper, not the test that
    // called it.
    void Reply(uint16_t tid, const QVNS::DeviceID& from)
    {
        QVG::CQVContainerMessage container;
        container.SetFlags(0x3784);
        container.SetSourceDevice(from);
        ASSERT_EQ(container.SetDestinationEndpoint(QVNS::Endpoint(core->GetOwnDeviceID(), 0)), QVNS::kResultDone);
        ASSERT_NE(container.AppendMessage(std::make_unique<QVG::CQVMessage_APP_Generic_Reply>(tid, false, true)),
                  nullptr);
        link.Deliver(container);
        EventStep();
    }
};

// The reply is matched by transaction, source and task type together. Each of the three later
// replies breaks one of them; the last has a valid transaction and source but belongs to a task of
// type kFindFirstDevice. So just the first is counted.
TEST_F(InternalControlReplyTest, GoesByTIDToTheSessionTaskOfItsSourceOnly)
{
    ConnectHost();
    const QVNS::DeviceID peer{14, 1, 0x66, 0};
    auto* session = new SessionTask(QVG::TaskType::kSmartConnectInitiator);
    auto* other = new SessionTask(QVG::TaskType::kFindFirstDevice);
    {
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        ASSERT_TRUE(session->Register(nullptr, peer, core->GetTaskManager(), 0, 0, 0, nullptr));
        ASSERT_TRUE(other->Register(nullptr, peer, core->GetTaskManager(), 0, 0, 0, nullptr));
    }
    Reply(session->GetTID(), peer);
    Reply(session->GetTID(), QVNS::DeviceID(14, 1, 0x67, 0)); // another device
    Reply(static_cast<uint16_t>(session->GetTID() + 7), peer); // another transaction
    Reply(other->GetTID(), peer);                               // not a session
    EXPECT_EQ(session->replies, 1);
    EXPECT_EQ(other->replies, 0);
}

} // namespace
} // namespace test
} // namespace QVMOXI

namespace QVMOXI
{
namespace test
{
namespace
{

class ReadyLog final : public QVNS::IRemoteDevice_NotificationHandler
{
  public:
    void OnRemoteDevice_Ready(QVNS::IRemoteDevice* device, bool present) override
    {
        calls.push_back((present ? "present " : "absent ") + Text(device->GetName().GetText()));
    }
    std::vector<std::string> calls;
};

// The proxy is returned at once and the handler is told later. For an unknown device that happens
// when the kind 2 reply arrives, for a known one on the next step and with no request, and a
// device that answers with another kind is reported as absent.
TEST_F(DeviceInfoTaskTest, GetRemoteDeviceAsksAnUnknownDeviceAndTellsAKnownOneAtOnce)
{
    ReadyLog ready;
    const QVNS::DeviceID unknown{14, 3, 0x88, 0};
    auto asked = QVNS::ObjectRef<QVNS::IRemoteDevice>::Adopt(core->GetRemoteDevice(&unknown, &ready));
    ASSERT_TRUE(asked);
    StepFor(10);
    EXPECT_EQ(Requests().back().GetInfoCode(), CTaskDeviceInfoGetInfo::kInfoCode);
    Answer(LastTID(), [](Reply& r) {
        // The proxy takes its aggregate flags from the 6 and its device type from the 0x10000000.
        // The device ID in the reply is null, so the ID checked below comes from the question.
        r.SetKind2(QVNS::DeviceID(), 1, 2, 3, 4, 5, 6, 0x10000000, 0, "Morvik 24", "studio", QVG::CTransportAddress());
    }, &unknown);
    ASSERT_EQ(ready.calls, std::vector<std::string>{"present Morvik 24"});
    EXPECT_EQ(asked->GetDeviceID(), unknown);
    EXPECT_EQ(asked->GetAggregateFlags(), 6u);
    EXPECT_EQ(asked->GetDeviceType(), 0x10000000u);

    // Known now: the same proxy, told on the next step without a request.
    const size_t requests = Requests().size();
    auto known = QVNS::ObjectRef<QVNS::IRemoteDevice>::Adopt(core->GetRemoteDevice(&unknown, &ready));
    EXPECT_EQ(known.Get(), asked.Get());
    StepFor(10);
    EXPECT_EQ(ready.calls, (std::vector<std::string>{"present Morvik 24", "present Morvik 24"}));
    EXPECT_EQ(Requests().size(), requests);

    // A device that answers with something else is absent and lost.
    const QVNS::DeviceID silent{14, 3, 0x89, 0};
    auto lost = QVNS::ObjectRef<QVNS::IRemoteDevice>::Adopt(core->GetRemoteDevice(&silent, &ready));
    ASSERT_TRUE(lost);
    StepFor(10);
    Answer(LastTID(), [](Reply& r) { r.SetKind1(1, "x"); }, &silent);
    EXPECT_EQ(ready.calls.back(), "absent (null)");
    EXPECT_FALSE(lost->IsPresent());
}

} // namespace
} // namespace test
} // namespace QVMOXI
