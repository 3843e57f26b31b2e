#include "telemetry/records/online_records.h"

namespace {
const SEnumName kRoyaltyReasonNames[] = {
    {"", ROYALTY_REASON_NONE},
    {"PlayPass", ROYALTY_REASON_PLAY_PASS},
    {"PlayToken", ROYALTY_REASON_PLAY_TOKEN},
    {"PremiumShowSkip", ROYALTY_REASON_PREMIUM_SHOW_SKIP},
};
}  // namespace

const SEnumTable OnlineRecords::kRoyaltyReason = MakeEnumTable(kRoyaltyReasonNames);

namespace {
// The sort value details, an option record made by class name like these,
// are registered in the multiplayer layer's file: this reference links that
// file wherever these records are.
[[gnu::used]] const void* const g_pSortValueDetailsLinked = &CEventDataSortValueDetails::s_TypeInfo;
}  // namespace

CPremiumSongEndDetails::CPremiumSongEndDetails() {
    // The show's first four bot positions start last of nine; the others
    // have no bot and start at 0.
    for (u32 i = 0; i < 4; ++i) m_botPositions[i] = 9;
}

namespace {

template <typename C>
void DeclareSongEndFields(FieldList& l) {
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "SongId", &C::m_iSongId);
    Attributes::Declare<C>(l, "PlayerPosition", &C::m_uPlayerPosition);
    Attributes::Declare<C>(l, "PlayerScore", &C::m_uPlayerScore);
    Attributes::Declare<C>(l, "StarsScored", &C::m_uStarsScored);
    Attributes::Declare<C>(l, "ChallengeResult", &C::m_uChallengeResult);
    Attributes::Array<C>(l, "EquippedItems", &C::m_equippedItems);
    Attributes::Array<C>(l, "PremiumShowUnlockHints", &C::m_premiumShowUnlockHints);
    Attributes::Declare<C>(l, "SongInstanceId", &C::m_uSongInstanceId);
    Attributes::Declare<C>(l, "Difficulty", &C::m_uDifficulty);
    Attributes::Declare<C>(l, "Controller", &C::m_szController);
    Attributes::Declare<C>(l, "Premium", &C::m_bPremium);
}

void DeclareSongEnd(FieldList& l) { DeclareSongEndFields<CSongEndDetails>(l); }

void DeclarePremiumSongEnd(FieldList& l) {
    using C = CPremiumSongEndDetails;
    DeclareSongEndFields<C>(l);
    Attributes::Declare<C>(l, "PremiumShowProgrammeId", &C::m_uPremiumShowProgrammeId);
    Attributes::Declare<C>(l, "PremiumShowTier", &C::m_iPremiumShowTier);
    Attributes::Array<C>(l, "BotPositions", &C::m_botPositions);
    Attributes::Declare<C>(l, "NotesHitPercentage", &C::m_uNotesHitPercentage);
}

void DeclareCoinAward(FieldList& l) {
    using C = CCoinAwardDetails;
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "SongId", &C::m_iSongId);
    Attributes::Array<C>(l, "Goals", &C::m_goals);
    Attributes::Declare<C>(l, "Difficulty", &C::m_uDifficulty);
    Attributes::Declare<C>(l, "PlayerScore", &C::m_uPlayerScore);
    Attributes::Declare<C>(l, "BestStreak", &C::m_uBestStreak);
    Attributes::Declare<C>(l, "BestStreakDifficulty", &C::m_uBestStreakDifficulty);
    Attributes::Declare<C>(l, "Intensity", &C::m_uIntensity);
    Attributes::Declare<C>(l, "Stars", &C::m_uStars);
    Attributes::Array<C>(l, "EquippedItems", &C::m_equippedItems);
    Attributes::Declare<C>(l, "ChallengeResult", &C::m_uChallengeResult);
    Attributes::Declare<C>(l, "SongInstanceId", &C::m_uSongInstanceId);
    Attributes::Declare<C>(l, "SongComplete", &C::m_uSongComplete);
    Attributes::Declare<C>(l, "HotStart", &C::m_uHotStart);
    Attributes::Declare<C>(l, "StrongFinish", &C::m_uStrongFinish);
    Attributes::Declare<C>(l, "NotesHitPercentage", &C::m_uNotesHitPercentage);
    Attributes::Declare<C>(l, "Multiplier", &C::m_uMultiplier);
    Attributes::Declare<C>(l, "Controller", &C::m_szController);
}

