/*
 * Judges the singer against the chart and turns the result into points, multiplier, streak and
 * stars. Pitch and rap matching leave this frame's hit in the shared gamehaviour data; the segment
 * trait cuts notes into the ring and marks segments with that hit; the phrase trait raises a flag
 * when a phrase ends; the scoring trait reads the ring and the flag through the logic data. Each
 * stage uses what the earlier ones wrote, so they need to update in that order. They share
 * SingingTime::Now as their clock, so a phrase ends on the same time its segments are judged at.
 */
#include "game/rules/singing_traits.h"

#include "core/event/event_manager.h"
#include "game/config/track_listing.h"
#include "game/config/vocal_hud_config.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/singing_parameters.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/track/track.h"

#include <algorithm>
#include <cmath>
#include <climits>

// The play-and-flow unit registers every trait here (game/types/play_flow_unit.cpp).

namespace SingingTime {

f32 Now() {
    f32 vocals = 0.0f;
    if (IGameTimeCalibration* c = IGameTimeCalibration::Get()) {
        f32 record[IGameTimeCalibration::kValues] = {};
        c->GetRecord(record);
        vocals = record[IGameTimeCalibration::kVocals];
    }
    // The calibration is in milliseconds: a value of 50 moves the singing clock 0.05 s ahead.
    // Without a calibration the shift is zero.
    return GetGameTimeWithOffset(CGameTimeRecord::Get(), 1) + vocals / 1000.0f;
}

f32 TuningOffset() {
    CTrackManager* tracks = CTrackManager::Get();
    const CTrack* track = tracks ? tracks->GetCurrentTrack() : nullptr;
    if (!track) return 0.0f;
    // A failed switch-data asset posts its error while it is consulted.
    if (track->ConsultRecord(1) != kAssetLoaded) return 0.0f;
    const STrackRecord* listing = track->GetLoaderListing();
    // Cents to semitones: a listing tuned to -50 gives -0.5, which is added to the sung note
    // before it is compared with the chart.
    return listing ? f32(listing->centsTuning) / 100.0f : 0.0f;
}

// Null when there is no player list or the first vocal slot is empty; callers below take that to
// mean nobody is to be judged.
CPlayer* FirstVocalist() {
    CGamePlayers* players = CGamePlayers::Get();
    return players && players->HasVocalPlayer(0) ? players->GetPlayerForRole(kRoleVocals, 0) : nullptr;
}

CVocalStatistics* VocalStatisticsOf(CPlayer* player) {
    CPlayerStatistics* s = player ? CPlayerStatistics::Of(player) : nullptr;
    return s ? s->GetVocalStatistics() : nullptr;
}

bool IsAutoplay(i32 slot) {
    const CSongStateMachine* m = CSongStateMachine::Get();
    return m && m->GetAutoplayFlags().Get(slot) != 0;
}

}  // namespace SingingTime

// Compares pitches regardless of octave, giving a distance from 0 to 6. Sung 70.5 against chart 46
// is 24.5, then 12.5, then 0.5; a distance of 7 becomes -5 and so 5, which is why the sign is
// dropped again at the end.
f32 FoldedSemitoneDistance(f32 pitch, f32 chartPitch) {
    f32 d = std::fabs(pitch - chartPitch);
    while (d > VocalPitch::kSemitonesPerOctave / 2.0f) d -= VocalPitch::kSemitonesPerOctave;
    return std::fabs(d);
}

// The pointer must refer to an IObject, since its type information is read through it. Data of
// another type binds as null, and the updates then do nothing.
u32 CSingingTraitBase::Bind(void* data, u32) {
    const IObject* o = static_cast<const IObject*>(data);
    m_pData = o && o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(CSingingGamehaviourData::s_TypeInfo.NameHash())
                  ? static_cast<CSingingGamehaviourData*>(data)
                  : nullptr;
    return 0;
}

// ---------------------------------------------------------------- pitch

