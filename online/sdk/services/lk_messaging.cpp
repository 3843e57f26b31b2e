#include "online/sdk/services/lk_messaging.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_task_request.h"

bool lkMailHeaderPriority::deserialize(lkByteBuffer& buffer) {
    return buffer.readUInt64(m_mailId) && buffer.readString(m_senderName, kSenderNameSize) &&
           buffer.readUInt64(m_senderId) && buffer.readUInt32(m_firstValue) && buffer.readUInt32(m_secondValue) &&
           buffer.readUInt16(m_priority);
}

void lkMessaging::getMailHeaders(lkReference<lkRemoteTask>& task, lkMailHeaderPriority* records, uint32_t start,
                                 uint32_t maxResults, const uint32_t* values, uint32_t valueCount, bool flag) {
    lkLogMessage("lkMessaging::getMailHeaders: from %u, up to %u", unsigned(start), unsigned(maxResults));
    task = nullptr;
    // The buffer is sized for the values even when none are sent.
    lkTaskRequest request(kServiceId, kTaskGetMailHeaders, getMailHeadersRequestSize(valueCount));
    request.addUInt32(start);
    request.addUInt32(maxResults);
    request.addBool(flag);
    for (uint32_t i = 0; values && i < valueCount && request.isOk(); ++i) request.addUInt32(values[i]);
    request.start(m_taskManager, task, records, maxResults);
}

void lkMessaging::getMailBodies(lkReference<lkRemoteTask>& task, const uint64_t* mailIds, uint32_t count,
                                lkMailBody* records, bool flag) {
    lkLogMessage("lkMessaging::getMailBodies: %u mails", unsigned(count));
    task = nullptr;
    if (!mailIds && count != 0) {
        lkLogMessage("lkMessaging::getMailBodies: no mail ids");
        return;
    }
    lkTaskRequest request(kServiceId, kTaskGetMailBodies, getMailBodiesRequestSize(count));
    request.addBool(flag);
    for (uint32_t i = 0; i < count && request.isOk(); ++i) request.addUInt64(mailIds[i]);
    request.start(m_taskManager, task, records, count);
}

void lkMessaging::deleteMail(lkReference<lkRemoteTask>& task, const uint64_t* mailIds, uint32_t count) {
    lkLogMessage("lkMessaging::deleteMail: %u mails", unsigned(count));
    task = nullptr;
    if (!mailIds && count != 0) {
        lkLogMessage("lkMessaging::deleteMail: no mail ids");
        return;
    }
    lkTaskRequest request(kServiceId, kTaskDeleteMail, deleteMailRequestSize(count));
    for (uint32_t i = 0; i < count && request.isOk(); ++i) request.addUInt64(mailIds[i]);
    request.start(m_taskManager, task);
}
