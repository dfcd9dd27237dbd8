#pragma once

#include <cstdint>

namespace QVNS
{

/** The wire interface of a typed message. Not thread-safe: the object belongs
    to one thread at a time. */
class ISerializable
{
public:
    virtual ~ISerializable() = default;

    /** The number of bytes Serialize writes, head included. */
    virtual uint16_t GetSize() const = 0;
    /** Writes the message at the cursor (which must have GetSize bytes of room)
        and moves the cursor behind the last byte written; false, cursor
        unmoved, when the message cannot be written. */
    virtual bool Serialize(uint8_t*& cursor) const = 0;
    /** Reads the message from the cursor, never beyond end, and moves the cursor
        behind the last byte read; false, cursor unmoved, when the bytes do not
        hold a valid message. */
    virtual bool Deserialize(const uint8_t*& cursor, const uint8_t* end) = 0;

protected:
    ISerializable() = default;
    ISerializable(const ISerializable&) = default;
    ISerializable& operator=(const ISerializable&) = default;
};

} // namespace QVNS
