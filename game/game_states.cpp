// The game object's frame, its top-level states, the game-mode records and
// their states, the boot loading, the reset and the shutdown.
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/resource/resource_registry.h"
#include "core/service/service_registry.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/time/ticks.h"
#include "game/rules/send_distribution.h"
#include "game/config/config_file.h"
#include "game/config/game_type_requirements.h"
#include "game/config/setlists.h"
#include "game/services/config_download.h"
#include "game/services/festival_access.h"
#include "game/services/game_telemetry_builders.h"
#include "game/config/game_config.h"
#include "game/config/hud_settings_config.h"
#include "game/config/online_service_config.h"
#include "game/config/score_config.h"
#include "game/config/track_listing.h"
#include "core/device/device.h"
#include "game/game.h"
#include "game/rules/hud_access.h"
#include "game/rules/inventory.h"
#include "game/services/stream_cache_policy.h"
#include "game/game_render.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/front/in_game_panels.h"
#include "game/front/channel_panels_host.h"
#include "game/front/player_card_data.h"
#include "game/front/player_setup.h"
#include "game/track/song_video.h"
#include "video/media_player.h"
#include "input/ble_discovery.h"
#include "storage/save/save_manager.h"
#include "storage/storage_services.h"
#include "game/services/game_data.h"
#include "game/services/game_features.h"
#include "game/services/game_transitions.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_mode_front_end.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/payload/content_data.h"
#include "game/stage/stage_game_mode.h"
#include "game/setlist/setlist_populator.h"
#include "render/fade/screen_fade.h"
#include "render/pass/frame_pass.h"
#include "render/layer/render_layer.h"
#include "render/particle/particle_manager.h"
#include "render/scene/scene_layer.h"
#include "render/system/render_system.h"
#include "video/video_lod.h"

#include <cfloat>
#include <cstring>

namespace {
// The host is asked afresh on each call and nothing is cached here. Callers must test the result,
// because it is null both without a host and when the host has no manager to give.
IFlashManager* Flash() {
    IGameHost* host = GameHost::Get();
    return host ? host->GetFlashManager() : nullptr;
}
IDialogManager* Dialogs() {
    IGameHost* host = GameHost::Get();
    return host ? host->GetDialogManager() : nullptr;
}
IHUDSystem* Hud() {
    IGameHost* host = GameHost::Get();
    return host ? host->GetHUDSystem() : nullptr;
}
// An event posted before the event manager is initialised is dropped, not queued, so nothing here
// may count on it arriving later.
void Post(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}
CGameConfig* Config() { return GameConfig::Get(); }
// Gives back a counted pointer, so the layer stays alive while the caller submits it. The pointer
// is empty when there is no frame pass, no layer manager or no layer of that name.
Pointer<CRenderLayer> FindLayer(const char* name) {
    CFramePass* pass = CFramePass::Get();
    CRenderLayerManager* layers = pass ? pass->GetLayerManager() : nullptr;
    return layers ? layers->FindLayer(name) : Pointer<CRenderLayer>();
}
// Without a configuration the boot goes to the front end; with one, a BootToFEM of 0 turns that
// off.
bool BootToFEM() {
    CGameConfig* c = Config();
    return !c || c->BootToFEM != 0;
}

// The six game-mode states, known to the stacks by these texts.
const char* const kStateNames[CGame::kStatesPerMode] = {
    "GAMEMODESTATE_WAITFORLOAD", "GAMEMODESTATE_LOAD",   "GAMEMODESTATE_PLAY",
    "GAMEMODESTATE_PAUSE",       "GAMEMODESTATE_UNLOAD", "GAMEMODESTATE_DESTROY"};
// These values index kStateNames, and CreateGameModeStates fills its array in the same order. All
// three must change together: AddGameMode registers states[i] under kStateNames[i], so a swapped
// pair would run one state under the other's name.
enum { WAITFORLOAD, LOAD, PLAY, PAUSE, UNLOAD, DESTROY };

// Compares the text, not the pointer, so a name from elsewhere still matches. A null name matches
// no state.
bool Is(const char* name, u32 id) { return name && std::strcmp(name, kStateNames[id]) == 0; }

// Common base of the six states. The pointers are borrowed: the mode's record owns the mode, the
// stack and the states, and RemoveGameMode frees them together.
class CGameModeState : public CStackState {
public:
    CGameModeState(CGame* game, CGameModeBase* mode, CStateStack* stack) : m_pGame(game), m_pMode(mode), m_pStack(stack) {}

protected:
    // Swaps the top state instead of pushing, so a mode moves from one state to the next without
    // piling them up. The calling Update carries on after this line, hence the early return where
    // more code follows.
    void Request(u32 id) { m_pStack->Request(CStateStack::REQ_REPLACE_TOP, kStateNames[id], nullptr, m_pStack->GetTime()); }
    bool Flagged() const { return m_pGame->IsGameModeFlaggedForDestroy(m_pMode); }
    CGame* m_pGame;
    CGameModeBase* m_pMode;
    CStateStack* m_pStack;
};

// Holds a new mode back while any mode, itself included, is loading, unloading or flagged for
// destruction. Entering the front end relies on this: the old modes are flagged, the new one is
// added in the same call, and it starts to load once they have been removed.
class GameModeState_WaitForLoad final : public CGameModeState {
public:
    using CGameModeState::CGameModeState;
    // A mode flagged before it began to load has nothing to unload, so it goes straight to DESTROY
    // and skips the LOAD and UNLOAD states.
    void Update(f32) override {
        if (Flagged()) {
            Request(DESTROY);
            return;
        }
        for (u32 i = 0; i < m_pGame->GetGameModeCount(); ++i) {
            const char* top = m_pGame->GetGameModeState(i);
            if (Is(top, LOAD) || Is(top, UNLOAD) || m_pGame->IsGameModeFlaggedForDestroy(m_pGame->GetGameMode(i))) return;
        }
        Request(LOAD);
    }
};

class GameModeState_Load final : public CGameModeState {
public:
    GameModeState_Load(CGame* game, CGameModeBase* mode, CStateStack* stack, void* context)
        : CGameModeState(game, mode, stack), m_pContext(context) {}
    // The busy byte raised here comes down in Update when the load completes. Meanwhile it makes
    // UpdateReset and UpdateInactive wait. The session context is set before BeginLoad so that the
    // mode has it from the first step of its load.
    void OnEnter(const char*) override {
        m_pGame->BusyByte(0) = 1;
        m_pMode->SetSessionContext(m_pContext);
        m_pMode->BeginLoad();
        m_pMode->OnLoadStarted();
        Post("EVENT_GAMEMODE_STATE_LOAD_ENTERED");
    }
    // A load is never cut short: a mode flagged meanwhile still runs until IsLoaded returns 1, and
    // is then sent to UNLOAD without ever having been started. Values other than 1 mean another
    // round next frame.
    void Update(f32) override {
        m_pMode->UpdateLoad();
        if (m_pMode->IsLoaded() != 1) return;
        m_pMode->OnLoadComplete();
        m_pGame->BusyByte(0) = 0;
        Request(Flagged() ? UNLOAD : PLAY);
    }

private:
    void* m_pContext;
};

class GameModeState_Play final : public CGameModeState {
public:
    using CGameModeState::CGameModeState;
    // The previous state decides what entering means: from LOAD the mode starts for the first
    // time, from PAUSE it resumes. Another previous state would do neither and just post the
    // event.
    void OnEnter(const char* previous) override {
        if (Is(previous, LOAD))
            m_pMode->Start();
        else if (Is(previous, PAUSE))
            m_pMode->Resume();
        Post("EVENT_GAMEMODE_STATE_PLAY_ENTERED");
    }
    // The destroy flag is tested first, so a flagged mode gets no further update even when it is
    // on top. A mode that another one now covers pauses itself here, which is why adding a mode
    // needs no call to the one below.
    void Update(f32 step) override {
        if (Flagged())
            Request(UNLOAD);
        else if (m_pGame->IsTopGameMode(m_pMode))
            m_pMode->Update(step);
        else
            Request(PAUSE);
    }
    // Leaving for PAUSE must not stop the mode, since it may resume. Stop belongs to the way into
    // UNLOAD, and the matching test in the pause state covers a mode that is destroyed while
    // paused.
    void OnExit(const char* next) override {
        Post("EVENT_GAMEMODE_STATE_PLAY_EXITED");
        if (Is(next, UNLOAD)) m_pMode->Stop();
    }
};

class GameModeState_Pause final : public CGameModeState {
public:
    using CGameModeState::CGameModeState;
    void OnEnter(const char* previous) override {
        if (Is(previous, PLAY)) m_pMode->Pause();
        Post("EVENT_GAMEMODE_STATE_PAUSE_ENTERED");
    }
    // A flagged paused mode goes directly to UNLOAD and is not resumed first. Otherwise it stays
    // here until the modes above it are gone and it is on top again.
    void Update(f32) override {
        if (Flagged())
            Request(UNLOAD);
        else if (m_pGame->IsTopGameMode(m_pMode))
            Request(PLAY);
    }
    void OnExit(const char* next) override {
        if (Is(next, UNLOAD)) m_pMode->Stop();
        Post("EVENT_GAMEMODE_STATE_PAUSE_EXITED");
    }
};

class GameModeState_Unload final : public CGameModeState {
public:
    using CGameModeState::CGameModeState;
    void OnEnter(const char*) override {
        m_pMode->BeginUnload();
        Post("EVENT_GAMEMODE_STATE_UNLOAD_ENTERED");
    }
    // Unloading is polled like loading: UpdateUnload runs each frame until IsUnloaded returns 1,
    // and OnUnloadComplete then has its turn before the mode is handed on for removal.
    void Update(f32) override {
        m_pMode->UpdateUnload();
        if (m_pMode->IsUnloaded() == 1) {
            m_pMode->OnUnloadComplete();
            Request(DESTROY);
        }
    }
};

// Does nothing itself. Its name on top of the stack is the signal on which UpdateGameModes calls
// RemoveGameMode, so the mode is deleted outside its own states' code.
class GameModeState_Destroy final : public CGameModeState {
public:
    using CGameModeState::CGameModeState;
};
}  // namespace

