/*
 * Checks the column of entries by which a user changes page, driven against a fake host that
 * records what is asked of it. The fixture builds five pages and hands them, the button and the
 * selection to the host. Its tests then call Open, which sets the host's entries and current view
 * before the buttons are rebuilt. Buttons are found by their user value, which is the entry
 * number, not by position. Clicks are synthetic mouse events whose effects are read back from the
 * host's records. The last test needs no widgets: it feeds plain facts to the availability rule.
 */
#include "app/panels/BaseView.h"
#include "app/panels/ViewAvailability.h"
#include "app/panels/ViewSelection.h"

#include "app/model/RecorderParameters.h"
#include "app/widgets/DisplayLayout.h"
#include "tests/app/panels/FakeViewHost.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

#include <memory>
#include <set>
#include <vector>

namespace
{

/** The five pages; Browser ("Browser", view 3) has no icon. */
class ViewSelectionTest : public GuiTest
{
protected:
    // The body runs after the members exist, so the host can be given pointers to the button and
    // the selection here. The loop index serves as both view number and position in `host.views`.
    ViewSelectionTest()
    {
        host.SelectRecorder();
        const char* titles[] = {"Home", "Mixer", "Meters", "Browser", "Settings"};
        for (int i = 0; i < 5; ++i)
        {
            pages.push_back(std::make_unique<BaseView>(i, titles[i]));
            if (i != kPageWithoutIcon)
                pages.back()->Icon.addRectangle(0.2f, 0.2f, 0.6f, 0.6f);
            // The host gets a plain pointer; `pages` keeps ownership, so a page must stay in that
            // vector as long as the host is used.
            host.views.push_back(pages.back().get());
        }
        host.viewButton = &viewButton;
        host.viewSelection = &selection;
        host.addAndMakeVisible(viewButton);
        // Puts the button's bottom edge one margin above y = 900; the column test measures upwards
        // from this button.
        viewButton.setBounds(m, 900 - m - u, u, u);
        // Added after the button, so the selection lies in front of it. A child added this way
        // stays hidden until setVisible, which comes once the bounds are final.
        host.addChildComponent(selection);
        selection.setBounds(host.getLocalBounds());
        selection.setVisible(true);
    }

    /** The entry numbers shown, in order. */
    std::vector<int> Entries()
    {
        // Reads the buttons in the selection's own order, so comparing the result with a list
        // checks order and content together.
        std::vector<int> entries;
        for (int i = 0; i < selection.GetNumButtons(); ++i)
            entries.push_back(selection.GetButton(i)->GetUserValue());
        return entries;
    }

    /** The button of entry `entry`, or null. */
    PushButton* EntryButton(int entry)
    {
        for (int i = 0; i < selection.GetNumButtons(); ++i)
            if (selection.GetButton(i)->GetUserValue() == entry)
                return selection.GetButton(i);
        return nullptr;
    }

    /** The bounds of an entry's button; a missing entry fails the test. */
    juce::Rectangle<int> EntryBounds(int entry)
    {
        // A missing entry is noted without stopping the test, and the caller goes on with an empty
        // rectangle at the origin.
        if (const PushButton* button = EntryButton(entry))
            return button->getBounds();
        ADD_FAILURE() << "no button for entry " << entry;
        return {};
    }

    // The host's fields must be set before RebuildButtons, since the new buttons are made from
    // them. Visibility is left as it was, so a case that follows a closing click has to show the
    // selection again.
    void Open(std::set<int> available, int currentView)
    {
        host.available = std::move(available);
        host.currentView = currentView;
        selection.RebuildButtons();
    }

    // Calls the handlers directly, press then release at the same point inside the button, so the
    // effects can be checked without running the message loop.
    static void Click(PushButton& button)
    {
        button.mouseDown(MouseEventBuilder(button).At(5, 5).Left().Build());
        button.mouseUp(MouseEventBuilder(button).At(5, 5).Left().Build());
    }

