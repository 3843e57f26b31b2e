/*
 * Turns game events and a per-frame poll into award statistics, then asks the awards manager to
 * re-evaluate the awards of a named group. Events update m_pStatistics and a few per-song fields
 * first, and Evaluate then leads back into the Progress methods, which read those values or the
 * festival acts and return a new progress number. MakeEvaluator ties an award's type to its
 * Progress method, and for some types also to an event handler. Song state is reset in
 * OnSongBegin, consumed in OnLeadOutEnter and closed in OnSongEndAchievementData. Statistics exist
 * between Initialise and Shutdown, while the main event subscription lasts as long as the
 * listener, so handlers must cope with missing statistics.
 */
#include "progression/awards/achievement_listener.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/field_descriptor.h"
#include "game/config/setlists.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/option_payloads.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/rulesets.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/services/festival_access.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/stage_game_mode.h"
#include "progression/awards/award_evaluator.h"
#include "progression/awards/awards_manager.h"

#include <atomic>
#include <strings.h>

using namespace AwardStat;

namespace {

// Answers for Current while nothing is installed, so callers can use the returned reference
// without a null test.
IAwardGameState g_absent;
// Holds only the pointer and owns nothing; it is atomic so that Install and Current may run on
// different threads. An installed object has to outlive its use through Current.
std::atomic<IAwardGameState*> g_pState{nullptr};

using SEventRow = TEventHandlerRow<CAchievementListener>;

// In the order they are subscribed.
const SEventRow kGameEvents[] = {
    {"EVENT_SETLIST_ASSIGNED", &CAchievementListener::OnSetlistAssigned},
    {"EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED", &CAchievementListener::OnModeUnloadStarted},
    {"EVENT_GAMEMODE_QBTV_ONDEMAND_LOADED", &CAchievementListener::OnQbtvLoaded},
    {"EVENT_GAMEMODE_QBTV_UNLOAD_STARTED", &CAchievementListener::OnQbtvUnloadStarted},
    {"EVENT_GAMEMODE_QBTV_LOADED", &CAchievementListener::OnQbtvLoaded},
    {"EVENT_GAMEMODE_VIREDAROZAZ_UNLOAD_STARTED", &CAchievementListener::OnModeUnloadStarted},
    {"EVENT_GAMEMODE_VIREDAROZAZ_LOADED", &CAchievementListener::OnConcertLoaded},
    {"EVENT_SONG_BEGIN", &CAchievementListener::OnSongBegin},
    {"EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", &CAchievementListener::OnRuleset},
    {"EVENT_GUITAR_STRUM", &CAchievementListener::OnGuitarStrum},
    {"EVENT_CREDITS_FINISHED", &CAchievementListener::OnCreditsFinished},
    {"EVENT_PLAYER_HANDEDNESS_UPDATED", &CAchievementListener::OnHandednessUpdated},
    {"EVENT_MULTIPLAYER_OPTION_CHANGED", &CAchievementListener::OnMultiplayerOptionChanged},
    {"EVENT_INVENTORY_ITEM_ACQUIRED", &CAchievementListener::OnInventoryItemAcquired},
    {"EVENT_GUITAR_MODIFIER_CHANGED", &CAchievementListener::OnGuitarModifierChanged},
    {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", &CAchievementListener::OnChannelChangeCompleted},
    {"EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", &CAchievementListener::OnActiveGameplay},
    {"EVENT_STATE_LEADOUT_ENTER", &CAchievementListener::OnLeadOutEnter},
    {"EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &CAchievementListener::OnDifficultyChangeReset},
};

// Subscribed by Initialise and dropped by Shutdown, unlike the table above, which follows the
// listener's constructor and destructor.
const SEventRow kSessionEvents[] = {
    {"EVENT_ACHIEVEMENT_DATA_UPDATED_SONG_END", &CAchievementListener::OnSongEndAchievementData},
    {"EVENT_TUTORIAL_RESTART_DIALOG_SHOWN", &CAchievementListener::OnTutorialRestartDialogShown},
    {"EVENT_MARKETPLACE_CONSUME_RESPONSE", &CAchievementListener::OnMarketplaceConsumeResponse},
    {"EVENT_LAST_TEN_SECONDS_POSITIVE_SWITCH", &CAchievementListener::OnLastTenSecondsPositiveSwitch},
    {"EVENT_VANTAPOWER_ACTIVATED", &CAchievementListener::OnVantaPowerActivated},
};

// The four award groups handed to Evaluate. They are hashed from this text on each call, so the
// spelling has to match the name the awards are grouped under.
constexpr const char* kAchievements = "achievements";
constexpr const char* kImmediate = "immediate_achievement";
constexpr const char* kInSong = "in_song_achievement";
constexpr const char* kSongComplete = "song_complete_achievement";
constexpr const char* kAllTracksSetlist = "QBLive_Quickplay_AllTracks";
constexpr u32 kMaxActHashes = 14;
constexpr u32 kTopRating = 5;
constexpr u32 kFinishPlaces = 5;
// One past the last counted place (0 to 4). As a finish position it adds to no top-N counter, yet
// it still lies above all five indices, so the consecutive runs are cleared.
constexpr u32 kNotFound = 5;
constexpr u32 kPlayerCardItemType = 2;
constexpr i32 kEmptyPowerId = -1;

// Null and empty text both give 0 without reaching HashName.
u32 Hash(const char* text) { return text && *text ? HashName(text).Value() : 0; }

// The award's act names as hashes (built at load), at most 14.
u32 ActHashes(const CAwardData& award, u32 (&out)[kMaxActHashes]) {
    // Only the first n entries of out are written. The rest stay uninitialised, so callers must
    // loop to the returned count and not to kMaxActHashes.
    u32 n = 0;
    for (u32 i = 0; i < award.m_aActsToCompleteHashes.Count() && n < kMaxActHashes; ++i)
        out[n++] = award.m_aActsToCompleteHashes[i];
    return n;
}

// Returns the position and not just a yes or no, because the band handlers use it as the slot of a
// statistics array. With duplicate hashes the first position wins.
i32 FindHash(const u32* hashes, u32 count, u32 hash) {
    for (u32 i = 0; i < count; ++i)
        if (hashes[i] == hash) return i32(i);
    return -1;
}

// A comparison with a bound is made on unsigned 32-bit values; a bound left
// at its signed default (or any negative bound) reads as no bound.
u32 LowerBound(const CAwardData& a) { return a.m_iLowerBoundTest < 0 ? 0u : u32(a.m_iLowerBoundTest); }
// With no upper bound this is the largest u32, so a test of the form value <= UpperBound passes
// for any value.
u32 UpperBound(const CAwardData& a) { return a.m_iUpperBoundTest < 0 ? 0xFFFFFFFFu : u32(a.m_iUpperBoundTest); }

// A null act reads as 0, so an act that was not found counts as not completed and unrated.
i32 ActValue(const CAct* act, CAct::EProgress which) { return act ? act->GetProgress(which) : 0; }
// Negative progress is clamped before the cast; -1 would otherwise become 4294967295 and pass any
// lower bound.
u32 ActUValue(const CAct* act, CAct::EProgress which) {
    const i32 v = ActValue(act, which);
    return v > 0 ? u32(v) : 0u;
}
bool IsCompleted(const CAct* act) { return ActValue(act, CAct::PROGRESS_ACT_COMPLETED) != 0; }

// Accepts a null player and returns null when any link is missing. A non-null result therefore
// also proves that the player passed in was not null, which several callers rely on.
const CGuitarTrackScoreState* GuitarState(const CPlayer* player) {
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    return stats ? stats->GetGuitarStatistics() : nullptr;
}

// The channel-mode flag the game keeps while a channel mode plays.
bool IsChannelMode() {
    CGameData* data = CGameData::Get();
    const CPersistentGameData* block = data ? data->GetGameDataBlock() : nullptr;
    return block && block->IsChannelMode();
}

// Quick play: the concert mode launched with the listed tracks.
bool IsQuickPlay() {
    CGame* game = CGame::GetInstance();
    if (!game) return false;
    // The first concert mode in the list decides; later modes are not looked at once one is found.
    for (u32 i = 0; i < game->GetGameModeCount(); ++i)
        if (const auto* concert = dynamic_cast<const CGameModeViredArozaz*>(game->GetGameMode(i)))
            return concert->GetLaunch().m_uPlayKind == 1;
    return false;
}

// Gives 0 when no host is installed, which matches neither of the kinds 1 and 2 that the rules
// below test for.
i32 ChannelSessionMode() {
    IChannelModeHost* host = IChannelModeHost::Installed();
    return host ? host->GetChannelModeKind() : 0;
}

// Null when there is no game, no set list table or no such name, so callers must test the result.
const CLiveSetlist* FindSetlist(const char* name) {
    const CGame* game = CGame::GetInstance();
    const CSetlistTable* table = game ? game->GetSetlists() : nullptr;
    return table ? table->FindSetlist(name) : nullptr;
}

u32 SetlistTrackCount(const CLiveSetlist* setlist) { return setlist ? setlist->GetTrackNames().Count() : 0; }

const CFestival* CurrentFestival() {
    const CGame* game = CGame::GetInstance();
    return game ? game->m_pCurrentFestival : nullptr;
}

// Ignores case and treats null as empty text. The festival filters in MakeEvaluator and
// ProgressCompletedActs use strcmp instead, so those names have to match in case as well.
bool SameText(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

bool IsTutorial(const STrackRecord* track) { return track && track->tutorialTrack != 0; }

}  // namespace

IAwardGameState& IAwardGameState::Current() {
    // The pointer is loaded once into a local. Testing and dereferencing two separate loads could
    // see an Install(nullptr) in between.
    IAwardGameState* s = g_pState.load();
    return s ? *s : g_absent;
}

// Passing null brings back the default object; the previous state is not deleted here.
void IAwardGameState::Install(IAwardGameState* state) { g_pState.store(state); }

// The event manager must be initialised by this point for the subscription to take effect;
// otherwise Subscribe returns with its flag still false.
CAchievementListener::CAchievementListener(CAwardsManager& manager) : m_rManager(manager) { Subscribe(true); }

CAchievementListener::~CAchievementListener() {
    // Subscriptions go first so that no event reaches the listener while its cache and statistics
    // are torn down. After an earlier Shutdown the session call does nothing, because its flag is
    // already false.
    SubscribeSession(false);
    Subscribe(false);
    DestroyGuitarDataCache();
    m_pStatistics.reset();
}

void CAchievementListener::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // The flag makes repeated calls harmless: a second Subscribe(true) would otherwise register
    // each row twice and count events double. It changes only once the rows have really been
    // handed over.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    SubscribeRows(events, this, kGameEvents, on);
    m_bSubscribed = on;
}

void CAchievementListener::SubscribeSession(bool on) {
    EventManager& events = EventManager::Instance();
    if (on == m_bSessionSubscribed || !events.IsInitialised()) return;
    SubscribeRows(events, this, kSessionEvents, on);
    m_bSessionSubscribed = on;
}

// Builds a fresh statistics object and registers its values for the current local user. A second
// call replaces the object but does not subscribe twice.
void CAchievementListener::Initialise() {
    SubscribeSession(true);
    m_bDifficultyChanged = false;
    m_pStatistics = std::make_unique<CAwardStatistics>();
    m_pStatistics->RegisterValues(m_rManager.GetLocalUser());
}

// The statistics are deactivated before they are destroyed. The main event table stays subscribed,
// so its handlers can still run afterwards and find m_pStatistics null.
void CAchievementListener::Shutdown() {
    SubscribeSession(false);
    if (m_pStatistics) m_pStatistics->Deactivate();
    m_pStatistics.reset();
}

void CAchievementListener::StartStatisticsSession() {
    if (m_pStatistics) m_pStatistics->Activate();
}

// Callers update the statistics before this call, since the progress rules read them during the
// evaluation.
void CAchievementListener::Evaluate(const char* group) { m_rManager.EvaluateAwards(Hash(group)); }

const CAwardData* CAchievementListener::Award(u32 slot) const { return m_rManager.GetAward(slot); }
u32 CAchievementListener::Previous(u32 slot) const { return m_rManager.GetStoredProgress(slot); }

// Null when no user is signed in, when there is no player list or when the user is not among the
// players. It is looked up on each call and not stored, so no stale player pointer is kept.
CPlayer* CAchievementListener::LocalPlayer() const {
    const u32 user = m_rManager.GetLocalUser();
    CGamePlayers* players = CGamePlayers::Get();
    return user != kNoUser && players ? players->FindPlayerByUserID(user) : nullptr;
}

// Creates the guitar data receiver once; further load events find it and return. Its existence
// also tells Update that a playable mode is loaded.
void CAchievementListener::MakeGuitarDataCache() {
    if (m_pGuitarDataCache) return;
    m_pGuitarDataCache = new CGuitarGameponentData();
    m_pGuitarDataCache->SetPublishName(CGuitarGameponent::kPublishName);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Subscribe(CGuitarGameponent::kPublishName, EventDelegate(m_pGuitarDataCache, &CGameponent_Data::Receive));
}

void CAchievementListener::DestroyGuitarDataCache() {
    if (!m_pGuitarDataCache) return;
    EventManager& events = EventManager::Instance();
    // The delegate is built from the same object and method as in MakeGuitarDataCache so that it
    // names the same subscription. This has to happen before the delete, or the event manager
    // would keep a pointer to freed memory.
    if (events.IsInitialised())
        events.Unsubscribe(CGuitarGameponent::kPublishName, EventDelegate(m_pGuitarDataCache, &CGameponent_Data::Receive));
    delete m_pGuitarDataCache;
    m_pGuitarDataCache = nullptr;
}

// ---------------------------------------------------------------------------
// Event handlers.

void CAchievementListener::OnSetlistAssigned(u32, u32 kind, u32, uptr value) {
    const auto* info = PayloadAs<CEventDataSetlistInfo>(kind, value);
    if (!info) return;
    // Kept for ProgressCompleteAct, which compares this name and type with the award's act.
    m_szSetlistName.Assign(info->m_szSetlistName.c_str());
    m_uSetlistTrackCount = info->m_uValue;
    m_uSetlistType = info->m_uState;
}

void CAchievementListener::OnQbtvLoaded(u32, u32, u32, uptr) {
    bool newDay = false;
    if (AreStatisticsReady()) {
        m_pStatistics->ChannelTimerRestart();
        newDay = m_pStatistics->UpdateQbtvDay();
    }
    MakeGuitarDataCache();
    // Evaluated only when UpdateQbtvDay reported a change, so loading the mode again without one
    // costs no evaluation.
    if (newDay) Evaluate(kAchievements);
}

void CAchievementListener::OnConcertLoaded(u32, u32, u32, uptr) { MakeGuitarDataCache(); }

void CAchievementListener::OnQbtvUnloadStarted(u32, u32, u32, uptr) {
    // Both clocks stop before the mode goes away, so time spent outside it is not added to the
    // channel or total play time.
    if (AreStatisticsReady()) {
        m_pStatistics->ChannelTimerStop();
        m_pStatistics->QbtvTimerStop();
    }
    DestroyGuitarDataCache();
}

void CAchievementListener::OnModeUnloadStarted(u32, u32, u32, uptr) { DestroyGuitarDataCache(); }

void CAchievementListener::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, value);
    if (!begin) return;
    // The set list's current index (-1 outside a set list sets no flag).
    m_uSongInSet = u32(begin->m_iTrackValueB);
    // Forgetting the last scored track lets the same song count again for ProgressScoreQbtv when
    // it is played a second time.
    m_szLastScoredTrack.Assign("");
    m_bDifficultyChanged = false;
    // -1 means no standings have arrived for this song, which differs from kNotFound, where
    // standings came but the player was not in the first five.
    m_iLocalFinishPosition = -1;
    m_bInSong = true;
    if (!AreStatisticsReady()) return;
    CAwardStatistics& s = *m_pStatistics;
    // A snapshot of a running total, from which the rules work out the activations within this
    // song. With 40 at the start and 43 now, the song has 3.
    s.SetSongStartActivations(u32(s.Get(kQbtvVantaPowerActivations)));
    s.SetHandednessChanged(false);
    // The grip to compare with in OnHandednessUpdated. When no local player is found the previous
    // value stays.
    if (const CPlayer* player = LocalPlayer()) m_uGripAtSongStart = u32(player->GetGrip());
    s.ClearConditionMask();
    s.SetLastInSongValue(0);
    s.SetCurrentScore(0);
}

