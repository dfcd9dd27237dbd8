/*
 * Runs the MIDI devices end to end: bytes given to a sending device are cut into messages, leave
 * through its outputs, come back over the loop-back into the inputs of a second device and are
 * turned into bytes again for the registered handlers. The recorders keep what the handlers were
 * given, and the tests compare that with the bytes sent. What crosses the link arrives only when
 * Settle drives the host, while calls made directly on a translator reach the handlers at once.
 * The fixture holds the sender, the receiver and the recorder that most tests share and clear
 * between steps.
 */
#include "host/devices/IInput.h"
#include "host/devices/IOutput.h"
#include "host/messages/AppMessage.h"
#include "host/midi/IMIDILocalDevices.h"
#include "host/midi/MIDILocalDevices.h"
#include "host/midi/VMIDILinkDevices.h"
#include "net/wire/ContainerBuilders.h"
#include "tests/host/core/CoreTestSupport.h"
#include "tests/host/devices/OutputTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Bytes = std::vector<uint8_t>;

/** Every MIDI message a device hands to the application, with its source. */
class MIDIRecorder final : public QVNS::IQV2MIDILocalDevice_MIDIOutputHandler
{
  public:
    // Copies the bytes and the source, so the record does not depend on the caller's memory after
    // the call. The three lists grow together: entry n of each belongs to the same call, and a
    // null source is kept as a default endpoint. The hook runs last, so a message counts even if
    // the hook removes this handler.
    void OnMIDIOutput(QVNS::IBaseLocalDevice* device, uint32_t count, const uint8_t* bytes,
                      const QVNS::Endpoint* source) override
    {
        devices.push_back(device);
        messages.emplace_back(bytes, bytes + count);
        sources.push_back(source != nullptr ? *source : QVNS::Endpoint());
        if (onCall)
            onCall();
    }
    /** All messages back to back. */
    Bytes All() const
    {
        Bytes all;
        for (const Bytes& each : messages)
            all.insert(all.end(), each.begin(), each.end());
        return all;
    }
    // Forgets the records but leaves onCall in place.
    void Clear()
    {
        devices.clear();
        messages.clear();
        sources.clear();
    }

    std::vector<QVNS::IBaseLocalDevice*> devices;
    std::vector<Bytes> messages;
    std::vector<QVNS::Endpoint> sources;
    std::function<void()> onCall;
};

/** What the input side of a link device hands over. */
class InLinkRecorder final : public QVNS::IVMIDILinkInLocalDevice_LinkHandler
{
  public:
    void OnLinkSourceChanged(QVNS::IBaseLocalDevice*, bool connected) override
    {
        sourceChanges.push_back(connected);
    }
    // Adds one entry to both lists for a call, so they share their index. A message that is not an
    // event, such as a song select, is noted as note 0.
    void OnLinkMessage(QVNS::IBaseLocalDevice*, uint8_t channel, QVNS::IBaseMessage* message) override
    {
        channels.push_back(channel);
        QVNS::IEventMessage* event = message != nullptr ? message->AsEventMessage() : nullptr;
        notes.push_back(event != nullptr ? event->GetNoteNumber() : 0);
    }
    void OnLinkClockTick(QVNS::IBaseLocalDevice*) override { ++ticks; }
    void OnLinkClockCommand(QVNS::IBaseLocalDevice*, uint32_t command) override
    {
        commands.push_back(command);
    }

    std::vector<bool> sourceChanges;
    std::vector<uint8_t> channels;
    std::vector<uint8_t> notes;
    int ticks = 0;
    std::vector<uint32_t> commands;
};

/** What the output side of a link device hands over. */
class OutLinkRecorder final : public QVNS::IVMIDILinkOutLocalDevice_LinkHandler
{
  public:
    void OnLinkDestinationChanged(QVNS::IBaseLocalDevice*, bool connected) override
    {
        destinationChanges.push_back(connected);
    }
    void OnLinkReadyToSend(QVNS::IBaseLocalDevice*) override { ++ready; }

    std::vector<bool> destinationChanges;
    int ready = 0;
};

// Gives access to the translator inside a device, so that a test can call its timer, clock and
// signal callbacks directly. The cast is to a reference: a device of another kind throws instead
// of giving null.
CMIDITranslator& TranslatorOf(QVNS::IBaseLocalDevice* device)
{
    return dynamic_cast<CMIDILocalDeviceBase&>(*device->GetObject()).GetTranslator();
}

/** A connected host on a driven clock and fake link; its MIDI devices
    exchange messages through the port's loop-back. */
