/*
 * Tests a bridge of level meters fed by a shared model. A report taken in by the model, or levels
 * set on it, reach the bridge's meters, whose bars the tests read after running the meters' timer
 * callbacks by hand. Transport state and track data take a second path and decide which meters are
 * enabled. Further cases cover layout at several widths, the painted bars and numbers, and reports
 * arriving from another thread while the bridge paints. Reports and state changes are made under
 * the model's lock.
 */
#include "app/widgets/MeterBridge.h"

#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/support/Staircase.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <thread>

namespace
{

// The sender whose reports count. The other sender used below differs only in the third argument.
const QVNS::DeviceID kRecorder(14, 1, 0x1234, 0);

/** The band colour a bar top at `level` shows. */
juce::Colour BandOfLevel(int level)
{
    const auto* layout = DisplayLayout::getInstance();
    // The limits belong to the lower band: -300 is still amber and -900 still green.
    if (level > -300)
        return layout->RedColour;
    return level > -900 ? layout->AmberColour : layout->GreenColour;
}

// One model with one bridge of 1200 x 400 attached. The layout numbers in the tests follow from
// that size unless a test sets another.
class MeterBridgeTest : public GuiTest
{
protected:
    MeterBridgeTest() { bridge.setSize(1200, 400); }

    // Stands in for the meters' timers. Call it between reporting a level and reading a bar, so
    // the result does not hang on when a real timer fires.
    void TickAll()
    {
        for (int i = 0; i < MeterBridge::kMeterCount; ++i)
            bridge.GetMeter(i).timerCallback();
    }

    // Writes the fields together under the lock, so no reader that takes it sees half a change. It
    // tells nobody: the caller must follow with OnStatusChanged() or NotifyStatusChanged().
    void SetState(int transportState, int trackCount, std::initializer_list<int> tracks, bool listReceived)
    {
        model.Lock();
        model.state.transportState = transportState;
        model.state.trackCount = trackCount;
        model.state.trackValues.clearQuick();
        for (const int track : tracks)
            model.state.trackValues.add(track);
        model.state.trackListReceived = listReceived;
        model.Unlock();
    }

    // Zero-based and in ascending order, so results can be compared with a plain list.
    std::vector<int> EnabledChannels()
    {
        std::vector<int> enabled;
        for (int i = 0; i < MeterBridge::kMeterCount; ++i)
            if (bridge.GetMeter(i).isEnabled())
                enabled.push_back(i);
        return enabled;
    }

