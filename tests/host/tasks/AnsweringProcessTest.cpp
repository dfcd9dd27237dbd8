// Device-information requests from a peer to a local device of a connected
// core (driven clock, fake link): the reply each info code gets, list-form
// answers at the size limit, binary chunks and requests for what is not there.

#include "host/devices/IInput.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/IParameter.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/Lists.h"
#include "host/tasks/AnsweringProcesses.h"
#include "net/types/BinaryData.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMControlMessages.h"
#include "net/wire/SMDeviceInfoMessages.h"
#include "tests/host/core/CoreTestSupport.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;

/** What the peer asks: info code and the four arguments. */
struct Ask
{
    Ask(uint16_t code = 0, std::initializer_list<uint16_t> values = {}, const QVNS::SectionID& filter = {},
        const QVNS::ParameterID& reference = {})
        : infoCode(code), section(filter), parameter(reference)
    {
        std::copy_n(values.begin(), std::min<size_t>(values.size(), 4), arguments);
    }
    uint16_t infoCode = 0;
    uint16_t arguments[4] = {};
    QVNS::SectionID section;
    QVNS::ParameterID parameter;
};

/** A reply as the peer parsed it, with its container's addressing. */
struct Answered
{
    std::unique_ptr<QVG::CQVContainerMessage> container;
    const Reply* reply = nullptr;
};

class AnsweringProcessTest : public CoreFixture
{
  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        device = core->CreateLocalDevice(2, 0x43, false, false, 0, "Deck");
        ASSERT_NE(device, nullptr);
        identity = device->GetDeviceID();
        ASSERT_NE(device->CreateInput(0x40000, "Transport", QVNS::SectionID()), nullptr);
        ASSERT_EQ(device->SetPropertyText(300, "take 7"), 0);
        ASSERT_EQ(device->SetPropertyNumeric(301, 0x0000000500000009ull), 0);
        QVNS::DynamicBinaryData blob("scene", 3000);
        for (uint32_t i = 0; i < 3000; ++i)
            blob.GetOwnedBytes()[i] = static_cast<uint8_t>(i * 7 + 3);
        ASSERT_EQ(device->SetPropertyBinary(302, &blob), 0);
        // The lists keep the tables: they live as long as the test.
        static const QVNS::SelectorItem items[] = {{"Off", 0}, {"Auto", 5}, {"Manual", 9}};
        static const char* texts[] = {"Intro", "Verse"};
        selector = core->CreateSelectorItemListFromTexts(3, items);
        index = core->CreateIndexListFromTexts(2, texts);
        ASSERT_NE(selector, nullptr);
        ASSERT_NE(index, nullptr);
    }
    // The fixture made both lists through this host, so they are its own kinds.
    uint16_t SelectorNumber() const { return static_cast<const CSelectorItemList&>(*selector).GetNumber(); }
    uint16_t IndexNumber() const { return static_cast<const CIndexList&>(*index).GetNumber(); }

    /** Sends the request from the peer to the device and returns the
        device-information reply that went out for its TID (none: no reply). */
    Answered Request(const Ask& ask)
    {
        QVG::CQVContainerMessage container;
        FillRequest(container, ask, identity);
        const size_t before = link.sent.size();
        link.Deliver(container);
        EventStep();
        return Find(before);
    }
    /** The peer's request of ask to destination, with a fresh TID. */
    void FillRequest(QVG::CQVContainerMessage& container, const Ask& ask, const QVNS::DeviceID& destination)
    {
        ++tid;
        EXPECT_NE(QVG::AddSMGetDeviceInfoRequest(container, tid, QVNS::Endpoint(peer, 0), destination, ask.infoCode,
                                                 ask.arguments[0], ask.arguments[1], ask.arguments[2],
                                                 ask.arguments[3], ask.section, ask.parameter),
                  nullptr);
    }
    /** The first device-information reply with the current TID sent from index from. */
    Answered Find(size_t from)
    {
        Answered answered;
        answered.container = FindReply(from, answered.reply);
        return answered;
    }
    /** The container (kept by the caller) of the first reply of type Message
        with the current TID sent from index from; found points into it. */
    template <class Message>
    std::unique_ptr<QVG::CQVContainerMessage> FindReply(size_t from, const Message*& found)
    {
        found = nullptr;
        for (size_t i = from; i < link.sent.size(); ++i)
        {
            auto parsed = std::make_unique<QVG::CQVContainerMessage>();
            if (!link.ParseSent(i, *parsed))
                continue;
            const auto* reply = dynamic_cast<const Message*>(parsed->GetMessages().GetFirst());
            if (reply != nullptr && reply->GetTransactionID() == tid)
            {
                found = reply;
                return parsed;
            }
        }
        return nullptr;
    }

    QVNS::ILocalDevice* device = nullptr;
    QVNS::DeviceID identity;
    QVNS::ISelectorItemList* selector = nullptr;
    QVNS::IIndexList* index = nullptr;
    const QVNS::DeviceID peer{14, 1, 0x77, 0};
    uint16_t tid = 0x0100;
};

TEST_F(AnsweringProcessTest, TheReplyGoesToTheAskerWithItsTransactionFromTheDevice)
{
    const Answered answered = Request({257, {1}});
    ASSERT_NE(answered.reply, nullptr);
    EXPECT_EQ(answered.container->GetSource().id, identity);
    ASSERT_EQ(answered.container->GetDestinations().GetCount(), 1);
    EXPECT_EQ(answered.container->GetDestinations().GetAt(0).id, peer);
    EXPECT_EQ(answered.reply->GetRequester(), peer);
}

/** One info code row: what is asked, the reply's presence word and a summary of its fields. */
struct InfoCase
{
    const char* name;
    Ask ask;
    uint32_t presence;
    std::function<std::string(const Reply&)> fields;
    std::string expected;
};

class InfoCodeTest : public AnsweringProcessTest, public ::testing::WithParamInterface<InfoCase>
{
};

