/*
 * Lets a rival occupy a guitar player's slot and be played by an input generator instead of a
 * controller. A join event activates a free player, marks it remote, applies the rival's modifier
 * levels and hands the slot's generator a decider. Each Update then asks the generators of served
 * slots for one frame of input, and the decider passes a due chord on only when the rival hit it.
 * Both components share the slot flags, deciders and output of CRivalGuitarPlayBase, and both
 * release a slot through ReleaseSlot when the player is deactivated or the round stops. Role
 * records have to be set before a rival joins, because a decider copies its references when it is
 * built.
 */
#include "game/rules/remote_guitar_play.h"

#include "core/event/event_manager.h"
#include "game/config/touch_play.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/players.h"

#include <atomic>
#include <cfloat>
#include <iterator>

// The play-and-flow unit registers both gameponents (game/types/play_flow_unit.cpp).

namespace {
// Atomic so that installing and reading the query need no lock. Callers load it once into a local
// and test that copy, so a change between the test and the call cannot leave them calling null.
std::atomic<RemoteGuitarPlayHooks::RivalModifierQuery> g_modifierQuery{nullptr};

constexpr u32 kRemoteKindHuman = 0;
constexpr u32 kRemoteKindZeruzevura = 1;
constexpr u32 kDropOutRequester = 32;

// Both 0 and all ones name nobody.
bool IsUser(u64 id) { return id != CCorventUserID::kNull && id != CCorventUserID::kInvalid; }

// Pairs an event name with a member handler. Subscribing and unsubscribing build their delegates
// from the same rows, so the two always match.
template <typename C>
struct SHandler {
    const char* name;
    void (C::*fn)(u32, u32, u32, uptr);
};

template <typename C, size_t N>
void SubscribeTable(C* self, const SHandler<C> (&table)[N], bool on) {
    EventManager& events = EventManager::Instance();
    // With no initialised event manager this quietly does nothing, which also covers components
    // destroyed after the manager has gone.
    if (!events.IsInitialised()) return;
    if (on) {
        for (const SHandler<C>& h : table) events.Subscribe(h.name, EventDelegate(self, h.fn));
    } else {
        // Removes in reverse order of subscription. The index is tested before it is decremented,
        // so the unsigned counter stops at 0 without wrapping.
        for (size_t i = N; i-- > 0;) events.Unsubscribe(table[i].name, EventDelegate(self, table[i].fn));
    }
}

// A player without remote data is left unchanged. Releasing a slot passes 0 for both values, which
// undoes the marking.
void SetRemote(CPlayer* player, u8 remote, u32 kind) {
    if (auto* r = player->Find<CPlayerDataRemote>()) {
        r->m_bRemote = remote;
        r->m_uRemoteWord = kind;
    }
}

// Also true while an activation change is still waiting to take effect, so a slot can be released
// before its player has become active.
bool IsActivatedOrPending(const CPlayer* player) {
    if (player->IsActivated()) return true;
    const auto* a = player->Find<CPlayerDataActivation>();
    return a && a->m_bActivationChanged != 0;
}

// Null when the player has no statistics; both callers test for that.
CGuitarTrackScoreState* GuitarStatistics(const CPlayer* player) {
    CPlayerStatistics* stats = CPlayerStatistics::Of(player);
    return stats ? stats->GetGuitarStatistics() : nullptr;
}
}  // namespace

namespace RemoteGuitarPlayHooks {
void SetRivalModifierQuery(RivalModifierQuery query) { g_modifierQuery.store(query); }
RivalModifierQuery GetRivalModifierQuery() { return g_modifierQuery.load(); }
}  // namespace RemoteGuitarPlayHooks

// ---- the hit deciders ----

u32 CRivalGatedChordOwner::IsChordPending(u32 c) const {
    // The judgement is asked first and RivalHits only for a chord that is due. The order matters
    // for the online rival, whose playback uses up a sample with each question.
    if (m_judgement.IsChordPending(c) != 1) return 0;
    return RivalHits(c) ? 1 : 0;
}

