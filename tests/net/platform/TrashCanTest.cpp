/*
 * Checks a registry that gives objects process-wide IDs, records when they came and hands them
 * back in a fixed order at the end. An object knows its registry and its ID, so it can leave by
 * itself, by a call on the registry or by being destroyed. The ID counter is shared by all
 * registries, which is why the tests set it to known values and the fixture restores it. ID 0
 * marks an object that is not registered.
 */
#include "net/platform/TrashCan.h"

#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace QVG
{
namespace
{

class Item : public CTrashCanItem
{
  public:
    explicit Item(uint32_t level = 0, bool optional = false) : CTrashCanItem(8, optional)
    {
        SetReleaseLevel(level);
    }
    // Empty because the tests own their items, on the stack or through unique_ptr, so a release
    // must not delete them.
    void OnFinalRelease() override {}
};

/** Restores the process-wide ID counter after a test moved it. */
class TrashCanTest : public ::testing::Test
{
  protected:
    ~TrashCanTest() override { CTrashCan::SetNextIDForTesting(savedNextID_); }

    // Read while the fixture is built, before the test body can move the counter.
    const uint32_t savedNextID_ = CTrashCan::GetNextIDForTesting();
    CTrashCan registry_;
};

TEST_F(TrashCanTest, GivesConsecutiveIDsAndRecordsTheTime)
{
    CManualClockSource source(1000000);
    source.SetMilliseconds(4242);
    CScopedClockSource scope(source);

    CTrashCan::SetNextIDForTesting(1);
    Item first;
    Item second;
    ASSERT_TRUE(registry_.Register(&first));
    ASSERT_TRUE(registry_.Register(&second));
    EXPECT_EQ(first.GetTrashCanID(), 1u);
    EXPECT_EQ(second.GetTrashCanID(), 2u);
    EXPECT_EQ(first.GetTrashCan(), &registry_);
    // The registration time is taken from the installed clock in milliseconds, here the 4242 set
    // above.
    EXPECT_EQ(first.GetRegistrationTime(), 4242u);
    EXPECT_EQ(registry_.GetCount(), 2u);

    // Registering again changes nothing.
    EXPECT_TRUE(registry_.Register(&first));
    EXPECT_EQ(first.GetTrashCanID(), 1u);
    EXPECT_EQ(registry_.GetCount(), 2u);
    EXPECT_FALSE(registry_.Register(nullptr));
}

TEST_F(TrashCanTest, OptionalObjectsAreReportedButNotHeld)
{
    Item message(60, true);
    // True means that the object was accepted, not that it is listed. An optional object keeps ID
    // 0 and no registry.
    EXPECT_TRUE(registry_.Register(&message));
    EXPECT_EQ(message.GetTrashCanID(), 0u);
    EXPECT_EQ(message.GetTrashCan(), nullptr);
    EXPECT_EQ(registry_.GetCount(), 0u);
}

TEST_F(TrashCanTest, WrapSkipsZeroAndIDsStillRegistered)
{
    CTrashCan::SetNextIDForTesting(1);
    Item one;
    Item two;
    ASSERT_TRUE(registry_.Register(&one));
    ASSERT_TRUE(registry_.Register(&two));

    // Two below the wrap: the next objects get 0xFFFFFFFE and 0xFFFFFFFF, then the counter passes
    // 0 and the live IDs 1 and 2 and stops at 3.
    CTrashCan::SetNextIDForTesting(0xFFFFFFFE);
    Item high;
    Item highest;
    Item wrapped;
    ASSERT_TRUE(registry_.Register(&high));
    ASSERT_TRUE(registry_.Register(&highest));
    ASSERT_TRUE(registry_.Register(&wrapped));
    EXPECT_EQ(high.GetTrashCanID(), 0xFFFFFFFEu);
    EXPECT_EQ(highest.GetTrashCanID(), 0xFFFFFFFFu);
    EXPECT_EQ(wrapped.GetTrashCanID(), 3u); // 0 is never given, 1 and 2 are live
    EXPECT_EQ(CTrashCan::GetNextIDForTesting(), 4u);

    // A freed ID is given again when the counter comes round to it.
    one.Unregister();
    // Only the first ID is free again. The second is still live, so the counter has to be set
    // exactly to the freed one.
    CTrashCan::SetNextIDForTesting(1);
    Item again;
    ASSERT_TRUE(registry_.Register(&again));
    EXPECT_EQ(again.GetTrashCanID(), 1u);
}

TEST_F(TrashCanTest, UnregisterClearsTheEntryOnceAndKeepsTheMaximum)
{
    Item first;
    Item second;
    ASSERT_TRUE(registry_.Register(&first));
    ASSERT_TRUE(registry_.Register(&second));
    first.Unregister();
    EXPECT_EQ(first.GetTrashCanID(), 0u);
    EXPECT_EQ(first.GetTrashCan(), nullptr);
    EXPECT_EQ(registry_.GetCount(), 1u);
    first.Unregister(); // not registered: nothing
    EXPECT_EQ(registry_.GetCount(), 1u);
    // The highest count reached, which does not fall when objects leave.
    EXPECT_EQ(registry_.GetMaximumCount(), 2u);

    // Remove only takes an object's own entry.
    CTrashCan other;
    Item stranger;
    ASSERT_TRUE(other.Register(&stranger));
    // The stranger is registered elsewhere, so this call must leave both registries and the
    // stranger's ID as they are.
    registry_.Remove(&stranger);
    EXPECT_EQ(registry_.GetCount(), 1u);
    EXPECT_EQ(other.GetCount(), 1u);
    EXPECT_NE(stranger.GetTrashCanID(), 0u);

    registry_.Remove(&second);
    EXPECT_EQ(registry_.GetCount(), 0u);
    EXPECT_EQ(second.GetTrashCanID(), 0u);
}

TEST_F(TrashCanTest, UnregisterAllGoesFromLevel255DownInIDOrder)
{
    CTrashCan::SetNextIDForTesting(100);
    // Registration order gives the IDs 100 to 106.
    const uint32_t levels[] = {0, 1, 60, 1, 5, 300, 0};
    std::vector<std::unique_ptr<Item>> items;
    for (const uint32_t level : levels)
    {
        items.push_back(std::make_unique<Item>(level));
        ASSERT_TRUE(registry_.Register(items.back().get()));
    }

    std::vector<const CTrashCanItem*> order;
    // The callback gets each object after its entry is cleared, so it already sees ID 0.
    registry_.UnregisterAll(
        [&](CTrashCanItem& item)
        {
            EXPECT_EQ(item.GetTrashCanID(), 0u);
            order.push_back(&item);
        });

    // Level 300 comes first although it is above 255, then 60 and 5. Equal levels go by rising ID:
    // 101 before 103 for level 1, and 100 before 106 for level 0.
    const std::vector<const CTrashCanItem*> expected = {items[5].get(), items[2].get(), items[4].get(),
                                                        items[1].get(), items[3].get(), items[0].get(),
                                                        items[6].get()};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(registry_.GetCount(), 0u);
    EXPECT_EQ(registry_.GetMaximumCount(), 7u);
    for (const auto& item : items)
        EXPECT_EQ(item->GetTrashCan(), nullptr);
}

TEST_F(TrashCanTest, ADeletedObjectLeavesItsRegistry)
{
    auto item = std::make_unique<Item>();
    ASSERT_TRUE(registry_.Register(item.get()));
    // The object's destructor removes the entry, so the registry is not left with a dangling
    // pointer.
    item.reset();
    EXPECT_EQ(registry_.GetCount(), 0u);
}

TEST_F(TrashCanTest, TwoRegistriesOnTwoThreadsNeverShareAnID)
{
    constexpr int kPerThread = 2000;
    CTrashCan second;
    std::vector<std::unique_ptr<Item>> firstItems;
    std::vector<std::unique_ptr<Item>> secondItems;
    // The items are built before the worker starts, so that the two threads spend their time on
    // registering and are more likely to overlap.
    for (int index = 0; index < kPerThread; ++index)
    {
        firstItems.push_back(std::make_unique<Item>());
        secondItems.push_back(std::make_unique<Item>());
    }
    auto fill = [](CTrashCan& registry, std::vector<std::unique_ptr<Item>>& items)
    {
        for (auto& item : items)
            EXPECT_TRUE(registry.Register(item.get()));
    };
    // std::thread copies its arguments, so std::ref is needed to pass the registry and the items
    // themselves.
    std::thread worker(fill, std::ref(second), std::ref(secondItems));
    fill(registry_, firstItems);
    // The IDs are read only after the join, when the worker no longer writes them.
    worker.join();

    std::set<uint32_t> ids;
    for (const auto* items : {&firstItems, &secondItems})
        for (const auto& item : *items)
            ids.insert(item->GetTrashCanID());
    // 2 x 2000 = 4000 different IDs. One ID given to two objects would make the set smaller.
    EXPECT_EQ(ids.size(), 2u * kPerThread);
    EXPECT_EQ(ids.count(0), 0u);
}

} // namespace
} // namespace QVG
