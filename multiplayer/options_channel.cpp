/*
 * Collector event and message handlers turn what happens locally, and what peers send, into coded
 * reports that go through Emit to the data controller, which calls its listeners in turn. The
 * transmitter answers local reports by sending channel messages, and the receiver answers arrived
 * ones by posting events. The collector holds the state the others rely on: zeruzevura ids, their
 * time, the first-party id and the kept options, which the transmitter reads back to bring a
 * joiner up to date. Reports go nowhere until Attach has bound the collector to the controller and
 * added the listeners.
 */
#include "multiplayer/options_channel.h"

#include "core/clone/clone.h"
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session/session_notifications.h"
#include "multiplayer/session/session_serializer.h"
#include "multiplayer/user_message_dispatcher.h"

#include <chrono>
#include <vector>

const RegistryTypeInfo OptionsDataController::kKey{"OptionsDataControllerRef_featureTypeInfo"};
const RegistryTypeInfo OptionsCollector::kKey{"OptionsCollectorRef_serviceTypeInfo"};
const RegistryTypeInfo OptionsTransmitter::kKey{"OptionsTransmitterRef_featureTypeInfo"};
const RegistryTypeInfo OptionsReceiver::kKey{"OptionsReceiverRef_featureTypeInfo"};

namespace {
using OptionsChannel::kSessionKey;

MultiplayerController* Controller() { return MultiplayerRegistry::Feature<MultiplayerController>(); }

// On false, out must not be used: the controller is missing or does not know the local player of
// this session.
bool LocalPlayer(SSessionPlayer& out) {
    MultiplayerController* mp = Controller();
    return mp && mp->GetLocalPlayer(kSessionKey, out);
}

// A checked downcast: null for a null object, one without type info or one of another kind. The
// static_cast is reached only after IsKindOf agrees, so callers can try one payload type after
// another.
template <class T>
T* ObjectIs(IObject* o) {
    return o && o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash()) ? static_cast<T*>(o)
                                                                                          : nullptr;
}

// The arg tells subscribers how to read the payload: option records go with kEventArgPayload, and
// the snapshot, round start and session id with kEventArgPayload2. The event carries the payload's
// address, not a copy.
void PostPayload(const char* event, IObject& payload, u32 arg) {
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload, arg));
}

// The low 32 bits of the Unix time in milliseconds.
u32 UnixTimeLow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Drops the high half, so the value wraps after 2^32 ms, about 49.7 days: 4294967301 ms
    // becomes 5. A smaller stamp is therefore not proof of an earlier time.
    return u32(u64(ms));
}

// A counted copy of an option that the poster still owns.
Pointer<COptionsEventData> CopyOption(const COptionsEventData& option) {
    // CloneObject lists in created the further objects the copy brought into being, apart from the
    // copy it returns.
    CreatedObjects created;
    IObject* copy = CloneObject(&option, &created);
    COptionsEventData* typed = ObjectIs<COptionsEventData>(copy);
    // The option kinds hold plain values; a copy that made objects of its
    // own could not be freed with the option, so it is not kept.
    if (!typed || created.Count() != 0) {
        // Deleting a null copy does nothing, so this one path serves a failed clone, a clone of
        // the wrong type and one with extra objects.
        for (u32 i = 0; i < created.Count(); ++i) delete created[i];
        delete copy;
        return nullptr;
    }
    // The Pointer counts the copy from here on, so its reference count is above zero when the
    // transmitter looks at it.
    return Pointer<COptionsEventData>(typed);
}

// A channel message as the multiplayer controller sends it: the session's
// envelope carries the code, the message writes its fields after it.
class CChannelSend final : public IMultiplayerMessage {
public:
    // Keeps a reference, not a copy: the message must outlive this wrapper. SendToAll and
    // SendToPlayer see to that by making the wrapper on their own stack around the caller's
    // message.
    CChannelSend(i32 code, CChannelMessage& message) : m_iCode(code), m_message(message) {}
    u32 GetMessageType() const override { return u32(m_iCode); }
    bool Serialize(ISessionSerializer& serializer) override { return m_message.Serialize(serializer); }

private:
    i32 m_iCode;
    CChannelMessage& m_message;
};

