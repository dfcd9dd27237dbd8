/*
 * Feeds containers from numbered hosts to the manager's answering logic and checks its verdict:
 * answers for single hosts, a relay to some or all hosts, or undeliverable. No socket is involved,
 * but requests are serialized and answers parsed, so both directions pass through the wire format.
 * The answering object remembers granted identities, device owners and the hosts that asked for
 * the clock, so the order of calls within a test matters.
 */
#include "tools/ksr/LinkManagementAnswers.h"

#include "net/wire/SMSearchMessages.h"

#include "net/wire/ContainerBuilders.h"
#include "net/wire/LMMessages.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

namespace KsrStandIn
{
namespace
{

// The third number is the one that renumbering raises, from 0x123 to 0x124 in the first test.
const QVNS::DeviceID kOwnDevice{1, 1, 0x123, 0};
// The connected hosts, passed with each container; the sender is among them, so a test can tell
// whether it is left out of the answers.
const std::vector<uint32_t> kHosts{1, 2, 3};

// The bytes are copied out, so the result outlives both the blob and the container.
std::vector<uint8_t> Bytes(QVG::CQVContainerMessage& container)
{
    const QVG::BlobRef blob = container.Serialize();
    return std::vector<uint8_t>(blob->GetBytes(), blob->GetBytes() + blob->GetSize());
}

/** The first message of a sent container, parsed (kept in holder). */
const QVG::CQVMessage_Generic* FirstMessage(const std::vector<uint8_t>& bytes, QVG::CQVContainerMessage& holder)
{
    QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
    // The header has to be parsed before the messages. A failure in any step gives null, which the
    // callers' dynamic_cast passes on to their own null checks.
    if (!blob->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) || !holder.ParseHeader(blob) ||
        !holder.ParseMessages())
        return nullptr;
    const QVG::CQVMessage_Generic* first = holder.GetMessages().GetFirst();
    // The manager speaks without a device, except where it passes on a
    // device's declaration or withdrawal in that device's name.
    const bool forDevice = first != nullptr && (first->GetCode() & 0xFFFFFF00u) == 0x10002300u;
    // The mask drops the low byte, so codes 0x10002300 to 0x100023FF count as sent for a device.
    // The comparison works both ways: such a message without a source fails, and so does any other
    // message with one.
    EXPECT_EQ(holder.GetSource().IsNull(), !forDevice);
    return first;
}

// Google Test builds a new fixture for each test, so answers starts without identities, owners or
// clock listeners.
class LinkManagementAnswersTest : public ::testing::Test
{
  protected:
    Verdict Send(uint32_t host, QVG::CQVContainerMessage& container)
    {
        const std::vector<uint8_t> bytes = Bytes(container);
        // The length is passed in 16 bits, so a test container has to stay within 65,535 bytes.
        return answers.OnContainer(host, bytes.data(), static_cast<uint16_t>(bytes.size()), kHosts);
    }
    /** Resolution of identity asked by host; the granted identity and status. */
    std::pair<QVNS::DeviceID, uint16_t> Resolve(uint32_t host, const QVNS::DeviceID& identity, bool fixed)
    {
        QVG::CQVContainerMessage request;
        EXPECT_NE(QVG::AddLMRootDeviceDuplicateResolutionRequest(request, identity, fixed), nullptr);
        const Verdict verdict = Send(host, request);
        // A resolution concerns only the host that asks: it gets one answer and the request is not
        // relayed.
        EXPECT_FALSE(verdict.relayToAll);
        EXPECT_TRUE(verdict.relayTo.empty());
        EXPECT_EQ(verdict.answers.size(), 1u);
        QVG::CQVContainerMessage holder;
        // A failed EXPECT does not leave the function, so the empty case is handled here before
        // the first answer is read.
        const auto* reply = dynamic_cast<const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply*>(
            verdict.answers.empty() ? nullptr : FirstMessage(verdict.answers[0].container, holder));
        EXPECT_NE(reply, nullptr);
        // The default pair has status 0, which none of the tests expects, so the caller's
        // comparison fails too.
        if (reply == nullptr)
            return {};
        // The reply repeats the identity asked for, even when a different one is granted.
        EXPECT_EQ(reply->GetRequested(), identity);
        return {reply->GetGranted(), reply->GetStatus()};
    }
    Verdict Declare(uint32_t host, const QVNS::DeviceID& identity)
    {
        QVG::CQVContainerMessage container;
        EXPECT_NE(QVG::AddLMDeviceDeclared(container, identity, QVNS::DeviceID(), QVG::DeviceDescriptionWords(),
                                           QVNS::UTF8String("MOXI")),
                  nullptr);
        return Send(host, container);
    }

