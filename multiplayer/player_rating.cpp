/*
 * Turns the ranks of the local player's song scores into a rating, one block for guitar and one
 * for touch. OnSongScore notes a board and a score and starts a delay; when it runs out,
 * UpdateBlock reads the score's rank, shifts the rating towards that percentile and marks the
 * block for Upload. Look-ups start only after Load has finished with the stored row, so a saved
 * rating is not overwritten by the default. Requests are polled from Update through the block's
 * CRequestResult members, and one timer serves both the load retry and the look-up delay.
 */
#include "multiplayer/player_rating.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_records.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_parameters.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "multiplayer/channel_gate.h"
#include "multiplayer/player_skill.h"
#include "online/corvent_processor.h"

#include <cmath>
#include <cstring>

const RegistryTypeInfo PlayerRating::kKey{"PlayerRatingRef_serviceTypeInfo"};

namespace {
u32 LocalUser() { return ChannelMultiplayerGate::CurrentLocalUser(); }

// The local player's superstar statistics, when both their ready flags are set.
const CSuperstarStats* LocalSuperstar() {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->FindPlayerByUserID(LocalUser()) : nullptr;
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* star = stats ? stats->GetSuperstarStats() : nullptr;
    return star && star->IsReady() && star->IsLevelReceived() ? star : nullptr;
}

bool IsOnline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    return processor && processor->IsOnline() && !processor->IsOffline();
}

bool IsCloudConfigLoaded() {
    const CloudConfig* config = CCloudConfigFeature::FindCloudConfig();
    return config && config->IsLoaded();
}

// The leaderboard service, when it is idle and no read more urgent than ours waits.
ILeaderboardService* IdleService() {
    // A missing checker does not hold the read back; a missing or busy service does.
    ILeaderboardService* service = ILeaderboardService::Find();
    const LeaderboardQueryPriorityChecker* checker = LeaderboardQueryPriorityChecker::Find();
    if (!service || !service->IsIdle() || (checker && checker->HasMoreUrgent(PlayerRating::kQueryPriority)))
        return nullptr;
    return service;
}

// Board ids wrap as 32-bit words: an unknown touch offset must not overflow.
i32 Board(i32 base, i32 offset) { return i32(u32(base) + u32(offset)); }

void Post(const char* name, CEventDataSkillChange& e) {
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e, kEventArgPayload));
}
}  // namespace

bool CRatingLeaderboardRow::Serialize(ILeaderboardRecordVisitor& visitor) {
    // Reading and writing share this one list, so the column order is the row's format. The chain
    // stops at the first column that fails, and the later members keep what they held.
    const bool whole = visitor.ValueF32(m_fStatusPlusRating) && visitor.ValueF32(m_fRating) &&
                       visitor.ValueF32(m_fSpare) && visitor.ValueU32(m_uSongsCounted) && visitor.ValueU32(m_uSpare);
    // A write leaves the flag alone, because it says whether the columns came from a completed
    // read.
    if (visitor.IsReading()) m_bColumnsRead = whole;
    return whole;
}

void SRatingRow::Store(CRatingLeaderboardRow& row) const {
    row.m_fStatusPlusRating = statusPlusRating;
    row.m_fRating = rating;
    row.m_fSpare = 0.0f;
    row.m_uSongsCounted = songsCounted;
    row.m_uSpare = 0;
}

bool SRatingRow::Load(const CRatingLeaderboardRow& row) {
    // On false the members keep the values they had before the call.
    if (!row.m_bColumnsRead) return false;
    statusPlusRating = row.m_fStatusPlusRating;
    rating = row.m_fRating;
    songsCounted = row.m_uSongsCounted;
    return true;
}

PlayerRating::PlayerRating() : CFeatureStandIn("PlayerRating") {}

PlayerRating::~PlayerRating() {
    // Covers destruction without Shutdown, which sets the pointer to null once it has removed the
    // listener.
    if (m_pParameters) m_pParameters->RemoveListener(CGameParameters::Listener(this, &PlayerRating::OnParameters));
}

void PlayerRating::Initialise(IAllocPool* heap) {
    CFeatureStandIn::Initialise(heap);
    // Guitar reads the boards at their plain ids. The touch block keeps its negative offset, and
    // is skipped by UpdateBlock, until OnParameters gives it another.
    m_aBlocks[kGuitar].boardOffset = 0;
    if (CGameData* data = CGameData::Get()) {
        m_pParameters = &data->GetParameters();
        m_pParameters->AddListener(CGameParameters::Listener(this, &PlayerRating::OnParameters));
    }
    ResetToDefault();
}

