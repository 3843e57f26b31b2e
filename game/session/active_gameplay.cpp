/*
 * Turns the HUD's highway windows, the track data and each player's state into per-slot gameplay
 * flags, and wakes sleeping guitar players when notes arrive. Initialise makes one checker per
 * player by role, and the song-begin event enables or disables the component. On each Update,
 * Evaluate copies the received inputs into the slot's checker before asking it anything, then
 * stores the answers in m_output, where the wake test reads them. The checkers only borrow their
 * chart, section and player pointers, which Evaluate refreshes.
 */
#include "game/session/active_gameplay.h"

#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "game/session/hud_gameponents.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"

namespace {
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";

// Zero while there is no time record, so a section starting at 0 or later does not count as begun.
f32 GameTime() {
    const CGameTimeRecord* t = CGameTimeRecord::Get();
    return t ? t->GetGameTimeWithOffset(1) : 0.0f;
}

bool Activated(const CPlayerDataActivation* d) { return d && d->m_bActivated != 0; }
}  // namespace

// With gems of one difficulty at 1.0, 2.0 and 3.0, the window [1.5, 2.5] gives index 1. Resuming
// there with [2.2, 3.2] skips the gem at 2.0 and gives 2.
i32 FindGemInWindow(const SActiveGemTable& table, f32 start, f32 end, i32 difficulty, i32 startIndex) {
    if (!table.gems) return -1;
    for (u32 i = startIndex < 0 ? 0u : u32(startIndex); i < table.count; ++i) {
        const SActiveGem& g = table.gems[i];
        // Stopping here relies on the gems being in time order; in an unsorted table a match
        // further on would be missed.
        if (g.time > end) break;
        if (g.time >= start && g.difficulty == difficulty) return i32(i);
    }
    return -1;
}

void CActiveGameplayHUDInput::Receive(u32 context, u32 kind, u32 reserved, uptr payload) {
    if ((kind == kEventArgPayload || kind == kEventArgPayload2) && payload) {
        // The cast tells the HUD-to-game data from other payloads; whatever does not match falls
        // through to the base.
        const auto* hud = dynamic_cast<const CHUDToGameGameponentData*>(reinterpret_cast<const IObject*>(payload));
        if (hud) {
            for (u32 i = 0; i < kPlayers; ++i) {
                m_aBlocks[i].m_fWindowStart = hud->players[i].viewStart;
                m_aBlocks[i].m_fWindowEnd = hud->players[i].viewEnd;
            }
            return;
        }
    }
    CGameponentPerPlayerBase::Receive(context, kind, reserved, payload);
}

// ------------------------------------------------------------------ checkers

bool CActiveGameplayGuitarChecker::HasNotesInView() {
    if (!m_pMarkup) return false;
    // The result is also the next search's starting point, so a long chart is not rescanned every
    // frame. A miss stores -1, which sends the next search back to the first gem.
    m_iLastGem = FindGemInWindow(*m_pMarkup, m_fWindowStart, m_fWindowEnd, m_iDifficulty, m_iLastGem);
    return m_iLastGem >= 0;
}

bool CActiveGameplayGuitarChecker::IsActive(bool notesInView) {
    return Activated(m_pData) && notesInView && !m_bSleeping && !m_bBusy;
}

// The player must have been activated by the time the section started. For a start of 10,
// activation at 8 counts once the time passes 10, while activation at 12 does not.
bool CActiveGameplayGuitarChecker::PlayedSectionStart() {
    if (!m_pSection || !(GameTime() > m_pSection->start)) return false;
    return Activated(m_pData) && m_pData->m_fActivationTime <= m_pSection->start;
}

f32 CActiveGameplayGuitarChecker::SectionEndOffset(i32 difficulty) {
    const CGuitarConfig* c = GuitarConfig::Get();
    return c && difficulty >= 0 && difficulty < i32(CGuitarConfig::D) ? c->GetGemAfterTolerance(u32(difficulty)) : 0.0f;
}

