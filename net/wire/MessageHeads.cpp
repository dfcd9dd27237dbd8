/*
 * Writes and reads the two fixed heads that open the messages. The transaction head is the plain
 * head followed by a transaction id and the requester's DeviceID, so its functions build on the
 * plain ones. The readers check the full head size first, read into locals and copy to the
 * caller's variables last, which keeps those unchanged when too few bytes remain.
 */
#include "net/wire/MessageHeads.h"

#include "net/types/WireFields.h"

namespace QVG
{

bool WritePlainHead(ByteWriter& writer, uint32_t code, uint16_t length) noexcept
{
    return writer.WriteU32(code) && writer.WriteU16(length);
}

bool ReadPlainHead(ByteReader& reader, uint32_t& code, uint16_t& length) noexcept
{
    uint32_t readCode = 0;
    uint16_t readLength = 0;
    if (!reader.Require(kPlainHeadSize))
        return false;
    reader.ReadU32(readCode);
    reader.ReadU16(readLength);
    code = readCode;
    length = readLength;
    return true;
}

bool WriteTransactionHead(ByteWriter& writer, uint32_t code, uint16_t length, uint16_t transactionId,
                          const QVNS::DeviceID& requester) noexcept
{
    return WritePlainHead(writer, code, length) && writer.WriteU16(transactionId) && WriteDeviceID(writer, requester);
}

bool ReadTransactionHead(ByteReader& reader, uint32_t& code, uint16_t& length, uint16_t& transactionId,
                         QVNS::DeviceID& requester) noexcept
{
    uint32_t readCode = 0;
    uint16_t readLength = 0;
    uint16_t readTransaction = 0;
    QVNS::DeviceID readRequester;
    // Asks for all 18 bytes at once (6 + 2 + 10), so the results of the reads below need no check.
    if (!reader.Require(kTransactionHeadSize))
        return false;
    ReadPlainHead(reader, readCode, readLength);
    reader.ReadU16(readTransaction);
    ReadDeviceID(reader, readRequester);
    code = readCode;
    length = readLength;
    transactionId = readTransaction;
    requester = readRequester;
    return true;
}

bool PeekPlainHead(const ByteReader& reader, uint32_t& code, uint16_t& length) noexcept
{
    // The copy takes the moved position and any failure.
    ByteReader peek = reader;
    return ReadPlainHead(peek, code, length);
}

} // namespace QVG
