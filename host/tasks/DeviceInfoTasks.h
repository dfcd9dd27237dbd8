#pragma once

#include "host/core/NotificationManager.h"
#include "host/core/ObjectRef.h"
#include "host/core/QueuedNotification.h"
#include "host/devices/ILists.h"
#include "host/devices/IRemoteDevice.h"
#include "host/tasks/BaseTask.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "host/tasks/IAsync.h"
#include "net/platform/Log.h"
#include "net/types/BinaryData.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace QVG
{

class CQVMessage_SM_GetDeviceInfoReply;

/** One device-information question to one device: a single SM 1 request,
    answered by one SM 1 reply taken only from that device. Registered with
    the asking proxy as owner; retry interval 2000 ms and two resends while
    the core's device-information retry flag is on, else no resend and no
    time-out. Core lock. */
class CTaskGetDeviceInfo : public CBaseTask
{
  public:
    static constexpr uint32_t kRetryInterval = 2000;
    static constexpr uint32_t kResendLimit = 2;

    /** What the request carries. */
    struct Request
    {
        uint16_t infoCode = 0;
        uint16_t arguments[4] = {};
        QVNS::SectionID section;
        QVNS::ParameterID parameter;
    };

    using CBaseTask::CBaseTask;
    /** Adds the elapsed time to the owner proxy's task statistics (unless
        the class is left out of them). Core lock (the manager deletes it). */
    ~CTaskGetDeviceInfo() override;

    /** Stores the request and registers the task. False when no TID is free. */
    [[nodiscard]] bool Start(bool retry, const QVNS::DeviceID& destination, const QVNS::DeviceID& source,
                             QVMOXI::CMOXIObject* owner, CTaskManager& manager, uint32_t userValue,
                             const Request& request, QVNS::IAsync* handle) noexcept;

    const Request& GetRequest() const noexcept { return request_; }
    const QVNS::DeviceID& GetSource() const noexcept { return source_; }

    /** SM 1 replies go to OnDeviceInfoReply, anything else as null; the
        task is done unless the hook says it goes on. */
    void OnReply(const CQVMessage_Generic& message) override;

  protected:
    void Send(uint32_t attempt) override;
    /** The reply (null: another message): true when the task is finished. */
    virtual bool OnDeviceInfoReply(const CQVMessage_SM_GetDeviceInfoReply* reply) = 0;
    /** Asks again with another request (fresh TID, sent on the next tick). */
    void AskAgain(const Request& request) noexcept;
    /** The owner proxy's task statistics do not count this task. */
    void LeaveOutOfTaskTime() noexcept { countsTaskTime_ = false; }

  private:
    QVNS::DeviceID source_;
    Request request_;
    bool countsTaskTime_ = true;
};

} // namespace QVG

