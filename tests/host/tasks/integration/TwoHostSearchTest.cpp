// Two real hosts through the network-manager stand-in on 127.0.0.1: A finds
// B's own device by maker and model and walks on to the end, by the
// enumeration and by the filtered search.

#include "host/core/ComputerMOXI.h"
#include "host/core/MOXICore.h"
#include "host/core/MOXINotificationCodes.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceSearchTasks.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/host/tasks/integration/TwoHostFixture.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using namespace std::chrono_literals;
using TestSupport::StandInRunner;
using TestSupport::WaitUntil;

/** Results of one host's searches, from the protocol thread. */
class Results final : public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler
{
  public:
    struct Result
    {
        uint32_t status = 0;
        QVNS::DeviceID device;
        QVNS::ObjectRef<QVNS::IDeviceEnumerationContext> context;
    };
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync*, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext* context) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back({status, device != nullptr ? device->GetDeviceID() : QVNS::DeviceID(),
                            QVNS::ObjectRef<QVNS::IDeviceEnumerationContext>::Share(context)});
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_.size();
    }
    Result At(size_t index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Result copy;
        copy.status = results_.at(index).status;
        copy.device = results_.at(index).device;
        copy.context = QVNS::ObjectRef<QVNS::IDeviceEnumerationContext>::Share(results_.at(index).context.Get());
        return copy;
    }
    void Clear()
    {
        std::vector<Result> gone;
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(gone, results_);
    }

  private:
    std::mutex mutex_;
    std::vector<Result> results_;
};

/** The identities of the devices a host was told of, each with the number of
    quiet periods (network-stable notifications) the host had reported before. */
class Declarations final : public QVNS::IMOXI_NotificationHandler
{
  public:
    void OnMOXI_Notification(QVNS::IMOXI*, uint32_t code, const QVNS::Endpoint&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (code == QVNS::MNT_NetworkStable)
            ++quietPeriods_;
    }
    void OnMOXI_DeviceDeclaration(QVNS::IMOXI*, uint32_t, QVNS::IRemoteDevice* device) override
    {
        if (device == nullptr)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({device->GetDeviceID(), quietPeriods_});
    }
    void OnMOXI_DeviceDiscarded(QVNS::IMOXI*, const QVNS::DeviceID&, uint32_t) override {}
    /** Whether the host was told of identity and reported the network stable
        since: every manager's network-modified message that came with the
        declaration is behind it, so none ends a search that starts now. */
    bool QuietSince(const QVNS::DeviceID& identity)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto last = std::find_if(seen_.rbegin(), seen_.rend(),
                                       [&](const Seen& seen) { return seen.identity == identity; });
        return last != seen_.rend() && quietPeriods_ > last->quietPeriodsBefore;
    }

  private:
    struct Seen
    {
        QVNS::DeviceID identity;
        uint32_t quietPeriodsBefore = 0;
    };
    std::mutex mutex_;
    std::vector<Seen> seen_;
    uint32_t quietPeriods_ = 0;
};

class TwoHostSearchTest : public TwoHostFixture
{
  protected:
    static QVNS::DeviceID OwnDevice(QVNS::IMOXI* host)
    {
        CMOXICore& core = *host->GetCore();
        QVG::CNamedMutexLock lock(core.GetCoreLock());
        return core.GetOwnDeviceID();
    }
    void ReleaseHeld() override { results_.Clear(); } // the contexts go while their host still stands
    /** Waits for result index; false when it did not come. */
    bool Await(size_t index) { return WaitUntil([&] { return results_.Count() > index; }, 15s); }

    Results results_;
    Declarations declarations_; // outlives the hosts of each test
};

TEST_F(TwoHostSearchTest, AFindsBsDeviceByMakerAndModelAndWalksOnToTheEnd)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    ASSERT_TRUE(CreateHosts(standIn));
    hostA_->SetDeclarationFilter(false, true);
    hostA_->AddNotificationHandler(&declarations_);
    ASSERT_TRUE(StartHosts()) << standIn.GetLog();
    const QVNS::DeviceID ownA = OwnDevice(hostA_);
    const QVNS::DeviceID ownB = OwnDevice(hostB_);
    ASSERT_NE(ownA, ownB);

    // The enumeration: B's device (A's own of the same maker and model is left out), then the end.
    // The stand-in told A of B's device once it knew it: from then on it finds it. Each
    // declaration also brings A a network-modified message, which ends every task A runs
    // (a search then returns "failed"): the searches wait for the quiet period after it.
    ASSERT_TRUE(WaitUntil([&] { return declarations_.QuietSince(ownB); }, 20s)) << standIn.GetLog();
    ASSERT_NE(hostA_->RemoteDevice_Find(0x03, nullptr, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, ownB.maker,
                                       ownB.model, 0xFFFF, 0xFFFF, &results_, 1),
              nullptr);
    const size_t next = 0;
    ASSERT_TRUE(Await(next)) << standIn.GetLog();
    EXPECT_EQ(results_.At(next).status, QVNS::kAsyncStatusFound);
    Results::Result found = results_.At(next);
    EXPECT_EQ(found.device, ownB);
    ASSERT_TRUE(found.context);
    ASSERT_NE(hostA_->RemoteDevice_FindNext(found.context.Get(), &results_, 2), nullptr);
    ASSERT_TRUE(Await(next + 1)) << standIn.GetLog();
    EXPECT_EQ(results_.At(next + 1).status, QVNS::kAsyncStatusEnd);

    // The filtered search: the same device, then the end.
    QVG::DeviceSearchFilter filter;
    filter.mode = 0;
    filter.firstIdentity = QVNS::DeviceID(ownB.maker, ownB.model, 0xFFFFFFFF, 0xFFFF);
    filter.deviceClass = QVG::DeviceSearchFilter::kAnyClass;
    filter.maximumSubDevice = 0xFFFF;
    for (QVG::FilterMaskPair* pair : {&filter.aggregateFlags, &filter.aggregateInputFlags, &filter.aggregateOutputFlags,
                                      &filter.deviceFlags, &filter.inputFlags, &filter.outputFlags, &filter.typeFlags})
        pair->required = 0xFFFFFFFF;
    ASSERT_NE(hostA_->RemoteDevice_FindFiltered(&filter, &results_, 3), nullptr);
    ASSERT_TRUE(Await(next + 2)) << standIn.GetLog();
    found = results_.At(next + 2);
    EXPECT_EQ(found.status, QVNS::kAsyncStatusFound);
    EXPECT_EQ(found.device, ownB);
    ASSERT_TRUE(found.context);
    ASSERT_NE(hostA_->RemoteDevice_FindNext(found.context.Get(), &results_, 4), nullptr);
    ASSERT_TRUE(Await(next + 3)) << standIn.GetLog();
    EXPECT_EQ(results_.At(next + 3).status, QVNS::kAsyncStatusEnd);
    hostA_->RemoveNotificationHandler(&declarations_);
}

} // namespace
} // namespace test
} // namespace QVMOXI
