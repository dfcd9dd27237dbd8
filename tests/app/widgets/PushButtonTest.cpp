/*
 * Checks a push button's event order, long press, cancelling, blinking, colours and caption
 * scrolling. The tests send mouse events straight to the button and step its timers by hand
 * against a driven clock, so that nearly all of them run without waiting. Button handlers and
 * listeners write into one shared log, and comparing that log as a string proves both which events
 * came and in which order. Painting is checked by sampling snapshots. The sampled points and drag
 * distances depend on the fixture's 100 by 40 button.
 */
#include "app/widgets/PushButton.h"
#include "app/widgets/ProgressAnimation.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

#include <memory>

/** Reaches the button's caption scroller and blink timer, which run on
    juce::Timers the tests drive by hand. */
struct PushButtonTestAccess
{
    // Calling the callback directly makes exactly one step, whether or not the timer is running.
    static void TickScroller(PushButton& b) { b.scroller.timerCallback(); }
    static void TickBlink(PushButton& b) { b.blinkTimer.timerCallback(); }
    static int ScrollPosition(const PushButton& b) { return b.scroller.position; }
    static int Overflow(const PushButton& b) { return b.scroller.overflow; }
    static int Room(const PushButton& b) { return b.scroller.room; }
    static bool ScrollerRunning(const PushButton& b) { return b.scroller.isTimerRunning(); }
    static bool Scrolling(const PushButton& b) { return b.IsScrolling(); }
    static int BlinkStep(const PushButton& b) { return b.blinkTimer.step; }
    static int BlinkInterval(const PushButton& b)
    {
        // A stopped timer reads as 0, so that a table row can state "no blinking" as an interval.
        return b.blinkTimer.isTimerRunning() ? b.blinkTimer.getTimerInterval() : 0;
    }
};

namespace
{

using Access = PushButtonTestAccess;

// One step of a simulated hold; HoldFor cuts a press into pieces of this length.
constexpr int kTickMs = 50;

/** Writes every callback, own handlers included, into one log. */
class ProbedButton : public PushButton
{
  public:
    // The log is kept by reference and must outlive the button.
    explicit ProbedButton(juce::StringArray& eventLog) : log(eventLog) {}

    bool customBackground = false;
    // Stays at -1 until the button is painted, so a test has to take a snapshot before reading it.
    float captionEnd = -1.0f;

  protected:
    void Clicked() override { log.add("own clicked"); }
    void LongPressed() override { log.add("own long"); }
    bool PaintBackground(juce::Graphics& g) override
    {
        if (customBackground)
            g.fillAll(juce::Colours::blue);
        // True tells the button that its background has been drawn here, which also changes how it
        // colours a pressed foreground.
        return customBackground;
    }
    void PaintOverlay(juce::Graphics&, float end) override { captionEnd = end; }

  private:
    juce::StringArray& log;
};

class Recorder : public PushButton::Listener
{
  public:
    // The name prefixes each entry, so that several listeners can share a log and still be told
    // apart.
    Recorder(juce::StringArray& eventLog, const juce::String& listenerName)
        : log(eventLog), name(listenerName)
    {
    }

    void OnPushButton_Pressed(PushButton*) override { log.add(name + " pressed"); }
    void OnPushButton_Released(PushButton*) override { log.add(name + " released"); }
    void OnPushButton_Clicked(PushButton*) override { log.add(name + " clicked"); }
    void OnPushButton_LongPressed(PushButton*) override { log.add(name + " long"); }

  private:
    juce::StringArray& log;
    juce::String name;
};

/** Pixels of `shifted` (columns 0 to 79) that differ from `original` read
    `dx` columns further right. */
int Differences(const Snapshot& shifted, const Snapshot& original, int dx)
{
    // Zero means an exact shift. With dx at 10, columns 0 to 79 are compared with 10 to 89, which
    // stays inside the 100-pixel image; a dx above 20 would read past its right edge.
    int count = 0;
    for (int y = 0; y < shifted.GetImage().getHeight(); ++y)
        for (int x = 0; x < 80; ++x)
            count += shifted.ColourAt(x, y) != original.ColourAt(x + dx, y) ? 1 : 0;
    return count;
}

// The members are public because the set-up lambdas in the colour test reach the button and the
// mouse helpers through a plain reference to this class.
class PushButtonTest : public GuiTest
{
  public:
    PushButtonTest()
    {
        parent.setSize(300, 200);
        parent.addChildComponent(ring);
        MakeButton();
    }

