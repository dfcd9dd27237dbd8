/*
 * Decides which views may be offered, in two steps: the facts are gathered once, with the model's
 * part under its lock, and the decision then works on that copy alone. The facts hold two
 * transport states, the model's current one and the last one given by the caller. The rules test
 * one or the other, sometimes both, so they must not be swapped.
 */
#include "app/panels/ViewAvailability.h"

#include "app/model/Morvik.h"

namespace
{

bool IsUnavailableState(int state)
{
    return state == 7 || state == 8 || state == 10;
}

bool IsStoppedState(int state)
{
    return state == 0 || state == 1;
}

bool IsPlayingOrRecordingState(int state)
{
    return state >= 2 && state <= 6;
}

/** A present slave of a sync group, the 0xF00C flag as given. */
bool IsPresentSlave(const ViewAvailabilityFacts& facts, bool flagSet)
{
    // Callers ask for opposite flag values: the browser rule for a clear flag, the "Exit Playlist"
    // rule for a set one.
    return !IsUnavailableState(facts.transportState) && facts.recorder.selected && facts.recorder.present
           && facts.recorder.syncRole == ViewHost::kSyncSlave && facts.selectorF00C == flagSet;
}

bool IsBrowserAvailable(const ViewAvailabilityFacts& facts)
{
    const int last = facts.lastTransportState;
    if (last == 10)
        return false;
    const int state = facts.transportState;
    const bool deviceWaiting = last == 7 || last == 8;
    // A selected recorder of another kind is judged here, and its sync role plays no part.
    if (facts.recorder.selected && facts.recorder.kind != 1)
        return !IsPlayingOrRecordingState(state) && !deviceWaiting;
    const int role = facts.recorder.syncRole;
    const bool grouped = role == ViewHost::kSyncMaster || role == ViewHost::kSyncSlave;
    // A present slave with the flag clear follows the ungrouped rule, which refuses states 3 and
    // 6. Any other slave is refused outright, and a master passes in states 0 and 1 alone: state 2
    // stops a master but not an ungrouped recorder.
    if (grouped && !IsPresentSlave(facts, false))
    {
        if (!IsStoppedState(state) || role == ViewHost::kSyncSlave)
            return false;
    }
    else if (state == 3 || state == 6)
    {
        return false;
    }
    return !deviceWaiting;
}

} // namespace

ViewAvailabilityFacts ReadViewAvailabilityFacts(Morvik& model, int currentView, int lastTransportState,
                                                const ViewHost::SelectedRecorder& recorder)
{
    ViewAvailabilityFacts facts;
    facts.currentView = currentView;
    facts.lastTransportState = lastTransportState;
    facts.recorder = recorder;
    // One lock spans the four reads, so a writer that takes the lock cannot change some of them in
    // between.
    model.Lock();
    facts.transportState = model.state.transportState;
    facts.selectorF00C = model.state.selectorF00C;
    facts.playbackActivity = model.state.playbackActivity;
    facts.preRecording = model.state.preRecording;
    model.Unlock();
    return facts;
}

bool IsViewAvailableFor(const ViewAvailabilityFacts& facts, int view)
{
    const int last = facts.lastTransportState;
    switch (view)
    {
    case 0:
        return true;
    case 1:
    case 2:
        return !(facts.recorder.selected && (facts.recorder.kind == 2 || facts.recorder.kind == 3));
    case 3:
        return IsBrowserAvailable(facts);
    case 4:
        // Last states 7 and 8 are accepted here, though they rule out the browser.
        return IsStoppedState(last) || last == 7 || last == 8;
    case 5:
        if (IsPresentSlave(facts, true))
            return false;
        // Tests the model's present state, where the neighbouring cases use the last one seen.
        return (facts.playbackActivity == 2 || facts.playbackActivity == 3) && IsStoppedState(facts.transportState);
    case 6:
        // From view 1, a last state of 4 passes whatever the pre-recording setting, while 0 or 1
        // passes with pre-recording off. The initial 11 passes neither test.
        return facts.currentView == 1 && (last == 4 || (IsStoppedState(last) && !facts.preRecording));
    default:
        return false; // 7 and above: no view; below 0: none either
    }
}
