// The model, the recorder stand-in and the network-manager stand-in in one
// process, all on 127.0.0.1: discovery, the search, the selection, the
// refresh-all and a command seen by the recorder and back in the state.

#include "tests/app/model/integration/ModelIntegrationFixture.h"

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace ModelIntegration;

TEST_F(ModelWithRecorderTest, FindsAndSelectsTheRecorder)
{
    StartAndFind();
    // A failed ASSERT inside StartAndFind leaves that helper but not this test, which then arrives
    // here with entry still null; this check ends it before entry is used.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetDeviceID().maker, 14);
    EXPECT_EQ(entry->GetDeviceID().device, 0x51u);
    EXPECT_EQ(entry->GetKind(), 1);
    model.SelectDevice(entry);
    EXPECT_TRUE(PumpUntil([&] { return model.IsConnected() && model.IsSelectionSettled(); }));
    EXPECT_EQ(model.GetKSRHostAddressText(), "127.0.0.1");
}

// The recorder's type word allows a rename: it logs the new name and the
// host declares it again, so the proxy learns the name.
TEST_F(ModelWithRecorderTest, ARenameIsLoggedAndDeclaredAgain)
{
    StartAndFind();
    ASSERT_NE(entry, nullptr);
    QVNS::IRemoteDevice* remote = entry->GetRemoteDevice();
    ASSERT_NE(remote, nullptr);
    // Number and group mask are passed as they stand, so the request asks for a new name without a
    // new number or mask.
    EXPECT_EQ(remote->GenericChange("Stage", 0xFF, 0x51, remote->GetGroupMask()), 1);
    EXPECT_TRUE(PumpUntil([&] { return recorder.Logged("host: renamed to \"Stage\""); })) << recorder.Log();
    EXPECT_TRUE(PumpUntil([&] {
        // The name is held in a local while its text is read, and the text is tested for null
        // first, since a std::string must not be built from a null pointer.
        const QVNS::UTF8String name = remote->GetName();
        return name.GetText() != nullptr && std::string(name.GetText()) == "Stage";
    }));
}

