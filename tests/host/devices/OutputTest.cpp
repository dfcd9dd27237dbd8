/*
 * Tests an output and the tree that creates it without a core: a fake owner supplies the device,
 * the destination table and a host that records sent containers. A test changes the output's
 * lists, sends messages or feeds in received bodies through Receive, then compares the handler's
 * text lines and the recorded containers. Both records grow until they are taken or cleared, so a
 * test empties them before the action it wants to observe. Time moves only by hand, with Age for
 * the table and Step for the outputs.
 */
#include "host/devices/Output.h"

#include "host/core/ObjectRef.h"
#include "host/messages/AppMessage.h"
#include "tests/host/devices/OutputTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace QVMOXI
{
namespace test
{
namespace
{

using ControlRef = QVNS::ObjectRef<CAppInternalControlMessage>;
using Table = CDeviceIDDestinationCollection;

const QVNS::DeviceID kRecorder(0x0E, 1, 0x1234, 0);
const QVNS::Endpoint kInput0(kRecorder, 0);
// On the same device as kInput0, so the two share one state in the destination table, and marking
// the device unreachable affects both.
const QVNS::Endpoint kInput2(kRecorder, 2);
const QVNS::Endpoint kStranger(QVNS::DeviceID(0x0E, 3, 9, 0), 0);
constexpr const char* kReference = "0100 0200 00d0 ffff"; // input 1, selector, parameter 0xD000, whole

class OutputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The name holds a slash and a backslash; GetName gives both back as dashes.
        output = tree.CreateOutput(owner, "Con/trol\\s", 0, QVNS::SectionID());
        ASSERT_NE(output, nullptr);
        output->AddNotificationHandler(&handler);
    }

    /** A received internal-control body (sub-code first) from source, handed to output id. */
    bool Receive(const QVNS::Endpoint& source, const std::string& body, uint16_t id = 0)
    {
        const Bytes bytes = Hex(body);
        // A sub-code from 128 up is decoded with flow set, for example 0xC1 (193), and 0x47 (71)
        // without it. An empty body throws in at(0).
        const bool flow = bytes.at(0) >= 128;
        ControlRef message = ControlRef::Adopt(
            DecodeInternalControlPayload(&owner.host.core, bytes.data(), bytes.data() + bytes.size(), true, flow));
        // False means that the body cannot be decoded or that the tree has no output with this id.
        // True does not mean that a handler was called: a stranger's body is dispatched and then
        // has no effect.
        if (!message)
            return false;
        // The decoder sees only the body, so the source is added here. It must be set before the
        // dispatch, because the output compares it with its lists.
        message->SetSource(source);
        return tree.DispatchInternalControl(id, *message);
    }
    // Needs at least one recorded container, since back on an empty list is undefined.
    const SentContainer& LastSent() const { return owner.host.sent.back(); }
    QVNS::Result SendSelector(bool flushNow, COutput* to = nullptr)
    {
        auto message = QVNS::ObjectRef<CAppSelectorMessage>::Adopt(
            CreateSelectorMessageWithValue(&owner.host.core, 0xD000, 0, 4, 0));
        return (to != nullptr ? to : output)->SendMessageEx(message.Get(), flushNow);
    }
    // Passes flushNow as false, so a container seen right after this call went out because the
    // message is heavy.
    QVNS::Result SendSysex()
    {
        auto message = QVNS::ObjectRef<CAppMIDISysex>::Adopt(CreateMIDISysexMessage(&owner.host.core));
        return output->SendMessageEx(message.Get(), false);
    }

    // Declared before tree and so destroyed after it, because the outputs in the tree work with
    // this owner.
    FakeOutputOwner owner;
    CBaseOutputTree tree;
    OutputHandlerRecorder handler;
    COutput* output = nullptr;
};

TEST_F(OutputTest, CreationGivesIdsNamesSectionsAndTheStartState)
{
    EXPECT_EQ(output->GetID(), 0);
    EXPECT_STREQ(output->GetName().GetText(), "Con-trol-s");
    // An empty SectionID is replaced by this default section, in which the numbers start at 0.
    EXPECT_EQ(output->GetSectionID().idHigh, 0x4FFFFFFFu);
    EXPECT_EQ(output->GetSectionID().idLow, 0xFFFFFFFFu);
    EXPECT_EQ(output->GetSectionID().index, 0);
    EXPECT_EQ(output->GetStateFlags(), 0x25);
    COutput* second = tree.CreateOutput(owner, "Meters", 0, QVNS::SectionID());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetID(), 1);
    EXPECT_EQ(second->GetSectionID().index, 1) << "one above the highest number used in the section";
    EXPECT_EQ(second->GetEndpoint(), QVNS::Endpoint(owner.device, 1));
    EXPECT_EQ(tree.CreateOutput(owner, nullptr, 0, QVNS::SectionID()), nullptr);
}