std::string Text(const QVNS::UTF8String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

std::string Text1(const Reply& r)
{
    return Text(r.GetText1());
}

std::string Word1Text1(const Reply& r)
{
    return std::to_string(r.GetWord1()) + " " + Text1(r);
}

TEST_P(InfoCodeTest, AnswersWithItsReplyKind)
{
    Ask ask = GetParam().ask;
    if (ask.infoCode == 2359 || ask.infoCode == 2368)
        ask.arguments[3] = SelectorNumber();
    if (ask.infoCode == 828 || ask.infoCode == 831)
        ask.arguments[0] = IndexNumber();
    const Answered answered = Request(ask);
    ASSERT_NE(answered.reply, nullptr);
    EXPECT_EQ(answered.reply->GetPresence(), GetParam().presence);
    if (GetParam().fields)
    {
        EXPECT_EQ(GetParam().fields(*answered.reply), GetParam().expected);
    }
}

std::string ListItems(const Reply& r)
{
    std::string text = std::to_string(r.GetWord2()) + ":";
    for (size_t i = 0; i < r.GetTextList().size; ++i)
        text += std::string(" ") + (i < r.GetList().size ? std::to_string(r.GetList()[i]) + "=" : "") +
                Text(r.GetTextList()[i]);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InfoCodeTest,
    ::testing::Values(
        InfoCase{"Name", {257, {1}}, Reply::kPresenceKind1, Word1Text1, "1 Deck.43"},
        InfoCase{"DeviceInformation", {770, {0, 0}}, Reply::kPresenceKind2,
                 Text1, "Deck.43"},
        InfoCase{"DeviceInformationInputPath", {770, {0, 2}}, Reply::kPresenceKind2,
                 Text1, "Deck.43/Transport"},
        InfoCase{"DeviceInformationNoSuchOutput", {770, {4, 1}}, Reply::kPresenceKind2,
                 Text1, "Deck.43/"},
        InfoCase{"DeviceInformationOtherValue", {770, {0, 3}}, Reply::kPresenceKind2,
                 Text1, ""},
        InfoCase{"TextProperty", {296, {300}}, Reply::kPresenceKind22, Word1Text1, "300 take 7"},
        InfoCase{"NumericProperty", {296, {301}}, Reply::kPresenceKind23,
                 [](const Reply& r) { return std::to_string(r.GetPairA1()) + "," + std::to_string(r.GetPairA2()); },
                 "5,9"},
        InfoCase{"FirstProperty", {808, {0, 1}}, Reply::kPresenceKind22, nullptr, ""},
        InfoCase{"PropertyAfterTheOwnText", {808, {300, 2}}, Reply::kPresenceKind23,
                 [](const Reply& r) { return std::to_string(r.GetWord1()); }, "301"},
        InfoCase{"UnknownProperty", {296, {999}}, 0, nullptr, ""},
        InfoCase{"FirstInput", {36, {}}, Reply::kPresenceKind4, Word1Text1, "0 Transport"},
        InfoCase{"InputAfterTheLast", {549, {0, 0}}, 0, nullptr, ""},
        InfoCase{"NoOutput", {38, {}}, 0, nullptr, ""},
        InfoCase{"SelectorText", {2359, {1}}, Reply::kPresenceKind31,
                 [](const Reply& r) { return std::to_string(r.GetWord1()) + "=" + std::to_string(r.GetWord2()) + " " + Text1(r); },
                 "1=5 Auto"},
        InfoCase{"SelectorTexts", {2368, {1}}, Reply::kPresenceKind34, ListItems, "1: 5=Auto 9=Manual"},
        InfoCase{"SelectorStartAtTheCount", {2368, {3}}, 0, nullptr, ""},
        InfoCase{"IndexItem", {828, {0, 2}}, Reply::kPresenceKind33, ListItems, "2:"},
        InfoCase{"IndexItems", {831, {0, 1}}, Reply::kPresenceKind35, ListItems, "1: Intro Verse"},
        InfoCase{"IndexPositionZero", {831, {0, 0}}, 0, nullptr, ""},
        InfoCase{"UnknownCode", {9999, {}}, 0, nullptr, ""}),
    [](const ::testing::TestParamInfo<InfoCase>& each) { return std::string(each.param.name); });

/** The parameters of two inputs: "Transport" (0) holds the text "Title",
    the indexed selector "Mode" and the modifier "Level" (two data types),
    "Mixer" (1) the text "Note". */
class ParameterAnswerTest : public AnsweringProcessTest
{
  protected:
    void SetUp() override
    {
        AnsweringProcessTest::SetUp();
        QVNS::IInput* transport = device->GetInput(0);
        ASSERT_NE(transport, nullptr);
        QVNS::IInput* mixer = device->CreateInput(0x40000, "Mixer", QVNS::SectionID());
        ASSERT_NE(mixer, nullptr);
        ASSERT_NE(transport->CreateTextParameter("Title", 0xF010, nullptr, 1, 2, 3), nullptr);
        ASSERT_NE(transport->CreateSelectorParameter("Mode", 0xD001, index, selector, 4, 5, 6), nullptr);
        QVNS::IParameter* level = transport->CreateModifierParameter("Level", 0xD000, nullptr, 7, 8, 9, "dB", "-inf",
                                                                     "0", 10, 11);
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->AddModifierDataType(1, QVNS::Value(1, false), QVNS::Value(2, false), QVNS::Value(3, false)), 0);
        ASSERT_EQ(level->AddModifierDataType(2, QVNS::Value(4, false), QVNS::Value(5, false), QVNS::Value(6, true)), 0);
        ASSERT_NE(mixer->CreateTextParameter("Note", 5, nullptr, 0, 0, 0), nullptr);
    }
};

/** Reference of kind and number on an input, with an item index. */
QVNS::ParameterID Ref(uint16_t input, uint16_t kind, uint16_t number, uint16_t item = 0)
{
    QVNS::ParameterID id;
    id.kind = kind;
    id.endpoint = input;
    id.SetParameter(number, item);
    return id;
}

