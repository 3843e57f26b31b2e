/*
 * Runs a performance recorder through a state machine whose state and song flags live in the
 * owning gameponent, so this class itself keeps little more than the recorder. Update makes at
 * most one transition per call: connection, recorder, profile read, then back and forth between
 * idle and sampling as m_bSongTracked rises and falls. Idle also calls FinishSong on each update
 * without a tracked song, and the guards there let one commit through until m_bCommitted is
 * lowered again. CheckProfile decides once, after the read, whether the loaded profile is kept.
 */
#include "multiplayer/zeruzevuras/zeruzevura_performance_tracker.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/payload/payload_records.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/rules/send_distribution.h"
#include "game/services/game_data.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/registry_lookup.h"
#include "online/corvent_processor.h"

namespace {
// The download's failure codes: each leaves a fresh profile.
constexpr u32 kFailedCodes[] = {2, 3, 5, 7, 9};
constexpr u32 kProfileVersion = 11;

// A missing processor counts as offline, so the tracker goes on waiting.
bool IsOnline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    return processor && processor->IsOnline();
}

// Null when there is no player list or no primary user; callers must treat that as nothing to
// sample or report.
CPlayer* PrimaryPlayer() {
    CGamePlayers* players = CGamePlayers::Get();
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (!players || user == CPlayerServices::kNoUser) return nullptr;
    return players->FindPlayerByUserID(user);
}

const CGameConfig* Config() { return GameConfig::Get(); }

// Until the user-storage delay has run out no profile goes up; without the
// game's distributor nothing holds it back.
bool UserStorageDelayElapsed() {
    const CGame* game = CGame::GetInstance();
    const COnlineServicesDistributor* distributor = game ? game->GetSendDistributor() : nullptr;
    return !distributor || distributor->IsUserStorageDelayElapsed();
}

// The player kind the tracker never samples: a zeruzevura standing in a slot.
bool IsExcludedKind(const CPlayer& player) {
    const CPlayerDataRemote* remote = player.Find<CPlayerDataRemote>();
    return remote && remote->m_bRemote && remote->m_uRemoteWord == 1;
}

void PostProfileError() {
    CEventDataOnlineError e;
    e.m_iSource = 4;
    e.m_iCode = 0;
    e.m_iValueC = 3;
    e.m_iValueD = 2;
    e.m_szOptionKey.Assign("STR_DIALOGOPTION_CONNECTION_ERROR");
    e.m_szDescriptionKey.Assign("STR_DIALOGDESCRIPTION_ZERUZEVURA_ERROR");
    EventManager& events = EventManager::Instance();
    // With the event manager not yet initialised the error is dropped, not queued for later.
    if (events.IsInitialised())
        events.Post(CEventName(CZeruzevuraPerformanceTrackerLogic::kErrorEvent), SEventArg::Payload(&e, kEventArgPayload2));
}

// The heap is only passed along for the recorder's Start. The config argument stays at its null
// default.
IZeruzevuraTrackerLogic* MakeLogic(CGameponentZeruzevuraPerformanceTracker& owner, IAllocPool* heap) {
    return new CZeruzevuraPerformanceTrackerLogic(owner, heap);
}
}  // namespace

void CZeruzevuraPerformanceTrackerLogic::Install(bool on) { ZeruzevuraTrackerHooks::SetFactory(on ? &MakeLogic : nullptr); }

CZeruzevuraPerformanceTrackerLogic::CZeruzevuraPerformanceTrackerLogic(CGameponentZeruzevuraPerformanceTracker& owner,
                                                                       IAllocPool* heap, CloudConfig* config)
    : m_owner(owner), m_pHeap(heap), m_pConfig(config) {}

// The recorder was given addresses inside m_owner, so it is torn down here while the owner's
// fields still exist. Without a recorder, as before kCreate has run, there is nothing to undo.
CZeruzevuraPerformanceTrackerLogic::~CZeruzevuraPerformanceTrackerLogic() {
    if (!m_pRecorder) return;
    m_pRecorder->CancelRead();
    m_pRecorder->Stop();
    m_pRecorder.reset();
}

