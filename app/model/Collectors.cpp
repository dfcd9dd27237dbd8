#include "app/model/Collectors.h"

#include "app/model/Morvik.h"
#include "app/model/NSLogger.h"
#include "app/model/ScopedHostLock.h"

namespace
{

constexpr uint32_t kPropertyNavigation = 5;
constexpr uint32_t kByIdentifier = 5;
constexpr uint16_t kSelectorKind = 2;
constexpr uint16_t kAnyInput = 0xFFFF;
constexpr uint16_t kNoOption = 0xFFFF;
constexpr int kDeviceInfoBit = 1;
constexpr int kNetworkInfoBit = 2;

constexpr uint32_t kStatusItem = 2;
constexpr uint32_t kStatusEnd = 128;
constexpr uint32_t kStatusLastItem = 129;
constexpr uint32_t kStatusItemAskNext = 131;

juce::String TextOf(const char* text)
{
    return juce::String::fromUTF8(text != nullptr ? text : "");
}

/** The parameter number whose description names each list. */
constexpr uint16_t kListParameter[Mv_SelectorListCollector::kListCount] = {0xB000, 0xB001, 0xF00B, 0xF00A,
                                                                           0xD008, 0xC003, 0xC004};

} // namespace

// Mv_PropertyCollector --------------------------------------------------------

Mv_PropertyCollector::Mv_PropertyCollector(Morvik& owner) : owner_(owner) {}

Mv_PropertyCollector::~Mv_PropertyCollector()
{
    Reset();
    DetachFromNotifications();
}

void Mv_PropertyCollector::Start(MorvikDevice::Ptr device)
{
    const ScopedHostLock hostLock(owner_.GetHost());
    CancelStoredRequest(owner_.GetHost(), request_);
    device_ = std::move(device);
    Ask(kIPAddressProperty);
}

void Mv_PropertyCollector::Cancel()
{
    const ScopedHostLock hostLock(owner_.GetHost());
    CancelStoredRequest(owner_.GetHost(), request_);
}

void Mv_PropertyCollector::Reset()
{
    const ScopedHostLock hostLock(owner_.GetHost());
    CancelStoredRequest(owner_.GetHost(), request_);
    device_ = nullptr;
}

void Mv_PropertyCollector::Ask(uint16_t property)
{
    QVNS::IRemoteDevice* remote = device_ != nullptr ? device_->GetRemoteDevice() : nullptr;
    if (remote == nullptr || owner_.GetHost() == nullptr)
        return;
    request_ = remote->GetProperty(kPropertyNavigation, property, this, 0);
}

void Mv_PropertyCollector::OnRemoteDevice_GetPropertyString_Return(QVNS::IAsync* request, uint32_t status,
                                                                   uint16_t property, const char* text)
{
    if (request == nullptr || request != request_)
        return;
    request_ = nullptr;
    if (status != kStatusLastItem)
        return; // failed, cancelled or timed out: the sequence ends
    struct Step
    {
        uint16_t property;
        juce::String MorvikState::*field;
        int infoBit;
        const char* name;
        uint16_t next; // 0: the sequence ends
    };
    static const Step kSteps[] = {
        {kIPAddressProperty, &MorvikState::ipAddress, kNetworkInfoBit, "DPS_IPAddress", kMACProperty},
        {kMACProperty, &MorvikState::macAddress, kNetworkInfoBit, "DPS_MAC", kFirmwareVersionProperty},
        {kFirmwareVersionProperty, &MorvikState::firmwareVersion, kDeviceInfoBit, "DPS_FirmwareVersion", 0},
    };
    for (const Step& step : kSteps)
        if (step.property == property)
        {
            const juce::String value = TextOf(text);
            if (owner_.state.SetTextIfChanged(value, owner_.state.*step.field))
                owner_.SetDirtyFlags(step.infoBit);
            LogTimestamped(juce::String("Morvik::OnRemoteDevice_GetPropertyString_Return ") + step.name + " "
                           + RecorderParameters::PrintableForLog(value));
            if (step.next != 0)
                Ask(step.next);
            return;
        }
}

