#include "game/rules/vanta/stored_statements.h"

#include "core/hash/hash_name.h"
#include "storage/sql/sql_statement.h"

#include <atomic>
#include <cstring>

namespace StoredStatements {
namespace {

constexpr SRow kRewardPackRows[] = {
    {0, "GetRewardPackItems"},
    {1, "GetMultipleRewardPackItems"},
    {2, "SELECT GameRewardPack.Id, GameRewardPack.Name, GameRewardPack.XpIncrement, GameRewardPack.Coins, "
        "GameRewardPack.ProductRewardMode, GamePremiumShowRewardBinding.Id, GamePremiumShowRewardBinding.RewardType,  "
        "GamePremiumShowRewardBinding.FinishPosition, GamePremiumShowRewardBinding.RewardPackId, "
        "GamePremiumShowRewardBinding.Tier, GamePremiumShowRewardBinding.RewardOrder, "
        "GamePremiumShowRewardBinding.PremiumShowId FROM GamePremiumShowRewardBinding INNER JOIN "
        "Definitions.GameRewardPack ON GameRewardPack.Id = GamePremiumShowRewardBinding.RewardPackId WHERE "
        "GamePremiumShowRewardBinding.PremiumShowId = @PremiumShowId AND GamePremiumShowRewardBinding.Tier = @Tier AND "
        "GamePremiumShowRewardBinding.FinishPosition = @FinishPosition AND GamePremiumShowRewardBinding.RewardType = "
        "@RewardType ORDER BY GameRewardPack.Id;"},
    {3, "SELECT GameRewardPackItem.Id, GameRewardPackItem.RewardPackId, GameRewardPackItem.ProductId, "
        "GameRewardPackItem.ItemType, GameRewardPackItem.ItemId, GameRewardPackItem.ItemCount, GameRewardPack.Id, "
        "GameRewardPack.Name, GameRewardPack.XpIncrement, GameRewardPack.Coins, GameRewardPack.ProductRewardMode, "
        "GamePremiumShowRewardBinding.Id, GamePremiumShowRewardBinding.RewardType, "
        "GamePremiumShowRewardBinding.FinishPosition, GamePremiumShowRewardBinding.RewardPackId, "
        "GamePremiumShowRewardBinding.Tier, GamePremiumShowRewardBinding.RewardOrder, "
        "GamePremiumShowRewardBinding.PremiumShowId FROM GamePremiumShowRewardBinding INNER JOIN "
        "Definitions.GameRewardPack ON GameRewardPack.Id = GamePremiumShowRewardBinding.RewardPackId INNER JOIN "
        "Definitions.GameRewardPackItem ON GameRewardPackItem.RewardPackId = GamePremiumShowRewardBinding.RewardPackId "
        "WHERE GamePremiumShowRewardBinding.PremiumShowId = @PremiumShowId AND GamePremiumShowRewardBinding.Tier = "
        "@Tier AND GamePremiumShowRewardBinding.FinishPosition = @FinishPosition AND "
        "GamePremiumShowRewardBinding.RewardType = @RewardType ORDER BY GameRewardPack.Id;"},
    {4, "SELECT GameRewardPack.Id, GameRewardPack.Name, GameRewardPack.XpIncrement, GameRewardPack.Coins, "
        "GameRewardPack.ProductRewardMode, DailyAward.Day, DailyAward.Coins, DailyAward.RewardpackId FROM DailyAward "
        "INNER JOIN GameRewardPack ON GameRewardPack.Id = DailyAward.RewardpackId WHERE DailyAward.Day = @Day ORDER BY "
        "GameRewardPack.Id; "},
    {5, "SELECT GameRewardPackItem.Id, GameRewardPackItem.RewardPackId, GameRewardPackItem.ProductId, "
        "GameRewardPackItem.ItemType, GameRewardPackItem.ItemId, GameRewardPackItem.ItemCount, GameRewardPack.Id, "
        "GameRewardPack.Name, GameRewardPack.XpIncrement, GameRewardPack.Coins, GameRewardPack.ProductRewardMode, "
        "DailyAward.Day, DailyAward.Coins, DailyAward.RewardpackId FROM DailyAward INNER JOIN GameRewardPack ON "
        "GameRewardPack.Id = DailyAward.RewardpackId INNER JOIN GameRewardPackItem ON GameRewardPackItem.RewardPackId = "
        "DailyAward.RewardpackId WHERE DailyAward.Day = @Day ORDER BY GameRewardPack.Id; "},
    {6, "SELECT GameRewardPack.Id, GameRewardPack.Name, GameRewardPack.XpIncrement, GameRewardPack.Coins, "
        "GameRewardPack.ProductRewardMode, EntitlementForLevel.Level, EntitlementForLevel.EntitlementId, "
        "EntitlementForLevel.RewardpackId FROM EntitlementForLevel INNER JOIN GameRewardPack ON GameRewardPack.Id = "
        "EntitlementForLevel.RewardpackId WHERE EntitlementForLevel.Level = @Level ORDER BY GameRewardPack.Id; "},
    {7, "SELECT GameRewardPackItem.Id, GameRewardPackItem.RewardPackId, GameRewardPackItem.ProductId, "
        "GameRewardPackItem.ItemType, GameRewardPackItem.ItemId, GameRewardPackItem.ItemCount, GameRewardPack.Id, "
        "GameRewardPack.Name, GameRewardPack.XpIncrement, GameRewardPack.Coins, GameRewardPack.ProductRewardMode, "
        "EntitlementForLevel.Level, EntitlementForLevel.EntitlementId, EntitlementForLevel.RewardpackId FROM "
        "EntitlementForLevel INNER JOIN GameRewardPack ON GameRewardPack.Id = EntitlementForLevel.RewardpackId INNER "
        "JOIN GameRewardPackItem ON GameRewardPackItem.RewardPackId = EntitlementForLevel.RewardpackId WHERE "
        "EntitlementForLevel.Level = @Level ORDER BY GameRewardPack.Id; "},
};

constexpr SRow kInventoryRows[] = {
    {0, "DROP TABLE Inventory;"},
    {1, "CREATE TABLE IF NOT EXISTS 'Inventory' ('ItemId' INTEGER NOT NULL, 'Quantity' INTEGER NOT NULL, 'Type' "
        "INTEGER NOT NULL, 'ExpireTime' INTEGER NOT NULL, PRIMARY KEY (ItemId));"},
    {2, "INSERT OR REPLACE INTO Inventory (ItemId, Quantity, Type, ExpireTime ) VALUES( @itemId, @quantity, -1, "
        "@expireTime )"},
    {3, "DROP TABLE InventoryCoupons;"},
    {4, "CREATE TABLE IF NOT EXISTS 'InventoryCoupons' ('CouponID' VARCHAR NOT NULL, 'Claimed' BOOL NOT NULL, "
        "'ExpireTime' INTEGER NOT NULL, 'CouponName' VARCHAR NOT NULL, 'CouponType' VARCHAR NOT NULL, "
        "'CouponSubType' VARCHAR NOT NULL, PRIMARY KEY (CouponID));"},
    {5, "INSERT OR REPLACE INTO InventoryCoupons (CouponID, Claimed, ExpireTime, CouponName, CouponType, "
        "CouponSubType) VALUES( @couponID, @claimed, @expireTime, @couponName, @couponType, @couponSubType )"},
    {7, "UPDATE Inventory SET Quantity = Quantity - 1 WHERE ItemId = @itemId AND Quantity > 0;"},
    {8, "UPDATE Inventory SET Quantity = Quantity - @quantity Where ItemId = @itemId "},
    {9, "SELECT Quantity FROM Inventory WHERE ItemId = @itemId"},
};

constexpr SRow kBoosterRows[] = {
    {0, "SELECT Inventory.Quantity, Booster.ShopItemId, Booster.Name, Booster.Type, Booster.GameType, Booster.Value, "
        "Booster.Range, Booster.EncryptionKey, Booster.EncryptionCounter, Booster.SmallIconImageRevision, "
        "Booster.MediumIconImageRevision, Booster.UnlockAtLevel FROM Booster INNER JOIN Inventory ON "
        "Booster.ShopItemId=Inventory.ItemId WHERE Inventory.Quantity > 0 ORDER BY Booster.Value DESC; "},
    {1, "SELECT Inventory.ItemId FROM Inventory WHERE Inventory.ItemId = @itemId AND Inventory.Quantity > 0; "},
    {2, "SELECT Inventory.ItemId, Inventory.Quantity FROM Inventory WHERE Inventory.Quantity > 0 LIMIT @offset,@rows; "},
};

template <size_t N>
constexpr STable Table(const SRow (&rows)[N]) {
    return STable{rows, u32(N)};
}

}  // namespace

const STable& RewardPackTable() {
    static const STable t = Table(kRewardPackRows);
    return t;
}
const STable& InventoryTable() {
    static const STable t = Table(kInventoryRows);
    return t;
}
const STable& BoosterTable() {
    static const STable t = Table(kBoosterRows);
    return t;
}

const char* FindRow(const STable& table, i32 id) {
    const char* found = nullptr;
    for (u32 i = 0; i < table.count; ++i) {
        if (table.rows[i].id != id) continue;
        if (found) return nullptr;  // two rows with one id: neither is meant
        found = table.rows[i].text;
    }
    return found;
}

}  // namespace StoredStatements

