/*
 * Checks how a container moves the content inside it by swipe, wheel, scroll bar, arrow key and
 * pinning, and what happens when content, rows or the container are deleted. Gesture sends pointer
 * events straight to the container, and tests that need a velocity pass time themselves with
 * clock.Advance() followed by timerCallback(). Offsets run from 0 into the negative, and resting
 * places are read from the animator, since the content may still be on its way.
 * SwipeHorizontalTest reuses the fixture with wide content, while SwipeInWindowTest sends events
 * through a window peer.
 */
#include "app/widgets/SwipeComponent.h"

#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/SwipeTestContent.h"

#include <gtest/gtest.h>

namespace
{

constexpr int kRow = 37;
constexpr int kRows = 200;
constexpr int kWidth = 1200;
constexpr int kHeight = 753;
// 753 - 200 * 37 = -6647, where the last row ends at the bottom edge. It is a multiple neither of
// one row nor of three, so the end stop has to win over snapping.
constexpr int kMinimumY = kHeight - kRows * kRow;
// One wheel notch as X11 reports it.
constexpr float kNotch = 50.0f / 256.0f;

/** One pointer's press, drags and release on a component inside the container,
    delivered as the container gets them as a mouse listener of the content:
    positions in the pressed component's coordinates at the time of each event
    (it moves with the content), the press position re-expressed likewise. */
class Gesture
{
public:
    // Sends the press at once. No destructor sends a release, so a gesture that goes out of scope
    // without Release() leaves its pointer counted as down.
    Gesture(SwipeComponent& container, juce::Component& target, juce::Point<int> start, bool rightButton = false)
        : swipe(container), component(target), pressed(start), current(start), right(rightButton)
    {
        swipe.mouseDown(Event(false));
    }

    // Steps add up from the last position, not from the press: -150 and then 160 leaves the
    // pointer 10 below where it started.
    void DragBy(int dx, int dy)
    {
        current += juce::Point<int>(dx, dy);
        swipe.mouseDrag(Event(true));
    }

    void Release() { swipe.mouseUp(Event(true)); }

private:
    juce::MouseEvent Event(bool dragged) const
    {
        // Both points are kept in container coordinates and converted again for each event,
        // because the component may have moved in between. For row 8, pressed at container y 314
        // and dragged by -150, the drag arrives at row y 18 - 150 = -132; once the content has
        // followed, the release arrives at y 18 and the press position reads 168.
        const auto at = component.getLocalPoint(&swipe, current).toFloat();
        const auto down = component.getLocalPoint(&swipe, pressed).toFloat();
        MouseEventBuilder builder(component);
        builder.At(at.x, at.y).DownAt(down.x, down.y).Dragged(dragged);
        if (right)
            builder.Right();
        else
            builder.Left();
        return builder.Build();
    }

    SwipeComponent& swipe;
    juce::Component& component;
    juce::Point<int> pressed;
    juce::Point<int> current;
    bool right;
};

class SwipeComponentTest : public GuiTest
{
protected:
    SwipeComponentTest()
    {
        swipe.setBounds(0, 0, kWidth, kHeight);
        swipe.SetContent(&content);
        // Three rows of 37 make the coarse step 111.
        swipe.SetPaging(kRow, 3);
    }

    // Gives the end position of a running animation, or the current position if there is none, so
    // a test need not wait for the movement to finish.
    int DestinationY() { return juce::Desktop::getInstance().getAnimator().getComponentDestination(&content).getY(); }
    int DestinationX() { return juce::Desktop::getInstance().getAnimator().getComponentDestination(&content).getX(); }

    /** A press on row `row` at its middle, dragged vertically by `dy` and released. */
    void Swipe(size_t row, int dy, bool rightButton = false)
    {
        // No time passes on the test clock and timerCallback() is not called, so no velocity is
        // sampled and the result is plain rounding.
        Gesture gesture(swipe, content.GetRow(row), PointOnRow(row), rightButton);
        gesture.DragBy(0, dy);
        gesture.Release();
    }

    juce::Point<int> PointOnRow(size_t row)
    {
        return swipe.getLocalPoint(&content.GetRow(row), juce::Point<int>(100, kRow / 2));
    }

