// Two recorders of one synchronisation group on loopback: the device list
// shows the master, the missing slave's placeholder and the slave, and a
// selection reaches the chosen recorder only.

#include "tests/app/model/integration/ModelIntegrationFixture.h"

#include <string>

namespace
{

using namespace ModelIntegration;

class SyncGroupTest : public ModelWithRecorderTest
{
  protected:
    SyncGroupTest() : ModelWithRecorderTest(Member(0x61, "Main", "4/0/2")) {}

    static RecorderStandIn::ProgramOptions Member(uint32_t number, const char* name, const char* sync)
    {
        RecorderStandIn::ProgramOptions options = RecorderOptions();
        options.number = number;
        options.name = name;
        options.syncStatus = sync;
        return options;
    }
    /** A placeholder by its name, a recorder by its device number. */
    static std::string NameOf(const MorvikDevice& device)
    {
        if (device.GetRemoteDevice() != nullptr)
            return "recorder " + std::to_string(device.GetDeviceID().device);
        const QVNS::UTF8String name = device.GetDisplayName();
        return name.GetText() != nullptr ? name.GetText() : "";
    }
    /** The visible list as "name role group/slave" lines. */
    std::string Listing()
    {
        std::string lines;
        for (int i = 0; i < model.deviceList.GetNumDevices(); ++i)
            if (const MorvikDevice::Ptr device = model.deviceList.GetDevice(i))
                lines += NameOf(*device) + " " + std::to_string(device->GetSyncRole()) + " " +
                         std::to_string(device->GetSyncGroup()) + "/" +
                         std::to_string(device->GetSlaveNumber()) + "\n";
        return lines;
    }

    QVGTest::FixedAdapterSource slaveAdapters;
    RecorderRunner slave{manager.GetDiscoveryPorts(), Member(0x62, "Backup", "4/2/2"),
                         LoopbackSettings(manager.GetDiscoveryPorts(), slaveAdapters)};
};

TEST_F(SyncGroupTest, TheGroupIsListedInOrderWithThePlaceholderOfItsMissingSlave)
{
    ASSERT_TRUE(slave.IsOpen()) << slave.Log();
    StartAndFind(2);
    const std::string expected = "recorder 97 1 4/0\n" // "Main", 0x61
                                 "Unknown Slave 1 2 4/1\n"
                                 "recorder 98 2 4/2\n"; // "Backup", 0x62
    EXPECT_TRUE(PumpUntil([&] { return Listing() == expected; })) << Listing() << slave.Log();
    for (int i = 0; i < model.deviceList.GetNumDevices(); ++i)
    {
        const MorvikDevice::Ptr device = model.deviceList.GetDevice(i);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->IsGroupPresent()) << NameOf(*device);
        EXPECT_EQ(device->GetSlaveCount(), 2) << NameOf(*device);
    }

    // The slave, selected, takes the commands; the master hears none.
    const MorvikDevice::Ptr backup = model.deviceList.GetDevice(2);
    ASSERT_NE(backup, nullptr);
    ASSERT_NE(backup->GetRemoteDevice(), nullptr);
    model.SelectDevice(backup);
    ASSERT_TRUE(PumpUntil([&] { return model.IsConnected() && model.IsSelectionSettled(); }));
    model.SendTransportKey(4);
    EXPECT_TRUE(PumpUntil([&] { return slave.Logged("0xD000, selector, 4"); }, 5s)) << slave.Log();
    EXPECT_TRUE(
        PumpUntil([&] { return Read([](const MorvikState& s) { return s.transportState == 4; }); }, 5s));
    EXPECT_FALSE(recorder.Logged("0xD000")) << recorder.Log();
    EXPECT_FALSE(slave.Logged("rejected")) << slave.Log();
}

} // namespace
