#pragma once
// What every layer sees of the player's inventory and bank balance: the
// inventory's operation table (IInventory), the SQL requests that run on its
// connection, the two caches that remember the objects the marketplace
// manager publishes, and the bank balance's reading side. The objects
// themselves live in shop/.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"

#include <atomic>
#include <mutex>
#include <vector>

class SqlStatement;
class IInventory;
// The shop's item (shop/items/), handed to the enabling operations.
class CSqlShopItemBase;
// The inventory's entry of an item a player has enabled (game/payload/ui_payloads.h).
struct CInventoryItem;
using SEnabledItem = CInventoryItem;

// What the play pass tells of its audit: the pass's UUID (the App Store
// transaction id, at most 24 characters).
struct SPlayPassStatus {
    CFixedString<25> m_szUuid;
};

// The four current guitar-modifier values in the announcement's order (base
// score, vanta power, max multiplier, streak counter).
struct SGuitarModifierSettings {
    static constexpr u32 kCount = 4;
    u32 m_auValues[kCount] = {0, 0, 0, 0};
};

// An SQL statement with bind, row and completion delegates, run on the
// inventory's connection. Bind and row run on the database worker; the
// completion runs on the game thread when the inventory walks its finished
// requests. Reset cancels: the delegates are emptied (a callback the worker
// is running finishes first), so nothing of the request's owner runs again.
class SqlRequest : public CRefCounted {
public:
    // The statement holds at most 1499 characters, its name 31.
    static constexpr u32 kTextCapacity = 1500;
    static constexpr u32 kMaxText = kTextCapacity - 1;
    static constexpr u32 kNameCapacity = 32;
    static constexpr u32 kMaxName = kNameCapacity - 1;
    enum EState : u32 {
        kStateNew = 0,
        kStateRunning = 1,   // handed to the worker
        kStateFinished = 2,  // the worker has its result
        kStateRelease = 3,   // to be released without its completion
        kStateCancelled = 4,
    };
    using Bind = Delegate<void(SqlStatement*)>;
    using Row = Delegate<u32(SqlStatement*)>;  // 1: go on to the next row
    using Done = Delegate<void()>;             // the result is GetResult()

    SqlRequest() = default;
    ~SqlRequest() override = default;
    SqlRequest(const SqlRequest&) = delete;
    SqlRequest& operator=(const SqlRequest&) = delete;

    // A statement of the caller's: false for a text longer than kMaxText,
    // which leaves the request as it was; otherwise the name is emptied and
    // the request is ready.
    bool SetText(const char* text);
    // A stored statement of the query repository by name: false for a name
    // longer than kMaxName (the request as it was). Otherwise the name is
    // kept; before the repository has loaded nothing else changes, after it
    // the request is ready when the repository has a statement of that name
    // (its text copied) and not ready when it has none.
    // True when the request holds the named statement afterwards.
    bool SetNamedQuery(const char* name);
    bool IsReady() const { return m_bReady != 0; }
    void SetReady(bool ready) { m_bReady = ready ? 1 : 0; }
    const char* GetName() const { return m_szName.c_str(); }
    // Both strings empty and not ready.
    void ClearStatement();
    virtual const char* GetText() const { return m_szText.c_str(); }
    virtual u32 GetState() const { return m_uState.load(); }
    virtual void SetState(u32 state) { m_uState.store(state); }
    // Calls the completion (nothing when it is empty).
    virtual void Complete();
    // Cancels: empties the three delegates and sets the state to cancelled.
    virtual void Reset();
    virtual bool IsValid() const { return true; }
    // The worker's side: the bind delegate (SQLite's 0 when empty or bound),
    // the row delegate (true: read on; true when empty), the result.
    virtual i32 CallBind(SqlStatement* statement);
    virtual bool CallRow(SqlStatement* statement);
    virtual void SetResult(i32 code);

    void SetCallbacks(const Bind& bind, const Row& row, const Done& done);
    bool IsCancelled() const { return m_bCancelled.load(); }
    bool IsDone() const { return GetState() == kStateFinished; }
    u32 GetRows() const { return m_uRows.load(); }
    // The statement's SQLite result once done: 0 unless it failed.
    i32 GetResult() const { return m_iResult.load(); }

protected:
    friend class CSqlQueryRepository;
    CFixedString<kNameCapacity> m_szName;
    CFixedString<kTextCapacity> m_szText;
    u8 m_bReady = 0;

private:
    // Held while a delegate runs or changes: once Reset has taken it, no
    // delegate of the request runs any more.
    mutable std::recursive_mutex m_callLock;
    Bind m_bind;
    Row m_row;
    Done m_done;
    std::atomic<u32> m_uState{kStateNew};
    std::atomic<bool> m_bCancelled{false};
    std::atomic<u32> m_uRows{0};
    std::atomic<i32> m_iResult{0};
};

