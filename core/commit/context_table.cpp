/*
 * Hands out write-transaction ids and lets the registered managers publish what was written under
 * released ids. Acquire opens an id and Release moves it to the released list. Flush applies the
 * queued additions, then drops or commits each manager in turn, and finally empties the released
 * list. It takes the flush, list and table locks in that order.
 */
#include "core/commit/context_table.h"

#include "core/log/log.h"

#include <atomic>
#include <new>

namespace {
std::atomic<ContextTable*> g_table{nullptr};

CMutex& CreationLock() {
    static CMutex lock;
    return lock;
}
}  // namespace

void ContextTable::SList::Append(ICommitManager* m) {
    SNode* n = new SNode{m, end.prev, &end};
    end.prev->next = n;
    end.prev = n;
    ++count;
}

void ContextTable::SList::Unlink(SNode* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    --count;
    delete n;
}

void ContextTable::SList::Clear() {
    while (head.next != &end)
        Unlink(head.next);
}

ContextTable::ContextTable() { m_managers.Reserve(200); }

ContextTable::~ContextTable() {
    m_pendingAdditions.Clear();
    m_pendingRemovals.Clear();
}

ContextTable* ContextTable::Create() {
    ContextTable* t = g_table.load(std::memory_order_acquire);
    if (t)
        return t;
    CScopedLock guard(CreationLock());
    // Read again under the lock: another thread may have finished creating the table since the
    // first load.
    t = g_table.load(std::memory_order_acquire);
    if (!t) {
        t = new ContextTable();
        g_table.store(t, std::memory_order_release);
    }
    return t;
}

ContextTable* ContextTable::Get() {
    ContextTable* t = g_table.load(std::memory_order_acquire);
    if (!t) {
        // Taking and dropping the lock waits out a Create in progress; the result can still be
        // null if nobody has called Create.
        CreationLock().Lock();
        CreationLock().Unlock();
        t = g_table.load(std::memory_order_acquire);
    }
    return t;
}

void ContextTable::Destroy() {
    CScopedLock guard(CreationLock());
    delete g_table.exchange(nullptr);
}

void ContextTable::QueueAdd(ICommitManager* manager) {
    CScopedLock guard(m_listLock);
    m_pendingAdditions.Append(manager);
}

// Flush holds the list lock throughout, so this waits for a flush running on another thread. Once
// it returns, a manager that was added once gets no further Commit call.
void ContextTable::QueueRemove(ICommitManager* manager) {
    CScopedLock guard(m_listLock);
    m_pendingRemovals.Append(manager);
}

void ContextTable::RegisterOwnerThread() {
    CScopedLock guard(m_tableLock);
    if (m_ownerCount == 0) {
        m_owner = Thread::GetCurrentId();
        m_ownerCount = 1;
    }
}

u32 ContextTable::Acquire() {
    ThreadId self = Thread::GetCurrentId();
    CScopedLock guard(m_tableLock);
    if (m_ownerCount != 0 && m_owner == self)
        return kOwnerId;
    if (m_openCount >= kMaxTransactions)
        return 0;
    u32 id = m_nextId;
    m_open[m_openCount++] = SOpen{self, id};
    // After 0xFFFFFFFF the numbering restarts at 2, since 0 means no transaction and 1 is the
    // owner's.
    m_nextId = id == 0xFFFFFFFFu ? 2 : id + 1;
    return id;
}

bool ContextTable::Release(u32 id) {
    if (id == 0 || id == kOwnerId)
        return true;
    CScopedLock guard(m_tableLock);
    if (m_releasedCount >= kMaxTransactions) {
        // What was written under the id waits until the release is made
        // again after the next flush: say so, or nothing shows why.
        Log::Print(1, "Commit", "context %u ended after %u others this frame: not recorded, release it again\n", id,
                   kMaxTransactions);
        return false;
    }
    m_released[m_releasedCount++] = id;
    // Later entries shift down, because CurrentIdOfCallingThread scans from the end and needs them
    // in opening order. Releasing 7 from 5, 7, 9 leaves 5, 9.
    for (u32 i = 0; i < m_openCount; ++i) {
        if (m_open[i].id == id) {
            for (u32 j = i + 1; j < m_openCount; ++j)
                m_open[j - 1] = m_open[j];
            --m_openCount;
            break;
        }
    }
    return true;
}

u32 ContextTable::CurrentIdOfCallingThread() {
    const ThreadId self = Thread::GetCurrentId();
    CScopedLock guard(m_tableLock);
    if (m_ownerCount != 0 && m_owner == self)
        return kOwnerId;
    for (u32 i = m_openCount; i > 0; --i)
        if (m_open[i - 1].thread == self)
            return m_open[i - 1].id;
    return 0xFFFFFFFFu;
}

u32 ContextTable::OpenCount() {
    CScopedLock guard(m_tableLock);
    return m_openCount;
}

u32 ContextTable::CopyReleased(u32* out, u32 capacity) {
    CScopedLock guard(m_tableLock);
    const u32 n = m_releasedCount < capacity ? m_releasedCount : capacity;
    for (u32 i = 0; i < n; ++i) out[i] = m_released[i];
    return n;
}

bool ContextTable::IsReleased(u32 id) {
    CScopedLock guard(m_tableLock);
    for (u32 i = 0; i < m_releasedCount; ++i)
        if (m_released[i] == id)
            return true;
    return false;
}

void ContextTable::Flush() {
    CScopedLock flush(m_flushLock);
    CScopedLock list(m_listLock);
    CScopedLock table(m_tableLock);

    for (SNode* n = m_pendingAdditions.head.next; n != &m_pendingAdditions.end; n = n->next)
        m_managers.PushBack(n->value);
    m_pendingAdditions.Clear();

    u32 i = 0;
    while (i < m_managers.Count()) {
        ICommitManager* m = m_managers[i];
        SNode* removal = nullptr;
        for (SNode* n = m_pendingRemovals.head.next; n != &m_pendingRemovals.end; n = n->next) {
            if (n->value == m) {
                removal = n;
                break;
            }
        }
        if (removal) {
            // The last manager fills the gap and i stays put so that it is checked too: removing A
            // from A, B, C leaves C, B, with C next.
            m_managers[i] = m_managers[m_managers.Count() - 1];
            m_managers.PopBack();
            m_pendingRemovals.Unlink(removal);
            continue;
        }
        // Runs with all three locks held, while IsReleased and CopyReleased take the table lock
        // again on this thread, so CMutex has to admit its current holder.
        m->Commit(*this);
        ++i;
    }
    // Emptied only after the managers have read it. The table lock is held throughout, so a
    // Release on another thread is recorded either before this flush or after it, and is not wiped
    // here unread.
    m_releasedCount = 0;
}
