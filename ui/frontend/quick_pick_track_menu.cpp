// The quick-pick track menu, its shared base and the game-mode choice.
#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/config/hud_settings_config.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/track_payloads.h"
#include "game/services/festival_access.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "platform/display_host.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/online_unavailable_text.h"
#include "ui/frontend/quick_pick_menus.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using FlashKit::Value;

namespace {

constexpr const char* kGuitarDisconnected = "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED";
// Option ids for the plain dialogs below. OnOfflineWarningAnswer branches on kOk and kCancel, and
// StartQuickPlay passes kOk itself when no dialog is needed.
constexpr u32 kOk = 1;
constexpr u32 kCancel = 0x100;
constexpr u32 kContinue = 0x200;

// May be null, so the helpers below each choose a fallback: without services IsOnline is false,
// IsMarkedOffline is true and Availability returns a default-built record.
ILeaderboardMenuServices* Services() { return LeaderboardMenus::Get(); }
bool IsOnline() { return Services() && Services()->IsOnline(); }
// Not the opposite of IsOnline. With services present both can be false, and RequestLeaderboard,
// OpenLeaderboard and CQuickPickMenu::Update treat that middle state differently from a
// marked-offline one.
bool IsMarkedOffline() { return !Services() || Services()->IsOffline(); }
SOnlineAvailability Availability() { return Services() ? Services()->GetAvailability() : SOnlineAvailability(); }
const char* UnavailableText() { return OnlineText::GetOnlineUnavailableText(Availability()); }
bool ExternalDisplay() { return DisplayHost::IsExternalDisplayActive(); }

void RestartAvailabilityCheck() {
    if (CFrontEndController* c = CFrontEndController::Find()) c->RestartChannelAccessCheck();
}

u32 PrimaryUser() { return CPlayerServices::Get().GetPrimaryUser(); }
using LeaderboardMenus::PrimaryName;
using LeaderboardMenus::PrimaryOnlineId;

// Returns -1 for a null track or when no config is loaded. m_iCurrentLeaderboardId uses the same
// -1 for "no board shown", so a track without a board matches a cleared board and
// OnOptionHighlighted schedules nothing for it.
i32 LeaderboardIdOf(const STrackRecord* track) {
    const CLeaderboardConfig* config = LeaderboardConfig::Get();
    return track && config ? config->GetTrackLeaderboardId(track) : -1;
}

// Empties the game's own list of chosen tracks, which is separate from this menu's m_playlist.
// Without a current game it does nothing.
void ClearSelectedTracks() {
    if (CGame* game = CFrontEndController::CurrentGame()) game->m_aSelectedTrackIds.Clear();
}

}  // namespace

// ---- the playlist figures ----

void QuickPickMenus::SendPlaylistStats(const CMenu& menu, u32 count, const char* formatted, const char* duration) {
    // Builds one stats object inside the menu's own movie and hands it over in a single
    // setPlaylistStats call. It gives up quietly if the movie member is not valid or the object
    // cannot be created.
    auto* flash = ObjectAs<CMenuScaleformData>(menu.GetRenderData());
    if (!flash || !flash->IsMemberValid()) return;
    const u32 movieId = flash->GetMovieId();
    Value stats;
    if (!CScaleformManager::CreateObject(&movieId, &stats, CQuickPlayPlaylistCommonMenu::kStatsClass) ||
        !stats.IsObject())
        return;
    stats.SetMember("m_uNumbTracksInList", Value::UInt(count));
    stats.SetMember("m_uMaxAllowedInList", Value::UInt(SQuickPlaylist::kMax));
    stats.SetMember("m_sFormattedTrackStats", Value(formatted ? formatted : ""));
    // Duration is optional: a null leaves m_sDuration unset on the new object, whereas a null
    // formatted text is sent as an empty string.
    if (duration) stats.SetMember("m_sDuration", Value(duration));
    flash->GetMemberObject().Invoke("setPlaylistStats", nullptr, &stats, 1);
}

// ---- the shared base ----

CQuickPickCommonMenu::~CQuickPickCommonMenu() {
    // An answer still owed must not reach a menu that is gone.
    if (m_pLeaderboardAdapter && m_iPendingQueryId >= 0) m_pLeaderboardAdapter->CheckQueryPriority(m_iPendingQueryId);
    m_LeaderboardData.SetUndefined();
    m_PlaylistIds.SetUndefined();
    // The menu owns both the preview timer and the adapter. The adapter goes last because the
    // pending query above still has to be handled through it.
    delete m_pSongPreviewTimer;
    m_pSongPreviewTimer = nullptr;
    delete m_pLeaderboardAdapter;
    m_pLeaderboardAdapter = nullptr;
}

ILeaderboardMenuAdapter* CQuickPickCommonMenu::GetAdapter() {
    // Created on first use. If services are not there yet the result is null and the next call
    // tries again, so callers check the pointer every time.
    if (!m_pLeaderboardAdapter && Services()) m_pLeaderboardAdapter = Services()->CreateAdapter(CLeaderboardMenu::kConcert);
    return m_pLeaderboardAdapter;
}

// Looks the movie up afresh on each call instead of caching it, so the Flash calls built on it
// turn into no-ops whenever the render data is missing or its member is not valid.
CMenuScaleformData* CQuickPickCommonMenu::LiveFlash() const {
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    return flash && flash->IsMemberValid() ? flash : nullptr;
}

void CQuickPickCommonMenu::CallFlash(const char* function, const Value* args, u32 count) {
    if (CMenuScaleformData* flash = LiveFlash()) flash->GetMemberObject().Invoke(function, nullptr, args, count);
}

// Returns null for a player outside the menu's range, for a highlighted option of another type and
// for one with no track. A non-null result therefore lets callers use GetTrack() without a second
// check.
CQuickPickMenuOption* CQuickPickCommonMenu::TrackOptionOf(i32 player) const {
    if (!IsMenuPlayer(player)) return nullptr;
    auto* option = ObjectAs<CQuickPickMenuOption>(GetOption(GetHighlight(player)));
    return option && option->GetTrack() ? option : nullptr;
}

void CQuickPickCommonMenu::BindData() {
    CMenu::BindData();
    // Fetches the movie's array of row objects. ClearLeaderboard and FillLeaderboardRows fetch it
    // again if it is not an object by the time they need it.
    if (CMenuScaleformData* flash = LiveFlash()) flash->GetMember("leaderboardData", &m_LeaderboardData);
}

void CQuickPickCommonMenu::FormatStats(u32 count, CFixedString<16>& stats) {
    stats.Format("%d/%d", i32(count), i32(SQuickPlaylist::kMax));
}

void CQuickPickCommonMenu::FormatDuration(u64 milliseconds, CFixedString<32>& out) {
    // Whole seconds only, with no hours part: 185500 ms gives 185 s, printed as "3m 05s", and
    // 3600000 ms prints as "60m 00s".
    const u64 seconds = milliseconds / 1000;
    out.Format("%dm %02ds", i32(seconds / 60), i32(seconds % 60));
}

