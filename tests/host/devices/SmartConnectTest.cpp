// A local device in smart-connect sessions, driven through the port as a
// peer would: the source manager's four kinds and their answers as bytes,
// the target session opened by a request, its operations and its end.

#include "host/devices/Controller.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/SectionNames.h"
#include "host/devices/SmartConnectManagers.h"
#include "host/messages/InternalControlPayloads.h"
#include "host/tasks/SmartConnectTasks.h"
#include "net/wire/AppMessages.h"
#include "net/wire/ContainerBuilders.h"
#include "tests/host/core/CoreTestSupport.h"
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
using QVNS::Endpoint;

// The usual initiator of sessions and sender of payloads; the other peer, 0x98, serves as a
// session item and appears as 152 in the log lines.
constexpr DeviceID kPeer(14, 7, 0x99, 0);
constexpr DeviceID kOtherPeer(14, 7, 0x98, 0);
// Added to an output's type to lock it: payloads from a peer must then leave its destinations
// alone, while a direct call on the output can still change them.
constexpr uint32_t kLocked = 0x01000000;

// Ten bytes, as five 16-bit words: maker, model, low and high half of the device number,
// sub-device. The peer 0x98 becomes the words 14, 7, 0x98, 0, 0.
Bytes Address(const DeviceID& id)
{
    return Words({id.maker, id.model, static_cast<uint16_t>(id.device), static_cast<uint16_t>(id.device >> 16),
                  id.subDevice});
}

// Strings pieces of a payload together in order. A braced pair such as {97, 0} is taken as two
// bytes with these values, not as a count and a fill value.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/** One application message the host sent: reply (TID) or not, body, ends. */
struct SentControl
{
    // For a plain message this stays false and the TID below stays 0, so the TID means something
    // just when this is set.
    bool reply = false;
    uint16_t tid = 0;
    Bytes body;
    Endpoint source;
    Endpoint destination;
};

/** Records the smart-connect handler's calls as lines. */
class SessionLog final : public QVNS::IBaseLocalDevice_SmartConnectHandler
{
  public:
    void OnSmartConnectSessionOpened(QVNS::IBaseLocalDevice*, uint16_t session, uint16_t count,
                                     const uint8_t* items) override
    {
        lines.push_back("opened " + std::to_string(session) + " " + std::to_string(count));
        // Ten bytes per item, one device address each. They are copied so that the test can
        // compare them after the callback has returned.
        data.assign(items, items + count * 10);
    }
    void OnSmartConnectRecordList(QVNS::IBaseLocalDevice*, uint16_t session, const Endpoint* peer, uint16_t count,
                                  const uint8_t* records) override
    {
        lines.push_back("records " + std::to_string(session) + " " + std::to_string(peer->id.device) + " " +
                        std::to_string(count));
        // Twenty bytes per record: a ten-byte device address followed by five words.
        data.assign(records, records + count * 20);
    }
    void OnSmartConnectAddressList(QVNS::IBaseLocalDevice*, uint16_t session, const Endpoint* peer, uint16_t count,
                                   const uint8_t* addresses) override
    {
        lines.push_back("addresses " + std::to_string(session) + " " + std::to_string(peer->id.device) + " " +
                        std::to_string(count));
        // Ten bytes per entry, half the size of a record, so the count must be scaled differently
        // in the two list callbacks.
        data.assign(addresses, addresses + count * 10);
    }
    void OnSmartConnectSessionClosed(QVNS::IBaseLocalDevice*, uint16_t session) override
    {
        lines.push_back("closed " + std::to_string(session));
    }
    std::vector<std::string> lines;
    // Holds the bytes of the latest call that carried any; each such call overwrites it, and
    // closing a session leaves it as it is.
    Bytes data;
};

