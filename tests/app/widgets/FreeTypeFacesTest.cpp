/*
 * Checks the app's FreeType typefaces against FreeType itself, using the two embedded Open Sans
 * files. FreeTypeFile opens the same bytes independently, and the tests compare its outlines,
 * advances and kerning with what FreeTypeFaces, OutlineToPath and the kerning helpers return.
 * Outlines are compared as filled pixels, through Decompose, Fill and CountDifferent, so two paths
 * may be built differently as long as they cover the same area. Faces must be registered before a
 * typeface can be made; RegisteredFacesTest does that by constructing MyLookAndFeel, while
 * HostileDataTest starts with nothing registered and feeds in broken data.
 */
#include "app/resources/BinaryData.h"
#include "app/widgets/FreeTypeFaces.h"
#include "app/widgets/FreeTypeHelpers.h"
#include "app/widgets/MyLookAndFeel.h"
#include "tests/app/support/LogLines.h"
#include "tests/app/support/Snapshot.h"

#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

// An embedded font file and the style name that selects it. The pointer is not owned; it refers to
// data compiled into the program.
struct Face
{
    const char* label;
    const char* data;
    int size;
    const char* style; // juce::Font style
};

const Face kRegular{"regular", BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize, "Regular"};
const Face kBold{"bold", BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize, "Bold"};

/** FreeType opened by the test itself, to compare with. */
class FreeTypeFile
{
public:
    // Checks with EXPECT because ASSERT returns from the function, which a constructor does not
    // allow. FreeType does not copy the memory it is given, so the data must outlive the handle;
    // the embedded data does.
    explicit FreeTypeFile(const Face& face)
    {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(face.data), face.size, 0, &handle), 0);
        // The character lookups in the tests, such as FT_Get_Char_Index with 'A', need the Unicode
        // map to be selected.
        EXPECT_EQ(FT_Select_Charmap(handle, FT_ENCODING_UNICODE), 0);
    }
    // The face goes first: closing the library also destroys the faces that belong to it, and the
    // handle would then be dangling.
    ~FreeTypeFile()
    {
        FT_Done_Face(handle);
        FT_Done_FreeType(library);
    }
    FT_Face operator->() const { return handle; }
    FT_Face get() const { return handle; }

private:
    FT_Library library = nullptr;
    FT_Face handle = nullptr;
};

// Lets FreeType walk the outline and records the segments as a JUCE path, in the outline's own
// units and with y pointing up. This is the reference that the app's own conversion is measured
// against.
juce::Path Decompose(const FT_Outline& outline)
{
    juce::Path path;
    // Zeroing the struct leaves shift and delta at 0, so coordinates arrive unchanged.
    FT_Outline_Funcs funcs{};
    // FreeType takes plain function pointers, so the lambdas capture nothing and reach the path
    // through the user pointer. Returning 0 continues the walk; another value would abort it. No
    // explicit close is needed, as FreeType draws each contour back to its start.
    funcs.move_to = [](const FT_Vector* to, void* user) {
        static_cast<juce::Path*>(user)->startNewSubPath(static_cast<float>(to->x), static_cast<float>(to->y));
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<juce::Path*>(user)->lineTo(static_cast<float>(to->x), static_cast<float>(to->y));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        static_cast<juce::Path*>(user)->quadraticTo(static_cast<float>(c->x), static_cast<float>(c->y),
                                                    static_cast<float>(to->x), static_cast<float>(to->y));
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<juce::Path*>(user)->cubicTo(static_cast<float>(c1->x), static_cast<float>(c1->y),
                                                static_cast<float>(c2->x), static_cast<float>(c2->y),
                                                static_cast<float>(to->x), static_cast<float>(to->y));
        return 0;
    };
    // The cast is only there for the signature; decomposing does not modify the outline.
    EXPECT_EQ(FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &path), 0);
    return path;
}

