/*
 * Keeps the active user's leaderboard rows in step with play: song events and XP notifications
 * come in, adapter reads and writes go out. Both song components read the stored best when a song
 * begins and compare the final score with it at the end, so a song whose best was not read writes
 * nothing. The channel one acts inside its handlers and publishes the outcome, while the quickplay
 * one lets handlers and adapter callbacks raise flags that Update turns into state changes. The
 * pro one compares nothing and writes on every usable notification.
 */
#include "game/rules/leaderboard_gameponents.h"

#include "core/event/event_manager.h"
#include "game/config/hud_settings_config.h"
#include "game/config/track_listing.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/setlist_stats.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/game_type_host.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/event_table.h"

#include <atomic>

namespace {
// The notification's fraction as the row's whole percentage, truncated. The
// fraction comes from the service: one that no unsigned word holds (below
// 0, not a number, or too large) is pinned to the nearer end.
u32 PercentColumn(f32 fraction) {
    // A fraction of 0.375 becomes 37.5 and then 37. The first test is negated so that a value that
    // is not a number returns 0 as well, and the second catches 2^32 and up, where the conversion
    // to u32 would be undefined.
    const f32 percent = fraction * 100.0f;
    if (!(percent > 0.0f)) return 0;
    if (percent >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(percent);
}

// The game's active user index, -1 when there is none.
i32 PrimaryUserIndex() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    return user == CPlayerServices::kNoUser ? -1 : i32(user);
}

// Null until a query is installed. The store releases and the song end's load acquires, so
// whatever the installer set up beforehand is visible when the query is called.
std::atomic<LeaderboardGameponentHooks::GuitarModifierQuery> s_modifierQuery{nullptr};
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSongEnd = "EVENT_SONG_END";
const SEventHandler<CGameponentQBTVLeaderboard> kChannelEvents[] = {
    {kSongBegin, &CGameponentQBTVLeaderboard::OnSongBegin},
    {kSongEnd, &CGameponentQBTVLeaderboard::OnSongEnd},
};
const SEventHandler<CGameponentQBTVProLeaderboards> kProEvents[] = {
    {"EVENT_REWARD_NOTIFICATION_XP_UPDATE", &CGameponentQBTVProLeaderboards::OnXPUpdate},
};
const SEventHandler<CGameponentQuickplayLeaderboard> kQuickplayEvents[] = {
    {kSongBegin, &CGameponentQuickplayLeaderboard::OnSongBegin},
    {kSongEnd, &CGameponentQuickplayLeaderboard::OnSongEnd},
};
}  // namespace

namespace LeaderboardGameponentHooks {
void SetGuitarModifierQuery(GuitarModifierQuery query) { s_modifierQuery.store(query, std::memory_order_release); }
}  // namespace LeaderboardGameponentHooks

void CGameponentQBTVLeaderboardData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* from = PayloadAs<CGameponentQBTVLeaderboardData>(kind, payload);
    // A payload of another class leaves the copy as it was, and an object that receives itself has
    // nothing to copy.
    if (from && from != this) CopyFrom(*from);
}

CGameponentQBTVLeaderboard::~CGameponentQBTVLeaderboard() {
    // Inside a destructor this virtual call reaches the class's own Shutdown. The handlers come
    // off first, so that no song event can start another read once the pending one is cancelled.
    Shutdown();
    CancelPendingRead();
}

u32 CGameponentQBTVLeaderboard::Initialise(IAllocPool* heap) {
    const u32 r = CGameModeGameponentBase::Initialise(heap);
    m_output.SetPublishName(CGameponentQBTVLeaderboardData::kPublishName);
    if (m_pOutput) m_pOutput->Add(&m_output);
    // The same flag goes to the matching call in Shutdown, which runs a second time from the
    // destructor if the owner has already called it.
    EventTable::Subscribe(this, kChannelEvents, true, m_bSubscribed);
    return r;
}

