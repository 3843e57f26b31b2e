/*
 * Turns the chords that are due in a song into guitar input records, so that local guitarists'
 * parts play themselves. For each guitar role a generator, for buttons or touch lanes, asks a
 * chord owner which chords are due, pending or already sustained. That owner is a gem list that
 * goes by the clock alone, or the judgement's note window, which goes by what was hit. Song events
 * enable and disable the work, and others set the per-role flags that Update reads. Each frame the
 * clock is tracked first, then the owner advanced, then the input generated, since each step needs
 * the one before.
 */
#include "game/rules/autoplay.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "input/feature_set.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "game/track/gem_ids.h"
#include "game/session/player_data.h"
#include "game/session/players.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

// The play-and-flow unit registers the gameponent (game/types/play_flow_unit.cpp).

namespace {
// Shared by all instances and null until SetControlSource is called; Update then simply leaves the
// power button alone.
std::atomic<CGameponentGuitarLocalPlay::ControlSource> g_controls{nullptr};

// Four blocks of 18 from note 5 on cover the notes 5 to 76.
constexpr u32 kGuitarFirst = 5, kGuitarBlock = 18, kGuitarBlocks = 4;
constexpr u32 kLastLane = NoteId::kButtons - 1;

// A guitar note's block base and its place in the block; false outside the
// guitar blocks.
bool Place(u32 note, u32* base, u32* place) {
    // Note 30, for example, is 25 past the first, so it lies in block 1: base 23, place 7. The
    // outputs are left untouched when this returns false.
    if (note < kGuitarFirst || note >= kGuitarFirst + kGuitarBlock * kGuitarBlocks) return false;
    *base = kGuitarFirst + (note - kGuitarFirst) / kGuitarBlock * kGuitarBlock;
    *place = note - *base;
    return true;
}
}  // namespace

namespace NoteId {
// Touch notes are resolved first, as their lane is given directly. Open notes and notes outside
// the guitar blocks give kNone, and a place whose button would exceed the last lane is clamped to
// it.
u32 ButtonOf(u32 note, i32) {
    const i32 touchLane = GemTypes::TouchLaneOf(note);
    if (touchLane >= 0) return u32(touchLane);
    u32 base = 0, place = 0;
    if (GemNote::IsOpenNote(note) || !Place(note, &base, &place)) return kNone;
    return std::min(u32(GemTypes::ButtonOfPlace(place)), kLastLane);
}

// Below place 10, flipping the lowest bit swaps neighbours: note 30 (base 23, place 7) pairs with
// place 6, note 29, and 29 leads back to 30. Higher places share the block's last lane as partner.
// Open notes and notes outside the blocks are their own pair.
u32 PairedNote(u32 note) {
    u32 base = 0, place = 0;
    if (GemNote::IsOpenNote(note) || !Place(note, &base, &place)) return note;
    return place < 10 ? base + (place ^ 1) : base + kLastLane;
}

bool HoldsNothing(u32 note) { return NoteId::ButtonOf(note, 0) == kNone; }
}  // namespace NoteId

// ---- the generators ----

CGuitarInputGenerator::CGuitarInputGenerator(IAutoplayChordOwner* owner) : m_pOwner(owner) {
    // The subscription is remembered because the event manager may not be up yet; the destructor
    // undoes only what was really done here.
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe(kSongBegin, EventDelegate(this, &CGuitarInputGenerator::OnSongBegin));
}

CGuitarInputGenerator::~CGuitarInputGenerator() {
    if (m_pOwned) {
        delete m_pOwned;
        m_pOwned = nullptr;
    }
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kSongBegin, EventDelegate(this, &CGuitarInputGenerator::OnSongBegin));
    m_bSubscribed = false;
}

// Takes ownership of the object and deletes the one held before. Adopting the same object twice
// keeps it alive, and null just releases the old one.
void CGuitarInputGenerator::Adopt(IObject* object) {
    if (m_pOwned != object) delete m_pOwned;
    m_pOwned = object;
}

// Fixes the chart index and gem array for the song. Without an owner the gems stay null, so Gem
// finds nothing and no chord is played.
void CGuitarInputGenerator::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* song = PayloadAs<CEventDataSongBegin>(kind, payload);
    if (!song) return;
    m_iChartIndex = song->m_iSessionValue;
    m_pGems = m_pOwner ? m_pOwner->GetSongGems(*song) : nullptr;
}

