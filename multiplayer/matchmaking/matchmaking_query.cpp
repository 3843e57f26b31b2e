#include "multiplayer/matchmaking/matchmaking_query.h"

#include "core/log/log.h"
#include "core/memory/alloc_pool.h"
#include "core/string/string.h"
#include "online/corvent_core.h"
#include "online/sdk/services/lk_matchmaking.h"

#include <new>
#include <utility>

const RegistryTypeInfo CMatchMakingService::kKey{"MatchMakingRef_serviceTypeInfo"};

namespace {
// The result records are one array of 16: an id list longer than that must
// not let the task write past it.
u32 ResultCapacity(u32 count) { return count < kMaxMatchMakingResults ? count : kMaxMatchMakingResults; }
}  // namespace

// ---- query

CMatchMakingQuery::~CMatchMakingQuery() { m_task.Release(); }

bool CMatchMakingQuery::Start(lkMatchMaking& matchMaking) {
    if (m_task.Get()) return false;
    Reset();
    lkReference<lkRemoteTask> task;
    CreateTask(matchMaking, task);
    if (!task) return false;
    m_task.Release(task.get());
    // A request the SDK would not send is a task that never ends: refuse it
    // rather than report a search that will never answer.
    if (GetStatus() == RemoteTaskHandle::STATE_NONE) {
        m_task.Release();
        return false;
    }
    return true;
}

u32 CMatchMakingQuery::Update() {
    if (!m_task.Get()) return 0;
    u32 errorCode = 0;
    switch (m_task.GetState(errorCode)) {
    case RemoteTaskHandle::STATE_FAILED: {
        CFixedString<256> text;
        m_task.Describe(text);
        Log::Print(2, "MultiplayerSession", "CMatchMakingQuery::Update() - Query failed. Remote task: { %s }.\n",
                   text.c_str());
        m_listener->OnQueryFailed(m_queryId, &errorCode);
        m_task.Release();
        return 1;
    }
    case RemoteTaskHandle::STATE_SUCCEEDED:
        m_listener->OnQueryResults(m_queryId, this);
        m_task.Release();
        return 1;
    case RemoteTaskHandle::STATE_CANCELLED:
        // Cancelled elsewhere than Cancel: nobody is told.
        return 1;
    default:
        return 0;
    }
}

void CMatchMakingQuery::Cancel() {
    m_task.Cancel();
    m_listener->OnQueryCancelled(m_queryId);
}

u32 CMatchMakingQuery::GetStatus() const {
    u32 errorCode = 0;
    return m_task.GetState(errorCode);
}

u32 CMatchMakingQuery::GetNumResults() const {
    if (GetStatus() != RemoteTaskHandle::STATE_SUCCEEDED) return 0;
    // The server's count may exceed what the task had room for.
    const lkRemoteTask* task = m_task.Get();
    u32 n = task->getNumResults();
    if (n > task->getCapacity()) n = task->getCapacity();
    return n < kMaxMatchMakingResults ? n : kMaxMatchMakingResults;
}

bool CMatchMakingQuery::GetResult(u32 index, CSessionMatchMakingInfo& out) const {
    if (index >= GetNumResults()) return false;
    out = m_results[index];
    return true;
}

const CSessionMatchMakingInfo* CMatchMakingQuery::GetResults() const {
    return GetStatus() == RemoteTaskHandle::STATE_SUCCEEDED ? m_results : nullptr;
}

u32 CMatchMakingQuery::CopyResults(CMatchMakingResultList& out) const {
    out.Clear();
    const u32 n = GetNumResults();
    u32 copied = 0;
    for (u32 i = 0; i < n; ++i)
        if (out.PushBack(m_results[i])) ++copied;
    return copied;
}

void CMatchMakingQuery::Reset() { m_task.Cancel(); }

void CMatchMakingQueryByParams::CreateTask(lkMatchMaking& matchMaking, lkReference<lkRemoteTask>& task) {
    matchMaking.findSessions(task, GetQueryId(), kMaxMatchMakingResults, m_params, m_results);
}

void CMatchMakingQueryBySessionId::CreateTask(lkMatchMaking& matchMaking, lkReference<lkRemoteTask>& task) {
    if (m_count > kMaxMatchMakingResults) {
        Log::Print(1, "MultiplayerSession", "CMatchMakingQueryBySessionId: %u ids, only %u sessions come back\n",
                   m_count, kMaxMatchMakingResults);
    }
    // The SDK's capacity is the id count: send at most as many ids as there
    // are records to receive them.
    matchMaking.findSessionsByID(task, m_ids, ResultCapacity(m_count), m_results);
}