/** The pixels of `path` filled at `transform`, into a 96 x 96 mask. */
juce::Image Fill(const juce::Path& path, const juce::AffineTransform& transform)
{
    // A single channel holds just the coverage, which is what CountDifferent reads back as alpha.
    // The image is cleared first, so unpainted pixels are 0.
    juce::Image image(juce::Image::SingleChannel, 96, 96, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.fillPath(path, transform);
    return image;
}

// Counts the pixels whose coverage differs by more than 8 of 255, which absorbs small
// anti-aliasing differences: 100 against 108 is equal, 100 against 109 is not. Both images must
// have the same size, as the loops follow the first one.
int CountDifferent(const juce::Image& a, const juce::Image& b)
{
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            different += std::abs(a.getPixelAt(x, y).getAlpha() - b.getPixelAt(x, y).getAlpha()) > 8 ? 1 : 0;
    return different;
}

// The base of the fixtures here. JUCE is started before the log capture and shut down after it, as
// members are destroyed in reverse order.
class FreeTypeTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    LogLines log;
};

class RegisteredFacesTest : public FreeTypeTest
{
protected:
    // Being a member of the derived class, it is constructed after the log capture, so the two
    // registration lines are recorded. Tests that count log lines rely on those two being there.
    MyLookAndFeel lookAndFeel; // registers both faces, hinted at 16

    // Asks FreeTypeFaces directly, without the look-and-feel's fallback, so a null result means
    // that no registered face matched.
    static juce::Typeface::Ptr Make(const Face& face, float height)
    {
        return FreeTypeFaces::createTypefaceForFont(juce::Font("Open Sans", face.style, height));
    }
};

TEST_F(RegisteredFacesTest, RegistrationIsLogged)
{
    EXPECT_EQ(log.Get(), juce::StringArray("Added FreeType family 'Open Sans' with style 'Regular'",
                                           "Added FreeType family 'Open Sans' with style 'Bold' as bold"));
}

TEST_F(RegisteredFacesTest, OnlyHeight16IsHinted)
{
    struct
    {
        const Face& face;
        float height;
        const char* logged;
    } const cases[] = {
        {kRegular, 16.0f, "Created FreeType face 'Open Sans Regular' at hinted size 16.00"},
        {kRegular, 15.9f, "Created FreeType face 'Open Sans Regular'"},
        {kRegular, 16.1f, "Created FreeType face 'Open Sans Regular'"},
        {kBold, 16.0f, "Created FreeType face 'Open Sans Bold' at hinted size 16.00 as bold"},
        {kBold, 0.5f, "Created FreeType face 'Open Sans Bold' as bold"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logged);
        const auto typeface = Make(c.face, c.height);
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(log.Get()[log.Get().size() - 1], c.logged);
        EXPECT_EQ(typeface->getName(), "Open Sans");
        // An exact comparison works here because 16 has an exact float value and the cases hold
        // literals.
        const bool hinted = c.height == 16.0f;
        EXPECT_TRUE(typeface->isSuitableForFont(juce::Font("Open Sans", c.face.style, c.height)));
        EXPECT_EQ(typeface->isSuitableForFont(juce::Font("Open Sans", c.face.style, 16.0f)), hinted);
        // A hinted typeface serves its own height only. An unhinted one scales freely, so even the
        // one made at 0.5 suits 15.9, yet it must refuse 16 and leave that height to the hinted
        // face.
        EXPECT_EQ(typeface->isSuitableForFont(juce::Font("Open Sans", c.face.style, 15.9f)), !hinted);
    }
}

TEST_F(RegisteredFacesTest, BoldItalicAndOtherFamiliesFindNoFace)
{
    EXPECT_EQ(FreeTypeFaces::createTypefaceForFont(juce::Font("Open Sans", 16.0f, juce::Font::bold | juce::Font::italic)),
              nullptr);
    EXPECT_EQ(FreeTypeFaces::createTypefaceForFont(juce::Font("Open Sans", 16.0f, juce::Font::italic)), nullptr);
    EXPECT_EQ(FreeTypeFaces::createTypefaceForFont(juce::Font("DejaVu Sans", 16.0f, juce::Font::plain)), nullptr);
    // A failed lookup writes nothing to the log, so the count stays at the two registrations.
    EXPECT_EQ(log.Get().size(), 2); // the two registrations only
    // The look-and-feel then hands out the framework's own typeface.
    EXPECT_NE(lookAndFeel.getTypefaceForFont(juce::Font("Open Sans", 16.0f, juce::Font::bold | juce::Font::italic)),
              nullptr);
    EXPECT_EQ(log.Get().size(), 2);
}

