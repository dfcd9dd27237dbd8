/*
 * Drives the mixer page, its 24 channel strips and its page selector against a fake host, with no
 * real recorder. Input arrives either as recorder reports through the host or as state written
 * into the model and announced to its listeners; output is read from the host's list of sent
 * commands, from component states and from snapshots. Changes reach the widgets through the
 * message loop, so the helpers pump after causing one. Meter ticks and the fader's hold are
 * stepped by hand, by calling timer callbacks and advancing a test clock, which keeps the results
 * independent of real time.
 */
#include "app/panels/DSPMixerPanel.h"

#include "tests/app/panels/FakeViewHost.h"
#include "tests/app/support/Staircase.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

#include <atomic>
#include <thread>

namespace
{

using Kind = ValueReport::Kind;
namespace RP = RecorderParameters;

/** The main component's part in the overflow marks: passes them to the selector. */
class OverflowForwarder : public Morvik::StatusListener
{
public:
    // Keeps a reference and owns nothing, so the selector has to outlive the forwarder.
    explicit OverflowForwarder(ViewSelector& target) : selector(target) {}
    void OnStatusChanged() override {}
    void OnChannelOverflow(int channel) override { selector.SetOverflowChannel(channel); }

private:
    ViewSelector& selector;
};

// Wires host, selector and page together as siblings inside the host. Each test starts at 1200 x
// 900, where the selector shows eight channels per page.
class DSPMixerPanelTest : public GuiTest
{
protected:
    DSPMixerPanelTest()
    {
        // Layout comes last because it sizes children that must already sit in the host, and by
        // then the selector has the page as its listener for any page change.
        host.SelectRecorder();
        host.model.AddStatusListener(&forwarder);
        host.addAndMakeVisible(selector);
        host.addAndMakeVisible(page);
        selector.SetListener(&page);
        Layout(1200, 900);
    }

    // The model belongs to the host and outlives the forwarder, so the forwarder must be
    // unregistered before the members are destroyed.
    ~DSPMixerPanelTest() override { host.model.RemoveStatusListener(&forwarder); }

    /** The window's size, the theme's units and the header's rebuild of the selector. */
    void Layout(int width, int height)
    {
        host.setSize(width, height);
        // The screen size goes in before the unit is read and before the page gets its bounds, so
        // both the unit and the strips' layout follow the new size.
        DisplayLayout::getInstance()->SetScreenSize(width, height);
        const int u = DisplayLayout::getInstance()->Unit;
        page.setBounds(0, u * 6 / 5, width, height - 3 * u);
        selector.setTopLeftPosition(u, 0);
        selector.RebuildButtons(u);
    }

    // The condition is never true, so the loop runs for the whole time limit and delivers the
    // messages queued meanwhile.
    void Pump() { PumpUntil([] { return false; }, 20); }

    // Leaves the track list and the pre-record state as they are. With the fixture's untouched
    // list, state 7 makes all strips active and state 1 makes none active.
    void SetTransport(int transportState, int trackCount = 24)
    {
        // The state is written under the model's lock, and the lock is released before the
        // listeners are told, so they are not called from inside it.
        host.model.Lock();
        host.model.state.transportState = transportState;
        host.model.state.trackCount = trackCount;
        host.model.Unlock();
        host.model.NotifyStatusChanged();
        Pump();
    }

    void Click(juce::Button& button)
    {
        // JUCE's triggerClick only posts a message; without the pump, the click would not have
        // happened when the caller checks its effect.
        button.triggerClick();
        Pump();
    }

    // Reads each strip's own visibility flag, which does not depend on the host being on screen.
    // The result is in ascending channel order.
    std::vector<int> ShownChannels()
    {
        std::vector<int> shown;
        for (int i = 0; i < Morvik::kChannelCount; ++i)
            if (page.GetViewport().GetStrip(i).isVisible())
                shown.push_back(i);
        return shown;
    }

    /** Every strip at its staircase level, one tick after the levels. */
    void ShowLevels()
    {
        ShowStaircase(host.model, [this] { Pump(); });
        for (int i = 0; i < Morvik::kChannelCount; ++i)
            page.GetViewport().GetStrip(i).GetFader().GetMeter().timerCallback();
    }

