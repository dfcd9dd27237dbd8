#pragma once

#include <juce_core/juce_core.h>

class Morvik;

// What the shell reads of the recorder model's connection. Message thread.

/** A recorder is reachable: the host is connected and the selected recorder
    present, or Demo Mode runs. */
bool IsRecorderReachable(Morvik& model);
/** The network manager's address text (empty when none was found). */
juce::String ManagerAddressText(Morvik& model);
/** A recorder entry is selected (not Demo Mode). */
bool IsRecorderSelected(Morvik& model);
/** The current choice's caption: "Demo", the recorder's name or "Select a device". */
juce::String DeviceDisplayName(Morvik& model);
