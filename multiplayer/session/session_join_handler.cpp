/*
 * Drives one online session for a local user as a state machine. Start checks its arguments and
 * picks publishing or joining, Update takes the step for the current state, and platform and SDK
 * reports meet in Dispatch, whose handlers move the state on. Connection events and session
 * messages keep the player list, the slot group counts and the per-connection greeting flags in
 * step with each other. Init has to run before Start is accepted, since it creates the SDK objects
 * and binds the delegates; Shutdown undoes it. Failures post an error event and close the session
 * if it is active.
 */
#include "multiplayer/session/session_join_handler.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "multiplayer/session/session_messages.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/net/session/lk_delivery_manager.h"
#include "online/sdk/net/session/lk_player_manager.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/users/online_user_service.h"

#include <new>

namespace {

// Has to match the two reason bytes that DecideJoin writes into a refusal.
constexpr u32 kReasonBits = 16;

// Indexed directly by action number, so a name must stand at the position of its action's value; a
// new action needs its name inserted at the same place.
const char* const kActionNames[] = {
    "null", "create/publish", "join", "gather peers", "create player (self)", "tick",
    "delete", "close", "republish", "migrate peers", "change parameters",
};

// The order in which the action records are kept.
constexpr u32 kRecordOrder[CSessionJoinHandler::kActionRecords] = {1, 2, 3, 4, 5, 7, 6, 8, 9, 10};

// A null connection, or one without an address, counts as not loopback and is therefore treated as
// a remote peer by the message handlers.
bool IsLoopback(const lkConnection* connection) {
    if (!connection) return false;
    lkReference<lkCommonAddr> addresses;
    connection->getCommonAddr(addresses);
    return addresses && addresses->isLoopback();
}

// Packs the id with byte 0 in the lowest 8 bits: bytes 01 02 followed by zeros give 0x0201.
// IdOfWord reverses this, which holds only while an id fits into 64 bits.
u64 IdWord(const lkSecurityId& id) {
    u64 word = 0;
    // The test comes before the decrement, so the unsigned index runs from kSize - 1 down to 0 and
    // the loop ends without wrapping into the body.
    for (u32 i = lkSecurityId::kSize; i-- > 0;) word = (word << 8) | id.getBytes()[i];
    return word;
}

// Byte i comes from the bits at 8 * i, the same layout that IdWord builds. Reset uses it to turn
// the stored words back into ids.
lkSecurityId IdOfWord(u64 word) {
    u8 bytes[lkSecurityId::kSize];
    for (u32 i = 0; i < lkSecurityId::kSize; ++i) bytes[i] = u8(word >> (8 * i));
    return lkSecurityId(bytes);
}

// The event carries the address of the payload, and the callers here pass local variables. A
// receiver that wants the data later must copy it, because the pointer dies with the calling
// method.
template <typename T>
void Post(const char* event, T& payload, u32 arg = SessionEvents::kArgSession) {
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload, arg));
}

// The caller writes the body into bits and then sends the returned message, so bits has to be
// filled before the send.
lkReference<lkMessage> NewMessage(u8 type, lkReference<lkBitBuffer>& bits) {
    lkReference<lkMessage> message = lkMakeReference<lkMessage>(type, false);
    message->getBitBuffer(bits);
    return message;
}

// Both marks are refused: kNull is what GetUserId gives without a user service, and kInvalid is
// how this class marks that there is no local player.
bool IsValidUser(const CCorventUserID& id) { return id.m_uId != CCorventUserID::kNull && id.m_uId != CCorventUserID::kInvalid; }

}  // namespace

// ---- shared helpers

const char* GetSessionActionName(u32 action) {
    // The bound follows the size of the table: with 11 names, 0 to 10 are looked up and 11 is the
    // first value to give "unknown" instead of a read past the end.
    return action < sizeof(kActionNames) / sizeof(kActionNames[0]) ? kActionNames[action] : "unknown";
}

// A ring: once kCapacity samples are held, the next one overwrites the oldest and m_count stays at
// the capacity. m_index is the place of the next write, not of the newest sample.
void SSessionClockSamples::Add(const SSessionClockSample& sample) {
    m_samples[m_index] = sample;
    m_index = (m_index + 1) % kCapacity;
    if (m_count < kCapacity) ++m_count;
}

// The name goes through a local string, so out keeps its old content when there is no service or
// no name.
bool CSessionOnlineUsers::GetUserName(i32 user, CFixedString<64>& out) {
    const OnlineUserService* service = OnlineUserService::Find();
    CFixedString<64> name;
    if (!service || !service->GetUserName(u32(user), name)) return false;
    out.Assign(name.c_str());
    return true;
}

// Without a service the result is the kNull id, which AddLocalPlayer rejects through IsValidUser.
CCorventUserID CSessionOnlineUsers::GetUserId(i32 user) {
    const OnlineUserService* service = OnlineUserService::Find();
    return CCorventUserID(service ? service->GetUserID(u32(user)) : CCorventUserID::kNull);
}

// Built on the first call and shared by the handlers whose device brings no user source of its
// own.
CSessionOnlineUsers& CSessionOnlineUsers::Shared() {
    static CSessionOnlineUsers users;
    return users;
}

// The checks run in a fixed order and the first one that fails gives the reason, so a full session
// that is also not the host answers NOT_HOST. Nothing is reserved by an admission: the group
// counts rise later, when OnGreetingReply adds the player.
u16 DecideSessionJoin(lkBitBuffer& request, const SSessionPlaceState& state, CCorventUserID* requester) {
    CSessionJoinRequest join;
    if (!join.read(request)) return ESESSIONJOIN_UNREADABLE;
    // Filled as soon as the request can be read, so the caller learns who asked even if a later
    // check refuses the join.
    if (requester) *requester = join.m_userId;
    if (join.GetVersion() != CSessionBitMessage::kVersion) return ESESSIONJOIN_VERSION;
    if (join.m_places != 1) return ESESSIONJOIN_PLACES;
    if (!state.m_isHost) return ESESSIONJOIN_NOT_HOST;
    if (state.m_playerCount >= CSessionJoinHandler::kMaxPlayers) return ESESSIONJOIN_FULL;

    bool reservedGroup = false;
    const u32 groups = state.m_groups ? state.m_groups->m_count : 0;
    for (u32 i = 0; i < groups; ++i) reservedGroup |= state.m_groups->m_groups[i].m_kind == ESESSIONSLOT_RESERVED;
    // The short circuit keeps the owner from being asked when no reserved group exists. Only an
    // answer of exactly 1 qualifies the user.
    const bool qualifies =
        reservedGroup && state.m_reserved && state.m_reserved->MayTakeReservedPlace(state.m_handlerKey, join.m_userId) == 1;
    const auto hasPlace = [&](u32 kind) {
        for (u32 i = 0; i < groups; ++i) {
            const SSessionSlotGroup& g = state.m_groups->m_groups[i];
            if (g.m_kind == kind && g.HasPlaces(join.m_places)) return true;
        }
        return false;
    };
    // A qualifying user gets a reserved place first, which leaves the open places to others, and
    // falls back to an open one when the reserved groups are full.
    if (qualifies && hasPlace(ESESSIONSLOT_RESERVED)) return ESESSIONJOIN_ADMITTED;
    if (hasPlace(ESESSIONSLOT_OPEN)) return ESESSIONJOIN_ADMITTED;
    // Tells two kinds of full apart. With 4 of 4 open places taken and 1 of 2 reserved ones free,
    // a user who does not qualify gets NO_OPEN_PLACE; in a session without a reserved group the
    // same user gets NO_PLACE.
    return !reservedGroup || qualifies ? ESESSIONJOIN_NO_PLACE : ESESSIONJOIN_NO_OPEN_PLACE;
}

