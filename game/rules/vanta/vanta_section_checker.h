#pragma once
// The vanta-section traits: they follow a guitar player through the chart's
// vanta sections, report each section as completed or failed, and count the
// sections played until the player's requirement (from the guitar-modifier
// levels) is reached. The opponent's variant keeps the same books silently.
#include "game/rules/channel_gameponents.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/guitar_modifiers.h"
#include "game/session/game_to_hud.h"
#include "game/types/rules_unit.h"

namespace VantaSectionHooks {
// A remote user's vanta-section modifier level from the user's options, by
// the user's online id; false when the user has none. The options live with
// multiplayer; the composition root installs it.
using UserLevelQuery = bool (*)(u64 onlineUserId, u32* level);
void SetUserLevelQuery(UserLevelQuery query);
UserLevelQuery GetUserLevelQuery();
}  // namespace VantaSectionHooks

class CTraitVantaSectionChecker : public CGuitarTraitBase {
    ENGINE_TYPE(CTraitVantaSectionChecker)
public:
    static constexpr u32 kMaxChords = 1024;

    CTraitVantaSectionChecker();
    ~CTraitVantaSectionChecker() override;
    CTraitVantaSectionChecker(const CTraitVantaSectionChecker&) = delete;
    CTraitVantaSectionChecker& operator=(const CTraitVantaSectionChecker&) = delete;

    u32 Update(f32 dt) override;

    // The sections counted since the song began or the difficulty reset.
    u32 GetSectionsPlayed() const { return m_uSectionsPlayed; }
    bool IsCharged() const { return m_bCharged != 0; }
    i32 GetCurrentSection() const { return m_iCurrent; }
    bool IsPowerInUse() const { return m_bPowerInUse != 0; }
    CGameponentGuitarModifiersData& GetModifiersInput() { return m_modifiers; }
    bool IsRivalsMatch() const { return m_rivals.m_bFlag; }
    CGuitarModifierCloudValues& GetCloudValues() { return m_cloud; }
    // The "VantaPower" table's value at a level (outside 0-5: the default level).
    u32 RequirementAtLevel(u32 level) const;
    // Whether the published modifiers are in force.
    bool ModifiersActive() const;

private:
    void CheckSections();
    // The number of sections this player must play to be charged.
    u32 RequiredSections(const CPlayer& player) const;
    void CountSection(f32 endTime);
    f32 Horizon() const;
    void PostPlayer(const char* name);
    void PostSection(const char* name, u32 id);
    void OnSongBegin(u32, u32, u32, uptr);
    void OnDifficultyChangeReset(u32, u32, u32, uptr);
    void OnModifierChanged(u32, u32, u32, uptr);
    void OnSentToSleep(u32, u32, u32, uptr);
    void OnVantaPowerPublished(u32, u32, u32, uptr);
    void Subscribe(bool on);
    void ResetCount();

    u8 m_bPowerInUse = 0;
    CPerPlayerHudLink m_hud;
    CGameponentGuitarModifiersData m_modifiers;
    CGameponentRivalsFrameworkData m_rivals;
    CGuitarModifierCloudValues m_cloud;
    u32 m_uSectionsPlayed = 0;
    i32 m_iCurrent = -1;
    i32 m_iPrevious = -1;
    i32 m_iLastCounted = -1;
    u8 m_bCharged = 0;
    bool m_bSubscribed = false;
};

class CZeruzevuraTraitVantaSectionChecker : public CGuitarTraitBase {
    ENGINE_TYPE(CZeruzevuraTraitVantaSectionChecker)
public:
    u32 Update(f32 dt) override;
    i32 GetCurrentSection() const { return m_iCurrent; }

private:
    i32 m_iCurrent = -1;
    i32 m_iPrevious = -1;
};

namespace VantaSections {
enum EResult : u32 { kOpen = 0, kFailed = 1, kCompleted = 2, kEmpty = 3 };
// The section window's chords of the context's difficulty: failed by a gem
// that finished unhit (its chord not hit), open while a gem waits, else
// completed; a window without a chord is empty.
EResult JudgeWindow(const CGuitaristData& context, f32 start, f32 end);
}  // namespace VantaSections