    /** Moves the content to `y` without animation, by the vertical scroll bar. */
    void ScrollTo(int y)
    {
        // The bar counts upwards from 0 while the content goes negative, hence the sign. With the
        // fixture's paging a bar move snaps to a row, so y must be a multiple of 37 or the check
        // below fails.
        swipe.GetViewport().GetVerticalBar().setCurrentRangeStart(-y, juce::sendNotificationSync);
        ASSERT_EQ(content.getY(), y);
    }

    /** Shows `editor` in a window of its own and gives it the keyboard focus. */
    static bool FocusInAWindow(juce::TextEditor& editor)
    {
        editor.setBounds(0, 0, 200, 30);
        // The editor has to be on the desktop and visible before it can take the focus. The result
        // is false where the display grants none, and the callers then skip their test.
        editor.addToDesktop(0);
        editor.setVisible(true);
        editor.grabKeyboardFocus();
        return editor.hasKeyboardFocus(false);
    }

    juce::MouseWheelDetails Wheel(float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = deltaY;
        wheel.isReversed = reversed;
        return wheel;
    }

    // Declared before swipe and therefore destroyed after it, so the container can still detach
    // from living content.
    SwipeTestRows content{kRows, kRow};
    SwipeComponent swipe;
};

TEST_F(SwipeComponentTest, ContentThatFitsShowsNoBarAndStaysAtZero)
{
    // Ten rows are 370 high and fit into 753, so the only valid offset is 0.
    SwipeTestRows small(10, kRow);
    swipe.SetContent(&small);
    EXPECT_FALSE(swipe.GetViewport().GetVerticalBar().isVisible());
    EXPECT_FALSE(swipe.GetViewport().GetHorizontalBar().isVisible());
    EXPECT_EQ(small.getWidth(), kWidth);

    // The start is given directly because PointOnRow measures rows of the fixture's content, which
    // is no longer shown.
    Gesture gesture(swipe, small.GetRow(2), {100, 90});
    gesture.DragBy(0, -200);
    EXPECT_EQ(small.getY(), 0);
    gesture.Release();
    EXPECT_EQ(juce::Desktop::getInstance().getAnimator().getComponentDestination(&small).getY(), 0);
}

TEST_F(SwipeComponentTest, LongContentShowsTheVerticalBarBesideNarrowerRows)
{
    auto& bar = swipe.GetViewport().GetVerticalBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(kWidth - 20, 0, 20, kHeight));
    EXPECT_EQ(content.getWidth(), kWidth - 20);
    EXPECT_EQ(bar.getRangeLimit(), juce::Range<double>(0.0, kRows * kRow));
    Snapshot::Take(swipe, "rows");
}

TEST_F(SwipeComponentTest, CoarseDragSettlesOnMultiplesOfThreeRows)
{
    struct Case
    {
        int dy;
        int expected;
    };
    // Each offset is rounded to a multiple of 111: -40 is 0.36 steps and returns to 0, -60 is 0.54
    // and goes to -111, -170 is 1.53 and goes to -222. A drag of +500 is held at the start.
    const Case cases[] = {{-40, 0}, {-60, -111}, {-150, -111}, {-300, -333}, {-170, -222}, {+500, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dy);
        ScrollTo(0);
        Swipe(8, c.dy);
        EXPECT_EQ(DestinationY(), c.expected);
    }
}

TEST_F(SwipeComponentTest, DragFollowsThePointerWithinTheEnds)
{
    Gesture gesture(swipe, content.GetRow(8), PointOnRow(8));
    gesture.DragBy(0, -150);
    EXPECT_EQ(content.getY(), -150);
    // The sum is +10, which is beyond the start, so the content stops at 0.
    gesture.DragBy(0, 160);
    EXPECT_EQ(content.getY(), 0);
    gesture.DragBy(0, -100000);
    EXPECT_EQ(content.getY(), kMinimumY);
    // -6647 is 59.9 steps of 111; rounding would give -6660, past the end, so the content stays at
    // the minimum.
    gesture.Release();
    EXPECT_EQ(DestinationY(), kMinimumY);
}

