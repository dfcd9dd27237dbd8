// Device-information requests from a peer to a local device of a connected
// core (driven clock, fake link): the reply each info code gets, list-form
// answers at the size limit, binary chunks and requests for what is not there.

#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/Lists.h"
#include "host/tasks/AnsweringProcesses.h"
#include "net/types/BinaryData.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMControlMessages.h"
#include "net/wire/SMDeviceInfoMessages.h"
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

using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;

/** What the peer asks: info code and the four arguments. */
struct Ask
{
    uint16_t infoCode = 0;
    // Arguments a row leaves out stay 0, so {257, {1}} asks with 1, 0, 0, 0 and {36, {}} with four
    // zeros.
    uint16_t arguments[4] = {};
};

/** A reply as the peer parsed it, with its container's addressing. */
struct Answered
{
    // Owns the message that reply points into, so reply is valid only while this object lives.
    // Both are null when nothing was answered.
    std::unique_ptr<QVG::CQVContainerMessage> container;
    const Reply* reply = nullptr;
};

// Gives each test a connected core with one device that has an input, a text, a numeric and a
// binary property, plus a selector list and an index list. Request builds a container as the peer,
// delivers it over the link and picks the answer out of what the core sent.
class AnsweringProcessTest : public CoreFixture
{
  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        // Name and device number come back joined in the answers: 0x43 is written in hexadecimal,
        // giving "Deck.43".
        device = core->CreateLocalDevice(2, 0x43, false, false, 0, "Deck");
        ASSERT_NE(device, nullptr);
        identity = device->GetDeviceID();
        ASSERT_NE(device->CreateInput(0x40000, "Transport", QVNS::SectionID()), nullptr);
        ASSERT_EQ(device->SetPropertyText(300, "take 7"), 0);
        // The two 32-bit halves differ, so a swap would show: high half 5, low half 9, read back
        // as "5,9".
        ASSERT_EQ(device->SetPropertyNumeric(301, 0x0000000500000009ull), 0);
        // The byte pattern i * 7 + 3 takes 256 different values before it repeats, so a chunk that
        // is lost or copied from a wrong offset shows up unless it is off by a multiple of 256.
        QVNS::DynamicBinaryData blob("scene", 3000);
        for (uint32_t i = 0; i < 3000; ++i)
            blob.GetOwnedBytes()[i] = static_cast<uint8_t>(i * 7 + 3);
        ASSERT_EQ(device->SetPropertyBinary(302, &blob), 0);
        // The lists keep the tables: they live as long as the test.
        static const QVNS::SelectorItem items[] = {{"Off", 0}, {"Auto", 5}, {"Manual", 9}};
        static const char* texts[] = {"Intro", "Verse"};
        // The values 0, 5 and 9 differ from the positions 0, 1 and 2, so an answer shows which of
        // the two it carries: position 1 has value 5.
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
        // A new transaction ID for each request keeps FindReply from taking an earlier answer for
        // this one. The first one used is 0x0101.
        ++tid;
        QVG::CQVContainerMessage container;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function
        // and this one returns a value.
        EXPECT_NE(QVG::AddSMGetDeviceInfoRequest(container, tid, QVNS::Endpoint(peer, 0), identity, ask.infoCode,
                                                 ask.arguments[0], ask.arguments[1], ask.arguments[2],
                                                 ask.arguments[3], QVNS::SectionID(), QVNS::ParameterID()),
                  nullptr);
        // Taken before the delivery, so the search covers whatever the request causes and skips
        // older traffic.
        const size_t before = link.sent.size();
        link.Deliver(container);
        // Has to run before the search: Find looks once at what was sent so far and does not wait.
        EventStep();
        return Find(before);
    }
    /** The first device-information reply with the current TID sent from index from. */
    Answered Find(size_t from)
    {
        Answered answered;
        // FindReply sets the pointer through its reference parameter and returns the container
        // that keeps it valid.
        answered.container = FindReply(from, answered.reply);
        return answered;
    }
    /** The container (kept by the caller) of the first reply of type Message
        with the current TID sent from index from; found points into it. */
    template <class Message>
    std::unique_ptr<QVG::CQVContainerMessage> FindReply(size_t from, const Message*& found)
    {
        // Cleared first, so a caller can tell "no reply" from this pointer alone, even if it held
        // an earlier result.
        found = nullptr;
        for (size_t i = from; i < link.sent.size(); ++i)
        {
            auto parsed = std::make_unique<QVG::CQVContainerMessage>();
            // Sent data that does not parse as a container is passed over and does not fail the
            // test.
            if (!link.ParseSent(i, *parsed))
                continue;
            // Only the first message of a container is looked at. The cast gives null for another
            // message type and for an empty container, so both are skipped.
            const auto* reply = dynamic_cast<const Message*>(parsed->GetMessages().GetFirst());
            if (reply != nullptr && reply->GetTransactionID() == tid)
            {
                found = reply;
                // Moving the owner out leaves the message where it is on the heap, so found stays
                // valid as long as the caller keeps the result.
                return parsed;
            }
        }
        return nullptr;
    }

    QVNS::ILocalDevice* device = nullptr;
    // The address Request sends to. A test may change it to ask a different device, and has to put
    // it back before it asks this one again.
    QVNS::DeviceID identity;
    QVNS::ISelectorItemList* selector = nullptr;
    QVNS::IIndexList* index = nullptr;
    const QVNS::DeviceID peer{14, 1, 0x77, 0};
    // Incremented before each request, so it holds the ID of the latest one, which is what
    // FindReply compares with.
    uint16_t tid = 0x0100;
};

