// The stand-in's device searches: walks over the declared devices in
// identity order, the asker's own left out, filtered next and previous,
// the texts a record asks for, and a request that does not parse.

#include "tools/ksr/LinkManagementAnswers.h"

#include "net/wire/ContainerBuilders.h"
#include "net/wire/LMMessages.h"
#include "net/wire/SMSearchMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace KsrStandIn
{
namespace
{

const std::vector<uint32_t> kHosts{1, 2, 3};
// Every request names this identity as its requester, even those sent from host 2 or 3, so what a
// search leaves out follows the sending host and not this field.
const QVNS::DeviceID kAsker{1, 1, 0x10, 0};
// The fields compare from left to right: kThird comes after kSecond because 4 is more than 3,
// though its next field, 2, is less than 6. kOther, with 20 in front, sorts behind all three.
const QVNS::DeviceID kFirst{14, 1, 5, 0};
const QVNS::DeviceID kSecond{14, 3, 6, 0};
const QVNS::DeviceID kOther{20, 1, 1, 0};
const QVNS::DeviceID kThird{14, 4, 2, 0};
// All ones in a field match anything, so this stands for any device whose first field is 14.
const QVNS::DeviceID kMakerAny{14, 0xFFFF, 0xFFFFFFFF, 0xFFFF};
constexpr uint16_t kTID = 0x4321;

// Copies the serialized container out of its blob, so the bytes do not depend on the blob's
// lifetime; a container that does not serialize gives an empty vector.
std::vector<uint8_t> Bytes(QVG::CQVContainerMessage& container)
{
    const QVG::BlobRef blob = container.Serialize();
    return blob ? std::vector<uint8_t>(blob->GetBytes(), blob->GetBytes() + blob->GetSize()) : std::vector<uint8_t>();
}

class SearchAnswersTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Declare(1, kAsker, 0x1);
        Declare(2, kSecond, 0x1); // out of order: the walk sorts by identity
        Declare(2, kFirst, 0x1);
        Declare(2, kOther, 0x1);
        // The only device with aggregate flag 0x2, so a search that requires that bit can find
        // nothing else.
        Declare(3, kThird, 0x2);
    }
    // Goes in through the same OnContainer call as the searches, so a device belongs to the host
    // number it is sent under.
    void Declare(uint32_t host, const QVNS::DeviceID& identity, uint32_t aggregate)
    {
        QVG::DeviceDescriptionWords words;
        words.aggregateFlags = aggregate;
        QVG::CQVContainerMessage container;
        ASSERT_NE(QVG::AddLMDeviceDeclared(container, identity, QVNS::DeviceID(), words, QVNS::UTF8String("Unit")),
                  nullptr);
        Send(host, container);
    }
    Verdict Send(uint32_t host, QVG::CQVContainerMessage& container)
    {
        const std::vector<uint8_t> bytes = Bytes(container);
        return answers.OnContainer(host, bytes.data(), static_cast<uint16_t>(bytes.size()), kHosts);
    }
    /** The one answer to host's search, parsed into holder. */
    const QVG::CQVMessage_Generic* Ask(uint32_t host, QVG::CQVContainerMessage& request,
                                      QVG::CQVContainerMessage& holder)
    {
        // The reply returned points into holder, so the caller's holder has to live as long as the
        // reply is used. Null comes back when there is not exactly one answer, or when it does not
        // parse or is not a reply; the callers' cast to the done reply then gives null too and
        // fails the test.
        const Verdict verdict = Send(host, request);
        EXPECT_FALSE(verdict.relayToAll) << "a search goes to the manager only";
        EXPECT_TRUE(verdict.relayTo.empty());
        if (verdict.answers.size() != 1)
        {
            ADD_FAILURE() << verdict.answers.size() << " answers";
            return nullptr;
        }
        EXPECT_EQ(verdict.answers[0].host, host);
        QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
        const auto& bytes = verdict.answers[0].container;
        if (!blob->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) || !holder.ParseHeader(blob) ||
            !holder.ParseMessages())
            return nullptr;
        const auto* reply = dynamic_cast<const QVG::CQVMessage_Generic_Reply_Request*>(holder.GetMessages().GetFirst());
        if (reply != nullptr)
        {
            EXPECT_EQ(reply->GetTransactionID(), kTID);
            EXPECT_EQ(reply->GetRequester(), kAsker);
        }
        return reply;
    }
    /** Find first (start null) or next / previous from record; the device found, null when done. */
    QVNS::DeviceID Enumerate(uint32_t host, uint8_t number, const QVG::DeviceEnumerationRecord& record,
                             QVG::DeviceEnumerationRecord* handedBack = nullptr)
    {
        // Numbers 16, 18 and 19 are find first, find next and find previous; any other value is
        // taken as previous.
        QVG::CQVContainerMessage request;
        if (number == 16)
            EXPECT_NE(QVG::AddSMDeviceEnumerationFindFirstRequest(request, 0, kTID, kAsker, record, 1), nullptr);
        else if (number == 18)
            EXPECT_NE(QVG::AddSMDeviceEnumerationFindNextRequest(request, kTID, kAsker, record, 1), nullptr);
        else
            EXPECT_NE(QVG::AddSMDeviceEnumerationFindPreviousRequest(request, kTID, kAsker, record, 1), nullptr);
        QVG::CQVContainerMessage holder;
        const QVG::CQVMessage_Generic* reply = Ask(host, request, holder);
        if (const auto* found = dynamic_cast<const QVG::CQVMessage_SM_DeviceEnumerationReply*>(reply))
        {
            // Tests pass the same object as record and handedBack. That works because the request
            // was built from the record before this write. A done reply skips it, leaving the
            // record and the last names as they were.
            if (handedBack != nullptr)
                *handedBack = found->GetRecord();
            lastName = found->GetName().GetText() != nullptr ? found->GetName().GetText() : "";
            lastMachineName = found->GetMachineName().GetText() != nullptr ? found->GetMachineName().GetText() : "";
            return found->GetDeviceID();
        }
        // The default identity returned after this check is how the tests see the end of a walk.
        EXPECT_NE(dynamic_cast<const QVG::CQVMessage_SM_DeviceEnumerationDoneReply*>(reply), nullptr);
        return QVNS::DeviceID();
    }
    static QVG::DeviceEnumerationRecord Record(uint16_t maker, uint32_t requiredAggregate, bool name, bool machine)
    {
        // All ones as the required flags set no condition: such a record finds devices with 0x1
        // and with 0x2 alike, while 0x2 finds only kThird. The constructor below takes machine
        // before name, the reverse of this helper.
        const uint32_t values[7] = {requiredAggregate, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0};
        return QVG::DeviceEnumerationRecord(QVNS::DeviceID(), values, maker, 0xFFFF, 0xFFFF, 0xFFFF, machine, name,
                                            true, true, true);
    }
    QVNS::DeviceID Filtered(uint32_t host, uint8_t number, const QVNS::DeviceID& position)
    {
        QVG::DeviceSearchFilter filter;
        filter.mode = 0x8000;
        // The first identity says which devices qualify and the second where the walk stands; a
        // default one there starts from the beginning. Numbers 22, 23 and 24 are first, next and
        // previous.
        filter.firstIdentity = kMakerAny;
        filter.secondIdentity = position;
        filter.deviceClass = QVG::DeviceSearchFilter::kAnyClass;
        filter.maximumSubDevice = 0xFFFF;
        // All ones in the required half leave a pair without effect, so the identities alone
        // decide the result.
        for (QVG::FilterMaskPair* pair : {&filter.aggregateFlags, &filter.aggregateInputFlags,
                                          &filter.aggregateOutputFlags, &filter.deviceFlags, &filter.inputFlags,
                                          &filter.outputFlags, &filter.typeFlags})
            pair->required = 0xFFFFFFFF;
        QVG::CQVContainerMessage request;
        EXPECT_NE(QVG::AddSMFilteredDeviceSearchRequest(request, kTID, kAsker, number, filter, 1), nullptr);
        QVG::CQVContainerMessage holder;
        const QVG::CQVMessage_Generic* reply = Ask(host, request, holder);
        if (const auto* found = dynamic_cast<const QVG::CQVMessage_SM_FilteredDeviceSearchReply*>(reply))
        {
            EXPECT_STREQ(found->GetName().GetText(), "Unit");
            return found->GetDeviceID();
        }
        EXPECT_NE(dynamic_cast<const QVG::CQVMessage_SM_FilteredDeviceSearchDoneReply*>(reply), nullptr);
        return QVNS::DeviceID();
    }

    LinkManagementAnswers answers;
    std::string lastName;
    std::string lastMachineName;
};

