/*
 * Turns a chart's gems into chords, then decides frame by frame which of them a guitar player can
 * still play. BuildAllChords fills one chord table per track slot, BeginSong binds the gems and
 * state tables to the windows, and UpdateNoteWindows then runs each frame, rewriting the due and
 * passed lists and the lane states. Both windows share the chord tables, while gem states, chord
 * states and cursors belong to one window. Chords store gem indexes, and gem states and links are
 * looked up by gem id, so the gem array must stay alive and unchanged, with ids equal to array
 * positions.
 */
#include "game/rules/guitar/gem_stream.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/track/gem_ids.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace GemTypes {

bool IsOpenNote(u32 type) { return GemNote::IsOpenNote(type); }

// Works for any difficulty because the blocks follow each other every 12 ids from 526. Type 551
// gives (551 - 526) % 12 = 1, so lane 1; type 530 gives place 4, past the four lanes, so -1.
i32 TouchLaneOf(u32 type) {
    if (type < kTouchFirstLane[0] || type >= kTouchFirstLane[4] + kTouchBlock) return -1;
    const u32 place = (type - kTouchFirstLane[0]) % kTouchBlock;
    return place < kTouchLanes ? i32(place) : -1;
}

namespace {
bool IsTouchType(u32 type) { return type >= kTouchBase[0]; }

// The type minus the base of its own block: a chart may file a gem of one
// block under another difficulty, and its lane is still the type's.
i32 PlaceInBlock(u32 type) {
    const u32* bases = IsTouchType(type) ? kTouchBase : kGuitarBase;
    u32 base = bases[0];
    for (u32 d = 1; d < 5; ++d)
        if (type >= bases[d]) base = bases[d];
    if (type < base) return -1;
    const u32 place = type - base;
    return place > 10 ? 10 : i32(place);
}
}  // namespace

i32 ButtonOfPlace(u32 place) {
    // The first six places pair up per column, first row first: the
    // first row is buttons 0-2 and the second row 3-5.
    if (place < 6) return i32(place / 2 + (place % 2) * 3);
    return place > 10 ? 10 : i32(place);
}

// Gives -1 or a value from 0 to 10, which callers may use directly as an index into the lane
// states once they have ruled out -1. The open-note test applies outside touch play only.
i32 LaneOf(const GemRecord& g, i32, bool touch) {
    const u32 type = TypeOf(g);
    if (!touch && IsOpenNote(type)) return -1;
    if (IsTouchType(type)) return TouchLaneOf(type);
    const i32 place = PlaceInBlock(type);
    return place < 0 ? -1 : ButtonOfPlace(u32(place));
}

// Returns the place itself, not the button LaneOf returns: guitar type 8 is bit 3 here but lane 4
// there. The two numberings must not be mixed.
i32 LaneBitOf(const GemRecord& g, bool touch) {
    const u32 type = TypeOf(g);
    if (!touch && IsOpenNote(type)) return -1;
    return PlaceInBlock(type);
}

bool HasSecondLane(const GemRecord& g, bool touch) { return !touch && (g.m_uFlags & kSecondLaneBit) != 0; }

// Flipping the lowest bit of the place moves to the other row of the same column: place 2 (button
// 1) pairs with place 3 (button 4). The result is -1 exactly when the gem has no lane of its own.
i32 SecondLaneOf(const GemRecord& g, i32 playerIndex, bool touch) {
    const i32 lane = LaneOf(g, playerIndex, touch);
    if (lane < 0) return -1;
    const u32 type = TypeOf(g);
    const i32 place = IsTouchType(type) ? -1 : PlaceInBlock(type);
    // The other id of the pair: the same column's other row.
    if (place >= 0 && place < 10) return ButtonOfPlace(u32(place ^ 1));
    return lane + 3 > 10 ? 10 : lane + 3;
}

// Bit 15 is also the low bit of the link kind, so in touch play it belongs to the links and must
// not be read as a hammer-on.
bool IsHammerOn(const GemRecord& g, bool touch) { return !touch && (g.m_uFlags & kHammerOnBit) != 0; }

// Buttons 1 and 4 both give column 1, since the two rows of a column lie three buttons apart.
i32 GroupOf(const GemRecord& g, bool touch) {
    const i32 lane = LaneOf(g, 0, touch);
    if (lane < 0) return -1;
    return touch ? lane : lane % 3;
}

