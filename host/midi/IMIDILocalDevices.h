#pragma once

// The application's view of the six MIDI device kinds: bytes in and out
// (MIDI to network, network to MIDI, both) and the virtual-MIDI-link kinds,
// which hand the received application messages themselves to the
// application and send its messages straight to a channel output.

#include "host/devices/IBaseLocalDevice.h"

#include <cstdint>

namespace QVNS
{

class IBaseMessage;

/** Takes the MIDI bytes a network-to-MIDI device produces: one whole MIDI
    message per call (a SysEx as received). Protocol thread (or the thread of
    a panic), core lock held, each call timed. The bytes live for the call
    only; source is the sending endpoint, the null endpoint for what the
    device makes itself (panic, active sensing). Not owned. */
class IQV2MIDILocalDevice_MIDIOutputHandler
{
  public:
    virtual void OnMIDIOutput(IBaseLocalDevice* device, uint32_t count, const uint8_t* bytes,
                              const Endpoint* source) = 0;

  protected:
    virtual ~IQV2MIDILocalDevice_MIDIOutputHandler() = default;
};

/** A device that sends the application's MIDI bytes as application
    messages on its outputs "Clock", "Sys" and "Ch1".."Ch16" (IDs 0, 1, 2-17).
    Owned by the host; any thread. */
class IMIDI2QVLocalDevice : public virtual IBaseLocalDevice
{
  public:
    virtual IBaseLocalDevice* GetBaseLocalDevice() noexcept = 0;
    /** Bit 0: system signal 0x3000 to every reachable or unconfirmed
        destination device; bit 1: Control Change 123 then 121 on each of the
        16 channels to the MIDI output handlers. Core lock. */
    virtual void SendMIDIPanic(uint32_t flags) noexcept = 0;
    /** Core lock. Translates count bytes (sendOption not 0: flush each
        message at once): 0 done, 6 no bytes, 22 no message object, 30 a
        message was refused and is held (consumed counts the bytes up to its
        end; it goes first at the next call). A count of 0, or 0xFFFF without
        bytes, only retries the held message. consumed may be null. */
    virtual uint16_t SendMIDI(uint16_t count, const uint8_t* bytes, uint32_t sendOption,
                              uint16_t* consumed) noexcept = 0;

