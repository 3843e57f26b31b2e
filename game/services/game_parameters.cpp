/*
 * Loads named, typed values with one SQL query and swaps them in as a set. Events and database
 * listeners set readiness bits; Update starts a load once the first three are set, and Load queues
 * the query with the source. Rows gather in m_aLoading, LoadFinished swaps them into m_aParameters
 * and sets the last bit, and the next Update calls the listeners. m_tLock guards the records, the
 * bits and the loading flag, because rows may arrive on another thread. Both sources keep a record
 * for each query until it finishes, so that a late callback never meets freed memory.
 */
#include "game/services/game_parameters.h"

#include "core/memory/alloc_pool.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "core/string/path_string.h"
#include "game/rules/inventory.h"
#include "game/services/stream_cache_policy.h"
#include "storage/sql/database.h"
#include "core/string/number_text.h"
#include "core/xml/xml_value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Records and their counts from a named heap; a block the heap cannot give
// comes from the general heap, and each goes back where it came from.
template <typename T>
struct THeapAllocator {
    using value_type = T;
    IAllocPool* heap = nullptr;
    explicit THeapAllocator(IAllocPool* h) : heap(h) {}
    // allocate_shared rebinds the allocator to its own internal type, so the heap has to travel
    // with the conversion.
    template <typename U>
    THeapAllocator(const THeapAllocator<U>& other) : heap(other.heap) {}
    T* allocate(size_t n) {
        // The alignment is raised to 16 when T needs less.
        void* p = heap ? heap->Alloc(n * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, 0, 0, "GameParameter") : nullptr;
        if (!p) p = ::operator new(n * sizeof(T));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) {
        // A block carries no mark of its origin, so the heap is asked whether it owns it; anything
        // else came from operator new.
        if (heap && heap->Owns(p))
            heap->Free(p, 0, 0, "GameParameter");
        else
            ::operator delete(p);
    }
    template <typename U>
    bool operator==(const THeapAllocator<U>& other) const { return heap == other.heap; }
};
}  // namespace

CFixedString<260> FormatNumberedName(const char* name, i32 number) { return CNumberedName(number, name); }

std::shared_ptr<CGameParameter> CGameParameter::Create(const char* name, i32 type, const char* value,
                                                       IAllocPool* heap) {
    // Checked before the cast, so the switch below only meets the five named types: -1 and 5 both
    // give null.
    if (type < 0 || type > i32(kInt2)) return nullptr;
    auto p = std::allocate_shared<CGameParameter>(THeapAllocator<CGameParameter>(heap));
    const char* n = name ? name : "";
    // A longer name is cut to 31 characters before it is hashed. Find cuts its argument in the
    // same way, so a 40-character name is still found by its full spelling.
    p->m_tName.Assign(n, u32(std::min<size_t>(std::strlen(n), kMaxNameLength)));
    p->m_uHash = HashDetail::Crc32Text(p->m_tName.c_str());
    p->m_eType = EType(type);
    const char* v = value ? value : "";
    switch (p->m_eType) {
        case kText:
            p->m_tText.Assign(v, u32(std::min<size_t>(std::strlen(v), kMaxTextLength)));
            break;
        case kInt:
        case kInt2:
            // atoi as the 32-bit devices the definitions are made for read
            // it: past the range is the nearest limit, where the wider long
            // here would be cut to a number of either sign.
            p->m_iValue = XmlNumber::StrToL32(v, std::strlen(v));
            break;
        case kFloat:
            p->m_fValue = f32(NumberText::AtoF(v));
            break;
        case kBool:
            // The match is exact, so "1", "TRUE" and an empty value all read as false.
            p->m_bValue = std::strcmp(v, "true") == 0;
            break;
    }
    return p;
}

// --- the source over a storage database

struct CDatabaseParameterSource::SRequest {
    // The number Query returns and Cancel looks for; 0 is kept for "not queued".
    u32 id = 0;
    std::mutex lock;  // held while a handler runs, so Cancel waits for it
    // Read and written under lock. Once it is set, no row or done handler starts.
    bool cancelled = false;
    Row row;
    Done done;
    // Weak, so a request that finishes after its source has gone finds no state and skips the
    // list.
    std::weak_ptr<SState> state;
    std::shared_ptr<SRequest> self;  // alive until the database is done with it

