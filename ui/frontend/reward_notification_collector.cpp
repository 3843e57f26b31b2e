/*
 * Collects reward notifications from the event manager and keeps them in one queue per kind. Each
 * handler casts the event's payload, drops it when the cast gives null, and otherwise copies it
 * into a time-stamped record that takes the place of a slot in its queue. Inventory events work
 * differently: they add no record but fill in names, descriptions and values on items already
 * queued. An inventory event that comes before the notification listing its item therefore finds
 * nothing to complete. The clock is shared by the whole file, and subscription follows the
 * collector's lifetime.
 */
#include "ui/frontend/reward_notification_collector.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
bool SystemClock(CTimeValue& now) {
    using namespace std::chrono;
    now = CTimeValue::FromMs(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    return true;
}

CRewardNotificationCollector::ClockFn g_clock = &SystemClock;

// A stamp of 0 would read as an empty slot and the record would be lost, so
// a missing or broken clock still stamps at least 1.
CTimeValue Now() {
    CTimeValue now;
    // The tests run left to right, so the time is read only after the clock reported success.
    // Readings of 0 or -5 both become 1.
    if (!g_clock || !g_clock(now) || now.GetMs() <= 0) now = CTimeValue::FromMs(1);
    return now;
}

// The list bounds of the payload formats, whatever a poster wrote.
void Bound(CRewardsProcessEventData_XP&) {}
// These payloads have no list to bound, but the Store template calls Bound on its record, so an
// overload must exist for each of them.
void Bound(CRewardVIPStatusRecord&) {}
void Bound(CRewardsProcessEventData_RivalsSeasonEnd&) {}
void Bound(CRewardsProcessEventData_RivalsArenaMatchResult&) {}
void Bound(CRewardsProcessEventData_Currency& p) {
    p.AmountCount = std::min(p.AmountCount, CRewardsProcessEventData_Currency::kMaxCurrencies);
}
void Bound(CRewardsProcessEventData_Items& p) {
    p.ItemCount = std::min(p.ItemCount, CRewardsProcessEventData_Items::kMaxItems);
}
void Bound(CRewardsProcessEventData_VIPPackOpened& p) {
    using P = CRewardsProcessEventData_VIPPackOpened;
    // The three counts belong to separate arrays, so each is cut to its own limit.
    p.ItemCount = std::min(p.ItemCount, P::kMaxItems);
    p.ValueCountA = std::min(p.ValueCountA, P::kMaxValuesA);
    p.ValueCountB = std::min(p.ValueCountB, P::kMaxValuesB);
}

// A new notification goes to the latest slot of its kind, taking in what
// that slot held.
template <class R, class P>
void Store(CRewardNotificationQueue<R>& queue, const P& payload) {
    CRewardNotificationSearch<R> search;
    auto& record = search.Record();
    // The cast assigns only the P part. Where the queue's record type derives from P, the members
    // it adds keep the values they had in the fresh search record.
    static_cast<P&>(record.payload) = payload;
    // The posted payload is const, so the copy is bounded, and this must happen before the record
    // enters the queue: the item loop in Complete trusts ItemCount as an array limit.
    Bound(record.payload);
    record.time = Now();
    queue.ReplaceByTime(search);
}

// Overload resolution prefers this plain function to the template for coins, whose record takes
// payload and time together.
void Store(CRewardNotificationQueue<CRewardsProcessEventData_Coins>& queue, const CRewardsProcessEventData_Coins& p) {
    CRewardNotificationSearch<CRewardsProcessEventData_Coins> search;
    search.Record().AssignCoinsPayload(p, Now());
    queue.ReplaceByTime(search);
}

// The inventory's record of an item into every entry of that id.
template <class P>
void Complete(CRewardNotificationQueue<P>& queue, const CEventDataInventoryItemAcquired& acquired) {
    // All filled slots are searched without stopping at the first match, so an id listed twice, in
    // one record or in several, is completed everywhere.
    for (u32 s = 0; s < queue.GetSlotCount(); ++s) {
        if (queue.IsEmpty(s)) continue;
        P& record = queue.At(s).payload;
        for (u32 i = 0; i < record.ItemCount; ++i) {
            SRewardItem& entry = record.Items[i];
            if (entry.ItemId != acquired.m_iItemId) continue;
            entry.ItemId = acquired.m_iItemId;
            entry.Name = acquired.m_szName.c_str();
            entry.Description = acquired.m_szDescription.c_str();
            // The inventory's item values fill the two detail blocks in order.
            const u64 expire = u64(acquired.m_iExpireTime);
            // The 64-bit expiry is split low word first: 0x100000002 gives 2, then 1. The last
            // three of the eight values are left at zero, and the copy overwrites the whole of
            // Details with them, so Details must not be larger than this array.
            const u32 values[8] = {acquired.m_uQuantity, acquired.m_uAmountAcquired, u32(expire), u32(expire >> 32),
                                   acquired.m_uSource};
            std::memcpy(entry.Details, values, sizeof(entry.Details));
        }
    }
}

// A product's items keep the inventory's values among their further values;
// the name and the description go to the enhanced entry at the item's
// position (the entries before it are built empty when missing).
void Complete(CRewardNotificationQueue<CRewardsProcessEventData_ItemsEnhanced>& queue,
              const CEventDataInventoryItemAcquired& acquired) {
    using P = CRewardsProcessEventData_ItemsEnhanced;
    for (u32 s = 0; s < queue.GetSlotCount(); ++s) {
        if (queue.IsEmpty(s)) continue;
        P& record = queue.At(s).payload;
        // The count is limited again here because i also indexes EnhancedItems, which has to stay
        // within kMaxItems.
        const u32 count = std::min(record.ItemCount, P::kMaxItems);
        for (u32 i = 0; i < count; ++i) {
            SIssuedItem& entry = record.Items[i];
            if (entry.ItemId != acquired.m_iItemId) continue;
            const u64 expire = u64(acquired.m_iExpireTime);
            const u32 values[5] = {acquired.m_uQuantity, acquired.m_uAmountAcquired, u32(expire), u32(expire >> 32),
                                   acquired.m_uSource};
            // Only the first five values are replaced; whatever follows them in Values is kept.
            std::memcpy(entry.Values, values, sizeof(values));
            // With one enhanced entry present and a match at i = 3, entries 1 to 3 are reset, the
            // count becomes 4 and entry 3 is filled. A later match at i = 1 skips the loop, since
            // the count is already past it, and so leaves entry 3 intact.
            for (u32 k = std::min(record.EnhancedItemCount, P::kMaxItems); k <= i; ++k)
                record.EnhancedItems[k] = SEnhancedIssuedItem();
            if (record.EnhancedItemCount <= i) record.EnhancedItemCount = i + 1;
            SEnhancedIssuedItem& enhanced = record.EnhancedItems[i];
            enhanced.ItemId = acquired.m_iItemId;
            enhanced.Name = acquired.m_szName.c_str();
            enhanced.Description = acquired.m_szDescription.c_str();
        }
    }
}
}  // namespace

