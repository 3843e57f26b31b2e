/*
 * Records what one player did during a track and publishes it as named telemetry values in that
 * user's session. Start publishes the values, Update refreshes the running times, PostDataSets
 * sends the data set to the event log, and End takes the values down. PostDataSets has to come
 * before End, since it does nothing once m_bActive is cleared. Event handlers write either into
 * the published values or into members that outlive a track and seed the next Start. Two
 * stopwatches divide the time into listening and playing, and SetPlaying decides which one runs.
 */
#include "telemetry/builders/track_stats_telemetry.h"

#include "channel/data/channel.h"
#include "channel/data/premium_show_channel.h"
#include "channel/data/schedule.h"
#include "channel/session/guide_state.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/rulesets.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/rules/session_model_data.h"
#include "game/services/game_data.h"
#include "game/services/persistent_records.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/options_model.h"
#include "multiplayer/player_rating.h"
#include "online/time_provider.h"
#include "progression/setlists/favourite_songs.h"
#include "storage/sql/sql_statement.h"
#include "telemetry/builders/online_error_names.h"
#include "telemetry/directory/telemetry_enums.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"

#include <cmath>

// ------------------------------------------------------------- stopwatch

// ------------------------------------------------------------- names

namespace {
constexpr const char* kSessionInstance = "";
// Entry i names m_streakValues[i], which counts arrivals at kStreakThresholds[i], so names and
// thresholds must keep the same order.
constexpr const char* kStreakNames[TrackStatsTelemetry::kStreaks] = {
    "TELEMETRY_STREAK_25", "TELEMETRY_STREAK_50", "TELEMETRY_STREAK_100", "TELEMETRY_STREAK_250",
    "TELEMETRY_STREAK_500"};
constexpr const char* kPlaceholderNames[TrackStatsTelemetry::kPlaceholders] = {
    "TELEMETRY_TRACK_PLACEHOLDER_18", "TELEMETRY_TRACK_PLACEHOLDER_25", "TELEMETRY_TRACK_PLACEHOLDER_29",
    "TELEMETRY_TRACK_PLACEHOLDER_30", "TELEMETRY_TRACK_PLACEHOLDER_31", "TELEMETRY_TRACK_PLACEHOLDER_32"};

const STelemetryEnumName kPlayerIndexNames[] = {
    {-1, "Invalid"}, {0, "Player1"}, {1, "Player2"}, {2, "Player3"}, {3, "PlayerMax"}};
const STelemetryEnumName kRoleNames[] = {{-1, "Invalid"},     {0, "Generic"},       {1, "Guitar"},
                                         {2, "Vocals"},       {3, "Companion"},     {4, "Touch Guitar"},
                                         {5, "Touch Drum"},   {6, "Max"},           {6, "All Registered"}};
const STelemetryEnumName kEndReasonNames[] = {{0, "eTrackEndReason_NotSet"},
                                              {1, "eTrackEndReason_Complete"},
                                              {2, "eTrackEndReason_Quit"},
                                              {3, "eTrackEndReason_ChannelChanged"},
                                              {4, "eTrackEndReason_OnlineError"}};


// A null name becomes an empty string, so name lookups can be passed in directly.
CFixedString<32> Text(const char* s) { return CFixedString<32>(s ? s : ""); }

// Only a registered value is written.
template <class V, class T>
void Write(V& value, const T& v) {
    if (value.IsRegistered()) value.SetValue(v);
}

u64 NowMs() {
    const i64 ms = TimeProvider::GetTime(Clock::Get()).GetMs();
    // A time below zero is turned into 0 first, because cast straight to u64 it would become an
    // enormous time: -1 would be the largest u64.
    return ms > 0 ? u64(ms) : 0;
}

// Null when the player has no statistics, no superstar stats, or stats not ready yet. Start and
// OnSuperstarStatsReady then publish level and XP as 0, and OnSkipUnlock treats the player as not
// qualified.
CSuperstarStats* ValidSuperstar(const CPlayer* player) {
    const CPlayerStatistics* stats = CPlayerStatistics::Of(player);
    CSuperstarStats* s = stats ? stats->GetSuperstarStats() : nullptr;
    return s && s->IsReady() ? s : nullptr;
}

// The channel play kind: 0 on demand, 1 a premium show, 2 its entry
// requirements, 3 the channel's own programme.
i32 CurrentPlayKind() {
    IChannelModeHost& host = IChannelModeHost::Current();
    // On demand is tested before the mode kind, so it wins whatever kind the host reports. A kind
    // other than 2 or 3 counts as the channel's own programme.
    if (host.IsOnDemand()) return 0;
    switch (host.GetChannelModeKind()) {
        case 3: return 1;
        case 2: return 2;
        default: return 3;
    }
}

// Missing game data counts as not being in channel mode.
bool InChannelMode() {
    const CGameData* data = CGameData::Get();
    const CPersistentGameData* block = data ? data->GetGameDataBlock() : nullptr;
    return block && block->IsChannelMode();
}

// A favourite lookup of one song.
class CFavouriteQuery final : public SqlRequest {
public:
    explicit CFavouriteQuery(TrackStatsTelemetry::SFavourite* answer) : m_pAnswer(answer) {
        SetText(FavouriteSongs::kSelectSong);
        SetCallbacks(Bind(this, &CFavouriteQuery::BindSongId), Row(this, &CFavouriteQuery::OnFavouriteRow), Done());
    }

private:
    void BindSongId(SqlStatement* s) {
        if (s) s->BindInt(s->GetParameterIndex("@songId"), i32(m_pAnswer->m_uSongId));
    }
    u32 OnFavouriteRow(SqlStatement*) {
        // Only a returned row sets the flag; a song that is not a favourite leaves it false. The
        // store is atomic because Update takes the flag with an exchange, without a lock.
        m_pAnswer->m_bFound.store(true);
        return 1;
    }
    Pointer<TrackStatsTelemetry::SFavourite> m_pAnswer;
};
}  // namespace