    bool OnRow(SqlStatement* s) {
        std::lock_guard<std::mutex> hold(lock);
        // The columns follow the order of the SELECT: name, type, value.
        if (!cancelled && row) row(s->GetText(0), s->GetInt(1), s->GetText(2));
        return true;
    }
    void OnDone(int result) {
        {
            // This scope ends before the list's lock is taken below, so the request's lock is not
            // held while waiting for the list.
            std::lock_guard<std::mutex> hold(lock);
            if (!cancelled && done) done(result);
            cancelled = true;
        }
        if (auto st = state.lock()) {
            std::lock_guard<std::mutex> hold(st->lock);
            st->live.erase(std::remove(st->live.begin(), st->live.end(), self), st->live.end());
        }
        // Dropping the member directly could destroy the request while its own method still runs.
        // The local takes over the reference and releases it last.
        std::shared_ptr<SRequest> keep = std::move(self);  // freed as this returns
    }
};

// Copies the list and frees its lock before taking each request's lock in turn, which waits for a
// handler already running. The database may still finish these requests later; they then call
// nothing and release themselves.
CDatabaseParameterSource::~CDatabaseParameterSource() {
    std::vector<std::shared_ptr<SRequest>> live;
    {
        std::lock_guard<std::mutex> hold(m_pState->lock);
        live = m_pState->live;
    }
    for (auto& r : live) {
        std::lock_guard<std::mutex> hold(r->lock);
        r->cancelled = true;
    }
}

bool CDatabaseParameterSource::IsInventoryReady() { return m_bReady && m_pDatabase && m_pDatabase->IsOpen(); }

u32 CDatabaseParameterSource::Query(const char* statement, Row row, Done done) {
    if (!m_pDatabase || !statement) return 0;
    auto r = std::make_shared<SRequest>();
    r->row = std::move(row);
    r->done = std::move(done);
    r->state = m_pState;
    // The callbacks below hold a bare pointer, so the request owns itself until OnDone, or the
    // failure path here, breaks the cycle.
    r->self = r;
    {
        std::lock_guard<std::mutex> hold(m_pState->lock);
        r->id = m_pState->next++;
        // When the counter wraps from 4294967295 to 0 it moves on to 1, so no request is numbered
        // 0.
        if (m_pState->next == 0) m_pState->next = 1;
        // Listed before it is queued, because the query may finish on the database's thread before
        // QueueQuery returns, and OnDone must find it to remove it.
        m_pState->live.push_back(r);
    }
    if (!m_pDatabase->QueueQuery(statement, SqlCallback(), SqlRowCallback(r.get(), &SRequest::OnRow),
                                 SqlDoneCallback(r.get(), &SRequest::OnDone))) {
        // OnDone will not come for a refused query, so both the list's reference and the request's
        // own are dropped here.
        std::lock_guard<std::mutex> hold(m_pState->lock);
        m_pState->live.erase(std::remove(m_pState->live.begin(), m_pState->live.end(), r), m_pState->live.end());
        r->self.reset();
        return 0;
    }
    // The local r keeps the record readable even if the query has already finished.
    return r->id;
}

// Silences the request without stopping the query: the database still runs it to the end, and
// OnDone then takes it off the list. It must not be called from that request's own handlers, since
// they run with its lock held and this would wait for it.
void CDatabaseParameterSource::Cancel(u32 request) {
    std::shared_ptr<SRequest> found;
    {
        std::lock_guard<std::mutex> hold(m_pState->lock);
        for (auto& r : m_pState->live)
            if (r->id == request) found = r;
    }
    if (!found) return;
    std::lock_guard<std::mutex> hold(found->lock);
    found->cancelled = true;
}

// --- the source over the game's inventory database

struct CInventoryParameterSource::SPending {
    // The request holds delegates to this record; the record outlives it.
    struct SHandlers final : CRefCounted {
        CInventoryParameterSource* owner = nullptr;
        SqlRequest* request = nullptr;  // held by the pending record
        u32 id = 0;
        Row row;
        Done done;
        u32 OnRow(SqlStatement* s) {
            if (row) row(s->GetText(0), s->GetInt(1), s->GetText(2));
            return 1;
        }
        void OnDone() {
            // Finished drops the pending record, which may hold the last other reference to this
            // object, so one is kept until the method returns.
            Pointer<SHandlers> keep(this);
            Done finished = std::move(done);
            // A statement that failed is a failed load, not an empty table.
            const int result = request ? request->GetResult() : 0;
            owner->Finished(id);
            // Called last, when the request is already off the list and no member is needed any
            // more.
            if (finished) finished(result);
        }
    };
    Pointer<SHandlers> handlers;
    Pointer<SqlRequest> request;
};