// ---- game modes ----

void CGame::AddGameMode(CGameModeBase* mode) {
    if (!mode) return;
    // A full list is refused before anything is built for the mode, which
    // is the game's to delete like any mode it is given.
    if (m_uGameModeCount >= kMaxGameModes) {
        Log::Print(1, "Game", "Game mode not added: %u are running\n", kMaxGameModes);
        delete mode;
        return;
    }
    // The record is filled completely before the count goes up, so loops over the modes never meet
    // one without its stack or states. It starts from a fresh SGameModeRecord, which leaves
    // nothing of an earlier mode in the slot.
    SGameModeRecord& r = m_aModes[m_uGameModeCount];
    r = SGameModeRecord();
    r.mode = mode;
    r.stack = new CStateStack();
    CreateGameModeStates(mode, r.stack, r.states);
    r.stateCount = kStatesPerMode;
    for (u32 i = 0; i < kStatesPerMode; ++i) r.stack->Register(kStateNames[i], r.states[i]);
    ++m_uGameModeCount;
}

void CGame::CreateGameModeStates(CGameModeBase* mode, CStateStack* stack, CStackState* (&states)[kStatesPerMode]) {
    states[0] = new GameModeState_WaitForLoad(this, mode, stack);
    // The load state receives the address of the game's own session data and passes it to the mode
    // on entry. The game keeps ownership, and the session must outlive the mode.
    states[1] = new GameModeState_Load(this, mode, stack, &m_session);
    states[2] = new GameModeState_Play(this, mode, stack);
    states[3] = new GameModeState_Pause(this, mode, stack);
    states[4] = new GameModeState_Unload(this, mode, stack);
    states[5] = new GameModeState_Destroy(this, mode, stack);
}

// Raises a flag and deletes nothing; the mode leaves through its states. UpdateReset calls this
// every frame, so the modes go from the top down: once the third is removed, the next call flags
// the second before its next update, and it unloads from PAUSE without resuming.
void CGame::DestroyTopGameMode() {
    if (m_uGameModeCount) m_aModes[m_uGameModeCount - 1].destroy = 1;
}

// Callers here pass 1, which spares the mode at index 0. With three modes running, those at 1 and
// 2 are flagged. A start at or past the count flags nothing.
void CGame::FlagGameModesForDestroy(u32 from) {
    for (u32 i = from; i < m_uGameModeCount; ++i) m_aModes[i].destroy = 1;
}

void CGame::RemoveGameMode(u32 index) {
    if (index >= m_uGameModeCount) return;
    // The states on the stack are told of their exit from the top down while the mode still
    // exists. This reference names a slot, not a mode: after the records below have moved down it
    // would refer to the next mode.
    SGameModeRecord& r = m_aModes[index];
    for (u32 i = r.stack->GetDepth(); i-- > 0;)
        if (CStackState* s = r.stack->GetState(i)) s->OnExit(kInvalidStateName);
    r.stack->Clear();
    delete r.stack;
    for (u32 i = 0; i < r.stateCount; ++i) delete r.states[i];
    delete r.mode;
    // The copies carry raw pointers, so the last slot is cleared afterwards or two records would
    // own the same mode. Removing index 1 of 3 moves record 2 into slot 1, lowers the count to 2
    // and empties slot 2.
    for (u32 i = index + 1; i < m_uGameModeCount; ++i) m_aModes[i - 1] = m_aModes[i];
    --m_uGameModeCount;
    m_aModes[m_uGameModeCount] = SGameModeRecord();
}

bool CGame::IsTopGameMode(const CGameModeBase* mode) const {
    return m_uGameModeCount && m_aModes[m_uGameModeCount - 1].mode == mode;
}

// A mode that is not in the list counts as not flagged.
bool CGame::IsGameModeFlaggedForDestroy(const CGameModeBase* mode) const {
    for (u32 i = 0; i < m_uGameModeCount; ++i)
        if (m_aModes[i].mode == mode) return m_aModes[i].destroy != 0;
    return false;
}

u32 CGame::QueryTopGameMode() const {
    return m_uGameModeCount ? m_aModes[m_uGameModeCount - 1].mode->QueryValue() : 0;
}

const char* CGame::GetGameModeState(u32 index) const {
    return index < m_uGameModeCount ? m_aModes[index].stack->GetTopName() : kInvalidStateName;
}

// Each mode's stack is updated before, between and after its states' two passes. The later calls
// pass 0 so that the step is counted once, and they give the stack a turn after the states have
// made their requests. The states run from the top of the stack down, by index, with the depth
// read after the stack's own update.
void CGame::UpdateGameModes(f32 step) {
    for (u32 i = 0; i < m_uGameModeCount;) {
        CStateStack* stack = m_aModes[i].stack;
        stack->Update(step);
        for (u32 s = stack->GetDepth(); s-- > 0;)
            if (CStackState* st = stack->GetState(s)) st->Update(step);
        stack->Update(0.0f);
        for (u32 s = stack->GetDepth(); s-- > 0;)
            if (CStackState* st = stack->GetState(s)) st->LateUpdate(step);
        stack->Update(0.0f);
        // After a removal the next record has moved into this slot, so the index stays; stepping
        // on would skip that mode for a frame.
        if (Is(stack->GetTopName(), DESTROY))
            RemoveGameMode(i);
        else
            ++i;
    }
}

// ---- frame ----

u32 CGame::Update(f32 step) {
    // A requested reset replaces the normal frame. UpdateReset still runs the services and layers
    // itself while modes or saves are busy, because those need frames to finish.
    if (m_uResetRequested) return UpdateReset(step);
    UpdateServices(step);
    SubmitRenderLayers();
    return 1;
}

