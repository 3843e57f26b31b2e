/*
 * Collects what the scoring, singing, guitar, rock meter and ruleset parts publish and builds from
 * it one HUD record per player slot. Events fill the input objects through their Receive methods,
 * and Update combines the latest copies each frame while a stage song is running. Initialise
 * registers the data and subscribes to song begin and end, which switch that work on and off;
 * Shutdown or the destructor unsubscribes. Player slots and role-list positions are different
 * indices here, and PositionIn converts from the first to the second.
 */
#include "game/session/game_to_hud.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/component/gameponent_set.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/rulesets.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_session_host.h"

#include <algorithm>
#include <atomic>

// The bridge's other classes register with the play-and-flow unit
// (game/types/play_flow_unit.cpp); the rules unit registers the vanta-power
// record.
ENGINE_REGISTER_TYPE(CRulesetStandingsData, &CGameponent_Data::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

namespace {
bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// A published copy of the receiver's own class (the registered class is
// tested, not the data base every object shares).
template <class T>
const T* Same(const T* self, u32 kind, uptr payload) {
    // An object that receives its own publication gets null here, so the receivers never copy onto
    // themselves.
    const T* other = PayloadAs<T>(kind, payload);
    return other != self ? other : nullptr;
}

// Gives the slot's place in the role's list, or -1 without players or when the slot does not have
// that role. With a Guitar list of {2, 0}, slot 0 is at position 1 and slot 1 gives -1.
i32 PositionIn(const CGamePlayers* players, u32 role, u32 slot) {
    if (!players) return -1;
    const PodArray<u32>& list = players->GetRoleList(role);
    const u32 count = players->GetRoleCount(role);
    for (u32 i = 0; i < count; ++i)
        if (list[i] == slot) return i32(i);
    return -1;
}

// Binding through the CGameponent_Data base lets one helper serve the different input classes. The
// delegate points at the input itself, so the input must outlive its link in the group.
template <class T>
u32 Link(CEventListenerGroup& group, const char* name, T& input) {
    return group.Add(CGameponent_DataLink(name, EventDelegate(static_cast<CGameponent_Data*>(&input),
                                                              &CGameponent_Data::Receive)));
}
}  // namespace

// Copies at most kCapacity records. Records past the new count keep their old contents, so readers
// must go by count. The source must be another list, because each record is cleared before it is
// read from the source.
void SHUDRecordList::AssignFrom(const SHUDRecordList& other) {
    const u32 n = std::min(other.count, kCapacity);
    for (u32 i = 0; i < n; ++i) {
        records[i] = SHUDRecord{};
        records[i] = other.records[i];
    }
    count = n;
}

// ---- inputs ----

void CScoringGameponentData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* o = Same(this, kind, payload)) CopyFrom(*o);
}

// Returns false and changes nothing when the source is not a scoring sheet by its registered type.
// The test has to come before the static_cast, which checks nothing itself.
bool CScoringGameponentData::CopyFrom(const CGameponent_Data& source) {
    const CTypeInfo* type = source.GetTypeInfo();
    if (!type || !type->IsKindOf(CScoringGameponentData::s_TypeInfo.NameHash())) return false;
    const auto& o = static_cast<const CScoringGameponentData&>(source);
    if (&o == this) return true;
    // All lines are unassigned first, so after a shorter sheet arrives the lines past its count
    // hold no old player.
    ResetLines();
    count = std::min(o.count, kEntries);
    for (u32 i = 0; i < count; ++i) {
        std::copy(std::begin(o.scores[i].fields), std::end(o.scores[i].fields), std::begin(scores[i].fields));
        scores[i].flag = o.scores[i].flag;
    }
    return true;
}

