/*
 * Averages the skills and the sort values of a session's players and posts each set of averages as
 * an event after a delay. In both collectors, event handlers change state or start a countdown,
 * and Update posts once that countdown has run out. The skill collector fills its own table from
 * joins and skill changes, while the sort value collector holds no values and gathers them from
 * the session's players and their stored options when it reports. Initialise must run before
 * either one hears events; Shutdown or the destructor ends that.
 */
#include "multiplayer/session_averages.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/vanta/booster_event_handler.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/options_model.h"
#include "multiplayer/registry_lookup.h"

#include <iterator>

const RegistryTypeInfo PlayerSkillCollector::kKey{"PlayerSkillCollectorRef_serviceTypeInfo"};
const RegistryTypeInfo SortValueCollector::kKey{"SortValueCollectorRef_serviceTypeInfo"};

namespace {
constexpr u32 kChannelSession = MultiplayerController::kSessionKey;
// The integer argument the averages are posted with.
constexpr u32 kPostArgument = 4;

template <class C>
struct SRow {
    const char* event;
    void (C::*handler)(u32, u32, u32, uptr);
};

// Both directions build the delegate from the same object and handler, so each Unsubscribe names
// exactly what Subscribe registered.
template <class C, size_t N>
void SubscribeRows(C* self, const SRow<C> (&rows)[N], bool on) {
    EventManager& events = EventManager::Instance();
    if (on) {
        for (const SRow<C>& r : rows) events.Subscribe(r.event, EventDelegate(self, r.handler));
    } else {
        // The test comes before the decrement, so the unsigned index runs from N - 1 down to 0
        // without wrapping.
        for (size_t i = N; i-- > 0;) events.Unsubscribe(rows[i].event, EventDelegate(self, rows[i].handler));
    }
}
}  // namespace

// ---- player skills

PlayerSkillCollector::~PlayerSkillCollector() { Subscribe(false); }

void PlayerSkillCollector::Subscribe(bool on) {
    // Stops a second Initialise from registering the handlers twice, and the destructor from
    // unsubscribing again after Shutdown.
    if (on == m_bSubscribed) return;
    using C = PlayerSkillCollector;
    static constexpr SRow<C> kRows[] = {
        {kPlayerJoin, &C::OnPlayerJoin}, {kPlayerLeave, &C::OnPlayerLeave}, {kRatingChanged, &C::OnSkill},
        {kOptionTransmitted, &C::OnSkill}, {kOptionReceived, &C::OnSkill},  {kDisconnected, &C::OnDisconnected},
    };
    SubscribeRows(this, kRows, on);
    m_bSubscribed = on;
}

void PlayerSkillCollector::Initialise(IAllocPool*) {
    // The table exists before the first event can arrive, and a repeated call keeps the players
    // already in it.
    if (!m_pTable) m_pTable = std::make_unique<std::map<u64, SSkill>>();
    Subscribe(true);
}

void PlayerSkillCollector::Shutdown() {
    Subscribe(false);
    m_pTable.reset();
}

// The pointer leads into the table: it holds until that player leaves, the session disconnects or
// Shutdown frees the table.
const PlayerSkillCollector::SSkill* PlayerSkillCollector::FindPlayer(const CCorventUserID& id) const {
    if (!m_pTable) return nullptr;
    const auto found = m_pTable->find(id.m_uId);
    return found == m_pTable->end() ? nullptr : &found->second;
}

void PlayerSkillCollector::OnPlayerJoin(u32, u32 kind, u32, uptr value) {
    const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!player || !m_pTable) return;
    // emplace leaves an existing entry alone, so a repeated join does not reset a known skill. A
    // new player starts with zeros and counts in the next Recompute: one rated 80 and one still
    // unknown average 40.
    m_pTable->emplace(player->GetPlayerID(), SSkill());
}

void PlayerSkillCollector::OnPlayerLeave(u32, u32 kind, u32, uptr value) {
    const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!player || !m_pTable) return;
    // Only a player who was in the table changes the averages and may start the countdown.
    if (m_pTable->erase(player->GetPlayerID())) Recompute();
}

