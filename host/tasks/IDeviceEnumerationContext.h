#pragma once

#include "host/core/IObject.h"

namespace QVNS
{

/** Where a device search stopped: the application holds it (a reference
    counted host object), passes it back to continue the search, and
    releases it. It adds no operation to the object interfaces. */
class IDeviceEnumerationContext : public virtual IHookedObject, public virtual IObject
{
  protected:
    ~IDeviceEnumerationContext() override = default;
};

} // namespace QVNS
