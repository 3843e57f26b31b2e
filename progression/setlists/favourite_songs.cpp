/*
 * Keeps the favourite songs in a local SQLite file and copies that file whole from and to the
 * online user's storage. Add and remove events fill pending lists; Update moves the ids in flight,
 * queues one insert or delete for each and feeds them to the database from a ring of requests. Its
 * states keep opening, writing and uploading apart, and a download runs while the store is not
 * ready. Both transfers share one task and one buffer, and the database is closed before its file
 * is read or replaced. Player-preference requests can go through the same ring.
 */
#include "progression/setlists/favourite_songs.h"

#include "channel/session/favourites.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "online/users/online_user_service.h"
#include "storage/fs/file_system_manager.h"
#include "storage/sql/sql_statement.h"

#include <sqlite3.h>

#include <mutex>
#include <thread>

namespace FavouriteSongs {
CFixedString<260> LocalPath() {
    CFixedString<260> path;
    path.Format(kLocalPathFormat, kFileName);
    return path;
}

CFixedString<260> CloudPath(u64 onlineUserId) {
    CFixedString<260> path;
    path.Format(kCloudPathFormat, kFileName, static_cast<unsigned long long>(onlineUserId));
    char* text = const_cast<char*>(path.c_str());
    // Changed in place, one character for one, so the length held by the string stays right.
    for (u32 i = 0; i < path.Length(); ++i)
        if (text[i] == '\\') text[i] = '/';
    return path;
}
}  // namespace FavouriteSongs

using namespace FavouriteSongs;

namespace {
constexpr const char* kTag = "FavouriteSongs";

// Guards the pointer, not the store behind it: a result of Get must not be used past Destroy.
std::mutex g_instanceLock;
CFavouriteSongs* g_pInstance = nullptr;
// The store the player-preferences readers submit to: the first made.
std::atomic<CFavouriteSongs*> g_pTarget{nullptr};

// False means either that no store is the target or that its ring is full.
bool SubmitToStore(const Pointer<SqlRequest>& request) {
    CFavouriteSongs* store = g_pTarget.load();
    return store && store->Submit(request);
}

// Whether a mount serves the path's first folder: without one the cloud
// copy cannot be reached, which is not the same as there being none.
bool IsServed(FileSystemManager& files, const char* path) {
    const u32 hash = HashMountName(path);
    for (u32 i = 0; i < files.GetMountCount(); ++i)
        if (files.GetMount(i).uHash == hash) return true;
    return false;
}
}  // namespace

// ------------------------------------------------------------- id lists

bool CUserPrefsDatabase::SIdList::Push(u32 id) {
    // When full, the ids already waiting are kept and the new one is refused. Duplicates are
    // stored as they come.
    if (m_uCount >= kMaxIds) return false;
    m_auIds[m_uCount++] = id;
    return true;
}

bool CUserPrefsDatabase::SIdList::PopFront(u32& id) {
    if (m_uCount == 0) return false;
    id = m_auIds[0];
    // The rest moves down one place, so ids leave in the order they came; the change requests
    // count on that order.
    for (u32 i = 1; i < m_uCount; ++i) m_auIds[i - 1] = m_auIds[i];
    --m_uCount;
    return true;
}

// ------------------------------------------------------------- statements

// An insert or a delete: its binder takes the next in-flight id, and its
// completion marks the database changed.
class CFavouriteSongs::CChangeRequest final : public SqlRequest {
public:
    // The request carries no song id. MoveToInFlight's count decides how many requests are made,
    // and each takes the front id of its list when it is bound, so one request answers for one id.
    CChangeRequest(CFavouriteSongs* store, bool add) : m_pStore(store), m_bAdd(add) {
        SetText(add ? kInsert : kDelete);
        SetCallbacks(Bind(this, &CChangeRequest::OnBind), Row(), Done(this, &CChangeRequest::OnDone));
    }

private:
    void OnBind(SqlStatement* s) {
        u32 id = 0;
        // With no id left the parameter stays unbound, which SQLite reads as NULL.
        if (s && m_pStore->TakeInFlight(m_bAdd, id)) s->BindInt64(s->GetParameterIndex("@songId"), i64(id));
    }
    void OnDone() {
        // A statement that failed leaves the flag alone and so brings about no upload.
        if (GetResult() == 0) m_pStore->m_bChanged = 1;
    }
    CFavouriteSongs* m_pStore;
    bool m_bAdd;
};

