/*
 * Carries greets and player updates between two rivals through the session's message channel.
 * RivalsRelay listens to game events and to peer messages and turns them into coded reports;
 * RivalsDataController::Report hands each report to the attached listeners. RivalsTransmitter
 * reacts by sending to the peer, RivalsReceiver by posting what it accepts as game events. A greet
 * opens an exchange: its time stamps the updates sent after it, and their elapsed seconds count
 * from it. Stopping resets the relay, whose cleared report makes active listeners forget the
 * rival, the greet time and the progress.
 */
#include "multiplayer/rivals/rivals_channel.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "multiplayer/channel_messages.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/user_message_dispatcher.h"
#include "online/time_provider.h"

#include <chrono>
#include <cmath>

const RegistryTypeInfo RivalsDataController::kKey{"RivalsDataControllerRef_featureTypeInfo"};
const RegistryTypeInfo RivalsRelay::kKey{"RivalsRelayRef_serviceTypeInfo"};
const RegistryTypeInfo RivalsTransmitter::kKey{"RivalsTransmitterRef_featureTypeInfo"};
const RegistryTypeInfo RivalsReceiver::kKey{"RivalsReceiverRef_featureTypeInfo"};

ENGINE_REGISTER_TYPE(CEventDataRivalsUpdate, &CEventDataRivalsSample::s_TypeInfo, 1, &MakeNothing, nullptr);

namespace {
using MultiplayerRegistry::Feature;
constexpr u32 kSession = RivalsDataController::kSessionKey;

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Does nothing until the event manager is initialised, so a caller can't take its return as proof
// that the event went out.
void PostPlayer(const char* event, const SSessionPlayer& player) {
    if (!EventsReady()) return;
    CMultiplayerEventDataPlayer e;
    e.m_tPlayer = player;
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&e, kEventArgPayload));
}

// A channel message as the multiplayer controller sends it.
template <class M>
class CSend final : public IMultiplayerMessage {
public:
    // Holds a reference, not a copy, so the message must outlive the send; both users keep it on
    // the stack next to the call. The reference is non-const because the same Serialize also fills
    // a message from a reader on arrival.
    explicit CSend(M& message) : m_message(message) {}
    u32 GetMessageType() const override { return u32(M::kCode); }
    bool Serialize(ISessionSerializer& s) override { return m_message.Serialize(s); }

private:
    M& m_message;
};

// FromSample is the mirror of this mapping, so a field added or moved in one must follow in the
// other, or the two machines read different values. The elapsed seconds travel in m_fFirst, which
// FromSample leaves to its caller.
void ToSample(const SRemotePlayerUpdate& u, f32 elapsed, SRivalSample& s) {
    s.m_fFirst = elapsed;
    s.m_iMode = u.m_iA;
    s.m_uValue = u.m_uB;
    s.m_aiValues[0] = u.m_iC;
    s.m_aiValues[1] = u.m_iD;
    s.m_aiValues[2] = u.m_iE;
    s.m_fSecond = u.m_fF;
    s.m_auValues[0] = u.m_uG;
    s.m_auValues[1] = u.m_uH;
    s.m_auValues[2] = u.m_uI;
    s.m_auValues[3] = u.m_uJ;
    s.m_list.Clear();
    for (u32 i = 0; i < u.m_uListedCount && i < SRemotePlayerUpdate::kMaxListed; ++i) s.m_list.PushBack(u.m_auListed[i]);
    // Flags travel as booleans, so any non-zero value arrives as 1: a flag of 4 on this side
    // becomes 1 on the peer's.
    s.m_bFirst = u.m_uFlag1 != 0;
    s.m_bSecond = u.m_uFlag2 != 0;
}

void FromSample(const SRivalSample& s, SRemotePlayerUpdate& u) {
    u.m_iA = s.m_iMode;
    u.m_uB = s.m_uValue;
    u.m_iC = s.m_aiValues[0];
    u.m_iD = s.m_aiValues[1];
    u.m_iE = s.m_aiValues[2];
    u.m_fF = s.m_fSecond;
    u.m_uG = s.m_auValues[0];
    u.m_uH = s.m_auValues[1];
    u.m_uI = s.m_auValues[2];
    u.m_uJ = s.m_auValues[3];
    u.m_uListedCount = 0;
    for (u32 i = 0; i < s.m_list.Count() && i < SRemotePlayerUpdate::kMaxListed; ++i) u.m_auListed[u.m_uListedCount++] = s.m_list[i];
    u.m_uFlag1 = s.m_bFirst ? 1 : 0;
    u.m_uFlag2 = s.m_bSecond ? 1 : 0;
}

