#pragma once

#include <cstdint>

namespace QVG
{

template <class T> class QVList;

/** The links an object needs to sit in one QVList<T> at a time.
    T derives from QVListItem<T>. The list never owns its items. */
template <class T>
class QVListItem
{
public:
    QVListItem() noexcept = default;
    QVListItem(const QVListItem&) noexcept {}            // a copy is in no list
    QVListItem& operator=(const QVListItem&) noexcept { return *this; }
    virtual ~QVListItem() = default;

    T* GetPrevious() const noexcept { return previous_; }
    T* GetNext() const noexcept { return next_; }

private:
    friend class QVList<T>;
    T* previous_ = nullptr;
    T* next_ = nullptr;
};

/** Intrusive doubly linked list: items are appended at the last end and walked
    from the first along their next links. Owns no memory. Not thread-safe:
    its owner guards it. */
template <class T>
class QVList
{
public:
    QVList() noexcept = default;
    QVList(const QVList&) = delete;
    QVList& operator=(const QVList&) = delete;

    T* GetFirst() const noexcept { return first_; }
    T* GetLast() const noexcept { return last_; }
    uint32_t GetCount() const noexcept { return count_; }
    bool IsEmpty() const noexcept { return count_ == 0; }

    /** Appends item at the last end; the item must be in no list. */
    void Append(T* item) noexcept
    {
        if (item == nullptr)
            return;
        Link(item).previous_ = last_;
        Link(item).next_ = nullptr;
        if (last_ != nullptr)
            Link(last_).next_ = item;
        else
            first_ = item;
        last_ = item;
        ++count_;
    }

    /** Unlinks item and returns it; none for an empty list or no item.
        The caller guarantees that the item belongs to this list. */
    T* Remove(T* item) noexcept
    {
        if (item == nullptr || count_ == 0)
            return nullptr;
        QVListItem<T>& links = Link(item);
        if (first_ == item)
            first_ = links.next_;
        if (last_ == item)
            last_ = links.previous_;
        if (links.previous_ != nullptr)
            Link(links.previous_).next_ = links.next_;
        if (links.next_ != nullptr)
            Link(links.next_).previous_ = links.previous_;
        links.previous_ = nullptr;
        links.next_ = nullptr;
        --count_;
        return item;
    }

    /** Removes and returns the first item, or none. */
    T* RemoveFirst() noexcept { return Remove(first_); }

    /** Forgets every item without touching them. */
    void Clear() noexcept
    {
        first_ = last_ = nullptr;
        count_ = 0;
    }

private:
    static QVListItem<T>& Link(T* item) noexcept { return *static_cast<QVListItem<T>*>(item); }

    T* first_ = nullptr;
    T* last_ = nullptr;
    uint32_t count_ = 0;
};

} // namespace QVG
