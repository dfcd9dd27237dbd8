/*
 * Turns the recorder's drive listing into rows, and taps and slides on them into calls to the
 * model and the host. The model's callbacks drive it: a changed listing runs Rebuild, which under
 * the model's lock derives the path, makes new rows and remembers what it showed, while a status
 * report with the same entries and recorder only updates which rows are enabled. Rebuild deletes
 * the old rows, so row code that has called the host or model must not use its own members
 * afterwards without a check.
 */
#include "app/panels/FilePanel.h"

#include "app/panels/PageIcon.h"
#include "app/widgets/AnimatedWaitComponent.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

#include <cmath>

namespace
{

// The browser's outlines, in their own design boxes; parsed once.
// Up arrow, 55 x 60: a shaft 19 wide under a head 55 wide.
constexpr const char* kUpArrowSvg = "M18 60 V27 H0 L27.5 0 L55 27 H37 V60 Z";
// Folder, 60 x 50: a body with a tab at its top left.
constexpr const char* kFolderSvg = "M0 6 Q0 2 4 2 H21 Q24 2 26 5 L29 9 H56 Q60 9 60 13 V46 Q60 50 56 50 H4 Q0 50 0 46 Z";
// Music note, 34 x 56: a note head with a flagged stem.
constexpr const char* kNoteSvg =
    "M22 46 A11 9 0 1 1 0 46 A11 9 0 1 1 22 46 Z M18 0 H23 V46 H18 Z M23 0 C27 10 36 12 33 26 C30 18 27 16 23 16 Z";
// Cross, 45 x 45: two bars.
constexpr const char* kCrossSvg =
    "M5 0 L22.5 17.5 L40 0 L45 5 L27.5 22.5 L45 40 L40 45 L22.5 27.5 L5 45 L0 40 L17.5 22.5 L0 5 Z";
// Refresh, 48 x 48: two bands about (24, 24), each ending in an arrowhead.
constexpr const char* kRefreshSvg = "M4 24 A20 20 0 0 1 38.14 9.86 L33.9 14.1 A14 14 0 0 0 10 24 Z M30 18 L44 4 L44 18 Z "
                                    "M44 24 A20 20 0 0 1 9.86 38.14 L14.1 33.9 A14 14 0 0 0 38 24 Z M18 30 L4 44 L4 30 Z";
// The page icon, a folder outline, 67 x 56.
constexpr const char* kPageFolderSvg =
    "M0 6 Q0 1 5 1 H24 Q27 1 29 4 L32 9 H62 Q67 9 67 14 V51 Q67 56 62 56 H5 Q0 56 0 51 Z "
    "M5 14 V51 H62 V14 H30 L26 7 Q25 6 23 6 H5 Z";

// Scales an outline evenly to the largest size the box holds and centres it. The 55 x 60 arrow in
// a 0.8 box is scaled by 0.8 / 60, giving about 0.73 x 0.8.
juce::Path Fitted(const char* svg, juce::Rectangle<float> box)
{
    juce::Path path = juce::Drawable::parseSVGPath(svg);
    path.applyTransform(path.getTransformToScaleToFit(box, true));
    return path;
}

// The Fitted icons lie in the unit square, so painting only scales them by the side in pixels;
// their boxes leave a border of 0.1 or 0.2.
struct BrowserIcons
{
    juce::Path upArrow = Fitted(kUpArrowSvg, {0.1f, 0.1f, 0.8f, 0.8f});
    juce::Path folder = Fitted(kFolderSvg, {0.1f, 0.1f, 0.8f, 0.8f});
    juce::Path note = Fitted(kNoteSvg, {0.1f, 0.1f, 0.8f, 0.8f});
    juce::Path cross = Fitted(kCrossSvg, {0.2f, 0.2f, 0.6f, 0.6f});
    juce::Path refresh = Fitted(kRefreshSvg, {0.2f, 0.2f, 0.6f, 0.6f});
    juce::Path page = FitPageIcon(juce::Drawable::parseSVGPath(kPageFolderSvg));
};

const BrowserIcons& Icons()
{
    JUCE_ASSERT_MESSAGE_THREAD
    static const BrowserIcons icons;
    return icons;
}

juce::Path IconForType(int type)
{
    switch (type)
    {
        case FilePanel::kTypeNone: return Icons().upArrow;
        case FilePanel::kTypeFolder: return Icons().folder;
        case FilePanel::kTypeStereoSong:
        case FilePanel::kTypeMultitrackSong: return Icons().note;
        case FilePanel::kTypePlaylist: return DisplayLayout::getInstance()->PlaylistIcon;
        default: return {};
    }
}

const juce::String kPlaylistsFolder("#PLAYLISTS");

} // namespace

