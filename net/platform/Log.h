#pragma once

#include <cstdarg>

namespace QVG
{

/** Receives each finished diagnostic line (with its own "\n" when the format
    had one). Called with the log lock held, so it must not log itself
    (asserted). */
using LogSink = void (*)(const char* line, void* context);

/** The host stack's one diagnostic facility: formats like printf and hands
    the line to the sink, by default the standard output (flushed). Any
    thread; lines from different threads never interleave. A line longer than
    1023 bytes is cut there. */
void Log(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
void LogV(const char* format, va_list arguments) noexcept __attribute__((format(printf, 1, 0)));

/** Replaces the sink (nullptr restores the standard output). Any thread;
    when it returns no call to the previous sink is in progress. */
void SetLogSink(LogSink sink, void* context) noexcept;

} // namespace QVG
