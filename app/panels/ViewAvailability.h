#pragma once

#include "app/shell/ViewHost.h"

class Morvik;

/** What decides which view-selection entries may be offered. */
struct ViewAvailabilityFacts
{
    int currentView = 7;                    // the view shown (7: none)
    int lastTransportState = 11;            // the last transport state the main component saw (11: none)
    ViewHost::SelectedRecorder recorder;    // the selected recorder entry
    int transportState = 0;                 // the model's transport state now
    bool selectorF00C = false;              // the model's 0xF00C flag
    int playbackActivity = 1;               // the model's 0xF012 value
    bool preRecording = true;               // the recorder's pre-recording setting
};

/** The model's part of the facts, read under its lock; the rest as given.
    Message thread. */
ViewAvailabilityFacts ReadViewAvailabilityFacts(Morvik& model, int currentView, int lastTransportState,
                                                const ViewHost::SelectedRecorder& recorder);

/** Whether entry `view` (0 to 4 the pages, 5 "Exit Playlist", 6 "Save Mixer to
    Song"; others never) may be offered under `facts`. Any thread. */
bool IsViewAvailableFor(const ViewAvailabilityFacts& facts, int view);
