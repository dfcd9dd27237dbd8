#pragma once

#include "host/core/IObject.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{

class ISelectorItemList;
class IIndexList;

/** One choice of a selector list: its text (not owned) and its value. */
struct SelectorItem
{
    const char* text = nullptr;
    uint16_t value = 0;
};

/** The application's source of a selector list's items, asked item by item
    (with the core lock held on lookups made by the host). */
class ISelectorItemListProvider
{
  public:
    virtual void GetSelectorItem(ISelectorItemList* list, uint16_t index, UTF8String* text, uint16_t* value) = 0;

  protected:
    virtual ~ISelectorItemListProvider() = default;
};

/** The application's source of an index list's texts. */
class IIndexListProvider
{
  public:
    virtual void GetIndexListItemText(IIndexList* list, uint16_t index, UTF8String* text) = 0;

  protected:
    virtual ~IIndexListProvider() = default;
};

/** A list of named 16-bit choices that parameters take their values from;
    items from a fixed table or from a provider. The getters take no lock. */
class ISelectorItemList : public virtual IObject
{
  public:
    virtual uint16_t GetCount() noexcept = 0;
    /** The item of value: its text and its position scaled to 0-65535. */
    virtual bool GetTextByValue(uint16_t value, UTF8String* text, uint16_t* position) noexcept = 0;
    /** The value of the first item whose text equals text (byte-wise). */
    virtual bool GetValueByText(const char* text, uint16_t* value) noexcept = 0;
    /** Item index; false beyond the count or without items. */
    virtual bool GetItem(uint16_t index, UTF8String* text, uint16_t* value) noexcept = 0;
    /** A provider list's new count, announced to the parameters using it;
        7 for a table list or one without provider, else 0. */
    virtual uint16_t SetItemCount(uint16_t count) noexcept = 0;

  protected:
    ~ISelectorItemList() override = default;
};

/** A list of texts by index. The getters take no lock. */
class IIndexList : public virtual IObject
{
  public:
    virtual uint16_t GetCount() noexcept = 0;
    /** False beyond the count or without items. */
    virtual bool GetItemText(uint16_t index, UTF8String* text) noexcept = 0;
    /** Announces a change to the parameters using it; 7 for a table list
        or one without provider, else 0. */
    virtual uint16_t NotifyChanged() noexcept = 0;

  protected:
    ~IIndexList() override = default;
};

/** The name of a list of a remote device: owner, kind (1 index, 2
    selector) and number. Reference counted; no lock. */
class IListID : public virtual IHookedObject, public virtual IObject
{
  public:
    /** True when the owner's maker is 0. */
    virtual bool IsNull() noexcept = 0;
    /** "[B 0x000e, M 0x0001, D 0x00000009, SelectorItems, # 0x0005]". */
    virtual UTF8String ToString() noexcept = 0;

  protected:
    ~IListID() override = default;
};

} // namespace QVNS
