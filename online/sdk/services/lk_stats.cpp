#include "online/sdk/services/lk_stats.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"

namespace {

void Start(lkRemoteTaskManager* manager, lkReference<lkRemoteTask>& task, lkTaskParams& params,
           lkTaskResult** results, uint32_t capacity) {
    params.setTaskResultPointers(results, capacity);
    if (!manager) {
        lkLogMessage("lkStats: no task manager");
        return;
    }
    const lkLobbyErrorCode code = manager->startTask(task, params);
    if (code != LK_NO_ERROR) lkLogMessage("lkStats: task %u not started (%u)", unsigned(params.getTaskId()), unsigned(code));
}

template <class T>
bool ListGiven(lkTaskParams& params, const T* values, uint32_t count) {
    if (count == 0 || values) return true;
    lkLogMessage("lkStats: %u values given as null", unsigned(count));
    params.setFailed();
    return false;
}

}  // namespace

bool lkStatsInfo::deserialize(lkByteBuffer& buffer) {
    return buffer.readUInt64(m_entityId) && buffer.readInt64(m_rating) && buffer.readUInt64(m_rank) &&
           buffer.readString(m_entityName, kEntityNameReadLimit) && buffer.readUInt32(m_trailingValue);
}

bool lkStatsInfo::serialize(lkByteBuffer& buffer) const {
    return buffer.writeUInt32(m_leaderboardId) && buffer.writeUInt64(m_entityId) &&
           buffer.writeUChar8(uint8_t(m_writeMode)) && buffer.writeInt64(m_rating);
}

bool lkStatsInfoEx::deserialize(lkByteBuffer& buffer) {
    if (!m_row) {
        lkLogMessage("lkStatsInfoEx: no row attached");
        return false;
    }
    if (!buffer.readUInt32(m_leaderboardId) || !buffer.readUInt32(m_status)) return false;
    if (m_status != 0) return buffer.readUInt64(m_entityId);
    if (!m_row->deserialize(buffer)) return false;
    m_entityId = m_row->m_entityId;
    m_row->m_leaderboardId = m_leaderboardId;
    return true;
}

void lkStats::writeStats(lkReference<lkRemoteTask>& task, lkStatsInfo* const* rows, uint32_t count) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskWriteStats);
    if (ListGiven(params, rows, count)) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!rows[i]) {
                lkLogMessage("lkStats::writeStats: row %u is null", unsigned(i));
                params.setFailed();
                break;
            }
            params.addSerializable(*rows[i]);
        }
    }
    Start(m_taskManager, task, params, nullptr, 0);
}

void lkStats::readByEntities(lkReference<lkRemoteTask>& task, uint8_t taskId, uint32_t leaderboardId,
                             const uint64_t* entityIds, lkTaskResult** results, uint32_t count) {
    task = nullptr;
    lkTaskParams params(kServiceId, taskId);
    params.addUInt32(leaderboardId);
    if (ListGiven(params, entityIds, count))
        for (uint32_t i = 0; i < count; ++i) params.addUInt64(entityIds[i]);
    Start(m_taskManager, task, params, results, count);
}

void lkStats::readStatsByEntityIDs(lkReference<lkRemoteTask>& task, uint32_t leaderboardId,
                                   const uint64_t* entityIds, lkTaskResult** results, uint32_t count) {
    readByEntities(task, kTaskReadStatsByEntityIDs, leaderboardId, entityIds, results, count);
}

void lkStats::readStatsByEntityIDList(lkReference<lkRemoteTask>& task, uint32_t leaderboardId,
                                      const uint64_t* entityIds, lkTaskResult** results, uint32_t count) {
    readByEntities(task, kTaskReadStatsByEntityIDList, leaderboardId, entityIds, results, count);
}

void lkStats::readStatsByRank(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, uint64_t firstRank,
                              lkTaskResult** results, uint32_t maxResults) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskReadStatsByRank);
    params.addUInt32(leaderboardId);
    params.addUInt64(firstRank);
    params.addUInt32(maxResults);
    Start(m_taskManager, task, params, results, maxResults);
}

void lkStats::readStatsByPivot(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, uint64_t pivotEntityId,
                               lkTaskResult** results, uint32_t maxResults) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskReadStatsByPivot);
    params.addUInt32(leaderboardId);
    params.addUInt64(pivotEntityId);
    params.addUInt32(maxResults);
    Start(m_taskManager, task, params, results, maxResults);
}

void lkStats::readStatsByRating(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, int64_t rating,
                                lkTaskResult** results, uint32_t maxResults) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskReadStatsByRating);
    params.addUInt32(leaderboardId);
    params.addInt64(rating);
    params.addUInt32(maxResults);
    Start(m_taskManager, task, params, results, maxResults);
}

void lkStats::readStatsEx(lkReference<lkRemoteTask>& task, const uint64_t* entityIds,
                          const uint32_t* leaderboardIds, lkTaskResult** results, uint32_t leaderboardCount,
                          uint32_t entityCount) {
    task = nullptr;
    const uint64_t capacity = uint64_t(leaderboardCount) * entityCount;
    if (capacity > UINT32_MAX) {
        lkLogMessage("lkStats::readStatsEx: %u x %u results", unsigned(leaderboardCount), unsigned(entityCount));
        return;
    }
    // The reply fills one row class throughout, so the rows must agree in
    // size. With no entities there are no results to look at.
    if (results && capacity != 0) {
        size_t previous = 0;
        for (uint32_t i = 0; i < leaderboardCount; ++i) {
            const lkStatsInfoEx* wrapper = dynamic_cast<const lkStatsInfoEx*>(results[i]);
            if (!wrapper || !wrapper->getRow()) {
                lkLogMessage("lkStats::readStatsEx: result %u has no row", unsigned(i));
                return;
            }
            const size_t size = wrapper->getRow()->sizeOf();
            if (i != 0 && size != previous) {
                lkLogMessage("lkStats::readStatsEx: row %u is %u bytes, row %u %u", unsigned(i), unsigned(size),
                             unsigned(i - 1), unsigned(previous));
                return;
            }
            previous = size;
        }
    }
    lkTaskParams params(kServiceId, kTaskReadStatsEx);
    params.addUInt32(entityCount);
    if (ListGiven(params, entityIds, entityCount))
        for (uint32_t i = 0; i < entityCount; ++i) params.addUInt64(entityIds[i]);
    params.addUInt32(leaderboardCount);
    if (ListGiven(params, leaderboardIds, leaderboardCount))
        for (uint32_t i = 0; i < leaderboardCount; ++i) params.addUInt32(leaderboardIds[i]);
    Start(m_taskManager, task, params, results, uint32_t(capacity));
}

void lkStats::readStatsByRatings(lkReference<lkRemoteTask>& task, uint32_t leaderboardId, const int64_t* ratings,
                                 lkTaskResult** results, uint32_t count) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskReadStatsByRatings);
    params.addUInt32(leaderboardId);
    params.addUInt32(count);
    if (ListGiven(params, ratings, count))
        for (uint32_t i = 0; i < count; ++i) params.addInt64(ratings[i]);
    Start(m_taskManager, task, params, results, count);
}
