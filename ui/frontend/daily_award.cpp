/*
 * Loads the daily awards through the inventory's SQL requests, resolves what each day's reward
 * pack holds, and matches items the player acquires to the current day's award. Update is a state
 * machine with at most one request in flight: first the award table, then for each day its pack
 * and, if the first item needs it, a shop item. Completions clear m_pPending, which lets the next
 * step run. Event handlers meanwhile record the acquisitions and the day, and ApplyAcquisitions
 * joins them to the table. m_tLock guards the awards; functions that take it must not be called
 * with it held.
 */
#include "ui/frontend/daily_award.h"

#include "core/event/event_manager.h"
#include "game/payload/content_location.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/score/stats_payloads.h"
#include "storage/sql/sql_statement.h"
#include "ui/frontend/reward_results_caches.h"
#include "ui/menus/online_connection_check.h"

namespace {
constexpr const char* kWelcomeExited = "EVENT_QBTV_WELCOME_EXITED";
constexpr const char* kItemAcquired = "EVENT_INVENTORY_ITEM_ACQUIRED";
constexpr const char* kCoinsUpdate = "EVENT_REWARD_NOTIFICATION_COINS_UPDATE";
constexpr const char* kDailyAward = "EVENT_REWARD_NOTIFICATION_DAILY_AWARD";

// Streamed-image asset types and content kinds of the two resolved kinds.
constexpr u32 kHighwayAsset = 7;
constexpr u32 kHighwayContent = 2;
constexpr u32 kPlayerCardAsset = 13;
constexpr u32 kPlayerCardContent = 4;
constexpr int kBlobBytes = 16;

// The count is shown as signed: a -1 read from a row is stored as 4294967295 but printed as "-1"
// again.
void CountText(CFixedString<256>& out, u32 count) { out.Format("%d", i32(count)); }
}  // namespace

// A full list is left unchanged and reported with false.
bool SRewardItemList::PushBack(const CRewardPackItem& item) {
    if (m_uCount >= kMaxItems) return false;
    m_aItems[m_uCount++] = item;
    return true;
}

// A position equal to the count appends; a larger one is refused, as it would leave a gap.
bool SRewardItemList::InsertAt(u32 position, const CRewardPackItem& item) {
    if (m_uCount >= kMaxItems || position > m_uCount) return false;
    // Shifts from the back so that no item is overwritten before it is copied: putting X at 0 in
    // [A, B] moves B to 2, then A to 1, and leaves [X, A, B].
    for (u32 i = m_uCount; i > position; --i) m_aItems[i] = m_aItems[i - 1];
    m_aItems[position] = item;
    ++m_uCount;
    return true;
}

void SRewardItemList::Clear() {
    // The used slots are reset as well as the count, so that they keep nothing of the old items.
    for (u32 i = 0; i < m_uCount; ++i) m_aItems[i] = CRewardPackItem();
    m_uCount = 0;
}

// Flattens the event payload into a block of 32-bit words, which ApplyAcquisitions later copies by
// index into the matched item. The word order is therefore a contract with whoever reads either
// block.
SAcquiredItem SAcquiredItem::From(const CEventDataInventoryItemAcquired& p) {
    SAcquiredItem a;
    a.m_uWord = u32(p.m_iPlayerIndex);
    a.m_szName.Assign(p.m_szName.c_str());
    a.m_szDescription.Assign(p.m_szDescription.c_str());
    a.m_aiBlock[0] = p.m_iItemId;
    a.m_aiBlock[1] = i32(p.m_uAmountAcquired);
    a.m_aiBlock[2] = i32(p.m_uQuantity);
    a.m_aiBlock[3] = p.m_iItemType;
    // The 64-bit expiry time takes two words, low half first: 0x100000002 becomes 2 in word 4 and
    // 1 in word 5.
    a.m_aiBlock[4] = i32(u32(u64(p.m_iExpireTime) & 0xFFFFFFFFu));
    a.m_aiBlock[5] = i32(u32(u64(p.m_iExpireTime) >> 32));
    a.m_aiBlock[6] = i32(p.m_uSource);
    return a;
}

void SendRewardCacheTelemetry() {
    IRewardResultsTelemetry* telemetry = RewardResultsCaches::GetTelemetry();
    if (!telemetry) return;
    auto* record = new CTelemetryEvent_RewardCache();
    record->m_szDescription.Assign(CRewardResultsCoinsCache::kName);
    telemetry->Post(RewardResultsCaches::kEventClass, RewardResultsCaches::kItem, record);
}