const GemRecord* CGuitarInputGenerator::Gem(u32 i) const {
    if (!m_pGems || i == SChordRecord::kEmpty) return nullptr;
    return m_pGems->Get(i32(i));
}

// The largest step is never reported below the usual one, so GetStrikeLead can rely on that order.
f32 CGuitarInputGenerator::GetLargestClockStep() const {
    const f32 usual = GetUsualClockStep();
    return m_fLargestStep > usual ? m_fLargestStep : usual;
}

// Falls back to the default window when there is no configuration or player, the difficulty is out
// of range, or the configured tolerance is not positive.
f32 CGuitarInputGenerator::GetWindow(bool before) const {
    const CGuitarConfig* config = GuitarConfig::Get();
    const i32 d = m_pPlayer ? m_pPlayer->GetDifficulty() : -1;
    f32 w = 0.0f;
    if (config && d >= 0 && d < i32(CGuitarConfig::D))
        w = before ? config->GetGemBeforeTolerance(u32(d)) : config->GetGemAfterTolerance(u32(d));
    return w > 0.0f ? w : kDefaultWindow;
}

// How long before its time a chord is struck. Half a usual step centres the strike on the gem; the
// excess of the largest step over the late window keeps a long frame from jumping past that
// window. With steps of 0.016 usual and 0.050 largest and a late window of 0.040, the lead is
// 0.008 + 0.010 = 0.018, so even the longest frame lands at most 0.032 late. The early window caps
// the lead, as a strike before it would come too soon.
f32 CGuitarInputGenerator::GetStrikeLead() const {
    const f32 beyond = GetLargestClockStep() - GetWindowAfter();
    const f32 lead = GetUsualClockStep() / 2.0f + (beyond > 0.0f ? beyond : 0.0f);
    const f32 before = GetWindowBefore();
    return lead < before ? lead : before;
}

// With nothing remembered as held, the next button held counts as a fresh press.
void CButtonInputGenerator::ResetState() { std::memset(m_abPrevious, 0, sizeof m_abPrevious); }

// Looks at the first gem of the chord just before this one and takes state 2 as played. The first
// chord of a chart has no predecessor, hence the early exit that also keeps c - 1 from wrapping.
bool CButtonInputGenerator::FollowsPlayedChord(i32 d, u32 c) const {
    if (c == 0) return false;
    const SChordRecord* before = m_pOwner->GetChord(m_iChartIndex, d, c - 1);
    const GemRecord* g = before ? Gem(before->m_uFirst) : nullptr;
    return g && m_pOwner->GetGemState(g->m_uId) == 2;
}

void CButtonInputGenerator::GenerateInput(f32 now, SGuitarPlayerInput& out) {
    if (m_iChartIndex == -1 || !m_pPlayer || !m_pOwner) return;
    // Built anew every frame: a button that no pending chord asks for is released simply by
    // staying false.
    bool held[kButtons] = {};
    const i32 d = m_pPlayer->GetDifficulty();
    const i32 p = m_pPlayer->GetPlayerIndex();
    bool strummed = false;
    auto hold = [&](u32 b) {
        if (b < kButtons) held[b] = true;
    };
    const f32 lead = GetStrikeLead();
    const u32 candidates = m_pOwner->GetCandidateCount();
    for (u32 k = 0; k < candidates; ++k) {
        const u32 c = m_pOwner->GetCandidate(k);
        const SChordRecord* chord = m_pOwner->GetChord(m_iChartIndex, d, c);
        if (!chord) continue;
        const GemRecord* g = Gem(chord->m_uFirst);
        if (!g) continue;  // an empty chord, or one past the gem list
        // With a lead of 0.018 a gem at 10.0 is due once the clock is past 9.982. The pending test
        // then drops chords that are already over.
        if (!(g->m_fTime - lead < now) || m_pOwner->IsChordPending(c) != 1) continue;
        // A strum needs a first gem still in state 1 and a chord not yet sustained, so a chord
        // that is already sounding is held without being strummed again.
        const bool strum = m_pOwner->GetGemState(g->m_uId) == 1 && m_pOwner->IsChordSustained(c) == 0;
        bool strumsOn = strum;
        for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
            const i32 index = GemIndexTable::Lookup(*chord, i);
            if (index < 0) break;
            const GemRecord* gem = Gem(u32(index));
            if (!gem) break;
            // Once the chord is no longer strummed, just its kHeld gems keep their buttons down;
            // the rest are let go.
            if (!strum && !(gem->m_uFlags & GemFlags::kHeld)) continue;
            const u32 b = m_pOwner->ButtonOf(*gem, p);
            // A paired gem presses both of its buttons, unless the pair switch is set, when its
            // own button alone is held.
            if (!m_bPairSwitch && (gem->m_uFlags & GemFlags::kPaired)) {
                hold(b);
                hold(m_pOwner->PairedButtonOf(*gem, p));
            } else if (!m_pOwner->HoldsNothing(*gem)) {
                hold(b);
            }
            if (!m_bPairSwitch && (gem->m_uFlags & GemFlags::kRestrike) && strum) {
                // Forgetting the earlier hold makes the loop below see a new press even if the
                // button was down in the last frame.
                if (b < kButtons) m_abPrevious[b] = false;  // counts as pressed again
                // Straight after a played chord the press alone plays it on.
                if (FollowsPlayedChord(d, c)) strumsOn = false;
            }
        }
        // Chords due in the same frame are merged into one strum. An open note holds no button but
        // still strums through here.
        strummed |= strumsOn;
    }
    for (u32 i = 0; i < kButtons; ++i) {
        // Press marks the frame a button goes down, Hold every frame it stays down.
        if (!held[i]) continue;
        if (!m_abPrevious[i]) out.Press(i);
        out.Hold(i);
    }
    // A strummed chord strums as a player would, down.
    if (strummed) out.strum |= 1u;
    // Must follow the loop above, which compares against the last frame's buttons.
    std::copy(std::begin(held), std::end(held), m_abPrevious);
}