bool GetLinkKind(const GemRecord& g, u32* out) {
    const u32 kind = LinkKindOf(g);
    const bool linked = LinkCountOf(g) == 0 && (kind == 1 || kind == 2);
    // The output is written in both cases, so a caller that ignores the return value still reads 0
    // for a gem that does not qualify.
    if (out) *out = linked ? kind : 0;
    return linked;
}

}  // namespace GemTypes

namespace {
// Atomic so that installing and reading the function from different threads is not a data race.
// Null until Install is called.
std::atomic<ChordPoints::Fn> g_chordPoints{nullptr};
}

void ChordPoints::Install(Fn fn) { g_chordPoints.store(fn); }
ChordPoints::Fn ChordPoints::Get() { return g_chordPoints.load(); }

// The value 9 is state 1 (pending) plus bit 3; hit, section, value, vanta and bit 9 are cleared.
// It walks the whole array rather than the current count, and restoring the count makes ids valid
// again after Clear.
void CGemStateTable::ResetAll() {
    for (u16& w : m_auWords) w = u16((w & 0xFC00) | 9);
    m_uCount = kCapacity;
}

// Lighter than ResetAll: it rewrites the state and drops the hit flag, while the section, value
// and vanta bits survive.
void CGemStateTable::SetAllPending() {
    for (u32 i = 0; i < m_uCount; ++i) m_auWords[i] = u16((m_auWords[i] & ~7u) | 1);
}

void CGemStateTable::ClearAllVantaGems() {
    for (u32 i = 0; i < m_uCount; ++i) m_auWords[i] = u16(m_auWords[i] & ~(1u << 8));
}

// A section covers its start but not its end, so a gem exactly at the end time stays outside. The
// bit is filed under the gem's array index and is only ever set here, so marks from an earlier
// chart have to be cleared by a reset first.
void CGemStateTable::MarkGemsInSections(const SGemArray& gems, const SGemArray& sections) {
    for (u32 i = 0; i < gems.m_uCount; ++i) {
        const GemRecord* g = gems.Get(i32(i));
        if (!g) continue;
        for (u32 s = 0; s < sections.m_uCount; ++s) {
            const GemRecord* sec = sections.Get(i32(s));
            if (sec && GemTypes::DifficultyOf(*sec) == GemTypes::DifficultyOf(*g) && sec->m_fTime <= g->m_fTime &&
                g->m_fTime < sec->m_fEnd) {
                SetInSection(i32(i), true);
                break;
            }
        }
    }
}

// Clears the judgement bits 0-6 of every chord and keeps bit 7. The lane states are not touched;
// UpdateNoteWindow zeroes those each frame.
void CChordStateTable::ResetAll() {
    for (u8& b : m_auStates) b = u8(b & 0x80);
    m_uCount = kCapacity;
}

// ---- note-window queries ----

u32 CNoteWindow::CollectChordsInRange(f32 start, f32 end, const SChordRecord** out, u32 max, u32 difficulty,
                                      u32 slot) const {
    u32 n = 0;
    const u32 count = GetChordCount(slot, difficulty);
    for (u32 c = 0; c < count && n < max; ++c) {
        const SChordRecord* chord = GetChord(slot, difficulty, i32(c));
        const GemRecord* g0 = m_gems.Get(GemIndexTable::Lookup(*chord, 0));
        if (g0 && start <= g0->m_fTime && g0->m_fTime < end) out[n++] = chord;
    }
    return n;
}

const SChordRecord* CNoteWindow::FindChordAfter(f32 time, u32 difficulty, u32 offset, u32 slot) const {
    if (difficulty >= 5) return nullptr;
    const u32 count = GetChordCount(slot, difficulty);
    for (u32 c = 0; c < count; ++c) {
        const GemRecord* g0 = m_gems.Get(GemIndexTable::Lookup(*GetChord(slot, difficulty, i32(c)), 0));
        // The offset counts chords onward from the first match: with 10 chords and a match at 8,
        // offset 1 returns chord 9 and offset 2 returns null. The search ends at the first match
        // even when the offset runs past the end.
        if (g0 && g0->m_fTime >= time) return c + offset < count ? GetChord(slot, difficulty, i32(c + offset)) : nullptr;
    }
    return nullptr;
}

bool CNoteWindow::HasChord(u32 slot, u32 difficulty, i32 index) const {
    return slot < kTrackSlots && index >= 0 && u32(index) < GetChordCount(slot, difficulty);
}

