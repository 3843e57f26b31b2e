#include "telemetry/sessions/session_context.h"

#include "core/event/event_manager.h"
#include "core/memory/heap_manager.h"
#include "core/thread/thread.h"
#include "game/game.h"
#include "game/payload/ui_payloads.h"
#include "telemetry/sessions/payload_values.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<u32> g_uPrimaryUser{0};

void PostSession(const char* event, i32 action, u32 user, const CString& type, const CString& instance,
                 bool noUserSuffix) {
    TelemetrySessionRecord r;
    r.Set(user, type.c_str(), instance.c_str(), noUserSuffix);
    CEventDataSession* payload = new CEventDataSession();
    r.ToPayload(*payload, action);
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(payload));
    delete payload;
}

bool IsMetaKey(u32 key) {
    static const u32 keys[4] = {
        Telemetry::HashName(TelemetryNames::kSessionUserId), Telemetry::HashName(TelemetryNames::kSessionType),
        Telemetry::HashName(TelemetryNames::kSessionInstance), Telemetry::HashName(TelemetryNames::kCanLoad)};
    for (u32 k : keys)
        if (k == key) return true;
    return false;
}
}  // namespace

// ---------------------------------------------------------------------------

void TelemetrySessionRecord::Set(u32 user, const char* type, const char* instance, bool noUserSuffix) {
    m_uUserId = user;
    m_szType.Assign(type ? type : "");
    m_szInstance.Assign(instance ? instance : "");
    m_bNoUserSuffix = noUserSuffix ? 1 : 0;
    FormId();
}

void TelemetrySessionRecord::FormId() {
    m_szId.Format("%s%s", m_szType.c_str(), m_szInstance.c_str());
    if (!m_bNoUserSuffix) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", m_uUserId);
        m_szId.Append(digits);
    }
}

void TelemetrySessionRecord::CopyFrom(const TelemetrySessionRecord& o) {
    m_uUserId = o.m_uUserId;
    m_szType = o.m_szType;
    m_szInstance = o.m_szInstance;
    m_szId = o.m_szId;
    m_bNoUserSuffix = o.m_bNoUserSuffix;
    // Each source value is read under its own lock: a dispatcher's thread
    // may be moving a handed-over value into it.
    m_userIdValue.SetValue(o.m_userIdValue.GetLocked());
    m_typeValue.SetValue(o.m_typeValue.GetLocked());
    m_instanceValue.SetValue(o.m_instanceValue.GetLocked());
    m_openValue.SetValue(o.m_openValue.GetLocked());
}

void TelemetrySessionRecord::Reset() {
    m_userIdValue.Unregister();
    m_typeValue.Unregister();
    m_instanceValue.Unregister();
    m_openValue.Unregister();
    m_uUserId = 0;
    m_szType.Assign("");
    m_szInstance.Assign("");
    m_szId.Assign("");
    m_bNoUserSuffix = 0;
    m_userIdValue.SetValue(0);
    m_typeValue.SetValue(CFixedString<32>());
    m_instanceValue.SetValue(CFixedString<32>());
    m_openValue.SetValue(false);
}

void TelemetrySessionRecord::FromPayload(const CEventDataSession& e) {
    m_uUserId = e.m_uUserID;
    m_szType = e.m_tSessionName.Get();
    m_szInstance = e.m_tContextName.Get();
    m_bNoUserSuffix = e.m_tFlag.GetFlag() ? 1 : 0;
    FormId();
}

void TelemetrySessionRecord::ToPayload(CEventDataSession& e, i32 action) const {
    e.m_iSessionID = action;
    e.m_uUserID = m_uUserId;
    e.m_tSessionName.Set(m_szType.c_str());
    e.m_tContextName.Set(m_szInstance.c_str());
    e.m_tText.Set(m_szId.c_str());
    e.m_tFlag.Set(m_bNoUserSuffix != 0);
}

// ---------------------------------------------------------------------------

void TelemetrySessionContext::Create(TelemetrySessionContext*& out, const CString& type, const CString& instance) {
    out = new TelemetrySessionContext();
    out->m_record.Set(TelemetrySession::GetPrimaryUser(), type.c_str(), instance.c_str(), true);
    PostSession(TelemetryNames::kEventSessionContextSet, 0, out->m_record.m_uUserId, type, instance, true);
}

void TelemetrySessionContext::CreateWithId(TelemetrySessionContext*& out, u32 user, const CString& type,
                                           const CString& instance) {
    out = new TelemetrySessionContext();
    out->m_record.Set(user, type.c_str(), instance.c_str(), false);
    PostSession(TelemetryNames::kEventSessionContextSet, 0, user, type, instance, false);
}