void CAchievementListener::OnRuleset(u32, u32 kind, u32, uptr value) {
    const auto* data = PayloadAs<CRulesetGameponentData>(kind, value);
    if (!data) return;
    // Set before the player is looked up, so that standings without a recognised local player
    // still count as a finish outside the first five.
    m_iLocalFinishPosition = i32(kNotFound);
    const CPlayer* player = LocalPlayer();
    if (!player) return;
    const u64 id = player->CopyUserID();
    const PlayerEntryList& list = data->m_standings;
    const u32 n = list.m_uCount < kFinishPlaces ? list.m_uCount : kFinishPlaces;
    // An id of 0 is excluded because it could otherwise match a standings entry whose id is also
    // 0. The stored position counts from 0, so the winner gets 0.
    for (u32 i = 0; i < n; ++i)
        if (id != 0 && list.m_aEntries[i].m_userId.m_uId == id) {
            m_iLocalFinishPosition = i32(i);
            return;
        }
}

void CAchievementListener::OnGuitarStrum(u32, u32 kind, u32, uptr value) {
    const auto* strum = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    if (!strum || !IsChannelMode() || !HasStatistics()) return;
    const CPlayer* player = strum->m_pPlayer;
    // The event may carry the player itself or only an index; the index is used when the pointer
    // is null.
    if (!player) {
        CGamePlayers* players = CGamePlayers::Get();
        player = players ? players->GetPlayerAtIndex(strum->m_iPlayerIndex) : nullptr;
    }
    const u32 user = m_rManager.GetLocalUser();
    // Only the local user's strums count. The test for kNoUser keeps a player without a user from
    // matching when nobody is signed in.
    if (player && user != kNoUser && player->GetUserID() == user) m_pStatistics->Add(kQbtvStrumCount, 1);
}

