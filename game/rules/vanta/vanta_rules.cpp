// What the vanta powers' commands and requirements do once a power's
// gamehaviour is bound to its player and power record.
#include "game/rules/vanta/vanta_power.h"

#include "core/event/event_manager.h"
#include "game/config/config_file.h"
#include "game/config/game_config.h"
#include "game/config/score_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "input/feature_set.h"
#include "input/touchscreen_template.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_math.h"
#include "game/rules/score/score_state.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/types/rules_unit.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Sends nothing until the event manager is initialised. A null payload goes out as an empty
// argument and its word is ignored, so listeners must accept an event without a payload.
void Post(const char* name, IObject* payload, u32 word) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    if (payload)
        events.Post(CEventName(name), SEventArg::Payload(payload, word));
    else
        events.Post(CEventName(name), SEventArg{});
}

// Copies the slot info into the event, so listeners see the record as it is at this moment.
// Callers therefore change uses and state first and post afterwards.
void PostRecord(const char* name, const CVantaPowerData& record) {
    CEventDataGuitarPlayerVantaPower e;
    e.m_iPlayerIndex = record.slot.m_iPlayerIndex;
    e.m_iGuitarIndex = record.slot.m_iGuitarRoleIndex;
    e.m_tSlotInfo = record.slot;
    Post(name, &e, kEventArgPayload2);
}

// The payload names the player by index alone; its object is null.
void PostRevert(i32 playerIndex) {
    CEventDataPlayer e(playerIndex, nullptr);
    Post("EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT", &e, kEventArgPayload);
}

// Player index and guitar role index as both bases set them.
void BindPlayer(const CEquipableItemInitParams& p, i32& playerIndex, i32& roleIndex) {
    // A player object in the parameters wins over the index beside it. Without one the index is
    // looked up, and the guitar role then comes from the player found. With index 1, role 0 and
    // nobody at index 1, the results are those parameter values unchanged: player 1, role 0.
    CPlayer* player = p.m_pPlayer;
    if (player) {
        playerIndex = player->GetPlayerIndex();
    } else {
        playerIndex = p.m_iPlayerIndex;
        // The parameters' own player list goes before the global one, and both may be absent.
        CGamePlayers* players = p.m_pPlayers ? p.m_pPlayers : CGamePlayers::Get();
        player = players ? players->GetPlayerAtIndex(p.m_iPlayerIndex) : nullptr;
    }
    roleIndex = player ? player->GetRoleIndex(kRoleGuitar) : p.m_iGuitarIndex;
}

// Returns false and leaves out untouched when the table has no entry for d, so the caller's
// initial value stands as the default. The d < 0 test must come before the cast: the -1 of a
// missing player would turn into a huge index.
template <typename Array, typename T>
bool ValueAt(const Array& a, i32 d, T& out) {
    if (d < 0 || u32(d) >= a.Count()) return false;
    out = a[u32(d)];
    return true;
}

// An absent entry reads as 0, the same as a configured 0. The gem windows take that as having no
// end, and CRequirement_TimeOut as no wait.
template <typename Array>
f32 TimeAt(const Array& a, i32 d) {
    return d >= 0 && u32(d) < a.Count() ? a[u32(d)] : 0.0f;
}

f32 Now() { return GetGameTimeWithOffset(CGameTimeRecord::Get(), 1); }

// Sends the gems of [start, end] with the flag through the shared list.
void PostGemWindow(i32 playerIndex, i32 roleIndex, f32 start, f32 end, bool flag) {
    // A role of -1 reads the gems of stream 0, while the event below still carries the role as it
    // was given.
    const i32 k = roleIndex >= 0 ? roleIndex : 0;
    const CGemStream* stream = CGuitarGameponent::GetGemStream(u32(k));
    if (!stream || !CGameTimeRecord::Get()) return;
    const SGemArray& gems = stream->GetSongGems();
    SVantaPowerGemTable& table = VantaPowerGemTable();
    // The table is shared and each call starts it over. The event carries only its address, so a
    // listener that keeps the pointer would later read another window's ids.
    table.m_uCount = 0;
    // Gems beyond the table's capacity are left out, the earliest in the song's list being kept.
    // Both ends of the window count, and a window without gems is still posted with a count of 0.
    for (u32 i = 0; i < gems.m_uCount && table.m_uCount < SVantaPowerGemTable::kCapacity; ++i) {
        const GemRecord* g = gems.Get(i32(i));
        if (g && g->m_fTime >= start && g->m_fTime <= end) table.m_auGems[table.m_uCount++] = g->m_uId;
    }
    CEventDataGuitarPlayerSetVantaPowerActivateGems e;
    e.m_iPlayerIndex = playerIndex;
    e.m_iGuitarIndex = roleIndex;
    e.m_pGemIDs = &table;
    e.m_bAlternate = flag;
    Post("EVENT_VANTAPOWER_ACTIVATE_GEMS", &e, kEventArgPayload2);
}

// Reader behind VantaGemList, so that users of the list need not know the table type. The pointer
// must be a SVantaPowerGemTable, as the cast is unchecked; null gives no ids and a count of 0.
u32 ReadGemList(const void* list, const u32** ids) {
    const auto* table = static_cast<const SVantaPowerGemTable*>(list);
    *ids = table ? table->m_auGems : nullptr;
    return table ? table->m_uCount : 0;
}

const CGameConfig& Config() { return *GameConfig::Create(); }

// The look-ahead the HUD reports for the player's highway.
f32 HudLookAhead(const CHudHighwayBlocks& block, i32 player) {
    // A negative look-ahead becomes 0, so a window's start never moves back before the current
    // time.
    const f32 ahead = block.GetLookAhead(player);
    return ahead > 0.0f ? ahead : 0.0f;
}
f32 HudFarEnd(const CGameponentPerPlayerBase& block, i32 player) {
    // -FLT_MAX marks a window end nobody has reported yet. It reads as 0, the same as a player
    // without a block.
    const CGameponentPerPlayerBase::SBlock* b = block.GetBlock(player);
    return b && b->m_fWindowEnd > -FLT_MAX ? b->m_fWindowEnd : 0.0f;
}

}  // namespace

