#pragma once

#include <cstdint>

namespace QVNS
{

/** The application's handle of an asynchronous request (a device search, a
    device-information query): every result callback receives it first. It
    stays valid until the request's last result has been delivered; the
    host deletes the request afterwards, never the application. */
class IAsync
{
  public:
    /** The 32-bit value that the application passed with the request. Any
        thread. */
    virtual uint32_t GetUserData() const noexcept = 0;

  protected:
    virtual ~IAsync() = default;
};

} // namespace QVNS
