/*
 * Runs a channel fader whose value can come from the user or from the recorder. Drags go through
 * DragKnobTo to the listeners and show at once; other values enter through SetValue, which keeps
 * them pending while the knob is pressed or the hold runs, until the timer shows the latest.
 * resized sets the limits and the scale area on which the conversions between value and pixel
 * rely. In compact mode a tap opens a popup with a second fader, which gets values directly and
 * levels through a cell that a timer empties.
 */
#include "app/panels/FaderMeter.h"

#include "app/resources/BinaryData.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/StaticImageCache.h"
#include "app/widgets/FitFont.h"
#include "app/widgets/WidgetClock.h"

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr int kMeterTickMilliseconds = 50;

// The image cache hands out one shared image, so many faders do not each decode the picture.
juce::Image FaderImage()
{
    return juce::ImageCache::getFromMemory(BinaryData::fader_png, BinaryData::fader_pngSize);
}

} // namespace

// ---------------------------------------------------------------------------
// FaderMeter::Cursor

FaderMeter::Cursor::Cursor(FaderMeter& owner) : fader(owner), image(FaderImage())
{
    getProperties().set("NOSWIPE", true);
}

void FaderMeter::Cursor::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    pressed = true;
    fader.CallListeners([this](Listener& l) { l.OnFaderMeter_DragStarted(&fader); });
    repaint();
}

void FaderMeter::Cursor::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    // Measured in the fader's coordinates, because the knob moves under the pointer and its own
    // coordinates would shift with it.
    fader.DragKnobTo(e.getEventRelativeTo(&fader).getPosition().y);
}

void FaderMeter::Cursor::mouseUp(const juce::MouseEvent& e)
{
    // Cleared before the enabled test: a knob disabled in mid-press would otherwise count as
    // pressed and keep SetValue from showing unforced values.
    pressed = false;
    if (!isEnabled())
        return;
    const juce::uint32 now = WidgetClock::GetMillisecondCounter();
    // Unsigned subtraction stays right when the counter wraps. Releases at 1000 and 1300 are 300
    // ms apart and count as double; at 1000 and 1400 they do not.
    const bool doubleRelease = now - lastRelease < static_cast<juce::uint32>(kHoldMilliseconds);
    lastRelease = now;
    // The default goes to the listeners only. The fader's own value stays, and the knob with it,
    // until SetValue brings a new one.
    if (doubleRelease && e.mods.isLeftButtonDown())
        fader.CallListeners([this](Listener& l) { l.OnFaderMeter_ValueChanged(&fader, fader.defaultValue); });
    if (!doubleRelease || e.mods.isLeftButtonDown())
        fader.PlaceKnob();
    // Recorder values that came in during the drag wait for the hold timer,
    // as after a release on the fader itself; without it they stayed hidden.
    fader.StartHold();
    repaint();
}

void FaderMeter::Cursor::paint(juce::Graphics& g)
{
    if (!image.isValid())
        return;
    // The picture holds two looks, pressed above released; a height of 96 gives a source offset of
    // 0 or 48.
    const int half = image.getHeight() / 2;
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, pressed ? 0 : half, image.getWidth(), half);
}

// ---------------------------------------------------------------------------
// FaderMeter

FaderMeter::FaderMeter(ViewHost& viewHost, int channelIndex, bool singleFader)
    : host(viewHost), channel(channelIndex), single(singleFader)
{
    // Scale and meter let the mouse through, so a tap on them reaches the fader's own mouseUp. The
    // knob is added last and lies above both.
    scale.setInterceptsMouseClicks(false, false);
    meter.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(scale);
    addAndMakeVisible(meter);
    addAndMakeVisible(cursor);
    StaticImageCache::Install(*this).AddLive(meter);
}

FaderMeter::~FaderMeter()
{
    // The popup refers back to this fader, so it is deleted while all members still exist.
    popupFeed.stopTimer();
    popup.reset();
}

void FaderMeter::SetValue(int value, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD
    value = std::clamp(value, 0, LogScale::kMaxFaderValue);
    // Stored before the early returns, so a value held back now is what the hold timer shows
    // later. Forced values, such as those of a drag, leave the pending one alone.
    if (!force)
        pendingValue = value;
    if (value == currentValue)
        return;
    if (!force && (cursor.IsPressed() || holding))
        return;
    currentValue = value;
    readout = FormatReadout(value);
    PlaceKnob();
    repaint();
    // The force flag goes along, so the popup's own pressed knob or hold can still keep the value
    // back.
    if (popup != nullptr)
        popup->GetFader().SetValue(value, force);
}

void FaderMeter::SetLevel(int level, bool overflow) noexcept
{
    meter.SetLevel(level, overflow);
    popupCell.Put(level, overflow);
}

