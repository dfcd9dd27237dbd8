/*
 * Log calls run against a sink that keeps the lines, and the tests then compare what arrived. A
 * capture is created before the first log call of its test, so that the line counts cover that
 * test's calls alone.
 */
#include "net/platform/Log.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

TEST(LogTest, FormatsLikePrintfIntoTheInstalledSink)
{
    TestSupport::LogCapture capture;
    QVG::Log("CPosixUDPSocket::InitializeToBroadcast err 0x%08x\n", 0x2741u);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], "CPosixUDPSocket::InitializeToBroadcast err 0x00002741\n");
}

TEST(LogTest, CutsALongLineAtItsCapacity)
{
    TestSupport::LogCapture capture;
    const std::string longText(5000, 'x');
    QVG::Log("%s", longText.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].size(), 1023u);
}

TEST(LogTest, LinesFromManyThreadsArriveWhole)
{
    TestSupport::LogCapture capture;
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i)
                QVG::Log("thread %d line %d end\n", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Read only after every join, so all 8 * 200 = 1600 lines must be there.
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind(" end\n"), line.size() - 5) << line;
}

#ifndef NDEBUG
TEST(LogDeathTest, ASinkThatLogsAborts)
{
    // The statement runs in a child process, so the sink it installs never replaces the one in
    // this process.
    EXPECT_DEATH(
        {
            QVG::SetLogSink([](const char*, void*) { QVG::Log("again\n"); }, nullptr);
            QVG::Log("first\n");
        },
        "tInSink");
}
#endif

} // namespace
