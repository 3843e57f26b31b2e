#include "storage/sql/sql_worker.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// The path and text are copied: the caller's buffers may be gone by the
// time the worker runs the job. Short texts, the common case, stay inside
// the job.
class CJobText {
public:
    explicit CJobText(const char* text) {
        const size_t n = text ? std::strlen(text) : 0;
        m_pText = n < sizeof m_aInline ? m_aInline : new char[n + 1];
        if (n) std::memcpy(m_pText, text, n);
        m_pText[n] = '\0';
    }
    ~CJobText() {
        if (m_pText != m_aInline) delete[] m_pText;
    }
    CJobText(const CJobText&) = delete;
    CJobText& operator=(const CJobText&) = delete;
    const char* Get() const { return m_pText; }

private:
    char* m_pText;
    char m_aInline[160];
};

class COpenJob : public CSqlJob {
public:
    COpenJob(const char* path, int flags, CString* error) : m_tPath(path), m_iFlags(flags), m_pError(error) {}
    int Execute(sqlite3*& db) override {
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
    int Execute(sqlite3*& db) override {
        if (!db) return SQLITE_OK;
        const int r = sqlite3_close_v2(db);
        db = nullptr;
        return r;
    }
};

class CPrepareJob : public CSqlJob {
public:
    CPrepareJob(SqlStatement* s, const char* text) : m_pStatement(s), m_tText(text) {}
    int Execute(sqlite3*& db) override {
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
    int Execute(sqlite3*&) override {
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

class CStepJob : public CSqlJob {
public:
    CStepJob(SqlStatement* s, const SqlRowCallback& row, const SqlDoneCallback& done)
        : m_pStatement(s), m_tRow(row), m_tDone(done) {}
    int Execute(sqlite3*& db) override {
        int result = m_pStatement->GetFailure();
        sqlite3_stmt* stmt = m_pStatement->GetHandle();
        if (result == SQLITE_OK && stmt) {
            for (;;) {
                const int r = sqlite3_step(stmt);
                if (r == SQLITE_ROW) {
                    if (m_tRow.IsBound() && !m_tRow(m_pStatement)) break;
                    continue;
                }
                if (r != SQLITE_DONE) {
                    result = r;
                    m_pStatement->SetErrorText(db ? sqlite3_errmsg(db) : sqlite3_errstr(r));
                }
                break;
            }
            sqlite3_reset(stmt);
        } else if (result == SQLITE_OK) {
            result = SQLITE_MISUSE;
        }
        if (m_tDone.IsBound()) m_tDone(result);
        return result;
    }

private:
    SqlStatement* m_pStatement;
    SqlRowCallback m_tRow;
    SqlDoneCallback m_tDone;
};

}  // namespace

SQLWorker::SQLWorker() : CThread("SQLWorker") { Start(); }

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
        if (next != m_uRead.load(std::memory_order_acquire)) {
            job->AddRef();  // the ring's reference
            m_apRing[w] = job;
            m_uWrite.store(next, std::memory_order_release);
            queued = true;
        }
    }
    if (!queued) job->SetDropped();
    m_tSemaphore.Signal();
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

void SQLWorker::Run() {
    for (;;) {
        m_tSemaphore.Wait();
        for (;;) {
            CSqlJob* job = nullptr;
            {
                CScopedLock hold(m_tLock);
                const u32 r = m_uRead.load(std::memory_order_relaxed);
                if (r != m_uWrite.load(std::memory_order_acquire)) {
                    job = m_apRing[r];
                    m_apRing[r] = nullptr;
                    m_uRead.store((r + 1) % kRingSlots, std::memory_order_release);
                }
            }
            if (!job) break;
            const int code = job->Execute(m_pDatabase);
            job->SetRan(code);
            job->Release();
        }
        if (m_uStop.load(std::memory_order_acquire)) {
            // Jobs pushed before the stop were drained above.
            CScopedLock hold(m_tLock);
            if (m_uRead.load() == m_uWrite.load()) return;
        }
    }
}
