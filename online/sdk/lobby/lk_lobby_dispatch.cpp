// The dispatcher of pushed lobby messages (message kind 2): one UInt32
// message type, then the payload that type alone determines.
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"

#include <cstring>

namespace {

constexpr uint32_t kNameLimit = kLkPushedNameSize;

struct UserData {
    uint64_t userId = 0;
    char name[kNameLimit] = {};
    uint32_t length = 0;
};

// User id, name and a blob of which at most capacity bytes are kept (types
// 13, 15, 21); the handler gets the length of what was kept.
bool readUserData(lkByteBuffer& buffer, UserData& out, uint8_t* data, uint32_t capacity) {
    return buffer.readUInt64(out.userId) && buffer.readString(out.name, kNameLimit) &&
           lkReadPushedBlob(buffer, data, capacity, out.length);
}

}  // namespace

void lkLobbyService::dispatchPushedMessage(const lkReference<lkByteBuffer>& message) {
    if (!message) return;
    lkByteBuffer& buffer = *message;
    uint32_t type = 0;
    if (!buffer.readUInt32(type)) {
        lkLogMessage("pushed message without a readable type");
        return;
    }
    // The buffer stays alive through the hand-over, whatever the callee drops.
    const lkReference<lkByteBuffer> handOver(message);

    if (type == 45) {
        if (!lkReadEventLogFilterMessage(*this, handOver)) lkLogMessage("event log filter %u dropped", type);
        return;
    }
    if (type == 20) {
        if (m_remoteTaskManager) m_remoteTaskManager->handleAsyncResult(handOver);
        return;
    }
    lkLobbyEventHandler* handler = m_eventHandler;
    if (handler == nullptr) return;

    bool ok = true;
    switch (type) {
    case 1: handler->onNotice1(); break;
    case 2: handler->onNotice2(); break;
    case 3: handler->onNotice3(); break;
    case 18: handler->onNotice18(); break;
    case 58: handler->onNotice58(); break;

    case 29:
    case 38:
    case 41:
    case 47: {
        uint64_t value = 0;
        ok = buffer.readUInt64(value);
        if (!ok) break;
        if (type == 29) handler->onUserId29(value);
        else if (type == 38) handler->onUserId38(value);
        else if (type == 41) handler->onUserId41(value);
        else handler->onUserId47(value);
        break;
    }
    case 30: {
        uint64_t first = 0;
        uint32_t second = 0;
        int64_t third = 0;
        ok = buffer.readUInt64(first) && buffer.readUInt32(second) && buffer.readInt64(third);
        if (ok) handler->onUserIdValues30(first, second, third);
        break;
    }
    case 39:
    case 40: {
        uint64_t first = 0;
        uint64_t second = 0;
        ok = buffer.readUInt64(first) && buffer.readUInt64(second);
        if (!ok) break;
        if (type == 39) handler->onIdPair39(first, second);
        else handler->onIdPair40(first, second);
        break;
    }

    case 4:
    case 5: {
        uint64_t userId = 0;
        char name[kNameLimit] = {};
        ok = buffer.readUInt64(userId) && buffer.readString(name, kNameLimit);
        if (ok) handler->onUserNotice(userId, name, type == 4);
        break;
    }
    case 13:
    case 15: {
        UserData user;
        uint8_t data[kLkPushedDataSize] = {};
        ok = readUserData(buffer, user, data, kLkPushedDataSize);
        if (!ok) break;
        if (type == 13) handler->onUserData(user.userId, user.name, data, user.length, 0);
        else handler->onUserDataEx(user.userId, user.name, data, user.length, 0);
        break;
    }
    case 21: {
        UserData user;
        uint8_t data[kLkPushedLargeDataSize] = {};
        ok = readUserData(buffer, user, data, kLkPushedLargeDataSize);
        if (ok) handler->onUserLargeData(user.userId, user.name, data, user.length);
        break;
    }
    case 1004: {
        uint8_t flag = 0;
        const bool flagRead = buffer.readUChar8(flag);
        // A missing interval field gives the service's default.
        uint32_t interval = lkIntervalService::kDefaultInterval;
        if (!buffer.readUInt32(interval)) interval = lkIntervalService::kDefaultInterval;
        if (lkIntervalService* intervals = getIntervalService()) intervals->setInterval(interval);
        if (flagRead && flag == 1) handler->onIntervalFlag();
        ok = flagRead;
        break;
    }
    case 1005: {
        char text[kLkPushedLongTextSize] = {};
        ok = buffer.readString(text, kLkPushedLongTextSize);
        if (ok) handler->onLongText(text, static_cast<uint32_t>(std::strlen(text)));
        break;
    }

    case 6: ok = lkReadSessionInviteMessage(*this, handOver); break;
    case 7:
    case 8: ok = lkReadUserDataWithIdMessage(*this, handOver); break;
    case 9:
    case 10: ok = lkReadChannelMemberMessage(*this, handOver, type); break;
    case 11:
    case 12: ok = lkReadUserPairNoticeMessage(*this, handOver, type); break;
    case 16: ok = lkReadUserDataPairMessage(*this, handOver); break;
    case 17: ok = lkReadSessionPlayerLeftMessage(*this, handOver); break;
    case 31: ok = lkReadChannelMemberPairMessage(*this, handOver); break;
    case 32: ok = lkReadChannelMemberPairUpdateMessage(*this, handOver); break;
    case 33: ok = lkReadFeatureBanMessage(*this, handOver); break;
    case 34:
    case 35: ok = lkReadUserDataNumberedMessage(*this, handOver, type); break;
    case 36: ok = lkReadTencentAASRecordMessage(*this, handOver); break;
    case 37: ok = lkReadYouTubeRegistrationMessage(*this, handOver); break;
    case 42: ok = lkReadAccount42Message(*this, handOver); break;
    case 43: ok = lkReadAccount43Message(*this, handOver); break;
    case 46: ok = lkReadAccountTextsMessage(*this, handOver); break;
    case 48: ok = lkReadAccountValuesMessage(*this, handOver); break;
    case 49: ok = lkReadInventoryItemsMessage(*this, handOver); break;
    case 50: ok = lkReadCouponInventoryMessage(*this, handOver); break;
    case 51: ok = lkReadInventoryItemListMessage(*this, handOver); break;
    case 52: ok = lkReadCurrenciesMessage(*this, handOver); break;
    case 53: ok = lkReadCurrenciesGrantedMessage(*this, handOver); break;
    case 54: ok = lkReadValueListAMessage(*this, handOver); break;
    case 55: ok = lkReadValueListBMessage(*this, handOver); break;
    case 56: ok = lkReadTextEntryMessage(*this, handOver); break;
    case 57: ok = lkReadRewardEventMessage(*this, handOver); break;
    case 59: ok = lkReadTextPairMessage(*this, handOver); break;
    case 61: ok = lkReadItemsGrantedMessage(*this, handOver); break;
    case 1001: ok = lkReadDecodedDataMessage(*this, handOver); break;
    case 1002: ok = lkReadDecodedDataPairMessage(*this, handOver); break;
    case 1003: ok = lkReadUserRecordMessage(*this, handOver); break;

    default:
        lkLogMessage("pushed message of unknown type %u dropped", type);
        return;
    }
    if (!ok) lkLogMessage("pushed message of type %u dropped", type);
}
