/*
 * Turns three user group operations into remote tasks and decodes their result records. Each
 * operation clears the caller's task reference, adds its parameters in a fixed order and hands
 * them to Start, which attaches the result records and asks the manager to start the task. The
 * deserialize methods fill those records from a byte buffer.
 */
#include "online/sdk/services/lk_user_groups.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"

namespace {

// Nothing is returned, so a caller learns of a failure only from the task reference it passed in;
// the reason goes to the log. The results travel inside params and so must be set before
// startTask.
void Start(lkRemoteTaskManager* manager, lkReference<lkRemoteTask>& task, lkTaskParams& params,
           lkTaskResult* results, uint32_t capacity) {
    params.setTaskResults(results, capacity);
    if (!manager) {
        lkLogMessage("lkUserGroups: no task manager");
        return;
    }
    const lkLobbyErrorCode code = manager->startTask(task, params);
    if (code != LK_NO_ERROR)
        lkLogMessage("lkUserGroups: task %u not started (%u)", unsigned(params.getTaskId()), unsigned(code));
}

}  // namespace

bool lkUserGroupNumMembers::deserialize(lkByteBuffer& buffer) { return buffer.readUInt64(m_numMembers); }

bool lkUserGroupList::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readUInt64(m_userId)) {
        lkLogMessage("lkUserGroupList: no user id");
        return false;
    }
    uint32_t count = 0;
    bool ok = buffer.readArrayStart(LK_TYPE_UINT64, count);
    // Reset even when the array header could not be read, so a reused record does not keep its old
    // ids.
    m_groupCount = 0;
    if (ok && count > kMaxGroups) lkLogMessage("lkUserGroupList: %u groups, the first %u kept", unsigned(count), unsigned(kMaxGroups));
    // Ids beyond kMaxGroups are still read, to bring the buffer to the array's end: of 40 ids, 32
    // are stored and 8 dropped. A failed read ends the loop, and the ids stored so far stay
    // counted.
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint64_t id = 0;
        ok = buffer.readUInt64(id);
        if (ok && i < kMaxGroups) m_groupIds[m_groupCount++] = id;
    }
    // Back to typed values whatever happened.
    buffer.readArrayEnd();
    return ok;
}

void lkUserGroups::addUserToGroup(lkReference<lkRemoteTask>& task, uint64_t groupId, uint64_t userId, int16_t value) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskAddUserToGroup);
    params.addUInt64(groupId);
    params.addUInt64(userId);
    params.addInt16(value);
    Start(m_taskManager, task, params, nullptr, 0);
}

void lkUserGroups::getNumMembers(lkReference<lkRemoteTask>& task, uint64_t groupId, int16_t value,
                                 lkUserGroupNumMembers* result) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskGetNumMembers);
    params.addUInt64(groupId);
    params.addInt16(value);
    Start(m_taskManager, task, params, result, 1);
}

void lkUserGroups::getUserGroups(lkReference<lkRemoteTask>& task, const uint64_t* userIds, uint32_t count,
                                 uint64_t value, lkUserGroupList* results) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskGetUserGroups);
    params.addUInt64(value);
    params.addUInt32(lkUserGroupList::kMaxGroups);
    // Marked as failed instead of returning, so the request still passes through Start. A null
    // list with count 0 is not marked.
    if (count != 0 && !userIds) {
        lkLogMessage("lkUserGroups::getUserGroups: %u user ids given as null", unsigned(count));
        params.setFailed();
    }
    for (uint32_t i = 0; userIds && i < count; ++i) params.addUInt64(userIds[i]);
    Start(m_taskManager, task, params, results, count);
}
