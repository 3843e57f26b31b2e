/*
 * Takes zeruzevuras from the chooser, gives each a target score when a stage song begins, stops
 * them when it ends and copies their results into the owner's records. Events set m_bSongPlaying,
 * and Update moves a state machine on by at most one state per pass. Record, slot, activation list
 * and estimate entry with the same index belong together. Worker jobs hold the shared lock, so
 * stopping at a song's end goes in a fixed order: abort flags, release under the lock, then Forget
 * outside it.
 */
#include "multiplayer/zeruzevuras/zeruzevuras_runner.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "game/rules/online/leaderboard_service.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "online/corvent_processor.h"

#include <algorithm>

namespace {
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSongEnd = "EVENT_SONG_END";
constexpr const char* kChannelSet = "EVENT_QBTV_REQUESTED_CHANNEL_ID_SET";
// The estimator's busy and shut-down failures are asked again at once.
constexpr i32 kRetryBusy = 9;
constexpr i32 kRetryShutDown = 5;
// Without the service the slots start on their own targets.
constexpr i32 kNoEstimator = -1;

// Without a processor this counts as offline, so kWaitOnline keeps waiting.
bool IsOnline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    return processor && processor->IsOnline();
}

// A missing service counts as idle; otherwise kWaitSong could never leave for kStarting.
bool LeaderboardIdle() {
    const ILeaderboardService* service = ILeaderboardService::Find();
    return !service || service->IsIdle();
}

// The local player's level: its superstar status once its statistics are in.
bool LocalLevel(u32& level) {
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player = players ? players->GetPlayerAtIndex(0) : nullptr;
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    // On false the caller's level is left untouched.
    if (!superstar || !superstar->IsReady()) return false;
    level = superstar->GetStatus();
    return true;
}

// The runner comes from a plain new, so whoever calls the factory owns it.
IZeruzevurasLogic* MakeRunner(CGameponentZeruzevuras& owner, IAllocPool* heap) {
    return new CZeruzevurasRunner(owner, heap);
}
}  // namespace

CZeruzevurasRunner::CZeruzevurasRunner(CGameponentZeruzevuras& owner, IAllocPool* heap, IZeruzevuraSongSource* song,
                                       CloudConfig* config)
    : m_owner(owner) {
    // All slots get the same worker, turns and lock, which live in this runner, and pointers into
    // the owner's data, so the owner has to outlive the runner.
    SZeruzevuraShared shared;
    shared.m_pSongSource = song;
    shared.m_pGuitar = &owner.m_guitar;
    shared.m_pTrack = &owner.m_track;
    shared.m_pRulesets = &owner.m_rulesets;
    shared.m_pTurns = &m_turns;
    shared.m_pWorker = &m_worker;
    shared.m_pLock = &m_lock;
    shared.m_pHeap = heap;
    shared.m_pConfig = config;
    for (u32 i = 0; i < kSlots; ++i) m_apSlots[i] = std::make_unique<CZeruzevura>(i, shared, owner.ForcesIntensityTargets());
    EventManager& e = EventManager::Instance();
    e.Subscribe(kSongBegin, EventDelegate(this, &CZeruzevurasRunner::OnSongBegin));
    e.Subscribe(kSongEnd, EventDelegate(this, &CZeruzevurasRunner::OnSongEnd));
    e.Subscribe(kChannelSet, EventDelegate(this, &CZeruzevurasRunner::OnChannelSet));
    // Needs the slots to exist already, since each record takes its slot's decisions pointer.
    InitialiseRecords();
}

