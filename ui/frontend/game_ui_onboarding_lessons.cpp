/*
 * Runs onboarding lessons, each started by named events once a player's superstar level reaches
 * what the lesson asks for. The element owns the lessons, subscribes them when a movie is bound
 * and passes them the frame time. A start trigger finds the player, opens a telemetry session, and
 * compares the level; a completed lesson sets its flag, plays its voice-over and asks for a save.
 * The session then closes after a countdown or on an end trigger, whichever comes first.
 */
#include "ui/frontend/game_ui_onboarding_lessons.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/menu_system.h"

#include <cstdio>

namespace {

// The numbers are what unlockId stores and what the container is asked about, so changing one
// would make existing data refer to another feature. Value 0 makes a lesson use its own
// superstarRequired instead.
const SEnumName kUnlockNames[] = {
    {"Invalid", 0},
    {"Channels", 1},
    {"Highlights (Music Only)", 2},
    {"Store (Music Only)", 3},
    {"SongGoals", 4},
    {"Store (Complete)", 5},
    {"Highlights", 6},
    {"QBTV with Friends", 7},
    {"My QBTV", 8},
    {"My Guitar", 9},
    {"Premium Shows", 10},
    {"Deluxe Premium Shows", 11},
    {"Song Goals Music Player Cards", 12},
    {"Pro Totem", 13},
    {"Platinum Song Goals", 14},
    {"Pro Seasons", 15},
    {"Elite Premium Shows", 16},
    {"RivalsSeasons", 17},
    {"VIP Profile", 18},
    {"Daily Award Message", 19},
    {"PartyPass", 20},
    {"Rivals", 21},
    {"Max Value", 22},
};

// The session events as the telemetry layer's own calls post them: the
// record's id is its type, its instance and the user's number.
void PostSession(const char* event, i32 action, u32 user, const char* instance) {
    EventManager& events = EventManager::Instance();
    // Without a user there is no id to build, so nothing is posted.
    if (user == CGameUIOnboardingLesson::kNoUser || !events.IsInitialised()) return;
    char id[128];
    std::snprintf(id, sizeof id, "%s%s%u", CGameUIOnboardingLesson::kSession, instance, user);
    CEventDataSession e(action, user, CGameUIOnboardingLesson::kSession, instance, false);
    e.m_tText.Set(id);
    events.Post(CEventName(event), SEventArg::Payload(&e));
}

bool ServiceAvailable(u32 service) {
    // With no hooks installed a service counts as available, so the lesson is not held back.
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    return !hooks || hooks->IsServiceAvailable(service);
}


}  // namespace

const SEnumName* CGameUIOnboardingLesson::UnlockNames() { return kUnlockNames; }
u32 CGameUIOnboardingLesson::UnlockNameCount() { return u32(sizeof kUnlockNames / sizeof kUnlockNames[0]); }

CGameUIOnboardingLesson::~CGameUIOnboardingLesson() {
    // Unsubscribing comes first, so that no trigger can open a session again while the lesson is
    // being torn down.
    Subscribe(false);
    if (m_uUser != kNoUser) CloseSession();
    m_complete.Unregister();
}

void CGameUIOnboardingLesson::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // The flag makes repeated calls harmless. It changes only when the manager was ready, so an
    // early call that did nothing can be repeated later.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    const EventDelegate start(this, &CGameUIOnboardingLesson::OnStartTrigger);
    const EventDelegate end(this, &CGameUIOnboardingLesson::OnEndTrigger);
    // Unsubscribing reads the same lists again, so they must not change while the lesson is
    // subscribed.
    for (u32 i = 0; i < startTriggers.Count(); ++i) {
        if (startTriggers[i].IsEmpty()) continue;
        if (on)
            events.Subscribe(startTriggers[i].c_str(), start);
        else
            events.Unsubscribe(startTriggers[i].c_str(), start);
    }
    for (u32 i = 0; i < endTriggers.Count(); ++i) {
        if (endTriggers[i].IsEmpty()) continue;
        if (on)
            events.Subscribe(endTriggers[i].c_str(), end);
        else
            events.Unsubscribe(endTriggers[i].c_str(), end);
    }
    m_bSubscribed = on;
}