// ---------------------------------------------------------------- the map

void SqlQueryMap::Init(u32 buckets, u32 nodes) {
    Clear();
    m_buckets.assign(buckets ? buckets : 1, {});
    m_nodes.assign(nodes, SNode());
    m_free.clear();
    for (u32 i = nodes; i-- > 0;) m_free.push_back(i);
}

void SqlQueryMap::Clear() {
    for (auto& bucket : m_buckets) {
        for (auto& [key, node] : bucket) FreeNode(node);
        bucket.clear();
    }
    m_buckets.clear();
    m_uCount = 0;
}

u32 SqlQueryMap::Insert(u32 key, const char* text) {
    if (m_buckets.empty() || !text) return 0;
    // A statement that does not fit is never stored cut short.
    const size_t length = std::strlen(text);
    if (length > StoredStatements::kMaxText) return 0;
    auto& bucket = m_buckets[key % m_buckets.size()];
    if (auto it = bucket.find(key); it != bucket.end()) {
        FreeNode(it->second);
        bucket.erase(it);
        --m_uCount;
    }
    if (m_free.empty()) return 0;
    const u32 index = m_free.back();
    m_free.pop_back();
    SNode& n = m_nodes[index];
    n.key = key;
    n.length = u32(length);
    n.text.Assign(text);
    bucket[key] = index;
    ++m_uCount;
    return 1;
}

