/*
 * Runs the game's online connection as a phase machine that Update advances once per frame: wait
 * for arguments or idle, prepare and start the net layer, run the connect steps, then stay
 * connected. Within the connect phase a list of steps runs one after another, and a failing step
 * ends the attempt. Entering idle through SetPhase tears down the lobby and posts the disconnected
 * event, while an attempt counter and its budget decide whether UpdateIdle may try again. Platform
 * events and reconnect requests start a new attempt, and the SDK's push callbacks are copied into
 * game events.
 */
#include "online/corvent_processor.h"

#include "core/event/post_event.h"
#include "core/log/log.h"
#include "online/clients/online_event_data.h"
#include "online/corvent_core.h"
#include "online/features/platform_processor.h"
#include "online/sdk/auth/lk_auth_game_center.h"
#include "online/sdk/content/lk_content_streaming.h"
#include "online/sdk/core/lk_sdk.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/messages/lk_reward_event.h"
#include "online/sdk/net/session/lk_game_info.h"
#include "online/sdk/net/session/lk_session_data.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "online/sdk/services/lk_marketplace_results.h"
#include "online/sdk/services/lk_matchmaking.h"

#include <algorithm>
#include <cstring>

const RegistryTypeInfo CorventProcessor::kKey{"CorventProcessorRef_serviceTypeInfo"};

namespace {
constexpr const char* kEventConnected = "EVENT_CORVENT_CONNECTED";
constexpr const char* kEventDisconnected = "EVENT_CORVENT_DISCONNECTED";
constexpr const char* kEventReady = "EVENT_CORVENT_READY";
constexpr const char* kShutdownStarted = "EVENT_CORVENT_SHUTDOWN_STARTED";
constexpr const char* kInviteReceived = "EVENT_CORVENT_SESSION_INVITE_RECEIVED";
constexpr const char* kPlayerLeft = "EVENT_CORVENT_SESSION_PLAYER_LEFT";
constexpr const char* kCoinsGranted = "EVENT_CORVENT_LOBBY_COINS_GRANTED";
constexpr const char* kItemGranted = "EVENT_CORVENT_LOBBY_ITEM_GRANTED";
constexpr const char* kGenericReward = "EVENT_CORVENT_LOBBY_GENERIC_REWARD";
constexpr const char* kPlatformConnected = "EVENT_PLATFORM_CONNECTED";
constexpr const char* kPlatformDisconnected = "EVENT_PLATFORM_DISCONNECTED";

// The game's records of hosted games and session members are the SDK's own.
class CGameInfoFactory final : public lkGameInfoFactory {
public:
    lkGameInfo* create() override { return new lkGameInfo(); }
    // Must report the size of the type create makes, so the two change together.
    uint32_t getSize() override { return uint32_t(sizeof(lkGameInfo)); }
};

class CSessionDataFactory final : public lkSessionDataFactory {
public:
    lkSessionData* create() override { return new lkSessionData(); }
    uint32_t getSize() override { return uint32_t(sizeof(lkSessionData)); }
};

// The SDK's objects live on the heap the online core stored. Without one
// every SDK allocation would stop the program, and blocks made before the
// core started would later go back to the wrong allocator: the processor
// then makes no SDK object and starts no attempt.
bool SdkReady() { return lkSdkIsStarted() && CorventGlobals::GetSdkHeap() != nullptr; }

// The slots keep the first factory; a refused one stays ours to delete.
void InstallFactories() {
    // Both slots are tested before a factory is made, so a repeated Initialise does not create a
    // second one.
    if (lkGameInfoFactorySlot* slot = lkGameInfoFactorySlot::getInstance()) {
        if (!slot->getFactory()) slot->setFactory(new CGameInfoFactory());
    }
    if (lkSessionDataFactorySlot* slot = lkSessionDataFactorySlot::getInstance()) {
        if (!slot->getFactory()) {
            auto* factory = new CSessionDataFactory();
            if (!slot->setFactory(factory)) delete factory;
        }
    }
}

// One frame of the started net layer: its own work, then the registry's
// three passes in their order.
void RunNetFrame(lkNetImpl& net) {
    net.pump();
    net.receive();
    net.dispatch();
    net.update();
}

void CopySessionId(const lkSessionID& from, SCorventSessionId& to) {
    // The event gets its own copy of the bytes; the SDK's id must hold at least kSize of them.
    std::memcpy(to.m_auBytes, from.m_sessionId.getBytes(), SCorventSessionId::kSize);
    to.m_uSize = SCorventSessionId::kSize;
}
}  // namespace