// ---- construction

CSessionJoinHandler::CSessionJoinHandler(u32 handlerKey, CSessionPlatform_Corvent* platform,
                                         const SessionOwnerDelegate& owner, const SSessionDevice& device)
    : m_handlerKey(handlerKey),
      m_pPlatform(platform),
      m_owner(owner),
      m_device(device),
      m_pingTimer(device.m_pTicks) {
    ITickSource& ticks = m_device.m_pTicks ? *m_device.m_pTicks : SystemTickSource();
    // The tick rate is read once here and reused by GetStateSeconds; a rate of 0 leaves the
    // stopwatch standing at its stored time.
    m_stopwatch.m_ticksPerSecond = ticks.GetTicksPerSecond();
    m_stopwatch.m_lastTick = ticks.GetTicks();
    // Only the action numbers are set here, the handlers follow in FillActionRecords. The array
    // position is not the action number (position 5 holds action 7), so records have to be
    // searched by m_action.
    for (u32 i = 0; i < kActionRecords; ++i) m_actions[i].m_action = kRecordOrder[i];
}

// An earlier explicit Shutdown is fine: the second one sees the uninitialised state and returns at
// once.
CSessionJoinHandler::~CSessionJoinHandler() { Shutdown(); }

// Instance calls to the platform go through here and not through m_pPlatform, or their result
// could reach another handler. The pointer is dereferenced without a test, so the constructor must
// be given a real platform.
CSessionPlatform_Corvent& CSessionJoinHandler::Platform() {
    // The platform is shared by the controller's handlers and reports to the
    // delegate set last: each call names the handler that makes it, so that
    // no handler hears of another's session.
    m_pPlatform->SetCallback(CSessionPlatform_Corvent::Callback(this, &CSessionJoinHandler::OnPlatformResult));
    return *m_pPlatform;
}

// A net object supplied with the device wins over the global instance. The result can be null,
// which Republish tests before it uses it.
lkNetImpl* CSessionJoinHandler::Net() const { return m_device.m_pNet ? m_device.m_pNet : lkNetImpl::getInstance(); }

ISessionLocalUsers& CSessionJoinHandler::Users() const {
    return m_device.m_pUsers ? *m_device.m_pUsers : CSessionOnlineUsers::Shared();
}

// Whole seconds and the rest are converted separately, because now * 1000 could overflow on a
// long-running fast clock. At 10,000,000 ticks per second, 25,000,000 ticks give 2 * 1000 + 500 =
// 2500 ms. A rate of 0 gives 0 instead of a division by zero.
u64 CSessionJoinHandler::NowMs() const {
    ITickSource& ticks = m_device.m_pTicks ? *m_device.m_pTicks : SystemTickSource();
    const u64 perSecond = ticks.GetTicksPerSecond();
    const u64 now = ticks.GetTicks();
    return perSecond ? now / perSecond * 1000 + now % perSecond * 1000 / perSecond : 0;
}

// SetState calls this on each real change, so the stopwatch measures the time spent in the current
// state and not the age of the session.
void CSessionJoinHandler::RestartStopwatch() {
    ITickSource& ticks = m_device.m_pTicks ? *m_device.m_pTicks : SystemTickSource();
    m_stopwatch.m_elapsed = 0.0;
    m_stopwatch.m_lastTick = ticks.GetTicks();
}

f64 CSessionJoinHandler::GetStateSeconds() const {
    if (m_stopwatch.m_paused || !m_stopwatch.m_ticksPerSecond) return m_stopwatch.m_elapsed;
    ITickSource& ticks = m_device.m_pTicks ? *m_device.m_pTicks : SystemTickSource();
    const u64 now = ticks.GetTicks();
    // A tick value behind the last one counts as no time passed; the unsigned subtraction would
    // otherwise wrap to a huge span and trip the timeout.
    const u64 run = now > m_stopwatch.m_lastTick ? now - m_stopwatch.m_lastTick : 0;
    return m_stopwatch.m_elapsed + f64(run) / f64(m_stopwatch.m_ticksPerSecond);
}

// The stopwatch restarts with the state, so joining, handshaking and creating the player each get
// the full kTimeoutSeconds.
bool CSessionJoinHandler::TimedOut() const { return GetStateSeconds() >= kTimeoutSeconds; }

void CSessionJoinHandler::Init(IAllocPool* heap) {
    // The session pointer marks a finished Init, so a second call changes nothing. Shutdown sets
    // it back to null, which allows a new Init.
    if (m_pSession) return;
    m_pHeap = heap;
    // The session is given the address of the m_joinRequests member, so it must be deleted before
    // this handler goes; Shutdown sees to that.
    m_pSession = new lkSession(&m_joinRequests, m_device.m_pNet);
    m_pDelivery = new lkDeliveryManager(1);
    m_pPlayers = new lkPlayerManager();
    m_pSelf = this;
    m_joinRequests.Init(CSessionJoinRequestHandler::DecisionDelegate(this, &CSessionJoinHandler::DecideJoin));
    (void)Platform();

    using A = CSessionListenerAdapter;
    m_listener.SetActionDelegate(A::ActionDelegate(this, &CSessionJoinHandler::OnListenerAction));
    m_listener.SetConnectionDelegate(A::ConnectionDelegate(this, &CSessionJoinHandler::OnConnection));
    m_listener.SetStateDelegate(A::StateDelegate(this, &CSessionJoinHandler::OnSdkState));
    m_listener.SetRoleDelegate(A::RoleDelegate(this, &CSessionJoinHandler::OnRole));
    m_listener.SetLossDelegate(A::LossDelegate(this, &CSessionJoinHandler::OnLoss));
    m_sessionMessages.SetDelegate(
        CSessionMessageInterceptor::MessageDelegate(this, &CSessionJoinHandler::OnSessionMessage));
    m_userMessages.SetDelegate(CSessionMessageInterceptor::MessageDelegate(this, &CSessionJoinHandler::OnUserMessage));
    // Registered only after the delegates are bound, so the first callback already has a target.
    // Shutdown takes the three off in the reverse order.
    m_pSession->addListener(&m_listener);
    m_pSession->addInterceptor(&m_sessionMessages);
    m_pSession->addInterceptor(&m_userMessages);

    FillActionRecords();
    m_pingTimer.SetCallback(CCallbackTimer::Callback(this, &CSessionJoinHandler::SendPing), kPingPeriod);
    // Comes last because Start accepts nothing but the offline state, so the handler opens for use
    // only when all of the above is in place.
    SetState(ESESSIONSTATE_OFFLINE);
}

