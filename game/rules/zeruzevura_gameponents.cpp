/*
 * Wires the rival and session gameponents into their mode: each registers its data in the base's
 * input and output streams, and the Receive methods carry published data from one to the next.
 * Chooser output feeds the zeruzevuras, whose records feed the player-one and session-model
 * components; lists travel as pointers into the publisher, rulesets as counted references. The
 * chooser, the zeruzevuras and the tracker hand their decisions to a logic object made by a
 * factory held in a file-level hook. Such a factory has to be set before Initialise, which reads
 * it once; Update then drives the logic and Shutdown destroys it.
 */
#include "game/rules/zeruzevura_gameponents.h"

#include "game/component/component_fields.h"
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <iterator>

// At most one of the two loops does work. From a count of 4, Resize(12) is cut to 9 and slots 4 to
// 8 start fresh; from 5, Resize(2) clears the final word of slots 2, 3 and 4.
void ZeruzevuraSlotList::Resize(u32 n) {
    if (n > kCapacity) n = kCapacity;
    for (u32 i = m_uCount; i < n; ++i) m_aSlots[i] = SZeruzevuraSlot();
    for (u32 i = n; i < m_uCount; ++i) m_aSlots[i].m_uFinalWord = 0;
    m_uCount = n;
}

// The three counts are fixed at nine whatever the arrays hold, so an empty entry shows as a null
// ruleset and a player of -1, not as a smaller count.
CZeruzevuraRulesetGameponentData::CZeruzevuraRulesetGameponentData() {
    m_uRulesetCount = kRulesets;
    for (i32& p : m_aiPlayers) p = -1;
    m_uPlayerCount = kRulesets;
    m_uChangedCount = kRulesets;
}

CZeruzevuraRulesetGameponent::~CZeruzevuraRulesetGameponent() {
    delete m_pDefinitions;
    delete m_pRepository;
    m_pDefinitions = nullptr;
    m_pRepository = nullptr;
}

CZeruzevuraRulesetGameponent::CZeruzevuraRulesetGameponent() { m_output.SetPublishName(kPublishName); }

// The result covers the base and the output stream alone: a repository or definitions file that
// fails to load leaves a null pointer and does not change it. Both objects from an earlier call
// are deleted first, so a repeated call does not leak them.
u32 CZeruzevuraRulesetGameponent::Initialise(IAllocPool* heap) {
    u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result == 0) result = m_pOutput->Add(&m_output);
    delete m_pRepository;
    delete m_pDefinitions;
    m_pRepository = LoadXmlObject<CRulesetGamehaviourRepository>(heap, RulesetNames::kRepositoryFile);
    if (m_pRepository) m_pRepository->LoadGamehaviours(heap);
    m_pDefinitions = LoadXmlObject<CRulesetDefinitions>(heap, RulesetNames::kDefinitionsFile);
    // The index is held to the array size as well as to the loaded count, so a count above
    // kMaxFiles cannot read past m_aszFiles.
    if (m_pDefinitions)
        for (u32 i = 0; i < m_pDefinitions->m_uFileCount && i < CRulesetDefinitions::kMaxFiles; ++i) {
            char path[CRulesetDefinitions::kPathCapacity];
            ComponentFields::CopyText(path, m_pDefinitions->m_aszFiles[i], sizeof path);
            m_pDefinitions->LoadRulesetFile(path, heap);
        }
    return result;
}

// Drops the output's ruleset references but keeps the repository and definitions, which last until
// the next Initialise or the destructor.
u32 CZeruzevuraRulesetGameponent::Shutdown() {
    for (Pointer<CRuleset>& r : m_output.m_apRulesets) r.Reset();
    return CGameModeGameponentBase::Shutdown();
}

// The record list is taken by address, so the receiver sees the publisher's later changes and must
// not use it after the publisher is gone.
void CGameponentZeruzevuraData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* o = PayloadAs<CGameponentZeruzevuraData>(kind, payload)) {
        m_uValue = o->m_uValue;
        m_pRecords = o->m_pRecords;
    }
}

namespace {
// Read when a chooser initialises; setting another factory later does not touch logic that already
// exists.
ZeruzevuraChooserHooks::Factory g_chooserFactory = nullptr;
}  // namespace

void ZeruzevuraChooserHooks::SetFactory(Factory factory) { g_chooserFactory = factory; }
ZeruzevuraChooserHooks::Factory ZeruzevuraChooserHooks::GetFactory() { return g_chooserFactory; }