TEST_F(RegisteredFacesTest, AscentAndPointsFactorFollowTheBoundingBox)
{
    FreeTypeFile file(kRegular);
    // Heights are normalised by the bounding box of the whole face, yMax - yMin, and not by
    // ascender minus descender.
    const float box = static_cast<float>(file->bbox.yMax - file->bbox.yMin);
    const auto typeface = Make(kRegular, 20.0f);
    EXPECT_FLOAT_EQ(typeface->getAscent(), static_cast<float>(file->bbox.yMax) / box);
    EXPECT_FLOAT_EQ(typeface->getHeightToPointsFactor(),
                    1.0f / (static_cast<float>(file->units_per_EM) / box * 1.0059625f));
}

TEST_F(RegisteredFacesTest, AVIsKerned)
{
    // At the hinted size FreeType damps kerning below 25 pixels per em, to 0 for "AV".
    for (const Face* face : {&kRegular, &kBold})
    {
        SCOPED_TRACE(face->label);
        const auto typeface = Make(*face, 20.0f);
        EXPECT_LT(typeface->getStringWidth("AV"), typeface->getStringWidth("A") + typeface->getStringWidth("V"));
        // The control for the check above: a pair without kerning is exactly two advances wide, so
        // the shorter "AV" comes from the pair and not from rounding.
        EXPECT_FLOAT_EQ(typeface->getStringWidth("HH"), 2.0f * typeface->getStringWidth("H"));
    }
    FreeTypeFile file(kRegular);
    FT_Vector av{};
    ASSERT_EQ(FT_Get_Kerning(file.get(), FT_Get_Char_Index(file.get(), 'A'), FT_Get_Char_Index(file.get(), 'V'),
                             FT_KERNING_UNSCALED, &av),
              0);
    // Kerning is divided by ascender minus descender, whereas the outlines and advances in
    // MatchFreeTypesDecomposition are divided by the units per em. The two scales are therefore
    // not interchangeable.
    const float kerningScale = static_cast<float>(file->units_per_EM)
                               / static_cast<float>(file->bbox.yMax - file->bbox.yMin) * 1.0059625f
                               / static_cast<float>(file->ascender - file->descender);
    const auto typeface = Make(kRegular, 20.0f);
    // Subtracting the two single widths cancels the advances and leaves the kerning amount alone.
    EXPECT_NEAR(typeface->getStringWidth("AV") - typeface->getStringWidth("A") - typeface->getStringWidth("V"),
                static_cast<float>(av.x) * kerningScale, 1e-6f);
}

TEST_F(RegisteredFacesTest, TypefacesAreMadeOnSeveralThreadsAtOnce)
{
    // The framework makes typefaces wherever text is first measured.
    constexpr int kThreads = 4;
    // Atomic because the threads count at the same time. Failures are counted here and checked
    // once on the main thread.
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            // The thread number picks the combination: 0 is regular at 16, 1 bold at 16, 2 regular
            // at 20 and 3 bold at 20. Hinted and unhinted faces are thus requested side by side,
            // twice per thread, which makes 8 typefaces.
            for (int round = 0; round < 2; ++round)
                if (Make(t % 2 == 0 ? kRegular : kBold, t < 2 ? 16.0f : 20.0f) != nullptr)
                    ++made;
        });
    // The threads must be joined before the count is read, and before the vector goes, since
    // destroying a joinable thread terminates the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(made.load(), 2 * kThreads);
}

// Every character of the face: our glyph path fills the same pixels as
// FreeType's own decomposition of the glyph, and advances as FreeType says.
struct GlyphCase
{
    const Face* face;
    bool hinted;
};

