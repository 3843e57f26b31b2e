/*
 * Loads the owned boosters from the inventory database, chooses which ones are equipped for a song
 * and spends one unit when a coin or XP reward arrives. Event handlers only record flags, slot
 * settings and queued awards; Update acts on them, moving from idle to requested to received and
 * back. The SQL callbacks fill the owned lists and bind the decrements, sharing the lists and the
 * consumption queue with Update under m_lock. Accepted requests wait in m_pending in submission
 * order, and a completion removes the front one. The equipped boosters are copied into m_data, the
 * component's published output.
 */
#include "game/rules/vanta/booster.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/rules/vanta/stored_statements.h"
#include "game/session/players.h"
#include "game/util/event_table.h"
#include "storage/sql/sql_statement.h"

#include <cstring>

namespace Boosters {

// A null or unknown name counts as coins, and so does "Invalid" when its value is negative. "Max"
// passes through and is left to the currency test in OnBoosterRow.
i32 CurrencyOf(const char* name) {
    static const struct {
        i32 value;
        const char* name;
    } kRows[] = {{kCurrencyInvalid, "Invalid"}, {kCoins, "Coins"}, {kXp, "Xp"}, {kCurrencyMax, "Max"}};
    for (const auto& r : kRows)
        if (name && std::strcmp(name, r.name) == 0) return r.value < 0 ? kCoins : r.value;
    return kCoins;
}

// Unlike CurrencyOf, a null or unknown name stays invalid here instead of falling back to a usable
// value.
i32 KindOf(const char* name) {
    static const struct {
        i32 value;
        const char* name;
    } kRows[] = {{kKindInvalid, "Invalid"}, {kPlayerFacing, "PlayerFacing"}, {kMatchmakingSkill, "MatchmakingSkill"},
                 {kTouchReward, "TouchReward"}, {kAbTest, "AbTest"}, {kKindMax, "Max"}};
    for (const auto& r : kRows)
        if (name && std::strcmp(name, r.name) == 0) return r.value;
    return kKindInvalid;
}

}  // namespace Boosters

void CGameponentBoosterData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentBoosterData>(kind, payload);
    if (!o || o == this) return;
    // The sender's count is capped before it bounds the copy. Entries from count onwards keep
    // their old contents, so readers must stop at count.
    count = o->count < kItems ? o->count : kItems;
    for (u32 i = 0; i < count; ++i) items[i] = o->items[i];
}

// ------------------------------------------------------------------ slots

void CBoosterSlots::Initialise() {
    for (SSlot& s : m_aSlots) s = SSlot();
    m_uCount = kSlots;
}

// With the count at 0, TryAssign refuses every index until Initialise runs again. The enabled,
// kind and value members are left as they were.
void CBoosterSlots::Clear() {
    for (SSlot& s : m_aSlots) s.held = SBoosterInfo();
    m_uCount = 0;
}

// Kind, value and the slot count survive; a slot's booster is equipped again only after
// OnAutoBooster enables the slot for the new song.
void CBoosterSlots::ResetForSong() {
    for (SSlot& s : m_aSlots) {
        s.enabled = 0;
        s.held = SBoosterInfo();
    }
}

// Swaps the held booster for a narrower one that still covers the slot's value. With value 10 and
// range 50 held, an offer of 20 passes (20 < 50, 10 <= 20) and replaces it; a later 5 is narrower
// but fails 10 <= 5, so 20 stays. Of two equal ranges the first one offered is kept.
bool CBoosterSlots::TryAssign(u32 i, const SBoosterInfo& b, u32 level) {
    if (i >= m_uCount) return false;
    SSlot& s = m_aSlots[i];
    if (b.m_iGameType != s.kind || !(b.m_fRange < s.held.m_fRange) || b.m_uUnlockAtLevel > level) return false;
    // The first booster offered to an empty slot is taken; a later one only
    // when it is narrower and still covers the slot's value.
    if (!s.held.IsEmpty() && !(s.value <= b.m_fRange)) return false;
    s.held = b;
    return true;
}

// -------------------------------------------------------------- gameponent

CGameponentBooster::CGameponentBooster()
    : m_inventory(InventoryUpdatedCallback::Handler(this, &CGameponentBooster::OnInventoryUpdated)) {}

// Covers a component destroyed without Shutdown; after Shutdown m_pending is empty and the loop
// has nothing to cancel.
CGameponentBooster::~CGameponentBooster() {
    Subscribe(false);
    // No row or completion may reach a component that is gone.
    if (IInventory* inv = InventoryCache::GetInventory())
        for (i32 i = m_pending.Head(); i >= 0; i = m_pending.Next(i)) inv->CancelRequest(m_pending.At(i));
}

