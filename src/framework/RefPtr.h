#pragma once

#include "framework/RefCounted.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// An owner's reference to a CRefCounted object: a copy adds a reference, a
// move hands it over, and Reset or destruction drops it. The count lives in
// the object, so owners on different threads may each hold one; one
// CRefPtr itself is not to be written by two threads at once. T may be
// incomplete where a member is declared, as long as the owner's destructor
// is written where T is known.
template <class T>
class CRefPtr {
public:
    CRefPtr() = default;
    CRefPtr(std::nullptr_t) {}

    // Shares an object someone else holds: adds a reference.
    explicit CRefPtr(T* object) : m_object(object)
    {
        static_assert(std::is_base_of_v<CRefCounted, T>, "CRefPtr holds CRefCounted objects");
        if (m_object)
            m_object->AddRef();
    }

    // Takes over a reference already counted, such as the creator's first one.
    static CRefPtr Adopt(T* object)
    {
        CRefPtr pointer;
        pointer.m_object = object;
        return pointer;
    }

    CRefPtr(const CRefPtr& other) : CRefPtr(other.m_object) {}
    CRefPtr(CRefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CRefPtr(const CRefPtr<U>& other) : CRefPtr(other.Get())
    {
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CRefPtr(CRefPtr<U>&& other) noexcept : m_object(other.Detach())
    {
    }

    ~CRefPtr() { Reset(); }

    // Both forms keep a self assignment harmless: the new reference is taken
    // before the old one is dropped.
    CRefPtr& operator=(const CRefPtr& other)
    {
        CRefPtr(other).Swap(*this);
        return *this;
    }

    CRefPtr& operator=(CRefPtr&& other) noexcept
    {
        CRefPtr(std::move(other)).Swap(*this);
        return *this;
    }

    CRefPtr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    // Drops the reference held, if any.
    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }

    // Gives up the reference without dropping it; the caller now owns it.
    [[nodiscard]] T* Detach() { return std::exchange(m_object, nullptr); }

    void Swap(CRefPtr& other) noexcept { std::swap(m_object, other.m_object); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Takes over the creator's first reference: AdoptRef(new CWebTask(...)).
template <class T>
CRefPtr<T> AdoptRef(T* object)
{
    return CRefPtr<T>::Adopt(object);
}

template <class T, class U>
bool operator==(const CRefPtr<T>& a, const CRefPtr<U>& b)
{
    return a.Get() == b.Get();
}

template <class T, class U>
bool operator==(const CRefPtr<T>& a, const U* b)
{
    return a.Get() == b;
}

template <class T>
bool operator==(const CRefPtr<T>& a, std::nullptr_t)
{
    return !a;
}