  protected:
    ~IMIDI2QVLocalDevice() override = default;
};

/** A device that turns the application messages its inputs "Sys|Clock" and
    "Ch1".."Ch16" (IDs 0, 1-16) receive into MIDI bytes for its MIDI output
    handlers. Owned by the host; any thread. */
class IQV2MIDILocalDevice : public virtual IBaseLocalDevice
{
  public:
    virtual IBaseLocalDevice* GetBaseLocalDevice() noexcept = 0;
    /** As IMIDI2QVLocalDevice::SendMIDIPanic. */
    virtual void SendMIDIPanic(uint32_t flags) noexcept = 0;
    /** No lock. 1 or 2: controllers 0-31 go out as MSB and LSB pairs; any
        other value: single controllers (0 at creation). */
    virtual void SetTranslatorValue(uint32_t value) noexcept = 0;
    /** No lock. Only stored (1 at creation). */
    virtual void SetTranslatorFlag(uint8_t flag) noexcept = 0;
    virtual uint8_t GetTranslatorFlag() noexcept = 0;
    /** Acknowledgement 70 to the sources of input 0; nothing without it. */
    virtual void SendInputControl70() noexcept = 0;
    /** Core lock. Adds once (null empties the set). */
    virtual void AddMIDIOutputHandler(IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept = 0;
    /** Core lock. Removes (null empties the set). */
    virtual void RemoveMIDIOutputHandler(IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept = 0;

  protected:
    ~IQV2MIDILocalDevice() override = default;
};

/** Both directions: the outputs of IMIDI2QVLocalDevice and the inputs of
    IQV2MIDILocalDevice (18 outputs, 17 inputs). */
class IHybridMIDILocalDevice : public virtual IBaseLocalDevice
{
  public:
    virtual IBaseLocalDevice* GetBaseLocalDevice() noexcept = 0;
    virtual void SendMIDIPanic(uint32_t flags) noexcept = 0;
    virtual void SetTranslatorValue(uint32_t value) noexcept = 0;
    virtual void SetTranslatorFlag(uint8_t flag) noexcept = 0;
    virtual uint8_t GetTranslatorFlag() noexcept = 0;
    virtual void SendInputControl70() noexcept = 0;
    virtual uint16_t SendMIDI(uint16_t count, const uint8_t* bytes, uint32_t sendOption,
                              uint16_t* consumed) noexcept = 0;
    virtual void AddMIDIOutputHandler(IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept = 0;
    virtual void RemoveMIDIOutputHandler(IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept = 0;

  protected:
    ~IHybridMIDILocalDevice() override = default;
};

/** The receiving side of a link device: what its inputs receive. Protocol
    thread, core lock held, each call timed. Not owned. */
class IVMIDILinkInLocalDevice_LinkHandler
{
  public:
    /** Whether the device's inputs have a source changed. */
    virtual void OnLinkSourceChanged(IBaseLocalDevice* device, bool connected) = 0;
    /** A message on an input: channel 0-15 for "Ch1".."Ch16", 255 for
        "Sys|Clock". The message lives for the call (AddRef to keep it). */
    virtual void OnLinkMessage(IBaseLocalDevice* device, uint8_t channel, IBaseMessage* message) = 0;
    /** A clock sync on "Sys|Clock". */
    virtual void OnLinkClockTick(IBaseLocalDevice* device) = 0;
    /** A clock command on "Sys|Clock": 1 start, 2 stop, 3 continue, 6-9. */
    virtual void OnLinkClockCommand(IBaseLocalDevice* device, uint32_t command) = 0;

  protected:
    virtual ~IVMIDILinkInLocalDevice_LinkHandler() = default;
};

/** The sending side of a link device: its "Clock" output. Protocol thread,
    core lock held, each call timed. Not owned. */
class IVMIDILinkOutLocalDevice_LinkHandler
{
  public:
    /** "Clock" gained its first or lost its last destination. */
    virtual void OnLinkDestinationChanged(IBaseLocalDevice* device, bool connected) = 0;
    /** "Clock" reported that held messages may be sent again. */
    virtual void OnLinkReadyToSend(IBaseLocalDevice* device) = 0;

  protected:
    virtual ~IVMIDILinkOutLocalDevice_LinkHandler() = default;
};

/** A network-to-MIDI device whose received messages go to link handlers
    while any is registered (then no MIDI bytes are made). Core lock. */
class IVMIDILinkInLocalDevice : public virtual IQV2MIDILocalDevice
{
  public:
    /** Adds once; the first one switches the device to link mode. Null empties the set. */
    virtual void AddLinkHandler(IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept = 0;
    /** Removes; without handlers left the device makes MIDI bytes again. */
    virtual void RemoveLinkHandler(IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept = 0;

  protected:
    ~IVMIDILinkInLocalDevice() override = default;
};

/** A MIDI-to-network device that also sends the application's messages on a
    channel output and drives its "Clock" output. Core lock. Results are the
    output's codes (16 when there is no such output). */
class IVMIDILinkOutLocalDevice : public virtual IMIDI2QVLocalDevice
{
  public:
    virtual void AddLinkHandler(IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept = 0;
    virtual void RemoveLinkHandler(IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept = 0;
    /** Sends the message, flushed, on the output of MIDI channel channel + 1
        (ID channel + 2). 16 for a channel above 15, 22 without a message. */
    virtual uint16_t SendOnChannelOutput(uint8_t channel, IBaseMessage* message) noexcept = 0;
    /** Clock sync with position 0xFFFF on "Clock". */
    virtual uint16_t SendClockSync() noexcept = 0;
    virtual uint16_t SendClockStart() noexcept = 0;
    virtual uint16_t SendClockStop() noexcept = 0;
    virtual uint16_t SendClockContinue() noexcept = 0;

  protected:
    ~IVMIDILinkOutLocalDevice() override = default;
};

/** Both link sides on a two-way MIDI device. Core lock. */
class IVMIDILinkHybridLocalDevice : public virtual IHybridMIDILocalDevice
{
  public:
    /** The output side (as IVMIDILinkOutLocalDevice). */
    virtual void AddLinkHandler(IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept = 0;
    virtual void RemoveLinkHandler(IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept = 0;
    /** The input side (as IVMIDILinkInLocalDevice's link handlers). */
    virtual void AddClockLinkHandler(IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept = 0;
    virtual void RemoveClockLinkHandler(IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept = 0;
    virtual uint16_t SendOnChannelOutput(uint8_t channel, IBaseMessage* message) noexcept = 0;
    virtual uint16_t SendClockSync() noexcept = 0;
    virtual uint16_t SendClockStart() noexcept = 0;
    virtual uint16_t SendClockStop() noexcept = 0;
    virtual uint16_t SendClockContinue() noexcept = 0;

  protected:
    ~IVMIDILinkHybridLocalDevice() override = default;
};

} // namespace QVNS
