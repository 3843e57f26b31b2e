#pragma once
// Values shared between threads in two copies: writers change the back copy
// and enter the value in its registry's pending list with a context tag;
// readers read the front copy. The registry's flush publishes the entries
// whose context has ended (tag 1: at once; tag 0: never).
#include "core/commit/context_table.h"
#include "core/containers/intrusive_link.h"
#include "core/thread/lock.h"

class CDoubleBufferRegistry;

class CDoubleBufferedEntry : public CIntrusiveLink {
public:
    u32 GetTag() const { return m_uTag; }
    bool IsPending() const { return m_bPending != 0; }

protected:
    friend class CDoubleBufferRegistry;
    // Makes the copy that is now the front the writer's starting point.
    virtual void CopyFrontToBack() = 0;
    u32 m_uTag = 0;
    u8 m_uFront = 0;
    u8 m_uBack = 1;
    u8 m_bPending = 0;
};

template <class T>
class CDoubleBuffered final : public CDoubleBufferedEntry {
public:
    const T& Front() const { return m_aCopies[m_uFront]; }
    T& Back() { return m_aCopies[m_uBack]; }

private:
    void CopyFrontToBack() override { m_aCopies[m_uBack] = m_aCopies[m_uFront]; }
    T m_aCopies[2]{};
};

class CDoubleBufferRegistry : public ICommitManager {
public:
    CDoubleBufferRegistry() = default;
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
    u32 PendingCount();

private:
    void Publish(CDoubleBufferedEntry& entry);
    CMutex m_lock;
    CIntrusiveList m_pending;
};