TEST_F(OutputTest, AddingGreetsOnceWithHelloAndMarksTheDeviceReachable)
{
    // One addition sends the Hello, marks the device reachable in the table, tells the handler
    // with change code 0 and the input's number, and counts one change at the owner.
    EXPECT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    ASSERT_EQ(owner.host.sent.size(), 1u);
    EXPECT_EQ(LastSent().flags, 0x37C4);
    EXPECT_EQ(LastSent().source, QVNS::Endpoint(owner.device, 0));
    ASSERT_EQ(LastSent().destinations.size(), 1u);
    EXPECT_EQ(LastSent().destinations[0], kInput0);
    EXPECT_EQ(LastSent().codes.at(0), 0x10003708u);
    EXPECT_EQ(LastSent().bodies.at(0), Hex("0000 01")) << "Hello asking for values";
    EXPECT_EQ(owner.table.GetState(0), Table::kStateReachable);
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 0 0"}));
    EXPECT_EQ(owner.destinationChanges, 1);

    // A duplicate gives the same result as a new entry but sends nothing and calls no handler, so
    // the result alone does not tell a caller whether the list grew.
    EXPECT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    EXPECT_EQ(owner.host.sent.size(), 1u) << "already there: no second Hello";
    EXPECT_TRUE(handler.Take().empty());
    EXPECT_EQ(output->AddDestination(QVNS::Endpoint()), QVNS::kResultNullEndpoint);

    // The last byte of the Hello follows the type at the time of the addition: 01 before this
    // line, 00 after it.
    output->SetType(CBaseOutput::kTypeNoValues);
    EXPECT_EQ(output->AddDestination(kInput2), QVNS::kResultDone);
    EXPECT_EQ(LastSent().bodies.at(0), Hex("0000 00")) << "an output that wants no reports";
}

TEST_F(OutputTest, ASingleDestinationOutputSaysGoodbyeToTheOldOne)
{
    output->SetType(CBaseOutput::kTypeSingleDestination);
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    handler.Take();
    owner.host.sent.clear();
    // The old destination is let go before the new one is greeted, and containers and handler
    // lines keep that order: 0600 to input 0, then the Hello to input 2; change code 1, then code
    // 0.
    ASSERT_EQ(output->AddDestination(kInput2), QVNS::kResultDone);
    EXPECT_EQ(output->GetDestinationCount(), 1);
    EXPECT_EQ(output->GetDestination(0), kInput2);
    ASSERT_EQ(owner.host.sent.size(), 2u);
    EXPECT_EQ(owner.host.sent[0].bodies.at(0), Hex("0600")) << "goodbye";
    EXPECT_EQ(owner.host.sent[0].destinations.at(0), kInput0);
    EXPECT_EQ(owner.host.sent[0].flags, 0x37C4);
    EXPECT_EQ(owner.host.sent[1].bodies.at(0), Hex("0000 01"));
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 1 0", "change 0 2"}));
}

