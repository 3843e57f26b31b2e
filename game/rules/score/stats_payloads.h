#pragma once
// Payloads of the superstar and rivals statistics: what the reward service
// and the rivals code tell them, and what they tell the menus and the
// multiplayer controller.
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

// A coins award as the reward service reports it.
class CRewardsProcessEventData_Coins : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_Coins)
    i32 AmountIssued = 0;
    i32 Total = 0;
};

class CRewardsProcessEventData_XP : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_XP)
    u32 XPIncrement = 0;
    u32 XPTotal = 0;
    u32 Level = 0;
    u32 XPToNextLevel = 0;
    bool HaveXPToNextLevel = false;
    f32 PercentBeforeEvent = 0.0f;
    bool HavePercentBeforeEvent = false;
    f32 PercentAfterEvent = 0.0f;
    bool HavePercentAfterEvent = false;
};

// VIP status granted by the reward service.
class CRewardsProcessEventData_VIPStatus : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_VIPStatus)
    u32 GrantedStatus = 0;
    u32 TotalStatus = 0;
};

// One item of a reward: the id comes with the reward, the rest when the
// inventory reports the item.
struct SRewardItem {
    static constexpr u32 kDetailBytes = 16;
    i32 ItemId = -1;
    CFixedString<135> Name;
    CFixedString<240> Description;
    u8 Details[2][kDetailBytes]{};
};

class CRewardsProcessEventData_VIPPackOpened : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_VIPPackOpened)
    static constexpr u32 kMaxItems = 32;
    static constexpr u32 kMaxValuesA = 32;
    static constexpr u32 kMaxValuesB = 8;
    SRewardItem Items[kMaxItems];
    u32 ItemCount = 0;
    u64 ValuesA[kMaxValuesA]{};
    u32 ValueCountA = 0;
    u64 ValuesB[kMaxValuesB]{};
    u32 ValueCountB = 0;
};

// A product acquired through the shop or a gift.
class CRewardsProcessEventData_Items : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_Items)
    static constexpr u32 kMaxItems = 64;
    SRewardItem Items[kMaxItems];
    u32 ItemCount = 0;
};

class CRewardsProcessEventData_Currency : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_Currency)
    static constexpr u32 kMaxCurrencies = 4;
    struct SAmount {
        u32 Currency = 0;
        i32 Amount = 0;
    };
    SAmount Amounts[kMaxCurrencies];
    u32 AmountCount = 0;
};

class CRewardsProcessEventData_RivalsSeasonEnd : public IObject {
    ENGINE_PAYLOAD(CRewardsProcessEventData_RivalsSeasonEnd)
    CFixedString<32> Message;
    i32 SeasonID = -1;
    u32 FinalRivalRank = 0;
    u32 PeakRivalRank = 0;
    u32 Rating = 0;
    u32 TokensAwarded = 0;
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
    CFixedString<64> Message;
    i32 SeasonID = -1;
    u32 Rating = 0;
    u32 PreviousRivalRank = 0;
    u32 RivalRank = 0;
    u32 PeakRivalRank = 0;
    u32 TokensAwarded = 0;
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
