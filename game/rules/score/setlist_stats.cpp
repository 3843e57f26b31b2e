/*
 * Keeps score figures for a set list and, in the derived class, for single tracks, driven by game
 * events. A begin event opens the set-list session and registers the item table, a song's lead-out
 * adds the player's guitar and vocal figures to it, and an end event posts the data and closes the
 * session. The table is addressed by position, so the defaults, the constructor's item list, the
 * getters and AddScoreState must agree on the indexes. The per-track class reuses the lead-out
 * event through the virtual OnLeadOut, but fills rows of its own instead of the table.
 */
#include "game/rules/score/setlist_stats.h"

#include "game/config/score_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_math.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

namespace {

using Item = TScoreTelemetryItem<i32>;
// Runs parallel to m_items. Indexes 4 and 12, the two streak difficulties, start at -1 because 0
// could be taken for a real difficulty.
const i32 kDefaults[CSetlistStats::kItems] = {0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0,
                                              0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0};

// Answers false while the event manager is not initialised; nothing is queued for later.
bool Subscribe(const char* name, const EventDelegate& d) {
    EventManager& events = EventManager::Instance();
    return events.IsInitialised() && events.Subscribe(name, d);
}
void Unsubscribe(const char* name, const EventDelegate& d) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Unsubscribe(name, d);
}

// Two different events end a channel set list. Both reach EndSession, where the open flag makes
// the second one do nothing.
class CChannelSetlistListener final : public CSetlistSessionListener {
public:
    void Subscribe(const EventDelegate& begin, const EventDelegate& end) override {
        ::Subscribe("EVENT_STATE_PLAYING_ENTER", begin);
        ::Subscribe("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", end);
        ::Subscribe("EVENT_QBTV_NONE_PLAYING_EXIT", end);
    }
    void Unsubscribe(const EventDelegate& begin, const EventDelegate& end) override {
        ::Unsubscribe("EVENT_STATE_PLAYING_ENTER", begin);
        ::Unsubscribe("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", end);
        ::Unsubscribe("EVENT_QBTV_NONE_PLAYING_EXIT", end);
    }
};

class CConcertSetlistListener final : public CSetlistSessionListener {
public:
    void Subscribe(const EventDelegate& begin, const EventDelegate& end) override {
        ::Subscribe("EVENT_STATE_PLAYING_ENTER", begin);
        ::Subscribe("EVENT_STATE_RESULTS_EXIT", end);
    }
    void Unsubscribe(const EventDelegate& begin, const EventDelegate& end) override {
        ::Unsubscribe("EVENT_STATE_PLAYING_ENTER", begin);
        ::Unsubscribe("EVENT_STATE_RESULTS_EXIT", end);
    }
};

}  // namespace

// Widening to 64 bits keeps both the sum and the product by 100 from wrapping. 2 hits and 1 miss
// give 200 / 3 = 66.
u32 ScoreHitPercentage(u32 hits, u32 misses) {
    const u64 all = u64(hits) + misses;
    return all ? u32(u64(hits) * 100u / all) : 0u;
}

// The caller owns the returned listener; CSetlistStats deletes it in Stop or in its destructor.
CSetlistSessionListener* CSetlistSessionListener::Create(bool channelMode) {
    if (channelMode) return PlayerHeap::New<CChannelSetlistListener>();
    return PlayerHeap::New<CConcertSetlistListener>();
}

