/*
 * Checks how CHandlerArray grows, which entries it refuses and how its registration counts follow
 * the handlers when one is removed.
 */
#include "host/core/HandlerArray.h"

#include "host/core/OnDemandNotificationHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace QVMOXI
{
namespace
{

class PlainHandler : public QVNS::Base_OnDemandNotificationHandler
{
};

TEST(HandlerArrayTest, GrowsByTenAndKeepsOrder)
{
    // 21 handlers reach each growth step: index 0 makes the capacity 10, index 10 makes it 20 and
    // index 20 makes it 30. The vector has its full size from the start, so the addresses stay
    // valid.
    std::vector<PlainHandler> handlers(21);
    CHandlerArray array;
    EXPECT_EQ(array.GetCapacity(), 0u);
    for (size_t index = 0; index < handlers.size(); ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(array.Add(&handlers[index]), static_cast<int32_t>(index));
        EXPECT_EQ(array.GetCapacity(), (index / 10 + 1) * 10);
    }
    for (uint16_t index = 0; index < array.GetCount(); ++index)
        EXPECT_EQ(array.Get(index), &handlers[index]);
}

TEST(HandlerArrayTest, AddRefusesNullAndPresentRemoveShiftsTheRest)
{
    PlainHandler a, b, c;
    CHandlerArray array;
    EXPECT_EQ(array.Add(nullptr), -1);
    EXPECT_EQ(array.Add(&a), 0);
    EXPECT_EQ(array.Add(&b), 1);
    EXPECT_EQ(array.Add(&a), -1);
    EXPECT_EQ(array.Add(&c), 2);
    // Add already counts as the first registration, so this makes 2 for c. Later one drop takes c
    // to 1 and another takes a to 0.
    array.AddRegistration(2);
    EXPECT_EQ(array.GetRegistrations(2), 2u);

    EXPECT_TRUE(array.Remove(&b));
    EXPECT_FALSE(array.Remove(&b));
    ASSERT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(array.Get(0), &a);
    EXPECT_EQ(array.Get(1), &c);
    EXPECT_EQ(array.GetRegistrations(1), 2u); // the count moves with its handler
    EXPECT_EQ(array.DropRegistration(1), 1u);
    EXPECT_EQ(array.DropRegistration(0), 0u);
    EXPECT_EQ(array.DropRegistration(0), 0u); // not below 0
}

} // namespace
} // namespace QVMOXI
