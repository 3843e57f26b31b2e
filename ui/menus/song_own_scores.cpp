/*
 * Looks up the local player's leaderboard row for a song and hands it to the song's option, the
 * details record and the song leaderboard menu. Highlighting cancels any running query and shows
 * what the cache holds for that option; selecting sends a new query, whose answer arrives in
 * OnOwnScoreResult. UpdateSelection then steps the state machine, closing and reopening the song's
 * dialog if the row came while a dialog was up. Results are filed under the option highlighted
 * when they arrive, so a query must not outlive a change of highlight.
 */
#include "ui/menus/song_own_scores.h"

#include "core/type/object_cast.h"
#include "game/session/player_services.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/menus/dialog_manager.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"

namespace {
// Turns the missing user into -1, for which RequestOwnScore adds no local user to its query.
i32 PrimaryUserIndex() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    return user == CPlayerServices::kNoUser ? -1 : i32(user);
}

bool IsOnline() {
    ILeaderboardMenuServices* services = LeaderboardMenus::Get();
    return services && services->IsOnline();
}

// Rows without an online id belong to nobody.
const CLeaderboardQuery* FindOwnRow(const CSongOwnScores::Rows& rows) {
    const u64 me = LeaderboardMenus::PrimaryOnlineId();
    if (me == 0) return nullptr;
    for (u32 i = 0; i < rows.Count(); ++i)
        if (rows[i].m_userId.m_uId == me) return &rows[i];
    return nullptr;
}
}  // namespace

// The pointer leads into the ring and a later Store may overwrite what it shows, so callers that
// go on working should copy the entry.
const SOwnScoreCacheEntry* COwnScoreCache::Find(u32 option) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aEntries[i].option == option) return &m_aEntries[i];
    return nullptr;
}

void COwnScoreCache::Store(const SOwnScoreCacheEntry& entry) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_aEntries[i].option != entry.option) continue;
        m_aEntries[i] = entry;
        return;
    }
    // Reached only for an option not yet cached. With all sixteen slots filled and m_uNext at 0, a
    // new option replaces slot 0, m_uNext becomes 1 and the count stays 16. An update in place
    // above does not move the write index.
    m_aEntries[m_uNext] = entry;
    m_uNext = (m_uNext + 1) % kCapacity;
    if (m_uCount < kCapacity) ++m_uCount;
}

CSongOwnScores::CSongOwnScores(CMenu* menu)
    : m_pMenu(menu), m_pAdapter(std::make_unique<Adapter>(PrimaryUserIndex(), 0)) {}

// The query delegate points at this object, so running queries are cancelled before it goes away.
CSongOwnScores::~CSongOwnScores() { Cancel(); }

void CSongOwnScores::Cancel() {
    if (m_uPendingQuery != kNoQuery) m_pAdapter->CancelQuery(i32(m_uPendingQuery));
    m_uPendingQuery = kNoQuery;
    m_pAdapter->CancelAllQueries();
}

void CSongOwnScores::SetOptionScoreDetails(u32 option, u64 score, i32 difficulty, u32 crowdRating) {
    // A difficulty of -1, meaning none, reaches the option as the largest u32 value.
    if (CTrackMenuOption* track = ObjectAs<CTrackMenuOption>(m_pMenu ? m_pMenu->GetOption(option) : nullptr))
        track->SetScoreDetails(score, u32(difficulty), crowdRating);
}

void CSongOwnScores::RefreshCurrentOption() {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu))
        flash->GetMemberObject().Invoke("refreshCurrentOption");
}

void CSongOwnScores::OnOptionHighlighted(u32 option, bool optionsReady) {
    // Comes before the early return, so a late answer for the old highlight is not filed under the
    // new one.
    Cancel();
    m_eState = kIdle;
    if (!optionsReady || !m_pMenu || m_pMenu->GetOptionCount() == 0) return;
    // Blanks the option first; without a cache entry it stays that way.
    SetOptionScoreDetails(option, 0, -1, 0);
    // Clear would also reset the song, which the details dialog's record must keep.
    const void* song = m_Record.song;
    m_Record.Clear();
    m_Record.song = song;
    if (const SOwnScoreCacheEntry* entry = m_Cache.Find(option)) {
        const SOwnScoreCacheEntry copy = *entry;
        ApplyCachedOwnScore(copy);
    }
    RefreshCurrentOption();
}

void CSongOwnScores::ApplyCachedOwnScore(const SOwnScoreCacheEntry& entry) {
    SetSongLeaderboardRank(entry.rank, 1);
    m_Record.crowdRating = entry.crowdRating;
    m_Record.difficulty = entry.difficulty;
    m_Record.score = entry.score;
    m_Record.rank = entry.rank;
    SetOptionScoreDetails(entry.option, entry.score, entry.difficulty, entry.crowdRating);
}

void CSongOwnScores::OnOptionSelected(u32 option, i32 leaderboardId) {
    Cancel();
    m_eState = kIdle;
    RequestOwnScore(option, leaderboardId);
    // The request may have ended already: offline, without a board or refused, the state is still
    // or again idle. Only a query that is really running moves to state 2.
    if (m_eState == kQueryRunning) m_eState = kQueryAfterSelection;
}

void CSongOwnScores::RequestOwnScore(u32 option, i32 leaderboardId) {
    if (!IsOnline() || !m_pMenu || !m_pMenu->GetOption(option)) return;
    if (leaderboardId == -1) return;
    Cancel();
    Adapter::Query query;
    query.m_iKind = ELeaderboardQueryKind_AroundLocalUser;
    query.m_iLeaderboardId = leaderboardId;
    query.m_uCount = kRowCount;
    const i32 user = PrimaryUserIndex();
    // Without a primary user the query still goes out, only with no user added.
    if (user >= 0) query.AddLocalUser(u32(user));
    query.m_delegate = Adapter::QueryDelegate(this, &CSongOwnScores::OnOwnScoreResult);
    // A refused request calls back at once, before the id is known.
    m_eState = kQueryRunning;
    const i32 id = m_pAdapter->AddQuery(query, kQueryPriority);
    if (id == Adapter::kInvalidId) {
        m_uPendingQuery = kNoQuery;
        return;
    }
    m_uPendingQuery = u32(id);
}

