#pragma once

#include <juce_graphics/juce_graphics.h>

/** A copy of `base` whose height makes `text` fit a box of `boxWidth` x
    `boxHeight`: each line (split at "\n") gets an equal share of the height, and
    when the widest line is too wide the height shrinks until it fits, to 5 at
    the least (or the line height when that is smaller). An empty text returns
    `base` unchanged. Message thread. */
juce::Font FitFont(const juce::Font& base, const juce::String& text, int boxWidth, int boxHeight);

/** FitFont with the theme's regular font as base (creates the theme if needed). */
juce::Font FitLayoutFont(const juce::String& text, int boxWidth, int boxHeight);