// Binds an outcome of each action to a method of this handler. Tick and migrate peers get nothing
// but the empty start handler, since Dispatch drops their reports before it looks for a record.
void CSessionJoinHandler::FillActionRecords() {
    using H = SSessionActionRecord::Handler;
    using C = CSessionJoinHandler;
    const H failure(this, &C::ActionFailure);
    const H nothing = H::FromFunction(&C::Nothing);
    for (SSessionActionRecord& r : m_actions) {
        // Delete and close replace this below; for the other actions a start report changes
        // nothing, because Update has already entered the matching state.
        r.m_started = nothing;
        switch (r.m_action) {
        case ESESSIONACTION_PUBLISH:
            r.m_succeeded = H(this, &C::OnPublished);
            r.m_failed = failure;
            r.m_cancelled = H(this, &C::OnPublishCancelled);
            break;
        case ESESSIONACTION_JOIN:
            r.m_succeeded = H(this, &C::OnJoined);
            r.m_failed = failure;
            break;
        case ESESSIONACTION_GATHER_PEERS:
            r.m_succeeded = H(this, &C::OnGathered);
            r.m_failed = H(this, &C::OnGatherFailed);
            break;
        case ESESSIONACTION_CREATE_PLAYER:
            r.m_succeeded = H(this, &C::OnPlayerCreated);
            r.m_failed = failure;
            break;
        case ESESSIONACTION_DELETE:
            r.m_started = H(this, &C::OnDeleteStarted);
            // All three outcomes end alike: a delete that fails still brings the handler back to
            // offline and posts no error event.
            r.m_succeeded = r.m_failed = r.m_cancelled = H(this, &C::OnDeleteEnded);
            break;
        case ESESSIONACTION_CLOSE:
            r.m_started = H(this, &C::OnCloseStarted);
            r.m_succeeded = H(this, &C::OnClosed);
            r.m_failed = failure;
            break;
        case ESESSIONACTION_REPUBLISH:
            r.m_succeeded = H(this, &C::OnRepublished);
            r.m_failed = failure;
            break;
        case ESESSIONACTION_CHANGE_PARAMETERS:
            // A cancelled change counts like a finished one and returns to ticking, since the
            // session itself still runs.
            r.m_succeeded = r.m_cancelled = H(this, &C::OnParametersChanged);
            r.m_failed = failure;
            break;
        default:
            break;
        }
    }
}

void CSessionJoinHandler::Shutdown() {
    if (m_state == ESESSIONSTATE_UNINITIALISED) return;
    // Done first, while the platform can still be told to unregister the ids kept from earlier
    // republishing.
    Reset();
    for (SSessionActionRecord& r : m_actions) {
        // The close record is among those emptied, so that a report from the Close call below does
        // not run OnCloseStarted or OnClosed in the middle of the teardown.
        if (r.m_action > ESESSIONACTION_CREATE_PLAYER && r.m_action != ESESSIONACTION_CLOSE) continue;
        r.m_started.Reset();
        r.m_succeeded.Reset();
        r.m_failed.Reset();
        r.m_cancelled.Reset();
    }
    m_roster.Cancel();
    if (m_pSession) {
        m_pSession->removeInterceptor(&m_userMessages);
        m_pSession->removeInterceptor(&m_sessionMessages);
        m_pSession->removeListener(&m_listener);
        // Nobody listens any more: the close reports nothing.
        Platform().Close(*this, m_pSession, m_pDelivery, m_pPlayers);
    }
    m_listener.ClearDelegates();
    m_sessionMessages.ClearDelegate();
    m_userMessages.ClearDelegate();
    m_joinRequests.Shutdown();
    // Deleted in the reverse order of their creation in Init, and only after Close has been handed
    // all three.
    delete m_pPlayers;
    delete m_pDelivery;
    delete m_pSession;
    m_pPlayers = nullptr;
    m_pDelivery = nullptr;
    m_pSession = nullptr;
    m_pSelf = nullptr;
    // Posted once the pointers are null, so a listener that looks at the handler finds no session.
    // This state also makes a repeated Shutdown return early.
    SetState(ESESSIONSTATE_UNINITIALISED);
}

// ---- states

bool CSessionJoinHandler::SetState(u32 state) {
    // Entering the current state again posts no event and does not restart the stopwatch, so
    // repeated reports cannot stretch a timeout.
    if (state == m_state) return false;
    RestartStopwatch();
    CEventDataSessionStateChange change;
    change.m_model = this;
    change.m_oldState = m_state;
    change.m_newState = state;
    // Set before the event goes out, so receivers that query the handler see the new state, while
    // the event still carries the old one.
    m_state = state;
    Post(SessionEvents::kStateUpdate, change);
    return true;
}

bool CSessionJoinHandler::Start(const char* matchmakingName, const CSessionMatchMakingInfo& info,
                                const char* sessionName, const SSessionSlotRequest& slots, i32 localUser) {
    // Widened before the addition, so that two very large capacities cannot wrap around to a small
    // sum and slip under kMaxPlayers.
    const u64 places = u64(slots.m_openCapacity) + slots.m_reservedCapacity;
    if (!info.GetVersionMajor() || !info.GetVersionMinor() || places == 0 || slots.m_localPlayers == 0)
        return false;
    if (places > kMaxPlayers || localUser == -1) return false;
    // Everything is checked before anything is taken: a refused start must
    // leave a session on its way, or one that runs, as it was.
    if (m_state != ESESSIONSTATE_OFFLINE || CSessionPlatform_Corvent::IsAlive(m_pSession)) return false;

    // The open group has id 0 and the reserved one id 1 whatever their array position. With 0 open
    // and 2 reserved places the array holds one entry, at position 0 with id 1, which is why
    // GroupById searches instead of indexing.
    m_slotGroups = SSessionSlotGroups();
    if (slots.m_openCapacity)
        m_slotGroups.m_groups[m_slotGroups.m_count++] = {0, ESESSIONSLOT_OPEN, slots.m_openCapacity, 0};
    if (slots.m_reservedCapacity)
        m_slotGroups.m_groups[m_slotGroups.m_count++] = {1, ESESSIONSLOT_RESERVED, slots.m_reservedCapacity, 0};
    m_slotRequest = slots;
    m_matchmakingName.Assign(matchmakingName ? matchmakingName : "");
    m_sessionName.Assign(sessionName ? sessionName : "");
    m_info = info;
    m_localUser = localUser;
    // Reads m_localUser, m_slotRequest and m_slotGroups, so these have to be set first. On failure
    // Reset clears them again and the state is still offline, ready for another Start.
    if (!AddLocalPlayer()) {
        Reset();
        return false;
    }

    // The host address decides the role: a loopback address means this device is to host and
    // publishes, while a remote or absent one leads to a join.
    lkReference<lkCommonAddr> host;
    m_info.GetHostAddress(host, m_device.m_pNet);
    // The user-profile registry of this tree keeps no mark of the user that
    // plays a session, so joining tells it nothing.
    SetState(host && host->isLoopback() ? ESESSIONSTATE_PUBLISH : ESESSIONSTATE_JOIN);
    return true;
}

void CSessionJoinHandler::PumpDelivery() {
    if (m_pDelivery) m_pDelivery->flushFrame();
}

