#pragma once

// What the MIDI and virtual-MIDI-link devices call of their translator. The
// calling surface only; the body comes with the MIDI devices.

#include <cstdint>

namespace QVMOXI
{

class CBaseLocalDevice;

/** Turns MIDI bytes into application messages on the device's channel
    outputs and received messages back into MIDI bytes. A member of every
    MIDI device, constructed after the device's base. */
class CMIDITranslator
{
  public:
    static constexpr uint32_t kBuildOutputs = 1;
    static constexpr uint32_t kBuildInputs = 2;
    static constexpr uint16_t kDone = 0;
    static constexpr uint16_t kNoBytes = 6;
    static constexpr uint16_t kNotCreated = 22;
    static constexpr uint16_t kHeldBack = 30;

    explicit CMIDITranslator(CBaseLocalDevice& device) noexcept;

    /** Flag 1: "Clock", "Sys" and "Ch1".."Ch16" outputs; flag 2: "Sys|Clock"
        and sixteen inputs. False when an endpoint was not created. */
    bool BuildEndpoints(uint32_t flags) noexcept;
    /** Parses MIDI bytes and sends each message on its channel output,
        resending a held message first. 0 done, 6 no bytes, 22 not created,
        30 held back. A count of 0 only retries the held message. */
    uint16_t TranslateMIDI(uint16_t count, const uint8_t* bytes, uint32_t sendOption, uint16_t* sent) noexcept;
    /** Bit 0: system signal 0x3000 to the destinations; bit 1: controllers
        123 and 121 on all 16 channels to the MIDI output handlers. */
    void SendMIDIPanic(uint32_t flags) noexcept;
};

} // namespace QVMOXI