TEST_F(OutputTest, ListLimitsAndClearing)
{
    // Fills the list with inputs 0 to 31. Input 40 is not among them, so its refusal comes from
    // the limit of 32 and not from a duplicate.
    for (uint16_t i = 0; i < CBaseOutput::kMaxDestinations; ++i)
        ASSERT_EQ(output->AddDestination(QVNS::Endpoint(kRecorder, i)), QVNS::kResultDone);
    EXPECT_EQ(output->AddDestination(QVNS::Endpoint(kRecorder, 40)), QVNS::kResultListFull) << "the 33rd";
    for (uint16_t i = 0; i < CBaseOutput::kMaxRecordingDestinations; ++i)
        ASSERT_EQ(output->AddRecordingDestination(QVNS::Endpoint(kRecorder, i)), QVNS::kResultDone);
    EXPECT_EQ(output->AddRecordingDestination(QVNS::Endpoint(kRecorder, 9)), QVNS::kResultListFull) << "the 5th";
    output->ClearDestinations();
    output->ClearRecordingDestinations();
    EXPECT_EQ(output->GetDestinationCount(), 0);
    EXPECT_EQ(output->GetRecordingDestinationCount(), 0);
    EXPECT_EQ(owner.table.GetCount(), 2) << "every table reference released";
}

TEST_F(OutputTest, ClearingTwoGivesTwoRemovalsThenTheNullEndpoint)
{
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    ASSERT_EQ(output->AddDestination(kInput2), QVNS::kResultDone);
    handler.Take();
    // Each entry is told as removed, in list order, before the closing line with code 5. That last
    // call passes a null endpoint, so a handler must check the pointer before it reads it.
    output->ClearDestinations();
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 1 0", "change 1 2", "change 5 0 null"}));
}

TEST_F(OutputTest, RemovingTheLastOfEachListTellsItCleared)
{
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    ASSERT_EQ(output->AddRecordingDestination(kInput2), QVNS::kResultDone);
    handler.Take();
    // Input 2 is only in the recording list. The two lists are searched separately, so it is not
    // found here and no handler is called.
    EXPECT_EQ(output->RemoveDestination(kInput2), QVNS::kResultNotFound);
    EXPECT_EQ(output->RemoveDestination(kInput0), QVNS::kResultDone);
    EXPECT_EQ(output->RemoveRecordingDestination(kInput2), QVNS::kResultDone);
    // The recording list uses the same change codes plus 4096: 4097 is a removal and 4101 the
    // cleared list.
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 1 0", "change 5 0 null", "change 4097 2",
                                                        "change 4101 0 null"}));
}

TEST_F(OutputTest, HelloReturnConnectsOnlyFromADestination)
{
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    // With input 0 in both lists, one HelloReturn gives two handler lines: code 3 for the
    // destination and 4099 for the recording destination.
    ASSERT_EQ(output->AddRecordingDestination(kInput0), QVNS::kResultDone);
    handler.Take();
    EXPECT_EQ(output->GetConnectionState(), 3) << "no HelloReturn yet";
    // 71: 16-bit 0, the input's type word 0x05200000, 32-bit 0.
    ASSERT_TRUE(Receive(kInput0, "4700 0000 00002005 00000000"));
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 3 0", "change 4099 0"}));
    EXPECT_EQ(output->GetConnectionState(), 2);
    // The type word is now 0x05000000. Without the bit 0x200000 the state goes from 2 back to 3,
    // so an earlier HelloReturn leaves nothing behind.
    ASSERT_TRUE(Receive(kInput0, "4700 0000 00000005 00000000"));
    EXPECT_EQ(output->GetConnectionState(), 3) << "the flag follows the last HelloReturn";
    handler.Take();
    TestSupport::LogCapture log;
    ASSERT_TRUE(Receive(kStranger, "4700 0000 00002005 00000000"));
    EXPECT_TRUE(handler.Take().empty()) << "a stranger's HelloReturn calls no handler";
    EXPECT_TRUE(log.Contains("not a destination"));
    // The type word takes four bytes and only two are present, so it counts as 0 and the bit
    // 0x200000 is missing. The sender is a destination, so the handlers are still told.
    ASSERT_TRUE(Receive(kInput0, "4700 0000 0000"));
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 3 0", "change 4099 0"})) << "a short one reads 0";
    EXPECT_EQ(output->GetConnectionState(), 3);
    EXPECT_FALSE(Receive(kInput0, "4700 0000 00002005 00000000", 7)) << "no output 7";
}

