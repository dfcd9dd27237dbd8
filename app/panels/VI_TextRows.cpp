/*
 * Moves typed settings between text fields and the model or host. Refresh fills the fields;
 * Return, focus loss and CommitEdit send them back after a check. The `edited` mark ties the two
 * directions together: typing sets it, a completed Refresh or an accepted send clears it, and
 * nothing is sent without it. That is why a Return followed by the focus loss it causes sends an
 * accepted edit once. Pinning runs alongside, from focus gain to CommitEdit.
 */
#include "app/panels/VI_TextRows.h"

#include "app/model/Morvik.h"
#include "app/panels/SettingsInput.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/SwipeComponent.h"

namespace
{
bool IsDesktopClass()
{
    return DisplayLayout::getInstance()->Metrics.Layout == ScreenMetrics::kDesktop;
}

// Both outline colours are set because the editor draws a different one while focused. `brighten`
// touches the focused one alone.
void SetOutline(juce::TextEditor& editor, bool wrong, bool brighten)
{
    const auto colour = wrong ? juce::Colours::red : juce::Colours::black;
    editor.setColour(juce::TextEditor::outlineColourId, colour);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, brighten ? colour.brighter(0.4f) : colour);
    editor.repaint();
}

/** The field font: the regular font at min(0.85 c, u2 / 2). */
juce::Font FieldFont(int c)
{
    // With RowUnit 50 the cap is 25: c = 40 gives min(34, 25) = 25, and c = 24 gives min(20.4, 25)
    // = 20.4.
    const auto& theme = *DisplayLayout::getInstance();
    return theme.RegularFont.withHeight(
        std::min(static_cast<float>(c) * 0.85f, static_cast<float>(theme.RowUnit) * 0.5f));
}

void SetUpField(juce::TextEditor& editor, juce::TextEditor::Listener* listener)
{
    editor.setPasswordCharacter(0);
    editor.getProperties().set(SwipeComponent::kNoSwipe, true);
    editor.addListener(listener);
}
} // namespace

void PinRowPage(juce::Component& row, bool pin)
{
    // Both ancestors are needed; a row that is not inside a page and a swipe container is left
    // alone, so callers need not test for it.
    auto* page = row.findParentComponentOfClass<ViewItem>();
    auto* swipe = row.findParentComponentOfClass<SwipeComponent>();
    if (page == nullptr || swipe == nullptr)
        return;
    if (pin)
        swipe->GetViewport().PinComponent(page);
    else
        swipe->GetViewport().UnpinComponent();
}

// The parent is the row itself, as the TextRow constructor adds the editor directly. The search
// for page and container starts from there.
void TextRow::MyTextEditor::focusGained(FocusChangeType cause)
{
    juce::TextEditor::focusGained(cause);
    if (!IsDesktopClass())
        if (auto* row = getParentComponent())
            PinRowPage(*row, true);
}

TextRow::TextRow(const juce::String& label) : ViewItemElement(label)
{
    setWantsKeyboardFocus(true);
    SetUpField(editor, this);
    addAndMakeVisible(editor);
}

void TextRow::Refresh()
{
    // The editor reports a change by a posted message, so a keystroke can be in the field before
    // `edited` is set; comparing with `shown` catches that one. Without the focus, a refused edit
    // is replaced by the current text and loses its red outline.
    if (editor.hasKeyboardFocus(true) && (edited || editor.getText() != shown))
        return;
    shown = ReadText();
    // false suppresses the change message, so filling the field does not count as a user edit.
    editor.setText(shown, false);
    edited = false;
    MarkWrong(false);
    UpdateEnablement();
}

void TextRow::resized()
{
    const auto band = ControlBand(BoxWidth());
    editor.setBounds(band);
    // Text already in the field keeps its old font under setFont, so the font is applied to the
    // whole content.
    editor.applyFontToAllText(FieldFont(band.getHeight()));
}

void TextRow::textEditorTextChanged(juce::TextEditor&)
{
    edited = true;
}

void TextRow::MarkWrong(bool wrong)
{
    SetOutline(editor, wrong, true);
}

void TextRow::SendEdit()
{
    // Return and focus loss both end up here, and this test makes the later one harmless after an
    // accepted send. A refused text keeps the mark and is checked again next time.
    if (!edited)
        return;
    const bool sent = SendText(editor.getText());
    MarkWrong(!sent);
    if (sent)
        edited = false;
}

void TextRow::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Sends while the field still has the focus, then gives the focus up. The focus loss that
    // follows leads to CommitEdit, which unpins the page.
    SendEdit();
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
        juce::Component::unfocusAllComponents();
}

void TextRow::textEditorFocusLost(juce::TextEditor&)
{
    CommitEdit();
}

