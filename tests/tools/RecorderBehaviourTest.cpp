/*
 * Feeds commands and clock times to the simulated recorder and checks the reports that come back.
 * The tests pass in the time as plain milliseconds, so nothing here waits and the results do not
 * depend on the machine's speed. A command goes through Handle, which accepts or rejects it and
 * returns its direct reports; Tick then moves time on and returns what has become due. The
 * recorder keeps state between calls, so the order of calls within a test matters, and Find picks
 * a report out of a result by its number.
 */
#include "tests/tools/RecorderReports.h"
#include "tools/recorder/RecorderBehaviour.h"

#include <gtest/gtest.h>

namespace
{

using namespace RecorderStandIn;

// Gives the text a default, so selector and modifier commands can be written without one.
Command Cmd(int input, uint16_t number, Kind kind, uint16_t value, std::string text = {})
{
    return Command{input, number, kind, value, std::move(text)};
}

using RecorderTestSupport::Find;

TEST(RecorderBehaviourTest, RejectsUnknownNumbersWrongKindsAndWrongInputs)
{
    RecorderBehaviour recorder({});
    struct Case
    {
        Command command;
        const char* reason;
    };
    // The reasons separate three checks. Number 0xB000 exists on input 4 as a selector: sent as
    // text it has the wrong kind, and sent on input 3 it has the wrong input. A number that takes
    // no command is reported as unknown.
    const Case cases[] = {
        {Cmd(4, 0xB0FF, Kind::Selector, 1), "unknown number"},
        {Cmd(0, 0xF000, Kind::Text, 0, "x"), "unknown number"}, // a report, not a command
        {Cmd(1, 0xE000, Kind::Modifier, 5), "unknown number"},
        {Cmd(4, 0xB000, Kind::Text, 0, "1"), "wrong kind, expected selector"},
        {Cmd(2, 0xD070, Kind::Selector, 5), "wrong kind, expected modifier"},
        {Cmd(3, 0xB000, Kind::Selector, 1), "wrong input, expected #4"},
        {Cmd(2, 0xB300, Kind::Selector, 1), "unknown number"}, // no MADI on this recorder
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const Outcome outcome = recorder.Handle(c.command, 1000);
        EXPECT_FALSE(outcome.accepted);
        EXPECT_EQ(outcome.reason, c.reason);
        // A rejected command must leave nothing to report, or a client would take the value as
        // changed.
        EXPECT_TRUE(outcome.reports.empty());
    }
}

TEST(RecorderBehaviourTest, ReportsStoredValuesBackWithTheirItemTexts)
{
    RecorderBehaviour recorder({});
    Outcome clock = recorder.Handle(Cmd(4, 0xB000, Kind::Selector, 1), 1000);
    ASSERT_TRUE(clock.accepted);
    ASSERT_EQ(clock.reports.size(), 1u);
    EXPECT_EQ(clock.reports[0].value, 1);
    // The selector's stored value 1 comes back together with the text of its item.
    EXPECT_EQ(clock.reports[0].text, "Wordclock");
    // 51000 does not fit a signed 16-bit value, so this also checks that large modifier values
    // come back unchanged.
    Outcome fader = recorder.Handle(Cmd(2, 0xD075, Kind::Modifier, 51000), 1000);
    ASSERT_EQ(fader.reports.size(), 1u);
    EXPECT_EQ(fader.reports[0].kind, Kind::Modifier);
    EXPECT_EQ(fader.reports[0].value, 51000);
    Outcome ip = recorder.Handle(Cmd(4, 0xB004, Kind::Text, 0, "10.0.0.7"), 1000);
    EXPECT_EQ(ip.reports[0].text, "10.0.0.7");
}

TEST(RecorderBehaviourTest, TransportKeysRunThePositionOnTheClock)
{
    RecorderBehaviour recorder({});
    const Outcome play = recorder.Handle(Cmd(2, 0xD000, Kind::Selector, 4), 10000);
    ASSERT_NE(Find(play.reports, 0xF010), nullptr);
    EXPECT_EQ(Find(play.reports, 0xF010)->text, "4");
    const std::vector<Report> later = recorder.Tick(12500);
    // 2500 ms after play the position is 2, as it counts whole seconds. The remaining time follows
    // from it: 185 - 2 = 183.
    EXPECT_EQ(recorder.GetPosition(), 2);
    ASSERT_NE(Find(later, 0xF007), nullptr);
    EXPECT_EQ(Find(later, 0xF006)->text, "183"); // 185 s song

    // The key and the reported state use different codes: key 4 reports "4", key 3 reports "0" and
    // key 5 reports "6".
    const Outcome stop = recorder.Handle(Cmd(2, 0xD000, Kind::Selector, 3), 13000);
    EXPECT_EQ(Find(stop.reports, 0xF010)->text, "0");
    recorder.Tick(20000);
    // The position is still that of the last Tick before the stop, although 3000 ms lay between
    // play and stop, and the later Tick does not move it.
    EXPECT_EQ(recorder.GetPosition(), 2);
    EXPECT_EQ(Find(recorder.Handle(Cmd(2, 0xD000, Kind::Selector, 5), 20000).reports, 0xF010)->text, "6");
    EXPECT_FALSE(recorder.Handle(Cmd(2, 0xD000, Kind::Selector, 9), 20000).accepted);
}

TEST(RecorderBehaviourTest, LocateLoopsTogglesAndErrors)
{
    RecorderBehaviour recorder({});
    // A locate works while stopped and reports both times at once: 95 seconds in and 185 - 95 = 90
    // left.
    const Outcome locate = recorder.Handle(Cmd(2, 0xD001, Kind::Text, 0, "95"), 1000);
    EXPECT_EQ(Find(locate.reports, 0xF007)->text, "95");
    EXPECT_EQ(Find(locate.reports, 0xF006)->text, "90");
    EXPECT_EQ(recorder.Handle(Cmd(2, 0xD001, Kind::Text, 0, "9999"), 1000).reports[0].text, "185"); // clamped
    EXPECT_EQ(Find(recorder.Handle(Cmd(2, 0xD003, Kind::Text, 0, "120"), 1000).reports, 0xF009)->text, "120");

    // The same command is sent twice and gives 1, then 0. The command's value 2 asks for a change
    // and is not itself stored.
    EXPECT_EQ(recorder.Handle(Cmd(2, 0xD013, Kind::Selector, 2), 1000).reports[0].value, 1);
    EXPECT_EQ(recorder.Handle(Cmd(2, 0xD013, Kind::Selector, 2), 1000).reports[0].value, 0);

    // A scripted report needs just the number and a text; the recorder supplies the kind. So
    // 0xF060 comes out as text, while "65535" for 0xE003 becomes a modifier value.
    const std::optional<Report> errors = recorder.ApplyScriptedReport(0xF060, "1A,2B,3C");
    ASSERT_TRUE(errors.has_value());
    EXPECT_EQ(errors->kind, Kind::Text);
    // The script sets what the recorder reports; acknowledging removes codes.
    EXPECT_EQ(recorder.Handle(Cmd(0, 0xF060, Kind::Text, 0, "2B"), 1000).reports[0].text, "1A,3C");
    // "[ALL]" clears whatever is left, here "1A,3C", and the empty list is still reported so that
    // a client can clear its display.
    EXPECT_EQ(recorder.Handle(Cmd(0, 0xF060, Kind::Text, 0, "[ALL]"), 1000).reports[0].text, "");
    const std::optional<Report> meter = recorder.ApplyScriptedReport(0xE003, "65535");
    ASSERT_TRUE(meter.has_value());
    EXPECT_EQ(meter->kind, Kind::Modifier);
    EXPECT_EQ(meter->value, 65535);
    // A number the recorder does not know gives an empty optional, not a report with a made-up
    // kind.
    EXPECT_FALSE(recorder.ApplyScriptedReport(0x1234, "1").has_value());
}

TEST(RecorderBehaviourTest, OperationsReportStartedThenTheirEnd)
{
    RecorderBehaviour recorder({});
    // With the default options the format lasts 1000 ms: started at 5000, it reports nothing at
    // 5500 and its end at 6000.
    const Outcome format = recorder.Handle(Cmd(4, 0xB210, Kind::Selector, 0), 5000);
    EXPECT_EQ(Find(format.reports, 0xF050)->text, "1");
    EXPECT_EQ(Find(recorder.Tick(5500), 0xF050), nullptr);
    const std::vector<Report> done = recorder.Tick(6000);
    ASSERT_NE(Find(done, 0xF050), nullptr);
    EXPECT_EQ(Find(done, 0xF050)->text, "3");
    const Outcome save = recorder.Handle(Cmd(4, 0xB211, Kind::Selector, 0), 7000);
    // The save's codes are the format's plus 256: 1 becomes 257 at the start and 3 becomes 259 at
    // the end.
    EXPECT_EQ(Find(save.reports, 0xF050)->text, "257");
    EXPECT_EQ(Find(recorder.Tick(8000), 0xF050)->text, "259");
}

TEST(RecorderBehaviourTest, MetersComeAtTheirRateBelowFullScale)
{
    RecorderBehaviour::Options options;
    options.meterHz = 10;
    RecorderBehaviour recorder(options);
    size_t meterReports = 0;
    // Ticks come every 10 ms, ten times as often as the meters are due. The first Tick already
    // reports, so the due times are 1000, 1100 and so on up to 2000: 11 rounds of 24 meters, 264
    // reports.
    for (uint64_t now = 1000; now <= 2000; now += 10)
        for (const Report& report : recorder.Tick(now))
            if ((report.number & 0xFF00) == 0xE000)
            {
                // The mask keeps the high byte, which counts the meter numbers and leaves out
                // other reports such as the clock.
                ++meterReports;
                EXPECT_LT(report.value, 65535);
            }
    EXPECT_EQ(meterReports, 24u * 11u); // every 100 ms from 1000 to 2000
    RecorderBehaviour::Options off;
    // A rate of 0 switches the meters off. The first Tick is then empty, which also shows that
    // nothing else is due at that moment.
    off.meterHz = 0;
    RecorderBehaviour quiet(off);
    EXPECT_TRUE(quiet.Tick(5000).empty());
}

TEST(RecorderBehaviourTest, AResendCoversOnlyTheInputsParameters)
{
    RecorderBehaviour recorder({});
    const std::vector<Report> settings = recorder.AllValues(4);
    for (const Report& report : settings)
        EXPECT_EQ(RecorderBehaviour::InputOfNumber(report.number), 4);
    EXPECT_NE(Find(settings, 0xB102), nullptr);
    const std::vector<Report> status = recorder.AllValues(0);
    EXPECT_EQ(Find(status, 0xF010)->text, "0");
    // Input 1 carries the meters. They have no stored value to send again, so this is empty even
    // though AllParameters lists them.
    EXPECT_TRUE(recorder.AllValues(1).empty());
}

// AllParameters is the wider set: it includes commands without a stored value and the meters,
// which AllValues leaves out. The table picks examples from the five inputs, among them the first
// and last meter, 0xE000 and 0xE017.
TEST(RecorderBehaviourTest, EveryNumberItTakesIsAParameterOfItsInputCommandsAndMetersToo)
{
    RecorderBehaviour recorder({});
    struct Case
    {
        int input;
        uint16_t number;
        Kind kind;
    };
    const Case cases[] = {
        {0, 0xF060, Kind::Text},     {0, 0xF010, Kind::Text},     {1, 0xE000, Kind::Modifier},
        {1, 0xE017, Kind::Modifier}, {2, 0xD000, Kind::Selector}, {2, 0xD001, Kind::Text},
        {2, 0xD003, Kind::Text},     {2, 0xD088, Kind::Selector}, {3, 0xC003, Kind::Selector},
        {3, 0xC010, Kind::Selector}, {4, 0xB210, Kind::Selector}, {4, 0xB002, Kind::Text},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        const std::vector<Report> parameters = recorder.AllParameters(c.input);
        const Report* parameter = Find(parameters, c.number);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->kind, c.kind);
    }
    // Checks both directions for inputs 0 to 4: a value that is resent must also be a known
    // parameter, and a listed parameter must belong to the input it was asked for.
    for (int input = 0; input < 5; ++input)
    {
        const std::vector<Report> parameters = recorder.AllParameters(input);
        for (const Report& value : recorder.AllValues(input))
            EXPECT_NE(Find(parameters, value.number), nullptr) << value.number;
        for (const Report& parameter : parameters)
            EXPECT_EQ(RecorderBehaviour::InputOfNumber(parameter.number), input) << parameter.number;
    }
}

