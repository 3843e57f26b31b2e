/*
 * Runs reward-pack lookups through the inventory's database and answers with events, keeping
 * waiting requests in a first-in, first-out list whose head is the query in flight. Enqueue starts
 * a query when the list was empty; a successful completion posts a result event, and that same
 * event, heard by the queue itself, drops the head and starts the next. Packs and item lists have
 * separate slots holding the live request, its parameters and the record its rows fill. A
 * completion counts only while its request still occupies its slot, so a slot must be emptied
 * before it is reused.
 */
#include "progression/rewards/reward_pack_queries.h"

#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/vanta/stored_statements.h"
#include "storage/sql/sql_statement.h"

namespace RewardPackQueries {

// The same reader serves both row shapes because every column is relative to `first`. A pack row
// passes 0, so its binding group begins at column 5; an item row passes 6, so the pack id is
// column 6 and the binding begins at column 11. The select lists of the statements must keep this
// order.
void ReadPack(const SqlStatement& row, int first, i32 kind, SRewardPack& out) {
    out.m_iPackID = row.GetInt(first);
    out.m_szName.Assign(row.GetTextOrEmpty(first + 1));
    out.m_iXpIncrement = row.GetInt(first + 2);
    out.m_iCoins = row.GetInt(first + 3);
    out.m_iProductRewardMode = row.GetInt(first + 4);
    const int b = first + 5;
    switch (kind) {
        case kPremiumShowPack:
        case kPremiumShowItems: {
            SPremiumShowRewardBinding& p = out.m_tPremiumShow;
            p.m_iID = row.GetInt(b);
            p.m_iRewardType = row.GetInt(b + 1);
            p.m_iFinishPosition = row.GetInt(b + 2);
            p.m_iRewardPackID = row.GetInt(b + 3);
            p.m_iTier = row.GetInt(b + 4);
            p.m_iRewardOrder = row.GetInt(b + 5);
            p.m_iPremiumShowID = row.GetInt(b + 6);
            break;
        }
        case kDailyAwardPack:
        case kDailyAwardItems:
            out.m_tDailyAward.m_iDay = row.GetInt(b);
            out.m_tDailyAward.m_iCoins = row.GetInt(b + 1);
            out.m_tDailyAward.m_iRewardPackID = row.GetInt(b + 2);
            break;
        case kLevelPack:
        case kLevelItems:
            out.m_tLevelEntitlement.m_iLevel = row.GetInt(b);
            out.m_tLevelEntitlement.m_iEntitlementID = row.GetInt(b + 1);
            out.m_tLevelEntitlement.m_iRewardPackID = row.GetInt(b + 2);
            break;
        // The binding groups are left as the caller had them, so `out` should be a fresh record.
        default: break;
    }
}

void ReadItem(const SqlStatement& row, i32 kind, SRewardPackItem& out) {
    out.m_iID = row.GetInt(0);
    out.m_iRewardPackID = row.GetInt(1);
    out.m_iProductID = row.GetInt(2);
    out.m_iItemType = row.GetInt(3);
    out.m_iItemID = row.GetInt(4);
    out.m_iItemCount = row.GetInt(5);
    // Columns 0 to 5 belong to the item itself, hence the offset of 6.
    ReadPack(row, 6, kind, out.m_tPack);
}

}  // namespace RewardPackQueries

using namespace RewardPackQueries;

namespace {
// Decides which of the two slots a kind uses, and so which event answers it; Submit and the row
// and completion callbacks must all agree on it.
bool IsItemKind(i32 kind) { return kind == kPremiumShowItems || kind == kDailyAwardItems || kind == kLevelItems; }
// A plain range test, which relies on the kinds staying contiguous from 2 to 7. A kind added
// outside that range would be refused by Enqueue.
bool IsKnownKind(i32 kind) { return kind >= kPremiumShowPack && kind <= kLevelItems; }
}  // namespace

// One live query: the statement of its kind from the reward-pack table, its
// parameters bound by name, its rows and completion handed to the queue.
class CRewardPackQueryQueue::CQuery final : public CRewardPackSqlRequest {
public:
    // The parameters are copied, so binding does not depend on the slot's record, which a later
    // Submit overwrites.
    CQuery(CRewardPackQueryQueue* queue, i32 kind, const SParameters& parameters)
        : CRewardPackSqlRequest(kind, false), m_pQueue(queue), m_iKind(kind), m_tParameters(parameters) {
        SetCallbacks(Bind(this, &CQuery::OnBind), Row(this, &CQuery::OnRow), Done(this, &CQuery::OnDone));
    }

private:
    // A pack query and the item query of the same subject bind the same names, so the two kinds
    // share a case. The names must match those in the statement text.
    void OnBind(SqlStatement* s) {
        if (!s) return;
        switch (m_iKind) {
            case kPremiumShowPack:
            case kPremiumShowItems:
                s->BindInt(s->GetParameterIndex("@PremiumShowId"), m_tParameters.m_iPremiumShowID);
                s->BindInt(s->GetParameterIndex("@Tier"), m_tParameters.m_iTier);
                s->BindInt(s->GetParameterIndex("@FinishPosition"), m_tParameters.m_iFinishPosition);
                s->BindInt(s->GetParameterIndex("@RewardType"), m_tParameters.m_iRewardType);
                break;
            case kDailyAwardPack:
            case kDailyAwardItems: s->BindInt(s->GetParameterIndex("@Day"), m_tParameters.m_iDay); break;
            case kLevelPack:
            case kLevelItems: s->BindInt(s->GetParameterIndex("@Level"), m_tParameters.m_iLevel); break;
            default: break;
        }
    }
    u32 OnRow(SqlStatement* s) {
        if (!s) return 1;
        if (IsItemKind(m_iKind))
            m_pQueue->OnItemRow(m_iKind, s);
        else
            m_pQueue->OnPackRow(m_iKind, s);
        return 1;
    }
    // Passes itself along so that the queue can tell whether this is still the request in the
    // slot.
    void OnDone() {
        if (IsItemKind(m_iKind))
            m_pQueue->OnItemsDone(m_iKind, this);
        else
            m_pQueue->OnPackDone(m_iKind, this);
    }

