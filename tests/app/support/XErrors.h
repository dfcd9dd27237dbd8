#pragma once

/** Makes errors reported by the X server harmless for the test process. The
    framework installs its own handler only inside an application object; without
    it Xlib's default handler ends the process on the first error (the BadAtom of
    a window property on a server without a window manager). Idempotent; call on
    the message thread before a window is made. */
void IgnoreXErrors();