TEST(RecorderBehaviourTest, LogLinesNameInputSourceNumberKindAndValue)
{
    EXPECT_EQ(RecorderBehaviour::DescribeCommand(Cmd(2, 0xD000, Kind::Selector, 4), "0E:0002:00000001:0000#2"),
              "input #2, 0E:0002:00000001:0000#2, 0xD000, selector, 4");
    // The line break inside the text becomes a question mark, so one command stays on one log
    // line.
    EXPECT_EQ(RecorderBehaviour::DescribeCommand(Cmd(3, 0xB004, Kind::Text, 0, "a\nb"), "src"),
              "input #3, src, 0xB004, text, \"a?b\"");
}

} // namespace

namespace
{

// Starts with 2 minutes left and records for 181 seconds, long enough to pass the point where the
// minutes would fall below zero.
TEST(RecorderBehaviourTest, RecordingCountsSecondsUpAndMinutesLeftDown)
{
    RecorderStandIn::RecorderBehaviour::Options options;
    options.meterHz = 0;
    options.minutesLeft = 2;
    RecorderStandIn::RecorderBehaviour recorder(options);
    EXPECT_EQ(recorder.AllValues(0).empty(), false);
    const RecorderStandIn::Report* left = nullptr;
    // The list is kept in a variable because left points into it; a pointer into a temporary
    // result would dangle after the loop.
    const std::vector<RecorderStandIn::Report> start = recorder.AllValues(0);
    for (const RecorderStandIn::Report& report : start)
        if (report.number == 0xF022)
            left = &report;
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->text, "2");
    // Recording starts at 1000, so a Tick at time t should report (t - 1000) / 1000 seconds.
    ASSERT_TRUE(recorder.Handle({2, 0xD000, RecorderStandIn::Kind::Selector, 5, {}}, 1000).accepted);
    std::vector<std::string> seconds, minutes;
    // The last Tick is at 182000, 181 seconds after the start. It passes 60, 120 and 180 seconds:
    // the first two lower the minutes to 1 and 0, and the third must report nothing.
    for (uint64_t now = 2000; now <= 1000 + 181 * 1000; now += 1000)
        for (const RecorderStandIn::Report& report : recorder.Tick(now))
        {
            if (report.number == 0xF021)
                seconds.push_back(report.text);
            if (report.number == 0xF022)
                minutes.push_back(report.text);
        }
    ASSERT_FALSE(seconds.empty());
    // The loop sees the reports from Tick alone, so the first one is 1.
    EXPECT_EQ(seconds.front(), "1");
    EXPECT_EQ(seconds.back(), "181");
    EXPECT_EQ(minutes, (std::vector<std::string>{"1", "0"})); // never below 0
}

} // namespace

