/*
 * Checks how transport keys paint themselves: the symbol for each key type, the colours for each
 * mode, and the hint label with its fitted font. Each test builds a key at a fixed size, puts it
 * into a state and samples a snapshot. Expected positions are worked out from the same layout
 * rules that the key follows, so a change to its icon size, hint margins or font fitting has to be
 * repeated here. Most colour checks read two points: the centre for the symbol, and a point left
 * of the icon for the face.
 */
#include "app/widgets/PushButtonTransport.h"
#include "app/widgets/FitFont.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

#include <memory>

namespace
{

// The key is wider than high, so the height decides the icon size and a strip of bare face stays
// free on both sides.
constexpr int kWidth = 120;
constexpr int kHeight = 80;
// The icon square of a key without a caption: min(width, height) - 4, centred.
constexpr float kIcon = 76.0f;
// 22 here and 2 for y, so a sample at x = 8 lies well left of the icon.
constexpr float kIconX = (kWidth - kIcon) / 2.0f;
constexpr float kIconY = (kHeight - kIcon) / 2.0f;

bool IsWhite(juce::Colour c)
{
    // Opaque and nearly white, leaving a little room for rounding in the blended colours.
    return c.getAlpha() == 255 && c.getRed() > 250 && c.getGreen() > 250 && c.getBlue() > 250;
}

class PushButtonTransportTest : public GuiTest
{
  protected:
    // The returned reference is good until the next call, which destroys the key.
    PushButtonTransport& MakeKey(int keyType)
    {
        key = std::make_unique<PushButtonTransport>(keyType);
        parent.addAndMakeVisible(*key);
        key->setBounds(0, 0, kWidth, kHeight);
        return *key;
    }

    Snapshot Take(const juce::String& caseName) { return Snapshot::Take(*key, caseName); }