TEST_F(AnsweringProcessTest, TheReplyGoesToTheAskerWithItsTransactionFromTheDevice)
{
    const Answered answered = Request({257, {1}});
    ASSERT_NE(answered.reply, nullptr);
    // The addressing is the request's turned round: the asked device is the source and the peer
    // the only destination. The reply also names the peer in its own requester field.
    EXPECT_EQ(answered.container->GetSource().id, identity);
    ASSERT_EQ(answered.container->GetDestinations().GetCount(), 1);
    EXPECT_EQ(answered.container->GetDestinations().GetAt(0).id, peer);
    EXPECT_EQ(answered.reply->GetRequester(), peer);
}

/** One info code row: what is asked, the reply's presence word and a summary of its fields. */
struct InfoCase
{
    // Becomes part of the test's name, so it must be unique among the rows and use only letters,
    // digits and underscores.
    const char* name;
    Ask ask;
    // 0 stands for the empty reply: a message is still sent, but it carries none of the kinds.
    uint32_t presence;
    // May be null. The row then checks the presence word only and expected is not used.
    std::function<std::string(const Reply&)> fields;
    std::string expected;
};

class InfoCodeTest : public AnsweringProcessTest, public ::testing::WithParamInterface<InfoCase>
{
};

std::string Text(const QVNS::UTF8String& text)
{
    // A std::string must not be built from a null pointer, so a missing text reads as an empty
    // one.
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
    // A copy, since the parameter is const and the list numbers, known only once SetUp has made
    // the lists, are filled in here.
    Ask ask = GetParam().ask;
    // The list number goes in the last argument for selector codes and in the first for index
    // codes. {2359, {1}} is sent as 1, 0, 0, number, and {828, {0, 2}} as number, 2, 0, 0.
    if (ask.infoCode == 2359 || ask.infoCode == 2368)
        ask.arguments[3] = SelectorNumber();
    if (ask.infoCode == 828 || ask.infoCode == 831)
        ask.arguments[0] = IndexNumber();
    const Answered answered = Request(ask);
    // Required for the rows with presence 0 as well: an unknown code or item gets an empty reply,
    // not silence.
    ASSERT_NE(answered.reply, nullptr);
    EXPECT_EQ(answered.reply->GetPresence(), GetParam().presence);
    if (GetParam().fields)
    {
        EXPECT_EQ(GetParam().fields(*answered.reply), GetParam().expected);
    }
}