void CTouchInputGenerator::ResetState() { std::memset(m_auPrevious, 0, sizeof m_auPrevious); }

// Turns lane states into touch input, where the previous frame's state decides whether a finger
// newly lands. States 1 and 3 hold, 2 taps, 4 and 5 swipe left and right, and others leave the
// lane empty.
void CTouchInputGenerator::ApplyLaneStates(const u8 (&states)[kLanes], SGuitarPlayerInput& out) {
    for (u32 i = 0; i < kLanes; ++i) {
        const u32 bit = 1u << i;
        switch (states[i]) {
            case 1:
            case 3:
                out.Hold(i);
                break;
            case 2:
                // A lane that stays in state 2 over several frames is tapped once, on the first.
                // Going from held (1) to 2 does tap, so a new gem can follow a sustained one on
                // the same lane.
                if (m_auPrevious[i] != 2) out.tapMask |= bit;
                // A tap holds its lane as a finger on the screen does: the
                // judgement tests the held byte, not only the mask.
                out.Hold(i);
                break;
            case 4:
            case 5:
                // A swipe taps just on a lane that was empty; a finger already down slides on
                // without landing again.
                if (m_auPrevious[i] == 0) out.tapMask |= bit;
                out.Hold(i);
                (states[i] == 4 ? out.swipeLeftMask : out.swipeRightMask) |= bit;
                break;
            default: break;
        }
        // Stored for empty lanes too, which is what lets a lane be tapped again after a gap.
        m_auPrevious[i] = states[i];
    }
}

void CTouchInputGenerator::GenerateInput(f32 now, SGuitarPlayerInput& out) {
    if (m_iChartIndex == -1 || !m_pPlayer || !m_pOwner) return;
    u8 states[kLanes] = {};
    const i32 d = m_pPlayer->GetDifficulty();
    const i32 p = m_pPlayer->GetPlayerIndex();
    const f32 lead = GetStrikeLead();
    for (u32 k = 0; k < m_pOwner->GetCandidateCount(); ++k) {
        const u32 c = m_pOwner->GetCandidate(k);
        const SChordRecord* chord = m_pOwner->GetChord(m_iChartIndex, d, c);
        const GemRecord* g = chord ? Gem(chord->m_uFirst) : nullptr;
        // The same due and pending test as for buttons; a missing or empty chord is skipped as
        // well.
        if (!g || !(g->m_fTime - lead < now) || m_pOwner->IsChordPending(c) != 1) continue;
        const bool sustained = m_pOwner->IsChordSustained(c) != 0;
        for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
            const i32 index = GemIndexTable::Lookup(*chord, i);
            const GemRecord* gem = index < 0 ? nullptr : Gem(u32(index));
            if (!gem) break;
            if (m_pOwner->HoldsNothing(*gem)) continue;
            const u32 lane = m_pOwner->ButtonOf(*gem, p);
            if (lane >= kLanes) continue;
            // A new gem is a tap (2); a sustained one is held (1).
            const u8 state = sustained ? ((gem->m_uFlags & GemFlags::kHeld) ? 1 : 0) : 2;
            // When two chords want the same lane, the higher state wins, so a new tap (2) is not
            // lost under a sustain (1).
            states[lane] = std::max(states[lane], state);
        }
    }
    ApplyLaneStates(states, out);
}