// Appends lines from count up to kEntries and leaves existing ones alone, so a repeated call on a
// full sheet does nothing and returns true. Line k is made for player slot k, which Update relies
// on when it looks up scores by slot.
bool CScoringGameponentData::InitPlayerScores() {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) {
        // Role positions come from the container: a sheet made before it
        // exists stays short until a later call fills it.
        static std::atomic<bool> s_logged{false};
        // The exchange lets the message through once per process, however often or from however
        // many threads the call is refused.
        if (!s_logged.exchange(true)) Log::Print(1, "Scoring", "score lines refused: no player container yet\n");
        return false;
    }
    while (count < kEntries) {
        CScoreData& line = scores[count];
        line = CScoreData();
        line.SetField(CScoreData::kPlayerSlot, count);
        // A slot outside the Guitar list stores -1 as 0xFFFFFFFF. The position is the one at the
        // time the line is made; later changes of the list are not followed here.
        line.SetField(CScoreData::kRoleIndex, u32(PositionIn(players, kRoleGuitar, count)));
        line.flag = 0;
        ++count;
    }
    return true;
}

// Leaves count as it is, so a full sheet stays full and InitPlayerScores adds no lines after this
// alone.
u32 CScoringGameponentData::ResetLines() {
    for (CScoreData& line : scores) line.Unassign();
    return 0;
}

void CGameponentVantaPowerData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* o = Same(this, kind, payload)) {
        // The whole array is copied whatever the count says; the count is clamped so that loops
        // over it stay inside the array.
        std::copy(std::begin(o->records), std::end(o->records), std::begin(records));
        count = std::min(o->count, kEntries);
    }
}

void CGameponentSinging_LogicData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* o = Same(this, kind, payload)) {
        std::copy(std::begin(o->singers), std::end(o->singers), std::begin(singers));
        count = std::min(o->count, kSingers);
        // The analysis blocks are taken over by reference, not copied one by one. FillVocal reads
        // them later in the frame, so the publisher has to keep them alive while this input refers
        // to them.
        blocks = o->blocks;
        blockCount = o->blockCount;
        analysis = o->analysis;
    }
}

void CGameponentSinging_ScoringData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* o = Same(this, kind, payload)) {
        std::copy(std::begin(o->singers), std::end(o->singers), std::begin(singers));
        count = std::min(o->count, kSingers);
    }
}

// Accepts two payloads: a ready standings object, copied as it is, or the ruleset's own data,
// whose list is converted by TakeStandings.
void CRulesetStandingsData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* o = Same(this, kind, payload)) {
        std::copy(std::begin(o->entries), std::end(o->entries), std::begin(entries));
        count = std::min(o->count, kEntries);
        return;
    }
    if (const auto* ruleset = PayloadAs<CRulesetGameponentData>(kind, payload)) TakeStandings(ruleset->m_standings);
}

// The ruleset ranks players by their online ids; the game knows its local
// players by user handle. A local player whose online id an entry carries
// gives the entry its handle (a null or invalid id matches nobody).
void CRulesetStandingsData::TakeStandings(const PlayerEntryList& list) {
    const CGamePlayers* players = CGamePlayers::Get();
    count = std::min(list.m_uCount, kEntries);
    for (u32 i = 0; i < count; ++i) {
        const SPlayerEntry& from = list.m_aEntries[i];
        STotemSourceEntry& to = entries[i];
        // The entry is reset before the search, so one that matches no local player holds the
        // default handle and flags, not those of an earlier ranking.
        to = STotemSourceEntry();
        to.m_tOnlineId = from.m_userId;
        to.m_uScore = from.Score();
        to.SetName(from.m_szName.c_str());
        const u64 id = from.m_userId.m_uId;
        // Only the handle lookup is skipped; online id, score and name are already filled in, so
        // remote players still appear in the standings.
        if (!players || id == CCorventUserID::kNull || id == CCorventUserID::kInvalid) continue;
        for (u32 p = 0; p < CGamePlayers::kSlots; ++p) {
            const CPlayer* player = players->GetPlayerAtIndex(i32(p));
            if (player && player->CopyUserID() == id) {
                to.m_uGameUserId = player->GetUserID();
                to.m_auFlags[0] = 1;
                break;
            }
        }
    }
}

// Returns the value of the last section that starts at or before t. The early break needs sections
// sorted by start: with starts 0, 10 and 20, a t of 12 gives the section at 10. The result is 255
// without markup or before the first section.
u32 CSingerAnalysisBlock::SectionAt(f32 t) const {
    if (!hasMarkup) return 255;
    u32 value = 255;
    for (const SSingerSection& s : sections) {
        if (s.start > t) break;
        value = s.value;
    }
    return value;
}