    /** A fresh button on the parent, heard by `first`. */
    void MakeButton()
    {
        // Replacing the button also drops its press, hover and blink state, so table cases can
        // start afresh. The log and the ring are shared and carry over.
        button = std::make_unique<ProbedButton>(log);
        parent.addAndMakeVisible(*button);
        button->setBounds(10, 10, 100, 40);
        button->addListener(&first);
    }

    void Down(float x = 20, float y = 20)
    {
        // The default point is the same (20, 20) that DragTo names as its start and Up uses for
        // the release, so drag distances are measured from there.
        button->mouseDown(MouseEventBuilder(*button).At(x, y).Left().Build());
    }
    void DragTo(float x, float y)
    {
        button->mouseDrag(MouseEventBuilder(*button).At(x, y).DownAt(20, 20).Left().Dragged().Build());
    }
    void Up() { button->mouseUp(MouseEventBuilder(*button).At(20, 20).Left().Build()); }

    /** Moves the clock on and runs the long-press tick when its timer runs. */
    void Tick(int milliseconds = kTickMs)
    {
        // The clock moves first, so the callback already sees the new time. A cancelled press has
        // stopped its timer, and then just the clock moves on.
        clock.Advance(milliseconds);
        if (button->isTimerRunning())
            button->timerCallback();
    }
    void HoldFor(int milliseconds)
    {
        // The last step is shortened to hit the time exactly: 999 ms is 19 steps of 50 and one of
        // 49. This lets a test stop one millisecond before the long press.
        for (int held = 0; held < milliseconds; held += kTickMs)
            Tick(std::min(kTickMs, milliseconds - held));
    }

    /** A filled unit square as the icon: the middle shows the foreground, the
        2-pixel border around it the background. */
    void UseSquareIcon()
    {
        juce::Path square;
        square.addRectangle(0.0f, 0.0f, 1.0f, 1.0f);
        // On the 100 by 40 button without a caption the icon covers x 32 to 67 and y 2 to 37. So
        // (50, 20) samples the foreground and (10, 20) the background.
        button->SetIcon(square, 0.0f);
    }

    // The order matters: the button and the recorder hold references to the log, and the button
    // may hold a pointer to the ring. Members are destroyed in reverse, so the log and the ring
    // outlive the button.
    juce::StringArray log;
    juce::Component parent;
    ProgressAnimation ring;
    std::unique_ptr<ProbedButton> button;
    Recorder first{log, "first"};
};

// The button's own handler runs before the listeners, and the click is finished for everyone
// before the release is reported to the first of them.
TEST_F(PushButtonTest, ClickComesBeforeTheReleaseAndListenersRunLastFirst)
{
    Recorder second(log, "second");
    button->addListener(&second);
    // Adding a listener again neither doubles its calls nor moves it: "first" is still heard once
    // and after "second".
    button->addListener(&first); // added once only
    Down();
    Up();
    EXPECT_EQ(log.joinIntoString(", "),
              "second pressed, first pressed, own clicked, second clicked, first clicked, "
              "second released, first released");
    log.clear();
    button->removeListener(&second);
    Down();
    Up();
    EXPECT_EQ(log.joinIntoString(", "), "first pressed, own clicked, first clicked, first released");
}

TEST_F(PushButtonTest, LongPressFiresOnceAfterItsTimeAndTheReleaseGivesNoClick)
{
    const struct
    {
        // 999 and 1000 pin the limit, which counts as long enough; 3000 shows that holding on does
        // not fire again. The cases share one button, so they also prove that a finished press
        // leaves nothing behind for the next.
        int heldMs;
        const char* events;
    } cases[] = {{999, "first pressed, own clicked, first clicked, first released"},
                 {1000, "first pressed, own long, first long, first released"},
                 {3000, "first pressed, own long, first long, first released"}};
    button->SetLongPress(&ring);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.heldMs);
        log.clear();
        Down();
        EXPECT_TRUE(ring.isVisible()) << "the ring shows at once";
        // No time has passed yet, so this is the ring's own 5 percent head start.
        EXPECT_FLOAT_EQ(ring.GetProgress(), 0.05f);
        HoldFor(c.heldMs);
        // Once the long press fires, the ring and the timer are done although the mouse is still
        // down.
        EXPECT_EQ(ring.isVisible(), c.heldMs < PushButton::kLongPressMilliseconds);
        EXPECT_EQ(button->isTimerRunning(), c.heldMs < PushButton::kLongPressMilliseconds);
        Up();
        EXPECT_FALSE(ring.isVisible());
        EXPECT_EQ(log.joinIntoString(", "), c.events);
    }
}