void PlayerRating::Shutdown() {
    if (m_pParameters) m_pParameters->RemoveListener(CGameParameters::Listener(this, &PlayerRating::OnParameters));
    m_pParameters = nullptr;
    // Asked before the base shuts down. A service that was not initialised leaves the shared flag
    // as it is.
    if (IsInitialised()) PlayerSkill::SetLocalRating(false);
    CFeatureStandIn::Shutdown();
}

void PlayerRating::OnParameters(CGameParameters* parameters) {
    const auto offset = parameters ? parameters->Find("TrackTouchLeaderboardOffset") : nullptr;
    // kNoOffset is positive, so with it the block passes the negative-offset check in UpdateBlock
    // and its ids wrap: 300 + 2147483647 becomes -2147483349.
    m_aBlocks[kTouch].boardOffset = offset && offset->IsInteger() ? offset->GetInt() : kNoOffset;
}

u32 PlayerRating::ActiveBlock() {
    const CGameData* data = CGameData::Get();
    return data && data->IsTouchGuitar() ? kTouch : kGuitar;
}

void PlayerRating::Update(f32 dt) {
    CFeatureStandIn::Update(dt);
    const u32 active = ActiveBlock();
    // Both blocks advance whichever is active, so the other one can still load, finish a look-up
    // and upload; it just does not announce.
    UpdateBlock(m_aBlocks[kGuitar], dt, active == kGuitar);
    UpdateBlock(m_aBlocks[kTouch], dt, active == kTouch);
    // What the multiplayer gate and the booster events read.
    PlayerSkill::SetLocalRating(IsRatingAvailable());
}

void PlayerRating::OnSongScore(u32 score, i32 leaderboardId) {
    const u32 active = ActiveBlock();
    if (active >= kBlocks) return;
    SBlock& b = m_aBlocks[active];
    // A second song that ends before the look-up is sent replaces the first and restarts the
    // delay.
    b.songBoard = leaderboardId;
    b.songScore = score;
    b.timer = kLookUpDelay;
}

f32 PlayerRating::GetRating() const {
    const u32 active = ActiveBlock();
    return active < kBlocks ? m_aBlocks[active].rating : 0.0f;
}

bool PlayerRating::IsRatingAvailable() const {
    const u32 active = ActiveBlock();
    return active < kBlocks && LocalSuperstar() && m_aBlocks[active].loaded;
}

void PlayerRating::ResetToDefault() {
    for (SBlock& b : m_aBlocks) b.rating = m_tuning.PlayerDefaultSkillRating;
}

