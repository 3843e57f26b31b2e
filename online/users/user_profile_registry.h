#pragma once
// The registry of the users signed in on this device: the local player's
// profile (the platform identity, or the device's own when the platform has
// none) and the named users added beside it (the game's guests), known by
// compact handles the rest of the game keeps instead of names. It announces each change with "EVENT_USER_SIGNED_IN",
// "EVENT_USER_SIGNING_OUT" and "EVENT_USER_SIGNED_OUT", the handle as the
// event's value.
#include "core/string/string.h"
#include "core/user/user_profile_registry.h"

class EventManager;

// Where the local identity comes from; the shell installs its queries.
// Unset queries answer false (no platform player, no device name).
struct SLocalIdentityQueries {
    bool (*playerId)(CString& out) = nullptr;     // true: an authenticated platform player
    bool (*playerAlias)(CString& out) = nullptr;
    bool (*deviceName)(CString& out) = nullptr;
};

class CUserProfileRegistry final : public IUserProfileRegistry {
public:
    static constexpr u32 kSlots = 15;
    static constexpr u32 kProfiles = 3;
    static constexpr u32 kNamedUsers = 12;
    static constexpr u32 kContexts = 6;
    static constexpr u32 kInvalid = 0xFFFFFFFFu;
    static constexpr const char* kLocalIdentity = "LOCAL";
    // A device that names itself nothing still gets a name to hash.
    static constexpr const char* kFallbackName = "Local Player";

    // What the registry tells of one profile: its handle (all ones for
    // none) and its name (valid while the profile stays signed in).
    struct SProfileEntry {
        u32 handle = kInvalid;
        const char* name = nullptr;
    };

    explicit CUserProfileRegistry(const SLocalIdentityQueries& queries = {}, EventManager* events = nullptr);
    ~CUserProfileRegistry() override;

    // Signs the local profile in.
    void Initialise(IAllocPool* heap) override;
    // Completes sign-outs, then signs a profile in again when none is active.
    void Update(f32 step) override;
    // Signs every profile out.
    void Shutdown() override;
    bool IsInitialised() const override { return m_bInitialised; }

    const SUserProfileEntry* FindById(u32 userId) const override;
    void GetActiveUsers(PodArray<u32>& handles) const override;
    u32 GetSaveChoice(u32 userId) const override;
    void SetSaveChoice(u32 userId, u32 choice) override;

    bool IsValid(u32 handle) const;
    bool IsValidHandle(u32 handle) const override { return IsValid(handle); }
    // Adds a named user (no profile, no user context) and announces it; all
    // ones when every named-user entry is taken.
    u32 AddUser(const char* name) override;
    // A valid handle of a profile, not of a named user.
    bool IsProfileUser(u32 handle) const override { return ProfileOf(handle) != nullptr; }
    // Flags the user (a profile or a named user) signing out; the next
    // Update completes it.
    void SignOutUser(u32 handle);
    // The display name of a valid handle, else null.
    const char* GetUserName(u32 handle) const override;
    bool IsPlatformProfile(u32 handle) const;
    u32 CountUsers() const;
    // The profile of a valid handle; the placeholder (handle all ones, no
    // name) for an invalid or stale one.
    SProfileEntry GetUser(u32 handle) const;

private:
    struct SProfile {
        u32 handle = kInvalid;
        bool signingOut = false;
        CFixedString<64> name;
        CFixedString<64> identity;
        u32 saveChoice = 0;
        bool platform = false;
    };
    struct SNamedUser {
        u32 handle = kInvalid;
        CFixedString<64> name;
        bool signingOut = false;
    };
    struct SSlot {
        u32 kind = 0;  // 0 free, 1 a profile, 2 a named user
        u32 index = kSlots;
    };
    struct SContext {
        u32 handle = kInvalid;
        SUserProfileEntry entry;
    };

    SProfile* ProfileOf(u32 handle);
    const SProfile* ProfileOf(u32 handle) const;
    SNamedUser* NamedUserOf(u32 handle);
    const SNamedUser* NamedUserOf(u32 handle) const;
    u32 FreeSlot() const;
    void RefreshLocalProfile();
    void AddProfile(const SProfile& candidate);
    void CompleteSignOuts();
    void Post(const char* event, u32 handle);

    SLocalIdentityQueries m_queries;
    EventManager* m_pEvents;
    IAllocPool* m_pHeap = nullptr;
    SSlot m_aSlots[kSlots];
    SProfile m_aProfiles[kProfiles];
    SNamedUser m_aNamedUsers[kNamedUsers];
    SContext m_aContexts[kContexts];
    u32 m_uContexts = 0;
    bool m_bInitialised = false;
};
