/*
 * Keeps the signed-in users in fixed arrays and hands out handles that can be checked without a
 * search. The low five bits of a handle are a slot index; the slot says which array and entry hold
 * the user, and that entry must still carry the same handle. Profiles come from the installed
 * identity queries, named users from callers, and both draw on the same slots. Signing out takes
 * two steps: a flag and an announcement, then the release of entry, slot and context in
 * CompleteSignOuts, which Update and Shutdown run. Nothing here takes a lock.
 */
#include "online/users/user_profile_registry.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"

#include <cstring>

namespace {
const char kSignedIn[] = "EVENT_USER_SIGNED_IN";
const char kSigningOut[] = "EVENT_USER_SIGNING_OUT";
const char kSignedOut[] = "EVENT_USER_SIGNED_OUT";
}  // namespace

CUserProfileRegistry::CUserProfileRegistry(const SLocalIdentityQueries& queries, EventManager* events)
    : m_queries(queries), m_pEvents(events) {}

CUserProfileRegistry::~CUserProfileRegistry() = default;

void CUserProfileRegistry::Post(const char* event, u32 handle) {
    EventManager& events = m_pEvents ? *m_pEvents : EventManager::Instance();
    // An event manager that is not initialised yet drops the announcement, while the change in the
    // tables stands.
    if (events.IsInitialised()) events.PostKind1(CEventName(event), 0, uptr(handle));
}

void CUserProfileRegistry::Initialise(IAllocPool* heap) {
    // Set before the refresh, because AddProfile copies this pointer into the new user context.
    m_pHeap = heap;
    RefreshLocalProfile();
    m_bInitialised = true;
}

void CUserProfileRegistry::Update(f32) {
    // Runs first: a profile still waiting to be released would match its own identity in
    // RefreshLocalProfile and keep it from signing in again.
    CompleteSignOuts();
    if (!m_bInitialised) return;
    for (const SProfile& p : m_aProfiles)
        if (p.handle != kInvalid && !p.signingOut) return;
    RefreshLocalProfile();
}

void CUserProfileRegistry::Shutdown() {
    for (SProfile& p : m_aProfiles)
        if (p.handle != kInvalid && IsValid(p.handle) && !p.signingOut) {
            p.signingOut = true;
            Post(kSigningOut, p.handle);
        }
    // Releases the flagged users now, as no later Update can be counted on, and while the heap
    // pointer is still set.
    CompleteSignOuts();
    m_bInitialised = false;
    m_pHeap = nullptr;
}

bool CUserProfileRegistry::IsValid(u32 handle) const { return ProfileOf(handle) || NamedUserOf(handle); }

CUserProfileRegistry::SProfile* CUserProfileRegistry::ProfileOf(u32 handle) {
    return const_cast<SProfile*>(static_cast<const CUserProfileRegistry*>(this)->ProfileOf(handle));
}

const CUserProfileRegistry::SProfile* CUserProfileRegistry::ProfileOf(u32 handle) const {
    // Slots end at 14, so low bits of 15 to 31 are refused before they can index the array;
    // kInvalid ends in 31.
    if (handle == kInvalid || (handle & 31u) >= kSlots) return nullptr;
    const SSlot& slot = m_aSlots[handle & 31u];
    if (slot.kind != 1 || slot.index >= kProfiles) return nullptr;
    // The whole handle is compared, so a stale one fails once its slot has gone to a user whose
    // name hashes differently. A user who is signing out still passes until CompleteSignOuts.
    return m_aProfiles[slot.index].handle == handle ? &m_aProfiles[slot.index] : nullptr;
}

CUserProfileRegistry::SNamedUser* CUserProfileRegistry::NamedUserOf(u32 handle) {
    return const_cast<SNamedUser*>(static_cast<const CUserProfileRegistry*>(this)->NamedUserOf(handle));
}

