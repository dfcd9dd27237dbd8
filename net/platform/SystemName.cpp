/*
 * Copies three of the texts that uname reports into strings, and turns failures into a logged
 * false.
 */
#include "net/platform/SystemName.h"

#include "net/platform/Log.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace QVG
{

bool ReadSystemName(SystemName& name) noexcept
{
    utsname buffer{};
    if (uname(&buffer) != 0)
    {
        QVG::Log("uname failed: %s\n", std::strerror(errno));
        return false;
    }
    try
    {
        // Filling a local first keeps name whole: if an allocation throws halfway, the caller's
        // old texts remain.
        SystemName result;
        result.system = buffer.sysname;
        result.release = buffer.release;
        result.machine = buffer.machine;
        name = std::move(result);
        return true;
    }
    catch (const std::exception& error)
    {
        QVG::Log("uname text not kept: %s\n", error.what());
        return false;
    }
}

} // namespace QVG
