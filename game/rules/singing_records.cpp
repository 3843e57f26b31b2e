/*
 * Turns a vocal chart's event queue into phrases, notes and the score a perfect singer could
 * reach, and keeps the ring of segments that notes are cut into during play. AnalyseTrack reads
 * phrases first, then places notes in them, then has ScoreNote add up points and segment totals
 * per note. SegmentCount decides how finely a note is cut, both for that maximum and for the later
 * cutting, so the two agree. The lookups by time are linear searches over the same fixed arrays.
 */
#include "game/rules/singing_records.h"

#include "game/payload/payload_cast.h"
#include "game/rules/singing_parameters.h"

#include <algorithm>
#include <cmath>

CSingingGamehaviourData::~CSingingGamehaviourData() {
    m_analysis.Clear();
    m_analysis.SetPublishName("");
}

void CGameponentSingingAnalysisData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentSingingAnalysisData>(kind, payload);
    if (!o || o == this) return;
    // The count is clamped before the copy, which keeps the copy inside this list's array whatever
    // the sender claims.
    m_uCount = std::min(o->m_uCount, kCapacity);
    std::copy(o->m_aSingers, o->m_aSingers + m_uCount, m_aSingers);
}

// ---------------------------------------------------------------- analysis

void SVocalTrackAnalysis::AddSegment(const SVocalSegment& segment) {
    segments[segmentWrite] = segment;
    if (segmentCount < kMaxSegments) ++segmentCount;
    // After slot 2047 the write index returns to 0, while segmentCount stays at 2048; from then on
    // slot order is no longer time order.
    segmentWrite = segmentWrite + 1 >= kMaxSegments ? 0 : segmentWrite + 1;
}

i32 SVocalTrackAnalysis::FindNoteAt(f32 t) const {
    // Both ends of a span are inclusive, so at 1.5 with notes 1.0-1.5 and 1.5-2.0 the earlier note
    // is returned.
    for (u32 i = 0; i < noteCount; ++i)
        if (notes[i].Holds(t)) return i32(i);
    return -1;
}

SVocalSegment* SVocalTrackAnalysis::FindSegmentAt(f32 t) {
    for (u32 i = 0; i < segmentCount; ++i)
        if (segments[i].start <= t && t <= segments[i].end) return &segments[i];
    return nullptr;
}