// Mv_SelectorListCollector ----------------------------------------------------

Mv_SelectorListCollector::Mv_SelectorListCollector(Morvik& owner) : owner_(owner) {}

Mv_SelectorListCollector::~Mv_SelectorListCollector()
{
    Reset();
    IRemoteDevice_GetParameterInfo_AsyncReturnHandler::DetachFromNotifications();
    IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler::DetachFromNotifications();
}

QVNS::IMOXI* Mv_SelectorListCollector::GetHost() const noexcept
{
    return owner_.GetHost();
}

QVNS::IListID* Mv_SelectorListCollector::GetListID(List list) const noexcept
{
    return lists_[static_cast<size_t>(list)].id.Get();
}

void Mv_SelectorListCollector::Start(MorvikDevice::Ptr device, uint16_t statusInput, uint16_t controllersInput,
                                     uint16_t filesInput, uint16_t settingsInput)
{
    const ScopedHostLock hostLock(GetHost());
    CancelRequests();
    device_ = std::move(device);
    const auto id = [](uint16_t input, uint16_t number) {
        QVNS::ParameterID parameter;
        parameter.kind = kSelectorKind;
        parameter.endpoint = input;
        parameter.number = number;
        return parameter;
    };
    queue_ = {id(settingsInput, 0xB000), id(settingsInput, 0xB001), id(statusInput, 0xF00B)};
    if (owner_.GetSelectedKind() != 2)
        queue_.push_back(id(controllersInput, 0xD008));
    queue_.push_back(id(statusInput, 0xF00A));
    queue_.push_back(id(filesInput, 0xC003));
    queue_.push_back(id(filesInput, 0xC004));
    AskNextParameterInfo();
}

void Mv_SelectorListCollector::AskNextParameterInfo()
{
    QVNS::IRemoteDevice* remote = device_ != nullptr ? device_->GetRemoteDevice() : nullptr;
    if (remote == nullptr || GetHost() == nullptr || queue_.empty())
        return;
    const ScopedHostLock hostLock(GetHost());
    const QVNS::ParameterID parameter = queue_.front();
    queue_.pop_front();
    QVNS::SectionID anyDevice;
    anyDevice.idLow = 0xFFFFFFFFu;
    anyDevice.idHigh = 0xFFFFFFFFu;
    anyDevice.index = 0xFFFF;
    infoRequest_ = remote->GetParameterInfo(kByIdentifier, &anyDevice, kAnyInput, &parameter, this, 0);
}

void Mv_SelectorListCollector::QueryList(List list)
{
    QVNS::IMOXI* host = GetHost();
    ListSlot& slot = lists_[static_cast<size_t>(list)];
    if (host == nullptr || device_ == nullptr || !slot.id)
        return;
    const ScopedHostLock hostLock(host);
    CancelStoredRequest(host, slot.request);
    MorvikState& state = owner_.state;
    switch (list)
    {
    case kClockSources: state.clockSourceValues.clear(); break;
    case kFootswitch: state.footswitchValues.clear(); break;
    case kMarkers: state.markerSeconds.clear(); break;
    case kTracks:
        state.trackValues.clear();
        state.trackListReceived = false;
        break;
    case kPlaylistItems: state.playlistItems.clear(); break;
    case kBrowserEntries: state.browserEntries.clear(); break;
    case kEntryTypes:
    case kListCount: break;
    }
    slot.items = 0;
    AskItems(list, 0);
}

void Mv_SelectorListCollector::AskItems(List list, uint16_t firstIndex)
{
    ListSlot& slot = lists_[static_cast<size_t>(list)];
    QVNS::IRemoteDevice* remote = device_ != nullptr ? device_->GetRemoteDevice() : nullptr;
    if (remote != nullptr)
        slot.request = remote->GetSelectorParameterValueText(slot.id.Get(), firstIndex, true, this, 0);
}

void Mv_SelectorListCollector::QueryClockSourceList()
{
    QueryList(kClockSources);
}

