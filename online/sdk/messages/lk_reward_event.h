#pragma once
// Reward events: short JSON documents exchanged with the rewards service.
// The SDK never parses the body; it carries it as opaque text of at most
// 2047 characters, inline, so holders keep events in fixed arrays.
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;

// Holds the kind of representation; never made on its own.
class lkRewardEvent : public lkTaskResult, public lkSerializable {
public:
    explicit lkRewardEvent(int32_t eventType) : m_eventType(eventType) {}
    ~lkRewardEvent() override = default;

    // Reads the event type (Int32); a failed read leaves it 0.
    bool deserialize(lkByteBuffer& buffer) override = 0;
    size_t sizeOf() const override = 0;
    // Writes the event type (Int32).
    bool serialize(lkByteBuffer& buffer) const override = 0;

    int32_t getEventType() const { return m_eventType; }

protected:
    int32_t m_eventType;
};

class lkRewardEventJSON : public lkRewardEvent {
public:
    static constexpr int32_t kEventType = 1;
    static constexpr uint32_t kBodySize = 2048;

    // Type 1, body all zero.
    lkRewardEventJSON();
    // Type 1; a text longer than 2047 characters is cut.
    explicit lkRewardEventJSON(const char* json);
    ~lkRewardEventJSON() override = default;

    // False, body unchanged, for a null text or one of 2048 characters or more.
    bool setJSON(const char* json);
    const char* getJSON() const { return m_json; }

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkRewardEventJSON); }
    bool serialize(lkByteBuffer& buffer) const override;

private:
    char m_json[kBodySize];
};
