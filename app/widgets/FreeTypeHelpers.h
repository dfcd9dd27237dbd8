#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <juce_graphics/juce_graphics.h>

// FreeType helpers of the typeface registry, apart so that tests can reach them.

#include <optional>
#include <vector>

/** A pair of glyphs with non-zero kerning, as FreeType reports it in one
    kerning mode (FT_KERNING_UNSCALED: font units; FT_KERNING_DEFAULT: 26.6). */
struct GlyphKerning
{
    FT_UInt left;
    FT_UInt right;
    FT_Pos amount;
};

/** Every glyph pair of the face's character map with non-zero kerning, by asking
    FreeType for each of the n x n pairs. Slow for large faces; the reference the
    table reader is tested against. Thread of the face's owner. */
std::vector<GlyphKerning> KerningByWalk(FT_Face face, FT_UInt kerningMode);

/** The same pairs, found from the pairs the face's 'kern' table lists (format 0,
    horizontal subtables, as FreeType reads them) with FreeType's value for each.
    Empty optional when the face has no such table (then only the walk knows).
    Every read of the table is checked against its size. Thread of the face's owner. */
std::optional<std::vector<GlyphKerning>> KerningFromTable(FT_Face face, FT_UInt kerningMode);

/** Appends the outline's contours to `path` as closed sub-paths, in the
    outline's own units, following the rules of FreeType's own decomposition:
    an off-curve first point starts the contour at the last point when that is
    on the curve, else midway between the two; two conic points in a row imply
    the on-curve point midway (in whole units, as FreeType rounds it); two cubic points and the next on-curve point (or
    the start) make a cubic segment. False for a malformed contour (`path` then
    holds what came before it). Any thread. */
bool OutlineToPath(const FT_Outline& outline, juce::Path& path);
