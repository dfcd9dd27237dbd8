/*
 * Checks how one input of a local device reacts to control and app messages, and which reports it
 * sends back to its sources. A fixture builds an input with a modifier of three items, a selector,
 * a text and a numbered text, and attaches a recording handler. Tests push messages in, may run
 * FlushChanges or SendChangedParameterValues, and then read what went out through Sent(). Since
 * Sent() also drains, many tests call it just to discard earlier traffic, and moving such a call
 * changes the counts expected later. A derived fixture starts with one source already listed and
 * its first round of marks cleared.
 */
#include "host/devices/Parameter.h"
#include "host/messages/IBaseMessage.h"
#include "tests/host/devices/LocalEndpointTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace
{

using test::Bytes;
using test::Hex;

/** Records what an input tells its handlers; answers wanted values through a hook. */
struct Handlers final : QVNS::IInput_NotificationHandler, QVNS::IInput_ParameterNotificationHandler
{
    // Keeps the type rather than the pointer, so no reference to the message is needed. The hook
    // runs last, so a handler that removes itself from inside it has already recorded the message.
    void OnMessage(QVNS::IInput*, QVNS::IBaseMessage* message, bool recording) override
    {
        messages.push_back(message->GetObjectType());
        recordings.push_back(recording);
        if (onMessage)
            onMessage();
    }
    void OnSourceChange(QVNS::IInput*, const QVNS::Endpoint* source, uint32_t code) override
    {
        // Copies the endpoint, so the record stays valid whatever happens to the pointer after the
        // call.
        sourceChanges.push_back({*source, code});
    }
    void OnParameterValueWanted(QVNS::IParameter* parameter, uint16_t index) override
    {
        // The request is recorded before it is answered, since the answer may call a setter on the
        // parameter from inside this callback.
        wanted.push_back({parameter, index});
        if (answer)
            answer(parameter, index);
    }
    void OnModifierValueReceived(QVNS::IParameter*, uint16_t value, QVNS::IModifierMessage*) override
    {
        modifierValues.push_back(value);
    }
    void OnSelectorValueReceived(QVNS::IParameter*, const char* text, QVNS::ISelectorMessage*) override
    {
        // Building a std::string from a null pointer is undefined, so a missing text gets a
        // visible marker instead.
        selectorTexts.push_back(text != nullptr ? text : "(null)");
    }
    void OnTextValueReceived(QVNS::IParameter*, QVNS::ITextMessage*) override { ++texts; }

    struct SourceChange
    {
        QVNS::Endpoint source;
        uint32_t code;
    };
    struct Wanted
    {
        QVNS::IParameter* parameter;
        uint16_t index;
    };
    std::vector<uint16_t> messages;
    std::vector<bool> recordings;
    std::vector<SourceChange> sourceChanges;
    std::vector<Wanted> wanted;
    std::vector<uint16_t> modifierValues;
    std::vector<std::string> selectorTexts;
    int texts = 0;
    // Empty by default: a wanted value then goes unanswered and no report is made for it. Tests
    // that expect reports must set this first.
    std::function<void(QVNS::IParameter*, uint16_t)> answer;
    std::function<void()> onMessage;
};

const char* const kChannelTexts[] = {"Left", "Right", ""};
// The values differ from the positions 0 to 2, so a test that mixed up an item's position and its
// value would fail.
const QVNS::SelectorItem kModes[] = {{"Off", 10}, {"Slow", 20}, {"Fast", 30}};

// Fixture with one input and its parameters. Level has items 1 to 3 through the channel list; Mode
// and Title have no list and are addressed with index 0.
class InputTest : public test::LocalEndpointFixture
{
  protected:
    void SetUp() override
    {
        // Runs first because the device and core used below come from the base fixture.
        LocalEndpointFixture::SetUp();
        // The slash in the name is deliberate: the path test expects it to come out as "/In-1".
        input = device->GetInputTree().Create(*device, "In/1", 0x05000000, QVNS::SectionID());
        ASSERT_NE(input, nullptr);
        input->AddNotificationHandler(&handlers);
        input->AddParameterHandler(&handlers);
        // The fixture holds its own reference to both lists and gives it up in TearDown.
        channels = new CIndexList(core, nullptr, 3, 3, kChannelTexts, nullptr);
        modes = new CSelectorItemList(core, nullptr, 4, 3, kModes, nullptr);
        // The order of creation matters. The refresh and query tests expect the parameters in the
        // order Level, Mode, Title, Note.
        level = input->CreateModifierParameter("Level", 0xD000, channels, 0, 7, 9, "dB", "", "", 0, 0);
        mode = input->CreateSelectorParameter("Mode", 0xD001, nullptr, modes, 0, 0, 0);
        title = input->CreateTextParameter("Title", 0xD002, nullptr, 0, 0, 0);
        // The result is not kept. The query test looks this parameter up as kind text with number
        // 0x8000, and a refresh is expected to leave it out.
        input->CreateNumberedTextParameter("Note", 5);
        ASSERT_NE(level, nullptr);
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(title, nullptr);
    }
    void TearDown() override
    {
        // The lists go before the base fixture is torn down, because they were built on its core.
        channels->Release();
        modes->Release();
        LocalEndpointFixture::TearDown();
    }
    /** Takes an internal-control message and drops the caller's reference. */
    void Take(CAppInternalControlMessage* message)
    {
        input->OnInternalControl(*message);
        // The message must not be used after Take, so tests set its values and parameter before
        // handing it over.
        message->Release();
    }
    /** Answers every wanted item with a value, so that reports go out. */
    void AnswerEverything()
    {
        handlers.answer = [](QVNS::IParameter* p, uint16_t index) {
            // The setter has to fit the kind, because a setter of another kind returns
            // kResultWrongKind and no report would follow.
            switch (p->GetParameterID().kind)
            {
            case CParameter::kKindModifier:
                static_cast<void>(p->SetModifierValue(index, QVNS::Value(0x1000, false), nullptr, 0));
                break;
            case CParameter::kKindSelector:
                // 20 is the value of the middle item, "Slow", not a position in the list.
                static_cast<void>(p->SetSelectorValue(index, 20, 0));
                break;
            default:
                static_cast<void>(p->SetTextValue(index, "t", 0));
                break;
            }
        };
    }
    // The cast gives access to GetChangeMarks and GetStoredValue, which the tests use to look
    // behind the reports.
    CParameter& Level() { return *static_cast<CParameter*>(level); }

    Handlers handlers;
    CInput* input = nullptr;
    CIndexList* channels = nullptr;
    CSelectorItemList* modes = nullptr;
    QVNS::IParameter* level = nullptr;
    QVNS::IParameter* mode = nullptr;
    QVNS::IParameter* title = nullptr;
};

TEST_F(InputTest, HelloGetsTheHelloReturnAndItsFlagDecidesTheReports)
{
    struct Case
    {
        const char* name;
        Bytes rest;
        bool wantsValues;
    };
    // A hello too short to hold the flag counts as one that wants values, the same as flag 1.
    const Case cases[] = {{"flag 1", Hex("01"), true}, {"flag 0", Hex("00"), false}, {"short", {}, true}};
    uint16_t number = 10;
    // Without answers FlushChanges would have no values to report, and the cases that expect one
    // report would fail.
    AnswerEverything();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case uses a new number, 10, 11 and 12, on the same device ID, so the senders are
        // different endpoints of one device.
        const QVNS::Endpoint sender(14, 5, 0x300, 0, number++);
        Take(Hello(sender, c.rest));
        const auto sent = Sent();
        // Just the return goes out here. Values wait for the FlushChanges further down.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].flags, 0x37C4);
        EXPECT_EQ(sent[0].source, input->GetEndpoint());
        EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{sender});
        ASSERT_EQ(sent[0].codes.size(), 1u);
        EXPECT_EQ(sent[0].codes[0] & 0xFF, 0x88u); // APP 8, return direction
        EXPECT_EQ(sent[0].bodies[0], Hex("47 00 00 00 2c 00 04 05 00 00 00 00"));
        // A hello that wants values marks the items as changed (0x03) but sends none of them yet;
        // the other kind leaves the marks at 0.
        EXPECT_EQ(Level().GetChangeMarks(2), c.wantsValues ? 0x03 : 0x00);
        // The step reports to the senders that want values only.
        input->FlushChanges();
        const auto reports = Sent();
        ASSERT_EQ(reports.size(), c.wantsValues ? 1u : 0u);
        if (c.wantsValues)
        {
            EXPECT_EQ(reports[0].flags, 0x3744);
            EXPECT_EQ(reports[0].destinations, std::vector<QVNS::Endpoint>{sender});
        }
        static_cast<void>(level->SetModifierValue(0xFFFF, QVNS::Value(), nullptr, 0)); // clears the marks
        // Sends what the setter above has queued while the sender is still listed; the last Sent()
        // then throws it away.
        input->SendChangedParameterValues();
        // A sender left in the list would also be addressed in the next case, which expects one
        // destination, or no report at all for flag 0.
        static_cast<void>(input->OnSourceDeviceLost(sender.id));
        input->AgeSources();
        Sent();
    }
}