// Takes the whole list out under the lock and cancels with the lock free, since Finished takes the
// same lock.
CInventoryParameterSource::~CInventoryParameterSource() {
    std::vector<std::shared_ptr<SPending>> pending;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        pending.swap(m_aPending);
    }
    IInventory* inventory = InventoryCache::GetInventory();
    for (auto& p : pending)
        if (inventory) inventory->CancelRequest(p->request);
}

bool CInventoryParameterSource::IsInventoryReady() { return InventoryCache::IsInventoryReady(); }

u32 CInventoryParameterSource::Query(const char* statement, Row row, Done done) {
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory || !statement) return 0;
    auto pending = std::make_shared<SPending>();
    pending->handlers = Pointer<SPending::SHandlers>(new SPending::SHandlers());
    pending->handlers->owner = this;
    pending->handlers->row = std::move(row);
    pending->handlers->done = std::move(done);
    pending->request = Pointer<SqlRequest>(new SqlRequest());
    // Nothing is listed yet, so a statement that is refused needs no clean-up.
    if (!pending->request->SetText(statement)) return 0;
    SPending::SHandlers* h = pending->handlers.Get();
    h->request = pending->request.Get();
    pending->request->SetCallbacks(SqlRequest::Bind(), SqlRequest::Row(h, &SPending::SHandlers::OnRow),
                                   SqlRequest::Done(h, &SPending::SHandlers::OnDone));
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        h->id = m_uNext++;
        if (m_uNext == 0) m_uNext = 1;
        // Listed before submission, so that a completion can find the record whenever it comes.
        // The local pointer keeps h valid to the end of this method.
        m_aPending.push_back(pending);
    }
    Pointer<SqlRequest> submitted;
    inventory->SubmitRequest(submitted, pending->request);
    // An empty pointer means the inventory did not take the request, so its record is removed
    // again.
    if (!submitted) {
        Finished(h->id);
        return 0;
    }
    return h->id;
}

// The local reference keeps the record alive through CancelRequest, which is called without the
// lock. An unknown or finished number does nothing.
void CInventoryParameterSource::Cancel(u32 request) {
    std::shared_ptr<SPending> found;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        for (auto& p : m_aPending)
            if (p->handlers->id == request) found = p;
    }
    if (!found) return;
    if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequest(found->request);
    Finished(request);
}

// Removing a number that is already gone has no effect, so a completion and a Cancel may both come
// here for the same request.
void CInventoryParameterSource::Finished(u32 id) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_aPending.erase(std::remove_if(m_aPending.begin(), m_aPending.end(),
                                    [&](const std::shared_ptr<SPending>& p) { return p->handlers->id == id; }),
                     m_aPending.end());
}

// --- the store

CGameParameters::CGameParameters() = default;

// Events and database listeners are detached first so that no new handler call comes in, then the
// query is cancelled because its callbacks capture this object. m_uRequest stays set after a load
// has finished, so the source must still exist here even when nothing is under way.
CGameParameters::~CGameParameters() {
    UnsubscribeEvents();
    DetachDatabaseHandlers();
    if (m_pSource && m_uRequest) m_pSource->Cancel(m_uRequest);
    std::lock_guard<std::mutex> hold(m_tLock);
    m_aParameters.clear();
    m_aLoading.clear();
}

// A load under way is cancelled, and its LoadFinished will not run, so the loading flag is cleared
// here. m_bPending is still set, so a later Update loads from the new source. A load that has
// already finished is not repeated until the database closes and opens again.
void CGameParameters::SetSource(IGameParameterSource* source) {
    if (m_pSource && m_uRequest && source != m_pSource) {
        m_pSource->Cancel(m_uRequest);
        m_uRequest = 0;
        std::lock_guard<std::mutex> hold(m_tLock);
        m_bLoading = false;
    }
    m_pSource = source;
}

