#pragma once
// The online ids of the users signed in on this device: for each local
// profile, the id of the account under which the game is connected to the
// online service, taken when the profile signs in and refreshed when the
// service becomes ready. It answers the players' online-id query.
#include "core/base/types.h"
#include "game/services/feature_stand_in.h"

#include <mutex>

class OnlineUserService final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxUsers = 15;
    // A fresh service holds this one entry until it starts.
    static constexpr u32 kPlaceholderHandle = 0xFFFFFFFEu;

    OnlineUserService();
    ~OnlineUserService() override;
    static OnlineUserService* Find();

    // Adds every signed-in profile that has an account id, then listens to
    // sign-ins, sign-outs and the service becoming ready.
    void Initialise(IAllocPool* heap) override;
    // Stops listening and empties the table.
    void Shutdown() override;

    // The first entry of the handle, in the order added; 0 when none.
    u64 GetUserID(u32 handle) const;
    u32 GetUserCount() const;

    // The connected account's id: the online processor online, not
    // connecting, and an account authenticated; otherwise 0.
    static u64 CurrentAccountId();

    // Makes the players' online ids come from the registered service.
    static void InstallPlayerQuery();

private:
    void OnSignedIn(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSigningOut(u32 context, u32 kind, u32 reserved, uptr value);
    void OnReady(u32 context, u32 kind, u32 reserved, uptr value);
    void Add(u32 handle, u64 id);
    void Subscribe(bool on);

    struct SEntry {
        u32 handle = 0;
        u64 id = 0;
    };
    mutable std::recursive_mutex m_lock;
    SEntry m_aEntries[kMaxUsers];
    u32 m_uCount = 0;
    bool m_bSubscribed = false;
};