TEST_F(InputTest, RefreshAsksForEveryItemButNumberedTextsAndSendsOneContainer)
{
    Take(Hello(remoteA, Hex("01")));
    Sent();
    AnswerEverything();
    // No FlushChanges follows. Taking the request is enough to ask the handlers and to send their
    // answers.
    Take(Control(ControlCode::kRefreshRequest, remoteA));
    std::vector<uint16_t> indexes;
    for (const auto& w : handlers.wanted)
        indexes.push_back(w.index);
    EXPECT_EQ(indexes, (std::vector<uint16_t>{1, 2, 3, 0, 0})); // level 1-3, mode, title; no "Note"
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0x3744);
    EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{remoteA});
    std::vector<uint8_t> subCodes;
    for (const Bytes& body : sent[0].bodies)
        subCodes.push_back(body[0]);
    // The first byte of each body is the sub-code. Three modifier items, the selector and the text
    // travel together, in the order in which they were asked for.
    EXPECT_EQ(subCodes, (std::vector<uint8_t>{193, 193, 193, 194, 195}));
}

TEST_F(InputTest, ValueAndPathRequestsAnswerForAParameterAndNothingElse)
{
    TestSupport::LogCapture log;
    Take(Hello(remoteA, Hex("01")));
    Sent();
    AnswerEverything();
    struct Case
    {
        const char* name;
        uint8_t subCode;
        uint16_t kind, number, index;
        std::vector<uint8_t> answered; // sub-codes sent back
    };
    // Level has items 1 to 3, so index 4 gets no answer. The last case pairs Level's number with
    // kind 2 and finds nothing, which shows that the kind is part of the match.
    const Case cases[] = {
        {"value of item 2", ControlCode::kValueRequest, 1, 0xD000, 2, {193}},
        {"value of a missing parameter", ControlCode::kValueRequest, 1, 0xD0FF, 0, {}},
        {"value past the items", ControlCode::kValueRequest, 1, 0xD000, 4, {}},
        {"path of item 3", ControlCode::kPathRequest, 1, 0xD000, 3, {74}},
        {"path of a missing parameter", ControlCode::kPathRequest, 2, 0xD000, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The request is completed before Take, which gives up the reference.
        CAppInternalControlMessage* request = Control(c.subCode, remoteA);
        QVNS::ParameterID reference;
        reference.kind = c.kind;
        reference.endpoint = input->GetID();
        reference.SetParameter(c.number, c.index);
        request->SetParameter(reference);
        // As with a refresh, the answer goes out while the request is handled, so no flush is
        // needed before Sent().
        Take(request);
        std::vector<uint8_t> answered;
        for (const auto& sent : Sent())
        {
            for (const Bytes& body : sent.bodies)
                answered.push_back(body[0]);
            EXPECT_EQ(sent.destinations, std::vector<QVNS::Endpoint>{remoteA});
        }
        EXPECT_EQ(answered, c.answered);
    }
    // Checked once after the loop, so it shows that at least one of the unanswered requests was
    // logged, not each of them.
    EXPECT_TRUE(log.Contains("dropped"));
}

TEST_F(InputTest, DisconnectNoticeAndAgeingRemoveSources)
{
    Take(Hello(remoteA, Hex("01")));
    Take(Hello(remoteB, Hex("01")));
    ASSERT_EQ(input->GetSourceCount(), 2);
    Take(Control(ControlCode::kDisconnectNotice, remoteA));
    EXPECT_EQ(input->GetSourceCount(), 1);
    // The two hellos were reported as source changes too, so the loss of remoteA is the third
    // entry, at position 2.
    ASSERT_EQ(handlers.sourceChanges.size(), 3u); // two new, one gone
    EXPECT_EQ(handlers.sourceChanges[2].source, remoteA);
    EXPECT_EQ(handlers.sourceChanges[2].code, 1u);
    // Nothing arrives from remoteB during these steps, so it keeps ageing. A message from it in
    // between would shift the step at which it goes.
    for (int step = 1; step <= 4; ++step)
    {
        input->AgeSources();
        EXPECT_EQ(input->GetSourceCount(), 1) << "step " << step;
    }
    input->AgeSources(); // the fifth step after the last sign of life
    EXPECT_EQ(input->GetSourceCount(), 0);
    // Loss through ageing is reported with the same code 1 as the disconnect notice above.
    EXPECT_EQ(handlers.sourceChanges.back().code, 1u);
    EXPECT_EQ(handlers.sourceChanges.back().source, remoteB);
}

TEST_F(InputTest, TypedMessagesGoToTheirParameterWithoutChangingItsValue)
{
    // Stored values: level item 1 = 0xFFF0, mode = 30 (the last item).
    ASSERT_EQ(level->SetModifierValue(1, QVNS::Value(0xFFF0, false), nullptr, 0), 0);
    ASSERT_EQ(mode->SetSelectorValue(0, 30, 0), 0);
    struct Case
    {
        const char* name;
        CBaseAppMessage* message;
    };
    // The last argument of the modifier and value selector messages picks the mode: 0 takes the
    // value as it is, 1 steps and wraps, 2 steps and clamps. Two of the nine messages fit no
    // parameter or item.
    const Case cases[] = {
        {"wrap past the top", CreateModifierMessageWithShortValue(core, 0xD000, 1, 0x20, 1)},
        {"clamp past the top", CreateModifierMessageWithShortValue(core, 0xD000, 1, 0x20, 2)},
        {"absolute", CreateModifierMessageWithShortValue(core, 0xD000, 1, 0x1234, 0)},
        {"index past the items", CreateModifierMessageWithShortValue(core, 0xD000, 4, 5, 0)},
        {"selector by value", CreateSelectorMessageWithValue(core, 0xD001, 0, 20, 0)},
        {"selector wraps forward", CreateSelectorMessageWithValue(core, 0xD001, 0, 1, 1)},
        {"selector clamps forward", CreateSelectorMessageWithValue(core, 0xD001, 0, 1, 2)},
        {"text", CreateTextMessageWithText(core, 0xD002, 0, "x")},
        {"no such parameter", CreateTextMessageWithText(core, 0xD0FF, 0, "x")},
    };
    QVG::CQVContainerMessage container;
    std::vector<CBaseAppMessage*> messages;
    for (const Case& c : cases)
        messages.push_back(c.message);
    // The messages share one container, so the lists compared below also check that they are
    // handled in order.
    Fill(container, remoteA, input->GetID(), messages);
    input->DeliverAppMessages(container);
    // 0xFFF0 + 0x20 passes 0xFFFF. Wrapping restarts at 0x0000 and does not carry the remainder
    // 0x0010 over; clamping stops at 0xFFFF.
    EXPECT_EQ(handlers.modifierValues, (std::vector<uint16_t>{0x0000, 0xFFFF, 0x1234}));
    // Value 20 names "Slow" directly. The steps start from the stored 30, the last item: one
    // forward wraps to "Off" or clamps at "Fast".
    EXPECT_EQ(handlers.selectorTexts, (std::vector<std::string>{"Slow", "Off", "Fast"}));
    EXPECT_EQ(handlers.texts, 1);
    // The index past the items finds no parameter, so it reaches the handlers as the unmatched text does.
    EXPECT_EQ(handlers.messages, (std::vector<uint16_t>{0x8201, 0x8206}));
    // The input passes the computed value to the handler and leaves the stored one alone. That is
    // why the clamp case above starts from 0xFFF0 again and not from the wrapped 0.
    EXPECT_EQ(Level().GetStoredValue(1), 0xFFF0);
    EXPECT_EQ(static_cast<CParameter*>(mode)->GetStoredValue(0), 30);
}

TEST_F(InputTest, SourcesAreCappedAndMessagesPastTheCapDropped)
{
    TestSupport::LogCapture log;
    // The sources share one device ID and differ in number, so the cap counts endpoints and not
    // devices.
    for (uint16_t n = 0; n < CInput::kMaximumSources; ++n)
        ASSERT_TRUE(input->NoteSource(QVNS::Endpoint(14, 5, 0x400, 0, n)));
    EXPECT_EQ(input->GetSourceCount(), CInput::kMaximumSources);
    QVG::CQVContainerMessage container;
    Fill(container, QVNS::Endpoint(14, 5, 0x401, 0, 1), input->GetID(),
         {CreateTextMessageWithText(core, 0xD0FF, 0, "x")});
    // With the list full, a message from an unlisted sender is dropped; no older source is pushed
    // out to make room.
    input->DeliverAppMessages(container);
    EXPECT_TRUE(handlers.messages.empty());
    EXPECT_EQ(input->GetSourceCount(), CInput::kMaximumSources);
    EXPECT_TRUE(log.Contains("dropped"));
    // A listed source still gets through.
    QVG::CQVContainerMessage listed;
    // Number 7 was listed by the loop above, so this sender needs no new place.
    Fill(listed, QVNS::Endpoint(14, 5, 0x400, 0, 7), input->GetID(),
         {CreateTextMessageWithText(core, 0xD0FF, 0, "x")});
    input->DeliverAppMessages(listed);
    EXPECT_EQ(handlers.messages.size(), 1u);
}

TEST_F(InputTest, AHandlerRemovingItselfMidWalkSkipsNobody)
{
    Handlers second;
    input->AddNotificationHandler(&second);
    // The removal happens inside OnMessage, while the input is still going through its handlers. A
    // walk that just moved to the next position would then step over the second handler.
    handlers.onMessage = [&] { input->RemoveNotificationHandler(&handlers); };
    QVG::CQVContainerMessage container;
    // 0xD0FF matches no parameter, so the message goes to the notification handlers instead of
    // being taken.
    Fill(container, remoteA, input->GetID(), {CreateTextMessageWithText(core, 0xD0FF, 0, "x")});
    input->DeliverAppMessages(container);
    EXPECT_EQ(handlers.messages.size(), 1u);
    EXPECT_EQ(second.messages.size(), 1u);
}

TEST_F(InputTest, UnknownInputsAndStrayControlLeaveNothingChanged)
{
    TestSupport::LogCapture log;
    CAppModifierMessage* data = CreateModifierMessageWithShortValue(core, 1, 0, 1, 0);
    data->SetSource(remoteA);
    // No input has ID 0x0009 here, and the tree is expected to log that.
    device->GetInputTree().DeliverToAll(0x0009, *data);
    data->Release();
    Take(Control(ControlCode::kClockValue, remoteA)); // no clock source: nothing back
    Take(Control(ControlCode::kClockFormat, remoteA)); // not a clock listener
    Take(Control(250, remoteA));
    // Looked at once at the end, so it covers the data message and the three control messages
    // together.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(input->GetClockSource().IsNull());
    EXPECT_TRUE(log.Contains("unknown input"));
}

// Fixture whose tests begin with remoteA listed as a source that wants values, with no marks set
// and nothing waiting in Sent(). A report seen in a test therefore comes from that test's own
// calls.
class ParameterTest : public InputTest
{
  protected:
    void SetUp() override
    {
        InputTest::SetUp();
        Take(Hello(remoteA, Hex("01")));
        input->FlushChanges(); // nobody answers: the marks are cleared
        Sent();
    }
    /** The reports sent since the last call: sub-code and the decoded flags and value. */
    struct Report
    {
        uint8_t subCode;
        uint16_t flags;
        uint32_t value;
        uint16_t index;
    };
    // Sends what is pending first, then drains Sent() and decodes each body. Calling it and
    // ignoring the result is a way to start the next step with nothing pending.
    std::vector<Report> Reports()
    {
        input->SendChangedParameterValues();
        std::vector<Report> reports;
        for (const auto& sent : Sent())
        {
            for (const Bytes& body : sent.bodies)
            {
                CAppInternalControlMessage* m =
                    DecodeInternalControlPayload(core, body.data(), body.data() + body.size(), true, true);
                if (m == nullptr)
                {
                    // Records a failure and goes on, so the remaining bodies are still decoded and
                    // the counts stay meaningful.
                    ADD_FAILURE() << "report not decoded";
                    continue;
                }
                // Selector reports carry the value in A and the flags in B. For the others the
                // flags are in A, and a modifier's value comes from GetValue().
                const bool selector = m->GetSubCode() == ControlCode::kSelectorValueReport;
                reports.push_back({m->GetSubCode(), static_cast<uint16_t>(selector ? m->GetValueB() : m->GetValueA()),
                                   selector ? m->GetValueA() : m->GetValue().GetValue(),
                                   m->GetParameter().GetItemIndex()});
                m->Release();
            }
        }
        return reports;
    }
};

TEST_F(ParameterTest, SettersCompleteTheFlagsOfTheirReports)
{
    struct Case
    {
        const char* name;
        std::function<uint16_t()> set;
        uint8_t subCode;
        uint16_t flags;
        uint32_t value;
    };
    // The setter adds 0x40 except at the top end and 0x20 except at the bottom, so a middle item
    // gets 0x60. Flags passed in are kept: the last item with 0x0001 gives 0x21. Value 99 belongs
    // to no item and gets 0x4000 as well, giving 0x4060. Texts get nothing added.
    const Case cases[] = {
        {"first item", [&] { return mode->SetSelectorValue(0, 10, 0); }, 194, 0x40, 10},
        {"middle item", [&] { return mode->SetSelectorValue(0, 20, 0); }, 194, 0x60, 20},
        {"last item", [&] { return mode->SetSelectorValue(0, 30, 0x0001); }, 194, 0x21, 30},
        {"no item text", [&] { return mode->SetSelectorValue(0, 99, 0); }, 194, 0x4060, 99},
        {"modifier at 0", [&] { return level->SetModifierValue(2, QVNS::Value(0, false), nullptr, 0); }, 193, 0x40, 0},
        {"modifier at the top",
         [&] { return level->SetModifierValue(2, QVNS::Value(0xFFFF, false), nullptr, 0); }, 193, 0x20, 0xFFFF},
        {"text keeps the flags", [&] { return title->SetTextValue(0, "abc", 0x0102); }, 195, 0x0102, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The setter runs here and not when the table is built, so the report read next belongs to
        // this case.
        ASSERT_EQ(c.set(), 0);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].subCode, c.subCode);
        EXPECT_EQ(reports[0].flags, c.flags);
        // For a text the value column is not compared; just its sub-code and flags are.
        if (c.subCode != 195)
        {
            EXPECT_EQ(reports[0].value, c.value);
        }
    }
}

