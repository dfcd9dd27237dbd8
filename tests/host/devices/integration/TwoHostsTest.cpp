// Two real hosts, A and B, through the network-manager stand-in on
// 127.0.0.1: each reports the other's own device, B watches A's, A's
// messages reach B's device unchanged, B's window reaches A, and B hears A
// go silent, stop and come back.

#include "host/core/ComputerMOXI.h"
#include "host/core/MOXICore.h"
#include "host/core/MOXINotificationCodes.h"
#include "host/core/MOXINotificationHandlers.h"
#include "host/devices/RemoteDevice.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/InternalControlBuilders.h"
#include "net/platform/MachineIdentifier.h"
#include "net/wire/AppMessages.h"
#include "net/wire/SMControlMessages.h"
#include "tests/host/devices/integration/LoopbackHosts.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using TestSupport::StandInRunner;
using TestSupport::WaitUntil;

/** Keeps the declared proxies of other hosts' own devices, registered with
    host (which must outlive it) for its whole life; any thread. */
class DeclarationKeeper final : public QVNS::IMOXI_NotificationHandler
{
  public:
    DeclarationKeeper(QVNS::IMOXI* host, QVNS::DeviceID own) : host_(host), own_(own)
    {
        host_->AddNotificationHandler(this);
    }
    ~DeclarationKeeper() override
    {
        // Unregistered first: a declaration delivered after the proxy went
        // would keep another one past the host's release.
        host_->RemoveNotificationHandler(this);
        Clear();
    }
    void OnMOXI_Notification(QVNS::IMOXI*, uint32_t, const QVNS::Endpoint&) override {}
    void OnMOXI_DeviceDeclaration(QVNS::IMOXI*, uint32_t kind, QVNS::IRemoteDevice* device) override
    {
        if (device == nullptr || device->GetDeviceID().maker != 1 || device->GetDeviceID() == own_)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        kinds_.push_back(kind);
        if (device_ == nullptr && device->AddRef() > 0)
            device_ = device;
    }
    void OnMOXI_DeviceDiscarded(QVNS::IMOXI*, const QVNS::DeviceID& identity, uint32_t reason) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (identity.maker == 1 && identity != own_)
            reasons_.push_back(reason);
    }
    QVNS::IRemoteDevice* Device()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return device_;
    }
    std::vector<uint32_t> Reasons()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reasons_;
    }
    void Clear()
    {
        QVNS::IRemoteDevice* device = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(device, device_);
        }
        if (device != nullptr)
            device->Release();
    }

  private:
    QVNS::IMOXI* const host_;
    const QVNS::DeviceID own_;
    std::mutex mutex_;
    QVNS::IRemoteDevice* device_ = nullptr;
    std::vector<uint32_t> kinds_;
    std::vector<uint32_t> reasons_;
};

/** What reached a host's seam: watch requests and the messages for its own device. */
class Seam final : public ISeamObserver
{
  public:
    struct Received
    {
        uint32_t code = 0;
        Bytes body;
        uint8_t subCode = 0;
        QVNS::ParameterID parameter;
        uint32_t valueA = 0;
        uint16_t valueB = 0;
        uint16_t itemIndex = 0;
        QVNS::Value value;
        std::string text;
        QVNS::Endpoint source;
    };

    explicit Seam(CMOXICore* core, bool count) : core_(core), count_(count) {}

    void OnSeamMessage(PortRoute, const QVG::CQVContainerMessage& container, QVG::CQVMessage_Generic& message,
                       CAppInternalControlMessage* decoded) noexcept override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const auto* signal = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(&message))
        {
            if (signal->GetSignalCode() == CRemoteDevice::kWatchSignal)
                watchMasks_.push_back(signal->GetValue(0));
            return;
        }
        const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(&message);
        if (app == nullptr)
            return;
        Received received;
        received.code = app->GetCode();
        received.body.assign(app->GetBody(), app->GetBody() + app->GetBodyLength());
        received.source = container.GetSource();
        if (decoded != nullptr)
        {
            received.subCode = decoded->GetSubCode();
            received.parameter = decoded->GetParameter();
            received.valueA = decoded->GetValueA();
            received.valueB = decoded->GetValueB();
            received.itemIndex = decoded->HasItemIndex() ? decoded->GetItemIndex() : 0;
            received.value = decoded->GetValue();
            received.text = decoded->GetText().GetText() != nullptr ? decoded->GetText().GetText() : "";
            // What an input will do with what it accepts.
            if (count_)
                core_->GetFlowControl().CountIncoming(*decoded, core_->GetOwnDeviceID());
        }
        messages_.push_back(received);
    }
    std::vector<uint16_t> WatchMasks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return watchMasks_;
    }
    std::vector<Received> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

  private:
    CMOXICore* const core_;
    const bool count_;
    std::mutex mutex_;
    std::vector<uint16_t> watchMasks_;
    std::vector<Received> messages_;
};