// One local device with a session log attached. Tests hand it raw payload bytes as a peer would
// and compare the bytes it sends back, so they pin the wire layout as well as the behaviour.
class SmartConnectTest : public CoreFixture
{
  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        device = core->CreateLocalDevice(2, 0x10, false, false, 0x06800000, "Desk");
        ASSERT_NE(device, nullptr);
        // Comes after the device was created, so that its identity is among those requested and
        // granted.
        ConnectAll();
        // Smart connect depends on a handler being set: without one the device ignores both
        // payload kinds, which a later test checks.
        device->SetSmartConnectHandler(&log);
    }
    /** Every root device's identity granted. */
    void ConnectAll()
    {
        ASSERT_EQ(core->Start(), CMOXICore::kStartDone);
        // Time has to pass and the timeouts have to run before the identity requests are looked
        // for in link.sent.
        Advance(1);
        TimeoutStep();
        for (size_t i = 0; i < link.sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            ASSERT_TRUE(link.ParseSent(i, container));
            // Other packets may lie between the requests; the cast gives null for them and they
            // get no reply.
            const auto* request = dynamic_cast<const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionRequest*>(
                container.GetMessages().GetFirst());
            // The reply names the requested device twice, so each device is granted exactly the
            // identity it asked for.
            if (request != nullptr)
                DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply>(
                                             request->GetDevice(), request->GetDevice(),
                                             QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusTakeIdentity));
        }
        // Lets the core take in the replies; the check that follows fails the set-up unless every
        // step led to a connected host.
        EventStep();
        ASSERT_EQ(core->GetConnectionState(), CMOXICore::kStateConnected);
    }
    DeviceID Id() const { return device->GetDeviceID(); }
    /** An internal-control body from a peer to endpoint 0 of the device: a
        plain message, or a reply with tid. */
    void Deliver(const DeviceID& from, const Bytes& body, bool reply = false, uint16_t tid = 0)
    {
        QVG::CQVContainerMessage container;
        container.SetFlags(0x3784);
        container.SetSourceDevice(from);
        ASSERT_EQ(container.SetDestinationEndpoint(Endpoint(Id(), 0)), QVNS::kResultDone);
        // Set by the add call to the space for the body inside the new message. The bytes are
        // therefore written after the message is added and before the container is delivered.
        uint8_t* out = nullptr;
        const auto size = static_cast<uint16_t>(body.size());
        // A reply is matched by its TID, while a plain message goes out under APP code 8; the body
        // is the same in both cases.
        if (reply)
            ASSERT_NE(QVG::AddAPPGenericReply(container, tid, size, false, false, &out), nullptr);
        else
            ASSERT_NE(QVG::AddAPPGeneric(container, 8, size, false, false, &out), nullptr);
        std::memcpy(out, body.data(), body.size());
        link.Deliver(container);
        EventStep();
    }
    /** A source payload of kind with the block. */
    void Source(uint16_t kind, const Bytes& block, const DeviceID& from = kPeer)
    {
        Deliver(from, Join({{96, 0}, Words({kind}), block}));
    }
    /** The application messages sent from index first on. */
    std::vector<SentControl> SentControls(size_t first)
    {
        // Looks at the first message of each container and skips containers that start with
        // anything other than an application message or reply, so unrelated traffic does not
        // disturb the counts.
        std::vector<SentControl> found;
        for (size_t i = first; i < link.sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            SentControl sent;
            sent.source = container.GetSource();
            // Without a destination the default endpoint stays in place, and a comparison with a
            // peer's endpoint fails.
            if (container.GetDestinations().GetCount() != 0)
                sent.destination = container.GetDestinations().GetAt(0);
            const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst();
            // Replies are tried first, since they carry the TID that ties them to a request or
            // session; what remains is treated as a plain message.
            if (const auto* reply = dynamic_cast<const QVG::CQVMessage_APP_Generic_Reply*>(message))
            {
                sent.reply = true;
                sent.tid = reply->GetValue();
                sent.body.assign(reply->GetBody(), reply->GetBody() + reply->GetBodyLength());
            }
            else if (const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(message))
                sent.body.assign(app->GetBody(), app->GetBody() + app->GetBodyLength());
            else
                continue;
            found.push_back(sent);
        }
        return found;
    }
    // Creates an output whose section differs in low id and number alone; the high id is the same
    // 0x20 that Section uses, so the two can be matched.
    QVNS::IOutput* Output(uint32_t type, uint32_t sectionLow, uint16_t number)
    {
        QVNS::SectionID section;
        section.idLow = sectionLow;
        section.idHigh = 0x20;
        section.index = number;
        return device->CreateOutput(type, "Out", section);
    }
    /** Opens a session for the initiator kPeer (its TID 0x1234) over items; the session number. */
    uint16_t Open(std::initializer_list<DeviceID> items)
    {
        Bytes block = Words({static_cast<uint16_t>(items.size())});
        for (const DeviceID& item : items)
            block = Join({block, Address(item)});
        const size_t before = link.sent.size();
        // The request is the prefix 97 0, status 0, the initiator's TID, the item count and then
        // one address per item.
        Deliver(kPeer, Join({{97, 0}, Words({0, 0x1234}), block}));
        const auto sent = SentControls(before);
        if (sent.size() != 1 || sent[0].body.size() < 6)
            return 0;
        // The answer has the prefix in bytes 0 and 1, the word 0x81 in bytes 2 and 3 and the
        // session in bytes 4 and 5, low byte first: 5 and 1 there would be session 261.
        return static_cast<uint16_t>(sent[0].body[4] | (sent[0].body[5] << 8));
    }

    QVNS::ILocalDevice* device = nullptr;
    SessionLog log;
};

