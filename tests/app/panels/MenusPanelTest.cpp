/*
 * Runs the settings menu on a fake host and checks which pages it builds, when it rebuilds them or
 * merely refreshes their rows, and how swiping, focus and unsent edits behave meanwhile. Pages
 * come from a timer callback, so tests that look at them first wait with AwaitRebuild. A rebuild
 * replaces the page components, so Page and Find look them up afresh and older pointers must be
 * dropped. State goes in through Write, Publish or direct calls; results are read from the rows'
 * controls and from the commands in the host's sink. A second fixture checks the layout of a
 * single row.
 */
#include "app/panels/MenusPanel.h"
#include "app/panels/VI_StatusRows.h"
#include "app/panels/VI_SwitchSliderRows.h"
#include "app/panels/VI_TextRows.h"
#include "app/widgets/ConfirmDialog.h"
#include "tests/app/panels/SettingsTestSupport.h"

namespace
{
/** The menu with its rebuilds counted. */
class CountingMenu : public MenusPanel
{
  public:
    using MenusPanel::MenusPanel;
    // Counts timer callbacks, then lets the base class do its work. AwaitRebuild waits on this
    // count, and tests compare it to show that no rebuild, or just one, took place.
    void timerCallback() override
    {
        ++rebuilds;
        MenusPanel::timerCallback();
    }
    int rebuilds = 0;
};

class MenusPanelTest : public SettingsRowTest
{
  protected:
    MenusPanelTest()
    {
        page.setVisible(false);
        menu = std::make_unique<CountingMenu>(host);
        host.addAndMakeVisible(*menu);
        // The close button test expects its right edge one margin inside this width of 1200.
        menu->setBounds(0, 0, 1200, 753);
    }
    // The menu was built on the base fixture's host, so it has to go before the base part is torn
    // down.
    ~MenusPanelTest() override { menu.reset(); }

    std::vector<juce::String> Titles()
    {
        std::vector<juce::String> titles;
        for (auto* p : menu->GetContent().getChildren())
            titles.push_back(p->getName());
        return titles;
    }

    // Returns the first page with exactly this name, or null when there is none or it is not a
    // ViewItem. Callers that dereference the result must know that the page is there.
    ViewItem* Page(const juce::String& title)
    {
        for (auto* p : menu->GetContent().getChildren())
            if (p->getName() == title)
                return dynamic_cast<ViewItem*>(p);
        return nullptr;
    }

    // Searches the direct children of the pages in page order and returns null if there are too
    // few matches. The index drops only on a row of the wanted type, because && stops earlier for
    // others: with index 1 the first match lowers it to 0 and the second is returned.
    template <typename Row>
    Row* Find(int index = 0)
    {
        for (auto* p : menu->GetContent().getChildren())
            for (auto* c : p->getChildren())
                if (auto* row = dynamic_cast<Row*>(c); row != nullptr && index-- == 0)
                    return row;
        return nullptr;
    }

    /** Waits for the rebuild the timer has pending. */
    bool AwaitRebuild()
    {
        // The count is taken on entry, so a rebuild that ran before the call does not satisfy the
        // wait, which then fails after 1000 ms. Call this while the rebuild is still pending.
        const int before = menu->rebuilds;
        return PumpUntil([&] { return menu->rebuilds > before; }, 1000);
    }

    // Kind 0 stands for no recorder selected. The ASSERT inside leaves only this helper when it
    // fails; the calling test carries on, with the failure recorded.
    void Select(int kind)
    {
        host.recorder.selected = kind != 0;
        host.recorder.kind = kind;
        // Setting the fake recorder's fields tells the menu nothing, so the timer has to be
        // started by hand.
        menu->startTimer(MenusPanel::kRebuildMilliseconds); // as the main component does on a selection
        ASSERT_TRUE(AwaitRebuild());
    }

    std::unique_ptr<CountingMenu> menu;
};

// The order matters, since Titles is compared with it element by element and the MADI pages are
// inserted by position.
const std::vector<juce::String> kFull{"General Settings", "Recording", "Playback", "Playback Mode",
                                      "Utilities",        "Device",    "Network"};
} // namespace

