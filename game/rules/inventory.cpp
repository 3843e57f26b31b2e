#include "game/rules/inventory.h"

#include "storage/sql/sql_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
CInventory* s_inventory = nullptr;
std::atomic<i64> s_nowMs{0};
}  // namespace

bool SqlRequest::SetText(const char* text) {
    if (!text || std::strlen(text) > kMaxText) {
        m_text.Assign("");
        return false;
    }
    m_text.Assign(text);
    return true;
}

CInventory::~CInventory() {
    if (InventoryCache::GetInventory() == this) InventoryCache::SetInventory(nullptr);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const Pointer<SqlRequest>& r : m_running) {
            std::lock_guard<std::mutex> call(r->m_callLock);
            r->m_bCancelled = true;
        }
    }
    m_db.Close();
    for (int i = 0; i < 5000 && m_db.HasPendingRequests(); ++i) {
        m_db.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int CInventory::SOpening::Bind(SqlStatement* s) { return s->BindText(1, definitions.c_str()); }

bool CInventory::Open(const char* path, const char* definitionsPath) {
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

Pointer<SqlRequest> CInventory::Submit(const Pointer<SqlRequest>& request) {
    if (!request || !m_db.IsOpen()) return Pointer<SqlRequest>();
    SqlRequest* r = request.Get();
    r->m_pInventory = this;
    {
        // The running list holds the request while the worker uses it.
        std::lock_guard<std::mutex> hold(m_lock);
        m_running.push_back(request);
    }
    const bool queued = m_db.QueueQuery(r->GetText(), SqlCallback(r, &SqlRequest::OnBind),
                                        SqlRowCallback(r, &SqlRequest::OnRow), SqlDoneCallback(r, &SqlRequest::OnDone));
    if (!queued) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_running.erase(std::find(m_running.begin(), m_running.end(), request));
        return Pointer<SqlRequest>();
    }
    return request;
}

int SqlRequest::OnBind(SqlStatement* s) {
    std::lock_guard<std::mutex> hold(m_callLock);
    // Cancelled, its values are never bound: the step must not run with
    // them missing (an insert would write a row of nulls).
    if (IsCancelled()) return SQLITE_ABORT;
    if (m_bind) m_bind(s);
    return SQLITE_OK;
}

bool SqlRequest::OnRow(SqlStatement* s) {
    std::lock_guard<std::mutex> hold(m_callLock);
    if (IsCancelled()) return false;
    m_uRows.fetch_add(1);
    return m_row ? m_row(s) == 1 : false;
}

void SqlRequest::OnDone(int result) {
    m_iResult.store(result);
    if (m_pInventory) m_pInventory->Finished(this);
}

void CInventory::Finished(SqlRequest* request) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = std::find_if(m_running.begin(), m_running.end(),
                           [&](const Pointer<SqlRequest>& p) { return p.Get() == request; });
    if (it == m_running.end()) return;
    m_finished.push_back(*it);
    m_running.erase(it);
}

void CInventory::Cancel(const Pointer<SqlRequest>& request) {
    if (!request) return;
    std::lock_guard<std::mutex> hold(request->m_callLock);
    request->m_bCancelled = true;
}

void CInventory::Cancel(const std::vector<Pointer<SqlRequest>>& requests) {
    for (const Pointer<SqlRequest>& r : requests) Cancel(r);
}

void CInventory::Update() {
    m_db.Update();
    std::vector<Pointer<SqlRequest>> done;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        done.swap(m_finished);
    }
    for (const Pointer<SqlRequest>& r : done) {
        r->m_bDone = true;
        if (!r->IsCancelled() && r->m_done) r->m_done();
    }
}

bool CInventory::Drain(u32 maxMs) {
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
CInventory* GetInventory() { return s_inventory; }
void SetInventory(CInventory* inventory) { s_inventory = inventory; }
bool IsInventoryReady() { return s_inventory && s_inventory->IsOpen(); }
}  // namespace InventoryCache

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
