#pragma once
// Two records the lobby pushes on their own (message types 36 and 37).
// Both are read from type-checked message buffers and never written.
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

// An account's state record. On the wire: UChar8 record version (must be
// 1), UInt64 account id, UChar8 state, UInt32 first value, UInt32 second.
class lkTencentAASRecord : public lkTaskResult {
public:
    static constexpr uint8_t kVersion = 1;

    // False at a version other than 1 and at the first field that fails;
    // fields read before the failure keep their new values.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkTencentAASRecord); }

    uint64_t getAccountId() const { return m_accountId; }
    uint32_t getState() const { return m_state; }
    uint32_t getFirstValue() const { return m_firstValue; }
    uint32_t getSecondValue() const { return m_secondValue; }

    uint64_t m_accountId = 0;
    uint32_t m_state = 0;  // a byte on the wire
    uint32_t m_firstValue = 0;
    uint32_t m_secondValue = 0;
};

// The result code of a registration: one UInt32.
class lkYouTubeRegistrationResult : public lkTaskResult {
public:
    // A result that cannot be read leaves the previous one.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkYouTubeRegistrationResult); }

    uint32_t getResult() const { return m_result; }

    uint32_t m_result = 0;
};
