/*
 * Takes item changes from inventory and reward events through an in-memory SQLite table and
 * announces the acquired ones. A change marked as an addition passes from the pending lookups
 * through the lookups in flight, the pending writes and the writes in flight to the acquisitions,
 * the working batch and at last an item-information request, whose answer becomes an event; other
 * changes start at the pending writes. The game loop drives this from Update, while the database
 * worker runs the bind, row and done callbacks. One lock guards the change lists and the request
 * table, another the acquisition queue, the item lookups and their results.
 */
#include "shop/inventory/inventory_store.h"

#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "storage/sql/sql_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {
constexpr const char* kPageEvent = "EVENT_INVENTORY_PAGE_RECEIVED";
constexpr const char* kProductEvent = "EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED";
constexpr const char* kVIPPackEvent = "EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL";
constexpr const char* kCachingEvent = "EVENT_INVENTORY_CACHING_STARTED";
// This name and the next are posted by the store; the four above are the ones it subscribes to.
constexpr const char* kUpdatedEvent = "EVENT_QBTV_INVENTORY_UPDATED";
constexpr const char* kAcquiredEvent = "EVENT_INVENTORY_ITEM_ACQUIRED";

// The local path as the file URI of an ATTACH statement: every byte other
// than the URI's plain ones is percent-escaped, so that a quote, '?', '#'
// or '%' in a folder name can neither end the SQL literal nor start the
// URI's query.
std::string UriPath(const char* path) {
    // The bytes are read as unsigned, so that one above 127 gives an index of 8 to 15 for its high
    // digit and not a negative one. A space (0x20) becomes "%20" and a quote (0x27) becomes "%27".
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
        const unsigned char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '-' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The game-loop side never waits for a lock that the worker may hold.
struct STryLock {
    // A failed try leaves taken false. The per-frame steps then skip their work and come back to
    // it in a later frame, and the destructor releases nothing.
    explicit STryLock(CMutex& m) : lock(m), taken(Lock::TryAcquire(m)) {}
    ~STryLock() {
        if (taken) Lock::Release(lock);
    }
    CMutex& lock;
    const bool taken;
};
// The waiting form, for worker callbacks and for calls such as AddChange and SubmitRequest that
// have no later frame in which to try again.
struct SHoldLock {
    explicit SHoldLock(CMutex& m) : lock(m) { Lock::Acquire(m); }
    ~SHoldLock() { Lock::Release(lock); }
    CMutex& lock;
};

// The request serves as a holder for a statement's text: the batches and the reset queue its
// GetText() with callbacks of their own. An id that Find does not know gives a null text.
Pointer<SqlRequest> Prepared(u32 id) {
    Pointer<SqlRequest> r(new SqlRequest());
    r->SetText(InventoryStatementTable::Find(id));
    return r;
}
}  // namespace

// ---------------------------------------------------------------------------
// Statements

const InventoryStatementTable::SEntry InventoryStatementTable::kEntries[kCount] = {
    {0, "DROP TABLE Inventory;"},
    {1, "CREATE TABLE IF NOT EXISTS 'Inventory' (\t'ItemId' \t\tINTEGER NOT NULL, \t'Quantity'\t\tINTEGER NOT NULL, "
        "\t'Type' \t\t\tINTEGER NOT NULL, \t'ExpireTime' \tINTEGER NOT NULL, PRIMARY KEY( ItemId ) );"},
    {2, "INSERT OR REPLACE INTO Inventory (ItemId, Quantity, Type, ExpireTime ) VALUES( @itemId, @quantity, -1, "
        "@expireTime )"},
    {3, "DROP TABLE InventoryCoupons;"},
    {4, "CREATE TABLE IF NOT EXISTS 'InventoryCoupons' (\t'CouponID' \t\tVARCHAR NOT NULL, 'Claimed'\t\t\tBOOL NOT "
        "NULL,'ExpireTime' \t\tINTEGER NOT NULL, 'CouponName' \t\tVARCHAR NOT NULL, 'CouponType' \t\tVARCHAR NOT "
        "NULL, 'CouponSubType' \tVARCHAR NOT NULL, PRIMARY KEY( CouponID ) );"},
    {5, "INSERT OR REPLACE INTO Inventory (CouponID, Claimed, ExpireTime, CouponName, CouponType, CouponSubType ) "
        "VALUES( @couponID, @claimed, @expireTime, @couponName, @couponType, @couponSubType )"},
    {7, "UPDATE Inventory SET Quantity = Quantity - 1 WHERE ItemId = @itemId AND Quantity > 0;"},
    {8, "UPDATE Inventory SET Quantity = Quantity - @quantity Where ItemId = @itemId "},
    {9, "SELECT Quantity FROM Inventory WHERE ItemId = @itemId"},
};

// An id must match exactly one entry. Id 6 has none and gives null, and an id entered twice would
// give null as well rather than one of the two texts.
const char* InventoryStatementTable::Find(u32 id) {
    const char* found = nullptr;
    u32 matches = 0;
    for (const SEntry& e : kEntries)
        if (e.uId == id) {
            found = e.szText;
            ++matches;
        }
    return matches == 1 ? found : nullptr;
}

