#pragma once

#include <cstdint>

namespace QVNS
{

class IMOXI;

/** An application timer: calls its handler after a period, once or
    repeatedly, on the "Timer Thread". Created and deleted through the host
    interface; the host owns it. Every operation takes the core lock (it is
    re-entrant, so a timer's handler may call them); any thread. */
class ITimer
{
  public:
    /** Arms the timer: first call period ms from now, then every period ms
        from the tick it fired on (repeating) or never again (oneShot). */
    virtual void Start(uint32_t period, bool oneShot) = 0;
    /** Start with period 60000 / beatsPerMinute ms; 0 beats per minute
        stops the timer. */
    virtual void StartTempo(uint16_t beatsPerMinute, bool oneShot) = 0;
    /** Disarms the timer. */
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;

  protected:
    virtual ~ITimer() = default;
};

/** The application's handler of one timer. Called on the "Timer Thread"
    with the core lock held; the handler may start, stop or delete timers,
    its own included. */
class IMOXI_Timer_NotificationHandler
{
  public:
    /** timer fell due; networkTime: the network time of the timer tick, µs. */
    virtual void OnMOXI_Timer(IMOXI* moxi, ITimer* timer, uint64_t networkTime) = 0;
    virtual ~IMOXI_Timer_NotificationHandler() = default;
};

/** The application's handler of a global-timer registration: told when the
    phase of the network clock crosses the boundaries of its mask. Called on
    the "Timer Thread" with the core lock held. */
class IMOXI_GlobalTimer_NotificationHandler
{
  public:
    /** changedBits: the phase bits (and edge marks) that changed, limited to
        the registration's mask; networkTime in µs. */
    virtual void OnMOXI_GlobalTimer(IMOXI* moxi, uint64_t networkTime, uint32_t changedBits) = 0;
    virtual ~IMOXI_GlobalTimer_NotificationHandler() = default;
};

} // namespace QVNS
