/*
 * Keeps a user's award counters in telemetry items described by one table, and times play with two
 * stopwatches. The constructor makes the items, RegisterValues puts them in the user's session
 * with first values, and Activate then lines up the state that depends on stored values. Updates
 * go through Get, Set, Add and the list helpers, which do nothing when an item was never made.
 * Deactivate posts the session before it takes the items out. The set-song flags, condition mask
 * and last-seen values are plain members and are not stored with the items.
 */
#include "progression/awards/award_statistics.h"

#include "core/event/event_manager.h"
#include "online/time_provider.h"

#include <cstring>

namespace AwardStat {
namespace {
// Indexed directly by EItem, so a row must sit at the same position as its enumerator. A row left
// out would leave a null name at the end, which Find would pass to strcmp. The lengths 11 and 13
// are also tested in RegisterValues, so changing one here means changing it there.
constexpr SItemInfo kItems[kCount] = {
    {"TELEMETRY_LAST_TIME_PLAYED", EKind::U64, 0},
    {"TELEMETRY_NUM_CONSECUTIVE_DAYS_PLAYED", EKind::U32, 0},
    {"TELEMETRY_LAST_TIME_PLAYED_QBTV", EKind::U64, 0},
    {"TELEMETRY_NUM_CONSECUTIVE_DAYS_PLAYED_QBTV", EKind::U32, 0},
    {"TELEMETRY_NUM_QBTV_SONGS_COMPLETED", EKind::U32, 0},
    {"TELEMETRY_TOTAL_TIMES_QBTV_SONG_5_STARRED", EKind::U32, 0},
    {"TELEMETRY_NUM_SONGS_OVER_90_PERCENT", EKind::U32, 0},
    {"TELEMETRY_NUM_SONGS_OVER_200_STREAK", EKind::U32, 0},
    {"TELEMETRY_100_PERCENT_SONGS_QBTV_MOST_PLAYED", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_NUM_TRACKS_QUICKPLAYED", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QUICKPLAY_ACCUMULATED_SCORE", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QUICKPLAY_NUM_SONGS_SANG", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_NUM_SONGS_SUNG", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_LIVE_NUM_SONGS_FIVE_STARRED", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_LIVE_NUM_SONGS_100_PERCENT_EXPERT", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QUICKPLAY_NUM_SONGS_100_PERCENT_REGULAR", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_TUTORIAL_COMPLETE", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_ONE_ACT_IS_COMPLETE", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBLIVE_SWITCHED_NEGI_TO_POSI_LAST_10S", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBLIVE_ARRAY_BANDS_PLAYED_WITH", EKind::Array, 11},
    {"TELEMETRY_ACHIEVEMENTS_QBLIVE_ARRAY_BAND_VIDEOS_WATCHED", EKind::Array, 13},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_NUM_SONGS_FIVE_STARRED", EKind::U32, 0},
    {"TELEMETRY_CREDIT_WATCH_COUNT", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_TOTAL_PLAYTOKEN_USES", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_TOTAL_SILVER_SONGS", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_TOTAL_STARS", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_EXPERT_STARS", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_LASTSONG_STARS", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_FREE_LASTSONG_STARS", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_CONSECUTIVE_STARS_RUN", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_TOTAL_SCORE", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_LASTSONG_SCORE", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_CURRENT_SCORE", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_LASTSONG_STREAK", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_VANTA_POWER_ACTIVATIONS", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_UNIQUE_VANTA_POWER_ACTIVATIONS", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBTV_VANTA_POWER_ACTIVATION_IDS", EKind::Array, 5},
    {"TELEMETRY_ACHIEVEMENTS_QBLIVE_NUM_SETS_AWESOME_REG_OR_ABOVE", EKind::U32, 0},
    {"TELEMETRY_ACHIEVEMENTS_QBLIVE_NUM_SETS_AWESOME_ANY", EKind::U32, 0},
    {"TELEMETRY_TOP_N_FINISHES_QBTV_FREE", EKind::Array, 5},
    {"TELEMETRY_CONSECUTIVE_TOP_N_ON_DEMAND_FINISHES_QBTV", EKind::Array, 5},
    {"TELEMETRY_QBTV_STRUM_COUNT", EKind::U32, 0},
    {"TELEMETRY_QBTV_ONDEMAND_STARS_LEFTY", EKind::U32, 0},
    {"TELEMETRY_QBTV_MAX_GUITAR_MODIFIER_LEVEL", EKind::U32, 0},
    {"TELEMETRY_QBTV_TWO_PLAYER_STAR_MATCH", EKind::U32, 0},
    {"TELEMETRY_QBTV_HIGHWAYS_EQUIPPED", EKind::Array, 5},
    {"TELEMETRY_QBTV_HIGHWAYS_EQUIPPED_COUNT", EKind::U32, 0},
    {"TELEMETRY_QBTV_PLAYER_CARDS_ACQUIRED", EKind::Array, 5},
    {"TELEMETRY_QBTV_PLAYER_CARDS_ACQUIRED_COUNT", EKind::U32, 0},
    {"TELEMETRY_TIME_PLAYED_IN_CHANNEL", EKind::U32, 0},
    {"TELEMETRY_TOTAL_TIME_PLAYED_QBTV", EKind::U32, 0},
};

constexpr u64 kDayMs = 86400000ull;
// Matches the length 5 of the three lists AddDistinct fills; the table and this limit have to
// change together.
constexpr u32 kMaxDistinct = 5;
// In seconds: the most a stored play time may grow in one publication.
constexpr f32 kLargestStep = 10.0f;

// Whole days since the epoch. Exact: a 32-bit float of today's milliseconds
// is only good to about two minutes, which moves midnight.
u64 Day(u64 ms) { return ms / kDayMs; }

}  // namespace

// An item out of range, including the kCount that Find returns for an unknown name, yields the
// first row rather than a read past the table. Callers must therefore test for kCount themselves.
const SItemInfo& Info(EItem item) { return kItems[item < kCount ? u32(item) : 0u]; }

EItem Find(const char* name) {
    if (!name) return kCount;
    for (u32 i = 0; i < kCount; ++i)
        if (std::strcmp(kItems[i].name, name) == 0) return EItem(i);
    return kCount;
}
}  // namespace AwardStat

using namespace AwardStat;

// A tick source reporting a rate of 0 is treated as 1 tick per second, so Fold never divides by
// zero.
CPlayTimer::CPlayTimer(ITickSource& ticks)
    : m_rTicks(ticks), m_dTicksPerSecond(f64(ticks.GetTicksPerSecond() ? ticks.GetTicksPerSecond() : 1)) {}

void CPlayTimer::Start() {
    // Starting a running timer again must not move m_uStart, or the stretch not yet folded in
    // would be lost.
    if (!m_bStopped) return;
    m_bStopped = false;
    m_uStart = m_rTicks.GetTicks();
}

void CPlayTimer::Stop() {
    if (m_bStopped) return;
    // Must come before the flag is set, since Fold ignores a stopped timer and the last stretch
    // would be dropped.
    Fold();
    m_bStopped = true;
}

void CPlayTimer::Restart() {
    m_uStart = m_rTicks.GetTicks();
    m_dSeconds = 0.0;
}

void CPlayTimer::Fold() {
    if (m_bStopped) return;
    const u64 now = m_rTicks.GetTicks();
    m_dSeconds += f64(now - m_uStart) / m_dTicksPerSecond;
    // Moving the start to now keeps the same ticks from being counted twice. At 1000 ticks per
    // second, a start of 2000 and a now of 3500 add 1.5 seconds, and another Fold at 3500 adds 0.
    m_uStart = now;
}

CAwardStatistics::CAwardStatistics(ITickSource* ticks)
    : m_channelTimer(ticks ? *ticks : SystemTickSource()), m_totalTimer(ticks ? *ticks : SystemTickSource()) {
    // Items are made only here. If telemetry is absent at construction, the pointers stay null for
    // the object's whole life, and reads give 0 while writes return false.
    if (IAwardTelemetry* t = IAwardTelemetry::Get()) {
        for (u32 i = 0; i < kCount; ++i) {
            const SItemInfo& info = Info(EItem(i));
            switch (info.kind) {
                case EKind::U32:
                    // The current score and the star matches are telemetry only:
                    // save storage keeps neither.
                    m_apScalars[i].reset(i == kQbtvCurrentScore || i == kQbtvTwoPlayerStarMatch
                                             ? t->MakeTelemetryOnlyScalar(EAwardValueType::UInt32)
                                             : t->MakeScalar(EAwardValueType::UInt32));
                    break;
                case EKind::U64: m_apScalars[i].reset(t->MakeScalar(EAwardValueType::UInt64)); break;
                case EKind::Array: m_apArrays[i].reset(t->MakeArray(EAwardValueType::UInt32, info.length)); break;
            }
        }
    }
    EventManager& events = EventManager::Instance();
    // The result is remembered so that the destructor unsubscribes only what was really
    // subscribed.
    if (events.IsInitialised())
        m_bSubscribed =
            events.Subscribe("EVENT_SETLIST_STARTED", EventDelegate(this, &CAwardStatistics::OnSetlistStarted));
}

CAwardStatistics::~CAwardStatistics() {
    if (m_bSubscribed)
        EventManager::Instance().Unsubscribe("EVENT_SETLIST_STARTED",
                                             EventDelegate(this, &CAwardStatistics::OnSetlistStarted));
    // In reverse order; each leaves the directory as it goes.
    for (u32 i = kCount; i-- > 0;) {
        if (m_apArrays[i]) m_apArrays[i]->Unregister();
        m_apArrays[i].reset();
        if (m_apScalars[i]) m_apScalars[i]->Unregister();
        m_apScalars[i].reset();
    }
}

// On failure ms is left untouched, so callers set it beforehand. A negative time becomes 0 instead
// of wrapping to a huge unsigned value.
bool CAwardStatistics::Now(u64& ms) {
    Clock* clock = Clock::Get();
    CTimeValue now;
    if (!clock || !clock->GetTime(now)) return false;
    ms = now.GetMs() > 0 ? u64(now.GetMs()) : 0;
    return true;
}

IAwardScalarItem* CAwardStatistics::Scalar(EItem item) const { return item < kCount ? m_apScalars[item].get() : nullptr; }
IAwardArrayItem* CAwardStatistics::Array(EItem item) const { return item < kCount ? m_apArrays[item].get() : nullptr; }

void CAwardStatistics::RegisterValues(u32 user) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    if (!t || user == kNoUser) return;
    m_uUser = user;
    void* context = t->CreateContext(user, kSession, "");
    // The id is copied into a local string because the context is released at the end, while the
    // name is used for every item in the loop.
    const CFixedString<128> group(context ? t->GetContextId(context) : "");
    u64 now = 0;
    Now(now);
    for (u32 i = 0; i < kCount; ++i) {
        const SItemInfo& info = Info(EItem(i));
        if (IAwardScalarItem* s = Scalar(EItem(i))) {
            // Registration comes before the first value, because an unregistered item refuses Set.
            s->Register(info.name, group.c_str());
            if (i == kLastTimePlayed)
                s->Set(SAwardValue::Of(now));
            else if (i == kNumConsecutiveDaysPlayed)
                s->Set(SAwardValue::Of(1u));
            else if (info.kind == EKind::U64)
                s->Set(SAwardValue::Of(u64(0)));
            else
                s->Set(SAwardValue::Of(0u));
        } else if (IAwardArrayItem* a = Array(EItem(i))) {
            a->Register(info.name, group.c_str());
            a->Resize(info.length);
            // Only the arrays of 11 and 13 elements are filled with zeros here. The five-element
            // ones are just sized, and Activate later cuts three of them to the number of ids they
            // hold.
            if (info.length == 11 || info.length == 13)
                for (u32 e = 0; e < info.length; ++e) a->SetAt(e, SAwardValue::Of(0u));
        }
    }
    std::memset(m_abSetSongs, 0, sizeof(m_abSetSongs));
    m_uSetSongCount = kSetSongs;
    m_uSongStartActivations = 0;
    m_bHandednessChanged = false;
    m_uConditionMask = 0;
    m_uLastInSongValue = 0;
    m_uLastEvaluatedValue = 0;
    if (context) t->ReleaseContext(context);
}

