#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace KsrStandIn
{

/** Writes log lines to a descriptor (stdout) on a thread of its own, so that
    a slow or unread output never stalls the caller: Write only queues, and
    when the queue is full it drops the line and counts it. The next line
    that fits is preceded by one saying how many were dropped.

    Threads: Write from any thread; the writer thread alone touches the
    descriptor. The destructor stops the writer after giving it a short,
    bounded time to write what is queued. */
class BoundedLogWriter
{
  public:
    /** Starts the writer thread. descriptor is not owned; maxQueuedBytes
        bounds the lines waiting (at least one line of any length fits into
        an empty queue). */
    explicit BoundedLogWriter(int descriptor, size_t maxQueuedBytes = 1u << 20);
    ~BoundedLogWriter();
    BoundedLogWriter(const BoundedLogWriter&) = delete;
    BoundedLogWriter& operator=(const BoundedLogWriter&) = delete;

    /** Queues line plus a newline; never waits for the descriptor. Any thread. */
    void Write(const std::string& line);

    /** Lines dropped because the queue was full, since construction. Any thread. */
    uint64_t GetDroppedCount() const noexcept { return dropped_.load(); }

  private:
    void Run();
    /** Writes text whole unless stopping and past the grace time; gives
        false when the descriptor failed. */
    bool WriteOut(const std::string& text);

    const int descriptor_;
    const size_t maxQueuedBytes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string queue_;           // guarded by mutex_
    uint64_t droppedUnreported_ = 0; // guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_
    std::atomic<uint64_t> dropped_{0};
    std::thread writer_;
};

} // namespace KsrStandIn