CorventProcessor::CorventProcessor() : CFeatureStandIn("CorventProcessor") {}

// The event manager's delegates point at this object, so they have to be gone before it is. After
// a normal Shutdown this does nothing, since m_bSubscribed is already false.
CorventProcessor::~CorventProcessor() { Subscribe(false); }

CorventProcessor* CorventProcessor::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    // Null when there is no registry, no service under the key, or one of another type.
    return r ? dynamic_cast<CorventProcessor*>(r->GetService(kKey)) : nullptr;
}

void CorventProcessor::Subscribe(bool on) {
    if (on == m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) {
        // With no event manager the flag ends false even when subscribing was asked for, so a
        // later call tries again instead of returning early.
        m_bSubscribed = false;
        return;
    }
    // The delegates are built anew on each call; unsubscribing relies on the same object and
    // method identifying the earlier subscription.
    const EventDelegate connected(this, &CorventProcessor::OnPlatformConnected);
    const EventDelegate disconnected(this, &CorventProcessor::OnPlatformDisconnected);
    if (on) {
        events.Subscribe(kPlatformConnected, connected);
        events.Subscribe(kPlatformDisconnected, disconnected);
    } else {
        events.Unsubscribe(kPlatformConnected, connected);
        events.Unsubscribe(kPlatformDisconnected, disconnected);
    }
    m_bSubscribed = on;
}

void CorventProcessor::Initialise(IAllocPool* heap) {
    CFeatureStandIn::Initialise(heap);
    m_pHeap = heap;
    // The online core must have been initialised before this processor, otherwise no factories are
    // installed here.
    if (SdkReady()) InstallFactories();
    Subscribe(true);
}

void CorventProcessor::Shutdown() {
    // Comes first, so no platform event can begin a new attempt while the lobby is being torn
    // down.
    Subscribe(false);
    // Goes straight to the teardown and not through SetPhase, so this call neither changes the
    // phase nor posts the disconnected event.
    TearDownLobby();
    CFeatureStandIn::Shutdown();
}

void CorventProcessor::Update(f32 timeStep) {
    CFeatureStandIn::Update(timeStep);
    m_fPhaseTimer += timeStep;

    // The step list advances before the phase switch, so UpdateConnectSteps sees a finished or
    // failed sequence in the same frame.
    if (m_iCurrentStep >= 0) {
        IConnectStep* step = m_apSteps[m_iCurrentStep];
        if (step->m_uActive) step->Update(timeStep);
        // Failure is tested before completion, because a failed step may have cleared its active
        // flag too and would otherwise count as finished.
        if (step->m_uFailed) {
            m_uSequenceFailed = 1;
            m_iCurrentStep = -1;
        } else if (!step->m_uActive) {
            const i32 next = m_iCurrentStep + 1;
            // With three steps, finishing index 2 gives next = 3, and the index becomes -1. That
            // value together with m_uSequenceFailed == 0 means the whole list succeeded.
            if (next >= i32(m_uStepCount))
                m_iCurrentStep = -1;
            else
                BeginStep(next);
        }
    }

    switch (m_uPhase) {
        case kWaitForArgs:
            // Both calls run in one frame. When a provider has arguments the phase stays
            // kWaitForArgs, and it is UpdateIdle that starts the attempt from there.
            UpdateWaitForArgs();
            UpdateIdle();
            break;
        case kIdle:
            UpdateIdle();
            break;
        case kPrepareNet:
            m_uStepCount = 0;
            // Array order is running order. With the offline flag set the list stays empty, so the
            // connect phase succeeds at once and no lobby is connected.
            if (m_uOfflineFlag == 0) {
                m_apSteps[m_uStepCount++] = &m_authenticate;
                m_apSteps[m_uStepCount++] = &m_resolveHosts;
                m_apSteps[m_uStepCount++] = &m_lobbyConnect;
            }
            SetPhase(kStartNet);
            break;
        case kStartNet:
            UpdateNetStart();
            break;
        case kConnectSteps:
            UpdateConnectSteps();
            break;
        case kConnected:
            PumpNet();
            UpdateReady();
            // UpdateReady may already have disconnected, hence the second look at the phase. When
            // the last local user has signed out, the connection is closed.
            if (m_uPhase == kConnected && CountSignedInUsers() == 0) Disconnect();
            break;
        default:
            break;
    }
}