void TextRow::CommitEdit()
{
    // Unpins before SendEdit looks at the mark, so the page is released even when nothing was
    // typed or the text is refused.
    if (!IsDesktopClass())
        PinRowPage(*this, false);
    SendEdit();
}

VI_DeviceName::VI_DeviceName(ViewHost& viewHost) : TextRow("Device Name"), host(viewHost) {}

juce::String VI_DeviceName::ReadText()
{
    return host.GetSelectedRecorderName();
}

bool VI_DeviceName::SendText(const juce::String& text)
{
    const auto name = text.trim();
    if (name.isEmpty())
        return false;
    const int result = host.RenameSelectedRecorder(name);
    if (result != 1)
    {
        juce::Logger::writeToLog("Recorder not renamed to '" + name + "', result " + juce::String(result));
        editor.setText(host.GetSelectedRecorderName(), false);
    }
    // True after a failed rename too: the field already shows the recorder's name again, so no
    // edit is left pending and no red outline is wanted.
    return true;
}

AddressRow::AddressRow(Morvik& owner, const juce::String& label, juce::String MorvikState::*shownField,
                       Check checkText, Setter send)
    : TextRow(label), model(owner), field(shownField), check(checkText), setter(send)
{
}

void AddressRow::UpdateEnablement()
{
    // 2 is what the DHCP row sends for off. With 1 (on) or 0 (not yet reported) the row stays
    // disabled.
    setEnabled(model.state.dhcpMode == 2);
}

juce::String AddressRow::ReadText()
{
    // `field` selects which state text is read, so one class serves both address rows. The copy is
    // made before the unlock.
    model.Lock();
    const auto text = model.state.*field;
    model.Unlock();
    return text;
}

bool AddressRow::SendText(const juce::String& text)
{
    // The setter gets the canonical form, while the field keeps what was typed until the next
    // Refresh.
    const auto canonical = check(text);
    if (!canonical)
        return false;
    (model.*setter)(*canonical);
    return true;
}

VI_StaticIP::VI_StaticIP(Morvik& owner)
    : AddressRow(owner, "Static IP", &MorvikState::staticIP, &SettingsInput::CanonicalAddress, &Morvik::SetStaticIP)
{
}

VI_SubnetMask::VI_SubnetMask(Morvik& owner)
    : AddressRow(owner, "Subnet Mask", &MorvikState::subnetMask, &SettingsInput::CanonicalSubnetMask,
                 &Morvik::SetSubnetMask)
{
}

void VI_CurrentDateTime::MyTextEditor::focusGained(FocusChangeType cause)
{
    juce::TextEditor::focusGained(cause);
    if (auto* row = getParentComponent())
        PinRowPage(*row, true);
}

VI_CurrentDateTime::VI_CurrentDateTime(Morvik& owner) : ViewItemElement("Current Date Time"), model(owner)
{
    // This order is shared by the fields, the value lists in ShowTime and ApplyEditedDateTime, and
    // the flags given to SetOutlines. They are matched by index, so a change to one must be made
    // in all.
    const char* names[] = {"Y", "M", "D", "h", "m", "s"};
    for (size_t i = 0; i < fields.size(); ++i)
    {
        fieldLabels[i].setText(names[i], juce::dontSendNotification);
        fieldLabels[i].setColour(juce::Label::textColourId, juce::Colours::white);
        fieldLabels[i].setJustificationType(juce::Justification::centred);
        addAndMakeVisible(fieldLabels[i]);
        SetUpField(fields[i], this);
        addAndMakeVisible(fields[i]);
    }
    systemTimeButton.addListener(this);
    addAndMakeVisible(systemTimeButton);
}

bool VI_CurrentDateTime::IsBeingEdited() const
{
    // One focused field guards all six, since `edited` belongs to the whole row: after typing a
    // month and moving to the day, a Refresh still leaves the month alone.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].hasKeyboardFocus(true) && (edited || fields[i].getText() != shown[i]))
            return true;
    return false;
}

void VI_CurrentDateTime::ShowTime(const juce::Time& time)
{
    const auto f = SettingsInput::LocalFields(time);
    const int values[] = {f.year, f.month, f.day, f.hours, f.minutes, f.seconds};
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // `shown` is updated together with the field, because IsBeingEdited takes a difference
        // between them as typing.
        shown[i] = juce::String(values[i]);
        fields[i].setText(shown[i], false);
    }
    SetOutlines({true, true, true, true, true, true}, false);
    edited = false;
    repaint();
}

void VI_CurrentDateTime::SetOutlines(const std::array<bool, 6>& valid, bool brighten)
{
    for (size_t i = 0; i < fields.size(); ++i)
        SetOutline(fields[i], !valid[i], brighten);
}

