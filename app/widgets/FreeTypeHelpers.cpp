/*
 * Collects the kerning pairs of a FreeType face and turns glyph outlines into JUCE paths. Both
 * kerning routes restrict themselves to glyphs reachable from the face's character map and take
 * each amount from FreeType, so the 'kern' table parsed here only proposes pairs. Both visit pairs
 * in ascending order of left, then right glyph. Outlines are converted one contour at a time, and
 * the first malformed contour stops the conversion.
 */
#include "app/widgets/FreeTypeHelpers.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <set>
#include <utility>

namespace
{

// A set, because several characters may map to one glyph, which would otherwise yield the same
// kerning pair more than once.
std::set<FT_UInt> MappedGlyphs(FT_Face face)
{
    std::set<FT_UInt> glyphs;
    FT_UInt glyph = 0;
    // The walk ends on glyph index 0, not on a character code, which is also how FreeType reports
    // an empty map.
    for (FT_ULong ch = FT_Get_First_Char(face, &glyph); glyph != 0; ch = FT_Get_Next_Char(face, ch, &glyph))
        glyphs.insert(glyph);
    return glyphs;
}

// A failed query counts as no kerning, and only the horizontal amount is looked at.
void AddIfKerned(FT_Face face, FT_UInt kerningMode, FT_UInt left, FT_UInt right, std::vector<GlyphKerning>& pairs)
{
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face, left, right, kerningMode, &delta) == 0 && delta.x != 0)
        pairs.push_back({left, right, delta.x});
}

// The caller guarantees that at + 1 lies inside the table. The bytes 0x01 0x2C give 300.
FT_UInt BigEndian16(const std::vector<FT_Byte>& table, size_t at)
{
    return static_cast<FT_UInt>((table[at] << 8) | table[at + 1]);
}

// The glyph pairs of every horizontal format-0 subtable. A pair count larger
// than the table holds is cut to what it holds (faces with many pairs overflow
// the 16-bit subtable length); a subtable running past the end ends the walk.
std::set<std::pair<FT_UInt, FT_UInt>> ListedPairs(const std::vector<FT_Byte>& table)
{
    std::set<std::pair<FT_UInt, FT_UInt>> pairs;
    const size_t size = table.size();
    // The header is two 16-bit fields, version and subtable count; a version other than 0 yields
    // no pairs.
    if (size < 4 || BigEndian16(table, 0) != 0)
        return pairs;
    const FT_UInt subtables = BigEndian16(table, 2);
    size_t at = 4;
    for (FT_UInt index = 0; index < subtables && size - at >= 6; ++index)
    {
        const size_t length = BigEndian16(table, at + 2);
        const FT_UInt coverage = BigEndian16(table, at + 4);
        // Six bytes of subtable header and eight of format-0 header make 14, so a length up to
        // that leaves no room for a pair.
        if (length <= 14)
            break;
        // The mask wants format 0 in the high byte, the horizontal bit set and the minimum and
        // cross-stream bits clear; the override bit is ignored. So 0x0009 passes and 0x0003 does
        // not.
        const bool horizontalFormat0 = (coverage & 0xFF07u) == 0x0001u;
        if (horizontalFormat0 && size - at >= 14)
        {
            const size_t first = at + 14;
            // Each record is six bytes: left, right and a value that is not read. With 1000 bytes
            // and at = 4, first is 18 and 982 / 6 = 163 records fit, so a stated count of 200
            // becomes 163.
            const size_t count = std::min<size_t>(BigEndian16(table, at + 6), (size - first) / 6);
            for (size_t pair = 0; pair < count; ++pair)
                pairs.emplace(BigEndian16(table, first + 6 * pair), BigEndian16(table, first + 6 * pair + 2));
        }
        // Tested after the pairs are read, so an overrunning subtable still contributes. It also
        // keeps at <= size, without which the unsigned size - at would wrap.
        if (length > size - at)
            break;
        at += length;
    }
    return pairs;
}

juce::Point<float> ToPoint(const FT_Vector& v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y)};
}

