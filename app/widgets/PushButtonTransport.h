#pragma once

#include "app/widgets/PushButton.h"

/** A key of the transport bar: a PushButton with a transport symbol chosen by
    its key type on a dark rounded face of its own, and an optional hint text
    (one word per line) on a pale label over the symbol. A pressed key shows a
    brighter face and keeps the colour of its mode. Message thread only. */
class PushButtonTransport : public PushButton
{
  public:
    /** Key types; any other value gives a key without a symbol. */
    enum KeyType
    {
        kBack = 1,
        kForward = 2,
        kStop = 3,
        kPlay = 4,
        kRecord = 5
    };

    /** Builds the key with its symbol; play and record also take their own
        active and pressed colours (green, red). */
    explicit PushButtonTransport(int keyType);

    /** Sets the hint (empty: none), lays out again and repaints. */
    void SetHintText(const juce::String& text);
    /** The key type given at construction. */
    int GetKeyType() const { return keyType; }
    /** The fitted hint font. */
    const juce::Font& GetHintFont() const { return hintFont; }
    /** The hint split into words, one per line. */
    const juce::StringArray& GetHintLines() const { return hintLines; }

    /** The button layout, then fits the hint font to the longest word. */
    void resized() override;

  protected:
    /** The dark key face, brighter while held; always true. */
    bool PaintBackground(juce::Graphics& g) override;
    /** The hint label, when there is a hint. */
    void PaintOverlay(juce::Graphics& g, float captionEnd) override;

  private:
    int keyType;
    juce::String hintText;
    juce::Font hintFont;
    juce::StringArray hintLines;
    juce::String longestLine;
    float lineHeight = 0.0f;
    float longestLineWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PushButtonTransport)
};