const char* TrackStatsTelemetry::PlayerIndexName(i32 index) { return TelemetryEnumText(kPlayerIndexNames, index); }
const char* TrackStatsTelemetry::RoleName(i32 role) { return TelemetryEnumText(kRoleNames, role); }
const char* TrackStatsTelemetry::EndReasonName(i32 reason) { return TelemetryEnumText(kEndReasonNames, reason); }
const char* TrackStatsTelemetry::OnlineErrorName(i32 type) { return OnlineErrorTypeName(type); }

// The play kind matters only in channel mode. Outside it the result is DATASET_QB_LIVE even for
// play kind 0; inside it, kinds 1 and 2 share DATASET_PREMIUM and kind 3 gives DATASET_QB_TV.
const char* TrackStatsTelemetry::DataSetName(bool channelMode, i32 playKind) {
    if (!channelMode) return "DATASET_QB_LIVE";
    if (playKind == 0) return "DATASET_ONDEMAND";
    if (playKind == 1 || playKind == 2) return "DATASET_PREMIUM";
    return "DATASET_QB_TV";
}

// The lowest requirement decides, and it can never rise above 2. Requirements 3 and 1 give a limit
// of 1, so tier 1 qualifies and tier 2 does not. With no requirements, or a null list, the limit
// stays 2.
bool TrackStatsTelemetry::IsQualified(i32 tier, const i32* requirements, u32 count) {
    i32 required = 2;
    for (u32 i = 0; requirements && i < count; ++i)
        if (requirements[i] < required) required = requirements[i];
    return tier <= required;
}

// ------------------------------------------------------------- life

const TrackStatsTelemetry::SHandler TrackStatsTelemetry::kHandlers[] = {
    {"EVENT_PLAYER_ACTIVATED", &TrackStatsTelemetry::OnActivated},
    {"EVENT_PLAYER_DEACTIVATED", &TrackStatsTelemetry::OnDeactivated},
    {"EVENT_GAMEPLAY_HAS_PAUSED", &TrackStatsTelemetry::OnPauseChanged},
    {"EVENT_GAMEPLAY_HAS_UNPAUSED", &TrackStatsTelemetry::OnPauseChanged},
    {"EVENT_QBTV_MENU_GUIDE_ENTERED", &TrackStatsTelemetry::OnGuideEntered},
    {"EVENT_QBTV_MENU_GUIDE_EXITED", &TrackStatsTelemetry::OnGuideExited},
    {"EVENT_PLAYER_WOKEN_UP", &TrackStatsTelemetry::OnWokenUp},
    {"EVENT_TELEMETRY_CHANNEL_CHANGE_REQUESTED", &TrackStatsTelemetry::OnChannelChangeRequested},
    {"ERROR_ONLINE", &TrackStatsTelemetry::OnOnlineError},
    {"EVENT_SONG_END", &TrackStatsTelemetry::OnSongEnd},
    {"EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK", &TrackStatsTelemetry::OnSkipUnlock},
    {"EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", &TrackStatsTelemetry::OnPremiumUnlock},
    {"EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", &TrackStatsTelemetry::OnRuleset},
    {"EVENT_AWARDED_HOT_START", &TrackStatsTelemetry::OnHotStart},
    {"EVENT_AWARDED_STRONG_FINISH", &TrackStatsTelemetry::OnStrongFinish},
    {"EVENT_STATS_FULLCOMBO", &TrackStatsTelemetry::OnFullCombo},
    {"EVENT_PLAYER_CHANGED_DIFFICULTY", &TrackStatsTelemetry::OnDifficultyChanged},
    {"EVENT_PLAYER_HANDEDNESS_UPDATED", &TrackStatsTelemetry::OnHandedness},
    {"EVENT_GUITAR_STREAK_CHANGED", &TrackStatsTelemetry::OnStreakChanged},
    {"EVENT_MULTIPLAYER_SESSION_CONNECTED", &TrackStatsTelemetry::OnMultiplayerConnected},
    {"EVENT_MULTIPLAYER_SESSION_DISCONNECTED", &TrackStatsTelemetry::OnMultiplayerDisconnected},
    {"EVENT_MULTIPLAYER_SESSION_FAILED", &TrackStatsTelemetry::OnMultiplayerDisconnected},
    {"EVENT_FE_ENTERED", &TrackStatsTelemetry::OnFrontEndEntered},
    {"EVENT_GAMEMODE_QBTV_STARTED", &TrackStatsTelemetry::OnChannelModeStarted},
    {"EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED", &TrackStatsTelemetry::OnChannelModeStarted},
    {"EVENT_PLAYER_HIT_SONG_START", &TrackStatsTelemetry::OnHitSongStart},
    {"EVENT_PLAYER_MISSED_SONG_START", &TrackStatsTelemetry::OnMissedSongStart},
    {"EVENT_QBTV_PREMIUM_LAST_TRACK_SET", &TrackStatsTelemetry::OnPremiumLastTrack},
    {"EVENT_TELEMETRY_AUDIT_LOG_FAILURE", &TrackStatsTelemetry::OnAuditLogFailure},
    {"EVENT_GAMEMODE_QB_STARTED", &TrackStatsTelemetry::OnGameModeStarted},
    {"EVENT_PLAYER_SUPERSTAR_STATS_READY", &TrackStatsTelemetry::OnSuperstarStatsReady},
    {"EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", &TrackStatsTelemetry::OnRewardSessionId},
    {"EVENT_RIVALS_ELIGIBLE", &TrackStatsTelemetry::OnRivalsEligible},
    {"EVENT_RIVALS_PAIRED", &TrackStatsTelemetry::OnRivalsPaired},
    {"EVENT_RIVALS_RESULTS_READY", &TrackStatsTelemetry::OnRivalsResults},
    {"EVENT_RIVALS_ARENA_STARTED", &TrackStatsTelemetry::OnArenaStarted},
    {"EVENT_RIVALS_ARENA_STOPPED", &TrackStatsTelemetry::OnArenaStopped},
    {"EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED", &TrackStatsTelemetry::OnSeasonData},
    {"EVENT_SCHEDULE_FORECAST", &TrackStatsTelemetry::OnScheduleForecast},
    {"EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &TrackStatsTelemetry::OnSessionModel},
};

// Whether the recorder is enabled is settled here once, from PostsEvents, and is not asked again
// for a later track. Both stopwatches already run from this point, which is why Start sets them
// back to zero.
TrackStatsTelemetry::TrackStatsTelemetry(CPlayer* player, ITickSource& ticks)
    : m_pPlayer(player),
      m_bEnabled(player && player->PostsEvents()),
      m_difficulty(TelemetryEnums::kDifficulty),
      m_auditLogFailure(TelemetryEnums::kAuditLogReason),
      m_listened(ticks),
      m_played(ticks),
      m_setlistType(TelemetryEnums::kPlayType),
      m_rivalResult(TelemetryEnums::kMatchResult) {
    if (m_bEnabled) Subscribe();
}

TrackStatsTelemetry::~TrackStatsTelemetry() {
    if (m_bEnabled) Unsubscribe();
    // A recorder destroyed in the middle of a track still takes its values down. No end of session
    // is posted on this path; only End does that.
    UnregisterAll();
}

void TrackStatsTelemetry::Subscribe() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) {
        // Without an event manager the recorder switches itself off for good: Start then returns
        // at once and the destructor does not try to unsubscribe.
        m_bEnabled = false;
        return;
    }
    for (const SHandler& h : kHandlers) events.Subscribe(h.name, EventDelegate(this, h.handler));
}