u32 CGameponentQBTVLeaderboard::Shutdown() {
    EventTable::Subscribe(this, kChannelEvents, false, m_bSubscribed);
    return CGameModeGameponentBase::Shutdown();
}

// With nothing pending this does nothing, so callers need not check first. The id is reset in
// either case, which keeps one read from being cancelled twice.
void CGameponentQBTVLeaderboard::CancelPendingRead() {
    if (m_pAdapter && m_iPendingRead != CQBTVLeaderboardAdapter::kInvalidId) m_pAdapter->CancelQuery(m_iPendingRead);
    m_iPendingRead = CQBTVLeaderboardAdapter::kInvalidId;
}

void CGameponentQBTVLeaderboard::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    // Cleared before any return below, so that a song without a finished read of its own is never
    // measured against the best of an earlier one.
    m_bBestKnown = 0;
    // A read still pending from the song before (one that began again
    // without ending) is not this song's best, whatever this song is.
    CancelPendingRead();
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, payload);
    if (!begin || !begin->m_bStageSong || !m_pAdapter) return;
    const SScheduledTrack* track = begin->m_pScheduledTrack;
    m_iLeaderboardId = track ? track->m_iLeaderboardId : -1;
    const i32 user = PrimaryUserIndex();
    // Without a leaderboard or an active user no read starts, and the best stays unknown through
    // to the song's end.
    if (m_iLeaderboardId != -1 && user != -1) {
        CQBTVLeaderboardAdapter::Query q;
        q.m_iKind = ELeaderboardQueryKind_LocalUsers;
        q.m_iLeaderboardId = m_iLeaderboardId;
        q.AddLocalUser(u32(user));
        q.m_delegate = CQBTVLeaderboardAdapter::QueryDelegate(this, &CGameponentQBTVLeaderboard::OnBestRead);
        m_iPendingRead = m_pAdapter->AddQuery(q, 2);
    }
    // A stage song starts with an empty result even when no read could be made. A begin that
    // returned above leaves the last song's result in place.
    m_output.m_uPreviousBest = 0;
    m_output.m_uNewScore = 0;
    m_output.m_bNewBest = 0;
}

void CGameponentQBTVLeaderboard::OnBestRead(u32 success, const CQBTVLeaderboardAdapter::Rows& rows) {
    // The read has ended either way: nothing is left to cancel.
    m_iPendingRead = CQBTVLeaderboardAdapter::kInvalidId;
    if (!success) return;
    // The query named a single user, so the first row is the one wanted. No row at all is a known
    // best of 0, which any positive score beats; a failed read leaves the best unknown and the
    // song is not written.
    m_uBestScore = rows.Count() ? u64(rows[0].m_iScoreColumn) : 0;
    m_bBestKnown = 1;
}