// ---------------------------------------------------------------------------
// Rows

FilePanel::ViewItemElement::ViewItemElement(Morvik* owningModel, const BrowserEntry* entry) : model(owningModel)
{
    if (entry != nullptr)
    {
        index = entry->value;
        text = entry->text;
        type = entry->typedValue & kTypeMask;
        icon = IconForType(type);
        // A type-0 row is named once, here: its name never changes with painting.
        // The recorder's name is only drawn: no control character may lay it out.
        setName(type == kTypeNone ? juce::String(index == 0 ? "Back " : "Root")
                                  : RecorderParameters::PrintableForLog(entry->name));
    }
    // Only a starting size: LayoutRows sets a list row's bounds later, while a header row keeps
    // this height and gets its width from SizeToName.
    const int r = DisplayLayout::getInstance()->RowUnit;
    setBounds(getX(), getY(), r, r);
}

FilePanel::ViewItemElement::~ViewItemElement()
{
    stopTimer();
}

FilePanel* FilePanel::ViewItemElement::FindFilePanel() const
{
    return findParentComponentOfClass<FilePanel>();
}

// Mirrors the offsets in paint, so both must change together. With RowUnit 40, Margin 10 and a
// name 50 wide, a header button is -10 + 20 + 50 + 32 = 92 wide; paint starts its text at -10 + 32
// + 20 = 42, which leaves exactly 50.
void FilePanel::ViewItemElement::SizeToName()
{
    const auto* layout = DisplayLayout::getInstance();
    const float r = static_cast<float>(layout->RowUnit);
    const int m = layout->Margin;
    const int h = getHeight();
    const int iconSide = static_cast<int>(0.8f * static_cast<float>(h));
    const int lead = type != kTypeNone ? static_cast<int>(r) : -m;
    const int nameWidth = static_cast<int>(std::ceil(layout->RegularFont.withHeight(0.5f * r).getStringWidthFloat(getName())));
    int width = lead + 2 * m + nameWidth + iconSide;
    if (type != kTypeNone)
        width = static_cast<int>(static_cast<float>(width) + r);
    setSize(width, h);
}

void FilePanel::ViewItemElement::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    moved = deleteArmed = false;
    pressed = true;
    repaint();
}

// A slide starts beyond half the height and arms beyond half the width, where it also stops. On a
// song row of 200 x 40, -60 slides by 60, and -130 arms with the slide held at -100.
void FilePanel::ViewItemElement::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    const auto offset = event.getOffsetFromDragStart();
    const int half = getHeight() / 2;
    const int halfWidth = getWidth() / 2;
    if (offset.x < -half && FilePanel::IsSongType(type))
    {
        // Stays set until the next press, so a row slid out and brought back is not opened on
        // release.
        moved = true;
        deleteArmed = offset.x < -halfWidth;
        slide = deleteArmed ? -halfWidth : offset.x;
    }
    else
    {
        // Back under half the height: no slide, and nothing left armed, so the
        // release cannot ask about a file the row no longer offers.
        slide = 0;
        deleteArmed = false;
    }
    // Also cancels the tap, so a vertical drag over more than half a row does not open the row
    // under the finger.
    if (std::abs(offset.y) > half)
        moved = true;
    repaint();
}

void FilePanel::ViewItemElement::mouseUp(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    pressed = false;
    // Should a call below end in Rebuild, this row is deleted; the pointer then turns null and the
    // repaint is skipped.
    juce::Component::SafePointer<ViewItemElement> alive(this);
    if (deleteArmed && text.isNotEmpty())
    {
        deleteArmed = false;
        // Started before the question is put, since the row may no longer exist once the host has
        // been called.
        startTimer(kGlideMilliseconds);
        if (auto* panel = FindFilePanel())
            panel->GetOwner().AskDeleteFile(index, text);
    }
    else if (slide < 0)
    {
        deleteArmed = false;
        startTimer(kGlideMilliseconds);
    }
    else if (!moved)
    {
        Tap();
    }
    if (alive != nullptr)
        repaint();
}

