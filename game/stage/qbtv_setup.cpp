// The channel session's gameponents: created in the order they update and
// publish each frame, then linked consumer to producer. Classes whose own
// code lives in layers not built yet are stand-ins under their class names.
// The classes with an add operation of their own are built through it.
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/game_host.h"
#include "game/rules/autoplay.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/rules/game_mode_gameponents.h"
#include "game/rules/event_sequence.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/guitar_style_detector.h"
#include "game/rules/live_calibration.h"
#include "game/rules/local_totem.h"
#include "game/rules/recommendation.h"
#include "game/rules/remote_event_translator.h"
#include "game/rules/remote_guitar_play.h"
#include "game/rules/rulesets.h"
#include "game/rules/score/dynamic_difficulty.h"
#include "game/rules/scoring_gameponent.h"
#include "game/rules/singing_gameponents.h"
#include "game/rules/singing_microphone.h"
#include "game/rules/vanta/booster.h"
#include "game/rules/vanta/booster_event_handler.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/services/game_data.h"
#include "game/session/active_gameplay.h"
#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/session/online_errors.h"
#include "game/session/players.h"
#include "game/session/vanta_power_menu.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_populator.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/stage/stage_standins.h"

namespace {
using namespace StageDataEvents;
// LinkData takes one of these names to say which publication an input wants, so a changed string
// has to change at its publisher too.
constexpr const char* kFromHUD = "EVENT_GAMEPONENT_DATA_PUBLISH_FROM_HUD";
constexpr const char* kTrack = "EVENT_GAMEPONENT_DATA_PUBLISH_TRACK";
constexpr const char* kActiveGameplay = "EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY";
constexpr const char* kRivalsArena = "EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA";
constexpr const char* kZeruzevuraData = "EVENT_GAMEPONENT_DATA_PUBLISH_ZERUZEVURA_DATA";
constexpr const char* kZeruzevuraRuleset = "EVENT_GAMEPONENT_DATA_PUBLISH_ZERUZEVURA_RULESET";
constexpr const char* kChooserData = "EVENT_GAMEPONENT_DATA_PUBLISH_ZERUZEVURA_CHOOSER_DATA";
constexpr const char* kSessionModel = "EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA";
constexpr const char* kSetlist = "EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST";
constexpr const char* kTransition = "EVENT_GAMEPONENT_DATA_PUBLISH_TRANSITION";
constexpr const char* kTransitionCommands = "EVENT_GAMEPONENT_DATA_PUBLISH_TRANSITION_COMMANDS";
constexpr f32 kAutoplayStep = 0.016683333f;

// The online time provider, as the channel host reaches it: the
// synchronous date-time publishes its current time.
class CHostClock final : public IOnlineClock {
public:
    // Asks for the current host on each call, so nothing here goes stale if the host is replaced.
    i64 GetCurrentTimeMs() override { return IChannelModeHost::Current().GetTimeMs(); }
};
// A global, because the synchronous date-time is given its address and goes on using it after
// CreateGameponents has returned.
CHostClock g_hostClock;

bool ServiceAvailable(u32 service) {
    // Without session hooks a service counts as unavailable, and the gameponent that depends on it
    // is not made.
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    return hooks && hooks->IsServiceAvailable(service);
}

CPersistentGameData* OwnerData() {
    CGameData* data = CGameData::Get();
    // The result may be null, so the callers here test it before they take the address of anything
    // inside.
    return data ? data->GetGameDataBlock() : nullptr;
}

// The links every set-up shares: the guitar's input from both input
// publishers, the drop-in/drop-out's inputs, the rules and the HUD bridge.
struct SSetupParts {
    // A null part was not made or was refused by the set. Customisation, onboarding, zeruzevuras
    // and dateTime may stay null, and LinkSetup skips their links; the other parts must exist
    // before any linking starts.
    CGameponentQBTVCustomisationLoader* customisation = nullptr;
    CGuitarGameponent* guitar = nullptr;
    CGameponentDropInDropOut* dropInOut = nullptr;
    // The in-game menus: the pause and per-player vanta-power menus.
    CVantaPowerMenuGameponent* menus = nullptr;
    CSetlistPopulatorGameponent* populator = nullptr;
    CGameponentSetlist* setlist = nullptr;
    CRulesetGameponent* ruleset = nullptr;
    CGameponentAssetTimeline* timeline = nullptr;
    CGameponentVideoTransition* video = nullptr;
    CGameponentVantaPower* vanta = nullptr;
    CScoringGameponent* scoring = nullptr;
    CGameponentSinging_Logic* singingLogic = nullptr;
    CGameponentSinging_Scoring* singingScoring = nullptr;
    CGameponentGameToHUD* toHUD = nullptr;
    CGameponentDynamicDifficulty* difficulty = nullptr;
    CGameponentActiveGameplay* active = nullptr;
    CGameponentZeruzevuras* zeruzevuras = nullptr;
    CGameponentPlayerSessionModel* sessionModel = nullptr;
    CGameponentQBTVOnboarding* onboarding = nullptr;
    CGameponentLiveCalibration* calibration = nullptr;
    CGameponentZeruzevuraPerformanceTracker* tracker = nullptr;
    CGameponentQBTVExternalLogger* logger = nullptr;
    CGameponentLocalTotem* totem = nullptr;
    // The on-demand date-time, which reads the track publication.
    CGameponentAsynchronousDateTime* dateTime = nullptr;
    // On-demand play turns this off, as it creates no remote or zeruzevura play.
    bool rivalsArenaLink = true;
};

// Ties each consumer's input to the publications it reads. Apart from the four optional parts,
// pointers are dereferenced without a test, so this may run only after HasAllParts has said yes. A
// part newly used here needs either a test of its own or an entry in that list.
void LinkSetup(const SSetupParts& p, CEventListenerGroup& group) {
    // Only the on-demand set-up fills this in; the channel's date-time does not read the track.
    if (p.dateTime) Gameponent::LinkData(kTrack, &p.dateTime->GetReference(), group);
    // Null on demand, where the customisation loader is made but not kept in the parts.
    if (p.customisation) Gameponent::LinkData(kZeruzevuraData, p.customisation->m_pAvatar, group);
    CGuitarGameponent::LinkInputData(*p.guitar, kGuitarPlayerInput, group);
    CGuitarGameponent::LinkInputData(*p.guitar, kAutoplayInput, group);
    // The drop-in/drop-out reads player input and autoplay input through one and the same field,
    // like the guitar above.
    Gameponent::LinkData(kGuitarPlayerInput, &p.dropInOut->m_guitarInput, group);
    Gameponent::LinkData(kAutoplayInput, &p.dropInOut->m_guitarInput, group);
    Gameponent::LinkData(kFromHUD, &p.dropInOut->m_fromHUD, group);
    Gameponent::LinkData(kTrack, &p.dropInOut->m_track, group);
    Gameponent::LinkData(kMicrophoneInfo, &p.dropInOut->m_microphone, group);
    if (p.rivalsArenaLink) Gameponent::LinkData(kRivalsArena, &p.dropInOut->m_rivalsArena, group);
    Gameponent::LinkData(kActiveGameplay, &p.dropInOut->m_activeGameplay, group);
    CGuitarGameponent::LinkActiveGameplayData(*p.guitar, group);
    CHUDToGameGameponent::LinkFromHUDData(p.menus->GetHUDInput(), group);
    // The date-time is linked by its publish name, so the populator, set list, timeline and
    // onboarding need not know whether the synchronous or the asynchronous one was created.
    Gameponent::LinkData(kDateTimePublishName, &p.populator->GetDateTimeInput(), group);
    CSetlistPopulatorGameponent::LinkSetlistTracks(&p.setlist->GetSetlistTracksInput()).Link(group);
    Gameponent::LinkData(kDateTimePublishName, &p.setlist->GetDateTimeInput(), group);
    Gameponent::LinkData(kSessionModel, &p.ruleset->GetSessionModelInput(), group);
    Gameponent::LinkData(kDateTimePublishName, &p.timeline->m_DateTimeInput, group);
    Gameponent::LinkData(kAssetChannelData, &p.timeline->m_AssetChannelInput, group);
    Gameponent::LinkData(kTransition, &p.setlist->GetTransitionInput(), group);
    Gameponent::LinkData(kTransitionCommands, &p.video->m_Commands, group);
    CHUDToGameGameponent::LinkFromHUDData(p.vanta->GetHUDInput(), group);
    CGuitarGameponent::LinkRulesetData(*p.guitar, group);
    p.scoring->LinkInputs(group);
    p.singingLogic->LinkInputs(group);
    p.singingScoring->LinkInputs(group);
    CGameponentGameToHUD::LinkAllInputs(*p.toHUD, group);
    p.difficulty->LinkInputs(group);
    p.active->LinkInputs(group);
    // Not covered by HasAllParts, so a refused zeruzevuras gameponent costs just these four links
    // and not the whole set-up.
    if (CGameponentZeruzevuras* z = p.zeruzevuras) {
        Gameponent::LinkData(kGuitar, &z->m_guitar, group);
        Gameponent::LinkData(kZeruzevuraRuleset, &z->m_rulesets, group);
        Gameponent::LinkData(kTrack, &z->m_track, group);
        Gameponent::LinkData(kChooserData, &z->m_chooser, group);
    }
    Gameponent::LinkData(kTrack, &p.sessionModel->m_track, group);
    Gameponent::LinkData(kZeruzevuraData, &p.sessionModel->m_zeruzevura, group);
    Gameponent::LinkData(kSetlist, &p.sessionModel->m_setlist, group);
    if (p.onboarding) Gameponent::LinkData(kDateTimePublishName, &p.onboarding->m_DateTimeInput, group);
}

// These links follow the autoplay brains and the rival players' records. The same precondition
// holds as for LinkSetup: the parts are dereferenced untested.
void LinkLast(const SSetupParts& p, CEventListenerGroup& group) {
    p.calibration->LinkInputs(group);
    Gameponent::LinkData(kGuitar, &p.tracker->m_guitar, group);
    Gameponent::LinkData(kTrack, &p.tracker->m_track, group);
    Gameponent::LinkData(kTrack, &p.logger->m_TrackData, group);
    Gameponent::LinkData(kTrack, &p.totem->GetTrackInput(), group);
    // The vanta power is linked in two places: its HUD input in LinkSetup and its guitar input
    // here.
    Gameponent::LinkData(kGuitarPlayerInput, &p.vanta->GetGuitarInput(), group);
}

// The player-session model's two option bytes as its 16-bit value, the
// first in the low byte.
u16 SessionModelOptions(u8 first, u8 second) { return u16(first | (u32(second) << 8)); }

// Both channel set-ups fill their set lists the same way: kind 5, no parameters.
SSetlistPopulatorSetup ChannelPopulatorSetup() {
    SSetlistPopulatorSetup setup;
    setup.m_iKind = 5;
    setup.m_aiParams[0] = setup.m_aiParams[1] = setup.m_aiParams[2] = setup.m_aiParams[3] = -1;
    setup.m_iExtra = 0;
    return setup;
}

// What both set-ups create right after the guitar, in this order. The
// scheduled channel's powers are downloaded and go off when their player
// falls asleep; on demand they do neither.
template <typename CreateFn>
void CreateGuitarFollowers(SSetupParts& p, CGameModeBase& mode, bool deactivateWhenAsleep, CreateFn create) {
    // The caller passes its own Create as a callable, since this free function has no mode member
    // to call. It has to return what it created, because p.vanta is taken from it and the links
    // need that part.
    create(new CGuitarStyleDetectorComponent());
    // Takes the game time record, so the mode must have called CreateGameTimeRecord before it gets
    // here.
    create(new CHUDVisibilityGameponent(CGameTimeRecord::Get()));
    create(new CAudioControlGameponent());
    p.vanta = create(new CGameponentVantaPower(CGamePlayers::Get(), deactivateWhenAsleep, false));
    create(new CGameponentBoosterEventHandler());
    // The booster keeps no persistent record: it reads and charges the
    // inventory through the inventory cache.
    create(new CGameponentBooster());
    // The add may yield null. Registering kOnlineError connects this handler to PostOnlineError,
    // through which the modes report time-outs, failed archives and HUD failures.
    if (auto* errors = GameModeGameponents::AddGameponent<COnlineErrorHandlingGameponent>(mode))
        errors->AddErrorEvent(CFixedString<128>(ChannelModeEvents::kOnlineError));
}

// The timeline reads the owner data's scheduled-content overrides; without
// owner data it has none.
void HandOverrides(CGameponentAssetTimeline* timeline, CPersistentGameData* owner) {
    // The overrides are a part of the owner data, so their address is taken only when that data
    // exists.
    if (timeline) timeline->SetModeContext(owner ? &owner->GetScheduledContentOverrides() : nullptr);
}

// The song and pro leaderboards, on the owner data's adapters (none
// without owner data).
template <typename CreateFn>
void CreateLeaderboards(CPersistentGameData* owner, CreateFn create) {
    // The test guards the member call itself: without owner data there is no object to ask for an
    // adapter, and null is passed instead.
    create(new CGameponentQBTVLeaderboard(owner ? &owner->GetQBTVLeaderboardAdapter() : nullptr));
    create(new CGameponentQBTVProLeaderboards(owner ? &owner->GetQBTVProLeaderboardsAdapter() : nullptr));
}

// Each autoplay brain takes the guitarist of its role and the guitar's
// records for that role, when there is one; a brain without a player keeps
// its construction defaults.
void WireBrains(CAutoPlayGuitarGameponent* autoplay, CGuitarGameponent* guitar) {
    // The brains judge against the guitar's own stream, so both gameponents must exist. LinkAll
    // sees to that before it calls this.
    autoplay->UseJudgement(&guitar->GetStream());
    CGamePlayers* players = CGamePlayers::Get();
    // With a single guitarist, role 0 is wired to that player and the remaining roles have their
    // chord owner cleared.
    for (u32 i = 0; i < CAutoPlayGuitarGameponent::kRoles; ++i) {
        CPlayer* player = players ? players->GetPlayerForRole(kRoleGuitar, i) : nullptr;
        if (player)
            autoplay->Wire(i, player, kAutoplayStep);
        else
            autoplay->SetChordOwner(i, nullptr);
    }
}

// Every part the links reach; one the set refused is missing.
bool HasAllParts(const SSetupParts& p, const CAutoPlayGuitarGameponent* autoplay) {
    // The list must hold each part that LinkSetup, LinkLast or WireBrains dereferences without a
    // test. The four optional parts are left out on purpose, as their absence is normal in one
    // set-up or the other.
    const void* parts[] = {p.guitar,       p.dropInOut,   p.menus,   p.populator,    p.setlist,
                           p.ruleset,      p.timeline,    p.video,   p.vanta,        p.scoring,
                           p.singingLogic, p.singingScoring, p.toHUD, p.difficulty,  p.active,
                           p.sessionModel, p.calibration, p.tracker, p.logger,       p.totem,
                           autoplay};
    for (const void* part : parts)
        if (!part) return false;
    return true;
}

// Both rival players read the guitar's records of each role: remote play is
// handed them and zeruzevura play copies them.
void HandRoleRecords(CGuitarGameponent* guitar, CGameponentGuitarRemotePlay* remote, CGameponentZeruzevuraPlay* avatar) {
    // Without remote play the zeruzevura play gets nothing either, because it copies its records
    // from there.
    if (!remote) return;
    GuitarRoleRecords::Table records;
    // The entries share the guitar's one stream and differ in the role index and in that role's
    // chord and gem state tables.
    for (u32 r = 0; r < GuitarRoleRecords::kRoles; ++r)
        records[r] = {&guitar->GetStream(), r, CGuitarGameponent::GetChordStateTable(r),
                      CGuitarGameponent::GetGemStateTable(r)};
    // The order matters: the copy below reads what this line has just stored.
    remote->SetRoleRecords(records);
    if (avatar) avatar->CopyRoleRecords(*remote);
}

// The links in their order: the shared pass, the autoplay brains and the
// rival players' records, the last five. The on-demand play has no rival
// players.
void LinkAll(const SSetupParts& p, CAutoPlayGuitarGameponent* autoplay, CGameponentSet* set,
             CGameponentGuitarRemotePlay* remote = nullptr, CGameponentZeruzevuraPlay* avatar = nullptr) {
    // Without a set there is no listener group to hold the links.
    if (!set) return;
    // A set too full for the set-up leaves it unlinked rather than linking
    // through parts that were never made.
    if (!HasAllParts(p, autoplay)) {
        // The gameponents already created stay in the set; they just receive no data through these
        // links.
        Log::Print(0, "GameMode", "channel set-up incomplete: its gameponents are left unlinked");
        return;
    }
    CEventListenerGroup& group = set->GetListenerGroup();
    // The parts have been checked by now, which is what allows this pass and the ones after it to
    // dereference them freely.
    LinkSetup(p, group);
    WireBrains(autoplay, p.guitar);
    HandRoleRecords(p.guitar, remote, avatar);
    LinkLast(p, group);
}

}  // namespace