u32 CTraitSingingPitchMatching::Update(f32) {
    m_uLastNote = 0;
    if (!m_pData) return 0;
    SSingingPitchResult& result = m_pData->m_aPitch[0];
    // Cleared before the early returns, so a hit from the previous frame cannot linger when the
    // sample or analysis is missing.
    result.hit = 0;
    const CSingerSingingAnalysisData* sample = m_pData->m_analysis.First();
    if (!m_pData->m_pAnalysis || !sample) return 0;
    const f32 offset = SingingTime::TuningOffset();
    const f32 tuned = sample->m_note.noteValue + offset;
    const bool voiced = sample->m_iDetection == SingingDetection::kVoiced;
    // Published before any note is looked up, so the output follows the voice between notes as
    // well.
    if (CGameponentSinging_LogicData* out = m_pData->m_pOutput) {
        CGameponentSinging_LogicSingerData& singer = out->singers[0];
        singer.pitch = tuned;
        singer.harmonicRichness = sample->m_fHarmonicRichness;
        singer.voiced = voiced ? 1 : 0;
    }
    result.noteClass = u8(std::min<u32>(sample->m_note.noteClass, 255u));
    result.octave = u8(std::min<u32>(sample->m_note.octave, 255u));
    result.deviation = sample->m_note.deviation + offset;
    const CGameponentSinging_LogicParameterAdapter* p = m_pData->m_pParameters;
    // The fallbacks equal the adapter's own defaults, so a missing adapter behaves like an
    // untouched one.
    const f32 previous = p ? p->m_fPitchWindowPrevious : 0.1f;
    const f32 ahead = p ? p->m_fPitchWindowLookAhead : 0.1f;
    const f32 allowed = p ? p->m_fMaxCentsDeviation : 2.0f;
    const SVocalNote* notes[SVocalTrackAnalysis::kMaxGathered];
    const u32 n = VocalAnalysis::GatherNotesInWindow(*m_pData->m_pAnalysis, SingingTime::Now(), previous, ahead, notes);
    for (u32 i = 0; i < n; ++i) {
        const SVocalNote& note = *notes[i];
        // Recorded before the note is tested: without a hit, these end up describing the last note
        // in the window.
        result.noteStart = note.start;
        m_uLastNote = note.lowPitch;
        // A tuned value of practically zero is treated as nothing to compare, even for a note that
        // any voice would match.
        if (std::fabs(tuned) < 0.00001f || note.lowPitch > note.highPitch) continue;
        // The counter is wider than the pitches: as a u8 it would wrap at a high pitch of 255 and
        // never leave the loop.
        for (u32 c = note.lowPitch; c <= note.highPitch; ++c) {
            // The limit itself is a miss: with 2 semitones allowed, 1.9 hits and 2.0 does not. The
            // any-voice pitch skips the distance altogether.
            const bool hit = c == VocalPitch::kAnyVoice ? voiced
                                                        : voiced && FoldedSemitoneDistance(tuned, f32(c)) < allowed;
            if (hit) {
                result.hit = 1;
                m_uLastNote = note.lowPitch;
                if (m_pData->m_pOutput) m_pData->m_pOutput->singers[0].value = m_uLastNote;
                // The first matching note in chart order wins, leaving noteStart at that note.
                return 0;
            }
        }
    }
    if (m_pData->m_pOutput) m_pData->m_pOutput->singers[0].value = m_uLastNote;
    return 0;
}

// ---------------------------------------------------------------- rap

u32 CTraitSingingRapMatching::Update(f32) {
    if (!m_pData) return 0;
    SSingingRapResult& result = m_pData->m_aRap[0];
    result.hit = 0;
    const CSingerSingingAnalysisData* sample = m_pData->m_analysis.First();
    if (!m_pData->m_pAnalysis || !sample) return 0;
    const CGameponentSinging_LogicParameterAdapter* p = m_pData->m_pParameters;
    const SVocalNote* notes[SVocalTrackAnalysis::kMaxGathered];
    const u32 n = VocalAnalysis::GatherNotesInWindow(*m_pData->m_pAnalysis, SingingTime::Now(),
                                                     p ? p->m_fRapWindowPrevious : 0.1f,
                                                     p ? p->m_fRapWindowLookAhead : 0.1f, notes);
    // The speech flag alone is not enough; the sample must also hold sound or voice.
    const bool detected = sample->m_uRap && (sample->m_iDetection == SingingDetection::kSound ||
                                             sample->m_iDetection == SingingDetection::kVoiced);
    for (u32 i = 0; i < n && detected; ++i)
        if (notes[i]->IsRap()) result.hit = 1;
    return 0;
}

