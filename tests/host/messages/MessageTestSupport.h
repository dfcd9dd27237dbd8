#pragma once

#include "host/messages/AppMessage.h"
#include "host/messages/IAppMessageHost.h"
#include "tests/host/core/FakeObjectCore.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{

using Bytes = std::vector<uint8_t>;

/** The little-endian bytes of 16-bit values, in order. */
inline Bytes Words(std::initializer_list<uint16_t> words)
{
    Bytes bytes;
    for (uint16_t word : words)
    {
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

/** Bytes from a hex text ("00 d0 1f"); blanks are ignored. */
inline Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text)
    {
        if (c == ' ')
            continue;
        digits += c;
        if (digits.size() == 2)
        {
            bytes.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return bytes;
}

/** What one appended APP message looked like. */
struct AppendedMessage
{
    uint32_t code = 0;
    Bytes body;
};

/** The last APP message of a container (code and body), or an empty record. */
inline AppendedMessage LastAppMessage(const QVG::CQVContainerMessage& container)
{
    AppendedMessage result;
    for (const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = message->GetNext())
    {
        const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(message);
        if (app == nullptr)
            continue;
        result.code = app->GetCode();
        result.body.assign(app->GetBody(), app->GetBody() + app->GetBodyLength());
    }
    return result;
}

/** A container with a header set, so that messages can be appended. */
inline void PrepareContainer(QVG::CQVContainerMessage& container, uint16_t flags = 0x3784)
{
    container.Reset();
    container.SetFlags(flags);
}

/** Appends message to a fresh container and gives the APP message it became. */
inline AppendedMessage Append(const CBaseAppMessage& message)
{
    QVG::CQVContainerMessage container;
    PrepareContainer(container);
    uint16_t size = 0;
    EXPECT_TRUE(message.AppendToContainer(container, size));
    AppendedMessage appended = LastAppMessage(container);
    EXPECT_EQ(size, appended.body.size());
    return appended;
}

/** A sent container as the port would have seen it. */
struct SentContainer
{
    uint16_t flags = 0;
    uint32_t groupMask = 0;
    QVNS::Endpoint source;
    std::vector<QVNS::Endpoint> destinations;
    std::vector<uint32_t> codes;     ///< every message's code
    std::vector<Bytes> bodies;       ///< APP bodies in order
    std::vector<uint16_t> replyValues; ///< APP reply values in order
};

/** Records what a container holds. */
inline SentContainer Record(const QVG::CQVContainerMessage& container)
{
    SentContainer sent;
    sent.flags = container.GetFlags();
    sent.groupMask = container.GetGroupMask();
    sent.source = container.GetSource();
    for (uint16_t i = 0; i < container.GetDestinations().GetCount(); ++i)
        sent.destinations.push_back(container.GetDestinations().GetAt(i));
    for (const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = message->GetNext())
    {
        sent.codes.push_back(message->GetCode());
        if (const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(message))
            sent.bodies.emplace_back(app->GetBody(), app->GetBody() + app->GetBodyLength());
        if (const auto* reply = dynamic_cast<const QVG::CQVMessage_APP_Generic_Reply*>(message))
        {
            sent.bodies.emplace_back(reply->GetBody(), reply->GetBody() + reply->GetBodyLength());
            sent.replyValues.push_back(reply->GetValue());
        }
    }
    return sent;
}

/** The host as the message layer sees it: flow control answers a set
    result (appending for the two "appended" answers), warnings and sent
    containers are recorded. */
class FakeMessageHost : public IAppMessageHost
{
  public:
    IMOXIObjectCore* GetObjectCore() noexcept override { return &core; }
    uint32_t GetGroupMask() noexcept override { return groupMask; }
    QVNS::Endpoint GetOwnDeviceEndpoint() noexcept override { return ownDevice; }
    QVNS::Result CheckOutgoing(QVG::CQVContainerMessage& container, const CBaseAppMessage& message) noexcept override
    {
        ++flowChecks;
        if (flowResult == QVNS::kFlowStopped)
            return flowResult;
        uint16_t size = 0;
        if (!message.AppendToContainer(container, size))
            return QVNS::kFlowRefused;
        return flowResult;
    }
    void WarnTooManyDestinations(const QVNS::Endpoint& sender) noexcept override { warnings.push_back(sender); }
    bool SendContainer(QVG::CQVContainerMessage& container) noexcept override
    {
        sent.push_back(Record(container));
        return true;
    }

    FakeObjectCore core;
    uint32_t groupMask = 0x00000005;
    QVNS::Endpoint ownDevice{14, 9, 0x1234, 0, 0};
    QVNS::Result flowResult = QVNS::kFlowWithinWindow;
    int flowChecks = 0;
    std::vector<QVNS::Endpoint> warnings;
    std::vector<SentContainer> sent;
};

/** An address list that answers a set result; on success it writes the head
    (family | low bits), group mask, sender and its endpoints. */
class FakeAddressList : public IMessageAddressList
{
  public:
    explicit FakeAddressList(uint16_t lowBits) : lowBits_(lowBits) {}

    QVNS::Result AddToContainer(QVG::CQVContainerMessage& container, uint16_t family, const QVNS::Endpoint& sender,
                                uint32_t groupMask, bool flagged) noexcept override
    {
        lastFlagged = flagged;
        if (result != QVNS::kResultDone && result != QVNS::kResultDoneUnconfirmed)
            return result;
        container.SetFlags(static_cast<uint16_t>(family | lowBits_));
        container.SetGroupMask(groupMask);
        container.SetSource(sender);
        if (container.ReserveDestinations(static_cast<uint16_t>(endpoints.size())) != QVNS::kResultDone)
            return QVNS::kResultListFull;
        for (const QVNS::Endpoint& endpoint : endpoints)
        {
            if (container.AddDestination(endpoint) != QVNS::kResultDone)
                return QVNS::kResultListFull;
        }
        return result;
    }

    QVNS::Result result = QVNS::kResultDone;
    std::vector<QVNS::Endpoint> endpoints{QVNS::Endpoint(14, 1, 7, 0, 2)};
    bool lastFlagged = false;

  private:
    uint16_t lowBits_;
};

} // namespace test
} // namespace QVMOXI