// The playback reads the same chord states as the judgement. The subscription result is remembered
// so that the destructor removes only what was really added.
CRivalHitDecider::CRivalHitDecider(CPlayer* player, const SGuitarRoleRecord& ref)
    : CRivalGatedChordOwner(player, ref),
      m_pPlayback(std::make_unique<CRivalGuitarPlayback>(player, ref.m_pChordStates)),
      m_pChordStates(ref.m_pChordStates) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CRivalHitDecider::OnSongBegin));
}

// The delegate holds a raw pointer to this decider, so it has to be gone from the event manager
// before the memory is.
CRivalHitDecider::~CRivalHitDecider() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CRivalHitDecider::OnSongBegin));
}

void CRivalHitDecider::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    // Answers are keyed by difficulty and chord, not by song. Without this clear, chord 10 of the
    // new song would get the answer given for chord 10 of the last one.
    if (PayloadAs<CEventDataSongBegin>(kind, payload)) m_answers.clear();
}

bool CRivalHitDecider::RivalHits(u32 c) const {
    // A chord the judgement holds as hit is being sustained: it was
    // answered when it came due and stays played.
    if (m_judgement.IsChordSustained(c)) return true;
    const i32 d = m_pPlayer ? m_pPlayer->GetDifficulty() : -1;
    // The top byte holds the difficulty and the low 24 bits the chord: difficulty 3 and chord 10
    // give 0x0300000A. A negative difficulty is stored as 7, so chord 10 becomes 0x0700000A and
    // stays apart from the entries for difficulties 0 to 4.
    const u32 key = (u32(d < 0 ? 7 : d) << 24) | (c & 0xFFFFFFu);
    const auto found = m_answers.find(key);
    if (found != m_answers.end()) return found->second;
    const SChordRecord* chord = m_judgement.GetChord(-1, d, c);
    // A chord without a record counts as missed and the playback is not asked, so no sample is
    // spent on it.
    const bool hit = chord && m_pPlayback->ShouldHit(c, *chord);
    // Misses are stored as well as hits. A due chord is asked about again on later frames, and a
    // second question to the playback could give a different answer.
    m_answers.emplace(key, hit);
    return hit;
}

// ---- the shared part ----

CRivalGuitarPlayBase::CRivalGuitarPlayBase() : m_tables(&CloudConfig::Main()) {
    // The input style is read once, here; both generators keep that kind for the life of the
    // component.
    const bool touch = TouchPlay::IsActive();
    for (u32 s = 0; s < kSlots; ++s) {
        if (touch)
            m_apGenerators[s] = new CTouchInputGenerator(nullptr);
        else
            m_apGenerators[s] = new CButtonInputGenerator(nullptr);
    }
    m_uGenerators = kSlots;
    m_output.SetPublishName(kPublishName);
    m_output.ClearRecords();
}

CRivalGuitarPlayBase::~CRivalGuitarPlayBase() {
    // The generators first: they hold their deciders.
    for (u32 s = kSlots; s-- > 0;) {
        delete m_apGenerators[s];
        m_apGenerators[s] = nullptr;
        m_apDeciders[s].reset();
    }
    m_uGenerators = 0;
}

u32 CRivalGuitarPlayBase::InitialiseOutput(IAllocPool* heap) {
    // A non-zero result from the base ends the set-up at once, and the output is then not added.
    if (const u32 r = CGameModeGameponentBase::Initialise(heap)) return r;
    return m_pOutput->Add(&m_output);
}

u32 CRivalGuitarPlayBase::Reset(f32) {
    m_output.ClearRecords();
    return 0;
}

CPlayer* CRivalGuitarPlayBase::RolePlayer(u32 s) {
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerForRole(kRoleGuitar, s) : nullptr;
}