void TelemetrySessionContext::Release(TelemetrySessionContext*& context) {
    if (!context) return;
    const TelemetrySessionRecord& r = context->m_record;
    PostSession(TelemetryNames::kEventSessionContextSet, 1, r.m_uUserId, r.m_szType, r.m_szInstance,
                r.m_bNoUserSuffix != 0);
    delete context;
    context = nullptr;
}

namespace TelemetrySession {
void SetPrimaryUser(u32 user) { g_uPrimaryUser.store(user, std::memory_order_relaxed); }
u32 GetPrimaryUser() {
    // Sessions and contexts of the primary user must name the user the game
    // signs in and out and the claims make primary, so they read it there.
    if (const CGame* game = CGame::GetInstance()) return game->GetPrimaryUserHandle();
    return g_uPrimaryUser.load(std::memory_order_relaxed);
}

void Post(i32 action, const CString& type, const CString& instance) {
    PostSession(TelemetryNames::kEventSessionSet, action, GetPrimaryUser(), type, instance, true);
}
void PostForUser(i32 action, u32 user, const CString& type, const CString& instance, bool addUserSuffix) {
    if (user == 0xFFFFFFFFu) return;
    PostSession(TelemetryNames::kEventSessionSet, action, user, type, instance, !addUserSuffix);
}
void PostData(i32 action, const CString& type, const CString& instance) {
    PostSession(TelemetryNames::kEventSessionDataSet, action, GetPrimaryUser(), type, instance, true);
}
void PostDataForUser(i32 action, u32 user, const CString& type, const CString& instance, bool addUserSuffix) {
    if (user == 0xFFFFFFFFu) return;
    PostSession(TelemetryNames::kEventSessionDataSet, action, user, type, instance, !addUserSuffix);
}
}  // namespace TelemetrySession

// ---------------------------------------------------------------------------

namespace TelemetrySessionData {
namespace {
u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
void Put32(std::string& out, u32 v) {
    for (u32 i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
}  // namespace

bool Parse(const u8* data, size_t size, std::vector<SEntry>& out) {
    out.clear();
    std::vector<SEntry> entries;
    size_t at = 0;
    while (at < size) {
        if (size - at < 9) return false;
        SEntry e;
        e.m_uKey = Get32(data + at);
        e.m_uType = data[at + 4];
        const u32 length = Get32(data + at + 5);
        at += 9;
        if (length > size - at) return false;
        e.m_bytes.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
        entries.push_back(std::move(e));
    }
    out = std::move(entries);
    return true;
}

void Write(const std::vector<SEntry>& entries, std::string& out) {
    for (const SEntry& e : entries) {
        Put32(out, e.m_uKey);
        out.push_back(char(e.m_uType));
        Put32(out, u32(e.m_bytes.size()));
        out += e.m_bytes;
    }
}
}  // namespace TelemetrySessionData

// The values of one session group, saved and restored through the
// directory by group hash (never a kept group pointer).
class TelemetrySessionTracker::CSessionValues final : public ISessionData {
public:
    u32 m_uGroup = 0;