// Both the current time and the activation time are held against the end plus the difficulty's
// tolerance. With an end of 20 and a tolerance of 0.1, this can turn true only after 20.1.
bool CActiveGameplayGuitarChecker::PlayedSectionEnd() {
    if (!m_pSection || m_iDifficulty < 0 || m_iDifficulty > 4) return false;
    const f32 threshold = m_pSection->end + SectionEndOffset(m_iDifficulty);
    if (!(GameTime() > threshold)) return false;
    return Activated(m_pData) && m_pData->m_fActivationTime <= threshold;
}

// ----------------------------------------------------------------- component

// CGameponentActiveGameplay registers with the play-and-flow unit (game/types/play_flow_unit.cpp).

CGameponentActiveGameplay::CGameponentActiveGameplay() = default;

CGameponentActiveGameplay::~CGameponentActiveGameplay() {
    DestroyCheckers();
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kSongBegin, EventDelegate(this, &CGameponentActiveGameplay::OnSongBegin));
}

void CGameponentActiveGameplay::DestroyCheckers() {
    for (CActiveGameplayChecker*& c : m_apCheckers) {
        delete c;
        c = nullptr;
    }
}

u32 CGameponentActiveGameplay::Initialise(IAllocPool* heap) {
    const u32 r = CGameponent_Base::Initialise(heap);
    EventManager& events = EventManager::Instance();
    // The flag keeps a repeated Initialise from subscribing twice.
    if (!m_bSubscribed && events.IsInitialised())
        m_bSubscribed = events.Subscribe(kSongBegin, EventDelegate(this, &CGameponentActiveGameplay::OnSongBegin));
    m_output.SetPublishName(kPublishName);
    u32 streams = r;
    if (r == 0) {
        // All three adds are tried even if one fails, and the first non-zero code is returned.
        if (const u32 a = m_pInput->Add(&m_hud)) streams = a;
        if (const u32 b = m_pInput->Add(&m_track); b && !streams) streams = b;
        if (const u32 c = m_pOutput->Add(&m_output); c && !streams) streams = c;
    }
    // Frees the checkers of an earlier Initialise before their slots are refilled.
    DestroyCheckers();
    if (const CGamePlayers* players = CGamePlayers::Get()) {
        for (u32 i = 0; i < kSlots; ++i) {
            const CPlayer* p = players->GetPlayerAtIndex(i32(i));
            if (!p) continue;
            // Guitar wins for a player with both roles. A slot left without a checker is passed
            // over by Evaluate.
            if (p->HasRole(kRoleGuitar)) m_apCheckers[i] = new CActiveGameplayGuitarChecker();
            else if (p->HasRole(kRoleVocals)) m_apCheckers[i] = new CActiveGameplayNullChecker();
        }
    }
    return streams;
}

u32 CGameponentActiveGameplay::Shutdown() {
    const u32 r = CGameponent_Base::Shutdown();
    DestroyCheckers();
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kSongBegin, EventDelegate(this, &CGameponentActiveGameplay::OnSongBegin));
    // Cleared so that the destructor does not unsubscribe a second time.
    m_bSubscribed = false;
    return r;
}

u32 CGameponentActiveGameplay::LinkInputs(CEventListenerGroup& group) {
    const u32 a = group.Add(CGameponent_DataLink(SongDataEvents::kFromHUD, EventDelegate(static_cast<CGameponent_Data*>(&m_hud), &CGameponent_Data::Receive)));
    const u32 b = group.Add(CGameponent_DataLink(SongDataEvents::kTrack, EventDelegate(static_cast<CGameponent_Data*>(&m_track), &CGameponent_Data::Receive)));
    return a ? a : b;
}

void CGameponentActiveGameplay::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const CEventDataSongBegin* e = PayloadAs<CEventDataSongBegin>(kind, payload);
    // A new song is searched from its first gem, even in the same chart.
    for (CActiveGameplayChecker* c : m_apCheckers)
        if (c) c->m_iLastGem = -1;
    if (e && e->m_bStageSong) {
        m_output.Reset();
        for (bool& b : m_previousWake.m_abFlags) b = false;
        SetEnabled(true);
    } else {
        SetEnabled(false);
    }
}

