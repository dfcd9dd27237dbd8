/*
 * Calls the host through the entry points an application uses and checks the result or the state
 * left in the core. CoreFixture supplies the core. The entry points are called without the core
 * lock, while flow control and the watch mask are read with it held.
 */
#include "host/devices/ILists.h"
#include "host/messages/IBaseMessage.h"
#include "net/platform/RandomGenerator.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace QVMOXI
{
namespace test
{
namespace
{

using HostInterfaceTest = CoreFixture;

TEST_F(HostInterfaceTest, GetRandomAfterASeedOfOneGives16808)
{
    // The expected number holds only for the first draw after this seed, so nothing may draw in
    // between.
    QVG::SeedRandom(1);
    EXPECT_EQ(core->GetRandom(), 16808u);
}

TEST_F(HostInterfaceTest, ProtocolVersionsAndTheManagersAddress)
{
    // ksr starts at 1 so that the 0 expected below proves it was written; the text starts as x for
    // the same reason.
    uint16_t own = 0, ksr = 1;
    core->GetProtocolVersions(&own, &ksr);
    EXPECT_EQ(own, 0x1404);
    EXPECT_EQ(ksr, 0);
    QVNS::UTF8String text("x");
    core->GetKSRAddressText(&text);
    EXPECT_EQ(text.GetLength(), 0) << "no IPv4 address known";
    QVG::CTransportAddress address;
    core->GetKSRAddress(&address);
    EXPECT_EQ(address.GetKind(), QVG::CTransportAddress::kKindNone);
}

TEST_F(HostInterfaceTest, RedeclarationWhileNotConnectedIsDeferredAndStartClearsIt)
{
    EXPECT_FALSE(core->RedeclareLocalDevices());
    ConnectHost();
    EXPECT_TRUE(core->RedeclareLocalDevices());
}

TEST_F(HostInterfaceTest, TheThreadPriorityIsStoredWithTheProtocolThread)
{
    core->SetThreadPriority(QVG::CThread::kPriorityTimeCritical);
    EXPECT_EQ(core->GetThreadPriority(), QVG::CThread::kPriorityTimeCritical);
    EXPECT_EQ(core->GetProtocolThread().GetPriority(), QVG::CThread::kPriorityTimeCritical);
}

TEST_F(HostInterfaceTest, ListsAreMadeAndDeletedOnlyByTheirHost)
{
    const QVNS::SelectorItem items[] = {{"a", 1}, {"b", 2}};
    QVNS::ISelectorItemList* list = core->CreateSelectorItemListFromTexts(2, items);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    const char* texts[] = {"x"};
    QVNS::IIndexList* index = core->CreateIndexListFromTexts(1, texts);
    ASSERT_NE(index, nullptr);
    // A second host refuses a list it did not make and leaves it intact, so the first one can
    // still delete it.
    TestCore other;
    EXPECT_FALSE(other.DeleteIndexList(index));
    EXPECT_TRUE(core->DeleteIndexList(index));
    EXPECT_TRUE(core->DeleteSelectorItemList(list));
}

TEST_F(HostInterfaceTest, TheIncomingWindowAndPauseReachFlowControl)
{
    core->SetIncomingFlowWindow(5000);
    core->PauseIncomingFlow(true);
    core->Lock();
    EXPECT_EQ(core->GetFlowControl().GetIncomingWindow(), 5000u);
    EXPECT_EQ(core->GetFlowControl().GetPauseCount(), 1);
    core->Unlock();
    // Pauses are counted, so one resume takes the 1 back to 0.
    core->PauseIncomingFlow(false);
    core->Lock();
    EXPECT_EQ(core->GetFlowControl().GetPauseCount(), 0);
    core->Unlock();
}

TEST_F(HostInterfaceTest, WatchHandlersReplaceTheMaskAndNullEmptiesTheSet)
{
    int token = 0;
    auto* handler = reinterpret_cast<QVNS::IMOXI_WatchNotificationHandler*>(&token); // only compared, never called
    core->AddWatchNotificationHandler(0x03, handler);
    core->Lock();
    EXPECT_EQ(core->GetWatchKindMask(), 0x03);
    core->Unlock();
    // A null handler empties the set whatever mask comes with it, so the result is 0 and not 0x10.
    core->AddWatchNotificationHandler(0x10, nullptr);
    core->Lock();
    EXPECT_EQ(core->GetWatchKindMask(), 0);
    core->Unlock();
}

TEST_F(HostInterfaceTest, MessageCreatorsGiveFilledMessages)
{
    QVNS::ITextMessage* text = core->CreateTextMessageWithText(3, 0, "hello");
    ASSERT_NE(text, nullptr);
    // The creator hands out a reference that the caller has to release.
    text->Release();
    QVNS::ISelectorMessage* selector = core->CreateSelectorMessageWithValue(1, 2, 3, 0);
    ASSERT_NE(selector, nullptr);
    selector->Release();
    EXPECT_EQ(core->GetCore(), core);
}

} // namespace
} // namespace test
} // namespace QVMOXI