// Without an initialised event manager nothing is subscribed and both flags stay as they are, so
// the destructor has nothing to undo.
CDailyAwardCache::CDailyAwardCache() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    m_bSubscribed = events.Subscribe(kWelcomeExited, EventDelegate(this, &CDailyAwardCache::OnWelcomeExited));
    Subscribe(true);
}

CDailyAwardCache::~CDailyAwardCache() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        if (m_bSubscribed) events.Unsubscribe(kWelcomeExited, EventDelegate(this, &CDailyAwardCache::OnWelcomeExited));
        Subscribe(false);
    }
    m_bSubscribed = false;
    // A request still pending runs nothing of ours any more.
    if (m_pPending) m_pPending->Reset();
    // The call above acts on the request object; this one gives up the cache's reference to it.
    m_pPending.Reset();
    std::lock_guard<std::mutex> hold(m_tLock);
    for (SDailyAward& award : m_aAwards) {
        // The content of each item in use is released explicitly before its slot is overwritten
        // with an empty award.
        for (u32 i = 0; i < award.m_tItems.m_uCount; ++i) award.m_tItems.m_aItems[i].m_tContent.Release();
        award = SDailyAward();
    }
    m_uAwardCount = 0;
}

// Switches the three reward notifications together. The flag makes a repeated call harmless, so
// the destructor can call this even after OnWelcomeExited has already unsubscribed. The
// welcome-exit event itself is handled separately.
void CDailyAwardCache::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || on == m_bNotificationsSubscribed) return;
    const EventDelegate acquired(this, &CDailyAwardCache::OnItemAcquired);
    const EventDelegate coins(this, &CDailyAwardCache::OnCoinsUpdate);
    const EventDelegate daily(this, &CDailyAwardCache::OnDailyAward);
    if (on) {
        events.Subscribe(kItemAcquired, acquired);
        events.Subscribe(kCoinsUpdate, coins);
        events.Subscribe(kDailyAward, daily);
    } else {
        events.Unsubscribe(kItemAcquired, acquired);
        events.Unsubscribe(kCoinsUpdate, coins);
        events.Unsubscribe(kDailyAward, daily);
    }
    m_bNotificationsSubscribed = on;
}

u32 CDailyAwardCache::GetAwardCount() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return m_uAwardCount;
}

// Tested before every query. While it fails, Update leaves the state alone and tries again on its
// next call.
bool CDailyAwardCache::CanQuery() {
    IOnlineConnectionLink* link = OnlineConnection::GetLink();
    return link && link->IsOnline() && InventoryCache::IsInventoryReady() && InventoryCache::GetInventory();
}

bool CDailyAwardCache::Queue(const Pointer<SqlRequest>& request) {
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return false;
    // Held before the submit: the completion may run on the next walk.
    m_pPending = request;
    Pointer<SqlRequest> out;
    inventory->SubmitRequest(out, request);
    // After a refused submit no completion will come, so the pending request is dropped; otherwise
    // Update would wait for it forever.
    if (!out) m_pPending.Reset();
    return bool(out);
}

