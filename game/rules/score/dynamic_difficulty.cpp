/*
 * Steps a guitar player's difficulty up or down while a song plays. Linked inputs deliver the
 * meter, the per-player window and the active flags, while events set the bounds and note whether
 * the song's gems are known. Update calls Evaluate for each slot with dynamic difficulty on, and
 * Evaluate waits out that slot's timer, compares the meter with a threshold and schedules the
 * change through the player. Until a meter has published, nothing is scheduled.
 */
#include "game/rules/score/dynamic_difficulty.h"

#include "core/event/event_manager.h"
#include "game/component/gameponent_set.h"
#include "game/config/guitar_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/services/game_data.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

#include <atomic>

namespace {
std::atomic<IVantaSectionQuery*> g_sections{nullptr};
}

// Acquire here pairs with release in Install, so a reader that sees the pointer also sees the
// object as it was before installation. The pointer is only stored, and replacing it deletes
// nothing.
IVantaSectionQuery* IVantaSectionQuery::Get() { return g_sections.load(std::memory_order_acquire); }
void IVantaSectionQuery::Install(IVantaSectionQuery* q) { g_sections.store(q, std::memory_order_release); }

// The base handles the payload first, so the reading is dealt with before the flag says a meter
// exists. Other payload types do not raise the flag.
void CDynamicDifficultyMeterInput::Receive(u32 context, u32 kind, u32 reserved, uptr payload) {
    CGameponentRockMeterData::Receive(context, kind, reserved, payload);
    if (PayloadAs<CGameponentRockMeterData>(kind, payload)) m_bReceived = true;
}

CGameponentDynamicDifficulty::CGameponentDynamicDifficulty() {
    EventManager& events = EventManager::Instance();
    // Without a ready event manager the component gets no events and keeps its default bounds of 0
    // to 4. The flag stays false, so the destructor has nothing to undo.
    if (!events.IsInitialised()) return;
    events.Subscribe("EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED", EventDelegate(this, &CGameponentDynamicDifficulty::OnBounds));
    events.Subscribe("EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED", EventDelegate(this, &CGameponentDynamicDifficulty::OnEnabled));
    events.Subscribe("EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED",
                     EventDelegate(this, &CGameponentDynamicDifficulty::OnDisabled));
    events.Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CGameponentDynamicDifficulty::OnSongBegin));
    m_bSubscribed = true;
}

CGameponentDynamicDifficulty::~CGameponentDynamicDifficulty() {
    if (!m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe("EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED",
                       EventDelegate(this, &CGameponentDynamicDifficulty::OnBounds));
    events.Unsubscribe("EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED",
                       EventDelegate(this, &CGameponentDynamicDifficulty::OnEnabled));
    events.Unsubscribe("EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED",
                       EventDelegate(this, &CGameponentDynamicDifficulty::OnDisabled));
    events.Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CGameponentDynamicDifficulty::OnSongBegin));
}

u32 CGameponentDynamicDifficulty::Initialise(IAllocPool* heap) {
    const u32 r = CGameponent_Base::Initialise(heap);
    // A nonzero result is passed on before the input stream is touched. The three inputs added
    // below match GetInputStreamSize, so a new one needs both places changed.
    if (r) return r;
    m_pInput->Add(&m_fromHUD);
    m_pInput->Add(&m_activeGameplay);
    m_pInput->Add(&m_rockMeter);
    return r;
}

u32 CGameponentDynamicDifficulty::LinkInputs(CEventListenerGroup& group) {
    // The results are combined with OR, so all three links are attempted and a nonzero result from
    // one of them is not lost.
    u32 r = Gameponent::LinkData(SongDataEvents::kFromHUD, &m_fromHUD, group);
    r |= Gameponent::LinkData(SongDataEvents::kActiveGameplay, &m_activeGameplay, group);
    r |= Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER", &m_rockMeter, group);
    return r;
}

u32 CGameponentDynamicDifficulty::Update(f32 dt) {
    IGameTypeHost* host = IGameTypeHost::Get();
    // Outside the playing state Evaluate is not reached, so the cool-down timers stand still.
    if (!host || host->GetSongStateIndex() != SongStates::kPlaying) return 0;
    if (!CPlayerServices::Get().ArePlayerSettingsLoaded()) return 0;
    CGameData* game = CGameData::Get();
    for (u32 i = 0; i < kSlots; ++i)
        if (game && game->GetDynamicDifficulty(i) == 1) Evaluate(i, dt);
    return 0;
}