// ---------------------------------------------------------------- segments

u32 CTraitSingingUpdateSegments::Bind(void* data, u32 value) {
    CSingingTraitBase::Bind(data, value);
    m_fLastStep = 0.0f;
    m_uCreated = 0;
    m_uNextNote = 0;
    // The rest of the start is left to the first Update, which looks at the clock and at segments
    // already in the ring.
    m_bJustBound = true;
    return 0;
}

void CTraitSingingUpdateSegments::Cut(f32 t) {
    SVocalTrackAnalysis& a = *m_pData->m_pAnalysis;
    const i32 i = a.FindNoteAt(t);
    // Each note is cut once: a chart index below m_uNextNote was either cut already or passed
    // over.
    if (i < 0 || a.notes[i].chartIndex < m_uNextNote) return;
    const SVocalNote& note = a.notes[i];
    const u32 n = VocalAnalysis::SegmentCount(note);
    for (u32 s = 0; s < n; ++s) {
        SVocalSegment seg;
        seg.chartIndex = note.chartIndex;
        seg.lowPitch = note.lowPitch;
        seg.highPitch = note.highPitch;
        seg.rap = note.IsRap() ? 1 : 0;
        if (note.IsRap()) {
            seg.start = note.start;
            seg.end = note.end;
        } else {
            seg.start = note.start + f32(s) * VocalPitch::kSegmentLength;
            // The last segment is clipped to the note: 1.00-1.12 becomes 1.00-1.05, 1.05-1.10 and
            // 1.10-1.12.
            seg.end = std::min(seg.start + VocalPitch::kSegmentLength, note.end);
        }
        a.AddSegment(seg);
        ++m_uCreated;
    }
    // Widened before adding, so chart index 65535 gives 65536 instead of wrapping to 0 and
    // reopening every note.
    m_uNextNote = u32(note.chartIndex) + 1;
}

// Records one judgement on the segment that holds t, and does nothing if none was cut there.
// Autoplay turns any result into a hit.
void CTraitSingingUpdateSegments::Apply(f32 t, bool hit, f32 value, bool rap) {
    SVocalSegment* seg = m_pData->m_pAnalysis->FindSegmentAt(t);
    if (!seg) return;
    CPlayer* vocalist = SingingTime::FirstVocalist();
    const bool autoplay = vocalist && SingingTime::IsAutoplay(vocalist->GetPlayerIndex());
    CGameponentSinging_LogicData* out = m_pData->m_pOutput;
    CVocalStatistics* stats = SingingTime::VocalStatisticsOf(vocalist);
    if (!autoplay && !hit) {
        // Only the first miss counts. A segment is judged at several steps, and each further miss
        // would otherwise raise the missed total again.
        if (seg->hit || seg->judged) return;
        seg->judged = 1;
        seg->value = value;
        if (out) out->singers[0].rap = rap ? 1 : 0;
        if (stats) {
            IGuitarStatsRecord& r = stats->ScoreState().Record();
            r.SetNotesMissed(r.GetNotesMissed() + 1);
        }
        return;
    }
    // A hit is never undone; a segment judged missed may still turn hit.
    if (seg->hit) return;
    seg->hit = 1;
    seg->judged = 1;
    seg->value = value;
    if (out) out->singers[0].rap = rap ? 1 : 0;
    if (stats) stats->CountNoteHit();
}