void Mv_SelectorListCollector::QueryFootswitchList()
{
    QueryList(kFootswitch);
}

void Mv_SelectorListCollector::QueryMarkerList()
{
    QueryList(kMarkers);
}

void Mv_SelectorListCollector::QueryTrackList()
{
    QueryList(kTracks);
}

void Mv_SelectorListCollector::QueryPlaylistItems()
{
    QueryList(kPlaylistItems);
}

void Mv_SelectorListCollector::QueryFileLists(bool entries, bool types)
{
    // The types mark entries, so they follow the entries' end (EndList)
    // whenever the entries are asked.
    if (entries && lists_[kBrowserEntries].id)
        QueryList(kBrowserEntries);
    else if (types)
        QueryList(kEntryTypes);
}

void Mv_SelectorListCollector::RequeryList(QVNS::IListID* list)
{
    if (list == nullptr)
        return;
    if (list == GetListID(kBrowserEntries))
        QueryFileLists(true, false);
    else if (list == GetListID(kEntryTypes))
        QueryFileLists(false, true);
    else if (list == GetListID(kPlaylistItems))
        QueryPlaylistItems(); // a playlist started after the selection
}

void Mv_SelectorListCollector::QueryAllLists()
{
    QueryFootswitchList();
    QueryClockSourceList();
    QueryMarkerList();
    QueryTrackList();
    QueryPlaylistItems();
    QueryFileLists(true, true);
}

void Mv_SelectorListCollector::CancelRequests()
{
    QVNS::IMOXI* host = GetHost();
    const ScopedHostLock hostLock(host);
    // Everything is forgotten before the first cancel, which may answer at once.
    queue_.clear();
    std::array<QVNS::IAsync*, kListCount + 1> pending{};
    pending[kListCount] = infoRequest_;
    infoRequest_ = nullptr;
    for (size_t i = 0; i < kListCount; ++i)
    {
        pending[i] = lists_[i].request;
        lists_[i].request = nullptr;
    }
    for (QVNS::IAsync*& request : pending)
        CancelStoredRequest(host, request);
}

void Mv_SelectorListCollector::Reset()
{
    const ScopedHostLock hostLock(GetHost());
    CancelRequests();
    for (ListSlot& slot : lists_)
        slot.id.Reset();
    device_ = nullptr;
}

// Replies ---------------------------------------------------------------------

void Mv_SelectorListCollector::OnRemoteDevice_GetParameterInfo_Modifier_Return(
    QVNS::IAsync* request, const QVNS::SectionID*, const QVNS::ParameterID*, const char*, QVNS::IListID*, uint16_t,
    const char*, const char*, const char*, uint32_t, uint16_t, uint16_t, uint16_t)
{
    if (request != nullptr && request == infoRequest_)
        infoRequest_ = nullptr; // not a selector: the descriptions stop here
}

void Mv_SelectorListCollector::OnRemoteDevice_GetParameterInfo_Text_Return(QVNS::IAsync* request,
                                                                           const QVNS::SectionID*,
                                                                           const QVNS::ParameterID*, const char*,
                                                                           QVNS::IListID*, uint16_t, uint16_t,
                                                                           uint16_t)
{
    if (request != nullptr && request == infoRequest_)
        infoRequest_ = nullptr;
}

void Mv_SelectorListCollector::OnRemoteDevice_GetParameterInfo_Selector_Return(
    QVNS::IAsync* request, const QVNS::SectionID*, const QVNS::ParameterID* parameter, const char*, QVNS::IListID*,
    uint16_t, QVNS::IListID* selectorList, uint16_t, uint16_t, uint16_t)
{
    if (request == nullptr || request != infoRequest_ || parameter == nullptr)
        return;
    infoRequest_ = nullptr;
    for (int i = 0; i < kListCount; ++i)
    {
        if (kListParameter[i] != parameter->number)
            continue;
        const auto list = static_cast<List>(i);
        lists_[static_cast<size_t>(i)].id = QVNS::ObjectRef<QVNS::IListID>::Share(selectorList);
        if (list == kEntryTypes)
        {
            QueryFileLists(true, true); // the last description
            return;
        }
        if (list != kBrowserEntries)
            QueryList(list);
        AskNextParameterInfo();
        return;
    }
    // Another number: the descriptions stop here.
}