TEST_F(ParameterTest, SettersRefuseTheWrongKindAndIndexesPastTheList)
{
    struct Case
    {
        const char* name;
        std::function<uint16_t()> set;
        uint16_t result;
        uint16_t storedIndex; // where the value shows, for a done case
    };
    const QVNS::Value v(0x4242, false);
    // Indexes 0 and 1 both reach item 1 of a parameter with a list. 0xFFFF means every item and is
    // checked through item 2, while 0xFFFE gets no such treatment and is refused like 4.
    const Case cases[] = {
        {"index 0 is item 1", [&] { return level->SetModifierValue(0, v, nullptr, 0); }, 0, 1},
        {"index 1", [&] { return level->SetModifierValue(1, v, nullptr, 0); }, 0, 1},
        {"index 3", [&] { return level->SetModifierValue(3, v, nullptr, 0); }, 0, 3},
        {"index 4", [&] { return level->SetModifierValue(4, v, nullptr, 0); }, CParameter::kResultIndexOutside, 0},
        {"index 0xFFFE", [&] { return level->SetModifierValue(0xFFFE, v, nullptr, 0); },
         CParameter::kResultIndexOutside, 0},
        {"every index", [&] { return level->SetModifierValue(0xFFFF, v, nullptr, 0); }, 0, 2},
        {"selector on a modifier", [&] { return level->SetSelectorValue(1, 10, 0); }, CParameter::kResultWrongKind, 0},
        {"modifier on a selector", [&] { return mode->SetModifierValue(0, v, nullptr, 0); },
         CParameter::kResultWrongKind, 0},
        {"text on a modifier", [&] { return level->SetTextValue(1, "x", 0); }, CParameter::kResultWrongKind, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sets every item afresh, and the next line drains the report this makes. Otherwise a
        // 0x4242 from an earlier case could pass for the result of this one.
        static_cast<void>(level->SetModifierValue(0xFFFF, QVNS::Value(), nullptr, 0));
        Reports();
        EXPECT_EQ(c.set(), c.result);
        const auto reports = Reports();
        // Setting every item with 0xFFFF gives one report, not one for each item. A refused call
        // gives none.
        EXPECT_EQ(reports.size(), c.result == 0 ? 1u : 0u);
        if (c.result == 0)
        {
            EXPECT_EQ(Level().GetStoredValue(c.storedIndex), 0x4242);
        }
    }
}

TEST_F(ParameterTest, MarkingReportsOnceUnlessForced)
{
    handlers.answer = [](QVNS::IParameter* p, uint16_t index) {
        static_cast<void>(p->SetModifierValue(index, QVNS::Value(1, false), nullptr, 0));
    };
    level->MarkChanged(2, 5);
    level->MarkChanged(2, 5);
    input->FlushChanges();
    // Both marks on item 2 were made before the flush, so they lead to one report.
    EXPECT_EQ(Sent().size(), 1u);
    level->MarkChanged(2, 5);
    level->MarkChanged(2, 5);
    level->MarkChangedAlways(2, 5);
    EXPECT_EQ(Level().GetChangeMarks(2), 0x03);
    // Drops the request from the first flush, so that the count below covers the second one alone.
    handlers.wanted.clear();
    input->FlushChanges();
    // Three marks on the same item, one of them forced, still make a single request.
    ASSERT_EQ(handlers.wanted.size(), 1u);
    EXPECT_EQ(handlers.wanted[0].index, 2);
    // Index 0xFFFF marks every item; the first and the last are checked.
    level->MarkChanged(0xFFFF, 7);
    EXPECT_EQ(Level().GetChangeMarks(1), 0x03);
    EXPECT_EQ(Level().GetChangeMarks(3), 0x03);
}

TEST_F(ParameterTest, PathsNameTheItemByItsTextOrNumber)
{
    const QVNS::UTF8String inputPath = input->GetPath();
    const char* const inputText = inputPath.GetText();
    const std::string base = inputText != nullptr ? inputText : "";
    // The input was created as "In/1", and its slash appears as a dash here. The 5 is the length
    // of "/In-1".
    EXPECT_EQ(base.substr(base.size() - 5), "/In-1");
    struct Case
    {
        uint16_t index;
        const char* suffix;
    };
    // Index 0 names the parameter itself, without brackets. Items 1 and 2 show their text from the
    // channel list, and item 3 shows its number.
    const Case cases[] = {{0, "/Level"}, {1, "/Level[Left]"}, {2, "/Level[Right]"}, {3, "/Level[3]"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        const QVNS::UTF8String path = level->GetPath(c.index);
        EXPECT_EQ(std::string(path.GetText() != nullptr ? path.GetText() : ""), base + c.suffix);
    }
}

TEST_F(ParameterTest, AReportThatFitsNoContainerIsRefused)
{
    const std::string longText(1500, 'x');
    EXPECT_EQ(title->SetTextValue(0, longText.c_str(), 0), CParameter::kResultFull);
    // The refused text leaves nothing pending, and the short one after it goes through, so a
    // refusal does not block the parameter.
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(title->SetTextValue(0, "short", 0), 0);
    EXPECT_EQ(Reports().size(), 1u);
}

// Writes the callbacks into one list of strings, so a single comparison checks their content and
// their order across the different callbacks.
struct ClockHandler final : QVNS::IInput_ClockListenerControlNotificationHandler
{
    void OnClockSourceChanged(QVNS::IInput*, const QVNS::Endpoint* source, uint16_t format, uint8_t value) override
    {
        events.push_back("source " + std::to_string(source->id.device) + " " + std::to_string(format) + " " +
                         std::to_string(value));
    }
    void OnClockTick(QVNS::IInput*, const QVNS::Endpoint*, uint16_t format, uint16_t rate24, uint16_t ticks) override
    {
        events.push_back("tick " + std::to_string(format) + " " + std::to_string(rate24) + " " +
                         std::to_string(ticks));
    }
    void OnClockCommand(QVNS::IInput*, const QVNS::Endpoint*, uint32_t command) override
    {
        events.push_back("command " + std::to_string(command));
    }
    void OnSongPosition(QVNS::IInput*, const QVNS::Endpoint*, uint32_t value, bool flag) override
    {
        events.push_back("position " + std::to_string(value) + (flag ? " 1" : " 0"));
    }
    std::vector<std::string> events;
};

TEST_F(InputTest, AClockListenerFollowsItsSource)
{
    ClockHandler listener;
    // Refused because the input is not a clock listener yet; the same call succeeds once the
    // handler and the type are set.
    EXPECT_EQ(input->SetClockRate(2), CInput::kResultNotClockListener);
    input->AddClockListenerHandler(&listener);
    input->SetType(input->GetType() | CInput::kTypeClockListener);
    EXPECT_EQ(input->GetType() & CInput::kTypeClockHandlers, CInput::kTypeClockHandlers);
    // The rate is kept although nobody can receive it yet. It goes out when the first source
    // appears below.
    ASSERT_EQ(input->SetClockRate(2), 0); // no source yet: nothing sent
    EXPECT_TRUE(Sent().empty());

    auto format = [&](const QVNS::Endpoint& from, uint16_t f, uint8_t v) {
        CAppInternalControlMessage* m = Control(ControlCode::kClockFormat, from);
        m->SetValues(f, v, 0);
        Take(m);
    };
    // A clock format message makes its sender the clock source; no hello is needed first.
    format(remoteA, 3, 1);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u); // the rate to the new source
    EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{remoteA});
    EXPECT_EQ(sent[0].bodies[0][0], ControlCode::kClockRate);
    EXPECT_EQ(input->GetClockSource(), remoteA);
    format(remoteB, 4, 0); // the old source is asked to drop the input, the new one gets the rate
    sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The old source is addressed through number 0 of its device, not through its own endpoint,
    // and this message goes out before the rate to the new source.
    EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{QVNS::Endpoint(remoteA.id, 0)});
    EXPECT_EQ(sent[1].destinations, std::vector<QVNS::Endpoint>{remoteB});

    CAppInternalControlMessage* sync = Control(ControlCode::kClockSync, remoteB);
    sync->SetValues(4, 96, 48);
    Take(sync);
    CAppInternalControlMessage* zero = Control(ControlCode::kClockSync, remoteB);
    zero->SetValues(4, 0, 48); // B of 0: nothing
    Take(zero);
    // Four commands lead to three events: 1 arrives as a command, and two of the others arrive as
    // song positions with the 77 set as A.
    for (uint32_t command : {1u, 4u, 5u, 10u})
    {
        // Take releases the message, so each round needs a new one.
        CAppInternalControlMessage* m = Control(ControlCode::kClockCommand, remoteB);
        m->SetValues(77, 0, command);
        Take(m);
    }
    // Devices are written in decimal, so 256 is 0x100. The sync with B = 96 gives the one tick,
    // and the sync with B = 0 leaves no entry.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"source 256 3 1", "source 512 4 0", "tick 4 48 24",
                                                      "command 1", "position 77 1", "position 77 0"}));
    Take(Control(ControlCode::kDisconnectNotice, remoteB));
    EXPECT_TRUE(input->GetClockSource().IsNull());
    input->RemoveClockListenerHandler(&listener);
    EXPECT_EQ(input->GetType() & CInput::kTypeClockHandlers, 0u);
}

