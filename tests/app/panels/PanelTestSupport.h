#pragma once

#include "app/model/Morvik.h"
#include "app/shell/ViewHost.h"
#include "tests/app/support/GuiTest.h"

#include <functional>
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

/** The main component as the panels see it: a host-less model whose setters
    go into `sink`, the stop questions and loop-mode calls recorded. */
class FakeViewHost : public ViewHost
{
  public:
    FakeViewHost()
    {
        model.SetMillisecondCounter(&Counter);
        model.SetCommandSink(&sink);
        parent.setBounds(0, 0, 1200, 900);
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
    juce::Component& GetViewParent() override { return parent; }
    void LayoutHeader() override
    {
        ++headerLayouts;
        if (onLayoutHeader)
            onLayoutHeader();
    }

    /** The setters' guard counter (milliseconds), shared by every fake. */
    static uint32_t now;
    static uint32_t Counter() { return now; }

    RecordingSink sink;
    Morvik model;
    juce::Component parent;
    int currentView = 1;
    SelectedRecorder recorder;
    std::vector<std::string> questions;
    std::vector<int> loopModes;
    std::function<void(int)> onSetLoopMode;
    std::function<void()> onLayoutHeader;
    int headerLayouts = 0;
};

inline uint32_t FakeViewHost::now = 100000;

/** Counts the model's notifications; registered first, it hears them last. */
struct NotificationCounter : Morvik::StatusListener, Morvik::SettingsListener
{
    void OnStatusChanged() override { ++calls; }
    void OnPositionChanged() override { ++calls; }
    void OnSettingsChanged() override { ++calls; }
    int calls = 0;
};

/** Fixture of the panel tests: a fake host with its model on the GUI harness. */
class PanelTest : public GuiTest
{
  protected:
    PanelTest()
    {
        FakeViewHost::now = 100000;
        host.model.AddStatusListener(&counter);
        host.model.AddSettingsListener(&counter);
    }
    ~PanelTest() override
    {
        host.model.RemoveStatusListener(&counter);
        host.model.RemoveSettingsListener(&counter);
    }

    /** Writes the state under the model's lock, as the report path does. */
    void Write(const std::function<void(MorvikState&)>& change)
    {
        host.model.Lock();
        change(host.model.state);
        host.model.Unlock();
    }

    /** Writes, then lets the status (and position) notifications reach the
        listeners. */
    void Publish(const std::function<void(MorvikState&)>& change = {}, bool position = false,
                 bool settings = false)
    {
        if (change)
            Write(change);
        const int before = counter.calls;
        host.model.NotifyStatusChanged();
        if (position)
            host.model.NotifyPositionChanged();
        if (settings)
            host.model.NotifySettingsChanged();
        EXPECT_TRUE(PumpUntil([&] { return counter.calls > before; }));
    }

    FakeViewHost host;
    NotificationCounter counter;
};
