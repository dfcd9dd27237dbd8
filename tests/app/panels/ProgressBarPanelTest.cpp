/*
 * Simulates presses, drags and releases on the progress bar and checks the resulting position,
 * pending locate, loop range and sent commands. Song, Transport and Report publish state and wait
 * until the listeners have heard it, so a test can check the bar straight afterwards. Gestures run
 * Press, Drag, Release, because Press stores the x that the later events carry as their down
 * position. The fixture's song lasts 400 s, so a fraction of the bar times 400 gives the expected
 * seconds. Timeouts and blinking are reached by advancing the clock or calling the timer callback,
 * not by waiting.
 */
#include "app/panels/ProgressBarPanel.h"
#include "tests/app/panels/PanelTestSupport.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

#include <memory>

namespace
{

using namespace RecorderParameters;

class ProgressBarPanelTest : public PanelTest
{
  protected:
    ProgressBarPanelTest()
    {
        host.parent.addAndMakeVisible(loopButton);
        loopButton.setBounds(50, 850, 37, 37);
        bar = std::make_unique<ProgressBarPanel>(host, loopButton);
        host.parent.addAndMakeVisible(*bar);
        const auto* theme = DisplayLayout::getInstance();
        bar->setBounds(0, 780, 1200, theme->Unit + theme->Margin);
        Song(400);
    }

    void Song(int seconds, const char* name = "Take 1")
    {
        Publish([seconds, name](MorvikState& s)
                {
                    s.songLength = seconds;
                    s.songName = name;
                });
    }

    void Transport(int state, int activity = 1)
    {
        Publish([state, activity](MorvikState& s)
                {
                    s.transportState = state;
                    s.playbackActivity = activity;
                });
    }

    // Writes the number and its text together so they agree, and also asks for the position
    // notification, which Song and Transport leave out.
    void Report(int elapsed)
    {
        Publish([elapsed](MorvikState& s)
                {
                    s.elapsedSeconds = elapsed;
                    s.elapsedText = FormatSecondsAsTime(elapsed);
                },
                true);
    }

    // Turns a fraction of the bar into an x in the panel's coordinates. Values below 0 or above 1
    // are allowed and give points beyond the ends of the bar.
    float At(float fraction) const { return bar->GetBarX() + fraction * bar->GetBarWidth(); }

    juce::MouseEvent Event(float x, float downX) const
    {
        return MouseEventBuilder(*bar).At(x, bar->GetBarTop()).DownAt(downX, bar->GetBarTop()).Left().Build();
    }
    void Press(float x) { pressX = x; bar->mouseDown(Event(x, x)); }
    void Drag(float x) { bar->mouseDrag(Event(x, pressX)); }
    void Release(float x) { bar->mouseUp(Event(x, pressX)); }

    // Returns the texts of the commands with this number in the order they were sent; empty means
    // none was sent.
    std::vector<juce::String> Sent(uint16_t number) const
    {
        std::vector<juce::String> texts;
        for (const auto& c : host.sink.Of(number))
            texts.push_back(c.text);
        return texts;
    }

    void ClickLoopButton() { bar->GetLoopModes().OnPushButton_Clicked(&loopButton); }

