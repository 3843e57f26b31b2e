// The rules unit: its classes' fields, factories and inline operations, and
// its registration in table order.
#include "game/types/rules_unit.h"
#include "game/rules/player_reward_system.h"
#include "game/rules/reward_cache.h"
#include "game/rules/score/score_rules.h"
#include "game/rules/telemetry_events.h"
#include "game/rules/vanta/booster.h"
#include "game/rules/vanta/booster_event_handler.h"
#include "game/rules/vanta/vanta_power.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/game_mode_gameponents.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_types.h"
#include "game/session/player_data.h"
#include "game/types/gameplay_registration.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstring>

// ---------------------------------------------------------- subscriptions

void CPerPlayerHudLink::Subscribe() {
    // Does nothing when already subscribed, so the block is not registered twice. It also does
    // nothing while the event manager is not initialised: the link then stays unsubscribed and a
    // later call can try again.
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed || !events.IsInitialised()) return;
    // The flag takes the result of the call, so after a failed subscription Unsubscribe has
    // nothing to undo.
    m_bSubscribed = events.Subscribe(SongDataEvents::kFromHUD, EventDelegate(static_cast<CGameponentPerPlayerBase*>(&m_block), &CGameponentPerPlayerBase::Receive));
}

void CPerPlayerHudLink::Unsubscribe() {
    if (!m_bSubscribed) return;
    // The delegate is built from the same base pointer and method as in Subscribe. Keep the two
    // lines in step, since the pair is what identifies the subscription to remove.
    EventManager::Instance().Unsubscribe(SongDataEvents::kFromHUD, EventDelegate(static_cast<CGameponentPerPlayerBase*>(&m_block), &CGameponentPerPlayerBase::Receive));
    m_bSubscribed = false;
}

namespace {

// Adds or removes a whole table of handlers for one object. The flag belongs to the caller and
// says which state the object is in, so the same table must be passed for both directions. A
// destructor can call this with false whether or not Subscribe ever ran: when both are false it
// returns at once.
template <typename T, size_t N>
void SubscribeAll(T* self, const SRequirementEvent<T> (&table)[N], bool on, bool& subscribed) {
    EventManager& events = EventManager::Instance();
    // Asking for the state already held changes nothing, which makes a second Subscribe harmless.
    // With the event manager not initialised the flag is left as it was, so it still tells what
    // was last done.
    if (on == subscribed || !events.IsInitialised()) return;
    for (const SRequirementEvent<T>& e : table) {
        if (on)
            events.Subscribe(e.name, EventDelegate(self, e.handler));
        else
            events.Unsubscribe(e.name, EventDelegate(self, e.handler));
    }
    subscribed = on;
}

// Pairs an event name with the method that receives it. Subscribe and the destructor both walk
// this table, so a row added here is subscribed and removed without further code.
const SRequirementEvent<CRequirement_VantaButtonHit> kVantaButtonEvents[] = {
    {"EVENT_HUD_VANTA_POWER_TOUCHABLE", &CRequirement_VantaButtonHit::OnVantaPowerTouchable},
    {"EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED", &CRequirement_VantaButtonHit::OnBlockActivationRequested},
    {"EVENT_VANTA_POWER_REMOTELY_ACTIVATED", &CRequirement_VantaButtonHit::OnRemotelyActivated},
};
const SRequirementEvent<CRequirementScoringThreshold> kScoringEvents[] = {
    {"EVENT_GAMEPONENT_DATA_PUBLISH_SCORING", &CRequirementScoringThreshold::OnScoringData},
};
const SRequirementEvent<CRequirement_FinishPosition> kFinishEvents[] = {
    {"EVENT_AWARDSMODEL_DONE", &CRequirement_FinishPosition::OnAwardsModelDone},
    {"EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED", &CRequirement_FinishPosition::OnOnDemandStarted},
    {"EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOADED", &CRequirement_FinishPosition::OnOnDemandUnloaded},
};
const SRequirementEvent<CRequirement_RivalFinishPosition> kRivalEvents[] = {
    {"EVENT_RIVALS_RESULTS_READY", &CRequirement_RivalFinishPosition::OnRivalsResultsReady},
};

}  // namespace

// The handlers' rules belong to the requirements' behaviour; here they only
// keep what reached them.
CRequirement_VantaButtonHit::~CRequirement_VantaButtonHit() { SubscribeAll(this, kVantaButtonEvents, false, m_bSubscribed); }
// Not called by a constructor in this file: MakeSubscribed calls it once the object is complete.
// An instance created in another way hears no events until its owner calls this.
void CRequirement_VantaButtonHit::Subscribe() { SubscribeAll(this, kVantaButtonEvents, true, m_bSubscribed); }
// The flag is set by the event itself, before the payload is looked at. When the payload is not of
// the expected kind, the region keeps its earlier values. The copy takes its length from
// m_afRegion, so the event's touch area must be at least that large.
void CRequirement_VantaButtonHit::OnVantaPowerTouchable(u32, u32 kind, u32, uptr payload) {
    m_bTouchable = true;
    // Eight floats: the two corners of the power's touch region.
    if (const auto* e = PayloadAs<CEventDataHUDVantaPowerTouchable>(kind, payload))
        std::memcpy(m_afRegion, e->m_tTouchArea, sizeof m_afRegion);
}
// The event reaches the requirements of all players, so one for another index is ignored. For the
// own player the latest event wins: it can set the block as well as lift it.
void CRequirement_VantaButtonHit::OnBlockActivationRequested(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataBlockVantaPowerActivation>(kind, payload);
    if (e && e->m_iPlayerIndex == m_iPlayer) m_bBlocked = e->m_bBlock;
}
// Counts in m_uMet as well as setting the flag, so two remote activations for this player add two
// to the count while the flag simply stays true.
void CRequirement_VantaButtonHit::OnRemotelyActivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (e && e->m_iPlayerIndex == m_iPlayer) {
        ++m_uMet;
        m_bRemotelyActivated = true;
    }
}

CRequirementScoringThreshold::~CRequirementScoringThreshold() { SubscribeAll(this, kScoringEvents, false, m_bSubscribed); }
void CRequirementScoringThreshold::Subscribe() { SubscribeAll(this, kScoringEvents, true, m_bSubscribed); }
// Keeps the latest value for this player. ReadField picks the number out of the player's score
// entry, so this handler does not need to know which score is being watched.
void CRequirementScoringThreshold::OnScoringData(u32, u32 kind, u32, uptr payload) {
    const auto* data = PayloadAs<CScoringGameponentData>(kind, payload);
    // The range is tested while the index is still signed. An index of -1 cast to u32 would become
    // 4294967295 and read far outside the entries, so the test has to come before the cast below.
    if (!data || m_iPlayer < 0 || m_iPlayer >= i32(CScoringGameponentData::kEntries)) return;
    m_uValue = ReadField(&data->GetScoreData(u32(m_iPlayer)));
}

