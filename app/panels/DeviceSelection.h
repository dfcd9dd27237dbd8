#pragma once

#include "app/widgets/PushButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/model/AvailableDeviceList.h"

class Morvik;
/** A device-list entry as the rows hold it (counted); null stands for Demo Mode. */
using MorvikDeviceRef = MorvikDevice::Ptr;

/** What the device button and list need of the main component. Message thread. */
class DeviceSelectionHost
{
  public:
    virtual ~DeviceSelectionHost() = default;
    /** The recorder model; outlives the button and the list. */
    virtual Morvik& GetModel() = 0;
    /** Opens the list (rebuilt) when it is hidden, hides it when it is shown. */
    virtual void ToggleDeviceSelection() = 0;
    /** Selects `device` in the model (null: Demo Mode), captions the
        button, hides the list. */
    virtual void SelectDevice(MorvikDeviceRef device) = 0;
    /** The header's device button (the list's balloon points at it), or null. */
    virtual juce::Component* GetDeviceButton() = 0;
};

/** The header button: the current choice ("Select a device", "Demo" or the
    recorder's name) and a small down-pointing triangle; the caption turns red
    while a chosen recorder is unreachable. A click opens or closes the list.
    Message thread. */
class DeviceSelectionButton : public PushButton, public AvailableDeviceList::Listener
{
  public:
    /** `host` (not owned) outlives the button; joins the model's device
        list and shows the current choice. */
    explicit DeviceSelectionButton(DeviceSelectionHost& host);
    /** Leaves the device list's listeners. */
    ~DeviceSelectionButton() override;

    /** Refresh. */
    void OnAvailableDeviceList_ListChanged() override;

    /** Caption and colours from the model's current choice and reachability. */
    void Refresh();
    bool IsNotConnected() const noexcept { return notConnected; }
    float GetArrowWidth() const noexcept { return arrowWidth; }
    float GetArrowGap() const noexcept { return arrowGap; }
    /** The caption as last set. */
    const juce::String& GetCaption() const noexcept { return caption; }

    /** The push button's layout; the arrow's room as the right margin. */
    void resized() override;

  protected:
    void Clicked() override;
    /** The triangle after the caption. */
    void PaintOverlay(juce::Graphics& g, float captionEnd) override;

  private:
    DeviceSelectionHost& host;
    bool notConnected = false;
    float arrowWidth = 0.0f;
    float arrowGap = 0.0f;
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceSelectionButton)
};

/** The list of recorders under the device button: covers the main component,
    dims it, and shows a white balloon pointing at the button with one row per
    present recorder and a last row "Demo Mode"; the current choice is
    highlighted. Message thread. */
class DeviceSelectionPanel : public juce::Component,
                             public AvailableDeviceList::Listener,
                             public PushButton::Listener
{
  public:
    /** One row: a push button for one entry ("Demo Mode": none). */
    class Item : public PushButton
    {
      public:
        /** A row for `device` (null: "Demo Mode"), indented for a slave. */
        Item(const juce::String& text, DeviceSelectionPanel& panel, MorvikDeviceRef device, bool slave);
        DeviceSelectionPanel& panel;
        /** Releases the entry, then the button goes. */
        ~Item() override;
        MorvikDeviceRef device;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Item)
    };

    /** `host` (not owned) outlives the panel; joins the model's device
        list; no rows until RebuildItems. */
    explicit DeviceSelectionPanel(DeviceSelectionHost& host);
    /** Deletes the rows, last first, and leaves the device list's listeners. */
    ~DeviceSelectionPanel() override;

    /** RebuildItems, shown or not. */
    void OnAvailableDeviceList_ListChanged() override;

    /** Rows for the present recorders, then "Demo Mode"; lays out, repaints. */
    void RebuildItems();
    int GetNumItems() const noexcept { return items.size(); }
    Item* GetItem(int index) { return items.getUnchecked(index); }

    /** The button's bottom-left corner, in this panel's coordinates. */
    juce::Point<float> Anchor() const;
    /** The balloon around the rows (empty without rows). */
    juce::Rectangle<float> Balloon() const;

    void OnPushButton_Pressed(PushButton* button) override;
    void OnPushButton_Clicked(PushButton* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    /** A release outside the rows closes the list. */
    void mouseUp(const juce::MouseEvent& e) override;

    /** Whether the list shows `entry`: a present recorder, or an entry of a
        sync group with a present member. Core lock held. */
    static bool IsListed(const MorvikDevice& entry);

  private:
    void AddItem(std::unique_ptr<Item> item, bool highlighted);

    DeviceSelectionHost& host;
    juce::OwnedArray<Item> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceSelectionPanel)
};