void CSessionJoinHandler::Update(f32 dt) {
    switch (m_state) {
    case ESESSIONSTATE_PUBLISH:
        // The waiting state is entered before the request. If Publish reported success at once,
        // OnPublished would set JOIN, and a later SetState here would overwrite it and leave the
        // handler waiting for a report that has already come.
        SetState(ESESSIONSTATE_PUBLISHING);
        Platform().GenerateSessionKey(m_info, m_sessionId);
        Platform().Publish(m_info, m_sessionId, *this);
        break;
    case ESESSIONSTATE_PUBLISHING:
        PumpDelivery();
        Platform().PollPublish();
        break;
    case ESESSIONSTATE_JOIN: {
        SetState(ESESSIONSTATE_JOINING);
        SSessionPlayer local;
        const bool found = SessionPlayers::FindByUserId(m_players, local, m_localOnlineId);
        // Join receives null when the local user is not in the list; otherwise it gets the address
        // of a local copy that ends with this case.
        Platform().Join(*this, found ? &local : nullptr, m_pSession, m_pDelivery, m_pPlayers);
        break;
    }
    case ESESSIONSTATE_JOINING:
        if (TimedOut()) Fail("session model timeout expired");
        break;
    case ESESSIONSTATE_HANDSHAKING:
        // OnSdkState only stores the SDK state and it is read here, so a READY that arrives before
        // the handshaking state is not lost.
        if (m_sdkSessionState == LK_SESSION_READY) SetState(ESESSIONSTATE_CREATE_PLAYER);
        else if (TimedOut()) Fail("session model timeout expired");
        break;
    case ESESSIONSTATE_CREATE_PLAYER:
        SetState(ESESSIONSTATE_CREATING_PLAYER);
        Platform().SendPlayerDetails(*this, m_pSession);
        break;
    case ESESSIONSTATE_CREATING_PLAYER:
        PumpDelivery();
        Platform().CreateLocalPlayer(m_pPlayers);
        // CreateLocalPlayer may report at once and move the state on, so the limit is applied only
        // if the handler is still waiting.
        if (m_state == ESESSIONSTATE_CREATING_PLAYER && TimedOut()) Fail("session model timeout expired");
        break;
    case ESESSIONSTATE_GATHER_WAITING:
        // Gathering can finish before the player is created; the flag remembers it, and Establish
        // then runs on the first Update in this state.
        if (m_gatherDone) Establish();
        break;
    case ESESSIONSTATE_TICKING:
        m_roster.Update(dt, m_sessionId, m_matchmakingName.c_str());
        PumpDelivery();
        Platform().Tick(*this);
        // Tick may end or change the session through a report, and then no further ping is due.
        // The same test guards the timer in the two waiting states below.
        if (m_state == ESESSIONSTATE_TICKING) m_pingTimer.Update();
        break;
    case ESESSIONSTATE_REPUBLISH:
        Republish();
        break;
    case ESESSIONSTATE_REPUBLISHING:
        PumpDelivery();
        Platform().PollRepublish(*this);
        if (m_state == ESESSIONSTATE_REPUBLISHING) m_pingTimer.Update();
        break;
    case ESESSIONSTATE_MIGRATE_PEERS:
        // Sent once, on entry, so that the peers know the new session before migration is polled.
        SendRepublishNotice();
        SetState(ESESSIONSTATE_MIGRATING_PEERS);
        break;
    case ESESSIONSTATE_MIGRATING_PEERS:
        PumpDelivery();
        Platform().MigratePeers(*this);
        // Migration ends by time: Dispatch ignores its reports, so the handler returns to ticking
        // after kMigrateSeconds.
        if (m_state == ESESSIONSTATE_MIGRATING_PEERS && GetStateSeconds() >= kMigrateSeconds)
            SetState(ESESSIONSTATE_TICKING);
        break;
    case ESESSIONSTATE_CHANGE_PARAMETERS:
        PumpDelivery();
        // Entered before the change starts: the platform may answer at once.
        SetState(ESESSIONSTATE_CHANGING_PARAMETERS);
        Platform().ChangeParameters(m_info, m_sessionId, *this);
        break;
    case ESESSIONSTATE_CHANGING_PARAMETERS:
        PumpDelivery();
        Platform().PollChangeParameters(*this);
        if (m_state == ESESSIONSTATE_CHANGING_PARAMETERS) m_pingTimer.Update();
        break;
    case ESESSIONSTATE_CLOSING:
        PumpDelivery();
        Platform().PollClose(m_pSession);
        break;
    case ESESSIONSTATE_DELETE:
        SetState(ESESSIONSTATE_DELETING);
        Platform().Delete(*this);
        break;
    case ESESSIONSTATE_DELETING:
        PumpDelivery();
        Platform().PollDelete();
        break;
    default:
        break;
    }
}

// Runs when the local player exists and the peers are gathered. Old clock samples are dropped and
// the ping timer restarts from zero, so the measurements belong to this session alone. The event
// points at the live m_info, not at a copy.
void CSessionJoinHandler::Establish() {
    CEventDataSessionProperties properties;
    properties.m_handlerId = m_handlerKey;
    properties.m_sessionId = m_sessionId.getId();
    properties.m_info = &m_info;
    Post(SessionEvents::kEstablished, properties);
    m_pingTimer.Reset();
    m_clock.Clear();
    m_pingTimer.Start();
    SetState(ESESSIONSTATE_TICKING);
}

void CSessionJoinHandler::Republish() {
    if (!HasLocalPlayer()) return Fail("trying to republish but no local player found");
    m_roster.Cancel();
    lkNetImpl* net = Net();
    if (!net) return Fail("lkNet::getInstance returned null, we've probably disconnected from corvent");
    // The old id is noted while m_sessionId still holds it, before a new key is generated. Reset
    // later unregisters the ids in this list.
    m_registeredIds.push_back(IdWord(m_sessionId.getId()));
    Platform().GenerateSessionKey(m_info, m_sessionId);
    lkReference<lkCommonAddr> own;
    net->getLocalCommonAddr(own);
    // The session now lives on this device, so its own address replaces that of the former host in
    // the published data.
    m_info.setHostAddr(own);
    m_info.SetPlayerCount(m_players.Count());
    m_info.SetName(m_sessionName.c_str());
    PumpDelivery();
    // Entered before the request: a refusal is reported at once.
    SetState(ESESSIONSTATE_REPUBLISHING);
    Platform().Republish(m_info, m_sessionId, *this);
}

// Clears the session data but changes neither the state nor the SDK objects; callers set the state
// themselves, mostly right after it.
void CSessionJoinHandler::Reset() {
    m_roster.Cancel();
    m_slotRequest = SSessionSlotRequest();
    m_info.Reset();
    m_sessionId = lkSessionID();
    m_pingTimer.Pause();
    m_pingTimer.Reset();
    m_clock.Clear();
    m_players.Clear();
    m_slotGroups = SSessionSlotGroups();
    m_localUser = -1;
    // kInvalid is the value HasLocalPlayer tests, so from here on there is no local player.
    m_localOnlineId = CCorventUserID(CCorventUserID::kInvalid);
    m_isHost = false;
    m_gatherDone = false;
    m_sdkSessionState = LK_SESSION_IDLE;
    for (u64 id : m_registeredIds) Platform().UnregisterSessionKey(IdOfWord(id));
    m_registeredIds.clear();
    m_notifier.Clear();
}

void CSessionJoinHandler::Leave() {
    if (!IsActive()) return;
    CloseSession();
}

void CSessionJoinHandler::CloseSession() {
    m_pingTimer.Pause();
    // Set before Close, which may report at once; an OnCloseStarted that follows finds the same
    // state and does nothing.
    SetState(ESESSIONSTATE_CLOSING);
    Platform().Close(*this, m_pSession, m_pDelivery, m_pPlayers);
}

// The error is filled and posted before CloseSession, so it names the state in which things went
// wrong and not the closing state. Callers return right after it, because the state may have
// changed.
void CSessionJoinHandler::Fail(const char* text) {
    CEventDataSessionError error;
    error.m_model = this;
    error.m_state = m_state;
    error.m_action = ESESSIONACTION_NULL;
    error.m_text.Assign(text ? text : "");
    Post(SessionEvents::kError, error);
    if (IsActive()) CloseSession();
}

