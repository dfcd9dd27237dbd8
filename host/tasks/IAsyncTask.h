#pragma once

namespace QVNS
{
class IAsync;
}

namespace QVG
{

/** What a queued result needs of the task that answers the application:
    its use count (a finished task is deleted only once nobody uses it any
    more) and the handle that the application knows the request by. The
    task framework's base task implements it. Under the core lock; the use
    count itself is an atomic word. */
class IAsyncTask
{
  public:
    /** Marks one more user of the task. */
    virtual void AddUse() noexcept = 0;
    /** Drops one use; deletes nothing (the task manager deletes finished
        tasks that nobody uses). */
    virtual void ReleaseUse() noexcept = 0;
    /** The application's handle of the request; null for a task without
        one. */
    virtual QVNS::IAsync* GetHandle() noexcept = 0;

  protected:
    virtual ~IAsyncTask() = default;
};

/** Holds one use of a task for its own lifetime (AddUse on construction,
    ReleaseUse on destruction). Not copyable; a null task holds nothing. */
class CTaskUse
{
  public:
    explicit CTaskUse(IAsyncTask* task) noexcept : task_(task)
    {
        if (task_ != nullptr)
            task_->AddUse();
    }
    ~CTaskUse()
    {
        if (task_ != nullptr)
            task_->ReleaseUse();
    }
    CTaskUse(const CTaskUse&) = delete;
    CTaskUse& operator=(const CTaskUse&) = delete;

    IAsyncTask* Get() const noexcept { return task_; }

  private:
    IAsyncTask* const task_;
};

} // namespace QVG