    // Not owned. The queue's destructor takes both live requests back before its members go.
    CRewardPackQueryQueue* m_pQueue;
    i32 m_iKind;
    SParameters m_tParameters;
};

CRewardPackQueryQueue::CRewardPackQueryQueue() {
    m_aPending.Reserve(kFirstCapacity);
    m_tItems.m_aItems.Reserve(CEventDataRewardPackItemResult::kInitialRoom);
    EventManager& events = EventManager::Instance();
    // Both events lead to one handler, since either kind of answer frees the head of the list.
    events.Subscribe(kPackResultEvent, EventDelegate(this, &CRewardPackQueryQueue::OnResult));
    events.Subscribe(kItemResultEvent, EventDelegate(this, &CRewardPackQueryQueue::OnResult));
    // The first queue built becomes the installed one; a later one still works through its own
    // methods.
    if (!IRewardPackQueries::Get()) IRewardPackQueries::Install(this);
}

CRewardPackQueryQueue::~CRewardPackQueryQueue() {
    // Another instance may be the installed one, and it must stay installed.
    if (IRewardPackQueries::Get() == this) IRewardPackQueries::Install(nullptr);
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(kPackResultEvent, EventDelegate(this, &CRewardPackQueryQueue::OnResult));
    events.Unsubscribe(kItemResultEvent, EventDelegate(this, &CRewardPackQueryQueue::OnResult));
    TakeBack(m_tPack.m_pRequest);
    TakeBack(m_tItems.m_pRequest);
    m_tItems.m_aItems.Clear();
}

void CRewardPackQueryQueue::RequestPremiumShowPackItems(i32 premiumShowId, i32 tier, i32 finishPosition,
                                                        i32 rewardType) {
    SEntry e;
    e.m_iKind = kPremiumShowItems;
    e.m_iPremiumShowID = premiumShowId;
    e.m_iTier = tier;
    e.m_iFinishPosition = finishPosition;
    e.m_iRewardType = rewardType;
    Enqueue(e);
}

// True means the entry was queued, not that its query has started or succeeded. An unknown kind is
// refused before it can occupy the head.
bool CRewardPackQueryQueue::Enqueue(const SEntry& entry) {
    if (!IsKnownKind(entry.m_iKind)) return false;
    // Taken before the push, after which the list is never empty. With nothing pending, the first
    // entry starts here; a second one finds a count of 1 and waits for Advance.
    const bool wasEmpty = m_aPending.IsEmpty();
    if (!m_aPending.PushBack(entry)) return false;
    if (wasEmpty) Start(m_aPending[0]);
    return true;
}

// Leaves the entry in the list: it stays at index 0 as the mark of a query in flight until a
// result event removes it.
bool CRewardPackQueryQueue::Start(const SEntry& e) {
    switch (e.m_iKind) {
        case kPremiumShowPack:
            return StartPremiumShowPackQuery(e.m_iPremiumShowID, e.m_iTier, e.m_iFinishPosition, e.m_iRewardType);
        case kPremiumShowItems:
            return StartPremiumShowItemsQuery(e.m_iPremiumShowID, e.m_iTier, e.m_iFinishPosition, e.m_iRewardType);
        case kDailyAwardPack: return StartDailyAwardPackQuery(e.m_iDay);
        case kDailyAwardItems: return StartDailyAwardItemsQuery(e.m_iDay);
        case kLevelPack: return StartLevelPackQuery(e.m_iLevel);
        case kLevelItems: return StartLevelItemsQuery(e.m_iLevel);
        default: return false;
    }
}