CRequirement_FinishPosition::~CRequirement_FinishPosition() { SubscribeAll(this, kFinishEvents, false, m_bSubscribed); }
void CRequirement_FinishPosition::Subscribe() { SubscribeAll(this, kFinishEvents, true, m_bSubscribed); }
namespace {
// Null until a reader is installed. It is atomic so that installing a reader and handling the
// event may happen on different threads.
std::atomic<FinishPositionHooks::StandingsReader> g_standings{nullptr};
}  // namespace
void FinishPositionHooks::SetStandingsReader(StandingsReader reader) { g_standings.store(reader); }
// Returns the zero-based place of a user, or -1 when the user is not listed or count is 0. The
// caller's array is reordered by the call. With scores A 300, B 500 and C 500 in that order, the
// places become B 0, C 1 and A 2.
i32 FinishPositionHooks::PlaceOf(u64 userId, SStanding* standings, u32 count) {
    // Highest score first. The sort is stable, so players with equal scores keep the order in
    // which the reader listed them, and the place of a tied player does not depend on the sort's
    // inner workings.
    std::stable_sort(standings, standings + count,
                     [](const SStanding& a, const SStanding& b) { return a.score > b.score; });
    for (u32 i = 0; i < count; ++i)
        if (standings[i].userId == userId) return i32(i);
    return -1;
}

// Works out the primary user's place once the awards are done: it fetches the standings through
// the installed reader, then lets PlaceOf sort and search them. The payload is not used. Without a
// reader or a user query the position stays as it was.
void CRequirement_FinishPosition::OnAwardsModelDone(u32, u32, u32, uptr) {
    // Loaded once into a local, so the pointer tested for null is the same one that is called,
    // even if another reader is installed in between.
    const FinishPositionHooks::StandingsReader read = g_standings.load();
    const VantaPowerHooks::PrimaryUserQuery primary = VantaPowerHooks::GetPrimaryUserQuery();
    if (!read || !primary) return;
    // Without an online id the primary user is in no standings: 0 would
    // match a player listed without one (an AI player).
    const u64 user = primary();
    if (user == 0 || user == UserID::kInvalid) return;
    FinishPositionHooks::SStanding standings[FinishPositionHooks::kMaxStandings];
    u32 n = read(standings, FinishPositionHooks::kMaxStandings);
    // The reader's count is limited to the array's size, because PlaceOf sorts and reads as many
    // entries as it is told. A reader that reports a total larger than what fits would else lead
    // it past the end.
    if (n > FinishPositionHooks::kMaxStandings) n = FinishPositionHooks::kMaxStandings;
    const i32 place = FinishPositionHooks::PlaceOf(user, standings, n);
    // A user missing from the standings gives -1, which must not overwrite a position found
    // earlier.
    if (place >= 0) m_iPosition = place;
}
// Remembers the premium show that was started. Other kinds of on-demand content leave the
// remembered id alone, and so does an id of -1, since that value stands for no show here and in
// IsMet.
void CRequirement_FinishPosition::OnOnDemandStarted(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGameModeOnDemand>(kind, payload);
    if (e && e->m_iContentKind == OnDemandTypes::EQBTVOnDemandType_PremiumShow && e->m_iContentId != -1)
        m_iPremiumShowId = e->m_iContentId;
}
// Clears the id whatever was unloaded, as the payload is not looked at. A requirement that needs a
// premium show is unmet from here until the next one starts.
void CRequirement_FinishPosition::OnOnDemandUnloaded(u32, u32, u32, uptr) { m_iPremiumShowId = -1; }
bool CRequirement_FinishPosition::IsMet(f32) {
    // The position is zero-based and the target is included: with a target of 2, positions 0, 1
    // and 2 pass and 3 fails. The separate test for -1 is needed because an unknown position would
    // otherwise count as better than first place.
    if (m_iPosition == -1 || m_iPosition > m_iTarget) return false;
    return !m_bRequiresPremiumShow || m_iPremiumShowId != -1;
}

CRequirement_RivalFinishPosition::~CRequirement_RivalFinishPosition() {
    SubscribeAll(this, kRivalEvents, false, m_bSubscribed);
}
void CRequirement_RivalFinishPosition::Subscribe() { SubscribeAll(this, kRivalEvents, true, m_bSubscribed); }
// A positive result is stored as position 0, the best place, so it meets any target of 0 or more.
// Another payload or a negative result leaves the position unchanged.
void CRequirement_RivalFinishPosition::OnRivalsResultsReady(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRivalsResultsReady>(kind, payload);
    if (e && e->m_bResultA) m_iPosition = 0;
}
// Same rule as for the finish position: -1 means no result yet and is refused before the
// comparison, which it would otherwise pass.
bool CRequirement_RivalFinishPosition::IsMet(f32) { return m_iPosition != -1 && m_iPosition <= m_iTarget; }

// ------------------------------------------------------- inline operations

void MoveEventNamesToSlots(CTransitionCommand_Event& command) {
    // Each text takes the next slot while there is one left. After that the count stays at
    // kMaxEvents and further texts are written over the last slot, so of the surplus texts the
    // final one remains. Taking a slot before writing also keeps the index below from reaching -1
    // on an empty command.
    for (const CHeapString& text : command.m_eventTexts) {
        if (command.m_uEventNameCount < CTransitionCommand_Event::kMaxEvents)
            command.m_aEventNames[command.m_uEventNameCount++].Assign("");
        // A text without a string is stored as an empty name, so its slot is still used up and the
        // names after it keep their positions.
        command.m_aEventNames[command.m_uEventNameCount - 1].Assign(text.c_str() ? text.c_str() : "", 63);
    }
    // The texts are dropped once moved. Since the slot count is not reset, a second call with the
    // texts still present would append them all again.
    command.m_eventTexts.SetCount(0);
}

// Equal values compare equal: a sort given "after" for both orders of a pair
// has no consistent order and may run past its range.
i32 CompareResultsDescending(const SFinishResult& a, const SFinishResult& b) {
    // A negative result puts a first, so larger values lead: 900 against 700 gives -1 and 700
    // against 900 gives 1. The values are compared rather than subtracted, because a difference
    // may not fit the signed result.
    if (a.m_uValue > b.m_uValue) return -1;
    if (a.m_uValue < b.m_uValue) return 1;
    return 0;
}

