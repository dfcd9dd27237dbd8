#pragma once

#include "app/widgets/PushButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The message box drawn inside the main window: a yes/no question, or a
    queue of recorder messages acknowledged one by one ("OK") or all at once
    ("OK for all"). A single self-acknowledging message reports "OK" by itself
    after 5000 ms, with a ring beside "OK" showing the time passed. The dialog
    covers its parent and dims it. It never removes entries or hides itself in
    answer to a button: its listener decides. Message thread only; the
    countdown is a 100 ms juce::Timer on the widget clock. */
class ConfirmDialog : public juce::Component,
                      public PushButton::Listener,
                      public juce::Timer,
                      public juce::ListBoxModel
{
  public:
    /** Hears the answers; called on the message thread with the dialog. */
    class Listener
    {
      public:
        virtual ~Listener() = default;
        /** "Yes" (true) or "No" (false) was pressed. */
        virtual void OnConfirmDialog_Answered(ConfirmDialog* dialog, bool yes) = 0;
        /** "OK" was pressed, or a self-acknowledging message timed out. */
        virtual void OnConfirmDialog_Ok(ConfirmDialog* dialog) = 0;
        /** "OK for all" was pressed. */
        virtual void OnConfirmDialog_OkForAll(ConfirmDialog* dialog) = 0;
    };

    /** Entry types, and the dialog's modes (2: more than one entry). */
    enum Mode
    {
        kQuestion = 0,
        kMessage = 1,
        kQueue = 2,
        kTimedMessage = 3
    };

    /** Time after which a timed message acknowledges itself, ms. */
    static constexpr uint32_t kAutoOkMilliseconds = 5000;

    /** listener: never null, not owned, must outlive the dialog. */
    explicit ConfirmDialog(Listener* listener);
    ~ConfirmDialog() override;

    /** Appends an entry (type 0 question, 1 message, 3 timed message; any
        other type counts as 1), sets the mode and the buttons shown, restarts
        the countdown in mode 3 (stops it otherwise) and lays out again. */
    void AddMessage(const juce::String& title, const juce::String& text, int type);
    /** Deletes every entry, stops the countdown and returns to mode 0; owners
        call it before refilling the queue. */
    void Clear();

    /** The mode in force. */
    int GetMode() const { return mode; }
    /** The width of the title column (0 when no entry has a title). */
    int GetTitleColumn() const { return titleColumn; }
    /** The dialog box inside the component. */
    juce::Rectangle<int> GetBox() const { return box; }
    /** The button with this text ("Yes", "No", "OK", "OK for all"); null for
        any other text. */
    PushButton* GetButton(const juce::String& text);
    /** The list of entries. */
    juce::ListBox& GetList() { return list; }

    /** The number of queued entries. */
    int getNumRows() override;
    /** Draws one entry: title in orange, text in black (oldest) or grey. */
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    /** Passes a button's click on to the listener. */
    void OnPushButton_Clicked(PushButton* button) override;
    /** The countdown of a timed message: repaints the ring, or reports "OK"
        once kAutoOkMilliseconds have passed. */
    void timerCallback() override;
    /** Dims the parent, draws the box and, in mode 3, the countdown ring. */
    void paint(juce::Graphics& g) override;
    /** Sizes the box, fonts, list and buttons from the entries. */
    void resized() override;
    /** Hiding stops the countdown: a hidden dialog never reports "OK". */
    void visibilityChanged() override;

  private:
    struct Entry
    {
        juce::String title;
        juce::String text;
        int type;
    };

    void ShowButtonsForMode();
    void FitFonts(const juce::Font& base, int boxWidth, float rowUnit);
    void PlaceButtons(int buttonWidth, int rowY);

    Listener* listener;
    PushButton yesButton;
    PushButton noButton;
    PushButton okButton;
    PushButton okForAllButton;
    juce::ListBox list;
    juce::Rectangle<int> box;
    float rowUnit = 0.0f;
    int mode = kQuestion;
    juce::OwnedArray<Entry> queue;
    int titleColumn = 0;
    uint32_t shownAt = 0;
    juce::Font titleFont;
    juce::Font textFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConfirmDialog)
};