// The database is given the slot's address and the slot passes the calls on, so a slot has to keep
// its request for as long as m_bInWorker is set.
int CFavouriteSongs::SSlot::OnBind(SqlStatement* statement) { return m_pRequest->CallBind(statement); }
bool CFavouriteSongs::SSlot::OnRow(SqlStatement* statement) { return m_pRequest->CallRow(statement); }
void CFavouriteSongs::SSlot::OnDone(int result) {
    m_pRequest->SetResult(result);
    // Cleared last: once this is false FeedRequests may drop the request, so the result must be in
    // place and the slot must not touch the request any more.
    m_bInWorker.store(false);
}

// ------------------------------------------------------------- the store

CFavouriteSongs* CFavouriteSongs::Create() {
    std::lock_guard<std::mutex> hold(g_instanceLock);
    if (!g_pInstance) g_pInstance = new CFavouriteSongs();
    return g_pInstance;
}

CFavouriteSongs* CFavouriteSongs::Get() {
    std::lock_guard<std::mutex> hold(g_instanceLock);
    return g_pInstance;
}

void CFavouriteSongs::Destroy() {
    CFavouriteSongs* store = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_instanceLock);
        store = g_pInstance;
        g_pInstance = nullptr;
    }
    // Deleted outside the lock, because the destructor waits for the database worker and would
    // hold up Create and Get meanwhile.
    delete store;
}

CFavouriteSongs::CFavouriteSongs() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Subscribe(kAddedEvent, EventDelegate(this, &CFavouriteSongs::OnAdded));
        events.Subscribe(kRemovedEvent, EventDelegate(this, &CFavouriteSongs::OnRemoved));
        events.Subscribe(kReadyEvent, EventDelegate(this, &CFavouriteSongs::OnReady));
        m_bSubscribed = true;
    }
    // The submitter is taken only if none is installed and no other store is the target. The
    // target is set first, so the first request submitted already finds a store.
    CFavouriteSongs* none = nullptr;
    if (!PlayerPrefsStore::GetSubmitter() && g_pTarget.compare_exchange_strong(none, this))
        PlayerPrefsStore::InstallSubmitter(&SubmitToStore);
}

CFavouriteSongs::~CFavouriteSongs() {
    // The exchange succeeds only for the store that is the target, so a second store going away
    // does not cut off the first. A submitter that someone else has installed since is left in
    // place.
    CFavouriteSongs* self = this;
    if (g_pTarget.compare_exchange_strong(self, nullptr) && PlayerPrefsStore::GetSubmitter() == &SubmitToStore)
        PlayerPrefsStore::InstallSubmitter(nullptr);
    if (m_bSubscribed) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(kAddedEvent, EventDelegate(this, &CFavouriteSongs::OnAdded));
        events.Unsubscribe(kRemovedEvent, EventDelegate(this, &CFavouriteSongs::OnRemoved));
        events.Unsubscribe(kReadyEvent, EventDelegate(this, &CFavouriteSongs::OnReady));
    }
    // The task reads or writes m_pBuffer, so it is cancelled and released before the buffer is
    // freed.
    if (m_pTask) m_pTask->Cancel();
    ReleaseTask();
    FreeBuffer();
    // Nothing of a queued request runs once the store has gone.
    for (u32 i = 0; i < kMaxRequests; ++i)
        if (m_aSlots[i].m_pRequest) m_aSlots[i].m_pRequest->Reset();
    m_tDatabase.Close();
    // The worker calls the slots until its queue has run up to the close.
    while (m_tDatabase.HasPendingRequests()) {
        m_tDatabase.Update();
        std::this_thread::yield();
    }
    // Only now: until the queue had run out, the worker could still reach a request through its
    // slot.
    for (u32 i = 0; i < kMaxRequests; ++i) m_aSlots[i].m_pRequest.Reset();
}

f32 CFavouriteSongs::GetUploadInterval() const {
    // A negative override means that none is set. 0 is a real one: the timer test in HandleChanges
    // is then always met.
    return m_fIntervalOverride >= 0.0f ? m_fIntervalOverride : m_tTuning.UserPreferencesWriteIntervalSeconds;
}

u32 CFavouriteSongs::GetPendingAdds() const {
    CScopedLock hold(m_tLock);
    return m_tPendingAdds.m_uCount;
}

u32 CFavouriteSongs::GetPendingRemoves() const {
    CScopedLock hold(m_tLock);
    return m_tPendingRemoves.m_uCount;
}