void CGameponentDynamicDifficulty::Evaluate(u32 i, f32 dt) {
    const CGuitarConfig* cfg = GuitarConfig::Get();
    const f32 coolDown = cfg ? cfg->DifficultyChangeCoolDownTime : 0.0f;
    const f32 percentage = cfg ? cfg->DifficultyChangePercentage : 0.0f;
    // The timer advances only while the slot is in active gameplay, and starts at zero, so the
    // first change waits too. With a cool-down of 10 and steps of 0.5, the twentieth active update
    // reaches 10 and goes on to the checks in the same call.
    if (m_activeGameplay.m_gameplayActive.m_abFlags[i] && m_afTimers[i] < coolDown) m_afTimers[i] += dt;
    if (m_afTimers[i] < coolDown) return;
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(i32(i)) : nullptr;
    if (!player || !player->HasRole(kRoleGuitar)) return;
    // Without a meter (the channel set-ups create none) the reading is
    // neutral: the difficulty neither rises nor falls.
    if (!m_rockMeter.m_bReceived) return;
    const f32 m = m_rockMeter.m_fValue;
    const CGameponentPerPlayerBase::SBlock* block = m_fromHUD.GetBlock(i32(i));
    f32 t = block ? block->m_fWindowEnd : 0.0f;
    const i32 d = player->GetDifficulty();
    i32 target;
    // With bounds 0 to 4, difficulty 2 and a threshold of 0.5, a meter of 0.3 aims at 1 and a
    // meter of 0.5 or more aims at 3. At difficulty 4 a high meter changes nothing, and the timer
    // stays elapsed, so the test repeats on the next update.
    if (m_iLowerBound < d && m < percentage)
        target = d - 1;
    else if (d < m_iUpperBound && m >= percentage)
        target = d + 1;
    else
        return;
    f32 sectionEnd = 0.0f;
    IVantaSectionQuery* sections = IVantaSectionQuery::Get();
    // The change moves to the end of the section holding t, but never to an earlier time: with t
    // at 42 and a section ending at 50, it is scheduled for 50.
    if (!IsQBTVGameType() && m_bSongGemsKnown && sections && sections->FindSection(t, d, sectionEnd) && sectionEnd > t)
        t = sectionEnd;
    player->ScheduleDifficulty(target, t, false);
    // Restarted only once a change is scheduled, so the next one waits a full cool-down.
    m_afTimers[i] = 0.0f;
}

// The bounds are shared by all slots. A payload of another type leaves them as they were.
void CGameponentDynamicDifficulty::OnBounds(u32, u32 kind, u32, uptr value) {
    if (const auto* e = PayloadAs<CEventDataDynamicDifficulty>(kind, value)) {
        m_iLowerBound = i32(e->m_uLowestDifficulty);
        m_iUpperBound = i32(e->m_uHighestDifficulty);
    }
}

namespace {
// The switch and the starting difficulty belong to the player's difficulty
// data, which keeps the highest difficulty reached while the switch is on.
CPlayerDataDifficulty* DifficultyOfSlot(u32 kind, uptr value) {
    // A foreign payload, a negative index, an empty slot or a player without difficulty data all
    // end in null, which the callers skip.
    const auto* e = PayloadAs<CEventDataPlayer>(kind, value);
    if (!e || e->m_iPlayerIndex < 0) return nullptr;
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(e->m_iPlayerIndex) : nullptr;
    return player ? player->Find<CPlayerDataDifficulty>() : nullptr;
}
}  // namespace

// Nothing in this component changes here; Update asks CGameData for each slot's setting every
// time.
void CGameponentDynamicDifficulty::OnEnabled(u32, u32 kind, u32, uptr value) {
    if (CPlayerDataDifficulty* d = DifficultyOfSlot(kind, value)) d->SetPeakTracking(true);
}

void CGameponentDynamicDifficulty::OnDisabled(u32, u32 kind, u32, uptr value) {
    if (CPlayerDataDifficulty* d = DifficultyOfSlot(kind, value)) d->SetPeakTracking(false);
}

void CGameponentDynamicDifficulty::OnSongBegin(u32, u32 kind, u32, uptr value) {
    // Assigned on each song begin, so an event without the expected payload also clears what the
    // previous song had set.
    m_bSongGemsKnown = PayloadAs<CEventDataSongBegin>(kind, value) != nullptr;
}
