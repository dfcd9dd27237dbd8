/*
 * Keeps the numbered item lists that this host offers, and the shared identifiers that name lists
 * of remote devices. A list answers from the application's table or asks a provider item by item;
 * only a list with a provider can report a change, which goes to the observer. Creation picks a
 * free number, registers the object and only then links it at the head of its chain. Deletion
 * unlinks it, makes it forget its table and provider and releases the host's reference, so a list
 * still held elsewhere has count 0. Identifiers work the other way round: their collection holds
 * no reference, and the last release takes the entry out.
 */
#include "host/devices/Lists.h"

#include "net/platform/Log.h"

#include <algorithm>
#include <new>

namespace QVMOXI
{

namespace
{

/** The number after number among 1 to 0xFFFF. */
uint16_t Following(uint16_t number) noexcept
{
    // 0 is skipped at the wrap, so it never becomes a list number.
    return number == 0xFFFF ? 1 : static_cast<uint16_t>(number + 1);
}

/** The first free number from counter on, in a list linked through next; the counter moves past it. */
template <class List> uint16_t NextFreeNumber(uint16_t& counter, List* head) noexcept
{
    uint16_t candidate = counter;
    // The chain is not sorted by number, so each new candidate has to be checked against all of
    // it. With counter 3 and lists 4, 3 in the chain, 4 passes, 3 matches and the candidate
    // becomes 4; the second walk meets 4 and moves on to 5, which is returned while the counter
    // becomes 6.
    for (List* list = head; list != nullptr;)
    {
        if (list->GetNumber() == candidate)
        {
            candidate = Following(candidate);
            list = head; // start the walk again
            continue;
        }
        list = list->next;
    }
    counter = Following(candidate);
    return candidate;
}

template <class List> List* FindNumber(List* head, uint16_t number) noexcept
{
    for (List* list = head; list != nullptr; list = list->next)
    {
        if (list->GetNumber() == number)
            return list;
    }
    return nullptr;
}

/** Unlinks list from the list at head; false when it is not there. */
template <class List> bool Unlink(List*& head, const List* list) noexcept
{
    // link points at the pointer that leads to the current entry, either head or some entry's
    // next, so removing the first entry needs no case of its own.
    for (List** link = &head; *link != nullptr; link = &(*link)->next)
    {
        if (*link == list)
        {
            *link = list->next;
            return true;
        }
    }
    return false;
}

// A null out means the caller does not want the text. A failed copy is only logged, so the callers
// still report the item as found.
void CopyText(QVNS::UTF8String* out, const char* text) noexcept
{
    if (out != nullptr && !out->AssignText(text))
        QVG::Log("Lists: no memory for an item text\n");
}

} // namespace

// --- Selector lists ---------------------------------------------------------------

CSelectorItemList::CSelectorItemList(IMOXIObjectCore* core, IListChangeObserver* observer, uint16_t number,
                                     uint16_t count, const QVNS::SelectorItem* table,
                                     QVNS::ISelectorItemListProvider* provider) noexcept
    : CMOXIObject(kObjectType, core), observer_(observer), count_(count), table_(table), provider_(provider),
      number_(number), first_(provider != nullptr ? kNotRead : 0), last_(provider != nullptr ? kNotRead : 0)
{
}

bool CSelectorItemList::GetItem(uint16_t index, QVNS::UTF8String* text, uint16_t* value) noexcept
{
    if (index >= GetCount())
        return false;
    if (table_ != nullptr)
    {
        CopyText(text, table_[index].text);
        if (value != nullptr)
            *value = table_[index].value;
        return true;
    }
    if (provider_ == nullptr)
        return false;
    // The provider gets text and value as the caller passed them, null included, and returning
    // true says only that the index was in range.
    provider_->GetSelectorItem(this, index, text, value);
    return true;
}

// The first item with that value wins. A provider writes text for each item tried, so text belongs
// to value only when the result is true.
bool CSelectorItemList::GetTextByValue(uint16_t value, QVNS::UTF8String* text, uint16_t* position) noexcept
{
    const uint16_t count = GetCount();
    for (uint16_t i = 0; i < count; ++i)
    {
        uint16_t itemValue = 0;
        if (table_ != nullptr)
        {
            if (table_[i].value != value)
                continue;
            CopyText(text, table_[i].text);
        }
        else if (provider_ != nullptr)
        {
            provider_->GetSelectorItem(this, i, text, &itemValue);
            if (itemValue != value)
                continue;
        }
        else
            break;
        // Scales the index to a 16-bit range: item 3 of 4 gives 3 * 65535 / 4 = 49151. The product
        // needs 32 bits, and even the last item stays below 65535.
        if (position != nullptr)
            *position = static_cast<uint16_t>(uint32_t{i} * 65535u / count);
        return true;
    }
    if (position != nullptr)
        *position = 0;
    return false;
}

bool CSelectorItemList::GetValueByText(const char* text, uint16_t* value) noexcept
{
    const uint16_t count = GetCount();
    for (uint16_t i = 0; i < count; ++i)
    {
        if (table_ != nullptr)
        {
            if (QVNS::UTF8String(table_[i].text).Compare(text) == 0)
            {
                if (value != nullptr)
                    *value = table_[i].value;
                return true;
            }
            continue;
        }
        if (provider_ == nullptr)
            return false;
        QVNS::UTF8String itemText;
        uint16_t scratch = 0;
        // The provider writes straight into the caller's value on each try, so after a false
        // result it may hold the value of an item that did not match.
        provider_->GetSelectorItem(this, i, &itemText, value != nullptr ? value : &scratch);
        if (itemText.Compare(text) == 0)
            return true;
    }
    return false;
}

uint16_t CSelectorItemList::SetItemCount(uint16_t count) noexcept
{
    // StoreItemCount takes the same lock again, so it must allow nesting. Holding it here keeps it
    // through the observer call, which expects the core lock.
    CCoreLock lock(GetCore());
    if (StoreItemCount(count) != 0)
        return kRefused;
    if (observer_ != nullptr)
        observer_->OnSelectorItemListChanged(this);
    return 0;
}

uint16_t CSelectorItemList::StoreItemCount(uint16_t count) noexcept
{
    if (table_ != nullptr || provider_ == nullptr)
        return kRefused;
    CCoreLock lock(GetCore());
    count_.store(count);
    // The first and last items may have changed with the count.
    first_ = kNotRead;
    // Both marks are reset together with the count, so the next FillCache reads the ends of the
    // new range.
    last_ = kNotRead;
    return 0;
}

// Only the sign of step counts: a step of 5 moves by one item, and 0 returns the item of value
// itself. If several items share the value, the step starts from the first of them.
bool CSelectorItemList::StepValue(uint8_t wrapMode, uint16_t value, int16_t step, QVNS::UTF8String* text,
                                  uint16_t* result) noexcept
{
    const int32_t count = GetCount();
    int32_t index = -1;
    for (int32_t i = 0; i < count && index < 0; ++i)
    {
        uint16_t itemValue = 0;
        if (GetItem(static_cast<uint16_t>(i), nullptr, &itemValue) && itemValue == value)
            index = i;
    }
    if (index < 0)
        return false;
    const int32_t last = count - 1;
    int32_t target = index + (step > 0 ? 1 : step < 0 ? -1 : 0);
    // The signed 32-bit target can leave the range at either end before it is corrected. With 3
    // items, stepping up from index 2 gives 3, which becomes 0 in mode 1 and 2 otherwise; stepping
    // down from 0 gives -1, which becomes 2 or 0.
    if (target < 0)
        target = wrapMode == 1 ? last : 0;
    else if (target > last)
        target = wrapMode == 1 ? 0 : last;
    return GetItem(static_cast<uint16_t>(target), text, result);
}

void CSelectorItemList::FillCache() noexcept
{
    // first_ alone marks the cache as filled, so both ends are always read together. The check for
    // count 0 also keeps the index count - 1 below from wrapping.
    if (table_ != nullptr || provider_ == nullptr || first_ != kNotRead || GetCount() == 0)
        return;
    provider_->GetSelectorItem(this, 0, nullptr, &first_);
    provider_->GetSelectorItem(this, static_cast<uint16_t>(GetCount() - 1), nullptr, &last_);
}

bool CSelectorItemList::IsFirstValue(uint16_t value) noexcept
{
    if (table_ != nullptr)
        return GetCount() != 0 && table_[0].value == value;
    FillCache();
    return first_ == value;
}

bool CSelectorItemList::IsLastValue(uint16_t value) noexcept
{
    // The count is tested first because count - 1 would index before the table when the list is
    // empty.
    if (table_ != nullptr)
        return GetCount() != 0 && table_[GetCount() - 1].value == value;
    FillCache();
    return last_ == value;
}

void CSelectorItemList::Clear() noexcept
{
    // With count 0 the item lookups stop before they reach the table or provider, which the
    // application may drop once the list is deleted.
    count_.store(0);
    table_ = nullptr;
    provider_ = nullptr;
}

// --- Index lists --------------------------------------------------------------------

CIndexList::CIndexList(IMOXIObjectCore* core, IListChangeObserver* observer, uint16_t number, uint16_t count,
                       const char* const* texts, QVNS::IIndexListProvider* provider) noexcept
    : CMOXIObject(kObjectType, core), observer_(observer), count_(count), texts_(texts), provider_(provider),
      number_(number)
{
}

bool CIndexList::GetItemText(uint16_t index, QVNS::UTF8String* text) noexcept
{
    if (index >= GetCount())
        return false;
    if (texts_ != nullptr)
    {
        CopyText(text, texts_[index]);
        return true;
    }
    if (provider_ == nullptr)
        return false;
    provider_->GetIndexListItemText(this, index, text);
    return true;
}

// Unlike a selector list, an index list takes no new count here; the call only announces that the
// provider's texts changed. A table list is refused with 7.
uint16_t CIndexList::NotifyChanged() noexcept
{
    if (texts_ != nullptr || provider_ == nullptr)
        return kRefused;
    CCoreLock lock(GetCore());
    if (observer_ != nullptr)
        observer_->OnIndexListChanged(this);
    return 0;
}

void CIndexList::Clear() noexcept
{
    count_.store(0);
    texts_ = nullptr;
    provider_ = nullptr;
}

// --- List identifiers -----------------------------------------------------------------

CListID::CListID(IMOXIObjectCore* core, CListIDCollection& collection, uint16_t kind, const QVNS::DeviceID& owner,
                 uint16_t number) noexcept
    : CMOXIObject(kObjectType, core), maker_(owner.maker), model_(owner.model), device_(owner.device), kind_(kind),
      number_(number), collection_(collection)
{
}

bool CListID::Names(uint16_t kind, const QVNS::DeviceID& owner, uint16_t number) const noexcept
{
    return maker_ == owner.maker && model_ == owner.model && device_ == owner.device && kind_ == kind &&
           number_ == number;
}

QVNS::UTF8String CListID::ToString() noexcept
{
    // The appends are chained, so the first failure skips the rest and the text is returned as far
    // as it got.
    QVNS::UTF8String text("[B ");
    bool ok = text.AppendHex16(maker_) && text.Append(", M ") && text.AppendHex16(model_) && text.Append(", D ") &&
              text.AppendHex32(device_);
    const char* kindText = kind_ == kKindIndex ? ", IndexItems, # " : kind_ == kKindSelector ? ", SelectorItems, # " : ", ?, # ";
    ok = ok && text.Append(kindText) && text.AppendHex16(number_) && text.Append("]");
    if (!ok)
        QVG::Log("ListID: no memory for the text\n");
    return text;
}

void CListID::Cleanup()
{
    // The collection keeps plain pointers, so the entry must go before the object does, and under
    // the lock that guards walks over the collection.
    CCoreLock lock(GetCore());
    collection_.Remove(this);
}

CListID* CListIDCollection::FindOrCreate(IMOXIObjectCore* core, uint16_t kind, const QVNS::DeviceID& owner,
                                         uint16_t number) noexcept
{
    for (CListID* id : ids_)
    {
        // An identifier whose AddRef gives no count above 0 is passed over and a new one is made.
        // Two entries may then name the same list for a while, which is why Remove goes by pointer
        // and not by name.
        if (id->Names(kind, owner, number) && id->AddRef() > 0)
            return id;
    }
    if (owner.IsNull() || ids_.size() >= kCapacityLimit)
        return nullptr;
    auto* id = new (std::nothrow) CListID(core, *this, kind, owner, number);
    if (id == nullptr)
        return nullptr;
    try
    {
        // The entry is added before registration, so that the release after a failed Register
        // finds it in the collection. If adding it fails, nothing refers to the object yet and it
        // is deleted directly.
        ids_.push_back(id);
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("ListIDCollection: no memory for another identifier\n");
        delete id;
        return nullptr;
    }
    if (!id->Register(kReleaseLevel))
    {
        id->Release(); // its final release takes it out again
        return nullptr;
    }
    return id;
}

void CListIDCollection::Remove(CListID* id) noexcept
{
    ids_.erase(std::remove(ids_.begin(), ids_.end(), id), ids_.end());
}

// --- The host's own lists -----------------------------------------------------------------

uint16_t CLocalLists::NextSelectorItemListID() noexcept
{
    // This moves the member counter itself, so the number counts as used even if no list is made
    // with it: after a 1 from here, the next list created gets 2.
    return NextFreeNumber(nextSelector_, selectorLists_);
}

uint16_t CLocalLists::NextIndexListID() noexcept
{
    // Index lists count apart from selector lists, so one list of each kind can have the same
    // number.
    return NextFreeNumber(nextIndex_, indexLists_);
}

namespace
{

/** A new list of type List with the next free number, registered and linked at head. */
template <class List, class... Items>
List* CreateLinked(IMOXIObjectCore& core, IListChangeObserver& observer, uint16_t& counter, List*& head,
                   uint16_t count, Items... items) noexcept
{
    CCoreLock lock(&core);
    // The search works on a copy, and the counter is updated only after registration. A failed
    // creation therefore uses up no number.
    uint16_t next = counter;
    const uint16_t number = NextFreeNumber(next, head);
    auto* list = new (std::nothrow) List(&core, &observer, number, count, items...);
    if (list == nullptr)
        return nullptr;
    if (!list->Register(CLocalLists::kReleaseLevel))
    {
        list->Release(); // nothing linked, nothing counted
        return nullptr;
    }
    counter = next;
    list->next = head;
    head = list;
    return list;
}

/** Unlinks, clears and releases the host's reference; false when object is not in the list at head. */
template <class List> bool DeleteLinked(IMOXIObjectCore& core, List*& head, QVNS::IObject* object) noexcept
{
    CCoreLock lock(&core);
    // The cast turns away objects of another class, and Unlink turns away lists that are not in
    // this chain, such as one already deleted but still referenced.
    auto* own = object != nullptr ? dynamic_cast<List*>(object->GetObject()) : nullptr;
    if (own == nullptr || !Unlink(head, own))
        return false;
    // Clear has to come before Release, since that may be the final release and own must not be
    // touched after it.
    own->Clear();
    own->Release();
    return true;
}

} // namespace

QVNS::ISelectorItemList* CLocalLists::CreateSelectorItemList(uint16_t count, const QVNS::SelectorItem* table,
                                                             QVNS::ISelectorItemListProvider* provider) noexcept
{
    // The type of the chain's head decides which list class is built; table and provider are
    // passed on to its constructor in this order.
    return CreateLinked(core_, observer_, nextSelector_, selectorLists_, count, table, provider);
}

QVNS::IIndexList* CLocalLists::CreateIndexList(uint16_t count, const char* const* texts,
                                               QVNS::IIndexListProvider* provider) noexcept
{
    return CreateLinked(core_, observer_, nextIndex_, indexLists_, count, texts, provider);
}

bool CLocalLists::DeleteSelectorItemList(QVNS::ISelectorItemList* list) noexcept
{
    return DeleteLinked(core_, selectorLists_, list);
}

bool CLocalLists::DeleteIndexList(QVNS::IIndexList* list) noexcept
{
    return DeleteLinked(core_, indexLists_, list);
}

CSelectorItemList* CLocalLists::FindSelectorItemList(uint16_t number) const noexcept
{
    // The pointer comes without a reference of its own, and null means that no list has the
    // number.
    return FindNumber(selectorLists_, number);
}

CIndexList* CLocalLists::FindIndexList(uint16_t number) const noexcept
{
    return FindNumber(indexLists_, number);
}

void CLocalLists::Reset() noexcept
{
    CCoreLock lock(&core_);
    // Each round deletes the current head, which moves the head to the next list, so the loop ends
    // with an empty chain. The deletion takes the lock again inside this one.
    while (selectorLists_ != nullptr)
        static_cast<void>(DeleteSelectorItemList(selectorLists_));
    while (indexLists_ != nullptr)
        static_cast<void>(DeleteIndexList(indexLists_));
}

} // namespace QVMOXI
