#include "online/sdk/services/lk_push_notifications.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_task_request.h"

uint32_t lkPushNotifications::registerDeviceRequestSize(const char* token, const char* secondText) {
    return 95u + lkRequestStringSize(token, kTextLimit) + lkRequestStringSize(secondText, kTextLimit);
}

uint32_t lkPushNotifications::unregisterDeviceRequestSize(const char* text) {
    return 74u + lkRequestStringSize(text, kTextLimit);
}

void lkPushNotifications::registerDevice(lkReference<lkRemoteTask>& task, uint8_t firstCode, uint8_t secondCode,
                                         uint16_t shortValue, const char* token, bool flag, const char* secondText,
                                         uint64_t longValue, uint32_t value) {
    task = nullptr;
    lkTaskRequest request(kServiceId, kTaskRegisterDevice, registerDeviceRequestSize(token, secondText));
    request.addUChar8(firstCode);
    request.addUChar8(secondCode);
    request.addUInt16(shortValue);
    request.addString(token, kTextLimit);
    request.addBool(flag);
    request.addString(secondText, kTextLimit);
    request.addUInt64(longValue);
    request.addUInt32(value);
    request.start(m_taskManager, task);
}

void lkPushNotifications::unregisterDevice(lkReference<lkRemoteTask>& task, uint8_t code, const char* text) {
    task = nullptr;
    lkTaskRequest request(kServiceId, kTaskUnregisterDevice, unregisterDeviceRequestSize(text));
    request.addUChar8(code);
    request.addString(text, kTextLimit);
    request.start(m_taskManager, task);
}
