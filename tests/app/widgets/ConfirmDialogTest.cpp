/*
 * Checks a message dialog: which buttons an entry type offers, which answers reach the listener,
 * when a timed message answers itself, and how the box is laid out and painted. AnswerLog turns
 * the listener's calls into words in call order, so a test can compare one list. Press hands mouse
 * events straight to a button, and Wait plays the countdown's timer against the driven clock; one
 * test leaves that to the framework's timer. Painting is checked through the pixels of a Snapshot.
 */
#include "app/widgets/ConfirmDialog.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

#include <cmath>

namespace
{

constexpr int kTickMs = 100;
constexpr int kWidth = 1000;
constexpr int kHeight = 600;

// Repeats are kept, so a message reported twice shows up as an extra entry.
class AnswerLog : public ConfirmDialog::Listener
{
  public:
    void OnConfirmDialog_Answered(ConfirmDialog*, bool yes) override { answers.add(yes ? "yes" : "no"); }
    void OnConfirmDialog_Ok(ConfirmDialog*) override { answers.add("ok"); }
    void OnConfirmDialog_OkForAll(ConfirmDialog*) override { answers.add("ok for all"); }

    juce::StringArray answers;
};

class ConfirmDialogTest : public GuiTest
{
  protected:
    ConfirmDialogTest()
    {
        parent.setSize(kWidth, kHeight);
        parent.addAndMakeVisible(dialog);
        // The parent needs its size before this, since the dialog takes its bounds from it.
        dialog.setBounds(parent.getLocalBounds());
    }

    /** Presses and releases the dialog's button with this text. */
    void Press(const juce::String& text)
    {
        auto* button = dialog.GetButton(text);
        // A failed assertion here returns from Press alone; the calling test goes on.
        ASSERT_NE(button, nullptr) << text;
        // The handlers are called directly, so no hit test decides whether the press arrives.
        button->mouseDown(MouseEventBuilder(*button).At(5, 5).Left().Build());
        button->mouseUp(MouseEventBuilder(*button).At(5, 5).Left().Build());
    }

    /** The texts of the buttons shown, left to right. */
    juce::String ShownButtons()
    {
        juce::Array<PushButton*> shown;
        // Needs a button for each of these texts, shown or not.
        for (const char* text : {"Yes", "No", "OK", "OK for all"})
            if (dialog.GetButton(text)->isVisible())
                shown.add(dialog.GetButton(text));
        // Sorted by position, so the expected strings state the order on screen and not the order
        // of this list.
        std::sort(shown.begin(), shown.end(),
                  [](PushButton* a, PushButton* b) { return a->getX() < b->getX(); });
        juce::StringArray texts;
        for (auto* button : shown)
            texts.add(button->GetText());
        return texts.joinIntoString(", ");
    }

    /** Moves the clock on by `milliseconds` in 100 ms ticks, running the
        countdown's tick while its timer runs. */
    void Wait(int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += kTickMs)
        {
            // The last step is cut to what remains: Wait(4999) makes 49 steps of 100 and one of
            // 99. The timer is asked at each step because a tick may stop it.
            clock.Advance(std::min(kTickMs, milliseconds - waited));
            if (dialog.isTimerRunning())
                dialog.timerCallback();
        }
    }

    // Declared before the dialog, which holds its address, so that it is destroyed after it. The
    // parent too outlives its child this way.
    AnswerLog log;
    juce::Component parent;
    ConfirmDialog dialog{&log};
};

TEST_F(ConfirmDialogTest, QuestionAsksYesOrNo)
{
    dialog.AddMessage({}, "Are you sure you want to stop playback?", ConfirmDialog::kQuestion);
    EXPECT_EQ(dialog.GetMode(), ConfirmDialog::kQuestion);
    EXPECT_EQ(ShownButtons(), "Yes, No");
    EXPECT_EQ(dialog.GetBox().getWidth(), kWidth / 2);
    EXPECT_EQ(dialog.GetTitleColumn(), 0);
    EXPECT_EQ(dialog.GetBox().getCentre(), juce::Point<int>(kWidth / 2, kHeight / 2));
    Press("Yes");
    // The second press is reported as well, so a first answer does not shut the dialog off.
    Press("No");
    EXPECT_EQ(log.answers.joinIntoString(", "), "yes, no");
    EXPECT_FALSE(dialog.isTimerRunning());
    Snapshot::Take(dialog, "question");
}

