#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

/** A component's cached image, as setBufferedToImage(true) makes it, with two
    savings and the same pixels. Only the parts of the image that hold drawn
    pixels are drawn from it (blending a transparent pixel changes nothing).
    And "live" descendants, which repaint often (the meters), leave the image
    valid: their areas are painted directly, with everything of the component
    that lies there, on every paint. Owned by its component; message thread.

    With a backdrop the component is cached as lying on that plain colour: one
    opaque image, which is copied rather than blended. */
class StaticImageCache : public juce::CachedComponentImage
{
public:
    /** Puts a new cache on `owner`, replacing any it had, and returns it (the
        component owns it). */
    static StaticImageCache& Install(juce::Component& owner);
    /** The same on `backdrop`, the colour the parent paints under the whole
        owner; the owner becomes opaque. The backdrop is left out, as a parent's
        paint is, under the opaque descendants (see FillBackdrop). */
    static StaticImageCache& Install(juce::Component& owner, juce::Colour backdrop);

    /** Paints `descendant` (a child of the owner, or deeper) directly from now
        on while it shows. Not owned; one that is deleted is skipped. */
    void AddLive(juce::Component& descendant);

    /** The areas, in the owner's coordinates, of the live descendants that
        show (visible up to the owner, untransformed), clipped to the owner. */
    juce::RectangleList<int> GetLiveArea() const;
    /** What paints draw from the image: the drawn parts without the live
        areas; without the live areas at a scale other than 1; all of it for an
        opaque owner, whose live areas are painted afresh over it. */
    const juce::RectangleList<int>& GetImageArea() const noexcept { return imageArea; }

    void paint(juce::Graphics& g) override;
    bool invalidateAll() override;
    /** A repaint that lies in the live areas leaves the image valid. */
    bool invalidate(const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    /** Tiles of this many pixels are drawn whole when any of their pixels is drawn. */
    static constexpr int kTile = 16;

    StaticImageCache(juce::Component& owner, std::optional<juce::Colour> backdrop);

    /** Fills the clip with the backdrop except under the descendants that leave
        their parents' paint out: visible, untransformed, opaque ones at full
        alpha, looked for through the others (JUCE's rule for parents). */
    void FillBackdrop(juce::Graphics& g) const;
    /** The area of `component` in the owner's coordinates while it shows there. */
    std::optional<juce::Rectangle<int>> LiveArea(const juce::Component* component) const;
    bool IsInOneLiveArea(juce::Rectangle<int> area) const;
    void Render(juce::Rectangle<int> bounds);
    /** Paints the owner in `area` (its coordinates) of a live descendant afresh. */
    void PaintLive(juce::Graphics& g, juce::Rectangle<int> area);
    void MarkDrawnTiles(juce::Rectangle<int> area);
    void UpdateImageArea(const juce::RectangleList<int>& live);

    juce::Component& owner;
    const std::optional<juce::Colour> backdrop;
    std::vector<juce::Component::SafePointer<juce::Component>> live;
    /** The owner painted on transparent black, as the plain cache holds it. */
    juce::Image image;
    /** With a backdrop: the image over it, ready to be copied. */
    juce::Image composite;
    float scale = 1.0f;
    juce::RectangleList<int> validArea;
    /** Repaints let through in live areas: stale in the image once no longer live. */
    juce::RectangleList<int> skipped;
    /** One byte per tile of the image: any pixel drawn. */
    std::vector<uint8_t> drawnTiles;
    int tileColumns = 0;
    juce::RectangleList<int> imageArea;
    juce::RectangleList<int> imageAreaLive;
    bool imageAreaStale = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StaticImageCache)
};