void CAwardStatistics::Activate() {
    // Replaces the 0 from RegisterValues with the activation total the item holds now, so earlier
    // activations are already part of the song-start count.
    m_uSongStartActivations = u32(Get(kQbtvVantaPowerActivations));
    // Pairs each list with the item that stores its length. RegisterValues sized the lists to
    // five, which AddDistinct takes as full, so without this cut no new id would be recorded. With
    // a count of 2 the list is resized to 2 and the next new id goes to index 2.
    const EItem lists[][2] = {{kQbtvVantaPowerActivationIds, kQbtvUniqueVantaPowerActivations},
                              {kQbtvHighwaysEquipped, kQbtvHighwaysEquippedCount},
                              {kQbtvPlayerCardsAcquired, kQbtvPlayerCardsAcquiredCount}};
    for (const auto& l : lists)
        if (IAwardArrayItem* a = Array(l[0])) {
            // A stored count past the list's capacity is outside input.
            const u64 n = Get(l[1]);
            a->Resize(u32(n < a->Capacity() ? n : a->Capacity()));
        }
    // The stored total is taken at the first publication: the session's
    // stored values are put back when the telemetry system takes the
    // request, which may be after this call.
    m_bTotalPending = true;
    m_bActive = true;
}

void CAwardStatistics::Deactivate() {
    // A second call, or one without Activate before it, only clears the set-song count.
    if (m_bActive) {
        IAwardTelemetry* t = IAwardTelemetry::Get();
        void* context = t && m_uUser != kNoUser ? t->CreateContext(m_uUser, kSession, "") : nullptr;
        // Posted while the items are still registered, so their values are part of the session
        // being handed over. The context obtained above is released only after the last item has
        // left.
        if (t && m_uUser != kNoUser) t->PostSessionData(1, m_uUser, kSession, "");
        for (u32 i = 0; i < kCount; ++i) {
            if (IAwardScalarItem* s = Scalar(EItem(i))) s->Unregister();
            if (IAwardArrayItem* a = Array(EItem(i))) a->Unregister();
        }
        m_bActive = false;
        if (context) t->ReleaseContext(context);
    }
    m_uSetSongCount = 0;
}

