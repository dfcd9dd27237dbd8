#pragma once

#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVNS
{

class IMOXI;

/** The application's handler of the system signals that reach the host's
    own device and that the host does not take itself (registered through
    the host's AddSystemSignalHandler). Called in registration order on the
    protocol thread with the core lock held; pointer arguments are valid for
    the call only. Not owned. */
class IMOXI_SystemSignal_NotificationHandler
{
  public:
    /** A signal: its code and four values, its text (null when empty), the
        endpoint record it carries and the sender. */
    virtual void OnSystemSignal(IMOXI* moxi, uint16_t code, uint16_t value1, uint16_t value2, uint16_t value3,
                                uint16_t value4, const char* text, const Endpoint* target,
                                const Endpoint* source) = 0;
    /** A binary signal: its code, bytes and length, and the sender. */
    virtual void OnBinarySystemSignal(IMOXI* moxi, uint32_t code, const uint8_t* data, uint16_t length,
                                      const Endpoint* source) = 0;

  protected:
    virtual ~IMOXI_SystemSignal_NotificationHandler() = default;
};

/** The application's host-wide handler of the changes that watched remote
    devices report (registered through the host's AddWatchNotificationHandler
    with a kind mask: 0x01 destinations, 0x02 sources, 0x04 controller
    assignments, 0x08 smart connect, 0x10 properties). Called on the protocol
    thread with the core lock held, before the proxies' watchers hear of the
    change; device is the reporting device. Not owned. Each call does nothing
    by default. */
class IMOXI_WatchNotificationHandler
{
  public:
    /** value 0xFFFF: the destinations of every object changed; else the
        device's destination count. */
    virtual void OnWatch_DestinationChange(IMOXI* /*moxi*/, const DeviceID& /*device*/, uint16_t /*value*/) {}
    virtual void OnWatch_SourceChange(IMOXI* /*moxi*/, const DeviceID& /*device*/, uint16_t /*value*/) {}
    /** controller: the device with the controller's ID as endpoint number. */
    virtual void OnWatch_ControllerAssignmentChange(IMOXI* /*moxi*/, const Endpoint& /*controller*/) {}
    virtual void OnWatch_SmartConnectOpenSession(IMOXI* /*moxi*/, const DeviceID& /*device*/, uint16_t /*value*/) {}
    virtual void OnWatch_SmartConnectOperationCompleted(IMOXI* /*moxi*/, const DeviceID& /*device*/,
                                                        uint16_t /*value*/)
    {
    }
    virtual void OnWatch_PropertyChanged(IMOXI* /*moxi*/, const DeviceID& /*device*/, uint16_t /*code*/) {}

  protected:
    virtual ~IMOXI_WatchNotificationHandler() = default;
};

} // namespace QVNS
