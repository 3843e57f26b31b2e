/*
 * Keeps one join handler per session key and turns each keyed call into a lookup followed by a
 * call on that handler. Initialise makes the empty map, CreateSession fills it, Update drives the
 * handlers, and Shutdown destroys them together with the platform object they share. Leaving a
 * session does not remove its handler. A null or unknown key gives false, null or 0, so callers
 * need not check first.
 */
#include "multiplayer/session/session_controller.h"

#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/net/session/lk_session.h"

#include <new>

const RegistryTypeInfo CSessionController::kKey{"SessionControllerRef_serviceTypeInfo"};

namespace {
constexpr const char* kSite = "CSessionJoinHandler";

// A handler is made of SDK objects. A game whose online core has no heap
// for the SDK cannot make them (the SDK stops the program on a failed
// allocation), so it gets no handler: asked directly, the hook answers
// null instead.
bool SdkMemoryAvailable() {
    const lkAllocateHook allocate = lkMemory::getAllocateFunction();
    const lkDeallocateHook deallocate = lkMemory::getDeallocateFunction();
    void* probe = allocate ? allocate(16) : nullptr;
    if (!probe) return false;
    if (deallocate) deallocate(probe);
    return true;
}
}  // namespace

CSessionController::CSessionController(const SSessionDevice& device) : m_device(device) {}

CSessionController::~CSessionController() { Shutdown(); }

void CSessionController::Initialise(IAllocPool* heap) {
    // A repeated start keeps the first heap, because the handlers already made must go back to the
    // heap they came from.
    if (m_pHandlers) return;
    m_pHeap = heap;
    // The platform comes with the first handler: it is made of SDK memory,
    // which a game started without its online heap cannot give.
    m_pHandlers = std::make_unique<HandlerMap>();
}

void CSessionController::Update(f32 dt) {
    if (!m_pHandlers) return;
    for (auto& entry : *m_pHandlers) entry.second->Update(dt);
}

void CSessionController::DestroyHandlers() {
    if (!m_pHandlers) return;
    // Two passes: each handler is shut down while all the others still exist, and only then is the
    // first one destroyed.
    for (auto& entry : *m_pHandlers) entry.second->Shutdown();
    for (auto& entry : *m_pHandlers) {
        CSessionJoinHandler* handler = entry.second;
        // The handler was built by placement new, so destructor and release are separate steps.
        // The release must mirror CreateSession: the heap if there is one, otherwise the aligned
        // delete that pairs with the aligned new.
        handler->~CSessionJoinHandler();
        if (m_pHeap)
            m_pHeap->Free(handler, 0, 0, kSite);
        else
            ::operator delete(handler, std::align_val_t(alignof(CSessionJoinHandler)));
    }
    // The map holds plain pointers, which dangle by now; clearing it keeps Find from returning
    // them.
    m_pHandlers->clear();
}

void CSessionController::Shutdown() {
    // Handlers were given a raw pointer to the platform, so they must be gone before it is
    // released. A second Shutdown, such as the destructor's, finds no map and does nothing.
    DestroyHandlers();
    m_pHandlers.reset();
    m_pPlatform.reset();
}

CSessionJoinHandler* CSessionController::Find(const u32* key) const {
    if (!key || !m_pHandlers) return nullptr;
    auto it = m_pHandlers->find(*key);
    return it == m_pHandlers->end() ? nullptr : it->second;
}

bool CSessionController::IsValidSlotRequest(const u32* key, u32 openCapacity, u32 reservedCapacity) {
    // Added in 64 bits so that the sum cannot wrap: 4294967295 + 2 would come out as 1 in 32 bits
    // and pass, but here it is refused.
    const u64 places = u64(openCapacity) + reservedCapacity;
    // Accepts 1 to 12 places in total, and only for a key that already has a handler.
    return Find(key) && places > 0 && places < 13;
}