// The columns are read by position in ItemInfoRow: name, description, item id, quantity, kind.
// Each real arm joins Inventory, so an item is found only after its row has been written, which is
// why announcements follow the write. The last arm has no condition and yields a row even for an
// item that none of the tables knows. A new arm needs its kind in TypeOfKind too.
const char* const ItemInfoQuery::kText =
    "SELECT Booster.Name, \"\" , Booster.ShopItemId, Inventory.Quantity, 'Booster' FROM Booster INNER JOIN "
    "Inventory ON Inventory.itemId = Booster.ShopItemId WHERE Booster.ShopItemId=@itemId"
    " UNION\tALL "
    "SELECT GuitarModifier.Name, GuitarModifier.Description, GuitarModifier.ShopItemId, Inventory.Quantity, "
    "'GuitarModifier' FROM GuitarModifier INNER JOIN Inventory ON Inventory.itemId = GuitarModifier.ShopItemId "
    "WHERE GuitarModifier.ShopItemId=@itemId"
    " UNION\tALL "
    "SELECT VantaPower.Name, VantaPower.Description, VantaPower.ShopItemId, Inventory.Quantity, 'VantaPower' FROM "
    "VantaPower INNER JOIN Inventory ON Inventory.itemId = VantaPower.ShopItemId WHERE VantaPower.ShopItemId=@itemId"
    " UNION\tALL "
    "SELECT Highway.Name, Highway.Description, Highway.ShopItemId, Inventory.Quantity, 'Highway' FROM Highway INNER "
    "JOIN Inventory ON Inventory.itemId = Highway.ShopItemId WHERE Highway.ShopItemId=@itemId"
    "  UNION\tALL "
    "SELECT PlayerCard.Name, PlayerCard.Description, PlayerCard.ShopItemId, Inventory.Quantity, 'PlayerCard' FROM "
    "PlayerCard INNER JOIN Inventory ON Inventory.itemId = PlayerCard.ShopItemId WHERE PlayerCard.ShopItemId=@itemId"
    "  UNION\tALL\t"
    "SELECT Definitions.Track.Title, Definitions.Track.Artist, ShopTrack.ShopItemId, Inventory.Quantity, 'Track' "
    "FROM ShopTrack INNER JOIN Definitions.Track On ShopTrack.TrackId=Definitions.Track.Id INNER JOIN Inventory ON "
    "Inventory.itemId = ShopTrack.ShopItemId WHERE ShopTrack.ShopItemId=@itemId"
    " UNION\tALL "
    "SELECT \"\", \"\", \"\", \"\", 'TypeNotInDatabase';";

// Gives -2 for a null or unknown kind, which ItemInfoRow takes as "nothing to announce". The text
// is cut to 15 characters; the longest known kind, GuitarModifier, has 14, so a cut text such as
// "TypeNotInDataba" can match none of them.
i32 ItemInfoQuery::TypeOfKind(const char* kind) {
    static const struct {
        const char* szKind;
        i32 iType;
    } kKinds[] = {{"Booster", 5},  {"GuitarModifier", 9}, {"VantaPower", 11}, {"Highway", 3},
                  {"PlayerCard", 2}, {"Track", 10},        {"VipPack", 13}};
    CFixedString<16> text;
    text.Assign(kind ? kind : "", u32(std::min<size_t>(kind ? std::strlen(kind) : 0, 15)));
    for (const auto& k : kKinds)
        if (std::strcmp(text.c_str(), k.szKind) == 0) return k.iType;
    return -2;
}

void SInventoryItemInfo::Fill(CEventDataInventoryItemAcquired& payload) const {
    payload.m_iPlayerIndex = -1;
    payload.m_szName.Assign(szName.c_str());
    payload.m_szDescription.Assign(szDescription.c_str());
    payload.m_iItemId = iShopItemId;
    payload.m_uQuantity = uQuantity;
    payload.m_uAmountAcquired = uAmountAcquired;
    payload.m_iItemType = iItemType;
    payload.m_iExpireTime = iExpireTime;
    payload.m_uSource = uSource;
}

// ---------------------------------------------------------------------------
// Change lists

CInventoryChangeList::CInventoryChangeList(u32 capacity, bool grows) : m_bGrows(grows) {
    // Nodes are linked by index, not by pointer, so the links survive a resize of the vector. All
    // nodes start on the free list: a capacity of 3 gives 0, 1, 2, then kNone. A capacity of 0
    // starts with no free node, and the first push then grows the list or fails.
    m_aNodes.resize(capacity);
    for (u32 i = 0; i < capacity; ++i) m_aNodes[i].uNext = i + 1 < capacity ? i + 1 : kNone;
    m_uFree = capacity ? 0 : kNone;
}

// Called only when the free list is empty. The size goes from 0 or 1 to 16, then 24, then 36;
// without the floor of 16, a size of 0 or 1 would stay as it is, since half of it rounds down to
// 0. The resize may move the nodes, so a pointer from Head() does not outlive it.
void CInventoryChangeList::Grow() {
    const u32 old = u32(m_aNodes.size());
    const u32 size = old < 2 ? 16 : old + old / 2;
    m_aNodes.resize(size);
    for (u32 i = old; i < size; ++i) m_aNodes[i].uNext = i + 1 < size ? i + 1 : m_uFree;
    m_uFree = old;
}

// Copies the change to the tail. False means that a list of fixed size is full and the change was
// not taken; a growing list makes room instead.
bool CInventoryChangeList::PushBack(const SInventoryChange& change) {
    if (m_uFree == kNone) {
        if (!m_bGrows) return false;
        Grow();
    }
    const u32 i = m_uFree;
    m_uFree = m_aNodes[i].uNext;
    m_aNodes[i].tChange = change;
    m_aNodes[i].uNext = kNone;
    // No tail means an empty list, so the new node becomes its head as well.
    if (m_uTail == kNone)
        m_uHead = i;
    else
        m_aNodes[m_uTail].uNext = i;
    m_uTail = i;
    ++m_uCount;
    return true;
}

SInventoryChange* CInventoryChangeList::Head() { return m_uHead == kNone ? nullptr : &m_aNodes[m_uHead].tChange; }
const SInventoryChange* CInventoryChangeList::Head() const {
    return m_uHead == kNone ? nullptr : &m_aNodes[m_uHead].tChange;
}

// Takes the oldest change; a null out just drops it. The node goes to the front of the free list,
// so the next push uses it again.
bool CInventoryChangeList::PopFront(SInventoryChange* out) {
    if (m_uHead == kNone) return false;
    const u32 i = m_uHead;
    if (out) *out = m_aNodes[i].tChange;
    m_uHead = m_aNodes[i].uNext;
    // When the last node leaves, the tail must go too, or the next PushBack would link its node
    // behind a freed one and the head would stay empty.
    if (m_uHead == kNone) m_uTail = kNone;
    m_aNodes[i].uNext = m_uFree;
    m_uFree = i;
    --m_uCount;
    return true;
}

// Pushes before it pops, so a full target leaves the change at the head of this list and the
// caller decides what becomes of it.
bool CInventoryChangeList::MoveHeadTo(CInventoryChangeList& to) {
    const SInventoryChange* head = Head();
    if (!head || !to.PushBack(*head)) return false;
    return PopFront();
}