void CQuickPickCommonMenu::UpdatePlaylistStats() {
    // The records give no song length, so the total stays zero.
    u64 total = 0;
    CFixedString<16> stats;
    CFixedString<32> duration;
    FormatStats(m_playlist.count, stats);
    FormatDuration(total, duration);
    QuickPickMenus::SendPlaylistStats(*this, m_playlist.count, stats.c_str(), duration.c_str());
}

void CQuickPickCommonMenu::ShowPlaylist(bool show) {
    // An empty playlist cannot be shown. This return also skips the timer below, so when Update
    // tries to flip an empty list into view the alternation stops until some later
    // ShowPlaylist(false) arms it again.
    if (show && m_playlist.count == 0) return;
    // The movie is told only about a real change of state, so repeated calls with the same value
    // are cheap.
    if (show != (m_bPlaylistShown != 0)) {
        const Value arg(show);
        CallFlash("showPlaylist", &arg, 1);
        UpdatePlaylistStats();
    }
    m_bPlaylistShown = show ? 1 : 0;
    // With an external display the wait restarts on every call that gets here, changed or not.
    // Update flips the panel when it runs out, which makes the playlist come and go by itself.
    if (ExternalDisplay()) m_fPlaylistToggleTimer = kPlaylistToggleSeconds;
}

void CQuickPickCommonMenu::SetLeaderboardBusy(bool busy) {
    if (CMenuScaleformData* flash = LiveFlash()) flash->SetMember("leaderboardBusy", Value(busy));
}

// Resets the rows and the request state together: the current id becomes -1 and the pending flag
// drops to 0. A caller that wants a new request must therefore set the flag after this call, as
// OnOptionHighlighted does.
void CQuickPickCommonMenu::ClearLeaderboard() {
    if (!m_LeaderboardData.IsObject())
        if (CMenuScaleformData* flash = LiveFlash()) flash->GetMember("leaderboardData", &m_LeaderboardData);
    if (m_LeaderboardData.IsObject()) {
        const u32 n = m_LeaderboardData.GetArraySize();
        for (u32 i = 0; i < n; ++i) {
            Value row;
            if (m_LeaderboardData.GetElement(i, &row) && row.IsObject()) row.Invoke("Clear", nullptr, nullptr, 0);
        }
    }
    CallFlash("refreshLeaderboard");
    m_iCurrentLeaderboardId = -1;
    m_bLeaderboardRequestPending = 0;
}

// Replaces the board with a message. A null text means "use the current availability reason", and
// only then can leaderboardOnline be set true. With stopTimeout the countdown in Update is frozen
// until a call passes false or the menu exits.
void CQuickPickCommonMenu::SetOfflineText(const char* text, bool stopTimeout) {
    m_bTimeoutStopped = stopTimeout ? 1 : 0;
    SetLeaderboardBusy(false);
    ClearLeaderboard();
    const Value arg(text ? text : UnavailableText());
    CallFlash("setOfflineText", &arg, 1);
    if (CMenuScaleformData* flash = LiveFlash()) flash->SetMember("leaderboardOnline", Value(IsOnline() && !text));
}

void CQuickPickCommonMenu::ShowPersonalBest() {
    CGame* game = CFrontEndController::CurrentGame();
    CGamePlayers* players = CGamePlayers::Get();
    // Uses the game's primary user for the player and player 0's highlight for the track. If
    // either is missing the option keeps the figures it had.
    const CPlayer* me = game && players && game->HasPrimaryUser()
                            ? players->FindPlayerByUserID(game->GetPrimaryUserHandle())
                            : nullptr;
    CQuickPickMenuOption* option = TrackOptionOf(0);
    if (!me || !option) return;
    const i32 d = me->GetDifficulty();
    // Only difficulties 0 to 4 are looked up here; a player with any other value gets no personal
    // best written.
    if (d < 0 || d >= 5) return;
    const STrackRecord* track = option->GetTrack();
    // Each table takes its own lock: the score keeping writes them.
    const u32 score = track->bestScores.Get(u32(d));
    const u32 crowd = track->bestCrowdRatings.Get(u32(d));
    option->SetPersonalBest(score, u32(d), crowd);
}

void CQuickPickCommonMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    m_iCurrentLeaderboardId = -1;
    // Drops the board and any pending request left from the last visit, after the base class has
    // finished its own entry work.
    ClearLeaderboard();
    ShowPlaylist(false);
    RestartAvailabilityCheck();
    if (Services()) Services()->RefreshFriendsIfDue();
}

void CQuickPickCommonMenu::OnExit(CMenu* toMenu, i32 player) {
    // Lifts the freeze that SetOfflineText may have set, so the next visit's queries can time out
    // again.
    m_bTimeoutStopped = 0;
    CGame* game = CFrontEndController::CurrentGame();
    if (CGamePlayers* players = game ? CGamePlayers::Get() : nullptr) {
        // Players 1 and 2 are woken only if the game has them as joined. OnGuitarDisconnected
        // clears the guitarist's flag, so a player whose guitar dropped out is not woken here.
        if (game->m_bSecondGuitaristJoined) players->WakePlayer(1);
        if (game->m_bVocalistSetUp) players->WakePlayer(2);
    }
    // The preview is stopped rather than deleted: the timer lives as long as the menu and is used
    // again on the next visit.
    if (m_pSongPreviewTimer) m_pSongPreviewTimer->Stop();
    CMenu::OnExit(toMenu, player);
}

void CQuickPickCommonMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    ShowPersonalBest();
    CallFlash("refreshCurrentOption");
    ShowPlaylist(false);
    const auto* option = index >= 0 ? ObjectAs<CQuickPickMenuOption>(GetOption(u32(index))) : nullptr;
    const STrackRecord* track = option ? option->GetTrack() : nullptr;
    // Set when the board on show no longer fits the highlight: either there is no track at all, or
    // the track's leaderboard id differs from the current one. Otherwise the rows already on
    // screen stay.
    bool pending = false;
    if (!track) {
        pending = true;
        if (m_pSongPreviewTimer && (m_pSongPreviewTimer->HasPending() || m_pSongPreviewTimer->IsPlaying()))
            m_pSongPreviewTimer->Stop();
    } else {
        if (LeaderboardIdOf(track) != m_iCurrentLeaderboardId) pending = true;
        // Queued for each highlighted track, even if its leaderboard is unchanged, because the
        // preview follows the track and not the board.
        if (m_pSongPreviewTimer) m_pSongPreviewTimer->SetPendingTrack(track->name.c_str(), false, track->previewStartTime);
    }
    if (!pending) return;
    if (ILeaderboardMenuAdapter* adapter = GetAdapter()) adapter->EndRequest();
    ClearLeaderboard();
    SetLeaderboardBusy(false);
    // Must follow ClearLeaderboard, which zeroes this flag. The countdown restarts with each new
    // board, so scrolling quickly past several tracks queues one request for the last of them
    // instead of one per track.
    m_bLeaderboardRequestPending = 1;
    m_fLeaderboardRequestCountdown = m_fLeaderboardRequestDelay;
    // OnLeaderboardRows may have fallen back to the top list for the previous track, so each new
    // board starts again around the player.
    m_eFilter = kFilterAroundMe;
}

void CQuickPickCommonMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    // The check itself is stepped by the front-end controller.
    const bool signedIn = Availability().platformSignedIn;
    // Acts only on the change: the availability check restarts once when the platform sign-in
    // state flips either way, not on every frame.
    if (signedIn != (m_bPlatformSignedIn != 0)) {
        RestartAvailabilityCheck();
        m_bPlatformSignedIn = signedIn ? 1 : 0;
    }
    if (m_bLeaderboardRequestPending) {
        m_fLeaderboardRequestCountdown -= dt;
        // Without an external display the countdown still runs but nothing is sent. The pending
        // flag stays set, so a display that becomes active later triggers the request on the next
        // update.
        if (m_fLeaderboardRequestCountdown < 0.0f && ExternalDisplay()) RequestLeaderboard(player);
    }
    if (m_pSongPreviewTimer && IsMenuPlayer(player)) {
        const CMenuOption* option = GetOption(GetHighlight(player));
        // The timer is also told whether the highlighted option is locked; no option counts as not
        // locked.
        m_pSongPreviewTimer->Update(dt, option && option->HasFlag(CMenuOption::kLocked));
    }
    if (m_fPlaylistToggleTimer > 0.0f) {
        m_fPlaylistToggleTimer -= dt;
        // Flips the panel. ShowPlaylist then rearms the timer, unless it was asked to show an
        // empty list.
        if (m_fPlaylistToggleTimer < 0.0f) ShowPlaylist(!m_bPlaylistShown);
    }
    // A value of zero or below means no query is being timed, which is why OnLeaderboardRows and
    // OnExit write -1. On expiry only the message changes: the query id is kept, so a late answer
    // can still fill the rows.
    if (m_fLeaderboardTimeout > 0.0f && !m_bTimeoutStopped) {
        m_fLeaderboardTimeout -= dt;
        if (m_fLeaderboardTimeout < 0.0f)
            SetOfflineText(kTimeoutText, false);
        else
            SetLeaderboardBusy(true);
    }
}

// Sends the query for the player's highlighted track, or decides why none can be sent. Called by
// Update when the countdown ends and by OnLeaderboardRows when it tries again with another filter.
void CQuickPickCommonMenu::RequestLeaderboard(i32 player) {
    if (!IsOnline()) {
        ShowPersonalBest();
        CallFlash("refreshCurrentOption");
        m_bLeaderboardRequestPending = 0;
        // Marked offline is treated as worth waiting for: the busy sign stays and the request is
        // queued again after another full delay. Any other offline state shows its reason and
        // leaves no request pending.
        if (IsMarkedOffline()) {
            SetLeaderboardBusy(true);
            m_bLeaderboardRequestPending = 1;
            m_fLeaderboardRequestCountdown = m_fLeaderboardRequestDelay;
        } else {
            SetOfflineText(nullptr, true);
        }
        return;
    }
    const CQuickPickMenuOption* option = TrackOptionOf(player);
    if (!option) return;
    const i32 id = LeaderboardIdOf(option->GetTrack());
    // No board for this track, or the one already requested. Clearing also resets the current id
    // to -1 and drops the pending flag, so Update stops calling here.
    if (id == -1 || id == m_iCurrentLeaderboardId) {
        ClearLeaderboard();
        return;
    }
    ILeaderboardMenuAdapter* adapter = GetAdapter();
    // An older query is dealt with before its id is overwritten, since the menu keeps track of one
    // outstanding query at a time.
    if (adapter && m_iPendingQueryId >= 0) adapter->CheckQueryPriority(m_iPendingQueryId);
    m_iPendingQueryId = -1;
    SetLeaderboardBusy(true);
    m_iCurrentLeaderboardId = id;
    if (adapter) adapter->EndRequest();
    SLeaderboardMenuQuery q;
    // The top list is asked for by rank, starting from 0. The around-me list names the primary
    // user in place of a start rank.
    switch (m_eFilter) {
        case kFilterTop:
            q.kind = SLeaderboardMenuQuery::kByRank;
            q.startRank = 0;
            break;
        case kFilterAroundMe:
            q.kind = SLeaderboardMenuQuery::kAroundUser;
            q.user = PrimaryUser();
            break;
        default:
            m_bLeaderboardRequestPending = 0;
            return;
    }
    q.leaderboardId = id;
    q.count = kRows;
    q.priority = 2;
    m_bLeaderboardRequestPending = 0;
    // Armed even when there is no adapter. In that case nothing will answer, and it is this
    // timeout that replaces the busy sign with a message, provided the countdown is not frozen.
    m_fLeaderboardTimeout = kQueryTimeout;
    if (!adapter) return;
    m_iPendingQueryId = adapter->Query(
        q, ILeaderboardMenuAdapter::Callback(this, &CQuickPickCommonMenu::OnLeaderboardRows));
}

// The answer to the query sent by RequestLeaderboard. Status 1 is success, but success with no
// rows takes the same branch as an error, because there is nothing to draw.
void CQuickPickCommonMenu::OnLeaderboardRows(u32 status, const SLeaderboardMenuRow* rows, u32 count) {
    // Cleared first, so that a request started further down does not treat this finished query as
    // still outstanding.
    m_iPendingQueryId = -1;
    if (status == 1 && count > 0 && rows) {
        const char* mine = PrimaryName();
        if (m_eFilter == kFilterAroundMe && mine) {
            for (u32 i = 0; i < count; ++i) {
                // Finds the player's own row by exact name and copies its figures onto player 0's
                // highlighted option. A negative difficulty is passed as 5, one past the valid 0
                // to 4; a row with difficulty 2 passes 2.
                if (std::strcmp(rows[i].name.c_str(), mine) != 0) continue;
                if (CQuickPickMenuOption* option = TrackOptionOf(0))
                    option->SetPersonalBest(rows[i].score, rows[i].difficulty < 0 ? 5u : u32(rows[i].difficulty),
                                            rows[i].crowdRating);
                CallFlash("refreshCurrentOption");
                break;
            }
        }
        FillLeaderboardRows(rows, count);
        SetLeaderboardBusy(false);
    } else {
        ClearLeaderboard();
        ILeaderboardMenuAdapter* adapter = GetAdapter();
        // No failure recorded means the board simply had no rows for this filter, as when the
        // player has no entry on it. The around-me filter then widens to the top list. The new
        // request gets past the same-id test because ClearLeaderboard has just set the current id
        // to -1.
        if (!adapter || !adapter->HasFailed()) {
            if (m_eFilter == kFilterAroundMe) m_eFilter = kFilterTop;
            RequestLeaderboard(0);
            SetOfflineText("", true);
        } else {
            const char* text = "PLT_STR_LEADERBOARD_OFFLINE";
            // Copied before ClearFailure, as the kind and reason are still needed to choose the
            // text.
            const SLeaderboardFailure failure = adapter->GetFailure();
            // The flag is the owner's to clear once read.
            adapter->ClearFailure();
            // Maps the failure to a text id, with the general offline text as the default. Kind 0
            // with reason 4 gives the game-update text, kind 0 with reason 1 keeps the default,
            // and kind 5 gives the sign-in text whatever its reason.
            if (failure.kind == 0) {
                if (failure.reason == 5)
                    text = "STR_QBTV_NOT_AVAILABLE_SYSTEM_UPDATE";
                else if (failure.reason == 4)
                    text = "STR_DIALOGDESCRIPTION_GAME_UPDATE";
                else if (failure.reason == 3)
                    text = "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_AGE";
            } else if (failure.kind == 5) {
                text = "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD";
            }
            SetOfflineText(text, true);
            SetLeaderboardBusy(false);
        }
    }
    // Disarms the timeout once an answer has succeeded. After an error the value is left as it is,
    // but SetOfflineText has already frozen its countdown.
    if (status == 1) m_fLeaderboardTimeout = -1.0f;
}