namespace QVMOXI
{

class CMOXICore;
class CRemoteDevice;

/** The core of proxy's host; null when it has none. */
CMOXICore* CoreOfProxy(CRemoteDevice& proxy) noexcept;
/** Starts task for proxy (its owner and destination) with request, the
    core's retry flag and handle, and sends it on the next tick; false, the
    task deleted, when it cannot start. Core lock. */
bool StartDeviceInfoTask(CMOXICore& core, CRemoteDevice& proxy, QVG::CTaskGetDeviceInfo* task,
                         const QVG::CTaskGetDeviceInfo::Request& request, uint32_t userValue,
                         QVNS::IAsync* handle) noexcept;

/** One queued result of a device-information task: holds the task (so the
    handle stays valid) and a list identifier, and makes one call on the
    handler. */
template <class H> class DeviceInfoReturn final : public TypedQueuedNotification<H>
{
  public:
    using Call = std::function<void(H&, QVNS::IAsync*)>;
    DeviceInfoReturn(CNotificationQueue& queue, const BaseNotificationManager* manager, H* handler,
                     QVG::IAsyncTask* task, QVNS::IListID* list, const std::shared_ptr<Call>& call) noexcept
        : TypedQueuedNotification<H>(queue, manager, handler), task_(task),
          list_(QVNS::ObjectRef<QVNS::IListID>::Share(list)), call_(call)
    {
    }

  private:
    void Dispatch() override
    {
        if (call_ && *call_)
            (*call_)(*this->GetHandler(), task_.Get() != nullptr ? task_.Get()->GetHandle() : nullptr);
    }

    const QVG::CTaskUse task_;
    const QVNS::ObjectRef<QVNS::IListID> list_;
    const std::shared_ptr<Call> call_;
};

/** The return manager of one device-information task for handler
    interface H, registered under the interface's name. Core lock. */
template <class H> class DeviceInfoReturnManager final : public TypedAsyncReturnManager<H>
{
  public:
    DeviceInfoReturnManager(CNotificationQueue& queue, const char* interfaceName) noexcept
        : TypedAsyncReturnManager<H>(queue, interfaceName)
    {
    }
    /** Posts call (list held until it is delivered); false without a handler or memory. */
    template <class F> bool Post(bool mayQueue, QVG::IAsyncTask* task, QVNS::IListID* list, F call) noexcept
    {
        if (this->GetHandler() == nullptr)
            return false;
        std::shared_ptr<typename DeviceInfoReturn<H>::Call> shared;
        try
        {
            shared = std::make_shared<typename DeviceInfoReturn<H>::Call>(std::move(call));
        }
        catch (const std::exception& error)
        {
            QVG::Log("DeviceInfoReturn: %s\n", error.what());
            return false;
        }
        return this->template PostToHandler<DeviceInfoReturn<H>>(mayQueue, task, list, shared);
    }
};

/** A property of the device: text (kind 22), numbers (23) or binary data
    sent in chunks (37), assembled here. Type 0x200B. */
class CTaskDeviceInfoGetProperty final : public QVG::CTaskGetDeviceInfo, public QVNS::IAsync
{
  public:
    /** Binary properties larger than this end the task with 132. */
    static constexpr uint32_t kBinaryLimit = 1u << 20;
    static constexpr uint16_t kInfoByCode = 296;
    static constexpr uint16_t kInfoByIndex = 808;
    static constexpr uint16_t kInfoNextChunk = 1832;
    static constexpr uint32_t kNavigationByCode = 5;

    CTaskDeviceInfoGetProperty(CMOXICore& core, uint16_t propertyCode) noexcept;
    uint32_t GetUserData() const noexcept override { return GetUserValue(); }

    /** A started task asking proxy, or null. Core lock. */
    static CTaskDeviceInfoGetProperty* Create(CRemoteDevice& proxy, uint32_t navigation, uint16_t propertyCode,
                                              QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler* handler,
                                              uint32_t userValue) noexcept;

  protected:
    bool OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    /** A binary chunk; true when the task is finished. */
    bool OnChunk(const QVG::CQVMessage_SM_GetDeviceInfoReply& reply);
    void PostString(bool queue, uint32_t status, uint16_t code, const QVNS::UTF8String* text) noexcept;

    const uint16_t propertyCode_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler> returns_;
    std::unique_ptr<QVNS::DynamicBinaryData> buffer_;
    uint32_t expectedOffset_ = 0;
};

/** An input, output or controller of the device by navigation code; the
    result goes to the one of its three return managers that holds the
    handler. Type 0x2006. */
class CTaskDeviceInfoGetInputOutputControllerInfo final : public QVG::CTaskGetDeviceInfo, public QVNS::IAsync
{
  public:
    enum class Object : uint8_t
    {
        kInput,
        kOutput,
        kController,
    };

    CTaskDeviceInfoGetInputOutputControllerInfo(CMOXICore& core, Object object, uint16_t objectId) noexcept;
    uint32_t GetUserData() const noexcept override { return GetUserValue(); }

    /** A started task asking proxy for the object by navigation, or null. handler
        must be of the object's interface. Core lock taken. */
    static CTaskDeviceInfoGetInputOutputControllerInfo* Create(CRemoteDevice& proxy, Object object,
                                                               uint16_t navigation, uint16_t objectId,
                                                               QVNS::Base_OnDemandNotificationHandler* handler,
                                                               uint32_t userValue) noexcept;

  protected:
    bool OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    /** The one routine of replies and endings (failure: the status without a fitting reply). */
    void Answer(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply, bool queue, uint32_t failure) noexcept;

    const Object object_;
    const uint16_t objectId_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler> inputReturns_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler> outputReturns_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler> controllerReturns_;
};

/** The device's own information (info code 770), for a proxy that waits
    for it; the answer goes to the proxy's OnDeviceInfoReturn. Type 0x2007. */
class CTaskDeviceInfoGetInfo final : public QVG::CTaskGetDeviceInfo, public QVNS::IAsync
{
  public:
    static constexpr uint16_t kInfoCode = 770;

    explicit CTaskDeviceInfoGetInfo(CRemoteDevice& proxy) noexcept;
    uint32_t GetUserData() const noexcept override { return GetUserValue(); }