/** The filter every section matches. */
QVNS::SectionID AnySection()
{
    QVNS::SectionID any;
    any.SetID(~0ull);
    any.index = QVNS::SectionID::kAnyIndex;
    return any;
}

struct ParameterCase
{
    const char* name;
    Ask ask;
    uint32_t presence;
    std::string expected; // name, reference and the words; texts for kind 24, path for 36, values for 30
};

class ParameterInfoCodeTest : public ParameterAnswerTest, public ::testing::WithParamInterface<ParameterCase>
{
  protected:
    /** The reply's fields; list numbers as "index" and "selector" when they are the fixture's. */
    std::string Fields(const Reply& r) const
    {
        auto number = [&](uint16_t n, uint16_t own, const char* word) {
            return n == own && n != 0 ? std::string(word) : std::to_string(n);
        };
        const QVNS::ParameterID p = r.GetParameterID();
        std::string text = Text1(r) + " " + std::to_string(p.endpoint) + "/" + std::to_string(p.kind) + "/" +
                           std::to_string(p.GetParameterNumber()) + "/" + std::to_string(p.GetItemIndex());
        switch (r.GetPresence())
        {
        case Reply::kPresenceKind24:
            return text + " " + std::to_string(r.GetWord1()) + " " + std::to_string(r.GetWord2()) + " " +
                   Text(r.GetText2()) + "," + Text(r.GetText3()) + "," + Text(r.GetText4()) + " " +
                   std::to_string(r.GetWord3()) + " " + std::to_string(r.GetWord4()) + " " +
                   std::to_string(r.GetWord5()) + " " + std::to_string(r.GetWord6());
        case Reply::kPresenceKind25:
            return text + " " + number(r.GetWord1(), IndexNumber(), "index") + " " + std::to_string(r.GetWord2()) +
                   " " + std::to_string(r.GetWord3()) + " " + std::to_string(r.GetWord4()) + " " +
                   std::to_string(r.GetWord5()) + " " + number(r.GetWord6(), SelectorNumber(), "selector");
        case Reply::kPresenceKind26:
            return text + " " + std::to_string(r.GetWord1()) + " " + std::to_string(r.GetWord2()) + " " +
                   std::to_string(r.GetWord3()) + " " + std::to_string(r.GetWord4());
        case Reply::kPresenceKind30:
            return text + " " + std::to_string(r.GetValue1().GetValue()) + "," +
                   std::to_string(r.GetValue2().GetValue()) + "," + std::to_string(r.GetValue3().GetValue());
        default:
            return text;
        }
    }
};

TEST_P(ParameterInfoCodeTest, AnswersWithTheParameterItPicks)
{
    const Answered answered = Request(GetParam().ask);
    ASSERT_NE(answered.reply, nullptr);
    EXPECT_EQ(answered.reply->GetPresence(), GetParam().presence);
    if (GetParam().presence != 0)
    {
        EXPECT_EQ(Fields(*answered.reply), GetParam().expected);
    }
}

constexpr uint16_t kEvery = 0xFFFF;

INSTANTIATE_TEST_SUITE_P(
    Rows, ParameterInfoCodeTest,
    ::testing::Values(
        ParameterCase{"FirstOverEveryInput", {4401, {kEvery}, AnySection()}, Reply::kPresenceKind26,
                      "Title 0/4/61456/0 0 1 2 3"},
        ParameterCase{"FirstOfOneInput", {4401, {1}, AnySection()}, Reply::kPresenceKind26, "Note 1/4/5/0 0 0 0 0"},
        ParameterCase{"NextIsTheIndexedSelector", {12595, {kEvery}, AnySection(), Ref(0, 4, 0xF010)},
                      Reply::kPresenceKind25, "Mode 0/2/53249/2 index 4 5 6 3 selector"},
        ParameterCase{"NextAfterAnInputsLastWalksOn", {12595, {kEvery}, AnySection(), Ref(0, 1, 0xD000)},
                      Reply::kPresenceKind26, "Note 1/4/5/0 0 0 0 0"},
        ParameterCase{"NextAfterTheLastOfOneInputEnds", {12595, {0}, AnySection(), Ref(0, 1, 0xD000)}, 0, ""},
        ParameterCase{"PreviousBeforeAnInputsFirstWalksBack", {12594, {kEvery}, AnySection(), Ref(1, 4, 5)},
                      Reply::kPresenceKind24, "Level 0/1/53248/0 0 7 dB,-inf,0 8 9 10 11"},
        ParameterCase{"LastOverEveryInput", {4413, {kEvery}, AnySection()}, Reply::kPresenceKind26,
                      "Note 1/4/5/0 0 0 0 0"},
        ParameterCase{"LastOfOneInput", {4413, {0}, AnySection()}, Reply::kPresenceKind24,
                      "Level 0/1/53248/0 0 7 dB,-inf,0 8 9 10 11"},
        ParameterCase{"ByReference", {8244, {kEvery}, AnySection(), Ref(0, 2, 0xD001)}, Reply::kPresenceKind25,
                      "Mode 0/2/53249/2 index 4 5 6 3 selector"},
        ParameterCase{"ByReferenceOfAnotherKind", {8244, {kEvery}, AnySection(), Ref(0, 4, 0xD001)}, 0, ""},
        ParameterCase{"ByReferenceOnAnUnknownInput", {8244, {kEvery}, AnySection(), Ref(9, 2, 0xD001)}, 0, ""},
        ParameterCase{"NoSectionMatchesTheFilter", {4401, {kEvery}, QVNS::SectionID()}, 0, ""},
        ParameterCase{"AnUnknownInput", {4401, {7}, AnySection()}, 0, ""},
        ParameterCase{"PathOfAnItem", {8259, {}, {}, Ref(0, 2, 0xD001, 2)}, Reply::kPresenceKind36,
                      "Deck.43/Transport/Mode[Verse] 0/2/53249/2"},
        ParameterCase{"PathOfTheWholeParameter", {8259, {}, {}, Ref(1, 4, 5)}, Reply::kPresenceKind36,
                      "Deck.43/Mixer/Note 1/4/5/0"},
        ParameterCase{"PathOfNoParameter", {8259, {}, {}, Ref(1, 4, 6)}, 0, ""},
        ParameterCase{"NewestDataType", {9014, {1, 0}, {}, Ref(0, 1, 0xD000)}, Reply::kPresenceKind30,
                      " 0/1/53248/0 4,5,6"},
        ParameterCase{"DataTypeAfterTheNewest", {9014, {2, 2}, {}, Ref(0, 1, 0xD000)}, Reply::kPresenceKind30,
                      " 0/1/53248/0 1,2,3"},
        ParameterCase{"DataTypeByType", {9014, {5, 1}, {}, Ref(0, 1, 0xD000)}, Reply::kPresenceKind30,
                      " 0/1/53248/0 1,2,3"},
        ParameterCase{"NoDataTypeAfterTheLast", {9014, {2, 1}, {}, Ref(0, 1, 0xD000)}, 0, ""},
        ParameterCase{"DataTypeOfASelector", {9014, {1, 0}, {}, Ref(0, 2, 0xD001)}, 0, ""}),
    [](const ::testing::TestParamInfo<ParameterCase>& each) { return std::string(each.param.name); });

