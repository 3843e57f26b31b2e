/*
 * Runs a concert from loading to unloading, together with the black loading screen that covers
 * waits for a track. Initialise submits the archives, IsLoaded is polled until they and the save
 * game are settled, Activate starts the song state machine, and Update drives that machine, the
 * loading screen and the song records each frame. Failures found along the way are latched in
 * m_uLoadFailure, and the next Update answers the latch by handing over to the front end.
 * Disconnections, sign-outs and restart requests arrive as events and either pause play behind a
 * dialog or replace the mode. Deactivate and BeginUnload take down what activation set up.
 */
#include "game/stage/stage_game_mode.h"
#include "core/time/ticks.h"

#include "game/session/game_mode_front_end.h"
#include "game/session/game_dialogs.h"
#include "game/session/game_mode_qb.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/hud_access.h"
#include "game/rules/rock_meter.h"
#include "game/rules/score/player_statistics.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_manager.h"
#include "game/setlist/setlist_populator.h"
#include "game/stage/stage_standins.h"
#include "game/track/track.h"
#include "game/front/player_setup.h"
#include "storage/save/save_manager.h"
#include "video/video_lod.h"
#include "storage/storage_services.h"
#include "render/fade/screen_fade.h"
#include "video/media_player.h"
#include "game/track/song_video.h"
#include "render/pass/frame_pass.h"
#include "video/video_manager.h"

#include "game/session/game_time.h"
#include "game/session/song_session_host.h"

#include <cstdio>
#include <atomic>
#include <cstring>

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).
namespace {

// Both posting helpers drop the event silently when the event manager is not up, so callers need
// no check of their own.
bool EventsReady() { return EventManager::Instance().IsInitialised(); }
void Post(const char* name) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}
void PostPayload(const char* name, IObject* payload, u32 argument = kEventArgPayload) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload, argument));
}
IGameUI* GameUI() {
    CGame* game = CGame::GetInstance();
    return game ? game->GetGameUI() : nullptr;
}
constexpr f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// Player 0's pause overlays closed through the song's pause controller,
// which lets the song it paused play on.
void ResumePlayerZero() {
    if (CSongStateMachine* machine = CSongStateMachine::Get())
        if (ISongPauseController* pause = machine->GetPauseController()) pause->CloseOverlays(0);
}

}  // namespace

// ------------------------------------------------------------ loading screen

CStageLoadingScreen::CStageLoadingScreen(ITickSource* ticks) : m_pTicks(ticks ? ticks : &SystemTickSource()) {
    m_uTicksPerSecond = m_pTicks->GetTicksPerSecond();
    m_uLast = Now();
}

CStageLoadingScreen::~CStageLoadingScreen() = default;

u64 CStageLoadingScreen::Now() const { return m_pTicks->GetTicks(); }

// Starts the wait afresh: the clock, the spinner and the delay go back to their first values,
// while the fade's layer is made once and kept for later waits. Without a render target or frame
// pass there is no layer, and SubmitFade then draws nothing.
void CStageLoadingScreen::Begin() {
    // The fade's layer draws into the target the video manager hands out;
    // the reference to the target is not kept.
    if (!m_fade.GetLayer()) {
        Pointer<CVideoManager> videos = CVideoManager::GetShared();
        Pointer<CTexture> target = videos ? videos->GetRenderTarget() : Pointer<CTexture>();
        CFramePass* pass = CFramePass::Get();
        if (target && pass) m_fade.Init(pass->GetLayerManager(), target.Get(), nullptr);
    }
    m_fade.FadeOut(0.0f, kBlack, 0.0f, false);
    m_bPaused = false;
    // Taken anew so that the time since the last wait, or since construction, does not count
    // toward the timeout.
    m_uLast = Now();
    m_dElapsed = 0.0;
    // The game's own fade clears at once: the loading screen covers play.
    if (CScreenFade* fade = CScreenFade::GetInstance()) fade->FadeIn(0.0f, kBlack, 0.0f, false);
    m_fSpinnerDelay = kSpinnerDelay;
    m_bDelayAdjusted = false;
    m_bActive = true;
    m_bSpinnerShown = false;
    Post(StageEvents::kSpinnerActivated);
}

// Answers false when the wait has failed and the mode should give up, true while waiting, when
// done and when inactive. A missing track fails at the timeout; a track that is not ready fails at
// the timeout or as soon as its video is known to be missing. A ready track does not fail here: if
// its video shows no first frame by the timeout, the screen just ends and play goes on.
bool CStageLoadingScreen::Update(CSongStateMachine* machine) {
    if (!m_bActive) return true;
    const u64 now = Now();
    // At 1000 ticks a second, a step from 5000 to 5016 adds 0.016 s. The last reading below moves
    // on even while paused, so a pause is not added in one lump afterwards. A rate of zero adds
    // nothing, which avoids the division.
    if (!m_bPaused && m_uTicksPerSecond) m_dElapsed += f64(now - m_uLast) / f64(m_uTicksPerSecond);
    m_uLast = now;
    Pointer<CVideoManager> videos = CVideoManager::GetShared();
    const f32 timeout = videos ? videos->loadTimeout : CVideoManager::kDefaultLoadTimeout;
    const bool timedOut = m_dElapsed >= f64(timeout);
    CTrackManager* ring = CTrackManager::Get();
    CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    bool ended = false;
    bool failed = false;
    if (!track) {
        failed = timedOut;
    } else if (track->GetLoadState() == kLoadReady) {
        const STrackAssetRecord& video = track->GetRecord(kAssetVideo);
        const CTrackVideo* player = track->GetVideo();
        // A track that does not drive the shared video has no first frame to wait for.
        if (!track->IsSharedVideoUpdate()) {
            ended = true;
        } else if (video.status == kAssetLoaded) {
            // Waiting goes on while the video prepares (or has no player).
            ended = player && player->IsFirstFrameAvailable();
        } else if (video.status == kAssetFailed) {
            // A failed video does not set ended: the error is posted on each update that finds it
            // so, and the wait goes on until the timeout unless the track's state changes.
            CEventDataTrackAssetError error;
            error.m_szPath = video.path.c_str();
            error.m_iErrorKind = kAssetVideo;
            PostPayload(TrackEvents::kAssetError, &error);
        }
        // Once, when the track is first seen ready, the spinner's delay is counted again from now.
        // A track ready after 3 s brings the spinner up at 3 s plus kRunningSpinnerDelay, if the
        // video is still not there by then.
        if (!m_bDelayAdjusted) {
            m_fSpinnerDelay = f32(m_dElapsed) + kRunningSpinnerDelay;
            m_bDelayAdjusted = true;
        }
    } else {
        // A missing video fails without ending the screen here; the mode's failure path calls End
        // itself.
        failed = track->GetLoadState() == kLoadMissingVideo || timedOut;
    }
    if (timedOut || ended) {
        End();
    } else {
        if (!m_bSpinnerShown && m_dElapsed > f64(m_fSpinnerDelay)) {
            CEventDataSpinnerShow spinner;
            spinner.m_szText = "STR_BUFFERING";
            PostPayload(StageEvents::kSpinnerShow, &spinner);
            m_bSpinnerShown = true;
        }
        // A song already running under the cover is paused once, so that it does not play on
        // unseen. m_bPlayPaused records that the pause is this screen's own, and End resumes play
        // only in that case.
        if (machine && machine->IsSongRunning() && !m_bPlayPaused) {
            if (ISongPauseController* pause = machine->GetPauseController()) pause->Pause(0);
            m_bPlayPaused = true;
        }
    }
    return !failed;
}

