// The mixer, the meters, the marker list and the view selection, driven
// through the window against the recorder stand-in and in Demo Mode.
#include "tests/app/shell/WindowDrivingSupport.h"

namespace
{

class MixerEndToEndTest : public WindowDrivingTest
{
  protected:
    DSPMChannelStrip& Strip(int channel) { return mixer().GetViewport().GetStrip(channel); }
    DSPMixerPanel& mixer() { return static_cast<DSPMixerPanel&>(*main->GetView(MainComponent::kMixer)); }
    /** Log lines for `number` (as 0xNNNN) of `kind` with `value`. */
    size_t Sent(const char* number, const char* kind, long value)
    {
        return recorder->Count(std::string(number) + ", " + kind + ", " + std::to_string(value));
    }
    /** Opens the marker list by its button and taps row `row`; the row's seconds. */
    int TapMarker(int row)
    {
        Click(main->GetMarkerListButton());
        auto& list = main->GetMarkerList();
        EXPECT_TRUE(list.isVisible());
        if (row >= list.GetListView().GetNumRows())
            return -1;
        PushButton* button = list.GetListView().GetRow(row);
        const int seconds = button->GetUserValue();
        Click(*button);
        EXPECT_FALSE(list.isVisible()) << "a tap closes the list";
        return seconds;
    }

    /** Two releases on the knob 100 ms apart on the widget clock. */
    void DoubleRelease(FaderMeter::Cursor& knob)
    {
        clock.Advance(1000);
        Click(knob, knob.getLocalBounds().getCentre());
        clock.Advance(100);
        Click(knob, knob.getLocalBounds().getCentre());
    }
    /** Lets the fader's 400 ms hold pass on the widget clock. */
    void EndHold(FaderMeter& fader)
    {
        clock.Advance(FaderMeter::kHoldMilliseconds + 1);
        EXPECT_TRUE(PumpUntil([&] { return !fader.IsHoldTimerRunning(); }, 2000));
    }

    MainComponent* main = nullptr;
};

// M, S, pan and fader reach the recorder as its input #2 commands; buttons and
// knobs follow its answers, not the clicks.
TEST_F(MixerEndToEndTest, StripsSendTheirCommandsAndFollowTheAnswers)
{
    main = StartWithTheRecorder();
    ASSERT_NE(main, nullptr) << Failure();
    Choose("Mixer");
    ASSERT_EQ(main->GetCurrentView(), MainComponent::kMixer);
    EXPECT_TRUE(main->GetHeader().GetPageSelector().isVisible()) << "the page selector on the mixer";
    auto& strip = Strip(2);
    ASSERT_TRUE(PumpUntil([&] { return strip.IsActive(); })) << "stopped, pre-recording: the tracks are active";

    Click(strip.GetMuteButton());
    ASSERT_TRUE(AwaitLogged("input #2, ")) << recorder->Log();
    EXPECT_TRUE(AwaitLogged("0xD032, selector, 2")) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return strip.GetMuteButton().getToggleState(); })) << "M lights on the answer";
    Click(strip.GetSoloButton());
    Settle(200);
    EXPECT_EQ(recorder->Count("0xD012, "), 0u) << "S sends nothing while M is on";
    Click(strip.GetMuteButton());
    ASSERT_TRUE(AwaitLogged("0xD032, selector, 2", 2));
    ASSERT_TRUE(PumpUntil([&] { return !strip.GetMuteButton().getToggleState(); }));
    Click(strip.GetSoloButton());
    EXPECT_TRUE(AwaitLogged("0xD012, selector, 2")) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return strip.GetSoloButton().getToggleState(); })) << "S lights on the answer";

    // Pan: a drag to the right sends values above the centre; the recorder's
    // report moves the knob; a double click sends the centre.
    auto& pan = strip.GetPan();
    const auto centre = pan.getLocalBounds().getCentre();
    Press(pan, centre);
    DragTo(pan, centre, centre + juce::Point<int>(40, 0));
    Release(pan, centre + juce::Point<int>(40, 0));
    ASSERT_TRUE(AwaitLogged("0xD052, modifier, ")) << recorder->Log();
    const int panned = static_cast<int>(pan.GetSlider().getValue());
    EXPECT_GT(panned, 0);
    EXPECT_EQ(Sent("0xD052", "modifier", (panned + 128) << 8), 1u) << recorder->Log();
    recorder->Script("report 0xD052 16384");
    EXPECT_TRUE(PumpUntil([&] { return static_cast<int>(pan.GetSlider().getValue()) == -64; }, 5000));
    Click(pan, centre);
    Click(pan, centre);
    EXPECT_TRUE(AwaitLogged("0xD052, modifier, 32768")) << recorder->Log();

    // Fader: a drag sends values; two quick releases on the knob send the
    // default 0xE7CF; a reported value shows once the hold is over.
    auto& fader = strip.GetFader();
    auto& knob = fader.GetCursor();
    const auto grip = knob.getLocalBounds().getCentre();
    const int before = fader.GetValue();
    Press(knob, grip);
    DragTo(knob, grip, grip + juce::Point<int>(0, 20));
    Release(knob, grip + juce::Point<int>(0, 20));
    ASSERT_TRUE(AwaitLogged("0xD072, modifier, ")) << recorder->Log();
    const int dragged = fader.GetValue();
    EXPECT_LT(dragged, before) << "down is quieter";
    EXPECT_GE(Sent("0xD072", "modifier", dragged), 1u) << "the last value shown went out: " << recorder->Log();
    EndHold(fader);
    DoubleRelease(knob);
    EXPECT_TRUE(AwaitLogged("0xD072, modifier, 59343")) << "the double release: " << recorder->Log();
    EndHold(fader);
    EXPECT_TRUE(PumpUntil([&] { return fader.GetValue() == 59343; }, 3000)) << "the answer shows after the hold";
    EXPECT_EQ(fader.GetReadout(), "-12.0dB");
    recorder->Script("report 0xD072 32510");
    EXPECT_TRUE(PumpUntil([&] { return fader.GetValue() == 32510; }, 5000));
    EXPECT_EQ(fader.GetReadout(), "-64.0dB");
    main->GetHeader().repaint();
    Window("mixer-strips");

    const std::string log = recorder->Log();
    EXPECT_EQ(recorder->Count("input #2, "), recorder->Count("], 0xD0")) << "all on input #2\n" << log;
    EXPECT_FALSE(recorder->Logged("rejected")) << log;
}

