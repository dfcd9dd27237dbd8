/*
 * Keeps a registry of font files held in memory and makes typefaces from them with FreeType.
 * Adding a face opens it just long enough to read its names and style, then stores these with the
 * data pointer. A request is matched by family and style; a height inside the entry's hinted range
 * gets a face hinted for that height, any other an unscaled one. Load then reads all glyphs and
 * kerning at once. The font bytes are not copied, so they must stay in memory as long as the
 * registry or a typeface uses them.
 */
#include "app/widgets/FreeTypeFaces.h"

#include "app/widgets/FreeTypeHelpers.h"

#include <unordered_map>

namespace
{

constexpr int kBold = 1;
constexpr int kItalic = 2;

juce::String StyleSuffix(int styleFlags)
{
    switch (styleFlags)
    {
        case kBold | kItalic: return " as bold+italic";
        case kBold: return " as bold";
        case kItalic: return " as italic";
        default: return {};
    }
}

// Uses the same bits as the registered entries, so that Find can compare the two with a plain
// equality.
int StyleFlagsOf(const juce::Font& font)
{
    return (font.isBold() ? kBold : 0) | (font.isItalic() ? kItalic : 0);
}

/** The one FreeType library handle, shared by counted references: the last
    release destroys it. Faces are opened and closed under its lock, as FreeType
    asks of faces that share a library. */
class FreeTypeLibrary : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FreeTypeLibrary>;

    // The lock covers both the check and the replacement, so two threads cannot each create a
    // library. An object whose count has dropped to 0 must not be handed out again, as its
    // destructor is already on the way.
    static Ptr Get()
    {
        const juce::ScopedLock lock(InstanceLock());
        // A count of 0 means the last holder is releasing it right now.
        if (current == nullptr || current->getReferenceCount() == 0)
            current = new FreeTypeLibrary();
        // The returned pointer raises the count before the lock is released; until then a new
        // library has a count of 0.
        return current;
    }

    ~FreeTypeLibrary() override
    {
        const juce::ScopedLock lock(InstanceLock());
        // Get may already have put a new library in place while this one waited for the lock; that
        // one must stay.
        if (current == this)
            current = nullptr;
        if (handle != nullptr)
            FT_Done_FreeType(handle);
    }

    /** Opens face 0 of `data`; returns FreeType's error code. */
    FT_Error OpenFace(const void* data, int size, FT_Face& face)
    {
        // Cleared first, so that a caller may pass the face to CloseFace even after a failure.
        face = nullptr;
        if (handle == nullptr)
            return FT_Err_Cannot_Open_Resource;
        if (data == nullptr || size <= 0)
            return FT_Err_Invalid_Argument;
        const juce::ScopedLock lock(faceLock);
        return FT_New_Memory_Face(handle, static_cast<const FT_Byte*>(data), size, 0, &face);
    }

    void CloseFace(FT_Face face)
    {
        const juce::ScopedLock lock(faceLock);
        if (face != nullptr)
            FT_Done_Face(face);
    }

private:
    FreeTypeLibrary()
    {
        // On failure the null handle makes every later OpenFace return an error instead of
        // reaching FreeType.
        if (FT_Init_FreeType(&handle) != 0)
            handle = nullptr;
    }

    static juce::CriticalSection& InstanceLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    static inline FreeTypeLibrary* current = nullptr;
    FT_Library handle = nullptr;
    juce::CriticalSection faceLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FreeTypeLibrary)
};

/** One registered face file. */
struct KnownFace
{
    int styleFlags = 0;
    juce::String family;
    juce::String fullName;
    float minHintedHeight = 0.0f;
    float maxHintedHeight = 0.0f;
    // Not owned. FreeType reads from this memory for as long as a face is open, not just while
    // opening it.
    const void* data = nullptr;
    int size = 0;
};

/** A typeface whose glyphs and kerning are read from FreeType once, up front:
    unscaled outlines in font units, scaled to the framework's unit height. */
class FreeTypeFace : public juce::CustomTypeface
{
public:
    // Opens nothing yet: the face stays null until Load, which must succeed before the typeface is
    // used.
    explicit FreeTypeFace(const KnownFace& known) : library(FreeTypeLibrary::Get()), entry(known) {}

    // The face is closed here, before the library member drops its reference, so the handle cannot
    // be destroyed while this face is open.
    ~FreeTypeFace() override { library->CloseFace(face); }

