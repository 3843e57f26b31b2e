#pragma once
// The marketing service (104): promotions for the game's menus, asked for by
// kind and reported back once received.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkRemoteTask;

// One marketing message. The caller sets the kind before asking; a reply
// fills the rest. Reply form: UInt64 message id, String name (20 bytes with
// its NUL), Blob content, Blob extra data.
class lkMarketingMessage : public lkTaskResult {
public:
    static constexpr uint32_t kNameSize = 20;
    static constexpr uint32_t kContentSize = 2048;
    static constexpr uint32_t kExtraSize = 256;

    lkMarketingMessage() = default;
    explicit lkMarketingMessage(uint32_t kind) : m_kind(kind) {}

    // The kind is never read from a reply. A content or extra-data Blob
    // longer than its room keeps the bytes that fit and steps over the
    // rest; its length is then the room's.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMarketingMessage); }
    // The kind as a UInt32.
    virtual bool writeKind(lkByteBuffer& buffer) const;

    uint64_t m_messageId = 0;
    uint32_t m_kind = 0;
    char m_name[kNameSize] = {};
    uint8_t m_content[kContentSize] = {};
    uint32_t m_contentLength = kContentSize;  // the room before a read, the bytes kept after it
    uint8_t m_extra[kExtraSize] = {};
    uint32_t m_extraLength = kExtraSize;
};

class lkMarketing : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 104;
    static constexpr uint8_t kTaskGetMessages = 1;
    static constexpr uint8_t kTaskReportMessages = 3;
    static constexpr uint32_t kTextLimit = 20;

    explicit lkMarketing(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}

    // Asks for count messages, one of each record's kind, under the text
    // (null goes out as the bare NaN tag). The reply fills the same records
    // in order; they must outlive the task. Count 0 sends the text alone;
    // a null array with a count above 0 sends nothing.
    void getMessages(lkReference<lkRemoteTask>& task, const char* text, lkMarketingMessage* messages, uint32_t count);
    // Reports the id, kind and name of each record; refused (nothing sent,
    // task null) for no records or a count of 0. The request is copied out
    // before the call returns.
    void reportMessages(lkReference<lkRemoteTask>& task, const lkMarketingMessage* messages, uint32_t count);

    // The capacity getMessages gives its request buffer.
    static uint64_t getMessagesRequestSize(const char* text, const lkMarketingMessage* messages, uint32_t count);
};
