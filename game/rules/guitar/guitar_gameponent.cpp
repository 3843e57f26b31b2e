/*
 * Runs the guitar rules for each guitarist: it owns the gem and chord state tables, one gem stream
 * shared between them, and a play context and ruleset logic per player. Loaded track markup is
 * converted into gem records and chords for its track slot, and the slot loaded last supplies the
 * song's gems when the song begins. Update first turns changed rulesets into running logic, then
 * hands each participating player's time and input to the context before that logic runs. Song,
 * pause and player events reset the records or switch the component on and off. Static getters
 * reach the current tables through file-level pointers.
 */
#include "game/rules/guitar/guitar_gameponent.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/guitar/solo_section_rules.h"
#include "game/rules/hud_access.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/track/track.h"
#include "game/track/track_events.h"
#include "game/track/track_score_sources.h"

#include <algorithm>
#include <atomic>

namespace {

// The solo sections read the current track's chart elements.
const CMarkupPool* CurrentTrackMarkupPool() {
    const CTrackManager* tracks = CTrackManager::Get();
    const CTrack* track = tracks ? tracks->GetCurrentTrack() : nullptr;
    // A track still loading may be filling its pool on its own thread.
    return track && track->GetLoadState() == kLoadReady ? &track->GetMarkupPool() : nullptr;
}

// These pointers own nothing. The constructor fills them and the destructor clears them, so the
// static getters return null while no component exists.
CGemStateTable* g_gemStates[CGuitarGameponent::kGuitarists] = {};
CChordStateTable* g_chordStates[CGuitarGameponent::kGuitarists] = {};
CGemStream* g_streams[CGuitarGameponent::kGuitarists] = {};
CPlayContext* g_contexts[CGuitarGameponent::kGuitarists] = {};
// While this holds a function, TakesPartInPlay returns that function's answer and skips its own
// role, sleep, chart and song checks.
std::atomic<CGuitarGameponent::PlayTest> g_playTest{nullptr};

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

f32 GameTime(u32 kind) { return GetGameTimeWithOffset(CGameTimeRecord::Get(), kind); }

// Null until VantaGemList::Install supplies a reader; OnActivateGems ignores its event until then.
std::atomic<VantaGemList::Reader> g_gemListReader{nullptr};

// The markup tables are big and live as long as the component: they go on
// their own heap when the memory map has it and it holds them all, else on
// the current one. The stream's chord arrays always ask the markup heap by
// name, so they count towards the room it must have.
IAllocPool* MarkupHeapWithRoom() {
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* heap = heaps ? heaps->FindHeap(CGuitarGameponent::kMarkupHeap) : nullptr;
    if (!heap) return nullptr;
    constexpr size_t kSlack = 4096;
    // Chord storage dominates the way this grows: each track slot needs a chord table plus
    // kDifficulties times kChordCapacity chord records. A new table or reserve placed on the
    // markup heap has to be added here, or the check below passes with too little room.
    const size_t needed = 2 * sizeof(CGemStateTable) + 2 * sizeof(CChordStateTable) + sizeof(CGemStream) +
                          CGemStream::kTrackSlots * (sizeof(CGemChordTable) + CGemChordTable::kDifficulties *
                                                                           CGemStream::kChordCapacity *
                                                                           sizeof(SChordRecord)) +
                          CGuitarGameponent::kChartReserveBytes + kSlack;
    const size_t used = heap->GetUsedBytesWithOverhead();
    // The first test keeps the subtraction from wrapping, since size_t is unsigned: size 100 with
    // 120 used would give a huge number instead of -20 and pass as plenty of room.
    if (used >= heap->GetSize() || heap->GetSize() - used < needed) {
        Log::Print(1, "Guitar", "heap \"%s\" has no room for the gem markup; it goes on the current heap\n",
                   CGuitarGameponent::kMarkupHeap);
        return nullptr;
    }
    return heap;
}
}  // namespace

// Stamps the bound record with this frame's judgement time and copies in the input entry of the
// player's slot. A context without a record does nothing. With a slot outside kSlots the time
// still moves on, but the record keeps the input it had.
void CPlayContext::PrepareFrame(f32 now, const CGuitarPlayerInputGameponentData& input, u32 slot) {
    if (!m_pRecord) return;
    m_pRecord->m_fJudgementTime = now;
    if (slot < CGuitarPlayerInputGameponentData::kSlots) m_pRecord->m_input = input.entries[slot];
}