// A player without activation data counts as free. Both join handlers check this first, so a
// guitarist who is already playing is never taken over.
bool CRivalGuitarPlayBase::IsFree(const CPlayer* player) {
    if (!player || !player->HasRole(kRoleGuitar)) return false;
    const auto* a = player->Find<CPlayerDataActivation>();
    return !a || a->m_bActivated == 0;
}

void CRivalGuitarPlayBase::GiveGenerator(u32 s, CPlayer* player, std::unique_ptr<CRivalGatedChordOwner> decider) {
    CGuitarInputGenerator* g = GetGenerator(s);
    // Slots out of range have no generator, and the decider passed in is then simply destroyed on
    // return.
    if (!g) return;
    // The generator lets go of the old decider before it is destroyed.
    g->SetOwner(decider.get());
    m_apDeciders[s] = std::move(decider);
    // The player is set before the state is reset, so the generator starts afresh for its new
    // player and carries nothing over from the previous one.
    g->SetPlayer(player);
    g->ResetState();
    // A decider given after the song began still needs the song's gems.
    if (g->GetChartIndex() != -1 && m_apDeciders[s]) {
        CEventDataSongBegin song;
        song.m_iSessionValue = g->GetChartIndex();
        // Calls the generator's handler directly, so no other listener sees a second song start.
        // The address is taken as an IObject pointer before it becomes an integer, so any
        // base-class offset is applied while the type is still known. The payload lives on the
        // stack and is valid only during this call.
        g->OnSongBegin(0, kEventArgPayload, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&song)));
    }
}

void CRivalGuitarPlayBase::Post(const char* name, IObject& payload, u32 kind) {
    // Events are dropped, not kept for later, while the manager is not initialised.
    if (EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload, kind));
}

void CRivalGuitarPlayBase::PostDropOut(CPlayer* player, bool enabled) {
    CEventDataSetDropInDropOutEnabled drop;
    drop.m_iPlayerIndex = player->GetPlayerIndex();
    drop.m_pPlayer = player;
    drop.m_bEnabled = enabled;
    drop.m_uRequester = kDropOutRequester;
    Post("EVENT_PLAYER_SET_DROP_OUT_ENABLED", drop);
}

// Turns levels into values and hands them to the player's statistics. For example, level 4 in a
// table of three values gives values[2], level 7 is treated as level 0, and an empty table gives
// the default from SGuitarModifierValues.
void CRivalGuitarPlayBase::ApplyModifierLevels(CPlayer* player, const u32 (&levels)[4], bool withVanta) {
    CGuitarTrackScoreState* stats = GuitarStatistics(player);
    if (!stats) return;
    const SGuitarModifierValues defaults;
    const u32 streak = TableValue(m_tables.streakCounter, levels[2], defaults.streakPerMultiplierLevel);
    const u32 max = TableValue(m_tables.maxMultiplier, levels[1], defaults.maxMultiplier);
    const f32 base = TableValue(m_tables.baseScore, levels[0], defaults.baseScoreFactor);
    // Without vanta the power is a plain 0, not the table's level 0 value, which may differ.
    const u32 vanta = withVanta ? u32(TableValue(m_tables.vantaPower, levels[3], defaults.vantaPower)) : 0;
    stats->SetMultiplierParams(streak, max, base, vanta);
}

bool CRivalGuitarPlayBase::ReleaseSlot(u32 s, bool deactivating) {
    CPlayer* player = RolePlayer(s);
    // The range test comes before m_abServed is indexed. A slot that is not served is refused, so
    // repeated releases are harmless and an ordinary local player is never deactivated from here.
    if (s >= kSlots || !player || !m_abServed[s] || !(deactivating || IsActivatedOrPending(player))) return false;
    // Cleared before Deactivate, so another release of this slot, even one started from inside
    // that call, stops at the check above.
    m_abServed[s] = 0;
    SetRemote(player, 0, 0);
    player->SetOnlineUserID(CCorventUserID::kNull);
    player->Deactivate();
    // Passing null detaches the decider from the generator and destroys it, so it does not outlive
    // the rival it follows.
    GiveGenerator(s, player, nullptr);
    // The rival's figures must not stay with the slot's next player.
    if (CGuitarTrackScoreState* stats = GuitarStatistics(player)) stats->Reset();
    PostDropOut(player, true);
    return true;
}

