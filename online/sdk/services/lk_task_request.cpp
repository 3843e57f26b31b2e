#include "online/sdk/services/lk_task_request.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstring>

lkTaskRequest::lkTaskRequest(uint8_t serviceId, uint8_t taskId, uint64_t size)
    : m_serviceId(serviceId), m_taskId(taskId) {
    if (size == 0 || size > kMaximumSize) {
        lkLogMessage("lkTaskRequest: %u/%u needs %llu bytes", unsigned(serviceId), unsigned(taskId),
                     (unsigned long long)size);
        return;
    }
    m_buffer = lkMakeReference<lkTaskByteBuffer>(uint32_t(size), true);
    // Without its storage the buffer would only count what is written.
    if (!m_buffer || !m_buffer->getData()) {
        m_buffer = nullptr;
        return;
    }
    m_ok = m_buffer->writeBytes(&m_serviceId, 1) && m_buffer->writeUChar8(m_taskId);
}

lkTaskRequest::~lkTaskRequest() = default;

lkByteBuffer* lkTaskRequest::buffer() const { return m_buffer.get(); }

void lkTaskRequest::addBool(bool value) {
    write([&](lkByteBuffer& b) { return b.writeBool(value); });
}

void lkTaskRequest::addUChar8(uint8_t value) {
    write([&](lkByteBuffer& b) { return b.writeUChar8(value); });
}

void lkTaskRequest::addUInt16(uint16_t value) {
    write([&](lkByteBuffer& b) { return b.writeUInt16(value); });
}

void lkTaskRequest::addUInt32(uint32_t value) {
    write([&](lkByteBuffer& b) { return b.writeUInt32(value); });
}

void lkTaskRequest::addUInt64(uint64_t value) {
    write([&](lkByteBuffer& b) { return b.writeUInt64(value); });
}

void lkTaskRequest::addString(const char* text, uint32_t limit) {
    write([&](lkByteBuffer& b) { return b.writeString(text, limit); });
}

void lkTaskRequest::start(lkRemoteTaskManager* manager, lkReference<lkRemoteTask>& task, lkTaskResult* results,
                          uint32_t capacity) {
    if (!m_ok) {
        lkLogMessage("lkTaskRequest: %u/%u could not be built", unsigned(m_serviceId), unsigned(m_taskId));
        return;
    }
    if (!manager) {
        lkLogMessage("lkTaskRequest: %u/%u without a task manager", unsigned(m_serviceId), unsigned(m_taskId));
        return;
    }
    const lkLobbyErrorCode code = manager->startTask(task, m_buffer);
    if (code != LK_NO_ERROR) {
        lkLogMessage("lkTaskRequest: %u/%u not started (%d)", unsigned(m_serviceId), unsigned(m_taskId), int(code));
        return;
    }
    if (results) task->setTaskResults(results, capacity);
}

uint32_t lkRequestStringSize(const char* text, uint32_t limit) {
    if (!text) return 0;
    const size_t length = strnlen(text, limit);
    return length < limit ? uint32_t(length) + 2 : limit + 2;
}

bool lkReadBlobInto(lkByteBuffer& buffer, void* destination, uint32_t capacity, uint32_t& length) {
    // A null destination would make readBlob take only the length and
    // consume nothing; with no room the whole Blob is stepped over instead.
    uint8_t none = 0;
    if (!destination) capacity = 0;
    uint32_t declared = capacity;
    if (!buffer.readBlob(destination ? destination : &none, declared)) {
        length = 0;
        return false;
    }
    if (declared <= capacity) {
        length = declared;
        return true;
    }
    lkLogMessage("blob of %u bytes cut to %u", unsigned(declared), unsigned(capacity));
    const uint32_t rest = declared - capacity;
    if (buffer.getUnreadSize() < rest || !buffer.setReadPosition(buffer.getReadPosition() + rest)) {
        lkLogMessage("blob of %u bytes runs past the reply", unsigned(declared));
        length = 0;
        return false;
    }
    length = capacity;
    return true;
}
