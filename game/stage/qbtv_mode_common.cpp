/*
 * Carries a channel mode through loading, its frames and its unloading, in steps that the mode's
 * own methods call. Loading posts events, queues archives into numbered batch slots and starts a
 * clock; polls then wait for the save game, the guitar HUDs and the front-end movies until the
 * clock runs out. In a frame, the song state machine is updated unless the UI archive failed.
 * Unloading destroys the machine, and drops the guide and channel movie when the mode is leaving
 * the channel modes. StartLoadClock has to run before the time-out or the start log can measure
 * anything.
 */
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/payload_records.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/qbtv_game_mode.h"
#include "render/fade/screen_fade.h"
#include "storage/save/save_manager.h"
#include "storage/storage_services.h"
#include "video/video_lod.h"

#include <strings.h>

using namespace ChannelModeEvents;

void CQBTVGameModeCommon::Post(const char* name) {
    // An event posted before the manager is initialised is dropped, not kept for later.
    if (EventManager::Instance().IsInitialised()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}

void CQBTVGameModeCommon::PostPayload(const char* name, IObject* payload, u32 kind) {
    // The payload stays the caller's and may be a local record, as in PostOnlineError, so it lasts
    // no longer than that caller.
    if (EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload, kind));
}

void CQBTVGameModeCommon::PostOnlineError(const char* message) {
    CEventDataOnlineError e;
    e.m_iSource = 2;
    e.m_iCode = 0;
    e.m_iValueC = 3;
    e.m_iValueD = 2;
    e.m_szOptionKey.Assign(kConnectionError);
    e.m_szDescriptionKey.Assign(message);
    PostPayload(kOnlineError, &e, kEventArgPayload2);
}

// ---- load

void CQBTVGameModeCommon::PrepareVideoAndRoles() {
    if (CVideoLod* lod = CVideoLod::Find()) lod->GetTracker().Reset();
    if (HUDAccess::GetHUDSystem()) {
        CGamePlayers* players = CGamePlayers::Get();
        HUDAccess::SetGuitarRoleCount(players ? players->GetRoleCount(kRoleGuitar) : 0u);
    }
}

void CQBTVGameModeCommon::PostLoadStarted(const char* event) {
    if (CScreenFade* fade = CScreenFade::GetInstance()) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        fade->FadeIn(2.0f, black, 0.0f, false);
    }
    CEventDataSpinnerShow spinner;
    spinner.m_szText.Assign(kConnecting);
    PostPayload(kSpinnerShow, &spinner);
    CEventDataGameMode loading;
    loading.m_pGameModeData = this;
    PostPayload(event, &loading);
}

void CQBTVGameModeCommon::QueueArchive(const char* path, u32 which) {
    if (!CAssetManager::Exists()) return;
    if (Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true)) {
        batch->AddArchive(path, 0, nullptr);
        Pointer<CAssetManager::CBatch> b(batch.Get());
        CAssetManager::Get()->SubmitBatch(b);
        // Slot 0 is the one CheckUIArchive polls; the common archive goes into slot 1, so its
        // failure does not count as a UI failure.
        SetBatch(which, b);
    }
}

void CQBTVGameModeCommon::QueueCommonArchive(const char* path) {
    const CGameConfig* config = GameConfig::Get();
    // A missing config counts as 0, so the archive is still queued; a value such as 2 skips it.
    const i32 fromFar = config ? config->LoadXMLFromFAR : 0;
    if (fromFar == 0 || fromFar == 1) QueueArchive(path, 1);
}

void CQBTVGameModeCommon::UnloadFrontEndMovies() {
    IChannelModeHost& host = IChannelModeHost::Current();
    CGame* game = CGame::GetInstance();
    if (IGameUI* ui = game ? game->GetGameUI() : nullptr) {
        for (const char* movie : {"FrontEnd", "Onboarding"})
            if (host.IsMovieLoaded(movie)) ui->UnloadMovie(movie);
    }
}

void CQBTVGameModeCommon::CheckUIArchive() {
    const Pointer<CAssetManager::CBatch>& ui = m_batches[0];
    // Only kLocal can turn into kFailed here, so polling again leaves any other state alone.
    if (!ui || m_iUIArchiveState != kLocal) return;
    const i32 state = ui->GetState();
    if (state == CAssetManager::STATE_FAILED || state == CAssetManager::STATE_REFUSED ||
        state == CAssetManager::STATE_CANCELLED)
        m_iUIArchiveState = kFailed;
}

bool CQBTVGameModeCommon::IsSessionReadyToStart() {
    // The save game must not be loading or being set up; other save work
    // (a save, a delete) does not hold the channel.
    if (SaveManager* saves = StorageServices::GetSaveManager();
        saves && (saves->IsLoadPending() || saves->IsInitialisationPending()))
        return false;
    CGame* game = CGame::GetInstance();
    // A mode already on its way out does not wait for the guitar HUDs, though the load and movie
    // checks below still hold it.
    const bool marked = m_bMarkedForUnload || (game && game->IsGameModeFlaggedForDestroy(this));
    // No HUD system holds nothing back. The guitar HUDs this mode's load
    // asked for must have their archives (or one failed); waiting for one to
    // be active would never end, since the song state machine activates the
    // HUD only after the start.
    if (HUDAccess::GetHUDSystem() && !marked && !HUDAccess::AreGuitarHUDsReady() &&
        !HUDAccess::AnyGuitarHUDActive() && !HUDAccess::HasRoleFailure())
        return false;
    if (!IsModeLoaded()) return false;
    IChannelModeHost& host = IChannelModeHost::Current();
    return !host.IsMovieLoaded("FrontEnd") && !host.IsMovieLoaded("Onboarding");
}

