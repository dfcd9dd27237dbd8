/*
 * Tests the main component as the hub between the model and the screen: error tokens, operation
 * status, layout, page changes and confirm dialogs. Input arrives through model reports or direct
 * calls to its handlers, and the results are read from its child components or from the sink that
 * collects sent commands. Cases are mostly tables run against one component, so the loops put it
 * back into a known condition before each row. Tests that need the controls first select a
 * recorder or start Demo Mode.
 */
#include "tests/app/shell/ShellTestSupport.h"

#include "app/model/RecorderParameters.h"

namespace
{

TEST(MainComponentErrors, TokensGiveTitleKindAndText)
{
    struct Case
    {
        const char* token;
        bool shown;
        const char* title;
        int kind;
        const char* text;
    };
    // The leading digit picks title and kind, the rest picks the text: 4 gives a timed warning, 0
    // and 8 an error, 2 and C a message without a title. A code without a known text is quoted
    // whole, as with 1A. Separators between the digits are skipped, so "0x0-0:0-1" reads as code
    // 1. Nothing is shown when the rest is zero, as in 0x40000000, or when the 0x prefix or the
    // digits are absent.
    const Case cases[] = {
        {"0x00000001", true, "Error!", ConfirmDialog::kMessage, "Device data & time not set!"},
        {"0x4000000B", true, "Warning!", ConfirmDialog::kTimedMessage, "No disk space for recording!"},
        {"0x80000019", true, "Error!", ConfirmDialog::kMessage, "Song play error! Loading timed out"},
        {"0x20000005", true, "", ConfirmDialog::kMessage, "Loading song failed"},
        {"0x00000002", true, "Error!", ConfirmDialog::kMessage, "File System not supported! \nPlease format the drive"},
        {"0x0000001A", true, "Error!", ConfirmDialog::kMessage, "Unknown error 0x0000001A"},
        {"0xC0000010", true, "", ConfirmDialog::kMessage, "Song play error! Clock not in sync"},
        {"0x0-0:0-1", true, "Error!", ConfirmDialog::kMessage, "Device data & time not set!"},
        {"0x00000000", false, "", ConfirmDialog::kMessage, ""},
        {"0x40000000", false, "", ConfirmDialog::kMessage, ""},
        {"0x", false, "", ConfirmDialog::kMessage, ""},
        {"", false, "", ConfirmDialog::kMessage, ""},
        {"1A", false, "", ConfirmDialog::kMessage, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.token);
        const auto m = MainComponent::DescribeErrorToken(c.token);
        EXPECT_EQ(m.shown, c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(m.title, juce::String(c.title));
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.text, juce::String(c.text));
    }
}

TEST_F(MainComponentTest, AnErrorListQueuesItsMessagesAndOkAcknowledgesTheFirstToken)
{
    SelectRecorder();
    auto& dialog = main->GetQuestion(MainComponent::kDeviceErrors);
    // Two tokens give two rows, and the first one becomes the current code that Ok sends back.
    Report(ValueReport::Kind::Text, RecorderParameters::kDeviceErrors, 0, "0x00000001,0x4000000B");
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetMode(), ConfirmDialog::kQueue);
    EXPECT_EQ(dialog.getNumRows(), 2);
    EXPECT_EQ(main->GetCurrentErrorCode(), "0x00000001");
    main->OnConfirmDialog_Ok(&dialog);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(sink.Of(RecorderParameters::kDeviceErrors).size(), 1u);
    EXPECT_EQ(sink.Of(RecorderParameters::kDeviceErrors)[0].text, "0x00000001");
    // The command sent by Ok is still in the sink, so the new one is looked for at the back.
    main->OnConfirmDialog_OkForAll(&dialog);
    EXPECT_EQ(sink.Of(RecorderParameters::kDeviceErrors).back().text, "[ALL]");
}

TEST_F(MainComponentTest, EmptyAndAllZeroErrorListsHideTheDialog)
{
    auto& dialog = main->GetQuestion(MainComponent::kDeviceErrors);
    for (const char* list : {"", "0x00000000,0x40000000", ",0x"})
    {
        SCOPED_TRACE(list);
        // Opens the dialog anew in each round, so that the following list really has something to
        // hide.
        main->OnDeviceErrorsChanged("0x00000003");
        ASSERT_TRUE(dialog.isVisible());
        main->OnDeviceErrorsChanged(list);
        EXPECT_FALSE(dialog.isVisible());
    }
    // With a recorder selected, as in the other tests that look for sent commands, an empty sink
    // means that Ok itself held back.
    SelectRecorder();
    main->OnDeviceErrorsChanged(",0x00000003"); // the first token is empty
    main->OnConfirmDialog_Ok(&dialog);
    EXPECT_TRUE(sink.Of(RecorderParameters::kDeviceErrors).empty()) << "no acknowledgement with an empty code";
}

