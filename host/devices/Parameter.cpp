#include "host/devices/Parameter.h"

#include "host/devices/Input.h"

namespace QVMOXI
{

// The parameters' machinery is not here yet: the factories create nothing.

CParameter::CParameter(uint16_t kind, CInput& input, uint16_t number) noexcept
    : CMOXIObject(kObjectType, input.GetCore()), input_(input), kind_(kind), number_(number)
{
}

void CParameter::Cleanup() {}

void CParameter::ReleaseList(CParameter*& head) noexcept
{
    head = nullptr;
}

QVNS::IInput* CParameter::GetInput() noexcept
{
    return &input_;
}

CParameter* CParameter::CreateText(CParameter*&, CInput&, const char*, uint32_t, QVNS::IIndexList*, uint16_t,
                                   uint16_t, uint16_t) noexcept
{
    return nullptr;
}

CParameter* CParameter::CreateSelector(CParameter*&, CInput&, const char*, uint32_t, QVNS::IIndexList*,
                                       QVNS::ISelectorItemList*, uint16_t, uint16_t, uint16_t) noexcept
{
    return nullptr;
}

CParameter* CParameter::CreateModifier(CParameter*&, CInput&, const char*, uint32_t, QVNS::IIndexList*,
                                       uint16_t, uint16_t, uint16_t, const char*, const char*, const char*,
                                       uint16_t, uint16_t) noexcept
{
    return nullptr;
}

CParameter* CParameter::Find(CParameter*, uint16_t, uint16_t, uint16_t) noexcept
{
    return nullptr;
}

QVNS::ParameterID CParameter::GetParameterID() noexcept
{
    return {};
}

QVNS::UTF8String CParameter::GetName() noexcept
{
    return {};
}

QVNS::ISelectorItemList* CParameter::GetSelectorItemList() noexcept
{
    return nullptr;
}

QVNS::UTF8String CParameter::GetPath(uint16_t) noexcept
{
    return {};
}

uint16_t CParameter::SetModifierValue(uint16_t, const QVNS::Value&, const char*, uint16_t) noexcept
{
    return 0;
}

uint16_t CParameter::SetSelectorValue(uint16_t, uint16_t, uint16_t) noexcept
{
    return 0;
}

uint16_t CParameter::SetTextValue(uint16_t, const char*, uint16_t) noexcept
{
    return 0;
}

void CParameter::MarkChanged(uint16_t, uint16_t) noexcept {}

void CParameter::MarkChangedAlways(uint16_t, uint16_t) noexcept {}

uint16_t CParameter::AddModifierDataType(uint32_t, const QVNS::Value&, const QVNS::Value&,
                                         const QVNS::Value&) noexcept
{
    return 0;
}

bool CParameterList::AnswerQuery(CBaseTaskProcess&, uint8_t, const QVNS::ParameterID&) noexcept
{
    return false;
}

} // namespace QVMOXI