void FaderMeter::AddListener(Listener* listener)
{
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void FaderMeter::RemoveListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

template <typename Call> void FaderMeter::CallListeners(Call call)
{
    // A copy: a listener may leave during its call.
    const auto copy = listeners;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        call(**it);
}

juce::String FaderMeter::FormatReadout(int value)
{
    const int level = LogScale::FaderValueToLevel(value);
    // The sign is written apart because integer division would lose it between 0 and -1 dB: level
    // -50 gives "-0.5dB". Further digits are cut, not rounded: -1234 gives "-12.3dB".
    const int magnitude = std::abs(level);
    return juce::String(level < 0 ? "-" : "") + juce::String(magnitude / 100) + "." + juce::String((magnitude / 10) % 10)
           + "dB";
}

void FaderMeter::StartHold()
{
    // A release during a running hold starts the full time again.
    holding = true;
    holdUntil = WidgetClock::GetMillisecondCounter() + static_cast<juce::uint32>(kHoldMilliseconds);
    startTimer(kHoldMilliseconds);
}

void FaderMeter::timerCallback()
{
    const juce::uint32 now = WidgetClock::GetMillisecondCounter();
    if (WidgetClock::HasPassed(holdUntil, now))
    {
        startTimer(static_cast<int>(holdUntil - now));
        return;
    }
    stopTimer();
    holding = false;
    // Forced, so the value is shown even if the knob was pressed again in the meantime.
    SetValue(pendingValue, true);
}

void FaderMeter::PlaceKnob()
{
    // The scale gives the height of the knob's centre, the component wants its top edge.
    const int y = scale.FaderValueToY(*this, currentValue) - knobHeight / 2;
    cursor.setTopLeftPosition(knobX, y);
}

void FaderMeter::DragKnobTo(int y)
{
    // std::clamp needs ordered limits, which resized ensures. The value is then set by force,
    // since the pressed knob would hold back an unforced one.
    const int value = scale.YToFaderValue(*this, std::clamp(y, topLimit, bottomLimit));
    CallListeners([this, value](Listener& l) { l.OnFaderMeter_ValueChanged(this, value); });
    SetValue(value, true);
}

void FaderMeter::resized()
{
    const auto* layout = DisplayLayout::getInstance();
    const int width = getWidth();
    const int height = getHeight();
    const int margin = layout->SmallMargin;
    // The popup's fader is single and so never compact, which keeps it from opening a popup of its
    // own.
    compact = !single && layout->SmallHeight;

    const juce::Image image = FaderImage();
    const int base = compact ? 15 : 32;
    const int knobWidth = (single ? 2 : 1) * base;
    // Halved because the image holds two looks: a base of 32 and an image of 64 by 192 give a
    // height of 48. The single fader's knob is twice as wide but no higher.
    knobHeight = image.getWidth() > 0 ? base * image.getHeight() / image.getWidth() / 2 : base;
    knobX = (single ? 5 : 7) * width / 10;
    topLimit = knobHeight / 2;
    // A fader shorter than its knob keeps its limits from crossing.
    bottomLimit = std::max(topLimit, height - knobHeight / 2);
    scaleLength = bottomLimit - topLimit;

    // A compact knob lets the mouse through, so a tap on it lands on the fader and opens the
    // popup.
    cursor.setEnabled(!compact);
    cursor.setInterceptsMouseClicks(!compact, !compact);
    if (!compact)
    {
        cursor.setVisible(true);
        ClosePopup();
    }

    // The meter's left edge. With width 100 and margin 10, knobX is 70 and h is 64; the scale then
    // runs from 4 to 74, under the meter to its right edge.
    const int h = static_cast<int>(knobX - margin * 0.6);
    scale.SetLabelColumnWidth(std::max(h - 20, 2));
    scale.setBounds(4, 0, std::max(0, margin + h - 4), std::max(0, height - 1));
    // Scale and meter both span the travel of the knob's centre, so a level and a fader value of
    // equal dB line up. With height 300 and a knob of 48 that is 24 to 276. It is set before
    // PlaceKnob, which asks the scale for its position.
    scale.SetScaleArea(*this, knobHeight / 2, scaleLength);

    cursor.setSize(knobWidth, knobHeight);
    PlaceKnob();
    meter.setBounds(h, knobHeight / 2, margin, scaleLength);
    // Fitted to a sample text and to the strip above the highest knob centre, where paint draws
    // the readout. A knob height of 48 allows 20 pixels; the result stays within 1 and 24.
    if (width > 0)
        readoutFont = FitFont(layout->BoldFont, "-00.0dB", width, std::max(1, std::min(knobHeight / 2 - 4, 24)));
}

void FaderMeter::paint(juce::Graphics& g)
{
    g.setColour(DisplayLayout::getInstance()->NeutralColour);
    g.setFont(readoutFont);
    g.drawText(readout, 0, 0, getWidth(), knobHeight / 2 - 2, juce::Justification::centred, false);
}

void FaderMeter::mouseUp(const juce::MouseEvent& e)
{
    // A pointer that moved half the fader's width or more was a swipe and opens nothing: on a
    // width of 40 the limit is 20 pixels.
    if (compact && e.getDistanceFromDragStart() < getWidth() / 2)
        OpenPopup();
    else
        StartHold();
}

void FaderMeter::OpenPopup()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ClosePopup();
    popupCell.Take(); // levels from before the popup are the strip's alone
    popup = std::make_unique<SIngleFaderMeterPanel>(*this, host);
    auto& parent = host.GetViewParent();
    parent.addAndMakeVisible(*popup);
    popup->setBounds(0, 0, parent.getWidth(), host.GetContentHeight());
    popup->toFront(false);

    FaderMeter& large = popup->GetFader();
    large.SetDefaultValue(defaultValue);
    large.SetValue(currentValue, true);
    // Moves in the popup thus reach the strip's listeners, but with the popup's fader as the
    // argument. Both faders have the same channel number.
    for (auto* listener : listeners)
        large.AddListener(listener);
    popupFeed.startTimer(kMeterTickMilliseconds);
}

