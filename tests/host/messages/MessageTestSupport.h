#pragma once

#include "host/messages/AppMessage.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{

using Bytes = std::vector<uint8_t>;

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

} // namespace test
} // namespace QVMOXI