const CUserProfileRegistry::SNamedUser* CUserProfileRegistry::NamedUserOf(u32 handle) const {
    if (handle == kInvalid || (handle & 31u) >= kSlots) return nullptr;
    const SSlot& slot = m_aSlots[handle & 31u];
    if (slot.kind != 2 || slot.index >= kNamedUsers) return nullptr;
    return m_aNamedUsers[slot.index].handle == handle ? &m_aNamedUsers[slot.index] : nullptr;
}

u32 CUserProfileRegistry::FreeSlot() const {
    for (u32 i = 0; i < kSlots; ++i)
        if (m_aSlots[i].kind == 0) return i;
    return kSlots;
}

// Equal names are accepted: each gets its own slot, so the handles differ in the low five bits. A
// null name is kept as an empty one.
u32 CUserProfileRegistry::AddUser(const char* name) {
    u32 entry = kNamedUsers;
    for (u32 i = 0; i < kNamedUsers && entry == kNamedUsers; ++i)
        if (m_aNamedUsers[i].handle == kInvalid) entry = i;
    const u32 slot = FreeSlot();
    // A full table records nothing and hands out no handle.
    if (entry == kNamedUsers || slot == kSlots) {
        Log::Print(1, "Users", "No room for another named user");
        return kInvalid;
    }
    SNamedUser& user = m_aNamedUsers[entry];
    user.name.Assign(name ? name : "");
    // The hash gives the upper 27 bits and the slot the lower five: hash 0x12345678 in slot 3
    // becomes 0x12345663. With slots below 15 the result can never equal kInvalid.
    user.handle = (HashName(user.name.c_str()).Value() & ~31u) | slot;
    user.signingOut = false;
    m_aSlots[slot] = {2, entry};
    Post(kSignedIn, user.handle);
    return user.handle;
}

// Prefers the platform player and falls back to the device under the fixed local identity. An
// identity that already has a profile adds nothing, so repeated calls are harmless even if the
// alias has changed.
void CUserProfileRegistry::RefreshLocalProfile() {
    SProfile candidate;
    CFixedString<64> text;
    if (m_queries.playerId && m_queries.playerId(text) && !text.IsEmpty()) {
        candidate.identity = text;
        candidate.platform = true;
        text.Assign("");
        if (m_queries.playerAlias) m_queries.playerAlias(text);
        candidate.name = text;
    } else {
        candidate.identity.Assign(kLocalIdentity);
        if (m_queries.deviceName) m_queries.deviceName(text);
        candidate.name = text;
    }
    if (candidate.name.IsEmpty()) candidate.name.Assign(kFallbackName);
    for (const SProfile& p : m_aProfiles)
        if (p.handle != kInvalid && p.identity.Length() == candidate.identity.Length() &&
            std::strcmp(p.identity.c_str(), candidate.identity.c_str()) == 0)
            return;
    AddProfile(candidate);
}

void CUserProfileRegistry::AddProfile(const SProfile& candidate) {
    u32 entry = kProfiles;
    for (u32 i = 0; i < kProfiles && entry == kProfiles; ++i)
        if (m_aProfiles[i].handle == kInvalid) entry = i;
    const u32 slot = FreeSlot();
    if (entry == kProfiles || slot == kSlots) {
        Log::Print(1, "Users", "No room for another profile");
        return;
    }
    const u32 handle = (HashName(candidate.name.c_str()).Value() & ~31u) | slot;
    m_aSlots[slot] = {1, entry};
    m_aProfiles[entry] = candidate;
    // The copy above brings the candidate's own kInvalid handle with it, so the real handle has to
    // be written afterwards.
    m_aProfiles[entry].handle = handle;
    m_aProfiles[entry].signingOut = false;
    m_aProfiles[entry].saveChoice = 0;
    if (m_uContexts < kContexts) {
        m_aContexts[m_uContexts].handle = handle;
        m_aContexts[m_uContexts].entry.m_pPool = m_pHeap;
        m_aContexts[m_uContexts].entry.m_bSignedIn = candidate.platform;
        ++m_uContexts;
    }
    Post(kSignedIn, handle);
}