void CGame::UpdateServices(f32 step) {
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    if (!m_pMarketing && hooks) m_pMarketing = hooks->CreateMarketingMessagesIfOnline();
    // Return to start waits until the front end can be left.
    if (m_uReturnToStart && m_iGameState == STATE_FRONT_END) {
        // The reset is requested here but not carried out: the rest of this frame's services still
        // run, and Update turns to UpdateReset on its next call. Clearing m_uReturnToStart keeps
        // the request from being made a second time.
        RequestReset(6);
        m_uHighwayEntered = m_uHighwayCompanion = 0;
        SetMainMenuFirstBoot(1);
        // With its arguments: they belong to the target that is cleared.
        SetFrontEndTarget(0);
        if (hooks) hooks->SetCanChangeScreen(false);
        m_uReturnToStart = 0;
    }
    if (m_pPlayerSetup) {
        m_pPlayerSetup->UpdatePorts();
        m_uControllerField = m_pPlayerSetup->GetControllerField();
    }
    if (m_pMediaPlayer) {
        // The tracks' loading threads queue and prepare videos in the same
        // manager under this lock.
        CScopedLock g(TrackVideo::SessionLock());
        m_pMediaPlayer->Update(step);
    }
    // The in-song awards follow only an active game-data block.
    if (m_pGameData)
        if (CPersistentGameData* block = m_pGameData->GetGameDataBlock(); block && block->IsActive())
            if (IInSongAchievements* inSong = block->GetInSongAchievements()) inSong->Update(step);
    if (hooks) hooks->UpdateAchievements();
    if (m_r->particles) m_r->particles->Submit(step);
    if (IFlashManager* flash = Flash()) flash->Update(step);
    // A cache download waiting for room runs the eviction script here.
    if (m_pCachePolicy) m_pCachePolicy->PumpScript();
    // Runs before StepGameState, so a state entered here gets its first step in the same frame. A
    // target set during that step is normally taken up here a frame later.
    UpdateGameState();
    if (m_pGameData)
        if (IAwardsManager* awards = m_pGameData->GetAwardsManager()) awards->Update();

    // The rate is measured with the tick clock and not with the step passed in. It is renewed
    // after at least 0.2 s: 12 frames in 0.2 s give 60. Between renewals m_fFramesPerSecond keeps
    // its last value.
    ++m_uFrameCount;
    const u64 now = Time::GetTicks();
    m_dAccumulated += f64(now - m_uLastTick) / f64(Time::GetTicksPerSecond());
    m_uLastTick = now;
    if (m_dAccumulated >= 0.2) {
        m_fFramesPerSecond = f32(f64(m_uFrameCount) / m_dAccumulated);
        m_uFrameCount = 0;
        m_dAccumulated = 0.0;
    }

    // Video level limit: the low and mid tiers hold video to level 1; a
    // killed high-quality video service holds it at least to its level.
    if (hooks) hooks->DeriveUserBucket();
    // The larger number wins, so a killed level can raise the tier's limit but not lower it. On a
    // tier below 3 the limit is 1, and a killed level of 0 leaves it there; on a higher tier it
    // starts at -1, and the same 0 becomes the limit.
    i32 limit = Device::GetTier() < 3 ? 1 : -1;
    if (hooks && !hooks->IsServiceAvailable(2)) {
        const i32 killed = hooks->GetKilledVideoLevel();
        if (killed > limit) limit = killed;
    }
    if (CVideoLod* lod = CVideoLod::Find()) lod->SetLimit(limit);
    if (hooks) {
        hooks->SetEventLogDisabled(!hooks->IsServiceAvailable(1));
        hooks->AdvanceFriendsRefresh(step);
    }
    // The registry's features and services, then the distribution settings
    // that read them; then the channel's store front and shop and the
    // progression stores.
    if (m_pFeatures && m_pFeatures->GetRegistry()) m_pFeatures->GetRegistry()->Update(step);
    if (m_pSendDistributor) m_pSendDistributor->Update(step);
    if (m_pMarketing) m_pMarketing->Update();
    if (hooks) {
        hooks->UpdateStoreFront(step);
        hooks->UpdateMarketplace(step);
    }
    UpdateProgressionStores(step);
    // After the frame rate and the services: the play statistics read this
    // frame's rate and the game modes see this frame's services.
    StepGameState(step);

    // Save system: the loader is asked only while the save manager is idle;
    // one that never answers is given up after a while.
    SaveManager* saves = StorageServices::GetSaveManager();
    if (m_pSaveLoader) m_pSaveLoader->Tick();
    if (m_uSaveLoadPending) {
        // While the save manager is in state 1 the loader is not polled and the answer counts as
        // 1, still waiting. The wait time grows all the same, so the timeout also ends a load held
        // up by a busy manager. Without a loader the answer is 0, a finished load.
        const bool idle = !saves || saves->GetState() != 1;
        const u32 r = !idle ? 1u : m_pSaveLoader ? m_pSaveLoader->Poll() : 0u;
        m_fSaveLoadWait += step;
        // Poll answers 0 for done, 2 for ended without a save game, and anything else for still
        // loading. The branches that give up turn m_uBootSaveLoad from 1 to 2, which lets
        // UpdateBootLoading go on without a save. The pending unload must be tested before the
        // plain success, or the unwanted save would be announced.
        if (r == 0 && m_uPendingUnload) {
            // A return to start came while it loaded: the save game it
            // unloads is never announced as loaded.
            m_uSaveLoadPending = 0;
            m_uPendingUnload = 0;
            if (m_pSaveLoader) m_pSaveLoader->Reset();
            if (m_uBootSaveLoad == 1) m_uBootSaveLoad = 2;
        } else if (r == 0) {
            m_uSaveLoadPending = 0;
            OnSaveGameLoaded();
        } else if (r == 2) {
            m_uSaveLoadPending = 0;
            m_uPendingUnload = 0;
            if (m_uBootSaveLoad == 1) m_uBootSaveLoad = 2;
        } else if (m_fSaveLoadWait >= kSaveLoadTimeout) {
            Log::Print(1, "Game", "The save game did not load in %.0f s: going on without it\n", kSaveLoadTimeout);
            m_uSaveLoadPending = 0;
            m_uPendingUnload = 0;
            if (m_pSaveLoader) m_pSaveLoader->Reset();
            if (m_uBootSaveLoad == 1) m_uBootSaveLoad = 2;
        }
    }
    // The engine's save manager (its update runs with the storage services).
    m_aBusy[1] = saves && saves->GetState() == 1 ? 1 : 0;
    // The indicator is left alone during both splash states. Without a transitions object just bit
    // 0 follows the save manager, and the other reason bits keep their values.
    if (m_iGameState != STATE_SPLASH_END && m_iGameState != STATE_SPLASH) {
        // One word of reasons: the transitions' indicator shows while any is set.
        if (m_pTransitions) {
            m_pTransitions->UpdateSaveIndicator(m_aBusy[1] != 0);
            m_uSaveIndicator = m_pTransitions->GetSaveIndicatorReasons();
        } else {
            m_uSaveIndicator = (m_uSaveIndicator & ~1u) | m_aBusy[1];
        }
    }

    // The request may have been made earlier in this same call, or this may be a frame of the
    // reset's own drain. In both cases the panels and menus get no update, as the game UI is about
    // to be deleted.
    if (!m_uResetRequested) {
        m_tServices.UpdateTimedNotices(step);
        if (m_pPanels) m_pPanels->Update(step);
        if (m_pPlayerCards) m_pPlayerCards->Update(step);
        if (IChannelPanelsOwner* panels = ChannelPanels::Get()) panels->Update(step);
        if (m_pGameUI) m_pGameUI->Update(step);
        if (IFrontEndHost* frontEnd = GameHost::GetFrontEnd()) frontEnd->Update(step);
    }
    if (IFlashManager* flash = Flash(); flash && flash->IsRendererReady()) m_tServices.UpdateFrontEndServices(step);
    if (CScreenFade* fade = CScreenFade::GetInstance()) fade->Tick(step);
    if (m_pGameData) m_pGameData->GetParameters().Update();
    if (m_pTelemetryBuilders) m_pTelemetryBuilders->Update(step);
    if (m_pConfigDownloads) m_pConfigDownloads->Update(step);
    // Rich presence of the signed-in users.
    if (m_pTransitions && !m_users.empty()) {
        // Room for 15 users; further ones are left out without a message. The arguments are
        // likewise cut at RichPresence::kMaxArgs, so the loops stay inside both arrays whatever
        // the size of the sources.
        CGameTransitions::SPresenceUser users[15];
        u32 count = 0;
        for (const SUser& u : m_users)
            if (count < 15) users[count++] = {u.handle, CGameTransitions::HasActivePlayer(u.handle)};
        RichPresence::SArg args[RichPresence::kMaxArgs];
        u32 argCount = 0;
        for (u32 i = 0; i < m_uFrontEndArgs && argCount < RichPresence::kMaxArgs; ++i)
            args[argCount++] = {m_aFrontEndArgs[i].type, m_aFrontEndArgs[i].value};
        m_pTransitions->UpdateRichPresence(users, count, u32(m_iPrimaryUser), m_uFrontEndTarget, args, argCount);
    }

    // The three busy bytes stand for a mode loading, the save manager at work and any mode
    // present. The reset and the shutdown drain wait until all are 0. With no mode left nobody
    // remains to lower byte 0, so it is cleared here.
    m_aBusy[2] = m_uGameModeCount ? 1 : 0;
    if (!m_uGameModeCount) m_aBusy[0] = 0;
    m_tServices.UpdateOverlayState(OverlayFacts());
}

