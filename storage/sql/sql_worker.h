#pragma once
// The database worker: one thread per database that runs every SQLite call
// of that database, in the order the jobs were queued, from a ring of 513
// job slots (at most 512 jobs; one slot always stays empty). A job lives in
// its slot: a whole query (prepare, bind, step, release) is one slot holding
// its statement's key and its callbacks, and nothing is allocated for it.
// Statements are prepared once per text and kept.
#include "core/base/delegate.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "storage/sql/sql_statement.h"

#include <atomic>

struct sqlite3;
struct sqlite3_stmt;

using SqlCallback = Delegate<int(SqlStatement*)>;
using SqlRowCallback = Delegate<bool(SqlStatement*)>;
using SqlDoneCallback = Delegate<void(int)>;

// Prepared statements of one connection, by text, least recently used
// dropped first. The queuing side turns a text into a key (an entry and its
// generation) under the ring's lock; the worker keeps the entry's text and
// statement. A slot that names a new generation carries the text, and the
// worker meets it before any slot that names the key alone.
class CSqlStatementCache {
public:
    static constexpr u32 kEntries = 32;
    ~CSqlStatementCache();

    struct SKey {
        u32 uEntry = 0;
        u32 uGeneration = 0;
        char* pNewText = nullptr;  // set for a new generation: the worker takes it
    };
    // Queuing side, under the ring's lock.
    SKey KeyFor(const char* text);

    // Worker side. The statement for the key, prepared when it is not yet;
    // takes the key's new text. On failure answers null with the SQLite code
    // in *code (SQLITE_OK and null for text that holds no statement).
    sqlite3_stmt* Find(sqlite3* db, const SKey& key, int* code);
    // Finalises every statement (before a close or reopen); the texts stay,
    // to be prepared again on the next connection.
    void Clear();
    u32 GetCount() const { return m_uCount.load(std::memory_order_relaxed); }

private:
    struct SKeyEntry {  // queuing side
        char* pText = nullptr;
        u32 uLength = 0;
        u32 uGeneration = 0;
        u64 uLastUse = 0;
    };
    struct SStatement {  // worker side
        char* pText = nullptr;
        u32 uGeneration = 0;
        sqlite3_stmt* pStatement = nullptr;
    };
    SKeyEntry m_aKeys[kEntries];
    u64 m_uClock = 0;
    u32 m_uLastKey = 0;
    alignas(64) SStatement m_aStatements[kEntries];
    std::atomic<u32> m_uCount{0};
};

class SQLWorker : public CThread {
public:
    static constexpr u32 kRingSlots = 513;
    // What a push answers when the job was not queued (a full ring, or no
    // thread to run it); otherwise the job's ticket, its place in the order
    // of every job queued plus one.
    static constexpr u64 kRefused = 0;

    SQLWorker();
    ~SQLWorker() override;  // runs the jobs already queued, then ends the thread

    // Each pushes one job. The open's error text is written on the worker
    // thread: read it once the job is done.
    u64 PushOpen(const char* path, int flags, CString* errorOut);
    u64 PushClose();
    u64 PushPrepare(SqlStatement* statement, const char* text);
    u64 PushCallback(SqlStatement* statement, const SqlCallback& callback);
    u64 PushStep(SqlStatement* statement, const SqlRowCallback& row, const SqlDoneCallback& done);
    // A whole query in one slot: prepare (from the cache), bind when given,
    // step, reset.
    u64 PushQuery(const char* text, const SqlCallback& bind, const SqlRowCallback& row, const SqlDoneCallback& done);

    // Jobs queued so far, and those finished (their callbacks returned):
    // the job of ticket t is done once GetDoneCount() >= t.
    u64 GetQueuedCount() const { return m_uQueued.load(std::memory_order_acquire); }
    u64 GetDoneCount() const { return m_uDone.load(std::memory_order_acquire); }

    // Slots free now. Hold GetLock() across the test and the pushes to
    // queue several jobs with no other thread's jobs between or among them.
    u32 FreeSlots() const;
    CMutex& GetLock() { return m_tLock; }
    // Prepared statements kept for the open connection.
    u32 GetCachedStatementCount() const { return m_tCache.GetCount(); }
    u32 GetReadIndex() const { return m_uRead.load(std::memory_order_acquire); }
    u32 GetWriteIndex() const { return m_uWrite.load(std::memory_order_acquire); }

protected:
    void Run() override;

public:
    enum : u8 { SLOT_OPEN = 1, SLOT_CLOSE, SLOT_PREPARE, SLOT_CALLBACK, SLOT_STEP, SLOT_QUERY };
    // One job, three cache lines: what the queuing side writes and the worker
    // reads, and nothing else.
    struct alignas(64) SSlot {
        u8 uKind = 0;
        int iFlags = 0;                 // open
        // A query's key; an open's path and a prepare's text ride in its
        // new text (owned by the slot until the worker takes it).
        CSqlStatementCache::SKey tKey;
        union {
            SqlStatement* pStatement = nullptr;  // prepare, callback, step
            CString* pError;                     // open
        };
        SqlCallback tBind;  // query's bind, callback's call
        SqlRowCallback tRow;
        SqlDoneCallback tDone;
    };
    static_assert(sizeof(SSlot) <= 3 * 64, "a slot is at most three cache lines");

private:
    // Reserves the next slot under the lock; null when refused.
    SSlot* Reserve();
    u64 Publish();
    void Wake();
    template <class Fill>
    u64 PushWith(const Fill& fill);
    void RunSlot(const SSlot& job);
    void RunQuery(const SSlot& job);

    // The queuing side's line: written under the lock.
    alignas(64) CMutex m_tLock;
    std::atomic<u32> m_uWrite{0};
    std::atomic<u64> m_uQueued{0};
    u32 m_uReadSeen = 0;  // the worker's read index as last seen, under the lock
    // The worker's line.
    alignas(64) std::atomic<u32> m_uRead{0};
    std::atomic<u64> m_uDone{0};
    // Set by the worker just before it waits: only then does a push need to
    // signal. A busy worker drains the ring without being woken per job.
    alignas(64) std::atomic<u32> m_uIdle{0};
    std::atomic<u32> m_uStop{0};
    CSemaphore m_tSemaphore;
    sqlite3* m_pDatabase = nullptr;  // touched by the worker thread only
    CSqlStatementCache m_tCache;     // keys under the lock, statements on the worker
    SqlStatement m_tQueryStatement;  // a query's view of its kept statement, on the worker
    SSlot m_aRing[kRingSlots];
};
