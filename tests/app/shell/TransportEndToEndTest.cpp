// The transport, the progress bar with its loop modes and the status header
// and footer, driven through the window against the recorder stand-in and in
// Demo Mode.
#include "tests/app/shell/WindowDrivingSupport.h"

namespace
{

class TransportEndToEndTest : public WindowDrivingTest
{
  protected:
    PushButtonTransport& Key(int type) { return main->GetTransportKeys().GetKey(type); }
    ProgressBarPanel& Bar() { return main->GetProgressBar(); }

    /** A point on the bar at `fraction` of its width. */
    juce::Point<int> OnBar(float fraction)
    {
        return {static_cast<int>(Bar().GetBarX() + Bar().GetBarWidth() * fraction), static_cast<int>(Bar().GetBarTop())};
    }
    /** Press at `from`, drag to `to` and let go there (fractions of the bar). */
    void DragOnBar(float from, float to)
    {
        Press(Bar(), OnBar(from));
        DragTo(Bar(), OnBar(from), OnBar(to));
        Release(Bar(), OnBar(to));
    }
    /** The seconds a release at `fraction` locates to. */
    int SecondsAt(float fraction)
    {
        const float x = static_cast<float>(OnBar(fraction).x);
        return static_cast<int>(static_cast<float>(Bar().GetLength()) * (x - Bar().GetBarX()) / Bar().GetBarWidth());
    }
    /** Clicks the key and waits for the transport state it leads to. */
    void ClickKey(int type, int state)
    {
        Click(Key(type));
        ASSERT_TRUE(PumpUntil([&] { return TransportState() == state && main->GetLastTransportState() == state; },
                              5000))
            << "key " << type << " should lead to state " << state << "\n" << recorder->Log();
        Settle(50);
    }
    /** Clicks the yes of the question, which must be shown. */
    void AnswerYes(MainComponent::Question question)
    {
        auto& dialog = main->GetQuestion(question);
        ASSERT_TRUE(dialog.isVisible());
        PushButton* yes = dialog.GetButton("Yes");
        ASSERT_NE(yes, nullptr);
        Click(*yes);
        EXPECT_FALSE(dialog.isVisible());
    }
    /** The number of transport keys of `value` in the recorder's log. */
    size_t KeysSent(int value) { return recorder->Count("0xD000, selector, " + std::to_string(value)); }

    MainComponent* main = nullptr;
};

/** Pixels of a strong red (the Disk Full text in its on phase). */
int RedPixels(const Snapshot& shot)
{
    int red = 0;
    const juce::Image& image = shot.GetImage();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::Colour c = shot.ColourAt(x, y);
            red += c.getAlpha() > 128 && c.getRed() > 150 && c.getGreen() < 100 && c.getBlue() < 100 ? 1 : 0;
        }
    return red;
}

size_t CountLines(const std::string& log, const std::string& part)
{
    size_t n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
        ++n;
    return n;
}

