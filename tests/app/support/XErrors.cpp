/*
 * Replaces Xlib's process-wide error handler, on the first call, with one that does nothing.
 */
#include "tests/app/support/XErrors.h"

#include <X11/Xlib.h>

namespace
{

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

void IgnoreXErrors()
{
    static const bool installed = [] {
        XSetErrorHandler(IgnoreError);
        return true;
    }();
    (void) installed;
}