void VI_CurrentDateTime::Refresh()
{
    if (IsBeingEdited())
        return;
    model.Lock();
    const auto time = model.state.recorderTime;
    model.Unlock();
    ShowTime(juce::Time(time));
}

void VI_CurrentDateTime::ApplyEditedDateTime()
{
    if (!edited)
        return;
    SettingsInput::DateFields f;
    // Pointers in field order let the loop fill the struct by index.
    int* values[] = {&f.year, &f.month, &f.day, &f.hours, &f.minutes, &f.seconds};
    for (size_t i = 0; i < fields.size(); ++i)
        *values[i] = SettingsInput::LeadingNumber(fields[i].getText());
    const auto check = SettingsInput::CheckDate(f);
    // Outlines are set before the early return, so a refused date shows which fields are wrong and
    // corrected ones turn black again. `edited` stays set in that case, and the next commit
    // repeats the check.
    SetOutlines({check.year, check.month, check.day, check.hours, check.minutes, check.seconds}, true);
    if (!check.time)
        return;
    model.SetDateTime(*check.time);
    edited = false;
    repaint();
}

void VI_CurrentDateTime::textEditorTextChanged(juce::TextEditor&)
{
    edited = true;
}

void VI_CurrentDateTime::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Sent before the focus moves on, so an accepted edit is no longer pending when the focus loss
    // is reported.
    ApplyEditedDateTime();
    moveKeyboardFocusToSibling(true);
}

void VI_CurrentDateTime::textEditorFocusLost(juce::TextEditor&)
{
    // Moving from one field to another is still the same edit: it goes when
    // the focus leaves the row's fields.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Returning here also keeps the page pinned while the user moves between fields, as the
    // unpinning is done in CommitEdit.
    for (const auto& field : fields)
        if (focused == &field)
            return;
    CommitEdit();
}

void VI_CurrentDateTime::CommitEdit()
{
    PinRowPage(*this, false);
    ApplyEditedDateTime();
}

void VI_CurrentDateTime::buttonClicked(juce::Button*)
{
    // One reading of the clock goes to both the model and the fields, so they agree. ShowTime also
    // drops a pending edit and its red outlines.
    const auto now = juce::Time::getCurrentTime();
    model.SetDateTime(now);
    ShowTime(now);
}

void VI_CurrentDateTime::resized()
{
    const auto& theme = *DisplayLayout::getInstance();
    const int m = theme.Margin;
    int c = static_cast<int>(static_cast<float>(getHeight()) * 0.8f);
    systemTimeButton.changeWidthToFitText(c);
    int band = getHeight();
    int free = 0;
    if (labelOnOwnLine)
    {
        // The fields have just the second line: RowUnit 50 gives height 100, controlTop 50, band
        // 50 and c = 40. The button was fitted for c = 80 above and must be fitted again. It sits
        // on the label's line, so the fields share the full width between the margins.
        band = getHeight() - controlTop;
        c = static_cast<int>(static_cast<float>(band) * 0.8f);
        systemTimeButton.changeWidthToFitText(c);
        free = getWidth() - 2 * m;
    }
    // Read after the last fit, as the free width and the button's position depend on it.
    const int wb = systemTimeButton.getWidth();
    if (!labelOnOwnLine)
        free = getWidth() - controlLeft - wb - m - 20;
    const int e = static_cast<int>(static_cast<float>(c) * 0.8f);
    // Six letters of width e and seven field units share the free width, the year taking two
    // units. Width 900, controlLeft 225, button 120 and margin 10 leave 525; with c = 40, e is 32
    // and w = min(96, (525 - 192) / 7) = 47. Together they take 192 + 329 = 521, which fits. The
    // cap of 3e stops the fields from growing on wide rows.
    const int w = std::min(3 * e, (free - 6 * e) / 7);
    const int y = controlTop + (band - c) / 2;
    if (labelOnOwnLine)
        systemTimeButton.setBounds(getWidth() - wb - m, std::max(0, (controlTop - c) / 2), wb, c);
    else
        systemTimeButton.setBounds(getWidth() - wb - m, y, wb, c);
    int x = controlLeft;
    const auto labelFont = theme.RegularFont.withHeight(
        std::min(static_cast<float>(c) * 0.85f, static_cast<float>(theme.RowUnit) * 0.5f));
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const int fieldWidth = i == 0 ? 2 * w : w;
        fieldLabels[i].setBounds(x, y, e, c);
        fieldLabels[i].setFont(labelFont);
        fields[i].setBounds(x + e, y, fieldWidth, c);
        fields[i].applyFontToAllText(labelFont);
        x += e + fieldWidth;
    }
}
