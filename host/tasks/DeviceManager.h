#pragma once

#include "host/core/MOXIPort.h"
#include "host/core/ObjectRef.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>
#include <map>

namespace QVG
{
class CQVContainerMessage;
class CQVMessage_Generic;
class DeviceEnumerationRecord;
class EndpointArray;
class CQVMessage_LM_DeviceIdentityChanged;
class CQVMessage_LM_DeviceLostOrNotFound;
class CQVMessage_LM_RootDeviceDuplicateResolutionReply;
} // namespace QVG

namespace QVNS
{
class IIndexList;
class ISelectorItemList;
} // namespace QVNS

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseLocalDevice;
class CMOXICore;

/** What the device manager needs of the core. Under the core lock. */
class IDeviceManagerCore
{
  public:
    virtual ~IDeviceManagerCore() = default;
    /** Sends a container to the network manager at once; true when sent. */
    virtual bool SendToNetworkManager(QVG::CQVContainerMessage& container) noexcept = 0;
    /** Every local device is declared (the core becomes connected). */
    virtual void OnDeclarationsDone() noexcept = 0;
    /** The local devices changed: the network-stable timer starts again. */
    virtual void RestartNetworkStableTimer() noexcept = 0;
    /** The manager reported a device lost, with the discard reason. */
    virtual void OnDeviceDiscarded(const QVNS::DeviceID& identity, uint32_t reason) noexcept = 0;
    /** Posts a host notification (queued). */
    virtual void PostHostNotification(uint32_t code) noexcept = 0;
    /** The host's group mask, declared with every device. */
    virtual uint32_t GetHostGroupMask() noexcept = 0;
    /** The core itself: the owner of the local devices' objects. */
    virtual CMOXICore& GetDeviceCore() noexcept = 0;
};

/** The host's local devices: the own device "MOXI" and every device the
    application creates, in a tree keyed by identity (maker, model, device
    number, sub-number, unsigned) and a list of root devices in creation
    order. It creates them through factories, has them declared, routes to
    them what the port receives for them, handles the network manager's
    identity replies, runs their periodic steps and keeps the network's
    active endpoint (the one in learn mode).

    Declaration states: 0 undeclared, 1 duplicate resolution pending, 2
    declared. Every operation under the core lock. */
class CDeviceManager
{
  public:
    static constexpr uint8_t kStateUndeclared = 0;
    static constexpr uint8_t kStateResolving = 1;
    static constexpr uint8_t kStateDeclared = 2;
    /** The own device: model 1; its flags' sign bit makes its maker 1. */
    static constexpr uint16_t kOwnDeviceMaker = 1;
    static constexpr uint16_t kOwnDeviceModel = 1;
    static constexpr uint32_t kOwnDeviceFlags = 0x80000001;
    static constexpr uint32_t kDeclarationCheckMilliseconds = 100;
    static constexpr uint32_t kInputStepMilliseconds = 40;
    static constexpr uint32_t kActiveEndpointMilliseconds = 2000;
    /** The maker of every device the application creates. */
    static constexpr uint16_t kMakerCode = 14;

    /** The factory of a device kind: constructs and initialises the device
        (one reference for the caller), null on failure. */
    using Factory = CBaseLocalDevice* (*)(CDeviceManager& manager, uint16_t model, uint32_t deviceNumber,
                                          uint16_t subDeviceNumber, uint32_t allowRenumber, int32_t flags,
                                          uint32_t typeWord, const char* name);

    /** No device; the core outlives the manager. */
    explicit CDeviceManager(IDeviceManagerCore& core) noexcept;
    ~CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    IDeviceManagerCore& GetCore() const noexcept { return core_; }

    // --- Creation and removal ---
    /** A root device of the core's maker: the name's "/" and "\" become "-"
        (null: refused; empty: none), the identity is reserved (renumbered
        when taken and allowed), the class word adds flags; null on failure. */
    CBaseLocalDevice* CreateLocalDevice(Factory factory, uint16_t model, uint32_t deviceNumber, bool renumber,
                                        uint32_t flags, uint32_t classWord, const char* name) noexcept;
    /** A sub-device of parent with that sub-number (null when taken); a null
        name takes the parent's. Marks the parent and its ancestors changed. */
    CBaseLocalDevice* CreateSubDevice(Factory factory, CBaseLocalDevice& parent, uint16_t subDeviceNumber,
                                      uint32_t flags, uint32_t classWord, const char* name) noexcept;
    /** Creates the own device "MOXI" with a random 14-bit device number
        from the microsecond clock. False on failure. */
    bool CreateMOXIDevice() noexcept;
    /** A free identity is kept; a taken one is renumbered upwards when
        allowed (notification 3), else refused (notification 2). */
    bool ReserveDeviceID(bool renumber, QVNS::DeviceID& identity) noexcept;
    /** Withdraws (when connected: parent first, depth first), detaches and
        releases the device and its sub-devices. False for a device not here. */
    bool RemoveLocalDevice(CBaseLocalDevice& device) noexcept;
    /** Removes every local device (withdrawing each when connected). */
    void RemoveAll(bool connected) noexcept;

