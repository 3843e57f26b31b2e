/*
 * Turns a song's vocal markup into a track analysis, runs the first vocalist's rules against the
 * microphone data and scores the outcome. Markup arrives first and waits per track; song begin
 * moves it into the analysis, binds the running gamehaviour again and rebuilds the HUD block, and
 * later updates step the rules while the song is active. The scoring half reads the logic's
 * published record and follows the same cycle of song begin, update and song end. Both halves take
 * their gamehaviour from the ruleset in the player's slot and look again when that slot is flagged
 * as changed.
 */
#include "game/rules/singing_gameponents.h"

#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/singing_traits.h"
#include "game/session/players.h"
#include "game/util/event_table.h"

#include <cstring>

// The play-and-flow unit registers both gameponents (game/types/play_flow_unit.cpp).

IObject* SSingingParameterRegistry::Find(const char* n) const {
    // The entry's own name is tested first, so a cleared registry finds nothing, and neither null
    // reaches strcmp.
    return name && n && std::strcmp(name, n) == 0 ? object : nullptr;
}

namespace {

// The same table is used to subscribe and to unsubscribe, so a handler added here is covered by
// both.
const SEventHandler<CGameponentSinging_Logic> kLogicEvents[] = {
    {SingingEvents::kPostMarkupLoaded, &CGameponentSinging_Logic::OnTrackPostMarkupLoaded},
    {SingingEvents::kSongBegin, &CGameponentSinging_Logic::OnSongBegin},
    {SingingEvents::kSongEnd, &CGameponentSinging_Logic::OnSongEnd},
    {SingingEvents::kVocalAvailable, &CGameponentSinging_Logic::OnVocalAvailable},
    {SingingEvents::kVocalUnavailable, &CGameponentSinging_Logic::OnVocalUnavailable},
};

const SEventHandler<CGameponentSinging_Scoring> kScoringEvents[] = {
    {SingingEvents::kSongBegin, &CGameponentSinging_Scoring::OnSongBegin},
    {SingingEvents::kSongEnd, &CGameponentSinging_Scoring::OnSongEnd},
    {SingingEvents::kVocalAvailable, &CGameponentSinging_Scoring::OnVocalAvailable},
    {SingingEvents::kVocalUnavailable, &CGameponentSinging_Scoring::OnVocalUnavailable},
};

// The start flag of a song begin: only a song that counts is judged.
const CEventDataSongBegin* StartedSong(u32 kind, uptr payload) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, payload);
    return e && e->m_bStageSong ? e : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- logic

CGameponentSinging_Logic::CGameponentSinging_Logic() {
    m_registry.name = kRegistryName;
    m_registry.type = &CGameponentSinging_LogicParameterAdapter::s_TypeInfo;
    m_registry.object = &m_logicParameters;
    m_output.count = 1;
}

CGameponentSinging_Logic::~CGameponentSinging_Logic() {
    // The handlers go first, then the gamehaviour is stopped while m_data, which its bind context
    // points to, still exists.
    EventTable::Subscribe(this, kLogicEvents, false, m_bSubscribed);
    StopRunning(0);
    m_registry.Clear();
}

u32 CGameponentSinging_Logic::Initialise(IAllocPool* heap) {
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    m_output.SetPublishName(SingingEvents::kLogicPublish);
    // The streams join the sets only when the base reports 0, but the handlers below are
    // subscribed either way.
    if (base == 0) {
        m_pOutput->Add(&m_output);
        m_pInput->Add(&m_ruleset);
        m_pInput->Add(&m_data.m_analysis);
    }
    EventTable::Subscribe(this, kLogicEvents, true, m_bSubscribed);
    m_apRunning[0] = nullptr;
    m_uVocalistCount = kVocalists;
    // An analysis made earlier is kept when this runs again, so the pointers that PrepareSong put
    // in m_data and m_output stay valid.
    if (!m_pAnalysis) {
        m_pAnalysis = std::make_unique<SVocalTrackAnalysis>();
        m_uAnalysisCount = 1;
    }
    m_bActive = false;
    return base;
}

u32 CGameponentSinging_Logic::ResetDataStreams() {
    const u32 r = CGameModeGameponentBase::ResetDataStreams();
    // The gamehaviour itself goes on; only its last result is cleared. With the active flag down,
    // Update does nothing until the next song that counts.
    if (m_apRunning[0]) m_apRunning[0]->m_uLastResult = 0;
    m_bActive = false;
    return r;
}

