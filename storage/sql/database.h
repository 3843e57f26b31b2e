#pragma once
// Front end of one SQLite database. All SQLite work and all query callbacks
// run on the database's own worker thread; the owner polls Update() once a
// frame to retire finished jobs and hear about a finished close.
#include "core/thread/lock.h"
#include "storage/sql/downloaded_file.h"
#include "storage/sql/sql_worker.h"

class CDatabase {
public:
    enum : u32 { JOB_OPEN = 1, JOB_CLOSE = 2, JOB_PREPARE = 3, JOB_CALLBACK = 4, JOB_STEP = 5 };

    CDatabase();
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // With no room in the worker's ring nothing is queued: IsOpen stays false.
    // A path under a mounted cache device opens that device's file.
    void OpenWithPath(const CFixedString<260>& path, int flags, CString* errorOut);
    void Open(const char* path, int flags, CString* errorOut);
    // 0 once the close is queued (or the database is not open); 1 when the
    // ring had no room, the database staying open.
    u32 Close();

    // Queues prepare, bind (when given), step and release as one unit.
    // Returns false, queuing nothing and calling nothing, when the ring has
    // no room for all of them.
    bool QueueQuery(const char* text, const SqlCallback& bind, const SqlRowCallback& row, const SqlDoneCallback& done);
    bool Query(const char* text, const SqlCallback& bind, const SqlRowCallback& row, const SqlDoneCallback& done) {
        return QueueQuery(text, bind, row, done);
    }
    bool Execute(const char* text) { return QueueQuery(text, SqlCallback(), SqlRowCallback(), SqlDoneCallback()); }

    // False when the ring had no room: nothing was queued, nothing is called.
    bool QueuePrepare(SqlStatement* statement, const char* text);
    // 0 once queued; 1 for an empty delegate, 2 when the ring had no room
    // (in both cases nothing was queued).
    u32 QueueCallback(SqlStatement* statement, const SqlCallback& callback);
    bool QueueStep(SqlStatement* statement, const SqlRowCallback& row, const SqlDoneCallback& done);
    int ReleaseRequest(SqlStatement* statement);

    void Update();
    // A download entry's write-to-disk job: copies the bytes and writes
    // them to the path through the file system; the entry advances the job
    // from its per-frame update (CDownloadedFileWrite::Update) and may reset it.
    static bool WriteDownloadedFile(CDownloadedFileWrite& job, FileSystemManager* manager, const char* path,
                                    const void* data, u64 size, const CDownloadedFileWrite::Completion& done) {
        return job.Start(manager, path, data, size, done);
    }
    // Resets a download entry's write request for reuse: a write in progress
    // is cancelled, its bytes freed, its file reference dropped and its path
    // emptied.
    static void ResetRequest(CDownloadedFileWrite& request) { request.Reset(); }
    // Jobs queued through this database that Update has not yet seen done.
    bool HasPendingRequests() const { return GetPendingCount() != 0; }
    u32 GetPendingCount() const {
        // The retired mark first: it never passes the queued count read after it.
        const u64 retired = m_uRetired.load(std::memory_order_acquire);
        return u32(m_pWorker->GetQueuedCount() - retired);
    }
    void ClearPending();

    bool IsOpen() const { return m_bOpen != 0; }
    // The in-use flag the owner keeps (the connection usable by its request
    // tables): 0 at creation, cleared by Close.
    void SetReady(bool ready) { m_bReady = ready ? 1 : 0; }
    bool IsReady() const { return m_bReady != 0; }
    void SetUsable(bool usable) { SetReady(usable); }
    bool IsUsable() const { return IsReady(); }
    bool IsFirstUse() const { return m_bFirstUse != 0; }
    // Set at creation, cleared by its owner's first use; or closed with
    // nothing in flight.
    bool IsIdle() const { return IsFirstUse() || (!IsOpen() && !HasPendingRequests()); }
    // The machine's file of a path under a mounted cache device ("/sql/x.db"
    // in that device's folder, as its files are written): true and the
    // file's path when one serves it, else false and the path unchanged.
    static bool NativePath(const char* path, CFixedString<260>& out);
    void SetFirstUse(bool v) { m_bFirstUse = v ? 1 : 0; }
    const CFixedString<260>& GetPath() const { return m_tPath; }
    SQLWorker* GetWorker() const { return m_pWorker; }

    // Set directly by the owner before a close; called once, then cleared.
    Delegate<void()> m_tOnClosed;

private:
    // A job runs in the order it was queued, so the jobs tracked are those
    // of tickets past m_uRetired: Update moves it to the worker's done count.
    SQLWorker* m_pWorker;
    CFixedString<260> m_tPath;
    mutable CMutex m_tLock;
    std::atomic<u64> m_uRetired{0};
    u64 m_uCloseTicket = 0;  // the close Update waits for; 0 for none
    u8 m_bOpen = 0;
    u8 m_bReady = 0;
    u8 m_bFirstUse = 1;
};
