/*
 * Checks how a 32-bit identifier is found, stored, created and kept, and the pure helpers behind
 * it. The fixture makes a temporary folder, and a test that uses it has to call UseFolder before
 * it touches the identifier, because the environment variable decides which file is read and
 * written. The tests then compare the library's answers with the raw bytes on disk. The path, fold
 * and UUID tests need no fixture, as they pass their inputs directly or only inspect the result.
 */
#include "net/platform/MachineIdentifier.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// the bytes.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so the same path can be reused with shorter content; an empty vector leaves a
// file of zero bytes.
void PutFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives an empty list when the folder cannot be opened. The order is whatever readdir yields, so
// comparing with a list of several names would need a sort.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Uses lstat so that a symbolic link is removed itself and its target is not entered. Children go
// first because remove fails on a folder that still has entries.
void RemoveTree(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        for (const std::string& name : FolderEntries(path))
            RemoveTree(path + "/" + name);
    ::remove(path.c_str());
}

/** Points the identifier at a fresh temporary folder, never at the machine's
    or the user's real one, and puts the environment back afterwards. */
class MachineIdentifierFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* temporaryRoot = std::getenv("TMPDIR");
        // An unset, empty or relative TMPDIR falls back to /tmp. The string is not const because
        // mkdtemp writes the chosen name over the X characters.
        std::string pattern = std::string(temporaryRoot != nullptr && temporaryRoot[0] == '/' ? temporaryRoot : "/tmp")
                            + "/machine-id-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists; while it is empty, TearDown deletes nothing.
        root_ = pattern;
        // Copied into a string, since a later setenv may invalidate the pointer that getenv
        // returned.
        if (const char* previous = std::getenv(QVG::kMachineIDFolderVariable))
            previous_ = previous;
        hadPrevious_ = std::getenv(QVG::kMachineIDFolderVariable) != nullptr;
    }
    void TearDown() override
    {
        if (hadPrevious_)
            ::setenv(QVG::kMachineIDFolderVariable, previous_.c_str(), 1);
        else
            ::unsetenv(QVG::kMachineIDFolderVariable);
        if (!root_.empty())
            RemoveTree(root_);
    }
    void UseFolder(const std::string& folder)
    {
        ASSERT_EQ(::setenv(QVG::kMachineIDFolderVariable, folder.c_str(), 1), 0);
    }

    std::string root_;
    std::string previous_;
    // Tells a variable that was set but empty from one that was not set, which previous_ alone
    // cannot.
    bool hadPrevious_ = false;
};

TEST_F(MachineIdentifierFolder, AStoredIdentifierIsReturnedWithoutWritingIt)
{
    UseFolder(root_);
    const std::string file = root_ + "/MachineID";
    // Least significant byte first: 78 56 34 12 reads as 0x12345678.
    PutFile(file, {0x78, 0x56, 0x34, 0x12});
    // Back-date the file, so that any rewrite would show in its time stamp.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    EXPECT_EQ(QVG::GetMachineID(), 0x12345678u);
    EXPECT_EQ(QVG::GetMachineID(), 0x12345678u);

    struct stat after{};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced by a new file";
    EXPECT_EQ(FileBytes(file), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"MachineID"});
}

TEST_F(MachineIdentifierFolder, AMissingIdentifierIsCreatedOnceAndStaysTheSame)
{
    const std::string folder = root_ + "/Quorvex/QVKSR";  // folders that do not exist yet
    UseFolder(folder);
    uint32_t read = 0;
    // Reading alone must not create an identifier; only the GetMachineID call below does.
    EXPECT_FALSE(QVG::ReadMachineID(read));

    const uint32_t created = QVG::GetMachineID();
    const std::vector<uint8_t> bytes = FileBytes(folder + "/MachineID");
    ASSERT_EQ(bytes.size(), 4u);
    // Each byte is widened before its shift: a uint8_t would promote to signed int, and a top byte
    // of 0x80 or more would not fit after a shift by 24.
    const uint32_t stored = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                          | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    EXPECT_EQ(stored, created) << "stored little-endian";
    EXPECT_EQ(QVG::GetMachineID(), created);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"MachineID"}) << "no temporary file left";
}

