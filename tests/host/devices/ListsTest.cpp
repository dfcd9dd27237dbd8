#include "host/devices/Lists.h"

#include "tests/host/core/FakeObjectCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

class CountingObserver : public IListChangeObserver
{
  public:
    void OnSelectorItemListChanged(QVNS::ISelectorItemList*) noexcept override { ++selectorChanges; }
    void OnIndexListChanged(QVNS::IIndexList*) noexcept override { ++indexChanges; }
    int selectorChanges = 0;
    int indexChanges = 0;
};

/** Items "item<i>" with value 10 * i; counts its calls. */
class Provider : public QVNS::ISelectorItemListProvider, public QVNS::IIndexListProvider
{
  public:
    void GetSelectorItem(QVNS::ISelectorItemList*, uint16_t index, QVNS::UTF8String* text, uint16_t* value) override
    {
        ++calls;
        if (text != nullptr)
            static_cast<void>(text->AssignText(("item" + std::to_string(index)).c_str()));
        if (value != nullptr)
            *value = static_cast<uint16_t>(10 * index);
    }
    void GetIndexListItemText(QVNS::IIndexList*, uint16_t index, QVNS::UTF8String* text) override
    {
        static_cast<void>(text->AssignText(("text" + std::to_string(index)).c_str()));
    }
    int calls = 0;
};