CZeruzevurasRunner::~CZeruzevurasRunner() {
    EventManager& e = EventManager::Instance();
    if (e.IsInitialised()) {
        e.Unsubscribe(kChannelSet, EventDelegate(this, &CZeruzevurasRunner::OnChannelSet));
        e.Unsubscribe(kSongEnd, EventDelegate(this, &CZeruzevurasRunner::OnSongEnd));
        e.Unsubscribe(kSongBegin, EventDelegate(this, &CZeruzevurasRunner::OnSongBegin));
    }
    // A job under way sees the abort after its step and ends before the
    // slots it works on go.
    for (auto& slot : m_apSlots) slot->SetAbort(true);
    {
        // Taking the lock waits for a running job to finish; the abort flags set above keep that
        // wait short.
        CScopedLock hold(m_lock);
        for (auto& slot : m_apSlots)
            if (slot->IsAssigned()) {
                slot->Release();
                slot->Unassign();
            }
    }
    for (auto& slot : m_apSlots) m_worker.Forget(slot.get());
    m_request.Refresh();
    if (m_request.m_uState != CRequestResultState::kNone || m_bRequested)
        if (ZeruzevuraScoreEstimator* estimator = ZeruzevuraScoreEstimator::Find()) estimator->CancelEstimate();
    m_request.Clear();
    // The records point at activation lists and decisions that go away with this runner, so they
    // must not outlast it.
    m_owner.m_records.Clear();
}

void CZeruzevurasRunner::Install(bool on) { ZeruzevurasHooks::SetFactory(on ? &MakeRunner : nullptr); }

// Rebuilds kSlots blank records. Each points at this runner's activation list and the slot's
// decisions, so later changes there show through the record without copying.
void CZeruzevurasRunner::InitialiseRecords() {
    ZeruzevuraRecordList& records = m_owner.m_records;
    records.Clear();
    for (u32 i = 0; i < kSlots; ++i) {
        CZeruzevuraRecord r;
        m_aActivations[i] = SZeruzevuraActivationList();
        r.m_pActivations = &m_aActivations[i];
        r.m_pDecisions = m_apSlots[i]->GetDecisions();
        records.Add(r);
    }
}

void CZeruzevurasRunner::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    // Songs that are not stage songs leave the flag as it is, so they start no run.
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, payload);
    if (begin && begin->m_bStageSong) m_bSongPlaying = true;
}

// Runs the state machine at once rather than at the next Update. If another song began before
// then, the flag would be true again and kWaitSongEnd would miss the end.
void CZeruzevurasRunner::OnSongEnd(u32, u32, u32, uptr) {
    m_bSongPlaying = false;
    RunStateMachine();
}

void CZeruzevurasRunner::OnChannelSet(u32, u32, u32, uptr) { Reset(); }

// Never called under the shared lock: a job the worker runs holds it.
void CZeruzevurasRunner::ReleaseSlot(CZeruzevura& slot) {
    slot.Release();
    // A job handed over but not begun would run on a released slot.
    m_worker.Forget(&slot);
}

void CZeruzevurasRunner::DropRequest() {
    m_request.Clear();
    m_bRequested = false;
}

// Returns to kWaitAssigned with blank records and no assigned slots. The playing flag is cleared
// too, so a caller that resets in mid-song has to restore it.
void CZeruzevurasRunner::Reset() {
    m_bSongPlaying = false;
    // With the flag now false, a machine in kWaitSongEnd aborts and releases its runs here, before
    // the records are rebuilt.
    RunStateMachine();
    InitialiseRecords();
    for (auto& slot : m_apSlots)
        if (slot->IsAssigned()) {
            ReleaseSlot(*slot);
            slot->Unassign();
        }
    m_bAssigned = false;
    // Brings the request's state up to date before deciding whether there is an estimate to
    // cancel.
    m_request.Refresh();
    if (m_request.m_uState != CRequestResultState::kNone || m_bRequested)
        if (ZeruzevuraScoreEstimator* estimator = ZeruzevuraScoreEstimator::Find()) estimator->CancelEstimate();
    DropRequest();
    m_uState = kWaitAssigned;
}