// A channel at full scale reddens its page button and "^"; "^" clears both.
// The header with the page selector is the one of the mixer.
TEST_F(MixerEndToEndTest, AFullScaleChannelMarksItsPageUntilTheReset)
{
    main = StartWithTheRecorder();
    ASSERT_NE(main, nullptr) << Failure();
    Choose("Mixer");
    auto& selector = main->GetHeader().GetPageSelector();
    ASSERT_EQ(selector.GetPageCount(), 3);
    ImgStripPushButton* second = selector.GetPageButton(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getButtonText(), "9 - 16");
    recorder->Script("meter 10 65535");
    ASSERT_TRUE(AwaitLogged("meter 10 65535 first sent at ")) << recorder->Log();
    ASSERT_TRUE(PumpUntil([&] { return second->CaptionOffColour == juce::Colours::red; }, 3000));
    EXPECT_NE(selector.GetPageButton(0)->CaptionOffColour, juce::Colours::red);
    EXPECT_TRUE(selector.GetResetButton()->getToggleState()) << "\"^\" turns red";
    Click(*second);
    EXPECT_EQ(mixer().GetViewport().GetFirstChannel(), 8);
    Settle(200);
    Snapshot::Take(main->GetHeader(), "mixer");
    Window("mixer-overflow");
    recorder->Script("meter 10 auto");
    // The reset holds only once no full-scale report of channel 10 is still on its way.
    ASSERT_TRUE(PumpUntil([&] { return app->GetModel().GetMeterLevel(10) < 0; }, 3000));
    Click(*selector.GetResetButton());
    EXPECT_TRUE(PumpUntil([&] { return second->CaptionOffColour == juce::Colours::white; }, 3000));
    EXPECT_FALSE(selector.GetResetButton()->getToggleState());
    EXPECT_FALSE(recorder->Logged("rejected")) << recorder->Log();
}

// A tapped marker is the pending locate while stopped (play sends it) and a
// locate while playing; the list follows a new marker list.
TEST_F(MixerEndToEndTest, TappedMarkersLocateStoppedAndPlaying)
{
    main = StartWithTheRecorder();
    ASSERT_NE(main, nullptr) << Failure();
    const auto markerCount = [this] { return ReadState([](const MorvikState& s) { return s.markerSeconds.size(); }); };
    ASSERT_TRUE(PumpUntil([&] { return markerCount() == 4; }, 5000)) << "the loaded song's markers never came";
    recorder->Script("markers 15,45,150");
    ASSERT_TRUE(PumpUntil([&] {
        return ReadState([](const MorvikState& s) { return s.markerSeconds.size() == 3 && s.markerSeconds[1] == 45; });
    }, 5000)) << markerCount() << "\n" << recorder->Log();
    const int stopped = TapMarker(1);
    EXPECT_EQ(stopped, 45);
    EXPECT_TRUE(PumpUntil([&] { return main->GetProgressBar().GetPendingLocate() == 45; }));
    EXPECT_EQ(recorder->Count("0xD001, "), 0u) << "stopped: nothing goes out yet";
    Click(main->GetTransportKeys().GetKey(PushButtonTransport::kPlay));
    EXPECT_TRUE(AwaitLogged("0xD001, text, \"45\"")) << "the next key sends the point: " << recorder->Log();
    Click(main->GetTransportKeys().GetKey(PushButtonTransport::kPlay));
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 4; }, 5000));
    const int playing = TapMarker(2);
    EXPECT_EQ(playing, 150);
    EXPECT_TRUE(AwaitLogged("0xD001, text, \"150\"")) << recorder->Log();
    EXPECT_TRUE(PumpUntil([&] { return Elapsed() >= 150; }, 5000));
    EXPECT_FALSE(recorder->Logged("rejected")) << recorder->Log();
}

