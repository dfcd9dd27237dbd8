/*
 * Turns the recorder's transport and pre-record state into the look of five keys, and clicks on
 * them into commands. Status updates go through OnStatusChanged, which takes a snapshot with
 * ReadConditions and, if a state differs from the last one applied, applies a row of the transport
 * table and then perhaps one of the pre-record table. Clicks take the other path: they read the
 * model afresh and end in a question to the host or a key sent to the model. The click path does
 * not change the keys' look itself; that waits for a status update.
 */
#include "app/panels/TransportKeys.h"

#include "app/shell/ViewHost.h"
#include "app/widgets/DisplayLayout.h"

namespace
{

constexpr float kIdealUnits = 9.06f;
// Kept apart from 0, which is a blink mode that the stopped rows set.
constexpr int kUnchanged = -1;

/** How a row of the display rule sets a key's enablement. */
enum class Enable
{
    kKeep,
    kOn,
    kOff,
    kFree, // neither a playback in progress nor the slave lock
    kOpen, // not slave-locked
};

/** One row of the display rule: the keys in bar order (back, forward, stop,
    play, record), the blink modes of play and record and their hints. */
struct DisplayRow
{
    // Entry i belongs to keys[i] in the bar, so both have to keep the same order.
    std::array<Enable, 5> keys;
    int playBlink;
    int recordBlink;
    const char* playHint;
    const char* recordHint;
};

using E = Enable;

/** By transport state 0 to 6; 7 and above change no key. */
constexpr DisplayRow kTransportRows[] = {
    /* 0 stopped */ {{E::kFree, E::kFree, E::kOff, E::kOpen, E::kFree}, 0, 0, nullptr, nullptr},
    /* 1 stopped */ {{E::kFree, E::kFree, E::kOff, E::kOpen, E::kFree}, 0, 0, nullptr, nullptr},
    /* 2 preparing playback */
    {{E::kOff, E::kOff, E::kOff, E::kOpen, E::kOff}, 2, kUnchanged, "starting playback", nullptr},
    /* 3 preparing recording */
    {{E::kOff, E::kOff, E::kOff, E::kOff, E::kOpen}, kUnchanged, kUnchanged, nullptr, "starting recording"},
    /* 4 playing */ {{E::kFree, E::kFree, E::kOn, E::kOpen, E::kOff}, 1, kUnchanged, nullptr, nullptr},
    /* 5 paused */ {{E::kFree, E::kFree, E::kOn, E::kOpen, E::kOff}, 3, kUnchanged, "paused", nullptr},
    /* 6 recording */ {{E::kOpen, E::kOpen, E::kOn, E::kOpen, E::kOpen}, kUnchanged, 1, nullptr, nullptr},
};

/** Pre-record states 3 and 4, applied after the transport row. */
constexpr DisplayRow kPreRecordRows[] = {
    /* 3 pre-recording */
    {{E::kOff, E::kOff, E::kOff, E::kOff, E::kOpen}, kUnchanged, 2, nullptr, "pre-recording"},
    /* 4 pre-loading */
    {{E::kOff, E::kOff, E::kOff, E::kOpen, E::kOff}, 2, kUnchanged, "pre-loading", nullptr},
};

// Positions in the key array, one less than the key types that GetKey takes.
constexpr size_t kPlay = 3;
constexpr size_t kRecord = 4;

} // namespace

TransportKeys::TransportKeys(ViewHost& viewHost) : host(viewHost)
{
    for (auto& key : keys)
    {
        key.addListener(this);
        addAndMakeVisible(key);
    }
    host.GetModel().AddStatusListener(this);
    // Shows the present state at once, as lastTransportState still holds kNoState and so differs
    // from the states in the tables.
    OnStatusChanged();
}

TransportKeys::~TransportKeys()
{
    // The host and its model outlive the bar, so the model must not keep a pointer to it.
    host.GetModel().RemoveStatusListener(this);
}

float TransportKeys::GetIdealWidth()
{
    // 1.5 x 3 small keys + 2 x 2 big keys + 4 gaps of 0.14.
    return kIdealUnits * static_cast<float>(DisplayLayout::getInstance()->Unit);
}

PushButtonTransport& TransportKeys::GetKey(int keyType)
{
    jassert(keyType >= PushButtonTransport::kBack && keyType <= PushButtonTransport::kRecord);
    // An out-of-range type stops at the assertion in a debug build; otherwise it is clamped, so 0
    // gives back and 9 gives record.
    return keys[static_cast<size_t>(juce::jlimit(1, 5, keyType) - 1)];
}