void TrackStatsTelemetry::Unsubscribe() {
    EventManager& events = EventManager::Instance();
    for (const SHandler& h : kHandlers) events.Unsubscribe(h.name, EventDelegate(this, h.handler));
}

// A value published in Start has to be listed here as well, or it would stay registered after the
// track. Arrays are handled by the loops below the list.
void TrackStatsTelemetry::UnregisterAll() {
    TelemetryProvider* all[] = {&m_trackStats,        &m_playerIndex,        &m_leftGrip,
                                &m_difficultyChanged, &m_difficulty,         &m_role,
                                &m_trackId,           &m_trackStartTime,     &m_nextTrackId,
                                &m_nextTrackStartTime, &m_favourite,         &m_auditLogFailure,
                                &m_endReason,         &m_qualifiedValue,     &m_timeListened,
                                &m_timePlayed,        &m_channelIdValue,     &m_showIdValue,
                                &m_finishPosition,    &m_startDifficulty,    &m_hotStart,
                                &m_strongFinish,      &m_fullCombo,          &m_startLevel,
                                &m_startXp,           &m_matchmakingIdValue, &m_connectTimeValue,
                                &m_disconnectTimeValue, &m_midSongPickup,    &m_premiumLastTrackValue,
                                &m_rewardSessionId,   &m_setlistType,        &m_realPlayers,
                                &m_rivalId,           &m_rivalMatch,         &m_rivalTrack,
                                &m_rivalSkillDifference, &m_rivalEligibleValue, &m_rivalResult,
                                &m_arenaActiveValue,  &m_seasonIdValue,      &m_leaderboardIdValue};
    for (TelemetryProvider* p : all) p->Unregister();
    for (TelemetryValue<u32>& v : m_streakValues) v.Unregister();
    for (TelemetryValue<i32>& v : m_placeholders) v.Unregister();
}

bool TrackStatsTelemetry::PlayerPlays() const { return m_pPlayer->IsActivated() && !m_pPlayer->IsAsleep(); }

// False for a payload of another type as well as for another player, so handlers need no separate
// null check.
bool TrackStatsTelemetry::IsThisPlayer(u32 kind, uptr value) const {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, value);
    return e && PlayerPayload::GetPlayerIndex(*e) == m_pPlayer->GetPlayerIndex();
}

// ------------------------------------------------------------- the track

