/*
 * Moves live play samples between the local game and its peers and keeps the latest one per
 * player. The collector turns its sample source, session messages and game events into reports,
 * and the data controller passes each report to the attached parts that listen. The transmitter
 * sends the local player's samples to the session, while the totem stores samples in a hash table
 * that the player lists are read from. A value hashed from the round's name goes out with the
 * messages, and the collector drops those that carry another value. A round reset therefore has to
 * arrive before sampling starts.
 */
#include "multiplayer/real_time_channel.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/player_data.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_serializer.h"

#include <algorithm>
#include <cstdio>

const RegistryTypeInfo RealTimeDataController::kKey{"RealTimeDataControllerRef_featureTypeInfo"};
const RegistryTypeInfo RealTimeSampleCollector::kKey{"RealTimeSampleCollectorRef_serviceTypeInfo"};
const RegistryTypeInfo RealTimeSampleTransmitter::kKey{"RealTimeSampleTransmitterRef_featureTypeInfo"};
const RegistryTypeInfo RealTimeTotem::kKey{"RealTimeTotemRef_featureTypeInfo"};

namespace {
constexpr u32 kChannelSession = MultiplayerController::kSessionKey;

MultiplayerController* Controller() { return MultiplayerRegistry::Feature<MultiplayerController>(); }

template <class T>
const T* As(const IObject* object) {
    // The type is checked first because static_cast would accept an object of another type. Null
    // and objects without type info give null.
    if (!object || !object->GetTypeInfo() || !object->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash()))
        return nullptr;
    return static_cast<const T*>(object);
}

bool IsCollector(const IObject* collector) { return As<CRealTimeSampleCollector>(collector) != nullptr; }

// The message the transmitter sends: the channel code as the session
// message's id, then the message's own fields.
class CSampleSend final : public IMultiplayerMessage {
public:
    // Holds a reference, so the message must outlive this wrapper; the transmitter keeps both on
    // its stack for the call.
    explicit CSampleSend(CRealTimeSampleMessage& message) : m_message(message) {}
    u32 GetMessageType() const override { return u32(CRealTimeSampleMessage::kCode); }
    bool Serialize(ISessionSerializer& serializer) override { return m_message.Serialize(serializer); }

private:
    CRealTimeSampleMessage& m_message;
};

// A message read in place: it lives on the stack and is never counted.
using CSampleRead = CRealTimeSampleMessage;
}  // namespace

SRealTimeSample RealTimeSamples::Make(f32 clock, u32 v1, u32 v2, u32 v3, u32 v4, bool flag, f32 reserved) {
    SRealTimeSample s;
    // The first two values travel with the clock and the last two with the reserved number.
    // GetPlayerEntry compares the flags with exactly 1, so a set flag is stored as 1.
    s.m_aEntries[0] = {clock, v1, v2};
    s.m_aEntries[1] = {reserved, v3, v4};
    s.m_uFlags = flag ? 1 : 0;
    return s;
}

// ---- data controller

void RealTimeDataController::Report(const IObject* collector, u32 code, const IObject* payload) {
    // The session key travels in the report, and the transmitter uses it to find the local player
    // and to send.
    const SRealTimeReport report{code, kChannelSession};
    // A copy: a listener may take the stream down while it is told.
    const std::vector<CDataChannelPart*> listeners = GetAttachOrder();
    // Parts are told in the order they were attached, and those that are no listener are passed
    // over.
    for (CDataChannelPart* part : listeners)
        if (auto* listener = dynamic_cast<IRealTimeListener*>(part)) listener->OnData(collector, report, payload);
}

// ---- collector

RealTimeSampleCollector::RealTimeSampleCollector() : CDataCollector("RealTimeSampleCollector") {}

// Does nothing after a Shutdown; otherwise it keeps the event manager from calling a destroyed
// collector.
RealTimeSampleCollector::~RealTimeSampleCollector() { Subscribe(false); }