TEST_F(MachineIdentifierFolder, AnIdentifierThatCannotBeStoredStaysTheSameForTheProcess)
{
    // A folder below a plain file cannot be created, not even by root.
    PutFile(root_ + "/plain", {0x01});
    UseFolder(root_ + "/plain/QVKSR");
    // No file can supply the later calls, so equal answers show that the process itself holds on
    // to the value.
    const uint32_t first = QVG::GetMachineID();
    ASSERT_NE(first, 0u);
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(QVG::GetMachineID(), first) << call;
    uint32_t read = 0;
    EXPECT_FALSE(QVG::ReadMachineID(read)) << "nothing was stored";
}

TEST_F(MachineIdentifierFolder, AFileOfTheWrongSizeIsNoIdentifier)
{
    UseFolder(root_);
    // Empty, one byte short and one byte long: the accepted size is exactly four.
    const std::vector<std::vector<uint8_t>> wrong = {{}, {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03, 0x04, 0x05}};
    for (const auto& bytes : wrong)
    {
        SCOPED_TRACE(bytes.size());
        PutFile(root_ + "/MachineID", bytes);
        uint32_t value = 0xDEADBEEF;
        EXPECT_FALSE(QVG::ReadMachineID(value));
        EXPECT_EQ(value, 0xDEADBEEFu) << "left untouched";
    }
}

TEST_F(MachineIdentifierFolder, WriteReplacesTheValueWhole)
{
    UseFolder(root_);
    ASSERT_TRUE(QVG::WriteMachineID(0xA1B2C3D4u));
    EXPECT_EQ(FileBytes(root_ + "/MachineID"), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
    // Stored as 01 00 00 00, so any byte left over from the first value would show in the number
    // read back.
    ASSERT_TRUE(QVG::WriteMachineID(0x00000001u));
    uint32_t value = 0;
    ASSERT_TRUE(QVG::ReadMachineID(value));
    EXPECT_EQ(value, 1u);
}

TEST(MachineIdentifierFiles, MachineWideFirstThenTheUsersConfigurationFolder)
{
    struct Case
    {
        const char* folder;
        const char* configHome;
        const char* home;
        // The expected paths in order, machine-wide before the user's.
        std::vector<std::string> files;
    };
    // A non-empty folder replaces the whole list, while an empty one counts as unset. A relative
    // configHome is ignored in favour of .config below home, and without either only the
    // machine-wide path remains.
    const Case cases[] = {
        {"/tmp/own", "/cfg", "/home/u", {"/tmp/own/MachineID"}},
        {"", "/cfg", "/home/u", {"/var/lib/Quorvex/QVKSR/MachineID", "/cfg/Quorvex/QVKSR/MachineID"}},
        {nullptr, nullptr, "/home/u",
         {"/var/lib/Quorvex/QVKSR/MachineID", "/home/u/.config/Quorvex/QVKSR/MachineID"}},
        {nullptr, "relative", "/home/u",
         {"/var/lib/Quorvex/QVKSR/MachineID", "/home/u/.config/Quorvex/QVKSR/MachineID"}},
        {nullptr, nullptr, nullptr, {"/var/lib/Quorvex/QVKSR/MachineID"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.files.back());
        EXPECT_EQ(QVG::MachineIDFiles(c.folder, c.configHome, c.home), c.files);
    }
}

TEST(MachineIdentifierFold, SumsEveryFourthByteModulo256)
{
    struct Case
    {
        uint8_t uuid[16];
        uint32_t folded;
    };
    // Result byte i, counted from the lowest, is the sum of uuid bytes i, i+4, i+8 and i+12. In
    // the second case 0+4+8+12 = 24 gives the low byte 0x18. In the last, 0x80 + 0x80 = 256 leaves
    // 0 and carries nothing into the next byte, and byte 15 alone fills the top one.
    const Case cases[] = {
        {{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}, 0x100C0804u},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0x24201C18u},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0xFCFCFCFCu},
        {{0x80, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 0x01000000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folded);
        EXPECT_EQ(QVG::FoldUUID(c.uuid), c.folded);
    }
}

TEST(MachineIdentifierUUID, IsRandomVersion4)
{
    uint8_t first[16] = {};
    uint8_t second[16] = {};
    ASSERT_TRUE(QVG::CreateUUID(first));
    ASSERT_TRUE(QVG::CreateUUID(second));
    // The third field occupies bytes 6 and 7 with its high byte last, so the version sits in byte
    // 7 and not in byte 6.
    EXPECT_EQ(first[7] >> 4, 4) << "version nibble of the little-endian third field";
    EXPECT_EQ(first[8] >> 6, 2) << "variant bits";
    EXPECT_NE(std::vector<uint8_t>(first, first + 16), std::vector<uint8_t>(second, second + 16));
}

} // namespace
