#include "storage/sql/sql_worker.h"

#include "core/log/log.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// The path and text are copied: the caller's buffers may be gone by the
// time the worker runs the job. Short texts, the common case, stay inside
// the job.
class CJobText {
public:
    CJobText() = default;
    explicit CJobText(const char* text) { Set(text); }
    ~CJobText() { Free(); }
    void Set(const char* text) {
        Free();
        const size_t n = text ? std::strlen(text) : 0;
        m_pText = n < sizeof m_aInline ? m_aInline : new char[n + 1];
        if (n) std::memcpy(m_pText, text, n);
        m_pText[n] = '\0';
    }
    void Free() {
        if (m_pText != m_aInline) delete[] m_pText;
        m_pText = m_aInline;
        m_aInline[0] = '\0';
    }
    CJobText(const CJobText&) = delete;
    CJobText& operator=(const CJobText&) = delete;
    const char* Get() const { return m_pText; }

private:
    char* m_pText = m_aInline;
    char m_aInline[160] = {};
};

class COpenJob : public CSqlJob {
public:
    COpenJob(const char* path, int flags, CString* error) : m_tPath(path), m_iFlags(flags), m_pError(error) {}
    int Execute(sqlite3*& db, CSqlStatementCache& cache) override {
        cache.Clear();
        if (db) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
        int r = sqlite3_open_v2(m_tPath.Get(), &db, m_iFlags, nullptr);
        if (db) sqlite3_extended_result_codes(db, 1);
        if (r == SQLITE_OK && (m_iFlags & SQLITE_OPEN_READWRITE)) {
            // The player's data lives in writable databases: keep a
            // write-ahead log so that a crash mid-write cannot corrupt them.
            r = sqlite3_exec(db, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr);
        }
        if (m_pError) m_pError->Assign(r == SQLITE_OK ? "" : (db ? sqlite3_errmsg(db) : sqlite3_errstr(r)));
        if (r != SQLITE_OK && db) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
        return r;
    }

private:
    CJobText m_tPath;
    int m_iFlags;
    CString* m_pError;
};

class CCloseJob : public CSqlJob {
public:
    int Execute(sqlite3*& db, CSqlStatementCache& cache) override {
        cache.Clear();
        if (!db) return SQLITE_OK;
        const int r = sqlite3_close_v2(db);
        db = nullptr;
        return r;
    }
};

class CPrepareJob : public CSqlJob {
public:
    CPrepareJob(SqlStatement* s, const char* text) : m_pStatement(s), m_tText(text) {}
    int Execute(sqlite3*& db, CSqlStatementCache&) override {
        m_pStatement->Finalise();
        const int r = db ? sqlite3_prepare_v2(db, m_tText.Get(), -1, m_pStatement->GetHandleAddress(), nullptr) : SQLITE_MISUSE;
        if (r != SQLITE_OK) {
            m_pStatement->SetFailure(r);
            m_pStatement->SetErrorText(db ? sqlite3_errmsg(db) : "database not open");
        } else if (!m_pStatement->GetHandle()) {
            // Text with no statement in it (only a comment or spaces).
            m_pStatement->SetFailure(SQLITE_MISUSE);
            m_pStatement->SetErrorText("empty statement");
        }
        return r;
    }

private:
    SqlStatement* m_pStatement;
    CJobText m_tText;
};

class CCallbackJob : public CSqlJob {
public:
    CCallbackJob(SqlStatement* s, const SqlCallback& cb) : m_pStatement(s), m_tCallback(cb) {}
    int Execute(sqlite3*&, CSqlStatementCache&) override {
        const int r = m_tCallback(m_pStatement);
        // A failed bind must not let the step run with parameters missing.
        // (The final release answers 0 and is never touched afterwards.)
        if (r != SQLITE_OK && m_pStatement) m_pStatement->SetFailure(r);
        return r;
    }

protected:
    SqlStatement* m_pStatement;
    SqlCallback m_tCallback;
};

// Steps a prepared statement to its end or until the row callback says
// stop, then resets it; answers 0 or the failure the step met.
int StepStatement(sqlite3* db, SqlStatement* statement, const SqlRowCallback& row) {
    int result = statement->GetFailure();
    sqlite3_stmt* stmt = statement->GetHandle();
    if (result == SQLITE_OK && stmt) {
        for (;;) {
            const int r = sqlite3_step(stmt);
            if (r == SQLITE_ROW) {
                if (row.IsBound() && !row(statement)) break;
                continue;
            }
            if (r != SQLITE_DONE) {
                result = r;
                statement->SetErrorText(db ? sqlite3_errmsg(db) : sqlite3_errstr(r));
            }
            break;
        }
        sqlite3_reset(stmt);
    } else if (result == SQLITE_OK) {
        result = SQLITE_MISUSE;
    }
    return result;
}