void CAwardStatistics::UpdateDayRun() {
    u64 now = 0;
    if (!Now(now)) return;
    const u64 today = Day(now), last = Day(Get(kLastTimePlayed));
    // The smaller day is taken from the larger because both are unsigned, and a stored day later
    // than today would otherwise wrap.
    const u64 d = today > last ? today - last : last - today;
    if (d < 1) return;
    Set(kLastTimePlayed, now);
    Set(kNumConsecutiveDaysPlayed, d == 1 ? Get(kNumConsecutiveDaysPlayed) + 1 : 0);
}

// Moves the channel-mode run on at most once per calendar day. With a stored day of 100 and a run
// of 3, day 101 gives 4 and day 103 starts again at 1. The same day, or a clock set back, changes
// nothing. A stored time of 0 counts as a long gap, so the first day gives 1.
bool CAwardStatistics::UpdateQbtvDay() {
    u64 now = 0;
    if (!Now(now)) return false;
    const u64 today = Day(now), last = Day(Get(kLastTimePlayedQbtv));
    if (today <= last) return false;
    Set(kLastTimePlayedQbtv, now);
    Set(kNumConsecutiveDaysPlayedQbtv, today - last == 1 ? Get(kNumConsecutiveDaysPlayedQbtv) + 1 : 1);
    return true;
}