void RealTimeSampleCollector::Subscribe(bool on) {
    // Repeated calls are harmless: a second subscription would deliver the events twice.
    if (on == m_bSubscribed) return;
    using C = RealTimeSampleCollector;
    struct SRow {
        const char* event;
        void (C::*handler)(u32, u32, u32, uptr);
    };
    // One table serves both directions, so what is subscribed is also what gets unsubscribed.
    static constexpr SRow kRows[] = {
        {kShuttingDown, &C::OnShuttingDown}, {kEndOfTrack, &C::OnEndOfTrack}, {kRoundReset, &C::OnRoundReset},
        {kPlayerJoin, &C::OnPlayerJoin},     {kPlayerLeave, &C::OnPlayerLeave},
    };
    EventManager& events = EventManager::Instance();
    if (on) {
        for (const SRow& r : kRows) events.Subscribe(r.event, EventDelegate(this, r.handler));
    } else {
        // Runs backwards from the last row to row 0; testing before the decrement keeps the
        // unsigned index from wrapping inside the loop.
        for (u32 i = std::size(kRows); i-- > 0;) events.Unsubscribe(kRows[i].event, EventDelegate(this, kRows[i].handler));
    }
    m_bSubscribed = on;
}

void RealTimeSampleCollector::Initialise(IAllocPool* heap) {
    CDataCollector::Initialise(heap);
    Subscribe(true);
}

void RealTimeSampleCollector::Shutdown() {
    Subscribe(false);
    // Only through the registry: the controller may be gone already.
    if (MultiplayerController* mp = Controller(); mp && mp == m_pAttached) Detach(*mp);
    // When the registry holds another controller or none, the old pointer is just forgotten and
    // not followed.
    m_pAttached = nullptr;
    m_source.Reset();
    CDataCollector::Shutdown();
}

void RealTimeSampleCollector::Activate() {
    CDataCollector::Activate();
    // The controller's shutdown drops its tables: take the message up again
    // (a handler already there is refused).
    if (MultiplayerController* mp = Controller()) Attach(*mp);
}

void RealTimeSampleCollector::Deactivate() {
    // The message handler stays registered; Shutdown takes it off.
    CDataCollector::Deactivate();
}

void RealTimeSampleCollector::Reset() {
    CDataCollector::Reset();
    // The totem empties its table on this report and the transmitter forgets what it sent last.
    Report(RealTimeCodes::kCleared, nullptr);
}

void RealTimeSampleCollector::Report(u32 code, const IObject* payload) {
    // Without a real-time controller the report is dropped. The listeners receive an IObject and
    // cast it back to CRealTimeSampleCollector, so it is handed over through that base.
    if (auto* controller = dynamic_cast<RealTimeDataController*>(GetController()))
        controller->Report(static_cast<const CRealTimeSampleCollector*>(this), code, payload);
}

bool RealTimeSampleCollector::Attach(MultiplayerController& controller) {
    UserMessageDispatcher* dispatcher = controller.GetMessageDispatcher();
    CSessionMessageHandlers* table = dispatcher ? dispatcher->AddHandlerTable(kChannelSession) : nullptr;
    if (!table) return false;
    const CSessionMessageHandlers::Handler handler(this, &RealTimeSampleCollector::OnSampleMessage);
    // A refused registration leaves m_pAttached as it was, so Activate can call this again on a
    // controller that already has the handler.
    if (!table->Register(u32(CRealTimeSampleMessage::kCode), handler)) return false;
    m_pAttached = &controller;
    return true;
}

bool RealTimeSampleCollector::Detach(MultiplayerController& controller) {
    // Forgotten before the dispatcher is asked for, so the pointer is dropped even when there is
    // no handler table left.
    if (m_pAttached == &controller) m_pAttached = nullptr;
    UserMessageDispatcher* dispatcher = controller.GetMessageDispatcher();
    CSessionMessageHandlers* table = dispatcher ? dispatcher->GetHandlerTable(kChannelSession) : nullptr;
    return table && table->Unregister(u32(CRealTimeSampleMessage::kCode));
}

