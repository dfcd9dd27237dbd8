/*
 * Fills a settings page's status and action rows from the model and the host. A Refresh pulls the
 * current state into a label or into the row's enablement, while button clicks go to the host as
 * questions and change nothing here. Values that need the model's lock are copied out first and
 * shown after the unlock, so no label work runs while the lock is held.
 */
#include "app/panels/VI_StatusRows.h"

#include "app/model/Morvik.h"
#include "app/panels/SettingsInput.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/SwipeComponent.h"

namespace
{
void SetUpLabel(juce::Label& label, juce::Colour colour)
{
    label.setColour(juce::Label::textColourId, colour);
    label.getProperties().set(SwipeComponent::kNoSwipe, true);
}

// Half the row unit high: a RowUnit of 40 gives 20. The unit is read again on each call, so the
// resized methods that call this pick up a changed layout.
juce::Font LabelFont()
{
    const auto& theme = *DisplayLayout::getInstance();
    return theme.RegularFont.withHeight(static_cast<float>(theme.RowUnit) * 0.5f);
}

/** `text` read under the model's host lock. */
template <typename Read>
juce::String Locked(Morvik& model, Read read)
{
    model.Lock();
    const juce::String text = read();
    model.Unlock();
    return text;
}

/** The lowest firmware version that saves and loads settings. */
constexpr int kSaveLoadFirmware = 4016;
} // namespace

ValueTextRow::ValueTextRow(const juce::String& label) : ViewItemElement(label)
{
    SetUpLabel(valueLabel, juce::Colours::white);
    addAndMakeVisible(valueLabel);
}

void ValueTextRow::resized()
{
    // Both helpers read the label mode and offsets that LayoutForWidth stores before it sizes the
    // row.
    valueLabel.setBounds(ControlBand(BoxWidth()));
    valueLabel.setFont(LabelFont());
}

VI_DeviceFirmware::VI_DeviceFirmware(Morvik& owner) : ValueTextRow("Firmware Version"), model(owner)
{
    SetUpLabel(noticeLabel, juce::Colours::orange);
    noticeLabel.setText("Please upgrade the Morvik firmware to the latest version !", juce::dontSendNotification);
    addChildComponent(noticeLabel);
}

void VI_DeviceFirmware::Refresh()
{
    valueLabel.setText(Locked(model, [this] { return model.state.GetFirmwareVersion(); }),
                       juce::dontSendNotification);
}

VI_DeviceIP::VI_DeviceIP(Morvik& owner) : ValueTextRow("IP Address"), model(owner) {}

void VI_DeviceIP::Refresh()
{
    valueLabel.setText(Locked(model, [this] { return model.state.GetIPAddress(); }), juce::dontSendNotification);
}

VI_RebootNeeded::VI_RebootNeeded(Morvik& owner) : ViewItemElement({}), model(owner)
{
    SetUpLabel(noticeLabel, juce::Colours::orange);
    addAndMakeVisible(noticeLabel);
}

void VI_RebootNeeded::Refresh()
{
    model.Lock();
    const bool needed = model.state.rebootNeeded;
    model.Unlock();
    // The text is emptied instead of the row being hidden, so the row keeps its place and height
    // in the page.
    noticeLabel.setText(needed ? "Please reboot the Morvik to apply IP configuration change." : "",
                        juce::dontSendNotification);
}

void VI_RebootNeeded::resized()
{
    // Takes the full row height instead of a control band, as this row has no label of its own to
    // leave room for. Width 800, controlLeft 200 and Margin 10 give 590.
    noticeLabel.setBounds(controlLeft, 0, getWidth() - controlLeft - DisplayLayout::getInstance()->Margin,
                          getHeight());
    noticeLabel.setFont(LabelFont());
}

VI_FormatDisk::VI_FormatDisk(ViewHost& viewHost) : ViewItemElementButton("Format USB drive", "Start"), host(viewHost)
{
}

void VI_FormatDisk::Refresh()
{
    // The status is the index: 0 clears the label, 1 to 3 show a text. A value outside that range
    // leaves the last text standing.
    static const char* const texts[] = {"", "In progress...", "Failed !", "Successful !"};
    const int status = host.GetModel().state.formatStatus;
    if (status >= 0 && status < 4)
        statusLabel.setText(texts[status], juce::dontSendNotification);
}

void VI_FormatDisk::buttonClicked(juce::Button* clicked)
{
    if (clicked == &button)
        host.AskFormatDrive();
}

VI_SaveLoadSettings::VI_SaveLoadSettings(Morvik& owner, ViewHost& viewHost)
    : ViewItemElement2Buttons("Settings", "Save", "Load"), model(owner), host(viewHost)
{
}

void VI_SaveLoadSettings::Refresh()
{
    // A leading number of 0 counts as unknown firmware and does not disable the row. For a
    // selected recorder of kind 1, 4015 disables and 4016 enables; another kind disables whatever
    // the firmware.
    const int firmware =
        SettingsInput::LeadingNumber(Locked(model, [this] { return model.state.GetFirmwareVersion(); }));
    const auto recorder = host.GetSelectedRecorder();
    // The firmware rule is a selected recorder's: Demo Mode's firmware text
    // says nothing about a recorder.
    const bool enabled =
        !recorder.selected || (recorder.kind == 1 && (firmware == 0 || firmware >= kSaveLoadFirmware));
    setEnabled(enabled);
    // The veil over a disabled row is drawn from isEnabled in paintOverChildren, so the row is
    // redrawn after the change.
    repaint();
}

void VI_SaveLoadSettings::buttonClicked(juce::Button* clicked)
{
    if (clicked == &firstButton)
        host.AskSaveSettings();
    else if (clicked == &secondButton)
        host.AskLoadSettings();
}
