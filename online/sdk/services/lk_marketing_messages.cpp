#include "online/sdk/services/lk_marketing_messages.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/lobby/lk_task_params.h"
#include "online/sdk/services/lk_task_request.h"

bool lkMarketingMessage::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readUInt64(m_messageId) || !buffer.readString(m_name, kNameSize)) return false;
    m_contentLength = kContentSize;
    if (!lkReadBlobInto(buffer, m_content, kContentSize, m_contentLength)) return false;
    m_extraLength = kExtraSize;
    return lkReadBlobInto(buffer, m_extra, kExtraSize, m_extraLength);
}

bool lkMarketingMessage::writeKind(lkByteBuffer& buffer) const { return buffer.writeUInt32(m_kind); }

uint64_t lkMarketing::getMessagesRequestSize(const char* text, const lkMarketingMessage* messages, uint32_t count) {
    uint64_t size = 72u + uint64_t(count) + lkRequestStringSize(text, kTextLimit);
    for (uint32_t i = 0; messages && i < count; ++i) size += messages[i].sizeOf();
    return size;
}

void lkMarketing::getMessages(lkReference<lkRemoteTask>& task, const char* text, lkMarketingMessage* messages,
                              uint32_t count) {
    task = nullptr;
    if (!messages && count != 0) {
        lkLogMessage("lkMarketing::getMessages: %u kinds without records", unsigned(count));
        return;
    }
    lkTaskRequest request(kServiceId, kTaskGetMessages, getMessagesRequestSize(text, messages, count));
    request.addString(text, kTextLimit);
    for (uint32_t i = 0; i < count && request.isOk(); ++i)
        request.write([&](lkByteBuffer& b) { return messages[i].writeKind(b); });
    request.start(m_taskManager, task, messages, count);
}

void lkMarketing::reportMessages(lkReference<lkRemoteTask>& task, const lkMarketingMessage* messages,
                                 uint32_t count) {
    task = nullptr;
    if (!messages || count == 0) {
        lkLogMessage("lkMarketing::reportMessages: nothing to report");
        return;
    }
    if (!m_taskManager) {
        lkLogMessage("lkMarketing::reportMessages: no task manager");
        return;
    }
    lkTaskParams params(kServiceId, kTaskReportMessages, lkTaskParams::kDefaultInitialSize,
                        lkTaskParams::kDefaultMaximumSize);
    params.addUInt32(count);
    for (uint32_t i = 0; i < count && params.isOk(); ++i) {
        params.addUInt64(messages[i].m_messageId);
        params.addUInt32(messages[i].m_kind);
        params.addString(messages[i].m_name, lkMarketingMessage::kNameSize);
    }
    const lkReference<lkTaskByteBuffer>& buffer = params.getTaskBuffer();
    if (!params.isOk() || params.isArrayOpen() || !buffer || !buffer->getData()) {
        lkLogMessage("lkMarketing::reportMessages: request of %u records dropped", unsigned(count));
        return;
    }
    m_taskManager->startTask(task, params);
}
