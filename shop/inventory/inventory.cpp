/*
 * Tracks which shop items players have enabled, keeps the play-token balance and the party pass,
 * and turns consumptions and vanta-power choices into SQL requests on the store. Enabled items
 * live in two packed arrays: the current ones, and those disabled without a successor. Requests
 * are asynchronous: a method queues its ids under the store lock and submits a statement, whose
 * bind callback later takes the oldest ids off the queue. Initialise must come before token and
 * pass deliveries, since it installs their delegates; Shutdown drops the subscriptions, and the
 * destructor runs it too.
 */
#include "shop/inventory/inventory.h"

#include "core/thread/lock.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "shop/guitar_modifier_settings.h"
#include "shop/inventory/inventory_store.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace/requests.h"
#include "storage/sql/sql_statement.h"

#include <algorithm>

namespace {
constexpr u32 kPlayers = SVantaPowerQueries::kPlayers;

void Post(const char* name, IObject* payload, u32 kind = kEventArgPayload2) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    if (payload)
        events.Post(CEventName(name), SEventArg::Payload(payload, kind));
    else
        events.Post(CEventName(name), EventArgNone);
}

// Removes entry i of a packed array, closing the gap.
void RemoveAt(SEnabledItem* items, u32& count, u32 i) {
    // Order is kept: removing entry 1 of A, B, C moves C to slot 1, and the vacated slot 2 is
    // reset so that it holds on to no content. Pointers into the array may then name a different
    // entry.
    for (u32 k = i + 1; k < count; ++k) items[k - 1] = items[k];
    --count;
    items[count] = SEnabledItem();
}
}  // namespace

CInventory::CInventory() : m_pStore(std::make_unique<CInventoryStore>()) {
    m_tPlayPass.SetItemQuery(CPlayPass::ItemQuery(this, &CInventory::PushItemQuery));
}

CInventory::~CInventory() {
    Shutdown();
    // The callbacks are bound to this object, so its requests are reset while the store and its
    // lock still exist.
    for (Pointer<SqlRequest>& r : m_aOwnRequests) r->Reset();
    m_aOwnRequests.clear();
    m_pStore.reset();
}

bool CInventory::SubmitOwn(const Pointer<SqlRequest>& request) {
    // Handles that have finished or been released are dropped first, so the list keeps to what the
    // destructor may still have to reset.
    m_aOwnRequests.erase(std::remove_if(m_aOwnRequests.begin(), m_aOwnRequests.end(),
                                        [](const Pointer<SqlRequest>& r) {
                                            return r->GetState() == SqlRequest::kStateFinished ||
                                                   r->GetState() == SqlRequest::kStateRelease;
                                        }),
                         m_aOwnRequests.end());
    Pointer<SqlRequest> handle;
    m_pStore->SubmitRequest(handle, request);
    if (!handle) return false;
    m_aOwnRequests.push_back(handle);
    return true;
}

void CInventory::SetState(u32 state) {
    // A table reset that is due is kept for after the announcement, as a
    // caching start during an announcement keeps it: the new download must
    // not be written over the old rows.
    const bool resetDue = m_pStore->GetState() == CInventoryStore::STATE_RESET;
    m_pStore->SetState(state);
    if (resetDue && state != CInventoryStore::STATE_RESET) m_pStore->DeferReset();
}

bool CInventory::Initialise() {
    {
        CShopTelemetryContext context(kSessionName, "");
        m_tPlayTokens.Register(kPlayTokensName, context.GetId());
        m_tPlayTokens.Set(SAwardValue::Of(i32(0)));
    }
    // The receivers are set before Open, so that whatever the store delivers from then on has
    // somewhere to go. Play tokens end in m_tPlayTokens, the party pass in m_tPlayPass.
    m_pStore->SetPlayTokensDelegate(CInventoryStore::PlayTokensDelegate(this, &CInventory::SetPlayTokens));
    m_pStore->SetPartyPassDelegate(CInventoryStore::PartyPassDelegate(&m_tPlayPass, &CPlayPass::SetEndTime));
    m_pStore->SetSpecialItemHandlers(CInventoryStore::SpecialItemDelegate(this, &CInventory::ReceivePlayTokens),
                                     CInventoryStore::SpecialItemDelegate(this, &CInventory::ReceivePartyPass));
    m_pStore->SetState(CInventoryStore::STATE_WAIT_IDLE);
    const bool opened = m_pStore->Open();
    Subscribe(true);
    // The settings follow the announcements once, for the inventory and the
    // channel leaderboard alike.
    if (!GuitarModifierSettings::IsInstalled()) m_bInstalledModifiers = GuitarModifierSettings::Install(true);
    return opened;
}

