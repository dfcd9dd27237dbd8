#pragma once

/** Prints the drag steps and snap frames of 200 settings-like rows in a 1200 x 753 swipe container, with the
    program's look-and-feel and the Desktop profile. Message thread, JUCE initialised. */
void RunSwipeBenchmark();
