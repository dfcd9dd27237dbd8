#pragma once

#include "net/types/UTF8String.h"

#include <string>

namespace QVGTest
{

/** A text's bytes as a std::string, for comparisons that show both sides; a
    text without a buffer gives the empty string. */
inline std::string Text(const QVNS::UTF8String& text)
{
    return text.GetText() == nullptr ? std::string() : std::string(text.GetText(), text.GetLength());
}

} // namespace QVGTest