void CAwardStatistics::ResetQbtvDayRunAfterGap() {
    u64 now = 0;
    if (!Now(now)) return;
    const u64 today = Day(now), last = Day(Get(kLastTimePlayedQbtv));
    // A last day of yesterday is no gap yet, since playing today can still extend the run. The
    // stored time is left alone, so UpdateQbtvDay still sees the gap and restarts the run at 1.
    if (today > last && today - last >= 2) Set(kNumConsecutiveDaysPlayedQbtv, 0);
}

void CAwardStatistics::AddDistinct(EItem list, EItem count, u32 id) {
    IAwardArrayItem* a = Array(list);
    if (!a) return;
    const u32 n = a->Count();
    if (n >= kMaxDistinct) {
        // Further ids are not recorded; the readers still look again.
        a->Resize(n);
        return;
    }
    bool held = false;
    for (u32 i = 0; i < n && !held; ++i) held = a->GetAt(i).AsU32() == id;
    // Writing at index n, just past the last id, is how the list grows.
    if (!held) a->SetAt(n, SAwardValue::Of(id));
    // The count is copied from the list rather than incremented, which keeps the two in step when
    // the id was already held.
    Set(count, a->Count());
}

void CAwardStatistics::AddEquippedHighway(u32 id) { AddDistinct(kQbtvHighwaysEquipped, kQbtvHighwaysEquippedCount, id); }

