#pragma once
// SQL statements kept by id and by name: the typed requests take their
// statement from a fixed table by row id (reward packs, inventory,
// boosters), either as text or as the name of a statement the stored-
// statement repository loaded from the database.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "game/rules/inventory.h"

#include <atomic>
#include <map>
#include <vector>

class CDatabase;

namespace StoredStatements {
// A statement text holds at most this many characters.
constexpr u32 kTextCapacity = 1500;
constexpr u32 kMaxText = kTextCapacity - 1;
constexpr u32 kMaxName = 32;  // of a stored row; a request's own name holds 31
using Text = CFixedString<kTextCapacity>;

struct SRow {
    i32 id;
    const char* text;
};
struct STable {
    const SRow* rows;
    u32 count;
};
const STable& RewardPackTable();
const STable& InventoryTable();
const STable& BoosterTable();
// The text of the row with that id; null when no row, or more than one, has it.
const char* FindRow(const STable& table, i32 id);
}  // namespace StoredStatements

// Statements by the CRC-32 of their names, in buckets over a fixed pool of
// nodes; a full pool stores nothing.
class SqlQueryMap {
public:
    SqlQueryMap() = default;
    ~SqlQueryMap() { Clear(); }
    SqlQueryMap(const SqlQueryMap&) = delete;
    SqlQueryMap& operator=(const SqlQueryMap&) = delete;

    void Init(u32 buckets, u32 nodes);
    void Clear();
    // 1 when stored; a statement already under the key is replaced.
    u32 Insert(u32 key, const char* text);
    // 1 and the text when found.
    u32 Find(u32 key, StoredStatements::Text& out) const;
    void Remove(u32 key);
    u32 GetCount() const { return m_uCount; }
    u32 GetFreeNodes() const { return u32(m_free.size()); }

private:
    struct SNode {
        u32 key = 0;
        u32 length = 0;
        StoredStatements::Text text;
    };
    void FreeNode(u32 index) { m_free.push_back(index); }

    std::vector<std::map<u32, u32>> m_buckets;  // key -> node index
    std::vector<SNode> m_nodes;
    std::vector<u32> m_free;
    u32 m_uCount = 0;
};

// The stored statements, downloaded with the channel databases ("SqlQuery"
// table of "/sql/sqlqueries.db": column 1 the statement, column 2 its name),
// by the CRC-32 of their names in 100 buckets over a pool of 100 nodes. The
// channel mode's feature under "SQLQueryRepositoryRef_featureTypeInfo" is
// one (channel/data/query_repository.h); requests find it in the registry.
// Rows are stored on the SQL worker's thread, looked up on the game loop:
// the map is guarded by a recursive mutex.
class CSqlQueryRepository {
public:
    static constexpr const char* kQuery = "SELECT * FROM SqlQuery; ";
    static constexpr const char* kFeatureKey = "SQLQueryRepositoryRef_featureTypeInfo";
    static constexpr u32 kBuckets = 100;
    static constexpr u32 kNodes = 100;
    static constexpr u32 kTextColumn = 1;
    static constexpr u32 kNameColumn = 2;
    enum ELoadState : u32 { kLoadIdle = 0, kLoadRunning = 1, kLoadDone = 2, kLoadFailed = 3 };
    CSqlQueryRepository();
    // A load still running is taken back: its rows never reach a freed map.
    virtual ~CSqlQueryRepository();
    CSqlQueryRepository(const CSqlQueryRepository&) = delete;
    CSqlQueryRepository& operator=(const CSqlQueryRepository&) = delete;

    // Stores one statement (a name of at most 32 characters, a text of at
    // most 1500, of which 1499 are kept): 1 when stored, 0 when refused or
    // when no node is free. A statement under the same hash is replaced.
    // A repository given a statement this way counts as loaded.
    u32 Add(const char* name, const char* text);
    // The stored statement of that name hash copied into the request's
    // text; true when found.
    bool Find(u32 nameHash, SqlRequest& request) const;
    bool Find(const char* name, StoredStatements::Text& out) const;
    bool IsLoaded() const { return m_bLoaded.load() != 0; }
    u32 GetCount() const;

    // Reads the table on the channel database's queries connection; the
    // pending counter is raised now and lowered once the worker completes
    // the query. False (nothing queued, the counter as it was) when the
    // connection refuses it.
    bool Load(CDatabase* connection, std::atomic<u32>* pending);
    // The same table through the inventory's connection. False (and idle)
    // when the inventory refuses it or a load is running. Once the inventory
    // has completed the request the state is done (the query ran to its end)
    // or failed.
    bool Load(IInventory& inventory);
    u32 GetLoadState() const { return m_uLoadState; }
    // Takes a running load back: no further row is stored, the state is failed.
    void CancelLoad(IInventory& inventory);

    // The repository requests read: the one installed, else the registry's
    // feature (null: named requests find nothing).
    static CSqlQueryRepository* Get();
    static void Install(CSqlQueryRepository* repository);

protected:
    Delegate<void()> m_LoadDoneDelegate;

private:
    // Row handler of both loads (true: go on with the next row).
    bool StoreRow(SqlStatement* row);
    u32 OnRow(SqlStatement* row);
    bool OnConnectionRow(SqlStatement* row);
    void OnConnectionLoaded(int result);
    void OnLoaded();
    void LowerPending();
    void EndFlight();
    // 1 stored; 0 not stored, *stop set when the load must end there.
    u32 Store(const char* name, const char* text, bool* stop);

    mutable CMutex m_lock;
    SqlQueryMap m_map;
    std::atomic<u8> m_bLoaded{0};
    std::atomic<u32>* m_pPending = nullptr;
    std::atomic<u32> m_uInFlight{0};
    Pointer<SqlRequest> m_load;
    u32 m_uLoadState = kLoadIdle;
};

// A request whose statement comes from a table row. Ready once the text is
// set; a row that is missing, repeated, names no stored statement or does
// not fit leaves it without a statement.
class CTypedSqlRequest : public SqlRequest {
public:
    CTypedSqlRequest(const StoredStatements::STable& table, i32 row, bool named);
};

class CRewardPackSqlRequest : public CTypedSqlRequest {
public:
    CRewardPackSqlRequest(i32 row, bool named) : CTypedSqlRequest(StoredStatements::RewardPackTable(), row, named) {}
};
class CInventorySqlRequest : public CTypedSqlRequest {
public:
    static constexpr i32 kDecrement = 7;
    CInventorySqlRequest(i32 row, bool named) : CTypedSqlRequest(StoredStatements::InventoryTable(), row, named) {}
};
class CBoosterSqlRequest : public CTypedSqlRequest {
public:
    static constexpr i32 kOwnedBoosters = 0;
    CBoosterSqlRequest(i32 row, bool named) : CTypedSqlRequest(StoredStatements::BoosterTable(), row, named) {}
};