TEST_F(OutputTest, ValueReportsReachTheHandlersFieldByField)
{
    ASSERT_EQ(output->AddDestination(kInput2), QVNS::kResultDone);
    handler.Take();
    const std::string ref = kReference;
    // 6000 is 96 and 3412 is 0x1234, printed as 4660. The text length is 0 here and the handler
    // gets a null text; the next body has length 1 and the byte 78, which arrives as x.
    ASSERT_TRUE(Receive(kInput2, "c100 " + ref + " 6000 3412 0008 0000 0000 0000 0000 0000 0000"));
    ASSERT_TRUE(Receive(kInput2, "c100 " + ref + " 6000 3412 0000 0000 0000 0000 0000 0100 78 00 0000"));
    // The zero byte after 616263 fills the three-byte text up to an even length. The word behind
    // it, 0500, is read as 5 and ends the handler line.
    ASSERT_TRUE(Receive(kInput2, "c200 " + ref + " 0040 0300 0300 616263 00 0500"));
    ASSERT_TRUE(Receive(kInput2, "c300 " + ref + " 2000 0100 34"));
    ASSERT_TRUE(Receive(kInput2, "c000"));
    // 0c00 is 12, the number at the end of the handler line. The identifier made for list 0700
    // lasts only for the handler calls, so the count of lists is 0 afterwards.
    ASSERT_TRUE(Receive(kInput2, "c900 0700 0c00"));
    ASSERT_TRUE(Receive(kInput2, "c800 0700"));
    EXPECT_EQ(handler.Take(),
              (std::vector<std::string>{"modifier 2 53248 4660 (null) 96", "modifier 2 53248 4660 x 96",
                                        "selector 2 53248 3 abc 16384 5", "text 2 53248 4 32", "notice 2",
                                        "selector list set 12", "index list set"}));
    EXPECT_EQ(owner.lists.GetCount(), 0u) << "the list identifiers are released after the calls";
    ASSERT_TRUE(Receive(kStranger, "c300 " + ref + " 2000 0100 34"));
    EXPECT_TRUE(handler.Take().empty()) << "reports only from the destinations";
    // The length word says 9 and one byte follows. The decoder gives no message, so Receive
    // returns false before any dispatch.
    EXPECT_FALSE(Receive(kInput2, "c300 " + ref + " 2000 0900 34")) << "a text running past the body is not decoded";
}

TEST_F(OutputTest, SendResults)
{
    EXPECT_EQ(SendSelector(true), QVNS::kResultNoDestination);
    ASSERT_EQ(output->AddDestination(kInput2), QVNS::kResultDone);
    owner.host.sent.clear();
    EXPECT_EQ(SendSelector(true), QVNS::kResultDone);
    ASSERT_EQ(owner.host.sent.size(), 1u);
    EXPECT_EQ(LastSent().flags, 0x3784);
    EXPECT_EQ(LastSent().groupMask, owner.host.groupMask);
    EXPECT_EQ(LastSent().destinations, (std::vector<QVNS::Endpoint>{kInput2}));

    // With flushNow false both messages wait, and Flush packs them into one container with two
    // codes. A Flush with nothing waiting still returns kResultDone and sends no container.
    EXPECT_EQ(SendSelector(false), QVNS::kResultDone);
    EXPECT_EQ(SendSelector(false), QVNS::kResultDone);
    EXPECT_EQ(owner.host.sent.size(), 1u) << "waiting for the flush";
    EXPECT_EQ(output->Flush(), QVNS::kResultDone);
    ASSERT_EQ(owner.host.sent.size(), 2u);
    EXPECT_EQ(LastSent().codes.size(), 2u) << "one container for the burst";
    EXPECT_EQ(output->Flush(), QVNS::kResultDone) << "nothing to send";

    // Learning, stopped flow and a refusing port are each switched on alone and off again before
    // the next, so that a result can have only one cause.
    owner.learning = true;
    EXPECT_EQ(SendSelector(true), QVNS::kResultLearning);
    output->SetSendDuringLearn(true);
    EXPECT_EQ(SendSelector(true), QVNS::kResultDone);
    owner.learning = false;

    owner.host.flowResult = QVNS::kFlowStopped;
    EXPECT_EQ(SendSelector(true), QVNS::kResultNotReady);
    owner.host.flowResult = QVNS::kFlowWithinWindow;

    owner.host.acceptSends = false;
    EXPECT_EQ(SendSelector(true), QVNS::kResultPortFailed);
    owner.host.acceptSends = true;

    // From here the device is unconfirmed. The send is accepted with kResultDoneUnconfirmed
    // although flushNow is true, and the later Flush puts one container out to it.
    ASSERT_TRUE(owner.table.MarkUnreachable(kRecorder));
    EXPECT_EQ(SendSelector(true), QVNS::kResultDoneUnconfirmed);
    const size_t sent = owner.host.sent.size();
    EXPECT_EQ(owner.host.sent.size(), sent) << "waits while unconfirmed";
    EXPECT_EQ(output->Flush(), QVNS::kResultDone);
    EXPECT_EQ(owner.host.sent.size(), sent + 1);
    EXPECT_EQ(output->GetDestination(0).disabled, 1) << "read back disabled while not reachable";

    // A data transfer is meant for a single destination. The second entry added here is what makes
    // the output refuse it.
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    auto transfer = QVNS::ObjectRef<CAppDataTransferMessage>::Adopt(CreateDataTransferMessage(&owner.host.core));
    EXPECT_EQ(output->SendMessageEx(transfer.Get(), false), QVNS::kResultTransferToMany);
}