// Appends a copy of the record field by field and returns false, with the list unchanged, when it
// is full. A field added to CVantaPowerData has to be copied here or in CopyValuesFrom, otherwise
// it silently arrives with its default.
bool CVantaPowerDataList::Add(const CVantaPowerData& record) {
    if (m_uCount >= kCapacity) return false;
    CVantaPowerData& next = m_aRecords[m_uCount];
    // Resets the slot first, so whatever an earlier use left in it cannot show through in a field
    // that is not copied below.
    next = CVantaPowerData();
    next.m_name.Assign(record.m_name.c_str());
    std::memcpy(next.m_aiIds, record.m_aiIds, sizeof next.m_aiIds);
    next.m_bFlagA = record.m_bFlagA;
    next.m_uWordA = record.m_uWordA;
    next.m_iWordB = record.m_iWordB;
    next.m_uWordC = record.m_uWordC;
    next.m_bFlagB = record.m_bFlagB;
    next.m_bFlagC = record.m_bFlagC;
    next.m_uWordD = record.m_uWordD;
    std::memcpy(next.m_abFlags, record.m_abFlags, sizeof next.m_abFlags);
    next.m_uWordE = record.m_uWordE;
    next.playerIndex = record.playerIndex;
    next.guitarIndex = record.guitarIndex;
    next.CopyValuesFrom(record);
    // Raised last: the record becomes part of the list when it has been filled completely.
    ++m_uCount;
    return true;
}

// ------------------------------------------------------------------ fields

namespace {

// The Declare functions below tie a quoted field name to a member. The two are independent, so a
// member can be renamed freely, while changing the string changes the name the field is known by.
// Enum fields also name the table that holds their permitted values.
void DeclareSongUnlocked(FieldList& f) {
    using C = CTelemetryEvent_Song_Unlocked;
    Attributes::Declare<C>(f, "songid", &C::m_uSongId);
    Attributes::Enum<C>(f, "acquire_type", &C::m_eAcquireType, GameplayEnums::kSongAcquisitionType);
}
void DeclareStreakBanker(FieldList& f) {
    Attributes::Enum<CStreakBanker>(f, "Streak Mode", &CStreakBanker::m_eStreakMode, GameplayEnums::kStreakMode);
}
void DeclareStreakAutoBanker(FieldList& f) {
    Attributes::Enum<CStreakAutoBanker>(f, "Streak Mode", &CStreakAutoBanker::m_eStreakMode,
                                        GameplayEnums::kStreakMode);
}
// Shares its field names with DeclareActivate, which has no Ready and Active. The two are separate
// lists over separate classes, so a change to a common field has to be made in both.
void DeclareEnable(FieldList& f) {
    using C = CTransitionCommand_Enable;
    Attributes::Enum<C>(f, "Icon", &C::m_eIcon, GameplayEnums::kVantaPowerIcon);
    Attributes::Declare<C>(f, "Name", &C::m_name);
    Attributes::Declare<C>(f, "UsesVantaPowerNotes", &C::m_bUsesVantaPowerNotes);
    Attributes::Declare<C>(f, "Ready", &C::m_bReady);
    Attributes::Declare<C>(f, "Active", &C::m_bActive);
    Attributes::Declare<C>(f, "ShouldUseCountdown", &C::m_bShouldUseCountdown);
}
void DeclareActivate(FieldList& f) {
    using C = CTransitionCommand_Activate;
    Attributes::Enum<C>(f, "Icon", &C::m_eIcon, GameplayEnums::kVantaPowerIcon);
    Attributes::Declare<C>(f, "Name", &C::m_name);
    Attributes::Declare<C>(f, "UsesVantaPowerNotes", &C::m_bUsesVantaPowerNotes);
    Attributes::Declare<C>(f, "ShouldUseCountdown", &C::m_bShouldUseCountdown);
}
// The event names are declared as a list of texts of any length. MoveEventNamesToSlots later moves
// them to the command's fixed slots, which is where the limit of kMaxEvents applies.
void DeclareEvent(FieldList& f) {
    using C = CTransitionCommand_Event;
    Attributes::Array<C>(f, "VantaPowerEventArray", &C::m_eventTexts);
    Attributes::Enum<C>(f, "FireEvent", &C::m_eFireEvent, GameplayEnums::kFireEvent);
}
void DeclareApplyMultiplierMod(FieldList& f) {
    Attributes::Declare<CTransitionCommand_ApplyMultiplierMod>(f, "Modifier", &CTransitionCommand_ApplyMultiplierMod::m_uModifier);
}
void DeclareSetMaxMultiplierLinearModifier(FieldList& f) {
    Attributes::Declare<CTransitionCommand_SetMaxMultiplierLinearModifier>(f, "MaxMultiplierLinearModifier", &CTransitionCommand_SetMaxMultiplierLinearModifier::m_uMaxMultiplierLinearModifier);
}
void DeclareActivateGems(FieldList& f) {
    using C = CTransitionCommand_ActivateGems;
    Attributes::Enum<C>(f, "ActivationTime", &C::m_eActivationTime, GameplayEnums::kVantaPowerGemActivationTime);
    Attributes::Array<C>(f, "Time", &C::m_time);
}
// The field is called DeactivationTime but takes its values from the same enum table as the
// ActivationTime fields, so a value added to that table becomes available in both.
void DeclareDeactivateGems(FieldList& f) {
    Attributes::Enum<CTransitionCommand_DeactivateGems>(f, "DeactivationTime", &CTransitionCommand_DeactivateGems::m_eDeactivationTime, GameplayEnums::kVantaPowerGemActivationTime);
}
void DeclareDifficultyDown(FieldList& f) {
    Attributes::Enum<CTransitionCommand_DifficultyDown>(f, "ActivationTime", &CTransitionCommand_DifficultyDown::m_eActivationTime, GameplayEnums::kVantaPowerGemActivationTime);
}
void DeclareDifficultyUp(FieldList& f) {
    Attributes::Enum<CTransitionCommand_DifficultyUp>(f, "ActivationTime", &CTransitionCommand_DifficultyUp::m_eActivationTime, GameplayEnums::kVantaPowerGemActivationTime);
}
void DeclareResetToMenuDifficulty(FieldList& f) {
    using C = CTransitionCommand_ResetToMenuDifficulty;
    Attributes::Enum<C>(f, "ActivationTime", &C::m_eActivationTime, GameplayEnums::kVantaPowerGemActivationTime);
    Attributes::Array<C>(f, "Time", &C::m_time);
}
void DeclareSmartBomb(FieldList& f) {
    using C = CTransitionCommand_SmartBomb;
    Attributes::Array<C>(f, "Multiplier", &C::m_multiplier);
}
void DeclareSetHighwaySpeedMultiplier(FieldList& f) {
    using C = CTransitionCommand_SetHighwaySpeedMultiplier;
    Attributes::Array<C>(f, "IncreaseHighwaySpeed", &C::m_increaseHighwaySpeed);
    Attributes::Array<C>(f, "LerpValue", &C::m_lerpValue);
}
void DeclareRockMeterDecrement(FieldList& f) {
    Attributes::Declare<CTransitionCommand_ApplyRockMeterDecrementModifier>(f, "ModifierValue", &CTransitionCommand_ApplyRockMeterDecrementModifier::m_fModifierValue);
}
void DeclareRockMeterIncrement(FieldList& f) {
    Attributes::Declare<CTransitionCommand_ApplyRockMeterIncrementModifier>(f, "ModifierValue", &CTransitionCommand_ApplyRockMeterIncrementModifier::m_fModifierValue);
}
void DeclareSetMultiplierMultiplier(FieldList& f) {
    Attributes::Declare<CTransitionCommand_SetMultiplierMultiplier>(f, "Multiplier", &CTransitionCommand_SetMultiplierMultiplier::m_uMultiplier);
}
void DeclareSectionHit(FieldList& f) {
    using C = CRequirement_SectionHit;
    Attributes::Declare<C>(f, "NumberOfSectionsToHit", &C::m_uNumberOfSectionsToHit);
    Attributes::Declare<C>(f, "NumberOfStackedUsesAllowed", &C::m_uNumberOfStackedUsesAllowed);
}
void DeclareTimeOut(FieldList& f) {
    using C = CRequirement_TimeOut;
    Attributes::Array<C>(f, "Time", &C::m_time);
    Attributes::Declare<C>(f, "RequiresCountdown", &C::m_bRequiresCountdown);
    Attributes::Enum<C>(f, "ActivationTime", &C::m_eActivationTime, GameplayEnums::kVantaPowerGemActivationTime);
}
void DeclareDifficultyAbove(FieldList& f) {
    Attributes::Enum<CRequirement_DifficultyAbove>(f, "Difficulty", &CRequirement_DifficultyAbove::m_eDifficulty, GameplayEnums::kDifficulty);
}
void DeclareDifficultyBelow(FieldList& f) {
    Attributes::Enum<CRequirement_DifficultyBelow>(f, "Difficulty", &CRequirement_DifficultyBelow::m_eDifficulty, GameplayEnums::kDifficulty);
}
// For requirements that keep their thresholds in a member called m_required. The classes differ in
// the field name alone, so that is passed in.
template <typename C>
void DeclareThreshold(FieldList& f, const char* name) {
    Attributes::Array<C>(f, name, &C::m_required);
}
void DeclareNoteStreak(FieldList& f) { DeclareThreshold<CRequirement_NoteStreak>(f, "NoteStreakRequired"); }
// Does not go through DeclareThreshold because this class holds its array in m_score instead of
// m_required.
void DeclareScore(FieldList& f) { Attributes::Array<CRequirement_Score>(f, "ScoreRequired", &CRequirement_Score::m_score); }
void DeclareFinishPosition(FieldList& f) {
    using C = CRequirement_FinishPosition;
    // Fills the target that IsMet compares with a zero-based position, so a value of 0 demands
    // first place and 2 accepts the first three.
    Attributes::Declare<C>(f, "RequiredFinishPosition", &C::m_iTarget);
    Attributes::Declare<C>(f, "RequiresPremiumShow", &C::m_bRequiresPremiumShow);
}
void DeclareRivalFinishPosition(FieldList& f) {
    Attributes::Declare<CRequirement_RivalFinishPosition>(f, "RequiredFinishPosition",
                                                          &CRequirement_RivalFinishPosition::m_iTarget);
}
void DeclareStars(FieldList& f) { DeclareThreshold<CRequirement_Stars>(f, "StarsRequired"); }
void DeclareMultiplier(FieldList& f) { DeclareThreshold<CRequirement_Multiplier>(f, "MultiplierRequired"); }
void DeclareTrackPercentage(FieldList& f) {
    DeclareThreshold<CRequirement_TrackPercentage>(f, "TrackHitPercentageRequired");
}
void DeclareRequirementEvent(FieldList& f) {
    Attributes::Declare<CRequirement_Event>(f, "RequirementEvent", &CRequirement_Event::m_requirementEvent);
}

// --------------------------------------------------------------- factories

template <typename T>
IObject* MakeWithHudLink() {
    // For classes with an m_perPlayer link. The subscription is made after construction has
    // finished, so no event can reach a half-built object. If the event manager is not initialised
    // yet, the object is still returned, but unsubscribed.
    T* t = new T();
    t->m_perPlayer.Subscribe();
    return t;
}
// The published vanta-power data comes with its two records in place, one
// per guitar role.
IObject* MakeVantaPowerData() {
    auto* data = new CGameponentVantaPowerData();
    data->count = CGameponentVantaPowerData::kEntries;
    return data;
}
template <typename T>
IObject* MakeSubscribed() {
    // Calls the class's own Subscribe after construction, the counterpart of the removal in the
    // destructor. T needs a public Subscribe without arguments.
    T* t = new T();
    t->Subscribe();
    return t;
}

// Builds a row whose registered name is the class name as spelled in the code, so renaming a class
// also renames its registration. The flag is 0 here. The rows written out by hand in the table
// pass 1, together with MakeNothing as their factory.
#define ROW_OWN(Class, Parent, Factory, Declare) {&Class::s_TypeInfo, #Class, Parent, 0, Factory, Declare}

// Parents are held by address, which is known before any constructor runs. The rows can therefore
// point to a parent record whose definition comes later in this file or lives in another one.
const CTypeInfo* const kUpdate = &IGamehaviour_Update::s_TypeInfo;
const CTypeInfo* const kCommandBase = &CCommandHelperBase::s_TypeInfo;
const CTypeInfo* const kRequirementBase = &CRequirementHelperBase::s_TypeInfo;

}  // namespace