void CTraitSingingUpdateSegments::JudgeAt(f32 t) {
    SVocalTrackAnalysis& a = *m_pData->m_pAnalysis;
    const i32 i = a.FindNoteAt(t);
    // This clears the phrase flag even between notes, so the phrase trait has to run afterwards or
    // its flag would be lost before scoring.
    if (m_pData->m_pOutput) m_pData->m_pOutput->singers[0].phraseComplete = 0;
    if (i < 0) return;
    const SSingingPitchResult& pitch = m_pData->m_aPitch[0];
    // The chart decides which matcher is asked; a rap note still stores the pitch deviation as its
    // value.
    if (a.notes[i].IsRap())
        Apply(t, m_pData->m_aRap[0].hit == 1, pitch.deviation, true);
    else
        Apply(t, pitch.hit == 1, pitch.deviation, false);
}

u32 CTraitSingingUpdateSegments::Update(f32) {
    if (!m_pData || !m_pData->m_pAnalysis) return 0;
    const f32 t = SingingTime::Now();
    if (m_bJustBound) {
        m_bJustBound = false;
        // Started again in mid-song (a ruleset change): the ring already
        // holds this song's segments. Judging from 0 with this frame's
        // result would turn every earlier miss into a hit, and cutting from
        // the first note would cut the current one twice.
        SVocalTrackAnalysis& a = *m_pData->m_pAnalysis;
        if (a.segmentCount) {
            // The last slot written lies just behind the write index. An index of 0 in a ring that
            // holds segments means it has wrapped, so that slot is the final one.
            const u32 last = a.segmentWrite ? a.segmentWrite - 1 : SVocalTrackAnalysis::kMaxSegments - 1;
            m_uNextNote = u32(a.segments[last].chartIndex) + 1;
        }
        // Judging goes on from now in either case: rules that first run
        // well into the song would otherwise cut every note before now and
        // judge them all with this frame's result.
        m_fLastStep = t;
    }
    // Every 0.025 s since the last step, then now: a long frame skips no
    // segment, nor a whole note it passed, which is cut at its step.
    const bool judge = SingingTime::FirstVocalist() != nullptr;
    // With the last step at 10.00 and now at 10.06, this judges 10.00, 10.025 and 10.05, and the
    // lines after the loop judge 10.06. The step is half a segment long, so no full-length segment
    // falls between two steps.
    for (f32 step = m_fLastStep; step < t; step += kJudgeStep) {
        // Cutting comes first because judging only finds segments already in the ring. It goes on
        // without a vocalist too; only the judging stops.
        Cut(step);
        if (judge) JudgeAt(step);
    }
    Cut(t);
    if (judge) JudgeAt(t);
    m_fLastStep = t;
    return 0;
}

// ---------------------------------------------------------------- phrases

u32 CTraitSingingUpdatePhraseComplete::Update(f32) {
    if (!m_pData || !m_pData->m_pAnalysis || !SingingTime::FirstVocalist()) return 0;
    SVocalTrackAnalysis& a = *m_pData->m_pAnalysis;
    // The phrase ends on the time its segments are judged at: on the bare
    // clock, a vocals calibration would close it before its last hits (or
    // after the next phrase's first ones), which then counted for neither.
    const f32 now = SingingTime::Now();
    // Past the last phrase the flag still clears: left set, the scoring
    // would close the last phrase again in every update.
    u8 complete = 0;
    // At most one phrase closes per update. If a long frame passes two ends, the second closes in
    // the next update, so each gets its own flag and its own rating.
    if (a.currentPhrase < a.phraseCount) {
        SVocalPhrase& p = a.phrases[a.currentPhrase];
        if (now >= p.end && !p.done) {
            p.done = 1;
            complete = 1;
            // Advanced together with the flag, so the scoring finds the phrase that ended at
            // currentPhrase - 1.
            ++a.currentPhrase;
        }
    }
    if (CGameponentSinging_LogicData* out = m_pData->m_pOutput) {
        out->singers[0].phraseComplete = complete;
        out->singers[0].flag = complete;
    }
    return 0;
}

// ---------------------------------------------------------------- scoring

CTraitSingingScoringCalculateScore::~CTraitSingingScoringCalculateScore() { Exit(); }

