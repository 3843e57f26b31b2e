#pragma once
// What score a player of a given skill makes in a song: a skill s (the
// share of players one beats) stands at rank (entries - 1) x (1 - s) of the
// song's leaderboard, counted from the top, and the score of that row is
// the estimate. One estimate runs at a time: the top row first, then the
// rows at the skills' ranks.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/thread/lock.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/online/request_result.h"
#include "storage/cloud/cloud_config.h"

// One skill to estimate: the caller writes the skill, the estimator the rank
// and the score.
struct SZeruzevuraEstimate {
    f32 m_fSkill = 0.0f;
    u64 m_uRank = 0;
    u64 m_uScore = 0;
};

struct ZeruzevuraEstimateTable {
    static constexpr u32 kCapacity = 9;
    SZeruzevuraEstimate m_aEntries[kCapacity];
    u32 m_uCount = 0;
};

// A song leaderboard row's score: its first own column, 64 bits.
u64 SongRowScore(const CLeaderboardRowsQuery& row);

class ZeruzevuraScoreEstimator final : public IRegistered, public IUpdatable, public ICloudConfigListener {
public:
    static const RegistryTypeInfo kKey;  // "ZeruzevuraScoreEstimatorRef_serviceTypeInfo"
    static constexpr const char* kSection = "Zeruzevuras";
    static constexpr i32 kQueryPriority = 2;
    // A caller's failure codes besides the leaderboard service's.
    static constexpr i32 kEmptyTable = 0;
    static constexpr i32 kBusy = 9;
    static constexpr i32 kShutDown = 5;

    ZeruzevuraScoreEstimator();
    // With a configuration of the caller's (null: the cloud configuration
    // feature's, else the program's main one).
    explicit ZeruzevuraScoreEstimator(CloudConfig* config);
    ~ZeruzevuraScoreEstimator() override;
    ZeruzevuraScoreEstimator(const ZeruzevuraScoreEstimator&) = delete;
    ZeruzevuraScoreEstimator& operator=(const ZeruzevuraScoreEstimator&) = delete;

    void Initialise(IAllocPool* heap) override;
    // Runs the estimate; the time step is not used.
    void Update(f32 timeStep = 0.0f) override;
    void Shutdown() override;
    // "MinSongLeaderboardEntries", when the section has it.
    void OnCloudConfigChanged(const XmlElement* section) override;

    // Starts an estimate over the board for the table's skills; the table
    // is filled in place and must live until the caller's status ends. An
    // empty table fails at once with 0, a second estimate with 9.
    void Estimate(CRequestResult& caller, i32 songBoard, ZeruzevuraEstimateTable& table);

    // Ends the estimate that runs: its callers fail with 5 and the table is
    // let go.
    void CancelEstimate();

    bool IsRunning() const { return m_pTable != nullptr; }
    u32 GetMinSongLeaderboardEntries() const { return m_uMinEntries; }

    static ZeruzevuraScoreEstimator* Find();

private:
    using SongRows = CLeaderboardRowSet<CLeaderboardRowsQuery, ZeruzevuraEstimateTable::kCapacity>;
    void ReadRanks();
    void Finish();
    void Reset(i32 code);

    CMutex m_lock;
    CRequestResultSource m_pending;
    CRequestResult m_own;
    bool m_bRanksStage = false;
    bool m_bRetry = false;
    i32 m_iSongBoard = -1;
    u32 m_uMinEntries = 0;
    ZeruzevuraEstimateTable* m_pTable = nullptr;
    SongRows m_sink;
    IAllocPool* m_pHeap = nullptr;
    CloudConfig* m_pConfig = nullptr;
    bool m_bOwnConfig = false;
    bool m_bListening = false;
};