f32 PlayerRating::NormalScore(f32 rating) {
    f64 p = rating;
    // A rating of 0 or 1 would lead to log(0), so the ends are pulled in, which keeps the result
    // within about 3.7 either way.
    if (rating <= 0.0f) p = f64(0.0001f);
    if (rating >= 1.0f) p = f64(0.9999f);
    const bool lower = p < 0.5;
    // The formula covers one tail, so the upper half is mirrored: 0.98 is computed as 0.02 and
    // keeps its sign, giving about 2.05, while 0.02 gives about -2.05 and 0.5 about 0.
    const f64 t = std::sqrt(-2.0 * std::log(lower ? p : 1.0 - p));
    const f64 z = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                          (1.0 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
    return f32(lower ? -z : z);
}

void PlayerRating::UpdateBlock(SBlock& b, f32 dt, bool active) {
    // A negative offset means that no board is known for this block yet.
    if (b.boardOffset < 0) return;
    if (!b.loaded) {
        Load(b, dt, active);
    } else if (b.timer <= 0.0f) {
        // Also reached when no look-up is out; the state is then not kSucceeded and nothing
        // happens. A failed look-up is not sent again from here.
        b.lookUp.Refresh();
        if (b.lookUp.m_uState == CRequestResultState::kSucceeded) {
            // A board that reports no entries gives no percentile.
            if (b.sink.Count() && b.sink.GetResultCount()) {
                // Rank 25 of 200 entries gives 1 - 0.125 = 0.875.
                const f32 percentile = 1.0f - f32(b.sink[0].m_uRank) / f32(b.sink.GetResultCount());
                // At least 1, because the count limited by it is the divisor below.
                const u32 cap = m_tuning.PlayerSkillSwingSpeedInTracks ? m_tuning.PlayerSkillSwingSpeedInTracks : 1;
                // The stored count comes from the service: one at the top of
                // the range must not wrap to 0 and divide by it.
                b.songsCounted = b.songsCounted < cap ? b.songsCounted + 1 : cap;
                const f32 delta = percentile - b.rating;
                const f32 factor =
                    delta > 0.0f ? m_tuning.PlayerSkillUpwardsMultiplier : m_tuning.PlayerSkillDownwardsMultiplier;
                // A running average: with rating 0.5, percentile 0.875, a multiplier of 1 and a
                // count that has just become 4, the rating moves by 0.375 / 4 to 0.59375. The cap
                // on the count keeps later songs from losing all weight.
                b.rating += factor * delta / f32(b.songsCounted);
                b.normalScore = NormalScore(b.rating);
                if (active) Announce(b);
                b.uploadPending = true;
            }
            // Without this the same result would be counted again on the next frame.
            b.lookUp.Clear();
        }
    } else {
        b.timer -= dt;
        // The read goes out on the frame the timer runs out. The timer then stays at or below 0,
        // which sends later frames to the polling branch above.
        if (b.timer <= 0.0f) {
            if (ILeaderboardService* service = IdleService())
                service->ReadByScore(b.lookUp, Board(b.songBoard, b.boardOffset), i64(b.songScore), b.sink);
            else
                b.timer = kRetryDelay;
        }
    }
    Upload(b);
}

void PlayerRating::Load(SBlock& b, f32 dt, bool active) {
    // The timer must be below 0, not at it, so a fresh block waits at least one frame. It also
    // runs down while the statistics are missing.
    if (!LocalSuperstar() || !(b.timer < 0.0f)) {
        b.timer -= dt;
        return;
    }
    b.ownRow.Refresh();
    if (IsOnline() && b.ownRow.m_uState == CRequestResultState::kNone && IsCloudConfigLoaded()) {
        if (ILeaderboardService* service = IdleService()) {
            // Cleared before the read, so columns filled by an earlier read cannot pass for this
            // one's.
            b.ratingRow.m_bColumnsRead = false;
            service->ReadOwnRowInto(b.ownRow, Board(kRatingBoard, b.boardOffset), LocalUser(), b.ratingRow);
        }
        return;
    }
    if (b.ownRow.m_uState == CRequestResultState::kFailed) {
        // Read again in two seconds.
        b.timer = kRetryDelay;
        // A new read is sent only from the state kNone, so the failed result has to go.
        b.ownRow.Clear();
        return;
    }
    if (b.ownRow.m_uState != CRequestResultState::kSucceeded) return;
    SRatingRow stored;
    // A rating that is no number is a damaged row: the block keeps its own.
    if (stored.Load(b.ratingRow) && stored.songsCounted != 0 && std::isfinite(stored.rating)) {
        b.rating = stored.rating;
        b.songsCounted = stored.songsCounted;
    }
    // Also reached when the row was unfilled or counted no songs: the block then starts from its
    // default rating and still counts as loaded.
    b.normalScore = NormalScore(b.rating);
    b.loaded = true;
    if (active) Announce(b);
}

void PlayerRating::Upload(SBlock& b) {
    if (!b.uploadPending) return;
    const CSuperstarStats* star = LocalSuperstar();
    ILeaderboardService* service = ILeaderboardService::Find();
    // The upload stays pending and is tried again on the next update.
    if (!star || !service) return;
    const f64 statusPlusRating = f64(star->GetStatus()) + f64(b.rating);
    SRatingRow row;
    row.statusPlusRating = f32(statusPlusRating);
    row.rating = b.rating;
    row.songsCounted = b.songsCounted;
    row.Store(b.ratingRow);
    // The board's score is unsigned 32-bit: a value past either end stops
    // there, which keeps the order (a cast would wrap or be undefined).
    const f64 score = statusPlusRating * 10000.0;
    // Status 12 with rating 0.5 scores 125000, so players rank by status first and a rating below
    // 1 decides between equal ones.
    b.ratingRow.SetScore(score > 0.0 ? (score < 4294967295.0 ? u32(score) : 0xFFFFFFFFu) : 0u, 0);
    // A failure other than busy drops this upload; the next rated song writes the row again.
    service->WriteRow(b.ownRow, Board(kRatingBoard, b.boardOffset), LocalUser(), b.ratingRow, 0);
    // Busy: tried again next frame.
    b.uploadPending = b.ownRow.m_uState == CRequestResultState::kFailed &&
                      b.ownRow.m_iErrorCode == ILeaderboardService::kFailureBusy;
}

void PlayerRating::Announce(const SBlock& b) const {
    if (!EventManager::Instance().IsInitialised()) return;
    const CSuperstarStats* star = LocalSuperstar();
    CEventDataSkillChange e;
    e.m_uOnlinePlayerID = CPlayerServices::Get().GetOnlineUserId(LocalUser());
    e.PlayerSkill = b.rating;
    e.PlayerSessionSkill = b.normalScore;
    // Without statistics the rating is still announced, with status 0.
    e.SuperstarStatus = star ? star->GetStatus() : 0;
    Post("EVENT_PLAYER_SKILL_RATING_CHANGED", e);
    Post("EVENT_MULTIPLAYER_OPTION_CHANGED", e);
}
