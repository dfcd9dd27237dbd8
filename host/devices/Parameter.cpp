/*
 * Keeps the values and change marks of an input's parameters, reports new values and turns
 * received messages into handler calls. A change travels in a circle: marking a slot makes the
 * input pending, AskChanged asks the handlers for the value, and a setter stores it, clears the
 * marks and puts a report into the input's pending container. Received messages go the other way:
 * they are resolved against the stored value or the item list and passed to the handlers, without
 * changing what is stored. Items are numbered from 1 outside and from 0 in the slot vectors, with
 * index 0 for the single value of an unindexed parameter. The list queries pick a parameter or
 * data type and write it through an answer object.
 */
#include "host/devices/Parameter.h"

#include "host/devices/Controller.h"
#include "host/devices/ILists.h"
#include "host/devices/Input.h"
#include "host/devices/Lists.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/ParameterAnswers.h"
#include "host/devices/ParameterValues.h"
#include "host/messages/IBaseMessage.h"
#include "host/messages/InternalControlBuilders.h"
#include "host/tasks/DeviceManager.h"
#include "net/platform/Log.h"

#include <new>

namespace QVMOXI
{

namespace
{

/** The referenced host object behind a list interface (lists are host objects). */
void AddListReference(QVNS::IObject* list) noexcept
{
    if (list != nullptr && list->GetObject() != nullptr)
        static_cast<void>(list->GetObject()->AddRef());
}

void Unreference(QVNS::IObject* list) noexcept
{
    if (list != nullptr && list->GetObject() != nullptr)
        list->GetObject()->Release();
}

/** The message's 1-based item index word, 0 without one. */
template <class Message> uint16_t IndexOf(Message& message) noexcept
{
    return message.HasIndex() ? message.GetIndex() : 0;
}

bool ItemValue(QVNS::ISelectorItemList& items, uint16_t position, uint16_t& value) noexcept
{
    return items.GetItem(position, nullptr, &value);
}

/** The number of one of this host's lists (0 for a list of another kind or none). */
template <class List> uint16_t NumberOf(QVNS::IObject* list) noexcept
{
    // The cast goes through the host object because the interface has no number. A list
    // implemented by another class yields null and so counts as number 0.
    const auto* local = list != nullptr ? dynamic_cast<const List*>(list->GetObject()) : nullptr;
    return local != nullptr ? local->GetNumber() : 0;
}

/** The position mode picks in a list of count entries, where at is the
    position of the entry the mode starts from (count when absent); false
    when it picks none. */
bool PickPosition(uint16_t mode, size_t at, size_t count, size_t& picked) noexcept
{
    // The picked position is computed before it is checked, so it means nothing when the result is
    // false. With 3 entries and at 1, next picks 2 and previous 0; with an absent entry at is 3,
    // and only first and last still pick.
    switch (mode)
    {
    case CParameterList::kFirst:
        picked = 0;
        return count != 0;
    case CParameterList::kNext:
        picked = at + 1;
        return at < count && picked < count;
    case CParameterList::kPrevious:
        picked = at - 1;
        return at < count && at != 0;
    case CParameterList::kLast:
        picked = count - 1;
        return count != 0;
    case CParameterList::kByReference:
        picked = at;
        return at < count;
    default:
        return false;
    }
}

} // namespace

CParameter::CParameter(uint16_t kind, CInput& input, uint16_t number) noexcept
    : CMOXIObject(kObjectType, input.GetCore()), input_(input), kind_(kind), number_(number)
{
}

// A list pointer is set only where its reference is taken, so a parameter that failed halfway
// gives back nothing it never held. Nulling the pointers keeps a second run from releasing twice.
void CParameter::Cleanup()
{
    values_.clear();
    marks_.clear();
    dataTypes_.clear();
    Unreference(indexList_);
    Unreference(items_);
    indexList_ = nullptr;
    items_ = nullptr;
}

// Takes over a freshly made parameter, null included, so the factories need not check their
// allocation. Until registration succeeds neither head nor the index list is touched, and a
// failure only has to release the parameter.
CParameter* CParameter::Link(CParameter*& head, CParameter* parameter, const char* name,
                             QVNS::IIndexList* indexList, uint16_t attribute1, uint16_t attribute2,
                             uint16_t attribute3) noexcept
{
    if (parameter == nullptr)
        return nullptr;
    parameter->attribute1_ = attribute1;
    parameter->attribute2_ = attribute2;
    parameter->attribute3_ = attribute3;
    parameter->indexCount_ = indexList != nullptr ? indexList->GetCount() : 0;
    bool made = parameter->name_.AssignText(name) && parameter->name_.ReplacePathSeparators();
    try
    {
        // Both vectors get the same length, one slot per item or a single one when unindexed. Code
        // elsewhere uses one slot number for both, so they must not be resized apart.
        parameter->values_.assign(parameter->SlotCount(), 0);
        parameter->marks_.assign(parameter->SlotCount(), 0);
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("Parameter: no memory for %u items\n", static_cast<unsigned>(parameter->SlotCount()));
        made = false;
    }
    if (!made || !parameter->Register(kReleaseLevel))
    {
        parameter->Release();
        return nullptr;
    }
    // Stored only now, together with its reference. Set any earlier, the failure path above would
    // make Cleanup release a reference that was not taken.
    parameter->indexList_ = indexList;
    AddListReference(indexList);
    // Walking the links rather than the nodes lets an empty list and a filled one end in the same
    // assignment. Appending keeps creation order, which Find and the list queries follow.
    CParameter** tail = &head;
    while (*tail != nullptr)
        tail = &(*tail)->next_;
    *tail = parameter;
    return parameter;
}

CParameter* CParameter::CreateText(CParameter*& head, CInput& input, const char* name, uint32_t number,
                                   QVNS::IIndexList* indexList, uint16_t attribute1, uint16_t attribute2,
                                   uint16_t attribute3) noexcept
{
    if (name == nullptr)
        return nullptr;
    // Only the low 16 bits of the number are kept, so 65537 becomes 1.
    auto* parameter = new (std::nothrow) CParameter(kKindText, input, static_cast<uint16_t>(number));
    return Link(head, parameter, name, indexList, attribute1, attribute2, attribute3);
}

CParameter* CParameter::CreateSelector(CParameter*& head, CInput& input, const char* name, uint32_t number,
                                       QVNS::IIndexList* indexList, QVNS::ISelectorItemList* items,
                                       uint16_t attribute1, uint16_t attribute2, uint16_t attribute3) noexcept
{
    if (name == nullptr || items == nullptr)
        return nullptr;
    auto* parameter = new (std::nothrow) CParameter(kKindSelector, input, static_cast<uint16_t>(number));
    CParameter* made = Link(head, parameter, name, indexList, attribute1, attribute2, attribute3);
    if (made != nullptr)
    {
        // The item list is attached after Link has succeeded, so a failed selector leaves its
        // reference count alone. The null check above means a linked selector has an item list,
        // which SetSelectorValue relies on.
        made->items_ = items;
        AddListReference(items);
    }
    return made;
}

CParameter* CParameter::CreateModifier(CParameter*& head, CInput& input, const char* name, uint32_t number,
                                       QVNS::IIndexList* indexList, uint16_t attribute1, uint16_t attribute2,
                                       uint16_t attribute3, const char* text1, const char* text2,
                                       const char* text3, uint16_t attribute4, uint16_t attribute5) noexcept
{
    if (name == nullptr)
        return nullptr;
    auto* parameter = new (std::nothrow) CParameter(kKindModifier, input, static_cast<uint16_t>(number));
    if (parameter != nullptr)
    {
        // A text that cannot be held stays empty.
        static_cast<void>(parameter->texts_[0].AssignText(text1));
        static_cast<void>(parameter->texts_[1].AssignText(text2));
        static_cast<void>(parameter->texts_[2].AssignText(text3));
        // Set before Link, since Link may release the parameter and return null.
        parameter->attribute4_ = attribute4;
        parameter->attribute5_ = attribute5;
    }
    return Link(head, parameter, name, indexList, attribute1, attribute2, attribute3);
}

CParameter* CParameter::Find(CParameter* list, uint16_t kind, uint16_t number, uint16_t index) noexcept
{
    for (CParameter* p = list; p != nullptr; p = p->next_)
    {
        // Parameters may share kind and number and differ in item count. With counts 4 and 8 in
        // the list, index 6 skips the first and finds the second; index 0 fits both, so the first
        // one wins.
        if (p->kind_ == kind && p->number_ == number &&
            (index == ParameterValues::kEveryItem || p->indexCount_ >= index))
            return p;
    }
    return nullptr;
}

void CParameter::ReleaseList(CParameter*& head) noexcept
{
    CParameter* p = head;
    // The caller's head is emptied before the first release, so nothing reached from a release can
    // walk a list that is being taken apart.
    head = nullptr;
    while (p != nullptr)
    {
        // Read before Release, which may destroy the parameter. The link is cleared as well,
        // because a parameter still referenced elsewhere lives on outside the list.
        CParameter* next = p->next_;
        p->next_ = nullptr;
        p->Release();
        p = next;
    }
}

void CParameter::MarkAllChanged(CParameter* list) noexcept
{
    bool any = false;
    for (CParameter* p = list; p != nullptr; p = p->next_)
    {
        // Stored values stay as they are; only the marks change.
        for (uint8_t& mark : p->marks_)
            mark = 0x03;
        any = true;
    }
    // The input is told once, through the head, which presumes that the whole list belongs to one
    // input.
    if (any)
        list->input_.MarkPending();
}

void CParameter::AskChanged(CParameter* list) noexcept
{
    for (CParameter* p = list; p != nullptr; p = p->next_)
    {
        for (uint16_t slot = 0; slot < p->marks_.size(); ++slot)
        {
            if ((p->marks_[slot] & 0x02) == 0)
                continue;
            // Cleared before the handlers run, so a mark they set again during the call survives.
            // Bit 0 stays until a setter stores a value, and meanwhile keeps Mark from asking
            // again for the same value.
            p->marks_[slot] = static_cast<uint8_t>(p->marks_[slot] & ~0x02);
            // Slots turn back into item numbers: slot 2 of an indexed parameter is item 3, while
            // the only slot of an unindexed one is item 0.
            p->input_.NotifyParameterWanted(*p, p->indexCount_ == 0 ? 0 : static_cast<uint16_t>(slot + 1));
        }
    }
}

// Ignores the change marks and leaves them alone, unlike AskChanged.
void CParameter::AskAll(CParameter* list) noexcept
{
    for (CParameter* p = list; p != nullptr; p = p->next_)
    {
        // The attribute is compared as a whole, not as a bit, so 0x401 would not be left out.
        if (p->attribute2_ == kAttributeNumbered)
            continue;
        if (p->indexCount_ == 0)
            p->input_.NotifyParameterWanted(*p, 0);
        // The test for 0 ends the loop at the largest count: after item 65535 the 16-bit index
        // wraps to 0, which would otherwise pass the first condition forever.
        for (uint16_t index = 1; index <= p->indexCount_ && index != 0; ++index)
            p->input_.NotifyParameterWanted(*p, index);
    }
}

QVNS::IInput* CParameter::GetInput() noexcept
{
    return &input_;
}

QVNS::ParameterID CParameter::GetParameterID() noexcept
{
    CCoreLock lock(GetCore());
    QVNS::ParameterID id;
    id.kind = kind_;
    id.endpoint = input_.GetID();
    // The index field carries the item count here, whereas Reference puts the number of one item
    // there. The two IDs are not interchangeable for an indexed parameter.
    id.SetParameter(number_, indexCount_);
    return id;
}

QVNS::UTF8String CParameter::GetName() noexcept
{
    CCoreLock lock(GetCore());
    return name_;
}

QVNS::ISelectorItemList* CParameter::GetSelectorItemList() noexcept
{
    // Hands out the pointer without adding a reference; the parameter's own reference is what
    // keeps the list alive.
    return items_;
}

QVNS::UTF8String CParameter::GetPath(uint16_t index) noexcept
{
    // A setter that announces to a learning controller arrives here with the lock already held, so
    // the lock has to allow nesting.
    CCoreLock lock(GetCore());
    QVNS::UTF8String path = input_.GetPath();
    bool made = path.Append("/") && path.Append(name_);
    if (index != 0)
    {
        QVNS::UTF8String item;
        // List positions count from 0, so item 3 is looked up at position 2. Without a text the
        // number itself is used, and the path ends in "[3]".
        if (indexList_ != nullptr)
            static_cast<void>(indexList_->GetItemText(static_cast<uint16_t>(index - 1), &item));
        made = made && path.Append("[");
        made = made && (item.IsEmpty() ? path.AppendDecimal(index) : path.Append(item));
        made = made && path.Append("]");
    }
    // The path is returned even when a part did not fit. After the first failed append nothing
    // more is added, so it is cut off and not missing a piece in the middle.
    if (!made)
        QVG::Log("Parameter: path of parameter %u too long\n", static_cast<unsigned>(number_));
    return path;
}

uint16_t CParameter::GetStoredValue(uint16_t index) const noexcept
{
    uint16_t slot = 0;
    return ParameterValues::SlotOf(index, indexCount_, slot) && slot < values_.size() ? values_[slot] : 0;
}

uint8_t CParameter::GetChangeMarks(uint16_t index) const noexcept
{
    uint16_t slot = 0;
    return ParameterValues::SlotOf(index, indexCount_, slot) && slot < marks_.size() ? marks_[slot] : 0;
}

bool CParameter::Store(uint16_t index, uint16_t value) noexcept
{
    uint16_t slot = 0;
    // Checked before the loop, so an index outside the items changes neither a value nor a mark.
    if (!ParameterValues::SlotOf(index, indexCount_, slot))
        return false;
    for (uint16_t s = 0; s < values_.size(); ++s)
    {
        if (index == ParameterValues::kEveryItem || s == slot)
        {
            values_[s] = value;
            marks_[s] = 0; // reported now
        }
    }
    return true;
}

QVNS::ParameterID CParameter::Reference(uint16_t index) const noexcept
{
    QVNS::ParameterID id;
    id.kind = kind_;
    id.endpoint = input_.GetID();
    id.SetParameter(number_, index);
    return id;
}

// Runs after the report and has no result: a failed announcement is logged, and the setter still
// returns the code of its report.
void CParameter::AnnounceToLearning(uint16_t index, uint16_t flags) noexcept
{
    // A controller learns on this host or on a peer whose beacon is active.
    CBaseLocalDevice& device = input_.GetOwnerDevice();
    if ((flags & ParameterValues::kFlagLearn) == 0 || !device.GetDeviceManager().HasActiveEndpoint())
        return;
    // The learning controller takes the parameter from the values and the
    // record's first word (attribute 2); the path names it for its user.
    QVNS::Endpoint record;
    record.id.maker = attribute2_;
    const QVNS::UTF8String path = GetPath(index);
    if (device.SendSignal(kSignalLearnAnnouncement, input_.GetID(), kind_, number_, index, path.GetText(), &record) != 0)
        QVG::Log("Parameter: the learn announcement of parameter %u was not sent\n", static_cast<unsigned>(number_));
}

// May call build twice, so build must not use up what it captures. An unprepared container goes
// straight to the second attempt, and a report refused by a fresh container is given up, as
// sending again would not make it fit.
template <class Build> uint16_t CParameter::Report(Build build) noexcept
{
    if (input_.IsPendingPrepared() && build(input_.GetPendingContainer()))
        return 0;
    // Sent before a new container is prepared, so reports already collected leave ahead of this
    // one.
    input_.SendPending();
    input_.PreparePending();
    if (build(input_.GetPendingContainer()))
        return 0;
    QVG::Log("Parameter: the report of parameter %u fits no container\n", static_cast<unsigned>(number_));
    return kResultFull;
}

uint16_t CParameter::SetModifierValue(uint16_t index, const QVNS::Value& value, const char* text,
                                      uint16_t flags) noexcept
{
    CCoreLock lock(GetCore());
    if (kind_ != kKindModifier)
        return kResultWrongKind;
    // The value is stored and its marks cleared before the report is built. With kResultFull the
    // new value therefore stays, and the item is not asked for again until it is marked.
    if (!Store(index, value.GetValue()))
        return kResultIndexOutside;
    QVNS::UTF8String reportText(text);
    const uint16_t reportFlags = ParameterValues::ModifierReportFlags(flags, value.GetValue());
    const uint16_t result = Report([&](QVG::CQVContainerMessage& container) {
        return AppendModifierValueReport(container, input_.GetMessageHost(), Reference(index), value, &reportText,
                                         reportFlags);
    });
    AnnounceToLearning(index, flags);
    return result;
}

uint16_t CParameter::SetSelectorValue(uint16_t index, uint16_t value, uint16_t flags) noexcept
{
    CCoreLock lock(GetCore());
    if (kind_ != kKindSelector)
        return kResultWrongKind;
    if (!Store(index, value))
        return kResultIndexOutside;
    QVNS::UTF8String text;
    // An item with an empty text is treated like a value missing from the list: the report then
    // carries no text.
    const bool hasText = items_->GetTextByValue(value, &text, nullptr) && !text.IsEmpty();
    const uint16_t count = items_->GetCount();
    uint16_t first = 0;
    uint16_t last = 0;
    // First and last are decided by value, not by position. For a list of 10, 20, 30 the value 30
    // is last; with a single item, its value is both. The count test keeps an empty list from
    // asking for position 65535.
    const bool isFirst = count != 0 && ItemValue(*items_, 0, first) && first == value;
    const bool isLast = count != 0 && ItemValue(*items_, static_cast<uint16_t>(count - 1), last) && last == value;
    const uint16_t reportFlags = ParameterValues::SelectorReportFlags(flags, hasText, isFirst, isLast);
    const uint16_t result = Report([&](QVG::CQVContainerMessage& container) {
        return AppendSelectorValueReport(container, input_.GetMessageHost(), Reference(index), value,
                                         hasText ? &text : nullptr, reportFlags, index);
    });
    AnnounceToLearning(index, flags);
    return result;
}

uint16_t CParameter::SetTextValue(uint16_t index, const char* text, uint16_t flags) noexcept
{
    CCoreLock lock(GetCore());
    if (kind_ != kKindText)
        return kResultWrongKind;
    // The text itself is not kept; 0 fills the slot and the call serves to check the index and
    // clear the marks. GetStoredValue thus gives 0 for a text set this way.
    if (!Store(index, 0))
        return kResultIndexOutside;
    QVNS::UTF8String reportText(text);
    const uint16_t result = Report([&](QVG::CQVContainerMessage& container) {
        return AppendTextValueReport(container, input_.GetMessageHost(), Reference(index), &reportText, flags);
    });
    AnnounceToLearning(index, flags);
    return result;
}

void CParameter::Mark(uint16_t index, uint16_t value, bool always) noexcept
{
    CCoreLock lock(GetCore());
    uint16_t slot = 0;
    if (!ParameterValues::SlotOf(index, indexCount_, slot))
        return;
    // The setter stores 0 for a text, so equal numbers do not show that the text is unchanged. A
    // single text is marked on each call for that reason.
    const bool unindexedText = kind_ == kKindText && indexCount_ == 0;
    bool marked = false;
    for (uint16_t s = 0; s < values_.size(); ++s)
    {
        if (index != ParameterValues::kEveryItem && s != slot)
            continue;
        // After a setter has stored 5 the marks are 0, so marking 5 counts as fresh. Marking 5
        // again does nothing while bit 0 is set, but marking 6 brings the item back to 0x03.
        const bool fresh = (marks_[s] & 0x01) == 0 || values_[s] != value;
        if (index == ParameterValues::kEveryItem || always || unindexedText || fresh)
        {
            marks_[s] = 0x03;
            values_[s] = value;
            marked = true;
        }
    }
    if (marked)
        input_.MarkPending();
}

void CParameter::MarkChanged(uint16_t index, uint16_t value) noexcept
{
    Mark(index, value, false);
}

void CParameter::MarkChangedAlways(uint16_t index, uint16_t value) noexcept
{
    Mark(index, value, true);
}

uint16_t CParameter::AddModifierDataType(uint32_t type, const QVNS::Value& a, const QVNS::Value& b,
                                         const QVNS::Value& c) noexcept
{
    CCoreLock lock(GetCore());
    if (kind_ != kKindModifier)
        return kResultWrongKind;
    try
    {
        // Inserted in front, which gives the newest-first order AnswerDataType walks. A type added
        // twice is kept twice, and a search finds the later one.
        dataTypes_.insert(dataTypes_.begin(), DataType{type, a, b, c});
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("Parameter: no memory for a data type of parameter %u\n", static_cast<unsigned>(number_));
        return kResultFull;
    }
    return 0;
}

void CParameter::TakeModifierMessage(QVNS::IModifierMessage& message) noexcept
{
    uint16_t slot = 0;
    if (!ParameterValues::SlotOf(IndexOf(message), indexCount_, slot))
        return;
    QVNS::Value value;
    message.GetValue(value);
    // The message's word is read as signed, so 0xFFFF stands for -1. The outcome goes only to the
    // handlers; a setter has to be called to make it the stored value.
    const uint16_t result = ParameterValues::ApplyModifierStep(values_[slot], static_cast<int16_t>(value.GetValue()),
                                                               message.GetValueType());
    input_.NotifyModifierReceived(*this, result, message);
}

void CParameter::TakeSelectorMessage(QVNS::ISelectorMessage& message) noexcept
{
    uint16_t slot = 0;
    if (!ParameterValues::SlotOf(IndexOf(message), indexCount_, slot) || items_ == nullptr)
        return;
    QVNS::UTF8String text;
    bool found = false;
    // The order of the tests matters: a normalized value is turned into a list position before its
    // value type is looked at. Otherwise a relative type steps from the stored value, and what
    // remains is looked up as an item value.
    if (message.IsNormalized())
    {
        const uint16_t position = ParameterValues::NormalisedItem(items_->GetCount(), message.GetValue());
        found = items_->GetItem(position, &text, nullptr);
    }
    else if (ParameterValues::IsRelative(message.GetValueType()))
    {
        // Stepping needs this host's own list class. With another implementation nothing is found,
        // and the handlers are still told, with a null text.
        auto* list = dynamic_cast<CSelectorItemList*>(items_->GetObject());
        uint16_t chosen = 0;
        found = list != nullptr && list->StepValue(static_cast<uint8_t>(message.GetValueType()), values_[slot],
                                                   static_cast<int16_t>(message.GetValue()), &text, &chosen);
    }
    else
    {
        found = items_->GetTextByValue(message.GetValue(), &text, nullptr);
    }
    // The text belongs to a local string, so the pointer is good only for the duration of this
    // call.
    input_.NotifySelectorReceived(*this, found && !text.IsEmpty() ? text.GetText() : nullptr, message);
}

void CParameter::TakeTextMessage(QVNS::ITextMessage& message) noexcept
{
    uint16_t slot = 0;
    if (!ParameterValues::SlotOf(IndexOf(message), indexCount_, slot))
        return;
    input_.NotifyTextReceived(*this, message);
}

CParameter* CParameterList::Select(uint8_t mode, const QVNS::ParameterID& reference) const noexcept
{
    auto same = [&](const CParameter* p) {
        return p->GetKind() == reference.kind && p->GetNumber() == reference.GetParameterNumber();
    };
    // Trails one step behind the walk, since the list is linked forward only. It is still null at
    // the head, so asking for the one before the first parameter gives null.
    CParameter* previous = nullptr;
    for (CParameter* p = head_; p != nullptr; previous = p, p = p->GetNext())
    {
        switch (mode)
        {
        case kFirst:
            return p;
        case kNext:
            if (same(p))
                return p->GetNext();
            break;
        case kPrevious:
            if (same(p))
                return previous;
            break;
        case kLast:
            if (p->GetNext() == nullptr)
                return p;
            break;
        case kByReference:
            if (same(p))
                return p;
            break;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

uint16_t CParameter::WriteDeviceInfo(IParameterAnswer& answer) noexcept
{
    const QVNS::SectionID section = input_.GetSectionID();
    const QVNS::ParameterID reference = GetParameterID();
    const uint16_t indexNumber = NumberOf<CIndexList>(indexList_);
    switch (kind_)
    {
    case kKindSelector:
        return answer.AnswerParameterInfo2(section, reference, name_, indexNumber, attribute1_,
                                           NumberOf<CSelectorItemList>(items_), attribute2_, attribute3_,
                                           items_ != nullptr ? items_->GetCount() : 0);
    case kKindModifier:
        return answer.AnswerParameterInfo3(section, reference, name_, indexNumber, attribute1_, texts_[0], texts_[1],
                                           texts_[2], attribute2_, attribute3_, attribute4_, attribute5_);
    // Text parameters take this branch.
    default:
        return answer.AnswerParameterInfo(section, reference, name_, indexNumber, attribute1_, attribute2_,
                                          attribute3_);
    }
}

bool CParameter::AnswerDataType(IParameterAnswer& answer, uint16_t mode, uint32_t type) noexcept
{
    size_t at = 0;
    // Ends at the size of the list when the type is absent, which is how PickPosition expects a
    // missing entry. First and last then still give an answer.
    while (at < dataTypes_.size() && dataTypes_[at].type != type)
        ++at;
    size_t picked = 0;
    if (!PickPosition(mode, at, dataTypes_.size(), picked))
        return false;
    const DataType& chosen = dataTypes_[picked];
    return answer.AnswerPerfMsgInfo(Reference(0), chosen.a, chosen.b, chosen.c) == 0;
}

bool CParameterList::AnswerQuery(IParameterAnswer& answer, uint8_t mode, const QVNS::ParameterID& reference) noexcept
{
    CParameter* picked = Select(mode, reference);
    return picked != nullptr && picked->WriteDeviceInfo(answer) == 0;
}

bool CParameterList::AnswerPath(IParameterAnswer& answer, const QVNS::ParameterID& reference) noexcept
{
    // The item index takes part in the search: item 9 of a parameter with 8 items finds nothing,
    // while index 0 gives the path without brackets. The answer returns the caller's reference
    // unchanged.
    CParameter* parameter = FindParameter(reference.kind, reference.GetParameterNumber(), reference.GetItemIndex());
    return parameter != nullptr &&
           answer.AnswerParameterPath(reference, parameter->GetPath(reference.GetItemIndex())) == 0;
}

} // namespace QVMOXI
