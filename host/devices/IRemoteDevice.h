#pragma once

#include "host/core/IObject.h"

namespace QVNS
{

/** Another device on the control network, as the host shows it to the
    application: a reference-counted host object (AddRef, Release).

    For now it carries only the object interfaces that the notifications
    need to hold a device while a declaration or a search result waits for
    delivery; the device operations come with the remote-device proxy and
    extend this class. Any thread for the reference count. */
class IRemoteDevice : public virtual IHookedObject, public virtual IObject
{
  protected:
    ~IRemoteDevice() override = default;
};

} // namespace QVNS
