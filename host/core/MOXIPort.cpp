/*
 * Sorts received messages into routes and moves containers between the link and the port's owner.
 * Poll pulls blobs from the link into one reused container, and Dispatch filters it, parses it and
 * passes its messages to the owner with the route that the Classify functions choose from family,
 * number and marks. In the other direction, Send loops a container back, sends it at once or
 * queues it, and ProcessDelayedMessages later drains that queue in small turns. Both directions
 * share the link pointer and the counters, which have no lock here, so callers must hold the core
 * lock.
 */
#include "host/core/MOXIPort.h"

#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/wire/MessageCodes.h"

namespace QVMOXI
{

namespace
{

// Only the low six bits of an APP number select the row: 0x4A & 0x3F gives 10, the same row as
// plain 10.
constexpr uint8_t kAppNumberMask = 0x3F;
constexpr uint8_t kAppInternalControl = 8;
constexpr uint8_t kAppPipeData = 9;
constexpr uint8_t kAppTimingQuery = 10;

// The reply mark matters for number 8 alone; 9 and 10 take the same row with or without it.
PortRoute ClassifyApp(uint32_t code) noexcept
{
    switch (QVG::GetCodeNumber(code) & kAppNumberMask)
    {
    case kAppInternalControl:
        return QVG::HasReplyMark(code) ? PortRoute::AppInternalControlReply : PortRoute::AppInternalControl;
    case kAppPipeData:
        return PortRoute::AppPipeData;
    case kAppTimingQuery:
        return PortRoute::AppTimingQuery;
    default:
        return PortRoute::Ignored;
    }
}

PortRoute ClassifyPlainSystem(uint8_t family, uint8_t number) noexcept
{
    switch (number)
    {
    // These two groups hold for both NCM and SM, so they are matched before the family is looked
    // at.
    case 64: case 81: case 82: case 97: case 128: case 130: case 144: case 145: case 146:
        return PortRoute::SystemToDestinations;
    case 96: case 129: case 131:
        return PortRoute::SystemBroadcast;
    default:
        break;
    }
    // From here the numbers belong to SM alone: 240 is a declaration in SM but is ignored in NCM.
    if (family != QVG::kFamilySM)
        return PortRoute::Ignored;
    switch (number)
    {
    case 240: return PortRoute::Declaration;
    case 241: return PortRoute::DeclarationChanged;
    case 242: return PortRoute::Discarded;
    case 243: return PortRoute::IdentityRenamed;
    case 244: return PortRoute::DeclarationForSearch;
    default: return PortRoute::Ignored;
    }
}

PortRoute ClassifySystem(const QVG::CQVContainerMessage& container, const QVG::CQVMessage_Generic& message) noexcept
{
    const uint32_t code = message.GetCode();
    // The request mark is tested first, so a message carrying both marks is routed as a request.
    if (QVG::HasRequestMark(code))
        return PortRoute::Request;
    if (!QVG::HasReplyMark(code))
        return ClassifyPlainSystem(message.GetFamily(), message.GetNumber());
    // The cast gives null when the message object is not of the reply/request type; such a message
    // still takes the Reply row. Transaction ID 0 with two destinations ends there too, since the
    // probe row needs exactly one.
    const auto* reply = dynamic_cast<const QVG::CQVMessage_Generic_Reply_Request*>(&message);
    if (reply != nullptr && reply->GetTransactionID() == 0 && container.GetDestinations().GetCount() == 1)
        return PortRoute::DestinationProbeReply;
    return PortRoute::Reply;
}

PortRoute ClassifyLinkManagement(uint32_t code) noexcept
{
    switch (QVG::GetCodeNumber(code))
    {
    case 2: return PortRoute::LMDuplicateResolution;
    case 6: return PortRoute::LMIdentityChanged;
    case 7: return PortRoute::LMDeviceLost;
    case 32: return PortRoute::LMKSRInfo;
    case 33: return PortRoute::LMClock;
    case 34: return PortRoute::LMNetworkModified;
    case 48: return PortRoute::LMFlowControl;
    case 240: case 241: case 242: case 244: case 245:
        return QVG::HasReplyMark(code) ? PortRoute::LMReply : PortRoute::Ignored;
    default:
        return PortRoute::Ignored;
    }
}

} // namespace

const char* GetPortRouteName(PortRoute route) noexcept
{
    // Indexed by the enum's value, so the names must stand in the order of PortRoute. The
    // assertion compares the counts only: a new route without a name fails to compile, two swapped
    // names do not.
    static const char* const kNames[] = {
        "ignored", "app to destinations", "internal control", "internal control reply", "pipe data",
        "timing query", "system to destinations", "system broadcast", "declaration", "changed declaration",
        "discarded", "identity renamed", "declaration for search", "request", "destination probe reply",
        "reply", "duplicate resolution", "identity changed", "device lost", "manager information",
        "clock", "network modified", "flow control", "link-management reply", "health warning"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(PortRoute::Count), "route names");
    const auto index = static_cast<size_t>(route);
    return index < static_cast<size_t>(PortRoute::Count) ? kNames[index] : "?";
}

bool IsTypedApplicationMessage(const QVG::CQVMessage_Generic& message) noexcept
{
    const uint8_t number = message.GetNumber() & kAppNumberMask;
    return message.GetFamily() == QVG::kFamilyAPP && number >= 1 && number <= 6;
}

PortRoute ClassifyMessage(const QVG::CQVContainerMessage& container, const QVG::CQVMessage_Generic& message) noexcept
{
    switch (message.GetFamily())
    {
    case QVG::kFamilyAPP:
        return ClassifyApp(message.GetCode());
    case QVG::kFamilyNCM:
    case QVG::kFamilySM:
        return ClassifySystem(container, message);
    case QVG::kFamilyLM:
        return ClassifyLinkManagement(message.GetCode());
    case QVG::kFamilyHM:
        return PortRoute::HealthWarning;
    default:
        return PortRoute::Ignored;
    }
}

bool IsFromNetworkManager(const QVG::CQVContainerMessage& container) noexcept
{
    return container.GetSource().IsNull();
}

CMOXIPort::CMOXIPort(IPortOwner& owner) noexcept : owner_(owner) {}

CMOXIPort::~CMOXIPort() = default;

uint16_t CMOXIPort::Poll() noexcept
{
    uint16_t taken = 0;
    // The link is tested on every round because the owner, called from Dispatch, could detach it
    // in between.
    while (taken < kPollLimit && link_ != nullptr)
    {
        QVG::BlobRef blob;
        if (link_->Receive(blob) != QVNS::kResultLinkDone || !blob)
            break;
        // Counted before parsing, so a dropped blob uses up one of the 16 places but does not
        // enter the received counters.
        ++taken;
        // Read now because the blob is moved away by the next call, and the log line still needs
        // its size.
        const uint32_t size = blob->GetSize();
        if (!received_.ParseHeader(std::move(blob)))
        {
            QVG::Log("MOXIPort: dropped a received container whose header does not parse (%u bytes)\n", size);
            continue; // the blobs behind it are still taken
        }
        ++receivedContainers_;
        receivedBytes_ += size;
        Dispatch(received_);
        // The next round reuses received_, so the references given to the owner hold only during
        // its OnPortMessage call.
        received_.Reset(); // releases the blob
    }
    return taken;
}

void CMOXIPort::Dispatch(QVG::CQVContainerMessage& container) noexcept
{
    // Filtering comes before the message list is parsed, so a container for other groups costs no
    // parsing. Poll has already counted it as received.
    if (!PassesGroupFilter(container.GetGroupMask(), owner_.GetPortGroupMask()))
        return;
    if (!container.ParseMessages())
        return;
    QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst();
    if (message == nullptr)
        return;
    // The first message decides for the whole container: the owner is called once with it and
    // finds the rest through the container. Later messages get no route of their own.
    if (IsTypedApplicationMessage(*message))
    {
        if ((container.GetFlags() & QVG::CQVContainerMessage::kFlagSourceOnly) == 0)
            owner_.OnPortMessage(PortRoute::AppToDestinations, container, *message);
        return;
    }
    // One answer serves all the messages, as they share the container's source.
    const bool fromManager = IsFromNetworkManager(container);
    for (; message != nullptr; message = message->GetNext())
    {
        const PortRoute route = ClassifyMessage(container, *message);
        if (route == PortRoute::Ignored)
            continue;
        if (IsManagerOnlyRoute(route) && !fromManager)
        {
            QVG::Log("MOXIPort: ignored %s from %s, not from the network manager\n", GetPortRouteName(route),
                     container.GetSource().ToString().GetText());
            // Only this message is skipped; the others in the container are still routed.
            continue;
        }
        owner_.OnPortMessage(route, container, *message);
    }
}

bool CMOXIPort::IsLocalOnly(const QVG::CQVContainerMessage& container) noexcept
{
    const QVG::EndpointArray& destinations = container.GetDestinations();
    // One destination that is not local settles the answer. An empty list gives true, which is why
    // Send returns for an addressed container without destinations before asking.
    for (uint16_t i = 0; i < destinations.GetCount(); ++i)
    {
        if (!owner_.IsLocalDevice(destinations.GetAt(i).id))
            return false;
    }
    return true;
}

bool CMOXIPort::Send(QVG::CQVContainerMessage& container, bool delayed) noexcept
{
    using Container = QVG::CQVContainerMessage;
    const uint16_t flags = container.GetFlags();
    const uint16_t mode = flags & Container::kFlagAddressingModeMask;
    // Only modes 0x04 and 0x0C, with both other flags clear, count as addressed. Everything else
    // skips the empty-list and loopback checks and goes to the link or the delayed queue.
    const bool addressed = (flags & Container::kFlagCarried2) == 0 && (mode == 0x04 || mode == 0x0C) &&
                           (flags & Container::kFlagSourceOnly) == 0;
    if (addressed && container.GetDestinations().GetCount() == 0)
        return true;
    const bool loopBack = addressed && IsLocalOnly(container);

    QVG::BlobRef blob = container.GetBlob(); // released on every path below
    if (!blob)
        return false;
    // Counted once a blob exists, before the outcome is known, so the totals include looped back
    // and queued containers and those the link refuses.
    ++sentContainers_;
    sentBytes_ += blob->GetSize();
    if (link_ == nullptr)
        return false;
    // Loopback is decided before the delay, so a purely local container is never queued.
    if (loopBack)
        return link_->LoopBack(*blob.Get()) == QVNS::kResultLinkDone;
    if (!delayed)
        return link_->Send(*blob.Get()) == QVNS::kResultLinkDone;
    // Growing the queue can throw, and an exception leaving this noexcept function would end the
    // process.
    try
    {
        delayed_.push_back(DelayedMessage{QVG::GetTimeMilliseconds(), std::move(blob)});
    }
    catch (const std::exception& error)
    {
        QVG::Log("MOXIPort: a delayed container was dropped: %s\n", error.what());
        return false;
    }
    // Shortens the wait so that the woken thread need not sit out the 600 ms: with the last turn
    // at 1000, the next may run from 1002.
    delayedInterval_ = 1;
    owner_.WakeUp();
    return true;
}

void CMOXIPort::SendDelayedTurn(uint32_t now) noexcept
{
    lastDelayedSend_ = now;
    // The long interval stands unless the budget runs out with items left. Five queued items go as
    // 2, 2 and 1: the first two turns set the interval to 1, the last leaves it at 600.
    delayedInterval_ = kDelayedIntervalMilliseconds;
    uint32_t budget = kDelayedBudget;
    while (!delayed_.empty() && link_ != nullptr)
    {
        if (budget == 0)
        {
            delayedInterval_ = 1;
            return;
        }
        static_cast<void>(link_->Send(*delayed_.front().blob.Get())); // a refused delayed send is lost
        delayed_.pop_front();
        --budget;
        // Tests the item that is now at the head. The unsigned difference stays right when the
        // millisecond clock wraps.
        if (!delayed_.empty() && now - delayed_.front().queuedAt > warningThreshold_)
        {
            // Raising the threshold spaces out the warnings. At 100, a head that waited 120 ms
            // warns and lifts it to 150; a next head at 130 ms does not warn and brings it back to
            // 100.
            warningThreshold_ += kDelayedWarningStep;
            owner_.OnDelayedBacklog(static_cast<uint32_t>(delayed_.size()));
        }
        else if (warningThreshold_ > kDelayedWarningThreshold)
        {
            warningThreshold_ -= kDelayedWarningStep;
        }
    }
}

bool CMOXIPort::ProcessDelayedMessages(uint32_t now) noexcept
{
    // The comparison is strict, so an interval of 600 lets a turn run from 601 ms after the last
    // one.
    if (now - lastDelayedSend_ > delayedInterval_)
        SendDelayedTurn(now);
    if (link_ != nullptr && now - lastLinkTick_ > kLinkTickMilliseconds)
    {
        lastLinkTick_ = now;
        link_->Tick();
    }
    // Items also wait while no link is attached, so true does not mean that a turn was made.
    return !delayed_.empty();
}

void CMOXIPort::DeleteDelayedMessages() noexcept
{
    // The interval and the warning threshold keep their values; later turns adjust them.
    delayed_.clear();
}

void CMOXIPort::Close() noexcept
{
    // The queue is emptied even without a link. The link pointer stays set after the disconnect,
    // until AttachLink changes it.
    DeleteDelayedMessages();
    if (link_ != nullptr)
        static_cast<void>(link_->Disconnect());
}

} // namespace QVMOXI