void CGameponentActiveGameplay::Evaluate(u32 i, CPlayer& player) {
    CActiveGameplayChecker* c = m_apCheckers[i];
    if (!c) return;
    const CGameponentPerPlayerBase::SBlock& block = m_hud.m_aBlocks[i];
    c->m_fWindowStart = block.m_fWindowStart;
    c->m_fWindowEnd = block.m_fWindowEnd;
    // The track data of this frame: without its chart nothing of the track
    // before is kept, and a search in a new chart starts from its first gem.
    const auto* owner = static_cast<const SActiveGemTableOwner*>(m_track.m_pGemTableOwner);
    const SActiveGemTable* markup = owner ? &owner->table : nullptr;
    // Compared before the new pointer is stored, because an index into one chart means nothing in
    // another.
    if (markup != c->m_pMarkup) c->m_iLastGem = -1;
    c->m_pMarkup = markup;
    c->m_pSection = owner ? static_cast<const CActiveGameplayChecker::SSection*>(m_track.m_pSectionTiming) : nullptr;
    // This frame's player: one who left took its data with it, and the
    // player now in the slot is judged by its own.
    c->m_pData = player.Find<CPlayerDataActivation>();
    if (c->m_pSection) {
        // Latched: once set, the question is not asked again, so a later change of activation
        // cannot take the flag back.
        if (!m_output.m_firstLatched.m_abFlags[i]) m_output.m_firstLatched.m_abFlags[i] = c->PlayedSectionStart();
        if (!m_output.m_secondLatched.m_abFlags[i]) m_output.m_secondLatched.m_abFlags[i] = c->PlayedSectionEnd();
    }
    c->m_iDifficulty = player.GetDifficulty();
    c->m_bSleeping = player.IsAsleep();
    const CGamePauseController* pause = CGamePauseController::GetCurrent();
    // The per-player pause state counts only outside a multi-pause; there, any state but 0 and 6
    // makes the player busy.
    if (pause && !pause->IsMultiPause()) {
        const i32 state = pause->GetPlayerPauseState(i);
        c->m_bBusy = state != 0 && state != 6;
    } else {
        c->m_bBusy = false;
    }
    const bool inView = c->HasNotesInView();
    // Stored apart from the active flag, which is false for a sleeper; the wake test needs to see
    // notes in view while the player sleeps.
    m_output.m_notesInView.m_abFlags[i] = inView;
    m_output.m_gameplayActive.m_abFlags[i] = c->IsActive(inView);
    const f32 t = GameTime();
    // The end is exclusive: a section from 10 to 20 contains 10 but not 20.
    m_output.m_insideSection.m_abFlags[i] = c->m_pSection && t >= c->m_pSection->start && t < c->m_pSection->end;
}

u32 CGameponentActiveGameplay::Update(f32 frameTime) {
    if (CGamePlayers* players = CGamePlayers::Get()) {
        for (u32 i = 0; i < kSlots; ++i) {
            CPlayer* p = players->GetPlayerAtIndex(i32(i));
            if (!p) continue;
            // A vocals-only player's null checker still follows the section.
            Evaluate(i, *p);
            if (!p->HasRole(kRoleGuitar)) continue;
            // Must follow Evaluate, which sets this frame's notes-in-view flag.
            const bool wake = p->IsAsleep() && m_output.m_notesInView.m_abFlags[i];
            const bool before = m_previousWake.m_abFlags[i];
            m_previousWake.m_abFlags[i] = wake;
            // Fires only on the change from false to true. If the condition reads false, true,
            // true over three frames, WakeUp is called in the second alone.
            if (!before && wake) p->WakeUp();
        }
    }
    return CGameponent_Base::Update(frameTime);
}