// Records of the unit's classes, and of the game types, which register here
// in the unit's order.
CTypeInfo CScheduledContentOverrideSystem::s_TypeInfo;
// These definitions must stay above s_bRulesUnitRegistered. Statics in one file are initialised
// from top to bottom, so a record placed below it could be constructed after it had been
// registered.
CTypeInfo CTelemetryEvent_UI_Transition::s_TypeInfo;
CTypeInfo CTelemetryEvent_Achievement_Unlocked::s_TypeInfo;
CTypeInfo CTelemetryEvent_Song_Unlocked::s_TypeInfo;
CTypeInfo CTelemetryEvent_DynamicContent::s_TypeInfo;
CTypeInfo CNoteScoreCalculator::s_TypeInfo;
CTypeInfo CHeldScoreCalculator::s_TypeInfo;
CTypeInfo CZeruzevuraHeldScoreCalculator::s_TypeInfo;
CTypeInfo CTraitStarCalculator::s_TypeInfo;
CTypeInfo CTraitCrowdRatingCalculator::s_TypeInfo;
CTypeInfo CStreakIncreaser::s_TypeInfo;
CTypeInfo CStreakNotifier::s_TypeInfo;
CTypeInfo CStatTracker::s_TypeInfo;
CTypeInfo CTrackHitPercentageCalculator::s_TypeInfo;
CTypeInfo CMissedStatTracker::s_TypeInfo;
CTypeInfo CStreakBanker::s_TypeInfo;
CTypeInfo CStreakAutoBanker::s_TypeInfo;
CTypeInfo CCommandHelperBase::s_TypeInfo;
CTypeInfo CTransitionCommand_Enable::s_TypeInfo;
CTypeInfo CTransitionCommand_Enable_Item::s_TypeInfo;
CTypeInfo CTransitionCommand_Ready::s_TypeInfo;
CTypeInfo CTransitionCommand_Activate::s_TypeInfo;
CTypeInfo CTransitionCommand_Deactivate::s_TypeInfo;
CTypeInfo CTransitionCommand_Event::s_TypeInfo;
CTypeInfo CTransitionCommand_ApplyMultiplierMod::s_TypeInfo;
CTypeInfo CTransitionCommand_ResetMultiplierMod::s_TypeInfo;
CTypeInfo CTransitionCommand_SetMaxMultiplierLinearModifier::s_TypeInfo;
CTypeInfo CTransitionCommand_ResetMaxMuliplierLinearModifier::s_TypeInfo;
CTypeInfo CTransitionCommand_ActivateGems::s_TypeInfo;
CTypeInfo CTransitionCommand_DeactivateGems::s_TypeInfo;
CTypeInfo CTransitionCommand_DifficultyDown::s_TypeInfo;
CTypeInfo CTransitionCommand_DifficultyUp::s_TypeInfo;
CTypeInfo CTransitionCommand_ResetToMenuDifficulty::s_TypeInfo;
CTypeInfo CTransitionCommand_SmartBomb::s_TypeInfo;
CTypeInfo CTransitionCommand_FreezeMultiplier::s_TypeInfo;
CTypeInfo CTransitionCommand_ResetFreezeMultiplier::s_TypeInfo;
CTypeInfo CTransitionCommand_SetHighwaySpeedMultiplier::s_TypeInfo;
CTypeInfo CTransitionCommand_ResetHighwaySpeedMultiplier::s_TypeInfo;
CTypeInfo CTransitionCommand_FillRockMeter::s_TypeInfo;
CTypeInfo CTransitionCommand_ApplyRockMeterDecrementModifier::s_TypeInfo;
CTypeInfo CTransitionCommand_ApplyRockMeterIncrementModifier::s_TypeInfo;
CTypeInfo CTransitionCommand_SetMultiplierMultiplier::s_TypeInfo;
CTypeInfo CRequirementHelperBase::s_TypeInfo;
CTypeInfo CRequirement_VantaButtonHit::s_TypeInfo;
CTypeInfo CRequirement_SectionHit::s_TypeInfo;
CTypeInfo CRequirement_EnoughUsesLeft::s_TypeInfo;
CTypeInfo CRequirement_TimeOut::s_TypeInfo;
CTypeInfo CRequirement_HighwayIsVisible::s_TypeInfo;
CTypeInfo CRequirement_NoteStreak::s_TypeInfo;
CTypeInfo CRequirement_Score::s_TypeInfo;
CTypeInfo CRequirement_Stars::s_TypeInfo;
CTypeInfo CRequirement_Multiplier::s_TypeInfo;
CTypeInfo CRequirement_FinishPosition::s_TypeInfo;
CTypeInfo CRequirement_RivalFinishPosition::s_TypeInfo;
CTypeInfo CRequirement_TrackPercentage::s_TypeInfo;
CTypeInfo CRequirement_MissedNote::s_TypeInfo;
CTypeInfo CRequirement_DifficultyAbove::s_TypeInfo;
CTypeInfo CRequirement_DifficultyBelow::s_TypeInfo;
CTypeInfo CRequirement_Event::s_TypeInfo;
// The order of these definitions has no effect on registration, which follows the table: the
// booster records stand before the vanta-power ones here, but their rows come after them.
CTypeInfo CGameponentBoosterData::s_TypeInfo;
CTypeInfo CGameponentBooster::s_TypeInfo;
CTypeInfo CGameponentBoosterEventHandler::s_TypeInfo;
CTypeInfo CVantaPowerData::s_TypeInfo;
CTypeInfo CGameponentVantaPowerData::s_TypeInfo;
CTypeInfo CEquipableItemInitParams::s_TypeInfo;
CTypeInfo CGameponentVantaPower::s_TypeInfo;
CTypeInfo CGameType_Base::s_TypeInfo;
CTypeInfo CGameType_Guitar::s_TypeInfo;
CTypeInfo CGameType_QBTV::s_TypeInfo;
CTypeInfo CGameType_DivudErovoz::s_TypeInfo;
CTypeInfo CGameType_ViredArozaz::s_TypeInfo;
CTypeInfo IRewardCacheElement::s_TypeInfo;
CTypeInfo CRewardCacheElement::s_TypeInfo;
CTypeInfo CPlayerRewardSystem::s_TypeInfo;
CTypeInfo CSqlAssetQBTV::s_TypeInfo;