TEST_F(InputTest, SourceOperationsNeedASource)
{
    EXPECT_EQ(input->NotifySources(), CInput::kResultNoSource);
    EXPECT_EQ(input->SendSourceControl70(), CInput::kResultNoSource);
    EXPECT_EQ(input->DisconnectSource(remoteA), CInput::kResultNoSource);
    EXPECT_EQ(input->SendSignal(0x1001, 0, 0, 0, 0, nullptr, nullptr), CInput::kResultNoSource);
    // There is still no source, yet the result names the signal. The signal number is therefore
    // checked before the source list.
    EXPECT_EQ(input->SendSignal(0x0001, 0, 0, 0, 0, nullptr, nullptr), CInput::kResultSignalNotAllowed);
    Take(Hello(remoteA, Hex("01")));
    // A second endpoint on remoteA's device that wants no values. It makes the difference visible
    // between sending to sources that want values, to source devices and to every source.
    Take(Hello(QVNS::Endpoint(remoteA.id, 9), Hex("00")));
    Sent();
    EXPECT_EQ(input->NotifySources(), 0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{remoteA}); // only the one that wants values
    EXPECT_EQ(input->SendSignal(0x1001, 1, 2, 3, 4, "s", nullptr), 0);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0x2344);
    EXPECT_EQ(sent[0].destinations.size(), 1u); // one per source device
    // This sends a message but keeps the source listed: the next call still reaches two
    // destinations.
    EXPECT_EQ(input->DisconnectSource(remoteA), 0);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0x2344);
    EXPECT_EQ(input->SendSourceControl70(), 0);
    EXPECT_EQ(Sent()[0].destinations.size(), 2u);
}

