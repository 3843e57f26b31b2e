#pragma once
// The player's owned items, kept in a private SQLite database that lives in
// memory. Items arrive as inventory pages and reward notifications; the
// store writes them into its "Inventory" table in batches on the database
// worker, announces new acquisitions and posts EVENT_QBTV_INVENTORY_UPDATED
// after each finished batch. The downloaded channel databases are attached
// to the same connection (read-only) so shop queries can join them with
// "Inventory", and menus run their own queries on it through the request
// table.
//
// Threads: the game loop runs Update, the event handlers and the request
// completions; the database worker runs every bind and row callback and the
// batches' completions. The change lists and the request table are shared
// under the store lock, the acquisition lists under the acquisition lock;
// the game-loop side only ever tries either lock and skips the frame when it
// is busy.
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/time/time_value.h"
#include "game/payload/payload_records.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"
#include "game/services/stream_cache_policy.h"
#include "storage/sql/database.h"

#include <atomic>
#include <string>
#include <vector>

class SqlStatement;
class CEventDataInventoryItemAcquired;

// The store's statements, taken by id. An id that is absent, or present
// more than once, gives no text.
namespace InventoryStatementTable {
struct SEntry {
    u32 uId;
    const char* szText;
};
constexpr u32 kCount = 9;
extern const SEntry kEntries[kCount];
// Null for an id without exactly one entry.
const char* Find(u32 id);
enum : u32 {
    DROP_INVENTORY = 0,
    CREATE_INVENTORY = 1,
    WRITE_ITEM = 2,
    DROP_COUPONS = 3,
    CREATE_COUPONS = 4,
    WRITE_COUPON = 5,
    CONSUME_ONE = 7,
    CONSUME_QUANTITY = 8,
    READ_QUANTITY = 9,
};
}  // namespace InventoryStatementTable

// The item-information query: an owned item's texts and kind from whichever
// attached shop table holds it; always at least the 'TypeNotInDatabase' row.
namespace ItemInfoQuery {
extern const char* const kText;
// The shop item type of a kind text (read as at most 15 characters); -2
// (no type) for any other text.
i32 TypeOfKind(const char* kind);
}  // namespace ItemInfoQuery

// One change of the inventory: the item as received and what the store
// learns of it.
struct SInventoryChange {
    enum : u32 { SOURCE_PAGE = 1, SOURCE_GIVEN_ITEMS_PAGE = 2, SOURCE_PRODUCT = 3, SOURCE_VIP_PACK = 4 };
    SMarketplaceInventoryItem tItem;
    u32 uAddFlag = 0;  // 1: an acquisition to announce; 0: only replaces the row
    u32 uSource = 0;
    u32 uPreviousQuantity = 0;  // filled by the quantity lookup
};

// What the item-information query found of an acquired item.
struct SInventoryItemInfo {
    CFixedString<135> szName;
    CFixedString<240> szDescription;
    i32 iShopItemId = -1;
    u32 uQuantity = 0;
    u32 uAmountAcquired = 0;
    i32 iItemType = -2;
    i64 iExpireTime = 0;  // milliseconds
    u32 uSource = 0;
    // The announcement's payload (player index -1).
    void Fill(CEventDataInventoryItemAcquired& payload) const;
};

// A list of change records in a pool of index-linked nodes: no allocation
// while it has room. A growing list doubles by half when full (to 16 from
// below 2); a fixed one refuses.
class CInventoryChangeList {
public:
    CInventoryChangeList(u32 capacity, bool grows);
    bool IsEmpty() const { return m_uCount == 0; }
    u32 GetCount() const { return m_uCount; }
    u32 GetCapacity() const { return u32(m_aNodes.size()); }
    bool IsFull() const { return m_uFree == kNone; }
    // False (nothing added) when full and not growing.
    bool PushBack(const SInventoryChange& change);
    SInventoryChange* Head();
    const SInventoryChange* Head() const;
    bool PopFront(SInventoryChange* out = nullptr);
    // Moves the head record to the tail of another list; false when this is
    // empty or the other full.
    bool MoveHeadTo(CInventoryChangeList& to);
    void Clear();
    template <class Fn>
    void ForEach(const Fn& fn) const {
        for (u32 i = m_uHead; i != kNone; i = m_aNodes[i].uNext) fn(m_aNodes[i].tChange);
    }

private:
    static constexpr u32 kNone = 0xFFFFFFFFu;
    struct SNode {
        SInventoryChange tChange;
        u32 uNext = kNone;
    };
    void Grow();
    std::vector<SNode> m_aNodes;
    u32 m_uHead = kNone, m_uTail = kNone, m_uFree = kNone;
    u32 m_uCount = 0;
    bool m_bGrows;
};

