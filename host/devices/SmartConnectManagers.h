#pragma once

#include "host/messages/AppPayloadStreams.h"
#include "net/types/DeviceTypes.h"

#include <array>
#include <cstdint>
#include <vector>

// What a local device does with the smart-connect payloads addressed to it:
// a target payload may open a session on it (the target manager), a source
// payload carries one request of somebody's session (the source manager).
// Both act only on a device that accepts smart connect (device flag
// 0x400000, set while the application has a smart-connect handler).
// Protocol thread, core lock held.

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseLocalDevice;

/** Opens sessions on its device. Holds its device (not counted). */
class SmartConnectTargetManager
{
  public:
    explicit SmartConnectTargetManager(CBaseLocalDevice& device) noexcept : device_(device) {}
    /** A request (status 0) to a device that accepts smart connect starts
        a target session; anything else is ignored. */
    void OnTargetPayload(CAppInternalControlMessage& message) noexcept;

  private:
    CBaseLocalDevice& device_;
};

/** Carries out the requests of a session on its device: kind 0 resets the
    controller assignments, clears the outputs' destinations (the device and
    its sub-devices) and answers 0x82 with the endpoint descriptions; kind 1
    answers 0x83 with the controllers of a section; kind 2 assigns a
    controller; kind 3 adds a destination to every output of a section.
    Outputs locked against the network (type bit 0x01000000) are never
    changed. Holds its device (not counted). */
class SmartConnectSourceManager
{
  public:
    static constexpr uint16_t kStatusRecords = 0x82;
    static constexpr uint16_t kStatusControllers = 0x83;
    static constexpr uint16_t kMaxRecords = 50;
    static constexpr uint16_t kMaxControllers = 80;

    explicit SmartConnectSourceManager(CBaseLocalDevice& device) noexcept : device_(device) {}
    /** A source payload with a block; one without does nothing. */
    void OnSourcePayload(CAppInternalControlMessage& message) noexcept;

  private:
    void ResetDevice(uint16_t session, const QVNS::Endpoint& asker) noexcept;
    void AnswerControllers(uint16_t session, const QVNS::Endpoint& asker, const QVNS::SectionID& section) noexcept;
    void Reply(uint16_t status, uint16_t session, const QVNS::Endpoint& asker,
               const CAppPayloadWriter& block) noexcept;

    CBaseLocalDevice& device_;
};

/** The endpoint descriptions of device and its sub-devices: one record per
    (device, section id) met among the outputs, then the controllers, in ID
    order, holding the section's next free number; at most 50. False
    without memory. Core lock. */
bool CollectEndpointRecords(CBaseLocalDevice& device, std::vector<PayloadRecord20>& records) noexcept;

/** Adds endpoint as destination of every output of device whose section is
    exactly section and that is not locked. Core lock. */
void AddDestinationToSection(CBaseLocalDevice& device, const QVNS::SectionID& section,
                             const QVNS::Endpoint& endpoint) noexcept;

/** Appends five 16-bit values per controller of device in section, in ID
    order (ID, flags, default target kind and parameter, sub-kind), at most
    kMaxControllers. False without memory. Core lock. */
bool CollectSectionControllers(CBaseLocalDevice& device, const QVNS::SectionID& section,
                               std::vector<std::array<uint16_t, 5>>& summaries) noexcept;

} // namespace QVMOXI