void CAchievementListener::OnCreditsFinished(u32, u32, u32, uptr) {
    // The count is raised before the evaluation reads it, and the event goes out last, when both
    // are done.
    if (HasStatistics()) m_pStatistics->Add(kCreditWatchCount, 1);
    Evaluate(kImmediate);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_CREDIT_WATCHED_ACHIEVEMENT_UPDATED"), EventArgNone);
}

void CAchievementListener::OnHandednessUpdated(u32, u32 kind, u32, uptr value) {
    const auto* payload = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    if (!payload || !HasStatistics()) return;
    CPlayer* player = payload->m_pPlayer;
    if (!player) {
        CGamePlayers* players = CGamePlayers::Get();
        player = players ? players->GetPlayerAtIndex(payload->m_iPlayerIndex) : nullptr;
    }
    // Comparing pointers is enough here, and the null test comes first because LocalPlayer can be
    // null too, which would make two nulls equal.
    if (!player || player != LocalPlayer()) return;
    const CPlayerDataGuitarInfo* info = player->Find<CPlayerDataGuitarInfo>();
    // The grip must differ from the one at the start of the song. Once set, the mark stays until
    // the next OnSongBegin, even if the player switches back.
    if (info && info->m_bGripChanged && u32(info->m_iGrip) != m_uGripAtSongStart)
        m_pStatistics->SetHandednessChanged(true);
}

void CAchievementListener::OnMultiplayerOptionChanged(u32, u32 kind, u32, uptr value) {
    const auto* option = PayloadAs<COptionsEventData>(kind, value);
    // The customisation record lives in a layer above; its item id is read
    // through its declared field.
    if (!option || !option->GetTypeInfo()->IsKindOf(HashName("CEventDataCustomiastionChange"))) return;
    const CFieldDescriptor* field = nullptr;
    const FieldList& fields = option->GetTypeInfo()->Fields();
    for (u32 i = 0; i < fields.Count() && !field; ++i)
        if (fields[i] && SameText(fields[i]->Name(), "HighwayID")) field = fields[i];
    u32 id = 0xFFFFFFFFu;
    const auto* valueField = dynamic_cast<const CValueField*>(field);
    // A missing field leaves the pointer null, and the cast keeps it null, so this one test covers
    // an absent name, another field class and another kind. The kind matters because GetValue
    // writes straight into a u32.
    if (!valueField || valueField->GetKind() != kFieldUInt32) return;
    valueField->GetValue(option, &id);
    // The all-ones value is both the preset and the sign for no item, so it is not recorded as an
    // equipped highway.
    if (id == 0xFFFFFFFFu) return;
    if (AreStatisticsReady()) m_pStatistics->AddEquippedHighway(id);
    Evaluate(kImmediate);
}

void CAchievementListener::OnInventoryItemAcquired(u32, u32 kind, u32, uptr value) {
    const auto* item = PayloadAs<CEventDataInventoryItemAcquired>(kind, value);
    if (!item || item->m_iItemType != i32(kPlayerCardItemType)) return;
    // Cards handed out while onboarding runs are not the player's own doing.
    const CGameData* data = CGameData::Get();
    if (data && data->IsOnboarding()) return;
    if (AreStatisticsReady()) m_pStatistics->AddAcquiredPlayerCard(u32(item->m_iItemId));
    Evaluate(kImmediate);
}

void CAchievementListener::OnGuitarModifierChanged(u32, u32 kind, u32, uptr value) {
    const auto* change = PayloadAs<CEventDataGuitarModifierChanged>(kind, value);
    if (!change) return;
    // Takes the highest modifier now equipped, or 0 when all are kGuitarModifierNone. It is stored
    // with Set, so the statistic falls again when a high modifier is removed.
    u32 level = 0;
    for (u32 m : change->m_auModifiers)
        if (m != kGuitarModifierNone && m > level) level = m;
    if (AreStatisticsReady()) m_pStatistics->Set(kQbtvMaxGuitarModifierLevel, level);
    Evaluate(kImmediate);
}

void CAchievementListener::OnChannelChangeCompleted(u32, u32, u32, uptr) {
    // The time in a channel starts afresh with each completed change; the total play timer is left
    // running.
    if (HasStatistics()) m_pStatistics->ChannelTimerRestart();
}

void CAchievementListener::OnActiveGameplay(u32, u32 kind, u32, uptr value) {
    const auto* data = PayloadAs<CGameponentDataActiveGameplay>(kind, value);
    if (!data || !IsChannelMode() || !AreStatisticsReady()) return;
    const CPlayer* player = LocalPlayer();
    if (!player) return;
    const i32 index = player->GetPlayerIndex();
    const SPerPlayerFlags& active = data->m_gameplayActive;
    // The sign is checked before the cast, since -1 would turn into 4294967295. An index outside
    // the published flags counts as inactive and stops both timers.
    if (index >= 0 && u32(index) < active.m_uCount && u32(index) < 3 && active.m_abFlags[index]) {
        m_pStatistics->ChannelTimerStart();
        m_pStatistics->QbtvTimerStart();
    } else {
        m_pStatistics->ChannelTimerStop();
        m_pStatistics->QbtvTimerStop();
    }
}