void TransportKeys::resized()
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // The key unit shrinks with the width but never exceeds the height. With an ideal width of 906
    // and a height of 100, a width of 906 gives k = 100 and a width of 453 gives 50.
    const float k = juce::jmin(w * h / GetIdealWidth(), h);
    const float small = 1.5f * k;
    const float big = 2.0f * k;
    // At 906 by 100 the keys take 850, which leaves 14 for each gap, just 0.14 k. In a wider bar
    // the gap stays at 0.14 k and x0 splits the rest between both sides.
    const float gap = juce::jmin((w - 3.0f * small - 2.0f * big) * 0.25f, 0.14f * k);
    const float x0 = (w - (2.0f * big + 3.0f * small + 4.0f * gap)) * 0.5f;
    const auto place = [h](PushButtonTransport& key, float x, float width)
    { key.setBounds(static_cast<int>(x), 0, static_cast<int>(width), static_cast<int>(h)); };
    for (size_t i = 0; i < 3; ++i)
        place(keys[i], x0 + static_cast<float>(i) * (small + gap), small);
    // Play is a big key, as the record key's place and the ideal width count it.
    const float playX = x0 + 3.0f * (small + gap);
    place(keys[kPlay], playX, big);
    place(keys[kRecord], playX + gap + big, big);
}

TransportKeys::Conditions TransportKeys::ReadConditions() const
{
    auto& model = host.GetModel();
    const auto recorder = host.GetSelectedRecorder();
    // The states and both conditions are taken under one lock, so they describe the same moment.
    model.Lock();
    const auto& state = model.state;
    Conditions c;
    c.transportState = state.transportState;
    c.preRecordState = state.preRecordState;
    // The lock needs all of these at once; a single one that fails leaves the keys open.
    const bool slaveLocked = !state.IsDeviceUnavailable() && recorder.selected && recorder.present &&
                             recorder.syncRole == ViewHost::kSyncSlave && state.selectorF00C;
    // Free is the stricter condition: whenever it holds, open holds too.
    c.free = !state.IsPlaybackInProgress() && !slaveLocked;
    c.open = !slaveLocked;
    model.Unlock();
    return c;
}

void TransportKeys::OnStatusChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto c = ReadConditions();
    // A change of the slave lock or of playback alone does not get past this test.
    // ResetLastTransportState is the way to have the enablement worked out again.
    if (c.transportState == lastTransportState && c.preRecordState == lastPreRecordState)
        return;
    lastTransportState = c.transportState;
    lastPreRecordState = c.preRecordState;
    // A null hint in a row means "leave it", so old hints have to be cleared before the rows are
    // applied.
    keys[kPlay].SetHintText({});
    keys[kRecord].SetHintText({});

    const auto apply = [this, &c](const DisplayRow& row)
    {
        for (size_t i = 0; i < keys.size(); ++i)
        {
            switch (row.keys[i])
            {
            case Enable::kKeep: break;
            case Enable::kOn: keys[i].SetEnabled(true); break;
            case Enable::kOff: keys[i].SetEnabled(false); break;
            case Enable::kFree: keys[i].SetEnabled(c.free); break;
            case Enable::kOpen: keys[i].SetEnabled(c.open); break;
            }
        }
        if (row.playBlink != kUnchanged)
            keys[kPlay].SetBlinkMode(row.playBlink);
        if (row.recordBlink != kUnchanged)
            keys[kRecord].SetBlinkMode(row.recordBlink);
        if (row.playHint != nullptr)
            keys[kPlay].SetHintText(row.playHint);
        if (row.recordHint != nullptr)
            keys[kRecord].SetHintText(row.recordHint);
    };
    // The bounds test guards the table index. For a state past the table the keys keep their
    // enablement and blink modes, but their hints are already gone.
    if (c.transportState >= 0 && c.transportState < static_cast<int>(std::size(kTransportRows)))
        apply(kTransportRows[c.transportState]);
    // Applied second so that it overrides the transport row. With transport 0 and pre-record 3,
    // the stopped row first frees the keys, then this one turns all but record off, sets record to
    // blink mode 2 and adds its hint; play keeps mode 0.
    if (c.preRecordState == 3 || c.preRecordState == 4)
        apply(kPreRecordRows[c.preRecordState - 3]);
}

void TransportKeys::OnPushButton_Clicked(PushButton* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* key = dynamic_cast<PushButtonTransport*>(button);
    if (key == nullptr)
        return;
    const int keyType = key->GetKeyType();
    auto& model = host.GetModel();
    // The lock covers just the two reads and is released before any question is asked or key sent.
    model.Lock();
    const bool recording = model.state.IsRecording();
    const bool playbackInProgress = model.state.IsPlaybackInProgress();
    model.Unlock();
    // Recording is tested before playback, so its question wins if both are in progress. Either
    // question returns without sending the key.
    if (keyType == PushButtonTransport::kStop && recording)
        return host.AskStopRecording();
    if (keyType == PushButtonTransport::kStop && playbackInProgress)
        return host.AskStopPlayback();
    model.SendTransportKey(keyType);
    // Reached by stop only when neither recording nor playback was in progress.
    if (keyType == PushButtonTransport::kStop)
        host.SetLoopMode(0);
}
