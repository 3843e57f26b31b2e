// The play-and-flow unit's registration, in table order: each row with its
// parent, flag, factory and field declaration.
#include "game/types/play_flow_unit.h"

#include "game/component/gamehaviour.h"
#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/component/rock_meter_data.h"
#include "game/rules/event_sequence.h"
#include "game/rules/remote_event_translator.h"
#include "game/rules/remote_guitar_play.h"
#include "game/rules/remote_trackers.h"
#include "game/rules/rivals_arena_data.h"
#include "game/rules/autoplay.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/guitar_tracker.h"
#include "game/rules/recommendation.h"
#include "game/rules/local_totem.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/rulesets.h"
#include "game/rules/scoring_gameponent.h"
#include "game/rules/singing_parameters.h"
#include "game/rules/singing_records.h"
#include "game/rules/singing_gameponents.h"
#include "game/rules/singing_traits.h"
#include "game/rules/singing_microphone.h"
#include "game/rules/live_calibration.h"
#include "game/rules/guitar_style_detector.h"
#include "game/rules/score/award_traits.h"
#include "game/rules/score/dynamic_difficulty.h"
#include "game/rules/vanta/vanta_section_checker.h"
#include "game/session/active_gameplay.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_mode_front_end.h"
#include "game/session/game_mode_qb.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/session/online_errors.h"
#include "game/stage/calibration_mode.h"
#include "game/stage/stage_game_mode.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/session/song_data.h"
#include "game/session/song_states.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_populator.h"
#include "game/types/gameplay_registration.h"

