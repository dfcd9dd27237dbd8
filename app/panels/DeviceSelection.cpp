/*
 * Shows the current recorder choice in a header button and the possible choices in a panel below
 * it. Both listen to the same device list and read the model again when it changes. A click on the
 * button asks the host to toggle the panel, and a click on a row hands the row's device to the
 * host, which makes the selection. The rows are placed from the button's corner and the balloon is
 * placed around the rows, so rows must be built and laid out before painting.
 */
#include "app/panels/DeviceSelection.h"

#include "app/model/Morvik.h"
#include "app/widgets/DisplayLayout.h"

namespace
{

const juce::Colour kClear = juce::Colours::transparentBlack;
constexpr float kSlaveIndent = 30.0f;

// A null text gives an empty string, and the bytes are read as UTF-8 so names beyond ASCII stay
// intact.
juce::String TextOf(const QVNS::UTF8String& text)
{
    const char* bytes = text.GetText();
    return bytes != nullptr ? juce::String::fromUTF8(bytes) : juce::String();
}

} // namespace

DeviceSelectionButton::DeviceSelectionButton(DeviceSelectionHost& owner) : host(owner)
{
    host.GetModel().deviceList.AddListener(this);
    // The listener only hears of later changes, so the present state is read once here.
    Refresh();
}

DeviceSelectionButton::~DeviceSelectionButton()
{
    host.GetModel().deviceList.RemoveListener(this);
}

void DeviceSelectionButton::OnAvailableDeviceList_ListChanged()
{
    Refresh();
}

void DeviceSelectionButton::Refresh()
{
    Morvik& model = host.GetModel();
    // The protocol thread writes presence and connection under the core lock.
    model.Lock();
    notConnected = !model.IsConnected();
    caption = model.GetDeviceDisplayName();
    model.Unlock();
    SetText(caption, juce::Justification::centredLeft);
    // Without a choice there is no connection either, but that is no fault to report: the caption
    // stays white unless demo or a device is chosen.
    const bool chosen = model.IsDemoRunning() || (model.GetSelectedDevice() != nullptr);
    const auto foreground = notConnected && chosen ? juce::Colour(255, 0, 0) : juce::Colours::white;
    SetColours(foreground, kClear, kClear, juce::Colours::white, kClear, kClear);
    repaint();
}

void DeviceSelectionButton::resized()
{
    PushButton::resized();
    const juce::Font captionFont = GetFont();
    // The arrow is as wide as a "W" and stands one space after the caption, so both follow the
    // font size. The right margin reserves exactly that room.
    arrowWidth = captionFont.getStringWidthFloat("W");
    arrowGap = captionFont.getStringWidthFloat(" ");
    SetRightMargin(arrowWidth + arrowGap);
    repaint();
}

void DeviceSelectionButton::Clicked()
{
    host.ToggleDeviceSelection();
}

void DeviceSelectionButton::PaintOverlay(juce::Graphics& g, float captionEnd)
{
    // Whole pixels keep the arrow's edge sharp. With captionEnd 50.6, gap 4, width 12, height 40
    // and ascent 14, the base runs from (54, 20) to (66, 20) and the tip is at (60, 27).
    const auto x0 = static_cast<float>(static_cast<int>(captionEnd + arrowGap));
    const auto mid = static_cast<float>(getHeight() / 2);
    const float a = GetFont().getAscent();
    juce::Path arrow;
    arrow.addTriangle(x0, mid, x0 + arrowWidth, mid, x0 + arrowWidth / 2, mid + a / 2);
    g.fillPath(arrow);
}

DeviceSelectionPanel::Item::Item(const juce::String& text, DeviceSelectionPanel& owner, MorvikDeviceRef entry,
                                 bool slave)
    : panel(owner), device(std::move(entry))
{
    const auto* theme = DisplayLayout::getInstance();
    SetColours(juce::Colours::black, kClear, juce::Colour(230, 230, 230), juce::Colours::white, theme->AccentColour,
               theme->NeutralColour);
    SetSquareBackground();
    repaint();
    SetText(text, juce::Justification::left);
    if (slave)
    {
        SetLeftMargin(kSlaveIndent);
        repaint();
    }
}

DeviceSelectionPanel::Item::~Item()
{
    device = nullptr;
}

DeviceSelectionPanel::DeviceSelectionPanel(DeviceSelectionHost& owner) : host(owner)
{
    DisplayLayout::getInstance();
    host.GetModel().deviceList.AddListener(this);
}

DeviceSelectionPanel::~DeviceSelectionPanel()
{
    for (int i = items.size(); --i >= 0;)
        items.remove(i);
    host.GetModel().deviceList.RemoveListener(this);
}

void DeviceSelectionPanel::OnAvailableDeviceList_ListChanged()
{
    RebuildItems();
}

// The second test also lets through entries without a remote device, as long as their group is
// present. Such rows are shown, but OnPushButton_Clicked ignores them.
bool DeviceSelectionPanel::IsListed(const MorvikDevice& entry)
{
    const auto* remote = entry.GetRemoteDevice();
    if (remote != nullptr && entry.IsPresent())
        return true;
    return entry.GetSyncRole() != MorvikDevice::kNoRole && entry.IsGroupPresent();
}