// ---- the gem-list chord owner ----

void CGemListChordOwner::SetGems(const GemRecord* gems, u32 count) {
    // The gems are copied, so the caller's array may go afterwards. The pointers below refer into
    // this copy and stay valid until the next SetGems.
    m_gems.assign(gems, gems + count);
    m_pointers.resize(count);
    for (u32 i = 0; i < count; ++i) m_pointers[i] = &m_gems[i];
    m_array.m_ppGems = m_pointers.data();
    m_array.m_uCount = count;
    m_chords.clear();
    m_chordEnd.clear();
    for (u32 i = 0; i < count; ++i) {
        const GemRecord& g = m_gems[i];
        SChordRecord* last = m_chords.empty() ? nullptr : &m_chords.back();
        const u32 n = last ? last->GetGemCount() : 0;
        // Gems join the last chord when their time matches its first gem's within 0.00001, there
        // is room, and the distance fits the byte offset. Just the last chord is tested, so the
        // gems must come sorted by time. Gems 7 and 8 at the same time make a chord with first gem
        // 7 and offset 1 in slot 0.
        if (last && n < SChordRecord::kMaxGems && std::fabs(g.m_fTime - m_gems[last->m_uFirst].m_fTime) <= 0.00001f &&
            i - last->m_uFirst < 255) {
            last->m_auOffsets[n - 1] = u8(i - last->m_uFirst);
            if (g.IsSustain()) m_chordEnd.back() = std::max(m_chordEnd.back(), g.m_fEnd);
            continue;
        }
        SChordRecord chord;
        chord.m_uFirst = u16(std::min<u32>(i, 0xFFFE));
        m_chords.push_back(chord);
        // A chord without sustain ends at its own time; IsChordPending tells the two kinds apart
        // by this.
        m_chordEnd.push_back(g.IsSustain() ? g.m_fEnd : g.m_fTime);
    }
    // Candidates and due flags index the chord list, so they are reset along with it.
    m_dueBefore.assign(m_chords.size(), 0);
    m_candidates.clear();
    m_uCursor = 0;
}

// Called once per frame before the input is generated. The due flags are set from the previous
// frame's clock and lead, so the loop must run before those are overwritten; a chord thus counts
// as new in its first due frame and as sustained from the next.
void CGemListChordOwner::Advance(f32 now, f32 lead) {
    // What was due in the previous frame is sustained from now on.
    for (u32 c : m_candidates)
        if (m_gems[m_chords[c].m_uFirst].m_fTime - m_fLead < m_fNow) m_dueBefore[c] = 1;
    m_fNow = now;
    m_fLead = lead;
    // Skips chords that are over and stops at the first one still pending. Finished chords behind
    // a long sustain therefore remain candidates, and the generators drop them by their own
    // pending test.
    while (m_uCursor < m_chords.size() && !IsChordPending(m_uCursor) &&
           m_gems[m_chords[m_uCursor].m_uFirst].m_fTime - lead < now)
        ++m_uCursor;
    m_candidates.clear();
    for (u32 c = m_uCursor; c < m_chords.size(); ++c) {
        // Chords are in time order, so the first one not yet due ends the search.
        if (m_gems[m_chords[c].m_uFirst].m_fTime - lead >= now) break;
        m_candidates.push_back(c);
    }
}

const SChordRecord* CGemListChordOwner::GetChord(i32, i32, u32 c) const {
    return c < m_chords.size() ? &m_chords[c] : nullptr;
}

// A chord without sustain stays pending for the longer of the lead and kLateWindow after its time;
// a sustained one until its end, or for the lead if that is later. A sustain from 4.0 to 6.0 with
// a lead of 0.018 is pending up to 6.0. Chords still ahead also give 1, so callers check the due
// time themselves.
u32 CGemListChordOwner::IsChordPending(u32 c) const {
    if (c >= m_chords.size()) return 0;
    const f32 time = m_gems[m_chords[c].m_uFirst].m_fTime;
    const f32 late = m_chordEnd[c] > time ? m_fLead : std::max(m_fLead, kLateWindow);
    return m_fNow <= std::max(time + late, m_chordEnd[c]) ? 1 : 0;
}

