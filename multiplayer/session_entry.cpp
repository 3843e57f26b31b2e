/*
 * Implements the matchmaking model of one session key and the entry that ties it to a match agent.
 * The agent reaches the model through the entry's context objects: it takes the pending request,
 * makes it the current one, asks for a query and stores what the search found. Its news comes back
 * through OnAgentNotification, which posts session events. The contexts hold references to the
 * model beside them, so an entry must stay at its address; Create and Destroy manage its memory.
 */
#include "multiplayer/session_entry.h"

#include "core/event/event_manager.h"
#include "core/memory/alloc_pool.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_notifications.h"

#include <new>

namespace {
constexpr const char* kSite = "MultiplayerSessionEntry";

// Not made by name: each context needs its model.
bool RegisterContexts() {
    RegisterType(CMultiplayerModel::CRequestContext::s_TypeInfo, "CMultiplayerModel::CRequestContext",
                 &multiplayer::CRequestContext::s_TypeInfo, 0, nullptr, &DeclareNoFields);
    RegisterType(CMultiplayerModel::CQueryContext::s_TypeInfo, "CMultiplayerModel::CQueryContext",
                 &multiplayer::CMatchMakingQueryContext::s_TypeInfo, 0, nullptr, &DeclareNoFields);
    RegisterType(CMultiplayerModel::CSessionContext::s_TypeInfo, "CMultiplayerModel::CSessionContext",
                 &multiplayer::CSessionContext::s_TypeInfo, 0, nullptr, &DeclareNoFields);
    RegisterType(CMultiplayerModel::CCancelContext::s_TypeInfo, "CMultiplayerModel::CCancelContext",
                 &multiplayer::CCancelContext::s_TypeInfo, 0, nullptr, &DeclareNoFields);
    return true;
}
}  // namespace

CTypeInfo CMultiplayerModel::CRequestContext::s_TypeInfo;
CTypeInfo CMultiplayerModel::CQueryContext::s_TypeInfo;
CTypeInfo CMultiplayerModel::CSessionContext::s_TypeInfo;
CTypeInfo CMultiplayerModel::CCancelContext::s_TypeInfo;
// Statics of one source file are initialised from top to bottom, so this line must stay below the
// type infos it registers.
static const bool s_registerModelContexts = RegisterContexts();

// ---- model

void CMultiplayerModel::SetPendingRequest(const MatchRequest& request) {
    m_tPending = request;
    m_bPending = 1;
}

void CMultiplayerModel::ClearPendingRequest() {
    // The data is reset along with the flag, so a later GetPendingRequest returns a default
    // request and not the old one.
    m_tPending = MatchRequest();
    m_bPending = 0;
}

void CMultiplayerModel::ResetCurrentRequest() {
    m_tCurrent = MatchRequest();
    m_bCurrent = 0;
}

void CMultiplayerModel::SetCurrentRequest(const MatchRequest& request) {
    // The context hands out the current request by reference, so the same object may come back;
    // then only the flag needs setting.
    if (&request != &m_tCurrent) m_tCurrent = request;
    m_bCurrent = 1;
}

bool CMultiplayerModel::BuildQuery(CFixedString<32>& name, u32& queryId, CMatchMakingSearchParams& query) {
    const MatchMakingQueryGenerator* generator = MultiplayerRegistry::Feature<MatchMakingQueryGenerator>();
    if (!generator) return false;
    i32 algorithm = 0;
    if (!generator->BuildQuery(query, algorithm, name)) return false;
    // Written only after success, so a failed build leaves the caller's id unchanged.
    queryId = u32(algorithm);
    return true;
}

void CMultiplayerModel::StoreResults(const CMatchMakingResultList& results) {
    if (&results != &m_results) m_results = results;
}

bool CMultiplayerModel::FilterResults(CMatchMakingResultList& out, const CMatchMakingResultList& in) {
    // The same list may be passed as both arguments and is then filtered in place. Without a
    // generator, out is the unfiltered copy.
    if (&out != &in) out = in;
    if (const MatchMakingQueryGenerator* generator = MultiplayerRegistry::Feature<MatchMakingQueryGenerator>())
        generator->FilterResults(out);
    return true;
}

void CMultiplayerModel::Cancel() {
    if (m_cancel) m_cancel();
}

// ---- entry

MultiplayerSessionEntry::MultiplayerSessionEntry(IAllocPool* heap, u32 key)
    : m_pHeap(heap),
      m_model(key),
      m_requestContext(m_model),
      m_queryContext(m_model),
      m_sessionContext(m_model),
      m_cancelContext(m_model),
      m_agent(heap, &m_requestContext, &m_queryContext, &m_sessionContext, &m_cancelContext) {}

void MultiplayerSessionEntry::OnAgentNotification(u32 code) {
    const char* event = nullptr;
    switch (code) {
    case multiplayer::CAsyncMatchAgent_GameType::kOwnerConnected:
        event = MultiplayerSessionEvents::kConnected;
        break;
    case multiplayer::CAsyncMatchAgent_GameType::kOwnerEnded:
        event = MultiplayerSessionEvents::kDisconnected;
        break;
    case multiplayer::CAsyncMatchAgent_GameType::kOwnerFailed:
        event = MultiplayerSessionEvents::kFailed;
        break;
    default:
        // Codes without an event end here, so event is never null at the post below.
        return;
    }
    CMultiplayerEventDataSession session;
    session.m_uSessionKey = *m_model.GetSessionKey();
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&session, SessionEvents::kArgSession));
}

void MultiplayerSessionEntry::StartAgent() {
    // Set before the first Tick, so that news from that very tick already reaches the entry.
    m_agent.SetOwnerDelegate(
        multiplayer::CAsyncMatchAgent_GameType::OwnerDelegate(this, &MultiplayerSessionEntry::OnAgentNotification));
    m_agent.Tick();
}

// The entry remembers the heap it came from, null included, because Destroy chooses the matching
// way to free it. Both allocations use the type's own alignment.
MultiplayerSessionEntry* MultiplayerSessionEntry::Create(IAllocPool* heap, u32 key) {
    void* block = heap ? heap->Alloc(sizeof(MultiplayerSessionEntry), alignof(MultiplayerSessionEntry), 0, 0, kSite)
                       : ::operator new(sizeof(MultiplayerSessionEntry),
                                        std::align_val_t(alignof(MultiplayerSessionEntry)), std::nothrow);
    return block ? new (block) MultiplayerSessionEntry(heap, key) : nullptr;
}

void MultiplayerSessionEntry::Destroy(MultiplayerSessionEntry* entry) {
    if (!entry) return;
    // Read before the destructor runs, since the member may not be used afterwards.
    IAllocPool* heap = entry->m_pHeap;
    entry->~MultiplayerSessionEntry();
    if (heap)
        heap->Free(entry, 0, 0, kSite);
    else
        ::operator delete(entry, std::align_val_t(alignof(MultiplayerSessionEntry)));
}