class RecordingWatcher final : public QVNS::IRemoteDevice_WatcherNotificationHandler
{
  public:
    void OnRemoteDevice_Watcher_Lost(QVNS::IRemoteDevice*) override { Add("lost"); }
    void OnRemoteDevice_Watcher_Redeclared(QVNS::IRemoteDevice*) override { Add("redeclared"); }
    size_t Count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& e : events_)
            n += e == event ? 1 : 0;
        return n;
    }

  private:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

class TwoHostsTest : public LoopbackHostsTest
{
  protected:
    TwoHostsTest() : LoopbackHostsTest(1) {}

    /** A flow-controlled internal-control message from A's device to B's, through A's flow control. */
    static bool SendControl(CMOXICore& from, CAppInternalControlMessage* message, const QVNS::DeviceID& to)
    {
        QVG::CNamedMutexLock lock(from.GetCoreLock());
        QVG::CQVContainerMessage container;
        container.SetFlags(0x3784);
        container.SetGroupMask(from.GetGroupMask());
        container.SetSource(from.GetOwnDeviceEndpoint());
        bool sent = container.SetDestinationEndpoint(QVNS::Endpoint(to, 3)) == QVNS::kResultDone &&
                    from.CheckOutgoing(container, *message) >= QVNS::kFlowWithinWindow &&
                    from.SendContainer(container);
        message->Release();
        return sent;
    }
};