void CGameponentBooster::Subscribe(bool on) {
    using C = CGameponentBooster;
    static const SEventHandler<C> table[] = {
        {"EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &C::OnCoins},
        {"EVENT_REWARD_NOTIFICATION_XP_UPDATE", &C::OnXp},
        {"EVENT_SONG_BEGIN", &C::OnSongBegin},
        {"EVENT_AUTO_BOOSTER_ENABLED", &C::OnAutoBooster},
        {"EVENT_PLAYER_SUPERSTAR_STATS_READY", &C::OnSuperstarReady},
    };
    // Shutdown and the destructor both unsubscribe, so m_bSubscribed carries the current state
    // from one call to the next.
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

u32 CGameponentBooster::Initialise(IAllocPool* heap) {
    CGameModeGameponentBase::Initialise(heap);
    m_data.SetPublishName(CGameponentBoosterData::kPublishName);
    Subscribe(true);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (List& l : m_aOwned) l.Clear();
        for (List& l : m_aEquipped) l.Clear();
    }
    m_slots.Initialise();
    // Without an output the data object is not added anywhere and the result is 0.
    return m_pOutput ? m_pOutput->Add(&m_data) : 0;
}

u32 CGameponentBooster::Shutdown() {
    const u32 r = CGameModeGameponentBase::Shutdown();
    m_slots.Clear();
    Subscribe(false);
    // Requests are cancelled only while the inventory is ready, but the list is emptied either
    // way, so the destructor does not cancel them a second time.
    if (InventoryCache::IsInventoryReady())
        for (i32 i = m_pending.Head(); i >= 0; i = m_pending.Next(i)) InventoryCache::GetInventory()->CancelRequest(m_pending.At(i));
    m_pending.Clear();
    return r;
}

void CGameponentBooster::OnCoins(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CRewardsProcessEventData_Coins>(kind, payload);
    // An award of zero coins costs no booster unit. Any other amount queues one entry, so 5 coins
    // and 500 coins each use a single unit.
    if (e && e->AmountIssued != 0) m_rewards.Push(Boosters::kCoins);
}
// The payload is not looked at: each XP notification queues one award.
void CGameponentBooster::OnXp(u32, u32, u32, uptr) { m_rewards.Push(Boosters::kXp); }
void CGameponentBooster::OnSongBegin(u32, u32, u32, uptr) {
    // The query is only flagged here; Update starts it once it is idle and no request is pending.
    m_bRefresh = 1;
    // Assignment must wait for this song's own auto-booster event, whereas m_bSuperstarReady is
    // not reset here and carries over.
    m_bAutoBoosterSeen = 0;
    m_slots.ResetForSong();
}
void CGameponentBooster::OnAutoBooster(u32, u32 kind, u32, uptr payload) {
    if (const auto* e = PayloadAs<CEventDataAutoBoosterEnabled>(kind, payload);
        e && e->m_iPlayerIndex >= 0 && e->m_iPlayerIndex < i32(CBoosterSlots::kSlots)) {
        // The payload's index picks the slot and is also stored as the game type it accepts: index
        // 1 makes slot 1 take boosters whose m_iGameType is 1.
        CBoosterSlots::SSlot& s = m_slots.Get(u32(e->m_iPlayerIndex));
        s.enabled = 1;
        s.kind = e->m_iPlayerIndex;
        s.value = f32(e->m_uValue);
    }
    // Set even when the payload was rejected, since kReceived would otherwise go on waiting for
    // it.
    m_bAutoBoosterSeen = 1;
}
void CGameponentBooster::OnSuperstarReady(u32, u32, u32, uptr) { m_bSuperstarReady = 1; }

u32 CGameponentBooster::Update(f32 dt) {
    CGameModeGameponentBase::Update(dt);
    // Awards that arrive outside kIdle stay queued until the new boosters are equipped, and are
    // then charged against the new lists.
    switch (m_eState) {
        case kIdle:
            if (!InventoryCache::IsInventoryReady()) break;
            // An award waits while the pending list is full: a decrement
            // sent without a place there could not be cancelled, and would
            // bind and complete into a component that has stopped or gone.
            while (i32* c = m_rewards.Front()) {
                if (m_pending.Full()) break;
                Charge(*c);
                m_rewards.PopFront();
            }
            // A refresh waits until m_pending is empty, so no decrement is outstanding when the
            // quantities are read again. Publishing pauses meanwhile and the last published items
            // stay in place.
            if (!m_bRefresh) {
                Publish();
            } else if (m_pending.Empty()) {
                m_bRefresh = 0;
                RequestBoosters();
                m_eState = kRequested;
            }
            break;
        case kRequested:
            if (m_bInventoryReceived) {
                m_bInventoryReceived = 0;
                m_eState = kReceived;
            }
            break;
        case kReceived:
            // Assign compares unlock levels and slot values, so both the player's stats and the
            // slot settings must have arrived first.
            if (m_bSuperstarReady && m_bAutoBoosterSeen) {
                Assign();
                for (u32 i = 0; i < m_slots.Count(); ++i) {
                    CBoosterSlots::SSlot& s = m_slots.Get(i);
                    // A slot only holds a candidate; it takes effect once it is in m_aEquipped,
                    // which is what Publish reads. Candidates of slots that were not enabled are
                    // left out.
                    if (s.enabled && s.kind < Boosters::kKindMax && s.held.m_iGameType == s.kind) Equip(s.held);
                }
                // The data is refreshed before the event goes out, so a listener that reads it
                // finds the new boosters.
                Publish();
                EventManager::Instance().Post(CEventName("EVENT_ALL_BOOSTERS_EQUIPPED"), SEventArg{});
                m_eState = kIdle;
            }
            break;
        default:
            break;
    }
    return 0;
}

void CGameponentBooster::RequestBoosters() {
    {
        // Emptied before the query is sent, so its rows do not pile up on those of the previous
        // song.
        std::lock_guard<std::mutex> hold(m_lock);
        for (List& l : m_aOwned) l.Clear();
        for (List& l : m_aEquipped) l.Clear();
    }
    Pointer<SqlRequest> request(new CBoosterSqlRequest(CBoosterSqlRequest::kOwnedBoosters, false));
    request->SetCallbacks({}, SqlRequest::Row(this, &CGameponentBooster::OnBoosterRow),
                          SqlRequest::Done(this, &CGameponentBooster::OnBoostersDone));
    Pointer<SqlRequest> submitted;
    InventoryCache::GetInventory()->SubmitRequest(submitted, request);
    if (submitted) {
        m_pending.Push(submitted);
    } else {
        // Nothing will answer: a refused query counts as an empty answer.
        m_bInventoryReceived = 1;
    }
}

// The indices used here fix the column order: 0 quantity, 1 shop item, 2 name, 3 currency, 4 kind,
// 5 value, 6 range, 7 and 8 the content blobs, 9 and 10 the icon revisions, 11 the unlock level. A
// change to the query's columns must be matched here.
u32 CGameponentBooster::OnBoosterRow(SqlStatement* row) {
    SBoosterInfo b;
    const char* name = row->GetText(2);
    b.m_name.Assign(name ? name : "");
    b.m_iQuantity = row->GetInt(0);
    b.m_iShopItemId = row->GetInt(1);
    b.m_iCurrency = Boosters::CurrencyOf(row->GetText(3));
    b.m_fValue = row->GetFloat(5);
    // Both blobs must be exactly 16 bytes long to be passed on; otherwise the content location is
    // set from the item id alone.
    if (row->GetBytes(7) == 16 && row->GetBytes(8) == 16)
        b.m_content.Set(9, b.m_iShopItemId, static_cast<const u8*>(row->GetBlob(7)), static_cast<const u8*>(row->GetBlob(8)));
    else
        b.m_content.Set(9, b.m_iShopItemId);
    b.m_iGameType = Boosters::KindOf(row->GetText(4));
    // An empty range never fits a slot.
    b.m_fRange = row->GetText(6) && row->GetText(6)[0] ? row->GetFloat(6) : FLT_MAX;
    b.m_iSmallIconImageRevision = row->GetInt(9);
    b.m_iMediumIconImageRevision = row->GetInt(10);
    b.m_uUnlockAtLevel = u32(row->GetInt(11));
    // The currency indexes m_aOwned, so a row with any other value is dropped.
    if (b.m_iCurrency == Boosters::kCoins || b.m_iCurrency == Boosters::kXp) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_aOwned[b.m_iCurrency].Push(b);
    }
    return 1;
}

