/*
 * Lets callers log without waiting for a slow output: Write only appends to a queue in memory, and
 * a thread started by the constructor takes the whole queue and writes it to the descriptor. The
 * mutex guards the queue, the stop flag and the count of unreported drops. The destructor sets the
 * flag, wakes the thread and joins it, so pending lines get a short chance to go out.
 */
#include "tools/ksr/BoundedLogWriter.h"

#include "net/platform/PosixCall.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace KsrStandIn
{
namespace
{

// poll() reporting room on a pipe means at least this much fits without
// blocking; larger pieces could block the writer in the middle.
constexpr size_t kPieceBytes = 4096;
constexpr int kWaitSliceMilliseconds = 100;
constexpr auto kStopGrace = std::chrono::milliseconds(500);

} // namespace

BoundedLogWriter::BoundedLogWriter(int descriptor, size_t maxQueuedBytes)
    : descriptor_(descriptor), maxQueuedBytes_(maxQueuedBytes), writer_([this] { Run(); })
{
}

BoundedLogWriter::~BoundedLogWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void BoundedLogWriter::Write(const std::string& line)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A line longer than the limit is still taken when the queue is empty. With a limit of 100
        // and 95 bytes queued, a line of 5 is dropped, as its newline makes 101.
        if (!queue_.empty() && queue_.size() + line.size() + 1 > maxQueuedBytes_)
        {
            ++droppedUnreported_;
            dropped_.fetch_add(1);
            return;
        }
        if (droppedUnreported_ > 0)
        {
            queue_ += "log: " + std::to_string(droppedUnreported_) + " lines dropped, the output was not keeping up\n";
            droppedUnreported_ = 0;
        }
        queue_ += line;
        queue_ += '\n';
    }
    wake_.notify_one();
}

void BoundedLogWriter::Run()
{
    std::chrono::steady_clock::time_point stopDeadline{};
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The zero time point marks the deadline as not set, so it is fixed once, on the first
        // pass that sees the stop.
        if (stopping_ && stopDeadline == std::chrono::steady_clock::time_point{})
            stopDeadline = std::chrono::steady_clock::now() + kStopGrace;
        if (queue_.empty())
            return; // stopping with nothing left
        std::string text;
        // Taking the text out lets the lock go during the write, so callers of Write are not held
        // up.
        text.swap(queue_);
        lock.unlock();
        const bool written = WriteOut(text);
        lock.lock();
        if (!written || (stopping_ && std::chrono::steady_clock::now() >= stopDeadline))
            return;
    }
}

bool BoundedLogWriter::WriteOut(const std::string& text)
{
    size_t offset = 0;
    while (offset < text.size())
    {
        pollfd writable{descriptor_, POLLOUT, 0};
        const int ready = QVG::PollFor(writable, kWaitSliceMilliseconds);
        if (ready < 0)
            return false;
        if (ready == 0)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return false; // nobody reads: give up rather than hang the exit
            continue;
        }
        const size_t piece = text.size() - offset < kPieceBytes ? text.size() - offset : kPieceBytes;
        const ssize_t count = QVG::RetryOnInterrupt([&] { return ::write(descriptor_, text.data() + offset, piece); });
        if (count <= 0)
            return false;
        offset += static_cast<size_t>(count);
    }
    return true;
}

} // namespace KsrStandIn