CGuitarGameponent::CGuitarGameponent() {
    m_guitarData.count = kGuitarists;
    {
        // The scope ends before the contexts are created, so the markup heap is selected only for
        // the tables, the stream and the chart reserves.
        CScopedThreadHeap markup(MarkupHeapWithRoom());
        for (u32 k = 0; k < kGuitarists; ++k) {
            m_apGemStates[k] = new CGemStateTable();
            m_apChordStates[k] = new CChordStateTable();
            g_gemStates[k] = m_apGemStates[k];
            g_chordStates[k] = m_apChordStates[k];
        }
        // Built from both guitarists' tables, so it has to come after the loop that creates them;
        // the destructor deletes it before them.
        m_pStream = new CGemStream(m_apGemStates[0], m_apGemStates[1], m_apChordStates[0], m_apChordStates[1],
                                   CGemStream::kChordCapacity, false);
        for (u32 slot = 0; slot < kChartSlots; ++slot) {
            // Room taken now lets a later chart of up to this many gems load without allocating
            // during play.
            m_chartGems[slot].reserve(kReservedChartGems);
            m_chartPointers[slot].reserve(kReservedChartGems);
            m_chartSections[slot].reserve(kReservedChartSections);
            m_sectionPointers[slot].reserve(kReservedChartSections);
        }
    }
    for (u32 k = 0; k < kGuitarists; ++k) {
        m_apContexts[k] = new CPlayContext(&m_guitarData, k);
        g_contexts[k] = m_apContexts[k];
        // Both guitarists get the same stream, which is why the destructor deletes it once,
        // outside its loops.
        g_streams[k] = m_pStream;
    }
    Subscribe(true);
    // The solo sections are judged from the same tables.
    SoloSectionRules::Install();
    SoloSectionRules::SetPoolSource(&CurrentTrackMarkupPool);
}

// The order matters. Unsubscribing comes first so that no event reaches a component being taken
// apart, and the logics are stopped while the records, contexts, tables and config they may use
// still exist. The config is released here only if Shutdown has not already done it.
CGuitarGameponent::~CGuitarGameponent() {
    Subscribe(false);
    for (u32 k = 0; k < kGuitarists; ++k) ClearLogic(k);
    if (m_bConfigHeld) GuitarJudgementConfig::Release();
    for (u32 k = 0; k < kGuitarists; ++k) {
        // If another component was constructed in the meantime, these entries hold its pointers
        // and must stay; only entries that still match this component are cleared.
        if (g_gemStates[k] == m_apGemStates[k]) g_gemStates[k] = nullptr;
        if (g_chordStates[k] == m_apChordStates[k]) g_chordStates[k] = nullptr;
        if (g_contexts[k] == m_apContexts[k]) g_contexts[k] = nullptr;
        if (g_streams[k] == m_pStream) g_streams[k] = nullptr;
    }
    delete m_pStream;
    for (u32 k = 0; k < kGuitarists; ++k) {
        delete m_apGemStates[k];
        delete m_apChordStates[k];
        delete m_apContexts[k];
    }
}