// The game's clock: the online service's time when known, else the device's.
u64 GreetClock() {
    if (Clock* clock = Clock::Get()) {
        CTimeValue now;
        if (clock->GetTime(now)) return u64(now.GetMs());
    }
    using namespace std::chrono;
    return u64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
}  // namespace

// ---- stopwatch

void CRivalsStopwatch::Restart() { m_uStart = m_pTicks->GetTicks(); }

// Gives 0 instead of dividing by a zero frequency, and 0 when the tick count lies before the
// start, where the unsigned difference would wrap to a huge value. With a start of 1000, a count
// of 2500 and 1000 ticks per second the result is 1.5.
f64 CRivalsStopwatch::GetSeconds() const {
    const u64 now = m_pTicks->GetTicks();
    const u64 perSecond = m_pTicks->GetTicksPerSecond();
    return perSecond && now >= m_uStart ? f64(now - m_uStart) / f64(perSecond) : 0.0;
}

// ---- data controller

void RivalsDataController::Report(CDataCollector* collector, u32 code, const IObject* payload) {
    const SRivalsReport report{code, kSessionKey};
    // A listener may change the list while it handles the report.
    const std::vector<CDataChannelPart*> listeners = GetAttachOrder();
    for (CDataChannelPart* part : listeners)
        if (auto* listener = dynamic_cast<IRivalsListener*>(part)) listener->OnData(collector, report, payload);
}

// The peer messages are hooked up after the base start. Without a relay or a multiplayer
// controller the start still completes, only without handlers for those messages.
void RivalsDataController::Start() {
    CDataController::Start();
    auto* relay = dynamic_cast<RivalsRelay*>(GetCollector());
    MultiplayerController* mp = Feature<MultiplayerController>();
    if (relay && mp) relay->Attach(*mp);
}

void RivalsDataController::Stop() {
    CDataController::Stop();
    auto* relay = dynamic_cast<RivalsRelay*>(GetCollector());
    MultiplayerController* mp = Feature<MultiplayerController>();
    if (relay && mp) relay->Detach(*mp);
}

// ---- relay

RivalsRelay::RivalsRelay() : CDataCollector("RivalsRelay") {}

// Covers a relay destroyed without Shutdown; after a Shutdown that unsubscribed, the flag makes
// this call do nothing.
RivalsRelay::~RivalsRelay() { Subscribe(false); }

void RivalsRelay::Initialise(IAllocPool* heap) {
    CDataCollector::Initialise(heap);
    Subscribe(true);
}

// The session's handlers must not outlive the relay.
void RivalsRelay::Shutdown() {
    Subscribe(false);
    if (MultiplayerController* mp = Feature<MultiplayerController>()) Detach(*mp);
    CDataCollector::Shutdown();
}

void RivalsRelay::Subscribe(bool on) {
    // The flag changes only when the work is done, so a call made before the event manager is
    // ready leaves it as it was and a later call can still subscribe. Repeated calls with the same
    // value have no effect.
    if (on == m_bSubscribed || !EventsReady()) return;
    using namespace RivalsChannelEvents;
    struct SEntry {
        const char* name;
        void (RivalsRelay::*handler)(u32, u32, u32, uptr);
    };
    static constexpr SEntry kEntries[] = {
        {kPlayerJoin, &RivalsRelay::OnPlayerJoin}, {kPlayerLeave, &RivalsRelay::OnPlayerLeave},
        {kOutgoingUpdate, &RivalsRelay::OnOutgoingUpdate}, {kStart, &RivalsRelay::OnStart},
        {kStop, &RivalsRelay::OnStop}, {kMatch, &RivalsRelay::OnMatch},
    };
    EventManager& e = EventManager::Instance();
    if (on) {
        for (const SEntry& entry : kEntries) e.Subscribe(entry.name, EventDelegate(this, entry.handler));
    } else {
        // Undoes the subscriptions in reverse. The test reads i before the decrement, so with six
        // entries the body sees 5 down to 0 and the unsigned index never wraps inside it.
        for (u32 i = std::size(kEntries); i-- > 0;) e.Unsubscribe(kEntries[i].name, EventDelegate(this, kEntries[i].handler));
    }
    m_bSubscribed = on;
}

bool RivalsRelay::Attach(MultiplayerController& controller) {
    UserMessageDispatcher* dispatcher = controller.GetMessageDispatcher();
    CSessionMessageHandlers* table = dispatcher ? dispatcher->AddHandlerTable(kSession) : nullptr;
    if (!table) return false;
    using H = CSessionMessageHandlers::Handler;
    // Succeeds only if both message codes are registered; when the greet code fails, the update
    // code isn't tried.
    return table->Register(CRivalsMessage::kCode, H(this, &RivalsRelay::OnGreetMessage)) &&
           table->Register(CRivalsSampleMessage::kCode, H(this, &RivalsRelay::OnUpdateMessage));
}