void CGameponentQBTVLeaderboard::OnSongEnd(u32, u32, u32, uptr) {
    if (!m_pAdapter) return;
    const i32 user = PrimaryUserIndex();
    CGamePlayers* players = CGamePlayers::Get();
    // Each lookup from here to the guitar record falls through to null when the one before it
    // found nothing, so the single test on the record covers a missing user, player or statistics
    // as well.
    CPlayer* player = m_bBestKnown && user != -1 && players ? players->FindPlayerByUserID(u32(user)) : nullptr;
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CGuitarTrackScoreState* guitar = stats ? stats->GetGuitarStatistics() : nullptr;
    if (guitar) {
        const u32 score = u32(guitar->Record().GetScore());
        // A best past 32 bits is never beaten.
        if (u32(m_uBestScore >> 32) == 0 && score > u32(m_uBestScore)) {
            CLeaderboardRowsQuery row;
            row.m_iScoreColumn = i64(score);
            row.m_iMenuDifficulty = player->GetMenuDifficulty();
            row.m_iStars = i32(guitar->Record().GetStars());
            // The status column keeps its default unless the superstar statistics exist and are
            // ready.
            if (const CSuperstarStats* superstar = stats->GetSuperstarStats(); superstar && superstar->IsReady())
                row.m_iSuperstarStatus = i32(superstar->GetStatus());
            u32 modifiers[4] = {};
            const auto query = s_modifierQuery.load(std::memory_order_acquire);
            // The tests run left to right, so the query is called only when the inventory is ready
            // and a query is installed. Values of 1, 0, 2 and 1 make a total of 4.
            if (InventoryCache::IsInventoryReady() && query && query(modifiers))
                row.m_iGuitarModifierTotal = i32(modifiers[0] + modifiers[1] + modifiers[2] + modifiers[3]);
            // No delegate: the adapter is the channel mode's and may finish
            // the write after this component is gone.
            m_pAdapter->QueueWrite(m_iLeaderboardId, user, i64(score), row, {}, 0);
            // The output tells how the comparison came out, not whether the write succeeded. With
            // a best of 120000 and a score of 125000 it holds 120000, 125000 and 1; a score of
            // exactly 120000 is no new best and leaves all three at 0.
            m_output.m_uPreviousBest = u32(m_uBestScore);
            m_output.m_uNewScore = score;
            m_output.m_bNewBest = 1;
        }
    }
    // An answer that arrives after the end could no longer be compared with this song's score.
    CancelPendingRead();
}

CGameponentQBTVProLeaderboards::~CGameponentQBTVProLeaderboards() { Shutdown(); }

u32 CGameponentQBTVProLeaderboards::Initialise(IAllocPool* heap) {
    const u32 r = CGameModeGameponentBase::Initialise(heap);
    EventTable::Subscribe(this, kProEvents, true, m_bSubscribed);
    return r;
}

u32 CGameponentQBTVProLeaderboards::Shutdown() {
    EventTable::Subscribe(this, kProEvents, false, m_bSubscribed);
    return CGameModeGameponentBase::Shutdown();
}

void CGameponentQBTVProLeaderboards::OnXPUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* xp = PayloadAs<CRewardsProcessEventData_XP>(kind, payload);
    const i32 user = PrimaryUserIndex();
    // The notification is dropped when its payload is of another class, when nobody is active or
    // when there is no writer.
    if (!xp || user == -1 || !m_pWriter) return;
    // The row's score is the XP total's low 32 bits, which is all the
    // superstar read takes back.
    const u32 xpLow = u32(xp->XPTotal);
    CQBTVProLeaderboardRow row;
    row.m_uXpTotal = xpLow;
    row.m_auValues[0] = xp->Level;
    // The percentage column keeps its default when the notification carries no percentage.
    if (xp->HavePercentAfterEvent) row.m_auValues[1] = PercentColumn(xp->PercentAfterEvent);
    // Each listed leaderboard gets the same row, and an empty list writes nothing.
    for (i32 id : m_ids) m_pWriter->QueueWrite(id, user, i64(xpLow), row, {}, 0);
}

// ---------------------------------------------------------------------------

CGameponentQuickplayLeaderboard::CGameponentQuickplayLeaderboard(u32 scoreMode)
    : m_adapter(PrimaryUserIndex(), 0), m_uScoreMode(scoreMode) {}

CGameponentQuickplayLeaderboard::~CGameponentQuickplayLeaderboard() { Shutdown(); }

u32 CGameponentQuickplayLeaderboard::Initialise(IAllocPool* heap) {
    const u32 r = CGameModeGameponentBase::Initialise(heap);
    // The track input names the song whose leaderboard is looked up; the set list input gives the
    // position that score mode 0 reads its result from.
    if (m_pInput) {
        m_pInput->Add(&m_track);
        m_pInput->Add(&m_setlist);
    }
    EventTable::Subscribe(this, kQuickplayEvents, true, m_bSubscribed);
    return r;
}

u32 CGameponentQuickplayLeaderboard::Shutdown() {
    EventTable::Subscribe(this, kQuickplayEvents, false, m_bSubscribed);
    return CGameModeGameponentBase::Shutdown();
}

