/*
 * Keeps a table pairing local user handles with online account ids, with a few named records in
 * memory for each entry. Initialise fills it from the active profiles and subscribes to three
 * events, which then add an entry, remove one, or refresh the first active profile's id. m_lock
 * guards the table once the service is running. It is recursive, so a record's Serialise, which
 * runs with the lock held, may call back into the service on the same thread.
 */
#include "online/users/online_user_service.h"

#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/session/player_services.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/sdk/auth/lk_auth.h"
#include "online/stream/value_stream.h"

#include <cstring>
#include <strings.h>

const RegistryTypeInfo OnlineUserService::kKey{"OnlineUserServiceRef_serviceTypeInfo"};

namespace {
constexpr const char* kSignedIn = "EVENT_USER_SIGNED_IN";
constexpr const char* kSigningOut = "EVENT_USER_SIGNING_OUT";
constexpr const char* kReady = "EVENT_CORVENT_READY";
constexpr u32 kMaxProfiles = 3;

// Handed out as a plain function address, so it has no object of its own and looks the service up
// at each call. It answers 0 when none is registered.
u64 QueryOnlineId(u32 user) {
    const OnlineUserService* service = OnlineUserService::Find();
    return service ? service->GetUserID(user) : 0;
}

void SignedInProfiles(PodArray<u32>& handles) {
    UserProfileRegistry::Get().GetActiveUsers(handles);
}

// Letter case is ignored, so "Save" and "SAVE" name the same record.
bool SameName(const CString& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
}  // namespace

// The placeholder handle is listed with itself as id and takes one of the kMaxUsers places.
OnlineUserService::OnlineUserService() : CFeatureStandIn("OnlineUserService") {
    Add(kPlaceholderHandle, u64(kPlaceholderHandle));
}

// The delegates refer to this object, so they have to be withdrawn before it is gone.
OnlineUserService::~OnlineUserService() { Subscribe(false); }

OnlineUserService* OnlineUserService::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    // Null also when the service under the key is of another type, as the dynamic_cast then fails.
    return r ? dynamic_cast<OnlineUserService*>(r->GetService(kKey)) : nullptr;
}

void OnlineUserService::Subscribe(bool on) {
    // A repeated call changes nothing. While the event manager is not initialised the flag keeps
    // its value, so a later call can still do the work.
    if (on == m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    EventManager& e = EventManager::Instance();
    if (on) {
        e.Subscribe(kSignedIn, EventDelegate(this, &OnlineUserService::OnSignedIn));
        e.Subscribe(kSigningOut, EventDelegate(this, &OnlineUserService::OnSigningOut));
        e.Subscribe(kReady, EventDelegate(this, &OnlineUserService::OnReady));
    } else {
        // The delegates are built anew from the same object and methods; an event added above
        // needs its counterpart here.
        e.Unsubscribe(kSignedIn, EventDelegate(this, &OnlineUserService::OnSignedIn));
        e.Unsubscribe(kSigningOut, EventDelegate(this, &OnlineUserService::OnSigningOut));
        e.Unsubscribe(kReady, EventDelegate(this, &OnlineUserService::OnReady));
    }
    m_bSubscribed = on;
}

u64 OnlineUserService::CurrentAccountId() {
    const CorventProcessor* processor = CorventProcessor::Find();
    // While connecting or offline the answer is 0 even if a ticket exists. Here 0 stands for no
    // account.
    if (!processor || !processor->IsOnline() || processor->IsConnecting()) return 0;
    // The account the authentication signed in: its ticket's user id.
    const lkAuthTicket* ticket = GetAuthTicket();
    return ticket ? ticket->m_userId : 0;
}

// Locks nothing itself: the callers hold m_lock, apart from the constructor. A full table drops
// the user silently. The handle is not searched for, so a caller that wants a single entry has to
// look first, as OnReady does.
void OnlineUserService::Add(u32 handle, u64 id) {
    if (m_uCount >= kMaxUsers) return;
    SEntry& e = m_aEntries[m_uCount++];
    e.handle = handle;
    e.id = id;
    e.recordCount = 0;  // a new user keeps no records
}

void OnlineUserService::Initialise(IAllocPool* heap) {
    CFeatureStandIn::Initialise(heap);
    {
        // The lock ends with this block, before Subscribe calls into the event manager; Shutdown
        // keeps the two apart as well.
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        PodArray<u32> handles;
        SignedInProfiles(handles);
        for (u32 i = 0; i < handles.Count() && i < kMaxProfiles; ++i) {
            const u64 id = CurrentAccountId();
            // A profile is left out while there is no account id. OnReady can add the first active
            // one later.
            if (id != 0) Add(handles[i], id);
        }
    }
    Subscribe(true);
}

void OnlineUserService::Shutdown() {
    // Unsubscribing comes first so that a later event does not refill the emptied table.
    Subscribe(false);
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_uCount = 0;
    }
    CFeatureStandIn::Shutdown();
}

