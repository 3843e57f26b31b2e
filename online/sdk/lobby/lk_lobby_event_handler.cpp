#include "online/sdk/lobby/lk_lobby_event_handler.h"

#include "online/sdk/lobby/lk_lobby_message_readers.h"

lkLobbyEventHandler::~lkLobbyEventHandler() = default;

void lkLobbyEventHandler::onUserNotice(uint64_t, const char*, bool) {}
void lkLobbyEventHandler::onUserPairNotice(uint64_t, const char*, uint64_t, const char*, bool) {}
void lkLobbyEventHandler::onUserData(uint64_t, const char*, const uint8_t*, uint32_t, uint64_t) {}
void lkLobbyEventHandler::onChannelMemberIds(uint64_t, uint64_t, const char*, bool) {}
// Forwards the ids and the member's name, so a handler that only cares
// about those still hears of every member message.
void lkLobbyEventHandler::onChannelMember(const lkChannelInfo& channel, const lkChannelMember& member, bool flag) {
    char name[lkChannelMember::kUserNameSize];
    for (uint32_t i = 0; i < lkChannelMember::kUserNameSize; ++i) name[i] = member.getUserName()[i];
    name[lkChannelMember::kUserNameSize - 1] = '\0';
    onChannelMemberIds(channel.getChannelId(), member.getUserId(), name, flag);
}
void lkLobbyEventHandler::onUserDataWithId(uint64_t, uint64_t, const char*, uint32_t, const uint8_t*, uint32_t) {}
void lkLobbyEventHandler::onChannelMemberPair(const lkChannelInfo&, const lkChannelMember&, const lkChannelMember&) {}
void lkLobbyEventHandler::onChannelMemberPairUpdate(const lkChannelInfo&, const lkChannelMember&, const lkChannelMember&, uint32_t, bool) {}
void lkLobbyEventHandler::onUserDataEx(uint64_t, const char*, const uint8_t*, uint32_t, uint64_t) {}
void lkLobbyEventHandler::onSessionInvite(const lkSessionInvite&) {}
void lkLobbyEventHandler::onSessionPlayerLeft(uint64_t, const lkSessionID&) {}
void lkLobbyEventHandler::onNotice2() {}
void lkLobbyEventHandler::onNotice3() {}
void lkLobbyEventHandler::onNotice1() {}
void lkLobbyEventHandler::onNotice18() {}
void lkLobbyEventHandler::onUserId29(uint64_t) {}
void lkLobbyEventHandler::onUserIdValues30(uint64_t, uint32_t, int64_t) {}
void lkLobbyEventHandler::onUserId41(uint64_t) {}
void lkLobbyEventHandler::onUserId38(uint64_t) {}
void lkLobbyEventHandler::onUserId47(uint64_t) {}
void lkLobbyEventHandler::onAccount42(const lkUserAccountID&) {}
void lkLobbyEventHandler::onAccount43(const lkUserAccountID&) {}
void lkLobbyEventHandler::onUserLargeData(uint64_t, const char*, const uint8_t*, uint32_t) {}
void lkLobbyEventHandler::onFeatureBan(const lkFeatureBanInfo&) {}
void lkLobbyEventHandler::onUserData34(uint64_t, const char*, const uint8_t*, uint32_t) {}
void lkLobbyEventHandler::onUserData35(uint64_t, const char*, const uint8_t*, uint32_t) {}
void lkLobbyEventHandler::onTencentAASRecord(const lkTencentAASRecord&) {}
void lkLobbyEventHandler::onYouTubeRegistrationResult(const lkYouTubeRegistrationResult&) {}
void lkLobbyEventHandler::onDecodedData(const uint8_t*, uint32_t) {}
void lkLobbyEventHandler::onDecodedDataPair(uint32_t, uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t) {}
void lkLobbyEventHandler::onIntervalFlag() {}
void lkLobbyEventHandler::onIdPair39(uint64_t, uint64_t) {}
void lkLobbyEventHandler::onIdPair40(uint64_t, uint64_t) {}
void lkLobbyEventHandler::onUserRecord(uint64_t, uint32_t, const char*, uint32_t, const uint8_t*) {}
void lkLobbyEventHandler::onLongText(const char*, uint32_t) {}
void lkLobbyEventHandler::onAccountTexts46(const lkUserAccountID&, const char*, uint32_t, uint32_t, const char (*)[kAccountTextSize]) {}
void lkLobbyEventHandler::onAccountValues48(const lkUserAccountID&, const char*, uint32_t, uint32_t, const uint32_t*) {}
void lkLobbyEventHandler::onInventoryItems(const lkUserAccountID&, const char*, uint32_t, const lkMarketplaceInventory*) {}
void lkLobbyEventHandler::onCouponInventory(const lkUserAccountID&, const char*, uint32_t, const lkMarketplaceCouponInventory*) {}
void lkLobbyEventHandler::onCurrencies(const lkUserAccountID&, uint32_t, const lkMarketplaceCurrency*) {}
void lkLobbyEventHandler::onInventoryItemList(const lkUserAccountID&, const char*, uint32_t, uint32_t, const lkMarketplaceInventory*) {}
void lkLobbyEventHandler::onCurrenciesGranted(const lkUserAccountID&, uint32_t, const lkMarketplaceCurrency*) {}
void lkLobbyEventHandler::onValueListA(const lkUserAccountID&, const char*, uint32_t, const uint32_t*) {}
void lkLobbyEventHandler::onItemsGranted(const lkUserAccountID&, const char*, uint32_t, const uint32_t*, const uint32_t*) {}
void lkLobbyEventHandler::onValueListB(const lkUserAccountID&, const char*, uint32_t, const uint32_t*) {}
void lkLobbyEventHandler::onTextEntry(const char*, const char*) {}
void lkLobbyEventHandler::onRewardEvent(const lkUserAccountID&, const char*, const lkRewardEventJSON&) {}
void lkLobbyEventHandler::onNotice58() {}
void lkLobbyEventHandler::onTextPair(const char*, const char*, uint16_t, uint16_t, bool) {}