// Walks the chord until its first unused gem entry. Open notes add no bit outside touch play, so a
// chord of nothing else gives 0.
u8 CNoteWindow::GetChordLaneMask(const SChordRecord& chord, u32, u32, bool touch) const {
    u32 mask = 0;
    for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
        const GemRecord* g = m_gems.Get(GemIndexTable::Lookup(chord, i));
        if (!g) break;
        const i32 bit = GemTypes::LaneBitOf(*g, touch);
        if (bit < 0) continue;
        // Guitar type 7 has place 2 and sets bit 2; with the second-lane flag it also sets bit 3,
        // giving a mask of 12. Place 10 is the clamped value and has no pair, hence the bound.
        mask |= 1u << bit;
        // The second type is the other id of the type's pair.
        if (GemTypes::HasSecondLane(*g, touch) && bit < 10) mask |= 1u << (bit ^ 1);
    }
    return u8(mask);
}

// Result 0 means first-row or touch gems, 1 second-row gems, 2 gems with a second lane, 3 nothing
// that could be classed, and 4 a mixture.
u32 CNoteWindow::ClassifyChord(const SChordRecord& chord, bool touch) const {
    u32 result = 3;
    for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
        const GemRecord* g = m_gems.Get(GemIndexTable::Lookup(chord, i));
        if (!g) break;
        const u32 t = GemTypes::TypeOf(*g);
        u32 cls = 3;
        if (GemTypes::HasSecondLane(*g, touch)) {
            cls = 2;
        } else {
            switch (t) {
            case 5: case 7: case 9: case 23: case 25: case 27: case 41: case 43: case 45: case 59: case 61: case 63:
                cls = 0;
                break;
            case 6: case 8: case 10: case 24: case 26: case 28: case 42: case 44: case 46: case 60: case 62: case 64:
                cls = 1;
                break;
            default:
                if ((t >= 526 && t <= 529) || (t >= 538 && t <= 541) || (t >= 550 && t <= 553) || (t >= 562 && t <= 565))
                    cls = 0;
            }
        }
        // Gems of class 3 never influence the result. Types 5 and 8 give 0 and then 1, which
        // differ, so the result becomes 4 and no later gem can change it back.
        if (cls == result || cls == 3) continue;
        result = result == 3 ? cls : 4;
    }
    return result;
}

// ---- the stream ----

CGemStream::CGemStream(CGemStateTable* gems0, CGemStateTable* gems1, CChordStateTable* chords0,
                       CChordStateTable* chords1, u32 chordCapacity, bool subscribe)
    : m_uChordCapacity(chordCapacity < kChordCapacity ? chordCapacity : kChordCapacity),
      m_apGemStates{gems0, gems1},
      m_apChordStates{chords0, chords1} {
    // The arrays come from the "Gem Markup" heap, once; a table that could
    // not get them says so and is never filled.
    for (CGemChordTable*& t : m_apTables) t = new CGemChordTable(m_uChordCapacity);
    // The windows receive pointers to the stream's own tables and lists, so a window must not be
    // used after the stream is destroyed.
    for (u32 k = 0; k < kWindows; ++k) {
        CNoteWindow& w = m_aWindows[k];
        for (u32 s = 0; s < kTrackSlots; ++s) w.m_apTables[s] = m_apTables[s];
        w.m_pDue = &m_aDue[k];
        w.m_pPassed = &m_aPassed[k];
        w.m_pGemStates = m_apGemStates[k];
        w.m_pChordStates = m_apChordStates[k];
        w.m_pStream = this;
        m_aTrackers[k].m_pGemStates = m_apGemStates[k];
        m_aTrackers[k].m_pChordStates = m_apChordStates[k];
    }
    if (subscribe && EventManager::Instance().IsInitialised()) {
        EventManager& ev = EventManager::Instance();
        ev.Subscribe("EVENT_TRACK_POST_MARKUP_LOADED", EventDelegate(this, &CGemStream::OnMarkupLoaded));
        ev.Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CGemStream::OnSongBegin));
        ev.Subscribe("EVENT_PLAYER_CHANGED_DIFFICULTY", EventDelegate(this, &CGemStream::OnDifficultyChanged));
        ev.Subscribe("EVENT_GAMEPLAY_CHEATFFREW_FINISHED", EventDelegate(this, &CGemStream::OnFastForwardFinished));
        // Remembered so that the destructor undoes only subscriptions that were really made.
        m_bSubscribed = true;
    }
}

