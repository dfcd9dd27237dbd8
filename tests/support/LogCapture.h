#pragma once

#include "net/platform/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace TestSupport
{

/** Collects the host stack's diagnostic lines for its lifetime instead of
    printing them; the previous (standard) sink comes back on destruction. */
class LogCapture
{
  public:
    LogCapture() { QVG::SetLogSink(&LogCapture::Receive, this); }
    ~LogCapture() { QVG::SetLogSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    /** Whether some line contains the text. */
    bool Contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

  private:
    static void Receive(const char* line, void* context)
    {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.emplace_back(line);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace TestSupport
