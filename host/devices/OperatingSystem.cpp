/*
 * Builds the short system text from a Windows version triple or from the uname fields.
 * DescribeOperatingSystem reads the fields and leaves the wording to DescribeKernel, while
 * DescribeWindowsVersion works only from its arguments. Nothing is kept between calls.
 */
#include "host/devices/OperatingSystem.h"

#include <cctype>
#include <string>

namespace QVMOXI
{

namespace
{

const char* WindowsName(uint32_t major, uint32_t minor) noexcept
{
    if (major == 5)
        return minor == 0 ? "Windows 2000" : "Windows XP";
    // Only 5 and 6 get past the check in DescribeWindowsVersion, so the minor number is read here
    // as that of a 6.x system.
    switch (minor)
    {
    case 0:
        return "Windows Vista";
    case 1:
        return "Windows 7";
    case 2:
        return "Windows 8";
    default:
        return "Windows > 8";
    }
}

/** Length of the release's leading "major.minor" (or "major" alone). */
size_t FirstTwoNumbers(const std::string& release) noexcept
{
    size_t end = 0;
    auto digits = [&] {
        const size_t start = end;
        while (end < release.size() && std::isdigit(static_cast<unsigned char>(release[end])) != 0)
            ++end;
        return end > start;
    };
    if (!digits())
        return 0;
    const size_t major = end;
    if (end < release.size() && release[end] == '.')
    {
        ++end;
        // A dot without a digit after it is not counted: "6.1.0-18" gives 3, "6.x" gives 1.
        if (!digits())
            return major;
    }
    return end;
}

} // namespace

QVNS::UTF8String DescribeWindowsVersion(uint32_t platform, uint32_t major, uint32_t minor,
                                        bool wow64Process) noexcept
{
    QVNS::UTF8String text;
    if (platform != kWindowsPlatformNT || (major != 5 && major != 6))
        return text;
    text.AssignText(WindowsName(major, minor));
    if (major == 6)
        text.Append(wow64Process ? "(64)" : "(32)");
    return text;
}

QVNS::UTF8String DescribeKernel(const QVG::SystemName& name, bool process64) noexcept
{
    QVNS::UTF8String text;
    // The machine name "x86_64" matches and "i686" does not; a 64-bit process on "s390x" still
    // gets "(64)" through process64.
    const bool kernel64 = name.machine.find("64") != std::string::npos;
    text.AssignText(name.system.c_str());
    text.Append(" ");
    text.AppendBytes(name.release.data(), static_cast<uint32_t>(FirstTwoNumbers(name.release)));
    text.Append(kernel64 || process64 ? "(64)" : "(32)");
    return text;
}

QVNS::UTF8String DescribeOperatingSystem() noexcept
{
    QVG::SystemName name;
    if (!QVG::ReadSystemName(name))
        return QVNS::UTF8String();
    return DescribeKernel(name, sizeof(void*) == 8);
}

} // namespace QVMOXI
