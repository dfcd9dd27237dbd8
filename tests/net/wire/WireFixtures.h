#pragma once

#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVMessage_Generic.h"
#include "tests/net/types/HexBytes.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// Helpers for the message families' byte fixtures: parse a hex fixture into a
// class, write a message back into bytes, and wrap hex messages in a received
// network-manager container.

namespace QVGTest
{

/** A T read from exactly the fixture's bytes; none when Deserialize fails or
    leaves bytes unread. Only for classes that copy what they read. */
template <class T> std::unique_ptr<T> ParseFixture(const char* hex)
{
    const std::vector<uint8_t> bytes = HexBytes(hex);
    const ExactBytes exact(bytes, bytes.size());
    auto message = std::make_unique<T>();
    const uint8_t* cursor = exact.begin();
    if (!message->Deserialize(cursor, exact.end()) || cursor != exact.end())
        return nullptr;
    return message;
}

/** The bytes Serialize writes, or none when it fails or disagrees with GetSize. */
inline std::vector<uint8_t> WrittenBytes(const QVG::CQVMessage_Generic& message)
{
    std::vector<uint8_t> bytes(message.GetSize());
    uint8_t* cursor = bytes.data();
    if (!message.Serialize(cursor) || cursor != bytes.data() + bytes.size())
        return {};
    return bytes;
}

/** The header of a network-manager container (flags 0x4248, a source, empty
    lists; 24 bytes) with count messages, followed by the parts, each already
    padded to 4 by its fixture. */
inline std::vector<uint8_t> ReceivedContainer(uint8_t count,
                                              std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> bytes =
        HexBytes("00 01 48 42 | 0E 00 01 00 78 56 34 12 00 00 02 00 | 00 00 | 00 00 | 00 00 00 00");
    bytes[20] = count;
    for (const std::vector<uint8_t>& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

/** Offset of the first message in a ReceivedContainer. */
constexpr uint32_t kReceivedContainerHeaderSize = 24;

/** ParseHeader and ParseMessages over an exact-size blob holding bytes; the
    container keeps the blob. */
inline bool ParseReceived(QVG::CQVContainerMessage& container, const std::vector<uint8_t>& bytes)
{
    QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
    if (!blob || !blob->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return false;
    return container.ParseHeader(blob) && container.ParseMessages();
}

/** The message at index in a container's list, as T; none when absent or of another class. */
template <class T> const T* MessageAt(const QVG::CQVContainerMessage& container, uint32_t index)
{
    const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst();
    for (uint32_t i = 0; message != nullptr && i < index; ++i)
        message = message->GetNext();
    return dynamic_cast<const T*>(message);
}

} // namespace QVGTest
