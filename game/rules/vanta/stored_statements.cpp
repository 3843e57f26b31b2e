/*
 * Supplies SQL text from two places: constant tables searched by row id, and a repository of
 * statements found by the hash of their name. The repository fills its fixed-size map from a
 * query, run either on a database connection or through the inventory, and both loads pass their
 * rows to the same Store. The map is used under m_lock, while the loaded flag and the count of
 * loads in flight are atomics because a connection calls back from its worker. CTypedSqlRequest
 * joins the two sides: a table row gives it either the SQL itself or the name of a stored
 * statement.
 */
#include "game/rules/vanta/stored_statements.h"

#include "core/hash/hash_name.h"
#include "core/service/service_registry.h"
#include "storage/sql/database.h"
#include "storage/sql/sql_statement.h"

#include <atomic>
#include <cstring>

namespace StoredStatements {
namespace {

// Rows 0 and 1 hold names of stored statements, the others SQL, so a request for row 0 or 1 has to
// be made as a named one. The SQL rows come in pairs with the same filter: 2, 4 and 6 return the
// reward packs, 3, 5 and 7 the items inside them.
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

// The ids are not array positions: there is no row 6, so id 7 sits at index 6. Row 7 takes one
// unit and its Quantity > 0 condition stops it at zero: a quantity of 1 becomes 0, and a second
// run changes nothing. Rows 2 and 5 replace an existing row with the same primary key, so an item
// or coupon keeps a single row.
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

// Row 0 joins on the inventory, so it returns owned boosters alone, the highest value first. In
// row 2 the first LIMIT number is the offset and the second the row count: 20,10 skips 20 rows and
// returns up to 10.
constexpr SRow kBoosterRows[] = {
    {0, "SELECT Inventory.Quantity, Booster.ShopItemId, Booster.Name, Booster.Type, Booster.GameType, Booster.Value, "
        "Booster.Range, Booster.EncryptionKey, Booster.EncryptionCounter, Booster.SmallIconImageRevision, "
        "Booster.MediumIconImageRevision, Booster.UnlockAtLevel FROM Booster INNER JOIN Inventory ON "
        "Booster.ShopItemId=Inventory.ItemId WHERE Inventory.Quantity > 0 ORDER BY Booster.Value DESC; "},
    {1, "SELECT Inventory.ItemId FROM Inventory WHERE Inventory.ItemId = @itemId AND Inventory.Quantity > 0; "},
    {2, "SELECT Inventory.ItemId, Inventory.Quantity FROM Inventory WHERE Inventory.Quantity > 0 LIMIT @offset,@rows; "},
};

// Takes the count from the array's type, so adding a row needs no second edit. The result points
// at the rows, which must therefore have static storage.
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

// Scans to the end even after a match, since a second row with the same id turns the answer into
// null. A caller cannot tell a duplicate id from an absent one.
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
    // Keys are placed by modulo of the bucket count, so a request for 0 buckets gets 1 to avoid
    // dividing by zero.
    m_buckets.assign(buckets ? buckets : 1, {});
    m_nodes.assign(nodes, SNode());
    m_free.clear();
    // Pushed from the highest index down, because Insert takes from the back: with 3 nodes the
    // list is 2, 1, 0 and node 0 is used first.
    for (u32 i = nodes; i-- > 0;) m_free.push_back(i);
}

// Removes the buckets as well as the entries. Until Init runs again, Insert and Find return 0 and
// Remove does nothing.
void SqlQueryMap::Clear() {
    for (auto& bucket : m_buckets) {
        for (auto& [key, node] : bucket) FreeNode(node);
        bucket.clear();
    }
    m_buckets.clear();
    m_uCount = 0;
}

// Returns 1 when the text was stored and 0 when not. A text refused for its length leaves an older
// entry under that key untouched, which is why Store removes such an entry itself.
u32 SqlQueryMap::Insert(u32 key, const char* text) {
    if (m_buckets.empty() || !text) return 0;
    // A statement that does not fit is never stored cut short.
    const size_t length = std::strlen(text);
    if (length > StoredStatements::kMaxText) return 0;
    auto& bucket = m_buckets[key % m_buckets.size()];
    // The old entry gives up its node before the free list is checked, so a statement can be
    // replaced even when every node is in use.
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

void SqlQueryMap::Remove(u32 key) {
    if (m_buckets.empty()) return;
    auto& bucket = m_buckets[key % m_buckets.size()];
    if (auto it = bucket.find(key); it != bucket.end()) {
        FreeNode(it->second);
        bucket.erase(it);
        --m_uCount;
    }
}

u32 SqlQueryMap::Find(u32 key, StoredStatements::Text& out) const {
    if (m_buckets.empty()) return 0;
    const auto& bucket = m_buckets[key % m_buckets.size()];
    const auto it = bucket.find(key);
    if (it == bucket.end()) return 0;
    // Copies the text out, so the result stays valid after the caller releases its lock and the
    // node is reused.
    out.Assign(m_nodes[it->second].text.c_str());
    return 1;
}

// --------------------------------------------------------- the repository

namespace {
std::atomic<CSqlQueryRepository*> g_repository{nullptr};
}

CSqlQueryRepository::CSqlQueryRepository() { m_map.Init(kBuckets, kNodes); }

CSqlQueryRepository::~CSqlQueryRepository() {
    if (m_load) m_load->Reset();
    // A load on a connection calls back from the worker until its
    // completion: wait for it, so no row reaches a freed map.
    for (u32 n = m_uInFlight.load(); n != 0; n = m_uInFlight.load()) m_uInFlight.wait(n);
    // Another repository may have been installed since; its pointer is left alone.
    if (g_repository.load() == this) g_repository.store(nullptr);
}

// An installed repository takes precedence over the one registered as a feature. The result is
// null when there is no registry or when the feature is not of this type, so callers have to check
// it.
CSqlQueryRepository* CSqlQueryRepository::Get() {
    if (CSqlQueryRepository* installed = g_repository.load()) return installed;
    ServiceRegistry* registry = ServiceRegistry::Instance();
    if (!registry) return nullptr;
    static const RegistryTypeInfo key{kFeatureKey};
    return dynamic_cast<CSqlQueryRepository*>(registry->GetFeature(key));
}
void CSqlQueryRepository::Install(CSqlQueryRepository* repository) { g_repository.store(repository); }

// The return value says whether this statement was stored, and stop says whether a load should
// give up on the remaining rows. A row with a null name or text is skipped without stopping.
// Entries are keyed by the name's hash alone, so storing the same name twice keeps the later text.
u32 CSqlQueryRepository::Store(const char* name, const char* text, bool* stop) {
    *stop = false;
    if (!name || !text) return 0;
    // Past the table's limits the rest of the table is not trusted either.
    if (std::strlen(name) > StoredStatements::kMaxName || std::strlen(text) > StoredStatements::kTextCapacity) {
        *stop = true;
        return 0;
    }
    const u32 key = HashName(name).Value();
    CScopedLock hold(m_lock);
    // A statement that does not fit whole is never stored cut short; nor
    // is an older one of that name kept in its place.
    if (std::strlen(text) > StoredStatements::kMaxText) {
        // Without this, a lookup would go on returning the previous text under a name whose new
        // text was refused.
        m_map.Remove(key);
        return 0;
    }
    if (m_map.Insert(key, text)) return 1;
    *stop = true;  // no free node
    return 0;
}

u32 CSqlQueryRepository::Add(const char* name, const char* text) {
    bool stop = false;
    const u32 stored = Store(name, text, &stop);
    // Statements given directly are there to be found, as a load's are.
    if (stored) m_bLoaded.store(1);
    return stored;
}

// Copies the text under the lock and fills the request after releasing it. On a miss the request's
// text is left as it was.
bool CSqlQueryRepository::Find(u32 nameHash, SqlRequest& request) const {
    StoredStatements::Text text;
    {
        CScopedLock hold(m_lock);
        if (!m_map.Find(nameHash, text)) return false;
    }
    request.m_text.Assign(text.c_str());
    return true;
}

bool CSqlQueryRepository::Find(const char* name, StoredStatements::Text& out) const {
    if (!name) return false;
    CScopedLock hold(m_lock);
    // Has to hash the name the same way as Store, or stored statements would not be found.
    return m_map.Find(HashName(name).Value(), out) == 1;
}

u32 CSqlQueryRepository::GetCount() const {
    CScopedLock hold(m_lock);
    return m_map.GetCount();
}

// True means carry on with the next row, not that this one was stored: a row skipped for a null
// name or an overlong text still gives true.
bool CSqlQueryRepository::StoreRow(SqlStatement* row) {
    bool stop = false;
    Store(row->GetText(int(kNameColumn)), row->GetText(int(kTextColumn)), &stop);
    return !stop;
}

// Starts a load whose rows and completion arrive on the connection's worker. The optional pending
// counter is raised here and lowered once, by the completion or by the refusal path, so it has to
// outlive the load.
bool CSqlQueryRepository::Load(CDatabase* connection, std::atomic<u32>* pending) {
    if (!connection) return false;
    if (pending) pending->fetch_add(1);
    m_pPending = pending;
    m_LoadDoneDelegate = Delegate<void()>(this, &CSqlQueryRepository::LowerPending);
    // Both counters and the delegate are set before queueing, because the worker may finish the
    // query before QueueQuery returns. Counting afterwards would let the completion lower a count
    // not yet raised, and 0 would wrap to 4294967295.
    m_uInFlight.fetch_add(1);
    if (connection->QueueQuery(kQuery, SqlCallback(), SqlRowCallback(this, &CSqlQueryRepository::OnConnectionRow),
                               SqlDoneCallback(this, &CSqlQueryRepository::OnConnectionLoaded)))
        return true;
    // Refused whole: nothing will complete, so nothing stays counted.
    m_LoadDoneDelegate.Reset();
    if (pending) pending->fetch_sub(1);
    m_pPending = nullptr;
    EndFlight();
    return false;
}

bool CSqlQueryRepository::OnConnectionRow(SqlStatement* row) { return StoreRow(row); }

void CSqlQueryRepository::OnConnectionLoaded(int) {
    // Loaded even when the table gave nothing or failed: the channel
    // databases must not wait for ever.
    m_bLoaded.store(1);
    const Delegate<void()> done = m_LoadDoneDelegate;
    if (done.IsBound()) done();
    // Comes after the delegate has run: the destructor waits for this count, and LowerPending
    // still reads a member.
    EndFlight();
}

// Does nothing for a load started without a counter.
void CSqlQueryRepository::LowerPending() {
    if (std::atomic<u32>* pending = m_pPending) pending->fetch_sub(1);
}

void CSqlQueryRepository::EndFlight() {
    m_uInFlight.fetch_sub(1);
    m_uInFlight.notify_all();
}

// Refuses a second load while one is running. It returns true once the inventory has accepted the
// request, which is before any statement can be relied on; OnLoaded marks the end.
bool CSqlQueryRepository::Load(IInventory& inventory) {
    if (m_uLoadState == kLoadRunning) return false;
    Pointer<SqlRequest> request(new SqlRequest());
    if (!request->SetText(kQuery)) return false;
    request->SetCallbacks({}, SqlRequest::Row(this, &CSqlQueryRepository::OnRow),
                          SqlRequest::Done(this, &CSqlQueryRepository::OnLoaded));
    Pointer<SqlRequest> submitted;
    inventory.SubmitRequest(submitted, request);
    if (!submitted) return false;
    // Set after the submission, while OnLoaded ignores a completion that finds m_load null. This
    // relies on the completion arriving later, at an update of the inventory, and not from within
    // SubmitRequest.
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
    // A cancelled load counts as failed, which lets Load be called again. The loaded flag is not
    // raised here.
    m_uLoadState = kLoadFailed;
}

// A null m_load means the load was cancelled, and its late completion must not change the state.
// Otherwise a result of 0 is success, and the loaded flag is raised for a failure too, as on the
// connection route.
void CSqlQueryRepository::OnLoaded() {
    if (!m_load) return;
    m_uLoadState = m_load->GetResult() == 0 ? kLoadDone : kLoadFailed;
    m_bLoaded.store(1);
    m_load.Reset();
}

u32 CSqlQueryRepository::OnRow(SqlStatement* row) { return StoreRow(row) ? 1 : 0; }

// ------------------------------------------------------- typed requests

CTypedSqlRequest::CTypedSqlRequest(const StoredStatements::STable& table, i32 row, bool named) {
    const char* text = StoredStatements::FindRow(table, row);
    // With an absent or duplicated row id the request is left without a text.
    if (!text) return;
    if (named)
        SetNamedQuery(text);
    else
        SetText(text);  // anything that does not fit whole is refused: a cut statement is never run
}
