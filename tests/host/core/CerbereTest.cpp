// The watchdog with a driven clock: growth runs of the registry and the task
// list, tasks that wait too long, and the warnings' texts as they leave.

#include "host/core/Cerbere.h"
#include "host/core/WarningSender.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessageSending.h"
#include "host/messages/InternalControlPayloads.h"
#include "host/tasks/BaseTaskProcess.h"
#include "net/platform/TrashCan.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"
#include "tests/host/core/CoreTestSupport.h"
#include "tests/host/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

/** Keeps every warning the sender hands over, as "code title|text". */
class WarningRecorder final : public IWarningHost
{
  public:
    uint32_t GetWarningGroupMask() noexcept override { return 0; }
    QVNS::DeviceID GetWarningOwnDevice() noexcept override { return QVNS::DeviceID(1, 1, 5, 0); }
    QVNS::UTF8String GetWarningHostLabel() noexcept override { return QVNS::UTF8String(label.c_str()); }
    bool IsWarningBroadcast() noexcept override { return true; }
    bool SendDelayedWarning(QVG::CQVContainerMessage& container) noexcept override
    {
        // Only the container's first message is looked at; anything but a warning is refused with
        // false and leaves no line.
        const auto* warning = dynamic_cast<const QVG::CQVMessage_HM_Warning*>(container.GetMessages().GetFirst());
        if (warning == nullptr)
            return false;
        const QVNS::UTF8String title = warning->GetTitle();
        const QVNS::UTF8String text = warning->GetText();
        char code[8];
        std::snprintf(code, sizeof code, "%04x", warning->GetWarningCode());
        // The code leads the line so that Count can match it as a prefix. A null title or text
        // becomes an empty string, because appending a null pointer to a std::string is undefined.
        lines.push_back(std::string(code) + " " + (title.GetText() ? title.GetText() : "") + "|" +
                        (text.GetText() ? text.GetText() : ""));
        return true;
    }
    std::string label;
    std::vector<std::string> lines;
};

// The final release does nothing because the fixture's unique_ptr owns the item; an item that
// deleted itself here would be freed twice.
class Item final : public QVG::CTrashCanItem
{
  public:
    Item() noexcept : CTrashCanItem(0x0100, false) {}
    void OnFinalRelease() override {}
};

class CerbereTest : public ::testing::Test, public QVG::test::TaskManagerFixture
{
  protected:
    /** One check 2 s after the last. */
    void Check()
    {
        // The clock and the argument move together, so code that reads the time itself sees the
        // same moment as the check.
        now += CCerbere::kCheckInterval;
        clock.SetMilliseconds(now);
        cerbere.Check(now);
    }
    void Grow()
    {
        items.push_back(std::make_unique<Item>());
        ASSERT_TRUE(registry.Register(items.back().get(), 1));
    }
    size_t Count(const std::string& code) const
    {
        size_t n = 0;
        for (const auto& line : warnings.lines)
            n += line.compare(0, code.size(), code) == 0 ? 1 : 0;
        return n;
    }
    ~CerbereTest() override
    {
        // This runs before the members are destroyed, so each item leaves the registry while it is
        // still alive. Without it the vector, destroyed before the registry, would leave pointers
        // to freed items there.
        for (auto& item : items)
            registry.Remove(item.get());
    }

    // Declaration order matters: the sender is built from the recorder, and the watchdog from the
    // registry and the sender, so each must exist before the next.
    QVG::CTrashCan registry;
    WarningRecorder warnings;
    CWarningSender sender{warnings};
    CCerbere cerbere{registry, manager, sender};
    std::vector<std::unique_ptr<Item>> items;
};

// The run counts checks that saw growth. Eleven stay silent, the twelfth warns with 12 objects and
// the thirteenth adds nothing. A check that again finds 13 objects sets the run to 0, so the next
// twelve growths, to 25 objects, warn a second time.
TEST_F(CerbereTest, TwelveGrowthsInARowWarnOnceAndACheckWithoutGrowthRearms)
{
    for (int i = 0; i < 11; ++i)
    {
        Grow();
        Check();
    }
    EXPECT_EQ(Count("3000"), 0u);
    Grow();
    Check(); // the twelfth
    ASSERT_EQ(Count("3000"), 1u);
    // The brackets hold the host label, which the recorder leaves empty in this test.
    EXPECT_EQ(warnings.lines.back(),
              "3000 [] Trashcan issue|Trashcan seems to be growing out of control (12 objects). Please check "
              "application source code for missing Release() on hooked object!");
    Grow();
    Check(); // the thirteenth: nothing new
    EXPECT_EQ(Count("3000"), 1u);
    Check(); // no growth: re-armed
    EXPECT_EQ(cerbere.GetRegistryGrowth(), 0);
    for (int i = 0; i < 12; ++i)
    {
        Grow();
        Check();
    }
    EXPECT_EQ(Count("3000"), 2u);
}