// To be called repeatedly; each call does at most one step. A state set right after queuing is not
// acted on until the completion has cleared m_pPending. Once m_bDone is set, calls do nothing.
void CDailyAwardCache::Update() {
    if (m_bDone) return;
    switch (m_uState) {
        case kIdle:
            if (!m_bTableLoaded) m_uState = kReadTable;
            break;
        case kReadTable: {
            if (m_pPending || !CanQuery()) break;
            Pointer<SqlRequest> request(new SqlRequest());
            request->SetText(kAwardQuery);
            request->SetCallbacks(SqlRequest::Bind(), SqlRequest::Row(this, &CDailyAwardCache::DailyAwardRow),
                                  SqlRequest::Done(this, &CDailyAwardCache::DailyAwardDone));
            // Refused (no free slot): asked again next frame.
            if (Queue(request)) m_uState = kReadPack;
            break;
        }
        case kReadPack: {
            if (m_pPending || !CanQuery()) break;
            Pointer<SqlRequest> request(new SqlRequest());
            request->SetNamedQuery(kPackQuery);
            request->SetCallbacks(SqlRequest::Bind(this, &CDailyAwardCache::BindPack),
                                  SqlRequest::Row(this, &CDailyAwardCache::PackItemRow),
                                  SqlRequest::Done(this, &CDailyAwardCache::PackItemDone));
            Queue(request);
            // The state advances whether or not the request was accepted. After a refusal the day
            // simply keeps the items it has, its coins.
            m_uState = kReadShopItem;
            break;
        }
        case kReadShopItem: {
            if (m_pPending || !CanQuery()) break;
            // Coins need no shop lookup, so this default also covers a day out of range or without
            // items.
            i32 type = CRewardPackItem::kCoins;
            {
                // The inner scope releases the lock before NextDay, which takes it again through
                // GetAwardCount; a std::mutex locked twice by one thread would deadlock.
                std::lock_guard<std::mutex> hold(m_tLock);
                if (m_uResolvingDay >= 1 && m_uResolvingDay <= m_uAwardCount) {
                    const SRewardItemList& items = m_aAwards[m_uResolvingDay - 1].m_tItems;
                    if (items.m_uCount > 0) type = items.m_aItems[0].m_iItemType;
                }
            }
            if (type == CRewardPackItem::kHighway || type == CRewardPackItem::kPlayerCard) {
                Pointer<SqlRequest> request(new SqlRequest());
                request->SetNamedQuery(type == CRewardPackItem::kHighway ? kHighwayQuery : kPlayerCardQuery);
                request->SetCallbacks(SqlRequest::Bind(this, &CDailyAwardCache::BindShopItem),
                                      SqlRequest::Row(this, &CDailyAwardCache::ShopItemRow),
                                      SqlRequest::Done(this, &CDailyAwardCache::ShopItemDone));
                Queue(request);
            }
            // With no request queued, no completion will move on to the next day, so it happens
            // here; otherwise ShopItemDone does it.
            if (!m_pPending) NextDay();
            break;
        }
        default:
            break;
    }
}

// Goes back to the pack step for the next day, or ends the whole run after the last one. With 7
// awards, day 6 leads to day 7 and day 7 to done. Must be called without m_tLock.
void CDailyAwardCache::NextDay() {
    if (m_uResolvingDay < GetAwardCount()) {
        ++m_uResolvingDay;
        m_uState = kReadPack;
    } else {
        m_bDone = true;
        m_uState = kIdle;
    }
}

// Stores one day per row, starting its item list with the coins. The result is 1 while there is
// room for another day and 0 once kDays are stored.
u32 CDailyAwardCache::DailyAwardRow(SqlStatement* row) {
    std::lock_guard<std::mutex> hold(m_tLock);
    if (!row) return m_uAwardCount < kDays ? 1u : 0u;
    const i32 coins = row->GetInt(1);
    CRewardPackItem item;
    item.m_uCount = u32(coins);
    CountText(item.m_szCountText, item.m_uCount);
    if (m_uAwardCount < kDays) {
        // The slot follows from the row order, and lookups use day - 1 as the index rather than
        // m_uDay. The query must therefore deliver the days in ascending order, starting with day
        // 1.
        SDailyAward& award = m_aAwards[m_uAwardCount++];
        award = SDailyAward();
        award.m_uDay = u32(row->GetInt(0));
        award.m_uRewardpackId = u32(row->GetInt(2));
        award.m_tItems.PushBack(item);
    }
    return m_uAwardCount < kDays ? 1u : 0u;
}

void CDailyAwardCache::DailyAwardDone() {
    // Read before the request is dropped below.
    const i32 result = m_pPending ? m_pPending->GetResult() : -1;
    // Only a complete table counts as loaded. With fewer than kDays rows GetAward keeps returning
    // false, though the packs of the days read are still resolved.
    m_bTableLoaded = result == 0 && GetAwardCount() == kDays;
    m_uState = kReadPack;
    m_pPending.Reset();
}

// Binds the pack id of the day being resolved; if the query lacks the parameter or the day is out
// of range, nothing is bound.
void CDailyAwardCache::BindPack(SqlStatement* statement) {
    if (!statement) return;
    const int index = statement->GetParameterIndex("@RewardPackId");
    std::lock_guard<std::mutex> hold(m_tLock);
    if (index > 0 && m_uResolvingDay >= 1 && m_uResolvingDay <= m_uAwardCount)
        statement->BindInt(index, i32(m_aAwards[m_uResolvingDay - 1].m_uRewardpackId));
}