u32 CGemListChordOwner::IsChordSustained(u32 c) const { return c < m_dueBefore.size() ? m_dueBefore[c] : 0; }

u32 CGemListChordOwner::ButtonOf(const GemRecord& gem, i32 playerIndex) const {
    return NoteId::ButtonOf(gem.m_uFlags & GemFlags::kNoteMask, playerIndex);
}

u32 CGemListChordOwner::PairedButtonOf(const GemRecord& gem, i32 playerIndex) const {
    return NoteId::ButtonOf(NoteId::PairedNote(gem.m_uFlags & GemFlags::kNoteMask), playerIndex);
}

bool CGemListChordOwner::HoldsNothing(const GemRecord& gem) const {
    return NoteId::HoldsNothing(gem.m_uFlags & GemFlags::kNoteMask);
}

// ---- the judgement's chord owner ----

u32 CJudgementChordOwner::GetCandidateCount() const {
    const CNoteWindow* w = Window();
    return w && w->m_pDue ? w->m_pDue->m_uCount : 0;
}

// An index out of range gives 0, which is also a valid chord number, so callers must stay below
// GetCandidateCount.
u32 CJudgementChordOwner::GetCandidate(u32 i) const {
    const CNoteWindow* w = Window();
    return w && w->m_pDue && i < w->m_pDue->m_uCount ? u32(w->m_pDue->m_aiItems[i]) : 0;
}

const SChordRecord* CJudgementChordOwner::GetChord(i32, i32 difficulty, u32 c) const {
    // The window judges the chords of the stream's current track slot; a
    // difficulty outside the tables is judged as the highest, so is it here.
    const CNoteWindow* w = Window();
    if (!w) return nullptr;
    const u32 d = difficulty >= 0 && difficulty < 5 ? u32(difficulty) : 4;
    return w->GetChord(m_pStream->m_uTrackSlot, d, i32(c));
}

// A hit chord still counts as pending, because its held gems need their buttons down until the
// judgement moves it to another state.
u32 CJudgementChordOwner::IsChordPending(u32 c) const {
    const CNoteWindow* w = Window();
    if (!w || !w->m_pChordStates) return 0;
    const u32 state = w->m_pChordStates->GetState(i32(c));
    return state == 0 || state == kChordHit ? 1 : 0;
}

// Here a chord is sustained once it was hit, not once a frame has passed, so a strike the
// judgement has not yet taken is offered again.
u32 CJudgementChordOwner::IsChordSustained(u32 c) const {
    const CNoteWindow* w = Window();
    return w && w->m_pChordStates && w->m_pChordStates->GetState(i32(c)) == kChordHit ? 1 : 0;
}

// Without a window the state is 0, which is neither the 1 that allows a strum nor the 2 of a
// played gem.
u32 CJudgementChordOwner::GetGemState(u32 firstWord) const {
    const CNoteWindow* w = Window();
    return w && w->m_pGemStates ? w->m_pGemStates->GetState(i32(firstWord)) : 0;
}

const SGemArray* CJudgementChordOwner::GetSongGems(const CEventDataSongBegin&) const {
    return m_pStream ? &m_pStream->GetSongGems() : nullptr;
}

u32 CJudgementChordOwner::ButtonOf(const GemRecord& gem, i32 playerIndex) const {
    const i32 lane = GemTypes::LaneOf(gem, playerIndex, TouchPlay::IsActive());
    return lane < 0 ? NoteId::kNone : u32(lane);
}

// Without a second lane the gem's own button is returned; holding the same button twice changes
// nothing.
u32 CJudgementChordOwner::PairedButtonOf(const GemRecord& gem, i32 playerIndex) const {
    const bool touch = TouchPlay::IsActive();
    const i32 lane = GemTypes::HasSecondLane(gem, touch) ? GemTypes::SecondLaneOf(gem, playerIndex, touch) : -1;
    return lane < 0 ? ButtonOf(gem, playerIndex) : u32(lane);
}

bool CJudgementChordOwner::HoldsNothing(const GemRecord& gem) const {
    // An open note is played with no lane held.
    return GemTypes::LaneOf(gem, 0, TouchPlay::IsActive()) < 0;
}

