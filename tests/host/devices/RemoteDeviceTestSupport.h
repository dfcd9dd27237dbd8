#pragma once

#include "host/core/NotificationQueue.h"
#include "host/devices/RemoteDevice.h"
#include "net/wire/SMControlMessages.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <string>

#include <vector>

namespace QVMOXI
{
namespace test
{

/** The core as the proxies see it: a queue of its own on the given core,
    recorded sends, silent devices and declarations. */
class FakeRemoteDeviceHost : public IRemoteDeviceHost
{
  public:
    explicit FakeRemoteDeviceHost(IMOXIObjectCore& core) : core_(core), queue(core) {}

    IMOXIObjectCore& GetRemoteObjectCore() noexcept override { return core_; }
    CNotificationQueue& GetRemoteNotificationQueue() noexcept override { return queue; }
    bool SendRemoteContainer(QVG::CQVContainerMessage& container) noexcept override
    {
        sent.push_back(Record(container));
        Signal signal;
        for (const QVG::CQVMessage_Generic* m = container.GetMessages().GetFirst(); m != nullptr; m = m->GetNext())
        {
            if (const auto* s = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(m))
                signal = Signal{s->GetSignalCode(), s->GetValue(0)};
            if (const auto* change = dynamic_cast<const QVG::CQVMessage_SM_Remote_GenericChange*>(m))
                names.emplace_back(change->GetName().GetText() != nullptr ? change->GetName().GetText() : "(none)");
        }
        signals.push_back(signal);
        return sendResult;
    }
    QVNS::DeviceID GetOwnDeviceID() noexcept override { return own; }
    uint32_t GetRemoteGroupMask() noexcept override { return groupMask; }
    QVG::CTransportAddress GetKSRTransportAddress() noexcept override { return ksrAddress; }
    void OnRemoteDeviceSilent(const QVNS::DeviceID& identity) noexcept override { silent.push_back(identity); }
    void PostRemoteDeviceDeclaration(QVNS::IRemoteDevice* device) noexcept override { declared.push_back(device); }
    bool IsLearning() noexcept override { return learning; }

  private:
    IMOXIObjectCore& core_;

  public:
    /** A sent SM signal's code and first value (0, 0 for other containers). */
    struct Signal
    {
        uint16_t code = 0;
        uint16_t value = 0;
    };

    CNotificationQueue queue;
    std::vector<SentContainer> sent;
    std::vector<Signal> signals; ///< one per sent container
    std::vector<std::string> names; ///< the names of the GenericChange messages sent
    bool sendResult = true;
    QVNS::DeviceID own{1, 1, 0x0777, 0};
    uint32_t groupMask = 0;
    QVG::CTransportAddress ksrAddress;
    std::vector<QVNS::DeviceID> silent;
    std::vector<QVNS::IRemoteDevice*> declared;
    bool learning = false;
};

/** A proxy host and collection of their own, for a proxy made outside a core. */
struct StandaloneProxyParts
{
    explicit StandaloneProxyParts(IMOXIObjectCore* core) : host(*core), collection(host) {}
    FakeRemoteDeviceHost host;
    CRemoteDeviceCollection collection;
};

} // namespace test
} // namespace QVMOXI