CGemStream::~CGemStream() {
    // The handlers are removed before the chord tables are freed, so no event can reach a stream
    // that is half torn down.
    if (m_bSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager& ev = EventManager::Instance();
        ev.Unsubscribe("EVENT_TRACK_POST_MARKUP_LOADED", EventDelegate(this, &CGemStream::OnMarkupLoaded));
        ev.Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CGemStream::OnSongBegin));
        ev.Unsubscribe("EVENT_PLAYER_CHANGED_DIFFICULTY", EventDelegate(this, &CGemStream::OnDifficultyChanged));
        ev.Unsubscribe("EVENT_GAMEPLAY_CHEATFFREW_FINISHED", EventDelegate(this, &CGemStream::OnFastForwardFinished));
    }
    for (CGemChordTable*& t : m_apTables) {
        delete t;
        t = nullptr;
    }
}

// Needs the gems in time order, because a chord is formed from neighbours: each accepted gem is
// compared with the accepted gem before it, never with earlier chords. Gems of other difficulties
// are skipped and do not split a chord.
bool CGemStream::BuildChords(const SGemArray& gems, u32 d, f32 s, f32 e, u32 trackSlot, CFixedString<128>* error) {
    if (d >= 5 || trackSlot >= kTrackSlots) return false;
    CGemChordTable& table = *m_apTables[trackSlot];
    if (!table.IsValid()) {
        if (error) error->Format("track slot %u has no chord table (its heap could not supply it)", trackSlot);
        return false;
    }
    SChordRecord* chords = table.GetChords(d);
    // Old records have to be wiped, since an empty first index is how the loop below recognises a
    // chord that has not been started.
    for (u32 c = 0; c < table.GetCount(d); ++c) chords[c] = SChordRecord();
    table.SetCount(d, 0);
    if (m_uChordCapacity == 0) return true;  // room for no chord at all
    u32 count = 0;
    SChordRecord* current = &chords[0];
    // A negative time means no gem has been accepted yet, which keeps the first one from opening a
    // second chord.
    f32 previous = -1.0f;
    for (u32 i = 0; i < gems.m_uCount; ++i) {
        const GemRecord* g = gems.m_ppGems[i];
        if (!g || GemTypes::TypeOf(*g) == GemTypes::kNeverInChord || GemTypes::DifficultyOf(*g) != d) continue;
        // Accepts a gem that is already sounding at the window start, or one that lies wholly
        // inside. With a window of 10 to 20, a gem from 8 to 12 is kept, while one from 18 to 22
        // or from 8 to 10 is not.
        const bool inWindow = (g->m_fTime < s && g->m_fEnd > s) || (g->m_fTime >= s && g->m_fEnd <= e);
        if (!inWindow) continue;
        if (previous >= 0.0f && (g->m_fTime < previous - 0.00001f || g->m_fTime > previous + 0.00001f)) {
            ++count;
            if (count >= m_uChordCapacity) break;  // the table is full: later chords are not kept
            current = &chords[count];
        }
        if (current->m_uFirst == SChordRecord::kEmpty) {
            // The first index is stored in 16 bits and its top value marks an empty chord, so an
            // index that reaches the marker cannot be stored.
            if (i >= SChordRecord::kEmpty) {
                if (error) error->Format("gem %u of difficulty %u is past the chord table's 16-bit gem index", i, d);
                for (u32 c = 0; c <= count && c < m_uChordCapacity; ++c) chords[c] = SChordRecord();
                return false;
            }
            current->m_uFirst = u16(i);
        } else {
            // Offsets count positions in the whole gem array, including gems of other difficulties
            // in between. If a chord starts at index 100 and its next gem is at 103, the stored
            // offset is 3.
            const u32 offset = i - current->m_uFirst;
            if (offset >= SChordRecord::kNoGem) {
                // An 8-bit offset cannot name this gem: refuse rather than
                // record a wrong gem in the chord.
                if (error)
                    error->Format("gem %u of difficulty %u lies %u gems after its chord's first gem (at most 254)", i, d,
                                  offset);
                for (u32 c = 0; c <= count && c < m_uChordCapacity; ++c) chords[c] = SChordRecord();
                return false;
            }
            // Takes the first free entry, which keeps the offsets packed from the front; readers
            // stop at the first unused one. When all entries are taken the gem is not added.
            for (u8& o : current->m_auOffsets)
                if (o == SChordRecord::kNoGem) {
                    o = u8(offset);
                    break;
                }
        }
        previous = g->m_fTime;
    }
    // Until here count is the index of the last chord; this turns it into a number of chords, so
    // index 2 becomes 3. After a full table it already equals the capacity, and with no gem
    // accepted it stays 0.
    if (count < m_uChordCapacity && current->m_uFirst != SChordRecord::kEmpty) ++count;
    table.SetCount(d, count);
    return true;
}