SOverlayFacts CGame::OverlayFacts() const {
    SOverlayFacts f;
    // Either shell function may be absent, and its answer then counts as false. Without a current
    // game type the state reads 0, so bHasGameType is what tells that apart from a type whose
    // state is 0.
    const SPlatformShell& shell = Platform::GetShell();
    f.bTablet = shell.getUserInterfaceIdiom && shell.getUserInterfaceIdiom() == 1;
    f.bExternalDisplay = shell.isExternalDisplayActive && shell.isExternalDisplayActive();
    // The front end's own state and flags come with the front-end services,
    // which are not here yet: they read 0, so the overlay stays down.
    IDialogManager* dialogs = Dialogs();
    f.bDialogShown = dialogs && dialogs->HasOpenDialogs();
    f.bHasGameType = CurrentGameType != nullptr;
    f.uGameTypeState = CurrentGameType ? CurrentGameType->GetState() : 0;
    return f;
}

void CGame::SubmitLayer(CRenderLayer* layer, const char* name) {
    // The name is noted even for a null layer; callers whose object submits its own drawing use
    // that to leave a trace. The pointer is stored, not the text, so names must outlive the frame.
    // When the list is full the name is lost but the layer is still submitted.
    if (!name) return;
    if (m_uSubmitted < kMaxSubmitted) m_apSubmitted[m_uSubmitted++] = name;
    if (layer) layer->Submit();
}

void CGame::SubmitFlashLayer(u32 index) {
    // The order follows IFlashManager::ELayer: 0 menus, 1 OSD, 2 spinner. The index is not
    // checked, so callers must stay within 0 to 2. The manager draws its movies into the layer
    // before the layer itself is submitted.
    static const char* const kNames[3] = {"ScaleformLayerMenus", "ScaleformLayerOSD", "ScaleformLayerSpinner"};
    if (IFlashManager* flash = Flash()) {
        flash->SubmitLayer(index);
        if (m_uSubmitted < kMaxSubmitted) m_apSubmitted[m_uSubmitted++] = kNames[index];
    }
    if (m_r->flashLayers[index]) m_r->flashLayers[index]->Submit();
}

void CGame::SubmitRenderLayers() {
    // The list of submitted names starts over each frame and follows the order of the calls below.
    // The Flash layers are deliberately not in index order: OSD first, then the menus, and the
    // spinner after the fade.
    m_uSubmitted = 0;
    if (m_r->backgroundClear) SubmitLayer(m_r->backgroundClear.Get(), "BackgroundClear");
    // The media player is submitted once a frame, at one of two places: here, before the game UI,
    // or after the menus when layersAboveInterface is set. The two tests must remain opposites.
    if (m_pMediaPlayer && !m_pMediaPlayer->layersAboveInterface) {
        m_pMediaPlayer->SubmitLayers();
        SubmitLayer(nullptr, "MediaPlayer");
    }
    if (m_pGameUI) {
        m_pGameUI->Submit();
        if (m_uSubmitted < kMaxSubmitted) m_apSubmitted[m_uSubmitted++] = "GameUI";
    }
    if (IFrontEndHost* frontEnd = GameHost::GetFrontEnd()) frontEnd->Render();
    // Just the top mode draws, and just while it is in PLAY. A mode that is loading, paused or
    // unloading submits nothing, even if it is the last one left.
    if (m_uGameModeCount && Is(m_aModes[m_uGameModeCount - 1].stack->GetTopName(), PLAY))
        m_aModes[m_uGameModeCount - 1].mode->SubmitRenderLayers();
    if (m_uBootComplete)
        if (Pointer<CRenderLayer> l = FindLayer("PreOSD_Particles")) SubmitLayer(l.Get(), "PreOSD_Particles");
    if (IDialogManager* dialogs = Dialogs()) {
        dialogs->Submit();
        SubmitLayer(nullptr, "Dialogs");
    }
    SubmitFlashLayer(1);
    if (m_uBootComplete)
        if (Pointer<CRenderLayer> l = FindLayer("PostOSD_Particles")) {
            // The depth and stencil clear is submitted directly before these particles and is
            // skipped together with them when the layer cannot be found.
            SubmitLayer(m_r->depthStencilClear.Get(), "DepthStencilClear");
            SubmitLayer(l.Get(), "PostOSD_Particles");
        }
    SubmitFlashLayer(0);
    if (Pointer<CRenderLayer> l = FindLayer("PostUIMenus_Particles")) SubmitLayer(l.Get(), "PostUIMenus_Particles");
    if (m_pMediaPlayer && m_pMediaPlayer->layersAboveInterface) {
        m_pMediaPlayer->SubmitLayers();
        SubmitLayer(nullptr, "MediaPlayer");
    }
    if (CScreenFade* fade = CScreenFade::GetInstance(); fade && fade->GetLayer()) {
        SubmitLayer(nullptr, "Fade");
        fade->Submit();
    }
    SubmitFlashLayer(2);
    if (m_pFonts && m_pFonts->GetLayer()) SubmitLayer(m_pFonts->GetLayer(), "FontManager");
    if (m_r->compose) SubmitLayer(m_r->compose.Get(), "Compose");
}

// ---- game states ----

const char* CGame::GetFlashArchivePath(u32 index) const {
    // Rows are the kind of screen, 0 external display, 1 tablet, 2 phone; columns are 0
    // persistent, 1 front end, 2 QBLive, 3 PreFE. On a tablet, index 3 gives
    // Flash/Output/PreFE_tablet.FAR.
    static const char* const kTable[3][4] = {
        {"Flash/Output/Persistent_secondscreen.FAR", "Flash/Output/FrontEnd_secondscreen.FAR",
         "Flash/Output/QBLive_secondscreen.FAR", "Flash/Output/PreFE_secondscreen.FAR"},
        {"Flash/Output/Persistent_tablet.FAR", "Flash/Output/FrontEnd_tablet.FAR", "Flash/Output/QBLive_tablet.FAR",
         "Flash/Output/PreFE_tablet.FAR"},
        {"Flash/Output/Persistent_phone.FAR", "Flash/Output/FrontEnd_phone.FAR", "Flash/Output/QBLive_phone.FAR",
         "Flash/Output/PreFE_phone.FAR"}};
    const SPlatformShell& shell = Platform::GetShell();
    // Phone is what remains when the shell cannot answer. An active external display is tested
    // first and so wins over a tablet. The mask keeps the column inside the table: an index of 5
    // would read column 1.
    u32 kind = 2;
    if (shell.isExternalDisplayActive && shell.isExternalDisplayActive())
        kind = 0;
    else if (shell.getUserInterfaceIdiom && shell.getUserInterfaceIdiom() == 1)
        kind = 1;
    return kTable[kind][index & 3];
}

Pointer<CAssetManager::CBatch> CGame::SubmitArchive(const char* path) {
    // The result is empty when no batch could be made. Without an asset manager the batch is
    // returned but never submitted. Callers keep the pointer and poll its state, since loading
    // goes on after this returns.
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true);
    if (!batch) return Pointer<CAssetManager::CBatch>();
    batch->AddArchive(path, 0, nullptr);
    Pointer<CAssetManager::CBatch> b(batch.Get());
    if (CAssetManager::Exists()) CAssetManager::Get()->SubmitBatch(b);
    return b;
}

