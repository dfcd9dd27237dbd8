#pragma once

// The value reports a recorder sends back, for the speed programs: rounds of
// a modifier (193), a selector (194) and a text (195) report.

#include "host/core/IMOXIObjectCore.h"
#include "host/messages/AppInternalControlMessage.h"
#include "net/wire/CQVContainerMessage.h"

#include <cstdint>

namespace Bench
{

/** Appends up to rounds rounds of the three reports to container (its header
    and destinations the caller's); the number of reports appended, which is
    fewer when the container is full. */
inline uint16_t AppendValueReports(QVMOXI::IMOXIObjectCore& core, QVG::CQVContainerMessage& container,
                                   uint16_t rounds)
{
    QVNS::ParameterID parameter;
    parameter.endpoint = 1;
    uint16_t reports = 0;
    for (uint16_t i = 0; i < rounds; ++i)
    {
        QVMOXI::CAppInternalControlMessage modifier(&core, true, QVMOXI::ControlCode::kModifierValueReport);
        parameter.kind = 1;
        parameter.SetParameter(static_cast<uint16_t>(0xE000 + i), 0);
        modifier.SetParameter(parameter);
        modifier.SetValue(QVNS::Value(static_cast<uint16_t>(i * 1000), false));
        QVMOXI::CAppInternalControlMessage selector(&core, true, QVMOXI::ControlCode::kSelectorValueReport);
        parameter.kind = 2;
        parameter.SetParameter(0xF000, 0);
        selector.SetParameter(parameter);
        selector.SetValues(4, 0x20, 1);
        selector.SetText("Playing");
        QVMOXI::CAppInternalControlMessage text(&core, true, QVMOXI::ControlCode::kTextValueReport);
        parameter.kind = 4;
        parameter.SetParameter(0xF010, 0);
        text.SetParameter(parameter);
        text.SetText("4");
        uint16_t size = 0;
        if (!modifier.AppendToContainer(container, size) || !selector.AppendToContainer(container, size) ||
            !text.AppendToContainer(container, size))
            break;
        reports = static_cast<uint16_t>(reports + 3);
    }
    return reports;
}

} // namespace Bench
