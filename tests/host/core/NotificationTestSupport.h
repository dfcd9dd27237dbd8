#pragma once

#include "host/core/IMOXI.h"
#include "host/core/MOXINotificationHandlers.h"
#include "host/core/MOXIObject.h"
#include "host/devices/IRemoteDevice.h"
#include "host/tasks/IAsync.h"
#include "host/tasks/IAsyncTask.h"
#include "host/tasks/IDeviceEnumerationContext.h"
#include "tests/host/core/FakeObjectCore.h"
#include "tests/host/devices/RemoteDeviceTestSupport.h"

#include <atomic>
#include <functional>
#include <string>

namespace QVMOXI
{
namespace test
{

/** Stands for the host's public interface; only its address matters. */
class FakeMOXI : public QVNS::IMOXI
{
  public:
    void Release() noexcept override {}
    void GetDescription(QVNS::UTF8String*) noexcept override {}
    void Lock() noexcept override {}
    void Unlock() noexcept override {}
    void SetOnDemandNotificationHandler(QVNS::IMOXI_OnDemandNotificationHandler*) noexcept override {}
    void ProcessPendingNotifications() noexcept override {}
    void SetKSRSearchOptions(uint32_t, uint32_t, uint32_t) noexcept override {}
    uint32_t GetKSRHostAddress() noexcept override { return 0; }
    void AddNotificationHandler(QVNS::IMOXI_NotificationHandler*) noexcept override {}
    void RemoveNotificationHandler(QVNS::IMOXI_NotificationHandler*) noexcept override {}
    uint16_t StartGlobalMode1() noexcept override { return 0; }
    uint16_t StartGlobalMode2() noexcept override { return 0; }
    void StopGlobalMode() noexcept override {}
    uint32_t GetGlobalMode() noexcept override { return 0; }
    uint16_t Start() noexcept override { return 0; }
    void Stop() noexcept override {}
    bool IsConnected() noexcept override { return false; }
    void SetGroupMask(uint32_t) noexcept override {}
    uint32_t GetGroupMask() noexcept override { return 0; }
};

/** A core whose public interface is a FakeMOXI. */
class FakeNotificationCore : public FakeObjectCore
{
  public:
    QVNS::IMOXI* GetMOXIInterface() noexcept override { return &moxi; }
    FakeMOXI moxi;
};

/** Logs "name:code" for each notification and may act during the call. */
class RecordingHandler : public QVNS::IMOXI_NotificationHandler
{
  public:
    RecordingHandler(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}

    void OnMOXI_Notification(QVNS::IMOXI* moxi, uint32_t code, const QVNS::Endpoint& data) override
    {
        lastMOXI = moxi;
        lastData = data;
        log_.Add(name_ + ":" + std::to_string(code));
        if (onNotification)
            onNotification(code);
    }
    void OnMOXI_DeviceDeclaration(QVNS::IMOXI*, uint32_t kind, QVNS::IRemoteDevice* device) override
    {
        lastDevice = device;
        lastDeviceReferences = device != nullptr ? device->GetRefCount() : 0;
        log_.Add(name_ + ":declared " + std::to_string(kind));
    }
    void OnMOXI_DeviceDiscarded(QVNS::IMOXI*, const QVNS::DeviceID& identity, uint32_t reason) override
    {
        lastIdentity = identity;
        log_.Add(name_ + ":discarded " + std::to_string(reason));
    }
    void OnMOXI_DeviceIdentityChanged(QVNS::IMOXI*, const QVNS::DeviceID& oldIdentity,
                                      const QVNS::DeviceID& newIdentity) override
    {
        lastIdentity = oldIdentity;
        lastNewIdentity = newIdentity;
        log_.Add(name_ + ":changed");
    }
    void OnMOXI_Warning(QVNS::IMOXI*, const QVNS::Endpoint& sender, uint16_t code, uint32_t level,
                        const char* title, const char* text) override
    {
        lastData = sender;
        log_.Add(name_ + ":warning " + std::to_string(code) + "/" + std::to_string(level) + " " +
                 (title != nullptr ? title : "(null)") + " " + (text != nullptr ? text : "(null)"));
    }

    std::function<void(uint32_t)> onNotification;
    QVNS::IMOXI* lastMOXI = nullptr;
    QVNS::Endpoint lastData;
    QVNS::IRemoteDevice* lastDevice = nullptr;
    int32_t lastDeviceReferences = 0;
    QVNS::DeviceID lastIdentity;
    QVNS::DeviceID lastNewIdentity;

  private:
    EventLog& log_;
    std::string name_;
};

/** Counts its calls and may act on them (the model processes the queue at
    once). */
class CountingOnDemandHandler : public QVNS::IMOXI_OnDemandNotificationHandler
{
  public:
    void OnMOXI_NotificationQueued(QVNS::IMOXI* moxi) override
    {
        lastMOXI = moxi;
        ++calls;
        if (onQueued)
            onQueued();
    }
    std::atomic<int> calls{0};
    QVNS::IMOXI* lastMOXI = nullptr;
    std::function<void()> onQueued;
};

/** A remote device that is only a counted host object (a proxy with a
    host and collection of its own). */
class FakeRemoteDevice : private StandaloneProxyParts, public CRemoteDevice
{
  public:
    explicit FakeRemoteDevice(IMOXIObjectCore* core, std::atomic<int>* deleted = nullptr)
        : StandaloneProxyParts(core), CRemoteDevice(host, collection), deleted_(deleted)
    {
    }
    ~FakeRemoteDevice() override
    {
        if (deleted_ != nullptr)
            ++*deleted_;
    }

  private:
    std::atomic<int>* deleted_;
};

/** An enumeration context that is only a counted host object. */
class FakeEnumerationContext : public CMOXIObject, public QVNS::IDeviceEnumerationContext
{
  public:
    explicit FakeEnumerationContext(IMOXIObjectCore* core) : CMOXIObject(0x8002, core) {}

  protected:
    void Cleanup() override {}
};

/** A search task: a use count and its handle. */
class FakeTask : public QVG::IAsyncTask, public QVNS::IAsync
{
  public:
    explicit FakeTask(uint32_t userData) : userData_(userData) {}
    ~FakeTask() override = default;

    void AddUse() noexcept override { ++uses; }
    void ReleaseUse() noexcept override { --uses; }
    QVNS::IAsync* GetHandle() noexcept override { return this; }
    uint32_t GetUserData() const noexcept override { return userData_; }

    std::atomic<int> uses{0};

  private:
    uint32_t userData_;
};

} // namespace test
} // namespace QVMOXI
