#include "online/sdk/services/lk_key_archive.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"

bool lkKeyValuePair::serialize(lkByteBuffer& buffer) const {
    return buffer.writeUInt16(m_key) && buffer.writeInt64(m_value) && buffer.writeUChar8(m_code);
}

bool lkKeyValuePair::deserialize(lkByteBuffer& buffer) {
    return buffer.readUInt16(m_key) && buffer.readInt64(m_value);
}

namespace {

void submit(lkRemoteTaskManager* manager, lkReference<lkRemoteTask>& task, lkTaskParams& params) {
    if (!manager) {
        lkLogMessage("lkKeyArchive: no task manager");
        return;
    }
    if (manager->startTask(task, params) != 0) lkLogMessage("lkKeyArchive: task %u not started", unsigned(params.getTaskId()));
}

}  // namespace

void lkKeyArchive::write(lkReference<lkRemoteTask>& task, uint64_t userId, uint16_t category,
                         const lkKeyValuePair* pairs, uint32_t count) {
    task = nullptr;
    lkTaskParams params(kServiceId, kWriteTaskId, kInitialSize, kMaximumSize);
    params.addUInt64(userId);
    params.addUInt16(category);
    for (uint32_t i = 0; pairs && i < count; ++i) {
        // An untouched counter is not worth a field.
        if (pairs[i].m_code == lkKeyValuePair::kDefaultCode && pairs[i].m_value == 0) continue;
        params.addSerializable(pairs[i]);
    }
    submit(m_taskManager, task, params);
}

void lkKeyArchive::read(lkReference<lkRemoteTask>& task, uint64_t userId, uint16_t category, bool flag,
                        lkKeyValuePair* pairs, uint32_t count) {
    task = nullptr;
    lkTaskParams params(kServiceId, kReadTaskId, kInitialSize, kMaximumSize);
    params.addUInt64(userId);
    params.addUInt16(category);
    params.addBool(flag);
    for (uint32_t i = 0; pairs && i < count; ++i) params.addUInt16(pairs[i].m_key);
    params.setTaskResults(pairs, pairs ? count : 0);
    submit(m_taskManager, task, params);
}