// Only queues the id: the insert is made when HandleChanges next runs in the ready state. On false
// the id is dropped and not tried again.
bool CFavouriteSongs::OnSongAdded(u32 songId) {
    CScopedLock hold(m_tLock);
    if (m_tPendingAdds.Push(songId)) return true;
    Log::Print(1, kTag, "64 favourites wait to be added: song %u is not", songId);
    return false;
}

bool CFavouriteSongs::OnSongRemoved(u32 songId) {
    CScopedLock hold(m_tLock);
    if (m_tPendingRemoves.Push(songId)) return true;
    Log::Print(1, kTag, "64 favourites wait to be removed: song %u is not", songId);
    return false;
}

void CFavouriteSongs::OnAdded(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CEventDataTrack>(kind, value)) OnSongAdded(p->m_tTrack.Value());
}

void CFavouriteSongs::OnRemoved(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CEventDataTrack>(kind, value)) OnSongRemoved(p->m_tTrack.Value());
}

void CFavouriteSongs::OnReady(u32, u32, u32, uptr) { StartDownload(); }

// The ring's head and count have no lock, so this belongs on the thread that calls Update.
bool CFavouriteSongs::Submit(const Pointer<SqlRequest>& request) {
    if (!request || m_uRequestCount >= kMaxRequests) return false;
    // The first free slot follows from head and count: in a ring of N slots, head N-1 with 2
    // requests gives slot 1.
    SSlot& slot = m_aSlots[(m_uRequestHead + m_uRequestCount) % kMaxRequests];
    slot.m_pRequest = request;
    slot.m_bInWorker.store(false);
    ++m_uRequestCount;
    return true;
}

// Called by a change request's binder on the worker while Update may be moving ids, hence the
// lock.
bool CFavouriteSongs::TakeInFlight(bool adds, u32& id) {
    CScopedLock hold(m_tLock);
    return (adds ? m_tAddsInFlight : m_tRemovesInFlight).PopFront(id);
}

// ------------------------------------------------------------- transfers

bool CFavouriteSongs::TakeBuffer() {
    // A buffer still held is reused as it is.
    if (m_pBuffer) return true;
    HeapManager* heaps = HeapManager::Instance();
    // The heap is remembered because FreeBuffer has to give the block back to the one it came
    // from.
    m_pBufferHeap = heaps ? heaps->FindHeap(kTransferHeap) : nullptr;
    m_pBuffer = Mem::AllocFromHeap(kTransferBytes, m_pBufferHeap);
    m_uBufferCapacity = m_pBuffer ? kTransferBytes : 0;
    m_uBufferSize = 0;
    return m_pBuffer != nullptr;
}

void CFavouriteSongs::FreeBuffer() {
    if (m_pBuffer) Mem::FreeFromHeap(m_pBuffer, m_pBufferHeap);
    m_pBuffer = nullptr;
    m_pBufferHeap = nullptr;
    m_uBufferCapacity = m_uBufferSize = 0;
}

void CFavouriteSongs::ReleaseTask() { m_pTask.Reset(); }

void CFavouriteSongs::StartDownload() {
    OnlineUserService* users = OnlineUserService::Find();
    const CGame* game = CGame::GetInstance();
    // 0 stands for no user and StartDownloadFor refuses it, so a missing service, game or primary
    // user starts nothing.
    StartDownloadFor(users && game && game->HasPrimaryUser() ? users->GetUserID(game->GetPrimaryUserHandle()) : 0);
}

bool CFavouriteSongs::StartDownloadFor(u64 onlineUserId) {
    FileSystemManager* files = FileSystemManager::Get();
    // Downloads and uploads share m_pTask and the buffer, so one running transfer of either kind
    // refuses this one. The upload step is tested too because an upload has no task while it waits
    // for the database to close. A refused download is not queued.
    if (onlineUserId == 0 || m_pTask || m_uUploadStep != kUploadNone || !files) return false;
    if (!TakeBuffer()) return false;
    // A later download replaces the file under an open database: it is
    // closed first, and the store waits until it is open again.
    if (m_tDatabase.IsOpen()) CloseDatabase();
    // Holds back the requests and the state machine in Update until OpenLocal sets it again.
    m_bReady = 0;
    m_szCloudPath = CloudPath(onlineUserId);
    if (!IsServed(*files, m_szCloudPath.c_str())) {
        // The user storage is not mounted: the local file stays as it is.
        Log::Print(1, kTag, "the online user storage cannot be reached: the local favourites are kept");
        FreeBuffer();
        OpenLocal(false);
        // True although nothing is fetched: the store has been opened on its local file.
        return true;
    }
    // Only a probe, without data: it tells a cloud copy that does not exist from one that cannot
    // be reached.
    files->QueryAsync(m_pTask, m_szCloudPath.c_str(), 0);
    m_uDownloadPhase = kProbing;
    return true;
}