    // Declared before the bridge, which holds on to it: members are destroyed in reverse, so the
    // bridge can still leave the model's lists.
    Morvik model;
    MeterBridge bridge{model};
};

TEST_F(MeterBridgeTest, LayoutSpreadsTheMetersOverTheSlots)
{
    // 1200 x 400: column 48, slot (1200 - 96) / 24 = 46, meters 5 wide, 374 long.
    EXPECT_EQ(bridge.GetScale().GetLabelColumnWidth(), 48);
    EXPECT_EQ(bridge.GetScale().getBounds(), bridge.getLocalBounds());
    EXPECT_EQ(bridge.GetScale().GetOrigin(), 10);
    EXPECT_EQ(bridge.GetScale().GetLength(), 374);
    EXPECT_FLOAT_EQ(bridge.GetSlotWidth(), 46.0f);
    for (const int i : {0, 1, 12, 23})
    {
        SCOPED_TRACE(i);
        // Slots begin after the 48 pixel column, and a 5 pixel meter is centred in 46: 48 + 20.5
        // rounds down to 68. The meters end at row 384, which leaves 16 rows for the numbers.
        EXPECT_EQ(bridge.GetMeter(i).getBounds(), juce::Rectangle<int>(68 + 46 * i, 10, 5, 374));
    }
    // Both start as the opposite of what is expected, so values left unwritten would fail.
    bool selfClicks = true, childClicks = false;
    bridge.getInterceptsMouseClicks(selfClicks, childClicks);
    EXPECT_FALSE(selfClicks);
    EXPECT_TRUE(childClicks);
}

TEST_F(MeterBridgeTest, TinyBridgesLayOutAndPaintWithoutFault)
{
    for (const auto size : {juce::Point<int>(0, 0), juce::Point<int>(20, 10), juce::Point<int>(30, 26),
                            juce::Point<int>(60, 27)})
    {
        SCOPED_TRACE(size.toString());
        bridge.setSize(size.x, size.y);
        // Even a bridge without height keeps a scale of one pixel, so levels can still be mapped.
        EXPECT_GE(bridge.GetScale().GetLength(), 1);
        bridge.OnMeterLevel(3, -600, true);
        TickAll();
        // A snapshot needs at least one pixel each way, so the 0 x 0 case only lays out and ticks.
        if (size.x > 0 && size.y > 0)
            Snapshot::Take(bridge, "tiny");
    }
}

TEST_F(MeterBridgeTest, LevelsFromTheModelReachTheirMeters)
{
    model.SetMeterValues(StaircaseValues());
    TickAll();
    for (int i = 0; i < MeterBridge::kMeterCount; ++i)
    {
        SCOPED_TRACE(i);
        const int level = model.GetMeterLevel(i);
        // The staircase climbs 2 dB per channel, from -48 dB at channel 0 to -2 dB at channel 23.
        // The tolerance of 3 hundredths absorbs rounding in the conversion from raw values.
        EXPECT_NEAR(level, -4800 + 200 * i, 3);
        Meter& meter = bridge.GetMeter(i);
        // The row is asked for in the meter's own coordinates, which is what GetBarY() uses.
        EXPECT_EQ(meter.GetBarY(), bridge.GetScale().LevelToY(meter, level));
        EXPECT_FALSE(meter.HasOverflow());
    }
}

TEST_F(MeterBridgeTest, MeterReportsOfTheSelectedRecorderReachTheirMeters)
{
    model.SetExpectedSender(kRecorder);
    ValueReport report;
    report.kind = ValueReport::Kind::Modifier;
    // A channel's report number is the base number plus its zero-based index.
    report.number = static_cast<uint16_t>(RecorderParameters::kMeterLevel + 5);
    // Full scale: the bar reaches the meter's top row and the overflow mark lights.
    report.value = 65535;
    model.Lock();
    model.ReceiveReport(kRecorder, report);
    // The same full-scale report for channel 6 from another sender. That meter must stay as it was
    // before any level came in.
    model.ReceiveReport(QVNS::DeviceID(14, 1, 0x9999, 0), [] {
        ValueReport other;
        other.kind = ValueReport::Kind::Modifier;
        other.number = static_cast<uint16_t>(RecorderParameters::kMeterLevel + 6);
        other.value = 65535;
        return other;
    }());
    model.Unlock();
    TickAll();
    EXPECT_EQ(bridge.GetMeter(5).GetBarY(), 0);
    EXPECT_TRUE(bridge.GetMeter(5).HasOverflow());
    EXPECT_EQ(bridge.GetMeter(6).GetBarY(), Meter::kHidden) << "another sender's report";
}

TEST_F(MeterBridgeTest, ChannelsOutsideTheBridgeAreIgnored)
{
    // Tries both sides of the valid range 0 to 23. Full scale with overflow would be plain to see
    // if one of them landed on a meter.
    for (const int channel : {-1, 24, 25, 1000})
        bridge.OnMeterLevel(channel, 0, true);
    TickAll();
    for (int i = 0; i < MeterBridge::kMeterCount; ++i)
    {
        EXPECT_EQ(bridge.GetMeter(i).GetBarY(), Meter::kHidden) << i;
        EXPECT_FALSE(bridge.GetMeter(i).HasOverflow()) << i;
    }
}

TEST_F(MeterBridgeTest, ActiveChannelsFollowTheState)
{
    struct Case
    {
        const char* name;
        int transportState;
        int trackCount;
        // Zero-based channels, which count only when the flag below says that a list was received.
        std::initializer_list<int> tracks;
        bool listReceived;
        std::vector<int> enabled;
    };
    // Every channel, the answer for states in which neither the track count nor a list narrows the
    // choice.
    std::vector<int> all(24);
    for (int i = 0; i < 24; ++i)
        all[static_cast<size_t>(i)] = i;
    // States 0, 1 and 3 enable the first trackCount channels, at most 24, and state 3 does so even
    // with a list at hand. States 2 and 4 follow a received list, dropping entries such as 30 and
    // -1; an empty one enables nothing. The remaining rows enable all channels whatever the count.
    const Case cases[] = {
        {"stopped, 8 tracks", 0, 8, {}, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"recording, 2 tracks", 3, 2, {5}, true, {0, 1}},
        {"stopped, no tracks", 1, 0, {}, false, {}},
        {"stopped, 30 tracks", 0, 30, {}, false, all},
        {"playing with a list", 4, 8, {1, 3, 30, -1}, true, {1, 3}},
        {"preparing, empty list", 2, 8, {}, true, {}},
        {"paused without a list", 5, 8, {1}, false, all},
        {"waiting for the device", 7, 2, {}, false, all},
        {"interface mode", 8, 2, {}, false, all},
        {"maintenance mode", 10, 2, {}, false, all},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetState(c.transportState, c.trackCount, c.tracks, c.listReceived);
        // Makes the bridge read the state just written, without going through the message loop.
        bridge.OnStatusChanged();
        EXPECT_EQ(EnabledChannels(), c.enabled);
    }
}

TEST_F(MeterBridgeTest, StatusNotificationsOfTheModelReachTheBridge)
{
    SetState(0, 3, {}, false);
    model.NotifyStatusChanged();
    // The notification may need the message loop to get through, so the loop is pumped until the
    // meters have changed.
    EXPECT_TRUE(PumpUntil([this] { return EnabledChannels() == std::vector<int>{0, 1, 2}; }));
}

TEST_F(MeterBridgeTest, ADestroyedBridgeLeavesTheModelsLists)
{
    auto second = std::make_unique<MeterBridge>(model);
    // Gone before the model sends anything: a listener left behind would now be called after its
    // destruction.
    second.reset();
    model.SetMeterValues(StaircaseValues());
    model.NotifyStatusChanged();
    // The remaining bridge is still told.
    TickAll();
    // kHidden is larger than the row of a shown bar, so "less than" means that the bar is visible.
    EXPECT_LT(bridge.GetMeter(0).GetBarY(), Meter::kHidden);
    EXPECT_TRUE(PumpUntil([] { return true; }, 50));
}

TEST_F(MeterBridgeTest, NumbersUnderEveryMeterWhenWide)
{
    EXPECT_FALSE(bridge.IsNarrow());
    for (int i = 0; i < MeterBridge::kMeterCount; ++i)
        EXPECT_TRUE(bridge.IsNumbered(i)) << i;
}

TEST_F(MeterBridgeTest, NarrowBridgesNumberEveryFourthChannel)
{
    // 400 px: slot 15.3 px, under the width of "00" at 14 px plus 4.
    bridge.setSize(400, 300);
    EXPECT_TRUE(bridge.IsNarrow());
    std::vector<int> numbered;
    for (int i = 0; i < MeterBridge::kMeterCount; ++i)
        if (bridge.IsNumbered(i))
            numbered.push_back(i + 1);
    // Numbers count from 1: the first channel, then the multiples of four.
    EXPECT_EQ(numbered, (std::vector<int>{1, 4, 8, 12, 16, 20, 24}));
}

/** The probes shared by both snapshots: each bar's top in its band colour, black above. */
void ExpectStaircase(const Snapshot& shot, MeterBridge& bridge, Morvik& model)
{
    for (int i = 0; i < MeterBridge::kMeterCount; ++i)
    {
        SCOPED_TRACE(i);
        Meter& meter = bridge.GetMeter(i);
        const int x = meter.getX() + 2;
        // GetBarY() is relative to the meter, while the shot covers the whole bridge.
        const int top = meter.getY() + meter.GetBarY();
        const int level = model.GetMeterLevel(i);
        EXPECT_EQ(shot.ColourAt(x, top), BandOfLevel(level));
        // Bars grow from the bottom, so the last row is green however high the level is.
        EXPECT_EQ(shot.ColourAt(x, meter.getBottom() - 1), DisplayLayout::getInstance()->GreenColour);
        EXPECT_EQ(shot.ColourAt(x, top - 1), juce::Colours::black);
        // The top row is where an overflow would show, and no step of the staircase reaches it.
        EXPECT_EQ(shot.ColourAt(x, meter.getY()), juce::Colours::black) << "no overflow";
    }
}

TEST_F(MeterBridgeTest, SnapshotLevels)
{
    model.SetMeterValues(StaircaseValues());
    TickAll();
    const auto shot = Snapshot::Take(bridge, "levels");
    ExpectStaircase(shot, bridge, model);
    // A number under every meter, the scale's ticks left of the first meter.
    for (int i = 0; i < MeterBridge::kMeterCount; ++i)
    {
        const int centre = bridge.GetMeter(i).getBounds().getCentreX();
        // The rows from 387 to 398 lie under the meters, which end at 384.
        EXPECT_GT(shot.CountDrawn({centre - 3, 387, 6, 12}), 0) << "number " << i + 1;
    }
    const int zeroY = bridge.GetScale().LevelToY(bridge, 0);
    // Column 55 lies between the label column's edge at 48 and the first meter at 68. Column 1150
    // lies between the last meter's end at 1131 and the right label column at 1152.
    EXPECT_EQ(shot.ColourAt(55, zeroY), DisplayLayout::getInstance()->NeutralColour);
    EXPECT_EQ(shot.ColourAt(1150, zeroY), DisplayLayout::getInstance()->NeutralColour);
}

TEST_F(MeterBridgeTest, SnapshotNarrow)
{
    bridge.setSize(400, 300);
    model.SetMeterValues(StaircaseValues());
    TickAll();
    const auto shot = Snapshot::Take(bridge, "narrow");
    ExpectStaircase(shot, bridge, model);
    for (int i = 0; i < MeterBridge::kMeterCount; ++i)
    {
        const int centre = bridge.GetMeter(i).getBounds().getCentreX();
        // Checks both ways: numbered channels have ink and the others none. The probe is only 3
        // pixels wide, to keep clear of the neighbours' numbers.
        EXPECT_EQ(shot.CountDrawn({centre - 1, 287, 3, 12}) > 0, bridge.IsNumbered(i)) << "number " << i + 1;
    }
}

TEST_F(MeterBridgeTest, LevelsFromAnotherThreadWhileTheLoopPaints)
{
    bridge.setVisible(true);
    // Gives the bridge a window of its own, so the pumped loop can also deliver real paints and
    // timer calls.
    bridge.addToDesktop(0);
    model.SetExpectedSender(kRecorder);
    std::atomic<bool> done{false};
    std::atomic<int> paintRounds{0};
    std::thread protocol([this, &done, &paintRounds] {
        // 24 channels, full scale on every seventh; each round of the 24
        // waits for the loop to have painted again, so reports and paints interleave.
        for (int k = 0; k < 600; ++k)
        {
            ValueReport report;
            report.kind = ValueReport::Kind::Modifier;
            report.number = static_cast<uint16_t>(RecorderParameters::kMeterLevel + k % 24);
            // Multiples of 7 are full scale, and the rest stay under 60000. As 7 and 24 share no
            // factor, full scale moves from channel to channel between rounds.
            report.value = static_cast<uint16_t>(k % 7 == 0 ? 65535 : (k * 997) % 60000);
            model.Lock();
            model.ReceiveReport(kRecorder, report);
            model.Unlock();
            if (k % 24 == 23)
            {
                // Read after the round's reports, so the wait ends only when a later paint has
                // been counted. The two seconds keep the thread from hanging should the painting
                // stop.
                const int seen = paintRounds.load();
                TestSupport::WaitUntil([&] { return paintRounds.load() > seen; }, std::chrono::seconds(2));
            }
        }
        done = true;
    });
    int round = 0;
    const bool finished = PumpUntil(
        [&] {
            ++round;
            // Five widths and three heights give 15 sizes before they repeat, so each round lays
            // the bridge out anew while levels arrive.
            bridge.setSize(600 + (round % 5) * 100, 300 + (round % 3) * 50);
            const juce::Image painted = bridge.createComponentSnapshot(bridge.getLocalBounds());
            EXPECT_TRUE(painted.isValid());
            // Counted after the paint is complete, which is what the other thread waits for.
            paintRounds.fetch_add(1);
            return done.load();
        },
        10000);
    // Joined before the fatal check: ASSERT_TRUE returns on failure, and destroying a thread that
    // is still joinable ends the program. The thread also uses locals of this function.
    protocol.join();
    ASSERT_TRUE(finished);
    // Brings in the reports that came after the meters' last timer call, so they can be compared
    // with the model.
    TickAll();
    for (int i = 0; i < MeterBridge::kMeterCount; ++i)
        EXPECT_EQ(bridge.GetMeter(i).HasOverflow(), model.HasOverflow(i)) << i;
    bridge.removeFromDesktop();
}

} // namespace