// The order of these items is the index used everywhere else: 0 counts songs, then come guitar
// totals, last guitar track, vocal totals and last vocal song. An item inserted in the middle
// shifts the ones after it and breaks the fixed indexes below.
CSetlistStats::CSetlistStats(CPlayerStatistics* owner)
    : m_pOwner(owner),
      m_items{Item{"TELEMETRY_SETLIST_SONGS_PLAYED"},
              Item{"TELEMETRY_SETLIST_GUITAR_SCORE"},
              Item{"TELEMETRY_SETLIST_GUITAR_STARS"},
              Item{"TELEMETRY_SETLIST_GUITAR_HIGHEST_STREAK"},
              Item{"TELEMETRY_SETLIST_GUITAR_HIGHEST_STREAK_DIFFICULTY", -1},
              Item{"TELEMETRY_SETLIST_GUITAR_NOTES_HIT"},
              Item{"TELEMETRY_SETLIST_GUITAR_NOTES_MISSED"},
              Item{"TELEMETRY_SETLIST_GUITAR_HIT_PERCENTAGE"},
              Item{"TELEMETRY_SETLIST_GUITAR_HIGHEST_MULTIPLIER"},
              Item{"TELEMETRY_LAST_TRACK_GUITAR_SCORE"},
              Item{"TELEMETRY_LAST_TRACK_GUITAR_STARS"},
              Item{"TELEMETRY_LAST_TRACK_GUITAR_HIGHEST_STREAK"},
              Item{"TELEMETRY_LAST_TRACK_GUITAR_HIGHEST_STREAK_DIFFICULTY", -1},
              Item{"TELEMETRY_LAST_TRACK_GUITAR_NOTES_HIT"},
              Item{"TELEMETRY_LAST_TRACK_GUITAR_NOTES_MISSED"},
              Item{"TELEMETRY_LAST_TRACK_GUITAR_HIT_PERCENTAGE"},
              Item{"TELEMETRY_LAST_TRACK_GUITAR_HIGHEST_MULTIPLIER"},
              Item{"TELEMETRY_SETLIST_VOCAL_SCORE"},
              Item{"TELEMETRY_SETLIST_VOCAL_STARS"},
              Item{"TELEMETRY_SETLIST_VOCAL_HIGHEST_STREAK"},
              Item{"TELEMETRY_SETLIST_VOCAL_NOTES_HIT"},
              Item{"TELEMETRY_SETLIST_VOCAL_NOTES_MISSED"},
              Item{"TELEMETRY_SETLIST_VOCAL_HIT_PERCENTAGE"},
              Item{"TELEMETRY_SETLIST_LAST_VOCAL_SCORE"},
              Item{"TELEMETRY_SETLIST_LAST_VOCAL_STARS"},
              Item{"TELEMETRY_SETLIST_LAST_VOCAL_HIGHEST_STREAK"},
              Item{"TELEMETRY_SETLIST_LAST_VOCAL_NOTES_HIT"},
              Item{"TELEMETRY_SETLIST_LAST_VOCAL_NOTES_MISSED"},
              Item{"TELEMETRY_SETLIST_LAST_VOCAL_HIT_PERCENTAGE"}} {
    m_bSubscribed = Subscribe("EVENT_STATE_LEADOUT_ENTER", EventDelegate(this, &CSetlistStats::OnLeadOutEvent));
    Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CSetlistStats::OnSongBegin));
}

CSetlistStats::~CSetlistStats() {
    // The delegates hold a raw pointer to this object, so they have to be removed before it goes
    // away. They are rebuilt from the same object and methods that were subscribed.
    if (m_pListener) {
        m_pListener->Unsubscribe(EventDelegate(this, &CSetlistStats::OnBeginEvent),
                                 EventDelegate(this, &CSetlistStats::OnEndEvent));
        delete m_pListener;
    }
    Unsubscribe("EVENT_STATE_LEADOUT_ENTER", EventDelegate(this, &CSetlistStats::OnLeadOutEvent));
    Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CSetlistStats::OnSongBegin));
}

u32 CSetlistStats::User() const { return m_pPlayer ? m_pPlayer->GetUserID() : CPlayerServices::kNoUser; }

// A second Start changes the player but keeps the existing listener, so a different channelMode
// takes effect only after a Stop.
void CSetlistStats::Start(CPlayer* player, bool channelMode) {
    m_pPlayer = player;
    if (m_pListener) return;
    m_pListener = CSetlistSessionListener::Create(channelMode);
    m_pListener->Subscribe(EventDelegate(this, &CSetlistStats::OnBeginEvent),
                           EventDelegate(this, &CSetlistStats::OnEndEvent));
}

// Ends the session first, so that the figures are posted even when no end event arrived.
void CSetlistStats::Stop() {
    EndSession();
    if (!m_pListener) return;
    m_pListener->Unsubscribe(EventDelegate(this, &CSetlistStats::OnBeginEvent),
                             EventDelegate(this, &CSetlistStats::OnEndEvent));
    delete m_pListener;
    m_pListener = nullptr;
}

void CSetlistStats::BeginSession() {
    // The begin event may come again during a set list; the open session is then kept and its
    // totals run on.
    if (m_bSessionOpen) return;
    const u32 u = User();
    IScoreTelemetry* t = IScoreTelemetry::Get();
    if (t) t->OpenSession(u, kSession);
    for (u32 i = 0; i < kItems; ++i) m_items[i].Register(u, kSession, kDefaults[i]);
    m_bSessionOpen = true;
}

