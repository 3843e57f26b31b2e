/*
 * Measures how late the player strikes the chords and moves the hit-window offset step by step
 * towards the average. A calibration request resets the measures, opens the telemetry session and
 * sets the component running; from then on Update takes a sample when a frame offers one, averages
 * the recent ones and adjusts the offset, until enough strums are counted. Samples are taken only
 * while the session is active, the component is running and a stage song has begun. Song,
 * difficulty and channel events drop chord positions that no longer apply. The offsets live in the
 * game time calibration when there is one, with the members as fallback.
 */
#include "game/rules/live_calibration.h"

#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/services/game_data.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/util/event_table.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// The play-and-flow unit registers the gameponent (game/types/play_flow_unit.cpp).

namespace {

std::atomic<CalibrationEventLogFn> g_eventLog{nullptr};

const SEventHandler<CGameponentLiveCalibration> kEvents[] = {
    {"EVENT_SONG_BEGIN", &CGameponentLiveCalibration::OnSongBegin},
    {"EVENT_SONG_END", &CGameponentLiveCalibration::OnSongEnd},
    {"EVENT_QUIT_SONG", &CGameponentLiveCalibration::OnQuitSong},
    {"EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED", &CGameponentLiveCalibration::OnCalibrationRequested},
    {"EVENT_GAMEPLAY_LIVE_CALIBRATION_RESET", &CGameponentLiveCalibration::OnCalibrationReset},
    {"EVENT_PLAYER_CHANGED_DIFFICULTY", &CGameponentLiveCalibration::OnDifficultyChanged},
    {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", &CGameponentLiveCalibration::OnChannelChangeRequested},
    {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", &CGameponentLiveCalibration::OnChannelChangeCompleted},
};

// These values apply when no game configuration is loaded.
struct SLiveCalibrationConfig {
    u32 endStrums = 48, bufferSize = 24, minValues = 4;
    f32 minDelta = 16.7f, percentage = 25.0f;
};

// Read afresh at each use instead of being kept, so a changed configuration takes effect during a
// session.
SLiveCalibrationConfig ReadConfig() {
    SLiveCalibrationConfig c;
    if (const CGameConfig* g = GameConfig::Get()) {
        c.endStrums = g->NumStrumsToEndLiveCalibration;
        c.bufferSize = g->BufferSize;
        c.minValues = g->MinValuesBeforeAdjusting;
        c.minDelta = g->MinDeltaToAdjust;
        c.percentage = g->PercentageDeltaToAdjust;
    }
    return c;
}

// Lane lists as multisets: the same values in any order.
bool SameLanes(const i32 (&a)[CGuitaristData::kLanes], const i32 (&b)[CGuitaristData::kLanes]) {
    // Sorting works in place, so it is done on copies and the callers' lists keep their order.
    // Lanes 0, 2 and lanes 2, 0, each padded with -1, compare equal.
    i32 x[CGuitaristData::kLanes], y[CGuitaristData::kLanes];
    std::copy(std::begin(a), std::end(a), x);
    std::copy(std::begin(b), std::end(b), y);
    std::sort(x, x + CGuitaristData::kLanes);
    std::sort(y, y + CGuitaristData::kLanes);
    return std::equal(x, x + CGuitaristData::kLanes, y);
}

}  // namespace

void CGameponentLiveCalibration::SetEventLogSink(CalibrationEventLogFn sink) { g_eventLog.store(sink); }

// Posts the record by name without looking at the session or refreshing the telemetry. False means
// that no sink is installed.
bool CGameponentLiveCalibration::PostCalibrationInfo() {
    CalibrationEventLogFn sink = g_eventLog.load();
    if (!sink) return false;
    sink(kRecord);
    return true;
}

CGameponentLiveCalibration* CGameponentLiveCalibration::FindCurrent() {
    CGameponentSet* set = CGameponentSet::GetCurrent();
    // The cast relies on the lookup by type information returning an object of this class or null.
    return set ? static_cast<CGameponentLiveCalibration*>(set->FindByType(s_TypeInfo)) : nullptr;
}

CGameponentLiveCalibration::CGameponentLiveCalibration(bool openingSet) : m_bOpeningSet(openingSet) {
    // The lane lists are filled before the handlers are subscribed, so an event that arrives
    // straight away finds them in order. The value -1 stands for no lane.
    ForgetJudgedChords();
    std::fill(std::begin(m_aiExpectedLanes), std::end(m_aiExpectedLanes), -1);
    EventTable::Subscribe(this, kEvents, true, m_bSubscribed);
}

CGameponentLiveCalibration::~CGameponentLiveCalibration() {
    EventTable::Subscribe(this, kEvents, false, m_bSubscribed);
}

// A group set on the component takes precedence over the one in the game data. The result can be
// null, so each caller tests it.
CCalibrationTelemetryGroup* CGameponentLiveCalibration::Telemetry() const {
    if (m_pGroup) return m_pGroup;
    CGameData* data = CGameData::Get();
    return data ? &data->GetCalibrationTelemetry() : nullptr;
}

bool CGameponentLiveCalibration::IsSessionOpen() const {
    const CCalibrationTelemetryGroup* t = Telemetry();
    return t && t->IsActive();
}

u32 CGameponentLiveCalibration::Initialise(IAllocPool* heap) {
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    // The input is linked only after the base has succeeded, which it reports as 0.
    if (base == 0) m_pInput->Add(&m_guitar);
    m_bRunning = false;
    return base;
}

u32 CGameponentLiveCalibration::LinkInputs(CEventListenerGroup& group) {
    return Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR", &m_guitar, group);
}

// Without a calibration service the play counts as not touch.
bool CGameponentLiveCalibration::IsTouchPlay() const {
    IGameTimeCalibration* c = IGameTimeCalibration::Get();
    return c && c->IsTouchGuitar();
}

// The service's record wins over the members, which are used only when there is no service.
void CGameponentLiveCalibration::GetOffsets(f32& hitWindow, f32& audioVideo) const {
    if (IGameTimeCalibration* c = IGameTimeCalibration::Get()) {
        f32 record[IGameTimeCalibration::kValues] = {};
        c->GetRecord(record);
        hitWindow = record[IGameTimeCalibration::kHitWindow];
        audioVideo = record[IGameTimeCalibration::kAudioVideo];
        return;
    }
    hitWindow = m_fHitWindow;
    audioVideo = m_fAudioVideo;
}

void CGameponentLiveCalibration::SetHitWindowOffset(f32 ms) {
    m_fHitWindow = ms;
    f32 av = m_fAudioVideo;
    if (IGameTimeCalibration* c = IGameTimeCalibration::Get()) {
        // The whole record is read, one value is changed and the record is written back, so the
        // other values survive. The audio-video offset passed on below then comes from the record
        // as well, not from the member.
        f32 record[IGameTimeCalibration::kValues] = {};
        c->GetRecord(record);
        record[IGameTimeCalibration::kHitWindow] = ms;
        c->SetRecord(record);
        av = record[IGameTimeCalibration::kAudioVideo];
    }
    SetGameTimeCalibrationOffsets(CGameTimeRecord::Get(), ms, av);
}

// ---------------------------------------------------------------- events

void CGameponentLiveCalibration::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, payload);
    // A missing payload or a song that is not a stage song turns sampling off and makes the
    // matching song end a no-op.
    m_bSongStarted = e && e->m_bStageSong;
    // No onboarding record: onboarding counts as not complete.
    m_bTutorial = m_bOpeningSet && !(m_pOnboarding && COnboardingProgress::IsComplete(*m_pOnboarding));
    ForgetUpcomingChord();
    ForgetJudgedChords();
    m_bQuitSent = false;
}