// Books the finished song's results: hit percentages and track counts outside channel modes, star
// and placing runs inside them. Both groups are evaluated at the end, after all statistics are
// written.
void CAchievementListener::OnLeadOutEnter(u32, u32, u32, uptr) {
    CPlayer* player = LocalPlayer();
    const CGuitarTrackScoreState* state = GuitarState(player);
    // A non-null state implies a non-null player, so player is used below without another test.
    if (!CGame::GetInstance() || !state || !AreStatisticsReady()) return;
    CAwardStatistics& s = *m_pStatistics;
    const IGuitarStatsRecord& record = state->Record();
    const CPlayerStatistics* stats = CPlayerStatistics::Of(player);
    const bool completed = stats && stats->AreResultsProcessed();
    if (!IsChannelMode()) {
        const i32 difficulty = player->GetMenuDifficulty();
        const u32 percent = state->GetNotesHitPercentage();
        CTrackListing* listing = TrackListing::Get();
        const STrackRecord* track = listing ? listing->FindTrack(state->GetName()) : nullptr;
        if (track && !IsTutorial(track)) {
            if (IsQuickPlay()) {
                if (completed) s.Add(kNumTracksQuickplayed, 1);
                // A difficulty change during the song rules out the full-hit counts, since the
                // final difficulty would not describe the whole performance.
                if (!m_bDifficultyChanged && difficulty == 2 && percent == 100)
                    s.Add(kQuickplayNumSongs100PercentRegular, 1);
            }
            // Not an else of the quick play branch: a full hit at difficulty 4 counts here in
            // quick play as well.
            if (!m_bDifficultyChanged && difficulty == 4 && percent == 100) s.Add(kLiveNumSongs100PercentExpert, 1);
        }
    } else {
        const bool free = IAwardGameState::Current().IsFreeProgramme();
        const u32 stars = record.GetStars();
        const i32 mode = ChannelSessionMode();
        // Zero stars is no match, even if another player also has none.
        if (stars != 0) {
            CGamePlayers* players = CGamePlayers::Get();
            for (u32 i = 0; players && i < players->CountActivatedPlayers(); ++i) {
                const CPlayer* other = players->GetActivatedPlayer(i);
                // The local player is skipped, as they would match themselves. The break below
                // limits the gain to one per song, however many others have the same stars.
                const CGuitarTrackScoreState* o = other != player ? GuitarState(other) : nullptr;
                if (o && o->Record().GetStars() == stars) {
                    s.Add(kQbtvTwoPlayerStarMatch, 1);
                    break;
                }
            }
        }
        if (free) {
            // The previous value has to be read before it is overwritten. Songs with 4, 4 and 5
            // stars after a different result give runs of 1, 2 and 1, because a change starts a
            // new run that includes the current song.
            const u64 previous = s.Get(kQbtvFreeLastSongStars);
            s.Set(kQbtvFreeLastSongStars, stars);
            if (previous == stars)
                s.Add(kQbtvConsecutiveStarsRun, 1);
            else
                s.Set(kQbtvConsecutiveStarsRun, 1);
        }
        // Skipped when no standings arrived, so the runs neither grow nor break.
        if (m_iLocalFinishPosition != -1) {
            const u32 p = u32(m_iLocalFinishPosition);
            // A finish counts for its own place and for the wider ones. Position 2 raises entries
            // 2, 3 and 4, the top 3, top 4 and top 5, and leaves 0 and 1 as they are.
            if (free && p < kFinishPlaces)
                for (u32 i = p; i < kFinishPlaces; ++i)
                    s.SetAt(kTopNFinishesQbtvFree, i, s.GetAt(kTopNFinishesQbtvFree, i) + 1);
            // A player not found among the standings (position 5) finished
            // outside every top N: the runs end and nothing is added.
            if (mode == 1)
                for (u32 i = 0; i < kFinishPlaces; ++i)
                    s.SetAt(kConsecutiveTopNOnDemandFinishesQbtv, i,
                            i < p ? 0u : s.GetAt(kConsecutiveTopNOnDemandFinishesQbtv, i) + 1);
            // The position is used up here, so another lead-out without new standings cannot count
            // the same finish twice.
            m_iLocalFinishPosition = -1;
        }
    }
    Evaluate(kSongComplete);
    Evaluate(kAchievements);
}

void CAchievementListener::OnDifficultyChangeReset(u32, u32 kind, u32, uptr value) {
    const auto* payload = PayloadAs<CEventDataPlayer>(kind, value);
    const CPlayer* player = LocalPlayer();
    // Only a change by the local player matters. The flag holds until the next OnSongBegin and
    // blocks the full-hit, expert star and in-song activation counts.
    if (payload && player && payload->m_iPlayerIndex == player->GetPlayerIndex()) m_bDifficultyChanged = true;
}

void CAchievementListener::OnSongEndAchievementData(u32, u32 kind, u32, uptr value) {
    const auto* data = PayloadAs<CEventDataSongEndAchievementData>(kind, value);
    if (data && AreStatisticsReady()) {
        CAwardStatistics& s = *m_pStatistics;
        const CPlayer* player = LocalPlayer();
        const CGuitarTrackScoreState* state = GuitarState(player);
        const i32 scoreSigned = state ? state->Record().GetScore() : 0;
        // A negative score is taken as 0, because the cast would turn it into a huge amount to add
        // to the totals.
        const u32 score = scoreSigned > 0 ? u32(scoreSigned) : 0u;
        const u32 stars = state ? state->Record().GetStars() : 0;
        const u32 streak = state ? state->Record().GetStreak() : 0;
        // The flag separates the two sets of statistics, so a song adds to either the quick play
        // and live values or the channel ones, not both.
        if (!data->SongEndFlag(2)) {
            if (data->IsQuickPlay()) s.Add(kQuickplayAccumulatedScore, score);
            if (data->IsFirstFiveStars()) s.Add(kLiveNumSongsFiveStarred, 1);
            const CGame* game = CGame::GetInstance();
            CTrackListing* listing = TrackListing::Get();
            // The test of state also covers player, since GuitarState returns null for a null
            // player.
            if (state && game && listing && player->GetDifficulty() >= 0) {
                u64 bestStars = 0;
                u32 tracks = 0;
                for (u32 i = 0; i < listing->GetTrackCount(); ++i) {
                    const STrackRecord* t = listing->GetTrackByIndex(i);
                    // Tutorials and tracks without a parent set list count neither as tracks nor
                    // for stars, which keeps both sides of the percentage over the same songs.
                    if (!t || IsTutorial(t) || t->parentSetlist.IsEmpty()) continue;
                    ++tracks;
                    bestStars += IAwardGameState::Current().GetTrackBestStars(t->name.c_str());
                }
                // Avoids a division by zero when no track qualifies; no event is posted then.
                if (tracks) {
                    static CEventGameProgressUpdated progress;
                    // Five stars per track is the full score: 10 tracks with 30 best stars give
                    // 100 * 30 / 50 = 60 percent.
                    progress.m_fPercent = f32(100.0 * f64(bestStars) / (5.0 * f64(tracks)));
                    EventManager::Instance().Post(CEventName("EVENT_GAME_PROGRESS_UPDATED"),
                                                  SEventArg::Payload(&progress, kEventArgPayload));
                }
            }
        } else {
            // Totals are added to, while the values of the last song are replaced.
            s.Add(kQbtvTotalStars, stars);
            s.Set(kQbtvLastSongStars, stars);
            if (stars == 5) s.Add(kQbtvNumSongsFiveStarred, 1);
            s.Add(kQbtvTotalScore, score);
            s.Set(kQbtvLastSongScore, score);
            s.Set(kQbtvLastSongStreak, streak);
            if (!m_bDifficultyChanged && player && player->GetDifficulty() == 4) s.Add(kQbtvExpertStars, stars);
        }
    }
    // The evaluation must come before m_bInSong is cleared, because ProgressScoreQbtv and
    // ProgressScoreQbtvNoVantaPower return the old progress outside a song.
    if (data) Evaluate(kAchievements);
    if (data) m_bInSong = false;
}