// Free-standing twin of the fixture's section set-up, usable from the plain test below that has no
// device.
QVNS::SectionID Section(uint32_t low, uint16_t number)
{
    QVNS::SectionID section;
    section.idLow = low;
    section.idHigh = 0x20;
    section.index = number;
    return section;
}

// Ten bytes: each id as low half then high half, and the number last. Section(0x77, 3) becomes the
// words 0x77, 0, 0x20, 0, 3.
Bytes SectionBytes(const QVNS::SectionID& section)
{
    return Words({static_cast<uint16_t>(section.idLow), static_cast<uint16_t>(section.idLow >> 16),
                  static_cast<uint16_t>(section.idHigh), static_cast<uint16_t>(section.idHigh >> 16),
                  section.index});
}

// Works on the collection alone, so it needs neither a core nor a link.
TEST(SectionNameLookupTest, FallsBackToTheSectionsGeneralNameOnly)
{
    SectionNameCollection names;
    // Number 0xFFFF marks the general name of a section id, which stands in for numbers that have
    // no name of their own.
    ASSERT_TRUE(names.SetName(Section(0x77, 0xFFFF), "Inputs"));
    ASSERT_TRUE(names.SetName(Section(0x78, 2), "Returns 2"));
    // Number 5 was never named, so the lookup lands on the general entry for the same id.
    const SectionNameItem* fallback = names.FindSection(Section(0x77, 5));
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->name.GetText(), "Inputs");
    EXPECT_EQ(names.FindSection(Section(0x78, 3)), nullptr); // no general name for 0x78
    // Naming the same section again replaces the text, as the last lookup shows: number 9 falls
    // back to the new name, not to "Inputs".
    ASSERT_TRUE(names.SetName(Section(0x77, 0xFFFF), "All inputs"));
    // An exact match needs no general name beside it: 0x79 has just number 5.
    ASSERT_TRUE(names.SetName(Section(0x79, 5), "Own"));
    ASSERT_NE(names.FindSection(Section(0x79, 5)), nullptr);
    EXPECT_STREQ(names.FindSection(Section(0x79, 5))->name.GetText(), "Own");
    EXPECT_STREQ(names.FindSection(Section(0x77, 9))->name.GetText(), "All inputs");
}

TEST_F(SmartConnectTest, KindZeroOnAnEmptyDeviceAnswers0x82WithCountZero)
{
    const size_t before = link.sent.size();
    Source(0, Words({0x0505}));
    const auto sent = SentControls(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].reply);
    EXPECT_EQ(sent[0].tid, 0x0505); // the session is the reply's TID
    // Prefix 97 0, the word 0x82 and a count of 0, each word low byte first. An empty device still
    // answers, so the peer is not left waiting.
    EXPECT_EQ(sent[0].body, (Bytes{97, 0, 0x82, 0x00, 0x00, 0x00}));
    // The answer goes from endpoint 0 to endpoint 0, the reverse of the way the payload came.
    EXPECT_EQ(sent[0].source, Endpoint(Id(), 0));
    EXPECT_EQ(sent[0].destination, Endpoint(kPeer, 0));
}