    /** Opens the face data, loads every glyph of its character map and every
        non-zero kerning pair. False (and an empty typeface) when FreeType cannot
        open the data. */
    bool Load()
    {
        clear();
        library->CloseFace(face);
        if (library->OpenFace(entry.data, entry.size, face) != 0)
        {
            face = nullptr;
            return false;
        }
        // A font without a Unicode map, such as some symbol fonts, falls back to its first map;
        // characters are then looked up by that map's own codes.
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap(face, face->charmaps[0]);

        // Must precede the glyph loading, which uses the flags and scales set here. Called from
        // Load and not from the constructor, where the hinted override would not be reached.
        SetSizes();
        const auto& box = face->bbox;
        const float boxHeight = static_cast<float>(box.yMax - box.yMin);
        // The ascent is a share of the bounding box height: with yMax 1900 and yMin -500 it is
        // 1900 / 2400, about 0.79.
        setCharacteristics(face->family_name, static_cast<float>(box.yMax) / boxHeight,
                           (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                           (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0, L' ');
        LoadGlyphsAndKerning();
        return true;
    }

    float getHeightToPointsFactor() const override
    {
        return 1.0f / (static_cast<float>(face->units_per_EM) / BoxHeight() * kUnitHeightFactor);
    }

    // The reverse of the range test in createTypefaceForFont: a height inside the range, ends
    // included, is refused so that a hinted face can be made for it. Heights below 1 are accepted
    // whatever the range.
    bool isSuitableForFont(const juce::Font& font) const override
    {
        const float height = font.getHeight();
        return height < 1.0f || height > entry.maxHintedHeight || height < entry.minHintedHeight;
    }

protected:
    bool loadGlyphIfPossible(juce::juce_wchar character) override
    {
        if (face == nullptr)
            return false;
        // Index 0 is FreeType's answer for a character the font lacks, so no placeholder glyph is
        // stored for it.
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(character));
        if (glyph == 0 || FT_Load_Glyph(face, glyph, loadFlags) != 0)
            return false;
        juce::Path path;
        if (!OutlineToPath(face->glyph->outline, path))
            return false; // a malformed contour drops this glyph only
        // FreeType's y axis points up and the framework's points down, hence the negative y scale.
        // The advance uses the same scale, in font units or 26.6 pixels depending on the load
        // flags.
        path.applyTransform(juce::AffineTransform::scale(glyphScale, -glyphScale));
        addGlyph(character, path, static_cast<float>(face->glyph->metrics.horiAdvance) * glyphScale);
        return true;
    }

    /** Load flags, kerning mode and the two scales of this kind of face. */
    virtual void SetSizes()
    {
        loadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP;
        kerningMode = FT_KERNING_UNSCALED;
        const float unitHeight = static_cast<float>(face->units_per_EM) / BoxHeight() * kUnitHeightFactor;
        // The units per em cancel out, leaving kUnitHeightFactor / box height: a box of 2560 units
        // gives about 0.000393 per unit.
        glyphScale = unitHeight / static_cast<float>(face->units_per_EM);
        kerningScale = unitHeight / static_cast<float>(face->ascender - face->descender);
    }

    float BoxHeight() const { return static_cast<float>(face->bbox.yMax - face->bbox.yMin); }

    static constexpr float kUnitHeightFactor = 1.0059625f;

    FreeTypeLibrary::Ptr library;
    // A copy, so the typeface does not depend on the registry's array, which may move its elements
    // as it grows.
    const KnownFace entry;
    FT_Face face = nullptr;
    FT_Int32 loadFlags = 0;
    FT_UInt kerningMode = FT_KERNING_UNSCALED;
    float glyphScale = 1.0f;
    float kerningScale = 1.0f;

private:
    void LoadGlyphsAndKerning()
    {
        // Kerning comes per glyph but is stored per character, and several characters can share
        // one glyph. Characters whose glyph failed to load are left out and so get no pairs.
        std::unordered_map<FT_UInt, juce::Array<juce::juce_wchar>> charactersOfGlyph;
        FT_UInt glyph = 0;
        for (FT_ULong ch = FT_Get_First_Char(face, &glyph); glyph != 0; ch = FT_Get_Next_Char(face, ch, &glyph))
        {
            const auto character = static_cast<juce::juce_wchar>(ch);
            if (loadGlyphIfPossible(character))
                charactersOfGlyph[glyph].add(character);
        }
        // The kerning table's pairs when the face has one: the same pairs as
        // asking FreeType for every pair of the map, at a fraction of the time.
        auto pairs = KerningFromTable(face, kerningMode);
        if (!pairs)
            pairs = KerningByWalk(face, kerningMode);
        for (const auto& pair : *pairs)
        {
            const float amount = static_cast<float>(pair.amount) * kerningScale;
            if (amount == 0.0f)
                continue;
            // Two left characters and one right character sharing a pair's glyphs give two kerning
            // pairs. A glyph without characters yields an empty list and adds nothing; the
            // insertion this causes in the inner loop does not invalidate the outer list, as
            // unordered_map keeps references to its elements valid.
            for (const auto left : charactersOfGlyph[pair.left])
                for (const auto right : charactersOfGlyph[pair.right])
                    addKerningPair(left, right, amount);
        }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FreeTypeFace)
};

/** The same face hinted for one pixel height: auto-hinted outlines in 26.6. */
class FreeTypeHintedFace : public FreeTypeFace
{
public:
    FreeTypeHintedFace(const KnownFace& known, float height) : FreeTypeFace(known), hintedHeight(height) {}

