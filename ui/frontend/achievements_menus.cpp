/*
 * Shows the platform achievements and the credits. PopulateOptions fills the achievements menu in
 * one pass: it asks the installed service for the primary user's list, merges in the progress of
 * the game's awards and hands the rows to the Flash movie. The credits menu runs on events, a
 * short input delay and a touch slot that it takes on entry and gives back on exit. Back and the
 * end of the credits both go through LeaveForMainMenu. Without an installed service the
 * achievement list is simply empty.
 */
#include "ui/frontend/achievements_menus.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/payload/track_payloads.h"
#include "game/services/game_data.h"
#include "game/util/game_utils.h"
#include "storage/localisation.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/touch_regions.h"
#include "ui/menus/menu_system.h"

#include <string>

using FlashKit::Value;

namespace {

// Borrowed, not owned: nothing here deletes it, so it has to stay alive until Install is given
// another pointer or null.
IAchievementService* g_pService = nullptr;

constexpr u32 kNoUser = 0xFFFFFFFFu;

// The user whose achievements are listed: the game's primary user.
u32 LocalUser() {
    // A negative user in the game data gives kNoUser at once; CGame is asked only when there is no
    // game data at all.
    if (const CGameData* data = CGameData::Get())
        return data->GetPrimaryUser() < 0 ? kNoUser : u32(data->GetPrimaryUser());
    const CGame* game = CGame::GetInstance();
    return game && game->HasPrimaryUser() ? game->GetPrimaryUserHandle() : kNoUser;
}

IAwardsManager* Awards() {
    const CGameData* data = CGameData::Get();
    return data ? data->GetAwardsManager() : nullptr;
}

// The key's text, or the fallback when the tables have none.
std::string TranslateOr(const char* key, const char* fallback) {
    std::string text;
    // A null fallback becomes empty text, since a std::string must not be built from a null
    // pointer.
    if (!CLocalisation::Get().CopyTranslation(key, text)) text = fallback ? fallback : "";
    return text;
}

void Post(const char* name, const SEventArg& arg = EventArgNone) {
    EventManager& events = EventManager::Instance();
    // Before the event manager is initialised the event is dropped, not kept for later.
    if (events.IsInitialised()) events.Post(CEventName(name), arg);
}

}  // namespace

void AchievementsMenus::Install(IAchievementService* service) { g_pService = service; }
IAchievementService* AchievementsMenus::Get() { return g_pService; }

// ---- achievements ----

ENGINE_REGISTER_TYPE(CAchievementsMenu, &COnboardingMenu::s_TypeInfo, 0, &MakeInstance<CAchievementsMenu>,
                     &DeclareNoFields);

// Empty on purpose of overriding: the inherited per-frame work does not run for this menu.
void CAchievementsMenu::Update(f32, i32) {}

void CAchievementsMenu::UpdateOptions(i32) {}

void CAchievementsMenu::PopulateOptions(i32 player) {
    CMenu::PopulateOptions(player);
    // Whatever the base call added is removed, so the options left are exactly one per achievement
    // in the service's count.
    ClearOptions();
    u32 count = 0;
    if (g_pService && g_pService->GetAchievementCount(LocalUser(), count) == IAchievementService::kOk)
        for (u32 i = 0; i < count; ++i) AddOption(new CQBLiveMenuOption());

    CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!flash) return;
    const u32 movie = flash->GetMovieId();
    Value vector;
    if (!CScaleformManager::CreateObject(&movie, &vector, kVectorClass)) return;
    // The movie gets "setAchievements" from inside this call, and so before "populateOptions"
    // below.
    BuildAchievementVector(vector, movie);
    if (flash->IsMemberValid()) flash->GetMemberObject().Invoke("populateOptions", nullptr, &vector, 1);
}

