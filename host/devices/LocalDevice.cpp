#include "host/devices/LocalDevice.h"

#include "host/core/MOXICore.h"
#include "host/core/NotBuiltYet.h"
#include "host/tasks/DeviceManager.h"
#include "net/platform/Log.h"

#include <new>

namespace QVMOXI
{

CBaseLocalDevice::CBaseLocalDevice(uint16_t kind, CDeviceManager& manager) noexcept
    : CMOXIObject(kind, &manager.GetCore().GetDeviceCore()), manager_(manager)
{
}

CBaseLocalDevice::~CBaseLocalDevice()
{
    pipes_.ReleaseAll();
    inputs_.ReleaseAll();
    controllers_.ReleaseAll();
    outputs_.ReleaseAll();
}

CMOXICore& CBaseLocalDevice::GetMOXICore() const noexcept
{
    return manager_.GetCore().GetDeviceCore();
}

bool CBaseLocalDevice::Initialize(uint16_t model, uint32_t deviceNumber, uint16_t subDeviceNumber,
                                  uint32_t allowRenumber, int32_t flags, uint32_t typeWord,
                                  const char* name) noexcept
{
    id_ = QVNS::DeviceID(flags < 0 ? uint16_t{1} : CDeviceManager::kMakerCode, model, deviceNumber,
                         subDeviceNumber);
    allowRenumber_.store(allowRenumber);
    deviceFlags_.store(static_cast<uint32_t>(flags));
    aggregateFlags_ = static_cast<uint32_t>(flags);
    typeWord_.store(typeWord);
    if (!name_.AssignText(name))
        return false;
    return Register(kReleaseLevel);
}

void CBaseLocalDevice::Teardown() noexcept
{
    eventHandlers_.Clear();
    signalHandlers_.Clear();
    setupDataHandler_ = nullptr;
    smartConnectHandler_ = nullptr;
    outputs_.ReleaseAll();
    controllers_.ReleaseAll();
    inputs_.ReleaseAll();
    internalSignalListener_ = nullptr;
}

QVNS::ILocalDevice* CBaseLocalDevice::GetLocalDevice() noexcept
{
    return GetKind() == kKindLocal ? dynamic_cast<QVNS::ILocalDevice*>(this) : nullptr;
}

CBaseLocalDevice* CLocalDevice::Create(CDeviceManager& manager, uint16_t model, uint32_t deviceNumber,
                                       uint16_t subDeviceNumber, uint32_t allowRenumber, int32_t flags,
                                       uint32_t typeWord, const char* name) noexcept
{
    auto* device = new (std::nothrow) CLocalDevice(manager);
    if (device == nullptr)
        return nullptr;
    if (!device->Initialize(model, deviceNumber, subDeviceNumber, allowRenumber, flags, typeWord, name))
    {
        device->Release();
        return nullptr;
    }
    return device;
}

void CLocalDevice::Cleanup()
{
    Teardown();
}

QVNS::IMIDI2QVLocalDevice* CBaseLocalDevice::GetMIDI2QVLocalDevice() noexcept
{
    return nullptr;
}

QVNS::IQV2MIDILocalDevice* CBaseLocalDevice::GetQV2MIDILocalDevice() noexcept
{
    return nullptr;
}

QVNS::IHybridMIDILocalDevice* CBaseLocalDevice::GetHybridMIDILocalDevice() noexcept
{
    return nullptr;
}

QVNS::IVMIDILinkInLocalDevice* CBaseLocalDevice::GetVMIDILinkInLocalDevice() noexcept
{
    return nullptr;
}

QVNS::IVMIDILinkOutLocalDevice* CBaseLocalDevice::GetVMIDILinkOutLocalDevice() noexcept
{
    return nullptr;
}

QVNS::IVMIDILinkHybridLocalDevice* CBaseLocalDevice::GetVMIDILinkHybridLocalDevice() noexcept
{
    return nullptr;
}

QVNS::ISharedDisplayLocalDevice* CBaseLocalDevice::GetSharedDisplayLocalDevice() noexcept
{
    return nullptr;
}

QVNS::ISharedDisplayClientLocalDevice* CBaseLocalDevice::GetSharedDisplayClientLocalDevice() noexcept
{
    return nullptr;
}

void CBaseLocalDevice::SetAutoRemoveUnreachableDestinations(bool) noexcept {}

void CBaseLocalDevice::SetSetupDataExcluded(bool, bool) noexcept {}

void CBaseLocalDevice::SetSectionName(const QVNS::SectionID&, const char*) noexcept {}

QVNS::UTF8String CBaseLocalDevice::GetSectionName(const QVNS::SectionID&) noexcept
{
    return {};
}

void CBaseLocalDevice::PauseIncomingFlow(bool) noexcept {}

uint16_t CBaseLocalDevice::GetHighestSubDeviceNumber() noexcept
{
    return 0;
}

QVNS::ILocalDevice* CBaseLocalDevice::CreateSubLocalDevice(uint16_t, bool, uint32_t, const char*) noexcept
{
    return nullptr;
}

QVNS::IMIDI2QVLocalDevice* CBaseLocalDevice::CreateSubMIDI2QVLocalDevice(uint16_t, bool, uint32_t,
                                                                         const char*) noexcept
{
    return nullptr;
}

QVNS::IQV2MIDILocalDevice* CBaseLocalDevice::CreateSubQV2MIDILocalDevice(uint16_t, bool, uint32_t,
                                                                         const char*) noexcept
{
    return nullptr;
}

QVNS::IHybridMIDILocalDevice* CBaseLocalDevice::CreateSubHybridMIDILocalDevice(uint16_t, bool, uint32_t,
                                                                               const char*) noexcept
{
    return nullptr;
}

QVNS::IVMIDILinkOutLocalDevice* CBaseLocalDevice::CreateSubVMIDILinkOutLocalDevice(uint16_t,
                                                                                   const char*) noexcept
{
    return nullptr;
}

QVNS::IVMIDILinkInLocalDevice* CBaseLocalDevice::CreateSubVMIDILinkInLocalDevice(uint16_t,
                                                                                 const char*) noexcept
{
    return nullptr;
}

QVNS::IVMIDILinkHybridLocalDevice* CBaseLocalDevice::CreateSubVMIDILinkHybridLocalDevice(uint16_t,
                                                                                         const char*) noexcept
{
    return nullptr;
}

QVNS::ISharedDisplayLocalDevice* CBaseLocalDevice::CreateSubSharedDisplayLocalDevice(uint16_t, bool, uint32_t,
                                                                                     const char*) noexcept
{
    return nullptr;
}

QVNS::ISharedDisplayClientLocalDevice*
CBaseLocalDevice::CreateSubSharedDisplayClientLocalDevice(uint16_t, bool, uint32_t, const char*) noexcept
{
    return nullptr;
}

QVNS::IBaseLocalDevice* CBaseLocalDevice::GetFirstSubDevice() noexcept
{
    return nullptr;
}

QVNS::IBaseLocalDevice* CBaseLocalDevice::GetNextSiblingDevice() noexcept
{
    return nullptr;
}

QVNS::IBaseLocalDevice* CBaseLocalDevice::GetParentDevice() noexcept
{
    return nullptr;
}

uint32_t CBaseLocalDevice::GetAggregateFlags() noexcept
{
    return 0;
}

uint32_t CBaseLocalDevice::GetAggregateOutputFlags() noexcept
{
    return 0;
}

uint32_t CBaseLocalDevice::GetAggregateInputFlags() noexcept
{
    return 0;
}

uint32_t CBaseLocalDevice::GetDeviceFlags() noexcept
{
    return 0;
}

uint32_t CBaseLocalDevice::GetOutputFlags() noexcept
{
    return 0;
}

uint32_t CBaseLocalDevice::GetInputFlags() noexcept
{
    return 0;
}

uint32_t CBaseLocalDevice::GetTypeFlags() noexcept
{
    return 0;
}

void CBaseLocalDevice::AddNotificationHandler(QVNS::IBaseLocalDevice_NotificationHandler*) noexcept {}

void CBaseLocalDevice::RemoveNotificationHandler(QVNS::IBaseLocalDevice_NotificationHandler*) noexcept {}

void CBaseLocalDevice::SetSetupDataHandler(QVNS::IBaseLocalDevice_SetupDataHandler*) noexcept {}

void CBaseLocalDevice::SetSmartConnectHandler(QVNS::IBaseLocalDevice_SmartConnectHandler*) noexcept {}

QVNS::DeviceID CBaseLocalDevice::GetDeviceID() noexcept
{
    return {};
}

uint16_t CBaseLocalDevice::SetDeviceType(uint32_t) noexcept
{
    return 0;
}

uint32_t CBaseLocalDevice::GetDeviceType() noexcept
{
    return 0;
}

QVNS::DeviceID CBaseLocalDevice::GetParentDeviceID() noexcept
{
    return {};
}

bool CBaseLocalDevice::IsDescendantOf(QVNS::IBaseLocalDevice*) noexcept
{
    return false;
}

QVNS::UTF8String CBaseLocalDevice::GetVendorName() noexcept
{
    return {};
}

QVNS::UTF8String CBaseLocalDevice::GetName() noexcept
{
    return {};
}

uint16_t CBaseLocalDevice::SetUserName(const char*) noexcept
{
    return 0;
}

QVNS::UTF8String CBaseLocalDevice::GetUserName() noexcept
{
    return {};
}

QVNS::UTF8String CBaseLocalDevice::GetNameByKind(uint32_t) noexcept
{
    return {};
}

QVNS::UTF8String CBaseLocalDevice::GetPath() noexcept
{
    return {};
}

uint32_t CBaseLocalDevice::GetAllowRenumber() noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SetFlagBit0(bool) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SetPropertyText(uint16_t, const char*) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SetPropertyNumeric(uint16_t, uint64_t) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SetPropertyBinary(uint16_t, const QVNS::DynamicBinaryData*) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::GetPropertyText(uint16_t, QVNS::UTF8String*) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::GetPropertyNumeric(uint16_t, uint64_t*) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::GetPropertyBinary(uint16_t, QVNS::BaseBinaryData*) noexcept
{
    return 0;
}

QVNS::IOutput* CBaseLocalDevice::CreateOutput(uint32_t, const char*, const QVNS::SectionID&) noexcept
{
    return nullptr;
}

void CBaseLocalDevice::RemoveAllOutputs() noexcept {}

uint16_t CBaseLocalDevice::GetOutputCount() noexcept
{
    return 0;
}

QVNS::IOutput* CBaseLocalDevice::GetFirstOutput() noexcept
{
    return nullptr;
}

QVNS::IOutput* CBaseLocalDevice::GetLastOutput() noexcept
{
    return nullptr;
}

QVNS::IOutput* CBaseLocalDevice::GetPreviousOutput(uint16_t) noexcept
{
    return nullptr;
}

QVNS::IOutput* CBaseLocalDevice::GetNextOutput(uint16_t) noexcept
{
    return nullptr;
}

QVNS::IOutput* CBaseLocalDevice::GetOutput(uint16_t) noexcept
{
    return nullptr;
}

uint16_t CBaseLocalDevice::FlushOutputs() noexcept
{
    return 0;
}

QVNS::IInput* CBaseLocalDevice::CreateInput(uint32_t, const char*, const QVNS::SectionID&) noexcept
{
    return nullptr;
}

void CBaseLocalDevice::RemoveAllInputs() noexcept {}

uint16_t CBaseLocalDevice::GetInputCount() noexcept
{
    return 0;
}

QVNS::IInput* CBaseLocalDevice::GetFirstInput() noexcept
{
    return nullptr;
}

QVNS::IInput* CBaseLocalDevice::GetLastInput() noexcept
{
    return nullptr;
}

QVNS::IInput* CBaseLocalDevice::GetPreviousInput(uint16_t) noexcept
{
    return nullptr;
}

QVNS::IInput* CBaseLocalDevice::GetNextInput(uint16_t) noexcept
{
    return nullptr;
}

QVNS::IInput* CBaseLocalDevice::GetInput(uint16_t) noexcept
{
    return nullptr;
}

QVNS::IController* CBaseLocalDevice::CreateController(const char*, uint16_t, uint32_t, uint16_t, uint16_t,
                                                      const QVNS::SectionID&) noexcept
{
    return nullptr;
}

void CBaseLocalDevice::RemoveAllControllers() noexcept {}

uint16_t CBaseLocalDevice::GetControllerCount() noexcept
{
    return 0;
}

QVNS::IController* CBaseLocalDevice::GetFirstController() noexcept
{
    return nullptr;
}

QVNS::IController* CBaseLocalDevice::GetLastController() noexcept
{
    return nullptr;
}

QVNS::IController* CBaseLocalDevice::GetPreviousController(uint16_t) noexcept
{
    return nullptr;
}

QVNS::IController* CBaseLocalDevice::GetNextController(uint16_t) noexcept
{
    return nullptr;
}

QVNS::IController* CBaseLocalDevice::GetController(uint16_t) noexcept
{
    return nullptr;
}

void CBaseLocalDevice::ResetControllerAssignments(bool) noexcept {}

void CBaseLocalDevice::StopLearn() noexcept {}

bool CBaseLocalDevice::IsLearning() noexcept
{
    return false;
}

QVNS::IPipe* CBaseLocalDevice::CreatePipe(uint32_t) noexcept
{
    return nullptr;
}

void CBaseLocalDevice::RemoveAllPipes() noexcept {}

uint16_t CBaseLocalDevice::GetPipeCount() noexcept
{
    return 0;
}

QVNS::IPipe* CBaseLocalDevice::GetLastPipe() noexcept
{
    return nullptr;
}

QVNS::IPipe* CBaseLocalDevice::GetPreviousPipe(uint16_t) noexcept
{
    return nullptr;
}

QVNS::IPipe* CBaseLocalDevice::GetPipe(uint16_t) noexcept
{
    return nullptr;
}

void CBaseLocalDevice::AddSignalNotificationHandler(
    QVNS::IBaseLocalDevice_SignalNotificationHandler*) noexcept
{
}

void CBaseLocalDevice::RemoveSignalNotificationHandler(
    QVNS::IBaseLocalDevice_SignalNotificationHandler*) noexcept
{
}

uint16_t CBaseLocalDevice::SendSignalTo(const QVNS::Endpoint&, uint32_t, uint16_t, uint16_t, uint16_t,
                                        uint16_t, const char*, const QVG::EndpointRecord*) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SendSignal(uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*,
                                      const QVG::EndpointRecord*) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SendBinarySignalTo(const QVNS::Endpoint&, uint32_t, const uint8_t*,
                                              uint16_t) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SendBinarySignal(uint32_t, const uint8_t*, uint16_t) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SmartConnectSendSource0(uint16_t, const QVNS::DeviceID&) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SmartConnectSendSource1(uint16_t, const QVNS::DeviceID&,
                                                   const QVNS::DeviceID&) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SmartConnectSendSource2(uint16_t, const QVNS::DeviceID&, uint16_t,
                                                   const QVNS::ControllerInfo&) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SmartConnectSendSource3(uint16_t, const QVNS::DeviceID&, const QVNS::DeviceID&,
                                                   const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SmartConnectCloseSession(uint16_t, uint16_t) noexcept
{
    return 0;
}

uint32_t CBaseLocalDevice::GetSetupDataSize() noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::GetSetupData(uint8_t*, uint32_t) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::RestoreSetupData(const uint8_t*, uint32_t) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SendCollectSetupDataChunk(uint16_t, uint16_t, uint32_t, uint32_t, bool,
                                                     const uint8_t*) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::SendRestoreSetupDataReply(uint16_t, uint16_t, uint32_t) noexcept
{
    return 0;
}

uint16_t CBaseLocalDevice::CompleteSetupDataRequest(uint16_t) noexcept
{
    return 0;
}

void CBaseLocalDevice::AttachToParent(CBaseLocalDevice*) noexcept {}

void CBaseLocalDevice::DetachFromParent() noexcept {}

void CBaseLocalDevice::MarkTreeChanged() noexcept {}

void CBaseLocalDevice::MarkInputsPending() noexcept {}

void CBaseLocalDevice::NotifyEvent(uint16_t) noexcept {}

void CBaseLocalDevice::OnDestinationsChanged() noexcept {}

void CBaseLocalDevice::OnSourcesChanged() noexcept {}

bool CBaseLocalDevice::IsHostLearning() const noexcept
{
    return false;
}

void CBaseLocalDevice::StartLearn(CController&) noexcept {}

void CBaseLocalDevice::DispatchSystemMessage(const QVG::CQVContainerMessage&,
                                             QVG::CQVMessage_Generic&) noexcept
{
}

void CBaseLocalDevice::DispatchRequest(const QVG::CQVContainerMessage&, QVG::CQVMessage_Generic&) noexcept {}

void CBaseLocalDevice::DispatchInternalControl(uint16_t, CAppInternalControlMessage&) noexcept {}

void CBaseLocalDevice::DeliverAppMessage(uint16_t, const QVG::CQVContainerMessage&) noexcept {}

void CBaseLocalDevice::DeliverRecordingMessage(uint16_t, const QVG::CQVContainerMessage&) noexcept {}

void CBaseLocalDevice::DeliverPipeData(uint16_t, QVNS::IBaseMessage&) noexcept {}

void CBaseLocalDevice::DeliverToInputs(uint16_t, QVNS::IBaseMessage&) noexcept {}

bool CBaseLocalDevice::Tick(uint32_t) noexcept
{
    return false;
}

bool CBaseLocalDevice::RunInputStep() noexcept
{
    return false;
}

void CBaseLocalDevice::AnnounceSelectorListChange(QVNS::ISelectorItemList*, uint16_t) noexcept {}

void CBaseLocalDevice::AnnounceIndexListChange(QVNS::IIndexList*) noexcept {}

void CBaseLocalDevice::SetState(uint32_t, uint16_t) noexcept {}

void CBaseLocalDevice::UpdateFlags() noexcept {}

bool CBaseLocalDevice::RequestDuplicateResolution() noexcept
{
    return false;
}

bool CBaseLocalDevice::SendDeclaration() noexcept
{
    return false;
}

bool CBaseLocalDevice::SendDeclarationUpdate(bool) noexcept
{
    return false;
}

void CBaseLocalDevice::SetDeviceNumber(uint32_t) noexcept {}

void CBaseLocalDevice::SyncSubDeviceNumbers() noexcept {}

void CBaseLocalDevice::RenumberDestinations(const QVNS::DeviceID&, uint32_t) noexcept {}

bool CBaseLocalDevice::OnRemoteDeviceHeard(const QVNS::DeviceID&, bool) noexcept
{
    return false;
}

bool CBaseLocalDevice::OnRemoteDeviceLost(const QVNS::DeviceID&) noexcept
{
    return false;
}

void CBaseLocalDevice::SendRemoved() noexcept {}

} // namespace QVMOXI
