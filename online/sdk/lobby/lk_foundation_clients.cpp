#include "online/sdk/lobby/lk_foundation_clients.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"
#include "online/sdk/services/lk_service_records.h"

namespace {

// Queues the block; a block the manager refuses gives no task at all, so
// that no caller polls a task that was never sent. A send failure gives the
// failed task.
void StartTask(lkRemoteTaskManager* manager, lkTaskParams& params, lkReference<lkRemoteTask>& task,
               const char* what) {
    task = nullptr;
    if (!manager) {
        lkLogMessage("%s: no task manager", what);
        return;
    }
    const lkLobbyErrorCode result = manager->startTask(task, params);
    if (result == LK_NO_ERROR) return;
    lkLogMessage("%s: task not started (%d)", what, int(result));
    if (task && task->getStatus() == LK_EMPTY) task = nullptr;
}

lkReference<lkRemoteTask> StartTask(lkRemoteTaskManager* manager, lkTaskParams& params, const char* what) {
    lkReference<lkRemoteTask> task;
    StartTask(manager, params, task, what);
    return task;
}

}  // namespace

// ---- link code -----------------------------------------------------------

void lkLinkCode::publishLink(lkReference<lkRemoteTask>& task, uint64_t userId, const uint32_t* values,
                             lkLinkExtended* results, uint32_t count, const void* data, uint32_t dataLength,
                             bool flag) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskPublishLink, lkTaskParams::kDefaultInitialSize,
                        lkTaskParams::kDefaultMaximumSize);
    params.addString16(m_contextName);
    params.addUInt64(userId);
    params.addUInt32(count);
    if (count > 0 && !values) {
        lkLogMessage("lkLinkCode::publishLink: no values");
        params.setFailed();
    }
    for (uint32_t i = 0; i < count && values; ++i) params.addUInt32(values[i]);
    if (dataLength == 0) {
        params.addNaN();
    } else {
        if (dataLength > kMaxLinkData) {
            lkLogMessage("lkLinkCode::publishLink: %u bytes of data cut to %u", dataLength, kMaxLinkData);
            dataLength = kMaxLinkData;
        }
        params.addBlob(data, dataLength);
    }
    params.addBool(flag);
    params.setTaskResults(results, count);
    StartTask(m_taskManager, params, task, "lkLinkCode::publishLink");
}

void lkLinkCode::getLinks(lkReference<lkRemoteTask>& task, uint32_t value, const char* const* names,
                          lkLinkExtended* results, uint32_t count) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskGetLinks, lkTaskParams::kDefaultInitialSize,
                        lkTaskParams::kDefaultMaximumSize);
    params.addString16(m_contextName);
    params.addUInt32(value);
    params.addUInt32(count);
    if (count > 0 && !names) {
        lkLogMessage("lkLinkCode::getLinks: no names");
        params.setFailed();
    }
    for (uint32_t i = 0; i < count && names; ++i) params.addString(names[i], lkLinkExtended::kNameSize);
    params.setTaskResults(results, count);
    StartTask(m_taskManager, params, task, "lkLinkCode::getLinks");
}

// ---- friends ---------------------------------------------------------------

lkReference<lkRemoteTask> lkFriends::getProposals(lkFriendProposal* results, uint32_t maximum, int32_t extra) {
    lkTaskParams params(kServiceId, kTaskGetProposals);
    params.addUInt32(maximum);
    if (extra >= 0) params.addUInt32(uint32_t(extra));
    params.setTaskResults(results, maximum);
    return StartTask(m_taskManager, params, "lkFriends::getProposals");
}

