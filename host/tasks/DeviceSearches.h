#pragma once

#include "host/core/MOXINotificationHandlers.h"
#include "host/tasks/IAsync.h"
#include "host/tasks/IDeviceEnumerationContext.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVG
{
class DeviceSearchFilter;
}

namespace QVMOXI
{

class CMOXICore;

/** The host interface's device searches. Each takes the core lock, returns
    the search's handle (its result arrives through handler) or null: always
    null without a handler. Any application thread. */

/** Find the first device matching the six mask words (required, excluded
    over the aggregate, aggregate-input and aggregate-output flags) after
    parent (null: from the start), identity words maker, model and two more
    (null or 0xFFFF: any). Not connected: answered on the calling thread
    with 128 and null. */
QVNS::IAsync* StartDeviceFind(CMOXICore& core, uint32_t options, const QVNS::DeviceID* parent,
                              const uint32_t (&masks)[6], const uint16_t* identity,
                              QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler, uint32_t userValue) noexcept;
/** A filtered search from the start. Null when not connected or no filter. */
QVNS::IAsync* StartFilteredDeviceFind(CMOXICore& core, const QVG::DeviceSearchFilter* filter,
                                      QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                      uint32_t userValue) noexcept;
/** Continues after (next) or before the context's device. Null when not
    connected or the context is not one of this host's. */
QVNS::IAsync* ContinueDeviceFind(CMOXICore& core, QVNS::IDeviceEnumerationContext* context, bool next,
                                 QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                 uint32_t userValue) noexcept;

} // namespace QVMOXI
