/*
 * Builds the MIDI local devices and carries out the operations they share on their one translator.
 * Build takes a new device through Initialize, BuildEndpoints and OnBuilt in that order. The
 * Locked operations hold the core lock for the whole translator call, while SendControl70ToInput0
 * goes straight to an input and takes no lock here.
 */
#include "host/midi/MIDILocalDevices.h"

#include "host/core/IMOXIObjectCore.h"

#include <new>

namespace QVMOXI
{

CMIDILocalDeviceBase::CMIDILocalDeviceBase(uint16_t kind, CDeviceManager& manager) noexcept
    : CBaseLocalDevice(kind, manager), translator_(*this)
{
}

CBaseLocalDevice* CMIDILocalDeviceBase::Build(CMIDILocalDeviceBase* device, const MIDIDeviceKind& kind,
                                              const MIDIDeviceArguments& a) noexcept
{
    if (device == nullptr)
        return nullptr;
    // OR-ing keeps the caller's own bits: kind 257 called with flags 1 gets 0x20000001. It is done
    // unsigned, then cast back to the signed type.
    const int32_t flags = kind.fixedFlags ? static_cast<int32_t>(kind.flags)
                                          : static_cast<int32_t>(static_cast<uint32_t>(a.flags) | kind.flags);
    const uint32_t typeWord = kind.fixedFlags ? a.typeWord : a.typeWord | kind.typeBits;
    // The chain stops at the first step that fails, so OnBuilt runs only on a device that already
    // has its endpoints.
    if (!device->Initialize(a.model, a.deviceNumber, a.subDeviceNumber, a.allowRenumber, flags, typeWord,
                            a.name) ||
        !device->translator_.BuildEndpoints(kind.endpoints) || !device->OnBuilt())
    {
        device->Release();
        return nullptr;
    }
    return device;
}

void CMIDILocalDeviceBase::Cleanup()
{
    translator_.Shutdown();
    Teardown();
}

void CMIDILocalDeviceBase::LockedPanic(uint32_t flags) noexcept
{
    CCoreLock lock(GetCore());
    translator_.SendMIDIPanic(flags);
}

uint16_t CMIDILocalDeviceBase::LockedSendMIDI(uint16_t count, const uint8_t* bytes, uint32_t sendOption,
                                              uint16_t* consumed) noexcept
{
    CCoreLock lock(GetCore());
    return translator_.TranslateMIDI(count, bytes, sendOption, consumed);
}

void CMIDILocalDeviceBase::SendControl70ToInput0() noexcept
{
    // A device without an input 0 skips the send.
    if (QVNS::IInput* input = GetInput(0))
        static_cast<void>(input->SendSourceControl70());
}

void CMIDILocalDeviceBase::LockedAddMIDIOutputHandler(
    QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    translator_.AddMIDIOutputHandler(handler);
}

void CMIDILocalDeviceBase::LockedRemoveMIDIOutputHandler(
    QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    translator_.RemoveMIDIOutputHandler(handler);
}

} // namespace QVMOXI