void CAchievementsMenu::BuildAchievementVector(const Value& vector, u32 movie) {
    const u32 user = LocalUser();
    u32 count = 0;
    // Setting the count to 0 also keeps the loop from running, which is what makes its unchecked
    // use of g_pService valid when no service is installed.
    if (!g_pService || g_pService->GetAchievementCount(user, count) != IAchievementService::kOk) count = 0;
    const IAwardsManager* awards = Awards();

    u32 shown = 0, completed = 0;
    i32 platinum = -1;  // achievement 0's place in the vector
    // Runs until as many rows are shown as the list has entries, not until the index reaches the
    // count. With a count of 3 and index 1 not available, indices 0, 2 and 3 are shown and the
    // loop ends at 4. kExamined bounds the search when entries stay missing.
    for (u32 i = 0; i < kExamined && shown < count; ++i) {
        AchievementInfo entry;
        if (g_pService->GetAchievement(user, i, entry) != IAchievementService::kOk || entry.titleKey.IsEmpty())
            continue;
        Value option;
        if (!CScaleformManager::CreateObject(&movie, &option, kOptionClass)) continue;

        // Either source can complete an achievement: the platform's flag, or the slot of the award
        // tied to it. Without such an award the progress text stays empty.
        bool done = entry.completed != 0;
        CFixedString<64> progress;
        const i32 award = awards ? awards->FindAwardForAchievement(i32(i)) : -1;
        if (award >= 0) {
            awards->FormatAwardProgress(u32(award), progress);
            done = done || awards->IsSlotCompleted(u32(award));
        }
        // A hidden achievement keeps its name to itself until it is done,
        // also where the tables lack the hidden text.
        const bool masked = entry.hidden != 0 && !done;
        const std::string text = masked ? TranslateOr("PLT_ACHIEVE_HIDDEN_ACHIEVEMENT", "PLT_ACHIEVE_HIDDEN_ACHIEVEMENT")
                                        : TranslateOr(entry.titleKey.c_str(), entry.titleKey.c_str());
        CFixedString<32> icon;
        // At index 7 a completed achievement shows "achievement_7", and one still open
        // "achievement_51".
        icon.Format("achievement_%u", done ? i : kLockedIcon);

        option.SetMember("m_sProgress", Value(progress.c_str()));
        option.SetMember("m_szText", Value(text.c_str()));
        option.SetMember("m_szSubText", Value(masked ? "" : entry.descriptionKey.c_str()));
        // Without valid points the member is not set at all, so the movie is not told 0.
        if (entry.pointsValid == 1) option.SetMember("m_uPoints", Value::UInt(entry.points));
        option.SetMember("m_bIsCompleted", Value(done));
        option.SetMember("m_sSelectedIcon", Value(icon.c_str()));
        option.SetMember("m_sUnselectedIcon", Value(icon.c_str()));
        vector.PushBack(option);
        // Taken from the size just after the push, so it is right even if the vector was not empty
        // at the start. It stays -1 when achievement 0 was skipped.
        if (i == 0) platinum = i32(vector.GetArraySize()) - 1;
        ++shown;
        if (done) ++completed;
    }

    // Done after the loop because the count of completed achievements is final only here. With 12
    // completed, the VALUE token becomes 12 and TARGET 49, and the line replaces the progress text
    // set in the loop.
    if (platinum >= 0) {
        CFixedString<64> line(TranslateOr("ACHIEVE_PROGRESS_PLATINUM", "ACHIEVE_PROGRESS_PLATINUM").c_str());
        CFixedString<16> value, target;
        value.Format("%d", i32(completed));
        target.Format("%d", i32(kPlatinumTarget));
        const GameUtils::STextToken tokens[] = {{"VALUE", value.c_str()}, {"TARGET", target.c_str()}};
        GameUtils::ReplaceTextTokens(line, 2, tokens);
        Value element;
        if (vector.GetElement(u32(platinum), &element)) {
            element.SetMember("m_sProgress", Value(line.c_str()));
            vector.SetElement(u32(platinum), element);
        }
    }

    // Also runs when no list could be read, and then reports 0 and 0.
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        const Value args[2] = {Value::UInt(completed), Value::UInt(shown)};
        flash->GetMemberObject().Invoke("setAchievements", nullptr, args, 2);
    }
}

// ---- credits ----

ENGINE_REGISTER_TYPE(CCreditsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CCreditsMenu>, &DeclareNoFields);