// ---- the gameponent ----

namespace {
struct SAutoplayHandler {
    const char* name;
    void (CAutoPlayGuitarGameponent::*fn)(u32, u32, u32, uptr);
};
}  // namespace

// Both roles start on their own gem list and stay disabled until a song begins. The owners must be
// set before the generators that are given their pointers.
CAutoPlayGuitarGameponent::CAutoPlayGuitarGameponent(bool touch) : m_bTouch(touch) {
    for (u32 r = 0; r < kRoles; ++r) {
        m_apOwners[r] = &m_aGemOwners[r];
        if (m_bTouch)
            m_apBrains[r] = new CTouchInputGenerator(m_apOwners[r]);
        else
            m_apBrains[r] = new CButtonInputGenerator(m_apOwners[r]);
    }
    SetEnabled(false);
    Subscribe(true);
}

CAutoPlayGuitarGameponent::~CAutoPlayGuitarGameponent() {
    // Handlers are removed before the generators go, so no event reaches a half-destroyed object.
    Subscribe(false);
    for (u32 r = kRoles; r-- > 0;) {
        delete m_apBrains[r];
        m_apBrains[r] = nullptr;
    }
}

void CAutoPlayGuitarGameponent::Subscribe(bool on) {
    static const SAutoplayHandler kTable[] = {
        {"EVENT_SONG_BEGIN", &CAutoPlayGuitarGameponent::OnSongBegin},
        {"EVENT_SONG_END", &CAutoPlayGuitarGameponent::OnSongEnd},
        {"EVENT_GAMEPLAY_HAS_PAUSED", &CAutoPlayGuitarGameponent::OnPaused},
        {"EVENT_GAMEPLAY_HAS_UNPAUSED", &CAutoPlayGuitarGameponent::OnPaused},
        {"EVENT_GUITAR_SET_AUTOPLAY_ENABLED", &CAutoPlayGuitarGameponent::OnAutoplayEnabled},
        {"EVENT_GUITAR_SET_AUTOPLAY_DISABLED", &CAutoPlayGuitarGameponent::OnAutoplayDisabled},
        {"EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_ENABLED", &CAutoPlayGuitarGameponent::OnOverrideEnabled},
        {"EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_DISABLED", &CAutoPlayGuitarGameponent::OnOverrideDisabled},
    };
    EventManager& events = EventManager::Instance();
    // Asking for the state already in force does nothing, so no handler is registered twice.
    if (!events.IsInitialised() || on == m_bSubscribed) return;
    if (on) {
        for (const SAutoplayHandler& h : kTable) events.Subscribe(h.name, EventDelegate(this, h.fn));
    } else {
        for (size_t i = std::size(kTable); i-- > 0;) events.Unsubscribe(kTable[i].name, EventDelegate(this, kTable[i].fn));
    }
    m_bSubscribed = on;
}

u32 CAutoPlayGuitarGameponent::Initialise(IAllocPool* heap) {
    CGameModeGameponentBase::Initialise(heap);
    m_output.SetPublishName(kPublishName);
    return m_pOutput->Add(&m_output);
}

u32 CAutoPlayGuitarGameponent::Reset(f32) {
    for (SGuitarPlayerInput& e : m_output.entries) e = SGuitarPlayerInput{};
    return 0;
}

// Null selects the role's own gem list, so the owner pointer is never null and Update can advance
// it unchecked.
void CAutoPlayGuitarGameponent::SetChordOwner(u32 r, IAutoplayChordOwner* owner) {
    if (r >= kRoles) return;
    m_apOwners[r] = owner ? owner : &m_aGemOwners[r];
    m_apBrains[r]->SetOwner(m_apOwners[r]);
}

void CAutoPlayGuitarGameponent::SetGems(u32 r, const GemRecord* gems, u32 count) {
    if (r < kRoles) m_aGemOwners[r].SetGems(gems, count);
}

// The judgement owners are overwritten in place, so pointers to them stay good when the stream
// changes. A null stream puts both roles back on their gem lists.
void CAutoPlayGuitarGameponent::UseJudgement(const CGemStream* stream) {
    for (u32 r = 0; r < kRoles; ++r) {
        m_aJudgementOwners[r] = CJudgementChordOwner(stream, r);
        SetChordOwner(r, stream ? &m_aJudgementOwners[r] : nullptr);
    }
}