bool CSessionController::CreateSession(const u32* key) {
    // A key that is already taken is refused, not reused; EnsureSession is the call that accepts
    // both cases. The memory probe stands last, so it allocates only when all else is in order.
    if (!key || !m_pHandlers || Find(key) || !m_owner || !SdkMemoryAvailable()) return false;
    // Made once and shared by all handlers until Shutdown.
    if (!m_pPlatform) m_pPlatform = std::make_unique<CSessionPlatform_Corvent>(m_device.m_pNet);
    void* block = m_pHeap ? m_pHeap->Alloc(sizeof(CSessionJoinHandler), alignof(CSessionJoinHandler), 0, 0, kSite)
                          : ::operator new(sizeof(CSessionJoinHandler), std::align_val_t(alignof(CSessionJoinHandler)),
                                           std::nothrow);
    if (!block) return false;
    auto* handler = new (block) CSessionJoinHandler(*key, m_pPlatform.get(), m_owner, m_device);
    // If the insert is refused, nothing else would own the handler, so it is destroyed here the
    // same way DestroyHandlers does it.
    if (!m_pHandlers->emplace(*key, handler).second) {
        handler->~CSessionJoinHandler();
        if (m_pHeap)
            m_pHeap->Free(handler, 0, 0, kSite);
        else
            ::operator delete(handler, std::align_val_t(alignof(CSessionJoinHandler)));
        return false;
    }
    // Runs only once the map owns the handler, so a refused insert never has an initialised one to
    // undo.
    handler->Init(m_pHeap);
    return true;
}

bool CSessionController::EnsureSession(const u32* key) { return Find(key) || CreateSession(key); }

bool CSessionController::StartSession(const u32* key, const CFixedString<32>& matchmakingName,
                                      const CSessionMatchMakingInfo& info, const CFixedString<64>& sessionName,
                                      const SSessionSlotRequest& slots, i32 localUser) {
    CSessionJoinHandler* handler = Find(key);
    // Does not create a handler: CreateSession or EnsureSession must have succeeded for this key
    // before.
    return handler && handler->Start(matchmakingName.c_str(), info, sessionName.c_str(), slots, localUser);
}

bool CSessionController::LeaveSession(const u32* key) {
    CSessionJoinHandler* handler = Find(key);
    if (!handler) return false;
    // The handler stays in the map, so the key remains taken and can be given to StartSession
    // again without a new CreateSession.
    handler->Leave();
    return true;
}

void CSessionController::LeaveAllSessions() {
    if (!m_pHandlers) return;
    for (auto& entry : *m_pHandlers) entry.second->Leave();
}

bool CSessionController::SetSortValues(const u32* key, const f32 (&values)[4]) {
    CSessionJoinHandler* handler = Find(key);
    if (!handler) return false;
    handler->SetSortValues(values);
    return true;
}

bool CSessionController::IsEstablished(const u32* key) {
    const CSessionJoinHandler* handler = Find(key);
    // A handler may exist without an SDK session, hence the null check before its state is read.
    return handler && handler->GetSession() && handler->GetSession()->getState() == LK_SESSION_READY;
}

// The second lookup needs no null check, since IsEstablished is true only when the handler was
// found.
bool CSessionController::IsHost(const u32* key) { return IsEstablished(key) && Find(key)->IsHost(); }

bool CSessionController::IsReady(const u32* key) {
    const CSessionJoinHandler* handler = Find(key);
    // Ready here means that the handler is in its offline state; a session that is up and running
    // is what IsEstablished reports.
    return handler && handler->GetState() == ESESSIONSTATE_OFFLINE;
}

u32 CSessionController::GetSessionStatus(const u32* key) {
    const CSessionJoinHandler* handler = Find(key);
    // 0 covers an unknown key, a handler without a session and, through the default below, any SDK
    // state not listed. A normal join goes from 1 through 2, which spans all the connecting steps,
    // to 3.
    if (!handler || !handler->GetSession()) return 0;
    switch (handler->GetSession()->getState()) {
    case LK_SESSION_IDLE: return 1;
    case LK_SESSION_CONNECTING_HOST:
    case LK_SESSION_JOIN_REQUESTED:
    case LK_SESSION_CONNECTING_MEMBERS:
    case LK_SESSION_SYNCHRONISING: return 2;
    case LK_SESSION_READY: return 3;
    case LK_SESSION_HOST_UNREACHABLE:
    case LK_SESSION_MEMBER_UNREACHABLE: return 4;
    case LK_SESSION_LEFT: return 5;
    default: return 0;
    }
}