void TrackStatsTelemetry::Start(const CEventDataSongBegin* song) {
    if (!m_bEnabled || m_bActive) return;
    // Runs first because the channel and show ids it finds are published further down.
    RefreshChannelAndShow();
    m_uUser = m_pPlayer->GetUserID();
    const CFixedString<64> type(kSession), instance(kSessionInstance);
    // The session is posted before its context is created, and the context's id then becomes the
    // group under which the values are published. End posts the same session again with 1 in place
    // of 0.
    TelemetrySession::PostForUser(0, m_uUser, type, instance, true);
    TelemetrySessionContext* context = nullptr;
    TelemetrySessionContext::CreateWithId(context, m_uUser, type, instance);
    // The id goes into a string of its own. A missing context gives an empty group, and the values
    // are still published.
    const CFixedString<85> group(context ? TelemetrySessionContext::GetId(context) : "");
    const char* g = group.c_str();

    const bool guitar = m_pPlayer->HasRole(kRoleGuitar);
    // A player without the guitar role is recorded as role 2, Vocals; the other names in
    // kRoleNames are not used here.
    const i32 role = guitar ? 1 : 2;
    const bool leftGrip = guitar && m_pPlayer->GetGrip() == 1;
    const SScheduledTrack* record = song ? song->m_pScheduledTrack : nullptr;
    const i64 start = record ? record->m_tStart.GetMs() : 0;

    m_trackStats.Publish("TELEMETRY_TRACK_STATS", g, Text("TrackStats"));
    m_trackId.Publish("TELEMETRY_TRACK_ID", g, Text(song ? song->m_szTrackName.c_str() : ""));
    m_trackStartTime.Publish("TELEMETRY_TRACK_START_TIME", g, start > 0 ? u64(start) : 0);
    m_nextTrackId.Publish("TELEMETRY_NEXT_TRACK_ID", g, Text(""));
    m_nextTrackStartTime.Publish("TELEMETRY_NEXT_TRACK_START_TIME", g, 0);
    m_favourite.Publish("TELEMETRY_FAVOURITE_TRACK", g, false);
    m_playerIndex.Publish("TELEMETRY_PLAYERINDEX", g, Text(PlayerIndexName(m_pPlayer->GetPlayerIndex())));
    m_difficultyChanged.Publish("TELEMETRY_PLAYERDIFFICULTYCHANGED", g, false);
    m_difficulty.Publish("TELEMETRY_PLAYERDIFFICULTY", g, m_pPlayer->GetMenuDifficulty());
    m_auditLogFailure.Publish("TELEMETRY_AUDIT_LOG_FAILURE", g, 0);
    m_leftGrip.Publish("TELEMETRY_PLAYERLEFTGRIP", g, leftGrip);
    m_role.Publish("TELEMETRY_PLAYERROLE", g, Text(RoleName(role)));
    // Opens the end reason for this track. SetEndReason accepts a reason only while this is
    // kNotSet, so without the reset the previous track's reason would block the new one.
    m_iEndReason = kNotSet;
    m_endReason.Publish("TELEMETRY_END_REASON", g, Text(EndReasonName(kNotSet)));
    // This flag comes from unlock events that may have arrived before the track, so it is carried
    // in rather than reset. The matchmaking id, connection times, premium track index and arena
    // state below are carried in the same way.
    m_qualifiedValue.Publish("TELEMETRY_TRACK_QUALIFIED", g, m_bQualified);
    m_timeListened.Publish("TELEMETRY_TIME_LISTENED", g, 0.0f);
    m_timePlayed.Publish("TELEMETRY_TIME_PLAYED", g, 0.0f);
    m_channelIdValue.Publish("TELEMETRY_CHANNELID", g, m_iChannelId);
    m_showIdValue.Publish("TELEMETRY_SHOWID", g, m_iShowId);
    m_finishPosition.Publish("TELEMETRY_FINISH_POSITION", g, -1);
    m_startDifficulty.Publish("TELEMETRY_TRACK_START_DIFFICULTY", g, m_pPlayer->GetMenuDifficulty());
    m_hotStart.Publish("TELEMETRY_TRACK_HOT_START", g, false);
    m_strongFinish.Publish("TELEMETRY_TRACK_STRONG_FINISH", g, false);
    m_fullCombo.Publish("TELEMETRY_TRACK_FULL_COMBO", g, false);

    TelemetrySession::PostDataForUser(0, context ? TelemetrySessionContext::GetOwner(context) : m_uUser, type,
                                      instance, true);

    const CSuperstarStats* superstar = ValidSuperstar(m_pPlayer);
    // If the stats are not ready yet these start at 0, and OnSuperstarStatsReady fills them in
    // when they are.
    m_startLevel.Publish("TELEMETRY_TRACK_START_LEVEL", g, superstar ? superstar->GetStatus() : 0);
    m_startXp.Publish("TELEMETRY_TRACK_START_XP", g, superstar ? superstar->GetXp() : 0);
    for (u32 i = 0; i < kStreaks; ++i) {
        m_streakValues[i].Publish(kStreakNames[i], g, 0);
        m_apStreaks[i] = &m_streakValues[i];
    }

    m_listened.Restart();
    m_played.Restart();
    // Restart clears the seconds but leaves each stopwatch running or stopped as it was, so the
    // right one still has to be chosen here.
    SetPlaying(PlayerPlays());

    // The session's own track: the channel's current one, else the song's.
    const SScheduledTrack* current = IChannelModeHost::Current().GetCurrentScheduledTrack();
    if (!current) current = record;
    m_matchmakingIdValue.Publish("TELEMETRY_MATCH_MAKING_ID", g, m_uMatchmakingSessionId);
    m_connectTimeValue.Publish("TELEMETRY_CONNECT_TO_SERVER_TIME", g, m_uConnectTime);
    m_disconnectTimeValue.Publish("TELEMETRY_DISCONNECT_FROM_SERVER_TIME", g, m_uDisconnectTime);
    m_midSongPickup.Publish("TELEMETRY_TRACK_MIDSONGPICKUP", g, false);
    m_premiumLastTrackValue.Publish("TELEMETRY_PREMIUM_LAST_TRACK_INDEX", g, m_iPremiumLastTrackIndex);
    m_rewardSessionId.Publish("TELEMETRY_REWARD_SESSION_ID", g, 0);
    m_setlistType.Publish("TELEMETRY_QBTV_SETLIST_TYPE", g, current ? i32(current->m_eSource) : 0);
    m_realPlayers.Publish("TELEMETRY_TRACK_REAL_PLAYERS_IN_TOTEM_SESSION", g, 0);
    m_rivalId.Publish("TELEMETRY_RIVAL_CVNID", g, CCorventUserID::kNull);
    m_rivalMatch.Publish("TELEMETRY_RIVAL_MATCH", g, false);
    m_rivalSkillDifference.Publish("TELEMETRY_RIVAL_SKILL_DIFFERENCE", g, 0.0f);
    m_rivalTrack.Publish("TELEMETRY_RIVAL_TRACK", g, current && current->m_bIsRivalsMarker != 0);
    m_rivalEligibleValue.Publish("TELEMETRY_RIVAL_ELIGIBLE", g, m_bRivalEligible);
    m_rivalResult.Publish("TELEMETRY_RIVAL_RESULT", g, 0);
    m_arenaActiveValue.Publish("TELEMETRY_RIVAL_ARENA_ACTIVE", g, m_bArenaActive);
    m_seasonIdValue.Publish("TELEMETRY_RIVAL_ARENA_CURRENT_SEASON_ID", g, m_iSeasonId);
    m_leaderboardIdValue.Publish("TELEMETRY_RIVAL_ARENA_CURRENT_LEADERBOARD_ID", g, m_iSeasonLeaderboardId);
    for (u32 i = 0; i < kPlaceholders; ++i) m_placeholders[i].Publish(kPlaceholderNames[i], g, 0);

    // Drops the previous answer before the new lookup, so a song found earlier cannot mark this
    // track as a favourite.
    m_pFavourite.Reset();
    if (record && song->m_bStageSong) {
        m_uSongId = record->m_uTrackId;
        QueryFavourite(m_uSongId);
    }
    // Set only after the values are published. Many handlers test it, and from here on Start
    // refuses to run again until End.
    m_bActive = true;
    TelemetrySessionContext::Release(context);
}

