/*
 * Holds one guitarist's judgement state over three spans: BindTo starts it for a player and
 * window, FrameClear blanks a frame's results, and SongReset returns the play state to its start
 * while the bindings stay. The Receive methods take in event payloads once SameClass has confirmed
 * their class, and the queries answer from the bound stream and player, with fallbacks for null.
 */
#include "game/rules/guitar/guitarist_data.h"

#include "game/session/players.h"

#include <algorithm>

namespace {
// The class is checked through the type's name hash before the cast, so a payload of an unrelated
// class or another argument kind gives null.
template <typename T>
const T* SameClass(u32 kind, uptr payload) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !payload) return nullptr;
    const IObject* o = reinterpret_cast<const IObject*>(payload);
    if (!o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash())) return nullptr;
    return static_cast<const T*>(o);
}

// Both counts go to the full list size, not 0: the records are present but blank, with m_uValid at
// 0.
void DefaultResults(CGuitaristData& d) {
    for (CGuitarHitData& h : d.hits) h = CGuitarHitData();
    d.hitCount = CGuitaristData::kListSize;
    for (CGuitarMissData& m : d.misses) m = CGuitarMissData();
    d.missCount = CGuitaristData::kListSize;
}
}  // namespace

void CGuitarPlayerInputGameponentData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = SameClass<CGuitarPlayerInputGameponentData>(kind, payload);
    if (!o || o == this) return;
    // Slots are merged one by one: when only slot 1 of the source is valid, slots 0 and 2 here
    // keep their records.
    for (u32 i = 0; i < kSlots; ++i)
        if (o->entries[i].valid) entries[i] = o->entries[i];
}

// The strum timer, follow-on chords, miss run and last judged gem time are left alone, since they
// span frames.
void CGuitaristData::FrameClear() {
    m_input = SGuitarPlayerInput();
    m_uStrumActive = 0;
    std::fill(std::begin(m_auLanesHit), std::end(m_auLanesHit), 0u);
    std::fill(std::begin(m_auLanesInTime), std::end(m_auLanesInTime), 0u);
    m_uWhammyMoving = 0;
    m_fPreviousWhammy = 0.0f;
    m_uGoodStrum = 0;
    m_uPreviousGoodStrum = 0;
    m_uMissed = 0;
    m_uHitBatchPending = 0;
    m_uSustainCount = 0;
    m_fWhammyOutput = 0.0f;
    // Last frame's flag has to be taken before the next line clears it, or it would always read 0.
    m_uSustainHeldLastFrame = m_uSustainHeld;
    m_uSustainHeld = 0;
    m_uResultState = m_uAnyHit = m_uBadStrum = m_uStrumWasted = m_uStrumExpired = m_uAnyJudged = 0;
    DefaultResults(*this);
    m_fLastHitTimeOffset = 0.0f;
    m_afSectionWindow[0] = FLT_MAX;
    m_afSectionWindow[1] = -FLT_MAX;
    m_uSectionCompleted = 0;
    m_newlyDown.Clear();
}