TEST_F(SwipeComponentTest, RightButtonDragSettlesOnSingleRows)
{
    // The right button snaps to 37 instead of 111: 150 / 37 = 4.05 gives four rows, -148.
    Swipe(8, -150, true);
    EXPECT_EQ(DestinationY(), -148);
    ScrollTo(-148);
    // Starts from -148, so the target is -168, or 4.54 rows, which rounds to five: -185.
    Swipe(8, -20, true);
    EXPECT_EQ(DestinationY(), -185);
}

TEST_F(SwipeComponentTest, FastReleaseGoesOneStepFurther)
{
    Gesture gesture(swipe, content.GetRow(8), PointOnRow(8));
    gesture.DragBy(0, -60);
    clock.Advance(50);
    swipe.timerCallback();
    // Only the movement since the previous sample counts towards the velocity: -90, not the whole
    // -150.
    gesture.DragBy(0, -90);
    clock.Advance(50);
    swipe.timerCallback();
    // Sampled on the screen: the row under the pointer moved with the content.
    EXPECT_EQ(swipe.GetVelocity(), juce::Point<int>(0, -90));
    gesture.Release();
    // -150 alone would round to -111; the flick adds one more step. The release also clears the
    // velocity, so it cannot carry over into the next gesture.
    EXPECT_EQ(DestinationY(), -222);
    EXPECT_EQ(swipe.GetVelocity(), juce::Point<int>());
}

TEST_F(SwipeComponentTest, VelocityIsSampledOnlyAfterFiftyMilliseconds)
{
    // Also when the 32-bit millisecond counter wraps between press and sample.
    for (const juce::int64 beforeWrap : {juce::int64{1} << 31, juce::int64{20}})
    {
        SCOPED_TRACE(beforeWrap);
        // With 20 ms left the counter wraps within the 49 ms below; with 2^31 ms left it does not
        // wrap during the gesture.
        clock.SetBeforeWrap(beforeWrap);
        Gesture gesture(swipe, content.GetRow(8), PointOnRow(8));
        gesture.DragBy(0, -90);
        clock.Advance(49);
        swipe.timerCallback();
        EXPECT_EQ(swipe.GetVelocity(), juce::Point<int>());
        clock.Advance(1);
        swipe.timerCallback();
        EXPECT_EQ(swipe.GetVelocity(), juce::Point<int>(0, -90));
        gesture.Release();
        ScrollTo(0);
    }
}

TEST_F(SwipeComponentTest, FlickBackTowardsTheStart)
{
    ScrollTo(-333);
    Gesture gesture(swipe, content.GetRow(12), PointOnRow(12));
    // -333 + 40 = -293 rounds back to -333, and the upward velocity of 40 then takes it one step
    // towards the start, to -222.
    gesture.DragBy(0, 40);
    clock.Advance(50);
    swipe.timerCallback();
    gesture.Release();
    EXPECT_EQ(DestinationY(), -222);
}

TEST_F(SwipeComponentTest, PageOneCountZeroStopsWhereReleased)
{
    // Single pixels with a count of 0: even the sampled velocity of -123 adds no step, so the
    // content rests exactly where it was let go. The two ends still hold.
    swipe.SetPaging(1, 0);
    Gesture gesture(swipe, content.GetRow(8), PointOnRow(8));
    gesture.DragBy(0, -123);
    clock.Advance(50);
    swipe.timerCallback();
    gesture.Release();
    EXPECT_EQ(DestinationY(), -123);

    Swipe(8, 500);
    EXPECT_EQ(DestinationY(), 0);
    Swipe(8, -100000);
    EXPECT_EQ(DestinationY(), kMinimumY);
}

TEST_F(SwipeComponentTest, NoSwipeOnAControlAndInsideOne)
{
    auto& row = content.GetRow(8);
    // The mark is set on the control alone; its child inherits the ban through its parent. The row
    // around them can still be swiped.
    for (auto* target : {&row.control, &row.inner})
    {
        SCOPED_TRACE(target == &row.control ? "control" : "inside");
        EXPECT_FALSE(swipe.IsSwipeAllowed(target));
        const auto start = swipe.getLocalPoint(target, juce::Point<int>(5, 5));
        Gesture gesture(swipe, *target, start);
        gesture.DragBy(0, -200);
        EXPECT_EQ(content.getY(), 0);
        gesture.Release();
        EXPECT_EQ(DestinationY(), 0);
        // A press that may not swipe must not leave a pointer counted as down either.
        EXPECT_EQ(swipe.GetPointersDown(), 0);
    }
    EXPECT_TRUE(swipe.IsSwipeAllowed(&row));
}