// A new state takes effect on the next call: when a song starts, one update moves kIdle to
// kSampling and the following one is the first that can sample. The connection is tested in
// kWaitOnline alone; no later state goes back to it.
void CZeruzevuraPerformanceTrackerLogic::Update(f32) {
    using T = CGameponentZeruzevuraPerformanceTracker;
    switch (m_owner.m_uState) {
        case T::kWaitOnline:
            if (IsOnline()) m_owner.m_uState = T::kCreate;
            break;
        case T::kCreate: {
            CPlayerServices& services = CPlayerServices::Get();
            const u64 id = services.GetOnlineUserId(services.GetPrimaryUser());
            // Neither the null id nor the invalid one names a player: wait.
            if (id == CCorventUserID::kNull || id == CCorventUserID::kInvalid) break;
            const CGameData* data = CGameData::Get();
            // The prefix becomes part of the storage path, so touch play and guitar play keep
            // separate profiles for one user.
            const char* prefix = data && data->IsTouchGuitar() ? "Touch" : "";
            m_pRecorder = std::make_unique<CZeruzevuraPerformanceRecorder>(0, &m_owner.m_guitar, &m_owner.m_track,
                                                                           &m_owner.m_bSongAutoplayed, prefix, id, m_pConfig);
            m_pRecorder->Start(m_pHeap);
            m_owner.m_uState = T::kRead;
            break;
        }
        case T::kRead:
            // Lowered before the read because CheckProfile only raises it.
            m_owner.m_bFreshProfile = false;
            m_pRecorder->Read();
            m_owner.m_uState = T::kWaitRead;
            break;
        case T::kWaitRead: {
            u32 code = 0;
            if (m_pRecorder->Poll(code) == 0) break;
            // The tracker becomes idle whatever the code says. No state leads back to kRead, so a
            // failed read is not repeated; CheckProfile deals with it instead.
            m_owner.m_uState = T::kIdle;
                    CheckProfile(code);
            break;
        }
        case T::kSampling:
            // The end of a song only changes the state here; the score and the upload follow from
            // kIdle on a later update.
            if (!m_owner.m_bSongTracked) {
                m_owner.m_uState = T::kIdle;
                break;
            }
            if (ShouldSample()) m_pRecorder->Sample();
            break;
        case T::kIdle:
            // FinishSong may return early while the storage delay runs or the recorder has not
            // merged, so it is called again on each idle update until it gets through.
            if (m_owner.m_bSongTracked)
                m_owner.m_uState = T::kSampling;
            else
                FinishSong(false);
            break;
        default:
            break;
    }
}

bool CZeruzevuraPerformanceTrackerLogic::ShouldSample() const {
    const CPlayer* player = PrimaryPlayer();
    if (!player || !player->IsActivated() || IsExcludedKind(*player) || m_owner.m_bSongAutoplayed) return false;
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    if (!clock) return false;
    // Time counts from the song's start, and both ends of the window are included. A track from 10
    // to 190 lasts 180, so t = 180 is sampled, while t = -0.5 or 180.5 is not. An end before the
    // start gives a negative duration, which no t satisfies.
    const f32 t = clock->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected);
    const f32 duration = m_owner.m_track.m_fEndGameTime - m_owner.m_track.m_fStartGameTime;
    return t >= 0.0f && t <= duration;
}

// The version and the configured reset come before the transfer code, so an outdated profile is
// redrawn without an error event even if the code is a failure. A current profile with a code
// outside kFailedCodes, such as 4, is kept.
void CZeruzevuraPerformanceTrackerLogic::CheckProfile(u32 code) {
    const CGameConfig* config = Config();
    const bool reset = config && config->ResetZeruzevuraProfile != 0;
    if (m_pRecorder->IsCurrentVersion() && !reset) {
        bool failed = false;
        for (u32 c : kFailedCodes) failed = failed || c == code;
        if (!failed) return;
        // Raised on both branches below, so the next song's score is kept from the rating whether
        // the failure is announced or the profile is redrawn.
        m_owner.m_bFreshProfile = true;
        if (config && config->ZeruzevuraErrorsAreFatal != 0)
            PostProfileError();
        else
            m_pRecorder->Reset(GameUtils::RandomUInt32(0));
        return;
    }
    m_owner.m_bFreshProfile = true;
    m_pRecorder->Reset(GameUtils::RandomUInt32(0));
}

// Forcing skips the storage delay and nothing else; the other conditions still hold the commit
// back.
void CZeruzevuraPerformanceTrackerLogic::FinishSong(bool force) {
    if (!force && !UserStorageDelayElapsed()) return;
    if (!m_pRecorder || m_owner.m_bSongAutoplayed || m_owner.m_bCommitted) return;
    // Written as a negated comparison so that a NaN length is turned away along with zero and
    // negative ones.
    if (!(m_owner.m_track.m_fEndGameTime - m_owner.m_track.m_fStartGameTime > 0.0f) || !m_pRecorder->IsMerged()) return;
    const CPlayer* player = PrimaryPlayer();
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CGuitarScoreState* score = stats ? stats->GetGuitarStatistics() : nullptr;
    // The song's end has detached the record from the track; its figures stay.
    if (!score || score->Record().GetScore() <= 0) return;
    // A song played on a fresh profile is not rated, but its samples are still committed below.
    // Without a scheduled track the leaderboard id is reported as -1.
    if (!m_owner.m_bFreshProfile) {
        const auto* scheduled = static_cast<const SScheduledTrack*>(m_owner.m_track.m_pScheduledTrack);
        if (PlayerRating* rating = MultiplayerRegistry::Service<PlayerRating>())
            rating->OnSongScore(u32(score->Record().GetScore()), scheduled ? scheduled->m_iLeaderboardId : -1);
    }
    m_pRecorder->Commit();
    // Stops the next idle update from committing the same song again. Nothing in this class lowers
    // it, so the owner's side has to do so for a new song. Clearing the fresh flag lets the next
    // song be rated.
    m_owner.m_bCommitted = true;
    m_owner.m_bFreshProfile = false;
}
