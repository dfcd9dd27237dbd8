#pragma once

#include "tools/recorder/RecorderBehaviour.h"

#include <cstdint>
#include <vector>

namespace RecorderTestSupport
{

/** The last report of the number (a later one supersedes an earlier one),
    or null. */
inline const RecorderStandIn::Report* Find(const std::vector<RecorderStandIn::Report>& reports,
                                           uint16_t number)
{
    const RecorderStandIn::Report* found = nullptr;
    for (const RecorderStandIn::Report& report : reports)
        if (report.number == number)
            found = &report;
    return found;
}

} // namespace RecorderTestSupport