CGameToHUDVocalData::CGameToHUDVocalData() = default;
CGameToHUDVocalData::~CGameToHUDVocalData() { noteCount = phraseCount = timedCount = 0; }

// ---- the bridge ----

CGameponentGameToHUD::CGameponentGameToHUD() = default;

// Repeats the unsubscribing for a bridge destroyed without Shutdown; otherwise the event manager
// would keep delegates to a dead object.
CGameponentGameToHUD::~CGameponentGameToHUD() {
    if (m_bSubscribed && EventsReady()) {
        EventManager::Instance().Unsubscribe("EVENT_SONG_END", EventDelegate(this, &CGameponentGameToHUD::OnSongEnd));
        EventManager::Instance().Unsubscribe("EVENT_SONG_BEGIN",
                                             EventDelegate(this, &CGameponentGameToHUD::OnSongBegin));
    }
}

u32 CGameponentGameToHUD::Initialise(IAllocPool* heap) {
    // A nonzero result from the base is a failure and ends the call before any data is added or
    // any event subscribed.
    if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
    m_output.SetPublishName(CGameponentGameToHUDData::kPublishName);
    m_pOutput->Add(&m_output);
    CGameponent_Data* inputs[] = {&m_scoring, &m_vantaPower, &m_singingLogic, &m_singingScoring,
                                  &m_ruleset, &m_guitarInput, &m_guitar,      &m_rockMeter};
    u32 r = 0;
    for (CGameponent_Data* d : inputs) r = m_pInput->Add(d);
    // The flag prevents a second subscription when Initialise runs again. Without the subscription
    // no song begin reaches the bridge, and Update keeps returning at its first test.
    if (EventsReady() && !m_bSubscribed) {
        EventManager::Instance().Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CGameponentGameToHUD::OnSongBegin));
        EventManager::Instance().Subscribe("EVENT_SONG_END", EventDelegate(this, &CGameponentGameToHUD::OnSongEnd));
        m_bSubscribed = true;
    }
    return r;
}

// Also stops the output: Update does nothing until the next stage song begins.
u32 CGameponentGameToHUD::ResetDataStreams() {
    const u32 r = CGameponent_Base::ResetDataStreams();
    m_bActive = false;
    return r;
}

u32 CGameponentGameToHUD::Shutdown() {
    const u32 r = CGameponent_Base::Shutdown();
    if (m_bSubscribed && EventsReady()) {
        EventManager::Instance().Unsubscribe("EVENT_SONG_END", EventDelegate(this, &CGameponentGameToHUD::OnSongEnd));
        EventManager::Instance().Unsubscribe("EVENT_SONG_BEGIN",
                                             EventDelegate(this, &CGameponentGameToHUD::OnSongBegin));
        // Cleared so that the destructor does not unsubscribe a second time.
        m_bSubscribed = false;
    }
    return r;
}

// A song that is not a stage song leaves the flag unchanged; it does not switch the bridge off.
void CGameponentGameToHUD::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    if (e && e->m_bStageSong) m_bActive = true;
}

void CGameponentGameToHUD::OnSongEnd(u32, u32, u32, uptr) { m_bActive = false; }