void CStageLoadingScreen::End() {
    // A second call does nothing, so the failure path may call End whether or not Update has
    // already ended the screen.
    if (!m_bActive) return;
    // Play paused while the screen waited goes on again.
    if (m_bPlayPaused) ResumePlayerZero();
    m_bPlayPaused = false;
    // The hide event goes out only if a show event did; a short wait may end before the spinner's
    // delay has run out.
    if (m_bSpinnerShown) {
        Post(StageEvents::kSpinnerHide);
        m_bSpinnerShown = false;
    }
    m_fade.FadeIn(0.0f, kBlack, 0.0f, false);
    m_bActive = false;
    Post(StageEvents::kSpinnerDeactivated);
}

void CStageLoadingScreen::SubmitFade() {
    if (m_bActive && m_fade.GetLayer()) m_fade.Submit();
}

// ------------------------------------------------------------ mode

CGameModeViredArozaz::CGameModeViredArozaz(const SViredArozazLaunchData& launch)
    : m_launch(launch),
      m_completion(m_launch, m_onboarding, CGame::GetInstance() ? CGame::GetInstance()->GetGameData() : nullptr) {
    m_attributes.m_name.Assign("ViredArozaz");
    m_uTicksPerSecond = Time::GetTicksPerSecond();
    m_uConstructionTicks = Time::GetTicks();
    // A single-track launch takes the track's name as its set-list name, which later picks the
    // metadata archive and goes out in the load events. If the listing does not know the id, the
    // name given in the launch stays.
    if (m_launch.m_uPlayKind == 1 && m_launch.m_uTrackIdCount) {
        CTrackListing* listing = TrackListing::Get();
        if (const STrackRecord* t = listing ? listing->FindTrackById(i32(m_launch.m_auTrackIds[0])) : nullptr)
            m_launch.m_szSetlistName.Assign(t->name.c_str());
    }
    SubscribeLife(true);
}

// Withdraws whatever could still call back into this object, the dialog's answer and the event
// delegates, before its parts are deleted. Each step tolerates having been done already: the
// subscription helpers check their flags, and the machine pointer is null after BeginUnload.
CGameModeViredArozaz::~CGameModeViredArozaz() {
    // Its answer would reach a mode that is gone.
    if (IGameDialogQueue* queue = IGameDialogQueue::Get(); queue && m_uDisconnectDialog)
        if (queue->IsQueued(m_uDisconnectDialog)) queue->CloseDialog(m_uDisconnectDialog);
    m_uDisconnectDialog = 0;
    delete m_pGoToChannel;
    m_pGoToChannel = nullptr;
    SubscribeIncreased(false);
    SubscribeRestart(false);
    SubscribeLife(false);
    if (m_loading.IsActive()) Post(StageEvents::kSpinnerDeactivated);
    if (m_pMachine) {
        m_pMachine->Destroy();
        m_pMachine = nullptr;
    }
    delete m_pTypeTrackData;
    m_pTypeTrackData = nullptr;
    m_launch.m_uTrackIdCount = 0;
    // The gameponents go before the set-up that made them.
    CGameModeBase::Shutdown();
}

void CGameModeViredArozaz::SubscribeLife(bool on) {
    // The flag makes repeated calls harmless, so each delegate is registered at most once. It
    // stays unchanged when the event manager is not ready, and a later call can then still do the
    // work.
    if (!EventsReady() || on == m_bLifeSubscribed) return;
    EventManager& events = EventManager::Instance();
    if (on) {
        events.Subscribe(StageEvents::kPlatformDisconnected,
                         EventDelegate(this, &CGameModeViredArozaz::OnPlatformDisconnected));
        events.Subscribe(StageEvents::kSongEnd, EventDelegate(this, &CGameModeViredArozaz::OnSongEnd));
    } else {
        events.Unsubscribe(StageEvents::kPlatformDisconnected,
                           EventDelegate(this, &CGameModeViredArozaz::OnPlatformDisconnected));
        events.Unsubscribe(StageEvents::kSongEnd, EventDelegate(this, &CGameModeViredArozaz::OnSongEnd));
    }
    m_bLifeSubscribed = on;
}

// Held from activation to deactivation; the destructor calls it again in case the mode goes
// without being deactivated.
void CGameModeViredArozaz::SubscribeIncreased(bool on) {
    if (!EventsReady() || on == m_bIncreasedSubscribed) return;
    if (on)
        EventManager::Instance().Subscribe(SetlistEvents::kIncreasedTrack,
                                           EventDelegate(this, &CGameModeViredArozaz::OnSetlistIncreasedTrack));
    else
        EventManager::Instance().Unsubscribe(SetlistEvents::kIncreasedTrack,
                                             EventDelegate(this, &CGameModeViredArozaz::OnSetlistIncreasedTrack));
    m_bIncreasedSubscribed = on;
}

void CGameModeViredArozaz::PostSession(i32 action) {
    CGame* game = CGame::GetInstance();
    const i32 user = game ? game->GetPrimaryUser() : -1;
    // Without a game the user is -1, which the cast turns into 4294967295.
    CEventDataSession session(action, u32(user), StageEvents::kSession, "", true);
    PostPayload(StageEvents::kSessionSet, &session);
}

// ---- load

void CGameModeViredArozaz::LatchTouchPlay() {
    // Called at load and again at activation, so a change of the touch guitar setting made while
    // loading still counts. Without a player set-up the former layout value stays.
    CGame* game = CGame::GetInstance();
    const CPlayerSetupState* setup = game ? game->GetPlayerSetup() : nullptr;
    if (setup) TrackLayout::SetTouchScreenPlay(setup->IsTouchGuitarEnabled());
}