void CGuitarGameponent::Subscribe(bool on) {
    // Asking for the current state again does nothing, so handlers are not registered twice. If
    // the event manager is not ready, m_bSubscribed stays as it was and a later call can still do
    // the work.
    if (on == m_bSubscribed || !EventsReady()) return;
    EventManager& ev = EventManager::Instance();
    struct SRow {
        const char* name;
        void (CGuitarGameponent::*fn)(u32, u32, u32, uptr);
    };
    // Row order is part of the contract: the index becomes the context word, and OnListenerEvent
    // switches on 7 to 13, from the difficulty change to the end of the fast-forward. A row
    // inserted before those shifts the numbers and the cases must follow. New rows are simplest to
    // add at the end.
    static const SRow rows[] = {
        {"EVENT_SONG_BEGIN", &CGuitarGameponent::OnSongBegin},
        {"EVENT_SONG_END", &CGuitarGameponent::OnSongEnd},
        {"EVENT_GAMEPLAY_HAS_PAUSED", &CGuitarGameponent::OnPause},
        {"EVENT_GAMEPLAY_HAS_UNPAUSED", &CGuitarGameponent::OnPause},
        {"EVENT_PLAYER_SENT_TO_SLEEP", &CGuitarGameponent::OnSleep},
        {"EVENT_SMART_BOMB_FIRED", &CGuitarGameponent::OnSmartBomb},
        {"EVENT_TRACK_POST_MARKUP_LOADED", &CGuitarGameponent::OnMarkupLoaded},
        {"EVENT_PLAYER_CHANGED_DIFFICULTY", &CGuitarGameponent::OnListenerEvent},
        {"EVENT_GUITAR_SET_AUTOPLAY_ENABLED", &CGuitarGameponent::OnListenerEvent},
        {"EVENT_GUITAR_SET_AUTOPLAY_DISABLED", &CGuitarGameponent::OnListenerEvent},
        {"EVENT_GUITAR_SET_IGNOREBADSTRUMS_ENABLED", &CGuitarGameponent::OnListenerEvent},
        {"EVENT_GUITAR_SET_IGNOREBADSTRUMS_DISABLED", &CGuitarGameponent::OnListenerEvent},
        {"EVENT_VANTAPOWER_DEACTIVATE_GEMS", &CGuitarGameponent::OnListenerEvent},
        {"EVENT_GAMEPLAY_CHEATFFREW_FINISHED", &CGuitarGameponent::OnListenerEvent},
        {"EVENT_VANTAPOWER_ACTIVATE_GEMS", &CGuitarGameponent::OnActivateGems},
    };
    for (const SRow& r : rows) {
        // The listener events share one handler that tells them apart by the
        // context word: the row's position.
        const u32 context = u32(&r - rows);
        if (on)
            ev.Subscribe(r.name, EventDelegate(this, r.fn), context);
        else
            ev.Unsubscribe(r.name, EventDelegate(this, r.fn));
    }
    m_bSubscribed = on;
}

// The judgement config is acquired before the base result is looked at, so it is held even when
// the base fails; Shutdown or the destructor gives it back. The flag keeps a second Initialise
// from acquiring it twice. On a base failure the data records are not added to the streams.
u32 CGuitarGameponent::Initialise(IAllocPool* heap) {
    const u32 r = CGameponent_Base::Initialise(heap);
    if (!m_bConfigHeld) {
        m_bConfigLoaded = GuitarJudgementConfig::Acquire();
        m_bConfigHeld = true;
    }
    m_uLogicCount = kGuitarists;
    m_guitarData.SetPublishName(kPublishName);
    if (r != 0) return r;
    GetOutputStream()->Add(&m_guitarData);
    GetInputStream()->Add(&m_rulesets);
    return GetInputStream()->Add(&m_input);
}

// Logics are stopped before the config is released. The tables, stream and contexts stay until the
// destructor, so the component can be initialised again without rebuilding them. Clearing the flag
// stops the destructor from releasing the config a second time.
u32 CGuitarGameponent::Shutdown() {
    CGameponent_Base::Shutdown();
    for (u32 k = 0; k < kGuitarists; ++k) ClearLogic(k);
    m_uLogicCount = 0;
    if (m_bConfigHeld) {
        GuitarJudgementConfig::Release();
        m_bConfigHeld = false;
    }
    return 0;
}

u32 CGuitarGameponent::Reset(f32) {
    for (CGuitaristData& g : m_guitarData.guitarists) g.FrameClear();
    m_input.ClearRecords();
    // A current slot outside the stream's range, such as -1, leaves the stream on the slot it had.
    // The slot is set before the note windows are updated, so that update already sees the new
    // one.
    if (const CTrackManager* tracks = CTrackManager::Get())
        if (tracks->GetCurrentSlot() >= 0 && tracks->GetCurrentSlot() < i32(CGemStream::kTrackSlots))
            m_pStream->m_uTrackSlot = u32(tracks->GetCurrentSlot());
    m_pStream->UpdateNoteWindows(0.0f);
    return 0;
}