void CGame::FlushFrames(CRenderLayer* layer) {
    // Two whole frames, each handed to the render thread before the next:
    // what is let go after them is no longer drawn.
    for (u32 i = 0; i < 2; ++i) {
        if (layer) layer->Submit();
        if (CScreenFade* fade = CScreenFade::GetInstance()) {
            // No frame step reaches this function, so the fade gets a fixed one of about 0.06 s;
            // the two flush frames move it on by about 0.12 s.
            fade->Tick(0.05994006f);
            if (fade->GetLayer()) fade->Submit();
        }
        // This wait is what makes it right to release resources afterwards: without it the render
        // thread could still be drawing a frame that uses them.
        if (CRenderSystem* rs = CRenderSystem::Get()) rs->WaitForRenderThread();
    }
}

namespace {
// The frame clock's pass after the flush frames, with `between` inside it.
template <class F>
void PassFrameClock(F&& between) {
    // Without a registry there is no deferral to switch off, but the work passed in must still
    // run, as it includes leaving a game state. With one, the earlier mode is saved and put back,
    // so a caller that already had deferral off keeps it off.
    ResourceRegistry* resources = ResourceRegistry::Get();
    if (!resources) {
        between();
        return;
    }
    // Deferred releases off for the pass: after the flush frames nothing let
    // go before it is drawn any more, so it goes now instead of a few frames
    // later, and so does what `between` lets go.
    const bool deferred = resources->GetBudgetMode();
    resources->SetBudgetMode(false);
    resources->Update();
    resources->UpdateLane(0);
    between();
    resources->SetBudgetMode(deferred);
}
}  // namespace

void CGame::UpdateGameState() {
    TakeTransitionRequest();
    // A target of -1 means no change is wanted. An ordinary target waits while a fade runs and is
    // tried again each frame, so states must expect to be stepped with their target already set. A
    // nonzero m_uBootArgument forces the change: it ignores the fade and can enter the current
    // state again.
    if (m_iBootTarget == -1) return;
    if (!m_uBootArgument) {
        if (m_iBootTarget == m_iGameState) return;
        if (CScreenFade* fade = CScreenFade::GetInstance(); fade && fade->IsFading()) return;
    }
    m_iPreviousState = m_iGameState;
    if (m_iPreviousState >= 0) {
        // The old state is left after two flushed frames and inside the frame-clock pass, so the
        // movies and batches LeaveState drops are no longer drawn. At the first change the
        // previous state is negative and there is nothing to leave.
        FlushFrames(static_cast<CRenderLayer*>(m_r->debugScene.Get()));
        PassFrameClock([this] { LeaveState(m_iPreviousState); });
    }
    m_iGameState = m_iBootTarget;
    // The target is cleared before EnterState because entering may set a new one: EnterReboot asks
    // for STATE_PLAY, and clearing afterwards would lose that.
    m_iBootTarget = -1;
    m_uBootArgument = 0;
    if (m_iGameState != STATE_PLAY) m_uHighwayEntered = 0;
    m_fTimeInState = 0.0f;
    Log::Print(2, "Game", "Game state %d -> %d\n", m_iPreviousState, m_iGameState);
    EnterState(m_iGameState);
}

void CGame::LeaveState(i32 state) {
    // The PreFE movie goes before the batches that hold its archive and the feed translations.
    // Batch 0, the persistent movie's archive, is kept until the next intro releases it.
    if (state == STATE_SPLASH_END) {
        if (m_pGameUI) m_pGameUI->UnloadMovie("PreFE");
        m_introBatches[1].Reset();
        m_introBatches[2].Reset();
        Post("EVENT_FE_SPLASH_1_EXITED");
    }
}

void CGame::EnterState(i32 state) {
    CGameConfig* config = Config();
    switch (state) {
        case STATE_FRONT_END:
            // Flagging must come first: done after the add, it would mark the new front-end mode
            // as well. Index 0 is spared, and the new mode waits in WAITFORLOAD until the flagged
            // ones are gone.
            FlagGameModesForDestroy(1);
            AddGameMode(new CGameModeFrontEnd());
            m_uSkipSplash = 0;
            break;
        case STATE_PLAY:
            if (m_iPreviousState == STATE_REBOOT) m_iPreviousState = -1;
            break;
        case STATE_REBOOT:
            EnterReboot();
            break;
        case STATE_INTRO: {
            // A reset comes through the intro again, and batches from the previous pass may still
            // be held.
            ReleaseIntroBatches();
            if (!(config && config->UseLocalPersistentSWF)) m_introBatches[0] = SubmitArchive(GetFlashArchivePath(0));
            // The splash movie's archive is fetched when a splash can be shown: not switched off
            // by the configuration or by m_uSkipSplash, and with the boot heading for the front
            // end.
            if (!(config && config->SkipSplashScreens) && BootToFEM() && !m_uSkipSplash)
                m_introBatches[1] = SubmitArchive(GetFlashArchivePath(3));
            // The code must match exactly. With "fr" the French file is chosen; "pt", an empty
            // code or a longer form such as "fr-CA" stays with English.
            const char* code = m_languageCode.c_str();
            const char* file = "UI/SocialFeed/Translations/en.xml";
            if (!std::strcmp(code, "de")) file = "UI/SocialFeed/Translations/de.xml";
            if (!std::strcmp(code, "es")) file = "UI/SocialFeed/Translations/es.xml";
            if (!std::strcmp(code, "fr")) file = "UI/SocialFeed/Translations/fr.xml";
            if (!std::strcmp(code, "it")) file = "UI/SocialFeed/Translations/it.xml";
            if (Pointer<CAssetManager::CAssetBatch> b = CAssetManager::CreateAssetBatch(true)) {
                b->AddLoose(file);
                m_introBatches[2] = Pointer<CAssetManager::CBatch>(b.Get());
                if (CAssetManager::Exists()) CAssetManager::Get()->SubmitBatch(m_introBatches[2]);
            }
            break;
        }
        case STATE_SPLASH:
            Post("EVENT_FE_SPLASH_1_ENTERED");
            if (config && config->ForgetPairedGuitarsAtStartup) BleClearSavedDevices();
            // The splash is started if its movie loads and has the element: QuerySplash gives -1
            // for none. The archives below are requested in any case, so loading proceeds behind
            // the splash.
            if (!m_uSkipSplash && m_pGameUI && m_pGameUI->LoadMovie("PreFE") && m_pGameUI->QuerySplash("PreFE") >= 0)
                m_pGameUI->StartSplash("PreFE");
            LoadGameArchives();
            // Both words belong to one pass through the boot. After a reset, clearing them lets
            // the HUD archive warning be printed again and the save game be asked for again.
            m_fBootArchiveWait = 0.0f;
            m_uBootSaveLoad = 0;
            break;
        default:
            break;
    }
}

void CGame::EnterReboot() {
    Post("EVENT_GAMEMODE_REBOOT_REQUESTED");
    // Reboot is a passing state: it sets the next target as soon as it is entered, and the next
    // UpdateGameState moves on to play.
    SetBootTarget(STATE_PLAY, 0);
}

void CGame::ReleaseIntroBatches() {
    for (auto& b : m_introBatches) b.Reset();
}