CCreditsMenu::CCreditsMenu() {
    EventManager& events = EventManager::Instance();
    // The result is kept so that the destructor undoes only a subscription that was made.
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe("EVENT_CREDITS_FINISHED", EventDelegate(this, &CCreditsMenu::OnCreditsFinished));
}

CCreditsMenu::~CCreditsMenu() {
    // The delegate holds a plain pointer to this menu, so it must be gone before the object is.
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe("EVENT_CREDITS_FINISHED", EventDelegate(this, &CCreditsMenu::OnCreditsFinished));
    ReleaseTouchSlot();
}

void CCreditsMenu::ReleaseTouchSlot() {
    // OnEnter, OnExit and the destructor all come here, in any order and more than once; -1 makes
    // the repeat calls do nothing.
    if (m_iTouchSlot < 0) return;
    if (CTouchRegionRegistry* touches = CTouchRegionRegistry::Get()) touches->Unregister(m_iTouchSlot);
    m_iTouchSlot = -1;
}

void CCreditsMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (m_fInputDelay > 0.0f) {
        m_fInputDelay -= dt;
        if (m_fInputDelay < 0.0f) m_fInputDelay = 0.0f;
    }
}

void CCreditsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    SetAudioState(kAudioStateGroup, kCreditsAudioState);
    if (CGameData* data = CGameData::Get()) data->SetCreditsPlaying(true);

    CEventDataPlayCreditsRequested request;
    request.m_uDurationMs = kCreditsDurationMs;
    Post("EVENT_PLAY_CREDITS_REQUESTED", SEventArg::Payload(&request));

    // A tap anywhere reaches the menus as back while the credits show; the
    // entry goes with the menu, so no later menu takes taps as back.
    ReleaseTouchSlot();
    if (CTouchRegionRegistry* touches = CTouchRegionRegistry::Get())
        m_iTouchSlot = touches->Register(CTouchRegionRegistry::kPressBack, -1, 0, -1, true);

    PostAudioEvent(nullptr, kAudioObject, "EVENT_FE_MENU_CREDITS_ENTERED");
    // Set again on each entry, so that a menu object entered a second time ignores early input as
    // it did the first time.
    m_fInputDelay = kInputDelay;
    Post("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void CCreditsMenu::OnExit(CMenu* toMenu, i32 player) {
    // The steps below undo OnEnter: credits flag, audio state and touch slot. A new lasting change
    // made there needs its counterpart here.
    CMenu::OnExit(toMenu, player);
    PostAudioEvent(nullptr, kAudioObject, "EVENT_FE_MENU_CREDITS_EXITED");
    if (CGameData* data = CGameData::Get()) data->SetCreditsPlaying(false);
    SetAudioState(kAudioStateGroup, kMenuAudioState);
    ReleaseTouchSlot();
}

bool CCreditsMenu::LeaveForMainMenu(bool setTransition) {
    // Null when the menu has no "MainMenu" transition; the caller then learns that no way out was
    // set. The stop event is posted either way.
    SMenuReference* record = setTransition ? FindTransition(HashName("MainMenu")) : nullptr;
    if (record) {
        SetPendingTransition(0, record->name);
        record->push = 0;
        record->type = SMenuReference::kNormal;
    }
    Post("EVENT_STOP_CREDITS_REQUESTED");
    return record != nullptr;
}

void CCreditsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    if (m_fInputDelay > 0.0f) {
        // Input during the delay is swallowed before the base class sees it, so the press that
        // opened the credits cannot also close them.
        input->code = SMenuInput::kNone;
        return;
    }
    // The test for back comes first, so other input never stops the credits. If no transition was
    // found, leaving is false and back stays in the input for the menu stack.
    const bool leaving = input->code == SMenuInput::kBack && LeaveForMainMenu(true);
    CMenu::HandleInput(input, player, touch);
    // The stack would take back as a step down its own path instead of the
    // way to the main menu.
    if (leaving) input->code = SMenuInput::kNone;
}

void CCreditsMenu::OnCreditsFinished(u32, u32, u32, uptr) {
    // Only while the credits show: a transition left on this menu while
    // another one is shown would throw the player out of the next visit.
    const bool shown = owner && owner->GetStack(0).current == this;
    LeaveForMainMenu(shown);
}
