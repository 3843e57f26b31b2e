/*
 * Drives the movie's totem clip through one bound value, m_totem. Activate() binds it and raises
 * m_bReady once the value is attached; Show(), Hide() and Reset() then pair a movie call with the
 * widget's own fade state. Release() drops the value and the flag, after which IsReady() is false
 * until the widget is bound and flagged again.
 */
#include "hud/widgets/challenge_totem_widget.h"

#include "core/event/event_manager.h"
#include "hud/hud_system.h"
#include "ui/flash/data_binders.h"

using FlashKit::Value;

namespace {
void PostEvent(const char* name) {
    EventManager& e = EventManager::Instance();
    // Without an initialised event manager the event is dropped, not queued.
    if (e.IsInitialised()) e.Post(CEventName(name), EventArgNone);
}

// The status a card shows for a status type: the record's value of that
// type, 0 for any other type.
u32 StatusFor(const SPlayerCardRecord& r, i32 type) {
    return type == 1 ? r.m_uStatusType1 : type == 0 ? r.m_uStatusType0 : 0;
}

void FillCard(const Value& card, const SPlayerCardRecord& r, i32 t) {
    // Type 2 picks the status by the record's own type, while cardType still receives t itself.
    const i32 statusType = t == 2 ? r.m_iCardType : t;
    card.SetMember("superstarStatus", Value::UInt(StatusFor(r, statusType)));
    card.SetMember("gamerImg", Value(r.m_szGamerImage.c_str()));
    card.SetMember("gamerTag", Value(r.m_szGamerTag.c_str()));
    card.SetMember("cardType", Value::Int(t));
}
}  // namespace

void CChallengeTotemWidget::Bind() {
    CHUDSystem* hud = CHUDSystem::Get();
    // Without a HUD or a loaded movie m_totem stays as it was, so Activate() does not raise the
    // ready flag for an unbound value.
    if (!hud || hud->GetMovieHandle() == 0) return;
    CFixedString<128> path(kTotemPath);
    HUDMovie::GetVariable(&m_totem, path.c_str());
}

void CChallengeTotemWidget::Activate() {
    m_bRevealPending = m_bShowPending = false;
    if (!m_bReady) Bind();
    if (IsValueAttached()) m_bReady = true;
}

// Deactivate() calls this after Hide(), whose hideTotem call still needs the value and the flag.
void CChallengeTotemWidget::Release() {
    m_totem.SetNull();
    m_bReady = false;
}

void CChallengeTotemWidget::Reset() {
    if (!IsReady()) return;
    HUDMovie::Call(m_totem, "reset");
    // The movie's totem is hidden again: so is the widget, or the next
    // HUD activation would take it for shown and never show it.
    FadeReset();
}

void CChallengeTotemWidget::Show(bool immediate) {
    if (IsReady()) {
        const Value on(true);
        HUDMovie::Call(m_totem, "showTotem", &on, 1);
    }
    // The fade and the event do not depend on the movie clip: both happen even while the totem is
    // unbound.
    FadeIn(immediate);
    PostEvent(kActivatedEvent);
}

void CChallengeTotemWidget::Hide(bool) {
    if (IsReady()) HUDMovie::Call(m_totem, "hideTotem");
    HideAtOnce();
    PostEvent(kDeactivatedEvent);
}

void CChallengeTotemWidget::Reveal(bool immediate) {
    if (!m_bReady) {
        // Before the widget is ready the request is only noted; Activate() clears the note.
        m_bRevealPending = true;
        return;
    }
    RevealFade(immediate);
}

void CChallengeTotemWidget::SetPercentages(f32 first, f32 second) {
    if (!IsReady()) return;
    m_totem.SetMember("m_nP1Percent", Value(f64(first)));
    m_totem.SetMember("m_nP2Percent", Value(f64(second)));
}

void CChallengeTotemWidget::SetupPlayerCards(const SPlayerCardRecord& first, const SPlayerCardRecord& second,
                                             bool animationPlayed, i32 cardType) {
    if (!m_totem.IsSet()) return;
    FlashKit::Movie* movie = HUDMovie::Get();
    if (!movie) return;
    Value cards[2];
    movie->CreateObject(&cards[0], kCardClass);
    movie->CreateObject(&cards[1], kCardClass);
    // The first record settles type 2 for both cards: if its own type is 1, t is 1 and both cards
    // show their type 1 status.
    const i32 t = cardType == 2 ? first.m_iCardType : cardType;
    FillCard(cards[0], first, t);
    FillCard(cards[1], second, t);
    // Only the second card carries this member.
    cards[1].SetMember("isZeruzevura", Value(second.m_bZeruzevura != 0));
    const Value played(animationPlayed);
    HUDMovie::Call(m_totem, "setCardsAnimPlayed", &played, 1);
    HUDMovie::Call(m_totem, "setupPlayerCards", cards, 2);
    cards[0].SetNull();
    cards[1].SetNull();
}