void CGameponentLiveCalibration::OnSongEnd(u32, u32, u32, uptr) {
    if (!m_bSongStarted) return;
    if (!m_bQuitSent) SendCalibrationInfo();
    m_bQuitSent = false;
    // Counted after the report is sent, so the report carries the number of the song that has just
    // ended.
    ++m_uSongCounter;
}

// The song end that follows a quit counts the song without sending again.
void CGameponentLiveCalibration::OnQuitSong(u32, u32, u32, uptr) {
    SendCalibrationInfo();
    m_bQuitSent = true;
}

void CGameponentLiveCalibration::OnCalibrationRequested(u32 c, u32 k, u32 r, uptr p) {
    if (IsTouchPlay()) return;
    // The reset comes before the session opens, so a new session starts from zero strums, and a
    // request during a running one starts it over.
    OnCalibrationReset(c, k, r, p);
    if (CCalibrationTelemetryGroup* t = Telemetry()) t->active.Set(true);
    // Asked for while the channel changes: it starts when the change
    // completes, which would otherwise put back the state saved before it.
    if (m_bChannelChanging)
        m_bSavedRunning = true;
    else
        m_bRunning = true;
}

void CGameponentLiveCalibration::OnCalibrationReset(u32, u32, u32, uptr) {
    if (CCalibrationTelemetryGroup* t = Telemetry()) {
        // The extremes start at the far ends of the float range, so that real offsets can replace
        // them.
        t->minOffset.Set(FLT_MAX);
        t->maxOffset.Set(-FLT_MAX);
        t->strums.Set(0u);
    }
    f32 hw = 0.0f, av = 0.0f;
    GetOffsets(hw, av);
    m_fAudioVideo = av;
    // Calibration starts from the negated audio-video offset: an offset of 30 gives a hit window
    // of -30. The member is set first because SetHitWindowOffset falls back on it when there is no
    // service.
    SetHitWindowOffset(-av);
    m_fSum = m_fAverage = 0.0f;
    // The samples themselves need no clearing: with the count at 0 each slot is written again
    // before it is read.
    m_uCount = 0;
    m_uWrite = 0;
}

