#pragma once

// The MIDI-to-network direction of a translator: bytes in, application
// messages out on the device's outputs, with a held message and its retry.

#include "host/midi/MIDIMapping.h"
#include "host/midi/MIDIParser.h"

#include <cstdint>

namespace QVMOXI
{

/** Where translated messages go: the MIDI device's outputs. */
class IMIDINetSender
{
  public:
    /** Sends one message on its output (message.output): 0 sent, 22 no message
        object was available, 30 the output is not ready. */
    virtual uint16_t SendNetMessage(const MIDINetMessage& message, bool flushNow) noexcept = 0;
    /** Flushes an output; 0 when everything queued has gone out, 30 when not. */
    virtual uint16_t FlushOutput(uint16_t output) noexcept = 0;

  protected:
    ~IMIDINetSender() = default;
};

/** Turns MIDI bytes into messages for a sender. A message refused with 30 is
    held and retried first at the next call. Not thread-safe: called under the
    core lock (the application's calls and the timer's ticks). */
class CMIDIToNetwork final : private IMIDIMessageSink
{
  public:
    static constexpr uint16_t kDone = 0;
    static constexpr uint16_t kNoBytes = 6;
    static constexpr uint16_t kNotCreated = 22;
    static constexpr uint16_t kNotReady = 30;
    /** A count that, without bytes, only retries the held message (as 0 does). */
    static constexpr uint16_t kRetryOnly = 0xFFFF;

    explicit CMIDIToNetwork(IMIDINetSender& sender) noexcept : sender_(sender) {}

    /** Translates count bytes received at nowMs: 0 done, 6 no bytes, 22 no
        message object, 30 a message was refused (held; consumed counts the
        bytes up to the end of that message, the rest stays with the caller).
        A held message is retried first: refused again, 30 at once with nothing
        consumed. consumed may be null. */
    uint16_t Translate(uint16_t count, const uint8_t* bytes, bool flushNow, uint32_t nowMs,
                       uint16_t* consumed) noexcept;
    /** The timer's tick: a SysEx that timed out is sent as an aborted one. */
    void Tick(uint32_t nowMs) noexcept;

    /** Timing clocks (0xF8) are sent only while the clock is wanted. */
    void SetClockWanted(bool wanted) noexcept { clockWanted_ = wanted; }
    /** When the last Active Sensing byte came in; false when none has. */
    bool GetLastActiveSensing(uint32_t& timeMs) const noexcept;
    bool HasHeldMessage() const noexcept { return held_; }
    /** True while a SysEx is being assembled (the timer's ticks may end it). */
    bool HasPendingSysex() const noexcept { return parser_.HasPendingSysex(); }

  private:
    bool OnMIDIMessage(const uint8_t* bytes, uint16_t length) noexcept override;
    /** Sends, holding the message when it is refused; the send's result. */
    uint16_t Send(const MIDINetMessage& message) noexcept;

    IMIDINetSender& sender_;
    CMIDIParser parser_;
    MIDINetMessage heldMessage_;
    bool held_ = false;
    bool flushNow_ = false;
    uint16_t result_ = kDone;
    uint32_t nowMs_ = 0;
    bool clockWanted_ = true;
    bool sensed_ = false;
    uint32_t lastSensing_ = 0;
};

} // namespace QVMOXI
