// What the recorder reports besides values, end to end on loopback: its
// meters with the overflow marks, its properties and its option lists.

#include "tests/app/model/integration/ModelIntegrationFixture.h"

#include "host/tasks/DeviceInfoHandlers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using namespace ModelIntegration;

/** The meter and overflow calls the model made (protocol thread, core lock held). */
class MeterCalls : public Morvik::MetersListener, public Morvik::StatusListener
{
  public:
    struct Level
    {
        int channel;
        int level;
        bool overflow;
    };
    // Calls are kept in the order they came, so back() of what Levels returns is the latest one
    // for that channel.
    void OnMeterLevel(int channel, int level, bool overflow) override
    {
        // The tests read these lists without the core lock, so this mutex is what guards them. It
        // is taken inside the core lock here; no method of this class calls out while holding it,
        // so the two cannot be taken in the opposite order through it.
        const std::lock_guard<std::mutex> lock(mutex_);
        levels_.push_back({channel, level, overflow});
    }
    void OnStatusChanged() override {}
    // The channel may be -1: the meter test expects one such call when a play from stop resets the
    // marks.
    void OnChannelOverflow(int channel) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        overflows_.push_back(channel);
    }
    // Returns a copy, which stays valid while further calls are appended. It is empty for a
    // channel that heard nothing, so back() needs an earlier check that a call came.
    std::vector<Level> Levels(int channel) const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Level> found;
        for (const Level& level : levels_)
            if (level.channel == channel)
                found.push_back(level);
        return found;
    }
    int Overflows(int channel) const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(overflows_.begin(), overflows_.end(), channel));
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Level> levels_;
    std::vector<int> overflows_;
};

/** Asks the recorder to describe its clock-source parameter, as the list
    collector does first, and keeps which kind of reply came (protocol
    thread). */
class DescriptionProbe final : public QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler
{
  public:
    // kNone means that no reply has come yet and is what the wait tests for; both other values end
    // the wait, but kSelector alone counts as a description.
    enum Reply
    {
        kNone,
        kSelector,
        kOther,
    };
    // The probe is a local of RecorderDescribesItsParameters, which may give up after 10 s with
    // the request still open. Detaching keeps a late reply from calling a destroyed object.
    ~DescriptionProbe() override { DetachFromNotifications(); }
    void Ask(QVNS::IMOXI& host, QVNS::IRemoteDevice& remote)
    {
        QVNS::SectionID anyDevice;
        anyDevice.idLow = 0xFFFFFFFFu;
        anyDevice.idHigh = 0xFFFFFFFFu;
        anyDevice.index = 0xFFFF;
        QVNS::ParameterID clockSource;
        clockSource.kind = 2;
        clockSource.endpoint = 4;
        clockSource.number = 0xB000;
        // The request is made under the core lock and hands over this as its handler, so the probe
        // must stay alive until the reply or until it detaches.
        host.Lock();
        request_ = remote.GetParameterInfo(5, &anyDevice, 0xFFFF, &clockSource, this, 0);
        host.Unlock();
    }
    // False when the call gave no request; the caller can then answer at once and not wait out its
    // 10 s.
    bool Asked() const noexcept { return request_ != nullptr; }
    Reply GetReply() const noexcept { return reply_.load(); }

    // A parameter described as another kind than a selector still ends the wait, but with the
    // answer no.
    void OnRemoteDevice_GetParameterInfo_Modifier_Return(QVNS::IAsync*, const QVNS::SectionID*,
                                                         const QVNS::ParameterID*, const char*,
                                                         QVNS::IListID*, uint16_t, const char*, const char*,
                                                         const char*, uint32_t, uint16_t, uint16_t,
                                                         uint16_t) override
    {
        reply_.store(kOther);
    }
    void OnRemoteDevice_GetParameterInfo_Selector_Return(QVNS::IAsync*, const QVNS::SectionID*,
                                                         const QVNS::ParameterID*, const char*,
                                                         QVNS::IListID*, uint16_t, QVNS::IListID*, uint16_t,
                                                         uint16_t, uint16_t) override
    {
        reply_.store(kSelector);
    }
    void OnRemoteDevice_GetParameterInfo_Text_Return(QVNS::IAsync*, const QVNS::SectionID*,
                                                     const QVNS::ParameterID*, const char*, QVNS::IListID*,
                                                     uint16_t, uint16_t, uint16_t) override
    {
        reply_.store(kOther);
    }
    // A reply without a description must be stored too, or the caller would wait its full 10 s for
    // an answer that has already come.
    void OnRemoteDevice_GetParameterInfo_NoData_Return(QVNS::IAsync*, const QVNS::SectionID*) override
    {
        reply_.store(kOther);
    }