void CInventory::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // m_bSubscribed makes a repeated call do nothing, which matters because Shutdown can run
    // twice, once by a direct call and once from the destructor.
    if (!events.IsInitialised() || on == m_bSubscribed) return;
    m_bSubscribed = on;
    const EventDelegate acquired(this, &CInventory::OnItemAcquired);
    const EventDelegate deactivated(this, &CInventory::OnPlayerDeactivated);
    const EventDelegate entered(this, &CInventory::OnFrontEndEntered);
    if (on) {
        events.Subscribe(kItemAcquired, acquired);
        events.Subscribe(kPlayerDeactivated, deactivated);
        events.Subscribe(kFrontEndEntered, entered);
    } else {
        events.Unsubscribe(kFrontEndEntered, entered);
        events.Unsubscribe(kPlayerDeactivated, deactivated);
        events.Unsubscribe(kItemAcquired, acquired);
    }
}

void CInventory::Shutdown() {
    Subscribe(false);
    // Set when this inventory did the installing; settings that were already installed before
    // Initialise are left running.
    if (m_bInstalledModifiers) {
        GuitarModifierSettings::Install(false);
        m_bInstalledModifiers = false;
    }
    m_pStore->Unsubscribe();
    m_pStore->ClearChanges();
    m_tPlayTokens.Unregister();
    while (m_uEnabled) RemoveAt(m_aEnabled, m_uEnabled, m_uEnabled - 1);
    while (m_uPrevious) RemoveAt(m_aPrevious, m_uPrevious, m_uPrevious - 1);
}

void CInventory::Update(f32 dt) {
    m_pStore->Update(dt);
    m_tPlayPass.Update();
}

void CInventory::SetRequestQueue(CQbtvMarketPlaceRequestQueue* queue) { m_pQueue = queue; }

// ---- play tokens and the party pass ----------------------------------------

void CInventory::StorePlayTokens(i32 value) { m_tPlayTokens.Set(SAwardValue::Of(value)); }

void CInventory::SetPlayTokens(u32 count) { StorePlayTokens(i32(count)); }

u32 CInventory::GetPlayTokens() const { return u32(m_tPlayTokens.GetI32()); }

void CInventory::ReceivePlayTokens(const SInventoryChange& change) {
    const u32 quantity = change.tItem.m_uQuantity;
    if (change.uAddFlag == 1) {
        // The quantity is the new total, so the gain is its difference from the balance held: 12
        // with 9 held announces 3, and 5 with 9 held announces 0 instead of wrapping. Before the
        // inventory is ready the old balance counts as 0. This must precede the delegate call
        // below, which overwrites the balance.
        const u32 current = InventoryCache::IsInventoryReady() ? GetPlayTokens() : 0;
        CEventDataInventoryItemAcquired acquired;
        acquired.m_szName.Assign("STR_PLAY_TOKENS");
        acquired.m_szDescription.Assign("STR_PLAY_TOKENS");
        acquired.m_iItemId = kPlayTokensItemId;
        acquired.m_uQuantity = quantity;
        acquired.m_uAmountAcquired = quantity > current ? quantity - current : 0;
        acquired.m_iItemType = ESHOPITEM_PLAYTOKENS_PACK;
        acquired.m_iExpireTime = 0;
        acquired.m_uSource = change.uSource;
        Post(kItemAcquired, &acquired);
    }
    if (const auto& d = m_pStore->GetPlayTokensDelegate()) d(quantity);
    Post(kBankBalanceUpdated, nullptr);
}