void CInventoryChangeList::Clear() {
    // Only the links change: the nodes return to the free list and the vector keeps its size.
    while (PopFront()) {
    }
}

// ---------------------------------------------------------------------------
// The item-information request: its callbacks are the store's.

class CInventoryStore::CItemInfoRequest final : public SqlRequest {
public:
    explicit CItemInfoRequest(CInventoryStore* store) : m_pStore(store) { SetText(ItemInfoQuery::kText); }
    i32 CallBind(SqlStatement* statement) override { return m_pStore->ItemInfoBind(statement); }
    bool CallRow(SqlStatement* statement) override { return m_pStore->ItemInfoRow(*this, statement); }
    void Complete() override { m_pStore->ItemInfoDone(*this); }

    CInventoryStore* m_pStore;
    // Written by the row on the worker, read by the completion on the game
    // loop once the request has finished.
    std::vector<SInventoryItemInfo> m_aResults;
    // Tells ItemInfoDone whether the row has already removed this request's lookup, so that one
    // request uses up one lookup and no more.
    bool m_bRowSeen = false;
};

// ---------------------------------------------------------------------------
// The store

const char* const CInventoryStore::kAliases[IChannelDatabaseFeature::DOWNLOADED_COUNT] = {
    "Definitions", "Shop", "Premium", "Assets", "RivalSeasons"};

CInventoryStore::CInventoryStore() {
    for (u32 i = 0; i < kRequestSlots; ++i) {
        m_aSlots[i].uIndex = i;
        // Popped from the top: slot 0 is handed out first.
        m_auFree[i] = kRequestSlots - 1 - i;
    }
    m_uFreeCount = kRequestSlots;
    m_aAcquisitions.reserve(kAcquisitionQueue);
    m_aWorkingBatch.reserve(kAcquisitionQueue);
    m_aItemLookups.reserve(kAcquisitionQueue);
    m_pLookup = Prepared(InventoryStatementTable::READ_QUANTITY);
    m_pWrite = Prepared(InventoryStatementTable::WRITE_ITEM);
}

CInventoryStore::~CInventoryStore() {
    // Comes first, so that no event or database listener adds work while the rest is being taken
    // down.
    Unsubscribe();
    // The worker's callbacks reach into the lists below: let it finish
    // every job already queued before anything goes.
    if (m_tDatabase.IsOpen()) m_tDatabase.Close();
    SQLWorker* worker = m_tDatabase.GetWorker();
    while (worker && worker->GetDoneCount() < worker->GetQueuedCount()) std::this_thread::yield();
    m_tDatabase.Update();
    m_pLookup.Reset();
    m_pWrite.Reset();
    m_pDrop.Reset();
    m_pCreate.Reset();
    m_pConsume.Reset();
    {
        SHoldLock hold(m_tAcquisitionLock);
        m_aAcquisitions.clear();
        m_aWorkingBatch.clear();
        m_aItemLookups.clear();
        m_aResults.clear();
    }
    {
        SHoldLock hold(m_tStoreLock);
        // A request still in the table will never complete: cancel it, so
        // that its owner sees it end rather than wait on it for ever.
        while (m_uUsedHead != kNoSlot) {
            // ReleaseSlot moves m_uUsedHead on to the next slot, which is what ends this loop.
            if (SqlRequest* request = m_aSlots[m_uUsedHead].pRequest.Get()) request->Reset();
            ReleaseSlot(m_uUsedHead);
        }
    }
    // ClearChanges takes the store lock and then the acquisition lock itself, so it is called
    // after both scopes above have let go of them.
    ClearChanges();
    m_pAcknowledgement.Reset();
}

// A second call returns true and does nothing. SQLITE_OPEN_URI on this connection is what lets the
// later ATTACH statements use "file:" names with "?mode=ro". The result tells whether the CREATE
// statement was queued, not whether it has run.
bool CInventoryStore::Open() {
    if (m_tDatabase.IsOpen()) return true;
    // The worker writes the open's error text later: it lives with the store.
    m_tDatabase.Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, &m_szOpenError);
    if (!m_tDatabase.IsOpen()) return false;
    m_tDatabase.SetUsable(true);
    m_pConsume = Prepared(InventoryStatementTable::CONSUME_ONE);
    const bool created = QueueStatement(InventoryStatementTable::CREATE_INVENTORY);
    Subscribe();
    return created;
}

// Queues a statement without callbacks, so its outcome on the worker is not reported. False means
// an unknown id or a query that was not accepted.
bool CInventoryStore::QueueStatement(u32 id) {
    const char* text = InventoryStatementTable::Find(id);
    return text && m_tDatabase.QueueQuery(text, SqlCallback(), SqlRowCallback(), SqlDoneCallback());
}

void CInventoryStore::Subscribe() {
    // The flag keeps a repeated call from registering the handlers twice. Without a database
    // feature only the events are subscribed.
    if (m_bSubscribed) return;
    m_bSubscribed = true;
    if (IChannelDatabaseFeature* feature = IChannelDatabaseFeature::Find()) {
        feature->AddOpenedListener(IChannelDatabaseFeature::OpenedListener(this, &CInventoryStore::OnDatabasesReady));
        feature->AddClosedListener(IChannelDatabaseFeature::ClosedListener(this, &CInventoryStore::OnDatabasesClosing));
    }
    EventManager& events = EventManager::Instance();
    events.Subscribe(kVIPPackEvent, EventDelegate(this, &CInventoryStore::OnVIPPackOpened));
    events.Subscribe(kProductEvent, EventDelegate(this, &CInventoryStore::OnProductAcquired));
    events.Subscribe(kPageEvent, EventDelegate(this, &CInventoryStore::OnInventoryPageReceived));
    events.Subscribe(kCachingEvent, EventDelegate(this, &CInventoryStore::OnCachingStarted));
}