TEST_F(PushButtonTest, LongPressRunsOnTheFrameworkTimer)
{
    // The real 50 ms timer reads the driven clock: once the press is old
    // enough, the next tick fires it.
    button->SetLongPress(&ring);
    Down();
    clock.Advance(PushButton::kLongPressMilliseconds);
    EXPECT_TRUE(PumpUntil([this] { return log.contains("first long"); }));
    // The mouse is never released here, so the log ends with the long press.
    EXPECT_EQ(log.joinIntoString(", "), "first pressed, own long, first long");
}

TEST_F(PushButtonTest, RingFollowsTheHeldTime)
{
    button->SetLongPress(&ring);
    Down();
    HoldFor(400);
    // 400 of 1000 ms is 0.4, plus the ring's head start of 0.05. The second hold adds to the same
    // press: 900 ms gives 0.95.
    EXPECT_FLOAT_EQ(ring.GetProgress(), 0.45f);
    HoldFor(500);
    EXPECT_FLOAT_EQ(ring.GetProgress(), 0.95f);
}

TEST_F(PushButtonTest, ButtonWithoutLongPressNeverTimesAPress)
{
    Down();
    EXPECT_FALSE(button->isTimerRunning());
    // Five times the long-press limit, yet the release still counts as a click.
    clock.Advance(5000);
    Up();
    EXPECT_TRUE(log.contains("first clicked"));
}

TEST_F(PushButtonTest, DragFartherThanHalfTheHeightCancelsThePress)
{
    // Distances are rounded to the nearest pixel; half of 40 is 20.
    const struct
    {
        // The straight-line distance counts, not the larger axis: (15, 15) is 21.2 pixels away and
        // cancels, though neither axis passes 20. 20.4 rounds to 20, which is still allowed, while
        // 20.6 rounds to 21.
        float dx, dy;
        bool cancelled;
    } cases[] = {{20.0f, 0.0f, false}, {0.0f, -20.4f, false}, {20.6f, 0.0f, true}, {15.0f, 15.0f, true}};
    button->SetLongPress(&ring);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.dx) + ", " + juce::String(c.dy));
        log.clear();
        Down();
        DragTo(20.0f + c.dx, 20.0f + c.dy);
        DragTo(20.0f, 20.0f); // coming back does not revive a cancelled press
        // Well past the limit, so a press that survived the drag must fire its long press here,
        // and a cancelled one has its chance to fire wrongly.
        HoldFor(1500);
        Up();
        // A cancelled press reports neither a click nor a release; a listener that starts
        // something on "pressed" cannot count on a closing event.
        EXPECT_EQ(log.joinIntoString(", "),
                  c.cancelled ? "first pressed" : "first pressed, own long, first long, first released");
        EXPECT_FALSE(ring.isVisible());
    }
}

