/*
 * Runs one pairing operation at a time, spread over frames. A start call only stores its input and
 * the new state; the update then sends the request while no task is held and polls that task on
 * later frames. Both operations share the record, the text buffer and the task, so a start is
 * refused unless the state is idle. The stored delegate gets the outcome after the state is idle
 * again.
 */
#include "online/relay/link_code.h"

#include "online/corvent_core.h"
#include "online/relay/message_relay.h"
#include "online/sdk/auth/lk_auth.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/lobby/lk_lobby_service.h"

#include <cstring>

const RegistryTypeInfo LinkCode::kKey{"LinkCodeRef_featureTypeInfo"};

namespace {
// The link's one value; the service gives it no meaning the game knows of.
constexpr u32 kLinkValue = 0;
}  // namespace

LinkCode::~LinkCode() { Reset(); }

LinkCode* LinkCode::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<LinkCode*>(r->GetFeature(kKey)) : nullptr;
}

bool LinkCode::StartGenerate(const GeneratedDelegate& generated) {
    if (m_uState != kIdle) return false;
    // A reply without a record must not hand back an earlier code.
    std::memset(m_tLink.m_name, 0, sizeof m_tLink.m_name);
    m_tGenerated = generated;
    m_uState = kGenerating;
    return true;
}

bool LinkCode::StartRedeem(const char* code, const RedeemedDelegate& redeemed) {
    if (m_uState != kIdle || !code) return false;
    std::memset(m_tLink.m_name, 0, sizeof m_tLink.m_name);
    // The copy stops one byte short of the field, so the zero left by the memset ends a code that
    // was cut.
    std::strncpy(m_tLink.m_name, code, sizeof m_tLink.m_name - 1);
    // A reply without a record must not hand back an earlier user.
    m_tLink.m_accountId = 0;
    m_tRedeemed = redeemed;
    m_uState = kRedeeming;
    return true;
}

u32 LinkCode::Reset() {
    m_tTask.Cancel();
    m_uState = kIdle;
    m_pErrorName = nullptr;
    return 0;
}

// Unlike Reset, this keeps m_pErrorName, so a delegate called afterwards can still read the name
// of the failure.
void LinkCode::Finish() {
    m_uState = kIdle;
    m_tTask.Cancel();
}

void LinkCode::Update(f32) {
    if (m_uState == kIdle) return;
    lkLobbyService* lobby = GetLobbyService();
    lkLinkCode* service = lobby ? lobby->getLinkCode(kChannel) : nullptr;
    if (!service) return;
    if (m_uState == kGenerating)
        Generate(*service);
    else if (m_uState == kRedeeming)
        Redeem(*service);
}

void LinkCode::Generate(lkLinkCode& service) {
    if (!m_tTask.Get()) {
        const lkAuthTicket* ticket = GetAuthTicket();
        if (!ticket) return;
        MessageRelay* relay = MessageRelay::Find();
        if (!relay || !relay->IsReady()) return;
        const lkMessageRelayAddress own = relay->GetLocalAddress();
        // Ready, but its address just went with an interruption: tried again
        // next frame.
        if (!RelayAddressToText(own, m_aData, sizeof m_aData)) return;
        m_tRelayAddress = own;
        lkReference<lkRemoteTask> task;
        // Sends the whole of m_aData, not just the text in it. The code is read from m_tLink on a
        // later frame, so the record has to be a member.
        service.publishLink(task, ticket->m_userId, &kLinkValue, &m_tLink, 1, m_aData, sizeof m_aData, true);
        m_tTask.Release(task.get());
        return;
    }
    u32 error = 0;
    const u32 state = m_tTask.GetState(error);
    if (state == RemoteTaskHandle::STATE_PENDING) return;
    CFixedString<kCodeCapacity> text;
    // A task that succeeded but left the name empty counts as a failure.
    bool success = state == RemoteTaskHandle::STATE_SUCCEEDED && m_tLink.m_name[0] != '\0';
    if (success) {
        text.Assign(m_tLink.m_name);
    } else {
        m_pErrorName = GetLobbyErrorName(error);
        text.Assign(m_pErrorName);
    }
    // Copied first, because the callback may start the next operation, which needs the idle state
    // and overwrites the member.
    const GeneratedDelegate generated = m_tGenerated;
    Finish();
    generated(success, text);
}

void LinkCode::Redeem(lkLinkCode& service) {
    if (!m_tTask.Get()) {
        // The length field carries the buffer's capacity in and the received length out, so it is
        // set again for each request.
        m_tLink.m_data = reinterpret_cast<u8*>(m_aData);
        m_tLink.m_dataLength = sizeof m_aData;
        const char* const names[1] = {m_tLink.m_name};
        lkReference<lkRemoteTask> task;
        service.getLinks(task, kLinkValue, names, &m_tLink, 1);
        m_tTask.Release(task.get());
        return;
    }
    u32 error = 0;
    const u32 state = m_tTask.GetState(error);
    if (state == RemoteTaskHandle::STATE_PENDING) return;
    const RedeemedDelegate redeemed = m_tRedeemed;
    const u64 user = m_tLink.m_accountId;
    // The received length is the blob's whole length, which may exceed the
    // buffer it was cut to.
    const u32 length = m_tLink.m_dataLength < sizeof m_aData ? m_tLink.m_dataLength : u32(sizeof m_aData);
    lkMessageRelayAddress peer;
    // A user id alone is not enough: the blob must also parse as a relay address. On failure
    // m_tRelayAddress keeps its earlier value.
    if (state == RemoteTaskHandle::STATE_SUCCEEDED && user != 0 && RelayAddressFromText(m_aData, length, peer)) {
        m_tRelayAddress = peer;
        Finish();
        redeemed(true, user);
        return;
    }
    m_pErrorName = GetLobbyErrorName(error);
    Finish();
    redeemed(false, 0);
}