    juce::Component parent;
    std::unique_ptr<PushButtonTransport> key;
};

TEST_F(PushButtonTransportTest, EachKeyDrawsItsSymbolFittedIntoTheIcon)
{
    // Expected extents in the icon's unit square: the wide keys fill its width
    // inside the band y 0.24 to 0.76, play and record are squares of 0.6.
    const struct
    {
        int keyType;
        const char* name;
        float x, y, w, h; // unit square
    } cases[] = {
        {PushButtonTransport::kBack, "back", 0.0f, 0.5f - 17.0f / 66.0f, 1.0f, 34.0f / 66.0f},
        {PushButtonTransport::kForward, "forward", 0.0f, 0.5f - 17.0f / 66.0f, 1.0f, 34.0f / 66.0f},
        {PushButtonTransport::kStop, "stop", 0.24f, 0.24f, 0.52f, 0.52f},
        {PushButtonTransport::kPlay, "play", 0.2f, 0.2f, 0.6f, 0.6f},
        {PushButtonTransport::kRecord, "record", 0.2f, 0.2f, 0.6f, 0.6f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeKey(c.keyType);
        // Tells the symbol from the face by brightness, so it needs a theme whose face is darker
        // than one half. Blended edge pixels may fall on either side of that limit, hence the
        // tolerance of one pixel below.
        const auto drawn = BoundsWhere(Take(c.name).GetImage(), [](juce::Colour p)
                                       { return p.getAlpha() == 255 && p.getBrightness() > 0.5f; });
        // Play, for example, spans x from 22 + 0.2 * 76 = 37.2 to 82.8 and y from 17.2 to 62.8.
        const juce::Rectangle<float> expected(kIconX + c.x * kIcon, kIconY + c.y * kIcon, c.w * kIcon,
                                              c.h * kIcon);
        EXPECT_NEAR(drawn.getX(), expected.getX(), 1.0);
        EXPECT_NEAR(drawn.getY(), expected.getY(), 1.0);
        EXPECT_NEAR(drawn.getRight(), expected.getRight(), 1.0);
        EXPECT_NEAR(drawn.getBottom(), expected.getBottom(), 1.0);
    }
}

TEST_F(PushButtonTransportTest, UnknownKeyTypeHasNoSymbol)
{
    for (const int keyType : {0, 6, -1})
    {
        SCOPED_TRACE(keyType);
        MakeKey(keyType);
        const auto shot = Take("unknown");
        EXPECT_TRUE(BoundsWhere(shot.GetImage(), IsWhite).isEmpty());
        // The centre is where a symbol would be; the bare face there shows that the key itself is
        // still painted.
        EXPECT_EQ(shot.ColourAt(kWidth / 2, kHeight / 2), DisplayLayout::getInstance()->BackgroundColour);
    }
}

TEST_F(PushButtonTransportTest, ModesGiveEachKeyItsActiveColour)
{
    const auto* theme = DisplayLayout::getInstance();
    const auto face = theme->BackgroundColour;
    const struct
    {
        const char* name;
        int keyType;
        int mode;
        // The symbol colour is read at the key's centre. The blinking cases expect full colours
        // because a blink begins on its fully visible step.
        juce::Colour symbol, beside; // beside: left of the symbol, on the face
    } cases[] = {
        {"play", PushButtonTransport::kPlay, PushButton::kBlinkNormal, juce::Colours::white, face},
        {"play-highlighted", PushButtonTransport::kPlay, PushButton::kBlinkHighlighted, theme->GreenColour,
         face},
        {"record-highlighted", PushButtonTransport::kRecord, PushButton::kBlinkHighlighted,
         juce::Colours::red, face},
        {"record-slow-blink", PushButtonTransport::kRecord, PushButton::kBlinkSlow, juce::Colours::red, face},
        // The wide keys keep the button's defaults, a white highlight included.
        {"stop-highlighted", PushButtonTransport::kStop, PushButton::kBlinkHighlighted, theme->AccentColour,
         juce::Colours::white},
        {"back-fast-blink", PushButtonTransport::kBack, PushButton::kBlinkFast, theme->AccentColour, face},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeKey(c.keyType).SetBlinkMode(c.mode);
        const auto shot = Take(c.name);
        EXPECT_EQ(shot.ColourAt(kWidth / 2, kHeight / 2), c.symbol);
        EXPECT_EQ(shot.ColourAt(8, kHeight / 2), c.beside);
    }
}

TEST_F(PushButtonTransportTest, PressedKeyBrightensItsFaceAndKeepsItsSymbolColour)
{
    const auto face = DisplayLayout::getInstance()->BackgroundColour;
    // Play has an active colour of its own and stop uses the button's defaults, yet both must
    // react to a press in the same way.
    for (const int keyType : {int{PushButtonTransport::kPlay}, int{PushButtonTransport::kStop}})
    {
        SCOPED_TRACE(keyType);
        MakeKey(keyType);
        key->mouseDown(MouseEventBuilder(*key).At(10, 10).Left().Build());
        auto shot = Take(keyType == PushButtonTransport::kPlay ? "play-pressed" : "stop-pressed");
        // A plain push button would turn its foreground to the accent colour here.
        EXPECT_EQ(shot.ColourAt(kWidth / 2, kHeight / 2), juce::Colours::white);
        EXPECT_EQ(shot.ColourAt(8, kHeight / 2), face.brighter(0.4f));
        // Released first, so that the hover is not hidden by the pressed face.
        key->mouseUp(MouseEventBuilder(*key).At(10, 10).Left().Build());
        key->mouseEnter(MouseEventBuilder(*key).At(10, 10).Build());
        shot = Take(keyType == PushButtonTransport::kPlay ? "play-hover" : "stop-hover");
        EXPECT_TRUE(
            ColourNear(shot.ColourAt(8, kHeight / 2), face.interpolatedWith(juce::Colours::white, 0.1f)))
            << "the hover background lies over the face";
    }
}

TEST_F(PushButtonTransportTest, HintShowsOneWordPerLineOnAPaleLabel)
{
    // Type 0 has no symbol, so the label and its text are all that is drawn on the face.
    MakeKey(0).SetHintText("Loop Mode");
    ASSERT_EQ(key->GetHintLines().size(), 2);
    EXPECT_EQ(key->GetHintLines()[0], "Loop");
    EXPECT_EQ(key->GetHintLines()[1], "Mode");
    // The font is fitted to the longest word plus two spaces, within 120 - 16 = 104 pixels of
    // width and 38 percent of the height, 30.4 cut to 30. "Loop" and "Mode" are equally long, and
    // the first one counts.
    const auto expectedFont = FitLayoutFont("Loop  ", kWidth - 16, static_cast<int>(kHeight * 0.38));
    EXPECT_FLOAT_EQ(key->GetHintFont().getHeight(), expectedFont.getHeight());

    const float lineHeight = expectedFont.getHeight();
    const float labelWidth = expectedFont.getStringWidthFloat("Loop  ") + 8.0f;
    // The label is centred, 8 pixels wider than the fitted text and 4 pixels higher than its two
    // lines.
    const juce::Rectangle<float> label((kWidth - labelWidth) * 0.5f,
                                       (kHeight - 2.0f * lineHeight - 4.0f) * 0.5f, labelWidth,
                                       2.0f * lineHeight + 4.0f);
    const auto shot = Take("hint");
    const auto face = DisplayLayout::getInstance()->BackgroundColour;
    const auto pale = face.interpolatedWith(juce::Colours::white, 0.6f);
    // Two pixels inside the left edge is still padding, clear of the letters; the next check,
    // three pixels outside, must find the bare face.
    EXPECT_TRUE(ColourNear(shot.ColourAt(static_cast<int>(label.getX()) + 2, kHeight / 2), pale));
    EXPECT_EQ(shot.ColourAt(static_cast<int>(label.getX()) - 3, kHeight / 2), face);
    // Splits the label into halves, one for each line, so that a missing word cannot be hidden by
    // the other.
    const auto top = label.toNearestInt().withHeight(static_cast<int>(label.getHeight() / 2));
    const auto bottom = top.withY(top.getBottom());
    EXPECT_GT(CountExactly(shot.GetImage(), top, juce::Colours::black), 0) << "first word";
    EXPECT_GT(CountExactly(shot.GetImage(), bottom, juce::Colours::black), 0) << "second word";

    key->SetHintText({});
    const auto plain = Take("no-hint");
    EXPECT_EQ(plain.ColourAt(static_cast<int>(label.getX()) + 2, kHeight / 2), face)
        << "an empty hint draws no label";
    // No black remains without a hint, which confirms that the black pixels counted above were the
    // text.
    EXPECT_EQ(CountExactly(plain.GetImage(), plain.GetImage().getBounds(), juce::Colours::black), 0);
}

TEST_F(PushButtonTransportTest, HintFontFitsTheFirstLongestWord)
{
    // "Locate" and "Marker" both have six letters, so this pins the choice of the first; "Go"
    // shows that the choice is not simply the first word.
    MakeKey(PushButtonTransport::kPlay).SetHintText("Go Locate Marker");
    EXPECT_FLOAT_EQ(key->GetHintFont().getHeight(),
                    FitLayoutFont("Locate  ", kWidth - 16, static_cast<int>(kHeight * 0.38)).getHeight());
    // Resizing lays the key out again without the hint being set anew. The limits become 224
    // pixels of width and 45 of height, 45.6 cut down.
    key->setSize(240, 120);
    EXPECT_FLOAT_EQ(key->GetHintFont().getHeight(),
                    FitLayoutFont("Locate  ", 240 - 16, static_cast<int>(120 * 0.38)).getHeight())
        << "refitted at every layout";
}

} // namespace