void CQuickPickCommonMenu::FillLeaderboardRows(const SLeaderboardMenuRow* rows, u32 count) {
    const u64 me = PrimaryOnlineId();
    const char* myName = PrimaryName();
    if (!m_LeaderboardData.IsObject())
        if (CMenuScaleformData* flash = LiveFlash()) flash->GetMember("leaderboardData", &m_LeaderboardData);
    // The loop runs over the movie's row objects, not over the answer. With 10 slots and 7 rows,
    // slots 7 to 9 are cleared; with 12 rows the last two are not shown.
    const u32 slots = m_LeaderboardData.IsObject() ? m_LeaderboardData.GetArraySize() : 0;
    for (u32 i = 0; i < slots; ++i) {
        Value row;
        if (!m_LeaderboardData.GetElement(i, &row) || !row.IsObject()) continue;
        if (i >= count) {
            row.Invoke("Clear", nullptr, nullptr, 0);
            continue;
        }
        // A row is the player's own only by a real online id.
        const bool mine = me != 0 && rows[i].userId == me;
        row.SetMember("m_uRank", Value::UInt(u32(rows[i].rank)));
        // The player's own row shows the local primary name when there is one, otherwise the name
        // that came with the row.
        row.SetMember("m_sPlayer", Value(mine && myName ? myName : rows[i].name.c_str()));
        row.SetMember("m_uScore", Value::UInt(u32(rows[i].score)));
        row.SetMember("m_sDifficulty", Value(GameUtils::GetDifficultyNameId(rows[i].difficulty)));
        row.SetMember("m_bIsMe", Value(mine));
    }
    CallFlash("refreshLeaderboard");
}

// ---- the track menu ----

CQuickPickMenu::CQuickPickMenu() {
    // Subscribes only if the event manager is running. The destructor builds the same object and
    // method pair again to unsubscribe, so both places must change together.
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Subscribe(kGuitarDisconnected, EventDelegate(this, &CQuickPickMenu::OnGuitarDisconnected));
}

CQuickPickMenu::~CQuickPickMenu() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Unsubscribe(kGuitarDisconnected, EventDelegate(this, &CQuickPickMenu::OnGuitarDisconnected));
    // Both dialogs hold callbacks into this menu, so they have to be detached before it goes away.
    CloseOwnDialogs();
}

// Closes whichever of the two tracked dialogs is still open. Tickets are stored instead of
// pointers because a dialog may already have been closed elsewhere; the lookup then returns null
// and only the ticket is reset.
void CQuickPickMenu::CloseOwnDialogs() {
    if (!CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    for (u32* ticket : {&m_uSongDialog, &m_uOfflineDialog}) {
        CDialogRequest* stored = *ticket ? dialogs.FindByTicket(*ticket) : nullptr;
        *ticket = 0;
        if (!stored) continue;
        // Reset before closing, so that CloseDialog cannot deliver a result to a menu that is
        // being destroyed.
        stored->resultCallback.Reset();
        dialogs.CloseDialog(stored);
    }
}

// The input port behind a player, or 0 when the menu has no owner or the player is out of range.
i32 CQuickPickMenu::PortOf(i32 player) const {
    return owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;
}

// Rebuilds the options from the all-tracks setlist. Every option is first hidden and unbound, then
// options are reused in order and new ones are made only when they run out. Leftovers stay hidden
// instead of being deleted.
void CQuickPickMenu::PopulateOptions(i32 player) {
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        o->flags = u8(o->flags & ~CMenuOption::kVisible);
        if (auto* q = ObjectAs<CQuickPickMenuOption>(o)) {
            q->SetTrack(nullptr);
            q->m_pAct = nullptr;
            q->m_pFestival = nullptr;
        }
    }
    CGame* game = CFrontEndController::CurrentGame();
    const CLiveSetlist* list = game ? game->FindSetlist(kAllTracksSetlist) : nullptr;
    CTrackListing* listing = TrackListing::Get();
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    u32 found = 0;
    if (list && listing) {
        for (const CLiveSetlist::STrackName& entry : list->GetTrackNames()) {
            STrackRecord* track = listing->FindTrack(entry.text);
            // A setlist name without a record is skipped and does not raise found, so it leaves no
            // gap among the options.
            if (!track) continue;
            // The n-th found track takes the n-th track option, or a new one.
            CQuickPickMenuOption* option = nullptr;
            // Counts track options and passes over the Playlist entry. With options Playlist, A, B
            // and found at 1, Playlist is skipped, A is number 0 and B is number 1, so B is taken.
            for (u32 seen = 0, i = 0; i < GetOptionCount(); ++i) {
                auto* q = ObjectAs<CQuickPickMenuOption>(GetOption(i));
                if (!q || q->id == HashName("Playlist")) continue;
                if (seen++ == found) {
                    option = q;
                    break;
                }
            }
            if (!option) {
                option = new CQuickPickMenuOption();
                option->flags = CMenuOption::kVisible | CMenuOption::kAvailable;
                // A new option gets its Flash object before it joins the menu. Reused options
                // already have theirs.
                option->CreateASObject(flash, CQuickPickMenuOption::kTrackDetailClass);
                AddOption(option);
            }
            ++found;
            option->id = HashName(track->name.c_str());
            option->flags = u8(option->flags | CMenuOption::kVisible);
            option->BindTrack(track);
        }
    }
    // The base class runs last, so it works on options that are already bound and marked visible.
    CMenu::PopulateOptions(player);
}