void CGame::StepGameState(f32 step) {
    m_fTimeInState += step;
    // The modes are stepped before the state's own work, so the tests below see the mode states of
    // this frame.
    UpdateGameModes(step);
    switch (m_iGameState) {
        case STATE_SPLASH_END:
            UpdateSplash();
            break;
        case STATE_FRONT_END:
            if (IDialogManager* dialogs = Dialogs()) dialogs->Update(step);
            break;
        case STATE_PLAY:
            if (m_fFramesPerSecond > m_fHighestFps) {
                m_fHighestFps = m_fFramesPerSecond;
                // A lowest rate of 0 or FLT_MAX means none was recorded; a 0 left in place could
                // never be undercut. With the highest at 0 and the lowest at FLT_MAX, a first
                // reading of 58 sets both to 58, and a later 55 lowers just the lowest.
                if (m_fLowestFps <= 0.0f || m_fLowestFps == FLT_MAX) m_fLowestFps = m_fFramesPerSecond;
            }
            if (m_fFramesPerSecond < m_fLowestFps) m_fLowestFps = m_fFramesPerSecond;
            m_fPlaySeconds += step;
            ++m_uPlayFrames;
            if (IDialogManager* dialogs = Dialogs()) dialogs->Update(step);
            break;
        case STATE_CHANNEL_START:
            // Once: a fade holding the change to play must not start channel
            // play (and make its mode) again every frame.
            if (m_iBootTarget == STATE_PLAY) break;
            // The front end prepares and starts channel play (its start
            // makes the channel game mode) for freshly reset players.
            if (CGamePlayers* players = CGamePlayers::Get()) players->ResetAllPlayers();
            if (m_pGameUI) {
                m_pGameUI->PrepareChannelPlay(0);
                m_pGameUI->StartChannelPlay();
            }
            SetBootTarget(STATE_PLAY, 0);
            break;
        case STATE_CHANNEL_GUIDE:
            // Opening the guide waits until no mode is in LOAD. The return leaves the whole
            // function, and the test is repeated next frame.
            for (u32 i = 0; i < m_uGameModeCount; ++i)
                if (Is(GetGameModeState(i), LOAD)) return;
            if (m_pTransitions)
                m_pTransitions->OpenGuide(false);
            else
                SetBootTarget(STATE_FRONT_END, 0);
            break;
        case STATE_INTRO: {
            // Once: a fade holding the change to the splash must not load the
            // movies again and forget a spinner shown meanwhile.
            if (m_iBootTarget == STATE_SPLASH) return;
            IFlashManager* flash = Flash();
            // A manager whose renderer is not ready holds the intro here, whereas having no
            // manager at all does not: the boot then goes on without movies.
            if (flash && !flash->IsRendererReady()) return;
            for (auto& b : m_introBatches) {
                if (!b) continue;
                const i32 s = b->GetState();
                if (s == CAssetManager::STATE_CREATED || s == CAssetManager::STATE_SUBMITTED) return;
            }
            // A batch that ended without loading is not waited for.
            for (auto& b : m_introBatches)
                if (b && b->GetState() != CAssetManager::STATE_LOADED)
                    Log::Print(2, "Game", "An intro file did not load (batch state %d): going on without it\n",
                               b->GetState());
            if (m_pGameUI) {
                m_pGameUI->LoadMovie("Persistent");
                m_pGameUI->LoadMovie("Spinner");
            }
            // The spinner counts as hidden again, and the ids are looked up after the loads since
            // they name loaded movies. An id of -1 finds no movie later, and a show request then
            // builds nothing.
            m_spinner.flags = 0;
            m_spinner.spinnerMovie = flash ? flash->FindMovieByFile("Flash/Output/Spinner.swf") : -1;
            m_spinner.persistentMovie = flash ? flash->FindMovieByFile("Flash/Output/Persistent.swf") : -1;
            SubscribeSpinner(true);
            SetBootTarget(STATE_SPLASH, 0);
            break;
        }
        case STATE_SPLASH:
            UpdateBootLoading();
            break;
        default:
            break;
    }
}

void CGame::UpdateSplash() {
    if (!m_uSkipSplash && m_pGameUI) {
        // A movie without a splash element has nothing to wait for.
        const i32 splash = m_pGameUI->QuerySplash("PreFE");
        // Just 0, showing or not started, keeps the boot here. Both 1, done, and -1, no splash
        // element, let it pass.
        if (splash == 0) return;
    }
    // With the front end off, the boot waits here until a game type is pending; -1 means none. The
    // target is written directly, and repeating that each frame during a fade changes nothing.
    if (BootToFEM())
        m_iBootTarget = STATE_FRONT_END;
    else if (GetPendingGameType() == -1)
        return;
    else
        m_iBootTarget = STATE_PLAY;
    m_uBootArgument = 0;
}

void CGame::ReturnToFrontEnd() {
    if (m_iGameState == STATE_PLAY) {
        if (IDialogManager* dialogs = Dialogs(); dialogs && dialogs->HasOpenDialogs()) dialogs->CloseAllDialogsForAllPlayers();
        // From play the way leads to the channel guide, not to the front-end state. Calling
        // UpdateGameState here makes the change within this call instead of next frame, unless a
        // fade holds it back.
        SetBootTarget(STATE_CHANNEL_GUIDE, 0);
        FlagGameModesForDestroy(1);
        UpdateGameState();
    } else if (m_pTransitions) {
        m_pTransitions->OpenGuide(false);
    }
}

void CGame::ReturnToStart() {
    if (m_iGameState == STATE_SPLASH_END) return;
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->SetCanBackout(true);
    // A loaded save is unloaded at once. One still on its way cannot be, so m_uPendingUnload
    // leaves it to UpdateServices, which drops it when the load ends.
    if (m_uSaveGameLoaded)
        UnloadSaveGame();
    else if (m_uSaveLoadPending)
        m_uPendingUnload = 1;
    // This is a wish, not yet a reset: UpdateServices turns it into one when the game is in
    // STATE_FRONT_END. That is why the rest of this method works on leaving play or opening the
    // guide.
    m_uReturnToStart = 1;
    if (IDialogManager* dialogs = Dialogs(); dialogs && dialogs->HasOpenDialogs()) dialogs->CloseAllDialogsForAllPlayers();
    // The reset this asks for is a return to start (reason 6).
    if (m_pGameData) m_pGameData->SetLastResetReason(6);
    if (m_iGameState == STATE_PLAY) {
        SetBootTarget(STATE_CHANNEL_GUIDE, 0);
        FlagGameModesForDestroy(1);
        UpdateGameState();
    } else if (m_pTransitions) {
        m_pTransitions->OpenGuide(false);
    }
    // The guide's menus read the inventory afresh.
    if (IInventory* inventory = InventoryCache::GetInventory()) inventory->SetState(3);
}

// ---- boot loading ----

void CGame::LoadGameArchives() {
    if (IHUDSystem* hud = Hud()) hud->LoadCommonArchive();
    m_gameArchive = SubmitArchive("FAR/Game.FAR");
    CGameConfig* config = Config();
    // No configuration counts as 0. For 0 and 1 the boot archive is loaded; any other value leaves
    // it out. IsBootLoadingDone repeats the same test and must stay in step with it.
    const i32 fromFar = config ? config->LoadXMLFromFAR : 0;
    if (fromFar == 0 || fromFar == 1) m_bootArchive = SubmitArchive("FAR/DiscOnly/GameBoot.FAR");
}

u32 CGame::IsBootLoadingDone() {
    IHUDSystem* hud = Hud();
    if (hud && !hud->IsCommonArchiveLoaded()) {
        // The HUD archive must load: while it loads the boot waits (for a
        // while); one that ended without loading, or that never ends, is
        // reported and the boot goes on without it.
        const i32 s = hud->GetCommonArchiveState();
        const bool loading = s == CAssetManager::STATE_CREATED || s == CAssetManager::STATE_SUBMITTED;
        if (loading && m_fTimeInState < kBootArchiveTimeout) return 0;
        // Used as a mark that the message was printed, not as a measured time: this method is
        // polled each frame and would otherwise log every time. Entering STATE_SPLASH sets it back
        // to 0.
        if (!m_fBootArchiveWait) {
            Log::Print(2, "Game", "The HUD common archive did not load (batch state %d): booting on without it\n", s);
            m_fBootArchiveWait = 1.0f;
        }
    }
    // Just a batch in the submitted state is waited for. One that was never made, never submitted
    // or ended without loading does not hold up the boot.
    if (m_gameArchive && m_gameArchive->GetState() == CAssetManager::STATE_SUBMITTED) return 0;
    CGameConfig* config = Config();
    const i32 fromFar = config ? config->LoadXMLFromFAR : 0;
    if ((fromFar == 0 || fromFar == 1) && m_bootArchive && m_bootArchive->GetState() == CAssetManager::STATE_SUBMITTED)
        return 0;
    return 1;
}

