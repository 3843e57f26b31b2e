/*
 * Takes the player's matchmaking skill from two sources, the average-skill change and the
 * published session model, and posts it as the auto-booster event. The callbacks mostly just
 * change state and Update does the posting; the lead-out callback is the exception and posts at
 * once. A song begin starts the cycle again: a skill already taken is sent once more, and the
 * cycle closes with either a ready or a not-ready event.
 */
#include "game/rules/vanta/booster_event_handler.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/util/event_table.h"

#include <atomic>

namespace {
std::atomic<BoosterSkillHooks::SessionModelReader> g_reader{nullptr};

CTypeInfo* RegisterSkillPayload() {
    CTypeInfo* r = RegisterType(CEventDataAverageSkillChange::s_TypeInfo, "CEventDataAverageSkillChange", nullptr, 0,
                                &MakeInstance<CEventDataAverageSkillChange>, &DeclareNoFields);
    r->SetCopyFunction(&CopyInstance<CEventDataAverageSkillChange>);
    return r;
}
}  // namespace

CTypeInfo CEventDataAverageSkillChange::s_TypeInfo;
// Runs during static initialisation. s_TypeInfo is defined first because objects in one source
// file are initialised in the order of their definitions.
static CTypeInfo* const s_registerSkillPayload = RegisterSkillPayload();

void BoosterSkillHooks::SetSessionModelReader(SessionModelReader reader) { g_reader.store(reader); }

void CGameponentBoosterEventHandler::Subscribe(bool on) {
    using C = CGameponentBoosterEventHandler;
    static const SEventHandler<C> table[] = {
        {"EVENT_AVERAGE_SESSION_SKILL_CHANGED", &C::OnSkillChanged},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &C::OnSessionModel},
        {"EVENT_SONG_BEGIN", &C::OnSongBegin},
        {"EVENT_ALL_BOOSTERS_EQUIPPED", &C::OnAllEquipped},
        {"EVENT_STATE_LEADOUT_ENTER", &C::OnLeadOut},
    };
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

u32 CGameponentBoosterEventHandler::Initialise(IAllocPool* heap) {
    CGameModeGameponentBase::Initialise(heap);
    Subscribe(true);
    m_uSkill = kSkillUnknown;
    m_uReadiness = 0;
    m_uEnable = kNothingToSend;
    return 0;
}

u32 CGameponentBoosterEventHandler::Shutdown() {
    const u32 r = CGameModeGameponentBase::Shutdown();
    Subscribe(false);
    m_uSkill = kSkillUnknown;
    m_uReadiness = 0;
    m_uEnable = kNothingToSend;
    return r;
}

// Fills the payload and leaves the sending to Update, so two skills arriving before one update
// give a single event with the later value.
void CGameponentBoosterEventHandler::SetSkill(u32 skill) {
    m_payload.m_iPlayerIndex = kMatchmakingSlot;
    m_payload.m_bEnabled = true;
    m_payload.m_uValue = skill;
    m_uEnable = kPending;
}

void CGameponentBoosterEventHandler::OnSkillChanged(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataAverageSkillChange>(kind, payload);
    if (!e) return;
    // The announcement's first word is a spare one; the skill is the
    // session's average normal score.
    SetSkill(BoosterSkillHooks::SkillValue(e->m_fAverageSessionSkill));
    // From here on OnSessionModel ignores the models, so they cannot overwrite an announced skill.
    if (m_uSkill < kSkillKnown) m_uSkill = kSkillKnown;
}

void CGameponentBoosterEventHandler::OnSessionModel(u32, u32 kind, u32, uptr payload) {
    const BoosterSkillHooks::SessionModelReader reader = g_reader.load();
    BoosterSkillHooks::SSessionModel model;
    if (!reader || !reader(kind, payload, &model) || model.stage <= 1 || m_uSkill == kSkillKnown) return;
    // Stage 2 raises the state to rated at most, which is not enough for Update to report ready; a
    // later stage has to bring the average.
    if (model.stage == 2) {
        if (model.hasRating) m_uSkill = kSkillRated;
        return;
    }
    if (model.skillMissing) return;
    m_uSkill = kSkillKnown;
    SetSkill(model.averageSkill);
}

void CGameponentBoosterEventHandler::OnSongBegin(u32, u32, u32, uptr) {
    m_uReadiness = 0;
    m_bAllEquipped = 0;
    // Every song announces the last known skill again.
    m_uEnable = m_payload.m_iPlayerIndex != -1 ? kPending : kNothingToSend;
}

void CGameponentBoosterEventHandler::OnLeadOut(u32, u32, u32, uptr) {
    if (m_uReadiness == kAnnounced) return;
    EventManager::Instance().Post(CEventName("EVENT_AUTO_BOOSTS_NOT_READY_IN_TIME"), SEventArg{});
    // The same end state as after the ready event: once a song is reported late, Update cannot
    // call it ready until OnSongBegin clears this.
    m_uReadiness = kAnnounced;
}

u32 CGameponentBoosterEventHandler::Update(f32 dt) {
    CGameModeGameponentBase::Update(dt);
    EventManager& events = EventManager::Instance();
    // Tested before the send below, so the ready event comes at the earliest one update after the
    // enabled event.
    if (m_uEnable == kSent && m_uSkill == kSkillKnown && m_bAllEquipped && m_uReadiness != kAnnounced) {
        events.Post(CEventName("EVENT_AUTO_BOOSTS_READY"), SEventArg{});
        m_uReadiness = kAnnounced;
    }
    if (m_uEnable == kPending) {
        events.Post(CEventName("EVENT_AUTO_BOOSTER_ENABLED"), SEventArg::Payload(&m_payload, kEventArgPayload));
        m_uEnable = kSent;
    }
    return 0;
}
