/*
 * Fixes how recorder parameters are translated: numbers to pages, decibels and milliseconds to
 * 16-bit values, and seconds, clock times, state codes and log texts to strings. Most tests
 * compare literal values at and just beyond the limits, while the two scaled parameters are also
 * sent through encoder and decoder for each whole step of their range. The tests share no data.
 * Those for the recorder clock use a fixture that sets a known time zone first, since their
 * results depend on local time.
 */
#include "app/model/RecorderParameters.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace RecorderParameters;

TEST(RecorderParametersTest, EveryNumberLivesOnThePageOfItsHighByte)
{
    struct Case
    {
        uint16_t number;
        bool onAPage;
        // Compared only if onAPage is true; the other rows carry Status as a filler.
        Page page;
    };
    // Several rows sit on both sides of a limit: 0xB3FF is the last number of its high byte and
    // 0xB400 the first of the next, and kMeterLevel + 23 is the last channel's meter while + 24
    // belongs to no page.
    const Case cases[] = {
        {kClockSource, true, Page::Settings},  {kMADIInputAssignment + 2, true, Page::Settings},
        {0xB3FF, true, Page::Settings},        {kDeleteFile, true, Page::Files},
        {kFader + 23, true, Page::Controllers}, {kMeterLevel, true, Page::Meters},
        {kMeterLevel + 23, true, Page::Meters}, {kMeterLevel + 24, false, Page::Status},
        {kDeviceErrors, true, Page::Status},   {0xB400, false, Page::Status},
        {0xA000, false, Page::Status},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String::toHexString(c.number).toStdString());
        Page page = Page::Status;
        EXPECT_EQ(PageOfParameter(c.number, page), c.onAPage);
        if (c.onAPage)
        {
            EXPECT_EQ(page, c.page);
        }
    }
}

TEST(RecorderParametersTest, IntegerOfTextReadsTheLeadingNumberAndSaturates)
{
    struct Case
    {
        const char* text;
        int value;
    };
    // Leading spaces and one sign are accepted, and reading stops at the first character that is
    // no digit. In "- 5" the space follows the sign directly, so no digit is read and the result
    // is 0. The exact limits of int stand beside twenty-digit texts, which must stop at the limit
    // and not wrap round.
    const Case cases[] = {
        {"24 Ch", 24},      {"  -12x", -12},     {"+7", 7},   {"", 0},         {"Stereo", 0},
        {"0", 0},           {"- 5", 0},          {"2147483647", std::numeric_limits<int>::max()},
        {"99999999999999999999", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"-99999999999999999999", std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IntegerOfText(c.text), c.value);
    }
}

TEST(RecorderParametersTest, FormatsSecondsAsHoursMinutesSeconds)
{
    EXPECT_EQ(FormatSecondsAsTime(0), "00:00:00");
    // 3725 is 1 * 3600 + 2 * 60 + 5.
    EXPECT_EQ(FormatSecondsAsTime(3725), "01:02:05");
    EXPECT_EQ(FormatSecondsAsTime(123 * 3600 + 59), "123:00:59"); // hours are not wrapped
    EXPECT_EQ(FormatSecondsAsTime(-5), "00:00:00");
}

TEST(RecorderParametersTest, OutputAttenuationCommandsAndReports)
{
    EXPECT_EQ(EncodeOutputAttenuation(0), 65535);
    EXPECT_EQ(EncodeOutputAttenuation(5), 65535); // limited to 0 dB
    // The range from -30 to 0 dB is spread over 0 to 65535: (-15 + 30) / 30 * 65535 is 32767.5,
    // and the fraction is dropped.
    EXPECT_EQ(EncodeOutputAttenuation(-15), 32767);
    EXPECT_EQ(EncodeOutputAttenuation(-30), 0);
    EXPECT_EQ(EncodeOutputAttenuation(-40), 0);
    EXPECT_EQ(DecodeOutputAttenuation(65535), 0);
    EXPECT_EQ(DecodeOutputAttenuation(0), -30);
    EXPECT_EQ(DecodeOutputAttenuation(32767), -15);
    // Encoding drops a fraction, so decoding must return to the nearest decibel; the loop proves
    // it for each step.
    for (int dB = -30; dB <= 0; ++dB)
        EXPECT_EQ(DecodeOutputAttenuation(EncodeOutputAttenuation(dB)), dB) << dB;
}

TEST(RecorderParametersTest, MIDIOffsetReadsBackWhatWasSent)
{
    EXPECT_EQ(EncodeMIDIOffset(0), 32767);
    // (500 + 1000) / 2000 * 65535 is 49151.25, sent as 49151. Reading that back gives about
    // 499.99, which has to be rounded. Offsets beyond 1000 ms either way are limited, as the next
    // two lines show.
    EXPECT_EQ(EncodeMIDIOffset(500), 49151);
    EXPECT_EQ(EncodeMIDIOffset(1200), 65535);
    EXPECT_EQ(EncodeMIDIOffset(-1200), 0);
    EXPECT_EQ(DecodeMIDIOffset(32767), 0);
    EXPECT_EQ(DecodeMIDIOffset(0), -1000);
    EXPECT_EQ(DecodeMIDIOffset(65535), 1000);
    EXPECT_EQ(DecodeMIDIOffset(49151), 500); // truncation would read 499
    for (int ms = -1000; ms <= 1000; ++ms)
        ASSERT_EQ(DecodeMIDIOffset(EncodeMIDIOffset(ms)), ms) << ms;
}