// Sends the row's index to the model, then picks the view: a song returns to the previous one, a
// kTypeOpensHome or playlist row goes to view 0, the others stay here.
void FilePanel::ViewItemElement::Tap()
{
    auto* panel = FindFilePanel();
    if (text.isEmpty() || panel == nullptr || type == kTypeInert)
        return;
    ViewHost& host = panel->GetOwner();
    host.GetBrowseWait().Show(kBrowseWaitMilliseconds);
    // Copied because the row may be gone when BrowseItem returns; from there on only locals are
    // used.
    const int opened = type;
    model->BrowseItem(index);
    if (FilePanel::IsSongType(opened))
        host.ShowPreviousView();
    else if (opened == kTypeOpensHome || opened == kTypePlaylist)
        host.ShowView(0);
}

void FilePanel::ViewItemElement::timerCallback()
{
    slide = static_cast<int>(static_cast<float>(slide) - 0.25f * static_cast<float>(slide));
    if (slide >= 0)
    {
        slide = 0;
        stopTimer();
    }
    repaint();
}

juce::String FilePanel::ViewItemElement::GetSlideLabel() const
{
    if (slide >= 0)
        return {};
    return deleteArmed ? "Delete file on release !" : "Delete file ?";
}

// Expects slide below 0, so w + slide is the red strip's left edge and -slide its width. A row 200
// wide slid by 50 has the strip from 150 to 200, with an alpha of 0.4 + 0.6 * 0.5 = 0.7.
void FilePanel::ViewItemElement::PaintSlideStrip(juce::Graphics& g, int w, int h) const
{
    const auto* layout = DisplayLayout::getInstance();
    const int halfWidth = w / 2;
    g.setColour(layout->OverlayColour);
    g.fillRect(0, 0, w + slide, h);
    const float reach = static_cast<float>(slide) / static_cast<float>(-std::max(1, halfWidth));
    g.setColour(juce::Colour(255, 0, 0).withAlpha(juce::jlimit(0.0f, 1.0f, 0.4f + 0.6f * reach)));
    g.fillRect(w + slide, 0, -slide, h);

    const juce::String label = GetSlideLabel();
    const juce::Font font = layout->BoldFont.withHeight(0.5f * static_cast<float>(h));
    const int tw = static_cast<int>(std::ceil(font.getStringWidthFloat(label)));
    // The label fades in once the strip is wider than the text: with a text of 60 and a half width
    // of 100, a slide of 80 gives 20 / 40 = 0.5. The second test keeps the divisor above 0, so a
    // text too wide for half the row is not drawn.
    if (slide < -tw && halfWidth > tw)
    {
        const float alpha = static_cast<float>(-(slide + tw)) / static_cast<float>(halfWidth - tw);
        g.setColour(juce::Colours::white.withAlpha(juce::jlimit(0.0f, 1.0f, alpha)));
        g.setFont(font);
        g.drawText(label, w + slide, 0, -slide, h, juce::Justification::centred, false);
    }
}

void FilePanel::ViewItemElement::PaintIcon(juce::Graphics& g, juce::Colour colour, float x0, int s, int y0) const
{
    const float side = static_cast<float>(s);
    const float top = static_cast<float>(y0);
    g.setColour(colour);
    if (type == kTypeMultitrackSong)
    {
        // Three notes stepped along the diagonal, the first at the lower right. For a side of 32
        // each is 22.4 with steps of 4.8, so the first ends at 9.6 + 22.4 = 32 and the stack fills
        // the icon's square.
        const float t = 0.7f * side;
        const float o = (side - t) / 2.0f;
        const auto at = [&](float dx) { return juce::AffineTransform::scale(t).translated(x0 + dx, top + dx); };
        g.fillPath(icon, at(2.0f * o));
        g.setColour(juce::Colours::white.withAlpha(0.7f));
        g.fillPath(icon, at(o));
        g.setColour(juce::Colours::white.withAlpha(0.4f));
        g.fillPath(icon, at(0.0f));
    }
    else if (type == kTypeNone)
    {
        // The arrow stays put while the row slides; it points left for the parent.
        auto transform = juce::AffineTransform::scale(side);
        if (index == 0)
            transform = transform.rotated(-juce::MathConstants<float>::halfPi, side / 2.0f, side / 2.0f);
        g.strokePath(icon, juce::PathStrokeType(1.0f), transform.translated(0.0f, top));
    }
    else if (type == kTypeFolder || FilePanel::IsSongType(type) || type == kTypePlaylist)
    {
        g.fillPath(icon, juce::AffineTransform::scale(side).translated(x0, top));
    }
}