bool RivalsRelay::Detach(MultiplayerController& controller) {
    UserMessageDispatcher* dispatcher = controller.GetMessageDispatcher();
    CSessionMessageHandlers* table = dispatcher ? dispatcher->GetHandlerTable(kSession) : nullptr;
    if (!table) return false;
    // Both results are taken before they are combined: a direct && would leave the update handler
    // registered whenever removing the greet handler failed.
    const bool greet = table->Unregister(CRivalsMessage::kCode);
    const bool update = table->Unregister(CRivalsSampleMessage::kCode);
    return greet && update;
}

// Besides its own state this clears the listeners through the report. It leaves m_bRivalsRunning
// alone; OnStop lowers that flag itself.
void RivalsRelay::Reset() {
    CDataCollector::Reset();
    m_uLastGreeter = 0;
    Report(RIVALS_CODE_CLEARED, nullptr);
}

// A relay whose controller isn't a RivalsDataController drops its reports.
void RivalsRelay::Report(u32 code, const IObject* payload) {
    if (auto* controller = dynamic_cast<RivalsDataController*>(GetController())) controller->Report(this, code, payload);
}

// Neither the transmitter nor the receiver below acts on the joined and left codes; they are there
// for other listeners.
void RivalsRelay::OnPlayerJoin(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!IsActive() || !p) return;
    CMultiplayerEventDataPlayer copy;
    copy.m_tPlayer = p->GetPlayer();
    Report(RIVALS_CODE_PLAYER_JOINED, &copy);
}

void RivalsRelay::OnPlayerLeave(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!IsActive() || !p) return;
    CMultiplayerEventDataPlayer copy;
    copy.m_tPlayer = p->GetPlayer();
    Report(RIVALS_CODE_PLAYER_LEFT, &copy);
}

void RivalsRelay::OnOutgoingUpdate(u32, u32 kind, u32, uptr value) {
    if (!IsActive() || !m_bRivalsRunning) return;
    const auto* p = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, value);
    if (!p) return;
    CEventDataRivalsUpdate sample;
    // The transmitter doesn't address the update by this id but sends it to the rival it holds.
    sample.m_rival = CCorventUserID(p->m_tUserID.Get());
    // The zero greet time and zero elapsed seconds are placeholders. SendUpdate puts in the
    // transmitter's greet time and stopwatch reading when it builds the message.
    RivalsGreetTime::Set(sample, 0);
    sample.m_fElapsed = 0.0f;
    sample.m_tUpdate = p->m_tUpdate;
    Report(RIVALS_CODE_UPDATE_TO_SEND, &sample);
}

void RivalsRelay::OnStart(u32, u32, u32, uptr) {
    if (IsActive()) m_bRivalsRunning = true;
}

void RivalsRelay::OnStop(u32, u32, u32, uptr) {
    if (!IsActive()) return;
    Reset();
    m_bRivalsRunning = false;
}

void RivalsRelay::OnMatch(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (IsActive() && p) Report(RIVALS_CODE_GREET_TO_SEND, p);
}

namespace {
// The sender is the session's record of the connection the message came
// through, not the id the message claims; the local player is nobody's
// rival.
bool IsFromPeer(const SSessionPlayer& sender) {
    MultiplayerController* mp = Feature<MultiplayerController>();
    SSessionPlayer local;
    return sender.m_userId.m_uId != 0 && !(mp && mp->GetLocalPlayer(kSession, local) && local.m_userId == sender.m_userId);
}
}  // namespace

// Unlike updates, greets are taken before rivals runs here, since the peer may start first. A
// message that fails to read changes nothing, as m_uLastGreeter is set only afterwards.
void RivalsRelay::OnGreetMessage(const SSessionPlayer& sender, u32, CSessionMessageReader& reader) {
    if (!IsActive() || !IsFromPeer(sender)) return;
    CRivalsMessage message;
    if (!message.Serialize(reader)) return;
    m_uLastGreeter = sender.m_userId.m_uId;
    CEventDataRivals greet;
    greet.m_rival = sender.m_userId;
    // Despite its name, m_uUserId carries the sender's greet time in both messages; the rival's
    // identity comes from the session record.
    RivalsGreetTime::Set(greet, message.m_uUserId);
    Report(RIVALS_CODE_GREET_ARRIVED, &greet);
}

