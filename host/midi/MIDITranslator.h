#pragma once

// The MIDI translator of the MIDI device kinds: it builds the device's
// MIDI-shaped endpoints, sends the application's MIDI bytes as application
// messages on the outputs, turns what the inputs receive back into MIDI bytes
// for the application's MIDI output handlers, and relays the network clock.

#include "host/core/ITimer.h"
#include "host/core/PointerSet.h"
#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/IInput.h"
#include "host/devices/IOutput.h"
#include "host/midi/IMIDILocalDevices.h"
#include "host/midi/MIDIToNetwork.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace QVMOXI
{

class CBaseLocalDevice;

/** A member of every MIDI device, constructed after the device's base and
    destroyed before it. Every entry point runs with the core lock held: the
    device's operations take it, the inputs, outputs, signals and timers call
    with it held (protocol thread, "Timer Thread"). The translator value and
    flag are plain atomic words. Owns none of its handlers. */
class CMIDITranslator final : public QVNS::IInput_NotificationHandler,
                              public QVNS::IBaseLocalDevice_SignalNotificationHandler,
                              public QVNS::IOutput_ClockGeneratorNotificationHandler,
                              public QVNS::IInput_ClockListenerControlNotificationHandler,
                              public QVNS::IMOXI_Timer_NotificationHandler,
                              public QVNS::IMOXI_GlobalTimer_NotificationHandler,
                              private IMIDINetSender
{
  public:
    static constexpr uint32_t kBuildOutputs = 1;
    static constexpr uint32_t kBuildInputs = 2;
    static constexpr uint16_t kDone = CMIDIToNetwork::kDone;
    static constexpr uint16_t kNoBytes = CMIDIToNetwork::kNoBytes;
    static constexpr uint16_t kNotCreated = CMIDIToNetwork::kNotCreated;
    static constexpr uint16_t kHeldBack = CMIDIToNetwork::kNotReady;
    /** SendMIDIPanic flags. */
    static constexpr uint32_t kPanicSignal = 0x1;
    static constexpr uint32_t kPanicMIDI = 0x2;
    /** The system signals that reset every channel. */
    static constexpr uint32_t kSignalPanic = 0x3000;
    static constexpr uint32_t kSignalPanicToo = 0x3001;
    /** The global-timer phase bit of the active-sensing tick (changes every 250 ms). */
    static constexpr uint32_t kActiveSensingPhase = 0x01;
    /** The SysEx timer's period while a SysEx is being assembled. */
    static constexpr uint32_t kSysexTimerMs = 1;
    /** The input channels: 0 "Sys|Clock", 1-16 "Ch1".."Ch16". */
    static constexpr uint8_t kInputCount = 17;

    explicit CMIDITranslator(CBaseLocalDevice& device) noexcept;
    /** Shutdown. */
    ~CMIDITranslator() override;
    CMIDITranslator(const CMIDITranslator&) = delete;
    CMIDITranslator& operator=(const CMIDITranslator&) = delete;

    /** Flag 1: sections "Clock" and "Separate streams", the outputs "Clock",
        "Sys" and "Ch1".."Ch16"; flag 2: "Separate streams", the inputs
        "Sys|Clock" and "Ch1".."Ch16". Then the translator becomes the device's
        internal signal listener, registers its global timer and creates its
        timer. False when an endpoint was not created. Once, at creation. */
    bool BuildEndpoints(uint32_t flags) noexcept;
    /** Unregisters the global timer, deletes the timer and stops listening to
        the device's signals; again does nothing. The device's final clean-up
        calls it while the host is whole. */
    void Shutdown() noexcept;

    /** The MIDI-to-network translation (see IMIDI2QVLocalDevice::SendMIDI):
        0, 6, 22 or 30; sendOption not 0 flushes each message at once. */
    uint16_t TranslateMIDI(uint16_t count, const uint8_t* bytes, uint32_t sendOption,
                           uint16_t* consumed) noexcept;
    /** Bit 0: signal 0x3000 to every reachable or unconfirmed destination
        device; bit 1: Control Change 123 and 121 on all 16 channels to the
        MIDI output handlers. */
    void SendMIDIPanic(uint32_t flags) noexcept;

    /** 1 or 2: the 14-bit controller mode; else off. No lock. */
    void SetTranslatorValue(uint32_t value) noexcept { value_.store(value); }
    uint32_t GetTranslatorValue() const noexcept { return value_.load(); }
    /** Only stored. No lock. */
    void SetTranslatorFlag(uint8_t flag) noexcept { flag_.store(flag); }
    uint8_t GetTranslatorFlag() const noexcept { return flag_.load(); }

    void AddMIDIOutputHandler(QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept;
    void RemoveMIDIOutputHandler(QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept;
    /** Handlers that see every received message, source change and clock
        event first (null: none). */
    void SetForwardHandlers(QVNS::IInput_NotificationHandler* messages,
                            QVNS::IInput_ClockListenerControlNotificationHandler* clock) noexcept;
    /** While set (and a forward handler is), the input side makes no MIDI bytes. */
    void SetForwardOnly(bool only) noexcept { forwardOnly_ = only; }
    bool IsForwardOnly() const noexcept { return forwardOnly_; }

    /** The endpoints BuildEndpoints made (null before, or without that side). */
    QVNS::IOutput* GetClockOutput() const noexcept { return clockOutput_; }
    QVNS::IInput* GetClockInput() const noexcept { return clockInput_; }
    /** True while one of the translator's inputs has a source. */
    bool IsActiveSensingOn() const noexcept { return activeSensing_; }

    // QVNS::IInput_NotificationHandler
    void OnMessage(QVNS::IInput* input, QVNS::IBaseMessage* message, bool recording) override;
    void OnSourceChange(QVNS::IInput* input, const QVNS::Endpoint* source, uint32_t code) override;
    // QVNS::IBaseLocalDevice_SignalNotificationHandler: 0x3000 and 0x3001 reset every channel
    void OnSignal(QVNS::IBaseLocalDevice* device, uint32_t code, uint16_t value1, uint16_t value2,
                  uint16_t value3, uint16_t value4, const char* text, const QVNS::Endpoint* record,
                  const QVNS::Endpoint* sender) override;
    // QVNS::IOutput_ClockGeneratorNotificationHandler: value 2 means the clock is not wanted
    void OnClockValue(QVNS::IOutput* output, uint32_t value) override;
    // QVNS::IInput_ClockListenerControlNotificationHandler
    void OnClockSourceChanged(QVNS::IInput* input, const QVNS::Endpoint* source, uint16_t format,
                              uint8_t value) override;
    void OnClockTick(QVNS::IInput* input, const QVNS::Endpoint* source, uint16_t format, uint16_t rateTimes24,
                     uint16_t ticks) override;
    void OnClockCommand(QVNS::IInput* input, const QVNS::Endpoint* source, uint32_t command) override;
    void OnSongPosition(QVNS::IInput* input, const QVNS::Endpoint* source, uint32_t value,
                        bool flag) override;
    // QVNS::IMOXI_Timer_NotificationHandler: a pending SysEx that timed out goes as an aborted one
    void OnMOXI_Timer(QVNS::IMOXI* moxi, QVNS::ITimer* timer, uint64_t networkTime) override;
    // QVNS::IMOXI_GlobalTimer_NotificationHandler: Active Sensing while an input has a source
    void OnMOXI_GlobalTimer(QVNS::IMOXI* moxi, uint64_t networkTime, uint32_t changedBits) override;

  private:
    // IMIDINetSender: the device's outputs
    uint16_t SendNetMessage(const MIDINetMessage& message, bool flushNow) noexcept override;
    uint16_t FlushOutput(uint16_t output) noexcept override;

    bool BuildOutputs() noexcept;
    bool BuildInputs() noexcept;
    /** The output with ID base + index (index 0 "Clock", 1 "Sys", c + 2 channel c). */
    QVNS::IOutput* GetOutputAt(uint16_t index) const noexcept;
    /** 0 for "Sys|Clock", 1-16 for a channel input, 0xFF for another input. */
    uint8_t ChannelOf(QVNS::IInput* input) const noexcept;
    /** Sends every whole MIDI message in bytes (a SysEx as one) to each MIDI output handler. */
    void Emit(const std::vector<uint8_t>& bytes, bool sysex, const QVNS::Endpoint* source) noexcept;
    void EmitOne(const uint8_t* bytes, uint16_t length, const QVNS::Endpoint* source) noexcept;
    /** A clock event of the "Sys|Clock" input as MIDI (song positions above 0xFFFF give nothing). */
    void EmitClock(MIDINetMessage::Kind kind, uint32_t value, const QVNS::Endpoint* source) noexcept;
    /** Runs the SysEx timer while the parser assembles a SysEx. */
    void UpdateSysexTimer() noexcept;
    void UpdateActiveSensing() noexcept;

    CBaseLocalDevice& device_;
    CMIDIToNetwork toNetwork_;
    CPointerSet midiHandlers_;
    QVNS::IInput_NotificationHandler* forwardMessages_ = nullptr;
    QVNS::IInput_ClockListenerControlNotificationHandler* forwardClock_ = nullptr;
    bool forwardOnly_ = false;
    std::atomic<uint32_t> value_{0};
    std::atomic<uint8_t> flag_{1};
    QVNS::IOutput* clockOutput_ = nullptr;
    uint16_t firstOutputID_ = 0;
    QVNS::IInput* clockInput_ = nullptr;
    uint16_t firstInputID_ = 0;
    QVNS::ITimer* timer_ = nullptr;
    bool globalTimer_ = false;
    bool listening_ = false;
    bool activeSensing_ = false;
};

} // namespace QVMOXI