u32 CGameponentSinging_Logic::Shutdown() {
    const u32 r = CGameModeGameponentBase::Shutdown();
    StopRunning(0);
    EventTable::Subscribe(this, kLogicEvents, false, m_bSubscribed);
    return r;
}

u32 CGameponentSinging_Logic::LinkInputs(CEventListenerGroup& group) {
    u32 r = Gameponent::LinkData(SingingEvents::kRuleset, &m_ruleset, group);
    if (!r) r = Gameponent::LinkData(SingingEvents::kMic, &m_data.m_analysis, group);
    if (!r) r = Gameponent::LinkData(SingingEvents::kCyberSing, &m_data.m_analysis, group);
    return r;
}

void CGameponentSinging_Logic::StopRunning(u32 vocalist) {
    if (vocalist >= kVocalists) return;
    // Left running, the old clone would stay subscribed beside its successor.
    if (m_apRunning[vocalist]) m_apRunning[vocalist]->Stop();
    // The plain pointer is cleared before the ruleset reference, because letting go of the ruleset
    // may free the gamehaviour that belongs to it.
    m_apRunning[vocalist] = nullptr;
    m_apRunningRuleset[vocalist] = nullptr;
}

void CGameponentSinging_Logic::StartLogicGamehaviour(u32 vocalist) {
    if (vocalist >= kVocalists) return;
    CGamePlayers* players = CGamePlayers::Get();
    // A missing player list, vocalist or player leaves slot at -1 and so a null logic: the old
    // gamehaviour is then stopped and none takes its place.
    CPlayer* player = players && players->HasVocalPlayer(vocalist) ? players->GetPlayerForRole(kRoleVocals, vocalist)
                                                                   : nullptr;
    const i32 slot = player ? player->GetPlayerIndex() : -1;
    // This counted copy keeps the new ruleset alive through the call, while StopRunning drops the
    // reference to the old one.
    const Pointer<CRuleset> ruleset =
        slot >= 0 && u32(slot) < CRulesetGameponentData::kSlots ? m_ruleset.m_apRulesets[slot] : Pointer<CRuleset>();
    CGamehaviour* logic = ruleset ? ruleset->m_pLogic : nullptr;
    CGamehaviourBindContext context;
    context.m_pOwner = &m_data;
    context.m_uValue = vocalist;
    // The rules already running go on, bound afresh: stopped and started
    // again, a gamehaviour keeps its state twice on its stack and runs its
    // rules twice per update, the second pass clearing the phrase's end.
    if (logic && logic == m_apRunning[vocalist]) {
        CGamehaviour::Bind(logic, context);
        return;
    }
    StopRunning(vocalist);
    if (!logic) return;
    // Binding comes before Start, so the rules begin with their owner and vocalist number already
    // given.
    CGamehaviour::Bind(ruleset->m_pLogic, context);
    ruleset->m_pLogic->Start();
    m_apRunning[vocalist] = ruleset->m_pLogic;
    m_apRunningRuleset[vocalist] = ruleset;
}

void CGameponentSinging_Logic::FillHUDBlock(const SVocalTrackAnalysis& analysis) {
    // Both lists are rebuilt from empty, so a song without notes or phrases shows none instead of
    // the last song's.
    m_hudBlock.notes.clear();
    m_hudBlock.phrases.clear();
    for (u32 i = 0; i < analysis.noteCount; ++i) {
        const SVocalNote& n = analysis.notes[i];
        SSingerNote out;
        out.start = n.start;
        out.end = n.end;
        out.pitch = f32(n.lowPitch);
        m_hudBlock.notes.push_back(out);
    }
    for (u32 i = 0; i < analysis.phraseCount; ++i) {
        SSingerPhrase out;
        out.start = analysis.phrases[i].start;
        out.end = analysis.phrases[i].end;
        m_hudBlock.phrases.push_back(out);
    }
    // Only the first vocalist is judged: one block, for position 0.
    m_output.blocks = &m_hudBlock;
    m_output.blockCount = 1;
}

