/*
 * Lays out and paints a titled page of setting rows. The page hands its width to each row, which
 * decides whether its label sits beside the control or on a line above it, stores the offsets and
 * then sizes itself. Sizing leads to resized, where the row types place their controls from those
 * offsets. Painting uses the same offsets for the label, and a disabled row is veiled on top.
 */
#include "app/panels/ViewItem.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/SwipeComponent.h"

namespace
{
DisplayLayout& Theme()
{
    return *DisplayLayout::getInstance();
}
} // namespace

ViewItem::ViewItem(const juce::String& title)
{
    setName(title);
}

ViewItem::~ViewItem()
{
    // The page owns its children, so rows must be created with new and not be deleted by anyone
    // else.
    deleteAllChildren();
}

void ViewItem::LayoutForWidth(int width)
{
    auto& theme = Theme();
    // Starts one margin below the title band. With Margin 10 and RowUnit 50, two rows 50 high land
    // at 60 and 120, and the page ends at 180, bottom margin included.
    int y = static_cast<int>(static_cast<float>(theme.Margin) + static_cast<float>(theme.RowUnit));
    for (auto* child : getChildren())
    {
        // Other children are skipped, but visibility is not tested, so a hidden row still takes up
        // its band.
        auto* row = dynamic_cast<ViewItemElement*>(child);
        if (row == nullptr)
            continue;
        row->LayoutForWidth(width);
        row->setTopLeftPosition(0, y);
        y = row->getHeight() + theme.Margin + y;
    }
    setSize(width, y);
}

void ViewItem::paint(juce::Graphics& g)
{
    auto& theme = Theme();
    const auto area = getLocalBounds().toFloat();
    const auto radius = static_cast<float>(theme.CornerRadius);
    g.setColour(theme.ListColour);
    g.fillRoundedRectangle(area, radius);
    g.setColour(theme.ListAltColour);
    g.drawRoundedRectangle(area, radius, 1.0f);
    if (getWidth() > 0)
        g.fillRect(0, theme.RowUnit, getWidth(), 1);
    g.setColour(juce::Colours::white);
    g.setFont(theme.RegularFont.withHeight(static_cast<float>(theme.RowUnit) * 0.7f));
    g.drawText(getName(), theme.Margin, 0, getWidth() - 2 * theme.Margin, theme.RowUnit,
               juce::Justification::centredLeft, true);
}

ViewItemElement::ViewItemElement(const juce::String& label)
{
    setName(label);
}

void ViewItemElement::LayoutForWidth(int width)
{
    auto& theme = Theme();
    const auto s = static_cast<float>(theme.RowUnit);
    const int q = static_cast<int>(static_cast<float>(width) * 0.25f);
    float height = s;
    // The label goes beside the control when a quarter of the width holds four row units. With
    // RowUnit 50, width 800 gives q = 200 and one line; width 796 gives 199 and two lines, 100
    // high.
    if (4.0f * s > static_cast<float>(q))
    {
        labelOnOwnLine = true;
        controlLeft = theme.Margin;
        controlTop = static_cast<int>(s);
        height = 2.0f * s;
    }
    else
    {
        labelOnOwnLine = false;
        controlLeft = q;
        controlTop = 0;
    }
    // Comes last because a size change runs resized, which reads the three fields set above. An
    // unchanged size does not run it.
    setSize(width, static_cast<int>(height));
}

int ViewItemElement::BandHeight() const
{
    return labelOnOwnLine ? getHeight() - controlTop : getHeight();
}

int ViewItemElement::BoxWidth() const
{
    // Beside its label, a box is as wide as the label column: 200 in a row of 800. On its own line
    // it spans the row between the margins.
    return labelOnOwnLine ? getWidth() - 2 * Theme().Margin : controlLeft;
}

juce::Rectangle<int> ViewItemElement::ControlBand(int width) const
{
    const int band = BandHeight();
    // Four fifths of the band, centred: a band of 50 gives c = 40, placed 5 below controlTop.
    const int c = static_cast<int>(static_cast<float>(band) * 0.8f);
    return {controlLeft, controlTop + (band - c) / 2, width, c};
}