void CInventoryStore::Unsubscribe() {
    // Each removal builds a delegate from the same object and method as Subscribe did, as that is
    // how the registration is found again. A handler added there needs its line here, or it would
    // outlive the store.
    if (!m_bSubscribed) return;
    m_bSubscribed = false;
    if (IChannelDatabaseFeature* feature = IChannelDatabaseFeature::Find()) {
        feature->RemoveOpenedListener(
            IChannelDatabaseFeature::OpenedListener(this, &CInventoryStore::OnDatabasesReady));
        feature->RemoveClosedListener(
            IChannelDatabaseFeature::ClosedListener(this, &CInventoryStore::OnDatabasesClosing));
    }
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(kVIPPackEvent, EventDelegate(this, &CInventoryStore::OnVIPPackOpened));
    events.Unsubscribe(kProductEvent, EventDelegate(this, &CInventoryStore::OnProductAcquired));
    events.Unsubscribe(kPageEvent, EventDelegate(this, &CInventoryStore::OnInventoryPageReceived));
    events.Unsubscribe(kCachingEvent, EventDelegate(this, &CInventoryStore::OnCachingStarted));
}

// ---------------------------------------------------------------------------
// Per frame

void CInventoryStore::Update(f32) {
    if (!m_tDatabase.IsOpen()) return;
    // The databases may be ready before the schedule is loaded; OnDatabasesReady then only leaves
    // this flag, and the schedule is checked here once a frame.
    if (m_bAttachmentPending) {
        CSchedule* schedule = CSchedule::Find();
        if (schedule && schedule->IsLoaded()) Attach();
    }
    m_tDatabase.Update();
    // Runs before UpdateRequests, so an item-information request submitted here can be handed to
    // the worker in the same frame. Results gathered by the completions in UpdateRequests are
    // posted by a later frame's call.
    AnnounceAcquisitions();
    UpdateRequests();
    // New batches start only in STATE_RUN. A round of batches goes to
    // STATE_WAIT_IDLE_THEN_ANNOUNCE and returns once the database has nothing pending; a reset
    // goes through STATE_WAIT_IDLE and returns without the update event.
    switch (m_uState) {
        case STATE_WAIT_IDLE:
            if (!m_tDatabase.HasPendingRequests()) m_uState = STATE_RUN;
            break;
        case STATE_RUN:
            RunBatches();
            break;
        case STATE_WAIT_IDLE_THEN_ANNOUNCE:
            // An added item takes two rounds, one for its lookup and one for its write, so the
            // update event can be posted twice on its way.
            if (!m_tDatabase.HasPendingRequests()) {
                m_uState = STATE_RUN;
                PostEvent(kUpdatedEvent);
            }
            break;
        case STATE_RESET: {
            STryLock lock(m_tStoreLock);
            // With the lock taken elsewhere the state stays STATE_RESET, and the whole step is
            // tried again next frame.
            if (!lock.taken) break;
            m_pDrop = Prepared(InventoryStatementTable::DROP_INVENTORY);
            m_pCreate = Prepared(InventoryStatementTable::CREATE_INVENTORY);
            // The DROP has to be queued first. The CREATE has IF NOT EXISTS, so ahead of the DROP
            // it would do nothing, and the DROP would then leave no table at all.
            m_tDatabase.QueueQuery(m_pDrop->GetText(), SqlCallback(), SqlRowCallback(), SqlDoneCallback());
            m_tDatabase.QueueQuery(m_pCreate->GetText(), SqlCallback(), SqlRowCallback(), SqlDoneCallback());
            m_tWritePending.Clear();
            m_tWriteInFlight.Clear();
            m_uState = STATE_WAIT_IDLE;
            break;
        }
        default:
            break;
    }
}

void CInventoryStore::RunBatches() {
    // A reset asked for while a batch was at the database is taken up here, on the first run after
    // it went idle. Clearing the mark makes it happen once, and no new batch is queued in this
    // frame.
    if (m_uDeferredReset == kDeferredReset) {
        m_uDeferredReset = 0;
        m_uState = STATE_RESET;
    } else {
        STryLock lock(m_tStoreLock);
        if (lock.taken) {
            // A batch starts only when its in-flight list is empty. The lookup and write lists are
            // separate, so both kinds may be queued in the same frame without mixing up their
            // records.
            if (!m_tLookupPending.IsEmpty() && m_tLookupInFlight.IsEmpty()) {
                QueueLookupBatch();
                m_uState = STATE_WAIT_IDLE_THEN_ANNOUNCE;
            }
            if (!m_tWritePending.IsEmpty() && m_tWriteInFlight.IsEmpty()) {
                QueueWriteBatch();
                m_uState = STATE_WAIT_IDLE_THEN_ANNOUNCE;
            }
        }
    }
    // New acquisitions are taken over only when the last batch has been worked off; until then
    // they gather in m_aAcquisitions, where WriteDone adds to them.
    if (!m_bBatchInProgress) {
        STryLock lock(m_tAcquisitionLock);
        if (lock.taken && !m_aAcquisitions.empty()) {
            m_bBatchInProgress = true;
            // Appended, not assigned, so that records still in the working batch keep their place
            // ahead of the new ones.
            m_aWorkingBatch.insert(m_aWorkingBatch.end(), m_aAcquisitions.begin(), m_aAcquisitions.end());
            m_aAcquisitions.clear();
        }
    }
}

// Under the store lock. The worker's binds take the store lock too, so a
// record moved to the in-flight list just after its statement was queued is
// there before the bind looks for it.
void CInventoryStore::QueueLookupBatch() {
    // The statements carry no record of their own. The pairing rests on order: the first statement
    // works on the head of the in-flight list, its done callback removes that head, and the next
    // statement finds its own record there. So each queued statement must move exactly one record.
    // If the third of three queries is refused, two records are in flight and the third stays
    // pending for a later round.
    for (u32 n = 0; n < kBatchSize && !m_tLookupPending.IsEmpty(); ++n) {
        if (!m_tDatabase.QueueQuery(m_pLookup->GetText(), SqlCallback(this, &CInventoryStore::LookupBind),
                                    SqlRowCallback(this, &CInventoryStore::LookupRow),
                                    SqlDoneCallback(this, &CInventoryStore::LookupDone)))
            break;
        m_tLookupPending.MoveHeadTo(m_tLookupInFlight);
    }
}