TEST_F(PushButtonTest, CancelledPressNoLongerShowsThePressedColours)
{
    UseSquareIcon();
    Down();
    EXPECT_EQ(Snapshot::Take(*button, "PushButton", "pressed").ColourAt(50, 20),
              DisplayLayout::getInstance()->AccentColour);
    // 25 pixels below the press, beyond the limit of 20. The mouse stays down, so the white
    // foreground comes from the cancelling and not from a release.
    DragTo(20, 45);
    EXPECT_EQ(Snapshot::Take(*button, "PushButton", "drag-cancelled").ColourAt(50, 20), juce::Colours::white);
}

TEST_F(PushButtonTest, DisabledButtonIgnoresPresses)
{
    button->SetEnabled(false);
    Down();
    Up();
    EXPECT_TRUE(log.isEmpty());
    // The parent is disabled before the button's own flag is set again, leaving the parent as the
    // sole reason to ignore the second press.
    parent.setEnabled(false);
    button->SetEnabled(true);
    Down();
    Up();
    EXPECT_TRUE(log.isEmpty()) << "a disabled parent disables the button";
}

TEST_F(PushButtonTest, DisablingMidPressCancelsIt)
{
    // Whether the button itself or its parent is disabled, the pending long
    // press must not fire and the release must not click.
    for (const bool viaParent : {false, true})
    {
        SCOPED_TRACE(viaParent ? "parent disabled" : "button disabled");
        log.clear();
        button->SetLongPress(&ring);
        Down();
        if (viaParent)
            parent.setEnabled(false);
        else
            button->SetEnabled(false);
        // Disabling must act at once, before another tick or mouse event arrives.
        EXPECT_FALSE(ring.isVisible());
        EXPECT_FALSE(button->isTimerRunning());
        HoldFor(2000);
        // Both are enabled again before the release, so a missing click proves that the press was
        // dropped, not merely that a disabled button ignored the release.
        parent.setEnabled(true);
        button->SetEnabled(true);
        Up();
        EXPECT_EQ(log.joinIntoString(", "), "first pressed");
    }
}

/** Disables the button it hears as soon as a press begins. */
class Disabler : public PushButton::Listener
{
  public:
    void OnPushButton_Pressed(PushButton* button) override { button->SetEnabled(false); }
    void OnPushButton_Clicked(PushButton*) override {}
};

TEST_F(PushButtonTest, ListenerDisablingTheButtonOnPressStartsNoPress)
{
    Disabler disabler;
    // Registered last, so it runs before "first", which still hears the press in the same round.
    // The button therefore has to look at its enabled state again after its listeners have
    // returned, before it shows the ring or starts the timer.
    button->addListener(&disabler);
    button->SetLongPress(&ring);
    Down();
    EXPECT_FALSE(ring.isVisible());
    EXPECT_FALSE(button->isTimerRunning());
    HoldFor(2000);
    // Enabled again so that a press wrongly left pending could click on the release.
    button->SetEnabled(true);
    Up();
    EXPECT_EQ(log.joinIntoString(", "), "first pressed");
}

/** Deletes the button from one callback, like a popup closing itself. */
class Deleter : public PushButton::Listener
{
  public:
    // Refers to the fixture's pointer rather than to the button, so that deleting the button
    // leaves that pointer null for the test to check.
    Deleter(std::unique_ptr<ProbedButton>& owner, const juce::String& when) : button(owner), event(when) {}

    void OnPushButton_Pressed(PushButton*) override { DeleteOn("pressed"); }
    void OnPushButton_Released(PushButton*) override { DeleteOn("released"); }
    void OnPushButton_Clicked(PushButton*) override { DeleteOn("clicked"); }
    void OnPushButton_LongPressed(PushButton*) override { DeleteOn("long"); }

  private:
    void DeleteOn(const juce::String& name)
    {
        // This destroys the button in the middle of its own listener call. After each such call
        // the button must find out whether it still exists before it touches a member or calls the
        // next listener.
        if (name == event)
            button.reset();
    }

    std::unique_ptr<ProbedButton>& button;
    juce::String event;
};

