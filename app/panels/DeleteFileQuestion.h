#pragma once

#include "app/model/Morvik.h"
#include "app/widgets/ConfirmDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The question the file browser's slide asks before a file is deleted. It
    keeps the file's listing value and text together: the value is a position
    in the listing, so Yes sends the delete command only while the listing
    still holds a song with both, and a new listing without it closes the
    question. The main component places the dialog (a hidden child covering
    it) and calls Ask. Message thread only. */
class DeleteFileQuestion : public ConfirmDialog::Listener, public Morvik::BrowserListener
{
  public:
    /** The question's first line; the file's name follows on the second. */
    static constexpr const char* kQuestion = "Are you sure you want to delete the file?";

    /** Joins the browser listeners of `model` (not owned; outlives it). */
    explicit DeleteFileQuestion(Morvik& model);
    /** Leaves the model's browser listeners. */
    ~DeleteFileQuestion() override;

    /** The dialog; its parent is the owner's to choose. */
    ConfirmDialog& GetDialog() noexcept { return dialog; }

    /** Shows the question for the entry of `value` with listing text `text`,
        in front with the focus; a question already open is replaced. */
    void Ask(int value, const juce::String& text);

    /** The question as shown: kQuestion, then the file's name. */
    const juce::String& GetMessage() const noexcept { return message; }
    /** The file asked about: its value, its listing text. */
    int GetValue() const noexcept { return fileValue; }
    const juce::String& GetText() const noexcept { return fileText; }

    /** Hides the question; Yes sends the delete command when the listing
        still holds the song, else logs that nothing was sent. */
    void OnConfirmDialog_Answered(ConfirmDialog* answered, bool yes) override;
    /** Hides the question (a question has no OK; kept for the interface). */
    void OnConfirmDialog_Ok(ConfirmDialog* answered) override;
    void OnConfirmDialog_OkForAll(ConfirmDialog* answered) override;
    /** Closes an open question whose file left the listing. */
    void OnBrowserListChanged() override;

  private:
    /** Whether the listing holds a song with the asked value and text; reads
        the model's entries under its lock. */
    bool IsStillListed() const;

    Morvik& model;
    ConfirmDialog dialog{this};
    int fileValue = -1;
    juce::String fileText;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeleteFileQuestion)
};