TEST_F(SmartConnectTest, KindsChangeOnlyUnlockedOutputsAndAnswerTheirSections)
{
    // Three outputs that differ in one respect each: the second is locked, the third has another
    // section number. Whatever changes the first but not the others shows which condition was
    // applied.
    QVNS::IOutput* plain = Output(0x3, 0x77, 3);
    QVNS::IOutput* locked = Output(0x3 | kLocked, 0x77, 3);
    QVNS::IOutput* neighbour = Output(0x3, 0x77, 5);
    ASSERT_TRUE(plain && locked && neighbour);
    const Endpoint target(DeviceID(14, 9, 0x42, 0), 4);

    // Kind 3: the endpoint joins the unlocked outputs of exactly that section.
    Source(3, Join({Words({9}), SectionBytes(Section(0x77, 3)), Address(target.id), Words({target.number})}));
    EXPECT_EQ(plain->GetDestinationCount(), 1);
    EXPECT_EQ(plain->GetDestination(0), target);
    EXPECT_EQ(locked->GetDestinationCount(), 0);
    EXPECT_EQ(neighbour->GetDestinationCount(), 0);

    // Kind 0: destinations go except the locked one's; one record for the section id.
    ASSERT_EQ(locked->AddDestination(target), 0);
    const size_t before = link.sent.size();
    // Kind 0 names no section, so it covers all of the device's outputs.
    Source(0, Words({9}));
    EXPECT_EQ(plain->GetDestinationCount(), 0);
    EXPECT_EQ(locked->GetDestinationCount(), 1);
    const auto sent = SentControls(before);
    // More than one message may leave here, so the size is not fixed and the answer is expected to
    // be the last one.
    ASSERT_FALSE(sent.empty());
    // One record of twenty bytes: the device's own address and five words, the last four being the
    // section id 0x77 and 0x20 in halves. The section numbers 3, 3 and 5 do not appear, which is
    // why three outputs share one record.
    const Bytes expected = Join({{97, 0}, Words({0x82, 1}), Address(Id()), Words({6, 0x77, 0, 0x20, 0})});
    EXPECT_EQ(sent.back().body, expected);

    // Kind 1: no controllers in the section.
    const size_t beforeKind1 = link.sent.size();
    // This section has outputs but no controllers, and the answer is 0x83 with count 0 and not
    // silence.
    Source(1, Join({Words({9}), SectionBytes(Section(0x77, 3))}));
    const auto answered = SentControls(beforeKind1);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].body, (Bytes{97, 0, 0x83, 0x00, 0x00, 0x00}));

    // Kind 2 for a controller that does not exist: nothing.
    const size_t beforeKind2 = link.sent.size();
    // The 28 zero bytes are a full-sized record: ten for the address, two for the endpoint number
    // and sixteen for eight fields. The payload is thus complete, and the unknown controller is
    // what makes the device ignore it.
    Source(2, Join({Words({9, 0x4000}), Bytes(28, 0)}));
    EXPECT_TRUE(SentControls(beforeKind2).empty());
}

