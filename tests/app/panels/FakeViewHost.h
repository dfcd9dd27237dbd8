#pragma once

#include "app/model/Morvik.h"
#include "app/shell/ViewHost.h"

#include <vector>

/** The main component as the panels see it: a component with a popup list,
    a host-less model whose commands land in `sent`, and a content height. */
class FakeViewHost : public juce::Component, public ViewHost, public Morvik::CommandSink
{
public:
    FakeViewHost()
    {
        model.SetMillisecondCounter(&Now);
        model.SetCommandSink(this);
        setSize(1200, 900);
    }

    Morvik& GetModel() override { return model; }
    juce::Component& GetViewParent() override { return *this; }
    int GetContentHeight() const override { return contentHeight; }
    void ToggleMarkerList() override { ++markerListToggles; }
    juce::Component* GetMarkerButton() override { return markerButton; }

    void AddPopup(BasePopup* popup) override { popups.AddPopup(popup); }
    void RemovePopup(BasePopup* popup) override { popups.RemovePopup(popup); }
    void CloseAllPopups() override { popups.CloseAllPopups(); }

    void SendCommand(const Morvik::Command& command) override { sent.push_back(command); }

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

    /** The guard's counter, far past any selection. */
    static uint32_t Now() { return now; }
    static inline uint32_t now = 1000000;
    static inline const QVNS::DeviceID kRecorder{14, 1, 0x1234, 0};

    Morvik model;
    PopupList popups;
    int contentHeight = 760;
    int markerListToggles = 0;
    juce::Component* markerButton = nullptr;
    std::vector<Morvik::Command> sent;
};