u32 CTraitSingingScoringCalculateScore::Bind(void* data, u32) {
    const IObject* o = static_cast<const IObject*>(data);
    m_pData = o && o->GetTypeInfo() &&
                      o->GetTypeInfo()->IsKindOf(CSingingScoringGamehaviourData::s_TypeInfo.NameHash())
                  ? static_cast<CSingingScoringGamehaviourData*>(data)
                  : nullptr;
    // Hits counted under an earlier binding must not enter the first phrase's percentage.
    m_uPhraseHits = 0;
    return 0;
}

u32 CTraitSingingScoringCalculateScore::Enter() {
    EventManager& events = EventManager::Instance();
    // The flag keeps a repeated Enter from subscribing twice, which would need two removals.
    if (!m_bSubscribed && events.IsInitialised()) {
        events.Subscribe(kMicDisconnected, EventDelegate(this, &CTraitSingingScoringCalculateScore::OnMicDisconnected));
        m_bSubscribed = true;
    }
    return 0;
}

// Runs again from the destructor, where a second call finds the flag cleared and removes nothing.
// The delegate carries this object's address, so it has to be gone before the object is.
u32 CTraitSingingScoringCalculateScore::Exit() {
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(kMicDisconnected, EventDelegate(this, &CTraitSingingScoringCalculateScore::OnMicDisconnected));
    m_bSubscribed = false;
    return 0;
}

// Drops multiplier and streak in the output and in the statistics together, so they do not
// disagree; the score earned so far is kept.
void CTraitSingingScoringCalculateScore::OnMicDisconnected(u32, u32, u32, uptr) {
    CPlayer* vocalist = SingingTime::FirstVocalist();
    if (!vocalist || !m_pData || !m_pData->m_pOutput) return;
    CGameponentSinging_ScoringPlayerData& player = m_pData->m_pOutput->singers[0];
    player.multiplier = 1;
    player.streak = 0;
    // Mirrored at once, as the regular mirroring waits for the next Update.
    player.MirrorForHUD();
    if (CVocalStatistics* stats = SingingTime::VocalStatisticsOf(vocalist)) {
        stats->ScoreState().SetMultiplier(1);
        stats->ScoreState().OnStreakDropped();
    }
}

// A segment knows only its note's chart index, so the phrase is found by searching for that note.
bool CTraitSingingScoringCalculateScore::InPhrase(const SVocalSegment& segment, u32 phrase) const {
    const SVocalTrackAnalysis& a = *m_pAnalysis;
    for (u32 i = 0; i < a.noteCount; ++i)
        if (a.notes[i].chartIndex == segment.chartIndex) return a.notes[i].phraseIndex == phrase;
    return false;
}

// Counts a hit towards the running percentage of the given phrase and ignores segments of other
// phrases: 3 hits out of 4 segments give 75.
void CTraitSingingScoringCalculateScore::PhraseBookkeeping(const SVocalSegment& segment, u32 phrase) {
    SVocalTrackAnalysis& a = *m_pAnalysis;
    if (phrase >= a.phraseCount || !InPhrase(segment, phrase)) return;
    ++m_uPhraseHits;
    const u32 total = a.phrases[phrase].segmentCount;
    m_pPlayer->phrasePercentage = total ? f32(m_uPhraseHits) / f32(total) * 100.0f : 0.0f;
}