u32 CGuitarGameponent::Update(f32 dt) {
    // Changed rulesets are handled before the players, so a new logic gets its first update in
    // this same frame.
    for (u32 slot = 0; slot < CRulesetGameponentData::kSlots; ++slot)
        if (m_rulesets.m_abChanged[slot]) {
            RunPlayerLogic(slot);
            m_rulesets.m_abChanged[slot] = 0;
        }
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return 0;
    u32 result = 0;
    for (u32 slot = 0; slot < CGamePlayers::kSlots; ++slot) {
        CPlayer* p = players->GetPlayerAtIndex(i32(slot));
        if (!p || !p->HasRole(kRoleGuitar)) continue;
        // Two numberings meet here: slot is the player's index among all players, k its position
        // among those with the guitar role. With a guitarist only at player index 1, slot is 1 and
        // k is 0. Input, rulesets and score flags go by slot; logics, contexts, tables and records
        // go by k.
        const i32 k = GuitarIndexOf(p);
        if (k < 0 || k >= i32(kGuitarists)) continue;
        if (TakesPartInPlay(*p) && m_apLogic[k]) {
            // The record must have this frame's time and input before the logic's update, or the
            // logic would judge with those of an earlier frame.
            m_apContexts[k]->PrepareFrame(GameTime(0), m_input, slot);
            result = m_apLogic[k]->Update(dt) == 1 ? 1 : 0;
        }
        // Runs for players who sat out this frame too: the built-in play test turns sleeping
        // players away, yet the first score flag is set precisely while the player sleeps.
        RefreshScoreFlags(*p, slot);
    }
    return result;
}

// Copies the active gameplay flags of one player slot into the guitar score state. Nothing is
// written unless that state is both active and attached, and slots from 3 up are ignored.
void CGuitarGameponent::RefreshScoreFlags(const CPlayer& p, u32 slot) {
    CPlayerStatistics* stats = CPlayerStatistics::Of(&p);
    CGuitarTrackScoreState* state = stats ? stats->GetGuitarStatistics() : nullptr;
    if (!state || !state->IsActive() || !state->IsAttached() || slot >= 3) return;
    u8* flags = state->m_abGuitarFlags;
    // The first flag latches: once the player slept through active play it
    // stays set for the song.
    flags[0] = (flags[0] || (p.IsAsleep() && m_active.m_notesInView.m_abFlags[slot])) ? 1 : 0;
    flags[1] = m_active.m_firstLatched.m_abFlags[slot] ? 1 : 0;
    flags[2] = m_active.m_secondLatched.m_abFlags[slot] ? 1 : 0;
}

// Stops the logic before deleting it and nulls the entry, which Update takes as having nothing to
// run. An index out of range or an empty entry is accepted, so callers need not check first.
void CGuitarGameponent::ClearLogic(u32 k) {
    if (k >= kGuitarists || !m_apLogic[k]) return;
    m_apLogic[k]->Stop();
    delete m_apLogic[k];
    m_apLogic[k] = nullptr;
}

void CGuitarGameponent::RunPlayerLogic(u32 slot) {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* p = players ? players->GetPlayerAtIndex(i32(slot)) : nullptr;
    if (!p || !p->HasRole(kRoleGuitar)) return;
    const i32 k = GuitarIndexOf(p);
    if (k < 0 || k >= i32(kGuitarists)) return;
    // The old logic goes before the new ruleset is examined, so a slot whose ruleset is now empty
    // or has no logic ends up with none instead of running the previous one.
    ClearLogic(u32(k));
    const CRuleset* ruleset = slot < CRulesetGameponentData::kSlots ? m_rulesets.m_apRulesets[slot].Get() : nullptr;
    if (!ruleset || !ruleset->m_pLogic) return;
    // Each player runs a copy: two players of one ruleset keep their own
    // trait state and context.
    auto* logic = new CGamehaviour(*ruleset->m_pLogic);
    CGamehaviourBindContext bind;
    // The owner is the guitarist's record inside m_guitarData, a member of this component, so it
    // outlives the logic. Binding comes before Start so the logic starts with its owner in place.
    bind.m_pOwner = &m_guitarData.guitarists[k];
    CGamehaviour::Bind(logic, bind);
    logic->Start();
    m_apLogic[k] = logic;
}

// Ties each guitarist's record to the shared stream, its own two tables, the input data and the
// player, then gives the record to the play context. A guitarist without a player is skipped and
// keeps its earlier binding. Call it again after players change role or position, since nothing
// here tracks that.
void CGuitarGameponent::PreparePlayers() {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    for (u32 k = 0; k < kGuitarists; ++k) {
        CPlayer* p = players->GetPlayerForRole(kRoleGuitar, k);
        if (!p || !p->HasRole(kRoleGuitar)) continue;
        CGuitaristData& record = m_guitarData.guitarists[k];
        record.BindTo(m_pStream, m_apGemStates[k], m_apChordStates[k], &m_input, p, p->GetPlayerIndex(), i32(k));
        m_apContexts[k]->Bind(&record);
        // The highway shows gem and chord states once a HUD exists.
        if (HUDAccess::GetHUDSystem()) {
            HUDAccess::SetGemStateTable(k, m_apGemStates[k]);
            HUDAccess::SetPlayContext(k, m_apContexts[k]);
        }
    }
}

