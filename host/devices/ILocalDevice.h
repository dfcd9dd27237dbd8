#pragma once

#include "host/devices/IBaseLocalDevice.h"

namespace QVNS
{

/** The generic kind of local device (the application's and the host's own
    "MOXI"): the base interface and nothing more. No lock. */
class ILocalDevice : public virtual IBaseLocalDevice
{
  public:
    /** The same device's base interface. */
    virtual IBaseLocalDevice* GetBaseLocalDevice() noexcept = 0;

  protected:
    ~ILocalDevice() override = default;
};

} // namespace QVNS
