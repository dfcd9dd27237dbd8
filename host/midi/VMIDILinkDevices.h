#pragma once

// The virtual-MIDI-link kinds: MIDI devices whose received messages reach
// the application as the messages themselves (while it has link handlers)
// and which send the application's messages straight to a channel output.

#include "host/core/PointerSet.h"
#include "host/midi/MIDILocalDevices.h"

#include <cstdint>

namespace QVMOXI
{

/** The receiving side of a link device: its input link handlers, the
    input-connected flag and the translator's forwarding to them. While a
    link handler is registered the translator forwards only (no MIDI bytes).
    The operations take the core lock; the notifications come with it held.
    Owns no handler. */
class CMIDILinkInSide final : public QVNS::IInput_NotificationHandler,
                              public QVNS::IInput_ClockListenerControlNotificationHandler
{
  public:
    CMIDILinkInSide(CBaseLocalDevice& device, CMIDITranslator& translator) noexcept
        : device_(device), translator_(translator)
    {
    }

    /** At creation: the translator forwards to this side, not exclusively. */
    void Attach() noexcept;
    /** The first handler switches the translator to forwarding only; a null
        handler empties the set (and leaves link mode). */
    void Add(QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept;
    /** Without handlers left the translator makes MIDI bytes again. */
    void Remove(QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept;
    bool IsLinked() const noexcept { return !handlers_.IsEmpty(); }

    // Reached through the translator's forwarding.
    void OnMessage(QVNS::IInput* input, QVNS::IBaseMessage* message, bool recording) override;
    void OnSourceChange(QVNS::IInput* input, const QVNS::Endpoint* source, uint32_t code) override;
    void OnClockSourceChanged(QVNS::IInput*, const QVNS::Endpoint*, uint16_t, uint8_t) override {}
    void OnClockTick(QVNS::IInput* input, const QVNS::Endpoint* source, uint16_t format, uint16_t rateTimes24,
                     uint16_t ticks) override;
    void OnClockCommand(QVNS::IInput* input, const QVNS::Endpoint* source, uint32_t command) override;
    void OnSongPosition(QVNS::IInput*, const QVNS::Endpoint*, uint32_t, bool) override {}

  private:
    /** Forwarding again to this side; forward-only while a handler is registered. */
    void UpdateMode() noexcept;
    template <class Call> void CallEach(Call&& call) noexcept;

    CBaseLocalDevice& device_;
    CMIDITranslator& translator_;
    CPointerSet handlers_;
    bool connected_ = false;
};

/** The sending side of a link device: its output link handlers, told of the
    "Clock" output's destinations and readiness, and the channel and clock
    sends. The operations take the core lock; the notifications come with it
    held. Owns no handler. */
class CMIDILinkOutSide final : public QVNS::IOutput_NotificationHandler
{
  public:
    CMIDILinkOutSide(CBaseLocalDevice& device, CMIDITranslator& translator) noexcept
        : device_(device), translator_(translator)
    {
    }

    /** Listens to the "Clock" output (again: no change); false without it. */
    bool Attach() noexcept;
    /** Plain add and remove (null empties the set). */
    void Add(QVNS::IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept;
    void Remove(QVNS::IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept;

    /** The message, flushed, on output channel + 2: 16 for a channel above 15
        or a missing output, 22 without a message, else the output's result. */
    uint16_t SendOnChannelOutput(uint8_t channel, QVNS::IBaseMessage* message) noexcept;
    /** The clock commands on "Clock" (sync with 0xFFFF, the others with 0). */
    uint16_t SendClockSync() noexcept;
    uint16_t SendClockStart() noexcept;
    uint16_t SendClockStop() noexcept;
    uint16_t SendClockContinue() noexcept;

    void OnReadyToSend(QVNS::IOutput* output) override;
    void OnDestinationChange(QVNS::IOutput* output, const QVNS::Endpoint* endpoint, uint16_t code) override;

  private:
    template <class Send> uint16_t OnClock(Send&& send) noexcept;
    template <class Call> void CallEach(Call&& call) noexcept;

    CBaseLocalDevice& device_;
    CMIDITranslator& translator_;
    CPointerSet handlers_;
    bool connected_ = false;
};

/** Adds the output link operations to a kind with outputs. */
template <class Base, class Interface> class TMIDILinkOutDevice : public Base, public Interface
{
  public:
    void AddLinkHandler(QVNS::IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept override
    {
        out_.Add(handler);
    }
    void RemoveLinkHandler(QVNS::IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept override
    {
        out_.Remove(handler);
    }
    uint16_t SendOnChannelOutput(uint8_t channel, QVNS::IBaseMessage* message) noexcept override
    {
        return out_.SendOnChannelOutput(channel, message);
    }
    uint16_t SendClockSync() noexcept override { return out_.SendClockSync(); }
    uint16_t SendClockStart() noexcept override { return out_.SendClockStart(); }
    uint16_t SendClockStop() noexcept override { return out_.SendClockStop(); }
    uint16_t SendClockContinue() noexcept override { return out_.SendClockContinue(); }

  protected:
    TMIDILinkOutDevice(uint16_t kind, CDeviceManager& manager) noexcept
        : Base(kind, manager), out_(*this, this->translator_)
    {
    }

    CMIDILinkOutSide out_;
};

/** Kind 262: network to MIDI with the input link handlers. */
class CVMIDILinkInLocalDevice final : public CQV2MIDILocalDevice, public QVNS::IVMIDILinkInLocalDevice
{
  public:
    static constexpr MIDIDeviceKind kKind{CMIDITranslator::kBuildInputs, 0x40040001, 0, true};

    void AddLinkHandler(QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept override
    {
        in_.Add(handler);
    }
    void RemoveLinkHandler(QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept override
    {
        in_.Remove(handler);
    }

    /** For CreateMIDIDevice. */
    explicit CVMIDILinkInLocalDevice(CDeviceManager& manager) noexcept;

  private:
    bool OnBuilt() noexcept override;

    CMIDILinkInSide in_;
};

/** Kind 263: MIDI to network with the output link handlers and the sends. */
class CVMIDILinkOutLocalDevice final
    : public TMIDILinkOutDevice<CMIDI2QVLocalDevice, QVNS::IVMIDILinkOutLocalDevice>
{
  public:
    static constexpr MIDIDeviceKind kKind{CMIDITranslator::kBuildOutputs, 0x20040001, 0, true};

    /** For CreateMIDIDevice. */
    explicit CVMIDILinkOutLocalDevice(CDeviceManager& manager) noexcept;

  private:
    bool OnBuilt() noexcept override;
};

/** Kind 264: both directions with both link sides. */
class CVMIDILinkHybridLocalDevice final
    : public TMIDILinkOutDevice<CHybridMIDILocalDevice, QVNS::IVMIDILinkHybridLocalDevice>
{
  public:
    static constexpr MIDIDeviceKind kKind{CMIDITranslator::kBuildOutputs | CMIDITranslator::kBuildInputs,
                                          0x60040001, 0, true};

    /** As the input device's link handlers; also listens to "Clock" again. */
    void AddClockLinkHandler(QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept override;
    void RemoveClockLinkHandler(QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept override
    {
        in_.Remove(handler);
    }

    /** For CreateMIDIDevice. */
    explicit CVMIDILinkHybridLocalDevice(CDeviceManager& manager) noexcept;

  private:
    bool OnBuilt() noexcept override;

    CMIDILinkInSide in_;
};

} // namespace QVMOXI