CGameponentZeruzevuraChooser::CGameponentZeruzevuraChooser() : CGameponentZeruzevuraChooser(SSettings()) {}

CGameponentZeruzevuraChooser::CGameponentZeruzevuraChooser(const SSettings& settings) : m_settings(settings) {
    m_output.SetPublishName(kPublishName);
    // The published pointer aims at the list inside this same object, so a receiver that copies it
    // reads the chooser's storage directly.
    m_output.m_pList = &m_output.m_list;
}

CGameponentZeruzevuraChooser::~CGameponentZeruzevuraChooser() { delete m_pLogic; }

// Unlike the zeruzevuras and the tracker, a base failure returns here before any logic is made.
u32 CGameponentZeruzevuraChooser::Initialise(IAllocPool* heap) {
    const u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result != 0) return result;
    m_output.m_pList = &m_output.m_list;
    delete m_pLogic;
    m_pLogic = g_chooserFactory ? g_chooserFactory(*this, heap) : nullptr;
    return m_pOutput->Add(&m_output);
}

u32 CGameponentZeruzevuraChooser::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    // Cleared before the logic runs, so a flag the logic raises in one update stays up until the
    // next one begins. Clearing it afterwards would hide every new list from the receivers.
    m_output.m_bUpdated = false;
    if (m_pLogic) m_pLogic->Update(frameTime);
    return result;
}

u32 CGameponentZeruzevuraChooser::Shutdown() {
    m_output.m_list.Clear();
    delete m_pLogic;
    m_pLogic = nullptr;
    return CGameModeGameponentBase::Shutdown();
}

// The receiver's own m_list is left untouched; read through m_pList, which leads to the
// publisher's list.
void CGameponentZeruzevuraChooserData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentZeruzevuraChooserData>(kind, payload);
    if (!o || o == this) return;
    m_pList = o->m_pList;
    m_bUpdated = o->m_bUpdated;
}

namespace {
ZeruzevurasHooks::Factory g_zeruzevurasFactory = nullptr;
}  // namespace

void ZeruzevurasHooks::SetFactory(Factory factory) { g_zeruzevurasFactory = factory; }

CGameponentZeruzevuras::CGameponentZeruzevuras(bool premiumShow, bool notPremiumShow)
    : m_abOnDemand{premiumShow, notPremiumShow} {
    m_output.SetPublishName(kPublishName);
    m_output.m_pRecords = &m_records;
}

CGameponentZeruzevuras::~CGameponentZeruzevuras() { delete m_pLogic; }

// The first failing Add stops the remaining ones and its code is returned, yet the logic is made
// in either case.
u32 CGameponentZeruzevuras::Initialise(IAllocPool* heap) {
    u32 result = CGameModeGameponentBase::Initialise(heap);
    for (CGameponent_Data* input : {static_cast<CGameponent_Data*>(&m_guitar), static_cast<CGameponent_Data*>(&m_rulesets),
                                    static_cast<CGameponent_Data*>(&m_track), static_cast<CGameponent_Data*>(&m_chooser)})
        if (result == 0) result = m_pInput->Add(input);
    if (result == 0) result = m_pOutput->Add(&m_output);
    m_output.m_pRecords = &m_records;
    delete m_pLogic;
    m_pLogic = g_zeruzevurasFactory ? g_zeruzevurasFactory(*this, heap) : nullptr;
    return result;
}

u32 CGameponentZeruzevuras::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    if (m_pLogic) m_pLogic->Update(frameTime);
    return result;
}

u32 CGameponentZeruzevuras::Shutdown() {
    delete m_pLogic;
    m_pLogic = nullptr;
    return CGameModeGameponentBase::Shutdown();
}

// Each copied Pointer holds its own count, so the receiver keeps a ruleset alive until a later
// publish replaces it. Its own object is skipped as a source.
void CZeruzevuraRulesetGameponentData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CZeruzevuraRulesetGameponentData>(kind, payload);
    if (!o || o == this) return;
    for (u32 i = 0; i < kRulesets; ++i) {
        m_apRulesets[i] = o->m_apRulesets[i];
        m_aiPlayers[i] = o->m_aiPlayers[i];
        m_abChanged[i] = o->m_abChanged[i];
    }
    m_uRulesetCount = o->m_uRulesetCount;
    m_uPlayerCount = o->m_uPlayerCount;
    m_uChangedCount = o->m_uChangedCount;
}

