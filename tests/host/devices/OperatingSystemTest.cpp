/*
 * Checks the operating system descriptions as exact strings. Two table-driven tests pass fixed
 * version data to the Windows and kernel formatters, so their results do not depend on the machine
 * running them. The last test reads the real system through uname, rebuilds the expected text on
 * its own and compares it with the live description.
 */
#include "host/devices/OperatingSystem.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>

namespace QVMOXI
{
namespace test
{
namespace
{

// Turns a null text into "", since building a std::string from null is undefined. An expected ""
// therefore accepts both null and empty results.
std::string Text(const QVNS::UTF8String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

struct WindowsCase
{
    uint32_t platform, major, minor;
    bool wow64;
    const char* expected;
};

TEST(OperatingSystemTest, WindowsVersionsAndWordSize)
{
    // The word size shows only from major 6 on: 5.1 with wow64 set stays "Windows XP". Unlisted
    // versions such as 10.0, and platforms other than NT, expect empty text.
    const WindowsCase cases[] = {
        {kWindowsPlatformNT, 6, 1, true, "Windows 7(64)"},
        {kWindowsPlatformNT, 6, 1, false, "Windows 7(32)"},
        {kWindowsPlatformNT, 5, 1, true, "Windows XP"},
        {kWindowsPlatformNT, 5, 0, false, "Windows 2000"},
        {kWindowsPlatformNT, 5, 2, false, "Windows XP"},
        {kWindowsPlatformNT, 6, 0, false, "Windows Vista(32)"},
        {kWindowsPlatformNT, 6, 2, true, "Windows 8(64)"},
        {kWindowsPlatformNT, 6, 3, false, "Windows > 8(32)"},
        {kWindowsPlatformNT, 6, 3, true, "Windows > 8(64)"},
        {kWindowsPlatformNT, 10, 0, true, ""},
        {kWindowsPlatformNT, 4, 0, false, ""},
        {1, 6, 1, true, ""},
        {0, 5, 1, false, ""},
    };
    for (const WindowsCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor << " wow64 " << c.wow64);
        EXPECT_EQ(Text(DescribeWindowsVersion(c.platform, c.major, c.minor, c.wow64)), c.expected);
    }
}

TEST(OperatingSystemTest, KernelTextTakesTwoReleaseNumbersAndTheWordSize)
{
    struct Case
    {
        QVG::SystemName name;
        bool process64;
        const char* expected;
    };
    // Either a 64-bit process or a 64-bit machine name gives "(64)", so i686 with process64 set
    // expects 64. A second part that is not numeric is dropped with its dot: "6.x" becomes "6".
    const Case cases[] = {
        {{"Linux", "6.1.0-18-amd64", "x86_64"}, true, "Linux 6.1(64)"},
        {{"Linux", "6.1.0-18-amd64", "x86_64"}, false, "Linux 6.1(64)"},
        {{"Linux", "5.10.0-28-686", "i686"}, false, "Linux 5.10(32)"},
        {{"Linux", "5.10.0-28-686", "i686"}, true, "Linux 5.10(64)"},
        {{"Linux", "6.12", "aarch64"}, false, "Linux 6.12(64)"},
        {{"Linux", "7-rc1", "armv7l"}, false, "Linux 7(32)"},
        {{"Linux", "6.x", "armv7l"}, false, "Linux 6(32)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.release);
        EXPECT_EQ(Text(DescribeKernel(c.name, c.process64)), c.expected);
    }
}

TEST(OperatingSystemTest, ThisMachineIsDescribedFromUname)
{
    utsname own{};
    ASSERT_EQ(uname(&own), 0);
    const std::string release = own.release;
    // Cuts at the first non-digit after the first dot: "6.1.0-18" gives "6.1". Without a dot, npos
    // + 1 wraps to 0, so only the leading digits remain.
    const std::string numbers = release.substr(0, release.find_first_not_of("0123456789", release.find('.') + 1));
    const bool wide = sizeof(void*) == 8 || std::string(own.machine).find("64") != std::string::npos;
    EXPECT_EQ(Text(DescribeOperatingSystem()),
              std::string(own.sysname) + " " + numbers + (wide ? "(64)" : "(32)"));
}

} // namespace
} // namespace test
} // namespace QVMOXI