// The inventory's operations, in the order the shop's inventory keeps them.
class IInventory {
public:
    virtual ~IInventory() = default;

    // The play pass.
    virtual bool IsPlayPassActive() const = 0;
    virtual u64 GetPlayPassRemainingTime() const = 0;
    // Fills the record; true once the pass's audit has been read (or failed).
    virtual bool GetPlayPassStatus(SPlayPassStatus& status) const = 0;
    virtual void SetPlayPassProductId(const CFixedString<135>& productId) = 0;
    virtual i64 GetPlayPassEndTime() const = 0;
    virtual bool PlayPassEndsWithin(u64 milliseconds) const = 0;
    virtual bool PlayPassEndsBefore(u64 time) const = 0;

    virtual u32 GetPlayTokens() const = 0;
    virtual const SGuitarModifierSettings* GetGuitarModifierSettings() const = 0;
    virtual void EnableItem(const CSqlShopItemBase& item, i32 playerIndex, bool leaveConsumableClear) = 0;
    virtual bool IsItemEnabled(const CSqlShopItemBase& item, i32 playerIndex) const = 0;
    virtual const SEnabledItem* FindEnabledItem(i32 shopItemId, i32 playerIndex) const = 0;
    // Types are the shop's item types (EShopItem).
    virtual const SEnabledItem* FindEnabledItemOfType(i32 shopItemType, i32 playerIndex) const = 0;
    virtual const SEnabledItem* FindItemOfType(i32 shopItemType, i32 playerIndex) const = 0;
    virtual bool IsReady() const = 0;
    // The out handle holds the submitted request, or nothing when it was refused.
    virtual void SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>& request) = 0;
    // Cancels every request of the array, releases them and empties it.
    virtual void CancelRequests(std::vector<Pointer<SqlRequest>>& requests) = 0;
    virtual void CancelRequest(const Pointer<SqlRequest>& request) = 0;
    virtual void LoadDefaultVantaPower(i32 playerIndex) = 0;
    virtual void SelectVantaPower(i32 playerIndex, i32 shopItemId) = 0;
    // The inventory's state word (its store's states); the return to the
    // channel guide sets 3, which announces the inventory again once its
    // connection is idle. An inventory without a store has none.
    virtual void SetState(u32 state) { (void)state; }
};

// The balance's reading side; the balance itself is the shop's.
class IBankBalance {
public:
    enum EIndex : u32 { kCoins = 0, kVantaCash = 1, kUsDollars = 2, kCount = 3 };
    virtual ~IBankBalance() = default;
    virtual i32 GetBalance(u32 index) const = 0;
};

// Where every user reaches the published inventory. The marketplace manager
// subscribes the handlers to EVENT_QBTV_INVENTORY_CREATED and
// EVENT_QBTV_INVENTORY_DESTROYED before it posts them.
namespace InventoryCache {
IInventory* GetInventory();
IInventory* GetInventory2();
// Published, present and ready.
bool IsInventoryReady();
bool IsPublished();
void OnInventoryCreated(u32 context, u32 kind, u32 reserved, uptr value);
void OnInventoryDestroyed(u32 context, u32 kind, u32 reserved, uptr value);
// Publishes an inventory without the events (null unpublishes): for an
// inventory's owner that posts none.
void SetInventory(IInventory* inventory);
}  // namespace InventoryCache

// The published bank balance: set by EVENT_PLAYER_BANK_BALANCE_CREATED and
// kept from then on.
namespace BankBalanceCache {
IBankBalance* GetBankBalance();
bool IsPublished();
void OnBankBalanceCreated(u32 context, u32 kind, u32 reserved, uptr value);
}  // namespace BankBalanceCache

// Binds "@now" to the current remote time in milliseconds (the clock the
// game's time provider gives; the system clock without one): the bind's
// SQLite result, 0 (nothing bound) for a statement without "@now".
i32 BindNowParameter(SqlStatement* statement);
namespace InventoryClock {
// Milliseconds since the epoch; tests set a fixed time (0: the system clock).
void SetNowMs(i64 ms);
i64 NowMs();
}  // namespace InventoryClock
