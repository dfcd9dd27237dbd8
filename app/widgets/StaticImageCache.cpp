#include "app/widgets/StaticImageCache.h"

#include "net/types/Contract.h"

#include <algorithm>

namespace
{

/** Whether any pixel of `tile` differs from transparent black. */
bool AnyDrawn(const juce::Image::BitmapData& pixels, juce::Rectangle<int> tile)
{
    for (int y = tile.getY(); y < tile.getBottom(); ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*>(pixels.getPixelPointer(tile.getX(), y));
        for (int x = 0; x < tile.getWidth(); ++x)
            if (row[x].getNativeARGB() != 0)
                return true;
    }
    return false;
}

/** Leaves out of `g`'s clip, offset by `delta`, the parts of `clip` (in
    `component`'s coordinates) under which JUCE does not paint `component`. */
void ExcludeObscured(const juce::Component& component, juce::Graphics& g, juce::Rectangle<int> clip,
                     juce::Point<int> delta)
{
    for (int i = component.getNumChildComponents(); --i >= 0;)
    {
        const auto& child = *component.getChildComponent(i);
        if (!child.isVisible() || child.isTransformed())
            continue;
        const auto area = clip.getIntersection(child.getBounds());
        if (area.isEmpty())
            continue;
        if (child.isOpaque() && child.getAlpha() == 1.0f)
            g.excludeClipRegion(area + delta);
        else
            ExcludeObscured(child, g, area - child.getPosition(), child.getPosition() + delta);
    }
}

bool SameRectangles(const juce::RectangleList<int>& a, const juce::RectangleList<int>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

StaticImageCache& StaticImageCache::Install(juce::Component& owner)
{
    auto* cache = new StaticImageCache(owner, std::nullopt);
    owner.setCachedComponentImage(cache);
    return *cache;
}

StaticImageCache& StaticImageCache::Install(juce::Component& owner, juce::Colour backdrop)
{
    MORVIK_ASSERT(backdrop.isOpaque());
    owner.setOpaque(true);
    auto* cache = new StaticImageCache(owner, backdrop);
    owner.setCachedComponentImage(cache);
    return *cache;
}

StaticImageCache::StaticImageCache(juce::Component& component, std::optional<juce::Colour> colour)
    : owner(component), backdrop(colour)
{
}

void StaticImageCache::FillBackdrop(juce::Graphics& g) const
{
    juce::Graphics::ScopedSaveState state(g);
    ExcludeObscured(owner, g, g.getClipBounds(), {});
    g.setColour(*backdrop);
    g.fillAll();
}

void StaticImageCache::AddLive(juce::Component& descendant)
{
    MORVIK_ASSERT(owner.isParentOf(&descendant));
    live.emplace_back(&descendant);
    owner.repaint();
}

std::optional<juce::Rectangle<int>> StaticImageCache::LiveArea(const juce::Component* component) const
{
    if (component == nullptr)
        return std::nullopt;
    auto* c = component;
    while (c != nullptr && c != &owner && c->isVisible() && !c->isTransformed())
        c = c->getParentComponent();
    if (c != &owner)
        return std::nullopt;
    return owner.getLocalArea(component, juce::Rectangle<int>(component->getWidth(), component->getHeight()))
        .getIntersection(owner.getLocalBounds());
}

juce::RectangleList<int> StaticImageCache::GetLiveArea() const
{
    juce::RectangleList<int> area;
    for (const auto& component : live)
        if (const auto shown = LiveArea(component.getComponent()))
            area.add(*shown);
    return area;
}

bool StaticImageCache::IsInOneLiveArea(juce::Rectangle<int> area) const
{
    if (area.isEmpty())
        return false;
    for (const auto& component : live)
        if (const auto shown = LiveArea(component.getComponent()); shown && shown->contains(area))
            return true;
    return false;
}

void StaticImageCache::paint(juce::Graphics& g)
{
    // As the plain cache does: an image of the physical pixels.
    scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto imageBounds = bounds * scale;
    if (image.isNull() || image.getBounds() != imageBounds)
    {
        const bool layer = backdrop || !owner.isOpaque();
        image = juce::Image(layer ? juce::Image::ARGB : juce::Image::RGB, std::max(1, imageBounds.getWidth()),
                            std::max(1, imageBounds.getHeight()), layer);
        composite = backdrop ? juce::Image(juce::Image::RGB, image.getWidth(), image.getHeight(), true) : juce::Image();
        validArea.clear();
        tileColumns = (image.getWidth() + kTile - 1) / kTile;
        drawnTiles.assign(static_cast<size_t>(tileColumns * ((image.getHeight() + kTile - 1) / kTile)), 0);
        imageAreaStale = true;
    }

    const auto liveArea = GetLiveArea();
    // What was let through while live, and is live no more, is stale.
    auto stale = skipped;
    if (stale.subtract(liveArea))
    {
        validArea.subtract(stale);
        skipped.clipTo(liveArea);
    }
    if (!validArea.containsRectangle(bounds))
        Render(bounds);
    if (imageAreaStale || !SameRectangles(liveArea, imageAreaLive))
        UpdateImageArea(liveArea);

    const auto clip = g.getClipBounds();
    g.setColour(juce::Colours::black.withAlpha(owner.getAlpha()));
    const auto whole = juce::AffineTransform::scale(
        static_cast<float>(bounds.getWidth()) / static_cast<float>(imageBounds.getWidth()),
        static_cast<float>(bounds.getHeight()) / static_cast<float>(imageBounds.getHeight()));
    if (backdrop)
    {
        // One copy, the live areas then painted afresh; none when only they repaint.
        juce::RectangleList<int> rest(clip);
        rest.subtract(liveArea);
        if (std::any_of(rest.begin(), rest.end(), [&](const auto& part) { return g.clipRegionIntersects(part); }))
            g.drawImageTransformed(composite, whole, false);
    }
    else if (owner.isOpaque())
        g.drawImageTransformed(image, whole, false); // the live areas are painted afresh over it
    else if (scale == 1.0f)
    {
        for (const auto& part : imageArea)
        {
            const auto piece = part.getIntersection(clip);
            if (!piece.isEmpty() && g.clipRegionIntersects(piece))
                g.drawImageAt(image.getClippedImage(piece), piece.getX(), piece.getY());
        }
    }
    else
    {
        juce::Graphics::ScopedSaveState state(g);
        for (const auto& area : liveArea)
            g.excludeClipRegion(area);
        g.drawImageTransformed(image, whole, false);
    }

    for (const auto& area : liveArea)
        PaintLive(g, area.getIntersection(clip));
}

void StaticImageCache::PaintLive(juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.isEmpty() || !g.clipRegionIntersects(area))
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(area);
    if (owner.isOpaque())
    {
        // Back to what the window holds before any paint: nothing of the
        // image may show through.
        auto& context = g.getInternalContext();
        context.setFill(juce::Colours::transparentBlack);
        context.fillRect(area, true);
        if (backdrop)
            FillBackdrop(g);
    }
    owner.paintEntireComponent(g, false);
}

void StaticImageCache::Render(juce::Rectangle<int> bounds)
{
    juce::RectangleList<int> redrawn(bounds);
    redrawn.subtract(validArea);
    {
        juce::Graphics imageGraphics(image);
        auto& context = imageGraphics.getInternalContext();
        context.addTransform(juce::AffineTransform::scale(scale));
        for (const auto& area : validArea)
            context.excludeClipRectangle(area);
        if (image.hasAlphaChannel())
        {
            context.setFill(juce::Colours::transparentBlack);
            context.fillRect(bounds, true);
            context.setFill(juce::Colours::black);
        }
        owner.paintEntireComponent(imageGraphics, true);
    }
    if (backdrop)
    {
        // The layer over the backdrop, as the window would blend it; black
        // where the backdrop is left out, as the window shows where nothing paints.
        juce::Graphics compositeGraphics(composite);
        juce::RectangleList<int> physical;
        for (const auto& area : redrawn)
            physical.add(area * scale);
        compositeGraphics.reduceClipRegion(physical);
        compositeGraphics.fillAll(juce::Colours::black);
        {
            juce::Graphics::ScopedSaveState state(compositeGraphics);
            compositeGraphics.addTransform(juce::AffineTransform::scale(scale));
            FillBackdrop(compositeGraphics);
        }
        compositeGraphics.drawImageAt(image, 0, 0);
    }
    validArea = bounds;
    MarkDrawnTiles(redrawn.getBounds());
}

void StaticImageCache::MarkDrawnTiles(juce::Rectangle<int> area)
{
    imageAreaStale = true;
    if (scale != 1.0f)
        return; // the whole image is drawn
    area = area.getIntersection(image.getBounds());
    const bool opaque = !image.hasAlphaChannel();
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int row = area.getY() / kTile; row * kTile < area.getBottom(); ++row)
        for (int column = area.getX() / kTile; column * kTile < area.getRight(); ++column)
        {
            const auto tile = juce::Rectangle<int>(column * kTile, row * kTile, kTile, kTile)
                                  .getIntersection(image.getBounds());
            drawnTiles[static_cast<size_t>(row * tileColumns + column)] = opaque || AnyDrawn(pixels, tile);
        }
}