// Kind 1 summarises the controllers of exactly one section; kind 2 assigns
// one (the record's fields in their wire order), an empty record resets it;
// kind 0 resets them all.
TEST_F(SmartConnectTest, ControllersOfASectionAreSummarisedAssignedAndReset)
{
    QVNS::IController* fader = device->CreateController("Fader", 0x11, 2, 0x0D00, 7, Section(0x77, 3));
    // Same section id but number 5, so it must be missing from the summary of section number 3.
    QVNS::IController* knob = device->CreateController("Knob", 0x22, 1, 0x0E00, 8, Section(0x77, 5));
    QVNS::IController* key = device->CreateController("Key", 0x33, 4, 0x0F00, 9, Section(0x77, 3));
    ASSERT_TRUE(fader && knob && key);

    const size_t beforeSummary = link.sent.size();
    Source(1, Join({Words({9}), SectionBytes(Section(0x77, 3))}));
    const auto summary = SentControls(beforeSummary);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].tid, 9);
    // Each controller takes five words: its ID and then the four numbers it was created with. The
    // entries follow the order of creation.
    EXPECT_EQ(summary[0].body,
              Join({{97, 0},
                    Words({0x83, 2, fader->GetID(), 0x11, 2, 0x0D00, 7, key->GetID(), 0x33, 4, 0x0F00, 9})}));

    const Endpoint target(DeviceID(14, 9, 0x42, 0), 4);
    // F1, F2, F3, F5, F6, F7, F4, F8 behind the endpoint.
    const Bytes record = Join({Address(target.id), Words({target.number}),
                               Words({2, 0x0D01, 1, 0x0505, 0x0606, 0x0707, 0x0404, 0x0808})});
    const size_t beforeAssign = link.sent.size();
    // Session 9, the controller's ID and the 28-byte record; the ID picks the controller, so no
    // section is needed.
    Source(2, Join({Words({9, key->GetID()}), record}));
    for (const SentControl& sent : SentControls(beforeAssign))
        EXPECT_FALSE(sent.reply) << "kind 2 has no reply";
    const QVNS::ControllerInfo assigned = key->GetAssignment();
    EXPECT_EQ(assigned.target, target);
    // The wire order differs from the numbering: 0x0404 is seventh in the record and must land in
    // f4, behind which the fifth to seventh fields follow.
    EXPECT_EQ((std::vector<uint16_t>{assigned.f1, assigned.f2, assigned.f3, assigned.f4, assigned.f5,
                                     assigned.f6, assigned.f7, assigned.f8}),
              (std::vector<uint16_t>{2, 0x0D01, 1, 0x0404, 0x0505, 0x0606, 0x0707, 0x0808}));
    // The count is available on the concrete class and not used through the interface here. An
    // assignment holds one destination entry, and a reset has to give it back.
    EXPECT_EQ(static_cast<CController*>(key)->CountDestinationEntries(), 1);

    // A record counts as empty by its eight fields: they are all zero here while the endpoint is
    // still filled in, and the controller returns to its default.
    Source(2, Join({Words({9, key->GetID()}), Address(target.id), Words({target.number}), Bytes(16, 0)}));
    EXPECT_TRUE(key->IsDefaultAssignment());
    EXPECT_EQ(static_cast<CController*>(key)->CountDestinationEntries(), 0);

    // Assigned by a direct call, since the peer's assignment went to the other controller; the
    // check below makes sure there is something for kind 0 to reset.
    fader->SetAssignment(assigned);
    ASSERT_FALSE(fader->IsDefaultAssignment());
    Source(0, Words({9}));
    EXPECT_TRUE(fader->IsDefaultAssignment());
    EXPECT_EQ(static_cast<CController*>(fader)->CountDestinationEntries(), 0);
}

TEST_F(SmartConnectTest, KindOneSummarisesAtMostEightyControllers)
{
    // One more than the limit, all in the same section, so the last one has to be left out.
    for (int i = 0; i < 81; ++i)
        ASSERT_NE(device->CreateController("C", 0, 2, 1, 0, Section(0x77, 3)), nullptr) << i;
    const size_t before = link.sent.size();
    Source(1, Join({Words({9}), SectionBytes(Section(0x77, 3))}));
    const auto summary = SentControls(before);
    ASSERT_EQ(summary.size(), 1u);
    // Six bytes of prefix, word 0x82's counterpart 0x83 and count, then 80 entries of ten bytes:
    // 806 in all.
    ASSERT_EQ(summary[0].body.size(), 6u + 80 * 10);
    // The count in the header must agree with the shortened list. The shift binds tighter than the
    // bitwise or, so this reads low byte plus high byte times 256.
    EXPECT_EQ(summary[0].body[4] | summary[0].body[5] << 8, 80);
}