namespace VocalAnalysis {

namespace {
constexpr u32 kPhraseId = 385;
bool IsNoteEvent(const STrackEvent& e) { return e.id < kPhraseId; }

// Whether a note starting at t falls in phrase p. Back-to-back phrases share
// their boundary, which opens the later one: counted in both, its note
// would be judged in the phrase that already ended.
bool FallsIn(const SVocalTrackAnalysis& a, u32 p, f32 t) {
    const SVocalPhrase& phrase = a.phrases[p];
    if (t < phrase.start || t > phrase.end) return false;
    // The last phrase has no successor and therefore keeps its own end time.
    return !(p + 1 < a.phraseCount && t >= a.phrases[p + 1].start);
}
}  // namespace

u32 SegmentCount(const SVocalNote& note) {
    if (note.IsRap()) return 1;
    // The ring holds no more: a longer note's first segments are written
    // over before they are sung. Compared before the cast, which a damaged
    // chart's endless note would overflow.
    const f32 n = std::ceil((note.end - note.start) / VocalPitch::kSegmentLength);
    // Written as a negated comparison so that a NaN length gives 0 too, like an empty or reversed
    // note. A 0.12 s note is 2.4 lengths, hence 3 segments.
    if (!(n > 0.0f)) return 0u;
    return n < f32(SVocalTrackAnalysis::kMaxSegments) ? u32(n) : SVocalTrackAnalysis::kMaxSegments;
}

void AnalyseTrack(SVocalTrackAnalysis& a, const CGameponentSinging_ScoringParameterAdapter* scoring) {
    if (!a.markup) return;
    a.phraseCount = a.noteCount = 0;
    a.segmentCount = a.segmentWrite = 0;
    a.currentPhrase = 0;
    a.scoring = scoring;
    const std::vector<STrackEvent>& q = a.markup->Queue(CTrackEventQueues::kVocalNotes);
    // Phrases first: each counts the notes that start inside it.
    for (const STrackEvent& e : q) {
        if (e.id != kPhraseId || a.phraseCount >= SVocalTrackAnalysis::kMaxPhrases) continue;
        SVocalPhrase& p = a.phrases[a.phraseCount];
        p = SVocalPhrase{};
        p.start = e.time;
        p.end = e.end;
        p.phraseIndex = u16(a.phraseCount);
        ++a.phraseCount;
    }
    // Counted in full before notes are placed, since lastInPhrase below compares against the
    // finished total. The bound keeps the 16-bit counter from wrapping.
    for (u32 i = 0; i < a.phraseCount; ++i)
        for (const STrackEvent& n : q)
            if (IsNoteEvent(n) && FallsIn(a, i, n.time) && a.phrases[i].noteCount < 0xFFFF) ++a.phrases[i].noteCount;
    // Notes in chart order, each placed in the phrase it falls in.
    u32 phrase = 0, inPhrase = 0;
    for (const STrackEvent& e : q) {
        if (!IsNoteEvent(e) || a.noteCount >= SVocalTrackAnalysis::kMaxNotes) continue;
        // The phrase index only moves forward, which relies on the queue being sorted by time.
        while (phrase < a.phraseCount &&
               (e.time > a.phrases[phrase].end || (phrase + 1 < a.phraseCount && e.time >= a.phrases[phrase + 1].start))) {
            ++phrase;
            inPhrase = 0;
        }
        SVocalNote& n = a.notes[a.noteCount++];
        n = SVocalNote{};
        n.start = e.time;
        n.end = e.end;
        // An id of 316 becomes pitch 60, and 285 becomes 29, the rap pitch.
        n.lowPitch = n.highPitch = u8((e.id - 256u) & 0xFFu);
        n.code = e.id;
        n.chartIndex = u16(e.index);
        // A note in the gap before a phrase keeps the default phrase index 0xFFFF and belongs to
        // none.
        if (phrase < a.phraseCount && e.time >= a.phrases[phrase].start) {
            n.phraseIndex = u16(phrase);
            // Capped at 254 because 255 is the default of a note outside any phrase.
            n.indexInPhrase = u8(std::min<u32>(inPhrase, 254));
            ++inPhrase;
            n.lastInPhrase = inPhrase >= a.phrases[phrase].noteCount ? 1 : 0;
        }
    }
    a.maxScore = 0;
    if (!scoring) return;
    u32 counter = 0;
    for (u32 i = 0; i < a.noteCount; ++i) {
        const u32 code = a.notes[i].code & 0x7FF;
        if (code >= 256 && code <= 384) a.maxScore += ScoreNote(a, i, *scoring, counter);
    }
    a.totalSegments = counter;
}

// Also adds to the phrase's and the track's segment totals, so it must run once per note and
// analysis; a second call would double the total that phrase percentages divide by. With a section
// score of 10 and a bonus of 10, a 3-segment note in the third phrase makes 3 * (10 * 3 + 10) =
// 120.
u32 ScoreNote(SVocalTrackAnalysis& a, u32 index, const CGameponentSinging_ScoringParameterAdapter& s, u32& counter) {
    if (index >= a.noteCount) return 0;
    const SVocalNote& note = a.notes[index];
    // A perfect singer's multiplier rises by one per phrase.
    const u32 m = std::min<u32>(u32(note.phraseIndex) + 1u, 4u);
    SVocalPhrase* phrase = note.phraseIndex < a.phraseCount ? &a.phrases[note.phraseIndex] : nullptr;
    const i32 holder = a.FindNoteAt(note.start);
    if (holder >= 0 && a.notes[holder].IsRap()) {
        ++a.rapNoteCount;
        ++counter;
        if (phrase) ++phrase->segmentCount;
        return s.m_uRapSectionScore * m + s.m_uHarmonicRichnessBonusScore;
    }
    const u32 n = SegmentCount(note);
    a.pitchedSegmentCount += n;
    counter += n;
    if (phrase) phrase->segmentCount = u16(phrase->segmentCount + n);
    return n * (s.m_uSectionScore * m + s.m_uHarmonicRichnessBonusScore);
}

u32 GatherNotesInWindow(const SVocalTrackAnalysis& a, f32 t, f32 previous, f32 ahead,
                        const SVocalNote* (&out)[SVocalTrackAnalysis::kMaxGathered]) {
    const f32 from = std::max(0.0f, t - previous);
    const f32 to = t + ahead;
    u32 count = 0;
    // Stopping at kMaxGathered keeps out within bounds. The pointers refer into the analysis and
    // describe its notes only until the next AnalyseTrack.
    for (u32 i = 0; i < a.noteCount && count < SVocalTrackAnalysis::kMaxGathered; ++i)
        if (a.notes[i].start <= to && a.notes[i].end >= from) out[count++] = &a.notes[i];
    return count;
}

}  // namespace VocalAnalysis
