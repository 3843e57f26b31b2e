#pragma once
// The session controller as far as the multiplayer controller asks it: one
// session object per key, its state and its sort values. The session layer
// that joins sessions and moves their states is not built; it is the one
// that reports a session's state and whether it is published.
#include "game/services/feature_stand_in.h"
#include "multiplayer/session_entry.h"

#include <unordered_map>

// Its subsystem is not built: it exists under its key and is kept by the
// multiplayer controller.
GAME_FEATURE_STAND_IN(SessionInvitationController);

class SessionController final : public CFeatureStandIn {
public:
    // Answers where the multiplayer controller keeps its invitation
    // controller.
    using InvitationProvider = Delegate<SessionInvitationController* const*()>;
    static const RegistryTypeInfo kKey;
    // The state of a session that has just been joined.
    static constexpr u32 kJustJoined = 12;
    SessionController() : CFeatureStandIn("SessionController") {}

    // Makes the key's session object when it has none; true.
    bool PrepareSession(u32 key);
    bool HasSession(u32 key) const { return m_sessions.count(key) != 0; }
    // False for a key without a session, or unless the first two values sum
    // to 1 to 12; otherwise the session takes them.
    bool SetSizeParameters(u32 key, const SessionSizeParameters& size);
    // What the session layer reports; ignored for a key without a session.
    void SetSessionState(u32 key, u32 state);
    void SetPublished(u32 key, bool published);
    // Only a session in state 12 takes the values, and only when one of the
    // four differs; a published session is then published again.
    void UpdateSortValues(u32 key, const f32 (&values)[4]);
    // False for a key without a session.
    bool GetSortValues(u32 key, f32 (&out)[4]) const;
    u32 GetPublishCount(u32 key) const;
    void LeaveAllSessions() { m_sessions.clear(); }
    void RegisterProviderCallback(const InvitationProvider& provider) { m_provider = provider; }
    const InvitationProvider& GetProviderCallback() const { return m_provider; }
    // Null without a provider.
    SessionInvitationController* const* ProvideInvitationController() const {
        return m_provider ? m_provider() : nullptr;
    }

private:
    struct SSession {
        u32 state = 0;
        bool published = false;
        f32 sortValues[4] = {};
        u32 publishes = 0;
        SessionSizeParameters size;
    };
    std::unordered_map<u32, SSession> m_sessions;
    InvitationProvider m_provider;
};