class MIDIDevicesTest : public CoreFixture
{
  protected:
    // The fixture's core must exist before the host can be connected, so the base set-up goes
    // first.
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
    }

    /** A MIDI-to-network device whose 18 outputs feed the 17 inputs of a
        network-to-MIDI device ("Clock" and "Sys" both feed "Sys|Clock"). */
    void CreateConnectedPair()
    {
        QVNS::IMIDI2QVLocalDevice* out = core->CreateMIDI2QVLocalDevice(1, 0x20, false, false, 0, "MIDI in");
        QVNS::IQV2MIDILocalDevice* in = core->CreateQV2MIDILocalDevice(1, 0x21, false, false, 0, "MIDI out");
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, nullptr);
        sender = out;
        receiver = in;
        // The handler is added before the connection is made, so heard may already hold messages
        // when a test starts. Tests that count from zero clear it first.
        receiver->AddMIDIOutputHandler(&heard);
        Connect(sender, receiver->GetDeviceID());
    }
    /** Output n + 1 to input n (channels), outputs 0 and 1 to input 0. */
    void Connect(QVNS::IBaseLocalDevice* from, const QVNS::DeviceID& to)
    {
        // Eighteen outputs meet seventeen inputs, so the first two share input 0: outputs 0 and 1
        // go to 0, output 2 (Ch1) to 1 and output 17 (Ch16) to 16.
        for (uint16_t output = 0; output < 18; ++output)
        {
            const uint16_t input = output < 2 ? 0 : static_cast<uint16_t>(output - 1);
            ASSERT_EQ(from->GetOutput(output)->AddDestination(QVNS::Endpoint(to, input)), QVNS::kResultDone);
        }
        Settle();
    }
    /** Lets the looped-back exchanges run. */
    void Settle()
    {
        // One round is not enough, because a delivered message can cause an answer that needs
        // another round. The clock moves on by three steps as well, so anything that waits for a
        // timeout may run out during this call.
        for (int step = 0; step < 3; ++step)
        {
            EventStep();
            Advance(CMOXICore::kStepMilliseconds);
            TimeoutStep();
        }
    }
    /** Sends the bytes through the sender and lets them arrive. */
    uint16_t Play(const Bytes& midi, uint16_t* consumed = nullptr)
    {
        // The result and the consumed count are those of the send itself, taken before anything is
        // delivered. A successful send therefore does not prove arrival; the tests check heard for
        // that.
        const uint16_t result =
            sender->SendMIDI(static_cast<uint16_t>(midi.size()), midi.data(), 1, consumed);
        Settle();
        return result;
    }

    QVNS::IMIDI2QVLocalDevice* sender = nullptr;
    QVNS::IQV2MIDILocalDevice* receiver = nullptr;
    MIDIRecorder heard;
};

// --- The kinds ---------------------------------------------------------------------------------------

struct KindRow
{
    // One device kind with two ways to create it, as a root device and as a sub-device of a given
    // parent, and with the endpoints, flags and accessor that both must show.
    const char* name;
    std::function<QVNS::IBaseLocalDevice*(QVNS::IMOXI&)> createRoot;
    std::function<QVNS::IBaseLocalDevice*(QVNS::IBaseLocalDevice&)> createSub;
    int accessor; // 1 MIDI2QV, 2 QV2MIDI, 3 hybrid, 4 link in, 5 link out, 6 link hybrid
    uint16_t outputs;
    uint16_t inputs;
    uint32_t flags;    // the device flags the kind adds (or sets, when fixed)
    uint32_t typeBits; // the type bits it adds
    // When true the device flags must equal the row's exactly and the type must be 0; otherwise
    // the row's bits only have to be present next to the caller's.
    bool fixed;
};

// Passes null through, so a creation that fails still reads as null after the conversion. The test
// needs that when it asks for a sub-number already in use.
template <class T> QVNS::IBaseLocalDevice* Base(T* device)
{
    return device != nullptr ? device->GetBaseLocalDevice() : nullptr;
}

