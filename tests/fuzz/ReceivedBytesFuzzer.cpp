// Feeds arbitrary bytes to everything that parses what the network manager
// sends: the link frame parser, the container header parser and the message
// parser, and writes every parsed message back out again. Under ASan/UBSan a
// read past the received bytes or a size that disagrees with what is written
// is a crash.

#include "net/link/LinkFrame.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "net/wire/CQVMessage_Generic.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

void ParseContainer(const uint8_t* bytes, size_t size)
{
    QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
    if (!blob || size == 0 || !blob.Get()->SetBytes(bytes, static_cast<uint32_t>(size)))
        return;
    QVG::CQVContainerMessage container;
    if (!container.ParseHeader(blob))
        return;
    container.ParseMessages();
    for (const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = message->GetNext())
    {
        const uint16_t messageSize = message->GetSize();
        std::vector<uint8_t> written(messageSize);
        uint8_t* cursor = written.data();
        if (message->Serialize(cursor) && cursor != written.data() + messageSize)
            std::abort(); // a message must write exactly the size it reports
    }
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    ParseContainer(bytes, size);
    ParseFrames(bytes, size);
    return 0;
}