// Play, a locate by a drag while playing, the loop cycle (its range going out
// entering mode 4 and (0, 0) leaving it), stop, record and the stop-recording
// question's Yes; every command lands once on input #2 and none is rejected.
TEST_F(TransportEndToEndTest, TheKeysTheBarAndTheLoopCycleReachTheRecorder)
{
    main = StartWithTheRecorder();
    ASSERT_NE(main, nullptr) << Failure();
    EXPECT_FALSE(Key(PushButtonTransport::kStop).isEnabled()) << "stop is disabled while stopped";
    ClickKey(PushButtonTransport::kPlay, 4);
    EXPECT_EQ(Key(PushButtonTransport::kPlay).GetBlinkMode(), PushButton::kBlinkHighlighted);
    EXPECT_FALSE(Key(PushButtonTransport::kRecord).isEnabled());
    EXPECT_EQ(main->GetHeader().GetStatusHeader().GetSymbol(), StatusHeader::Symbol::kPlay);

    // A drag while playing locates on the release.
    ASSERT_GT(Bar().GetLength(), 100);
    const int target = SecondsAt(0.5f);
    DragOnBar(0.25f, 0.5f);
    ASSERT_TRUE(AwaitLogged("0xD001, text, \"" + std::to_string(target) + "\"")) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return std::abs(Elapsed() - target) <= 2 && Bar().GetPosition() >= target; }, 5000));
    EXPECT_EQ(recorder->Count("0xD001, "), 1u) << "one locate per release";

    // The loop cycle: start and end follow the position while playing.
    auto& loops = Bar().GetLoopModes();
    Click(main->GetLoopButton());
    EXPECT_EQ(loops.GetMode(), 1);
    const int start = Elapsed();
    ASSERT_TRUE(PumpUntil([&] { return Elapsed() >= start + 1; }, 3000));
    Click(main->GetLoopButton());
    EXPECT_EQ(loops.GetMode(), 2);
    ASSERT_TRUE(PumpUntil([&] { return Elapsed() >= start + 3 && loops.GetLoopEnd() >= start + 3; }, 4000));
    Click(main->GetLoopButton());
    EXPECT_EQ(loops.GetMode(), 3);
    EXPECT_EQ(recorder->Count("0xD002, "), 0u) << "nothing goes out before mode 4";
    const int loopStart = loops.GetLoopStart();
    const int loopEnd = loops.GetLoopEnd();
    EXPECT_LT(loopStart, loopEnd);
    Click(main->GetLoopButton());
    EXPECT_EQ(loops.GetMode(), 4);
    ASSERT_TRUE(AwaitLogged("0xD003, text, \"" + std::to_string(loopEnd) + "\"", 2)) << recorder->Log();
    EXPECT_EQ(recorder->Count("0xD002, text, \"" + std::to_string(loopStart) + "\""), 2u) << "each point twice";
    EXPECT_TRUE(PumpUntil([&] {
        return ReadState([](const MorvikState& s) { return s.loopEndSeconds; }) == loopEnd;
    }));
    Click(main->GetLoopButton());
    EXPECT_EQ(loops.GetMode(), 0);
    ASSERT_TRUE(AwaitLogged("0xD003, text, \"0\"", 2)) << recorder->Log();
    EXPECT_EQ(recorder->Count("0xD002, text, \"0\""), 2u);

    ClickKey(PushButtonTransport::kStop, 0);
    EXPECT_EQ(loops.GetMode(), 0);
    EXPECT_TRUE(PumpUntil([&] { return !Bar().GetBubble().isVisible(); }, 3000)) << "the bubble hides by itself";
    ClickKey(PushButtonTransport::kRecord, 6);
    EXPECT_EQ(Key(PushButtonTransport::kRecord).GetBlinkMode(), PushButton::kBlinkHighlighted);
    EXPECT_EQ(main->GetHeader().GetStatusHeader().GetSymbol(), StatusHeader::Symbol::kRecord);

    // Stop while recording asks first; nothing goes out until Yes.
    Click(Key(PushButtonTransport::kStop));
    ASSERT_TRUE(main->GetQuestion(MainComponent::kStopRecording).isVisible());
    Settle(200);
    Snapshot::Take(*main, "stop-recording");
    EXPECT_EQ(KeysSent(3), 1u) << "only the first stop";
    AnswerYes(MainComponent::kStopRecording);
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 0; }, 5000)) << recorder->Log();

    const std::string log = recorder->Log();
    for (int key : {4, 5})
        EXPECT_EQ(KeysSent(key), 1u) << "key " << key << "\n" << log;
    EXPECT_EQ(KeysSent(3), 2u) << log;
    EXPECT_EQ(CountLines(log, "0xD002, "), 4u);
    EXPECT_EQ(CountLines(log, "0xD003, "), 4u);
    EXPECT_EQ(CountLines(log, "0xD000, ") + CountLines(log, "0xD001, ") + CountLines(log, "0xD002, ")
                  + CountLines(log, "0xD003, "),
              CountLines(log, "input #2, "))
        << "every transport command on input #2";
    EXPECT_EQ(CountLines(log, "rejected"), 0u) << log;
}