class CStepJob : public CSqlJob {
public:
    CStepJob(SqlStatement* s, const SqlRowCallback& row, const SqlDoneCallback& done)
        : m_pStatement(s), m_tRow(row), m_tDone(done) {}
    int Execute(sqlite3*& db, CSqlStatementCache&) override {
        const int result = StepStatement(db, m_pStatement, m_tRow);
        if (m_tDone.IsBound()) m_tDone(result);
        return result;
    }

private:
    SqlStatement* m_pStatement;
    SqlRowCallback m_tRow;
    SqlDoneCallback m_tDone;
};

u64 HashText(const char* text) {
    u64 h = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h ^ *p) * 1099511628211ull;
    return h;
}

}  // namespace

class CQueryJob;

// Spare query jobs. Jobs in use keep the pool alive, so one finished after
// its worker was deleted still has somewhere to go.
class CSqlQueryPool : public CRefCounted {
public:
    static constexpr u32 kMaxSpare = SQLWorker::kRingSlots;
    ~CSqlQueryPool() override;
    CQueryJob* Take();
    void Give(CQueryJob* job);

private:
    CMutex m_tLock;
    CQueryJob* m_pSpare = nullptr;
    u32 m_uSpareCount = 0;
};

class CQueryJob : public CSqlJob {
public:
    void Set(CSqlQueryPool* pool, const char* text, const SqlCallback& bind, const SqlRowCallback& row,
             const SqlDoneCallback& done) {
        m_pPool = pool;
        m_tText.Set(text);
        m_tBind = bind;
        m_tRow = row;
        m_tDone = done;
    }
    int Execute(sqlite3*& db, CSqlStatementCache& cache) override {
        m_tStatement.ClearFailure();
        sqlite3_stmt* stmt = nullptr;
        if (!db) {
            m_tStatement.SetFailure(SQLITE_MISUSE);
            m_tStatement.SetErrorText("database not open");
        } else {
            int code = SQLITE_OK;
            stmt = cache.Find(db, m_tText.Get(), &code);
            if (code != SQLITE_OK) {
                m_tStatement.SetFailure(code);
                m_tStatement.SetErrorText(sqlite3_errmsg(db));
            } else if (!stmt) {
                // Text with no statement in it (only a comment or spaces).
                m_tStatement.SetFailure(SQLITE_MISUSE);
                m_tStatement.SetErrorText("empty statement");
            }
        }
        m_tStatement.Borrow(stmt);
        if (m_tBind.IsBound()) {
            // A failed bind must not let the step run with parameters missing.
            const int r = m_tBind(&m_tStatement);
            if (r != SQLITE_OK) m_tStatement.SetFailure(r);
        }
        const int result = StepStatement(db, &m_tStatement, m_tRow);
        // The statement stays prepared for the next query of the same text;
        // it must not carry this query's values there.
        if (stmt) sqlite3_clear_bindings(stmt);
        m_tStatement.Borrow(nullptr);
        if (m_tDone.IsBound()) m_tDone(result);
        return result;
    }
    void Destroy() override {
        m_tText.Free();
        m_tBind.Reset();
        m_tRow.Reset();
        m_tDone.Reset();
        ClearResult();
        Pointer<CSqlQueryPool> pool = std::move(m_pPool);
        pool->Give(this);  // may delete this job with the pool: touch nothing after
    }

    CQueryJob* m_pNextSpare = nullptr;

private:
    Pointer<CSqlQueryPool> m_pPool;
    CJobText m_tText;
    SqlCallback m_tBind;
    SqlRowCallback m_tRow;
    SqlDoneCallback m_tDone;
    SqlStatement m_tStatement;
};

CSqlQueryPool::~CSqlQueryPool() {
    while (CQueryJob* j = m_pSpare) {
        m_pSpare = j->m_pNextSpare;
        delete j;
    }
}

CQueryJob* CSqlQueryPool::Take() {
    {
        CScopedLock hold(m_tLock);
        if (CQueryJob* j = m_pSpare) {
            m_pSpare = j->m_pNextSpare;
            --m_uSpareCount;
            return j;
        }
    }
    return new CQueryJob;
}

void CSqlQueryPool::Give(CQueryJob* job) {
    {
        CScopedLock hold(m_tLock);
        if (m_uSpareCount < kMaxSpare) {
            job->m_pNextSpare = m_pSpare;
            m_pSpare = job;
            ++m_uSpareCount;
            return;
        }
    }
    delete job;
}

sqlite3_stmt* CSqlStatementCache::Find(sqlite3* db, const char* text, int* code) {
    *code = SQLITE_OK;
    const u64 hash = HashText(text);
    SEntry* victim = nullptr;
    for (SEntry& e : m_aEntries) {
        if (e.pStatement && e.uHash == hash && e.tText == text) {
            e.uLastUse = ++m_uClock;
            return e.pStatement;
        }
        if (!victim || (victim->pStatement && (!e.pStatement || e.uLastUse < victim->uLastUse))) victim = &e;
    }
    sqlite3_stmt* stmt = nullptr;
    *code = sqlite3_prepare_v2(db, text, -1, &stmt, nullptr);
    if (*code != SQLITE_OK || !stmt) {
        if (stmt) sqlite3_finalize(stmt);
        return nullptr;
    }
    if (victim->pStatement) {
        sqlite3_finalize(victim->pStatement);
        --m_uCount;
    }
    victim->uHash = hash;
    victim->tText = text;
    victim->pStatement = stmt;
    victim->uLastUse = ++m_uClock;
    ++m_uCount;
    return stmt;
}