void RivalsRelay::OnUpdateMessage(const SSessionPlayer& sender, u32, CSessionMessageReader& reader) {
    if (!IsActive() || !m_bRivalsRunning || !IsFromPeer(sender)) return;
    CRivalsSampleMessage message;
    if (!message.Serialize(reader)) return;
    CEventDataRivalsUpdate sample;
    sample.m_rival = sender.m_userId;
    RivalsGreetTime::Set(sample, message.m_uUserId);
    sample.m_fElapsed = message.m_sample.m_fFirst;
    FromSample(message.m_sample, sample.m_tUpdate);
    Report(RIVALS_CODE_DATA_RECEIVED, &sample);
}

// ---- transmitter

RivalsTransmitter::RivalsTransmitter() : CDataTransmitter("RivalsTransmitter") { m_stopwatch.Restart(); }

// Compares with the last update sent, not the last one seen, so small float changes add up until
// they pass the tolerance. From 0 in steps of 0.000004, the value 0.000008 is held back and
// 0.000012 is sent.
bool RivalsTransmitter::Differs(const SRemotePlayerUpdate& a, const SRemotePlayerUpdate& b) {
    if (a.m_uFlag1 != b.m_uFlag1 || a.m_iA != b.m_iA || a.m_uB != b.m_uB || a.m_iC != b.m_iC || a.m_iD != b.m_iD ||
        a.m_iE != b.m_iE)
        return true;
    if (std::fabs(a.m_fF - b.m_fF) > 0.00001f) return true;
    if (a.m_uG != b.m_uG || a.m_uH != b.m_uH || a.m_uI != b.m_uI || a.m_uJ != b.m_uJ ||
        a.m_uListedCount != b.m_uListedCount)
        return true;
    // The counts are known to be equal here, so one bound serves both lists.
    for (u32 i = 0; i < a.m_uListedCount && i < SRemotePlayerUpdate::kMaxListed; ++i)
        if (a.m_auListed[i] != b.m_auListed[i]) return true;
    return a.m_uFlag2 != b.m_uFlag2;
}

// Returns 1 for a report it handled and 0 for one it declined. The type test must come before each
// static_cast, because the payload arrives as a bare IObject and may be null.
u32 RivalsTransmitter::OnData(CDataCollector* collector, const SRivalsReport& report, const IObject* payload) {
    if (GetState() != kActive || !dynamic_cast<RivalsRelay*>(collector)) return 0;
    const auto* object = payload;
    const auto is = [&](const CTypeInfo& type) {
        return object && object->GetTypeInfo() && object->GetTypeInfo()->IsKindOf(type.NameHash());
    };
    switch (report.m_uCode) {
        case RIVALS_CODE_GREET_TO_SEND:
            if (!HasChannel() || !is(CMultiplayerEventDataPlayer::s_TypeInfo)) return 0;
            return SendGreet(*static_cast<const CMultiplayerEventDataPlayer*>(object));
        case RIVALS_CODE_GREET_ARRIVED: {
            // The first greeter is kept until a cleared report; later greets don't redirect the
            // updates.
            if (!HasChannel() || m_rival.m_userId.m_uId != 0 || !is(CEventDataRivals::s_TypeInfo)) return 0;
            const auto& greet = *static_cast<const CEventDataRivals*>(object);
            MultiplayerController* mp = Feature<MultiplayerController>();
            SSessionPlayer found;
            if (!mp || !mp->FindPlayerByUserId(found, greet.m_rival, kSession)) return 0;
            // Updates flow to a greeter even before our own greet went out.
            m_rival = found;
            return 1;
        }
        case RIVALS_CODE_UPDATE_TO_SEND:
            if (m_rival.m_userId.m_uId == 0 || !is(CEventDataRivalsUpdate::s_TypeInfo)) return 0;
            return SendUpdate(*static_cast<const CEventDataRivalsUpdate*>(object));
        case RIVALS_CODE_CLEARED: Clear(); return 1;
        default: return 0;
    }
}

// Looks the opponent up again in the session, so a player who has left since the match gets no
// greet and no transmitted event is posted.
u32 RivalsTransmitter::SendGreet(const CMultiplayerEventDataPlayer& opponent) {
    MultiplayerController* mp = Feature<MultiplayerController>();
    SSessionPlayer local, target;
    if (!mp || !mp->GetLocalPlayer(kSession, local) || !mp->GetSessionPlayers(kSession) ||
        !mp->FindPlayerByUserId(target, CCorventUserID(opponent.GetPlayerID()), kSession))
        return 0;
    // Stopwatch and greet time are renewed together: the receiver restarts its order check at 0
    // with each greet, and updates stamped with an older greet time no longer match.
    m_stopwatch.Restart();
    m_uGreetTime = GreetClock();
    CRivalsMessage message;
    message.m_sender = local.m_userId;
    message.m_uUserId = m_uGreetTime;
    CSend<CRivalsMessage> send(message);
    mp->SendMessageToPlayer(kSession, send, target, true);
    PostPlayer(RivalsChannelEvents::kGreetTransmitted, target);
    return 1;
}