void CGameponentBooster::OnBoostersDone() {
    m_bInventoryReceived = 1;
    m_pending.PopFront();
}

// Any missing link in the chain gives level 0, at which only boosters with unlock level 0 can
// enter a slot.
u32 CGameponentBooster::PlayerLevel() {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* p = players ? players->GetPlayerAtIndex(0) : nullptr;
    const CPlayerStatistics* stats = p ? CPlayerStatistics::Of(p) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar ? superstar->GetStatus() : 0u;
}

void CGameponentBooster::Equip(const SBoosterInfo& b) {
    if (b.m_iCurrency == Boosters::kCoins || b.m_iCurrency == Boosters::kXp) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_aEquipped[b.m_iCurrency].Push(b);
    }
}

// Player-facing boosters are equipped at once; the others compete for the slots, and Update equips
// the winners afterwards.
void CGameponentBooster::Assign() {
    {
        // The lock ends with this block because Equip takes the same non-recursive mutex; holding
        // it through the loop below would deadlock.
        std::lock_guard<std::mutex> hold(m_lock);
        for (List& l : m_aEquipped) l.Clear();
    }
    const u32 level = PlayerLevel();
    for (List& owned : m_aOwned)
        for (i32 i = owned.Head(); i >= 0; i = owned.Next(i)) {
            const SBoosterInfo& b = owned.At(i);
            if (b.m_iGameType == Boosters::kPlayerFacing) {
                Equip(b);
                continue;
            }
            for (u32 s = 0; s < CBoosterSlots::kSlots; ++s) m_slots.TryAssign(s, b, level);
        }
}

