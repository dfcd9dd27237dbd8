#pragma once

// What the device model's local devices call of their outputs and
// controllers: the outputs themselves (Output.h, OutputCollection.h) and the
// calling surface of the controllers, whose bodies come with them.

#include "host/devices/OutputCollection.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVNS
{
struct ControllerInfo;
}

namespace QVMOXI
{

/** A controller, as the local device calls it. */
class CController : public CBaseOutput
{
  public:
    /** Tells the controller's handlers that learn mode ended. */
    void EndLearn() noexcept;
    /** Stores the assignment, adds its endpoint as destination when not empty, queues the watch notification. */
    void SetAssignment(const QVNS::ControllerInfo& info, uint32_t mode) noexcept;
    /** Removes all destinations and stores the default assignment (mode 3). */
    void ClearAssignment() noexcept;
    bool IsDefaultAssignment() const noexcept;
};

} // namespace QVMOXI