void CGameParameters::SubscribeEvents() {
    if (m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    events.Subscribe("EVENT_DATABASE_DOWNLOAD_MANAGER_INITIALISED",
                     EventDelegate(this, &CGameParameters::OnDownloadManagerInitialised));
    events.Subscribe("EVENT_QBTV_INVENTORY_UPDATED", EventDelegate(this, &CGameParameters::OnInventoryUpdated));
    m_bSubscribed = true;
}

void CGameParameters::UnsubscribeEvents() {
    if (!m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe("EVENT_DATABASE_DOWNLOAD_MANAGER_INITIALISED",
                       EventDelegate(this, &CGameParameters::OnDownloadManagerInitialised));
    events.Unsubscribe("EVENT_QBTV_INVENTORY_UPDATED", EventDelegate(this, &CGameParameters::OnInventoryUpdated));
    m_bSubscribed = false;
}

void CGameParameters::OnDownloadManagerInitialised(u32, u32, u32, uptr) {
    IChannelDatabaseFeature* feature = IChannelDatabaseFeature::Find();
    if (!feature) return;
    // The event may come more than once, but the listeners are added once. They are added before
    // m_tLock is taken, because both handlers take that lock themselves.
    if (!m_bDatabaseHandlers) {
        feature->AddOpenedListener(IChannelDatabaseFeature::OpenedListener(this, &CGameParameters::OnDatabaseOpened));
        feature->AddClosedListener(IChannelDatabaseFeature::ClosedListener(this, &CGameParameters::OnDatabaseClosed));
        m_bDatabaseHandlers = true;
    }
    std::lock_guard<std::mutex> hold(m_tLock);
    m_uReadiness |= kDownloadManagerReady;
}

void CGameParameters::DetachDatabaseHandlers() {
    if (!m_bDatabaseHandlers) return;
    m_bDatabaseHandlers = false;
    if (IChannelDatabaseFeature* feature = IChannelDatabaseFeature::Find()) {
        feature->RemoveOpenedListener(IChannelDatabaseFeature::OpenedListener(this, &CGameParameters::OnDatabaseOpened));
        feature->RemoveClosedListener(IChannelDatabaseFeature::ClosedListener(this, &CGameParameters::OnDatabaseClosed));
    }
}

void CGameParameters::OnInventoryUpdated(u32, u32, u32, uptr) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_uReadiness |= kInventoryUpdated;
}

void CGameParameters::OnDatabaseOpened(CDatabase*) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_uReadiness |= kDatabaseOpen;
}

// Turns readiness 15 into 3, arms the next load and notification, and makes any load under way
// stale by raising the count. The records in hand are kept.
void CGameParameters::OnDatabaseClosed() {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_uReadiness &= u16(~(kDatabaseOpen | kLoaded));
    m_bPending = true;
    ++m_uCloses;
}

// One cycle by numbers: at readiness 7 a load starts, LoadFinished makes it 15, and the next call
// clears m_bPending and notifies the listeners. A close makes it 3, and reopening makes it 7
// again, which loads anew. Listeners run without m_tLock, so they may call Find.
void CGameParameters::Update() {
    u16 readiness;
    bool loading;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        readiness = m_uReadiness;
        loading = m_bLoading;
    }
    if (m_bPending && (readiness & kAllReady) == kAllReady) {
        m_bPending = false;
        // A listener may add or remove listeners: walk a copy, calling each
        // one only while it is still listed (one removed may be gone).
        Listener listeners[kMaxListeners];
        const u32 count = m_uListenerCount;
        for (u32 i = 0; i < count; ++i) listeners[i] = m_aListeners[i];
        auto listed = [this](const Listener& l) {
            for (u32 k = 0; k < m_uListenerCount; ++k)
                if (m_aListeners[k] == l) return true;
            return false;
        };
        for (u32 i = 0; i < count; ++i)
            if (listed(listeners[i])) listeners[i](this);
    }
    const u16 needed = kDownloadManagerReady | kInventoryUpdated | kDatabaseOpen;
    if ((readiness & needed) == needed && !loading && m_bPending && m_pSource && m_pSource->IsInventoryReady()) {
        {
            // The records in hand stay in use until the new ones have all
            // arrived, and after a load that failed.
            std::lock_guard<std::mutex> hold(m_tLock);
            // Set before Load, because the completion that clears it may run on another thread
            // before Load returns.
            m_bLoading = true;
            m_aLoading.clear();
            m_uReadiness &= u16(~kLoaded);
        }
        Load();
    }
}

