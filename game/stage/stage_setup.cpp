// The concert's gameponents: created in the order they update and publish
// each frame, so that a consumer made after its producer reads that
// producer's data of the same frame, then linked consumer to producer.
#include "game/stage/stage_game_mode.h"

#include "core/memory/heap_manager.h"
#include <chrono>
#include "game/component/gameponent_set.h"
#include "game/game.h"
#include "game/front/player_setup.h"
#include "game/game_host.h"
#include "game/rules/scoring_gameponent.h"
#include "game/session/game_clock.h"
#include "game/session/active_gameplay.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/session/players.h"
#include "game/rules/score/dynamic_difficulty.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_populator.h"
#include "game/stage/stage_standins.h"
#include "game/stage/time_stretch_sources.h"
#include "game/rules/autoplay.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/guitar_tracker.h"
#include "game/rules/local_totem.h"
#include "game/rules/rock_meter.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/rules/game_mode_gameponents.h"
#include "game/rules/guitar_style_detector.h"
#include "game/rules/live_calibration.h"
#include "game/rules/singing_gameponents.h"
#include "game/rules/singing_microphone.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/config/touch_play.h"
#include "video/video_manager.h"

namespace {

using namespace StageDataEvents;

i64 NowMs() {
    // The time provider lives above the game; its source is the system clock.
    using namespace std::chrono;
    return i64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

void CGameModeViredArozaz::CreateGameponents() {
    HeapManager* heaps = HeapManager::Instance();
    CScopedThreadHeap onHeap(heaps ? heaps->FindHeap("Default") : nullptr);
    CGameponentSet* set = GetGameponentSet();
    CGamePlayers* players = CGamePlayers::Get();
    const bool quickPlay = m_launch.m_uPlayKind == 1;

    Create(new CGameponentGameTime());
    CreateGameTimeRecord();
    Create(new CHUDToGameGameponent());
    // Keeps the concert's "Live" movie loaded for as long as the mode's
    // gameponents live.
    if (auto* live = Create(new CScaleformGameponent())) live->SetMovieName(StageEvents::kLiveMovie);
    if (IGameUI* ui = CGame::GetInstance() ? CGame::GetInstance()->GetGameUI() : nullptr)
        ui->LoadMovie(StageEvents::kLiveMovie);
    if (m_launch.m_bTutorial) CreateTutorialGameponents();

    SSetlistPopulatorSetup populatorSetup;
    populatorSetup.m_iKind = 1;
    populatorSetup.m_uTrackId = m_launch.m_uPlayKind;
    populatorSetup.m_szSetlistName.Assign(m_launch.m_szSetlistName.c_str());
    populatorSetup.m_aiParams[0] = m_launch.m_iFirstTrackIndex;
    populatorSetup.m_aiParams[1] = populatorSetup.m_aiParams[2] = populatorSetup.m_aiParams[3] = -1;
    populatorSetup.m_iExtra = -1;
    populatorSetup.m_uTrackIdCount = m_launch.m_uTrackIdCount;
    for (u32 i = 0; i < m_launch.m_uTrackIdCount && i < SSetlistPopulatorSetup::kMaxTrackIds; ++i)
        populatorSetup.m_auTrackIds[i] = m_launch.m_auTrackIds[i];
    Create(new CSetlistPopulatorGameponent(populatorSetup));

    SSetlistGameponentSetup setlistSetup;
    setlistSetup.m_szName.Assign(m_launch.m_szSetlistName.c_str());
    setlistSetup.m_uTrackCount = m_launch.m_uTrackIdCount;
    for (u32 i = 0; i < m_launch.m_uTrackIdCount && i < SSetlistGameponentSetup::kMaxTracks; ++i)
        setlistSetup.m_auTrackIds[i] = m_launch.m_auTrackIds[i];
    setlistSetup.m_iKind = 2;
    setlistSetup.m_iConcertSetlistType = i32(m_launch.m_uPlayKind);
    m_pSetlist = Create(new CGameponentSetlist(setlistSetup));
    CGameData* gameData = CGameData::Get();
    CPersistentGameData* persistent = gameData ? gameData->GetGameDataBlock() : nullptr;
    m_gameplayTarget.Bind(persistent ? &persistent->GetGameplay() : nullptr);
    if (persistent) m_pSetlist->SetGameplayData(&m_gameplayTarget);

    auto* video = Create(new CGameponentVideoTransition(SVideoTransitionSetup::FromSharedVideos(m_launch.m_szSetlistName.c_str())));
    Create(new CGameponentGuitarLocalPlay());
    // Local play reads each player's "GameControlMap" through the player set-up.
    CGameponentGuitarLocalPlay::SetControlSource(&CPlayerSetupState::PlayerGameControls);
    // Autoplay passes the power button of the same map through.
    CAutoPlayGuitarGameponent::SetControlSource(&CPlayerSetupState::PlayerGameControls);
    auto* autoplay = Create(new CAutoPlayGuitarGameponent(TouchPlay::IsActive()));
    Create(new CTimeStretchGameponent(&TimeStretchSources::Playback(), &TimeStretchSources::Controls()));
    auto* active = Create(new CGameponentActiveGameplay());
    Create(new CRulesetGameponent());
    auto* guitar = Create(new CGuitarGameponent());
    Create(new CGuitarStyleDetectorComponent());
    Create(new CAudioControlGameponent());
    // The concert plays its own built-in power and keeps it while asleep.
    auto* vanta = Create(new CGameponentVantaPower(players, false, true));
    Create(new CHUDVisibilityGameponent(CGameTimeRecord::Get()));
    // The concert is the opening set.
    auto* calibration = Create(new CGameponentLiveCalibration(true));
    calibration->SetOnboardingRecord(&m_onboarding);
    Create(new CGameponentCyberSing());
    auto* singingLogic = Create(new CGameponentSinging_Logic());
    auto* singingScoring = Create(new CGameponentSinging_Scoring());
    auto* scoring = Create(new CScoringGameponent());
    auto* toHUD = Create(new CGameponentGameToHUD());
    auto* totem = Create(new CGameponentLocalTotem());
    // The radio is told the set list, the play kind and whether onboarding
    // is still to be done (it keeps to the opening set until then).
    SRadioRecord radioRecord;
    radioRecord.m_szName.Assign(m_launch.m_szSetlistName.c_str());
    radioRecord.m_uValue = m_launch.m_uPlayKind;
    radioRecord.m_bFlag = !COnboardingProgress::IsComplete(m_onboarding);
    auto* radio = GameModeGameponents::AddGameponent<CGameponentRadio>(*this, radioRecord);
    auto* difficulty = Create(new CGameponentDynamicDifficulty());
    // The play kind is its score mode: a set (0) scores each song from the
    // per-track results at its set-list position, other kinds from the
    // performance record.
    auto* leaderboard = Create(new CGameponentQuickplayLeaderboard(m_launch.m_uPlayKind));
    // The stage's drop-in/drop-out raises no inactivity dialog.
    CGameponentDropInDropOut* dropInOut = quickPlay ? Create(new CGameponentDropInDropOut()) : nullptr;
    auto* rockMeter = Create(new CGameponentRockMeter());
    m_pRockMeter = rockMeter;

    if (!set) return;
    CEventListenerGroup& group = set->GetListenerGroup();
    CSetlistPopulatorGameponent::LinkSetlistTracks(&m_pSetlist->GetSetlistTracksInput()).Link(group);
    CGuitarGameponent::LinkInputData(*guitar, kGuitarPlayerInput, group);
    CGuitarGameponent::LinkInputData(*guitar, kAutoplayInput, group);
    CGuitarGameponent::LinkRulesetData(*guitar, group);
    scoring->LinkInputs(group);
    singingLogic->LinkInputs(group);
    singingScoring->LinkInputs(group);
    Gameponent::LinkData(SongDataEvents::kTransition, &m_pSetlist->GetTransitionInput(), group);
    Gameponent::LinkData(SongDataEvents::kTransitionCommands, &video->m_Commands, group);
    CGameponentGameToHUD::LinkAllInputs(*toHUD, group);
    CHUDToGameGameponent::LinkFromHUDData(vanta->GetHUDInput(), group);
    difficulty->LinkInputs(group);
    CGuitarGameponent::LinkActiveGameplayData(*guitar, group);
    active->LinkInputs(group);
    calibration->LinkInputs(group);
    Gameponent::LinkData(SongDataEvents::kSetlist, &leaderboard->SetlistInput(), group);
    Gameponent::LinkData(SongDataEvents::kTrack, &leaderboard->TrackInput(), group);
    Gameponent::LinkData(kRockMeter, &m_pSetlist->GetRockMeterInput(), group);
    Gameponent::LinkData(kGuitar, &rockMeter->GetGuitarInput(), group);
    if (radio) Gameponent::LinkData(kScoring, &radio->m_scoring, group);
    if (dropInOut) dropInOut->LinkInputs(group);
    // Only the concert tells the video transition what the HUD shows.
    CHUDToGameGameponent::LinkFromHUDData(video->m_HudToGame, group);

    // Autoplay: each guitar player's brain takes the player and a 1/60 s
    // step, and plays the chords the guitar judgement has due for it; its
    // input reaches the judgement through the autoplay input link above.
    autoplay->UseJudgement(&guitar->GetStream());
    for (u32 i = 0; i < CAutoPlayGuitarGameponent::kRoles; ++i) {
        CPlayer* player = players ? players->GetPlayerForRole(kRoleGuitar, i) : nullptr;
        if (!player) continue;
        autoplay->Wire(i, player, 0.016666668f);
    }
    Gameponent::LinkData(SongDataEvents::kTrack, &totem->GetTrackInput(), group);
    Gameponent::LinkData(kGuitarPlayerInput, &vanta->GetGuitarInput(), group);
    // Autoplay passes the power button through its own input, so vanta
    // power hears it there as well.
    Gameponent::LinkData(kAutoplayInput, &vanta->GetGuitarInput(), group);
}

void CGameModeViredArozaz::CreateTutorialGameponents() {
    CGameponentSet* set = GetGameponentSet();
    auto* dateTime = Create(new CGameponentAsynchronousDateTime(NowMs()));
    (void)dateTime;
    auto* provider = Create(new CGameponentTutorialAssetTimelineProvider());
    auto* timeline = GameModeGameponents::AddGameponent<CGameponentAssetTimeline>(*this);
    // It reads the game data's scheduled-content overrides; without game
    // data it has none.
    if (timeline) {
        CGameData* data = CGameData::Get();
        CPersistentGameData* persistent = data ? data->GetGameDataBlock() : nullptr;
        timeline->SetModeContext(persistent ? &persistent->GetScheduledContentOverrides() : nullptr);
    }
    auto* tracker = Create(new CGameponentGuitarTracker());
    if (!set) return;
    CEventListenerGroup& group = set->GetListenerGroup();
    Gameponent::LinkData(kDateTimePublishName, &provider->m_DateTimeInput, group);
    if (timeline) {
        Gameponent::LinkData(kDateTimePublishName, &timeline->m_DateTimeInput, group);
        Gameponent::LinkData(kAssetChannelData, &timeline->m_AssetChannelInput, group);
    }
    Gameponent::LinkData(kGuitarPlayerInput, &tracker->GetPlayerInput(), group);
    Gameponent::LinkData(kAutoplayInput, &tracker->GetPlayerInput(), group);
    Gameponent::LinkData(kVantaPower, &tracker->GetVantaPowerInput(), group);
    Gameponent::LinkData(kGuitar, &tracker->GetGuitarInput(), group);
}