namespace {

// Rows are registered from top to bottom, and a parent that is in this table stands above its
// children. The factory matters as much as the order: a class that listens to events needs
// MakeSubscribed or MakeWithHudLink, because with MakeInstance its objects would be created but
// never hear anything. A new class also needs its record defined above.
const SGameplayTypeRow kRulesRows[] = {
    ROW_OWN(CScheduledContentOverrideSystem, nullptr, &MakeInstance<CScheduledContentOverrideSystem>, &DeclareNoFields),
    ROW_OWN(CTelemetryEvent_UI_Transition, nullptr, &MakeInstance<CTelemetryEvent_UI_Transition>,
            &TelemetryEventFields::DeclareUITransition),
    ROW_OWN(CTelemetryEvent_Achievement_Unlocked, nullptr, &MakeInstance<CTelemetryEvent_Achievement_Unlocked>,
            &TelemetryEventFields::DeclareAchievementUnlocked),
    ROW_OWN(CTelemetryEvent_Song_Unlocked, nullptr, &MakeInstance<CTelemetryEvent_Song_Unlocked>,
            &DeclareSongUnlocked),
    ROW_OWN(CTelemetryEvent_DynamicContent, nullptr, &MakeInstance<CTelemetryEvent_DynamicContent>,
            &TelemetryEventFields::DeclareDynamicContent),
    ROW_OWN(CNoteScoreCalculator, kUpdate, &MakeInstance<CNoteScoreCalculator>, &DeclareNoFields),
    ROW_OWN(CHeldScoreCalculator, kUpdate, &MakeInstance<CHeldScoreCalculator>, &DeclareNoFields),
    ROW_OWN(CZeruzevuraHeldScoreCalculator, kUpdate, &MakeInstance<CZeruzevuraHeldScoreCalculator>, &DeclareNoFields),
    ROW_OWN(CTraitStarCalculator, kUpdate, &MakeInstance<CTraitStarCalculator>, &DeclareNoFields),
    ROW_OWN(CTraitCrowdRatingCalculator, kUpdate, &MakeInstance<CTraitCrowdRatingCalculator>, &DeclareNoFields),
    ROW_OWN(CStreakIncreaser, kUpdate, &MakeInstance<CStreakIncreaser>, &DeclareNoFields),
    ROW_OWN(CStreakNotifier, kUpdate, &MakeInstance<CStreakNotifier>, &DeclareNoFields),
    ROW_OWN(CStatTracker, kUpdate, &MakeInstance<CStatTracker>, &DeclareNoFields),
    ROW_OWN(CTrackHitPercentageCalculator, kUpdate, &MakeInstance<CTrackHitPercentageCalculator>, &DeclareNoFields),
    ROW_OWN(CMissedStatTracker, kUpdate, &MakeInstance<CMissedStatTracker>, &DeclareNoFields),
    ROW_OWN(CStreakBanker, kUpdate, &MakeInstance<CStreakBanker>, &DeclareStreakBanker),
    ROW_OWN(CStreakAutoBanker, kUpdate, &MakeInstance<CStreakAutoBanker>, &DeclareStreakAutoBanker),
    {&CCommandHelperBase::s_TypeInfo, "CCommandHelperBase", &IGamehaviour_Command::s_TypeInfo, 1, &MakeNothing,
     &DeclareNoFields},
    ROW_OWN(CTransitionCommand_Enable, kCommandBase, &MakeInstance<CTransitionCommand_Enable>, &DeclareEnable),
    ROW_OWN(CTransitionCommand_Enable_Item, kCommandBase, &MakeInstance<CTransitionCommand_Enable_Item>,
            &DeclareNoFields),
    ROW_OWN(CTransitionCommand_Ready, kCommandBase, &MakeInstance<CTransitionCommand_Ready>, &DeclareNoFields),
    ROW_OWN(CTransitionCommand_Activate, kCommandBase, &MakeInstance<CTransitionCommand_Activate>, &DeclareActivate),
    ROW_OWN(CTransitionCommand_Deactivate, kCommandBase, &MakeInstance<CTransitionCommand_Deactivate>,
            &DeclareNoFields),
    ROW_OWN(CTransitionCommand_Event, kCommandBase, &MakeInstance<CTransitionCommand_Event>, &DeclareEvent),
    ROW_OWN(CTransitionCommand_ApplyMultiplierMod, kCommandBase, &MakeInstance<CTransitionCommand_ApplyMultiplierMod>,
            &DeclareApplyMultiplierMod),
    ROW_OWN(CTransitionCommand_ResetMultiplierMod, kCommandBase, &MakeInstance<CTransitionCommand_ResetMultiplierMod>,
            &DeclareNoFields),
    ROW_OWN(CTransitionCommand_SetMaxMultiplierLinearModifier, kCommandBase,
            &MakeInstance<CTransitionCommand_SetMaxMultiplierLinearModifier>, &DeclareSetMaxMultiplierLinearModifier),
    ROW_OWN(CTransitionCommand_ResetMaxMuliplierLinearModifier, kCommandBase,
            &MakeInstance<CTransitionCommand_ResetMaxMuliplierLinearModifier>, &DeclareNoFields),
    ROW_OWN(CTransitionCommand_ActivateGems, kCommandBase, &MakeWithHudLink<CTransitionCommand_ActivateGems>,
            &DeclareActivateGems),
    ROW_OWN(CTransitionCommand_DeactivateGems, kCommandBase, &MakeWithHudLink<CTransitionCommand_DeactivateGems>,
            &DeclareDeactivateGems),
    ROW_OWN(CTransitionCommand_DifficultyDown, kCommandBase, &MakeWithHudLink<CTransitionCommand_DifficultyDown>,
            &DeclareDifficultyDown),
    ROW_OWN(CTransitionCommand_DifficultyUp, kCommandBase, &MakeWithHudLink<CTransitionCommand_DifficultyUp>,
            &DeclareDifficultyUp),
    ROW_OWN(CTransitionCommand_ResetToMenuDifficulty, kCommandBase,
            &MakeWithHudLink<CTransitionCommand_ResetToMenuDifficulty>, &DeclareResetToMenuDifficulty),
    ROW_OWN(CTransitionCommand_SmartBomb, kCommandBase, &MakeWithHudLink<CTransitionCommand_SmartBomb>,
            &DeclareSmartBomb),
    ROW_OWN(CTransitionCommand_FreezeMultiplier, kCommandBase, &MakeInstance<CTransitionCommand_FreezeMultiplier>,
            &DeclareNoFields),
    ROW_OWN(CTransitionCommand_ResetFreezeMultiplier, kCommandBase,
            &MakeInstance<CTransitionCommand_ResetFreezeMultiplier>, &DeclareNoFields),
    ROW_OWN(CTransitionCommand_SetHighwaySpeedMultiplier, kCommandBase,
            &MakeInstance<CTransitionCommand_SetHighwaySpeedMultiplier>, &DeclareSetHighwaySpeedMultiplier),
    ROW_OWN(CTransitionCommand_ResetHighwaySpeedMultiplier, kCommandBase,
            &MakeInstance<CTransitionCommand_ResetHighwaySpeedMultiplier>, &DeclareNoFields),
    ROW_OWN(CTransitionCommand_FillRockMeter, kCommandBase, &MakeInstance<CTransitionCommand_FillRockMeter>,
            &DeclareNoFields),
    ROW_OWN(CTransitionCommand_ApplyRockMeterDecrementModifier, kCommandBase,
            &MakeInstance<CTransitionCommand_ApplyRockMeterDecrementModifier>, &DeclareRockMeterDecrement),
    ROW_OWN(CTransitionCommand_ApplyRockMeterIncrementModifier, kCommandBase,
            &MakeInstance<CTransitionCommand_ApplyRockMeterIncrementModifier>, &DeclareRockMeterIncrement),
    ROW_OWN(CTransitionCommand_SetMultiplierMultiplier, kCommandBase,
            &MakeInstance<CTransitionCommand_SetMultiplierMultiplier>, &DeclareSetMultiplierMultiplier),
    {&CRequirementHelperBase::s_TypeInfo, "CRequirementHelperBase", &IGamehaviour_Requirement::s_TypeInfo, 1,
     &MakeNothing, &DeclareNoFields},
    ROW_OWN(CRequirement_VantaButtonHit, kRequirementBase, &MakeSubscribed<CRequirement_VantaButtonHit>,
            &DeclareNoFields),
    ROW_OWN(CRequirement_SectionHit, kRequirementBase, &MakeInstance<CRequirement_SectionHit>, &DeclareSectionHit),
    ROW_OWN(CRequirement_EnoughUsesLeft, kRequirementBase, &MakeInstance<CRequirement_EnoughUsesLeft>,
            &DeclareNoFields),
    ROW_OWN(CRequirement_TimeOut, kRequirementBase, &MakeWithHudLink<CRequirement_TimeOut>, &DeclareTimeOut),
    ROW_OWN(CRequirement_HighwayIsVisible, kRequirementBase, &MakeWithHudLink<CRequirement_HighwayIsVisible>,
            &DeclareNoFields),
    ROW_OWN(CRequirement_NoteStreak, kRequirementBase, &MakeSubscribed<CRequirement_NoteStreak>, &DeclareNoteStreak),
    ROW_OWN(CRequirement_Score, kRequirementBase, &MakeSubscribed<CRequirement_Score>, &DeclareScore),
    ROW_OWN(CRequirement_Stars, kRequirementBase, &MakeSubscribed<CRequirement_Stars>, &DeclareStars),
    ROW_OWN(CRequirement_Multiplier, kRequirementBase, &MakeSubscribed<CRequirement_Multiplier>, &DeclareMultiplier),
    ROW_OWN(CRequirement_FinishPosition, kRequirementBase, &MakeSubscribed<CRequirement_FinishPosition>,
            &DeclareFinishPosition),
    ROW_OWN(CRequirement_RivalFinishPosition, kRequirementBase, &MakeSubscribed<CRequirement_RivalFinishPosition>,
            &DeclareRivalFinishPosition),
    ROW_OWN(CRequirement_TrackPercentage, kRequirementBase, &MakeSubscribed<CRequirement_TrackPercentage>,
            &DeclareTrackPercentage),
    ROW_OWN(CRequirement_MissedNote, kRequirementBase, &MakeInstance<CRequirement_MissedNote>, &DeclareNoFields),
    ROW_OWN(CRequirement_DifficultyAbove, kRequirementBase, &MakeInstance<CRequirement_DifficultyAbove>,
            &DeclareDifficultyAbove),
    ROW_OWN(CRequirement_DifficultyBelow, kRequirementBase, &MakeInstance<CRequirement_DifficultyBelow>,
            &DeclareDifficultyBelow),
    ROW_OWN(CRequirement_Event, kRequirementBase, &MakeInstance<CRequirement_Event>, &DeclareRequirementEvent),
    ROW_OWN(CVantaPowerData, nullptr, &MakeInstance<CVantaPowerData>, &DeclareNoFields),
    ROW_OWN(CGameponentVantaPowerData, &CGameponent_Data::s_TypeInfo, &MakeVantaPowerData, &DeclareNoFields),
    ROW_OWN(CEquipableItemInitParams, &CEventDataPlayer::s_TypeInfo, &MakeInstance<CEquipableItemInitParams>,
            &DeclareNoFields),
    ROW_OWN(CGameponentVantaPower, nullptr, &MakeInstance<CGameponentVantaPower>, &DeclareGameponentStreams),
    ROW_OWN(CGameponentBoosterData, &CGameponent_Data::s_TypeInfo, &MakeInstance<CGameponentBoosterData>,
            &DeclareNoFields),
    ROW_OWN(CGameponentBoosterEventHandler, &CGameModeGameponentBase::s_TypeInfo,
            &MakeInstance<CGameponentBoosterEventHandler>, &DeclareGameponentStreams),
    ROW_OWN(CGameponentBooster, &CGameModeGameponentBase::s_TypeInfo, &MakeInstance<CGameponentBooster>,
            &DeclareGameponentStreams),
    ROW_OWN(CGameType_Base, nullptr, &MakeInstance<CGameType_Base>, &DeclareNoFields),
    ROW_OWN(CGameType_Guitar, &CGameType_Base::s_TypeInfo, &MakeInstance<CGameType_Guitar>, &DeclareNoFields),
    ROW_OWN(CGameType_QBTV, &CGameType_Guitar::s_TypeInfo, &MakeInstance<CGameType_QBTV>, &DeclareNoFields),
    ROW_OWN(CGameType_DivudErovoz, &CGameType_QBTV::s_TypeInfo, &MakeInstance<CGameType_DivudErovoz>,
            &DeclareNoFields),
    ROW_OWN(CGameType_ViredArozaz, &CGameType_Guitar::s_TypeInfo, &MakeInstance<CGameType_ViredArozaz>,
            &DeclareNoFields),
    {&IRewardCacheElement::s_TypeInfo, "IRewardCacheElement", nullptr, 1, &MakeNothing, &DeclareNoFields},
    ROW_OWN(CRewardCacheElement, &IRewardCacheElement::s_TypeInfo, &MakeInstance<CRewardCacheElement>,
            &DeclareNoFields),
    {&CPlayerRewardSystem::s_TypeInfo, "CPlayerRewardSystem", &CPlayerData::s_TypeInfo, 1, &MakeNothing,
     &DeclareNoFields},
    ROW_OWN(CSqlAssetQBTV, nullptr, &MakeInstance<CSqlAssetQBTV>, &DeclareNoFields),
};
// The number 75 is written again in RegisterRulesUnit and RulesUnit. This check stops the build
// when a row is added or removed, as a reminder to change all three places together.
static_assert(sizeof kRulesRows / sizeof kRulesRows[0] == 75, "the rules unit registers 75 classes");

// One table and one value for the whole program, given out by reference through the accessors
// below. There is no locking here, so code that uses them from several threads has to arrange its
// own.
SVantaPowerGemTable g_gemTable;
u32 g_uVantaPowerValue = 0;

// Returns true in all cases. The result exists so that the call can initialise a static variable,
// which is how the caller makes it run once.
bool RegisterRows(const SGameplayTypeRow* rows, u32 count) {
    for (u32 i = 0; i < count; ++i)
        RegisterType(*rows[i].record, rows[i].name, rows[i].parent, rows[i].flag, rows[i].factory, rows[i].declare);
    return true;
}

bool RegisterRulesUnit() {
    // A local static is initialised once, even when several threads arrive together. The start-up
    // call below and any later call from RulesUnit therefore register the rows a single time
    // between them.
    static const bool s_done = RegisterRows(kRulesRows, 75);
    return s_done;
}

// Registers the unit during static initialisation, before main runs. The variable's value is of no
// interest; initialising it is what triggers the call.
const bool s_bRulesUnitRegistered = RegisterRulesUnit();

}  // namespace