void CMatchMakingQueryByUser::CreateTask(lkMatchMaking& matchMaking, lkReference<lkRemoteTask>& task) {
    // Every user id goes; only as many sessions as there are records return.
    matchMaking.findSessionsForUsers(task, m_users, m_count, m_results, ResultCapacity(m_count));
}

// ---- service

CMatchMakingService::~CMatchMakingService() { DeleteQuery(); }

template <typename Q, typename... Args>
Q* CMatchMakingService::NewQuery(Args&&... args) {
    void* block = m_heap ? m_heap->Alloc(sizeof(Q), alignof(Q), 0, 0, "CMatchMakingQuery")
                         : ::operator new(sizeof(Q), std::align_val_t(alignof(Q)));
    if (!block) return nullptr;
    Q* query = new (block) Q(std::forward<Args>(args)...);
    m_query = query;
    return query;
}

void CMatchMakingService::DeleteQuery() {
    if (!m_query) return;
    CMatchMakingQuery* query = m_query;
    m_query = nullptr;
    const size_t alignment = alignof(CMatchMakingQueryByParams);
    query->~CMatchMakingQuery();
    if (m_heap)
        m_heap->Free(query, 0, 0, "CMatchMakingQuery");
    else
        ::operator delete(query, std::align_val_t(alignment));
}

bool CMatchMakingService::FindSessions(u32 queryId, const char* name, const CMatchMakingSearchParams& params,
                                       IMatchMakingQueryListener* listener) {
    if (!listener || IsQueryPending()) return false;
    DeleteQuery();
    CMatchMakingQuery* query = NewQuery<CMatchMakingQueryByParams>(queryId, params, listener);
    if (!query) return false;
    // Without the SDK object the query stays, task-less and silent, until
    // the next search replaces it.
    lkMatchMaking* matchMaking = GetMatchMakingService(name);
    return matchMaking && query->Start(*matchMaking);
}

bool CMatchMakingService::FindSessionsById(const lkSessionID* ids, u32 count, const char* name,
                                           IMatchMakingQueryListener* listener) {
    if (!listener || IsQueryPending()) return false;
    lkMatchMaking* matchMaking = GetMatchMakingService(name);
    if (!matchMaking) return false;
    DeleteQuery();
    CMatchMakingQuery* query = NewQuery<CMatchMakingQueryBySessionId>(ids, count, listener);
    return query && query->Start(*matchMaking);
}

bool CMatchMakingService::FindSessionById(const lkSessionID& id, const char* name,
                                          IMatchMakingQueryListener* listener) {
    // A pending search still reads the held id: leave it alone then.
    if (IsQueryPending()) return false;
    m_singleSessionId = id;
    return FindSessionsById(&m_singleSessionId, 1, name, listener);
}

bool CMatchMakingService::FindSessionsByUser(const u64* users, u32 count, const char* name,
                                             IMatchMakingQueryListener* listener) {
    if (!listener || IsQueryPending()) return false;
    lkMatchMaking* matchMaking = GetMatchMakingService(name);
    if (!matchMaking) return false;
    DeleteQuery();
    CMatchMakingQuery* query = NewQuery<CMatchMakingQueryByUser>(users, count, listener);
    return query && query->Start(*matchMaking);
}

bool CMatchMakingService::FindSessionsForUser(u64 user, const char* name, IMatchMakingQueryListener* listener) {
    if (IsQueryPending()) return false;
    m_singleUserId = user;
    return FindSessionsByUser(&m_singleUserId, 1, name, listener);
}

void CMatchMakingService::CancelQuery() {
    if (!m_query) return;
    // A search that never got a task was never started for its listener.
    if (m_query->GetStatus() != RemoteTaskHandle::STATE_NONE) m_query->Cancel();
    DeleteQuery();
}

bool CMatchMakingService::IsQueryPending() const {
    return m_query && m_query->GetStatus() == RemoteTaskHandle::STATE_PENDING;
}

u32 CMatchMakingService::UpdateQuery(f32) {
    if (!m_query) return 0;
    const u32 result = m_query->Update();
    if (result != 1) return result;
    DeleteQuery();
    return 0;
}
