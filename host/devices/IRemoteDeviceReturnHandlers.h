#pragma once

#include "host/core/OnDemandNotificationHandler.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVNS
{

class BaseBinaryData;
class IAsync;
class IListID;

/** The results of a property query (IRemoteDevice::GetProperty). Calls come
    through the notification queue, with the core lock held, the request's
    handle first; texts are null when empty. Statuses: 129 the value, 132
    failed or cancelled, 135 no reply. Every call does nothing by default. */
class IRemoteDevice_GetProperty_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    /** Detaches from the queue before the handler's own part goes. */
    ~IRemoteDevice_GetProperty_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetPropertyString_Return(IAsync* request, uint32_t status, uint16_t property,
                                                         const char* text);
    virtual void OnRemoteDevice_GetPropertyNumeric_Return(IAsync* request, uint32_t status, uint16_t property,
                                                          uint32_t word1, uint32_t word2);
    virtual void OnRemoteDevice_GetPropertyBinary_Return(IAsync* request, uint32_t status, uint16_t property,
                                                         const BaseBinaryData* data);
};

/** The results of a parameter-description query
    (IRemoteDevice::GetParameterInfo), one call per reply, by the described
    parameter's kind; list identifiers are valid for the call (AddRef to
    keep one). Through the notification queue with the core lock held.
    Every call does nothing by default. */
class IRemoteDevice_GetParameterInfo_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetParameterInfo_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetParameterInfo_Modifier_Return(IAsync* request, const SectionID* section,
                                                                 const ParameterID* parameter, const char* name,
                                                                 IListID* indexList, uint16_t word2,
                                                                 const char* text2, const char* text3,
                                                                 const char* text4, uint32_t word3, uint16_t word4,
                                                                 uint16_t word5, uint16_t word6);
    virtual void OnRemoteDevice_GetParameterInfo_Selector_Return(IAsync* request, const SectionID* section,
                                                                 const ParameterID* parameter, const char* name,
                                                                 IListID* indexList, uint16_t word2,
                                                                 IListID* selectorList, uint16_t word3,
                                                                 uint16_t word4, uint16_t word5);
    virtual void OnRemoteDevice_GetParameterInfo_Text_Return(IAsync* request, const SectionID* section,
                                                             const ParameterID* parameter, const char* name,
                                                             IListID* indexList, uint16_t word2, uint16_t word3,
                                                             uint16_t word4);
    /** The device has no such parameter; section is the request's. */
    virtual void OnRemoteDevice_GetParameterInfo_NoData_Return(IAsync* request, const SectionID* section);
};

/** The items of a selector list (IRemoteDevice::GetSelectorParameterValueText).
    Statuses: 2 an item of a reply that continues by itself, 131 an item
    after which the next must be asked, 129 the last item, 128 the end
    without an item, 132 failed or cancelled, 135 no reply. Through the
    notification queue with the core lock held; nothing by default. */
class IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetSelectorParameterValueText_Return(IAsync* request, uint32_t status,
                                                                     IListID* list, uint16_t index, uint16_t value,
                                                                     const char* text);
};

} // namespace QVNS