void CInventory::ReceivePartyPass(const SInventoryChange& change) {
    const i64 expireMs = change.tItem.m_tExpireTime.GetMs();
    if (const auto& d = m_pStore->GetPartyPassDelegate()) d(expireMs);
    SInventoryChange row = change;
    row.uAddFlag = 0;
    m_pStore->AddChange(row);
    if (change.uAddFlag != 1) return;
    CScopedLock hold(m_pStore->GetStoreLock());
    CEventDataInventoryItemAcquired acquired;
    acquired.m_szName.Assign("STR_PARTY_PASS_NAME");
    acquired.m_szDescription.Assign("STR_PARTY_PASS_DESC");
    acquired.m_iItemId = kPartyPassItemId;
    acquired.m_uQuantity = change.tItem.m_uQuantity;
    acquired.m_uAmountAcquired = 0;
    acquired.m_iItemType = ESHOPITEM_PLAYPASS;
    acquired.m_iExpireTime = expireMs;
    acquired.m_uSource = change.uSource;
    Post(kItemAcquired, &acquired);
}

void CInventory::ConsumePlayTokens(const SMarketplaceRequestItem& consumed) {
    if (m_tPlayTokens.IsRegistered()) {
        // Signed 64-bit arithmetic lets the result go below zero and be caught: 3 tokens less 5 is
        // -2, stored as 0.
        const i64 left = i64(GetPlayTokens()) - i64(consumed.m_uQuantity);
        StorePlayTokens(left < 0 ? 0 : i32(left));
    }
    Post(kBankBalanceUpdated, nullptr);
}

// ---- consumption -----------------------------------------------------------

void CInventory::ConsumeItem(i32 shopItemId) {
    // The count in memory drops at once, ahead of the database. The first entry with this id is
    // taken, whichever player it belongs to, and a count of 0 stays 0 rather than wrapping.
    for (u32 i = 0; i < m_uEnabled; ++i) {
        if (m_aEnabled[i].m_iItemId != shopItemId) continue;
        if (m_aEnabled[i].m_uCount) --m_aEnabled[i].m_uCount;
        break;
    }
    {
        CScopedLock hold(m_pStore->GetStoreLock());
        // Queued before the request is submitted, because ConsumeBind may run as soon as the store
        // has it.
        m_aConsumeQueue.push_back(shopItemId);
    }
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(InventoryStatementTable::Find(InventoryStatementTable::CONSUME_ONE));
    request->SetCallbacks(SqlRequest::Bind(this, &CInventory::ConsumeBind), SqlRequest::Row(), SqlRequest::Done());
    if (!SubmitOwn(request)) {
        // Refused (the table is full): its id must not pair with the next
        // consumption's statement.
        CScopedLock hold(m_pStore->GetStoreLock());
        // The search runs from the back because earlier equal ids belong to statements already
        // accepted. With 7, 4, 7 queued and the last 7 refused, it stops on index 2; base() of a
        // reverse iterator lies one past its element, so next(it).base() is index 2 again, in the
        // forward form that erase needs.
        auto it = std::find(m_aConsumeQueue.rbegin(), m_aConsumeQueue.rend(), shopItemId);
        if (it != m_aConsumeQueue.rend()) m_aConsumeQueue.erase(std::next(it).base());
    }
}

void CInventory::ConsumeItemRecord(const SMarketplaceRequestItem& consumed) { ConsumeItem(i32(consumed.m_uId)); }

void CInventory::ConsumeBind(SqlStatement* statement) {
    CScopedLock hold(m_pStore->GetStoreLock());
    if (m_aConsumeQueue.empty()) return;
    const i32 id = m_aConsumeQueue.front();
    m_aConsumeQueue.erase(m_aConsumeQueue.begin());
    statement->BindInt(statement->GetParameterIndex("@itemId"), id);
}

u32 CInventory::GetConsumeQueueLength() {
    CScopedLock hold(m_pStore->GetStoreLock());
    return u32(m_aConsumeQueue.size());
}

// ---- enabling --------------------------------------------------------------

