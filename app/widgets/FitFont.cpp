#include "app/widgets/FitFont.h"

#include "app/widgets/DisplayLayout.h"

#include <cmath>

namespace
{

constexpr int kSmallestHeight = 5;

float WidestLine(const juce::Font& font, const juce::StringArray& lines)
{
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = std::max(widest, font.getStringWidthFloat(line));
    return widest;
}

} // namespace

juce::Font FitFont(const juce::Font& base, const juce::String& text, int boxWidth, int boxHeight)
{
    juce::StringArray lines;
    lines.addTokens(text, "\n", "");
    if (lines.isEmpty())
        return base;

    const float lineHeight = static_cast<float>(boxHeight) / static_cast<float>(lines.size());
    juce::Font fitted = base.withHeight(lineHeight);
    const float width = WidestLine(fitted, lines);
    int measured = static_cast<int>(width); // truncated: 100.5 still fits 100
    if (width == 0.0f || measured <= boxWidth)
        return fitted;

    // The height at which the widest line would just fit; far too small a box
    // gets the floor, never more than the line height.
    int estimate = static_cast<int>(static_cast<float>(boxWidth) * lineHeight / width);
    if (estimate < kSmallestHeight)
        return base.withHeight(std::min(static_cast<float>(kSmallestHeight), lineHeight));

    // Every step measures the widest line again (a multi-line text is not one string).
    while (estimate >= kSmallestHeight && measured > boxWidth)
    {
        fitted = base.withHeight(static_cast<float>(estimate));
        measured = static_cast<int>(std::ceil(WidestLine(fitted, lines)));
        if (measured > boxWidth)
            --estimate;
    }
    return fitted;
}

juce::Font FitLayoutFont(const juce::String& text, int boxWidth, int boxHeight)
{
    return FitFont(DisplayLayout::getInstance()->RegularFont, text, boxWidth, boxHeight);
}
