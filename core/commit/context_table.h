#pragma once
// Write transactions over double-buffered state.
//
// Writers change a back copy and tag the change with a transaction id; once
// per rendered frame the render side flushes, and each registered manager
// publishes the changes whose transaction was released since the previous
// flush (or that carry the owner thread's id 1). Id 0 is "no transaction":
// such a change is never published.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"

class ContextTable;

// A manager of double-buffered items, asked to publish once per flush.
class ICommitManager {
public:
    virtual ~ICommitManager() = default;
    virtual void Commit(ContextTable& table) = 0;
};

class ContextTable {
public:
    static constexpr u32 kMaxTransactions = 6400;
    static constexpr u32 kOwnerId = 1;

    ContextTable();
    ~ContextTable();
    ContextTable(const ContextTable&) = delete;
    ContextTable& operator=(const ContextTable&) = delete;

    // The program's instance: created once by the application's
    // initialisation; users that read null wait for a creation in progress.
    static ContextTable* Create();
    static ContextTable* Get();
    static void Destroy();

    void QueueAdd(ICommitManager* manager);
    void QueueRemove(ICommitManager* manager);
    void Flush();

    // The calling thread becomes the owner unless one is recorded.
    void RegisterOwnerThread();

    // The owner thread always gets 1. Any other thread gets a new id of 2 or
    // above that counts as open until released, or 0 when 6,400
    // transactions are open already: nothing was opened and the caller must
    // not tag changes with it.
    u32 Acquire();
    // Closes the transaction; its changes publish at the next flush. Answers
    // false, and leaves the transaction open, when 6,400 ids were released
    // since the last flush already: the release could not be recorded and
    // must be repeated after the flush. Ids 0 and 1 are ignored (true).
    bool Release(u32 id);
    u32 OpenCount();
    // The calling thread's transaction: 1 for the owner thread, else the
    // newest id it holds open, else 0xFFFFFFFF (none).
    u32 CurrentIdOfCallingThread();

    // For managers during their commit.
    bool IsReleased(u32 id);
    // The ids released since the last flush, copied under the table's lock
    // (at most capacity of them): one copy serves a whole scan.
    u32 CopyReleased(u32* out, u32 capacity);

    u32 ManagerCount() { return m_managers.Count(); }
    // Lets a test reach the end of the id range.
    void SetNextIdForTest(u32 id) { m_nextId = id < 2 ? 2 : id; }

private:
    struct SNode {
        ICommitManager* value;
        SNode* prev;
        SNode* next;
    };
    struct SList {
        SNode head{nullptr, nullptr, nullptr};
        SNode end{nullptr, nullptr, nullptr};
        u32 count = 0;
        SList() {
            head.next = &end;
            end.prev = &head;
        }
        void Append(ICommitManager* m);
        void Unlink(SNode* n);
        void Clear();
    };
    struct SOpen {
        ThreadId thread;
        u32 id;
    };

    PodArray<ICommitManager*> m_managers;
    SList m_pendingRemovals;
    SList m_pendingAdditions;
    CMutex m_flushLock;
    CMutex m_listLock;
    CMutex m_tableLock;
    ThreadId m_owner = 0;
    u32 m_ownerCount = 0;
    u32 m_nextId = 2;
    u32 m_releasedCount = 0;
    u32 m_released[kMaxTransactions];
    u32 m_openCount = 0;
    SOpen m_open[kMaxTransactions];
};

// A double-buffered value as the managers keep it: writers change the back
// copy under a transaction id, the manager's commit publishes it.
template <typename T>
class CommitValue {
public:
    explicit CommitValue(const T& initial = T()) : m_copies{initial, initial} {}

    const T& Front() const { return m_copies[m_front]; }
    const T& Back() const { return m_copies[m_front ^ 1]; }
    bool IsPending() const { return m_pending; }
    u32 PendingId() const { return m_id; }

    void Write(const T& value, u32 id) {
        m_copies[m_front ^ 1] = value;
        m_id = id;
        m_pending = true;
    }

    // Publishes when the id allows it; answers true when published.
    bool Commit(ContextTable& table) {
        if (!m_pending || m_id == 0)
            return false;
        if (m_id != ContextTable::kOwnerId && !table.IsReleased(m_id))
            return false;
        m_front ^= 1;
        m_copies[m_front ^ 1] = m_copies[m_front];
        m_id = 0;
        m_pending = false;
        return true;
    }

private:
    T m_copies[2];
    u32 m_front = 0;
    u32 m_id = 0;
    bool m_pending = false;
};
