/*
 * Checks the session log on real files: where the daily file lies, how banners accumulate, how an
 * oversized file is shortened and which old file is removed. The fixture supplies two temporary
 * roots, a state root that receives the log and a user root that holds the performance file. A
 * test prepares the files, constructs a logger, which does its work on construction, and then
 * reads the daily file back through GetDailyFile. The last two tests need no files and check the
 * clock text and the layout of a single log line.
 */
#include "app/model/NSLogger.h"

#include <gtest/gtest.h>


namespace
{

class NSLoggerTest : public ::testing::Test
{
  protected:
    // TemporaryFile only picks an unused name and creates nothing, so SetUp has to make the
    // folders. TearDown removes them with their contents, because the member's own destructor
    // deletes a plain file and could not remove a filled folder.
    juce::TemporaryFile stateRoot{"state"};
    juce::TemporaryFile userRoot{"user"};

    void SetUp() override
    {
        ASSERT_TRUE(stateRoot.getFile().createDirectory());
        ASSERT_TRUE(userRoot.getFile().createDirectory());
    }
    void TearDown() override
    {
        stateRoot.getFile().deleteRecursively();
        userRoot.getFile().deleteRecursively();
    }

    juce::File Today() const
    {
        return NSLogger::GetDailyFile("Zorvane", stateRoot.getFile(), juce::Time::getCurrentTime());
    }
};

TEST_F(NSLoggerTest, NamesTheDailyFileAfterTheLocalDate)
{
    const juce::Time date(2017, 6, 28, 9, 5); // months count from 0: 28 July
    const juce::File file = NSLogger::GetDailyFile("Zorvane", juce::File("/state"), date);
    EXPECT_EQ(file.getFullPathName(), "/state/Zorvane/Log/20170728.txt");
}

TEST_F(NSLoggerTest, TwoStartsAppendTheirBannersToOneFile)
{
    {
        NSLogger first("Zorvane", stateRoot.getFile(), userRoot.getFile());
    }
    {
        // The first logger's scope has ended by now, so this covers two runs one after the other
        // and not two loggers open at once.
        NSLogger second("Zorvane", stateRoot.getFile(), userRoot.getFile());
    }
    const juce::String text = Today().loadFileAsString();
    int banners = 0;
    // The search resumes one character past the last hit, so each banner counts once; -1 ends the
    // loop.
    for (int at = text.indexOf("NEW SESSION: "); at >= 0; at = text.indexOf(at + 1, "NEW SESSION: "))
        ++banners;
    EXPECT_EQ(banners, 2);
    EXPECT_TRUE(text.contains("====================\r\nNEW SESSION: "));
}

TEST_F(NSLoggerTest, CutsAnOlderLargeFileToItsLast128KiB)
{
    const juce::File file = Today();
    ASSERT_TRUE(file.create().wasOk());
    juce::String old;
    // The lines are plain ASCII, so characters and bytes agree, and 200 KiB is well above the
    // limit.
    for (int line = 0; old.length() < 200 * 1024; ++line)
        old << "9:05:07:1234.567> line " << line << "\r\n";
    ASSERT_TRUE(file.replaceWithText(old));

    NSLogger logger("Zorvane", stateRoot.getFile(), userRoot.getFile());
    const juce::String kept = file.loadFileAsString();
    const int bannerAt = kept.indexOf("NEW SESSION: ");
    ASSERT_GT(bannerAt, 0);
    // The old part is a whole-line tail of the old file, at most 128 KiB long.
    const juce::String oldPart = kept.substring(0, kept.indexOf("\r\n*****"));
    EXPECT_TRUE(old.endsWith(oldPart));
    EXPECT_LE(oldPart.length(), NSLogger::kMaximumInitialFileSize);
    EXPECT_GT(oldPart.length(), NSLogger::kMaximumInitialFileSize - 64);
    EXPECT_TRUE(oldPart.trimStart().startsWith("9:05:07:")); // cut at a line break
}

TEST_F(NSLoggerTest, DeletesTheStalePerformanceFileAndToleratesItsAbsence)
{
    const juce::File stale = userRoot.getFile().getChildFile("Zorvane/Log/perfCounters.txt");
    ASSERT_TRUE(stale.create().wasOk());
    {
        NSLogger logger("Zorvane", stateRoot.getFile(), userRoot.getFile());
    }
    EXPECT_FALSE(stale.exists());
    NSLogger again("Zorvane", stateRoot.getFile(), userRoot.getFile());
    EXPECT_TRUE(Today().existsAsFile());
}

TEST(LogClockTest, HoursHaveNoLeadingZeroMinutesAndSecondsTwoDigits)
{
    EXPECT_EQ(FormatLogClock(juce::Time(2026, 0, 2, 9, 5, 7)), "9:05:07");
    EXPECT_EQ(FormatLogClock(juce::Time(2026, 0, 2, 14, 30, 59)), "14:30:59");
    EXPECT_EQ(FormatLogClock(juce::Time(2026, 0, 2, 0, 0, 0)), "0:00:00");
}

TEST(LogTimestampedTest, WritesClockCounterAndMessageToTheCurrentLogger)
{
    struct Collector : juce::Logger
    {
        juce::StringArray lines;
        void logMessage(const juce::String& message) override { lines.add(message); }
    } collector;
    juce::Logger::setCurrentLogger(&collector);
    LogTimestamped("Morvik::SelectDevice Rec 1");
    // The collector lives on the stack and the logger pointer does not own it, so it is detached
    // before the first ASSERT could leave the function.
    juce::Logger::setCurrentLogger(nullptr);

    ASSERT_EQ(collector.lines.size(), 1);
    const juce::String line = collector.lines[0];
    // "H:MM:SS:<counter with three decimals>> message"
    const juce::String clock = line.upToFirstOccurrenceOf(":", false, false);
    EXPECT_TRUE(clock.containsOnly("0123456789"));
    // Three cuts remove hours, minutes and seconds: "9:05:07:1234.567> text" becomes "1234.567>
    // text", and the cut at "> " leaves "1234.567".
    const juce::String counter = line.fromFirstOccurrenceOf(":", false, false)
                                     .fromFirstOccurrenceOf(":", false, false)
                                     .fromFirstOccurrenceOf(":", false, false)
                                     .upToFirstOccurrenceOf("> ", false, false);
    EXPECT_TRUE(counter.containsOnly("0123456789."));
    EXPECT_EQ(counter.fromLastOccurrenceOf(".", false, false).length(), 3);
    EXPECT_TRUE(line.endsWith("> Morvik::SelectDevice Rec 1"));
}

} // namespace