TEST_F(MenusPanelTest, FirstPagesComeOneRebuildTimeAfterConstruction)
{
    // Construction makes no pages but leaves the timer running. After one callback the pages are
    // there and the timer has stopped, so the menu does not keep rebuilding itself.
    EXPECT_TRUE(Titles().empty());
    EXPECT_TRUE(menu->isTimerRunning());
    ASSERT_TRUE(AwaitRebuild());
    EXPECT_EQ(Titles(), kFull);
    EXPECT_EQ(Page("Playback Mode")->getNumChildComponents(), 4);
    EXPECT_EQ(menu->deviceItems.size(), 2u);
    EXPECT_EQ(menu->networkItems.size(), 5u);
    EXPECT_FALSE(menu->isTimerRunning());
}

TEST_F(MenusPanelTest, PagesByRecorderKindAndMADI)
{
    ASSERT_TRUE(AwaitRebuild());
    struct Case
    {
        const char* name;
        int kind;
        bool madi;
        std::vector<juce::String> titles;
        int playbackModeRows;
    };
    auto withMadi = kFull;
    // Index 4 is "Utilities", so the two pages land between "Playback Mode" and "Utilities".
    withMadi.insert(withMadi.begin() + 4, {"Inputs", "MADI"});
    // Kinds 2 and 3 get these four pages whether or not MADI is present, and their "Playback Mode"
    // page has two rows instead of four.
    const std::vector<juce::String> reduced{"Playback Mode", "Utilities", "Device", "Network"};
    const Case cases[] = {
        {"none", 0, false, kFull, 4},       {"24-track", 1, false, kFull, 4}, {"24-track MADI", 1, true, withMadi, 4},
        {"kind 2", 2, false, reduced, 2},   {"kind 3 MADI", 3, true, reduced, 2},
        {"none MADI", 0, true, withMadi, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Write([&c](MorvikState& s) { s.madiPresent = c.madi; });
        // A SafePointer turns null when its component is deleted, so it tells a newly built page
        // from one that was kept with the same title.
        juce::Component::SafePointer<juce::Component> before(menu->GetContent().getChildComponent(0));
        Select(c.kind);
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(before.getComponent(), nullptr); // rebuilt anew, even when the same
        EXPECT_EQ(Page("Playback Mode")->getNumChildComponents(), c.playbackModeRows);
        EXPECT_EQ(menu->fullMenu, c.kind <= 1);
        // The flag follows the MADI state even for kind 3, whose reduced menu has no MADI page. It
        // cannot be read as "the MADI page exists".
        EXPECT_EQ(menu->madiShown, c.madi);
        if (c.kind == 2)
        {
            EXPECT_EQ(Find<VI_StereoOutputsChoice>()->getName(), "Stereo Outputs");
        }
    }
}

TEST_F(MenusPanelTest, ReportsRebuildOnlyOnChangeAndOncePerBurst)
{
    host.SelectRecorder();
    ASSERT_TRUE(AwaitRebuild());
    const int built = menu->rebuilds;
    // A settings report with nothing changed refreshes but does not rebuild.
    Write([](MorvikState& s) { s.sampleRate = 4; });
    Publish({}, false, true);
    // The condition is never true, so this pumps for the full 200 ms and gives an unwanted rebuild
    // time to show up in the count.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(menu->rebuilds, built);
    EXPECT_EQ(Find<VI_SampleRateChoice>()->comboBox.getText(), "96 kHz");

    // The first MADI report inserts the pages; a burst gives one rebuild.
    Write([](MorvikState& s) {
        s.madiPresent = true;
        s.madi48kOut[1] = 5;
    });
    // Five rounds of reports arrive before the pending rebuild is awaited, and they must collapse
    // into it. The 250 ms of pumping afterwards would expose a second one.
    for (int i = 0; i < 5; ++i)
    {
        host.Report(ValueReport::Kind::Selector, RecorderParameters::kMADI48kOut + 1, 5);
        Publish({}, false, true);
    }
    ASSERT_TRUE(AwaitRebuild());
    PumpUntil([] { return false; }, 250);
    EXPECT_EQ(menu->rebuilds, built + 1);
    EXPECT_NE(Page("MADI"), nullptr);
    // The rebuild ends with a refresh: the new rows show the values, and send nothing.
    EXPECT_EQ(Find<VI_MADI48kOutChoice>(1)->comboBox.getText(), "MADI In 17-24");
    EXPECT_EQ(Find<VI_SampleRateChoice>()->comboBox.getText(), "96 kHz");
    // Settling first lets a change raised by filling the new rows come through before the sink is
    // judged empty.
    Settle();
    EXPECT_TRUE(host.sink.commands.empty()) << Describe(host.sink.commands);
    // Further MADI reports do not rebuild.
    host.Report(ValueReport::Kind::Selector, RecorderParameters::kMADIInput, 1);
    PumpUntil([] { return false; }, 250);
    EXPECT_EQ(menu->rebuilds, built + 1);
    EXPECT_EQ(Find<VI_MADIInputChoice>()->comboBox.getText(), "Coax");
}

TEST_F(MenusPanelTest, RefreshRouting)
{
    ASSERT_TRUE(AwaitRebuild());
    Write([](MorvikState& s) {
        const juce::ScopedLock hold(s.lock);
        s.sampleRate = 4;
        s.ipAddress = "127.0.0.9";
        s.firmwareVersion = "4015";
        s.dhcpMode = 2;
        s.staticIP = "10.0.0.7";
    });
    // The fields are set directly and the timer is not started, so the rows stay in place and
    // change only through the calls below.
    host.recorder.selected = true;
    host.recorder.kind = 1;
    // Network information: only the network rows.
    menu->OnNetworkInfoChanged();
    EXPECT_EQ(Find<VI_DeviceIP>()->valueLabel.getText(), "127.0.0.9");
    EXPECT_EQ(Find<VI_StaticIP>()->editor.getText(), "10.0.0.7");
    // The sample rate was written together with the addresses, yet its row is still blank. That
    // shows the network call did not refresh the other rows.
    EXPECT_EQ(Find<VI_SampleRateChoice>()->comboBox.getText(), "");
    EXPECT_EQ(Find<VI_DeviceFirmware>()->valueLabel.getText(), "");
    // Device information: the firmware and the save-load rows.
    menu->OnDeviceInfoChanged();
    EXPECT_EQ(Find<VI_DeviceFirmware>()->valueLabel.getText(), "4015");
    EXPECT_FALSE(Find<VI_SaveLoadSettings>()->isEnabled());
    EXPECT_EQ(Find<VI_SampleRateChoice>()->comboBox.getText(), "");
    // A lone status report (the static address) reaches its row.
    Write([](MorvikState& s) { s.staticIP = "10.0.0.8"; });
    Publish();
    EXPECT_EQ(Find<VI_StaticIP>()->editor.getText(), "10.0.0.8");
    // An operation status, a MADI report and showing the menu refresh everything.
    menu->OnOperationStatusChanged();
    EXPECT_EQ(Find<VI_SampleRateChoice>()->comboBox.getText(), "96 kHz");
    // Each step writes a different rate (4 is 96 kHz, 1 is 44.1 kHz, 2 is 48 kHz), so the text
    // expected next can only come from the call being tested.
    Write([](MorvikState& s) { s.sampleRate = 1; });
    menu->OnMADIConfigurationChanged();
    EXPECT_EQ(Find<VI_SampleRateChoice>()->comboBox.getText(), "44.1 kHz");
    Write([](MorvikState& s) { s.sampleRate = 2; });
    // The menu is already visible, and showing it again would change nothing; it has to be hidden
    // first for the visibility change to happen.
    menu->setVisible(false);
    menu->setVisible(true);
    EXPECT_EQ(Find<VI_SampleRateChoice>()->comboBox.getText(), "48 kHz");
    // Through the model: a network-information report.
    Write([](MorvikState& s) { s.ipAddress = "127.0.0.10"; });
    host.model.SetDirtyFlags(2);
    // The row is looked up on every pass and the text is waited for, since the report travels
    // through the model instead of a direct call.
    EXPECT_TRUE(PumpUntil([&] { return Find<VI_DeviceIP>()->valueLabel.getText() == "127.0.0.10"; }));
}

TEST_F(MenusPanelTest, CloseButtonReturnsToThePreviousView)
{
    EXPECT_EQ(menu->ViewIndex, 4);
    EXPECT_EQ(menu->Title, "Settings");
    EXPECT_FALSE(menu->Icon.isEmpty());
    ASSERT_TRUE(AwaitRebuild());
    menu->closeButton.mouseDown(MouseEventBuilder(menu->closeButton).At(5, 5).Left().Build());
    menu->closeButton.mouseUp(MouseEventBuilder(menu->closeButton).At(5, 5).Build());
    EXPECT_EQ(host.previousViewCalls, 1);
    // Closing tells the host once and leaves the pages as they were.
    EXPECT_EQ(Titles(), kFull);
}

// On a tablet layout a focused text field pins its page by switching scrolling off. Rebuilding
// then destroys the editor that holds both the focus and an unsent text, so the menu has to send
// the text and release the pin; otherwise the edit would be lost and the menu could no longer
// scroll.
TEST_F(MenusPanelTest, ARebuildWhilePinnedSendsThePendingEditAndFreesThePin)
{
    auto metrics = DesktopProfile();
    metrics.Layout = ScreenMetrics::kTablet;
    DisplayLayout::getInstance()->SetMetrics(metrics);
    DisplayLayout::getInstance()->SetScreenSize(800, 600);
    menu->setBounds(0, 0, 800, 600);
    // Keyboard focus needs a component that is showing on the desktop, so the window must come
    // before any grabKeyboardFocus.
    ShowInWindow();
    Write([](MorvikState& s) {
        s.dhcpMode = 2;
        s.staticIP = "10.0.0.2";
    });
    ASSERT_TRUE(AwaitRebuild());
    auto* ip = Find<VI_StaticIP>();
    ip->editor.grabKeyboardFocus();
    ASSERT_TRUE(ip->editor.hasKeyboardFocus(false));
    EXPECT_FALSE(menu->GetSwipe().GetViewport().IsScrollEnabled());
    Type(ip->editor, "10.0.0.3");
    Settle();
    // From here on `ip` points into a deleted page. The later focus check looks the row up again
    // for that reason.
    Select(1);
    EXPECT_TRUE(SameCommands(host.sink.commands, Expected([](Morvik& m) { m.SetStaticIP("10.0.0.3"); })))
        << Describe(host.sink.commands);
    EXPECT_TRUE(menu->GetSwipe().GetViewport().IsScrollEnabled());
    // This also holds when nothing has the focus, because isParentOf answers false for null.
    EXPECT_FALSE(menu->isParentOf(juce::Component::getCurrentlyFocusedComponent()));
    // A desktop-class screen does not pin for a text field.
    DisplayLayout::getInstance()->SetMetrics(DesktopProfile());
    Find<VI_StaticIP>()->editor.grabKeyboardFocus();
    EXPECT_TRUE(menu->GetSwipe().GetViewport().IsScrollEnabled());
}

TEST_F(MenusPanelTest, DateFieldsPinTheirPageOnEveryScreenClass)
{
    ShowInWindow();
    ASSERT_TRUE(AwaitRebuild());
    auto* date = Find<VI_CurrentDateTime>();
    auto& viewport = menu->GetSwipe().GetViewport();
    date->fields[1].grabKeyboardFocus();
    ASSERT_TRUE(date->fields[1].hasKeyboardFocus(false));
    EXPECT_FALSE(viewport.IsScrollEnabled());
    // Pinning scrolls the content up by the page's own offset, so the top of "Utilities" meets the
    // top of the viewport.
    EXPECT_EQ(menu->GetContent().getY(), -Page("Utilities")->getY());
    date->fields[2].grabKeyboardFocus(); // within the row: still pinned, nothing sent
    Settle();
    EXPECT_FALSE(viewport.IsScrollEnabled());
    // Focus now leaves the row altogether, which frees the pin. No field was edited, so leaving
    // sends nothing either.
    elsewhere.grabKeyboardFocus();
    Settle();
    EXPECT_TRUE(viewport.IsScrollEnabled());
    EXPECT_TRUE(host.sink.commands.empty());
}

TEST_F(MenusPanelTest, PagesStackOneMarginApartAndRowsFollowThePlacementRules)
{
    ASSERT_TRUE(AwaitRebuild());
    const int m = DisplayLayout::getInstance()->Margin;
    int y = 0;
    for (auto* p : menu->GetContent().getChildren())
    {
        EXPECT_EQ(p->getY(), y) << p->getName();
        // After the last page y lies one margin too far down, which is why the content height is
        // compared with y - m.
        y = p->getBottom() + m;
    }
    EXPECT_EQ(menu->GetContent().getHeight(), y - m);
    EXPECT_EQ(menu->closeButton.getRight(), 1200 - m);
    // Controls keep their drags; a row's label swipes.
    auto* combo = Find<VI_SampleRateChoice>();
    auto& swipe = menu->GetSwipe();
    // The row itself lets a swipe begin, while the control inside it refuses, so dragging a slider
    // or selecting text does not scroll the menu.
    EXPECT_TRUE(swipe.IsSwipeAllowed(combo));
    EXPECT_FALSE(swipe.IsSwipeAllowed(&combo->comboBox));
    EXPECT_FALSE(swipe.IsSwipeAllowed(&Find<VI_PreRecordingChoice>()->switchButton));
    EXPECT_FALSE(swipe.IsSwipeAllowed(&Find<VI_OutputAttSlider>()->slider));
    EXPECT_FALSE(swipe.IsSwipeAllowed(&Find<VI_FormatDisk>()->button));
    EXPECT_FALSE(swipe.IsSwipeAllowed(&Find<VI_StaticIP>()->editor));
}

TEST_F(MenusPanelTest, DemoModeTakesTheRowsChanges)
{
    host.model.StartDemo();
    // The settings notification makes the menu take in the demo's state before the rows are read.
    Publish({}, false, true);
    ASSERT_TRUE(AwaitRebuild());
    auto* rate = Find<VI_SampleRateChoice>();
    EXPECT_EQ(rate->comboBox.getText(), "48 kHz");
    PickWithKeys(rate->comboBox, 5);
    // 4 is the value whose text is 96 kHz. In demo mode the change lands in the model's state and
    // not in the sink, which must still be empty at the end.
    EXPECT_TRUE(PumpUntil([&] { return host.model.state.sampleRate == 4; }));
    auto* dhcp = Find<VI_DHCPChoice>();
    ASSERT_TRUE(dhcp->isEnabled());
    dhcp->switchButton.mouseUp(MouseEventBuilder(dhcp->switchButton).At(3, 3).Build());
    // Both conditions are awaited together, because the static address row is enabled only by the
    // refresh that follows the mode becoming 2.
    EXPECT_TRUE(PumpUntil([&] { return host.model.state.dhcpMode == 2 && Find<VI_StaticIP>()->isEnabled(); }));
    EXPECT_TRUE(Find<VI_SaveLoadSettings>()->isEnabled());
    EXPECT_TRUE(host.sink.commands.empty()) << Describe(host.sink.commands);
    host.model.StopDemo();
}

class ViewItemPlacementTest : public GuiTest
{
};

TEST_F(ViewItemPlacementTest, LabelBesideOrAboveTheControl)
{
    struct Case
    {
        int width;
        bool ownLine;
        int left, top, height;
    };
    // Beside its label the control starts at a quarter of the width: 1000 / 4 = 250 and 640 / 4 =
    // 160. At 600 the label takes its own line, so the control moves down one row unit to 40 and
    // the row doubles to 80. A left of -1 stands for the theme's margin.
    const Case cases[] = {{1000, false, 250, 0, 40}, {640, false, 160, 0, 40}, {600, true, -1, 40, 80}};
    auto& theme = *DisplayLayout::getInstance();
    const int savedUnit = theme.RowUnit;
    // The expected numbers assume a row unit of 40. The theme is a shared singleton, so the old
    // value is put back at the end; the checks in between are EXPECTs, which do not return early
    // and skip that.
    theme.RowUnit = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        struct Row : ViewItemElement
        {
            Row() : ViewItemElement("Label") {}
            void Refresh() override {}
        } row;
        row.LayoutForWidth(c.width);
        EXPECT_EQ(row.labelOnOwnLine, c.ownLine);
        EXPECT_EQ(row.controlLeft, c.left < 0 ? theme.Margin : c.left);
        EXPECT_EQ(row.controlTop, c.top);
        EXPECT_EQ(row.getHeight(), c.height);
        EXPECT_EQ(row.getWidth(), c.width);
    }
    ViewItem empty("Empty");
    empty.LayoutForWidth(500);
    EXPECT_EQ(empty.getHeight(), theme.Margin + 40);
    theme.RowUnit = savedUnit;
}

