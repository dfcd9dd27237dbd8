/*
 * Keeps section names in a vector sorted by SectionID and finds them by binary search. Lookup
 * tries the exact section first and then the entry that covers every number of the same id.
 * SetName and GetName both go through that lookup, so a rename changes the very entry a reader
 * would see.
 */
#include "host/devices/SectionNames.h"

#include "net/platform/Log.h"

#include <algorithm>

namespace QVMOXI
{

namespace
{
const SectionNameItem* FindExact(const std::vector<SectionNameItem>& items,
                                 const QVNS::SectionID& section) noexcept
{
    // The search gives the first item not less than the section, which may be a different section
    // or the end; hence the equality test before returning it.
    const auto found = std::lower_bound(items.begin(), items.end(), section,
                                        [](const SectionNameItem& item, const QVNS::SectionID& s)
                                        { return item.section < s; });
    return found != items.end() && found->section == section ? &*found : nullptr;
}
} // namespace

const SectionNameItem* SectionNameCollection::FindSection(const QVNS::SectionID& section) const noexcept
{
    if (const SectionNameItem* exact = FindExact(items_, section))
        return exact;
    // With entries for number 2 and for 0xFFFF, a search for number 2 returns the first and one
    // for number 5 falls through to the second. The pointer is into the vector, so a later
    // insertion can invalidate it.
    QVNS::SectionID any = section;
    any.index = QVNS::SectionID::kAnyIndex;
    return FindExact(items_, any);
}

bool SectionNameCollection::SetName(const QVNS::SectionID& section, const char* name) noexcept
{
    if (name == nullptr)
        return true;
    // The text is copied and cleaned before the collection is touched, so a failure here leaves
    // the stored names as they were.
    QVNS::UTF8String copy;
    if (!copy.AssignText(name) || !copy.ReplacePathSeparators())
        return false;
    if (const SectionNameItem* found = FindSection(section))
    {
        // Only the name changes; the section is the sort key and must stay as it is.
        const_cast<SectionNameItem*>(found)->name = copy;
        return true;
    }
    try
    {
        const auto at = std::lower_bound(items_.begin(), items_.end(), section,
                                         [](const SectionNameItem& item, const QVNS::SectionID& s)
                                         { return item.section < s; });
        items_.insert(at, SectionNameItem{section, copy});
    }
    catch (const std::exception& error)
    {
        QVG::Log("SectionNames: a section name was not kept: %s\n", error.what());
        return false;
    }
    return true;
}

QVNS::UTF8String SectionNameCollection::GetName(const QVNS::SectionID& section) const noexcept
{
    const SectionNameItem* found = FindSection(section);
    return found != nullptr ? found->name : QVNS::UTF8String();
}

} // namespace QVMOXI
