/*
 * Guards the deletion of a song with a yes/no dialog. Ask stores the entry's value and text and
 * shows the question; the answer and changes of the listing come back through the two listener
 * interfaces. Both paths compare the stored pair with the model's current entries, so an old value
 * alone never triggers a delete.
 */
#include "app/panels/DeleteFileQuestion.h"

#include "app/model/RecorderParameters.h"
#include "app/panels/FilePanel.h"

DeleteFileQuestion::DeleteFileQuestion(Morvik& owningModel) : model(owningModel)
{
    model.AddBrowserListener(this);
}

DeleteFileQuestion::~DeleteFileQuestion()
{
    model.RemoveBrowserListener(this);
}

void DeleteFileQuestion::Ask(int value, const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fileValue = value;
    fileText = text;
    // Only the last path part is shown: "A/B/Take" becomes "Take". fileText keeps the full text,
    // which IsStillListed needs for its comparison.
    const juce::String name = text.containsChar('/') ? text.fromLastOccurrenceOf("/", false, false) : text;
    dialog.Clear();
    message = juce::String(kQuestion) + "\n" + RecorderParameters::PrintableForLog(name);
    dialog.AddMessage({}, message, ConfirmDialog::kQuestion);
    dialog.setVisible(true);
    dialog.toFront(true);
}

bool DeleteFileQuestion::IsStillListed() const
{
    model.Lock();
    bool listed = false;
    for (const auto* entry : model.state.browserEntries)
        if (entry != nullptr && entry->value == fileValue && entry->text == fileText && FilePanel::IsSongType(entry->typedValue))
            listed = true;
    model.Unlock();
    return listed;
}

void DeleteFileQuestion::OnConfirmDialog_Answered(ConfirmDialog*, bool yes)
{
    // Hidden before the command goes out, so a listing change that follows finds no open question
    // and OnBrowserListChanged returns early.
    dialog.setVisible(false);
    if (!yes)
        return;
    if (IsStillListed())
    {
        model.DeleteFile(fileValue);
        return;
    }
    // The value is a listing position: with the listing changed it may name
    // another file now.
    juce::Logger::writeToLog("Delete of \"" + RecorderParameters::PrintableForLog(fileText)
                             + "\" not sent: the listing no longer holds it at " + juce::String(fileValue));
}

void DeleteFileQuestion::OnConfirmDialog_Ok(ConfirmDialog*)
{
    dialog.setVisible(false);
}

void DeleteFileQuestion::OnConfirmDialog_OkForAll(ConfirmDialog*)
{
    dialog.setVisible(false);
}

void DeleteFileQuestion::OnBrowserListChanged()
{
    if (!dialog.isVisible() || IsStillListed())
        return;
    dialog.setVisible(false);
    juce::Logger::writeToLog("Delete question for \"" + RecorderParameters::PrintableForLog(fileText)
                             + "\" closed: the file left the listing");
}