void RealTimeSampleCollector::OnShuttingDown(u32, u32, u32, uptr) { m_source.Reset(); }

void RealTimeSampleCollector::OnEndOfTrack(u32, u32, u32, uptr) {
    // Sampling stays off until the next round reset turns it on.
    if (IsActive()) m_bSampling = false;
}

void RealTimeSampleCollector::OnRoundReset(u32, u32 kind, u32, uptr value) {
    const auto* reset = PayloadAs<CEventDataMultiplayerRoundReset>(kind, value);
    if (!reset) return;
    // The round is followed even while the collector is inactive, so its value is current when the
    // collector is activated.
    m_round.m_uId = reset->m_uRoundId;
    m_round.m_szName.Assign(reset->m_szRoundName.c_str());
    // Peers given the same round name compute the same value, which is how Receive recognises
    // their messages. An empty name gives 0.
    m_round.m_uValue = m_round.m_szName.IsEmpty() ? 0 : HashName(m_round.m_szName.c_str()).Value();
    m_round.m_uSecond = 0;
    m_round.m_bSet = 1;
    if (!(m_source == reset->m_sampleSource)) m_source = reset->m_sampleSource;
    m_bSampling = true;
    // Reported last, so a listener that asks for the round already gets the new one.
    Report(RealTimeCodes::kRoundReset, nullptr);
}

void RealTimeSampleCollector::OnPlayerJoin(u32, u32 kind, u32, uptr value) {
    const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!player || !IsActive()) return;
    // Listeners get a local copy that holds just the player record and lasts for the call.
    CMultiplayerEventDataPlayer copy;
    copy.m_tPlayer = player->m_tPlayer;
    Report(RealTimeCodes::kPlayerJoined, &copy);
}

void RealTimeSampleCollector::OnPlayerLeave(u32, u32 kind, u32, uptr value) {
    const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!player || !IsActive()) return;
    CMultiplayerEventDataPlayer copy;
    copy.m_tPlayer = player->m_tPlayer;
    Report(RealTimeCodes::kPlayerLeft, &copy);
}

u32 RealTimeSampleCollector::Sample() {
    // Needs an active collector, a round in progress and a source; returns 1 only when a set was
    // reported.
    if (!IsActive() || !m_bSampling || !m_source) return 0;
    const auto* source = As<CRealTimeSampleBase>(m_source());
    if (!source) return 0;
    MultiplayerController* mp = Controller();
    SessionSummary summary;
    if (!mp || !mp->GetSessionSummary(summary, kChannelSession) || source->m_uPlayerCount == 0) return 0;
    // A touch guitar plays the guitar's part.
    const u32 role = summary.m_uInstrument == 4 ? 1 : summary.m_uInstrument;
    CMultiplayerEventDataRealTimeSampleSet set;
    // The count comes from the source and is limited to the size of its player array.
    const u32 players = std::min(source->m_uPlayerCount, CRealTimeSampleBase::kSlots);
    for (u32 i = 0; i < players; ++i) {
        const CRealTimeSampleBase::SPlayer& p = source->m_aPlayers[i];
        // The source's role masks hold one bit per role (bit 1: guitar).
        if (!HasRoleBit(role, p.m_uRoles)) continue;
        SSessionPlayer record;
        // Remote players are left out here, since their samples arrive as messages through
        // Receive.
        if (!mp->FindPlayerBySlot(record, p.m_uUser, kChannelSession) ||
            SSessionPlayer::GetRole(record) != SESSION_PLAYER_ROLE_LOCAL)
            continue;
        const u32 slot = p.m_uSlot;
        // The slot is checked before it indexes the source's arrays, which are separate from the
        // player index i.
        if (slot >= CRealTimeSampleBase::kSlots || !source->m_abActive[slot]) continue;
        if (set.m_samples.Count() == kMaxSamples) break;
        CMultiplayerEventDataRealTimeSampleSet::SEntry entry;
        entry.m_sender = record.m_userId;
        // The value arrays are indexed by value first and slot second, so this gathers the four
        // values of one slot.
        entry.m_sample = RealTimeSamples::Make(source->m_fClock, source->m_auValues[0][slot], source->m_auValues[1][slot],
                                               source->m_auValues[2][slot], source->m_auValues[3][slot],
                                               source->m_abFlags[slot]);
        set.m_samples.PushBack(entry);
    }
    // An empty set is not reported, so listeners can expect at least one entry.
    if (set.m_samples.Count() == 0) return 0;
    Report(RealTimeCodes::kSampleSet, &set);
    return 1;
}