namespace {
ZeruzevuraTrackerHooks::Factory g_trackerFactory = nullptr;
PlayerRatingHooks::Query g_ratingQuery = nullptr;

// The player of the game's primary local user.
CPlayer* PrimaryPlayer() {
    CGamePlayers* players = CGamePlayers::Get();
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (!players || user == CPlayerServices::kNoUser) return nullptr;
    return players->FindPlayerByUserID(user);
}

// False as well when the payload is of another type or there is no primary player, so the autoplay
// handlers ignore such events.
bool IsPrimaryPlayer(u32 kind, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    const CPlayer* primary = PrimaryPlayer();
    return e && primary && e->m_iPlayerIndex == primary->GetPlayerIndex();
}

bool ForcesModelUpdate() {
    const CGameConfig* config = GameConfig::Get();
    return config && config->ForceZeruzevuraPlayerModelUpdate != 0;
}

using TrackerHandler = void (CGameponentZeruzevuraPerformanceTracker::*)(u32, u32, u32, uptr);
struct STrackerHandler {
    const char* name;
    TrackerHandler fn;
};
// Subscribing and unsubscribing both walk this table, so an event added here is covered on both
// sides.
const STrackerHandler kTrackerEvents[] = {
    {"EVENT_SONG_BEGIN", &CGameponentZeruzevuraPerformanceTracker::OnSongBegin},
    {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", &CGameponentZeruzevuraPerformanceTracker::OnChannelChangeRequested},
    {"EVENT_SONG_END", &CGameponentZeruzevuraPerformanceTracker::OnSongEnd},
    {"EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_ENABLED", &CGameponentZeruzevuraPerformanceTracker::OnAutoplayOverrideEnabled},
    {"EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_DISABLED", &CGameponentZeruzevuraPerformanceTracker::OnAutoplayOverrideDisabled},
};
}  // namespace

void ZeruzevuraTrackerHooks::SetFactory(Factory factory) { g_trackerFactory = factory; }

// Unsubscribes before the logic is deleted, so no event can reach a handler that would use it.
CGameponentZeruzevuraPerformanceTracker::~CGameponentZeruzevuraPerformanceTracker() {
    Subscribe(false);
    delete m_pLogic;
}

// Repeated calls with the same value do nothing. While the event manager is not initialised the
// flag stays as it was, so a later call can still do the work.
void CGameponentZeruzevuraPerformanceTracker::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || on == m_bSubscribed) return;
    if (on) {
        for (const STrackerHandler& h : kTrackerEvents) events.Subscribe(h.name, EventDelegate(this, h.fn));
    } else {
        // The index is tested before it is lowered, which lets an unsigned count run down to 0:
        // with five entries the body sees 4, 3, 2, 1, 0.
        for (size_t i = std::size(kTrackerEvents); i-- > 0;)
            events.Unsubscribe(kTrackerEvents[i].name, EventDelegate(this, kTrackerEvents[i].fn));
    }
    m_bSubscribed = on;
}

u32 CGameponentZeruzevuraPerformanceTracker::Initialise(IAllocPool* heap) {
    u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result == 0) result = m_pInput->Add(&m_guitar);
    // The recorder needs the track's playable duration and scheduled record.
    if (result == 0) result = m_pInput->Add(&m_track);
    // Events may arrive from here on, before the logic exists, hence the null test in OnSongEnd.
    Subscribe(true);
    delete m_pLogic;
    m_pLogic = g_trackerFactory ? g_trackerFactory(*this, heap) : nullptr;
    return result;
}

u32 CGameponentZeruzevuraPerformanceTracker::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    if (m_pLogic) m_pLogic->Update(frameTime);
    return result;
}

u32 CGameponentZeruzevuraPerformanceTracker::Shutdown() {
    Subscribe(false);
    delete m_pLogic;
    m_pLogic = nullptr;
    return CGameModeGameponentBase::Shutdown();
}

// Songs not on the stage leave the flags of the previous one as they are.
void CGameponentZeruzevuraPerformanceTracker::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, payload);
    if (!begin || !begin->m_bStageSong) return;
    m_bSongTracked = true;
    // An override already on marks the song from its start. One enabled midway marks it in
    // OnAutoplayOverrideEnabled, and disabling it does not lift the mark before the next stage
    // song begins.
    m_bSongAutoplayed = m_bAutoplayOverride;
    m_bCommitted = false;
}

// With the flag down, the next song end takes the path that calls FinishSong with force.
void CGameponentZeruzevuraPerformanceTracker::OnChannelChangeRequested(u32, u32, u32, uptr) { m_bSongTracked = false; }