SVantaPowerGemTable& VantaPowerGemTable() { return g_gemTable; }
// Returns a reference, so callers can assign to the shared value as well as read it. It starts at
// 0.
u32& VantaPowerSharedValue() { return g_uVantaPowerValue; }
CMutex& TrackLoadingLock() {
    // Created on the first call rather than at start-up, so the lock also works for code that runs
    // during another file's static initialisation. All callers share this one mutex.
    static CMutex s_lock;
    return s_lock;
}

namespace GameplayRegistration {
// Makes sure the rows are registered before handing them out, so the caller does not depend on
// start-up order. The array is static and stays valid; count receives its length.
const SGameplayTypeRow* RulesUnit(u32& count) {
    RegisterRulesUnit();
    count = 75;
    return kRulesRows;
}
}  // namespace GameplayRegistration

// ---------------------------------------------------------------- boosters

SBoosterSlot::SBoosterSlot() : m_fLimitA(FLT_MAX), m_fLimitB(FLT_MAX) {}

// Sets the number of slots in use and leaves those that remain untouched. Going from 5 to 3 resets
// slots 3 and 4; going back to 5 resets them again, so they start with default limits of FLT_MAX.
// A count above the capacity is cut down without notice, so callers that care should read m_uCount
// afterwards.
void ResizeBoosterSlots(CBoosterSlotList& list, u32 count) {
    if (count > CBoosterSlotList::kCapacity) count = CBoosterSlotList::kCapacity;
    for (u32 i = count; i < list.m_uCount; ++i) list.m_aSlots[i] = SBoosterSlot();  // releases the handle
    for (u32 i = list.m_uCount; i < count; ++i) list.m_aSlots[i] = SBoosterSlot();
    list.m_uCount = count;
}

