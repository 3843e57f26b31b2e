/*
 * Builds the two lkUtilities requests as task buffers, starts them and decodes their records. Both
 * follow one order: clear the out task, let MakeRequest allocate the buffer and write the header,
 * add any arguments, start the task, then attach the results. Leaving before the start keeps the
 * out task null.
 */
#include "online/sdk/services/lk_utilities.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstring>

namespace {

constexpr uint32_t kServerTimeBufferSize = 72;
// Header, count and the closing tag, with room to spare.
constexpr uint32_t kUserInfosBaseSize = 77;

// A task buffer with the header of one of the service's tasks.
lkReference<lkTaskByteBuffer> MakeRequest(uint32_t size, uint8_t taskId) {
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(size, true);
    const uint8_t service = lkUtilities::kServiceId;
    // A buffer without storage and a failed header write both end as null, so callers have one
    // case to test.
    if (!buffer->getData() || !buffer->writeBytes(&service, 1) || !buffer->writeUChar8(taskId)) return nullptr;
    return buffer;
}

}  // namespace

bool lkTimeStamp::deserialize(lkByteBuffer& buffer) { return buffer.readUInt32(m_timeStamp); }

// The array has no initialiser in the class; zeroing it makes getUserName an empty text before
// anything is read.
lkUserInfo::lkUserInfo() { std::memset(m_userName, 0, sizeof(m_userName)); }

bool lkUserInfo::deserialize(lkByteBuffer& buffer) {
    // The id comes first, and a failure there leaves the name untouched.
    return buffer.readUInt64(m_userId) && buffer.readString(m_userName, kUserNameSize);
}

void lkUtilities::getServerTime(lkReference<lkRemoteTask>& task, lkTimeStamp* result) {
    task = nullptr;
    lkReference<lkTaskByteBuffer> buffer = MakeRequest(kServerTimeBufferSize, kTaskGetServerTime);
    if (!buffer || !m_taskManager) {
        lkLogMessage("lkUtilities::getServerTime: no request");
        return;
    }
    if (m_taskManager->startTask(task, buffer) != LK_NO_ERROR) {
        lkLogMessage("lkUtilities::getServerTime: not started");
        return;
    }
    // The task was cleared above, so there is an object to attach results to only after a
    // successful start.
    task->setTaskResults(result, result ? 1 : 0);
}

void lkUtilities::getUserInfosByName(lkReference<lkRemoteTask>& task, const char* const* names, uint32_t count,
                                     lkUserInfo* results) {
    task = nullptr;
    if (!names && count) {
        lkLogMessage("lkUtilities::getUserInfosByName: no names");
        return;
    }
    // Summed in 64 bits so that many names cannot wrap the total before the UINT32_MAX test. A
    // five-character name adds 7 to the base of 77, giving 84, if kNameLimit is above 5.
    uint64_t size = kUserInfosBaseSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (!names[i]) continue;
        // strnlen looks at no more than kNameLimit characters, so a longer name counts as
        // kNameLimit + 2.
        const size_t length = strnlen(names[i], kNameLimit);
        size += length < kNameLimit ? length + 2 : kNameLimit + 2;
    }
    lkReference<lkTaskByteBuffer> buffer =
        size <= UINT32_MAX ? MakeRequest(uint32_t(size), kTaskGetUserInfosByName) : nullptr;
    bool ok = buffer && buffer->writeUInt32(count);
    for (uint32_t i = 0; ok && i < count; ++i) ok = buffer->writeString(names[i], kNameLimit);
    if (!ok || !m_taskManager) {
        lkLogMessage("lkUtilities::getUserInfosByName: the names could not be written");
        return;
    }
    if (m_taskManager->startTask(task, buffer) != LK_NO_ERROR) {
        lkLogMessage("lkUtilities::getUserInfosByName: not started");
        return;
    }
    // Without a results array the count is passed as 0, whatever number of names was sent.
    task->setTaskResults(results, results ? count : 0);
}
