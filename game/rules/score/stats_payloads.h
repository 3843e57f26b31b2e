#pragma once
// Payloads of the superstar and rivals statistics: what the reward service
// and the rivals code tell them, and what they tell the menus and the
// multiplayer controller.
#include "core/containers/fixed_array.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "game/payload/option_payloads.h"
#include "game/payload/payload_records.h"
#include "game/payload/player_payloads.h"

class CMenu;
class CMenuSystem;

// A menu entered: "EVENT_ENTERED_MENU" and the menu's own
// "EVENT_FE_MENU_<ID>_ENTERED".
class CMenuEnteredEventData : public IObject {
    ENGINE_PAYLOAD(CMenuEnteredEventData)
    CMenuEnteredEventData() = default;
    CMenuEnteredEventData(CMenuSystem* system, CMenu* entered, i32 playerIndex, const char* id)
        : menuSystem(system), menu(entered), player(playerIndex), menuId(id) {}

    CMenuSystem* menuSystem = nullptr;
    CMenu* menu = nullptr;
    i32 player = -1;
    const char* menuId = nullptr;  // "MenuID": the entered menu's own text
};

// The reward records are registered with their fields (the property names
// are the JSON keys). Their lists of element records ("DetailsOfAdditions",
// "DetailsOfMultipliers", "AmountsIssued", "ItemsIssued",
// "EnhancedItemsIssued") are the elements in place followed by their count;
// their elements have no value kind, so the JSON form holds none of them.
// The code that builds a record fills them directly.

// A named value of a coins award's receipt (a list builds it with an empty
// name and a value of 0).
struct SCoinDetail {
    CFixedString<32> Name;
    f32 Value = 0.0f;
};

// A coins award as the reward service reports it, with the receipt's
// additions and multipliers.
class CRewardsProcessEventData_Coins : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_Coins)
    static constexpr u32 kMaxDetails = 64;
    u32 AmountIssued = 0;
    u32 Total = 0;
    SCoinDetail DetailsOfAdditions[kMaxDetails];
    u32 AdditionCount = 0;
    SCoinDetail DetailsOfMultipliers[kMaxDetails];
    u32 MultiplierCount = 0;
};

class CRewardsProcessEventData_XP : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_XP)
    u64 XPIncrement = 0;
    u64 XPTotal = 0;
    u32 Level = 0;
    u64 XPToNextLevel = 0;
    bool HaveXPToNextLevel = false;
    f32 PercentBeforeEvent = 0.0f;
    bool HavePercentBeforeEvent = false;
    f32 PercentAfterEvent = 0.0f;
    bool HavePercentAfterEvent = false;
};

// VIP status granted by the reward service.
class CRewardsProcessEventData_VIPStatus : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_VIPStatus)
    CFixedString<32> Action = "VIPStatusGranted";
    u32 GrantedStatus = 0;
    u32 TotalStatus = 0;
};

// One item of a reward: the id and quantity come with the reward, the rest
// when the inventory reports the item.
struct SRewardItem {
    static constexpr u32 kDetailBytes = 16;
    i32 ItemId = -1;
    u32 Quantity = 0;
    i64 Time = 0;
    CFixedString<135> Name;
    CFixedString<240> Description;
    u8 Details[2][kDetailBytes]{};
};

// An opened VIP pack: the granted items, the burned items (ValuesA: each
// the item id in the low word, its burned status in the high word) and the
// granted currencies (ValuesB: the currency id in the low word, the
// quantity in the high word).
class CRewardsProcessEventData_VIPPackOpened : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_VIPPackOpened)
    static constexpr u32 kMaxItems = 32;
    static constexpr u32 kMaxValuesA = 32;
    static constexpr u32 kMaxValuesB = 8;
    static u64 PackPair(u32 low, u32 high) { return u64(low) | (u64(high) << 32); }
    static u32 LowOf(u64 v) { return u32(v); }
    static u32 HighOf(u64 v) { return u32(v >> 32); }
    CFixedString<32> Action = "OpenVIPPack";
    u8 OpenedWithStatus = 1;
    SRewardItem Items[kMaxItems];
    u32 ItemCount = 0;
    u64 ValuesA[kMaxValuesA]{};
    u32 ValueCountA = 0;
    u64 ValuesB[kMaxValuesB]{};
    u32 ValueCountB = 0;
};