void CGameModeViredArozaz::PrepareLoad() {
    LatchTouchPlay();
    if (CVideoLod* lod = CVideoLod::Find()) lod->GetTracker().Reset();
    // The HUD prepares a highway per guitarist (at most two).
    if (HUDAccess::GetHUDSystem()) {
        CGamePlayers* players = CGamePlayers::Get();
        HUDAccess::SetGuitarRoleCount(players ? players->GetRoleCount(kRoleGuitar) : 0u);
    }
}

void CGameModeViredArozaz::BeginLoad() {
    PrepareLoad();
    Initialise();
}

void CGameModeViredArozaz::Initialise() {
    // The screen is up before the load is announced and the archives are submitted, so its clock
    // covers the whole load.
    m_loading.Begin();
    CEventDataGameMode started;
    started.m_pGameModeData = &m_uBusy;
    started.m_szName.Assign(m_launch.m_szSetlistName.c_str());
    PostPayload(StageEvents::kLoadStarted, &started);
    CGameModeBase::Initialise();
    const CGameConfig* config = GameConfig::Get();
    // The game object's test: 0 and 1 read the XML from archives.
    const i32 fromFar = config ? config->LoadXMLFromFAR : 0;
    const bool archives = CAssetManager::Exists();
    // Without a configuration the value is 0, so the common archive is still loaded. It takes
    // batch slot 1, which Activate empties; the set list's batch takes slot 0 and is also kept in
    // m_setlistBatch so that IsLoaded can see how it ended.
    if (archives && (fromFar == 1 || fromFar == 0)) {
        if (Pointer<CAssetManager::CArchiveBatch> common = CAssetManager::CreateArchiveBatch(true)) {
            common->AddArchive(StageEvents::kCommonArchive, 0, nullptr);
            Pointer<CAssetManager::CBatch> b(common.Get());
            CAssetManager::Get()->SubmitBatch(b);
            SetBatch(1, b);
        }
    }
    if (archives) {
        Pointer<CAssetManager::CArchiveBatch> setlist = CAssetManager::CreateArchiveBatch(true);
        if (setlist) {
            if (!(config && config->UseLocalQBLiveSWF)) {
                CGame* game = CGame::GetInstance();
                if (game) setlist->AddArchive(game->GetFlashArchivePath(2), 0, nullptr);
            }
            CFixedString<260> metaData;
            // An empty name, or one that gives no archive path, adds no metadata archive; the
            // batch is submitted all the same.
            if (!m_launch.m_szSetlistName.IsEmpty() &&
                StageLaunch::MetaDataArchivePath(m_launch.m_szSetlistName.c_str(), metaData))
                setlist->AddArchive(metaData.c_str(), 0, nullptr);
            m_setlistBatch = Pointer<CAssetManager::CBatch>(setlist.Get());
            CAssetManager::Get()->SubmitBatch(m_setlistBatch);
            SetBatch(0, m_setlistBatch);
        }
    }
    // Without a set list no customisations will name the HUD guitars.
    if (m_launch.m_szSetlistName.IsEmpty()) RequestCustomGuitars(false);
    IGameModeServices& services = IGameModeServices::Current();
    // The unloading is only asked for here. IsLoaded answers 0 until both movies are gone.
    if (IGameUI* ui = GameUI()) {
        for (const char* movie : {"FrontEnd", "Onboarding"})
            if (services.IsMovieLoaded(movie)) ui->UnloadMovie(movie);
    }
    // The mode's own machine idles in its one state.
    if (CGameModeStateIdle::Create(this) && GetStateMachine())
        GetStateMachine()->Request(0, CGameModeStateIdle::s_TypeInfo.Name(), nullptr, 0.0f);
    m_bStateLog = config && config->ShowGameState != 0;
    // Made once and kept until the destructor deletes it, so a second initialisation does not
    // replace it.
    if (!m_pGoToChannel) {
        m_pGoToChannel = new CQBLIveGoToQBTVDialog();
        m_pGoToChannel->SetContext(1);
    }
}

// Polled until it answers 1. The checks go from the old movies to the mode's own loading and then
// the save game, and only when these have passed is the set list's archive announced. A latched
// failure skips them all, since the waits might otherwise hold a mode that can only give up.
u32 CGameModeViredArozaz::IsLoaded() {
    m_customisations.UpdateLoading();
    // A failed mode goes on to activation, whose update handles the failure.
    if (m_uLoadFailure) return 1;
    IGameModeServices& services = IGameModeServices::Current();
    if (services.IsMovieLoaded("FrontEnd") || services.IsMovieLoaded("Onboarding")) return 0;
    if (!IsModeLoaded()) return 0;
    // The save game must not be loading or being set up; other save work
    // (a save, a delete) does not hold the concert.
    if (SaveManager* saves = StorageServices::GetSaveManager();
        saves && (saves->IsLoadPending() || saves->IsInitialisationPending()))
        return 0;
    // The set list's archive batch has finished: say so once, on this thread.
    if (m_setlistBatch) {
        // Whatever state other than loaded the batch ended in is passed on as 0, which leads to
        // the configured guitars. Dropping the reference afterwards is what keeps this to a single
        // announcement.
        OnSetlistArchiveLoaded(m_setlistBatch->GetState() == CAssetManager::STATE_LOADED ? 1u : 0u);
        m_setlistBatch.Reset();
    }
    return 1;
}

void CGameModeViredArozaz::OnSetlistArchiveLoaded(u32 result) {
    if (m_launch.m_szSetlistName.IsEmpty()) return;
    // No archive, no customisations to name the HUD guitars (a quick play's
    // track has none): the configured ones, as for a launch without a name,
    // or the concert would play with no highway at all.
    if (result != 1) {
        RequestCustomGuitars(false);
        return;
    }
    // The payload carries the name that customisations are looked up by, with the play kind as its
    // state.
    CEventDataSetlistInfo info;
    info.m_szSetlistName.Assign(m_launch.m_szSetlistName.c_str());
    info.m_uValue = 0;
    info.m_uState = m_launch.m_uPlayKind;
    PostPayload(StageEvents::kArchiveLoaded, &info);
}

void CGameModeViredArozaz::OnLoadComplete() { Post(StageEvents::kLoaded); }

// ---- activation

void CGameModeViredArozaz::Start() { Activate(); }