void CAutoPlayGuitarGameponent::SetControlSource(CGameponentGuitarLocalPlay::ControlSource source) {
    g_controls.store(source);
}

void CAutoPlayGuitarGameponent::Wire(u32 r, CPlayer* player, f32 timeStep) {
    if (r >= kRoles) return;
    m_afTimeStep[r] = timeStep;
    m_apBrains[r]->SetPlayer(player);
    m_apBrains[r]->SetLeadTime(timeStep);
}

u32 CAutoPlayGuitarGameponent::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    if (!IsEnabled()) return result;
    const f32 now = GetGameTimeWithOffset(CGameTimeRecord::Get(), 1);
    // Tracked before the steps are read, so this frame's step counts, and even when nobody
    // autoplays, so the history is ready when someone does.
    TrackClock(now);
    const f32 usualStep = GetUsualClockStep(), largestStep = GetLargestClockStep();
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return result;
    const CGameponentGuitarLocalPlay::ControlSource controls = g_controls.load();
    bool played = false;
    for (u32 r = 0; r < kRoles; ++r) {
        CPlayer* player = players->GetPlayerForRole(kRoleGuitar, r);
        if (!player || !player->IsLocal() || !CGuitarGameponent::TakesPartInPlay(*player)) continue;
        // Either switch is enough to play, while a pause overrules both.
        if (!(m_abAutoplay[r] || m_abOverride[r]) || m_abPaused[r]) continue;
        // Roles pick the generator, but the output is indexed by the player's slot, which may
        // differ from the role.
        const i32 slot = player->GetPlayerIndex();
        if (slot < 0 || slot >= i32(CGuitarPlayerInputGameponentData::kSlots)) continue;
        CGuitarInputGenerator* brain = m_apBrains[r];
        // The player and clock steps must be set before GetStrikeLead is called, as it derives the
        // lead from the player's difficulty and those steps.
        if (brain->GetPlayer() != player) brain->SetPlayer(player);
        brain->SetClockSteps(usualStep, largestStep);
        m_apOwners[r]->Advance(now, brain->GetStrikeLead());
        SGuitarPlayerInput& record = m_output.entries[slot];
        // Starting from an empty record keeps last frame's presses and strums from being repeated.
        record = SGuitarPlayerInput{};
        brain->GenerateInput(now, record);
        const CFeatureSet* map = controls ? controls(u32(slot)) : nullptr;
        // The power button is still taken from the player's real controls, so it can be used while
        // the autoplay handles the notes.
        if (map && CGameponentGuitarLocalPlay::kPower < map->m_aButtons.Count() &&
            map->m_aButtons[CGameponentGuitarLocalPlay::kPower].IsPressed())
            record.powerButton = 1;
        record.valid = 1;
        played = true;
    }
    // The autoplay plays for its players: they are not idle, and the song
    // session's idle pause must not stop a song nobody can resume.
    if (played && EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED"), EventArgNone);
    return result;
}

void CAutoPlayGuitarGameponent::TrackClock(f32 now) {
    // A clock set back (a new song, a rewind) is no step.
    const f32 step = m_bClockStarted && now > m_fLastNow ? now - m_fLastNow : 0.0f;
    // Steps are capped so that one long stall cannot stretch the strike lead without limit. The
    // array is a ring of the last kClockFrames steps.
    m_afClockSteps[m_uClockFrame] = step < kMaxClockStep ? step : kMaxClockStep;
    m_uClockFrame = (m_uClockFrame + 1) % kClockFrames;
    m_fLastNow = now;
    m_bClockStarted = true;
}

f32 CAutoPlayGuitarGameponent::GetUsualClockStep() const {
    // Frames in which the clock stood still are no step: the values a
    // strum can be stamped with lie a moving step apart.
    f32 sum = 0.0f;
    u32 moves = 0;
    for (f32 s : m_afClockSteps) {
        sum += s;
        moves += s > 0.0f ? 1 : 0;
    }
    // Steps of 0.016, 0 and 0.020 with the rest zero average to 0.036 / 2 = 0.018. With no
    // movement yet the result is 0.
    return moves ? sum / f32(moves) : 0.0f;
}

f32 CAutoPlayGuitarGameponent::GetLargestClockStep() const {
    f32 largest = 0.0f;
    for (f32 s : m_afClockSteps) largest = s > largest ? s : largest;
    return largest;
}

