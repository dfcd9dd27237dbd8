#pragma once

#include <cstdint>

namespace QVNS
{

/** The codes of IMOXI_NotificationHandler::OnMOXI_Notification. The data
    record is the null endpoint unless a code's comment says otherwise. The
    host posts exactly these eighteen. */
enum MOXINotificationCode : uint32_t
{
    MNT_Connected = 0,                  ///< connected to the KSR, local devices declared
    MNT_Disconnected = 1,               ///< stop, failed connection or lost link
    MNT_LocalDeviceIDInUse = 2,         ///< a new local device's identity is taken; creation refused
    MNT_LocalDeviceIDChanged = 3,       ///< a new local device got the next free device number
    MNT_NetworkStable = 4,              ///< the network stopped changing
    MNT_NetworkChanged = 5,             ///< the KSR reported a network modification
    MNT_DuplicateResolutionRefused = 6, ///< the KSR refused a root device's identity
    MNT_KSRTooOld = 7,                  ///< the KSR's protocol version is below 0x1101
    MNT_GroupMaskChanged = 8,           ///< a peer changed this host's group mask
    MNT_ActiveEndpointChanged = 10,     ///< data: the network's new active endpoint
    MNT_ActiveEndpointCleared = 11,     ///< data: the active endpoint that expired or ended
    MNT_GlobalMode1Started = 14,
    MNT_GlobalMode2Started = 15,
    MNT_GlobalMode1Ended = 16,
    MNT_GlobalMode2Ended = 17,
    MNT_NetworkClockReset = 19,         ///< a clock sample reset the network clock
    MNT_KSRSearchStarted = 30,          ///< a discovery run started (discovery thread)
    /** A discovery reply arrived (discovery thread). Data, in an endpoint's
        shape: maker = host count, model = type word, device = the sender's
        IPv4 address, sub-device = score, endpoint number = host limit. */
    MNT_HostKSRFound = 31,
};

/** The kinds of IMOXI_NotificationHandler::OnMOXI_DeviceDeclaration. */
enum MOXIDeviceDeclarationKind : uint32_t
{
    kDeviceDeclarationFirst = 0,  ///< the device's first declaration
    kDeviceDeclarationAgain = 1,  ///< a redeclaration
    kDeviceDeclarationSearch = 2, ///< an answer to a search
};

} // namespace QVNS