TEST_F(CerbereTest, NoCheckWithinTwoSeconds)
{
    Grow();
    Check();
    EXPECT_EQ(cerbere.GetRegistryGrowth(), 1);
    Grow();
    // This check comes 1 ms short of the interval. It must leave the run at 1 although an item was
    // added; had it been accepted, the run would read 2.
    cerbere.Check(now + CCerbere::kCheckInterval - 1);
    EXPECT_EQ(cerbere.GetRegistryGrowth(), 1);
}

TEST_F(CerbereTest, GrowingTaskListWarnsWithItsCount)
{
    for (int i = 0; i < 12; ++i)
    {
        // Each round registers a task that is never started, so the list is one longer at each of
        // the twelve checks and the last one reports 12 tasks.
        auto* task = new QVG::test::RecordingTask();
        ASSERT_TRUE(task->Register(nullptr, QVNS::DeviceID(), manager, 0, 0, 0, task));
        Check();
    }
    ASSERT_EQ(Count("3001"), 1u);
    EXPECT_EQ(warnings.lines.back(), "3001 [] Task issue|Task number seems to be growing out of control (12 tasks). "
                                     "Please check application source code for missing Reply to Request!");
}

TEST_F(CerbereTest, ATaskWaitingOver60SecondsIsReportedAtEveryCheck)
{
    warnings.label = "Remote";
    auto* task = new QVG::test::RecordingTask();
    ASSERT_TRUE(task->Register(nullptr, QVNS::DeviceID(), manager, 0, 0, 0, task)); // no retry: waits for ever
    task->StartNow();
    RunUntil(now + 10); // sent
    ASSERT_TRUE(task->IsSent());
    const uint32_t sent = task->GetReferenceTime();
    // The watchdog is called directly here because Check() would move the clock on by another 2 s.
    // Times of 59 s and 61 s after the reference time lie on either side of the 60 s limit and
    // still leave the interval needed between two checks.
    RunUntil(sent + 59000, 1000);
    cerbere.Check(now);
    EXPECT_EQ(Count("3010"), 0u);
    RunUntil(sent + 61000, 1000);
    cerbere.Check(now);
    ASSERT_EQ(Count("3010"), 1u);
    char expected[160];
    // Name and TID are read from the task, so the text depends on no fixed number. The space after
    // the last full stop belongs to the warning and must match too.
    std::snprintf(expected, sizeof expected,
                  "3010 [Remote] Task issue|The task %s (TID:0x%04x) is running for 61 seconds. ", task->GetName(),
                  task->GetTID());
    EXPECT_EQ(warnings.lines.back(), expected);
    Check();
    EXPECT_EQ(Count("3010"), 2u) << "again while it waits";
}

} // namespace
} // namespace test
} // namespace QVMOXI