void CGameponentLiveCalibration::OnDifficultyChanged(u32, u32, u32, uptr) { ForgetUpcomingChord(); }

void CGameponentLiveCalibration::OnChannelChangeRequested(u32, u32, u32, uptr) {
    ForgetUpcomingChord();
    // A further request before the change completes finds the calibration
    // already paused: saved again, it would never come back on.
    if (!m_bChannelChanging) m_bSavedRunning = m_bRunning;
    m_bChannelChanging = true;
    m_bRunning = false;
}

void CGameponentLiveCalibration::OnChannelChangeCompleted(u32, u32, u32, uptr) {
    ForgetUpcomingChord();
    // Also starts a calibration that was requested during the change, since that request was noted
    // in the saved state.
    m_bRunning = m_bSavedRunning;
    m_bChannelChanging = false;
}

// ---------------------------------------------------------------- update

u32 CGameponentLiveCalibration::Update(f32) {
    CCalibrationTelemetryGroup* t = Telemetry();
    if (!t || !t->IsActive()) return 0;
    // Touch play switches a running calibration off. The call that does so returns 1 and later
    // ones return 0.
    if (IsTouchPlay()) {
        if (!m_bRunning) return 0;
        m_bRunning = false;
        return 1;
    }
    if (!m_bRunning || !m_bSongStarted) return 0;
    CollectSample();
    const f32 average = m_uCount ? m_fSum / f32(m_uCount) : 0.0f;
    m_fAverage = average;
    // This runs on frames without a new sample too, so the offset goes on closing in between
    // strums. With the default settings, an average of 100 and an offset of 0, it moves to 25,
    // then 43.75, and rests once the gap is below 16.7, unless the limit stops it earlier.
    AdjustOffset(average);
    const SLiveCalibrationConfig c = ReadConfig();
    // A configured count of 0 means no end by count, and testing it first keeps the unsigned
    // subtraction from wrapping.
    if (c.endStrums > 0 && t->strums.Get() >= c.endStrums - 1) {
        t->active.Set(false);
        SendCalibrationInfo();
        m_bRunning = false;
    }
    return 0;
}

// Its position is an index into one song's chords of one difficulty: a new
// song or difficulty starts the search again from the first chord.
void CGameponentLiveCalibration::ForgetUpcomingChord() {
    m_fUpcomingGem = 0.0f;
    m_iUpcomingPosition = 0;
}

// The chords judged last and their gem times belong to the song before: a
// chord of this song on the same lanes is not that chord judged again.
void CGameponentLiveCalibration::ForgetJudgedChords() {
    m_fPreviousGem = 0.0f;
    m_fGemOfLastSample = 0.0f;
    m_bLanesUnchanged = false;
    std::fill(std::begin(m_aiSavedMissed), std::end(m_aiSavedMissed), -1);
    std::fill(std::begin(m_aiSavedHit), std::end(m_aiSavedHit), -1);
}