SGuitarPlayerInput* CRivalGuitarPlayBase::Generate(u32 s, CPlayer* player, f32 now, f32 dt) {
    const i32 index = player->GetPlayerIndex();
    CGuitarInputGenerator* g = GetGenerator(s);
    // The output is indexed by player index, not by role slot, so the two are checked separately.
    // Callers must expect null.
    if (!g || index < 0 || index >= i32(CGuitarPlayerInputGameponentData::kSlots)) return nullptr;
    // The role slot may have passed to another player since the last frame; the generator follows
    // whoever holds it now.
    if (g->GetPlayer() != player) g->SetPlayer(player);
    g->SetLeadTime(dt);
    SGuitarPlayerInput record;
    g->GenerateInput(now, record);
    SGuitarPlayerInput& out = m_output.entries[index];
    // The input is built in a local record and copied whole, so nothing from the last frame
    // remains in the entry. The valid mark has to follow the copy, which would overwrite it.
    out = record;
    out.valid = 1;
    return &out;
}

// ---- remote play ----

CGameponentGuitarRemotePlay::~CGameponentGuitarRemotePlay() { Subscribe(false); }

void CGameponentGuitarRemotePlay::Subscribe(bool on) {
    using C = CGameponentGuitarRemotePlay;
    static const SHandler<C> kTable[] = {
        {"EVENT_PLAYER_DEACTIVATED", &C::OnPlayerDeactivated},
        {"EVENT_RIVALS_PLAYER_JOINED", &C::OnRivalJoined},
        {"EVENT_RIVALS_STOP", &C::OnRivalsStop},
        {"EVENT_STATE_PLAYING_EXIT", &C::OnRivalsStop},
        {"EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE", &C::OnPlayerUpdate},
    };
    // Makes repeated calls harmless: Shutdown and the destructor both unsubscribe, and the second
    // call returns here.
    if (on == m_bSubscribed) return;
    SubscribeTable(this, kTable, on);
    m_bSubscribed = on;
}

u32 CGameponentGuitarRemotePlay::Initialise(IAllocPool* heap) {
    const u32 r = InitialiseOutput(heap);
    Subscribe(true);
    return r;
}

u32 CGameponentGuitarRemotePlay::Shutdown() {
    Subscribe(false);
    return CGameModeGameponentBase::Shutdown();
}

void CGameponentGuitarRemotePlay::SetUpGenerators(const GuitarRoleRecords::Table& refs) {
    // References are stored for every slot, even one without a player yet, because ActivateRival
    // reads them when the rival arrives later.
    for (u32 s = 0; s < kSlots; ++s) m_aRecords[s] = refs[s];
    for (u32 s = 0; s < m_uGenerators; ++s) {
        CPlayer* player = RolePlayer(s);
        if (!player) continue;
        m_apGenerators[s]->SetPlayer(player);
        m_apGenerators[s]->ResetState();
    }
}

void CGameponentGuitarRemotePlay::OnRivalJoined(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRivalsPlayer>(kind, payload);
    CGamePlayers* players = CGamePlayers::Get();
    if (!e || !players) return;
    CPlayer* player = players->GetPlayerAtIndex(1);
    if (!IsFree(player)) return;
    // The rival always takes guitar-role slot 1.
    m_iRoleSlot = 1;
    m_iRoleIndex = 1;
    // The rival ID is preferred and the event's user ID is the fallback. With a rival ID of 0 and
    // a user ID of 77, the rival is 77. If neither names a user, no player is activated.
    const u64 rival = IsUser(e->m_uRivalID) ? e->m_uRivalID : e->m_tUserID.Get();
    m_uRival = IsUser(rival) ? rival : CCorventUserID::kNull;
    if (IsUser(m_uRival)) ActivateRival(player, u32(m_iRoleSlot), m_uRival);
}

