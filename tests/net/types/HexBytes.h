#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QVGTest
{

/** Bytes from a hex text such as "00 01 44 23"; blanks and '|' separate nothing. */
inline std::vector<uint8_t> HexBytes(const char* text)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (const char* c = text; *c != 0; ++c)
    {
        int digit = -1;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        if (digit < 0)
            continue;
        if (high < 0)
            high = digit;
        else
        {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}

/** A heap copy of exactly the first n bytes, so that AddressSanitizer flags any
    read past them (a vector's spare capacity would hide one). */
struct ExactBytes
{
    ExactBytes(const std::vector<uint8_t>& source, size_t n) : size(n), bytes(new uint8_t[n == 0 ? 1 : n])
    {
        for (size_t i = 0; i < n; ++i)
            bytes[i] = source[i];
    }
    const uint8_t* begin() const { return bytes.get(); }
    const uint8_t* end() const { return bytes.get() + size; }

    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

} // namespace QVGTest