// Adds the parameter to the registering fixture, so both faces are registered afresh for each
// combination.
class GlyphsTest : public RegisteredFacesTest, public ::testing::WithParamInterface<GlyphCase>
{
};

TEST_P(GlyphsTest, MatchFreeTypesDecomposition)
{
    const auto& [face, hinted] = GetParam();
    FreeTypeFile file(*face);
    const float height = hinted ? 16.0f : 20.0f;
    const float em = static_cast<float>(file->units_per_EM);
    // From font units to a font of height 1. The em cancels out, leaving 1.0059625 over the height
    // of the bounding box.
    float scale = em / static_cast<float>(file->bbox.yMax - file->bbox.yMin) * 1.0059625f / em;
    FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP;
    if (hinted)
    {
        // The size is in 64ths of a point, rounded: 64 * 0.854 * 16 = 874.5 becomes 874. At 72 dpi
        // a point is a pixel, so the em is about 13.66 pixels.
        const auto size = static_cast<FT_F26Dot6>(64.0f * 0.854f * height + 0.5f);
        ASSERT_EQ(FT_Set_Char_Size(file.get(), size, size, 72, 72), 0);
        // Hinted outlines are in 64ths of a pixel, so this divides by 64 and then by the height, 1
        // / 1024 in all, to reach the same unit height as the unhinted case.
        scale = 1.0f / (64.0f * height);
        // The reference must be loaded with the automatic hinter too; another hinter would move
        // the points and the pixels would differ.
        flags = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT;
    }
    const auto typeface = Make(*face, height);
    ASSERT_NE(typeface, nullptr);
    // Unit height 64 pixels, baseline at 70.
    const auto place = juce::AffineTransform::scale(64.0f).translated(16.0f, 70.0f);

    int characters = 0;
    FT_UInt glyph = 0;
    // FreeType reports the end of the character map by setting the glyph index to 0, which also
    // covers an empty map.
    for (FT_ULong ch = FT_Get_First_Char(file.get(), &glyph); glyph != 0; ch = FT_Get_Next_Char(file.get(), ch, &glyph))
    {
        SCOPED_TRACE("character " + juce::String::toHexString(static_cast<int>(ch)));
        ASSERT_EQ(FT_Load_Glyph(file.get(), glyph, flags), 0);
        // The glyph slot is overwritten by the next load, so the outline is copied into a path at
        // once.
        juce::Path expected = Decompose(file->glyph->outline);
        // The negative factor flips y: FreeType's axis points up, JUCE's down.
        expected.applyTransform(juce::AffineTransform::scale(scale, -scale));
        juce::Path ours;
        ASSERT_TRUE(typeface->getOutlineForGlyph(static_cast<int>(ch), ours));
        EXPECT_EQ(CountDifferent(Fill(ours, place), Fill(expected, place)), 0);
        // A one-character string has no pair to kern, so its width is the bare advance. The
        // advance is in the same units as the outline, and one scale fits both.
        EXPECT_NEAR(typeface->getStringWidth(juce::String::charToString(static_cast<juce::juce_wchar>(ch))),
                    static_cast<float>(file->glyph->metrics.horiAdvance) * scale, 1e-6f);
        ++characters;
    }
    // Guards against a loop that ends early and passes after comparing few or no glyphs.
    EXPECT_GT(characters, 800);
}

INSTANTIATE_TEST_SUITE_P(BothFaces, GlyphsTest,
                         ::testing::Values(GlyphCase{&kRegular, false}, GlyphCase{&kBold, false},
                                           GlyphCase{&kRegular, true}, GlyphCase{&kBold, true}),
                         [](const ::testing::TestParamInfo<GlyphCase>& param) {
                             // Builds names such as regularUnhinted and boldHinted16. They must be
                             // unique and free of spaces, as googletest uses them in the test
                             // name.
                             return std::string(param.param.face->label) + (param.param.hinted ? "Hinted16" : "Unhinted");
                         });