void CQBTVGameModeCommon::BindSetlistRecord(CGameponentSetlist* setlist, CPersistentGameData* owner) {
    // The record is a member of the mode, so the address given to the set list stays good while
    // the mode lives. Without owner data it is bound to null, and the set list is given null
    // rather than an empty record.
    m_setlistRecord.Bind(owner ? &owner->GetGameplay() : nullptr);
    if (setlist) setlist->SetGameplayData(owner ? &m_setlistRecord : nullptr);
}

// Builds the scheduled channel's gameponents and keeps in p the ones that must be linked. Nothing
// is linked until the end, as many consumers are created before their producers. The order of
// creation is also the order of the frame, so moving a line changes whether a gameponent sees this
// frame's data or the last one's.
void CGameModeQBTV::CreateGameponents() {
    HeapManager* heaps = HeapManager::Instance();
    // While this object is in scope, what this thread allocates with new comes from the named
    // heap. It is declared at the top so that it covers all the creations below.
    CScopedThreadHeap onHeap(heaps ? heaps->FindHeap("Default") : nullptr);
    const CGameConfig* config = GameConfig::Get();
    const bool onboarding = m_options.m_bOnboarding != 0;
    CPersistentGameData* owner = OwnerData();
    SSetupParts p;

    // Created first when the service is there, ahead of even the game time.
    if (ServiceAvailable(kRewardPrioritisationService)) Create(new CGameponentRewardEventSequencer());
    Create(new CGameponentGameTime());
    // The record has to exist before CreateGuitarFollowers, which hands it to the HUD visibility
    // gameponent.
    CreateGameTimeRecord();
    Create(new CHUDToGameGameponent());
    // The host's clock is used when the config does not ask for the asynchronous one and this is
    // not onboarding. A missing config outside onboarding thus gives the synchronous date-time,
    // while onboarding gives an asynchronous one started at 0 whatever the config says.
    if (!(config && config->UseAsynchronousDateTime) && !onboarding)
        Create(new CGameponentSynchronousDateTime(&g_hostClock));
    else
        Create(new CGameponentAsynchronousDateTime(0));
    p.menus = GameModeGameponents::AddGameponent<CGameponentInGameMenus>(*this);
    Create(new CGameponentRewardServiceMonitor());
    Create(new CGameponentScheduledAssetTimelineProvider());
    // Outside onboarding the pointer stays null, and LinkSetup leaves out its date-time link.
    if (onboarding) p.onboarding = Create(new CGameponentQBTVOnboarding());
    // Kept in p here, unlike on demand, so that its avatar is linked to the zeruzevura data.
    p.customisation = Create(new CGameponentQBTVCustomisationLoader());
    p.timeline = GameModeGameponents::AddGameponent<CGameponentAssetTimeline>(
        *this, CGameponentAssetTimeline::SSettings{CGameponentAssetTimeline::kRivalsLoader, onboarding ? 1u : 0u});
    // The timeline may be null if the set refused it; HandOverrides tests for that.
    HandOverrides(p.timeline, owner);
    p.ruleset = Create(new CRulesetGameponent());
    p.video = Create(new CGameponentVideoTransition(SVideoTransitionSetup::FromSharedVideos(nullptr)));
    p.populator = Create(new CSetlistPopulatorGameponent(ChannelPopulatorSetup()));
    p.setlist = Create(new CGameponentSetlist(SSetlistGameponentSetup()));
    BindSetlistRecord(p.setlist, owner);
    Create(new CGameponentGuitarLocalPlay());
    // These two are kept as locals and not in the parts because only HandRoleRecords needs them,
    // and it accepts null for both.
    auto* remotePlay = Create(new CGameponentGuitarRemotePlay());
    auto* zeruzevuraPlay = Create(new CGameponentZeruzevuraPlay());
    // The guitar is made further down, so the brains cannot be wired yet; WireBrains does it once
    // both exist.
    auto* autoplay = Create(new CAutoPlayGuitarGameponent());
    p.active = Create(new CGameponentActiveGameplay());
    p.dropInOut = Create(new CGameponentDropInDropOut(true));
    p.guitar = Create(new CGuitarGameponent());
    // The true lets the vanta powers go off when their player falls asleep. The lambda is generic
    // so that Create gives back the concrete type, which p.vanta needs.
    CreateGuitarFollowers(p, *this, true, [this](auto* g) { return Create(g); });
    // A channel session is never the opening set.
    p.calibration = Create(new CGameponentLiveCalibration(false));
    GameModeGameponents::AddGameponent<CGameponentCyberSing>(*this);
    p.singingLogic = Create(new CGameponentSinging_Logic());
    p.singingScoring = Create(new CGameponentSinging_Scoring());
    p.scoring = GameModeGameponents::AddGameponent<CScoringGameponent>(*this);
    p.toHUD = Create(new CGameponentGameToHUD());
    p.totem = Create(new CGameponentLocalTotem());
    Create(new CGameponentGuitarModifiers());
    Create(new CGameponentRemoteEventTranslator());
    p.difficulty = Create(new CGameponentDynamicDifficulty());
    p.tracker = Create(new CGameponentZeruzevuraPerformanceTracker());
    Create(new CZeruzevuraRulesetGameponent());
    CGameponentZeruzevuraChooser::SSettings chooser;
    // With matchmaking allowed the chooser gets mode 0 and the flag set; without it, mode 2 and
    // the flag clear. The session model further down follows the same member, so the two agree.
    chooser.m_uMode = m_bMatchmakingAllowed ? 0 : 2;
    chooser.m_bMatchmaking = m_bMatchmakingAllowed != 0;
    Create(new CGameponentZeruzevuraChooser(chooser));
    p.zeruzevuras = Create(new CGameponentZeruzevuras());
    // Matchmaking is the second option, which sits in the high byte: allowed gives 0 | (1 << 8) =
    // 256, not allowed gives 0.
    p.sessionModel = GameModeGameponents::AddGameponent<CGameponentPlayerSessionModel>(
        *this, SessionModelOptions(0, m_bMatchmakingAllowed ? 1 : 0));
    GameModeGameponents::AddGameponent<CGameponentRecommendation>(*this);
    // Without owner data the leaderboards get no adapters at all, never an
    // address made from an absent record.
    CreateLeaderboards(owner, [this](auto* g) { return Create(g); });
    // Optional, and not one of the linked parts, so it can be absent without leaving the set-up
    // incomplete.
    if (ServiceAvailable(kVIPService)) Create(new CGameponentVIP());
    p.logger = GameModeGameponents::AddGameponent<CGameponentQBTVExternalLogger>(*this, kGameModeId);
    Create(new CGameponentConnectionStatusMonitor());

    // Comes after the last creation, since LinkAll needs the finished parts. Only this set-up
    // passes the two rival players.
    LinkAll(p, autoplay, GetGameponentSet(), remotePlay, zeruzevuraPlay);
}