// Brings the loaded mode into play. The gameponents are created with this mode's set as the
// current one, the song machine is created after them, and the session starts once the started
// event is out. The base's activation comes near the end, after the restart handler is in place,
// and the set list's tracks are set up last.
void CGameModeViredArozaz::Activate() {
    LatchTouchPlay();
    CGameponentSet::SetCurrent(GetGameponentSet());
    CreateGameponents();
    m_pMachine = CSongStateMachine::Create();
    // The channel mode marks the persistent game data; the concert clears it.
    if (CGameData* data = CGameData::Get())
        if (CPersistentGameData* persistent = data->GetGameDataBlock()) persistent->SetChannelMode(false);
    {
        CEventDataGameMode started;
        started.m_pGameModeData = GetGameponentSet();
        PostPayload(StageEvents::kStarted, &started);
    }
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Release();
    PostSession(0);
    m_pMachine->StartSession(0);
    if (CGamePlayers* players = CGamePlayers::Get()) {
        // A single-track launch (play kind 1) covers guitar roles 0 and 1, other kinds role 0
        // alone; roles without a player are passed over.
        for (u32 n = 0; n < (m_launch.m_uPlayKind == 1 ? 2u : 1u); ++n) {
            CPlayer* guitarist = players->GetPlayerForRole(kRoleGuitar, n);
            if (!guitarist) continue;
            CEventDataSetDropInDropOutEnabled dropOut;
            dropOut.m_pPlayer = guitarist;
            dropOut.m_bEnabled = false;
            dropOut.m_uRequester = 16;
            PostPayload(StageEvents::kDropOutEnabled, &dropOut, 5);
        }
    }
    if (m_pGoToChannel && !COnboardingProgress::IsComplete(m_onboarding)) m_pGoToChannel->PostLegendBlocked();
    if (CGamePlayers* players = CGamePlayers::Get(); players && m_launch.m_bTutorial)
        if (CPlayer* first = players->GetPlayerForRole(kRoleGuitar, 0)) first->SetDifficulty(1, false);
    if (m_launch.m_bTutorial) Post(StageEvents::kTutorialStarted);
    const CGameConfig* config = GameConfig::Get();
    // Asked for by the profile, or still part of onboarding.
    CGameData* gameData = CGameData::Get();
    const bool calibrationWanted = gameData && gameData->GetChannelFlags().m_bLiveCalibration;
    // The configuration must allow it and there must be a reason as well. With the setting at 1,
    // onboarding complete and the profile's flag off, nothing is posted.
    if (config && config->AllowLiveCalibration == 1 &&
        (calibrationWanted || !COnboardingProgress::IsComplete(m_onboarding)))
        Post(StageEvents::kLiveCalibrationRequested);
    SubscribeIncreased(true);
    SetFrontEndReturnTarget();
    // The common activation: the current game type's track data, linked to
    // the published track, then the restart handler, then the base.
    if (CurrentGameType) {
        CGameponentDataTrack* data = CurrentGameType->CreateTrackData();
        if (data && GetGameponentSet())
            Gameponent::LinkData(SongDataEvents::kTrack, data, GetGameponentSet()->GetListenerGroup());
    }
    SubscribeRestart(true);
    CEventDataGameModeStarted qb;
    qb.m_iGameMode = kGameModeId;
    PostPayload(StageEvents::kQBStarted, &qb, 5);
    CGameModeBase::Activate();
    // The common archive's batch is let go once the base has been activated; the set list's slot
    // is left alone.
    m_batches[1].Reset();
    if (m_pSetlist) m_pSetlist->SetUpTracks();
}

// ---- play

void CGameModeViredArozaz::Update(f32 step) {
    // Handled before anything else runs. A failure latched later in this method, or by an event,
    // therefore takes effect at the next update, and the machine is not updated in the frame that
    // leaves.
    if (m_uLoadFailure) {
        FailToFrontEnd();
        return;
    }
    // Tried on each update rather than once, because the singer may be activated after the concert
    // has begun.
    AttachVocalistMicrophone();
    ApplyControlMapReset();
    CGameModeBase::UpdateMode(step);
    if (m_pMachine) m_pMachine->Update(step);
    if (m_pGoToChannel && COnboardingProgress::IsComplete(m_onboarding)) m_pGoToChannel->Update(step);
    // The songs' lines come before the state log's results lines.
    FollowSongs();
    LogSongState();
    if (!m_loading.Update(m_pMachine)) m_uLoadFailure = 1;
    // Nothing else would move the concert out of its lead-out.
    if (!m_bNextTrackFailed && NextTrackFailed()) {
        // Kept apart from the failure latch, which FailToFrontEnd clears. Should this mode be
        // updated again before it is destroyed, the same failed track would otherwise latch a
        // second failure and add a second front end.
        m_bNextTrackFailed = true;
        m_uLoadFailure = 1;
    }
}

// True when the lead-out has nothing left to move on to: the current song has reached its end, the
// set list has another track, and that track's load has failed. Outside the lead-out, or with no
// set list, manager or ring, it is false. A failed next track is thus not acted on while the
// current song still plays.
bool CGameModeViredArozaz::NextTrackFailed() const {
    if (!m_pMachine || m_pMachine->GetCurrentIndex() != SongStates::kLeadOut || !m_pSetlist) return false;
    const CSetlistManager* manager = m_pSetlist->GetManager();
    const ISetlistTrackRing* ring = m_pSetlist->GetTrackRing();
    if (!manager || !ring) return false;
    const i32 current = manager->GetCurrentIndex();
    const i32 slot = ring->GetCurrentSlot();
    if (current < 0 || slot < 0 || !manager->HasNextTrack(current)) return false;
    if (!SetlistPolicy::SongReachedEnd(*ring, u32(slot))) return false;
    // Set-list positions wrap round the ring: with four slots, position 5 is looked for in slot 1.
    const u32 next = u32(manager->NextIndex(current)) % ISetlistTrackRing::kSlots;
    return SetlistPolicy::IsFailed(ring->GetLoadState(next));
}

void CGameModeViredArozaz::AttachVocalistMicrophone() {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* singer = players ? players->GetPlayerAtIndex(2) : nullptr;
    CPlayerSetupState* setup = CPlayerSetupState::Get();
    // Player index 2 must exist and be activated before a microphone is given to it; a microphone
    // that already has a user there is left as it is.
    if (!singer || !singer->IsActivated() || !setup) return;
    if (setup->FindMicrophoneUser(2) == CPlayerSetupState::kNoUser) setup->AttachMicrophone(2);
}

