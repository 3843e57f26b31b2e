/*
 * Watches a guitar player's score state during a song and grants three awards. Bind picks the
 * scoring context, Enter subscribes to the song's beginning, and each Update asks MayAward before
 * testing its own condition, setting m_bAwarded and announcing the award. That latch is reset when
 * a song begins, and it also serves to bar awards, in tutorials or when full combo is disabled.
 * Exit has to run before the object goes away, because the event manager is given delegates that
 * point to it.
 */
#include "game/rules/score/award_traits.h"

#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_rules.h"
#include "game/services/game_transitions.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

namespace {
void Post(const char* name, IObject& payload, u32 word) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(&payload, word));
}
// Turns a difficulty into a table index from 0 to 4: -1 gives 0 and 7 gives 4.
u32 Clamp4(i32 d) { return d < 0 ? 0u : d > 4 ? 4u : u32(d); }
// One sixtieth of a second past the last gem's window.
constexpr f32 kFrame = 0.016667f;
}  // namespace

// In a base destructor virtual calls no longer reach the derived class, so a trait with its own
// SubscribeExtra must call Exit from its own destructor. This second Exit then finds m_bSubscribed
// false and does nothing.
CAwardTraitBase::~CAwardTraitBase() { Exit(); }

u32 CAwardTraitBase::Bind(void* first, u32) {
    IObject* context = static_cast<IObject*>(first);
    IObject* scoring = nullptr;
    ScoreRules::ResolveBinding(context, scoring);
    BindContext(context);
    return 0;
}

// The cast is made only after the type check. Any other object leaves the context null, and
// MayAward then refuses every award.
void CAwardTraitBase::BindContext(IObject* first) {
    m_pContext = first && first->GetTypeInfo() &&
                         first->GetTypeInfo()->IsKindOf(CGuitarScoringContext::s_TypeInfo.NameHash())
                     ? static_cast<CGuitarScoringContext*>(first)
                     : nullptr;
}

u32 CAwardTraitBase::Enter() {
    EventManager& events = EventManager::Instance();
    // If the event manager is not ready the flag stays false, so a later Enter can still
    // subscribe.
    if (!m_bSubscribed && events.IsInitialised()) {
        events.Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CAwardTraitBase::OnSongBegin));
        SubscribeExtra(true);
        m_bSubscribed = true;
    }
    return 0;
}

u32 CAwardTraitBase::Exit() {
    if (m_bSubscribed) {
        EventManager::Instance().Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CAwardTraitBase::OnSongBegin));
        SubscribeExtra(false);
        m_bSubscribed = false;
    }
    return 0;
}

void CAwardTraitBase::OnSongBegin(u32, u32 kind, u32, uptr value) {
    // The latch is cleared even when the payload is of another type; only the tutorial check needs
    // the payload.
    m_bAwarded = 0;
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    // No awards in tutorials, except in the channel, which does not ask.
    if (e && !IsQBTVGameType() && ScoreRules::IsTutorialTrack(e->m_szTrackName.c_str())) m_bAwarded = 1;
}

// The Update methods use m_pContext and its player without further tests, so they must call this
// first.
bool CAwardTraitBase::MayAward() const {
    return !m_bAwarded && m_pContext && m_pContext->player && m_pContext->player->PostsEvents();
}

CGuitarTrackScoreState* CAwardTraitBase::State() const { return ScoreRules::ScoreStateOf(m_pContext); }

i32 CAwardTraitBase::PlayerIndex() const {
    return m_pContext && m_pContext->player ? m_pContext->player->GetPlayerIndex() : -1;
}

void CAwardTraitBase::Popup(const char* key, u32 kind) const {
    const char* text = CPlayerServices::Get().Translate(key);
    // The game's pop-up request, for the player's guitar slot (-1 when it
    // has none: nothing is shown then).
    const i32 slot = m_pContext ? m_pContext->roleIndex : -1;
    // An untranslated key is shown as it stands.
    CGameTransitions::RequestPopupMessage(text ? text : key, u32(slot), kind, "");
}

void CAwardTraitBase::PostAward(const char* name) const {
    CEventDataPlayer e(PlayerIndex(), nullptr);
    Post(name, e, kEventArgPayload2);
}