u32 CDailyAwardCache::PackItemRow(SqlStatement* row) {
    if (!row) return 1;
    std::lock_guard<std::mutex> hold(m_tLock);
    if (m_uResolvingDay < 1 || m_uResolvingDay > m_uAwardCount) return 1;
    SRewardItemList& items = m_aAwards[m_uResolvingDay - 1].m_tItems;
    if (items.m_uCount >= SRewardItemList::kMaxItems) return 1;
    CRewardPackItem item;
    item.m_iProductId = row->GetInt(2);
    item.m_iItemType = row->GetInt(3);
    item.m_iItemId = row->GetInt(4);
    item.m_uCount = u32(row->GetInt(5));
    CountText(item.m_szCountText, item.m_uCount);
    // The pack's items go before the day's coins, the last row read first.
    items.InsertAt(0, item);
    return items.m_uCount < SRewardItemList::kMaxItems ? 1u : 0u;
}

// The state already stands at the shop step; clearing the request is what lets Update enter it.
void CDailyAwardCache::PackItemDone() { m_pPending.Reset(); }

void CDailyAwardCache::BindShopItem(SqlStatement* statement) {
    if (!statement) return;
    std::lock_guard<std::mutex> hold(m_tLock);
    if (m_uResolvingDay < 1 || m_uResolvingDay > m_uAwardCount) return;
    const SRewardItemList& items = m_aAwards[m_uResolvingDay - 1].m_tItems;
    if (items.m_uCount == 0 || items.m_uCount >= SRewardItemList::kMaxItems) return;
    const int index = statement->GetParameterIndex("@itemId");
    if (index > 0) statement->BindInt(index, items.m_aItems[0].m_iItemId);
}

// Completes item 0 with its content, image location and display text. One row is enough, so every
// path returns 0.
u32 CDailyAwardCache::ShopItemRow(SqlStatement* row) {
    if (!row) return 0;
    std::lock_guard<std::mutex> hold(m_tLock);
    if (m_uResolvingDay < 1 || m_uResolvingDay > m_uAwardCount) return 0;
    SRewardItemList& items = m_aAwards[m_uResolvingDay - 1].m_tItems;
    if (items.m_uCount == 0 || items.m_uCount >= SRewardItemList::kMaxItems) return 0;
    CRewardPackItem& item = items.m_aItems[0];
    const bool highway = item.m_iItemType == CRewardPackItem::kHighway;
    if (!highway && item.m_iItemType != CRewardPackItem::kPlayerCard) return 0;
    const u32 contentKind = highway ? kHighwayContent : kPlayerCardContent;
    const u32 asset = highway ? kHighwayAsset : kPlayerCardAsset;
    // The two shop queries place their blobs differently: columns 15 and 16 for a highway, 14 and
    // 15 for a player card.
    const int keyColumn = highway ? 15 : 14;
    const i32 index = row->GetInt(0);
    item.m_tContent.Set(contentKind, index, row->GetBlobOfSize(keyColumn, kBlobBytes),
                        row->GetBlobOfSize(keyColumn + 1, kBlobBytes));
    CFixedString<32> keyName;
    ContentKeyName::Make(keyName, contentKind, index);
    CFixedString<260> location;
    ContentLocation::Build(location, asset, u32(index), 0, keyName, u32(row->GetInt(12)));
    item.m_szImage.Assign("img://");
    item.m_szImage.Append(location.c_str());
    // Replaces the number that PackItemRow put here with the row's text.
    item.m_szCountText.Assign(row->GetTextOrEmpty(9));
    item.m_bResolved = true;
    return 0;
}

void CDailyAwardCache::ShopItemDone() {
    m_pPending.Reset();
    NextDay();
}

bool CDailyAwardCache::HasNewAward() const {
    // Coins or play tokens count as new on their own, even if the table never loaded.
    if (m_bCoinsUpdateSeen || m_bPlayTokensSeen) return true;
    if (!m_bTableLoaded) return false;
    // Before any daily notification the day can be 0, which is treated as day 1; 4 stays 4.
    const u32 day = m_uCurrentDay <= 1 ? 1 : m_uCurrentDay;
    std::lock_guard<std::mutex> hold(m_tLock);
    if (day > m_uAwardCount) return false;
    const SRewardItemList& items = m_aAwards[day - 1].m_tItems;
    for (u32 i = 0; i < items.m_uCount; ++i)
        if (items.m_aItems[i].IsMatched()) return true;
    return false;
}

