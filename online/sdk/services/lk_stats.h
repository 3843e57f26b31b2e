#pragma once
// Leaderboards (service 4): writing rows and reading them by rank, by a
// pivot entity, by rating, by lists of entities or ratings, and several
// entities on several leaderboards at once. Every leaderboard row class of
// the game derives from lkStatsInfo.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkRemoteTask;

// One leaderboard row. A derived row calls the base read or write first
// and then reads or writes its own columns in the leaderboard's order, and
// reports its own size.
class lkStatsInfo : public lkTaskResult, public lkSerializable {
public:
    static constexpr uint32_t kDefaultWriteMode = 1;
    static constexpr uint32_t kEntityNameSize = 65;
    // A read keeps at most 63 characters of the name.
    static constexpr uint32_t kEntityNameReadLimit = 64;

    lkStatsInfo() = default;

    // Entity id, rating, rank, name, trailing value; the leaderboard id and
    // the write mode are not part of a read row.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkStatsInfo); }
    // Leaderboard id, entity id, write mode (one byte), rating.
    bool serialize(lkByteBuffer& buffer) const override;

    uint32_t m_leaderboardId = 0;
    uint64_t m_entityId = 0;
    uint32_t m_writeMode = kDefaultWriteMode;
    int64_t m_rating = 0;
    uint64_t m_rank = 0;
    char m_entityName[kEntityNameSize] = {};
    // Follows the name in a read row; carried, not interpreted.
    uint32_t m_trailingValue = 0;
};

// One entity on one leaderboard, for readStatsEx. The caller attaches the
// row that receives the entity's values before the request.
class lkStatsInfoEx : public lkTaskResult {
public:
    lkStatsInfoEx() = default;
    explicit lkStatsInfoEx(lkStatsInfo* row) : m_row(row) {}

    // Leaderboard id and status; status 0 is followed by the row, which
    // then takes the wrapper's leaderboard id and gives its entity id;
    // another status by the entity id alone. Fails without a row.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkStatsInfoEx); }

    lkStatsInfo* getRow() const { return m_row; }
    void setRow(lkStatsInfo* row) { m_row = row; }

    uint32_t m_leaderboardId = 0;
    uint32_t m_status = 0;
    uint64_t m_entityId = 0;
    // Not owned.
    lkStatsInfo* m_row = nullptr;
};

class lkStats : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 4;

    static constexpr uint8_t kTaskWriteStats = 1;
    static constexpr uint8_t kTaskReadStatsByEntityIDs = 3;
    static constexpr uint8_t kTaskReadStatsByRank = 4;
    static constexpr uint8_t kTaskReadStatsByPivot = 5;
    static constexpr uint8_t kTaskReadStatsByRating = 6;
    static constexpr uint8_t kTaskReadStatsByEntityIDList = 7;
    static constexpr uint8_t kTaskReadStatsEx = 11;
    static constexpr uint8_t kTaskReadStatsByRatings = 12;

    explicit lkStats(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
    ~lkStats() { m_taskManager = nullptr; }

    // Every operation clears the out task and then holds what the task
    // manager started: a request it refused (a write that failed, a list
    // given as null) is a task left LK_EMPTY. Without a task manager the
    // out task stays null.
    //
    // Results are the caller's pointers, one per row it wants read, each to
    // an lkStatsInfo-derived row (lkStatsInfoEx for readStatsEx); rows and
    // pointers must outlive the task.

    // The rows back to back, each through its own write.
    void writeStats(lkReference<lkRemoteTask>& task, lkStatsInfo* const* rows, uint32_t count);
    // Up to count rows of the given entities.
    void readStatsByEntityIDs(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, const uint64_t* entityIds,
                              lkTaskResult** results, uint32_t count);
    void readStatsByRank(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, uint64_t firstRank,
                         lkTaskResult** results, uint32_t maxResults);
    void readStatsByPivot(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, uint64_t pivotEntityId,
                          lkTaskResult** results, uint32_t maxResults);
    void readStatsByRating(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, int64_t rating,
                           lkTaskResult** results, uint32_t maxResults);
    // The same request as readStatsByEntityIDs under its own task id.
    void readStatsByEntityIDList(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, const uint64_t* entityIds,
                                 lkTaskResult** results, uint32_t count);
    // Up to leaderboardCount x entityCount wrappers. The wrappers among the
    // first leaderboardCount results must each have a row, all rows of one
    // size; otherwise nothing is sent and the out task stays null.
    void readStatsEx(lkReference<lkRemoteTask>& task, const uint64_t* entityIds, const uint32_t* leaderboardIds,
                     lkTaskResult** results, uint32_t leaderboardCount, uint32_t entityCount);
    void readStatsByRatings(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, const int64_t* ratings,
                            lkTaskResult** results, uint32_t count);

private:
    void readByEntities(lkReference<lkRemoteTask>& task, uint8_t taskId, uint32_t leaderboardId,
                        const uint64_t* entityIds, lkTaskResult** results, uint32_t count);
};
