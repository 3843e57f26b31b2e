/*
 * Reads song medals for the catalogue in batches and shows them in the movie. A timer tick starts
 * a batch for a window of songs around the first visible row; its callback writes the medals into
 * m_Songs, sends the visible ones to the movie and fills the goal carousel from the same results.
 * The batch tracker belongs to a registered feature and can be busy with another owner's work, so
 * it is looked up at each use and may be missing. Slot i of the batch stands for song
 * m_uWindowStart + i, so the window start and the list's order must hold from the request to the
 * answer.
 */
#include "ui/menus/song_goal_medals.h"

#include "core/service/service_registry.h"
#include "game/rules/goals/song_goals.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/menus/menu.h"

using FlashKit::Value;

namespace {
// kRead still counts as running, so a new batch begins only outside these three states, for
// example in kDelivered.
bool BatchRunning(const CBatchSongGoalTracker& batch) {
    return batch.m_eState == CBatchSongGoalTracker::kCollecting || batch.m_eState == CBatchSongGoalTracker::kReading ||
           batch.m_eState == CBatchSongGoalTracker::kRead;
}
}  // namespace

CSongGoalMedals::CSongGoalMedals(CMenu* menu) : m_pMenu(menu) {}

// The callback is compared before it is reset because the tracker is shared: a batch that another
// owner started keeps its callback.
CSongGoalMedals::~CSongGoalMedals() {
    // A batch still running must not call back into a gone menu.
    if (CBatchSongGoalTracker* batch = Batch())
        if (batch->m_Callback == CBatchSongGoalTracker::Callback(this, &CSongGoalMedals::OnGoalBatchDone))
            batch->m_Callback.Reset();
    m_GoalItems.SetUndefined();
    m_Medals.SetUndefined();
}

// Null when the registry or the feature is missing or the feature has another type; dynamic_cast
// passes a null pointer through.
CBatchSongGoalTracker* CSongGoalMedals::Batch() const {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    IRegistered* feature = registry ? registry->GetFeature(BatchSongGoals::kKey) : nullptr;
    BatchSongGoals* goals = dynamic_cast<BatchSongGoals*>(feature);
    return goals ? &goals->GetBatch() : nullptr;
}

void CSongGoalMedals::Update(f32 dt, bool optionsReady) {
    if (!optionsReady) return;
    m_fBatchTimer += dt;
    if (m_fBatchTimer < kBatchInterval) return;
    // Set to zero rather than reduced by the interval, so one long frame causes one request. The
    // tick is spent even when the request below gives up, and the next try comes a full interval
    // later.
    m_fBatchTimer = 0.0f;
    RequestGoalBatch();
}

void CSongGoalMedals::RequestGoalBatch() {
    if (m_Songs.empty()) return;
    CBatchSongGoalTracker* batch = Batch();
    if (!batch) return;
    // Another batch still collecting or reading: this one waits for the
    // next tick.
    if (BatchRunning(*batch)) return;
    m_uPreviousWindowStart = m_uWindowStart;
    // The window starts ten songs before the first visible one: row 25 gives 15 and covers songs
    // 15 to 44. Rows up to 10 give 0, as the unsigned subtraction would wrap. It moves only after
    // the running check, since the answer of a batch still out is placed by the old value.
    m_uWindowStart = m_uFirstRow > kSongsBeforeWindow ? m_uFirstRow - kSongsBeforeWindow : 0;
    batch->BeginBatch(CBatchSongGoalTracker::Callback(this, &CSongGoalMedals::OnGoalBatchDone),
                      m_iGoalLeaderboardOffset);
    const u32 count = u32(m_Songs.size());
    for (u32 i = 0; i < kBatchSongs && m_uWindowStart + i < count; ++i) {
        const SGoalSong& song = m_Songs[m_uWindowStart + i];
        // The plain board id goes in here and the offset went to BeginBatch; FillGoalCarousel
        // later looks for the sum of both among the tracker's ids.
        batch->AddLeaderboard(song.leaderboardId);
        batch->SetSongTag(i, song.songId);
    }
    batch->StartBatch();
}

void CSongGoalMedals::OnGoalBatchDone(CBatchSongGoalTracker* batch) {
    if (!batch) return;
    const u32 count = u32(m_Songs.size());
    for (u32 i = 0; i < kBatchSongs && m_uWindowStart + i < count; ++i)
        m_Songs[m_uWindowStart + i].medal = batch->GetMedal(i);
    PushMedals(false);
}

