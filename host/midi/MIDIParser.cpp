/*
 * Cuts a MIDI byte stream into whole messages for a sink. Parse sends each byte either to the
 * SysEx buffer or to Take, which sorts real-time, status and data bytes, and Tick ends a SysEx
 * that stalled. State stays between calls, so a message may be split over several Parse calls. A
 * nonzero sysexLength_ is what marks a SysEx as pending.
 */
#include "host/midi/MIDIParser.h"

namespace QVMOXI
{

namespace
{

constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kFirstRealTime = 0xF8;

} // namespace

uint8_t MIDIDataCount(uint8_t status) noexcept
{
    switch (status & 0xF0)
    {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        return 2;
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        break;
    }
    // System statuses share the high nibble 0xF0, so they need the full byte to be told apart.
    switch (status)
    {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

uint16_t CMIDIParser::Parse(const uint8_t* bytes, uint16_t count, uint32_t nowMs, IMIDIMessageSink& sink) noexcept
{
    if (bytes == nullptr)
        return 0;
    for (uint16_t i = 0; i < count; ++i)
    {
        bool full = false;
        // Inside a SysEx only data bytes are appended here; real-time bytes, 0xF7 and other
        // statuses go through Take.
        const bool go_on = bytes[i] == kSysexStart || (sysexLength_ != 0 && bytes[i] < 0x80)
                             ? StartOrAppendSysex(bytes[i], nowMs, sink, full)
                             : Take(bytes[i], sink);
        // The current byte counts as taken even on a stop: stopping at index 4 returns 5.
        if (!go_on || full)
            return static_cast<uint16_t>(i + 1);
    }
    return count;
}

bool CMIDIParser::Tick(uint32_t nowMs, IMIDIMessageSink& sink) noexcept
{
    if (sysexLength_ == 0)
        return false;
    // Unsigned subtraction stays right when the clock wraps: 2 - 0xFFFFFFFF is 3. An age equal to
    // a limit does not time out yet.
    if (nowMs - sysexLastByte_ <= kSysexByteTimeoutMs && nowMs - sysexStart_ <= kSysexTimeoutMs)
        return false;
    AbortSysex(sink);
    return true;
}

bool CMIDIParser::StartOrAppendSysex(uint8_t byte, uint32_t nowMs, IMIDIMessageSink& sink, bool& full) noexcept
{
    bool go_on = true;
    if (byte == kSysexStart)
    {
        // The new SysEx starts even when the sink stops at the aborted one:
        // this 0xF0 counts as taken, so the caller must not hand it again.
        go_on = AbortSysex(sink);
        runningStatus_ = 0;
        sysexStart_ = nowMs;
    }
    // At most 127 bytes are pending between calls, because reaching kSysexLimit sends the buffer
    // at once. That leaves room for this byte, or for the 0xF7 that Take adds.
    sysex_[sysexLength_++] = byte;
    sysexLastByte_ = nowMs;
    if (sysexLength_ < kSysexLimit)
        return go_on;
    // The rest of an overlong SysEx is dropped later, since the running status was cleared at its
    // start.
    full = true;
    return SendSysex(sink) && go_on;
}

bool CMIDIParser::Take(uint8_t byte, IMIDIMessageSink& sink) noexcept
{
    if (byte >= kFirstRealTime)
        return sink.OnMIDIMessage(&byte, 1);
    if (byte == kSysexEnd && sysexLength_ != 0)
    {
        sysex_[sysexLength_++] = byte;
        return SendSysex(sink);
    }
    return byte >= 0x80 ? TakeStatus(byte, sink) : TakeData(byte, sink);
}

bool CMIDIParser::TakeStatus(uint8_t status, IMIDIMessageSink& sink) noexcept
{
    // Another status ends an unfinished SysEx the way a new one does.
    const bool go_on = AbortSysex(sink);
    dataCount_ = 0;
    runningStatus_ = status == kSysexEnd ? 0 : status;
    // A stray 0xF7 just clears the running status; a status that takes data waits for TakeData.
    if (runningStatus_ == 0 || MIDIDataCount(status) != 0)
        return go_on;
    runningStatus_ = 0;
    // The sink call stands first so the status is delivered even when the sink stopped at the
    // abort.
    return sink.OnMIDIMessage(&status, 1) && go_on;
}

bool CMIDIParser::TakeData(uint8_t data, IMIDIMessageSink& sink) noexcept
{
    const uint8_t needed = runningStatus_ != 0 ? MIDIDataCount(runningStatus_) : 0;
    if (needed == 0)
        return true; // no status to run on: dropped
    if (dataCount_ == 0 && needed == 2)
    {
        firstData_ = data;
        dataCount_ = 1;
        return true;
    }
    // The running status is kept, so 0x90 60 100 62 100 gives two note-on messages. With one data
    // byte the third element is unused, as the length is 2.
    const uint8_t message[3] = {runningStatus_, needed == 2 ? firstData_ : data, data};
    dataCount_ = 0;
    return sink.OnMIDIMessage(message, static_cast<uint16_t>(needed + 1));
}

bool CMIDIParser::SendSysex(IMIDIMessageSink& sink) noexcept
{
    const uint16_t length = sysexLength_;
    // Cleared before the sink is called, so the SysEx no longer counts as pending during that
    // call.
    sysexLength_ = 0;
    return sink.OnMIDIMessage(sysex_, length);
}

bool CMIDIParser::AbortSysex(IMIDIMessageSink& sink) noexcept
{
    if (sysexLength_ == 0)
        return true;
    sysexLength_ = 0;
    const uint8_t aborted = kSysexEnd;
    return sink.OnMIDIMessage(&aborted, 1);
}

} // namespace QVMOXI
