#pragma once

#include "app/model/Morvik.h"
#include "app/shell/MainComponent.h"
#include "tests/app/panels/FakeViewHost.h"
#include "tests/app/support/GuiTest.h"

#include <memory>

/** A main component on a host-less model whose setters go into `sink`, at
    1200 x 900. Reports come from `kRecorder` once SelectRecorder ran. */
class MainComponentTest : public GuiTest
{
  protected:
    MainComponentTest()
    {
        model.SetMillisecondCounter(&FakeViewHost::Now);
        model.SetCommandSink(&sink);
        main = std::make_unique<MainComponent>(model);
        main->setSize(1200, 900);
    }
    ~MainComponentTest() override { main.reset(); }

    /** Takes reports from the test recorder and lets the setters' guard pass. */
    void SelectRecorder()
    {
        model.SetExpectedSender(FakeViewHost::kRecorder);
        FakeViewHost::now += Morvik::kSelectionGuardMilliseconds + 1;
    }

    /** One report from the test recorder, then the model's update delivered. */
    void Report(ValueReport::Kind kind, uint16_t number, uint16_t value, const juce::String& text = {})
    {
        ValueReport report;
        report.kind = kind;
        report.number = number;
        report.value = value;
        report.text = text;
        model.ReceiveReport(FakeViewHost::kRecorder, report);
        PumpUntil([] { return false; }, 30);
    }

    /** The transport state written as the report path does, then told. */
    void SetTransportState(int state)
    {
        model.Lock();
        model.state.transportState = state;
        model.Unlock();
        model.NotifyStatusChanged();
        PumpUntil([&] { return main->GetLastTransportState() == state; }, 1000);
    }

    RecordingSink sink;
    Morvik model;
    std::unique_ptr<MainComponent> main;
};