// Undoes BeginSession in reverse. The data is posted while the items are still registered, and the
// session is closed last because the items are unregistered under its name.
void CSetlistStats::EndSession() {
    if (!m_bSessionOpen) return;
    const u32 u = User();
    IScoreTelemetry* t = IScoreTelemetry::Get();
    if (t) t->PostSessionData(u, kSession, "", 1);
    for (Item& item : m_items) item.Unregister(u, kSession);
    if (t) t->CloseSession(u, kSession);
    m_bSessionOpen = false;
}

// Whole stars, rounded down: 14 stars over 4 songs give 3. The divisor is the number of recorded
// songs, including songs without an active guitar score.
u32 CSetlistStats::GetAverageGuitarStars() const {
    const u32 songs = ItemU(0);
    return songs ? ItemU(2) / songs : 0u;
}

u32 CSetlistStats::GetLastScore(u32 kind) const {
    if (kind == 2) return ItemU(23);
    if (kind == 1) return ItemU(9);
    return 0;
}

void CSetlistStats::OnSongBegin(u32, u32 kind, u32, uptr value) {
    // A payload of another kind gives null and is ignored. Only a stage song rearms recording, so
    // after any other song begin a finished track stays marked as recorded.
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    if (e && e->m_bStageSong) m_bTrackRecorded = false;
}

// Adds one song to the running totals and overwrites the last-song items. The parameters total and
// last place just score and stars; the other items use fixed indexes, so guitar must come with 1
// and 9, and vocals with 17 and 23.
void CSetlistStats::AddScoreState(const CGuitarScoreState& state, u32 total, u32 last, bool guitar) {
    // Guitar: totals 1..8, last track 9..16. Vocals: totals 17..22, last 23..28.
    const IGuitarStatsRecord& r = state.Record();
    // A long set list's totals stop at i32's top, which the items hold.
    auto add = [&](u32 i, i32 v) { m_items[i].Set(ScoreMath::Add(m_items[i].Get(), v)); };
    const i32 score = r.GetScore();
    const i32 stars = i32(r.GetStars());
    const i32 streak = i32(r.GetHighestStreak());
    const u32 hits = r.GetNotesHit(), misses = r.GetNotesMissed();
    add(total + 0, score);
    m_items[last + 0].Set(score);
    add(total + 1, stars);
    m_items[last + 1].Set(stars);
    if (guitar) {
        const i32 difficulty = state.GetBestStreakDifficulty();
        // The difficulty belongs to the best streak and moves along with it. The comparison is
        // strict, so an equal streak later on keeps the earlier difficulty.
        if (m_items[3].Get() < streak) {
            m_items[3].Set(streak);
            if (m_items[4].IsRegistered()) m_items[4].Set(difficulty);
        }
        m_items[11].Set(streak);
        if (m_items[12].IsRegistered()) m_items[12].Set(difficulty);
        const i32 m = i32(r.GetHighestMultiplier());
        if (m_items[8].Get() < m) m_items[8].Set(m);
        m_items[16].Set(m);
        add(5, i32(hits));
        m_items[13].Set(i32(hits));
        add(6, i32(misses));
        m_items[14].Set(i32(misses));
        // Computed from the totals updated just above, not averaged over songs. 90 hits and 10
        // misses followed by 10 and 10 give 100 of 120, which is 83, while the mean of 90 and 50
        // would be 70.
        m_items[7].Set(i32(ScoreHitPercentage(ItemU(5), ItemU(6))));
        m_items[15].Set(i32(ScoreHitPercentage(hits, misses)));
    } else {
        if (m_items[19].Get() < streak) m_items[19].Set(streak);
        m_items[25].Set(streak);
        add(20, i32(hits));
        m_items[26].Set(i32(hits));
        add(21, i32(misses));
        m_items[27].Set(i32(misses));
        m_items[22].Set(i32(ScoreHitPercentage(ItemU(20), ItemU(21))));
        m_items[28].Set(i32(ScoreHitPercentage(hits, misses)));
    }
}

void CSetlistStats::OnLeadOut() {
    // Recording happens once per song, whether it comes from the lead-out event or from
    // RecordTrack, until OnSongBegin clears the flag.
    if (!m_bSessionOpen || m_bTrackRecorded) return;
    m_bTrackRecorded = true;
    // The song counts even when the player has no usable guitar or vocal score.
    if (m_items[0].IsRegistered()) m_items[0].Set(m_items[0].Get() + 1);
    if (!m_pOwner) return;
    CGuitarTrackScoreState* g = m_pOwner->GetGuitarStatistics();
    if (g && g->IsActive() && g->IsAttached()) {
        AddScoreState(*g, 1, 9, true);
        g->UpdateTrackBests();
    }
    CVocalStatistics* v = m_pOwner->GetVocalStatistics();
    if (v && v->m_bActive && v->ScoreState().IsAttached()) AddScoreState(v->ScoreState(), 17, 23, false);
}