    // --- Lookup ---
    CBaseLocalDevice* Find(const QVNS::DeviceID& identity) const noexcept;
    bool Contains(const QVNS::DeviceID& identity) const noexcept { return Find(identity) != nullptr; }
    /** Whether a local device of that maker, model and device number (any sub-device) exists. */
    bool ContainsDevice(const QVNS::DeviceID& identity) const noexcept;
    /** The own device's identity; null when there is none. */
    QVNS::DeviceID GetOwnDeviceID() const noexcept;
    uint32_t GetCount() const noexcept { return static_cast<uint32_t>(devices_.size()); }
    /** Tree order (by identity). */
    CBaseLocalDevice* GetFirst() const noexcept;
    CBaseLocalDevice* GetNext(const CBaseLocalDevice& device) const noexcept;
    /** The root devices in creation order, linked through their next siblings. */
    CBaseLocalDevice* GetFirstRoot() const noexcept { return firstRoot_; }
    void SetFirstRoot(CBaseLocalDevice* device) noexcept { firstRoot_ = device; }

    /** The first local device in tree order that passes the search while the
        host is not connected: options bit 0 takes any place in the tree,
        else a root device for the null parent or a child of parent; masks 0
        and 1 required (all ones: any) and excluded over the aggregate flags,
        mask 2 required over the aggregate input flags and excluded over the
        input flags, mask 4 the same over the output words; masks 3 and 5 are
        only copied. The record gets the identity, parent, masks and flags.
        Null when none passes. */
    CBaseLocalDevice* FindLocalDeviceFiltered(uint8_t options, const QVNS::DeviceID& parent,
                                              const uint32_t (&masks)[6],
                                              QVG::DeviceEnumerationRecord& record) const noexcept;

    // --- Routing of what the port receives (source: the container's) ---
    /** The port's rows for local devices; decoded is the internal-control
        message of that row. False when the row is not one of them. */
    bool HandlePortMessage(PortRoute route, const QVG::CQVContainerMessage& container,
                           QVG::CQVMessage_Generic& message, CAppInternalControlMessage* decoded) noexcept;
    void NotifySelectorItemListChanged(QVNS::ISelectorItemList* list, uint16_t itemIndex) noexcept;
    void NotifyIndexListChanged(QVNS::IIndexList* list) noexcept;

    // --- Remote devices ---
    /** The device is heard from: the local devices whose tables had it
        unreachable (every device when all) greet their destinations of it. */
    void OnRemoteDeviceHeard(const QVNS::DeviceID& identity, bool all) noexcept;
    /** The device is lost for every local device; true when a destination or source changed. */
    bool OnRemoteDeviceLost(const QVNS::DeviceID& identity) noexcept;

    // --- Declarations ---
    /** Asks the manager to resolve each root device's identity (state 1).
        When no device is then pending the declarations are done at once.
        True (the exchange started). */
    bool StartDeclarations() noexcept;
    /** Whether a device waits for its duplicate-resolution answer. */
    bool IsDeclarationPending() const noexcept;
    /** Every device back to state 0 (event 3); the network-stable timer restarts. */
    void ResetAllDeclarations() noexcept;
    /** The devices are declared again at the next declaration check. */
    void RequestRedeclareAll() noexcept { redeclareAll_ = true; }
    /** Every device of that root back to state 0 (event 3). */
    void RedeclareDevicesOfRoot(const QVNS::DeviceID& identity) noexcept;
    /** The sub-devices of device are declared (again). */
    void ResetSubDeviceDeclarations(CBaseLocalDevice& device) noexcept;
    /** Takes the device out of the tree, gives it the number, puts it back. */
    void RenumberLocalDevice(CBaseLocalDevice& device, uint32_t deviceNumber) noexcept;
    /** Status 1 takes the granted identity and declares the device; 2 posts
        notification 6; 3 to 5 put the device back to state 0. */
    void
    OnDuplicateResolutionReply(const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply& reply) noexcept;
    /** The manager gave a local device a new identity. */
    void OnIdentityChanged(const QVG::CQVMessage_LM_DeviceIdentityChanged& message) noexcept;
    /** The manager lost a device: local ones go back to state 0; the core's
        discard handling runs with the translated reason. */
    void OnDeviceLost(const QVG::CQVMessage_LM_DeviceLostOrNotFound& message) noexcept;
    /** The discard reason for a lost-device reason of the manager. */
    static uint32_t TranslateLostReason(uint16_t reason) noexcept;