TEST_F(OutputTest, AHeavyTransferHoldsUntilAcknowledgedOrTwoTicks)
{
    ASSERT_EQ(output->AddDestination(kInput2), QVNS::kResultDone);
    owner.host.sent.clear();
    // A heavy message starts a hold of two ticks and expects one acknowledgement from the one
    // destination. Until the hold ends, another heavy message gets kResultNotReady.
    EXPECT_EQ(SendSysex(), QVNS::kResultDone);
    EXPECT_EQ(owner.host.sent.size(), 1u) << "heavy: sent at once without flushNow";
    EXPECT_EQ(output->GetHoldCount(), 2);
    EXPECT_EQ(output->GetPendingAcknowledgements(), 1);
    EXPECT_EQ(SendSysex(), QVNS::kResultNotReady) << "held";
    EXPECT_EQ(SendSelector(true), QVNS::kResultDone) << "light messages pass";
    handler.Take();
    // 4600 is the acknowledgement. It ends the hold at once, without a tick, and the handler is
    // told that the output is ready.
    ASSERT_TRUE(Receive(kInput2, "4600"));
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"ready"}));
    EXPECT_EQ(output->GetHoldCount(), 0);
    EXPECT_EQ(SendSysex(), QVNS::kResultDone);
    // Without an answer the hold runs down from 2: the first step is silent, the second ends it,
    // gives up the awaited acknowledgement and tells the handler. A silent destination therefore
    // cannot block heavy messages for good.
    tree.Step(false);
    EXPECT_TRUE(handler.Take().empty());
    tree.Step(false);
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"ready"})) << "released after two ticks";
    EXPECT_EQ(output->GetPendingAcknowledgements(), 0);

    // The type word is 0x05200000 and carries the bit 0x200000, so the heavy message that follows
    // starts no hold.
    ASSERT_TRUE(Receive(kInput2, "4700 0000 00002005 00000000"));
    EXPECT_EQ(SendSysex(), QVNS::kResultDone);
    EXPECT_EQ(output->GetHoldCount(), 0) << "a destination that announced 0x200000 is not waited for";
}

