/*
 * Fills the catalogue's small leaderboard for the highlighted song. OnOptionHighlighted cancels
 * old queries, empties the rows, chooses between top rows and rows around the player, and marks a
 * refresh. Update's timer leads to RefreshStep, which acts on that mark only when the adapter is
 * idle, and RequestLeaderboard sends the query whose answer OnLeaderboardResult turns into rows.
 * RefreshStep also refills the goal carousel after a highlight change. m_uShownLeaderboard and
 * m_uPendingQuery use kNone for "no board" and "no query".
 */
#include "ui/menus/song_leaderboard_panel.h"

#include "core/service/service_registry.h"
#include "core/type/object_cast.h"
#include "game/rules/goals/song_goals.h"
#include "game/session/player_services.h"
#include "game/util/game_utils.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_goal_medals.h"

using FlashKit::Value;

namespace {
// Turns the services' "no user" value into -1, which RequestLeaderboard tests with user >= 0.
i32 PrimaryUserIndex() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    return user == CPlayerServices::kNoUser ? -1 : i32(user);
}

// Missing leaderboard services count as offline.
bool IsOnline() {
    ILeaderboardMenuServices* services = LeaderboardMenus::Get();
    return services && services->IsOnline();
}

CBatchSongGoalTracker* Batch() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    BatchSongGoals* goals = dynamic_cast<BatchSongGoals*>(registry ? registry->GetFeature(BatchSongGoals::kKey) : nullptr);
    return goals ? &goals->GetBatch() : nullptr;
}

bool ResultsReady(const CBatchSongGoalTracker& batch) { return batch.m_eState == CBatchSongGoalTracker::kDelivered; }
}  // namespace

CSongLeaderboardPanel::CSongLeaderboardPanel(CMenu* menu, CSongGoalMedals* goals)
    : m_pMenu(menu), m_pGoals(goals), m_pAdapter(std::make_unique<Adapter>(PrimaryUserIndex(), 0)) {}

CSongLeaderboardPanel::~CSongLeaderboardPanel() = default;

void CSongLeaderboardPanel::ResetAdapter() {
    m_pAdapter->CancelAllQueries();
    m_uPendingQuery = kNone;
}

// Both tests are needed: a query that has left the queue may still be the current one.
bool CSongLeaderboardPanel::AdapterIdle() {
    return m_pAdapter->QueuedQueries() == 0 && m_pAdapter->GetCurrentQueryId() == Adapter::kInvalidId;
}

void CSongLeaderboardPanel::ClearLeaderboard() {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu)) {
        Value data;
        if (flash->GetMember("leaderboardData", &data) && data.IsObject()) {
            for (u32 i = 0; i < data.GetArraySize(); ++i) {
                Value row;
                // The row objects stay in the movie's array and are only emptied, so
                // FillLeaderboardRows can write into them again.
                if (data.GetElement(i, &row) && row.IsObject()) row.Invoke("Clear");
            }
            flash->GetMemberObject().Invoke("refreshLeaderboard");
        }
    }
    // Runs without a movie too. A caller that still wants a refresh must set m_bRefresh after this
    // call, and forgetting the board lets the same song be requested again at its next highlight.
    m_uShownLeaderboard = kNone;
    m_bRefresh = false;
}

void CSongLeaderboardPanel::SetLeaderboardBusy(bool busy) {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu);
    // The member is tested first because a movie need not have a busy mark.
    if (flash && flash->HasMember("leaderboardBusy")) flash->SetMember("leaderboardBusy", Value(busy));
}

void CSongLeaderboardPanel::SetSongLeaderboardRank(u64 rank) {
    if (!m_pMenu || !m_pMenu->owner) return;
    if (CLeaderboardMenu* board = ObjectAs<CLeaderboardMenu>(m_pMenu->owner->FindMenu(HashName(kLeaderboardMenu))))
        board->m_uOwnRank = rank;
}