void CInventory::DisableItemType(i32 shopItemType, i32 playerIndex) {
    // At most one entry matches, as EnableItem clears a type and player before adding. It moves to
    // m_aPrevious, where FindItemOfType can still find it; with that array full it is simply
    // forgotten.
    for (u32 i = 0; i < m_uEnabled; ++i) {
        if (m_aEnabled[i].m_iItemType != shopItemType || m_aEnabled[i].m_iPlayer != playerIndex) continue;
        if (m_uPrevious < kMaxEnabled) m_aPrevious[m_uPrevious++] = m_aEnabled[i];
        RemoveAt(m_aEnabled, m_uEnabled, i);
        return;
    }
}

void CInventory::EnableItem(const CSqlShopItemBase& item, i32 playerIndex, bool leaveConsumableClear) {
    i32 type = item.GetShopItemType();
    // A pack is filed under the plain power type, so enabling one replaces the power the player
    // already has on instead of standing beside it.
    if (type == ESHOPITEM_VANTAPOWERPACK) type = ESHOPITEM_VANTAPOWER;
    DisableItemType(type, playerIndex);

    SEnabledItem entry;
    entry.m_iPlayer = playerIndex;
    entry.m_iItemId = item.GetShopItemId();
    entry.m_uCount = u32(item.GetQuantity());
    entry.m_iItemType = type;
    entry.m_bHasCount = leaveConsumableClear ? false : item.IsConsumable();
    entry.m_uRequest = u32(item.GetDataAssetRevision());
    entry.m_content = item.GetContent();

    // DisableItemType may just have parked the replaced item here, or an earlier disable did; it
    // is dropped, since the new entry succeeds it. Without this, a type and player could appear in
    // both arrays.
    for (u32 i = 0; i < m_uPrevious; ++i) {
        if (m_aPrevious[i].m_iItemType == type && m_aPrevious[i].m_iPlayer == playerIndex) {
            RemoveAt(m_aPrevious, m_uPrevious, i);
            break;
        }
    }
    const SEnabledItem* kept = nullptr;
    if (m_uEnabled < kMaxEnabled) {
        m_aEnabled[m_uEnabled] = entry;
        kept = &m_aEnabled[m_uEnabled++];
    } else {
        // With the array full the item is announced but not recorded, so FindEnabledItem will not
        // return it. A member holds it, not the local, so that the event's pointer stays valid
        // after this call.
        m_tLastAnnounced = entry;
        kept = &m_tLastAnnounced;
    }
    CEventDataInventoryItemEnabled enabled;
    enabled.m_iPlayerIndex = playerIndex;
    enabled.m_uItem = u32(entry.m_iItemId);
    enabled.m_pItem = kept;
    Post(kItemEnabled, &enabled);
}

const SEnabledItem* CInventory::FindEnabledItem(i32 shopItemId, i32 playerIndex) const {
    for (u32 i = 0; i < m_uEnabled; ++i)
        if (m_aEnabled[i].m_iItemId == shopItemId && m_aEnabled[i].m_iPlayer == playerIndex) return &m_aEnabled[i];
    return nullptr;
}

const SEnabledItem* CInventory::FindEnabledItemOfType(i32 shopItemType, i32 playerIndex) const {
    for (u32 i = 0; i < m_uEnabled; ++i)
        if (m_aEnabled[i].m_iItemType == shopItemType && m_aEnabled[i].m_iPlayer == playerIndex)
            return &m_aEnabled[i];
    return nullptr;
}

const SEnabledItem* CInventory::FindItemOfType(i32 shopItemType, i32 playerIndex) const {
    if (const SEnabledItem* enabled = FindEnabledItemOfType(shopItemType, playerIndex)) return enabled;
    for (u32 i = 0; i < m_uPrevious; ++i)
        if (m_aPrevious[i].m_iItemType == shopItemType && m_aPrevious[i].m_iPlayer == playerIndex)
            return &m_aPrevious[i];
    return nullptr;
}

bool CInventory::IsItemEnabled(const CSqlShopItemBase& item, i32 playerIndex) const {
    return FindEnabledItem(item.GetShopItemId(), playerIndex) != nullptr;
}

const SGuitarModifierSettings* CInventory::GetGuitarModifierSettings() const {
    u32 values[GuitarModifierSettings::kCount] = {};
    // While the settings are not being followed, the copy keeps the values it last held; the
    // returned pointer is never null.
    if (GuitarModifierSettings::GetGuitarModifierSettings(values))
        for (u32 k = 0; k < GuitarModifierSettings::kCount; ++k) m_tGuitarModifiers.m_auValues[k] = values[k];
    return &m_tGuitarModifiers;
}

