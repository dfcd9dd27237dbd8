/*
 * Runs raw MIDI bytes through the parser and hands each finished message to the sender, keeping at
 * most one refused message for the next call. Translate and Tick set the time and clear result_,
 * then the parser calls back OnMIDIMessage, which leaves its outcome in result_. While a message
 * is held nothing newer is parsed, so the stream keeps its order.
 */
#include "host/midi/MIDIToNetwork.h"

#include "net/platform/Log.h"

#include <exception>
#include <utility>

namespace QVMOXI
{

uint16_t CMIDIToNetwork::Translate(uint16_t count, const uint8_t* bytes, bool flushNow, uint32_t nowMs,
                                   uint16_t* consumed) noexcept
{
    if (consumed != nullptr)
        *consumed = 0;
    flushNow_ = flushNow;
    nowMs_ = nowMs;
    if (held_)
    {
        // Cleared first, because Send marks a refused message as held only while held_ is false.
        held_ = false;
        const uint16_t result = Send(heldMessage_);
        if (result != kDone)
            return result;
    }
    // 0xFFFF is a retry only without bytes; with a buffer it is an ordinary count of 65535.
    if (count == 0 || (count == kRetryOnly && bytes == nullptr))
        return kDone;
    if (bytes == nullptr)
        return kNoBytes;
    result_ = kDone;
    const uint16_t taken = parser_.Parse(bytes, count, nowMs, *this);
    if (consumed != nullptr)
        *consumed = taken;
    return result_;
}

void CMIDIToNetwork::Tick(uint32_t nowMs) noexcept
{
    nowMs_ = nowMs;
    if (held_)
        return; // the aborted SysEx would pass the held message
    result_ = kDone;
    parser_.Tick(nowMs, *this);
}

bool CMIDIToNetwork::GetLastActiveSensing(uint32_t& timeMs) const noexcept
{
    if (sensed_)
        timeMs = lastSensing_;
    return sensed_;
}

bool CMIDIToNetwork::OnMIDIMessage(const uint8_t* bytes, uint16_t length) noexcept
{
    try
    {
        const MIDINetMessage message = MIDIToNetwork(bytes, length);
        switch (message.kind)
        {
        case MIDINetMessage::Kind::kNone:
            return true;
        case MIDINetMessage::Kind::kActiveSensing:
            sensed_ = true;
            lastSensing_ = nowMs_;
            return true;
        case MIDINetMessage::Kind::kClockSync:
            // A dropped clock counts as handled, so parsing goes on.
            if (!clockWanted_)
                return true;
            break;
        default:
            break;
        }
        result_ = Send(message);
    }
    catch (const std::exception& error)
    {
        QVG::Log("MIDI message not translated: %s\n", error.what());
        result_ = kNotCreated;
    }
    return result_ == kDone;
}

uint16_t CMIDIToNetwork::Send(const MIDINetMessage& message) noexcept
{
    uint16_t result = kDone;
    // Earlier output on "Sys" must be out before a SysEx. If the flush gives 30, the SysEx is held
    // unsent and the retry flushes again.
    if (message.kind == MIDINetMessage::Kind::kSysex)
        result = sender_.FlushOutput(MIDINetMessage::kOutputSys);
    if (result == kDone)
        result = sender_.SendNetMessage(message, flushNow_);
    if (result == kNotReady && !held_)
    {
        try
        {
            heldMessage_ = message;
            held_ = true;
        }
        catch (const std::exception& error)
        {
            QVG::Log("refused MIDI message not held: %s\n", error.what());
        }
    }
    return result;
}

} // namespace QVMOXI
