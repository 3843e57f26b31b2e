#pragma once
// The records of the messaging channels: a channel's state and one member.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

// The state of one messaging channel as the channel messages carry it.
class lkChannelInfo : public lkTaskResult {
public:
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkChannelInfo); }

    uint64_t getChannelId() const { return m_channelId; }

    uint64_t m_channelId = 0;
    uint32_t m_firstCount = 0;
    uint32_t m_secondCount = 0;
    uint64_t m_secondId = 0;
    bool m_firstFlag = false;
    bool m_secondFlag = false;
    uint32_t m_thirdCount = 0;
};

// One member of a messaging channel.
class lkChannelMember : public lkTaskResult {
public:
    static constexpr uint32_t kUserNameSize = 64;

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkChannelMember); }

    uint64_t getUserId() const { return m_userId; }
    const char* getUserName() const { return m_userName; }

    uint64_t m_userId = 0;
    char m_userName[kUserNameSize] = {};
    uint32_t m_memberValue = 0;
};
