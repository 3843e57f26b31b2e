// The play-and-flow unit's registration, in table order. Rows whose classes
// are not built yet register placeholders (TRegisteredPlaceholder) with the
// row's parent, flag and field declaration; the game modes' factories make
// nothing until the modes are built.
#include "game/types/play_flow_unit.h"

#include "game/component/gamehaviour.h"
#include "game/session/game_clock.h"
#include "game/component/rock_meter_data.h"
#include "game/rules/rulesets.h"
#include "game/session/active_gameplay.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_mode_front_end.h"
#include "game/session/game_mode_qb.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/session/online_errors.h"
#include "game/stage/calibration_mode.h"
#include "game/stage/stage_game_mode.h"
#include "game/session/song_data.h"
#include "game/session/song_states.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_populator.h"
#include "game/types/gameplay_registration.h"

CTypeInfo CGuitaristData::s_TypeInfo;
CTypeInfo CGuitarGameponentData::s_TypeInfo;
CTypeInfo CRulesetStandings::s_TypeInfo;
CTypeInfo CRulesetDefinitions::s_TypeInfo;
// Classes built elsewhere that register in this unit's order.
CTypeInfo CTimeStretchGameponent::s_TypeInfo;
CTypeInfo CGameponentGameTime::s_TypeInfo;
CTypeInfo CGameponentDateTimeData::s_TypeInfo;
CTypeInfo CGameponentAsynchronousDateTime::s_TypeInfo;
CTypeInfo CGameponentSynchronousDateTime::s_TypeInfo;
CTypeInfo CGameponentDataTrack::s_TypeInfo;
CTypeInfo CGameponentDataTransitionCommands::s_TypeInfo;
CTypeInfo CGameponentDataSetlist::s_TypeInfo;
CTypeInfo CGameponentDataTransition::s_TypeInfo;
CTypeInfo CGameponentDataActiveGameplay::s_TypeInfo;
CTypeInfo CGameponentActiveGameplay::s_TypeInfo;
CTypeInfo COnlineErrorHandlingGameponent::s_TypeInfo;
CTypeInfo CGameModeCalibration::s_TypeInfo;
CTypeInfo CGameponentSetlist::s_TypeInfo;
CTypeInfo CSetlistPopulatorGameponent::s_TypeInfo;
CTypeInfo CGameponentMicMicrophoneData::s_TypeInfo;
CTypeInfo CGameModeFrontEnd::s_TypeInfo;
CTypeInfo CGameModeToBeDeleted::s_TypeInfo;
CTypeInfo CGuitarPlayerInputGameponentData::s_TypeInfo;
CTypeInfo CAudioControlGameponent::s_TypeInfo;
CTypeInfo CHUDToGameGameponent::s_TypeInfo;
CTypeInfo CHUDVisibilityGameponent::s_TypeInfo;
CTypeInfo CScaleformGameponent::s_TypeInfo;
CTypeInfo CMenuSystemGameponent::s_TypeInfo;
CTypeInfo CGameToHUDData::s_TypeInfo;
CTypeInfo CGameponentGameToHUDData::s_TypeInfo;
CTypeInfo CGameponentGameToHUD::s_TypeInfo;
CTypeInfo CRulesetGamehaviour::s_TypeInfo;
CTypeInfo CRuleset::s_TypeInfo;
CTypeInfo CRulesetGamehaviourRepository::s_TypeInfo;
CTypeInfo CRulesetGameponent::s_TypeInfo;
CTypeInfo CRulesetGameponentData::s_TypeInfo;
CTypeInfo CGameponentSinging_LogicData::s_TypeInfo;
CTypeInfo CGameponentSinging_ScoringData::s_TypeInfo;
CTypeInfo CScoringGameponentData::s_TypeInfo;
CTypeInfo CGameModeQB::s_TypeInfo;
CTypeInfo CGameModeViredArozaz::s_TypeInfo;
CTypeInfo CGameModeStateIdle::s_TypeInfo;
CTypeInfo CGameponentRockMeterData::s_TypeInfo;

