/*
 * Checks that a result waiting in the notification queue keeps its request alive until it has been
 * delivered. A task posts its result when it finishes, the queue passes it to a logging handler,
 * and a later tick of the task manager deletes the task.
 */
#include "host/core/NotificationManager_MOXI_RemoteDevice_Find.h"
#include "host/core/NotificationQueue.h"
#include "tests/host/core/NotificationTestSupport.h"
#include "tests/host/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVG
{
namespace
{

using QVMOXI::test::CountingOnDemandHandler;
using QVMOXI::test::FakeNotificationCore;

/** Logs each result with the request's user value. */
class ResultLog : public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler
{
  public:
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync* request, uint32_t status, QVNS::IRemoteDevice*,
                                         QVNS::IDeviceEnumerationContext*) override
    {
        // Reads the request during delivery, so the task behind it must still exist then.
        results.push_back(std::to_string(request->GetUserData()) + ":" + std::to_string(status));
    }
    std::vector<std::string> results;
};

/** A search-like task whose result goes through a return manager it owns. */
class ReturningTask : public CBaseTask, public QVNS::IAsync
{
  public:
    ReturningTask(QVMOXI::CNotificationQueue& queue, ResultLog& handler, int& deleted)
        : CBaseTask(TaskType::kFindFirstDevice, "ReturningTask"), returns_(queue), deleted_(deleted)
    {
        EXPECT_TRUE(returns_.SetHandler(&handler));
    }
    ~ReturningTask() override { ++deleted_; }
    uint32_t GetUserData() const noexcept override { return GetUserValue(); }

  protected:
    void Send(uint32_t) override {}
    void OnFinish(bool queue, bool timedOut) override
    {
        // Passes the task as the request, and a queued result holds it from here on.
        returns_.PostReturn(queue, this, timedOut ? QVNS::kAsyncStatusTimedOut : QVNS::kAsyncStatusFailed,
                            nullptr, nullptr);
        // Comes after the post, which needs the handler. A result already queued still reaches it.
        returns_.ClearHandler();
    }

  private:
    QVMOXI::NotificationManager_MOXI_RemoteDevice_Find returns_;
    int& deleted_;
};

class TaskReturnTest : public ::testing::Test, public test::TaskManagerFixture
{
  protected:
    TaskReturnTest() { queue.SetOnDemandHandler(&onDemand); } // results are queued

    // Declared before the queue, which is built on it.
    FakeNotificationCore core;
    QVMOXI::CNotificationQueue queue{core};
    CountingOnDemandHandler onDemand;
    ResultLog handler;
    int deleted = 0;
};

TEST_F(TaskReturnTest, ResultQueuedByADisconnectIsDeliveredBeforeItsTaskIsDeleted)
{
    auto* task = new ReturningTask(queue, handler, deleted);
    ASSERT_TRUE(task->Register(nullptr, QVNS::DeviceID(), manager, 42, 2000, 4, task));

    manager.Clear(true); // a disconnect: every result queued, every task out of the list
    EXPECT_EQ(deleted, 0) << "the queued result still holds the task";
    EXPECT_EQ(onDemand.calls.load(), 1);
    EXPECT_TRUE(manager.IsAsyncPending(task));

    queue.ProcessQueue();
    // 42 is the user value from the registration, and 132 is the failed status, as a clear is no
    // time-out.
    EXPECT_EQ(handler.results, (std::vector<std::string>{"42:132"}));
    // Delivery only releases the hold; the deletion waits for the next tick.
    EXPECT_EQ(deleted, 0);
    manager.Tick(now);
    EXPECT_EQ(deleted, 1);
}

} // namespace
} // namespace QVG
