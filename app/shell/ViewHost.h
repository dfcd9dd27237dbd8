#pragma once

#include "app/widgets/BasePopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AnimatedWaitComponent;
class BaseView;
class Morvik;
class ProgressAnimation;

/** What the pages and panels need of the window's main component: the model,
    the stop questions, the current view, the selected recorder's facts, the
    progress bar's loop mode, the component the views and popups live in, the
    height above the bottom bar, the marker list, and the popup list. The main
    component implements it; tests use a fake. Message thread only. */
class ViewHost : public PopupOwner
{
  public:
    /** Sync roles of a recorder entry. */
    static constexpr int kSyncMaster = 1;
    static constexpr int kSyncSlave = 2;

    /** The facts of the selected recorder entry the panels read. */
    struct SelectedRecorder
    {
        bool selected = false; // a recorder entry is selected (false: none, or Demo Mode)
        bool present = false;  // its remote device is present
        int kind = 0;          // 1 the 24-track model, 2 and 3 the second model
        int syncRole = 0;      // 0 none, kSyncMaster, kSyncSlave
    };

    ~ViewHost() override = default;

    /** The recorder model; outlives every view. */
    virtual Morvik& GetModel() = 0;
    /** Shows the question "Are you sure you want to stop playback?"; its Yes
        sends the stop key. */
    virtual void AskStopPlayback() = 0;
    /** Shows the question "Are you sure you want to stop recording?"; its Yes
        sends the stop key. */
    virtual void AskStopRecording() = 0;
    /** The view shown: 0 Home to 4 Settings, 7 and above none. */
    virtual int GetCurrentView() const = 0;
    /** The selected recorder entry's facts, as of now. */
    virtual SelectedRecorder GetSelectedRecorder() const = 0;
    /** Sets the progress bar's loop mode (0 off to 4 looping). */
    virtual void SetLoopMode(int mode) = 0;
    /** The component the views and their popups live in (the window's
        content); its width is the window's. */
    virtual juce::Component& GetViewParent() = 0;
    /** Lays the main header out again (it fits the status header). */
    virtual void LayoutHeader() = 0;
    /** The height of the area above the bottom bar (the progress bar's top). */
    virtual int GetContentHeight() const = 0;
    /** Opens the marker list, or closes it when it is open. */
    virtual void ToggleMarkerList() = 0;
    /** The marker button the list points at, or null. */
    virtual juce::Component* GetMarkerButton() = 0;

    /** Switches to view `view` (0 Home to 4 Settings; 7 and above none);
        nothing when it is the current view, else hides the view selection. */
    virtual void ShowView(int view) = 0;
    /** Whether the view selection offers entry `view` (0 to 4 the pages, 5
        "Exit Playlist", 6 "Save Mixer to Song") in the current state. */
    virtual bool IsViewAvailable(int view) = 0;
    /** Opens the view selection, or closes it when it is open. */
    virtual void ToggleViewSelection() = 0;
    /** The page of view `view` (not owned), or null when it has none. */
    virtual BaseView* GetView(int view) = 0;
    /** The view button the view selection points at, or null. */
    virtual juce::Component* GetViewButton() = 0;

    // The settings menu's needs.
    /** Shows again the view remembered before the current one. */
    virtual void ShowPreviousView() = 0;
    /** Shows the question "Are you sure you want to format the USB drive?";
        its Yes formats the recorder's drive. */
    virtual void AskFormatDrive() = 0;
    /** Shows the question "Are you sure you want to save settings?"; its Yes
        saves them on the recorder. */
    virtual void AskSaveSettings() = 0;
    /** Shows the question "Are you sure you want to load settings?"; its Yes
        loads them on the recorder. */
    virtual void AskLoadSettings() = 0;
    /** The display name of the selection: "Demo" in Demo Mode, else the
        selected entry's name, else "Select a device". */
    virtual juce::String GetSelectedRecorderName() = 0;
    /** Renames the selected recorder's remote device (its number and group
        mask kept). Returns the remote device's result (1 sent), or 0 when no
        recorder with a remote device is selected. */
    virtual int RenameSelectedRecorder(const juce::String& name) = 0;

    // The file browser and the home page.
    /** Shows the delete question naming the file `text` (the browser entry
        with value `value`); its Yes deletes the file only while the listing
        still holds that song. */
    virtual void AskDeleteFile(int value, const juce::String& text) = 0;
    /** The browse wait the file browser shows while a folder loads. */
    virtual AnimatedWaitComponent& GetBrowseWait() = 0;
    /** Asks the recorder for the file listing and its types again. */
    virtual void RefreshBrowserLists() = 0;
    /** Whether the selected recorder can be reached: the host is connected
        and the selected recorder's device present, or Demo Mode runs. */
    virtual bool IsRecorderReachable() = 0;
    /** The long-press ring of the remote display's rows. */
    virtual ProgressAnimation& GetLongPressRing() = 0;
};