u64 OnlineUserService::GetUserID(u32 handle) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aEntries[i].handle == handle) return m_aEntries[i].id;
    return 0;
}

u32 OnlineUserService::GetUserCount() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_uCount;
}

void OnlineUserService::OnSignedIn(u32, u32, u32, uptr value) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const u32 handle = u32(value);
    // A handle unknown to the profile registry is ignored. The id may still be 0 here; OnReady
    // replaces it if this is the first active profile.
    if (UserProfileRegistry::Get().FindById(handle)) Add(handle, CurrentAccountId());
}

void OnlineUserService::OnSigningOut(u32, u32, u32, uptr value) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const u32 handle = u32(value);
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_aEntries[i].handle != handle) continue;
        // Closing the gap keeps the order of the rest: removing index 1 of 4 copies 2 to 1 and 3
        // to 2, records included. A pointer to an entry may therefore refer to another user
        // afterwards.
        for (u32 j = i + 1; j < m_uCount; ++j) m_aEntries[j - 1] = m_aEntries[j];
        --m_uCount;
        return;
    }
}

void OnlineUserService::OnReady(u32, u32, u32, uptr) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    PodArray<u32> handles;
    SignedInProfiles(handles);
    if (!handles.Count()) return;
    // Only the first active profile is tied to the account. Every entry with its handle gets the
    // id, even when that is 0.
    const u32 handle = handles[0];
    const u64 id = CurrentAccountId();
    bool matched = false;
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_aEntries[i].handle != handle) continue;
        m_aEntries[i].id = id;
        matched = true;
    }
    if (!matched) Add(handle, id);
}

// The pointer leads into the table itself, so the caller must hold m_lock for as long as it uses
// it.
OnlineUserService::SEntry* OnlineUserService::FirstEntry(u32 handle) {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aEntries[i].handle == handle) return &m_aEntries[i];
    return nullptr;
}

bool OnlineUserService::GetUserName(u32 handle, CString& out) const {
    // The name comes from the profile registry, not from the table, so m_lock is not taken and a
    // user without an entry can still have a name.
    const char* name = UserProfileRegistry::Get().GetUserName(handle);
    if (!name) return false;
    out.Assign(name);
    return true;
}

bool OnlineUserService::StoreUserRecord(u32 handle, IUserRecord& record) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Serialising into a local buffer first means that a record that fails or exceeds kRecordBytes
    // leaves the stored one as it was.
    u8 buffer[kRecordBytes];
    SEntry* entry = nullptr;
    u32 size = 0;
    for (u32 i = 0; i < m_uCount && !entry; ++i) {
        if (m_aEntries[i].handle != handle) continue;
        MemoryValueWriter writer(buffer, kRecordBytes);
        // After a failure the search goes on to another entry with the same handle, with a new
        // writer starting at position 0.
        if (!record.Serialise(writer)) continue;
        entry = &m_aEntries[i];
        size = writer.GetPosition();
    }
    if (!entry) return false;
    CFixedString<64> name;
    const char* given = record.GetRecordName();
    // A null name counts as an empty one, and LoadUserRecord searches by the same rule.
    name.Assign(given ? given : "");
    SRecord* slot = nullptr;
    for (u32 i = 0; i < entry->recordCount && !slot; ++i)
        if (SameName(entry->records[i].name, name.c_str())) slot = &entry->records[i];
    if (!slot) {
        // Only a new name needs a free slot; a known name is overwritten in place, even when all
        // kMaxRecords are taken.
        if (entry->recordCount >= kMaxRecords) return false;
        slot = &entry->records[entry->recordCount++];
    }
    slot->size = size;
    std::memcpy(slot->data, buffer, size);
    slot->name = name;
    return true;
}

bool OnlineUserService::LoadUserRecord(u32 handle, IUserRecord& record) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const SEntry* entry = FirstEntry(handle);
    if (!entry) return false;
    const char* given = record.GetRecordName();
    for (u32 i = 0; i < entry->recordCount; ++i) {
        const SRecord& r = entry->records[i];
        if (!SameName(r.name, given ? given : "")) continue;
        // The reader is limited to the bytes last stored, so a Serialise asking for more fails
        // instead of reading leftovers of a longer earlier record.
        MemoryValueReader reader(r.data, r.size);
        reader.SetCapacity(kRecordBytes);
        return record.Serialise(reader);
    }
    return false;
}

u32 OnlineUserService::GetRecordCount(u32 handle) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aEntries[i].handle == handle) return m_aEntries[i].recordCount;
    return 0;
}

void OnlineUserService::InstallPlayerQuery() { CPlayerServices::SetOnlineIdQuery(&QueryOnlineId); }