// Takes the HUD's record apart for all players at once and leaves each other payload to the base
// class. The payload word is treated as an IObject only for the two payload kinds, since for the
// others it need not be a pointer.
void CHudHighwayBlocks::Receive(u32 context, u32 kind, u32 reserved, uptr payload) {
    if ((kind == kEventArgPayload || kind == kEventArgPayload2) && payload) {
        const auto* hud = dynamic_cast<const CHUDToGameGameponentData*>(reinterpret_cast<const IObject*>(payload));
        if (hud) {
            for (u32 i = 0; i < kPlayers; ++i) {
                m_aBlocks[i].m_fWindowStart = hud->players[i].viewStart;
                m_aBlocks[i].m_fWindowEnd = hud->players[i].viewEnd;
                m_aBlocks[i].m_uFlag = hud->players[i].highwayVisible;
                m_afLookAhead[i] = hud->players[i].timeAhead;
            }
            return;
        }
    }
    CGameponentPerPlayerBase::Receive(context, kind, reserved, payload);
}

// ------------------------------------------------------------------ hooks

void VantaPowerHooks::Install() {
    // Comparing first makes repeated calls harmless, which matters because
    // CTransitionCommand_ActivateGems calls this at every activation.
    if (ChordPoints::Get() != &VantaPowerHooks::ChordPoints) ChordPoints::Install(&VantaPowerHooks::ChordPoints);
    if (VantaGemList::Get() != &ReadGemList) VantaGemList::Install(&ReadGemList);
}

// Builds the points in a fixed order: single notes, then the perfect bonus on those alone, then
// the held segments, and the multiplier over the sum. With 50 per note, a perfect percentage of
// 0.5 and no sustains, a chord of one plain gem and one with a second lane gives 50 + 100 = 150,
// plus 75 makes 225, and a multiplier of 2 gives 450.
u32 VantaPowerHooks::ChordPoints(u32 chordIndex, const SChordRecord& chord, const SGemArray& gems, u32 multiplier) {
    const CStreakConfig& streak = *StreakConfig::Create();
    const CScoreConfig& score = *ScoreConfig::Create();
    const CGameConfig& c = Config();
    u32 k = multiplier;
    // For the track's precalculated score the multiplier is worked out from the chord's place, as
    // if no chord before it had been missed. With a level every 10 chords and a maximum of 4,
    // index 8 gives 9 / 10 + 1 = 1, index 9 gives 2, and index 39 gives 5, held to 4.
    if (multiplier == ChordPoints::kPrecalculated) {
        k = 1;
        if (c.PrecalculateUsingMultiplier && c.UseMultiplier &&
            streak.StreakPerMultiplierLevel > 0)
            k = std::min(streak.MaxMultiplier, (chordIndex + 1) / streak.StreakPerMultiplierLevel + 1);
        // A configured maximum of 0 would otherwise wipe out the chord's points.
        if (k == 0) k = 1;
    }
    // The points stop at i32's top: the track's maximum score is read back
    // into the player's i32 figures.
    i32 base = 0;
    const u32 count = chord.GetGemCount();
    const bool touch = VantaPowerHooks::IsTouchPlay();
    if (c.SingleNoteScoring)
        for (u32 i = 0; i < count; ++i) {
            const GemRecord* g = gems.Get(GemIndexTable::Lookup(chord, i));
            if (!g) continue;
            const f64 single = score.SingleNoteScore;
            // The sum is formed in f64 and clamped before it returns to the i32, so it cannot
            // overflow on the way. A gem with a second lane counts as two notes, and whether it
            // has one depends on touch play.
            base = ScoreMath::Clamp(base + (GemTypes::HasSecondLane(*g, touch) ? 2 * single : single));
        }
    // Must stay ahead of the held notes: the percentage is taken from base as it stands here.
    if (c.PrecalculateUsingPerfectHits && c.PerfectNoteScoring)
        base = ScoreMath::Clamp(base + f64(ScoreMath::Clamp(f64(f32(base) * score.PerfectHitPercentage))));
    // The length test also keeps a zero segment length from reaching the division into segments.
    if (c.HeldNoteScoring && score.HeldNoteSegmentLength > 0.0f)
        for (u32 i = 0; i < count; ++i) {
            const GemRecord* g = gems.Get(GemIndexTable::Lookup(chord, i));
            if (!g || !g->IsSustain()) continue;
            const i32 segments = ScoreMath::Segments(g->m_fEnd - g->m_fTime, score.HeldNoteSegmentLength);
            f64 held = ScoreMath::Mul(score.PointsPerHeldNoteSegment, segments);
            if (GemTypes::HasSecondLane(*g, touch)) held *= 2;
            base = ScoreMath::Clamp(base + held);
        }
    return u32(ScoreMath::Clamp(f64(base) * k));
}

// ----------------------------------------------------------------- binding

const CEquipableItemInitParams* VantaBindParams(void* first, u32 value) {
    if (value != SVantaBindArgs::kTag || !first) return nullptr;
    const IObject* p = static_cast<const SVantaBindArgs*>(first)->m_pParams;
    if (!p || !p->GetTypeInfo() || !p->GetTypeInfo()->IsKindOf(CEquipableItemInitParams::s_TypeInfo.NameHash()))
        return nullptr;
    return static_cast<const CEquipableItemInitParams*>(p);
}

// Same path as VantaBindParams, for the record the object acts on. An owner of another type gives
// null, and the commands that keep the result then do nothing.
CVantaPowerData* VantaBindOwner(void* first, u32 value) {
    if (value != SVantaBindArgs::kTag || !first) return nullptr;
    IObject* o = static_cast<const SVantaBindArgs*>(first)->m_pOwner;
    if (!o || !o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(CVantaPowerData::s_TypeInfo.NameHash())) return nullptr;
    return static_cast<CVantaPowerData*>(o);
}

// Returns 0 whether or not it bound, so the result does not tell the caller of a foreign argument;
// the fields simply keep their values.
u32 CCommandHelperBase::Bind(void* first, u32 value) {
    const CEquipableItemInitParams* p = VantaBindParams(first, value);
    if (!p) return 0;
    BindPlayer(*p, m_iPlayer, m_iGuitarRoleIndex);
    m_pPlayers = p->m_pPlayers;
    m_pOwner = static_cast<SVantaBindArgs*>(first)->m_pOwner;
    return 0;
}

// Looked up again at each call and not stored, so a player who has left gives null and not a stale
// pointer.
CPlayer* CCommandHelperBase::GetPlayer() const { return m_pPlayers ? m_pPlayers->GetPlayerAtIndex(m_iPlayer) : nullptr; }

// Null when the player, the statistics, the guitar state or its attachment is missing. The
// multiplier commands take null as nothing to change.
CGuitarScoreState* CCommandHelperBase::GetScoreState() const {
    CPlayerStatistics* stats = CPlayerStatistics::Of(GetPlayer());
    CGuitarScoreState* s = stats ? stats->GetScoreState(kRoleGuitar) : nullptr;
    return s && s->IsAttached() ? s : nullptr;
}