// Bound in the action records as the common failure handler; the action number supplies the text,
// for instance "join" for number 2.
void CSessionJoinHandler::ActionFailure(u32 action) {
    CEventDataSessionError error;
    error.m_model = this;
    error.m_state = m_state;
    error.m_action = action;
    error.SetActionFailure(GetSessionActionName(action), action);
    Post(SessionEvents::kError, error);
    if (IsActive()) CloseSession();
}

void CSessionJoinHandler::GreetFailed(const lkConnection* connection) {
    CEventDataSessionError error;
    error.m_model = this;
    error.m_state = m_state;
    error.m_action = ESESSIONACTION_NULL;
    error.SetGreetFailure(connection);
    Post(SessionEvents::kError, error);
    if (IsActive()) CloseSession();
}

// Values that come outside the ticking state are dropped, not kept for later. A client changes
// only its own m_info, while a host also starts a parameter change so that the platform gets them.
void CSessionJoinHandler::SetSortValues(const f32 (&values)[4]) {
    if (m_state != ESESSIONSTATE_TICKING) return;
    bool differs = false;
    // Equal values must not pass, or a caller that sets them each frame would send the host
    // through a parameter change every time.
    for (u32 i = 0; i < 4; ++i) differs |= m_info.GetSort(i) != values[i];
    if (!differs) return;
    for (u32 i = 0; i < 4; ++i) m_info.SetSort(i, values[i]);
    if (m_isHost) SetState(ESESSIONSTATE_CHANGE_PARAMETERS);
}

// ---- action reports

void CSessionJoinHandler::OnPlatformResult(const SSessionPlatformResult* result) {
    if (result) Dispatch(result->m_uAction, result->m_uStatus);
}

void CSessionJoinHandler::OnListenerAction(const SSessionActionReport* report) {
    if (report) Dispatch(report->m_uAction, report->m_uOutcome);
}

// Both report sources, the platform and the SDK listener, end here. Each action number occurs once
// in the records, so the search stops at the first match, and an unknown action or outcome has no
// effect.
void CSessionJoinHandler::Dispatch(u32 action, u32 outcome) {
    if (action == ESESSIONACTION_TICK || action == ESESSIONACTION_MIGRATE_PEERS) return;
    for (const SSessionActionRecord& r : m_actions) {
        if (r.m_action != action) continue;
        switch (outcome) {
        case ESESSIONOUTCOME_STARTED: r.m_started(action); break;
        case ESESSIONOUTCOME_SUCCEEDED: r.m_succeeded(action); break;
        case ESESSIONOUTCOME_FAILED: r.m_failed(action); break;
        case ESESSIONOUTCOME_CANCELLED: r.m_cancelled(action); break;
        default: break;
        }
        return;
    }
}

// Publishing does not finish the start: the host then joins its own session, and OnJoined checks
// the m_isHost set here against the role the SDK reports.
void CSessionJoinHandler::OnPublished(u32) {
    m_isHost = true;
    m_info.SetSessionIdFrom(m_sessionId);
    SetState(ESESSIONSTATE_JOIN);
}

// A cancelled publish is no error: no error event is posted and Start can be called again.
void CSessionJoinHandler::OnPublishCancelled(u32) {
    Reset();
    SetState(ESESSIONSTATE_OFFLINE);
}

void CSessionJoinHandler::OnJoined(u32) {
    const bool client = m_pSession && m_pSession->getRole() != LK_SESSION_ROLE_HOST;
    // The two flags must be opposites, so equality is the mismatch: a publisher that the SDK calls
    // a client (true, true), or a joiner that it calls the host (false, false).
    if (m_isHost == client) return Fail("peer role mismatch");
    // A client takes over the id from m_info, so the comparison on the next line is a real test
    // only for the host, which generated its own id.
    if (client) m_sessionId = lkSessionID(m_info.GetSessionId());
    if (m_sessionId.getId() != m_info.GetSessionId()) return Fail("session ID mismatch");
    SetState(ESESSIONSTATE_HANDSHAKING);
}

// Only notes the result, because it may come before the player is created; Update goes on once the
// state is GATHER_WAITING.
void CSessionJoinHandler::OnGathered(u32) { m_gatherDone = true; }

void CSessionJoinHandler::OnGatherFailed(u32) { Fail("Failed to obtain details of other session players."); }

void CSessionJoinHandler::OnPlayerCreated(u32) { SetState(ESESSIONSTATE_GATHER_WAITING); }

void CSessionJoinHandler::OnDeleteStarted(u32) { SetState(ESESSIONSTATE_DELETING); }

// Listeners get two state events, closed and then offline, and at both of them the session data is
// already cleared.
void CSessionJoinHandler::OnDeleteEnded(u32) {
    Reset();
    SetState(ESESSIONSTATE_CLOSED);
    SetState(ESESSIONSTATE_OFFLINE);
}

void CSessionJoinHandler::OnCloseStarted(u32) { SetState(ESESSIONSTATE_CLOSING); }

void CSessionJoinHandler::OnClosed(u32) {
    // A host still has to delete the session it published. Reset waits for OnDeleteEnded, because
    // it would wipe the id and m_info before the delete runs.
    if (m_isHost) {
        SetState(ESESSIONSTATE_DELETE);
        return;
    }
    Reset();
    SetState(ESESSIONSTATE_CLOSED);
    SetState(ESESSIONSTATE_OFFLINE);
}

void CSessionJoinHandler::OnRepublished(u32) {
    // m_info must hold the new id first: the registration is given it, and SendRepublishNotice
    // later sends the id from there to the peers.
    m_info.SetSessionIdFrom(m_sessionId);
    Platform().RegisterSessionFrom(m_info, m_sessionId);
    SetState(ESESSIONSTATE_MIGRATE_PEERS);
}

void CSessionJoinHandler::OnParametersChanged(u32) { SetState(ESESSIONSTATE_TICKING); }

// ---- SDK callbacks

void CSessionJoinHandler::OnConnection(u32 event, const lkReference<lkConnection>& connection) {
    if (!connection) return;
    // First half of the greeting: each opened connection, the loopback included, gets this
    // player's details, and OnGreeting on the other end answers them.
    if (event == CSessionListenerAdapter::kConnectionOpened)
        Greet(connection, SESSION_MESSAGE_PLAYER_DETAILS);
    else if (event == CSessionListenerAdapter::kConnectionClosed)
        OnConnectionClosed(connection);
}

void CSessionJoinHandler::OnSdkState(u32 /*previous*/, u32 next) { m_sdkSessionState = next; }

void CSessionJoinHandler::OnRole(u32 clientFlag) {
    const bool wasHost = m_isHost;
    // The flag names the client role, so 0 means host.
    m_isHost = clientFlag == 0;
    // Only a client that becomes host while ticking republishes. In other states the flag changes
    // alone, and the role event is posted in either case.
    if (m_state == ESESSIONSTATE_TICKING && !wasHost && m_isHost) {
        // The host went: this device takes the session over and republishes it.
        m_roster.Cancel();
        SetState(ESESSIONSTATE_REPUBLISH);
    }
    CEventDataSessionRoleChange change;
    change.m_model = this;
    change.m_isHost = m_isHost ? 1 : 0;
    Post(SessionEvents::kRoleChange, change, SessionEvents::kArgRoleChange);
}

