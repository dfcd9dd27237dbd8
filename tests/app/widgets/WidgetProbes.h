#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

/** Whether two colours match within `tolerance` per channel: snapshots hold
    premultiplied pixels, so translucent colours come back rounded, and every
    fully transparent colour reads as transparent black. */
inline ::testing::AssertionResult ColourNear(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance](juce::uint8 a, juce::uint8 b)
    { return std::abs(int{a} - int{b}) <= tolerance; };
    const bool bothTransparent = near(actual.getAlpha(), 0) && near(expected.getAlpha(), 0);
    if (bothTransparent ||
        (near(actual.getAlpha(), expected.getAlpha()) && near(actual.getRed(), expected.getRed()) &&
         near(actual.getGreen(), expected.getGreen()) && near(actual.getBlue(), expected.getBlue())))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour " << actual.toDisplayString(true) << " is not near " << expected.toDisplayString(true);
}

/** The smallest rectangle holding every pixel of `image` for which `match`
    holds; empty when none does. */
template <typename Match> juce::Rectangle<int> BoundsWhere(const juce::Image& image, Match&& match)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (match(image.getPixelAt(x, y)))
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                bounds = any ? bounds.getUnion(pixel) : pixel;
                any = true;
            }
    return bounds;
}

/** How many pixels of `area` in `image` are exactly `colour`. */
inline int CountExactly(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            count += image.getPixelAt(x, y) == colour ? 1 : 0;
    return count;
}