// The page menu's actions: "Save Mixer to Song" on the mixer while playing,
// "Exit Playlist" once a playlist playback has stopped.
TEST_F(MixerEndToEndTest, ThePageMenusActionsReachTheRecorder)
{
    main = StartWithTheRecorder();
    ASSERT_NE(main, nullptr) << Failure();
    Choose("Mixer");
    EXPECT_FALSE(main->IsViewAvailable(6)) << "stopped with pre-recording on: nothing to save";
    Click(main->GetTransportKeys().GetKey(PushButtonTransport::kPlay));
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 4 && main->IsViewAvailable(6); }, 5000));
    Choose("Save Mixer to Song");
    EXPECT_TRUE(AwaitLogged("0xD088, selector, 1")) << recorder->Log();
    EXPECT_EQ(main->GetCurrentView(), MainComponent::kMixer);

    recorder->Script("report 0xF012 3");
    ASSERT_TRUE(PumpUntil([&] {
        return ReadState([](const MorvikState& s) { return s.IsPlaybackInProgress(); });
    })) << recorder->Log();
    EXPECT_FALSE(main->IsViewAvailable(5)) << "no Exit Playlist while playing";
    Click(main->GetTransportKeys().GetKey(PushButtonTransport::kStop));
    auto& question = main->GetQuestion(MainComponent::kStopPlayback);
    ASSERT_TRUE(question.isVisible());
    Click(*question.GetButton("Yes"));
    ASSERT_TRUE(PumpUntil([&] { return TransportState() == 0 && main->IsViewAvailable(5); }, 5000));
    Choose("Exit Playlist");
    EXPECT_TRUE(AwaitLogged("0xD009, selector, 0")) << recorder->Log();
    EXPECT_EQ(recorder->Count("0xD088, "), 1u);
    EXPECT_FALSE(recorder->Logged("rejected")) << recorder->Log();
}

// Demo Mode: the same strips, pages, markers and actions against the
// emulation, which answers the mixer and reports levels.
TEST_F(MixerEndToEndTest, DemoModeMixesAndLocatesToo)
{
    main = StartInDemoMode();
    ASSERT_NE(main, nullptr) << Failure();
    Choose("Mixer");
    ASSERT_EQ(main->GetCurrentView(), MainComponent::kMixer);
    auto& strip = Strip(0);
    ASSERT_TRUE(PumpUntil([&] { return strip.IsActive(); }));
    Click(strip.GetMuteButton());
    EXPECT_TRUE(PumpUntil([&] { return strip.GetMuteButton().getToggleState(); })) << "the emulation answers M";
    Click(strip.GetMuteButton());
    EXPECT_TRUE(PumpUntil([&] { return !strip.GetMuteButton().getToggleState(); }));
    auto& knob = strip.GetFader().GetCursor();
    DoubleRelease(knob);
    EndHold(strip.GetFader());
    EXPECT_TRUE(PumpUntil([&] { return strip.GetFader().GetValue() == 59343; }, 3000)) << strip.GetFader().GetValue();
    EXPECT_TRUE(PumpUntil([&] { return strip.GetFader().GetMeter().isShowing(); }));
    auto& selector = main->GetHeader().GetPageSelector();
    ASSERT_GE(selector.GetPageCount(), 2);
    Click(*selector.GetPageButton(1));
    EXPECT_EQ(mixer().GetViewport().GetFirstChannel(), 8);

    Choose("Meters");
    EXPECT_EQ(main->GetCurrentView(), MainComponent::kMeters);
    EXPECT_FALSE(main->GetHeader().GetPageSelector().isVisible()) << "the selector belongs to the mixer";
    ASSERT_GT(ReadState([](const MorvikState& s) { return s.markerSeconds.size(); }), 0);
    const int seconds = TapMarker(0);
    EXPECT_TRUE(PumpUntil([&] { return main->GetProgressBar().GetPendingLocate() == seconds; }));
    Window("demo-marker");

    // Pre-recording off: the mixer offers "Save Mixer to Song" (the emulation
    // keeps no mixes); choosing it closes the menu.
    Choose("Mixer");
    app->GetModel().SetPreRecording(false);
    ASSERT_TRUE(PumpUntil([&] { return main->IsViewAvailable(6); }));
    Choose("Save Mixer to Song");
    EXPECT_EQ(main->GetCurrentView(), MainComponent::kMixer);
    EXPECT_FALSE(main->GetViewSelection().isVisible());
}

} // namespace
