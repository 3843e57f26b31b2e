#pragma once
// The key archive: signed 64-bit values kept per user and category under
// 16-bit keys, written and read through lobby tasks of service 15.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstdint>

class lkByteBuffer;

// One key and its value. Sent as key UInt16, value Int64, code UChar8;
// read back as key and value only.
class lkKeyValuePair : public lkTaskResult, public lkSerializable {
public:
    // The code a pair carries unless told otherwise; a pair with this code
    // and a value of 0 is not written.
    static constexpr uint8_t kDefaultCode = 1;

    lkKeyValuePair() = default;
    lkKeyValuePair(uint16_t key, int64_t value, uint8_t code = kDefaultCode)
        : m_code(code), m_key(key), m_value(value) {}

    bool serialize(lkByteBuffer& buffer) const override;
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkKeyValuePair); }

    uint8_t m_code = kDefaultCode;
    uint16_t m_key = 0;
    int64_t m_value = 0;
};

class lkKeyArchive : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 15;
    static constexpr uint8_t kWriteTaskId = 1;
    static constexpr uint8_t kReadTaskId = 2;
    static constexpr uint32_t kInitialSize = 1024;
    static constexpr uint32_t kMaximumSize = 0x80067;

    explicit lkKeyArchive(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}

    // The task out receives what the task manager hands back (a task
    // already failed when it refused the request; null without a manager).
    void write(lkReference<lkRemoteTask>& task, uint64_t userId, uint16_t category,
               const lkKeyValuePair* pairs, uint32_t count);
    // The pairs name the keys to read and receive the values once the task
    // has completed; they must outlive the task.
    void read(lkReference<lkRemoteTask>& task, uint64_t userId, uint16_t category, bool flag,
              lkKeyValuePair* pairs, uint32_t count);

    // Forgets the task manager.
    void clear() { m_taskManager = nullptr; }
};
