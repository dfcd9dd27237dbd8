#pragma once

#include "app/model/AvailableDeviceList.h"
#include "host/core/ObjectRef.h"
#include "host/devices/ILists.h"
#include "host/tasks/DeviceInfoHandlers.h"

#include <array>
#include <cstdint>
#include <deque>

class Morvik;

/** Asks the selected recorder for its network address, hardware address
    and firmware version, one after another, into the model's state.
    Start, Cancel and Reset run on the message thread (they take the host's
    lock); replies come on the protocol thread with the core lock held. */
class Mv_PropertyCollector : public QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler
{
  public:
    static constexpr uint16_t kIPAddressProperty = 261;       // DPS_IPAddress
    static constexpr uint16_t kMACProperty = 5;               // DPS_MAC
    static constexpr uint16_t kFirmwareVersionProperty = 257; // DPS_FirmwareVersion

    /** owner outlives the collector. */
    explicit Mv_PropertyCollector(Morvik& owner);
    ~Mv_PropertyCollector() override;

    /** Cancels the pending request, takes device (null: none) and asks the
        first property when it has a recorder. */
    void Start(MorvikDevice::Ptr device);
    /** Cancels the pending request. */
    void Cancel();
    /** Cancels and drops the device. */
    void Reset();

    void OnRemoteDevice_GetPropertyString_Return(QVNS::IAsync* request, uint32_t status, uint16_t property,
                                                 const char* text) override;
    // The recorder's properties are texts.
    void OnRemoteDevice_GetPropertyNumeric_Return(QVNS::IAsync*, uint32_t, uint16_t, uint32_t, uint32_t) override {}
    void OnRemoteDevice_GetPropertyBinary_Return(QVNS::IAsync*, uint32_t, uint16_t, QVNS::BaseBinaryData*) override {}

  private:
    void Ask(uint16_t property);

    Morvik& owner_;
    MorvikDevice::Ptr device_;
    QVNS::IAsync* request_ = nullptr; // under the core lock

    JUCE_DECLARE_NON_COPYABLE(Mv_PropertyCollector)
};

/** Describes seven selector parameters of the selected recorder one after
    another and fetches each one's option list item by item into the
    model's state, telling the views when a list is complete. The queries
    run on the message thread (each takes the host's lock); replies come on
    the protocol thread with the core lock held. */
class Mv_SelectorListCollector : public QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler,
                                 public QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler
{
  public:
    /** The option lists, in the order of their identifiers' members. */
    enum List : int
    {
        kClockSources,
        kFootswitch,
        kMarkers,
        kTracks,
        kPlaylistItems,
        kBrowserEntries,
        kEntryTypes,
        kListCount,
    };
    /** A list ends after this many items whatever indices the recorder gives. */
    static constexpr uint32_t kMaximumItems = 65536;

    /** owner outlives the collector. */
    explicit Mv_SelectorListCollector(Morvik& owner);
    ~Mv_SelectorListCollector() override;

    /** Cancels everything pending, takes device and queues the parameters
        to describe (no playlist for kind 2), then asks the first. */
    void Start(MorvikDevice::Ptr device, uint16_t statusInput, uint16_t controllersInput, uint16_t filesInput,
               uint16_t settingsInput);
    /** Asks the next queued description; nothing without a device or queue. */
    void AskNextParameterInfo();

    // Each empties the model's list and asks the recorder's from its first
    // item; nothing without a host, a device or the list's identifier.
    void QueryClockSourceList();
    void QueryFootswitchList();
    void QueryMarkerList();
    void QueryTrackList();
    void QueryPlaylistItems();
    /** The browser's entries (their types follow when they end), or the
        types alone. */
    void QueryFileLists(bool entries, bool types);
    /** The query of the list with that identifier (the browser entries, their
        types, the playlist items); others are ignored. */
    void RequeryList(QVNS::IListID* list);
    /** Every list query, in the refresh-all order. */
    void QueryAllLists();
    /** Empties the queue, forgets every request and then cancels them. */
    void CancelRequests();
    /** CancelRequests, then drops the list identifiers and the device. */
    void Reset();

    /** The stored identifier of a list, or null (tests, views). */
    QVNS::IListID* GetListID(List list) const noexcept;

    void OnRemoteDevice_GetParameterInfo_Modifier_Return(QVNS::IAsync* request, const QVNS::SectionID* section,
                                                         const QVNS::ParameterID* parameter, const char* name,
                                                         QVNS::IListID* indexList, uint16_t word2, const char* text2,
                                                         const char* text3, const char* text4, uint32_t word3,
                                                         uint16_t word4, uint16_t word5, uint16_t word6) override;
    void OnRemoteDevice_GetParameterInfo_Selector_Return(QVNS::IAsync* request, const QVNS::SectionID* section,
                                                         const QVNS::ParameterID* parameter, const char* name,
                                                         QVNS::IListID* indexList, uint16_t word2,
                                                         QVNS::IListID* selectorList, uint16_t word3, uint16_t word4,
                                                         uint16_t word5) override;
    void OnRemoteDevice_GetParameterInfo_Text_Return(QVNS::IAsync* request, const QVNS::SectionID* section,
                                                     const QVNS::ParameterID* parameter, const char* name,
                                                     QVNS::IListID* indexList, uint16_t word2, uint16_t word3,
                                                     uint16_t word4) override;
    void OnRemoteDevice_GetParameterInfo_NoData_Return(QVNS::IAsync* request, const QVNS::SectionID* section) override;
    void OnRemoteDevice_GetSelectorParameterValueText_Return(QVNS::IAsync* request, uint32_t status,
                                                             QVNS::IListID* list, uint16_t index, uint16_t value,
                                                             const char* text) override;

  private:
    struct ListSlot
    {
        QVNS::ObjectRef<QVNS::IListID> id;
        QVNS::IAsync* request = nullptr; // under the core lock
        uint32_t items = 0;
    };

    /** Cancels the list's request, empties the model's list, asks item 0. */
    void QueryList(List list);
    void AskItems(List list, uint16_t firstIndex);
    void TakeItem(List list, uint16_t value, const char* text);
    /** The end of a list (129, 128) tells the views; other statuses end it silently. */
    void EndList(List list, uint32_t status);
    QVNS::IMOXI* GetHost() const noexcept;

    Morvik& owner_;
    MorvikDevice::Ptr device_;
    QVNS::IAsync* infoRequest_ = nullptr; // under the core lock
    std::deque<QVNS::ParameterID> queue_;
    std::array<ListSlot, kListCount> lists_;

    JUCE_DECLARE_NON_COPYABLE(Mv_SelectorListCollector)
};
