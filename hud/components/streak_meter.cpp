/*
 * Each Update reads the player's scoring object and derives the pulse phase, the display score and
 * the segment states from its streak. The level limits come from the streak configuration or,
 * outside stage fright, from the received guitar modifiers. Events change only the stage fright
 * flag and the modifiers; the next Update applies them.
 */
#include "hud/components/streak_meter.h"

#include "core/event/event_manager.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/player_data.h"
#include "game/session/players.h"

namespace {
constexpr const char* kStageFrightStarted = "EVENT_GAMEMODE_VIREDAROZAZ_STARTED";
constexpr const char* kStageFrightEnded = "EVENT_GAMEMODE_VIREDAROZAZ_ENDED";
constexpr f32 kTwoPi = 6.2831853f;
}  // namespace

CStreakMeter::CStreakMeter() {
    RefreshLimits();
    EventManager& e = EventManager::Instance();
    if (!e.IsInitialised()) return;
    e.Subscribe(kStageFrightStarted, EventDelegate(this, &CStreakMeter::OnStageFrightStarted));
    e.Subscribe(kStageFrightEnded, EventDelegate(this, &CStreakMeter::OnStageFrightEnded));
    e.Subscribe(CGameponentGuitarModifiersData::kPublishName,
                EventDelegate(&m_modifiers, &CGameponentGuitarModifiersData::Receive));
    m_bSubscribed = true;
}

// The delegates point at this object and its modifiers member, so they must be removed before
// either is gone. The flag skips this for a meter constructed before the event manager was
// initialised.
CStreakMeter::~CStreakMeter() {
    EventManager& e = EventManager::Instance();
    if (!m_bSubscribed || !e.IsInitialised()) return;
    e.Unsubscribe(kStageFrightStarted, EventDelegate(this, &CStreakMeter::OnStageFrightStarted));
    e.Unsubscribe(kStageFrightEnded, EventDelegate(this, &CStreakMeter::OnStageFrightEnded));
    e.Unsubscribe(CGameponentGuitarModifiersData::kPublishName,
                  EventDelegate(&m_modifiers, &CGameponentGuitarModifiersData::Receive));
}

// Only the first modifier entry is used, and stage fright falls back to the configured pair even
// when modifiers are present.
void CStreakMeter::RefreshLimits() {
    const SStreakConfigPair config;
    u32 notes = config.notesPerLevel;
    u32 levels = config.maxMultiplier;
    if (m_modifiers.valueCount > 0 && !m_bStageFright) {
        notes = m_modifiers.values[0].streakPerMultiplierLevel;
        levels = m_modifiers.values[0].maxMultiplier;
    }
    // A zero from data would make the level undefined.
    m_uNotesPerLevel = ClampNotesPerLevel(notes, "the streak meter's notes per level");
    m_uLevelCount = levels;
}

// The first role held decides: a guitar player whose guitar state is null gets null, and the touch
// roles are not tried.
CGuitarScoreState* CStreakMeter::ScoringOf(CPlayer* player) {
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    if (!stats) return nullptr;
    if (player->HasRole(kRoleGuitar)) return stats->GetScoreState(kRoleGuitar);
    if (player->HasRole(kRoleTouchGuitar)) return stats->GetScoreState(kRoleTouchGuitar);
    if (player->HasRole(kRoleTouchDrum)) return stats->GetScoreState(kRoleTouchDrum);
    return nullptr;
}

// With 10 notes per level, 4 levels and multiplier 2, a streak of 13 gives c = 2: segments 0 and 1
// lit, 2 current. At 20, c = 9 completes the level, so segments 0 to 9 are all current.
void CStreakMeter::ComputeSegments(u32 s, u32 n, u32 levels, u32 m, u32 (&out)[kSegments]) {
    for (u32& v : out) v = kOff;
    if (s == 0) return;
    if (n == 0) n = 1;
    u32 c = (s - 1) % n;
    // From the start of the last level the meter stays full, here from a streak of 30. The product
    // is taken in 64 bits so large limits cannot wrap, and the test for at least one level keeps
    // the subtraction from wrapping.
    if (levels >= 1 && u64(s) >= u64(levels - 1) * n) c = n - 1;
    const bool full = m > 3 || (c == n - 1 && (m == 2 || m == 3));
    for (u32 i = 0; i < kSegments; ++i) {
        if (i < c) out[i] = full && i < n ? kCurrent : kLit;
        else if (i == c) out[i] = kCurrent;
        else out[i] = kOff;
    }
}

i32 CStreakMeter::GetCurrentSegment() const {
    // A full level marks many segments as current, so the search runs from the top to find the
    // last one.
    for (i32 i = i32(m_uSegmentCount) - 1; i >= 0; --i)
        if (m_auSegments[i] == kCurrent) return i;
    return -1;
}

void CStreakMeter::Update(f32 dt) {
    RefreshLimits();
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(i32(m_uPlayerIndex)) : nullptr;
    CGuitarScoreState* scoring = ScoringOf(player);
    // Without an attached scoring object the phase, score and segments keep their previous values.
    if (!scoring || !scoring->IsAttached()) return;
    const u32 streak = scoring->GetStreak();
    const u32 perLevel = scoring->GetNotesPerLevel() ? scoring->GetNotesPerLevel() : 1;
    // The target is the fraction of the level done as an angle: a streak of 13 with 10 per level
    // gives 0.3 of a turn, about 1.88. The phase climbs by 3 per second and is set back to the
    // target once it reaches it, so a broken streak drops it to 0 at once.
    const f32 target = kTwoPi * (f32(streak % perLevel) / f32(perLevel));
    if (m_fPulsePhase < target) m_fPulsePhase += 3.0f * dt;
    else m_fPulsePhase = target;
    m_fScore = f32(scoring->Record().GetScore());
    ComputeSegments(streak, m_uNotesPerLevel, m_uLevelCount, scoring->GetEffectiveMultiplier(), m_auSegments);
}

// Reads the score through the guitar role only, giving 0 otherwise. The segments are left for the
// next Update to recompute.
void CStreakMeter::Reset() {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(i32(m_uPlayerIndex)) : nullptr;
    CPlayerStatistics* stats = player && player->HasRole(kRoleGuitar) ? CPlayerStatistics::Of(player) : nullptr;
    CGuitarScoreState* scoring = stats ? stats->GetScoreState(kRoleGuitar) : nullptr;
    m_fScore = scoring && scoring->IsAttached() ? f32(scoring->Record().GetScore()) : 0.0f;
    m_fPulsePhase = 0.0f;
}