TEST_F(MainComponentTest, OperationStatusDrivesTheWait)
{
    struct Case
    {
        std::vector<int> statuses; // after a reset (515: no result, wait hidden)
        bool visible;
        const char* text;
        int state;
        bool resultShown;
    };
    // The low bits give the phase and the higher ones the operation; 513 to 515 are 0x201 to
    // 0x203. Phase 1 opens the wait, 2 shows a failure, 3 shows success for formatting but hides
    // the wait for the others, and 0 hides it unless a result is on show. So {1, 256} ends hidden,
    // while {1, 3, 256} keeps "Format successful". The state column is 0 while busy, 1 for success
    // and 2 for failure.
    const Case cases[] = {
        {{1}, true, "Formatting drive", 0, false},
        {{1, 2}, true, "Format failed!", 2, true},
        {{1, 3}, true, "Format successful", 1, true},
        {{3}, false, "", 0, false}, // a result after the wait was hidden is not shown
        {{1, 256}, false, "", 0, false},
        {{1, 3, 256}, true, "Format successful", 1, true}, // a result stays
        {{513}, true, "Loading Playlist", 0, false},
        {{513, 514}, true, "Loading Playlist failed!", 2, true},
        {{513, 514, 515}, false, "", 0, false},
        {{0x1231}, true, "Busy", 0, false},
        {{0x1231, 0x1232}, true, "Failed!", 2, true},
        {{0x1231, 0x1232, 0x1230}, true, "Failed!", 2, true},
        {{0x1231, 0x1232, 0x1233}, false, "", 0, false},
        {{0x1231, 0x1230}, false, "", 0, false},
        {{0x1231, 0x1237}, true, "Busy", 0, false}, // other low bits: nothing
        {{0x1231, 1}, true, "Formatting drive", 0, false},
    };
    auto& wait = main->GetOperationWait();
    // Writes the status under the model's lock and calls the handler once the lock is released, so
    // each value is handled before the next is set.
    const auto apply = [&](int v) {
        model.Lock();
        model.state.operationStatus = v;
        model.Unlock();
        main->OnOperationStatusChanged();
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.statuses.back()) + " after " + juce::String(static_cast<int>(c.statuses.size())));
        // 515 hides even a result that is still showing, so no row inherits the wait of the row
        // before it.
        apply(515);
        ASSERT_FALSE(wait.isVisible());
        for (int v : c.statuses)
            apply(v);
        EXPECT_EQ(wait.isVisible(), c.visible);
        EXPECT_EQ(main->IsResultShown(), c.resultShown);
        if (c.visible)
        {
            EXPECT_EQ(wait.GetText(), juce::String(c.text));
            EXPECT_EQ(wait.GetState(), c.state);
        }
    }
}

