#pragma once
// The relay service (73): credentials for the online service's relay, the
// path peers take when they cannot reach each other directly. The SDK keeps
// the credential bytes without looking inside them.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkRemoteTask;

// Wire form: one Blob. At most 512 bytes are kept; the size changes only
// on a read that succeeds, so a failed read leaves no credentials behind.
class lkRelayCredentials : public lkTaskResult {
public:
    static constexpr uint32_t kCredentialsSize = 512;

    lkRelayCredentials() = default;

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkRelayCredentials); }

    uint8_t m_credentials[kCredentialsSize] = {};
    uint32_t m_size = 0;
};

class lkRelayService : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 73;
    static constexpr uint8_t kTaskGetCredentials = 2;
    static constexpr uint32_t kRequestSize = 87;
    // The third value that goes out as kThirdValueSent.
    static constexpr uint32_t kThirdValueReplaced = 255;
    static constexpr uint32_t kThirdValueSent = 3;

    explicit lkRelayService(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}

    // Sends the first, the third and then the second value; the reply fills
    // the one record, which must outlive the task. The out task is cleared
    // first and stays null when the request cannot be built.
    void getCredentials(lkReference<lkRemoteTask>& task, lkRelayCredentials* record, uint32_t firstValue,
                        uint32_t secondValue, uint32_t thirdValue);
};