// Under the store lock.
void CInventoryStore::QueueWriteBatch() {
    // Pairs statements with records by order, as the lookups do. The statement is an INSERT OR
    // REPLACE and returns no rows, hence the empty row callback.
    for (u32 n = 0; n < kBatchSize && !m_tWritePending.IsEmpty(); ++n) {
        if (!m_tDatabase.QueueQuery(m_pWrite->GetText(), SqlCallback(this, &CInventoryStore::WriteBind),
                                    SqlRowCallback(), SqlDoneCallback(this, &CInventoryStore::WriteDone)))
            break;
        m_tWritePending.MoveHeadTo(m_tWriteInFlight);
    }
}

int CInventoryStore::LookupBind(SqlStatement* statement) {
    SHoldLock hold(m_tStoreLock);
    const SInventoryChange* head = m_tLookupInFlight.Head();
    // Without a record there is nothing to bind, and the error code reports that instead of
    // letting the statement go on with an unbound id.
    if (!head) return SQLITE_MISUSE;
    return statement->BindInt(statement->GetParameterIndex("@itemId"), i32(head->tItem.m_uShopItemID));
}

bool CInventoryStore::LookupRow(SqlStatement* statement) {
    SHoldLock hold(m_tStoreLock);
    // Keeps the quantity stored before the write, from which ItemInfoRow works out the amount
    // acquired. An item not yet in the table gives no row, and the field keeps the value the
    // change came with.
    if (SInventoryChange* head = m_tLookupInFlight.Head()) head->uPreviousQuantity = u32(statement->GetInt(0));
    return false;
}

// Passes the change on to the writes whatever the result was, so a failed lookup does not hold up
// the write. The head must leave the in-flight list in either case, or the next statement would
// work on the wrong record.
void CInventoryStore::LookupDone(int) {
    SHoldLock hold(m_tStoreLock);
    // A full write list drops the change.
    if (!m_tLookupInFlight.MoveHeadTo(m_tWritePending)) m_tLookupInFlight.PopFront();
}

// The quantity is bound as the new total and replaces the stored one; it is not added to it. The
// first bind that fails ends the sequence and its code is returned.
int CInventoryStore::WriteBind(SqlStatement* statement) {
    SHoldLock hold(m_tStoreLock);
    const SInventoryChange* head = m_tWriteInFlight.Head();
    if (!head) return SQLITE_MISUSE;
    int rc = statement->BindInt(statement->GetParameterIndex("@itemId"), i32(head->tItem.m_uShopItemID));
    if (rc == SQLITE_OK) rc = statement->BindInt(statement->GetParameterIndex("@quantity"), i32(head->tItem.m_uQuantity));
    // The table holds whole seconds while the change holds milliseconds: 90500 ms is stored as 90.
    if (rc == SQLITE_OK)
        rc = statement->BindInt64(statement->GetParameterIndex("@expireTime"), head->tItem.m_tExpireTime.GetMs() / 1000);
    return rc;
}

void CInventoryStore::WriteDone(int) {
    SInventoryChange done;
    {
        // The record is copied out and the store lock released before the acquisition lock is
        // taken, so this callback does not hold both at once.
        SHoldLock hold(m_tStoreLock);
        if (!m_tWriteInFlight.PopFront(&done)) return;
    }
    // Changes that were not marked as additions, such as the items of a plain inventory page, end
    // here: stored, but not announced.
    if (done.uAddFlag != 1) return;
    SHoldLock hold(m_tAcquisitionLock);
    // With a full queue the announcement is dropped; the write itself has already been through the
    // database.
    if (m_aAcquisitions.size() < kAcquisitionQueue) m_aAcquisitions.push_back(done);
}

// ---------------------------------------------------------------------------
// Announcements

void CInventoryStore::AnnounceAcquisitions() {
    // Until the inventory cache is ready the batch stays as it is. After that, each call starts at
    // most one item-information request, for the front of the working batch.
    if (!m_bBatchInProgress || !InventoryCache::IsInventoryReady()) return;
    // The working batch is the game loop's alone; the worker reads the
    // lookups in flight only once the walk has queued their request, later
    // in the frame. So the request is submitted outside the acquisition
    // lock (the store lock is never taken inside it).
    std::vector<SInventoryItemInfo> finished;
    bool start = false;
    {
        STryLock lock(m_tAcquisitionLock);
        if (!lock.taken) {
            m_bBatchInProgress = m_uOutstanding.load() != 0;
            return;
        }
        start = !m_aWorkingBatch.empty() && m_aItemLookups.size() < kAcquisitionQueue;
        // The swap empties the shared list in one step, so the events below can be posted without
        // holding the acquisition lock.
        finished.swap(m_aResults);
    }
    if (start) {
        Pointer<SqlRequest> handle;
        SubmitRequest(handle, Pointer<SqlRequest>(new CItemInfoRequest(this)));
        // Without a free slot the record waits for the next frame: a lookup
        // counted for a request that never runs would keep the batch open
        // for ever and shift every later answer by one.
        if (handle) {
            SHoldLock hold(m_tAcquisitionLock);
            // A request does not know which lookup is its own. The match rests on order:
            // SubmitRequest appends to the tail of the used slots and WalkRequests queues them
            // from the head, so lookups must be pushed in the order of their requests.
            m_aItemLookups.push_back(m_aWorkingBatch.front());
            // ItemInfoDone takes this count down again; while it is above zero the batch counts as
            // in progress.
            m_uOutstanding.fetch_add(1);
            m_aWorkingBatch.erase(m_aWorkingBatch.begin());
        }
    }
    m_bBatchInProgress = m_uOutstanding.load() != 0 || !m_aWorkingBatch.empty();
    for (const SInventoryItemInfo& info : finished) {
        CEventDataInventoryItemAcquired payload;
        info.Fill(payload);
        // The results have already left m_aResults, so without an initialised event manager these
        // announcements are lost, not put off.
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised())
            events.Post(CEventName(kAcquiredEvent), SEventArg::Payload(&payload, kEventArgPayload2));
    }
}

int CInventoryStore::ItemInfoBind(SqlStatement* statement) {
    SHoldLock hold(m_tAcquisitionLock);
    // The front lookup is only read here. It stays in the list because ItemInfoRow still needs its
    // previous quantity and source.
    if (m_aItemLookups.empty()) return SQLITE_MISUSE;
    return statement->BindInt64(statement->GetParameterIndex("@itemId"), i64(m_aItemLookups.front().tItem.m_uShopItemID));
}