TEST_F(SwipeComponentTest, PinnedRowHoldsStillUntilUnpinned)
{
    auto& row = content.GetRow(10);
    swipe.PinComponent(&row);
    // Pinning brings the row to the top edge at once, at -370. That is no multiple of 111, so a
    // coarse snap would show up as -333 in the checks below.
    EXPECT_EQ(content.getY(), -10 * kRow);
    EXPECT_FALSE(swipe.GetViewport().IsScrollEnabled());
    EXPECT_FALSE(swipe.GetViewport().GetVerticalBar().isEnabled());
    EXPECT_FALSE(swipe.GetViewport().GetHorizontalBar().isEnabled());

    Gesture gesture(swipe, content.GetRow(12), PointOnRow(12));
    gesture.DragBy(0, -200);
    gesture.Release();
    EXPECT_EQ(DestinationY(), -10 * kRow);
    // The wheel has its own path into the container, so it is tried separately from the drag.
    swipe.mouseWheelMove(MouseEventBuilder(content.GetRow(12)).Build(), Wheel(-kNotch));
    EXPECT_EQ(content.getY(), -10 * kRow);

    // A layout pins again instead of snapping.
    swipe.UpdateLayout();
    EXPECT_EQ(DestinationY(), -10 * kRow);

    swipe.UnpinComponent();
    EXPECT_TRUE(swipe.GetViewport().IsScrollEnabled());
    EXPECT_TRUE(swipe.GetViewport().GetVerticalBar().isEnabled());
}

TEST_F(SwipeComponentTest, PinnedRowDeletedByARebuildIsForgotten)
{
    swipe.PinComponent(&content.GetRow(10));
    // Destroys the row while it is pinned. The container must notice, because UpdateLayout() and
    // UnpinComponent() would otherwise use a dead pointer.
    content.DeleteRow(10);
    // The layout no longer pins: the list returns to where it was committed.
    swipe.UpdateLayout();
    EXPECT_EQ(DestinationY(), 0);
    swipe.UnpinComponent();
    EXPECT_TRUE(swipe.GetViewport().IsScrollEnabled());
}

TEST_F(SwipeComponentTest, UnpinningWhileATextFieldHasTheFocusKeepsScrollingOff)
{
    juce::TextEditor editor;
    if (!FocusInAWindow(editor))
        GTEST_SKIP() << "no keyboard focus on this display";

    swipe.PinComponent(&content.GetRow(4));
    // Unpinning normally turns scrolling on again; the focused editor holds that back, so the
    // swipe below leaves the content at the pinned offset of -148.
    swipe.UnpinComponent();
    EXPECT_FALSE(swipe.GetViewport().IsScrollEnabled());
    EXPECT_FALSE(swipe.GetViewport().GetVerticalBar().isEnabled());
    Swipe(8, -200);
    EXPECT_EQ(content.getY(), -4 * kRow);
}

TEST_F(SwipeComponentTest, PagesZeroAndZeroNeverMove)
{
    // With both values 0, drag, wheel and scroll bar are each tried in turn and none may move the
    // content.
    swipe.SetPaging(0, 0);
    Gesture gesture(swipe, content.GetRow(8), PointOnRow(8));
    gesture.DragBy(0, -200);
    EXPECT_EQ(content.getY(), 0);
    gesture.Release();
    swipe.mouseWheelMove(MouseEventBuilder(content.GetRow(8)).Build(), Wheel(-kNotch));
    swipe.GetViewport().GetVerticalBar().setCurrentRangeStart(300, juce::sendNotificationSync);
    EXPECT_EQ(content.getY(), 0);
    EXPECT_EQ(DestinationY(), 0);
}