void CGameponentGuitarRemotePlay::ActivateRival(CPlayer* player, u32 slot, u64 rival) {
    // The remote mark and the online ID are in place before Activate runs, so the player is never
    // active as a local one.
    SetRemote(player, 1, kRemoteKindHuman);
    player->SetOnlineUserID(rival);
    player->Activate();
    u32 levels[4] = {1, 1, 1, 0};
    // The query writes into its own array, and its values are copied only on success. A query that
    // fails after writing some of them leaves the levels at 1.
    u32 found[3] = {1, 1, 1};
    if (const auto query = g_modifierQuery.load(); query && query(rival, found)) {
        levels[0] = found[0];
        levels[1] = found[1];
        levels[2] = found[2];
    }
    ApplyModifierLevels(player, levels, false);
    CEventDataRulesetChanged ruleset;
    ruleset.m_iPlayerIndex = player->GetPlayerIndex();
    ruleset.m_pPlayer = player;
    ruleset.m_szRuleset.Assign(kRemoteRuleset);
    Post("EVENT_NEW_RULESET", ruleset, kEventArgPayload);
    PostDropOut(player, false);
    // The generator of the slot plays for this player from now on, through
    // a decider that follows this rival's updates.
    if (slot < kSlots) {
        GiveGenerator(slot, player, std::make_unique<CRivalHitDecider>(player, m_aRecords[slot]));
        m_abServed[slot] = 1;
    }
    // Announced last, when the slot already has its decider and served flag, so listeners find the
    // rival ready to play.
    CEventDataPlayer activated(player->GetPlayerIndex(), player);
    Post("EVENT_RIVALS_PLAYER_ACTIVATED", activated);
}

void CGameponentGuitarRemotePlay::DeactivateSlot(i32 slot, bool deactivating) {
    if (slot < 0) return;
    // The player is fetched before the release because the ruleset event still needs it
    // afterwards. A successful release implies that the slot had a player.
    CPlayer* player = RolePlayer(u32(slot));
    if (!ReleaseSlot(u32(slot), deactivating)) return;
    CEventDataRulesetChanged ruleset;
    ruleset.m_iPlayerIndex = player->GetPlayerIndex();
    ruleset.m_pPlayer = player;
    ruleset.m_szRuleset.Assign(kLocalRuleset);
    Post("EVENT_NEW_RULESET", ruleset, kEventArgPayload);
}

void CGameponentGuitarRemotePlay::OnPlayerDeactivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e) return;
    CPlayer* player = e->m_pPlayer;
    if (!player && CGamePlayers::Get()) player = CGamePlayers::Get()->GetPlayerAtIndex(e->m_iPlayerIndex);
    // By now the player may be neither active nor pending, which would make ReleaseSlot refuse;
    // passing true skips that test. A player who is active again by the time the event arrives is
    // left alone.
    if (player && player->HasRole(kRoleGuitar) && !player->IsActivated())
        DeactivateSlot(player->GetRoleIndex(kRoleGuitar), true);
}

void CGameponentGuitarRemotePlay::OnRivalsStop(u32, u32, u32, uptr) {
    DeactivateSlot(m_iRoleSlot);
    // A slot of -1 makes the next stop do nothing, as when EVENT_STATE_PLAYING_EXIT follows
    // EVENT_RIVALS_STOP.
    m_iRoleSlot = -1;
    m_iRoleIndex = -1;
    m_uRival = CCorventUserID::kNull;
}