void RealTimeSampleCollector::OnSampleMessage(const SSessionPlayer&, u32, CSessionMessageReader& reader) {
    CSampleRead message;
    // A message that cannot be read in full is dropped before its fields are used.
    if (!message.Serialize(reader)) return;
    Receive(message);
}

u32 RealTimeSampleCollector::Receive(const CRealTimeSampleMessage& message) {
    // Late samples from the previous round carry its value and stop here, before they can
    // overwrite the new round's.
    if (message.m_uHeader != m_round.m_uValue) return 0;
    MultiplayerController* mp = Controller();
    SSessionPlayer sender;
    // The sender must be in the session at this moment; a sample from a player who has left is
    // ignored.
    if (!mp || !mp->FindPlayerByUserId(sender, message.m_sender, kChannelSession)) return 0;
    CMultiplayerEventDataRealTimeSample sample;
    sample.m_sender = sender.m_userId;
    sample.m_sample = message.m_sample;
    Report(RealTimeCodes::kDataReceived, &sample);
    return 1;
}

// ---- transmitter

void RealTimeSampleTransmitter::Restart() { m_uStartTick = m_pTicks->GetTicks(); }

f64 RealTimeSampleTransmitter::Elapsed() {
    const u64 perSecond = m_pTicks->GetTicksPerSecond();
    const u64 now = m_pTicks->GetTicks();
    // A clock without a frequency, or one that went backwards, counts as no time passed, so
    // nothing is sent. Without the comparison the unsigned difference would wrap to a huge
    // interval.
    return perSecond && now >= m_uStartTick ? f64(now - m_uStartTick) / f64(perSecond) : 0.0;
}