void CQuickPickMenu::UpdateOptions(i32 player) {
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        auto* o = ObjectAs<CQuickPickMenuOption>(GetOption(i));
        const STrackRecord* track = o ? o->GetTrack() : nullptr;
        // Options without a track, or whose track has no progress bound yet, keep their present
        // lock and playlist marks.
        if (!track || !track->progressBound) continue;
        o->ApplyUnlockState();
        o->m_bSelectedForPlaylist = m_playlist.Contains(u32(track->id));
    }
    // Must come after ApplyUnlockState, because the grouping reads the lock flag of each option.
    SortOptions();
    if (!m_PlaylistIds.IsObject()) {
        if (auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData())) {
            const u32 movieId = flash->GetMovieId();
            CScaleformManager::CreateObject(&movieId, &m_PlaylistIds, "Vector.<int>");
        }
    } else {
        // The vector is made once and then emptied and refilled, so the movie receives the whole
        // playlist each time and not just the change.
        m_PlaylistIds.RemoveElements();
    }
    if (m_PlaylistIds.IsObject()) {
        for (u32 i = 0; i < m_playlist.count; ++i) m_PlaylistIds.PushBack(Value::Int(i32(m_playlist.ids[i])));
        CallFlash("setPlaylistIds", &m_PlaylistIds, 1);
    }
    CMenu::UpdateOptions(player);
    // Sorting can leave a different option at the highlighted index, so the highlight is refreshed
    // once the new order is in place.
    RefreshHighlight(IsMenuPlayer(player) ? player : 0, false);
}

// Makes the artist name used for sorting. Only a name that starts with "The " is changed, but then
// every "The " in it goes: "The Best of The Band" becomes "Best of Band", while "Songs for The
// Road" stays whole. The match is case-sensitive.
void CQuickPickMenu::SortKey(const char* artist, CFixedString<128>& out) {
    out.Assign(artist ? artist : "");
    std::string text(out.c_str());
    if (text.compare(0, 4, "The ") == 0) {
        for (size_t at; text.size() >= 4 && (at = text.find("The ")) != std::string::npos;) text.erase(at, 4);
    }
    out.Assign(text.c_str());
}

// Never returns 0: equal names give 1 in both directions. Callers should test only for a result
// below 0, as SortOptions does, which gives the sort a proper strict order with equal names
// counted as ties.
i32 CQuickPickMenu::CompareTrackOptionsByArtist(const CQuickPickMenuOption& a, const CQuickPickMenuOption& b) {
    CFixedString<128> ka, kb;
    SortKey(a.GetTrack() ? a.GetTrack()->artist.c_str() : "", ka);
    SortKey(b.GetTrack() ? b.GetTrack()->artist.c_str() : "", kb);
    return strcasecmp(ka.c_str(), kb.c_str()) < 0 ? -1 : 1;
}

// Puts options into four groups and joins them in order: 0 for entries without a track, 1 for
// unlocked tracks, 2 for locked ones and 3 for locked ones that are also hidden. Each option lands
// in exactly one group, so the new order holds them all once.
void CQuickPickMenu::SortOptions() {
    std::vector<CMenuOption*> groups[4];
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        auto* q = ObjectAs<CQuickPickMenuOption>(o);
        u32 g = 0;
        // The lock is tested first, so m_bHidden matters only for a locked track: an unlocked
        // track marked hidden still goes to group 1.
        if (q && q->GetTrack()) g = !q->HasFlag(CMenuOption::kLocked) ? 1 : q->m_bHidden ? 3 : 2;
        groups[g].push_back(o);
    }
    const auto before = [](CMenuOption* x, CMenuOption* y) {
        // The casts need no check of their own: groups 1 to 3 hold only options that passed
        // ObjectAs above, and group 0 is never sorted.
        return CompareTrackOptionsByArtist(*static_cast<CQuickPickMenuOption*>(x),
                                           *static_cast<CQuickPickMenuOption*>(y)) < 0;
    };
    std::vector<CMenuOption*> order;
    for (u32 g = 0; g < 4; ++g) {
        // Group 0 keeps the order it had. The stable sort does the same for tracks by one artist,
        // so they do not swap places between updates.
        if (g) std::stable_sort(groups[g].begin(), groups[g].end(), before);
        order.insert(order.end(), groups[g].begin(), groups[g].end());
    }
    ReorderOptions(order.data(), u32(order.size()));
}

void CQuickPickMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // A one-time exception. GoToLeaderboardMenu sets the flag to 0 so that the playlist survives
    // the trip to the leaderboard; this entry then sets it back, and the next one empties the list
    // as usual.
    if (m_bClearPlaylistOnEntry)
        m_playlist.count = 0;
    else
        m_bClearPlaylistOnEntry = 1;
    UpdatePlaylistStats();
    CEventDataSetlistSelected payload;
    payload.m_pszSetlistName = CHeapString("");
    PostEvent("EVENT_FE_SETLIST_SELECTED", &payload);
    ClearSelectedTracks();
    CQuickPickCommonMenu::OnEnter(fromMenu, player);
    // Set only once entry is complete. OnGuitarDisconnected checks it and ignores events while
    // this menu is not the one entered.
    m_bEntered = 1;
}

void CQuickPickMenu::OnExit(CMenu* toMenu, i32 player) {
    // Disarms the query timeout so that a half-run countdown does not carry on into the next
    // visit.
    m_fLeaderboardTimeout = -1.0f;
    CQuickPickCommonMenu::OnExit(toMenu, player);
    m_bEntered = 0;
}

void CQuickPickMenu::OnGuitarDisconnected(u32, u32, u32, uptr slot) {
    // Only the guitar in slot 1, the second guitarist's, is handled here, and only while the menu
    // is open.
    if (!m_bEntered || slot != 1) return;
    if (CGamePlayers* players = CGamePlayers::Get()) players->ResetPlayer(1);
    if (CGame* game = CFrontEndController::CurrentGame()) game->m_bSecondGuitaristJoined = false;
    // Held across the lookup, the write and the post, so the state cannot change between them. As
    // the mutex is recursive, a handler that takes the same lock on this thread during the post
    // does not deadlock.
    std::lock_guard<std::recursive_mutex> hold(CPlayerSetupPeripheralState::Lock());
    if (CPlayerSetupPeripheralState* state = CPlayerSetupPeripheralState::Get()) {
        state->connected[1] = 0;
        PostPlayerSetupPeripheralEvent(state, 1);
    }
}

void CQuickPickMenu::Update(f32 dt, i32 player) {
    CQuickPickCommonMenu::Update(dt, player);
    if (IsOnline()) return;
    // While not online, each frame either retries the connection or shows the reason. Services()
    // needs no null check here, because IsMarkedOffline returns true when there are no services.
    if (Availability().platformSignedIn && !IsMarkedOffline() && IsGameCenterSignInAllowed()) {
        Services()->RetryConnection();
    } else {
        // This also clears the board and any pending leaderboard request, through
        // ClearLeaderboard.
        SetOfflineText(nullptr, true);
    }
}

void CQuickPickMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (option && option->id == HashName("Playlist")) {
        PlayPlaylist(player);
        return;
    }
    const u32 ticket = ShowSongDialog(player, i32(GetHighlight(0)));
    // A ticket of 0 means that no dialog was shown, and the preview timer is then left alone.
    if (ticket && m_pSongPreviewTimer) m_pSongPreviewTimer->OnPreviewDialogShown(ticket);
}

