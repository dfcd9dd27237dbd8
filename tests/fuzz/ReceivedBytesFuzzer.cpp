// Feeds arbitrary bytes to everything that parses what the network manager
// sends: the link frame parser, the container header parser and the message
// parser. Every parsed message must make the round trip: it serialises to
// exactly its size, those bytes parse again through a message of its own
// class, and that one serialises to the same bytes. Any departure aborts, as
// does (under ASan/UBSan) a read past the received bytes.

#include "host/core/ObjectRef.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessage.h"
#include "net/link/LinkFrame.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "net/wire/CQVMessage_Generic.h"
#include "net/wire/MessageClassTable.h"
#include "tests/host/core/FakeObjectCore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

namespace
{

[[noreturn]] void Departure(const char* what, uint32_t code)
{
    std::fprintf(stderr, "round trip of message 0x%08X: %s\n", static_cast<unsigned>(code), what);
    std::abort();
}

std::vector<uint8_t> Written(const QVG::CQVMessage_Generic& message)
{
    std::vector<uint8_t> written(message.GetSize());
    uint8_t* cursor = written.data();
    if (!message.Serialize(cursor))
        Departure("a parsed message does not serialise", message.GetCode());
    if (cursor != written.data() + written.size())
        Departure("the bytes written differ from the size reported", message.GetCode());
    return written;
}

void CheckRoundTrip(const QVG::CQVMessage_Generic& message)
{
    const std::vector<uint8_t> first = Written(message);
    const std::unique_ptr<QVG::CQVMessage_Generic> again = QVG::CreateMessageForCode(message.GetCode());
    if (!again)
        Departure("its code no longer gives a class", message.GetCode());
    QVG::CQVMessage_Generic& copy = *again;
    if (typeid(copy) != typeid(message))
        Departure("its code gives another class", message.GetCode());
    const uint8_t* cursor = first.data();
    if (!copy.Deserialize(cursor, first.data() + first.size()))
        Departure("its own bytes do not parse again", message.GetCode());
    if (Written(copy) != first)
        Departure("parsed again, it serialises to other bytes", message.GetCode());
}

/** Parses a container's header and messages from the bytes; false when the header fails. */
bool ParseInto(QVG::CQVContainerMessage& container, const uint8_t* bytes, size_t size)
{
    QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
    if (!blob || size == 0 || !blob.Get()->SetBytes(bytes, static_cast<uint32_t>(size)))
        return false;
    if (!container.ParseHeader(blob))
        return false;
    container.ParseMessages();
    return true;
}

void ParseContainer(const uint8_t* bytes, size_t size)
{
    QVG::CQVContainerMessage container;
    if (!ParseInto(container, bytes, size))
        return;
    for (const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = message->GetNext())
        CheckRoundTrip(*message);
}

void ParseFrames(const uint8_t* bytes, size_t size)
{
    QVG::CLinkFrameParser parser;
    // Split the input at a point taken from its first byte, so frames split
    // across chunks are exercised too.
    const size_t split = size == 0 ? 0 : bytes[0] % (size + 1);
    parser.Feed(bytes, static_cast<uint32_t>(split), [](const QVG::LinkFrameView& frame) {
        if (frame.type == QVG::LinkFrameType::kManagerData || frame.type == QVG::LinkFrameType::kHostData)
            ParseContainer(frame.payload, frame.length);
    });
    parser.Feed(bytes + split, static_cast<uint32_t>(size - split), [](const QVG::LinkFrameView& frame) {
        if (frame.type == QVG::LinkFrameType::kManagerData || frame.type == QVG::LinkFrameType::kHostData)
            ParseContainer(frame.payload, frame.length);
    });
}

/** Builds the application or internal-control message that a body carries
    (as the receiving endpoints and the port do) and appends it again: what
    the decoder and the factories accept must write exactly its reported size. */
void DecodeApplicationBody(uint8_t marks, const uint8_t* body, size_t size)
{
    static QVMOXI::test::FakeObjectCore core;
    const uint8_t number = marks & 0x3F;
    const bool returnDirection = (marks & 0x80) != 0;
    const bool flowControlled = (marks & 0x40) != 0;
    QVNS::ObjectRef<QVMOXI::CBaseAppMessage> message;
    if (number >= QVMOXI::kAppNumberInternalControl)
        message = QVNS::ObjectRef<QVMOXI::CBaseAppMessage>::Adopt(QVMOXI::DecodeInternalControlPayload(
            &core, body, body + size, returnDirection, flowControlled));
    else
        message = QVNS::ObjectRef<QVMOXI::CBaseAppMessage>::Adopt(QVMOXI::CreateAppMessageFromBytes(
            &core, number, body, body + size, returnDirection, flowControlled));
    if (!message || message->GetReceivedSize() > size)
    {
        if (message)
            std::abort(); // more taken than was received
        return;
    }
    QVG::CQVContainerMessage container;
    container.SetFlags(0x3784);
    uint16_t written = 0;
    if (!message->AppendToContainer(container, written))
        return;
    const auto* appended = static_cast<const QVG::CQVMessage_APP_Generic*>(container.GetMessages().GetFirst());
    if (appended == nullptr || appended->GetBodyLength() != written || !container.Serialize())
        std::abort();
}

/** Every APP body of a parsed container, and the raw input read as one body
    whose first byte is the APP code's low byte. */
void DecodeApplicationMessages(const uint8_t* bytes, size_t size)
{
    if (size != 0)
        DecodeApplicationBody(bytes[0], bytes + 1, size - 1);
    QVG::CQVContainerMessage container;
    if (!ParseInto(container, bytes, size))
        return;
    for (const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = message->GetNext())
    {
        if (const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(message))
            DecodeApplicationBody(static_cast<uint8_t>(app->GetCode()), app->GetBody(), app->GetBodyLength());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    ParseContainer(bytes, size);
    ParseFrames(bytes, size);
    DecodeApplicationMessages(bytes, size);
    return 0;
}
