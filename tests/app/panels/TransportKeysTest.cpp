/*
 * Tests the bar of five transport keys in both directions: published states must set enablement,
 * blink modes and hints, and clicks must either raise a question in the host or leave a command in
 * its sink. Make has to come first in a test, because the helpers reach the keys through the
 * pointer it fills. Changes to the display need a Publish, whereas a click is judged by what the
 * model holds at that moment, so the click table gets by with Write.
 */
#include "app/panels/TransportKeys.h"
#include "tests/app/panels/PanelTestSupport.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

#include <memory>
#include <string>

namespace
{

using RecorderParameters::kTransportKey;

class TransportKeysTest : public PanelTest
{
  protected:
    // Another call replaces the bar with a fresh one, which remembers no earlier transport state.
    TransportKeys& Make()
    {
        keys = std::make_unique<TransportKeys>(host);
        host.parent.addAndMakeVisible(*keys);
        const int u = DisplayLayout::getInstance()->Unit;
        keys->setBounds(100, 800, static_cast<int>(TransportKeys::GetIdealWidth()), u);
        return *keys;
    }

    // The recorder is put into slave sync in either case and only the flag varies, so rows with
    // `locked` false show that slave sync alone disables nothing. The bar shows the effect at the
    // next Publish.
    void LockToSlave(bool locked)
    {
        host.recorder = {true, true, 1, ViewHost::kSyncSlave};
        Write([locked](MorvikState& s) { s.selectorF00C = locked; });
    }

    /** Enablement of back, forward, stop, play, record as '1' and '0'. */
    std::string Enablement()
    {
        // The keys are numbered 1 to 5 without gaps, in the order back, forward, stop, play,
        // record, so "11011" means that stop alone is disabled.
        std::string flags;
        for (int key = PushButtonTransport::kBack; key <= PushButtonTransport::kRecord; ++key)
            flags += keys->GetKey(key).isEnabled() ? '1' : '0';
        return flags;
    }

    PushButtonTransport& Play() { return keys->GetKey(PushButtonTransport::kPlay); }
    PushButtonTransport& Record() { return keys->GetKey(PushButtonTransport::kRecord); }

