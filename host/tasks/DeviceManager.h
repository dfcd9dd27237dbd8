#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>
#include <vector>

namespace QVG
{
class CQVContainerMessage;
class CQVMessage_LM_DeviceIdentityChanged;
class CQVMessage_LM_DeviceLostOrNotFound;
class CQVMessage_LM_RootDeviceDuplicateResolutionReply;
} // namespace QVG

namespace QVMOXI
{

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

/** The host's local devices as far as the connection needs them: the own
    device "MOXI" with its identity and declaration state, the duplicate
    resolution and declaration exchange with the network manager, and the
    identity lookups of the port. The device kinds, their endpoints and the
    routing of device messages come with the device model.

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
    /** The maker of every device the application creates. */
    static constexpr uint16_t kMakerCode = 14;

    /** One local device. */
    struct LocalDevice
    {
        QVNS::DeviceID identity;
        QVNS::UTF8String name;
        uint32_t flags = 0;
        uint8_t state = kStateUndeclared;
    };

    /** No device; the core outlives the manager. */
    explicit CDeviceManager(IDeviceManagerCore& core) noexcept : core_(core) {}

    IDeviceManagerCore& GetCore() const noexcept { return core_; }

    /** Creates the own device "MOXI" with a random 14-bit device number
        from the microsecond clock. False without memory. */
    bool CreateMOXIDevice() noexcept;
    /** Removes every local device (withdrawing each when connected). */
    void RemoveAll(bool connected) noexcept;

    const LocalDevice* Find(const QVNS::DeviceID& identity) const noexcept;
    bool Contains(const QVNS::DeviceID& identity) const noexcept { return Find(identity) != nullptr; }
    /** Whether a local device of that maker, model and device number (any sub-device) exists. */
    bool ContainsDevice(const QVNS::DeviceID& identity) const noexcept;
    /** The own device's identity; null when there is none. */
    QVNS::DeviceID GetOwnDeviceID() const noexcept;
    uint32_t GetCount() const noexcept { return static_cast<uint32_t>(devices_.size()); }

    /** Asks the manager to resolve each root device's identity (state 1).
        When no device is then pending the declarations are done at once.
        True (the exchange started). */
    bool StartDeclarations() noexcept;
    /** Whether a device waits for its duplicate-resolution answer. */
    bool IsDeclarationPending() const noexcept;
    /** Every device back to state 0; the network-stable timer restarts. */
    void ResetAllDeclarations() noexcept;
    /** The devices are declared again at the next declaration check. */
    void RequestRedeclareAll() noexcept { redeclareAll_ = true; }

    /** Status 1 takes the granted identity and declares the device; 2 posts
        notification 6; 3 to 5 put the device back to state 0. */
    void OnDuplicateResolutionReply(const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply& reply) noexcept;
    /** The manager gave a local device a new identity. */
    void OnIdentityChanged(const QVG::CQVMessage_LM_DeviceIdentityChanged& message) noexcept;
    /** The manager lost a device: local ones go back to state 0; the core's
        discard handling runs with the translated reason. */
    void OnDeviceLost(const QVG::CQVMessage_LM_DeviceLostOrNotFound& message) noexcept;
    /** The discard reason for a lost-device reason of the manager. */
    static uint32_t TranslateLostReason(uint16_t reason) noexcept;

    /** The periodic step: every 100 ms, a requested redeclaration runs once
        no device is pending. Gives false (no pending work to report). */
    bool DeviceStep(uint32_t now) noexcept;

  private:
    LocalDevice* FindMutable(const QVNS::DeviceID& identity) noexcept;
    void ApplyIdentity(const QVNS::DeviceID& oldIdentity, const QVNS::DeviceID& newIdentity) noexcept;
    bool RequestDuplicateResolution(LocalDevice& device) noexcept;
    bool SendDeclaration(const LocalDevice& device) noexcept;
    void ProcessPendingDeclarations() noexcept;

    IDeviceManagerCore& core_;
    std::vector<LocalDevice> devices_;
    uint32_t lastDeclarationCheck_ = 0;
    bool redeclareAll_ = false;
};

} // namespace QVMOXI