// A stop in a playlist playback asks "stop playback?" even while playing;
// its Yes sends the stop once and keeps the loop mode.
TEST_F(TransportEndToEndTest, StopInAPlaylistPlaybackAsksAndYesStops)
{
    main = StartWithTheRecorder();
    ASSERT_NE(main, nullptr) << Failure();
    ClickKey(PushButtonTransport::kPlay, 4);
    recorder->Script("report 0xF012 3");
    ASSERT_TRUE(PumpUntil([&] {
        return ReadState([](const MorvikState& s) { return s.IsPlaybackInProgress(); });
    })) << recorder->Log();
    Settle(50);
    EXPECT_FALSE(Key(PushButtonTransport::kBack).isEnabled()) << "playback in progress: back is not free";
    EXPECT_TRUE(Key(PushButtonTransport::kStop).isEnabled());
    Click(Key(PushButtonTransport::kStop));
    EXPECT_TRUE(main->GetQuestion(MainComponent::kStopPlayback).isVisible());
    EXPECT_EQ(KeysSent(3), 0u);
    AnswerYes(MainComponent::kStopPlayback);
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 0; }, 5000)) << recorder->Log();
    EXPECT_EQ(KeysSent(3), 1u);
    EXPECT_FALSE(recorder->Logged("rejected")) << recorder->Log();
}

// A slave recorder whose transport is locked to its master: while it plays
// only stop can be pressed; unlocked, the keys are free again.
TEST_F(TransportEndToEndTest, ASlaveLockedToItsMasterOffersOnlyStop)
{
    auto options = MeteredRecorder();
    options.syncStatus = "1/1/2";
    main = StartWithTheRecorder(options);
    ASSERT_NE(main, nullptr) << Failure();
    ClickKey(PushButtonTransport::kPlay, 4);
    recorder->Script("report 0xF00C 1");
    ASSERT_TRUE(PumpUntil([&] { return !Key(PushButtonTransport::kPlay).isEnabled(); }, 5000)) << recorder->Log();
    for (int type : {PushButtonTransport::kBack, PushButtonTransport::kForward, PushButtonTransport::kRecord})
        EXPECT_FALSE(Key(type).isEnabled()) << "key " << type;
    EXPECT_TRUE(Key(PushButtonTransport::kStop).isEnabled());
    Click(Key(PushButtonTransport::kPlay));
    Window("slave-locked");
    recorder->Script("report 0xF00C 0");
    ASSERT_TRUE(PumpUntil([&] { return Key(PushButtonTransport::kPlay).isEnabled(); }, 5000));
    EXPECT_TRUE(Key(PushButtonTransport::kBack).isEnabled());
    EXPECT_EQ(KeysSent(4), 1u) << "the disabled play key sent nothing";
    EXPECT_FALSE(recorder->Logged("rejected")) << recorder->Log();
}