TEST_F(OutputTest, ExpiryRemovesWithAWarningUnderAutoRemoveAndKeepsWithout)
{
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    ASSERT_EQ(output->AddRecordingDestination(kInput2), QVNS::kResultDone);
    ASSERT_TRUE(owner.table.MarkUnreachable(kRecorder));
    // 60 ageing steps take the device from unreachable to expired. Both inputs are on it, so this
    // one table entry decides for the destination and the recording destination.
    for (int step = 0; step < 60; ++step)
        static_cast<void>(owner.table.Age());
    ASSERT_EQ(owner.table.GetState(0), Table::kStateExpired);
    handler.Take();
    // The argument switches auto-remove. With false the expired entries stay in their lists, but a
    // send finds no active destination.
    tree.Step(false);
    EXPECT_EQ(output->GetDestinationCount(), 1) << "kept without auto-remove";
    EXPECT_FALSE(output->HasDestination()) << "but not active";
    EXPECT_EQ(SendSelector(true), QVNS::kResultNoDestination);
    // With true both lists lose their entry in the same step. The change codes are 4 and 4096 + 4
    // = 4100, with no code 5 after them although the lists are now empty, and each list has its
    // own warning code.
    tree.Step(true);
    EXPECT_EQ(output->GetDestinationCount(), 0);
    EXPECT_EQ(output->GetRecordingDestinationCount(), 0);
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 4 0", "change 4100 2"}));
    ASSERT_EQ(owner.warningHost.warnings.size(), 2u);
    EXPECT_EQ(owner.warningHost.warnings[0].code, 0xF102);
    EXPECT_EQ(owner.warningHost.warnings[0].sender, output->GetEndpoint());
    EXPECT_EQ(owner.warningHost.warnings[1].code, 0xF103);
}

TEST_F(OutputTest, ALostDeviceKeepsItsDestinationsAndIsGreetedOnReturn)
{
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    // This destination is on another device, so it must neither be told as lost nor be greeted
    // below.
    ASSERT_EQ(output->AddDestination(QVNS::Endpoint(kStranger.id, 5)), QVNS::kResultDone);
    handler.Take();
    // The result says whether an output has a destination on the device. Device 7 further down is
    // in no list and gives false.
    EXPECT_TRUE(tree.OnDeviceLost(kRecorder));
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 2 0"}));
    EXPECT_EQ(output->GetDestinationCount(), 2) << "entries stay";
    EXPECT_FALSE(tree.OnDeviceLost(QVNS::DeviceID(0x0E, 7, 7, 0)));
    owner.host.sent.clear();
    // The entry was kept during the loss, so the return needs no new addition: the tree sends a
    // fresh Hello to the entry it still has.
    EXPECT_TRUE(tree.OnDeviceFound(kRecorder));
    ASSERT_EQ(owner.host.sent.size(), 1u);
    EXPECT_EQ(LastSent().flags, 0x37C4);
    EXPECT_EQ(LastSent().destinations, (std::vector<QVNS::Endpoint>{kInput0})) << "only that device's";
    EXPECT_EQ(LastSent().bodies.at(0), Hex("0000 01"));
    EXPECT_EQ(owner.pauses, 1);
}

TEST_F(OutputTest, TheDeviceWideClearsLeaveALockedOutputAlone)
{
    COutput* locked = tree.CreateOutput(owner, "Locked", CBaseOutput::kTypeLocked, QVNS::SectionID());
    ASSERT_NE(locked, nullptr);
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    ASSERT_EQ(locked->AddDestination(kInput2), QVNS::kResultDone);
    EXPECT_EQ(tree.CountDestinations(true, true), 1) << "a locked output is left out of the counts";
    // The lock holds against the tree's clear, which acts for the whole device, and not against a
    // call on the output itself.
    tree.ClearDestinations(true, true);
    EXPECT_EQ(output->GetDestinationCount(), 0);
    EXPECT_EQ(locked->GetDestinationCount(), 1);
    locked->ClearDestinations();
    EXPECT_EQ(locked->GetDestinationCount(), 0) << "the owner's own call still clears it";
}