bool CGemStream::BuildAllChords(const SGemArray& gems, f32 s, f32 e, u32 trackSlot) {
    // Keeps the pointers, not the gems, and only those of the latest build. FillStatistics reads
    // them, so fill a slot's statistics before building another slot from a different array.
    m_builderGems = gems;
    for (u32 d = 0; d < 5; ++d) {
        CFixedString<128> error;
        if (!BuildChords(gems, d, s, e, trackSlot, &error)) {
            Log::Print(1, "GemStream", "chart refused: %s\n", error.c_str());
            // One refused difficulty empties the whole slot, so a chart is never left playable on
            // some difficulties only. The bound is needed because an out-of-range slot also makes
            // BuildChords fail.
            if (trackSlot < kTrackSlots) m_apTables[trackSlot]->Empty();
            return false;
        }
    }
    return true;
}

bool CGemStream::HasChordTables() const {
    for (const CGemChordTable* t : m_apTables)
        if (!t || !t->IsValid()) return false;
    return true;
}

// A bad track slot gives zeros for all five difficulties, and without an installed points function
// the scores are 0 while the chord counts are still filled in.
void CGemStream::FillStatistics(u32 trackSlot, STrackChordStatistics& out) const {
    out = STrackChordStatistics();
    const CGemChordTable* table = trackSlot < kTrackSlots ? m_apTables[trackSlot] : nullptr;
    const ChordPoints::Fn points = ChordPoints::Get();
    for (u32 d = 0; d < STrackChordStatistics::kDifficulties; ++d) {
        const u32 n = table ? table->GetCount(d) : 0;
        // Stops at i32's top rather than wrap: the players' figures read the
        // sum back as an i32.
        u32 sum = 0;
        if (points)
            for (u32 c = 0; c < n; ++c) {
                const u32 p = points(c, *table->Get(d, i32(c)), m_builderGems, ChordPoints::kPrecalculated);
                // The addition is done in 64 bits so it cannot wrap before the limit applies:
                // 2147483000 + 1000 is stored as 2147483647.
                sum = u32(std::min<u64>(u64(sum) + p, u64(INT32_MAX)));
            }
        out.m_auMaxScore[d] = sum;
        out.m_auChordCount[d] = n;
    }
    out.m_uMaxScoreCount = STrackChordStatistics::kDifficulties;
    out.m_uChordCountCount = STrackChordStatistics::kDifficulties;
}

// The partner output is left untouched when the gem has no entry, so callers preset it to -1.
bool CGemStream::FindPartner(u32 d, u32 id, i32* partner) const {
    if (d >= 5) return false;
    auto it = m_aLinks[d].find(id);
    if (it == m_aLinks[d].end()) return false;
    if (partner) *partner = it->second;
    return true;
}

bool CGemStream::IsLinked(u32 d, const GemRecord& g, const SGemArray& gems) const {
    i32 v = -1;
    // The positive test rejects the -1 of an end gem. It costs no real link, since a partner
    // always comes after its gem and so is never the gem at index 0.
    return FindPartner(d, g.m_uId, &v) && v > 0 && u32(v) < gems.m_uCount && gems.Get(v);
}

// A linked gem at 10.0 whose partner is at 11.5 ends at 11.5, whatever its own end says. An end
// gem stored as -1 falls back to its own end.
f32 CGemStream::EndTimeOf(u32 d, const GemRecord& g, const SGemArray& gems) const {
    i32 v = -1;
    if (FindPartner(d, g.m_uId, &v) && v > 0 && u32(v) < gems.m_uCount && gems.Get(v)) return gems.Get(v)->m_fTime;
    return g.m_fEnd;
}

f32 CGemStream::ChordEndTime(u32 d, const SChordRecord& chord, const SGemArray& gems) const {
    // With no readable gem the result stays below any game time, so such a chord counts as over.
    f32 end = -FLT_MAX;
    for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
        const i32 gi = GemIndexTable::Lookup(chord, i);
        if (gi < 0) break;
        if (const GemRecord* g = gems.Get(gi)) end = std::max(end, EndTimeOf(d, *g, gems));
    }
    return end;
}

