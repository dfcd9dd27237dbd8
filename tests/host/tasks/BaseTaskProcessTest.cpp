/*
 * Checks on a driven clock when a process task ends and what it reports as it ends. A
 * RecordingProcess is registered with the fixture's manager through NewProcess, time is moved with
 * RunUntil, and the arguments handed to OnFinish are then compared as text. The tests cover the
 * 60-second guard without retry, the time-out with retry, and the reply path, where the fake
 * handler accepts or refuses the send.
 */
#include "host/tasks/BaseTaskProcess.h"

#include "tests/host/tasks/TaskTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace QVG
{
namespace
{

/** An answering task that records how it ended. */
class RecordingProcess : public QVMOXI::CBaseTaskProcess
{
  public:
    RecordingProcess() : CBaseTaskProcess(TaskType::kProcessSMGetDeviceInfo, "RecordingProcess") {}
    std::vector<std::string> finishes;

  protected:
    void OnFinish(bool queue, bool timedOut) override
    {
        // std::to_string turns a bool into 0 or 1, so "1/0" is queued and not timed out, and "1/1"
        // is queued and timed out.
        finishes.push_back(std::to_string(queue) + "/" + std::to_string(timedOut));
    }
};

class BaseTaskProcessTest : public ::testing::Test, public test::TaskManagerFixture
{
  protected:
    RecordingProcess* NewProcess(uint32_t retryInterval)
    {
        auto* process = new RecordingProcess();
        EXPECT_TRUE(process->Register(nullptr, QVNS::DeviceID(14, 2, 0x100, 0), manager, 0, retryInterval, 0,
                                      nullptr));
        holds.push_back(std::make_unique<CTaskUse>(process));
        return process;
    }
    std::vector<std::unique_ptr<CTaskUse>> holds; // read after they are done
};

TEST_F(BaseTaskProcessTest, WithoutRetryAnUnansweredProcessEndsJustAfter60Seconds)
{
    TestSupport::LogCapture logs;
    RecordingProcess* process = NewProcess(0);
    process->StartNow();
    RunUntil(now + 1); // "sent": the guard counts from here
    const uint32_t start = now;
    // Stops exactly on the guard, where the process must still be running; the next step ends it,
    // so the limit has to be exceeded, not just reached.
    RunUntil(start + QVMOXI::CBaseTaskProcess::kNoReplyGuard, 10);
    EXPECT_TRUE(process->finishes.empty());
    EXPECT_EQ(handler.sends, 0); // it never sends a request of its own
    RunUntil(now + 1);
    EXPECT_EQ(process->finishes, (std::vector<std::string>{"1/0"}));
    EXPECT_TRUE(logs.Contains("has no Reply for its Request after 60 seconds"));
}

TEST_F(BaseTaskProcessTest, WithRetryTheProcessTimesOutAfterAbout2Seconds)
{
    RecordingProcess* process = NewProcess(2000);
    process->StartNow();
    RunUntil(now + 2002);
    EXPECT_EQ(process->finishes, (std::vector<std::string>{"1/1"}));
}

TEST_F(BaseTaskProcessTest, SendReplySendsThePreparedContainerAndIsDoneWithoutFinishing)
{
    RecordingProcess* process = NewProcess(2000);
    EXPECT_TRUE(process->SendReply());
    EXPECT_EQ(handler.sends, 1);
    EXPECT_FALSE(handler.lastDelayed);
    EXPECT_TRUE(process->IsDone());
    EXPECT_TRUE(process->finishes.empty());

    // When the handler refuses the send, SendReply returns false and does go through OnFinish,
    // unlike the accepted reply above.
    RecordingProcess* refused = NewProcess(2000);
    handler.acceptSends = false;
    EXPECT_FALSE(refused->SendReply());
    EXPECT_EQ(refused->finishes, (std::vector<std::string>{"1/0"}));
    EXPECT_TRUE(refused->IsDone());
}

} // namespace
} // namespace QVG