/** Runs a test body under a time zone with daylight saving. */
class RecorderClockTest : public ::testing::Test
{
  protected:
    // In this POSIX notation the sign is reversed, so CET-1 is one hour ahead of UTC. Summer time
    // runs from the last Sunday in March to the last Sunday in October.
    ScopedTimeZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(RecorderClockTest, DateAndTimeGoOutAsSixFieldsWithoutLeadingZeros)
{
    EXPECT_EQ(FormatRecorderDateTime(juce::Time(2017, 6, 28, 9, 5, 0, 0, true)), "17:7:28:9:5:0");
    EXPECT_EQ(FormatRecorderDateTime(juce::Time(2026, 11, 19, 23, 59, 58, 0, true)), "26:12:19:23:59:58");
}

TEST_F(RecorderClockTest, TheRecorderClockReadsAsLocalTimeInSummerAndWinter)
{
    juce::int64 summer = 0;
    ASSERT_TRUE(ParseRecorderClock("17:7:28:9:5:0", summer));
    // The expected time is built in UTC, as the final false says, so a mistake in the local
    // conversion cannot cancel itself out: 9:05 less two hours is 7:05.
    EXPECT_EQ(summer, juce::Time(2017, 6, 28, 7, 5, 0, 0, false).toMilliseconds()); // CEST is UTC+2
    juce::int64 winter = 0;
    ASSERT_TRUE(ParseRecorderClock("17:1:28:9:5:0", winter));
    EXPECT_EQ(winter, juce::Time(2017, 0, 28, 8, 5, 0, 0, false).toMilliseconds()); // CET is UTC+1
}

TEST_F(RecorderClockTest, AClockTextWithoutSixFieldsChangesNothing)
{
    // A recognisable value shows that a failed parse leaves the output alone, with one field too
    // few, one too many or none.
    juce::int64 stored = 1234;
    EXPECT_FALSE(ParseRecorderClock("17:7:28:9:5", stored));
    EXPECT_FALSE(ParseRecorderClock("17:7:28:9:5:0:1", stored));
    EXPECT_FALSE(ParseRecorderClock("", stored));
    EXPECT_EQ(stored, 1234);
}

TEST(RecorderParametersTest, FixedTextsOfStatesAndSources)
{
    // The index is the state number. States 0 and 1 share a text, and from 7 on the text is empty.
    const char* const transport[] = {"Stop", "Stop", "Preparing Playback", "Preparing Recording",
                                     "Playing", "Paused", "Recording", "", "", "", "", ""};
    for (int state = 0; state < 12; ++state)
        EXPECT_EQ(TransportStateText(state), transport[state]) << state;
    EXPECT_EQ(TransportStateText(-1), "");
    EXPECT_EQ(PreRecordStateText(1), "Preloaded");
    EXPECT_EQ(PreRecordStateText(2), "Prerecording ON");
    EXPECT_EQ(PreRecordStateText(3), "Starting Prerecording");
    EXPECT_EQ(PreRecordStateText(4), "Starting Preload");
    EXPECT_EQ(PreRecordStateText(0), "");
    EXPECT_EQ(PreRecordStateText(5), "");
    EXPECT_EQ(ClockSourceName(0), "Internal Clock");
    EXPECT_EQ(ClockSourceName(1), "Wordclock");
    EXPECT_EQ(ClockSourceName(2), "Digital I/O");
    EXPECT_EQ(ClockSourceName(3), "PTP");
    // An unknown clock source gives "?", whereas unknown transport and pre-record states give an
    // empty text.
    EXPECT_EQ(ClockSourceName(4), "?");
    EXPECT_EQ(ClockSourceName(-1), "?");
}

TEST(RecorderParametersTest, OnlyFormatCodesChangeTheFormatStatus)
{
    EXPECT_EQ(FormatStatusAfter(eOPS_FormatStarted, 0), 1);
    EXPECT_EQ(FormatStatusAfter(eOPS_FormatFailed, 1), 2);
    EXPECT_EQ(FormatStatusAfter(eOPS_FormatSuccessful, 1), 3);
    // The second argument is the status so far, and a code that does not concern formatting hands
    // it back unchanged, here 3.
    EXPECT_EQ(FormatStatusAfter(eOPS_GeneralStarted, 3), 3);
    EXPECT_EQ(FormatStatusAfter(eOPS_PlaylistLoadingFailed, 2), 2);
    EXPECT_EQ(FormatStatusAfter(0, 2), 2);
}

TEST(RecorderParametersTest, LogTextsHaveNoControlCharacters)
{
    // Each control character becomes one "?", so the length is kept. Of the escape sequence only
    // its first character is replaced, and the printable "[2J" remains.
    EXPECT_EQ(PrintableForLog("Song\n1\t\x1b[2J"), "Song?1??[2J");
    EXPECT_EQ(PrintableForLog(juce::String::fromUTF8("Caf\xc3\xa9")), juce::String::fromUTF8("Caf\xc3\xa9"));
    // 0x85 is a control character above the ASCII range, while the accented letter in the line
    // before must survive; a plain ASCII test would get one of the two wrong.
    EXPECT_EQ(PrintableForLog(juce::String::charToString(0x85)), "?");
}

} // namespace