TEST_F(PushButtonTest, ListenerDeletingTheButtonEndsEverythingOnIt)
{
    // The deleter registers last, so it runs before "first".
    const struct
    {
        const char* event;
        bool longPress;
        // What was logged before the deletion. On "clicked" the button's own handler has already
        // run, but "first" comes after the deleter and hears nothing; on "released" the click
        // round is already complete.
        const char* heard;
    } cases[] = {{"pressed", false, ""},
                 {"clicked", false, "first pressed, own clicked"},
                 {"long", true, "first pressed, own long"},
                 {"released", false, "first pressed, own clicked, first clicked"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.event);
        log.clear();
        // The previous case destroyed its button.
        MakeButton();
        Deleter deleter(button, c.event);
        button->addListener(&deleter);
        if (c.longPress)
            button->SetLongPress(&ring);
        Down();
        // Exactly 1000 ms: the long press fires and deletes the button on the twentieth and last
        // step. A longer hold would go on to call Tick, which uses the button without a null
        // check.
        if (button != nullptr && c.longPress)
            HoldFor(1000);
        if (button != nullptr)
            Up();
        EXPECT_EQ(button, nullptr);
        EXPECT_EQ(log.joinIntoString(", "), c.heard);
        // The ring belongs to the fixture and survives the button, so it must not be left showing.
        EXPECT_FALSE(ring.isVisible());
    }
}

