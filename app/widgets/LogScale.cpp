/*
 * Converts between levels and pixel rows by straight lines through seven fixed levels, whose
 * heights resized() derives from the scale's length. The mappings are only as current as that last
 * layout, so a new length must pass through resized() before anything is read or painted. Fader
 * values are first turned into levels, then into heights, and YToFaderValue runs the same chain
 * backwards. Labels and ticks are placed with the same mapping, so they line up with whatever
 * follows the scale.
 */
#include "app/widgets/LogScale.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/StaticImageCache.h"
#include "app/widgets/FitFont.h"

#include <algorithm>

namespace
{

/** The label levels in whole decibels, bottom to top. */
constexpr int kLabelDecibels[] = {-64, -40, -30, -20, -15, -10, -5, 0};

} // namespace

LogScale::LogScale(bool bothSidesOn, bool fineTicksOn) : bothSides(bothSidesOn), fineTicks(fineTicksOn)
{
    StaticImageCache::Install(*this);
    // Fills the heights and the label font, so the mappings work before the first SetScaleArea.
    resized();
}

void LogScale::SetScaleArea(const juce::Component& reference, int y, int newLength)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int newOrigin = getLocalPoint(&reference, juce::Point<int>(0, y)).y;
    // A scale of no length would make every segment empty.
    newLength = std::max(1, newLength);
    if (newOrigin == origin && newLength == length)
        return;
    origin = newOrigin;
    length = newLength;
    // The component's bounds have not changed, so the layout is called by hand; the heights must
    // match the new length before the repaint.
    resized();
    repaint();
}

int LogScale::FaderValueToLevel(int value) noexcept
{
    // Value 0 gives -12700 and 32768 gives -6350. The shift rounds down, so 65535 gives -1 rather
    // than 0.
    return static_cast<int>((juce::int64{value} * 12700) >> 16) - 12700;
}

int LogScale::LevelToHeight(int level) const noexcept
{
    size_t segment = 0;
    // The bound stops at the top segment, so segment + 1 stays a valid index for levels above 0
    // too.
    while (segment + 2 < kPoints && level >= kLevels[segment + 1])
        ++segment;
    const juce::int64 low = heights[segment], high = heights[segment + 1];
    // With a length of 200, level -1800 lies halfway between -2400 (height 60) and -1200 (height
    // 100), which gives 80.
    const juce::int64 height =
        low + (high - low) * (juce::int64{level} - kLevels[segment]) / (kLevels[segment + 1] - kLevels[segment]);
    return static_cast<int>(std::clamp<juce::int64>(height, 0, length));
}

int LogScale::HeightToLevel(int height) const noexcept
{
    // Segments of no width (short scales) are skipped; the top one always has
    // width, as length >= 1.
    size_t segment = 0;
    while (segment + 2 < kPoints && (height >= heights[segment + 1] || heights[segment + 1] == heights[segment]))
        ++segment;
    const juce::int64 low = heights[segment], high = heights[segment + 1];
    const juce::int64 span = kLevels[segment + 1] - kLevels[segment];
    // The inverse of LevelToHeight but without its clamp: at a length of 200, height 80 gives
    // -1800 and height -10 gives -7200.
    return static_cast<int>(kLevels[segment] + (height - low) * span / (high - low));
}

int LogScale::LevelToY(const juce::Component& target, int level) const
{
    // Paints call this too, which with OpenGL run on the render thread
    // holding the message manager's lock.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    return target.getLocalPoint(this, juce::Point<int>(0, LocalY(level))).y;
}

int LogScale::FaderValueToY(const juce::Component& target, int value) const
{
    return LevelToY(target, FaderValueToLevel(value));
}

int LogScale::YToFaderValue(const juce::Component& source, int y) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int localY = getLocalPoint(&source, juce::Point<int>(0, y)).y;
    // Rows count downwards and heights upwards, so this undoes LocalY.
    const juce::int64 level = HeightToLevel(origin + length - localY);
    // Level -6350 gives 32768. The scale's bottom, -6400, still gives 32510, so lower values are
    // reached only by going below the bottom.
    const juce::int64 value = level * kMaxFaderValue / 12700 + kMaxFaderValue;
    return static_cast<int>(std::clamp<juce::int64>(value, 0, kMaxFaderValue));
}