void CGameParameters::Load() {
    if (m_uRequest && m_pSource->IsInventoryReady()) m_pSource->Cancel(m_uRequest);
    m_uRequest = 0;
    u32 closes;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        closes = m_uCloses;
    }
    const u32 request = m_pSource->Query(
        kStatement,
        [this](const char* name, i32 type, const char* value) {
            std::lock_guard<std::mutex> hold(m_tLock);
            // Rows beyond the first 32 records are ignored, and a row with an unknown type code
            // takes up no place.
            if (m_aLoading.size() >= kMaxParameters) return;
            if (auto p = CGameParameter::Create(name, type, value, m_pHeap)) m_aLoading.push_back(std::move(p));
        },
        [this, closes](int result) { LoadFinished(result, closes); });
    if (!request) {
        Log::Print(1, "Game", "The game parameter query could not be queued\n");
        std::lock_guard<std::mutex> hold(m_tLock);
        // With the flag clear and m_bPending still set, the next Update tries again.
        m_bLoading = false;
        return;
    }
    m_uRequest = request;
}

void CGameParameters::LoadFinished(int result, u32 closes) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_bLoading = false;
    // kLoaded stays clear on this path and the close has set m_bPending, so reopening starts a
    // fresh load.
    if (closes != m_uCloses) {
        // Read from a database that has closed since: the store waits for
        // it to open again and reads that, not these rows.
        m_aLoading.clear();
        return;
    }
    // Set for a failed read as well: listeners are still notified, and the query is not repeated
    // until the database has closed and reopened.
    m_uReadiness |= kLoaded;
    if (result != 0) {
        Log::Print(1, "Game", "The game parameters could not be read (SQLite result %d): the previous %u stay\n",
                   result, u32(m_aParameters.size()));
        m_aLoading.clear();
        return;
    }
    // Holders of a replaced record keep it; the store lets go.
    m_aParameters.swap(m_aLoading);
    m_aLoading.clear();
    // An empty table counts as loaded but leaves this false, so a listener added later gets no
    // immediate call.
    m_bHasParameters = !m_aParameters.empty();
}

void CGameParameters::AddListener(const Listener& listener) {
    if (!listener.IsBound()) return;
    bool present = false;
    for (u32 i = 0; i < m_uListenerCount; ++i) present |= m_aListeners[i] == listener;
    // With 32 listeners held a new one is not stored, though it still gets the immediate call
    // below.
    if (!present && m_uListenerCount < kMaxListeners) m_aListeners[m_uListenerCount++] = listener;
    if (HasParameters()) listener(this);
}

void CGameParameters::RemoveListener(const Listener& listener) {
    for (u32 i = 0; i < m_uListenerCount; ++i) {
        if (!(m_aListeners[i] == listener)) continue;
        // Later listeners move down one place, which keeps the calling order and leaves no gap.
        for (u32 j = i + 1; j < m_uListenerCount; ++j) m_aListeners[j - 1] = m_aListeners[j];
        m_aListeners[--m_uListenerCount].Reset();
        return;
    }
}

std::shared_ptr<const CGameParameter> CGameParameters::Find(const char* name) const {
    std::lock_guard<std::mutex> hold(m_tLock);
    // Once a set of records is held, look-ups go on working through a close and a reload.
    if (!name || (!m_bHasParameters && (m_uReadiness & kAllReady) != kAllReady)) return nullptr;
    CFixedString<CGameParameter::kMaxNameLength + 1> cut;
    cut.Assign(name, u32(std::min<size_t>(std::strlen(name), CGameParameter::kMaxNameLength)));
    const u32 hash = HashDetail::Crc32Text(cut.c_str());
    // Only hashes are compared. If two rows share a name, the one that arrived first is returned.
    for (const auto& p : m_aParameters)
        if (p->GetNameHash() == hash) return p;
    return nullptr;
}

u32 CGameParameters::GetParameterCount() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return u32(m_aParameters.size());
}

bool CGameParameters::HasParameters() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return m_bHasParameters;
}

u16 CGameParameters::GetReadiness() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return m_uReadiness;
}

bool CGameParameters::IsLoading() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return m_bLoading;
}
