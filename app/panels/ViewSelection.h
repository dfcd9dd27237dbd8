#pragma once

#include "app/shell/ViewHost.h"
#include "app/widgets/PushButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The view button in the bottom-left corner: shows the current page's icon
    (set by the main component), no caption; a click opens or closes the view
    selection. Message thread. */
class ViewSelectionButton : public PushButton
{
public:
    /** A button of `host` (not owned, outlives it). */
    explicit ViewSelectionButton(ViewHost& host);

protected:
    /** Toggles the view selection. */
    void Clicked() override;

private:
    ViewHost& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ViewSelectionButton)
};

/** The view selection: over a translucent backdrop, a column of entries
    pointing at the view button, one per page the host offers now plus the
    actions "Exit Playlist" and "Save Mixer to Song". Choosing an entry switches
    the page or sends the action. Hidden until the host shows it; sized to
    cover the host. Message thread. */
class ViewSelection : public juce::Component, public PushButton::Listener
{
public:
    /** Entry numbers of the two actions (0 to 4 are the pages). */
    static constexpr int kExitPlaylist = 5;
    static constexpr int kSaveMixerToSong = 6;
    /** Entries 0 .. kEntryLimit - 1 are asked for. */
    static constexpr int kEntryLimit = 8;

    /** A selection of `host` (not owned, outlives it); no entries until the
        first RebuildButtons. */
    explicit ViewSelection(ViewHost& host);

    /** Deletes the entries and makes one for each entry number the host
        offers, the current page's highlighted; lays the column out. */
    void RebuildButtons();

    /** The entries, in entry order; each holds its entry number as user value. */
    int GetNumButtons() const noexcept { return buttons.size(); }
    /** Entry `index` (0 .. GetNumButtons() - 1). */
    PushButton* GetButton(int index) { return buttons.getUnchecked(index); }

    /** Returns every other highlighted or blinking entry to normal. */
    void OnPushButton_Pressed(PushButton* button) override;
    /** Switches to the entry's page, or sends its action. */
    void OnPushButton_Clicked(PushButton* button) override;

    /** The backdrop and the balloon around the column. */
    void paint(juce::Graphics& g) override;
    /** Stacks the entries above the view button. */
    void resized() override;
    /** A release beside the entries closes the selection. */
    void mouseUp(const juce::MouseEvent& e) override;

private:
    /** The view button's bounds here; empty without a view button. */
    juce::Rectangle<int> ViewButtonBounds() const;

    ViewHost& host;
    juce::OwnedArray<PushButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ViewSelection)
};