void CAwardStatistics::AddAcquiredPlayerCard(u32 id) {
    AddDistinct(kQbtvPlayerCardsAcquired, kQbtvPlayerCardsAcquiredCount, id);
}

// The total rises with each activation, the unique count only with an id not yet in the list.
void CAwardStatistics::AddVantaPowerActivation(u32 id) {
    Add(kQbtvVantaPowerActivations, 1);
    AddDistinct(kQbtvVantaPowerActivationIds, kQbtvUniqueVantaPowerActivations, id);
}

void CAwardStatistics::MarkConditionOfFour(u32 index) {
    // Uses bits 0 to 3, so index 2 sets 4. A larger index is ignored, as it would spill into the
    // bits of the other conditions.
    if (index < 4) m_uConditionMask |= 1u << index;
}

void CAwardStatistics::MarkConditionOfTwo(u32 index) {
    // Uses bits 4 and 5, the values 16 and 32.
    if (index < 2) m_uConditionMask |= 16u << index;
}

// Bit 6 completes the mask: 15 + 48 + 64 = 127, which is kFullConditionMask.
void CAwardStatistics::MarkSingleCondition() { m_uConditionMask |= 64u; }

// Stores the timer's whole seconds when they have passed the stored value by no more than
// kLargestStep. A timer behind the stored value publishes nothing until it catches up.
bool CAwardStatistics::PublishTimer(CPlayTimer& timer, EItem item) {
    timer.Fold();
    const f64 seconds = timer.GetSeconds();
    // Clamped first, because converting a floating-point value outside the range of u32 is
    // undefined.
    const u32 secs = seconds <= 0.0 ? 0u : seconds >= 4294967295.0 ? 0xFFFFFFFFu : u32(seconds);
    const u32 value = u32(Get(item));
    if (secs <= value) return false;
    if (f32(secs) > f32(value) + kLargestStep) {
        // Time that arrives at once (a suspended app, a stall) is dropped.
        const f64 jump = f64(secs - value);
        // Takes the whole jump off the timer but keeps its fraction. With 100 stored and 130.5 on
        // the timer, the jump is 30 and the timer goes back to 100.5, so later play counts on from
        // there. A step of exactly 10 is still stored.
        timer.SetSeconds(seconds > jump ? seconds - jump : 0.0);
        return false;
    }
    Set(item, secs);
    return true;
}