void TrackStatsTelemetry::QueryFavourite(u32 songId) {
    CFavouriteSongs* store = CFavouriteSongs::Create();
    if (!store) return;
    // The answer is shared with the request and kept in m_pFavourite only if the store accepts the
    // request. Otherwise m_pFavourite stays null and Update has nothing to look at.
    Pointer<SFavourite> answer(new SFavourite());
    answer->m_uSongId = songId;
    Pointer<SqlRequest> request(new CFavouriteQuery(answer.Get()));
    // A full queue makes no lookup for this track.
    if (store->Submit(request)) m_pFavourite = answer;
}

// Folding brings the running stopwatch up to the present and does nothing to the stopped one, so
// both can be folded on each call.
void TrackStatsTelemetry::Update() {
    if (!m_bEnabled || !m_bActive) return;
    m_listened.Fold();
    m_played.Fold();
    Write(m_timeListened, f32(m_listened.GetSeconds()));
    // While the player is asleep or deactivated the last published playing time is left alone,
    // even when SetPlaying has set the stopwatch back to zero.
    if (PlayerPlays()) Write(m_timePlayed, f32(m_played.GetSeconds()));
    // The exchange clears the flag as it reads it, so the favourite value is written once and not
    // on each update.
    if (m_pFavourite && m_pFavourite->m_bFound.exchange(false)) Write(m_favourite, true);
}

void TrackStatsTelemetry::PostDataSets() {
    if (!m_bEnabled || !m_bActive) return;
    // The arena, season and eligibility handlers change only members, and RefreshChannelAndShow
    // does the same for the ids. Writing them here puts their latest contents into the values
    // before the data set is posted.
    Write(m_channelIdValue, m_iChannelId);
    Write(m_showIdValue, m_iShowId);
    Write(m_rivalEligibleValue, m_bRivalEligible);
    Write(m_arenaActiveValue, m_bArenaActive);
    Write(m_seasonIdValue, m_iSeasonId);
    Write(m_leaderboardIdValue, m_iSeasonLeaderboardId);
    PostTrackDataSet();
    // Eligibility is used up by the post: the next data set reports false unless
    // EVENT_RIVALS_ELIGIBLE arrives again. The arena and season members keep their contents.
    m_bRivalEligible = false;
}

// Posts nothing without game data. The name is remembered in m_szLastDataSet only if there was a
// log to post to.
void TrackStatsTelemetry::PostTrackDataSet() {
    if (!CGameData::Get()) return;
    const char* name = DataSetName(InChannelMode(), CurrentPlayKind());
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) {
        log->PostSession(name);
        m_szLastDataSet = name;
    }
}

void TrackStatsTelemetry::End() {
    if (!m_bEnabled || !m_bActive) return;
    const u32 user = m_pPlayer->GetUserID();
    const CFixedString<64> type(kSession), instance(kSessionInstance);
    // The data post comes while the values are still registered, and the session itself is closed
    // after they are gone, the reverse of the opening order in Start.
    TelemetrySession::PostDataForUser(1, user, type, instance, true);
    UnregisterAll();
    TelemetrySession::PostForUser(1, user, type, instance, true);
    m_pFavourite.Reset();
    m_bActive = false;
}

// At most one stopwatch runs afterwards. Playing runs m_played; not playing in game mode 2 runs
// m_listened, and both keep their totals. In other modes, not playing stops both and sets them to
// zero, so time gathered earlier in the track is not carried on. Calling it again with the same
// state is harmless in the first two cases, since Run and Stop ignore a stopwatch already in that
// state.
void TrackStatsTelemetry::SetPlaying(bool playing) {
    if (playing) {
        m_listened.Stop();
        m_played.Run();
    } else if (m_iGameMode == 2) {
        m_listened.Run();
        m_played.Stop();
    } else {
        m_listened.Stop();
        m_played.Stop();
        m_listened.Restart();
        m_played.Restart();
    }
}

// The first reason of a track stands. If a channel change is requested and the song end follows,
// the reason stays kChannelChanged. The error type is read only for kOnlineError, where its own
// name is published instead of the reason's; other callers pass -1.
void TrackStatsTelemetry::SetEndReason(i32 reason, i32 errorType) {
    if (!m_bActive || m_iEndReason != kNotSet) return;
    m_iEndReason = reason;
    Write(m_endReason, Text(reason == kOnlineError ? OnlineErrorName(errorType) : EndReasonName(reason)));
}