// Finds the player's position among the guitar-role players, or -1 for a null player, no player
// list or a player without that role. The search covers the whole role count, not just
// kGuitarists, so callers still check the upper bound before indexing an array.
i32 CGuitarGameponent::GuitarIndexOf(const CPlayer* player) const {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !player) return -1;
    for (u32 k = 0; k < players->GetRoleCount(kRoleGuitar); ++k)
        if (players->GetPlayerForRole(kRoleGuitar, k) == player) return i32(k);
    return -1;
}

// Passing null brings back the built-in test.
void CGuitarGameponent::SetPlayTest(PlayTest test) { g_playTest.store(test); }

bool CGuitarGameponent::TakesPartInPlay(const CPlayer& p) {
    // The pointer is loaded once into a local, so a change from another thread between the check
    // and the call cannot turn it into null.
    if (PlayTest test = g_playTest.load()) return test(p);
    if (!p.HasRole(kRoleGuitar) || !p.IsActivated() || p.IsAsleep()) return false;
    if (!CurrentTrackHasChart(p.GetDifficulty())) return false;
    const CSongStateMachine* machine = CSongStateMachine::Get();
    return machine && machine->IsSongRunning();
}

// True only when the current track is ready, its markup is loaded and it has at least one chord at
// this difficulty. The load state is tested before the record is consulted, so a track still
// loading does not get that far.
bool CGuitarGameponent::CurrentTrackHasChart(i32 difficulty) {
    const CTrackManager* tracks = CTrackManager::Get();
    const CTrack* track = tracks ? tracks->GetCurrentTrack() : nullptr;
    if (!track || track->GetLoadState() != kLoadReady) return false;
    // Consulting a failed markup record posts the track's asset error.
    if (track->ConsultRecord(kAssetMarkup) != kAssetLoaded) return false;
    // Asking for guitarist 0 is enough, as the constructor gives each guitarist the same stream.
    const CGemStream* stream = GetGemStream(0);
    const CNoteWindow* window = stream ? stream->GetNoteWindow(0) : nullptr;
    const i32 slot = track->GetSlot();
    // The signed checks must precede the casts: a slot of -1 cast to u32 would become 4294967295.
    return window && difficulty >= 0 && difficulty < 5 && slot >= 0 &&
           window->GetChordCount(u32(slot), u32(difficulty)) != 0;
}

// These four return null for an index past the guitarists as well as when no component is alive,
// so callers have to test the result.
CGemStateTable* CGuitarGameponent::GetGemStateTable(u32 k) { return k < kGuitarists ? g_gemStates[k] : nullptr; }
CChordStateTable* CGuitarGameponent::GetChordStateTable(u32 k) { return k < kGuitarists ? g_chordStates[k] : nullptr; }
CGemStream* CGuitarGameponent::GetGemStream(u32 k) { return k < kGuitarists ? g_streams[k] : nullptr; }
CPlayContext* CGuitarGameponent::GetPlayContext(u32 k) { return k < kGuitarists ? g_contexts[k] : nullptr; }

void CGuitarGameponent::LoadChartSections(const std::vector<GemRecord>& sections, u32 trackSlot) {
    if (trackSlot >= kChartSlots) return;
    m_chartSections[trackSlot] = sections;
    IndexChartSections(trackSlot);
}

// Numbers the sections by position and rebuilds the pointer list the stream reads. The pointers
// lead into the vector's own elements, so every change to m_chartSections must be followed by this
// call before they are used again.
void CGuitarGameponent::IndexChartSections(u32 trackSlot) {
    std::vector<GemRecord>& list = m_chartSections[trackSlot];
    std::vector<const GemRecord*>& pointers = m_sectionPointers[trackSlot];
    pointers.clear();
    pointers.reserve(list.size());
    for (u32 i = 0; i < list.size(); ++i) {
        list[i].m_uId = i;
        pointers.push_back(&list[i]);
    }
    // A song in play keeps its own sections; the next one takes these at
    // its begin.
    if (m_pStream && !m_bSongInPlay)
        m_pStream->SetSections(SGemArray{pointers.data(), u32(pointers.size())});
}

