#pragma once

#include "host/core/IMOXIObjectCore.h"
#include "host/core/PointerSet.h"
#include "host/devices/HandlerWalk.h"
#include "host/devices/IPipe.h"
#include "host/devices/ISharedDisplay.h"
#include "host/devices/LocalDevice.h"

#include <atomic>
#include <cstdint>

namespace QVMOXI
{

class CAppInternalControlMessage;

/** A display device's handlers: each added once, a null handler empties
    the set; walked so that a handler may remove itself or another during
    its call (none skipped, none called after its removal). Add and Remove
    take the core lock; Call runs with it held. */
template <class Handler> class CDisplayHandlerSet
{
  public:
    void Add(IMOXIObjectCore* core, Handler* handler) noexcept
    {
        CCoreLock lock(core);
        static_cast<void>(set_.Add(handler));
    }
    void Remove(IMOXIObjectCore* core, Handler* handler) noexcept
    {
        CCoreLock lock(core);
        set_.Remove(handler);
    }
    /** call(handler) for each, timed. */
    template <class Visit> void Call(IMOXIObjectCore* core, Visit visit) noexcept
    {
        CallHandlers<Handler>(set_, core, visit);
    }

  private:
    CPointerSet set_;
};

/** The one pipe peer a display device talks to. Display traffic and peer
    changes of any other sender are not the display's: such a sender is
    closed out of the pipe at once, so it neither feeds nor receives the
    display. A peer renumbered while it was the display's stays it. Core
    lock. */
class CDisplayPeer
{
  public:
    /** adoptFirst: with no peer yet, the first one heard becomes it (the
        client learns its server from the first message). */
    explicit CDisplayPeer(bool adoptFirst) noexcept : adoptFirst_(adoptFirst) {}

    const QVNS::Endpoint& Get() const noexcept { return peer_; }
    void Set(const QVNS::Endpoint& peer) noexcept { peer_ = peer; }
    bool Is(const QVNS::Endpoint& sender) const noexcept { return !peer_.IsNull() && sender == peer_; }
    /** A peer joined pipe: true when it is the display's (adopted when
        allowed); false after closing a stranger. */
    bool OnJoined(QVNS::IPipe& pipe, const QVNS::Endpoint& peer) noexcept;

  private:
    bool IsRenumbered(QVNS::IPipe& pipe, const QVNS::Endpoint& peer) const noexcept;

