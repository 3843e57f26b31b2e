/*
 * Turns a table of skill values into ranks and scores on one song's leaderboard, in two reads
 * driven by Update. The first read fetches the top row and the number of entries, from which each
 * skill gets a rank and a provisional score; the second fetches the rows at those ranks and puts
 * real scores in place. m_own carries the service's answer to the estimator, and m_pending passes
 * the outcome on to the caller. One estimate runs at a time, and its table belongs to the caller,
 * who must keep it alive until the request completes or is cancelled.
 */
#include "multiplayer/zeruzevuras/zeruzevura_score_estimator.h"

#include "core/xml/xml_value.h"
#include "game/services/game_feature_objects.h"

#include <cmath>

const RegistryTypeInfo ZeruzevuraScoreEstimator::kKey{"ZeruzevuraScoreEstimatorRef_serviceTypeInfo"};

namespace {
// The unsigned integer part; a value that is no number or below 0 gives 0,
// one past the range its top.
u64 UnsignedPart(f32 v) {
    if (!(v > 0.0f)) return 0;
    // The literal rounds to 2^64, so any value that gets as far as the cast fits into u64.
    if (v >= 18446744073709551615.0f) return ~0ull;
    return u64(v);
}

// The leaderboard service, when it is idle and no read more urgent than ours waits.
ILeaderboardService* IdleService() {
    ILeaderboardService* service = ILeaderboardService::Find();
    const LeaderboardQueryPriorityChecker* checker = LeaderboardQueryPriorityChecker::Find();
    if (!service || !service->IsIdle() ||
        (checker && checker->HasMoreUrgent(ZeruzevuraScoreEstimator::kQueryPriority)))
        return nullptr;
    return service;
}
}  // namespace

u64 SongRowScore(const CLeaderboardRowsQuery& row) { return u64(row.m_iScoreColumn); }

ZeruzevuraScoreEstimator::ZeruzevuraScoreEstimator() = default;

// m_bOwnConfig makes Initialise keep this pointer even if it is null, in which case no listener is
// registered.
ZeruzevuraScoreEstimator::ZeruzevuraScoreEstimator(CloudConfig* config) : m_pConfig(config), m_bOwnConfig(true) {}

ZeruzevuraScoreEstimator::~ZeruzevuraScoreEstimator() {
    // The configuration holds this object's address and must not be left with it after
    // destruction.
    if (m_bListening && m_pConfig) m_pConfig->RemoveListener(this, kSection);
    m_bListening = false;
}

ZeruzevuraScoreEstimator* ZeruzevuraScoreEstimator::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<ZeruzevuraScoreEstimator*>(r->GetService(kKey)) : nullptr;
}

// While already listening, a repeated call changes only the heap.
void ZeruzevuraScoreEstimator::Initialise(IAllocPool* heap) {
    m_pHeap = heap;
    if (m_bListening) return;
    if (!m_bOwnConfig) {
        CloudConfig* config = CCloudConfigFeature::FindCloudConfig();
        m_pConfig = config ? config : &CloudConfig::Main();
    }
    // The registration may deliver at once.
    m_bListening = true;
    if (!m_pConfig || !m_pConfig->AddListener(this, kSection)) m_bListening = false;
}

void ZeruzevuraScoreEstimator::Shutdown() {
    // The listener is removed before m_lock is taken, so the lock is not held during the call into
    // the configuration.
    if (m_bListening && m_pConfig) m_pConfig->RemoveListener(this, kSection);
    m_bListening = false;
    CScopedLock lock(m_lock);
    Reset(kShutDown);
}

void ZeruzevuraScoreEstimator::OnCloudConfigChanged(const XmlElement* section) {
    // A missing section keeps the threshold last delivered.
    if (!section) return;
    XmlValue::GetUInt(section->first_node("MinSongLeaderboardEntries"), m_uMinEntries);
}

// Both callers hold m_lock. The waiting request is failed with the code, and the table is let go
// with its entries as they stand.
void ZeruzevuraScoreEstimator::Reset(i32 code) {
    m_pending.CompleteFailure(code);
    m_own.Clear();
    m_pTable = nullptr;
    m_sink.Clear();
    m_bRanksStage = false;
    m_bRetry = false;
}

void ZeruzevuraScoreEstimator::CancelEstimate() {
    CScopedLock lock(m_lock);
    Reset(kShutDown);
}

