/*
 * Keeps a 32-bit machine number in a small file and makes a random one when none is stored.
 * MachineIDFiles lists the candidate paths in order; reading and writing each walk that list and
 * stop at the first file that works. GetMachineID ties them together: it reads, looks again under
 * a lock, folds a new UUID, then stores the result or remembers it in the process. File errors
 * come back as false, so that the next place is tried.
 */
#include "net/platform/MachineIdentifier.h"

#include "net/platform/PosixCall.h"
#include "net/platform/Log.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace QVG
{

namespace
{

// ReadFile and WriteFile spell out the four bytes by hand, so a change here needs both of them
// changed too.
constexpr uint32_t kIdentifierBytes = 4;
constexpr const char* kUserSubfolder = "/Quorvex/QVKSR";

bool IsSet(const char* text) noexcept
{
    return text != nullptr && text[0] != '\0';
}

// Reads the environment anew at each call, so a changed variable takes effect at the next read or
// write.
std::vector<std::string> CurrentMachineIDFiles()
{
    return MachineIDFiles(std::getenv(kMachineIDFolderVariable), std::getenv("XDG_CONFIG_HOME"),
                          std::getenv("HOME"));
}

std::string FolderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Creates every missing folder on the way; true when the folder exists.
bool MakeFolders(const std::string& folder)
{
    for (size_t next = 0; next != std::string::npos;)
    {
        // The search starts after position 0, which skips a leading slash: /a/b creates /a, then
        // /a/b. With no slash left, find gives npos, substr takes the whole path and the loop
        // ends.
        next = folder.find('/', next + 1);
        const std::string part = folder.substr(0, next);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir also reports EEXIST when a plain file has the name, so only stat proves that a folder
    // is there.
    struct stat info{};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadFile(const std::string& file, uint32_t& value)
{
    const int descriptor = RetryOnInterrupt([&] { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); });
    if (descriptor == -1)
        return false;
    // One byte more than the identifier shows a file of the wrong size.
    uint8_t bytes[kIdentifierBytes + 1] = {};
    size_t total = 0;
    for (;;)
    {
        const ssize_t count =
            RetryOnInterrupt([&] { return ::read(descriptor, bytes + total, sizeof bytes - total); });
        // Zero means the end of the file and a negative count an error; a file shorter than four
        // bytes ends here as a failure.
        if (count <= 0)
        {
            ::close(descriptor);
            if (count < 0 || total != kIdentifierBytes)
                return false;
            break;
        }
        total += static_cast<size_t>(count);
        if (total == sizeof bytes)
        {
            ::close(descriptor);
            return false;
        }
    }
    // Assembled by shifts, so the result does not depend on the host's byte order: bytes 78 56 34
    // 12 give 0x12345678. The caller's value is set only here, after a full read.
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
          | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool WriteAll(int descriptor, const uint8_t* bytes, size_t length)
{
    size_t total = 0;
    while (total < length)
    {
        const ssize_t count = RetryOnInterrupt([&] { return ::write(descriptor, bytes + total, length - total); });
        if (count <= 0)
            return false;
        total += static_cast<size_t>(count);
    }
    return true;
}

// Writes a temporary file beside the target and renames it over the target,
// so that the service or another program never reads a half-written value.
bool WriteFile(const std::string& file, uint32_t value)
{
    if (!MakeFolders(FolderOf(file)))
        return false;
    // The process id and this counter give each write its own temporary name, so that parallel
    // threads or processes do not write into one file.
    static std::atomic<uint32_t> writes{0};
    const std::string temporary = file + ".tmp." + std::to_string(::getpid()) + "."
                                + std::to_string(writes.fetch_add(1, std::memory_order_relaxed));
    const int descriptor = RetryOnInterrupt(
        [&] { return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    if (descriptor == -1)
        return false;
    const uint8_t bytes[kIdentifierBytes] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    // fsync comes before the rename, so that the new name does not reach the disk ahead of its
    // data.
    const bool written = WriteAll(descriptor, bytes, sizeof bytes) && ::fsync(descriptor) == 0;
    // Closed whether or not the write succeeded, so that a failure does not leak the descriptor.
    const bool closed = ::close(descriptor) == 0;
    if (written && closed && ::rename(temporary.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

bool FillRandom(uint8_t* bytes, size_t length) noexcept
{
    size_t total = 0;
    while (total < length)
    {
        const ssize_t count = RetryOnInterrupt([&] { return ::getrandom(bytes + total, length - total, 0); });
        if (count > 0)
        {
            total += static_cast<size_t>(count);
            continue;
        }
        // Only a missing system call leads on to the device file, which then fills just the bytes
        // still open; other failures end the attempt.
        if (count < 0 && errno == ENOSYS)
            break;
        return false;
    }
    if (total == length)
        return true;
    // Kernels without getrandom: the same source through its device file.
    const int descriptor = RetryOnInterrupt([] { return ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); });
    if (descriptor == -1)
        return false;
    while (total < length)
    {
        const ssize_t count = RetryOnInterrupt([&] { return ::read(descriptor, bytes + total, length - total); });
        if (count <= 0)
            break;
        total += static_cast<size_t>(count);
    }
    ::close(descriptor);
    return total == length;
}

} // namespace

bool IsWow64() noexcept
{
    return false;
}

std::vector<std::string> MachineIDFiles(const char* folderVariable, const char* configHome, const char* home)
{
    const std::string name = std::string("/") + kMachineIDFileName;
    if (IsSet(folderVariable))
        return {folderVariable + name};
    // Later entries are fallbacks; with neither a usable configuration home nor a home folder, the
    // machine-wide file is the only one.
    std::vector<std::string> files{kMachineIDSystemFolder + name};
    // A relative configuration home is invalid and is ignored, as the
    // freedesktop base-directory rules ask.
    if (IsSet(configHome) && configHome[0] == '/')
        files.push_back(configHome + (kUserSubfolder + name));
    else if (IsSet(home))
        files.push_back(home + (std::string("/.config") + kUserSubfolder + name));
    return files;
}

// A missing, unreadable or wrongly sized file just moves the search on. Only bad_alloc is caught;
// another exception leaving this noexcept function would end the process.
bool ReadMachineID(uint32_t& value) noexcept
{
    try
    {
        for (const std::string& file : CurrentMachineIDFiles())
            if (ReadFile(file, value))
                return true;
    }
    catch (const std::bad_alloc&)
    {
        Log("ReadMachineID : out of memory\n");
    }
    return false;
}

bool WriteMachineID(uint32_t value) noexcept
{
    try
    {
        for (const std::string& file : CurrentMachineIDFiles())
            if (WriteFile(file, value))
                return true;
    }
    catch (const std::bad_alloc&)
    {
        Log("WriteMachineID : out of memory\n");
    }
    return false;
}

bool CreateUUID(uint8_t (&uuid)[16]) noexcept
{
    if (!FillRandom(uuid, sizeof uuid))
        return false;
    // In memory the third field is little-endian, so its version nibble sits
    // in byte 7; the variant bits lead byte 8.
    uuid[7] = static_cast<uint8_t>((uuid[7] & 0x0F) | 0x40);
    // The low six bits stay random: 0xFF becomes 0xBF.
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);
    return true;
}

uint32_t FoldUUID(const uint8_t (&uuid)[16]) noexcept
{
    uint32_t folded = 0;
    for (unsigned j = 0; j < 4; ++j)
    {
        // The carry is dropped, not passed to the next byte: 0xF0 + 0x20 + 0x80 + 0x01 is 0x191
        // and gives 0x91.
        const unsigned sum = uuid[j] + uuid[j + 4] + uuid[j + 8] + uuid[j + 12];
        folded |= static_cast<uint32_t>(sum & 0xFFu) << (8 * j);
    }
    return folded;
}

uint32_t GetMachineID() noexcept
{
    uint32_t identifier = 0;
    if (ReadMachineID(identifier))
        return identifier;
    // An identifier that could not be stored is kept for the life of the
    // process, so that the host's identity does not change at a reconnection.
    static std::mutex unstoredMutex;
    static uint32_t unstored = 0;
    // Held through the write, so that a thread arriving second finds the first one's identifier
    // instead of making another.
    std::lock_guard<std::mutex> lock(unstoredMutex);
    if (unstored != 0)
        return unstored;
    if (ReadMachineID(identifier)) // another thread stored one meanwhile
        return identifier;
    uint8_t uuid[16] = {};
    if (!CreateUUID(uuid))
        return 0;
    identifier = FoldUUID(uuid);
    if (!WriteMachineID(identifier))
        unstored = identifier;
    return identifier;
}

} // namespace QVG
