/*
 * Drives a log writer over a pipe in two situations: nobody reads, so lines have to be dropped
 * instead of stalling the caller, and a reader keeps up, so the text has to arrive complete and in
 * order. Each test owns both pipe ends and keeps the writer in an inner block, so it is destroyed
 * before its descriptor is closed. ReadUntil gives up after 5 s, so a missing line fails a check
 * instead of hanging the test.
 */
#include "tools/ksr/BoundedLogWriter.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;

/** Everything readable from descriptor until text appears or the bounded wait ends. */
std::string ReadUntil(int descriptor, const std::string& text)
{
    std::string read;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (read.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        pollfd readable{descriptor, POLLIN, 0};
        // The 20 ms limit brings the loop back to the deadline check while the pipe is silent.
        if (poll(&readable, 1, 20) != 1)
            continue;
        char chunk[65536];
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        // End of file or an error returns what was read so far, so callers have to check the text
        // themselves.
        if (count <= 0)
            break;
        read.append(chunk, static_cast<size_t>(count));
    }
    return read;
}

TEST(BoundedLogWriter, AnOutputNobodyReadsCostsLinesNeverTheWriter)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    {
        KsrStandIn::BoundedLogWriter writer(pipeEnds[1], 16u << 10);
        // Far more than the pipe and the queue hold, with nobody reading.
        std::atomic<bool> done{false};
        std::thread caller([&] {
            const std::string line(100, 'x');
            // 20000 lines of 100 characters are 2,000,000 bytes before line ends, while a Linux
            // pipe holds 65,536 by default.
            for (int i = 0; i < 20000; ++i)
                writer.Write(line);
            done.store(true);
        });
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return done.load(); }, 10s)) << "Write waited for the output";
        caller.join();
        const uint64_t dropped = writer.GetDroppedCount();
        EXPECT_GT(dropped, 0u);

        // Once the output is read again, the count of dropped lines is logged.
        std::thread reader([&] {
            const std::string read = ReadUntil(pipeEnds[0], "lines dropped");
            EXPECT_NE(read.find("log: "), std::string::npos);
        });
        ASSERT_TRUE(TestSupport::WaitUntil(
            [&] {
                // An unchanged count means this line was accepted, so the queue has room again;
                // otherwise WaitUntil retries after 1 ms.
                const uint64_t before = writer.GetDroppedCount();
                writer.Write("after");
                return writer.GetDroppedCount() == before;
            },
            5s));
        reader.join();
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST(BoundedLogWriter, WritesEveryLineInOrderWhenTheOutputKeepsUp)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    std::string read;
    {
        KsrStandIn::BoundedLogWriter writer(pipeEnds[1]);
        for (int i = 0; i < 100; ++i)
            writer.Write("line " + std::to_string(i));
        read = ReadUntil(pipeEnds[0], "line 99\n");
        EXPECT_EQ(writer.GetDroppedCount(), 0u);
    }
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(read, expected);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

} // namespace
