#pragma once

#include "host/core/MOXIObject.h"
#include "host/devices/ILists.h"
#include "net/types/DeviceTypes.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace QVMOXI
{

/** Told when a list of this host changes, so that the parameters using it
    announce the change. Under the core lock. */
class IListChangeObserver
{
  public:
    virtual void OnSelectorItemListChanged(QVNS::ISelectorItemList* list) noexcept = 0;
    virtual void OnIndexListChanged(QVNS::IIndexList* list) noexcept = 0;

  protected:
    virtual ~IListChangeObserver() = default;
};

/** A selector list of this host: a table (the application's, not copied)
    or a provider. Registered at release level 40; linked into the host's
    selector lists (CLocalLists). */
class CSelectorItemList final : public CMOXIObject, public QVNS::ISelectorItemList
{
  public:
    static constexpr uint16_t kObjectType = 10;
    static constexpr uint16_t kRefused = 7;
    static constexpr uint16_t kNotRead = 0xFFFF;

    /** Exactly one of table and provider is expected. */
    CSelectorItemList(IMOXIObjectCore* core, IListChangeObserver* observer, uint16_t number, uint16_t count,
                      const QVNS::SelectorItem* table, QVNS::ISelectorItemListProvider* provider) noexcept;

    // QVNS::ISelectorItemList
    uint16_t GetCount() noexcept override { return count_.load(); }
    bool GetTextByValue(uint16_t value, QVNS::UTF8String* text, uint16_t* position) noexcept override;
    bool GetValueByText(const char* text, uint16_t* value) noexcept override;
    bool GetItem(uint16_t index, QVNS::UTF8String* text, uint16_t* value) noexcept override;
    uint16_t SetItemCount(uint16_t count) noexcept override;

    /** SetItemCount without the announcement: the count that the next
        request for the items reads; 7 for a table list or one without
        provider, else 0. */
    uint16_t StoreItemCount(uint16_t count) noexcept;

    /** The item after (step > 0) or before (step < 0) the one of value,
        wrapping in mode 1 else held at the ends; false when value is not
        in the list. */
    bool StepValue(uint8_t wrapMode, uint16_t value, int16_t step, QVNS::UTF8String* text, uint16_t* result) noexcept;
    bool IsFirstValue(uint16_t value) noexcept;
    bool IsLastValue(uint16_t value) noexcept;

    uint16_t GetNumber() const noexcept { return number_; }
    /** Count 0, table and provider forgotten (the list was deleted). */
    void Clear() noexcept;
    CSelectorItemList* next = nullptr;

  protected:
    void Cleanup() override { next = nullptr; }

  private:
    void FillCache() noexcept;

    IListChangeObserver* const observer_;
    std::atomic<uint16_t> count_;
    const QVNS::SelectorItem* table_;
    QVNS::ISelectorItemListProvider* provider_;
    const uint16_t number_;
    uint16_t first_;
    uint16_t last_;
};

/** An index list of this host: a text table (not copied) or a provider.
    Registered at release level 40. */
class CIndexList final : public CMOXIObject, public QVNS::IIndexList
{
  public:
    static constexpr uint16_t kObjectType = 9;
    static constexpr uint16_t kRefused = 7;

    CIndexList(IMOXIObjectCore* core, IListChangeObserver* observer, uint16_t number, uint16_t count,
               const char* const* texts, QVNS::IIndexListProvider* provider) noexcept;

    // QVNS::IIndexList
    uint16_t GetCount() noexcept override { return count_.load(); }
    bool GetItemText(uint16_t index, QVNS::UTF8String* text) noexcept override;
    uint16_t NotifyChanged() noexcept override;

    uint16_t GetNumber() const noexcept { return number_; }
    void Clear() noexcept;
    CIndexList* next = nullptr;

  protected:
    void Cleanup() override { next = nullptr; }

  private:
    IListChangeObserver* const observer_;
    std::atomic<uint16_t> count_;
    const char* const* texts_;
    QVNS::IIndexListProvider* provider_;
    const uint16_t number_;
};

class CListIDCollection;

/** The name of a remote device's list, shared while anybody holds it.
    Registered at release level 50; leaves its collection in its final release. */
class CListID final : public CMOXIObject, public QVNS::IListID
{
  public:
    static constexpr uint16_t kObjectType = 0x800B;
    static constexpr uint16_t kKindIndex = 1;
    static constexpr uint16_t kKindSelector = 2;

    CListID(IMOXIObjectCore* core, CListIDCollection& collection, uint16_t kind, const QVNS::DeviceID& owner,
            uint16_t number) noexcept;

    bool IsNull() noexcept override { return maker_ == 0; }
    QVNS::UTF8String ToString() noexcept override;

    bool Names(uint16_t kind, const QVNS::DeviceID& owner, uint16_t number) const noexcept;
    uint16_t GetKind() const noexcept { return kind_; }
    uint16_t GetNumber() const noexcept { return number_; }
    /** The owner with sub-number 0. */
    QVNS::DeviceID GetOwner() const noexcept { return QVNS::DeviceID(maker_, model_, device_, 0); }

  protected:
    void Cleanup() override;

  private:
    const uint16_t maker_;
    const uint16_t model_;
    const uint32_t device_;
    const uint16_t kind_;
    const uint16_t number_;
    CListIDCollection& collection_;
};

/** The list identifiers that are held, one per remote list. Plain
    pointers; under the core lock. */
class CListIDCollection
{
  public:
    static constexpr uint16_t kCapacityLimit = 0xFFFF;
    static constexpr uint32_t kReleaseLevel = 50;

    /** The identifier of that list with a reference for the caller: the
        held one, else a new one (the sub-number is not compared); null for
        an all-zero owner, when full or without memory. */
    CListID* FindOrCreate(IMOXIObjectCore* core, uint16_t kind, const QVNS::DeviceID& owner,
                          uint16_t number) noexcept;
    void Remove(CListID* id) noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(ids_.size()); }

  private:
    std::vector<CListID*> ids_;
};