  private:
    // Compared with null in Asked and not dereferenced in this class.
    QVNS::IAsync* request_ = nullptr;
    // Atomic because the replies store it on the protocol thread while the test polls it from its
    // own.
    std::atomic<Reply> reply_{kNone};
};

class RecorderDataTest : public ModelWithRecorderTest
{
  protected:
    // Options has to be static: it runs before the base class, and so the fixture, is constructed.
    RecorderDataTest() : ModelWithRecorderTest(Options()) {}

    static RecorderStandIn::ProgramOptions Options()
    {
        // Keeps meterHz at the 0 set by RecorderOptions, so that the levels the meter test scripts
        // are not mixed with periodic ones.
        RecorderStandIn::ProgramOptions options = RecorderOptions();
        options.firmware = "2.31";
        // 0xFFFF stands for no item: the model leaves it out.
        options.clockOptions = {{0, "Int. Clock"}, {0xFFFF, "none"}, {2, "Digital I/O"}};
        return options;
    }
    /** Waits until the recorder ran everything it took before: a scripted
        status text comes back once its loop has passed them. */
    void AwaitRecorder(const std::string& mark)
    {
        // Each mark within a test must be new: if statusText already held the same text, the wait
        // below would end at once and prove nothing.
        recorder.Script("report 0xF020 " + mark);
        ASSERT_TRUE(PumpUntil(
            [&] { return Read([&](const MorvikState& s) { return s.statusText == juce::String(mark); }); },
            5s))
            << recorder.Log();
    }
    /** Whether the recorder's host describes its parameters: the option
        lists are fetched only after a description. */
    bool RecorderDescribesItsParameters()
    {
        DescriptionProbe probe;
        probe.Ask(*model.GetHost(), *entry->GetRemoteDevice());
        // Evaluated left to right: no request gives false immediately, no reply gives false after
        // 10 s, and only then is the kind of reply looked at. Call it after SelectTheRecorder,
        // since entry is dereferenced above.
        return probe.Asked() && PumpUntil([&] { return probe.GetReply() != DescriptionProbe::kNone; }, 10s) &&
               probe.GetReply() == DescriptionProbe::kSelector;
    }
    /** The option lists as text, for failure messages. */
    std::string ListsText()
    {
        const auto join = [](const juce::Array<int>& list)
        {
            std::string text;
            for (int value : list)
                text += std::to_string(value) + " ";
            return text;
        };
        // One lock covers all the lists, so the text shows them as they stood at a single moment.
        const ScopedHostLock scoped(model.GetHost());
        std::string text = "clock: " + join(model.state.clockSourceValues) +
                           "\nfootswitch: " + join(model.state.footswitchValues) +
                           "\nmarkers: " + join(model.state.markerSeconds) +
                           "\ntracks: " + join(model.state.trackValues) + "\nbrowser:";
        for (const BrowserEntry* item : model.state.browserEntries)
            text += " " + item->name.toStdString() + "=" + std::to_string(item->typedValue);
        return text + "\nplaylist items: " + std::to_string(model.state.playlistItems.size()) + "\n";
    }
    std::vector<juce::String> BrowserNames()
    {
        // The entries are reached through pointers into the state, so they are read under the lock
        // and only copies leave it.
        const ScopedHostLock scoped(model.GetHost());
        std::vector<juce::String> names;
        for (const BrowserEntry* item : model.state.browserEntries)
            names.push_back(item->name);
        return names;
    }
    std::vector<uint16_t> BrowserTypes()
    {
        const ScopedHostLock scoped(model.GetHost());
        std::vector<uint16_t> types;
        for (const BrowserEntry* item : model.state.browserEntries)
            types.push_back(item->typedValue);
        return types;
    }
    // Both vectors are compared whole and in order, so an extra, missing or moved entry counts as
    // a mismatch too.
    bool BrowserShows(const std::vector<juce::String>& names, const std::vector<uint16_t>& types)
    {
        return BrowserNames() == names && BrowserTypes() == types;
    }
};