void TrackStatsTelemetry::RefreshChannelAndShow() {
    SetPlaying(PlayerPlays());
    // Both ids fall back to -1, so a missing schedule or channel, or a programme that is not
    // found, does not leave the ids of an earlier channel behind.
    m_iChannelId = -1;
    m_iShowId = -1;
    CSchedule* schedule = CSchedule::Find();
    CQBTVChannel* entry = schedule ? schedule->GetCurrentChannelObject() : nullptr;
    if (!entry) return;
    // A premium show channel carries its show id itself, so the programme list is not searched. If
    // it has no id to give, the show stays -1 while the channel id is still set.
    if (entry->GetChannelKind() == CQBTVChannel::KIND_PREMIUM_SHOW) {
        i32 show = -1;
        if (const auto* premium = dynamic_cast<const CQBTVPremiumShowChannel*>(entry))
            if (premium->GetPremiumShowId(show)) m_iShowId = show;
        m_iChannelId = i32(entry->GetChannelId());
        return;
    }
    m_iChannelId = schedule->GetCurrentChannelId();
    // The lock is held to the end of the function because p points into the channel's programme
    // list and its id is read after the search.
    CScopedLock hold(entry->GetProgrammeLock());
    const u32 count = entry->GetProgrammeCount();
    // GetProgramme(0) is not called on an empty list; the search then gets a null pointer and a
    // count of 0.
    const SChannelProgramme* programmes = count ? &entry->GetProgramme(0) : nullptr;
    if (const SChannelProgramme* p = QBTVGuide::FindCurrentProgramme(programmes, count, i64(NowMs())))
        m_iShowId = p->m_iProgrammeID;
}

// ------------------------------------------------------------- handlers

void TrackStatsTelemetry::OnActivated(u32, u32 kind, u32, uptr value) {
    if (!IsThisPlayer(kind, value)) return;
    m_listened.Stop();
    m_played.Run();
}

void TrackStatsTelemetry::OnDeactivated(u32, u32 kind, u32, uptr value) {
    if (IsThisPlayer(kind, value)) SetPlaying(false);
}

// Serves both the paused and the unpaused event: the pause context in the payload decides, not the
// event's name. Context 1 stops playing, 0 and 4 resume it, and other contexts leave the
// stopwatches alone.
void TrackStatsTelemetry::OnPauseChanged(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGameplayHasPaused>(kind, value);
    if (!e || PlayerPayload::GetPlayerIndex(*e) != m_pPlayer->GetPlayerIndex()) return;
    const i32 pauseKind = i32(e->m_uPauseContext);
    if (pauseKind == 1) {
        SetPlaying(false);
    } else if (pauseKind == 0 || pauseKind == 4) {
        m_listened.Stop();
        m_played.Run();
    }
}

void TrackStatsTelemetry::OnGuideEntered(u32, u32, u32, uptr) { SetPlaying(false); }
// Leaving the guide does not by itself mean playing: a player who is asleep or deactivated goes
// back to not playing.
void TrackStatsTelemetry::OnGuideExited(u32, u32, u32, uptr) { SetPlaying(PlayerPlays()); }
// The payload is not read, so another player's waking arrives here too. Checking this player's own
// state keeps that from starting the stopwatch, and nothing is stopped if the player is not
// playing.
void TrackStatsTelemetry::OnWokenUp(u32, u32, u32, uptr) {
    if (PlayerPlays()) SetPlaying(true);
}
void TrackStatsTelemetry::OnChannelChangeRequested(u32, u32, u32, uptr) { SetEndReason(kChannelChanged, -1); }

void TrackStatsTelemetry::OnOnlineError(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataOnlineError>(kind, value);
    // The error's type is its source, its priority the third word.
    if (e && m_iGameMode == 2 && e->m_iValueC >= 2) SetEndReason(kOnlineError, e->m_iSource);
}

void TrackStatsTelemetry::OnSongEnd(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSongEnd>(kind, value);
    // Only a payload with the timeout flag means the song was completed; a missing payload counts
    // as a quit. A reason set earlier, such as an online error, still stands.
    SetEndReason(e && e->m_bTimeout ? kComplete : kQuit, -1);
}

// Starts from not qualified, so a missing payload or superstar stats that are not ready give
// false. The result is kept in m_bQualified even with no track running, and the next Start
// publishes it.
void TrackStatsTelemetry::OnSkipUnlock(u32, u32 kind, u32, uptr value) {
    m_bQualified = false;
    if (const auto* e = PayloadAs<CRewardsProcessEventData_PremiumShowSkipUnlock>(kind, value)) {
        if (CSuperstarStats* s = ValidSuperstar(m_pPlayer)) {
            i32 required[3];
            // At most three requirements are taken, the size of the array. With five in the
            // payload, the last two are not considered; with fewer than three, IsQualified reads
            // only the n that were filled.
            const u32 n = e->m_requirements.Count() < 3 ? e->m_requirements.Count() : 3;
            for (u32 i = 0; i < n; ++i) required[i] = e->m_requirements[i];
            m_bQualified = IsQualified(i32(s->GetTierState()), required, n);
        }
    }
    if (m_bActive) Write(m_qualifiedValue, m_bQualified);
}

// An unlock event always takes the qualification away, whatever its payload. It stays false until
// a skip unlock event grants it again.
void TrackStatsTelemetry::OnPremiumUnlock(u32, u32, u32, uptr) {
    m_bQualified = false;
    if (m_bActive) Write(m_qualifiedValue, false);
}