  protected:
    bool OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CRemoteDevice& proxy_; // the task's owner: held while the task exists
};

/** Tells a handler at once that a known proxy is there (its first step),
    or that it is not (when the task ends otherwise). Type 0x1002. */
class CTaskRemoteDeviceDelayedNotification final : public QVG::CBaseTask
{
  public:
    /** A started task holding proxy, or null. Core lock. */
    static CTaskRemoteDeviceDelayedNotification* Create(CMOXICore& core, CRemoteDevice& proxy,
                                                        QVNS::IRemoteDevice_NotificationHandler* handler) noexcept;

  protected:
    void Send(uint32_t attempt) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskRemoteDeviceDelayedNotification(CMOXICore& core, CRemoteDevice& proxy,
                                         QVNS::IRemoteDevice_NotificationHandler* handler) noexcept;
    void Tell(bool present) noexcept;

    CMOXICore& core_;
    QVNS::ObjectRef<CRemoteDevice> proxy_;
    QVNS::IRemoteDevice_NotificationHandler* handler_;
};

/** A name of the device (info code 257); the result is a direct call. Type 0x2005. */
class CTaskDeviceInfoGetName final : public QVG::CTaskGetDeviceInfo, public QVNS::IAsync
{
  public:
    static constexpr uint16_t kInfoCode = 257;

    CTaskDeviceInfoGetName(CMOXICore& core, uint32_t nameKind,
                           QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler) noexcept;
    uint32_t GetUserData() const noexcept override { return GetUserValue(); }

    static CTaskDeviceInfoGetName* Create(CRemoteDevice& proxy, uint32_t nameKind,
                                          QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler,
                                          uint32_t userValue) noexcept;

  protected:
    bool OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    void Call(uint32_t status, const char* name) noexcept;

    CMOXICore& core_;
    const uint32_t nameKind_;
    QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler_;
};

/** The parameter questions: parameter information, path, modifier data
    type, selector value texts and index-list items. Exactly one of its
    return managers holds the handler. Type 0x2004. */
class CTaskDeviceInfoGetPerfMsgInfo final : public QVG::CTaskGetDeviceInfo, public QVNS::IAsync
{
  public:
    static constexpr uint16_t kInfoPath = 8259;
    static constexpr uint16_t kInfoModifierDataType = 9014;
    static constexpr uint16_t kInfoSelectorText = 2359;
    static constexpr uint16_t kInfoSelectorTexts = 2368;
    static constexpr uint16_t kInfoIndexItem = 828;
    static constexpr uint16_t kInfoIndexItems = 831;

    /** What the task asks for, and so which manager and routine serve it. */
    enum class Question : uint8_t
    {
        kParameterInfo,
        kPath,
        kModifierDataType,
        kSelectorTexts,
        kIndexItems,
    };

    CTaskDeviceInfoGetPerfMsgInfo(CMOXICore& core, Question question, const QVNS::DeviceID& device) noexcept;
    uint32_t GetUserData() const noexcept override { return GetUserValue(); }

    static CTaskDeviceInfoGetPerfMsgInfo* CreatePath(CRemoteDevice& proxy, const QVNS::ParameterID& parameter,
                                                     QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler* handler,
                                                     uint32_t userValue) noexcept;
    static CTaskDeviceInfoGetPerfMsgInfo* CreateModifierDataType(
        CRemoteDevice& proxy, const QVNS::ParameterID& parameter, uint16_t argument1, uint16_t argument2,
        QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler* handler, uint32_t userValue) noexcept;
    static CTaskDeviceInfoGetPerfMsgInfo* CreateSelectorTexts(
        CRemoteDevice& proxy, uint16_t listNumber, uint16_t firstIndex, bool several,
        QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* handler, uint32_t userValue) noexcept;
    static CTaskDeviceInfoGetPerfMsgInfo* CreateIndexItems(CRemoteDevice& proxy, uint16_t listNumber,
                                                           uint16_t index, bool several,
                                                           QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler* handler,
                                                           uint32_t userValue) noexcept;
    static CTaskDeviceInfoGetPerfMsgInfo* CreateParameterInfo(
        CRemoteDevice& proxy, uint16_t navigation, const QVNS::SectionID& section, uint16_t inputId,
        const QVNS::ParameterID& parameter, QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler* handler,
        uint32_t userValue) noexcept;