u32 RivalsTransmitter::SendUpdate(const CEventDataRivalsUpdate& sample) {
    // An unchanged update counts as handled. After Clear the comparison is with a default
    // SRemotePlayerUpdate, so a first update equal to that isn't sent either.
    if (!Differs(sample.m_tUpdate, m_lastSent)) return 1;
    MultiplayerController* mp = Feature<MultiplayerController>();
    SSessionPlayer local, rival;
    if (!HasChannel() || !mp || !mp->GetLocalPlayer(kSession, local) ||
        !mp->FindPlayerByUserId(rival, m_rival.m_userId, kSession))
        return 0;
    CRivalsSampleMessage message;
    message.m_sender = local.m_userId;
    message.m_uUserId = m_uGreetTime;
    ToSample(sample.m_tUpdate, f32(m_stopwatch.GetSeconds()), message.m_sample);
    CSend<CRivalsSampleMessage> send(message);
    if (!mp->SendMessageToPlayer(kSession, send, rival, false)) return 0;
    // Recorded only after a successful send, so a failed update still differs and goes out with
    // the next outgoing update.
    m_lastSent = sample.m_tUpdate;
    return 1;
}

void RivalsTransmitter::Clear() {
    m_rival = SSessionPlayer::Empty();
    m_uGreetTime = 0;
    m_lastSent = SRemotePlayerUpdate();
    m_stopwatch.Restart();
}

// ---- receiver

u32 RivalsReceiver::OnData(CDataCollector* collector, const SRivalsReport& report, const IObject* payload) {
    if (GetState() != kActive || !dynamic_cast<RivalsRelay*>(collector)) return 0;
    const auto is = [&](const CTypeInfo& type) {
        return payload && payload->GetTypeInfo() && payload->GetTypeInfo()->IsKindOf(type.NameHash());
    };
    switch (report.m_uCode) {
        case RIVALS_CODE_GREET_ARRIVED: {
            if (!is(CEventDataRivals::s_TypeInfo)) return 0;
            const auto& greet = *static_cast<const CEventDataRivals*>(payload);
            MultiplayerController* mp = Feature<MultiplayerController>();
            SSessionPlayer found;
            if (!mp || !mp->FindPlayerByUserId(found, greet.m_rival, kSession)) return 0;
            m_uRival = found.m_userId.m_uId;
            // The peer's stopwatch restarts with its greet. If the mark stayed at 30.0 from an
            // earlier greet, a new update at 0.4 would be dropped as late.
            m_fLastAccepted = 0.0f;
            m_uGreetTime = RivalsGreetTime::Get(greet);
            PostPlayer(RivalsChannelEvents::kGreetReceived, found);
            return 1;
        }
        case RIVALS_CODE_DATA_RECEIVED: {
            if (!is(CEventDataRivalsUpdate::s_TypeInfo)) return 0;
            const auto& sample = *static_cast<const CEventDataRivalsUpdate*>(payload);
            // Only the current rival's updates of the current greet, in order.
            if (m_uRival != 0 && sample.m_rival.m_uId == m_uRival && sample.m_fElapsed >= m_fLastAccepted &&
                RivalsGreetTime::Get(sample) == m_uGreetTime) {
                // Equal times pass, smaller ones don't: after 1.5 another 1.5 is accepted and 1.2
                // is dropped. The mark moves even when the event manager isn't ready to post.
                m_fLastAccepted = sample.m_fElapsed;
                if (EventsReady()) {
                    CEventDataRemotePlayerUpdateData e;
                    e.m_tUserID = UserID(m_uRival);
                    e.m_tUpdate = sample.m_tUpdate;
                    EventManager::Instance().Post(CEventName(RivalsChannelEvents::kIncomingUpdate),
                                                  SEventArg::Payload(&e, kEventArgPayload2));
                }
            }
            // A dropped update also counts as handled; the result doesn't tell whether an event
            // was posted.
            return 1;
        }
        case RIVALS_CODE_CLEARED:
            // A rival id of 0 rejects updates until the next greet arrives.
            m_uRival = 0;
            m_fLastAccepted = 0.0f;
            m_uGreetTime = 0;
            return 1;
        default: return 0;
    }
}