// Without a live member or movie m_Medals stays as it was, and PushMedals sends nothing while it
// is null or undefined.
void CSongGoalMedals::CreateMedalsVector() {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu);
    FlashKit::Movie* movie = flash ? CScaleformManager::FindMovie(flash->GetMovieId()) : nullptr;
    if (movie) movie->CreateObject(&m_Medals, kMedalsClass);
}

void CSongGoalMedals::PushMedals(bool carousel) {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu);
    if (m_Songs.empty() || !flash || m_Medals.IsNull() || m_Medals.IsUndefined()) return;
    // The vector is rebuilt on each push, so element i is visible row i. Near the end of the list
    // it holds fewer than ten: with 25 songs and first row 20 it gets five.
    m_Medals.RemoveElements();
    const u32 count = u32(m_Songs.size());
    for (u32 i = 0; i < kVisibleSongs && m_uFirstRow + i < count; ++i)
        m_Medals.PushBack(Value::UInt(m_Songs[m_uFirstRow + i].medal));
    flash->GetMemberObject().Invoke("setAllMedals", nullptr, &m_Medals, 1);
    FillGoalCarousel(carousel);
}

void CSongGoalMedals::FillGoalCarousel(bool carousel) {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(m_pMenu);
    CBatchSongGoalTracker* batch = Batch();
    if (!flash || !batch) return;
    if (m_GoalItems.IsNull() || m_GoalItems.IsUndefined())
        flash->GetMemberObject().Invoke("getGoalData", &m_GoalItems);
    const u32 count = u32(m_Songs.size());
    const i32 current = m_uCurrentSong < count ? m_Songs[m_uCurrentSong].leaderboardId : -1;
    // Unsigned addition: offset 1000 and board 25 look for 1025, while offset 0 and no board (-1)
    // give 0xFFFFFFFF, the case the next line replaces.
    u32 goalId = u32(m_iGoalLeaderboardOffset) + u32(current);
    if (goalId == 0xFFFFFFFFu && m_uFirstRow < count) goalId = m_Songs[m_uFirstRow].songId;
    u32 slot = kBatchSongs;
    for (u32 i = 0; i < kBatchSongs; ++i) {
        if (i < batch->GetLeaderboardCount() && batch->m_aLeaderboardIds[i] == goalId) {
            slot = i;
            break;
        }
    }
    // kBatchSongs means the batch does not hold this song; the carousel then keeps what it has.
    if (slot == kBatchSongs) return;
    FlashKit::Movie* movie = CScaleformManager::FindMovie(flash->GetMovieId());
    for (u32 g = 0; g < batch->GetGoalCount(); ++g) {
        const SSongGoal& goal = batch->GetGoal(slot, g);
        if (goal.m_uTier == kNoGoal) continue;
        Value item;
        // Items the movie already has are refilled in place; a new one is made and appended only
        // where the array gives none.
        const bool have = g < m_GoalItems.GetArraySize() && m_GoalItems.GetElement(g, &item);
        bool append = false;
        if (!have) {
            if (!movie) continue;
            movie->CreateObject(&item, kGoalItemClass);
            append = true;
        } else if (item.IsNull()) {
            continue;
        }
        item.SetMember("m_label", Value(goal.m_szText.c_str()));
        item.SetMember("m_rating", Value::UInt(goal.m_uTier));
        // The movie gets state 1 for a goal without data; other states pass unchanged.
        item.SetMember("m_state", Value::UInt(goal.m_eGoalState == kStateNoData ? 1u : goal.m_eGoalState));
        if (append) m_GoalItems.PushBack(item);
    }
    if (carousel) flash->GetMemberObject().Invoke("enableCarousel");
    // The tag is the song id RequestGoalBatch stored for this slot, so the goals reach the movie
    // with the song they belong to.
    Value args[2] = {Value::Int(i32(batch->GetSongTag(slot))), m_GoalItems};
    flash->GetMemberObject().Invoke("OnSongGoalRetrieved", nullptr, args, 2);
}

// Blanks the labels at once but keeps the items for reuse. The flag makes the leaderboard panel's
// RefreshStep fill them again once a batch is delivered.
void CSongGoalMedals::OnHighlightChanged() {
    if (!m_GoalItems.IsNull() && !m_GoalItems.IsUndefined()) {
        for (u32 i = 0; i < m_GoalItems.GetArraySize(); ++i) {
            Value item;
            if (m_GoalItems.GetElement(i, &item) && item.IsObject()) item.SetMember("m_label", Value::Null());
        }
    }
    m_bGoalsRefresh = true;
}