TEST_F(InputTest, RecordingHandlersGetRecordedMessagesWithTheirAddresses)
{
    Handlers recording;
    input->AddMessageHandler(&recording);
    EXPECT_NE(input->GetType() & CInput::kTypeRecording, 0u);
    QVG::CQVContainerMessage container;
    // The container is addressed to 0 and not to this input; the input appears as a recording
    // destination instead.
    Fill(container, remoteA, 0, {CreateModifierMessageWithShortValue(core, 0xD000, 1, 5, 0)});
    // Room for the destination is reserved before it is added.
    ASSERT_EQ(container.ReserveRecordingDestinations(1), QVNS::kResultDone);
    ASSERT_EQ(container.AddRecordingDestination(input->GetEndpoint()), QVNS::kResultDone);
    input->DeliverRecordingMessages(container);
    EXPECT_EQ(recording.messages, std::vector<uint16_t>{0x8201});
    EXPECT_EQ(recording.recordings, std::vector<bool>{true});
    EXPECT_TRUE(handlers.modifierValues.empty()); // recorded, not taken by the parameter
    input->RemoveMessageHandler(&recording);
    // The recording bit of the type follows the handlers: adding one set it, and removing it
    // clears it again.
    EXPECT_EQ(input->GetType() & CInput::kTypeRecording, 0u);
    // Data (APP 9) reaches every input through the tree.
    CAppDataTransferMessage* data = CreateDataTransferMessageWithID(core, 1);
    data->SetSource(remoteB);
    device->GetInputTree().DeliverToAll(0xFFFF, *data);
    data->Release();
    // Just the data message is here, so the recorded one did not reach the ordinary notification
    // handler.
    EXPECT_EQ(handlers.messages, std::vector<uint16_t>{0x8203});
    EXPECT_EQ(input->GetSource(1), remoteB); // after the recording's sender
}

