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
        const uint8_t byte = bytes[i];
        if (byte >= kFirstRealTime)
        {
            sink.OnMIDIMessage(&byte, 1);
            continue;
        }
        if (byte == kSysexStart)
        {
            AbortSysex(sink);
            runningStatus_ = 0;
            sysexStart_ = nowMs;
        }
        if (byte == kSysexStart || (sysexLength_ != 0 && byte < 0x80))
        {
            if (AppendSysex(byte, nowMs, sink))
                return static_cast<uint16_t>(i + 1);
            continue;
        }
        if (byte == kSysexEnd && sysexLength_ != 0)
        {
            AppendSysex(byte, nowMs, sink);
            sink.OnMIDIMessage(sysex_, sysexLength_);
            sysexLength_ = 0;
            continue;
        }
        if (byte >= 0x80)
            TakeStatus(byte, sink);
        else
            TakeData(byte, sink);
    }
    return count;
}

bool CMIDIParser::Tick(uint32_t nowMs, IMIDIMessageSink& sink) noexcept
{
    if (sysexLength_ == 0)
        return false;
    if (nowMs - sysexLastByte_ <= kSysexByteTimeoutMs && nowMs - sysexStart_ <= kSysexTimeoutMs)
        return false;
    AbortSysex(sink);
    return true;
}

void CMIDIParser::TakeStatus(uint8_t status, IMIDIMessageSink& sink) noexcept
{
    // Another status ends an unfinished SysEx the way a new one does.
    AbortSysex(sink);
    dataCount_ = 0;
    runningStatus_ = status == kSysexEnd ? 0 : status;
    if (runningStatus_ != 0 && MIDIDataCount(status) == 0)
    {
        sink.OnMIDIMessage(&status, 1);
        runningStatus_ = 0;
    }
}

void CMIDIParser::TakeData(uint8_t data, IMIDIMessageSink& sink) noexcept
{
    const uint8_t needed = runningStatus_ != 0 ? MIDIDataCount(runningStatus_) : 0;
    if (needed == 0)
        return; // no status to run on: dropped
    if (dataCount_ == 0 && needed == 2)
    {
        firstData_ = data;
        dataCount_ = 1;
        return;
    }
    const uint8_t message[3] = {runningStatus_, needed == 2 ? firstData_ : data, data};
    dataCount_ = 0;
    sink.OnMIDIMessage(message, static_cast<uint16_t>(needed + 1));
}

bool CMIDIParser::AppendSysex(uint8_t byte, uint32_t nowMs, IMIDIMessageSink& sink) noexcept
{
    sysex_[sysexLength_++] = byte;
    sysexLastByte_ = nowMs;
    if (sysexLength_ < kSysexLimit || byte == kSysexEnd)
        return false;
    sink.OnMIDIMessage(sysex_, sysexLength_);
    sysexLength_ = 0;
    return true;
}

void CMIDIParser::AbortSysex(IMIDIMessageSink& sink) noexcept
{
    if (sysexLength_ == 0)
        return;
    sysexLength_ = 0;
    const uint8_t aborted = kSysexEnd;
    sink.OnMIDIMessage(&aborted, 1);
}

} // namespace QVMOXI
