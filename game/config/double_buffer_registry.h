#pragma once
// Values shared between threads in two copies: writers change the back copy
// and enter the value in its registry's pending list with a context tag;
// readers read the front copy. The registry's flush publishes the entries
// whose context has ended (tag 1: at once; tag 0: never).
#include "core/commit/context_table.h"
#include "core/containers/intrusive_link.h"
#include "core/ref/ref_counted.h"
#include "core/thread/lock.h"

#include <atomic>
#include <vector>

class CDoubleBufferRegistry;

class CDoubleBufferedEntry : public CIntrusiveLink {
public:
    u32 GetTag() const { return m_uTag; }
    bool IsPending() const { return m_bPending != 0; }

protected:
    friend class CDoubleBufferRegistry;
    // Makes the copy that is now the front the writer's starting point.
    virtual void CopyFrontToBack() = 0;
    // Off the pending list under its registry's lock: a flush on another
    // thread that holds the value finishes with it first.
    void Leave();
    u32 m_uTag = 0;
    u8 m_uFront = 0;
    u8 m_uBack = 1;
    u8 m_bPending = 0;
    // The registry whose pending list holds the value; null when none does.
    std::atomic<CDoubleBufferRegistry*> m_pRegistry{nullptr};
};

template <class T>
class CDoubleBuffered final : public CDoubleBufferedEntry {
public:
    CDoubleBuffered() = default;
    // Leaves the list before the copies go, which a flush may still be
    // publishing.
    ~CDoubleBuffered() override { Leave(); }
    const T& Front() const { return m_aCopies[m_uFront]; }
    T& Back() { return m_aCopies[m_uBack]; }

private:
    void CopyFrontToBack() override { m_aCopies[m_uBack] = m_aCopies[m_uFront]; }
    T m_aCopies[2]{};
};

class CDoubleBufferRegistry : public ICommitManager {
public:
    // typeLock: the program-wide lock of the registry's value type, held by
    // every publish (none: the registry's own).
    explicit CDoubleBufferRegistry(CMutex* typeLock = nullptr) : m_pTypeLock(typeLock) {}
    ~CDoubleBufferRegistry() override;
    CDoubleBufferRegistry(const CDoubleBufferRegistry&) = delete;
    CDoubleBufferRegistry& operator=(const CDoubleBufferRegistry&) = delete;

    // Enters a written value with its context tag (a new tag replaces the
    // old one while it is pending).
    void MarkWritten(CDoubleBufferedEntry& entry, u32 tag);
    // Publishes what may be published; the context table tells which
    // contexts have ended.
    void Flush(ContextTable* table);
    void Commit(ContextTable& table) override { Flush(&table); }
    // Publishes against the program's context table (waiting for one that
    // is being created).
    void Publish() { Flush(ContextTable::Get()); }
    u32 PendingCount();

private:
    friend class CDoubleBufferedEntry;
    void Publish(CDoubleBufferedEntry& entry);
    void Forget(CDoubleBufferedEntry& entry);
    CMutex m_lock;
    CMutex* m_pTypeLock;
    CIntrusiveList m_pending;
};

// A registry of one value type, with that type's program-wide lock.
template <class T>
class CDoubleBufferedValueRegistry final : public CDoubleBufferRegistry {
public:
    CDoubleBufferedValueRegistry() : CDoubleBufferRegistry(&TypeLock()) {}
    static CMutex& TypeLock() {
        static CMutex s_lock;
        return s_lock;
    }
};

// A binding of a resource: a value, a counted reference and a second value.
struct SResourceBinding {
    u32 m_uValue = 0;
    Pointer<CRefCounted> m_pResource;
    u32 m_uSecond = 0;
};

// An array of bindings whose copy releases the old bindings' references,
// takes the source's capacity and a reference to each copied resource.
class CResourceBindingArray {
public:
    CResourceBindingArray() = default;
    CResourceBindingArray(const CResourceBindingArray& o) { *this = o; }
    CResourceBindingArray& operator=(const CResourceBindingArray& o) {
        if (this == &o) return *this;
        m_bindings.clear();
        // The source's capacity exactly: a larger storage of ours is let go.
        if (m_bindings.capacity() != o.m_bindings.capacity()) {
            std::vector<SResourceBinding> storage;
            storage.reserve(o.m_bindings.capacity());
            m_bindings.swap(storage);
        }
        m_bindings.insert(m_bindings.end(), o.m_bindings.begin(), o.m_bindings.end());
        return *this;
    }
    void PushBack(const SResourceBinding& b) { m_bindings.push_back(b); }
    u32 Count() const { return u32(m_bindings.size()); }
    u32 Capacity() const { return u32(m_bindings.capacity()); }
    const SResourceBinding& operator[](u32 i) const { return m_bindings[i]; }
    void Clear() { m_bindings.clear(); }

private:
    std::vector<SResourceBinding> m_bindings;
};