// Fills in the indices and leaves the event's player object alone, so listeners must go by index
// or role.
void CCommandHelperBase::PostForPlayer(const char* name, u32 word) const {
    CEventDataGuitarPlayer e;
    e.m_iPlayerIndex = m_iPlayer;
    e.m_iGuitarIndex = m_iGuitarRoleIndex;
    Post(name, &e, word);
}

// ---------------------------------------------------------------- commands

u32 CTransitionCommand_Enable::Bind(void* first, u32 value) {
    CCommandHelperBase::Bind(first, value);
    m_pRecord = VantaBindOwner(first, value);
    if (m_pRecord) {
        CVantaPowerSlotInfo& info = m_pRecord->slot;
        info.m_iIcon = m_eIcon;
        info.m_szName.Assign(m_name.c_str());
        info.m_bUsesVantaPowerNotes = m_bUsesVantaPowerNotes ? 1 : 0;
        info.m_bShouldUseCountdown = m_bShouldUseCountdown ? 1 : 0;
        // Sets the state the power starts in. CTransitionCommand_Deactivate acts on STATE_ACTIVE
        // only, and CTransitionCommand_Activate leaves the state as it is.
        info.m_iState = m_bActive ? CVantaPowerSlotInfo::STATE_ACTIVE : CVantaPowerSlotInfo::STATE_IDLE;
    }
    return 0;
}
u32 CTransitionCommand_Enable::Execute() {
    if (m_pRecord) PostRecord("EVENT_VANTAPOWER_ENABLED", *m_pRecord);
    return 0;
}

u32 CTransitionCommand_Enable_Item::Execute() {
    CEventDataInventoryItemEnabled e;
    e.m_iPlayerIndex = m_iPlayer;
    Post("EVENT_EQUIPMENT_CHANGED", &e, kEventArgPayload2);
    return 0;
}

u32 CTransitionCommand_Ready::Bind(void* first, u32 value) {
    CCommandHelperBase::Bind(first, value);
    m_pRecord = VantaBindOwner(first, value);
    return 0;
}
u32 CTransitionCommand_Ready::Execute() {
    if (m_pRecord) PostRecord("EVENT_VANTAPOWER_READY", *m_pRecord);
    return 0;
}

u32 CTransitionCommand_Activate::Bind(void* first, u32 value) {
    CCommandHelperBase::Bind(first, value);
    m_pRecord = VantaBindOwner(first, value);
    return 0;
}
// Takes one use, then announces the activation. With 2 uses left, the first call posts ACTIVATED
// with 1, the second ACTIVATED with 0, and the third finds 0 and posts UNREADY with the request to
// revert. The count changes before the post because the event holds a copy.
u32 CTransitionCommand_Activate::Execute() {
    if (!m_pRecord) return 0;
    i32& u = m_pRecord->slot.m_iUsesLeft;
    // -1 stands for unlimited uses and is never counted down.
    if (u != -1) {
        if (u == 0) {
            PostRecord("EVENT_VANTAPOWER_UNREADY", *m_pRecord);
            PostRevert(m_pRecord->slot.m_iPlayerIndex);
            return 0;
        }
        // Another negative count ends at 0, and this activation still goes ahead.
        u = u >= 1 ? u - 1 : 0;
    }
    PostRecord("EVENT_VANTAPOWER_ACTIVATED", *m_pRecord);
    return 0;
}

u32 CTransitionCommand_Deactivate::Bind(void* first, u32 value) {
    CCommandHelperBase::Bind(first, value);
    m_pRecord = VantaBindOwner(first, value);
    return 0;
}
u32 CTransitionCommand_Deactivate::Execute() {
    // The state test makes repeated calls post a single DEACTIVATED. The state is idle before the
    // post, so the copy in the event already says so.
    if (!m_pRecord || m_pRecord->slot.m_iState != CVantaPowerSlotInfo::STATE_ACTIVE) return 0;
    m_pRecord->slot.m_iState = CVantaPowerSlotInfo::STATE_IDLE;
    PostRecord("EVENT_VANTAPOWER_DEACTIVATED", *m_pRecord);
    return 0;
}

// Moves the configured names into fixed buffers of at most 63 characters each. Names past
// kMaxEvents are dropped.
u32 CTransitionCommand_Event::Bind(void* first, u32 value) {
    CCommandHelperBase::Bind(first, value);
    for (const CHeapString& text : m_eventTexts) {
        if (m_uEventNameCount >= kMaxEvents) break;
        m_aEventNames[m_uEventNameCount++].Assign(text.c_str() ? text.c_str() : "", 63);
    }
    // Emptying the texts keeps a second bind from appending the same names again.
    m_eventTexts.SetCount(0);
    return 0;
}
u32 CTransitionCommand_Event::Enter() {
    // Only the on-enter mode is armed again with each visit. The once-ever mode keeps its flag for
    // the life of the object, and the every-frame mode does not read it.
    if (m_eFireEvent == FireEventOnEnterState) m_bFired = false;
    return 0;
}
u32 CTransitionCommand_Event::Execute() {
    const bool fire = m_eFireEvent == FireEventEveryFrame ||
                      ((m_eFireEvent == FireEventOnEnterState || m_eFireEvent == FireEventOnceEver) && !m_bFired);
    if (!fire) return 0;
    m_bFired = true;
    for (u32 i = 0; i < m_uEventNameCount; ++i) PostForPlayer(m_aEventNames[i].c_str());
    return 0;
}

