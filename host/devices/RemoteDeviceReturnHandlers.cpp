/*
 * Gives the callbacks of three remote-device query handlers empty bodies, so a reply that a
 * derived class does not override is dropped without effect. A derived handler overrides the
 * replies it waits for and leaves the rest. Each destructor detaches the handler from
 * notifications, which ties the registration to the handler's own lifetime.
 */
#include "host/devices/IRemoteDeviceReturnHandlers.h"

namespace QVNS
{

IRemoteDevice_GetProperty_AsyncReturnHandler::~IRemoteDevice_GetProperty_AsyncReturnHandler()
{
    // Runs after the derived class's members are already destroyed. From this point a virtual call
    // on this object reaches the empty bodies below, not the derived overrides.
    DetachFromNotifications();
}

void IRemoteDevice_GetProperty_AsyncReturnHandler::OnRemoteDevice_GetPropertyString_Return(IAsync*, uint32_t,
                                                                                           uint16_t, const char*)
{
}
void IRemoteDevice_GetProperty_AsyncReturnHandler::OnRemoteDevice_GetPropertyNumeric_Return(IAsync*, uint32_t,
                                                                                            uint16_t, uint32_t,
                                                                                            uint32_t)
{
}
void IRemoteDevice_GetProperty_AsyncReturnHandler::OnRemoteDevice_GetPropertyBinary_Return(IAsync*, uint32_t,
                                                                                           uint16_t, const BaseBinaryData*)
{
}

IRemoteDevice_GetParameterInfo_AsyncReturnHandler::~IRemoteDevice_GetParameterInfo_AsyncReturnHandler()
{
    DetachFromNotifications();
}

// A parameter's description arrives through one of four callbacks, each with its own argument
// list: modifier, selector, text or no data. A handler interested in one kind can leave the other
// three empty.
void IRemoteDevice_GetParameterInfo_AsyncReturnHandler::OnRemoteDevice_GetParameterInfo_Modifier_Return(
    IAsync*, const SectionID*, const ParameterID*, const char*, IListID*, uint16_t, const char*, const char*,
    const char*, uint32_t, uint16_t, uint16_t, uint16_t)
{
}
void IRemoteDevice_GetParameterInfo_AsyncReturnHandler::OnRemoteDevice_GetParameterInfo_Selector_Return(
    IAsync*, const SectionID*, const ParameterID*, const char*, IListID*, uint16_t, IListID*, uint16_t, uint16_t,
    uint16_t)
{
}
void IRemoteDevice_GetParameterInfo_AsyncReturnHandler::OnRemoteDevice_GetParameterInfo_Text_Return(
    IAsync*, const SectionID*, const ParameterID*, const char*, IListID*, uint16_t, uint16_t, uint16_t)
{
}
void IRemoteDevice_GetParameterInfo_AsyncReturnHandler::OnRemoteDevice_GetParameterInfo_NoData_Return(
    IAsync*, const SectionID*)
{
}

IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler::
    ~IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler()
{
    // Detaching here means a derived handler needs no call of its own merely to be unregistered
    // when it is destroyed.
    DetachFromNotifications();
}

void IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler::
    OnRemoteDevice_GetSelectorParameterValueText_Return(IAsync*, uint32_t, IListID*, uint16_t, uint16_t,
                                                        const char*)
{
}

} // namespace QVNS