bool CSessionController::CopySessionProperties(const u32* key, CSessionMatchMakingInfo& out) {
    const CSessionJoinHandler* handler = Find(key);
    if (!handler) return false;
    out = handler->GetSessionInfo();
    return true;
}

const CSessionMatchMakingInfo* CSessionController::GetSessionProperties(const u32* key) {
    const CSessionJoinHandler* handler = Find(key);
    // Points at data reached through the handler, so it must not be kept past Shutdown;
    // CopySessionProperties gives a copy instead.
    return handler ? &handler->GetSessionInfo() : nullptr;
}

const SSessionClockSamples* CSessionController::GetClockSamples(const u32* key) {
    const CSessionJoinHandler* handler = Find(key);
    return handler ? &handler->GetClockSamples() : nullptr;
}

bool CSessionController::GetPublishedSessionId(const u32* key, u64& out) {
    const CSessionJoinHandler* handler = Find(key);
    // On failure out keeps its old value, so the caller must look at the answer first.
    if (!handler) return false;
    // The id's eight bytes, first byte lowest.
    const u8* bytes = handler->GetSessionID().getId().getBytes();
    out = 0;
    // Goes from the last byte down to the first, shifting the earlier ones up: bytes 1, 2 and then
    // zeros give 2 * 256 + 1 = 513. Testing before the decrement lets the unsigned index stop at 0
    // without wrapping.
    for (u32 i = lkSecurityId::kSize; i-- > 0;) out = (out << 8) | bytes[i];
    return true;
}

const char* CSessionController::GetSessionName(const u32* key) {
    const CSessionJoinHandler* handler = Find(key);
    return handler ? handler->GetSessionInfo().GetName() : nullptr;
}

bool CSessionController::FindPeer(const u32* key, SSessionPlayer& out) {
    const CSessionJoinHandler* handler = Find(key);
    return handler && handler->FindPeer(out);
}

bool CSessionController::CopyPeers(const u32* key, SessionPlayerList& out) {
    const CSessionJoinHandler* handler = Find(key);
    if (!handler) return false;
    // Replaces the caller's list with the handler's current peers; for an unknown key the list is
    // left as it was.
    SessionPlayers::Assign(out, handler->GetPeers());
    return true;
}

const SessionPlayerList* CSessionController::GetPeers(const u32* key) {
    const CSessionJoinHandler* handler = Find(key);
    return handler ? &handler->GetPeers() : nullptr;
}

bool CSessionController::GetHostPeer(const u32* key, SSessionPlayer& out) {
    const CSessionJoinHandler* handler = Find(key);
    return handler && handler->FindHostPeer(out);
}

bool CSessionController::SendToPeer(const u32* key, CSessionUserMessage& envelope, const SSessionPlayer& player,
                                    bool reliable) {
    CSessionJoinHandler* handler = Find(key);
    return handler && handler->SendToPeer(envelope, player, reliable);
}

u32 CSessionController::SendToPeers(const u32* key, CSessionUserMessage& envelope, const SessionPlayerList& players,
                                    bool reliable) {
    CSessionJoinHandler* handler = Find(key);
    // 0 is also the answer for an unknown key, so it does not tell a missing handler from a
    // handler that itself answered 0.
    return handler ? handler->SendToPeers(envelope, players, reliable) : 0;
}

u32 CSessionController::SendToAllPeers(const u32* key, CSessionUserMessage& envelope,
                                       const CCorventUserID* leaveOut, bool reliable) {
    CSessionJoinHandler* handler = Find(key);
    return handler ? handler->SendToAllPeers(envelope, leaveOut, reliable) : 0;
}