    // Exact comparison: the outlines are fitted to one pixel height, so each other height needs
    // its own face.
    bool isSuitableForFont(const juce::Font& font) const override { return font.getHeight() == hintedHeight; }

protected:
    void SetSizes() override
    {
        loadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT;
        kerningMode = FT_KERNING_DEFAULT;
        // 26.6 values count 64 per pixel, so this gives shares of the font height: at height 20 an
        // advance of 640 becomes 640 / 1280 = 0.5, which is drawn as 10 pixels.
        glyphScale = kerningScale = 1.0f / (64.0f * hintedHeight);
        const float size = 0.854f * hintedHeight;
        // Rounded to the nearest 1/64: height 20 gives 17.08, or 1093 units. At 72 dpi a point
        // equals a pixel, so the size is in pixels.
        const auto charSize = static_cast<FT_F26Dot6>(64.0f * size + 0.5f);
        FT_Set_Char_Size(face, charSize, charSize, 72, 72);
    }

private:
    const float hintedHeight;
};

/** The registry of added faces. */
class FreeTypeFacesImplementation : private juce::DeletedAtShutdown
{
public:
    // Holding a reference here keeps one library alive between typefaces, so it is not shut down
    // and started again for each.
    FreeTypeFacesImplementation() : library(FreeTypeLibrary::Get()) {}
    ~FreeTypeFacesImplementation() override { clearSingletonInstance(); }

    int addFaceFromMemory(float minHintedHeight, float maxHintedHeight, const void* data, int size)
    {
        FT_Face face = nullptr;
        if (const FT_Error error = library->OpenFace(data, size, face); error != 0)
            return error;
        // A bitmap-only face is not registered, though the result is still 0.
        if (FT_IS_SCALABLE(face))
        {
            KnownFace known;
            known.styleFlags = ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? kBold : 0)
                               | ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? kItalic : 0);
            known.family = face->family_name;
            const juce::String style = face->style_name;
            known.fullName = known.family + " " + style;
            known.minHintedHeight = minHintedHeight;
            known.maxHintedHeight = maxHintedHeight;
            known.data = data;
            known.size = size;
            juce::Logger::writeToLog("Added FreeType family '" + known.family + "' with style '" + style + "'"
                                     + StyleSuffix(known.styleFlags));
            const juce::ScopedLock lock(facesLock);
            faces.add(known);
        }
        library->CloseFace(face);
        return 0;
    }

    juce::Typeface::Ptr createTypefaceForFont(const juce::Font& font)
    {
        const auto known = Find(font.getTypefaceName(), StyleFlagsOf(font));
        if (!known)
            return nullptr;
        const float height = font.getHeight();
        const bool hinted = height >= known->minHintedHeight && height <= known->maxHintedHeight;
        // Owned here until Load succeeds, so a failed face is deleted; release then passes it to
        // the reference-counted result.
        std::unique_ptr<FreeTypeFace> typeface(hinted ? new FreeTypeHintedFace(*known, height)
                                                      : new FreeTypeFace(*known));
        if (!typeface->Load())
            return nullptr;
        juce::Logger::writeToLog("Created FreeType face '" + known->fullName + "'"
                                 + (hinted ? " at hinted size " + juce::String(height, 2) : juce::String())
                                 + StyleSuffix(StyleFlagsOf(font)));
        return typeface.release();
    }

    JUCE_DECLARE_SINGLETON(FreeTypeFacesImplementation, false)

private:
    // Returns a copy, which stays valid once the lock is released. Both family and style must
    // match exactly, so a bold request never gets the regular face; of two equal entries the first
    // added wins.
    std::optional<KnownFace> Find(const juce::String& family, int styleFlags) const
    {
        const juce::ScopedLock lock(facesLock);
        for (const auto& known : faces)
            if (known.family == family && known.styleFlags == styleFlags)
                return known;
        return std::nullopt;
    }

    FreeTypeLibrary::Ptr library;
    juce::CriticalSection facesLock;
    juce::Array<KnownFace> faces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FreeTypeFacesImplementation)
};

JUCE_IMPLEMENT_SINGLETON(FreeTypeFacesImplementation)

} // namespace

int FreeTypeFaces::addFaceFromMemory(float minHintedHeight, float maxHintedHeight, const void* data, int size)
{
    return FreeTypeFacesImplementation::getInstance()->addFaceFromMemory(minHintedHeight, maxHintedHeight, data, size);
}

// Each successful call builds a new typeface and loads all its glyphs and kerning; nothing is
// cached here, so keep the result rather than asking again.
juce::Typeface::Ptr FreeTypeFaces::createTypefaceForFont(const juce::Font& font)
{
    return FreeTypeFacesImplementation::getInstance()->createTypefaceForFont(font);
}