TEST_F(InputTest, QueriesPickTheirParameterInListOrder)
{
    const CParameterList list(input->GetFirstParameter());
    // Builds a reference from kind and number and lets the list choose. For the first and last
    // parameter zeros are passed, as the choice does not depend on them.
    auto pick = [&](uint8_t how, uint16_t kind, uint16_t number) -> QVNS::IParameter* {
        QVNS::ParameterID reference;
        reference.kind = kind;
        reference.SetParameter(number, 0);
        return list.Select(how, reference);
    };
    QVNS::IParameter* note = input->FindParameter(CParameter::kKindText, 0x8000, 0);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(pick(CParameterList::kFirst, 0, 0), level);
    EXPECT_EQ(pick(CParameterList::kNext, 1, 0xD000), mode);
    // Note is the last parameter, so there is no next one; the walk does not start over. Going
    // back from Level ends the same way.
    EXPECT_EQ(pick(CParameterList::kNext, 4, 0x8000), nullptr);
    EXPECT_EQ(pick(CParameterList::kPrevious, 4, 0xD002), mode);
    EXPECT_EQ(pick(CParameterList::kPrevious, 1, 0xD000), nullptr);
    EXPECT_EQ(pick(CParameterList::kLast, 0, 0), note);
    EXPECT_EQ(pick(CParameterList::kByReference, 2, 0xD001), mode);
    // The number is Mode's but the kind is not, and both have to match.
    EXPECT_EQ(pick(CParameterList::kByReference, 1, 0xD001), nullptr);
    EXPECT_EQ(pick(9, 0, 0), nullptr);
}