    // The order of declaration matters: selector and page are built from the host, and the
    // forwarder from the selector, so each must follow what it refers to.
    FakeViewHost host;
    ViewSelector selector{host.model};
    DSPMixerPanel page{host};
    OverflowForwarder forwarder{selector};
};

TEST_F(DSPMixerPanelTest, IsTheMixerPageAndStartsInactive)
{
    EXPECT_EQ(page.ViewIndex, 1);
    EXPECT_EQ(page.Title, "Mixer");
    EXPECT_NEAR(page.Icon.getBounds().getCentreX(), 0.5f, 1e-3f);
    for (int i = 0; i < Morvik::kChannelCount; ++i)
        EXPECT_FALSE(page.GetViewport().GetStrip(i).IsActive()) << i;
}

// Runs one action per row on channel 2 and compares the single command sent, or the lack of one.
// The rows show that an inactive strip sends nothing, that mute is blocked while solo is lit, and
// that solo is blocked while mute is lit. A mute click sends 2 whether or not mute is already lit,
// so the value does not carry the wanted state.
TEST_F(DSPMixerPanelTest, CommandsFollowActivityAndTheReportedLights)
{
    struct Case
    {
        const char* action;
        bool active, solo, mute;
        int number; // -1: nothing sent
        Kind kind;
        int value;
    };
    const int ch = 2;
    const Case cases[] = {
        {"M", true, false, false, RP::kMute + ch, Kind::Selector, 2},
        {"M", true, true, false, -1, Kind::Selector, 0},
        {"M", true, false, true, RP::kMute + ch, Kind::Selector, 2},
        {"M", false, false, false, -1, Kind::Selector, 0},
        {"S", true, false, false, RP::kSolo + ch, Kind::Selector, 2},
        {"S", true, false, true, -1, Kind::Selector, 0},
        {"S", true, true, true, -1, Kind::Selector, 0},
        {"S", false, false, false, -1, Kind::Selector, 0},
        {"pan", true, false, false, RP::kPan + ch, Kind::Modifier, 0xFF00},
        {"pan", false, false, false, -1, Kind::Modifier, 0},
        {"fader", true, false, false, RP::kFader + ch, Kind::Modifier, 65535},
        {"fader", false, false, false, -1, Kind::Modifier, 0},
    };
    auto& strip = page.GetViewport().GetStrip(ch);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.action) + (c.active ? " active" : " inactive") + (c.solo ? " S" : "")
                     + (c.mute ? " M" : ""));
        SetTransport(c.active ? 7 : 1);
        // The lights are set by reports, as the recorder would do it. The pan report also puts the
        // knob at the centre, so that the later move to 127 is a change and gets notified.
        host.Report(Kind::Selector, static_cast<uint16_t>(RP::kSolo + ch), c.solo ? 1 : 0);
        host.Report(Kind::Selector, static_cast<uint16_t>(RP::kMute + ch), c.mute ? 1 : 0);
        host.Report(Kind::Modifier, static_cast<uint16_t>(RP::kPan + ch), 0x8000);
        Pump();
        // Drops whatever the setup sent, so that the count below covers the action alone.
        host.sent.clear();
        const juce::String action(c.action);
        if (action == "M")
            Click(strip.GetMuteButton());
        else if (action == "S")
            Click(strip.GetSoloButton());
        else if (action == "pan")
            strip.GetPan().GetSlider().setValue(127, juce::sendNotificationSync);
        else
        {
            auto& knob = strip.GetFader().GetCursor();
            // The handlers are called directly, past JUCE's hit testing, so the inactive row
            // proves that the fader itself refuses the drag. Dragging to y -5000 runs far beyond
            // the upper limit and is clamped to 65535.
            knob.mouseDown(MouseEventBuilder(knob).At(5, 5).Left().Build());
            knob.mouseDrag(MouseEventBuilder(knob).At(5, -5000).Left().Dragged().Build());
            knob.mouseUp(MouseEventBuilder(knob).At(5, -5000).Left().Build());
            // Lets the 400 ms hold after the release run out, so that it does not reach into the
            // next row.
            clock.Advance(400);
            strip.GetFader().timerCallback();
        }
        if (c.number < 0)
        {
            EXPECT_TRUE(host.sent.empty());
            continue;
        }
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].number, c.number);
        EXPECT_EQ(host.sent[0].kind, c.kind);
        EXPECT_EQ(host.sent[0].value, c.value);
        // The click lights nothing: the buttons show what was reported.
        EXPECT_EQ(strip.GetSoloButton().getToggleState(), c.solo);
        EXPECT_EQ(strip.GetMuteButton().getToggleState(), c.mute);
    }
}