// True admits the request. A refusal writes a type code and then the reason into the reply, and a
// missing request counts as unreadable.
bool CSessionJoinHandler::DecideJoin(const lkReference<lkBitBuffer>& request, lkBitBuffer& reply) {
    SSessionPlaceState state;
    state.m_isHost = m_isHost;
    state.m_playerCount = m_players.Count();
    state.m_groups = &m_slotGroups;
    state.m_reserved = ReservedPlaces();
    state.m_handlerKey = &m_handlerKey;
    const u16 reason = request ? DecideSessionJoin(*request, state) : u16(ESESSIONJOIN_UNREADABLE);
    if (reason == ESESSIONJOIN_ADMITTED) return true;
    reply.writeDataType(CSessionListenerAdapter::kReasonTypeCode);
    // Low byte first: reason 0x0102 is sent as 02 01, whatever the byte order of the machine.
    const u8 bytes[2] = {u8(reason), u8(reason >> 8)};
    reply.writeBits(bytes, kReasonBits);
    return false;
}

bool CSessionJoinHandler::OnSessionMessage(const lkDispatchedMessage& dispatched) {
    lkReference<lkMessage> message;
    dispatched.getMessage(message);
    if (!message) return false;
    const u8 type = message->getType();
    // Types from SESSION_MESSAGE_FIRST_USER up are left to OnUserMessage. A type within the range
    // returns true even if it is unknown or lacks a connection.
    if (type < SESSION_MESSAGE_PLAYER_DETAILS || type >= SESSION_MESSAGE_FIRST_USER) return false;
    lkReference<lkConnection> connection;
    dispatched.getConnection(connection);
    if (!connection) return true;
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    // The read position is set once here; the handlers below read straight on from it.
    bits->setReadPosition(1);
    switch (type) {
    case SESSION_MESSAGE_PLAYER_DETAILS:
        // The body of a greeting is not read. A remote player is added only from the details in
        // the reply, in OnGreetingReply.
        OnGreeting(connection);
        break;
    case SESSION_MESSAGE_PLAYER_REPLY:
        if (!IsLoopback(connection.get())) OnGreetingReply(connection, *bits);
        break;
    case SESSION_MESSAGE_CLOCK_SYNC_REQUEST:
        OnPing(connection, *bits);
        break;
    case SESSION_MESSAGE_CLOCK_SYNC_RESPONSE:
        OnPingReply(connection, *bits);
        break;
    case SESSION_MESSAGE_HAND_OVER:
        // The sender's own notice must not be applied: its m_sessionId is already the new id,
        // which OnRepublishNotice would then list among the old ones.
        if (!IsLoopback(connection.get())) OnRepublishNotice(*bits);
        break;
    default:
        break;
    }
    return true;
}

bool CSessionJoinHandler::OnUserMessage(const lkDispatchedMessage& dispatched) {
    lkReference<lkMessage> message;
    dispatched.getMessage(message);
    if (!message || !IsSessionUserMessageType(message->getType())) return false;
    lkReference<lkConnection> connection;
    dispatched.getConnection(connection);
    // Our own messages come back over the loopback; nobody else's player
    // can be named by a connection that has none.
    if (!connection || IsLoopback(connection.get())) return true;
    // Only senders in the player list are heard; a message from a peer whose reply has not yet
    // been handled is dropped.
    const i32 at = IndexOfConnection(connection.get());
    if (at < 0) return true;
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    bits->setReadPosition(1);
    CSessionMessageReader reader;
    reader.Bind(bits);
    CSessionUserMessage header;
    if (header.SerializeHeader(reader)) {
        CEventDataSessionUserMessage received;
        received.m_messageId = header.m_messageId;
        // Points into the player list, so it holds only until the list changes. The receiver reads
        // the body through m_reader, which is released right after the event.
        received.m_sender = &m_players[u32(at)];
        received.m_reader = &reader;
        Post(SessionEvents::kUserMessage, received);
    }
    reader.Release();
    return true;
}

// ---- players

ISessionReservedPlaces* CSessionJoinHandler::ReservedPlaces() const { return m_owner ? m_owner() : nullptr; }

// Bit 0 stands for an open group and bit 1 for a reserved one, so a session with both gives 3.
u32 CSessionJoinHandler::GetSlotGroupFlags() const {
    u32 flags = 0;
    for (u32 i = 0; i < m_slotGroups.m_count; ++i) {
        if (m_slotGroups.m_groups[i].m_kind == ESESSIONSLOT_OPEN) flags |= 1;
        if (m_slotGroups.m_groups[i].m_kind == ESESSIONSLOT_RESERVED) flags |= 2;
    }
    return flags;
}

// Tests only the stored id. OnConnectionClosed invalidates it when the loopback connection goes,
// even if other players are still listed.
bool CSessionJoinHandler::HasLocalPlayer() const { return m_localOnlineId.m_uId != CCorventUserID::kInvalid; }

// The player found is the local user's own entry, copied into out.
bool CSessionJoinHandler::FindPeer(SSessionPlayer& out) const {
    if (!HasLocalPlayer()) return false;
    return SessionPlayers::FindByUserId(m_players, out, m_localOnlineId);
}

// The host is recognised by its connection, so this fails until the entry for that connection is
// in the list; out is then left alone.
bool CSessionJoinHandler::FindHostPeer(SSessionPlayer& out) const {
    if (!m_pSession) return false;
    lkReference<lkConnection> host;
    m_pSession->getHostConnection(host);
    const i32 at = host ? IndexOfConnection(host.get()) : -1;
    if (at < 0) return false;
    out = m_players[u32(at)];
    return true;
}

// The index holds only until the list changes, since erasing an entry can move the others.
i32 CSessionJoinHandler::IndexOfUser(const CCorventUserID& id) const {
    SSessionPlayer wanted;
    wanted.m_userId = id;
    for (u32 i = 0; i < m_players.Count(); ++i)
        if (SSessionPlayer::IsSameUser(m_players[i], wanted)) return i32(i);
    return -1;
}

i32 CSessionJoinHandler::IndexOfConnection(const lkConnection* connection) const {
    for (u32 i = 0; i < m_players.Count(); ++i)
        if (SSessionPlayer::IsConnection(m_players[i], connection)) return i32(i);
    return -1;
}

SSessionSlotGroup* CSessionJoinHandler::GroupById(u32 id) {
    for (u32 i = 0; i < m_slotGroups.m_count; ++i)
        if (m_slotGroups.m_groups[i].m_id == id) return &m_slotGroups.m_groups[i];
    return nullptr;
}

// Has to be called before the entry is erased, as the slot is read from it. The count stops at 0
// and does not wrap.
void CSessionJoinHandler::LeaveGroupOf(const SSessionPlayer& player) {
    if (!player.m_hasSlot) return;
    SSessionSlotGroup* group = GroupById(player.m_slot);
    if (group && group->m_members) --group->m_members;
}

