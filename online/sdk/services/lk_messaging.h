#pragma once
// The messaging service (6): the player's mail. Headers are fetched in
// pages, bodies by mail id, and handled mails deleted.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_mail_body.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkRemoteTask;

// One mail header. Wire form: UInt64 mail id, String sender name (64 bytes
// with its NUL), UInt64 sender id, UInt32 first value, UInt32 second value,
// UInt16 priority; the priority comes last although it is kept before the
// second value.
class lkMailHeaderPriority : public lkTaskResult {
public:
    static constexpr uint32_t kSenderNameSize = 64;

    lkMailHeaderPriority() = default;

    // Field by field in wire order; false at the first that fails, the
    // fields before it keep what they read.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMailHeaderPriority); }

    uint64_t m_mailId = 0;
    char m_senderName[kSenderNameSize] = {};
    uint64_t m_senderId = 0;
    uint32_t m_firstValue = 0;
    uint16_t m_priority = 0;
    uint32_t m_secondValue = 0;
};

// Every operation first clears the out task; one whose request cannot be
// built sends nothing and leaves it null. When the lobby refuses to take a
// request the task is there, failed.
class lkMessaging : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 6;
    static constexpr uint8_t kTaskDeleteMail = 3;
    static constexpr uint8_t kTaskGetMailBodies = 9;
    static constexpr uint8_t kTaskGetMailHeaders = 15;

    explicit lkMessaging(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}

    // Up to maxResults headers from the start-th on, into records (which
    // may be null when the headers are not wanted). The valueCount values
    // are sent only when values is not null.
    void getMailHeaders(lkReference<lkRemoteTask>& task, lkMailHeaderPriority* records, uint32_t start,
                        uint32_t maxResults, const uint32_t* values, uint32_t valueCount, bool flag);
    // The bodies of count mails, one record each, in the order of the ids;
    // each record names its own body buffer and its room. Null ids with a
    // count above 0 send nothing.
    void getMailBodies(lkReference<lkRemoteTask>& task, const uint64_t* mailIds, uint32_t count,
                       lkMailBody* records, bool flag);
    // Count 0 sends a request without ids; null ids with a count above 0
    // send nothing.
    void deleteMail(lkReference<lkRemoteTask>& task, const uint64_t* mailIds, uint32_t count);

    // The capacities of the request buffers.
    static uint64_t getMailHeadersRequestSize(uint32_t valueCount) { return 84u + 5u * uint64_t(valueCount); }
    static uint64_t getMailBodiesRequestSize(uint32_t count) { return 74u + 9u * uint64_t(count); }
    static uint64_t deleteMailRequestSize(uint32_t count) { return 72u + 9u * uint64_t(count); }
};