  protected:
    bool OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    /** The one routine of replies and endings: reply null with the status
        it ends with (128 for another message). */
    void Answer(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply, bool queue, uint32_t failure) noexcept;
    void AnswerSelectorTexts(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply, bool queue,
                             uint32_t failure) noexcept;
    void AnswerIndexItems(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply, bool queue, uint32_t failure) noexcept;
    void AnswerParameterInfo(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply, bool queue) noexcept;
    /** The identifier of the asked device's list (a reference for the caller), or none. */
    QVNS::ObjectRef<QVNS::IListID> List(uint16_t kind, uint16_t number) noexcept;
    void DetachAll() noexcept;

    CMOXICore& core_;
    const Question question_;
    const QVNS::DeviceID device_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler> infoReturns_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler> pathReturns_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler> dataTypeReturns_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler> textReturns_;
    DeviceInfoReturnManager<QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler> itemReturns_;
};

} // namespace QVMOXI

namespace QVMOXI
{

// The remote-device proxy's questions: each starts its task for proxy
// (taking the core lock) and returns the handle, or null without a handler,
// for a lost device, a list that is not this host's, or when the task
// cannot start. Any application thread.

/** IMOXI::GetRemoteDevice: the known proxy of identity (a reference added;
    handler told at once by a delayed notification), or a new one that asks
    the device for its information (handler told when it answers); null
    when neither works. Takes the core lock. */
QVNS::IRemoteDevice* FindOrAskRemoteDevice(CMOXICore& core, const QVNS::DeviceID* identity,
                                           QVNS::IRemoteDevice_NotificationHandler* handler) noexcept;
/** IMOXI::CreateRemoteDevice: a new proxy for endpoint that asks the device
    about it: an output when value1 is not 0, else an input. value2 is not
    used (no handler pointer fits in 32 bits here); the proxy's fields and
    presence show the answer. Null when the question cannot start (the
    proxy is released). Takes the core lock. */
QVNS::IRemoteDevice* CreateEndpointProxy(CMOXICore& core, const QVNS::Endpoint* endpoint, uint32_t value1,
                                         uint32_t value2) noexcept;
/** The proxy's information query about the device itself (endpoint kind
    0), an output (1) or an input (2) of its endpoint number; the handle, or
    null when it cannot start. Core lock. */
QVNS::IAsync* AskDeviceInformation(CRemoteDevice& proxy, uint16_t endpointKind) noexcept;
QVNS::IAsync* AskName(CRemoteDevice& proxy, uint32_t nameKind,
                      QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler, uint32_t userValue) noexcept;
QVNS::IAsync* AskProperty(CRemoteDevice& proxy, uint32_t navigation, uint16_t propertyCode,
                          QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler* handler, uint32_t userValue) noexcept;
QVNS::IAsync* AskParameterInfo(CRemoteDevice& proxy, uint32_t navigation, const QVNS::SectionID* section,
                               uint16_t inputId, const QVNS::ParameterID* parameter,
                               QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler* handler,
                               uint32_t userValue) noexcept;
QVNS::IAsync* AskModifierDataType(CRemoteDevice& proxy, const QVNS::ParameterID* parameter, uint16_t argument2,
                                  uint16_t argument1,
                                  QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler* handler,
                                  uint32_t userValue) noexcept;
QVNS::IAsync* AskSelectorTexts(CRemoteDevice& proxy, QVNS::IListID* list, uint16_t firstIndex, bool several,
                               QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* handler,
                               uint32_t userValue) noexcept;
QVNS::IAsync* AskIndexItems(CRemoteDevice& proxy, QVNS::IListID* list, uint16_t index, bool several,
                            QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler* handler,
                            uint32_t userValue) noexcept;
QVNS::IAsync* AskInputInfo(CRemoteDevice& proxy, uint32_t navigation, uint16_t inputId,
                           QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler* handler, uint32_t userValue) noexcept;
QVNS::IAsync* AskOutputInfo(CRemoteDevice& proxy, uint32_t navigation, uint16_t outputId,
                            QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler* handler, uint32_t userValue) noexcept;
QVNS::IAsync* AskControllerInfo(CRemoteDevice& proxy, uint32_t navigation, uint16_t controllerId,
                                QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler* handler,
                                uint32_t userValue) noexcept;
QVNS::IAsync* AskParameterPath(CRemoteDevice& proxy, const QVNS::ParameterID* parameter,
                               QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler* handler,
                               uint32_t userValue) noexcept;

} // namespace QVMOXI
