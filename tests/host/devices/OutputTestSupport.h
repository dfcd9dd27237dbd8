/*
 * Gives tests of an output a local device built from fakes, so that what the output does can be
 * read back afterwards. The output reaches its surroundings through FakeOutputOwner, which hands
 * out its own message host, destination table, warning sender and lists, and records the calls it
 * gets. Sends pass through RefusingMessageHost, whose acceptSends flag lets a test play a port
 * that fails. Warnings end in RecordingWarningHost, and what the output tells its handler becomes
 * text lines in OutputHandlerRecorder. A test acts on the output first and then reads these
 * records.
 */
#pragma once

#include "host/core/WarningSender.h"
#include "host/devices/AddressTables.h"
#include "host/devices/Lists.h"
#include "host/devices/Output.h"
#include "host/devices/OutputOwner.h"
#include "host/messages/InternalControlPayloads.h"
#include "net/wire/AppMessages.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{

/** The message host with a port that can be told to refuse. */
class RefusingMessageHost : public FakeMessageHost
{
  public:
    // The base class gets the container in both cases; only the answer to the caller depends on
    // acceptSends.
    bool SendContainer(QVG::CQVContainerMessage& container) noexcept override
    {
        FakeMessageHost::SendContainer(container);
        return acceptSends;
    }
    bool acceptSends = true;
};

/** Records the warnings as code and sender. */
class RecordingWarningHost final : public IWarningHost
{
  public:
    struct Warning
    {
        uint16_t code;
        QVNS::Endpoint sender;
    };
    uint32_t GetWarningGroupMask() noexcept override { return 0; }
    QVNS::DeviceID GetWarningOwnDevice() noexcept override { return QVNS::DeviceID(); }
    QVNS::UTF8String GetWarningHostLabel() noexcept override { return QVNS::UTF8String(); }
    bool IsWarningBroadcast() noexcept override { return true; }
    bool SendDelayedWarning(QVG::CQVContainerMessage& container) noexcept override
    {
        // The cast gives null when GetFirst returns null or a message of another kind; the entry
        // is then still recorded, with code 0.
        const auto* warning = dynamic_cast<const QVG::CQVMessage_HM_Warning*>(container.GetMessages().GetFirst());
        // The zero is written as uint16_t{0} to keep the conditional 16 bits wide. A plain 0 would
        // turn it into an int, and the braces reject that narrowing.
        warnings.push_back({warning != nullptr ? warning->GetWarningCode() : uint16_t{0}, container.GetSource()});
        return true;
    }
    std::vector<Warning> warnings;
};

/** The local device as its outputs see it, with every effect recorded. */
class FakeOutputOwner final : public IOutputOwner
{
  public:
    IMOXIObjectCore* GetOutputCore() noexcept override { return &host.core; }
    IAppMessageHost& GetOutputMessageHost() noexcept override { return host; }
    CDeviceIDDestinationCollection& GetDestinationTable() noexcept override { return table; }
    CFlowControl* GetOutputFlowControl() noexcept override { return nullptr; }
    CWarningSender& GetOutputWarnings() noexcept override { return warnings; }
    QVNS::DeviceID GetOutputDeviceID() noexcept override { return device; }
    QVNS::IBaseLocalDevice* GetOutputDeviceInterface() noexcept override { return nullptr; }
    bool IsOutputLearning() noexcept override { return learning; }
    // The two 32-bit halves differ, 1 above and 2 below, so a test can notice when they are
    // swapped.
    uint64_t GetOutputNetworkTimeUs() noexcept override { return 0x0000000100000002ull; }
    void OnOutputDestinationsChanged() noexcept override { ++destinationChanges; }
    void NotifyOutputEvent(uint16_t code) noexcept override { events.push_back(code); }
    QVNS::IListID* FindOrCreateListID(uint16_t kind, const QVNS::DeviceID& owner, uint16_t number) noexcept override
    {
        return lists.FindOrCreate(&host.core, kind, owner, number);
    }
    void DeliverLocalClock(QVNS::IInput*, uint32_t command, const QVNS::Endpoint&, uint32_t) noexcept override
    {
        // Keeps the commands in order of arrival; the input, the endpoint and the last argument
        // are dropped.
        clockCommands.push_back(command);
    }
    void PauseAfterGreeting() noexcept override { ++pauses; }