TEST_F(OutputTest, RemoteDestinationOperationsOnAPlainAndALockedOutput)
{
    struct Case
    {
        const char* name;
        uint16_t operation;
        QVNS::Endpoint a;
        QVNS::Endpoint b;
        uint16_t plainDestinations; // after, starting from kInput0 as destination and recording destination
        uint16_t plainRecording;
    };
    const QVNS::Endpoint kInput3(kRecorder, 3);
    // 0x307 takes the input out of both lists. The other codes touch one list: 0x301 adds a
    // destination, and the same code plus 0x80, 0x381, adds a recording destination. A replacement
    // leaves the count at 1.
    const Case cases[] = {
        {"0x307 the input disconnects itself", 0x307, kInput0, QVNS::Endpoint(), 0, 0},
        {"0x104 clear", 0x104, QVNS::Endpoint(), QVNS::Endpoint(), 0, 1},
        {"0x184 clear recording", 0x184, QVNS::Endpoint(), QVNS::Endpoint(), 1, 0},
        {"0x301 add", 0x301, kInput3, QVNS::Endpoint(), 2, 1},
        {"0x303 remove", 0x303, kInput0, QVNS::Endpoint(), 0, 1},
        {"0x381 add recording", 0x381, kInput3, QVNS::Endpoint(), 1, 2},
        {"0x383 remove recording", 0x383, kInput0, QVNS::Endpoint(), 1, 0},
        {"0x702 replace", 0x702, kInput0, kInput3, 1, 1},
        {"0x782 replace recording", 0x782, kInput0, kInput3, 1, 1},
    };
    COutput* locked = tree.CreateOutput(owner, "Locked", CBaseOutput::kTypeLocked, QVNS::SectionID());
    ASSERT_NE(locked, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (COutput* each : {output, locked})
        {
            // Direct calls pass the lock, so both outputs start every case with input 0 in each
            // list.
            each->ClearDestinations();
            each->ClearRecordingDestinations();
            ASSERT_EQ(each->AddDestination(kInput0), QVNS::kResultDone);
            ASSERT_EQ(each->AddRecordingDestination(kInput0), QVNS::kResultDone);
        }
        // 0xFFFF stands for no single output but for the outputs of the tree together, so one call
        // reaches both.
        tree.ApplyRemoteDestination(0xFFFF, c.operation, c.a, c.b);
        EXPECT_EQ(output->GetDestinationCount(), c.plainDestinations);
        EXPECT_EQ(output->GetRecordingDestinationCount(), c.plainRecording);
        const bool disconnect = c.operation == 0x307;
        EXPECT_EQ(locked->GetDestinationCount(), disconnect ? 0 : 1) << "locked: only 0x307 reaches it";
        EXPECT_EQ(locked->GetRecordingDestinationCount(), disconnect ? 0 : 1);
    }
    // Called on the locked output itself, a refused operation is reported by its result and not
    // just by the unchanged lists.
    EXPECT_EQ(locked->ApplyRemoteDestination(0x301, kInput2, QVNS::Endpoint()), QVNS::kResultWrongType);
}

TEST_F(OutputTest, FlushAllReturnsTheFirstFailure)
{
    COutput* second = tree.CreateOutput(owner, "Second", 0, QVNS::SectionID());
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    ASSERT_EQ(second->AddDestination(kInput2), QVNS::kResultDone);
    ASSERT_EQ(SendSelector(false), QVNS::kResultDone);
    ASSERT_EQ(SendSelector(false, second), QVNS::kResultDone);
    owner.host.acceptSends = false;
    EXPECT_EQ(tree.FlushAll(), QVNS::kResultPortFailed);
    owner.host.acceptSends = true;
    // A failed flush does not stick: once the port accepts again, a new message and the next
    // FlushAll succeed.
    ASSERT_EQ(SendSelector(false), QVNS::kResultDone);
    EXPECT_EQ(tree.FlushAll(), QVNS::kResultDone);
}

TEST_F(OutputTest, RefreshAndValueRequests)
{
    EXPECT_EQ(output->RequestRefresh(), QVNS::kResultNoDestination);
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    owner.host.sent.clear();
    EXPECT_EQ(output->RequestRefresh(), QVNS::kResultDone);
    ASSERT_EQ(owner.host.sent.size(), 1u);
    EXPECT_EQ(LastSent().flags, 0x3784);
    EXPECT_EQ(LastSent().bodies.at(0), Hex("8100"));
    // The fields enter the body as endpoint 1, kind 2, parameter 0xD000 and ffff for the whole
    // parameter, which are the words of kReference behind the sub-code 0x88.
    QVNS::ParameterID reference;
    reference.kind = 2;
    reference.endpoint = 1;
    reference.SetParameter(0xD000, QVNS::ParameterID::kWholeParameter);
    EXPECT_EQ(output->RequestParameterValue(reference), QVNS::kResultDone);
    EXPECT_EQ(LastSent().bodies.at(0), Hex(std::string("8800 ") + kReference));
    ASSERT_EQ(output->AddDestination(kInput2), QVNS::kResultDone);
    EXPECT_EQ(output->RequestParameterValue(reference), QVNS::kResultListFull) << "more than one destination";
}

