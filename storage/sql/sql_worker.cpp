#include "storage/sql/sql_worker.h"

#include "core/log/log.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// The path and texts are copied: the caller's buffers may be gone by the
// time the worker runs the job.
char* CopyText(const char* text, size_t n) {
    char* copy = new char[n + 1];
    if (n) std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}
char* CopyText(const char* text) { return CopyText(text ? text : "", text ? std::strlen(text) : 0); }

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

}  // namespace

CSqlStatementCache::~CSqlStatementCache() {
    Clear();
    for (SKeyEntry& k : m_aKeys) delete[] k.pText;
    for (SStatement& s : m_aStatements) delete[] s.pText;
}

CSqlStatementCache::SKey CSqlStatementCache::KeyFor(const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    SKey key;
    // A stream of one text, the common case, meets its entry first.
    SKeyEntry* hit = &m_aKeys[m_uLastKey];
    if (!(hit->pText && hit->uLength == length && std::memcmp(hit->pText, text, length) == 0)) {
        hit = nullptr;
        SKeyEntry* victim = nullptr;
        for (SKeyEntry& k : m_aKeys) {
            if (k.pText && k.uLength == length && std::memcmp(k.pText, text, length) == 0) {
                hit = &k;
                break;
            }
            if (!victim || (victim->pText && (!k.pText || k.uLastUse < victim->uLastUse))) victim = &k;
        }
        if (!hit) {
            // A new generation of the victim's entry: the worker is handed
            // the text with the first slot that names it.
            hit = victim;
            delete[] hit->pText;
            hit->pText = CopyText(text, length);
            hit->uLength = u32(length);
            ++hit->uGeneration;
            key.pNewText = CopyText(text, length);
        }
        m_uLastKey = u32(hit - m_aKeys);
    }
    hit->uLastUse = ++m_uClock;
    key.uEntry = m_uLastKey;
    key.uGeneration = hit->uGeneration;
    return key;
}

sqlite3_stmt* CSqlStatementCache::Find(sqlite3* db, const SKey& key, int* code) {
    *code = SQLITE_OK;
    SStatement& s = m_aStatements[key.uEntry];
    if (key.pNewText) {
        if (s.pStatement) {
            sqlite3_finalize(s.pStatement);
            s.pStatement = nullptr;
            m_uCount.fetch_sub(1, std::memory_order_relaxed);
        }
        delete[] s.pText;
        s.pText = key.pNewText;
        s.uGeneration = key.uGeneration;
    } else if (s.uGeneration != key.uGeneration || !s.pText) {
        // Slots run in order, so a key's text always arrives first.
        *code = SQLITE_INTERNAL;
        return nullptr;
    }
    if (!db) {
        *code = SQLITE_MISUSE;
        return nullptr;
    }
    if (!s.pStatement) {
        // Not kept when the prepare fails: the next query of the text tries
        // again (the schema may have changed by then).
        sqlite3_stmt* stmt = nullptr;
        *code = sqlite3_prepare_v2(db, s.pText, -1, &stmt, nullptr);
        if (*code != SQLITE_OK || !stmt) {
            if (stmt) sqlite3_finalize(stmt);
            return nullptr;
        }
        s.pStatement = stmt;
        m_uCount.fetch_add(1, std::memory_order_relaxed);
    }
    return s.pStatement;
}

void CSqlStatementCache::Clear() {
    for (SStatement& s : m_aStatements) {
        if (s.pStatement) sqlite3_finalize(s.pStatement);
        s.pStatement = nullptr;
    }
    m_uCount.store(0, std::memory_order_relaxed);
}

SQLWorker::SQLWorker() : CThread("SQLWorker") {
    if (!Start())
        Log::Print(1, "SQL", "thread \"SQLWorker\" could not be created: %s; its database refuses every job\n",
                   std::strerror(GetStartError()));
}

SQLWorker::~SQLWorker() {
    m_uStop.store(1, std::memory_order_seq_cst);
    m_tSemaphore.Signal();
    Stop();
    // Nothing can push any more; whatever is left never ran.
    for (u32 r = m_uRead.load(); r != m_uWrite.load(); r = (r + 1) % kRingSlots) {
        delete[] m_aRing[r].tKey.pNewText;
        m_aRing[r].tKey.pNewText = nullptr;
    }
    m_tCache.Clear();
    if (m_pDatabase) sqlite3_close_v2(m_pDatabase);
}

u32 SQLWorker::FreeSlots() const {
    const u32 used = (GetWriteIndex() + kRingSlots - GetReadIndex()) % kRingSlots;
    return kRingSlots - 1 - used;
}

