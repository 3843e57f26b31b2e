#pragma once
// The registry of user profiles, as the application drives it: initialised
// by start-up with its heap, updated once per frame, shut down after the
// last frame. The online clients install the real registry; until then the
// local one knows no users.
#include "core/base/types.h"
#include "core/containers/pod_array.h"

class IAllocPool;

// A user's entry; its first word is the user's memory pool. Signed in:
// the user is an authenticated platform player, whose controllers other
// players may not take.
struct SUserProfileEntry {
    IAllocPool* m_pPool = nullptr;
    bool m_bSignedIn = false;
};

class IUserProfileRegistry {
public:
    virtual ~IUserProfileRegistry() = default;
    virtual void Initialise(IAllocPool* heap) = 0;
    virtual void Update(f32 step) = 0;
    virtual void Shutdown() = 0;
    virtual bool IsInitialised() const = 0;
    // The user's entry, or null when the registry does not know the user.
    virtual const SUserProfileEntry* FindById(u32 /*userId*/) const { return nullptr; }
    // Fills the handles of the active users, the primary one first.
    virtual void GetActiveUsers(PodArray<u32>& /*handles*/) const {}
    // The user's save choice: 0 none, 1 this device, 2 online.
    virtual u32 GetSaveChoice(u32 /*userId*/) const { return 0; }
    // Stored only for a user the registry knows.
    virtual void SetSaveChoice(u32 /*userId*/, u32 /*choice*/) {}
    // The display name of a user the registry knows, else null.
    virtual const char* GetUserName(u32 /*userId*/) const { return nullptr; }
    // A handle whose slot (its low 5 bits, 0 to 14) still holds this very
    // handle: a user who signed out, or a slot taken again, is not valid.
    virtual bool IsValidHandle(u32 /*handle*/) const { return false; }
    // Adds a named user (a guest) and hands back its handle; all ones when
    // the registry has no room.
    virtual u32 AddUser(const char* /*name*/) { return 0xFFFFFFFFu; }
    // A live user profile, not a named user.
    virtual bool IsProfileUser(u32 /*handle*/) const { return false; }
};

namespace UserProfileRegistry {
// The registry in use; the local one is constructed on first use.
IUserProfileRegistry& Get();
void Set(IUserProfileRegistry* registry);  // null: the local one
// The registry Set installed, or null while the local one is in use.
IUserProfileRegistry* Installed();
}  // namespace UserProfileRegistry
