#pragma once

// What the device model calls of the input parameters, the setup-data
// block, the smart-connect managers, the section names and the system text.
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
class CBaseTaskProcess;
class CInput;

/** A parameter of an input (kind 1 modifier, 2 selector, 4 text), in the input's list. */
class CParameter
{
  public:
    /** The first parameter of that kind and number whose item count reaches
        index (any for 0xFFFF); null when none. */
    static CParameter* Find(CParameter* list, uint16_t kind, uint16_t number, uint16_t index) noexcept;
    static void AskChanged(CParameter* list) noexcept;
    static void AskAll(CParameter* list) noexcept;
    static void AskOne(CParameter& parameter, uint16_t index) noexcept;
    static void MarkAllChanged(CParameter* list) noexcept;
    /** The input's path + "/" + name, "[item]" for an index other than 0. */
    QVNS::UTF8String GetPath(uint16_t index) const noexcept;
    /** 17 wrong kind, 37 index beyond the items; else stores and reports the value. */
    uint16_t SetModifierValue(uint16_t index, uint16_t value, uint16_t flags) noexcept;
    uint16_t SetSelectorValue(uint16_t index, uint16_t value, const char* text, uint16_t flags) noexcept;
    uint16_t SetTextValue(uint16_t index, const char* text, uint16_t flags) noexcept;
};

/** The parameters of an input, as the answering tasks use them. */
class CParameterList
{
  public:
    /** Mode 1 first, 2 next, 3 previous, 4 last, 5 by identifier; false when none. */
    bool AnswerQuery(CBaseTaskProcess& task, uint8_t mode, const QVNS::ParameterID& reference) noexcept;
    CParameter* FindParameter(uint16_t kind, uint16_t number, uint16_t index) noexcept;
};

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

/** Smart-connect payloads (sub-codes 96 and 97) reaching a local device. */
class SmartConnectSourceManager
{
  public:
    void OnSourcePayload(CAppInternalControlMessage& message) noexcept;
};
class SmartConnectTargetManager
{
  public:
    void OnTargetPayload(CAppInternalControlMessage& message) noexcept;
};

class SectionNameItem;
/** The section names of a local device. */
class SectionNameCollection
{
  public:
    /** The exact id, else the same id with section number 0xFFFF; null when none. */
    SectionNameItem* FindSection(const QVNS::SectionID& section) const noexcept;
};

/** The operating system's name for text property 6. */
QVNS::UTF8String GetOperatingSystemText() noexcept;

} // namespace QVMOXI
