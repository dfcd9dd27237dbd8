#pragma once

#include "app/model/Morvik.h"
#include "app/panels/BaseView.h"
#include "app/panels/DSPMixerPanel.h"
#include "app/panels/DeleteFileQuestion.h"
#include "app/panels/DeviceSelection.h"
#include "app/panels/MarkerListButton.h"
#include "app/panels/MarkerListPanel.h"
#include "app/panels/MeteringPanel.h"
#include "app/panels/ProgressBarPanel.h"
#include "app/panels/StatusHeader.h"
#include "app/panels/TransportKeys.h"
#include "app/panels/ViewAvailability.h"
#include "app/panels/ViewSelection.h"
#include "app/shell/AboutBox.h"
#include "app/shell/MainHeader.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/AnimatedWaitComponent.h"
#include "app/widgets/BasePopup.h"
#include "app/widgets/ConfirmDialog.h"
#include "app/widgets/ProgressAnimation.h"
#include "app/widgets/PushButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The main window's content: builds and owns every view and popup, lays them
    out on the theme's unit grid, switches between the five pages, keeps the
    controls enabled according to the connection and the transport state, shows
    the recorder's error list and operation progress, and asks before the
    destructive commands it then sends through the model. Message thread,
    except OnChannelOverflow. */
class MainComponent : public juce::Component,
                      public ViewHost,
                      public DeviceSelectionHost,
                      public Morvik::StatusListener,
                      public AvailableDeviceList::Listener,
                      public ConfirmDialog::Listener
{
  public:
    /** View numbers; 5 and 6 are the view selection's actions, 7 no view. */
    static constexpr int kHome = 0, kMixer = 1, kMeters = 2, kBrowser = 3, kSettings = 4, kNoView = 7;
    static constexpr int kViewCount = 5;
    static constexpr int kNoTransportState = 11;
    /** The questions, in their order. */
    enum Question
    {
        kStopPlayback,
        kStopRecording,
        kFormatDrive,
        kLoadSettings,
        kSaveSettings,
        kDeviceErrors,
        kQuestionCount
    };

    /** One entry of an error list as the error dialog shows it. */
    struct ErrorMessage
    {
        bool shown = false; // false: the token gives code 0 and adds nothing
        juce::String title;
        juce::String text;
        int kind = ConfirmDialog::kMessage;
    };

    /** Builds every view for `model` (not owned; it outlives this component),
        shows Home and opens the device list. */
    explicit MainComponent(Morvik& model);
    ~MainComponent() override;

    /** The dialog entry for one token of an error list. Any thread. */
    static ErrorMessage DescribeErrorToken(const juce::String& token);

    // ViewHost
    Morvik& GetModel() override { return model; }
    void AskStopPlayback() override { Ask(kStopPlayback); }
    void AskStopRecording() override { Ask(kStopRecording); }
    int GetCurrentView() const override { return currentView; }
    SelectedRecorder GetSelectedRecorder() const override;
    void SetLoopMode(int mode) override;
    juce::Component& GetViewParent() override { return *this; }
    void LayoutHeader() override { header.resized(); }
    int GetContentHeight() const override { return progressBar.getY(); }
    void ToggleMarkerList() override;
    juce::Component* GetMarkerButton() override { return &markerButton; }
    void ShowView(int view) override;
    bool IsViewAvailable(int view) override;
    void ToggleViewSelection() override;
    BaseView* GetView(int view) override;
    juce::Component* GetViewButton() override { return &viewButton; }
    void AddPopup(BasePopup* popup) override { popups.AddPopup(popup); }
    void RemovePopup(BasePopup* popup) override { popups.RemovePopup(popup); }
    void CloseAllPopups() override { popups.CloseAllPopups(); }

    // DeviceSelectionHost
    void ToggleDeviceSelection() override;
    void SelectDevice(MorvikDeviceRef device) override;
    juce::Component* GetDeviceButton() override { return &header.GetDeviceButton(); }

    /** Shows the previously shown view. */
    void ShowPreviousView() override { ShowView(previousView); }
    /** The previous view becomes the current one. */
    void RememberCurrentView() { previousView = currentView; }
    int GetPreviousView() const noexcept { return previousView; }
    /** Hides the view selection (unless kept), the marker list and the info popup. */
    void HidePanels(bool keepViewSelection);
    void AskFormatDrive() override { Ask(kFormatDrive); }
    void AskLoadSettings() override { Ask(kLoadSettings); }
    void AskSaveSettings() override { Ask(kSaveSettings); }
    juce::String GetSelectedRecorderName() override;
    int RenameSelectedRecorder(const juce::String& name) override;
    void AskDeleteFile(int value, const juce::String& text) override { deleteQuestion.Ask(value, text); }
    void RefreshBrowserLists() override { model.RefreshBrowserLists(); }
    bool IsRecorderReachable() override;
    /** Opens the About box. */
    void ShowAboutBox() { aboutBox.Show(); }
    /** Enables or disables the controls by the connection and transport state. */
    void UpdateControls();

    // Morvik::StatusListener
    void OnStatusChanged() override;
    void OnDeviceErrorsChanged(const juce::String& errors) override;
    void OnOperationStatusChanged() override;
    /** Any thread: hands the channel to the page selector, whose buttons
        follow asynchronously; touches no component. */
    void OnChannelOverflow(int channel) override;

    /** UpdateControls. */
    void OnAvailableDeviceList_ListChanged() override { UpdateControls(); }

    // ConfirmDialog::Listener
    void OnConfirmDialog_Answered(ConfirmDialog* dialog, bool yes) override;
    void OnConfirmDialog_Ok(ConfirmDialog* dialog) override;
    void OnConfirmDialog_OkForAll(ConfirmDialog* dialog) override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    /** Escape goes back from the browser and the settings. */
    bool keyPressed(const juce::KeyPress& key) override;

    // Parts, for the application and tests.
    MainHeader& GetHeader() noexcept { return header; }
    DeviceSelectionPanel& GetDevicePanel() noexcept { return devicePanel; }
    ViewSelectionButton& GetViewSelectionButton() noexcept { return viewButton; }
    StatusFooter& GetFooter() noexcept { return footer; }
    TransportKeys& GetTransportKeys() noexcept { return transportKeys; }
    PushButton& GetLoopButton() noexcept { return loopButton; }
    ProgressBarPanel& GetProgressBar() noexcept { return progressBar; }
    MarkerListButton& GetMarkerListButton() noexcept { return markerButton; }
    AboutBox& GetAboutBox() noexcept { return aboutBox; }
    ViewSelection& GetViewSelection() noexcept { return viewSelection; }
    MarkerListPanel& GetMarkerList() noexcept { return markerList; }
    ConfirmDialog& GetQuestion(Question question) noexcept { return *questions[question]; }
    AnimatedWaitComponent& GetOperationWait() noexcept { return operationWait; }
    AnimatedWaitComponent& GetBrowseWait() noexcept override { return browseWait; }
    ProgressAnimation& GetLongPressRing() noexcept override { return longPressRing; }
    int GetLastTransportState() const noexcept { return lastTransportState; }
    bool IsResultShown() const noexcept { return resultShown; }
    const juce::String& GetCurrentErrorCode() const noexcept { return currentErrorCode; }
    DeleteFileQuestion& GetDeleteQuestion() noexcept { return deleteQuestion; }

  private:
    void Ask(Question question);
    /** Hides `panel` when shown; else hides the other panels, rebuilds it and
        shows it in front with focus, `keepOnTop` (may be null) above it. */
    void TogglePanel(juce::Component& panel, const std::function<void()>& rebuild, juce::Component* keepOnTop);
    void AddQuestions();
    void LayoutBottomBar(int u, int m, int W, int H);
    void ShowOperationBusy(const juce::String& text);
    void ShowOperationResult(const juce::String& text, int state);
    void HideOperationUnlessResult();
    void UpdateLoopAndProgress(const ViewAvailabilityFacts& facts);
    void SetControlEnabled(juce::Component& control, bool enabled);
    void SetButtonEnabled(PushButton& button, bool enabled);

    Morvik& model;
    PopupList popups; // first in, last out: popups leave it as they go
    // The waits and the ring come before the views, which reach them while
    // they are built and destroyed.
    AnimatedWaitComponent operationWait;
    AnimatedWaitComponent browseWait;
    ProgressAnimation longPressRing;
    DeleteFileQuestion deleteQuestion;
    MainHeader header;
    DeviceSelectionPanel devicePanel;
    std::unique_ptr<BaseView> home;
    DSPMixerPanel mixer;
    MeteringPanel meters;
    std::unique_ptr<BaseView> browser;
    std::unique_ptr<BaseView> settings;
    std::array<BaseView*, kViewCount> views{};
    ViewSelectionButton viewButton;
    StatusFooter footer;
    TransportKeys transportKeys;
    PushButton loopButton;
    ProgressBarPanel progressBar;
    MarkerListButton markerButton;
    juce::Image background;
    AboutBox aboutBox;
    ViewSelection viewSelection;
    MarkerListPanel markerList;
    std::array<std::unique_ptr<ConfirmDialog>, kQuestionCount> questions;
    int currentView = kNoView;
    int previousView = kHome;
    int lastTransportState = kNoTransportState;
    bool resultShown = false;
    juce::String currentErrorCode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
