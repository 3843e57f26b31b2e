#include "storage/sql/database.h"

#include "core/memory/heap_manager.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "storage/sql/sql_system.h"

namespace {
// The worker (its ring, statement cache and thread) lives on the SQL
// layer's heap, when it has one.
SQLWorker* MakeWorker() {
    CScopedThreadHeap onSqlHeap(SqlSystem::GetHeap());
    return new SQLWorker;
}
}  // namespace

CDatabase::CDatabase() : m_pWorker(MakeWorker()) {}

CDatabase::~CDatabase() {
    ClearPending();
    delete m_pWorker;
}

void CDatabase::OpenWithPath(const CFixedString<260>& path, int flags, CString* errorOut) {
    m_tPath = path;
    Open(m_tPath.c_str(), flags, errorOut);
}

bool CDatabase::NativePath(const char* path, CFixedString<260>& out) {
    out.Assign(path ? path : "");
    FileSystemManager* manager = FileSystemManager::Get();
    const char* rest = nullptr;
    const u32 hash = HashMountName(path, &rest);
    if (!manager || hash == kNoMountHash || hash == kRootMountHash) return false;
    for (u32 i = manager->GetMountCount(); i-- > 0;) {
        const FileSystemManager::SMountEntry& mount = manager->GetMount(i);
        if (mount.uHash != hash) continue;
        auto* device = dynamic_cast<CCacheStorageDevice*>(mount.tFilesystem.Get());
        if (!device || !*device->GetFolder()) continue;
        // The device's files are named as its own native file system names them.
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(device->GetFolder());
        desc.uFlags = NATIVE_WRITABLE;
        const CNativeFilesystem files(desc);
        CFixedString<260> native;
        if (files.MakeNativePath(rest, true, native)) {
            out = native;
            return true;
        }
    }
    return false;
}

void CDatabase::Open(const char* path, int flags, CString* errorOut) {
    if (m_bOpen) return;
    CFixedString<260> native;
    if (NativePath(path, native)) path = native.c_str();
    // An open the full ring refused leaves the database closed, to be asked
    // again; read as open, no open would ever run.
    if (m_pWorker->PushOpen(path, flags, errorOut) != SQLWorker::kRefused) m_bOpen = 1;
}

u32 CDatabase::Close() {
    if (!m_bOpen) return 0;
    const u64 close = m_pWorker->PushClose();
    // A close the full ring refused leaves the connection open: it stays
    // open here too, and the caller hears so.
    if (close == SQLWorker::kRefused) return 1;
    {
        // Whatever was queued before the close is no longer waited for.
        CScopedLock hold(m_tLock);
        if (m_uRetired.load(std::memory_order_relaxed) < close - 1) m_uRetired.store(close - 1, std::memory_order_release);
        m_uCloseTicket = close;
    }
    m_bOpen = 0;
    m_bReady = 0;
    return 0;
}

bool CDatabase::QueueQuery(const char* text, const SqlCallback& bind, const SqlRowCallback& row, const SqlDoneCallback& done) {
    // A whole query is one job in one slot, its statement prepared once per
    // text on the worker: a full ring refuses the query whole.
    return m_pWorker->PushQuery(text, bind, row, done) != SQLWorker::kRefused;
}

bool CDatabase::QueuePrepare(SqlStatement* statement, const char* text) {
    return m_pWorker->PushPrepare(statement, text) != SQLWorker::kRefused;
}

u32 CDatabase::QueueCallback(SqlStatement* statement, const SqlCallback& callback) {
    if (!callback.IsBound()) return 1;
    return m_pWorker->PushCallback(statement, callback) != SQLWorker::kRefused ? 0 : 2;
}

bool CDatabase::QueueStep(SqlStatement* statement, const SqlRowCallback& row, const SqlDoneCallback& done) {
    return m_pWorker->PushStep(statement, row, done) != SQLWorker::kRefused;
}

int CDatabase::ReleaseRequest(SqlStatement* statement) {
    delete statement;
    return 0;
}

void CDatabase::Update() {
    Delegate<void()> onClosed;
    {
        // One look at the worker's done count retires every job it covers.
        const u64 done = m_pWorker->GetDoneCount();
        CScopedLock hold(m_tLock);
        if (m_uRetired.load(std::memory_order_relaxed) < done) m_uRetired.store(done, std::memory_order_release);
        if (m_uCloseTicket && done >= m_uCloseTicket) {
            m_uCloseTicket = 0;
            if (m_tOnClosed.IsBound()) {
                onClosed = m_tOnClosed;
                m_tOnClosed.Reset();
            }
        }
    }
    // Called outside the lock: the owner may queue from it.
    if (onClosed.IsBound()) onClosed();
}

void CDatabase::ClearPending() {
    CScopedLock hold(m_tLock);
    const u64 queued = m_pWorker->GetQueuedCount();
    if (m_uRetired.load(std::memory_order_relaxed) < queued) m_uRetired.store(queued, std::memory_order_release);
    m_uCloseTicket = 0;
}
