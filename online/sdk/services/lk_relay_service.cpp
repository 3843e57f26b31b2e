#include "online/sdk/services/lk_relay_service.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_task_request.h"

bool lkRelayCredentials::deserialize(lkByteBuffer& buffer) {
    uint32_t length = kCredentialsSize;
    if (!buffer.readBlob(m_credentials, length)) return false;
    if (length > kCredentialsSize) {
        lkLogMessage("lkRelayCredentials: %u bytes cut to %u", unsigned(length), unsigned(kCredentialsSize));
        length = kCredentialsSize;
    }
    m_size = length;
    return true;
}

void lkRelayService::getCredentials(lkReference<lkRemoteTask>& task, lkRelayCredentials* record,
                                    uint32_t firstValue, uint32_t secondValue, uint32_t thirdValue) {
    lkTaskRequest request(kServiceId, kTaskGetCredentials, kRequestSize);
    task = nullptr;
    if (thirdValue == kThirdValueReplaced) thirdValue = kThirdValueSent;
    request.addUInt32(firstValue);
    request.addUInt32(thirdValue);
    request.addUInt32(secondValue);
    request.start(m_taskManager, task, record, 1);
}
