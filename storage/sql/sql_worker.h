#pragma once
// The database worker: one thread per database that runs every SQLite call
// of that database, in the order the jobs were queued, from a ring of 513
// job slots (at most 512 jobs; one slot always stays empty). A whole query
// (prepare, bind, step, release) is one job in one slot; its statement is
// prepared once per text and kept.
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "storage/sql/sql_statement.h"

#include <atomic>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// Prepared statements of one connection, by text, least recently used
// dropped first. Touched by the worker thread only.
class CSqlStatementCache {
public:
    static constexpr u32 kEntries = 32;
    ~CSqlStatementCache() { Clear(); }
    // The statement for the text, prepared on a miss. On failure answers
    // null with the SQLite code in *code (SQLITE_OK and null for text that
    // holds no statement).
    sqlite3_stmt* Find(sqlite3* db, const char* text, int* code);
    void Clear();  // finalises every statement (before a close or reopen)
    u32 GetCount() const { return m_uCount.load(std::memory_order_relaxed); }

private:
    struct SEntry {
        u64 uHash = 0;
        std::string tText;
        sqlite3_stmt* pStatement = nullptr;
        u64 uLastUse = 0;
    };
    SEntry m_aEntries[kEntries];
    std::atomic<u32> m_uCount{0};
    u64 m_uClock = 0;
};

// What whoever queued a job learns of it.
class CSqlJobResult : public CRefCounted {
public:
    enum : u32 { STATE_QUEUED = 0, STATE_RAN = 2, STATE_DROPPED = 3 };
    u32 GetState() const { return m_uState.load(std::memory_order_acquire); }
    int GetResultCode() const { return m_iResult; }
    void SetRan(int code) {
        m_iResult = code;
        m_uState.store(STATE_RAN, std::memory_order_release);
    }
    void SetDropped() {
        if (GetState() != STATE_RAN) m_uState.store(STATE_DROPPED, std::memory_order_release);
    }

protected:
    // For holders that are reused once nobody refers to them.
    void ClearResult() {
        m_iResult = 0;
        m_uState.store(STATE_QUEUED, std::memory_order_relaxed);
    }

private:
    std::atomic<u32> m_uState{STATE_QUEUED};
    int m_iResult = 0;
};

// A job is its own result holder: the ring and whoever queued it share it,
// so a query costs one allocation per job.
class CSqlJob : public CSqlJobResult {
public:
    virtual int Execute(sqlite3*& db, CSqlStatementCache& cache) = 0;
};

using SqlCallback = Delegate<int(SqlStatement*)>;
using SqlRowCallback = Delegate<bool(SqlStatement*)>;
using SqlDoneCallback = Delegate<void(int)>;

class CSqlQueryPool;

class SQLWorker : public CThread {
public:
    static constexpr u32 kRingSlots = 513;

    SQLWorker();
    ~SQLWorker() override;  // runs the jobs already queued, then ends the thread

    // Job builders: each pushes one job and returns its result holder. On a
    // full ring the job is not queued and its holder reads dropped (3).
    // The open's error text is written on the worker thread: read it once
    // the holder says the job ran.
    Pointer<CSqlJobResult> PushOpen(const char* path, int flags, CString* errorOut);
    Pointer<CSqlJobResult> PushClose();
    Pointer<CSqlJobResult> PushPrepare(SqlStatement* statement, const char* text);
    Pointer<CSqlJobResult> PushCallback(SqlStatement* statement, const SqlCallback& callback);
    Pointer<CSqlJobResult> PushStep(SqlStatement* statement, const SqlRowCallback& row, const SqlDoneCallback& done);
    // A whole query in one slot: prepare (from the cache), bind when given,
    // step, reset. Query jobs are reused, so a steady stream allocates nothing.
    Pointer<CSqlJobResult> PushQuery(const char* text, const SqlCallback& bind, const SqlRowCallback& row,
                                     const SqlDoneCallback& done);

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

private:
    Pointer<CSqlJobResult> Push(CSqlJob* job);

    CSqlJob* m_apRing[kRingSlots] = {};
    std::atomic<u32> m_uRead{0};
    std::atomic<u32> m_uWrite{0};
    CMutex m_tLock;
    CSemaphore m_tSemaphore;
    // Set by the worker just before it waits: only then does a push need to
    // signal. A busy worker drains the ring without being woken per job.
    std::atomic<u32> m_uIdle{0};
    std::atomic<u32> m_uStop{0};
    sqlite3* m_pDatabase = nullptr;  // touched by the worker thread only
    CSqlStatementCache m_tCache;     // likewise
    Pointer<CSqlQueryPool> m_pQueryPool;
};