void CGameponentZeruzevuraPerformanceTracker::OnSongEnd(u32, u32, u32, uptr) {
    if (m_bSongTracked) {
        m_bSongTracked = false;
        return;
    }
    if (m_pLogic) m_pLogic->FinishSong(true);
}

void CGameponentZeruzevuraPerformanceTracker::OnAutoplayOverrideEnabled(u32, u32 kind, u32, uptr payload) {
    // When the configuration forces the model update, an enabled override is ignored, so the song
    // does not count as autoplayed.
    if (!IsPrimaryPlayer(kind, payload) || ForcesModelUpdate()) return;
    m_bAutoplayOverride = true;
    m_bSongAutoplayed = true;
}

void CGameponentZeruzevuraPerformanceTracker::OnAutoplayOverrideDisabled(u32, u32 kind, u32, uptr payload) {
    if (IsPrimaryPlayer(kind, payload)) m_bAutoplayOverride = false;
}

void PlayerRatingHooks::SetQuery(Query query) { g_ratingQuery = query; }

// Without a query the caller's value stays unchanged, so test the result before using the rating.
bool PlayerRatingHooks::GetRating(f32& rating) { return g_ratingQuery && g_ratingQuery(rating); }

u32 CGameponentPlayerOneZeruzevura::Initialise(IAllocPool* heap) {
    u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result == 0) result = m_pInput->Add(&m_zeruzevura);
    if (result == 0) result = m_pInput->Add(&m_chooser);
    return result;
}

i32 CGameponentPlayerOneZeruzevura::ChooseClosest(const ZeruzevuraRecordList& records, f32 rating) {
    i32 best = -1;
    f32 bestDistance = FLT_MAX;
    for (u32 i = 0; i < records.Count(); ++i) {
        const u64 id = records[i].m_userId.m_uId;
        // Neither the null id nor the invalid one is a player.
        if (id == CCorventUserID::kNull || id == CCorventUserID::kInvalid) continue;
        const f32 distance = std::fabs(records[i].m_fSkill - rating);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i32(i);
        }
    }
    return best;
}

// Nothing is remembered between frames: if a test below fails while the flag is up, no attempt is
// left pending for later.
u32 CGameponentPlayerOneZeruzevura::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    // Once per choice: the chooser flags a new list for one frame.
    if (!m_chooser.m_pList || !m_chooser.m_bUpdated) return result;
    // The candidates are the zeruzevuras' records, not the chooser's list, which serves here just
    // as the signal.
    const ZeruzevuraRecordList* records = m_zeruzevura.m_pRecords;
    if (!records || records->Count() == 0) return result;
    f32 rating = 0.0f;
    if (!PlayerRatingHooks::GetRating(rating)) return result;
    const i32 chosen = ChooseClosest(*records, rating);
    if (chosen < 0) return result;
    CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* local = PrimaryPlayer();
    const i32 localIndex = local ? local->GetPlayerIndex() : -1;
    if (!players || localIndex < 0 || localIndex >= 3) return result;
    // The first guitar player is deactivated before the event goes out, so handlers already find
    // that player inactive.
    if (CPlayer* first = players->GetPlayerForRole(kRoleGuitar, 0); first && first->IsActivated()) first->Deactivate();
    CEventDataZeruzevuraPlayer joined;
    joined.m_iIndex = localIndex;
    joined.m_uValue = 0;
    joined.m_iValue = 0;
    // Points into the published record list rather than at a copy; the cast is sound because a
    // negative index has returned above.
    joined.m_pRecord = &(*records)[u32(chosen)];
    joined.m_bJoined = 0;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName(kJoinedEvent), SEventArg::Payload(&joined, kEventArgPayload2));
    return result;
}

// ---- the player session model

namespace {
// Both are atomic, so each load sees a whole pointer, but they are stored one after the other and
// not as a pair.
std::atomic<PlayerSessionModelHooks::Check> g_sessionModelCheck{nullptr};
std::atomic<PlayerSessionModelHooks::Factory> g_sessionModelFactory{nullptr};
}  // namespace

void PlayerSessionModelHooks::Set(Check check, Factory factory) {
    g_sessionModelCheck.store(check);
    g_sessionModelFactory.store(factory);
}

CGameponentPlayerSessionModel::~CGameponentPlayerSessionModel() {
    Subscribe(false);
    DestroyProviders();
}

