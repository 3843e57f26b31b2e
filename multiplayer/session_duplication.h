#pragma once
// The game's side of mirroring the multiplayer session into the platform's
// own session system: it follows the session's state and the first-party
// session id the host shares, and tells the first-party duplication service
// for the game's current user. The service is looked up at each call.
#include "core/base/types.h"
#include "core/service/service_registry.h"

class SessionDuplication final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "SessionDuplicationRef_featureTypeInfo"
    static constexpr const char* kStateUpdate = "EVENT_P2P_SESSION_STATE_UPDATE";
    static constexpr const char* kIdReceived = "EVENT_FIRST_PARTY_SESSION_ID_RECEIVED";
    // The session states that begin, restart and end the mirrored session.
    static constexpr u32 kBegin = 2;
    static constexpr u32 kRestart = 13;
    static constexpr u32 kEnd = 23;

    // Subscribes; the destructor unsubscribes.
    SessionDuplication();
    ~SessionDuplication() override;
    SessionDuplication(const SessionDuplication&) = delete;
    SessionDuplication& operator=(const SessionDuplication&) = delete;

    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsSubscribed() const { return m_bSubscribed; }

private:
    void OnSessionStateUpdate(u32, u32 kind, u32, uptr value);
    void OnFirstPartySessionIdReceived(u32, u32 kind, u32, uptr value);

    bool m_bSubscribed = false;
};