u32 CTransitionCommand_ApplyMultiplierMod::Execute() {
    // Lasts until CTransitionCommand_ResetMultiplierMod takes it back, so a power that uses one
    // needs the other on its way out. The bonus and the freeze below pair up in the same way.
    if (CGuitarScoreState* s = GetScoreState()) s->SetMultiplierMultiplier(f32(m_uModifier));
    return 0;
}
u32 CTransitionCommand_ResetMultiplierMod::Execute() {
    if (CGuitarScoreState* s = GetScoreState()) s->ResetMultiplierMultiplier();
    return 0;
}
u32 CTransitionCommand_SetMaxMultiplierLinearModifier::Execute() {
    if (CGuitarScoreState* s = GetScoreState()) s->SetMaxMultiplierBonus(m_uMaxMultiplierLinearModifier);
    return 0;
}
u32 CTransitionCommand_ResetMaxMuliplierLinearModifier::Execute() {
    if (CGuitarScoreState* s = GetScoreState()) s->ClearMaxMultiplierBonus();
    return 0;
}
u32 CTransitionCommand_FreezeMultiplier::Execute() {
    CPlayer* p = GetPlayer();
    // Freezes a local player only. The matching reset has no such condition and clears the flag
    // for whichever player it is bound to.
    if (CGuitarScoreState* s = GetScoreState(); s && p && p->IsLocal()) s->SetMultiplierFrozen(true);
    return 0;
}
u32 CTransitionCommand_ResetFreezeMultiplier::Execute() {
    if (CGuitarScoreState* s = GetScoreState()) s->SetMultiplierFrozen(false);
    return 0;
}
u32 CTransitionCommand_SetMultiplierMultiplier::Execute() {
    if (CGuitarScoreState* s = GetScoreState()) s->SetMaxMultiplierFactor(m_uMultiplier);
    return 0;
}
u32 CTransitionCommand_FillRockMeter::Execute() {
    // Changes nothing itself; the rock meter is filled by whoever listens for the event.
    PostForPlayer("EVENT_VANTAPOWER_FILLROCKMETER");
    return 0;
}
namespace {
// Shared by the two rock meter commands. The value goes out as configured, without a range check.
void PostModifier(const CCommandHelperBase& c, const char* name, f32 value) {
    CEventDataGuitarPlayerWithModifier e;
    e.m_iPlayerIndex = c.m_iPlayer;
    e.m_iGuitarIndex = c.m_iGuitarRoleIndex;
    e.m_fModifier = value;
    Post(name, &e, kEventArgPayload2);
}
}  // namespace
u32 CTransitionCommand_ApplyRockMeterDecrementModifier::Execute() {
    PostModifier(*this, "EVENT_VANTAPOWER_APPLY_ROCKMETER_DECREMENT_MODIFIER", m_fModifierValue);
    return 0;
}
u32 CTransitionCommand_ApplyRockMeterIncrementModifier::Execute() {
    PostModifier(*this, "EVENT_VANTAPOWER_APPLY_ROCKMETER_INCREMENT_MODIFIER", m_fModifierValue);
    return 0;
}

u32 CTransitionCommand_ActivateGems::Enter() {
    // Arms the command for one window per visit to the state.
    m_bFlag = false;
    return 0;
}
u32 CTransitionCommand_ActivateGems::Execute() {
    CPlayer* p = GetPlayer();
    // The flag is set only once a player is found, so a call that comes too early is tried again
    // at the next one.
    if (m_bFlag || !p) return 0;
    m_bFlag = true;
    // The reader of the shared gem list has to be in place before the event hands that list out.
    VantaPowerHooks::Install();
    const i32 d = p->GetDifficulty();
    f32 start = Now();
    // Starting at the look-ahead marks only gems that have not yet come into view.
    if (m_eActivationTime == EVantaPowerGemActivationTimeHighwayViewFuture) start += HudLookAhead(m_perPlayer.m_block, m_iPlayer);
    const f32 t = TimeAt(m_time, d);
    // A time of about 0 means no end. With the clock at 30, a look-ahead of 2 and a time of 10,
    // the window runs from 32 to 42; with a time of 0 it runs from 32 to the end of the song.
    const f32 end = std::fabs(t) > 0.00001f ? start + t : FLT_MAX;
    PostGemWindow(m_iPlayer, m_iGuitarRoleIndex, start, end, true);
    return 0;
}
// Undoes the marks only if Execute made them. The window starts at the current time without the
// look-ahead, since by now marked gems may already be in view.
u32 CTransitionCommand_ActivateGems::Exit() {
    if (!m_bFlag) return 0;
    // The player is found by role here, not by the bound index. If nobody holds the role the event
    // still goes out, with player -1.
    CPlayer* p = m_pPlayers ? m_pPlayers->GetPlayerForRole(kRoleGuitar, u32(m_iGuitarRoleIndex < 0 ? 0 : m_iGuitarRoleIndex)) : nullptr;
    const f32 start = Now();
    // The Expert window clears the marks, whatever the player's difficulty.
    const f32 t = TimeAt(m_time, 4);
    const f32 end = std::fabs(t) > 0.00001f ? start + t : FLT_MAX;
    PostGemWindow(p ? p->GetPlayerIndex() : -1, m_iGuitarRoleIndex, start, end, false);
    return 0;
}

// Has no flag, so each call clears again, from its start to the end of the song. Unlike the exit
// of CTransitionCommand_ActivateGems, it posts nothing when the role has no player.
u32 CTransitionCommand_DeactivateGems::Execute() {
    CPlayer* p = m_pPlayers ? m_pPlayers->GetPlayerForRole(kRoleGuitar, u32(m_iGuitarRoleIndex < 0 ? 0 : m_iGuitarRoleIndex)) : nullptr;
    if (!p) return 0;
    f32 start = Now();
    if (m_eDeactivationTime == EVantaPowerGemActivationTimeHighwayViewFuture)
        start += HudLookAhead(m_perPlayer.m_block, p->GetPlayerIndex());
    PostGemWindow(p->GetPlayerIndex(), m_iGuitarRoleIndex, start, FLT_MAX, false);
    return 0;
}

u32 CTransitionCommand_DifficultyDown::Bind(void* first, u32 value) {
    // Takes the index straight from the parameters without resolving a player object, and leaves
    // the guitar role unset. The parameters must therefore carry a valid player index.
    // CTransitionCommand_DifficultyUp binds the same way.
    if (const CEquipableItemInitParams* p = VantaBindParams(first, value)) {
        m_iPlayer = p->m_iPlayerIndex;
        m_pPlayers = p->m_pPlayers;
    }
    return 0;
}
u32 CTransitionCommand_DifficultyDown::Execute() {
    CPlayer* p = GetPlayer();
    if (!p) return 0;
    const i32 d = p->GetDifficulty();
    // The far end of the visible highway puts the change behind the notes already shown; otherwise
    // the time is 0.
    const f32 at = m_eActivationTime == EVantaPowerGemActivationTimeHighwayViewFuture ? HudFarEnd(m_perPlayer.m_block, m_iPlayer) : 0.0f;
    // The lowest difficulty has nothing below it, so nothing is scheduled. An unknown difficulty
    // of -1 is turned away by the same test.
    if (d > 0) p->ScheduleDifficulty(d - 1, at, false);
    return 0;
}
u32 CTransitionCommand_DifficultyUp::Bind(void* first, u32 value) {
    if (const CEquipableItemInitParams* p = VantaBindParams(first, value)) {
        m_iPlayer = p->m_iPlayerIndex;
        m_pPlayers = p->m_pPlayers;
    }
    return 0;
}
u32 CTransitionCommand_DifficultyUp::Execute() {
    CPlayer* p = GetPlayer();
    if (!p) return 0;
    const i32 d = p->GetDifficulty();
    const f32 at = m_eActivationTime == EVantaPowerGemActivationTimeHighwayViewFuture ? HudFarEnd(m_perPlayer.m_block, m_iPlayer) : 0.0f;
    // Difficulties run from 0 to 4, so 4 has no step up. The lower bound keeps -1 from being
    // raised to 0.
    if (d >= 0 && d < 4) p->ScheduleDifficulty(d + 1, at, false);
    return 0;
}