// A knob step is worth 256 around the centre 0x8000: 127 gives 0x8000 + 0x7F00 = 0xFF00, and -127
// gives 0x8000 - 0x7F00 = 0x0100. The same steps must come back when the value is reported.
TEST_F(DSPMixerPanelTest, PanValuesBothWays)
{
    SetTransport(7);
    auto& strip = page.GetViewport().GetStrip(0);
    auto& slider = strip.GetPan().GetSlider();
    const struct
    {
        int knob;
        int sent;
    } cases[] = {{0, 0x8000}, {-127, 0x0100}, {127, 0xFF00}, {-1, 0x7F00}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.knob);
        // A JUCE slider notifies only when its value changes, so the knob first goes silently to
        // some other place: 50 before the case 0, and 0 before the rest.
        slider.setValue(c.knob == 0 ? 50 : 0, juce::dontSendNotification);
        host.sent.clear();
        slider.setValue(c.knob, juce::sendNotificationSync);
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].value, c.sent);
        // The recorder's answer puts the knob where it was sent.
        slider.setValue(64, juce::dontSendNotification);
        host.Report(Kind::Modifier, RP::kPan, static_cast<uint16_t>(c.sent));
        Pump();
        EXPECT_EQ(slider.getValue(), c.knob);
    }
    // Held, the knob keeps its place.
    strip.GetPan().mouseDown(MouseEventBuilder(slider).At(5, 5).Left().BuildFor(strip.GetPan()));
    host.Report(Kind::Modifier, RP::kPan, 0x8000);
    Pump();
    // The last case left the knob at -1. The report of 0x8000 would have moved it to 0 had it not
    // been held.
    EXPECT_EQ(slider.getValue(), -1);
    // A double click returns to the centre, sent as 0x8000.
    strip.GetPan().mouseUp(MouseEventBuilder(slider).At(5, 5).Left().BuildFor(strip.GetPan()));
    host.sent.clear();
    slider.mouseDoubleClick(MouseEventBuilder(slider).At(5, 5).Left().Clicks(2).Build());
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].value, 0x8000);
}

TEST_F(DSPMixerPanelTest, FaderReportsMoveTheKnobUnlessHeld)
{
    auto& fader = page.GetViewport().GetStrip(5).GetFader();
    host.Report(Kind::Modifier, static_cast<uint16_t>(RP::kFader + 5), 40000);
    Pump();
    EXPECT_EQ(fader.GetValue(), 40000);
    auto& knob = fader.GetCursor();
    knob.mouseDown(MouseEventBuilder(knob).At(5, 5).Left().Build());
    // This report arrives during the press and is kept aside; it shows only after the release,
    // once the 400 ms hold has passed and the timer has ticked.
    host.Report(Kind::Modifier, static_cast<uint16_t>(RP::kFader + 5), 50000);
    Pump();
    EXPECT_EQ(fader.GetValue(), 40000);
    knob.mouseUp(MouseEventBuilder(knob).At(5, 5).Left().Build());
    clock.Advance(400);
    fader.timerCallback();
    EXPECT_EQ(fader.GetValue(), 50000);
}

// In the rows with a received track list, the list alone decides: with a track count of 8, track
// 23 is still active, and the entries 30 and -1 are ignored. Without a list, state 1 gives no
// strips, states 3 and 6 and pre-record state 2 give the first trackCount strips, and states 7 and
// 10 give all 24 even with a count of 8 or 0.
TEST_F(DSPMixerPanelTest, ActivityByTransportStateAndTracks)
{
    struct Case
    {
        int state, preRecord, trackCount;
        std::vector<int> tracks;
        bool listReceived;
        std::vector<int> active;
    };
    std::vector<int> all(24), firstEight(8);
    for (int i = 0; i < 24; ++i)
        all[static_cast<size_t>(i)] = i;
    for (int i = 0; i < 8; ++i)
        firstEight[static_cast<size_t>(i)] = i;
    const Case cases[] = {
        {1, 0, 24, {}, false, {}},
        {1, 0, 24, {3, 30, -1, 5}, true, {3, 5}},
        {4, 0, 8, {0, 23}, true, {0, 23}},
        {6, 0, 8, {}, false, firstEight},
        {3, 0, 8, {}, false, firstEight},
        {0, 2, 8, {}, false, firstEight},
        {0, 1, 8, {1}, true, {1}},
        {7, 0, 8, {}, false, all},
        {10, 0, 0, {}, false, all},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " pre " << c.preRecord);
        host.model.Lock();
        host.model.state.transportState = c.state;
        host.model.state.preRecordState = c.preRecord;
        host.model.state.trackCount = c.trackCount;
        // The model lives through all rows, so the previous row's tracks must be removed before
        // this row's are added.
        host.model.state.trackValues.clearQuick();
        for (const int t : c.tracks)
            host.model.state.trackValues.add(t);
        host.model.state.trackListReceived = c.listReceived;
        host.model.Unlock();
        host.model.NotifyStatusChanged();
        Pump();
        std::vector<int> active;
        for (int i = 0; i < 24; ++i)
        {
            auto& strip = page.GetViewport().GetStrip(i);
            if (strip.IsActive())
                active.push_back(i);
            // Activity shows in two ways that must agree: the fader's opacity, and whether the
            // strip and its children take mouse clicks at all.
            EXPECT_EQ(strip.GetFader().getAlpha(), strip.IsActive() ? 1.0f : 0.2f);
            bool self = false, children = false;
            strip.getInterceptsMouseClicks(self, children);
            EXPECT_EQ(self, strip.IsActive());
            EXPECT_EQ(children, strip.IsActive());
        }
        EXPECT_EQ(active, c.active);
    }
}

