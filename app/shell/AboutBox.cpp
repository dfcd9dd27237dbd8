/*
 * Builds the About box from two scripted animations and paints the panel, icon and text lines
 * around them. The animations get their steps once, in their constructors; Show() starts them
 * together with a repaint timer, and Hide() stops all three. resized() works out the panel and
 * child bounds, the icon size and the version font, and the paint methods read these results, so a
 * layout has to come before the first painting. The overlay flag lives in Credits, but the box
 * draws the overlay, above its children.
 */
#include "app/shell/AboutBox.h"

#include "app/model/Morvik.h"
#include "app/resources/BinaryData.h"
#include "app/shell/AppInfo.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

namespace
{

using Step = ScriptedAnimation::Step;

// juce::ImageCache finds an image again by the address of its data, so paint() can call this at
// each repaint without decoding the picture anew while it stays cached.
juce::Image Embedded(const void* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

const juce::Colour kWhite = juce::Colours::white;

} // namespace

AboutBox::Logos::Logos()
{
    AddStep(Step::Picture(1, kWhite, {Embedded(BinaryData::logo_velmora_cmyk_png, BinaryData::logo_velmora_cmyk_pngSize)},
                          0.0f, 0.0f, 0.45f));
    AddStep(Step::Text(2, kWhite, AppInfo::kName, 0.8f, 0.6f, 0.4f));
    AddStep(Step::FadeIn(1, 1000));
    AddStep(Step::Wait(1000));
    AddStep(Step::FadeIn(2, 1000));
    AddStep(Step::Wait(1000));
    AddStep(Step::Stop());
}

void AboutBox::Logos::mouseUp(const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

// Ids name the objects and do not set the order: 4 fades in before 3. Unlike the logos' script,
// this one has no Stop step.
AboutBox::Credits::Credits()
{
    AddStep(Step::Wait(2000));
    AddStep(Step::Text(2, kWhite, "Powered by", 0.5f, 0.1f, 0.2f));
    AddStep(Step::Picture(4, kWhite,
                          {Embedded(BinaryData::Feltrane_Logo59_png, BinaryData::Feltrane_Logo59_pngSize),
                           Embedded(BinaryData::Feltrane_Logo118_png, BinaryData::Feltrane_Logo118_pngSize),
                           Embedded(BinaryData::Feltrane_Logo1_png, BinaryData::Feltrane_Logo1_pngSize)},
                          0.2f, 0.7f, 0.6f));
    AddStep(Step::Picture(3, kWhite,
                          {Embedded(BinaryData::Quorvex_Logo59_png, BinaryData::Quorvex_Logo59_pngSize),
                           Embedded(BinaryData::Quorvex_Logo118_png, BinaryData::Quorvex_Logo118_pngSize)},
                          0.8f, 0.7f, 0.5f));
    AddStep(Step::FadeIn(2, 1000));
    AddStep(Step::Wait(1000));
    AddStep(Step::FadeIn(4, 2000));
    AddStep(Step::Wait(2000));
    AddStep(Step::FadeIn(3, 2000));
    AddStep(Step::Wait(4000));
    for (int id : {2, 3, 4})
        AddStep(Step::FadeOut(id));
    AddStep(Step::Wait(1000));
    AddStep(Step::Text(5, kWhite, "Credits", 0.5f, 0.5f, 0.4f));
    AddStep(Step::FadeIn(5, 1000));
    AddStep(Step::Wait(2000));
    AddStep(Step::FadeOut(5));
    AddStep(Step::Wait(1000));
    AddCredit("for setting the bar high & the user perspective", "Product management");
    AddCredit("for a lot of great coding", "The developers");
    AddCredit("for finding the bugs no one thought of yet", "The testers");
    AddCredit("for giving us the opportunity to develop such wonderful tool", "The management");
    AddCredit("for being so different, making coding and testing so little annoying", "Our platforms");
    AddCredit("... what else?", "Coffee");
    AddCredit("for using it :-)", "You");
}

// Takes two ids per credit, n for the dedication and n + 1 for the name: the first call uses 4096
// and 4097, the seventh 4108 and 4109, far from the ids 2 to 5 above. The waits add 1000 + 3000 +
// 1000 = 5000 ms per credit.
void AboutBox::Credits::AddCredit(const juce::String& dedication, const juce::String& name)
{
    const int n = nextId;
    nextId += 2;
    AddStep(Step::Text(n, kWhite, dedication, 0.5f, 0.3f, 0.35f));
    AddStep(Step::Text(n + 1, kWhite, name, 0.5f, 0.7f, 0.3f));
    AddStep(Step::FadeIn(n, 1000));
    AddStep(Step::Wait(1000));
    AddStep(Step::FadeIn(n + 1, 1000));
    AddStep(Step::Wait(3000));
    AddStep(Step::FadeOut(n));
    AddStep(Step::FadeOut(n + 1));
    AddStep(Step::Wait(1000));
}

void AboutBox::Credits::mouseDoubleClick(const juce::MouseEvent&)
{
    overlay = !overlay;
    // The overlay is drawn by the parent's paintOverChildren(), so repainting the credits alone
    // would not bring it up over the rest of the box.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

AboutBox::AboutBox(Morvik& recorderModel)
    : launcher([](const juce::URL& url) { url.launchInDefaultBrowser(); }), model(recorderModel)
{
    // Has to be set before the first resized(), which fits the font to this text.
    versionText = juce::String("Version ") + AppInfo::kVersion;
    addAndMakeVisible(logos);
    addAndMakeVisible(credits);
    // launcher is read at the time of the click, so one assigned after construction is used; an
    // empty one makes the click do nothing.
    logos.onClick = [this] {
        if (launcher)
            launcher(juce::URL(AppInfo::kMakerPage));
    };
    setVisible(false);
}

AboutBox::~AboutBox()
{
    stopTimer();
}

void AboutBox::Show()
{
    setVisible(true);
    toFront(false);
    logos.Start();
    credits.Start();
    startTimer(500);
}

void AboutBox::Hide()
{
    stopTimer();
    setVisible(false);
    logos.Stop();
    credits.Stop();
}

juce::String AboutBox::NetworkLine(const juce::String& managerAddress)
{
    if (managerAddress.isEmpty())
        return "No Quorvex network detected";
    // The text must match exactly: another spelling of the local machine, such as "localhost",
    // gets the form with the host.
    if (managerAddress == "127.0.0.1")
        return "Connected to Quorvex";
    return "Connected to Quorvex (Host " + managerAddress + ")";
}

juce::String AboutBox::Notice()
{
    // fromUTF8() is needed because the text starts with a two-byte UTF-8 character, while
    // juce::String's plain const char* constructor expects ASCII.
    return juce::String::fromUTF8("\xc2\xa9 Zorvane. All rights reserved.");
}

float AboutBox::GetTextLineHeight() const noexcept
{
    return static_cast<float>(credits.getY() - logos.getBottom()) / 3.0f;
}

void AboutBox::resized()
{
    const auto* theme = DisplayLayout::getInstance();
    const float f = theme->Metrics.Layout == ScreenMetrics::kPhone ? 0.9f : 0.6f;
    const int w = static_cast<int>(static_cast<float>(getWidth()) * f);
    const int h = static_cast<int>(static_cast<float>(getHeight()) * f);
    // Fits a 16:9 panel into w by h. With factor 0.6, 800 x 600 gives w 480 and h 360; 360 < 270
    // is false, so the width rules and the panel is 480 x 270. At 1600 x 600 w is 960, 360 < 540
    // holds and the height rules: 640 x 360.
    const bool wide = h < w * 9 / 16;
    const int boxWidth = wide ? (h / 9) * 16 : w;
    const int boxHeight = wide ? h : w * 9 / 16;
    box = juce::Rectangle<int>(boxWidth, boxHeight).withCentre(getLocalBounds().getCentre()).toFloat();

    const int m = static_cast<int>(box.getWidth() * 0.05f);
    const int a = boxHeight - 2 * m;
    iconSize = static_cast<float>(a) * 0.5f;
    const int bx = static_cast<int>(box.getX());
    const int by = static_cast<int>(box.getY());
    const int c = static_cast<int>(0.8f * static_cast<float>(a) + static_cast<float>(m));
    // The credits come first because the logos' height is taken from their top edge, and the font
    // below needs both. In the 480 x 270 panel m is 24, a 222 and c 201: the credits get a height
    // of 45, the logos 297 x 70, and the remaining 107 pixels make three text lines of about 35.7.
    credits.setBounds(bx + m, by + c, boxWidth - 2 * m, boxHeight - m - c);
    logos.setBounds(bx + m, by + m, static_cast<int>(static_cast<float>(boxWidth) - iconSize - 3.0f * static_cast<float>(m)),
                    static_cast<int>(static_cast<float>(credits.getY() - (by + m)) * 0.4f));
    textFont = FitLayoutFont(versionText, logos.getWidth(), static_cast<int>(GetTextLineHeight() * 0.7f));
}

void AboutBox::paint(juce::Graphics& g)
{
    const auto* theme = DisplayLayout::getInstance();
    g.fillAll(theme->OverlayColour);
    const auto corner = static_cast<float>(theme->CornerRadius);
    g.setColour(theme->BackgroundColour);
    g.fillRoundedRectangle(box, corner);
    g.setColour(theme->AccentColour);
    g.drawRoundedRectangle(box, corner, 1.0f);
    g.setColour(juce::Colour(16, 16, 16));
    g.fillRoundedRectangle(credits.getBounds().expanded(3).toFloat(), 8.0f);

    // The same truncated margin as in resized(); the two must change together, or the gap between
    // logos and icon no longer equals the margin.
    const float m = static_cast<float>(static_cast<int>(box.getWidth() * 0.05f));
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.setOpacity(1.0f);
    g.drawImage(Embedded(BinaryData::icon_png, BinaryData::icon_pngSize),
                {box.getRight() - m - iconSize, box.getY() + m, iconSize, iconSize});
    PaintTexts(g);
}

void AboutBox::PaintTexts(juce::Graphics& g)
{
    const float t = GetTextLineHeight();
    const int width = logos.getWidth();
    const auto line = [&](const juce::String& text, const juce::Font& font, float y) {
        g.setFont(font);
        g.drawText(text, juce::Rectangle<float>(static_cast<float>(logos.getX()), y, static_cast<float>(width), t),
                   juce::Justification::centredLeft, true);
    };
    const auto small = [&](const juce::String& text) {
        return FitLayoutFont(text, width, static_cast<int>(t * 0.4f));
    };
    g.setColour(juce::Colours::white);
    const auto top = static_cast<float>(logos.getBottom());
    line(versionText, textFont, top);
    const juce::String network = NetworkLine(model.GetKSRHostAddressText());
    line(network, small(network), top + t);
    // The third line starts 1.7 t below the logos and ends at 2.7 t, within the 3 t before the
    // credits.
    line(Notice(), small(Notice()), top + t + 0.7f * t);
}

void AboutBox::paintOverChildren(juce::Graphics& g)
{
    if (!credits.IsOverlayShown())
        return;
    const auto* theme = DisplayLayout::getInstance();
    const float u = static_cast<float>(theme->Unit);
    const float u2 = static_cast<float>(theme->RowUnit);
    g.setColour(juce::Colour(91, 91, 91).withAlpha(0.76f));
    g.fillRoundedRectangle(box, static_cast<float>(theme->CornerRadius));
    g.setColour(juce::Colours::yellow);
    const float x = box.getX() + 10.0f;
    const float y = box.getY() + 10.0f;
    g.drawRect(juce::Rectangle<float>(x, y, u, u), 1.0f);
    g.drawRect(juce::Rectangle<float>(x + u, y, u2, u2), 1.0f);
    g.drawMultiLineText(theme->Metrics.Describe(), static_cast<int>(x), static_cast<int>(y + u + 20.0f), getWidth());
    if (!engines)
        return;
    // Asked at each painting while the overlay is on, so a slow callback would slow the repaints.
    // With current at -1 no row gets the star.
    const Engines list = engines();
    for (int i = 0; i < list.names.size(); ++i)
    {
        const int lineY = static_cast<int>(box.getY() + u + 110.0f) + 20 * i;
        g.drawText(list.names[i], static_cast<int>(box.getX()) + 30, lineY, getWidth(), 20,
                   juce::Justification::centredLeft);
        if (i == list.current)
            g.drawText("*", static_cast<int>(box.getX()) + 10, lineY, 20, 20, juce::Justification::centredLeft);
    }
}

void AboutBox::mouseUp(const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        Hide();
}

void AboutBox::timerCallback()
{
    repaint();
}