// A link count of n names the nth following gem of the same difficulty. The maps of difficulties 1
// to 4 are rebuilt from nothing; if the chart ends before n gems are counted, no link is made.
void CGemStream::RebuildLinks(const SGemArray& gems) {
    for (u32 d = 1; d < 5; ++d) {
        m_aLinks[d].clear();
        for (u32 i = 0; i < gems.m_uCount; ++i) {
            const GemRecord* g = gems.Get(i32(i));
            if (!g || GemTypes::DifficultyOf(*g) != d) continue;
            const u32 kind = GemTypes::LinkKindOf(*g);
            const u32 n = GemTypes::LinkCountOf(*g);
            if (kind == 0 || kind == 3 || n == 0) continue;
            u32 counted = 0;
            for (u32 j = i + 1; j < gems.m_uCount; ++j) {
                const GemRecord* p = gems.Get(i32(j));
                if (!p || GemTypes::DifficultyOf(*p) != d) continue;
                const u32 pk = GemTypes::LinkKindOf(*p);
                // These gems are passed over without being counted. With n = 2 and the followers
                // plain, count 0 of kind 1, plain, the partner is the third follower.
                if (GemTypes::LinkCountOf(*p) == 0 && (pk == 1 || pk == 2)) continue;
                if (++counted == n) {
                    m_aLinks[d][g->m_uId] = i32(p->m_uId);
                    // Marks the partner as an end gem. If it starts a link of its own, the outer
                    // loop reaches it later and replaces the -1 with its partner, so chains of
                    // links work.
                    m_aLinks[d][p->m_uId] = -1;
                    break;
                }
            }
        }
    }
}

// Rewinds the cursors of the bound windows and empties both windows' lists. The gem and chord
// state tables keep their contents, so any reset of them is the caller's job. Without player
// slots, a window's slot is -1.
void CGemStream::BeginSong(const SGemArray& gems, u32 windows, const i32 playerSlots[kWindows], bool touch) {
    m_songGems = gems;
    for (u32 k = 0; k < windows && k < kWindows; ++k) {
        STracker& t = m_aTrackers[k];
        t.m_gems = gems;
        t.m_pGemStates = m_apGemStates[k];
        t.m_pChordStates = m_apChordStates[k];
        for (u32& c : t.m_auCursor) c = 0;
        CNoteWindow& w = m_aWindows[k];
        w.m_iPlayerSlot = playerSlots ? playerSlots[k] : -1;
        w.m_gems = gems;
        w.m_pChordStates = m_apChordStates[k];
        w.m_pGemStates = m_apGemStates[k];
    }
    ResetWindow(0);
    ResetWindow(1);
    // Only touch charts link gems; any other song drops the ties of the one
    // before, whose gem ids name other gems here.
    if (touch) RebuildLinks(gems);
    else
        for (std::map<u32, i32>& links : m_aLinks) links.clear();
}

void CGemStream::DifficultyChanged(u32 k) {
    if (k >= kWindows) return;
    // Chord states are filed by chord index, and the same index names another chord on the new
    // difficulty. Gem states are filed by gem id and can stay, and each difficulty has its own
    // cursor.
    if (m_apChordStates[k]) m_apChordStates[k]->ResetAll();
    m_aDue[k].Clear();
    m_aPassed[k].Clear();
}

// UpdateNoteWindow only moves a cursor forward, so after a jump in time the scan has to start
// again from the first chord.
void CGemStream::FastForwardFinished(u32 windows) {
    ResetWindow(0);
    ResetWindow(1);
    for (u32 k = 0; k < windows && k < kWindows; ++k)
        for (u32& c : m_aTrackers[k].m_auCursor) c = 0;
}

void CGemStream::ResetWindow(u32 k) {
    if (k >= kWindows) return;
    m_aDue[k].Clear();
    m_aPassed[k].Clear();
}

namespace {

// The lane state a gem of the chord writes.
i32 ChordLaneState(const CGemStateTable& states, const GemRecord& g, bool chordHasSustain, bool linked) {
    if (!chordHasSustain && !linked) return 1;
    const u32 s = states.GetState(i32(g.m_uId));
    if (s == CGemStateTable::kDown && g.IsSustain()) return 3;
    if (s == CGemStateTable::kDown) return linked ? 4 : 0;
    return 1;
}

}  // namespace