void TrackStatsTelemetry::OnRuleset(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CRulesetGameponentData>(kind, value);
    if (!e || !m_bActive) return;
    // The standings name their players by online id.
    const u64 user = m_pPlayer->CopyUserID();
    // A player without an online id must not be searched for, since a standings entry with a null
    // id would match.
    if (user == CCorventUserID::kNull) return;
    // The reported count is limited to the list's capacity, so a larger count cannot lead past the
    // array.
    const u32 n = e->m_standings.m_uCount < PlayerEntryList::kCapacity ? e->m_standings.m_uCount : PlayerEntryList::kCapacity;
    for (u32 i = 0; i < n; ++i)
        if (e->m_standings.m_aEntries[i].m_userId.m_uId == user) {
            // The position is the index in the standings and so starts at 0: the leader gets 0 and
            // third place gets 2. The -1 from Start remains until the player is found.
            Write(m_finishPosition, i32(i));
            return;
        }
}

void TrackStatsTelemetry::OnHotStart(u32, u32 kind, u32, uptr value) {
    if (IsThisPlayer(kind, value)) Write(m_hotStart, true);
}
void TrackStatsTelemetry::OnStrongFinish(u32, u32 kind, u32, uptr value) {
    if (IsThisPlayer(kind, value)) Write(m_strongFinish, true);
}
void TrackStatsTelemetry::OnFullCombo(u32, u32 kind, u32, uptr value) {
    // The payload must be a guitar player's as well as name this player; a plain player payload is
    // not enough.
    if (PayloadAs<CEventDataGuitarPlayer>(kind, value) && IsThisPlayer(kind, value)) Write(m_fullCombo, true);
}

void TrackStatsTelemetry::OnDifficultyChanged(u32, u32 kind, u32, uptr value) {
    if (!m_bActive || !IsThisPlayer(kind, value)) return;
    // The new difficulty is read from the player, not from the payload. m_startDifficulty is left
    // alone, so the data set shows both, and the changed flag stays true for the rest of the track
    // even if the player switches back.
    Write(m_difficulty, m_pPlayer->GetMenuDifficulty());
    Write(m_difficultyChanged, true);
}

void TrackStatsTelemetry::OnHandedness(u32, u32 kind, u32, uptr value) {
    if (!m_bActive || !IsThisPlayer(kind, value)) return;
    // The same rule as in Start: a player without the guitar role is never recorded as
    // left-handed.
    Write(m_leftGrip, m_pPlayer->HasRole(kRoleGuitar) && m_pPlayer->GetGrip() == 1);
}

void TrackStatsTelemetry::OnStreakChanged(u32, u32 kind, u32, uptr value) {
    if (!IsThisPlayer(kind, value) || !m_pPlayer->HasRole(kRoleGuitar)) return;
    const CPlayerStatistics* stats = CPlayerStatistics::Of(m_pPlayer);
    const CGuitarTrackScoreState* guitar = stats ? stats->GetGuitarStatistics() : nullptr;
    if (!guitar) return;
    const u32 streak = guitar->GetStreak();
    for (u32 i = 0; i < kStreaks; ++i)
        if (streak == kStreakThresholds[i] && m_apStreaks[i]) Write(*m_apStreaks[i], m_apStreaks[i]->Get() + 1);
}

void TrackStatsTelemetry::OnMultiplayerConnected(u32, u32, u32, uptr) {
    m_bInMultiplayerSession = true;
    // Cleared before the lookup, so if the registry, the controller or the session id is missing,
    // 0 is published and not the id of an earlier session.
    m_uMatchmakingSessionId = 0;
    ServiceRegistry* r = ServiceRegistry::Instance();
    auto* controller = r ? dynamic_cast<MultiplayerController*>(r->GetFeature(MultiplayerController::kKey)) : nullptr;
    u64 id = 0;
    if (controller && controller->GetSessionId(id, MultiplayerController::kSessionKey)) m_uMatchmakingSessionId = id;
    if (m_bActive) Write(m_matchmakingIdValue, m_uMatchmakingSessionId);
}

// Handles a failed session as well as a disconnected one. Only the members are cleared: a running
// track keeps the matchmaking id already published, and the next Start publishes 0 unless a new
// session has connected.
void TrackStatsTelemetry::OnMultiplayerDisconnected(u32, u32, u32, uptr) {
    m_bInMultiplayerSession = false;
    m_uMatchmakingSessionId = 0;
}

void TrackStatsTelemetry::OnFrontEndEntered(u32, u32, u32, uptr) {
    // The time is taken only on the way out of channel mode. A further front-end event finds
    // m_bInChannelMode false and leaves the recorded time as it was.
    if (m_bInChannelMode) {
        m_uDisconnectTime = NowMs();
        if (m_bActive) {
            Write(m_connectTimeValue, m_uConnectTime);
            Write(m_disconnectTimeValue, m_uDisconnectTime);
        }
    }
    m_bInChannelMode = false;
}

void TrackStatsTelemetry::OnChannelModeStarted(u32, u32, u32, uptr) {
    // The time is taken only on entry. Going from the channel to on demand raises the second event
    // with m_bInChannelMode already true, so the first connect time stays. The disconnect time
    // written with it is that of the previous exit.
    if (!m_bInChannelMode) {
        m_uConnectTime = NowMs();
        if (m_bActive) {
            Write(m_connectTimeValue, m_uConnectTime);
            Write(m_disconnectTimeValue, m_uDisconnectTime);
        }
    }
    m_bInChannelMode = true;
}

void TrackStatsTelemetry::OnHitSongStart(u32, u32 kind, u32, uptr value) {
    if (m_bActive && IsThisPlayer(kind, value)) Write(m_midSongPickup, false);
}
// The value starts as false in Start, so only a missed song start marks the track as joined
// midway.
void TrackStatsTelemetry::OnMissedSongStart(u32, u32 kind, u32, uptr value) {
    if (m_bActive && IsThisPlayer(kind, value)) Write(m_midSongPickup, true);
}