TEST_F(RecorderDataTest, MetersMarkOverflowsUntilAPlayFromStopResetsThem)
{
    SelectTheRecorder();
    // Playing first: a resend of the stopped state would reset the marks.
    model.SendTransportKey(4);
    ASSERT_TRUE(
        PumpUntil([&] { return Read([](const MorvikState& s) { return s.transportState == 4; }); }, 5s));
    MeterCalls calls;
    model.AddMetersListener(&calls);
    model.AddStatusListener(&calls);

    // One scripted report on channel 3 and what must follow it. overflowCalls is the running total
    // since the listener was added, not the number for this step.
    struct Step
    {
        const char* value;
        int level;
        bool overflow;
        int overflowCalls;
    };
    // The order matters, because the mark carries over from step to step. The levels agree with 20
    // * log10(value / 65535) in hundredths, taken to the nearest ten: 30000 gives about -6.79,
    // hence -680, and 1000 about -36.33, hence -3630.
    const Step steps[] = {
        {"30000", -680, false, 0},
        {"65535", 0, true, 1},    // full scale: marked, told once
        {"65535", 0, true, 1},    // marked already: the level only
        {"1000", -3630, true, 1}, // the mark stays
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.value);
        // The wait counts calls and does not compare levels: the two 65535 steps give the same
        // level, so only a longer list shows that the second report has arrived.
        const size_t before = calls.Levels(3).size();
        recorder.Script(std::string("report 0xE003 ") + step.value);
        ASSERT_TRUE(PumpUntil([&] { return calls.Levels(3).size() > before; }, 5s)) << recorder.Log();
        const MeterCalls::Level last = calls.Levels(3).back();
        EXPECT_EQ(last.level, step.level);
        EXPECT_EQ(last.overflow, step.overflow);
        EXPECT_EQ(calls.Overflows(3), step.overflowCalls);
        // The model's own getters must agree with what the listener was just told.
        EXPECT_EQ(model.GetMeterLevel(3), step.level);
        EXPECT_EQ(model.HasOverflow(3), step.overflow);
    }

    // Stopping after playing keeps the mark; playing from the stop clears it.
    model.SendTransportKey(3);
    // The stopped state has to arrive before key 4 is sent again, because it is the change from
    // stopped to playing that clears the marks.
    ASSERT_TRUE(
        PumpUntil([&] { return Read([](const MorvikState& s) { return s.transportState == 0; }); }, 5s));
    EXPECT_TRUE(model.HasOverflow(3));
    EXPECT_EQ(calls.Overflows(-1), 0);
    model.SendTransportKey(4);
    // Waits for the -1 call itself and not for the playing state, as the checks below depend on
    // the reset having been made.
    ASSERT_TRUE(PumpUntil([&] { return calls.Overflows(-1) == 1; }, 5s)) << recorder.Log();
    EXPECT_FALSE(model.HasOverflow(3));
    const MeterCalls::Level reset = calls.Levels(3).back();
    EXPECT_EQ(reset.level, -3630) << "the reset tells the current level";
    EXPECT_FALSE(reset.overflow);
    // The steps reported on channel 3 alone, so levels on the other channels show that the reset
    // tells every channel.
    for (int channel = 0; channel < Morvik::kChannelCount; ++channel)
        EXPECT_FALSE(calls.Levels(channel).empty()) << "channel " << channel;

    model.RemoveStatusListener(&calls);
    model.RemoveMetersListener(&calls);
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

TEST_F(RecorderDataTest, PropertiesArriveAfterTheSelection)
{
    SelectTheRecorder();
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            // SelectTheRecorder does not wait for the properties, so they are polled here; 2.31 is
            // the firmware set in Options.
            return Read([](const MorvikState& s)
                        { return s.GetFirmwareVersion() == "2.31" && s.GetIPAddress() == "127.0.0.1"; });
        },
        5s));
    // The hardware address is the host's own answer, not the recorder's.
    EXPECT_TRUE(
        PumpUntil([&] { return Read([](const MorvikState& s) { return s.macAddress.isNotEmpty(); }); }, 5s));
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

TEST_F(RecorderDataTest, OptionListsArriveAfterTheSelection)
{
    SelectTheRecorder();
    // The lists are fetched only after a description, so this check names the cause where the
    // waits below would merely time out.
    ASSERT_TRUE(RecorderDescribesItsParameters()) << "the recorder's host gives no parameter descriptions";
    // The recorder's lists at its start: song 1 loaded, the drive's root open.
    const auto listed = [](const juce::Array<int>& list)
    { return std::vector<int>(list.begin(), list.end()); };
    std::vector<int> tracks(24);
    for (int track = 0; track < 24; ++track)
        tracks[static_cast<size_t>(track)] = track;
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            return Read(
                [&](const MorvikState& s)
                {
                    // Of the three clockOptions 0, 0xFFFF and 2, the first and last remain, in
                    // their order.
                    return listed(s.clockSourceValues) == std::vector<int>{0, 2} &&
                           listed(s.footswitchValues) == std::vector<int>{0, 1, 2, 3} &&
                           listed(s.markerSeconds) == std::vector<int>{20, 60, 90, 120} &&
                           listed(s.trackValues) == tracks && s.trackListReceived;
                });
        },
        5s))
        << ListsText();
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            return BrowserShows({"[Up]", "[Root]", "MultiTrack", "Stereo", "Take 1", "System"},
                                {0, 1, 0x1000, 0x1001, 0x4002, 0x7003});
        },
        5s))
        << ListsText();
    // Checked once, after the other lists have come: no playlist is open at the start, unlike in
    // the next test, which ends with three items.
    EXPECT_TRUE(Read([](const MorvikState& s) { return s.playlistItems.isEmpty(); }));
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