void StaticImageCache::UpdateImageArea(const juce::RectangleList<int>& liveArea)
{
    imageArea.clear();
    imageAreaLive = liveArea;
    imageAreaStale = false;
    if (owner.isOpaque() || scale != 1.0f)
    {
        imageArea.add(owner.getLocalBounds());
        if (!owner.isOpaque())
            imageArea.subtract(liveArea);
        return;
    }
    // Runs of drawn tiles per row; a run under one of the same columns extends it.
    std::vector<juce::Rectangle<int>> parts;
    std::vector<size_t> above, here;
    const int rows = static_cast<int>(drawnTiles.size()) / std::max(tileColumns, 1);
    const auto drawn = [&](int row, int column) { return drawnTiles[static_cast<size_t>(row * tileColumns + column)] != 0; };
    for (int row = 0; row < rows; ++row)
    {
        here.clear();
        for (int column = 0; column < tileColumns;)
        {
            if (!drawn(row, column))
            {
                ++column;
                continue;
            }
            const int first = column;
            while (column < tileColumns && drawn(row, column))
                ++column;
            const juce::Rectangle<int> run(first * kTile, row * kTile, (column - first) * kTile, kTile);
            const auto same = std::find_if(above.begin(), above.end(), [&](size_t i) {
                return parts[i].getX() == run.getX() && parts[i].getWidth() == run.getWidth();
            });
            if (same != above.end())
            {
                parts[*same].setHeight(parts[*same].getHeight() + kTile);
                here.push_back(*same);
            }
            else
            {
                here.push_back(parts.size());
                parts.push_back(run);
            }
        }
        std::swap(above, here);
    }
    for (const auto& part : parts)
        imageArea.addWithoutMerging(part.getIntersection(image.getBounds()));
    imageArea.subtract(liveArea);
}

bool StaticImageCache::invalidateAll()
{
    validArea.clear();
    skipped.clear();
    return true;
}

bool StaticImageCache::invalidate(const juce::Rectangle<int>& area)
{
    // A live descendant repaints itself, or a part of itself, at 20 Hz.
    if (IsInOneLiveArea(area))
        skipped.add(area);
    else
        validArea.subtract(area);
    return true;
}

void StaticImageCache::releaseResources()
{
    image = juce::Image();
    composite = juce::Image();
    validArea.clear();
    skipped.clear();
    drawnTiles.clear();
    imageAreaStale = true;
}