namespace {

template <typename Base, u32 Row>
using Placeholder = TRegisteredPlaceholder<Base, 2, Row>;

void DeclareGuitarGameponentData(FieldList& f) {
    Fields::RecordArray(f, "Player Guitar Data Arrays", &CGuitarGameponentData::guitarists,
                        &CGuitarGameponentData::count);
}

const SGameplayTypeRow kPlayFlowRows[] = {
    {&CTimeStretchGameponent::s_TypeInfo, "CTimeStretchGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CTimeStretchGameponent>, &DeclareGameponentStreams},  // 1
    {&CGameponentGameTime::s_TypeInfo, "CGameponentGameTime", nullptr, 0, &MakeInstance<CGameponentGameTime>, &DeclareGameponentStreams},  // 2
    {&CGameponentDateTimeData::s_TypeInfo, "CGameponentDateTimeData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentDateTimeData>, &DeclareNoFields},  // 3
    {&CGameponentAsynchronousDateTime::s_TypeInfo, "CGameponentAsynchronousDateTime", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentAsynchronousDateTime>, &DeclareGameponentStreams},  // 4
    {&CGameponentSynchronousDateTime::s_TypeInfo, "CGameponentSynchronousDateTime", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentSynchronousDateTime>, &DeclareGameponentStreams},  // 5
    {&CGameponentDataTrack::s_TypeInfo, "CGameponentDataTrack", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentDataTrack>, &DeclareGameponentDataTrackFields},  // 6
    {&CGameponentDataTransitionCommands::s_TypeInfo, "CGameponentDataTransitionCommands", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentDataTransitionCommands>, &DeclareNoFields},  // 7
    {&CGameponentDataSetlist::s_TypeInfo, "CGameponentDataSetlist", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentDataSetlist>, &DeclareNoFields},  // 8
    {&CGameponentDataTransition::s_TypeInfo, "CGameponentDataTransition", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentDataTransition>, &DeclareNoFields},  // 9
    {&CGameponentDataActiveGameplay::s_TypeInfo, "CGameponentDataActiveGameplay", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentDataActiveGameplay>, &DeclareNoFields},  // 10
    {&CGameponentActiveGameplay::s_TypeInfo, "CGameponentActiveGameplay", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentActiveGameplay>, &DeclareGameponentStreams},  // 11
    {&CGameponentSetlist::s_TypeInfo, "CGameponentSetlist", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentSetlist>, &DeclareGameponentStreams},  // 12
    {&Placeholder<IGamehaviour_Update, 13>::s_TypeInfo, "CTraitMissedBatchHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 13>, &DeclareNoFields},  // 13
    {&Placeholder<IGamehaviour_Update, 14>::s_TypeInfo, "CTraitRemoteMissedBatchHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 14>, &DeclareNoFields},  // 14
    {&Placeholder<IGamehaviour_Update, 15>::s_TypeInfo, "CTraitStrumValidator", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 15>, &DeclareNoFields},  // 15
    {&Placeholder<IGamehaviour_Update, 16>::s_TypeInfo, "CTraitStrumToleranceChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 16>, &DeclareNoFields},  // 16
    {&Placeholder<IGamehaviour_Update, 17>::s_TypeInfo, "CTraitButtonChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 17>, &DeclareNoFields},  // 17
    {&Placeholder<IGamehaviour_Update, 18>::s_TypeInfo, "CTraitSingleNoteHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 18>, &DeclareNoFields},  // 18
    {&Placeholder<IGamehaviour_Update, 19>::s_TypeInfo, "CTraitChordHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 19>, &DeclareNoFields},  // 19
    {&Placeholder<IGamehaviour_Update, 20>::s_TypeInfo, "CTraitBadInputChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 20>, &DeclareNoFields},  // 20
    {&Placeholder<IGamehaviour_Update, 21>::s_TypeInfo, "CTraitGemHitMarker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 21>, &DeclareNoFields},  // 21
    {&Placeholder<IGamehaviour_Update, 22>::s_TypeInfo, "CTraitStrumTimerReducer", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 22>, &DeclareNoFields},  // 22
    {&Placeholder<IGamehaviour_Update, 23>::s_TypeInfo, "CTraitResultHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 23>, &DeclareNoFields},  // 23
    {&Placeholder<IGamehaviour_Update, 24>::s_TypeInfo, "CTraitBadStrumResultHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 24>, &DeclareNoFields},  // 24
    {&Placeholder<IGamehaviour_Update, 25>::s_TypeInfo, "CTraitBatchResultHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 25>, &DeclareNoFields},  // 25
    {&Placeholder<IGamehaviour_Update, 26>::s_TypeInfo, "CTraitGoodStrumDetector", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 26>, &DeclareNoFields},  // 26
    {&Placeholder<IGamehaviour_Update, 27>::s_TypeInfo, "CTraitVantaSectionChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 27>, &DeclareNoFields},  // 27
    {&Placeholder<IGamehaviour_Update, 28>::s_TypeInfo, "CTraitWhammySetter", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 28>, &DeclareNoFields},  // 28
    {&Placeholder<IGamehaviour_Update, 29>::s_TypeInfo, "CTraitSustainDetector", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 29>, &DeclareNoFields},  // 29
    {&Placeholder<IGamehaviour_Update, 30>::s_TypeInfo, "CTraitHotStart", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 30>, &DeclareNoFields},  // 30
    {&Placeholder<IGamehaviour_Update, 31>::s_TypeInfo, "CTraitStrongFinish", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 31>, &DeclareNoFields},  // 31
    {&Placeholder<IGamehaviour_Update, 32>::s_TypeInfo, "CTraitFullCombo", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 32>, &DeclareNoFields},  // 32
    {&Placeholder<IGamehaviour_Update, 33>::s_TypeInfo, "CTraitTapValidator", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 33>, &DeclareNoFields},  // 33
    {&Placeholder<IGamehaviour_Update, 34>::s_TypeInfo, "CTraitTouchChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 34>, &DeclareNoFields},  // 34
    {&Placeholder<IGamehaviour_Update, 35>::s_TypeInfo, "CZeruzevuraTraitVantaSectionChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 35>, &DeclareNoFields},  // 35
    {&CGuitarPlayerInputGameponentData::s_TypeInfo, "CGuitarPlayerInputGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 36
    {&CGuitaristData::s_TypeInfo, "CGuitaristData", nullptr, 0, &MakeInstance<CGuitaristData>, &DeclareNoFields},  // 37
    {&CGuitarGameponentData::s_TypeInfo, "CGuitarGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGuitarGameponentData>, &DeclareGuitarGameponentData},  // 38
    {&Placeholder<IObject, 39>::s_TypeInfo, "CGuitarHitData", nullptr, 0, &MakePlaceholder<IObject, 2, 39>, &DeclareNoFields},  // 39
    {&Placeholder<IObject, 40>::s_TypeInfo, "CGuitarMissData", nullptr, 0, &MakePlaceholder<IObject, 2, 40>, &DeclareNoFields},  // 40
    {&CAudioControlGameponent::s_TypeInfo, "CAudioControlGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeNothing, &DeclareGameponentStreams},  // 41
    {&CHUDToGameGameponent::s_TypeInfo, "CHUDToGameGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeNothing, &DeclareGameponentStreams},  // 42
    {&CHUDVisibilityGameponent::s_TypeInfo, "CHUDVisibilityGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeNothing, &DeclareGameponentStreams},  // 43
    {&CScaleformGameponent::s_TypeInfo, "CScaleformGameponent", nullptr, 0, &MakeNothing, &DeclareGameponentStreams},  // 44
    {&CMenuSystemGameponent::s_TypeInfo, "CMenuSystemGameponent", nullptr, 0, &MakeInstance<CMenuSystemGameponent>, &DeclareGameponentStreams},  // 45
    {&CGameToHUDData::s_TypeInfo, "CGameToHUDData", nullptr, 0, &MakeNothing, &DeclareNoFields},  // 46
    {&CGameponentGameToHUDData::s_TypeInfo, "CGameponentGameToHUDData", &CGameponent_Data::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 47
    {&CGameponentGameToHUD::s_TypeInfo, "CGameponentGameToHUD", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeNothing, &DeclareGameponentStreams},  // 48
    {&Placeholder<CGameModeGameponentBase, 49>::s_TypeInfo, "CGameponentQBTVCustomisationLoader", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 49>, &DeclareGameponentStreams},  // 49
    {&Placeholder<CGameModeGameponentBase, 50>::s_TypeInfo, "CGameponentAssetTimeline", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 50>, &DeclareGameponentStreams},  // 50
    {&Placeholder<CGameModeGameponentBase, 51>::s_TypeInfo, "CGameponentVideoTransition", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 51>, &DeclareGameponentStreams},  // 51
    {&Placeholder<IObject, 52>::s_TypeInfo, "CGameponentRivalsFrameworkData", nullptr, 0, &MakePlaceholder<IObject, 2, 52>, &DeclareNoFields},  // 52
    {&Placeholder<CGameModeGameponentBase, 53>::s_TypeInfo, "CGameponentRivalsFramework", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 53>, &DeclareGameponentStreams},  // 53
    {&Placeholder<CGameponent_Data, 54>::s_TypeInfo, "CGameponentRivalsArenaData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 54>, &DeclareNoFields},  // 54
    {&Placeholder<CGameModeGameponentBase, 55>::s_TypeInfo, "CGameponentVIP", nullptr, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 55>, &DeclareGameponentStreams},  // 55
    {&Placeholder<IObject, 56>::s_TypeInfo, "CVIPRequestVipPackEventData", nullptr, 0, &MakePlaceholder<IObject, 2, 56>, &DeclareNoFields},  // 56
    {&Placeholder<CGameModeGameponentBase, 57>::s_TypeInfo, "CGuitarGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 57>, &DeclareGameponentStreams},  // 57
    {&Placeholder<CGameModeGameponentBase, 58>::s_TypeInfo, "CAutoPlayGuitarGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 58>, &DeclareGameponentStreams},  // 58
    {&Placeholder<CGameModeGameponentBase, 59>::s_TypeInfo, "CGameponentGuitarLocalPlay", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 59>, &DeclareGameponentStreams},  // 59
    {&Placeholder<CGameModeGameponentBase, 60>::s_TypeInfo, "CGameponentGuitarRemotePlay", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 60>, &DeclareGameponentStreams},  // 60
    {&Placeholder<CGameModeGameponentBase, 61>::s_TypeInfo, "CGameponentZeruzevuraPlay", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 61>, &DeclareGameponentStreams},  // 61
    {&Placeholder<CGameModeGameponentBase, 62>::s_TypeInfo, "CGameponentRemoteEventTranslator", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 62>, &DeclareGameponentStreams},  // 62
    {&Placeholder<CGameModeGameponentBase, 63>::s_TypeInfo, "CGameponentDynamicDifficulty", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 63>, &DeclareGameponentStreams},  // 63
    {&CSetlistPopulatorGameponent::s_TypeInfo, "CSetlistPopulatorGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CSetlistPopulatorGameponent>, &DeclareGameponentStreams},  // 64
    {&COnlineErrorHandlingGameponent::s_TypeInfo, "COnlineErrorHandlingGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<COnlineErrorHandlingGameponent>, &DeclareGameponentStreams},  // 65
    {&CRulesetStandings::s_TypeInfo, "CRulesetStandings", nullptr, 0, &MakeInstance<CRulesetStandings>, &DeclareStandingsFields},  // 66
    {&CRulesetGamehaviour::s_TypeInfo, "CRulesetGamehaviour", nullptr, 0, &MakeInstance<CRulesetGamehaviour>, &DeclareGamehaviourEntryFields},  // 67
    {&CRuleset::s_TypeInfo, "CRuleset", nullptr, 0, &MakeInstance<CRuleset>, &DeclareRulesetFields},  // 68
    {&CRulesetGamehaviourRepository::s_TypeInfo, "CRulesetGamehaviourRepository", nullptr, 0, &MakeInstance<CRulesetGamehaviourRepository>, &DeclareRepositoryFields},  // 69
    {&CRulesetDefinitions::s_TypeInfo, "CRulesetDefinitions", nullptr, 0, &MakeInstance<CRulesetDefinitions>, &DeclareDefinitionsFields},  // 70
    {&CRulesetGameponent::s_TypeInfo, "CRulesetGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CRulesetGameponent>, &DeclareGameponentStreams},  // 71
    {&CRulesetGameponentData::s_TypeInfo, "CRulesetGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CRulesetGameponentData>, &DeclareNoFields},  // 72
    {&Placeholder<CGameModeGameponentBase, 73>::s_TypeInfo, "CGameponentLiveCalibration", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 73>, &DeclareGameponentStreams},  // 73
    {&Placeholder<CGameModeGameponentBase, 74>::s_TypeInfo, "CGuitarStyleDetectorComponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 74>, &DeclareGameponentStreams},  // 74
    {&Placeholder<IObject, 75>::s_TypeInfo, "CSingerSingingAnalysisData", nullptr, 0, &MakePlaceholder<IObject, 2, 75>, &DeclareNoFields},  // 75
    {&Placeholder<CGameponent_Data, 76>::s_TypeInfo, "CGameponentSingingAnalysisData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 76>, &DeclareNoFields},  // 76
    {&Placeholder<IObject, 77>::s_TypeInfo, "CGameponentSinging_LogicParameterAdapter", nullptr, 0, &MakePlaceholder<IObject, 2, 77>, &DeclareNoFields},  // 77
    {&Placeholder<IObject, 78>::s_TypeInfo, "CGameponentSinging_LogicSingerData", nullptr, 0, &MakePlaceholder<IObject, 2, 78>, &DeclareNoFields},  // 78
    {&CGameponentSinging_LogicData::s_TypeInfo, "CGameponentSinging_LogicData", &CGameponent_Data::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 79
    {&Placeholder<CGameModeGameponentBase, 80>::s_TypeInfo, "CGameponentSinging_Logic", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 80>, &DeclareGameponentStreams},  // 80
    {&Placeholder<IObject, 81>::s_TypeInfo, "CSingingGamehaviourData", nullptr, 0, &MakePlaceholder<IObject, 2, 81>, &DeclareNoFields},  // 81
    {&Placeholder<IGamehaviour_Update, 82>::s_TypeInfo, "CTraitSingingPitchMatching", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 82>, &DeclareNoFields},  // 82
    {&Placeholder<IGamehaviour_Update, 83>::s_TypeInfo, "CTraitSingingHarmonicRichness", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 83>, &DeclareNoFields},  // 83
    {&Placeholder<IGamehaviour_Update, 84>::s_TypeInfo, "CTraitSingingRapMatching", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 84>, &DeclareNoFields},  // 84
    {&Placeholder<IGamehaviour_Update, 85>::s_TypeInfo, "CTraitSingingUpdateSegments", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 85>, &DeclareNoFields},  // 85
    {&Placeholder<IGamehaviour_Update, 86>::s_TypeInfo, "CTraitSingingUpdatePhraseComplete", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 86>, &DeclareNoFields},  // 86
    {&CGameponentMicMicrophoneData::s_TypeInfo, "CGameponentMicMicrophoneData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentMicMicrophoneData>, &DeclareNoFields},  // 87
    {&Placeholder<CGameModeGameponentBase, 88>::s_TypeInfo, "CGameponentMic", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 88>, &DeclareGameponentStreams},  // 88
    {&Placeholder<CGameModeGameponentBase, 89>::s_TypeInfo, "CGameponentCyberSing", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 89>, &DeclareGameponentStreams},  // 89
    {&Placeholder<IObject, 90>::s_TypeInfo, "CGameponentSinging_ScoringParameterAdapter", nullptr, 0, &MakePlaceholder<IObject, 2, 90>, &DeclareNoFields},  // 90
    {&Placeholder<IObject, 91>::s_TypeInfo, "CGameponentSinging_ScoringPlayerData", nullptr, 0, &MakePlaceholder<IObject, 2, 91>, &DeclareNoFields},  // 91
    {&CGameponentSinging_ScoringData::s_TypeInfo, "CGameponentSinging_ScoringData", &CGameponent_Data::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 92
    {&Placeholder<IObject, 93>::s_TypeInfo, "CSingingScoringGamehaviourData", nullptr, 0, &MakePlaceholder<IObject, 2, 93>, &DeclareNoFields},  // 93
    {&Placeholder<CGameModeGameponentBase, 94>::s_TypeInfo, "CGameponentSinging_Scoring", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 94>, &DeclareGameponentStreams},  // 94
    {&Placeholder<IGamehaviour_Update, 95>::s_TypeInfo, "CTraitSingingScoringCalculateScore", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 95>, &DeclareNoFields},  // 95
    {&Placeholder<IObject, 96>::s_TypeInfo, "CEventReplica", nullptr, 0, &MakePlaceholder<IObject, 2, 96>, &DeclareNoFields},  // 96
    {&Placeholder<CGameModeGameponentBase, 97>::s_TypeInfo, "CGameponentRewardEventSequencer", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 97>, &DeclareGameponentStreams},  // 97
    {&Placeholder<IObject, 98>::s_TypeInfo, "CEventDataEndOfSongDoneBase", &Placeholder<IObject, 96>::s_TypeInfo, 0, &MakePlaceholder<IObject, 2, 98>, &DeclareNoFields},  // 98
    {&Placeholder<IObject, 99>::s_TypeInfo, "CEventDataEndOfSongRivalsDone", &Placeholder<IObject, 96>::s_TypeInfo, 0, &MakePlaceholder<IObject, 2, 99>, &DeclareNoFields},  // 99
    {&Placeholder<IObject, 100>::s_TypeInfo, "CEventDataEndOfSongCoinsDone", &Placeholder<IObject, 96>::s_TypeInfo, 0, &MakePlaceholder<IObject, 2, 100>, &DeclareNoFields},  // 100
    {&Placeholder<IObject, 101>::s_TypeInfo, "CEventDataEndOfSongXPDone", &Placeholder<IObject, 96>::s_TypeInfo, 0, &MakePlaceholder<IObject, 2, 101>, &DeclareNoFields},  // 101
    {&Placeholder<IObject, 102>::s_TypeInfo, "CScoreData", nullptr, 0, &MakePlaceholder<IObject, 2, 102>, &DeclareNoFields},  // 102
    {&CScoringGameponentData::s_TypeInfo, "CScoringGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 103
    {&Placeholder<CGameModeGameponentBase, 104>::s_TypeInfo, "CScoringGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 104>, &DeclareGameponentStreams},  // 104
    {&Placeholder<CGameModeGameponentBase, 105>::s_TypeInfo, "CGameponentLocalTotem", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 105>, &DeclareGameponentStreams},  // 105
    {&Placeholder<CGameModeGameponentBase, 106>::s_TypeInfo, "CGameponentRewardServiceMonitor", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 106>, &DeclareGameponentStreams},  // 106
    {&CGameModeQB::s_TypeInfo, "CGameModeQB", &CGameModeBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields},  // 107
    {&CGameModeCalibration::s_TypeInfo, "CGameModeCalibration", &CGameModeQB::s_TypeInfo, 0, &MakeInstance<CGameModeCalibration>, &DeclareNoFields},  // 108
    {&CGameModeToBeDeleted::s_TypeInfo, "CGameModeToBeDeleted", &CGameModeQB::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 109
    {&CGameModeFrontEnd::s_TypeInfo, "CGameModeFrontEnd", &CGameModeQB::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 110
    {&CGameModeViredArozaz::s_TypeInfo, "CGameModeViredArozaz", &CGameModeQB::s_TypeInfo, 0, &MakeInstance<CGameModeViredArozaz>, &DeclareNoFields},  // 111
    {&Placeholder<IObject, 112>::s_TypeInfo, "CGameModeQBTVDiscEject", &CGameModeBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields},  // 112
    {&Placeholder<IObject, 113>::s_TypeInfo, "CGameModeQBTV", &CGameModeBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields},  // 113
    {&Placeholder<IObject, 114>::s_TypeInfo, "CGameModeQBTVOnDemand", &CGameModeQB::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 114
    {&CGameModeStateIdle::s_TypeInfo, "CGameModeStateIdle", &CGameModeStateBase::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 115
    {&Placeholder<CGameponent_Data, 116>::s_TypeInfo, "CGameponentDropInDropOutData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 116>, &DeclareNoFields},  // 116
    {&Placeholder<CGameModeGameponentBase, 117>::s_TypeInfo, "CGameponentDropInDropOut", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 117>, &DeclareGameponentStreams},  // 117
    {&Placeholder<IObject, 118>::s_TypeInfo, "CGameponentGuitarModifiersData", nullptr, 0, &MakePlaceholder<IObject, 2, 118>, &DeclareNoFields},  // 118
    {&Placeholder<CGameModeGameponentBase, 119>::s_TypeInfo, "CGameponentGuitarModifiers", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 119>, &DeclareGameponentStreams},  // 119
    {&CGameponentRockMeterData::s_TypeInfo, "CGameponentRockMeterData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentRockMeterData>, &DeclareNoFields},  // 120
    {&Placeholder<CGameponent_Data, 121>::s_TypeInfo, "CGameponentRecommendationData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 121>, &DeclareNoFields},  // 121
    {&Placeholder<IGamehaviour_Update, 122>::s_TypeInfo, "CTraitRemoteStatsTracker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 122>, &DeclareNoFields},  // 122
    {&Placeholder<IGamehaviour_Update, 123>::s_TypeInfo, "CTraitRemoteGemHitTracker", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 123>, &DeclareNoFields},  // 123
    {&Placeholder<IGamehaviour_Update, 124>::s_TypeInfo, "CTraitRemoteVantaPowerHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakePlaceholder<IGamehaviour_Update, 2, 124>, &DeclareNoFields},  // 124
    {&Placeholder<CGameModeGameponentBase, 125>::s_TypeInfo, "CGameponentRadio", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 125>, &DeclareGameponentStreams},  // 125
    {&Placeholder<CGameModeGameponentBase, 126>::s_TypeInfo, "CGameponentQBTVOnboarding", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 126>, &DeclareGameponentStreams},  // 126
    {&Placeholder<CGameModeGameponentBase, 127>::s_TypeInfo, "CGameponentScheduledAssetTimelineProvider", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 127>, &DeclareGameponentStreams},  // 127
    {&Placeholder<CGameModeGameponentBase, 128>::s_TypeInfo, "CGameponentTutorialAssetTimelineProvider", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 128>, &DeclareGameponentStreams},  // 128
    {&Placeholder<CGameponent_Data, 129>::s_TypeInfo, "CGameponentGuitarTrackerData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 129>, &DeclareNoFields},  // 129
    {&Placeholder<CGameModeGameponentBase, 130>::s_TypeInfo, "CGameponentGuitarTracker", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 130>, &DeclareGameponentStreams},  // 130
    {&Placeholder<CGameModeGameponentBase, 131>::s_TypeInfo, "CGameponentZeruzevuraPerformanceTracker", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 131>, &DeclareGameponentStreams},  // 131
    {&Placeholder<CGameponent_Data, 132>::s_TypeInfo, "CZeruzevuraRulesetGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 132>, &DeclareNoFields},  // 132
    {&Placeholder<CGameModeGameponentBase, 133>::s_TypeInfo, "CZeruzevuraRulesetGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 133>, &DeclareGameponentStreams},  // 133
    {&Placeholder<CGameponent_Data, 134>::s_TypeInfo, "CGameponentZeruzevuraChooserData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 134>, &DeclareNoFields},  // 134
    {&Placeholder<CGameModeGameponentBase, 135>::s_TypeInfo, "CGameponentZeruzevuraChooser", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 135>, &DeclareGameponentStreams},  // 135
    {&Placeholder<CGameponent_Data, 136>::s_TypeInfo, "CGameponentZeruzevuraData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 136>, &DeclareNoFields},  // 136
    {&Placeholder<CGameModeGameponentBase, 137>::s_TypeInfo, "CGameponentZeruzevuras", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 137>, &DeclareGameponentStreams},  // 137
    {&Placeholder<CGameponent_Data, 138>::s_TypeInfo, "CGameponentPlayerSessionModelData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 138>, &DeclareNoFields},  // 138
    {&Placeholder<CGameModeGameponentBase, 139>::s_TypeInfo, "CGameponentPlayerSessionModel", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 139>, &DeclareGameponentStreams},  // 139
    {&Placeholder<CGameModeGameponentBase, 140>::s_TypeInfo, "CGameponentQuickplayLeaderboard", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 140>, &DeclareGameponentStreams},  // 140
    {&Placeholder<CGameModeGameponentBase, 141>::s_TypeInfo, "CGameponentCreditsAssetTimelineProvider", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 141>, &DeclareGameponentStreams},  // 141
    {&Placeholder<CGameponent_Data, 142>::s_TypeInfo, "CGameponentQBTVLeaderboardData", &CGameponent_Data::s_TypeInfo, 0, &MakePlaceholder<CGameponent_Data, 2, 142>, &DeclareNoFields},  // 142
    {&Placeholder<CGameModeGameponentBase, 143>::s_TypeInfo, "CGameponentQBTVLeaderboard", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 143>, &DeclareGameponentStreams},  // 143
    {&Placeholder<CGameModeGameponentBase, 144>::s_TypeInfo, "CGameponentQBTVProLeaderboards", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 144>, &DeclareGameponentStreams},  // 144
    {&Placeholder<CGameModeGameponentBase, 145>::s_TypeInfo, "CGameponentQBTVExternalLogger", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 145>, &DeclareGameponentStreams},  // 145
    {&Placeholder<CGameModeGameponentBase, 146>::s_TypeInfo, "CGameponentQBTVOnDemandOnboarding", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 146>, &DeclareGameponentStreams},  // 146
    {&Placeholder<CGameModeGameponentBase, 147>::s_TypeInfo, "CGameponentPlayerOneZeruzevura", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 147>, &DeclareGameponentStreams},  // 147
    {&Placeholder<CGameModeGameponentBase, 148>::s_TypeInfo, "CGameponentConnectionStatusMonitor", &CGameModeGameponentBase::s_TypeInfo, 0, &MakePlaceholder<CGameModeGameponentBase, 2, 148>, &DeclareGameponentStreams},  // 148
};
static_assert(sizeof kPlayFlowRows / sizeof kPlayFlowRows[0] == 148, "the play-and-flow unit registers 148 classes");

bool RegisterPlayFlowUnit() {
    static const bool s_done = [] {
        for (const SGameplayTypeRow& r : kPlayFlowRows)
            RegisterType(*r.record, r.name, r.parent, r.flag, r.factory, r.declare);
        return true;
    }();
    return s_done;
}

const bool s_bPlayFlowUnitRegistered = RegisterPlayFlowUnit();

}  // namespace

CMutex& TransitionVideoLock() {
    static CMutex s_lock;
    return s_lock;
}

namespace GuitarModifierNames {
const CFixedString<128> kCloudKey("GuitarModifiers");
const CFixedString<128> kBaseScore("BaseScore");
const CFixedString<128> kMaxMultiplier("MaxMultiplier");
const CFixedString<128> kStreakCounter("StreakCounter");
const CFixedString<128> kVantaPower("VantaPower");
const CFixedString<128> kValue("Value");
const CFixedString<128> kModifier("Modifier");
const CFixedString<128> kMaxLevelOverride("GuitarModifierMaxLevelOverride");
}  // namespace GuitarModifierNames

namespace GameplayRegistration {
const SGameplayTypeRow* PlayFlowUnit(u32& count) {
    RegisterPlayFlowUnit();
    count = 148;
    return kPlayFlowRows;
}
bool EnsureRegistered() {
    u32 n;
    RulesUnit(n);
    PlayFlowUnit(n);
    return true;
}
}  // namespace GameplayRegistration
