/*
 * Drives the guitar search screen as steps taken from Update. The online and version check comes
 * first and holds back the rest until it has passed. A found guitar or a selected option then sets
 * m_uFound, and Update waits for the player to be online and for the save game to load. After that
 * it either moves to nextMenuName or marks the agreement as pending, which hands control to
 * RunAgreementPhase. Nothing here blocks: a step that cannot finish keeps its state and is tried
 * again on the next update.
 */
#include "ui/frontend/search_for_guitars_menu.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/hash/hash_name.h"
#include "core/service/service_registry.h"
#include "core/thread/thread.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/services/game_language.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "input/ble_discovery.h"
#include "render/fade/screen_fade.h"
#include "ui/frontend/eula_menus.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <atomic>

namespace {

// Nothing here deletes the services, so whoever installs them must keep them alive. Null is a
// valid value and is checked at each use.
std::atomic<ISearchForGuitarsServices*> g_services{nullptr};

constexpr const char* kGuitarFound = "EVENT_IOS_GUITAR_FOUND";


bool EulaAccepted() {
    CGameData* data = CGameData::Get();
    return data && IsEulaAccepted(data->EulaRecord());
}

bool IsPlatformSignedIn() {
    ISearchForGuitarsServices* s = SearchForGuitarsMenus::Get();
    return s && s->IsPlatformSignedIn();
}

bool IsServiceOnline() {
    const IOnlineConnection* c = ServiceRegistry::FindOnlineConnection();
    return c && c->IsOnline();
}

// Not the opposite of IsServiceOnline: a connection may report neither, and callers treat that as
// a third case. A missing connection counts as offline.
bool IsServiceOffline() {
    const IOnlineConnection* c = ServiceRegistry::FindOnlineConnection();
    return !c || c->IsOffline();
}


CDialogRequest* FindDialog(u32 ticket) {
    return ticket && CDialogManager::Exists() ? CDialogManager::Get().FindByTicket(ticket) : nullptr;
}

bool IsAnyDialogShowing() { return CDialogManager::Exists() && CDialogManager::Get().IsAnyDialogActive(); }

// Hands out a ticket instead of the stored pointer, so a later step looks the dialog up again. A
// result of 0 means that nothing was stored, which FindDialog takes as no dialog.
u32 ShowDialog(const CDialogRequest& request) {
    CDialogManager& dialogs = CDialogManager::Get();
    const CDialogRequest* stored = dialogs.ShowDialog(request);
    return stored ? dialogs.GetTicket(stored) : 0;
}

}  // namespace

void SearchForGuitarsMenus::Install(ISearchForGuitarsServices* services) { g_services.store(services); }
ISearchForGuitarsServices* SearchForGuitarsMenus::Get() { return g_services.load(); }

CSearchForGuitarsMenu::CSearchForGuitarsMenu() = default;

CSearchForGuitarsMenu::~CSearchForGuitarsMenu() {
    // A menu destroyed while entered must not hear a queued event.
    Listen(false);
}

CGame* CSearchForGuitarsMenu::Game() {
    return CFrontEndController::CurrentGame();
}

void CSearchForGuitarsMenu::Listen(bool on) {
    EventManager& events = EventManager::Instance();
    // The flag makes repeated calls harmless, so OnExit and the destructor can both switch
    // listening off. It changes only after the event manager was really asked.
    if (on == m_bListening || !events.IsInitialised()) return;
    const EventDelegate handler(this, &CSearchForGuitarsMenu::OnGuitarFound);
    if (on)
        events.SubscribeEx(kGuitarFound, handler, Thread::GetCurrentId());
    else
        events.Unsubscribe(kGuitarFound, handler);
    m_bListening = on;
}

void CSearchForGuitarsMenu::SetupLegend(i32) {}

void CSearchForGuitarsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CGame* game = Game();
    if (game) game->ClearStartupFlag();
    Listen(true);
    BleReconnectGuitars();
    if (CGameData* data = CGameData::Get()) data->ClearSecondPlayerSetup();
    if (game) {
        game->ReleaseInactiveUserControllers();
        game->SetFrontEndTarget(kFrontEndTarget);
    }
    if (CGamePlayers* players = CGamePlayers::Get()) players->ResetAllPlayers();
    CDialogManager::Get().CloseAllDialogsForAllPlayers();
    if (CScreenFade* fade = CScreenFade::GetInstance()) {
        // A fade in any other state is left alone.
        if (fade->IsFinished() || fade->IsFading()) {
            const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            fade->FadeIn(0.3f, black, 0.0f, false);
        }
    }
    CMenu::OnEnter(fromMenu, player);
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
    if (IsGameCenterSignInAllowed()) {
        if (game) game->EnableOnlineAutoConnect();
        // Neither online nor offline restarts the connection. Online with a primary user who has
        // no profile entry or is signed out shuts the service down. Offline leaves things as they
        // are.
        if (!IsServiceOnline() && !IsServiceOffline()) {
            ServiceRegistry::RestartOnlineConnection();
        } else if (IsServiceOnline() && game) {
            const SUserProfileEntry* user = UserProfileRegistry::Get().FindById(game->GetPrimaryUserHandle());
            if (!user || !user->m_bSignedIn) ServiceRegistry::ShutDownOnlineService();
        }
    }
    // Cleared last, so a find reported earlier in this function does not count and each entry
    // waits afresh.
    m_uFound = 0;
}