void CGame::LoadBootConfigs() {
    // A configuration that cannot be created is skipped and the others still load, so code that
    // reads them must cope with a missing one.
    if (CMetaGameConfig* c = MetaGameConfig::Create()) c->Load("Configs/Config_MetaGame.xml");
    if (CScoreConfig* c = ScoreConfig::Create()) c->Load("Configs/ConfigScore.xml");
    if (CStreakConfig* c = StreakConfig::Create()) c->Load("Configs/Config_Streak.xml");
    if (CLeaderboardConfig* c = LeaderboardConfig::Create()) c->Load("Configs/ConfigLeaderboard.xml");
    if (CRadioConfig* c = RadioConfig::Create()) c->Load("Configs/ConfigRadio.xml");
    if (m_pMediaPlayer) m_pMediaPlayer->LoadDisconnectedPicture();
    LoadAwardsManifest();
    if (IFestivalManager* festivals = FestivalAccess::Get()) festivals->LoadFestivals();
    if (CTrackListing* t = TrackListing::Create()) t->LoadListing();
    if (!m_pRequirements) m_pRequirements = new CGameTypeRequirements();
    m_pRequirements->LoadGameTypeRequirements();
    if (!m_pSetlists) m_pSetlists = new CSetlistTable();
    m_pSetlists->LoadSetlists();
    // The populator is given a plain pointer to the table the game made, so the table must stay
    // alive for as long as set lists are populated from it.
    CConcertSetlistPopulator::SetSetlistTable(m_pSetlists);
    LoadDialogDefinitions();
    if (SaveManager* saves = StorageServices::GetSaveManager()) saves->LoadConfig("Configs/Config_Save.xml");
    // The in-play HUD, from the factory the HUD layer installed (none in a
    // game without it): made once the particle manager exists, so its scene
    // takes it and the boot's effects are cleared for play.
    if (!HUDAccess::GetHUDSystem()) HUDAccess::CreateHUDSystem();
    // The boot archive is held until the loads above have run and is let go at the end; keep new
    // configuration loads before this line.
    m_bootArchive.Reset();
}

void CGame::UpdateBootLoading() {
    // Polled every frame of STATE_SPLASH. The first time through it loads all configurations.
    // After a reset m_uBootConfigLoaded is still set, so the other branch reloads just the dialog
    // definitions, whose flag the reset cleared.
    if (!IsBootLoadingDone()) return;
    if (!m_uBootConfigLoaded) {
        LoadBootConfigs();
        if (m_pGameUI) m_pGameUI->SetBootReady();
        if (m_pConfigDownloads) m_pConfigDownloads->RequestAll();
        if (!BootToFEM()) {
            StartBootSaveLoad();
            m_uBootFlag = 0;
        }
        m_uBootConfigLoaded = 1;
        if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->SetCanChangeScreen(true);
    } else if (!m_uDialogDefinitionsLoaded) {
        LoadDialogDefinitions();
        m_uDialogDefinitionsLoaded = 1;
        if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->SetCanChangeScreen(true);
    }
    // After a reset the configurations are in already: the save game a
    // return to start unloaded is asked for again here.
    if (!BootToFEM()) StartBootSaveLoad();
    if (m_uBootSaveLoad == 2 && !m_uSaveGameLoaded && m_iBootTarget != STATE_SPLASH_END)
        Log::Print(1, "Game", "No save game was loaded: the boot goes on without one\n");
    // A boot to the front end does not wait for the save game. Otherwise the splash state lasts
    // until a save is loaded or the attempt was given up, which is the value 2.
    if (BootToFEM() || m_uSaveGameLoaded || m_uBootSaveLoad == 2) {
        StartBootGameModes();
        SetBootTarget(STATE_SPLASH_END, 0);
    }
}

void CGame::StartBootSaveLoad() {
    // The word runs 0 not asked, 1 asked, 2 ended without a save game. A successful load leaves it
    // at 1; the boot then sees m_uSaveGameLoaded instead.
    if (m_uBootSaveLoad) return;
    StartSaveGameLoad();
    m_uBootSaveLoad = 1;
}

void CGame::StartBootGameModes() {
    // The boot's modes are made once: a fade holding the state change must
    // not make them again every frame.
    if (m_iBootTarget == STATE_SPLASH_END) return;
    // The list is empty on a first boot and after a reset has drained it, so this mode takes index
    // 0, the place that FlagGameModesForDestroy(1) spares.
    AddGameMode(new CGameModeToBeDeleted());
    SetStartupTrack(nullptr);
    // A boot to the front end needs no more here, because entering STATE_FRONT_END adds the
    // front-end mode itself.
    if (BootToFEM()) return;
    // Past the front end nothing else asks the online processor to connect.
    if (ServiceRegistry* registry = ServiceRegistry::Instance()) registry->ReconnectOnline();
    // The configuration's play request: the concert type plays the default
    // set list (or track).
    const CGameConfig* config = Config();
    if (!config) return;
    if (config->GameTypeToActivate != 0) {
        // Another type starts as the channel mode; an id naming no game type
        // leaves only the placeholder.
        if (!CGameTypeTable::Find(config->GameTypeToActivate)) return;
        SQBTVModeOptions options;
        options.m_bOnboarding = config->OnboardingBehaviour == 2 ? 1 : 0;
        options.m_bStartedFromFrontEnd = 1;
        options.m_bOpenGuideOnFirstChannelChange = 0;
        AddGameMode(new CGameModeQBTV(options));
        return;
    }
    // Also what lets the boot leave the splash: UpdateSplash waits while the pending type is -1.
    SetPendingGameType(0);
    // No front end chose the players: the primary user plays guitar at the
    // configuration's first-player difficulty, joined as the front end's
    // join would have left it.
    CGamePlayers* players = CGamePlayers::Get();
    if (players && !players->GetPlayerChecked(0)) {
        // The role is passed as a bit mask, not as the role's number. Difficulties outside 0 to 4
        // are ignored, and the player keeps the one AddPlayer gave.
        CPlayer* first =
            players->AddPlayer(0, 1u << kRoleGuitar, GetPrimaryUserHandle());
        if (first && config->DefaultP1Difficulty >= 0 && config->DefaultP1Difficulty <= 4)
            first->SetDifficulty(config->DefaultP1Difficulty, true);
    }
    // The slot is read again so that a player who was there before is activated too, and so that a
    // failed add is simply passed over.
    if (CPlayer* first = players ? players->GetPlayerChecked(0) : nullptr; first && !first->IsActivated())
        first->Activate();
    const SViredArozazLaunchData launch = BootLaunchFromConfig();
    RecordBootChoice(launch, config->BootSetlist);
    CTrackListing* listing = TrackListing::Get();
    // Play kind 1 with at least one track id names a startup track, the first id in the list.
    // Otherwise null is set and no track is chosen.
    SetStartupTrack(launch.m_uPlayKind == 1 && launch.m_uTrackIdCount && listing
                        ? listing->FindTrackById(i32(launch.m_auTrackIds[0]))
                        : nullptr);
    AddGameMode(new CGameModeViredArozaz(launch));
}

void CGame::RecordBootChoice(const SViredArozazLaunchData& launch, bool setlistRoute) {
    CGameData* data = CGameData::Get();
    if (!setlistRoute) {
        // A quick play keeps only the track's tutorial flag.
        if (data) data->m_bOnboardingSetlist = launch.m_bTutorial != 0;
        return;
    }
    // The act whose set list is the one asked for: the festivals from the
    // last one, each one's acts in order. None found leaves none chosen.
    m_pCurrentFestival = nullptr;
    if (data) {
        data->m_pCurrentAct = nullptr;
        data->m_bOnboardingSetlist = false;
    }
    IFestivalManager* festivals = FestivalAccess::Get();
    if (!festivals) return;
    // Done before the search, so the festivals are prepared for the primary user when their acts
    // are read.
    festivals->PrepareForUser(GetPrimaryUserHandle());
    const HashName wanted(launch.m_szSetlistName.c_str());
    // Counts down without passing below zero: with 3 festivals f is 2, 1, 0, and with none the
    // body never runs. The first match ends the search, so of two acts naming the same set list
    // the one in the later festival wins.
    for (u32 f = festivals->GetFestivalCount(); f-- > 0;) {
        CFestival* festival = festivals->GetFestival(f);
        for (u32 a = 0; festival && a < festivals->GetActCount(festival); ++a) {
            CAct* act = festivals->GetAct(festival, a);
            if (!act || HashName(act->m_szSetlist.c_str()) != wanted) continue;
            m_pCurrentFestival = festival;
            if (data) {
                data->m_pCurrentAct = act;
                data->m_bOnboardingSetlist = launch.m_bTutorial != 0;
            }
            return;
        }
    }
}

