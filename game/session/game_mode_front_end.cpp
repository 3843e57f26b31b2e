/*
 * Runs the menus as a game mode through the steps the game-mode states call. Initialise queues the
 * archive batches, IsLoaded waits for them and for the save data, and Start loads movies, adds
 * gameponents, activates the mode and opens the menus. Unloading does its real work in
 * BeginUnload, after which IsUnloaded is polled until saves, asset loader and HUD are quiet.
 * Beside that path, event delegates held from construction to destruction report telemetry
 * sessions and switch a watch on the online service on and off. Most steps announce themselves by
 * event, and listeners can hold the mode busy through the payload.
 */
#include "game/session/game_mode_front_end.h"

#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/game_mode_gameponents.h"
#include "game/services/game_data.h"
#include "game/session/game_clock.h"
#include "platform/display_host.h"
#include "storage/save/save_manager.h"
#include "storage/storage_services.h"

#include <atomic>
#include <chrono>
#include <string>

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).
namespace {
bool EventsReady() { return EventManager::Instance().IsInitialised(); }
IGameModeServices& Services() { return IGameModeServices::Current(); }

// Entering one of these menus starts the service watch; either event of kServiceEnds stops it.
constexpr const char* kServiceMenus[] = {"EVENT_FE_MENU_VIREDAROZAZ_ENTERED",
                                         "EVENT_FE_MENU_DEZUDEDOVUZUBANDSELECT_ENTERED",
                                         "EVENT_FE_MENU_VAZARUDEBANDSELECT_ENTERED", "EVENT_FE_MENU_QUICKPICK_ENTERED"};
constexpr const char* kAssetChannelPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_ASSET_CHANNEL_DATA";
constexpr const char* kServiceEnds[] = {"EVENT_FE_MENU_MAINMENU_ENTERED", "EVENT_USER_SIGNING_OUT"};

// Loading also waits for the save manager's initialisation; unloading passes loadsOnly and waits
// for a pending load alone. Without a save manager nothing is waited for.
bool SaveDataBusy(bool loadsOnly) {
    const SaveManager* save = StorageServices::GetSaveManager();
    if (!save) return false;
    return save->IsLoadPending() || (!loadsOnly && save->IsInitialisationPending());
}

// An archive path as the asset loader takes it: forward slashes only.
CFixedString<260> ArchivePath(const char* path) {
    CFixedString<260> out(path ? path : "");
    std::string s(out.c_str());
    for (char& c : s)
        if (c == '\\') c = '/';
    out.Assign(s.c_str());
    return out;
}

// Returns null when no batch could be made. Without an asset manager the batch is still returned,
// but never submitted.
Pointer<CAssetManager::CBatch> QueueArchive(const char* path) {
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true);
    if (!batch) return Pointer<CAssetManager::CBatch>();
    batch->AddArchive(ArchivePath(path).c_str(), 0, nullptr);
    Pointer<CAssetManager::CBatch> b(batch.Get());
    if (CAssetManager::Exists()) CAssetManager::Get()->SubmitBatch(b);
    return b;
}

// Read once in each mode's constructor, so a factory installed later leaves existing modes as they
// are.
std::atomic<CGameModeFrontEnd::EntryFlowFactory> g_entryFactory{nullptr};

bool ResettingGame() {
    CGame* game = CGame::GetInstance();
    return game && game->IsResetRequested() != 0;
}
}  // namespace

CGameModeFrontEnd::CGameModeFrontEnd() {
    m_attributes.m_name.Assign("FrontEnd");
    // Takes effect only if the event manager is already initialised, because no later step of the
    // mode subscribes again.
    Subscribe(true);
    m_goToChannel.SetContext(2);
    m_goToChannel.SetMode(CQBLIveGoToQBTVDialog::kModeFrontEnd);
    if (EntryFlowFactory make = g_entryFactory.load()) m_pEntry.reset(make());
}

void CGameModeFrontEnd::SetEntryFlowFactory(EntryFlowFactory factory) { g_entryFactory.store(factory); }

