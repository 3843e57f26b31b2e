#pragma once
// The records of the utilities service (lkUtilities, lk_service_clients.h):
// the online service's time and one user found by name.
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;

// The service's current time, in the service's own unit: one UInt32.
class lkTimeStamp : public lkTaskResult {
public:
    lkTimeStamp() = default;
    ~lkTimeStamp() override = default;
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkTimeStamp); }

    uint32_t getTimeStamp() const { return m_timeStamp; }

    uint32_t m_timeStamp = 0;
};

// One user: UInt64 user id, then String name (at most 63 characters kept).
class lkUserInfo : public lkTaskResult {
public:
    static constexpr uint32_t kUserNameSize = 64;

    lkUserInfo();
    ~lkUserInfo() override = default;
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkUserInfo); }

    uint64_t getUserId() const { return m_userId; }
    const char* getUserName() const { return m_userName; }

    uint64_t m_userId = 0;
    char m_userName[kUserNameSize];
};
