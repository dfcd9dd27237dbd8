/*
 * Positions, draws and hides a small time display whose pointer follows a spot on another
 * component. ShowAt needs the bubble to have its size and parent already: it shifts the bubble
 * sideways to fit, splits the time text and lays everything out again. Layout feeds painting:
 * resized turns the size and pointerX into cells, font and outline, and paint draws from those
 * stored results. The hide timer is started by StartHideTimer or a click on the format button, not
 * by Show or ShowAt, so a caller that wants the bubble to go away has to start it.
 */
#include "app/panels/TimeBubble.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

namespace
{

constexpr float kIconStroke = 1.5f;
// Line thicknesses as fractions of the unit square in which the icons are drawn.
constexpr float kThin = 0.001f;
constexpr float kThick = 0.1f;

juce::Path FramedIcon()
{
    juce::Path icon;
    icon.addRoundedRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.05f, 0.05f);
    return icon;
}

/** Three upright bars of falling height, the one at `bold` (0 to 2) thick. */
juce::Path BarsIcon(int bold)
{
    auto icon = FramedIcon();
    // The bars share their foot at y 0.8, and y grows downwards, so tops at 0.2, 0.5 and 0.7 give
    // lengths of 0.6, 0.3 and 0.1.
    const juce::Line<float> bars[] = {{0.2f, 0.2f, 0.2f, 0.8f}, {0.5f, 0.5f, 0.5f, 0.8f}, {0.8f, 0.7f, 0.8f, 0.8f}};
    for (int i = 0; i < 3; ++i)
        icon.addLineSegment(bars[i], i == bold ? kThick : kThin);
    return icon;
}

} // namespace

TimeBubble::TimeBubble()
{
    // The icons have to exist before the button is given the first of them below.
    BuildIcons();
    const auto* theme = DisplayLayout::getInstance();
    formatButton.SetIcon(formatIcons[0], kIconStroke);
    formatButton.SetColours(theme->AccentColour, juce::Colours::transparentBlack, juce::Colour::greyLevel(0.9f),
                            theme->AccentColour, juce::Colours::transparentBlack,
                            theme->AccentColour.brighter(0.4f));
    formatButton.addListener(this);
    addAndMakeVisible(formatButton);
    setVisible(false);
}

TimeBubble::~TimeBubble()
{
    stopTimer();
    formatButton.removeListener(this);
}

void TimeBubble::BuildIcons()
{
    formatIcons[0] = FramedIcon();
    formatIcons[0].addLineSegment({0.2f, 0.5f, 0.8f, 0.5f}, kThin);
    formatIcons[0].addLineSegment({0.45f, 0.5f, 0.55f, 0.5f}, kThick);
    // Format f thickens bar f - 1, so format 1 (hours) marks the tallest bar. Format 0 has no bar
    // and keeps the horizontal line built above.
    for (int f = 1; f < 4; ++f)
        formatIcons[static_cast<size_t>(f)] = BarsIcon(f - 1);
}

void TimeBubble::ShowAt(Anchor& anchor, const juce::String& text, float x)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (anchor.IsPressHeld())
        stopTimer();
    // Without a parent the position and pointerX stay as they were, but the texts and layout below
    // are still updated.
    if (auto* parent = getParentComponent())
    {
        const float margin = static_cast<float>(DisplayLayout::getInstance()->Margin) * 0.5f;
        const auto p = parent->getLocalPoint(&anchor.GetAnchorComponent(), juce::Point<float>(x, 0.0f));
        const int w = getWidth();
        const int h = getHeight();
        // The pointer starts in the middle and moves off it only when the bubble is pushed back
        // from a side edge.
        pointerX = w / 2;
        int bubbleX = static_cast<int>(p.x - static_cast<float>(w) / 2.0f);
        const int bubbleY = static_cast<int>(p.y - static_cast<float>(h));
        const int rightLimit = static_cast<int>(static_cast<float>(parent->getWidth()) - margin);
        // With a margin of 5, a width of 200 and p.x at 40, bubbleX would be -60; it becomes 5 and
        // pointerX 35, so the tip still stands at 40.
        if (margin > static_cast<float>(bubbleX))
        {
            bubbleX = static_cast<int>(margin);
            pointerX = static_cast<int>(p.x - static_cast<float>(bubbleX));
        }
        // In a parent 800 wide the limit is 795: p.x at 780 gives bubbleX 680, which moves to 595
        // with pointerX 185. This test runs last, so the right limit wins when the bubble cannot
        // fit both sides.
        if (bubbleX + w > rightLimit)
        {
            bubbleX = rightLimit - w;
            pointerX = static_cast<int>(p.x - static_cast<float>(bubbleX));
        }
        setBounds(bubbleX, bubbleY, w, h);
    }
    // "1:02:33" has its colons at 1 and 4 and gives "1", "02" and "33". A third colon would stay
    // in the seconds text.
    const int i = text.indexOfChar(':');
    const int j = i < 0 ? -1 : text.indexOfChar(i + 1, ':');
    if (i >= 0 && j >= 0)
    {
        hours = text.substring(0, i);
        minutes = text.substring(i + 1, j);
        seconds = text.substring(j + 1);
    }
    // Called directly because setBounds triggers a layout only when the size changes, while a
    // moved pointerX needs a new outline at the same size.
    resized();
    repaint();
}