// Scores segments not yet scored. A non-negative only limits the walk to that phrase; a negative
// one takes the whole ring and counts percentages for the current phrase.
void CTraitSingingScoringCalculateScore::Walk(f32 t, i32 only) {
    SVocalSegment* segs = m_pAnalysis->segments;
    const u32 phrase = only >= 0 ? u32(only) : m_pAnalysis->currentPhrase;
    for (u32 i = 0; i < m_pAnalysis->segmentCount; ++i) {
        SVocalSegment& s = segs[i];
        if (s.scored || (only >= 0 && !InPhrase(s, phrase))) continue;
        if (s.hit) {
            PhraseBookkeeping(s, phrase);
            ScoreSegment(s);
        } else if (!s.judged && s.start < t) {
            // A segment passed unjudged right after a hit one counts as hit.
            if (i > 0 && segs[i - 1].hit) {
                // Marking the segment as hit lets the next unjudged one lean on it in turn, so a
                // single hit can carry over a whole run of passed segments. The deviation is
                // carried along with it.
                s.hit = 1;
                s.value = segs[i - 1].value;
            }
            if (s.hit) PhraseBookkeeping(s, phrase);
            // Later walks now pass over it, and a late miss is no longer counted, while a late hit
            // is still accepted and scored.
            s.judged = 1;
            ScoreSegment(s);
        }
    }
}

void CTraitSingingScoringCalculateScore::ScoreSegment(SVocalSegment& segment) {
    // The scored mark makes points final: a segment pays out once however many walks see it.
    if (!segment.hit || segment.scored) return;
    const CGameponentSinging_ScoringParameterAdapter* p = m_pData->m_pParameters;
    const u32 base = p ? (segment.rap ? p->m_uRapSectionScore : p->m_uSectionScore) : 0;
    // Points and score stop at i32's top, where the singer's record stops: a
    // delivered section score times the multiplier wrapped, and its cast to
    // the record's i32 turned negative.
    const auto top = [](u64 v) { return u32(std::min<u64>(v, u64(INT32_MAX))); };
    const u32 points = top(u64(base) * m_pPlayer->multiplier);
    m_pPlayer->score = top(u64(m_pPlayer->score) + points);
    if (m_pStatistics) m_pStatistics->AddSectionScore(i32(points), segment.rap != 0, segment.value);
    f32 threshold = 0.0f;
    if (const CVocalHUDTypesConfig* types = VocalHUDTypesConfig::Get())
        if (const SVocalHUDType* type = types->GetCurrentVocalHUDType()) threshold = type->harmonicRichnessThreshold;
    const f32 richness = m_pSinger ? m_pSinger->harmonicRichness : 0.0f;
    // The bonus is added without the multiplier, in step with how ScoreNote builds the maximum.
    // Without a HUD type the threshold is 0.
    if (p && (richness >= threshold || SingingTime::IsAutoplay(2))) {
        const u32 bonus = top(p->m_uHarmonicRichnessBonusScore);
        m_pPlayer->score = top(u64(m_pPlayer->score) + bonus);
        if (m_pStatistics) m_pStatistics->AddRichnessBonus(i32(bonus), richness);
    }
    segment.scored = 1;
}

// Gives the highest star count whose share of the maximum score is reached: with a maximum of
// 10000 and a threshold of 60 for 3 stars, 6000 is needed. When none is reached, the stars stay as
// they were. Entry 0 is not consulted.
void CTraitSingingScoringCalculateScore::UpdateStars() {
    if (!m_pStatistics || !m_pData->m_pParameters) return;
    IGuitarStatsRecord& record = m_pStatistics->ScoreState().Record();
    const f32 maximum = f32(m_pAnalysis->maxScore);
    const f32 score = f32(record.GetScore());
    for (u32 k = 5; k >= 1; --k)
        if (score >= maximum * m_pData->m_pParameters->m_afStarThresholds[k] / 100.0f) {
            record.SetStars(k);
            m_pPlayer->stars = k;
            return;
        }
}

