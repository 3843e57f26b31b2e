// Registration of the payload classes, in the order the payload module
// registers them, with the declarations of those that have attributes; the
// index of payload classes and the events that carry each.
#include "game/payload/payload_index.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/payload/payload_cast.h"
#include "video/video_transition.h"

#include <type_traits>

namespace {

// Registers one payload class: RegisterType ties the name, parent and field declarations to the
// record, then the copy function is attached. MakeInstance<T> and CopyInstance<T> are instantiated
// for the class being registered, so a class they cannot be compiled for stops the build at its
// registration line. The pointer from RegisterType is passed back so that the macro below has a
// value to initialise its static with.
template <class T>
CTypeInfo* RegisterPayload(CTypeInfo& record, const char* name, const CTypeInfo* parent, DeclareFieldsFn declare) {
    // The maker is the real MakeInstance<T>, unlike the abstract option bases, which register with
    // MakeNothing. A class that is registered here must therefore be one that can be constructed;
    // an abstract one belongs with ENGINE_REGISTER_TYPE.
    CTypeInfo* r = RegisterType(record, name, parent, 0, &MakeInstance<T>, declare);
    // RegisterType takes a maker but no copier, so copying is a second step, made on the record it
    // returned. Leaving it out would still compile and register the class, but its record would
    // never receive CopyInstance<T>.
    r->SetCopyFunction(&CopyInstance<T>);
    return r;
}

// Turns the parent class named in a registration into the record pointer that RegisterType
// expects. IObject stands for "no parent": CEventDataTrack, registered under IObject, gets null,
// while CEventDataGuitarPlayer gets the address of CEventDataPlayer's record. Only an address is
// taken, so nothing is read from the parent's record here.
template <class Parent>
const CTypeInfo* ParentRecord() {
    // The branch not chosen is discarded at compile time, so IObject does not need a static record
    // of its own. With a plain if, both branches would have to compile for IObject too.
    if constexpr (std::is_same_v<Parent, IObject>)
        return nullptr;
    else
        return &Parent::s_TypeInfo;
}

// A declaration function lists the attributes of one class. The member is given as a pointer to
// member, so renaming or removing it breaks the build, but the quoted attribute name is
// independent text: m_bCacheEmpty could be renamed without "cacheEmpty" following, and nothing
// would report the difference.
void DeclareRewardCache(FieldList& list) {
    using C = CTelemetryEvent_RewardCache;
    Attributes::Declare<C>(list, "cacheEmpty", &C::m_bCacheEmpty);
    Attributes::Declare<C>(list, "description", &C::m_szDescription);
}

void DeclareFileDownloads(FieldList& list) {
    using C = CTelemetryEvent_FileDownloads;
    // The attribute has the same name as one of the reward cache's, yet the two do not clash: both
    // classes are registered directly under IObject, and each has its own list.
    Attributes::Declare<C>(list, "description", &C::m_szDescription);
}

void DeclareChannelChangeReason(FieldList& list) {
    using C = CEventDataChannelChangeReason;
    // Declared with Enum rather than Declare so that the field is tied to its name table: value 7
    // goes by the text "Debug key press". A new reason needs a constant in EChannelChangeReason
    // and a row in the table in payload_enums.cpp, with the same number in both.
    Attributes::Enum<C>(list, "ChannelChangeReason", &C::m_eChannelChangeReason, PayloadEnums::kChannelChangeReason);
}

// Also the declaration of CEventDataRivalsUIStatsReady.
void DeclareRivalsPlayer(FieldList& list) {
    using C = CEventDataRivalsPlayer;
    // The member belongs to CEventDataRivalsPlayer, and CEventDataRivalsUIStatsReady can share
    // this function because its registration asserts that it derives from that class.
    // CEventDataZeruzevuraPlayer derives from it as well but is registered with DeclareNoFields,
    // so a field added here is passed explicitly for the first two classes and not for the third.
    Attributes::Declare<C>(list, "rivalID", &C::m_uRivalID);
}

void DeclareRivalsEnabled(FieldList& list) {
    using C = CEventDataRivalsEnabled;
    // The flag alone is listed because the owner of the option is already declared by the parent:
    // option_payloads.cpp gives COptionsEventData the attribute "OnlinePlayerID". Repeating it
    // here would describe the same member twice.
    Attributes::Declare<C>(list, "pairing", &C::m_bPairing);
}

}  // namespace