// Serves the rating event and both option events; a payload that is not a skill change is dropped
// by the cast.
void PlayerSkillCollector::OnSkill(u32, u32 kind, u32, uptr value) {
    const auto* skill = PayloadAs<CEventDataSkillChange>(kind, value);
    if (!skill || !m_pTable) return;
    const auto found = m_pTable->find(skill->m_uOnlinePlayerID);
    // Skills never add a player; only a join does, so the divisor stays the number of joined
    // players.
    if (found == m_pTable->end()) return;
    found->second = {skill->PlayerSkill, skill->PlayerSessionSkill, skill->SuperstarStatus};
    Recompute();
}

void PlayerSkillCollector::OnDisconnected(u32, u32, u32, uptr) {
    if (m_pTable) m_pTable->clear();
}

// Averages the whole table anew, then sets the timer. With fewer than two players it becomes 0, so
// the next Update with a positive step announces. Otherwise only an idle timer is started and a
// running one is not extended: changes at 0 and 2 seconds go out together after about 3.
void PlayerSkillCollector::Recompute() {
    const size_t n = m_pTable ? m_pTable->size() : 0;
    // An empty table gives zeros instead of a division by zero.
    if (n == 0) {
        m_fAverageRating = m_fAverageNormalScore = m_fAverageSuperstarStatus = 0.0f;
    } else {
        f32 rating = 0.0f, normal = 0.0f;
        u32 superstar = 0;
        for (const auto& [id, s] : *m_pTable) {
            rating += s.m_fRating;
            normal += s.m_fNormalScore;
            superstar += s.m_uSuperstarStatus;
        }
        m_fAverageRating = rating / f32(n);
        m_fAverageNormalScore = normal / f32(n);
        m_fAverageSuperstarStatus = f32(superstar) / f32(n);
    }
    // With others in the session, changes within the delay go out together.
    if (n < 2)
        m_fTimer = 0.0f;
    else if (m_fTimer < 0.0f)
        m_fTimer = kAnnounceDelay;
}

void PlayerSkillCollector::Update(f32 timeStep) {
    if (m_fTimer < 0.0f) return;
    // Compared before subtracting: a step that is not due leaves the timer at 0 or above, so it
    // cannot slip into the idle range without an announcement. With 0.02 left, a step of 0.03 is
    // due.
    const bool due = timeStep > m_fTimer;
    m_fTimer -= timeStep;
    if (!due) return;
    m_fTimer = -1.0f;
    CEventDataAverageSkillChange e;
    e.m_uAverageSkill = m_uSpare;
    e.m_fAverageRating = m_fAverageRating;
    e.m_fAverageSessionSkill = m_fAverageNormalScore;
    e.m_fAverageSuperstarStatus = m_fAverageSuperstarStatus;
    EventManager::Instance().Post(CEventName(kAverageChanged), SEventArg::Payload(&e, kPostArgument));
}

// ---- sort values

SortValueCollector::~SortValueCollector() { Subscribe(false); }

void SortValueCollector::Subscribe(bool on) {
    if (on == m_bSubscribed) return;
    using C = SortValueCollector;
    static constexpr SRow<C> kRows[] = {
        {kPlayerJoin, &C::OnArm},         {kPlayerLeave, &C::OnArm},
        {kRatingChanged, &C::OnPublish},  {kConnected, &C::OnPublish},
        {kOptionReceived, &C::OnOptionReceived}, {kShuttingDown, &C::OnShuttingDown},
    };
    SubscribeRows(this, kRows, on);
    m_bSubscribed = on;
}

void SortValueCollector::Initialise(IAllocPool*) { Subscribe(true); }

void SortValueCollector::Shutdown() { Subscribe(false); }