void ViewItemElement::AddControl(juce::Component& control)
{
    control.getProperties().set(SwipeComponent::kNoSwipe, true);
    addAndMakeVisible(control);
}

void ViewItemElement::paint(juce::Graphics& g)
{
    auto& theme = Theme();
    const int w = labelOnOwnLine ? getWidth() : controlLeft;
    const int h = labelOnOwnLine ? controlTop : getHeight();
    g.setColour(juce::Colours::white);
    g.setFont(theme.RegularFont.withHeight(static_cast<float>(theme.RowUnit) * 0.5f));
    // A long label may wrap to two lines; the scale of 1.0 keeps its letters from being squeezed.
    g.drawFittedText(getName(), theme.Margin, 0, w - 2 * theme.Margin, h, juce::Justification::centredLeft, 2,
                     1.0f);
}

void ViewItemElement::paintOverChildren(juce::Graphics& g)
{
    // Drawn after the children, so the veil covers the control as well as the label.
    if (isEnabled())
        return;
    g.setColour(Theme().ListColour.withAlpha(0.8f));
    g.fillRect(getLocalBounds());
}

ViewItemElementSlider::ViewItemElementSlider(const juce::String& label, float minimum, float maximum,
                                             float interval, const juce::String& suffix)
    : ViewItemElement(label)
{
    // The range is set before the row starts listening, so a value change it causes cannot reach a
    // row still under construction.
    slider.SetRange(minimum, maximum, interval, suffix);
    slider.addListener(this);
    AddControl(slider);
}

void ViewItemElementSlider::resized()
{
    // Uses the whole band height, not the four fifths of ControlBand.
    slider.setBounds(controlLeft, controlTop, getWidth() - Theme().Margin - controlLeft, getHeight() - controlTop);
}

ViewItemElementSwitch::ViewItemElementSwitch(const juce::String& label) : ViewItemElement(label)
{
    switchButton.addListener(this);
    AddControl(switchButton);
}

void ViewItemElementSwitch::resized()
{
    // The 0 is a placeholder: the width depends on the band's height, which is known after the
    // call. A height of 40 gives a switch 80 wide.
    const auto band = ControlBand(0);
    switchButton.setBounds(band.withWidth(2 * band.getHeight()));
}

ViewItemElementCombo::ViewItemElementCombo(const juce::String& label) : ViewItemElement(label)
{
    comboBox.addListener(this);
    AddControl(comboBox);
}

void ViewItemElementCombo::resized()
{
    comboBox.setBounds(ControlBand(BoxWidth()));
}

ViewItemElementButton::ViewItemElementButton(const juce::String& label, const juce::String& buttonText)
    : ViewItemElement(label), button(buttonText)
{
    statusLabel.setColour(juce::Label::textColourId, juce::Colours::orange);
    button.addListener(this);
    AddControl(button);
    addAndMakeVisible(statusLabel);
}

void ViewItemElementButton::resized()
{
    const auto band = ControlBand(0);
    button.setBounds(band.withWidth(2 * band.getHeight()));
    // The status text takes what is left of the row: with a button from 200 to 280 in a width of
    // 800, it starts at 284 and is 516 wide.
    statusLabel.setBounds(button.getRight() + 4, button.getY(), getWidth() - button.getRight() - 4,
                          button.getHeight());
}

ViewItemElement2Buttons::ViewItemElement2Buttons(const juce::String& label, const juce::String& firstText,
                                                 const juce::String& secondText)
    : ViewItemElement(label), firstButton(firstText), secondButton(secondText)
{
    firstButton.addListener(this);
    secondButton.addListener(this);
    AddControl(firstButton);
    AddControl(secondButton);
}

void ViewItemElement2Buttons::resized()
{
    const auto band = ControlBand(0);
    firstButton.setBounds(band.withWidth(2 * band.getHeight()));
    // Placed from the first button's right edge, so the first must be set before it: 200 + 80 + 10
    // = 290.
    secondButton.setBounds(firstButton.getRight() + 10, band.getY(), 2 * band.getHeight(), band.getHeight());
}