// Two ways of collecting kerning pairs must agree: KerningByWalk and KerningFromTable. Both are
// run on the same open face, with unscaled amounts and with amounts at the hinted size.
TEST(FreeTypeKerningTest, TablePairsAreTheWalksPairs)
{
    for (const Face* face : {&kRegular, &kBold})
        for (const bool hinted : {false, true})
        {
            SCOPED_TRACE(juce::String(face->label) + (hinted ? " hinted" : " unscaled"));
            FreeTypeFile file(*face);
            if (hinted)
            {
                // 874 is the size that the glyph test computes for height 16. Default kerning
                // depends on the size set on the face, so it has to be set before the pairs are
                // collected.
                ASSERT_EQ(FT_Set_Char_Size(file.get(), 874, 874, 72, 72), 0);
            }
            const FT_UInt mode = hinted ? FT_KERNING_DEFAULT : FT_KERNING_UNSCALED;
            const auto walked = KerningByWalk(file.get(), mode);
            const auto listed = KerningFromTable(file.get(), mode);
            // The result is optional and is dereferenced from here on, so the test must stop if it
            // is empty.
            ASSERT_TRUE(listed.has_value());
            ASSERT_EQ(listed->size(), walked.size());
            // Without this, two empty lists would count as agreement.
            EXPECT_GT(walked.size(), 100u);
            for (size_t i = 0; i < walked.size(); ++i)
            {
                // Entries are compared by position, so both functions must also deliver the pairs
                // in the same order.
                ASSERT_EQ((*listed)[i].left, walked[i].left) << i;
                ASSERT_EQ((*listed)[i].right, walked[i].right) << i;
                ASSERT_EQ((*listed)[i].amount, walked[i].amount) << i;
            }
        }
}

// Hand-made outlines: our conversion against FreeType's, and malformed contours.
struct OutlineCase
{
    const char* label;
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    // Holds the index of each contour's last point, not a count: {2, 5} splits six points into 0
    // to 2 and 3 to 5.
    std::vector<short> contours;
    bool wellFormed;
};

constexpr char kOn = FT_CURVE_TAG_ON;
constexpr char kConic = FT_CURVE_TAG_CONIC;
constexpr char kCubic = FT_CURVE_TAG_CUBIC;

// The well-formed rows cover the possible starts. "Conic first, last on" begins at the last point;
// "all conic" has no point on the curve and begins midway between the last and the first, at (60,
// 20). The malformed rows break one rule each: a contour may not begin with a cubic control point,
// cubic control points come in pairs, an end index must lie within the points, and end indexes
// must rise.
const OutlineCase kOutlines[] = {
    {"square", {{0, 0}, {0, 80}, {80, 80}, {80, 0}}, {kOn, kOn, kOn, kOn}, {3}, true},
    {"conic first, last on", {{40, 0}, {0, 0}, {0, 80}, {80, 80}}, {kConic, kOn, kConic, kOn}, {3}, true},
    {"all conic", {{40, 0}, {0, 40}, {40, 80}, {80, 40}}, {kConic, kConic, kConic, kConic}, {3}, true},
    {"cubic segment and cubic close",
     {{0, 0}, {0, 40}, {40, 80}, {80, 80}, {80, 40}, {40, 0}},
     {kOn, kCubic, kCubic, kOn, kCubic, kCubic},
     {5},
     true},
    {"two contours", {{0, 0}, {0, 30}, {30, 30}, {50, 50}, {50, 80}, {80, 80}}, {kOn, kOn, kOn, kOn, kOn, kOn}, {2, 5},
     true},
    {"cubic first", {{0, 0}, {0, 80}, {80, 80}}, {kCubic, kOn, kOn}, {2}, false},
    {"lone cubic", {{0, 0}, {0, 80}, {80, 80}}, {kOn, kCubic, kOn}, {2}, false},
    {"contour past the points", {{0, 0}, {0, 80}, {80, 80}}, {kOn, kOn, kOn}, {5}, false},
    {"contour ends going back", {{0, 0}, {0, 80}, {80, 80}, {80, 0}}, {kOn, kOn, kOn, kOn}, {3, 1}, false},
};