lkReference<lkRemoteTask> lkFriends::sendProposals(const lkFriendProposal* proposals, uint32_t count, int32_t extra) {
    lkTaskParams params(kServiceId, extra >= 0 ? kTaskSendProposalsExtra : kTaskSendProposals);
    if (extra >= 0) params.addUInt32(uint32_t(extra));
    if (count > 0 && !proposals) {
        lkLogMessage("lkFriends::sendProposals: no proposals");
        params.setFailed();
    }
    for (uint32_t i = 0; i < count && proposals; ++i) {
        const lkFriendProposal& proposal = proposals[i];
        params.addUInt64(proposal.m_userId);
        if (proposal.m_messageLength == 0) continue;
        if (proposal.m_messageLength > lkFriendProposal::kMessageSize) {
            // Never past the record's own message field.
            lkLogMessage("lkFriends::sendProposals: message of %u bytes", proposal.m_messageLength);
            params.setFailed();
            break;
        }
        params.addBlob(proposal.m_message, proposal.m_messageLength);
    }
    return StartTask(m_taskManager, params, "lkFriends::sendProposals");
}

lkReference<lkRemoteTask> lkFriends::sendUserIDs(uint8_t taskId, const uint64_t* ids, uint32_t count) {
    lkTaskParams params(kServiceId, taskId);
    if (count > 0 && !ids) {
        lkLogMessage("lkFriends: no user ids");
        params.setFailed();
    }
    for (uint32_t i = 0; i < count && ids; ++i) params.addUInt64(ids[i]);
    return StartTask(m_taskManager, params, "lkFriends::sendUserIDs");
}

lkReference<lkRemoteTask> lkFriends::sendUserIDsA(const uint64_t* ids, uint32_t count) {
    return sendUserIDs(kTaskSendUserIDsA, ids, count);
}

lkReference<lkRemoteTask> lkFriends::sendUserIDsB(const uint64_t* ids, uint32_t count) {
    return sendUserIDs(kTaskSendUserIDsB, ids, count);
}

// ---- geo-location ----------------------------------------------------------

lkReference<lkRemoteTask> lkGeoLocation::getDMLInfo(lkDMLInfo* result) {
    lkTaskParams params(kServiceId, kTaskGetDMLInfo);
    if (!result) {
        lkLogMessage("lkGeoLocation::getDMLInfo: no result");
        params.setFailed();
    }
    params.setTaskResults(result, 1);
    return StartTask(m_taskManager, params, "lkGeoLocation::getDMLInfo");
}

// ---- event log ---------------------------------------------------------------

lkEventLog::lkEventLog(lkRemoteTaskManager* taskManager, bool categoryFilter)
    : lkServiceClient(taskManager), m_categoryFilter(categoryFilter) {}

void lkEventLog::clearCategoryFilter() {
    m_categoryFilterReceived = false;
    m_filteredCategoryCount = 0;
}

bool lkEventLog::addFilteredCategory(uint32_t category) {
    if (m_filteredCategoryCount >= kMaxFilteredCategories) return false;
    m_filteredCategories[m_filteredCategoryCount++] = category;
    return true;
}

void lkEventLog::setCategoryFilterReceived(bool received) { m_categoryFilterReceived = received; }

uint32_t lkEventLog::getFilteredCategory(uint32_t index) const {
    return index < m_filteredCategoryCount ? m_filteredCategories[index] : 0;
}

bool lkEventLog::isKept(uint32_t category) const {
    if (!m_categoryFilter) return true;
    // Until the lobby's list is complete nothing may leave.
    if (!m_categoryFilterReceived) return false;
    for (uint32_t i = 0; i < m_filteredCategoryCount; ++i)
        if (m_filteredCategories[i] == category) return false;
    return true;
}

bool lkEventLog::shouldUploadEvent(uint32_t category) {
    if (isKept(category)) return true;
    ++m_droppedEvents;
    return false;
}

lkReference<lkRemoteTask> lkEventLog::recordEvents(const lkEventInfo* events, uint32_t count, lkTaskResult* results) {
    lkTaskParams params(kServiceId, kTaskRecordEvents);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count && events; ++i)
        if (shouldUploadEvent(events[i].m_category)) ++kept;
    if (kept == 0) return lkReference<lkRemoteTask>(new lkFinishedTask(LK_DONE));

    params.addUInt32(kept);
    for (uint32_t i = 0; i < count; ++i)
        if (isKept(events[i].m_category)) params.addSerializable(events[i]);
    if (results) params.setTaskResults(results, count);
    return StartTask(m_taskManager, params, "lkEventLog::recordEvents");
}
