/*
 * Serves smart connect requests for a local device: a target request starts a task, and a source
 * request resets, lists or rewires the device's outputs and controllers. OnSourcePayload reads the
 * block's fields in their fixed order, session first, and acts by kind. Kinds 0 and 1 are answered
 * with that session, while kinds 2 and 3 are applied without a reply. The collecting helpers keep
 * two cases apart: a full list shortens the answer, and lack of memory suppresses it.
 */
#include "host/devices/SmartConnectManagers.h"

#include "host/core/MOXICore.h"
#include "host/devices/BaseOutput.h"
#include "host/devices/Controller.h"
#include "host/devices/LocalDevice.h"
#include "host/messages/AppMessageSending.h"
#include "host/messages/InternalControlPayloads.h"
#include "host/tasks/SmartConnectTasks.h"
#include "net/platform/Log.h"

#include <algorithm>
#include <new>

namespace QVMOXI
{

namespace
{

constexpr uint32_t kFlagAcceptsSmartConnect = 0x00400000;
constexpr uint16_t kStatusRequest = 0;

bool AcceptsSmartConnect(CBaseLocalDevice& device) noexcept
{
    return (device.GetDeviceFlags() & kFlagAcceptsSmartConnect) != 0;
}

// ID and index must both match here, whereas NoteSection merges sections that share an ID whatever
// their index.
bool SameSection(const QVNS::SectionID& a, const QVNS::SectionID& b) noexcept
{
    return a.GetID() == b.GetID() && a.index == b.index;
}

/** Calls visit(object) for each object of tree by position, re-reading the
    count: a visit that changes the tree ends the walk early, never past it. */
template <class Visit> void ForEachObject(const CBaseOutputTree& tree, Visit visit) noexcept
{
    // An empty position is skipped; a visit that returns false ends the walk.
    for (uint16_t position = 0; position < tree.GetCount(); ++position)
        if (CBaseOutput* object = tree.GetAt(position))
            if (!visit(*object))
                return;
}

/** device, then its sub-devices depth first. */
template <class Visit> void ForEachDeviceInTree(CBaseLocalDevice& device, Visit visit) noexcept
{
    // The visit has no way to stop this walk: ending one device's object walk early still leaves
    // the other devices to be visited.
    visit(device);
    for (CBaseLocalDevice* child = device.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        ForEachDeviceInTree(*child, visit);
}

/** Keeps the record of (identity, section id) with the next free number
    above section's; false when the list is full or memory ran out. */
bool NoteSection(std::vector<PayloadRecord20>& records, const QVNS::DeviceID& identity,
                 const QVNS::SectionID& section, bool& failed) noexcept
{
    // Index 4 gives 5, while 0xFFFF stays 0xFFFF instead of wrapping to 0, which would look like a
    // free number.
    const uint16_t next = section.index == 0xFFFF ? 0xFFFF : static_cast<uint16_t>(section.index + 1);
    // Looked up before the limit is checked, so a full list can still raise a number it holds.
    // Indexes 2 and then 0 of one section give 3 and then 1, and the record keeps 3.
    for (PayloadRecord20& record : records)
        if (record.device == identity && record.wide == section.GetID())
        {
            record.value = std::max(record.value, next);
            return true;
        }
    // A full list returns false without setting failed, so the records gathered so far still count
    // as a good result.
    if (records.size() >= SmartConnectSourceManager::kMaxRecords)
        return false;
    try
    {
        PayloadRecord20 record;
        record.device = identity;
        record.value = next;
        record.wide = section.GetID();
        records.push_back(record);
    }
    catch (const std::bad_alloc&)
    {
        // Tells the caller that the false means lack of memory and not a full list.
        failed = true;
        return false;
    }
    return true;
}

} // namespace

// --- The device's helpers ------------------------------------------------------------------

bool CollectEndpointRecords(CBaseLocalDevice& device, std::vector<PayloadRecord20>& records) noexcept
{
    bool failed = false;
    // Later trees are still walked after a failure, but failed is never reset, so a later success
    // cannot hide it.
    ForEachDeviceInTree(device, [&](CBaseLocalDevice& member) {
        const QVNS::DeviceID identity = member.GetIdentity();
        // Outputs and controllers go into the same records, so a section with both gets one number
        // above all their indexes. The identity is the member's own, which keeps equal section IDs
        // of different sub-devices apart.
        const auto note = [&](CBaseOutput& object) { return NoteSection(records, identity, object.GetSection(), failed); };
        ForEachObject(member.GetOutputTree(), note);
        ForEachObject(member.GetControllerTree(), note);
    });
    return !failed;
}

void AddDestinationToSection(CBaseLocalDevice& device, const QVNS::SectionID& section,
                             const QVNS::Endpoint& endpoint) noexcept
{
    // Covers the device's own outputs, not those of its sub-devices. Going on after a match gives
    // the endpoint to each unlocked output of the section, and one failed addition does not stop
    // the rest.
    ForEachObject(device.GetOutputTree(), [&](CBaseOutput& output) {
        if (!output.IsLocked() && SameSection(output.GetSection(), section))
            static_cast<void>(output.AddDestinationEntry(endpoint));
        return true;
    });
}

bool CollectSectionControllers(CBaseLocalDevice& device, const QVNS::SectionID& section,
                               std::vector<std::array<uint16_t, 5>>& summaries) noexcept
{
    bool failed = false;
    ForEachObject(device.GetControllerTree(),
                  [&](CBaseOutput& object)
                  {
                      // Checked before the section, so the walk ends as soon as the list is full;
                      // the shortened list still counts as success.
                      if (summaries.size() >= SmartConnectSourceManager::kMaxControllers)
                          return false;
                      if (!SameSection(object.GetSection(), section))
                          return true;
                      // The cast is unchecked and relies on the controller tree holding nothing
                      // but CController objects.
                      auto& controller = static_cast<CController&>(object);
                      try
                      {
                          // The order is that of the reply: AnswerControllers writes the five
                          // values just as they stand here.
                          summaries.push_back({controller.GetID(), controller.GetFlags(),
                                               static_cast<uint16_t>(controller.GetDefaultTargetKind()),
                                               controller.GetDefaultTargetParameter(),
                                               controller.GetSubKind()});
                      }
                      catch (const std::bad_alloc&)
                      {
                          failed = true;
                          return false;
                      }
                      return true;
                  });
    return !failed;
}

// --- Target manager --------------------------------------------------------------------------

void SmartConnectTargetManager::OnTargetPayload(CAppInternalControlMessage& message) noexcept
{
    auto* payload = dynamic_cast<AppIntCtrlMsgPayload_SmartConnect_Target*>(&message);
    // A target payload with another status is not a request and starts no task, so answers do not
    // set off new work.
    if (payload == nullptr || payload->GetStatus() != kStatusRequest || !AcceptsSmartConnect(device_))
        return;
    // The answer is left to the task; if none could be made, nothing is sent from here.
    static_cast<void>(CTaskSmartConnectTarget::Create(device_, message));
}

// --- Source manager --------------------------------------------------------------------------

void SmartConnectSourceManager::OnSourcePayload(CAppInternalControlMessage& message) noexcept
{
    auto* payload = dynamic_cast<AppIntCtrlMsgPayload_SmartConnect_Source*>(&message);
    if (payload == nullptr || payload->GetReceivedBlock() == nullptr)
        return;
    QVNS::Endpoint asker;
    // Read before the flag is tested, since the log line below names the asker too.
    message.GetSource(asker);
    // Only a device that takes part in smart connect lets a peer rewire it.
    if (!AcceptsSmartConnect(device_))
    {
        QVG::Log("SmartConnect: a request of kind %u from %s to a device without smart connect ignored\n",
                 static_cast<unsigned>(payload->GetKind()), asker.ToString().GetText());
        return;
    }
    CAppPayloadReader& block = *payload->GetReceivedBlock();
    // Read for all kinds, even those that do not use it: without this step, kind 2 would take the
    // session for its controller ID.
    const uint16_t session = block.ReadU16();
    QVNS::SectionID section;
    switch (payload->GetKind())
    {
    case 0:
        ResetDevice(session, asker);
        return;
    case 1:
        static_cast<void>(block.ReadDeviceAddressRecord(section)); // short: zeros
        AnswerControllers(session, asker, section);
        return;
    case 2:
    {
        const uint16_t id = block.ReadU16();
        QVNS::ControllerInfo info;
        static_cast<void>(block.ReadEndpointRecord(info));
        device_.AssignController(CController::kChangeAssigned, id, info); // nothing for an unknown ID
        return;
    }
    case 3:
    {
        QVNS::Endpoint endpoint;
        // Each read moves the reader on, so the section must be read before the endpoint that
        // follows it.
        static_cast<void>(block.ReadDeviceAddressRecord(section));
        static_cast<void>(block.ReadEndpoint(endpoint));
        AddDestinationToSection(device_, section, endpoint);
        return;
    }
    default:
        return;
    }
}

// Clears first and describes afterwards. The answer lists, for the device and its sub-devices,
// each section with the next number above those in use.
void SmartConnectSourceManager::ResetDevice(uint16_t session, const QVNS::Endpoint& asker) noexcept
{
    device_.ResetControllerAssignments(false);
    ForEachDeviceInTree(device_, [](CBaseLocalDevice& member)
                        { member.GetOutputTree().ClearDestinations(true, false); }); // locked ones stay
    std::vector<PayloadRecord20> records;
    if (!CollectEndpointRecords(device_, records))
    {
        // The reset has already taken place at this point; only its answer is missing.
        QVG::Log("SmartConnect: no memory for the endpoint descriptions\n");
        return;
    }
    CAppPayloadWriter block;
    // The count comes first, so the asker knows how many records follow. The first failed write
    // stops the others, and a partly filled block is not sent.
    bool written = block.WriteU16(static_cast<uint16_t>(records.size()));
    for (const PayloadRecord20& record : records)
        written = written && block.WriteRecord20(record);
    if (written)
        Reply(kStatusRecords, session, asker, block);
}

void SmartConnectSourceManager::AnswerControllers(uint16_t session, const QVNS::Endpoint& asker,
                                                  const QVNS::SectionID& section) noexcept
{
    std::vector<std::array<uint16_t, 5>> summaries;
    if (!CollectSectionControllers(device_, section, summaries))
    {
        QVG::Log("SmartConnect: no memory for the controllers' summary\n");
        return;
    }
    CAppPayloadWriter block;
    // A section without controllers is answered too, with a count of 0. Two controllers give the
    // count 2 and ten values, eleven 16-bit numbers in all.
    bool written = block.WriteU16(static_cast<uint16_t>(summaries.size()));
    for (const std::array<uint16_t, 5>& summary : summaries)
    {
        const uint16_t values[5] = {summary[0], summary[1], summary[2], summary[3], summary[4]};
        written = written && block.WriteFiveU16(values);
    }
    if (written)
        Reply(kStatusControllers, session, asker, block);
}

// The status tells the asker which of the two block layouts follows. The reply goes to the asker's
// device ID, without its pipe number, and comes from this device's pipe 0. A failed send is logged
// and not repeated.
void SmartConnectSourceManager::Reply(uint16_t status, uint16_t session, const QVNS::Endpoint& asker,
                                      const CAppPayloadWriter& block) noexcept
{
    if (!SendSmartConnectTargetReply(device_.GetMOXICore(), asker.id, QVNS::Endpoint(device_.GetDeviceID(), 0),
                                     status, session, &block))
        QVG::Log("SmartConnect: the answer 0x%02x to %s not sent\n", static_cast<unsigned>(status),
                 asker.ToString().GetText());
}

} // namespace QVMOXI