u32 CTransitionCommand_ResetToMenuDifficulty::Enter() {
    m_bFlag = false;
    return 0;
}
u32 CTransitionCommand_ResetToMenuDifficulty::Execute() {
    if (m_bFlag) return 0;
    // Set before the player is looked up, so each visit gets a single attempt whatever comes of
    // it.
    m_bFlag = true;
    CPlayer* p = GetPlayer();
    if (!p) return 0;
    const i32 m = p->GetMenuDifficulty();
    const bool future = m_eActivationTime == EVantaPowerGemActivationTimeHighwayViewFuture;
    const f32 base = future ? HudFarEnd(m_perPlayer.m_block, m_iPlayer) : GetGameTimeWithOffset(CGameTimeRecord::Get(), 0);
    // -1 means that no menu difficulty is known, and the current one stays.
    if (m == -1) return 0;
    // The delay is read for the difficulty being left, not the one being restored. With the far
    // end at 62 and an entry of 3, the change is scheduled at 65.
    p->ScheduleDifficulty(m, base + TimeAt(m_time, p->GetDifficulty()), !future);
    // A change due now is reported at once, not when the schedule reaches it.
    if (!future && p->PostsEvents()) {
        // Names the player by object and leaves the index -1, so listeners have to resolve the
        // index from the object.
        CEventDataPlayer e(-1, p);
        Post("EVENT_PLAYER_CHANGED_DIFFICULTY", &e, kEventArgPayload);
    }
    return 0;
}

u32 CTransitionCommand_SetHighwaySpeedMultiplier::Execute() {
    CPlayer* p = GetPlayer();
    VantaPowerHooks::IHighwaySpeed* speed = VantaPowerHooks::GetHighwaySpeed();
    const i32 d = p ? p->GetDifficulty() : -1;
    f32 factor = 0.0f, rate = 0.0f;
    // Without an installed highway or a factor for this difficulty the speed stays as it is. A
    // missing rate does not stop the change; it goes out as 0.
    if (!speed || !ValueAt(m_increaseHighwaySpeed, d, factor)) return 0;
    ValueAt(m_lerpValue, d, rate);
    speed->StartChange(m_iGuitarRoleIndex, factor, rate);
    return 0;
}

u32 CTransitionCommand_ResetHighwaySpeedMultiplier::Execute() {
    // Takes no role, so it also ends a change running for the other guitar.
    if (VantaPowerHooks::IHighwaySpeed* speed = VantaPowerHooks::GetHighwaySpeed()) speed->Reset();
    return 0;
}

// Marks the chords from now to the far end of the visible highway as hit and posts their points in
// one event. It works in two passes: the first collects the chord indices, the second judges the
// chords and adds up the points. The score state is only read here; the total travels in the
// event.
u32 CTransitionCommand_SmartBomb::Execute() {
    CPlayer* p = GetPlayer();
    CGuitarScoreState* s = GetScoreState();
    const i32 d = p ? p->GetDifficulty() : -1;
    const i32 k = m_iGuitarRoleIndex;
    CGemStream* stream = k >= 0 ? CGuitarGameponent::GetGemStream(u32(k)) : nullptr;
    CGemStateTable* gemStates = k >= 0 ? CGuitarGameponent::GetGemStateTable(u32(k)) : nullptr;
    CChordStateTable* chordStates = k >= 0 ? CGuitarGameponent::GetChordStateTable(u32(k)) : nullptr;
    // Everything is checked before the first gem is touched, so the bomb either runs in full or
    // changes nothing.
    if (!p || d < 0 || d > 4 || !s || !stream || !CGameTimeRecord::Get() || !gemStates || !chordStates) return 0;
    const u32 slot = stream->m_uTrackSlot;
    const CGemChordTable* table = stream->GetChordTable(slot);
    if (!table) return 0;
    const SGemArray& gems = stream->GetSongGems();
    const f32 t0 = Now();
    const f32 t1 = HudFarEnd(m_perPlayer.m_block, m_iPlayer);
    u32 chords[kMaxChords];
    u32 n = 0;
    // Collects at most kMaxChords chords, as many as the local array holds. A chord is placed by
    // its first gem, and one exactly at t1 stays out, unlike in PostGemWindow, where the end
    // counts.
    for (u32 c = 0; c < table->GetCount(u32(d)) && n < kMaxChords; ++c) {
        const GemRecord* g = gems.Get(i32(table->Get(u32(d), i32(c))->m_uFirst));
        if (g && g->m_fTime >= t0 && g->m_fTime < t1) chords[n++] = c;
    }
    // Read once, so all the bomb's chords are paid at the multiplier held when it fired.
    const u32 m = s->GetEffectiveMultiplier();
    u32 points = 0;
    for (u32 i = 0; i < n; ++i) {
        const SChordRecord& chord = *table->Get(u32(d), i32(chords[i]));
        // State 2 is what the loop below writes, so a chord already in it is not paid a second
        // time. It still counts in n.
        if (gemStates->GetState(i32(chord.m_uFirst)) == 2) continue;
        for (u32 g = 0; g < chord.GetGemCount(); ++g) {
            const i32 id = GemIndexTable::Lookup(chord, g);
            gemStates->SetState(id, 2);
            gemStates->SetHit(id, true);
            gemStates->SetBit9(id, true);
        }
        chordStates->SetState(i32(chords[i]), 5);
        chordStates->SetHeldDone(i32(chords[i]), true);
        chordStates->SetFretsCorrect(i32(chords[i]), true);
        // Added in u64 and capped at INT32_MAX. For example, 2,000,000,000 + 500,000,000 would fit
        // a u32 but turn negative when read as an i32, so it becomes 2,147,483,647.
        points = u32(std::min<u64>(u64(points) + VantaPowerHooks::ChordPoints(chords[i], chord, gems, m), u64(INT32_MAX)));
    }
    // A difficulty without an entry keeps the factor 0: the gems are still marked as hit, but the
    // event carries a score of 0.
    u32 factor = 0;
    ValueAt(m_multiplier, d, factor);
    CEventDataSmartBomb e;
    e.m_iPlayerIndex = m_iPlayer;
    e.m_uScore = u32(std::min<u64>(u64(points) * factor, u64(INT32_MAX)));  // read back as an i32
    // Counts chords, including those skipped as already judged. In the same event m_iStartGem
    // carries the difficulty, and m_iLastGem the index of the last chord, or -1 when none was in
    // range.
    e.m_uGemsInRange = n;
    e.m_uStreamIndex = slot;
    e.m_iStartGem = d;
    e.m_uRangeTime = 0;
    e.m_iLastGem = n > 0 ? i32(chords[n - 1]) : -1;
    Post("EVENT_SMART_BOMB_FIRED", &e, kEventArgPayload2);
    if (p->IsPerformanceFlagSet() || p->IsLocal()) {
        CEventDataGuitarPlayer g;
        // Names the player by object only; a listener that needs the role has to resolve it, as
        // CRequirement_MissedNote::OnMiss does.
        g.m_pPlayer = p;
        Post("EVENT_GUITAR_FAILED_RESET", &g, kEventArgPayload);
        Post("EVENT_GUITAR_HIT_NOTE", &g, kEventArgPayload);
    }
    return 0;
}