// This and the link functions below tie one publish event to one input of g. The group then holds
// a delegate into g, so g must stay alive as long as the group can deliver events.
u32 CGameponentGameToHUD::LinkGuitarData(CGameponentGameToHUD& g, CEventListenerGroup& group) {
    return Link(group, "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR", g.m_guitar);
}
u32 CGameponentGameToHUD::LinkGuitarPlayerInputData(CGameponentGameToHUD& g, CEventListenerGroup& group) {
    return Link(group, "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA", g.m_guitarInput);
}
u32 CGameponentGameToHUD::LinkScoringData(CGameponentGameToHUD& g, CEventListenerGroup& group) {
    return Link(group, "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING", g.m_scoring);
}
u32 CGameponentGameToHUD::LinkVantaPowerData(CGameponentGameToHUD& g, CEventListenerGroup& group) {
    return Link(group, "EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER", g.m_vantaPower);
}
u32 CGameponentGameToHUD::LinkSingingLogicData(CGameponentGameToHUD& g, CEventListenerGroup& group) {
    return Link(group, "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_LOGIC", g.m_singingLogic);
}
u32 CGameponentGameToHUD::LinkSingingScoringData(CGameponentGameToHUD& g, CEventListenerGroup& group) {
    return Link(group, "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_SCORING", g.m_singingScoring);
}
u32 CGameponentGameToHUD::LinkRockMeterData(CGameponentGameToHUD& g, CEventListenerGroup& group) {
    return Link(group, "EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER", g.m_rockMeter);
}
// Tries each link even when an earlier one reports a nonzero result, and returns all results
// combined by OR. The standings input m_ruleset is not among those linked here.
u32 CGameponentGameToHUD::LinkAllInputs(CGameponentGameToHUD& g, CEventListenerGroup& group) {
    u32 r = LinkGuitarData(g, group);
    r |= LinkGuitarPlayerInputData(g, group);
    r |= LinkScoringData(g, group);
    r |= LinkVantaPowerData(g, group);
    r |= LinkSingingLogicData(g, group);
    r |= LinkSingingScoringData(g, group);
    r |= LinkRockMeterData(g, group);
    return r;
}

u32 CGameponentGameToHUD::Update(f32) {
    if (!m_bActive) return 0;
    CGamePlayers* players = CGamePlayers::Get();
    ISongSessionHost& session = ISongSessionHost::Current();
    // Kind 0 includes the audio/video offset, so the vocal window follows the picture and not the
    // hit judgement. Without a clock record the time is 0.
    const f32 now = GetGameTimeWithOffset(CGameTimeRecord::Get(), 0);
    for (u32 p = 0; p < CGameponentGameToHUDData::kPlayers; ++p) {
        CGameToHUDData& r = m_output.players[p];
        const i32 g = PositionIn(players, kRoleGuitar, p);
        // A slot outside the Guitar list skips this block, so its header and vanta power keep what
        // they last held.
        if (g >= 0) {
            CPlayer* player = players->GetPlayerAtIndex(i32(p));
            const u32 user = player ? player->GetUserID() : 0;
            // A user missing from the standings also ends with 0, the same value as the first
            // place.
            u32 position = 0;
            for (u32 i = 0; i < m_ruleset.count && i < CRulesetStandingsData::kEntries; ++i)
                if (m_ruleset.entries[i].m_uGameUserId == user) {
                    position = i;
                    break;
                }
            // The score sheet's writers keep line k for player slot k (the
            // line's own slot field says so): the slot picks its line, not
            // its Guitar-list position.
            const CScoreData& s = m_scoring.GetScoreData(p);
            SGameToHUDHeader& h = r.header;
            h.standingsPosition = position;
            h.score5 = s.Field(5);
            h.score6 = s.Field(6);
            h.score9 = s.Field(9);
            const CPlayerPerformance* perf = player ? player->GetPerformance() : nullptr;
            h.statistic = perf ? perf->GetStatistic() : 0.0f;
            h.score3 = s.Field(3);
            h.score4 = s.Field(4);
            h.value = perf ? perf->GetValue() : 0;
            h.scoreFlag = s.flag;
            if (u32(g) < CGameponentVantaPowerData::kEntries) r.vantaPower.CopyValuesFrom(m_vantaPower.records[g]);
        }
        // The markup record is consulted once per slot, as every reader does.
        f32 scale = 1.0f;
        const i32 markup = session.GetMarkupRecordState();
        // In state 2 the error is posted for each slot on each update, and the scale stays 1.
        if (markup == 2 && EventsReady()) {
            CEventDataTrackAssetError error;
            error.m_szPath = session.GetMarkupRecordPath();
            error.m_iErrorKind = 1;
            EventManager::Instance().Post(CEventName("EVENT_TRACK_ASSET_ERROR"), SEventArg::Payload(&error));
        } else if (markup == 0) {
            const f32 speed = session.GetVocalScrollSpeed();
            // Speeds of 0 or less are ignored because FillVocal divides by the scale.
            if (speed > 0.0f) scale = speed;
        }
        FillVocal(p, r.vocal, scale, now);
        r.guitarInput = m_guitarInput.entries[p];
        if (g >= 0 && u32(g) < CGuitarGameponentData::kGuitarists) r.guitar.CopyFrom(m_guitar.guitarists[g]);
    }
    // The output points at the bridge's own inputs instead of copying them, so its readers see
    // later receives at once and must not outlive the bridge.
    m_output.standings = &m_ruleset;
    m_output.rockMeter = &m_rockMeter;
    return 0;
}