std::string Text(const QVNS::UTF8String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

// The direction bits add up: the hybrid's 0x60000000 is 0x20000000 for sending MIDI to the network
// plus 0x40000000 for the way back, and its type bits 0x01800000 combine those of the two simple
// kinds. The link kinds carry the same direction bits together with 0x00040001.
std::vector<KindRow> KindRows()
{
    return {
        {"MIDI to network",
         [](QVNS::IMOXI& m) { return Base(m.CreateMIDI2QVLocalDevice(1, 0x30, false, true, 0, "K")); },
         [](QVNS::IBaseLocalDevice& p) { return Base(p.CreateSubMIDI2QVLocalDevice(1, true, 0, nullptr)); },
         1, 18, 0, 0x20000000, 0x00800000, false},
        {"network to MIDI",
         [](QVNS::IMOXI& m) { return Base(m.CreateQV2MIDILocalDevice(1, 0x31, false, true, 0, "K")); },
         [](QVNS::IBaseLocalDevice& p) { return Base(p.CreateSubQV2MIDILocalDevice(1, true, 0, nullptr)); },
         2, 0, 17, 0x40000000, 0x01000000, false},
        {"hybrid",
         [](QVNS::IMOXI& m) { return Base(m.CreateHybridMIDILocalDevice(1, 0x32, false, true, 0, "K")); },
         [](QVNS::IBaseLocalDevice& p)
         { return Base(p.CreateSubHybridMIDILocalDevice(1, true, 0, nullptr)); },
         3, 18, 17, 0x60000000, 0x01800000, false},
        {"link in",
         [](QVNS::IMOXI& m) {
             return static_cast<QVNS::IBaseLocalDevice*>(m.CreateVMIDILinkInLocalDevice(1, 0x33, false, "K"));
         },
         [](QVNS::IBaseLocalDevice& p)
         { return static_cast<QVNS::IBaseLocalDevice*>(p.CreateSubVMIDILinkInLocalDevice(1, nullptr)); },
         4, 0, 17, 0x40040001, 0, true},
        {"link out",
         [](QVNS::IMOXI& m) {
             return static_cast<QVNS::IBaseLocalDevice*>(
                 m.CreateVMIDILinkOutLocalDevice(1, 0x34, false, "K"));
         },
         [](QVNS::IBaseLocalDevice& p)
         { return static_cast<QVNS::IBaseLocalDevice*>(p.CreateSubVMIDILinkOutLocalDevice(1, nullptr)); },
         5, 18, 0, 0x20040001, 0, true},
        {"link hybrid",
         [](QVNS::IMOXI& m) {
             return static_cast<QVNS::IBaseLocalDevice*>(
                 m.CreateVMIDILinkHybridLocalDevice(1, 0x35, false, "K"));
         },
         [](QVNS::IBaseLocalDevice& p)
         { return static_cast<QVNS::IBaseLocalDevice*>(p.CreateSubVMIDILinkHybridLocalDevice(1, nullptr)); },
         6, 18, 17, 0x60040001, 0, true},
    };
}

/** Which kind accessors answer (bit n - 1 for accessor n). */
uint32_t Accessors(QVNS::IBaseLocalDevice& device)
{
    // The seventh answer, GetLocalDevice, has no row of its own. It is in the list so that a
    // comparison with a single bit also proves that a MIDI device does not answer as a plain local
    // device.
    const bool answers[] = {device.GetMIDI2QVLocalDevice() != nullptr,
                            device.GetQV2MIDILocalDevice() != nullptr,
                            device.GetHybridMIDILocalDevice() != nullptr,
                            device.GetVMIDILinkInLocalDevice() != nullptr,
                            device.GetVMIDILinkOutLocalDevice() != nullptr,
                            device.GetVMIDILinkHybridLocalDevice() != nullptr,
                            device.GetLocalDevice() != nullptr};
    uint32_t bits = 0;
    for (uint32_t n = 0; n < 7; ++n)
        bits |= answers[n] ? 1u << n : 0u;
    return bits;
}

// Checks names, types and sections by position, the same way for a root and for a sub-device. The
// counts are asserted first, since the loops below rely on them.
void ExpectEndpoints(QVNS::IBaseLocalDevice& device, const KindRow& row)
{
    ASSERT_EQ(device.GetOutputCount(), row.outputs);
    ASSERT_EQ(device.GetInputCount(), row.inputs);
    for (uint16_t id = 0; id < row.outputs; ++id)
    {
        SCOPED_TRACE(id);
        QVNS::IOutput* output = device.GetOutput(id);
        ASSERT_NE(output, nullptr);
        // Two special outputs precede the channels, so the channel number is the id minus 1: id 2
        // is "Ch1" and id 17 is "Ch16".
        const std::string expected = id == 0 ? "Clock" : id == 1 ? "Sys" : "Ch" + std::to_string(id - 1);
        EXPECT_EQ(Text(output->GetBaseOutput()->GetName()), expected);
        // The expected bits are tested as a subset, so further type bits do not matter.
        const uint32_t type = id == 0 ? 0x88000u : id == 1 ? 0x4000000Cu : 0x8000000Du;
        EXPECT_EQ(output->GetBaseOutput()->GetType() & type, type);
        // Only the clock output is in the first section. The second holds "Sys" at index 0 and the
        // channels at their own number, so output 17 has index 16.
        const QVNS::SectionID section = output->GetBaseOutput()->GetSectionID();
        EXPECT_EQ(section.idLow, id == 0 ? 1u : 2u);
        EXPECT_EQ(section.idHigh, id == 0 ? 0x20000000u : 0x10000000u);
        EXPECT_EQ(section.index, id < 2 ? 0 : id - 1);
    }
    for (uint16_t id = 0; id < row.inputs; ++id)
    {
        SCOPED_TRACE(id);
        QVNS::IInput* input = device.GetInput(id);
        ASSERT_NE(input, nullptr);
        // Inputs have just one special entry in front, so here id and channel number are equal.
        const std::string expected = id == 0 ? "Sys|Clock" : "Ch" + std::to_string(id);
        EXPECT_EQ(Text(input->GetName()), expected);
        // Input 0 takes both special streams, and its bits 0x4008800C are those of the "Clock"
        // output (0x88000) and the "Sys" output (0x4000000C) together.
        const uint32_t type = id == 0 ? 0x4008800Cu : 0x8000000Du;
        EXPECT_EQ(input->GetType() & type, type);
        EXPECT_EQ(input->GetSectionID().index, id + 1);
    }
    QVNS::SectionID clock;
    clock.idLow = 1;
    clock.idHigh = 0x20000000;
    // No endpoint checked above has this index, so the two names must be found by the section's id
    // pair alone.
    clock.index = 0xFFFF;
    QVNS::SectionID streams = clock;
    streams.idLow = 2;
    streams.idHigh = 0x10000000;
    EXPECT_EQ(Text(device.GetSectionName(streams)), "Separate streams");
    // A device without outputs has no clock output and so no name for that section, while
    // "Separate streams" is known to all the kinds.
    EXPECT_EQ(Text(device.GetSectionName(clock)), row.outputs != 0 ? "Clock" : "");
}

TEST_F(MIDIDevicesTest, EachKindHasItsEndpointsFlagsAndOnlyItsOwnAccessor)
{
    for (const KindRow& row : KindRows())
    {
        SCOPED_TRACE(row.name);
        QVNS::IBaseLocalDevice* root = row.createRoot(*core);
        ASSERT_NE(root, nullptr);
        // The comparison is exact: a hybrid answers only as a hybrid, not also as the two simple
        // kinds it combines. For accessor 3 the expected value is 4.
        EXPECT_EQ(Accessors(*root), 1u << (row.accessor - 1));
        ExpectEndpoints(*root, row);
        if (row.fixed)
        {
            EXPECT_EQ(root->GetDeviceFlags(), row.flags) << "the kind's flags replace the caller's";
            EXPECT_EQ(root->GetDeviceType(), 0u);
        }
        else
        {
            EXPECT_EQ(root->GetDeviceFlags() & (row.flags | 1u), row.flags | 1u)
                << "added to the caller's flag";
            EXPECT_EQ(root->GetDeviceType() & row.typeBits, row.typeBits);
        }
        if (row.inputs != 0)
        {
            EXPECT_EQ(TranslatorOf(root).GetTranslatorFlag(), 1);
        }
        QVNS::IBaseLocalDevice* sub = row.createSub(*root);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->GetParentDevice(), root);
        EXPECT_EQ(Accessors(*sub), 1u << (row.accessor - 1));
        ExpectEndpoints(*sub, row);
        // The first sub-device still exists, and the row's function uses the same sub-number
        // again.
        EXPECT_EQ(row.createSub(*root), nullptr) << "sub-number taken";
        EXPECT_TRUE(core->DeleteLocalDevice(root));
    }
}