void CGameModeViredArozaz::ApplyControlMapReset() {
    if (!m_launch.m_bTutorial) return;
    CGameData* data = CGameData::Get();
    CPersistentGameData* persistent = data ? data->GetGameDataBlock() : nullptr;
    if (!persistent || persistent->GetControlMapResetRequest() == 0) return;
    // The request is cleared even when there is no set-up to press the control on, so one request
    // is handled once and not again on each update.
    if (CPlayerSetupState* setup = CPlayerSetupState::Get()) setup->PressGameControl(0, 0);
    persistent->SetControlMapResetRequest(0);
}

// Called on each update, but it writes only when something has changed since the last call; the
// m_...Logged members hold what was last written. It does nothing unless the configuration asked
// for the state log.
void CGameModeViredArozaz::LogSongState() {
    if (!m_bStateLog || !m_pMachine) return;
    if (!m_bHUDLogged && m_pMachine->IsHUDActivated()) {
        m_bHUDLogged = true;
        Log::Print(1, "Stage", "HUD activated\n");
    }
    const bool highways = HUDAccess::GetHUDSystem() && HUDAccess::AnyGuitarHUDActive();
    if (highways != m_bHighwaysLogged) {
        m_bHighwaysLogged = highways;
        // The song time says whether the highway came on in time for the first
        // note; the order of the lines cannot (a long frame may end the lead-in
        // before the HUD takes the highway on). The frames handed over so far
        // tell which saved frames came before the change.
        const CGameTimeRecord* clock = CGameTimeRecord::Get();
        const CFramePass* pass = CFramePass::Get();
        Log::Print(1, "Stage", "Guitar highways %s screen at %.3f s after frame %u\n", highways ? "on" : "off",
                   f64(clock ? clock->GetTime() : 0.0f), pass ? pass->GetHandOffCount() : 0u);
    }
    // Runs before the state test further down, which returns early in most frames, so that the
    // figures are already stored when the results state is logged.
    CaptureGuitarFigures();
    // Compares the song clock with its reading at the previous update while playing. Outside that
    // state the reading becomes -1, meaning none, so the step from one song's end to the next
    // one's start is not taken for a jump. Steps backwards are not logged, since their difference
    // is negative.
    if (const CGameTimeRecord* clock = CGameTimeRecord::Get(); clock && m_pMachine->GetCurrentIndex() == SongStates::kPlaying) {
        const f32 now = clock->GetTime();
        if (m_fLoggedClock >= 0.0f && now - m_fLoggedClock > kClockJumpLogged)
            Log::Print(1, "Stage", "Song clock jumped %.3f s to %.3f s\n", f64(now - m_fLoggedClock), f64(now));
        m_fLoggedClock = now;
    } else {
        m_fLoggedClock = -1.0f;
    }
    if (m_pRockMeter) {
        const f32 meter = m_pRockMeter->GetOutput().m_fValue;
        if (meter != m_fLoggedMeter) {
            m_fLoggedMeter = meter;
            const CGameTimeRecord* clock = CGameTimeRecord::Get();
            Log::Print(1, "Stage", "Rock meter %.4f at %.3f s in clock frame %u\n", f64(meter),
                       f64(clock ? clock->GetTime() : 0.0f), clock ? clock->GetFrames() : 0u);
        }
    }
    const i32 index = m_pMachine->GetCurrentIndex();
    if (index == m_iLoggedState) return;
    m_iLoggedState = index;
    const char* name = CSongStateMachine::StateName(index);
    // A state without a name is remembered as logged but writes no line.
    if (!name) return;
    Log::Print(1, "Stage", "Song state %s\n", name);
    if (std::strcmp(name, "Gameplay_Results") == 0) LogGuitarResults();
}

// Copies each guitarist's figures for LogGuitarResults. A role with no attached record is skipped,
// not zeroed, and so keeps what was copied while the record was there.
void CGameModeViredArozaz::CaptureGuitarFigures() {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    for (u32 r = 0; r < CGuitarGameponentData::kGuitarists; ++r) {
        CPlayerStatistics* stats = CPlayerStatistics::Of(players->GetPlayerForRole(kRoleGuitar, r));
        const CGuitarTrackScoreState* s = stats ? stats->GetGuitarStatistics() : nullptr;
        // The song's record is cleared when the song ends: the figures are
        // those of its last frame.
        if (!s || !s->IsAttached()) continue;
        SGuitarFigures& f = m_aFigures[r];
        f.m_bSeen = true;
        f.m_uHit = s->Record().GetNotesHit();
        f.m_uMissed = s->Record().GetNotesMissed();
        f.m_iScore = s->Record().GetScore();
        f.m_uStars = s->Record().GetStars();
        f.m_uBestStreak = s->Record().GetHighestStreak();
    }
}

namespace {
SConcertRunOptions& RunOptions() {
    static SConcertRunOptions s_options;
    return s_options;
}
// Lowered by SetRunOptions and raised by FailToFrontEnd, so it speaks for the run begun with the
// latest options. Being atomic, it can be read from another thread.
std::atomic<bool> g_bRunFailed{false};
}  // namespace

void CGameModeViredArozaz::SetRunOptions(const SConcertRunOptions& options) {
    RunOptions() = options;
    g_bRunFailed.store(false);
}
bool CGameModeViredArozaz::HasRunFailed() { return g_bRunFailed.load(); }
const SConcertRunOptions& CGameModeViredArozaz::GetRunOptions() { return RunOptions(); }