// Stamps the local user as sender, then wraps the message under its type's code. False when there
// is no controller or the controller refuses the send.
template <class T>
bool SendToAll(T& message, const SSessionPlayer& local) {
    MultiplayerController* mp = Controller();
    message.m_sender = local.m_userId;
    CChannelSend send(T::kCode, message);
    return mp && mp->SendMessageToAll(kSessionKey, send, local, true);
}

// The same for one receiver: the address is target, while local still supplies the sender's id.
template <class T>
bool SendToPlayer(T& message, const SSessionPlayer& local, const SSessionPlayer& target) {
    MultiplayerController* mp = Controller();
    message.m_sender = local.m_userId;
    CChannelSend send(T::kCode, message);
    return mp && mp->SendMessageToPlayer(kSessionKey, send, target, true);
}

void FillOptionsMessage(COptionsMessage& out, const COptionsEvent& snapshot) {
    // The flag travels apart from the list, so a generated but empty list (flag 1, no players)
    // differs from no list at all (flag 0).
    out.m_uHasPlayers = snapshot.m_bZeruzevuraIds ? 1 : 0;
    out.m_players.Clear();
    const ZeruzevuraIdList& ids = snapshot.m_zeruzevuraIds;
    // Bounded by the capacity as well as by the count, so a count above the capacity cannot read
    // past the entries: with room for 9, a count of 12 copies 9.
    for (u32 i = 0; i < ids.m_uCount && i < ZeruzevuraIdList::kCapacity; ++i) {
        COptionsMessage::SPlayer p;
        p.m_userId = ids.m_aEntries[i].m_userId;
        p.m_fValue = ids.m_aEntries[i].m_fSkill;
        p.m_szName.Assign(ids.m_aEntries[i].m_szName.c_str());
        out.m_players.PushBack(p);
    }
    out.m_uValue = snapshot.m_uTimeStamp;
}
}  // namespace

// ---- data controller

bool OptionsDataController::AddCollector(u32 key, OptionsCollector* collector) {
    // Every refusal comes before SetReport, so a refused collector keeps the report target it had.
    if (!collector || m_collectors.IsFull()) return false;
    // Only the pair must be unique; the same collector may be held under a second key.
    for (const SCollector& c : m_collectors)
        if (c.m_uKey == key && c.m_pCollector == collector) return false;
    collector->SetReport(OptionsCollector::Report(this, &OptionsDataController::Report));
    m_collectors.PushBack({key, collector});
    // The multiplayer controller hands its session settings to the bound one.
    if (!GetCollector()) BindCollector(collector);
    return true;
}

bool OptionsDataController::RemoveCollector(u32 key, OptionsCollector* collector) {
    for (u32 i = 0; i < m_collectors.Count(); ++i) {
        if (m_collectors[i].m_uKey != key || m_collectors[i].m_pCollector != collector) continue;
        // The collector is reset while it is still held and its report target still set, so the
        // listeners get kCleared for it before it is erased.
        collector->Deactivate();
        collector->Reset();
        // The pair is held at most once, so the loop can end here and the shifted indices no
        // longer matter.
        m_collectors.EraseAt(i);
        return true;
    }
    return false;
}

bool OptionsDataController::AddListener(IOptionsListener* listener) {
    if (!listener || m_listeners.IsFull()) return false;
    for (IOptionsListener* l : m_listeners)
        if (l == listener) return false;
    // The position in this list is the order in which Report calls the listeners. Adding does not
    // activate: that takes Start or the listener's own Activate.
    return m_listeners.PushBack(listener);
}

bool OptionsDataController::RemoveListener(IOptionsListener* listener) {
    for (u32 i = 0; i < m_listeners.Count(); ++i) {
        if (m_listeners[i] != listener) continue;
        m_listeners.EraseAt(i);
        return true;
    }
    return false;
}

void OptionsDataController::Report(OptionsCollector* collector, u32 code, IObject* payload) {
    const OptionsChannel::SReport report{code, kSessionKey};
    // A copy: a listener may take itself off while it is told.
    const CFixedArray<IOptionsListener*, kMaxListeners> listeners = m_listeners;
    // The calls are made directly, one after the other, so a payload on the reporter's stack lives
    // through all of them. A listener removed during the loop is still told of this report, and
    // one added during it is not.
    for (IOptionsListener* l : listeners) l->OnData(collector, report, payload);
}