    static constexpr int kPageWithoutIcon = 3;
    const int u = DisplayLayout::getInstance()->Unit;
    const int m = DisplayLayout::getInstance()->Margin;
    // Declared before the button and the selection because both take a reference to it; members
    // are destroyed in reverse order, so the host also outlives them.
    FakeViewHost host;
    std::vector<std::unique_ptr<BaseView>> pages;
    ViewSelectionButton viewButton{host};
    ViewSelection selection{host};
};

TEST_F(ViewSelectionTest, OffersTheAvailableEntriesAndHighlightsTheCurrentPage)
{
    // The rows cover a current page that is offered, one that is not ({2} while view 1 is shown),
    // a current view 7 that has no entry, and no entries whatever.
    const struct
    {
        std::set<int> available;
        int currentView;
        std::vector<int> entries;
        int highlighted; // -1: none
    } cases[] = {
        {{0, 1, 2, 3}, 0, {0, 1, 2, 3}, 0},
        {{0, 1, 2, 3, 4, 6}, 1, {0, 1, 2, 3, 4, 6}, 1},
        {{0, 3, 4, 5}, 4, {0, 3, 4, 5}, 4},
        {{0, 1, 2, 3, 4, 5, 6}, 7, {0, 1, 2, 3, 4, 5, 6}, -1},
        {{2}, 1, {2}, -1},
        {{}, 0, {}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.entries));
        Open(c.available, c.currentView);
        EXPECT_EQ(Entries(), c.entries);
        for (int i = 0; i < selection.GetNumButtons(); ++i)
        {
            auto* button = selection.GetButton(i);
            // Exactly the matching button may have mode 1. With -1 no user value matches, so every
            // button must have mode 0.
            EXPECT_EQ(button->GetBlinkMode(), button->GetUserValue() == c.highlighted ? 1 : 0);
        }
    }
}