    void SaveValues(std::string& out) override {
        m_entries.clear();
        if (TelemetryDirectory* d = TelemetryDirectory::Find())
            d->ForEachProviderInGroup(m_uGroup, TelemetryDirectory::GroupDelegate(this, &CSessionValues::Save));
        TelemetrySessionData::Write(m_entries, out);
    }
    void RestoreValues(const std::string& data) override {
        if (!TelemetrySessionData::Parse(reinterpret_cast<const u8*>(data.data()), data.size(), m_entries)) return;
        if (TelemetryDirectory* d = TelemetryDirectory::Find())
            d->ForEachProviderInGroup(m_uGroup, TelemetryDirectory::GroupDelegate(this, &CSessionValues::Restore));
    }

private:
    void Save(u32 key, TelemetryProvider* p) {
        if (IsMetaKey(key)) return;
        TelemetrySessionData::SEntry e{key, u8(p->GetType()), {}};
        p->SaveStored(e.m_bytes);
        m_entries.push_back(std::move(e));
    }
    void Restore(u32 key, TelemetryProvider* p) {
        if (IsMetaKey(key)) return;
        for (const auto& e : m_entries)
            if (e.m_uKey == key && e.m_uType == p->GetType()) {
                p->LoadStored(reinterpret_cast<const u8*>(e.m_bytes.data()), u32(e.m_bytes.size()));
                return;
            }
    }
    std::vector<TelemetrySessionData::SEntry> m_entries;
};

TelemetrySessionRegistry::TelemetrySessionRegistry() {
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* heap = heaps ? heaps->FindHeap(kHeapName) : nullptr;
    Init(kRecords, kBuckets, heap);
}

TelemetrySessionTracker::TelemetrySessionTracker() = default;

TelemetrySessionTracker::~TelemetrySessionTracker() { Shutdown(); }

CSaveStorage* TelemetrySessionTracker::Storage() const { return m_pStorage ? m_pStorage : CSaveStorage::Get(); }

void TelemetrySessionTracker::Init(CSaveStorage* storage) {
    if (m_bStarted) return;
    m_bStarted = true;
    TelemetryPayloadValues::Install();
    m_pStorage = storage;
    if (storage) {
        storage->SetSessionDirectory(this);
    } else {
        CSaveStorage::InstallSessionDirectory(this);
        m_bInstalled = true;
    }
    EventManager& events = EventManager::Instance();
    const ThreadId self = Thread::GetCurrentId();
    events.SubscribeEx(TelemetryNames::kEventSessionSet, EventDelegate(this, &TelemetrySessionTracker::OnSessionSet),
                       self);
    events.SubscribeEx(TelemetryNames::kEventSessionDataSet,
                       EventDelegate(this, &TelemetrySessionTracker::OnSessionDataSet), self);
    events.SubscribeEx(TelemetryNames::kEventSessionContextSet,
                       EventDelegate(this, &TelemetrySessionTracker::OnSessionContextSet), self);
}

void TelemetrySessionTracker::Shutdown() {
    if (!m_bStarted) return;
    m_bStarted = false;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(TelemetryNames::kEventSessionSet, EventDelegate(this, &TelemetrySessionTracker::OnSessionSet));
    events.Unsubscribe(TelemetryNames::kEventSessionDataSet,
                       EventDelegate(this, &TelemetrySessionTracker::OnSessionDataSet));
    events.Unsubscribe(TelemetryNames::kEventSessionContextSet,
                       EventDelegate(this, &TelemetrySessionTracker::OnSessionContextSet));
    // Every open record goes back to the pool, its values unregistered.
    m_registry.Clear();
    if (m_pStorage) m_pStorage->SetSessionDirectory(nullptr);
    m_pStorage = nullptr;
    if (m_bInstalled && CSaveStorage::GetInstalledSessionDirectory() == this)
        CSaveStorage::InstallSessionDirectory(nullptr);
    m_bInstalled = false;
}

const CEventDataSession* TelemetrySessionTracker::Payload(u32 kind, uptr value) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return nullptr;
    const IObject* o = reinterpret_cast<const IObject*>(value);
    const CTypeInfo* t = o->GetTypeInfo();
    if (!t || !t->IsKindOf(CEventDataSession::s_TypeInfo.NameHash())) return nullptr;
    return static_cast<const CEventDataSession*>(o);
}

bool TelemetrySessionTracker::IsOpen(const char* id) const { return m_registry.Find(Telemetry::HashName(id)) != nullptr; }

void TelemetrySessionTracker::OnSessionSet(u32, u32 kind, u32, uptr value) {
    const CEventDataSession* e = Payload(kind, value);
    if (!e) return;
    TelemetrySessionRecord incoming;
    incoming.FromPayload(*e);
    const u32 key = Telemetry::HashName(incoming.m_szId.c_str());
    SOpenSessionRecord* open = m_registry.Find(key);
    if (e->m_iSessionID == 0) {
        if (open) return;
        // All 128 records in use: the session stays closed.
        SOpenSessionRecord* taken = m_registry.Acquire();
        if (!taken) return;
        TelemetrySessionRecord* r = &taken->m_record;
        r->CopyFrom(incoming);
        m_registry.Insert(key, taken);
        const char* group = r->m_szId.c_str();
        r->m_userIdValue.Publish(TelemetryNames::kSessionUserId, group, r->m_uUserId);
        r->m_typeValue.Publish(TelemetryNames::kSessionType, group, r->m_szType);
        r->m_instanceValue.Publish(TelemetryNames::kSessionInstance, group, r->m_szInstance);
        r->m_openValue.Publish(TelemetryNames::kCanLoad, group, true);
    } else if (e->m_iSessionID == 1) {
        m_registry.Erase(key);
    }
}

void TelemetrySessionTracker::OnSessionDataSet(u32, u32 kind, u32, uptr value) {
    const CEventDataSession* e = Payload(kind, value);
    CSaveStorage* storage = Storage();
    if (!e || !storage) return;
    TelemetrySessionRecord incoming;
    incoming.FromPayload(*e);
    SOpenSessionRecord* open = m_registry.Find(Telemetry::HashName(incoming.m_szId.c_str()));
    if (!open) return;
    TelemetrySessionRecord* r = &open->m_record;
    const u32 user = r->m_userIdValue.Get();
    if (e->m_iSessionID == 1)
        storage->StoreSessionData(user, r->m_typeValue.Get().c_str(), r->m_instanceValue.Get().c_str());
    else if (e->m_iSessionID == 0)
        storage->RestoreSessionData(user, r->m_typeValue.Get().c_str(), r->m_instanceValue.Get().c_str());
}

void TelemetrySessionTracker::OnSessionContextSet(u32, u32 kind, u32, uptr value) {
    // Nothing else follows from a context event; the lookup is all.
    if (const CEventDataSession* e = Payload(kind, value)) {
        TelemetrySessionRecord incoming;
        incoming.FromPayload(*e);
        (void)m_registry.Find(Telemetry::HashName(incoming.m_szId.c_str()));
    }
}

namespace {
struct SMatch {
    u32 user;
    const char* type;
    const char* instance;
    u32 group = 0;
    bool found = false;
    void Visit(TelemetryProvider* typeValue) {
        if (found) return;
        TelemetryDirectory* d = TelemetryDirectory::Find();
        if (!d) return;
        const u32 g = typeValue->GetGroupHash();
        u32 seenUser = 0;
        CFixedString<32> seenType, seenInstance;
        auto read = [](TelemetryProvider* p, auto fn) {
            u32 t = 0;
            bool c = false;
            p->BeginRead(t, 0, c);
            fn(p, t);
            p->EndRead(0);
        };
        read(typeValue, [&](TelemetryProvider* p, u32 t) {
            if (t == kFieldText && p->GetAsText()) seenType.Assign(p->GetAsText());
        });
        m_pUser = m_pInstance = nullptr;
        d->ForEachProviderInGroup(g, TelemetryDirectory::GroupDelegate(this, &SMatch::Pick));
        if (!m_pUser || !m_pInstance) return;
        read(m_pUser, [&](TelemetryProvider* p, u32 t) {
            if (t == kFieldUInt32) seenUser = p->GetAsUInt32();
        });
        read(m_pInstance, [&](TelemetryProvider* p, u32 t) {
            if (t == kFieldText && p->GetAsText()) seenInstance.Assign(p->GetAsText());
        });
        if (seenUser == user && seenType == type && (!instance || seenInstance == instance)) {
            group = g;
            found = true;
        }
    }
    void Pick(u32 key, TelemetryProvider* p) {
        if (key == Telemetry::HashName(TelemetryNames::kSessionUserId) && !m_pUser) m_pUser = p;
        if (key == Telemetry::HashName(TelemetryNames::kSessionInstance) && !m_pInstance) m_pInstance = p;
    }
    TelemetryProvider* m_pUser = nullptr;
    TelemetryProvider* m_pInstance = nullptr;
};
}  // namespace

// One per thread: the game thread stores a session's values while the
// tracker's own thread may be restoring another.
ISessionData* TelemetrySessionTracker::Found(u32 group) {
    static thread_local CSessionValues found;
    found.m_uGroup = group;
    return &found;
}

ISessionData* TelemetrySessionTracker::FindSession(u32 user, const char* type, const char* instance) {
    TelemetryDirectory* d = TelemetryDirectory::Find();
    if (!d || !type || !instance) return nullptr;
    SMatch match{user, type, instance};
    d->ForEachProviderNamed(TelemetryNames::kSessionType, TelemetryDirectory::ProviderDelegate(&match, &SMatch::Visit));
    if (!match.found) return nullptr;
    return Found(match.group);
}

ISessionData* TelemetrySessionTracker::FindSessionOfType(u32 user, const char* type) {
    TelemetryDirectory* d = TelemetryDirectory::Find();
    if (!d || !type) return nullptr;
    SMatch match{user, type, nullptr};
    d->ForEachProviderNamed(TelemetryNames::kSessionType, TelemetryDirectory::ProviderDelegate(&match, &SMatch::Visit));
    if (!match.found) return nullptr;
    return Found(match.group);
}