void CAchievementListener::OnTutorialRestartDialogShown(u32, u32, u32, uptr) {
    if (HasStatistics()) m_pStatistics->Set(kTutorialComplete, 1);
    Evaluate(kImmediate);
}

void CAchievementListener::OnMarketplaceConsumeResponse(u32, u32 kind, u32, uptr value) {
    const auto* response = PayloadAs<CEventDataMarketplaceConsumeResponse>(kind, value);
    u64 token = 0;
    if (!response || !IAwardGameState::Current().GetPlayTokenItemId(token)) return;
    // The 64-bit item id arrives as two 32-bit halves, low half first: the values 5 and 1 give
    // 4294967296 + 5 = 4294967301. Each half is widened before the shift, which would not be
    // defined on 32 bits.
    const u64 consumed = u64(response->m_auValues[0]) | (u64(response->m_auValues[1]) << 32);
    if (consumed != token) return;
    if (HasStatistics()) m_pStatistics->Add(kQbtvTotalPlaytokenUses, response->m_uQuantity);
    Evaluate(kImmediate);
}

void CAchievementListener::OnLastTenSecondsPositiveSwitch(u32, u32, u32, uptr) {
    if (HasStatistics()) m_pStatistics->Set(kQbliveSwitchedNegiToPosiLast10s, 1);
    Evaluate(kImmediate);
}

void CAchievementListener::OnVantaPowerActivated(u32, u32 kind, u32, uptr value) {
    const auto* power = PayloadAs<CEventDataGuitarPlayerVantaPower>(kind, value);
    // Activations outside a song and empty power slots are ignored, so the count that OnSongBegin
    // snapshots moves only during play.
    if (!power || !m_bInSong || power->m_tSlotInfo.m_iPowerID == kEmptyPowerId) return;
    const CPlayer* player = power->m_pPlayer;
    if (!player) {
        CGamePlayers* players = CGamePlayers::Get();
        player = players ? players->GetPlayerAtIndex(power->m_iPlayerIndex) : nullptr;
    }
    const u32 user = m_rManager.GetLocalUser();
    if (!player || user == kNoUser || player->GetUserID() != user) return;
    if (HasStatistics()) m_pStatistics->AddVantaPowerActivation(u32(power->m_tSlotInfo.m_iPowerID));
    Evaluate(kInSong);
}

// ---------------------------------------------------------------------------
// The per-frame update.

bool CAchievementListener::LeftyCheck(CPlayer* player) {
    if (!GuitarState(player) || !AreStatisticsReady()) return false;
    CAwardStatistics& s = *m_pStatistics;
    const i32 mode = ChannelSessionMode();
    if ((mode == 1 || mode == 2) && !s.IsHandednessChanged() && player->GetGrip() == 1) {
        const u32 stars = GuitarState(player)->Record().GetStars();
        if (s.Get(kQbtvOnDemandStarsLefty) != stars) {
            s.Set(kQbtvOnDemandStarsLefty, stars);
            return true;
        }
        return false;
    }
    // Any other mode or grip, or a grip change during the song, sets the value back to 0. It
    // returns false, so the reset alone causes no evaluation.
    s.Set(kQbtvOnDemandStarsLefty, 0);
    return false;
}

void CAchievementListener::Update() {
    // Runs before the early return below, so the statistics are updated each frame even outside a
    // song or mode.
    if (m_pStatistics) m_pStatistics->Update();
    if (!m_pGuitarDataCache || !m_bInSong || !CGame::GetInstance()) return;
    CPlayer* player = LocalPlayer();
    const bool lefty = LeftyCheck(player);
    if (!IsChannelMode()) {
        if (lefty) Evaluate(kInSong);
        return;
    }
    if (!AreStatisticsReady()) return;
    CAwardStatistics& s = *m_pStatistics;
    bool changed = s.PublishTotalQbtvTime();
    // Only the total time has its own event, so it is posted before the other values can set
    // changed.
    if (changed) {
        EventManager::Instance().Post(CEventName("EVENT_QBTV_TIME_PLAYED_UPDATED"),
                                      SEventArg{kEventArgInteger, 0, uptr(s.Get(kTotalTimePlayedQbtv))});
    }
    // With |= the right side is called even when changed is already true. Using || would skip the
    // publishing calls after the first change and leave their values stale.
    changed |= s.PublishTimeInChannel();
    if (const CGuitarTrackScoreState* state = GuitarState(player)) {
        const IGuitarStatsRecord& r = state->Record();
        changed |= s.SetLastInSongValue(r.GetStreak());
        const i32 score = r.GetScore();
        changed |= s.SetCurrentScore(score > 0 ? u32(score) : 0u);
    }
    // One evaluation covers all the changes of this frame, and a frame without a change costs
    // none.
    if (changed) Evaluate(kInSong);
}

// ---------------------------------------------------------------------------
// Evaluators and the start-up targets.