// Keeps one record per finished song. On a change of state the song before is closed first, and
// only then are the running song's figures copied, so the new song cannot overwrite the old one's.
// For two songs: the first lead-in stores nothing, the second lead-in stores song 1, and the
// results state stores song 2.
void CGameModeViredArozaz::FollowSongs() {
    if (!m_pMachine) return;
    const SConcertRunOptions& options = RunOptions();
    const i32 index = m_pMachine->GetCurrentIndex();
    if (index != m_iFollowedState) {
        m_iFollowedState = index;
        const char* name = CSongStateMachine::StateName(index);
        const bool leadIn = name && std::strcmp(name, "Gameplay_LeadIn") == 0;
        const bool results = name && std::strcmp(name, "Gameplay_Results") == 0;
        // The song before is over once the next one leads in: its figures are
        // those of its last frame (the record is cleared as it ends).
        if ((leadIn || results) && m_current.m_bSeen) {
            SSongFigures song;
            song.m_szTrack = m_szCurrentTrack;
            song.m_uHit = m_current.m_uHit;
            song.m_uMissed = m_current.m_uMissed;
            song.m_iScore = m_current.m_iScore;
            song.m_uStars = m_current.m_uStars;
            song.m_uBestStreak = m_current.m_uBestStreak;
            m_songs.push_back(song);
            // Emptied so that the same song is not stored twice when one closing state follows
            // another with no song between.
            m_current = SGuitarFigures{};
        }
        if (results) {
            if (options.endAtResults || m_bStateLog) PrintSongFigures();
            if (options.endAtResults && !m_bEndAsked) {
                // The results state may be entered more than once; the end of the run is asked for
                // a single time.
                m_bEndAsked = true;
                CGame::RequestEnd();
            }
        }
    }
    CGamePlayers* players = CGamePlayers::Get();
    // The song list follows guitar role 0 alone, unlike the per-role figures kept for the state
    // log.
    CPlayerStatistics* stats = players ? CPlayerStatistics::Of(players->GetPlayerForRole(kRoleGuitar, 0)) : nullptr;
    const CGuitarTrackScoreState* s = stats ? stats->GetGuitarStatistics() : nullptr;
    // Copied only while the song runs, so the last running frame's values remain for the record
    // made at the next change to a lead-in or to the results.
    if (s && s->IsAttached() && m_pMachine->IsSongRunning()) {
        m_current.m_bSeen = true;
        m_current.m_uHit = s->Record().GetNotesHit();
        m_current.m_uMissed = s->Record().GetNotesMissed();
        m_current.m_iScore = s->Record().GetScore();
        m_current.m_uStars = s->Record().GetStars();
        m_current.m_uBestStreak = s->Record().GetHighestStreak();
        // Taken along with the figures, so that name and numbers belong to the same song. An empty
        // name leaves the one already held.
        if (m_pSetlist && !m_pSetlist->GetTrackData().m_szTrackName.IsEmpty())
            m_szCurrentTrack = m_pSetlist->GetTrackData().m_szTrackName;
    }
    // Halfway through the first song, the frame the main job keeps.
    if (!m_bSongFrameTaken && !options.songFramePath.empty() && m_songs.empty()) {
        const char* name = CSongStateMachine::StateName(index);
        ISongSessionHost* host = ISongSessionHost::Get();
        const CGameTimeRecord* clock = CGameTimeRecord::Get();
        // For a track that ends at 200 s, this is the first update at or past 100 s. Once a song
        // has been stored the chance is over, so the frame can come only from the first song.
        if (name && std::strcmp(name, "Gameplay_Playing") == 0 && host && clock && host->HasCurrentTrack() &&
            clock->GetTime() >= 0.5f * host->GetCurrentTrackEnd()) {
            if (CFramePass* pass = CFramePass::Get()) pass->RequestCapture(options.songFramePath.c_str());
            // Set even when there is no frame pass to ask, so the capture is not tried again.
            m_bSongFrameTaken = true;
        }
    }
}

void CGameModeViredArozaz::PrintSongFigures() const {
    for (size_t i = 0; i < m_songs.size(); ++i) {
        const SSongFigures& f = m_songs[i];
        std::printf("Song %zu \"%s\": score %d, stars %u, best streak %u, notes hit %u, missed %u\n", i + 1,
                    f.m_szTrack.c_str(), f.m_iScore, f.m_uStars, f.m_uBestStreak, f.m_uHit, f.m_uMissed);
    }
    // Flushed at once because the run may be ended straight after these lines.
    std::fflush(stdout);
}

void CGameModeViredArozaz::LogGuitarResults() {
    // The rock meter is read once, at the time of logging, and the same value is printed for each
    // guitarist.
    const f32 meter = m_pRockMeter ? m_pRockMeter->GetOutput().m_fValue : 0.0f;
    for (u32 r = 0; r < CGuitarGameponentData::kGuitarists; ++r) {
        const SGuitarFigures& f = m_aFigures[r];
        if (!f.m_bSeen) continue;
        Log::Print(1, "Stage", "Guitar %u results: notes hit %u, missed %u, score %d, rock meter %.3f\n", r, f.m_uHit,
                   f.m_uMissed, f.m_iScore, f64(meter));
    }
}

// Leaves for the front end after a failed load. The loading screen is ended first, which also
// takes its spinner down and resumes play it had paused. Old dialogs are closed before the new one
// is queued, so that the message is not stuck behind them.
void CGameModeViredArozaz::FailToFrontEnd() {
    m_loading.End();
    Post(StageEvents::kForceFailLoad);
    Log::Print(1, "Stage", "A track of the set list did not load: back to the front end\n");
    IGameDialogQueue* queue = IGameDialogQueue::Get();
    if (queue) queue->CloseAllDialogsForAllPlayers();
    if (CGame* game = CGame::GetInstance()) {
        // The modes in place are flagged before the front end is added, so that the newcomer is
        // not among those flagged.
        game->FlagGameModesForDestroy(0);
        game->AddGameMode(new CGameModeFrontEnd());
    }
    // The player is told, unless a dialog that survived the closing is up.
    bool shown = false;
    // Looks through the queues of players 0 to 3; one dialog left in any of them holds back the
    // failure message.
    for (i32 p = 0; queue && p < 4; ++p) shown = shown || queue->GetCount(p) != 0;
    if (queue && !shown) queue->Show(MakeTrackLoadFailureDialog());
    // Cleared so that a further update of this mode does not add another front end.
    m_uLoadFailure = 0;
    // A run waiting for the results would wait in the front end until its
    // frame limit, and end as if it had them.
    if (RunOptions().endAtResults && !m_bEndAsked) {
        g_bRunFailed.store(true);
        m_bEndAsked = true;
        CGame::RequestEnd();
    }
}

// Offers a single option and sets no callback: the change to the front end is already under way,
// so nothing depends on the answer.
SSessionDialog CGameModeViredArozaz::MakeTrackLoadFailureDialog() {
    SSessionDialog dialog;
    dialog.owner = 0;
    dialog.title.Assign("STR_DIALOGOPTION_CONNECTION_ERROR");
    dialog.message.Assign("STR_DIALOGDESCRIPTION_TRACK_LOAD_FAIL");
    dialog.AddOption(1);
    dialog.defaultOption = 1;
    dialog.priority = 100;
    return dialog;
}

void CGameModeViredArozaz::SubmitRenderLayers() {
    // The loading screen's fade is handed over after the song machine's own rendering.
    if (m_pMachine) m_pMachine->Render();
    m_loading.SubmitFade();
}

void CGameModeViredArozaz::ResetGameponents() {
    if (CMediaPlayer* media = CMediaPlayer::Get()) {
        media->Stop();
        media->Release();
    }
    // The gameponents are reset before the machine restarts the song, so the new attempt does not
    // begin on the old one's state.
    CGameModeBase::ResetGameponents();
    if (m_pMachine) m_pMachine->RestartSong();
}