    LinkManagementAnswers answers;
};

TEST_F(LinkManagementAnswersTest, ResolvesDuplicatesByRenumberingOrRefusing)
{
    // Status 1 goes with a granted identity, be it the requested or a renumbered one, and status 2
    // with a refusal.
    EXPECT_EQ(Resolve(1, kOwnDevice, false), std::make_pair(kOwnDevice, uint16_t{1}));
    EXPECT_EQ(Resolve(1, kOwnDevice, false), std::make_pair(kOwnDevice, uint16_t{1})) << "asked again by its owner";
    // Host 1 holds 0x123 by now, so host 2, whose request is not fixed, is moved on to 0x124. Host
    // 3 insists on 0x123 and cannot be moved.
    const QVNS::DeviceID next{1, 1, 0x124, 0};
    EXPECT_EQ(Resolve(2, kOwnDevice, false), std::make_pair(next, uint16_t{1}));
    EXPECT_EQ(Resolve(3, kOwnDevice, true).second, 2) << "a fixed identity that is taken is refused";
}

TEST_F(LinkManagementAnswersTest, AnswersTheInformationRequestWithItsVersionAndAClockSample)
{
    answers.SetTransportAddress(0x7F000001, 42860);
    QVG::CQVContainerMessage request;
    ASSERT_NE(QVG::AddLMGetKSRInfoRequest(request, kOwnDevice), nullptr);
    const Verdict verdict = Send(1, request);
    // The order matters to the reads below: the information reply comes first, the clock sample
    // second.
    ASSERT_EQ(verdict.answers.size(), 2u);
    QVG::CQVContainerMessage holder;
    const auto* reply = dynamic_cast<const QVG::CQVMessage_LM_GetKSRInfoReply*>(
        FirstMessage(verdict.answers[0].container, holder));
    ASSERT_NE(reply, nullptr);
    EXPECT_GE(reply->GetVersion(), 0x1101);
    EXPECT_STREQ(reply->GetText().GetText(), "ksr-standin");
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(reply->GetAddress().GetIPv4(address, port));
    EXPECT_EQ(address, htonl(0x7F000001));
    EXPECT_EQ(port, htons(42860));
    QVG::CQVContainerMessage clockHolder;
    const auto* clock = dynamic_cast<const QVG::CQVMessage_LM_GlobalSynchronizedClock*>(
        FirstMessage(verdict.answers[1].container, clockHolder));
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->IsReset()) << "the first sample of a connection restarts the host's clock";
    // Three hosts are connected, but only host 1 has asked, hence a single sample.
    EXPECT_EQ(answers.Tick(1000, kHosts).size(), 1u) << "then one sample a second to the hosts that asked";
}