TEST(SourceTable, ReferencesStopShortOfWrapping)
{
    CDeviceIDSourceCollection table;
    const QVNS::DeviceID address(14, 5, 0x100, 0);
    uint16_t index = 0xFFFF;
    // Adding the same address again raises the count of its one entry, so this takes the count to
    // 65535, the highest a 16-bit value can hold.
    for (uint32_t n = 0; n < 0xFFFF; ++n)
        index = table.Add(address);
    ASSERT_NE(index, 0xFFFF);
    EXPECT_EQ(table.GetReferences(index), 0xFFFF);
    // The extra add is refused with 0xFFFF and the count stays put. Wrapping to 0 would make an
    // entry in use look unreferenced.
    EXPECT_EQ(table.Add(address), 0xFFFF);
    EXPECT_EQ(table.GetReferences(index), 0xFFFF);
}

TEST_F(ParameterTest, TheInputStepSendsAReportSetBeforeIt)
{
    // A setter and the send after it are two calls; the protocol thread's
    // input step may run between them.
    ASSERT_EQ(title->SetTextValue(0, "kept", 0), 0);
    EXPECT_TRUE(Sent().empty());
    // No handler answers in this test, so Level gives no report of its own and the text alone is
    // expected in the container.
    level->MarkChanged(1, 9); // the step has work
    input->FlushChanges();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].bodies.size(), 1u);
    EXPECT_EQ(sent[0].bodies[0][0], ControlCode::kTextValueReport);
}

