#pragma once

#include "host/devices/IBaseLocalDevice.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

// A display that one host owns and another looks at: the server device owns
// it, the client device shows it. Their two pipes carry the display traffic.

namespace QVNS
{

class ISharedDisplayClientLocalDevice;
class ISharedDisplayLocalDevice;

/** The server's application. Protocol thread (or the caller's thread for a
    disconnection it caused), core lock held, each call timed. A handler may
    remove itself during its call. Not owned. */
class ISharedDisplayLocalDevice_DisplayHandler
{
  public:
    /** A client looks for displays (signal 0x2020); sender is its address. */
    virtual void OnDisplayDiscovery(ISharedDisplayLocalDevice* device, const Endpoint* sender) = 0;
    virtual void OnClientDisconnected(ISharedDisplayLocalDevice* device) = 0;
    virtual void OnRefreshRequest(ISharedDisplayLocalDevice* device) = 0;
    /** text is null when it is empty. */
    virtual void OnDisplayEvent(ISharedDisplayLocalDevice* device, uint16_t value1, uint16_t value2,
                                const char* text) = 0;
    virtual void OnDisplayParameters(ISharedDisplayLocalDevice* device, uint16_t value1, uint16_t value2,
                                     uint8_t value3) = 0;

  protected:
    virtual ~ISharedDisplayLocalDevice_DisplayHandler() = default;
};

/** The client's application; the same rules. */
class ISharedDisplayClientLocalDevice_DisplayHandler
{
  public:
    virtual void OnDisplayState(ISharedDisplayClientLocalDevice* device, uint16_t a, uint16_t b, uint16_t c) = 0;
    virtual void OnServerDisconnected(ISharedDisplayClientLocalDevice* device) = 0;
    /** text is null when it is empty. */
    virtual void OnDisplayUpdate(ISharedDisplayClientLocalDevice* device, uint16_t value, const char* text) = 0;

  protected:
    virtual ~ISharedDisplayClientLocalDevice_DisplayHandler() = default;
};

/** The shared-display server (device kind 260). The operations take the
    core lock. Any thread. */
class ISharedDisplayLocalDevice : public virtual IBaseLocalDevice
{
  public:
    virtual IBaseLocalDevice* GetBaseLocalDevice() noexcept = 0;
    /** Added once; a null handler empties the set. */
    virtual void AddDisplayHandler(ISharedDisplayLocalDevice_DisplayHandler* handler) noexcept = 0;
    /** A null handler empties the set. */
    virtual void RemoveDisplayHandler(ISharedDisplayLocalDevice_DisplayHandler* handler) noexcept = 0;
    /** Closes the display pipe's peers and opens it to the client's pipe
        (endpoint 0xFFFE); the state a, b, c goes to the client during the call. */
    virtual void ConnectClient(const DeviceID& client, uint16_t a, uint16_t b, uint16_t c) noexcept = 0;
    virtual void DisconnectClient() noexcept = 0;
    /** Sub-code 244 through the display pipe, flushed; nothing when it cannot be built. */
    virtual void SendDisplayUpdate(uint16_t value, const char* text) noexcept = 0;

  protected:
    ~ISharedDisplayLocalDevice() override = default;
};

/** The shared-display client (device kind 261). The operations take the
    core lock; the value getters read without it. Any thread. */
class ISharedDisplayClientLocalDevice : public virtual IBaseLocalDevice
{
  public:
    virtual IBaseLocalDevice* GetBaseLocalDevice() noexcept = 0;
    virtual void AddDisplayHandler(ISharedDisplayClientLocalDevice_DisplayHandler* handler) noexcept = 0;
    virtual void RemoveDisplayHandler(ISharedDisplayClientLocalDevice_DisplayHandler* handler) noexcept = 0;
    /** Broadcasts signal 0x2020 (values 0, no data). */
    virtual void DiscoverDisplays() noexcept = 0;
    /** Closes every peer of the client pipe. */
    virtual void Disconnect() noexcept = 0;
    /** Sub-code 241 through the client pipe, flushed. */
    virtual void RequestRefresh() noexcept = 0;
    /** Sub-code 242. */
    virtual void SendDisplayEvent(uint16_t value1, uint16_t value2, const char* text) noexcept = 0;
    /** Keeps value1 and value2 as display values 2 and 3, then sub-code 243. */
    virtual void SendDisplayParameters(uint16_t value1, uint16_t value2, uint8_t value3) noexcept = 0;
    /** Values 0 and 1: the server state's b and c; 2 and 3: the last parameters. */
    virtual uint16_t GetDisplayValue0() noexcept = 0;
    virtual uint16_t GetDisplayValue1() noexcept = 0;
    virtual uint16_t GetDisplayValue2() noexcept = 0;
    virtual uint16_t GetDisplayValue3() noexcept = 0;

  protected:
    ~ISharedDisplayClientLocalDevice() override = default;
};

} // namespace QVNS
