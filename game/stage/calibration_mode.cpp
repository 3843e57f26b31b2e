#include "game/stage/calibration_mode.h"

#include "core/memory/heap_manager.h"
#include "game/component/gameponent_set.h"
#include "game/config/touch_play.h"
#include "game/front/player_setup.h"
#include "game/rules/autoplay.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/session/game_to_hud.h"
#include "game/session/game_time.h"
#include "game/session/hud_gameponents.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_populator.h"
#include "game/stage/stage_standins.h"
#include "game/rules/video_transition_gameponent.h"
#include "video/media_player.h"
#include "video/video_manager.h"

#include <cstring>

// CGameModeCalibration registers with the play-and-flow unit (game/types/play_flow_unit.cpp).

namespace {
using namespace StageDataEvents;

void StopMedia() {
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Stop();
}
void ReleaseMedia() {
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Release();
}
}  // namespace

CGameModeCalibration::CGameModeCalibration(const char* setlistName) { SetSetlistName(setlistName); }

CGameModeCalibration::~CGameModeCalibration() {
    if (m_pMachine) {
        m_pMachine->Destroy();
        m_pMachine = nullptr;
    }
    // Deleted without its unload (the game's shutdown removes the modes
    // still running): the gameponents go first, then the record they read
    // that this mode made, which would otherwise stay installed for good.
    CGameModeBase::Shutdown();
    ReleaseGameTimeRecord();
}

void CGameModeCalibration::ReleaseGameTimeRecord() {
    if (!m_bOwnsGameTime) return;
    CGameTimeRecord::Destroy();
    m_bOwnsGameTime = false;
}

void CGameModeCalibration::Initialise() {
    CGameModeBase::Initialise();
    CreateGameponents();
    if (!m_pMachine) m_pMachine = CSongStateMachine::Create();
}

void CGameModeCalibration::Start() {
    ReleaseMedia();
    if (m_pMachine) m_pMachine->StartSession(0);
    CommonActivate();
    // Its set list plays on the ring of four tracks, as the concert's does.
    if (m_pSetlist) m_pSetlist->SetUpTracks();
}

void CGameModeCalibration::UpdateMode(f32 step) {
    CGameModeBase::UpdateMode(step);
    if (m_pMachine) m_pMachine->Update(step);
}

void CGameModeCalibration::ResetGameponents() {
    StopMedia();
    ReleaseMedia();
    CGameModeBase::ResetGameponents();
    if (m_pMachine) m_pMachine->RestartSong();
}

u32 CGameModeCalibration::Deactivate() {
    StopMedia();
    if (m_pMachine) m_pMachine->Abort();
    SubscribeRestart(false);
    return CGameModeBase::Deactivate();
}

void CGameModeCalibration::SubmitRenderLayers() {
    if (m_pMachine) m_pMachine->Render();
}

void CGameModeCalibration::Pause() { StopMedia(); }

void CGameModeCalibration::Resume() { ReleaseMedia(); }

void CGameModeCalibration::Shutdown() {
    if (m_pMachine) {
        ResetSessionView(m_pMachine);
        m_pMachine->Destroy();
        m_pMachine = nullptr;
    }
    CGameModeBase::Shutdown();
    ReleaseGameTimeRecord();
}

CStandInGameponent* CGameModeCalibration::FindStandIn(const char* standsFor) const {
    for (CGameponent_Base* g : m_gameponents)
        if (auto* s = dynamic_cast<CStandInGameponent*>(g); s && std::strcmp(s->GetStandsFor(), standsFor) == 0)
            return s;
    return nullptr;
}

void CGameModeCalibration::CreateGameponents() {
    HeapManager* heaps = HeapManager::Instance();
    CScopedThreadHeap onHeap(heaps ? heaps->FindHeap("Default") : nullptr);
    auto create = [this](auto* g) {
        AddGameponent(g);
        return g;
    };

    create(new CHUDToGameGameponent());

    SSetlistPopulatorSetup populatorSetup;
    populatorSetup.m_iKind = 1;
    populatorSetup.m_uTrackId = 0;
    populatorSetup.m_szSetlistName.Assign(m_szSetlistName.c_str());
    populatorSetup.m_aiParams[0] = 0;
    populatorSetup.m_aiParams[1] = populatorSetup.m_aiParams[2] = populatorSetup.m_aiParams[3] = -1;
    populatorSetup.m_iExtra = -1;
    create(new CSetlistPopulatorGameponent(populatorSetup));

    SSetlistGameponentSetup setlistSetup;
    setlistSetup.m_szName.Assign(m_szSetlistName.c_str());
    setlistSetup.m_uTrackCount = 0;
    setlistSetup.m_iKind = 2;
    setlistSetup.m_iConcertSetlistType = 0;
    m_pSetlist = create(new CGameponentSetlist(setlistSetup));

    create(new CGameponentGuitarLocalPlay());
    // Local play, and autoplay's power button, read each player's
    // "GameControlMap" through the player set-up, as on the stage.
    CGameponentGuitarLocalPlay::SetControlSource(&CPlayerSetupState::PlayerGameControls);
    CAutoPlayGuitarGameponent::SetControlSource(&CPlayerSetupState::PlayerGameControls);
    auto* autoplay = create(new CAutoPlayGuitarGameponent(TouchPlay::IsActive()));
    auto* guitar = create(new CGuitarGameponent());
    // The visibility reads the game-time record: this mode makes one when
    // none is there, rather than handing on a record that does not exist.
    if (!CGameTimeRecord::Get()) {
        CreateGameTimeRecord();
        m_bOwnsGameTime = CGameTimeRecord::Get() != nullptr;
    }
    create(new CHUDVisibilityGameponent(CGameTimeRecord::Get()));
    auto* video = create(new CGameponentVideoTransition(SVideoTransitionSetup::FromSharedVideos(m_szSetlistName.c_str())));
    auto* toHUD = create(new CGameponentGameToHUD());

    CGameponentSet* set = GetGameponentSet();
    if (!set) return;
    CEventListenerGroup& group = set->GetListenerGroup();
    CSetlistPopulatorGameponent::LinkSetlistTracks(&m_pSetlist->GetSetlistTracksInput()).Link(group);
    Gameponent::LinkData(SongDataEvents::kTransition, &m_pSetlist->GetTransitionInput(), group);
    Gameponent::LinkData(SongDataEvents::kTransitionCommands, &video->m_Commands, group);
    // Guitar, player input, scoring, vanta power, both singing data and the
    // rock meter; the guitar's own inputs are not linked here.
    CGameponentGameToHUD::LinkAllInputs(*toHUD, group);

    // Autoplay: each guitar player's brain takes the player and a 1/60 s
    // step, and plays the chords the guitar judgement has due for it.
    autoplay->UseJudgement(&guitar->GetStream());
    CGamePlayers* players = CGamePlayers::Get();
    for (u32 i = 0; i < CAutoPlayGuitarGameponent::kRoles; ++i) {
        CPlayer* player = players ? players->GetPlayerForRole(kRoleGuitar, i) : nullptr;
        if (!player) continue;
        autoplay->Wire(i, player, 0.016666668f);
    }
}