// ------------------------------------------------------------- per track

CTrackSessionStats::CTrackSessionStats(CPlayerStatistics* owner) : CSetlistStats(owner) {
    // The base constructor has already subscribed the lead-out event, which reaches this class's
    // OnLeadOut through the virtual call. Song begin therefore has two handlers here, OnSongBegin
    // and OnBeginTrack.
    m_bTrackSubscribed = Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CTrackSessionStats::OnBeginTrack));
    Subscribe("EVENT_SONG_END", EventDelegate(this, &CTrackSessionStats::OnEndTrack));
}

CTrackSessionStats::~CTrackSessionStats() {
    Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CTrackSessionStats::OnBeginTrack));
    Unsubscribe("EVENT_SONG_END", EventDelegate(this, &CTrackSessionStats::OnEndTrack));
    m_uCapacity = 0;
    m_uResultIndex = 0;
}

// Creates no set-list listener, so no event opens the set-list session for this class; its track
// session follows song begin and end instead.
void CTrackSessionStats::Start(CPlayer* player, bool) { m_pPlayer = player; }

void CTrackSessionStats::BeginTrack() {
    if (m_bTrackOpen) return;
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->OpenSession(User(), kTrackSession);
    m_bTrackOpen = true;
}

void CTrackSessionStats::EndTrack() {
    if (!m_bTrackOpen) return;
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->CloseSession(User(), kTrackSession);
    m_bTrackOpen = false;
    // Moves to the next row even if the song left no result. A first song without guitar leaves
    // row 0 unrecorded and the second song fills row 1, so lead-out has to come before song end to
    // hit the right row.
    ++m_uResultIndex;
}

// Writes the current song's row; a repeated lead-out before the song ends overwrites the same row.
void CTrackSessionStats::OnLeadOut() {
    CGuitarTrackScoreState* g = m_pOwner ? m_pOwner->GetGuitarStatistics() : nullptr;
    // A sixth song has no row left: the table keeps the first five.
    if (g && g->IsActive() && g->IsAttached() && m_uResultIndex < m_uCapacity) {
        g->UpdateTrackBests();
        const IGuitarStatsRecord& r = g->Record();
        SResult& out = m_aResults[m_uResultIndex];
        out.recorded = 1;
        out.hitPercentage = ScoreHitPercentage(r.GetNotesHit(), r.GetNotesMissed());
        out.highestStreak = r.GetHighestStreak();
        out.score = u32(r.GetScore());
        out.stars = r.GetStars();
        out.crowdRating = r.GetCrowdRating();
        out.positivePercentage = r.GetPositivePercentage();
    }
    // Set even when no row was written, and it is what IsOpen answers for this class.
    m_bResultsReady = true;
}

u32 CTrackSessionStats::RecordedCount() const {
    u32 n = 0;
    for (const SResult& r : m_aResults) n += r.recorded ? 1u : 0u;
    return n;
}

// Averages the stored whole percentages over recorded rows, rounding down again: 91 and 80 give
// 171 / 2 = 85.
u32 CTrackSessionStats::GetGuitarHitPercentage() const {
    const u32 n = RecordedCount();
    u32 sum = 0;
    for (const SResult& r : m_aResults)
        if (r.recorded) sum += r.hitPercentage;
    return n ? sum / n : 0u;
}

u32 CTrackSessionStats::GetAverageGuitarStars() const {
    const u32 n = RecordedCount();
    u32 sum = 0;
    for (const SResult& r : m_aResults)
        if (r.recorded) sum += r.stars;
    return n ? sum / n : 0u;
}

// Turns the average into a level by counting thresholds reached in a row, less one. Reaching three
// of them gives 2 and all six give 5; reaching none or just the first gives 0. The count stops at
// the first threshold missed, so they must be in ascending order.
u32 CTrackSessionStats::GetSetlistCrowdRating() const {
    const u32 n = RecordedCount();
    f32 sum = 0.0f;
    for (const SResult& r : m_aResults)
        if (r.recorded) sum += r.positivePercentage;
    const f32 a = n ? sum / f32(n) : 0.0f;
    const CScoreConfig& c = *ScoreConfig::Create();
    const u32 thresholds[6] = {c.None, c.TwoThumbsDown, c.OneThumbDown, c.OneThumbUp, c.TwoThumbsUp, c.RockHand};
    u32 reached = 0;
    while (reached < 6 && a >= f32(thresholds[reached])) ++reached;
    return reached ? reached - 1 : 0u;
}