// Like the other starters, this goes straight to Submit without touching the pending list, and
// parameters foreign to its kind keep their default of -1.
bool CRewardPackQueryQueue::StartPremiumShowPackQuery(i32 show, i32 tier, i32 finish, i32 type) {
    SParameters p;
    p.m_iPremiumShowID = show;
    p.m_iTier = tier;
    p.m_iFinishPosition = finish;
    p.m_iRewardType = type;
    return Submit(kPremiumShowPack, p);
}
bool CRewardPackQueryQueue::StartPremiumShowItemsQuery(i32 show, i32 tier, i32 finish, i32 type) {
    SParameters p;
    p.m_iPremiumShowID = show;
    p.m_iTier = tier;
    p.m_iFinishPosition = finish;
    p.m_iRewardType = type;
    return Submit(kPremiumShowItems, p);
}
bool CRewardPackQueryQueue::StartDailyAwardPackQuery(i32 day) {
    SParameters p;
    p.m_iDay = day;
    return Submit(kDailyAwardPack, p);
}
bool CRewardPackQueryQueue::StartDailyAwardItemsQuery(i32 day) {
    SParameters p;
    p.m_iDay = day;
    return Submit(kDailyAwardItems, p);
}
bool CRewardPackQueryQueue::StartLevelPackQuery(i32 level) {
    SParameters p;
    p.m_iLevel = level;
    return Submit(kLevelPack, p);
}
bool CRewardPackQueryQueue::StartLevelItemsQuery(i32 level) {
    SParameters p;
    p.m_iLevel = level;
    return Submit(kLevelItems, p);
}

// A request already live on the database is taken back first: its rows
// must not reach the record the new query fills.
bool CRewardPackQueryQueue::Submit(i32 kind, const SParameters& parameters) {
    const bool items = IsItemKind(kind);
    // A reference, so that the assignment at the end fills the slot itself.
    Pointer<SqlRequest>& live = items ? m_tItems.m_pRequest : m_tPack.m_pRequest;
    TakeBack(live);
    if (items) {
        m_tItems.m_tParameters = parameters;
        m_tItems.m_aItems.Clear();
    } else {
        m_tPack.m_tParameters = parameters;
        // Starting from a default record means a query without rows answers with a default pack
        // rather than the previous one.
        m_tPack.m_tPack = SRewardPack();
    }
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return false;
    Pointer<SqlRequest> request(new CQuery(this, kind, parameters));
    if (!request->IsReady()) return false;
    Pointer<SqlRequest> submitted;
    inventory->SubmitRequest(submitted, request);
    if (!submitted) return false;
    // The slot is filled only after the inventory has accepted the request; on every earlier
    // return it stays empty.
    live = submitted;
    return true;
}

void CRewardPackQueryQueue::TakeBack(Pointer<SqlRequest>& request) {
    if (!request) return;
    if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequest(request);
    // Either way no callback of it runs again.
    request->Reset();
    // Empties the caller's slot, so a completion carrying the old request no longer matches it.
    request.Reset();
}

// Each row replaces the record: with the rows in pack-id order the pack of
// the highest id is the answer.
void CRewardPackQueryQueue::OnPackRow(i32 kind, SqlStatement* row) {
    // A fresh record for each row keeps values of an earlier row out of the fields this kind does
    // not read.
    SRewardPack pack;
    ReadPack(*row, 0, kind, pack);
    m_tPack.m_tPack = pack;
}

void CRewardPackQueryQueue::OnItemRow(i32 kind, SqlStatement* row) {
    SRewardPackItem item;
    ReadItem(*row, kind, item);
    m_tItems.m_aItems.PushBack(item);
}

void CRewardPackQueryQueue::OnPackDone(i32, SqlRequest* request) {
    // Ignores a request that has been taken back or replaced.
    if (m_tPack.m_pRequest.Get() != request) return;
    // Read while the slot still holds its reference to the request.
    const bool failed = request->GetResult() != 0;
    // Emptied before the event is posted, so that whoever reacts by starting another pack query
    // finds no live one to cancel.
    m_tPack.m_pRequest.Reset();
    if (failed) return;
    CEventDataRewardPackResult result;
    result.m_tPack = m_tPack.m_tPack;
    EventManager::Instance().Post(CEventName(kPackResultEvent), SEventArg::Payload(&result));
}

void CRewardPackQueryQueue::OnItemsDone(i32, SqlRequest* request) {
    if (m_tItems.m_pRequest.Get() != request) return;
    const bool failed = request->GetResult() != 0;
    m_tItems.m_pRequest.Reset();
    if (!failed) {
        CEventDataRewardPackItemResult result;
        for (const SRewardPackItem& item : m_tItems.m_aItems) result.m_aItems.PushBack(item);
        EventManager::Instance().Post(CEventName(kItemResultEvent), SEventArg::Payload(&result));
    }
    m_tItems.m_aItems.Clear();
}

// The event's arguments are not looked at: any post of either result event moves the list on by
// one.
void CRewardPackQueryQueue::OnResult(u32, u32, u32, uptr) { Advance(); }

// The head was the query in flight; the rest move up and the new head
// starts. A failed query posts nothing, so what waits behind it waits for
// the next result event.
void CRewardPackQueryQueue::Advance() {
    // A query begun through a starter directly can answer while nothing is pending.
    if (m_aPending.IsEmpty()) return;
    // With A, B and C pending and A answered, A is erased, B becomes index 0 and is started, and C
    // keeps waiting.
    m_aPending.EraseAt(0);
    if (!m_aPending.IsEmpty()) Start(m_aPending[0]);
}