void FilePanel::ViewItemElement::paint(juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    const auto* layout = DisplayLayout::getInstance();
    const float r = static_cast<float>(layout->RowUnit);
    const int m = layout->Margin;
    const int w = getWidth();
    const int h = getHeight();
    if (slide < 0)
        PaintSlideStrip(g, w, h);
    else if (pressed && !moved && type != kTypeNone)
        g.fillAll(layout->OverlayColour);

    const juce::Colour colour = isEnabled() ? juce::Colours::white : juce::Colour(128, 128, 128);
    float x0 = static_cast<float>(static_cast<int>(static_cast<float>(slide) + r));
    const int s = static_cast<int>(0.8f * static_cast<float>(h));
    const int y0 = (h - s) / 2;
    PaintIcon(g, colour, x0, s, y0);
    if (type == kTypeNone)
        x0 = static_cast<float>(-m);

    g.setColour(colour);
    g.setFont(layout->RegularFont.withHeight(0.5f * r));
    const int tx = static_cast<int>(x0) + s + 2 * m;
    const float e = type == kTypeNone ? 0.0f : r;
    g.drawFittedText(getName(), tx, 0, static_cast<int>(static_cast<float>(w - tx) - e), h,
                     juce::Justification::centredLeft, 1, 1.0f);
    if (type != kTypeNone && w > 0)
    {
        g.setColour(layout->ListAltColour);
        g.fillRect(0, h - 1, w, 1);
    }
}

// ---------------------------------------------------------------------------
// The box and the view

FilePanel::ViewItem::~ViewItem()
{
    // A JUCE parent does not own its children, and Rebuild makes the rows with plain new, so they
    // are freed here.
    deleteAllChildren();
}

// Three rows at a Unit of 50 land at 0, 50 and 100 and give a box 150 high; without rows the
// height is 0.
int FilePanel::ViewItem::LayoutRows(int width)
{
    const int u = DisplayLayout::getInstance()->Unit;
    int y = 0;
    for (auto* row : getChildren())
    {
        row->setBounds(0, y, width, u);
        y += u;
    }
    setSize(width, y);
    return y;
}

void FilePanel::ViewItem::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = static_cast<float>(layout->CornerRadius);
    g.setColour(layout->ListColour);
    g.fillRoundedRectangle(bounds, corner);
    g.setColour(layout->ListAltColour);
    g.drawRoundedRectangle(bounds, corner, 1.0f);
}

void FilePanel::View::LayoutForWidth(int width, int)
{
    const int m = DisplayLayout::getInstance()->Margin;
    int y = 0;
    for (auto* child : getChildren())
    {
        auto* box = dynamic_cast<ViewItem*>(child);
        const int height = box != nullptr ? box->LayoutRows(width) : child->getHeight();
        child->setTopLeftPosition(0, y);
        y += height + m;
    }
    // Takes off the margin added after the last box; with no child y - m would be negative, so it
    // is held at 0.
    setSize(width, std::max(0, y - m));
}

// ---------------------------------------------------------------------------
// The page

FilePanel::FilePanel(ViewHost& host) : BaseView(3, "Browser"), owner(host), listBox(std::make_unique<ViewItem>())
{
    Icon = Icons().page;
    closeButton.SetIcon(Icons().cross, 0.0f);
    refreshButton.SetIcon(Icons().refresh, 0.0f);
    closeButton.addListener(this);
    refreshButton.addListener(this);
    addAndMakeVisible(closeButton);
    addAndMakeVisible(refreshButton);
    swipe.SetContent(&view);
    addAndMakeVisible(swipe);
    view.addAndMakeVisible(*listBox);
    owner.GetModel().AddStatusListener(this);
    owner.GetModel().AddBrowserListener(this);
}