CGameModeFrontEnd::~CGameModeFrontEnd() {
    // Dismissing a service-loss dialog after the mode went would call it.
    m_serviceLostDialogs.WithdrawAll();
    // The delegates carry this object's address, so both sets of subscriptions must end before its
    // members go.
    Subscribe(false);
    SetServiceWatch(false);
    m_menuBatch.Reset();
    m_pEntry.reset();
}

void CGameModeFrontEnd::Subscribe(bool on) {
    // A repeated call changes nothing. While events are not ready the flag keeps its value, so it
    // goes on matching what is really subscribed.
    if (on == m_bSubscribed || !EventsReady()) return;
    EventManager& e = EventManager::Instance();
    auto apply = [&](const char* name, void (CGameModeFrontEnd::*fn)(u32, u32, u32, uptr)) {
        // Built the same way for both directions, so that unsubscribing names the same object and
        // method as subscribing did.
        const EventDelegate d(this, fn);
        if (on)
            e.Subscribe(name, d);
        else
            e.Unsubscribe(name, d);
    };
    apply("EVENT_SAVEGAME_LOADED", &CGameModeFrontEnd::OnSaveGameLoaded);
    apply("EVENT_SAVEGAME_UNLOADED", &CGameModeFrontEnd::OnSaveGameUnloaded);
    apply("EVENT_DELAYED_FE_SHUTDOWN", &CGameModeFrontEnd::OnDelayedShutdown);
    for (const char* n : kServiceMenus) apply(n, &CGameModeFrontEnd::OnServiceMenuEntered);
    for (const char* n : kServiceEnds) apply(n, &CGameModeFrontEnd::OnServiceWatchEnded);
    m_bSubscribed = on;
}

void CGameModeFrontEnd::PostModeEvent(const char* name, CEventDataGameMode* payload) {
    if (!EventsReady()) return;
    // The local payload dies when this returns. An event whose listeners go on using the payload
    // afterwards needs one that lives longer, as BeginUnload passes.
    CEventDataGameMode local;
    CEventDataGameMode& e = payload ? *payload : local;
    // Listeners hold the mode busy through the flag while they prepare.
    e.m_pGameModeData = &m_uBusy;
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e));
}

void CGameModeFrontEnd::Initialise() {
    PostModeEvent("EVENT_FE_LOADING");
    CGameModeQB::Initialise();
    CGameConfig* config = GameConfig::Get();
    CGame* game = CGame::GetInstance();
    // A missing config counts as not using the local SWF, so the archive is queued; without a game
    // there is no path to ask for and slot 0 stays as it was.
    if (!(config && config->UseLocalFrontEndSWF) && game) m_batches[0] = QueueArchive(game->GetFlashArchivePath(1));
    // The game's own test: 0 and 1 read the XML from archives, any other
    // value reads it loose.
    const i32 fromFar = config ? config->LoadXMLFromFAR : 0;
    if (fromFar == 0 || fromFar == 1) {
        m_menuBatch.Reset();
        m_batches[1] = QueueArchive(kMenuArchive);
        // A second reference on purpose: CommonActivate resets m_batches[1] once the mode is
        // active, and this one keeps the menu batch referenced until BeginUnload.
        m_menuBatch = m_batches[1];
    }
}

u32 CGameModeFrontEnd::IsLoaded() {
    if (SaveDataBusy(false)) return 0;
    return CGameModeQB::IsLoaded();
}

void CGameModeFrontEnd::OnLoadComplete() {
    if (EventsReady()) EventManager::Instance().Post(CEventName("EVENT_FE_LOADED"), EventArgNone);
}

void CGameModeFrontEnd::Start() {
    CGame* game = CGame::GetInstance();
    IGameUI* ui = game ? game->GetGameUI() : nullptr;
    for (const char* movie : {"Onboarding", "FrontEnd"})
        if (ui && !Services().IsMovieLoaded(movie)) ui->LoadMovie(movie);
    // Gameponents and their links must be in place before CommonActivate, which activates the
    // mode.
    CreateGameponents();
    if (EventsReady()) EventManager::Instance().Post(CEventName("EVENT_FE_ENTERED"), EventArgNone);
    CommonActivate();
    // After a game reset the session is opened here with action 0, the same action a loaded save
    // game sends. It answers the action 1 sent through the delayed shutdown event when the
    // previous front end unloaded for the reset.
    if (game && game->TakeResetting()) {
        SetTelemetrySession(0);
        Services().StartOnboardingTelemetry(game->GetPrimaryUser());
    }
    Services().OpenFrontEndMenus();
    if (IGameDialogQueue* q = IGameDialogQueue::Get()) {
        q->ClosePlayerNonErrorDialogs(0);
        q->CloseAllDialogs(1);
    }
}

