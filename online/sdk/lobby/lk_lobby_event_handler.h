#pragma once
// How the lobby's pushed messages reach the game. The game overrides the
// operations it cares about; every default does nothing except
// onChannelMember, which forwards the ids to onChannelMemberIds.
//
// Calls happen synchronously inside lkLobbyService::pump. Texts, data and
// records are valid only for the duration of a call; a handler copies what
// it keeps. Names hold at most 63 characters, contexts at most 15; a length
// or count never exceeds the storage passed with it.
#include <cstdint>

class lkChannelInfo;
class lkChannelMember;
class lkSessionInvite;
class lkSessionID;
class lkUserAccountID;
class lkFeatureBanInfo;
class lkTencentAASRecord;
class lkYouTubeRegistrationResult;
class lkMarketplaceInventory;
class lkMarketplaceCouponInventory;
class lkMarketplaceCurrency;
class lkRewardEventJSON;

class lkLobbyEventHandler {
public:
    // Type 46 delivers up to six texts of at most 24 characters each.
    static constexpr uint32_t kAccountTextCapacity = 6;
    static constexpr uint32_t kAccountTextSize = 25;

    virtual ~lkLobbyEventHandler();

    // 4 (flag true), 5 (false)
    virtual void onUserNotice(uint64_t userId, const char* name, bool flag);
    // 11 (flag true), 12 (false)
    virtual void onUserPairNotice(uint64_t firstUserId, const char* firstName, uint64_t secondUserId,
                                  const char* secondName, bool flag);
    // 13; lastValue is 0
    virtual void onUserData(uint64_t userId, const char* name, const uint8_t* data, uint32_t length,
                            uint64_t lastValue);
    // Reached only through the default of onChannelMember.
    virtual void onChannelMemberIds(uint64_t channelId, uint64_t memberId, const char* memberName, bool flag);
    // 9 (flag true), 10 and 32 (false)
    virtual void onChannelMember(const lkChannelInfo& channel, const lkChannelMember& member, bool flag);
    // 7, 8: the message's second id comes first
    virtual void onUserDataWithId(uint64_t secondId, uint64_t firstId, const char* name, uint32_t value,
                                  const uint8_t* data, uint32_t length);
    // 31
    virtual void onChannelMemberPair(const lkChannelInfo& channel, const lkChannelMember& first,
                                     const lkChannelMember& second);
    // 32, followed by onChannelMember(channel, second, false)
    virtual void onChannelMemberPairUpdate(const lkChannelInfo& channel, const lkChannelMember& first,
                                           const lkChannelMember& second, uint32_t value, bool flag);
    // 15 (secondId 0), 16
    virtual void onUserDataEx(uint64_t userId, const char* name, const uint8_t* data, uint32_t length,
                              uint64_t secondId);
    // 6
    virtual void onSessionInvite(const lkSessionInvite& invite);
    // 17
    virtual void onSessionPlayerLeft(uint64_t userId, const lkSessionID& sessionId);
    virtual void onNotice2();   // 2
    virtual void onNotice3();   // 3
    virtual void onNotice1();   // 1
    virtual void onNotice18();  // 18
    virtual void onUserId29(uint64_t value);
    virtual void onUserIdValues30(uint64_t first, uint32_t second, int64_t third);
    virtual void onUserId41(uint64_t value);
    virtual void onUserId38(uint64_t value);
    virtual void onUserId47(uint64_t value);
    virtual void onAccount42(const lkUserAccountID& account);
    virtual void onAccount43(const lkUserAccountID& account);
    // 21: data of at most 4,096 bytes
    virtual void onUserLargeData(uint64_t userId, const char* name, const uint8_t* data, uint32_t length);
    // 33, once per record
    virtual void onFeatureBan(const lkFeatureBanInfo& ban);
    virtual void onUserData34(uint64_t userId, const char* name, const uint8_t* data, uint32_t length);
    virtual void onUserData35(uint64_t userId, const char* name, const uint8_t* data, uint32_t length);
    virtual void onTencentAASRecord(const lkTencentAASRecord& record);                      // 36
    virtual void onYouTubeRegistrationResult(const lkYouTubeRegistrationResult& result);    // 37
    // 1001: decoded from the message's Base64 text
    virtual void onDecodedData(const uint8_t* data, uint32_t length);
    // 1002
    virtual void onDecodedDataPair(uint32_t firstValue, uint32_t secondValue, const uint8_t* firstData,
                                   uint32_t firstLength, const uint8_t* secondData, uint32_t secondLength);
    // 1004 with flag byte 1
    virtual void onIntervalFlag();
    virtual void onIdPair39(uint64_t first, uint64_t second);
    virtual void onIdPair40(uint64_t first, uint64_t second);
    // 1003
    virtual void onUserRecord(uint64_t userId, uint32_t value, const char* name, uint32_t length,
                              const uint8_t* data);
    // 1005: text of at most 1,023 characters
    virtual void onLongText(const char* text, uint32_t length);
    // 46
    virtual void onAccountTexts46(const lkUserAccountID& account, const char* context, uint32_t value,
                                  uint32_t count, const char (*texts)[kAccountTextSize]);
    // 48
    virtual void onAccountValues48(const lkUserAccountID& account, const char* context, uint32_t value,
                                   uint32_t count, const uint32_t* values);
    // 49
    virtual void onInventoryItems(const lkUserAccountID& account, const char* context, uint32_t count,
                                  const lkMarketplaceInventory* items);
    // 50
    virtual void onCouponInventory(const lkUserAccountID& account, const char* context, uint32_t count,
                                   const lkMarketplaceCouponInventory* coupons);
    // 52
    virtual void onCurrencies(const lkUserAccountID& account, uint32_t count, const lkMarketplaceCurrency* currencies);
    // 51
    virtual void onInventoryItemList(const lkUserAccountID& account, const char* context, uint32_t value,
                                     uint32_t count, const lkMarketplaceInventory* items);
    // 53
    virtual void onCurrenciesGranted(const lkUserAccountID& account, uint32_t count,
                                     const lkMarketplaceCurrency* currencies);
    // 54
    virtual void onValueListA(const lkUserAccountID& account, const char* context, uint32_t count,
                              const uint32_t* values);
    // 61: two parallel arrays in item order
    virtual void onItemsGranted(const lkUserAccountID& account, const char* context, uint32_t count,
                                const uint32_t* firstValues, const uint32_t* secondValues);
    // 55
    virtual void onValueListB(const lkUserAccountID& account, const char* context, uint32_t count,
                              const uint32_t* values);
    // 56, once per entry
    virtual void onTextEntry(const char* context, const char* text);
    // 57, once per event
    virtual void onRewardEvent(const lkUserAccountID& account, const char* context, const lkRewardEventJSON& event);
    virtual void onNotice58();  // 58
    // 59: the value split into its high and low 16 bits
    virtual void onTextPair(const char* firstText, const char* secondText, uint16_t highHalf, uint16_t lowHalf,
                            bool flag);
};