    // Declared before the bar, which is built on it, so that the bar is destroyed first.
    PushButton loopButton;
    std::unique_ptr<ProgressBarPanel> bar;
    float pressX = 0.0f;
};

// One gesture with the state it starts from and what it must leave behind. In the stopped states
// the release leaves a pending locate and sends nothing; while playing or paused it sends a Locate
// and pendingLocate stays -1.
struct GestureCase
{
    const char* name;
    int transportState, playbackActivity;
    bool enabled;
    int format, length;
    float press, drag, release; // fractions of the bar
    int afterDrag;              // pending locate (stopped) or position after the drag, -2 unchecked
    int pendingLocate;          // after the release
    const char* locate;         // the Locate sent, "" none
    int seekTarget;
    const char* bubble; // the bubble's time after the release, "" not shown
};

TEST_F(ProgressBarPanelTest, GestureTable)
{
    // In format 0 a drag follows the finger and is held to the song: 1.2 * 400 = 480 becomes 400,
    // and -0.1 becomes 0. In the other formats it moves relative to the press. At 60 s per width,
    // pressing at 0.25 gives 100, and a quarter width more adds 15, hence 115; at 360 s it adds
    // 90, hence 190. The release then goes by the absolute place, 0.5 * 400 = 200.
    const GestureCase cases[] = {
        {"stopped: a pending locate", 0, 1, true, 0, 400, 0.25f, 0.25f, 0.25f, 100, 100, "", 100, "00:01:40"},
        {"playing: release locates", 4, 1, true, 0, 400, 0.1f, 0.5f, 0.5f, 200, -1, "200", 200, "00:03:20"},
        {"paused", 5, 1, true, 0, 400, 0.5f, 0.75f, 0.75f, 300, -1, "300", 300, "00:05:00"},
        {"starting playback", 2, 1, true, 0, 400, 0.5f, 0.5f, 0.5f, 200, -1, "200", 200, "00:03:20"},
        {"playing: left of the bar", 4, 1, true, 0, 400, 0.2f, -0.1f, -0.1f, 0, -1, "0", 0, "00:00:00"},
        {"playing: past the end", 4, 1, true, 0, 400, 0.5f, 1.2f, 1.2f, 400, -1, "400", 400, "00:06:40"},
        {"stopped: past the end", 1, 1, true, 0, 400, 0.5f, 1.2f, 1.2f, 400, 400, "", 400, "00:06:40"},
        {"recording: ignored", 6, 1, true, 0, 400, 0.5f, 0.5f, 0.5f, -2, -1, "", 0, ""},
        {"preparing recording: ignored", 3, 1, true, 0, 400, 0.5f, 0.5f, 0.5f, -2, -1, "", 0, ""},
        {"playlist playing: ignored", 4, 2, true, 0, 400, 0.5f, 0.5f, 0.5f, -2, -1, "", 0, ""},
        {"disabled: ignored", 4, 1, false, 0, 400, 0.5f, 0.5f, 0.5f, -2, -1, "", 0, ""},
        {"seconds format: 60 s per width", 0, 1, true, 3, 400, 0.25f, 0.5f, 0.5f, 115, 200, "", 200, "00:03:20"},
        {"minutes format: 360 s per width", 0, 1, true, 2, 400, 0.25f, 0.5f, 0.5f, 190, 200, "", 200,
         "00:03:20"},
        {"hours format: inert below an hour", 0, 1, true, 1, 400, 0.25f, 0.5f, 0.5f, 100, 200, "", 200,
         "00:03:20"},
        {"hours format: 3600 s per width", 0, 1, true, 1, 7200, 0.25f, 0.5f, 0.5f, 2700, 3600, "", 3600,
         "01:00:00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.sink.commands.clear();
        // A new bar for each case keeps the position, pending locate and seek target of the case
        // before out of this one.
        bar = std::make_unique<ProgressBarPanel>(host, loopButton);
        host.parent.addAndMakeVisible(*bar);
        bar->setBounds(0, 780, 1200, 44);
        // The format can only be stepped with its button, so this clicks until the wanted one
        // comes round. A format outside the cycle would loop for ever.
        while (bar->GetBubble().GetFormat() != c.format)
            bar->GetBubble().OnPushButton_Clicked(&bar->GetBubble().GetFormatButton());
        Song(c.length);
        Transport(c.transportState, c.playbackActivity);
        bar->setEnabled(c.enabled);
        // Hidden on purpose, so that a bubble visible after the release was shown by the gesture.
        bar->GetBubble().setVisible(false);

        Press(At(c.press));
        Drag(At(c.drag));
        // A case that ends with a pending locate is checked against the bar's pending locate
        // during the drag, the others against the position, since only the stopped states keep a
        // point.
        if (c.afterDrag != -2)
        {
            // The press-relative formats round the finger's distance to whole pixels.
            EXPECT_NEAR(c.pendingLocate >= 0 ? bar->GetPendingLocate() : bar->GetPosition(), c.afterDrag, 1)
                << "after the drag";
        }
        Release(At(c.release));
        EXPECT_EQ(bar->GetPendingLocate(), c.pendingLocate);
        EXPECT_EQ(Sent(kLocate), c.locate[0] == 0 ? std::vector<juce::String>{} : std::vector<juce::String>{c.locate});
        EXPECT_EQ(bar->GetSeekTarget(), c.seekTarget);
        // Locating must not press a transport key as well.
        EXPECT_TRUE(Sent(kTransportKey).empty());
        EXPECT_EQ(bar->GetDragTarget(), 0);
        const auto& bubble = bar->GetBubble();
        EXPECT_EQ(bubble.isVisible(), c.bubble[0] != 0);
        if (c.bubble[0] != 0)
        {
            EXPECT_EQ(bubble.GetHours() + ":" + bubble.GetMinutes() + ":" + bubble.GetSeconds(), c.bubble);
            EXPECT_TRUE(bubble.isTimerRunning()) << "the bubble hides 2000 ms after the release";
        }
        if (c.pendingLocate >= 0)
        {
            EXPECT_FLOAT_EQ(host.model.state.pendingLocatePoint, static_cast<float>(c.pendingLocate));
            EXPECT_EQ(bar->GetLocatePixel(), bar->TimeToPixel(static_cast<float>(c.pendingLocate)));
        }
    }
}

TEST_F(ProgressBarPanelTest, FarReportsAreIgnoredUntilTheLocateLandsOrTimesOut)
{
    Transport(4);
    Report(20);
    Press(At(0.5f));
    Release(At(0.5f));
    ASSERT_EQ(Sent(kLocate), std::vector<juce::String>{"200"});
    // The target is 200. Reports of 10 and 150 are 190 and 50 s away and are taken as stale; 199
    // is within 2 s, so it moves the position and clears the target.
    Report(10);
    Report(150);
    EXPECT_EQ(bar->GetPosition(), 200) << "reports 2 s or more from the target do not move the position";
    Report(199);
    EXPECT_EQ(bar->GetPosition(), 199);
    EXPECT_EQ(bar->GetSeekTarget(), 0);

    Press(At(0.75f));
    Release(At(0.75f));
    Report(30);
    EXPECT_EQ(bar->GetPosition(), 300);
    // One millisecond past the timeout the target no longer holds, so 31 is accepted although it
    // is far from 300.
    clock.Advance(ProgressBarPanel::kSeekTargetMilliseconds + 1);
    Report(31);
    EXPECT_EQ(bar->GetPosition(), 31) << "a locate that got no answer freezes nothing after 5 s";
}

TEST_F(ProgressBarPanelTest, GestureCutShortEndsIt)
{
    for (const bool byRecording : {false, true})
    {
        SCOPED_TRACE(byRecording ? "recording began" : "bar disabled");
        // The first pass leaves the bar disabled, so the second has to enable it again.
        bar->setEnabled(true);
        Transport(4);
        host.sink.commands.clear();
        Press(At(0.2f));
        Drag(At(0.3f));
        ASSERT_EQ(bar->GetDragTarget(), 1);
        // Stopped here so that a running timer further down proves that cutting the gesture short
        // started the bubble's hiding.
        bar->GetBubble().stopTimer();
        if (byRecording)
            Transport(6);
        else
            bar->setEnabled(false);
        EXPECT_EQ(bar->GetDragTarget(), 0);
        EXPECT_FALSE(bar->IsPressHeld());
        EXPECT_TRUE(bar->GetBubble().isTimerRunning());
        // The finger is still down as far as the user knows. These late events belong to the ended
        // gesture and must not send a Locate.
        Drag(At(0.6f));
        Release(At(0.6f));
        EXPECT_TRUE(Sent(kLocate).empty());
        if (!byRecording)
        {
            Report(33);
            EXPECT_EQ(bar->GetPosition(), 33) << "reports move the position again";
        }
    }
}

// Clicks step the mode from 0 to 4 and back to 0. In mode 1 the start follows the position, in
// mode 2 the end does, in mode 3 both stand still, and entering mode 4 sends the range. Nothing is
// sent before that.
TEST_F(ProgressBarPanelTest, LoopCycleSendsTheRangeOnceEnteringFourAndZeroLeaving)
{
    Transport(4);
    Report(30);
    ClickLoopButton();
    EXPECT_EQ(bar->GetLoopModes().GetMode(), 1);
    EXPECT_EQ(bar->GetLoopModes().GetLoopStart(), 30);
    EXPECT_TRUE(bar->isTimerRunning()) << "the start handle blinks";
    Report(40);
    EXPECT_EQ(bar->GetLoopModes().GetLoopStart(), 40) << "the start follows the playing position";
    ClickLoopButton();
    EXPECT_EQ(bar->GetLoopModes().GetMode(), 2);
    EXPECT_EQ(bar->GetLoopModes().GetLoopEnd(), 40);
    Report(60);
    EXPECT_EQ(bar->GetLoopModes().GetLoopEnd(), 60);
    ClickLoopButton();
    EXPECT_EQ(bar->GetLoopModes().GetMode(), 3);
    EXPECT_FALSE(bar->isTimerRunning());
    EXPECT_TRUE(host.sink.commands.empty());
    ClickLoopButton();
    EXPECT_EQ(bar->GetLoopModes().GetMode(), 4);
    // The sink holds each value twice for the one step into mode 4.
    EXPECT_EQ(Sent(kLoopStart), (std::vector<juce::String>{"40", "40"}));
    EXPECT_EQ(Sent(kLoopEnd), (std::vector<juce::String>{"60", "60"}));
    // Cleared so that the zeros checked next come from leaving the loop alone.
    host.sink.commands.clear();
    ClickLoopButton();
    EXPECT_EQ(bar->GetLoopModes().GetMode(), 0);
    EXPECT_EQ(Sent(kLoopStart), (std::vector<juce::String>{"0", "0"}));
    EXPECT_EQ(Sent(kLoopEnd), (std::vector<juce::String>{"0", "0"}));
}

TEST_F(ProgressBarPanelTest, ModeThreeHandlesDragAndPush)
{
    Transport(4);
    Report(100);
    ClickLoopButton();
    // The mode is still 1, so this report moves the start from 100 to 200. The next click sets the
    // end at the same place, which gives the loop of 200 to 200 checked below.
    Report(200);
    ClickLoopButton(); // start 100, end follows to 200
    Report(200);
    ClickLoopButton();
    ASSERT_EQ(bar->GetLoopModes().GetMode(), 3);
    ASSERT_EQ(bar->GetLoopModes().GetLoopStart(), 200);
    // Loop 200 to 200: both handles meet; pull the start back first.
    Press(static_cast<float>(bar->GetLoopStartPixel()) - bar->GetBarTop() - 2.0f);
    EXPECT_EQ(bar->GetDragTarget(), 2);
    // 0.25 * 400 = 100, which pulls the start away from the end.
    Drag(At(0.25f));
    Release(At(0.25f));
    EXPECT_EQ(bar->GetLoopModes().GetLoopStart(), 100);
    EXPECT_TRUE(Sent(kLocate).empty()) << "a handle drag locates nothing";

    // The start handle is grabbed to the left of its pixel and the end handle to the right of its
    // own. The side therefore decides which one is taken, even when both stand at the same time.
    Press(static_cast<float>(bar->GetLoopStartPixel()) - bar->GetBarTop() - 2.0f);
    ASSERT_EQ(bar->GetDragTarget(), 2);
    // 0.9 * 400 = 360 lies beyond the end at 200. The start may not pass the end, so the end moves
    // along to 360.
    Drag(At(0.9f));
    EXPECT_EQ(bar->GetLoopModes().GetLoopStart(), 360);
    EXPECT_EQ(bar->GetLoopModes().GetLoopEnd(), 360) << "the start pushes the end along";
    Release(At(0.9f));
    Press(static_cast<float>(bar->GetLoopEndPixel()) + bar->GetBarTop() + 2.0f);
    EXPECT_EQ(bar->GetDragTarget(), 3);
    // 0.1 * 400 = 40 lies before the start at 360, so the start is pushed back to 40 and the range
    // never turns round.
    Drag(At(0.1f));
    EXPECT_EQ(bar->GetLoopModes().GetLoopStart(), 40) << "the end pushes the start back";
}

TEST_F(ProgressBarPanelTest, RecorderLoopShowsAsActiveWithoutSending)
{
    // This loop comes from the recorder's state, not from the button. The bar goes straight to
    // mode 4 and must not send the range back.
    Publish([](MorvikState& s)
            {
                s.positionFlag = true;
                s.loopStartSeconds = 10;
                s.loopEndSeconds = 20;
            },
            true);
    EXPECT_EQ(bar->GetLoopModes().GetMode(), 4);
    EXPECT_EQ(bar->GetLoopModes().GetLoopStart(), 10);
    EXPECT_EQ(bar->GetLoopModes().GetLoopEnd(), 20);
    EXPECT_TRUE(host.sink.commands.empty());

    // The length stays 400, so the changed name alone marks a new song. Dropping the loop also
    // sends the zeros.
    Song(400, "Take 2");
    EXPECT_EQ(bar->GetLoopModes().GetMode(), 0) << "a new song resets the loop mode";
    EXPECT_EQ(Sent(kLoopStart), (std::vector<juce::String>{"0", "0"}));
}

TEST_F(ProgressBarPanelTest, BadLengthAndStateLeaveNoPendingLocate)
{
    Transport(0);
    Press(At(0.5f));
    Release(At(0.5f));
    ASSERT_EQ(bar->GetPendingLocate(), 200);
    // The point at 200 no longer fits a song of length 0, so it is dropped and the position is
    // drawn at the left end.
    Song(-5);
    EXPECT_EQ(bar->GetLength(), 0) << "a negative length reads as 0";
    EXPECT_EQ(bar->GetPendingLocate(), -1);
    EXPECT_EQ(bar->GetPositionPixel(), static_cast<int>(bar->GetBarX()));
    // The length has to be valid again before a press can set the point that the next step drops.
    Song(400);
    Press(At(0.5f));
    Release(At(0.5f));
    Transport(4);
    EXPECT_EQ(bar->GetPendingLocate(), -1) << "leaving the stopped states drops the point";
    EXPECT_FLOAT_EQ(host.model.state.pendingLocatePoint, -1.0f);
}

TEST_F(ProgressBarPanelTest, BarWithoutWidthTakesNoGesture)
{
    Transport(0);
    bar->setSize(10, 44); // narrower than its margins
    ASSERT_LE(bar->GetBarWidth(), 0.0f);
    // Plain pixels are used because At has no meaning here: with a width of zero or less, a pixel
    // cannot be turned into a time.
    Press(5.0f);
    Drag(8.0f);
    Release(8.0f);
    EXPECT_EQ(bar->GetPendingLocate(), -1);
    EXPECT_EQ(bar->GetDragTarget(), 0);
    EXPECT_EQ(bar->TimeToPixel(300.0f), static_cast<int>(bar->GetBarX())) << "pixels sit at the left end";
}

TEST_F(ProgressBarPanelTest, RecordTimeOnlyOutsideHome)
{
    Publish([](MorvikState& s)
            {
                s.transportState = 6;
                s.statusValue1 = 3725;
            });
    // 3725 s is one hour, two minutes and five seconds.
    EXPECT_EQ(bar->GetRecordTimeText(), "01:02:05");
    Publish([](MorvikState& s) { s.statusValue1 = -7; });
    EXPECT_EQ(bar->GetRecordTimeText(), "00:00:00") << "negative seconds";
    Publish([](MorvikState& s) { s.statusValue1 = 3725; });
    // In view 0 the bar draws nothing while recording; the same state in view 1 shows the time in
    // black.
    host.currentView = 0;
    EXPECT_TRUE(Snapshot::Take(*bar, "record-time-home").DrawnBounds().isEmpty());
    host.currentView = 1;
    const auto shot = Snapshot::Take(*bar, "record-time");
    EXPECT_GT(CountExactly(shot.GetImage(), shot.GetImage().getBounds(), juce::Colours::black), 20);
}

TEST_F(ProgressBarPanelTest, ProbesDimmedTrackAndBlinkingLocateDot)
{
    const auto* theme = DisplayLayout::getInstance();
    // Twenty pixels from the panel's right edge, the probe stays clear of a position near the
    // start of the song and hits the bare track.
    const int trackX = bar->getWidth() - 20;
    const int trackY = static_cast<int>(bar->GetBarTop()) + 1;
    EXPECT_TRUE(Snapshot::Take(*bar, "no-recorder").DrawnBounds().isEmpty()) << "state 7 draws nothing";
    Transport(0);
    EXPECT_EQ(Snapshot::Take(*bar, "enabled").ColourAt(trackX, trackY), theme->BarColour);
    bar->setEnabled(false);
    EXPECT_EQ(Snapshot::Take(*bar, "disabled").ColourAt(trackX, trackY), theme->BarColour.darker(0.4f));
    bar->setEnabled(true);

    Transport(0);
    Press(At(0.5f));
    Release(At(0.5f));
    // The dot is probed at the pending locate's pixel, half a small margin below the top of the
    // bar.
    const int dotX = bar->GetLocatePixel();
    const int dotY = static_cast<int>(bar->GetBarTop() + DisplayLayout::getInstance()->SmallMargin * 0.5f);
    ASSERT_TRUE(bar->GetBlinkPhase());
    const auto on = Snapshot::Take(*bar, "pending-locate");
    EXPECT_TRUE(ColourNear(on.ColourAt(dotX, dotY), theme->CursorColour, 30));
    // One callback flips the blink phase, so the second picture needs no waiting.
    bar->timerCallback();
    const auto off = Snapshot::Take(*bar, "pending-locate-blink-off");
    EXPECT_FALSE(ColourNear(off.ColourAt(dotX, dotY), theme->CursorColour, 30)) << "the dot blinks";
}

TEST_F(ProgressBarPanelTest, Snapshots)
{
    Publish([](MorvikState& s) { s.markerSeconds = {20, 100, 250, 390}; s.elapsedText = "00:01:10"; });
    Transport(4);
    Report(70);
    Snapshot::Take(*bar, "playing-with-markers");
    // The empty first entry lets the mode number serve as the index.
    const char* modes[] = {"", "loop-mode-1", "loop-mode-2", "loop-mode-3", "loop-mode-4"};
    Report(100);
    for (int mode = 1; mode <= 4; ++mode)
    {
        ClickLoopButton();
        // The reports run 160, 220, 280, 340 after the clicks. In mode 1 the start moves on to 160
        // and in mode 2 the end moves on to 220, so the handles stand apart in the later pictures.
        Report(100 + 60 * mode);
        const auto shot = Snapshot::Take(*bar, modes[mode]);
        EXPECT_GE(bar->GetLoopStartPixel(), 0);
        EXPECT_FALSE(shot.DrawnBounds().isEmpty());
    }
}

} // namespace