void CGameModeFrontEnd::Update(f32 step) {
    CGameModeQB::Update(step);
    if (m_pEntry) m_pEntry->Update(step);
    m_goToChannel.Update(step);
}

void CGameModeFrontEnd::CreateGameponents() {
    // The radio: no set-list name, kind 2, flag clear.
    AddGameponent(new CGameponentRadio(SRadioRecord{}));
    const i64 nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    AddGameponent(new CGameponentAsynchronousDateTime(nowMs));
    // An external display wins over the device kind: a tablet driving one gets 1055, not 1053. A
    // shell without the idiom hook falls through to the phone's 1054.
    u32 credits = kCreditsPhone;
    if (DisplayHost::IsExternalDisplayActive())
        credits = kCreditsExternal;
    else if (Platform::GetShell().getUserInterfaceIdiom && Platform::GetShell().getUserInterfaceIdiom() == 1)
        credits = kCreditsTablet;
    auto* provider = new CGameponentCreditsAssetTimelineProvider(i32(credits));
    // AddGameponent destroys a gameponent it refuses, so the pointer may be used below only when
    // this is true.
    const bool providerAdded = AddGameponent(provider);
    // The timeline by its add operation: on the "Default" heap whatever heap
    // is current.
    auto* timeline = GameModeGameponents::AddGameponent<CGameponentAssetTimeline>(*this);
    const bool timelineAdded = timeline != nullptr;
    // It reads the game data's scheduled-content overrides; without game
    // data it has none.
    if (timeline) {
        CGameData* data = CGameData::Get();
        CPersistentGameData* persistent = data ? data->GetGameDataBlock() : nullptr;
        // The gameponent does not own this record; the persistent game data has to outlive its
        // use.
        timeline->SetModeContext(persistent ? &persistent->GetScheduledContentOverrides() : nullptr);
    }
    CGameponentSet* set = GetGameponentSet();
    if (!set) return;
    CEventListenerGroup& group = set->GetListenerGroup();
    // Links write to fields inside the gameponents, hence the checks that each was really added.
    // The date-time feeds both the credits provider and the timeline, the asset channel only the
    // timeline.
    if (providerAdded) Gameponent::LinkData(kDateTimePublishName, &provider->m_dateTime, group);
    if (timelineAdded) {
        Gameponent::LinkData(kDateTimePublishName, &timeline->m_DateTimeInput, group);
        Gameponent::LinkData(kAssetChannelPublishName, &timeline->m_AssetChannelInput, group);
    }
}

void CGameModeFrontEnd::Stop() {
    // Posted before the base stops, so listeners hear of the exit while the mode is still active.
    if (EventsReady()) EventManager::Instance().Post(CEventName("EVENT_FE_EXITED"), EventArgNone);
    CGameModeQB::Stop();
}

// The shutdown runs on entering the unload, so that what it lets go of is
// waited for before the mode counts as unloaded.
void CGameModeFrontEnd::BeginUnload() {
    m_menuBatch.Reset();
    // The mode's own payload is passed because listeners count outstanding unloads on it after
    // this call has returned, and IsIdle depends on that count.
    PostModeEvent("EVENT_FE_UNLOADING", &UnloadPayload());
    Shutdown();
}

// Polled until it answers 1. During a game reset the first quiet poll also posts the delayed
// shutdown, which closes the telemetry session; the flag keeps later polls from posting it again.
// The answer does not depend on that event.
u32 CGameModeFrontEnd::IsUnloaded() {
    const bool loadPending = SaveDataBusy(true);
    const bool idle = IsIdle() && Services().IsHUDIdle();
    if (ResettingGame() && !loadPending && idle && !m_bDelayedShutdownPosted && EventsReady()) {
        m_bDelayedShutdownPosted = true;
        EventManager::Instance().Post(CEventName("EVENT_DELAYED_FE_SHUTDOWN"), EventArgNone);
    }
    return !loadPending && idle ? 1u : 0u;
}