TEST_F(RecorderDataTest, BrowsingAndAPlaylistComeBackAsOptionLists)
{
    SelectTheRecorder();
    ASSERT_TRUE(RecorderDescribesItsParameters()) << "the recorder's host gives no parameter descriptions";
    // Index 2 below means "MultiTrack" only in the six-entry root list, counted from 0 after
    // "[Up]" and "[Root]".
    ASSERT_TRUE(PumpUntil([&] { return BrowserNames().size() == 6; }, 5s));

    model.BrowseItem(2); // "/MultiTrack"
    ASSERT_TRUE(PumpUntil([&] { return recorder.Logged("0xC003, selector, 2"); }, 5s)) << recorder.Log();
    // The log line shows that the command arrived; the mark shows that the recorder has worked
    // through it. Refreshing before that could fetch the old folder's list.
    AwaitRecorder("opened");
    model.RefreshBrowserLists();
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            return BrowserShows({"[Up]", "[Root]", "#PLAYLISTS", "Song 1", "Song 2", "Song 3", "Song 4"},
                                {0, 1, 0x1000, 0x3001, 0x3002, 0x3003, 0x3004});
        },
        5s))
        << recorder.Log();

    // The same index now means another entry, as the folder has changed. AwaitRecorder after each
    // step lets the recorder open one folder before the next index is counted in it.
    model.BrowseItem(2); // "#PLAYLISTS"
    AwaitRecorder("playlists");
    model.BrowseItem(2); // "Playlist 1": playlist mode
    AwaitRecorder("playing");
    // The playlist's items come with the lists of a new selection.
    model.SelectDevice(entry);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Read([](const MorvikState& s)
                        { return s.playlistItems.size() == 3 && s.playlistItem == 1; });
        },
        5s))
        << recorder.Log();
    // Held to the end of the test because second points into the state. Nothing may be pumped or
    // waited for below, since the host's threads may need this lock to go on.
    const ScopedHostLock scoped(model.GetHost());
    // Asserted again because the lock was free between the wait and here, and the next line needs
    // an item at index 1.
    ASSERT_EQ(model.state.playlistItems.size(), 3);
    const MorvikPlaylistItem* second = model.state.playlistItems[1];
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, 2);
    EXPECT_EQ(second->title, "Song 2");
    EXPECT_EQ(second->subtitle, "/MultiTrack/Song 2");
    EXPECT_EQ(second->number1, 1);
    EXPECT_EQ(second->number2, 5);
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

} // namespace

namespace
{

/** Counts the meter calls it heard (protocol thread). */
struct CountingMeters : Morvik::MetersListener
{
    void OnMeterLevel(int, int, bool) override { ++calls; }
    std::atomic<int> calls{0};
};

class MeteringRecorderTest : public ModelWithRecorderTest
{
  protected:
    MeteringRecorderTest() : ModelWithRecorderTest(Options()) {}

    static RecorderStandIn::ProgramOptions Options()
    {
        RecorderStandIn::ProgramOptions options = RecorderOptions();
        // Replaces the 0 from RecorderOptions, so that the meters run by themselves and no report
        // has to be scripted.
        options.meterHz = 30;
        return options;
    }
};

// Listeners come and go on the message thread while the meters walk the
// list on the protocol thread: once removed, a listener hears nothing more
// and may go at once.
TEST_F(MeteringRecorderTest, MetersListenersComeAndGoWhileTheMetersRun)
{
    SelectTheRecorder();
    // Stays registered through all the rounds and serves as their clock: a rise in its count shows
    // that the meters are still being told.
    CountingMeters steady;
    model.AddMetersListener(&steady);
    ASSERT_TRUE(PumpUntil([&] { return steady.calls.load() >= 2 * Morvik::kChannelCount; }, 5s))
        << recorder.Log();
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        auto passing = std::make_unique<CountingMeters>();
        model.AddMetersListener(passing.get());
        // Every walk that starts after the addition calls the new listener too.
        const int added = steady.calls.load();
        ASSERT_TRUE(PumpUntil([&] { return steady.calls.load() > added; }, 5s));
        model.RemoveMetersListener(passing.get());
        // Read once the removal has returned, so this must be the listener's final count.
        const int heard = passing->calls.load();
        EXPECT_GT(heard, 0);
        const int removed = steady.calls.load();
        // Without further meter calls the unchanged count below would prove nothing; steady shows
        // that they went on after the removal.
        ASSERT_TRUE(PumpUntil([&] { return steady.calls.load() > removed; }, 5s));
        EXPECT_EQ(passing->calls.load(), heard) << "a call after the removal";
        // Destroyed while the meters still run, and only after its count was read for the last
        // time.
        passing.reset();
    }
    // The meters are still running and steady is a local, destroyed before TearDown stops the
    // network, so it has to be taken off the list here.
    model.RemoveMetersListener(&steady);
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

} // namespace