TEST_F(AnsweringProcessTest, ABinaryPropertyGoesOutInChunksOfTheReplyLimit)
{
    std::vector<uint8_t> assembled;
    for (int round = 0; round < 10 && assembled.size() < 3000; ++round)
    {
        const auto offset = static_cast<uint32_t>(assembled.size());
        Ask ask{offset == 0 ? uint16_t{296} : uint16_t{1832},
                {302, static_cast<uint16_t>(offset), static_cast<uint16_t>(offset >> 16), 0}};
        const Answered answered = Request(ask);
        ASSERT_NE(answered.reply, nullptr);
        ASSERT_EQ(answered.reply->GetPresence(), Reply::kPresenceKind37);
        EXPECT_EQ(answered.reply->GetPairB1(), 3000u);
        EXPECT_EQ(answered.reply->GetPairB2(), offset);
        EXPECT_LE(answered.reply->GetSize(), Reply::kSizeLimit);
        const auto chunk = answered.reply->GetBinaryChunk();
        ASSERT_NE(chunk.size, 0u);
        assembled.insert(assembled.end(), chunk.data, chunk.data + chunk.size);
    }
    ASSERT_EQ(assembled.size(), 3000u);
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(assembled[i], static_cast<uint8_t>(i * 7 + 3)) << i;
}