TEST_F(TwoHostsTest, EachHostReportsTheOtherWatchesSendsAndHearsItLeave)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    QVNS::IMOXI* hostA = CreateHost(standIn.GetDiscoveryPorts(), 0);
    QVNS::IMOXI* hostB = CreateHost(standIn.GetDiscoveryPorts(), 1);
    ASSERT_NE(hostA, nullptr);
    ASSERT_NE(hostB, nullptr);
    CMOXICore& a = *hostA->GetCore();
    CMOXICore& b = *hostB->GetCore();
    Seam seamA(&a, false), seamB(&b, true);
    // Whatever ends the test (a failed assertion returns early), the hosts and
    // their threads go before the seams and handlers they call.
    ReleaseHostsAtEnd releaseHosts{hostA, hostB};
    a.SetSeamObserver(&seamA);
    b.SetSeamObserver(&seamB);
    a.Lock();
    const QVNS::DeviceID ownA = a.GetOwnDeviceID();
    a.Unlock();
    b.Lock();
    const QVNS::DeviceID ownB = b.GetOwnDeviceID();
    b.Unlock();
    // Declared after the hosts' release, so they and their proxies go first.
    DeclarationKeeper keeperA(hostA, ownA), keeperB(hostB, ownB);
    b.SetIncomingFlowWindow(3000);
    static_cast<void>(hostA->Start()); // 4 until discovery found the stand-in; it connects then
    static_cast<void>(hostB->Start());

    // Each reports the other's own device.
    ASSERT_TRUE(WaitUntil([&] { return keeperA.Device() != nullptr && keeperB.Device() != nullptr; }, 20s))
        << standIn.GetLog();
    QVNS::IRemoteDevice* aAtB = keeperB.Device();
    a.Lock();
    const QVNS::DeviceID idA = a.GetOwnDeviceID();
    a.Unlock();
    b.Lock();
    const QVNS::DeviceID idB = b.GetOwnDeviceID();
    b.Unlock();
    EXPECT_EQ(aAtB->GetDeviceID(), idA);
    EXPECT_EQ(keeperA.Device()->GetDeviceID(), idB);

    // B watches A: A's seam sees the request, and again each keepalive round.
    RecordingWatcher watcher;
    aAtB->AddWatcher(0x10, &watcher);
    EXPECT_TRUE(WaitUntil([&] { return seamA.WatchMasks().size() >= 2; }, 5s));
    for (uint16_t mask : seamA.WatchMasks())
        EXPECT_EQ(mask, 0x10);

    // A's messages reach B's own device field by field.
    QVNS::ParameterID parameter;
    parameter.endpoint = 3;
    parameter.kind = 1;
    parameter.SetParameter(7, 2);
    auto* request = new CAppInternalControlMessage(&a, false, ControlCode::kValueRequest);
    request->SetParameter(parameter);
    auto* report = new CAppInternalControlMessage(&a, true, ControlCode::kTextValueReport);
    report->SetParameter(parameter);
    report->SetValues(0x0102, 0, 0);
    ASSERT_TRUE(report->SetText("Take 5"));
    auto* changed = new CAppInternalControlMessage(&a, true, ControlCode::kSelectorListChanged);
    changed->SetValues(9, 4, 0);
    auto* refresh = new CAppInternalControlMessage(&a, false, ControlCode::kRefreshRequest);
    auto* modifier = new CAppInternalControlMessage(&a, true, ControlCode::kModifierValueReport);
    modifier->SetParameter(parameter);
    QVNS::Value value;
    value.value = 0x1234;
    value.flags = 0x0800;
    modifier->SetValue(value);
    modifier->SetValues(0x0003, 0, 0);
    auto* selector = new CAppInternalControlMessage(&a, true, ControlCode::kSelectorValueReport);
    selector->SetParameter(parameter);
    selector->SetValues(7, 2, 1);
    selector->SetItemIndex(5);
    ASSERT_TRUE(selector->SetText("Mid"));
    ASSERT_TRUE(SendControl(a, request, idB));
    ASSERT_TRUE(SendControl(a, report, idB));
    ASSERT_TRUE(SendControl(a, changed, idB));
    ASSERT_TRUE(SendControl(a, refresh, idB));
    ASSERT_TRUE(SendControl(a, modifier, idB));
    ASSERT_TRUE(SendControl(a, selector, idB));
    ASSERT_TRUE(WaitUntil([&] { return seamB.Messages().size() >= 6; }, 5s));
    const auto messages = seamB.Messages();
    EXPECT_EQ(messages[0].subCode, ControlCode::kValueRequest);
    EXPECT_EQ(messages[0].parameter.number, parameter.number);
    EXPECT_EQ(messages[0].parameter.kind, parameter.kind);
    EXPECT_EQ(messages[0].source.id, idA);
    EXPECT_EQ(messages[1].subCode, ControlCode::kTextValueReport);
    EXPECT_EQ(messages[1].parameter.number, parameter.number);
    EXPECT_EQ(messages[1].valueA, 0x0102u);
    EXPECT_EQ(messages[1].text, "Take 5");
    EXPECT_EQ(messages[2].subCode, ControlCode::kSelectorListChanged);
    EXPECT_EQ(messages[2].valueA, 9u);
    EXPECT_EQ(messages[2].valueB, 4u);
    EXPECT_EQ(messages[3].subCode, ControlCode::kRefreshRequest);
    EXPECT_EQ(messages[4].subCode, ControlCode::kModifierValueReport);
    EXPECT_EQ(messages[4].value.value, 0x1234);
    EXPECT_EQ(messages[4].value.flags, 0x0800);
    EXPECT_EQ(messages[4].valueA, 3u);
    EXPECT_EQ(messages[5].subCode, ControlCode::kSelectorValueReport);
    EXPECT_EQ(messages[5].valueA, 7u);
    EXPECT_EQ(messages[5].valueB, 2u);
    EXPECT_EQ(messages[5].itemIndex, 5);
    EXPECT_EQ(messages[5].text, "Mid");

    // B counted what it accepted and acknowledged it with its window.
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            QVG::CNamedMutexLock lock(a.GetCoreLock());
            return a.GetFlowControl().GetPeerWindow(idB) == 3000;
        },
        5s));

    // A lets B's proxy go; A's own device still answers B's presence probes,
    // so B keeps A until A stops: then the manager tells B that A left.
    keeperA.Clear();
    hostA->Stop();
    EXPECT_TRUE(WaitUntil([&] { return watcher.Count("lost") >= 1; }, 15s)) << standIn.GetLog();
    // The discard reaches the application through its own queue, which may
    // deliver after the watcher heard the loss.
    ASSERT_TRUE(WaitUntil([&] { return !keeperB.Reasons().empty(); }, 5s)) << standIn.GetLog();
    EXPECT_NE(keeperB.Reasons()[0], CRemoteDeviceCollection::kSilentReason) << "A answered while it ran";

    // A starts again: B hears it redeclared.
    static_cast<void>(hostA->Start()); // 4 until discovery found the stand-in; it connects then
    EXPECT_TRUE(WaitUntil([&] { return watcher.Count("redeclared") >= 1; }, 20s)) << standIn.GetLog();

    aAtB->RemoveWatcher(&watcher);
    a.SetSeamObserver(nullptr);
    b.SetSeamObserver(nullptr);
}

} // namespace
} // namespace test
} // namespace QVMOXI