void OptionsDataController::Start() {
    CDataController::Start();
    for (const SCollector& c : m_collectors) c.m_pCollector->Activate();
    for (IOptionsListener* l : m_listeners) l->Activate();
}

void OptionsDataController::Stop() {
    CDataController::Stop();
    // Collectors go first, so a join event that comes while the listeners are being deactivated is
    // already ignored by OnPlayerJoined.
    for (const SCollector& c : m_collectors) c.m_pCollector->Deactivate();
    for (IOptionsListener* l : m_listeners) l->Deactivate();
}

// ---- collector

OptionsCollector::OptionsCollector() : CDataCollector("OptionsCollector") { Subscribe(true); }

// The delegates hold this object's address, so they must be gone before it is destroyed.
OptionsCollector::~OptionsCollector() { Subscribe(false); }

void OptionsCollector::Subscribe(bool on) {
    EventManager& e = EventManager::Instance();
    using C = OptionsCollector;
    if (on) {
        // With no event manager yet, the flag stays false and nothing is subscribed, so a later
        // call can still succeed. The flag also keeps a second call from subscribing the handlers
        // twice.
        if (m_bSubscribed || !e.IsInitialised()) return;
        e.Subscribe(OptionsChannel::kSessionStateUpdate, EventDelegate(this, &C::OnSessionStateUpdate));
        e.Subscribe(OptionsChannel::kPlayerJoin, EventDelegate(this, &C::OnPlayerJoined));
        e.Subscribe(OptionsChannel::kZeruzevuraIdsGenerated, EventDelegate(this, &C::OnZeruzevuraIdsGenerated));
        e.Subscribe(OptionsChannel::kIdentifierGenerated, EventDelegate(this, &C::OnIdentifierGenerated));
        e.Subscribe(OptionsChannel::kOptionChanged, EventDelegate(this, &C::OnOptionChanged));
        m_bSubscribed = true;
        return;
    }
    if (!m_bSubscribed) return;
    // Cleared before the manager is tested: once the manager is down there is nothing to take
    // back, and the collector must not go on counting itself as subscribed.
    m_bSubscribed = false;
    if (!e.IsInitialised()) return;
    e.Unsubscribe(OptionsChannel::kOptionChanged, EventDelegate(this, &C::OnOptionChanged));
    e.Unsubscribe(OptionsChannel::kIdentifierGenerated, EventDelegate(this, &C::OnIdentifierGenerated));
    e.Unsubscribe(OptionsChannel::kZeruzevuraIdsGenerated, EventDelegate(this, &C::OnZeruzevuraIdsGenerated));
    e.Unsubscribe(OptionsChannel::kPlayerJoin, EventDelegate(this, &C::OnPlayerJoined));
    e.Unsubscribe(OptionsChannel::kSessionStateUpdate, EventDelegate(this, &C::OnSessionStateUpdate));
}

void OptionsCollector::Initialise(IAllocPool* heap) {
    CDataCollector::Initialise(heap);
    m_pHeap = heap;
    // A repeated Initialise keeps the options already held and only changes the heap that incoming
    // messages are created with.
    if (!m_pOptions) m_pOptions = std::make_unique<OptionMap>();
}

void OptionsCollector::Shutdown() {
    // Event subscriptions outlast this, so an option change after Shutdown reaches OnOptionChanged
    // and is dropped there for want of a map.
    m_pOptions.reset();
    CDataCollector::Shutdown();
}

void OptionsCollector::Emit(u32 code, IObject* payload) {
    // Before AddCollector sets the delegate, reports are dropped without a trace; nothing is
    // queued for later.
    if (m_report) m_report(this, code, payload);
}

void OptionsCollector::FillSnapshot(COptionsEvent& out, u64 playerId) const {
    out.m_userId = CCorventUserID(playerId);
    // Before any ids were generated the snapshot is still valid: flag 0 and no entries.
    out.m_bZeruzevuraIds = m_bHasZeruzevuraIds ? 1 : 0;
    out.m_zeruzevuraIds = m_entries;
    out.m_uTimeStamp = m_uTimeStamp;
}