SQLWorker::SSlot* SQLWorker::Reserve() {
    // Without the thread nothing would run it: refused as on a full ring.
    if (GetStartError() != 0) return nullptr;
    const u32 w = m_uWrite.load(std::memory_order_relaxed);
    const u32 next = (w + 1) % kRingSlots;
    // The worker's index is read only when the ring looks full: its line
    // stays with the worker while there is room.
    if (next == m_uReadSeen) {
        m_uReadSeen = m_uRead.load(std::memory_order_acquire);
        if (next == m_uReadSeen) return nullptr;
    }
    return &m_aRing[w];
}

u64 SQLWorker::Publish() {
    const u64 ticket = m_uQueued.load(std::memory_order_relaxed) + 1;
    m_uQueued.store(ticket, std::memory_order_release);
    // Ordered before the idle test in Wake (both sequentially consistent).
    m_uWrite.store((m_uWrite.load(std::memory_order_relaxed) + 1) % kRingSlots, std::memory_order_seq_cst);
    return ticket;
}

void SQLWorker::Wake() {
    // Only a worker that said it is going to sleep needs waking.
    if (m_uIdle.load(std::memory_order_seq_cst) && m_uIdle.exchange(0)) m_tSemaphore.Signal();
}

template <class Fill>
u64 SQLWorker::PushWith(const Fill& fill) {
    u64 ticket;
    {
        CScopedLock hold(m_tLock);
        SSlot* slot = Reserve();
        if (!slot) return kRefused;
        // Every field is written: the slot still holds an older job's.
        slot->iFlags = 0;
        slot->tKey = CSqlStatementCache::SKey();
        slot->pStatement = nullptr;
        slot->tBind = SqlCallback();
        slot->tRow = SqlRowCallback();
        slot->tDone = SqlDoneCallback();
        fill(*slot);
        ticket = Publish();
    }
    Wake();
    return ticket;
}

u64 SQLWorker::PushOpen(const char* path, int flags, CString* errorOut) {
    return PushWith([&](SSlot& slot) {
        slot.uKind = SLOT_OPEN;
        slot.iFlags = flags;
        slot.tKey.pNewText = CopyText(path);
        slot.pError = errorOut;
    });
}

u64 SQLWorker::PushClose() {
    return PushWith([&](SSlot& slot) { slot.uKind = SLOT_CLOSE; });
}

u64 SQLWorker::PushPrepare(SqlStatement* statement, const char* text) {
    return PushWith([&](SSlot& slot) {
        slot.uKind = SLOT_PREPARE;
        slot.tKey.pNewText = CopyText(text);
        slot.pStatement = statement;
    });
}

u64 SQLWorker::PushCallback(SqlStatement* statement, const SqlCallback& callback) {
    return PushWith([&](SSlot& slot) {
        slot.uKind = SLOT_CALLBACK;
        slot.pStatement = statement;
        slot.tBind = callback;
    });
}

u64 SQLWorker::PushStep(SqlStatement* statement, const SqlRowCallback& row, const SqlDoneCallback& done) {
    return PushWith([&](SSlot& slot) {
        slot.uKind = SLOT_STEP;
        slot.pStatement = statement;
        slot.tRow = row;
        slot.tDone = done;
    });
}

u64 SQLWorker::PushQuery(const char* text, const SqlCallback& bind, const SqlRowCallback& row,
                         const SqlDoneCallback& done) {
    return PushWith([&](SSlot& slot) {
        slot.uKind = SLOT_QUERY;
        slot.tKey = m_tCache.KeyFor(text);
        slot.tBind = bind;
        slot.tRow = row;
        slot.tDone = done;
    });
}

void SQLWorker::RunQuery(const SSlot& job) {
    SqlStatement& statement = m_tQueryStatement;
    statement.ClearFailure();
    int code = SQLITE_OK;
    sqlite3_stmt* stmt = m_tCache.Find(m_pDatabase, job.tKey, &code);
    if (!m_pDatabase) {
        statement.SetFailure(SQLITE_MISUSE);
        statement.SetErrorText("database not open");
    } else if (code != SQLITE_OK) {
        statement.SetFailure(code);
        statement.SetErrorText(sqlite3_errmsg(m_pDatabase));
    } else if (!stmt) {
        // Text with no statement in it (only a comment or spaces).
        statement.SetFailure(SQLITE_MISUSE);
        statement.SetErrorText("empty statement");
    }
    statement.Borrow(stmt);
    if (job.tBind.IsBound()) {
        // A failed bind must not let the step run with parameters missing.
        const int r = job.tBind(&statement);
        if (r != SQLITE_OK) statement.SetFailure(r);
    }
    const int result = StepStatement(m_pDatabase, &statement, job.tRow);
    // The statement stays prepared for the next query of the same text; it
    // must not carry this query's values there. Only a binder binds.
    if (stmt && job.tBind.IsBound()) sqlite3_clear_bindings(stmt);
    statement.Borrow(nullptr);
    if (job.tDone.IsBound()) job.tDone(result);
}

