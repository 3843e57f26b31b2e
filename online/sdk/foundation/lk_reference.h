#pragma once
// Reference counting of SDK objects: an intrusive count changed only through
// lkReference, so an object handed around by reference dies with its last one.
#include "online/sdk/foundation/lk_memory.h"

#include <atomic>
#include <cstdint>
#include <utility>

class lkReferencable : public lkAllocated {
public:
    lkReferencable() = default;
    // Copying an object never copies its count.
    lkReferencable(const lkReferencable&) : m_count(0) {}
    lkReferencable& operator=(const lkReferencable&) { return *this; }
    virtual ~lkReferencable() = default;

    uint32_t getReferenceCount() const { return m_count.load(std::memory_order_acquire); }

private:
    template <class T> friend class lkReference;
    void addReference() { m_count.fetch_add(1, std::memory_order_seq_cst); }
    void releaseReference() {
        if (m_count.fetch_sub(1, std::memory_order_seq_cst) == 1) delete this;
    }

    std::atomic<uint32_t> m_count{0};
};

template <class T>
class lkReference {
public:
    lkReference() = default;
    lkReference(std::nullptr_t) {}
    lkReference(T* object) : m_object(object) { take(); }
    lkReference(const lkReference& other) : m_object(other.m_object) { take(); }
    lkReference(lkReference&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class U>
    lkReference(const lkReference<U>& other) : m_object(other.get()) { take(); }
    ~lkReference() { drop(); }

    lkReference& operator=(const lkReference& other) { return assign(other.m_object); }
    lkReference& operator=(lkReference&& other) noexcept {
        if (this != &other) {
            drop();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    lkReference& operator=(T* object) { return assign(object); }
    lkReference& operator=(std::nullptr_t) { return assign(nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset() { assign(nullptr); }

    friend bool operator==(const lkReference& a, const lkReference& b) { return a.m_object == b.m_object; }
    friend bool operator==(const lkReference& a, std::nullptr_t) { return a.m_object == nullptr; }

private:
    lkReference& assign(T* object) {
        if (object == m_object) return *this;
        // Take the new one first: it may be owned, through a chain, by the old one.
        T* old = m_object;
        m_object = object;
        take();
        if (old) static_cast<lkReferencable*>(old)->releaseReference();
        return *this;
    }
    void take() { if (m_object) static_cast<lkReferencable*>(m_object)->addReference(); }
    void drop() {
        if (m_object) static_cast<lkReferencable*>(std::exchange(m_object, nullptr))->releaseReference();
    }

    T* m_object = nullptr;
};

// Makes an SDK object and hands out its first reference.
template <class T, class... Args>
lkReference<T> lkMakeReference(Args&&... args) {
    return lkReference<T>(new T(std::forward<Args>(args)...));
}