bool OptionsCollector::SendSnapshot() {
    SSessionPlayer local;
    // Without a local player there is no id to put in the snapshot, so nothing is reported.
    if (!LocalPlayer(local)) return false;
    COptionsEvent snapshot;
    FillSnapshot(snapshot, local.m_userId.m_uId);
    // The snapshot lives on this stack frame; a listener that needs it after its OnData returns
    // must copy it.
    Emit(OptionsChannel::kDataToSend, &snapshot);
    return true;
}

void OptionsCollector::Reset() {
    CDataCollector::Reset();
    m_bHasZeruzevuraIds = false;
    // Only the count is cleared: old entries stay in their slots, so readers must go by the count.
    // The time stamp, the first-party id and the options are left alone.
    m_entries.m_uCount = 0;
    Emit(OptionsChannel::kCleared, nullptr);
}

void OptionsCollector::OnSessionStateUpdate(u32, u32 kind, u32, uptr value) {
    const auto* change = PayloadAs<CEventDataSessionStateChange>(kind, value);
    if (!change) return;
    m_uSessionState = change->m_newState;
    const bool now = OptionsChannel::IsJoined(change->m_newState);
    const bool before = OptionsChannel::IsJoined(change->m_oldState);
    // Only crossing the edge of the joined range acts. 11 to 12 sends the snapshot and the
    // options, 12 to 15 only stores the new state, and 15 to 19 resets.
    if (now && !before) {
        SendSnapshot();
        if (!m_pOptions) return;
        // A copy of the references: a listener's send may change the map.
        std::vector<Pointer<COptionsEventData>> options;
        for (const auto& [k, option] : *m_pOptions) options.push_back(option);
        // The vector's references also keep each option alive should a listener cause its map
        // entry to be replaced meanwhile.
        for (const Pointer<COptionsEventData>& option : options) Emit(OptionsChannel::kDataToSend, option.Get());
    } else if (!now && before) {
        Reset();
    }
}

void OptionsCollector::OnPlayerJoined(u32, u32 kind, u32, uptr value) {
    // The shared join handler: only while active.
    if (GetState() != kActive) return;
    const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!player) return;
    // The posted payload is const while a report takes a mutable object, so the player goes on in
    // a fresh one. The transmitter answers this report in SendToJoiner.
    CMultiplayerEventDataPlayer report;
    report.m_tPlayer = player->m_tPlayer;
    Emit(OptionsChannel::kPlayerJoined, &report);
}

void OptionsCollector::OnZeruzevuraIdsGenerated(u32, u32 kind, u32, uptr value) {
    const auto* ids = PayloadAs<CZeruzevuraIDsGeneratedEvent>(kind, value);
    if (!ids) return;
    // At most nine, whatever count the list claims.
    m_entries = ids->m_zeruzevuraIds;
    if (m_entries.m_uCount > ZeruzevuraIdList::kCapacity) m_entries.m_uCount = ZeruzevuraIdList::kCapacity;
    // The stamp and the flag must be set before SendSnapshot, which copies both into what the
    // peers get.
    m_uTimeStamp = UnixTimeLow();
    m_bHasZeruzevuraIds = true;
    SendSnapshot();
}

void OptionsCollector::OnIdentifierGenerated(u32, u32 kind, u32, uptr value) {
    const auto* generated = PayloadAs<CFirstPartySessionIDGenerated>(kind, value);
    if (!generated) return;
    // Kept as a member because a host sends it again to each later joiner; the session start
    // itself does not resend it.
    m_firstPartyId.m_szSessionId.Assign(generated->m_id.c_str());
    Emit(OptionsChannel::kDataToSend, &m_firstPartyId);
}

void OptionsCollector::OnOptionChanged(u32, u32 kind, u32, uptr value) {
    const auto* option = PayloadAs<COptionsEventData>(kind, value);
    if (!option || !m_pOptions) return;
    const u32 optionKind = option->GetKind();
    auto stored = m_pOptions->find(optionKind);
    // An option equal to the kept one is not sent again. Kinds that are not state are never put in
    // the map, so this test cannot hold them back.
    if (stored != m_pOptions->end() && !option->Differs(stored->second.Get())) return;
    Pointer<COptionsEventData> held = CopyOption(*option);
    if (!held) return;
    // Stored before the local player is looked up: with no session yet the option is not reported
    // now, but it goes out when the session is joined.
    if (held->KeepAsState()) (*m_pOptions)[optionKind] = held;
    SSessionPlayer local;
    // The local reference held keeps the copy alive through the listeners, even for a kind that is
    // not in the map.
    if (LocalPlayer(local)) Emit(OptionsChannel::kDataToSend, held.Get());
}