TEST_F(AnsweringProcessTest, AChunkAtOrPastTheEndCopiesNothing)
{
    for (uint32_t offset : {3000u, 3001u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(offset);
        const Answered answered =
            Request({1832, {302, static_cast<uint16_t>(offset), static_cast<uint16_t>(offset >> 16), 0}});
        ASSERT_NE(answered.reply, nullptr);
        EXPECT_EQ(answered.reply->GetPresence(), Reply::kPresenceKind37);
        EXPECT_EQ(answered.reply->GetBinaryChunk().size, 0u);
    }
}

TEST_F(AnsweringProcessTest, AListAnswerPastTheLimitGoesOutWithTheItemsThatFit)
{
    std::vector<std::string> texts(200, std::string(40, 'x'));
    std::vector<QVNS::SelectorItem> items(texts.size());
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = {texts[i].c_str(), static_cast<uint16_t>(i)};
    QVNS::ISelectorItemList* big = core->CreateSelectorItemListFromTexts(static_cast<uint16_t>(items.size()),
                                                                         items.data());
    ASSERT_NE(big, nullptr);
    const Answered answered = Request({2368, {0, 0, 0, dynamic_cast<CSelectorItemList*>(big)->GetNumber()}});
    ASSERT_NE(answered.reply, nullptr);
    EXPECT_EQ(answered.reply->GetPresence(), Reply::kPresenceKind34);
    EXPECT_LE(answered.reply->GetSize(), Reply::kSizeLimit);
    const size_t n = answered.reply->GetTextList().size;
    EXPECT_GT(n, 10u);
    EXPECT_LT(n, items.size());
    EXPECT_EQ(answered.reply->GetList().size, n);
    EXPECT_EQ(answered.reply->GetList()[n - 1], n - 1);
}

TEST_F(AnsweringProcessTest, DestinationsAnswerWithTheirEndpointByOutputAndIndex)
{
    QVNS::IOutput* output = device->CreateOutput(0, "Main", QVNS::SectionID());
    ASSERT_NE(output, nullptr);
    const QVNS::Endpoint first(14, 3, 0x99, 0, 4), second(14, 3, 0x9A, 0, 1), recording(14, 3, 0x9B, 0, 2);
    ASSERT_EQ(output->AddDestination(first), 0);
    ASSERT_EQ(output->AddDestination(second), 0);
    ASSERT_EQ(output->GetBaseOutput()->AddRecordingDestination(recording), 0);
    const uint16_t id = output->GetBaseOutput()->GetEndpoint().number;
    {
        // The second destination's device stops answering.
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        ASSERT_TRUE(dynamic_cast<CBaseLocalDevice*>(device)->GetDestinationTable().MarkUnreachable(second.id));
    }
    struct Row
    {
        const char* name;
        Ask ask;
        std::string expected; // empty: the empty reply
    };
    const Row rows[] = {
        {"first", {1541, {0, id, 0}}, "0/0 153#4 on"},
        {"second", {1541, {0, id, 1}}, "0/1 154#1 off"},
        {"past the last", {1541, {0, id, 2}}, ""},
        {"recording", {1542, {0, id, 0}}, "0/0 155#2 on"},
        {"another output", {1541, {0, static_cast<uint16_t>(id + 1), 0}}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Answered answered = Request(row.ask);
        ASSERT_NE(answered.reply, nullptr);
        const Reply& r = *answered.reply;
        if (row.expected.empty())
        {
            EXPECT_EQ(r.GetPresence(), 0u);
            continue;
        }
        EXPECT_EQ(r.GetPresence(), Reply::kPresenceKind5);
        EXPECT_EQ(std::to_string(r.GetWord1() - id) + "/" + std::to_string(r.GetWord2()) + " " +
                      std::to_string(r.GetDeviceID().device) + "#" + std::to_string(r.GetWord3()) +
                      (r.GetWord4() != 0 ? " off" : " on"),
                  row.expected);
    }
}

TEST_F(AnsweringProcessTest, ARequestToAnotherDeviceIsNotAnswered)
{
    const QVNS::DeviceID elsewhere = identity;
    identity = QVNS::DeviceID(2, 2, 0x999, 0);
    EXPECT_EQ(Request({257, {1}}).reply, nullptr);
    identity = elsewhere;
    EXPECT_NE(Request({257, {1}}).reply, nullptr);
}

/** The application's setup-data side: takes every request (unless refusing) and keeps its key. */
class SetupData final : public QVNS::IBaseLocalDevice_SetupDataHandler
{
  public:
    bool OnCollectSetupData(QVNS::IBaseLocalDevice*, uint16_t key, uint32_t, uint32_t, uint32_t,
                            uint32_t maximumLength) override
    {
        lastKey = key;
        lastMaximum = maximumLength;
        return !refuse;
    }
    bool OnRestoreSetupData(QVNS::IBaseLocalDevice*, uint16_t key, uint32_t, uint32_t, bool, const uint8_t*,
                            uint32_t length) override
    {
        lastKey = key;
        restored += length;
        return !refuse;
    }
    bool refuse = false;
    uint16_t lastKey = 0;
    uint32_t lastMaximum = 0;
    uint32_t restored = 0;
};

class SetupDataProcessTest : public AnsweringProcessTest
{
  protected:
    void SetUp() override
    {
        AnsweringProcessTest::SetUp();
        device->SetSetupDataHandler(&handler);
    }
    void TearDown() override
    {
        device->SetSetupDataHandler(nullptr);
        AnsweringProcessTest::TearDown();
    }
    /** Sends a collect (restore) request from the peer; to the device unless broadcast. */
    void Collect(uint16_t maximumLength)
    {
        ++tid;
        QVG::CQVContainerMessage container;
        ASSERT_NE(QVG::AddSMDCollectSetupDataRequest(container, 0, tid, peer, identity, 7, 0, 0, maximumLength),
                  nullptr);
        Deliver(container);
    }
    void Restore(bool broadcast)
    {
        ++tid;
        QVG::CQVContainerMessage container;
        auto* request = QVG::AddSMDRestoreSetupDataRequest(container, 0, tid, peer, identity);
        ASSERT_NE(request, nullptr);
        const uint8_t bytes[] = {1, 2, 3};
        ASSERT_TRUE(request->SetData(7, 40, 0, sizeof(bytes), 1, bytes));
        if (broadcast)
        {
            ASSERT_EQ(container.ReserveDestinations(0), QVNS::kResultDone);
        }
        Deliver(container);
    }
    void Deliver(QVG::CQVContainerMessage& container)
    {
        sentBefore = link.sent.size();
        link.Deliver(container);
        EventStep();
    }
    /** The reply of type Message with the current TID sent since the last request, or null. */
    template <class Message> std::unique_ptr<QVG::CQVContainerMessage> Replied(const Message*& found)
    {
        return FindReply(sentBefore, found);
    }
    uint16_t Pending(uint16_t key)
    {
        return device->SendCollectSetupDataChunk(key, 0, 0, 0, true, nullptr);
    }

    SetupData handler;
    size_t sentBefore = 0;
};

using CollectReply = QVG::CQVMessage_SM_D_CollectSetupDataReply;
using RestoreReply = QVG::CQVMessage_SM_D_RestoreSetupDataReply;

TEST_F(SetupDataProcessTest, AChunkOverTheLimitIsRefusedAndTheRequestStaysPending)
{
    Collect(2000);
    EXPECT_EQ(handler.lastMaximum, 1024u); // at most 1024 whatever the asker allows
    const uint16_t key = handler.lastKey;
    std::vector<uint8_t> bytes(1025, 0x5A);
    EXPECT_EQ(device->SendCollectSetupDataChunk(key, 0, 1025, 1025, false, bytes.data()), QVNS::kResultListFull);
    const CollectReply* reply = nullptr;
    EXPECT_EQ(Replied(reply), nullptr);
    EXPECT_EQ(device->SendCollectSetupDataChunk(key, 3, 1024, 1024, false, bytes.data()), 0);
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetResult(), 0);
    EXPECT_EQ(reply->GetStatus(), 3);
    EXPECT_EQ(reply->GetDataType(), 7);
    EXPECT_EQ(reply->GetNextOffset(), 1024u);
    EXPECT_EQ(reply->GetDataLength(), 1024);
    EXPECT_EQ(reply->GetLastChunk(), 0);
    // Answered: the key is no longer pending.
    EXPECT_EQ(Pending(key), 9);
}

TEST_F(SetupDataProcessTest, ARefusedCollectIsAnsweredAtOnceWithResultOne)
{
    handler.refuse = true;
    Collect(512);
    const CollectReply* reply = nullptr;
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetResult(), 1);
    EXPECT_EQ(reply->GetLastChunk(), 1);
    EXPECT_EQ(reply->GetDataLength(), 0);
}

TEST_F(SetupDataProcessTest, AnUnansweredCollectTimesOutWithResultTwoAfterTwoSecondsWithRetry)
{
    Collect(512);
    RunFor(1800);
    const CollectReply* reply = nullptr;
    EXPECT_EQ(Replied(reply), nullptr);
    RunFor(600);
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetResult(), 2);
    EXPECT_EQ(reply->GetLastChunk(), 1);
    EXPECT_EQ(Pending(handler.lastKey), 9);
}

