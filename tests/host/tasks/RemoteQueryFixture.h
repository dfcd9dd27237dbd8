#pragma once

// A connected core on a driven clock with a fake link and one declared
// remote device: what the proxy's questions send and how their answers come back.

#include "host/devices/RemoteDevice.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMDeviceInfoMessages.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{

/** A text for a C string that may be null. */
inline std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

/** The core connected, a declared proxy of recorder, and the steps and
    deliveries the questions' tests share. */
class RemoteQueryFixture : public CoreFixture
{
  public:
    using Reply = QVG::CQVMessage_SM_GetDeviceInfoReply;

  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        RemoteDeviceDeclaration declaration;
        declaration.identity = recorder;
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        proxy = QVNS::ObjectRef<CRemoteDevice>::Adopt(
            core->GetRemoteDevices().NewDeclaredRemoteDevice(declaration));
        ASSERT_TRUE(proxy);
    }
    void TearDown() override
    {
        proxy.Reset();
        CoreFixture::TearDown();
    }
    /** Steps every 10 ms; the device stays present (as if it answered every keepalive). */
    void StepFor(uint32_t milliseconds)
    {
        for (uint32_t t = 0; t < milliseconds; t += 10)
        {
            Advance(10);
            TimeoutStep();
            QVG::CNamedMutexLock lock(core->GetCoreLock());
            proxy->SetMissedServiceCount(0);
        }
        core->ProcessPendingNotifications();
    }
    /** The device-information requests sent so far. */
    std::vector<QVG::CQVMessage_SM_GetDeviceInfoRequest> Requests()
    {
        std::vector<QVG::CQVMessage_SM_GetDeviceInfoRequest> requests;
        for (size_t i = 0; i < link.sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            if (const auto* r = dynamic_cast<const QVG::CQVMessage_SM_GetDeviceInfoRequest*>(
                    container.GetMessages().GetFirst()))
            {
                requests.emplace_back(r->GetTransactionID(), r->GetRequester(), r->GetInfoCode(),
                                      r->GetArgument1(), r->GetArgument2(), r->GetArgument3(),
                                      r->GetArgument4(), r->GetSectionID(), r->GetParameterID());
            }
        }
        return requests;
    }
    uint16_t LastTID() { return Requests().back().GetTransactionID(); }
    /** A reply to tid from source, filled by fill, delivered and dispatched. */
    void Answer(uint16_t tid, const std::function<void(Reply&)>& fill, const QVNS::DeviceID* source = nullptr)
    {
        QVG::CQVContainerMessage container;
        Reply* reply = QVG::AddSMGetDeviceInfoReply(
            container, tid, QVNS::Endpoint(source ? *source : recorder, 0), core->GetOwnDeviceID());
        ASSERT_NE(reply, nullptr);
        fill(*reply);
        link.Deliver(container);
        EventStep();
        core->ProcessPendingNotifications();
    }
    /** Delivers message in a container from source (the recorder by default). */
    template <class Message>
    void Deliver(std::unique_ptr<Message> message, const QVNS::DeviceID* source = nullptr)
    {
        QVG::CQVContainerMessage container;
        container.SetFlags(QVG::kFlagsSMToDevice);
        container.SetSourceDevice(source != nullptr ? *source : recorder);
        ASSERT_NE(container.AppendMessage(std::move(message)), nullptr);
        link.Deliver(container);
        EventStep();
    }
    /** The TID of the last sent container's first message of type Message. */
    template <class Message> uint16_t LastSentTID()
    {
        for (size_t i = link.sent.size(); i-- > 0;)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            if (const auto* m = dynamic_cast<const Message*>(container.GetMessages().GetFirst()))
                return m->GetTransactionID();
        }
        return 0;
    }
    const QVNS::DeviceID recorder{14, 1, 0x77, 0};
    QVNS::ObjectRef<CRemoteDevice> proxy;
};

} // namespace test
} // namespace QVMOXI