TEST_F(SmartConnectTest, ADeviceWithoutSmartConnectIgnoresBothPayloads)
{
    QVNS::IOutput* plain = Output(0x3, 0x77, 3);
    ASSERT_NE(plain, nullptr);
    // Taking the handler away switches the feature off for peers as well, not just the callbacks.
    device->SetSmartConnectHandler(nullptr); // flag 0x400000 goes
    ASSERT_EQ(device->GetDeviceFlags() & 0x400000u, 0u);
    const size_t before = link.sent.size();
    // Apart from the missing handler this payload is good enough to add a destination, so the
    // untouched output below shows that it was ignored.
    Source(3, Join({Words({9}), SectionBytes(Section(0x77, 3)), Address(kPeer), Words({1})}));
    Source(0, Words({9}));
    // A valid request to open a session; with the feature off it gets no answer, not even a
    // refusal.
    Deliver(kPeer, Join({{97, 0}, Words({0, 0x1234, 1}), Address(kPeer)}));
    EXPECT_EQ(plain->GetDestinationCount(), 0);
    EXPECT_TRUE(SentControls(before).empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SmartConnectTest, OnlyARequestOpensASessionAndOnlyWithItsItems)
{
    struct Case
    {
        const char* name;
        Bytes body;
    };
    // Each body is a valid request with one thing changed. The third claims three items, thirty
    // bytes, but brings two addresses, twenty bytes; the fourth ends after the TID, before the
    // count.
    const Case ignored[] = {
        {"foreign status", Join({{97, 0}, Words({5, 0x1234, 1}), Address(kPeer)})},
        {"no items", Join({{97, 0}, Words({0, 0x1234, 0})})},
        {"count past its bytes", Join({{97, 0}, Words({0, 0x1234, 3}), Address(kPeer), Address(kOtherPeer)})},
        {"no block", Join({{97, 0}, Words({0, 0x1234})})},
    };
    for (const Case& c : ignored)
    {
        // Adds the name of the case to a failure message, since all cases share the same check.
        SCOPED_TRACE(c.name);
        const size_t before = link.sent.size();
        Deliver(kPeer, c.body);
        EXPECT_TRUE(SentControls(before).empty());
    }
    // Checked once after the loop: none of the cases may have reached the handler either.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SmartConnectTest, ASessionAnswersItsInitiatorAndTalksToItsPeersOnly)
{
    const size_t before = link.sent.size();
    // The second item has sub-device 2, which is used further down to show that the sub-device
    // plays no part in finding a peer.
    const uint16_t session = Open({kOtherPeer, DeviceID(14, 7, 0x97, 2)});
    ASSERT_NE(session, 0);
    const auto opened = SentControls(before);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].reply);
    EXPECT_EQ(opened[0].tid, 0x1234); // the initiator's request
    // Words 0x81 and the session, then two zeros for a session that has just been opened; at its
    // end the same layout carries a status and a reason in their place.
    EXPECT_EQ(opened[0].body, Join({{97, 0}, Words({0x81, session, 0, 0})}));
    EXPECT_EQ(opened[0].destination, Endpoint(kPeer, 0));
    ASSERT_EQ(log.lines, (std::vector<std::string>{"opened " + std::to_string(session) + " 2"}));
    // The handler gets the addresses in the order of the request, sub-device included.
    EXPECT_EQ(log.data, Join({Address(kOtherPeer), Address(DeviceID(14, 7, 0x97, 2))}));

    // Peers are compared by maker, model and device number.
    EXPECT_EQ(device->SmartConnectSendSource0(session, DeviceID(14, 7, 0x55, 0)),
              CTaskSmartConnectTarget::kPeerNotInSession);
    // The peer is valid here and the session number is not, so the two error results are told
    // apart.
    EXPECT_EQ(device->SmartConnectSendSource0(static_cast<uint16_t>(session + 1), kOtherPeer),
              CTaskSmartConnectTarget::kNoSession);
    const size_t beforeSources = link.sent.size();
    EXPECT_EQ(device->SmartConnectSendSource0(session, kOtherPeer), CTaskSmartConnectTarget::kDone);
    // Sub-device 0 is accepted although the item was listed with 2, and the payload goes to the
    // address given in the call, not to the one in the list.
    EXPECT_EQ(device->SmartConnectSendSource1(session, DeviceID(14, 7, 0x97, 0), DeviceID(1, 2, 3, 4)),
              CTaskSmartConnectTarget::kDone);
    QVNS::ControllerInfo info;
    info.f1 = 0x11;
    EXPECT_EQ(device->SmartConnectSendSource2(session, kOtherPeer, 0x4001, info), CTaskSmartConnectTarget::kDone);
    EXPECT_EQ(device->SmartConnectSendSource3(session, kOtherPeer, DeviceID(1, 2, 3, 4), Endpoint(kPeer, 6)),
              CTaskSmartConnectTarget::kDone);
    const auto sources = SentControls(beforeSources);
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0].body, Join({{96, 0}, Words({0, session})}));
    EXPECT_EQ(sources[0].destination, Endpoint(kOtherPeer, 0));
    EXPECT_EQ(sources[1].body, Join({{96, 0}, Words({1, session}), Address(DeviceID(1, 2, 3, 4))}));
    EXPECT_EQ(sources[1].destination, Endpoint(DeviceID(14, 7, 0x97, 0), 0));
    // Prefix, kind, session and controller ID take two bytes each, and the record takes 28, so the
    // body has 36 bytes. Its size and its first six bytes are what is compared.
    ASSERT_EQ(sources[2].body.size(), 2u + 2 + 2 + 2 + 28);
    EXPECT_EQ(Bytes(sources[2].body.begin(), sources[2].body.begin() + 6), Join({{96, 0}, Words({2, session})}));
    // The second address and the number behind it are the endpoint passed in, here number 6 on the
    // initiator.
    EXPECT_EQ(sources[3].body, Join({{96, 0}, Words({3, session}), Address(DeviceID(1, 2, 3, 4)),
                                     Address(kPeer), Words({6})}));

    // The peers' lists reach the handler; a stranger's and a lying count do not.
    const Bytes record = Join({Address(kOtherPeer), Words({4, 0x77, 0, 0x20, 0})});
    // The peer's lists come as replies whose TID is the session number; that is how the device
    // finds the session they belong to.
    Deliver(kOtherPeer, Join({{97, 0}, Words({0x82, 1}), record}), true, session);
    Deliver(DeviceID(14, 7, 0x55, 0), Join({{97, 0}, Words({0x82, 1}), record}), true, session);
    // Claims two records, forty bytes, but carries twenty; the list is dropped as a whole and not
    // cut down to the one record that is there.
    Deliver(kOtherPeer, Join({{97, 0}, Words({0x82, 2}), record}), true, session);
    Deliver(kOtherPeer, Join({{97, 0}, Words({0x83, 1, 1, 2, 3, 4, 5})}), true, session);
    // Opened, records and addresses; the two bad lists in between would have made it more.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[1], "records " + std::to_string(session) + " 152 1");
    EXPECT_EQ(log.lines[2], "addresses " + std::to_string(session) + " 152 1");
    // The address list came last, so its five words have replaced the record kept before.
    EXPECT_EQ(log.data, Words({1, 2, 3, 4, 5}));

    // Closing answers the initiator once; the session is gone afterwards.
    const size_t beforeClose = link.sent.size();
    // The reason 7 is handed through to the initiator, behind the status 129 that marks a close by
    // the local side.
    EXPECT_EQ(device->SmartConnectCloseSession(session, 7), CTaskSmartConnectTarget::kDone);
    EXPECT_EQ(device->SmartConnectCloseSession(session, 7), CTaskSmartConnectTarget::kNoSession);
    EXPECT_EQ(device->SmartConnectSendSource0(session, kOtherPeer), CTaskSmartConnectTarget::kNoSession);
    const auto closed = SentControls(beforeClose);
    ASSERT_EQ(closed.size(), 1u);
    // The closing answer uses the TID of the opening request again, so the initiator can tie both
    // to the same session.
    EXPECT_EQ(closed[0].tid, 0x1234);
    EXPECT_EQ(closed[0].body, Join({{97, 0}, Words({0x81, session, 129, 7})}));
    EXPECT_EQ(log.lines.back(), "closed " + std::to_string(session));
}

TEST_F(SmartConnectTest, ASessionNobodyClosesEndsAfterSixtySecondsWith130)
{
    const uint16_t session = Open({kOtherPeer});
    ASSERT_NE(session, 0);
    const size_t before = link.sent.size();
    // One second short of the limit nothing may have been sent; the next two seconds take the
    // total to 61 and past it.
    RunFor(59000);
    EXPECT_TRUE(SentControls(before).empty());
    RunFor(2000);
    const auto ended = SentControls(before);
    ASSERT_EQ(ended.size(), 1u);
    // Status 130 with reason 0, in contrast to the 129 and the caller's reason of a deliberate
    // close.
    EXPECT_EQ(ended[0].body, Join({{97, 0}, Words({0x81, session, 130, 0})}));
    EXPECT_EQ(log.lines.back(), "closed " + std::to_string(session));
    // A session that has run out is gone just like a closed one, so a late close finds nothing and
    // sends no second answer.
    EXPECT_EQ(device->SmartConnectCloseSession(session, 1), CTaskSmartConnectTarget::kNoSession);
}

} // namespace
} // namespace test
} // namespace QVMOXI