    RefusingMessageHost host;
    CDeviceIDDestinationCollection table;
    RecordingWarningHost warningHost;
    // Must stay declared after warningHost, because members are built in declaration order and
    // this initializer uses it.
    CWarningSender warnings{warningHost};
    CListIDCollection lists;
    QVNS::DeviceID device{0x0E, 0x10, 0x55, 0};
    bool learning = false;
    int destinationChanges = 0;
    int pauses = 0;
    std::vector<uint16_t> events;
    std::vector<uint32_t> clockCommands;
};

/** What an output told its handler, one line per call. */
class OutputHandlerRecorder final : public QVNS::IOutput_NotificationHandler
{
  public:
    void OnReachabilityChanged(QVNS::IOutput*, bool ready) override { Add("reachability " + std::to_string(ready)); }
    void OnReadyToSend(QVNS::IOutput*) override { Add("ready"); }
    void OnDestinationChange(QVNS::IOutput*, const QVNS::Endpoint* endpoint, uint16_t code) override
    {
        // A missing endpoint is written as 65535, while one that is there but has a null identity
        // gets " null" at the end. Code 2 with endpoint number 3 and a null identity gives "change
        // 2 3 null"; code 2 without an endpoint gives "change 2 65535".
        Add("change " + std::to_string(code) + " " + std::to_string(endpoint != nullptr ? endpoint->number : 0xFFFF) +
            (endpoint != nullptr && endpoint->id.IsNull() ? " null" : ""));
    }
    void OnDestinationNotice(QVNS::IOutput*, const QVNS::Endpoint* source) override
    {
        Add("notice " + std::to_string(source->number));
    }
    void OnIndexListChanged(QVNS::IOutput*, QVNS::IListID* list) override
    {
        Add(std::string("index list ") + (list != nullptr ? "set" : "null"));
    }
    void OnSelectorListChanged(QVNS::IOutput*, QVNS::IListID* list, uint16_t itemIndex) override
    {
        Add(std::string("selector list ") + (list != nullptr ? "set " : "null ") + std::to_string(itemIndex));
    }
    void OnModifierValue(QVNS::IOutput*, const QVNS::Endpoint* source, const QVNS::ParameterID* reference,
                         const QVNS::Value* value, const char* text, uint16_t flags) override
    {
        // Null text becomes "(null)", because appending a null pointer to a std::string is
        // undefined. The source, reference and value pointers are read unchecked and must be set.
        Add("modifier " + std::to_string(source->number) + " " + std::to_string(reference->GetParameterNumber()) +
            " " + std::to_string(value->value) + " " + (text != nullptr ? text : "(null)") + " " +
            std::to_string(flags));
    }
    void OnSelectorValue(QVNS::IOutput*, const QVNS::Endpoint* source, const QVNS::ParameterID* reference,
                         uint16_t value, const char* text, uint16_t flags, uint16_t index) override
    {
        // The index comes last, after the flags: source 3, parameter 7, value 5, no text, flags 0
        // and index 2 give "selector 3 7 5 (null) 0 2".
        Add("selector " + std::to_string(source->number) + " " + std::to_string(reference->GetParameterNumber()) +
            " " + std::to_string(value) + " " + (text != nullptr ? text : "(null)") + " " + std::to_string(flags) +
            " " + std::to_string(index));
    }
    void OnTextValue(QVNS::IOutput*, const QVNS::Endpoint* source, const QVNS::ParameterID* reference,
                     const char* text, uint16_t flags) override
    {
        Add("text " + std::to_string(source->number) + " " + std::to_string(reference->GetParameterNumber()) + " " +
            (text != nullptr ? text : "(null)") + " " + std::to_string(flags));
    }

    void Add(const std::string& line) { lines.push_back(line); }
    std::vector<std::string> Take()
    {
        // Swapping with an empty vector clears the record, so the next Take gives only the lines
        // added since this one.
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
};

} // namespace test
} // namespace QVMOXI
