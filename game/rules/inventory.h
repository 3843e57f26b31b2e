#pragma once
// The least of the shop's inventory that the play components need: one
// SQLite database holding the shop tables and "Inventory" (the catalogue's
// definitions attached as "Definitions"), and SQL requests that run on the
// database's worker. A request's rows are handled on the worker; its
// completion reaches the game thread at the inventory's next update. A
// cancelled request handles no further row and completes never.
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "storage/sql/database.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class SqlStatement;
class CInventory;

class SqlRequest : public CRefCounted {
public:
    static constexpr u32 kMaxText = 1500;
    using Bind = Delegate<void(SqlStatement*)>;
    using Row = Delegate<u32(SqlStatement*)>;  // 1: go on to the next row
    using Done = Delegate<void()>;

    SqlRequest() = default;
    // False (and no text) when the text is longer than the request holds.
    bool SetText(const char* text);
    const char* GetText() const { return m_text.c_str(); }
    void SetCallbacks(const Bind& bind, const Row& row, const Done& done) {
        m_bind = bind;
        m_row = row;
        m_done = done;
    }
    bool IsCancelled() const { return m_bCancelled.load(); }
    bool IsDone() const { return m_bDone.load(); }
    u32 GetRows() const { return m_uRows.load(); }
    // The statement's SQLite result once done: 0 unless it failed.
    int GetResult() const { return m_iResult.load(); }

private:
    friend class CInventory;
    int OnBind(SqlStatement* s);
    bool OnRow(SqlStatement* s);
    void OnDone(int result);

    CFixedString<kMaxText + 1> m_text;
    CInventory* m_pInventory = nullptr;
    // Held while a callback runs on the worker: once a cancel has taken it,
    // no callback runs any more.
    std::mutex m_callLock;
    Bind m_bind;
    Row m_row;
    Done m_done;
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bDone{false};
    std::atomic<u32> m_uRows{0};
    std::atomic<int> m_iResult{0};
};

class CInventory {
public:
    CInventory() = default;
    ~CInventory();
    CInventory(const CInventory&) = delete;
    CInventory& operator=(const CInventory&) = delete;

    // Opens (creating) the database and attaches the definitions file when
    // one is given; true once both are done. False leaves it closed. Opened
    // already, it stays as it is: true only for the same two files.
    bool Open(const char* path, const char* definitionsPath);
    bool IsOpen() const { return m_db.IsOpen(); }
    // Runs the request's text on the worker; null when the database is not
    // open or the worker refuses the query.
    Pointer<SqlRequest> Submit(const Pointer<SqlRequest>& request);
    // Stops the requests: rows not yet handled are not, completions do not come.
    void Cancel(const Pointer<SqlRequest>& request);
    void Cancel(const std::vector<Pointer<SqlRequest>>& requests);
    // Retires the worker's finished jobs and runs the completions of the
    // requests that ended, on the calling thread.
    void Update();
    // Runs updates until nothing is pending (at most the time given).
    bool Drain(u32 maxMs = 5000);
    CDatabase& GetDatabase() { return m_db; }

private:
    friend class SqlRequest;
    void Finished(SqlRequest* request);

    // What the worker reports of the open and the attach. Held here, not in
    // Open's frame: a drain that gives up leaves the jobs to run later.
    struct SOpening {
        CFixedString<256> error;
        std::string path, definitions;
        std::atomic<int> attach{0};
        int Bind(SqlStatement* s);
        void Done(int result) { attach.store(result); }
    };

    CDatabase m_db;
    SOpening m_opening;
    std::mutex m_lock;
    std::vector<Pointer<SqlRequest>> m_finished;
    std::vector<Pointer<SqlRequest>> m_running;
};

namespace InventoryCache {
// The current inventory (not owned), or null.
CInventory* GetInventory();
void SetInventory(CInventory* inventory);
bool IsInventoryReady();
}  // namespace InventoryCache

// Binds "@now" to the current remote time in milliseconds (the clock the
// game's time provider gives; the system clock without one).
void BindNowParameter(SqlStatement* statement);
namespace InventoryClock {
// Milliseconds since the epoch; tests set a fixed time (0: the system clock).
void SetNowMs(i64 ms);
i64 NowMs();
}  // namespace InventoryClock