TEST_F(SwipeComponentTest, WheelNotchMovesTwoRows)
{
    // One event serves for the whole test, as only the wheel details differ between the calls.
    const auto row = MouseEventBuilder(content.GetRow(3)).At(10, 10).Build();
    swipe.mouseWheelMove(row, Wheel(-kNotch));
    // A notch goes two rows, to -74, which is no multiple of 111: the wheel does not use the
    // coarse step.
    EXPECT_EQ(content.getY(), -2 * kRow);
    swipe.mouseWheelMove(row, Wheel(-kNotch));
    EXPECT_EQ(content.getY(), -4 * kRow);
    // The reversed flag turns the direction round, so the same negative delta now moves back
    // towards the start.
    swipe.mouseWheelMove(row, Wheel(-kNotch, true));
    EXPECT_EQ(content.getY(), -2 * kRow);
    swipe.mouseWheelMove(row, Wheel(kNotch));
    EXPECT_EQ(content.getY(), 0);
    swipe.mouseWheelMove(row, Wheel(kNotch));
    EXPECT_EQ(content.getY(), 0);
}

TEST_F(SwipeComponentTest, WheelPassedUpByTheViewportCountsOnce)
{
    const auto row = MouseEventBuilder(content.GetRow(3)).At(10, 10).Build();
    // The same notch, now addressed to the container itself, is ignored. The content's own event
    // has already been counted, and taking both would scroll four rows.
    swipe.mouseWheelMove(row.getEventRelativeTo(&swipe), Wheel(-kNotch));
    EXPECT_EQ(content.getY(), 0);
}

TEST_F(SwipeComponentTest, ScrollBarMoveSnapsToARow)
{
    auto& bar = swipe.GetViewport().GetVerticalBar();
    bar.setCurrentRangeStart(500, juce::sendNotificationSync);
    // 500 / 37 = 13.5 rounds to 14 rows, 518. The bar is set to the snapped value too, so that bar
    // and content agree.
    EXPECT_EQ(content.getY(), -518);
    EXPECT_EQ(bar.getCurrentRangeStart(), 518.0);
}

/** Four screens side by side, paged by 300 pixels, snapping to two pages. */
class SwipeHorizontalTest : public SwipeComponentTest
{
protected:
    SwipeHorizontalTest()
    {
        swipe.SetContent(&pages);
        swipe.GetViewport().SetHorizontalPaging(300, 2);
    }
    // The pages belong to this class and are destroyed before the base class's swipe, so they are
    // detached first.
    ~SwipeHorizontalTest() override { swipe.SetContent(nullptr); }

    int PagesX() { return juce::Desktop::getInstance().getAnimator().getComponentDestination(&pages).getX(); }

    struct WidePages : SwipeComponentContent
    {
        // Ignores the offered width and stays 4800 wide, which is what makes horizontal scrolling
        // possible.
        void LayoutForWidth(int, int) override { setSize(4 * kWidth, 300); }
    } pages;
};

TEST_F(SwipeHorizontalTest, ArrowKeysPageHorizontally)
{
    EXPECT_TRUE(swipe.GetViewport().GetHorizontalBar().isVisible());

    struct Case
    {
        int key;
        int modifiers;
        int expected;
    };
    // The steps build on each other: each key starts where the last one ended. A plain arrow moves
    // two pages, 600, and with Ctrl a single page of 300.
    const Case cases[] = {
        {juce::KeyPress::leftKey, 0, 0},
        {juce::KeyPress::rightKey, 0, -600},
        {juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, -900},
        {juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, -600},
        {juce::KeyPress::leftKey, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_TRUE(swipe.keyPressed(juce::KeyPress(c.key, c.modifiers, 0)));
        EXPECT_EQ(PagesX(), c.expected);
    }
    // Ten steps of 600 would reach far past the end; the limit is 1200 - 4800 = -3600.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(swipe.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(PagesX(), -3 * kWidth);
    // Returning false leaves the up key to other handlers.
    EXPECT_FALSE(swipe.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
}

TEST_F(SwipeHorizontalTest, DragsAndSnapsAlongX)
{
    struct Case
    {
        int dx;
        bool fine;
        int expected;
    };
    // The coarse step is 600 and the fine one 300: -350 is 0.58 coarse steps and goes to -600, but
    // 1.17 fine steps and goes to -300.
    const Case cases[] = {{-350, false, -600}, {-350, true, -300}, {-100, false, 0}, {-100000, false, -3600}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.dx) + (c.fine ? " fine" : " coarse"));
        swipe.GetViewport().GetHorizontalBar().setCurrentRangeStart(0, juce::sendNotificationSync);
        Gesture gesture(swipe, pages, {600, 100}, c.fine);
        // The drag also moves 40 pixels up, which must not count, since the pages fit vertically.
        gesture.DragBy(c.dx, -40);
        EXPECT_EQ(pages.getY(), 0);
        gesture.Release();
        EXPECT_EQ(PagesX(), c.expected);
    }
}