void CGameModeFrontEnd::OnUnloadComplete() {
    // CGameModeBase's version would run Shutdown, which BeginUnload has already done, so only the
    // event is posted here.
    if (EventsReady()) EventManager::Instance().Post(CEventName("EVENT_FE_UNLOADED"), EventArgNone);
}

// ---- telemetry ----

void CGameModeFrontEnd::SetTelemetrySession(i32 action) {
    // Action 0 goes out when a save game is loaded or after a reset, action 1 when the save is
    // unloaded or the front end shuts down.
    if (!EventsReady()) return;
    CEventDataSession e;
    e.m_iSessionID = action;
    e.m_tSessionName.Set("SESSION_FRONTEND");
    e.m_tContextName.Set("");
    EventManager::Instance().Post(CEventName("EVENT_SESSION_SET"), SEventArg::Payload(&e));
}

void CGameModeFrontEnd::OnSaveGameLoaded(u32, u32, u32, uptr) { SetTelemetrySession(0); }
void CGameModeFrontEnd::OnSaveGameUnloaded(u32, u32, u32, uptr) { SetTelemetrySession(1); }
void CGameModeFrontEnd::OnDelayedShutdown(u32, u32, u32, uptr) { SetTelemetrySession(1); }

// ---- service watch ----

void CGameModeFrontEnd::SetServiceWatch(bool on) {
    // Moving from one watched menu to another asks for the watch again; this test keeps it to a
    // single subscription, so one loss shows one dialog.
    if ((m_uServiceWatch != 0) == on || !EventsReady()) return;
    const EventDelegate d(this, &CGameModeFrontEnd::OnServiceLost);
    if (on)
        EventManager::Instance().Subscribe("EVENT_CORVENT_DISCONNECTED", d);
    else
        EventManager::Instance().Unsubscribe("EVENT_CORVENT_DISCONNECTED", d);
    m_uServiceWatch = on ? 1 : 0;
}

void CGameModeFrontEnd::OnServiceMenuEntered(u32, u32, u32, uptr) { SetServiceWatch(true); }
void CGameModeFrontEnd::OnServiceWatchEnded(u32, u32, u32, uptr) { SetServiceWatch(false); }

void CGameModeFrontEnd::OnServiceLost(u32, u32, u32, uptr) {
    IGameDialogQueue* q = IGameDialogQueue::Get();
    if (!q) return;
    IGameModeServices& s = Services();
    SSessionDialog d;
    d.owner = 0;
    d.AddOption(1);
    d.defaultOption = 1;
    // The sign-in text appears only when signing in is allowed and the primary profile is signed
    // out; otherwise the player is told the connection was lost.
    if (!s.IsGameCenterSignInAllowed() || s.IsPrimaryProfileSignedIn()) {
        d.title.Assign("STR_LOST_CONNECTION");
        d.message.Assign("STR_QBLIVE_SERVICE_LOST");
    } else {
        d.title.Assign("STR_SIGNED_OUT");
        d.message.Assign("STR_PLEASE_SIGN_INTO_GAME_CENTER");
    }
    d.callback = GameDialogAnswer(this, &CGameModeFrontEnd::OnServiceLostDialogEvent);
    SSessionDialog head;
    u32 handle = 0;
    // Goes one above the dialog at the head: over a head of priority 102 this one gets 103. With
    // no head the default priority stands.
    if (q->GetHead(0, head, handle)) d.priority = head.priority + 1;
    // The handle is kept so that the destructor can withdraw a dialog whose callback still points
    // at this mode.
    m_serviceLostDialogs.Add(q->Show(d));
}

void CGameModeFrontEnd::OnServiceLostDialogEvent(const SSessionDialog&, u32 code) {
    // Code 8 is the dialog manager's other way of choosing.
    if (code != 1 && code != 5 && code != 8) return;
    if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->CloseAllDialogsForAllPlayers();
    // Skipped when the main menu is already current, so that it is not entered again.
    if (!Services().IsMainMenuCurrent()) Services().GoToMainMenu();
}