// Same guard as the tracker's Subscribe; the events are released in the reverse order.
void CGameponentPlayerSessionModel::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || on == m_bSubscribed) return;
    using C = CGameponentPlayerSessionModel;
    if (on) {
        events.Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &C::OnSongBegin));
        events.Subscribe("EVENT_SONG_END", EventDelegate(this, &C::OnSongEnd));
    } else {
        events.Unsubscribe("EVENT_SONG_END", EventDelegate(this, &C::OnSongEnd));
        events.Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &C::OnSongBegin));
    }
    m_bSubscribed = on;
}

u32 CGameponentPlayerSessionModel::Initialise(IAllocPool* heap) {
    u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result == 0 && m_pInput) result = m_pInput->Add(&m_zeruzevura);
    if (result == 0 && m_pInput) result = m_pInput->Add(&m_track);
    m_output.SetPublishName(CGameponentPlayerSessionModelData::kPublishName);
    if (result == 0 && m_pOutput) result = m_pOutput->Add(&m_output);
    // No provider is made yet: Update asks the check first and moves on from this state once it
    // has an answer.
    m_uState = kChecking;
    return result;
}

// A missing factory, a full table or a null product adds nothing, so the first m_uProviders
// entries are non-null and the loops over them need no test.
void CGameponentPlayerSessionModel::Make(PlayerSessionModelHooks::EProvider kind, bool permitted) {
    const PlayerSessionModelHooks::Factory factory = g_sessionModelFactory.load();
    if (!factory || m_uProviders >= kMaxProviders) return;
    if (IPlayerSessionProvider* p = factory(kind, *this, permitted)) m_apProviders[m_uProviders++] = p;
}

// Deletes from the last made to the first and lowers the count along the way, so a second call
// finds nothing to do.
void CGameponentPlayerSessionModel::DestroyProviders() {
    while (m_uProviders > 0) {
        delete m_apProviders[--m_uProviders];
        m_apProviders[m_uProviders] = nullptr;
    }
}

// The update that receives the answer also makes the providers and fills the first list, with no
// frame in between.
u32 CGameponentPlayerSessionModel::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    if (m_uState == kChecking) {
        const PlayerSessionModelHooks::Check check = g_sessionModelCheck.load();
        // Without a check nobody answers: the session permits nothing.
        const u32 answer = check ? check() : 2u;
        // An answer of 0 is still pending, so the check is asked again on the next update.
        if (answer != 0) {
            // Both the check and the high byte must agree. With answer 1, an m_uFirst of 0x0100 is
            // permitted and asks for all three providers; 0x0101 is permitted without the remote
            // one; 0x0001 is not permitted and asks for the local and zeruzevura ones.
            m_uState = answer == 1 && PermitsMultiplayer() ? kPermitted : kNotPermitted;
            const bool permitted = m_uState == kPermitted;
            if (permitted && !SuppressesRemotePlayers()) Make(PlayerSessionModelHooks::kRemote, permitted);
            Make(PlayerSessionModelHooks::kLocal, permitted);
            Make(PlayerSessionModelHooks::kZeruzevura, permitted);
            // Done after the providers are made, so a song event finds the complete set. A song
            // that began while the check was pending is not reported to them.
            Subscribe(true);
            m_output.m_pPlayers = &m_list;
        }
    }
    if (m_uState == kPermitted || m_uState == kNotPermitted) {
        // Emptied on each update because the providers fill in the whole list anew, in the order
        // they were made.
        m_list.Clear();
        for (u32 i = 0; i < m_uProviders; ++i) m_apProviders[i]->Fill(m_list);
    }
    // Written in every state, so receivers can tell a check in progress from a session with no
    // players.
    m_output.m_auValues[CGameponentPlayerSessionModelData::kStageWord] = m_uState;
    return result;
}

void CGameponentPlayerSessionModel::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, payload);
    if (!e || !e->m_bStageSong) return;
    for (u32 i = 0; i < m_uProviders; ++i) m_apProviders[i]->SongBegin();
}

void CGameponentPlayerSessionModel::OnSongEnd(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataSongEnd>(kind, payload);
    if (!e || !e->m_bStageSong) return;
    for (u32 i = 0; i < m_uProviders; ++i) m_apProviders[i]->SongEnd();
}

// Events stop before the providers go, and the published pointer is nulled before the list is
// emptied. With the state at kNone, Update neither checks nor fills until Initialise runs again.
u32 CGameponentPlayerSessionModel::Shutdown() {
    Subscribe(false);
    DestroyProviders();
    m_output.m_pPlayers = nullptr;
    m_list.Clear();
    m_uState = kNone;
    return CGameModeGameponentBase::Shutdown();
}