// Follows the same preference as DecideSessionJoin but runs when the player is really added. It
// only picks the group; the caller raises the count.
const SSessionSlotGroup* CSessionJoinHandler::ChooseSlotGroup(const CCorventUserID& id) {
    bool reservedGroup = false;
    for (u32 i = 0; i < m_slotGroups.m_count; ++i) reservedGroup |= m_slotGroups.m_groups[i].m_kind == ESESSIONSLOT_RESERVED;
    // Asked only when there is a reserved place to give.
    ISessionReservedPlaces* reserved = reservedGroup ? ReservedPlaces() : nullptr;
    const bool qualifies = reserved && reserved->MayTakeReservedPlace(&m_handlerKey, id) == 1;
    // Reserved groups come in the first pass and open ones in the second. A qualifying user who
    // finds 2 of 2 reserved places taken and 3 of 4 open ones taken gets the open group; others
    // skip the first pass.
    for (u32 pass = 0; pass < 2; ++pass) {
        const u32 kind = pass == 0 ? ESESSIONSLOT_RESERVED : ESESSIONSLOT_OPEN;
        if (kind == ESESSIONSLOT_RESERVED && !qualifies) continue;
        for (u32 i = 0; i < m_slotGroups.m_count; ++i) {
            const SSessionSlotGroup& g = m_slotGroups.m_groups[i];
            if (g.m_kind == kind && g.HasPlaces(1)) return &g;
        }
    }
    return nullptr;
}

bool CSessionJoinHandler::AddLocalPlayer() {
    CFixedString<64> name;
    if (!Users().GetUserName(m_localUser, name)) return false;
    const CCorventUserID id = Users().GetUserId(m_localUser);
    if (!IsValidUser(id)) return false;
    // The user is already listed, so only the id is marked again; adding the entry twice would
    // count the place twice.
    if (IndexOfUser(id) >= 0) {
        m_localOnlineId = id;
        return true;
    }
    if (m_slotGroups.m_count == 0 || m_slotRequest.m_localPlayers != 1) return false;
    SSessionSlotGroup* group = nullptr;
    // Takes the first group with room and does not ask the owner. Start puts the open group first,
    // so a reserved place is used only when the session has no open one.
    for (u32 i = 0; i < m_slotGroups.m_count && !group; ++i) {
        SSessionSlotGroup& g = m_slotGroups.m_groups[i];
        if (g.m_capacity && g.HasPlaces(1)) group = &g;
    }
    if (!group || m_players.IsFull()) return false;
    SSessionPlayer local;
    local.m_userId = id;
    // Greet refuses to send details for a player without an announced index, so no greeting would
    // leave this device without these two fields.
    local.m_announcedIndex = u32(m_localUser);
    local.m_hasAnnouncedIndex = 1;
    local.SetName(name.c_str());
    local.m_slot = group->m_id;
    local.m_hasSlot = 1;
    m_players.PushBack(local);
    ++group->m_members;
    m_localOnlineId = id;
    return true;
}

// Insert is given a temporary, so the entry is looked up again to get the stored one. The result
// is null if the entry is missing and make is false, or if the insertion fails; callers have to
// test it.
CSessionNotifier::SFlags* CSessionJoinHandler::FlagsOf(const lkConnection& connection, bool make) {
    const u32 key = CSessionNotifier::KeyOf(connection);
    CSessionNotifier::SFlags* flags = m_notifier.Find(key);
    if (!flags && make && m_notifier.Insert(key, CSessionNotifier::SFlags())) flags = m_notifier.Find(key);
    return flags;
}

// Sends the local player's details, as a greeting or as a reply depending on type. It fails
// without a local player, and the send is reliable because the join depends on it.
bool CSessionJoinHandler::Greet(const lkReference<lkConnection>& connection, u8 type) {
    SSessionPlayer local;
    if (!connection || !FindPeer(local) || !local.m_hasAnnouncedIndex) return false;
    const CSessionPlayerDetails details(local);
    lkReference<lkBitBuffer> bits;
    const lkReference<lkMessage> message = NewMessage(type, bits);
    if (!bits || !details.write(*bits)) return false;
    return connection->send(message, true);
}

void CSessionJoinHandler::PostPeer(const char* event, const SSessionPlayer* player) {
    CEventDataSessionPeerAction action;
    action.m_model = this;
    action.m_player = player;
    Post(event, action);
}

void CSessionJoinHandler::QueueRoster(u32 kind, const CCorventUserID& id) {
    if (kind == SSessionInfoEntry::kPlayerJoined)
        m_roster.QueueJoined(id.m_uId);
    else
        m_roster.QueueLeft(id.m_uId);
    // Takes the player count at this moment, so callers change the list first and queue
    // afterwards.
    m_roster.QueueUpdate(m_info, m_players.Count());
}

void CSessionJoinHandler::OnGreeting(const lkReference<lkConnection>& connection) {
    if (IsLoopback(connection.get())) {
        // Our own greeting, back over the loopback: it must come on the
        // connection the SDK holds for the local member.
        const i32 at = HasLocalPlayer() ? IndexOfUser(m_localOnlineId) : -1;
        lkReference<lkConnection> expected;
        // On a client the local member's own connection is expected, on the host it is the host
        // connection. The index is checked against the member count, and a failed check leaves
        // expected null, which the test below treats as a failed greeting.
        if (m_pSession && m_pSession->getRole() != LK_SESSION_ROLE_HOST) {
            const u32 index = m_pSession->getLocalMemberIndex();
            if (index < m_pSession->getMemberCount()) m_pSession->getMemberConnection(expected, index);
        } else if (m_pSession) {
            m_pSession->getHostConnection(expected);
        }
        if (at < 0 || !expected || expected.get() != connection.get()) return GreetFailed(connection.get());
        // Start added the local entry without a connection; it gets one here, which lets
        // IndexOfConnection find it.
        m_players[u32(at)].m_connection = connection;
        if (m_isHost) QueueRoster(SSessionInfoEntry::kPlayerJoined, m_localOnlineId);
        PostPeer(SessionEvents::kPeerJoin, &m_players[u32(at)]);
        return;
    }
    if (!Greet(connection, SESSION_MESSAGE_PLAYER_REPLY)) return GreetFailed(connection.get());
    CSessionNotifier::SFlags* flags = FlagsOf(*connection, true);
    if (!flags) return;
    flags->m_replySent = true;
    // A join is announced once both halves are done: our reply sent and the peer's reply received.
    // They can come in either order, and whichever is second posts the event; OnGreetingReply
    // holds the other half.
    if (flags->m_replyReceived) PostPeerReady(connection, *flags);
}

void CSessionJoinHandler::OnGreetingReply(const lkReference<lkConnection>& connection, lkBitBuffer& bits) {
    CSessionPlayerDetails details;
    if (!details.read(bits)) return;
    bool rejoin = false;
    const i32 listed = IndexOfUser(details.m_userId);
    if (listed >= 0) {
        // The old entry gives its place back before a new one is chosen. In a group with 4 of 4
        // taken the count drops to 3, so the returning user fits again.
        LeaveGroupOf(m_players[u32(listed)]);
        SessionPlayers::Erase(m_players, u32(listed), 1);
        rejoin = true;
    }
    const SSessionSlotGroup* chosen = ChooseSlotGroup(details.m_userId);
    if (!chosen || m_players.IsFull()) return;
    // ChooseSlotGroup returns a const pointer; the id leads back to the writable entry in the same
    // array, so it is found.
    SSessionSlotGroup* group = GroupById(chosen->m_id);
    SSessionPlayer player;
    player.m_userId = details.m_userId;
    player.SetName(details.m_name.getBuffer());
    player.m_connection = connection;
    player.m_slot = group->m_id;
    player.m_hasSlot = 1;
    m_players.PushBack(player);
    ++group->m_members;
    CSessionNotifier::SFlags* flags = FlagsOf(*connection, true);
    if (flags) flags->m_rejoin = rejoin ? 1 : 0;
    // A rejoin leaves the roster as it was, so only a new player is queued, and only by the host.
    if (m_isHost && !rejoin) QueueRoster(SSessionInfoEntry::kPlayerJoined, details.m_userId);
    if (!flags) return;
    flags->m_replyReceived = true;
    if (flags->m_replySent) PostPeerReady(connection, *flags);
}