bool OptionsCollector::Attach(CSessionMessageHandlers& session) {
    using H = CSessionMessageHandlers::Handler;
    using C = OptionsCollector;
    // Paired by index with kMessageIds: 200 options, 202 round start, 203 first-party session id,
    // 205 option record. Changing the order of one array alone would send messages to the wrong
    // handler.
    const H handlers[4] = {H(this, &C::OnOptionsMessage), H(this, &C::OnRoundStartMessage),
                           H(this, &C::OnFirstPartySessionIdMessage), H(this, &C::OnOptionRecordMessage)};
    for (u32 i = 0; i < 4; ++i)
        if (!session.Register(kMessageIds[i], handlers[i])) return false;
    return true;
}

bool OptionsCollector::Detach(CSessionMessageHandlers& session) {
    bool all = true;
    // The call stands left of the && so that every id is unregistered even after one has failed.
    for (u32 id : kMessageIds) all = session.Unregister(id) && all;
    return all;
}

void OptionsCollector::OnOptionsMessage(const SSessionPlayer& sender, u32, CSessionMessageReader& reader) {
    Pointer<CChannelMessage> message;
    // The message stays null when it cannot be created from the reader; the cast keeps the null
    // and the test below ends the handler.
    CreateChannelMessage<COptionsMessage>(message, reader, m_pHeap);
    const auto* options = static_cast<const COptionsMessage*>(message.Get());
    if (!options) return;
    COptionsEvent snapshot;
    // The sender as the session knows it, not as the message names it.
    snapshot.m_userId = sender.m_userId;
    // Only exactly 1 counts as set; a peer that sends 2 is read as 0.
    snapshot.m_bZeruzevuraIds = options->m_uHasPlayers == 1 ? 1 : 0;
    for (const COptionsMessage::SPlayer& p : options->m_players) {
        SZeruzevuraId e;
        e.m_userId = p.m_userId;
        e.m_fSkill = p.m_fValue;
        e.m_szName.Assign(p.m_szName.c_str());
        snapshot.m_zeruzevuraIds.Append(e);
    }
    snapshot.m_uTimeStamp = options->m_uValue;
    Emit(OptionsChannel::kDataReceived, &snapshot);
}

void OptionsCollector::OnRoundStartMessage(const SSessionPlayer&, u32, CSessionMessageReader& reader) {
    Pointer<CChannelMessage> message;
    CreateChannelMessage<CRoundStartMessage>(message, reader, m_pHeap);
    // The message's arrival is all that matters, so the event is made fresh and takes no field
    // from it.
    if (!message) return;
    CRoundStartEvent start;
    Emit(OptionsChannel::kDataReceived, &start);
}

void OptionsCollector::OnFirstPartySessionIdMessage(const SSessionPlayer&, u32, CSessionMessageReader& reader) {
    Pointer<CChannelMessage> message;
    CreateChannelMessage<CFirstPartySessionIDMessage>(message, reader, m_pHeap);
    const auto* id = static_cast<const CFirstPartySessionIDMessage*>(message.Get());
    if (!id) return;
    CFirstPartySessionIDAvailable available;
    // The peer's id is only passed on; m_firstPartyId keeps the one generated on this device.
    available.m_szSessionId.Assign(id->m_szSessionId.c_str());
    Emit(OptionsChannel::kDataReceived, &available);
}

void OptionsCollector::OnOptionRecordMessage(const SSessionPlayer&, u32, CSessionMessageReader& reader) {
    Pointer<CChannelMessage> message;
    CreateChannelMessage<COptionRecordMessage>(message, reader, m_pHeap);
    const auto* record = static_cast<const COptionRecordMessage*>(message.Get());
    // An unknown kind yields no option, and nothing is reported.
    if (!record || !record->m_pRecord) return;
    // A second reference to the record, held while the listeners run. The option is not put in the
    // map, which keeps only options changed on this device.
    Pointer<COptionsEventData> option = record->m_pRecord;
    Emit(OptionsChannel::kDataReceived, option.Get());
}

