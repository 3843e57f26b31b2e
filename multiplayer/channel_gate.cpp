/*
 * Moves a matchmaking starter between idle, checking and enabled, one Step at a time, and switches
 * the multiplayer data streams to match. Flags on the starter ask for a change; Step answers an
 * enable by starting permission checks, polls them until both have a result, then runs Enable or
 * falls back to idle. The multiplayer check decides whether the gate opens, the rivals check only
 * whether the rivals stream runs. The state lives in the starter, while features are looked up at
 * each use and skipped when absent.
 */
#include "multiplayer/channel_gate.h"

#include "core/event/event_manager.h"
#include "core/ref/async.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "multiplayer/real_time_channel.h"
#include "game/session/player_services.h"
#include "game/stage/qbtv_game_mode.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/options_channel.h"
#include "multiplayer/multiplayer_features.h"
#include "multiplayer/player_skill.h"
#include "multiplayer/registry_lookup.h"

namespace ChannelMultiplayerGate {
namespace {
enum EState : u32 { kIdle = 0, kChecking = 1, kEnabled = 2 };

using MultiplayerRegistry::Feature;

template <typename T>
void StartStream() {
    if (T* c = Feature<T>()) c->Start();
}
template <typename T>
void StopStream() {
    if (T* c = Feature<T>()) c->Stop();
}

void Post(const char* name) {
    if (EventManager::Instance().IsInitialised()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}

// Published by the rating service every frame.
bool IsRatingAvailable() { return PlayerSkill::HasLocalRating(); }

// A missing check counts as refused rather than pending, so Step cannot wait forever for it.
u32 Outcome(CAsyncResult* check) { return check ? check->Poll() : u32(CAsyncResult::POLL_REFUSED); }

bool RivalsOptedIn() {
    const CGameData* data = CGameData::Get();
    return data && data->GetRivalsFlag();
}

void StartPermissionChecks(CQBTVMatchmakingStarter& starter) {
    starter.StartChecks(CurrentLocalUser());
    starter.m_uState = kChecking;
}

void SetRivals(bool on) {
    if (on) {
        StartStream<RivalsDataController>();
    } else {
        StopStream<RivalsDataController>();
        if (CGameData* data = CGameData::Get()) data->SetRivalsOptIn(0);
    }
    // Switching off counts as solo without asking IsSolo. The rivals flag is read only after the
    // opt-in has been set to 0 above.
    const bool solo = !on || CQBTVMatchmakingStarter::IsSolo();
    if (solo && RivalsOptedIn()) PostRivalsEnabled(true);
}

// Instruments run from 1 to 5, and a channel id of 0 or all ones means none.
bool IsValidRequest(const SessionSummary& s) {
    return s.m_uInstrument >= 1 && s.m_uInstrument <= 5 && s.m_uChannelId != 0 && s.m_uChannelId != 0xFFFFFFFFu;
}

// True means a session was started or the current one still fits. Without a generator there is
// nothing to compare, so a start is attempted.
bool RequestSession(const SessionSummary& summary, u32 user, const SessionSizeParameters& size) {
    if (!IsValidRequest(summary)) return false;
    if (MatchMakingQueryGenerator* generator = Feature<MatchMakingQueryGenerator>()) {
        // Set before the staleness test, so that the answer concerns this request.
        generator->SetRequestContext(summary, size);
        // The running session already matches.
        if (!generator->IsRequestStale()) return true;
    }
    MultiplayerController* mp = Feature<MultiplayerController>();
    return mp && mp->StartSession(summary, user, size, MultiplayerController::kSessionKey);
}

void Enable(CQBTVMatchmakingStarter& starter) {
    StartStream<OptionsDataController>();
    StartStream<RealTimeDataController>();
    // Being refused here turns off rivals only; the other streams keep running.
    SetRivals(Outcome(starter.GetRivalsCheck()) == CAsyncResult::POLL_GRANTED);
    MultiplayerController* mp = Feature<MultiplayerController>();
    if (mp) mp->Activate();
    SessionSummary summary;
    // The query holds mode, sub-mode, instrument and channel in that order. A -1 becomes
    // 0xFFFFFFFF in the cast, which IsValidRequest rejects for instrument and channel.
    summary.m_uGameMode = u32(starter.m_aiQuery[0]);
    summary.m_uSubGameMode = u32(starter.m_aiQuery[1]);
    summary.m_uInstrument = u32(starter.m_aiQuery[2]);
    summary.m_uChannelId = u32(starter.m_aiQuery[3]);
    SessionSizeParameters size;
    for (u32 i = 0; i < 3; ++i) size.m_auValues[i] = kSessionSize[i];
    // A request without an instrument or a channel cannot be matched: the
    // gate stays enabled with no session.
    if (IsValidRequest(summary))
        (void)RequestSession(summary, CurrentLocalUser(), size);
    else if (mp)
        mp->EndAllSessions();
    // Reached whatever RequestSession answered, so a session that failed to start still leaves the
    // gate enabled.
    starter.m_uState = kEnabled;
}

// Clears both request flags, so an enable raised together with a disable is dropped.
void Reset(CQBTVMatchmakingStarter& starter) {
    StopStream<RealTimeDataController>();
    StopStream<RivalsDataController>();
    StopStream<OptionsDataController>();
    StopStream<LobbyDataController>();
    if (MultiplayerController* mp = Feature<MultiplayerController>()) mp->Deactivate();
    starter.m_bEnableRequested = 0;
    starter.m_bDisableRequested = 0;
    starter.m_uState = kIdle;
}
}  // namespace

u32 CurrentLocalUser() { return CPlayerServices::Get().GetPrimaryUser(); }

void Step(CQBTVMatchmakingStarter& starter) {
    switch (starter.m_uState) {
        case kEnabled:
            // The mode took its streams down: nothing is left to switch off.
            if (!starter.m_bActive) {
                // The request flags stay as they are, so a pending enable is picked up from idle
                // by a later Step.
                starter.m_uState = kIdle;
            } else if (starter.m_bDisableRequested) {
                Reset(starter);
            } else if (starter.m_bEnableRequested) {
                // An enable while already enabled repeats the checks, after which Enable runs
                // again with the current query.
                StartPermissionChecks(starter);
                starter.m_bEnableRequested = 0;
            }
            break;
        case kChecking: {
            // Requests wait until both checks have answered.
            const u32 multiplayer = Outcome(starter.GetMultiplayerCheck());
            const u32 rivals = Outcome(starter.GetRivalsCheck());
            // Both answers are needed: a refusal from one does not end the wait for the other.
            if (multiplayer == CAsyncResult::POLL_PENDING || rivals == CAsyncResult::POLL_PENDING) break;
            if (multiplayer == CAsyncResult::POLL_GRANTED) {
                Post(kPassedPermissionCheck);
                Enable(starter);
            } else {
                Post(kFailedPermissionCheck);
                SetRivals(false);
                starter.m_uState = kIdle;
            }
            break;
        }
        default:
            // Without the player's rating the request waits for the next step.
            if (starter.m_bEnableRequested && IsRatingAvailable()) {
                StartPermissionChecks(starter);
                // Cleared only once the checks have started, so a request made before the rating
                // arrives is not lost.
                starter.m_bEnableRequested = 0;
            }
            break;
    }
}

// With no generator there is no request to keep, so it counts as stale.
bool IsRequestStale() {
    const MatchMakingQueryGenerator* generator = Feature<MatchMakingQueryGenerator>();
    return !generator || generator->IsRequestStale();
}

// False while the check is pending as well as when it is refused or missing.
bool IsRivalsPermissionGranted(CQBTVMatchmakingStarter& starter) {
    return Outcome(starter.GetRivalsCheck()) == CAsyncResult::POLL_GRANTED;
}

void PostRivalsEnabled(bool pairing) {
    if (!EventManager::Instance().IsInitialised()) return;
    CEventDataRivalsEnabled e;
    e.m_uOnlinePlayerID = CPlayerServices::Get().GetOnlineUserId(CurrentLocalUser());
    e.m_bPairing = pairing;
    EventManager::Instance().Post(CEventName(kRivalsEnabled), SEventArg::Payload(&e, kEventArgPayload));
}
}  // namespace ChannelMultiplayerGate
