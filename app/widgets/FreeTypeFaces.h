#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's registry of typeface files, filled from memory at start. For a
    requested family and style it builds a typeface whose glyph outlines and
    kerning come from FreeType: unhinted, or hinted for one exact pixel height
    when the font's height lies within the face's hinted range. The registry is
    created on first use under a lock and deleted by the framework's
    deleted-at-shutdown pass. Log lines go to juce::Logger. */
class FreeTypeFaces
{
public:
    /** Registers the face file at `data` (`size` bytes; not copied: it must
        outlive the registry and every typeface made from it). Heights from
        `minHintedHeight` to `maxHintedHeight` (inclusive) get hinted faces. A face
        FreeType can open but that is not scalable is left out silently. Returns
        0, or FreeType's error code when it cannot open the data (nothing is
        registered then). Message thread, at start. */
    static int addFaceFromMemory(float minHintedHeight, float maxHintedHeight, const void* data, int size);

    /** A new typeface for `font` from the first face whose family is the font's
        typeface name and whose bold and italic flags are the font's; null when
        none matches. Any thread. */
    static juce::Typeface::Ptr createTypefaceForFont(const juce::Font& font);

private:
    FreeTypeFaces() = delete;
};
