#include "online/sdk/messages/lk_reward_event.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstring>

// The pure operations' bodies: the part of the wire form the base owns.
bool lkRewardEvent::deserialize(lkByteBuffer& buffer) {
    int32_t type = 0;
    const bool ok = buffer.readInt32(type);
    m_eventType = ok ? type : 0;
    return ok;
}

bool lkRewardEvent::serialize(lkByteBuffer& buffer) const { return buffer.writeInt32(m_eventType); }

lkRewardEventJSON::lkRewardEventJSON() : lkRewardEvent(kEventType) { std::memset(m_json, 0, sizeof(m_json)); }

lkRewardEventJSON::lkRewardEventJSON(const char* json) : lkRewardEventJSON() {
    if (!json) return;
    std::memcpy(m_json, json, strnlen(json, kBodySize - 1));
}

bool lkRewardEventJSON::setJSON(const char* json) {
    if (!json) return false;
    const size_t length = strnlen(json, kBodySize);
    if (length >= kBodySize) return false;
    std::memcpy(m_json, json, length + 1);
    return true;
}

bool lkRewardEventJSON::deserialize(lkByteBuffer& buffer) {
    if (!lkRewardEvent::deserialize(buffer)) return false;
    // A longer body is consumed whole and cut to 2047 characters.
    return buffer.readString(m_json, kBodySize);
}

bool lkRewardEventJSON::serialize(lkByteBuffer& buffer) const {
    if (!lkRewardEvent::serialize(buffer)) return false;
    return buffer.writeString(m_json, kBodySize);
}

void lkRewards::sendRewardEvents(lkReference<lkRemoteTask>& task, lkRewardEvent* const* events, uint16_t count) {
    task = nullptr;
    if (!events || count == 0) {
        lkLogMessage("lkRewards::sendRewardEvents: no events");
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (!events[i]) {
            lkLogMessage("lkRewards::sendRewardEvents: event %u is null", unsigned(i));
            return;
        }
    }
    if (!m_taskManager) {
        lkLogMessage("lkRewards::sendRewardEvents: no task manager");
        return;
    }
    lkTaskParams params(kServiceId, kTaskSendRewardEvents, kSendBufferSize);
    params.addContextName(m_contextName);
    params.addUInt16(count);
    for (uint16_t i = 0; i < count; ++i) params.addSerializable(*events[i]);
    m_taskManager->startTask(task, params);
}