// Starts with all entries free. The free list holds the slot numbers in rising order and each
// entry knows its own slot, so AppendBoosterEntry hands out 0, 1, 2 and so on from a fresh list.
CBoosterEntryList::CBoosterEntryList() {
    for (u32 i = 0; i < kEntries; ++i) {
        m_auFree[i] = i;
        m_aEntries[i].m_uSlot = i;
    }
    m_uFreeCount = kEntries;
}

// Empties the data of the entries in use, then puts the whole list back to its freshly built
// state, links and free list included. The entries go first because the assignment also overwrites
// the flags that tell which are in use.
void CBoosterEntryList::Clear() {
    for (SEntry& e : m_aEntries)
        if (e.m_bInUse) e.m_data = SBoosterEntryData();
    *this = CBoosterEntryList();
}

// Follows ResizeBoosterSlots: lists that remain keep their entries, those cut off are cleared so
// they hold no content, and newly added ones start empty. A count above the capacity is reduced to
// it.
void ResizeBoosterEntryLists(CBoosterEntryLists& lists, u32 count) {
    if (count > CBoosterEntryLists::kCapacity) count = CBoosterEntryLists::kCapacity;
    for (u32 i = count; i < lists.m_uCount; ++i) lists.m_aLists[i].Clear();
    for (u32 i = lists.m_uCount; i < count; ++i) lists.m_aLists[i] = CBoosterEntryList();
    lists.m_uCount = count;
}