void CGameModeViredArozaz::Pause() {
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Stop();
    // A paused mode does not answer restart requests; Resume subscribes again.
    SubscribeRestart(false);
    SecondGameponentPass();  // the base's pause pass: the third hooks
}

void CGameModeViredArozaz::Resume() {
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Release();
    SubscribeRestart(true);
    FirstGameponentPass();  // the base's resume pass: the second hooks
}

// ---- deactivation and unload

void CGameModeViredArozaz::Stop() { Deactivate(); }

u32 CGameModeViredArozaz::Deactivate() {
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Stop();
    if (m_pMachine) m_pMachine->Abort();
    if (m_launch.m_bTutorial) Post(StageEvents::kTutorialEnded);
    // Of the four cases just one keeps the raised difficulty, a tutorial that is being restarted:
    // its replacement goes on at the level reached. Leaving a tutorial, or restarting another
    // concert, restores it.
    if (!(m_bRestarting && m_launch.m_bTutorial)) RestoreDifficulty();
    PostSession(1);
    SubscribeIncreased(false);
    Post(StageEvents::kEnded);
    SubscribeRestart(false);
    return CGameModeBase::Deactivate();
}

void CGameModeViredArozaz::BeginUnload() {
    CEventDataGameMode& unloading = UnloadPayload();
    unloading.m_pGameModeData = &m_uBusy;
    PostPayload(StageEvents::kUnloadStarted, &unloading);
    // The view is reset while the machine still exists. Clearing the pointer then tells the
    // destructor, and the event handlers that test it, that the machine is gone.
    if (m_pMachine) {
        ResetSessionView(m_pMachine);
        m_pMachine->Destroy();
        m_pMachine = nullptr;
    }
    if (CGamePlayers* players = CGamePlayers::Get()) players->DeactivateAllPlayers();
    // Cleared only if it is still this mode's set, since another mode may have made its own set
    // current by now.
    if (CGameponentSet::GetCurrent() == GetGameponentSet()) CGameponentSet::SetCurrent(nullptr);
    // Dropped before Shutdown, which takes the gameponents away, so that no pointer to the set
    // list outlives it.
    m_pSetlist = nullptr;
    CGameModeBase::Shutdown();
}

bool CGameModeViredArozaz::IsIdle() const {
    // The HUD is asked only once the mode itself is idle.
    if (!CGameModeBase::IsIdle()) return false;
    if (HUDAccess::GetHUDSystem() && !HUDAccess::IsHUDSettled()) return false;
    return IGameModeServices::Current().IsHUDIdle();
}

u32 CGameModeViredArozaz::IsUnloaded() { return IsIdle() ? 1u : 0u; }

void CGameModeViredArozaz::OnUnloadComplete() {
    Post(StageEvents::kUnloaded);
    CGameModeBase::Shutdown();
}

// ---- events

void CGameModeViredArozaz::OnSetlistIncreasedTrack(u32, u32, u32, uptr value) {
    // The front end's return target is set again only when the completion record answers true for
    // the new position.
    if (m_completion.OnSetlistIncreasedTrack(i32(value))) SetFrontEndReturnTarget();
}

void CGameModeViredArozaz::RestoreDifficulty() {
    // The onboarding set list switched dynamic difficulty on for player 0:
    // off again, and the menu keeps the difficulty it reached.
    CGame* game = CGame::GetInstance();
    CGameData* data = game ? game->GetGameData() : nullptr;
    // Clearing the dynamic setting below makes this test fail the next time, so the difficulty is
    // restored once.
    if (!m_completion.IsOnboardingSetlist() || !data || data->GetDynamicDifficulty(0) == 0) return;
    CEventDataDynamicDifficulty bounds;
    bounds.m_uLowestDifficulty = 0;
    bounds.m_uHighestDifficulty = 4;
    PostPayload(StageEvents::kDifficultyBounds, &bounds);
    data->SetDynamicDifficulty(0, 0);
    if (CGamePlayers* players = CGamePlayers::Get())
        if (CPlayer* p = players->GetPlayerChecked(0)) p->SetMenuDifficulty(p->GetDifficulty());
}

void CGameModeViredArozaz::SetFrontEndReturnTarget() {
    // The tutorial returns to its own target; a band's set list would name
    // the band, which the set-list records do not carry yet.
    CGame* game = CGame::GetInstance();
    if (game && m_launch.m_bTutorial) game->SetFrontEndTarget(2);
}

// Either sign-out is enough to leave. Without a game type host the platform counts as signed in,
// and the profile matters only where the Game Center sign-in is allowed.
void CGameModeViredArozaz::OnSongEnd(u32, u32, u32, uptr) {
    // A song ending while the player is signed out (of the platform, or of
    // the profile the sign-in service asks for) returns to the front end,
    // after the awards the song may have earned are evaluated.
    IGameTypeHost* host = IGameTypeHost::Get();
    IGameModeServices& services = IGameModeServices::Current();
    const bool platformOut = host && !host->IsPlatformSignedIn();
    const bool profileOut = services.IsGameCenterSignInAllowed() && !services.IsPrimaryProfileSignedIn();
    if (!platformOut && !profileOut) return;
    CGameData* data = CGameData::Get();
    CPersistentGameData* persistent = data ? data->GetGameDataBlock() : nullptr;
    if (IAwardsManager* awards = persistent ? persistent->GetAwardsManager() : nullptr) {
        awards->EvaluateAwards(HashDetail::Crc32Text(StageEvents::kAwardGroupConcert));
        awards->EvaluateAwards(HashDetail::Crc32Text(StageEvents::kAwardGroupAchievements));
    }
    if (IDialogManager* dialogs = GameHost::Get() ? GameHost::Get()->GetDialogManager() : nullptr)
        dialogs->CloseAllDialogsForAllPlayers();
    if (CGame* game = CGame::GetInstance()) {
        game->FlagGameModesForDestroy(0);
        game->AddGameMode(new CGameModeFrontEnd());
    }
}

void CGameModeViredArozaz::OnPlatformDisconnected(u32, u32, u32, uptr) {
    // Relies on the order of the song states: those numbered below kPlaying come before play.
    // There is no song to hold yet, so the concert fails as a load would. From kPlaying on, the
    // player gets a dialog and the song is paused behind it.
    if (!m_pMachine || m_pMachine->GetCurrentIndex() < SongStates::kPlaying) {
        m_uLoadFailure = 1;
        return;
    }
    ShowDisconnectDialog();
    if (ISongPauseController* pause = m_pMachine->GetPauseController()) pause->Pause(0);
}

