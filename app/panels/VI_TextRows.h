#pragma once

#include "app/model/MorvikState.h"
#include "app/panels/ViewItem.h"

#include <array>
#include <optional>

class Morvik;
class ViewHost;

/** A row whose fields take typed text: the menu lets a pending edit go before
    it deletes the row. Message thread only. */
class EditableRow
{
  public:
    virtual ~EditableRow() = default;
    /** What losing the focus does: unpins, and sends a valid pending edit. */
    virtual void CommitEdit() = 0;
};

/** Pins the page of `row` in the nearest swipe container, or unpins it. */
void PinRowPage(juce::Component& row, bool pin);

/** A single-line text row: shows the model's text, notes the user's edit and
    sends it on Return or focus loss when valid; a wrong text gets a red
    outline, keeps its edit mark and sends nothing. A Refresh leaves a focused,
    edited field alone. Pins its page while focused, except on desktop-class
    screens. Message thread only. */
class TextRow : public ViewItemElement, public juce::TextEditor::Listener, public EditableRow
{
  public:
    /** The row's text field; pins the page when it gains the focus. */
    class MyTextEditor : public juce::TextEditor
    {
      public:
        void focusGained(FocusChangeType cause) override;
    };

    explicit TextRow(const juce::String& label);

    void Refresh() override;
    void resized() override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override {}
    void textEditorFocusLost(juce::TextEditor&) override;
    void CommitEdit() override;

    MyTextEditor editor;
    bool edited = false;

  protected:
    /** The text to show. */
    virtual juce::String ReadText() = 0;
    /** Sends `text`; false when it is wrong (nothing sent). */
    virtual bool SendText(const juce::String& text) = 0;
    /** Enables or disables the row after a Refresh (always enabled here). */
    virtual void UpdateEnablement() {}
    /** Colours the outline: red for a wrong text, black otherwise. */
    void MarkWrong(bool wrong);

  private:
    /** Sends a pending edit; clears the mark when it went. */
    void SendEdit();

    juce::String shown;
};

/** "Device Name": the selection's name; a rename of the selected recorder. */
class VI_DeviceName : public TextRow
{
  public:
    explicit VI_DeviceName(ViewHost& host);

  protected:
    juce::String ReadText() override;
    /** Sends the trimmed name (an empty one is wrong); a rename that did not
        go is logged and the recorder's name shown again. */
    bool SendText(const juce::String& text) override;

  private:
    ViewHost& host;
};

/** An address row of the "Network" page, usable while DHCP is off: shows
    its state text and sends the canonical form of a valid typed one. */
class AddressRow : public TextRow
{
  public:
    /** The canonical text, or none when wrong. */
    using Check = std::optional<juce::String> (*)(const juce::String&);
    using Setter = void (Morvik::*)(const juce::String&);

    AddressRow(Morvik& model, const juce::String& label, juce::String MorvikState::*field, Check check,
               Setter setter);

  protected:
    juce::String ReadText() override;
    bool SendText(const juce::String& text) override;
    void UpdateEnablement() override;

  private:
    Morvik& model;
    juce::String MorvikState::*const field;
    const Check check;
    const Setter setter;
};

/** "Static IP": four parts 0 to 255, sent in canonical form. */
class VI_StaticIP : public AddressRow
{
  public:
    explicit VI_StaticIP(Morvik& model);
};

/** "Subnet Mask": an address of ones then zeros, sent in canonical form. */
class VI_SubnetMask : public AddressRow
{
  public:
    explicit VI_SubnetMask(Morvik& model);
};

/** "Current Date Time": the recorder's clock in six fields (local time), a
    checked edit sent on Return or focus loss, and "Use System Time". Fields
    pin their page while focused on every screen class. Message thread only. */
class VI_CurrentDateTime : public ViewItemElement,
                           public juce::TextEditor::Listener,
                           public juce::Button::Listener,
                           public EditableRow
{
  public:
    /** A field; pins the page when it gains the focus. */
    class MyTextEditor : public juce::TextEditor
    {
      public:
        void focusGained(FocusChangeType cause) override;
    };

    explicit VI_CurrentDateTime(Morvik& model);

    void Refresh() override;
    void resized() override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override {}
    void textEditorFocusLost(juce::TextEditor&) override;
    void buttonClicked(juce::Button*) override;
    void buttonStateChanged(juce::Button*) override {}
    void CommitEdit() override;

    /** Checks the fields, marks the wrong ones red, and sends a valid edit. */
    void ApplyEditedDateTime();

    Morvik& model;
    bool edited = false;
    std::array<juce::Label, 6> fieldLabels;
    /** Year, month, day, hours, minutes, seconds. */
    std::array<MyTextEditor, 6> fields;
    juce::TextButton systemTimeButton{"Use System Time"};

  private:
    void ShowTime(const juce::Time& time);
    void SetOutlines(const std::array<bool, 6>& valid, bool brighten);
    bool IsBeingEdited() const;

    std::array<juce::String, 6> shown;
};