// ---- events ----------------------------------------------------------------

void CInventory::OnItemAcquired(u32, u32 kind, u32, uptr payload) {
    const auto* acquired = PayloadAs<CEventDataInventoryItemAcquired>(kind, payload);
    if (!acquired || acquired->m_iItemId == -1) return;
    for (u32 i = 0; i < m_uEnabled; ++i) {
        if (m_aEnabled[i].m_iItemId != acquired->m_iItemId) continue;
        // The event's quantity is the total now owned, not the gain, so it replaces the count
        // instead of being added.
        m_aEnabled[i].m_uCount = acquired->m_uQuantity;
        return;
    }
}

void CInventory::OnPlayerDeactivated(u32, u32 kind, u32, uptr payload) {
    const auto* player = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!player || player->m_iPlayerIndex < 0 || player->m_iPlayerIndex >= i32(kPlayers)) return;
    // The power moves to m_aPrevious, where FindItemOfType can still return it. Clearing the query
    // record makes the next LoadDefaultVantaPower ask the database again.
    DisableItemType(ESHOPITEM_VANTAPOWER, player->m_iPlayerIndex);
    ResetVantaPower(u32(player->m_iPlayerIndex));
}

void CInventory::OnFrontEndEntered(u32, u32, u32, uptr) {
    // Unlike a player's deactivation, this leaves nothing to fall back on: both arrays are
    // emptied. Taking the last entry each time means nothing has to shift.
    for (u32 p = 0; p < kPlayers; ++p) ResetVantaPower(p);
    while (m_uEnabled) RemoveAt(m_aEnabled, m_uEnabled, m_uEnabled - 1);
    while (m_uPrevious) RemoveAt(m_aPrevious, m_uPrevious, m_uPrevious - 1);
}

// ---- purchases -------------------------------------------------------------

void CInventory::PushItemQuery(i32 shopItemId, u32 argument) {
    if (!m_pQueue) return;
    const u32 ids[1] = {u32(shopItemId)};
    m_pQueue->Push(new CMarketplaceInventoryItemsRequest(0, ids, 1, u16(argument), m_pQueue->GetRequestTimeout(),
                                                         m_pQueue->GetTicks()));
}

void CInventory::OnPurchaseFinished(const SMarketplaceRequestItem*, u32, i32 itemId) {
    if (itemId == -1) return;
    PushItemQuery(itemId, 1);
}

// ---- requests --------------------------------------------------------------

bool CInventory::IsReady() const { return m_pStore->IsReady(); }

void CInventory::SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>& request) {
    m_pStore->SubmitRequest(out, request);
}

void CInventory::CancelRequest(const Pointer<SqlRequest>& request) {
    if (request) request->Reset();
}

void CInventory::CancelRequests(std::vector<Pointer<SqlRequest>>& requests) {
    for (Pointer<SqlRequest>& r : requests) {
        CancelRequest(r);
        r = Pointer<SqlRequest>();
    }
    requests.clear();
}

// ---- vanta powers ----------------------------------------------------------

void CInventory::ResetVantaPower(u32 player) {
    if (player >= kPlayers) return;
    CScopedLock hold(m_pStore->GetStoreLock());
    m_tVanta.m_aPlayers[player].Reset();
}

void CInventory::LoadDefaultVantaPower(i32 playerIndex) {
    if (playerIndex < 0 || playerIndex >= i32(kPlayers)) return;
    SPlayerVantaPower& record = m_tVanta.m_aPlayers[playerIndex];
    {
        CScopedLock hold(m_pStore->GetStoreLock());
        // An index of -1 marks an empty record. A loaded one, even from SelectVantaPower, is
        // enabled again without a query; otherwise this call just starts one, and a later call can
        // enable what OnRow stored.
        if (record.m_iPlayerIndex != -1) {
            const i32 owner = record.m_iPlayerIndex;
            // Enabled under the lock, as OnRow could otherwise replace m_pItem while it is being
            // read.
            EnableItem(*record.m_pItem, owner, false);
            return;
        }
    }
    SubmitVantaQuery(playerIndex, false);
}

