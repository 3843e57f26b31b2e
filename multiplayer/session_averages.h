#pragma once
// The session's averages that matchmaking advertises and the play rules
// read: the players' skills (rating, normal score, superstar status) and
// their sort values. Both follow the session's players and the options the
// players announce, and announce their averages a while after the last
// change, so that a burst of changes is announced once.
//
// Game-loop thread only.
#include "core/service/service_registry.h"
#include "game/rules/player_entries.h"
#include "multiplayer/session_player_events.h"

#include <map>
#include <memory>

class PlayerSkillCollector final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr f32 kAnnounceDelay = 3.0f;
    static constexpr const char* kPlayerJoin = SessionPlayerEvents::kJoin;
    static constexpr const char* kPlayerLeave = SessionPlayerEvents::kLeave;
    static constexpr const char* kRatingChanged = "EVENT_PLAYER_SKILL_RATING_CHANGED";
    static constexpr const char* kOptionTransmitted = "EVENT_MULTIPLAYER_OPTION_TRANSMITTED";
    static constexpr const char* kOptionReceived = "EVENT_MULTIPLAYER_OPTION_RECEIVED";
    static constexpr const char* kDisconnected = "EVENT_MULTIPLAYER_SESSION_DISCONNECTED";
    static constexpr const char* kAverageChanged = "EVENT_AVERAGE_SESSION_SKILL_CHANGED";

    struct SSkill {
        f32 m_fRating = 0.0f;
        f32 m_fNormalScore = 0.0f;
        u32 m_uSuperstarStatus = 0;
    };

    PlayerSkillCollector() = default;
    ~PlayerSkillCollector() override;
    PlayerSkillCollector(const PlayerSkillCollector&) = delete;
    PlayerSkillCollector& operator=(const PlayerSkillCollector&) = delete;

    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    void Shutdown() override;

    // The average normal score of the session's players.
    f32 GetAverageSessionSkill() const { return m_fAverageNormalScore; }
    f32 GetAverageRating() const { return m_fAverageRating; }
    f32 GetAverageSuperstarStatus() const { return m_fAverageSuperstarStatus; }
    // Seconds until the next announcement; below 0 when none is due.
    f32 GetAnnounceTimer() const { return m_fTimer; }
    u32 GetPlayerCount() const { return m_pTable ? u32(m_pTable->size()) : 0; }
    // The player's skill, or null.
    const SSkill* FindPlayer(const CCorventUserID& id) const;

private:
    void Subscribe(bool on);
    void OnPlayerJoin(u32, u32 kind, u32, uptr value);
    void OnPlayerLeave(u32, u32 kind, u32, uptr value);
    void OnSkill(u32, u32 kind, u32, uptr value);
    void OnDisconnected(u32, u32, u32, uptr);
    void Recompute();

    std::unique_ptr<std::map<u64, SSkill>> m_pTable;
    f32 m_fAverageRating = 0.0f;
    f32 m_fAverageNormalScore = 0.0f;
    f32 m_fAverageSuperstarStatus = 0.0f;
    f32 m_fTimer = -1.0f;
    u32 m_uSpare = 0;
    bool m_bSubscribed = false;
};

class SortValueCollector final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr f32 kReportDelay = 3.0f;
    static constexpr const char* kPlayerJoin = SessionPlayerEvents::kJoin;
    static constexpr const char* kPlayerLeave = SessionPlayerEvents::kLeave;
    static constexpr const char* kRatingChanged = "EVENT_PLAYER_SKILL_RATING_CHANGED";
    static constexpr const char* kConnected = "EVENT_MULTIPLAYER_SESSION_CONNECTED";
    static constexpr const char* kOptionReceived = "EVENT_MULTIPLAYER_OPTION_RECEIVED";
    static constexpr const char* kShuttingDown = "EVENT_MULTIPLAYER_SHUTTING_DOWN";
    static constexpr const char* kOptionChanged = "EVENT_MULTIPLAYER_OPTION_CHANGED";
    static constexpr const char* kAverageChanged = "EVENT_AVERAGE_SESSION_SORT_VALUES_CHANGED";

    SortValueCollector() = default;
    ~SortValueCollector() override;
    SortValueCollector(const SortValueCollector&) = delete;
    SortValueCollector& operator=(const SortValueCollector&) = delete;

    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    void Shutdown() override;

    // -1 when idle.
    f32 GetCountdown() const { return m_fCountdown; }
    // The local player's values of the selected algorithm's sorts, in its
    // order, skipping sorts without a value; false without an algorithm.
    static bool LocalSortValues(f32 (&out)[4]);

private:
    void Subscribe(bool on);
    void Arm() { m_fCountdown = kReportDelay; }
    void PublishOwnValues();
    void Report();
    void OnArm(u32, u32, u32, uptr) { Arm(); }
    void OnPublish(u32, u32, u32, uptr);
    void OnOptionReceived(u32, u32 kind, u32, uptr value);
    void OnShuttingDown(u32, u32, u32, uptr) { m_fCountdown = -1.0f; }

    f32 m_fCountdown = -1.0f;
    bool m_bSubscribed = false;
};
