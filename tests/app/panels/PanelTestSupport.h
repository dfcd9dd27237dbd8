#pragma once

#include "tests/app/panels/FakeViewHost.h"
#include "tests/app/support/GuiTest.h"

#include <functional>
#include <vector>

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