namespace QVMOXI
{
namespace test
{
namespace
{

class TimingQueryTest : public CoreFixture
{
};

TEST_F(TimingQueryTest, CodeOneIsAnsweredWithTimesAndCountersOtherCodesAreNot)
{
    ConnectHost();
    const QVNS::DeviceID peer{14, 1, 0x55, 0};
    const QVNS::DeviceID own = core->GetOwnDeviceID();
    // Built as the peer would send it; addressed to the own device, the port
    // loops it back, so it arrives from the peer.
    auto ask = [&](uint16_t code) {
        {
            QVG::CNamedMutexLock lock(core->GetCoreLock());
            // A failed ASSERT_TRUE leaves only the lambda: EventStep is skipped for that code, but
            // the test goes on and fails at the count of sent containers.
            ASSERT_TRUE(SendMOXIInfoPayload(*core, code, 0x1234, peer, own, nullptr));
        }
        EventStep();
    };
    // Every byte of this value differs, so the check of the block at the end proves both the
    // counter's place and its byte order.
    core->GetCerbere().Count(CCerbere::kBytesSent, 0x0102030405060708ull);
    // Taken after connecting, so the traffic of the connection itself is not counted as an answer.
    const size_t before = link.sent.size();
    ask(0x8001); // an answer: nobody asked
    ask(7);
    ask(CCerbere::kTimingQueryCode);
    RunFor(40);
    ASSERT_EQ(link.sent.size(), before + 1) << "one answer, to code 1 only";
    QVG::CQVContainerMessage container;
    ASSERT_TRUE(link.ParseSent(link.sent.size() - 1, container));
    // The answer must go the opposite way to the query: the own device is now the source and the
    // peer the one destination.
    EXPECT_EQ(container.GetSource().id, own);
    ASSERT_EQ(container.GetDestinations().GetCount(), 1);
    EXPECT_EQ(container.GetDestinations().GetAt(0).id, peer);
    const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(container.GetMessages().GetFirst());
    ASSERT_NE(app, nullptr);
    // The reference owns the decoded message and the answer pointer below only looks into it, so
    // it has to stay in scope until the last check of the block.
    auto decoded = QVNS::ObjectRef<CAppInternalControlMessage>::Adopt(DecodeInternalControlPayload(
        core, app->GetBody(), app->GetBody() + app->GetBodyLength(), false, false));
    const auto* answer = dynamic_cast<const AppIntCtrlMsgPayload_MOXIInfo*>(decoded.Get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetFirstWord(), CCerbere::kTimingAnswerCode);
    EXPECT_EQ(answer->GetSecondWord(), 0x1234);
    // Four 16-bit, two 64-bit times, eight 64-bit counters.
    ASSERT_EQ(answer->GetBlockLength(), 8 + 16 + 64);
    const uint8_t* block = answer->GetBlockBytes();
    // The first 16-bit value is 1 with its low byte first, and the other three are 0.
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    const uint8_t bytesSent[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    // The offset is 8 bytes of 16-bit values, 16 of times, then five counters of 8 bytes: 8 + 16 +
    // 32 + 8 = 64. Bytes 64 to 71 are therefore the sixth of the eight counters, and they hold the
    // counted value lowest byte first.
    EXPECT_EQ(std::vector<uint8_t>(block + 8 + 16 + 32 + 8, block + 8 + 16 + 32 + 16),
              std::vector<uint8_t>(bytesSent, bytesSent + 8))
        << "the second traffic counter";
}

} // namespace
} // namespace test
} // namespace QVMOXI


namespace QVMOXI
{
namespace test
{
namespace
{

/** An answering task nobody answers. */
class UnansweredProcess final : public CBaseTaskProcess
{
  public:
    // The name passed here is the one the warning prints, so it must stay equal to the name in the
    // expected text below.
    UnansweredProcess() : CBaseTaskProcess(QVG::TaskType::kProcessSMGetDeviceInfo, "CTaskProcessSMGetDeviceInfo") {}

  protected:
    void OnFinish(bool, bool) override {}
};

class NoReplyWarningTest : public CoreFixture
{
};

TEST_F(NoReplyWarningTest, AnAnsweringTaskWithoutAnswerFor60SecondsSendsTheTaskWarning)
{
    ConnectHost();
    core->SetDeviceInfoRetry(false);
    auto* task = new UnansweredProcess();
    {
        // The test thread works on the core's task manager outside the core's own steps, so it
        // holds the core lock for registering and starting alike.
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        ASSERT_TRUE(task->Register(nullptr, QVNS::DeviceID(), core->GetTaskManager(), 0, 0, 0, nullptr));
        task->StartNow();
    }
    // Read before the long run, so that the expected text does not depend on the task still
    // existing afterwards.
    const uint16_t tid = task->GetTID();
    const size_t before = link.sent.size();
    // At 40 ms a step this makes 1525 steps and ends 1 s past the 60 s limit.
    RunFor(61000);
    std::vector<std::string> texts;
    for (size_t i = before; i < link.sent.size(); ++i)
    {
        QVG::CQVContainerMessage container;
        // Other traffic may have left in that minute, so containers that do not parse, or do not
        // begin with a task warning, are passed over.
        if (!link.ParseSent(i, container))
            continue;
        const auto* warning = dynamic_cast<const QVG::CQVMessage_HM_Warning*>(container.GetMessages().GetFirst());
        if (warning != nullptr && warning->GetWarningCode() == CWarningSender::kCodeTask)
        {
            const QVNS::UTF8String text = warning->GetText();
            texts.push_back(text.GetText() != nullptr ? text.GetText() : "");
        }
    }
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "The task CTaskProcessSMGetDeviceInfo (TID:0x%04x) has no Reply for its Request after 60 seconds.",
                  tid);
    // This has to be an ASSERT: calling back() on an empty vector is undefined.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), expected);
}

} // namespace
} // namespace test
} // namespace QVMOXI