    QVNS::Endpoint peer_;
    const bool adoptFirst_;
};

/** The shared-display server (kind 260): one pipe, the display handlers and
    the state a client gets when it is connected. Created by its factory
    through the device manager, which owns it. */
class CSharedDisplayLocalDevice final : public CBaseLocalDevice,
                                        public QVNS::ISharedDisplayLocalDevice,
                                        public QVNS::IPipe_NotificationHandler,
                                        public QVNS::IBaseLocalDevice_SignalNotificationHandler
{
  public:
    /** The device-flag bit a display server adds to the flags it is created with. */
    static constexpr uint32_t kFlagDisplayServer = 0x01000000;
    static constexpr uint16_t kClientPipe = 0xFFFE;
    static constexpr uint16_t kDiscoverySignal = 0x2020;

    /** The factory: initialised with the flags plus 0x01000000, its pipe
        made; null on failure. */
    static CBaseLocalDevice* Create(CDeviceManager& manager, uint16_t model, uint32_t deviceNumber,
                                    uint16_t subDeviceNumber, uint32_t allowRenumber, int32_t flags,
                                    uint32_t typeWord, const char* name) noexcept;

    QVNS::ISharedDisplayLocalDevice* GetSharedDisplayLocalDevice() noexcept override { return this; }
    // QVNS::ISharedDisplayLocalDevice
    QVNS::IBaseLocalDevice* GetBaseLocalDevice() noexcept override { return this; }
    void AddDisplayHandler(QVNS::ISharedDisplayLocalDevice_DisplayHandler* handler) noexcept override
    {
        handlers_.Add(GetCore(), handler);
    }
    void RemoveDisplayHandler(QVNS::ISharedDisplayLocalDevice_DisplayHandler* handler) noexcept override
    {
        handlers_.Remove(GetCore(), handler);
    }
    void ConnectClient(const QVNS::DeviceID& client, uint16_t a, uint16_t b, uint16_t c) noexcept override;
    void DisconnectClient() noexcept override;
    void SendDisplayUpdate(uint16_t value, const char* text) noexcept override;
    // The pipe's and the device's notifications (protocol thread or caller, core lock held)
    void OnPeerChange(QVNS::IPipe* pipe, const QVNS::Endpoint* peer, bool present) override;
    void OnReadyToSend(QVNS::IPipe* pipe) override;
    void OnMessage(QVNS::IPipe* pipe, QVNS::IBaseMessage* message) override;
    void OnSignal(QVNS::IBaseLocalDevice* device, uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3,
                  uint16_t value4, const char* text, const QVNS::Endpoint* record,
                  const QVNS::Endpoint* sender) override;

  private:
    explicit CSharedDisplayLocalDevice(CDeviceManager& manager) noexcept;
    void Cleanup() override;
    template <class Call> void CallDisplayHandlers(Call call) noexcept { handlers_.Call(GetCore(), call); }

    CDisplayHandlerSet<QVNS::ISharedDisplayLocalDevice_DisplayHandler> handlers_;
    QVNS::IPipe* pipe_ = nullptr; // owned by the pipe tree
    uint16_t a_ = 0;
    uint16_t b_ = 0;
    uint16_t c_ = 0;
    uint8_t statePending_ = 0;
    CDisplayPeer client_{false};
};

/** The shared-display client (kind 261): one pipe (0xFFFE), the display
    handlers and four display values. Created like the server. */
class CSharedDisplayClientLocalDevice final : public CBaseLocalDevice,
                                              public QVNS::ISharedDisplayClientLocalDevice,
                                              public QVNS::IPipe_NotificationHandler
{
  public:
    static CBaseLocalDevice* Create(CDeviceManager& manager, uint16_t model, uint32_t deviceNumber,
                                    uint16_t subDeviceNumber, uint32_t allowRenumber, int32_t flags,
                                    uint32_t typeWord, const char* name) noexcept;

    QVNS::ISharedDisplayClientLocalDevice* GetSharedDisplayClientLocalDevice() noexcept override { return this; }
    // QVNS::ISharedDisplayClientLocalDevice
    QVNS::IBaseLocalDevice* GetBaseLocalDevice() noexcept override { return this; }
    void AddDisplayHandler(QVNS::ISharedDisplayClientLocalDevice_DisplayHandler* handler) noexcept override
    {
        handlers_.Add(GetCore(), handler);
    }
    void RemoveDisplayHandler(QVNS::ISharedDisplayClientLocalDevice_DisplayHandler* handler) noexcept override
    {
        handlers_.Remove(GetCore(), handler);
    }
    void DiscoverDisplays() noexcept override;
    void Disconnect() noexcept override;
    void RequestRefresh() noexcept override;
    void SendDisplayEvent(uint16_t value1, uint16_t value2, const char* text) noexcept override;
    void SendDisplayParameters(uint16_t value1, uint16_t value2, uint8_t value3) noexcept override;
    uint16_t GetDisplayValue0() noexcept override { return values_[0].load(); }
    uint16_t GetDisplayValue1() noexcept override { return values_[1].load(); }
    uint16_t GetDisplayValue2() noexcept override { return values_[2].load(); }
    uint16_t GetDisplayValue3() noexcept override { return values_[3].load(); }
    // The pipe's notifications
    void OnPeerChange(QVNS::IPipe* pipe, const QVNS::Endpoint* peer, bool present) override;
    void OnReadyToSend(QVNS::IPipe* pipe) override;
    void OnMessage(QVNS::IPipe* pipe, QVNS::IBaseMessage* message) override;

  private:
    explicit CSharedDisplayClientLocalDevice(CDeviceManager& manager) noexcept;
    void Cleanup() override;
    template <class Call> void CallDisplayHandlers(Call call) noexcept { handlers_.Call(GetCore(), call); }

    CDisplayHandlerSet<QVNS::ISharedDisplayClientLocalDevice_DisplayHandler> handlers_;
    QVNS::IPipe* pipe_ = nullptr; // owned by the pipe tree
    std::atomic<uint16_t> values_[4] = {};
    CDisplayPeer server_{true};
};

} // namespace QVMOXI