void ZeruzevuraScoreEstimator::Estimate(CRequestResult& caller, i32 songBoard, ZeruzevuraEstimateTable& table) {
    CScopedLock lock(m_lock);
    if (table.m_uCount == 0) return caller.Refuse(kEmptyTable);
    if (m_own.m_uState != CRequestResultState::kNone || m_pTable || m_bRanksStage) return caller.Refuse(kBusy);
    // The clamp is written into the caller's table. ReadRanks relies on it, since it copies the
    // ranks into an array of kCapacity.
    if (table.m_uCount > ZeruzevuraEstimateTable::kCapacity) table.m_uCount = ZeruzevuraEstimateTable::kCapacity;
    m_pTable = &table;
    m_iSongBoard = songBoard;
    m_sink.Clear();
    // One row from rank 0 gives the top score. Without a service the refusal is stored in m_own,
    // so the caller hears of it from Update like any other failure.
    if (ILeaderboardService* service = ILeaderboardService::Find())
        service->ReadByRank(m_own, songBoard, 0, 1, m_sink);
    else
        m_own.Refuse(ILeaderboardService::kFailureBusy);
    m_pending.Bind(m_pHeap, caller);
}

void ZeruzevuraScoreEstimator::ReadRanks() {
    u64 ranks[ZeruzevuraEstimateTable::kCapacity];
    const u32 n = m_pTable->m_uCount;
    for (u32 i = 0; i < n; ++i) ranks[i] = m_pTable->m_aEntries[i].m_uRank;
    // Drops the top row, or on a retry whatever the last attempt left, so that only rows of this
    // read are matched with the table.
    m_sink.Clear();
    ILeaderboardService* service = IdleService();
    if (!service) {
        m_bRetry = true;
        return;
    }
    service->ReadByRanks(m_own, m_iSongBoard, ranks, n, m_sink);
    // Busy again: tried on a later update; any other refusal fails the
    // callers at the next one.
    m_bRetry = m_own.m_uState == CRequestResultState::kFailed && m_own.m_iErrorCode == ILeaderboardService::kFailureBusy;
    // Leaves m_own empty for the next attempt; Update makes it before looking at m_own.
    if (m_bRetry) m_own.Clear();
}

void ZeruzevuraScoreEstimator::Finish() {
    m_pTable = nullptr;
    m_bRanksStage = false;
}

void ZeruzevuraScoreEstimator::Update(f32) {
    CScopedLock lock(m_lock);
    // No request is under way during a retry, so m_own is not examined until ReadRanks has placed
    // one.
    if (m_bRetry) {
        if (m_pTable) ReadRanks();
        else m_bRetry = false;
        return;
    }
    m_own.Refresh();
    if (m_own.m_uState == CRequestResultState::kFailed) {
        m_pending.CompleteFailure(m_own.m_iErrorCode);
        m_own.Clear();
        // The estimate is over: a later one must not be refused as busy.
        Finish();
        return;
    }
    if (m_own.m_uState != CRequestResultState::kSucceeded || !m_pTable) return;
    ZeruzevuraEstimateTable& table = *m_pTable;
    if (!m_bRanksStage) {
        // An empty leaderboard is a success with every score 0, not a failure.
        if (m_sink.Count() == 0) {
            for (u32 i = 0; i < table.m_uCount; ++i) table.m_aEntries[i].m_uScore = 0;
            m_own.Clear();
            m_pending.CompleteSuccess(true);
            Finish();
            return;
        }
        const u32 entries = m_sink.GetResultCount();
        // Too few entries for an estimate also ends as a success, but with the table's count set
        // to 0; callers have to check the count.
        if (entries < m_uMinEntries) {
            table.m_uCount = 0;
            m_own.Clear();
            m_pending.CompleteSuccess(true);
            Finish();
            return;
        }
        const u64 top = SongRowScore(m_sink[0]);
        for (u32 i = 0; i < table.m_uCount; ++i) {
            SZeruzevuraEstimate& e = table.m_aEntries[i];
            // With 101 entries, a top score of 50000 and skill 0.75, the rank is 100 * 0.25 = 25
            // and the score 37500. Skill 1 gives rank 0 and the top score, skill 0 the last rank,
            // 100, and score 0.
            e.m_uRank = UnsignedPart((f32(entries) - 1.0f) * (1.0f - e.m_fSkill));
            e.m_uScore = UnsignedPart(f32(top) * e.m_fSkill);
        }
        m_bRanksStage = true;
        m_own.Clear();
        ReadRanks();
        return;
    }
    // Rows are matched by rank, not by position, so their order does not matter and entries
    // sharing a rank all get its score. An entry whose rank brought no row keeps the provisional
    // score from the first stage.
    for (u32 r = 0; r < m_sink.Count(); ++r) {
        const CLeaderboardRowsQuery& row = m_sink[r];
        for (u32 i = 0; i < table.m_uCount; ++i)
            if (table.m_aEntries[i].m_uRank == row.m_uRank) table.m_aEntries[i].m_uScore = SongRowScore(row);
    }
    m_own.Clear();
    m_pending.CompleteSuccess(true);
    Finish();
}