FilePanel::~FilePanel()
{
    owner.GetModel().RemoveStatusListener(this);
    owner.GetModel().RemoveBrowserListener(this);
    swipe.SetContent(nullptr);
}

FilePanel::ViewItemElement* FilePanel::GetRow(int row) const
{
    return dynamic_cast<ViewItemElement*>(listBox->getChildComponent(row));
}

// Requests the same entry as a tap on the Back button, but without the browse wait. There is no
// such button in the root folder.
bool FilePanel::GoUp()
{
    if (upElement == nullptr)
        return false;
    owner.GetModel().BrowseItem(upElement->GetIndex());
    return true;
}

void FilePanel::OnPushButton_Clicked(PushButton* button)
{
    if (button == &closeButton)
        owner.ShowPreviousView();
    else if (button == &refreshButton)
        owner.RefreshBrowserLists();
}

void FilePanel::HideBrowseWait()
{
    owner.GetBrowseWait().Hide();
}

bool FilePanel::IsPlaylistPlaying(const MorvikState& state)
{
    return state.IsPlaybackInProgress() && state.IsPlaying();
}

// Must stay in step with the test Rebuild applies to the raw entries, or a row's enabled state
// after a rebuild would differ from that after a status report.
bool FilePanel::IsPlaylistRow(const ViewItemElement& row)
{
    return row.GetType() == kTypePlaylist || (row.GetType() == kTypeFolder && row.getName() == kPlaylistsFolder);
}

// Records the model's entries, not the rows on screen: header entries at the root and playlists on
// the second model are included though they get no row.
std::vector<FilePanel::ShownEntry> FilePanel::ListingOf(const MorvikState& state) const
{
    std::vector<ShownEntry> listing;
    listing.reserve(static_cast<size_t>(state.browserEntries.size()));
    for (const auto* entry : state.browserEntries)
        if (entry != nullptr)
            listing.push_back({entry->value, entry->typedValue, entry->text});
    return listing;
}

// Skips nulls as ListingOf does. The size test comes first, so an extra entry is caught before the
// index runs past the end; the final test catches a listing that got shorter.
bool FilePanel::IsListingShown(const MorvikState& state) const
{
    size_t shown = 0;
    for (const auto* entry : state.browserEntries)
    {
        if (entry == nullptr)
            continue;
        if (shown == shownEntries.size() || !(shownEntries[shown] == ShownEntry{entry->value, entry->typedValue, entry->text}))
            return false;
        ++shown;
    }
    return shown == shownEntries.size();
}

void FilePanel::OnStatusChanged()
{
    // Status reports (the recorder's clock among them) come every second: a
    // rebuild each time would delete the row a slide or a tap is holding.
    auto& model = owner.GetModel();
    const auto selection = owner.GetSelectedRecorder();
    // The state is read only between Lock and Unlock and the results kept in locals, so that
    // Rebuild, which locks for itself, starts with the lock released.
    model.Lock();
    const bool same = selection.selected == shownSelection.selected && selection.kind == shownSelection.kind
                      && IsListingShown(model.state);
    const bool playlistPlaying = IsPlaylistPlaying(model.state);
    model.Unlock();
    if (!same)
    {
        Rebuild();
        return;
    }
    HideBrowseWait();
    for (int i = 0; i < GetNumRows(); ++i)
        if (auto* row = GetRow(i); row != nullptr && IsPlaylistRow(*row))
            row->setEnabled(!playlistPlaying);
}

void FilePanel::OnBrowserListChanged()
{
    Rebuild();
}

// The row becomes a child of the panel, not of the box, so it does not scroll; the returned
// pointer owns it and resized places it.
std::unique_ptr<FilePanel::ViewItemElement> FilePanel::MakeHeaderRow(const BrowserEntry& entry)
{
    auto row = std::make_unique<ViewItemElement>(&owner.GetModel(), &entry);
    row->SizeToName();
    addAndMakeVisible(*row);
    return row;
}