void CQBTVGameModeCommon::StartLoadClock() {
    m_uLoadStart = m_pTicks->GetTicks();
    m_bLoadTimedOut = false;
}

void CQBTVGameModeCommon::LogStart(const char* error) const {
    const CGameConfig* config = GameConfig::Get();
    if (!config || config->ShowGameState == 0) return;
    const u64 perSecond = m_pTicks->GetTicksPerSecond();
    const f64 seconds = perSecond ? f64(m_pTicks->GetTicks() - m_uLoadStart) / f64(perSecond) : 0.0;
    if (error) Log::Print(1, "Channel", "Mode starts after %.1f s of loading with the error %s\n", seconds, error);
    else Log::Print(1, "Channel", "Mode starts after %.1f s of loading\n", seconds);
}

bool CQBTVGameModeCommon::HasLoadWaitedTooLong() {
    // Waiting for ever helps no one (a local UI archive build never gets its
    // archive state, the remote tasks or the schedule may never come): past
    // the time-out the mode goes on to its start, which shows the failure.
    const u64 perSecond = m_pTicks->GetTicksPerSecond();
    const u64 now = m_pTicks->GetTicks();
    // The flag latches, so Start can still tell that the load timed out. A tick rate of zero gives
    // no seconds to compare and never times out.
    if (!m_bLoadTimedOut && perSecond && f64(now - m_uLoadStart) / f64(perSecond) >= f64(kLoadTimeoutSeconds))
        m_bLoadTimedOut = true;
    return m_bLoadTimedOut;
}

// ---- frame

bool CQBTVGameModeCommon::RunCommonUpdate(f32 step) {
    // A call that comes back in while ChannelUpdate runs gets just the base update and false, so
    // the caller's session work is done once, by the outer call.
    if (m_bInCommonUpdate) {
        CGameModeBase::Update(step);
        return false;
    }
    m_bInCommonUpdate = true;
    ChannelUpdate(step);
    m_bInCommonUpdate = false;
    return true;
}

void CQBTVGameModeCommon::UpdateSession(f32 step) {
    // With a failed UI archive the machine is left idle: the mode's start gives it no session to
    // run.
    if (m_iUIArchiveState != kFailed && m_pMachine) m_pMachine->Update(step);
    const bool failing = HUDAccess::GetHUDSystem() && HUDAccess::HasRoleFailure();
    if (m_roleFailure.Update(failing)) PostOnlineError(kDataErrorQuit);
}

// ---- unload

bool CQBTVGameModeCommon::IsLeavingChannelModes() const {
    if (m_bMarkedForUnload) return true;
    CGame* game = CGame::GetInstance();
    if (!game) return false;
    // Finds this mode and judges by the one after it. With three modes i takes 0 and 1, so the
    // last mode has no successor and the answer is false. Writing i + 1 < count, not i < count -
    // 1, keeps an empty list from wrapping around. A successor named like the channel movie, in
    // any letter case, means the channel goes on.
    for (u32 i = 0; i + 1 < game->GetGameModeCount(); ++i) {
        if (game->GetGameMode(i) != this) continue;
        CGameModeBase* next = game->GetGameMode(i + 1);
        return next && strcasecmp(next->GetAttributes().GetName(), kChannelMovie) != 0;
    }
    return false;
}

bool CQBTVGameModeCommon::BeginChannelUnload(const char* event) {
    CEventDataGameMode& unloading = UnloadPayload();
    unloading.m_pGameModeData = this;
    PostPayload(event, &unloading);
    // The session view is reset while the machine still exists, and the pointer is cleared so that
    // the mode's destructor does not destroy it again.
    if (m_pMachine) {
        ResetSessionView(m_pMachine);
        if (CGamePlayers* players = CGamePlayers::Get()) players->DeactivateAllPlayers();
        m_pMachine->Destroy();
        m_pMachine = nullptr;
    }
    // False means the guide and the movie were left in place, as when another channel mode
    // follows.
    if (!IsLeavingChannelModes()) return false;
    IChannelModeHost& host = IChannelModeHost::Current();
    host.LeaveGuide();
    host.UnloadMovie(kChannelMovie);
    return true;
}

u32 CQBTVGameModeCommon::IsUnloaded() {
    bool base = CGameModeQB::IsUnloaded() != 0;
    if (base && HUDAccess::GetHUDSystem()) base = HUDAccess::IsHUDSettled();
    if (!IsLeavingChannelModes()) return base ? 1u : 0u;
    IChannelModeHost& host = IChannelModeHost::Current();
    if (base && !host.IsMovieLoaded(kChannelMovie)) return 1;
    // This is polled: the movie is asked to unload once, even if the base unload is still going
    // on, and later calls wait for both.
    if (!m_bMovieUnloadRequested) {
        host.UnloadMovie(kChannelMovie);
        m_bMovieUnloadRequested = 1;
    }
    return 0;
}