TEST(FreeTypeOutlineTest, ContoursConvertLikeFreeTypes)
{
    for (const auto& c : kOutlines)
    {
        SCOPED_TRACE(c.label);
        // FT_Outline holds non-const pointers, so it gets copies of the constant table. They live
        // until the end of the iteration, as the outline only refers to them.
        auto points = c.points;
        auto tags = c.tags;
        auto contours = c.contours;
        FT_Outline outline{};
        outline.n_points = static_cast<short>(points.size());
        outline.n_contours = static_cast<short>(contours.size());
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = contours.data();
        juce::Path ours;
        EXPECT_EQ(OutlineToPath(outline, ours), c.wellFormed);
        // For a malformed outline only the false result is checked. The path is not looked at, and
        // Decompose is not called because it expects FreeType to succeed.
        if (!c.wellFormed)
            continue;
        // Shifts the 0 to 80 coordinates to 8 to 88, so the shapes lie wholly inside the 96-pixel
        // mask.
        const auto place = juce::AffineTransform::translation(8.0f, 8.0f);
        EXPECT_EQ(CountDifferent(Fill(ours, place), Fill(Decompose(outline), place)), 0);
        // Makes sure that the match above was not between two blank images; the square alone
        // covers 80 * 80 = 6400 pixels.
        EXPECT_GT(Snapshot::Of(Fill(ours, place), "OutlineToPath", c.label)
                      .CountDrawn({0, 0, 96, 96}, juce::Colours::black),
                  400);
    }
}

// Face data that FreeType cannot open registers nothing.
class HostileDataTest : public FreeTypeTest
{
};

TEST_F(HostileDataTest, BadFaceDataRegistersNothing)
{
    const juce::MemoryBlock notAFont(4096, true);
    juce::MemoryBlock garbage(4096);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    // Twelve real header bytes followed by four bytes of FF: the start looks like a font, but the
    // table directory that should follow is not there.
    juce::MemoryBlock badTableDirectory(BinaryData::OpenSansRegular_ttf, 12);
    badTableDirectory.append("\xFF\xFF\xFF\xFF", 4);

    // The cases go from no data at all, through sizes of 0 and -1 with a valid pointer, to real
    // font data cut at different depths and blocks that are not fonts.
    struct
    {
        const char* label;
        const void* data;
        int size;
    } const cases[] = {
        {"no data", nullptr, 0},
        {"empty", BinaryData::OpenSansRegular_ttf, 0},
        {"negative size", BinaryData::OpenSansRegular_ttf, -1},
        {"header only", BinaryData::OpenSansRegular_ttf, 12},
        {"cut in its table directory", BinaryData::OpenSansRegular_ttf, 100},
        {"cut at 1000 bytes", BinaryData::OpenSansRegular_ttf, 1000},
        {"zeros", notAFont.getData(), 4096},
        {"pattern", garbage.getData(), 4096},
        {"table directory beyond the data", badTableDirectory.getData(), static_cast<int>(badTableDirectory.getSize())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The return value is an error code: 0 means registered, anything else a failure.
        EXPECT_NE(FreeTypeFaces::addFaceFromMemory(16.0f, 16.0f, c.data, c.size), 0);
    }
    // Checked after all the bad cases, so a face left half registered by one of them would be
    // found here. This fixture has no MyLookAndFeel, which would have registered Open Sans itself.
    EXPECT_EQ(FreeTypeFaces::createTypefaceForFont(juce::Font("Open Sans", 20.0f, juce::Font::plain)), nullptr);
    // Rejected data is reported by the return value alone and leaves no log line.
    EXPECT_TRUE(log.Get().isEmpty());

    // A good face still registers afterwards.
    EXPECT_EQ(FreeTypeFaces::addFaceFromMemory(16.0f, 16.0f, BinaryData::OpenSansRegular_ttf,
                                               BinaryData::OpenSansRegular_ttfSize),
              0);
    EXPECT_NE(FreeTypeFaces::createTypefaceForFont(juce::Font("Open Sans", 20.0f, juce::Font::plain)), nullptr);
}

} // namespace