void CAutoPlayGuitarGameponent::OnSongBegin(u32, u32, u32, uptr) {
    SetEnabled(true);
    // Steps from the last song must not shape this one's lead; clearing the started flag makes the
    // first tracked step 0.
    std::fill(std::begin(m_afClockSteps), std::end(m_afClockSteps), 0.0f);
    m_bClockStarted = false;
    m_abPaused[0] = m_abPaused[1] = false;
    // The configuration's switch plays every guitarist's part.
    const CGameConfig* config = GameConfig::Get();
    // The configuration can just switch autoplay on here. Flags set by events before the song
    // began are kept.
    if (config && (config->AutoplayGuitar != 0 || config->AutoplayAll != 0)) m_abAutoplay[0] = m_abAutoplay[1] = true;
}

void CAutoPlayGuitarGameponent::OnSongEnd(u32, u32, u32, uptr) {
    // Both switches last for one song and must be requested again for the next.
    m_abAutoplay[0] = m_abAutoplay[1] = false;
    m_abOverride[0] = m_abOverride[1] = false;
    SetEnabled(false);
}

// Serves both the paused and the unpaused event, so the payload decides: values 0 and 4 mean not
// paused. If gameplay was active the change applies to both roles, otherwise to the role of the
// payload's player.
void CAutoPlayGuitarGameponent::OnPaused(u32, u32 kind, u32, uptr payload) {
    const auto* p = PayloadAs<CEventDataGameplayHasPaused>(kind, payload);
    if (!p) return;
    const bool paused = p->m_bPaused != 0 && p->m_bPaused != 4;
    if (p->m_bGameplayWasActive) {
        m_abPaused[0] = m_abPaused[1] = paused;
        return;
    }
    const i32 r = RoleOfPayload(kind, payload);
    if (r >= 0 && r < i32(kRoles)) m_abPaused[r] = paused;
}

// Gives -1 when the payload carries no player, which the callers' range checks reject.
i32 CAutoPlayGuitarGameponent::RoleOfPayload(u32 kind, uptr payload) const {
    const auto* p = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!p) return -1;
    return PlayerRef{p->m_iPlayerIndex, p->m_pPlayer}.GetRoleIndex();
}

// Sets the role's flag and posts the opposite as the player's drop-out permission: while autoplay
// is on, dropping out is disabled.
void CAutoPlayGuitarGameponent::SetAutoplayFromPayload(u32 kind, uptr payload, bool on) {
    const auto* p = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    if (!p) return;
    const i32 r = RoleOfPayload(kind, payload);
    if (r < 0 || r >= i32(kRoles)) return;
    m_abAutoplay[r] = on;
    CEventDataSetDropInDropOutEnabled drop;
    drop.m_iPlayerIndex = -1;
    CGamePlayers* players = CGamePlayers::Get();
    // The posted index is -1, so the player is named by pointer: the payload's own, or one looked
    // up by its index.
    drop.m_pPlayer = p->m_pPlayer ? p->m_pPlayer : (players ? players->GetPlayerChecked(p->m_iPlayerIndex) : nullptr);
    drop.m_bEnabled = !on;
    drop.m_uRequester = 8;
    EventManager::Instance().Post(CEventName("EVENT_PLAYER_SET_DROP_OUT_ENABLED"), SEventArg::Payload(&drop));
}

void CAutoPlayGuitarGameponent::OnAutoplayEnabled(u32, u32 kind, u32, uptr payload) {
    SetAutoplayFromPayload(kind, payload, true);
}
void CAutoPlayGuitarGameponent::OnAutoplayDisabled(u32, u32 kind, u32, uptr payload) {
    SetAutoplayFromPayload(kind, payload, false);
}
// The override is a flag apart from the autoplay one and posts no drop-out change. Clearing one
// leaves the other in force.
void CAutoPlayGuitarGameponent::OnOverrideEnabled(u32, u32 kind, u32, uptr payload) {
    if (PayloadAs<CEventDataGuitarPlayer>(kind, payload)) {
        const i32 r = RoleOfPayload(kind, payload);
        if (r >= 0 && r < i32(kRoles)) m_abOverride[r] = true;
    }
}
void CAutoPlayGuitarGameponent::OnOverrideDisabled(u32, u32 kind, u32, uptr payload) {
    if (PayloadAs<CEventDataGuitarPlayer>(kind, payload)) {
        const i32 r = RoleOfPayload(kind, payload);
        if (r >= 0 && r < i32(kRoles)) m_abOverride[r] = false;
    }
}