bool CAwardStatistics::PublishTotalQbtvTime() {
    if (m_bTotalPending && m_bActive) {
        // Added once per Activate. With 5000 stored and 3.2 seconds run, the timer becomes 5003.2
        // and 5003 is published; without it, 3 would stay below 5000 and nothing would be stored.
        m_totalTimer.SetSeconds(m_totalTimer.GetSeconds() + f64(Get(kTotalTimePlayedQbtv)));
        m_bTotalPending = false;
    }
    return PublishTimer(m_totalTimer, kTotalTimePlayedQbtv);
}
bool CAwardStatistics::PublishTimeInChannel() { return PublishTimer(m_channelTimer, kTimePlayedInChannel); }

bool CAwardStatistics::SetCurrentScore(u32 score) {
    if (Get(kQbtvCurrentScore) == score) return false;
    Set(kQbtvCurrentScore, score);
    return true;
}

bool CAwardStatistics::SetLastInSongValue(u32 value) {
    // RegisterValues resets the remembered value to 0, so a first value of 0 reports no change.
    const bool changed = value != m_uLastInSongValue;
    m_uLastInSongValue = value;
    return changed;
}

void CAwardStatistics::OnSetlistStarted(u32, u32, u32, uptr) {
    std::memset(m_abSetSongs, 0, sizeof(m_abSetSongs));
    m_uSetSongCount = kSetSongs;
}

void CAwardStatistics::SetSetSongFlag(u32 position) {
    if (position < kSetSongs) m_abSetSongs[position] = 1;
}

// Flags are 0 or 1, so the sum is the number of distinct positions marked: marking 0, 2 and 2
// again gives 2.
u32 CAwardStatistics::GetSetSongFlagSum() const {
    u32 sum = 0;
    for (u32 i = 0; i < kSetSongs; ++i) sum += m_abSetSongs[i];
    return sum;
}

u64 CAwardStatistics::Get(EItem item) const {
    const IAwardScalarItem* s = Scalar(item);
    if (!s) return 0;
    const SAwardValue v = s->Get();
    // The value's own type tag decides which member is read; 32-bit values are widened.
    return v.eType == EAwardValueType::UInt64 ? v.v.ul : u64(v.AsU32());
}

bool CAwardStatistics::Set(EItem item, u64 value) {
    IAwardScalarItem* s = Scalar(item);
    if (!s) return false;
    // The value is tagged with the item's own type. For a 32-bit item only the low 32 bits
    // survive, so 4294967296 would be stored as 0.
    return s->Set(s->GetType() == EAwardValueType::UInt64 ? SAwardValue::Of(value) : SAwardValue::Of(u32(value)));
}

bool CAwardStatistics::Add(EItem item, u64 value) {
    IAwardScalarItem* s = Scalar(item);
    if (!s) return false;
    return s->Add(s->GetType() == EAwardValueType::UInt64 ? SAwardValue::Of(value) : SAwardValue::Of(u32(value)));
}

bool CAwardStatistics::IsRegistered(EItem item) const {
    // The constructor makes either a scalar or an array for an item, never both, so the order of
    // these checks does not matter.
    if (const IAwardScalarItem* s = Scalar(item)) return s->IsRegistered();
    if (const IAwardArrayItem* a = Array(item)) return a->IsRegistered();
    return false;
}

u32 CAwardStatistics::GetAt(EItem item, u32 index) const {
    const IAwardArrayItem* a = Array(item);
    return a ? a->GetAt(index).AsU32() : 0;
}

// Writes the element only. The separate count item of a distinct list is not updated here;
// AddDistinct does both.
bool CAwardStatistics::SetAt(EItem item, u32 index, u32 value) {
    IAwardArrayItem* a = Array(item);
    return a && a->SetAt(index, SAwardValue::Of(value));
}

u32 CAwardStatistics::GetCount(EItem item) const {
    const IAwardArrayItem* a = Array(item);
    return a ? a->Count() : 0;
}