void CSongOwnScores::OnOwnScoreResult(u32 result, const Rows& rows) {
    m_uPendingQuery = kNoQuery;
    // The row is filed under the current highlight, not under the option the query was sent for.
    const u32 option = m_pMenu ? m_pMenu->GetHighlight(0) : 0;
    if (result != 1 || rows.Count() == 0 || !m_pMenu || option >= m_pMenu->GetOptionCount()) {
        // The result is passed on, so success without rows gives rank state 1 (no entry), while a
        // failure gives 0.
        SetSongLeaderboardRank(0, result);
        m_eState = kIdle;
        return;
    }
    if (const CLeaderboardQuery* own = FindOwnRow(rows)) {
        StoreOwnScore(*own, option);
        // Only a query that began with a selection and still has its dialog leads to a reopening;
        // a plain lookup ends idle.
        m_eState = m_eState == kQueryAfterSelection ? kResultDuringDialog : kIdle;
        RefreshCurrentOption();
        return;
    }
    SetSongLeaderboardRank(0, 1);
    // An empty entry is cached too, so highlighting the option again reports no entry and replaces
    // any older score.
    SOwnScoreCacheEntry none;
    none.option = option;
    m_Cache.Store(none);
    const void* song = m_Record.song;
    m_Record.Clear();
    m_Record.song = song;
    m_eState = kIdle;
}

void CSongOwnScores::StoreOwnScore(const CLeaderboardQuery& row, u32 option) {
    SOwnScoreCacheEntry entry;
    entry.option = option;
    entry.crowdRating = u32(row.m_iStars);
    entry.difficulty = row.m_iMenuDifficulty;
    entry.score = u64(row.m_iScoreColumn);
    entry.rank = row.m_uRank;
    SetSongLeaderboardRank(entry.rank, 1);
    m_Cache.Store(entry);
    m_Record.crowdRating = entry.crowdRating;
    m_Record.difficulty = entry.difficulty;
    m_Record.score = entry.score;
    m_Record.rank = entry.rank;
    SetOptionScoreDetails(option, entry.score, entry.difficulty, entry.crowdRating);
}

void CSongOwnScores::SetSongLeaderboardRank(u64 rank, u32 result) {
    if (!m_pMenu || !m_pMenu->owner) return;
    CLeaderboardMenu* board = ObjectAs<CLeaderboardMenu>(m_pMenu->owner->FindMenu(HashName(kLeaderboardMenu)));
    if (!board) return;
    board->m_uOwnRank = rank;
    // Rank 12 with result 1 gives 2, rank 0 with result 1 gives 1, and any other result gives 0.
    board->m_eOwnRankSupplied = result == 1 ? (rank != 0 ? 2u : 1u) : 0u;
}

SOwnScoreRecord* CSongOwnScores::GetDetailsDataObject(const void* song) {
    m_Record.song = song;
    // Points at the member itself, so a row that arrives later shows up in the same record. It
    // stays valid only as long as this object lives.
    return &m_Record;
}

namespace {
bool HasDialog(i32 player) {
    if (!CDialogManager::Exists()) return false;
    const CDialogManager& dialogs = CDialogManager::Get();
    // Queued dialogs count as well, so a gap between two dialogs is not taken for the end.
    return dialogs.GetShownRequest(player) != nullptr || dialogs.GetQueuedCount(player) != 0;
}
}  // namespace

void CSongOwnScores::UpdateSelection(f32 dt, i32 player) {
    if (!IsMenuPlayer(player)) return;
    switch (m_eState) {
        case kQueryAfterSelection:
            // The player closed the dialog before the row came, so the later result only updates
            // the data and reopens nothing.
            if (!HasDialog(player)) m_eState = kQueryRunning;
            break;
        case kResultDuringDialog: {
            if (!HasDialog(player)) {
                m_eState = kIdle;
                break;
            }
            CDialogManager& dialogs = CDialogManager::Get();
            CDialogRequest* stored = m_uSongDialog ? dialogs.FindByTicket(m_uSongDialog) : nullptr;
            // The state is kept here, so the next frame tries again until the dialog can be closed
            // or the player's dialogs are gone.
            if (!stored || stored->closing) break;
            for (i32 p = 0; p < i32(kMenuPlayers); ++p) {
                // Only a dialog that is on screen for some player is closed; one still queued is
                // left to wait.
                if (dialogs.GetShownRequest(p) != stored) continue;
                dialogs.CloseDialog(stored);
                m_uSongDialog = 0;
                m_fReopenTimer = kReopenDelay;
                m_eState = kReopenDialog;
                break;
            }
            break;
        }
        case kReopenDialog:
            if (HasDialog(player)) break;
            // Counts only while the player has no dialog. From 0.5 seconds, frames of 0.2 leave
            // 0.3, then 0.1, and the third one reopens the dialog.
            m_fReopenTimer -= dt;
            if (m_fReopenTimer > 0.0f) break;
            // The selection asks for the row again; idle afterwards, so that
            // its answer does not close the reopened dialog once more.
            if (m_pMenu) m_pMenu->OnOptionSelected(i32(m_pMenu->GetHighlight(player)), player);
            m_eState = kIdle;
            break;
        default:
            break;
    }
}