std::string ListItems(const Reply& r)
{
    // Writes the start position, then the items. A selector answer has a value for each text, as
    // in "1: 5=Auto 9=Manual"; where the value list is shorter the text stands alone, as in "1:
    // Intro Verse".
    std::string text = std::to_string(r.GetWord2()) + ":";
    for (size_t i = 0; i < r.GetTextList().size; ++i)
        text += std::string(" ") + (i < r.GetList().size ? std::to_string(r.GetList()[i]) + "=" : "") +
                Text(r.GetTextList()[i]);
    return text;
}

// Selector positions count from 0 and index positions from 1: selector position 1 is "Auto", index
// position 1 is "Intro". Selector position 3, equal to the count, and index position 0 therefore
// get the empty reply. For code 770 the second argument picks the text: 0 the device, 1 an output
// path, 2 an input path. An output that does not exist leaves "Deck.43/", and 3 gives an empty
// text, still with kind 2.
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

TEST_F(AnsweringProcessTest, ABinaryPropertyGoesOutInChunksOfTheReplyLimit)
{
    std::vector<uint8_t> assembled;
    // The round limit ends the loop if the chunks are too small to finish; the size check after it
    // then fails.
    for (int round = 0; round < 10 && assembled.size() < 3000; ++round)
    {
        const auto offset = static_cast<uint32_t>(assembled.size());
        // The first chunk comes with the plain property request; later ones use code 1832 with the
        // 32-bit offset split into a low and a high word.
        Ask ask{offset == 0 ? uint16_t{296} : uint16_t{1832},
                {302, static_cast<uint16_t>(offset), static_cast<uint16_t>(offset >> 16), 0}};
        const Answered answered = Request(ask);
        ASSERT_NE(answered.reply, nullptr);
        ASSERT_EQ(answered.reply->GetPresence(), Reply::kPresenceKind37);
        // Each chunk repeats the full size and its own offset, so the peer knows how much is still
        // to come.
        EXPECT_EQ(answered.reply->GetPairB1(), 3000u);
        EXPECT_EQ(answered.reply->GetPairB2(), offset);
        // The limit holds for the whole reply, so the data in it has to be smaller than that.
        EXPECT_LE(answered.reply->GetSize(), Reply::kSizeLimit);
        const auto chunk = answered.reply->GetBinaryChunk();
        // An empty chunk would leave the offset where it is and repeat the same request, so it
        // stops the test.
        ASSERT_NE(chunk.size, 0u);
        assembled.insert(assembled.end(), chunk.data, chunk.data + chunk.size);
    }
    ASSERT_EQ(assembled.size(), 3000u);
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(assembled[i], static_cast<uint8_t>(i * 7 + 3)) << i;
}

TEST_F(AnsweringProcessTest, AChunkAtOrPastTheEndCopiesNothing)
{
    // The size itself, one past it, and the largest offset, sent as the words 0xFFFF and 0xFFFF,
    // where adding a length in 32 bits would wrap round. The property exists, so the reply keeps
    // its binary kind and only the chunk is empty.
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
    // 200 texts of 40 characters are 8000 bytes before any overhead. The items point into these
    // strings, so the vector must not change once they are filled.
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
    // More than 10 shows that the answer was filled and not cut to a token few; fewer than 200
    // shows that it was cut.
    EXPECT_GT(n, 10u);
    EXPECT_LT(n, items.size());
    EXPECT_EQ(answered.reply->GetList().size, n);
    // Each value equals its position, so the last one being n - 1 fits an answer made of the first
    // n items with none skipped.
    EXPECT_EQ(answered.reply->GetList()[n - 1], n - 1);
}