u32 CTraitHotStart::Update(f32) {
    if (!MayAward()) return 0;
    const CGuitarConfig* cfg = GuitarConfig::Get();
    CGuitarTrackScoreState* state = State();
    if (!cfg || !state) return 0;
    const u32 n = cfg->NotesRequiredForStartBonus[Clamp4(m_pContext->player->GetMenuDifficulty())];
    // With n = 10 the last chord index must be 9 and the streak exactly 10, so the award is tied
    // to the opening notes and cannot come later from a longer streak. A requirement of 0 turns it
    // off for that difficulty.
    if (n == 0 || m_pContext->lastChord != i32(n) - 1 || state->GetStreak() != n) return 0;
    m_bAwarded = 1;
    Popup("STR_AWARD_HOT_START", CEventDataPopupMessageRequested::kHotStart);
    PostAward("EVENT_AWARDED_HOT_START");
    return 0;
}

u32 CTraitStrongFinish::Update(f32) {
    if (!MayAward() || m_pContext->gemCount == 0) return 0;
    const CGuitarConfig* cfg = GuitarConfig::Get();
    if (!cfg) return 0;
    const u32 n = cfg->NotesRequiredForEndBonus[Clamp4(m_pContext->player->GetMenuDifficulty())];
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    const f32 now = clock ? clock->GetGameTimeWithOffset(1) : 0.0f;
    // The last gem can still be hit until its window closes, so the streak is judged only after
    // that. A last gem at 180.0 with a tolerance of 0.1 gives an end of about 180.117.
    const f32 end = m_pContext->lastGemTime + cfg->GetGemAfterTolerance(Clamp4(i32(m_pContext->lastGemDifficulty))) + kFrame;
    CGuitarTrackScoreState* state = State();
    if (!(end < now) || !state || !state->IsAttached()) return 0;
    // A streak that is too short leaves the latch clear, so the test runs again on the next
    // update.
    m_bAwarded = state->GetStreak() >= n ? 1 : 0;
    if (!m_bAwarded) return 0;
    Popup("STR_AWARD_STRONG_FINISH", CEventDataPopupMessageRequested::kStrongFinish);
    PostAward("EVENT_AWARDED_STRONG_FINISH");
    return 0;
}

u32 CTraitFullCombo::Update(f32) {
    if (!MayAward()) return 0;
    CGuitarTrackScoreState* s = State();
    if (!s || !s->IsActive() || !s->IsAttached()) return 0;
    // No miss alone is not enough: before the first hit both counts are zero, and that must not
    // pass as a full combo.
    if (s->Record().GetNotesHit() == 0 || s->Record().GetNotesMissed() != 0) return 0;
    if (s->m_abGuitarFlags[0] || !s->m_abGuitarFlags[1] || !s->m_abGuitarFlags[2]) return 0;
    // These withhold the award without setting the latch, unlike OnDisabled, which bars it until
    // the next song begins.
    if (s->m_uBrokenInPlay == 1 || s->m_uDifficultyChanged == 1) return 0;
    m_bAwarded = 1;
    CEventDataGuitarPlayer e;
    e.m_iPlayerIndex = PlayerIndex();
    e.m_iGuitarIndex = m_pContext->roleIndex;
    Post("EVENT_STATS_FULLCOMBO", e, kEventArgPayload2);
    Popup("STR_AWARD_FULL_COMBO", CEventDataPopupMessageRequested::kFullCombo);
    return 0;
}

// Called from Enter and Exit under the base's m_bSubscribed guard, so each subscription is matched
// by one removal.
void CTraitFullCombo::SubscribeExtra(bool on) {
    EventManager& events = EventManager::Instance();
    if (on)
        events.Subscribe("EVENT_FULL_COMBO_DISABLED", EventDelegate(this, &CTraitFullCombo::OnDisabled));
    else
        events.Unsubscribe("EVENT_FULL_COMBO_DISABLED", EventDelegate(this, &CTraitFullCombo::OnDisabled));
}

// The arguments are ignored, so the event bars this trait whichever player it concerns.
void CTraitFullCombo::OnDisabled(u32, u32, u32, uptr) { m_bAwarded = 1; }
