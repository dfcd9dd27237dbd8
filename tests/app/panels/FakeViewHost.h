#pragma once

#include "app/model/Morvik.h"
#include "app/panels/ViewAvailability.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/AnimatedWaitComponent.h"
#include "app/widgets/ProgressAnimation.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

/** The setters' network path, recorded. */
struct RecordingSink : Morvik::CommandSink
{
    void SendCommand(const Morvik::Command& command) override { commands.push_back(command); }
    /** The commands of parameter `number`, in order. */
    std::vector<Morvik::Command> Of(uint16_t number) const
    {
        std::vector<Morvik::Command> found;
        for (const auto& c : commands)
            if (c.number == number)
                found.push_back(c);
        return found;
    }
    std::vector<Morvik::Command> commands;
};

/** The main component as the panels see it: a component (the views' parent)
    with a popup list, a host-less model whose setters go into `sink`, the stop
    questions, loop-mode calls, marker-list and view-selection toggles, delete
    questions, browser refreshes and the views shown recorded; the views offered are `available`, or by the main component's rule. */
class FakeViewHost : public juce::Component, public ViewHost
{
  public:
    FakeViewHost()
    {
        model.SetMillisecondCounter(&Now);
        model.SetCommandSink(&sink);
        setSize(1200, 900);
    }

    Morvik& GetModel() override { return model; }
    void AskStopPlayback() override { questions.push_back("stop playback"); }
    void AskStopRecording() override { questions.push_back("stop recording"); }
    int GetCurrentView() const override { return currentView; }
    SelectedRecorder GetSelectedRecorder() const override { return recorder; }
    void SetLoopMode(int mode) override
    {
        loopModes.push_back(mode);
        if (onSetLoopMode)
            onSetLoopMode(mode);
    }
    juce::Component& GetViewParent() override { return *this; }
    void LayoutHeader() override
    {
        ++headerLayouts;
        if (onLayoutHeader)
            onLayoutHeader();
    }
    int GetContentHeight() const override { return contentHeight; }
    void ToggleMarkerList() override { ++markerListToggles; }
    juce::Component* GetMarkerButton() override { return markerButton; }
    /** Records the call; a change of view makes it current and hides
        `viewSelection`, as the main component does. */
    void ShowView(int view) override
    {
        shownViews.push_back(view);
        if (view == currentView)
            return;
        currentView = view;
        if (viewSelection != nullptr)
            viewSelection->setVisible(false);
    }
    bool IsViewAvailable(int view) override
    {
        if (offerByRule)
            return IsViewAvailableFor(ReadViewAvailabilityFacts(model, currentView, lastTransportState, recorder), view);
        return view < 7 && available.count(view) > 0;
    }
    void ToggleViewSelection() override { ++viewSelectionToggles; }
    BaseView* GetView(int view) override
    {
        return view >= 0 && view < static_cast<int>(views.size()) ? views[static_cast<size_t>(view)] : nullptr;
    }
    juce::Component* GetViewButton() override { return viewButton; }
    void ShowPreviousView() override { ++previousViewCalls; }
    void AskFormatDrive() override { questions.push_back("format drive"); }
    void AskSaveSettings() override { questions.push_back("save settings"); }
    void AskLoadSettings() override { questions.push_back("load settings"); }
    juce::String GetSelectedRecorderName() override { return recorderName; }
    /** Records the name; answers `renameResult`. */
    int RenameSelectedRecorder(const juce::String& name) override
    {
        renames.push_back(name.toStdString());
        return renameResult;
    }

    void AddPopup(BasePopup* popup) override { popups.AddPopup(popup); }
    void RemovePopup(BasePopup* popup) override { popups.RemovePopup(popup); }
    void CloseAllPopups() override { popups.CloseAllPopups(); }

    void AskDeleteFile(int value, const juce::String& text) override
    {
        deleteQuestions.push_back({value, text});
        if (onAskDeleteFile)
            onAskDeleteFile(value, text);
    }
    AnimatedWaitComponent& GetBrowseWait() override { return browseWait; }
    void RefreshBrowserLists() override { ++browserRefreshes; }
    bool IsRecorderReachable() override { return reachable; }
    ProgressAnimation& GetLongPressRing() override { return longPressRing; }

    /** Takes reports from `kRecorder` and lets the setters' guard pass. */
    void SelectRecorder()
    {
        model.SetExpectedSender(kRecorder);
        now += Morvik::kSelectionGuardMilliseconds + 1;
    }

    /** Hands the model one report from the selected recorder. */
    void Report(ValueReport::Kind kind, uint16_t number, uint16_t value)
    {
        ValueReport report;
        report.kind = kind;
        report.number = number;
        report.value = value;
        model.ReceiveReport(kRecorder, report);
    }

    /** The setters' guard counter (milliseconds), far past any selection. */
    static uint32_t Now() { return now; }
    static inline uint32_t now = 1000000;
    static inline const QVNS::DeviceID kRecorder{14, 1, 0x1234, 0};

    RecordingSink sink;
    std::vector<Morvik::Command>& sent = sink.commands;
    Morvik model;
    juce::Component& parent = *this;
    PopupList popups;
    int contentHeight = 760;
    int markerListToggles = 0;
    juce::Component* markerButton = nullptr;
    int currentView = 1;
    SelectedRecorder recorder;
    std::vector<std::string> questions;
    std::vector<int> loopModes;
    std::function<void(int)> onSetLoopMode;
    std::function<void()> onLayoutHeader;
    int headerLayouts = 0;
    std::vector<int> shownViews;
    std::set<int> available{0, 1, 2, 3, 4};
    bool offerByRule = false; // offer views by the main component's rule instead of `available`
    int lastTransportState = 11;
    int viewSelectionToggles = 0;
    std::vector<BaseView*> views;
    juce::Component* viewButton = nullptr;
    juce::Component* viewSelection = nullptr;
    int previousViewCalls = 0;
    juce::String recorderName;
    std::vector<std::string> renames;
    int renameResult = 1;
    // The file browser and the home page.
    struct DeleteQuestion
    {
        int value;
        juce::String text;
    };
    std::vector<DeleteQuestion> deleteQuestions;
    std::function<void(int, const juce::String&)> onAskDeleteFile;
    AnimatedWaitComponent browseWait; // the tests give them a parent
    ProgressAnimation longPressRing;
    int browserRefreshes = 0;
    bool reachable = true;
};
