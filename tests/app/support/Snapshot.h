#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

/** A component painted into an ARGB image, with pixel probes. Each snapshot is
    also written to <build folder>/snapshots/<Class>-<case>.png for people to
    look at (characters other than letters, digits, '-' and '_' become '_' or
    go). Message thread. */
class Snapshot
{
public:
    /** Paints `component` with its children; Class is the component's own class name. */
    static Snapshot Take(juce::Component& component, const juce::String& caseName);
    /** The same with the class part of the file name given. */
    static Snapshot Take(juce::Component& component, const juce::String& className, const juce::String& caseName);
    /** Wraps an image drawn elsewhere and writes it as <className>-<caseName>.png. */
    static Snapshot Of(const juce::Image& image, const juce::String& className, const juce::String& caseName);

    /** The colour of one pixel (transparent black outside the image). */
    juce::Colour ColourAt(int x, int y) const;
    /** The distinct ARGB values inside `area` (clipped to the image). */
    std::set<juce::uint32> ColoursIn(juce::Rectangle<int> area) const;
    /** The smallest rectangle holding every pixel that differs from `background`;
        empty when there is none. */
    juce::Rectangle<int> DrawnBounds(juce::Colour background = juce::Colours::transparentBlack) const;
    /** How many pixels of `area` differ from `background`. */
    int CountDrawn(juce::Rectangle<int> area, juce::Colour background = juce::Colours::transparentBlack) const;

    const juce::Image& GetImage() const { return image; }
    /** Where the PNG went. */
    const juce::File& GetFile() const { return file; }

private:
    Snapshot(const juce::Image& picture, const juce::File& written) : image(picture), file(written) {}

    juce::Image image;
    juce::File file;
};

/** The class name of `object` without namespaces or template arguments. */
juce::String ClassNameOf(const std::type_info& type);
