// Messages per second on one core:
//  (a) creating, filling, appending and serialising selector, modifier and
//      text messages, one container per message as an output sends them;
//  (b) decoding a received container of modifier, selector and text value
//      reports (container parse and the internal-control decoder).
// The goal is 100,000 per second. Run: build/bench/bench_app_messages [count]

#include "bench/ValueReports.h"
#include "host/core/ObjectRef.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessage.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "tests/host/core/FakeObjectCore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{

using Clock = std::chrono::steady_clock;

// Serves both directions: the destination of the sent containers and the source of the received
// reports.
const QVNS::Endpoint kRecorderInput(14, 1, 0x00010203, 0, 2);

/** One container per message: header, destination, the message, serialised. */
bool SendOne(QVG::CQVContainerMessage& container, const QVMOXI::CBaseAppMessage& message)
{
    // The caller passes the same container for every step, so each message starts from a reset one
    // and sets flags, mask and destination again. That set-up is part of the measured cost.
    container.Reset();
    container.SetFlags(0x3784);
    container.SetGroupMask(1);
    if (container.SetDestinationEndpoint(kRecorderInput) != QVNS::kResultDone)
        return false;
    uint16_t size = 0;
    // Serialising runs only after a successful append. The blob is tested and dropped, so nothing
    // is sent; `size` is there because the call needs it.
    return message.AppendToContainer(container, size) && static_cast<bool>(container.Serialize());
}

bool Selector(QVMOXI::IMOXIObjectCore& core, QVG::CQVContainerMessage& container, uint32_t i)
{
    // The reference is local to the step, so creating the message and letting go of it are both
    // timed.
    auto message = QVNS::ObjectRef<QVMOXI::CAppSelectorMessage>::Adopt(QVMOXI::CreateSelectorMessage(&core));
    if (!message)
        return false;
    message->SetID(0xD000);
    // Cycles through 0 to 7, so successive messages differ.
    message->SetValue(static_cast<uint16_t>(i & 7));
    message->SetValueType(0);
    return SendOne(container, *message);
}

bool Modifier(QVMOXI::IMOXIObjectCore& core, QVG::CQVContainerMessage& container, uint32_t i)
{
    auto message = QVNS::ObjectRef<QVMOXI::CAppModifierMessage>::Adopt(QVMOXI::CreateModifierMessage(&core));
    if (!message)
        return false;
    message->SetID(0xD100);
    // Stays within 1 to 24: step 23 gives 24 and step 24 gives 1 again.
    message->SetIndex(static_cast<uint16_t>(1 + i % 24));
    // Keeps the low 16 bits, so step 65536 sends 0 again.
    message->SetShortValue(static_cast<uint16_t>(i));
    message->SetValueType(0);
    return SendOne(container, *message);
}

// The text is the same in each step; the unused number keeps the signature in line with the other
// two senders.
bool Text(QVMOXI::IMOXIObjectCore& core, QVG::CQVContainerMessage& container, uint32_t /*i*/)
{
    auto message = QVNS::ObjectRef<QVMOXI::CAppTextMessage>::Adopt(QVMOXI::CreateTextMessage(&core));
    if (!message)
        return false;
    message->SetID(0xB210);
    message->SetText("192.168.0.20");
    return SendOne(container, *message);
}

// Times `count` calls of `step` as one span and returns calls per second, 300,000 calls in 1.5 s
// giving 200,000. A failing step ends the whole program with exit code 1, so a returned rate
// covers successful steps only.
double Run(const char* name, uint32_t count, const std::function<bool(uint32_t)>& step)
{
    const Clock::time_point start = Clock::now();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!step(i))
        {
            std::printf("%s: step %u failed\n", name, i);
            std::exit(1);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = count / seconds;
    std::printf("%-40s %10.0f per second (%u in %.3f s)\n", name, rate, count, seconds);
    return rate;
}

/** A serialised container of value reports 193, 194 and 195, repeated. */
QVG::BlobRef ReportContainer(QVMOXI::IMOXIObjectCore& core, uint16_t& reports)
{
    QVG::CQVContainerMessage container;
    container.SetFlags(0x3744);
    container.SetSource(kRecorderInput);
    // The count handed back is what DecodeReports expects and what main uses to turn containers
    // into messages.
    reports = Bench::AppendValueReports(core, container, 10);
    return container.Serialize();
}

bool DecodeReports(QVMOXI::IMOXIObjectCore& core, const QVG::BlobRef& blob, uint16_t expected)
{
    // A new container for each call, so the parse starts from nothing every time and its
    // construction is timed too.
    QVG::CQVContainerMessage container;
    // The header is parsed first; the messages are tried only when that succeeds.
    if (!container.ParseHeader(blob) || !container.ParseMessages())
        return false;
    uint16_t decoded = 0;
    for (const QVG::CQVMessage_Generic* m = container.GetMessages().GetFirst(); m != nullptr; m = m->GetNext())
    {
        // The cast is not checked at run time: it relies on each message in the blob being an APP
        // one.
        const auto* app = static_cast<const QVG::CQVMessage_APP_Generic*>(m);
        auto message = QVNS::ObjectRef<QVMOXI::CAppInternalControlMessage>::Adopt(
            QVMOXI::DecodeInternalControlPayload(&core, app->GetBody(), app->GetBody() + app->GetBodyLength(),
                                                 app->IsReturnDirection(), app->IsFlowControlled()));
        if (!message)
            return false;
        message->SetSource(container.GetSource());
        ++decoded;
    }
    // A parse that yields fewer or more messages than were appended fails the step, so it cannot
    // pass for a fast run.
    return decoded == expected;
}

} // namespace

int main(int argc, char** argv)
{
    const uint32_t count = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 300000;
    QVMOXI::test::FakeObjectCore core;
    // Shared by the three sending runs, which works because SendOne resets it before each message.
    QVG::CQVContainerMessage container;
    const double selector = Run("selector: create, fill, append, serialise", count,
                                [&](uint32_t i) { return Selector(core, container, i); });
    const double modifier = Run("modifier: create, fill, append, serialise", count,
                                [&](uint32_t i) { return Modifier(core, container, i); });
    const double text = Run("text: create, fill, append, serialise", count,
                            [&](uint32_t i) { return Text(core, container, i); });
    uint16_t reports = 0;
    const QVG::BlobRef blob = ReportContainer(core, reports);
    // One step decodes a whole container, so the steps are divided by `reports` and the rate
    // multiplied by it. With 30 reports, 300,000 messages take 10,000 steps, and 5,000 containers
    // per second count as 150,000 messages.
    const double decode = Run("reports 193/194/195: parse and decode", count / reports,
                              [&](uint32_t) { return DecodeReports(core, blob, reports); }) * reports;
    std::printf("%-40s %10.0f per second\n", "  = value reports", decode);
    // All four rates have to reach the goal. The result is only printed: the exit code is 0 either
    // way.
    const bool met = selector >= 100000 && modifier >= 100000 && text >= 100000 && decode >= 100000;
    std::printf("goal 100,000 per second: %s\n", met ? "met" : "NOT met");
    return 0;
}
