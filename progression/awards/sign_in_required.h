#pragma once
// Records that the player must be asked to sign in: the online service went
// away before the player had ever signed in, or the platform's player
// authentication failed. The game data makes one and keeps it for the run;
// the front end reads the flag when it picks its start-up dialog. Once set,
// the flag stays set.
#include "core/base/types.h"
#include "game/services/game_data.h"

class CSignInRequired final : public CSignInRequiredFlag {
public:
    static constexpr const char* kDisconnected = "EVENT_CORVENT_DISCONNECTED";
    static constexpr const char* kAuthenticationFailed = "EVENT_GAME_CENTER_AUTHENTICATION_FAILED";

    CSignInRequired();
    ~CSignInRequired() override;
    CSignInRequired(const CSignInRequired&) = delete;
    CSignInRequired& operator=(const CSignInRequired&) = delete;

    void OnDisconnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnAuthenticationFailed(u32 context, u32 kind, u32 reserved, uptr value);

    // The game data's maker of it.
    static CSignInRequiredFlag* Make();
    static void Install();
    static void Uninstall();

private:
    bool m_bListening = false;
};