void FilePanel::Rebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD
    HideBrowseWait();
    listBox->deleteAllChildren();
    auto& model = owner.GetModel();
    const auto selection = owner.GetSelectedRecorder();
    const bool secondModel = selection.kind == 2;
    model.Lock();
    upElement.reset();
    rootElement.reset();
    pathText = "/";
    bool atRoot = false;
    // The first entry of a non-zero type tells the folder: "/A/B/x" gives "/A/B/", while "/x" has
    // no further slash and means the root. Without such an entry the path stays "/" but atRoot is
    // false, so the header buttons are still made.
    for (const auto* entry : model.state.browserEntries)
        if (entry != nullptr && (entry->typedValue & kTypeMask) != 0)
        {
            const juce::String& path = entry->text;
            if (path.substring(1).containsChar('/'))
                pathText = path.upToLastOccurrenceOf("/", true, false);
            else
                atRoot = true;
            break;
        }
    const bool playlistPlaying = IsPlaylistPlaying(model.state);
    for (const auto* entry : model.state.browserEntries)
    {
        if (entry == nullptr)
            continue;
        const int type = entry->typedValue & kTypeMask;
        // Compares the whole typedValue, not the masked type: 0 fills the Back slot, 1 the Root
        // slot. At the root neither is made.
        if (entry->typedValue == 0 || entry->typedValue == 1)
        {
            if (!atRoot)
                (entry->typedValue == 0 ? upElement : rootElement) = MakeHeaderRow(*entry);
            continue;
        }
        const bool playlistEntry = type == kTypePlaylist || (type == kTypeFolder && entry->name == kPlaylistsFolder);
        // The second model gets no playlist rows, so no row is disabled there.
        if (secondModel && playlistEntry)
            continue;
        auto* row = new ViewItemElement(&model, entry);
        row->setEnabled(secondModel || !(playlistEntry && playlistPlaying));
        listBox->addAndMakeVisible(row);
    }
    // Taken under the same lock as the rows, so that both come from one listing.
    shownEntries = ListingOf(model.state);
    shownSelection = selection;
    model.Unlock();
    // Called directly, as JUCE calls it only when the size changes; it fits the font to the new
    // path and places the new header buttons.
    resized();
    repaint();
}

void FilePanel::resized()
{
    const auto* layout = DisplayLayout::getInstance();
    const int m = layout->Margin;
    const float r = static_cast<float>(layout->RowUnit);
    const int ri = static_cast<int>(r);
    const int width = getWidth();
    const int height = getHeight();
    closeButton.setBounds(static_cast<int>(static_cast<float>(width) - r - static_cast<float>(m)), 0, ri, ri);
    refreshButton.setBounds(static_cast<int>(static_cast<float>(closeButton.getX()) - 2.0f * r), 0, ri, ri);
    // Leaves room for the title and path lines and a margin: with RowUnit 40, Margin 10 and a
    // height of 600 it covers 90 to 590.
    swipe.setBounds(m, static_cast<int>(2.0f * r + static_cast<float>(m)), width - 2 * m,
                    static_cast<int>(static_cast<float>(height) - 2.0f * r - static_cast<float>(2 * m)));
    if (upElement != nullptr)
        upElement->setTopLeftPosition(width / 2 - m / 2 - upElement->getWidth(), 0);
    if (rootElement != nullptr)
        rootElement->setTopLeftPosition(width / 2 + m / 2, 0);
    titleFont = FitLayoutFont(Title, width, ri);
    pathFont = FitLayoutFont(pathText, width - 4 * m, static_cast<int>(0.5f * r));
    swipe.SetPaging(1, 0);
    swipe.UpdateLayout();
}

void FilePanel::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    const int m = layout->Margin;
    const int ri = static_cast<int>(static_cast<float>(layout->RowUnit));
    g.fillAll(layout->BackgroundColour);
    g.setColour(juce::Colours::white);
    g.setFont(titleFont);
    g.drawText(Title, m, 0, getWidth(), ri, juce::Justification::centredLeft, true);
    g.setFont(pathFont);
    g.drawText(pathText, 2 * m, ri, getWidth() - 4 * m, ri, juce::Justification::centredLeft, true);
}