void CGameponentGuitarRemotePlay::OnPlayerUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, payload);
    CGamePlayers* players = CGamePlayers::Get();
    if (!e || !players || !IsUser(e->m_tUserID.Get())) return;
    const SRemotePlayerUpdate& u = e->m_tUpdate;
    for (u32 r = 0; r < players->GetRoleCount(kRoleGuitar); ++r) {
        CPlayer* player = players->GetPlayerForRole(kRoleGuitar, r);
        // Guitarists are matched by user ID, so an update about anyone else changes nothing.
        if (!player || player->CopyUserID() != e->m_tUserID.Get()) continue;
        // The two values are checked separately: each is used only from 0 to 4 and only if it
        // differs from the player's. An update with -1 for one and 3 for the other still applies
        // the 3. The visible range is reset only when the menu difficulty changes.
        if (u.m_iD >= 0 && u.m_iD <= 4 && player->GetMenuDifficulty() != u.m_iD) {
            player->SetMenuDifficulty(u.m_iD);
            CEventDataGuitarPlayer reset;
            reset.m_iPlayerIndex = player->GetPlayerIndex();
            reset.m_pPlayer = player;
            reset.m_iGuitarIndex = i32(r);
            Post("EVENT_HUD_RESET_VISIBLE_RANGE", reset);
        }
        if (u.m_iE >= 0 && u.m_iE <= 4 && player->GetDifficulty() != u.m_iE) player->ReportDifficultyChanged(u.m_iE);
    }
}

u32 CGameponentGuitarRemotePlay::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    // The time is read once, so all slots are played at the same moment of the song.
    const f32 now = GetGameTimeWithOffset(CGameTimeRecord::Get(), 1);
    for (u32 s = 0; s < m_uGenerators; ++s) {
        CPlayer* player = RolePlayer(s);
        if (!m_abServed[s] || !player || !player->IsActivated() || player->IsAsleep()) continue;
        Generate(s, player, now, frameTime);
    }
    return result;
}

// ---- zeruzevura play ----

CGameponentZeruzevuraPlay::~CGameponentZeruzevuraPlay() { Subscribe(false); }

void CGameponentZeruzevuraPlay::Subscribe(bool on) {
    using C = CGameponentZeruzevuraPlay;
    static const SHandler<C> kTable[] = {
        {"EVENT_PLAYER_DEACTIVATED", &C::OnPlayerDeactivated},
        {"EVENT_RIVALS_ZERUZEVURA_JOINED", &C::OnZeruzevuraJoined},
        {"EVENT_RIVALS_STOP", &C::OnRivalsStop},
        {"EVENT_STATE_PLAYING_EXIT", &C::OnRivalsStop},
        {"EVENT_SONG_BEGIN", &C::OnSongBegin},
    };
    if (on == m_bSubscribed) return;
    SubscribeTable(this, kTable, on);
    m_bSubscribed = on;
}

u32 CGameponentZeruzevuraPlay::Initialise(IAllocPool* heap) {
    const u32 r = InitialiseOutput(heap);
    Subscribe(true);
    return r;
}

u32 CGameponentZeruzevuraPlay::Shutdown() {
    // Unsubscribing first means no join event can store a new record while the old ones are being
    // dropped.
    Subscribe(false);
    for (const CZeruzevuraRecord*& r : m_apRecords) r = nullptr;
    m_uRecordCount = 0;
    // The cast holds because this component gives its slots no other kind of decider. A decider
    // that outlives its record pointer then answers every chord as missed instead of reading the
    // record.
    for (u32 s = 0; s < kSlots; ++s)
        if (auto* d = static_cast<CZeruzevuraRecordHitDecider*>(m_apDeciders[s].get())) d->SetRecord(nullptr);
    return CGameModeGameponentBase::Shutdown();
}

// Takes a snapshot: later changes to remote play's records do not arrive here until this is called
// again.
void CGameponentZeruzevuraPlay::CopyRoleRecords(const CGameponentGuitarRemotePlay& from) {
    for (u32 s = 0; s < kSlots; ++s) m_aRecords[s] = from.GetRoleRecord(s);
}