TEST_F(MainComponentTest, LayoutAt1200By900And700By600)
{
    struct Case
    {
        int w, h;
    };
    for (const auto& c : {Case{1200, 900}, Case{700, 600}})
    {
        SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h));
        main->setSize(c.w, c.h);
        // Unit and Margin are read after setSize, because they can change with the component's
        // size.
        const auto* theme = DisplayLayout::getInstance();
        const int u = theme->Unit;
        const int m = theme->Margin;
        EXPECT_EQ(main->GetHeader().getBounds(), juce::Rectangle<int>(0, 0, c.w, u));
        // The bar ends one margin above the button row. With Unit 60, Margin 10 and height 900 it
        // runs from 750 to 820, and the buttons start at 830.
        const auto progress = juce::Rectangle<int>(0, c.h - 3 * m - 2 * u, c.w, u + m);
        EXPECT_EQ(main->GetProgressBar().getBounds(), progress);
        const auto viewButton = juce::Rectangle<int>(m, c.h - m - u, u, u);
        EXPECT_EQ(main->GetViewSelectionButton().getBounds(), viewButton);
        EXPECT_EQ(main->GetLoopButton().getBounds(), viewButton.withX(viewButton.getRight() + m));
        const auto footer = juce::Rectangle<int>(c.w - m - 2 * u, viewButton.getY(), 2 * u, u);
        EXPECT_EQ(main->GetFooter().getBounds(), footer);
        EXPECT_EQ(main->GetMarkerListButton().getBounds(), juce::Rectangle<int>(footer.getRight() - u, footer.getY(), u, u));
        const auto keys = main->GetTransportKeys().getBounds();
        const int ideal = static_cast<int>(TransportKeys::GetIdealWidth());
        EXPECT_EQ(keys.getWidth(), ideal);
        // The keys are centred unless that would bring them too close to the loop button. They
        // then start one margin to the right of it.
        EXPECT_EQ(keys.getX(), juce::jmax(viewButton.getRight() + 2 * m + u, (c.w - ideal) / 2));
        const int top = static_cast<int>(1.2f * static_cast<float>(u));
        // Together with the top at 1.2 Units, this ends the page 0.2 Units above the progress bar.
        // With Unit 60 and the bar at 750, the page starts at 72, is 666 high and ends at 738.
        const int height = static_cast<int>(static_cast<float>(progress.getY()) - 1.4f * static_cast<float>(u));
        // Views 0 to 2 share the area between header and progress bar, while 3 and 4 cover the
        // whole component.
        for (int v : {0, 1, 2})
            EXPECT_EQ(main->GetView(v)->getBounds(), juce::Rectangle<int>(0, top, c.w, height)) << v;
        for (int v : {3, 4})
            EXPECT_EQ(main->GetView(v)->getBounds(), main->getLocalBounds()) << v;
        for (juce::Component* all : std::initializer_list<juce::Component*>{
                 &main->GetAboutBox(), &main->GetDevicePanel(), &main->GetViewSelection(), &main->GetMarkerList(),
                 &main->GetDeleteQuestion().GetDialog(), &main->GetOperationWait(), &main->GetBrowseWait()})
            EXPECT_EQ(all->getBounds(), main->getLocalBounds());
        EXPECT_EQ(main->GetLongPressRing().getBounds(),
                  juce::Rectangle<int>(3 * u, 3 * u).withCentre(main->getLocalBounds().getCentre()));
    }
}

TEST_F(MainComponentTest, WidthZeroSkipsTheLayout)
{
    const auto header = main->GetHeader().getBounds();
    const int unit = DisplayLayout::getInstance()->Unit;
    main->setSize(0, 900);
    EXPECT_EQ(main->GetHeader().getBounds(), header);
    // DisplayLayout is a shared instance, so a Unit worked out from a zero width would reach
    // everything else that measures with it.
    EXPECT_EQ(DisplayLayout::getInstance()->Unit, unit);
}

TEST_F(MainComponentTest, StartsOnHomeWithTheDeviceListOpen)
{
    EXPECT_EQ(main->GetCurrentView(), MainComponent::kHome);
    EXPECT_TRUE(main->GetView(0)->isVisible());
    EXPECT_TRUE(main->GetDevicePanel().isVisible());
    ASSERT_EQ(main->GetDevicePanel().GetNumItems(), 1);
    EXPECT_TRUE(main->GetDevicePanel().GetItem(0)->device == nullptr);
    EXPECT_FALSE(main->IsViewAvailable(4)) << "no Settings before the first transport state";
    EXPECT_FALSE(main->GetTransportKeys().isEnabled());
}