bool CInventoryStore::ItemInfoRow(CItemInfoRequest& request, SqlStatement* statement) {
    SHoldLock hold(m_tAcquisitionLock);
    request.m_bRowSeen = true;
    if (m_aItemLookups.empty()) return false;
    const SInventoryChange& change = m_aItemLookups.front();
    const i32 type = ItemInfoQuery::TypeOfKind(statement->GetText(4));
    // The row of an item in none of the tables has type -2. It gives no result, so no event
    // follows, but its lookup is still removed below.
    if (type != -2) {
        SInventoryItemInfo info;
        const char* name = statement->GetText(0);
        const char* description = statement->GetText(1);
        info.szName.Assign(name ? name : "");
        info.szDescription.Assign(description ? description : "");
        info.iShopItemId = statement->GetInt(2);
        info.uQuantity = u32(statement->GetInt(3));
        // The amount is the new total less the one read before the write: from 5 to 8 gives 3. A
        // total that fell from 8 to 5 gives 0, where the unsigned subtraction would wrap to a huge
        // number.
        info.uAmountAcquired = info.uQuantity > change.uPreviousQuantity ? info.uQuantity - change.uPreviousQuantity : 0;
        info.iItemType = type;
        info.iExpireTime = 0;
        info.uSource = change.uSource;
        request.m_aResults.push_back(info);
    }
    // Comes after the last use of change, which refers to this very element.
    m_aItemLookups.erase(m_aItemLookups.begin());
    return false;
}

// Runs on the game loop through Complete(), after the store lock has been released, and hands the
// request's own results over to the shared list.
void CInventoryStore::ItemInfoDone(CItemInfoRequest& request) {
    SHoldLock hold(m_tAcquisitionLock);
    // A query that failed before its row still used up its lookup: the next
    // answer belongs to the next record.
    if (!request.m_bRowSeen && !m_aItemLookups.empty()) m_aItemLookups.erase(m_aItemLookups.begin());
    // Marked as seen even without a row, so that completing the request again could not use up
    // another record's lookup.
    request.m_bRowSeen = true;
    m_aResults.insert(m_aResults.end(), request.m_aResults.begin(), request.m_aResults.end());
    request.m_aResults.clear();
    // The test keeps the unsigned counter from wrapping below zero.
    if (m_uOutstanding.load() != 0) m_uOutstanding.fetch_sub(1);
}

// ---------------------------------------------------------------------------
// Receiving items

void CInventoryStore::Receive(const SInventoryChange& change) {
    // Play tokens and the party pass go to their own delegates and enter neither change list, so
    // they are not written to the table or announced from here.
    const u32 id = change.tItem.m_uShopItemID;
    if (id == ITEM_PLAY_TOKENS) {
        m_tReceivePlayTokens(change);
    } else if (id == ITEM_PARTY_PASS) {
        m_tReceivePartyPass(change);
    } else {
        AddChange(change);
    }
}

void CInventoryStore::AddChange(const SInventoryChange& change) {
    SHoldLock hold(m_tStoreLock);
    // A full write list turns away additions as well, since their lookups have to move into that
    // same list when they finish.
    if (m_tWritePending.IsFull()) return;
    // An addition is looked up first because the write replaces the old quantity, which could not
    // be read afterwards. Other changes need no comparison and go straight to the writes.
    if (change.uAddFlag == 1)
        m_tLookupPending.PushBack(change);
    else
        m_tWritePending.PushBack(change);
}

void CInventoryStore::ClearChanges() {
    {
        // The in-flight lists are left alone: statements already queued still take their records
        // from the heads of those lists.
        SHoldLock hold(m_tStoreLock);
        m_tLookupPending.Clear();
        m_tWritePending.Clear();
    }
    SHoldLock hold(m_tAcquisitionLock);
    m_aAcquisitions.clear();
    m_aWorkingBatch.clear();
}

void CInventoryStore::OnInventoryPageReceived(u32, u32 kind, u32, uptr value) {
    const auto* page = PayloadAs<CEventData_InventoryPageReceived>(kind, value);
    if (!page) return;
    // Items of a given-items page count as additions and are announced; those of any other page
    // are only written to the table.
    const bool given = page->m_uPageKind == CEventData_InventoryPageReceived::PAGE_GIVEN_ITEMS;
    // The count comes with the event, so it is held to the array's size and a larger number cannot
    // read past m_aItems.
    const u32 count = std::min(page->m_uItemCount, CEventData_InventoryPageReceived::kMaxItems);
    for (u32 i = 0; i < count; ++i) {
        SInventoryChange change;
        change.tItem = page->m_aItems[i];
        change.uAddFlag = given ? 1 : 0;
        change.uSource = given ? SInventoryChange::SOURCE_GIVEN_ITEMS_PAGE : SInventoryChange::SOURCE_PAGE;
        Receive(change);
    }
}

namespace {
// Serves both reward payloads, which share the names ItemCount and Items; the caller passes the
// array size of its own payload as the limit. All items are marked as additions, so they take the
// way through the lookup and are announced.
template <class P>
void ReceiveRewardItems(const P& payload, u32 limit, u32 source, const Delegate<void(const SInventoryChange&)>& to) {
    const u32 count = std::min(payload.ItemCount, limit);
    for (u32 i = 0; i < count; ++i) {
        const auto& item = payload.Items[i];
        SInventoryChange change;
        change.tItem.m_uShopItemID = u32(item.ItemId);
        change.tItem.m_uQuantity = item.Quantity;
        // The payload's time is taken as milliseconds; 60000 here ends up as 60 in the table,
        // after the division in WriteBind.
        change.tItem.m_tExpireTime = CTimeValue::FromMs(item.Time);
        change.uAddFlag = 1;
        change.uSource = source;
        to(change);
    }
}
}  // namespace

// An event whose payload is not of the expected type is ignored, here and in OnVIPPackOpened.
void CInventoryStore::OnProductAcquired(u32, u32 kind, u32, uptr value) {
    if (const auto* items = PayloadAs<CRewardsProcessEventData_Items>(kind, value))
        ReceiveRewardItems(*items, CRewardsProcessEventData_Items::kMaxItems, SInventoryChange::SOURCE_PRODUCT,
                           Delegate<void(const SInventoryChange&)>(this, &CInventoryStore::Receive));
}

