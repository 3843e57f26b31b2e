#pragma once
// Reward packs of the Definitions database looked up on request, one query
// at a time: a pack (GameRewardPack) with its experience, coins and product
// reward mode, or the list of a pack's items (GameRewardPackItem), chosen
// by a premium show's finishing place, a daily award day or a player level.
// Each answer is an event: EVENT_SQL_REWARD_PACK_RESULT for a pack,
// EVENT_SQL_REWARD_PACK_ITEM_RESULT for an item list. The queries run on
// the inventory's connection, where the Definitions database is attached.
//
// Game thread: the requests, the completions (the inventory walks its
// finished requests there) and the event handlers. The row readers run on
// the database worker while the request is live.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "game/payload/payload_records.h"
#include "game/rules/inventory.h"
#include "game/services/progression_stores.h"
#include "game/session/event_callback.h"

class SqlStatement;

namespace RewardPackQueries {
constexpr const char* kPackResultEvent = "EVENT_SQL_REWARD_PACK_RESULT";
constexpr const char* kItemResultEvent = "EVENT_SQL_REWARD_PACK_ITEM_RESULT";
// The query ids of the reward-pack statement table; 0 and 1 name stored
// queries, 2 to 7 are the queries the queue runs.
enum EKind : i32 {
    kPremiumShowPack = 2,
    kPremiumShowItems = 3,
    kDailyAwardPack = 4,
    kDailyAwardItems = 5,
    kLevelPack = 6,
    kLevelItems = 7,
};
// One row's columns into a record: the pack columns from `first` (five),
// then the binding group of the query's kind; the other groups stay unset.
void ReadPack(const SqlStatement& row, int first, i32 kind, SRewardPack& out);
// The six item columns, then the pack and the kind's binding from column 6.
void ReadItem(const SqlStatement& row, i32 kind, SRewardPackItem& out);
}  // namespace RewardPackQueries

class CRewardPackQueryQueue final : public IRewardPackQueries {
public:
    // A pending query: its kind (2 to 7) and the parameters of every kind.
    struct SEntry {
        i32 m_iKind = 0;
        i32 m_iPremiumShowID = -1;
        i32 m_iTier = -1;
        i32 m_iFinishPosition = -1;
        i32 m_iRewardType = -1;
        i32 m_iDay = -1;
        i32 m_iLevel = -1;
    };
    static constexpr u32 kFirstCapacity = 8;

    // Subscribes to both result events on the calling thread and becomes
    // the front end's reward pack queries.
    CRewardPackQueryQueue();
    // Unsubscribes, takes the live queries back and frees the item list.
    ~CRewardPackQueryQueue() override;
    CRewardPackQueryQueue(const CRewardPackQueryQueue&) = delete;
    CRewardPackQueryQueue& operator=(const CRewardPackQueryQueue&) = delete;

    // Queues a premium-show item query; it starts at once when the queue
    // was empty, else when it reaches the head.
    void RequestPremiumShowPackItems(i32 premiumShowId, i32 tier, i32 finishPosition, i32 rewardType) override;

    // The starters, one per kind: each stores its parameters, builds the
    // query of its kind and submits it through the inventory's database.
    // False when there is no inventory, or it refused the query.
    bool StartPremiumShowPackQuery(i32 premiumShowId, i32 tier, i32 finishPosition, i32 rewardType);
    bool StartPremiumShowItemsQuery(i32 premiumShowId, i32 tier, i32 finishPosition, i32 rewardType);
    bool StartDailyAwardPackQuery(i32 day);
    bool StartDailyAwardItemsQuery(i32 day);
    bool StartLevelPackQuery(i32 level);
    bool StartLevelItemsQuery(i32 level);

    u32 GetPendingCount() const { return m_aPending.Count(); }
    u32 GetPendingCapacity() const { return m_aPending.Capacity(); }
    const SEntry& GetPending(u32 i) const { return m_aPending[i]; }
    // Queues an entry of any kind (2 to 7; others are refused), started as
    // RequestPremiumShowPackItems starts its own.
    bool Enqueue(const SEntry& entry);
    // Whether a pack or an item query is live on the database.
    bool IsPackQueryLive() const { return bool(m_tPack.m_pRequest); }
    bool IsItemQueryLive() const { return bool(m_tItems.m_pRequest); }

private:
    // The parameters a query binds by name.
    struct SParameters {
        i32 m_iPremiumShowID = -1, m_iTier = -1, m_iFinishPosition = -1, m_iRewardType = -1;
        i32 m_iDay = -1, m_iLevel = -1;
    };
    // The live database request of one query, with the record its rows
    // fill. The rows are read on the worker, the completion on the game
    // thread once the worker has finished with the request.
    class CQuery;
    struct SPackRequest {
        Pointer<SqlRequest> m_pRequest;
        SParameters m_tParameters;
        SRewardPack m_tPack;
        InventoryUpdatedCallback m_tInventory;
    };
    struct SItemRequest {
        Pointer<SqlRequest> m_pRequest;
        SParameters m_tParameters;
        PodArray<SRewardPackItem> m_aItems;
        InventoryUpdatedCallback m_tInventory;
    };

    bool Start(const SEntry& entry);
    bool Submit(i32 kind, const SParameters& parameters);
    void TakeBack(Pointer<SqlRequest>& request);
    void OnPackRow(i32 kind, SqlStatement* row);
    void OnItemRow(i32 kind, SqlStatement* row);
    void OnPackDone(i32 kind, SqlRequest* request);
    void OnItemsDone(i32 kind, SqlRequest* request);
    void OnResult(u32 context, u32 kind, u32 reserved, uptr value);
    void Advance();

    PodArray<SEntry> m_aPending;
    SPackRequest m_tPack;
    SItemRequest m_tItems;
};
