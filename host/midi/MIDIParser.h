#pragma once

// MIDI bytes as the application hands them over, cut into whole messages.

#include <cstdint>
#include <vector>

namespace QVMOXI
{

/** Where the parser hands each whole message: bytes valid during the call only. */
class IMIDIMessageSink
{
  public:
    /** A channel, system-common or real-time message (1 to 3 bytes), or a
        SysEx (0xF0 ... 0xF7, or a single 0xF7 for one that was aborted, or
        128 bytes without its end when it reached the limit). False stops the
        parse after this message. */
    virtual bool OnMIDIMessage(const uint8_t* bytes, uint16_t length) noexcept = 0;

  protected:
    ~IMIDIMessageSink() = default;
};

/** The MIDI byte parser of a translator: running status, real-time bytes
    (0xF8-0xFF act at once, also inside a message or a SysEx, and leave both
    untouched), SysEx assembly up to kSysexLimit bytes with its time-outs.
    Not thread-safe: the translator calls it under the core lock. */
class CMIDIParser
{
  public:
    static constexpr uint16_t kSysexLimit = 128;
    /** A pending SysEx is aborted when its last byte is older than this... */
    static constexpr uint32_t kSysexByteTimeoutMs = 1;
    /** ...or when it started longer ago than this. */
    static constexpr uint32_t kSysexTimeoutMs = 10;

    /** Parses count bytes received at nowMs; returns how many were taken: all
        of them, or fewer when a SysEx reached kSysexLimit or the sink stopped
        the parse (the rest stays with the caller). Data bytes without a status
        are dropped. */
    uint16_t Parse(const uint8_t* bytes, uint16_t count, uint32_t nowMs, IMIDIMessageSink& sink) noexcept;
    /** The timer's tick: aborts a pending SysEx that timed out (sends a single
        0xF7). True when one was aborted. */
    bool Tick(uint32_t nowMs, IMIDIMessageSink& sink) noexcept;
    /** True while a SysEx is being assembled. */
    bool HasPendingSysex() const noexcept { return sysexLength_ != 0; }

  private:
    // Each returns false when the sink stopped the parse.
    bool Take(uint8_t byte, IMIDIMessageSink& sink) noexcept;
    bool TakeStatus(uint8_t status, IMIDIMessageSink& sink) noexcept;
    bool TakeData(uint8_t data, IMIDIMessageSink& sink) noexcept;
    /** 0xF0 (aborting a pending SysEx) or a SysEx data byte; full set when the
        SysEx reached the limit and was sent. */
    bool StartOrAppendSysex(uint8_t byte, uint32_t nowMs, IMIDIMessageSink& sink, bool& full) noexcept;
    bool SendSysex(IMIDIMessageSink& sink) noexcept;
    bool AbortSysex(IMIDIMessageSink& sink) noexcept;

    uint8_t runningStatus_ = 0;
    uint8_t dataCount_ = 0;
    uint8_t firstData_ = 0;
    uint8_t sysex_[kSysexLimit] = {};
    uint16_t sysexLength_ = 0;
    uint32_t sysexStart_ = 0;
    uint32_t sysexLastByte_ = 0;
};

/** Data bytes a status takes: 2 for 0x80-0xBF and 0xE0-0xEF, 1 for 0xC0-0xDF,
    0xF1 and 0xF3, 2 for 0xF2, 0 otherwise. */
uint8_t MIDIDataCount(uint8_t status) noexcept;

} // namespace QVMOXI