namespace
{

// The time is configurable and a failure changes just the final code: "2" instead of "3", still at
// the end of the set time.
TEST(RecorderBehaviourTest, AFormatTakesItsTimeAndMayFail)
{
    struct Case
    {
        uint32_t milliseconds;
        bool fails;
        const char* end;
    };
    const Case cases[] = {{1000, false, "3"}, {2500, false, "3"}, {1000, true, "2"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.milliseconds);
        RecorderStandIn::RecorderBehaviour::Options options;
        options.meterHz = 0;
        options.formatMilliseconds = c.milliseconds;
        options.formatFails = c.fails;
        RecorderStandIn::RecorderBehaviour recorder(options);
        ASSERT_TRUE(recorder.Handle({4, 0xB210, RecorderStandIn::Kind::Selector, 0, {}}, 5000).accepted);
        // One millisecond early there must be no end report. For the 2500 ms case that means
        // nothing at 7499 and the end at 7500.
        EXPECT_EQ(Find(recorder.Tick(5000 + c.milliseconds - 1), 0xF050), nullptr);
        const std::vector<RecorderStandIn::Report> done = recorder.Tick(5000 + c.milliseconds);
        ASSERT_NE(Find(done, 0xF050), nullptr);
        EXPECT_EQ(Find(done, 0xF050)->text, c.end);
    }
}

} // namespace