// The implied on-curve point between two conic points, in whole units as
// FreeType's own decomposition computes it (the rasteriser draws that outline).
FT_Vector Midpoint(const FT_Vector& a, const FT_Vector& b)
{
    // Integer division drops the half towards zero: 3 and 4 give 3, -3 and -4 give -3.
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// One contour, points first to last; see OutlineToPath.
bool AppendContour(const FT_Outline& outline, int first, int last, juce::Path& path)
{
    const auto tag = [&outline](int i) { return FT_CURVE_TAG(outline.tags[i]); };
    const FT_Vector* points = outline.points;

    // The empty-contour test comes first, so that no tag is read for a contour without points.
    if (last < first || tag(first) == FT_CURVE_TAG_CUBIC)
        return false;
    FT_Vector start = points[first];
    int i = first + 1;
    int end = last;
    if (tag(first) == FT_CURVE_TAG_CONIC)
    {
        i = first; // the first point is a control point
        if (tag(last) == FT_CURVE_TAG_ON)
        {
            start = points[last];
            // The last point already serves as the start, so the loop must not visit it again.
            end = last - 1;
        }
        else
        {
            // Both end points stay in the loop as control points; with the first at (0, 0) and the
            // last at (10, 4) the contour starts at (5, 2).
            start = Midpoint(points[first], points[last]);
        }
    }

    path.startNewSubPath(ToPoint(start));
    // A conic control point waits here until the next point shows where its curve ends.
    bool haveControl = false;
    FT_Vector control{};
    for (; i <= end; ++i)
    {
        const FT_Vector& p = points[i];
        switch (tag(i))
        {
            case FT_CURVE_TAG_ON:
                if (haveControl)
                    path.quadraticTo(ToPoint(control), ToPoint(p));
                else
                    path.lineTo(ToPoint(p));
                haveControl = false;
                break;
            case FT_CURVE_TAG_CONIC:
                if (haveControl)
                    path.quadraticTo(ToPoint(control), ToPoint(Midpoint(control, p)));
                control = p;
                haveControl = true;
                break;
            default: // cubic: two control points, then an on-curve point or the start
                // A cubic point is refused after a waiting conic one or without a second cubic
                // point beside it.
                if (haveControl || i + 1 > end || tag(i + 1) != FT_CURVE_TAG_CUBIC)
                    return false;
                if (i + 2 <= end && tag(i + 2) != FT_CURVE_TAG_ON)
                    return false;
                path.cubicTo(ToPoint(p), ToPoint(points[i + 1]), ToPoint(i + 2 <= end ? points[i + 2] : start));
                // With the loop's own increment this steps over both control points and the end
                // point.
                i += 2;
                break;
        }
    }
    // A control point still waiting after the last point bends the closing segment back to the
    // start.
    if (haveControl)
        path.quadraticTo(ToPoint(control), ToPoint(start));
    path.closeSubPath();
    return true;
}

} // namespace

// The cost grows with the square of the glyph count: 1000 mapped glyphs mean a million queries.
std::vector<GlyphKerning> KerningByWalk(FT_Face face, FT_UInt kerningMode)
{
    std::vector<GlyphKerning> pairs;
    if (!FT_HAS_KERNING(face))
        return pairs;
    const auto glyphs = MappedGlyphs(face);
    for (const FT_UInt left : glyphs)
        for (const FT_UInt right : glyphs)
            AddIfKerned(face, kerningMode, left, right, pairs);
    return pairs;
}

std::optional<std::vector<GlyphKerning>> KerningFromTable(FT_Face face, FT_UInt kerningMode)
{
    FT_ULong length = 0;
    // A length of 0 with no buffer makes FreeType report the table's size instead of copying it.
    if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length == 0)
        return std::nullopt;
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0)
        return std::nullopt;

    // The table may list glyphs no character maps to; dropping them keeps the result in line with
    // the walk.
    const auto glyphs = MappedGlyphs(face);
    std::vector<GlyphKerning> pairs;
    for (const auto& [left, right] : ListedPairs(table))
        if (glyphs.count(left) != 0 && glyphs.count(right) != 0)
            AddIfKerned(face, kerningMode, left, right, pairs);
    return pairs;
}

bool OutlineToPath(const FT_Outline& outline, juce::Path& path)
{
    int first = 0;
    for (int contour = 0; contour < outline.n_contours; ++contour)
    {
        const int last = outline.contours[contour];
        if (last >= outline.n_points || !AppendContour(outline, first, last, path))
            return false;
        // Contours share one point array, each starting right after the previous end, so an end
        // index that does not advance is refused as an empty contour.
        first = last + 1;
    }
    return true;
}