// Scans from the cursor in chord order, so an earlier chord claims its lanes before a later one. A
// chord can be reported as passed, listed as due, or dropped because it is finished or its lane is
// taken. It relies on chords being in time order.
void CGemStream::UpdateNoteWindow(u32 k, const SWindowFrame& f) {
    if (k >= kWindows || f.difficulty >= 5 || f.trackSlot >= kTrackSlots) return;
    STracker& t = m_aTrackers[k];
    SChordList& due = m_aDue[k];
    SChordList& passed = m_aPassed[k];
    due.Clear();
    passed.Clear();
    CChordStateTable* cs = t.m_pChordStates;
    CGemStateTable* gs = t.m_pGemStates;
    if (!cs || !gs) return;
    for (i32& l : cs->m_aiLaneStates) l = 0;
    cs->m_iOpenNoteState = 0;
    // Lanes last written by a chord with a hammer-on; a later chord may overwrite those instead of
    // being dropped.
    bool hammerWritten[CChordStateTable::kLanes] = {};
    const u32 d = f.difficulty;
    const CGemChordTable& table = *m_apTables[f.trackSlot];
    const u32 count = table.GetCount(d);
    const SGemArray& gems = t.m_gems;
    for (u32 c = t.m_auCursor[d]; c < count; ++c) {
        const SChordRecord& chord = *table.Get(d, i32(c));
        const GemRecord* g0 = gems.Get(GemIndexTable::Lookup(chord, 0));
        if (!g0) continue;
        if (g0->m_fTime <= f.activation) continue;
        const i32 ci = i32(c);
        // With a gem at 10.0 and a late tolerance of 0.1, the chord passes once now is beyond
        // 10.1, provided its first gem is not down. A difficulty change at 10.15 suppresses it, so
        // a player is not charged for chords from before the change.
        if (g0->m_fTime + f.after < f.now && f.difficultyChange < g0->m_fTime + f.after && cs->GetState(ci) == 0 &&
            gs->GetState(i32(g0->m_uId)) != CGemStateTable::kDown && passed.m_uCount < SChordList::kCapacity) {
            // The state makes sure a chord is reported once, and marking its gems finished keeps
            // it out of the due list.
            cs->SetState(ci, 1);
            for (u32 i = 0; i < SChordRecord::kMaxGems; ++i)
                if (const GemRecord* g = gems.Get(GemIndexTable::Lookup(chord, i))) gs->SetState(i32(g->m_uId), 3);
            passed.Push(ci);
        }
        // What the chord holds.
        const GemRecord* members[SChordRecord::kMaxGems] = {};
        bool linkedGem[SChordRecord::kMaxGems] = {};
        u32 n = 0;
        bool hasSustain = false, hasLinked = false, hammer = false;
        for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
            const i32 gi = GemIndexTable::Lookup(chord, i);
            if (gi < 0) break;
            const GemRecord* g = gems.Get(gi);
            if (!g) continue;
            // Readable gems are packed to the front, so members and linkedGem share an index that
            // may differ from the gem's position in the chord.
            members[n] = g;
            linkedGem[n] = f.touch && IsLinked(d, *g, gems);
            hasSustain |= g->IsSustain();
            hasLinked |= linkedGem[n];
            hammer |= GemTypes::IsHammerOn(*g, f.touch);
            ++n;
        }
        const f32 chordEnd = ChordEndTime(d, chord, gems);
        bool dropped = false;
        bool carried = false;
        for (u32 i = 0; i < n && !dropped; ++i) {
            const GemRecord& g = *members[i];
            // With an early tolerance of 0.1, a gem at 10.0 is not due while now is 9.8, because
            // 9.9 is still ahead. Leaving the method is enough, as the chords already listed stay
            // listed.
            if (g.m_fTime - f.before > f.now) return;  // later chords are not due yet
            const bool over = g.m_fTime + f.after < f.now;
            if (over) {
                // A gem past its late edge still matters if it sustains or is linked, and from
                // then on it carries the chord's later gems with it. If the last gem is reached
                // with nothing carried, the whole chord is dropped.
                if (g.IsSustain() || linkedGem[i] || carried) {
                    carried = true;
                } else {
                    carried = false;
                    if (i + 1 == n) dropped = true;
                    continue;
                }
            }
            const u32 state = gs->GetState(i32(g.m_uId));
            if (state == CGemStateTable::kFinished) {
                dropped = true;
                break;
            }
            if (g.IsSustain() && !linkedGem[i]) {
                if (cs->GetHeldDone(ci) || chordEnd < f.now) {
                    dropped = true;
                    break;
                }
            } else if (linkedGem[i]) {
                if (chordEnd < f.now) {
                    dropped = true;
                    // A plain chord leaves the window once one of its gems is down, unless it is
                    // flagged as strummed or contains a hammer-on.
                    break;
                }
            } else if (!hasSustain && !hasLinked && !cs->GetStrummed(ci) && !hammer && state == CGemStateTable::kDown) {
                dropped = true;
                break;
            }
            const i32 laneState = ChordLaneState(*gs, g, hasSustain, linkedGem[i]);
            const i32 lane = GemTypes::LaneOf(g, i32(f.slot), f.touch);
            if (lane < 0) {
                if (cs->m_iOpenNoteState != 0) {
                    dropped = true;
                    break;
                }
                cs->m_iOpenNoteState = laneState;
                continue;
            }
            // A lane holding 0 counts as free, so a gem that is already down in a sustain chord
            // does not block the next chord on its lane.
            if (cs->m_aiLaneStates[lane] != 0 && !hammerWritten[lane]) {
                dropped = true;
                break;
            }
            // The gem keeps its lane until its late edge or its own end, whichever is later. If
            // the chord's first gem is linked, the lane is written until the chord's end.
            bool write = f.now < g.m_fTime + f.after || f.now < g.m_fEnd;
            if (!write) write = linkedGem[0] && chordEnd >= f.now;
            if (write) {
                cs->m_aiLaneStates[lane] = laneState;
                hammerWritten[lane] = hammer;
                if (GemTypes::HasSecondLane(g, f.touch)) {
                    const i32 second = GemTypes::SecondLaneOf(g, i32(f.slot), f.touch);
                    cs->m_aiLaneStates[second] = laneState;
                    hammerWritten[second] = hammer;
                }
            }
        }
        if (dropped) continue;
        const bool wasEmpty = due.m_uCount == 0;
        // An open-note chord is listed only as the first due chord, never behind another one. Push
        // refuses a chord once six are listed.
        if (wasEmpty || !GemTypes::IsOpenNote(GemTypes::TypeOf(*g0))) due.Push(ci);
        // The cursor moves to the first due chord, so the chords before it are not scanned again
        // until the cursor is rewound.
        if (wasEmpty) t.m_auCursor[d] = c;
    }
}

