/*
 * Turns a key type into a symbol path for the inherited icon and draws the key's own face and hint
 * label through the two paint hooks of PushButton. Drawing relies on the words, font and line
 * measures that resized() stores, so a change of hint text has to go through resized() before the
 * next paint. PaintBackground reads the held state directly, while PaintOverlay reads only the
 * stored layout and the current bounds.
 */
#include "app/widgets/PushButtonTransport.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

namespace
{

/** The key's symbol in design units (empty for an unknown key type). */
juce::Path KeySymbol(int keyType)
{
    juce::Path path;
    switch (keyType)
    {
    case PushButtonTransport::kBack:
        path.addRectangle(0.0f, 0.0f, 6.0f, 34.0f);
        path.addTriangle(6, 17, 36, 0, 36, 34);
        path.addTriangle(36, 17, 66, 0, 66, 34);
        break;
    case PushButtonTransport::kForward:
        path.addTriangle(0, 0, 30, 17, 0, 34);
        path.addTriangle(30, 0, 60, 17, 30, 34);
        path.addRectangle(60.0f, 0.0f, 6.0f, 34.0f);
        break;
    case PushButtonTransport::kStop:
        path.addRectangle(0.0f, 0.0f, 34.0f, 34.0f);
        break;
    case PushButtonTransport::kPlay:
        path.addTriangle(0, 0, 40, 20, 0, 40);
        break;
    case PushButtonTransport::kRecord:
        path.addEllipse(0.0f, 0.0f, 40.0f, 40.0f);
        break;
    default:
        break;
    }
    return path;
}

/** The symbol fitted, proportions kept and centred, into the icon's unit
    square: the wide keys into a flat band, play and record a little taller. */
juce::Path FittedSymbol(int keyType)
{
    auto path = KeySymbol(keyType);
    if (path.isEmpty())
        return path;
    const bool round = keyType == PushButtonTransport::kPlay || keyType == PushButtonTransport::kRecord;
    // The narrower of the two limits sets the scale. The 66 x 34 back symbol is limited by its
    // width and becomes 1 x 0.515, while the 34 x 34 stop square is limited by the band and
    // becomes 0.52 x 0.52.
    const auto box = round ? juce::Rectangle<float>(0.0f, 0.2f, 1.0f, 0.6f)
                           : juce::Rectangle<float>(0.0f, 0.24f, 1.0f, 0.52f);
    path.applyTransform(path.getTransformToScaleToFit(box, true, juce::Justification::centred));
    return path;
}

} // namespace

PushButtonTransport::PushButtonTransport(int type) : keyType(type)
{
    SetIcon(FittedSymbol(keyType), 0.0f);
    if (keyType == kPlay || keyType == kRecord)
    {
        const auto keyColour =
            keyType == kPlay ? DisplayLayout::getInstance()->GreenColour : juce::Colours::red;
        SetColours(juce::Colours::white, juce::Colours::transparentBlack,
                   juce::Colours::white.withAlpha(0.1f), keyColour, juce::Colours::transparentBlack,
                   keyColour.brighter(0.4f));
    }
    // A new component has no width yet, so this returns at once and the real layout comes with the
    // first sizing.
    PushButtonTransport::resized();
    repaint();
}

void PushButtonTransport::SetHintText(const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    hintText = text;
    // While the width is zero nothing is laid out; the stored text is picked up by the first
    // resize that gives one.
    resized();
    repaint();
}

void PushButtonTransport::resized()
{
    if (getWidth() == 0)
        return;
    PushButton::resized();
    hintLines.clear();
    hintLines.addTokens(hintText, " ", "");
    longestLine = {};
    // Length is counted in characters, not pixels, and the first of equally long words is kept.
    for (const auto& line : hintLines)
        if (line.length() > longestLine.length())
            longestLine = line;
    // The two spaces are measured with the word, which leaves some room at its sides. With no hint
    // only the spaces remain, and PaintOverlay draws nothing.
    longestLine += "  ";
    hintFont = FitLayoutFont(longestLine, getWidth() - 16, static_cast<int>(getHeight() * 0.38));
    lineHeight = hintFont.getHeight();
    longestLineWidth = hintFont.getStringWidthFloat(longestLine);
}

bool PushButtonTransport::PaintBackground(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    const auto face = layout->BackgroundColour;
    g.setColour(IsButtonDown() ? face.brighter(0.4f) : face);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), static_cast<float>(layout->CornerRadius));
    // True keeps the base class from using its pressed colours, so the brighter face alone marks a
    // held key.
    return true;
}

void PushButtonTransport::PaintOverlay(juce::Graphics& g, float)
{
    if (hintText.isEmpty())
        return;
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());
    g.setFont(hintFont);
    // The label is sized from the whole block of lines and centred: a key 100 wide with a longest
    // line of 60 gets a label 68 wide starting at x = 16.
    const float blockHeight = static_cast<float>(hintLines.size()) * lineHeight;
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.fillRoundedRectangle((width - longestLineWidth - 8.0f) * 0.5f, (height - blockHeight - 4.0f) * 0.5f,
                           longestLineWidth + 8.0f, blockHeight + 4.0f,
                           static_cast<float>(DisplayLayout::getInstance()->CornerRadius));
    g.setColour(juce::Colours::black);
    auto y = static_cast<int>((height - blockHeight) * 0.5f);
    for (const auto& line : hintLines)
    {
        g.drawFittedText(line, 0, y, getWidth(), static_cast<int>(lineHeight), juce::Justification::centred,
                         1);
        // The position is cut to a whole pixel after each line: from y = 10 with a line height of
        // 14.6 the lines start at 10, 24 and 38.
        y = static_cast<int>(static_cast<float>(y) + lineHeight);
    }
}