u32 RealTimeSampleTransmitter::OnData(const IObject* collector, const SRealTimeReport& report, const IObject* payload) {
    if (GetState() != kActive || !IsCollector(collector)) return 0;
    if (report.m_uCode == RealTimeCodes::kCleared || report.m_uCode == RealTimeCodes::kRoundReset) {
        // The next sample is compared with an empty one, and the minimum interval counts anew from
        // the reset.
        m_lastSent = SRealTimeSample();
        Restart();
        return 0;
    }
    if (report.m_uCode != RealTimeCodes::kSampleSet) return 0;
    const auto* set = As<CMultiplayerEventDataRealTimeSampleSet>(payload);
    MultiplayerController* mp = Controller();
    SSessionPlayer local;
    if (!set || !mp || !mp->GetLocalPlayer(report.m_uSessionKey, local)) return 0;
    const SRealTimeSample* sample = nullptr;
    // The set may hold several entries; the first one of the session's local player is sent.
    for (const auto& entry : set->m_samples)
        if (entry.m_sender == local.m_userId) {
            sample = &entry.m_sample;
            break;
        }
    if (!sample) return 0;
    // Samples inside the interval are dropped, not queued; the next set reported after it brings
    // newer values.
    if (Elapsed() <= kMinimumInterval) return 0;
    bool differs = false;
    for (u32 i = 0; i < 4 && !differs; ++i)
        differs = RealTimeSamples::Value(*sample, i) != RealTimeSamples::Value(m_lastSent, i);
    // A changed flag is sent without looking at the clock or the values. With the same flag, the
    // clock must have advanced past the threshold and at least one value must differ.
    if (RealTimeSamples::Flag(*sample) == RealTimeSamples::Flag(m_lastSent)) {
        const f32 advanced = RealTimeSamples::Clock(*sample) - RealTimeSamples::Clock(m_lastSent);
        // Written as a negation so that a clock that is no number is held back too, as is one that
        // went backwards.
        if (!(advanced > kClockThreshold) || !differs) return 0;
    }
    // m_lastSent is not touched on this way out, so the sample still counts as unsent.
    if (GetChannel().m_uCrc == 0) return 0;
    // The round value belongs to the concrete collector class; for another implementation the
    // header is 0.
    const auto* owner = dynamic_cast<const RealTimeSampleCollector*>(static_cast<const CRealTimeSampleCollector*>(
        As<CRealTimeSampleCollector>(collector)));
    CSampleRead message;
    message.m_sender = local.m_userId;
    message.m_uHeader = owner ? owner->GetRoundValue() : 0;
    message.m_sample = *sample;
    CSampleSend send(message);
    // After a failed send neither the last sample nor the timer changes, so the next set can try
    // again at once.
    if (!mp->SendMessageToAll(report.m_uSessionKey, send, local, false)) return 0;
    m_lastSent = *sample;
    Restart();
    return 1;
}

// ---- totem entries and iterator

void RealTimeTotemEntry::Describe(CFixedString<128>& out) const {
    // Stays in place for a role that the switch does not list.
    const char* role = "unknown";
    switch (SSessionPlayer::GetRole(m_player)) {
        case SESSION_PLAYER_ROLE_NONE: role = "none"; break;
        case SESSION_PLAYER_ROLE_LOCAL: role = "local"; break;
        case SESSION_PLAYER_ROLE_REMOTE: role = "remote"; break;
    }
    char text[128];
    // A long name is cut to fit the buffer and the text is still terminated, in which case the id
    // and role may be missing.
    std::snprintf(text, sizeof text, "%s id=%llu (%s)", m_player.m_name.c_str(),
                  static_cast<unsigned long long>(m_player.m_userId.m_uId), role);
    out.Assign(text);
}

void RealTimeTotemIterator::Settle() {
    // Skips empty buckets until an entry or the end is reached. The end is m_uBucket equal to
    // kBuckets, where m_at is no longer moved because there is no bucket to point into.
    while (m_uBucket < kBuckets && m_at == (*m_pBuckets)[m_uBucket].end()) {
        if (++m_uBucket < kBuckets) m_at = (*m_pBuckets)[m_uBucket].begin();
    }
}

void RealTimeTotemIterator::Next() {
    if (!IsValid()) return;
    // Settle has to follow the step, since the iterator may now stand at its bucket's end.
    ++m_at;
    Settle();
}

PlayerEntry RealTimeTotemIterator::GetPlayerEntry() const {
    PlayerEntry e;
    const RealTimeTotemEntry* entry = GetEntry();
    // Past the end the result is a default entry.
    if (!entry) return e;
    const SSessionPlayer& p = entry->m_player;
    const SRealTimeSample& s = entry->m_sample;
    e.m_playerId = p.m_userId;
    // -1 marks a player who has announced no index; GetPlayerList turns it into 0.
    e.m_iUserIndex = p.m_hasAnnouncedIndex ? i32(p.m_announcedIndex) : -1;
    for (u32 i = 0; i < 4; ++i) e.m_aiValues[i] = i32(RealTimeSamples::Value(s, i));
    e.m_fSampleReserved = RealTimeSamples::Reserved(s);
    e.m_fSampleClock = RealTimeSamples::Clock(s);
    e.m_szName.Assign(p.m_name.c_str());
    e.m_bLocal = SSessionPlayer::GetRole(p) == SESSION_PLAYER_ROLE_LOCAL ? 1 : 0;
    e.m_bSampleFlag = s.m_uFlags == 1 ? 1 : 0;
    return e;
}