void CInventoryStore::OnVIPPackOpened(u32, u32 kind, u32, uptr value) {
    if (const auto* pack = PayloadAs<CRewardsProcessEventData_VIPPackOpened>(kind, value))
        ReceiveRewardItems(*pack, CRewardsProcessEventData_VIPPackOpened::kMaxItems, SInventoryChange::SOURCE_VIP_PACK,
                           Delegate<void(const SInventoryChange&)>(this, &CInventoryStore::Receive));
}

void CInventoryStore::OnCachingStarted(u32, u32, u32, uptr) {
    // During a round of batches the reset is only noted, and RunBatches takes it up once the
    // database is idle. In STATE_WAIT_IDLE or STATE_RESET nothing is noted, as a reset is already
    // under way or no batch has run yet.
    if (m_uState == STATE_WAIT_IDLE_THEN_ANNOUNCE)
        m_uDeferredReset = kDeferredReset;
    else if (m_uState == STATE_RUN)
        m_uState = STATE_RESET;
    // The token count is kept outside the table, so dropping the table would not clear it; it is
    // set to zero through the delegate in every state.
    m_tPlayTokens(0);
}

// ---------------------------------------------------------------------------
// The request table

void CInventoryStore::SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>& submitted) {
    // The caller may hand its own handle as both.
    const Pointer<SqlRequest> request = submitted;
    // An empty out is the answer for failure: it stays empty for a null request and when there is
    // no free slot. A filled out means the request has a slot, not that it has run.
    out.Reset();
    if (!request) return;
    SHoldLock hold(m_tStoreLock);
    if (m_uFreeCount == 0) return;  // the caller's reference was the last: the request goes
    const u32 index = m_auFree[--m_uFreeCount];
    SRequestSlot& slot = m_aSlots[index];
    slot.bInUse = true;
    slot.bInWorker.store(false);
    slot.pRequest = request;
    slot.uNext = kNoSlot;
    // Linked in at the tail, so that WalkRequests hands requests to the worker in the order they
    // were submitted.
    slot.uPrevious = m_uUsedTail;
    if (m_uUsedTail == kNoSlot)
        m_uUsedHead = index;
    else
        m_aSlots[m_uUsedTail].uNext = index;
    m_uUsedTail = index;
    out = request;
}

// Call it with the store lock held and with bInWorker false, because the worker reaches the
// request through this slot. It drops the slot's reference, closes the gap in the used list and
// puts the index on top of the free stack. It also clears uNext, so a loop over the list must read
// that first.
void CInventoryStore::ReleaseSlot(u32 index) {
    SRequestSlot& slot = m_aSlots[index];
    slot.pRequest.Reset();
    if (slot.uPrevious == kNoSlot)
        m_uUsedHead = slot.uNext;
    else
        m_aSlots[slot.uPrevious].uNext = slot.uNext;
    if (slot.uNext == kNoSlot)
        m_uUsedTail = slot.uPrevious;
    else
        m_aSlots[slot.uNext].uPrevious = slot.uPrevious;
    slot.uNext = slot.uPrevious = kNoSlot;
    slot.bInUse = false;
    m_auFree[m_uFreeCount++] = index;
}

int CInventoryStore::SRequestSlot::OnBind(SqlStatement* statement) { return pRequest->CallBind(statement); }
bool CInventoryStore::SRequestSlot::OnRow(SqlStatement* statement) { return pRequest->CallRow(statement); }
void CInventoryStore::SRequestSlot::OnDone(int result) {
    // The result is set before the flag falls. The other way round, the game loop could release
    // the slot and its request while the worker was still writing the result.
    pRequest->SetResult(result);
    bInWorker.store(false);
}

void CInventoryStore::UpdateRequests() {
    // Requests submitted before the downloaded databases are attached, or after they are closed,
    // wait in their slots until the next Attach.
    if (!m_bAttached) return;
    // Completions run after the walk, in slot order, outside the store lock:
    // they may submit again or take the acquisition lock.
    std::vector<Pointer<SqlRequest>> finished;
    {
        STryLock lock(m_tStoreLock);
        if (!lock.taken) return;
        WalkRequests(finished);
    }
    for (const Pointer<SqlRequest>& request : finished) request->Complete();
}

void CInventoryStore::WalkRequests(std::vector<Pointer<SqlRequest>>& finished) {
    u32 index = m_uUsedHead;
    while (index != kNoSlot) {
        SRequestSlot& slot = m_aSlots[index];
        // Read now, because ReleaseSlot sets the slot's uNext to kNoSlot.
        const u32 next = slot.uNext;
        if (!slot.pRequest) break;
        SqlRequest* request = slot.pRequest.Get();
        // The worker is done with a request only once its completion has
        // returned: until then its slot and its reference stay.
        const bool inWorker = slot.bInWorker.load();
        // The flag was read ahead of the state, so a completion that returns between the two reads
        // only puts the release off to a later walk.
        switch (request->GetState()) {
            case SqlRequest::kStateNew:
                // State and flag are set before queueing, as the worker may run the query to its
                // end before QueueQuery returns; set afterwards, they would overwrite its result.
                request->SetState(SqlRequest::kStateRunning);
                slot.bInWorker.store(true);
                if (!m_tDatabase.QueueQuery(request->GetText(), SqlCallback(&slot, &SRequestSlot::OnBind),
                                            SqlRowCallback(&slot, &SRequestSlot::OnRow),
                                            SqlDoneCallback(&slot, &SRequestSlot::OnDone))) {
                    // The worker's ring is full: try again next frame.
                    slot.bInWorker.store(false);
                    request->SetState(SqlRequest::kStateNew);
                    // Ends the walk instead of going on to the next slot, so later requests do not
                    // overtake this one. Those already gathered in finished are still completed by
                    // the caller.
                    return;
                }
                break;
            case SqlRequest::kStateFinished:
                if (inWorker) break;
                // This reference keeps the request alive until its Complete() has run, after
                // ReleaseSlot has dropped the slot's own.
                finished.push_back(slot.pRequest);
                ReleaseSlot(index);
                break;
            case SqlRequest::kStateRelease:
                // Released like a finished request, but without a call to Complete().
                if (inWorker) break;
                ReleaseSlot(index);
                break;
            case SqlRequest::kStateCancelled:
                // Cancelled before the worker saw it, or after it finished
                // there: nothing will finish it any more. One cancelled while
                // the worker runs it is finished by the worker.
                if (!inWorker) ReleaseSlot(index);
                break;
            default:
                break;
        }
        index = next;
    }
}