TEST_F(AnsweringProcessTest, DestinationsAnswerWithTheirEndpointByOutputAndIndex)
{
    QVNS::IOutput* output = device->CreateOutput(0, "Main", QVNS::SectionID());
    ASSERT_NE(output, nullptr);
    // The third number is the device and the last the input: 0x99 with 4 is printed as "153#4"
    // below.
    const QVNS::Endpoint first(14, 3, 0x99, 0, 4), second(14, 3, 0x9A, 0, 1), recording(14, 3, 0x9B, 0, 2);
    ASSERT_EQ(output->AddDestination(first), 0);
    ASSERT_EQ(output->AddDestination(second), 0);
    ASSERT_EQ(output->GetBaseOutput()->AddRecordingDestination(recording), 0);
    // The output is asked for by its endpoint number. The rows print the answer's number minus
    // this one, so they expect 0 whatever the number is.
    const uint16_t id = output->GetBaseOutput()->GetEndpoint().number;
    {
        // The second destination's device stops answering.
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        // Needs the core lock. The block ends before the requests start, so the lock is not held
        // while they are handled.
        ASSERT_TRUE(dynamic_cast<CBaseLocalDevice*>(device)->GetDestinationTable().MarkUnreachable(second.id));
    }
    struct Row
    {
        const char* name;
        Ask ask;
        std::string expected; // empty: the empty reply
    };
    // Expected text is output/index device#number state. An unreachable destination keeps its
    // place and only turns "off". Recording destinations have their own code and count from 0
    // again, so the only one is index 0 although two plain ones exist.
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
            // An empty reply carries no fields worth comparing, so the row ends here.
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
    // Null means that nothing was sent at all, unlike the empty reply. The second request, with
    // the address put back, shows that the address alone made the difference.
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
        // The key is what a test later hands back to the device to answer this very request.
        lastKey = key;
        lastMaximum = maximumLength;
        return !refuse;
    }
    bool OnRestoreSetupData(QVNS::IBaseLocalDevice*, uint16_t key, uint32_t, uint32_t, bool, const uint8_t*,
                            uint32_t length) override
    {
        lastKey = key;
        // Adds up the lengths, so 0 also proves that the handler was never called with data.
        restored += length;
        return !refuse;
    }
    bool refuse = false;
    uint16_t lastKey = 0;
    uint32_t lastMaximum = 0;
    uint32_t restored = 0;
};

// Adds the application's side to the fixture: the peer's request reaches handler, which notes the
// key, and the test then answers through the device with that key, or lets the clock run.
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
        // Taken off while the device still exists, so the base tear-down cannot lead to a call
        // into the handler.
        device->SetSetupDataHandler(nullptr);
        AnsweringProcessTest::TearDown();
    }
    /** Sends a collect (restore) request from the peer; to the device unless broadcast. */
    void Collect(uint16_t maximumLength)
    {
        ++tid;
        QVG::CQVContainerMessage container;
        // Data type 7 at offset 0; the reply is expected to name the same type.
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
        // Three bytes of data type 7 at offset 40, so the next offset after them is 43.
        ASSERT_TRUE(request->SetData(7, 40, 0, sizeof(bytes), 1, bytes));
        if (broadcast)
        {
            // Leaves the container without destinations, although the request in it still names
            // the device.
            ASSERT_EQ(container.ReserveDestinations(0), QVNS::kResultDone);
        }
        Deliver(container);
    }
    void Deliver(QVG::CQVContainerMessage& container)
    {
        // Kept in a member because a reply may come much later, after a call on the device or
        // after the clock has moved on.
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
        // Tries to answer with an empty last chunk; result 9 means that no collect is pending
        // under the key. On a key still open the try could itself be the answer, so use it only
        // once a request should be over.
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
    // One byte over the limit. The call is refused and nothing goes out, so the same key can be
    // used again below.
    EXPECT_EQ(device->SendCollectSetupDataChunk(key, 0, 1025, 1025, false, bytes.data()), QVNS::kResultListFull);
    const CollectReply* reply = nullptr;
    EXPECT_EQ(Replied(reply), nullptr);
    // Exactly at the limit. The flag says that more data follows, yet this one chunk completes the
    // request.
    EXPECT_EQ(device->SendCollectSetupDataChunk(key, 3, 1024, 1024, false, bytes.data()), 0);
    // Holds the container, since reply points into it and would dangle without it.
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetResult(), 0);
    EXPECT_EQ(reply->GetStatus(), 3);
    EXPECT_EQ(reply->GetDataType(), 7);
    // Offset 0 plus the 1024 bytes sent: where the asker has to continue.
    EXPECT_EQ(reply->GetNextOffset(), 1024u);
    EXPECT_EQ(reply->GetDataLength(), 1024);
    EXPECT_EQ(reply->GetLastChunk(), 0);
    // Answered: the key is no longer pending.
    EXPECT_EQ(Pending(key), 9);
}