CAwardEvaluator* CAchievementListener::MakeEvaluator(u32, CAwardData& award) {
    using L = CAchievementListener;
    // The switch fills these in. A handler selects the event-driven evaluator, while a type not
    // listed returns null, which the caller must expect. Some cases also replace the award's
    // completion target with a number counted from the game data.
    CAwardEvaluator::ProgressFn fn = nullptr;
    CAwardEventEvaluator::HandlerFn handler = nullptr;
    switch (award.m_eAwardType) {
        case EAWARD_COMPLETE_ACT: fn = &L::ProgressCompleteAct; break;
        case EAWARD_COMPLETE_ALL_FESTIVALS: fn = &L::ProgressCompleteAllFestivals; break;
        case EAWARD_GET_X_STARS_FESTIVAL: fn = &L::ProgressStarsInFestival; break;
        case EAWARD_COMPLETE_THESE_ACTS: fn = &L::ProgressCompleteTheseActs; break;
        case EAWARD_COMPLETE_X_ACT: fn = &L::ProgressCompleteXActs; break;
        case EAWARD_GET_X_STARS_IN_EACH_SONG_FOR_ACT: fn = &L::ProgressStarsInEachSongOfAct; break;
        case EAWARD_GET_X_PERFORMANCE_RATING: fn = &L::ProgressPerformanceRating; break;
        case EAWARD_ACHIEVEMENT_COMPLETE_ONE_ACT_IN_ANY_FESTIVAL: fn = &L::ProgressCompletedActs; break;
        case EAWARD_ACHIEVEMENT_FIVE_STAR_ALL_LIVE_SONGS: {
            fn = &L::ProgressFiveStarLiveSongs;
            // Without that set list the file's target stands.
            if (const CLiveSetlist* all = FindSetlist(kAllTracksSetlist)) award.m_uCompletionTarget = SetlistTrackCount(all);
            break;
        }
        case EAWARD_FESTIVAL_COMPLETION: {
            fn = &L::ProgressCompletedActs;
            // Counts acts with the same festival filter as ProgressCompletedActs, so target and
            // progress cover the same set. An empty festival id takes all festivals: with 3 and 4
            // acts the target is 7.
            u32 acts = 0;
            if (IFestivalManager* m = FestivalAccess::Get())
                for (u32 f = 0; f < m->GetFestivalCount(); ++f) {
                    const CFestival* festival = m->GetFestival(f);
                    if (!festival) continue;
                    if (!award.m_szFestivalID.IsEmpty() &&
                        std::strcmp(festival->m_szName.c_str(), award.m_szFestivalID.c_str()) != 0)
                        continue;
                    acts += m->GetActCount(festival);
                }
            award.m_uCompletionTarget = acts;
            break;
        }
        case EAWARD_ACHIEVEMENT_GET_X_SCORE_QBTV: fn = &L::ProgressScoreQbtv; break;
        case EAWARD_ACHIEVEMENT_GET_X_SCORE_QBTV_NO_VANTA_POWER: fn = &L::ProgressScoreQbtvNoVantaPower; break;
        case EAWARD_ACHIEVEMENT_GET_X_STREAK_QBTV: fn = &L::ProgressStreakQbtv; break;
        case EAWARD_ACHIEVEMENT_GET_NOTE_STREAK_QBTV: fn = &L::ProgressNoteStreakQbtv; break;
        case EAWARD_ACHIEVEMENT_ACTIVATED_VANTA_POWER_IN_ONE_SONG_QBTV: fn = &L::ProgressVantaPowersInOneSong; break;
        case EAWARD_QBTV_FREE_STAR_STREAK: fn = &L::ProgressFreeStarStreak; break;
        case EAWARD_QBTV_ALL_NOTE_TYPES: fn = &L::ProgressAllNoteTypes; break;
        case EAWARD_READ_TELEMETRY: fn = &L::ProgressReadTelemetry; break;
        case EAWARD_CONSECUTIVE_DAYS_PLAYED_QBTV: fn = &L::ProgressConsecutiveDaysQbtv; break;
        case EAWARD_QBTV_PLAYER_CARDS_GAINED_COUNT: fn = &L::ProgressPlayerCards; break;
        case EAWARD_ACHIEVEMENT_FINISH_SET_ALL_SONGS_POSITIVE_QBLIVE:
            fn = &L::ProgressSetAllSongsPositive;
            handler = &L::OnSetSongEnded;
            break;
        case EAWARD_ACHIEVEMENT_SWITCH_TO_POSI_LAST_10_SECONDS_QBLIVE: fn = &L::ProgressSwitchToPositive; break;
        case EAWARD_ACHIEVEMENT_PLAY_WITH_X_BANDS_QBLIVE:
            fn = &L::ProgressBandsPlayedWith;
            handler = &L::OnBandSongEnded;
            break;
        case EAWARD_ACHIEVEMENT_WATCH_ALL_BAND_PROFILE_VIDEOS: {
            fn = &L::ProgressBandVideosWatched;
            handler = &L::OnBandVideoWatched;
            u32 hashes[kMaxActHashes];
            // Called for its return value; the hashes themselves are not used here. The target is
            // the number of listed names, at most 14.
            award.m_uCompletionTarget = ActHashes(award, hashes);
            break;
        }
        case EAWARD_ACHIEVEMENT_AWESOME_PERFORMANCE_ALL_SETS: {
            fn = &L::ProgressAwesomeRegularAllSets;
            u32 acts = 0;
            if (IFestivalManager* m = FestivalAccess::Get())
                for (u32 f = 0; f < m->GetFestivalCount(); ++f) acts += m->GetActCount(m->GetFestival(f));
            award.m_uCompletionTarget = acts;
            break;
        }
        case EAWARD_ACHIEVEMENT_GET_AWESOME_ON_X_SETS_QBLIVE: fn = &L::ProgressAwesomeAnySets; break;
        default: return nullptr;
    }
    if (handler) return new CAwardEventEvaluator(this, fn, handler, &award);
    return new CAwardEvaluator(this, fn, &award);
}

// ---------------------------------------------------------------------------
// The progress rules.

u32 CAchievementListener::ProgressCompleteAct(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    // The set list assigned last must be the award's act and have type 0; the result is a plain 1
    // or 0.
    return a && SameText(m_szSetlistName.c_str(), a->m_szActID.c_str()) && m_uSetlistType == 0 ? 1u : 0u;
}

u32 CAchievementListener::ProgressCompleteAllFestivals(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    IFestivalManager* m = FestivalAccess::Get();
    if (!a || !m) return 0;
    u32 hashes[kMaxActHashes];
    // The listed acts are exceptions in this rule: they are skipped, and each remaining act has to
    // be completed.
    const u32 n = ActHashes(*a, hashes);
    for (u32 f = 0; f < m->GetFestivalCount(); ++f) {
        const CFestival* festival = m->GetFestival(f);
        for (u32 i = 0; festival && i < m->GetActCount(festival); ++i) {
            const CAct* act = m->GetAct(festival, i);
            if (!act || FindHash(hashes, n, Hash(act->m_szSetlist.c_str())) >= 0) continue;
            if (!IsCompleted(act)) return 0;
        }
    }
    return 1;
}

u32 CAchievementListener::ProgressStarsInFestival(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    IFestivalManager* m = FestivalAccess::Get();
    if (!a || !m) return 0;
    const u32 wanted = Hash(a->m_szFestivalID.c_str());
    for (u32 f = 0; f < m->GetFestivalCount(); ++f) {
        const CFestival* festival = m->GetFestival(f);
        if (!festival || Hash(festival->m_szName.c_str()) != wanted) continue;
        u32 guitar = 0, vocal = 0;
        for (u32 i = 0; i < m->GetActCount(festival); ++i) {
            const CAct* act = m->GetAct(festival, i);
            guitar += ActUValue(act, CAct::PROGRESS_MAX_TOTAL_GUITAR_STARS);
            vocal += ActUValue(act, CAct::PROGRESS_MAX_TOTAL_VOCAL_STARS);
        }
        // The two sums are compared, not added: 12 guitar and 9 vocal stars give 12. Only the
        // first festival with the wanted name is read.
        return guitar > vocal ? guitar : vocal;
    }
    return 0;
}

u32 CAchievementListener::ProgressCompleteTheseActs(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    if (!a) return 0;
    u32 hashes[kMaxActHashes];
    const u32 n = ActHashes(*a, hashes);
    IFestivalManager* m = FestivalAccess::Get();
    u32 sum = 0;
    // Each listed act is searched for across all festivals. One that is not found stays null and
    // counts as not completed, so it keeps the sum below n.
    for (u32 h = 0; h < n && m; ++h) {
        const CAct* found = nullptr;
        for (u32 f = 0; f < m->GetFestivalCount() && !found; ++f) {
            const CFestival* festival = m->GetFestival(f);
            for (u32 i = 0; festival && i < m->GetActCount(festival) && !found; ++i) {
                const CAct* act = m->GetAct(festival, i);
                if (act && Hash(act->m_szSetlist.c_str()) == hashes[h]) found = act;
            }
        }
        if (IsCompleted(found)) ++sum;
    }
    return sum == n ? 1u : 0u;
}

u32 CAchievementListener::ProgressCompleteXActs(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    const CFestival* festival = CurrentFestival();
    IFestivalManager* m = FestivalAccess::Get();
    // This rule looks only at the festival being played, so the award's festival has to be the
    // current one.
    if (!a || !festival || !m || !SameText(festival->m_szName.c_str(), a->m_szFestivalID.c_str())) return 0;
    u32 hashes[kMaxActHashes];
    const u32 n = ActHashes(*a, hashes);
    u32 count = 0;
    for (u32 i = 0; i < m->GetActCount(festival); ++i) {
        const CAct* act = m->GetAct(festival, i);
        if (act && FindHash(hashes, n, Hash(act->m_szSetlist.c_str())) >= 0 && IsCompleted(act)) ++count;
    }
    // Not all the listed acts are needed: with four listed and a lower bound of 3, any three
    // completed ones give 1.
    return count >= LowerBound(*a) ? 1u : 0u;
}