void Mv_SelectorListCollector::OnRemoteDevice_GetParameterInfo_NoData_Return(QVNS::IAsync* request,
                                                                             const QVNS::SectionID*)
{
    if (request == nullptr || request != infoRequest_)
        return;
    infoRequest_ = nullptr;
    AskNextParameterInfo();
}

void Mv_SelectorListCollector::OnRemoteDevice_GetSelectorParameterValueText_Return(QVNS::IAsync* request,
                                                                                   uint32_t status, QVNS::IListID*,
                                                                                   uint16_t index, uint16_t value,
                                                                                   const char* text)
{
    if (request == nullptr)
        return;
    for (int i = 0; i < kListCount; ++i)
    {
        ListSlot& slot = lists_[static_cast<size_t>(i)];
        if (slot.request != request)
            continue;
        const auto list = static_cast<List>(i);
        const bool isItem = status == kStatusItem || status == kStatusItemAskNext || status == kStatusLastItem;
        if (isItem)
            TakeItem(list, value, text);
        if (isItem && ++slot.items >= kMaximumItems)
        {
            CancelStoredRequest(GetHost(), slot.request); // a recorder that never ends its list
            EndList(list, kStatusEnd);
        }
        else if (status == kStatusItemAskNext)
            AskItems(list, static_cast<uint16_t>(index + 1));
        else if (status != kStatusItem)
        {
            slot.request = nullptr;
            EndList(list, status);
        }
        return;
    }
}

void Mv_SelectorListCollector::TakeItem(List list, uint16_t value, const char* text)
{
    MorvikState& state = owner_.state;
    switch (list)
    {
    case kClockSources:
        if (value != kNoOption)
            state.clockSourceValues.add(value);
        break;
    case kFootswitch:
        if (value != kNoOption)
            state.footswitchValues.add(value);
        break;
    case kMarkers:
        if (value != kNoOption)
            state.markerSeconds.add(RecorderParameters::IntegerOfText(TextOf(text)));
        break;
    case kTracks: state.trackValues.add(value); break;
    case kPlaylistItems:
        state.playlistItems.add(new MorvikPlaylistItem(MorvikPlaylistItem::FromOption(value, TextOf(text))));
        break;
    case kBrowserEntries:
        state.browserEntries.add(new BrowserEntry(BrowserEntry::FromOption(value, TextOf(text))));
        break;
    case kEntryTypes:
    {
        const int entry = (value & 0x0FFF) + ((value & 0xF000) != 0 ? 2 : 0);
        if (BrowserEntry* marked = state.browserEntries[entry]) // null beyond the list
            marked->typedValue = value;
        break;
    }
    case kListCount: break;
    }
}

void Mv_SelectorListCollector::EndList(List list, uint32_t status)
{
    if (status != kStatusLastItem && status != kStatusEnd)
        return; // an unexpected status ends the list without notification
    MorvikState& state = owner_.state;
    switch (list)
    {
    case kClockSources:
    case kFootswitch: owner_.NotifySettingsChanged(); break;
    case kMarkers: owner_.NotifyStatusChanged(); break;
    case kTracks:
        if (status == kStatusEnd && !state.trackValues.isEmpty() && state.trackValues.getFirst() == kNoOption)
            state.trackValues.clear();
        state.trackListReceived = true;
        owner_.NotifyStatusChanged();
        break;
    case kPlaylistItems: owner_.NotifyPlaylistItemsChanged(); break;
    case kBrowserEntries:
        owner_.NotifyBrowserChanged();
        QueryList(kEntryTypes);
        break;
    case kEntryTypes: owner_.NotifyBrowserChanged(); break;
    case kListCount: break;
    }
}