TEST_F(SwipeComponentTest, ArrowKeysMoveNothingWithoutHorizontalPaging)
{
    // The key is still reported as used although nothing moves.
    EXPECT_TRUE(swipe.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(DestinationX(), 0);
}

TEST_F(SwipeComponentTest, ReplacedContentIsNoLongerObserved)
{
    SwipeTestRows other(50, kRow);
    ScrollTo(-370);
    swipe.SetContent(&other);
    EXPECT_EQ(content.getParentComponent(), nullptr);
    EXPECT_EQ(other.getParentComponent(), &swipe.GetViewport());
    EXPECT_EQ(other.getY(), 0);

    const auto layouts = other.layouts;
    // Resizing and moving the old content would lay out the new one or shift the bar if the
    // container still listened to it.
    content.setSize(500, 100);
    EXPECT_EQ(other.layouts, layouts);
    content.setTopLeftPosition(0, -200);
    EXPECT_EQ(swipe.GetViewport().GetVerticalBar().getCurrentRangeStart(), 0.0);

    swipe.SetContent(nullptr);
    EXPECT_EQ(other.getParentComponent(), nullptr);
    EXPECT_EQ(swipe.GetViewport().GetContent(), nullptr);
    EXPECT_FALSE(swipe.GetViewport().GetVerticalBar().isVisible());
}

TEST_F(SwipeComponentTest, ContentDeletedFirstIsForgotten)
{
    auto doomed = std::make_unique<SwipeTestRows>(50, kRow);
    swipe.SetContent(doomed.get());
    Gesture gesture(swipe, doomed->GetRow(3), PointOnRow(3));
    gesture.DragBy(0, -100);
    // The row under the gesture dies with its content, so the gesture must not be used after this;
    // Release() would reach a deleted component. The calls that follow each have to cope with
    // having no content.
    doomed.reset();
    EXPECT_EQ(swipe.GetViewport().GetContent(), nullptr);
    swipe.setBounds(0, 0, 800, 600);
    swipe.UpdateLayout();
    swipe.SetPaging(kRow, 1);
    EXPECT_TRUE(swipe.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    swipe.GetViewport().SnapContent(true, 0, 0);
}

TEST_F(SwipeComponentTest, ContainerDeletedFirstLeavesTheContentUnobserved)
{
    auto container = std::make_unique<SwipeComponent>();
    SwipeTestRows rows(20, kRow);
    container->setBounds(0, 0, 400, 300);
    container->SetContent(&rows);
    container.reset();
    EXPECT_EQ(rows.getParentComponent(), nullptr);
    // Were the container still listening, these would reach a deleted object.
    rows.setSize(100, 100);
    rows.addToDesktop(0);
    rows.setVisible(true);
    // A press and then a release, so that the mouse source is not left with a button held down.
    if (auto* peer = rows.getPeer())
    {
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {10.0f, 10.0f},
                               juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, now);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {10.0f, 10.0f}, {}, 0.0f, 0.0f,
                               now + 1);
    }
    rows.removeFromDesktop();
}