TEST_F(SetupDataProcessTest, WithoutRetryAnUnansweredRestoreEndsAfterSixtySecondsWithStatus28)
{
    core->SetDeviceInfoRetry(false);
    Restore(false);
    EXPECT_EQ(handler.restored, 3u);
    RunFor(59000);
    const RestoreReply* reply = nullptr;
    EXPECT_EQ(Replied(reply), nullptr);
    RunFor(2000);
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetStatus(), 28);
}

TEST_F(SetupDataProcessTest, ARestoreReplyCarriesTheRequestOffset)
{
    Restore(false);
    EXPECT_EQ(device->SendRestoreSetupDataReply(handler.lastKey, 0, 43), 0);
    const RestoreReply* reply = nullptr;
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetStatus(), 0);
    EXPECT_EQ(reply->GetValue(), 40u);
    EXPECT_EQ(reply->GetNextOffset(), 43u);
    EXPECT_EQ(device->SendRestoreSetupDataReply(handler.lastKey, 0, 43), 9);
}

TEST_F(SetupDataProcessTest, ARestoreWithoutDestinationsStartsNothing)
{
    Restore(true);
    EXPECT_EQ(handler.restored, 0u);
    const RestoreReply* reply = nullptr;
    EXPECT_EQ(Replied(reply), nullptr);
}

TEST_F(SetupDataProcessTest, OnlyAnsweringProcessesCompleteByKey)
{
    EXPECT_EQ(device->CompleteSetupDataRequest(0x4444), 9);
    Collect(512);
    const uint16_t key = handler.lastKey;
    EXPECT_EQ(device->SendRestoreSetupDataReply(key, 0, 0), 9); // a collect, not a restore
    EXPECT_EQ(device->CompleteSetupDataRequest(key), 0);
    const CollectReply* reply = nullptr;
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(device->CompleteSetupDataRequest(key), 9);
}


/** What a hostile request may leave behind: no reply, an empty device-information
    reply, or one of a kind. */
enum class Outcome
{
    kNoReply,
    kEmptyReply,
    kEmptyChunk,
    kPending,
};

struct HostileCase
{
    const char* name;
    std::function<std::vector<uint8_t>(SetupDataProcessTest&)> bytes;
    Outcome outcome;
};

std::vector<uint8_t> BytesOf(const QVG::CQVContainerMessage& container)
{
    QVG::BlobRef blob = container.Serialize();
    return blob ? std::vector<uint8_t>(blob->GetBytes(), blob->GetBytes() + blob->GetSize()) : std::vector<uint8_t>();
}

/** bytes with the first run of from replaced by to (same length); unchanged when absent. */
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, const std::vector<uint8_t>& from,
                             const std::vector<uint8_t>& to)
{
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end()) << "pattern not found";
    if (at != bytes.end())
        std::copy(to.begin(), to.end(), at);
    return bytes;
}

class HostileRequestTest : public SetupDataProcessTest, public ::testing::WithParamInterface<HostileCase>
{
  public:
    /** A device-information request from the peer to destination. */
    std::vector<uint8_t> InfoRequest(const Ask& ask, const QVNS::DeviceID& destination)
    {
        QVG::CQVContainerMessage container;
        FillRequest(container, ask, destination);
        return BytesOf(container);
    }
    std::vector<uint8_t> InfoRequest(const Ask& ask) { return InfoRequest(ask, identity); }
    /** A restore chunk of n bytes (pattern 0xA0 + i) at offset 0x11223344. */
    std::vector<uint8_t> RestoreRequest(uint16_t n)
    {
        ++tid;
        QVG::CQVContainerMessage container;
        auto* request = QVG::AddSMDRestoreSetupDataRequest(container, 0, tid, peer, identity);
        EXPECT_NE(request, nullptr);
        std::vector<uint8_t> data(n);
        for (uint16_t i = 0; i < n; ++i)
            data[i] = static_cast<uint8_t>(0xA0 + i);
        if (request != nullptr)
        {
            EXPECT_TRUE(request->SetData(7, 0x11223344, 0, n, 1, data.data()));
        }
        return BytesOf(container);
    }
    std::vector<uint8_t> CollectRequest(uint16_t maximumLength)
    {
        ++tid;
        QVG::CQVContainerMessage container;
        EXPECT_NE(QVG::AddSMDCollectSetupDataRequest(container, 0, tid, peer, identity, 7, 0, 0, maximumLength),
                  nullptr);
        return BytesOf(container);
    }
    /** A device-information reply with a TID no task of this host waits for. */
    std::vector<uint8_t> StrayReply()
    {
        QVG::CQVContainerMessage container;
        auto* reply = QVG::AddSMGetDeviceInfoReply(container, 0x7E57, QVNS::Endpoint(peer, 0), identity);
        EXPECT_NE(reply, nullptr);
        if (reply != nullptr)
        {
            EXPECT_TRUE(reply->SetKind22(300, "forged"));
        }
        return BytesOf(container);
    }
};