TEST_F(MIDIDevicesTest, HandlerSetsKeepOneEntryAndTheFlagIsOnlyStored)
{
    QVNS::IQV2MIDILocalDevice* device = core->CreateQV2MIDILocalDevice(1, 0x40, false, false, 0, "K");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetTranslatorFlag(), 1);
    device->SetTranslatorFlag(7);
    EXPECT_EQ(device->GetTranslatorFlag(), 7);
    MIDIRecorder other;
    device->AddMIDIOutputHandler(&heard);
    device->AddMIDIOutputHandler(&heard);
    device->RemoveMIDIOutputHandler(&other); // absent: nothing changes
    // This kind of panic calls the handlers before it returns, so no Settle is needed. The 32
    // messages are two for each of the 16 channels; a handler stored twice would have seen 64.
    device->SendMIDIPanic(CMIDITranslator::kPanicMIDI);
    EXPECT_EQ(heard.messages.size(), 32u) << "one entry: each message once";
    device->SendInputControl70(); // input 0 has no source: nothing happens
    device->RemoveMIDIOutputHandler(nullptr);
    heard.Clear();
    device->SendMIDIPanic(CMIDITranslator::kPanicMIDI);
    EXPECT_TRUE(heard.messages.empty()) << "null empties the set";
}

// --- Bytes through the network and back ----------------------------------------------------------