void CGuitaristData::SongReset() {
    m_fJudgementTime = FLT_MAX;
    m_fStrumTimer = 0.0f;
    m_uStrumActive = 0;
    std::fill(std::begin(m_auLanesHit), std::end(m_auLanesHit), 0u);
    std::fill(std::begin(m_auLanesInTime), std::end(m_auLanesInTime), 0u);
    std::fill(std::begin(m_auHeldCopy), std::end(m_auHeldCopy), 0u);
    std::fill(std::begin(m_aiHitLanes), std::end(m_aiHitLanes), -1);
    std::fill(std::begin(m_aiMissedLanes), std::end(m_aiMissedLanes), -1);
    m_uWhammyMoving = 0;
    m_fPreviousWhammy = 0.0f;
    m_iMissRun = 0;
    m_followOn.Clear();
    m_uGoodStrum = m_uPreviousGoodStrum = 0;
    std::fill(std::begin(m_auTouch), std::end(m_auTouch), 0u);
    m_uMissed = m_uHitBatchPending = m_uSustainAllowed = m_uSustainCount = 0;
    m_uHeldNoteDropped = 0;
    m_iPreviousChord = -1;
    m_iLastCompletedSection = -1;
    m_fWhammyOutput = 0.0f;
    m_uSectionState = 0;
    m_uSustainHeldLastFrame = m_uSustainHeld = 0;
    m_iLastChord = -1;
    m_uResultState = m_uAnyHit = m_uBadStrum = m_uStrumWasted = m_uStrumExpired = m_uAnyJudged = 0;
    DefaultResults(*this);
    m_fLastHitTimeOffset = 0.0f;
    m_fLastJudgedGemTime = -FLT_MAX;
    m_fChargedAt = FLT_MAX;
    m_afSectionWindow[0] = FLT_MAX;
    m_afSectionWindow[1] = -FLT_MAX;
    m_newlyDown.Clear();
    if (m_pGemStream && m_iWindowIndex >= 0) m_pGemStream->ResetWindow(u32(m_iWindowIndex));
}

void CGuitaristData::BindTo(CGemStream* stream, CGemStateTable* gems, CChordStateTable* chords,
                            CGuitarPlayerInputGameponentData* input, CPlayer* player, i32 playerIndex,
                            i32 windowIndex) {
    // The song's gem array is not among the arguments, so it is kept aside over the reset and put
    // back.
    const SGemArray* songGems = m_pGems;
    CopyFrom(CGuitaristData());
    m_pGems = songGems;
    m_pGemStream = stream;
    m_pGemStates = gems;
    m_pChordStates = chords;
    m_pInputData = input;
    m_pPlayer = player;
    m_iPlayerIndex = playerIndex;
    m_iWindowIndex = windowIndex;
}

void CGuitaristData::CopyFrom(const CGuitaristData& o) {
    if (&o == this) return;
    *this = o;
    hitCount = std::min(hitCount, kListSize);
    missCount = std::min(missCount, kListSize);
    m_followOn.m_uCount = std::min(m_followOn.m_uCount, SChordList::kCapacity);
}

u32 CGuitaristData::GetDifficulty() const {
    const i32 d = m_pPlayer ? m_pPlayer->GetDifficulty() : 4;
    // Difficulties run from 0 to 4; anything else, such as -1, is read as 4 so it can serve as an
    // index.
    return d >= 0 && d < 5 ? u32(d) : 4;
}

u32 CGuitaristData::GetPlayerChordCount() const {
    const CNoteWindow* w = GetNoteWindow();
    if (!w) return 0;
    // Asks the player directly, because GetDifficulty would turn -1 into 4 and hide the case that
    // sums all five.
    const i32 d = m_pPlayer ? m_pPlayer->GetDifficulty() : i32(GetDifficulty());
    if (d != -1) return w->GetChordCount(GetTrackSlot(), GetDifficulty());
    u32 chords = 0;
    for (u32 k = 0; k < 5; ++k) chords += w->GetChordCount(GetTrackSlot(), k);
    return chords;
}

bool CGuitaristData::PostsEvents() const { return m_pPlayer && m_pPlayer->PostsEvents(); }

void CGuitarGameponentData::Receive(u32, u32 kind, u32, uptr payload) {
    // Both contexts are blanked before the payload is checked, so a payload that is refused still
    // leaves a fresh frame; a matching one then overwrites them.
    for (CGuitaristData& g : guitarists) g.FrameClear();
    const auto* o = SameClass<CGuitarGameponentData>(kind, payload);
    if (!o || o == this) return;
    count = std::min(o->count, kGuitarists);
    for (u32 i = 0; i < kGuitarists; ++i) guitarists[i].CopyFrom(o->guitarists[i]);
}