TEST_F(SwipeComponentTest, RowDeletedUnderAHeldPointerDoesNotLeaveAFineDrag)
{
    {
        // The row under the pointer goes away with its release.
        Gesture lost(swipe, content.GetRow(8), PointOnRow(8));
        lost.DragBy(0, -10);
    }
    EXPECT_EQ(swipe.GetPointersDown(), 1);
    // Later rows move down one index, so index 9 below is the row that was index 10.
    content.DeleteRow(8);
    Swipe(9, -150);
    // A pointer that is gone must not count as a second finger: single-row snapping would have
    // ended at -148.
    EXPECT_EQ(DestinationY(), -111);
    EXPECT_EQ(swipe.GetPointersDown(), 0);
    // A release without a press must not take the count below zero.
    swipe.mouseUp(MouseEventBuilder(content.GetRow(3)).Build());
    EXPECT_EQ(swipe.GetPointersDown(), 0);
}

TEST_F(SwipeComponentTest, PressOutsideATextFieldEndsTextEditing)
{
    juce::TextEditor editor;
    if (!FocusInAWindow(editor))
        GTEST_SKIP() << "no keyboard focus on this display";
    // The press alone has to take the focus away, as the row is no text field and nothing is
    // dragged.
    Gesture onRow(swipe, content.GetRow(3), PointOnRow(3));
    onRow.Release();
    EXPECT_FALSE(editor.hasKeyboardFocus(false));
}

//==============================================================================
// The same gestures through a shown window, as the framework delivers them.
class SwipeInWindowTest : public SwipeComponentTest
{
protected:
    SwipeInWindowTest()
    {
        swipe.addToDesktop(0);
        swipe.setVisible(true);
        peer = swipe.getPeer();
    }
    ~SwipeInWindowTest() override { swipe.removeFromDesktop(); }

    // A position sent with the button down is a press the first time and a drag after that;
    // without the button it is the release. Each event gets a later time than the one before.
    void Send(juce::Point<float> at, bool down)
    {
        const juce::ModifierKeys mods(down ? juce::ModifierKeys::leftButtonModifier : 0);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods, down ? 1.0f : 0.0f, 0.0f,
                               ++eventTime);
    }

    juce::ComponentPeer* peer = nullptr;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

TEST_F(SwipeInWindowTest, FastReleaseGoesOneStepFurther)
{
    ASSERT_NE(peer, nullptr);
    // At x 300 the pointer is on a row but clear of its control, which begins at x 980 and would
    // refuse the swipe.
    juce::Point<float> at(300.0f, 400.0f);
    Send(at, true);
    ASSERT_EQ(swipe.GetPointersDown(), 1);
    for (int step = 0; step < 3; ++step)
    {
        at.y -= 30.0f;
        Send(at, true);
    }
    clock.Advance(50);
    swipe.timerCallback();
    EXPECT_EQ(content.getY(), -90);
    // The second sample sees only these 60 pixels. In all the content is at -150, which rounds to
    // -111, and the flick adds a step to -222.
    at.y -= 60.0f;
    Send(at, true);
    clock.Advance(50);
    swipe.timerCallback();
    EXPECT_EQ(swipe.GetVelocity(), juce::Point<int>(0, -60));
    Send(at, false);
    EXPECT_EQ(DestinationY(), -222);
}

TEST_F(SwipeInWindowTest, ReplacedContentNoLongerReachesTheContainer)
{
    ASSERT_NE(peer, nullptr);
    SwipeTestRows other(50, kRow);
    swipe.SetContent(&other);
    // The old content gets a window of its own, so real events can still reach it although the
    // container has let it go.
    content.setBounds(0, 0, 400, 300);
    content.addToDesktop(0);
    content.setVisible(true);
    if (auto* contentPeer = content.getPeer())
        contentPeer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {100.0f, 100.0f},
                                      juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                      ++eventTime);
    EXPECT_EQ(swipe.GetPointersDown(), 0);
    if (auto* contentPeer = content.getPeer())
        contentPeer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {100.0f, 100.0f}, {}, 0.0f,
                                      0.0f, ++eventTime);
    content.removeFromDesktop();
    swipe.SetContent(nullptr);
}

TEST_F(SwipeInWindowTest, WheelNotchMovesTwoRows)
{
    ASSERT_NE(peer, nullptr);
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, {300.0f, 400.0f}, ++eventTime,
                           Wheel(-kNotch));
    // Counting the notch a second time on its way up through the parents would give -148.
    EXPECT_EQ(content.getY(), -2 * kRow);
}

} // namespace