void CGameponentLiveCalibration::TrackUpcomingGem(const CGuitaristData& ctx, f32 songTime) {
    // The song time is negative when there is no clock, and then the gem found before is kept.
    if (!ctx.m_pPlayer || ctx.m_pPlayer->GetDifficulty() < 0 || !ctx.m_pGems || songTime < 0.0f) return;
    const u32 chords = GuitarLanes::ChordCount(ctx);
    // The search resumes at the remembered chord and only moves forward, which relies on the
    // chords being in time order. If the chord at 12.0 has passed and the next lies beyond the
    // window, 12.0 stays the current gem, so a late strum can still be measured against it.
    for (i32 i = std::max(0, m_iUpcomingPosition); u32(i) < chords; ++i) {
        f32 t = 0.0f;
        if (!GuitarLanes::ChordAt(ctx, i, &t, nullptr)) continue;
        if (t >= songTime + kUpcomingWindow) break;
        if (t >= songTime) {
            m_fUpcomingGem = t;
            m_iUpcomingPosition = i;
            return;
        }
    }
}

void CGameponentLiveCalibration::AddSample(f32 ms) {
    const u32 size = std::min(ReadConfig().bufferSize, kMaxSamples);
    // A size of 0 would make the remainders below divide by zero.
    if (!size) return;
    if (m_uCount < size) {
        m_afSamples[m_uCount++] = ms;
        m_fSum += ms;
    } else {
        const u32 slot = m_uWrite % size;
        // The sum is kept running by swapping the oldest sample for the new one. With a size of 4
        // and samples 10, 20, 30 and 40, a new 50 replaces the 10: the sum goes from 100 to 140
        // and the average from 25 to 35.
        m_fSum += ms - m_afSamples[slot];
        m_afSamples[slot] = ms;
    }
    // The write position also advances while the buffer fills, so it is back at the oldest sample
    // when the first replacement comes.
    m_uWrite = (m_uWrite + 1) % size;
    if (CCalibrationTelemetryGroup* t = Telemetry()) t->strums.Set(t->strums.Get() + 1);
    m_bLastSampleValid = true;
}

bool CGameponentLiveCalibration::CheckJudgedLanes(const CGuitaristData& ctx) {
    // The same chord judged again right away is not a new measure.
    bool same = false;
    if (!ctx.m_uHitBatchPending) {
        if (ctx.m_uMissed) {
            same = SameLanes(ctx.m_aiMissedLanes, m_aiSavedMissed);
            std::copy(std::begin(ctx.m_aiMissedLanes), std::end(ctx.m_aiMissedLanes), m_aiSavedMissed);
            // This outlasts the call: while it is set, CollectSample skips the held-lane check,
            // and a later miss on other lanes lifts it.
            m_bLanesUnchanged = same;
        }
    } else {
        // A chord just missed and now hit counts as judged again as well.
        same = SameLanes(ctx.m_aiHitLanes, ctx.m_aiMissedLanes);
        same = SameLanes(ctx.m_aiHitLanes, m_aiSavedHit) || same;
        // The lists are saved only after the comparisons, which need the previous judgement's
        // lanes.
        std::copy(std::begin(ctx.m_aiMissedLanes), std::end(ctx.m_aiMissedLanes), m_aiSavedMissed);
        std::copy(std::begin(ctx.m_aiHitLanes), std::end(ctx.m_aiHitLanes), m_aiSavedHit);
    }
    return same;
}

// Returns the verdict it was given unless a strum on the expected chord lets it decide anew. A
// pending hit already has its own measure and is left alone.
bool CGameponentLiveCalibration::CheckHeldLanes(const CGuitaristData& ctx, f32 songTime, bool valid) {
    if (ctx.m_uHitBatchPending) return valid;
    std::fill(std::begin(m_aiExpectedLanes), std::end(m_aiExpectedLanes), -1);
    // Held lanes are packed to the front and the rest stay -1: holding lanes 0 and 2 gives 0, 2,
    // -1 and so on, the form that is compared with the chord.
    u32 k = 0;
    for (u32 lane = 0; lane < CGuitaristData::kLanes; ++lane)
        if (ctx.m_auHeldCopy[lane] == 1) m_aiExpectedLanes[k++] = i32(lane);
    if (!ctx.m_uStrumActive) return valid;
    i32 lanes[CGuitaristData::kLanes];
    f32 t = 0.0f;
    if (!GuitarLanes::ChordAt(ctx, m_iUpcomingPosition, &t, &lanes)) return valid;
    // A strum on exactly the chord's frets that the judgement did not take
    // still measures how late it came.
    if (SameLanes(lanes, m_aiExpectedLanes)) valid = t <= songTime && songTime < t + kHeldWindow;
    return valid;
}