    // --- Periodic steps ---
    /** One round over every device's step, at most every 100 ms (50 before
        the first round), and the declaration check. Gives false. */
    bool DeviceStep(uint32_t now) noexcept;
    /** Every 40 ms at most: the pending inputs report. Gives whether they were pending. */
    bool InputStep(uint32_t now) noexcept;
    /** The active endpoint expires 2000 ms after its last announcement. */
    void ActiveEndpointStep(uint32_t now) noexcept;
    /** A device's input has something to report. */
    void SetInputsPending() noexcept { inputsPending_ = true; }

    // --- Active endpoint ---
    /** Active: stores the record (notification 10 when new) and sets the
        expiry; not active: notification 11 when one was stored, cleared. */
    void SetActiveEndpoint(bool active, CBaseLocalDevice* device, const QVNS::Endpoint& record) noexcept;
    /** Whether a controller of this host is learning. */
    bool IsLearning() const noexcept { return activeDevice_ != nullptr; }
    /** Forgets the local device of the active endpoint. */
    void ForgetActiveDevice() noexcept { activeDevice_ = nullptr; }
    /** The local device whose controller is learning; null when none. */
    CBaseLocalDevice* GetLearningDevice() const noexcept { return activeDevice_; }
    /** Whether a learn beacon (this host's or a peer's) is active. */
    bool HasActiveEndpoint() const noexcept { return activeExpiry_ != 0; }

  private:
    struct IdentityLess
    {
        bool operator()(const QVNS::DeviceID& a, const QVNS::DeviceID& b) const noexcept;
    };
    using Tree = std::map<QVNS::DeviceID, QVNS::ObjectRef<CBaseLocalDevice>, IdentityLess>;

    CBaseLocalDevice* Insert(CBaseLocalDevice* device) noexcept;
    void ApplyIdentity(const QVNS::DeviceID& oldIdentity, const QVNS::DeviceID& newIdentity,
                       bool resolution) noexcept;
    void ProcessPendingDeclarations() noexcept;
    void Withdraw(CBaseLocalDevice& device, bool connected) noexcept;
    void HandleSystemToDestinations(const QVG::CQVContainerMessage& container,
                                    QVG::CQVMessage_Generic& message) noexcept;
    void HandleBroadcastSystemMessage(const QVG::CQVContainerMessage& container,
                                      QVG::CQVMessage_Generic& message) noexcept;
    void HandleAppToDestinations(const QVG::CQVContainerMessage& container) noexcept;
    void HandleInternalControl(const QVG::CQVContainerMessage& container,
                               CAppInternalControlMessage& message) noexcept;
    void NoteSource(const QVNS::DeviceID& source) noexcept;
    /** Visits the local device (held) of each destination with its object ID. */
    template <class Visit>
    void ForEachDestination(const QVG::EndpointArray& destinations, Visit visit) noexcept;
    template <class Visit> void ForEachDevice(Visit visit) noexcept;

    IDeviceManagerCore& core_;
    Tree devices_;
    CBaseLocalDevice* firstRoot_ = nullptr;
    QVNS::DeviceID cursor_;
    bool cursorSet_ = false;
    uint32_t lastDeviceStep_ = 0;
    uint32_t deviceStepInterval_ = 50;
    uint32_t lastDeclarationCheck_ = 0;
    QVNS::Endpoint activeEndpoint_;
    CBaseLocalDevice* activeDevice_ = nullptr;
    uint32_t activeExpiry_ = 0;
    uint32_t lastInputStep_ = 0;
    bool redeclareAll_ = false;
    bool inputsPending_ = false;
    bool recheck_ = false;
};

} // namespace QVMOXI