void DeviceSelectionPanel::RebuildItems()
{
    for (int i = items.size(); --i >= 0;)
        items.remove(i);
    items.clear();
    Morvik& model = host.GetModel();
    const auto selected = model.GetSelectedDevice();
    // Held over the whole walk, because IsListed and the names read entries that another thread
    // may change.
    model.Lock();
    for (int i = 0; i < model.deviceList.GetNumDevices(); ++i)
    {
        auto entry = model.deviceList.GetDevice(i);
        if (entry == nullptr || !IsListed(*entry))
            continue;
        const auto name = TextOf(entry->GetDisplayName());
        const bool slave = entry->GetSyncRole() == MorvikDevice::kSlave;
        // With no device selected this is false for each row, since null entries were skipped
        // above.
        const bool highlighted = entry == selected;
        AddItem(std::make_unique<Item>(name, *this, entry, slave), highlighted);
    }
    model.Unlock();
    // Added after the walk whatever the list holds, so a rebuilt panel has at least this one row
    // and Balloon has a first and a last item.
    AddItem(std::make_unique<Item>("Demo Mode", *this, nullptr, false), model.IsDemoRunning());
    // Called directly because new rows have no bounds yet and the panel's own size need not have
    // changed.
    resized();
    repaint();
}

void DeviceSelectionPanel::AddItem(std::unique_ptr<Item> item, bool highlighted)
{
    addAndMakeVisible(*item);
    item->addListener(this);
    item->SetBlinkMode(highlighted ? PushButton::kBlinkHighlighted : PushButton::kBlinkNormal);
    // The array takes over the ownership here; being a child component does not delete the row.
    items.add(item.release());
}

juce::Point<float> DeviceSelectionPanel::Anchor() const
{
    const auto* button = host.GetDeviceButton();
    if (button == nullptr || button->getParentComponent() == nullptr)
        return {};
    // The button's bounds are relative to its parent, so the conversion starts from the parent and
    // not from the button. Without a button or parent the anchor is (0, 0).
    return getLocalPoint(button->getParentComponent(), button->getBounds().getBottomLeft()).toFloat();
}

juce::Rectangle<float> DeviceSelectionPanel::Balloon() const
{
    const auto* first = items.getFirst();
    const auto* last = items.getLast();
    if (first == nullptr || last == nullptr)
        return {};
    // The margin equals the rows' indent from the anchor, which puts the balloon's left edge under
    // the button's. With a unit of 60 and the anchor at (100, 50), the first row is at (110, 80),
    // so m is 10 and the balloon starts at (100, 70).
    const auto m = static_cast<float>(static_cast<int>(static_cast<float>(first->getX()) - Anchor().x));
    return {static_cast<float>(first->getX()) - m, static_cast<float>(first->getY()) - m,
            static_cast<float>(first->getWidth()) + 2 * m,
            static_cast<float>(last->getBottom() - first->getY()) + 2 * m};
}

void DeviceSelectionPanel::resized()
{
    if (items.isEmpty())
        return;
    // Rows are one unit high and five wide, stacked without gaps. They start a sixth of a unit
    // right of the anchor and half a unit below it; the half leaves room for the balloon's
    // pointer.
    const int u = DisplayLayout::getInstance()->Unit;
    const auto p = Anchor();
    const int x = static_cast<int>(p.x + static_cast<float>(u / 6));
    int y = static_cast<int>(p.y + static_cast<float>(u / 2));
    for (auto* item : items)
    {
        item->setBounds(x, y, 5 * u, u);
        y += u;
    }
}

void DeviceSelectionPanel::paint(juce::Graphics& g)
{
    if (items.isEmpty())
        return;
    const auto* theme = DisplayLayout::getInstance();
    g.fillAll(theme->OverlayColour);
    g.setColour(theme->PanelColour);
    const auto balloon = Balloon();
    const auto p = Anchor();
    // Limited to half the balloon's sides, so opposite corners cannot overlap on a small balloon.
    const float corner = juce::jmin(static_cast<float>(theme->CornerRadius), balloon.getWidth() / 2,
                                    balloon.getHeight() / 2);
    juce::Path path;
    path.addRoundedRectangle(balloon, corner);
    path.closeSubPath();
    const auto cx = static_cast<float>(static_cast<int>(p.x + 0.75f * static_cast<float>(theme->Unit)));
    // The pointer's height is the gap between button and balloon, and its base is twice that. With
    // the unit 60 and anchor (100, 50) from above, the tip is at (145, 50) and the base runs from
    // 125 to 165 at y 70.
    const auto d = static_cast<float>(static_cast<int>(balloon.getY() - p.y));
    path.addTriangle(cx, p.y, cx - d, balloon.getY(), cx + d, balloon.getY());
    g.fillPath(path);
}

// Takes the highlight off the other rows at the press, before the click reaches the host.
void DeviceSelectionPanel::OnPushButton_Pressed(PushButton* button)
{
    for (auto* item : items)
        if (item != button && item->GetBlinkMode() != PushButton::kBlinkNormal)
        {
            item->SetBlinkMode(PushButton::kBlinkNormal);
            item->repaint();
        }
}

void DeviceSelectionPanel::OnPushButton_Clicked(PushButton* button)
{
    auto* item = dynamic_cast<Item*>(button);
    if (item == nullptr)
        return;
    // A placeholder stands for a missing group member: nothing to select.
    if (item->device != nullptr && item->device->GetRemoteDevice() == nullptr)
        return;
    // A null device gets here on purpose and means Demo Mode. The reference is passed by value, so
    // the host holds its own count even if the rows are rebuilt during the call.
    host.SelectDevice(item->device);
}

void DeviceSelectionPanel::mouseUp(const juce::MouseEvent& e)
{
    // The balloon is only painted by the panel, so a release on its margin between the rows and
    // the edge closes the list as well.
    if (e.eventComponent == this)
        host.ToggleDeviceSelection();
}
