#pragma once
// Online records whose fields hold collections of values: reward requests
// and a reward result, and the matchmaking and rivals telemetry messages.
// Plain data with their fields declared in member order; every factory
// leaves a record at its defaults. The senders fill and post them.
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "core/type/object.h"
#include "game/component/gamehaviour.h"
#include "game/rules/score/stats_payloads.h"  // CRewardsProcessEventData_PremiumShowSkipUnlock
#include "multiplayer/multiplayer_event_data.h"

enum ERoyaltyReason : u32 {
    ROYALTY_REASON_NONE = 0,
    ROYALTY_REASON_PLAY_PASS = 1,
    ROYALTY_REASON_PLAY_TOKEN = 2,
    ROYALTY_REASON_PREMIUM_SHOW_SKIP = 3,
};

namespace OnlineRecords {
// 0 has the empty name.
extern const SEnumTable kRoyaltyReason;
constexpr u32 kNoId = 0xFFFFFFFFu;
}  // namespace OnlineRecords

class CSongEndDetails : public IObject {
    ENGINE_TYPE(CSongEndDetails)
public:
    CFixedString<16> m_szAction{"SongEnd"};
    i32 m_iSongId = -1;
    u32 m_uPlayerPosition = 0;
    u32 m_uPlayerScore = 0;
    u32 m_uStarsScored = 0;
    u32 m_uChallengeResult = 0;
    CFixedArray<i32, 64> m_equippedItems;
    CFixedArray<i32, 6> m_premiumShowUnlockHints;
    u64 m_uSongInstanceId = 0;
    u32 m_uDifficulty = OnlineRecords::kNoId;
    CFixedString<16> m_szController;
    bool m_bPremium = false;
};

// Declared as a song end with four fields more, not as its child class.
class CPremiumSongEndDetails : public CSongEndDetails {
    ENGINE_TYPE(CPremiumSongEndDetails)
public:
    CPremiumSongEndDetails();
    u32 m_uPremiumShowProgrammeId = OnlineRecords::kNoId;
    i32 m_iPremiumShowTier = -1;
    CFixedSizeArray<u32, 9> m_botPositions;
    u32 m_uNotesHitPercentage = 0;
};

class CCoinAwardDetails : public IObject {
    ENGINE_TYPE(CCoinAwardDetails)
public:
    CFixedString<16> m_szAction{"CoinAward"};
    i32 m_iSongId = -1;
    CFixedArray<u32, 12> m_goals;
    u32 m_uDifficulty = 0;
    u32 m_uPlayerScore = 0;
    u32 m_uBestStreak = 0;
    u32 m_uBestStreakDifficulty = 0;
    u32 m_uIntensity = 0;
    u32 m_uStars = 0;
    CFixedArray<i32, 64> m_equippedItems;
    u32 m_uChallengeResult = 0;
    u64 m_uSongInstanceId = 0;
    u32 m_uSongComplete = 0;
    u32 m_uHotStart = 0;
    u32 m_uStrongFinish = 0;
    u32 m_uNotesHitPercentage = 0;
    u32 m_uMultiplier = 0;
    CFixedString<16> m_szController;
};

class CBoostPrimingDetails : public IObject {
    ENGINE_TYPE(CBoostPrimingDetails)
public:
    CFixedString<16> m_szAction{"SongStart"};
    i32 m_iSongId = -1;
    u64 m_uTime = 0;
    u32 m_uPremiumShowId = 0;
    CFixedArray<i32, 64> m_items;
    CFixedString<25> m_szRoyaltyAuditLogId;
    bool m_bIsRivalsArenaSong = false;
    ERoyaltyReason m_eRoyaltyReason = ROYALTY_REASON_NONE;
    CFixedString<16> m_szController;
};

class CMatchmakingQueryMessage : public IObject {
    ENGINE_TYPE(CMatchmakingQueryMessage)
public:
    u32 m_uGameType = 0;
    i32 m_iGameMode = 0;
    i32 m_iSubGameMode = 0;
    i32 m_iQBTVChannelID = 0;
    i32 m_iGameInstrument = 0;
    u32 m_uMaxNumPlayers = 0;
    i32 m_iServerTimeOffset = 0;
    CFixedSizeArray<i32, 4> m_filterParams;
    CFixedSizeArray<f32, 4> m_sortParams;
    CFixedSizeArray<f32, 4> m_sortWeightParams;
};

class CMatchmakingSortValueMessage : public IObject {
    ENGINE_TYPE(CMatchmakingSortValueMessage)
public:
    CFixedSizeArray<f32, 4> m_desiredSortValues;
    CFixedSizeArray<f32, 4> m_sessionSortValues;
    u32 m_uPlayerCount = 0;
    CFixedString<32> m_szAlgorithm;
};

class CRivalsPairingMessage : public IObject {
    ENGINE_TYPE(CRivalsPairingMessage)
public:
    u64 m_uRoundID = 0;
    u32 m_uPlayersFound = 0;
    u32 m_uPlayersConsidered = 0;
    CFixedString<32> m_szRivalsMode;
    CFixedArray<u64, 10> m_players;
};

class CEventDataRivalsPairList : public COptionsEventData {
    ENGINE_TYPE(CEventDataRivalsPairList)
public:
    // A pairing round's list is sent once and never remembered.
    bool KeepAsState() const override { return false; }
    u64 m_uRoundId = 0;
    CFixedArray<u64, 10> m_playerIds;
};

// A responder requirement read from data; it is never met.
class CCorventFacadeTransitionRequirementInputActivation : public IGamehaviour_Requirement {
    ENGINE_TYPE(CCorventFacadeTransitionRequirementInputActivation)
public:
    bool IsMet(f32) override { return false; }
    PodArray<u32> m_buttons;
};