std::string Text(const QVNS::UTF8String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

/** The list behind a host list's interface (never null for the host's own lists). */
CSelectorItemList& Own(QVNS::ISelectorItemList* list)
{
    return *static_cast<CSelectorItemList*>(list->GetObject());
}

const QVNS::SelectorItem kItems[] = {{"off", 0}, {"low", 5}, {"mid", 9}, {"high", 12}};

class ListsTest : public ::testing::Test
{
  protected:
    FakeObjectCore core;
    CountingObserver observer;
    CLocalLists lists{core, observer};
    CListIDCollection ids;
    Provider provider;
};

TEST_F(ListsTest, TableListsFindTextsValuesAndPositions)
{
    QVNS::ISelectorItemList* list = lists.CreateSelectorItemList(4, kItems, nullptr);
    ASSERT_NE(list, nullptr);
    QVNS::UTF8String text;
    uint16_t position = 1;
    EXPECT_TRUE(list->GetTextByValue(9, &text, &position));
    EXPECT_EQ(Text(text), "mid");
    EXPECT_EQ(position, 32767) << "2 * 65535 / 4";
    EXPECT_FALSE(list->GetTextByValue(7, &text, &position));
    EXPECT_EQ(position, 0);
    uint16_t value = 99;
    EXPECT_TRUE(list->GetValueByText("high", &value));
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(list->GetValueByText("HIGH", &value)) << "case-sensitive";
    EXPECT_EQ(value, 12) << "a table list writes the value only on a match";
    EXPECT_FALSE(list->GetItem(4, &text, &value));
    EXPECT_EQ(list->SetItemCount(2), CSelectorItemList::kRefused);
    EXPECT_EQ(observer.selectorChanges, 0);
}

TEST_F(ListsTest, StepValueWrapsOrHoldsAtTheEnds)
{
    CSelectorItemList* list = &Own(lists.CreateSelectorItemList(4, kItems, nullptr));
    struct Case
    {
        uint8_t wrap;
        uint16_t from;
        int16_t step;
        bool found;
        uint16_t to;
    };
    for (const Case& c : {Case{1, 12, 1, true, 0}, Case{0, 12, 1, true, 12}, Case{1, 0, -3, true, 12},
                          Case{0, 0, -1, true, 0}, Case{0, 5, 0, true, 5}, Case{0, 5, 7, true, 9},
                          Case{1, 6, 1, false, 0}})
    {
        SCOPED_TRACE(std::to_string(c.wrap) + " " + std::to_string(c.from) + " " + std::to_string(c.step));
        uint16_t result = 0;
        EXPECT_EQ(list->StepValue(c.wrap, c.from, c.step, nullptr, &result), c.found);
        if (c.found)
        {
            EXPECT_EQ(result, c.to);
        }
    }
    EXPECT_TRUE(list->IsFirstValue(0));
    EXPECT_TRUE(list->IsLastValue(12));
}

TEST_F(ListsTest, ProviderListsAskTheProviderAndANewCountDropsTheCachedEnds)
{
    QVNS::ISelectorItemList* list = lists.CreateSelectorItemList(3, nullptr, &provider);
    CSelectorItemList* own = &Own(list);
    EXPECT_TRUE(own->IsLastValue(20));
    const int afterFill = provider.calls;
    EXPECT_TRUE(own->IsFirstValue(0));
    EXPECT_EQ(provider.calls, afterFill) << "the ends are cached";
    EXPECT_EQ(list->SetItemCount(5), 0);
    EXPECT_EQ(observer.selectorChanges, 1);
    EXPECT_TRUE(own->IsLastValue(40)) << "the new last item, not the cached one";
    uint16_t value = 0;
    EXPECT_FALSE(list->GetValueByText("none", &value));
    EXPECT_EQ(value, 40) << "the provider wrote every asked item's value";

    // A stored count is what the items are read to, announced or not.
    EXPECT_EQ(own->StoreItemCount(6), 0);
    EXPECT_EQ(observer.selectorChanges, 1) << "not announced";
    EXPECT_EQ(list->GetCount(), 6);
    EXPECT_TRUE(own->IsLastValue(50)) << "the cached ends dropped";
    EXPECT_EQ(Own(lists.CreateSelectorItemList(4, kItems, nullptr)).StoreItemCount(2), CSelectorItemList::kRefused);
}

TEST_F(ListsTest, IndexListsByTableOrProvider)
{
    const char* texts[] = {"a", nullptr, "c"};
    QVNS::IIndexList* table = lists.CreateIndexList(3, texts, nullptr);
    QVNS::IIndexList* asked = lists.CreateIndexList(2, nullptr, &provider);
    QVNS::UTF8String text("x");
    EXPECT_TRUE(table->GetItemText(1, &text));
    EXPECT_EQ(Text(text), "") << "a null text reads empty";
    EXPECT_FALSE(table->GetItemText(3, &text));
    EXPECT_TRUE(asked->GetItemText(1, &text));
    EXPECT_EQ(Text(text), "text1");
    EXPECT_EQ(table->NotifyChanged(), CIndexList::kRefused);
    EXPECT_EQ(asked->NotifyChanged(), 0);
    EXPECT_EQ(observer.indexChanges, 1);
}

TEST_F(ListsTest, NumbersAreNeverZeroNorInUse)
{
    auto number = [](QVNS::ISelectorItemList* list) { return Own(list).GetNumber(); };
    QVNS::ISelectorItemList* first = lists.CreateSelectorItemList(1, kItems, nullptr);
    QVNS::ISelectorItemList* second = lists.CreateSelectorItemList(1, kItems, nullptr);
    EXPECT_EQ(number(first), 1);
    EXPECT_EQ(number(second), 2);
    EXPECT_EQ(lists.FindSelectorItemList(2), second->GetObject());
    // Lists 1 and 2 exist and the counter stands at 1: the next is 3.
    CLocalLists other(core, observer);
    QVNS::ISelectorItemList* a = other.CreateSelectorItemList(1, kItems, nullptr);
    QVNS::ISelectorItemList* b = other.CreateSelectorItemList(1, kItems, nullptr);
    ASSERT_TRUE(other.DeleteSelectorItemList(a));
    EXPECT_EQ(number(other.CreateSelectorItemList(1, kItems, nullptr)), 3);
    EXPECT_EQ(number(b), 2);
    EXPECT_FALSE(lists.DeleteSelectorItemList(b)) << "a list of another host";
    EXPECT_EQ(lists.NextIndexListID(), 1);
    EXPECT_EQ(lists.NextIndexListID(), 2);
}

TEST_F(ListsTest, AListIdentifierIsSharedWhileHeld)
{
    const QVNS::DeviceID owner(0x000E, 0x0001, 0x00000009, 0);
    CListID* first = ids.FindOrCreate(&core, CListID::kKindSelector, owner, 5);
    ASSERT_NE(first, nullptr);
    CListID* same = ids.FindOrCreate(&core, CListID::kKindSelector, QVNS::DeviceID(0x0E, 1, 9, 3), 5);
    EXPECT_EQ(same, first) << "the sub-number is not compared";
    CListID* index = ids.FindOrCreate(&core, CListID::kKindIndex, owner, 5);
    EXPECT_NE(index, first);
    EXPECT_EQ(Text(first->ToString()), "[B 0x000e, M 0x0001, D 0x00000009, SelectorItems, # 0x0005]");
    EXPECT_EQ(Text(index->ToString()), "[B 0x000e, M 0x0001, D 0x00000009, IndexItems, # 0x0005]");
    EXPECT_EQ(ids.FindOrCreate(&core, CListID::kKindIndex, QVNS::DeviceID(), 5), nullptr);
    same->Release();
    first->Release();
    index->Release();
    EXPECT_EQ(ids.GetCount(), 0) << "the last release takes them out";
}

} // namespace
} // namespace test
} // namespace QVMOXI
