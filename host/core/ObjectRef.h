#pragma once

#include <cstdint>

namespace QVNS
{

/** Holds one reference to a host object (anything with AddRef returning the
    new count, 0 when refused, and Release): the reference is dropped when the
    holder goes. Copying adds a reference, moving hands it over. Use it for
    every reference the code keeps, never loose AddRef/Release. The holder
    itself is used by one thread at a time. */
template <class T> class ObjectRef
{
  public:
    ObjectRef() noexcept = default;
    ObjectRef(decltype(nullptr)) noexcept {}

    /** Takes over a reference that the caller already holds (the result of a
        create operation, a new object). */
    static ObjectRef Adopt(T* object) noexcept
    {
        ObjectRef ref;
        ref.object_ = object;
        return ref;
    }

    /** Adds a reference of its own; empty when object is null or refuses
        (its last reference is already gone). */
    static ObjectRef Share(T* object) noexcept
    {
        ObjectRef ref;
        if (object != nullptr && object->AddRef() > 0)
            ref.object_ = object;
        return ref;
    }

    ObjectRef(const ObjectRef& other) noexcept : object_(other.object_)
    {
        if (object_ != nullptr)
            object_->AddRef();
    }
    ObjectRef(ObjectRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    ObjectRef& operator=(const ObjectRef& other) noexcept
    {
        if (this != &other)
        {
            ObjectRef copy(other);
            Swap(copy);
        }
        return *this;
    }
    ObjectRef& operator=(ObjectRef&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            object_ = other.object_;
            other.object_ = nullptr;
        }
        return *this;
    }
    ~ObjectRef() { Reset(); }

    /** Drops the reference (possibly the last one). */
    void Reset() noexcept
    {
        T* object = object_;
        object_ = nullptr;
        if (object != nullptr)
            object->Release();
    }

    /** Gives the reference to the caller (who must release it) and empties
        the holder; for handing a new object to the application. */
    T* Detach() noexcept
    {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

    void Swap(ObjectRef& other) noexcept
    {
        T* object = object_;
        object_ = other.object_;
        other.object_ = object;
    }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

} // namespace QVNS