void CorventProcessor::BeginStep(i32 index) {
    IConnectStep* step = m_apSteps[index];
    m_iCurrentStep = index;
    // The flags are set before Begin, so a step that finishes or fails inside Begin keeps its own
    // result.
    step->m_uActive = 1;
    step->m_uFailed = 0;
    step->Begin();
}

void CorventProcessor::UpdateWaitForArgs() {
    const NetworkInitArgs* args = NetworkInitArgs::Find();
    if (!args) return;
    const u32 count = args->GetProviderCount();
    // First pass: a single provider with readiness 0 keeps the processor waiting, whatever the
    // others report.
    for (u32 i = 0; i < count; ++i)
        if (args->GetProvider(i)->GetReadiness() == 0) return;
    // Second pass, in provider order: the first provider with arguments ends the search and leaves
    // the phase alone, while one whose readiness is not 1 sends the processor to idle if it comes
    // earlier. With no providers, or none holding arguments, the result is idle too.
    for (u32 i = 0; i < count; ++i) {
        INetworkInitArgsProvider* provider = args->GetProvider(i);
        if (provider->GetReadiness() != 1) {
            SetPhase(kIdle);
            return;
        }
        if (provider->GetArgs()) return;
    }
    SetPhase(kIdle);
}

void CorventProcessor::UpdateIdle() {
    const PlatformProcessor* platform = PlatformProcessor::Find();
    if (!platform) return;
    const u32 state = platform->GetState();
    if (state == PlatformProcessor::kStateReachable || state == PlatformProcessor::kStateCellular) {
        if (!FindNetworkInitArgs()) return;
        if (!m_bOnlineEnabled && !m_bReconnectRequested) return;
        // ResetAttempt sets 0 attempts with a budget of 1: the first pass raises the count to 1,
        // and from then on 1 >= 1 blocks further starts until the next reset.
        if (m_iAttempts >= m_iAttemptBudget) return;
        if (!SdkReady()) return;
        m_fPhaseTimer = 0.0f;
        m_iAttempts = std::min(m_iAttempts + 1, m_iAttemptBudget);
        // A net layer left running by an attempt that failed in its connect steps is used again.
        // The status from StartNet is not needed here, because UpdateNetStart polls it.
        if (!CorventCore::IsNetRunning()) {
            lkNetConfig config;
            CorventCore::FillLocalAddresses(config);
            CorventCore::StartNet(config);
        }
        SetPhase(kPrepareNet);
    } else if (state == PlatformProcessor::kStateUnreachable) {
        // Ends a wait for arguments when the network is gone; when already idle, SetPhase returns
        // without effect.
        SetPhase(kIdle);
    }
}