void FaderMeter::ClosePopup()
{
    popupFeed.stopTimer();
    popup.reset();
}

void FaderMeter::PopupFeed::timerCallback()
{
    // Taking the level empties the cell, so a tick without a new level leaves the meter as it is.
    const int level = fader.popupCell.Take();
    if (fader.popup != nullptr && level != LevelCell::kEmpty)
        fader.popup->GetFader().SetLevel(level, fader.popupCell.Overflow());
}

// ---------------------------------------------------------------------------
// SIngleFaderMeterPanel

SIngleFaderMeterPanel::SIngleFaderMeterPanel(FaderMeter& originFader, ViewHost& viewHost)
    : BasePopup(viewHost), origin(originFader), fader(viewHost, originFader.GetChannel(), true)
{
    addAndMakeVisible(fader);
}

void SIngleFaderMeterPanel::Close()
{
    // The origin owns this panel, so the object is gone when the call returns.
    origin.ClosePopup();
}

juce::Rectangle<int> SIngleFaderMeterPanel::GetBand() const
{
    // The band is three strip widths wide and centred. With a panel of 800 and a strip of 60 it
    // runs from 310 to 490, and the fader of 120 inside it from 340 to 460.
    const int b = OriginWidth();
    const int a = (getWidth() - b) / 2 - b;
    return {a, 0, 3 * b, getHeight()};
}

void SIngleFaderMeterPanel::resized()
{
    const int b = OriginWidth();
    fader.setBounds((getWidth() - 2 * b) / 2, 0, 2 * b, getHeight());
}

void SIngleFaderMeterPanel::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    const auto corner = static_cast<float>(layout->CornerRadius);
    const int b = OriginWidth();
    const auto band = GetBand();
    const int a = band.getX();
    const int h = getHeight();

    g.fillAll(layout->OverlayColour);
    g.setColour(layout->BackgroundColour);
    g.fillRoundedRectangle(band.toFloat(), corner);

    // The channel number's square takes a third of the space left of the band. On a narrow panel
    // that space can be zero or negative, and both square and number are left out.
    const int side = a / 3;
    if (side > 0)
    {
        const juce::Rectangle<float> square(static_cast<float>((a - side) / 2), static_cast<float>((h - side) / 2),
                                            static_cast<float>(side), static_cast<float>(side));
        g.setColour(layout->OverlayColour.withMultipliedAlpha(0.9f));
        g.fillRoundedRectangle(square, corner);
        g.setColour(juce::Colours::white);
        g.drawRoundedRectangle(square, corner, 1.0f);
    }
    if (a > 0 && b > 0)
    {
        g.setColour(juce::Colours::white);
        g.setFont(layout->BoldFont.withHeight(static_cast<float>(static_cast<int>(0.7 * b))));
        g.drawText(juce::String(fader.GetChannel() + 1), 0, 0, a, h, juce::Justification::centred, false);
    }
}

void SIngleFaderMeterPanel::mouseUp(const juce::MouseEvent& e)
{
    const auto band = GetBand();
    // Only x is compared, as the band has the panel's full height; its two edges count as inside.
    const int x = e.getPosition().x;
    if (x < band.getX() || x > band.getRight())
        Close(); // deletes this popup: nothing may follow
}