void TimeBubble::StartHideTimer()
{
    startTimer(kHideMilliseconds);
}

void TimeBubble::Show()
{
    setVisible(true);
    toFront(false);
}

void TimeBubble::OnPushButton_Clicked(PushButton*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    StartHideTimer();
    // Wraps from 3 back to 0, which keeps the index within the four icons.
    format = (format + 1) % 4;
    formatButton.SetIcon(formatIcons[static_cast<size_t>(format)], kIconStroke);
    repaint();
}

void TimeBubble::timerCallback()
{
    // A JUCE timer repeats until it is stopped.
    stopTimer();
    setVisible(false);
}

void TimeBubble::resized()
{
    const float m = static_cast<float>(DisplayLayout::getInstance()->Margin);
    const float w = static_cast<float>(getWidth());
    left = top = static_cast<int>(m);
    // The width holds four cells and six margins, two of them between the seconds and the button.
    // For w = 200 and m = 10, c is 35: the cells start at 10, 55 and 100, the button at 155.
    const float c = (w - 6.0f * m) * 0.25f;
    cellSize = static_cast<int>(c);
    innerWidth = static_cast<int>(w - 2.0f * m);
    hoursCell = {left, top, cellSize, cellSize};
    minutesCell = {static_cast<int>(static_cast<float>(left) + c + m), top, cellSize, cellSize};
    secondsCell = {static_cast<int>((c + m) * 2.0f + static_cast<float>(left)), top, cellSize, cellSize};
    // One font, fitted to two digits, serves the three cells, so their digits have the same size.
    font = FitLayoutFont("00", cellSize, cellSize);
    formatButton.setBounds(static_cast<int>(static_cast<float>(innerWidth + left) - c), top, cellSize, cellSize);

    // The body is a cell with a margin above and below; whatever height remains is the pointer.
    // With the numbers above and a height of 65, the body is 55 and the pointer 10 high and 20
    // wide at its base.
    const int body = static_cast<int>(2.0f * m + c);
    pointerHeight = getHeight() - body;
    const auto px = static_cast<float>(pointerX);
    const auto ph = static_cast<float>(pointerHeight);
    const auto b = static_cast<float>(body);
    outline.clear();
    outline.startNewSubPath(0.0f, 0.0f);
    outline.lineTo(w, 0.0f);
    outline.lineTo(w, b);
    outline.lineTo(px + ph, b);
    outline.lineTo(px, static_cast<float>(getHeight()));
    outline.lineTo(px - ph, b);
    outline.lineTo(0.0f, b);
    outline.closeSubPath();
}

void TimeBubble::DrawCell(juce::Graphics& g, const juce::Rectangle<int>& cell, const juce::String& text,
                          bool framed) const
{
    if (framed)
        g.drawRoundedRectangle(cell.toFloat(), static_cast<float>(DisplayLayout::getInstance()->CornerRadius),
                               1.0f);
    g.drawText(text, cell, juce::Justification::centred, true);
}

void TimeBubble::paint(juce::Graphics& g)
{
    const auto accent = DisplayLayout::getInstance()->AccentColour;
    g.setColour(juce::Colours::white);
    g.fillPath(outline);
    g.setColour(accent);
    g.strokePath(outline, juce::PathStrokeType(1.0f));
    g.setFont(font);
    // The space between two neighbouring cells, where the colon is centred.
    const auto gap = [](const juce::Rectangle<int>& a, const juce::Rectangle<int>& b)
    { return juce::Rectangle<int>(a.getRight(), a.getY(), b.getX() - a.getRight(), a.getHeight()); };
    // Format 0 matches none of the three tests, so no cell is framed.
    DrawCell(g, hoursCell, hours, format == 1);
    g.drawText(":", gap(hoursCell, minutesCell), juce::Justification::centred, false);
    DrawCell(g, minutesCell, minutes, format == 2);
    g.drawText(":", gap(minutesCell, secondsCell), juce::Justification::centred, false);
    DrawCell(g, secondsCell, seconds, format == 3);
}
