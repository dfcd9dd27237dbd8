/*
 * Joins a device's network endpoints to its MIDI side in both directions. Bytes from the
 * application go through toNetwork_, which calls back SendNetMessage and FlushOutput here to reach
 * an output; what the inputs receive is mapped to bytes and passed by Emit to the MIDI output
 * handlers. BuildEndpoints must run first, because the first output and input IDs it stores are
 * how messages find their output and inputs their channel. Optional forward handlers see input
 * traffic first and can replace the MIDI bytes. Shutdown undoes the registrations, and the SysEx
 * timer is meant to run just while the parser has a SysEx open.
 */
#include "host/midi/MIDITranslator.h"

#include "host/core/MOXICore.h"
#include "host/devices/HandlerWalk.h"
#include "host/devices/LocalDevice.h"
#include "host/messages/AppMessage.h"
#include "host/midi/MIDIParser.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace QVMOXI
{

namespace
{

using M = MIDINetMessage;

constexpr uint32_t kTypeClockOutput = 0x00088000;
constexpr uint32_t kTypeSysOutput = 0x4000000C;
constexpr uint32_t kTypeChannel = 0x8000000D;
constexpr uint32_t kTypeSysClockInput = 0x4008800C;
constexpr uint32_t kSectionClock = 1;
constexpr uint32_t kSectionClockHigh = 0x20000000;
constexpr uint32_t kSectionStreams = 2;
constexpr uint32_t kSectionStreamsHigh = 0x10000000;
constexpr uint8_t kChannels = 16;
constexpr uint32_t kClockNotWanted = 2;
constexpr uint32_t kSourceGone = 1;
constexpr uint32_t kClockStart = 1;
constexpr uint32_t kClockStop = 2;
constexpr uint32_t kClockContinue = 3;
constexpr uint8_t kActiveSensing = 0xFE;

QVNS::SectionID Section(uint32_t low, uint32_t high, uint16_t index) noexcept
{
    QVNS::SectionID section;
    section.idLow = low;
    section.idHigh = high;
    section.index = index;
    return section;
}

/** "Ch1".."Ch16". */
void ChannelName(uint8_t channel, char (&name)[8]) noexcept
{
    // The longest name used, "Ch16", takes five bytes with its terminator.
    std::snprintf(name, sizeof name, "Ch%d", static_cast<int>(channel));
}

/** Data-byte results of the outputs: only "not ready" holds a message; a
    message that found no destination has gone as far as it can. */
uint16_t AsTranslationResult(uint16_t outputResult) noexcept
{
    return outputResult == CMIDIToNetwork::kNotReady ? CMIDIToNetwork::kNotReady : CMIDIToNetwork::kDone;
}

/** The fields of a received application message that the MIDI mapping reads. */
bool ReadNetMessage(QVNS::IBaseMessage& received, MIDINetMessage& m)
{
    // Tries one message type after another. A message of no known type leaves m untouched and
    // gives false, and OnMessage then makes no MIDI from it.
    if (QVNS::IEventMessage* event = received.AsEventMessage())
    {
        m.kind = M::Kind::kEvent;
        m.id = event->GetEventKind();
        m.hasKey = event->HasKey();
        m.key = event->GetKey();
        m.hasNote = event->HasPitch();
        m.note = event->GetNoteNumber();
        m.hasVelocity = event->HasVelocity();
        m.velocity = event->GetVelocity();
        // The flag word belongs to this library's own event class, not to the interface, so
        // another implementation of IEventMessage counts as having no flags.
        const auto* app = dynamic_cast<const CAppEventMessage*>(event);
        m.flags = app != nullptr ? app->GetFlagWord() : 0;
        return true;
    }
    if (QVNS::IModifierMessage* modifier = received.AsModifierMessage())
    {
        QVNS::Value value;
        modifier->GetValue(value);
        m.kind = M::Kind::kModifier;
        m.id = modifier->GetID();
        m.hasKey = modifier->HasKey();
        m.key = modifier->GetKey();
        m.value = value.value;
        return true;
    }
    if (QVNS::ISelectorMessage* selector = received.AsSelectorMessage())
    {
        m.kind = M::Kind::kSelector;
        m.id = selector->GetID();
        m.value = selector->GetValue();
        return true;
    }
    if (QVNS::IMIDISysexMessage* sysex = received.AsMIDISysexMessage())
    {
        m.kind = M::Kind::kSysex;
        // Copies the bytes, so m does not depend on the lifetime of the received message.
        m.sysex.assign(sysex->GetData(), sysex->GetData() + sysex->GetLength());
        return true;
    }
    return false;
}

/** The application message for a translated MIDI message; null without memory. */
CBaseAppMessage* BuildNetMessage(IMOXIObjectCore* core, const MIDINetMessage& m) noexcept
{
    // The caller gets a reference that it must release. Clock kinds and song positions never come
    // here, as SendNetMessage handles them before; a kind without a case gives null, which the
    // caller reports as 22.
    switch (m.kind)
    {
    case M::Kind::kEvent:
    {
        CAppEventMessage* event = CreateEventMessage(core);
        if (event == nullptr)
            return nullptr;
        event->SetEventKind(m.id);
        if (m.hasKey)
            event->SetKey(m.key);
        if (m.hasNote)
            event->SetNoteNumber(m.note);
        if (m.hasVelocity)
            event->SetVelocity(m.velocity);
        event->SetFlagWordBits(m.flags, true);
        return event;
    }
    case M::Kind::kModifier:
    {
        // Just the low 16 bits of value are carried, here and for a selector: 0x12345 would go out
        // as 0x2345.
        CAppModifierMessage* modifier =
            CreateModifierMessageWithShortValue(core, m.id, 0, static_cast<uint16_t>(m.value), 0);
        if (modifier != nullptr && m.hasKey)
            modifier->SetKey(m.key);
        return modifier;
    }
    case M::Kind::kSelector:
        return CreateSelectorMessageWithValue(core, m.id, 0, static_cast<uint16_t>(m.value), 0);
    case M::Kind::kSysex:
    {
        CAppMIDISysex* sysex = CreateMIDISysexMessage(core);
        if (sysex == nullptr)
            return nullptr;
        // 0xF7 is MIDI's end-of-SysEx byte. F0 43 F7 is marked complete (1); F0 43, a SysEx that
        // was aborted, is marked 0, and so is an empty one.
        const bool complete = !m.sysex.empty() && m.sysex.back() == 0xF7;
        static_cast<void>(sysex->Set(complete ? 1 : 0, static_cast<uint8_t>(m.sysex.size()), m.sysex.data()));
        return sysex;
    }
    default:
        return nullptr;
    }
}

} // namespace

// toNetwork_ just stores the reference to its sender and calls nothing through it yet, so *this
// may be passed before construction has ended.
CMIDITranslator::CMIDITranslator(CBaseLocalDevice& device) noexcept : device_(device), toNetwork_(*this) {}

CMIDITranslator::~CMIDITranslator()
{
    Shutdown();
}

// --- Endpoints and timers -------------------------------------------------------------------------

bool CMIDITranslator::BuildEndpoints(uint32_t flags) noexcept
{
    // A side that fails ends the build before the listener and the timers are set up. Endpoints
    // made up to then are not removed here.
    if ((flags & kBuildOutputs) != 0 && !BuildOutputs())
        return false;
    if ((flags & kBuildInputs) != 0 && !BuildInputs())
        return false;
    // Each registration is recorded as soon as it is made, so Shutdown undoes exactly what was
    // done. This matters when the timer is not created: the result is false, but the listener and
    // the global timer are already in place and need Shutdown.
    device_.SetInternalSignalListener(this);
    listening_ = true;
    QVNS::IMOXI& moxi = device_.GetMOXICore();
    moxi.RegisterGlobalTimer(kActiveSensingPhase, this);
    globalTimer_ = true;
    timer_ = moxi.CreateTimer(this);
    return timer_ != nullptr;
}

bool CMIDITranslator::BuildOutputs() noexcept
{
    device_.SetSectionName(Section(kSectionClock, kSectionClockHigh, QVNS::SectionID::kAnyIndex), "Clock");
    device_.SetSectionName(Section(kSectionStreams, kSectionStreamsHigh, QVNS::SectionID::kAnyIndex),
                           "Separate streams");
    // The order of creation matters: GetOutputAt adds an index to the first ID, so the outputs
    // need consecutive IDs in the order "Clock", "Sys", "Ch1" to "Ch16". With a first ID of 5,
    // "Sys" is 6, "Ch1" is 7 and "Ch16" is 22.
    clockOutput_ =
        device_.CreateOutput(kTypeClockOutput, "Clock", Section(kSectionClock, kSectionClockHigh, 0));
    if (clockOutput_ == nullptr)
        return false;
    firstOutputID_ = clockOutput_->GetID();
    clockOutput_->AddClockGeneratorHandler(this);
    if (device_.CreateOutput(kTypeSysOutput, "Sys", Section(kSectionStreams, kSectionStreamsHigh, 0)) ==
        nullptr)
        return false;
    for (uint8_t channel = 1; channel <= kChannels; ++channel)
    {
        char name[8];
        ChannelName(channel, name);
        // The channel number is also the section index, since "Sys" has taken index 0 of this
        // section.
        if (device_.CreateOutput(kTypeChannel, name,
                                 Section(kSectionStreams, kSectionStreamsHigh, channel)) == nullptr)
            return false;
    }
    return true;
}

bool CMIDITranslator::BuildInputs() noexcept
{
    const QVNS::SectionID streams = Section(kSectionStreams, kSectionStreamsHigh, QVNS::SectionID::kAnyIndex);
    // BuildOutputs may have named this section already; a name that is there is kept.
    if (device_.GetSectionName(streams).IsEmpty())
        device_.SetSectionName(streams, "Separate streams");
    clockInput_ = device_.CreateInput(kTypeSysClockInput, "Sys|Clock",
                                      Section(kSectionStreams, kSectionStreamsHigh, 1));
    if (clockInput_ == nullptr)
        return false;
    // ChannelOf takes the distance from this ID as the channel, so this input must come first and
    // the channel inputs must follow with consecutive IDs.
    firstInputID_ = clockInput_->GetID();
    // This input needs both handlers: one brings ticks, commands and song positions, the other its
    // messages and source changes.
    clockInput_->AddClockListenerHandler(this);
    clockInput_->AddNotificationHandler(this);
    for (uint8_t channel = 1; channel <= kChannels; ++channel)
    {
        char name[8];
        ChannelName(channel, name);
        // "Sys|Clock" holds index 1 of the section, so the channels are shifted by one here: "Ch1"
        // has index 2 and "Ch16" index 17.
        QVNS::IInput* input = device_.CreateInput(
            kTypeChannel, name,
            Section(kSectionStreams, kSectionStreamsHigh, static_cast<uint16_t>(channel + 1)));
        if (input == nullptr)
            return false;
        input->AddNotificationHandler(this);
    }
    return true;
}

void CMIDITranslator::Shutdown() noexcept
{
    QVNS::IMOXI& moxi = device_.GetMOXICore();
    // Every step is guarded by its own flag or pointer, which is reset afterwards. That lets the
    // destructor call this again after the device's clean-up, and lets it follow a build that
    // stopped halfway.
    if (globalTimer_)
        moxi.UnregisterGlobalTimer(this);
    globalTimer_ = false;
    if (timer_ != nullptr)
        static_cast<void>(moxi.DeleteTimer(timer_));
    timer_ = nullptr;
    if (listening_)
        device_.SetInternalSignalListener(nullptr);
    listening_ = false;
    // The endpoints keep this object as their handler, so a callback may still come in; with these
    // cleared it reaches no application handler.
    midiHandlers_.Clear();
    forwardMessages_ = nullptr;
    forwardClock_ = nullptr;
}

void CMIDITranslator::UpdateSysexTimer() noexcept
{
    // There is no timer before BuildEndpoints or after Shutdown, while TranslateMIDI can be called
    // at either time.
    if (timer_ == nullptr)
        return;
    // Acts only on a change of state: a timer that runs is not started again by further bytes of
    // the same SysEx, and a stopped one is not stopped twice.
    const bool pending = toNetwork_.HasPendingSysex();
    if (pending && !timer_->IsRunning())
        timer_->Start(kSysexTimerMs, false);
    else if (!pending && timer_->IsRunning())
        timer_->Stop();
}

void CMIDITranslator::OnMOXI_Timer(QVNS::IMOXI*, QVNS::ITimer*, uint64_t)
{
    // The tick may end the SysEx, so the timer is looked at again afterwards and can be stopped
    // from its own callback. While a message is held the tick does nothing, the SysEx stays
    // pending and the timer keeps running.
    toNetwork_.Tick(QVG::GetTimeMilliseconds());
    UpdateSysexTimer();
}

// The phase bit changes every 250 ms, which sets the pace of the Active Sensing bytes. MIDI
// receivers take a silence of more than about 300 ms as a lost connection, so a slower phase would
// make them cut their notes.
void CMIDITranslator::OnMOXI_GlobalTimer(QVNS::IMOXI*, uint64_t, uint32_t changedBits)
{
    // A linked device passes everything to its link handler: no MIDI bytes of its own.
    if (!activeSensing_ || forwardOnly_ || (changedBits & kActiveSensingPhase) == 0)
        return;
    const uint8_t sensing = kActiveSensing;
    // The byte is made here and comes from no network device, hence the null endpoint as its
    // source.
    EmitOne(&sensing, 1, &QVNS::kNullEndpoint);
}

// --- MIDI to network ---------------------------------------------------------------------------------

uint16_t CMIDITranslator::TranslateMIDI(uint16_t count, const uint8_t* bytes, uint32_t sendOption,
                                        uint16_t* consumed) noexcept
{
    const uint16_t result =
        toNetwork_.Translate(count, bytes, sendOption != 0, QVG::GetTimeMilliseconds(), consumed);
    // Done whatever the result was, because even a refused call may have parsed bytes that began
    // or ended a SysEx.
    UpdateSysexTimer();
    return result;
}

QVNS::IOutput* CMIDITranslator::GetOutputAt(uint16_t index) const noexcept
{
    // clockOutput_ stands for the whole output side: without it firstOutputID_ means nothing, and
    // an ID made from it could hit a foreign output.
    return clockOutput_ != nullptr ? device_.GetOutput(static_cast<uint16_t>(firstOutputID_ + index))
                                   : nullptr;
}

uint16_t CMIDITranslator::SendNetMessage(const MIDINetMessage& message, bool flushNow) noexcept
{
    QVNS::IOutput* output = GetOutputAt(message.output);
    if (output == nullptr)
        return kDone; // a device without outputs takes no MIDI
    // Clock events and song positions use the output's own calls and need no message object, so
    // they cannot fail with 22.
    switch (message.kind)
    {
    case M::Kind::kSongPosition:
        return AsTranslationResult(output->SendSongPosition(0, message.value));
    case M::Kind::kClockSync:
        return AsTranslationResult(output->SendClockSync(0xFFFF));
    case M::Kind::kClockStart:
        return AsTranslationResult(output->SendClockStart(0));
    case M::Kind::kClockContinue:
        return AsTranslationResult(output->SendClockContinue(0));
    case M::Kind::kClockStop:
        return AsTranslationResult(output->SendClockStop(0));
    default:
        break;
    }
    CBaseAppMessage* built = BuildNetMessage(device_.GetCore(), message);
    if (built == nullptr)
        return kNotCreated;
    const uint16_t result = output->SendMessageEx(built, flushNow);
    // The reference from BuildNetMessage ends here even when the output refused the message. What
    // is held for the retry is the MIDINetMessage, from which a new object is built.
    built->Release();
    return AsTranslationResult(result);
}

uint16_t CMIDITranslator::FlushOutput(uint16_t index) noexcept
{
    QVNS::IOutput* output = GetOutputAt(index);
    // A missing output counts as flushed. With 30, CMIDIToNetwork would hold the SysEx and every
    // later call would fail on its retry.
    return output != nullptr ? AsTranslationResult(output->Flush()) : kDone;
}

// --- Network to MIDI -----------------------------------------------------------------------------

void CMIDITranslator::AddMIDIOutputHandler(QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept
{
    // A null handler is turned away without a log line.
    if (!midiHandlers_.Add(handler) && handler != nullptr)
        QVG::Log("MIDITranslator: a MIDI output handler was not added\n");
}

void CMIDITranslator::RemoveMIDIOutputHandler(QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler) noexcept
{
    midiHandlers_.Remove(handler);
}

void CMIDITranslator::SetForwardHandlers(QVNS::IInput_NotificationHandler* messages,
                                         QVNS::IInput_ClockListenerControlNotificationHandler* clock) noexcept
{
    forwardMessages_ = messages;
    forwardClock_ = clock;
}

uint8_t CMIDITranslator::ChannelOf(QVNS::IInput* input) const noexcept
{
    if (input == nullptr || clockInput_ == nullptr)
        return 0xFF;
    // The unsigned 16-bit difference also rules out IDs below the first one. With a first ID of
    // 10, ID 12 gives channel 2, while ID 9 wraps to 65535 and gives 0xFF.
    const auto offset = static_cast<uint16_t>(input->GetID() - firstInputID_);
    return offset < kInputCount ? static_cast<uint8_t>(offset) : uint8_t{0xFF};
}

void CMIDITranslator::EmitOne(const uint8_t* bytes, uint16_t length, const QVNS::Endpoint* source) noexcept
{
    // bytes points into a buffer of the caller that may be gone after the call, so a handler that
    // needs the data later must copy it.
    CallHandlers<QVNS::IQV2MIDILocalDevice_MIDIOutputHandler>(
        midiHandlers_, device_.GetCore(),
        [&](QVNS::IQV2MIDILocalDevice_MIDIOutputHandler* handler)
        { handler->OnMIDIOutput(&device_, length, bytes, source); });
}

void CMIDITranslator::Emit(const std::vector<uint8_t>& bytes, bool sysex,
                           const QVNS::Endpoint* source) noexcept
{
    // The length of a SysEx does not follow from its status byte, so it cannot be split like the
    // messages below.
    if (sysex)
    {
        if (!bytes.empty())
            EmitOne(bytes.data(), static_cast<uint16_t>(bytes.size()), source);
        return;
    }
    // The mapping gives whole messages back to back (a 14-bit pair, a panic).
    for (size_t at = 0; at < bytes.size();)
    {
        // One status byte plus its data bytes: B0 07 64 B0 27 00 goes out as two messages of three
        // bytes. The minimum keeps a message that is cut short from reading past the end of the
        // vector.
        const size_t length = std::min<size_t>(1u + MIDIDataCount(bytes[at]), bytes.size() - at);
        EmitOne(&bytes[at], static_cast<uint16_t>(length), source);
        at += length;
    }
}

void CMIDITranslator::OnMessage(QVNS::IInput* input, QVNS::IBaseMessage* message, bool recording)
{
    // The forward handler comes before any check, so it also gets null messages and those of
    // inputs that are not the translator's. forwardOnly_ is tested inside this block, so it has no
    // effect while no handler is set.
    if (forwardMessages_ != nullptr)
    {
        forwardMessages_->OnMessage(input, message, recording);
        if (forwardOnly_)
            return;
    }
    const uint8_t channel = ChannelOf(input);
    if (message == nullptr || channel == 0xFF)
        return;
    // Copying a SysEx and building the byte vector allocate memory; a failure costs this one
    // message and does not reach the input that called.
    try
    {
        MIDINetMessage received;
        if (!ReadNetMessage(*message, received))
            return;
        // Read once, because SetTranslatorValue takes no lock and could change the value between
        // the two comparisons.
        const uint32_t mode = value_.load();
        const std::vector<uint8_t> bytes = NetworkToMIDI(received, channel, mode == 1 || mode == 2);
        QVNS::Endpoint source;
        message->GetSource(source);
        // The kind must go along, since Emit cannot tell from the bytes alone that they are to
        // stay in one piece.
        Emit(bytes, received.kind == M::Kind::kSysex, &source);
    }
    catch (const std::exception& error)
    {
        QVG::Log("MIDITranslator: a received message was not translated: %s\n", error.what());
    }
}

void CMIDITranslator::OnSourceChange(QVNS::IInput* input, const QVNS::Endpoint* source, uint32_t code)
{
    if (forwardMessages_ != nullptr)
    {
        forwardMessages_->OnSourceChange(input, source, code);
        if (forwardOnly_)
        {
            UpdateActiveSensing(); // kept current for when the link ends
            return;
        }
    }
    const uint8_t channel = ChannelOf(input);
    if (channel == 0xFF)
        return;
    if (code == kSourceGone)
    {
        // A source that is gone can send no more note-offs, so the channel is reset towards the
        // MIDI side. The try block is kept this small so that Active Sensing is updated even when
        // the reset fails.
        try
        {
            Emit(ChannelResetMIDI(channel), false, source);
        }
        catch (const std::exception& error)
        {
            QVG::Log("MIDITranslator: the reset of a channel without source failed: %s\n", error.what());
        }
    }
    // Needed for every code, as a source that arrives turns Active Sensing on just as the last one
    // to leave turns it off.
    UpdateActiveSensing();
}

void CMIDITranslator::UpdateActiveSensing() noexcept
{
    // Asks the inputs afresh instead of counting sources up and down, so a repeated notification
    // cannot make the state drift. One input with a source is enough to end the loop; without an
    // input side the result is false.
    bool any = false;
    for (uint8_t offset = 0; offset < kInputCount && !any && clockInput_ != nullptr; ++offset)
    {
        QVNS::IInput* input = device_.GetInput(static_cast<uint16_t>(firstInputID_ + offset));
        any = input != nullptr && input->HasSource();
    }
    activeSensing_ = any;
}

void CMIDITranslator::SendMIDIPanic(uint32_t flags) noexcept
{
    // The two flags are independent: 3 first signals the destinations and then resets the local
    // MIDI side.
    if ((flags & kPanicSignal) != 0)
    {
        CDeviceIDDestinationCollection& table = device_.GetDestinationTable();
        for (uint16_t index = 0; index < table.GetCount(); ++index)
        {
            const uint32_t state = table.GetState(index);
            // Table entries that nothing refers to are passed over, as are those in any other
            // state than the two named here.
            if (table.GetReferences(index) == 0 ||
                (state != CDeviceIDDestinationCollection::kStateReachable &&
                 state != CDeviceIDDestinationCollection::kStateUnconfirmed))
                continue;
            // A failed signal is logged and the loop goes on, so one destination cannot keep the
            // panic from the others.
            if (device_.SendSignalTo(QVNS::Endpoint(table.GetAddress(index), 0), kSignalPanic, 0, 0, 0, 0,
                                     nullptr, nullptr) != 0)
                QVG::Log("MIDITranslator: the panic signal to a destination was not sent\n");
        }
    }
    if ((flags & kPanicMIDI) != 0)
    {
        try
        {
            Emit(PanicMIDI(), false, &QVNS::kNullEndpoint);
        }
        catch (const std::exception& error)
        {
            QVG::Log("MIDITranslator: the MIDI panic failed: %s\n", error.what());
        }
    }
}

void CMIDITranslator::OnSignal(QVNS::IBaseLocalDevice*, uint32_t code, uint16_t, uint16_t, uint16_t, uint16_t,
                               const char*, const QVNS::Endpoint*, const QVNS::Endpoint* sender)
{
    // SendMIDIPanic sends just 0x3000, but 0x3001 is answered in the same way. The answer is MIDI
    // bytes and no further signal, so a panic does not travel on from device to device.
    if (code != kSignalPanic && code != kSignalPanicToo)
        return;
    try
    {
        // The sender is passed as the source so that handlers can tell whose panic it was; without
        // one the null endpoint stands in.
        Emit(PanicMIDI(), false, sender != nullptr ? sender : &QVNS::kNullEndpoint);
    }
    catch (const std::exception& error)
    {
        QVG::Log("MIDITranslator: the panic of a signal failed: %s\n", error.what());
    }
}

// --- Clock -------------------------------------------------------------------------------------------

void CMIDITranslator::OnClockValue(QVNS::IOutput*, uint32_t value)
{
    // A value of 2 makes OnMIDIMessage drop timing clocks, and another value lets them through
    // again. Start, stop, continue and song position are not affected.
    toNetwork_.SetClockWanted(value != kClockNotWanted);
}

void CMIDITranslator::OnClockSourceChanged(QVNS::IInput* input, const QVNS::Endpoint* source, uint16_t format,
                                           uint8_t value)
{
    // A change of clock source has no MIDI form, so it goes to the forward handler alone. Active
    // Sensing does not depend on it; OnSourceChange looks after that.
    if (forwardClock_ != nullptr)
        forwardClock_->OnClockSourceChanged(input, source, format, value);
}

void CMIDITranslator::OnClockTick(QVNS::IInput* input, const QVNS::Endpoint* source, uint16_t format,
                                  uint16_t rateTimes24, uint16_t ticks)
{
    if (forwardClock_ != nullptr)
    {
        forwardClock_->OnClockTick(input, source, format, rateTimes24, ticks);
        if (forwardOnly_)
            return;
    }
    // The format, rate and tick count reach the forward handler only; on the MIDI side one call is
    // one clock event.
    EmitClock(M::Kind::kClockSync, 0, source);
}

void CMIDITranslator::OnClockCommand(QVNS::IInput* input, const QVNS::Endpoint* source, uint32_t command)
{
    if (forwardClock_ != nullptr)
    {
        forwardClock_->OnClockCommand(input, source, command);
        if (forwardOnly_)
            return;
    }
    // A command other than 1, 2 or 3 is still forwarded above but makes no MIDI bytes.
    if (command == kClockStart)
        EmitClock(M::Kind::kClockStart, 0, source);
    else if (command == kClockStop)
        EmitClock(M::Kind::kClockStop, 0, source);
    else if (command == kClockContinue)
        EmitClock(M::Kind::kClockContinue, 0, source);
}

void CMIDITranslator::OnSongPosition(QVNS::IInput* input, const QVNS::Endpoint* source, uint32_t value,
                                     bool flag)
{
    if (forwardClock_ != nullptr)
    {
        forwardClock_->OnSongPosition(input, source, value, flag);
        if (forwardOnly_)
            return;
    }
    // The value goes on unchanged and the mapping deals with its range; flag is seen by the
    // forward handler only.
    EmitClock(M::Kind::kSongPosition, value, source);
}

void CMIDITranslator::EmitClock(MIDINetMessage::Kind kind, uint32_t value,
                                const QVNS::Endpoint* source) noexcept
{
    try
    {
        MIDINetMessage event;
        event.kind = kind;
        event.value = value;
        // Clock events belong to no MIDI channel, so channel 0, the number of "Sys|Clock", is
        // passed and the 14-bit mode is off. When the mapping gives no bytes, the loop in Emit
        // does not run and no handler is called.
        Emit(NetworkToMIDI(event, 0, false), false, source);
    }
    catch (const std::exception& error)
    {
        QVG::Log("MIDITranslator: a clock event was not translated: %s\n", error.what());
    }
}

} // namespace QVMOXI