// Action 0 begins a record and 1 ends it. The context is begun and ended within this call, with
// the flag registered in between, while the session and its data stay open until CloseSession ends
// them in reverse order.
void CGameUIOnboardingLesson::OpenSession(u32 user) {
    if (m_bSessionOpen) return;
    char name[32];
    // The prefix takes 17 of the 31 usable characters, so at most the first 14 of lessonId are
    // kept. The result is stored so that CloseSession posts under the same name.
    std::snprintf(name, sizeof name, "OnboardingLesson_%s", lessonId.c_str());
    m_szTelemetryName.Assign(name);
    PostSession("EVENT_SESSION_SET", 0, user, name);
    // The context opens the session's group; the complete flag joins it.
    PostSession("EVENT_SESSION_CONTEXT_SET", 0, user, name);
    // Must be built just as PostSession builds its id, because the flag is registered under the
    // context of that name.
    m_szContextId.Format("%s%s%u", kSession, name, user);
    m_complete.Register(kCompleteItem, m_szContextId.c_str());
    PostSession("EVENT_SESSION_DATA_SET", 0, user, name);
    m_bSessionOpen = true;
    PostSession("EVENT_SESSION_CONTEXT_SET", 1, user, name);
}

void CGameUIOnboardingLesson::CloseSession() {
    if (!m_bSessionOpen) return;
    PostSession("EVENT_SESSION_DATA_SET", 1, m_uUser, m_szTelemetryName.c_str());
    m_complete.Unregister();
    PostSession("EVENT_SESSION_SET", 1, m_uUser, m_szTelemetryName.c_str());
    m_bSessionOpen = false;
}

// Returns false when the feature's service is unavailable; required is filled in all the same.
// Only the two rivals features depend on a service.
bool CGameUIOnboardingLesson::RequiredLevel(i64& required) const {
    if (unlockId == 0) {
        required = i64(superstarRequired);
        return true;
    }
    // The container answers 9999 for the touch guitar's feature while the
    // touch guitar plays.
    // Without the container's table no level reaches it.
    const CGameUI* ui = CommonCallbacks::GetGameUI();
    if (!ui) ui = FindGameUIContainer();
    // The fallback is 4294967296, one more than the largest 32-bit unsigned value, which is why
    // 64-bit levels are compared.
    required = ui ? i64(ui->GetUIUnlockLevel(unlockId)) : i64(0xFFFFFFFFu) + 1;
    if (unlockId == kRivalsSeasonsUnlock) return ServiceAvailable(kRivalsSeasonsService);
    if (unlockId == kRivalsModeUnlock) return ServiceAvailable(kRivalsModeService);
    return true;
}

// An event naming a player is resolved through the input port of that player's menu stack; one
// with player -1 stands for the primary user. Any step that finds no player ends the call before a
// session is opened.
void CGameUIOnboardingLesson::OnStartTrigger(u32, u32 kind, u32, uptr value) {
    const CMenuEnteredEventData* entered = PayloadAs<CMenuEnteredEventData>(kind, value);
    if (!entered) return;
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    const bool named = entered->player != -1;
    CPlayer* player = nullptr;
    u32 user = kNoUser;
    if (!named) {
        user = CPlayerServices::Get().GetPrimaryUser();
        player = user != kNoUser ? players->FindPlayerByUserID(user) : nullptr;
    } else if (entered->menuSystem && entered->player >= 0 && entered->player < i32(kMenuPlayers)) {
        player = players->FindPlayerByInputPort(entered->menuSystem->GetStack(entered->player).port);
        user = player ? player->GetUserID() : kNoUser;
    }
    if (!player) return;
    m_uUser = user;

    const CPlayerStatistics* stats = CPlayerStatistics::Of(player);
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    // Until the level has been received there is nothing to compare, so the lesson waits for a
    // later trigger.
    if (!superstar || !superstar->IsLevelReceived()) return;

    // The session is opened before the flag is read below, since opening it is what registers the
    // flag for this user.
    OpenSession(user);
    const i64 level = i64(superstar->GetStatus());
    i64 required = 0;
    if (!RequiredLevel(required)) return;
    // A named player needs at least the level, the primary user exactly that level. With 5
    // required and level 7 reached, the first passes and the second does not.
    const bool reached = named ? level >= required : level == required;

    if (reached && !m_complete.GetFlag()) {
        if (!voiceOverId.IsEmpty()) PostAudioEvent(nullptr, kVoiceOverObject, voiceOverId.c_str());
        // The session stays open from here, until Update has run this delay down or an end trigger
        // arrives.
        m_fCloseCountdown = kCloseDelay;
        // The flag keeps its value while unregistered, so a lesson is
        // completed once.
        m_complete.Set(true);
        EventManager& events = EventManager::Instance();
        // Posted after the flag is set, so a save made in answer finds the lesson already
        // completed.
        if (events.IsInitialised()) events.Post(CEventName(kSavePointEvent), EventArgNone);
        return;
    }
    // The level does not fit or the lesson was completed before, so the session just opened ends
    // at once.
    CloseSession();
}