// Days count from 1. The award is copied under the lock, so the caller never reads a slot while a
// row callback writes it; on false, out is untouched.
bool CDailyAwardCache::GetAward(u32 day, SDailyAward& out) const {
    if (!m_bTableLoaded) return false;
    std::lock_guard<std::mutex> hold(m_tLock);
    if (day < 1 || day > m_uAwardCount) return false;
    out = m_aAwards[day - 1];
    return true;
}

// Runs after each stored acquisition and each daily notification, because either may arrive first.
// Until the table is loaded and the day is known, the acquisitions just stay in their list.
void CDailyAwardCache::ApplyAcquisitions() {
    if (!m_bTableLoaded || m_uCurrentDay == 0) return;
    const u32 dayIndex = m_uCurrentDay - 1;
    std::lock_guard<std::mutex> hold(m_tLock);
    if (dayIndex >= m_uAwardCount) return;
    SRewardItemList& items = m_aAwards[dayIndex].m_tItems;
    for (u32 a = 0; a < m_uAcquisitionCount; ++a) {
        SAcquiredItem& acquired = m_aAcquisitions[a];
        // Applied again on every notification: without the flag one
        // acquisition would match every item of its id.
        if (acquired.m_bApplied) continue;
        for (u32 i = 0; i < items.m_uCount; ++i) {
            CRewardPackItem& item = items.m_aItems[i];
            // Items matched earlier are passed over, so two acquisitions with the same id go to
            // two different items instead of the second overwriting the first.
            if (item.IsMatched() || item.m_iItemId != acquired.GetItemId()) continue;
            item.m_uAcquisitionWord = acquired.m_uWord;
            item.m_szAcquisitionName.Assign(acquired.m_szName.c_str());
            item.m_szAcquisitionDescription.Assign(acquired.m_szDescription.c_str());
            for (u32 w = 0; w < CRewardPackItem::kBlockWords; ++w) item.m_aiAcquisitionBlock[w] = acquired.m_aiBlock[w];
            // The test keeps the unsigned quantity from wrapping: 10 pending less a pack of 4
            // leaves 6, while 3 pending stays 3.
            if (item.m_iItemType == CRewardPackItem::kPlayTokenPack && m_uPendingQuantity >= item.m_uCount)
                m_uPendingQuantity -= item.m_uCount;
            acquired.m_bApplied = true;
            break;
        }
    }
}

void CDailyAwardCache::OnItemAcquired(u32, u32 kind, u32, uptr value) {
    const auto* payload = PayloadAs<CEventDataInventoryItemAcquired>(kind, value);
    if (!payload) return;
    const SAcquiredItem acquired = SAcquiredItem::From(*payload);
    // Only the first play token pack sets the pending quantity. This comes before the capacity
    // check below, so it is noted even when the list is full and the acquisition itself is
    // dropped.
    if (!m_bPlayTokensSeen && acquired.GetItemType() == CRewardPackItem::kPlayTokenPack) {
        m_uPendingQuantity = acquired.GetQuantity();
        m_bPlayTokensSeen = true;
    }
    if (m_uAcquisitionCount >= kMaxAcquisitions) return;
    m_aAcquisitions[m_uAcquisitionCount++] = acquired;
    ApplyAcquisitions();
}

void CDailyAwardCache::OnDailyAward(u32, u32 kind, u32, uptr value) {
    const auto* payload = PayloadAs<CRewardsProcessEventData_DailyAward>(kind, value);
    if (!payload) return;
    // The streak serves as the 1-based day, so streak 3 selects the award at index 2.
    m_uCurrentDay = payload->Streak;
    ApplyAcquisitions();
}

void CDailyAwardCache::OnCoinsUpdate(u32, u32, u32, uptr) {
    // Repeated updates send no further telemetry until OnWelcomeExited clears the flag.
    if (m_bCoinsUpdateSeen) return;
    SendRewardCacheTelemetry();
    m_bCoinsUpdateSeen = true;
}

// Ends the welcome phase: the notifications stop, and with all three flags cleared HasNewAward and
// GetAward both return false. The award slots keep their contents.
void CDailyAwardCache::OnWelcomeExited(u32, u32, u32, uptr) {
    Subscribe(false);
    m_bTableLoaded = false;
    m_bCoinsUpdateSeen = false;
    m_bPlayTokensSeen = false;
}