TEST_F(LinkManagementAnswersTest, RoutesContainersToTheHostsThatDeclaredTheirDestinations)
{
    const Verdict declared = Declare(1, kOwnDevice);
    EXPECT_FALSE(declared.relayToAll);
    // Two messages for each of hosts 2 and 3 make four. The reads below rely on a declaration at
    // index 0 and a network change at index 2.
    ASSERT_EQ(declared.answers.size(), 4u) << "the other hosts hear the declaration and a network change";
    QVG::CQVContainerMessage holder;
    const auto* forwarded = dynamic_cast<const QVG::CQVMessage_SM_DeviceDeclarationXXX*>(
        FirstMessage(declared.answers[0].container, holder));
    ASSERT_NE(forwarded, nullptr);
    EXPECT_EQ(forwarded->GetNumber(), QVG::CQVMessage_SM_DeviceDeclarationXXX::kNumberKind0);
    EXPECT_EQ(forwarded->GetDeviceID(), kOwnDevice);
    EXPECT_NE(declared.answers[0].host, 1u);
    // The checks on forwarded have to come before this line, because holder is parsed anew and its
    // first message becomes another one.
    EXPECT_NE(dynamic_cast<const QVG::CQVMessage_LM_NetworkModified*>(FirstMessage(declared.answers[2].container, holder)),
              nullptr);
    // The same host repeats the same declaration, so only the number in the forwarded message
    // differs and the owner stays host 1.
    const Verdict again = Declare(1, kOwnDevice);
    const auto* changed = dynamic_cast<const QVG::CQVMessage_SM_DeviceDeclarationXXX*>(
        FirstMessage(again.answers[0].container, holder));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->GetNumber(), QVG::CQVMessage_SM_DeviceDeclarationXXX::kNumberKind1) << "a known device: changed";
    EXPECT_EQ(answers.GetOwner(kOwnDevice), 1u);

    QVG::CQVContainerMessage addressed;
    // Nobody declared device 14, 2, 9 in this test, yet the signal is routed: the destination
    // alone decides, and host 1 declared it.
    ASSERT_NE(QVG::AddSMSignalTo(addressed, 0, QVNS::DeviceID(14, 2, 9, 0), kOwnDevice, 0x1234, 0, 0, 0, 0, nullptr,
                                 QVNS::kNullEndpoint),
              nullptr);
    const Verdict routed = Send(2, addressed);
    EXPECT_EQ(routed.relayTo, (std::vector<uint32_t>{1}));
    EXPECT_FALSE(routed.relayToAll);

    QVG::CQVContainerMessage unknown;
    ASSERT_NE(QVG::AddSMSignalTo(unknown, 0, QVNS::DeviceID(14, 2, 9, 0), QVNS::DeviceID(14, 9, 9, 0), 0x1234, 0, 0,
                                 0, 0, nullptr, QVNS::kNullEndpoint),
              nullptr);
    const Verdict dropped = Send(2, unknown);
    EXPECT_TRUE(dropped.relayTo.empty());
    EXPECT_FALSE(dropped.relayToAll) << "a destination nobody declared goes nowhere";
    EXPECT_TRUE(dropped.undeliverable) << "and is counted as such";
    EXPECT_FALSE(routed.undeliverable);

    QVG::CQVContainerMessage broadcast;
    // This signal names no destination, which makes it a broadcast instead of an undeliverable
    // message.
    ASSERT_NE(QVG::AddSMSignal(broadcast, 0, QVNS::DeviceID(14, 2, 9, 0), 0x1234, 0, 0, 0, 0, nullptr,
                               QVNS::kNullEndpoint),
              nullptr);
    EXPECT_TRUE(Send(2, broadcast).relayToAll);

    const std::vector<uint8_t> unreadable(3, 0xA5);
    // Called directly because Send can only pass on a container that was properly serialized.
    const Verdict passedOn = answers.OnContainer(2, unreadable.data(), static_cast<uint16_t>(unreadable.size()), kHosts);
    EXPECT_TRUE(passedOn.relayToAll) << "bytes the manager cannot read are passed on as they came";
    EXPECT_TRUE(passedOn.answers.empty());
}

TEST_F(LinkManagementAnswersTest, AHostThatLeavesHasItsDevicesReportedLost)
{
    // Host 1 both obtains and declares the identity, so its departure has an owner to clear and an
    // identity to free, as the last two checks show.
    static_cast<void>(Resolve(1, kOwnDevice, false));
    static_cast<void>(Declare(1, kOwnDevice));
    const std::vector<Outgoing> told = answers.OnHostGone(1, {2});
    // Host 2 is the only one left to tell. The device's withdrawal comes first and the manager's
    // loss report second; the third message is only counted.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].host, 2u);
    QVG::CQVContainerMessage holder;
    const auto* discarded = dynamic_cast<const QVG::CQVMessage_SM_DeviceDiscarded*>(FirstMessage(told[0].container, holder));
    ASSERT_NE(discarded, nullptr);
    EXPECT_EQ(discarded->GetDeviceID(), kOwnDevice);
    const auto* lost = dynamic_cast<const QVG::CQVMessage_LM_DeviceLostOrNotFound*>(FirstMessage(told[1].container, holder));
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->GetDevice(), kOwnDevice);
    // Owner 0 means that no host has declared the device; the hosts here are numbered from 1.
    EXPECT_EQ(answers.GetOwner(kOwnDevice), 0u);
    // Asking with a fixed identity rules out renumbering, so status 1 proves that this very
    // identity was freed.
    EXPECT_EQ(Resolve(2, kOwnDevice, true).second, 1) << "its identity is free again";
}

} // namespace
} // namespace KsrStandIn