// Selects the notes, phrases and timed entries near the current time for the singer in this slot.
// The scale must be above 0. On an early return the output keeps its earlier contents.
void CGameponentGameToHUD::FillVocal(u32 slot, CGameToHUDVocalData& out, f32 scale, f32 now) {
    CGamePlayers* players = CGamePlayers::Get();
    const i32 v = PositionIn(players, kRoleVocals, slot);
    // The order of the tests matters: without players v is -1, so the players pointer is not
    // reached, and the block index is checked before the block is used.
    if (v < 0 || !m_singingLogic.blocks || u32(v) >= m_singingLogic.blockCount || !players->HasVocalPlayer(u32(v)))
        return;
    const CSingerAnalysisBlock& block = m_singingLogic.blocks[v];
    // A faster scroll shortens the window. At a time of 10, scale 1 gives 9 to 14.5 and scale 2
    // gives 9.5 to 12.25. The lower end is held at 0 near the start of the song.
    const f32 d = 1.0f / scale;
    const f32 behind = std::max(0.0f, now - d);
    const f32 ahead = now + 4.5f * d;
    out.noteCount = 0;
    // The break relies on notes sorted by start. A long note that began before the window stays in
    // while its end is inside, and once the array is full the later notes are dropped.
    for (const SSingerNote& n : block.notes) {
        if (n.start > ahead) break;
        if (n.end >= behind && out.noteCount < CGameToHUDVocalData::kNotes) out.notes[out.noteCount++] = n;
    }
    out.phraseCount = 0;
    for (const SSingerPhrase& ph : block.phrases) {
        if (ph.start > ahead) break;
        if (ph.end >= behind && out.phraseCount < CGameToHUDVocalData::kPhrases) {
            SSingerPhrase& o = out.phrases[out.phraseCount++];
            o = ph;
            // The section is looked up at the phrase's start, so a phrase keeps its section even
            // when it runs into the next one.
            o.section = block.SectionAt(ph.start);
        }
    }
    out.timedCount = 0;
    // This list is scanned to its end without a break, so its entries need no order by start.
    for (const SSingerTimedEntry& t : block.timed)
        if (t.end >= behind && t.start <= ahead && out.timedCount < CGameToHUDVocalData::kTimed)
            out.timed[out.timedCount++] = t;
    out.windowBehind = behind;
    out.windowAhead = ahead;
    out.time = now;
    out.scale = scale;
    const u32 sv = u32(v);
    // The singer arrays are indexed by Vocals-list position, like the blocks. A position beyond
    // them leaves the earlier values in the output.
    if (sv < CGameponentSinging_ScoringData::kSingers) {
        const CGameponentSinging_ScoringPlayerData& s = m_singingScoring.singers[sv];
        std::copy(std::begin(s.values), std::end(s.values), out.scoringValues);
        out.scoringFlag = s.flag;
    }
    if (sv < CGameponentSinging_LogicData::kSingers) {
        out.logicValue = m_singingLogic.singers[sv].value;
        out.logicFlag = m_singingLogic.singers[sv].flag;
    }
    out.firstNotePitch = out.noteCount ? out.notes[0].pitch : 0.0f;
    // Seconds until the first note in the window, negative once it has begun: a start of 9.8 at
    // time 10 gives -0.2. Since 0 also stands for no note, noteCount has to be checked to tell
    // them apart.
    out.firstNoteLead = out.noteCount ? out.notes[0].start - now : 0.0f;
}