void CGameUIOnboardingLesson::OnEndTrigger(u32, u32, u32, uptr) {
    // Zeroed so that Update does not see the countdown cross zero later and close a session opened
    // since.
    m_fCloseCountdown = 0.0f;
    CloseSession();
}

void CGameUIOnboardingLesson::Update(f32 dt) {
    const f32 before = m_fCloseCountdown;
    m_fCloseCountdown -= dt;
    // Only the step from above zero to zero or below closes the session. With 0.01 left and a
    // frame of 0.016 the value becomes -0.006, and the session closes once; an idle countdown
    // keeps falling below zero without effect.
    if (before > 0.0f && m_fCloseCountdown <= 0.0f) {
        m_fCloseCountdown = 0.0f;
        CloseSession();
    }
}

// ------------------------------------------------------------ element

CGameUIOnboardingLessons::~CGameUIOnboardingLessons() {
    // Deleting a lesson also unsubscribes it and closes its open session, so no separate clean-up
    // is needed here.
    for (u32 i = 0; i < lessons.Count(); ++i) delete lessons[i];
    lessons.Release();
}

void CGameUIOnboardingLessons::Update(f32 dt) {
    for (u32 i = 0; i < lessons.Count(); ++i)
        if (lessons[i]) lessons[i]->Update(dt);
}

void CGameUIOnboardingLessons::OnBound() {
    for (u32 i = 0; i < lessons.Count(); ++i)
        if (lessons[i]) lessons[i]->Subscribe(true);
}

// Only the triggers are cut off. An open session is left to the countdown or to the lesson's
// destructor.
void CGameUIOnboardingLessons::OnUnbind() {
    for (u32 i = 0; i < lessons.Count(); ++i)
        if (lessons[i]) lessons[i]->Subscribe(false);
}

// ------------------------------------------------------------ registrations

namespace {
void DeclareLessonFields(FieldList& f) {
    using C = CGameUIOnboardingLesson;
    Fields::Text(f, "Lesson ID", &C::lessonId);
    Fields::Array(f, "Event Trigger Start", &C::startTriggers);
    Fields::Array(f, "Event Trigger End", &C::endTriggers);
    Fields::Text(f, "Voice Over ID", &C::voiceOverId);
    Fields::Value(f, "Superstar Status Required", &C::superstarRequired);
    // The same table that UnlockNames hands out, so the field's names and the public list agree.
    Fields::Enum(f, "UnlockEnum", &C::unlockId, kUnlockNames, CGameUIOnboardingLesson::UnlockNameCount());
}
void DeclareLessonsFields(FieldList& f) { Fields::ObjectArray(f, "Lessons", &CGameUIOnboardingLessons::lessons); }
}  // namespace

ENGINE_REGISTER_TYPE(CGameUIOnboardingLesson, nullptr, 0, &MakeInstance<CGameUIOnboardingLesson>,
                     &DeclareLessonFields);
ENGINE_REGISTER_TYPE(CGameUIOnboardingLessons, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUIOnboardingLessons>,
                     &DeclareLessonsFields);
