// A peer on the network asks the model's device to add, remove and clear
// destinations of its outputs: the five outputs, locked against the
// network, keep their connections to the recorder, while an unlocked output
// of another device of the same host takes the same kind of request.

#include "tests/app/model/integration/ModelIntegrationFixture.h"

#include "host/core/ObjectRef.h"
#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IRemoteDevice.h"
#include "host/devices/RemoteDevice.h"

#include <array>
#include <string>
#include <vector>

namespace
{

using namespace ModelIntegration;

using RemoteRef = QVNS::ObjectRef<QVNS::IRemoteDevice>;
constexpr uint8_t kSent = QVMOXI::CRemoteDevice::kSent;

/** The devices the peer host was told of. The list is guarded by the
    peer's core lock, which its callbacks hold already: no lock of the
    test's own is taken inside a core lock or around one. */
class DeclaredDevices final : public QVNS::IMOXI_NotificationHandler
{
  public:
    void OnMOXI_Notification(QVNS::IMOXI*, uint32_t, const QVNS::Endpoint&) override {}
    void OnMOXI_DeviceDeclaration(QVNS::IMOXI*, uint32_t, QVNS::IRemoteDevice* device) override
    {
        if (device != nullptr)
            devices_.push_back(RemoteRef::Share(device));
    }
    /** A new reference to the first device that passes check, or an empty
        one; check runs outside the peer's lock. */
    template <class Check> RemoteRef Find(QVNS::IMOXI& peer, Check check)
    {
        std::vector<RemoteRef> copies;
        peer.Lock();
        for (const RemoteRef& device : devices_)
            copies.push_back(RemoteRef::Share(device.Get()));
        peer.Unlock();
        for (RemoteRef& device : copies)
            if (check(*device.Get()))
                return std::move(device);
        return RemoteRef();
    }
    /** Drops every reference (while the peer still stands). */
    void Clear(QVNS::IMOXI& peer)
    {
        std::vector<RemoteRef> gone;
        peer.Lock();
        gone.swap(devices_);
        peer.Unlock();
    }

  private:
    std::vector<RemoteRef> devices_;
};

class PeerRequestTest : public ModelWithRecorderTest
{
  protected:
    void SetUp() override
    {
        ModelWithRecorderTest::SetUp();
        const std::vector<uint16_t> ports = manager.GetDiscoveryPorts();
        // The model's host gets a second device whose output is open to the network.
        factory = [this, ports]
        {
            QVNS::IMOXI* host = QVMOXI::CreateMOXI(LoopbackSettings(ports, adapters));
            if (host == nullptr)
                return host;
            if (QVNS::ILocalDevice* device =
                    host->CreateLocalDevice(9, 0x77, false, false, 0x06800000, "Open"))
                openOutput = device->GetBaseLocalDevice()->CreateOutput(0x04000000, "Out", QVNS::SectionID());
            return host;
        };
        peer = QVMOXI::CreateMOXI(LoopbackSettings(ports, peerAdapters));
        ASSERT_NE(peer, nullptr);
        peer->SetDeclarationFilter(false, true);
        peer->AddNotificationHandler(&declared);
        static_cast<void>(peer->Start()); // 4 until discovery found the manager
    }
    void TearDown() override
    {
        ModelWithRecorderTest::TearDown();
        if (peer != nullptr)
        {
            peer->RemoveNotificationHandler(&declared);
            declared.Clear(*peer);
            peer->Release();
        }
    }
    /** The peer's proxy of the model's host's device of that name. */
    RemoteRef PeerProxyOf(const std::string& name)
    {
        return declared.Find(*peer, [&](QVNS::IRemoteDevice& device)
                             { return LocalNameOf(device.GetDeviceID()) == name; });
    }
    /** The name of the model's host's local device of that identity ("" for none). */
    std::string LocalNameOf(const QVNS::DeviceID& identity)
    {
        QVNS::IBaseLocalDevice* device = model.GetHost()->FindLocalDevice(&identity);
        const QVNS::UTF8String name = device != nullptr ? device->GetName() : QVNS::UTF8String();
        return name.GetText() != nullptr ? name.GetText() : "";
    }

    QVGTest::FixedAdapterSource peerAdapters;
    QVNS::IMOXI* peer = nullptr;
    DeclaredDevices declared;
    QVNS::IOutput* openOutput = nullptr; // owned by the model's host
};

TEST_F(PeerRequestTest, APeersDestinationRequestsLeaveTheFiveOutputsAlone)
{
    SelectTheRecorder();
    ASSERT_NE(openOutput, nullptr);
    RemoteRef remote;
    RemoteRef open;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            remote = PeerProxyOf("Morvikon Remote");
            open = PeerProxyOf("Open");
            return remote && open;
        }))
        << manager.GetLog();
    const QVNS::DeviceID modelID = remote.Get()->GetDeviceID();
    QVNS::IBaseLocalDevice* device = model.GetHost()->FindLocalDevice(&modelID);
    ASSERT_NE(device, nullptr);
    const QVNS::DeviceID recorderID = entry->GetDeviceID();
    const QVNS::Endpoint stranger(QVNS::DeviceID(14, 9, 0x99, 0), 3);

    const QVNS::Endpoint meters(recorderID, 1);
    EXPECT_EQ(remote.Get()->AddDestination(0, &stranger), kSent);
    EXPECT_EQ(remote.Get()->RemoveDestination(1, &meters), kSent);
    EXPECT_EQ(remote.Get()->ClearDestinations(2), kSent);
    EXPECT_EQ(remote.Get()->ClearAllDestinations(false), kSent);
    // The same link carries the open device's request after these: once it
    // took it, the model's host has handled every request before it.
    EXPECT_EQ(open.Get()->AddDestination(0, &stranger), kSent);
    ASSERT_TRUE(PumpUntil([&] { return openOutput->GetDestinationCount() == 1; }, 10s));

    for (uint16_t n = 0; n < 5; ++n)
    {
        SCOPED_TRACE(n);
        QVNS::IOutput* output = device->GetOutput(n);
        ASSERT_NE(output, nullptr);
        ASSERT_EQ(output->GetDestinationCount(), 1);
        EXPECT_EQ(output->GetDestination(0), QVNS::Endpoint(recorderID, n));
    }
    EXPECT_EQ(model.GetInputNumbers(), (std::array<uint16_t, 5>{0, 1, 2, 3, 4}));
    model.SendTransportKey(4);
    EXPECT_TRUE(PumpUntil([&] { return recorder.Logged("0xD000, selector, 4"); }, 5s)) << recorder.Log();
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

} // namespace
