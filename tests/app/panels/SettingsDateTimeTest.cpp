/*
 * Checks the date and time row, which shows the recorder's clock in six text fields and sends an
 * edited time as local time. The fixture sets a time zone with daylight saving, puts the row in a
 * window so that its fields can take the focus, and offers helpers that type values and read back
 * the red marks and the sent texts. Valid input must send once and clear the marks, while wrong
 * input must mark the field at fault and send nothing. The last test calls
 * SettingsInput::CheckDate directly, without a row.
 */
#include "app/panels/SettingsInput.h"
#include "app/panels/VI_TextRows.h"
#include "tests/app/panels/SettingsTestSupport.h"

namespace
{
// A POSIX time zone rule, in which the minus sign means east of Greenwich: UTC+1 in winter and
// UTC+2 in summer. Summer time runs from the last Sunday in March at 2:00 to the last Sunday in
// October at 3:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

class SettingsDateTimeTest : public SettingsRowTest
{
  protected:
    SettingsDateTimeTest()
    {
        ShowInWindow();
        row = &Add(new VI_CurrentDateTime(host.model));
    }

    /** Types the six values (empty strings leave a field empty) and presses
        Return in the last one touched. */
    void Enter(const std::array<const char*, 6>& values)
    {
        for (size_t i = 0; i < 6; ++i)
        {
            auto& field = row->fields[i];
            // A field that already shows the wanted value is not touched, so a call types only
            // what differs from the fields as they stand.
            if (field.getText() == values[i])
                continue;
            field.grabKeyboardFocus();
            Type(field, values[i]);
            Settle(20);
        }
        // Return goes to the seconds field in each call, even if its value was skipped above.
        row->fields[5].grabKeyboardFocus();
        Settle(20);
        row->fields[5].keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        Settle();
    }

    // True marks a field with a red outline. An array of all false, as in the comparisons with an
    // empty initialiser, means that no field is marked.
    std::array<bool, 6> RedFields()
    {
        std::array<bool, 6> red{};
        for (size_t i = 0; i < 6; ++i)
            red[i] = row->fields[i].findColour(juce::TextEditor::outlineColourId) == juce::Colours::red;
        return red;
    }

    // Only the date and time commands, in the order they were sent.
    std::vector<juce::String> SentTexts()
    {
        std::vector<juce::String> texts;
        for (const auto& c : host.sink.Of(RecorderParameters::kDateTime))
            texts.push_back(c.text);
        return texts;
    }

    void ShowRecorderTime(int year, int month, int day, int hours, int minutes, int seconds)
    {
        // juce::Time counts months from 0, and the last argument makes it read the values as local
        // time. The state holds the result as milliseconds since 1970 in UTC.
        const juce::Time time(year, month - 1, day, hours, minutes, seconds, 0, true);
        Write([&](MorvikState& s) { s.recorderTime = time.toMilliseconds(); });
        row->Refresh();
    }

    // Members are set up before the constructor body runs, so the zone is already in force when
    // the row is created there.
    ScopedTimeZone zone{kCentralEurope};
    VI_CurrentDateTime* row = nullptr;
};
} // namespace