void CFavouriteSongs::UpdateDownload() {
    // While not ready the database's own update does not run: a close
    // queued by a later download must still be seen to end.
    if (!m_bReady) m_tDatabase.Update();
    // The task is an upload's outside the download phases.
    if (m_uDownloadPhase == kDownloadNone || !m_pTask || !m_pTask->IsComplete()) return;
    FileSystemManager* files = FileSystemManager::Get();
    const u32 status = m_pTask->GetStatus();
    switch (m_uDownloadPhase) {
        case kProbing:
            if (status == FILE_NOT_OPENED || !files) {
                // No cloud copy: the favourites start empty.
                ReleaseTask();
                FreeBuffer();
                m_uDownloadPhase = kDownloadNone;
                OpenLocal(true);
            } else if (status != FILE_OK) {
                // Another failure does not show that there is no cloud copy, so the local
                // favourites are not emptied.
                ReleaseTask();
                FreeBuffer();
                m_uDownloadPhase = kDownloadNone;
                OpenLocal(false);
            } else {
                // The finished probe is let go first, because the read puts its own task into
                // m_pTask.
                ReleaseTask();
                files->ReadAsync(m_pTask, m_szCloudPath.c_str(), SFileBuffer{m_pBuffer, m_uBufferCapacity}, 0,
                                 m_uBufferCapacity);
                m_uDownloadPhase = kReading;
            }
            break;
        case kReading:
            // A copy that fills the whole buffer may go on past it: cut
            // short it would not be a database, so it is not taken.
            if (status == FILE_OK && files && m_pTask->GetTransferred() < m_uBufferCapacity) {
                // The size actually read: the local write uses it, and the check after that write
                // compares against it.
                m_uBufferSize = u32(m_pTask->GetTransferred());
                ReleaseTask();
                // Into a file of its own first: a write that fails half way
                // must not leave the local favourites damaged.
                CFixedString<260> staged;
                staged.Format("%s.download", LocalPath().c_str());
                files->WriteAsync(m_pTask, staged.c_str(), SFileBuffer{m_pBuffer, m_uBufferSize}, 0, m_uBufferSize);
                m_uDownloadPhase = kWritingLocal;
            } else {
                // The copy exists but cannot be read: the local file stays.
                Log::Print(1, kTag, "the cloud copy of the favourites could not be read (%u)", status);
                ReleaseTask();
                FreeBuffer();
                m_uDownloadPhase = kDownloadNone;
                OpenLocal(false);
            }
            break;
        case kWritingLocal: {
            // The write may finish before the queued close has. The phase is kept then, and the
            // test is made again at the next update.
            if (m_tDatabase.HasPendingRequests()) break;  // the file is still open
            CFixedString<260> staged;
            staged.Format("%s.download", LocalPath().c_str());
            // A write that came out short counts as failed, even with a good status.
            const bool written = status == FILE_OK && m_pTask->GetTransferred() == m_uBufferSize;
            ReleaseTask();
            FreeBuffer();
            m_uDownloadPhase = kDownloadNone;
            // The rename is tried only after a full write, so up to this point the local file is
            // the old one, whole.
            if (files && (!written || files->Rename(staged.c_str(), LocalPath().c_str()) != FILE_OK))
                Log::Print(1, kTag, "the cloud copy of the favourites could not be written: the local file stays");
            // Opens in both cases: the downloaded favourites after a rename, the former ones
            // otherwise.
            OpenLocal(false);
            break;
        }
        default: break;
    }
}

