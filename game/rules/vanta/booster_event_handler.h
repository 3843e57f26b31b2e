#pragma once
// Turns the player's matchmaking skill into the auto-booster event and says
// whether the automatic boosts were ready before the song's lead-out.
#include "core/base/types.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_mode_base.h"

// The player's average session skill changed.
class CEventDataAverageSkillChange : public IObject {
    ENGINE_PAYLOAD(CEventDataAverageSkillChange)
    u32 m_uAverageSkill = 0;
    // The session's averages: rating, normal score and superstar status.
    f32 m_fAverageRating = 0.0f;
    f32 m_fAverageSessionSkill = 0.0f;
    f32 m_fAverageSuperstarStatus = 0.0f;
};

namespace BoosterSkillHooks {
// What the handler reads of a published player-session model: its stage,
// whether the rating service has the local player's rating, and the skill
// collector's average. Multiplayer installs the reader; false: not a model.
struct SSessionModel {
    u32 stage = 0;
    bool hasRating = false;
    u32 averageSkill = 0;
    // No skill collector to read this frame: the skill is not taken.
    bool skillMissing = false;
};
// The booster value of an average session skill: whole points, never below 0.
inline u32 SkillValue(f32 average) { return average > 0.0f ? (average < 4294967296.0f ? u32(average) : 0xFFFFFFFFu) : 0; }
using SessionModelReader = bool (*)(u32 kind, uptr payload, SSessionModel* out);
void SetSessionModelReader(SessionModelReader reader);
}  // namespace BoosterSkillHooks

class CGameponentBoosterEventHandler : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentBoosterEventHandler)
public:
    static constexpr i32 kMatchmakingSlot = 1;
    enum ESkill : u32 { kSkillUnknown = 0, kSkillRated = 1, kSkillKnown = 2 };
    enum EEnable : u32 { kNothingToSend = 0, kPending = 1, kSent = 2 };
    static constexpr u32 kAnnounced = 2;

    ~CGameponentBoosterEventHandler() override { Subscribe(false); }
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 dt) override;

    u32 GetSkillState() const { return m_uSkill; }
    u32 GetEnableState() const { return m_uEnable; }
    u32 GetReadinessState() const { return m_uReadiness; }
    const CEventDataAutoBoosterEnabled& GetPayload() const { return m_payload; }

private:
    void Subscribe(bool on);
    void SetSkill(u32 skill);
    void OnSkillChanged(u32, u32, u32, uptr);
    void OnSessionModel(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr);
    void OnAllEquipped(u32, u32, u32, uptr) { m_bAllEquipped = 1; }
    void OnLeadOut(u32, u32, u32, uptr);

    u32 m_uSkill = kSkillUnknown;
    u32 m_uReadiness = 0;
    u8 m_bAllEquipped = 0;
    u32 m_uEnable = kNothingToSend;
    CEventDataAutoBoosterEnabled m_payload;
    bool m_bSubscribed = false;
};