// Takes a copy of the gems, so the caller's vector may go afterwards. A track slot out of range is
// ignored and the charts already loaded stay as they are.
void CGuitarGameponent::LoadChartGems(const std::vector<GemRecord>& gems, f32 s, f32 e, u32 trackSlot) {
    static_assert(kChartSlots == CGemStream::kTrackSlots, "a chart per track slot");
    if (trackSlot >= kChartSlots) return;
    m_chartGems[trackSlot] = gems;
    IndexChartGems(s, e, trackSlot);
}

// Gives each gem its position as id, so in a chart of three the ids are 0, 1 and 2 and match the
// pointer list. It then builds the slot's chords for the range s to e. As with the sections, the
// pointers lead into the chart vector and go stale if that vector changes without a new call.
void CGuitarGameponent::IndexChartGems(f32 s, f32 e, u32 trackSlot) {
    std::vector<GemRecord>& chart = m_chartGems[trackSlot];
    std::vector<const GemRecord*>& pointers = m_chartPointers[trackSlot];
    pointers.clear();
    pointers.reserve(chart.size());
    for (u32 i = 0; i < chart.size(); ++i) {
        chart[i].m_uId = i;
        pointers.push_back(&chart[i]);
    }
    // OnSongBegin takes both its gems and its sections from this slot, so loading a chart also
    // selects it for the next song.
    m_uLastChartSlot = trackSlot;
    SGemArray a;
    a.m_ppGems = pointers.data();
    a.m_uCount = u32(pointers.size());
    m_pStream->BuildAllChords(a, s, e, trackSlot);
}

// ---- events ----

void CGuitarGameponent::OnMarkupLoaded(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPostMarkupLoaded>(kind, payload);
    if (!e || !e->m_apMarkup[0]) return;
    const i32 slot = e->m_iMarkupValue;
    if (slot < 0 || slot >= i32(CGemStream::kTrackSlots)) return;
    // The engine's markup carries the chart's sorted event queues: the gem
    // queue becomes the gem records, flags as the chart gives them.
    const auto* queues = static_cast<const CTrackEventQueues*>(e->m_apMarkup[0]);
    // Converted straight into the slot's own records: no copy, and no
    // allocation while they fit the room the slot keeps.
    std::vector<GemRecord>& gems = m_chartGems[slot];
    const u32 total = queues->Count(CTrackEventQueues::kGems);
    if (total > CGemStateTable::kCapacity)
        Log::Print(1, "Guitar", "chart has %u gems, only the first %u are played\n", total, CGemStateTable::kCapacity);
    // A gem's id is its position, so cutting the list at the state table's capacity keeps each id
    // within the table.
    const u32 n = std::min(total, CGemStateTable::kCapacity);
    // clear() keeps the vector's capacity, so the reserve allocates only for a chart larger than
    // the slot has held. From here until IndexChartGems runs, the slot's old pointer list must not
    // be read.
    gems.clear();
    gems.reserve(n);
    // Nothing is held past the song's end: a damaged chart's endless
    // sustain (end=1e9) would otherwise pay segments for hours of silence.
    const f32 songEnd = e->m_fRangeBEnd;
    for (u32 i = 0; i < n; ++i) {
        const STrackEvent* ev = queues->Get(CTrackEventQueues::kGems, i);
        GemRecord g;
        // The low 11 bits come from the event id and the rest from its flags. Id 0x0805 with flags
        // 0x1003 gives 0x005 | 0x1000 = 0x1005.
        g.m_uFlags = (ev->id & 0x7FF) | (ev->flags & ~0x7FFu);
        g.m_fTime = ev->time;
        // With the song ending at 180, a gem at 10 with end 1e9 is held until 180. A gem at 200
        // has its end cut to 180 and then raised back to 200, so the end does not fall before the
        // start. An end at or before the time makes a gem with no length.
        g.m_fEnd = ev->end > ev->time ? std::max(ev->time, std::min(ev->end, songEnd)) : ev->time;
        gems.push_back(g);
    }
    IndexChartGems(e->m_fRangeAStart, e->m_fRangeAEnd, u32(slot));
    std::vector<GemRecord>& sections = m_chartSections[slot];
    sections.clear();
    for (const STrackEvent& ev : queues->Queue(TrackScoreFigures::kVantaSectionQueue)) {
        GemRecord r;
        r.m_uFlags = (ev.id & 0x7FF) | (ev.flags & ~0x7FFu);
        r.m_fTime = ev.time;
        // Section ends are kept from falling before their start, but unlike gem ends they are not
        // cut at the song's end.
        r.m_fEnd = ev.end > ev.time ? ev.end : ev.time;
        sections.push_back(r);
    }
    IndexChartSections(u32(slot));
    // Comes last, once the slot's chords have been built and its sections indexed.
    if (e->m_pStatistics) m_pStream->FillStatistics(u32(slot), *e->m_pStatistics);
}

