#pragma once

// What the device model calls of the setup-data block and the system text.
// The calling surfaces only; the bodies come with those classes.

#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{
struct SectionID;
}

namespace QVMOXI
{

class CAppInternalControlMessage;

/** A local device's built-in setup data (data type 1). */
class SetupDataBlock
{
  public:
    /** False when size is below the outputs' plus controllers' setup-data size. */
    bool Write(uint8_t* buffer, uint32_t size) noexcept;
    /** One chunk "DISD", total size, data from offset; ends the request without one when nothing is left. */
    void SendChunk(uint32_t requestKey, uint32_t offset, uint32_t continuation, uint32_t maximumLength) noexcept;
    void ReceiveChunk(uint32_t requestKey, const uint8_t* chunk, uint32_t length) noexcept;
};

/** The operating system's name for text property 6. */
QVNS::UTF8String GetOperatingSystemText() noexcept;

} // namespace QVMOXI
