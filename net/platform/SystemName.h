#pragma once

#include <string>

namespace QVG
{

/** What the kernel says of itself (uname). */
struct SystemName
{
    std::string system;  ///< e.g. "Linux"
    std::string release; ///< e.g. "6.1.0-18-amd64"
    std::string machine; ///< e.g. "x86_64"
};

/** Fills name from uname. False, name untouched, when uname fails (logged).
    Any thread. */
bool ReadSystemName(SystemName& name) noexcept;

} // namespace QVG