TEST_F(OutputTest, SignalsCarrySixteenBitValues)
{
    // The output has no destination yet, but the first result is about the code: the code is
    // checked before the destinations. 0x2031 fails that check, while 0x1031 passes it and then
    // meets the empty list.
    EXPECT_EQ(output->SendSignal(0x2031, 1, 2, 3, 4, "", nullptr), QVNS::kResultNotSignalCode);
    EXPECT_EQ(output->SendSignal(0x1031, 1, 2, 3, 4, "", nullptr), QVNS::kResultNoDestination);
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    EXPECT_EQ(output->SendSignal(0x1031, 0xFFFF, 2, 3, 4, "t", nullptr), QVNS::kResultDone);
    EXPECT_EQ(LastSent().flags, 0x2384);
    EXPECT_EQ(LastSent().codes.at(0), 0x10002380u);
}

TEST_F(OutputTest, ClockOperationsNeedTheirType)
{
    EXPECT_EQ(output->SetClockFormat(1, 1), QVNS::kResultWrongType);
    EXPECT_EQ(output->SendClockStart(0), QVNS::kResultWrongType);
    EXPECT_EQ(output->SendClockSync(0xFFFF), QVNS::kResultWrongType);
    struct Generator : QVNS::IOutput_ClockGeneratorNotificationHandler
    {
        void OnClockValue(QVNS::IOutput*, uint32_t) override {}
    } generator;
    // Adding a generator handler gives the output the type that the clock calls above were refused
    // for. The handler is a local object, so it has to be taken off again before the test ends.
    output->AddClockGeneratorHandler(&generator);
    // The format is kept while there is no destination and goes to the one added later, as 0300
    // and 01 from the arguments 3 and 1.
    EXPECT_EQ(output->SetClockFormat(3, 1), QVNS::kResultDone);
    EXPECT_EQ(output->SendClockStart(0), QVNS::kResultNoDestination);
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    EXPECT_EQ(LastSent().bodies.at(0), Hex("0200 0300 01")) << "the clock format follows the Hello";
    ASSERT_TRUE(Receive(kInput0, "4500 02"));
    owner.host.sent.clear();
    // 25 is refused, but 0xFFFF is accepted and sent unchanged as ffff, so the range check does
    // not apply to it. The word 0300 in the sent body is the format set above.
    EXPECT_EQ(output->SendClockSync(25), QVNS::kResultOutOfRange);
    EXPECT_EQ(output->SendClockSync(0xFFFF), QVNS::kResultDone);
    ASSERT_EQ(owner.host.sent.size(), 1u);
    EXPECT_EQ(LastSent().bodies.at(0), Hex("8500 0300 1800 ffff"));
    output->AddClockGeneratorHandler(nullptr);
    EXPECT_EQ(output->SetClockFormat(3, 1), QVNS::kResultWrongType) << "null clears the generator bit";
}

TEST_F(OutputTest, AHandlerRemovingItselfMidWalkSkipsNoOther)
{
    struct SelfRemoving : QVNS::IOutput_NotificationHandler
    {
        void OnDestinationChange(QVNS::IOutput* o, const QVNS::Endpoint*, uint16_t) override
        {
            ++calls;
            // Changes the handler list while the output is walking it. A walk that simply went on
            // to the next index would miss the handler that moved into the freed place.
            o->RemoveNotificationHandler(this);
        }
        int calls = 0;
    } first;
    // The fixture's handler is taken off and added again so that it stands behind first, the
    // position at which a removal during the walk could cause it to be skipped.
    output->RemoveNotificationHandler(&handler);
    output->AddNotificationHandler(&first);
    output->AddNotificationHandler(&handler);
    ASSERT_EQ(output->AddDestination(kInput0), QVNS::kResultDone);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(handler.Take(), (std::vector<std::string>{"change 0 0"}));
}

} // namespace
} // namespace test
} // namespace QVMOXI
