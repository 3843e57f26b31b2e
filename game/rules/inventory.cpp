/*
 * Carries an SQL request from its setup through the worker's bind and row calls to its completion,
 * and remembers the published inventory and bank balance. A request gets its statement and
 * delegates first; the worker then uses CallBind, CallRow and SetResult, and Complete follows. One
 * recursive lock guards the delegates, while state, result and row count are atomics. The caches
 * hold borrowed pointers that event handlers set, and BindNowParameter takes its time from the
 * clock above it.
 */
#include "game/rules/inventory.h"

#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "core/hash/hash_name.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/vanta/stored_statements.h"
#include "storage/sql/sql_statement.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>

namespace {
bool s_inventoryPublished = false;
IInventory* s_inventory = nullptr;
bool s_bankPublished = false;
IBankBalance* s_bank = nullptr;
std::atomic<i64> s_nowMs{0};

template <class T>
const T* PayloadOf(u32 kind, uptr value) {
    // The kind is tested before the cast because the value is a bare integer that need not be an
    // address.
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return nullptr;
    return ObjectAs<T>(reinterpret_cast<const IObject*>(value));
}
}  // namespace

bool SqlRequest::SetText(const char* text) {
    // A refused text leaves the previous statement and its ready flag.
    if (!text || std::strlen(text) > kMaxText) return false;
    m_text.Assign(text);
    m_szName.Assign("");
    m_bReady = 1;
    return true;
}

bool SqlRequest::SetNamedQuery(const char* name) {
    if (!name || std::strlen(name) > kMaxName) return false;
    // The name is stored before the repository is consulted, so it survives a failed lookup and
    // GetName can supply it for another try.
    m_szName.Assign(name);
    const CSqlQueryRepository* repository = CSqlQueryRepository::Get();
    // Not loaded yet: the request keeps what it had, apart from the name.
    if (!repository || !repository->IsLoaded()) return false;
    m_bReady = repository->Find(HashName(name).Value(), *this) ? 1 : 0;
    return m_bReady != 0;
}

void SqlRequest::ClearStatement() {
    m_szName.Assign("");
    m_text.Assign("");
    m_bReady = 0;
}

void SqlRequest::SetCallbacks(const Bind& bind, const Row& row, const Done& done) {
    std::lock_guard<std::recursive_mutex> hold(m_callLock);
    m_bind = bind;
    m_row = row;
    m_done = done;
}

void SqlRequest::Complete() {
    Done done;
    {
        std::lock_guard<std::recursive_mutex> hold(m_callLock);
        // Runs from a copy, so a completion that calls Reset or SetCallbacks does not destroy the
        // delegate being executed.
        done = m_done;
    }
    if (done) done();
}

void SqlRequest::Reset() {
    std::lock_guard<std::recursive_mutex> hold(m_callLock);
    m_bind = Bind();
    m_row = Row();
    m_done = Done();
    // Kept apart from the state because a late SetResult can replace kStateCancelled with
    // kStateFinished; the flag is never cleared, so a cancelled request cannot be reused.
    m_bCancelled.store(true);
    SetState(kStateCancelled);
}

i32 SqlRequest::CallBind(SqlStatement* statement) {
    std::lock_guard<std::recursive_mutex> hold(m_callLock);
    // Cancelled, its values are never bound: the step must not run with
    // them missing (an insert would write a row of nulls).
    if (IsCancelled()) return SQLITE_ABORT;
    if (m_bind) m_bind(statement);
    return SQLITE_OK;
}

bool SqlRequest::CallRow(SqlStatement* statement) {
    std::lock_guard<std::recursive_mutex> hold(m_callLock);
    if (IsCancelled()) return false;
    // Counts the row before the delegate sees it, so a row that stops the reading is included.
    m_uRows.fetch_add(1);
    return m_row ? m_row(statement) == 1 : true;
}

void SqlRequest::SetResult(i32 code) {
    // The result goes in before the state, so a thread that sees kStateFinished reads the final
    // code.
    m_iResult.store(code);
    SetState(kStateFinished);
}

namespace InventoryCache {
IInventory* GetInventory() { return s_inventory; }
IInventory* GetInventory2() { return s_inventory; }
bool IsPublished() { return s_inventoryPublished; }
bool IsInventoryReady() { return s_inventoryPublished && s_inventory && s_inventory->IsReady(); }
void OnInventoryCreated(u32, u32 kind, u32, uptr value) {
    // Set even when the payload does not match, so published does not imply a non-null pointer;
    // IsInventoryReady tests both.
    s_inventoryPublished = true;
    // A post without the payload class publishes nothing new.
    if (const CEventDataInventoryUpdated* p = PayloadOf<CEventDataInventoryUpdated>(kind, value))
        s_inventory = p->m_pInventory;
}
void OnInventoryDestroyed(u32, u32, u32, uptr) {
    s_inventoryPublished = false;
    s_inventory = nullptr;
}
void SetInventory(IInventory* inventory) {
    s_inventoryPublished = inventory != nullptr;
    s_inventory = inventory;
}
}  // namespace InventoryCache

namespace BankBalanceCache {
IBankBalance* GetBankBalance() { return s_bank; }
bool IsPublished() { return s_bankPublished; }
void OnBankBalanceCreated(u32, u32 kind, u32, uptr value) {
    s_bankPublished = true;
    if (const CEventDataBankUpdated* p = PayloadOf<CEventDataBankUpdated>(kind, value)) s_bank = p->m_pBank;
}
}  // namespace BankBalanceCache

namespace InventoryClock {
void SetNowMs(i64 ms) { s_nowMs = ms; }
i64 NowMs() {
    if (const i64 fixed = s_nowMs.load()) return fixed;
    using namespace std::chrono;
    return i64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
}  // namespace InventoryClock

i32 BindNowParameter(SqlStatement* statement) {
    // SQLite numbers parameters from 1, so 0 stands for a missing "@now" as well as a null
    // statement.
    const int index = statement ? statement->GetParameterIndex("@now") : 0;
    return index > 0 ? statement->BindInt64(index, InventoryClock::NowMs()) : 0;
}
