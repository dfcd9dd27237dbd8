#pragma once

#include <cstdint>

namespace QVG
{

/** A millisecond stopwatch on GetTimeMilliseconds. One thread uses it at a
    time. */
class CTimer
{
  public:
    CTimer() noexcept = default;
    virtual ~CTimer() = default;

    /** Stores the current milliseconds unless already started. */
    void Start() noexcept;
    /** Back to not started. */
    void Reset() noexcept;
    /** Milliseconds since Start as an unsigned 32-bit difference (correct
        across the wrap of the clock); 0 when not started. */
    uint32_t GetElapsed() const noexcept;
    bool IsStarted() const noexcept { return started_; }

  private:
    uint32_t startMilliseconds_ = 0;
    // A flag of its own: a start taken while the wrapping clock reads 0 is
    // still a start.
    bool started_ = false;
};

/** A CTimer that starts in its constructor. */
class CAutoStartTimer : public CTimer
{
  public:
    CAutoStartTimer() noexcept;
};

} // namespace QVG