TEST_P(HostileRequestTest, GetsWhatTheRulesGiveAndChangesNothingElse)
{
    const size_t tasksBefore = core->GetTaskManager().GetCount();
    const uint32_t restoredBefore = handler.restored;
    handler.lastKey = 0;
    std::vector<uint8_t> bytes = GetParam().bytes(*this);
    ASSERT_FALSE(bytes.empty());
    sentBefore = link.sent.size();
    link.DeliverBytes(bytes);
    EventStep();
    RunFor(80);
    const Reply* reply = nullptr;
    auto kept = FindReply(sentBefore, reply);
    switch (GetParam().outcome)
    {
    case Outcome::kNoReply:
        EXPECT_EQ(reply, nullptr);
        EXPECT_EQ(link.sent.size(), sentBefore) << "nothing at all is sent";
        EXPECT_EQ(handler.lastKey, 0) << "the application hears nothing";
        break;
    case Outcome::kEmptyReply:
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->GetPresence(), 0u);
        break;
    case Outcome::kEmptyChunk:
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->GetPresence(), Reply::kPresenceKind37);
        EXPECT_EQ(reply->GetBinaryChunk().size, 0u);
        break;
    case Outcome::kPending:
        EXPECT_EQ(reply, nullptr);
        EXPECT_NE(handler.lastKey, 0);
        // The request waits for the application, which ends it.
        EXPECT_EQ(device->CompleteSetupDataRequest(handler.lastKey), 0);
        RunFor(80);
        break;
    }
    if (GetParam().outcome != Outcome::kPending)
    {
        EXPECT_EQ(handler.restored, restoredBefore);
    }
    EXPECT_EQ(core->GetTaskManager().GetCount(), tasksBefore) << "no process left behind";
    EXPECT_NE(Request({257, {1}}).reply, nullptr) << "the device still answers";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileRequestTest,
    ::testing::Values(
        HostileCase{"TruncatedInfoRequest",
                    [](SetupDataProcessTest& fixture) {
                        std::vector<uint8_t> b = static_cast<HostileRequestTest&>(fixture).InfoRequest({257, {1}});
                        b.resize(b.size() - 10);
                        return b;
                    },
                    Outcome::kNoReply},
        HostileCase{"InfoRequestToADeviceNotHere",
                    [](SetupDataProcessTest& fixture) {
                        return static_cast<HostileRequestTest&>(fixture).InfoRequest({257, {1}},
                                                                               QVNS::DeviceID(2, 2, 0x999, 0));
                    },
                    Outcome::kNoReply},
        HostileCase{"ChunkOffsetPastTheProperty",
                    [](SetupDataProcessTest& fixture) {
                        return static_cast<HostileRequestTest&>(fixture).InfoRequest({1832, {302, 0xFFFF, 0xFFFF}});
                    },
                    Outcome::kEmptyChunk},
        HostileCase{"ChunkOfAPropertyNotThere",
                    [](SetupDataProcessTest& fixture) {
                        return static_cast<HostileRequestTest&>(fixture).InfoRequest({1832, {999, 0, 0}});
                    },
                    Outcome::kEmptyReply},
        HostileCase{"SelectorTextsPastTheCount",
                    [](SetupDataProcessTest& fixture) {
                        return static_cast<HostileRequestTest&>(fixture).InfoRequest({2368, {0xFFFF, 0, 0, 1}});
                    },
                    Outcome::kEmptyReply},
        HostileCase{"IndexItemsOfAListNotThere",
                    [](SetupDataProcessTest& fixture) {
                        return static_cast<HostileRequestTest&>(fixture).InfoRequest({831, {0x7777, 1}});
                    },
                    Outcome::kEmptyReply},
        HostileCase{"ParameterOfAnInputNotThere",
                    [](SetupDataProcessTest& fixture) {
                        Ask ask{8244, {0xFFFF}};
                        ask.parameter.endpoint = 0x7FFF;
                        ask.parameter.kind = 2;
                        return static_cast<HostileRequestTest&>(fixture).InfoRequest(ask);
                    },
                    Outcome::kEmptyReply},
        HostileCase{"RestoreLengthPastTheStream",
                    [](SetupDataProcessTest& fixture) {
                        return Patched(static_cast<HostileRequestTest&>(fixture).RestoreRequest(3),
                                       {0x03, 0x00, 0x44, 0x33, 0x22, 0x11}, {0x00, 0x04});
                    },
                    Outcome::kNoReply},
        HostileCase{"TruncatedRestore",
                    [](SetupDataProcessTest& fixture) {
                        std::vector<uint8_t> b = static_cast<HostileRequestTest&>(fixture).RestoreRequest(40);
                        b.resize(b.size() - 20);
                        return b;
                    },
                    Outcome::kNoReply},
        HostileCase{"RestoreOfZeroBytes",
                    [](SetupDataProcessTest& fixture) { return static_cast<HostileRequestTest&>(fixture).RestoreRequest(0); },
                    Outcome::kPending},
        HostileCase{"CollectOfAtMostZeroBytes",
                    [](SetupDataProcessTest& fixture) { return static_cast<HostileRequestTest&>(fixture).CollectRequest(0); },
                    Outcome::kPending},
        HostileCase{"AReplyNoTaskWaitsFor",
                    [](SetupDataProcessTest& fixture) { return static_cast<HostileRequestTest&>(fixture).StrayReply(); },
                    Outcome::kNoReply}),
    [](const ::testing::TestParamInfo<HostileCase>& each) { return std::string(each.param.name); });

TEST_F(SetupDataProcessTest, ACollectAllowingNoBytesTakesOnlyAnEmptyChunk)
{
    Collect(0);
    EXPECT_EQ(handler.lastMaximum, 0u);
    const uint8_t one = 1;
    EXPECT_EQ(device->SendCollectSetupDataChunk(handler.lastKey, 0, 1, 1, true, &one), QVNS::kResultListFull);
    EXPECT_EQ(device->SendCollectSetupDataChunk(handler.lastKey, 0, 0, 0, true, nullptr), 0);
    const CollectReply* reply = nullptr;
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetDataLength(), 0);
}