// Takes a free slot, links it at the tail and copies the source into it. The list is doubly linked
// by slot number, with kNone marking both ends. A full list returns false and is left unchanged.
bool AppendBoosterEntry(CBoosterEntryList& list, const SBoosterEntryData& source) {
    if (list.m_uFreeCount == 0) return false;
    // The next free slot number sits after those already taken. If kEntries were 8, a fresh list
    // would read index 0, and with 7 left it would read index 1. The count must be lowered after
    // this line, not before, or the first number would be skipped.
    const u32 slot = list.m_auFree[CBoosterEntryList::kEntries - list.m_uFreeCount];
    --list.m_uFreeCount;
    CBoosterEntryList::SEntry& e = list.m_aEntries[slot];
    e.m_bInUse = true;
    e.m_iNext = CBoosterEntryList::kNone;
    // Must be read before the tail is moved to the new slot below, otherwise the entry would name
    // itself as its predecessor.
    e.m_iPrevious = list.m_iTail;
    // In an empty list the new entry is also the head. Otherwise the old tail is made to point to
    // it, so that a walk from the head reaches it.
    if (list.m_iTail == CBoosterEntryList::kNone)
        list.m_iHead = i32(slot);
    else
        list.m_aEntries[list.m_iTail].m_iNext = i32(slot);
    list.m_iTail = i32(slot);
    ++list.m_uTaken;
    ++list.m_uInUse;
    // The source may be the data of the very slot that was taken. It is then already in place, and
    // going on would release its content below before it could be copied.
    if (&source == &e.m_data) return true;
    e.m_data.m_uValue = source.m_uValue;
    e.m_data.m_text.Assign(source.m_text.c_str());
    std::memcpy(e.m_data.m_auBlock, source.m_auBlock, sizeof e.m_data.m_auBlock);
    // Content left from an earlier use of the slot is let go first. The handle is then set to an
    // empty one, so a source without live content leaves the entry with none instead of the old
    // one.
    e.m_data.m_content.Release();
    e.m_data.m_content = ContentHandle();
    if (source.m_content.IsLive()) e.m_data.m_content = source.m_content;
    return true;
}

// Sorts items in the half-open range from first up to but not including last: quicksort for large
// ranges, insertion sort for what is left. A comparison result below 1 means the first argument
// may stand before the second. The caller's cutoff decides whether the first partition takes
// place; from then on 9 is used. Items that compare equal can change their order.
void SortWithDelegate(u32* items, const SortComparison& comparison, u32 first, u32 last, u32 cutoff) {
    // Testing last against first comes before the subtraction because both are unsigned: an
    // inverted range would otherwise wrap to a huge length.
    while (last > first && last - first > cutoff) {
        // Partition around the first item: those that go before it to its left.
        const u32 pivot = items[first];
        // The index of the last item known to belong left of the pivot. With a cutoff below 4,
        // ascending order and items 5, 2, 8, 1, the pivot is 5 and the loop leaves 5, 2, 1, 8 with
        // store at 2. The exchange after it gives 1, 2, 5, 8.
        u32 store = first;
        for (u32 i = first + 1; i < last; ++i) {
            // Items equal to the pivot go left too. A range of equal items therefore loses just
            // the pivot in each pass.
            if (comparison(items[i], pivot) < 1) {
                ++store;
                const u32 t = items[store];
                items[store] = items[i];
                items[i] = t;
            }
        }
        // Puts the pivot between the two parts, which is its final position. Neither part includes
        // it, so both are shorter than the range and the loop is bound to end.
        items[first] = items[store];
        items[store] = pivot;
        // The smaller part is sorted by the call, the larger by the loop: an
        // ordered range (every item on one side) would else nest one call per
        // item and run out of stack.
        if (store - first < last - (store + 1)) {
            // The part given to the call is never more than half the range, so the nesting grows
            // with the logarithm of the length: about 20 calls deep for a million items.
            SortWithDelegate(items, comparison, first, store, 9);
            first = store + 1;
        } else {
            SortWithDelegate(items, comparison, store + 1, last, 9);
            last = store;
        }
        cutoff = 9;
    }
    // Finishes a range of at most cutoff items. An empty or single-item range falls through
    // without a comparison.
    for (u32 i = first + 1; i < last; ++i) {
        const u32 v = items[i];
        u32 j = i;
        // Shifts larger items right until the place for v is found. The bound is tested first, so
        // nothing before the range is read. Both orders are compared: v moves past a neighbour
        // that must come after it, but equal items, which give 0 both ways, stay where they are.
        // With 3, 1, 2 the passes give 1, 3, 2 and then 1, 2, 3.
        while (j > first && comparison(v, items[j - 1]) < 1 && comparison(items[j - 1], v) >= 1) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = v;
    }
}