/** This host's own selector and index lists: two linked lists (newest
    first) with their number counters. A member of the core; under the core lock. */
class CLocalLists
{
  public:
    static constexpr uint32_t kReleaseLevel = 40;

    CLocalLists(IMOXIObjectCore& core, IListChangeObserver& observer) noexcept : core_(core), observer_(observer) {}
    /** Deletes every list (Reset). */
    ~CLocalLists() { Reset(); }
    CLocalLists(const CLocalLists&) = delete;
    CLocalLists& operator=(const CLocalLists&) = delete;

    /** A new list with the next free number, registered and linked; the
        host keeps its creation reference, the pointer stays valid until the
        list is deleted. Null, nothing linked or counted, on failure. */
    QVNS::ISelectorItemList* CreateSelectorItemList(uint16_t count, const QVNS::SelectorItem* table,
                                                    QVNS::ISelectorItemListProvider* provider) noexcept;
    QVNS::IIndexList* CreateIndexList(uint16_t count, const char* const* texts,
                                      QVNS::IIndexListProvider* provider) noexcept;
    /** Unlinks, clears and releases the host's reference; false when not one of this host's. */
    bool DeleteSelectorItemList(QVNS::ISelectorItemList* list) noexcept;
    bool DeleteIndexList(QVNS::IIndexList* list) noexcept;
    CSelectorItemList* FindSelectorItemList(uint16_t number) const noexcept;
    CIndexList* FindIndexList(uint16_t number) const noexcept;
    /** The next free number (never 0, never in use). */
    uint16_t NextSelectorItemListID() noexcept;
    uint16_t NextIndexListID() noexcept;
    /** Deletes every list of both kinds. */
    void Reset() noexcept;

  private:
    IMOXIObjectCore& core_;
    IListChangeObserver& observer_;
    CSelectorItemList* selectorLists_ = nullptr;
    CIndexList* indexLists_ = nullptr;
    uint16_t nextSelector_ = 1;
    uint16_t nextIndex_ = 1;
};

} // namespace QVMOXI