// ---- reset, drain and shutdown ----

u32 CGame::UpdateReset(f32 step) {
    // One stage a frame, entered again from the top each time: first the modes and saves drain
    // through ordinary frames, then the movies finish, and then the UI is torn down and rebuilt in
    // a single call. The request stays set until that last stage.
    m_uResetting = 1;
    DestroyTopGameMode();
    if (m_aBusy[0] || m_aBusy[1] || m_aBusy[2]) {
        UpdateServices(step);
        SubmitRenderLayers();
        return 1;
    }
    if (!m_bFlashContext) return 1;
    Post("EVENT_UIDYNAMICCONTENT_SHUTDOWN");
    IFlashManager* flash = Flash();
    if (flash && !flash->IsIdle()) {
        // While the movies finish, just the three Flash layers are submitted. The services no
        // longer run, and neither does the state machine.
        for (u32 i = 0; i < 3; ++i) SubmitFlashLayer(i);
        return 1;
    }
    if (CGamePlayers* players = CGamePlayers::Get()) players->ResetAllPlayers();
    if (IDialogManager* dialogs = Dialogs()) dialogs->CloseAllDialogsForAllPlayers();
    // The front end's menus go from the game UI while it is still there;
    // the front end is made again over the new one.
    if (IFrontEndHost* frontEnd = GameHost::GetFrontEnd()) frontEnd->Shutdown();
    DeleteGameUI();
    // No game type waits to start after a reset, nor stays as the last one.
    TakePendingGameType();
    TakePendingGameType();
    FlushFrames(m_r->backgroundClear.Get());
    PassFrameClock([this] { m_pendingBatch.Reset(); });
    if (!LoadGameUI()) {
        // The word is cleared all the same: a failed reload is reported
        // once, not retried every frame.
        Log::Print(1, "Game", "The game UI did not load again after a reset\n");
        m_uResetRequested = 0;
        return 0;
    }
    if (IFrontEndHost* frontEnd = GameHost::GetFrontEnd()) frontEnd->Initialise();
    // ReturnToStart normally unloads the save itself; this catches one that became loaded after
    // that request.
    if (m_uResetReason == 6 && m_uSaveGameLoaded) UnloadSaveGame();
    if (m_pTelemetryBuilders) m_pTelemetryBuilders->OnReset();
    if (m_pGameData) m_pGameData->SetLastResetReason(m_uResetReason);
    m_uResetReason = 0;
    // m_uBootConfigLoaded is left set, so the boot that follows skips the configurations and
    // reloads just the dialog definitions.
    m_uDialogDefinitionsLoaded = 0;
    SetBootTarget(STATE_INTRO, 0);
    m_uResetRequested = 0;
    m_uReturnToStart = 0;
    // The frames the reset waited on the movies counted no frame: the rate
    // starts over, as at the boot.
    RestartFrameRate();
    return 1;
}

u32 CGame::UpdateInactive(f32 step) {
    // Answers 1 while frames are still needed and 0 when the game may be shut down. As in the
    // reset, modes and saves drain first through full updates, then the Flash movies.
    DestroyTopGameMode();
    if (m_aBusy[0] || m_aBusy[1] || m_aBusy[2]) {
        Update(step);
        return 1;
    }
    if (m_bFlashContext) {
        Post("EVENT_UIDYNAMICCONTENT_SHUTDOWN");
        IFlashManager* flash = Flash();
        for (u32 i = 0; i < 3; ++i) SubmitFlashLayer(i);
        // The layers are detached before the manager is finished. ReleaseFlashLayers also clears
        // m_bFlashContext, so a further call returns 0 without repeating any of this.
        if (!flash || flash->IsIdle()) {
            ReleaseFlashLayers();
            if (flash) flash->Finish();
            return 0;
        }
        return 1;
    }
    return 0;
}

void CGame::SubscribeSpinner(bool on) {
    EventManager& events = EventManager::Instance();
    // Asking for the state already held does nothing, so the handlers are never doubled. Before
    // the event manager is initialised the flag stays unchanged, and a later call can still
    // subscribe. The delegates point at this object and must be removed before it goes.
    if (!events.IsInitialised() || on == m_spinner.subscribed) return;
    // Each intro end subscribes once; a reset's intro finds them subscribed.
    if (on) {
        events.Subscribe("EVENT_SPINNER_SHOW_REQUESTED", EventDelegate(this, &CGame::OnSpinnerShowRequested));
        events.Subscribe("EVENT_SPINNER_HIDE_REQUESTED", EventDelegate(this, &CGame::OnSpinnerHideRequested));
    } else {
        events.Unsubscribe("EVENT_SPINNER_SHOW_REQUESTED", EventDelegate(this, &CGame::OnSpinnerShowRequested));
        events.Unsubscribe("EVENT_SPINNER_HIDE_REQUESTED", EventDelegate(this, &CGame::OnSpinnerHideRequested));
        m_spinner.member = FlashKit::Value();
    }
    m_spinner.subscribed = on;
}

namespace {
constexpr const char* kSpinnerMember = "_root.mySpinner";

void PostPlain(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}
}  // namespace

// The spinner is a member built in the persistent movie, which every screen
// draws; the spinner movie itself is only kept by id.
void CGame::OnSpinnerShowRequested(u32, u32 kind, u32, uptr value) {
    // Bit 0 records that the spinner is shown. Requests do not nest: after two shows a single hide
    // removes it. The bit is set even when the persistent movie is missing, and the event at the
    // end is posted for repeated requests too.
    if (!(m_spinner.flags & 1u)) {
        m_spinner.flags |= 1u;
        IFlashManager* flash = Flash();
        FlashKit::Movie* persistent = flash ? flash->GetMovie(m_spinner.persistentMovie) : nullptr;
        if (persistent) {
            const FlashKit::Value name(kSpinnerMember);
            m_spinner.member = FlashKit::Value();
            // The movie returns the new member into m_spinner.member, and later calls go through
            // that value instead of the name. A payload of another kind gives an empty text.
            persistent->Invoke("_root.AddMember", &m_spinner.member, &name, 1);
            const auto* show = PayloadAs<CEventDataSpinnerShow>(kind, value);
            const FlashKit::Value text(show ? show->m_szText.c_str() : "");
            if (!m_spinner.member.Invoke("buildConnecting", nullptr, &text, 1))
                Log::Print(2, "Game", "The spinner member of the persistent movie could not be built\n");
        }
    }
    PostPlain("EVENT_SCHEDULED_ASSET_HIDE");
}

void CGame::OnSpinnerHideRequested(u32, u32, u32, uptr) {
    if (m_spinner.flags & 1u) {
        m_spinner.flags &= ~1u;
        // The member is told first and then passed to the movie for removal, so the value can be
        // cleared only after both calls.
        m_spinner.member.Invoke("connected");
        IFlashManager* flash = Flash();
        if (FlashKit::Movie* persistent = flash ? flash->GetMovie(m_spinner.persistentMovie) : nullptr)
            persistent->Invoke("_root.RemoveMember", nullptr, &m_spinner.member, 1);
        m_spinner.member = FlashKit::Value();
    }
    PostPlain("EVENT_SCHEDULED_ASSET_SHOW");
}

void CGame::ReleaseFlashLayers() {
    if (IFlashManager* flash = Flash()) {
        // The movies are freed and the manager is detached from each layer before the game drops
        // its own pointers, so the manager is not left with a layer that may be gone.
        flash->CleanUp();
        for (u32 i = 0; i < 3; ++i) flash->AttachLayer(i, nullptr);
    }
    for (auto& l : m_r->flashLayers) l.Reset();
    m_bFlashContext = false;
}