void SQLWorker::RunSlot(const SSlot& job) {
    switch (job.uKind) {
    case SLOT_QUERY:
        RunQuery(job);
        break;
    case SLOT_OPEN: {
        m_tCache.Clear();
        if (m_pDatabase) {
            sqlite3_close_v2(m_pDatabase);
            m_pDatabase = nullptr;
        }
        int r = sqlite3_open_v2(job.tKey.pNewText, &m_pDatabase, job.iFlags, nullptr);
        if (m_pDatabase) sqlite3_extended_result_codes(m_pDatabase, 1);
        if (r == SQLITE_OK && (job.iFlags & SQLITE_OPEN_READWRITE)) {
            // The player's data lives in writable databases: keep a
            // write-ahead log so that a crash mid-write cannot corrupt them.
            r = sqlite3_exec(m_pDatabase, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr);
        }
        if (job.pError)
            job.pError->Assign(r == SQLITE_OK ? "" : (m_pDatabase ? sqlite3_errmsg(m_pDatabase) : sqlite3_errstr(r)));
        if (r != SQLITE_OK && m_pDatabase) {
            sqlite3_close_v2(m_pDatabase);
            m_pDatabase = nullptr;
        }
        delete[] job.tKey.pNewText;
        break;
    }
    case SLOT_CLOSE:
        m_tCache.Clear();
        if (m_pDatabase) sqlite3_close_v2(m_pDatabase);
        m_pDatabase = nullptr;
        break;
    case SLOT_PREPARE: {
        SqlStatement* s = job.pStatement;
        s->Finalise();
        const int r = m_pDatabase ? sqlite3_prepare_v2(m_pDatabase, job.tKey.pNewText, -1, s->GetHandleAddress(), nullptr)
                                  : SQLITE_MISUSE;
        if (r != SQLITE_OK) {
            s->SetFailure(r);
            s->SetErrorText(m_pDatabase ? sqlite3_errmsg(m_pDatabase) : "database not open");
        } else if (!s->GetHandle()) {
            // Text with no statement in it (only a comment or spaces).
            s->SetFailure(SQLITE_MISUSE);
            s->SetErrorText("empty statement");
        }
        delete[] job.tKey.pNewText;
        break;
    }
    case SLOT_CALLBACK: {
        const int r = job.tBind(job.pStatement);
        // A failed bind must not let the step run with parameters missing.
        if (r != SQLITE_OK && job.pStatement) job.pStatement->SetFailure(r);
        break;
    }
    case SLOT_STEP: {
        const int result = StepStatement(m_pDatabase, job.pStatement, job.tRow);
        if (job.tDone.IsBound()) job.tDone(result);
        break;
    }
    default:
        break;
    }
}

void SQLWorker::Run() {
    u32 r = m_uRead.load(std::memory_order_relaxed);
    u64 done = m_uDone.load(std::memory_order_relaxed);
    for (;;) {
        // Every slot ready now, in one pass: the write index is read once
        // per pass, not once per job. The worker is the only reader: pushes
        // hold the lock among themselves, the read side needs none.
        u32 w = m_uWrite.load(std::memory_order_acquire);
        while (r != w) {
            // The job leaves its slot before it runs: the slot is free again
            // while the job's callbacks run.
            const SSlot job = m_aRing[r];
            r = (r + 1) % kRingSlots;
            m_uRead.store(r, std::memory_order_release);
            if (r != w)
                for (u32 line = 0; line < sizeof(SSlot); line += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(&m_aRing[r]) + line);
            RunSlot(job);
            m_uDone.store(++done, std::memory_order_release);
            if (r == w) w = m_uWrite.load(std::memory_order_acquire);
        }
        // Say we are about to sleep, then look once more: a push either
        // lands before that look or sees the flag and signals.
        m_uIdle.store(1, std::memory_order_seq_cst);
        const bool empty = r == m_uWrite.load(std::memory_order_seq_cst);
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
