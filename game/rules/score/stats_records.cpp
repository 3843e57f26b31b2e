/*
 * The session life of the telemetry records, and the few plain-record methods too long for the
 * header. Begin looks up the player's user id, opens the session and registers each item with a
 * start value; End unregisters the items under that same stored id. In between, Reset puts values
 * back without touching the registration. Both telemetry records use one session name, so for the
 * same player their items are registered under the same user and session.
 */
#include "game/rules/score/stats_records.h"

#include "game/session/players.h"

namespace {
// Gives 0xFFFFFFFF when the player is null or carries no user id data, so Begin still has an id to
// register under.
u32 UserOf(const CPlayer* player) {
    const CPlayerDataUserID* id = player ? player->Find<CPlayerDataUserID>() : nullptr;
    return id ? id->m_uCurrentUser : 0xFFFFFFFFu;
}
constexpr const char* kSession = CGuitarStatsTelemetryRecord::kSession;
}  // namespace

void CGuitarStatsRecord::Reset(CPlayer*) {
    // Unlike a new record, a reset record reads an average multiplier of 0.
    *this = CGuitarStatsRecord();
    // Begin and End come through here too, so the 1.0 of a new record lasts only until its first
    // Begin.
    m_fAverageMultiplier = 0.0f;
}

// Every count other than 2, 3 and 4 reads the bar chord misses: 5 does, and so do 0 and 1.
u32 CNoteTypeStatsRecord::GetChordMisses(u32 gems) const {
    switch (gems) {
        case 2: return m_uTwoMiss;
        case 3: return m_uThreeMiss;
        case 4: return m_uFourMiss;
        default: return m_uBarMiss;
    }
}

// ------------------------------------------------------------ main telemetry

CGuitarStatsTelemetryRecord::CGuitarStatsTelemetryRecord() = default;
CGuitarStatsTelemetryRecord::~CGuitarStatsTelemetryRecord() = default;

// Visits the eight u32 items, which all start at 0. A new u32 counter must be listed here, or
// Begin, End and Reset pass it by; items of other value types are handled by name.
template <class F>
void CGuitarStatsTelemetryRecord::ForEachCounter(F&& f) {
    f(m_perfectHits);
    f(m_notesHit);
    f(m_notesMissed);
    f(m_highestMultiplier);
    f(m_crowdRating);
    f(m_stars);
    f(m_streak);
    f(m_highestStreak);
}

void CGuitarStatsTelemetryRecord::Begin(CPlayer* player) {
    m_uUser = UserOf(player);
    IScoreTelemetry* t = IScoreTelemetry::Get();
    if (t) t->OpenSession(m_uUser, kSession);
    ForEachCounter([&](TScoreTelemetryItem<u32>& item) { item.Register(m_uUser, kSession, 0); });
    m_score.Register(m_uUser, kSession, 0);
    m_baseScore.Register(m_uUser, kSession, 0);
    m_positivePercentage.Register(m_uUser, kSession, 0.0f);
    // Starts at the current time rather than 0.
    m_timestamp.Register(m_uUser, kSession, ScoreTelemetryNowMs());
    m_averageStreak.Register(m_uUser, kSession, 0.0f);
    m_averageMultiplier.Register(m_uUser, kSession, 1.0f);
    if (t) t->PostSessionData(m_uUser, kSession, "", 0);
    // Set last, so the score setters drop values until every item is registered.
    m_bSessionOpen = true;
}

void CGuitarStatsTelemetryRecord::End(CPlayer*) {
    // Cleared first, so score writes stop before their items are unregistered.
    m_bSessionOpen = false;
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->PostSessionData(m_uUser, kSession, "", 1);
    ForEachCounter([&](TScoreTelemetryItem<u32>& item) { item.Unregister(m_uUser, kSession); });
    m_score.Unregister(m_uUser, kSession);
    m_baseScore.Unregister(m_uUser, kSession);
    m_positivePercentage.Unregister(m_uUser, kSession);
    m_timestamp.Unregister(m_uUser, kSession);
    m_averageStreak.Unregister(m_uUser, kSession);
    m_averageMultiplier.Unregister(m_uUser, kSession);
}

void CGuitarStatsTelemetryRecord::Reset(CPlayer*) {
    if (!m_bSessionOpen) return;
    // Score, base score and timestamp stay: the owner clears the scores.
    ForEachCounter([](TScoreTelemetryItem<u32>& item) { item.Set(0); });
    // The percentage and average streak return to the values Begin registers, as does the
    // multiplier, which reads 1.0 here but 0 in a reset plain record.
    m_positivePercentage.Set(0.0f);
    m_averageStreak.Set(0.0f);
    m_averageMultiplier.Set(1.0f);
}

void CGuitarStatsTelemetryRecord::ResetStreak(CPlayer*) {
    if (m_bSessionOpen) m_streak.Set(0);
}

// ------------------------------------------------------- note-type telemetry

CNoteTypeStatsTelemetryRecord::CNoteTypeStatsTelemetryRecord() = default;
CNoteTypeStatsTelemetryRecord::~CNoteTypeStatsTelemetryRecord() = default;

// Opens the session and registers items, but posts no session data; only the main record does
// that.
void CNoteTypeStatsTelemetryRecord::Begin(CPlayer* player) {
    m_uUser = UserOf(player);
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->OpenSession(m_uUser, kSession);
    for (Item& item : m_counters) item.Register(m_uUser, kSession, 0);
    m_crowdPositive.Register(m_uUser, kSession, 0.0f);
    m_crowdNegative.Register(m_uUser, kSession, 0.0f);
    m_bSessionOpen = true;
}

void CNoteTypeStatsTelemetryRecord::End(CPlayer*) {
    m_bSessionOpen = false;
    for (Item& item : m_counters) item.Unregister(m_uUser, kSession);
    m_crowdPositive.Unregister(m_uUser, kSession);
    m_crowdNegative.Unregister(m_uUser, kSession);
}

void CNoteTypeStatsTelemetryRecord::Reset(CPlayer*) {
    if (!m_bSessionOpen) return;
    for (Item& item : m_counters)
        if (item.IsRegistered()) item.Set(0);
    if (m_crowdPositive.IsRegistered()) m_crowdPositive.Set(0.0f);
    // Both shares go to 0 here, so they add up to 100 only after the next
    // SetCrowdPositivePercentage.
    if (m_crowdNegative.IsRegistered()) m_crowdNegative.Set(0.0f);
}

// Keeps the two shares complementary: 70 stores 70 as positive and 30 as negative. The value is
// not clamped, so p has to be a percentage from 0 to 100.
void CNoteTypeStatsTelemetryRecord::SetCrowdPositivePercentage(f32 p) {
    if (m_crowdPositive.IsRegistered()) m_crowdPositive.Set(p);
    if (m_crowdNegative.IsRegistered()) m_crowdNegative.Set(100.0f - p);
}

u32 CNoteTypeStatsTelemetryRecord::GetChordMisses(u32 gems) const {
    // The indices are the miss slots of m_counters; each follows the hit slot of the same chord
    // size.
    switch (gems) {
        case 2: return m_counters[6].Get();
        case 3: return m_counters[8].Get();
        case 4: return m_counters[10].Get();
        default: return m_counters[12].Get();
    }
}