// ------------------------------------------------------------ requirements

u32 CRequirementHelperBase::Bind(void* first, u32 value) {
    const CEquipableItemInitParams* p = VantaBindParams(first, value);
    if (!p) return 0;
    BindPlayer(*p, m_iPlayer, m_iGuitarRoleIndex);
    m_pPlayers = p->m_pPlayers;
    m_pTilt = p->m_pTilt;
    m_pInput = p->m_pInput;
    m_pOwner = static_cast<SVantaBindArgs*>(first)->m_pOwner;
    return 0;
}
CPlayer* CRequirementHelperBase::GetPlayer() const { return m_pPlayers ? m_pPlayers->GetPlayerAtIndex(m_iPlayer) : nullptr; }
// -1 stands for no player. Table lookups and the difficulty tests both treat it as no match.
i32 CRequirementHelperBase::GetDifficulty() const {
    CPlayer* p = GetPlayer();
    return p ? p->GetDifficulty() : -1;
}

bool CRequirement_VantaButtonHit::TouchedInRegion() const {
    const CTouchscreenIOSTemplate* screen = GuitarTouchInput::FindTouchScreen();
    // Only the first touch screen is read, so without one there is no press.
    if (!screen || screen->m_aTouchScreens.Count() == 0) return false;
    const STouchScreen& touches = screen->m_aTouchScreens[0];
    const f32* r = m_afRegion;
    // The region holds two corners of four values each, so x and y lie at 0 and 1 and again at 4
    // and 5. The first corner must be the smaller one, or no point fits. Edges do not count:
    // between (10, 20) and (50, 60) a touch at (10, 30) is outside.
    auto inside = [r](const SVec4& p) { return p.x > r[0] && p.x < r[4] && p.y > r[1] && p.y < r[5]; };
    // The reported count is held to the array's size before it is used as a loop bound.
    const u32 n = touches.m_uTouchCount < STouchScreen::kTouches ? touches.m_uTouchCount : STouchScreen::kTouches;
    for (u32 i = 0; i < n; ++i) {
        const STouch& t = touches.m_aTouches[i];
        // A touch that slid in from outside is not a press of the power.
        if (t.IsDown() && inside(t.m_current) && inside(t.m_start)) return true;
    }
    return false;
}

bool CRequirement_VantaButtonHit::IsMet(f32) {
    // On the touch screen the power is its region on the highway; blocking
    // and remote activation belong to guitar play.
    if (VantaPowerHooks::IsTouchPlay()) {
        if (Config().ShowTouchRegions)
            if (const VantaPowerHooks::TouchRegionDrawer draw = VantaPowerHooks::GetTouchRegionDrawer()) draw(m_afRegion);
        return TouchedInRegion();
    }
    // Returns before the remote flag is cleared, so a remote activation that arrives while blocked
    // stays pending until the block ends.
    if (m_bBlocked || !m_pTilt || !m_pInput) return false;
    const CGameConfig& c = Config();
    const bool local = c.OverrideCloudConfigTiltValues != 0;
    // The local frame count passes through the same clamp as the cloud's: 0 becomes 1 and 500
    // becomes 128, the ring's capacity.
    const u32 n = local ? SVantaTiltHistory::ClampFrames(c.VantaPowerTiltNumFramesToTest) : m_pTilt->FramesToTest();
    // The test runs ahead of the button check on purpose of its side effect: it stores the mean
    // and range, which would go stale if a pressed button skipped it.
    const bool tilted = local ? m_pTilt->Test(n, c.AmountOfTiltToActivate, c.AmountOfTiltAccelerationToActivate)
                              : m_pTilt->Test(n, m_pTilt->AmountOfTilt(), m_pTilt->AmountOfTiltChange());
    const bool met = m_pInput->powerButton != 0 || tilted || m_bRemotelyActivated;
    // A remote activation is good for one check only.
    m_bRemotelyActivated = false;
    return met;
}