void LogScale::resized()
{
    // The upper half of the length goes to the top 12 dB. A length of 200 gives the heights 0, 20,
    // 60, 100, 150, 175 and 200, in the order of kLevels; rounding down can make neighbours equal
    // on short scales but never puts them out of order.
    const int p1 = length / 10;
    const int p3 = length / 2;
    const int p2 = p1 + (p3 - p1) / 2;
    const int p4 = p3 + length / 4;
    const int p5 = p4 + length / 8;
    heights = {0, p1, p2, p3, p4, p5, length};

    // A fifth of the column stays free between text and ticks: 36 pixels leave 28 for the label.
    labelWidth = static_cast<int>(labelColumnWidth * 0.8);
    labelFont = FitLayoutFont("-MM", labelWidth, DisplayLayout::getInstance()->Unit);
    labelFontHeight = labelFont.getHeight();
}

std::vector<LogScale::Label> LogScale::VisibleLabels() const
{
    std::vector<Label> labels;
    const float topY = static_cast<float>(LocalY(0));
    for (const int decibels : kLabelDecibels)
    {
        // Labels are tried upwards, so y shrinks; with a font height of 12 and the previous label
        // at 150, the next needs a y below 138.
        const int y = LocalY(decibels * 100);
        // Skipped labels neither draw nor count as the previous one.
        if (!labels.empty() && !(static_cast<float>(labels.back().y) > static_cast<float>(y) + labelFontHeight))
            continue;
        // Keeps the row near the top free for the 0 dB label, which is tried last.
        if (decibels != 0 && !(static_cast<float>(y) > topY + labelFontHeight))
            continue;
        labels.push_back({decibels, y, labels.empty() ? juce::String("-oo") : juce::String(decibels)});
    }
    return labels;
}

void LogScale::paint(juce::Graphics& g)
{
    g.setColour(DisplayLayout::getInstance()->NeutralColour);
    g.setFont(labelFont);
    const int tickEnd = bothSides ? getWidth() - labelColumnWidth : getWidth();
    const std::vector<Label> labels = VisibleLabels();
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const Label& label = labels[i];
        if (labelColumnWidth < tickEnd)
        {
            g.fillRect(labelColumnWidth, label.y, tickEnd - labelColumnWidth, 1);
            g.fillRect(labelColumnWidth, label.y + 1, tickEnd - labelColumnWidth, 1);
        }
        // Minor ticks divide the gap down to the previous label, so the lowest label has none.
        if (fineTicks && i > 0 && label.decibels >= -20)
            PaintFineTicks(g, label.y, labels[i - 1].y, tickEnd);
        PaintLabel(g, label.text, label.y);
    }
}

void LogScale::PaintFineTicks(juce::Graphics& g, int y, int previousY, int tickEnd) const
{
    // Measured between drawn labels, so a skipped label widens the gap that is divided.
    const int gap = previousY - y;
    const int left = labelColumnWidth + 4;
    const int span = tickEnd - 4 - left;
    if (gap <= 10 || span <= 0)
        return;
    // Four ticks cut the gap into five parts: y = 100 and a gap of 20 give rows 104, 108, 112 and
    // 116.
    for (int j = 1; j <= 4; ++j)
        g.fillRect(left, static_cast<int>(static_cast<float>(y) + static_cast<float>(j * gap) / 5.0f), span, 1);
}

void LogScale::PaintLabel(juce::Graphics& g, const juce::String& text, int y) const
{
    // Centres the text on its level's row: y = 100 with a font height of 12 starts at 94.
    const int top = static_cast<int>(static_cast<float>(y) - labelFontHeight / 2.0f);
    const int height = static_cast<int>(labelFontHeight);
    g.drawText(text, 0, top, labelWidth, height, juce::Justification::centredRight, false);
    if (bothSides)
        g.drawText(text, getWidth() - labelWidth, top, labelWidth, height, juce::Justification::centredLeft, false);
}