void CGameponentZeruzevuraPlay::OnZeruzevuraJoined(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataZeruzevuraPlayer>(kind, payload);
    CGamePlayers* players = CGamePlayers::Get();
    if (!e || !players || !e->m_pRecord) return;
    const CPlayer* named = players->GetPlayerAtIndex(e->m_iIndex);
    // The event names a player index, while slots go by guitar role, so the index is translated
    // first. A player without the guitar role gives a negative value and is ignored.
    const i32 r = named ? named->GetRoleIndex(kRoleGuitar) : -1;
    if (r < 0) return;
    CPlayer* player = players->GetPlayerForRole(kRoleGuitar, u32(r));
    if (!IsFree(player)) return;
    ActivateZeruzevura(player, u32(r), e->m_pRecord, e->m_bJoined == 1);
}

// Keeps the record by pointer without owning it. The record must stay alive until the slot is
// released or the component shuts down.
void CGameponentZeruzevuraPlay::ActivateZeruzevura(CPlayer* player, u32 slot, const CZeruzevuraRecord* record,
                                                   bool announce) {
    if (slot >= kSlots) return;
    SetRemote(player, 1, kRemoteKindZeruzevura);
    player->SetOnlineUserID(record->m_userId.m_uId);
    player->Activate();
    u32 levels[4];
    // The levels need no range check here. A level of -1 becomes 4294967295 as unsigned, which is
    // above 5, so TableValue uses level 0.
    levels[0] = u32(record->m_aiModifiers[CZeruzevuraRecord::kBaseScore]);
    levels[1] = u32(record->m_aiModifiers[CZeruzevuraRecord::kMaxMultiplier]);
    levels[2] = u32(record->m_aiModifiers[CZeruzevuraRecord::kStreakCounter]);
    levels[3] = u32(record->m_aiModifiers[CZeruzevuraRecord::kVantaPower]);
    ApplyModifierLevels(player, levels, true);
    PostDropOut(player, false);
    m_abServed[slot] = 1;
    // Counts occupied slots, not joins: filling an empty slot takes the count from 0 to 1, and
    // replacing its record leaves it at 1. It has to be tested before the pointer is overwritten.
    if (!m_apRecords[slot]) ++m_uRecordCount;
    m_apRecords[slot] = record;
    m_abDone[slot] = 0;
    if (announce) {
        CEventDataPlayer activated(player->GetPlayerIndex(), player);
        Post("EVENT_RIVALS_PLAYER_ACTIVATED", activated);
    }
    // A record without decision data leaves the generator's decider as it is; the slot is still
    // served and its activations are still played.
    if (record->HasDecisions() && GetGenerator(slot))
        GiveGenerator(slot, player, std::make_unique<CZeruzevuraRecordHitDecider>(player, m_aRecords[slot], record));
}

void CGameponentZeruzevuraPlay::DeactivateSlot(u32 s, bool deactivating) {
    // The record and the count are touched only after a real release, so they stay in step with
    // the served slots.
    if (!ReleaseSlot(s, deactivating)) return;
    if (m_apRecords[s]) {
        m_apRecords[s] = nullptr;
        --m_uRecordCount;
    }
}

void CGameponentZeruzevuraPlay::OnPlayerDeactivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e) return;
    CPlayer* player = e->m_pPlayer;
    if (!player && CGamePlayers::Get()) player = CGamePlayers::Get()->GetPlayerAtIndex(e->m_iPlayerIndex);
    const i32 r = player && !player->IsActivated() ? player->GetRoleIndex(kRoleGuitar) : -1;
    if (r >= 0) DeactivateSlot(u32(r), true);
}

void CGameponentZeruzevuraPlay::OnRivalsStop(u32, u32, u32, uptr) {
    // Every served slot: a zeruzevura is never left playing after the round.
    for (u32 s = 0; s < kSlots; ++s) DeactivateSlot(s);
}

