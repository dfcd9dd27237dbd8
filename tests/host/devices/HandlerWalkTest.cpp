/*
 * Runs CallHandlers over a set of four handlers, one of which changes the set in the middle of the
 * walk, and compares the ids that were called. Handlers that stay are called once, a removed one
 * that has not had its turn is skipped, and an added one is not called in the same walk.
 */
#include "host/devices/HandlerWalk.h"

#include "tests/host/core/FakeObjectCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace QVMOXI
{
namespace
{

struct Handler
{
    int id = 0;
    std::function<void()> onCall;
};

TEST(HandlerWalk, HandlersChangingTheSetMidWalkSkipNobodyAndCallNoRemovedOne)
{
    struct Case
    {
        const char* name;
        int changer;               // which handler changes the set
        std::function<void(CPointerSet&, std::vector<Handler>&)> change;
        std::vector<int> called;
    };
    // Removing an earlier one is the index trap: with 0 gone, 1, 2 and 3 move down a place, so a
    // plain step from position 2 to 3 would miss handler 3.
    const std::vector<Case> cases = {
        {"removes itself", 1, [](CPointerSet& s, std::vector<Handler>& h) { s.Remove(&h[1]); }, {0, 1, 2, 3}},
        {"removes the next", 1, [](CPointerSet& s, std::vector<Handler>& h) { s.Remove(&h[2]); }, {0, 1, 3}},
        {"removes an earlier one", 2, [](CPointerSet& s, std::vector<Handler>& h) { s.Remove(&h[0]); }, {0, 1, 2, 3}},
        {"empties the set", 0, [](CPointerSet& s, std::vector<Handler>&) { s.Remove(nullptr); }, {0}},
        {"adds one", 0, [](CPointerSet& s, std::vector<Handler>& h) { s.Add(&h[4]); }, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::FakeObjectCore core;
        // The fifth handler stays outside the set until the last case adds it. The vector must not
        // grow afterwards, since the set holds pointers to its elements.
        std::vector<Handler> handlers(5);
        CPointerSet set;
        for (int i = 0; i < 4; ++i)
        {
            handlers[static_cast<size_t>(i)].id = i;
            ASSERT_TRUE(set.Add(&handlers[static_cast<size_t>(i)]));
        }
        handlers[4].id = 4;
        handlers[static_cast<size_t>(c.changer)].onCall = [&] { c.change(set, handlers); };
        std::vector<int> called;
        CallHandlers<Handler>(set, &core, [&](Handler* h) {
            called.push_back(h->id);
            if (h->onCall)
                h->onCall();
        });
        EXPECT_EQ(called, c.called);
    }
}

} // namespace
} // namespace QVMOXI