void CInventory::SelectVantaPower(i32 playerIndex, i32 shopItemId) {
    if (shopItemId == -1 || shopItemId == 0) return;
    if (playerIndex < 0 || playerIndex >= i32(kPlayers)) return;
    {
        CScopedLock hold(m_pStore->GetStoreLock());
        // The id goes in before SubmitVantaQuery adds the player and submits, so the bind callback
        // finds both.
        m_tVanta.m_aPendingIds.push_back(shopItemId);
    }
    SubmitVantaQuery(playerIndex, true);
}

class CInventory::CVantaPowerRequest final : public SqlRequest {
public:
    CVantaPowerRequest(CInventory* inventory, bool byId) : m_pInventory(inventory), m_bById(byId) {
        SetText(byId ? VantaPowerQueries::kById : VantaPowerQueries::kDefault);
        SetCallbacks(Bind(this, &CVantaPowerRequest::OnBind), Row(this, &CVantaPowerRequest::OnRow),
                     Done(this, &CVantaPowerRequest::OnDone));
    }

private:
    void OnBind(SqlStatement* statement) {
        SVantaPowerQueries& vanta = m_pInventory->m_tVanta;
        CScopedLock hold(m_pInventory->m_pStore->GetStoreLock());
        // The request learns its player when it binds, not when it is made, so binds have to come
        // in the order of submission. With players 0 and 2 and id 17 pending, for a default query
        // followed by one by id, the first takes player 0 and leaves the id, and the second takes
        // player 2 and 17.
        if (!vanta.m_aPendingPlayers.empty()) {
            m_iPlayer = vanta.m_aPendingPlayers.front();
            vanta.m_aPendingPlayers.erase(vanta.m_aPendingPlayers.begin());
        }
        if (!m_bById || vanta.m_aPendingIds.empty()) return;
        const i32 id = vanta.m_aPendingIds.front();
        vanta.m_aPendingIds.erase(vanta.m_aPendingIds.begin());
        statement->BindInt(statement->GetParameterIndex("@itemId"), id);
    }
    u32 OnRow(SqlStatement* statement) {
        auto item = std::make_unique<CShopItemVantaPower>();
        VantaPowerRowReader(statement, *item);
        CScopedLock hold(m_pInventory->m_pStore->GetStoreLock());
        // A request that found no pending player still has -1 here, and its row is discarded.
        if (m_iPlayer >= 0 && m_iPlayer < i32(kPlayers)) {
            SPlayerVantaPower& record = m_pInventory->m_tVanta.m_aPlayers[m_iPlayer];
            record.m_pItem = std::move(item);
            record.m_iPlayerIndex = m_iPlayer;
            record.m_bLoaded = true;
            record.m_bHasResult = true;
        }
        return 0;  // only the first row
    }
    void OnDone() { m_pInventory->m_tVanta.m_iPendingQueries.fetch_sub(1); }

    CInventory* m_pInventory;
    bool m_bById;
    i32 m_iPlayer = -1;
};

void CInventory::SubmitVantaQuery(i32 playerIndex, bool byId) {
    {
        CScopedLock hold(m_pStore->GetStoreLock());
        m_tVanta.m_aPendingPlayers.push_back(playerIndex);
    }
    Pointer<SqlRequest> request(new CVantaPowerRequest(this, byId));
    // Counted before submission, since OnDone may run before SubmitOwn returns and would otherwise
    // take the counter below its true value.
    m_tVanta.m_iPendingQueries.fetch_add(1);
    if (SubmitOwn(request)) return;
    // Refused: its player and id would otherwise pair with the next answer.
    CScopedLock hold(m_pStore->GetStoreLock());
    m_tVanta.m_iPendingQueries.fetch_sub(1);
    // This call's entries were pushed last, hence the back of both lists; the front belongs to
    // requests already accepted.
    if (!m_tVanta.m_aPendingPlayers.empty()) m_tVanta.m_aPendingPlayers.pop_back();
    if (byId && !m_tVanta.m_aPendingIds.empty()) m_tVanta.m_aPendingIds.pop_back();
}
