/*
 * Turns a participant's asset id, received by event, into a request for the HUD to show that
 * participant's guitar. OnParticipantAssetIdReady matches the id to a player and
 * AddParticipantRequest queues it; Update then starts the head of the queue through the installed
 * IHighwayItemQuery. The query's completion lands in OnItemRequestDone, which posts the HUD event
 * and sets m_bDone, and a later Update retires the request. Events arrive only between OnActivate
 * and OnDeactivate, while the queue moves only as Update is called.
 */
#include "game/rules/customisation_loader.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/rules/inventory.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/session/players.h"

#include <atomic>

// The play-and-flow unit registers the gameponent (game/types/play_flow_unit.cpp).

namespace {

// A plain pointer without ownership: whoever installs a query must keep it alive until it is
// replaced or removed with Install(nullptr).
std::atomic<IHighwayItemQuery*> g_highwayQuery{nullptr};

// The position of the player index in the guitar role's index list, -1
// when it is not listed.
i32 ListPositionOf(const CGamePlayers& players, i32 playerIndex) {
    // The list holds player indices, so position and index can differ: with the list {2, 0},
    // player 0 is at position 1 and player 1 gives -1.
    const PodArray<u32>& list = players.GetRoleList(kRoleGuitar);
    for (u32 k = 0; k < list.Count(); ++k)
        if (i32(list[k]) == playerIndex) return i32(k);
    return -1;
}

// A remote participant's online id: neither the player record's "none" (0)
// nor the invalid id.
bool IsValidOnlineId(u64 id) { return id != 0 && id != UserID::kInvalid; }

}  // namespace

IHighwayItemQuery* IHighwayItemQuery::Get() { return g_highwayQuery.load(); }
void IHighwayItemQuery::Install(IHighwayItemQuery* query) { g_highwayQuery.store(query); }

// ------------------------------------------------------------ the request

CCustomisationParticipantRequest::CCustomisationParticipantRequest(u32 assetId, u32 playerIndex, i32 listPosition)
    : m_uAssetId(assetId), m_uPlayerIndex(playerIndex), m_iListPosition(listPosition) {
    // The item request is counted separately because a query may hold it longer than this object
    // lives. The completion bound next carries a bare this, which is why the destructor has to
    // unbind it.
    m_pItemRequest = new CHighwayItemRequest();
    m_pItemRequest->m_onDone = CHighwayItemRequest::Completion(this, &CCustomisationParticipantRequest::OnItemRequestDone);
}

CCustomisationParticipantRequest::~CCustomisationParticipantRequest() {
    // A query still holding the item request must not call back into a
    // request that is gone.
    if (m_pItemRequest) m_pItemRequest->m_onDone = CHighwayItemRequest::Completion();
}

// May run inside Query itself or later, depending on when the query completes the item. The event
// data lives on this function's stack, so its address is good only until the function returns.
void CCustomisationParticipantRequest::OnItemRequestDone(CHighwayItemRequest* item) {
    if (item && item->m_bFound && EventManager::Instance().IsInitialised()) {
        CEventDataCustomGuitar e;
        e.m_iPlayerIndex = i32(m_uPlayerIndex);
        e.m_pPlayer = nullptr;
        e.m_iGuitarIndex = m_iListPosition;
        e.m_pszGuitarName.Assign(item->m_szPath.c_str());
        e.m_iGuitarID = item->m_iId;
        e.m_bEquipped = false;
        e.m_tContent = item->m_content;
        EventManager::Instance().Post(CEventName(CGameponentQBTVCustomisationLoader::kCustomGuitarRequested),
                                      SEventArg::Payload(&e, kEventArgPayload));
    }
    // Set for a missing item too: Update retires the head by this flag alone, and without it one
    // item not found would block the requests behind it.
    m_bDone = true;
}

// ------------------------------------------------------------- the loader

CGameponentQBTVCustomisationLoader::CGameponentQBTVCustomisationLoader() : m_pAvatar(new CGameponentZeruzevuraData()) {}

// Listening ends first, so that no event can queue a request while the members are being taken
// down.
CGameponentQBTVCustomisationLoader::~CGameponentQBTVCustomisationLoader() {
    Listen(false);
    m_InventoryCallback.Unbind();
    for (Pointer<CCustomisationParticipantRequest>& p : m_aPending) p.Reset();
    m_uPendingCount = 0;
    delete m_pAvatar;
    m_pAvatar = nullptr;
}

u32 CGameponentQBTVCustomisationLoader::Initialise(IAllocPool* heap) {
    const u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result != 0) return result;
    return m_pInput->Add(m_pAvatar);
}

// Repeated calls with the same value do nothing, so OnDeactivate followed by the destructor
// unsubscribes once. With the event manager down the flag stays as it was, and a later call can
// still do the work.
void CGameponentQBTVCustomisationLoader::Listen(bool on) {
    EventManager& events = EventManager::Instance();
    if (on == m_bListening || !events.IsInitialised()) return;
    const EventDelegate ready(this, &CGameponentQBTVCustomisationLoader::OnParticipantAssetIdReady);
    const EventDelegate rival(this, &CGameponentQBTVCustomisationLoader::OnRivalsPlayerActivated);
    if (on) {
        events.Subscribe(kAssetIdReady, ready);
        events.Subscribe(kRivalsPlayerActivated, rival);
    } else {
        events.Unsubscribe(kAssetIdReady, ready);
        events.Unsubscribe(kRivalsPlayerActivated, rival);
    }
    m_bListening = on;
}