    std::unique_ptr<TransportKeys> keys;
};

struct DisplayCase
{
    const char* name;
    // Needed for states that keep part of the former display: 3 after 6 keeps the record key
    // blinking, and 8 after 5 and 10 after 4 keep the enablement and the play key's blinking.
    int before; // a transport state shown first, -1 none
    int transportState, preRecordState, playbackActivity;
    bool slaveLocked;
    const char* enabled; // back, forward, stop, play, record
    int playBlink, recordBlink;
    const char* playHint;
    const char* recordHint;
};

TEST_F(TransportKeysTest, DisplayRuleSetsEnablementBlinkModesAndHints)
{
    // The slave lock disables all keys when stopped but leaves stop enabled during playback and
    // recording. Activity 2 or 3, a playlist, takes away back and forward. Pre-record state 3
    // turns a stopped bar into a pre-recording one, while 4 during state 2 changes just the hint.
    const DisplayCase cases[] = {
        {"stopped", -1, 0, 0, 1, false, "11011", 0, 0, "", ""},
        {"stopped, playlist playing", -1, 1, 0, 2, false, "00010", 0, 0, "", ""},
        {"stopped, slave-locked", -1, 0, 0, 1, true, "00000", 0, 0, "", ""},
        {"preparing playback", -1, 2, 0, 1, false, "00010", 2, 0, "starting playback", ""},
        {"preparing recording", -1, 3, 0, 1, false, "00001", 0, 0, "", "starting recording"},
        {"recording blink kept while preparing", 6, 3, 0, 1, false, "00001", 0, 1, "", "starting recording"},
        {"playing", -1, 4, 0, 1, false, "11110", 1, 0, "", ""},
        {"playing a playlist", -1, 4, 0, 3, false, "00110", 1, 0, "", ""},
        {"playing, slave-locked", -1, 4, 0, 1, true, "00100", 1, 0, "", ""},
        {"paused", -1, 5, 0, 1, false, "11110", 3, 0, "paused", ""},
        {"recording", -1, 6, 0, 1, false, "11111", 0, 1, "", ""},
        {"recording, slave-locked", -1, 6, 0, 1, true, "00100", 0, 1, "", ""},
        {"pre-loading replaces starting playback", -1, 2, 4, 1, false, "00010", 2, 0, "pre-loading", ""},
        {"pre-recording", -1, 0, 3, 1, false, "00001", 0, 2, "", "pre-recording"},
        {"no recorder yet", -1, 7, 0, 1, false, "11111", 0, 0, "", ""},
        {"waiting keeps the paused keys, not the hint", 5, 8, 0, 1, false, "11110", 3, 0, "", ""},
        {"maintenance ignores the slave lock", 4, 10, 0, 1, true, "11110", 1, 0, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left in the host and the model before the new bar is built,
        // so that rows do not depend on their order.
        host.recorder = {};
        Write([](MorvikState& s) { s.selectorF00C = false; s.transportState = 7; s.preRecordState = 0; });
        Make();
        if (c.before >= 0)
            Publish([&c](MorvikState& s) { s.transportState = c.before; s.playbackActivity = 1; });
        // The lock comes after the `before` state on purpose. In the maintenance row, state 4 is
        // shown unlocked and gives "11110", which state 10 then keeps; locked earlier, state 4
        // would already have cut it down to "00100".
        LockToSlave(c.slaveLocked);
        Publish([&c](MorvikState& s)
                {
                    s.transportState = c.transportState;
                    s.preRecordState = c.preRecordState;
                    s.playbackActivity = c.playbackActivity;
                });
        EXPECT_EQ(Enablement(), c.enabled);
        EXPECT_EQ(Play().GetBlinkMode(), c.playBlink);
        EXPECT_EQ(Record().GetBlinkMode(), c.recordBlink);
        EXPECT_EQ(Play().GetHintLines().joinIntoString(" "), c.playHint);
        EXPECT_EQ(Record().GetHintLines().joinIntoString(" "), c.recordHint);
    }
}

TEST_F(TransportKeysTest, SameStatesChangeNothingUntilTheLastStateIsReset)
{
    Make();
    Publish([](MorvikState& s) { s.transportState = 4; s.playbackActivity = 1; });
    ASSERT_EQ(Enablement(), "11110");
    Publish([](MorvikState& s) { s.playbackActivity = 2; });
    EXPECT_EQ(Enablement(), "11110") << "T and P unchanged: the rule does not run";
    keys->ResetLastTransportState();
    // Publishes no new value: activity 2 is still in the model from before, and now it takes
    // effect.
    Publish();
    EXPECT_EQ(Enablement(), "00110") << "after the reset the whole table applies again";
}

struct ClickCase
{
    const char* name;
    int key, transportState, playbackActivity;
    const char* question; // "" none
    int sent;             // key sent, -1 none
    bool loopModeOff;
};

TEST_F(TransportKeysTest, ClickRuleAsksOrSendsTheKey)
{
    // Stop asks first while recording or preparing to record, and also during a playlist, even one
    // that is stopped; nothing is sent then. Otherwise stop goes out and turns the loop mode off.
    // The other keys are sent without a question.
    const ClickCase cases[] = {
        {"stop while recording", 3, 6, 1, "stop recording", -1, false},
        {"stop while preparing recording", 3, 3, 1, "stop recording", -1, false},
        {"stop during a playlist playback", 3, 4, 2, "stop playback", -1, false},
        {"stop while stopped in a playlist", 3, 0, 3, "stop playback", -1, false},
        {"stop while playing", 3, 4, 1, "", 3, true},
        {"stop while stopped", 3, 0, 1, "", 3, true},
        {"play", 4, 0, 1, "", 4, false},
        {"record", 5, 1, 1, "", 5, false},
        {"back", 1, 4, 1, "", 1, false},
        {"forward while recording", 2, 6, 1, "", 2, false},
    };
    Make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bar and the host serve all rows, so the records of the previous click have to go.
        host.questions.clear();
        host.loopModes.clear();
        host.sink.commands.clear();
        Write([&c](MorvikState& s) { s.transportState = c.transportState; s.playbackActivity = c.playbackActivity; });
        keys->OnPushButton_Clicked(&keys->GetKey(c.key));
        EXPECT_EQ(host.questions.empty() ? std::string() : host.questions.front(), c.question);
        const auto sent = host.sink.Of(kTransportKey);
        // An assertion rather than an expectation, since front() below must not run on an empty
        // list.
        ASSERT_EQ(sent.size(), c.sent < 0 ? 0u : 1u);
        if (c.sent >= 0)
        {
            EXPECT_EQ(sent.front().value, c.sent);
        }
        EXPECT_EQ(host.loopModes, c.loopModeOff ? std::vector<int>{0} : std::vector<int>{});
    }
}

TEST_F(TransportKeysTest, PendingLocateGoesOutInPlaceOfTheKey)
{
    Make();
    Write([](MorvikState& s) { s.transportState = 0; });
    // A pending locate point takes over the next click: the point goes out as text with the locate
    // command, and the play key itself is not sent.
    host.model.SetPendingLocatePoint(100);
    keys->OnPushButton_Clicked(&Play());
    EXPECT_TRUE(host.sink.Of(kTransportKey).empty());
    ASSERT_EQ(host.sink.Of(RecorderParameters::kLocate).size(), 1u);
    EXPECT_EQ(host.sink.Of(RecorderParameters::kLocate).front().text, "100");
}

TEST_F(TransportKeysTest, AClickOnAKeyReachesTheBar)
{
    Make();
    Publish([](MorvikState& s) { s.transportState = 0; });
    auto& play = Play();
    // Goes through the key's own mouse handling, where the tests above call the bar's click
    // handler directly. The state published before is a stopped one, which enables play.
    play.mouseDown(MouseEventBuilder(play).At(5, 5).Left().Build());
    play.mouseUp(MouseEventBuilder(play).At(5, 5).Left().Build());
    ASSERT_EQ(host.sink.Of(kTransportKey).size(), 1u);
    EXPECT_EQ(host.sink.Of(kTransportKey).front().value, PushButtonTransport::kPlay);
}

TEST_F(TransportKeysTest, LayoutCentresPlayAndRecordAsBigKeys)
{
    const float u = static_cast<float>(DisplayLayout::getInstance()->Unit);
    const struct
    {
        const char* name;
        float width;
    } cases[] = {{"ideal", 9.06f * u}, {"narrower", 0.5f * 9.06f * u}, {"wider", 14.0f * u}};
    Make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        keys->setSize(static_cast<int>(c.width), static_cast<int>(u));
        const float w = static_cast<float>(keys->getWidth());
        const float h = u;
        // The key unit is w / 9.06, as h equals u here, and at most the height. For u = 40 the
        // widths 362, 181 and 560 give about 39.96, 19.98 and, capped, 40.
        const float k = std::min(w * h / (9.06f * u), h);
        const float small = 1.5f * k, big = 2.0f * k;
        // A quarter of the space the keys leave over, at most 0.14 units. At 560 wide that would
        // be (560 - 340) / 4 = 55, so the cap of 5.6 applies and the row is centred with x0 =
        // 98.8.
        const float gap = std::min((w - 3.0f * small - 2.0f * big) * 0.25f, 0.14f * k);
        const float x0 = (w - (2.0f * big + 3.0f * small + 4.0f * gap)) * 0.5f;
        // The first four keys follow at steps of one small key and a gap; record comes one big key
        // and a gap after play.
        const float xs[] = {x0, x0 + small + gap, x0 + 2.0f * (small + gap), x0 + 3.0f * (small + gap),
                            x0 + 3.0f * (small + gap) + gap + big};
        const float widths[] = {small, small, small, big, big};
        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            const auto& key = keys->GetKey(i + 1);
            EXPECT_EQ(key.getX(), static_cast<int>(xs[i]));
            EXPECT_EQ(key.getWidth(), static_cast<int>(widths[i]));
            EXPECT_EQ(key.getHeight(), static_cast<int>(h));
        }
        const auto& record = keys->GetKey(PushButtonTransport::kRecord);
        // 3 * 1.5 + 2 * 2 + 4 * 0.14 = 9.06. The tolerance allows for x and width being cut to
        // whole pixels.
        EXPECT_NEAR(static_cast<float>(record.getRight()) - x0, 9.06f * k, 1.5f) << "the row is 9.06 key units";
        if (c.width < 9.06f * u)
        {
            EXPECT_FLOAT_EQ(k, w * h / (9.06f * u)) << "a narrower bar shrinks the key unit";
        }
    }
}

TEST_F(TransportKeysTest, Snapshots)
{
    Make();
    const struct
    {
        const char* name;
        int transportState, preRecordState;
        bool enabled;
    } cases[] = {{"stopped", 0, 0, true},    {"playing", 4, 0, true},    {"recording", 6, 0, true},
                 {"pre-loading", 2, 4, true}, {"disabled", 0, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        keys->setEnabled(c.enabled);
        Publish([&c](MorvikState& s) { s.transportState = c.transportState; s.preRecordState = c.preRecordState; });
        const auto shot = Snapshot::Take(*keys, c.name);
        // Holds for the disabled bar too: it must still be drawn.
        EXPECT_FALSE(shot.DrawnBounds().isEmpty());
    }
}

} // namespace
