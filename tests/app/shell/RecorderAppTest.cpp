/*
 * Runs the whole app against a recorder runner: finding and selecting it, losing it, its error
 * list and the confirmation questions. Commands travel from the dialogs to the recorder and are
 * checked in its log; scripted reports travel back and are checked in the interface. Both
 * directions are asynchronous, so the tests pump messages until a condition holds or a timeout
 * passes, and read the result afterwards.
 */
#include "tests/app/shell/AppTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

TEST_F(RecorderAppTest, ARecorderIsListedSelectedByAClickAndShownLost)
{
    // The runner gets the manager's own discovery ports, which is how the app comes to list it.
    recorder = std::make_unique<TestSupport::RecorderRunner>(manager.GetDiscoveryPorts(), RecorderOptions());
    ASSERT_TRUE(recorder->IsOpen());
    app->initialise({});
    ASSERT_TRUE(PumpUntil([this] { return app->GetMainComponent() != nullptr; }, 3000));
    auto* main = app->GetMainComponent();
    auto& panel = main->GetDevicePanel();
    // Two rows are the recorder and the Demo Mode entry, whose device is null; waiting for both
    // keeps the index checks below valid.
    ASSERT_TRUE(PumpUntil([&] { return panel.GetNumItems() == 2; }, 15000)) << "the recorder's row";
    EXPECT_TRUE(panel.GetItem(1)->device == nullptr) << "Demo Mode last";
    ASSERT_TRUE(panel.GetItem(0)->device != nullptr);
    Window("device-list-recorder");
    Click(*panel.GetItem(0));
    ASSERT_TRUE(PumpUntil([this] { return app->GetModel().IsConnected(); }, 5000));
    EXPECT_FALSE(panel.isVisible());
    auto& button = main->GetHeader().GetDeviceButton();
    EXPECT_EQ(button.GetCaption(), app->GetModel().GetDeviceDisplayName());
    EXPECT_FALSE(button.IsNotConnected());
    // The result is not checked: this wait and the next only let the first transport state arrive
    // and be drawn before the picture is taken.
    PumpUntil([main] { return main->GetLastTransportState() != MainComponent::kNoTransportState; }, 5000);
    PumpUntil([] { return false; }, 300);
    Window("recorder");
    EXPECT_TRUE(main->GetTransportKeys().isEnabled());
    const std::array<uint16_t, 5> inputs{0, 1, 2, 3, 4};
    // The position in the array is the output and the value is the recorder input it feeds.
    EXPECT_EQ(app->GetModel().GetInputNumbers(), inputs) << "outputs 0-4 on the recorder's inputs #0-#4";

    recorder->Stop();
    // The loss shows only some time after the stop, hence the long limit of 20 seconds.
    ASSERT_TRUE(PumpUntil([&] { return button.IsNotConnected(); }, 20000)) << "the recorder lost";
    PumpUntil([] { return false; }, 200);
    const auto lost = Window("recorder-lost");
    EXPECT_FALSE(main->GetTransportKeys().isEnabled());
}

// The recorder's error list queues its dialogs; OK acknowledges the first
// token at the recorder, which reports the list without it and so shows the
// next one; "OK for all" clears the rest.
TEST_F(RecorderAppTest, TheRecordersErrorListQueuesDialogsAndOkAcknowledgesAtTheRecorder)
{
    MainComponent* main = StartWithTheRecorderSelected();
    ASSERT_NE(main, nullptr) << Failure();
    auto& dialog = main->GetQuestion(MainComponent::kDeviceErrors);
    // One report carries two tokens separated by a comma; the dialog shows the first and the
    // second waits.
    recorder->Script("report 0xF060 0x00000001,0x4000000B");
    ASSERT_TRUE(PumpUntil([&] { return dialog.isVisible(); }, 5000)) << recorder->Log();
    EXPECT_EQ(main->GetCurrentErrorCode(), "0x00000001");
    main->OnConfirmDialog_Ok(&dialog);
    ASSERT_TRUE(PumpUntil([&] { return recorder->Logged("0xF060, text, \"0x00000001\""); }, 5000)) << recorder->Log();
    // The code is part of the condition because visibility alone could be met by the first dialog,
    // before the shortened list has come back.
    ASSERT_TRUE(PumpUntil([&] { return dialog.isVisible() && main->GetCurrentErrorCode() == "0x4000000B"; }, 5000));
    // This sends the single text [ALL] instead of the token on display.
    main->OnConfirmDialog_OkForAll(&dialog);
    EXPECT_TRUE(PumpUntil([&] { return recorder->Logged("0xF060, text, \"[ALL]\""); }, 5000)) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return !dialog.isVisible(); }, 5000));
    EXPECT_FALSE(recorder->Logged("rejected")) << recorder->Log();
}

// Each question's No sends nothing; its Yes reaches the recorder once.
TEST_F(RecorderAppTest, EachQuestionsYesReachesTheRecorder)
{
    MainComponent* main = StartWithTheRecorderSelected();
    ASSERT_NE(main, nullptr) << Failure();
    struct Case
    {
        MainComponent::Question question;
        const char* logged;
    };
    const Case cases[] = {
        {MainComponent::kFormatDrive, "0xB210, "},
        {MainComponent::kSaveSettings, "0xB211, "},
        {MainComponent::kLoadSettings, "0xB212, "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        auto& dialog = main->GetQuestion(c.question);
        // The dialog is shown directly, so only the handling of the answer is tested and not what
        // normally opens the question.
        dialog.setVisible(true);
        // No comes first on purpose: if it sent the command too, the count would reach 2 once Yes
        // is answered.
        main->OnConfirmDialog_Answered(&dialog, false);
        dialog.setVisible(true);
        main->OnConfirmDialog_Answered(&dialog, true);
        EXPECT_TRUE(PumpUntil([&] { return recorder->Count(c.logged) == 1; }, 5000)) << recorder->Log();
    }
    // The loop above can stop as soon as the first command is logged. These 300 ms give a late
    // duplicate time to arrive, and the counts are then read again for all three questions.
    PumpUntil([] { return false; }, 300);
    for (const Case& c : cases)
        EXPECT_EQ(recorder->Count(c.logged), 1u) << c.logged;
    EXPECT_FALSE(recorder->Logged("rejected")) << recorder->Log();
}

} // namespace