// Passing null restores the system clock. The change applies to every collector, as the clock is
// not a member.
void CRewardNotificationCollector::SetClock(ClockFn clock) { g_clock = clock ? clock : &SystemClock; }

CRewardNotificationCollector::CRewardNotificationCollector() { Subscribe(true); }

CRewardNotificationCollector::~CRewardNotificationCollector() {
    // Unsubscribing comes first so that no event can refill a queue while the queues are being
    // cleared.
    Subscribe(false);
    m_coins.Clear();
    m_xp.Clear();
    m_vipStatus.Clear();
    m_vipPacks.m_queue.Clear();
    m_products.Clear();
    m_currency.Clear();
    m_seasonEnd.Clear();
    m_arenaResult.Clear();
}

void CRewardNotificationCollector::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Repeating the current state does nothing, which prevents double registration. Before the
    // event manager is initialised the call also returns with m_bSubscribed unchanged, so a later
    // call can still succeed.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    // The same rows serve for adding and removing, which keeps the two in step. The inventory
    // event appears twice because two handlers share it, split by item type.
    static const TEventHandlerRow<CRewardNotificationCollector> kHandlers[] = {
        {"EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &CRewardNotificationCollector::OnCoins},
        {"EVENT_REWARD_NOTIFICATION_XP_UPDATE", &CRewardNotificationCollector::OnXP},
        {"EVENT_VIP_STATUS_UPDATED", &CRewardNotificationCollector::OnVIPStatus},
        {"EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", &CRewardNotificationCollector::OnVIPPack},
        {"EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", &CRewardNotificationCollector::OnProduct},
        {"EVENT_REWARD_NOTIFICATION_CURRENCY_UPDATE", &CRewardNotificationCollector::OnCurrency},
        {"EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END", &CRewardNotificationCollector::OnSeasonEnd},
        {"EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", &CRewardNotificationCollector::OnArenaResult},
        {"EVENT_INVENTORY_ITEM_ACQUIRED", &CRewardNotificationCollector::OnItemAcquiredVIPPack},
        {"EVENT_INVENTORY_ITEM_ACQUIRED", &CRewardNotificationCollector::OnItemAcquiredProduct},
    };
    SubscribeRows(events, this, kHandlers, on);
    m_bSubscribed = on;
}

