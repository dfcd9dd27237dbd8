/*
 * Connects MIDI link devices to application handlers in both directions. On the receiving side the
 * translator forwards input notifications to the in-side object, which fans them out to its
 * registered handlers; whether the handler set is empty decides if the translator also makes MIDI
 * bytes. On the sending side channel numbers are turned into outputs counted from the translator's
 * clock output, which also reports readiness and destination changes. The device classes hook
 * these sides up in OnBuilt, once the translator can be asked for its clock output. Handler
 * changes and sends run under the core lock.
 */
#include "host/midi/VMIDILinkDevices.h"

#include "host/core/IMOXIObjectCore.h"
#include "host/devices/HandlerWalk.h"

#include <new>

namespace QVMOXI
{

namespace
{

// Results made here, before an output is asked; a send that reaches an output returns that
// output's own result instead.
constexpr uint16_t kResultNoObject = 16;
constexpr uint16_t kResultNoMessage = 22;
constexpr uint8_t kLastChannel = 15;
// Distance from the clock output's ID to that of channel 0: with the clock at ID 0, channel 0 is
// output 2 and channel 15 is output 17.
constexpr uint16_t kFirstChannelOutput = 2;

} // namespace

// --- The receiving side ----------------------------------------------------------------------------

template <class Call> void CMIDILinkInSide::CallEach(Call&& call) noexcept
{
    CallHandlers<QVNS::IVMIDILinkInLocalDevice_LinkHandler>(handlers_, device_.GetCore(), call);
}

void CMIDILinkInSide::Attach() noexcept
{
    translator_.SetForwardHandlers(this, this);
    translator_.SetForwardOnly(false);
}

// Derives the mode from the handler set, so it must run after the set has changed. Calling it
// while the mode is already right just sets the same values again.
void CMIDILinkInSide::UpdateMode() noexcept
{
    translator_.SetForwardOnly(IsLinked());
    translator_.SetForwardHandlers(this, this);
}

void CMIDILinkInSide::Add(QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept
{
    CCoreLock lock(device_.GetCore());
    // Forward-only is switched on before the first handler enters the set. UpdateMode can't do
    // this, since IsLinked still reads false at this point and would switch it off.
    if (handler != nullptr && !IsLinked())
    {
        translator_.SetForwardOnly(true);
        translator_.SetForwardHandlers(this, this);
    }
    if (!handlers_.Add(handler) && handler != nullptr)
        QVG::Log("MIDILink: a link handler was not added\n");
    // An empty set here means that the first add failed or that null cleared the handlers; either
    // way the mode set above has to be taken back.
    if (!IsLinked())
        UpdateMode();
}

void CMIDILinkInSide::Remove(QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept
{
    CCoreLock lock(device_.GetCore());
    handlers_.Remove(handler);
    // Removing one of several handlers leaves the translator in forward-only mode; the mode
    // changes back when the set is empty.
    if (!IsLinked())
        UpdateMode();
}

void CMIDILinkInSide::OnMessage(QVNS::IInput* input, QVNS::IBaseMessage* message, bool)
{
    if (input == nullptr)
        return;
    // "Sys|Clock" (ID 0) gives 255, "Ch1".."Ch16" 0 to 15.
    const auto channel = static_cast<uint8_t>((input->GetID() & 0xFF) - 1);
    // The same message pointer goes to the handlers, with the channel as a plain byte, so a
    // handler tells clock traffic from channel traffic by the value 255.
    CallEach([&](QVNS::IVMIDILinkInLocalDevice_LinkHandler* h)
             { h->OnLinkMessage(&device_, channel, message); });
}

void CMIDILinkInSide::OnSourceChange(QVNS::IInput* input, const QVNS::Endpoint*, uint32_t)
{
    // A missing input counts as disconnected. Handlers hear of changes between having a source and
    // having none; a second source on a connected input is not reported.
    const bool connected = input != nullptr && input->HasSource();
    if (connected == connected_)
        return;
    // Stored before the handlers run, so a source change raised from inside a handler is compared
    // with the new state.
    connected_ = connected;
    CallEach([&](QVNS::IVMIDILinkInLocalDevice_LinkHandler* h)
             { h->OnLinkSourceChanged(&device_, connected); });
}

void CMIDILinkInSide::OnClockTick(QVNS::IInput*, const QVNS::Endpoint*, uint16_t, uint16_t, uint16_t)
{
    CallEach([&](QVNS::IVMIDILinkInLocalDevice_LinkHandler* h) { h->OnLinkClockTick(&device_); });
}

void CMIDILinkInSide::OnClockCommand(QVNS::IInput*, const QVNS::Endpoint*, uint32_t command)
{
    CallEach([&](QVNS::IVMIDILinkInLocalDevice_LinkHandler* h) { h->OnLinkClockCommand(&device_, command); });
}

// --- The sending side --------------------------------------------------------------------------------

template <class Call> void CMIDILinkOutSide::CallEach(Call&& call) noexcept
{
    CallHandlers<QVNS::IVMIDILinkOutLocalDevice_LinkHandler>(handlers_, device_.GetCore(), call);
}

// The result becomes that of OnBuilt in the devices with outputs, so a translator without a clock
// output makes their OnBuilt return false.
bool CMIDILinkOutSide::Attach() noexcept
{
    QVNS::IOutput* clock = translator_.GetClockOutput();
    if (clock == nullptr)
        return false;
    clock->AddNotificationHandler(this);
    return true;
}

void CMIDILinkOutSide::Add(QVNS::IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept
{
    CCoreLock lock(device_.GetCore());
    if (!handlers_.Add(handler) && handler != nullptr)
        QVG::Log("MIDILink: a link handler was not added\n");
}

void CMIDILinkOutSide::Remove(QVNS::IVMIDILinkOutLocalDevice_LinkHandler* handler) noexcept
{
    CCoreLock lock(device_.GetCore());
    handlers_.Remove(handler);
}

uint16_t CMIDILinkOutSide::SendOnChannelOutput(uint8_t channel, QVNS::IBaseMessage* message) noexcept
{
    CCoreLock lock(device_.GetCore());
    // The channel is checked before the message: channel 16 with a null message gives 16, not 22.
    if (channel > kLastChannel)
        return kResultNoObject;
    if (message == nullptr)
        return kResultNoMessage;
    // Outputs are found relative to the clock output's current ID, so the channel outputs must
    // follow it in order, starting two IDs later.
    QVNS::IOutput* clock = translator_.GetClockOutput();
    QVNS::IOutput* output =
        clock != nullptr
            ? device_.GetOutput(static_cast<uint16_t>(clock->GetID() + kFirstChannelOutput + channel))
            : nullptr;
    return output != nullptr ? output->SendMessageEx(message, true) : kResultNoObject;
}

// Shared path of the clock commands: takes the lock, looks the clock output up anew for each call
// and hands it to send, whose result is returned.
template <class Send> uint16_t CMIDILinkOutSide::OnClock(Send&& send) noexcept
{
    CCoreLock lock(device_.GetCore());
    QVNS::IOutput* clock = translator_.GetClockOutput();
    return clock != nullptr ? send(*clock) : kResultNoObject;
}

uint16_t CMIDILinkOutSide::SendClockSync() noexcept
{
    return OnClock([](QVNS::IOutput& clock) { return clock.SendClockSync(0xFFFF); });
}

uint16_t CMIDILinkOutSide::SendClockStart() noexcept
{
    return OnClock([](QVNS::IOutput& clock) { return clock.SendClockStart(0); });
}

uint16_t CMIDILinkOutSide::SendClockStop() noexcept
{
    return OnClock([](QVNS::IOutput& clock) { return clock.SendClockStop(0); });
}

uint16_t CMIDILinkOutSide::SendClockContinue() noexcept
{
    return OnClock([](QVNS::IOutput& clock) { return clock.SendClockContinue(0); });
}

void CMIDILinkOutSide::OnReadyToSend(QVNS::IOutput*)
{
    CallEach([&](QVNS::IVMIDILinkOutLocalDevice_LinkHandler* h) { h->OnLinkReadyToSend(&device_); });
}

void CMIDILinkOutSide::OnDestinationChange(QVNS::IOutput* output, const QVNS::Endpoint*, uint16_t)
{
    // Same edge detection as on the receiving side: adding a second destination to a connected
    // output tells the handlers nothing.
    const bool connected = output != nullptr && output->HasDestination();
    if (connected == connected_)
        return;
    connected_ = connected;
    CallEach([&](QVNS::IVMIDILinkOutLocalDevice_LinkHandler* h)
             { h->OnLinkDestinationChanged(&device_, connected); });
}

// --- The three kinds ---------------------------------------------------------------------------------

CVMIDILinkInLocalDevice::CVMIDILinkInLocalDevice(CDeviceManager& manager) noexcept
    : CQV2MIDILocalDevice(kKindVMIDILinkIn, manager), in_(*this, translator_)
{
}

bool CVMIDILinkInLocalDevice::OnBuilt() noexcept
{
    in_.Attach();
    return true;
}

CVMIDILinkOutLocalDevice::CVMIDILinkOutLocalDevice(CDeviceManager& manager) noexcept
    : TMIDILinkOutDevice(kKindVMIDILinkOut, manager)
{
}

bool CVMIDILinkOutLocalDevice::OnBuilt() noexcept
{
    // This kind has no receiving side, so the translator gets no forward handlers and stays out of
    // forward-only mode.
    translator_.SetForwardHandlers(nullptr, nullptr);
    translator_.SetForwardOnly(false);
    return out_.Attach();
}

CVMIDILinkHybridLocalDevice::CVMIDILinkHybridLocalDevice(CDeviceManager& manager) noexcept
    : TMIDILinkOutDevice(kKindVMIDILinkHybrid, manager), in_(*this, translator_)
{
}

bool CVMIDILinkHybridLocalDevice::OnBuilt() noexcept
{
    in_.Attach();
    return out_.Attach();
}

void CVMIDILinkHybridLocalDevice::AddClockLinkHandler(
    QVNS::IVMIDILinkInLocalDevice_LinkHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    // Listening to the clock output is renewed just before the first handler is added. Its result
    // is dropped because the input handler can be registered without it.
    if (!in_.IsLinked())
        static_cast<void>(out_.Attach());
    in_.Add(handler);
}

} // namespace QVMOXI