TEST_F(ModelWithRecorderTest, CommandsReachTheRecorderAndItsReportsComeBack)
{
    SelectTheRecorder();
    // SelectTheRecorder has already seen transportState 0, so the 4 waited for below is a change
    // that follows this key.
    model.SendTransportKey(4);
    EXPECT_TRUE(PumpUntil([&] { return recorder.Logged("0xD000, selector, 4"); }, 5s)) << recorder.Log();
    EXPECT_TRUE(PumpUntil([&] { return Read([](const MorvikState& s) { return s.transportState == 4; }); }, 5s));
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

/** Counts what the model's listeners heard (message thread). */
struct HeardListeners : Morvik::StatusListener, Morvik::SettingsListener, Morvik::MixerListener
{
    // Indexes heard; kEvents stands last because it is the array's size, so a new event goes
    // before it.
    enum Event
    {
        kStatus,
        kPosition,
        kSettings,
        kSolo,
        kMute,
        kPan,
        kFader,
        kEvents
    };
    void OnStatusChanged() override { ++heard[kStatus]; }
    void OnPositionChanged() override { ++heard[kPosition]; }
    void OnSettingsChanged() override { ++heard[kSettings]; }
    // The channel is dropped here and in the three calls below: the counters tell the kind of
    // call, and CommandFamily::arrived checks the channel.
    void OnSoloChanged(int) override { ++heard[kSolo]; }
    void OnMuteChanged(int) override { ++heard[kMute]; }
    void OnPanChanged(int) override { ++heard[kPan]; }
    void OnFaderChanged(int) override { ++heard[kFader]; }
    std::array<std::atomic<int>, kEvents> heard{};
};

/** One command family: what the model is asked, what the recorder logs,
    and what comes back into the state and to which listener. */
struct CommandFamily
{
    const char* name;
    std::function<void(Morvik&)> send;
    // Each text must turn up in the log; their order is not checked.
    std::vector<std::string> logged;
    // Runs under the core lock through Read, so it must not wait for anything.
    std::function<bool(const MorvikState&)> arrived;
    HeardListeners::Event listener;
};

TEST_F(ModelWithRecorderTest, EveryCommandFamilyReachesTheRecorderAndComesBackToStateAndListeners)
{
    HeardListeners listeners;
    model.AddStatusListener(&listeners);
    model.AddSettingsListener(&listeners);
    model.AddMixerListener(&listeners);
    SelectTheRecorder();
    // The log writes values in decimal: 0x9000 appears as 36864 and 0x6000 as 24576. The last
    // digit of a mixer parameter follows the channel (fader 1 is 0xD071, pan 2 is 0xD052, mute 3
    // is 0xD033, solo 4 is 0xD014), and each family takes another channel, so a mix-up between
    // them shows. The toggles expect true afterwards, which relies on mute 3 and solo 4 being off
    // at the start.
    const CommandFamily families[] = {
        {"transport", [](Morvik& m) { m.SendTransportKey(4); }, {"input #2, ", "0xD000, selector, 4"},
         [](const MorvikState& s) { return s.transportState == 4; }, HeardListeners::kStatus},
        {"locate", [](Morvik& m) { m.Locate(7); }, {"0xD001, text, \"7\""},
         [](const MorvikState& s) { return s.elapsedSeconds == 7; }, HeardListeners::kPosition},
        {"loops", [](Morvik& m) { m.SetLoopRange(3, 9); }, {"0xD002, text, \"3\"", "0xD003, text, \"9\""},
         [](const MorvikState& s) { return s.loopStartSeconds == 3 && s.loopEndSeconds == 9; },
         HeardListeners::kPosition},
        {"fader", [](Morvik& m) { m.SetFaderLevel(1, 0x9000); }, {"0xD071, modifier, 36864"},
         [](const MorvikState& s) { return s.fader[1] == 0x9000; }, HeardListeners::kFader},
        {"pan", [](Morvik& m) { m.SetPan(2, 0x6000); }, {"0xD052, modifier, 24576"},
         [](const MorvikState& s) { return s.pan[2] == 0x6000; }, HeardListeners::kPan},
        {"mute", [](Morvik& m) { m.ToggleMute(3); }, {"0xD033, selector, 2"},
         [](const MorvikState& s) { return s.mute[3]; }, HeardListeners::kMute},
        {"solo", [](Morvik& m) { m.ToggleSolo(4); }, {"0xD014, selector, 2"},
         [](const MorvikState& s) { return s.solo[4]; }, HeardListeners::kSolo},
        {"settings", [](Morvik& m) { m.SetAutoPlay(true); }, {"input #4, ", "0xB200, selector, 1"},
         [](const MorvikState& s) { return s.autoPlay; }, HeardListeners::kSettings},
    };
    for (const CommandFamily& family : families)
    {
        SCOPED_TRACE(family.name);
        // Read before the send: a call that came in between would otherwise be part of the
        // starting count, and the wait for a rise could time out.
        const int heardBefore = listeners.heard[family.listener].load();
        family.send(model);
        for (const std::string& line : family.logged)
            EXPECT_TRUE(PumpUntil([&] { return recorder.Logged(line); }, 5s)) << line << "\n" << recorder.Log();
        EXPECT_TRUE(PumpUntil([&] { return Read(family.arrived); }, 5s));
        EXPECT_TRUE(PumpUntil([&] { return listeners.heard[family.listener].load() > heardBefore; }, 5s));
    }
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
    // The loop above uses EXPECT throughout, so a failing family does not leave the test early and
    // these removals are still reached. They are needed because listeners is a local, while model
    // belongs to the fixture and outlives it.
    model.RemoveMixerListener(&listeners);
    model.RemoveSettingsListener(&listeners);
    model.RemoveStatusListener(&listeners);
}

TEST_F(ModelWithRecorderTest, CommandsWhileTheRecorderIsAwayAreDroppedAndNotReplayedWhenItReturns)
{
    SelectTheRecorder();
    recorder.Script("leave");
    // The model must have noticed the loss before the commands are sent; any sooner, they could
    // still reach the recorder and be logged.
    ASSERT_TRUE(PumpUntil([&] { return !model.IsConnected(); }, 20s)) << recorder.Log();
    model.SendTransportKey(4);
    model.SetFaderLevel(0, 0x9000);

    recorder.Script("join");
    ASSERT_TRUE(PumpUntil([&] { return model.IsConnected() && model.IsSelectionSettled(); }, 20s)) << recorder.Log();
    // The return's greeting brings the values; nothing sent while away arrives.
    EXPECT_TRUE(PumpUntil([&] { return Read([](const MorvikState& s) { return s.transportState == 0; }); }, 5s));
    // Key 5 serves as a mark: once it is logged, commands flow again, and the absence of the two
    // earlier ones means something. It has to differ from the dropped key 4, whose log line must
    // not appear.
    model.SendTransportKey(5);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Logged("0xD000, selector, 5"); }, 5s)) << recorder.Log();
    EXPECT_FALSE(recorder.Logged("0xD000, selector, 4")) << recorder.Log();
    EXPECT_FALSE(recorder.Logged("0xD070, modifier")) << recorder.Log();
    // Key 5 brings state 6, so a key's number cannot be taken for the state it leads to, even
    // though key 4 does bring state 4.
    EXPECT_TRUE(PumpUntil([&] { return Read([](const MorvikState& s) { return s.transportState == 6; }); }, 5s));
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

} // namespace
