#pragma once
// SQL statements kept by id and by name: the typed requests take their
// statement from a fixed table by row id (reward packs, inventory,
// boosters), either as text or as the name of a statement the stored-
// statement repository loaded from the database.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/inventory.h"

#include <map>
#include <mutex>
#include <vector>

namespace StoredStatements {
// A statement text holds at most this many characters.
constexpr u32 kTextCapacity = 1500;
constexpr u32 kMaxText = kTextCapacity - 1;
constexpr u32 kMaxName = 32;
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

// The statements loaded from the database's "SqlQuery" table, by name.
class CSqlQueryRepository {
public:
    static constexpr const char* kQuery = "SELECT * FROM SqlQuery; ";
    static constexpr u32 kBuckets = 64;
    static constexpr u32 kNodes = 256;
    enum ELoadState : u32 { kLoadIdle = 0, kLoadRunning = 1, kLoadDone = 2, kLoadFailed = 3 };
    CSqlQueryRepository();
    // A load still running is taken back: its rows never reach a freed map.
    ~CSqlQueryRepository();
    CSqlQueryRepository(const CSqlQueryRepository&) = delete;
    CSqlQueryRepository& operator=(const CSqlQueryRepository&) = delete;

    // Names above 32 characters and texts above the limit are left out.
    u32 Add(const char* name, const char* text);
    bool Find(const char* name, StoredStatements::Text& out) const;
    // Submits the query through the inventory; its rows (name, text) are
    // stored as the worker reads them. False (and idle) when the inventory
    // refuses it or a load is running. Once the inventory has completed the
    // request the state is done (the query ran to its end) or failed.
    bool Load(IInventory& inventory);
    u32 GetLoadState() const { return m_uLoadState; }
    // Takes a running load back: no further row is stored, the state is failed.
    void CancelLoad(IInventory& inventory);

    // The repository typed requests read (null: named rows find nothing).
    static CSqlQueryRepository* Get();
    static void Install(CSqlQueryRepository* repository);

private:
    u32 OnRow(SqlStatement* row);
    void OnLoaded();
    mutable std::mutex m_lock;
    SqlQueryMap m_map;
    Pointer<SqlRequest> m_load;
    u32 m_uLoadState = kLoadIdle;
};

// A request whose statement comes from a table row. Ready once the text is
// set; a row that is missing, repeated, names no stored statement or does
// not fit leaves it without a statement.
class CTypedSqlRequest : public SqlRequest {
public:
    CTypedSqlRequest(const StoredStatements::STable& table, i32 row, bool named);
    bool IsReady() const { return m_bReady != 0; }
    // The repository's statement of that name; false (not ready) without one.
    bool SetNamedQuery(const char* name);
    const char* GetName() const { return m_name.c_str(); }

private:
    CFixedString<StoredStatements::kMaxName + 1> m_name;
    u8 m_bReady = 0;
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