void TrackStatsTelemetry::OnPremiumLastTrack(u32, u32 kind, u32, uptr value) {
    // The event carries a plain integer, not a payload object. Its low 32 bits are read as signed,
    // so 0xFFFFFFFF becomes -1. The value is only kept here; it is published by the next Start.
    if (kind == kEventArgInteger) m_iPremiumLastTrackIndex = i32(u32(value));
}

void TrackStatsTelemetry::OnAuditLogFailure(u32, u32 kind, u32, uptr value) {
    if (const auto* e = PayloadAs<CEventData_AuditLogFailure>(kind, value)) Write(m_auditLogFailure, i32(e->m_uReason));
}

void TrackStatsTelemetry::OnGameModeStarted(u32, u32 kind, u32, uptr value) {
    // SetPlaying and OnOnlineError compare this with 2. A change does not touch the stopwatches by
    // itself; it takes effect at the next call of SetPlaying.
    if (const auto* e = PayloadAs<CEventDataGameModeStarted>(kind, value)) m_iGameMode = e->m_iGameMode;
}

// Replaces the zeros Start published when the stats were not ready. If the event comes later in
// the track, the values show the level and XP at that moment.
void TrackStatsTelemetry::OnSuperstarStatsReady(u32, u32, u32, uptr) {
    if (!m_bActive) return;
    const CSuperstarStats* s = ValidSuperstar(m_pPlayer);
    Write(m_startLevel, s ? s->GetStatus() : 0u);
    Write(m_startXp, s ? s->GetXp() : 0u);
}

void TrackStatsTelemetry::OnRewardSessionId(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CRewardsProcessEventData_SessionID>(kind, value);
    if (e && m_bActive) Write(m_rewardSessionId, e->SessionId);
}

// Only notes the flag; PostDataSets writes it and then clears it.
void TrackStatsTelemetry::OnRivalsEligible(u32, u32, u32, uptr) { m_bRivalEligible = true; }

void TrackStatsTelemetry::OnRivalsPaired(u32, u32 kind, u32, uptr value) {
    if (!m_bActive) return;
    const auto* e = PayloadAs<CEventDataRivalsPlayer>(kind, value);
    const u64 rival = e ? e->m_tUserID.Get() : CCorventUserID::kNull;
    Write(m_rivalId, rival);
    // The pairing counts as a match even when the payload is missing. In that case the rival id is
    // null and the skill difference keeps the 0 from Start.
    Write(m_rivalMatch, true);
    if (!e || rival == CCorventUserID::kNull) return;
    ServiceRegistry* r = ServiceRegistry::Instance();
    const auto* options = r ? dynamic_cast<const OptionsModel*>(r->GetFeature(OptionsModel::kKey)) : nullptr;
    UserOptions::Option entry =
        options ? options->FindEntry(CEventDataSkillChange::s_TypeInfo.NameHash().Value(), rival) : UserOptions::Option();
    const auto* skill = dynamic_cast<const CEventDataSkillChange*>(entry.get());
    if (!skill) return;
    // The registry needs no null check here, because skill can only have been found through it.
    const auto* rating = dynamic_cast<const PlayerRating*>(r->GetService(PlayerRating::kKey));
    const f32 local = rating ? rating->GetRating() : 0.0f;
    // The difference has no sign: a rival at 10.0 against a local rating of 12.5 gives 2.5, and so
    // does a rival at 15.0. Without a local rating, 0 is used, so the result is the size of the
    // rival's own skill.
    Write(m_rivalSkillDifference, std::fabs(skill->PlayerSkill - local));
}

void TrackStatsTelemetry::OnRivalsResults(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataRivalsResultsReady>(kind, value);
    if (e && m_bActive) Write(m_rivalResult, i32(e->m_uValue));
}

void TrackStatsTelemetry::OnArenaStarted(u32, u32, u32, uptr) { m_bArenaActive = true; }
void TrackStatsTelemetry::OnArenaStopped(u32, u32, u32, uptr) { m_bArenaActive = false; }

void TrackStatsTelemetry::OnSeasonData(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CSeasonData>(kind, value);
    // A missing payload means no known season, recorded as -1. A running track's value changes
    // only when PostDataSets writes it.
    m_iSeasonId = e ? e->m_iSeasonId : -1;
    m_iSeasonLeaderboardId = -1;
}

void TrackStatsTelemetry::OnScheduleForecast(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataScheduleForecast>(kind, value);
    if (!e || !m_bActive) return;
    CFixedString<32> next;
    // The prefix is added here: a track id of abc is published as /QBTV/abc.
    next.Format("/QBTV/%s", e->m_tNext.m_szTrackId.c_str());
    Write(m_nextTrackId, next);
    const i64 start = e->m_tNext.m_tStart.GetMs();
    // As with the track's own start time, a negative time is published as 0 instead of wrapping to
    // a huge unsigned number.
    Write(m_nextTrackStartTime, start > 0 ? u64(start) : 0);
}

void TrackStatsTelemetry::OnSessionModel(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CGameponentPlayerSessionModelData>(kind, value);
    if (!e || !m_bActive || !e->m_pPlayers) return;
    // Counted afresh from the whole list for each event, so players who have left drop out. An
    // entry counts if its id is neither null nor invalid and m_bZeruzevura is not set: of four
    // entries, one with a null id and one with the flag set, two count.
    u32 real = 0;
    for (u32 i = 0; i < e->m_pPlayers->Count(); ++i) {
        const PlayerEntry& p = (*e->m_pPlayers)[i];
        const u64 id = p.m_playerId.m_uId;
        if (id != CCorventUserID::kNull && id != CCorventUserID::kInvalid && !p.m_bZeruzevura) ++real;
    }
    Write(m_realPlayers, real);
}
