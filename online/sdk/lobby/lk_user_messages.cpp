// Readers of the pushed messages about one or two users: notices naming
// them and blocks of data from or about them. Every field must read, or no
// call is made; texts and data live in locals for the one call.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"

namespace {

struct NamedUser {
    uint64_t id = 0;
    char name[kLkPushedNameSize] = {};
};

bool readNamedUser(lkByteBuffer& buffer, NamedUser& user) {
    return buffer.readUInt64(user.id) && buffer.readString(user.name, kLkPushedNameSize);
}

}  // namespace

// 7 and 8 read alike and reach the handler alike: the second id first.
bool lkReadUserDataWithIdMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    NamedUser user;
    uint64_t secondId = 0;
    uint8_t data[kLkPushedDataSize] = {};
    uint32_t length = 0;
    uint32_t value = 0;
    if (!readNamedUser(*buffer, user) || !buffer->readUInt64(secondId) ||
        !lkReadPushedBlob(*buffer, data, kLkPushedDataSize, length) || !buffer->readUInt32(value))
        return false;
    handler->onUserDataWithId(secondId, user.id, user.name, value, data, length);
    return true;
}

bool lkReadUserPairNoticeMessage(lkLobbyService& service, const lkMessageRef& message, uint32_t type) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    NamedUser first;
    NamedUser second;
    if (!readNamedUser(*buffer, first) || !readNamedUser(*buffer, second)) return false;
    handler->onUserPairNotice(first.id, first.name, second.id, second.name, type == 11);
    return true;
}

// The second user's name is on the wire but not handed on.
bool lkReadUserDataPairMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    NamedUser user;
    NamedUser second;
    uint8_t data[kLkPushedDataSize] = {};
    uint32_t length = 0;
    if (!readNamedUser(*buffer, user) || !readNamedUser(*buffer, second) ||
        !lkReadPushedBlob(*buffer, data, kLkPushedDataSize, length))
        return false;
    handler->onUserDataEx(user.id, user.name, data, length, second.id);
    return true;
}

bool lkReadUserDataNumberedMessage(lkLobbyService& service, const lkMessageRef& message, uint32_t type) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    NamedUser user;
    uint8_t data[kLkPushedDataSize] = {};
    uint32_t length = 0;
    if (!readNamedUser(*buffer, user) || !lkReadPushedBlob(*buffer, data, kLkPushedDataSize, length)) return false;
    if (type == 34) handler->onUserData34(user.id, user.name, data, length);
    else handler->onUserData35(user.id, user.name, data, length);
    return true;
}
