#pragma once

#include "host/core/OnDemandNotificationHandler.h"
#include "net/types/BinaryData.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

// The application's result handlers of the device-information requests a
// remote-device proxy starts. Each call brings the request's handle first
// and, for most, a status: 129 a result, 2 one item of several, 131 the last
// item of a reply (more may follow from the next index), 128 answered without
// data, 132 failed or cancelled, 135 no reply. Texts are null when empty.
//
// The handlers whose calls go through the notification queue derive from
// Base_OnDemandNotificationHandler and detach in their destructor; their
// calls come where the application flushes the queue, with the core lock
// held. The direct handlers (name, destinations) are called on the protocol
// thread with the core lock held.
namespace QVNS
{

class IAsync;
class IListID;
class IRemoteDevice;

class IRemoteDevice_GetProperty_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetProperty_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetPropertyString_Return(IAsync* request, uint32_t status, uint16_t propertyCode,
                                                         const char* text) = 0;
    /** Status always 129. */
    virtual void OnRemoteDevice_GetPropertyNumeric_Return(IAsync* request, uint32_t status, uint16_t propertyCode,
                                                          uint32_t value1, uint32_t value2) = 0;
    /** Status always 129; data (named by the property) valid during the call. */
    virtual void OnRemoteDevice_GetPropertyBinary_Return(IAsync* request, uint32_t status, uint16_t propertyCode,
                                                         BaseBinaryData* data) = 0;
};

class IRemoteDevice_GetInputInfo_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetInputInfo_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetInputInfo_Return(IAsync* request, uint32_t status, uint16_t inputId,
                                                    const char* name, uint32_t typeWord,
                                                    const SectionID* section) = 0;
};

class IRemoteDevice_GetOutputInfo_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetOutputInfo_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetOutputInfo_Return(IAsync* request, uint32_t status, uint16_t outputId,
                                                     const char* name, uint32_t typeWord, const SectionID* section,
                                                     const char* text2) = 0;
};

class IRemoteDevice_GetControllerInfo_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetControllerInfo_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetControllerInfo_Return(IAsync* request, uint32_t status, uint16_t controllerId,
                                                         const char* name, uint16_t word2, uint32_t word3,
                                                         uint16_t word4, uint16_t word5, const SectionID* section,
                                                         const char* text2, const ControllerInfo* info) = 0;
};

/** The parameter-information results carry no status. */
class IRemoteDevice_GetParameterInfo_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetParameterInfo_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetParameterInfo_Modifier_Return(IAsync* request, const SectionID* section,
                                                                 const ParameterID* parameter, const char* name,
                                                                 IListID* indexList, uint16_t word2,
                                                                 const char* text2, const char* text3,
                                                                 const char* text4, uint32_t word3, uint16_t word4,
                                                                 uint16_t word5, uint16_t word6) = 0;
    virtual void OnRemoteDevice_GetParameterInfo_Selector_Return(IAsync* request, const SectionID* section,
                                                                 const ParameterID* parameter, const char* name,
                                                                 IListID* indexList, uint16_t word2,
                                                                 IListID* selectorList, uint16_t word3,
                                                                 uint16_t word4, uint16_t word5) = 0;
    virtual void OnRemoteDevice_GetParameterInfo_Text_Return(IAsync* request, const SectionID* section,
                                                             const ParameterID* parameter, const char* name,
                                                             IListID* indexList, uint16_t word2, uint16_t word3,
                                                             uint16_t word4) = 0;
    /** The request's section: the device had no such parameter information. */
    virtual void OnRemoteDevice_GetParameterInfo_NoData_Return(IAsync* request, const SectionID* section) = 0;
};

class IRemoteDevice_GetParameterPath_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetParameterPath_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetParameterPath_Return(IAsync* request, uint32_t status,
                                                        const ParameterID* parameter, const char* path) = 0;
};

class IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetModifierDataTypeInfo_Return(IAsync* request, uint32_t status,
                                                               const ParameterID* parameter, const Value& value1,
                                                               const Value& value2, const Value& value3) = 0;
};

class IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler() override;
    /** One value text of the selector list: its index and value. */
    virtual void OnRemoteDevice_GetSelectorParameterValueText_Return(IAsync* request, uint32_t status,
                                                                     IListID* list, uint16_t index, uint16_t value,
                                                                     const char* text) = 0;
};

class IRemoteDevice_GetIndexListItem_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    ~IRemoteDevice_GetIndexListItem_AsyncReturnHandler() override;
    virtual void OnRemoteDevice_GetIndexListItem_Return(IAsync* request, uint32_t status, IListID* list,
                                                        uint16_t index, const char* text) = 0;
};

/** Called directly, once. */
class IRemoteDevice_GetName_AsyncReturnHandler
{
  public:
    virtual void OnRemoteDevice_GetName_Return(IAsync* request, uint32_t status, uint32_t nameKind,
                                               const char* name) = 0;

  protected:
    virtual ~IRemoteDevice_GetName_AsyncReturnHandler() = default;
};

/** Called directly, once. */
class IRemoteDevice_GetDestinationName_AsyncReturnHandler
{
  public:
    virtual void OnRemoteDevice_GetDestinationName_Return(IAsync* request, uint32_t status, uint16_t outputId,
                                                          uint8_t recording, uint16_t destinationIndex,
                                                          const char* name, const Endpoint* destination) = 0;

  protected:
    virtual ~IRemoteDevice_GetDestinationName_AsyncReturnHandler() = default;
};

/** Called directly, once. */
class IRemoteDevice_GetDestinationInfo_AsyncReturnHandler
{
  public:
    virtual void OnRemoteDevice_GetDestinationInfo_Return(IAsync* request, uint32_t status, uint16_t outputId,
                                                          uint8_t recording, uint16_t destinationIndex,
                                                          const Endpoint* destination, IRemoteDevice* device,
                                                          const char* text1, const char* text2) = 0;

  protected:
    virtual ~IRemoteDevice_GetDestinationInfo_AsyncReturnHandler() = default;
};

} // namespace QVNS