TEST_F(SetupDataProcessTest, ARefusedCollectIsAnsweredAtOnceWithResultOne)
{
    // Set before the request, because the handler is asked while it is being delivered.
    handler.refuse = true;
    Collect(512);
    const CollectReply* reply = nullptr;
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetResult(), 1);
    // Marked as the last chunk although it has no data, so the asker does not wait for more.
    EXPECT_EQ(reply->GetLastChunk(), 1);
    EXPECT_EQ(reply->GetDataLength(), 0);
}

TEST_F(SetupDataProcessTest, AnUnansweredCollectTimesOutWithResultTwoAfterTwoSecondsWithRetry)
{
    Collect(512);
    // 1800 ms is still within the two seconds, and 600 more make 2400, past them. The margins
    // leave room for the step in which the timeout is noticed.
    RunFor(1800);
    const CollectReply* reply = nullptr;
    EXPECT_EQ(Replied(reply), nullptr);
    RunFor(600);
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetResult(), 2);
    EXPECT_EQ(reply->GetLastChunk(), 1);
    // The timeout has used up the key, so an answer from the application that comes too late gets
    // 9.
    EXPECT_EQ(Pending(handler.lastKey), 9);
}

TEST_F(SetupDataProcessTest, WithoutRetryAnUnansweredRestoreEndsAfterSixtySecondsWithStatus28)
{
    core->SetDeviceInfoRetry(false);
    Restore(false);
    // The handler accepted the data but sends no reply, which leaves the request open until its
    // time runs out.
    EXPECT_EQ(handler.restored, 3u);
    // Silent at 59 seconds and answered by 61, which places the end around sixty.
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
    // 40 comes from the request, not from the call above, which gave only the status 0 and the
    // next offset 43.
    EXPECT_EQ(reply->GetValue(), 40u);
    EXPECT_EQ(reply->GetNextOffset(), 43u);
    // The first reply closed the request, so the same key is unknown the second time.
    EXPECT_EQ(device->SendRestoreSetupDataReply(handler.lastKey, 0, 43), 9);
}

TEST_F(SetupDataProcessTest, ARestoreWithoutDestinationsStartsNothing)
{
    Restore(true);
    // The handler was not called, so no key was given out and there is nothing to answer.
    EXPECT_EQ(handler.restored, 0u);
    const RestoreReply* reply = nullptr;
    EXPECT_EQ(Replied(reply), nullptr);
}

TEST_F(SetupDataProcessTest, OnlyAnsweringProcessesCompleteByKey)
{
    // No request has been made yet, so no key can match.
    EXPECT_EQ(device->CompleteSetupDataRequest(0x4444), 9);
    Collect(512);
    const uint16_t key = handler.lastKey;
    // The wrong kind of answer is turned down without closing the collect: completing it by the
    // same key still works on the next line.
    EXPECT_EQ(device->SendRestoreSetupDataReply(key, 0, 0), 9); // a collect, not a restore
    EXPECT_EQ(device->CompleteSetupDataRequest(key), 0);
    const CollectReply* reply = nullptr;
    // Completing by key also sends the peer a collect reply, so the asker is not left waiting.
    auto kept = Replied(reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(device->CompleteSetupDataRequest(key), 9);
}

} // namespace
} // namespace test
} // namespace QVMOXI