TEST_F(SearchAnswersTest, EnumerationWalksTheMakersDevicesInIdentityOrderBothWays)
{
    QVG::DeviceEnumerationRecord record;
    EXPECT_EQ(Enumerate(1, 16, Record(14, 0xFFFFFFFF, true, false), &record), kFirst);
    EXPECT_EQ(lastName, "Unit");
    EXPECT_EQ(lastMachineName, "") << "the record asked for the name only";
    EXPECT_EQ(Enumerate(1, 18, record, &record), kSecond);
    EXPECT_EQ(Enumerate(1, 18, record, &record), kThird);
    // Kept at kThird so the walk back starts from the last device found: the steps are kThird to
    // kSecond, then kFirst, then done.
    const QVG::DeviceEnumerationRecord last = record;
    EXPECT_EQ(Enumerate(1, 18, record, &record), QVNS::DeviceID()) << "then the done reply";
    EXPECT_EQ(Enumerate(1, 19, last, &record), kSecond);
    EXPECT_EQ(Enumerate(1, 19, record, &record), kFirst);
    EXPECT_EQ(Enumerate(1, 19, record, &record), QVNS::DeviceID());
}

TEST_F(SearchAnswersTest, EnumerationLeavesOutTheAskersOwnAndTestsTheMaskPairs)
{
    EXPECT_EQ(Enumerate(2, 16, Record(14, 0xFFFFFFFF, false, true)), kThird) << "host 2's own are left out";
    EXPECT_EQ(lastName, "");
    EXPECT_EQ(lastMachineName, SearchAnswers::kMachineName);
    EXPECT_EQ(Enumerate(1, 16, Record(14, 0x2, false, false)), kThird) << "the only one with aggregate bit 2";
    // kAsker would sort first with its 1, but host 1 declared it and is also the one asking.
    EXPECT_EQ(Enumerate(1, 16, Record(0xFFFF, 0xFFFFFFFF, false, false)), kFirst) << "any maker";
    EXPECT_EQ(Enumerate(3, 16, Record(1, 0xFFFFFFFF, false, false)), kAsker);
}