void CUserProfileRegistry::CompleteSignOuts() {
    for (SProfile& p : m_aProfiles) {
        if (p.handle == kInvalid || !p.signingOut) continue;
        // Kept in a local because the entry is cleared before the event that carries the handle is
        // posted; listeners then find the handle already invalid.
        const u32 handle = p.handle;
        for (u32 i = 0; i < m_uContexts; ++i) {
            if (m_aContexts[i].handle != handle) continue;
            // Contexts stay packed and in sign-in order: later ones move down by one and the
            // vacated last place is reset.
            for (u32 j = i + 1; j < m_uContexts; ++j) m_aContexts[j - 1] = m_aContexts[j];
            m_aContexts[--m_uContexts] = SContext{};
            break;
        }
        if ((handle & 31u) < kSlots) m_aSlots[handle & 31u] = SSlot{};
        p.handle = kInvalid;
        p.signingOut = false;
        Post(kSignedOut, handle);
    }
    for (SNamedUser& u : m_aNamedUsers) {
        if (u.handle == kInvalid || !u.signingOut) continue;
        const u32 handle = u.handle;
        if ((handle & 31u) < kSlots) m_aSlots[handle & 31u] = SSlot{};
        u.handle = kInvalid;
        u.signingOut = false;
        Post(kSignedOut, handle);
    }
}

// The result points into the packed context array. A completed sign-out shifts that array, so the
// pointer must not be kept across Update or Shutdown.
const SUserProfileEntry* CUserProfileRegistry::FindById(u32 userId) const {
    for (u32 i = 0; i < m_uContexts; ++i)
        if (m_aContexts[i].handle == userId) return &m_aContexts[i].entry;
    return nullptr;
}

// Appends to the list without clearing it, in slot order rather than sign-in order. Named users
// and profiles that are signing out are left out.
void CUserProfileRegistry::GetActiveUsers(PodArray<u32>& handles) const {
    for (const SSlot& s : m_aSlots)
        if (s.kind == 1 && s.index < kProfiles && !m_aProfiles[s.index].signingOut)
            handles.PushBack(m_aProfiles[s.index].handle);
}

// Gives 0 for a handle that is not a profile's, the same value a fresh profile starts with. The
// choice is lost at sign-out.
u32 CUserProfileRegistry::GetSaveChoice(u32 userId) const {
    const SProfile* p = ProfileOf(userId);
    return p ? p->saveChoice : 0;
}

void CUserProfileRegistry::SetSaveChoice(u32 userId, u32 choice) {
    if (SProfile* p = ProfileOf(userId)) p->saveChoice = choice;
}

void CUserProfileRegistry::SignOutUser(u32 handle) {
    bool* signingOut = nullptr;
    if (SProfile* p = ProfileOf(handle)) signingOut = &p->signingOut;
    else if (SNamedUser* u = NamedUserOf(handle)) signingOut = &u->signingOut;
    // Unknown handles and repeated requests end here, so a user already flagged is not announced
    // again.
    if (!signingOut || *signingOut) return;
    Post(kSigningOut, handle);
    *signingOut = true;
}

const char* CUserProfileRegistry::GetUserName(u32 handle) const {
    if (const SProfile* p = ProfileOf(handle)) return p->name.c_str();
    const SNamedUser* u = NamedUserOf(handle);
    return u ? u->name.c_str() : nullptr;
}

bool CUserProfileRegistry::IsPlatformProfile(u32 handle) const {
    const SProfile* p = ProfileOf(handle);
    return p && p->platform;
}

CUserProfileRegistry::SProfileEntry CUserProfileRegistry::GetUser(u32 handle) const {
    const SProfile* p = ProfileOf(handle);
    if (!p) return SProfileEntry{};
    return SProfileEntry{p->handle, p->name.c_str()};
}

// Counts occupied slots, so named users and users still signing out are included.
u32 CUserProfileRegistry::CountUsers() const {
    u32 n = 0;
    for (const SSlot& s : m_aSlots) n += s.kind != 0;
    return n;
}