TEST_F(AnsweringProcessTest, ControllerNavigationAnswersKind32)
{
    ASSERT_NE(device->CreateController("Fader", 0x1000, 1, 0x21, 4, QVNS::SectionID()), nullptr);
    ASSERT_NE(device->CreateController("Button", 0x2000, 2, 0x22, 5, QVNS::SectionID()), nullptr);
    const struct
    {
        uint16_t infoCode;
        uint16_t id;
        uint16_t answered; // 0: the empty reply
    } rows[] = {{56, 0, 0x4000},      {4414, 0, 0x4001},   {571, 0x4001, 0x4001}, {570, 0x4000, 0x4001},
                {569, 0x4001, 0x4000}, {570, 0x4001, 0},     {571, 0x0000, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.infoCode);
        Ask ask;
        ask.infoCode = row.infoCode;
        ask.arguments[1] = row.id;
        const Answered answered = Request(ask);
        ASSERT_NE(answered.reply, nullptr);
        if (row.answered == 0)
        {
            EXPECT_EQ(answered.reply->GetPresence(), 0u);
            continue;
        }
        EXPECT_EQ(answered.reply->GetPresence(), Reply::kPresenceKind32);
        EXPECT_EQ(answered.reply->GetWord1(), row.answered);
        EXPECT_EQ(answered.reply->GetWord2(), row.answered == 0x4000 ? 0x1000 : 0x2000) << "the flags";
        EXPECT_EQ(answered.reply->GetWord3(), row.answered == 0x4000 ? 1 : 2) << "the default kind";
        EXPECT_EQ(answered.reply->GetWord4(), row.answered == 0x4000 ? 0x21 : 0x22) << "the default parameter";
        EXPECT_EQ(answered.reply->GetWord5(), row.answered == 0x4000 ? 4 : 5) << "the sub-kind";
    }
}

// --- The built-in setup data (data type 1) --------------------------------------------------------

class BuiltInSetupDataTest : public SetupDataProcessTest
{
  protected:
    void SetUp() override
    {
        SetupDataProcessTest::SetUp();
        device->SetSetupDataHandler(nullptr); // data type 1 never reaches the application
        output = device->CreateOutput(0x1, "Main", QVNS::SectionID());
        ASSERT_NE(output, nullptr);
        ASSERT_EQ(output->AddDestination(QVNS::Endpoint(peer, 4)), 0);
    }
    /** The collect reply for one request of data type 1 (null: none). */
    const CollectReply* CollectBuiltIn(uint32_t offset, uint32_t continuation, uint16_t maximumLength)
    {
        ++tid;
        QVG::CQVContainerMessage container;
        EXPECT_NE(QVG::AddSMDCollectSetupDataRequest(container, 0, tid, peer, identity, 1, offset, continuation,
                                                     maximumLength),
                  nullptr);
        Deliver(container);
        const CollectReply* reply = nullptr;
        kept = Replied(reply);
        return reply;
    }
    /** The restore reply for one chunk of data type 1 (null: none). */
    const RestoreReply* RestoreBuiltIn(uint32_t offset, const Bytes& chunk, bool last)
    {
        ++tid;
        QVG::CQVContainerMessage container;
        auto* request = QVG::AddSMDRestoreSetupDataRequest(container, 0, tid, peer, identity);
        EXPECT_NE(request, nullptr);
        if (request == nullptr)
            return nullptr;
        EXPECT_TRUE(request->SetData(1, offset, 0, static_cast<uint16_t>(chunk.size()), last ? 1 : 0, chunk.data()));
        Deliver(container);
        const RestoreReply* reply = nullptr;
        kept = Replied(reply);
        return reply;
    }

    QVNS::IOutput* output = nullptr;
    std::unique_ptr<QVG::CQVContainerMessage> kept;
};

TEST_F(BuiltInSetupDataTest, CollectAnswersChunksOfTheImage)
{
    // One output record of 19 bytes: 12 of them in the first chunk, 7 in the second.
    const CollectReply* first = CollectBuiltIn(0, 0, 20);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetResult(), 0);
    EXPECT_EQ(first->GetStatus(), 0x40);
    EXPECT_EQ(first->GetNextOffset(), 12u);
    EXPECT_EQ(first->GetLastChunk(), 0);
    ASSERT_EQ(first->GetDataLength(), 20);
    EXPECT_EQ(Bytes(first->GetData(), first->GetData() + 9), Hex("44495344 13000000 80"));
    const CollectReply* second = CollectBuiltIn(12, 1, 20);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetNextOffset(), 19u);
    EXPECT_EQ(second->GetLastChunk(), 1);
    EXPECT_EQ(second->GetDataLength(), 15);
    const CollectReply* none = CollectBuiltIn(0, 0, 8);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetResult(), 1) << "completed without data: the prepared reply";
    EXPECT_EQ(none->GetDataLength(), 0);
}

TEST_F(BuiltInSetupDataTest, HostileRestoreChunksGetTheirCodes)
{
    const struct
    {
        const char* what;
        uint32_t offset;
        const char* chunk;
        bool last;
        uint16_t status;
        uint32_t nextOffset;
    } rows[] = {
        {"under 8 bytes", 0, "444953", true, 26, 0},
        {"another marker", 0, "44495345 05000000 8002", true, 1, 2},
        {"past the announced size", 0, "44495344 02000000 800200", true, 19, 3},
        {"beyond a 1 MiB image", 0, "44495344 01001000 80", true, 19, 1},
        {"no image at a later offset", 4, "44495344 13000000 80", true, 19, 5},
        {"a record past the image", 0, "44495344 13000000 80200002 0000 01 0e0007009900000000000100", true, 5, 19},
        {"an unknown object", 0, "44495344 13000000 80100002 0900 01 0e0007009900000000000100", true, 16, 19},
        {"a middle chunk", 0, "44495344 13000000 80100002", false, 0, 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const RestoreReply* reply = RestoreBuiltIn(row.offset, Hex(row.chunk), row.last);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->GetStatus(), row.status);
        EXPECT_EQ(reply->GetNextOffset(), row.nextOffset);
        EXPECT_EQ(output->GetDestinationCount(), 1) << "nothing applied";
    }
}

TEST_F(BuiltInSetupDataTest, AnExcludedDeviceRefusesBoth)
{
    device->SetSetupDataExcluded(true, false);
    const CollectReply* collect = CollectBuiltIn(0, 0, 100);
    ASSERT_NE(collect, nullptr);
    EXPECT_EQ(collect->GetResult(), 1);
    const RestoreReply* restore = RestoreBuiltIn(0, Hex("44495344 00000000"), true);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->GetStatus(), 7);
}

} // namespace
} // namespace test
} // namespace QVMOXI
