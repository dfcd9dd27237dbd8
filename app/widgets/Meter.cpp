/*
 * Shows the levels fed from other threads as a bar that jumps up, holds and then falls, with a
 * peak marker above it. Each tick takes the waiting level, moves the bar and marker, and repaints
 * if the visible result differs. Positions are rows, so a smaller y means a louder level. Painting
 * only reads this state, and everything but the cell belongs to the message thread.
 */
#include "app/widgets/Meter.h"

#include "app/widgets/DisplayLayout.h"

#include <algorithm>

Meter::Meter(const LogScale& followed) : scale(followed)
{
    setOpaque(true);
    startTimer(50);
}

Meter::~Meter()
{
    stopTimer();
}

void Meter::SetLevel(int level, bool overflowFlag) noexcept
{
    waiting.Put(level, overflowFlag);
}

void Meter::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Drawn before = WhatIsDrawn();
    // The level is taken before the flag is read, the reverse of the order in which Put stores
    // them. Without a new level the old flag stays.
    const int level = waiting.Take();
    if (level != LevelCell::kEmpty)
        ApplyLevel(level, waiting.Overflow());
    Step();
    if (!(WhatIsDrawn() == before))
        repaint();
}

void Meter::ApplyLevel(int level, bool overflowFlag)
{
    // Silence maps to one row below BottomRow(), so such a level counts as hidden.
    const int y = scale.LevelToY(*this, level < kEmptyBelow ? LogScale::kSilence : level);
    // An equal level renews the hold; a lower one leaves the bar to its fall.
    if (y <= barY)
    {
        barY = y;
        barHoldCount = kBarHoldTicks;
        if (y < peakY)
        {
            peakY = y;
            peakHoldCount = kPeakHoldTicks;
        }
    }
    overflow = overflowFlag;
}

void Meter::Step()
{
    if (barHoldCount != 0)
        --barHoldCount;
    else if (barY < BottomRow())
        barY += std::max(scale.GetLength() / 50, 1);
    if (peakHoldCount != 0)
        --peakHoldCount;
    else
    {
        // The marker does not fall gradually: it jumps to the bar and starts a new hold there.
        peakY = barY;
        peakHoldCount = kPeakHoldTicks;
    }
}

int Meter::BottomRow() const
{
    return scale.LevelToY(*this, 0) + scale.GetLength() - 1;
}

Meter::Drawn Meter::WhatIsDrawn() const
{
    const int bottom = BottomRow();
    // Rows at or below the bottom all become kHidden, so movement out of sight causes no repaint.
    return {barY < bottom ? barY : kHidden, peakHoldCount > 0 && peakY < bottom ? peakY : kHidden, overflow};
}

void Meter::resized()
{
    // The band limits are cached, so the scale must be laid out before this runs. Old bar and peak
    // rows would be meaningless in the new layout and are dropped.
    minus9Y = scale.LevelToY(*this, -900);
    minus3Y = scale.LevelToY(*this, -300);
    barY = peakY = kHidden;
}

void Meter::enablementChanged()
{
    repaint();
}

juce::Colour Meter::BandColour(int y) const
{
    const auto* layout = DisplayLayout::getInstance();
    if (y < minus3Y)
        return layout->RedColour;
    return y < minus9Y ? layout->AmberColour : layout->GreenColour;
}

void Meter::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    const int top = scale.LevelToY(*this, 0);
    const int bottom = top + scale.GetLength() - 1;
    const int inner = getWidth() - 2;
    g.setColour(juce::Colours::black);
    g.fillRect(0, top, getWidth(), scale.GetLength());

    // Drawn before the bar, which covers the marker where they overlap.
    if (peakHoldCount > 0 && peakY < bottom)
    {
        g.setColour(BandColour(peakY));
        g.fillRect(1, peakY, inner, 2);
    }
    if (barY < bottom)
    {
        // Bands from the bar's top down: red to -3 dB, amber to -9 dB, green
        // to the bottom row and including it.
        int y = barY;
        // The ends ascend, and bands above the bar's top are skipped. With limits 25 and 75 and a
        // bottom of 199, a bar at 50 is amber for rows 50 to 74 and green for 75 to 199.
        for (const int bandEnd : {minus3Y, minus9Y, bottom + 1})
        {
            if (y >= bandEnd)
                continue;
            g.setColour(BandColour(y));
            g.fillRect(1, y, inner, bandEnd - y);
            y = bandEnd;
        }
    }
    if (overflow)
    {
        g.setColour(layout->RedColour);
        g.fillRect(1, top, inner, 4);
    }
}