void CorventProcessor::UpdateNetStart() {
    lkNetImpl* net = lkNetImpl::getInstance();
    if (!net) {
        RecordFailure(kFailureNetStart, 0);
        SetPhase(kIdle);
        return;
    }
    // Gives the start a chance to progress before its status is read.
    net->pump();
    switch (net->getStatus()) {
        case LK_NET_STATUS_READY:
            // Clears the outcome of the previous attempt, which UpdateConnectSteps would otherwise
            // take for this one's.
            m_uSequenceFailed = 0;
            m_iCurrentStep = -1;
            // The first step begins before the phase changes, so the index is already 0 when the
            // connect phase looks at it; -1 there would read as finished.
            if (m_uStepCount > 0) BeginStep(0);
            SetPhase(kConnectSteps);
            break;
        case LK_NET_STATUS_STARTING:
            break;
        case LK_NET_STATUS_NOT_STARTED:
        case LK_NET_STATUS_NO_BIND_ADDRESS:
            RecordFailure(kFailureNetStart, 0);
            SetPhase(kIdle);
            break;
        default:
            // A lookup that could not start (-1) stays failed until the net
            // layer is shut down, like -2 and -3: waiting on it would keep
            // the attempt busy for ever.
            RecordFailure(kFailureNetStart, 0);
            SetPhase(kIdle);
            net->shutdown();
            break;
    }
}

void CorventProcessor::UpdateConnectSteps() {
    if (m_uSequenceFailed) {
        for (u32 i = 0; i < m_uStepCount; ++i) {
            // The first flagged step is the one that failed now: those before it had their flags
            // cleared by BeginStep in this attempt, while later ones may still carry a flag from
            // an earlier attempt.
            if (!m_apSteps[i]->m_uFailed) continue;
            RecordFailure(m_apSteps[i]->m_auFailure[0], m_apSteps[i]->m_auFailure[1]);
            break;
        }
        SetPhase(kIdle);
        return;
    }
    if (m_iCurrentStep < 0 && m_uPhase != kConnected) {
        // Written directly, so SetPhase's kConnected branch does not run and the connected event
        // goes out once. The timer therefore has to be reset by hand. m_bConnecting stays as it is
        // until UpdateReady sees the lobby connected.
        m_uPhase = kConnected;
        m_fPhaseTimer = 0.0f;
        ReadNatInfo();
        CCorventProcessorEventData data;
        data.m_uNATType = u32(m_iNatType);
        PostEvent(kEventConnected, &data);
    }
}

void CorventProcessor::ReadNatInfo() {
    lkNetImpl* net = lkNetImpl::findInstance();
    // On this and the next early return m_iNatType keeps its former value, and the connected event
    // carries that.
    if (!net) return;
    lkReference<lkCommonAddr> own;
    net->getLocalCommonAddr(own);
    if (!own) return;
    char text[256] = {};
    own->getPublicAddr().toString(text, sizeof text);
    Log::Print(2, "PublicAddress", "%s\n", text);
    Log::Print(2, "NATType", "%d\n", int(own->getNATType()));
    m_iNatType = i32(own->getNATType());
}

void CorventProcessor::PumpNet() {
    lkNetImpl* net = lkNetImpl::findInstance();
    if (net && net->getStatus() != LK_NET_STATUS_NOT_STARTED) RunNetFrame(*net);
}

void CorventProcessor::UpdateReady() {
    lkLobbyService* lobby = CorventGlobals::GetLobby();
    // An attempt made with the offline flag has no lobby, so it stays in kConnected without coming
    // online.
    if (!lobby) return;
    // Pumped first, so the status read next includes this frame's progress.
    lobby->pump();
    const u32 status = lobby->getStatus();
    if (status == lkLobbyService::kStatusConnected) {
        if (lkContentStreaming* streaming = lobby->findContentStreaming()) streaming->update();
        m_bOnline = 1;
        m_bConnecting = 0;
        // m_uLobbyStatus still holds the status from the previous call, so the ready event marks
        // the change to connected and is not repeated each frame.
        if (m_uLobbyStatus != lkLobbyService::kStatusConnected) {
            m_bReconnectRequested = 0;
            PostEvent(kEventReady);
        }
        m_uLobbyStatus = status;
    } else if (status == lkLobbyService::kStatusConnecting) {
        m_bOnline = 0;
        m_uLobbyStatus = status;
    } else {
        m_bOnline = 0;
        m_uLobbyStatus = status;
        // Any status other than connected or connecting ends the connection, and Disconnect also
        // uses up the attempt budget.
        Disconnect();
    }
}