// There is nothing to compare here: the test passes if notifying and pumping after the menu's
// destruction touch no deleted listener or timer. MADI is switched on because that change would
// make a living menu rebuild.
TEST_F(MenusPanelTest, DestroyedMenuHearsNoMore)
{
    ASSERT_TRUE(AwaitRebuild());
    menu.reset();
    Write([](MorvikState& s) { s.madiPresent = true; });
    Publish({}, false, true);
    host.model.SetDirtyFlags(3);
    PumpUntil([] { return false; }, 50);
}

TEST_F(MenusPanelTest, Snapshots)
{
    host.model.StartDemo();
    Publish({}, false, true);
    ASSERT_TRUE(AwaitRebuild());
    menu->GetContent().RefreshAll();
    for (auto* p : menu->GetContent().getChildren())
        Snapshot::Take(*p, "ViewItem", p->getName().removeCharacters(" "));
    const auto full = Snapshot::Take(*menu, "MenusPanel", "full");
    EXPECT_EQ(full.ColourAt(2, 200), DisplayLayout::getInstance()->BackgroundColour);
    // The demo state may already include MADI. If not, it is written and a rebuild is scheduled by
    // hand, since Write alone notifies nobody and the "Inputs" and "MADI" pages are dereferenced
    // below.
    if (!menu->madiShown)
    {
        Write([](MorvikState& s) { s.madiPresent = true; });
        menu->ScheduleRebuild(false);
        ASSERT_TRUE(AwaitRebuild());
    }
    for (const char* title : {"Inputs", "MADI"})
        Snapshot::Take(*Page(title), "ViewItem", title);
    // The synchronous notification moves the viewport before the call returns, so the next
    // snapshot already shows the scrolled position.
    menu->GetSwipe().GetViewport().GetVerticalBar().setCurrentRangeStart(Page("Inputs")->getY(),
                                                                         juce::sendNotificationSync);
    Snapshot::Take(*menu, "MenusPanel", "madi");
    host.model.StopDemo();
    Select(2);
    Snapshot::Take(*menu, "MenusPanel", "reduced");
}

TEST_F(MenusPanelTest, QuestionSnapshots)
{
    // The dialog needs a listener, but no question is answered here, so the handlers are empty. It
    // is declared before the loop and so outlives the dialogs that point to it.
    struct Quiet : ConfirmDialog::Listener
    {
        void OnConfirmDialog_Answered(ConfirmDialog*, bool) override {}
        void OnConfirmDialog_Ok(ConfirmDialog*) override {}
        void OnConfirmDialog_OkForAll(ConfirmDialog*) override {}
    } quiet;
    const std::pair<const char*, const char*> questions[] = {
        {"formatdrive", "Are you sure you want to format the USB drive?"},
        {"savesettings", "Are you sure you want to save settings?"},
        {"loadsettings", "Are you sure you want to load settings?"},
    };
    for (const auto& [name, text] : questions)
    {
        ConfirmDialog dialog(&quiet);
        menu->addAndMakeVisible(dialog);
        dialog.setBounds(menu->getLocalBounds());
        dialog.AddMessage({}, text, ConfirmDialog::kQuestion);
        const auto shot = Snapshot::Take(dialog, "ConfirmDialog", name);
        EXPECT_FALSE(shot.DrawnBounds().isEmpty());
    }
}