TEST_F(ParameterTest, PendingReportsFollowTheSourcesThatWantThem)
{
    Take(Hello(remoteB, Hex("01")));
    input->FlushChanges();
    Sent();
    ASSERT_EQ(title->SetTextValue(0, "x", 0), 0); // addressed to A and B
    Take(Control(ControlCode::kDisconnectNotice, remoteA));
    // The report was queued while both sources were listed. Losing remoteA takes it off the
    // waiting report, which still goes to remoteB.
    input->SendChangedParameterValues();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{remoteB});
}


/** Serves every item as an empty text with value 0. */
struct EmptyItems final : QVNS::ISelectorItemListProvider, QVNS::IIndexListProvider
{
    void GetSelectorItem(QVNS::ISelectorItemList*, uint16_t, QVNS::UTF8String*, uint16_t* value) override
    {
        // The value pointer is optional and must be checked before it is written.
        if (value != nullptr)
            *value = 0;
    }
    void GetIndexListItemText(QVNS::IIndexList*, uint16_t, QVNS::UTF8String*) override {}
};

TEST_F(InputTest, AChangedListIsAnnouncedToTheSourcesOfTheParametersUsingIt)
{
    // A device of the host's own: the host's lists tell the devices it holds.
    CBaseLocalDevice* registered =
        core->GetDeviceManager().CreateLocalDevice(&CLocalDevice::Create, 0x78, 0, false, 0, 0, "Held");
    ASSERT_NE(registered, nullptr);
    CInput* held = registered->GetInputTree().Create(*registered, "In", 0, QVNS::SectionID());
    ASSERT_NE(held, nullptr);
    EmptyItems provider;
    QVNS::ISelectorItemList* items = core->CreateSelectorItemList(2, &provider);
    QVNS::IIndexList* tracks = core->CreateIndexList(2, &provider);
    ASSERT_NE(items, nullptr);
    ASSERT_NE(tracks, nullptr);
    // One parameter uses both lists, so a change of either has remoteA to be announced to.
    ASSERT_NE(held->CreateSelectorParameter("Source", 0xD010, tracks, items, 0, 0, 0), nullptr);
    CAppInternalControlMessage* hello = Hello(remoteA, Hex("01"));
    // Take cannot be used here because it delivers to the fixture's own input.
    held->OnInternalControl(*hello);
    hello->Release();
    held->FlushChanges();
    Sent();
    struct Announced
    {
        uint8_t subCode;
        uint32_t a;
        uint32_t b;
    };
    // Drains Sent() and decodes what was announced, checking on the way that each message went to
    // remoteA alone. Each call therefore covers just the change made since the one before.
    auto announced = [&]() -> std::vector<Announced> {
        std::vector<Announced> found;
        for (const auto& sent : Sent())
        {
            EXPECT_EQ(sent.destinations, std::vector<QVNS::Endpoint>{remoteA});
            for (const Bytes& body : sent.bodies)
            {
                CAppInternalControlMessage* m =
                    DecodeInternalControlPayload(core, body.data(), body.data() + body.size(), true, true);
                if (m == nullptr)
                {
                    ADD_FAILURE() << "announcement not decoded";
                    continue;
                }
                found.push_back({m->GetSubCode(), m->GetValueA(), m->GetValueB()});
                m->Release();
            }
        }
        return found;
    };
    // Going from 2 to 3 items announces the change by itself; no flush or separate notification is
    // needed.
    ASSERT_EQ(items->SetItemCount(3), 0);
    auto selectorChange = announced();
    ASSERT_EQ(selectorChange.size(), 1u);
    EXPECT_EQ(selectorChange[0].subCode, ControlCode::kSelectorListChanged);
    // A carries the list's number, which is read from the object behind the interface.
    EXPECT_EQ(selectorChange[0].a, static_cast<CSelectorItemList*>(items->GetObject())->GetNumber());
    EXPECT_EQ(selectorChange[0].b, 0xFFFFu);
    ASSERT_EQ(tracks->NotifyChanged(), 0);
    auto indexChange = announced();
    ASSERT_EQ(indexChange.size(), 1u);
    EXPECT_EQ(indexChange[0].subCode, ControlCode::kIndexListChanged);
    EXPECT_EQ(indexChange[0].a, static_cast<CIndexList*>(tracks->GetObject())->GetNumber());
    // A list no parameter uses is announced to nobody.
    QVNS::ISelectorItemList* unused = core->CreateSelectorItemList(1, &provider);
    ASSERT_EQ(unused->SetItemCount(2), 0);
    EXPECT_TRUE(announced().empty());
    // Takes the extra device out again before the fixture is torn down, and checks that the
    // manager still held it.
    EXPECT_TRUE(core->GetDeviceManager().RemoveLocalDevice(*registered));
}

} // namespace
} // namespace QVMOXI