void CorventProcessor::SetPhase(u32 phase) {
    // Makes repeated requests for idle harmless: there is no second teardown and no second
    // disconnected event.
    if (phase == m_uPhase) return;
    m_uPhase = phase;
    m_fPhaseTimer = 0.0f;
    switch (phase) {
        case kIdle:
            // Only a step interrupted midway gets End here; after a finished or failed sequence
            // the index is already -1.
            if (m_iCurrentStep >= 0) {
                IConnectStep* step = m_apSteps[m_iCurrentStep];
                step->End();
                step->m_uActive = 0;
                m_iCurrentStep = -1;
            }
            m_bConnecting = 0;
            m_bOnline = 0;
            // Done before the event is posted, so a listener that asks for the lobby gets null.
            TearDownLobby();
            PostEvent(kEventDisconnected);
            // With attempts left the request survives, and UpdateIdle can try again on a later
            // frame.
            if (m_iAttempts >= m_iAttemptBudget) m_bReconnectRequested = 0;
            break;
        case kConnected: {
            ReadNatInfo();
            CCorventProcessorEventData data;
            data.m_uNATType = u32(m_iNatType);
            PostEvent(kEventConnected, &data);
            break;
        }
        default:
            // The phases on the way to a connection all count as connecting and not yet online.
            m_bConnecting = 1;
            m_bOnline = 0;
            break;
    }
}

void CorventProcessor::TearDownLobby() { CorventGlobals::TearDownLobby(); }

void CorventProcessor::Disconnect() {
    if (m_uPhase == kIdle) return;
    // Announced while the net layer and lobby still exist, and only when there is something to
    // leave, as idle returned above.
    PostEvent(kShutdownStarted);
    // No net layer made yet: nothing to stop, and none is made for it.
    if (lkNetImpl* net = lkNetImpl::findInstance()) {
        if (net->getStatus() != LK_NET_STATUS_NOT_STARTED) {
            // One last full frame lets work already queued be handled before the layer stops.
            RunNetFrame(*net);
            net->shutdown();
        }
    }
    // Marks the budget as spent, so UpdateIdle does not reconnect by itself; ResetAttempt has to
    // open a new attempt.
    m_iAttempts = m_iAttemptBudget;
    m_bReconnectRequested = 0;
    SetPhase(kIdle);
}

void CorventProcessor::ResetAttempt() {
    m_iAttempts = 0;
    m_iAttemptBudget = 1;
    m_bReconnectRequested = 1;
    m_fPhaseTimer = 0.0f;
    // Assigned without SetPhase, so the busy flags and the timer are set here by hand. Callers
    // must be in idle, because nothing is torn down.
    m_uPhase = kWaitForArgs;
    m_bConnecting = 1;
    m_bOnline = 0;
}

// Without the SDK no attempt can be made: a request would only leave the
// processor busy for ever.
void CorventProcessor::RequestReconnect() {
    if (m_uPhase == kIdle && !m_bOnline && SdkReady()) ResetAttempt();
}

void CorventProcessor::OnPlatformConnected(u32, u32, u32, uptr) {
    // Differs from RequestReconnect in needing m_bOnlineEnabled: the platform coming back does not
    // start an attempt by itself when online play is off.
    if (m_bOnlineEnabled && m_uPhase == kIdle && !m_bOnline && SdkReady()) ResetAttempt();
}

