// Readers of the channel and session messages. Records start from their
// defaults for every message, so what a message does not carry is zero.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"
#include "online/sdk/services/lk_matchmaking.h"
#include "online/sdk/services/lk_messaging_channels.h"

namespace {

// The member pair of types 31 and 32, only in the long form (version 2 on).
bool readMemberPair(lkByteBuffer& buffer, lkChannelInfo& channel, lkChannelMember& first, lkChannelMember& second) {
    uint8_t version = 0;
    if (!buffer.readUChar8(version) || version < 2) return false;
    return channel.deserialize(buffer) && first.deserialize(buffer) && second.deserialize(buffer);
}

}  // namespace

bool lkReadSessionInviteMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    lkSessionInvite invite;
    if (!invite.deserialize(*buffer)) return false;
    handler->onSessionInvite(invite);
    return true;
}

// The short form (no version, or one below 2) ends after the channel id and
// is delivered as it stands; the long form adds the member value and the
// whole channel record, whose id replaces the one read before.
bool lkReadChannelMemberMessage(lkLobbyService& service, const lkMessageRef& message, uint32_t type) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    lkChannelInfo channel;
    lkChannelMember member;
    if (!buffer->readUInt64(member.m_userId) ||
        !buffer->readString(member.m_userName, lkChannelMember::kUserNameSize) ||
        !buffer->readUInt64(channel.m_channelId))
        return false;
    const bool flag = type == 9;
    uint8_t version = 0;
    if (buffer->readUChar8(version) && version >= 2) {
        if (!buffer->readUInt32(member.m_memberValue) || !channel.deserialize(*buffer)) return false;
    }
    handler->onChannelMember(channel, member, flag);
    return true;
}

// The user name is on the wire but not handed on.
bool lkReadSessionPlayerLeftMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    uint64_t userId = 0;
    char name[kLkPushedNameSize] = {};
    lkSessionID sessionId;
    if (!buffer->readUInt64(userId) || !buffer->readString(name, kLkPushedNameSize) || !sessionId.deserialize(*buffer))
        return false;
    const lkSessionID copy(sessionId);
    handler->onSessionPlayerLeft(userId, copy);
    return true;
}

bool lkReadChannelMemberPairMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    lkChannelInfo channel;
    lkChannelMember first;
    lkChannelMember second;
    if (!readMemberPair(*buffer, channel, first, second)) return false;
    handler->onChannelMemberPair(channel, first, second);
    return true;
}

// Two calls: the update, then the second member on its own with false.
bool lkReadChannelMemberPairUpdateMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    lkChannelInfo channel;
    lkChannelMember first;
    lkChannelMember second;
    uint32_t value = 0;
    bool flag = false;
    if (!readMemberPair(*buffer, channel, first, second) || !buffer->readUInt32(value) || !buffer->readBool(flag))
        return false;
    handler->onChannelMemberPairUpdate(channel, first, second, value, flag);
    handler->onChannelMember(channel, second, false);
    return true;
}
