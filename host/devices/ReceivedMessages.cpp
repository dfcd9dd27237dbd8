/*
 * Turns the APP messages of a received container into typed message objects for a sink, and
 * carries header options back when a message goes out again. WalkReceivedMessages drives the way
 * in: it builds each message and passes it through TakeContainerHeader before the sink sees it.
 * GiveHeaderOptions writes out the same three options from the flags, value and time that
 * TakeContainerHeader stored on the message.
 */
#include "host/devices/ReceivedMessages.h"

#include "host/messages/AppMessage.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"

namespace QVMOXI
{

namespace
{
constexpr uint8_t kFirstTypedNumber = 1;
constexpr uint8_t kLastTypedNumber = 6;
} // namespace

void TakeContainerHeader(CBaseAppMessage& message, const QVG::CQVContainerMessage& container) noexcept
{
    uint16_t flags = 0;
    uint32_t value = 0;
    uint64_t time = 0;
    // The options count only when both container flags are set. Otherwise ext is 0 and the message
    // still gets its header, with flags, value and time all 0.
    const bool carried = (container.GetFlags() & QVG::CQVContainerMessage::kFlagExtension) != 0 &&
                         (container.GetFlags() & QVG::CQVContainerMessage::kFlagExtensionAllowed) != 0;
    const uint8_t ext = carried ? container.GetExtFlags() : 0;
    if ((ext & QVG::CQVContainerMessage::kExtMarker) != 0)
        flags |= kHeaderMarked;
    if ((ext & QVG::CQVContainerMessage::kExtValue) != 0)
    {
        flags |= kHeaderHasValue;
        value = container.GetExtValue();
    }
    if ((ext & QVG::CQVContainerMessage::kExtPair) != 0)
    {
        flags |= kHeaderHasTime;
        // The first word is the low half: first 5 and second 1 give 0x100000005, which
        // GiveHeaderOptions splits back into the same two words.
        time = container.GetExtPairFirst() | (static_cast<uint64_t>(container.GetExtPairSecond()) << 32);
    }
    message.SetHeader(flags, value, time);
    message.SetSource(container.GetSource());
}

void WalkReceivedMessages(IMOXIObjectCore* core, const QVG::CQVContainerMessage& container, bool copyDestinations,
                          IReceivedMessageSink& sink) noexcept
{
    for (const QVG::CQVMessage_Generic* generic = container.GetMessages().GetFirst(); generic != nullptr;
         generic = generic->GetNext())
    {
        const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(generic);
        // Messages of other kinds are passed over without a report to the sink.
        if (app == nullptr)
            continue;
        sink.OnAppMessage(*app);
        const uint8_t number = app->GetAppNumber();
        if (number < kFirstTypedNumber || number > kLastTypedNumber)
            continue;
        CBaseAppMessage* message = CreateAppMessageFromBytes(core, number, app->GetBody(),
                                                             app->GetBody() + app->GetBodyLength(),
                                                             app->IsReturnDirection(), app->IsFlowControlled());
        if (message == nullptr)
            continue;
        TakeContainerHeader(*message, container);
        // A destination list that cannot be set does not stop the message: it is handed over all
        // the same.
        if (copyDestinations)
            static_cast<void>(message->SetDestinations(container.GetDestinations()));
        sink.OnBuiltMessage(*message);
        message->Release();
    }
}

void GiveHeaderOptions(const CBaseAppMessage& message, QVG::CQVContainerMessage& container) noexcept
{
    uint16_t flags = 0;
    message.GetHeaderFlags(flags);
    // Without options the container stays as it was.
    if ((flags & (kHeaderMarked | kHeaderHasValue | kHeaderHasTime)) == 0)
        return;
    // The head is written, so none of these is refused; each sets head flag 0x20.
    if ((flags & kHeaderMarked) != 0)
        static_cast<void>(container.SetExtFlag80());
    if ((flags & kHeaderHasValue) != 0)
        static_cast<void>(container.SetExtValue(message.GetHeaderValue()));
    if ((flags & kHeaderHasTime) != 0)
    {
        const uint64_t time = message.GetHeaderTimestamp();
        static_cast<void>(container.SetExtPair(static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32)));
    }
}

} // namespace QVMOXI