void CGameponentZeruzevuraPlay::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* song = PayloadAs<CEventDataSongBegin>(kind, payload);
    // Any song start that is not a stage song switches this off, and Update then produces no
    // input.
    m_bSongPlaying = song && song->m_bStageSong;
    if (!m_bSongPlaying) return;
    for (u32 s = 0; s < kSlots; ++s) {
        // Activations are read from the start of the list again in each song.
        m_auNextActivation[s] = 0;
        // Each song's record brings its own difficulty and vanta power.
        m_abDone[s] = 0;
    }
}

// Called every frame but acts once per song: it waits until the record's result is ready, applies
// it, then sets the done flag.
void CGameponentZeruzevuraPlay::OncePerSong(u32 s, CPlayer* player) {
    const CZeruzevuraRecord* record = s < kSlots ? m_apRecords[s] : nullptr;
    if (!record || !record->m_bResultReady || m_abDone[s]) return;
    if (player->GetMenuDifficulty() != i32(record->m_uDifficulty)) player->SetMenuDifficulty(i32(record->m_uDifficulty));
    // An ID of -1 means there is no vanta power to announce, and the player at index 0 is never
    // announced as a rival.
    if (record->m_iVantaPowerId != -1 && player->GetPlayerIndex() != 0) {
        CEventDataZeruzevuraRivalVantaPowerUpdated e;
        e.m_iPlayerIndex = player->GetPlayerIndex();
        e.m_pPlayer = player;
        e.m_iGuitarIndex = player->GetRoleIndex(kRoleGuitar);
        e.m_iVantaPowerID = record->m_iVantaPowerId;
        Post(kVantaUpdated, e);
    }
    m_abDone[s] = 1;
}

u32 CGameponentZeruzevuraPlay::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    if (!m_bSongPlaying) return result;
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    const f32 now = GetGameTimeWithOffset(clock, 1);
    // Without a clock, no activation time can be later than FLT_MAX, so the whole list counts as
    // due and is worked off one entry per frame.
    const f32 activationNow = clock ? now : FLT_MAX;
    for (u32 s = 0; s < m_uGenerators; ++s) {
        CPlayer* player = RolePlayer(s);
        if (!m_abServed[s] || !player || !player->IsActivated() || player->IsAsleep()) continue;
        OncePerSong(s, player);
        SGuitarPlayerInput* record = Generate(s, player, now, frameTime);
        const CZeruzevuraRecord* z = m_apRecords[s];
        if (!record || !z || !z->HasActivations()) continue;
        const SZeruzevuraActivationList& list = *z->m_pActivations;
        // The count comes from the record, so it is capped at the array's capacity before it
        // serves as a bound.
        const u32 count = list.m_uCount < SZeruzevuraActivationList::kCapacity ? list.m_uCount
                                                                                : SZeruzevuraActivationList::kCapacity;
        // Presses the power button for at most one entry per frame, in list order. With times 10,
        // 10 and 42.5 and the clock at 10, this frame takes the first entry, the next frame the
        // second, and the third waits until 42.5. An entry that falls due while the player is
        // asleep is late, not lost, because the position moves only here.
        if (m_auNextActivation[s] < count && !(list.m_afTimes[m_auNextActivation[s]] > activationNow)) {
            // Written straight into the published entry, after Generate has filled it; set any
            // earlier, it would be overwritten.
            record->powerButton = 1;
            ++m_auNextActivation[s];
        }
    }
    return result;
}

void CRemoteGemMarkupRecord::Reset() {
    ClearMarkup();
    // Only the low nine bits are replaced: a state word of 0xFE05 keeps 0xFE00 and takes 39, which
    // is 0x27, giving 0xFE27.
    m_uState = u16((m_uState & ~kStateMask) | kResetState);
}