u32 SqlQueryMap::Find(u32 key, StoredStatements::Text& out) const {
    if (m_buckets.empty()) return 0;
    const auto& bucket = m_buckets[key % m_buckets.size()];
    const auto it = bucket.find(key);
    if (it == bucket.end()) return 0;
    out.Assign(m_nodes[it->second].text.c_str());
    return 1;
}

// --------------------------------------------------------- the repository

namespace {
std::atomic<CSqlQueryRepository*> g_repository{nullptr};
}

CSqlQueryRepository::CSqlQueryRepository() { m_map.Init(kBuckets, kNodes); }

CSqlQueryRepository* CSqlQueryRepository::Get() { return g_repository.load(); }
void CSqlQueryRepository::Install(CSqlQueryRepository* repository) { g_repository.store(repository); }

u32 CSqlQueryRepository::Add(const char* name, const char* text) {
    if (!name || std::strlen(name) > StoredStatements::kMaxName) return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    return m_map.Insert(HashName(name).Value(), text);
}

bool CSqlQueryRepository::Find(const char* name, StoredStatements::Text& out) const {
    if (!name) return false;
    std::lock_guard<std::mutex> hold(m_lock);
    return m_map.Find(HashName(name).Value(), out) == 1;
}

CSqlQueryRepository::~CSqlQueryRepository() {
    if (m_load) m_load->Reset();
}

bool CSqlQueryRepository::Load(IInventory& inventory) {
    if (m_uLoadState == kLoadRunning) return false;
    Pointer<SqlRequest> request(new SqlRequest());
    if (!request->SetText(kQuery)) return false;
    request->SetCallbacks({}, SqlRequest::Row(this, &CSqlQueryRepository::OnRow),
                          SqlRequest::Done(this, &CSqlQueryRepository::OnLoaded));
    Pointer<SqlRequest> submitted;
    inventory.SubmitRequest(submitted, request);
    if (!submitted) return false;
    m_load = request;
    m_uLoadState = kLoadRunning;
    return true;
}

void CSqlQueryRepository::CancelLoad(IInventory& inventory) {
    if (!m_load) return;
    inventory.CancelRequest(m_load);
    // Reset either way: the delegates are emptied even where the
    // inventory no longer holds the request.
    m_load->Reset();
    m_load.Reset();
    m_uLoadState = kLoadFailed;
}

void CSqlQueryRepository::OnLoaded() {
    if (!m_load) return;
    m_uLoadState = m_load->GetResult() == 0 ? kLoadDone : kLoadFailed;
    m_load.Reset();
}

u32 CSqlQueryRepository::OnRow(SqlStatement* row) {
    // Rows are read on the database's worker; the map is guarded by the lock.
    Add(row->GetText(0), row->GetText(1));
    return 1;
}

// ------------------------------------------------------- typed requests

CTypedSqlRequest::CTypedSqlRequest(const StoredStatements::STable& table, i32 row, bool named) {
    const char* text = StoredStatements::FindRow(table, row);
    if (!text) return;
    if (named) {
        SetNamedQuery(text);
        return;
    }
    // Anything that does not fit whole is refused: a cut statement is never run.
    if (std::strlen(text) > StoredStatements::kMaxText || !SetText(text)) return;
    m_bReady = 1;
}

bool CTypedSqlRequest::SetNamedQuery(const char* name) {
    m_bReady = 0;
    m_name.Assign(name ? name : "");
    StoredStatements::Text statement;
    CSqlQueryRepository* repository = CSqlQueryRepository::Get();
    if (!repository || !repository->Find(name, statement)) return false;
    if (std::strlen(statement.c_str()) > StoredStatements::kMaxText || !SetText(statement.c_str())) return false;
    m_bReady = 1;
    return true;
}