TEST_F(MIDIDevicesTest, MIDIBytesComeOutOfTheConnectedDeviceAsTheyWent)
{
    // An entry in expected is one call of the handler. Running status is written out in full, so
    // 91 40 7F 41 60 arrives as two messages that both start with 0x91. A note with velocity 0
    // stays a note on and does not become a note off.
    CreateConnectedPair();
    const struct
    {
        const char* what;
        Bytes midi;
        std::vector<Bytes> expected;
    } rows[] = {
        {"note on", {0x90, 0x40, 0x7F}, {{0x90, 0x40, 0x7F}}},
        {"running status", {0x91, 0x40, 0x7F, 0x41, 0x60}, {{0x91, 0x40, 0x7F}, {0x91, 0x41, 0x60}}},
        {"velocity 0", {0x90, 0x40, 0x00}, {{0x90, 0x40, 0x00}}},
        {"note off", {0x8F, 0x40, 0x20}, {{0x8F, 0x40, 0x20}}},
        {"poly pressure", {0xA2, 0x40, 0x50}, {{0xA2, 0x40, 0x50}}},
        {"controller as modifier", {0xB3, 0x07, 0x64}, {{0xB3, 0x07, 0x64}}},
        {"controller as selector", {0xB3, 0x00, 0x05}, {{0xB3, 0x00, 0x05}}},
        {"program", {0xC4, 0x05}, {{0xC4, 0x05}}},
        {"channel pressure", {0xD5, 0x33}, {{0xD5, 0x33}}},
        {"pitch bend", {0xE6, 0x7F, 0x7F}, {{0xE6, 0x7F, 0x7F}}},
        {"pitch bend low", {0xE6, 0x01, 0x40}, {{0xE6, 0x01, 0x40}}},
        {"a clock byte inside a note", {0x90, 0x40, 0xFE, 0x7F}, {{0x90, 0x40, 0x7F}}},
        {"quarter frame", {0xF1, 0x12}, {{0xF1, 0x12}}},
        {"song select", {0xF3, 0x05}, {{0xF3, 0x05}}},
        {"tune request", {0xF6}, {{0xF6}}},
        {"SysEx", {0xF0, 0x7E, 0x01, 0x02, 0xF7}, {{0xF0, 0x7E, 0x01, 0x02, 0xF7}}},
        {"a clock byte inside a SysEx", {0xF0, 0x7E, 0xFE, 0x01, 0xF7}, {{0xF0, 0x7E, 0x01, 0xF7}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        heard.Clear();
        receiver->SendInputControl70(); // lets the next SysEx go (a SysEx holds "Sys" until then)
        Settle();
        uint16_t consumed = 0;
        EXPECT_EQ(Play(row.midi, &consumed), CMIDITranslator::kDone);
        // Bytes that are dropped count as consumed too: the note with 0xFE inside takes 4 bytes
        // and delivers 3.
        EXPECT_EQ(consumed, row.midi.size());
        EXPECT_EQ(heard.messages, row.expected);
        for (const QVNS::Endpoint& source : heard.sources)
            EXPECT_EQ(source.id, sender->GetDeviceID()) << "from the sending device";
        for (QVNS::IBaseLocalDevice* device : heard.devices)
            EXPECT_EQ(device, receiver);
    }
}

// The value is set on the receiver, because the choice is made when a message is turned back into
// bytes. Values 1 and 2 add a second message for controller 0x27, which is 0x07 + 0x20 and carries
// the low 7 bits, here 0. Value 3 behaves like 0.
TEST_F(MIDIDevicesTest, TheFourteenBitModeSendsControllerPairs)
{
    CreateConnectedPair();
    const struct
    {
        uint32_t value;
        std::vector<Bytes> expected;
    } rows[] = {
        {0, {{0xB0, 0x07, 0x64}}},
        {1, {{0xB0, 0x07, 0x64}, {0xB0, 0x27, 0x00}}},
        {2, {{0xB0, 0x07, 0x64}, {0xB0, 0x27, 0x00}}},
        {3, {{0xB0, 0x07, 0x64}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.value);
        receiver->SetTranslatorValue(row.value);
        heard.Clear();
        Play({0xB0, 0x07, 0x64});
        EXPECT_EQ(heard.messages, row.expected);
    }
}

TEST_F(MIDIDevicesTest, ALongSysExGoesOutAt128BytesAndAnUnfinishedOneTimesOut)
{
    CreateConnectedPair();
    // The 200 bytes have a start byte but no 0xF7, so only the size limit can make the message
    // leave.
    Bytes long_sysex(200, 0x11);
    long_sysex[0] = 0xF0;
    uint16_t consumed = 0;
    EXPECT_EQ(Play(long_sysex, &consumed), CMIDITranslator::kDone);
    // The send succeeds although 72 bytes were left over, so a caller has to look at the consumed
    // count and offer the rest again.
    EXPECT_EQ(consumed, 128);
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0], Bytes(long_sysex.begin(), long_sysex.begin() + 128));
    // Acknowledges the first SysEx. Without this "Sys" would hold back the 0xF7 expected at the
    // end of the test.
    receiver->SendInputControl70();
    Settle();

    heard.Clear();
    const Bytes unfinished = {0xF0, 0x01, 0x02};
    // Sent directly and not through Play, because Settle moves the clock and could let the timeout
    // pass before it is tested.
    EXPECT_EQ(sender->SendMIDI(3, unfinished.data(), 1, nullptr), CMIDITranslator::kDone);
    EXPECT_TRUE(heard.messages.empty()) << "still assembling";
    CMIDITranslator& translator = TranslatorOf(sender);
    Advance(1);
    // The timer is called by hand to pin down the limit: nothing happens 1 ms after the last byte,
    // and at 2 ms the message is given up. What goes out then is 0xF7 alone; the collected 01 02
    // are not delivered.
    translator.OnMOXI_Timer(core, nullptr, 0);
    EXPECT_TRUE(heard.messages.empty()) << "1 ms since the last byte";
    Advance(1);
    translator.OnMOXI_Timer(core, nullptr, 0);
    Settle();
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xF7}})) << "aborted";
}

// Follows a SysEx abort that cannot be sent at once. It must be kept, be retried before anything
// new, and not be lost or sent twice.
TEST_F(MIDIDevicesTest, ARefusedMessageIsHeldAndGoesFirstOnceTheOutputIsReady)
{
    CreateConnectedPair();
    const Bytes first = {0xF0, 0x01, 0xF7};
    EXPECT_EQ(Play(first), CMIDITranslator::kDone);
    // "Sys" holds back the next SysEx until the receiver acknowledges.
    const Bytes interrupted = {0x90, 0x40, 0x7F, 0xF0, 0x01, 0xF0, 0x02, 0xF7, 0x91, 0x40, 0x7F};
    uint16_t consumed = 0;
    EXPECT_EQ(Play(interrupted, &consumed), CMIDITranslator::kHeldBack);
    // The six bytes are the three of the note, F0 01, and the second F0. That last byte ends the
    // unfinished SysEx, whose abort is then refused and held.
    EXPECT_EQ(consumed, 6) << "up to the new 0xF0 that aborted the pending SysEx";
    EXPECT_EQ(heard.messages, std::vector<Bytes>({first, {0x90, 0x40, 0x7F}}));
    // A send of no bytes only retries what is held. The receiver has not acknowledged yet, so the
    // answer is the same.
    EXPECT_EQ(sender->SendMIDI(0, nullptr, 1, nullptr), CMIDITranslator::kHeldBack) << "refused again";

    heard.Clear();
    receiver->SendInputControl70();
    Settle();
    EXPECT_EQ(sender->SendMIDI(0, nullptr, 1, nullptr), CMIDITranslator::kDone);
    Settle();
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xF7}})) << "the held abort";

    heard.Clear();
    // The abort that just went out occupies "Sys" again, so the next SysEx needs another
    // acknowledgement.
    receiver->SendInputControl70();
    Settle();
    // Taken before Play overwrites consumed. The rest is 02 F7 91 40 7F without a start byte, yet
    // F0 02 F7 arrives, because the translator kept the F0 it had already consumed.
    const Bytes rest(interrupted.begin() + consumed, interrupted.end());
    EXPECT_EQ(Play(rest, &consumed), CMIDITranslator::kDone);
    EXPECT_EQ(consumed, rest.size());
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xF0, 0x02, 0xF7}, {0x91, 0x40, 0x7F}}));
}

