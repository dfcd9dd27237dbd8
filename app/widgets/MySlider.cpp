/*
 * Maps a value range onto a horizontal track and back. SetValue goes from value to pixel through
 * UpdateCursorPosition; a drag goes the other way, from Cursor::mouseDrag through DragTo and
 * ValueAt to the listeners and then to the stored value. Both directions rely on the track ends
 * that resized computes and check CanMapPositions first. While the cursor is held, SetValue leaves
 * it in place, so incoming values do not pull it from the pointer.
 */
#include "app/widgets/MySlider.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

#include <cmath>

namespace
{

// Cursor side as a share of the slider's height; half of it is also the track's inset, so the
// cursor stays inside the slider at both ends.
constexpr float kCursorScale = 0.8f;

} // namespace

MySlider::MySlider()
{
    addAndMakeVisible(cursor);
}

// The cursor does not move here, and SetValue with the value already stored returns early;
// UpdateCursorPosition shows a new range at once.
void MySlider::SetRange(float newMinimum, float newMaximum, float newInterval, const juce::String& newSuffix)
{
    JUCE_ASSERT_MESSAGE_THREAD
    minimum = newMinimum;
    maximum = newMaximum;
    interval = newInterval;
    suffix = newSuffix;
}

void MySlider::SetValue(float newValue)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (newValue == value)
        return;
    // Stored as given: clamping and snapping apply to drags alone.
    value = newValue;
    if (cursor.IsHeld())
        return;
    UpdateCursorPosition();
    repaint();
}

juce::String MySlider::FormatValue(float number) const
{
    return juce::String(number) + suffix;
}

void MySlider::UpdateCursorPosition()
{
    // Without a range or a track the position is undefined (a division by
    // zero, or by a negative width): the cursor then rests at the left end.
    auto centre = trackLeft;
    // For a range of 0 to 10, a value of 2.5 and a 200 pixel track starting at 16, the centre is
    // 50 + 16 = 66.
    if (CanMapPositions())
        centre = static_cast<int>((value - minimum) * static_cast<float>(trackWidth) / (maximum - minimum)
                                  + static_cast<float>(trackLeft));
    cursor.setTopLeftPosition(centre - cursor.getWidth() / 2, getHeight() / 2 - cursor.getHeight() / 2);
    repaint();
}

void MySlider::addListener(Listener* listener)
{
    cursor.listeners.add(listener);
}

void MySlider::removeListener(Listener* listener)
{
    cursor.listeners.remove(listener);
}

void MySlider::resized()
{
    const auto h = static_cast<float>(getHeight());
    const auto side = static_cast<int>(h * kCursorScale);
    cursor.setSize(side, side);
    trackLeft = static_cast<int>(h * kCursorScale * 0.5f);
    trackRight = static_cast<int>(static_cast<float>(getWidth()) - h * kCursorScale * 0.5f);
    trackWidth = trackRight - trackLeft;
    const auto t = DisplayLayout::getInstance()->SmallMargin;
    font = FitLayoutFont("W", 1000, getHeight() - (getHeight() / 2 + t / 2));
    UpdateCursorPosition();
}

float MySlider::ValueAt(int sliderX) const
{
    auto v = static_cast<float>(sliderX - trackLeft) * (maximum - minimum) / static_cast<float>(trackWidth) + minimum;
    // Steps count from the minimum, not from zero, and round to the nearest: on 0 to 10 in steps
    // of 0.5, 3.3 becomes floor(6.6 + 0.5) = 7 steps, or 3.5.
    if (interval > 0.0f)
        v = static_cast<float>(std::floor((static_cast<double>(v) - static_cast<double>(minimum))
                                              / static_cast<double>(interval)
                                          + 0.5)
                                   * static_cast<double>(interval)
                               + static_cast<double>(minimum));
    // Clamped after snapping, as the nearest step can lie past the end: with steps of 4 on 0 to
    // 10, 10 snaps to 12 and comes back to 10.
    return juce::jlimit(minimum, maximum, v);
}

void MySlider::DragTo(int sliderX)
{
    if (!CanMapPositions())
        return;
    const auto v = ValueAt(sliderX);
    // Listeners hear of the value before it is stored, so GetValue still gives the old one inside
    // the callback, and a value they set is overwritten below. A listener may also delete the
    // slider, hence the check before members are touched again.
    const juce::Component::BailOutChecker checker(this);
    cursor.listeners.callChecked(checker, [this, v](Listener& l) { l.OnMySlider_ValueChanged(this, v); });
    if (checker.shouldBailOut())
        return;
    value = v;
    UpdateCursorPosition();
}

void MySlider::paint(juce::Graphics& g)
{
    const auto& theme = *DisplayLayout::getInstance();
    const auto h = getHeight();
    const auto t = theme.SmallMargin;
    g.setColour(theme.CursorColour);
    if (trackWidth > 0) // a slider too narrow for its cursor has no track
        g.fillRect(trackLeft, (h - t) / 2, trackWidth, t);

    // With a height of 40 and a SmallMargin of 4 the value is written in 0 to 18, the track lies
    // in 18 to 22 and the range ends in 22 to 40.
    const auto bandY = h / 2 + t / 2;
    const auto bandHeight = h - bandY;
    g.setFont(font);
    const juce::Rectangle<int> band(trackLeft, bandY, trackWidth, bandHeight);
    g.drawText(FormatValue(minimum), band, juce::Justification::centredLeft, true);
    g.drawText(FormatValue(maximum), band, juce::Justification::centredRight, true);

    const auto text = FormatValue(value);
    const auto width = font.getStringWidth(text);
    const auto placeX = [&] { return valueLabelOnLeft ? cursor.getX() - width : cursor.getRight(); };
    auto x = placeX();
    if (x < trackLeft || x + width > trackRight)
    {
        // The side flips and stays flipped until the text no longer fits there.
        valueLabelOnLeft = !valueLabelOnLeft;
        x = placeX();
    }
    g.drawText(text, juce::Rectangle<int>(x, 0, width, bandHeight), juce::Justification::centredLeft, false);
}

//==============================================================================
MySlider* MySlider::Cursor::GetSlider() const
{
    return findParentComponentOfClass<MySlider>();
}

void MySlider::Cursor::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    held = true;
    repaint();
}

void MySlider::Cursor::mouseDrag(const juce::MouseEvent& event)
{
    auto* slider = GetSlider();
    if (!isEnabled() || slider == nullptr)
        return;
    // Taken relative to the slider, because the cursor moves during the drag and its own
    // coordinates move with it.
    slider->DragTo(static_cast<int>(event.getEventRelativeTo(slider).position.x));
}

void MySlider::Cursor::mouseUp(const juce::MouseEvent&)
{
    // A release always ends the hold, also when the slider was disabled while
    // held: a stale flag would keep the model's values off the cursor for good.
    if (!held)
        return;
    held = false;
    repaint();
}

void MySlider::Cursor::paint(juce::Graphics& g)
{
    const auto& theme = *DisplayLayout::getInstance();
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto r = static_cast<float>(getWidth() / 2) / theme.CursorSizeDivisor;
    const auto halo = held ? static_cast<float>(getWidth() / 2) : theme.CursorGlowScale * r;
    g.setColour(theme.CursorGlowColour);
    g.fillEllipse(w * 0.5f - halo, h * 0.5f - halo, 2.0f * halo, 2.0f * halo);
    g.setColour(theme.CursorColour);
    g.fillEllipse(w / 2.0f - r, h / 2.0f - r, 2.0f * r, 2.0f * r);
}