// Subscribes for the whole life of the object and not per state, so sections completed while the
// power is in another state still add to the charge. If the event manager is not initialised the
// object never subscribes, and the destructor then has nothing to undo.
CRequirement_SectionHit::CRequirement_SectionHit() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    using C = CRequirement_SectionHit;
    events.Subscribe("EVENT_VANTAPOWER_SECTION_COMPLETED", EventDelegate(this, &C::OnSectionCompleted));
    events.Subscribe("EVENT_VANTAPOWER_ACTIVATED", EventDelegate(this, &C::OnActivated));
    events.Subscribe("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", EventDelegate(this, &C::OnPlayInterrupted));
    events.Subscribe("EVENT_STATE_LEADOUT_ENTER", EventDelegate(this, &C::OnPlayInterrupted));
    events.Subscribe("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", EventDelegate(this, &C::OnPlayInterrupted));
    events.Subscribe("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE", EventDelegate(this, &C::OnRemotePlayerUpdate));
    m_bSubscribed = true;
}
// Takes back the same name and delegate pairs, in reverse order. One left behind would let the
// manager call a destroyed object.
CRequirement_SectionHit::~CRequirement_SectionHit() {
    if (!m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    using C = CRequirement_SectionHit;
    events.Unsubscribe("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE", EventDelegate(this, &C::OnRemotePlayerUpdate));
    events.Unsubscribe("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", EventDelegate(this, &C::OnPlayInterrupted));
    events.Unsubscribe("EVENT_STATE_LEADOUT_ENTER", EventDelegate(this, &C::OnPlayInterrupted));
    events.Unsubscribe("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", EventDelegate(this, &C::OnPlayInterrupted));
    events.Unsubscribe("EVENT_VANTAPOWER_ACTIVATED", EventDelegate(this, &C::OnActivated));
    events.Unsubscribe("EVENT_VANTAPOWER_SECTION_COMPLETED", EventDelegate(this, &C::OnSectionCompleted));
}
u32 CRequirement_SectionHit::Bind(void* first, u32 value) {
    CRequirementHelperBase::Bind(first, value);
    m_pRecord = VantaBindOwner(first, value);
    return 0;
}
// Decides whether an event may change this player's charge. A true result also guarantees a
// record, which is why the two handlers below use m_pRecord without testing it.
bool CRequirement_SectionHit::Counts(u32 kind, uptr payload) const {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e || e->m_iPlayerIndex != m_iPlayer || !m_pRecord) return false;
    CPlayer* p = GetPlayer();
    if (!p) return false;
    if (p->IsLocal()) return true;
    // A remote player charges here only when its own game does not tell us.
    const CPlayerDataRemote* remote = p->Find<CPlayerDataRemote>();
    return remote && remote->m_uRemoteWord != 0;
}
void CRequirement_SectionHit::OnSectionCompleted(u32, u32 kind, u32, uptr payload) {
    // The charge stops at the allowed number. With 2 allowed, three completed sections leave 2,
    // and one activation then brings it to 1.
    if (Counts(kind, payload) && m_pRecord->slot.m_uStackedUses < m_uNumberOfStackedUsesAllowed) ++m_pRecord->slot.m_uStackedUses;
}
void CRequirement_SectionHit::OnActivated(u32, u32 kind, u32, uptr payload) {
    // The test for 0 keeps the unsigned count from wrapping round to a huge charge.
    if (Counts(kind, payload) && m_pRecord->slot.m_uStackedUses > 0) --m_pRecord->slot.m_uStackedUses;
}
void CRequirement_SectionHit::OnPlayInterrupted(u32, u32 kind, u32, uptr payload) {
    // A payload naming another player leaves this one's charge alone.
    if (const auto* e = PayloadAs<CEventDataPlayer>(kind, payload); e && e->m_iPlayerIndex != m_iPlayer) return;
    // Finds the record again from the owner, with the type check that VantaBindOwner makes at bind
    // time.
    m_pRecord = m_pOwner && static_cast<IObject*>(m_pOwner)->GetTypeInfo() &&
                        static_cast<IObject*>(m_pOwner)->GetTypeInfo()->IsKindOf(CVantaPowerData::s_TypeInfo.NameHash())
                    ? static_cast<CVantaPowerData*>(static_cast<IObject*>(m_pOwner))
                    : nullptr;
    // Drops the whole charge, for local and remote players alike. An event without a player
    // payload gets here for each bound requirement.
    if (m_pRecord) m_pRecord->slot.m_uStackedUses = 0;
}
void CRequirement_SectionHit::OnRemotePlayerUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, payload);
    const CPlayer* p = GetPlayer();
    // The sender is named by its online id, as the rival playback tracks it.
    const u64 user = p ? p->CopyUserID() : 0;
    // An id of 0 means that the player has none, and it must not match a sender whose id is also
    // 0.
    if (!e || !m_pRecord || user == 0 || user != e->m_tUserID.Get()) return;
    // Replaces the count instead of adding to it, and does not apply the allowed number of stacked
    // uses.
    m_pRecord->slot.m_uStackedUses = e->m_tUpdate.m_uJ;
}
bool CRequirement_SectionHit::IsMet(f32) {
    // Looks at the charge without spending it; OnActivated takes the use. With 1 section needed
    // and a charge of 2, the requirement is still met after one activation.
    return m_pRecord && m_pRecord->slot.m_uStackedUses >= m_uNumberOfSectionsToHit;
}

u32 CRequirement_EnoughUsesLeft::Bind(void* first, u32 value) {
    CRequirementHelperBase::Bind(first, value);
    if (const CEquipableItemInitParams* p = VantaBindParams(first, value)) m_iLimit = p->m_iItem;
    m_pRecord = VantaBindOwner(first, value);
    // A new bind allows one more request to revert.
    m_bFlag = false;
    return 0;
}
bool CRequirement_EnoughUsesLeft::IsMet(f32) {
    // Met without a record or for a power whose uses are not limited. Here m_bLimitedUses decides
    // that, not the -1 that CTransitionCommand_Activate looks for: a limited power needs a count
    // of at least 1.
    if (!m_pRecord || m_pRecord->slot.m_iUsesLeft >= 1 || m_pRecord->slot.m_bLimitedUses == 0) return true;
    // IsMet may be asked again while the uses are gone, so the flag holds the request to one per
    // bind.
    if (!m_bFlag) {
        PostRevert(m_iPlayer);
        m_bFlag = true;
    }
    return false;
}

// Sets the wait for the player's current difficulty. In the look-ahead mode the highway's
// look-ahead is added, so a time of 10 with a look-ahead of 2 waits 12 seconds, until the last gem
// in view at the start has had its full time.
void CRequirement_TimeOut::Rearm() {
    const f32 t = TimeAt(m_time, GetDifficulty());
    if (m_eActivationTime == EVantaPowerGemActivationTimeHighwayViewFuture)
        m_fRemaining = (std::fabs(t) <= 0.00001f ? 0.0f : t) + HudLookAhead(m_perPlayer.m_block, m_iPlayer);
    else
        m_fRemaining = t;
    // A wait that starts below the countdown's length counts as already announced, so it gets no
    // countdown event.
    m_bFlag = m_fRemaining < kCountdownSeconds;
}
u32 CRequirement_TimeOut::Enter() {
    Rearm();
    return 0;
}
u32 CRequirement_TimeOut::Exit() {
    Rearm();
    return 0;
}
bool CRequirement_TimeOut::IsMet(f32 dt) {
    // Each call uses up dt, so the requirement must be asked once per frame for the wait to keep
    // time. Once it reaches 0 it stays met until Rearm.
    m_fRemaining -= dt;
    if (m_bRequiresCountdown && !m_bFlag && m_fRemaining < kCountdownSeconds) {
        CEventDataGuitarPlayer e;
        e.m_iPlayerIndex = m_iPlayer;
        e.m_iGuitarIndex = m_iGuitarRoleIndex;
        Post("EVENT_VANTAPOWER_COUNTDOWN_BEGUN", &e, kEventArgPayload);
        // Keeps the countdown event to one per wait.
        m_bFlag = true;
    }
    return m_fRemaining <= 0.0f;
}