void DeclareBoostPriming(FieldList& l) {
    using C = CBoostPrimingDetails;
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "SongId", &C::m_iSongId);
    Attributes::Declare<C>(l, "Time", &C::m_uTime);
    Attributes::Declare<C>(l, "PremiumShowId", &C::m_uPremiumShowId);
    Attributes::Array<C>(l, "Items", &C::m_items);
    Attributes::Declare<C>(l, "RoyaltyAuditLogId", &C::m_szRoyaltyAuditLogId);
    Attributes::Declare<C>(l, "IsRivalsArenaSong", &C::m_bIsRivalsArenaSong);
    Attributes::Enum<C>(l, "RoyaltyReason", &C::m_eRoyaltyReason, OnlineRecords::kRoyaltyReason);
    Attributes::Declare<C>(l, "Controller", &C::m_szController);
}

void DeclareMatchmakingQuery(FieldList& l) {
    using C = CMatchmakingQueryMessage;
    Attributes::Declare<C>(l, "GameType", &C::m_uGameType);
    Attributes::Declare<C>(l, "GameMode", &C::m_iGameMode);
    Attributes::Declare<C>(l, "SubGameMode", &C::m_iSubGameMode);
    Attributes::Declare<C>(l, "QBTVChannelID", &C::m_iQBTVChannelID);
    Attributes::Declare<C>(l, "GameInstrument", &C::m_iGameInstrument);
    Attributes::Declare<C>(l, "MaxNumPlayers", &C::m_uMaxNumPlayers);
    Attributes::Declare<C>(l, "ServerTimeOffset", &C::m_iServerTimeOffset);
    Attributes::Array<C>(l, "FilterParams", &C::m_filterParams);
    Attributes::Array<C>(l, "SortParams", &C::m_sortParams);
    Attributes::Array<C>(l, "SortWeightParams", &C::m_sortWeightParams);
}

void DeclareMatchmakingSortValue(FieldList& l) {
    using C = CMatchmakingSortValueMessage;
    Attributes::Array<C>(l, "DesiredSortValues", &C::m_desiredSortValues);
    Attributes::Array<C>(l, "SessionSortValues", &C::m_sessionSortValues);
    Attributes::Declare<C>(l, "PlayerCount", &C::m_uPlayerCount);
    Attributes::Declare<C>(l, "Algorithm", &C::m_szAlgorithm);
}

void DeclareRivalsPairing(FieldList& l) {
    using C = CRivalsPairingMessage;
    Attributes::Declare<C>(l, "roundID", &C::m_uRoundID);
    Attributes::Declare<C>(l, "playersFound", &C::m_uPlayersFound);
    Attributes::Declare<C>(l, "playersConsidered", &C::m_uPlayersConsidered);
    Attributes::Declare<C>(l, "rivalsMode", &C::m_szRivalsMode);
    Attributes::Array<C>(l, "players", &C::m_players);
}

void DeclareRivalsPairList(FieldList& l) {
    using C = CEventDataRivalsPairList;
    Attributes::Declare<C>(l, "round id", &C::m_uRoundId);
    Attributes::Array<C>(l, "player ids", &C::m_playerIds);
}

void DeclareInputActivation(FieldList& l) {
    using C = CCorventFacadeTransitionRequirementInputActivation;
    Attributes::Array<C>(l, "Buttons", &C::m_buttons);
}

}  // namespace

ENGINE_REGISTER_TYPE(CSongEndDetails, nullptr, 0, &MakeInstance<CSongEndDetails>, &DeclareSongEnd);
ENGINE_REGISTER_TYPE(CCoinAwardDetails, nullptr, 0, &MakeInstance<CCoinAwardDetails>, &DeclareCoinAward);
ENGINE_REGISTER_TYPE(CBoostPrimingDetails, nullptr, 0, &MakeInstance<CBoostPrimingDetails>, &DeclareBoostPriming);
ENGINE_REGISTER_TYPE(CPremiumSongEndDetails, nullptr, 0, &MakeInstance<CPremiumSongEndDetails>,
                     &DeclarePremiumSongEnd);
ENGINE_REGISTER_TYPE(CMatchmakingQueryMessage, nullptr, 0, &MakeInstance<CMatchmakingQueryMessage>,
                     &DeclareMatchmakingQuery);
ENGINE_REGISTER_TYPE(CMatchmakingSortValueMessage, nullptr, 0, &MakeInstance<CMatchmakingSortValueMessage>,
                     &DeclareMatchmakingSortValue);
ENGINE_REGISTER_TYPE(CRivalsPairingMessage, nullptr, 0, &MakeInstance<CRivalsPairingMessage>, &DeclareRivalsPairing);
ENGINE_REGISTER_TYPE(CEventDataRivalsPairList, &COptionsEventData::s_TypeInfo, 0,
                     &MakeInstance<CEventDataRivalsPairList>, &DeclareRivalsPairList);
ENGINE_REGISTER_TYPE(CCorventFacadeTransitionRequirementInputActivation, &IGamehaviour_Requirement::s_TypeInfo, 0,
                     &MakeInstance<CCorventFacadeTransitionRequirementInputActivation>, &DeclareInputActivation);
