#pragma once

#include "host/core/IMOXIObjectCore.h"
#include "host/core/PointerSet.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"

#include <cstdint>
#include <map>
#include <new>
#include <vector>

namespace QVMOXI
{

/** Calls call(handler) for every handler of set, in array order, each call
    timed with the core's application-call probe. The walk goes over a copy:
    a handler that adds or removes handlers (itself included) or empties the
    set cannot shift or free what is walked, and one removed meanwhile is not
    called. Without memory for the copy nobody is called (logged). Under the
    core lock. */
template <class Handler, class Call>
void CallHandlers(const CPointerSet& set, IMOXIObjectCore* core, Call&& call) noexcept
{
    if (set.IsEmpty())
        return;
    CPointerSet copy;
    try
    {
        copy = set;
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("Handlers: no memory to walk %u handlers\n", static_cast<unsigned>(set.GetCount()));
        return;
    }
    for (uint16_t index = 0; index < copy.GetCount(); ++index)
    {
        void* pointer = copy.Get(index);
        if (!set.Contains(pointer))
            continue;
        if (core != nullptr)
            core->GetApplicationCallProbe().Start();
        call(static_cast<Handler*>(pointer));
        if (core != nullptr)
            core->GetApplicationCallProbe().Stop();
    }
}

/** A referenced copy of a tree's objects, for walks during which a handler
    may empty the tree: none is freed under the walk. Empty (logged) without
    memory. Under the core lock. */
template <class Ref> std::vector<Ref> ReferencedCopy(const std::map<uint16_t, Ref>& objects) noexcept
{
    std::vector<Ref> all;
    try
    {
        all.reserve(objects.size());
        for (const auto& entry : objects)
            all.push_back(entry.second);
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("Endpoints: no memory to walk %u objects\n", static_cast<unsigned>(objects.size()));
        all.clear();
    }
    return all;
}

} // namespace QVMOXI