void CGuitarGameponent::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    if (!PayloadAs<CEventDataSongBegin>(kind, payload)) return;
    // States left from the previous song are wiped before the stream begins the new one.
    for (u32 k = 0; k < kGuitarists; ++k) {
        m_apGemStates[k]->ResetAll();
        m_apChordStates[k]->ResetAll();
    }
    CGamePlayers* players = CGamePlayers::Get();
    i32 slots[kGuitarists] = {-1, -1};
    u32 windows = 0;
    if (players)
        for (u32 k = 0; k < kGuitarists && k < players->GetRoleCount(kRoleGuitar); ++k, ++windows)
            if (CPlayer* p = players->GetPlayerForRole(kRoleGuitar, k)) slots[k] = p->GetPlayerIndex();
    // The song's gems are those of the chart loaded last.
    const std::vector<const GemRecord*>& pointers = m_chartPointers[m_uLastChartSlot];
    const SGemArray gems{pointers.data(), u32(pointers.size())};
    m_pStream->BeginSong(gems, windows, slots, TouchPlay::IsActive());
    const std::vector<const GemRecord*>& sections = m_sectionPointers[m_uLastChartSlot];
    m_pStream->SetSections(SGemArray{sections.data(), u32(sections.size())});
    // From here until the song ends, IndexChartSections stores newly loaded sections without
    // handing them to the stream.
    m_bSongInPlay = true;
    for (CGuitaristData& g : m_guitarData.guitarists) g.m_pGems = &m_pStream->GetSongGems();
    SetEnabled(true);
}

// The records are reset and then published before the component is disabled, so readers of the
// published data get the cleared state and not the song's last frame.
void CGuitarGameponent::OnSongEnd(u32, u32, u32, uptr) {
    m_bSongInPlay = false;
    for (CGuitaristData& g : m_guitarData.guitarists) g.SongReset();
    PublishOutputData();
    SetEnabled(false);
}

void CGuitarGameponent::OnPause(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGameplayHasPaused>(kind, payload);
    // A pause outside active gameplay is ignored, so its matching unpause cannot enable the
    // component with no song running.
    if (!e || e->m_bGameplayWasActive == 0) return;
    // Both the paused and the unpaused event arrive here, and the payload's value decides: 1
    // disables, 0 and 4 enable, and other values change nothing.
    if (e->m_bPaused == 1) SetEnabled(false);
    else if (e->m_bPaused == 0 || e->m_bPaused == 4) SetEnabled(true);
}

// Resets only the record of the guitarist who went to sleep. The gem and chord tables, the stream
// and the other guitarist are left alone.
void CGuitarGameponent::OnSleep(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e || !e->m_pPlayer || !e->m_pPlayer->IsActivated() || !e->m_pPlayer->HasRole(kRoleGuitar)) return;
    const i32 k = GuitarIndexOf(e->m_pPlayer);
    if (k >= 0 && k < i32(kGuitarists)) m_guitarData.guitarists[k].SongReset();
}

void CGuitarGameponent::OnSmartBomb(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataSmartBomb>(kind, payload);
    // The power's bomb names its player by index only.
    CPlayer* player = e ? ResolveHandle(*e) : nullptr;
    if (!player || !player->IsActivated() || !player->HasRole(kRoleGuitar) || e->m_iLastGem == -1) return;
    const i32 k = GuitarIndexOf(player);
    if (k < 0 || k >= i32(kGuitarists)) return;
    // Moves the record on as if play had reached the bomb's last gem: 42 gives a previous chord of
    // 41 and a last chord of 42. A last gem of -1 was turned away above and leaves the record
    // untouched.
    m_guitarData.guitarists[k].m_iPreviousChord = e->m_iLastGem - 1;
    m_guitarData.guitarists[k].m_iLastChord = e->m_iLastGem;
}