class CInventoryStore {
public:
    static constexpr u32 kPoolRecords = 2048;
    static constexpr u32 kBatchSize = 64;
    static constexpr u32 kAcquisitionQueue = 80;
    static constexpr u32 kRequestSlots = 128;
    // The path goes into the file URI percent-escaped.
    static constexpr const char* kAttachFormat = "ATTACH 'file:%s?mode=ro' AS %s";
    static constexpr const char* kDetachFormat = "DETACH %s";
    // The aliases, in attach order (the feature's downloaded databases).
    static const char* const kAliases[IChannelDatabaseFeature::DOWNLOADED_COUNT];

    enum EState : u32 { STATE_WAIT_IDLE = 1, STATE_RUN = 2, STATE_WAIT_IDLE_THEN_ANNOUNCE = 3, STATE_RESET = 4 };
    static constexpr u32 kDeferredReset = 4;

    // Play tokens: the new count. Party pass: its expiry in milliseconds.
    using PlayTokensDelegate = Delegate<void(u32)>;
    using PartyPassDelegate = Delegate<void(i64)>;
    // The owner's handling of shop item ids 1 (play tokens) and 2 (party pass).
    using SpecialItemDelegate = Delegate<void(const SInventoryChange&)>;
    enum : u32 { ITEM_PLAY_TOKENS = 1, ITEM_PARTY_PASS = 2 };

    CInventoryStore();
    ~CInventoryStore();
    CInventoryStore(const CInventoryStore&) = delete;
    CInventoryStore& operator=(const CInventoryStore&) = delete;

    void SetPlayTokensDelegate(const PlayTokensDelegate& d) { m_tPlayTokens = d; }
    void SetPartyPassDelegate(const PartyPassDelegate& d) { m_tPartyPass = d; }
    const PlayTokensDelegate& GetPlayTokensDelegate() const { return m_tPlayTokens; }
    const PartyPassDelegate& GetPartyPassDelegate() const { return m_tPartyPass; }
    void SetSpecialItemHandlers(const SpecialItemDelegate& playTokens, const SpecialItemDelegate& partyPass) {
        m_tReceivePlayTokens = playTokens;
        m_tReceivePartyPass = partyPass;
    }
    void SetState(u32 state) { m_uState = state; }
    // A table reset waits for the run state after the batch or announcement
    // under way.
    void DeferReset() { m_uDeferredReset = kDeferredReset; }
    u32 GetState() const { return m_uState; }

    // Opens the connection on ":memory:", creates the table and subscribes.
    // False when the connection could not be opened or the table not made.
    bool Open();
    void Subscribe();
    void Unsubscribe();
    void Update(f32 frameTime);

