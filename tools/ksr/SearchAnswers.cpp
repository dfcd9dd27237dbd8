/*
 * Keeps a map of the devices that hosts have declared and answers search messages from it. Declare
 * and Withdraw maintain the map. Answer walks the messages of a system family container and hands
 * each search to AnswerEnumeration or AnswerFiltered, which take one step through the map with
 * Walk and wrap the result with ReplyTo. No search state is kept between requests: the position to
 * continue from arrives in each request, so a device may come or go between two steps.
 * SetTransportAddress has to run before the first answer, because found replies copy that address.
 */
#include "tools/ksr/SearchAnswers.h"

#include "net/wire/ContainerBuilders.h"
#include "net/wire/DeviceSearchMatch.h"
#include "net/wire/MessageCodes.h"
#include "net/wire/SMSearchMessages.h"
#include "tools/ksr/LinkManagementAnswers.h"

#include <arpa/inet.h>

#include <memory>

namespace KsrStandIn
{

namespace
{

/** The bytes of a manager container holding reply, which answers request's
    transaction. */
template <class Reply>
std::vector<uint8_t> ReplyTo(const QVG::CQVMessage_Generic_Reply_Request& request, std::unique_ptr<Reply> reply)
{
    // The asker pairs a reply with its request by these two values, so they are copied before the
    // reply is moved into the container; reply is null afterwards.
    reply->SetTransactionID(request.GetTransactionID());
    reply->SetRequester(request.GetRequester());
    return MakeContainer(QVG::kFlagsSMNoDestination, QVNS::DeviceID(), std::move(reply));
}

} // namespace

void SearchAnswers::SetTransportAddress(uint32_t address, uint16_t tcpPort)
{
    // Both values are converted to network byte order here: port 42860 (0xA76C) is stored as the
    // bytes A7 6C. Callers must pass host order, or the bytes would be swapped twice.
    address_.SetIPv4(htonl(address), htons(tcpPort));
}

// The tuple compares field by field, which fixes the order of every search: maker, then model,
// device and subDevice. Model 1 device 9 therefore comes before model 2 device 1 of the same
// maker.
SearchAnswers::Key SearchAnswers::KeyOf(const QVNS::DeviceID& identity)
{
    return Key(identity.maker, identity.model, identity.device, identity.subDevice);
}

// The map is keyed by identity alone. A repeated declaration overwrites the entry, and one from
// another host also moves the device to that host, which changes who is kept from seeing it.
void SearchAnswers::Declare(uint32_t host, const QVNS::DeviceID& identity, const QVNS::DeviceID& parent,
                            const QVG::DeviceDescriptionWords& words, const QVNS::UTF8String& name)
{
    Device& device = devices_[KeyOf(identity)];
    device.host = host;
    device.identity = identity;
    device.parent = parent;
    device.words = words;
    device.name = name;
}

void SearchAnswers::Withdraw(const QVNS::DeviceID& identity)
{
    // Erasing by key does nothing when the identity was not declared, so a repeated withdrawal is
    // harmless.
    devices_.erase(KeyOf(identity));
}

bool SearchAnswers::LooksLikeSearch(const QVG::CQVContainerMessage& header) noexcept
{
    return header.GetFlags() == QVG::kFlagsSMNoDestination && header.GetDestinations().GetCount() == 0;
}

template <class Match>
const SearchAnswers::Device* SearchAnswers::Walk(uint32_t host, const QVNS::DeviceID& position, bool forward,
                                                 Match match) const
{
    // Both directions exclude the position itself, and it need not be in the map. With devices A,
    // B and C, position B gives C forward and A backward; if B has been withdrawn, the results are
    // the same.
    if (forward)
    {
        for (auto it = devices_.upper_bound(KeyOf(position)); it != devices_.end(); ++it)
            if (it->second.host != host && match(it->second))
                return &it->second;
        return nullptr;
    }
    // lower_bound gives the first entry not before the position, possibly end(), so the iterator
    // steps back before it is read. Testing against begin() first also covers an empty map.
    for (auto it = devices_.lower_bound(KeyOf(position)); it != devices_.begin();)
    {
        --it;
        if (it->second.host != host && match(it->second))
            return &it->second;
    }
    return nullptr;
}

std::vector<uint8_t> SearchAnswers::AnswerEnumeration(uint32_t host,
                                                      const QVG::CQVMessage_SM_DeviceEnumerationRequest& request,
                                                      std::string& note) const
{
    const QVG::DeviceEnumerationRecord& record = request.GetRecord();
    const uint8_t number = request.GetNumber();
    // A find-first request starts from the record's second identity, while later requests continue
    // from its first identity, where the previous reply put the device it found.
    const bool first = number == QVG::CQVMessage_SM_DeviceEnumerationStartRequest::kNumberFindFirst;
    const bool forward = number != QVG::CQVMessage_SM_DeviceEnumerationContinueRequest::kNumberFindPrevious;
    const Device* found = Walk(host, first ? record.secondIdentity : record.firstIdentity, forward,
                               [&](const Device& d) { return QVG::MatchesEnumerationRecord(record, d.identity, d.words); });
    if (found == nullptr)
    {
        note += " enumeration " + std::to_string(number) + " done";
        return ReplyTo(request, std::make_unique<QVG::CQVMessage_SM_DeviceEnumerationDoneReply>());
    }
    auto reply = std::make_unique<QVG::CQVMessage_SM_DeviceEnumerationReply>();
    // The whole record is copied so that the search terms and flags come back unchanged; only the
    // position and the address are replaced. If the reply found B, a next request with this record
    // resumes after B.
    QVG::DeviceEnumerationRecord position = record;
    position.firstIdentity = found->identity;
    position.transportAddress = address_;
    reply->SetRecord(position);
    reply->SetDeviceID(found->identity);
    reply->SetParentID(found->parent);
    reply->SetWords(found->words);
    if ((record.flags & QVG::DeviceEnumerationRecord::kFlagWithName) != 0)
        static_cast<void>(reply->SetName(found->name));
    if ((record.flags & QVG::DeviceEnumerationRecord::kFlagWithMachineName) != 0)
        static_cast<void>(reply->SetMachineName(QVNS::UTF8String(kMachineName)));
    note += " enumeration " + std::to_string(number) + " found";
    return ReplyTo(request, std::move(reply));
}

std::vector<uint8_t> SearchAnswers::AnswerFiltered(uint32_t host,
                                                   const QVG::CQVMessage_SM_FilteredDeviceSearchRequest& request,
                                                   std::string& note) const
{
    const QVG::DeviceSearchFilter& filter = request.GetFilter();
    // Only the direction depends on the request number; the starting position is the filter's
    // second identity in either case. Unlike an enumeration, a found reply here carries both names
    // without being asked.
    const bool forward = request.GetNumber() != QVG::CQVMessage_SM_FilteredDeviceSearchRequest::kNumberPrevious;
    const Device* found = Walk(host, filter.secondIdentity, forward, [&](const Device& d) {
        return QVG::MatchesSearchFilter(filter, d.identity, d.parent, d.words) &&
               QVG::PassesGroupFilter(d.words.groupMask, filter.value);
    });
    if (found == nullptr)
    {
        note += " filtered search done";
        return ReplyTo(request, std::make_unique<QVG::CQVMessage_SM_FilteredDeviceSearchDoneReply>());
    }
    auto reply = std::make_unique<QVG::CQVMessage_SM_FilteredDeviceSearchReply>();
    reply->SetTransportAddress(address_);
    reply->SetDeviceID(found->identity);
    reply->SetParentID(found->parent);
    reply->SetWords(found->words);
    static_cast<void>(reply->SetName(found->name));
    static_cast<void>(reply->SetMachineName(QVNS::UTF8String(kMachineName)));
    note += " filtered search found";
    return ReplyTo(request, std::move(reply));
}

// One container may hold several searches: each gets its own answer, addressed to the asking host
// and appended in message order. Other messages are skipped and do not affect the result.
bool SearchAnswers::Answer(uint32_t host, const QVG::CQVContainerMessage& container, std::vector<Outgoing>& out,
                           std::string& note) const
{
    if (container.GetFamily() != QVG::kFamilySM)
        return false;
    bool held = false;
    for (const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = message->GetNext())
    {
        std::vector<uint8_t> answer;
        if (const auto* enumeration = dynamic_cast<const QVG::CQVMessage_SM_DeviceEnumerationRequest*>(message))
        {
            if (enumeration->GetNumber() == QVG::CQVMessage_SM_DeviceEnumerationStartRequest::kNumberFindLast)
                continue; // not asked for by any host
            answer = AnswerEnumeration(host, *enumeration, note);
        }
        else if (const auto* filtered = dynamic_cast<const QVG::CQVMessage_SM_FilteredDeviceSearchRequest*>(message))
            answer = AnswerFiltered(host, *filtered, note);
        else
            continue;
        // Set even if the answer turns out empty, since the return value tells whether a search
        // was present, not whether something was sent.
        held = true;
        if (!answer.empty())
            out.push_back({host, std::move(answer)});
    }
    return held;
}

} // namespace KsrStandIn
