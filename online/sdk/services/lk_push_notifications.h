#pragma once
// The push-notification service (37): registers the device for push
// notifications and removes the registration. Neither task returns
// records; the caller watches the task's status and error code.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstdint>

class lkRemoteTask;

// Both operations first clear the out task; a request that cannot be built
// sends nothing and leaves it null. A text longer than 5,119 characters is
// sent cut to them; a null text goes out as the bare NaN tag.
class lkPushNotifications : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 37;
    static constexpr uint8_t kTaskRegisterDevice = 3;
    static constexpr uint8_t kTaskUnregisterDevice = 4;
    static constexpr uint32_t kTextLimit = 5120;

    explicit lkPushNotifications(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}

    void registerDevice(lkReference<lkRemoteTask>& task, uint8_t firstCode, uint8_t secondCode, uint16_t shortValue,
                        const char* token, bool flag, const char* secondText, uint64_t longValue, uint32_t value);
    void unregisterDevice(lkReference<lkRemoteTask>& task, uint8_t code, const char* text);

    // The capacities of the request buffers.
    static uint32_t registerDeviceRequestSize(const char* token, const char* secondText);
    static uint32_t unregisterDeviceRequestSize(const char* text);
};