// The case numbers are row positions in Subscribe's table. The player is looked up once for all
// cases, and a null record is allowed because cases 12 and 13 act on shared data and need no
// player.
void CGuitarGameponent::OnListenerEvent(u32 context, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    const i32 k = e ? GuitarIndexOf(e->m_pPlayer) : -1;
    CGuitaristData* record = k >= 0 && k < i32(kGuitarists) ? &m_guitarData.guitarists[k] : nullptr;
    switch (context) {
    case 7:  // difficulty changed
        if (record) record->m_followOn.Clear();
        if (k >= 0) m_pStream->DifficultyChanged(u32(k));
        break;
    case 8: case 9:
        // Each on/off pair shares a branch, with the even context switching on and the odd one
        // off.
        if (record) record->m_uAutoplay = context == 8 ? 1 : 0;
        break;
    case 10: case 11:
        if (record) record->m_uIgnoreBadStrums = context == 10 ? 1 : 0;
        break;
    case 12:
        // Clears the tables of all guitarists, whichever player the event names.
        for (CGemStateTable* t : m_apGemStates) t->ClearAllVantaGems();
        break;
    case 13:
        m_pStream->FastForwardFinished(CGamePlayers::Get() ? CGamePlayers::Get()->GetRoleCount(kRoleGuitar) : 0);
        break;
    default:
        break;
    }
}

void CGuitarGameponent::OnActivateGems(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayerSetVantaPowerActivateGems>(kind, payload);
    const VantaGemList::Reader read = g_gemListReader.load();
    if (!e || !e->m_pGemIDs || !read) return;
    i32 k = e->m_iGuitarIndex;
    // The event's guitar index is used if it is in range; otherwise the guitarist is found from
    // the player pointer, and failing that from the player index. If none of them leads to a
    // guitarist, the event is dropped.
    if (k < 0 || k >= i32(kGuitarists)) {
        CGamePlayers* players = CGamePlayers::Get();
        k = GuitarIndexOf(e->m_pPlayer ? e->m_pPlayer
                                        : players ? players->GetPlayerAtIndex(e->m_iPlayerIndex) : nullptr);
    }
    if (k < 0 || k >= i32(kGuitarists)) return;
    const u32* ids = nullptr;
    // The event carries its gem list in a form only the installed reader understands. The reader
    // points ids at the numbers and returns their count, which is capped at kCapacity before the
    // loop trusts it.
    u32 count = read(e->m_pGemIDs, &ids);
    if (!ids) return;
    if (count > VantaGemList::kCapacity) count = VantaGemList::kCapacity;
    for (u32 i = 0; i < count; ++i) m_apGemStates[k]->SetVantaGem(i32(ids[i]), e->m_bAlternate);
}

// Replaces the reader for later events; null switches gem activation off again.
void VantaGemList::Install(Reader reader) { g_gemListReader.store(reader); }
VantaGemList::Reader VantaGemList::Get() { return g_gemListReader.load(); }

// Connects the component's input record to a publisher. The caller supplies the name here, while
// the ruleset and active gameplay links below use fixed ones.
u32 CGuitarGameponent::LinkInputData(CGuitarGameponent& g, const char* publishName, CEventListenerGroup& group) {
    return Gameponent::LinkData(publishName, &g.m_input, group);
}
// Rulesets published through this link are what Update finds marked as changed and turns into
// logic.
u32 CGuitarGameponent::LinkRulesetData(CGuitarGameponent& g, CEventListenerGroup& group) {
    return Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", &g.m_rulesets, group);
}
// Fills m_active, which RefreshScoreFlags reads for the notes in view and the two latched flags.
u32 CGuitarGameponent::LinkActiveGameplayData(CGuitarGameponent& g, CEventListenerGroup& group) {
    return Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", &g.m_active, group);
}

// Lets other code keep its own copy of the guitarists' data, linked under the name that Initialise
// gives the output record.
u32 GuitarDataLink::Link(CGuitarGameponentData& copy, CEventListenerGroup& group) {
    return Gameponent::LinkData(CGuitarGameponent::kPublishName, &copy, group);
}