// Value 2 stops the clock, 0 and 1 let it through. A 2 comes before each of them, so both are seen
// to switch the clock on again. A clock byte that is not wanted is still reported as done, not as
// refused.
TEST_F(MIDIDevicesTest, TimingClocksGoOutOnlyWhileTheClockIsWanted)
{
    CreateConnectedPair();
    CMIDITranslator& translator = TranslatorOf(sender);
    const struct
    {
        uint32_t clockValue;
        std::vector<Bytes> expected;
    } rows[] = {{2, {}}, {0, {{0xF8}}}, {2, {}}, {1, {{0xF8}}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.clockValue);
        translator.OnClockValue(sender->GetOutput(0), row.clockValue);
        heard.Clear();
        EXPECT_EQ(Play({0xF8}), CMIDITranslator::kDone);
        EXPECT_EQ(heard.messages, row.expected);
    }
}

TEST_F(MIDIDevicesTest, NoBytesAndRetryOnlyCounts)
{
    CreateConnectedPair();
    // A count without bytes is an error only if it asks for bytes to be read. The counts 0 and
    // 0xFFFF mean a retry of what is held; nothing is held here, so both are done and nothing is
    // sent.
    EXPECT_EQ(sender->SendMIDI(3, nullptr, 0, nullptr), CMIDITranslator::kNoBytes);
    EXPECT_EQ(sender->SendMIDI(0, nullptr, 0, nullptr), CMIDITranslator::kDone);
    EXPECT_EQ(sender->SendMIDI(0xFFFF, nullptr, 0, nullptr), CMIDITranslator::kDone);
    Settle();
    EXPECT_TRUE(heard.messages.empty());
}

// --- Panic, signals, sources and active sensing --------------------------------------------------

TEST_F(MIDIDevicesTest, PanicAndThePanicSignalsResetEveryChannelInThreeByteMessages)
{
    CreateConnectedPair();
    // Controller 123 turns all notes off and 121 resets the controllers, in this order for each
    // channel. The status byte is repeated in each message, with no running status.
    std::vector<Bytes> expected;
    for (uint8_t channel = 0; channel < 16; ++channel)
    {
        expected.push_back({static_cast<uint8_t>(0xB0 + channel), 123, 0});
        expected.push_back({static_cast<uint8_t>(0xB0 + channel), 121, 0});
    }
    receiver->SendMIDIPanic(CMIDITranslator::kPanicMIDI);
    EXPECT_EQ(heard.messages, expected);

    heard.Clear();
    // This kind travels over the link to the connected device, and the receiver resets its own
    // channels. It therefore needs Settle, which the direct panic above does not.
    sender->SendMIDIPanic(CMIDITranslator::kPanicSignal); // the signal to the receiving device
    Settle();
    EXPECT_EQ(heard.messages, expected);

    // Either panic signal gives the full reset, while the third code is there to show that another
    // signal does nothing.
    for (uint32_t code : {CMIDITranslator::kSignalPanic, CMIDITranslator::kSignalPanicToo, 0x3002u})
    {
        SCOPED_TRACE(code);
        heard.Clear();
        TranslatorOf(receiver).OnSignal(receiver, code, 0, 0, 0, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(heard.messages, code == 0x3002u ? std::vector<Bytes>() : expected);
    }
}

TEST_F(MIDIDevicesTest, ActiveSensingRunsWhileAnInputHasASourceAndALostSourceResetsItsChannel)
{
    CreateConnectedPair();
    CMIDITranslator& translator = TranslatorOf(receiver);
    // On without any call to start it: the connected inputs have sources, and that is enough.
    EXPECT_TRUE(translator.IsActiveSensingOn());
    heard.Clear();
    translator.OnMOXI_GlobalTimer(core, 0, 0x4000); // another phase bit: nothing
    translator.OnMOXI_GlobalTimer(core, 0, CMIDITranslator::kActiveSensingPhase);
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xFE}}));

    heard.Clear();
    // Output 4 feeds input 3, so channel 3 falls silent and is reset on status 0xB2, which counts
    // channels from 0. The other channels keep their source and get nothing.
    ASSERT_EQ(sender->GetOutput(4)->RemoveDestination(QVNS::Endpoint(receiver->GetDeviceID(), 3)),
              QVNS::kResultDone);
    Settle();
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xB2, 123, 0}, {0xB2, 121, 0}}))
        << "channel 3 lost its source";

    // Active Sensing stops only once no input has a source left. The inputs reset their channels
    // on the way, which is why heard is cleared before the last check.
    for (uint16_t output = 0; output < 18; ++output)
        sender->GetOutput(output)->ClearDestinations();
    Settle();
    EXPECT_FALSE(translator.IsActiveSensingOn());
    heard.Clear();
    translator.OnMOXI_GlobalTimer(core, 0, CMIDITranslator::kActiveSensingPhase);
    EXPECT_TRUE(heard.messages.empty());
}