// Opens the dialog for one track and returns its ticket, or 0 if the option has no track or no
// dialog could be shown. The playlist panel opens with it, and OnSongDialogAnswer hides it again.
u32 CQuickPickMenu::ShowSongDialog(i32 player, i32 optionIndex) {
    ShowPlaylist(true);
    const auto* option = optionIndex >= 0 ? ObjectAs<CQuickPickMenuOption>(GetOption(u32(optionIndex))) : nullptr;
    const STrackRecord* track = option ? option->GetTrack() : nullptr;
    if (!track || !CDialogManager::Exists()) return 0;
    CDialogRequest r;
    r.panel.Assign(ExternalDisplay() ? "SongDialog" : "SongDialogDetailed");
    r.title.Assign(track->trackname.c_str());
    r.message.Assign(track->artist.c_str());
    r.image.Format("img://art/ui/images/Covers/%s.img", track->name.c_str());
    r.player = u32(IsMenuPlayer(player) ? player : 0);
    r.port = PortOf(i32(r.player));
    r.defaultOption = kChoice1;
    // The track travels with the request, so the answer acts on the track the dialog was opened
    // for even if the highlight has moved since.
    r.record = track;
    r.resultCallback = DialogResultFn(this, &CQuickPickMenu::OnSongDialogAnswer);
    // Whether the track is in the playlist, and where, is worked out here and kept for the answer.
    // OnSongDialogAnswer and AddToPlaylist rely on these two members and do not search again.
    m_bDialogTrackInPlaylist = 0;
    m_iDialogPlaylistIndex = -1;
    const auto add = [&r](u32 id, const char* text) {
        r.AddOptionById(id);
        if (CDialogOption* o = r.FindOptionById(id)) o->text.Assign(text);
    };
    // The meaning of a choice depends on the playlist. When it is empty: 1 plays now, 2 adds, 3
    // opens the leaderboard. Otherwise: 1 adds or removes, 2 adds and starts, 3 clears, 4 opens
    // the leaderboard. OnSongDialogAnswer decodes by the same rule, so the two must be changed
    // together.
    u32 boardOption = kChoice3;
    if (m_playlist.count == 0) {
        add(kChoice1, "STR_PLAY_NOW");
        add(kChoice2, "STR_ADD_TO_PLAYLIST");
    } else {
        for (u32 i = 0; i < m_playlist.count; ++i) {
            if (m_playlist.ids[i] != u32(track->id)) continue;
            m_iDialogPlaylistIndex = i32(i);
            m_bDialogTrackInPlaylist = 1;
            break;
        }
        if (m_bDialogTrackInPlaylist) {
            add(kChoice1, "STR_REMOVE_FROM_PLAYLIST");
        } else {
            add(kChoice1, "STR_ADD_TO_PLAYLIST");
            add(kChoice2, "STR_ADD_TO_PLAYLIST_START");
        }
        add(kChoice3, "STR_CLEAR_PLAYLIST");
        boardOption = kChoice4;
    }
    add(boardOption, "STR_VIEW_LEADERBOARD");
    // The leaderboard button stays in the dialog but is disabled when the profile flag is off or
    // the track has no board.
    if (CDialogOption* o = r.FindOptionById(boardOption))
        o->enabled = Availability().profileFlag && LeaderboardIdOf(track) != -1 ? 1 : 0;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uSongDialog = stored ? dialogs.GetTicket(stored) : 0;
    return m_uSongDialog;
}

void CQuickPickMenu::OnSongDialogAnswer(CDialogRequest* request, u32 option) {
    m_uSongDialog = 0;
    if (option == 0 || !request || request->word != 0) return;
    ShowPlaylist(false);
    const i32 player = IsMenuPlayer(i32(request->player)) ? i32(request->player) : 0;
    // Read before any case edits the list, because it tells which set of buttons the player was
    // looking at.
    const bool empty = m_playlist.count == 0;
    const auto* track = static_cast<const STrackRecord*>(request->record);
    switch (option) {
        case kCancel:
            PostEvent("EVENT_FE_MENU_BACK");
            break;
        case kChoice1:
            if (empty) {
                if (!track) break;
                // Play now is a playlist of one. The single-track flag lets a refusal of the
                // offline warning throw that track away again.
                m_playlist.count = 0;
                m_playlist.Append(u32(track->id));
                m_bSingleTrackPlay = 1;
                StartQuickPlay();
            } else if (m_bDialogTrackInPlaylist) {
                if (m_iDialogPlaylistIndex >= 0) m_playlist.RemoveAt(u32(m_iDialogPlaylistIndex));
                m_iDialogPlaylistIndex = -1;
                m_bDialogTrackInPlaylist = 0;
                UpdateOptions(player);
                UpdatePlaylistStats();
            } else {
                AddToPlaylist(request);
            }
            break;
        case kChoice2: {
            // Compared with the limit after the add, so that a list that was already full does not
            // start: AddToPlaylist has shown the full message instead. With an empty list this
            // button only adds.
            const u32 before = m_playlist.count;
            AddToPlaylist(request);
            if (!empty && before <= SQuickPlaylist::kMax - 1) PlayPlaylist(0);
            break;
        }
        case kChoice3:
            if (empty) {
                // An index of -1 makes GoToLeaderboardMenu use the player's highlighted option.
                OpenLeaderboard(player, -1);
            } else {
                m_playlist.count = 0;
                UpdateOptions(player);
                UpdatePlaylistStats();
            }
            break;
        case kChoice4:
            if (!empty) OpenLeaderboard(player, -1);
            break;
        default:
            break;
    }
}

// Purely a message: no callback is set, and its ticket is not kept.
void CQuickPickMenu::ShowPlaylistFull(u32 player, i32 port) {
    if (!CDialogManager::Exists()) return;
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign("STR_PLAYLIST_FULL_TITLE");
    r.message.Assign("STR_PLAYLIST_FULL_MESSAGE");
    r.AddOptionById(kContinue);
    r.defaultOption = kContinue;
    r.player = player;
    r.port = port;
    CDialogManager::Get().ShowDialog(r);
}

void CQuickPickMenu::AddToPlaylist(CDialogRequest* request) {
    const auto* track = static_cast<const STrackRecord*>(request->record);
    const i32 player = IsMenuPlayer(i32(request->player)) ? i32(request->player) : 0;
    // Tested before the duplicate check, so a full playlist brings up the message even for a track
    // already in it. The options are still refreshed.
    if (m_playlist.Full()) {
        ShowPlaylistFull(request->player, request->port);
        UpdateOptions(player);
        return;
    }
    // Refuses a duplicate by the flag that ShowSongDialog recorded for this dialog.
    if (m_bDialogTrackInPlaylist || !track) return;
    m_playlist.Append(u32(track->id));
    UpdatePlaylistStats();
    ShowPlaylist(false);
    UpdateOptions(player);
}

void CQuickPickMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    switch (input->code) {
        case SMenuInput::kSelect:
            CMenu::HandleInput(input, player, touch);
            return;
        // Back is not passed on to CMenu from here; it only empties the game's chosen tracks.
        case SMenuInput::kBack:
            ClearSelectedTracks();
            return;
        case kPlayCode: {
            // With a playlist, the play button starts it on an external display and otherwise
            // opens the playlist menu. With none, it plays the highlighted track as a playlist of
            // one, unless that track is locked.
            if (m_playlist.count) {
                if (ExternalDisplay())
                    PlayPlaylist(player);
                else
                    GoToPlaylistMenu(player);
                return;
            }
            const CQuickPickMenuOption* option = TrackOptionOf(player);
            if (option && !option->HasFlag(CMenuOption::kLocked)) {
                m_playlist.Append(u32(option->GetTrack()->id));
                m_bSingleTrackPlay = 1;
                StartQuickPlay();
            }
            return;
        }
        default:
            RestartAvailabilityCheck();
            CMenu::HandleInput(input, player, touch);
            return;
    }
}

void CQuickPickMenu::GoToPlaylistMenu(i32 player) {
    auto* list = owner ? ObjectAs<CQuickPlayPlaylistMenu>(owner->FindMenu(HashName(kPlaylistMenu))) : nullptr;
    if (!list) return;
    // The target menu receives the playlist before the transition is queued. If that menu cannot
    // be found, neither step happens.
    list->m_playlist = m_playlist;
    owner->SetPendingTransition(kPlaylistMenu, true, player);
}

void CQuickPickMenu::PlayPlaylist(i32 player) {
    if (m_playlist.count) {
        // Marks this as a real playlist, so cancelling the offline warning keeps the tracks.
        m_bSingleTrackPlay = 0;
        StartQuickPlay();
        return;
    }
    if (!CDialogManager::Exists()) return;
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign("STR_PLAYLIST_EMPTY_TITLE");
    r.message.Assign("STR_PLAYLIST_EMPTY_MESSAGE");
    r.AddOptionById(kOk);
    r.player = u32(IsMenuPlayer(player) ? player : 0);
    r.port = PortOf(i32(r.player));
    CDialogManager::Get().ShowDialog(r);
}

// The common way into a song. When online it goes straight on, as if OK had been pressed;
// otherwise the player must first accept that scores are saved only locally. Callers set
// m_bSingleTrackPlay beforehand, since a refusal depends on it.
void CQuickPickMenu::StartQuickPlay() {
    if (IsOnline()) {
        OnOfflineWarningAnswer(nullptr, kOk);
        return;
    }
    if (!CDialogManager::Exists()) return;
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign("STR_WARNING");
    r.message.Assign("STR_OFFLINE_PLAYER_SCORE_ONLY_SAVED_LOCALLY");
    r.AddOptionById(kOk);
    r.AddOptionById(kCancel);
    r.defaultOption = kOk;
    r.player = 0;
    r.port = PortOf(0);
    r.resultCallback = DialogResultFn(this, &CQuickPickMenu::OnOfflineWarningAnswer);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uOfflineDialog = stored ? dialogs.GetTicket(stored) : 0;
}

// Runs as the dialog's callback or directly from StartQuickPlay with a null request, so each use
// of request is guarded.
void CQuickPickMenu::OnOfflineWarningAnswer(CDialogRequest* request, u32 option) {
    if (request) m_uOfflineDialog = 0;
    ClearSelectedTracks();
    if (option == kCancel) {
        // Refusing empties the list only after a single-track start. A playlist of three started
        // through PlayPlaylist still has its three tracks after a cancel.
        if (m_bSingleTrackPlay && m_playlist.count) {
            m_playlist.count = 0;
            if (request) UpdateOptions(IsMenuPlayer(i32(request->player)) ? i32(request->player) : 0);
        }
        return;
    }
    if (option != kOk) return;
    // The ids are copied to the game before the menu's own list is emptied. The game's list was
    // cleared above, so tracks from an earlier choice do not mix in.
    if (CGame* game = CFrontEndController::CurrentGame())
        for (u32 i = 0; i < m_playlist.count; ++i) game->m_aSelectedTrackIds.PushBack(i32(m_playlist.ids[i]));
    m_playlist.count = 0;
    CFrontEndController::FadeOutAndExit(kFadeSeconds, 0.0f, i32(kConcertMode));
}

void CQuickPickMenu::OpenLeaderboard(i32 player, i32 optionIndex) {
    ILeaderboardMenuServices* services = Services();
    const SOnlineAvailability state = Availability();
    CDialogRequest r;
    if (IsOnline() && state.platformSignedIn) {
        // The connection status tells connected (go) from still connecting.
        if (services->GetOnlineState() == 1) {
            GoToLeaderboardMenu(player, optionIndex);
            return;
        }
        r.title.Assign("STR_PLEASE_WAIT");
        r.message.Assign("STR_DIALOGDESCRIPTION_CONNECTING");
    } else if (IsOnline()) {
        r.title.Assign("STR_DIALOGTITLE_SIGN_IN");
        r.message.Assign("PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD_WITH_BREAKS");
    } else {
        const char* text = OnlineText::GetOnlineUnavailableText(state);
        // Swaps in the variant of the sign-in text made with line breaks for this dialog; other
        // reasons are used unchanged.
        if (!std::strcmp(text, "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD"))
            text = "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD_WITH_BREAKS";
        r.title.Assign("");
        r.message.Assign(text);
        if (state.platformSignedIn && !IsMarkedOffline()) services->RetryConnection();
    }
    if (!CDialogManager::Exists()) return;
    r.panel.Assign("GenericDialog");
    r.customLegend = 1;
    r.AddLegendItem("1", "STR_CONTINUE");
    r.AddOptionById(kOk);
    r.player = u32(IsMenuPlayer(player) ? player : 0);
    r.port = PortOf(i32(r.player));
    CDialogManager::Get().ShowDialog(r);
}

void CQuickPickMenu::GoToLeaderboardMenu(i32 player, i32 optionIndex) {
    if (CGame* game = CFrontEndController::CurrentGame()) {
        game->m_aSelectedTrackIds.Clear();
        for (u32 i = 0; i < m_playlist.count; ++i) game->m_aSelectedTrackIds.PushBack(i32(m_playlist.ids[i]));
    }
    // Makes the next OnEnter keep the playlist, so coming back from the leaderboard does not lose
    // it.
    m_bClearPlaylistOnEntry = 0;
    auto* board = owner ? ObjectAs<CLeaderboardMenu>(owner->FindMenu(HashName(kLeaderboardMenu))) : nullptr;
    if (!board) return;
    // The sign is tested before the cast, as -1 would become a huge unsigned index. Both -1 and an
    // index past the end, such as 12 with 10 options, fall back to the player's highlight.
    const u32 index = optionIndex >= 0 && u32(optionIndex) < GetOptionCount()
                          ? u32(optionIndex)
                          : (IsMenuPlayer(player) ? GetHighlight(player) : 0);
    auto* option = ObjectAs<CQuickPickMenuOption>(GetOption(index));
    const STrackRecord* track = option ? option->GetTrack() : nullptr;
    // Every field is written even without a track, using 0, an empty text or a leaderboard id of
    // -1, so nothing stays behind from the board opened before.
    board->m_eLeaderboardKind = CLeaderboardMenu::kConcert;
    board->m_uTrackId = track ? u32(track->id) : 0;
    board->m_szTrackIcon.Assign(track ? track->name.c_str() : "");
    board->m_szBandName.Assign(track ? track->artist.c_str() : "");
    board->m_szSongTitle.Assign(track ? track->trackname.c_str() : "");
    board->m_uIntensity = track ? track->intensity : 0;
    board->m_iLeaderboardId = LeaderboardIdOf(track);
    const CAct* act = option ? option->m_pAct : nullptr;
    board->m_szBandLogo.Assign(act ? act->m_szLogo.c_str() : "");
    board->m_szFestivalLogo.Assign("");
    board->m_szFestivalDetails.Assign("");
    const IFestivalManager* festivals = FestivalAccess::Get();
    if (act && festivals) {
        CFixedString<32> setlist;
        setlist.Assign(act->m_szSetlist.c_str());
        CFestival* festival = nullptr;
        // The festival comes back through the second argument, so both the result and the pointer
        // are tested. If either fails, the festival fields stay as cleared above.
        if (festivals->FindActBySetlist(setlist.c_str(), &festival) && festival) {
            board->m_szFestivalLogo.Assign(festival->m_szLogo.c_str());
            board->m_szFestivalDetails.Assign(festival->m_szLocation.c_str());
        }
    }
    if (option && option->GetASObject()->IsObject()) {
        Value detail;
        if (option->GetASObject()->GetMember("m_trackDetail", &detail)) board->m_TrackDetailItem = detail;
    }
    if (owner) owner->SetPendingTransition(kLeaderboardMenu, true, player);
}