TEST_F(ConfirmDialogTest, TypeGivesTheModeAndUnknownTypesCountAsAMessage)
{
    const struct
    {
        int type;
        int mode;
        const char* buttons;
    } cases[] = {{0, ConfirmDialog::kQuestion, "Yes, No"}, {1, ConfirmDialog::kMessage, "OK"},
                 {3, ConfirmDialog::kTimedMessage, "OK"},  {2, ConfirmDialog::kQueue, "OK, OK for all"},
                 {4, ConfirmDialog::kMessage, "OK"},       {-1, ConfirmDialog::kMessage, "OK"},
                 {1000, ConfirmDialog::kMessage, "OK"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Without this the next entry would be a second one and switch the dialog to the queue,
        // whatever its type.
        dialog.Clear();
        dialog.AddMessage("Warning!", "Disk almost full", c.type);
        EXPECT_EQ(dialog.GetMode(), c.mode);
        EXPECT_EQ(ShownButtons(), c.buttons);
        // The row after the timed message also shows that its countdown does not run on into the
        // next entry.
        EXPECT_EQ(dialog.isTimerRunning(), c.mode == ConfirmDialog::kTimedMessage);
    }
}

TEST_F(ConfirmDialogTest, SingleTimedMessageAcknowledgesItselfOnce)
{
    const struct
    {
        const char* label;
        juce::int64 beforeWrap; // 0: the fixture's start
    } starts[] = {{"ordinary start", 0}, {"across the counter's wrap", 2000}};
    // In the second row the count starts 2000 ms before the wrap, so the 5000 ms end at 3000 in 32
    // bits. The ordinary row comes first because it relies on the fixture's start.
    for (const auto& start : starts)
    {
        SCOPED_TRACE(start.label);
        log.answers.clear();
        if (start.beforeWrap != 0)
            clock.SetBeforeWrap(start.beforeWrap);
        dialog.Clear();
        dialog.AddMessage("Warning!", "Recording stopped", ConfirmDialog::kTimedMessage);
        // One millisecond short of the 5000 ms, so the next Wait(1) must bring the answer.
        Wait(4999);
        EXPECT_TRUE(log.answers.isEmpty());
        Wait(1);
        EXPECT_EQ(log.answers.joinIntoString(", "), "ok");
        EXPECT_FALSE(dialog.isTimerRunning());
        // Twice the countdown again, to catch a repeated answer.
        Wait(10000);
        EXPECT_EQ(log.answers.size(), 1);
    }
}

TEST_F(ConfirmDialogTest, CountdownRunsOnTheFrameworkTimer)
{
    dialog.AddMessage("Warning!", "Recording stopped", ConfirmDialog::kTimedMessage);
    clock.Advance(ConfirmDialog::kAutoOkMilliseconds - 1);
    // The framework timer ticks on; one millisecond before the time, no tick answers.
    EXPECT_FALSE(PumpUntil([this] { return log.answers.contains("ok"); }, 300));
    clock.Advance(1);
    // The answer is due now; the real timer has PumpUntil's default of two seconds to deliver it.
    EXPECT_TRUE(PumpUntil([this] { return log.answers.contains("ok"); }));
}

TEST_F(ConfirmDialogTest, PressingOkEndsTheCountdown)
{
    dialog.AddMessage("Warning!", "Recording stopped", ConfirmDialog::kTimedMessage);
    Wait(2000);
    Press("OK");
    EXPECT_FALSE(dialog.isTimerRunning());
    // Pressed at 2000 ms; a countdown still running would add a second "ok" at 5000, well inside
    // this wait.
    Wait(10000);
    EXPECT_EQ(log.answers.joinIntoString(", "), "ok") << "the listener hears of the message once";
}

TEST_F(ConfirmDialogTest, ClearedOrHiddenDialogNeverReportsOk)
{
    dialog.AddMessage("Warning!", "Recording stopped", ConfirmDialog::kTimedMessage);
    dialog.Clear();
    EXPECT_EQ(dialog.GetMode(), ConfirmDialog::kQuestion);
    EXPECT_EQ(dialog.getNumRows(), 0);
    // Clear empties the rows but must leave the dialog as the list's model, or later entries would
    // not be shown.
    EXPECT_EQ(dialog.GetList().getModel(), &dialog);
    // Longer than the 5000 ms countdown. Wait runs the callback while the timer runs, so a timer
    // left on would put an "ok" in the log.
    Wait(6000);
    EXPECT_TRUE(log.answers.isEmpty()) << "after Clear";

    dialog.AddMessage("Warning!", "Recording stopped", ConfirmDialog::kTimedMessage);
    dialog.setVisible(false);
    Wait(6000);
    EXPECT_TRUE(log.answers.isEmpty()) << "after hiding";
}

TEST_F(ConfirmDialogTest, SecondEntrySwitchesToTheQueue)
{
    dialog.AddMessage("Warning!", "Recording stopped", ConfirmDialog::kTimedMessage);
    dialog.AddMessage("Error!", "Disk full", ConfirmDialog::kMessage);
    EXPECT_EQ(dialog.GetMode(), ConfirmDialog::kQueue);
    EXPECT_EQ(ShownButtons(), "OK, OK for all");
    EXPECT_FALSE(dialog.isTimerRunning());
    // The queue's pair takes the places of Yes and No, which keep their positions while hidden.
    EXPECT_EQ(dialog.GetButton("OK")->getPosition(), dialog.GetButton("Yes")->getPosition());
    EXPECT_EQ(dialog.GetButton("OK for all")->getPosition(), dialog.GetButton("No")->getPosition());
    // The first entry was timed, yet it must not answer itself once a second has joined it; the
    // log below would begin with an extra "ok".
    Wait(6000);
    Press("OK for all");
    Press("OK");
    EXPECT_EQ(log.answers.joinIntoString(", "), "ok for all, ok");
}

TEST_F(ConfirmDialogTest, LayoutOfTheBoxAndItsButtons)
{
    const int unit = DisplayLayout::getInstance()->RowUnit;
    dialog.AddMessage({}, "Playlist loaded", ConfirmDialog::kMessage);
    const auto box = dialog.GetBox();
    EXPECT_EQ(box.getHeight(), 4 * unit) << "one entry: two row units plus the button row's two";
    auto* ok = dialog.GetButton("OK");
    EXPECT_EQ(ok->getHeight(), unit);
    // The button fills the lowest of the two row units under the list, which leaves one unit free
    // between them.
    EXPECT_EQ(ok->getY(), box.getBottom() - unit);
    EXPECT_EQ(ok->getX(), box.getX() + box.getWidth() / 2 - ok->getWidth() / 2) << "centred";
    EXPECT_EQ(dialog.GetList().getBounds(), box.withHeight(box.getHeight() - 2 * unit));
    EXPECT_EQ(dialog.GetList().getRowHeight(), 2 * unit);

    const auto* yes = dialog.GetButton("Yes");
    const auto* no = dialog.GetButton("No");
    // Three equal gaps, left, between and right: a box 500 wide with buttons of 100 leaves 300, so
    // each gap is 100. It counts on Yes and No being equally wide.
    const int gap = (box.getWidth() - 2 * yes->getWidth()) / 3;
    EXPECT_EQ(yes->getX(), box.getX() + gap);
    EXPECT_EQ(no->getRight(), box.getRight() - gap);
}

TEST_F(ConfirmDialogTest, FilledBeforeItHasASizeLaysOutOnceSized)
{
    AnswerLog quiet;
    ConfirmDialog unsized(&quiet);
    // Added while the dialog is still 0 x 0, so the layout has to be made again when the size
    // arrives.
    unsized.AddMessage("Error!", "Disk full", ConfirmDialog::kMessage);
    unsized.setSize(kWidth, kHeight);
    // A title widens the box from half the parent's width to 0.6 of it, here 600 instead of 500.
    EXPECT_EQ(unsized.GetBox().getWidth(), static_cast<int>(kWidth * 0.6));
    EXPECT_TRUE(unsized.GetBox().contains(unsized.GetButton("OK")->getBounds()));
}

TEST_F(ConfirmDialogTest, TitlesWidenTheBoxAndManyEntriesScroll)
{
    // Every second entry has a title; one titled entry is enough to give the whole list its title
    // column.
    for (int i = 0; i < 20; ++i)
        dialog.AddMessage(i % 2 == 0 ? "Error!" : "", "Entry " + juce::String(i), ConfirmDialog::kMessage);
    EXPECT_EQ(dialog.GetBox().getWidth(), static_cast<int>(kWidth * 0.6));
    // A fifth of the box: 120 of 600.
    EXPECT_EQ(dialog.GetTitleColumn(), static_cast<int>(kWidth * 0.6) / 5);
    // Twenty entries at two row units and the button row's two would ask for 42 units; the height
    // stops at 0.6 of the dialog's, 360 of 600, and the rows stay in the list.
    EXPECT_EQ(dialog.GetBox().getHeight(), static_cast<int>(kHeight * 0.6));
    EXPECT_EQ(dialog.getNumRows(), 20);
    Snapshot::Take(dialog, "many");
    dialog.Clear();
    dialog.AddMessage({}, "No title", ConfirmDialog::kMessage);
    EXPECT_EQ(dialog.GetTitleColumn(), 0) << "Clear forgets the titles";
    EXPECT_EQ(dialog.GetBox().getWidth(), kWidth / 2);
}

TEST_F(ConfirmDialogTest, QueueOutlinesTheOldestEntryAndGreysTheOthers)
{
    dialog.AddMessage("Error!", "Disk full", ConfirmDialog::kMessage);
    dialog.AddMessage("Warning!", "Battery low", ConfirmDialog::kMessage);
    dialog.AddMessage("Warning!", "Clock not set", ConfirmDialog::kMessage);
    const auto shot = Snapshot::Take(dialog, "queue");
    const auto list = dialog.GetList().getBounds();
    const int row = dialog.GetList().getRowHeight();
    // The full-width strip of one row, counted from the top of the list; it holds while the list
    // is not scrolled.
    const auto rowArea = [&](int index) { return list.withY(list.getY() + index * row).withHeight(row); };
    const juce::Colour grey(128, 128, 128);
    const juce::Colour orange(255, 165, 0);
    // Black text marks the oldest entry, row 0; the rows waiting behind it must hold no black
    // pixel at all.
    EXPECT_GT(CountExactly(shot.GetImage(), rowArea(0), juce::Colours::black), 0);
    // Both points lie on the list's left edge at mid-height of their rows, where the outline would
    // run.
    EXPECT_NE(shot.ColourAt(list.getX(), list.getY() + row / 2),
              shot.ColourAt(list.getX(), list.getY() + row * 3 / 2))
        << "row 0 is outlined, row 1 is not";
    EXPECT_EQ(CountExactly(shot.GetImage(), rowArea(1), juce::Colours::black), 0);
    EXPECT_GT(CountExactly(shot.GetImage(), rowArea(1), grey), 0);
    EXPECT_GT(CountExactly(shot.GetImage(), rowArea(2), orange), 0) << "titles in orange";
    // The last pixel line of row 1, and 30 pixels in, so that nothing drawn at the list's edge is
    // hit.
    EXPECT_EQ(shot.ColourAt(list.getX() + 30, list.getY() + 2 * row - 1), grey) << "separator under row 1";
    EXPECT_NE(shot.ColourAt(list.getX() + 30, list.getY() + 3 * row - 1), grey) << "none under the last row";
    EXPECT_TRUE(ColourNear(shot.ColourAt(2, 2), DisplayLayout::getInstance()->OverlayColour));
    // Two pixels left of the box is outside the box but still on the white panel, while (2, 2)
    // above lies on the overlay.
    EXPECT_EQ(shot.ColourAt(dialog.GetBox().getX() - 2, dialog.GetBox().getCentreY()), juce::Colours::white)
        << "the panel reaches a row unit beyond the box";
}

TEST_F(ConfirmDialogTest, CountdownRingGrowsClockwise)
{
    dialog.AddMessage("Warning!", "Recording stopped", ConfirmDialog::kTimedMessage);
    // Half of the 5000 ms, so the ring should have covered 180 of its 360 degrees.
    Wait(2500);
    const auto shot = Snapshot::Take(dialog, "timed");
    const auto* ok = dialog.GetButton("OK");
    const float side = static_cast<float>(ok->getHeight());
    // The ring's centre lies one and a half button heights left of OK, level with its middle: for
    // a button 40 high at x 200, at x 140.
    const juce::Point<float> centre(static_cast<float>(ok->getX()) - 1.5f * side,
                                    static_cast<float>(ok->getY()) + 0.5f * side);
    // Three quarters of the ring's outer radius, so that the samples fall within the drawn band:
    // 15 for a height of 40.
    const float radius = side * 0.5f * 0.75f;
    const auto at = [&](float degrees)
    {
        // Degrees run clockwise from the top. As y grows downwards the cosine is subtracted: 0 is
        // straight above the centre and 90 straight to its right.
        const float a = juce::degreesToRadians(degrees);
        return shot.ColourAt(juce::roundToInt(centre.x + radius * std::sin(a)),
                             juce::roundToInt(centre.y - radius * std::cos(a)));
    };
    const juce::Colour orange(255, 165, 0);
    // The samples sit in the middle of each quarter, 45 degrees away from the start and the moving
    // end, so smoothed edges cannot change their colour.
    EXPECT_EQ(at(45.0f), orange);
    EXPECT_EQ(at(135.0f), orange);
    EXPECT_EQ(at(225.0f), juce::Colours::white) << "half the time: half the ring";
    EXPECT_EQ(at(315.0f), juce::Colours::white);
}

} // namespace