u32 CAchievementListener::ProgressStarsInEachSongOfAct(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    IFestivalManager* m = FestivalAccess::Get();
    if (!a || !m) return 0;
    const u32 festivalHash = Hash(a->m_szFestivalID.c_str()), actHash = Hash(a->m_szActID.c_str());
    // The act has to belong to the award's festival as well as exist as a set list, so both
    // lookups must succeed before any song is checked.
    bool found = false;
    for (u32 f = 0; f < m->GetFestivalCount() && !found; ++f) {
        const CFestival* festival = m->GetFestival(f);
        if (!festival || Hash(festival->m_szName.c_str()) != festivalHash) continue;
        for (u32 i = 0; i < m->GetActCount(festival) && !found; ++i) {
            const CAct* act = m->GetAct(festival, i);
            found = act && Hash(act->m_szSetlist.c_str()) == actHash;
        }
    }
    const CLiveSetlist* setlist = FindSetlist(a->m_szActID.c_str());
    if (!found || !setlist) return 0;
    const CPlayer* player = LocalPlayer();
    const auto& names = setlist->GetTrackNames();
    if (player && player->GetDifficulty() >= 0 && names.Count()) {
        CTrackListing* listing = TrackListing::Get();
        for (u32 i = 0; i < names.Count(); ++i) {
            const STrackRecord* track = listing ? listing->FindTrack(names[i].text) : nullptr;
            // Unknown tracks and tutorials are passed over and do not fail the act. For the rest
            // the best stars must reach the lower bound in each song, so the first miss ends the
            // rule.
            if (!track || IsTutorial(track)) continue;
            if (IAwardGameState::Current().GetTrackBestStars(track->name.c_str()) < LowerBound(*a)) return 0;
        }
    }
    return 1;
}

u32 CAchievementListener::ProgressPerformanceRating(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    const CFestival* festival = CurrentFestival();
    IFestivalManager* m = FestivalAccess::Get();
    if (!a || !festival || !m || !SameText(festival->m_szName.c_str(), a->m_szFestivalID.c_str())) return 0;
    const u32 bound = LowerBound(*a);
    u32 hashes[kMaxActHashes];
    const u32 n = ActHashes(*a, hashes);
    // An empty list means that all acts of the current festival must reach the rating; otherwise
    // only the listed ones do.
    if (n == 0) {
        for (u32 i = 0; i < m->GetActCount(festival); ++i)
            if (ActUValue(m->GetAct(festival, i), CAct::PROGRESS_MAX_PERFORMANCE_RATING) < bound) return 0;
        return 1;
    }
    for (u32 h = 0; h < n; ++h) {
        const CAct* found = nullptr;
        for (u32 i = 0; i < m->GetActCount(festival) && !found; ++i) {
            const CAct* act = m->GetAct(festival, i);
            if (act && Hash(act->m_szSetlist.c_str()) == hashes[h]) found = act;
        }
        // A listed act missing from the current festival fails the rule and is not skipped.
        if (!found || ActUValue(found, CAct::PROGRESS_MAX_PERFORMANCE_RATING) < bound) return 0;
    }
    return 1;
}

u32 CAchievementListener::ProgressCompletedActs(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    IFestivalManager* m = FestivalAccess::Get();
    if (!a || !m) return 0;
    // Returns a count and not a flag. For EAWARD_FESTIVAL_COMPLETION it is measured against the
    // act total that MakeEvaluator set.
    u32 count = 0;
    for (u32 f = 0; f < m->GetFestivalCount(); ++f) {
        const CFestival* festival = m->GetFestival(f);
        if (!festival) continue;
        if (!a->m_szFestivalID.IsEmpty() && std::strcmp(festival->m_szName.c_str(), a->m_szFestivalID.c_str()) != 0)
            continue;
        for (u32 i = 0; i < m->GetActCount(festival); ++i)
            if (IsCompleted(m->GetAct(festival, i))) ++count;
    }
    return count;
}

u32 CAchievementListener::ProgressFiveStarLiveSongs(u32, u32) {
    return m_pStatistics ? u32(m_pStatistics->Get(kLiveNumSongsFiveStarred)) : 0;
}

u32 CAchievementListener::ProgressScoreQbtv(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    // The stored progress is the answer whenever nothing new is earned, so an early return leaves
    // the award where it was.
    u32 progress = Previous(slot);
    const CGuitarTrackScoreState* state = GuitarState(LocalPlayer());
    if (!a || !m_bInSong || !state || !m_pStatistics) return progress;
    if (m_pStatistics->Get(kQbtvCurrentScore) < LowerBound(*a)) return progress;
    const char* track = state->GetName();
    // The score stays above the bound for the rest of the song, and this comparison stops later
    // evaluations from counting it again. The name is stored only after the bound is reached.
    if (std::strcmp(track, m_szLastScoredTrack.c_str()) == 0) return progress;
    m_szLastScoredTrack.Assign(track);
    return progress + 1;
}

u32 CAchievementListener::ProgressScoreQbtvNoVantaPower(u32, u32 slot) {
    u32 progress = Previous(slot);
    if (!m_bInSong || !m_pStatistics) return progress;
    // The total must still equal the snapshot from OnSongBegin. After the first activation the
    // score can no longer raise this award, but progress made before it is kept.
    if (m_pStatistics->Get(kQbtvVantaPowerActivations) != m_pStatistics->GetSongStartActivations()) return progress;
    const u32 score = u32(m_pStatistics->Get(kQbtvCurrentScore));
    // Keeps the best score so far, so a weaker song does not lower the progress.
    return score > progress ? score : progress;
}

u32 CAchievementListener::ProgressStreakQbtv(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    u32 progress = Previous(slot);
    if (!a || !m_pStatistics) return progress;
    const u32 streak = m_pStatistics->GetLastInSongValue();
    // A streak value that was already looked at is not counted again. With both bounds at 50,
    // readings of 49, 50, 50 and 51 add one in total.
    if (streak == m_pStatistics->GetLastEvaluatedValue()) return progress;
    m_pStatistics->SetLastEvaluatedValue(streak);
    return streak >= LowerBound(*a) && streak <= UpperBound(*a) ? progress + 1 : progress;
}

u32 CAchievementListener::ProgressNoteStreakQbtv(u32, u32 slot) {
    const u32 progress = Previous(slot);
    const u32 streak = m_pStatistics ? m_pStatistics->GetLastInSongValue() : 0;
    // Keeps the longest streak seen, so the progress does not fall when the current streak breaks.
    return streak > progress ? streak : progress;
}

u32 CAchievementListener::ProgressVantaPowersInOneSong(u32, u32 slot) {
    const u32 progress = Previous(slot);
    if (!m_pStatistics) return progress;
    const u32 now = u32(m_pStatistics->Get(kQbtvVantaPowerActivations));
    const u32 start = m_pStatistics->GetSongStartActivations();
    // The comparison prevents unsigned wrap-around when the total is below the snapshot; such a
    // case gives 0.
    const u32 inSong = now > start ? now - start : 0;
    return !m_bDifficultyChanged && inSong > progress ? inSong : progress;
}

u32 CAchievementListener::ProgressFreeStarStreak(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    if (!a || !m_pStatistics) return 0;
    // The stars must equal the bound exactly, not just reach it, so a run of 5 stars does not
    // serve an award for 4. The bound is cast directly, and a negative one becomes a number too
    // large for any star count.
    return m_pStatistics->Get(kQbtvFreeLastSongStars) == u32(a->m_iLowerBoundTest)
               ? u32(m_pStatistics->Get(kQbtvConsecutiveStarsRun))
               : 0u;
}

