#include "online/sdk/services/lk_storage.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"

namespace {

// Moves the read position over bytes that were not kept; false when the
// reply ends first.
bool Skip(lkByteBuffer& buffer, uint32_t count) {
    if (count == 0) return true;
    if (buffer.getUnreadSize() < count) return false;
    return buffer.setReadPosition(buffer.getReadPosition() + count);
}

void Start(lkRemoteTaskManager* manager, lkReference<lkRemoteTask>& task, lkTaskParams& params,
           lkTaskResult* results, uint32_t capacity) {
    params.setTaskResults(results, capacity);
    if (!manager) {
        lkLogMessage("lkStorage: no task manager");
        return;
    }
    const lkLobbyErrorCode code = manager->startTask(task, params);
    if (code != LK_NO_ERROR) lkLogMessage("lkStorage: task %u not started (%u)", unsigned(params.getTaskId()), unsigned(code));
}

// The visibility is a Bool on the wire; a read that fails leaves it 0.
bool ReadVisibility(lkByteBuffer& buffer, bool before, uint32_t& visibility) {
    bool isPublic = false;
    if (!before || !buffer.readBool(isPublic)) {
        visibility = 0;
        return false;
    }
    visibility = isPublic ? 1 : 0;
    return true;
}

}  // namespace

bool lkFileData::deserialize(lkByteBuffer& buffer) {
    uint32_t length = 0;
    // The length alone first: nothing is consumed yet.
    if (!buffer.readBlob(nullptr, length)) return false;
    if (!m_data) {
        m_size = length;
        // Stepped over when whole, so a reply reads on past it.
        const uint32_t header = buffer.isTypeChecked() ? 6 : 5;
        if (uint64_t(buffer.getUnreadSize()) >= uint64_t(header) + length) Skip(buffer, header + length);
        return true;
    }
    const uint32_t capacity = m_size;
    uint32_t declared = capacity;
    if (!buffer.readBlob(m_data, declared)) return false;
    m_size = declared;
    if (declared <= capacity) return true;
    lkLogMessage("lkFileData: file of %u bytes cut to %u", unsigned(declared), unsigned(capacity));
    return Skip(buffer, declared - capacity);
}

bool lkFileInfo::deserialize(lkByteBuffer& buffer) {
    const bool before = buffer.readUInt32(m_valueA) && buffer.readUInt64(m_fileId) && buffer.readUInt32(m_valueB) &&
                        buffer.readUInt32(m_valueC);
    return ReadVisibility(buffer, before, m_visibility) && buffer.readUInt64(m_ownerId) &&
           buffer.readString(m_fileName, kLkFileNameSize);
}

bool lkContextUserStorageFileInfo::deserialize(lkByteBuffer& buffer) {
    const bool before = buffer.readUInt32(m_valueA) && buffer.readUInt32(m_valueB) && buffer.readUInt32(m_valueC);
    return ReadVisibility(buffer, before, m_visibility) && lkUserAccountID::deserialize(buffer, m_owner) &&
           buffer.readString(m_fileName, kLkFileNameSize);
}

lkStorage::~lkStorage() { m_taskManager = nullptr; }

void lkStorage::uploadFile(lkReference<lkRemoteTask>& task, const char* fileName, const uint8_t* data,
                           uint32_t dataSize, uint32_t publicFlag, const lkUserAccountID& owner,
                           lkTaskResult* result) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskUploadFile);
    params.addContextName(m_contextName);
    params.addString(fileName, kLkFileNameSize);
    params.addBool(publicFlag == 1);
    // An empty file may come without a buffer.
    static const uint8_t kNone = 0;
    params.addBlob(data || dataSize != 0 ? data : &kNone, dataSize);
    params.addUserAccountID(owner);
    Start(m_taskManager, task, params, result, 1);
}

void lkStorage::removeFile(lkReference<lkRemoteTask>& task, const char* fileName, const lkUserAccountID& owner) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskRemoveFile);
    params.addContextName(m_contextName);
    params.addString(fileName, kLkFileNameSize);
    params.addUserAccountID(owner);
    Start(m_taskManager, task, params, nullptr, 0);
}

void lkStorage::getFile(lkReference<lkRemoteTask>& task, const char* fileName, lkFileData* result,
                        const lkUserAccountID& owner) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskGetFile);
    params.addContextName(m_contextName);
    params.addString(fileName, kLkFileNameSize);
    params.addUserAccountID(owner);
    Start(m_taskManager, task, params, result, 1);
}

void lkStorage::listUserFiles(lkReference<lkRemoteTask>& task, const lkUserAccountID& owner, uint32_t value,
                              lkContextUserStorageFileInfo* results, uint16_t maxResults, uint16_t secondValue,
                              const char* filter) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskListUserFiles);
    params.addContextName(m_contextName);
    params.addUserAccountID(owner);
    params.addUInt32(value);
    params.addUInt16(maxResults);
    params.addUInt16(secondValue);
    params.addString(filter, kLkFileNameSize);
    Start(m_taskManager, task, params, results, maxResults);
}

void lkStorage::listFiles(lkReference<lkRemoteTask>& task, uint32_t value, lkFileInfo* results, uint16_t maxResults,
                          uint16_t secondValue, const char* filter) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskListFiles);
    params.addContextName(m_contextName);
    params.addUInt32(value);
    params.addUInt16(maxResults);
    params.addUInt16(secondValue);
    params.addString(filter, kLkFileNameSize);
    Start(m_taskManager, task, params, results, maxResults);
}

void lkStorage::getFileByName(lkReference<lkRemoteTask>& task, const char* fileName, lkFileData* result) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskGetFileByName);
    params.addContextName(m_contextName);
    params.addString(fileName, kLkFileNameSize);
    Start(m_taskManager, task, params, result, 1);
}