TEST_F(PushButtonTest, BlinkStepsAndTheirPeriods)
{
    const struct
    {
        int mode;
        int interval;
        // The fast mode walks through six steps and wraps from 5 to 0, 600 ms a round. The slow
        // mode jumps between 0 and 3, the fully visible and the invisible step, 1000 ms a round.
        const char* steps;
    } cases[] = {{PushButton::kBlinkFast, 100, "1 2 3 4 5 0 1"},
                 {PushButton::kBlinkSlow, 500, "3 0 3 0 3 0 3"},
                 {PushButton::kBlinkHighlighted, 0, ""},
                 {PushButton::kBlinkNormal, 0, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        button->SetBlinkMode(c.mode);
        EXPECT_EQ(Access::BlinkInterval(*button), c.interval);
        // The slow case ends on step 3, so the highlighted case after it also proves that a change
        // of mode goes back to step 0.
        EXPECT_EQ(Access::BlinkStep(*button), 0);
        if (c.interval == 0)
            continue;
        juce::StringArray steps;
        for (int i = 0; i < 7; ++i)
        {
            Access::TickBlink(*button);
            steps.add(juce::String(Access::BlinkStep(*button)));
        }
        EXPECT_EQ(steps.joinIntoString(" "), c.steps);
    }
}

TEST_F(PushButtonTest, SettingTheSameBlinkModeDoesNotRestartIt)
{
    button->SetBlinkMode(PushButton::kBlinkFast);
    Access::TickBlink(*button);
    Access::TickBlink(*button);
    button->SetBlinkMode(PushButton::kBlinkFast);
    // Two ticks were made before the mode was set again; a restart would have put the step back to
    // 0.
    EXPECT_EQ(Access::BlinkStep(*button), 2);
    button->SetBlinkMode(PushButton::kBlinkSlow);
    EXPECT_EQ(Access::BlinkStep(*button), 0);
}

TEST_F(PushButtonTest, BlinkStepSetsTheForegroundAlpha)
{
    UseSquareIcon();
    button->SetBlinkMode(PushButton::kBlinkFast);
    // The alpha falls to 0 at step 3 and climbs back through the same values, so steps 1 and 5
    // look alike, as do 2 and 4.
    const juce::uint8 alphas[] = {255, 204, 102, 0, 102, 204};
    for (int step = 0; step < 6; ++step)
    {
        SCOPED_TRACE(step);
        const auto shot = Snapshot::Take(*button, "PushButton", "fast-blink-step" + juce::String(step));
        EXPECT_TRUE(ColourNear(shot.ColourAt(50, 20),
                               DisplayLayout::getInstance()->AccentColour.withAlpha(alphas[step])));
        // Ticked after the snapshot, so the first picture shows step 0.
        Access::TickBlink(*button);
    }
}

TEST_F(PushButtonTest, ColoursFollowTheState)
{
    const auto* theme = DisplayLayout::getInstance();
    const auto transparent = juce::Colours::transparentBlack;
    const struct
    {
        const char* name;
        // Takes the fixture as an argument and looks the button up when called, because the loop
        // replaces the button after this table is built.
        std::function<void(PushButtonTest&)> setUp;
        juce::Colour foreground, background;
    } cases[] = {
        {"normal", [](PushButtonTest&) {}, juce::Colours::white, transparent},
        {"hover",
         [](PushButtonTest& t) { t.button->mouseEnter(MouseEventBuilder(*t.button).At(5, 5).Build()); },
         juce::Colours::white, juce::Colours::white.withAlpha(0.1f)},
        {"highlighted", [](PushButtonTest& t) { t.button->SetBlinkMode(PushButton::kBlinkHighlighted); },
         theme->AccentColour, juce::Colours::white},
        {"slow-blink", [](PushButtonTest& t) { t.button->SetBlinkMode(PushButton::kBlinkSlow); },
         theme->AccentColour, transparent},
        {"pressed", [](PushButtonTest& t) { t.Down(); }, theme->AccentColour, theme->OverlayColour},
        {"disabled",
         [](PushButtonTest& t)
         {
             // The highlight is set first to show that the disabled colours win over it,
             // background included.
             t.button->SetBlinkMode(PushButton::kBlinkHighlighted);
             t.button->SetEnabled(false);
         },
         theme->DisabledColour, transparent},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without a new button the hover or press of one case would colour the next.
        MakeButton();
        UseSquareIcon();
        c.setUp(*this);
        const auto shot = Snapshot::Take(*button, "PushButton", c.name);
        EXPECT_TRUE(ColourNear(shot.ColourAt(50, 20), c.foreground));
        EXPECT_TRUE(ColourNear(shot.ColourAt(10, 20), c.background));
    }
}

TEST_F(PushButtonTest, CustomBackgroundKeepsTheForegroundWhilePressedAndTakesTheHover)
{
    UseSquareIcon();
    button->customBackground = true;
    Down();
    auto shot = Snapshot::Take(*button, "PushButton", "custom-pressed");
    // With the default background a press turns the foreground to the accent colour; a custom
    // background keeps it white.
    EXPECT_EQ(shot.ColourAt(50, 20), juce::Colours::white);
    EXPECT_EQ(shot.ColourAt(10, 20), juce::Colours::blue);
    // The press has to end first, so that the next picture shows the hover alone.
    Up();
    button->mouseEnter(MouseEventBuilder(*button).At(5, 5).Build());
    shot = Snapshot::Take(*button, "PushButton", "custom-hover");
    // The hover is a tenth of white laid over the custom background, not a replacement for it:
    // blue gets about 25 of red and green.
    EXPECT_TRUE(
        ColourNear(shot.ColourAt(10, 20), juce::Colours::blue.interpolatedWith(juce::Colours::white, 0.1f)));
    button->mouseExit(MouseEventBuilder(*button).At(-5, 5).Build());
    EXPECT_EQ(Snapshot::Take(*button, "PushButton", "custom").ColourAt(10, 20), juce::Colours::blue);
}

TEST_F(PushButtonTest, IconIsCentredWithoutACaptionAndLeftOfOne)
{
    const int margin = DisplayLayout::getInstance()->Margin;
    UseSquareIcon();
    auto bounds = Snapshot::Take(*button, "PushButton", "icon").DrawnBounds();
    // The icon is the height less 2 pixels at the top and bottom, 40 - 4 = 36, and is centred at
    // (100 - 36) / 2 = 32.
    EXPECT_EQ(bounds, juce::Rectangle<int>(32, 2, 36, 36));
    button->SetText("Go");
    bounds = Snapshot::Take(*button, "PushButton", "icon-and-caption").DrawnBounds();
    EXPECT_EQ(bounds.getX(), margin);
    EXPECT_EQ(bounds.getY(), 2);
    EXPECT_GT(bounds.getRight(), margin + 36) << "the caption follows the icon";
}

TEST_F(PushButtonTest, CaptionThatFitsStandsStill)
{
    button->SetText("OK");
    EXPECT_FALSE(Access::ScrollerRunning(*button));
    EXPECT_FALSE(Access::Scrolling(*button));
    const float width = button->GetFont().getStringWidthFloat("OK");
    // Taken for its side effect: painting is what records captionEnd.
    Snapshot::Take(*button, "PushButton", "caption");
    EXPECT_FLOAT_EQ(button->captionEnd, width);
    button->SetLeftMargin(12.0f);
    // Lays the button out again so that the new margin is in place before the next picture.
    button->resized();
    const auto shot = Snapshot::Take(*button, "PushButton", "caption-left-margin");
    EXPECT_FLOAT_EQ(button->captionEnd, 12.0f + width);
    EXPECT_GE(shot.DrawnBounds().getX(), 12) << "the caption starts after the margin";
}

TEST_F(PushButtonTest, CaptionTooWideScrollsToItsEndAndJumpsBack)
{
    const juce::String caption("A caption far too long for its button");
    // A large font makes sure that the caption overflows the button by a good length.
    button->SetFont(DisplayLayout::getInstance()->RegularFont.withHeight(20.0f));
    button->SetText(caption, juce::Justification::centredLeft);
    ASSERT_TRUE(Access::ScrollerRunning(*button));
    ASSERT_TRUE(Access::Scrolling(*button));
    const int overflow = Access::Overflow(*button);
    // The overflow is negative, the scroll position at which the caption's end comes into view. It
    // must lie below -20, so that the ten moving ticks further down stay clear of the end.
    ASSERT_LT(overflow, -20);
    EXPECT_EQ(Access::ScrollPosition(*button), 20);

    const auto start = Snapshot::Take(*button, "PushButton", "scroll-start");
    // Each tick lowers the position by one. From 20 down to 0 the caption is drawn in the same
    // place, which gives time to read its beginning.
    for (int i = 0; i < 20; ++i)
        Access::TickScroller(*button);
    EXPECT_EQ(Differences(Snapshot::Take(*button, "PushButton", "scroll-still"), start, 0), 0)
        << "still until position 0";
    for (int i = 0; i < 10; ++i)
        Access::TickScroller(*button);
    EXPECT_EQ(Differences(Snapshot::Take(*button, "PushButton", "scroll-moved"), start, 10), 0)
        << "moved ten pixels left";
    // Two blank pictures would also show no differences, so the first one must contain drawn
    // pixels.
    EXPECT_GT(start.CountDrawn({0, 0, 100, 40}), 0);
    // A scrolling caption ends at the edge of its room, however long the text is.
    EXPECT_FLOAT_EQ(button->captionEnd, static_cast<float>(Access::Room(*button)));

    // The end stays visible for 21 ticks, then the caption starts again.
    while (Access::ScrollPosition(*button) > overflow)
        Access::TickScroller(*button);
    // The position runs on below the overflow while the end is shown. With an overflow of -200 it
    // would reach -220 here, and the next tick puts it back to 20.
    for (int i = 0; i < 20; ++i)
        Access::TickScroller(*button);
    EXPECT_EQ(Access::ScrollPosition(*button), overflow - 20);
    Access::TickScroller(*button);
    EXPECT_EQ(Access::ScrollPosition(*button), 20);
}

TEST_F(PushButtonTest, CaptionWithTooLittleRoomDoesNotScroll)
{
    button->SetFont(DisplayLayout::getInstance()->RegularFont.withHeight(20.0f));
    // Leaves 100 - 90 = 10 pixels, too few to scroll in; the caption's end is then reported as the
    // edge of that room.
    button->SetRightMargin(90.0f);
    button->SetText("A caption far too long");
    EXPECT_EQ(Access::Room(*button), 10);
    EXPECT_FALSE(Access::Scrolling(*button));
    Snapshot::Take(*button, "PushButton", "no-room");
    EXPECT_FLOAT_EQ(button->captionEnd, 10.0f);
}

} // namespace