// Spends one unit of the first player-facing booster equipped for the currency; without one the
// award is dropped and no request is sent. A quantity of 1 falls to 0 and the entry is removed
// once the request is accepted; if it is refused, the quantity returns to 1 and the entry stays.
void CGameponentBooster::Charge(i32 currency) {
    if (currency != Boosters::kCoins && currency != Boosters::kXp) return;
    i32 queued = -1;
    i32 used = -1;
    List& equipped = m_aEquipped[currency];
    {
        std::lock_guard<std::mutex> hold(m_lock);
        i32 i = equipped.Head();
        while (i >= 0 && equipped.At(i).m_iGameType != Boosters::kPlayerFacing) i = equipped.Next(i);
        if (i < 0) return;
        SBoosterInfo& b = equipped.At(i);
        --b.m_iQuantity;
        // The copy is queued before the request is submitted, so that OnDecrementBind can find the
        // item however early the bind runs.
        if (m_consumption.Push(b)) queued = m_consumption.Tail();
        used = i;
    }
    Pointer<SqlRequest> request(new CInventorySqlRequest(CInventorySqlRequest::kDecrement, false));
    request->SetCallbacks(SqlRequest::Bind(this, &CGameponentBooster::OnDecrementBind), {},
                          SqlRequest::Done(this, &CGameponentBooster::OnRequestDone));
    Pointer<SqlRequest> submitted;
    // Submitted without holding m_lock: the bind callback takes it too, and a bind run from inside
    // this call would deadlock.
    InventoryCache::GetInventory()->SubmitRequest(submitted, request);
    // Only this thread changes the equipped lists: the entry is still there.
    std::lock_guard<std::mutex> hold(m_lock);
    if (submitted) {
        m_pending.Push(submitted);
        if (equipped.At(used).m_iQuantity <= 0) equipped.Remove(used);
        return;
    }
    // A refused decrement used no unit: the booster keeps the count the
    // inventory holds, and its place in the list for the next award.
    ++equipped.At(used).m_iQuantity;
    // No bind will take this entry: left queued, the next decrement would
    // bind its item instead of its own.
    if (queued >= 0) m_consumption.Remove(queued);
}

// The item comes from the queue, not from the request, so binds have to run in the order in which
// Charge submitted the decrements.
void CGameponentBooster::OnDecrementBind(SqlStatement* statement) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (SBoosterInfo* b = m_consumption.Front()) {
        statement->BindInt(statement->GetParameterIndex("@itemId"), b->m_iShopItemId);
        m_consumption.PopFront();
    }
}

// The finished request is not identified; dropping the front entry relies on completions arriving
// in submission order.
void CGameponentBooster::OnRequestDone() { m_pending.PopFront(); }

void CGameponentBooster::Publish() {
    std::lock_guard<std::mutex> hold(m_lock);
    u32 n = 0;
    // kItems limits the lists together, not each one. The list at index 0 is written first, so
    // when space runs out the later list loses its entries first.
    for (List& l : m_aEquipped)
        for (i32 i = l.Head(); i >= 0 && n < CGameponentBoosterData::kItems; i = l.Next(i)) {
            const SBoosterInfo& b = l.At(i);
            SBoosterDataItem& d = m_data.items[n++];
            d.m_name = b.m_name;
            d.m_iShopItemId = b.m_iShopItemId;
            d.m_iCurrency = b.m_iCurrency;
            d.m_fValue = b.m_fValue;
            d.m_iQuantity = b.m_iQuantity;
            d.m_iSmallIconImageRevision = b.m_iSmallIconImageRevision;
            d.m_iMediumIconImageRevision = b.m_iMediumIconImageRevision;
            d.m_uUnlockAtLevel = b.m_uUnlockAtLevel;
        }
    m_data.count = n;
}

// Only 0 and 1 are used as an index; any other currency counts as 0.
u32 CGameponentBooster::CountEquipped(i32 currency) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return currency == 0 || currency == 1 ? m_aEquipped[currency].Count() : 0;
}
u32 CGameponentBooster::CountOwned(i32 currency) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return currency == 0 || currency == 1 ? m_aOwned[currency].Count() : 0;
}
u32 CGameponentBooster::GetPendingRequests() const { return m_pending.Count(); }