TEST_F(MIDIDevicesTest, ClockEventsOfTheSysClockInputBecomeRealTimeBytes)
{
    CreateConnectedPair();
    CMIDITranslator& translator = TranslatorOf(receiver);
    QVNS::IInput* clockInput = receiver->GetInput(0);
    const QVNS::Endpoint source(sender->GetDeviceID(), 0);
    heard.Clear();
    translator.OnClockTick(clockInput, &source, 0, 24, 1);
    // Commands 1, 2 and 3 become start (FA), stop (FC) and continue (FB). Command 7 has no MIDI
    // byte and leaves nothing in the result.
    for (uint32_t command : {1u, 2u, 3u, 7u})
        translator.OnClockCommand(clockInput, &source, command);
    // The position is divided by 4 and split into two 7-bit halves, low half first: 0x1234 gives
    // 0x34 and 0x24. The second call would give 0x4000, one more than 14 bits can hold, and sends
    // nothing.
    translator.OnSongPosition(clockInput, &source, 0x1234 * 4, true);
    translator.OnSongPosition(clockInput, &source, 0x10000, true);
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xF8}, {0xFA}, {0xFC}, {0xFB}, {0xF2, 0x34, 0x24}}));
}

TEST_F(MIDIDevicesTest, AHandlerMayRemoveItselfDuringItsCall)
{
    QVNS::IQV2MIDILocalDevice* device = core->CreateQV2MIDILocalDevice(1, 0x41, false, false, 0, "K");
    ASSERT_NE(device, nullptr);
    MIDIRecorder second;
    heard.onCall = [&] { device->RemoveMIDIOutputHandler(&heard); };
    // The order matters: heard stands before second, so its removal during the first message would
    // make a careless walk over the set skip second.
    device->AddMIDIOutputHandler(&heard);
    device->AddMIDIOutputHandler(&second);
    device->SendMIDIPanic(CMIDITranslator::kPanicMIDI);
    EXPECT_EQ(heard.messages.size(), 1u) << "not called after its removal";
    EXPECT_EQ(second.messages.size(), 32u) << "none skipped";
}

// --- The link kinds ----------------------------------------------------------------------------------

TEST_F(MIDIDevicesTest, ALinkHandlerTakesTheMessagesInsteadOfTheMIDIHandlers)
{
    QVNS::IMIDI2QVLocalDevice* out = core->CreateMIDI2QVLocalDevice(1, 0x50, false, false, 0, "Out");
    QVNS::IVMIDILinkInLocalDevice* in = core->CreateVMIDILinkInLocalDevice(1, 0x51, false, "In");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    sender = out;
    // This handler stays registered for the whole test, so what it receives shows whether the link
    // handler takes the messages away from it.
    in->AddMIDIOutputHandler(&heard);
    InLinkRecorder linked;
    Connect(out, in->GetDeviceID());
    const Bytes note = {0x92, 0x40, 0x7F};

    Play(note);
    EXPECT_EQ(heard.messages, std::vector<Bytes>({note})) << "no link handler: MIDI bytes";

    heard.Clear();
    in->AddLinkHandler(&linked);
    Play(note);
    Play({0xF3, 0x05});
    EXPECT_TRUE(heard.messages.empty()) << "link mode";
    // Channels count from 0, so status 0x92 is channel 2. The song select comes in through input
    // 0, which belongs to no channel, and is reported as 255.
    EXPECT_EQ(linked.channels, Bytes({2, 255}));
    EXPECT_EQ(linked.notes[0], 0x40);

    TranslatorOf(in).OnClockTick(in->GetInput(0), nullptr, 0, 24, 1);
    TranslatorOf(in).OnClockCommand(in->GetInput(0), nullptr, 3);
    EXPECT_EQ(linked.ticks, 1);
    EXPECT_EQ(linked.commands, std::vector<uint32_t>({3}));
    // The inputs had their source before the link: still no Active Sensing of its own.
    ASSERT_TRUE(TranslatorOf(in).IsActiveSensingOn());
    TranslatorOf(in).OnMOXI_GlobalTimer(core, 0, CMIDITranslator::kActiveSensingPhase);
    EXPECT_TRUE(heard.messages.empty());

    in->RemoveLinkHandler(&linked);
    TranslatorOf(in).OnMOXI_GlobalTimer(core, 0, CMIDITranslator::kActiveSensingPhase);
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xFE}})) << "unlinked: Active Sensing again";
    heard.Clear();
    Play(note);
    EXPECT_EQ(heard.messages, std::vector<Bytes>({note})) << "MIDI bytes again";
    // The two entries date from the time of the link; the last note did not reach the removed
    // handler.
    EXPECT_EQ(linked.channels.size(), 2u);
}

