#pragma once

#include "host/devices/DropLog.h"
#include "host/devices/Input.h"
#include "host/devices/Lists.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/Pipe.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessage.h"
#include "host/messages/InternalControlPayloads.h"
#include "tests/host/core/CoreTestSupport.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace QVMOXI
{
namespace test
{

/** A connected core on a driven clock and fake link, holding its lock, with
    one local device whose endpoints the tests drive. What the endpoints
    send leaves through the port and is read back from the link. */
class LocalEndpointFixture : public CoreFixture
{
  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        core->Lock();
        device = CLocalDevice::Create(core->GetDeviceManager(), 1, 0x77, 0, 1, 0, 0, "Dev");
        ASSERT_NE(device, nullptr);
        mark = link.sent.size();
        ResetDroppedMessageLog();
    }
    void TearDown() override
    {
        if (device != nullptr)
            device->Release();
        if (core != nullptr)
            core->Unlock();
        CoreFixture::TearDown();
    }

    /** The containers sent since the last call. */
    std::vector<SentContainer> Sent()
    {
        std::vector<SentContainer> sent;
        for (; mark < link.sent.size(); ++mark)
        {
            QVG::CQVContainerMessage container;
            EXPECT_TRUE(link.ParseSent(mark, container));
            sent.push_back(Record(container));
        }
        return sent;
    }

    /** An internal-control message from source as the decoder would hand it over. */
    CAppInternalControlMessage* Control(uint8_t subCode, const QVNS::Endpoint& source, bool returnDirection = false)
    {
        auto* message = new CAppInternalControlMessage(core, returnDirection, subCode);
        message->SetSource(source);
        return message;
    }
    /** A Hello from source: the received payload bytes after the head (none: a short Hello). */
    CAppInternalControlMessage* Hello(const QVNS::Endpoint& source, const Bytes& rest)
    {
        CAppInternalControlMessage* hello =
            AppIntCtrlMsgPayload_Hello::FromBytes(core, rest.data(), rest.data() + rest.size());
        hello->SetSource(source);
        return hello;
    }

    /** A container from source to the device's object id holding the messages. */
    void Fill(QVG::CQVContainerMessage& container, const QVNS::Endpoint& source, uint16_t objectID,
              const std::vector<CBaseAppMessage*>& messages)
    {
        container.SetFlags(0x3784);
        container.SetSource(source);
        ASSERT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
        ASSERT_EQ(container.AddDestination(QVNS::Endpoint(device->GetIdentity(), objectID)), QVNS::kResultDone);
        for (CBaseAppMessage* message : messages)
        {
            uint16_t size = 0;
            ASSERT_TRUE(message->AppendToContainer(container, size));
            message->Release();
        }
    }

    CBaseLocalDevice* device = nullptr;
    size_t mark = 0;
    const QVNS::Endpoint remoteA{14, 5, 0x100, 0, 3};
    const QVNS::Endpoint remoteB{14, 5, 0x200, 0, 1};
};

} // namespace test
} // namespace QVMOXI