// Rates the phrase that just ended and moves multiplier and streak. It needs that phrase's hits
// already walked, and it resets the phrase counters, so it must run before hits of the next phrase
// are counted.
void CTraitSingingScoringCalculateScore::PhraseResult() {
    if (!m_pSinger || !m_pSinger->phraseComplete) {
        m_pPlayer->phraseResult = 0;
        return;
    }
    const CGameponentSinging_ScoringParameterAdapter* p = m_pData->m_pParameters;
    // The phrase trait has already moved on, so the ended phrase is one behind; with nothing ended
    // yet, or an index out of range, it is null.
    const u32 done = m_pAnalysis->currentPhrase;
    const SVocalPhrase* ended = done > 0 && done - 1 < m_pAnalysis->phraseCount ? &m_pAnalysis->phrases[done - 1] : nullptr;
    // A phrase with no segments to sing misses nothing: rated at 0 % it
    // would break the streak and multiplier that the maximum score counts on.
    const f32 percent = ended && ended->segmentCount == 0 ? 100.0f : m_pPlayer->phrasePercentage;
    CGuitarScoreState* state = m_pStatistics ? &m_pStatistics->ScoreState() : nullptr;
    // With the default of 50, a phrase at 40 % falls back to multiplier 1 and streak 0, while
    // exactly 50 % still raises them.
    if (p && percent < p->m_fPhraseHitToIncreaseMultiplier) {
        m_pPlayer->multiplier = 1;
        m_pPlayer->streak = 0;
        if (state) state->OnStreakDropped();
    } else if (p) {
        // The streak counts notes, not segments: a passed phrase of 8 notes adds 8 even if some of
        // its segments were missed.
        if (ended) m_pPlayer->streak += ended->noteCount;
        m_pPlayer->bestStreak = std::max(m_pPlayer->bestStreak, m_pPlayer->streak);
        if (state)
            while (state->Record().GetStreak() < m_pPlayer->streak) {
                const u32 before = state->Record().GetStreak();
                state->IncrementStreak();
                if (state->Record().GetStreak() == before) break;  // a frozen streak
            }
        if (m_pPlayer->multiplier < p->m_uMaxSingingMultiplier) {
            ++m_pPlayer->multiplier;
            if (state) state->SetMultiplier(m_pPlayer->multiplier);
        }
    }
    u32 rating = 0;
    if (p) {
        // Searched from the top, so the best rating reached wins; 0 remains when even the
        // threshold for 1 is missed.
        for (u32 k = 5; k >= 2 && !rating; --k)
            if (percent >= p->m_afPhraseThresholds[k]) rating = k;
        if (!rating && percent >= p->m_afPhraseThresholds[1]) rating = 1;
    }
    m_pPlayer->phraseRating = rating;
    m_pPlayer->phraseResult = 1;
    if (m_pStatistics) m_pStatistics->AddPhrasePercentage(percent);
    m_uPhraseHits = 0;
    m_pPlayer->phrasePercentage = 0.0f;
}

u32 CTraitSingingScoringCalculateScore::Update(f32) {
    CPlayer* vocalist = SingingTime::FirstVocalist();
    if (!vocalist || !m_pData || !m_pData->m_pLogic || !m_pData->m_pOutput) return 0;
    // These pointers are fetched anew in every update, and the helpers above use them unchecked
    // where they are required, so they may only run after this block and the analysis check.
    m_pStatistics = SingingTime::VocalStatisticsOf(vocalist);
    m_pAnalysis = m_pData->m_pLogic->analysis;
    m_pSinger = &m_pData->m_pLogic->singers[0];
    m_pPlayer = &m_pData->m_pOutput->singers[0];
    if (!m_pAnalysis) return 0;
    if (m_pStatistics) m_pStatistics->SetSegmentTotal(m_pAnalysis->totalSegments);
    const f32 t = SingingTime::Now();
    // The phrase that ended in this update takes the hits judged in it
    // before it is rated (after a long frame, or a last segment no frame
    // landed in, those are its last ones); then the walk goes on with the
    // next phrase, whose first hits the same update may hold.
    const u32 done = m_pAnalysis->currentPhrase;
    if (m_pSinger->phraseComplete && done > 0 && done - 1 < m_pAnalysis->phraseCount) Walk(t, i32(done - 1));
    // Sits between the two walks: the ended phrase is paid at the multiplier it was sung with, and
    // the next phrase's first hits at the new one.
    PhraseResult();
    Walk(t, -1);
    // Stars come after both walks so that they include this update's points, and the mirror comes
    // last so that the HUD gets the finished values.
    UpdateStars();
    m_pPlayer->MirrorForHUD();
    return 0;
}