void CZeruzevurasRunner::AssignChooser() {
    // Reset clears the flag, but the song may still be under way. Restoring it lets the new
    // line-up start in this song instead of waiting for the next one.
    const bool playing = m_bSongPlaying;
    Reset();
    m_bSongPlaying = playing;
    const ZeruzevuraChooserList& list = *m_owner.m_chooser.m_pList;
    for (u32 i = 0; i < list.Count() && i < kSlots; ++i) {
        const CZeruzevuraChooserRecord& c = list[i];
        CZeruzevuraRecord& r = m_owner.m_records[i];
        r.m_userId = c.m_userId;
        r.m_szName = c.m_szName;
        r.m_fSkill = c.m_fSkill;
        r.m_iPlayerCardId = c.m_iPlayerCardId;
        r.m_iHighwayId = c.m_iHighwayId;
        r.m_uLevel = c.m_uLevel;
        for (u32 m = 0; m < CZeruzevuraRecord::kModifiers; ++m) r.m_aiModifiers[m] = c.m_aiModifiers[m];
        r.m_iSlotValue = c.m_iSlotValue;
        r.m_iVantaPowerId = c.m_iVantaPowerId;
        r.m_uBuiltIn = c.m_uBuiltIn;
        for (u32 f = 0; f < CZeruzevuraRecord::kFurtherValues; ++f) r.m_auFurther[f] = c.m_auFurther[f];
        m_apSlots[i]->Assign(c.m_userId.m_uId, c.m_fSkill, u32(c.m_iSlotValue));
    }
    // Set even for an empty list; the machine then runs through its states with no slot to start.
    m_bAssigned = true;
}

void CZeruzevurasRunner::RequestEstimates() {
    const auto* scheduled = static_cast<const SScheduledTrack*>(m_owner.m_track.m_pScheduledTrack);
    m_estimates = ZeruzevuraEstimateTable();
    if (!scheduled) {
        // No board to read: every slot derives its own target.
        m_bRequested = false;
        return;
    }
    // Counts all slots, assigned or not, so that entry i stays the estimate of slot i.
    m_estimates.m_uCount = kSlots;
    for (u32 i = 0; i < kSlots; ++i)
        if (m_apSlots[i]->IsAssigned()) m_estimates.m_aEntries[i].m_fSkill = m_apSlots[i]->GetSkill();
    ++m_uEstimateRequests;
    m_bRequested = true;
    if (ZeruzevuraScoreEstimator* estimator = ZeruzevuraScoreEstimator::Find())
        estimator->Estimate(m_request, scheduled->m_iLeaderboardId, m_estimates);
    else
        m_request.Refuse(kNoEstimator);
}

// Runs on each pass through kStarting until the request has settled, then starts the assigned
// slots with or without an estimate.
void CZeruzevurasRunner::TakeEstimates() {
    if (m_bRequested) {
        m_request.Refresh();
        const u32 status = m_request.m_uState;
        if (status == CRequestResultState::kNone || status == CRequestResultState::kPending) return;
        if (status == CRequestResultState::kFailed) {
            const i32 code = m_request.m_iErrorCode;
            // The new request leaves the state at kStarting, so its answer is looked at on the
            // next pass. Other codes, kNoEstimator among them, fall through to a start without
            // estimates.
            if (code == kRetryBusy || code == kRetryShutDown) {
                m_request.Clear();
                RequestEstimates();
                return;
            }
            m_estimates.m_uCount = 0;
        }
    } else {
        m_estimates.m_uCount = 0;
    }
    for (u32 i = 0; i < kSlots; ++i) {
        CZeruzevura& slot = *m_apSlots[i];
        if (!slot.IsAssigned()) continue;
        const SZeruzevuraEstimate& e = m_estimates.m_aEntries[i];
        // A score of 0 means no estimate. With m_uCount at 0 after a failure, i < 0 is false for
        // each slot, so all get kNoTarget.
        const u32 target = i < m_estimates.m_uCount && e.m_uScore != 0 ? u32(e.m_uScore) : CZeruzevura::kNoTarget;
        ReleaseSlot(slot);
        slot.SetResultDelegate(CZeruzevura::ResultDelegate(this, &CZeruzevurasRunner::OnResult));
        slot.SetStartRequested(true);
        // Clears the abort left by the previous song's end, which would otherwise stop the new
        // run.
        slot.SetAbort(false);
        slot.SetTarget(target);
        // Keeps the previous song's result from being read as this one's.
        if (i < m_owner.m_records.Count()) m_owner.m_records[i].m_bResultReady = 0;
    }
    DropRequest();
    // The song may have ended while the estimate was pending; kWaitSongEnd then finds the flag
    // false on its next pass and stops the slots.
    m_uState = kWaitSongEnd;
}