TEST_F(DSPMixerPanelTest, InactiveStripsDrawAtOneFifth)
{
    SetTransport(1);
    auto inactive = Snapshot::Take(page, "inactive");
    SetTransport(7);
    auto active = Snapshot::Take(page, "active");
    // The "S" button's face: one fifth of its opacity over the transparent page.
    auto& strip = page.GetViewport().GetStrip(0);
    // The button's bounds are relative to the strip while the snapshot covers the page, so the
    // point has to be converted before it is looked up.
    const auto centre = page.getLocalPoint(&strip, strip.GetSoloButton().getBounds().getCentre());
    const float shown = active.ColourAt(centre.x, centre.y).getFloatAlpha();
    // Guards the comparison below: on a transparent pixel, 0 against one fifth of 0 would pass
    // without proving anything.
    ASSERT_GT(shown, 0.9f);
    EXPECT_NEAR(inactive.ColourAt(centre.x, centre.y).getFloatAlpha(), 0.2f * shown, 0.02f);
}

TEST_F(DSPMixerPanelTest, PagesOfEightAndAllTwentyFour)
{
    EXPECT_EQ(selector.GetChannelsPerPage(), 8);
    EXPECT_EQ(selector.GetPageCount(), 3);
    EXPECT_EQ(ShownChannels(), std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_NE(selector.GetPageButton(1), nullptr);
    EXPECT_EQ(selector.GetPageButton(1)->getButtonText(), "9 - 16");
    EXPECT_EQ(selector.GetPageButton(1)->getTooltip(), "Show channels 9 to 16");
    EXPECT_TRUE(selector.GetPageButton(0)->getToggleState());
    Click(*selector.GetPageButton(1));
    EXPECT_EQ(ShownChannels(), std::vector<int>({8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_FALSE(selector.GetPageButton(0)->getToggleState());
    EXPECT_TRUE(selector.GetPageButton(1)->getToggleState());
    // Column 150: strips 146 wide, 2 px in.
    EXPECT_EQ(page.GetViewport().GetStrip(8).getBounds(), juce::Rectangle<int>(2, 0, 146, page.getHeight()));
    // The second page starts again at the left edge: channel 9 is in its second column, at 150 + 2
    // = 152.
    EXPECT_EQ(page.GetViewport().GetStrip(9).getX(), 152);

    ShowLevels();
    Click(*selector.GetPageButton(0));
    Snapshot::Take(page, "8ch");

    // At this width one page holds all the channels. The page buttons are hidden rather than
    // removed, so they can still be asked for.
    Layout(2100, 900);
    EXPECT_EQ(selector.GetChannelsPerPage(), 24);
    EXPECT_EQ(ShownChannels().size(), 24u);
    EXPECT_FALSE(selector.GetPageButton(0)->isVisible());
    ShowLevels();
    Snapshot::Take(page, "24ch");
}

TEST_F(DSPMixerPanelTest, CompactStripsOpenTheSingleFader)
{
    Layout(1200, 600);
    SetTransport(7);
    auto& fader = page.GetViewport().GetStrip(0).GetFader();
    ASSERT_TRUE(fader.IsCompact());
    ShowLevels();
    Snapshot::Take(page, "compact");
    // The pointer travels 2 px between press and release, which counts as a tap and opens the
    // popup.
    fader.mouseUp(MouseEventBuilder(fader).DownAt(10, 100).At(12, 100).Left().Build());
    ASSERT_NE(fader.GetPopup(), nullptr);
    Snapshot::Take(host, "SIngleFaderMeterPanel", "over-mixer");
    // The popup is closed through the host, not the fader, and the fader must no longer hand it
    // out afterwards.
    host.CloseAllPopups();
    EXPECT_EQ(fader.GetPopup(), nullptr);
}

// Follows a full-scale level from the model through the forwarder to the selector. Channel 10 is
// on page 10 / 8 = 1, so the button "9 - 16" turns red and its neighbours stay white.
TEST_F(DSPMixerPanelTest, OverflowRedensItsPageAndResetClearsIt)
{
    std::array<uint16_t, Morvik::kChannelCount> values{};
    values[10] = 65535;
    host.model.SetMeterValues(values);
    // Setting a channel only records it; this call brings the buttons up to date, and the test
    // makes it directly instead of waiting.
    selector.ApplyOverflowMarks();
    ASSERT_NE(selector.GetResetButton(), nullptr);
    EXPECT_TRUE(selector.GetResetButton()->getToggleState());
    EXPECT_EQ(selector.GetPageButton(1)->CaptionOffColour, juce::Colours::red);
    EXPECT_EQ(selector.GetPageButton(0)->CaptionOffColour, juce::Colours::white);
    EXPECT_EQ(selector.GetPageButton(2)->CaptionOffColour, juce::Colours::white);
    auto shot = Snapshot::Take(selector, "overflow");
    EXPECT_TRUE(shot.ColoursIn(selector.GetPageButton(1)->getBounds()).count(0xFFFF0000) > 0);
    EXPECT_FALSE(shot.ColoursIn(selector.GetPageButton(0)->getBounds()).count(0xFFFF0000) > 0);

    Click(*selector.GetResetButton());
    selector.ApplyOverflowMarks();
    EXPECT_FALSE(selector.GetResetButton()->getToggleState());
    EXPECT_EQ(selector.GetPageButton(1)->CaptionOffColour, juce::Colours::white);

    // Channels beyond the strips change nothing.
    selector.SetOverflowChannel(24);
    // The strips have indices 0 to 23, so 24 and -1 are the nearest values outside on either side.
    page.OnMeterLevel(24, 0, true);
    page.OnSoloChanged(-1);
    selector.ApplyOverflowMarks();
    EXPECT_FALSE(selector.GetResetButton()->getToggleState());
}

// Checks no values: it passes if the feeder thread and the message loop can run against each other
// to the end. The small layout is needed because a strip laid out at full size closes its popup.
TEST_F(DSPMixerPanelTest, LevelsAndOverflowsFromAThreadWhileTheLoopPaints)
{
    Layout(1200, 600);
    SetTransport(7);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int i = 0; i < 5000 && !stop; ++i)
        {
            const int channel = i % Morvik::kChannelCount;
            page.OnMeterLevel(channel, -6400 + (i % 6400), i % 50 == 0);
            selector.SetOverflowChannel(i % 97 == 0 ? -1 : channel);
        }
    });
    auto& fader = page.GetViewport().GetStrip(1).GetFader();
    for (int i = 0; i < 30; ++i)
    {
        fader.OpenPopup();
        // The width shrinks by one pixel per pass, since JUCE lays a component out again only when
        // its size really changes.
        page.setSize(1200 - i, 500);
        Pump();
        juce::ignoreUnused(host.createComponentSnapshot(host.getLocalBounds()));
        fader.ClosePopup();
    }
    stop = true;
    // The feeder uses the page, the selector and the local flag by reference, so it must have
    // ended before any of them goes away.
    feeder.join();
    SUCCEED();
}

// With eight columns, a width of 5 gives 5 / 8 = 0 px each, and 30 gives 3 px, less than the 4 px
// that a strip leaves free in its column. The last call passes zero for both arguments.
TEST_F(DSPMixerPanelTest, TinyPageLaysOutWithoutDividingByZero)
{
    for (const auto& size : {juce::Point<int>(0, 0), juce::Point<int>(5, 3), juce::Point<int>(30, 900)})
    {
        page.setSize(size.x, size.y);
        selector.setSize(size.x, size.y);
    }
    page.OnViewSelector_PageChanged(0, 0);
    SUCCEED();
}

} // namespace