void CSongLeaderboardPanel::OnOptionHighlighted(u32 option, bool isTrack, i32 leaderboardId) {
    CTrackMenuOption* track = ObjectAs<CTrackMenuOption>(m_pMenu ? m_pMenu->GetOption(option) : nullptr);
    if (track && track->GetShopItem()) {
        // Wipes the option's score, with difficulty 0xFFFFFFFF, until an answer brings the
        // player's own row.
        track->SetScoreDetails(0, u32(-1), 0);
        // Going back to the board already shown asks for nothing: with board 7 shown, a highlight
        // of board 7 keeps the rows, while board 9 marks a refresh. A refresh already pending is
        // left pending.
        if (!isTrack || u32(leaderboardId) != m_uShownLeaderboard) m_bRefresh = true;
    }
    if (!m_bRefresh) return;
    ResetAdapter();
    ClearLeaderboard();
    // ClearLeaderboard has just lowered the flag; without this line RefreshStep would never send
    // the request.
    m_bRefresh = true;
    // The query that raised the busy mark was cancelled above, so the mark is taken down here
    // rather than by its answer.
    SetLeaderboardBusy(false);
    // The song's goals all read: the board's top rows; else the player's.
    m_eFilter = kFilterAroundPlayer;
    const CBatchSongGoalTracker* batch = Batch();
    if (!batch || !m_pGoals || leaderboardId == -1) return;
    // The tracker's ids include the goal offset, so the same sum is built here; a song without a
    // board has already returned.
    const u32 goalId = u32(m_pGoals->m_iGoalLeaderboardOffset) + u32(leaderboardId);
    for (u32 i = 0; i < batch->GetLeaderboardCount(); ++i) {
        if (batch->m_aLeaderboardIds[i] != goalId) continue;
        // Only the song's first goal decides: the no-data state picks the top rows and sets the
        // own rank to 0. A song that is not in the batch keeps the rows around the player.
        if (batch->GetGoal(i, 0).m_eGoalState == kGoalStateNoData) {
            m_eFilter = kFilterTop;
            SetSongLeaderboardRank(0);
        }
        break;
    }
}

void CSongLeaderboardPanel::Update(f32 dt, i32 player, i32 leaderboardId) {
    m_fRefreshTimer += dt;
    if (m_fRefreshTimer > kRefreshInterval) RefreshStep(player, leaderboardId);
}

void CSongLeaderboardPanel::RefreshStep(i32 player, i32 leaderboardId) {
    // Restarted before the idle check, so a busy adapter is asked again only after another full
    // interval.
    m_fRefreshTimer = 0.0f;
    // Runs first so that the idle check sees the adapter's state after its results were refreshed.
    m_pAdapter->RefreshResults();
    if (!AdapterIdle()) return;
    if (m_pGoals && m_pGoals->m_bGoalsRefresh) {
        const CBatchSongGoalTracker* batch = Batch();
        // Until the batch is delivered the goals flag stays up, and each later step tries again.
        if (m_pGoals->m_bGoalsAvailable && batch && ResultsReady(*batch)) {
            m_pGoals->FillGoalCarousel(true);
            m_pGoals->m_bGoalsRefresh = false;
        }
    }
    if (m_bRefresh) {
        // Each mark gives one request. When it fails, nothing repeats it until a highlight marks a
        // refresh again.
        m_bRefresh = false;
        CTrackMenuOption* track =
            ObjectAs<CTrackMenuOption>(m_pMenu && IsMenuPlayer(player) ? m_pMenu->GetOption(m_pMenu->GetHighlight(player)) : nullptr);
        RequestLeaderboard(player, track && track->GetTrackItem(), leaderboardId);
    }
}

// Offline, the movie is only told so and the refresh mark drops; the rows stay as they are.
void CSongLeaderboardPanel::RequestLeaderboard(i32, bool hasTrack, i32 leaderboardId) {
    const bool online = IsOnline();
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu))
        flash->SetMember("leaderboardOnline", Value(online));
    if (online) {
        if (!hasTrack) return;
        if (leaderboardId == -1) {
            ClearLeaderboard();
            return;
        }
        if (m_uPendingQuery != kNone) m_pAdapter->CancelQuery(i32(m_uPendingQuery));
        m_uPendingQuery = kNone;
        SetLeaderboardBusy(true);
        // Set when the query is sent, not when it answers, so a second highlight of the same song
        // does not cancel and restart it.
        m_uShownLeaderboard = u32(leaderboardId);
        m_pAdapter->CancelAllQueries();
        Adapter::Query query;
        query.m_iLeaderboardId = leaderboardId;
        query.m_uCount = kRowCount;
        if (m_eFilter == kFilterTop) {
            query.m_iKind = ELeaderboardQueryKind_Range;
            // Ranks start at 1, so with kRowCount the top filter reads ranks 1 to 5.
            query.m_uStart = 1;
        } else {
            query.m_iKind = ELeaderboardQueryKind_AroundLocalUser;
            const i32 user = PrimaryUserIndex();
            if (user >= 0) query.AddLocalUser(u32(user));
        }
        query.m_delegate = Adapter::QueryDelegate(this, &CSongLeaderboardPanel::OnLeaderboardResult);
        // A refused request answers at once, before the id is known.
        const i32 id = m_pAdapter->AddQuery(query, kQueryPriority);
        // A refused query leaves kNone, so the next request has no single query to cancel.
        m_uPendingQuery = id == Adapter::kInvalidId ? kNone : u32(id);
    }
    m_bRefresh = false;
}

