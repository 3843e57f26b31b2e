/*
 * Answers HUD queries about one guitar position's notes by going through the position's play
 * context at call time, so note data is not cached between calls. Record() is the gate: when it
 * yields null, the queries that depend on it return a neutral value such as -1, 0 or false.
 * Sections are numbered with the due chords first and the passed chords after them, and the count,
 * id and kind queries must keep to that same order.
 */
#include "hud/views/play_notes.h"

#include "game/rules/guitar/guitar_gameponent.h"
#include "game/track/gem_ids.h"

i32 HUDNoteLaneGroup(u32 id) { return GemNote::GetLane(id); }

const CGuitaristData* CHUDPlayNotes::Record() const {
    const auto* context = m_pView ? static_cast<const CPlayContext*>(m_pView->GetPositionNoteState(m_uPosition)) : nullptr;
    // The guitar part that made the context clears its process-wide entry
    // when it goes: a context left on the view from an earlier part is not
    // read.
    if (!context || context != CGuitarGameponent::GetPlayContext(m_uPosition)) return nullptr;
    const CGuitaristData* r = context->GetRecord();
    // A record without a gem stream counts as no record, which lets GetGemRecord() dereference
    // m_pGemStream unchecked.
    return r && r->m_pGemStream ? r : nullptr;
}

i32 CHUDPlayNotes::GetCurrentIndex() const {
    const CGuitaristData* r = Record();
    return r ? i32(r->GetTrackSlot()) : -1;
}

i32 CHUDPlayNotes::GetDifficulty() const {
    const CGuitaristData* r = Record();
    return r ? i32(r->GetDifficulty()) : 0;
}

f32 CHUDPlayNotes::GetCurrentTime() const {
    const CGuitaristData* r = Record();
    return r ? r->m_fJudgementTime : 0.0f;
}

u32 CHUDPlayNotes::GetSectionCount() const {
    const CGuitaristData* r = Record();
    const CNoteWindow* w = r ? r->GetNoteWindow() : nullptr;
    if (!w || !w->m_pDue || !w->m_pPassed) return 0;
    return w->m_pDue->m_uCount + w->m_pPassed->m_uCount;
}

i32 CHUDPlayNotes::GetSectionId(u32 i) const {
    const CGuitaristData* r = Record();
    const CNoteWindow* w = r ? r->GetNoteWindow() : nullptr;
    if (!w || !w->m_pDue || !w->m_pPassed) return -1;
    const SChordList& due = *w->m_pDue;
    if (i < due.m_uCount) return due.m_aiItems[i];
    // With 3 due and 2 passed chords, index 4 becomes 1 and reads the second passed id, while
    // index 5 becomes 2 and gives -1.
    i -= due.m_uCount;
    return i < w->m_pPassed->m_uCount ? w->m_pPassed->m_aiItems[i] : -1;
}

u32 CHUDPlayNotes::GetSectionKind(u32 i) const {
    const CGuitaristData* r = Record();
    const CNoteWindow* w = r ? r->GetNoteWindow() : nullptr;
    // An index past both lists also reports the passed kind, so the kind alone does not prove that
    // a section exists.
    return w && w->m_pDue && i < w->m_pDue->m_uCount ? u32(kDueKind) : u32(kPassedKind);
}

bool CHUDPlayNotes::GetSectionGems(i32 section, i32 difficulty, i32 index, const u32*& gems, u32& count) {
    // The caller gets a pointer to the member buffer, which the next call overwrites. Pointer and
    // count are set before the checks, so a false return still leaves an empty list.
    gems = m_auGems;
    count = 0;
    const CGuitaristData* r = Record();
    const CNoteWindow* w = r ? r->GetNoteWindow() : nullptr;
    if (!w || index < 0 || difficulty < 0 || difficulty >= 5 || !w->HasChord(u32(index), u32(difficulty), section))
        return false;
    const SChordRecord* chord = w->GetChord(u32(index), u32(difficulty), section);
    if (!chord) return false;
    for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
        const i32 g = GemIndexTable::Lookup(*chord, i);
        // The first negative entry ends the chord's gem list.
        if (g < 0) break;
        m_auGems[count++] = u32(g);
    }
    return true;
}

bool CHUDPlayNotes::GetGemRecord(u32 gem, SGemRecord& out) const {
    const CGuitaristData* r = Record();
    if (!r) return false;
    const CGemStream& stream = *r->m_pGemStream;
    const GemRecord* g = stream.GetSongGems().Get(i32(gem));
    if (!g) return false;
    out.start = g->m_fTime;
    // A gem that is no sustain, or whose end is not after its start, gets a zero length.
    out.end = g->IsSustain() && g->m_fEnd > g->m_fTime ? g->m_fEnd : g->m_fTime;
    out.noteId = GemTypes::TypeOf(*g);
    i32 partner = -1;
    // An end gem's entry is -1; a partner is a later gem of the song.
    out.linked = stream.FindPartner(r->GetDifficulty(), g->m_uId, &partner) && partner > 0 &&
                         stream.GetSongGems().Get(partner)
                     ? partner
                     : -1;
    out.value = r->m_pGemStates ? r->m_pGemStates->GetState(i32(g->m_uId)) : 0;
    return true;
}

i32 CHUDPlayNotes::GetNoteLaneGroup(u32 noteId) const { return HUDNoteLaneGroup(noteId); }
