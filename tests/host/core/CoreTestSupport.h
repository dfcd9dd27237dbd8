#pragma once

#include "host/core/MOXICore.h"
#include "host/core/MOXINotificationHandlers.h"
#include "host/devices/IRemoteDevice.h"
#include "net/platform/Clock.h"
#include "net/platform/MachineIdentifier.h"
#include "net/platform/ManualClockSource.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/LMMessages.h"
#include "tests/host/core/FakeMessageLink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace QVMOXI
{
namespace test
{

/** Keeps the machine identifier the host reads out of the system folders:
    tests run as root. */
inline void UseTestMachineIDFolder()
{
    setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1);
}

/** A core without threads of its own (the test drives its steps) and with a
    transport that is connected or not as told. */
class TestCore final : public CMOXICore
{
  public:
    TestCore() noexcept : CMOXICore(nullptr) {}
    void RestartKSRSearch() noexcept override { ++restarts; }
    bool IsTransportConnected() noexcept override { return transportConnected; }

    bool startProtocolThread = true;
    bool startTimerThread = true;
    bool transportConnected = true;
    int restarts = 0;

  protected:
    bool StartProtocolThread() noexcept override { return startProtocolThread; }
    bool StartTimerThread() noexcept override { return startTimerThread; }
};

/** Records the host notification codes in order. */
class CodeRecorder final : public QVNS::IMOXI_NotificationHandler
{
  public:
    void OnMOXI_Notification(QVNS::IMOXI*, uint32_t code, const QVNS::Endpoint&) override { codes.push_back(code); }
    void OnMOXI_DeviceDeclaration(QVNS::IMOXI*, uint32_t kind, QVNS::IRemoteDevice* device) override
    {
        declarations.push_back({kind, device != nullptr ? device->GetDeviceID() : QVNS::DeviceID()});
    }
    void OnMOXI_DeviceDiscarded(QVNS::IMOXI*, const QVNS::DeviceID& identity, uint32_t reason) override
    {
        discards.push_back({reason, identity});
    }
    int Count(uint32_t code) const
    {
        int n = 0;
        for (uint32_t each : codes)
            n += each == code ? 1 : 0;
        return n;
    }
    /** A declaration's kind or a discard's reason, with the device. */
    struct DeviceEvent
    {
        uint32_t value;
        QVNS::DeviceID device;
    };
    std::vector<uint32_t> codes;
    std::vector<DeviceEvent> declarations;
    std::vector<DeviceEvent> discards;
};

/** A container from the network manager (no source device) holding message. */
template <class Message>
void DeliverFromManager(FakeMessageLink& link, std::unique_ptr<Message> message)
{
    QVG::CQVContainerMessage container;
    container.SetFlags(QVG::kFlagsLMToManager);
    ASSERT_NE(container.AppendMessage(std::move(message)), nullptr);
    link.Deliver(container);
}

/** A driven clock, a fake link and a core without threads, started up. */
class CoreFixture : public ::testing::Test
{
  protected:
    static constexpr uint64_t kStart = 100000;

    void SetUp() override
    {
        UseTestMachineIDFolder();
        clock.SetMilliseconds(kStart);
        core = new TestCore();
        core->AttachLink(&link);
        ASSERT_TRUE(core->Initialize());
        core->AddNotificationHandler(&recorder);
    }
    void TearDown() override
    {
        if (core == nullptr)
            return;
        core->RemoveNotificationHandler(&recorder);
        core->Release();
    }

    uint32_t Now() const { return QVG::GetTimeMilliseconds(); }
    void Advance(uint64_t milliseconds) { clock.AdvanceMilliseconds(milliseconds); }
    void TimeoutStep() { core->OnThreadTimeout(); }
    void EventStep() { core->OnThreadEvent(); }
    /** Steps every 40 ms for the given time. */
    void RunFor(uint64_t milliseconds)
    {
        for (uint64_t t = 0; t < milliseconds; t += CMOXICore::kStepMilliseconds)
        {
            Advance(CMOXICore::kStepMilliseconds);
            TimeoutStep();
        }
    }
    /** The identity of the last duplicate-resolution request sent. */
    QVNS::DeviceID LastResolutionRequest() const
    {
        for (size_t i = link.sent.size(); i-- > 0;)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            const auto* request = dynamic_cast<const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionRequest*>(
                container.GetMessages().GetFirst());
            if (request != nullptr)
                return request->GetDevice();
        }
        return QVNS::DeviceID();
    }
    /** Start, link open, duplicate resolution granted: connected. */
    void ConnectHost()
    {
        ASSERT_EQ(core->Start(), CMOXICore::kStartDone);
        Advance(1);
        TimeoutStep(); // the protocol thread opens the link and declares
        ASSERT_EQ(core->GetConnectionState(), CMOXICore::kStateDeclaring);
        const QVNS::DeviceID own = LastResolutionRequest();
        DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply>(
                                     own, own, QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusTakeIdentity));
        EventStep();
        ASSERT_EQ(core->GetConnectionState(), CMOXICore::kStateConnected);
    }

    QVG::CManualClockSource clock;
    QVG::CScopedClockSource scopedClock{clock};
    FakeMessageLink link;
    CodeRecorder recorder;
    TestCore* core = nullptr;
};

} // namespace test
} // namespace QVMOXI