void CRewardNotificationCollector::OnCoins(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CRewardsProcessEventData_Coins>(kind, value)) Store(m_coins, *p);
}

void CRewardNotificationCollector::OnXP(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CRewardsProcessEventData_XP>(kind, value);
    if (!p) return;
    // Only the first XP event sets the starting level: levels 7, 8 and 9 in turn leave it at 7,
    // while each of them is still stored.
    if (m_bFirstXP) {
        m_iFirstLevel = i32(p->Level);
        m_bFirstXP = false;
    }
    Store(m_xp, *p);
}

void CRewardNotificationCollector::OnVIPStatus(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CRewardsProcessEventData_VIPStatus>(kind, value);
    if (!p) return;
    // The total status from before later updates is kept the same way, as a baseline from the
    // first event only.
    if (m_bFirstVIPStatus) {
        m_uFirstTotalStatus = p->TotalStatus;
        m_bFirstVIPStatus = false;
    }
    Store(m_vipStatus, *p);
}

void CRewardNotificationCollector::OnVIPPack(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CRewardsProcessEventData_VIPPackOpened>(kind, value);
    if (!p) return;
    Store(m_vipPacks.m_queue, *p);
}

void CRewardNotificationCollector::OnProduct(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CRewardsProcessEventData_Items>(kind, value);
    if (!p) return;
    Store(m_products, *p);
}

void CRewardNotificationCollector::OnCurrency(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CRewardsProcessEventData_Currency>(kind, value)) Store(m_currency, *p);
}

void CRewardNotificationCollector::OnSeasonEnd(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CRewardsProcessEventData_RivalsSeasonEnd>(kind, value)) Store(m_seasonEnd, *p);
}

void CRewardNotificationCollector::OnArenaResult(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CRewardsProcessEventData_RivalsArenaMatchResult>(kind, value))
        Store(m_arenaResult, *p);
}

void CRewardNotificationCollector::OnItemAcquiredVIPPack(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataInventoryItemAcquired>(kind, value);
    // This test and the one in OnItemAcquiredProduct are opposites, so an acquired item completes
    // either the packs or the products, not both. They have to be changed together.
    if (p && p->m_iItemType == i32(kVIPPackCategory)) Complete(m_vipPacks.m_queue, *p);
}

void CRewardNotificationCollector::OnItemAcquiredProduct(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataInventoryItemAcquired>(kind, value);
    if (p && p->m_iItemType != i32(kVIPPackCategory)) Complete(m_products, *p);
}