void CSqlStatementCache::Clear() {
    for (SEntry& e : m_aEntries) {
        if (e.pStatement) sqlite3_finalize(e.pStatement);
        e.pStatement = nullptr;
        e.tText.clear();
        e.tText.shrink_to_fit();
    }
    m_uCount = 0;
}

SQLWorker::SQLWorker() : CThread("SQLWorker"), m_pQueryPool(new CSqlQueryPool) {
    if (!Start())
        Log::Print(1, "SQL", "thread \"SQLWorker\" could not be created: %s; its database refuses every job\n",
                   std::strerror(GetStartError()));
}

SQLWorker::~SQLWorker() {
    m_uStop.store(1, std::memory_order_release);
    m_tSemaphore.Signal();
    Stop();
    // Nothing can push any more; whatever is left never ran.
    while (m_uRead.load() != m_uWrite.load()) {
        const u32 r = m_uRead.load();
        m_apRing[r]->SetDropped();
        m_apRing[r]->Release();
        m_apRing[r] = nullptr;
        m_uRead.store((r + 1) % kRingSlots);
    }
    m_tCache.Clear();
    if (m_pDatabase) sqlite3_close_v2(m_pDatabase);
}

u32 SQLWorker::FreeSlots() const {
    const u32 used = (GetWriteIndex() + kRingSlots - GetReadIndex()) % kRingSlots;
    return kRingSlots - 1 - used;
}

Pointer<CSqlJobResult> SQLWorker::Push(CSqlJob* job) {
    Pointer<CSqlJobResult> result(job);
    bool queued = false;
    {
        CScopedLock hold(m_tLock);
        const u32 w = m_uWrite.load(std::memory_order_relaxed);
        const u32 next = (w + 1) % kRingSlots;
        // Without the thread nothing would run it: refused as on a full ring.
        if (GetStartError() == 0 && next != m_uRead.load(std::memory_order_acquire)) {
            job->AddRef();  // the ring's reference
            m_apRing[w] = job;
            m_uWrite.store(next);  // ordered before the idle test below
            queued = true;
        }
    }
    if (!queued) job->SetDropped();
    // Only a worker that said it is going to sleep needs waking.
    else if (m_uIdle.exchange(0)) m_tSemaphore.Signal();
    return result;
}

Pointer<CSqlJobResult> SQLWorker::PushOpen(const char* path, int flags, CString* errorOut) {
    return Push(new COpenJob(path, flags, errorOut));
}

Pointer<CSqlJobResult> SQLWorker::PushClose() { return Push(new CCloseJob); }

Pointer<CSqlJobResult> SQLWorker::PushPrepare(SqlStatement* statement, const char* text) {
    return Push(new CPrepareJob(statement, text));
}

Pointer<CSqlJobResult> SQLWorker::PushCallback(SqlStatement* statement, const SqlCallback& callback) {
    return Push(new CCallbackJob(statement, callback));
}

Pointer<CSqlJobResult> SQLWorker::PushStep(SqlStatement* statement, const SqlRowCallback& row, const SqlDoneCallback& done) {
    return Push(new CStepJob(statement, row, done));
}

Pointer<CSqlJobResult> SQLWorker::PushQuery(const char* text, const SqlCallback& bind, const SqlRowCallback& row,
                                            const SqlDoneCallback& done) {
    CQueryJob* job = m_pQueryPool->Take();
    job->Set(m_pQueryPool.Get(), text, bind, row, done);
    return Push(job);
}

void SQLWorker::Run() {
    for (;;) {
        // The worker is the only reader: pushes hold the lock among
        // themselves, the read side needs none.
        for (;;) {
            const u32 r = m_uRead.load(std::memory_order_relaxed);
            if (r == m_uWrite.load(std::memory_order_acquire)) break;
            CSqlJob* job = m_apRing[r];
            m_apRing[r] = nullptr;
            m_uRead.store((r + 1) % kRingSlots, std::memory_order_release);
            const int code = job->Execute(m_pDatabase, m_tCache);
            job->SetRan(code);
            job->Release();
        }
        // Say we are about to sleep, then look once more: a push either
        // lands before that look or sees the flag and signals.
        m_uIdle.store(1);
        const bool empty = m_uRead.load() == m_uWrite.load();
        if (m_uStop.load(std::memory_order_acquire)) {
            // Jobs pushed before the stop were drained above.
            if (empty) return;
            continue;
        }
        if (!empty) {
            m_uIdle.store(0);
            continue;
        }
        m_tSemaphore.Wait();
        m_uIdle.store(0);
    }
}