// Values are packed to the front: if the second of three sorts has no value, out holds the first,
// the third, 0 and 0. An index in out is therefore not always the sort's index in the algorithm.
bool SortValueCollector::LocalSortValues(f32 (&out)[4]) {
    for (f32& v : out) v = 0.0f;
    const MatchMakingQueryGenerator* generator = MultiplayerRegistry::Feature<MatchMakingQueryGenerator>();
    const MatchMakingAlgorithm* algorithm = generator ? generator->SelectAlgorithm() : nullptr;
    if (!algorithm) return false;
    u32 taken = 0;
    for (u32 i = 0; i < algorithm->m_uSortCount && taken < 4; ++i) {
        f32 value = 0.0f;
        if (generator->SortValue(*algorithm, algorithm->m_aSorts[i], value)) out[taken++] = value;
    }
    return true;
}

void SortValueCollector::OnPublish(u32, u32, u32, uptr) {
    PublishOwnValues();
    Arm();
}

// The received values are not read here; Report fetches them from the options model. Each arrival
// sets the countdown back to the full delay, so a change at 2 seconds moves the report to about 5.
void SortValueCollector::OnOptionReceived(u32, u32 kind, u32, uptr value) {
    if (PayloadAs<CEventDataSortValueDetails>(kind, value)) Arm();
}

void SortValueCollector::PublishOwnValues() {
    MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
    SSessionPlayer local;
    if (!mp || !mp->GetLocalPlayer(kChannelSession, local)) return;
    f32 values[4];
    if (!LocalSortValues(values)) return;
    CEventDataSortValueDetails details;
    details.m_uOnlinePlayerID = local.m_userId.m_uId;
    for (u32 i = 0; i < 4; ++i) details.m_sortValues[i] = values[i];
    // A count of 1 with a player's id describes that one player; Report uses the same payload type
    // with a null id and the session's count for averages.
    details.m_uPlayerCount = 1;
    EventManager::Instance().Post(CEventName(kOptionChanged), SEventArg::Payload(&details, kPostArgument));
}

void SortValueCollector::Update(f32 timeStep) {
    if (m_fCountdown < 0.0f) return;
    const bool ranOut = m_fCountdown < timeStep;
    m_fCountdown -= timeStep;
    if (!ranOut) return;
    // Set to idle before Report, so that an Arm caused by the event it posts is not overwritten.
    m_fCountdown = -1.0f;
    Report();
}

void SortValueCollector::Report() {
    f32 sums[4] = {};
    u32 count = 0;
    const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
    const OptionsModel* options = MultiplayerRegistry::Feature<OptionsModel>();
    if (const SessionPlayerList* players = mp ? mp->GetSessionPlayers(kChannelSession) : nullptr) {
        count = players->Count();
        for (const SSessionPlayer& p : *players) {
            const auto* stored = options ? options->FindUserOption<CEventDataSortValueDetails>(p.m_userId.m_uId) : nullptr;
            // A player without stored values still counts in the divisor: 30 and 60 from two of
            // three players average 30.
            if (!stored) continue;
            for (u32 i = 0; i < 4; ++i) sums[i] += stored->m_sortValues[i];
        }
    }
    CEventDataSortValueDetails averages;
    averages.m_uOnlinePlayerID = CCorventUserID::kNull;
    // Without a controller or players the averages are zeros, and the event is posted all the
    // same.
    for (u32 i = 0; i < 4; ++i) averages.m_sortValues[i] = count ? sums[i] / f32(count) : 0.0f;
    averages.m_uPlayerCount = count;

    const MatchMakingQueryGenerator* generator = MultiplayerRegistry::Feature<MatchMakingQueryGenerator>();
    const MatchMakingAlgorithm* algorithm = generator ? generator->SelectAlgorithm() : nullptr;
    IMatchMakingTelemetryReports* telemetry = IMatchMakingTelemetryReports::Find();
    if (algorithm && telemetry) {
        f32 local[4];
        // The result can be ignored because the array is zeroed before anything can fail.
        LocalSortValues(local);
        f32 session[4];
        for (u32 i = 0; i < 4; ++i) session[i] = averages.m_sortValues[i];
        telemetry->ReportSortValues(local, session, count, algorithm->m_szDescription.c_str());
    }
    EventManager::Instance().Post(CEventName(kAverageChanged), SEventArg::Payload(&averages, kPostArgument));
}
