// Value reports per second on one core along the received path of a host:
// containers of modifier, selector and text value reports (sub-codes 193,
// 194, 195) from a recorder's input, taken from the link by the protocol
// step's Poll, dispatched by the port to the local device, decoded and
// handed by the output to its notification handler, which counts them.
// The host has no threads of its own here: the program runs its steps on a
// driven clock, as many containers per step as the port polls. No network.
// The goal is 100,000 reports per second.
//
// Run: build/bench/received_reports_bench [--containers N]

#include "bench/BenchOptions.h"
#include "bench/ValueReports.h"
#include "host/core/MOXICore.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "net/platform/Clock.h"
#include "net/platform/MachineIdentifier.h"
#include "net/platform/ManualClockSource.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/LMMessages.h"
#include "tests/host/core/FakeMessageLink.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

using Clock = std::chrono::steady_clock;

const QVNS::Endpoint kRecorderInput(14, 1, 0x00010203, 0, 2);
constexpr uint16_t kRounds = 10; // three reports each per container

/** A host core whose steps the program runs; its transport counts as connected. */
class BenchCore final : public QVMOXI::CMOXICore
{
  public:
    BenchCore() noexcept : CMOXICore(nullptr) {}
    void RestartKSRSearch() noexcept override {}
    bool IsTransportConnected() noexcept override { return true; }

  protected:
    bool StartProtocolThread() noexcept override { return true; }
    bool StartTimerThread() noexcept override { return true; }
};

/** Counts what reaches the output's handler. */
class ReportCounter final : public QVNS::IOutput_NotificationHandler
{
  public:
    void OnModifierValue(QVNS::IOutput*, const QVNS::Endpoint*, const QVNS::ParameterID*, const QVNS::Value*,
                         const char*, uint16_t) override
    {
        ++reports;
    }
    void OnSelectorValue(QVNS::IOutput*, const QVNS::Endpoint*, const QVNS::ParameterID*, uint16_t,
                         const char*, uint16_t, uint16_t) override
    {
        ++reports;
    }
    void OnTextValue(QVNS::IOutput*, const QVNS::Endpoint*, const QVNS::ParameterID*, const char*,
                     uint16_t) override
    {
        ++reports;
    }
    uint64_t reports = 0;
};

/** Start, link open, the identity granted: true when the core is connected. */
bool Connect(BenchCore& core, QVMOXI::test::FakeMessageLink& link, QVG::CManualClockSource& clock)
{
    if (core.Start() != QVMOXI::CMOXICore::kStartDone)
        return false;
    clock.AdvanceMilliseconds(1);
    core.OnThreadTimeout(); // opens the link and asks for the identity
    for (size_t i = link.sent.size(); i-- > 0;)
    {
        QVG::CQVContainerMessage sent;
        if (!link.ParseSent(i, sent))
            continue;
        const auto* request = dynamic_cast<const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionRequest*>(
            sent.GetMessages().GetFirst());
        if (request == nullptr)
            continue;
        QVG::CQVContainerMessage reply;
        reply.SetFlags(QVG::kFlagsLMToManager);
        const QVNS::DeviceID own = request->GetDevice();
        if (reply.AppendMessage(std::make_unique<QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply>(
                own, own, QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusTakeIdentity)) ==
            nullptr)
            return false;
        link.Deliver(reply);
        core.OnThreadEvent();
        break;
    }
    return core.IsConnected();
}

/** A serialised container from the recorder's input to output of reports
    193, 194 and 195 (kRounds of each). */
QVG::BlobRef ReportContainer(QVMOXI::CMOXICore& core, const QVNS::Endpoint& output)
{
    QVG::CQVContainerMessage container;
    container.SetFlags(0x37C4);
    container.SetSource(kRecorderInput);
    if (container.SetDestinationEndpoint(output) != QVNS::kResultDone)
        return QVG::BlobRef();
    if (Bench::AppendValueReports(core, container, kRounds) != kRounds * 3)
        return QVG::BlobRef();
    return container.Serialize();
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long containers = 0;
    int exitCode = 0;
    if (!Bench::ParseNumberOption(argc, argv, "received_reports_bench", "--containers", 100000, 10000000,
                                  containers, exitCode))
        return exitCode;
    setenv(QVG::kMachineIDFolderVariable, "/tmp", 0);
    QVG::CManualClockSource clock;
    QVG::CScopedClockSource scopedClock{clock};
    clock.SetMilliseconds(100000);
    QVMOXI::test::FakeMessageLink link;
    auto* core = new BenchCore();
    core->AttachLink(&link);
    ReportCounter counter;
    int result = 1;
    if (core->Initialize() && Connect(*core, link, clock))
    {
        QVNS::ILocalDevice* device = core->CreateLocalDevice(1, 0x55, false, false, 0, "Remote");
        QVNS::IOutput* output =
            device != nullptr ? device->CreateOutput(0x05000000, "Status", QVNS::SectionID()) : nullptr;
        const QVG::BlobRef blob = output != nullptr && output->AddDestination(kRecorderInput) == 0
                                      ? ReportContainer(*core, output->GetBaseOutput()->GetEndpoint())
                                      : QVG::BlobRef();
        if (blob)
        {
            output->AddNotificationHandler(&counter);
            const Clock::time_point start = Clock::now();
            for (unsigned long sent = 0; sent < containers;)
            {
                for (int i = 0; i < 16 && sent < containers; ++i, ++sent)
                    link.received.push_back(blob);
                core->OnThreadEvent(); // Poll, dispatch, decode, handler
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            output->RemoveNotificationHandler(&counter);
            const uint64_t expected = static_cast<uint64_t>(containers) * kRounds * 3;
            const double rate = static_cast<double>(counter.reports) / seconds;
            std::printf("containers %lu reports %llu/%llu in %.3f s: %.0f reports per second\n", containers,
                        static_cast<unsigned long long>(counter.reports),
                        static_cast<unsigned long long>(expected), seconds, rate);
            std::printf("goal 100,000 per second: %s\n", rate >= 100000 ? "met" : "NOT met");
            result = counter.reports == expected ? 0 : 1;
        }
        else
        {
            std::printf("the local device, output or report container could not be made\n");
        }
    }
    else
    {
        std::printf("the host could not be connected\n");
    }
    core->Release();
    return result;
}
