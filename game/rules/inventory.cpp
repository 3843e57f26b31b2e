#include "game/rules/inventory.h"

#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/payload/ui_payloads.h"
#include "storage/sql/sql_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
bool s_inventoryPublished = false;
IInventory* s_inventory = nullptr;
bool s_bankPublished = false;
IBankBalance* s_bank = nullptr;
std::atomic<i64> s_nowMs{0};

template <class T>
const T* PayloadOf(u32 kind, uptr value) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return nullptr;
    return ObjectAs<T>(reinterpret_cast<const IObject*>(value));
}
}  // namespace

bool SqlRequest::SetText(const char* text) {
    if (!text || std::strlen(text) > kMaxText) {
        m_text.Assign("");
        return false;
    }
    m_text.Assign(text);
    return true;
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
        done = m_done;
    }
    if (done) done();
}

void SqlRequest::Reset() {
    std::lock_guard<std::recursive_mutex> hold(m_callLock);
    m_bind = Bind();
    m_row = Row();
    m_done = Done();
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
    m_uRows.fetch_add(1);
    return m_row ? m_row(statement) == 1 : true;
}

void SqlRequest::SetResult(i32 code) {
    m_iResult.store(code);
    SetState(kStateFinished);
}

// One request on the worker: the worker's delegates need the inventory too.
struct CSqlFileInventory::SRunning {
    CSqlFileInventory* inventory;
    Pointer<SqlRequest> request;
    int Bind(SqlStatement* s) { return request->CallBind(s); }
    bool Row(SqlStatement* s) { return request->CallRow(s); }
    void Done(int result) {
        request->SetResult(result);
        inventory->Finished(request.Get());
    }
};

CSqlFileInventory::~CSqlFileInventory() {
    if (s_inventory == this) InventoryCache::SetInventory(nullptr);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (SRunning* r : m_running) r->request->Reset();
    }
    m_db.Close();
    for (int i = 0; i < 5000 && m_db.HasPendingRequests(); ++i) {
        m_db.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> hold(m_lock);
    for (SRunning* r : m_running) delete r;
    m_running.clear();
}

int CSqlFileInventory::SOpening::Bind(SqlStatement* s) { return s->BindText(1, definitions.c_str()); }

bool CSqlFileInventory::Open(const char* path, const char* definitionsPath) {
    const std::string definitions = definitionsPath ? definitionsPath : "";
    if (m_db.IsOpen()) return m_opening.path == (path ? path : "") && m_opening.definitions == definitions;
    m_opening.path = path ? path : "";
    m_opening.definitions = definitions;
    m_opening.error.Assign("");
    m_db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &m_opening.error);
    // The database reads as open from the request on: only the worker knows
    // whether the file opened.
    bool ok = Drain() && m_db.IsOpen() && m_opening.error.Length() == 0;
    if (ok && !definitions.empty()) {
        // The path goes in as a bound value, never as SQL text.
        m_opening.attach.store(SQLITE_MISUSE);
        ok = m_db.QueueQuery("ATTACH DATABASE ?1 AS Definitions;", SqlCallback(&m_opening, &SOpening::Bind),
                             SqlRowCallback(), SqlDoneCallback(&m_opening, &SOpening::Done)) &&
             Drain() && m_opening.attach.load() == SQLITE_OK;
    }
    if (!ok) {
        // Half an inventory is none: nothing may run on it as if it were whole.
        m_db.Close();
        Drain();
        return false;
    }
    m_db.SetReady(true);
    return true;
}

bool CSqlFileInventory::GetPlayPassStatus(SPlayPassStatus& status) const {
    status.m_szUuid.Assign("");
    return false;
}

void CSqlFileInventory::SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>& request) {
    out = Pointer<SqlRequest>();
    if (!request || !m_db.IsOpen()) return;
    SRunning* running = new SRunning{this, request};
    {
        // The running list holds the request while the worker uses it.
        std::lock_guard<std::mutex> hold(m_lock);
        m_running.push_back(running);
    }
    request->SetState(SqlRequest::kStateRunning);
    const bool queued = m_db.QueueQuery(request->GetText(), SqlCallback(running, &SRunning::Bind),
                                        SqlRowCallback(running, &SRunning::Row),
                                        SqlDoneCallback(running, &SRunning::Done));
    if (!queued) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_running.erase(std::find(m_running.begin(), m_running.end(), running));
        }
        delete running;
        request->SetState(SqlRequest::kStateNew);
        return;
    }
    out = request;
}

void CSqlFileInventory::Finished(SqlRequest* request) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = std::find_if(m_running.begin(), m_running.end(),
                           [&](const SRunning* r) { return r->request.Get() == request; });
    if (it == m_running.end()) return;
    m_finished.push_back((*it)->request);
    // The worker has let go of the delegates it was given: the record may go.
    delete *it;
    m_running.erase(it);
}

void CSqlFileInventory::CancelRequest(const Pointer<SqlRequest>& request) {
    if (request) request->Reset();
}

void CSqlFileInventory::CancelRequests(std::vector<Pointer<SqlRequest>>& requests) {
    for (const Pointer<SqlRequest>& r : requests) CancelRequest(r);
    requests.clear();
}

void CSqlFileInventory::Update() {
    m_db.Update();
    std::vector<Pointer<SqlRequest>> done;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        done.swap(m_finished);
    }
    for (const Pointer<SqlRequest>& r : done) r->Complete();
}

bool CSqlFileInventory::Drain(u32 maxMs) {
    for (u32 i = 0; i < maxMs; ++i) {
        Update();
        bool idle;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            idle = m_running.empty() && m_finished.empty();
        }
        if (idle && !m_db.HasPendingRequests()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

namespace InventoryCache {
IInventory* GetInventory() { return s_inventory; }
IInventory* GetInventory2() { return s_inventory; }
bool IsPublished() { return s_inventoryPublished; }
bool IsInventoryReady() { return s_inventoryPublished && s_inventory && s_inventory->IsReady(); }
void OnInventoryCreated(u32, u32 kind, u32, uptr value) {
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

void BindNowParameter(SqlStatement* statement) {
    const int index = statement->GetParameterIndex("@now");
    if (index > 0) statement->BindInt64(index, InventoryClock::NowMs());
}
