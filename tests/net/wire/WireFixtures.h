#pragma once

#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "net/wire/CQVMessage_Generic.h"
#include "net/wire/MessageClassTable.h"
#include "tests/net/types/HexBytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// Helpers for the message families' byte fixtures: read exact bytes into a
// message (of a class, or of the class the bytes' code picks), write a message
// back into bytes, and wrap hex messages in a received network-manager
// container.

namespace QVGTest
{

/** Deserialize over an exact-size heap copy of the first n bytes (ASan flags
    any read past them): the number of bytes read, or -1 when it fails. */
inline long ReadInto(QVG::CQVMessage_Generic& message, const std::vector<uint8_t>& bytes, size_t n)
{
    const ExactBytes exact(bytes, n);
    const uint8_t* cursor = exact.begin();
    if (!message.Deserialize(cursor, exact.end()))
        return -1;
    return cursor - exact.begin();
}

/** ReadInto over all the bytes. */
inline long ReadInto(QVG::CQVMessage_Generic& message, const std::vector<uint8_t>& bytes)
{
    return ReadInto(message, bytes, bytes.size());
}

/** A T read from exactly the fixture's bytes; none when Deserialize fails or
    leaves bytes unread. Only for classes that copy what they read. */
template <class T> std::unique_ptr<T> ParseFixture(const char* hex)
{
    const std::vector<uint8_t> bytes = HexBytes(hex);
    auto message = std::make_unique<T>();
    if (ReadInto(*message, bytes) != static_cast<long>(bytes.size()))
        return nullptr;
    return message;
}

/** The first n bytes read as ReadInto reads them, into a message of the class
    the parser's table picks for the code in the first 4 bytes; none when
    there is no code, the code is unknown or the read fails. consumed, when
    given, receives the number of bytes read. */
inline std::unique_ptr<QVG::CQVMessage_Generic> ParseByCode(const std::vector<uint8_t>& bytes, size_t n,
                                                            size_t* consumed = nullptr)
{
    if (bytes.size() < 4)
        return nullptr;
    const uint32_t code = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    std::unique_ptr<QVG::CQVMessage_Generic> message = QVG::CreateMessageForCode(code);
    if (message == nullptr)
        return nullptr;
    const long read = ReadInto(*message, bytes, n);
    if (read < 0)
        return nullptr;
    if (consumed != nullptr)
        *consumed = static_cast<size_t>(read);
    return message;
}

/** ParseByCode over all the bytes; none unless it reads every one of them. */
inline std::unique_ptr<QVG::CQVMessage_Generic> ParseWholeByCode(const std::vector<uint8_t>& bytes)
{
    size_t consumed = 0;
    std::unique_ptr<QVG::CQVMessage_Generic> message = ParseByCode(bytes, bytes.size(), &consumed);
    if (consumed != bytes.size())
        return nullptr;
    return message;
}

/** The message as T; none when it is absent or of another class. */
template <class T> const T* As(const std::unique_ptr<QVG::CQVMessage_Generic>& message)
{
    return dynamic_cast<const T*>(message.get());
}

/** The GetSize bytes Serialize writes; a test failure when it fails or writes
    another number of bytes. */
inline std::vector<uint8_t> WrittenBytes(const QVG::CQVMessage_Generic& message)
{
    std::vector<uint8_t> bytes(message.GetSize());
    uint8_t* cursor = bytes.data();
    EXPECT_TRUE(message.Serialize(cursor));
    EXPECT_EQ(cursor, bytes.data() + bytes.size());
    return bytes;
}

/** A blob's bytes; none for no blob. */
inline std::vector<uint8_t> BytesOf(const QVG::BlobRef& blob)
{
    if (!blob)
        return {};
    return std::vector<uint8_t>(blob->GetBytes(), blob->GetBytes() + blob->GetSize());
}

/** A blob holding an exact-size copy of the first n bytes, so that ASan sees
    any read past them; none when it cannot be made. */
inline QVG::BlobRef ExactBlob(const std::vector<uint8_t>& bytes, size_t n)
{
    QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
    if (!blob || !blob->SetBytes(bytes.data(), static_cast<uint32_t>(n)))
        return QVG::BlobRef();
    return blob;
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
    QVG::BlobRef blob = ExactBlob(bytes, bytes.size());
    if (!blob)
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
