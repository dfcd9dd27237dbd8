#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QVG
{

/** The environment variable that names a folder of its own for the machine
    identifier file (tests, private installations); when set, no other place
    is read or written. */
constexpr const char* kMachineIDFolderVariable = "QVKSR_MACHINE_ID_DIR";
/** The machine-wide folder, shared with the network-manager service. */
constexpr const char* kMachineIDSystemFolder = "/var/lib/Quorvex/QVKSR";
/** The file name inside each folder: 4 bytes, the identifier little-endian. */
constexpr const char* kMachineIDFileName = "MachineID";

/** False: there is no 32-bit compatibility view of the stored identifier
    here. Any thread. */
bool IsWow64() noexcept;

/** Reads the stored identifier from the first place that has one (see
    MachineIDFiles). True when a 4-byte file was read; value untouched
    otherwise. Any thread. */
bool ReadMachineID(uint32_t& value) noexcept;

/** Stores the identifier in the first place that can be written: the
    machine-wide folder when allowed, else the user's configuration folder
    (folders are created; the file is replaced whole, never torn). True when
    stored. Any thread. */
bool WriteMachineID(uint32_t value) noexcept;

/** The stored identifier; when there is none, one made from a new UUID
    (FoldUUID), stored and returned. When it cannot be stored, that value is
    kept and returned by every later call of the process that finds no stored
    one. 0 when no UUID could be made; nothing is stored then. Any thread. */
uint32_t GetMachineID() noexcept;

/** Fills uuid with a random (version 4) UUID in its in-memory layout, from
    the kernel's random source. False when that source fails. Any thread. */
bool CreateUUID(uint8_t (&uuid)[16]) noexcept;

/** Folds 16 UUID bytes into 32 bits: byte j of the result (least significant
    first) is the sum modulo 256 of bytes j, j + 4, j + 8 and j + 12. */
uint32_t FoldUUID(const uint8_t (&uuid)[16]) noexcept;

/** The identifier files in the order they are read and written, from the
    environment values given (each may be null): only the folder variable's
    file when it is set and not empty; otherwise the machine-wide file, then
    the user's file under the configuration home (when absolute) or else
    under home/.config. */
std::vector<std::string> MachineIDFiles(const char* folderVariable, const char* configHome, const char* home);

} // namespace QVG