// Builds the dialog from three answers and shows nothing itself. Continue is offered, and is the
// default, only when onboarding is complete and play can go on; otherwise quitting is the one
// option.
SSessionDialog CGameModeViredArozaz::MakeDisconnectDialog(bool onboardingComplete, bool canContinue,
                                                          bool connectionLost) {
    SSessionDialog dialog;
    dialog.owner = 0;
    dialog.title.Assign(connectionLost ? "STR_LOST_CONNECTION" : "STR_SIGNED_OUT");
    if (!onboardingComplete || !canContinue) {
        // During onboarding the message speaks of the lost service even after a sign-out, though
        // the title still follows connectionLost. With onboarding complete, no way to continue and
        // a sign-out, the Game Center message is used.
        const bool signedOut = onboardingComplete && !connectionLost;
        dialog.message.Assign(signedOut ? "STR_SIGNED_OUT_OF_GAME_CENTER" : "STR_QBLIVE_SERVICE_LOST");
        dialog.AddOption(kDisconnectQuit);
        dialog.defaultOption = kDisconnectQuit;
    } else {
        dialog.message.Assign(connectionLost ? "STR_QBLIVE_SERVICE_LOST_CONTINUE"
                                             : "STR_SIGNED_OUT_OF_GAME_CENTER_CONTINUE");
        dialog.AddOption(kDisconnectContinue);
        dialog.AddOption(kDisconnectQuit);
        dialog.defaultOption = kDisconnectContinue;
    }
    return dialog;
}

// Answers the handle of the disconnect dialog, new or still waiting, or 0 without a queue. The
// handle is kept so that a repeat can be recognised and the destructor can withdraw the dialog.
u32 CGameModeViredArozaz::ShowDisconnectDialog() {
    IGameModeServices& services = IGameModeServices::Current();
    const CGameConfig* config = GameConfig::Get();
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    // Going on needs a way to play: the touch screen, or an attached Bluetooth guitar.
    const bool touchAllowed = TrackLayout::IsTouchScreenPlay() || (hooks && hooks->IsAnyBLEGuitarAttached());
    CTrackManager* ring = CTrackManager::Get();
    const bool canContinue = ring && ring->GetCurrentTrack() && touchAllowed;
    // Decides between the two wordings. It counts as a lost connection unless Game Center is in
    // use, the build is not an enterprise one and the primary profile is signed out; only then is
    // the player told of a sign-out.
    const bool lost = !(config && config->UseGameCenter) || services.IsEnterpriseBuild() ||
                      services.IsPrimaryProfileSignedIn();
    SSessionDialog dialog = MakeDisconnectDialog(COnboardingProgress::IsComplete(m_onboarding), canContinue, lost);
    dialog.callback = GameDialogAnswer(this, &CGameModeViredArozaz::OnDisconnectDialogOption);
    IGameDialogQueue* queue = IGameDialogQueue::Get();
    if (!queue) return 0;
    // A second disconnection while the first is unanswered asks nothing new.
    if (m_uDisconnectDialog && queue->IsQueued(m_uDisconnectDialog)) return m_uDisconnectDialog;
    // Above whatever the player is shown now.
    SSessionDialog shown;
    u32 handle = 0;
    // If the dialog at the head has priority 100, this one gets 101. With an empty queue the
    // default priority stays.
    if (queue->GetHead(0, shown, handle)) dialog.priority = shown.priority + 1;
    m_uDisconnectDialog = queue->Show(dialog);
    return m_uDisconnectDialog;
}

void CGameModeViredArozaz::OnDisconnectDialogOption(const SSessionDialog&, u32 option) {
    // The queue has taken the answered dialog away already.
    if (option == kDisconnectContinue) {
        // Play on through the controller that the disconnection paused.
        ResumePlayerZero();
        return;
    }
    // Any other option leaves the song paused and the mode in place.
    if (option != kDisconnectQuit) return;
    // During onboarding the services decide how to return; afterwards this mode is replaced by the
    // front end directly.
    if (!COnboardingProgress::IsComplete(m_onboarding)) {
        IGameModeServices::Current().ReturnToFrontEnd();
        return;
    }
    if (IGameDialogQueue* queue = IGameDialogQueue::Get()) queue->CloseAllDialogsForAllPlayers();
    if (CGame* game = CGame::GetInstance()) {
        game->FlagGameModesForDestroy(0);
        game->AddGameMode(new CGameModeFrontEnd());
    }
}

void CGameModeViredArozaz::OnRebootRequested(u32, u32 kind, u32, uptr payload) {
    // Already being replaced: a second request before this mode leaves
    // would drop another track and flag the first copy for destruction.
    if (m_bRestarting) return;
    // The reason in the payload adjusts the launch data before the mode is cloned. A request
    // without such a payload restarts with the launch data as it is.
    if (const auto* restart = PayloadAs<CEventDataGameModeRestart>(kind, payload))
        StageLaunch::ApplyRestart(m_launch, restart->m_uReason);
    // Set before the modes are flagged, because Deactivate reads it to decide whether a tutorial
    // keeps its difficulty.
    m_bRestarting = 1;
    CGame* game = CGame::GetInstance();
    if (!game) return;
    game->FlagGameModesForDestroy(0);
    game->AddGameMode(Clone());
}

// Compares the text of the names, not their addresses, and answers the first match in the
// gameponent list, or null.
CStandInGameponent* CGameModeViredArozaz::FindStandIn(const char* standsFor) const {
    for (CGameponent_Base* g : m_gameponents) {
        auto* s = dynamic_cast<CStandInGameponent*>(g);
        if (s && std::strcmp(s->GetStandsFor(), standsFor) == 0) return s;
    }
    return nullptr;
}

// Chooses what to play straight after start-up. A configured set list comes first; otherwise the
// default track becomes a launch of play kind 1 with one track id and the track's name as set-list
// name. Without a configuration, or with a track the listing does not know, the launch data keeps
// its defaults.
SViredArozazLaunchData BootLaunchFromConfig() {
    SViredArozazLaunchData launch;
    const CGameConfig* config = GameConfig::Get();
    if (!config) return launch;
    if (config->BootSetlist) {
        launch.m_szSetlistName.Assign(config->DefaultSetlist);
        return launch;
    }
    CTrackListing* listing = TrackListing::Get();
    if (const STrackRecord* t = listing ? listing->FindTrack(config->DefaultTrack) : nullptr) {
        launch.m_uPlayKind = 1;
        launch.m_auTrackIds[0] = u32(t->id);
        launch.m_uTrackIdCount = 1;
        launch.m_szSetlistName.Assign(t->name.c_str());
        launch.m_bTutorial = t->tutorialTrack == 1 ? 1 : 0;
    }
    return launch;
}