// Defines the class's static record and registers it while the program's statics are initialised.
// The record is defined before the pointer, and statics of one source file initialise in the order
// written, so the record exists when RegisterPayload fills it. The registered name is the spelling
// of the class, so renaming a class also changes its registered name and name hash. Using the
// macro twice for one class does not compile, since both the record and the pointer would be
// defined again. The last line has no semicolon; the use supplies it.
#define ENGINE_REGISTER_PAYLOAD(Class, Parent, Declare)                                         \
    static_assert(std::is_base_of_v<Parent, Class>, #Class " derives from its registered parent"); \
    CTypeInfo Class::s_TypeInfo;                                                                 \
    static CTypeInfo* const s_register_##Class = RegisterPayload<Class>(                         \
        Class::s_TypeInfo, #Class, ParentRecord<Parent>(), Declare)

// From here on the order of the lines is the order of registration. Wherever a parent is
// registered in this file, its line comes before those of its children, and a new class should
// keep to that. The parent argument is checked to be a base of the class, but the check also
// accepts a more distant base: naming CEventDataPlayer for a class that really derives from
// CEventDataGuitarPlayer would compile and record the wrong chain.
ENGINE_REGISTER_PAYLOAD(CTelemetryEvent_RewardCache, IObject, &DeclareRewardCache);
ENGINE_REGISTER_PAYLOAD(CTelemetryEvent_FileDownloads, IObject, &DeclareFileDownloads);
// The root of the player payloads. Because PayloadAs accepts derived classes, a handler that asks
// for CEventDataPlayer can read any payload registered below it, directly or through
// CEventDataGuitarPlayer. The class is also posted as it is: the event table lists it for
// twenty-four events, from EVENT_AWARDED_HOT_START to EVENT_TRACK_SOLOSECTION_WARNING_DISABLED.
ENGINE_REGISTER_PAYLOAD(CEventDataPlayer, IObject, &DeclareNoFields);
// The event table has no row for this class. The events EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED
// and EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED are listed with plain CEventDataPlayer, so a
// handler of those two that asks PayloadAs for the toggle class gets null.
ENGINE_REGISTER_PAYLOAD(CEventDataPlayerDynamicDifficultyToggle, CEventDataPlayer, &DeclareNoFields);
// Serves both EVENT_GAMEPLAY_HAS_PAUSED and EVENT_GAMEPLAY_HAS_UNPAUSED, so the class of the
// payload does not tell the two apart; a handler has to look at the event.
ENGINE_REGISTER_PAYLOAD(CEventDataGameplayHasPaused, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataPopupMessageRequested, CEventDataPlayer, &DeclareNoFields);
// Shared by the decreased, increased and reset multiplier events. A change to this class reaches
// the handlers of all three.
ENGINE_REGISTER_PAYLOAD(CEventDataMultiplierChange, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataRulesetChanged, CEventDataPlayer, &DeclareNoFields);
// Registered under CEventDataPlayer although its event, EVENT_GUITAR_MODIFIER_CHANGED, sits among
// the guitar events by name. Asking PayloadAs for CEventDataGuitarPlayer in its handler gives
// null.
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarModifierChanged, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSetActivationTime, CEventDataPlayer, &DeclareNoFields);
// Stands outside the player family: its registered parent is IObject, so a handler of
// EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED cannot read it as a CEventDataPlayer.
ENGINE_REGISTER_PAYLOAD(CEventDataDynamicDifficulty, IObject, &DeclareNoFields);
// The second level of the player family and the registered parent of sixteen classes, some of them
// much further down. A payload such as CEventDataGuitarPlayerHitBatch can be read as itself, as
// CEventDataGuitarPlayer or as CEventDataPlayer. A handler that needs nothing beyond the base
// should ask for the base, since it then keeps working when an event moves to a more derived
// class.
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayer, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerWithModifier, CEventDataGuitarPlayer, &DeclareNoFields);
// Indexed in the play group but without a row in the event table, so ClassOfEvent never answers
// with it. The same holds for CEventDataGuitarPlayerCheckpointSection below.
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerPerformance, CEventDataGuitarPlayer, &DeclareNoFields);
// Carried by the two streak dropped events. EVENT_GUITAR_STREAK_CHANGED and
// EVENT_GUITAR_STREAK_REACHED are listed with plain CEventDataGuitarPlayer, so one handler for all
// four streak events must be ready for null when it asks for the streak class.
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerStreak, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerHitBatch, CEventDataGuitarPlayer, &DeclareNoFields);
// Both EVENT_SOLO_ENABLED and EVENT_SOLO_DISABLED use this class, while the change of percentage
// has a class of its own on the next line. Neither can be read as the other, because they are
// siblings under CEventDataGuitarPlayer.
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerSoloSection, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerSoloPercentage, CEventDataGuitarPlayer, &DeclareNoFields);
// One class for six vanta power events: activated, deactivated, enabled, disabled, ready and
// unready. The countdown and rock meter fill events are listed with plain CEventDataGuitarPlayer
// instead, so the EVENT_VANTAPOWER prefix does not settle which class arrives.
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerVantaPower, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerCheckpointSection, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerHighwayVisibility, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerHighwayViewData, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarPlayerSetVantaPowerActivateGems, CEventDataGuitarPlayer, &DeclareNoFields);
// Parent of the class on the next line, which makes the longest chain among these registrations:
// view loaded, custom guitar, guitar player, player. A handler of the equipped, requested and view
// loaded events can read all three payloads as CEventDataCustomGuitar.
ENGINE_REGISTER_PAYLOAD(CEventDataCustomGuitar, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataCustomGuitarViewLoaded, CEventDataCustomGuitar, &DeclareNoFields);
// Back to CEventDataPlayer as the parent: this class knows nothing of the guitar level. It has an
// index row but no event row.
ENGINE_REGISTER_PAYLOAD(CEventDataTouchRegionPosition, CEventDataPlayer, &DeclareNoFields);
// The touch pause request and its completion are roots, not player payloads, and each has an event
// of its own. PayloadAs<CEventDataPlayer> on either gives null.
ENGINE_REGISTER_PAYLOAD(CEventDataTouchPauseRequest, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataTouchPauseComplete, IObject, &DeclareNoFields);
// Carries EVENT_GUITAR_GOOD_TOUCH and EVENT_GUITAR_BAD_TOUCH, yet derives from CEventDataPlayer
// and is not registered under CEventDataGuitarPlayer. The matching strum events carry
// CEventDataGuitarPlayer, so code that treats touches and strums alike can rely only on the common
// base, CEventDataPlayer.
ENGINE_REGISTER_PAYLOAD(CEventDataPlayerTouchInput, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataHUDVantaPowerTouchable, IObject, &DeclareNoFields);
// Used both when a render slot is assigned and when it is unassigned, so the event and not the
// class says which happened.
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarRoleRenderSlotMap, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGamehaviourDefinitionReceived, IObject, &DeclareNoFields);
// Carried by two events at opposite ends of an archive's life:
// EVENT_VANTA_POWER_FAR_ARCHIVE_DOWNLOADED and EVENT_VANTA_POWER_FAR_ARCHIVE_STARTED_UNLOADING.
ENGINE_REGISTER_PAYLOAD(CEventDataVantaPowerFar, IObject, &DeclareNoFields);
// This is the class listed for EVENT_FAR_FILE_NOT_DOWNLOADED, even though that event's name does
// not mention vanta power. CEventDataFarDownloadFailed, registered further down, is a separate
// root and has no event row.
ENGINE_REGISTER_PAYLOAD(CEventDataVantaPowerFarDownloadFailed, IObject, &DeclareNoFields);
// Posted with both section marker events, the ordinary one and the one for the end of the track.
ENGINE_REGISTER_PAYLOAD(CEventDataSectionMarker, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataPostMarkupLoaded, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataTrackAssetError, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSetlistSelected, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataTrackSelected, IObject, &DeclareNoFields);
// Carried by the two favourites events, added and removed. CEventDataTrackSelected above is not
// related to it by registration, so the two cannot stand in for each other.
ENGINE_REGISTER_PAYLOAD(CEventDataTrack, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSongBegin, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSongEndAchievementData, IObject, &DeclareNoFields);
// Shared by five events: a set list assigned, started, finished or destroyed, and
// EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED. The last one is easy to miss when this class changes,
// because its name does not speak of a set list.
ENGINE_REGISTER_PAYLOAD(CEventDataSetlistInfo, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSetlistTrackAdded, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataHighwayScrollSpeedOverridePercentage, IObject, &DeclareNoFields);
// Carried by ten loading, unloading and started events of the front end and the game modes, which
// makes it one of the widest used payloads outside the player family.
ENGINE_REGISTER_PAYLOAD(CEventDataGameMode, IObject, &DeclareNoFields);
// The on-demand load and unload events are listed with the parent, CEventDataGameMode, and no
// event row names this class. A handler of those events should ask for the parent; asking for this
// class succeeds only if the posted object really is one.
ENGINE_REGISTER_PAYLOAD(CEventDataGameModeOnDemand, CEventDataGameMode, &DeclareNoFields);
// Not a child of CEventDataGameMode despite the similar name. EVENT_GAMEMODE_QB_STARTED carries
// this class, whereas EVENT_GAMEMODE_QBTV_STARTED and EVENT_GAMEMODE_VIREDAROZAZ_STARTED carry
// CEventDataGameMode, so a common handler for the started events needs two casts.
ENGINE_REGISTER_PAYLOAD(CEventDataGameModeStarted, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGameModeRestart, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataTrackSync, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataBankUpdated, IObject, &DeclareNoFields);
// A root, unlike the two inventory item payloads on the next lines, which are player payloads.
// Only those two can be read as CEventDataPlayer.
ENGINE_REGISTER_PAYLOAD(CEventDataInventoryUpdated, IObject, &DeclareNoFields);
// Two events carry this class, EVENT_INVENTORY_ITEM_ENABLED and EVENT_EQUIPMENT_CHANGED. A handler
// that listens to both has to tell them apart by the event.
ENGINE_REGISTER_PAYLOAD(CEventDataInventoryItemEnabled, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataInventoryItemAcquired, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSpinnerShow, IObject, &DeclareNoFields);
// Neither this class nor CErrorData on the next line appears in the event table; both are in the
// front-end group of the index. The spinner's payload above does have an event,
// EVENT_SPINNER_SHOW_REQUESTED.
ENGINE_REGISTER_PAYLOAD(CEventDataWarningShow, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CErrorData, IObject, &DeclareNoFields);
// Carried by three events, for the session, its context and its data being set.
ENGINE_REGISTER_PAYLOAD(CEventDataSession, IObject, &DeclareNoFields);
// The scheduled payloads that follow are all separate roots. There is no common scheduled base to
// cast to, so a handler that serves, say, both start and stop needs a cast for each class.
ENGINE_REGISTER_PAYLOAD(CEventScheduledReset, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventScheduledAssetChannelChanged, IObject, &DeclareNoFields);
// The two requested classes, this one and the one for tracks, have index rows but no event rows.
// The loaded, start, stop and unloaded classes after them each pair with one event of matching
// name.
ENGINE_REGISTER_PAYLOAD(CEventScheduledAssetRequested, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventScheduledTrackRequested, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventScheduledAssetLoaded, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventScheduledAssetStart, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventScheduledAssetStop, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventScheduledAssetUnloaded, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventProgrammeRequested, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataOnStartTimeRequestComplete, IObject, &DeclareNoFields);
// Registered ahead of the asset and service variants because it is their parent. None of the three
// has an event row; a handler that accepts the base accepts both variants.
ENGINE_REGISTER_PAYLOAD(CEventDataMonkeyControlOnOff, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataMonkeyControlAssetOnOff, CEventDataMonkeyControlOnOff, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataMonkeyControlServiceOnOff, CEventDataMonkeyControlOnOff, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSetSimulatedError, IObject, &DeclareNoFields);
// Not the payload of EVENT_AWARD_COMPLETED. That event carries CEventDataAwardCompleted, which is
// registered under CEventDataGuitarPlayer and indexed in the play group, while this class is a
// direct child of CEventDataPlayer in the front-end group. The two share nothing below
// CEventDataPlayer.
ENGINE_REGISTER_PAYLOAD(CEventDataAward, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataLeveledUp, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSongUnlocked, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataAudioFileMarker, IObject, &DeclareNoFields);
// Serves both the started and the stopped preview events.
ENGINE_REGISTER_PAYLOAD(CEventDataTrackPreviewStartedStopped, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataCrowdArchiveLoaded, IObject, &DeclareNoFields);
// The commanded and the immediate transition events carry this same class, so whether a transition
// is immediate can be told from the event.
ENGINE_REGISTER_PAYLOAD(CEventDataVideoTransition, IObject, &DeclareNoFields);
// Besides its event, EVENT_UI_CHANGE_TRANSITION_BLUR_STATE, this payload has a second reader: the
// function just below unpacks it for the video code. A change to its state or value member has to
// be followed there.
ENGINE_REGISTER_PAYLOAD(CEventDataVideoTransitionChangeBlurState, IObject, &DeclareNoFields);
namespace {
// The video transitions read the blur from this payload too.
bool ReadVideoBlur(u32 kind, uptr value, SVideoBlurRequest& out) {
    // The cast does all the checking: the argument must be one of the two payload kinds, not null,
    // and of the blur class or a class derived from it.
    const auto* p = PayloadAs<CEventDataVideoTransitionChangeBlurState>(kind, value);
    // On a mismatch the caller's request is left as it was, so the result has to be tested before
    // the request is used.
    if (!p) return false;
    // The state is reduced to on or off: 0 is off, and 1, 2 or any other value is on.
    out.blurOn = p->m_uState != 0;
    out.value = i32(p->m_uValue);
    return true;
}
// The static exists for its initialiser. The comma operator first hands over the reader and then
// yields true as the value to store. It runs during static initialisation, after the registrations
// above it in this file, so the blur class has been registered by the time the reader is set.
const bool s_videoBlurReader = (VideoBlurEvent::SetReader(&ReadVideoBlur), true);
}  // namespace
// The payload of ERROR_ONLINE, the one row of the event table whose name does not begin with
// EVENT_. A lookup has to use the name exactly as listed.
ENGINE_REGISTER_PAYLOAD(CEventDataOnlineError, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataAsyncArchiveLoadStarted, IObject, &DeclareNoFields);
// The parent is CEventDataGuitarPlayer, so a handler of EVENT_AWARD_COMPLETED can also read the
// payload at the guitar or the player level.
ENGINE_REGISTER_PAYLOAD(CEventDataAwardCompleted, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventUIDynamicContentButtonPressed, IObject, &DeclareNoFields);
// Registering and unregistering a button use two unrelated classes here, where many other opposite
// events share one. The legend's activated and deactivated payloads below are split in the same
// way.
ENGINE_REGISTER_PAYLOAD(CEventUIDynamicContentRegisterButton, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventUIDynamicContentUnregisterButton, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventUIOnboardingInputRequested, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventUILegendActivated, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventUILegendDeactivated, IObject, &DeclareNoFields);
// Registered but not listed in the index below, so code that walks the index does not meet it.
// CEventDataRivalsEnabled is the other class for which this is true.
ENGINE_REGISTER_PAYLOAD(CMenuBreadcrumbEventData, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventUIHeaderActivated, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventLocalTotemPlayerInfoChanged, IObject, &DeclareNoFields);
// Carried by both the increased and the decreased rank events, and part of the guitar player
// family. The totem payload on the line before is a root and cannot be read as a player payload.
ENGINE_REGISTER_PAYLOAD(CEventDataTotemRankChanged, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataTimeOffset, IObject, &DeclareNoFields);
// One of the few registrations with fields to declare. EVENT_QBTV_CHANNEL_CHANGE is listed with
// CEventDataChannelChange, not with this class, which has no event row.
ENGINE_REGISTER_PAYLOAD(CEventDataChannelChangeReason, IObject, &DeclareChannelChangeReason);
// Common parent of the purchase, consume and currency responses. The event table has rows for the
// purchase and consume classes only. A handler for both can ask for this class to reach what they
// have in common.
ENGINE_REGISTER_PAYLOAD(CEventDataMarketplaceResponse, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataMarketplacePurchaseResponse, CEventDataMarketplaceResponse, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataMarketplaceConsumeResponse, CEventDataMarketplaceResponse, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataMarketplaceCurrencyResponse, CEventDataMarketplaceResponse, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventData_InventoryPageReceived, IObject, &DeclareNoFields);
// The coupons have a class of their own, unrelated to the inventory page by registration.
// EVENT_INVENTORY_PAGE_RECEIVED is listed with the inventory page alone.
ENGINE_REGISTER_PAYLOAD(CEventData_InventoryCouponsPageReceived, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataOnboardingEntered, IObject, &DeclareNoFields);
// Reports both a completed and a failed vanta section; the event tells which. Although it is
// registered this late, its index row stands with the other guitar player payloads in the play
// group.
ENGINE_REGISTER_PAYLOAD(CEventDataVantaPowerSectionData, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataRivalsRound, IObject, &DeclareNoFields);
// Must stay ahead of its two children, the one two lines down and CEventDataRivalsUIStatsReady
// much later. It carries EVENT_RIVALS_PAIRED and the joined and left events, but not
// EVENT_RIVALS_PLAYER_ACTIVATED, which is listed with CEventDataPlayer.
ENGINE_REGISTER_PAYLOAD(CEventDataRivalsPlayer, IObject, &DeclareRivalsPlayer);
// The one class here whose parent is registered in another source file, option_payloads.cpp. The
// order in which two source files initialise their statics is not fixed by the language, but
// taking the address of the parent's record is valid either way. As an option, its kind is the
// hash of its registered class name, so renaming the class changes the kind that GetKind answers.
ENGINE_REGISTER_PAYLOAD(CEventDataRivalsEnabled, COptionsEventData, &DeclareRivalsEnabled);
// Its event, EVENT_RIVALS_ZERUZEVURA_JOINED, can be handled as a CEventDataRivalsPlayer as well,
// which lets one handler serve all the joined events.
ENGINE_REGISTER_PAYLOAD(CEventDataZeruzevuraPlayer, CEventDataRivalsPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataRemotePlayerEvent, IObject, &DeclareNoFields);
// The update is what EVENT_RIVALS_INCOMING_PLAYER_UPDATE carries. Its parent on the line before
// has no event row and serves as the common base.
ENGINE_REGISTER_PAYLOAD(CEventDataRemotePlayerUpdateData, CEventDataRemotePlayerEvent, &DeclareNoFields);
// Drop-in and drop-out each have an event but share this payload, so the class alone does not say
// which of the two settings is meant.
ENGINE_REGISTER_PAYLOAD(CEventDataSetDropInDropOutEnabled, CEventDataPlayer, &DeclareNoFields);
// The parent of the intro, visibility and fade payloads below, which have an event each. The
// parent itself is not listed for any event, so it is of use mainly as the type to ask for when a
// handler treats the three alike.
ENGINE_REGISTER_PAYLOAD(CEventDataOnboardingHUDFeature, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataOnboardingHUDFeatureIntroEntered, CEventDataOnboardingHUDFeature, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataOnboardingHUDFeatureSetVisible, CEventDataOnboardingHUDFeature, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataOnboardingHUDFeatureFade, CEventDataOnboardingHUDFeature, &DeclareNoFields);
// Carries the outro event as well as the intro event, in spite of its name:
// EVENT_ONBOARDING_MENU_OPTION_OUTRO_ENTERED is listed with it too.
ENGINE_REGISTER_PAYLOAD(CEventDataOnboardingMenuOptionIntroEntered, CEventDataPlayer, &DeclareNoFields);
// EVENT_ONBOARDING_ENABLE_MENU_OPTIONS is listed with this class next to the disable event, so
// receiving it does not by itself mean that options are to be disabled. The lock request has its
// own class on the next line and a single event.
ENGINE_REGISTER_PAYLOAD(CEventDataUIOnboardingDisableOptionsRequested, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataUIOnboardingLockOptionsRequested, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CRealTimeSampleBase, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataMultiplayerRoundReset, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataMultiplayerEnable, IObject, &DeclareNoFields);
// The two pre-cache payloads, for tracks and for the front end, are separate roots without event
// rows.
ENGINE_REGISTER_PAYLOAD(CEventDataPreCacheTrackFilePaths, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataPreCacheUiFilePaths, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataRivalsResultsReady, IObject, &DeclareNoFields);
// Passes the parent's declaration function where the other derived payloads here pass
// DeclareNoFields. If it ever gains a field of its own to declare, it needs a separate function,
// because adding the field to DeclareRivalsPlayer would tie the parent to a member it does not
// have.
ENGINE_REGISTER_PAYLOAD(CEventDataRivalsUIStatsReady, CEventDataRivalsPlayer, &DeclareRivalsPlayer);
ENGINE_REGISTER_PAYLOAD(CEventDataPlayCreditsRequested, IObject, &DeclareNoFields);
// This class and the failure on the next line are in the session group and have no event rows. The
// archive events of the table use the vanta power versions, which are unrelated to these by
// registration.
ENGINE_REGISTER_PAYLOAD(CEventDataFar, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataFarDownloadFailed, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataPlayActCompleted, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataFEVideo, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataGuitarHUDPresenceTimesCalculated, IObject, &DeclareNoFields);
// Base of the three participant payloads that follow. Of the four classes only the requested one
// has a row in the event table.
ENGINE_REGISTER_PAYLOAD(CEventDataCustomisationParticipantBase, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataCustomisationParticipantAssetIDReady, CEventDataCustomisationParticipantBase, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataCustomisationParticipantRemoved, CEventDataCustomisationParticipantBase, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataCustomisationParticipantRequested, CEventDataCustomisationParticipantBase, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataScheduleForecast, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataUIDynamicContentMovieLoaded, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataBlockTrackChanges, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataUserStorageDelay, IObject, &DeclareNoFields);
// The change and its completion are two unrelated roots with an event each, so the handler of one
// cannot read the payload of the other.
ENGINE_REGISTER_PAYLOAD(CEventDataChannelChange, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataChannelChangeCompleted, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSmartBomb, CEventDataPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataCRM, IObject, &DeclareNoFields);
// A guitar player payload although its neighbours here are roots. The order of these lines says
// nothing about family; the second macro argument does.
ENGINE_REGISTER_PAYLOAD(CEventDataBlockVantaPowerActivation, CEventDataGuitarPlayer, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataQEXSignIn, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataABTestGroup, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventData_RoyaltyMode, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventData_PlayPassAuditLogReceived, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataAutoBoosterEnabled, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventData_AuditLogFailure, IObject, &DeclareNoFields);
// The reward pack and the reward pack item results are separate classes with separate events, so a
// handler for both needs a cast for each.
ENGINE_REGISTER_PAYLOAD(CEventDataRewardPackResult, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataRewardPackItemResult, IObject, &DeclareNoFields);
// One class for four events: entering and leaving the appear window, for the guitar and for the
// vocal display. Both the side and the direction have to be taken from the event or the payload's
// content, not from its class.
ENGINE_REGISTER_PAYLOAD(CEventDataHUDAppear, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataTelemetryGameSessionStarted, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventDataSongGoalAchieved, IObject, &DeclareNoFields);
// A root, so its handler cannot read it as a rivals player or a guitar player payload, whatever
// its name suggests.
ENGINE_REGISTER_PAYLOAD(CEventDataZeruzevuraRivalVantaPowerUpdated, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventAchievementProgressUpdated, IObject, &DeclareNoFields);
ENGINE_REGISTER_PAYLOAD(CEventGameProgressUpdated, IObject, &DeclareNoFields);
// Registered last, though the index lists it right after CEventDataSongBegin. The two orders are
// independent: only the order of the registration lines matters for parents and children.
ENGINE_REGISTER_PAYLOAD(CEventDataSongEnd, IObject, &DeclareNoFields);