bool CRequirement_HighwayIsVisible::IsMet(f32) {
    const CGameponentPerPlayerBase::SBlock* b = m_perPlayer.m_block.GetBlock(m_iPlayer);
    // A player the HUD has not reported on counts as having no visible highway.
    return b && b->m_uFlag != 0;
}

bool CRequirementScoringThreshold::IsMet(f32) {
    const i32 d = GetDifficulty();
    m_iIndex = d;
    // The tables cover difficulties 0 to 4, so an unknown one never meets the threshold.
    if (d < 0 || d > 4) return false;
    // A difficulty the data gives no value for asks for nothing.
    i64 required = 0;
    RequiredAt(u32(d), required);
    // Compared in i64 so that both readings of the word fit. The word 0xFFFFFFFF is -1 for a
    // signed field and fails a threshold of 0, while as an unsigned 4,294,967,295 it passes.
    return IsSigned() ? required <= i64(i32(m_uValue)) : required <= i64(m_uValue);
}
// Each subclass picks only its field; the comparison stays in CRequirementScoringThreshold::IsMet.
// The pointer must be a CScoreData, since the cast is unchecked.
u32 CRequirement_NoteStreak::ReadField(const void* d) const { return static_cast<const CScoreData*>(d)->Field(CScoreData::kStreak); }
u32 CRequirement_Score::ReadField(const void* d) const { return static_cast<const CScoreData*>(d)->Field(CScoreData::kScore); }
u32 CRequirement_Stars::ReadField(const void* d) const { return static_cast<const CScoreData*>(d)->Field(CScoreData::kStars); }
u32 CRequirement_Multiplier::ReadField(const void* d) const { return static_cast<const CScoreData*>(d)->Field(CScoreData::kMultiplier); }
u32 CRequirement_TrackPercentage::ReadField(const void* d) const {
    return static_cast<const CScoreData*>(d)->Field(CScoreData::kHitPercentage);
}

u32 CRequirement_MissedNote::Enter() {
    // Cleared ahead of the early return, so each visit starts without old misses even if the
    // subscription is still there.
    m_uWord = 0;
    EventManager& events = EventManager::Instance();
    // Entering twice without an exit must not subscribe a second time, or one miss could be
    // counted twice.
    if (m_bSubscribed || !events.IsInitialised()) return 0;
    events.Subscribe("EVENT_PLAYER_PUNISHED", EventDelegate(this, &CRequirement_MissedNote::OnMiss));
    events.Subscribe("EVENT_GUITAR_BAD_STRUM", EventDelegate(this, &CRequirement_MissedNote::OnMiss));
    m_bSubscribed = true;
    return 0;
}
u32 CRequirement_MissedNote::Exit() {
    if (!m_bSubscribed) return 0;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe("EVENT_GUITAR_BAD_STRUM", EventDelegate(this, &CRequirement_MissedNote::OnMiss));
    events.Unsubscribe("EVENT_PLAYER_PUNISHED", EventDelegate(this, &CRequirement_MissedNote::OnMiss));
    m_bSubscribed = false;
    return 0;
}
void CRequirement_MissedNote::OnMiss(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    if (!e) return;
    // The judgement traits name the player object and leave its role -1.
    i32 role = e->m_iGuitarIndex;
    if (role < 0) {
        const CPlayer* p = ResolveHandle(*e);
        role = p ? p->GetRoleIndex(kRoleGuitar) : -1;
    }
    // A role that could not be resolved is dropped here, so it cannot match a requirement whose
    // own role is -1.
    if (role >= 0 && role == m_iGuitarRoleIndex) ++m_uWord;
}
// Reports the misses since the last call as one: three misses before a check meet it once, and the
// next check fails until another miss arrives.
bool CRequirement_MissedNote::IsMet(f32) {
    if (m_uWord == 0) return false;
    m_uWord = 0;
    return true;
}

bool CRequirement_DifficultyAbove::IsMet(f32) {
    const i32 d = GetDifficulty();
    // Strictly above: with a configured 2, difficulties 3 and 4 meet it. Without a player the
    // difficulty is -1 and the requirement is not met.
    return d >= 0 && m_eDifficulty < d;
}
u32 CRequirement_DifficultyBelow::Bind(void* first, u32 value) {
    // Takes only the index and the player list, which is all GetDifficulty needs; the guitar role
    // is left unset.
    if (const CEquipableItemInitParams* p = VantaBindParams(first, value)) {
        m_iPlayer = p->m_iPlayerIndex;
        m_pPlayers = p->m_pPlayers;
    }
    return 0;
}
bool CRequirement_DifficultyBelow::IsMet(f32) {
    const i32 d = GetDifficulty();
    // The lower bound matters here: the -1 of a missing player would otherwise be below any
    // configured difficulty.
    return d >= 0 && d < m_eDifficulty;
}

u32 CRequirement_Event::Enter() {
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed || !events.IsInitialised() || m_requirementEvent.c_str()[0] == '\0') return 0;
    // Keeps its own copy of the name, so Exit unsubscribes under the name used here even if the
    // configured text has changed since.
    m_subscribedName.Assign(m_requirementEvent.c_str());
    events.Subscribe(m_subscribedName.c_str(), EventDelegate(this, &CRequirement_Event::OnEvent));
    m_bSubscribed = true;
    return 0;
}
u32 CRequirement_Event::Exit() {
    if (!m_bSubscribed) return 0;
    EventManager::Instance().Unsubscribe(m_subscribedName.c_str(), EventDelegate(this, &CRequirement_Event::OnEvent));
    m_bSubscribed = false;
    return 0;
}
void CRequirement_Event::OnEvent(u32, u32 kind, u32, uptr payload) {
    // An event that names no player counts for whichever player this requirement is bound to.
    m_bFlag = true;
    // A payload may name its player by the object alone.
    if (const auto* e = PayloadAs<CEventDataPlayer>(kind, payload); e && PlayerPayload::GetPlayerIndex(*e) != m_iPlayer)
        m_bFlag = false;
}
bool CRequirement_Event::IsMet(f32) {
    // Each event is seen once: a met requirement waits for the next one.
    const bool met = m_bFlag;
    m_bFlag = false;
    return met;
}