TEST_F(SearchAnswersTest, FilteredSearchContinuesAfterOrBeforeTheFiltersSecondIdentity)
{
    EXPECT_EQ(Filtered(1, 22, QVNS::DeviceID()), kFirst);
    EXPECT_EQ(Filtered(1, 23, kFirst), kSecond);
    // kOther comes next in order but has 20 in its first field, so the filter ends the walk at
    // kThird.
    EXPECT_EQ(Filtered(1, 23, kThird), QVNS::DeviceID());
    EXPECT_EQ(Filtered(1, 24, kThird), kSecond);
    EXPECT_EQ(Filtered(1, 24, kFirst), QVNS::DeviceID());
}

TEST_F(SearchAnswersTest, AWithdrawnDeviceIsNoLongerFound)
{
    QVG::CQVContainerMessage removed;
    ASSERT_NE(QVG::AddLMDeviceRemoved(removed, kFirst), nullptr);
    Send(2, removed);
    EXPECT_EQ(Enumerate(1, 16, Record(14, 0xFFFFFFFF, false, false)), kSecond);
}

TEST_F(SearchAnswersTest, ARequestThatDoesNotParseIsDroppedNotRelayed)
{
    QVG::CQVContainerMessage request;
    ASSERT_NE(QVG::AddSMDeviceEnumerationFindFirstRequest(request, 0, kTID, kAsker, Record(14, 0, false, false), 1),
              nullptr);
    std::vector<uint8_t> bytes = Bytes(request);
    // The message's length field claims less than its fixed layout.
    const uint8_t code[4] = {0x10, 0x23, 0x04, 0x10};
    // Finds the message by its code inside the container; the two bytes after the code are its
    // length, low byte first, so 50 and 0 make 50.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(code), std::end(code));
    ASSERT_NE(at, bytes.end());
    const auto length = static_cast<size_t>(at - bytes.begin()) + 4;
    bytes[length] = 50;
    bytes[length + 1] = 0;
    const Verdict verdict = answers.OnContainer(1, bytes.data(), static_cast<uint16_t>(bytes.size()), kHosts);
    EXPECT_TRUE(verdict.answers.empty());
    EXPECT_FALSE(verdict.relayToAll);
    EXPECT_TRUE(verdict.relayTo.empty());
    EXPECT_NE(answers.GetLastNote().find("does not parse"), std::string::npos);
    // The stand-in goes on answering.
    EXPECT_EQ(Enumerate(1, 16, Record(14, 0xFFFFFFFF, false, false)), kFirst);
}

} // namespace
} // namespace KsrStandIn