void CSessionJoinHandler::PostPeerReady(const lkReference<lkConnection>& connection,
                                        const CSessionNotifier::SFlags& flags) {
    const i32 at = IndexOfConnection(connection.get());
    if (at < 0) return;
    // Other code learns of a remote player only here; the rejoin flag set by OnGreetingReply picks
    // the event.
    PostPeer(flags.m_rejoin ? SessionEvents::kPeerRejoin : SessionEvents::kPeerJoin, &m_players[u32(at)]);
}

void CSessionJoinHandler::OnConnectionClosed(const lkReference<lkConnection>& connection) {
    m_notifier.Erase(*connection);
    const i32 at = m_players.Count() ? IndexOfConnection(connection.get()) : -1;
    if (at >= 0) {
        // A copy, because the roster and the leave event need the player after Erase has removed
        // the entry.
        const SSessionPlayer gone(m_players[u32(at)]);
        LeaveGroupOf(gone);
        SessionPlayers::Erase(m_players, u32(at), 1);
        if (m_isHost) QueueRoster(SSessionInfoEntry::kPlayerLeft, gone.m_userId);
        PostPeer(SessionEvents::kPeerLeave, &gone);
    }
    // Without its loopback connection the local player is gone, so a later Republish fails instead
    // of publishing without one.
    if (IsLoopback(connection.get())) m_localOnlineId = CCorventUserID(CCorventUserID::kInvalid);
}

// ---- clock, republish notice, user messages

void CSessionJoinHandler::SendPing(u32 sequence) {
    if (!m_pSession) return;
    const CSessionClockSync ping = CSessionClockSync::Request(sequence, i64(NowMs()));
    lkReference<lkBitBuffer> bits;
    const lkReference<lkMessage> message = NewMessage(SESSION_MESSAGE_CLOCK_SYNC_REQUEST, bits);
    // Sent unreliably: a late ping would only spoil the measurement, and the timer sends the next
    // one anyway.
    if (bits && ping.write(*bits)) m_pSession->sendToAll(message, false);
}

// Any peer answers a ping, host or not; the sender sorts the answers out in OnPingReply.
void CSessionJoinHandler::OnPing(const lkReference<lkConnection>& connection, lkBitBuffer& bits) {
    CSessionClockSync ping;
    if (!ping.read(bits)) return;
    const CSessionClockSync reply = CSessionClockSync::Response(ping, i64(NowMs()));
    lkReference<lkBitBuffer> out;
    const lkReference<lkMessage> message = NewMessage(SESSION_MESSAGE_CLOCK_SYNC_RESPONSE, out);
    if (out && reply.write(*out)) connection->send(message, false);
}

void CSessionJoinHandler::OnPingReply(const lkReference<lkConnection>& connection, lkBitBuffer& bits) {
    lkReference<lkConnection> primary;
    if (m_pSession) m_pSession->getHostConnection(primary);
    // Pings go to all connections, but only the host's answers count, so that samples from
    // different clocks do not mix.
    if (!primary || primary.get() != connection.get()) return;
    CSessionClockSync reply;
    if (!reply.read(bits)) return;
    SSessionClockSample sample;
    sample.m_pingSent = u64(reply.m_time1);
    sample.m_copied = u64(reply.m_time2);
    sample.m_replyTime = u64(reply.m_time3);
    // Read from NowMs, the clock that stamped the ping in SendPing, so the difference is the round
    // trip: sent at 1000 and received at 1080 makes 80 ms.
    sample.m_received = NowMs();
    sample.m_sequence = reply.m_sequence;
    m_clock.Add(sample);
}

void CSessionJoinHandler::SendRepublishNotice() {
    if (!m_pSession) return;
    CSessionHandOver notice;
    notice.m_sessionId = m_info.GetSessionId();
    notice.m_sessionKey = m_info.GetSessionKey();
    notice.m_text.Assign(m_info.GetName());
    lkReference<lkBitBuffer> bits;
    const lkReference<lkMessage> message = NewMessage(SESSION_MESSAGE_HAND_OVER, bits);
    // Reliable, unlike the pings: a peer that missed it would keep the old session id and key.
    if (bits && notice.write(*bits)) m_pSession->sendToAll(message, true);
}

// The peer's side of a republish: it takes over id, key and name without a change of state. The
// old id is stored before it is overwritten, so that Reset can unregister it, and the registration
// comes last because it uses the new values.
void CSessionJoinHandler::OnRepublishNotice(lkBitBuffer& bits) {
    CSessionHandOver notice;
    if (!notice.read(bits)) return;
    m_registeredIds.push_back(IdWord(m_sessionId.getId()));
    m_sessionId = lkSessionID(notice.m_sessionId);
    m_info.SetSessionId(notice.m_sessionId);
    m_info.SetSessionKey(notice.m_sessionKey);
    m_info.SetName(notice.m_text.c_str());
    Platform().RegisterSessionFrom(m_info, m_sessionId);
}

bool CSessionJoinHandler::Send(const lkReference<lkConnection>& connection, CSessionUserMessage& envelope,
                               bool reliable) {
    // A message id of 0 is refused here, before a message is built.
    if (envelope.m_messageId == 0 || !connection) return false;
    lkReference<lkBitBuffer> bits;
    const lkReference<lkMessage> message = NewMessage(SESSION_MESSAGE_FIRST_USER, bits);
    m_writer.Bind(bits);
    const bool written = envelope.Serialize(m_writer);
    // Released even if serialising failed, because m_writer is a member and the next Send binds it
    // to another buffer.
    m_writer.Release();
    return written && connection->send(message, reliable);
}

bool CSessionJoinHandler::SendToPeer(CSessionUserMessage& envelope, const SSessionPlayer& player, bool reliable) {
    return Send(player.m_connection, envelope, reliable);
}

// Returns how many sends succeeded, not how many players were given; entries without a connection
// are skipped, and the envelope is serialised anew for each one.
u32 CSessionJoinHandler::SendToPeers(CSessionUserMessage& envelope, const SessionPlayerList& players,
                                     bool reliable) {
    u32 sent = 0;
    for (const SSessionPlayer& p : players)
        if (p.m_connection && Send(p.m_connection, envelope, reliable)) ++sent;
    return sent;
}

// With leaveOut null the local player's own connection is included and counted too; OnUserMessage
// drops what comes back over the loopback.
u32 CSessionJoinHandler::SendToAllPeers(CSessionUserMessage& envelope, const CCorventUserID* leaveOut,
                                        bool reliable) {
    u32 sent = 0;
    // Count is read again on each pass, so the loop still ends in range if a send callback
    // shortens the list.
    for (u32 i = 0; i < m_players.Count(); ++i) {
        const SSessionPlayer& p = m_players[i];
        if (leaveOut && p.m_userId == *leaveOut) continue;
        // Held: a send may run callbacks that change the list.
        const lkReference<lkConnection> connection(p.m_connection);
        if (connection && Send(connection, envelope, reliable)) ++sent;
    }
    return sent;
}