// Builds the on-demand session's gameponents in an order of its own: the guitar comes after the
// tracker and the ruleset, and the calibration close to the end. Start calls this before it uses
// m_pDateTime, which is set here.
void CGameModeQBTVOnDemand::CreateGameponents() {
    HeapManager* heaps = HeapManager::Instance();
    CScopedThreadHeap onHeap(heaps ? heaps->FindHeap("Default") : nullptr);
    CPersistentGameData* owner = OwnerData();
    CGameData* data = CGameData::Get();
    SSetupParts p;
    // Leaves the drop-in/drop-out without rivals arena data; the rest of its links are made as on
    // the channel.
    p.rivalsArenaLink = false;
    const i32 kind = m_request.m_iKind;

    if (ServiceAvailable(kRewardPrioritisationService)) Create(new CGameponentRewardEventSequencer());
    Create(new CGameponentGameTime());
    CreateGameTimeRecord();
    Create(new CHUDToGameGameponent());
    // Made earlier than on the channel, and not linked.
    Create(new CGameponentQBTVCustomisationLoader());
    // Starts from the host's present time. Start reads this clock to work out how long ago the
    // request was made, and turns to the host if the set refused it and the pointer is null.
    m_pDateTime = Create(new CGameponentAsynchronousDateTime(IChannelModeHost::Current().GetTimeMs()));
    // Held in the parts as well, so that LinkSetup gives it the track publication.
    p.dateTime = m_pDateTime;
    Create(new CGameponentRewardServiceMonitor());
    Create(new CGameponentScheduledAssetTimelineProvider());
    // Takes the default settings, where the channel picks a loader and an onboarding flag.
    p.timeline = GameModeGameponents::AddGameponent<CGameponentAssetTimeline>(*this);
    HandOverrides(p.timeline, owner);
    p.menus = GameModeGameponents::AddGameponent<CGameponentInGameMenus>(*this);
    p.populator = Create(new CSetlistPopulatorGameponent(ChannelPopulatorSetup()));
    p.setlist = Create(new CGameponentSetlist(SSetlistGameponentSetup()));
    BindSetlistRecord(p.setlist, owner);
    Create(new CGameponentGuitarLocalPlay());
    auto* autoplay = Create(new CAutoPlayGuitarGameponent());
    p.active = Create(new CGameponentActiveGameplay());
    // The channel passes true here; on demand the drop-in/drop-out is made with false.
    p.dropInOut = Create(new CGameponentDropInDropOut(false));
    p.video = Create(new CGameponentVideoTransition(SVideoTransitionSetup::FromSharedVideos(nullptr)));
    p.tracker = Create(new CGameponentZeruzevuraPerformanceTracker());
    p.ruleset = Create(new CRulesetGameponent());
    p.guitar = Create(new CGuitarGameponent());
    // The false keeps the vanta powers on while their player is asleep.
    CreateGuitarFollowers(p, *this, false, [this](auto* g) { return Create(g); });
    GameModeGameponents::AddGameponent<CGameponentCyberSing>(*this);
    p.singingLogic = Create(new CGameponentSinging_Logic());
    p.singingScoring = Create(new CGameponentSinging_Scoring());
    p.scoring = GameModeGameponents::AddGameponent<CScoringGameponent>(*this);
    // Premium shows choose their own zeruzevuras once; the other kinds once
    // from the multiplayer ones.
    if (kind == EQBTVOnDemandType_PremiumShow || kind == EQBTVOnDemandType_Tracks ||
        kind == EQBTVOnDemandType_PremiumEntryRequirements) {
        // Uses mode 1 for all three kinds, where the channel picks 0 or 2. A request of any other
        // kind gets no chooser at all.
        CGameponentZeruzevuraChooser::SSettings chooser;
        chooser.m_uMode = 1;
        if (kind == EQBTVOnDemandType_PremiumShow) {
            chooser.m_bShow = true;
            // The first two request numbers name the show, the same two that Start passes first to
            // QueuePremiumShow.
            chooser.m_aiShow[0] = m_request.m_aiNumbers[0];
            chooser.m_aiShow[1] = m_request.m_aiNumbers[1];
        }
        Create(new CGameponentZeruzevuraChooser(chooser));
    }
    Create(new CZeruzevuraRulesetGameponent());
    // The two flags are opposites: a premium show gives true and false, and any other kind false
    // and true.
    p.zeruzevuras = Create(new CGameponentZeruzevuras(kind == EQBTVOnDemandType_PremiumShow,
                                                      kind != EQBTVOnDemandType_PremiumShow));
    // The first option is set and the second clear, so the packed value is 1 | (0 << 8) = 1.
    p.sessionModel = GameModeGameponents::AddGameponent<CGameponentPlayerSessionModel>(*this, SessionModelOptions(1, 0));
    // Kept in p for two uses: the shared links, and the ruleset link made at the end of this
    // method.
    p.toHUD = Create(new CGameponentGameToHUD());
    p.totem = Create(new CGameponentLocalTotem());
    Create(new CGameponentGuitarModifiers());
    p.difficulty = Create(new CGameponentDynamicDifficulty());
    GameModeGameponents::AddGameponent<CGameponentRecommendation>(*this);
    CreateLeaderboards(owner, [this](auto* g) { return Create(g); });
    p.logger = GameModeGameponents::AddGameponent<CGameponentQBTVExternalLogger>(*this, kGameModeId);
    Create(new CGameponentConnectionStatusMonitor());
    // A channel session is never the opening set.
    p.calibration = Create(new CGameponentLiveCalibration(false));
    if (ServiceAvailable(CGameModeQBTV::kVIPService)) Create(new CGameponentVIP());
    // Missing game data counts as not onboarding.
    if (data && data->GetChannelFlags().m_bOnboarding)
        Create(new CGameponentQBTVOnDemandOnboarding());

    // With no rival players passed, HandRoleRecords returns at once and the other passes run as
    // usual.
    LinkAll(p, autoplay, GetGameponentSet());
    // Only the on-demand channel ranks its players for the HUD.
    CGameponentSet* set = GetGameponentSet();
    // LinkAll does not report whether it linked, so its check is repeated here. Otherwise an
    // incomplete set-up, which LinkAll leaves unlinked, would still get this one link.
    if (set && p.toHUD && HasAllParts(p, autoplay))
        Gameponent::LinkData(RulesetNames::kPublish, &p.toHUD->m_ruleset, set->GetListenerGroup());
}