// ---- transmitter

u32 OptionsTransmitter::OnData(OptionsCollector* collector, const OptionsChannel::SReport& report, IObject* payload) {
    // The result is 1 only when every send the report called for succeeded; inactive, unknown or
    // failed cases all give 0.
    if (GetState() != kActive || !collector) return 0;
    // Taken before the payload test below, as SendToJoiner checks the payload itself.
    if (report.m_uCode == OptionsChannel::kPlayerJoined) return SendToJoiner(*collector, payload);
    if (report.m_uCode != OptionsChannel::kDataToSend || !payload) return 0;
    SSessionPlayer local;
    if (auto* snapshot = ObjectIs<COptionsEvent>(payload)) {
        if (!LocalPlayer(local)) return 0;
        // Posted before the send and whatever its result, so local subscribers see their own
        // snapshot even when the peers cannot be reached.
        PostPayload(OptionsChannel::kOptionsUpdated, *snapshot, kEventArgPayload2);
        COptionsMessage message;
        FillOptionsMessage(message, *snapshot);
        return SendToAll(message, local) ? 1 : 0;
    }
    if (auto* start = ObjectIs<CRoundStartEvent>(payload)) {
        if (!LocalPlayer(local)) return 0;
        PostPayload(OptionsChannel::kRoundStart, *start, kEventArgPayload2);
        CRoundStartMessage message;
        return SendToAll(message, local) ? 1 : 0;
    }
    // No local event is posted for the id, unlike the other three kinds of payload.
    if (auto* id = ObjectIs<CFirstPartySessionIDAvailable>(payload)) {
        if (!LocalPlayer(local)) return 0;
        CFirstPartySessionIDMessage message;
        message.m_szSessionId.Assign(id->m_szSessionId.c_str());
        return SendToAll(message, local) ? 1 : 0;
    }
    if (auto* option = ObjectIs<COptionsEventData>(payload)) {
        if (!LocalPlayer(local)) return 0;
        COptionRecordMessage message;
        // The message counts its record: an option nobody counts yet (one
        // a caller made on its stack) goes as a copy.
        message.m_pRecord = option->GetRefCount() > 0 ? Pointer<COptionsEventData>(option) : CopyOption(*option);
        // Here the send comes first: kOptionTransmitted is posted only once the option has gone
        // out.
        if (!message.m_pRecord || !SendToAll(message, local)) return 0;
        PostPayload(OptionsChannel::kOptionTransmitted, *option, kEventArgPayload);
        return 1;
    }
    return 0;
}

u32 OptionsTransmitter::SendToJoiner(OptionsCollector& collector, IObject* payload) {
    const auto* joined = ObjectIs<CMultiplayerEventDataPlayer>(payload);
    MultiplayerController* mp = Controller();
    if (!m_bChannelSet || !joined || !mp) return 0;
    SSessionPlayer local, target;
    if (!mp->GetLocalPlayer(kSessionKey, local)) return 0;
    // The joiner is looked up again in the session, and the session's record, not the event's, is
    // used as the address. A player who cannot be found gets nothing.
    if (!mp->FindPlayerByUserId(target, joined->m_tPlayer.m_userId, kSessionKey)) return 0;
    // The local player's own join also arrives as an event and needs no catching up.
    if (target.m_userId.m_uId == local.m_userId.m_uId) return 0;

    bool all = true;
    COptionsEvent snapshot;
    collector.FillSnapshot(snapshot, local.m_userId.m_uId);
    COptionsMessage options;
    FillOptionsMessage(options, snapshot);
    // As in Detach, the call comes before the && so that one failed send does not hold back the
    // rest; the result still turns 0.
    all = SendToPlayer(options, local, target) && all;

    CSessionController* sessions = MultiplayerRegistry::Service<CSessionController>();
    const u32 key = kSessionKey;
    // Any peer answers a joiner with its snapshot and options, but only the host adds the session
    // id and the round start, so the joiner does not get those from everybody.
    if (sessions && sessions->IsHost(&key)) {
        CFirstPartySessionIDMessage id;
        id.m_szSessionId.Assign(collector.GetFirstPartySessionId().m_szSessionId.c_str());
        all = SendToPlayer(id, local, target) && all;
        CRoundStartMessage start;
        all = SendToPlayer(start, local, target) && all;
    }
    if (const OptionsCollector::OptionMap* map = collector.GetOptions()) {
        // The order is that of SMapOrder: kinds 3, 52 and 101 go out as 101, 52, 3, since modulo
        // 50 they are 3, 2 and 1.
        for (const auto& [kind, option] : *map) {
            COptionRecordMessage record;
            record.m_pRecord = option;
            all = SendToPlayer(record, local, target) && all;
        }
    }
    return all ? 1 : 0;
}