// A static member needs one definition in the program, and these lines supply it for the 148
// classes of the table below. The order here does not decide the order of registration: this
// record is defined first, yet its class is row 80. What matters is that the definitions stand
// above s_bPlayFlowUnitRegistered, because start-up initialization within one source file runs
// from top to bottom.
CTypeInfo CGameponentSinging_Logic::s_TypeInfo;
// The five matching and update traits of singing fill rows 82 to 86, straight after
// CSingingGamehaviourData in row 81. They are recorded as direct children of IGamehaviour_Update,
// not of the singing gameponent, and pass DeclareNoFields.
CTypeInfo CTraitSingingPitchMatching::s_TypeInfo;
CTypeInfo CTraitSingingHarmonicRichness::s_TypeInfo;
CTypeInfo CTraitSingingRapMatching::s_TypeInfo;
CTypeInfo CTraitSingingUpdateSegments::s_TypeInfo;
CTypeInfo CTraitSingingUpdatePhraseComplete::s_TypeInfo;
// The scoring side takes rows 90 to 95: parameter adapter, per-player data, gameponent data,
// gamehaviour data, this gameponent and the score trait. The logic side in rows 77 to 86 is laid
// out nearly the same, except that there the gameponent comes before the gamehaviour data.
CTypeInfo CGameponentSinging_Scoring::s_TypeInfo;
CTypeInfo CTraitSingingScoringCalculateScore::s_TypeInfo;
// Row 88. CGameponentMicMicrophoneData is defined further down but registered just ahead of it, as
// row 87. Data before gameponent is a common pairing in the table, not a fixed rule:
// CRulesetGameponent is row 71 and CRulesetGameponentData row 72.
CTypeInfo CGameponentMic::s_TypeInfo;
CTypeInfo CGameponentCyberSing::s_TypeInfo;
CTypeInfo CGameponentLiveCalibration::s_TypeInfo;
// The name says component, but row 74 treats it like the other game-mode gameponents: child of
// CGameModeGameponentBase, built by MakeInstance, with the stream fields.
CTypeInfo CGuitarStyleDetectorComponent::s_TypeInfo;
// Row 37 gives this record no parent and no fields of its own, and CGuitarHitData and
// CGuitarMissData in rows 39 and 40 are set up alike. Only CGuitarGameponentData, between them in
// row 38, is placed under CGameponent_Data.
CTypeInfo CGuitaristData::s_TypeInfo;
// This mode and CGameModeQBTV, rows 112 and 113, carry flag 1 and MakeNothing. The flag keeps a
// record out of the by-name map, so such a type has to be reached through its record and not
// through its string.
CTypeInfo CGameModeQBTVDiscEject::s_TypeInfo;
CTypeInfo CGameModeQBTV::s_TypeInfo;
// Despite the name, the recorded parent is CGameModeQB and not CGameModeQBTV. A check that climbs
// the parent records from here passes CGameModeQB and reaches CGameModeBase without meeting
// CGameModeQBTV. Unlike either of those QB and QBTV rows, this one has flag 0 and MakeInstance as
// its factory.
CTypeInfo CGameModeQBTVOnDemand::s_TypeInfo;
CTypeInfo CGuitarGameponent::s_TypeInfo;
// CGuitarGameponent, local play and remote play are siblings in the type records: rows 57, 59 and
// 60 name CGameModeGameponentBase as parent. Code that climbs the records from local play does not
// come across CGuitarGameponent, whatever the class names suggest.
CTypeInfo CGameponentGuitarLocalPlay::s_TypeInfo;
CTypeInfo CTraitMissedBatchHandler::s_TypeInfo;
CTypeInfo CTraitRemoteMissedBatchHandler::s_TypeInfo;
// This trait and the two below it are registered late, as rows 122 to 124, while
// CTraitRemoteMissedBatchHandler sits at row 14 beside CTraitMissedBatchHandler. Moving them up to
// join it would change the registration position of everything from row 15 to row 121.
CTypeInfo CTraitRemoteStatsTracker::s_TypeInfo;
CTypeInfo CTraitRemoteGemHitTracker::s_TypeInfo;
CTypeInfo CTraitRemoteVantaPowerHandler::s_TypeInfo;
// From here to CTraitGoodStrumDetector the definitions run in the same order as rows 15 to 26. Row
// order is the order of registration; nothing in the table says in which order the traits run
// during an update.
CTypeInfo CTraitStrumValidator::s_TypeInfo;
CTypeInfo CTraitStrumToleranceChecker::s_TypeInfo;
CTypeInfo CTraitButtonChecker::s_TypeInfo;
CTypeInfo CTraitSingleNoteHandler::s_TypeInfo;
CTypeInfo CTraitChordHandler::s_TypeInfo;
CTypeInfo CTraitBadInputChecker::s_TypeInfo;
CTypeInfo CTraitGemHitMarker::s_TypeInfo;
CTypeInfo CTraitStrumTimerReducer::s_TypeInfo;
CTypeInfo CTraitResultHandler::s_TypeInfo;
CTypeInfo CTraitBadStrumResultHandler::s_TypeInfo;
CTypeInfo CTraitBatchResultHandler::s_TypeInfo;
CTypeInfo CTraitGoodStrumDetector::s_TypeInfo;
CTypeInfo CTraitWhammySetter::s_TypeInfo;
CTypeInfo CTraitSustainDetector::s_TypeInfo;
CTypeInfo CTraitTapValidator::s_TypeInfo;
CTypeInfo CTraitTouchChecker::s_TypeInfo;
// Two section checkers exist side by side: this one is row 27 and
// CZeruzevuraTraitVantaSectionChecker is row 35. Both name IGamehaviour_Update as parent, so
// neither is recorded as a variant of the other, and a lookup has to ask for the exact class.
CTypeInfo CTraitVantaSectionChecker::s_TypeInfo;
CTypeInfo CZeruzevuraTraitVantaSectionChecker::s_TypeInfo;
CTypeInfo CGuitarHitData::s_TypeInfo;
CTypeInfo CGuitarMissData::s_TypeInfo;
CTypeInfo CGuitarGameponentData::s_TypeInfo;
// The ruleset records in rows 66 to 70 have no parent, and each passes a field declaration of its
// own. CRulesetGameponent and its data, rows 71 and 72, go back to the common pattern: streams for
// the gameponent, DeclareNoFields for the data.
CTypeInfo CRulesetStandings::s_TypeInfo;
CTypeInfo CRulesetDefinitions::s_TypeInfo;
// Classes built elsewhere that register in this unit's order.
CTypeInfo CTimeStretchGameponent::s_TypeInfo;
// Row 2 is the one entry whose factory is MakeGameTime, so building this clock through its record
// also creates the game-time record. It has no recorded parent, although it declares the same
// streams as the children of CGameModeGameponentBase.
CTypeInfo CGameponentGameTime::s_TypeInfo;
CTypeInfo CGameponentDateTimeData::s_TypeInfo;
CTypeInfo CGameponentAsynchronousDateTime::s_TypeInfo;
CTypeInfo CGameponentSynchronousDateTime::s_TypeInfo;
// Of the gameponent data in rows 6 to 10, this is the one with a field declaration of its own. The
// other four pass DeclareNoFields, so a member added to one of them is not declared to the type
// system until its row names a declaring function.
CTypeInfo CGameponentDataTrack::s_TypeInfo;
CTypeInfo CGameponentDataTransitionCommands::s_TypeInfo;
CTypeInfo CGameponentDataSetlist::s_TypeInfo;
CTypeInfo CGameponentDataTransition::s_TypeInfo;
CTypeInfo CGameponentDataActiveGameplay::s_TypeInfo;
CTypeInfo CGameponentActiveGameplay::s_TypeInfo;
CTypeInfo COnlineErrorHandlingGameponent::s_TypeInfo;
// Child of CGameModeQB, like CGameModeFrontEnd, CGameModeToBeDeleted, CGameModeViredArozaz and
// CGameModeQBTVOnDemand. Their rows come after row 107, which registers the parent, so the record
// they point to has already been through RegisterType when their turn comes.
CTypeInfo CGameModeCalibration::s_TypeInfo;
CTypeInfo CGameponentSetlist::s_TypeInfo;
CTypeInfo CSetlistPopulatorGameponent::s_TypeInfo;
CTypeInfo CGameponentMicMicrophoneData::s_TypeInfo;
CTypeInfo CGameModeFrontEnd::s_TypeInfo;
// Whatever the name says, row 109 is a full entry with flag 0 and MakeInstance. Taking it out
// means dropping the row and this definition together, lowering the count of 148 in both places
// that state it, and moving the later rows up by one.
CTypeInfo CGameModeToBeDeleted::s_TypeInfo;
CTypeInfo CGuitarPlayerInputGameponentData::s_TypeInfo;
// This class and the HUD classes around it, rows 41 to 44 and 46 to 48, combine flag 0 with
// MakeNothing. The flag does not keep them out of the by-name map, yet their rows do not offer
// MakeInstance. Finding one by name therefore does not show that the class can be built through
// its record.
CTypeInfo CAudioControlGameponent::s_TypeInfo;
CTypeInfo CHUDToGameGameponent::s_TypeInfo;
CTypeInfo CHUDVisibilityGameponent::s_TypeInfo;
CTypeInfo CScaleformGameponent::s_TypeInfo;
// Row 45 sits in the middle of the HUD rows but is built by MakeInstance. Like
// CScaleformGameponent it has no recorded parent, so code that picks out gameponents by climbing
// to CGameModeGameponentBase passes over both of them, even though both declare the streams.
CTypeInfo CMenuSystemGameponent::s_TypeInfo;
CTypeInfo CGameToHUDData::s_TypeInfo;
CTypeInfo CGameponentGameToHUDData::s_TypeInfo;
CTypeInfo CGameponentGameToHUD::s_TypeInfo;
CTypeInfo CRulesetGamehaviour::s_TypeInfo;
CTypeInfo CRuleset::s_TypeInfo;
CTypeInfo CRulesetGamehaviourRepository::s_TypeInfo;
CTypeInfo CRulesetGameponent::s_TypeInfo;
CTypeInfo CRulesetGameponentData::s_TypeInfo;
// The per-singer record has no parent; CGameponentSinging_LogicData in the next row is the one
// placed under CGameponent_Data. The scoring pair in rows 91 and 92 is split the same way.
CTypeInfo CGameponentSinging_LogicSingerData::s_TypeInfo;
CTypeInfo CGameponentSinging_LogicData::s_TypeInfo;
CTypeInfo CGameponentSinging_ScoringPlayerData::s_TypeInfo;
CTypeInfo CGameponentSinging_ScoringData::s_TypeInfo;
CTypeInfo CScoringGameponentData::s_TypeInfo;
CTypeInfo CScoreData::s_TypeInfo;
CTypeInfo CGameponentRemoteEventTranslator::s_TypeInfo;
CTypeInfo CSingerSingingAnalysisData::s_TypeInfo;
CTypeInfo CGameponentSingingAnalysisData::s_TypeInfo;
CTypeInfo CSingingGamehaviourData::s_TypeInfo;
CTypeInfo CSingingScoringGamehaviourData::s_TypeInfo;
// The parameter adapters differ from the singing data around them in having declarations of their
// own: row 77 uses DeclareSingingLogicParameterFields and row 90 uses
// DeclareSingingScoringParameterFields. Swapping the two functions would still compile, since a
// row takes any DeclareFieldsFn.
CTypeInfo CGameponentSinging_LogicParameterAdapter::s_TypeInfo;
CTypeInfo CGameponentSinging_ScoringParameterAdapter::s_TypeInfo;
// Parent of the four end-of-song records, so row 96 has to stay ahead of rows 98 to 101 for the
// parent to be registered first. The reward sequencer in row 97 stands between them but belongs
// under CGameModeGameponentBase.
CTypeInfo CEventReplica::s_TypeInfo;
CTypeInfo CGameponentRewardEventSequencer::s_TypeInfo;
// As far as the records go this is not a base: the rivals, coins and XP events name CEventReplica
// as their parent. Climbing from CEventDataEndOfSongXPDone gives CEventReplica and stops there,
// because row 96 has no parent.
CTypeInfo CEventDataEndOfSongDoneBase::s_TypeInfo;
CTypeInfo CEventDataEndOfSongRivalsDone::s_TypeInfo;
CTypeInfo CEventDataEndOfSongCoinsDone::s_TypeInfo;
CTypeInfo CEventDataEndOfSongXPDone::s_TypeInfo;
CTypeInfo CGameponentRewardServiceMonitor::s_TypeInfo;
CTypeInfo CScoringGameponent::s_TypeInfo;
// Row 107 has flag 1 and MakeNothing: the record serves as the parent of five other modes and
// stays out of the by-name map itself. Its own parent is CGameModeBase, which is how those five
// modes lead back to it.
CTypeInfo CGameModeQB::s_TypeInfo;
CTypeInfo CGameModeViredArozaz::s_TypeInfo;
// The one row placed under CGameModeStateBase. The modes climb to CGameModeBase instead, so a test
// for game modes does not pick up this state by that route.
CTypeInfo CGameModeStateIdle::s_TypeInfo;
CTypeInfo CGameponentRockMeterData::s_TypeInfo;
CTypeInfo CGameponentDynamicDifficulty::s_TypeInfo;
// The award traits are rows 30 to 32, in among the guitar traits, and have the same form:
// IGamehaviour_Update as parent, MakeInstance and no fields.
CTypeInfo CTraitHotStart::s_TypeInfo;
CTypeInfo CTraitStrongFinish::s_TypeInfo;
CTypeInfo CTraitFullCombo::s_TypeInfo;
CTypeInfo CAutoPlayGuitarGameponent::s_TypeInfo;
CTypeInfo CGameponentLocalTotem::s_TypeInfo;
CTypeInfo CGameponentGuitarTrackerData::s_TypeInfo;
CTypeInfo CGameponentGuitarTracker::s_TypeInfo;
// Row 118 names no parent, unlike CGameponentGuitarTrackerData, which is under CGameponent_Data.
// Code that recognises gameponent data by climbing the records would pass over this class, and
// over CGameponentRivalsFrameworkData in row 52 for the same reason.
CTypeInfo CGameponentGuitarModifiersData::s_TypeInfo;
CTypeInfo CGameponentGuitarModifiers::s_TypeInfo;
CTypeInfo CGameponentRecommendationData::s_TypeInfo;
CTypeInfo CGameponentDropInDropOutData::s_TypeInfo;
CTypeInfo CGameponentRivalsArenaData::s_TypeInfo;
CTypeInfo CGameponentDropInDropOut::s_TypeInfo;
// Channel-mode, rival and session classes.
CTypeInfo CGameponentQBTVCustomisationLoader::s_TypeInfo;
// The timeline is row 50, while the scheduled, tutorial and credits providers follow much later as
// rows 127, 128 and 141. The four are direct children of CGameModeGameponentBase, so the records
// do not tie a provider to the timeline.
CTypeInfo CGameponentAssetTimeline::s_TypeInfo;
CTypeInfo CGameponentVideoTransition::s_TypeInfo;
CTypeInfo CGameponentRivalsFrameworkData::s_TypeInfo;
CTypeInfo CGameponentRivalsFramework::s_TypeInfo;
CTypeInfo CGameponentVIP::s_TypeInfo;
// Event data by its name, but row 56 gives it no parent, so it is not recorded as a CEventReplica
// the way the end-of-song events are.
CTypeInfo CVIPRequestVipPackEventData::s_TypeInfo;
CTypeInfo CGameponentRadio::s_TypeInfo;
CTypeInfo CGameponentQBTVOnboarding::s_TypeInfo;
CTypeInfo CGameponentScheduledAssetTimelineProvider::s_TypeInfo;
CTypeInfo CGameponentTutorialAssetTimelineProvider::s_TypeInfo;
CTypeInfo CGameponentZeruzevuraPerformanceTracker::s_TypeInfo;
// This data and its gameponent, rows 132 and 133, have the same parents and field declarations as
// the CRulesetGameponent pair. They are not recorded as derived from that pair, and here the data
// is registered first, whereas CRulesetGameponentData comes after its gameponent.
CTypeInfo CZeruzevuraRulesetGameponentData::s_TypeInfo;
CTypeInfo CZeruzevuraRulesetGameponent::s_TypeInfo;
CTypeInfo CGameponentZeruzevuraChooserData::s_TypeInfo;
CTypeInfo CGameponentZeruzevuraChooser::s_TypeInfo;
CTypeInfo CGameponentZeruzevuraData::s_TypeInfo;
CTypeInfo CGameponentZeruzevuras::s_TypeInfo;
CTypeInfo CGameponentPlayerSessionModelData::s_TypeInfo;
CTypeInfo CGameponentPlayerSessionModel::s_TypeInfo;
CTypeInfo CGameponentQuickplayLeaderboard::s_TypeInfo;
CTypeInfo CGameponentCreditsAssetTimelineProvider::s_TypeInfo;
CTypeInfo CGameponentQBTVLeaderboardData::s_TypeInfo;
CTypeInfo CGameponentQBTVLeaderboard::s_TypeInfo;
CTypeInfo CGameponentQBTVProLeaderboards::s_TypeInfo;
CTypeInfo CGameponentQBTVExternalLogger::s_TypeInfo;
CTypeInfo CGameponentQBTVOnDemandOnboarding::s_TypeInfo;
CTypeInfo CGameponentPlayerOneZeruzevura::s_TypeInfo;
CTypeInfo CGameponentConnectionStatusMonitor::s_TypeInfo;
// Defined near the end but registered in the middle: remote play is row 60 and
// CGameponentZeruzevuraPlay row 61, next to local play in row 59. Look for a row by class name,
// not by where its record is defined.
CTypeInfo CGameponentGuitarRemotePlay::s_TypeInfo;
CTypeInfo CGameponentZeruzevuraPlay::s_TypeInfo;