void CGameponentQuickplayLeaderboard::OnSongBegin(u32, u32, u32, uptr) {
    // Every begin, online or not, ends what the song before left: its read,
    // answered late, would be taken as this song's best, and a song left
    // unfinished would have this one compared with its best. A song that
    // did end goes on to its write; the machine reads again after it.
    m_adapter.CancelAllQueries();
    // A play whose end has already been recorded is left alone, because Update has yet to carry it
    // into the writing state.
    if (m_uState == kReadingBest || (m_uState == kPlaying && !m_bSongEnded)) {
        m_uState = kIdle;
        m_bBestRead = false;
    }
    IGameTypeHost* host = IGameTypeHost::Get();
    // A song begun offline asks for no read. With the machine idle it therefore never reaches the
    // playing state, and its end is ignored.
    if (host && host->IsOnline()) {
        m_bSongBeganOnline = true;
        m_bBestReadFailed = false;
    }
}

// Takes at most one transition per call. Apart from the return to idle in OnSongBegin, this is the
// only place where the state changes, so adapter callbacks may arrive between frames without
// moving it.
u32 CGameponentQuickplayLeaderboard::Update(f32 frameTime) {
    const u32 r = CGameModeGameponentBase::Update(frameTime);
    switch (m_uState) {
        case kIdle:
            // The request waits here while an earlier write finishes. It is cleared even when no
            // query could be made, so a track without a leaderboard is not tried again every
            // frame.
            if (m_bSongBeganOnline) {
                if (QueryBest()) m_uState = kReadingBest;
                m_bSongBeganOnline = false;
            }
            break;
        case kReadingBest:
            // The failure flag stays up after the return to idle; the next online begin clears it
            // before another read starts.
            if (m_bBestReadFailed) {
                m_uState = kIdle;
            } else if (m_bBestRead) {
                m_uState = kPlaying;
                m_bBestRead = false;
            }
            break;
        case kPlaying:
            if (m_bSongEnded) {
                m_uState = kWriting;
                m_bSongEnded = false;
            }
            break;
        case kWriting:
            // A failure also stays flagged until the next accepted song end sets the flag anew,
            // whereas a completed write is cleared at once.
            if (m_bWriteFailed) {
                m_uState = kIdle;
            } else if (m_bWriteDone) {
                m_uState = kIdle;
                m_bWriteDone = false;
            }
            break;
        default:
            break;
    }
    return r;
}

// Looks the track up by the name in the track input and gives -1 when the listing, the
// configuration or the record is missing. It runs at the read and again at the write, so both
// reach the same leaderboard only while that input still names the same song.
i32 CGameponentQuickplayLeaderboard::TrackLeaderboardId() const {
    CTrackListing* listing = TrackListing::Get();
    CLeaderboardConfig* config = LeaderboardConfig::Get();
    const STrackRecord* record = listing ? listing->FindTrack(m_track.m_szTrackName.c_str()) : nullptr;
    return record && config ? config->GetTrackLeaderboardId(record) : -1;
}

// True means that the read was asked for, not that it succeeded; OnBestRead brings the outcome.
bool CGameponentQuickplayLeaderboard::QueryBest() {
    const i32 leaderboard = TrackLeaderboardId();
    const i32 user = PrimaryUserIndex();
    if (leaderboard == -1 || user == -1) return false;
    CQuickplayLeaderboardAdapter::Query q;
    q.m_iKind = ELeaderboardQueryKind_LocalUsers;
    q.m_iLeaderboardId = leaderboard;
    q.AddLocalUser(u32(user));
    q.m_delegate = CQuickplayLeaderboardAdapter::QueryDelegate(this, &CGameponentQuickplayLeaderboard::OnBestRead);
    // A refusal comes back as a failed read.
    m_adapter.AddQuery(q, 2);
    return true;
}

