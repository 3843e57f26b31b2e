#include "online/sdk/lobby/lk_lobby_message_readers.h"

#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/lobby/lk_lobby_service.h"

// The category filter of an event log created with its filter flag set:
// the list is rebuilt from the message, and marked complete only when every
// category was read and kept.
bool lkReadEventLogFilterMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkEventLog* eventLog = service.findEventLog();
    if (eventLog == nullptr || !eventLog->isCategoryFilterOn() || !message) return false;
    eventLog->clearCategoryFilter();
    lkByteBuffer& buffer = *message;
    uint32_t count = 0;
    if (!buffer.readUInt32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t category = 0;
        if (!buffer.readUInt32(category) || !eventLog->addFilteredCategory(category)) return false;
    }
    eventLog->setCategoryFilterReceived(true);
    return true;
}

// The payloads below come with their own code; until then they are dropped.
bool lkReadSessionInviteMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadUserDataWithIdMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadChannelMemberMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/, uint32_t /*type*/) { return false; }
bool lkReadUserPairNoticeMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/, uint32_t /*type*/) { return false; }
bool lkReadUserDataPairMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadSessionPlayerLeftMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadChannelMemberPairMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadChannelMemberPairUpdateMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadFeatureBanMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadUserDataNumberedMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/, uint32_t /*type*/) { return false; }
bool lkReadTencentAASRecordMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadYouTubeRegistrationMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadAccount42Message(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadAccount43Message(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadAccountTextsMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadAccountValuesMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadDecodedDataMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadDecodedDataPairMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
bool lkReadUserRecordMessage(lkLobbyService& /*service*/, const lkMessageRef& /*message*/) { return false; }
