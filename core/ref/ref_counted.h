#pragma once
// Shared objects with an intrusive atomic count, and the pointer that holds
// them. A new object starts at 0; the first Pointer raises it to 1, and the
// release that brings it back to 0 calls Destroy.
#include "core/base/types.h"

#include <atomic>
#include <utility>

class CRefCounted {
public:
    // Final release. Plain shared objects delete themselves through the
    // current allocator; resources hand themselves to their registry.
    virtual void Destroy() { delete this; }
    virtual ~CRefCounted() = default;

    void AddRef() { m_iRefCount.fetch_add(1); }
    // Drops one reference and destroys the object on the last; answers the
    // count left.
    i32 Release() {
        const i32 left = m_iRefCount.fetch_sub(1) - 1;
        if (left == 0)
            Destroy();
        return left;
    }
    i32 GetRefCount() const { return m_iRefCount.load(); }
    // Takes a reference only while one is held elsewhere: an object whose
    // count reached 0 is being destroyed and is never taken again. For
    // tables that keep plain pointers to shared objects.
    bool TryAddRef() {
        i32 n = m_iRefCount.load();
        while (n > 0)
            if (m_iRefCount.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }

protected:
    CRefCounted() = default;
    // A copy is a new object: it starts without references.
    CRefCounted(const CRefCounted&) {}
    CRefCounted& operator=(const CRefCounted&) { return *this; }

private:
    std::atomic<i32> m_iRefCount{0};
};

template <class T>
class Pointer {
public:
    Pointer() = default;
    Pointer(std::nullptr_t) {}
    Pointer(T* p) : m_tPtr(p) { Take(); }
    Pointer(const Pointer& o) : m_tPtr(o.m_tPtr) { Take(); }
    Pointer(Pointer&& o) noexcept : m_tPtr(std::exchange(o.m_tPtr, nullptr)) {}
    template <class U>
    Pointer(const Pointer<U>& o) : m_tPtr(o.Get()) {
        Take();
    }
    ~Pointer() { Reset(); }

    Pointer& operator=(const Pointer& o) { return Assign(o.m_tPtr); }
    Pointer& operator=(T* p) { return Assign(p); }
    Pointer& operator=(Pointer&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(m_tPtr, std::exchange(o.m_tPtr, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }

    void Reset() {
        if (T* old = std::exchange(m_tPtr, nullptr))
            old->Release();
    }

    T* Get() const { return m_tPtr; }
    T* operator->() const { return m_tPtr; }
    T& operator*() const { return *m_tPtr; }
    explicit operator bool() const { return m_tPtr != nullptr; }
    friend bool operator==(const Pointer& a, const Pointer& b) { return a.m_tPtr == b.m_tPtr; }
    friend bool operator==(const Pointer& a, const T* b) { return a.m_tPtr == b; }

private:
    void Take() {
        if (m_tPtr)
            m_tPtr->AddRef();
    }
    Pointer& Assign(T* p) {
        if (p == m_tPtr)
            return *this;
        if (p)
            p->AddRef();
        T* old = std::exchange(m_tPtr, p);
        if (old)
            old->Release();
        return *this;
    }

    T* m_tPtr = nullptr;
};