void CSearchForGuitarsMenu::OnExit(CMenu* toMenu, i32 player) {
    Listen(false);
    CMenu::OnExit(toMenu, player);
}

// Only records the find and, when the service is not online, starts the sign-in prompt; Update
// does the rest. The arguments are not used, which lets OnOptionSelected pass zeros.
void CSearchForGuitarsMenu::OnGuitarFound(u32, u32, u32, uptr) {
    if (!IsServiceOnline() && IsGameCenterSignInAllowed()) {
        // Restarts only a connection that is neither online nor offline; one that is offline is
        // left to the prompt.
        if (!IsServiceOffline()) ServiceRegistry::RestartOnlineConnection();
        m_tSignIn.Start();
    }
    m_uFound = 1;
}

void CSearchForGuitarsMenu::OnOptionSelected(i32, i32) { OnGuitarFound(0, 0, 0, 0); }

void CSearchForGuitarsMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (!IsMenuPlayer(player)) return;
    // The update in which the check passes also returns here, so the steps below begin one update
    // later. A guitar found during the check is not lost, because m_uFound keeps its value.
    if (m_tCheck.state != SOnlineVersionCheck::kPassed) {
        CheckOnlineAndVersion(m_tCheck, player);
        return;
    }
    if (m_uFound == 1 && !m_bAgreementPending) {
        CGame* game = Game();
        // Where Game Center sign-in is not allowed, the platform's sign-in state decides instead.
        const bool online = IsGameCenterSignInAllowed() ? IsServiceOnline() : IsPlatformSignedIn();
        if (online) {
            // The prompt is polled only while offline, yet its dialog holds
            // the stack's transitions: once online it is closed here.
            if (m_tSignIn.GetState() == CSignInPrompt::kPromptShown) m_tSignIn.Poll(player);
            // There are three cases: a loaded save game goes on, one not yet loading is started,
            // and one still loading just waits. In the last two m_uFound stays 1, so the next
            // update comes back here.
            if (game && game->IsSaveGameLoaded()) {
                if (EulaAccepted()) {
                    StartTransition(player, nextMenuName, false);
                    m_uFound = 0;
                } else {
                    // From now on this flag, not m_uFound, keeps the block above from running
                    // again.
                    m_bAgreementPending = true;
                }
            } else if (game && !game->IsSaveGameLoading()) {
                m_tSignIn.Close();
                game->BeginSaveGameLoad();
            }
        } else {
            m_tSignIn.Poll(player);
            // A failed sign-in forgets the find, so the player has to connect a guitar or select
            // again, and that starts a new prompt.
            if (m_tSignIn.GetState() == CSignInPrompt::kFailureShown) m_uFound = 0;
        }
    }
    if (m_bAgreementPending) RunAgreementPhase(player);
}

CMenu* CSearchForGuitarsMenu::FindAgreementMenu() const {
    const CFrontEndController* controller = CFrontEndController::Find();
    // Falls back to the system that owns this menu when there is no controller or it has no menu
    // system.
    const CMenuSystem* system = controller && controller->GetMenuSystem() ? controller->GetMenuSystem() : owner;
    return system ? system->FindMenu(HashName(kAgreementMenu)) : nullptr;
}

// Does nothing when the menu has no transition of that name. Callers get no result;
// RunAgreementPhase keeps its phase and so asks again on the next update.
void CSearchForGuitarsMenu::StartTransition(i32 player, const char* name, bool push) {
    if (!name) return;
    SMenuReference* record = FindTransition(HashName(name));
    if (!record) return;
    // Written into the menu's own record before the transition is made pending, replacing the push
    // value the record had.
    record->push = push ? 1 : 0;
    SetPendingTransition(player, HashName(name));
}