// fresh drops the table first, so the favourites start empty. A database that is already open is
// kept, and without fresh its table is not touched.
void CFavouriteSongs::OpenLocal(bool fresh) {
    if (!m_tDatabase.IsOpen()) {
        m_tDatabase.OpenWithPath(LocalPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (fresh) m_tDatabase.Execute(kDropTable);
        // Runs at each open, so the statement has to cope with a table that is already there.
        m_tDatabase.Execute(kCreateTable);
    } else if (fresh) {
        m_tDatabase.Execute(kDropTable);
        m_tDatabase.Execute(kCreateTable);
    }
    m_tDatabase.SetUsable(m_tDatabase.IsOpen());
    m_bReady = 1;
    // Lasts until the statements above and any requests that were waiting have run, and only then
    // are changes taken again.
    m_uState = kOpening;
}

void CFavouriteSongs::CloseDatabase() {
    // Marked unusable before the close is queued, so FeedRequests hands nothing more to a database
    // on its way out.
    m_tDatabase.SetUsable(false);
    m_tDatabase.Close();
}

// ------------------------------------------------------------- requests

// Nothing left on the database, and (with the queue too) no request of the
// store's queue left to run or to complete.
bool CFavouriteSongs::HasNoWork(bool withQueue) const {
    if (m_tDatabase.HasPendingRequests()) return false;
    return !withQueue || m_uRequestCount == 0;
}

// In order: finished requests at the head complete and leave; the others
// start while the database takes them.
void CFavouriteSongs::FeedRequests() {
    while (m_uRequestCount) {
        SSlot& head = m_aSlots[m_uRequestHead];
        SqlRequest* r = head.m_pRequest.Get();
        // A slot without a request counts as finished, or it would block the ring for good.
        const u32 state = r ? r->GetState() : u32(SqlRequest::kStateFinished);
        // The state alone is not enough: the worker may still be inside the slot's callbacks, and
        // m_bInWorker shows when it has left.
        const bool done = !r || ((state == SqlRequest::kStateFinished || state == SqlRequest::kStateCancelled ||
                                  state == SqlRequest::kStateRelease) &&
                                 !head.m_bInWorker.load());
        if (!done) break;
        // Taken out and the slot freed before Complete runs, so a completion that submits another
        // request finds the ring in order.
        Pointer<SqlRequest> finished = head.m_pRequest;
        head.m_pRequest.Reset();
        m_uRequestHead = (m_uRequestHead + 1) % kMaxRequests;
        --m_uRequestCount;
        // Cancelled and released requests leave the ring without their completion being run.
        if (finished && state == SqlRequest::kStateFinished) finished->Complete();
    }
    // Finished requests have left the ring above even while the database is closed; new ones wait
    // in it until the database is open and usable.
    if (!m_tDatabase.IsOpen() || !m_tDatabase.IsUsable()) return;
    for (u32 i = 0; i < m_uRequestCount; ++i) {
        SSlot& slot = m_aSlots[(m_uRequestHead + i) % kMaxRequests];
        SqlRequest* r = slot.m_pRequest.Get();
        if (!r || r->GetState() != SqlRequest::kStateNew) continue;
        // State and flag are set before the request is queued, because the worker may call the
        // slot before QueueQuery returns.
        r->SetState(SqlRequest::kStateRunning);
        slot.m_bInWorker.store(true);
        if (!m_tDatabase.QueueQuery(r->GetText(), SqlCallback(&slot, &SSlot::OnBind),
                                    SqlRowCallback(&slot, &SSlot::OnRow), SqlDoneCallback(&slot, &SSlot::OnDone))) {
            // The worker's ring is full: again next frame.
            slot.m_bInWorker.store(false);
            r->SetState(SqlRequest::kStateNew);
            // Stops here instead of trying the next one, so no later request overtakes this one.
            return;
        }
    }
}

void CFavouriteSongs::Update(f32 step) {
    UpdateDownload();
    if (!m_bReady) return;
    m_tDatabase.Update();
    FeedRequests();
    switch (m_uState) {
        case kOpening:
            if (HasNoWork(true)) m_uState = kReady;
            break;
        case kReady: HandleChanges(step); break;
        case kUploading: UpdateUpload(); break;
        case kWriting:
            // Waits for the whole ring, requests of the preferences readers included. The event
            // says that the batch has run, not that each statement succeeded.
            if (HasNoWork(true)) {
                m_uState = kReady;
                EventManager::Instance().Post(CEventName(kWrittenEvent), EventArgNone);
            }
            break;
        default: break;
    }
}

// The caller holds m_tLock. With room for 3 and 5 ids pending, three move and two wait for a later
// pass.
u32 CFavouriteSongs::MoveToInFlight(bool adds, u32 room) {
    SIdList& pending = adds ? m_tPendingAdds : m_tPendingRemoves;
    SIdList& inFlight = adds ? m_tAddsInFlight : m_tRemovesInFlight;
    // A new batch starts only on an empty list, so ids and requests of two batches do not mix.
    if (inFlight.m_uCount != 0) return 0;
    u32 moved = 0;
    u32 id = 0;
    while (moved < room && pending.PopFront(id)) {
        // Cannot be refused: the list starts empty, and the pending list it is filled from has the
        // same capacity.
        inFlight.Push(id);
        ++moved;
    }
    return moved;
}

void CFavouriteSongs::HandleChanges(f32 step) {
    // An upload needs an empty ring, a completed change and enough time since the last one. At an
    // interval of 30, a change completed at 10 waits for the timer to reach 30; after a longer
    // quiet spell the upload starts at the next ready update.
    if (m_uRequestCount == 0 && m_fUploadTimer >= GetUploadInterval() && m_bChanged) {
        // Nothing has been reset yet, so without a buffer the same test is met again at the next
        // update.
        if (!TakeBuffer()) return;
        m_uState = kUploading;
        m_uUploadStep = kClosing;
        m_fUploadTimer = 0.0f;
        m_bChanged = 0;
        return;
    }
    m_fUploadTimer += step;
    u32 adds = 0, removes = 0;
    {
        CScopedLock hold(m_tLock);
        // Adds and removes share the free slots and the adds go first: with 10 free and 7 adds
        // moved, at most 3 removes follow. So the submits below do not find the ring full.
        const u32 room = kMaxRequests - m_uRequestCount;
        adds = MoveToInFlight(true, room);
        removes = MoveToInFlight(false, room - adds);
    }
    // Made outside the lock: the worker's binders take it while they hold
    // their own request's. Inserts first, then deletes, so a song added and
    // removed in one frame ends up removed.
    for (u32 i = 0; i < adds; ++i) Submit(Pointer<SqlRequest>(new CChangeRequest(this, true)));
    for (u32 i = 0; i < removes; ++i) Submit(Pointer<SqlRequest>(new CChangeRequest(this, false)));
    if (adds || removes) m_uState = kWriting;
}

void CFavouriteSongs::UpdateUpload() {
    FileSystemManager* files = FileSystemManager::Get();
    switch (m_uUploadStep) {
        case kClosing:
            // Statements the database already has run to their end first; requests still waiting
            // in the ring stay there until it is open again.
            if (HasNoWork(false)) {
                CloseDatabase();
                m_uUploadStep = kReadingLocal;
            }
            break;
        case kReadingLocal:
            // The close is only queued by the step before. The file is read once the worker has
            // carried it out, so the copy is of a closed database.
            if (!HasNoWork(false)) break;
            if (!files) {
                FreeBuffer();
                m_uUploadStep = kUploadNone;
                OpenLocal(false);
                break;
            }
            files->ReadAsync(m_pTask, LocalPath().c_str(), SFileBuffer{m_pBuffer, m_uBufferCapacity}, 0,
                             m_uBufferCapacity);
            // The step is already the next one: kWritingCloud first waits for this read and then
            // starts the write.
            m_uUploadStep = kWritingCloud;
            break;
        case kWritingCloud:
            if (!m_pTask || !m_pTask->IsComplete()) break;
            // As in the download, a read that fills the buffer is not used, as the file may go on
            // past it. The cloud path is empty until a download has set it, and then there is
            // nowhere to write.
            if (m_pTask->GetStatus() == FILE_OK && files && !m_szCloudPath.IsEmpty() &&
                m_pTask->GetTransferred() < m_uBufferCapacity) {
                m_uBufferSize = u32(m_pTask->GetTransferred());
                ReleaseTask();
                files->WriteAsync(m_pTask, m_szCloudPath.c_str(), SFileBuffer{m_pBuffer, m_uBufferSize}, 0,
                                  m_uBufferSize);
                // Counts the writes started, whatever comes of them.
                ++m_uUploads;
                m_uUploadStep = kWaitingForWrite;
            } else {
                // Given up until the next change completes.
                ReleaseTask();
                FreeBuffer();
                m_uUploadStep = kUploadNone;
                OpenLocal(false);
            }
            break;
        case kWaitingForWrite:
            if (!m_pTask || !m_pTask->IsComplete()) break;
            // A failure is only logged: the local file has the favourites, and the store goes on
            // with it.
            if (m_pTask->GetStatus() != FILE_OK)
                Log::Print(1, kTag, "the favourites could not be written to the online user storage (%u)",
                           m_pTask->GetStatus());
            ReleaseTask();
            FreeBuffer();
            m_uUploadStep = kUploadNone;
            // Sets the state back to opening, from where Update returns to ready once the ring is
            // empty.
            OpenLocal(false);
            break;
        default: break;
    }
}
