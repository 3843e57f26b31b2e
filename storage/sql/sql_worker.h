#pragma once
// The database worker: one thread per database that runs every SQLite call
// of that database, in the order the jobs were queued, from a ring of 513
// job slots (at most 512 jobs; one slot always stays empty).
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "storage/sql/sql_statement.h"

#include <atomic>

struct sqlite3;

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

private:
    std::atomic<u32> m_uState{STATE_QUEUED};
    int m_iResult = 0;
};

// A job is its own result holder: the ring and whoever queued it share it,
// so a query costs one allocation per job.
class CSqlJob : public CSqlJobResult {
public:
    virtual int Execute(sqlite3*& db) = 0;
};

using SqlCallback = Delegate<int(SqlStatement*)>;
using SqlRowCallback = Delegate<bool(SqlStatement*)>;
using SqlDoneCallback = Delegate<void(int)>;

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

    // Slots free now. Hold GetLock() across the test and the pushes to
    // queue several jobs with no other thread's jobs between or among them.
    u32 FreeSlots() const;
    CMutex& GetLock() { return m_tLock; }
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
    std::atomic<u32> m_uStop{0};
    sqlite3* m_pDatabase = nullptr;  // touched by the worker thread only
};