namespace
{

TEST(RecorderBehaviourTest, MADISettingsOnlyWithTheOption)
{
    RecorderStandIn::RecorderBehaviour::Options options;
    options.meterHz = 0;
    RecorderStandIn::RecorderBehaviour without(options);
    // Without the option the numbers are not merely hidden from the listing; a command to one is
    // rejected too.
    EXPECT_FALSE(without.Handle({4, 0xB300, RecorderStandIn::Kind::Selector, 1, {}}, 1000).accepted);
    options.madi = true;
    RecorderStandIn::RecorderBehaviour with(options);
    const std::vector<RecorderStandIn::Report> values = with.AllValues(4);
    struct Case
    {
        uint16_t number, value;
    };
    // Checks starting values at several places in the MADI range, among them 0xB317 with value 7.
    for (const Case c : {Case{0xB300, 0}, Case{0xB317, 7}, Case{0xB323, 3}, Case{0xB332, 2}})
    {
        SCOPED_TRACE(c.number);
        const RecorderStandIn::Report* found = Find(values, c.number);
        if (found == nullptr) // checked before reading: no null path for the optimiser
        {
            ADD_FAILURE() << "no value";
            continue;
        }
        EXPECT_EQ(found->value, c.value);
    }
    // 0xB318 directly follows 0xB317 and must have no value, so the group ends there.
    EXPECT_EQ(Find(values, 0xB318), nullptr);
    const RecorderStandIn::Outcome routed = with.Handle({4, 0xB311, RecorderStandIn::Kind::Selector, 5, {}}, 1000);
    ASSERT_TRUE(routed.accepted);
    const RecorderStandIn::Report* report = Find(routed.reports, 0xB311);
    // FAIL leaves the test at once, so the pointer is read only when it is set.
    if (report == nullptr)
        FAIL() << "no report";
    else
        EXPECT_EQ(report->value, 5);
}

} // namespace