// ---- totem

void RealTimeTotem::Initialise(IAllocPool* heap) {
    CDataReceiver::Initialise(heap);
    m_pHeap = heap;
    // A second Initialise keeps the table and its players.
    if (!m_pMap) m_pMap = std::make_unique<SMap>();
}

void RealTimeTotem::Shutdown() {
    Clear();
    // Until the next Initialise there is no table, and lookups, iteration and reports treat that
    // as an empty totem.
    m_pMap.reset();
    CDataReceiver::Shutdown();
}

void RealTimeTotem::Clear() {
    if (m_pMap) {
        for (auto& bucket : m_pMap->m_buckets) bucket.clear();
        m_pMap->m_uCount = 0;
    }
    // With the round back at its default, the next data report takes the collector's round again
    // through FollowRound.
    m_round = SRealTimeRound();
}

RealTimeTotemIterator RealTimeTotem::FirstPlayer() const {
    RealTimeTotemIterator it;
    if (!m_pMap) return it;
    it.m_pBuckets = &m_pMap->m_buckets;
    it.m_uBucket = 0;
    // Bucket 0 may be empty, so Settle moves on to the first real entry. The iterator points into
    // the table and must not be used once the player it stands on has been removed.
    it.m_at = m_pMap->m_buckets[0].begin();
    it.Settle();
    return it;
}

u32 RealTimeTotem::GetTotemPlayers(PlayerEntryVector& list, u32 limit) const {
    const u32 before = u32(list.size());
    // The limit counts the whole list, not just what is added: 3 entries in the list, 4 players
    // and a limit of 5 append 2.
    const u32 target = std::min(before + GetCount(), limit);
    if (target <= before) return 0;
    list.reserve(target);
    u32 appended = 0;
    for (RealTimeTotemIterator it = FirstPlayer(); it.IsValid() && list.size() < target; it.Next()) {
        list.push_back(it.GetPlayerEntry());
        ++appended;
    }
    return appended;
}

std::shared_ptr<RealTimeTotemEntry> RealTimeTotem::Find(const CCorventUserID& id) const {
    if (!m_pMap) return nullptr;
    const u32 hash = Hash(id);
    // The remainder picks the bucket and the full hash is the key within it, so joining and
    // leaving have to compute both the same way.
    const auto& bucket = m_pMap->m_buckets[hash % kBuckets];
    const auto found = bucket.find(hash);
    return found == bucket.end() ? nullptr : found->second;
}

bool RealTimeTotem::Update(const CCorventUserID& id, const SRealTimeSample& sample, bool localOnly) {
    const std::shared_ptr<RealTimeTotemEntry> entry = Find(id);
    // A sample does not create an entry; the player must have been added by a join report first.
    if (!entry) return false;
    if (localOnly && SSessionPlayer::GetRole(entry->m_player) != SESSION_PLAYER_ROLE_LOCAL) return false;
    entry->m_sample = sample;
    return true;
}

void RealTimeTotem::FollowRound(const IObject* collector, u32 roundValue) {
    // The whole round is copied only when its value has changed, not for each sample.
    if (m_round.m_uValue == roundValue) return;
    const auto* owner =
        dynamic_cast<const RealTimeSampleCollector*>(static_cast<const CRealTimeSampleCollector*>(As<CRealTimeSampleCollector>(collector)));
    if (owner) m_round = owner->GetRound();
}