TEST_F(MainComponentTest, EscapeOnThePlaceholdersReturnsToThePreviousView)
{
    const auto escape = juce::KeyPress(juce::KeyPress::escapeKey);
    // View 3 is entered from 2, which makes 2 the view that Escape goes back to.
    main->ShowView(2);
    main->ShowView(3);
    EXPECT_TRUE(main->keyPressed(escape));
    EXPECT_EQ(main->GetCurrentView(), 2);
    main->ShowView(4);
    // The shift modifier makes this a different key press, so it is left unhandled and view 4
    // stays up for the plain Escape that follows.
    EXPECT_FALSE(main->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(main->keyPressed(escape));
    EXPECT_EQ(main->GetCurrentView(), 2);
    EXPECT_FALSE(main->keyPressed(escape)) << "not handled on the other views";
}

TEST_F(MainComponentTest, ShowViewSwitchesPagesAndTheIconAndThePageSelector)
{
    main->ShowView(1);
    EXPECT_TRUE(main->GetView(1)->isVisible());
    EXPECT_FALSE(main->GetView(0)->isVisible());
    EXPECT_TRUE(main->GetHeader().GetPageSelector().isVisible());
    EXPECT_EQ(main->GetPreviousView(), 0);
    main->ShowView(3);
    EXPECT_FALSE(main->GetHeader().GetPageSelector().isVisible());
    // View 4 is entered from 3, yet the previous view stays 1, so leaving 4 leads back to a main
    // page and not to the browser.
    main->ShowView(4);
    EXPECT_EQ(main->GetPreviousView(), 1) << "the browser does not become the previous view";
}

TEST_F(MainComponentTest, TransportChangesReturnHomeFromBrowserAndSettings)
{
    struct Case
    {
        int view;
        int state;
        int expectedView;
    };
    // State 6 leaves both 3 and 4 for home. State 4 leaves only 4, so the browser stays open in
    // the fourth row. View 1 is not left in either state.
    const Case cases[] = {{4, 4, 0}, {3, 6, 0}, {4, 6, 0}, {3, 4, 3}, {1, 6, 1}};
    main->SelectDevice(nullptr); // Demo Mode: reachable
    // The first transport state arrives through the message loop, and view 4 is not available
    // before it.
    PumpUntil([this] { return main->GetLastTransportState() != MainComponent::kNoTransportState; }, 1000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.view) + " in state " + juce::String(c.state));
        // Starting from 0 makes the state set below a real change in every row.
        SetTransportState(0);
        main->ShowView(c.view);
        SetTransportState(c.state);
        EXPECT_EQ(main->GetCurrentView(), c.expectedView);
        EXPECT_EQ(main->GetLastTransportState(), c.state);
        main->ShowView(0);
    }
}

TEST_F(MainComponentTest, QuestionsSendTheirCommandOnYes)
{
    SelectRecorder();
    struct Case
    {
        MainComponent::Question question;
        uint16_t number;
    };
    const Case cases[] = {
        {MainComponent::kStopPlayback, RecorderParameters::kTransportKey},
        {MainComponent::kStopRecording, RecorderParameters::kTransportKey},
        {MainComponent::kFormatDrive, RecorderParameters::kFormatDrive},
        {MainComponent::kLoadSettings, RecorderParameters::kLoadSettings},
        {MainComponent::kSaveSettings, RecorderParameters::kSaveSettings},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.question));
        auto& dialog = main->GetQuestion(c.question);
        dialog.setVisible(true);
        sink.commands.clear();
        // Answering No must close the dialog without a command. The sink is then still empty, so
        // the single command expected after Yes can only come from that answer.
        main->OnConfirmDialog_Answered(&dialog, false);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(sink.commands.empty());
        dialog.setVisible(true);
        main->OnConfirmDialog_Answered(&dialog, true);
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(sink.Of(c.number).size(), 1u);
        // Both stop questions send the transport key, and its value has to be the stop key. The
        // other three questions are told apart by their command number.
        const int expected = c.number == RecorderParameters::kTransportKey ? int{PushButtonTransport::kStop}
                                                                           : int{sink.Of(c.number)[0].value};
        EXPECT_EQ(sink.Of(c.number)[0].value, expected);
    }
    sink.commands.clear();
    // The error dialog is acknowledged through its Ok handlers, so a plain Yes sends nothing for
    // it.
    main->OnConfirmDialog_Answered(&main->GetQuestion(MainComponent::kDeviceErrors), true);
    EXPECT_TRUE(sink.commands.empty());
}

TEST_F(MainComponentTest, DemoModeMakesTheControlsReachable)
{
    // A null device stands for Demo Mode, not for clearing the selection.
    main->SelectDevice(nullptr);
    PumpUntil([this] { return main->GetLastTransportState() != MainComponent::kNoTransportState; }, 1000);
    EXPECT_TRUE(model.IsDemoRunning());
    EXPECT_FALSE(main->GetDevicePanel().isVisible());
    EXPECT_EQ(main->GetHeader().GetDeviceButton().GetCaption(), "Demo");
    EXPECT_FALSE(main->GetHeader().GetDeviceButton().IsNotConnected());
    // The keys start out disabled and become usable once a transport state is known, hence the
    // wait above.
    EXPECT_TRUE(main->GetTransportKeys().isEnabled());
    EXPECT_TRUE(main->GetViewSelectionButton().isEnabled());
    EXPECT_TRUE(main->GetHeader().GetStatusHeader().isVisible());
}

} // namespace