void CGameponentSinging_Logic::PrepareSong(i32 track) {
    SVocalTrackAnalysis* analysis = m_pAnalysis.get();
    if (!analysis) return;
    // Tracks 0 to 3 take their waiting markup, and the places are cleared so that a later song
    // cannot pick up the same pointers. A valid track with nothing waiting sets both to null; any
    // other value, such as -1 or 4, leaves the analysis with the markup it had.
    if (track >= 0 && u32(track) < kTracks) {
        analysis->markup = static_cast<const CTrackEventQueues*>(m_apPendingMarkup[track][0]);
        analysis->secondMarkup = m_apPendingMarkup[track][1];
        m_apPendingMarkup[track][0] = m_apPendingMarkup[track][1] = nullptr;
    }
    // m_data is the owner handed over by the bind below, so its pointers are set before that.
    m_data.m_pAnalysis = analysis;
    m_data.m_pParameters = &m_logicParameters;
    m_output.analysis = analysis;
    m_data.m_pOutput = &m_output;
    for (u32 i = 0; i < kVocalists; ++i)
        if (m_apRunning[i]) {
            CGamehaviourBindContext context;
            context.m_pOwner = &m_data;
            context.m_uValue = i;
            CGamehaviour::Bind(m_apRunning[i], context);
        }
    // The chart is analysed only when rules are running. Otherwise the HUD block below is filled
    // from whatever the analysis already holds.
    if (m_apRunning[0]) {
        // A new song counts its own rap notes and segments.
        analysis->rapNoteCount = analysis->pitchedSegmentCount = 0;
        VocalAnalysis::AnalyseTrack(*analysis, &m_scoringParameters);
    }
    FillHUDBlock(*analysis);
    if (CVocalStatistics* stats = SingingTime::VocalStatisticsOf(SingingTime::FirstVocalist()))
        stats->SetRapNoteCount(analysis->rapNoteCount);
}

void CGameponentSinging_Logic::OnTrackPostMarkupLoaded(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPostMarkupLoaded>(kind, payload);
    if (!e) return;
    // Starts the rules ahead of song begin, because PrepareSong analyses the chart only if they
    // run. This happens even when the markup value turns out to be out of range.
    if (SingingTime::FirstVocalist() && !m_apRunning[0]) StartLogicGamehaviour(0);
    if (e->m_iMarkupValue < 0 || u32(e->m_iMarkupValue) >= kTracks) return;
    // Only pointers are stored here: entries 0 and 2 of the payload go to places 0 and 1. A second
    // load for the same track replaces the first.
    m_apPendingMarkup[e->m_iMarkupValue][0] = e->m_apMarkup[0];
    m_apPendingMarkup[e->m_iMarkupValue][1] = e->m_apMarkup[2];
}

void CGameponentSinging_Logic::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const CEventDataSongBegin* e = StartedSong(kind, payload);
    if (!e) return;
    m_bActive = true;
    // The session value serves as the track number, the same index under which the markup handler
    // stored its pointers.
    PrepareSong(e->m_iSessionValue);
}

// Only the flag falls; the gamehaviour and the analysis remain for the next song to bind and fill
// again.
void CGameponentSinging_Logic::OnSongEnd(u32, u32, u32, uptr) { m_bActive = false; }
void CGameponentSinging_Logic::OnVocalAvailable(u32, u32, u32, uptr) { SetEnabled(true); }
void CGameponentSinging_Logic::OnVocalUnavailable(u32, u32, u32, uptr) { SetEnabled(false); }

u32 CGameponentSinging_Logic::Update(f32 frameTime) {
    if (!m_bActive || !CGamePlayers::Get()) return 0;
    CPlayer* vocalist = SingingTime::FirstVocalist();
    if (!vocalist) return 0;
    const i32 slot = vocalist->GetPlayerIndex();
    // A change is taken up here and not on arrival, so one made between songs waits, flag set,
    // until a song is active and a vocalist exists. Clearing the flag afterwards makes each change
    // count once.
    if (slot >= 0 && u32(slot) < CRulesetGameponentData::kSlots && m_ruleset.m_abChanged[slot]) {
        StartLogicGamehaviour(0);
        m_ruleset.m_abChanged[slot] = 0;
    }
    m_output.count = 1;
    // Rules of a vocalist who is not activated stay bound but do not advance.
    if (vocalist->IsActivated() && m_apRunning[0]) m_apRunning[0]->Update(frameTime);
    return 0;
}

// ---------------------------------------------------------------- scoring

CGameponentSinging_Scoring::CGameponentSinging_Scoring() {
    m_registry.name = kRegistryName;
    m_registry.type = &CGameponentSinging_ScoringParameterAdapter::s_TypeInfo;
    m_registry.object = &m_parameters;
    m_output.count = 1;
    m_output.singers[0].MirrorForHUD();
}

CGameponentSinging_Scoring::~CGameponentSinging_Scoring() {
    // Same order as in the logic: no event can arrive once the gamehaviour is being stopped.
    EventTable::Subscribe(this, kScoringEvents, false, m_bSubscribed);
    StopRunning();
    m_registry.Clear();
}

