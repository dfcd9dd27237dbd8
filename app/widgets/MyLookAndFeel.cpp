/*
 * Supplies the fonts and the combo box drawing that JUCE asks the look-and-feel for. The
 * constructor registers the embedded faces with FreeTypeFaces, and getTypefaceForFont asks that
 * registry first. The combo box methods take colours and sizes from DisplayLayout, and the label
 * gets its font from getComboBoxFont.
 */
#include "app/widgets/MyLookAndFeel.h"

#include "app/resources/BinaryData.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FreeTypeFaces.h"

namespace
{

constexpr float kHintedHeight = 16.0f;

// A face that cannot be added is logged and construction goes on; getTypefaceForFont turns to the
// base class when the registry returns no typeface.
void AddEmbeddedFace(const char* data, int size)
{
    if (const int error = FreeTypeFaces::addFaceFromMemory(kHintedHeight, kHintedHeight, data, size); error != 0)
        juce::Logger::writeToLog("Embedded face not added, FreeType error " + juce::String(error));
}

} // namespace

MyLookAndFeel::MyLookAndFeel()
{
    AddEmbeddedFace(BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
    AddEmbeddedFace(BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);
}

juce::Typeface::Ptr MyLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    if (auto typeface = FreeTypeFaces::createTypefaceForFont(font))
        return typeface;
    return LookAndFeel_V3::getTypefaceForFont(font);
}

void MyLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool /*isButtonDown*/, int buttonX,
                                 int buttonY, int buttonW, int buttonH, juce::ComboBox& /*box*/)
{
    const auto& theme = *DisplayLayout::getInstance();
    const auto corner = static_cast<float>(theme.CornerRadius);

    g.setColour(juce::Colour(0xFFFFFFFF));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), corner);
    g.setColour(theme.ComboTextColour);
    // Inset by 1 because the 1.5 pixel stroke spreads 0.75 to either side of its path and would
    // otherwise be clipped at the edge.
    g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2), corner, 1.5f);
    g.fillRoundedRectangle(static_cast<float>(buttonX), static_cast<float>(buttonY), static_cast<float>(buttonW),
                           static_cast<float>(buttonH), corner);

    // Two whole quarters rather than half the width keep the arrow symmetric: a button 30 wide at
    // x 100 gives corners at 107 and 121 around a tip at 114.
    const int middle = buttonX + 2 * (buttonW / 4);
    juce::Path arrow;
    arrow.addTriangle(static_cast<float>(buttonX + buttonW / 4), static_cast<float>(buttonY + buttonH / 3),
                      static_cast<float>(middle + buttonW / 4), static_cast<float>(buttonY + buttonH / 3),
                      static_cast<float>(middle), static_cast<float>(buttonY + 2 * (buttonH / 3)));
    if (!g.isClipEmpty() && !arrow.isEmpty())
    {
        g.setColour(theme.ComboBackgroundColour);
        g.fillPath(arrow);
    }
}

juce::Font MyLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    const auto& theme = *DisplayLayout::getInstance();
    return theme.RegularFont.withHeight(
        std::min(0.85f * static_cast<float>(box.getHeight()), 0.5f * static_cast<float>(theme.RowUnit)));
}

juce::Label* MyLookAndFeel::createComboBoxTextBox(juce::ComboBox& /*box*/)
{
    return new juce::Label();
}

void MyLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // A 200 x 30 box gives a label 168 wide, ending at 169, just short of a square button that
    // starts at 170.
    label.setBounds(1, 1, box.getWidth() - box.getHeight() - 2, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}