// Scripted time left and take counts: under 30 minutes the header blinks
// "Disk Full!" with the time left; while recording the footer counts the
// take's markers and dropouts.
TEST_F(TransportEndToEndTest, DiskFullAndTheFootersCountsFollowTheRecorder)
{
    main = StartWithTheRecorder();
    ASSERT_NE(main, nullptr) << Failure();
    auto& status = main->GetHeader().GetStatusHeader();
    ASSERT_TRUE(PumpUntil([&] { return status.GetTimeLeftText() == "10 h 00 m"; })) << status.GetTimeLeftText();
    EXPECT_EQ(status.GetMode(), 3) << "stopped with pre-recording on";
    recorder->Script("report 0xF022 20");
    ASSERT_TRUE(PumpUntil([&] { return status.GetMode() == 4; }, 5000)) << recorder->Log();
    EXPECT_EQ(status.GetTimeLeftText(), "00 h 20 m");
    EXPECT_TRUE(status.isTimerRunning()) << "Disk Full blinks";
    EXPECT_TRUE(status.GetLine().contains("Disk Full! ")) << status.GetLine();
    // Red text in the on phase, none in the off phase.
    bool seenOn = false, seenOff = false;
    PumpUntil([&] {
        const int red = RedPixels(Snapshot::Take(status, "disk-full"));
        seenOn = seenOn || red > 0;
        seenOff = seenOff || red == 0;
        return seenOn && seenOff;
    }, 3000);
    EXPECT_TRUE(seenOn && seenOff) << seenOn << seenOff;
    Window("disk-full");

    ClickKey(PushButtonTransport::kRecord, 6);
    auto& footer = main->GetFooter();
    recorder->Script("report 0xF023 2");
    recorder->Script("report 0xF024 1");
    ASSERT_TRUE(PumpUntil([&] { return footer.GetMarkersText() == "2" && footer.GetDropoutsText() == "1"; }, 5000))
        << recorder->Log();
    Window("footer-counts");
    recorder->Script("report 0xF022 600");
    ASSERT_TRUE(PumpUntil([&] { return status.GetMode() == 3; }, 5000)) << "recording, room again";
    EXPECT_FALSE(status.isTimerRunning());
    Click(Key(PushButtonTransport::kStop));
    AnswerYes(MainComponent::kStopRecording);
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 0; }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return footer.GetMarkersText().isEmpty(); })) << "counts only while recording";
    EXPECT_FALSE(recorder->Logged("rejected")) << recorder->Log();
}

// Demo Mode: the recorder line, the record symbol, stop disabled; a drag while
// stopped shows the pending locate; the loop cycle reaches the emulation,
// which reports the range back.
TEST_F(TransportEndToEndTest, DemoModeRunsTheSameKeysBarAndLoops)
{
    main = StartInDemoMode();
    ASSERT_NE(main, nullptr) << Failure();
    auto& status = main->GetHeader().GetStatusHeader();
    ASSERT_TRUE(PumpUntil([&] { return status.GetLine() == "24 Ch | 48 kHz | 24-bit | Int. Clock | 04 h 06 m"; }))
        << status.GetLine();
    EXPECT_EQ(status.GetSymbol(), StatusHeader::Symbol::kRecord);
    EXPECT_FALSE(Key(PushButtonTransport::kStop).isEnabled());

    ASSERT_GT(Bar().GetLength(), 0);
    const int target = SecondsAt(0.4f);
    DragOnBar(0.2f, 0.4f);
    EXPECT_EQ(Bar().GetPendingLocate(), target);
    EXPECT_EQ(Bar().GetLocatePixel(), Bar().TimeToPixel(static_cast<float>(target)));
    Window("demo-pending-locate");

    // Stopped, the loop points start at the pending locate and follow drags.
    auto& loops = Bar().GetLoopModes();
    Click(main->GetLoopButton());
    ASSERT_EQ(loops.GetMode(), 1);
    EXPECT_EQ(loops.GetLoopStart(), target);
    DragOnBar(0.4f, 0.2f);
    EXPECT_EQ(loops.GetLoopStart(), SecondsAt(0.2f));
    Click(main->GetLoopButton());
    ASSERT_EQ(loops.GetMode(), 2);
    DragOnBar(0.4f, 0.7f);
    EXPECT_EQ(loops.GetLoopEnd(), SecondsAt(0.7f));
    Click(main->GetLoopButton());
    Click(main->GetLoopButton());
    ASSERT_EQ(loops.GetMode(), 4);
    const auto reported = [this] {
        return ReadState([](const MorvikState& s) { return std::make_pair(s.loopStartSeconds, s.loopEndSeconds); });
    };
    ASSERT_TRUE(PumpUntil([&] { return reported() == std::make_pair(SecondsAt(0.2f), SecondsAt(0.7f)); }))
        << "the emulation reports the range: " << reported().first << ", " << reported().second;
    Window("demo-loop");
    Click(main->GetLoopButton());
    EXPECT_EQ(loops.GetMode(), 0);
    EXPECT_TRUE(PumpUntil([&] { return reported() == std::make_pair(0, 0); })) << "leaving the loop clears it";
    EXPECT_EQ(TransportState(), 0) << "the keys do nothing in Demo Mode";
}

} // namespace
