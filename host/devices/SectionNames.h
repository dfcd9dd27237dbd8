#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>
#include <vector>

namespace QVMOXI
{

/** A named section of a local device. */
struct SectionNameItem
{
    QVNS::SectionID section;
    QVNS::UTF8String name;
};

/** The section names of a local device, ordered by SectionID (high word,
    low word, number). A SectionID with number 0xFFFF names every number of
    its id that has no name of its own. Under the core lock. */
class SectionNameCollection
{
  public:
    /** The exact id, else the same id with number 0xFFFF; null when none. */
    const SectionNameItem* FindSection(const QVNS::SectionID& section) const noexcept;
    /** Renames the item FindSection finds, else inserts the exact id in
        order; '/' and '\' become '-'. A null name does nothing. False when
        the name or item cannot be held. */
    bool SetName(const QVNS::SectionID& section, const char* name) noexcept;
    /** A copy of the name FindSection finds; empty when none. */
    QVNS::UTF8String GetName(const QVNS::SectionID& section) const noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(items_.size()); }

  private:
    std::vector<SectionNameItem> items_;
};

} // namespace QVMOXI