void CZeruzevurasRunner::RunStateMachine() {
    switch (m_uState) {
    case kWaitOnline:
        if (IsOnline()) m_uState = kWaitAssigned;
        break;
    case kWaitAssigned:
        if (m_bAssigned) m_uState = kWaitSong;
        break;
    case kWaitSongEnd:
        if (!m_bSongPlaying) {
            for (auto& slot : m_apSlots)
                if (slot->IsAssigned()) slot->SetAbort(true);
            {
                CScopedLock hold(m_lock);
                for (auto& slot : m_apSlots)
                    if (slot->IsAssigned()) slot->Release();
            }
            // Outside the lock: a job the worker runs waits for it.
            for (auto& slot : m_apSlots) m_worker.Forget(slot.get());
            // The slots stay assigned, so the same line-up plays the next song without a new
            // chooser list.
            m_uState = kWaitSong;
        }
        break;
    case kWaitSong:
        // A busy leaderboard delays the start; the check repeats each pass while the song plays.
        if (m_bSongPlaying && LeaderboardIdle()) {
            RequestEstimates();
            m_uState = kStarting;
        }
        break;
    case kStarting: TakeEstimates(); break;
    default: break;
    }
}

// The order matters: a new chooser list is assigned before the machine runs, and a slot told to
// start by the machine is updated in the same frame.
void CZeruzevurasRunner::Update(f32 frameTime) {
    const CGameponentZeruzevuraChooserData& chooser = m_owner.m_chooser;
    if (chooser.m_pList && chooser.m_bUpdated) AssignChooser();
    RunStateMachine();
    for (auto& slot : m_apSlots) slot->Update(frameTime);
}

void CZeruzevurasRunner::OnResult(u32 index, const u32* timeline, u32 count, u32 result, u32 percent, u32 streak,
                                  u32 difficulty) {
    ZeruzevuraRecordList& records = m_owner.m_records;
    // The record list can be shorter than the slot array once it has been cleared, so both bounds
    // are checked.
    if (index >= records.Count() || index >= kSlots) return;
    CZeruzevuraRecord& r = records[index];
    const CZeruzevura& slot = *m_apSlots[index];
    r.m_uTimelineCount = std::min(count, CZeruzevuraRecord::kTimeline);
    for (u32 i = 0; i < r.m_uTimelineCount; ++i) r.m_auTimeline[i] = timeline[i];
    r.m_uResultValue = result;
    r.m_uNotesHitPercentage = percent;
    r.m_uStreakValue = streak;
    r.m_uDifficulty = difficulty;
    r.m_bResultReady = 1;
    u32 local = 0;
    // Built-in zeruzevuras and those with a profile error get a level near the local player's. If
    // that is not ready either, the chooser's level stays.
    if (!r.m_uBuiltIn && !slot.HasProfileError()) {
        r.m_uLevel = slot.GetLevel();
    } else if (LocalLevel(local)) {
        // The remainder is 0 to 2, so the level moves by -1 to +1. Local level 20 with spread 2
        // gives 21, clamped to 20; level 1 with spread 0 gives 0, raised to 1.
        const u32 spread = GameUtils::RandomUInt31(kLevelGenerator) % 3;
        r.m_uLevel = u32(std::clamp(i32(local) + i32(spread) - 1, 1, 20));
    }
    // Otherwise the card and highway copied from the chooser stay in the record.
    if (m_owner.UsesProfileCosmetics()) {
        r.m_iPlayerCardId = i32(slot.GetPlayerCardId());
        r.m_iHighwayId = i32(slot.GetHighwayId());
    }
    for (u32 m = 0; m < CZeruzevuraRecord::kModifiers; ++m) r.m_aiModifiers[m] = i32(slot.GetModifiers()[m]);
    r.m_iVantaPowerId = slot.GetVantaPowerId();
    for (u32 f = 0; f < CZeruzevuraRecord::kFurtherValues; ++f) r.m_auFurther[f] = slot.GetFurtherValue(f);
    // The record already points at this list, so filling it is enough; times past kCapacity are
    // dropped.
    SZeruzevuraActivationList& a = m_aActivations[index];
    a.m_uCount = std::min(slot.GetActivationCount(), SZeruzevuraActivationList::kCapacity);
    for (u32 i = 0; i < a.m_uCount; ++i) a.m_afTimes[i] = slot.GetActivationTimes()[i];
}
