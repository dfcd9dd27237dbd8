#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

/** Whether two colours match within `tolerance` per channel: snapshots hold
    premultiplied pixels, so translucent colours come back rounded. */
inline ::testing::AssertionResult ColourNear(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance](juce::uint8 a, juce::uint8 b) { return std::abs(int{a} - int{b}) <= tolerance; };
    if (near(actual.getAlpha(), expected.getAlpha()) && near(actual.getRed(), expected.getRed()) &&
        near(actual.getGreen(), expected.getGreen()) && near(actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString(true) << " is not near "
                                         << expected.toDisplayString(true);
}