    // Puts the request in the table; out gets a counted reference to it, or
    // stays empty (the request dropped) when all slots are in use.
    void SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>& request);
    // Walks the used slots in submission order (only while attached).
    void UpdateRequests();

    // A change from the owner or a handler: acquisitions go to the quantity
    // lookup first, plain changes straight to the write list.
    void AddChange(const SInventoryChange& change);
    // Empties the change lists and the acquisition lookups (the owner's
    // shutdown).
    void ClearChanges();

    // The event handlers.
    void OnInventoryPageReceived(u32 context, u32 kind, u32 reserved, uptr value);
    void OnProductAcquired(u32 context, u32 kind, u32 reserved, uptr value);
    void OnVIPPackOpened(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCachingStarted(u32 context, u32 kind, u32 reserved, uptr value);
    // The database feature's listeners.
    void OnDatabasesReady(CDatabase* database);
    void OnDatabasesClosing();

    bool IsReady() const { return m_bReady; }
    bool IsAttached() const { return m_bAttached; }
    bool IsAttachRequested() const { return m_bAttachRequested; }
    bool IsAttachmentPending() const { return m_bAttachmentPending; }
    u32 GetDeferredReset() const { return m_uDeferredReset; }
    CDatabase& GetDatabase() { return m_tDatabase; }
    // The lock over the change lists and the request table.
    CMutex& GetStoreLock() { return m_tStoreLock; }
    const Pointer<SqlRequest>& GetConsumeRequest() const { return m_pConsume; }
    // Counts, read on the game loop (tests and diagnostics).
    u32 GetLookupPendingCount();
    u32 GetWritePendingCount();
    // Records handed to the worker and not yet passed on by it.
    u32 GetInFlightCount();
    u32 GetRequestsInUse();
    u32 GetOutstandingItemQueries() const { return m_uOutstanding.load(); }
    // Written acquisitions not yet taken into the announcement batch.
    u32 GetQueuedAcquisitionCount();
    bool IsAnnouncing() const { return m_bBatchInProgress; }

    class CItemInfoRequest;

private:
    struct SRequestSlot {
        u32 uNext = kNoSlot, uPrevious = kNoSlot;
        bool bInUse = false;
        u32 uIndex = 0;
        Pointer<SqlRequest> pRequest;
        // Handed to the worker and not yet finished there.
        std::atomic<bool> bInWorker{false};
        int OnBind(SqlStatement* statement);
        bool OnRow(SqlStatement* statement);
        void OnDone(int result);
    };
    static constexpr u32 kNoSlot = 0xFFFFFFFFu;

    void Attach();
    void Detach();
    void RunBatches();
    void QueueLookupBatch();
    void QueueWriteBatch();
    void AnnounceAcquisitions();
    void ReleaseSlot(u32 index);
    void WalkRequests(std::vector<Pointer<SqlRequest>>& finished);
    void Receive(const SInventoryChange& change);
    bool QueueStatement(u32 id);

    // Worker callbacks of the batches.
    int LookupBind(SqlStatement* statement);
    bool LookupRow(SqlStatement* statement);
    void LookupDone(int result);
    int WriteBind(SqlStatement* statement);
    void WriteDone(int result);
    void DetachDone(int result);

    // Worker callbacks of the item-information request.
    friend class CItemInfoRequest;
    int ItemInfoBind(SqlStatement* statement);
    bool ItemInfoRow(CItemInfoRequest& request, SqlStatement* statement);
    void ItemInfoDone(CItemInfoRequest& request);

    PlayTokensDelegate m_tPlayTokens;
    PartyPassDelegate m_tPartyPass;
    SpecialItemDelegate m_tReceivePlayTokens;
    SpecialItemDelegate m_tReceivePartyPass;
    CDatabase m_tDatabase;
    CFixedString<256> m_szOpenError;
    bool m_bAttached = false;
    bool m_bReady = false;
    bool m_bAttachRequested = false;
    bool m_bAttachmentPending = false;
    bool m_bSubscribed = false;
    u32 m_uState = STATE_WAIT_IDLE;
    u32 m_uDeferredReset = 0;

    CInventoryChangeList m_tLookupPending{kPoolRecords, true};
    CInventoryChangeList m_tLookupInFlight{kBatchSize, false};
    CInventoryChangeList m_tWritePending{kPoolRecords, false};
    CInventoryChangeList m_tWriteInFlight{kBatchSize, false};
    CMutex m_tStoreLock;

    SRequestSlot m_aSlots[kRequestSlots];
    u32 m_auFree[kRequestSlots];
    u32 m_uFreeCount = 0;
    u32 m_uUsedHead = kNoSlot, m_uUsedTail = kNoSlot;

    // Sized to the statement: a long local path is never cut.
    std::string m_aszAttach[IChannelDatabaseFeature::DOWNLOADED_COUNT];
    std::string m_aszDetach[IChannelDatabaseFeature::DOWNLOADED_COUNT];

    // Under the acquisition lock.
    std::vector<SInventoryChange> m_aAcquisitions;  // room for 80
    std::vector<SInventoryChange> m_aWorkingBatch;  // room for 80
    std::vector<SInventoryChange> m_aItemLookups;   // in flight, room for 80
    std::vector<SInventoryItemInfo> m_aResults;
    std::atomic<u32> m_uOutstanding{0};
    bool m_bBatchInProgress = false;
    CMutex m_tAcquisitionLock;

    InventoryUpdatedCallback m_tUpdatedCallback;

    Pointer<SqlRequest> m_pLookup, m_pWrite, m_pDrop, m_pCreate, m_pConsume;

    // The pending detach acknowledgement.
    Pointer<IChannelDatabaseFeature::CDetachAcknowledgement> m_pAcknowledgement;
    Delegate<void()> m_tAcknowledge;
};
