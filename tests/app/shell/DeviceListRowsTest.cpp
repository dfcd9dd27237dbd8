/*
 * Checks which rows the device panel shows for a device list fed by a fake host, and that those
 * rows give back the list entries they refer to. Declare and Discard play the host's part by
 * calling the list's callbacks, and Refresh then makes the panel rebuild its rows from the list.
 * The list has to be stopped while the fake host and its devices still exist, which the fixture's
 * destructor sees to.
 */
#include "tests/app/model/FakeHost.h"
#include "tests/app/shell/ShellTestSupport.h"

namespace
{

using modeltest::FakeHost;
using modeltest::FakeRemoteDevice;
using modeltest::FakeRequest;

/** The main component over a device list on a fake host: recorders declared
    and their sync status answered as the host would. */
class DeviceListRowsTest : public MainComponentTest
{
  protected:
    DeviceListRowsTest() { model.deviceList.SetHost(&host); }
    ~DeviceListRowsTest() override
    {
        // The host and the devices are members of this class and so are destroyed before the
        // inherited model. Stopping first keeps the list from holding a host that is gone.
        StopList();
        main.reset();
    }

    FakeRemoteDevice& Declare(const std::string& name, const char* status)
    {
        // Numbers start at 1 and do not repeat, because a discarded device stays in the vector.
        const auto n = static_cast<uint32_t>(devices.size() + 1);
        devices.push_back(std::make_unique<FakeRemoteDevice>(host, QVNS::DeviceID(14, 1, n, 0), name));
        auto& device = *devices.back();
        {
            const std::lock_guard<std::recursive_mutex> lock(host.mutex);
            model.deviceList.OnMOXI_DeviceDeclaration(&host, 0, &device);
        }
        // The last pending property request for this device wins. With none pending, the status
        // goes unanswered.
        FakeRequest* newest = nullptr;
        for (FakeRequest* request : host.Pending(FakeRequest::Kind::Property))
            if (request->device == &device)
                newest = request;
        if (newest != nullptr)
        {
            host.AnswerProperty(*newest, 129, status);
            newest->cancelled = true;
        }
        return device;
    }

    // Only marks the device absent and tells the list. The object itself stays in the vector, so
    // references returned by Declare remain valid.
    void Discard(FakeRemoteDevice& device)
    {
        device.present = false;
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        model.deviceList.OnMOXI_DeviceDiscarded(&host, device.id, 0);
    }

    void StopList()
    {
        const std::lock_guard<std::recursive_mutex> lock(host.mutex);
        model.deviceList.Stop();
    }

    FakeHost host;
    std::vector<std::unique_ptr<FakeRemoteDevice>> devices;
};

TEST_F(DeviceListRowsTest, PresentRecordersAndGroupPlaceholdersGetRowsAbsentOnesNone)
{
    auto& master = Declare("M1", "3/0/2");
    Declare("S1", "3/1/2"); // slave 2 is missing: a placeholder stands for it
    auto& gone = Declare("Gone", "0/0/0");
    Discard(gone);
    model.deviceList.Refresh(); // tells the panel, which rebuilds its rows
    auto& panel = main->GetDevicePanel();
    ASSERT_EQ(panel.GetNumItems(), 4) << "M1, S1, Unknown Slave 2, Demo Mode; no row for Gone";
    EXPECT_EQ(panel.GetItem(0)->device->GetRemoteDevice(), &master);
    EXPECT_TRUE(panel.GetItem(2)->device->GetRemoteDevice() == nullptr) << "the placeholder";
    EXPECT_TRUE(panel.GetItem(3)->device == nullptr) << "Demo Mode last";
    // Slave rows, the placeholder's too (indented as slaves).
    for (int i : {1, 2})
        EXPECT_EQ(panel.GetItem(i)->device->GetSyncRole(), MorvikDevice::kSlave) << i;

    // A click on the placeholder selects nothing and leaves the list open.
    if (!panel.isVisible())
        main->ToggleDeviceSelection();
    panel.OnPushButton_Clicked(panel.GetItem(2));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(model.GetSelectedDevice() == nullptr);
    EXPECT_FALSE(model.IsDemoRunning());
}

TEST_F(DeviceListRowsTest, RowsHoldOneReferenceAndNoneAfterTheListStops)
{
    Declare("Studio", "0/0/0");
    model.deviceList.Refresh();
    auto entry = model.deviceList.GetDevice(0);
    ASSERT_TRUE(entry != nullptr);
    // The baseline counts this test's own reference as well as those held by the list and the
    // rows, so rebuilding must neither raise nor lower it.
    const int withRows = entry->getReferenceCount();
    for (int i = 0; i < 3; ++i)
        main->GetDevicePanel().RebuildItems();
    EXPECT_EQ(entry->getReferenceCount(), withRows) << "rebuilds give the references back";
    StopList(); // tells the panel, which rebuilds without the entry
    EXPECT_EQ(main->GetDevicePanel().GetNumItems(), 1);
    EXPECT_LT(entry->getReferenceCount(), withRows);
    // The local reference keeps the entry alive after the list and the panel have let go, which is
    // why its count can still be read here.
    EXPECT_EQ(entry->getReferenceCount(), 1) << "only this test's reference is left";
}

} // namespace
