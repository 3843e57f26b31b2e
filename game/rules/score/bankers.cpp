// The streak bankers' behaviour (the classes are declared with the rules
// unit's registrations).
#include "core/event/event_manager.h"
#include "game/rules/score/score_rules.h"
#include "game/rules/score/score_state.h"
#include "game/session/players.h"
#include "game/types/rules_unit.h"

#include <atomic>

namespace {
// Null until a query is installed, and until then no control counts as pressed.
std::atomic<ScoreRules::ControlPressedQuery> g_pressed{nullptr};

// The binding is resolved before the type is checked. An object that is not a guitar scoring
// context gives null, which Update treats as nothing to do.
CGuitarScoringContext* ContextOf(void* first) {
    IObject* o = static_cast<IObject*>(first);
    IObject* scoring = nullptr;
    ScoreRules::ResolveBinding(o, scoring);
    return o && o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(CGuitarScoringContext::s_TypeInfo.NameHash())
               ? static_cast<CGuitarScoringContext*>(o)
               : nullptr;
}

// The score state is looked up at each banking instead of being kept from Bind. The standard mode
// banks nothing here.
void BankNow(CGuitarScoringContext* context, i32 mode) {
    CGuitarTrackScoreState* state = ScoreRules::ScoreStateOf(context);
    if (state && mode != STREAKMODE_STANDARD) BankStreak(*state, u32(mode));
}
}  // namespace

namespace ScoreRules {
void SetControlPressedQuery(ControlPressedQuery query) { g_pressed.store(query); }
bool WasControlPressed(i32 playerIndex, u32 control) {
    // Loaded once, so the null test and the call use the same pointer even if another query is
    // installed in between.
    ControlPressedQuery q = g_pressed.load();
    return q && q(playerIndex, control);
}
}  // namespace ScoreRules

u32 CStreakBanker::Bind(void* first, u32) {
    m_pContext = ContextOf(first);
    return 0;
}

// This banker polls the player's control on each update, while the automatic one acts only on the
// lead-out event.
u32 CStreakBanker::Update(f32) {
    if (!m_pContext || !m_pContext->player) return 0;
    if (ScoreRules::WasControlPressed(m_pContext->player->GetPlayerIndex(), ScoreRules::kBankControl))
        BankNow(m_pContext, m_eStreakMode);
    return 0;
}

u32 CStreakAutoBanker::Bind(void* first, u32) {
    m_pContext = ContextOf(first);
    return 0;
}

u32 CStreakAutoBanker::Enter() {
    EventManager& events = EventManager::Instance();
    if (!m_bSubscribed && events.IsInitialised()) {
        events.Subscribe("EVENT_STATE_LEADOUT_ENTER", EventDelegate(this, &CStreakAutoBanker::OnLeadOut));
        m_bSubscribed = true;
    }
    return 0;
}

// Only a subscription made by Enter is removed, so a repeated Exit does nothing.
u32 CStreakAutoBanker::Exit() {
    if (m_bSubscribed)
        EventManager::Instance().Unsubscribe("EVENT_STATE_LEADOUT_ENTER", EventDelegate(this, &CStreakAutoBanker::OnLeadOut));
    m_bSubscribed = false;
    return 0;
}

void CStreakAutoBanker::OnLeadOut(u32, u32, u32, uptr) { BankNow(m_pContext, m_eStreakMode); }
