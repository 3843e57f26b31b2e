// Readers of the pushed SDK records and account lists. Feature bans reach
// the handler one by one as they are read; the lists are all or nothing.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"
#include "online/sdk/lobby/lk_pushed_records.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"

namespace {

constexpr uint8_t kFeatureBanVersion = 1;

using AccountCall = void (lkLobbyEventHandler::*)(const lkUserAccountID&);

bool readAccountMessage(lkLobbyService& service, const lkMessageRef& message, AccountCall call) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    lkUserAccountID account;
    if (!lkUserAccountID::deserialize(*buffer, account)) return false;
    const lkUserAccountID copy = account;
    (handler->*call)(copy);
    return true;
}

// Account id, context, value and count of types 46 and 48; the count is
// lowered to what the reader keeps.
struct ListHead {
    lkUserAccountID account;
    char context[kLkPushedContextSize] = {};
    uint32_t value = 0;
    uint32_t count = 0;
};

bool readListHead(lkByteBuffer& buffer, uint32_t largest, ListHead& head) {
    if (!lkUserAccountID::deserialize(buffer, head.account) || !buffer.readString(head.context, kLkPushedContextSize) ||
        !buffer.readUInt32(head.value) || !buffer.readUInt32(head.count))
        return false;
    if (head.count > largest) head.count = largest;
    return true;
}

template <class Record, class Call>
bool readRecordMessage(lkLobbyService& service, const lkMessageRef& message, Call call) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    Record record;
    if (!record.deserialize(*buffer)) return false;
    (handler->*call)(record);
    return true;
}

}  // namespace

// Bans already handed on stay delivered when a later one is broken.
bool lkReadFeatureBanMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    uint8_t version = 0;
    uint32_t count = 0;
    const bool versionRead = buffer->readUChar8(version);
    const bool countRead = versionRead && buffer->readUInt32(count);
    if (!versionRead || version != kFeatureBanVersion || !countRead) return false;
    for (uint32_t i = 0; i < count; ++i) {
        lkFeatureBanInfo ban;
        if (!ban.deserialize(*buffer)) return false;
        handler->onFeatureBan(ban);
    }
    return true;
}

bool lkReadTencentAASRecordMessage(lkLobbyService& service, const lkMessageRef& message) {
    return readRecordMessage<lkTencentAASRecord>(service, message, &lkLobbyEventHandler::onTencentAASRecord);
}

bool lkReadYouTubeRegistrationMessage(lkLobbyService& service, const lkMessageRef& message) {
    return readRecordMessage<lkYouTubeRegistrationResult>(service, message,
                                                          &lkLobbyEventHandler::onYouTubeRegistrationResult);
}

bool lkReadAccount42Message(lkLobbyService& service, const lkMessageRef& message) {
    return readAccountMessage(service, message, &lkLobbyEventHandler::onAccount42);
}

bool lkReadAccount43Message(lkLobbyService& service, const lkMessageRef& message) {
    return readAccountMessage(service, message, &lkLobbyEventHandler::onAccount43);
}

bool lkReadAccountTextsMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    ListHead head;
    char texts[lkLobbyEventHandler::kAccountTextCapacity][lkLobbyEventHandler::kAccountTextSize] = {};
    if (!readListHead(*buffer, lkLobbyEventHandler::kAccountTextCapacity, head)) return false;
    for (uint32_t i = 0; i < head.count; ++i)
        if (!buffer->readString(texts[i], lkLobbyEventHandler::kAccountTextSize)) return false;
    const lkUserAccountID account = head.account;
    handler->onAccountTexts46(account, head.context, head.value, head.count, texts);
    return true;
}

bool lkReadAccountValuesMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    ListHead head;
    uint32_t values[kLkAccountValueCapacity] = {};
    if (!readListHead(*buffer, kLkAccountValueCapacity, head)) return false;
    for (uint32_t i = 0; i < head.count; ++i)
        if (!buffer->readUInt32(values[i])) return false;
    const lkUserAccountID account = head.account;
    handler->onAccountValues48(account, head.context, head.value, head.count, values);
    return true;
}