TEST_F(ViewSelectionTest, EntriesShowTheirTitles)
{
    Open({0, 1, 2, 3, 4, 5, 6}, 1);
    // The first five texts are the page titles given by the fixture. Entries 5 and 6 are actions
    // without a page, so their texts come from the selection itself.
    const juce::StringArray expected{"Home", "Mixer", "Meters", "Browser", "Settings", "Exit Playlist",
                                     "Save Mixer to Song"};
    // Stops here on a wrong count, because the loop below would otherwise ask for buttons that do
    // not exist.
    ASSERT_EQ(selection.GetNumButtons(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(selection.GetButton(i)->GetText(), expected[i]);
}

TEST_F(ViewSelectionTest, ColumnStandsHalfAUnitAboveTheViewButton)
{
    // The column grows upwards from a fixed bottom. With n = 4, entry 0 starts 4.5 units above the
    // button's top and entry 3 starts 1.5 units above it; entry 3 is one unit high, so half a unit
    // stays free.
    for (const int n : {1, 4, 7})
    {
        SCOPED_TRACE(n);
        std::set<int> available;
        for (int i = 0; i < n; ++i)
            available.insert(i);
        Open(available, 0);
        ASSERT_EQ(selection.GetNumButtons(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(selection.GetButton(i)->getBounds(),
                      juce::Rectangle<int>(m + u / 6, viewButton.getY() - u / 2 - (n - i) * u, 5 * u, u));
    }
}

TEST_F(ViewSelectionTest, ClicksSwitchPagesOrSendTheActions)
{
    using namespace RecorderParameters;
    // The selection stays open when the page asked for is the one already shown. Exit Playlist
    // asks for page 0: from view 0 it stays open, from view 2 it closes. Save Mixer to Song asks
    // for no page and closes.
    const struct
    {
        const char* what;
        int currentView;
        int entry;
        std::vector<int> shown;
        int command; // parameter number sent, 0 none
        uint16_t value;
        bool staysOpen;
    } cases[] = {
        {"another page", 1, 2, {2}, 0, 0, false},
        {"the page shown", 1, 1, {1}, 0, 0, true},
        {"settings", 0, 4, {4}, 0, 0, false},
        {"exit playlist on home", 0, 5, {0}, kExitPlaylist, 0, true},
        {"exit playlist on meters", 2, 5, {0}, kExitPlaylist, 0, false},
        {"save mixer to song", 1, 6, {}, kSaveMixerToSong, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Open({0, 1, 2, 3, 4, 5, 6}, c.currentView);
        // The previous row's click may have closed the selection, and the host is shared by all
        // rows, so visibility and both records are reset before each click.
        selection.setVisible(true);
        host.shownViews.clear();
        host.sent.clear();
        auto* button = EntryButton(c.entry);
        ASSERT_NE(button, nullptr);
        Click(*button);
        EXPECT_EQ(host.shownViews, c.shown);
        if (c.command == 0)
            EXPECT_TRUE(host.sent.empty());
        else
        {
            // The size is asserted first because the next lines index the first element.
            ASSERT_EQ(host.sent.size(), 1u);
            EXPECT_EQ(host.sent[0].number, c.command);
            EXPECT_EQ(host.sent[0].value, c.value);
        }
        EXPECT_EQ(selection.isVisible(), c.staysOpen);
    }
}

TEST_F(ViewSelectionTest, PressingAnEntryTakesTheHighlightOffTheCurrentPage)
{
    // View 1 starts out highlighted. Pressing entry 3 must clear that without lighting entry 3
    // itself, so the loop expects mode 0 on all buttons.
    Open({0, 1, 2, 3}, 1);
    PushButton* pressedButton = EntryButton(3);
    ASSERT_NE(pressedButton, nullptr);
    auto& pressed = *pressedButton;
    pressed.mouseDown(MouseEventBuilder(pressed).At(5, 5).Left().Build());
    for (int i = 0; i < selection.GetNumButtons(); ++i)
        EXPECT_EQ(selection.GetButton(i)->GetBlinkMode(), 0);
    EXPECT_TRUE(host.shownViews.empty()); // nothing chosen while the finger is down
}

TEST_F(ViewSelectionTest, BackdropAndViewButtonToggleTheSelection)
{
    Open({0, 1}, 0);
    // The point lies beside the two entries, so the selection itself handles the release. The host
    // counts toggles and keeps the sum: one from the backdrop, then two after the view button.
    selection.mouseUp(MouseEventBuilder(selection).At(600, 100).Left().Build());
    EXPECT_EQ(host.viewSelectionToggles, 1);
    Click(viewButton);
    EXPECT_EQ(host.viewSelectionToggles, 2);
    EXPECT_TRUE(host.shownViews.empty());
}

TEST_F(ViewSelectionTest, APageWithoutIconShowsItsTitleAlone)
{
    Open({0, 1, 2, 3}, 0);
    // One image serves all the counts below. Entry 2, which has an icon, is the control for entry
    // 3, which has none.
    auto shot = Snapshot::Take(selection, "noicon");
    const auto white = DisplayLayout::getInstance()->PanelColour;
    // A square that starts just past the margin and is 8 pixels smaller than a unit, where an icon
    // is drawn.
    const auto iconArea = [&](int entry) {
        const auto b = EntryBounds(entry);
        return juce::Rectangle<int>(b.getX() + m + 2, b.getY() + 4, u - 8, u - 8);
    };
    const auto leftEdge = [&](int entry) { // where an icon-less caption starts
        const auto b = EntryBounds(entry);
        return juce::Rectangle<int>(b.getX(), b.getY(), m - 1, u);
    };
    EXPECT_GT(shot.CountDrawn(iconArea(2), white), 0);
    // Beside an icon the strip left of the margin stays empty; that makes ink in the same strip of
    // entry 3 proof that its caption has moved left.
    EXPECT_EQ(shot.CountDrawn(leftEdge(2), white), 0);
    const PushButton* withoutIcon = EntryButton(kPageWithoutIcon);
    ASSERT_NE(withoutIcon, nullptr);
    EXPECT_EQ(withoutIcon->GetText(), "Browser");
    EXPECT_GT(shot.CountDrawn(leftEdge(kPageWithoutIcon), white), 0); // the caption takes the icon's room
}

/** Colours of the snapshots: the backdrop, the balloon, the highlight. */
void ExpectBalloonPointingAtTheButton(const Snapshot& shot, const ViewSelection& selection,
                                      const juce::Component& viewButton, int u)
{
    const auto* layout = DisplayLayout::getInstance();
    EXPECT_EQ(shot.ColourAt(600, 100).getAlpha(), layout->OverlayColour.getAlpha()); // backdrop
    // Child 0 is taken as the top of the column, so a point two pixels above its upper edge falls
    // in the balloon's margin and not on a button.
    const juce::Component* first = selection.getChildComponent(0);
    ASSERT_NE(first, nullptr);
    const auto column = first->getBounds();
    EXPECT_EQ(shot.ColourAt(column.getX() + 2, column.getY() - 2), layout->PanelColour); // balloon margin
    // The tip stands three quarters across the button: for a width of 80 it is 60 from the left
    // edge. Button coordinates can be used in the image because the selection covers the host from
    // its origin.
    const int apexX = viewButton.getX() + viewButton.getWidth() * 3 / 4;
    EXPECT_EQ(shot.ColourAt(apexX, viewButton.getY() - 3), layout->PanelColour); // triangle tip
    // Half a unit further down the panel colour must be gone, which shows that the triangle ends
    // before the button's middle.
    EXPECT_NE(shot.ColourAt(apexX, viewButton.getY() + u / 2), layout->PanelColour);
}

TEST_F(ViewSelectionTest, SnapshotsOnHomeAndMixer)
{
    const auto accent = DisplayLayout::getInstance()->AccentColour;
    Open({0, 1, 2, 3, 5}, 0);
    auto home = Snapshot::Take(selection, "home");
    ExpectBalloonPointingAtTheButton(home, selection, viewButton, u);
    const auto homeEntry = EntryBounds(0);
    // Sampled three pixels from the right edge at mid-height, where the entry's background shows
    // instead of its caption.
    EXPECT_EQ(home.ColourAt(homeEntry.getRight() - 3, homeEntry.getCentreY()), accent);
    EXPECT_NE(home.ColourAt(EntryBounds(5).getRight() - 3, EntryBounds(5).getCentreY()), accent);

    Open({0, 1, 2, 3, 4, 6}, 1);
    auto mixer = Snapshot::Take(selection, "mixer");
    ExpectBalloonPointingAtTheButton(mixer, selection, viewButton, u);
    const auto mixerEntry = EntryBounds(1);
    EXPECT_EQ(mixer.ColourAt(mixerEntry.getRight() - 3, mixerEntry.getCentreY()), accent);
    // Only the right edge of the earlier rectangle is reused, since x does not depend on the
    // number of entries. The y is read again: six entries instead of five move entry 0 up by one
    // unit.
    EXPECT_EQ(mixer.ColourAt(homeEntry.getRight() - 3, EntryBounds(0).getCentreY()),
              DisplayLayout::getInstance()->PanelColour);
}

TEST_F(ViewSelectionTest, TheMainComponentsRuleOffersTheEntriesByState)
{
    // From here the host answers by the rule and not from its `available` set, which is why Open
    // is given an empty set below.
    host.offerByRule = true;
    // Entries 0 to 2 appear in every row. Browser (3) is absent in states 6, 7 and 10. Entry 6
    // appears only on view 1: while playing, or when stopped with pre-recording off. Entry 5 needs
    // playback activity 2 while stopped. The first row differs from the second only in the last
    // state, 11, and that removes Settings (4).
    const struct
    {
        const char* what;
        int lastState;
        int state;
        int currentView;
        bool preRecording;
        int playbackActivity;
        std::vector<int> entries;
    } cases[] = {
        {"no transport state seen", 11, 0, 0, true, 1, {0, 1, 2, 3}},
        {"stopped", 0, 0, 0, true, 1, {0, 1, 2, 3, 4}},
        {"waiting for the device", 7, 7, 0, true, 1, {0, 1, 2, 4}},
        {"playing on Mixer", 4, 4, 1, true, 1, {0, 1, 2, 3, 6}},
        {"playing on Home", 4, 4, 0, true, 1, {0, 1, 2, 3}},
        {"recording", 6, 6, 1, true, 1, {0, 1, 2}},
        {"stopped on Mixer, pre-recording on", 1, 1, 1, true, 1, {0, 1, 2, 3, 4}},
        {"stopped on Mixer, pre-recording off", 1, 1, 1, false, 1, {0, 1, 2, 3, 4, 6}},
        {"playlist loaded, stopped", 0, 0, 0, true, 2, {0, 1, 2, 3, 4, 5}},
        {"playlist playing", 4, 4, 2, true, 3, {0, 1, 2, 3}},
        {"maintenance", 10, 10, 0, true, 1, {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.lastTransportState = c.lastState;
        // The model's state is written under its lock, which is released before Open rebuilds the
        // entries from it.
        host.model.Lock();
        host.model.state.transportState = c.state;
        host.model.state.preRecording = c.preRecording;
        host.model.state.playbackActivity = c.playbackActivity;
        host.model.Unlock();
        Open({}, c.currentView);
        EXPECT_EQ(Entries(), c.entries);
    }
}

TEST(ViewAvailabilityTest, BrowserAndActionsFollowTheRecorderAndItsSyncGroup)
{
    using Recorder = ViewHost::SelectedRecorder;
    // These differ in the third value, which marks the second model, and in the fourth, the role
    // in a sync group. `none` keeps the type's defaults.
    const Recorder none{};
    const Recorder single{true, true, 1, 0};
    const Recorder second{true, true, 2, 0};
    const Recorder master{true, true, 1, ViewHost::kSyncMaster};
    const Recorder slave{true, true, 1, ViewHost::kSyncSlave};
    // While playing, Browser is offered with no selection and to a following slave, but not to the
    // second model or a master. Views 7 and 12 have no entry, so the rule must answer false for
    // them.
    const struct
    {
        const char* what;
        Recorder recorder;
        int state;
        bool f00c;
        int view;
        bool available;
    } cases[] = {
        {"no selection, playing: browser", none, 4, false, 3, true},
        {"24-track, recording: browser", single, 6, false, 3, false},
        {"24-track, starting recording: browser", single, 3, false, 3, false},
        {"second model, playing: browser", second, 4, false, 3, false},
        {"second model, stopped: browser", second, 0, false, 3, true},
        {"second model: mixer", second, 0, false, 1, false},
        {"second model: meters", second, 0, false, 2, false},
        {"master, stopped: browser", master, 0, false, 3, true},
        {"master, playing: browser", master, 4, false, 3, false},
        {"following slave, playing: browser", slave, 4, false, 3, true},
        {"slave with 0xF00C, stopped: browser", slave, 0, true, 3, false},
        {"slave with 0xF00C: exit playlist", slave, 0, true, 5, false},
        {"following slave: exit playlist", slave, 0, false, 5, true},
        {"no view", none, 0, false, 7, false},
        {"beyond", none, 0, false, 12, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ViewAvailabilityFacts facts;
        facts.currentView = 0;
        // Both transport fields get the same state, so no row here depends on the two disagreeing.
        facts.lastTransportState = c.state;
        facts.transportState = c.state;
        facts.recorder = c.recorder;
        facts.selectorF00C = c.f00c;
        // With activity 2 and a stopped transport, Exit Playlist can be offered, so the two slave
        // rows for entry 5 are decided by `selectorF00C` alone.
        facts.playbackActivity = 2;
        EXPECT_EQ(IsViewAvailableFor(facts, c.view), c.available);
    }
}

} // namespace