namespace {

// The index is kept by hand; registering a class does not add a row. The third column is a plain
// number that must match EGroup: 0 for play, 1 for session, 2 for the front end. Rows are kept
// together by group, 43, then 46, then 67. The name is typed separately from the record, so both
// have to be changed when a class is renamed. The rows hold addresses, so the table can be read
// before the registrations have run, but the records it points to are filled only by them.
const PayloadIndex::SEntry kEntries[] = {
    {"CEventDataPlayer", &CEventDataPlayer::s_TypeInfo, 0},
    {"CEventDataPlayerDynamicDifficultyToggle", &CEventDataPlayerDynamicDifficultyToggle::s_TypeInfo, 0},
    {"CEventDataGameplayHasPaused", &CEventDataGameplayHasPaused::s_TypeInfo, 0},
    {"CEventDataPopupMessageRequested", &CEventDataPopupMessageRequested::s_TypeInfo, 0},
    {"CEventDataMultiplierChange", &CEventDataMultiplierChange::s_TypeInfo, 0},
    {"CEventDataRulesetChanged", &CEventDataRulesetChanged::s_TypeInfo, 0},
    {"CEventDataGuitarModifierChanged", &CEventDataGuitarModifierChanged::s_TypeInfo, 0},
    {"CEventDataSetActivationTime", &CEventDataSetActivationTime::s_TypeInfo, 0},
    {"CEventDataDynamicDifficulty", &CEventDataDynamicDifficulty::s_TypeInfo, 0},
    {"CEventDataGuitarPlayer", &CEventDataGuitarPlayer::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerWithModifier", &CEventDataGuitarPlayerWithModifier::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerPerformance", &CEventDataGuitarPlayerPerformance::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerStreak", &CEventDataGuitarPlayerStreak::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerHitBatch", &CEventDataGuitarPlayerHitBatch::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerSoloSection", &CEventDataGuitarPlayerSoloSection::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerSoloPercentage", &CEventDataGuitarPlayerSoloPercentage::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerVantaPower", &CEventDataGuitarPlayerVantaPower::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerCheckpointSection", &CEventDataGuitarPlayerCheckpointSection::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerHighwayVisibility", &CEventDataGuitarPlayerHighwayVisibility::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerHighwayViewData", &CEventDataGuitarPlayerHighwayViewData::s_TypeInfo, 0},
    {"CEventDataGuitarPlayerSetVantaPowerActivateGems", &CEventDataGuitarPlayerSetVantaPowerActivateGems::s_TypeInfo, 0},
    {"CEventDataCustomGuitar", &CEventDataCustomGuitar::s_TypeInfo, 0},
    {"CEventDataCustomGuitarViewLoaded", &CEventDataCustomGuitarViewLoaded::s_TypeInfo, 0},
    {"CEventDataVantaPowerSectionData", &CEventDataVantaPowerSectionData::s_TypeInfo, 0},
    {"CEventDataBlockVantaPowerActivation", &CEventDataBlockVantaPowerActivation::s_TypeInfo, 0},
    {"CEventDataAwardCompleted", &CEventDataAwardCompleted::s_TypeInfo, 0},
    {"CEventDataTotemRankChanged", &CEventDataTotemRankChanged::s_TypeInfo, 0},
    {"CEventDataTouchRegionPosition", &CEventDataTouchRegionPosition::s_TypeInfo, 0},
    {"CEventDataTouchPauseRequest", &CEventDataTouchPauseRequest::s_TypeInfo, 0},
    {"CEventDataTouchPauseComplete", &CEventDataTouchPauseComplete::s_TypeInfo, 0},
    {"CEventDataPlayerTouchInput", &CEventDataPlayerTouchInput::s_TypeInfo, 0},
    {"CEventDataHUDVantaPowerTouchable", &CEventDataHUDVantaPowerTouchable::s_TypeInfo, 0},
    {"CEventDataGuitarRoleRenderSlotMap", &CEventDataGuitarRoleRenderSlotMap::s_TypeInfo, 0},
    {"CEventDataGamehaviourDefinitionReceived", &CEventDataGamehaviourDefinitionReceived::s_TypeInfo, 0},
    {"CEventDataVantaPowerFar", &CEventDataVantaPowerFar::s_TypeInfo, 0},
    {"CEventDataVantaPowerFarDownloadFailed", &CEventDataVantaPowerFarDownloadFailed::s_TypeInfo, 0},
    {"CEventDataHighwayScrollSpeedOverridePercentage", &CEventDataHighwayScrollSpeedOverridePercentage::s_TypeInfo, 0},
    {"CEventDataHUDAppear", &CEventDataHUDAppear::s_TypeInfo, 0},
    {"CEventDataGuitarHUDPresenceTimesCalculated", &CEventDataGuitarHUDPresenceTimesCalculated::s_TypeInfo, 0},
    {"CEventDataSetDropInDropOutEnabled", &CEventDataSetDropInDropOutEnabled::s_TypeInfo, 0},
    {"CEventDataSmartBomb", &CEventDataSmartBomb::s_TypeInfo, 0},
    {"CEventDataAutoBoosterEnabled", &CEventDataAutoBoosterEnabled::s_TypeInfo, 0},
    {"CEventDataZeruzevuraRivalVantaPowerUpdated", &CEventDataZeruzevuraRivalVantaPowerUpdated::s_TypeInfo, 0},
    {"CEventDataSectionMarker", &CEventDataSectionMarker::s_TypeInfo, 1},
    {"CEventDataPostMarkupLoaded", &CEventDataPostMarkupLoaded::s_TypeInfo, 1},
    {"CEventDataTrackAssetError", &CEventDataTrackAssetError::s_TypeInfo, 1},
    {"CEventDataSetlistSelected", &CEventDataSetlistSelected::s_TypeInfo, 1},
    {"CEventDataTrackSelected", &CEventDataTrackSelected::s_TypeInfo, 1},
    {"CEventDataTrack", &CEventDataTrack::s_TypeInfo, 1},
    {"CEventDataSongBegin", &CEventDataSongBegin::s_TypeInfo, 1},
    {"CEventDataSongEnd", &CEventDataSongEnd::s_TypeInfo, 1},
    {"CEventDataSongEndAchievementData", &CEventDataSongEndAchievementData::s_TypeInfo, 1},
    {"CEventDataSetlistInfo", &CEventDataSetlistInfo::s_TypeInfo, 1},
    {"CEventDataSetlistTrackAdded", &CEventDataSetlistTrackAdded::s_TypeInfo, 1},
    {"CEventDataGameMode", &CEventDataGameMode::s_TypeInfo, 1},
    {"CEventDataGameModeOnDemand", &CEventDataGameModeOnDemand::s_TypeInfo, 1},
    {"CEventDataGameModeStarted", &CEventDataGameModeStarted::s_TypeInfo, 1},
    {"CEventDataGameModeRestart", &CEventDataGameModeRestart::s_TypeInfo, 1},
    {"CEventDataTrackSync", &CEventDataTrackSync::s_TypeInfo, 1},
    {"CEventScheduledReset", &CEventScheduledReset::s_TypeInfo, 1},
    {"CEventScheduledAssetChannelChanged", &CEventScheduledAssetChannelChanged::s_TypeInfo, 1},
    {"CEventScheduledAssetRequested", &CEventScheduledAssetRequested::s_TypeInfo, 1},
    {"CEventScheduledTrackRequested", &CEventScheduledTrackRequested::s_TypeInfo, 1},
    {"CEventScheduledAssetLoaded", &CEventScheduledAssetLoaded::s_TypeInfo, 1},
    {"CEventScheduledAssetStart", &CEventScheduledAssetStart::s_TypeInfo, 1},
    {"CEventScheduledAssetStop", &CEventScheduledAssetStop::s_TypeInfo, 1},
    {"CEventScheduledAssetUnloaded", &CEventScheduledAssetUnloaded::s_TypeInfo, 1},
    {"CEventProgrammeRequested", &CEventProgrammeRequested::s_TypeInfo, 1},
    {"CEventDataOnStartTimeRequestComplete", &CEventDataOnStartTimeRequestComplete::s_TypeInfo, 1},
    {"CEventDataScheduleForecast", &CEventDataScheduleForecast::s_TypeInfo, 1},
    {"CEventDataBlockTrackChanges", &CEventDataBlockTrackChanges::s_TypeInfo, 1},
    {"CEventDataChannelChange", &CEventDataChannelChange::s_TypeInfo, 1},
    {"CEventDataChannelChangeCompleted", &CEventDataChannelChangeCompleted::s_TypeInfo, 1},
    {"CEventDataChannelChangeReason", &CEventDataChannelChangeReason::s_TypeInfo, 1},
    {"CEventDataTimeOffset", &CEventDataTimeOffset::s_TypeInfo, 1},
    {"CEventDataAudioFileMarker", &CEventDataAudioFileMarker::s_TypeInfo, 1},
    {"CEventDataTrackPreviewStartedStopped", &CEventDataTrackPreviewStartedStopped::s_TypeInfo, 1},
    {"CEventDataCrowdArchiveLoaded", &CEventDataCrowdArchiveLoaded::s_TypeInfo, 1},
    {"CEventDataVideoTransition", &CEventDataVideoTransition::s_TypeInfo, 1},
    {"CEventDataVideoTransitionChangeBlurState", &CEventDataVideoTransitionChangeBlurState::s_TypeInfo, 1},
    {"CEventDataPreCacheTrackFilePaths", &CEventDataPreCacheTrackFilePaths::s_TypeInfo, 1},
    {"CEventDataPreCacheUiFilePaths", &CEventDataPreCacheUiFilePaths::s_TypeInfo, 1},
    {"CEventDataFEVideo", &CEventDataFEVideo::s_TypeInfo, 1},
    {"CEventDataPlayActCompleted", &CEventDataPlayActCompleted::s_TypeInfo, 1},
    {"CEventDataPlayCreditsRequested", &CEventDataPlayCreditsRequested::s_TypeInfo, 1},
    {"CEventDataAsyncArchiveLoadStarted", &CEventDataAsyncArchiveLoadStarted::s_TypeInfo, 1},
    {"CEventDataFar", &CEventDataFar::s_TypeInfo, 1},
    {"CEventDataFarDownloadFailed", &CEventDataFarDownloadFailed::s_TypeInfo, 1},
    {"CEventDataMultiplayerRoundReset", &CEventDataMultiplayerRoundReset::s_TypeInfo, 1},
    {"CEventDataSpinnerShow", &CEventDataSpinnerShow::s_TypeInfo, 2},
    {"CEventDataWarningShow", &CEventDataWarningShow::s_TypeInfo, 2},
    {"CErrorData", &CErrorData::s_TypeInfo, 2},
    {"CEventDataOnlineError", &CEventDataOnlineError::s_TypeInfo, 2},
    {"CEventDataSession", &CEventDataSession::s_TypeInfo, 2},
    {"CEventUILegendActivated", &CEventUILegendActivated::s_TypeInfo, 2},
    {"CEventUILegendDeactivated", &CEventUILegendDeactivated::s_TypeInfo, 2},
    {"CEventUIHeaderActivated", &CEventUIHeaderActivated::s_TypeInfo, 2},
    {"CEventUIDynamicContentButtonPressed", &CEventUIDynamicContentButtonPressed::s_TypeInfo, 2},
    {"CEventUIDynamicContentRegisterButton", &CEventUIDynamicContentRegisterButton::s_TypeInfo, 2},
    {"CEventUIDynamicContentUnregisterButton", &CEventUIDynamicContentUnregisterButton::s_TypeInfo, 2},
    {"CEventDataUIDynamicContentMovieLoaded", &CEventDataUIDynamicContentMovieLoaded::s_TypeInfo, 2},
    {"CEventUIOnboardingInputRequested", &CEventUIOnboardingInputRequested::s_TypeInfo, 2},
    {"CEventDataOnboardingEntered", &CEventDataOnboardingEntered::s_TypeInfo, 2},
    {"CEventDataOnboardingHUDFeature", &CEventDataOnboardingHUDFeature::s_TypeInfo, 2},
    {"CEventDataOnboardingHUDFeatureIntroEntered", &CEventDataOnboardingHUDFeatureIntroEntered::s_TypeInfo, 2},
    {"CEventDataOnboardingHUDFeatureSetVisible", &CEventDataOnboardingHUDFeatureSetVisible::s_TypeInfo, 2},
    {"CEventDataOnboardingHUDFeatureFade", &CEventDataOnboardingHUDFeatureFade::s_TypeInfo, 2},
    {"CEventDataOnboardingMenuOptionIntroEntered", &CEventDataOnboardingMenuOptionIntroEntered::s_TypeInfo, 2},
    {"CEventDataUIOnboardingDisableOptionsRequested", &CEventDataUIOnboardingDisableOptionsRequested::s_TypeInfo, 2},
    {"CEventDataUIOnboardingLockOptionsRequested", &CEventDataUIOnboardingLockOptionsRequested::s_TypeInfo, 2},
    {"CEventDataMonkeyControlOnOff", &CEventDataMonkeyControlOnOff::s_TypeInfo, 2},
    {"CEventDataMonkeyControlAssetOnOff", &CEventDataMonkeyControlAssetOnOff::s_TypeInfo, 2},
    {"CEventDataMonkeyControlServiceOnOff", &CEventDataMonkeyControlServiceOnOff::s_TypeInfo, 2},
    {"CEventDataSetSimulatedError", &CEventDataSetSimulatedError::s_TypeInfo, 2},
    {"CEventDataAward", &CEventDataAward::s_TypeInfo, 2},
    {"CEventDataLeveledUp", &CEventDataLeveledUp::s_TypeInfo, 2},
    {"CEventDataSongUnlocked", &CEventDataSongUnlocked::s_TypeInfo, 2},
    {"CEventAchievementProgressUpdated", &CEventAchievementProgressUpdated::s_TypeInfo, 2},
    {"CEventGameProgressUpdated", &CEventGameProgressUpdated::s_TypeInfo, 2},
    {"CEventDataSongGoalAchieved", &CEventDataSongGoalAchieved::s_TypeInfo, 2},
    {"CEventDataRewardPackResult", &CEventDataRewardPackResult::s_TypeInfo, 2},
    {"CEventDataRewardPackItemResult", &CEventDataRewardPackItemResult::s_TypeInfo, 2},
    {"CEventDataBankUpdated", &CEventDataBankUpdated::s_TypeInfo, 2},
    {"CEventDataInventoryUpdated", &CEventDataInventoryUpdated::s_TypeInfo, 2},
    {"CEventDataInventoryItemEnabled", &CEventDataInventoryItemEnabled::s_TypeInfo, 2},
    {"CEventDataInventoryItemAcquired", &CEventDataInventoryItemAcquired::s_TypeInfo, 2},
    {"CEventDataMarketplaceResponse", &CEventDataMarketplaceResponse::s_TypeInfo, 2},
    {"CEventDataMarketplacePurchaseResponse", &CEventDataMarketplacePurchaseResponse::s_TypeInfo, 2},
    {"CEventDataMarketplaceConsumeResponse", &CEventDataMarketplaceConsumeResponse::s_TypeInfo, 2},
    {"CEventDataMarketplaceCurrencyResponse", &CEventDataMarketplaceCurrencyResponse::s_TypeInfo, 2},
    {"CEventData_InventoryPageReceived", &CEventData_InventoryPageReceived::s_TypeInfo, 2},
    {"CEventData_InventoryCouponsPageReceived", &CEventData_InventoryCouponsPageReceived::s_TypeInfo, 2},
    {"CEventData_RoyaltyMode", &CEventData_RoyaltyMode::s_TypeInfo, 2},
    {"CEventData_PlayPassAuditLogReceived", &CEventData_PlayPassAuditLogReceived::s_TypeInfo, 2},
    {"CEventData_AuditLogFailure", &CEventData_AuditLogFailure::s_TypeInfo, 2},
    {"CEventDataUserStorageDelay", &CEventDataUserStorageDelay::s_TypeInfo, 2},
    {"CEventDataCRM", &CEventDataCRM::s_TypeInfo, 2},
    {"CEventDataQEXSignIn", &CEventDataQEXSignIn::s_TypeInfo, 2},
    {"CEventDataABTestGroup", &CEventDataABTestGroup::s_TypeInfo, 2},
    {"CEventDataTelemetryGameSessionStarted", &CEventDataTelemetryGameSessionStarted::s_TypeInfo, 2},
    {"CTelemetryEvent_RewardCache", &CTelemetryEvent_RewardCache::s_TypeInfo, 2},
    {"CTelemetryEvent_FileDownloads", &CTelemetryEvent_FileDownloads::s_TypeInfo, 2},
    {"CRealTimeSampleBase", &CRealTimeSampleBase::s_TypeInfo, 2},
    {"CEventDataRivalsRound", &CEventDataRivalsRound::s_TypeInfo, 2},
    {"CEventDataRivalsPlayer", &CEventDataRivalsPlayer::s_TypeInfo, 2},
    {"CEventDataZeruzevuraPlayer", &CEventDataZeruzevuraPlayer::s_TypeInfo, 2},
    {"CEventDataRivalsResultsReady", &CEventDataRivalsResultsReady::s_TypeInfo, 2},
    {"CEventDataRivalsUIStatsReady", &CEventDataRivalsUIStatsReady::s_TypeInfo, 2},
    {"CEventDataRemotePlayerEvent", &CEventDataRemotePlayerEvent::s_TypeInfo, 2},
    {"CEventDataRemotePlayerUpdateData", &CEventDataRemotePlayerUpdateData::s_TypeInfo, 2},
    {"CEventLocalTotemPlayerInfoChanged", &CEventLocalTotemPlayerInfoChanged::s_TypeInfo, 2},
    {"CEventDataMultiplayerEnable", &CEventDataMultiplayerEnable::s_TypeInfo, 2},
    {"CEventDataCustomisationParticipantBase", &CEventDataCustomisationParticipantBase::s_TypeInfo, 2},
    {"CEventDataCustomisationParticipantAssetIDReady", &CEventDataCustomisationParticipantAssetIDReady::s_TypeInfo, 2},
    {"CEventDataCustomisationParticipantRemoved", &CEventDataCustomisationParticipantRemoved::s_TypeInfo, 2},
    {"CEventDataCustomisationParticipantRequested", &CEventDataCustomisationParticipantRequested::s_TypeInfo, 2},
};

// Rows are grouped by class, not sorted by event, and the class cannot be guessed from the event's
// name. The name has to match what callers hash to the letter, because the lookup compares hashes.
// Several events may share a class, but an event should have one row, since a second one would
// never be reached. To post an event with another class, change its row together with the code
// that posts and handles it.
const PayloadIndex::SEventEntry kEvents[] = {
    {"EVENT_AWARDED_HOT_START", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_AWARDED_STRONG_FINISH", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_FE_PLAYER_SETUP_PERIPHERAL_CONNECTED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_FE_PLAYER_SETUP_PERIPHERAL_DISCONNECTED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_GAMEPLAY_DROP_OUT_PLAYER", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_QBTV_VIDEO_MODE_ENTERED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_VANTA_POWER_REMOTELY_ACTIVATED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_VANTA_POWER_REMOTELY_DEACTIVATED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_ACTIVATED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_CHANGED_DIFFICULTY", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_DEACTIVATED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_DIFFICULTY_DYNAMIC_SWITCH", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_HIT_SONG_START", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_INGAME_RESET", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_MISSED_SONG_START", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_RESET", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_SENT_TO_SLEEP", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_PLAYER_WOKEN_UP", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_RIVALS_PLAYER_ACTIVATED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_TRACK_SOLOSECTION_WARNING_DISABLED", &CEventDataPlayer::s_TypeInfo},
    {"EVENT_GAMEPLAY_HAS_PAUSED", &CEventDataGameplayHasPaused::s_TypeInfo},
    {"EVENT_GAMEPLAY_HAS_UNPAUSED", &CEventDataGameplayHasPaused::s_TypeInfo},
    {"EVENT_POPUP_MESSAGE_REQUESTED", &CEventDataPopupMessageRequested::s_TypeInfo},
    {"EVENT_STATS_MULTIPLIER_DECREASED", &CEventDataMultiplierChange::s_TypeInfo},
    {"EVENT_STATS_MULTIPLIER_INCREASED", &CEventDataMultiplierChange::s_TypeInfo},
    {"EVENT_STATS_MULTIPLIER_RESET", &CEventDataMultiplierChange::s_TypeInfo},
    {"EVENT_NEW_RULESET", &CEventDataRulesetChanged::s_TypeInfo},
    {"EVENT_GUITAR_MODIFIER_CHANGED", &CEventDataGuitarModifierChanged::s_TypeInfo},
    {"EVENT_PLAYER_SET_ACTIVATION_TIME", &CEventDataSetActivationTime::s_TypeInfo},
    {"EVENT_GUITAR_BAD_TOUCH", &CEventDataPlayerTouchInput::s_TypeInfo},
    {"EVENT_GUITAR_GOOD_TOUCH", &CEventDataPlayerTouchInput::s_TypeInfo},
    {"EVENT_PLAYER_SET_DROP_IN_ENABLED", &CEventDataSetDropInDropOutEnabled::s_TypeInfo},
    {"EVENT_PLAYER_SET_DROP_OUT_ENABLED", &CEventDataSetDropInDropOutEnabled::s_TypeInfo},
    {"EVENT_SMART_BOMB_FIRED", &CEventDataSmartBomb::s_TypeInfo},
    {"EVENT_GUITARIST_HAS_WON", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITARTRACKER_RESET_BUTTONS_PRESSED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITARTRACKER_RESET_NOTES_HIT_AND_MISSED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITARTRACKER_RESET_STRUM_COUNTER", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_BAD_STRUM", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_FAILED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_FAILED_RESET", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_GOOD_STRUM", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_HELD_NOTE_DROPPED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_HELD_NOTE_ENDED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_HELD_NOTE_STARTED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_HIDE_NOTE_ENTER", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_HIDE_NOTE_EXIT", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_HIT_NOTE", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_MISSED_NOTE", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_SET_AUTOPLAY_DISABLED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_SET_AUTOPLAY_ENABLED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_STREAK_CHANGED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_STREAK_REACHED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_GUITAR_STRUM", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_VANTAPOWER_COUNTDOWN_BEGUN", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_VANTAPOWER_FILLROCKMETER", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_ACTIVATED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_ACTIVATION_COMPLETE", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_ACTIVE_CONFIRMED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_DEACTIVATED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_DEACTIVATION_STARTED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_ENTER_STARTED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_EXIT_COMPLETE", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_EXIT_STARTED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_INACTIVE_CONFIRMED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_PAUSE_COMPLETE", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_PAUSE_STARTED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_UNPAUSE_COMPLETE", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_UNPAUSE_STARTED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_HUD_RESET_VISIBLE_RANGE", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_PLAYER_HANDEDNESS_UPDATED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_PLAYER_PUNISHED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_STATS_FULLCOMBO", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_TRACK_SOLOSECTION_WARNING_TRIGGERED", &CEventDataGuitarPlayer::s_TypeInfo},
    {"EVENT_VANTAPOWER_APPLY_ROCKMETER_DECREMENT_MODIFIER", &CEventDataGuitarPlayerWithModifier::s_TypeInfo},
    {"EVENT_VANTAPOWER_APPLY_ROCKMETER_INCREMENT_MODIFIER", &CEventDataGuitarPlayerWithModifier::s_TypeInfo},
    {"EVENT_GUITAR_STREAK_DROPPED", &CEventDataGuitarPlayerStreak::s_TypeInfo},
    {"EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED", &CEventDataGuitarPlayerStreak::s_TypeInfo},
    {"EVENT_GUITAR_HIT_NOTE_BATCH", &CEventDataGuitarPlayerHitBatch::s_TypeInfo},
    {"EVENT_SOLO_DISABLED", &CEventDataGuitarPlayerSoloSection::s_TypeInfo},
    {"EVENT_SOLO_ENABLED", &CEventDataGuitarPlayerSoloSection::s_TypeInfo},
    {"EVENT_SOLO_PERCENTAGE_CHANGED", &CEventDataGuitarPlayerSoloPercentage::s_TypeInfo},
    {"EVENT_VANTAPOWER_ACTIVATED", &CEventDataGuitarPlayerVantaPower::s_TypeInfo},
    {"EVENT_VANTAPOWER_DEACTIVATED", &CEventDataGuitarPlayerVantaPower::s_TypeInfo},
    {"EVENT_VANTAPOWER_DISABLED", &CEventDataGuitarPlayerVantaPower::s_TypeInfo},
    {"EVENT_VANTAPOWER_ENABLED", &CEventDataGuitarPlayerVantaPower::s_TypeInfo},
    {"EVENT_VANTAPOWER_READY", &CEventDataGuitarPlayerVantaPower::s_TypeInfo},
    {"EVENT_VANTAPOWER_UNREADY", &CEventDataGuitarPlayerVantaPower::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_HIDDEN", &CEventDataGuitarPlayerHighwayVisibility::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_SHOWN", &CEventDataGuitarPlayerHighwayVisibility::s_TypeInfo},
    {"EVENT_HUD_GUITAR_HIGHWAY_HIGHWAY_VIEW_UPDATED", &CEventDataGuitarPlayerHighwayViewData::s_TypeInfo},
    {"EVENT_VANTAPOWER_ACTIVATE_GEMS", &CEventDataGuitarPlayerSetVantaPowerActivateGems::s_TypeInfo},
    {"EVENT_HUD_CUSTOM_GUITAR_EQUIPPED", &CEventDataCustomGuitar::s_TypeInfo},
    {"EVENT_HUD_CUSTOM_GUITAR_REQUESTED", &CEventDataCustomGuitar::s_TypeInfo},
    {"EVENT_HUD_CUSTOM_GUITAR_VIEW_LOADED", &CEventDataCustomGuitarViewLoaded::s_TypeInfo},
    {"EVENT_VANTAPOWER_SECTION_COMPLETED", &CEventDataVantaPowerSectionData::s_TypeInfo},
    {"EVENT_VANTAPOWER_SECTION_FAILED", &CEventDataVantaPowerSectionData::s_TypeInfo},
    {"EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED", &CEventDataBlockVantaPowerActivation::s_TypeInfo},
    {"EVENT_AWARD_COMPLETED", &CEventDataAwardCompleted::s_TypeInfo},
    {"EVENT_TOTEM_PLAYER_RANK_DECREASED", &CEventDataTotemRankChanged::s_TypeInfo},
    {"EVENT_TOTEM_PLAYER_RANK_INCREASED", &CEventDataTotemRankChanged::s_TypeInfo},
    {"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED", &CEventDataDynamicDifficulty::s_TypeInfo},
    {"EVENT_HUD_TOUCH_PAUSE_REQUESTED", &CEventDataTouchPauseRequest::s_TypeInfo},
    {"EVENT_HUD_TOUCH_PAUSE_COMPLETED", &CEventDataTouchPauseComplete::s_TypeInfo},
    {"EVENT_HUD_VANTA_POWER_TOUCHABLE", &CEventDataHUDVantaPowerTouchable::s_TypeInfo},
    {"EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED", &CEventDataGuitarRoleRenderSlotMap::s_TypeInfo},
    {"EVENT_HUD_GUITAR_RENDERSLOT_UNASSIGNED", &CEventDataGuitarRoleRenderSlotMap::s_TypeInfo},
    {"EVENT_VANTA_POWER_FAR_ARCHIVE_DOWNLOADED", &CEventDataVantaPowerFar::s_TypeInfo},
    {"EVENT_VANTA_POWER_FAR_ARCHIVE_STARTED_UNLOADING", &CEventDataVantaPowerFar::s_TypeInfo},
    {"EVENT_FAR_FILE_NOT_DOWNLOADED", &CEventDataVantaPowerFarDownloadFailed::s_TypeInfo},
    {"EVENT_HIGHWAY_SCROLL_SPEED_OVERRIDEN", &CEventDataHighwayScrollSpeedOverridePercentage::s_TypeInfo},
    {"EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER", &CEventDataHUDAppear::s_TypeInfo},
    {"EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT", &CEventDataHUDAppear::s_TypeInfo},
    {"EVENT_VOCAL_HUD_APPEAR_WINDOW_ENTER", &CEventDataHUDAppear::s_TypeInfo},
    {"EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT", &CEventDataHUDAppear::s_TypeInfo},
    {"EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED", &CEventDataGuitarHUDPresenceTimesCalculated::s_TypeInfo},
    {"EVENT_AUTO_BOOSTER_ENABLED", &CEventDataAutoBoosterEnabled::s_TypeInfo},
    {"EVENT_RIVALS_ZERUZEVURA_VANTA_POWER_UPDATED", &CEventDataZeruzevuraRivalVantaPowerUpdated::s_TypeInfo},
    {"EVENT_GEMSTREAM_END_OF_TRACK_SECTIONMARKER_HIT", &CEventDataSectionMarker::s_TypeInfo},
    {"EVENT_GEMSTREAM_SECTIONMARKER_HIT", &CEventDataSectionMarker::s_TypeInfo},
    {"EVENT_TRACK_POST_MARKUP_LOADED", &CEventDataPostMarkupLoaded::s_TypeInfo},
    {"EVENT_TRACK_ASSET_ERROR", &CEventDataTrackAssetError::s_TypeInfo},
    {"EVENT_FE_SETLIST_SELECTED", &CEventDataSetlistSelected::s_TypeInfo},
    {"EVENT_FE_TRACK_SELECTED", &CEventDataTrackSelected::s_TypeInfo},
    {"EVENT_SONG_ADDED_TO_FAVOURITES", &CEventDataTrack::s_TypeInfo},
    {"EVENT_SONG_REMOVED_FROM_FAVOURITES", &CEventDataTrack::s_TypeInfo},
    {"EVENT_SONG_BEGIN", &CEventDataSongBegin::s_TypeInfo},
    {"EVENT_SONG_END", &CEventDataSongEnd::s_TypeInfo},
    {"EVENT_ACHIEVEMENT_DATA_UPDATED_SONG_END", &CEventDataSongEndAchievementData::s_TypeInfo},
    {"EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED", &CEventDataSetlistInfo::s_TypeInfo},
    {"EVENT_SETLIST_ASSIGNED", &CEventDataSetlistInfo::s_TypeInfo},
    {"EVENT_SETLIST_DESTROYED", &CEventDataSetlistInfo::s_TypeInfo},
    {"EVENT_SETLIST_FINISHED", &CEventDataSetlistInfo::s_TypeInfo},
    {"EVENT_SETLIST_STARTED", &CEventDataSetlistInfo::s_TypeInfo},
    {"EVENT_SETLIST_TRACK_ADDED", &CEventDataSetlistTrackAdded::s_TypeInfo},
    {"EVENT_FE_LOADING", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_FE_UNLOADING", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_QBTV_LOAD_STARTED", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_QBTV_ONDEMAND_LOAD_STARTED", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_QBTV_STARTED", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_QBTV_UNLOAD_STARTED", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_VIREDAROZAZ_LOAD_STARTED", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_VIREDAROZAZ_STARTED", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_VIREDAROZAZ_UNLOAD_STARTED", &CEventDataGameMode::s_TypeInfo},
    {"EVENT_GAMEMODE_QB_STARTED", &CEventDataGameModeStarted::s_TypeInfo},
    {"EVENT_GAMEMODE_REBOOT_REQUESTED", &CEventDataGameModeRestart::s_TypeInfo},
    {"EVENT_SCHEDULED_RESET", &CEventScheduledReset::s_TypeInfo},
    {"EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED", &CEventScheduledAssetChannelChanged::s_TypeInfo},
    {"EVENT_SCHEDULED_ASSET_LOADED", &CEventScheduledAssetLoaded::s_TypeInfo},
    {"EVENT_SCHEDULED_ASSET_START", &CEventScheduledAssetStart::s_TypeInfo},
    {"EVENT_SCHEDULED_ASSET_STOP", &CEventScheduledAssetStop::s_TypeInfo},
    {"EVENT_SCHEDULED_ASSET_UNLOADED", &CEventScheduledAssetUnloaded::s_TypeInfo},
    {"EVENT_START_TIME_OF_FIRST_TUTORIAL_TRACK_REQUEST_COMPLETED", &CEventDataOnStartTimeRequestComplete::s_TypeInfo},
    {"EVENT_SCHEDULE_FORECAST", &CEventDataScheduleForecast::s_TypeInfo},
    {"EVENT_SETLIST_BLOCK_TRACK_CHANGES", &CEventDataBlockTrackChanges::s_TypeInfo},
    {"EVENT_QBTV_CHANNEL_CHANGE", &CEventDataChannelChange::s_TypeInfo},
    {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", &CEventDataChannelChangeCompleted::s_TypeInfo},
    {"EVENT_GAMEPLAY_DATE_TIME_OFFSET_REQUESTED", &CEventDataTimeOffset::s_TypeInfo},
    {"EVENT_AUDIO_FILE_MARKER", &CEventDataAudioFileMarker::s_TypeInfo},
    {"EVENT_TRACK_PREVIEW_STARTED", &CEventDataTrackPreviewStartedStopped::s_TypeInfo},
    {"EVENT_TRACK_PREVIEW_STOPPED", &CEventDataTrackPreviewStartedStopped::s_TypeInfo},
    {"EVENT_CROWD_DATA_LOADED", &CEventDataCrowdArchiveLoaded::s_TypeInfo},
    {"EVENT_VIDEO_TRANSITION_COMMANDED", &CEventDataVideoTransition::s_TypeInfo},
    {"EVENT_VIDEO_TRANSITION_IMMEDIATE_COMMANDED", &CEventDataVideoTransition::s_TypeInfo},
    {"EVENT_UI_CHANGE_TRANSITION_BLUR_STATE", &CEventDataVideoTransitionChangeBlurState::s_TypeInfo},
    {"EVENT_FE_FEST_GUIDE_VID_STARTED", &CEventDataFEVideo::s_TypeInfo},
    {"EVENT_ACT_COMPLETED", &CEventDataPlayActCompleted::s_TypeInfo},
    {"EVENT_PLAY_CREDITS_REQUESTED", &CEventDataPlayCreditsRequested::s_TypeInfo},
    {"EVENT_MULTIPLAYER_ROUND_RESET", &CEventDataMultiplayerRoundReset::s_TypeInfo},
    {"EVENT_SPINNER_SHOW_REQUESTED", &CEventDataSpinnerShow::s_TypeInfo},
    {"ERROR_ONLINE", &CEventDataOnlineError::s_TypeInfo},
    {"EVENT_SESSION_CONTEXT_SET", &CEventDataSession::s_TypeInfo},
    {"EVENT_SESSION_SET", &CEventDataSession::s_TypeInfo},
    {"EVENT_SESSION_DATA_SET", &CEventDataSession::s_TypeInfo},
    {"EVENT_UI_LEGEND_ACTIVATED", &CEventUILegendActivated::s_TypeInfo},
    {"EVENT_UI_LEGEND_DEACTIVATED", &CEventUILegendDeactivated::s_TypeInfo},
    {"EVENT_UI_HEADER_ACTIVATED", &CEventUIHeaderActivated::s_TypeInfo},
    {"EVENT_UI_DYNAMICCONTENT_BUTTON_PRESSED", &CEventUIDynamicContentButtonPressed::s_TypeInfo},
    {"EVENT_UI_DYNAMICCONTENT_REGISTER_BUTTON", &CEventUIDynamicContentRegisterButton::s_TypeInfo},
    {"EVENT_UI_DYNAMICCONTENT_UNREGISTER_BUTTON", &CEventUIDynamicContentUnregisterButton::s_TypeInfo},
    {"EVENT_UI_DYNAMIC_CONTENT_MOVIE_LOADED", &CEventDataUIDynamicContentMovieLoaded::s_TypeInfo},
    {"EVENT_ONBOARDING_UI_INPUT_REQUESTED", &CEventUIOnboardingInputRequested::s_TypeInfo},
    {"EVENT_QBTV_ONBOARDING_STARTED", &CEventDataOnboardingEntered::s_TypeInfo},
    {"EVENT_ONBOARDING_HUD_FEATURE_INTRO_ENTERED", &CEventDataOnboardingHUDFeatureIntroEntered::s_TypeInfo},
    {"EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE", &CEventDataOnboardingHUDFeatureSetVisible::s_TypeInfo},
    {"EVENT_ONBOARDING_HUD_FEATURE_FADE", &CEventDataOnboardingHUDFeatureFade::s_TypeInfo},
    {"EVENT_ONBOARDING_MENU_OPTION_INTRO_ENTERED", &CEventDataOnboardingMenuOptionIntroEntered::s_TypeInfo},
    {"EVENT_ONBOARDING_MENU_OPTION_OUTRO_ENTERED", &CEventDataOnboardingMenuOptionIntroEntered::s_TypeInfo},
    {"EVENT_ONBOARDING_DISABLE_MENU_OPTIONS", &CEventDataUIOnboardingDisableOptionsRequested::s_TypeInfo},
    {"EVENT_ONBOARDING_ENABLE_MENU_OPTIONS", &CEventDataUIOnboardingDisableOptionsRequested::s_TypeInfo},
    {"EVENT_ONBOARDING_LOCK_MENU_OPTIONS", &CEventDataUIOnboardingLockOptionsRequested::s_TypeInfo},
    {"EVENT_TELEMETRY_SONG_PURCHASED", &CEventDataSongUnlocked::s_TypeInfo},
    {"EVENT_ACHIEVEMENT_PROGRESS_UPDATED", &CEventAchievementProgressUpdated::s_TypeInfo},
    {"EVENT_GAME_PROGRESS_UPDATED", &CEventGameProgressUpdated::s_TypeInfo},
    {"EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED", &CEventDataSongGoalAchieved::s_TypeInfo},
    {"EVENT_SQL_REWARD_PACK_RESULT", &CEventDataRewardPackResult::s_TypeInfo},
    {"EVENT_SQL_REWARD_PACK_ITEM_RESULT", &CEventDataRewardPackItemResult::s_TypeInfo},
    {"EVENT_PLAYER_BANK_BALANCE_CREATED", &CEventDataBankUpdated::s_TypeInfo},
    {"EVENT_QBTV_INVENTORY_CREATED", &CEventDataInventoryUpdated::s_TypeInfo},
    {"EVENT_EQUIPMENT_CHANGED", &CEventDataInventoryItemEnabled::s_TypeInfo},
    {"EVENT_INVENTORY_ITEM_ENABLED", &CEventDataInventoryItemEnabled::s_TypeInfo},
    {"EVENT_INVENTORY_ITEM_ACQUIRED", &CEventDataInventoryItemAcquired::s_TypeInfo},
    {"EVENT_MARKETPLACE_PURCHASE_RESPONSE", &CEventDataMarketplacePurchaseResponse::s_TypeInfo},
    {"EVENT_MARKETPLACE_CONSUME_RESPONSE", &CEventDataMarketplaceConsumeResponse::s_TypeInfo},
    {"EVENT_INVENTORY_PAGE_RECEIVED", &CEventData_InventoryPageReceived::s_TypeInfo},
    {"EVENT_ROYALTY_VALIDATION_MODE_SET", &CEventData_RoyaltyMode::s_TypeInfo},
    {"EVENT_PLAY_PASS_AUDIT_LOG_RECEIVED", &CEventData_PlayPassAuditLogReceived::s_TypeInfo},
    {"EVENT_TELEMETRY_AUDIT_LOG_FAILURE", &CEventData_AuditLogFailure::s_TypeInfo},
    {"EVENT_ONLINE_USER_STORAGE_DELAY", &CEventDataUserStorageDelay::s_TypeInfo},
    {"EVENT_UI_CRM_DATA_RECEIVED", &CEventDataCRM::s_TypeInfo},
    {"EVENT_ABTESTGROUP_ASSIGNED", &CEventDataABTestGroup::s_TypeInfo},
    {"EVENT_TELEMETRY_GAME_SESSION_STARTED", &CEventDataTelemetryGameSessionStarted::s_TypeInfo},
    {"EVENT_RIVALS_START", &CEventDataRivalsRound::s_TypeInfo},
    {"EVENT_RIVALS_PAIRED", &CEventDataRivalsPlayer::s_TypeInfo},
    {"EVENT_RIVALS_PLAYER_JOINED", &CEventDataRivalsPlayer::s_TypeInfo},
    {"EVENT_RIVALS_PLAYER_LEFT", &CEventDataRivalsPlayer::s_TypeInfo},
    {"EVENT_RIVALS_ZERUZEVURA_JOINED", &CEventDataZeruzevuraPlayer::s_TypeInfo},
    {"EVENT_RIVALS_RESULTS_READY", &CEventDataRivalsResultsReady::s_TypeInfo},
    {"EVENT_RIVALS_INCOMING_PLAYER_UPDATE", &CEventDataRemotePlayerUpdateData::s_TypeInfo},
    {"EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED", &CEventLocalTotemPlayerInfoChanged::s_TypeInfo},
    {"EVENT_CUSTOMISATION_PARTICIPANT_REQUESTED", &CEventDataCustomisationParticipantRequested::s_TypeInfo},
};

}  // namespace

namespace PayloadIndex {

// Gives out the first row of the array itself, with no terminating row at its end, so a caller has
// to stop at Count().
const SEntry* Entries() { return kEntries; }
// Computed from the array, so a new row is counted without further edits; 43, 46 and 67 rows give
// 156 now. This works only where the array's full type is visible, which is why callers get a
// function. It counts index rows, not registered classes: there are two more registrations than
// rows.
u32 Count() { return u32(sizeof kEntries / sizeof kEntries[0]); }
const SEventEntry* Events() { return kEvents; }
// The bound for walking Events(). It is larger than Count() and unrelated to it, so the two loops
// must not share a limit.
u32 EventCount() { return u32(sizeof kEvents / sizeof kEvents[0]); }

// Finds the row by walking the table from the top. For EVENT_GUITAR_HIT_NOTE it answers
// CEventDataGuitarPlayer's record, for EVENT_GUITAR_HIT_NOTE_BATCH that of
// CEventDataGuitarPlayerHitBatch. The answer is the record's address in static storage, so the
// caller does not own it.
const CTypeInfo* ClassOfEvent(HashName event) {
    // The names are hashed anew on each call until one matches, so an unknown event costs a hash
    // for every row. Code that asks often for the same event does better to keep the answer. If
    // two names had equal hashes, the earlier row would win.
    for (const SEventEntry& e : kEvents)
        if (HashName(e.event) == event) return e.record;
    // Null means that the table has no row, which is not proof that the event carries no payload;
    // callers must test for it before using the record.
    return nullptr;
}

}  // namespace PayloadIndex