void CGameponentLiveCalibration::CollectSample() {
    // Only the first guitarist is measured.
    const CGuitaristData& ctx = m_guitar.guitarists[0];
    const bool hitPending = ctx.m_uHitBatchPending != 0;
    const bool missed = ctx.m_uMissed != 0;
    bool valid = hitPending;
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    const f32 songTime = clock ? clock->GetTime() : -1.0f;
    // This must come before the lane checks, because CheckHeldLanes looks up the chord at the
    // position found here.
    TrackUpcomingGem(ctx, songTime);
    const bool same = CheckJudgedLanes(ctx);
    // The same lanes count again only when the gem moved on far enough since the last judgement,
    // which lets through a chord that the song really repeats.
    if (valid && same) valid = m_fPreviousGem - m_fGemOfLastSample > kRepeatGap;
    // Updated after the test above, which needs the old value. For the same reason m_fPreviousGem
    // takes the current gem only once both have been used.
    if (hitPending || missed) m_fGemOfLastSample = m_fPreviousGem;
    if (!m_bLanesUnchanged) valid = CheckHeldLanes(ctx, songTime, valid);
    m_fPreviousGem = m_fUpcomingGem;
    if (valid) {
        // A judged hit brings its own time offset, while an untaken strum is measured from the
        // song time to the gem. At 12.08 with a gem at 12.0 and no game time offset, that is 0.08
        // seconds, or a sample of 80 ms; later strums give larger values.
        const f32 seconds = hitPending ? ctx.m_fLastHitTimeOffset - GetGameTimeOffset(clock, 1)
                                       : songTime - GetGameTimeOffset(clock, 0) - m_fUpcomingGem;
        AddSample(seconds * 1000.0f);
    } else if (missed) {
        // A miss that gave no sample holds the offset still until the next sample arrives.
        m_bLastSampleValid = false;
    }
}

void CGameponentLiveCalibration::AdjustOffset(f32 average) {
    f32 hw = 0.0f, av = 0.0f;
    GetOffsets(hw, av);
    const f32 d = average - hw;
    const SLiveCalibrationConfig c = ReadConfig();
    // Too few samples or a small difference leave the offset alone, which keeps it from following
    // chance variation.
    if (!m_bLastSampleValid || m_uCount < c.minValues || std::fabs(d) < c.minDelta) return;
    // Only a share of the difference is applied: with 25 percent, an average of 40 and an offset
    // of 0, the next offset is 10.
    f32 next = hw + d * c.percentage / 100.0f;
    if (CCalibrationTelemetryGroup* t = Telemetry()) {
        if (next < t->minOffset.Get())
            t->minOffset.Set(next);
        else if (next > t->maxOffset.Get())
            t->maxOffset.Set(next);
    }
    // The offset stays within the limit on either side, however far the average lies.
    next = std::clamp(next, -kOffsetLimit, kOffsetLimit);
    SetHitWindowOffset(next);
}

void CGameponentLiveCalibration::SendCalibrationInfo() {
    CCalibrationTelemetryGroup* t = Telemetry();
    // Outside an active session nothing is filled in or posted, so songs played without
    // calibration leave no report.
    if (!t || !t->IsActive()) return;
    f32 hw = 0.0f, av = 0.0f;
    GetOffsets(hw, av);
    t->audio.Set(hw);
    t->video.Set(av);
    CFixedString<SGameValue::kTextCapacity> stage;
    // The tutorial label goes only to the song counted as 1, and only if onboarding was still open
    // when it began; a counter of 3 gives Song3.
    if (m_bTutorial && m_uSongCounter == 1)
        stage.Assign("Tutorial");
    else
        stage.Format("Song%u", m_uSongCounter);
    t->stage.Set(stage.c_str());
    if (m_bOpeningSet && !t->playedOpeningSet.Get()) t->playedOpeningSet.Set(true);
    // The sink receives only the record's name, so the telemetry fields have to be filled before
    // this call.
    if (CalibrationEventLogFn sink = g_eventLog.load()) sink(kRecord);
}
