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
    juce::Component& GetHostComponent() override { return *this; }
    int GetContentHeight() const override { return contentHeight; }

    void AddPopup(BasePopup* popup) override { popups.AddPopup(popup); }
    void RemovePopup(BasePopup* popup) override { popups.RemovePopup(popup); }
    void CloseAllPopups() override { popups.CloseAllPopups(); }

    void SendCommand(const Morvik::Command& command) override { sent.push_back(command); }

    /** The guard's counter: far past any selection. */
    static uint32_t Now() { return 1000000; }

    Morvik model;
    PopupList popups;
    int contentHeight = 760;
    std::vector<Morvik::Command> sent;
};