void CorventProcessor::OnPlatformDisconnected(u32, u32, u32, uptr) { Disconnect(); }

// Reports whether an offline session was ended. With the flag cleared, the next attempt builds its
// full list of connect steps again.
bool CorventProcessor::FinishPendingShutdown() {
    if (m_uOfflineFlag == 0) return false;
    Disconnect();
    m_uOfflineFlag = 0;
    return true;
}

void CorventProcessor::RecordFailure(u32 code, u32 detail) {
    // Only the latest failure is kept, and ResetAttempt does not clear it, so it can still be read
    // after a later attempt.
    m_bFailureSet = 1;
    m_uFailureCode = code;
    m_uFailureDetail = detail;
}

u32 CorventProcessor::GetLastConnectFailure(u32& code, u32& detail) const {
    // Without a recorded failure both output arguments are left untouched.
    if (!m_bFailureSet) return 0;
    code = m_uFailureCode;
    detail = m_uFailureDetail;
    return 1;
}

void CorventProcessor::onSessionInvite(const lkSessionInvite& invite) {
    CEventDataCorventSessionInvite data;
    SCorventSessionInvite& copy = data.m_invite;
    copy.m_uSenderId = invite.m_senderId;
    copy.m_szSenderName.Assign(invite.m_senderName);
    CopySessionId(invite.m_sessionId, copy.m_sessionId);
    // A longer attachment is cut to the capacity, and the stored size is the number of bytes
    // actually copied.
    copy.m_uAttachmentSize = std::min<u32>(invite.m_attachmentSize, SCorventSessionInvite::kAttachmentCapacity);
    std::memcpy(copy.m_auAttachment, invite.m_attachment, copy.m_uAttachmentSize);
    PostEvent(kInviteReceived, &data);
}

// The push's 64-bit value as the two 32-bit words it arrives in, low first.
void CorventProcessor::onSessionPlayerLeft(uint64_t userId, const lkSessionID& sessionId) {
    CEventDataCorventSessionPlayer data;
    // For example, 0x0000000500000007 gives the words 7 and 5.
    data.m_auWords[0] = u32(userId);
    data.m_auWords[1] = u32(userId >> 32);
    CopySessionId(sessionId, data.m_sessionId);
    PostEvent(kPlayerLeft, &data);
}

void CorventProcessor::onCurrenciesGranted(const lkUserAccountID& account, uint32_t count,
                                           const lkMarketplaceCurrency* currencies) {
    // Grants beyond kMaxCurrencyGrants are left out. A null list gives taken = 0, and the event is
    // still posted with the user id.
    SCorventCurrencyGrant grants[kMaxCurrencyGrants];
    u32 taken = 0;
    for (; currencies && taken < count && taken < kMaxCurrencyGrants; ++taken) {
        grants[taken].m_uCurrency = currencies[taken].getCurrencyId();
        grants[taken].m_uAmount = currencies[taken].getValue();
    }
    CCoinGrantedEvent data;
    data.Fill(account.getUserId(), grants, taken);
    PostEvent(kCoinsGranted, &data);
}

void CorventProcessor::onItemsGranted(const lkUserAccountID& account, const char* context, uint32_t count,
                                      const uint32_t* firstValues, const uint32_t* secondValues) {
    CItemsGrantedEvent data;
    // Of the account only the user id is passed on; the values and their count reach Fill as they
    // came, without the cap used for currencies.
    data.Fill(account.getUserId(), context, firstValues, secondValues, count);
    PostEvent(kItemGranted, &data);
}

void CorventProcessor::onRewardEvent(const lkUserAccountID& account, const char* context,
                                     const lkRewardEventJSON& event) {
    CGenericRewardEvent data;
    // The reward is handed on as its JSON text and is not parsed here.
    data.Fill(account.getUserId(), context, event.getJSON());
    PostEvent(kGenericReward, &data);
}
