/*
 * Renders components into memory, saves the picture as a PNG and answers questions about its
 * pixels. Both Take overloads end in Of, which writes the file and pairs it with the image. The
 * probes read the image in memory, and a failed write is a non-fatal test failure, so they can
 * still run after one.
 */
#include "tests/app/support/Snapshot.h"

#include <cxxabi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

// The class "PushButton" with the case "on, 50%" gives PushButton-on__50.png: comma and space
// become '_', '%' goes. Labels that reduce to the same name overwrite each other's file.
juce::File WritePng(const juce::Image& image, const juce::String& className, const juce::String& caseName)
{
    const juce::File folder(MORVIK_SNAPSHOT_FOLDER);
    EXPECT_TRUE(folder.createDirectory().wasOk()) << folder.getFullPathName();
    // Letters, digits, '-' and '_' only, so that case labels can be used as they are.
    auto name = (className + "-" + caseName).replaceCharacters(" ,:/\\", "_____");
    name = name.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile(); // a file stream appends
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    EXPECT_TRUE(stream.openedOk() && png.writeImageToStream(image, stream)) << file.getFullPathName();
    return file;
}

} // namespace

juce::String ClassNameOf(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. On failure
    // the mangled name is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
    juce::String name = status == 0 && demangled != nullptr ? juce::String(demangled.get()) : juce::String(type.name());
    // Template arguments are cut first because they may hold "::" themselves: a::Box<b::C> becomes
    // a::Box and then Box, where the other order would leave C>.
    name = name.upToFirstOccurrenceOf("<", false, false);
    return name.fromLastOccurrenceOf("::", false, false);
}

Snapshot Snapshot::Take(juce::Component& component, const juce::String& caseName)
{
    // typeid of a reference to a polymorphic object gives its run-time class, not juce::Component.
    return Take(component, ClassNameOf(typeid(component)), caseName);
}

Snapshot Snapshot::Take(juce::Component& component, const juce::String& className, const juce::String& caseName)
{
    // At least one pixel each way, so that a component without a size still gives a valid image.
    juce::Image image(juce::Image::ARGB, std::max(1, component.getWidth()), std::max(1, component.getHeight()), true,
                      juce::SoftwareImageType());
    {
        // The scope ends the drawing context before the image is written or read.
        juce::Graphics g(image);
        component.paintEntireComponent(g, true);
    }
    return Of(image, className, caseName);
}

Snapshot Snapshot::Of(const juce::Image& image, const juce::String& className, const juce::String& caseName)
{
    return Snapshot(image, WritePng(image, className, caseName));
}

juce::Colour Snapshot::ColourAt(int x, int y) const
{
    return image.getBounds().contains(x, y) ? image.getPixelAt(x, y) : juce::Colours::transparentBlack;
}

std::set<juce::uint32> Snapshot::ColoursIn(juce::Rectangle<int> area) const
{
    std::set<juce::uint32> colours;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours;
}

juce::Rectangle<int> Snapshot::DrawnBounds(juce::Colour background) const
{
    // The limits start inside out, so the first differing pixel sets all four; right stays -1 when
    // there is none.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getARGB() != background.getARGB())
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    // A rectangle ends one past its last pixel: a single pixel at (3, 4) has left and right 3, and
    // gives width 1.
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right + 1, bottom + 1);
}

int Snapshot::CountDrawn(juce::Rectangle<int> area, juce::Colour background) const
{
    int count = 0;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            count += image.getPixelAt(x, y).getARGB() != background.getARGB() ? 1 : 0;
    return count;
}