void CGameponentQuickplayLeaderboard::OnBestRead(u32 success, const CQuickplayLeaderboardAdapter::Rows& rows) {
    // An answer that comes outside the reading state belongs to a read already given up, so its
    // rows are not taken.
    if (!success || m_uState != kReadingBest) {
        m_bBestReadFailed = true;
        return;
    }
    if (rows.Count()) {
        m_iBestScore = rows[0].m_iScoreColumn;
        m_iBestMenuDifficulty = rows[0].m_iMenuDifficulty;
        m_uBestStars = u32(rows[0].m_iStars);
    } else {
        m_iBestScore = 0;
    }
    m_bBestRead = true;
}

void CGameponentQuickplayLeaderboard::OnSongEnd(u32, u32 kind, u32, uptr payload) {
    const auto* end = PayloadAs<CEventDataSongEnd>(kind, payload);
    // Only a song that ran out its time counts. Any other end leaves the machine in the playing
    // state, and the next begin returns it to idle.
    if (!end || m_uState != kPlaying || !end->m_bTimeout) return;
    // SubmitIfBest can return before it reaches the adapter, so the flag must not keep an earlier
    // song's value.
    m_bWriteRefused = false;
    // With nothing to write the work counts as done: the next update enters the writing state and
    // the one after it goes back to idle.
    if (!SubmitIfBest()) m_bWriteDone = true;
    m_bSongEnded = true;
    // A write the adapter refused never calls back: it failed now, or the
    // component would wait in its writing state for ever.
    m_bWriteFailed = m_bWriteRefused;
}

// False means there was nothing to send. True means a write was handed to the adapter, even one it
// refused, which m_bWriteRefused then tells apart.
bool CGameponentQuickplayLeaderboard::SubmitIfBest() {
    const i32 user = PrimaryUserIndex();
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = user != -1 && players ? players->FindPlayerByUserID(u32(user)) : nullptr;
    const i32 leaderboard = TrackLeaderboardId();
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    if (!stats || leaderboard == -1) return false;
    i32 score = 0;
    u32 stars = 0;
    if (m_uScoreMode) {
        const CGuitarTrackScoreState* guitar = stats->GetGuitarStatistics();
        if (!guitar) return false;
        score = guitar->Record().GetScore();
        stars = guitar->Record().GetStars();
    } else {
        const CTrackSessionStats* table = stats->GetTrackStats();
        const i32 at = m_setlist.m_iCurrentIndex;
        // The negative test comes first, because the cast would turn -1 into a huge unsigned
        // index.
        if (!table || at < 0 || u32(at) >= CTrackSessionStats::kResults) return false;
        score = i32(table->GetResult(u32(at)).score);
        stars = table->GetResult(u32(at)).stars;
    }
    // Equalling the best is not an improvement, so no write is made.
    if (score <= i32(m_iBestScore)) return false;
    // The new best is kept before the write is answered; if the write fails, the value stays until
    // the next successful read replaces it.
    m_iBestScore = score;
    m_iBestMenuDifficulty = player->GetMenuDifficulty();
    m_uBestStars = stars;
    CLeaderboardQuery row;
    row.m_iScoreColumn = m_iBestScore;
    row.m_iMenuDifficulty = m_iBestMenuDifficulty;
    row.m_iStars = i32(m_uBestStars);
    const u64 best = u64(m_iBestScore);
    const i32 id = m_adapter.QueueWrite(
        leaderboard, user, i64(best), row,
        CQuickplayLeaderboardAdapter::WriteDelegate(this, &CGameponentQuickplayLeaderboard::OnWriteDone), 0);
    m_bWriteRefused = id == CQuickplayLeaderboardAdapter::kInvalidId;
    return true;
}

void CGameponentQuickplayLeaderboard::OnWriteDone(u32 success) {
    // Only raises a flag; Update leaves the writing state when it next runs.
    if (success)
        m_bWriteDone = true;
    else
        m_bWriteFailed = true;
}
