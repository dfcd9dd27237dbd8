#pragma once

// The MIDI device kinds: MIDI to network (257), network to MIDI (258), both
// (259), and the virtual-MIDI-link kinds built on them: in (262), out (263)
// and both (264). Each holds one translator; the link kinds add link
// handlers, clock commands and connection tracking.

#include "host/devices/LocalDevice.h"
#include "host/midi/IMIDILocalDevices.h"
#include "host/midi/MIDITranslator.h"

#include <cstdint>
#include <new>

namespace QVMOXI
{

class CDeviceManager;

/** The factories' arguments, as the device manager passes them. */
struct MIDIDeviceArguments
{
    uint16_t model = 0;
    uint32_t deviceNumber = 0;
    uint16_t subDeviceNumber = 0;
    uint32_t allowRenumber = 0;
    int32_t flags = 0;
    uint32_t typeWord = 0;
    const char* name = nullptr;
};

/** What a kind adds at creation: its translator endpoints and its device
    flags and type bits (fixedFlags: the flags replace the caller's and the
    type word stays). */
struct MIDIDeviceKind
{
    uint32_t endpoints;
    uint32_t flags;
    uint32_t typeBits;
    bool fixedFlags;
};

/** The common body of the six kinds: the translator and the locked
    operations their interfaces share. Owned by the device manager like
    every local device; the interface operations take the core lock. */
class CMIDILocalDeviceBase : public CBaseLocalDevice
{
  public:
    /** The kind's translator (core lock held to use it). */
    CMIDITranslator& GetTranslator() noexcept { return translator_; }
    /** The factories' steps on a new device (null: none): Initialize with the
        kind's flags, the translator's endpoints, then OnBuilt. Null (the
        device released) when one fails. */
    static CBaseLocalDevice* Build(CMIDILocalDeviceBase* device, const MIDIDeviceKind& kind,
                                   const MIDIDeviceArguments& arguments) noexcept;

  protected:
    CMIDILocalDeviceBase(uint16_t kind, CDeviceManager& manager) noexcept;
    /** The link kinds attach their sides here; true when done. */
    virtual bool OnBuilt() noexcept { return true; }
    /** The translator's timers go first, then the base's teardown. */
    void Cleanup() override;

    // The shared operations, each under the core lock (flag and value without).
    void LockedPanic(uint32_t flags) noexcept;
    uint16_t LockedSendMIDI(uint16_t count, const uint8_t* bytes, uint32_t sendOption,
                            uint16_t* consumed) noexcept;
    void SendControl70ToInput0() noexcept;
    void LockedAddMIDIOutputHandler(QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept;
    void LockedRemoveMIDIOutputHandler(QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept;

    CMIDITranslator translator_;
};

/** The operations every MIDI kind interface starts with. */
template <class Interface> class TMIDIDevice : public CMIDILocalDeviceBase, public virtual Interface
{
  public:
    QVNS::IBaseLocalDevice* GetBaseLocalDevice() noexcept override { return this; }
    void SendMIDIPanic(uint32_t flags) noexcept override { LockedPanic(flags); }

  protected:
    using CMIDILocalDeviceBase::CMIDILocalDeviceBase;
};

/** Adds the MIDI-to-network operation of the kinds with outputs. */
template <class Base> class TMIDIToNetworkDevice : public Base
{
  public:
    uint16_t SendMIDI(uint16_t count, const uint8_t* bytes, uint32_t sendOption,
                      uint16_t* consumed) noexcept override
    {
        return this->LockedSendMIDI(count, bytes, sendOption, consumed);
    }

  protected:
    using Base::Base;
};

/** Adds the network-to-MIDI operations of the kinds with inputs. */
template <class Base> class TNetworkToMIDIDevice : public Base
{
  public:
    void SetTranslatorValue(uint32_t value) noexcept override { this->translator_.SetTranslatorValue(value); }
    void SetTranslatorFlag(uint8_t flag) noexcept override { this->translator_.SetTranslatorFlag(flag); }
    uint8_t GetTranslatorFlag() noexcept override { return this->translator_.GetTranslatorFlag(); }
    void SendInputControl70() noexcept override { this->SendControl70ToInput0(); }
    void AddMIDIOutputHandler(QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept override
    {
        this->LockedAddMIDIOutputHandler(handler);
    }
    void RemoveMIDIOutputHandler(QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept override
    {
        this->LockedRemoveMIDIOutputHandler(handler);
    }

  protected:
    using Base::Base;
};

/** Kind 257: MIDI bytes from the application out on 18 outputs. */
class CMIDI2QVLocalDevice : public TMIDIToNetworkDevice<TMIDIDevice<QVNS::IMIDI2QVLocalDevice>>
{
  public:
    static constexpr MIDIDeviceKind kKind{CMIDITranslator::kBuildOutputs, 0x20000000, 0x00800000, false};

    /** For CreateMIDIDevice. */
    explicit CMIDI2QVLocalDevice(CDeviceManager& manager) noexcept
        : TMIDIToNetworkDevice(kKindMIDI2QV, manager)
    {
    }

  protected:
    using TMIDIToNetworkDevice::TMIDIToNetworkDevice;
};

/** Kind 258: what 17 inputs receive as MIDI bytes for the application. */
class CQV2MIDILocalDevice : public TNetworkToMIDIDevice<TMIDIDevice<QVNS::IQV2MIDILocalDevice>>
{
  public:
    static constexpr MIDIDeviceKind kKind{CMIDITranslator::kBuildInputs, 0x40000000, 0x01000000, false};

    /** For CreateMIDIDevice. */
    explicit CQV2MIDILocalDevice(CDeviceManager& manager) noexcept
        : TNetworkToMIDIDevice(kKindQV2MIDI, manager)
    {
    }

  protected:
    using TNetworkToMIDIDevice::TNetworkToMIDIDevice;
};

/** Kind 259: both directions (18 outputs, 17 inputs). */
class CHybridMIDILocalDevice
    : public TNetworkToMIDIDevice<TMIDIToNetworkDevice<TMIDIDevice<QVNS::IHybridMIDILocalDevice>>>
{
  public:
    static constexpr MIDIDeviceKind kKind{CMIDITranslator::kBuildOutputs | CMIDITranslator::kBuildInputs,
                                          0x60000000, 0x01800000, false};

    /** For CreateMIDIDevice. */
    explicit CHybridMIDILocalDevice(CDeviceManager& manager) noexcept
        : TNetworkToMIDIDevice(kKindHybridMIDI, manager)
    {
    }

  protected:
    using TNetworkToMIDIDevice::TNetworkToMIDIDevice;
};

/** The device manager's factory of a MIDI kind (see CDeviceManager::Factory):
    a new Device built with its kind's flags and endpoints; null on failure. */
template <class Device>
CBaseLocalDevice* CreateMIDIDevice(CDeviceManager& manager, uint16_t model, uint32_t deviceNumber,
                                   uint16_t subDeviceNumber, uint32_t allowRenumber, int32_t flags,
                                   uint32_t typeWord, const char* name) noexcept
{
    return CMIDILocalDeviceBase::Build(
        new (std::nothrow) Device(manager), Device::kKind,
        {model, deviceNumber, subDeviceNumber, allowRenumber, flags, typeWord, name});
}

} // namespace QVMOXI