u32 CInventoryStore::GetRequestsInUse() {
    // The getters from here on wait for the lock, since the worker changes these lists from its
    // callbacks.
    SHoldLock hold(m_tStoreLock);
    return kRequestSlots - m_uFreeCount;
}
u32 CInventoryStore::GetQueuedAcquisitionCount() {
    SHoldLock hold(m_tAcquisitionLock);
    return u32(m_aAcquisitions.size());
}
u32 CInventoryStore::GetLookupPendingCount() {
    SHoldLock hold(m_tStoreLock);
    return m_tLookupPending.GetCount();
}
u32 CInventoryStore::GetWritePendingCount() {
    SHoldLock hold(m_tStoreLock);
    return m_tWritePending.GetCount();
}
u32 CInventoryStore::GetInFlightCount() {
    SHoldLock hold(m_tStoreLock);
    return m_tLookupInFlight.GetCount() + m_tWriteInFlight.GetCount();
}

// ---------------------------------------------------------------------------
// Attaching the downloaded databases

void CInventoryStore::OnDatabasesReady(CDatabase*) {
    CSchedule* schedule = CSchedule::Find();
    // Attaches at once only when the schedule is there; otherwise Update watches for it.
    if (schedule && schedule->IsLoaded())
        Attach();
    else
        m_bAttachmentPending = true;
}

void CInventoryStore::OnDatabasesClosing() {
    // An attach still waiting for the schedule would open the files while
    // they are being replaced.
    m_bAttachmentPending = false;
    // Nothing was attached, so there is nothing to detach and no acknowledgement to give.
    if (!m_bAttached) return;
    Detach();
    // Stops UpdateRequests, so waiting requests are not run against databases that are gone; they
    // keep their slots until the next Attach.
    m_bAttached = false;
}

void CInventoryStore::Attach() {
    m_bReady = true;
    m_bAttached = true;
    m_bAttachmentPending = false;
    // Keeps the databases from being attached twice under the same names; Detach clears the mark.
    if (m_bAttachRequested) return;
    m_bAttachRequested = true;
    IChannelDatabaseFeature* feature = IChannelDatabaseFeature::Find();
    for (u32 i = 0; i < IChannelDatabaseFeature::DOWNLOADED_COUNT; ++i) {
        const char* path = feature ? feature->GetDownloadedPath(i) : "";
        // A database without a path is skipped and the others are still attached. Without the
        // feature none is attached, yet the store still counts as attached and runs requests.
        if (!path || !*path) {
            m_aszAttach[i].clear();
            continue;
        }
        // For the path "/data/my shop.db" and the alias Shop this gives ATTACH
        // 'file:/data/my%20shop.db?mode=ro' AS Shop. Read-only mode also keeps SQLite from
        // creating a file that is missing. The alias is the prefix by which queries name the
        // tables, as in Definitions.Track.
        m_aszAttach[i] = "ATTACH 'file:" + UriPath(path) + "?mode=ro' AS " + kAliases[i];
        m_tDatabase.QueueQuery(m_aszAttach[i].c_str(), SqlCallback(), SqlRowCallback(), SqlDoneCallback());
    }
}

void CInventoryStore::Detach() {
    if (!m_bAttachRequested) return;
    m_bAttachRequested = false;
    IChannelDatabaseFeature* feature = IChannelDatabaseFeature::Find();
    {
        // The acknowledgement is in place before the last DETACH is queued, since its completion
        // may run on the worker straight away. The lock is released again before queueing because
        // DetachDone, which is also called directly below, takes it itself.
        SHoldLock hold(m_tStoreLock);
        m_pAcknowledgement = feature ? feature->GetDetachAcknowledgement() : nullptr;
        m_tAcknowledge = m_pAcknowledgement ? Delegate<void()>(m_pAcknowledgement.Get(),
                                                               &IChannelDatabaseFeature::CDetachAcknowledgement::Acknowledge)
                                            : Delegate<void()>();
    }
    // Premium comes last and alone carries the completion, so the acknowledgement follows the
    // other four. An entry added to this order must stay ahead of it.
    static const u32 kOrder[] = {IChannelDatabaseFeature::DEFINITIONS, IChannelDatabaseFeature::SHOP,
                                 IChannelDatabaseFeature::ASSETS, IChannelDatabaseFeature::RIVAL_SEASONS,
                                 IChannelDatabaseFeature::PREMIUM};
    for (u32 i : kOrder) {
        m_aszDetach[i] = std::string("DETACH ") + kAliases[i];
        const bool last = i == IChannelDatabaseFeature::PREMIUM;
        const bool queued =
            m_tDatabase.QueueQuery(m_aszDetach[i].c_str(), SqlCallback(), SqlRowCallback(),
                                   last ? SqlDoneCallback(this, &CInventoryStore::DetachDone) : SqlDoneCallback());
        // Never leave the feature waiting for an acknowledgement that cannot come.
        if (last && !queued) DetachDone(SQLITE_FULL);
    }
}

// Acknowledges whatever the result was, so a DETACH that failed does not hold the feature up.
void CInventoryStore::DetachDone(int) {
    Delegate<void()> acknowledge;
    Pointer<IChannelDatabaseFeature::CDetachAcknowledgement> target;
    {
        SHoldLock hold(m_tStoreLock);
        acknowledge = m_tAcknowledge;
        m_tAcknowledge.Reset();
        // The reference moves into a local and keeps the target alive during the call, as the
        // delegate was made from its bare pointer. Emptying both members means that one Detach is
        // acknowledged once.
        target = std::move(m_pAcknowledgement);
    }
    // Called after the store lock is released, so the acknowledgement does not run under it.
    acknowledge();
}