TEST_F(SettingsDateTimeTest, RefreshShowsTheRecorderClockInLocalTimeSummerAndWinter)
{
    struct Case
    {
        const char* name;
        juce::int64 utcSeconds;
        std::array<const char*, 6> shown;
    };
    // 1500000000 is 02:40:00 UTC on 14 July 2017 and shows as 4:40. 1510000000 is 20:26:40 UTC on
    // 6 November and shows as 21:26. The offset must follow the date shown, not today's.
    const Case cases[] = {
        {"summer, UTC+2", 1500000000, {"2017", "7", "14", "4", "40", "0"}},
        {"winter, UTC+1", 1510000000, {"2017", "11", "6", "21", "26", "40"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Write([&](MorvikState& s) { s.recorderTime = c.utcSeconds * 1000; });
        row->Refresh();
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(row->fields[i].getText(), c.shown[i]) << i;
    }
    EXPECT_TRUE(host.sink.commands.empty());
}

TEST_F(SettingsDateTimeTest, AValidEditIsSentAsLocalTime)
{
    ShowRecorderTime(2020, 1, 1, 0, 0, 0);
    Enter({"2017", "7", "28", "9", "5", "0"});
    // The year is sent with two digits, and no part is padded with zeros.
    EXPECT_EQ(SentTexts(), std::vector<juce::String>{"17:7:28:9:5:0"});
    EXPECT_EQ(RedFields(), (std::array<bool, 6>{}));
    EXPECT_FALSE(row->edited);
    // Winter time too.
    host.sink.commands.clear();
    Enter({"2019", "12", "24", "18", "30", "15"});
    EXPECT_EQ(SentTexts(), std::vector<juce::String>{"19:12:24:18:30:15"});
}

// Each case has one wrong value and must mark that field alone. A day that its month does not have
// is the day's error, and a time skipped in spring is the hour's.
TEST_F(SettingsDateTimeTest, WrongFieldsTurnRedAndNothingIsSent)
{
    struct Case
    {
        const char* name;
        std::array<const char*, 6> values;
        std::array<bool, 6> red;
    };
    const Case cases[] = {
        {"year 1999", {"1999", "7", "28", "9", "5", "0"}, {true, false, false, false, false, false}},
        {"year 2100", {"2100", "7", "28", "9", "5", "0"}, {true, false, false, false, false, false}},
        {"month 13", {"2017", "13", "28", "9", "5", "0"}, {false, true, false, false, false, false}},
        {"day 0", {"2017", "7", "0", "9", "5", "0"}, {false, false, true, false, false, false}},
        {"hours 24", {"2017", "7", "28", "24", "5", "0"}, {false, false, false, true, false, false}},
        {"minutes 60", {"2017", "7", "28", "9", "60", "0"}, {false, false, false, false, true, false}},
        {"empty month", {"2017", "", "28", "9", "5", "0"}, {false, true, false, false, false, false}},
        {"31 April", {"2017", "4", "31", "9", "5", "0"}, {false, false, true, false, false, false}},
        {"29 February 2019", {"2019", "2", "29", "9", "5", "0"}, {false, false, true, false, false, false}},
        {"spring-forward gap", {"2019", "3", "31", "2", "30", "0"}, {false, false, false, true, false, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // After the first case the row is still edited, and typed fields can keep their text
        // through a refresh. This does no harm, because Enter types each value that differs.
        ShowRecorderTime(2020, 1, 1, 0, 0, 0);
        host.sink.commands.clear();
        Enter(c.values);
        EXPECT_EQ(RedFields(), c.red);
        EXPECT_TRUE(SentTexts().empty());
        EXPECT_TRUE(row->edited);
    }
    row->setSize(1000, row->getHeight());
    Snapshot::Take(*row, "VI_CurrentDateTime", "invalid");
    // Corrected, the next Return sends and clears the marks.
    Enter({"2019", "3", "31", "3", "30", "0"});
    EXPECT_EQ(SentTexts(), std::vector<juce::String>{"19:3:31:3:30:0"});
    EXPECT_EQ(RedFields(), (std::array<bool, 6>{}));
}

TEST_F(SettingsDateTimeTest, EmptyHoursCountAsZeroAndLeavingWithoutTypingSendsNothing)
{
    ShowRecorderTime(2020, 1, 1, 0, 0, 0);
    row->fields[2].grabKeyboardFocus();
    elsewhere.grabKeyboardFocus();
    Settle();
    EXPECT_TRUE(host.sink.commands.empty());
    // The hours field shows "0" beforehand, so Enter really empties it. Unlike an empty month,
    // this is accepted.
    Enter({"2018", "5", "6", "", "7", "8"});
    EXPECT_EQ(SentTexts(), std::vector<juce::String>{"18:5:6:0:7:8"});
}

TEST_F(SettingsDateTimeTest, TypedFieldsSurviveARefreshAndSystemTimeAlwaysSends)
{
    ShowRecorderTime(2020, 1, 1, 0, 0, 0);
    row->fields[0].grabKeyboardFocus();
    // A year that would be refused on Return. The system time button has to replace it without
    // checking it.
    Type(row->fields[0], "1999");
    Settle();
    ShowRecorderTime(2021, 2, 2, 2, 2, 2);
    EXPECT_EQ(row->fields[0].getText(), "1999");
    row->systemTimeButton.triggerClick();
    Settle();
    // Only the number of commands is checked, since the text depends on when the test runs.
    ASSERT_EQ(SentTexts().size(), 1u);
    EXPECT_FALSE(row->edited);
    EXPECT_EQ(RedFields(), (std::array<bool, 6>{}));
    EXPECT_EQ(row->fields[0].getText(), juce::String(juce::Time::getCurrentTime().getYear()));
}

TEST(SettingsInputDateTest, RoundTripUnderADaylightSavingRule)
{
    const ScopedTimeZone zone(kCentralEurope);
    // The autumn hour that happens twice exists.
    const auto autumn = SettingsInput::CheckDate({2019, 10, 27, 2, 30, 0});
    EXPECT_TRUE(autumn.time.has_value());
    // 2:00:00 is the first second that is skipped. In the result true means a good field, the
    // opposite of RedFields, so only hours is false.
    const auto gap = SettingsInput::CheckDate({2019, 3, 31, 2, 0, 0});
    EXPECT_FALSE(gap.time.has_value());
    EXPECT_FALSE(gap.hours);
    EXPECT_TRUE(gap.day);
    const auto leap = SettingsInput::CheckDate({2020, 2, 29, 12, 0, 0});
    ASSERT_TRUE(leap.time.has_value());
    // Noon at UTC+1 is 11:00 UTC. The cast comes before the multiplication because the product
    // does not fit in 32 bits.
    EXPECT_EQ(leap.time->toMilliseconds(), juce::int64(1582974000) * 1000);
}