void CGameponentQBTVCustomisationLoader::OnActivate() {
    Listen(true);
    // The players already present have no asset id yet: this queues nothing.
    if (const CGamePlayers* players = CGamePlayers::Get())
        for (i32 slot = players->First(); slot >= 0 && slot < CGamePlayers::kEnd; slot = players->Next(slot))
            if (const CPlayer* p = players->GetPlayerChecked(slot)) AddParticipantRequest(*p, u32(-1));
}

void CGameponentQBTVCustomisationLoader::OnDeactivate() { Listen(false); }

void CGameponentQBTVCustomisationLoader::OnRivalsPlayerActivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    const CPlayer* player = e ? ResolveHandle(*e) : nullptr;
    // The rival's asset id comes with its own event.
    if (player) AddParticipantRequest(*player, u32(-1));
}

void CGameponentQBTVCustomisationLoader::OnParticipantAssetIdReady(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataCustomisationParticipantAssetIDReady>(kind, payload);
    // The unsigned cast refuses negative kinds as well: -1 becomes 4294967295, which is above
    // kParticipantRequests. Only kinds 0 and 1 go further, and only with an asset id other than 0
    // and -1.
    if (!e || e->m_uAssetID == 0 || e->m_uAssetID == u32(-1) || u32(e->m_iValue) > kParticipantRequests) return;
    const CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    const CPlayer* match = nullptr;
    for (i32 slot = players->First(); slot >= 0 && slot < CGamePlayers::kEnd && !match; slot = players->Next(slot)) {
        const CPlayer* p = players->GetPlayerChecked(slot);
        if (!p) continue;
        const i32 index = p->GetPlayerIndex();
        // Only the first two listed players take part.
        if (ListPositionOf(*players, index) > 1) continue;
        // The event names its participant in one of two ways. With m_iSlot 2 it means the player
        // at index 0 whose user id is 2; with m_iSlot -1 it means a player at another index, found
        // by online id.
        const bool local = index == 0 && e->m_iSlot != -1 && u32(e->m_iSlot) == p->GetUserID();
        const u64 online = p->CopyUserID();
        const bool remote = index != 0 && e->m_iSlot == -1 && IsValidOnlineId(online) && e->m_tUserID.Get() == online;
        if (local || remote) match = p;
    }
    if (!match) return;
    if (u32(e->m_iValue) == kLoadAsset) {
        AddParticipantRequest(*match, e->m_uAssetID);
        return;
    }
    // The other kind loads nothing here: it is answered with an event that carries the matched
    // player's ids and the same asset id.
    CEventDataCustomisationParticipantRequested requested;
    requested.m_iSlot = i32(match->GetUserID());
    requested.m_tUserID = UserID(match->CopyUserID());
    requested.m_iValue = i32(kParticipantRequests);
    requested.m_uAssetID = e->m_uAssetID;
    EventManager::Instance().Post(CEventName(kParticipantRequested), SEventArg::Payload(&requested, kEventArgPayload));
}

// A full queue refuses the newcomer and keeps those waiting: with three pending, a fourth call
// returns false and changes nothing. A player missing from the role list gets position -1, for
// which Update does not wait on the HUD.
bool CGameponentQBTVCustomisationLoader::AddParticipantRequest(const CPlayer& player, u32 assetId) {
    if (!player.HasRole(kRoleGuitar) || assetId == u32(-1) || m_uPendingCount >= kMaxPending) return false;
    const CGamePlayers* players = CGamePlayers::Get();
    const i32 index = player.GetPlayerIndex();
    const i32 position = players ? ListPositionOf(*players, index) : -1;
    m_aPending[m_uPendingCount++] = new CCustomisationParticipantRequest(assetId, u32(index), position);
    return true;
}

// Each call takes at most one step, starting the head or retiring it. A query that completes at
// once therefore still leaves its request in the queue until a later call.
u32 CGameponentQBTVCustomisationLoader::Update(f32 frameTime) {
    CGameModeGameponentBase::Update(frameTime);
    if (m_uPendingCount == 0) return 0;
    // A counted copy, not a reference to the slot: it keeps the request alive through its own
    // completion and while the slots are shifted below.
    const Pointer<CCustomisationParticipantRequest> first = m_aPending[0];
    if (!first->m_bStarted && InventoryCache::IsInventoryReady()) {
        // The HUD still holding the position's first archive: wait.
        const bool loaded = first->m_iListPosition >= 0 && HUDAccess::IsArchiveLoaded(0, u32(first->m_iListPosition));
        if (!loaded) {
            first->m_bStarted = true;
            // Without a query the item cannot be found: the request ends
            // as not found rather than holding up those behind it.
            if (IHighwayItemQuery* query = IHighwayItemQuery::Get())
                query->Query(first->m_pItemRequest, first->m_uAssetId);
            else
                first->m_pItemRequest->Complete();
        }
    } else if (first->m_bDone) {
        // Moves the rest down to keep arrival order. A, B, C becomes B, C, C with the count at 3;
        // the Reset then drops the doubled C and leaves a count of 2.
        for (u32 i = 0; i + 1 < m_uPendingCount; ++i) m_aPending[i] = m_aPending[i + 1];
        m_aPending[--m_uPendingCount].Reset();
    }
    return 0;
}