u32 CAchievementListener::ProgressAllNoteTypes(u32, u32) {
    // All condition bits must be set together. OnSongBegin clears the mask, so conditions met in
    // different songs do not add up.
    return m_pStatistics && m_pStatistics->GetConditionMask() == CAwardStatistics::FullConditionMask() ? 1u : 0u;
}

u32 CAchievementListener::ProgressReadTelemetry(u32, u32 slot) {
    const CAwardData* a = Award(slot);
    const u32 progress = Previous(slot);
    IAwardTelemetry* t = IAwardTelemetry::Get();
    // Without telemetry, or when the item cannot be read, the stored progress is kept and not
    // reset to 0.
    if (!a || !t) return progress;
    const CFixedString<85> context =
        t->FormContextName(m_rManager.GetLocalUser(), a->m_szTelemetrySession.c_str(), a->m_bTelemetrySessionIsGlobal);
    SAwardTelemetryReading reading;
    if (!t->ReadItem(context.c_str(), a->m_szTelemetryToRead.c_str(), a->m_uTelemetryToReadIndex, reading))
        return progress;
    // An index past the end of an array gives 0. For a single value the index is not compared.
    if (reading.bArray && a->m_uTelemetryToReadIndex >= reading.uCount) return 0;
    return reading.tValue.AsU32();
}

u32 CAchievementListener::ProgressConsecutiveDaysQbtv(u32, u32) {
    if (!m_pStatistics) return 0;
    // Called before the read, so that a run already broken by a gap is not reported at its old
    // length.
    m_pStatistics->ResetQbtvDayRunAfterGap();
    return u32(m_pStatistics->Get(kNumConsecutiveDaysPlayedQbtv));
}

u32 CAchievementListener::ProgressPlayerCards(u32, u32) {
    return m_pStatistics ? u32(m_pStatistics->Get(kQbtvPlayerCardsAcquiredCount)) : 0;
}

u32 CAchievementListener::ProgressSetAllSongsPositive(u32, u32 slot) {
    const u32 progress = Previous(slot);
    // Once earned the result stays, since the song flags and the current act can change
    // afterwards.
    if (progress != 0) return progress;
    const CAct* act = IAwardGameState::Current().GetCurrentAct();
    const CLiveSetlist* setlist = act ? FindSetlist(act->m_szSetlist.c_str()) : nullptr;
    if (!setlist || !m_pStatistics) return 0;
    // The sum of the flags set by OnSetSongEnded has to equal the number of tracks in the current
    // act's set list: a set of 5 needs a sum of 5.
    return m_pStatistics->GetSetSongFlagSum() == SetlistTrackCount(setlist) ? 1u : 0u;
}

u32 CAchievementListener::ProgressSwitchToPositive(u32, u32) {
    return m_pStatistics && m_pStatistics->Get(kQbliveSwitchedNegiToPosiLast10s) != 0 ? 1u : 0u;
}

u32 CAchievementListener::ProgressBandsPlayedWith(u32, u32) {
    if (!m_pStatistics) return 0;
    u32 count = 0;
    // Entry i belongs to name i in the award's act list, as written by OnBandSongEnded. Reordering
    // that list would give recorded entries to other bands.
    for (u32 i = 0; i < 11; ++i)
        if (m_pStatistics->GetAt(kQbliveBandsPlayedWith, i) != 0) ++count;
    return count;
}

u32 CAchievementListener::ProgressBandVideosWatched(u32, u32) {
    if (!m_pStatistics) return 0;
    u32 count = 0;
    // The entries follow the award's act list in the same way, written by OnBandVideoWatched;
    // watching a video again leaves its entry at 1, so it counts once.
    for (u32 i = 0; i < 13; ++i)
        if (m_pStatistics->GetAt(kQbliveBandVideosWatched, i) != 0) {
            ++count;
            EventManager::Instance().Post(CEventName("EVENT_BAND_VIDEO_WATCHED_ACHIEVEMENT_UPDATED"), EventArgNone);
        }
    return count;
}

namespace {
u32 CountTopRatedActs(CAct::EProgress which) {
    IFestivalManager* m = FestivalAccess::Get();
    u32 count = 0;
    for (u32 f = 0; m && f < m->GetFestivalCount(); ++f) {
        const CFestival* festival = m->GetFestival(f);
        for (u32 i = 0; festival && i < m->GetActCount(festival); ++i) {
            const CAct* act = m->GetAct(festival, i);
            // Only acts with registered progress count, and the rating must be exactly the top
            // one.
            if (act && act->m_bProgressRegistered && ActUValue(act, which) == kTopRating) ++count;
        }
    }
    return count;
}
}  // namespace

u32 CAchievementListener::ProgressAwesomeRegularAllSets(u32, u32) {
    const u32 count = CountTopRatedActs(CAct::PROGRESS_MAX_PERFORMANCE_RATING_REGULAR_OR_ABOVE);
    // The evaluation also refreshes the statistic, which is set to the new count and not added to,
    // so repeated evaluations do not inflate it.
    if (m_pStatistics) m_pStatistics->Set(kQbliveNumSetsAwesomeRegOrAbove, count);
    return count;
}

u32 CAchievementListener::ProgressAwesomeAnySets(u32, u32) {
    const u32 count = CountTopRatedActs(CAct::PROGRESS_MAX_PERFORMANCE_RATING);
    if (m_pStatistics) m_pStatistics->Set(kQbliveNumSetsAwesomeAny, count);
    return count;
}

// ---------------------------------------------------------------------------
// The event-driven kinds' handlers.

void CAchievementListener::OnSetSongEnded(CAwardEventEvaluator&, u32 kind, uptr value) {
    const auto* end = PayloadAs<CEventDataSongEnd>(kind, value);
    // Both flags of the song end must be set, otherwise the song's place in the set stays unmarked
    // and ProgressSetAllSongsPositive cannot reach the full sum.
    if (!end || !end->m_bTimeout || !end->m_bMediaFinished || !AreStatisticsReady()) return;
    m_pStatistics->SetSetSongFlag(m_uSongInSet);
}

void CAchievementListener::OnBandSongEnded(CAwardEventEvaluator& evaluator, u32 kind, uptr value) {
    const auto* end = PayloadAs<CEventDataSongEnd>(kind, value);
    const CAct* act = IAwardGameState::Current().GetCurrentAct();
    const CAwardData* award = evaluator.GetAwardData();
    // The award and the act are needed to place the band. Unlike OnBandVideoWatched, this handler
    // only records and starts no evaluation itself.
    if (!end || !end->m_bTimeout || end->m_bScheduledFlag || !act || !award || !m_pStatistics) return;
    u32 hashes[kMaxActHashes];
    // ActHashes fills the array while the arguments are evaluated, which is complete before
    // FindHash starts to read it.
    const i32 i = FindHash(hashes, ActHashes(*award, hashes), Hash(act->m_szBand.c_str()));
    if (i >= 0) m_pStatistics->SetAt(kQbliveBandsPlayedWith, u32(i), 1);
}

void CAchievementListener::OnBandVideoWatched(CAwardEventEvaluator& evaluator, u32 kind, uptr value) {
    const auto* video = PayloadAs<CEventDataFEVideo>(kind, value);
    const CAwardData* award = evaluator.GetAwardData();
    if (!video || !award) return;
    u32 hashes[kMaxActHashes];
    const i32 i = FindHash(hashes, ActHashes(*award, hashes), Hash(video->m_szVideo.c_str()));
    // A video that is not in the award's list changes nothing and causes no evaluation.
    if (i < 0) return;
    if (m_pStatistics) m_pStatistics->SetAt(kQbliveBandVideosWatched, u32(i), 1);
    Evaluate(kImmediate);
}