// The Flash callbacks' edits. They go by the option's track id, which an
// option may carry without a record.


void CQuickPickMenu::AddHighlightedTrack() {
    CQuickPickMenuOption* option = CQuickPickMenuOption::HighlightedOf(*this);
    if (!option) return;
    if (m_playlist.Full()) {
        ShowPlaylistFull(0, PortOf(0));
        return;
    }
    // Appending comes before ShowPlaylist(true), which refuses to show an empty list, and before
    // UpdateOptions, which recalculates each option's playlist mark.
    m_playlist.Append(option->m_uTrackId);
    UpdatePlaylistStats();
    ShowPlaylist(true);
    UpdateOptions(0);
}

void CQuickPickMenu::RemoveHighlightedTrack() {
    CQuickPickMenuOption* option = CQuickPickMenuOption::HighlightedOf(*this);
    // If the track was not in the playlist nothing has changed, so the refresh is skipped.
    if (!option || !m_playlist.RemoveFirst(option->m_uTrackId)) return;
    UpdateOptions(0);
    UpdatePlaylistStats();
}

void CQuickPickMenu::ClearPlaylist() {
    if (m_playlist.count == 0) return;
    m_playlist.count = 0;
    UpdateOptions(0);
    UpdatePlaylistStats();
}

void CQuickPickMenu::StartNow() {
    CQuickPickMenuOption* option = CQuickPickMenuOption::HighlightedOf(*this);
    if (!option || option->HasFlag(CMenuOption::kLocked)) return;
    m_playlist.Append(option->m_uTrackId);  // a full list starts as it is
    m_bSingleTrackPlay = 1;
    StartQuickPlay();
}

// ---- the game-mode choice ----

namespace {
// The fixed look of one mode. The index in kModeFaces matches the option index used in
// BuildOptionVector: 0 is the co-op face, 1 the versus face.
struct SModeFace {
    const char* image;
    const char* description;
    const char* text;
};
constexpr SModeFace kModeFaces[2] = {{"coopImage", "STR_PERFORMANCE_DESC", "STR_PERFORMANCE"},
                                     {"vsImage", "STR_SCORE_CHASER_DESC", "STR_SCORE_CHASER"}};

void FillModeObject(const Value& object, const SModeFace& face, const CMenuOption* option) {
    object.SetMember("m_sImage", Value(face.image));
    object.SetMember("m_sDescription", Value(face.description));
    object.SetMember("m_szText", Value(face.text));
    // A missing option is sent with all three flags false, so the mode is still described but is
    // neither visible nor available.
    object.SetMember("m_bVisible", Value(option && option->HasFlag(CMenuOption::kVisible)));
    object.SetMember("m_bAvailable", Value(option && option->HasFlag(CMenuOption::kAvailable)));
    object.SetMember("m_bLocked", Value(option && option->HasFlag(CMenuOption::kLocked)));
}
}  // namespace

// Builds the vector passed to the movie by both methods below. The first entry reuses option 0's
// own Flash object, while the second is created anew on each call. True means that the vector
// exists, not that both entries made it in.
bool CQuickPickGameModeMenu::BuildOptionVector(Value& out) const {
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!flash) return false;
    const u32 movieId = flash->GetMovieId();
    if (!CScaleformManager::CreateObject(&movieId, &out, kVectorClass) || !out.IsObject()) return false;
    auto* first = ObjectAs<CQBLiveMenuOption>(GetOption(0));
    if (first && first->GetASObject()->IsObject()) {
        FillModeObject(*first->GetASObject(), kModeFaces[0], first);
        out.PushBack(*first->GetASObject());
    }
    Value second;
    if (CScaleformManager::CreateObject(&movieId, &second, kModeOptionClass) && second.IsObject()) {
        FillModeObject(second, kModeFaces[1], GetOption(1));
        out.PushBack(second);
    }
    return true;
}

void CQuickPickGameModeMenu::PopulateOptions(i32) {
    Value options;
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    // The order of the tests matters: a true result from BuildOptionVector means flash was found
    // non-null, so it can be dereferenced in the second test. UpdateOptions relies on the same
    // order.
    if (!BuildOptionVector(options) || !flash->IsMemberValid()) return;
    flash->GetMemberObject().Invoke("populateOptions", nullptr, &options, 1);
}

void CQuickPickGameModeMenu::UpdateOptions(i32) {
    Value options;
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!BuildOptionVector(options) || !flash->IsMemberValid()) return;
    flash->GetMemberObject().Invoke("updateOptions", nullptr, &options, 1);
}

namespace {
void DeclareCommonFields(FieldList& f) {
    Fields::Object(f, "Song Preview Timer", &CQuickPickCommonMenu::m_pSongPreviewTimer);
}
// The delay is declared with the track menu's fields, though the countdown it sets is run by the
// shared base in OnOptionHighlighted and RequestLeaderboard.
void DeclareTrackMenuFields(FieldList& f) {
    Fields::Value(f, "Leaderboard Request Delay", &CQuickPickMenu::m_fLeaderboardRequestDelay);
}
}  // namespace

ENGINE_REGISTER_TYPE(CQuickPickCommonMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQuickPickCommonMenu>,
                     &DeclareCommonFields);
ENGINE_REGISTER_TYPE(CQuickPickMenu, &CQuickPickCommonMenu::s_TypeInfo, 0, &MakeInstance<CQuickPickMenu>,
                     &DeclareTrackMenuFields);
ENGINE_REGISTER_TYPE(CQuickPickGameModeMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQuickPickGameModeMenu>,
                     &DeclareNoFields);