namespace {

// A game-time record exists from the moment a game clock exists, song or not.
IObject* MakeGameTime() {
    // Factory of row 2, standing where other rows have MakeInstance. Putting the generic factory
    // in that row would drop the CreateGameTimeRecord call from this path. Nothing of the record
    // is handed back; the caller receives just the new clock, as an IObject.
    auto* clock = new CGameponentGameTime();
    CreateGameTimeRecord();
    return clock;
}

// Field declaration of row 103. It adds a single field built from two members that belong
// together: first the array, then the member that holds its count. The label is plain text the
// compiler does not compare with anything, so a change of spelling shows up only where the field
// is looked up by name.
void DeclareScoringGameponentData(FieldList& f) {
    Fields::RecordArray(f, "Player Score Data Arrays", &CScoringGameponentData::scores, &CScoringGameponentData::count);
}

// Counterpart of the scoring declaration for row 38. The two labels differ in one word, Guitar
// against Score, and a copied label would still compile because only the member pointers are
// type-checked.
void DeclareGuitarGameponentData(FieldList& f) {
    Fields::RecordArray(f, "Player Guitar Data Arrays", &CGuitarGameponentData::guitarists,
                        &CGuitarGameponentData::count);
}

// A row reads record, name, parent, flag, factory, declaration. The trailing numbers start at 1,
// so row 107 is kPlayFlowRows[106]. Where a parent is itself a row, it stands earlier:
// CEventReplica is 96 with children from 98, CGameModeQB is 107 with children from 108. The
// compiler cannot tell whether record, string and factory in one row mean the same class, so a
// copied row needs all of them changed. The entries are addresses and literals, which lets the
// table be filled before start-up code runs.
const SGameplayTypeRow kPlayFlowRows[] = {
    {&CTimeStretchGameponent::s_TypeInfo, "CTimeStretchGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CTimeStretchGameponent>, &DeclareGameponentStreams},  // 1
    {&CGameponentGameTime::s_TypeInfo, "CGameponentGameTime", nullptr, 0, &MakeGameTime, &DeclareGameponentStreams},  // 2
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
    {&CTraitMissedBatchHandler::s_TypeInfo, "CTraitMissedBatchHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitMissedBatchHandler>, &DeclareNoFields},  // 13
    {&CTraitRemoteMissedBatchHandler::s_TypeInfo, "CTraitRemoteMissedBatchHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitRemoteMissedBatchHandler>, &DeclareNoFields},  // 14
    {&CTraitStrumValidator::s_TypeInfo, "CTraitStrumValidator", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitStrumValidator>, &DeclareNoFields},  // 15
    {&CTraitStrumToleranceChecker::s_TypeInfo, "CTraitStrumToleranceChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitStrumToleranceChecker>, &DeclareNoFields},  // 16
    {&CTraitButtonChecker::s_TypeInfo, "CTraitButtonChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitButtonChecker>, &DeclareNoFields},  // 17
    {&CTraitSingleNoteHandler::s_TypeInfo, "CTraitSingleNoteHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitSingleNoteHandler>, &DeclareNoFields},  // 18
    {&CTraitChordHandler::s_TypeInfo, "CTraitChordHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitChordHandler>, &DeclareNoFields},  // 19
    {&CTraitBadInputChecker::s_TypeInfo, "CTraitBadInputChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitBadInputChecker>, &DeclareNoFields},  // 20
    {&CTraitGemHitMarker::s_TypeInfo, "CTraitGemHitMarker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitGemHitMarker>, &DeclareNoFields},  // 21
    {&CTraitStrumTimerReducer::s_TypeInfo, "CTraitStrumTimerReducer", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitStrumTimerReducer>, &DeclareNoFields},  // 22
    {&CTraitResultHandler::s_TypeInfo, "CTraitResultHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitResultHandler>, &DeclareNoFields},  // 23
    {&CTraitBadStrumResultHandler::s_TypeInfo, "CTraitBadStrumResultHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitBadStrumResultHandler>, &DeclareNoFields},  // 24
    {&CTraitBatchResultHandler::s_TypeInfo, "CTraitBatchResultHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitBatchResultHandler>, &DeclareNoFields},  // 25
    {&CTraitGoodStrumDetector::s_TypeInfo, "CTraitGoodStrumDetector", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitGoodStrumDetector>, &DeclareNoFields},  // 26
    {&CTraitVantaSectionChecker::s_TypeInfo, "CTraitVantaSectionChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitVantaSectionChecker>, &DeclareNoFields},  // 27
    {&CTraitWhammySetter::s_TypeInfo, "CTraitWhammySetter", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitWhammySetter>, &DeclareNoFields},  // 28
    {&CTraitSustainDetector::s_TypeInfo, "CTraitSustainDetector", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitSustainDetector>, &DeclareNoFields},  // 29
    {&CTraitHotStart::s_TypeInfo, "CTraitHotStart", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitHotStart>, &DeclareNoFields},  // 30
    {&CTraitStrongFinish::s_TypeInfo, "CTraitStrongFinish", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitStrongFinish>, &DeclareNoFields},  // 31
    {&CTraitFullCombo::s_TypeInfo, "CTraitFullCombo", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitFullCombo>, &DeclareNoFields},  // 32
    {&CTraitTapValidator::s_TypeInfo, "CTraitTapValidator", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitTapValidator>, &DeclareNoFields},  // 33
    {&CTraitTouchChecker::s_TypeInfo, "CTraitTouchChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitTouchChecker>, &DeclareNoFields},  // 34
    {&CZeruzevuraTraitVantaSectionChecker::s_TypeInfo, "CZeruzevuraTraitVantaSectionChecker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CZeruzevuraTraitVantaSectionChecker>, &DeclareNoFields},  // 35
    {&CGuitarPlayerInputGameponentData::s_TypeInfo, "CGuitarPlayerInputGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGuitarPlayerInputGameponentData>, &DeclareNoFields},  // 36
    {&CGuitaristData::s_TypeInfo, "CGuitaristData", nullptr, 0, &MakeInstance<CGuitaristData>, &DeclareNoFields},  // 37
    {&CGuitarGameponentData::s_TypeInfo, "CGuitarGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGuitarGameponentData>, &DeclareGuitarGameponentData},  // 38
    {&CGuitarHitData::s_TypeInfo, "CGuitarHitData", nullptr, 0, &MakeInstance<CGuitarHitData>, &DeclareNoFields},  // 39
    {&CGuitarMissData::s_TypeInfo, "CGuitarMissData", nullptr, 0, &MakeInstance<CGuitarMissData>, &DeclareNoFields},  // 40
    {&CAudioControlGameponent::s_TypeInfo, "CAudioControlGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeNothing, &DeclareGameponentStreams},  // 41
    {&CHUDToGameGameponent::s_TypeInfo, "CHUDToGameGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeNothing, &DeclareGameponentStreams},  // 42
    {&CHUDVisibilityGameponent::s_TypeInfo, "CHUDVisibilityGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeNothing, &DeclareGameponentStreams},  // 43
    {&CScaleformGameponent::s_TypeInfo, "CScaleformGameponent", nullptr, 0, &MakeNothing, &DeclareGameponentStreams},  // 44
    {&CMenuSystemGameponent::s_TypeInfo, "CMenuSystemGameponent", nullptr, 0, &MakeInstance<CMenuSystemGameponent>, &DeclareGameponentStreams},  // 45
    {&CGameToHUDData::s_TypeInfo, "CGameToHUDData", nullptr, 0, &MakeNothing, &DeclareNoFields},  // 46
    {&CGameponentGameToHUDData::s_TypeInfo, "CGameponentGameToHUDData", &CGameponent_Data::s_TypeInfo, 0, &MakeNothing, &DeclareNoFields},  // 47
    {&CGameponentGameToHUD::s_TypeInfo, "CGameponentGameToHUD", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeNothing, &DeclareGameponentStreams},  // 48
    {&CGameponentQBTVCustomisationLoader::s_TypeInfo, "CGameponentQBTVCustomisationLoader", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentQBTVCustomisationLoader>, &DeclareGameponentStreams},  // 49
    {&CGameponentAssetTimeline::s_TypeInfo, "CGameponentAssetTimeline", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentAssetTimeline>, &DeclareGameponentStreams},  // 50
    {&CGameponentVideoTransition::s_TypeInfo, "CGameponentVideoTransition", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentVideoTransition>, &DeclareGameponentStreams},  // 51
    {&CGameponentRivalsFrameworkData::s_TypeInfo, "CGameponentRivalsFrameworkData", nullptr, 0, &MakeInstance<CGameponentRivalsFrameworkData>, &DeclareNoFields},  // 52
    {&CGameponentRivalsFramework::s_TypeInfo, "CGameponentRivalsFramework", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentRivalsFramework>, &DeclareGameponentStreams},  // 53
    {&CGameponentRivalsArenaData::s_TypeInfo, "CGameponentRivalsArenaData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentRivalsArenaData>, &DeclareNoFields},  // 54
    {&CGameponentVIP::s_TypeInfo, "CGameponentVIP", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentVIP>, &DeclareGameponentStreams},  // 55
    {&CVIPRequestVipPackEventData::s_TypeInfo, "CVIPRequestVipPackEventData", nullptr, 0, &MakeInstance<CVIPRequestVipPackEventData>, &DeclareNoFields},  // 56
    {&CGuitarGameponent::s_TypeInfo, "CGuitarGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGuitarGameponent>, &DeclareGameponentStreams},  // 57
    {&CAutoPlayGuitarGameponent::s_TypeInfo, "CAutoPlayGuitarGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CAutoPlayGuitarGameponent>, &DeclareGameponentStreams},  // 58
    {&CGameponentGuitarLocalPlay::s_TypeInfo, "CGameponentGuitarLocalPlay", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentGuitarLocalPlay>, &DeclareGameponentStreams},  // 59
    {&CGameponentGuitarRemotePlay::s_TypeInfo, "CGameponentGuitarRemotePlay", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentGuitarRemotePlay>, &DeclareGameponentStreams},  // 60
    {&CGameponentZeruzevuraPlay::s_TypeInfo, "CGameponentZeruzevuraPlay", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentZeruzevuraPlay>, &DeclareGameponentStreams},  // 61
    {&CGameponentRemoteEventTranslator::s_TypeInfo, "CGameponentRemoteEventTranslator", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentRemoteEventTranslator>, &DeclareGameponentStreams},  // 62
    {&CGameponentDynamicDifficulty::s_TypeInfo, "CGameponentDynamicDifficulty", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentDynamicDifficulty>, &DeclareGameponentStreams},  // 63
    {&CSetlistPopulatorGameponent::s_TypeInfo, "CSetlistPopulatorGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CSetlistPopulatorGameponent>, &DeclareGameponentStreams},  // 64
    {&COnlineErrorHandlingGameponent::s_TypeInfo, "COnlineErrorHandlingGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<COnlineErrorHandlingGameponent>, &DeclareGameponentStreams},  // 65
    {&CRulesetStandings::s_TypeInfo, "CRulesetStandings", nullptr, 0, &MakeInstance<CRulesetStandings>, &DeclareStandingsFields},  // 66
    {&CRulesetGamehaviour::s_TypeInfo, "CRulesetGamehaviour", nullptr, 0, &MakeInstance<CRulesetGamehaviour>, &DeclareGamehaviourEntryFields},  // 67
    {&CRuleset::s_TypeInfo, "CRuleset", nullptr, 0, &MakeInstance<CRuleset>, &DeclareRulesetFields},  // 68
    {&CRulesetGamehaviourRepository::s_TypeInfo, "CRulesetGamehaviourRepository", nullptr, 0, &MakeInstance<CRulesetGamehaviourRepository>, &DeclareRepositoryFields},  // 69
    {&CRulesetDefinitions::s_TypeInfo, "CRulesetDefinitions", nullptr, 0, &MakeInstance<CRulesetDefinitions>, &DeclareDefinitionsFields},  // 70
    {&CRulesetGameponent::s_TypeInfo, "CRulesetGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CRulesetGameponent>, &DeclareGameponentStreams},  // 71
    {&CRulesetGameponentData::s_TypeInfo, "CRulesetGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CRulesetGameponentData>, &DeclareNoFields},  // 72
    {&CGameponentLiveCalibration::s_TypeInfo, "CGameponentLiveCalibration", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentLiveCalibration>, &DeclareGameponentStreams},  // 73
    {&CGuitarStyleDetectorComponent::s_TypeInfo, "CGuitarStyleDetectorComponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGuitarStyleDetectorComponent>, &DeclareGameponentStreams},  // 74
    {&CSingerSingingAnalysisData::s_TypeInfo, "CSingerSingingAnalysisData", nullptr, 0, &MakeInstance<CSingerSingingAnalysisData>, &DeclareNoFields},  // 75
    {&CGameponentSingingAnalysisData::s_TypeInfo, "CGameponentSingingAnalysisData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentSingingAnalysisData>, &DeclareNoFields},  // 76
    {&CGameponentSinging_LogicParameterAdapter::s_TypeInfo, "CGameponentSinging_LogicParameterAdapter", nullptr, 0, &MakeInstance<CGameponentSinging_LogicParameterAdapter>, &DeclareSingingLogicParameterFields},  // 77
    {&CGameponentSinging_LogicSingerData::s_TypeInfo, "CGameponentSinging_LogicSingerData", nullptr, 0, &MakeInstance<CGameponentSinging_LogicSingerData>, &DeclareNoFields},  // 78
    {&CGameponentSinging_LogicData::s_TypeInfo, "CGameponentSinging_LogicData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentSinging_LogicData>, &DeclareNoFields},  // 79
    {&CGameponentSinging_Logic::s_TypeInfo, "CGameponentSinging_Logic", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentSinging_Logic>, &DeclareGameponentStreams},  // 80
    {&CSingingGamehaviourData::s_TypeInfo, "CSingingGamehaviourData", nullptr, 0, &MakeInstance<CSingingGamehaviourData>, &DeclareNoFields},  // 81
    {&CTraitSingingPitchMatching::s_TypeInfo, "CTraitSingingPitchMatching", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitSingingPitchMatching>, &DeclareNoFields},  // 82
    {&CTraitSingingHarmonicRichness::s_TypeInfo, "CTraitSingingHarmonicRichness", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitSingingHarmonicRichness>, &DeclareNoFields},  // 83
    {&CTraitSingingRapMatching::s_TypeInfo, "CTraitSingingRapMatching", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitSingingRapMatching>, &DeclareNoFields},  // 84
    {&CTraitSingingUpdateSegments::s_TypeInfo, "CTraitSingingUpdateSegments", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitSingingUpdateSegments>, &DeclareNoFields},  // 85
    {&CTraitSingingUpdatePhraseComplete::s_TypeInfo, "CTraitSingingUpdatePhraseComplete", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitSingingUpdatePhraseComplete>, &DeclareNoFields},  // 86
    {&CGameponentMicMicrophoneData::s_TypeInfo, "CGameponentMicMicrophoneData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentMicMicrophoneData>, &DeclareNoFields},  // 87
    {&CGameponentMic::s_TypeInfo, "CGameponentMic", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentMic>, &DeclareGameponentStreams},  // 88
    {&CGameponentCyberSing::s_TypeInfo, "CGameponentCyberSing", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentCyberSing>, &DeclareGameponentStreams},  // 89
    {&CGameponentSinging_ScoringParameterAdapter::s_TypeInfo, "CGameponentSinging_ScoringParameterAdapter", nullptr, 0, &MakeInstance<CGameponentSinging_ScoringParameterAdapter>, &DeclareSingingScoringParameterFields},  // 90
    {&CGameponentSinging_ScoringPlayerData::s_TypeInfo, "CGameponentSinging_ScoringPlayerData", nullptr, 0, &MakeInstance<CGameponentSinging_ScoringPlayerData>, &DeclareNoFields},  // 91
    {&CGameponentSinging_ScoringData::s_TypeInfo, "CGameponentSinging_ScoringData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentSinging_ScoringData>, &DeclareNoFields},  // 92
    {&CSingingScoringGamehaviourData::s_TypeInfo, "CSingingScoringGamehaviourData", nullptr, 0, &MakeInstance<CSingingScoringGamehaviourData>, &DeclareNoFields},  // 93
    {&CGameponentSinging_Scoring::s_TypeInfo, "CGameponentSinging_Scoring", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentSinging_Scoring>, &DeclareGameponentStreams},  // 94
    {&CTraitSingingScoringCalculateScore::s_TypeInfo, "CTraitSingingScoringCalculateScore", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitSingingScoringCalculateScore>, &DeclareNoFields},  // 95
    {&CEventReplica::s_TypeInfo, "CEventReplica", nullptr, 0, &MakeInstance<CEventReplica>, &DeclareNoFields},  // 96
    {&CGameponentRewardEventSequencer::s_TypeInfo, "CGameponentRewardEventSequencer", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentRewardEventSequencer>, &DeclareGameponentStreams},  // 97
    {&CEventDataEndOfSongDoneBase::s_TypeInfo, "CEventDataEndOfSongDoneBase", &CEventReplica::s_TypeInfo, 0, &MakeInstance<CEventDataEndOfSongDoneBase>, &DeclareNoFields},  // 98
    {&CEventDataEndOfSongRivalsDone::s_TypeInfo, "CEventDataEndOfSongRivalsDone", &CEventReplica::s_TypeInfo, 0, &MakeInstance<CEventDataEndOfSongRivalsDone>, &DeclareNoFields},  // 99
    {&CEventDataEndOfSongCoinsDone::s_TypeInfo, "CEventDataEndOfSongCoinsDone", &CEventReplica::s_TypeInfo, 0, &MakeInstance<CEventDataEndOfSongCoinsDone>, &DeclareNoFields},  // 100
    {&CEventDataEndOfSongXPDone::s_TypeInfo, "CEventDataEndOfSongXPDone", &CEventReplica::s_TypeInfo, 0, &MakeInstance<CEventDataEndOfSongXPDone>, &DeclareNoFields},  // 101
    {&CScoreData::s_TypeInfo, "CScoreData", nullptr, 0, &MakeInstance<CScoreData>, &DeclareNoFields},  // 102
    {&CScoringGameponentData::s_TypeInfo, "CScoringGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CScoringGameponentData>, &DeclareScoringGameponentData},  // 103
    {&CScoringGameponent::s_TypeInfo, "CScoringGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CScoringGameponent>, &DeclareGameponentStreams},  // 104
    {&CGameponentLocalTotem::s_TypeInfo, "CGameponentLocalTotem", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentLocalTotem>, &DeclareGameponentStreams},  // 105
    {&CGameponentRewardServiceMonitor::s_TypeInfo, "CGameponentRewardServiceMonitor", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentRewardServiceMonitor>, &DeclareGameponentStreams},  // 106
    {&CGameModeQB::s_TypeInfo, "CGameModeQB", &CGameModeBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields},  // 107
    {&CGameModeCalibration::s_TypeInfo, "CGameModeCalibration", &CGameModeQB::s_TypeInfo, 0, &MakeInstance<CGameModeCalibration>, &DeclareNoFields},  // 108
    {&CGameModeToBeDeleted::s_TypeInfo, "CGameModeToBeDeleted", &CGameModeQB::s_TypeInfo, 0, &MakeInstance<CGameModeToBeDeleted>, &DeclareNoFields},  // 109
    {&CGameModeFrontEnd::s_TypeInfo, "CGameModeFrontEnd", &CGameModeQB::s_TypeInfo, 0, &MakeInstance<CGameModeFrontEnd>, &DeclareNoFields},  // 110
    {&CGameModeViredArozaz::s_TypeInfo, "CGameModeViredArozaz", &CGameModeQB::s_TypeInfo, 0, &MakeInstance<CGameModeViredArozaz>, &DeclareNoFields},  // 111
    {&CGameModeQBTVDiscEject::s_TypeInfo, "CGameModeQBTVDiscEject", &CGameModeBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields},  // 112
    {&CGameModeQBTV::s_TypeInfo, "CGameModeQBTV", &CGameModeBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields},  // 113
    {&CGameModeQBTVOnDemand::s_TypeInfo, "CGameModeQBTVOnDemand", &CGameModeQB::s_TypeInfo, 0, &MakeInstance<CGameModeQBTVOnDemand>, &DeclareNoFields},  // 114
    {&CGameModeStateIdle::s_TypeInfo, "CGameModeStateIdle", &CGameModeStateBase::s_TypeInfo, 0, &MakeInstance<CGameModeStateIdle>, &DeclareNoFields},  // 115
    {&CGameponentDropInDropOutData::s_TypeInfo, "CGameponentDropInDropOutData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentDropInDropOutData>, &DeclareNoFields},  // 116
    {&CGameponentDropInDropOut::s_TypeInfo, "CGameponentDropInDropOut", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentDropInDropOut>, &DeclareGameponentStreams},  // 117
    {&CGameponentGuitarModifiersData::s_TypeInfo, "CGameponentGuitarModifiersData", nullptr, 0, &MakeInstance<CGameponentGuitarModifiersData>, &DeclareNoFields},  // 118
    {&CGameponentGuitarModifiers::s_TypeInfo, "CGameponentGuitarModifiers", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentGuitarModifiers>, &DeclareGameponentStreams},  // 119
    {&CGameponentRockMeterData::s_TypeInfo, "CGameponentRockMeterData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentRockMeterData>, &DeclareNoFields},  // 120
    {&CGameponentRecommendationData::s_TypeInfo, "CGameponentRecommendationData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentRecommendationData>, &DeclareNoFields},  // 121
    {&CTraitRemoteStatsTracker::s_TypeInfo, "CTraitRemoteStatsTracker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitRemoteStatsTracker>, &DeclareNoFields},  // 122
    {&CTraitRemoteGemHitTracker::s_TypeInfo, "CTraitRemoteGemHitTracker", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitRemoteGemHitTracker>, &DeclareNoFields},  // 123
    {&CTraitRemoteVantaPowerHandler::s_TypeInfo, "CTraitRemoteVantaPowerHandler", &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTraitRemoteVantaPowerHandler>, &DeclareNoFields},  // 124
    {&CGameponentRadio::s_TypeInfo, "CGameponentRadio", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentRadio>, &DeclareGameponentStreams},  // 125
    {&CGameponentQBTVOnboarding::s_TypeInfo, "CGameponentQBTVOnboarding", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentQBTVOnboarding>, &DeclareGameponentStreams},  // 126
    {&CGameponentScheduledAssetTimelineProvider::s_TypeInfo, "CGameponentScheduledAssetTimelineProvider", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentScheduledAssetTimelineProvider>, &DeclareGameponentStreams},  // 127
    {&CGameponentTutorialAssetTimelineProvider::s_TypeInfo, "CGameponentTutorialAssetTimelineProvider", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentTutorialAssetTimelineProvider>, &DeclareGameponentStreams},  // 128
    {&CGameponentGuitarTrackerData::s_TypeInfo, "CGameponentGuitarTrackerData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentGuitarTrackerData>, &DeclareNoFields},  // 129
    {&CGameponentGuitarTracker::s_TypeInfo, "CGameponentGuitarTracker", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentGuitarTracker>, &DeclareGameponentStreams},  // 130
    {&CGameponentZeruzevuraPerformanceTracker::s_TypeInfo, "CGameponentZeruzevuraPerformanceTracker", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentZeruzevuraPerformanceTracker>, &DeclareGameponentStreams},  // 131
    {&CZeruzevuraRulesetGameponentData::s_TypeInfo, "CZeruzevuraRulesetGameponentData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CZeruzevuraRulesetGameponentData>, &DeclareNoFields},  // 132
    {&CZeruzevuraRulesetGameponent::s_TypeInfo, "CZeruzevuraRulesetGameponent", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CZeruzevuraRulesetGameponent>, &DeclareGameponentStreams},  // 133
    {&CGameponentZeruzevuraChooserData::s_TypeInfo, "CGameponentZeruzevuraChooserData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentZeruzevuraChooserData>, &DeclareNoFields},  // 134
    {&CGameponentZeruzevuraChooser::s_TypeInfo, "CGameponentZeruzevuraChooser", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentZeruzevuraChooser>, &DeclareGameponentStreams},  // 135
    {&CGameponentZeruzevuraData::s_TypeInfo, "CGameponentZeruzevuraData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentZeruzevuraData>, &DeclareNoFields},  // 136
    {&CGameponentZeruzevuras::s_TypeInfo, "CGameponentZeruzevuras", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentZeruzevuras>, &DeclareGameponentStreams},  // 137
    {&CGameponentPlayerSessionModelData::s_TypeInfo, "CGameponentPlayerSessionModelData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentPlayerSessionModelData>, &DeclareNoFields},  // 138
    {&CGameponentPlayerSessionModel::s_TypeInfo, "CGameponentPlayerSessionModel", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentPlayerSessionModel>, &DeclareGameponentStreams},  // 139
    {&CGameponentQuickplayLeaderboard::s_TypeInfo, "CGameponentQuickplayLeaderboard", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentQuickplayLeaderboard>, &DeclareGameponentStreams},  // 140
    {&CGameponentCreditsAssetTimelineProvider::s_TypeInfo, "CGameponentCreditsAssetTimelineProvider", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentCreditsAssetTimelineProvider>, &DeclareGameponentStreams},  // 141
    {&CGameponentQBTVLeaderboardData::s_TypeInfo, "CGameponentQBTVLeaderboardData", &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponentQBTVLeaderboardData>, &DeclareNoFields},  // 142
    {&CGameponentQBTVLeaderboard::s_TypeInfo, "CGameponentQBTVLeaderboard", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentQBTVLeaderboard>, &DeclareGameponentStreams},  // 143
    {&CGameponentQBTVProLeaderboards::s_TypeInfo, "CGameponentQBTVProLeaderboards", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentQBTVProLeaderboards>, &DeclareGameponentStreams},  // 144
    {&CGameponentQBTVExternalLogger::s_TypeInfo, "CGameponentQBTVExternalLogger", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentQBTVExternalLogger>, &DeclareGameponentStreams},  // 145
    {&CGameponentQBTVOnDemandOnboarding::s_TypeInfo, "CGameponentQBTVOnDemandOnboarding", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentQBTVOnDemandOnboarding>, &DeclareGameponentStreams},  // 146
    {&CGameponentPlayerOneZeruzevura::s_TypeInfo, "CGameponentPlayerOneZeruzevura", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentPlayerOneZeruzevura>, &DeclareGameponentStreams},  // 147
    {&CGameponentConnectionStatusMonitor::s_TypeInfo, "CGameponentConnectionStatusMonitor", &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CGameponentConnectionStatusMonitor>, &DeclareGameponentStreams},  // 148
};
// Dividing the size of the table by the size of one row gives the row count at compile time.
// Adding or losing a row stops the build here, which is the reminder to correct the separate 148
// in PlayFlowUnit, since that literal is not covered by this check.
static_assert(sizeof kPlayFlowRows / sizeof kPlayFlowRows[0] == 148, "the play-and-flow unit registers 148 classes");

// Registers the whole table on the first call and does nothing but return true on later ones. It
// is reached from two sides, the start-up constant below and PlayFlowUnit, and whichever comes
// first does the work.
bool RegisterPlayFlowUnit() {
    // The initializer of a function-local static runs once, and a second thread arriving meanwhile
    // waits until it has finished. Nothing called from the loop may lead back into this function,
    // because re-entering the initialization on the same thread is undefined behaviour.
    static const bool s_done = [] {
        // Rows are handed over strictly from first to last, which is what puts a parent listed
        // here ahead of its children. The record goes in by reference and the name as a pointer to
        // a literal; both have static storage, so they stay valid after the loop.
        for (const SGameplayTypeRow& r : kPlayFlowRows)
            RegisterType(*r.record, r.name, r.parent, r.flag, r.factory, r.declare);
        // The value carries no result, since RegisterType reports nothing that is checked here. It
        // exists to give the static something to be initialized with.
        return true;
    }();
    return s_done;
}

// Initializing this constant is what triggers registration at start-up; its value is not read
// anywhere else in the file. It has to stay below the s_TypeInfo definitions, so that any record
// needing construction is built before it is registered. The order relative to other source files
// is not fixed by the language, so start-up code elsewhere that needs these types should go
// through EnsureRegistered first.
const bool s_bPlayFlowUnitRegistered = RegisterPlayFlowUnit();

}  // namespace

// Hands out one mutex for the whole program by reference. Being local to the function, it is
// created on the first call, so start-up code in another source file can use it without depending
// on initialization order. Callers must lock the returned object itself; it gives no protection
// until they do.
CMutex& TransitionVideoLock() {
    static CMutex s_lock;
    return s_lock;
}

namespace GuitarModifierNames {
// A const at namespace scope is private to its source file unless an earlier declaration says
// extern, so other files can share these names only through such a declaration. They are objects
// and not literals: start-up code in another file may run before they are constructed and should
// not read them.
const CFixedString<128> kCloudKey("GuitarModifiers");
const CFixedString<128> kBaseScore("BaseScore");
const CFixedString<128> kMaxMultiplier("MaxMultiplier");
const CFixedString<128> kStreakCounter("StreakCounter");
const CFixedString<128> kVantaPower("VantaPower");
const CFixedString<128> kValue("Value");
const CFixedString<128> kModifier("Modifier");
// The longest of these names at 30 characters, far below the 128 of the string type. It repeats
// the GuitarModifier prefix in full, whereas the names above such as MaxMultiplier and Value stand
// without it.
const CFixedString<128> kMaxLevelOverride("GuitarModifierMaxLevelOverride");
}  // namespace GuitarModifierNames

namespace GameplayRegistration {
// Gives out the table itself, not a copy. The pointer stays valid for the life of the program and
// the rows are const, but the records they point to are not.
const SGameplayTypeRow* PlayFlowUnit(u32& count) {
    // Registration comes before the rows are returned, so a caller that gets here ahead of this
    // file's own start-up initialization still finds the records registered. After that the call
    // costs little more than a check of the local static.
    RegisterPlayFlowUnit();
    // Written out by hand and tied to the table only through the number in the static_assert. If a
    // 149th row were added and only the assertion corrected, registration would still cover it,
    // because the loop runs over the array, but callers counting to 148 would not see it.
    count = 148;
    return kPlayFlowRows;
}
// Goes through both accessors for the sake of the registration they perform and ignores the tables
// they return. Repeated calls add nothing for this unit, because its local static is already set.
// The result is true in every case, so it cannot be used to detect a failed registration.
bool EnsureRegistered() {
    u32 n;
    // The rules unit goes first and the play-and-flow unit second. The variable n merely satisfies
    // the reference parameter: the second call overwrites it with 148 and it is then dropped.
    RulesUnit(n);
    PlayFlowUnit(n);
    return true;
}
}  // namespace GameplayRegistration
