/*
 * Checks the application messages in both directions: built through their creators and setters and
 * appended to a container, or built from received bytes and appended again. The expected payloads
 * are hex strings in byte order, so a 16-bit word shows its low byte first. Most tests are driven
 * by tables, whose rows pair a way of building a message with the exact bytes, flags or refusal it
 * must give. Each test makes its own FakeObjectCore before its messages, so that the core outlives
 * them, and Adopt releases each message at the end of its scope.
 */
#include "host/messages/AppMessage.h"

#include "host/core/ObjectRef.h"
#include "tests/host/core/FakeObjectCore.h"
#include "tests/host/messages/MessageTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace QVMOXI
{
namespace
{

using test::Append;
using test::Bytes;
using test::FakeObjectCore;
using test::Hex;

// Takes over the one reference a creator returns without adding another, so the count stays 1 and
// the message is released with the ObjectRef. A null message gives an empty reference that tests
// false.
template <class T> QVNS::ObjectRef<T> Adopt(T* message)
{
    return QVNS::ObjectRef<T>::Adopt(message);
}

// --- Appending: every kind's layout, code and size ------------------------------------

struct AppendCase
{
    const char* name;
    std::function<CBaseAppMessage*(IMOXIObjectCore*)> build;
    // For messages that are not in the return direction this is 0x10003740 plus the kind's number,
    // 1 for events to 6 for data transfers. The return direction adds 0x80, as the receive test
    // shows.
    uint32_t code;
    const char* body;
};

// ID 0xD000 lands in bytes 2 and 3 as "00d0", and value 4 in bytes 20 and 21 as "0400". Value type
// 0 sets no flag, so the first word stays 0.
CBaseAppMessage* TransportPlay(IMOXIObjectCore* core)
{
    CAppSelectorMessage* message = CreateSelectorMessage(core);
    message->SetID(0xD000);
    message->SetValue(4);
    message->SetValueType(0);
    return message;
}

// The flags word becomes 0x0024: 0x04 for the index and 0x20 for value type 1. The value 0x8000 is
// followed by its own flags word, 0x0800 from the true argument, and eight further bytes, which
// makes 32 in all.
CBaseAppMessage* FaderWithIndex(IMOXIObjectCore* core)
{
    CAppModifierMessage* message = CreateModifierMessage(core);
    message->SetID(0x1234);
    message->SetIndex(2);
    message->SetValue(QVNS::Value(0x8000, true));
    message->SetValueType(1);
    return message;
}

// The text follows its 16-bit length at byte 22 without a terminating zero, so one character gives
// 23 bytes.
CBaseAppMessage* TextFour(IMOXIObjectCore* core)
{
    CAppTextMessage* message = CreateTextMessage(core);
    message->SetID(0xF010);
    message->SetText("4");
    return message;
}

// Note 60 is stored as 0x7400 + 60 * 256 = 0xB000, and velocity 100 as 100 << 9 = 0xC800. Setting
// them raises the two presence bits that make the flags word 0x0006.
CBaseAppMessage* NoteOn(IMOXIObjectCore* core)
{
    CAppEventMessage* message = CreateEventMessage(core);
    message->SetID(7);
    message->SetNoteNumber(60);
    message->SetVelocity(100);
    return message;
}

CBaseAppMessage* ThreeSysexBytes(IMOXIObjectCore* core)
{
    CAppMIDISysex* message = CreateMIDISysexMessage(core);
    const uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so do
    // not compile in a function that returns one.
    EXPECT_EQ(message->Set(1, 3, bytes), QVNS::kResultDone);
    return message;
}

// The layout is a type word, a length word and then the data, so three bytes of data make a
// payload of 7.
CBaseAppMessage* ThreeDataBytes(IMOXIObjectCore* core)
{
    CAppDataTransferMessage* message = CreateDataTransferMessage(core);
    message->SetType(9);
    EXPECT_EQ(message->WriteData(0, 3, "abc"), QVNS::kResultDone);
    return message;
}

const AppendCase kAppendCases[] = {
    {"selector transport play", TransportPlay, 0x10003743,
     "0000 00d0 0000 0000 0000 0000 0000 0000 0000 0000 0400"},
    {"modifier with index and mode 1", FaderWithIndex, 0x10003742,
     "2400 3412 0000 0000 0000 0200 0000 0000 0000 0000 0080 0008 0000 0000 0000 0000"},
    {"text", TextFour, 0x10003744, "0000 10f0 0000 0000 0000 0000 0000 0000 0000 0000 0100 34"},
    {"empty text", [](IMOXIObjectCore* core) -> CBaseAppMessage* { return CreateTextMessage(core); }, 0x10003744,
     "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"},
    {"event note 60 velocity 100", NoteOn, 0x10003741, "0600 0700 0000 00b0 00c8 0000 0000 0000 0000"},
    {"sysex", ThreeSysexBytes, 0x10003745, "01 03 f0 7e f7"},
    {"data transfer", ThreeDataBytes, 0x10003746, "0900 0300 616263"},
};

TEST(AppMessageTest, EveryKindAppendsItsPayloadFlowControlledWithItsNumber)
{
    FakeObjectCore core;
    for (const AppendCase& c : kAppendCases)
    {
        SCOPED_TRACE(c.name);
        auto message = Adopt(c.build(&core));
        ASSERT_TRUE(message);
        const test::AppendedMessage appended = Append(*message);
        EXPECT_EQ(appended.code, c.code);
        EXPECT_EQ(appended.body, Hex(c.body));
        // The size a message announces must equal what it really writes, including the variable
        // part of texts, sysex blocks and data.
        EXPECT_EQ(message->GetPayloadSize(), appended.body.size());
        EXPECT_TRUE(message->IsFlowControlled());
        EXPECT_FALSE(message->IsReturnDirection());
    }
}

// These kinds refuse WritePayload even when the buffer has room; their bytes get into a container
// through AppendToContainer.
TEST(AppMessageTest, TypedKindsDoNotWriteThroughTheSendPath)
{
    FakeObjectCore core;
    auto message = Adopt(TransportPlay(&core));
    uint8_t buffer[64] = {};
    QVG::ByteWriter writer(buffer, buffer + sizeof(buffer));
    EXPECT_FALSE(message->WritePayload(writer));
}

TEST(AppMessageTest, ATextTooLongForTheContainerIsNotAppended)
{
    FakeObjectCore core;
    auto message = Adopt(CreateTextMessage(&core));
    // 1400 characters fit the message's own 16-bit length, so it is the container that has no room
    // for the 22 fixed bytes plus the text.
    const std::string text(1400, 'x');
    message->SetText(text.c_str());
    QVG::CQVContainerMessage container;
    test::PrepareContainer(container);
    const uint32_t before = container.ComputeSize();
    uint16_t size = 0;
    EXPECT_FALSE(message->AppendToContainer(container, size));
    // A refused append must leave no trace: neither the computed size nor the message list may
    // show a half-added message.
    EXPECT_EQ(container.ComputeSize(), before);
    EXPECT_EQ(container.GetMessages().GetFirst(), nullptr);
}

TEST(AppMessageTest, SetTextNeverKeepsAWrappedLength)
{
    FakeObjectCore core;
    auto message = Adopt(CreateTextMessage(&core));
    // 65537 bytes would be 1 when cut to 16 bits.
    const std::string text(65537, 'y');
    message->SetText("kept");
    // Created after the first SetText, so the captured line can come only from the oversized text.
    TestSupport::LogCapture log;
    message->SetText(text.c_str());
    EXPECT_TRUE(log.Contains("65537 bytes refused"));
    QVNS::UTF8String read;
    message->GetText(read);
    // The refused text also drops the earlier one: "kept" is gone and the payload is back to its
    // 22 fixed bytes.
    EXPECT_EQ(read.GetLength(), 0);
    EXPECT_EQ(message->GetPayloadSize(), 22);
    message->SetText(nullptr);
    message->GetText(read);
    EXPECT_EQ(read.GetLength(), 0);
}

// --- Building from received bytes ------------------------------------------------------

struct ReceiveCase
{
    const char* name;
    uint8_t appNumber;
    const char* body;
    bool accepted;
    // The bytes the message takes from the body, which can be fewer than were passed. It is 0 in
    // the refused rows, and the test also uses it as the length of the payload appended again.
    uint16_t receivedSize; // with the size flag
};

// Fixed kinds need at least their full size: 18, 32 or 22 bytes. Variable kinds must also hold the
// length they announce, after 22 bytes for text, 2 for sysex and 4 for data. The 0xFFFF rows catch
// sums cut to 16 bits: 22 + 65535 would become 21 and seem to fit in the 24 bytes given. Numbers
// outside 1 to 6 build nothing, whatever the body.
const ReceiveCase kReceiveCases[] = {
    {"event 18", 1, "0600 0700 0000 00b0 00c8 0000 0000 0000 0000", true, 18},
    {"event 17", 1, "0600 0700 0000 00b0 00c8 0000 0000 0000 00", false, 0},
    {"modifier 32", 2, "2400 3412 0000 0000 0000 0200 0000 0000 0000 0000 0080 0008 0000 0000 0000 0000", true, 32},
    {"modifier 31", 2, "2400 3412 0000 0000 0000 0200 0000 0000 0000 0000 0080 0008 0000 0000 0000 00", false, 0},
    {"selector 22", 3, "0000 00d0 0000 0000 0000 0000 0000 0000 0000 0000 0400", true, 22},
    {"selector 21", 3, "0000 00d0 0000 0000 0000 0000 0000 0000 0000 0000 04", false, 0},
    {"selector 30 keeps 22", 3, "0000 00d0 0000 0000 0000 0000 0000 0000 0000 0000 0400 1111 2222 3333 4444", true, 22},
    {"text 23", 4, "0000 10f0 0000 0000 0000 0000 0000 0000 0000 0000 0100 34", true, 23},
    {"text overrun", 4, "0000 10f0 0000 0000 0000 0000 0000 0000 0000 0000 0200 34", false, 0},
    {"text 22 empty", 4, "0000 10f0 0000 0000 0000 0000 0000 0000 0000 0000 0000", true, 22},
    {"text 21", 4, "0000 10f0 0000 0000 0000 0000 0000 0000 0000 0000 00", false, 0},
    {"text 20", 4, "0000 10f0 0000 0000 0000 0000 0000 0000 0000 0000", false, 0},
    {"sysex 5", 5, "01 03 f0 7e f7", true, 5},
    {"sysex overrun", 5, "01 03 f0 7e", false, 0},
    {"sysex 1", 5, "01", false, 0},
    {"sysex empty block", 5, "00 00", true, 2},
    {"data 7", 6, "0900 0300 616263", true, 7},
    {"data overrun", 6, "0900 0300 6162", false, 0},
    {"data 3", 6, "0900 03", false, 0},
    {"text length 0xFFFF", 4, "0000 10f0 0000 0000 0000 0000 0000 0000 0000 0000 ffff 3434", false, 0},
    {"sysex length 255 with 10 bytes", 5, "01 ff 0001 0203 0405 0607 0809", false, 0},
    {"data length 0xFFFF", 6, "0900 ffff 0102 0304", false, 0},
    {"APP number 0", 0, "0000 0000", false, 0},
    {"APP number 7", 7, "0000 0000", false, 0},
    {"internal control", 8, "8100", false, 0},
};

TEST(AppMessageTest, ReceivedBodiesBuildTheirKindOrNothing)
{
    FakeObjectCore core;
    for (const ReceiveCase& c : kReceiveCases)
    {
        SCOPED_TRACE(c.name);
        const Bytes body = Hex(c.body);
        // The size flag decides only whether the received size is recorded; acceptance and content
        // must be the same with and without it.
        for (bool sizeFlag : {false, true})
        {
            auto message = Adopt(CreateAppMessageFromBytes(&core, c.appNumber, body.data(),
                                                           body.data() + body.size(), true, sizeFlag));
            ASSERT_EQ(static_cast<bool>(message), c.accepted);
            if (!message)
                continue;
            EXPECT_EQ(message->GetReceivedSize(), sizeFlag ? c.receivedSize : 0);
            EXPECT_TRUE(message->IsReturnDirection());
            EXPECT_TRUE(message->IsFlowControlled());
            EXPECT_EQ(message->GetRefCount(), 1);
            EXPECT_EQ(message->GetReleaseLevel(), kMessageReleaseLevel);
            // Appended again, the payload is what was received (without the
            // bytes beyond it) and keeps the return direction.
            const test::AppendedMessage appended = Append(*message);
            // The 0x80 bit in 0x100037C0 is the return direction, so an event received this way
            // appends as 0x100037C1 and not 0x10003741.
            EXPECT_EQ(appended.code, 0x100037C0u + c.appNumber);
            // "selector 30 keeps 22" is the row where this cut matters: its last eight bytes must
            // not come back.
            EXPECT_EQ(appended.body, Bytes(body.begin(), body.begin() + c.receivedSize));
        }
    }
}

TEST(AppMessageTest, NoBytesAtAllGiveNothing)
{
    FakeObjectCore core;
    // The range includes the valid numbers 1 to 6, so the missing bytes alone must cause the
    // refusal, before the null pointer is read.
    for (uint8_t number = 0; number < 64; ++number)
    {
        SCOPED_TRACE(int(number));
        EXPECT_EQ(CreateAppMessageFromBytes(&core, number, nullptr, nullptr, false, true), nullptr);
    }
}

TEST(AppMessageTest, DataTransferLengthIsCheckedAgainstTheBytesAndTheCapacity)
{
    FakeObjectCore core;
    struct Case
    {
        uint16_t length;
        size_t dataBytes;
        bool accepted;
    };
    // In order: an exact fit at the capacity of 1024; four surplus bytes that are ignored; enough
    // bytes for a length one above the capacity; and a length one byte longer than the data.
    const Case cases[] = {{1024, 1024, true}, {1024, 1028, true}, {1025, 1029, false}, {1024, 1023, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        Bytes body = {0x01, 0x00, static_cast<uint8_t>(c.length), static_cast<uint8_t>(c.length >> 8)};
        body.resize(4 + c.dataBytes, 0x5A);
        auto message = Adopt(
            CreateAppMessageFromBytes(&core, kAppNumberDataTransfer, body.data(), body.data() + body.size(), false, true));
        ASSERT_EQ(static_cast<bool>(message), c.accepted);
        if (message)
        {
            // The announced length counts here, not the bytes passed: the row with 1028 data bytes
            // also reports 4 + 1024 = 1028.
            EXPECT_EQ(message->GetReceivedSize(), 4 + c.length);
            EXPECT_EQ(message->AsDataTransferMessage()->GetLength(), c.length);
        }
    }
}

TEST(AppMessageTest, ReceivedFieldsReadBack)
{
    FakeObjectCore core;
    // Flags 0x0006 mark pitch and velocity as present. Pitch word 0xB000 reads as (0xB000 -
    // 0x7400) / 256 = 60, velocity word 0xC800 as 0xC800 >> 9 = 100, and the next word is the
    // event kind, 5.
    const Bytes body = Hex("0600 0700 0000 00b0 00c8 0500 0000 0000 0000");
    auto message =
        Adopt(CreateAppMessageFromBytes(&core, kAppNumberEvent, body.data(), body.data() + body.size(), false, false));
    ASSERT_TRUE(message);
    QVNS::IEventMessage* event = message->AsEventMessage();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetID(), 7);
    EXPECT_EQ(event->GetNoteNumber(), 60);
    EXPECT_EQ(event->GetVelocity(), 100);
    EXPECT_EQ(event->GetEventKind(), 5);
    // Bit 0 of the flags is clear, so the message has no key.
    EXPECT_FALSE(event->HasKey());
}

// --- Kind interfaces by type code -----------------------------------------------------------

TEST(AppMessageTest, EachMessageAnswersOnlyForItsOwnKind)
{
    FakeObjectCore core;
    // Adopted as the base class, so that the six different kinds fit into one array.
    auto event = Adopt<CBaseAppMessage>(CreateEventMessage(&core));
    auto modifier = Adopt<CBaseAppMessage>(CreateModifierMessage(&core));
    auto selector = Adopt<CBaseAppMessage>(CreateSelectorMessage(&core));
    auto text = Adopt<CBaseAppMessage>(CreateTextMessage(&core));
    auto sysex = Adopt<CBaseAppMessage>(CreateMIDISysexMessage(&core));
    auto data = Adopt<CBaseAppMessage>(CreateDataTransferMessage(&core));
    CBaseAppMessage* all[] = {event.Get(), modifier.Get(), selector.Get(), text.Get(), sysex.Get(), data.Get()};
    // In the order of the array above, which is not numeric: text is 0x8206, sysex 0x8204 and data
    // transfer 0x8203.
    const uint16_t types[] = {0x8200, 0x8201, 0x8202, 0x8206, 0x8204, 0x8203};
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        CBaseAppMessage* m = all[i];
        EXPECT_EQ(m->GetObjectType(), types[i]);
        const bool answers[] = {m->AsEventMessage() != nullptr,    m->AsModifierMessage() != nullptr,
                                m->AsSelectorMessage() != nullptr, m->AsTextMessage() != nullptr,
                                m->AsMIDISysexMessage() != nullptr, m->AsDataTransferMessage() != nullptr};
        // Exactly one accessor may answer. One that answered for another kind would let a caller
        // use the message through the wrong interface.
        for (size_t kind = 0; kind < 6; ++kind)
            EXPECT_EQ(answers[kind], kind == i) << "kind " << kind;
    }
    // Both ways to IBaseMessage must reach the same base object. With two separate copies of that
    // base the addresses would differ, and comparing messages by pointer would fail.
    EXPECT_EQ(static_cast<QVNS::IBaseMessage*>(selector->AsSelectorMessage()),
              static_cast<QVNS::IBaseMessage*>(selector.Get()));
}

TEST(AppMessageTest, CreatorsRegisterAtLevel60WithOneReferenceAndTheRegistryKeepsNone)
{
    FakeObjectCore core;
    auto message = Adopt(CreateSelectorMessage(&core));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->GetRefCount(), 1);
    EXPECT_EQ(message->GetReleaseLevel(), kMessageReleaseLevel);
    EXPECT_TRUE(message->IsOptional());
    EXPECT_EQ(message->GetObjectID(), 0u);
    // The message knows its core, but the registry does not hold the message, so its life depends
    // on its references alone.
    EXPECT_EQ(core.registry.GetCount(), 0u);
    EXPECT_EQ(message->GetCore(), &core);
    // Without a core there is no registry: nothing is created.
    EXPECT_EQ(CreateSelectorMessage(nullptr), nullptr);
    EXPECT_EQ(CreateTextMessage(nullptr), nullptr);
}