// The copy of an opened VIP pack that the front end enriches with the
// items' metadata. It shares the pack's layout but is registered without a
// parent: it is no opened pack to whoever tests the class.
class CRewardsProcessEventData_VIPPackWithMetaData : public CRewardsProcessEventData_VIPPackOpened {
    ENGINE_PAYLOAD(CRewardsProcessEventData_VIPPackWithMetaData)
};

// An issued item, laid out as an inventory item: the reward service gives
// the id and the quantity; the further values belong to whoever fills them.
struct SIssuedItem {
    static constexpr u32 kFurtherValues = 17;
    i32 ItemId = 0;
    u32 Quantity = 0;
    u32 Values[kFurtherValues]{};
    i64 Time = 0;  // expiry time, in milliseconds as a CTimeValue holds it
};

// An issued item with the metadata the front end adds to it.
struct SEnhancedIssuedItem {
    static constexpr u32 kTailValues = 7;
    i32 ItemId = 0;
    CFixedString<135> Name;
    CFixedString<240> Description;
    i32 Tail[kTailValues] = {-1, 0, 0, -2, 0, 0, 0};
};

// A product acquired through the shop or a gift ("ItemsIssued").
class CRewardsProcessEventData_Items : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_Items)
    static constexpr u32 kMaxItems = 64;
    SIssuedItem Items[kMaxItems];
    u32 ItemCount = 0;
};

// The products with their metadata ("EnhancedItemsIssued"), as the front
// end keeps them.
class CRewardsProcessEventData_ItemsEnhanced : public CRewardsProcessEventData_Items {
    ENGINE_PAYLOAD(CRewardsProcessEventData_ItemsEnhanced)
    SEnhancedIssuedItem EnhancedItems[kMaxItems];
    u32 EnhancedItemCount = 0;
};

struct SCurrencyAmount {
    u32 Currency = 0;  // an 8-bit currency id
    u32 Amount = 0;
};

// The currencies granted ("AmountsIssued": at most the first four).
class CRewardsProcessEventData_Currency : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_Currency)
    static constexpr u32 kMaxCurrencies = 4;
    SCurrencyAmount Amounts[kMaxCurrencies];
    u32 AmountCount = 0;
};

class CRewardsProcessEventData_RivalsSeasonEnd : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_RivalsSeasonEnd)
    CFixedString<32> Message;
    u32 SeasonIDForPreviousSeason = 0;
    f32 PercentageRankForPreviousSeason = 0.0f;
    u32 RivalRankForPreviousSeason = 0;
    u32 PeakRivalRankForPreviousSeason = 0;
    u32 TokenTotalForPreviousSeason = 0;
    u32 WinStreakForPreviousSeason = 0;
    u32 CompletionStreakForPreviousSeason = 0;
    u32 LeaderboardRankForPreviousSeason = 0;
    u32 SeasonIDForNewSeason = 0;
    u32 RivalRankForNewSeason = 0;
    u32 TokenTotalForNewSeason = 0;
    u32 LifetimeLargestWinStreak = 0;
    u32 LifetimeWinTotal = 0;
    f32 LifetimeWinPercentage = 0.0f;
    u32 LifetimeMatchesPlayed = 0;
};

// A player's skill rating as announced to the game and the session, an
// option the options model keeps under its owner ("OnlinePlayerID").
class CEventDataSkillChange : public COptionsEventData {
    ENGINE_PAYLOAD(CEventDataSkillChange)
    bool Differs(const IObject* other) const;
    u32 m_uReserved = 0;
    f32 PlayerSkill = 0.0f;
    f32 PlayerSessionSkill = 0.0f;
    u32 SuperstarStatus = 0;
};

class CRewardsProcessEventData_RivalsArenaMatchResult : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_RivalsArenaMatchResult)
    CFixedString<32> Message;
    u32 SeasonID = 0;
    u32 Rating = 0;
    u32 PreviousRivalRank = 0;
    u32 RivalRank = 0;
    u32 PeakRivalRank = 0;
    i32 TokensAwarded = 0;
    u32 TokenTotal = 0;
    u32 WinStreak = 0;
    u32 LargestWinStreak = 0;
    u32 WinTotal = 0;
    f32 WinPercentage = 0.0f;
    u32 CompletionStreak = 0;
    u32 MatchesPlayed = 0;
    u32 PlayerLBRank = 0;
};

