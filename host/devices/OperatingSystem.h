#pragma once

// The short operating-system name a local device reports as its property 6.

#include "net/platform/SystemName.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVMOXI
{

/** The NT platform number of the Windows version query; only it is named. */
constexpr uint32_t kWindowsPlatformNT = 2;

/** The Windows name for a version: NT 5.0 "Windows 2000", other 5.x
    "Windows XP"; 6.0 "Windows Vista", 6.1 "Windows 7", 6.2 "Windows 8",
    other 6.x "Windows > 8", each 6.x followed by "(64)" for a 32-bit process
    on a 64-bit system, else "(32)". Empty for any other platform or major
    version. Pure; any thread. */
QVNS::UTF8String DescribeWindowsVersion(uint32_t platform, uint32_t major, uint32_t minor,
                                        bool wow64Process) noexcept;

/** The kernel's name, a blank, the first two numbers of its release, then
    "(64)" when the kernel or the process is 64-bit, else "(32)":
    "Linux 6.1(64)". Pure; any thread. */
QVNS::UTF8String DescribeKernel(const QVG::SystemName& name, bool process64) noexcept;

/** This machine's text: DescribeKernel of uname; empty when uname fails.
    Any thread. */
QVNS::UTF8String DescribeOperatingSystem() noexcept;

} // namespace QVMOXI