TEST(AppMessageTest, FillingCreatorsSetTheirFieldsAndLeaveIndexZeroOut)
{
    FakeObjectCore core;
    const QVNS::Value value(0x4321, true);
    struct Case
    {
        const char* name;
        CBaseAppMessage* message;
        const char* body;
    };
    // Index 0 means no index here, so presence bit 0x04 stays clear; index 3 with mode 2 gives
    // 0x0104. Mode 0x10001 must act as an unknown mode and leave the flags at 0, where a cut to 16
    // bits would read 1 and set 0x20. The short value writes 0 as the value's own flags, while the
    // full value carries 0x0800.
    const Case cases[] = {
        {"selector, no index, mode 0", CreateSelectorMessageWithValue(&core, 0xD000, 0, 4, 0),
         "0000 00d0 0000 0000 0000 0000 0000 0000 0000 0000 0400"},
        {"selector, index 3, mode 2", CreateSelectorMessageWithValue(&core, 0xD001, 3, 1, 2),
         "0401 01d0 0000 0000 0000 0300 0000 0000 0000 0000 0100"},
        {"selector, a 32-bit mode is not cut to 1", CreateSelectorMessageWithValue(&core, 1, 0, 1, 0x10001),
         "0000 0100 0000 0000 0000 0000 0000 0000 0000 0000 0100"},
        {"modifier value", CreateModifierMessageWithValue(&core, 0xD100, 24, &value, 1),
         "2400 00d1 0000 0000 0000 1800 0000 0000 0000 0000 2143 0008 0000 0000 0000 0000"},
        {"modifier short value", CreateModifierMessageWithShortValue(&core, 0xD100, 0, 0x8000, 0),
         "0000 00d1 0000 0000 0000 0000 0000 0000 0000 0000 0080 0000 0000 0000 0000 0000"},
        {"text", CreateTextMessageWithText(&core, 0xB210, 2, "ab"),
         "0400 10b2 0000 0000 0000 0200 0000 0000 0000 0000 0200 6162"},
        {"data transfer type", CreateDataTransferMessageWithID(&core, 0x0102), "0201 0000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto message = Adopt(c.message);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->GetRefCount(), 1);
        EXPECT_EQ(Append(*message).body, Hex(c.body));
    }
}

TEST(AppMessageTest, CreatingForAReceivedMessageCopiesOnlyItsOwnKind)
{
    FakeObjectCore core;
    auto note = Adopt(NoteOn(&core));
    auto fader = Adopt(FaderWithIndex(&core));
    auto copiedNote = Adopt(CreateEventMessageFor(&core, note.Get()));
    auto copiedFader = Adopt(CreateModifierMessageFor(&core, fader.Get()));
    // A source of another kind, or none, is no failure: the creator still returns a message, whose
    // payload is all zeros at its normal size, 18 bytes for an event and 32 for a modifier.
    auto fromWrongKind = Adopt(CreateEventMessageFor(&core, fader.Get()));
    auto fromNone = Adopt(CreateModifierMessageFor(&core, nullptr));
    EXPECT_EQ(Append(*copiedNote).body, Append(*note).body);
    EXPECT_EQ(Append(*copiedFader).body, Append(*fader).body);
    EXPECT_EQ(Append(*fromWrongKind).body, Bytes(18, 0));
    EXPECT_EQ(Append(*fromNone).body, Bytes(32, 0));
}

TEST(AppMessageTest, ReceivedHeaderFieldsAndDestinations)
{
    FakeObjectCore core;
    auto message = Adopt(CreateSelectorMessage(&core));
    QVG::EndpointArray destinations;
    // Room for two and one appended, which shows that GetDestinationCount gives the entries in use
    // and not the space allocated.
    ASSERT_TRUE(destinations.Allocate(2));
    ASSERT_TRUE(destinations.Append(QVNS::Endpoint(14, 1, 5, 0, 2)));
    ASSERT_TRUE(message->SetDestinations(destinations));
    message->SetSource(QVNS::Endpoint(14, 3, 9, 0, 1));
    message->SetHeader(0x8003, 77, 0x1122334455667788ull);

    uint16_t flags = 0;
    message->GetHeaderFlags(flags);
    EXPECT_EQ(flags, 0x8003);
    EXPECT_EQ(message->GetHeaderValue(), 77u);
    EXPECT_EQ(message->GetHeaderTimestamp(), 0x1122334455667788ull);
    QVNS::Endpoint endpoint;
    message->GetSource(endpoint);
    EXPECT_EQ(endpoint, QVNS::Endpoint(14, 3, 9, 0, 1));
    EXPECT_EQ(message->GetDestinationCount(), 1);
    message->GetDestination(endpoint, 0);
    EXPECT_EQ(endpoint, QVNS::Endpoint(14, 1, 5, 0, 2));
    // Index 1 is past the only entry. The variable still holds entry 0, so the null endpoint
    // proves that the call overwrites it and does not just return early.
    message->GetDestination(endpoint, 1);
    EXPECT_EQ(endpoint, QVNS::kNullEndpoint);
}

// --- Accessor rules ------------------------------------------------------------------------

struct SelectorRule
{
    const char* name;
    // Runs on a newly created selector, so a rule depends on no other row.
    std::function<void(CAppSelectorMessage&)> act;
    uint16_t flags;                                      // the flags word afterwards
    std::function<bool(const CAppSelectorMessage&)> check; // what the getters give
};

uint16_t FlagsOf(const CBaseAppMessage& message)
{
    // Reads the flags from the appended payload, because that is what gets sent. It suits kinds
    // whose payload opens with the flags word; sysex and data transfer begin with other fields.
    // at() throws on a payload that is too short.
    const test::AppendedMessage appended = Append(message);
    return static_cast<uint16_t>(appended.body.at(0) | (appended.body.at(1) << 8));
}

// The bits seen here are 0x01 key, 0x02 word 4, 0x04 index, 0x08 word 7, 0x10 and 0x40 the two
// plain flags, 0x20 mode 1, 0x80 normalized and 0x100 mode 2. Modes 1 and 2 exclude each other,
// and any other mode clears both. Key 0 is valid, which is why a missing key reads 0xFFFE and not
// 0.
const SelectorRule kSelectorRules[] = {
    {"no key reads 0xFFFE", [](CAppSelectorMessage&) {}, 0x0000,
     [](const CAppSelectorMessage& m) { return !m.HasKey() && m.GetKey() == 0xFFFE; }},
    {"key sets bit 0", [](CAppSelectorMessage& m) { m.SetKey(0); }, 0x0001,
     [](const CAppSelectorMessage& m) { return m.HasKey() && m.GetKey() == 0; }},
    {"mode 2 after mode 1", [](CAppSelectorMessage& m) { m.SetValueType(1); m.SetValueType(2); }, 0x0100,
     [](const CAppSelectorMessage& m) { return m.GetValueType() == 2; }},
    {"mode 1", [](CAppSelectorMessage& m) { m.SetValueType(1); }, 0x0020,
     [](const CAppSelectorMessage& m) { return m.GetValueType() == 1; }},
    {"mode 5 clears both", [](CAppSelectorMessage& m) { m.SetValueType(1); m.SetValueType(2); m.SetValueType(5); },
     0x0000, [](const CAppSelectorMessage& m) { return m.GetValueType() == 0; }},
    {"word 4 mode, bits 2 and 3",
     [](CAppSelectorMessage& m) { m.SetWord4Mode(3); m.SetWord4Bit2(true); m.SetWord4Bit3(true); m.SetWord4Mode(1); },
     0x0002,
     [](const CAppSelectorMessage& m) {
         // Changing the mode from 3 to 1 replaces only the mode and keeps bits 2 and 3. All of
         // them live in word 4, so the flags word shows just its presence bit.
         return m.HasWord4() && m.GetWord4Mode() == 1 && m.GetWord4Bit2() && m.GetWord4Bit3();
     }},
    {"bit 3 cleared keeps the presence bit", [](CAppSelectorMessage& m) { m.SetWord4Bit3(true); m.SetWord4Bit3(false); },
     0x0002, [](const CAppSelectorMessage& m) { return m.HasWord4() && !m.GetWord4Bit3(); }},
    {"normalized", [](CAppSelectorMessage& m) { m.SetNormalized(); }, 0x0080,
     [](const CAppSelectorMessage& m) { return m.IsNormalized(); }},
    {"index and word 7", [](CAppSelectorMessage& m) { m.SetIndex(3); m.SetWord7(9); }, 0x000C,
     [](const CAppSelectorMessage& m) { return m.HasIndex() && m.GetIndex() == 3 && m.HasWord7() && m.GetWord7() == 9; }},
    {"flags 10 and 40 set and clear",
     [](CAppSelectorMessage& m) { m.SetFlag10(true); m.SetFlag40(true); m.SetFlag10(false); }, 0x0040,
     [](const CAppSelectorMessage& m) { return !m.GetFlag10() && m.GetFlag40(); }},
    {"words 2 and 6 have no presence bit", [](CAppSelectorMessage& m) { m.SetWord2(5); m.SetWord6(6); }, 0x0000,
     [](const CAppSelectorMessage& m) { return m.GetWord2() == 5 && m.GetWord6() == 6; }},
};

TEST(AppMessageTest, SelectorAccessorRules)
{
    FakeObjectCore core;
    for (const SelectorRule& rule : kSelectorRules)
    {
        SCOPED_TRACE(rule.name);
        auto message = Adopt(CreateSelectorMessage(&core));
        rule.act(*message);
        EXPECT_EQ(FlagsOf(*message), rule.flags);
        EXPECT_TRUE(rule.check(*message));
    }
}

TEST(AppMessageTest, EventAccessorRules)
{
    FakeObjectCore core;
    auto event = Adopt(CreateEventMessage(&core));
    // Defaults of an event with nothing set: full velocity, the no-key mark and note 0, although
    // the stored words are zero.
    EXPECT_EQ(event->GetVelocity(), 127);
    EXPECT_EQ(event->GetKey(), 0xFFFE);
    EXPECT_EQ(event->GetNoteNumber(), 0);
    event->SetNoteNumber(60);
    EXPECT_EQ(event->GetPitchWord(), 0xB000);
    EXPECT_EQ(event->GetNoteNumber(), 60);
    // 0x7400 is exactly note 0. In 0x7401 the low byte is a fraction of a note, which the division
    // by 256 drops.
    event->SetPitchWord(0x7400);
    EXPECT_EQ(event->GetNoteNumber(), 0);
    event->SetPitchWord(0x7401);
    EXPECT_EQ(event->GetNoteNumber(), 0);
    // The velocity is the top seven bits, so 0x1FF >> 9 is 0. The word is now present, hence 0 and
    // not the default 127.
    event->SetVelocityWord(0x1FF);
    EXPECT_EQ(event->GetVelocity(), 0);
    // Three fields share word 6 and must not disturb each other: the low 11 bits are masked to
    // 0x07FF, and bits 11 and 12 are passed in place, not shifted down.
    event->SetWord6Low11(0xFFFF);
    event->SetWord6Bits11To12(0x1000);
    event->SetWord6Bit13(true);
    EXPECT_EQ(event->GetWord6Low11(), 0x07FF);
    EXPECT_EQ(event->GetWord6Bits11To12(), 0x1000);
    EXPECT_TRUE(event->GetWord6Bit13());
    // Replaces the two-bit field. Merely adding the new bit would leave 0x1800.
    event->SetWord6Bits11To12(0x0800);
    EXPECT_EQ(event->GetWord6Bits11To12(), 0x0800);
    event->SetEventKind(4);
    event->SetFlag10(true);
    // Pitch and velocity give 0x06, word 6 adds 0x08 and flag 10 adds 0x10. The event kind has no
    // presence bit.
    EXPECT_EQ(FlagsOf(*event), 0x001E);
    EXPECT_TRUE(event->HasWord6() && event->HasPitch() && event->HasVelocity() && !event->HasKey());
}

TEST(AppMessageTest, ModifierShortValueKeepsTheFurtherBytes)
{
    FakeObjectCore core;
    auto modifier = Adopt(CreateModifierMessage(&core));
    QVNS::Value value(0x1111, true);
    value.extra[0] = 0xAB;
    modifier->SetValue(value);
    // The short form replaces the value and clears its flags, but leaves the extra bytes of the
    // earlier full value in place.
    modifier->SetShortValue(0x2222);
    QVNS::Value read;
    modifier->GetValue(read);
    EXPECT_EQ(read.value, 0x2222);
    EXPECT_EQ(read.flags, 0);
    EXPECT_EQ(read.extra[0], 0xAB);
    EXPECT_EQ(modifier->GetShortValue(), 0x2222);
}

TEST(AppMessageTest, DataTransferBoundsAreComputedIn32Bits)
{
    FakeObjectCore core;
    auto data = Adopt(CreateDataTransferMessage(&core));
    const uint8_t two[] = {1, 2};
    EXPECT_EQ(data->GetCapacity(), 1024);
    // 0xFFFF + 2 would wrap to 1 in 16 bits and pass as within the capacity; in 32 bits it is
    // 65537 and is refused.
    EXPECT_EQ(data->WriteData(0xFFFF, 2, two), QVNS::kResultBeyondCapacity);
    EXPECT_EQ(data->WriteData(1023, 2, two), QVNS::kResultBeyondCapacity);
    EXPECT_EQ(data->GetLength(), 0);
    // Ends exactly at the capacity, 1022 + 2 = 1024. The length is the end of the furthest write,
    // even though the bytes before 1022 were never written.
    EXPECT_EQ(data->WriteData(1022, 2, two), QVNS::kResultDone);
    EXPECT_EQ(data->GetLength(), 1024);
    EXPECT_EQ(data->WriteData(0, 2, two), QVNS::kResultDone);
    EXPECT_EQ(data->GetLength(), 1024); // never lowered

    uint8_t out[4] = {};
    // Four bytes are asked for but only one is left before the length, so one is copied: the
    // second byte of the write at 1022.
    EXPECT_EQ(data->ReadData(1023, 4, out), 1);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(data->ReadData(1024, 4, out), 0);
    // An offset past the end must give 0 and copy nothing, since out has room for only four bytes.
    EXPECT_EQ(data->ReadData(0xFFFF, 0xFFFF, out), 0);
    EXPECT_EQ(data->ReadData(0, 2, out), 2);
    EXPECT_EQ(out[1], 2);
}

TEST(AppMessageTest, SysexHolds255Bytes)
{
    FakeObjectCore core;
    auto sysex = Adopt(CreateMIDISysexMessage(&core));
    uint8_t bytes[255];
    for (int i = 0; i < 255; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    // 255 is the most that the one-byte length field can express. The first argument becomes the
    // flag byte, here 0.
    EXPECT_EQ(sysex->Set(0, 255, bytes), QVNS::kResultDone);
    EXPECT_FALSE(sysex->HasFlag());
    EXPECT_EQ(sysex->GetLength(), 255);
    EXPECT_EQ(std::memcmp(sysex->GetData(), bytes, 255), 0);
    const test::AppendedMessage appended = Append(*sysex);
    // The flag byte and the length byte come before the data, 2 + 255 = 257, so the last payload
    // byte is data byte 254.
    ASSERT_EQ(appended.body.size(), 257u);
    EXPECT_EQ(appended.body[1], 255);
    EXPECT_EQ(appended.body[256], 254);
}

} // namespace
} // namespace QVMOXI