u32 CGameponentSinging_Scoring::Initialise(IAllocPool* heap) {
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    m_output.SetPublishName(SingingEvents::kScoringPublish);
    if (base == 0) {
        m_pOutput->Add(&m_output);
        m_pInput->Add(&m_ruleset);
        m_pInput->Add(&m_logic);
    }
    m_apRunning[0] = nullptr;
    m_uVocalistCount = kVocalists;
    EventTable::Subscribe(this, kScoringEvents, true, m_bSubscribed);
    return base;
}

u32 CGameponentSinging_Scoring::Shutdown() {
    const u32 r = CGameModeGameponentBase::Shutdown();
    StopRunning();
    return r;
}

u32 CGameponentSinging_Scoring::LinkInputs(CEventListenerGroup& group) {
    // The ruleset is linked first, and a failure there skips the logic link. kLogicPublish is the
    // name the logic gives its own output, which makes that record the input here.
    u32 r = Gameponent::LinkData(SingingEvents::kRuleset, &m_ruleset, group);
    if (!r) r = Gameponent::LinkData(SingingEvents::kLogicPublish, &m_logic, group);
    return r;
}

void CGameponentSinging_Scoring::StopRunning() {
    if (m_apRunning[0]) m_apRunning[0]->Stop();
    m_apRunning[0] = nullptr;
    m_apRunningRuleset[0] = nullptr;
}

void CGameponentSinging_Scoring::StartScoring(u32 slot) {
    // The old rules stop before any check, so a bad slot or a ruleset without scoring leaves
    // nothing running.
    StopRunning();
    if (slot >= CRulesetGameponentData::kSlots) return;
    const Pointer<CRuleset> ruleset = m_ruleset.m_apRulesets[slot];
    if (!ruleset || !ruleset->m_pScoring) return;
    // All three point at members of this object, so they stay valid for as long as the gamehaviour
    // runs.
    m_data.m_pParameters = &m_parameters;
    m_data.m_pLogic = &m_logic;
    m_data.m_pOutput = &m_output;
    CGamehaviourBindContext context;
    context.m_pOwner = &m_data;
    CGamehaviour::Bind(ruleset->m_pScoring, context);
    ruleset->m_pScoring->Start();
    m_apRunning[0] = ruleset->m_pScoring;
    m_apRunningRuleset[0] = ruleset;
}

void CGameponentSinging_Scoring::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    // A begin that does not count leaves the active flag and the singer's record as they are.
    if (!StartedSong(kind, payload)) return;
    m_bActive = true;
    m_output.count = 1;
    m_output.singers[0].BeginSong();
    m_output.singers[0].MirrorForHUD();
    // Each song starts the rules afresh: hits the last song counted in a
    // phrase it never finished would swell this song's first. Bound again,
    // not stopped: a stopped gamehaviour keeps its state on the stack, and
    // started again it would run its rules twice in every update.
    if (m_apRunning[0]) {
        CGamehaviourBindContext context;
        context.m_pOwner = &m_data;
        CGamehaviour::Bind(m_apRunning[0], context);
    }
}

void CGameponentSinging_Scoring::OnSongEnd(u32, u32, u32, uptr) { m_bActive = false; }
void CGameponentSinging_Scoring::OnVocalAvailable(u32, u32, u32, uptr) { SetEnabled(true); }
void CGameponentSinging_Scoring::OnVocalUnavailable(u32, u32, u32, uptr) { SetEnabled(false); }

u32 CGameponentSinging_Scoring::Update(f32 frameTime) {
    if (!m_bActive) return 0;
    CPlayer* vocalist = SingingTime::FirstVocalist();
    if (!vocalist) return 0;
    const i32 slot = vocalist->GetPlayerIndex();
    if (slot < 0 || u32(slot) >= CRulesetGameponentData::kSlots) return 0;
    // Unlike the logic, this also starts when nothing runs: scoring that could not start is tried
    // again on every update until the slot holds a ruleset that has it. Once it runs, only a
    // flagged change replaces it.
    if (m_ruleset.m_abChanged[slot] || !m_apRunning[0]) {
        StartScoring(u32(slot));
        m_ruleset.m_abChanged[slot] = 0;
    }
    // StartScoring may have ended with nothing running, hence the second test.
    if (vocalist->IsActivated() && m_apRunning[0]) m_apRunning[0]->Update(frameTime);
    return 0;
}