// Takes one step per update. The fallback and downloaded phases do not change the phase, so they
// repeat for as long as the agreement is pending and this menu is updated. Their work must
// therefore bear being done more than once.
void CSearchForGuitarsMenu::RunAgreementPhase(i32 player) {
    CGameData* data = CGameData::Get();
    const bool onboarded = data && COnboardingProgress::IsComplete(data->OnboardingRecord());
    if (onboarded && EulaAccepted()) return;
    const bool signedIn = IsPlatformSignedIn();
    switch (m_uAgreementPhase) {
        case kAgreementStart: {
            // The fetch is tried only when signed in. Being signed out and a fetch that does not
            // start both lead straight to the fallback.
            m_uAgreementPhase = signedIn && m_tAgreement.StartFetch() ? kDownloading : kAgreementFallback;
            break;
        }
        case kDownloading: {
            // Any state other than failed or parsed keeps waiting in this phase.
            const u32 state = m_tAgreement.GetState();
            if (state == CEulaDocument::kFailed)
                m_uAgreementPhase = kAgreementFallback;
            else if (state == CEulaDocument::kParsed)
                m_uAgreementPhase = kDownloaded;
            break;
        }
        case kAgreementFallback: {
            PostEvent("EVENT_SPINNER_HIDE_REQUESTED");
            auto* menu = ObjectAs<CStandaloneEULAMenu>(FindAgreementMenu());
            // Null both when no such menu is registered and when it has another type. There is
            // then nothing to fill in, so the normal next menu is requested.
            if (!menu) {
                StartTransition(player, nextMenuName, false);
                break;
            }
            // Only the version is set here; the text keys stay as the menu has them.
            menu->agreement.version = kFallbackVersion;
            StartTransition(player, kAgreementMenu, true);
            break;
        }
        case kDownloaded: {
            PostEvent("EVENT_SPINNER_HIDE_REQUESTED");
            auto* menu = ObjectAs<CStandaloneEULAMenu>(FindAgreementMenu());
            if (!menu) {
                StartTransition(player, nextMenuName, false);
                break;
            }
            const u32 language = GameUtils::GetGameLanguage();
            menu->agreement.textKey = CEulaDocument::ValueOf(m_tAgreement.FindLanguage(language));
            // Extra text is optional, and without a matching element the menu keeps the key it
            // already had.
            if (const XmlElement* extra =
                    m_tAgreement.FindExtrasLanguage(language, i32(CGameLanguage::GetPlatformKind())))
                menu->agreement.extraTextKey = CEulaDocument::ValueOf(extra);
            menu->agreement.version = m_tAgreement.GetVersion();
            StartTransition(player, kAgreementMenu, true);
            break;
        }
        default:
            break;
    }
}

// Moves check.state by at most one step per call. A signed-out player goes 0, 1, 2 and then 6
// after signing in. A signed-in player whose reason is 10 goes 0, 2, 3 and then 5 once the dialog
// is answered.
void CSearchForGuitarsMenu::CheckOnlineAndVersion(SOnlineVersionCheck& check, i32 player) {
    switch (check.state) {
        case SOnlineVersionCheck::kStart: {
            if (IsPlatformSignedIn()) {
                check.state = SOnlineVersionCheck::kCheckingVersion;
                break;
            }
            check.state = SOnlineVersionCheck::kWaitingForNetwork;
            CDialogRequest r;
            r.panel.Assign("GenericDialog");
            r.title.Assign("STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE");
            r.message.Assign("STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE");
            r.player = u32(player);
            r.port = owner ? owner->GetStack(player).port : 0;
            check.dialog = ShowDialog(r);
            break;
        }
        case SOnlineVersionCheck::kWaitingForNetwork:
            if (!IsPlatformSignedIn()) break;
            // The dialog may already be gone, in which case the lookup gives null and only the
            // state moves on.
            if (CDialogRequest* shown = FindDialog(check.dialog)) CDialogManager::Get().CloseDialog(shown);
            check.dialog = 0;
            check.state = SOnlineVersionCheck::kCheckingVersion;
            break;
        case SOnlineVersionCheck::kCheckingVersion: {
            ISearchForGuitarsServices* s = SearchForGuitarsMenus::Get();
            const u32 reason = s ? s->GetChannelAvailabilityReason() : 0;
            check.state = reason == SOnlineVersionCheck::kReasonUpdateRequired ? SOnlineVersionCheck::kUpdateRequired
                                                                                : SOnlineVersionCheck::kPassed;
            break;
        }
        case SOnlineVersionCheck::kUpdateRequired: {
            // The state stays at kUpdateRequired after the dialog is shown, so without this test
            // each update would ask for another one.
            if (IsAnyDialogShowing()) break;
            CDialogRequest r;
            r.panel.Assign("UpdateRequiredDialog");
            r.title.Assign("STR_DIALOGTITLE_GAME_UPDATE_REQUIRED");
            r.message.Assign("STR_OK_WILL_GOTO_APPSTORE");
            r.AddOptionById(SOnlineVersionCheck::kUpdateOption);
            check.extraText.Assign("STR_GAME_NEW_VERSION_AVAILABLE_UPDATE_REQUIRED_TO_CONTINUE");
            check.secondText.Assign("");
            // The request is given a pointer to the text, so the text lives in the check and not
            // in a local that would end with this call.
            r.record = check.extraText.c_str();
            r.player = u32(player);
            r.port = owner ? owner->GetStack(player).port : 0;
            r.resultCallback = DialogResultFn(this, &CSearchForGuitarsMenu::OpenStorePage);
            check.dialog = ShowDialog(r);
            break;
        }
        default:
            break;
    }
}

void CSearchForGuitarsMenu::OpenStorePage(CDialogRequest*, u32) {
    // No case handles this state and it is not kPassed, so Update keeps stopping at the check.
    m_tCheck.state = SOnlineVersionCheck::kStorePageOpened;
    m_tCheck.dialog = 0;
    if (ISearchForGuitarsServices* s = SearchForGuitarsMenus::Get()) s->OpenStorePage();
}

ENGINE_REGISTER_TYPE(CSearchForGuitarsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CSearchForGuitarsMenu>,
                     &DeclareNoFields);