void CSongLeaderboardPanel::OnLeaderboardResult(u32 result, const Rows& rows) {
    SetLeaderboardBusy(false);
    m_uPendingQuery = kNone;
    // Result 1 with at least one row is the only success; anything else empties the panel and
    // forgets the board.
    if (result != 1 || rows.Count() == 0) {
        ClearLeaderboard();
        return;
    }
    if (m_eFilter == kFilterAroundPlayer) {
        const u64 me = LeaderboardMenus::PrimaryOnlineId();
        // An online id of 0 means nobody is known. The test in the loop condition then skips the
        // search, so a row with id 0 is not taken for the player's.
        for (u32 i = 0; me != 0 && i < rows.Count(); ++i) {
            if (rows[i].m_userId.m_uId != me) continue;
            SetSongLeaderboardRank(rows[i].m_uRank);
            // The score goes to the option player 0 has highlighted when the answer comes;
            // OnOptionHighlighted cancels queries when the board changes.
            if (m_pMenu && m_pMenu->GetOption(m_pMenu->GetHighlight(0))) {
                if (CTrackMenuOption* track = ObjectAs<CTrackMenuOption>(m_pMenu->GetOption(m_pMenu->GetHighlight(0))))
                    track->SetScoreDetails(u64(rows[i].m_iScoreColumn), u32(rows[i].m_iMenuDifficulty),
                                           u32(rows[i].m_iStars));
                if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu))
                    flash->GetMemberObject().Invoke("refreshCurrentOption");
            }
            break;
        }
    }
    FillLeaderboardRows(rows);
}

void CSongLeaderboardPanel::FillLeaderboardRows(const Rows& rows) {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu);
    if (!flash) return;
    Value data;
    if (!flash->GetMember("leaderboardData", &data) || !data.IsObject()) return;
    const u64 me = LeaderboardMenus::PrimaryOnlineId();
    const u32 length = data.GetArraySize();
    u32 i = 0;
    // Bounded by both the answer and the movie's array: rows beyond the array's length are
    // dropped.
    for (; i < rows.Count() && i < length; ++i) {
        Value element;
        if (!data.GetElement(i, &element) || !element.IsObject()) continue;
        const CLeaderboardQuery& row = rows[i];
        const bool mine = me != 0 && row.m_userId.m_uId == me;
        const char* name = row.m_szUserName.c_str();
        // The player's own row shows the local name, or the board's name when there is none.
        if (mine)
            if (const char* own = LeaderboardMenus::PrimaryName()) name = own;
        element.SetMember("m_uRank", Value::UInt(u32(row.m_uRank)));
        element.SetMember("m_sPlayer", Value(name));
        element.SetMember("m_uScore", Value::UInt(u32(u64(row.m_iScoreColumn))));
        element.SetMember("m_sDifficulty", Value(GameUtils::GetDifficultyNameId(row.m_iMenuDifficulty)));
        element.SetMember("m_bIsMe", Value(mine));
    }
    // Rows of an earlier, longer answer are emptied: three rows in an array of five fill elements
    // 0 to 2 and clear 3 and 4.
    for (u32 j = rows.Count(); j < length; ++j) {
        Value element;
        if (data.GetElement(j, &element) && element.IsObject()) element.Invoke("Clear");
    }
    flash->GetMemberObject().Invoke("refreshLeaderboard");
}

// Drops queued and running queries and the pending id; the movie's rows are not touched.
void CSongLeaderboardPanel::Reset() { ResetAdapter(); }