// ---- receiver

u32 OptionsReceiver::OnData(OptionsCollector* collector, const OptionsChannel::SReport& report, IObject* payload) {
    // Taking only kDataReceived keeps this listener from repeating the events the transmitter
    // posts for local data.
    if (GetState() != kActive || !collector || report.m_uCode != OptionsChannel::kDataReceived || !payload) return 0;
    if (auto* snapshot = ObjectIs<COptionsEvent>(payload)) {
        // The transmitter posts this same event for the local snapshot, so a subscriber hears of
        // both in one place and tells them apart by the user id.
        PostPayload(OptionsChannel::kOptionsUpdated, *snapshot, kEventArgPayload2);
        return 1;
    }
    if (auto* start = ObjectIs<CRoundStartEvent>(payload)) {
        PostPayload(OptionsChannel::kRoundStart, *start, kEventArgPayload2);
        return 1;
    }
    if (auto* id = ObjectIs<CFirstPartySessionIDAvailable>(payload)) {
        PostPayload(OptionsChannel::kFirstPartySessionIdReceived, *id, kEventArgPayload2);
        return 1;
    }
    if (auto* option = ObjectIs<COptionsEventData>(payload)) {
        PostPayload(OptionsChannel::kOptionReceived, *option, kEventArgPayload);
        return 1;
    }
    return 0;
}

// ---- wiring

bool OptionsChannel::Attach(MultiplayerController& mp) {
    auto* controller = MultiplayerRegistry::Feature<OptionsDataController>();
    auto* collector = MultiplayerRegistry::Service<OptionsCollector>();
    auto* transmitter = MultiplayerRegistry::Feature<OptionsTransmitter>();
    auto* receiver = MultiplayerRegistry::Feature<OptionsReceiver>();
    UserMessageDispatcher* dispatcher = mp.GetMessageDispatcher();
    // All parts are checked before the first one is changed, so a false result leaves the
    // controller, collector and listeners as they were.
    if (!controller || !collector || !transmitter || !receiver || !dispatcher) return false;
    CSessionMessageHandlers* session = dispatcher->AddHandlerTable(kSessionKey);
    if (!session) return false;
    controller->SetOwner(&mp);
    controller->AddCollector(kSessionKey, collector);
    collector->Attach(*session);
    // SendToJoiner refuses to work until a channel is set, so this comes before the transmitter
    // can get its first report.
    transmitter->SetChannel(SDataChannel::Named(kName));
    // Added before the receiver, so the transmitter sees each report first.
    controller->AddListener(transmitter);
    controller->AddListener(receiver);
    return true;
}

void OptionsChannel::Detach(MultiplayerController& mp) {
    auto* controller = MultiplayerRegistry::Feature<OptionsDataController>();
    auto* collector = MultiplayerRegistry::Service<OptionsCollector>();
    if (!controller || !collector || !mp.HasListener(controller)) return;
    // Messages are cut off first, so that none reaches the collector while it is taken apart. A
    // missing dispatcher or table skips only this step.
    if (UserMessageDispatcher* dispatcher = mp.GetMessageDispatcher())
        if (CSessionMessageHandlers* session = dispatcher->GetHandlerTable(kSessionKey)) collector->Detach(*session);
    // The listeners are still in the list here and so receive the kCleared report that the removal
    // causes.
    controller->RemoveCollector(kSessionKey, collector);
    if (auto* transmitter = MultiplayerRegistry::Feature<OptionsTransmitter>()) {
        controller->RemoveListener(transmitter);
        transmitter->ClearChannel();
    }
    if (auto* receiver = MultiplayerRegistry::Feature<OptionsReceiver>()) controller->RemoveListener(receiver);
}
