/*
 * Decides what the network manager says to each container a host sends, and where that container
 * goes next. OnContainer tries the device search first, then link management, and otherwise routes
 * by the owners recorded in declared_. Nothing is sent from here: answers are collected as
 * Outgoing entries for the caller to deliver in order. An identity is granted in reserved_, owned
 * in declared_ and kept as ready-made bytes in declarations_ for hosts that come later; Withdraw
 * clears these together, so the identity can be granted again.
 */
#include "tools/ksr/LinkManagementAnswers.h"

#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/LMMessages.h"
#include "net/wire/MessageCodes.h"
#include "net/wire/SMSearchMessages.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace KsrStandIn
{

namespace
{

// The steady clock does not jump when the wall clock is set, so the difference taken against
// started_ cannot turn negative.
uint64_t MicrosecondsNow()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Stops at the first step that fails. OnContainer still inspects container after a false result,
// to tell a broken search from traffic it cannot read.
bool ParseContainer(const uint8_t* bytes, uint16_t length, QVG::CQVContainerMessage& container)
{
    QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
    return blob && blob->SetBytes(bytes, length) && container.ParseHeader(blob) && container.ParseMessages();
}

std::string IdentityText(const QVNS::DeviceID& identity)
{
    // Goes through an Endpoint to get the identity's text form. The null check matters because
    // building a std::string from a null pointer is undefined.
    const QVNS::UTF8String text = QVNS::Endpoint(identity, 0).ToString();
    return text.GetText() != nullptr ? text.GetText() : "";
}

} // namespace

LinkManagementAnswers::LinkManagementAnswers() : started_(MicrosecondsNow()) {}

// The sub-device number is part of the key, so a sub-device and its root are separate entries.
// OnHostGone rebuilds identities from the tuple by position, so the order of the four fields must
// stay the same in both places.
LinkManagementAnswers::Key LinkManagementAnswers::KeyOf(const QVNS::DeviceID& identity)
{
    return Key(identity.maker, identity.model, identity.device, identity.subDevice);
}

uint32_t LinkManagementAnswers::GetOwner(const QVNS::DeviceID& identity) const
{
    auto found = declared_.find(KeyOf(identity));
    // A sub-device nobody declared by itself is still reachable through the host that declared its
    // root device.
    if (found == declared_.end())
        found = declared_.find(KeyOf(identity.GetRootDeviceID()));
    // 0 stands for "no owner", so a session number of 0 could not be told from an undeclared
    // device.
    return found != declared_.end() ? found->second : 0;
}

size_t LinkManagementAnswers::GetDeclaredCount(uint32_t host) const
{
    return static_cast<size_t>(std::count_if(declared_.begin(), declared_.end(),
                                             [host](const auto& entry) { return entry.second == host; }));
}

Verdict LinkManagementAnswers::OnContainer(uint32_t host, const uint8_t* bytes, uint16_t length,
                                           const std::vector<uint32_t>& connected)
{
    Verdict verdict;
    note_.clear();
    QVG::CQVContainerMessage container;
    if (!ParseContainer(bytes, length, container))
    {
        // A search that fails to parse ends here with an empty verdict: neither relay field is
        // set, so the caller sends nothing on.
        if (SearchAnswers::LooksLikeSearch(container))
        {
            note_ = " error: a search request that does not parse, dropped";
            return verdict;
        }
        // Not ours to read: passed on as it came, like any container
        // without destinations.
        verdict.relayToAll = true;
        return verdict;
    }
    // Asked before the family test, so a container the search takes reaches neither the
    // link-management branch nor the routing below.
    if (searches_.Answer(host, container, verdict.answers, note_))
        return verdict; // to the manager: never relayed
    if (container.GetFamily() == QVG::kFamilyLM)
    {
        AnswerManagerContainer(host, bytes, length, connected, verdict);
        return verdict; // addressed to the manager: never relayed
    }
    const uint16_t flags = container.GetFlags();
    // Destinations count when the addressing flag is set and the source-only flag is clear; any
    // other combination is handled as a broadcast.
    const bool hasLists = (flags & QVG::CQVContainerMessage::kFlagAddressing) != 0 &&
                          (flags & QVG::CQVContainerMessage::kFlagSourceOnly) == 0;
    const QVG::EndpointArray& destinations = container.GetDestinations();
    if (!hasLists || destinations.GetCount() == 0)
    {
        verdict.relayToAll = true;
        return verdict;
    }
    // Each owner is listed once: destinations owned by hosts 2, 3 and 2 give relayTo {2, 3}.
    // Destinations without an owner are skipped as long as another one has an owner. The sender is
    // not filtered out, so a container for one of its own devices goes back to it.
    for (uint16_t i = 0; i < destinations.GetCount(); ++i)
    {
        const uint32_t owner = GetOwner(destinations.GetAt(i).id);
        if (owner != 0 && std::find(verdict.relayTo.begin(), verdict.relayTo.end(), owner) == verdict.relayTo.end())
            verdict.relayTo.push_back(owner);
    }
    if (verdict.relayTo.empty())
    {
        verdict.undeliverable = true;
        note_ = "no declared destination";
    }
    return verdict;
}

void LinkManagementAnswers::AnswerManagerContainer(uint32_t host, const uint8_t* bytes, uint16_t length,
                                                   const std::vector<uint32_t>& connected, Verdict& verdict)
{
    QVG::CQVContainerMessage container;
    if (!ParseContainer(bytes, length, container))
        return;
    // One container may carry several messages; they are handled in order and each adds its piece
    // to note_. A message of none of the types tested below gets no answer.
    for (const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = message->GetNext())
    {
        if (const auto* request = dynamic_cast<const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionRequest*>(message))
        {
            uint16_t status = 0;
            const QVNS::DeviceID granted = Resolve(host, request->GetDevice(), request->IsFixed(), status);
            // The reply repeats the identity asked for beside the one granted, so the host can
            // match it to its request even when the two differ.
            verdict.answers.push_back({host, MakeManagerContainer(std::make_unique<QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply>(
                                                 request->GetDevice(), granted, status))});
            note_ += " resolved " + IdentityText(granted) + " status " + std::to_string(status);
        }
        else if (const auto* declared = dynamic_cast<const QVG::CQVMessage_LM_DeviceDeclaredOrModified*>(message))
        {
            // A repeated declaration overwrites the entry, so the last host to declare an identity
            // owns it. This must precede ForwardDeclaration, which uses declared_ to leave out the
            // host's own devices.
            declared_[KeyOf(declared->GetDevice())] = host;
            searches_.Declare(host, declared->GetDevice(), declared->GetParent(), declared->GetDescriptionWords(),
                              declared->GetName());
            // Queued ahead of the network-modified notice, so the other hosts have the declaration
            // by the time they hear that the network changed.
            ForwardDeclaration(host, *declared, connected, verdict.answers);
            TellOthers(host, connected, MakeManagerContainer(std::make_unique<QVG::CQVMessage_LM_NetworkModified>()),
                       verdict.answers);
            note_ += " declared " + IdentityText(declared->GetDevice());
        }
        else if (const auto* sub = dynamic_cast<const QVG::CQVMessage_LM_SubDeviceDeclared*>(message))
        {
            // Sub-devices become routable and searchable, but they are not put in declarations_;
            // other hosts learn of them through the network-modified notice alone.
            declared_[KeyOf(sub->GetDevice())] = host;
            searches_.Declare(host, sub->GetDevice(), sub->GetRootDevice(), sub->GetDescriptionWords(), sub->GetName());
            TellOthers(host, connected, MakeManagerContainer(std::make_unique<QVG::CQVMessage_LM_NetworkModified>()),
                       verdict.answers);
            note_ += " declared " + IdentityText(sub->GetDevice());
        }
        else if (const auto* removed = dynamic_cast<const QVG::CQVMessage_LM_DeviceRemoved*>(message))
        {
            Withdraw(host, removed->GetDevice(), connected, verdict.answers);
            note_ += " removed " + IdentityText(removed->GetDevice());
        }
        else if (const auto* info = dynamic_cast<const QVG::CQVMessage_LM_GetKSRInfoRequest*>(message))
        {
            QVG::CTransportAddress address;
            // Both values are kept in host byte order and converted here: 0x7F000001 goes out as
            // the bytes 7F 00 00 01.
            address.SetIPv4(htonl(address_), htons(tcpPort_));
            verdict.answers.push_back({host, MakeManagerContainer(std::make_unique<QVG::CQVMessage_LM_GetKSRInfoReply>(
                                                 info->GetTransactionID(), info->GetRequester(), kManagerVersion,
                                                 QVNS::UTF8String("ksr-standin"), address))});
            // insert reports true the first time a host asks, so its first sample carries the
            // reset mark and later ones do not. The entry also signs the host up for the periodic
            // samples of Tick.
            verdict.answers.push_back({host, ClockSample(clockStarted_.insert(host).second)});
            note_ += " information";
        }
    }
}

// Grants the requested identity, or the next free device number after it. If host 1 holds device 7
// and host 2 asks for 7, host 2 is granted 8; with fixed set it is refused and gets 7 back. A host
// that asks again for what it already holds is granted it again.
QVNS::DeviceID LinkManagementAnswers::Resolve(uint32_t host, const QVNS::DeviceID& requested, bool fixed,
                                              uint16_t& status)
{
    QVNS::DeviceID candidate = requested;
    // The bound ends the search after 65536 taken numbers in a row, which is then refused like a
    // fixed conflict.
    for (uint32_t tries = 0; tries < 0x10000; ++tries)
    {
        const auto taken = reserved_.find(KeyOf(candidate));
        if (taken == reserved_.end() || taken->second == host)
        {
            reserved_[KeyOf(candidate)] = host;
            status = QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusTakeIdentity;
            return candidate;
        }
        if (fixed)
            break;
        ++candidate.device;
    }
    status = QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusRefused;
    return requested;
}

// An empty container means that building it failed, and is not queued. Every receiver gets its own
// copy of the bytes.
void LinkManagementAnswers::TellOthers(uint32_t host, const std::vector<uint32_t>& connected,
                                       const std::vector<uint8_t>& container, std::vector<Outgoing>& out) const
{
    for (uint32_t other : connected)
    {
        if (other != host && !container.empty())
            out.push_back({other, container});
    }
}

void LinkManagementAnswers::ForwardDeclaration(uint32_t host, const QVG::CQVMessage_LM_DeviceDeclaredOrModified& declared,
                                               const std::vector<uint32_t>& connected, std::vector<Outgoing>& out)
{
    const Key key = KeyOf(declared.GetDevice());
    // Read before declarations_ is written below; afterwards the key would exist in every case and
    // each declaration would look like a change.
    const bool known = declarations_.count(key) != 0;
    auto build = [&](uint8_t number) {
        auto message = std::make_unique<QVG::CQVMessage_SM_DeviceDeclarationXXX>(number);
        message->SetDeviceID(declared.GetDevice());
        message->SetParentID(declared.GetParent());
        message->SetWords(declared.GetDescriptionWords());
        static_cast<void>(message->SetName(declared.GetName()));
        return MakeContainer(QVG::kFlagsSMToAll, declared.GetDevice(), std::move(message));
    };
    // The stored copy takes the first-time form even for a change, because a host that gets it
    // later has not seen the device before. It does carry the newest name and words.
    declarations_[key] = build(QVG::CQVMessage_SM_DeviceDeclarationXXX::kNumberKind0);
    const std::vector<uint8_t> forwarded =
        known ? build(QVG::CQVMessage_SM_DeviceDeclarationXXX::kNumberKind1) : declarations_[key];
    for (uint32_t other : connected)
    {
        if (other == host || forwarded.empty())
            continue;
        out.push_back({other, forwarded});
        // Marked for the changed form too, so the replay below does not send the same device to
        // that host again.
        told_[other].insert(key);
    }
    // A host that joined later hears the declarations made before it came.
    for (const auto& [otherKey, bytes] : declarations_)
    {
        // The insert into told_ comes last on purpose: it both tests and marks, and must not mark
        // a declaration that an earlier condition skips. The replay runs when host itself declares
        // a device.
        const auto owner = declared_.find(otherKey);
        if (owner == declared_.end() || owner->second == host || bytes.empty() || !told_[host].insert(otherKey).second)
            continue;
        out.push_back({host, bytes});
    }
}

void LinkManagementAnswers::Withdraw(uint32_t host, const QVNS::DeviceID& identity,
                                     const std::vector<uint32_t>& connected, std::vector<Outgoing>& out)
{
    declared_.erase(KeyOf(identity));
    searches_.Withdraw(identity);
    reserved_.erase(KeyOf(identity));
    declarations_.erase(KeyOf(identity));
    // Forgetting who was told lets a device that is declared again later be announced afresh.
    for (auto& entry : told_)
        entry.second.erase(KeyOf(identity));
    auto discarded = std::make_unique<QVG::CQVMessage_SM_DeviceDiscarded>();
    discarded->SetDeviceID(identity);
    discarded->SetReason(kLostReason);
    TellOthers(host, connected, MakeContainer(QVG::kFlagsSMToAll, identity, std::move(discarded)), out);
    TellOthers(host, connected,
               MakeManagerContainer(std::make_unique<QVG::CQVMessage_LM_DeviceLostOrNotFound>(identity, kLostReason)), out);
    TellOthers(host, connected, MakeManagerContainer(std::make_unique<QVG::CQVMessage_LM_NetworkModified>()), out);
}

std::vector<Outgoing> LinkManagementAnswers::OnHostGone(uint32_t host, const std::vector<uint32_t>& connected)
{
    std::vector<Outgoing> out;
    // Collected first because Withdraw erases from declared_, which would invalidate the iterator
    // of a loop running over it.
    std::vector<QVNS::DeviceID> gone;
    for (const auto& entry : declared_)
    {
        if (entry.second == host)
            gone.emplace_back(std::get<0>(entry.first), std::get<1>(entry.first), std::get<2>(entry.first),
                              std::get<3>(entry.first));
    }
    for (const QVNS::DeviceID& identity : gone)
        Withdraw(host, identity, connected, out);
    // Withdraw frees the reservations of declared devices; this pass also frees identities that
    // were granted but not declared.
    for (auto it = reserved_.begin(); it != reserved_.end();)
        it = it->second == host ? reserved_.erase(it) : std::next(it);
    clockStarted_.erase(host);
    told_.erase(host);
    return out;
}

std::vector<uint8_t> LinkManagementAnswers::ClockSample(bool reset) const
{
    const uint64_t networkTime = MicrosecondsNow() - started_;
    return MakeManagerContainer(
        std::make_unique<QVG::CQVMessage_LM_GlobalSynchronizedClock>(networkTime, networkTime, 0, false, reset));
}

std::vector<Outgoing> LinkManagementAnswers::Tick(uint64_t nowMilliseconds, const std::vector<uint32_t>& connected)
{
    std::vector<Outgoing> out;
    // Measured from the last sample, not from a fixed grid: with lastClock_ at 1000, a call at
    // 1950 gives nothing and one at 2040 sends samples and makes 2040 the new start.
    if (nowMilliseconds - lastClock_ < kClockPeriodMilliseconds)
        return out;
    lastClock_ = nowMilliseconds;
    for (uint32_t host : connected)
    {
        // A host that has not yet asked for the manager's information is left out, so the first
        // sample it sees is the resetting one.
        if (clockStarted_.count(host) != 0)
            out.push_back({host, ClockSample(false)});
    }
    return out;
}

} // namespace KsrStandIn