// The window number is the player's position among the guitar players, not the player slot. A
// player who is skipped keeps the lists of the last update.
void CGemStream::UpdateNoteWindows(f32) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
    for (u32 slot = 0; slot < CGamePlayers::kSlots; ++slot) {
        CPlayer* p = players->GetPlayerAtIndex(i32(slot));
        if (!p || !p->HasRole(kRoleGuitar) || !CGuitarGameponent::TakesPartInPlay(*p)) continue;
        i32 k = -1;
        for (u32 r = 0; r < players->GetRoleCount(kRoleGuitar) && k < 0; ++r)
            if (players->GetPlayerForRole(kRoleGuitar, r) == p) k = i32(r);
        if (k < 0 || k >= i32(kWindows)) continue;
        SWindowFrame f;
        f.slot = slot;
        const i32 d = p->GetDifficulty();
        // A difficulty outside 0 to 4 is treated as 4, which keeps the table and cursor indexes in
        // range.
        f.difficulty = d >= 0 && d < 5 ? u32(d) : 4;
        f.activation = p->GetActivationTime();
        f.now = GetGameTimeWithOffset(CGameTimeRecord::Get(), 0);
        f.trackSlot = m_uTrackSlot;
        // Without a configuration both tolerances are 0, so a chord becomes due exactly at its
        // gem's time.
        f.before = cfg ? cfg->GetGemBeforeTolerance(f.difficulty) : 0.0f;
        f.after = cfg ? cfg->GetGemAfterTolerance(f.difficulty) : 0.0f;
        f.difficultyChange = p->GetLastDifficultyChangeTime();
        f.touch = TouchPlay::IsActive();
        UpdateNoteWindow(u32(k), f);
    }
}

// ---- events ----

void CGemStream::OnMarkupLoaded(u32, u32 kind, u32, uptr payload) {
    if (!PayloadAs<CEventDataPostMarkupLoaded>(kind, payload)) return;
    // The engine's markup payload carries event queues, not gem records: the
    // owner converts them and calls BuildAllChords.
}

void CGemStream::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    if (!PayloadAs<CEventDataSongBegin>(kind, payload)) return;
}

void CGemStream::OnDifficultyChanged(u32, u32 kind, u32, uptr payload) {
    if (!PayloadAs<CEventDataPlayer>(kind, payload)) return;
}

void CGemStream::OnFastForwardFinished(u32, u32, u32, uptr) { FastForwardFinished(kWindows); }