TEST_F(MIDIDevicesTest, TheLinkReportsItsSourceOnlyWhenItChanges)
{
    QVNS::IMIDI2QVLocalDevice* out = core->CreateMIDI2QVLocalDevice(1, 0x52, false, false, 0, "Out");
    QVNS::IVMIDILinkInLocalDevice* in = core->CreateVMIDILinkInLocalDevice(1, 0x53, false, "In");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    InLinkRecorder linked;
    in->AddLinkHandler(&linked);
    ASSERT_EQ(out->GetOutput(2)->AddDestination(QVNS::Endpoint(in->GetDeviceID(), 1)), QVNS::kResultDone);
    Settle();
    // A second output feeds the same input 1. The link reports whether there is a source at all,
    // so going from one to two is no change.
    ASSERT_EQ(out->GetOutput(3)->AddDestination(QVNS::Endpoint(in->GetDeviceID(), 1)), QVNS::kResultDone);
    Settle();
    EXPECT_EQ(linked.sourceChanges, std::vector<bool>({true})) << "two sources, one change";
    out->GetOutput(2)->ClearDestinations();
    out->GetOutput(3)->ClearDestinations();
    Settle();
    EXPECT_EQ(linked.sourceChanges, std::vector<bool>({true, false}));
    // The recorder is a local of the test and ends before the fixture is taken down, so the device
    // must let go of its pointer here.
    in->RemoveLinkHandler(&linked);
}

TEST_F(MIDIDevicesTest, TheLinkOutputSendsOnChannelOutputsAndReportsItsClockDestination)
{
    QVNS::IVMIDILinkOutLocalDevice* out = core->CreateVMIDILinkOutLocalDevice(1, 0x54, false, "Out");
    QVNS::IQV2MIDILocalDevice* in = core->CreateQV2MIDILocalDevice(1, 0x55, false, false, 0, "In");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    OutLinkRecorder linked;
    out->AddLinkHandler(&linked);
    in->AddMIDIOutputHandler(&heard);
    Connect(out, in->GetDeviceID());
    // Connecting all 18 outputs gives one report, because only the clock output counts.
    EXPECT_EQ(linked.destinationChanges, std::vector<bool>({true}));

    CAppEventMessage* note = CreateEventMessage(core);
    ASSERT_NE(note, nullptr);
    note->SetEventKind(16);
    note->SetNoteNumber(0x30);
    note->SetVelocity(0x40);
    // The channel number leaves out the two special outputs: 0 is output 2 and 15 would be output
    // 17. Event kind 16 comes out as a note on.
    EXPECT_EQ(out->SendOnChannelOutput(0, note), QVNS::kResultDone);
    Settle();
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0x90, 0x30, 0x40}})) << "channel 0 is output 2, Ch1";
    // Channel 16 is the first one past the end and gives result 16, as does 255. A null message is
    // told apart by its own result, 22.
    EXPECT_EQ(out->SendOnChannelOutput(16, note), 16);
    EXPECT_EQ(out->SendOnChannelOutput(255, note), 16);
    EXPECT_EQ(out->SendOnChannelOutput(3, nullptr), 22);
    // The same message was sent several times, so sending does not use up the caller's reference.
    // It is given back once, at the end.
    note->Release();

    heard.Clear();
    EXPECT_EQ(out->SendClockStart(), QVNS::kResultDone);
    EXPECT_EQ(out->SendClockStop(), QVNS::kResultDone);
    EXPECT_EQ(out->SendClockContinue(), QVNS::kResultDone);
    Settle();
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xFA}, {0xFC}, {0xFB}}));
    heard.Clear();
    EXPECT_EQ(out->SendClockSync(), QVNS::kResultDone) << "position 0xFFFF: always taken";
    Settle();
    EXPECT_EQ(heard.messages, std::vector<Bytes>({{0xF8}}));

    // Only the clock output is disconnected. The channel outputs keep their destinations, and the
    // link is still reported as lost.
    out->GetOutput(0)->ClearDestinations();
    Settle();
    EXPECT_EQ(linked.destinationChanges, std::vector<bool>({true, false}));
    out->RemoveLinkHandler(&linked);
}

TEST_F(MIDIDevicesTest, TheHybridLinkHasBothSides)
{
    QVNS::IVMIDILinkHybridLocalDevice* a = core->CreateVMIDILinkHybridLocalDevice(1, 0x56, false, "A");
    QVNS::IVMIDILinkHybridLocalDevice* b = core->CreateVMIDILinkHybridLocalDevice(1, 0x57, false, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    OutLinkRecorder outLink;
    InLinkRecorder inLink;
    // A hybrid has a set of link handlers for each side: AddLinkHandler serves the output side,
    // AddClockLinkHandler the input side.
    a->AddLinkHandler(&outLink);
    b->AddMIDIOutputHandler(&heard);
    Connect(a, b->GetDeviceID());
    EXPECT_EQ(outLink.destinationChanges, std::vector<bool>({true}));
    const Bytes first = {0x95, 0x40, 0x10};
    const Bytes second = {0x95, 0x41, 0x10};
    EXPECT_EQ(a->SendMIDI(3, first.data(), 1, nullptr), CMIDITranslator::kDone);
    Settle();
    EXPECT_EQ(heard.messages, std::vector<Bytes>({first}));
    b->AddClockLinkHandler(&inLink);
    EXPECT_EQ(a->SendMIDI(3, second.data(), 1, nullptr), CMIDITranslator::kDone);
    Settle();
    // The second note did not come as bytes; the count is still that of the first. It went to the
    // input side's link handler as channel 5, from status 0x95.
    EXPECT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(inLink.channels, Bytes({5}));
    b->RemoveClockLinkHandler(&inLink);
    a->RemoveLinkHandler(&outLink);
}

} // namespace
} // namespace test
} // namespace QVMOXI
