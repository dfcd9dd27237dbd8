/*
 * Connects the recorder's behaviour to the host stack as one local device with a row of inputs and
 * a parameter for each number. Open builds host, device, inputs and parameters in that order and
 * then starts the host. Incoming values reach the callbacks, which put them in a queue that the
 * owner empties with TakeArrivals; outgoing values go through SendReports, which sets parameters
 * and then flushes the inputs concerned. slots_ ties a number to its parameter, list and last
 * value; it gets its entries before the start, so later lookups take no lock, while the changing
 * contents and the queue each have their own mutex.
 */
#include "tools/recorder/HostRecorderPort.h"

#include "host/core/ComputerMOXI.h"
#include "host/core/IMOXI.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IParameter.h"
#include "host/devices/Lists.h"
#include "host/messages/IBaseMessage.h"

#include <arpa/inet.h>

namespace RecorderStandIn
{

namespace
{

constexpr uint32_t kDeviceClass = 0x06800000;
constexpr uint32_t kAllowsRename = 0x4; // type word bit: a peer may rename the device
constexpr uint16_t kEventRenamed = 6;
constexpr uint32_t kInputType = 0x04000000;
constexpr uint32_t kAnyManager = 1;
constexpr uint16_t kSyncStatusProperty = 0xFF88;
// The position in this table is the input index that AllParameters, AllValues and InputOfNumber
// work with, so the names must stay in that order, with one for each element of inputs_.
constexpr const char* kInputNames[] = {"Status", "Meters", "Controllers", "Files", "Settings"};
constexpr uint16_t kProperties[] = {261, 5, 257, kSyncStatusProperty};

// GetText may give null, and constructing a std::string from a null pointer is undefined, hence
// the empty text instead.
std::string TextOf(const QVNS::UTF8String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

// Four hexadecimal digits with leading zeros, so 261 becomes "0105". A 16-bit number needs at most
// four digits and the terminator, which fits the buffer.
std::string NameOf(uint16_t number)
{
    char name[8];
    std::snprintf(name, sizeof name, "%04X", number);
    return name;
}

} // namespace

HostRecorderPort::HostRecorderPort(const ProgramOptions& options, StandIn::LogSink log)
    : options_(options), log_(std::move(log))
{
}

// Also cleans up after an Open that stopped halfway, which is why inputs and device are tested for
// null. This object is unregistered as a handler before the host is released, so that the host is
// not left calling an object that is being destroyed.
HostRecorderPort::~HostRecorderPort()
{
    if (host_ == nullptr)
        return;
    for (QVNS::IInput* input : inputs_)
        if (input != nullptr)
        {
            input->RemoveParameterHandler(this);
            input->RemoveNotificationHandler(this);
        }
    if (device_ != nullptr)
        device_->RemoveNotificationHandler(this);
    host_->Release();
}

bool HostRecorderPort::Open(const StandIn& standIn)
{
    return Open(standIn, QVMOXI::ComputerMOXISettings());
}

// Each step needs the object made by the one before it. A failed step returns false and leaves the
// earlier objects in place for the destructor.
bool HostRecorderPort::Open(const StandIn& standIn, QVMOXI::ComputerMOXISettings settings)
{
    // An empty port list keeps the ports already in settings. The address is held in host order in
    // the options and converted to network order for the host.
    if (!options_.discoveryPorts.empty())
        settings.discovery.managerPorts = options_.discoveryPorts;
    settings.discovery.loopbackAddress = htonl(options_.managerAddress);
    settings.discovery.adapterSource = &adapters_; // no adapter: no broadcast
    host_ = QVMOXI::CreateMOXI(settings);
    if (host_ == nullptr)
    {
        log_("host: could not start");
        return false;
    }
    host_->SetKSRSearchOptions(kAnyManager, htonl(options_.managerAddress), 0xFFFFFFFFu);
    device_ = host_->CreateLocalDevice(static_cast<uint16_t>(options_.model), options_.number, false, false,
                                       kDeviceClass | kAllowsRename, options_.name.c_str());
    if (device_ == nullptr)
    {
        log_("host: the device could not be created");
        return false;
    }
    device_->AddNotificationHandler(this);
    for (size_t i = 0; i < inputs_.size(); ++i)
    {
        inputs_[i] = device_->CreateInput(kInputType, kInputNames[i], QVNS::SectionID());
        if (inputs_[i] == nullptr)
        {
            log_(std::string("host: input ") + kInputNames[i] + " could not be created");
            return false;
        }
        inputs_[i]->AddParameterHandler(this);
        inputs_[i]->AddNotificationHandler(this);
    }
    for (uint16_t property : kProperties)
        if (const std::optional<std::string> text = standIn.GetProperty(property))
            (void)device_->SetPropertyText(property, text->c_str());
    // The parameters must exist before the host starts, because from then on callbacks may look
    // into slots_ without a lock on the map itself.
    if (!CreateParameters(standIn))
        return false;
    (void)host_->Start();
    log_("host: device " + options_.name + " (maker 14, model " + std::to_string(options_.model) + ") started");
    return true;
}

bool HostRecorderPort::CreateParameters(const StandIn& standIn)
{
    // Every number the recorder takes gets a parameter, commands without a
    // value of their own too: the host hands a parameter's messages only.
    for (size_t input = 0; input < inputs_.size(); ++input)
    {
        for (const Report& value : standIn.AllParameters(static_cast<int>(input)))
        {
            // Slots are keyed by number alone, without the input, so a number must belong to one
            // input only; a second use would replace the first one's parameter.
            Slot& slot = slots_[value.number];
            slot.kind = value.kind;
            const std::string name = NameOf(value.number);
            switch (value.kind)
            {
            case Kind::Selector:
            {
                // The items are stored in the slot before the list is created with their count,
                // since the list holds no texts and asks this object for them through
                // GetSelectorItem.
                slot.options = standIn.GetList(value.number);
                slot.items = host_->CreateSelectorItemList(static_cast<uint16_t>(slot.options.size()), this);
                slot.parameter = inputs_[input]->CreateSelectorParameter(name.c_str(), value.number, nullptr,
                                                                         slot.items, 0, 0, 0);
                break;
            }
            case Kind::Modifier:
                slot.parameter = inputs_[input]->CreateModifierParameter(name.c_str(), value.number, nullptr, 0, 0, 0,
                                                                         nullptr, nullptr, nullptr, 0, 0);
                break;
            case Kind::Text:
                slot.parameter = inputs_[input]->CreateTextParameter(name.c_str(), value.number, nullptr, 0, 0, 0);
                break;
            }
            // One test covers all three kinds; slot.parameter stays null when the creating call
            // failed.
            if (slot.parameter == nullptr)
            {
                log_("host: parameter 0x" + name + " could not be created");
                return false;
            }
        }
        // The values a greeting or a refresh reports (no meters, no commands).
        for (const Report& value : standIn.AllValues(static_cast<int>(input)))
            slots_[value.number].last = value;
    }
    return true;
}

// Swapping with an empty vector hands over the whole queue in arrival order and holds the lock
// only briefly, so callbacks that queue are hardly delayed.
std::vector<HostRecorderPort::Arrival> HostRecorderPort::TakeArrivals()
{
    const std::lock_guard<std::mutex> lock(arrivalsMutex_);
    std::vector<Arrival> taken;
    taken.swap(arrivals_);
    return taken;
}

// May be called again after Leave: neither of them touches the device, inputs or slots, so the
// same objects are used for the new link. Returns false when Open has not created a host.
bool HostRecorderPort::Join()
{
    if (host_ == nullptr)
        return false;
    // 4: the transport is down and discovery starts again; the device is
    // declared when the link comes up.
    const uint16_t result = host_->Start();
    return result == 0 || result == 4;
}

void HostRecorderPort::Leave()
{
    if (host_ != nullptr)
        host_->Stop();
}

// Works in two passes: first every report is set on its parameter, then each input that got one is
// flushed once. Three reports for the same input thus lead to one SendChangedParameterValues call.
// Numbers without a slot or parameter are skipped silently.
void HostRecorderPort::SendReports(const std::vector<Report>& reports)
{
    if (host_ == nullptr)
        return;
    std::array<bool, 5> touched{};
    for (const Report& report : reports)
    {
        auto found = slots_.find(report.number);
        if (found == slots_.end() || found->second.parameter == nullptr)
            continue;
        {
            // Only slots that got a value in CreateParameters are updated. Meters and commands are
            // sent but not remembered, so OnParameterValueWanted has nothing to repeat for them.
            // The lock ends before Set, because a callback on the same thread that wants
            // valuesMutex_ would deadlock.
            const std::lock_guard<std::mutex> lock(valuesMutex_);
            if (found->second.last.has_value())
                found->second.last = report;
        }
        Set(*found->second.parameter, report);
        const int input = RecorderBehaviour::InputOfNumber(report.number);
        // InputOfNumber may give a negative or too large index; the value has then been set, but
        // no flush is marked for it.
        if (input >= 0 && static_cast<size_t>(input) < touched.size())
            touched[static_cast<size_t>(input)] = true;
    }
    // The setters only append: the reports leave now, not with a later step.
    for (size_t input = 0; input < inputs_.size(); ++input)
        if (touched[input] && inputs_[input] != nullptr)
            inputs_[input]->SendChangedParameterValues();
}

// Serves both SendReports and OnParameterValueWanted. A result other than 0 is logged and not
// returned, so one refused value does not stop the remaining reports.
void HostRecorderPort::Set(QVNS::IParameter& parameter, const Report& report)
{
    uint16_t result = 0;
    switch (report.kind)
    {
    case Kind::Selector: result = parameter.SetSelectorValue(0, report.value, 0); break;
    case Kind::Modifier: result = parameter.SetModifierValue(0, QVNS::Value(report.value, false), nullptr, 0); break;
    case Kind::Text: result = parameter.SetTextValue(0, report.text.c_str(), 0); break;
    }
    if (result != 0)
        log_("host: report 0x" + NameOf(report.number) + " result " + std::to_string(result));
}

// Replaces the items behind a selector. With announce the new count goes through SetItemCount,
// otherwise it is just stored. Numbers without an item list are ignored.
void HostRecorderPort::PublishList(uint16_t number, const std::vector<ListItem>& items, bool announce)
{
    auto found = slots_.find(number);
    if (found == slots_.end() || found->second.items == nullptr)
        return;
    {
        // The items are replaced before the count changes, so that a peer reacting to the new
        // count is given the new texts. The lock is released before the host is called, since
        // GetSelectorItem takes the same mutex and could be entered from that call.
        const std::lock_guard<std::mutex> lock(listMutex_);
        found->second.options = items;
    }
    // The host keeps the count (and announces it); the items are asked
    // through the provider.
    const auto count = static_cast<uint16_t>(items.size());
    QVNS::ISelectorItemList& list = *found->second.items;
    if (announce)
        (void)list.SetItemCount(count);
    else
        (void)static_cast<QVMOXI::CSelectorItemList*>(list.GetObject())->StoreItemCount(count);
}

// Reduces a parameter to its input index and the low 16 bits of its number, the form used as key
// in slots_. A parameter without an input is queued with input -1.
void HostRecorderPort::Queue(QVNS::IParameter* parameter, Kind kind, uint16_t value, const std::string& text,
                             const QVNS::Endpoint& source)
{
    Queue(parameter->GetInput() != nullptr ? parameter->GetInput()->GetID() : -1,
          static_cast<uint16_t>(parameter->GetParameterID().number & 0xFFFF), kind, value, text, source);
}

void HostRecorderPort::Queue(int input, uint16_t number, Kind kind, uint16_t value, const std::string& text,
                             const QVNS::Endpoint& source)
{
    // The arrival is built completely before the lock is taken, so that copying texts does not
    // hold up TakeArrivals or another callback.
    Arrival arrival;
    arrival.command.input = input;
    arrival.command.number = number;
    arrival.command.kind = kind;
    arrival.command.value = value;
    arrival.command.text = text;
    arrival.source = TextOf(source.ToString());
    const std::lock_guard<std::mutex> lock(arrivalsMutex_);
    arrivals_.push_back(std::move(arrival));
}

// A rename is only logged, not queued as an arrival. The new name comes from a peer, so it passes
// through Printable before it goes into the log line.
void HostRecorderPort::OnLocalDeviceEvent(QVNS::IBaseLocalDevice* device, uint16_t eventCode)
{
    if (eventCode == kEventRenamed && device != nullptr)
        log_("host: renamed to \"" + RecorderBehaviour::Printable(TextOf(device->GetUserName())) + "\"");
}

// Recorded messages are dropped. The As... calls give null for a message of another kind, so the
// chain finds the kind by trying each in turn; a message that is none of the three is ignored.
// Text arrivals carry value 0, the others an empty text.
void HostRecorderPort::OnMessage(QVNS::IInput* input, QVNS::IBaseMessage* message, bool recording)
{
    if (input == nullptr || message == nullptr || recording)
        return;
    QVNS::Endpoint source;
    message->GetSource(source);
    if (QVNS::IModifierMessage* modifier = message->AsModifierMessage())
    {
        QVNS::Value value;
        modifier->GetValue(value);
        Queue(input->GetID(), modifier->GetID(), Kind::Modifier, value.value, {}, source);
    }
    else if (QVNS::ISelectorMessage* selector = message->AsSelectorMessage())
        Queue(input->GetID(), selector->GetID(), Kind::Selector, selector->GetValue(), {}, source);
    else if (QVNS::ITextMessage* textMessage = message->AsTextMessage())
    {
        QVNS::UTF8String text;
        textMessage->GetText(text);
        Queue(input->GetID(), textMessage->GetID(), Kind::Text, 0, TextOf(text), source);
    }
}

// Answers a request for the current value from the one last reported. It is copied under the lock
// and set after the lock is released, because Set calls into the host. Nothing is flushed here,
// unlike in SendReports.
void HostRecorderPort::OnParameterValueWanted(QVNS::IParameter* parameter, uint16_t)
{
    if (parameter == nullptr)
        return;
    const auto found = slots_.find(static_cast<uint16_t>(parameter->GetParameterID().number & 0xFFFF));
    if (found == slots_.end())
        return;
    std::optional<Report> last;
    {
        const std::lock_guard<std::mutex> lock(valuesMutex_);
        last = found->second.last;
    }
    if (last.has_value()) // a command without a value of its own reports nothing
        Set(*parameter, *last);
}

// The value comes as an argument, so an arrival is queued even without a message, then with a
// default source. The selector and text callbacks read their value from the message and must
// return when it is null.
void HostRecorderPort::OnModifierValueReceived(QVNS::IParameter* parameter, uint16_t value,
                                               QVNS::IModifierMessage* message)
{
    QVNS::Endpoint source;
    if (message != nullptr)
        message->GetSource(source);
    Queue(parameter, Kind::Modifier, value, {}, source);
}

void HostRecorderPort::OnSelectorValueReceived(QVNS::IParameter* parameter, const char*,
                                               QVNS::ISelectorMessage* message)
{
    if (message == nullptr)
        return;
    QVNS::Endpoint source;
    message->GetSource(source);
    // The value is taken from the message; the text argument of the callback is not used.
    Queue(parameter, Kind::Selector, message->GetValue(), {}, source);
}

void HostRecorderPort::OnTextValueReceived(QVNS::IParameter* parameter, QVNS::ITextMessage* message)
{
    if (message == nullptr)
        return;
    QVNS::Endpoint source;
    message->GetSource(source);
    QVNS::UTF8String text;
    message->GetText(text);
    Queue(parameter, Kind::Text, 0, TextOf(text), source);
}

// The callback names only the list, so the slots are searched for the one that owns it. An index
// past the end leaves text and value untouched; this can happen when PublishList has just stored a
// shorter list and the host still works with the old count. Either output pointer may be null.
void HostRecorderPort::GetSelectorItem(QVNS::ISelectorItemList* list, uint16_t index, QVNS::UTF8String* text,
                                       uint16_t* value)
{
    for (const auto& entry : slots_)
        if (entry.second.items == list)
        {
            const std::lock_guard<std::mutex> lock(listMutex_);
            const std::vector<ListItem>& options = entry.second.options;
            if (index < options.size())
            {
                if (text != nullptr)
                    text->AssignText(options[index].text.c_str());
                if (value != nullptr)
                    *value = options[index].value;
            }
            return;
        }
}

} // namespace RecorderStandIn