// The option-change payloads of the multiplayer records, filed by the
// options model under their owner's online id ("OnlinePlayerID"), which
// starts as the id of no user. Differs is the change test that tells a new
// record from the previous one: false for a payload of another class; true
// when the owners differ or any declared value does. Each keeps its shared
// object alive while it exists (the reference takes no part in the test).
class CEventDataRivalStatsChange : public COptionsEventData {
    ENGINE_PAYLOAD(CEventDataRivalStatsChange)
    CEventDataRivalStatsChange() { m_uOnlinePlayerID = UserID::kInvalid; }
    bool Differs(const IObject* other) const;
    Pointer<CRefCounted> m_holder;
    u32 Wins = 0, Losses = 0, Draws = 0, Total = 0;
};

class CEventDataRivalArenaStatsChange : public COptionsEventData {
    ENGINE_PAYLOAD(CEventDataRivalArenaStatsChange)
    // Win percentages within this of each other count as equal.
    static constexpr f32 kPercentageTolerance = 0.00001f;
    CEventDataRivalArenaStatsChange() { m_uOnlinePlayerID = UserID::kInvalid; }
    bool Differs(const IObject* other) const;
    Pointer<CRefCounted> m_holder;
    u32 RivalRank = 0, TokenTotal = 0, WinStreak = 0, CompletionStreak = 0, LifetimeTotalWins = 0;
    f32 LifetimeWinPercentage = 0.0f;
    u32 LifetimeBestWinsStreak = 0;
};

class CEventDataVantaPowerChange : public COptionsEventData {
    ENGINE_PAYLOAD(CEventDataVantaPowerChange)
    CEventDataVantaPowerChange() { m_uOnlinePlayerID = UserID::kInvalid; }
    bool Differs(const IObject* other) const;
    Pointer<CRefCounted> m_holder;
    u32 VantaPowerID = 0;
};

// A song session's id as the reward service assigns it.
class CRewardsProcessEventData_SessionID : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_SessionID)
    u32 SongId = 0;
    u32 SessionId = 0;
};

// The daily log-in award.
class CRewardsProcessEventData_DailyAward : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_DailyAward)
    bool FirstAward = false;
    u32 Streak = 0;
};

// A premium show unlocked at a song tier.
class CRewardsProcessEventData_PremiumShowUnlock : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_PremiumShowUnlock)
    u32 PremiumShowId = 0xFFFFFFFFu;  // no show
    i32 SongTier = -1;
};

// A premium show's skip was unlocked; up to three required tiers.
class CRewardsProcessEventData_PremiumShowSkipUnlock : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_PremiumShowSkipUnlock)
    static constexpr u32 kNoId = 0xFFFFFFFFu;
    u32 m_uPremiumShowId = kNoId;
    CFixedArray<i32, 3> m_requirements;
};

// Folding a newer notification into a cached older one: the receiving
// payload takes what the other one adds.
namespace RewardPayloads {
void Merge(CRewardsProcessEventData_XP& r, const CRewardsProcessEventData_XP& o);
void Merge(CRewardsProcessEventData_VIPStatus& r, const CRewardsProcessEventData_VIPStatus& o);
void Merge(CRewardsProcessEventData_RivalsArenaMatchResult& r, const CRewardsProcessEventData_RivalsArenaMatchResult& o);
void Merge(CRewardsProcessEventData_RivalsSeasonEnd& r, const CRewardsProcessEventData_RivalsSeasonEnd& o);
void Merge(CRewardsProcessEventData_Currency& r, const CRewardsProcessEventData_Currency& o);
void Merge(CRewardsProcessEventData_Items& r, const CRewardsProcessEventData_Items& o);
// Granted items, then burned items, then granted currencies.
void Merge(CRewardsProcessEventData_VIPPackOpened& r, const CRewardsProcessEventData_VIPPackOpened& o);
// Amounts add; additions add by name; multipliers become the average
// weighted by the additions' sums.
void Merge(CRewardsProcessEventData_Coins& r, const CRewardsProcessEventData_Coins& o);
}  // namespace RewardPayloads