u32 RealTimeTotem::OnData(const IObject* collector, const SRealTimeReport& report, const IObject* payload) {
    const u32 code = report.m_uCode;
    if (GetState() != kActive || code < RealTimeCodes::kCleared || code > RealTimeCodes::kSampleSet) return 0;
    if (!IsCollector(collector) || !m_pMap) return 0;
    const auto* owner =
        dynamic_cast<const RealTimeSampleCollector*>(static_cast<const CRealTimeSampleCollector*>(As<CRealTimeSampleCollector>(collector)));
    const u32 collectorRound = owner ? owner->GetRoundValue() : 0;
    switch (code) {
        case RealTimeCodes::kCleared:
            Clear();
            return 1;
        case RealTimeCodes::kRoundReset:
            // Players stay listed and just their entries are reset. The totem's own round changes
            // later, with the first data report of the new one.
            for (auto& bucket : m_pMap->m_buckets)
                for (auto& [hash, entry] : bucket) entry->Reset();
            return 1;
        case RealTimeCodes::kPlayerJoined: {
            const auto* joined = As<CMultiplayerEventDataPlayer>(payload);
            if (!joined) return 0;
            const u32 hash = Hash(joined->m_tPlayer.m_userId);
            auto& bucket = m_pMap->m_buckets[hash % kBuckets];
            // A repeated join succeeds without changes: the existing record and sample stay and
            // the count does not grow.
            if (bucket.count(hash)) return 1;
            auto entry = std::make_shared<RealTimeTotemEntry>();
            entry->m_player = joined->m_tPlayer;
            bucket.emplace(hash, std::move(entry));
            ++m_pMap->m_uCount;
            return 1;
        }
        case RealTimeCodes::kPlayerLeft: {
            const auto* left = As<CMultiplayerEventDataPlayer>(payload);
            if (!left) return 0;
            const u32 hash = Hash(left->m_tPlayer.m_userId);
            // The count drops only when an entry was really removed, so it stays equal to the
            // number of entries, which the list functions rely on.
            if (!m_pMap->m_buckets[hash % kBuckets].erase(hash)) return 0;
            --m_pMap->m_uCount;
            return 1;
        }
        case RealTimeCodes::kDataReceived: {
            const auto* received = As<CMultiplayerEventDataRealTimeSample>(payload);
            if (!received) return 0;
            // The collector reports only samples of its current round.
            FollowRound(collector, collectorRound);
            return Update(received->m_sender, received->m_sample, false) ? 1 : 0;
        }
        case RealTimeCodes::kSampleSet: {
            const auto* set = As<CMultiplayerEventDataRealTimeSampleSet>(payload);
            if (!set) return 0;
            FollowRound(collector, collectorRound);
            u32 updated = 0;
            // The collector's own set may update local players only; remote entries change through
            // kDataReceived.
            for (const auto& entry : set->m_samples) updated += Update(entry.m_sender, entry.m_sample, true) ? 1 : 0;
            return updated ? 1 : 0;
        }
        default:
            return 0;
    }
}

void RealTimeTotem::GetPlayerList(std::vector<STotemSourceEntry>& out) const {
    // Read every frame: the storage the caller keeps is reused.
    out.resize(GetCount());
    size_t n = 0;
    for (RealTimeTotemIterator it = FirstPlayer(); it.IsValid() && n < out.size(); it.Next()) {
        const PlayerEntry p = it.GetPlayerEntry();
        STotemSourceEntry e;
        e.m_tOnlineId = p.m_playerId;
        // The index is unsigned here, so a player without one becomes 0 instead of a huge number.
        e.m_uGameUserId = p.m_iUserIndex < 0 ? 0 : u32(p.m_iUserIndex);
        e.m_uScore = u32(p.Score());
        e.SetName(p.m_szName.c_str());
        e.m_auFlags[0] = p.m_bLocal;
        e.m_auFlags[2] = p.m_bZeruzevura;
        out[n++] = e;
    }
    // Cuts off elements that were not filled, which could still hold values from the previous
    // frame.
    out.resize(n);
}
