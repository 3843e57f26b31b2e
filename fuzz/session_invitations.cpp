// The invitations the lobby pushes, from arbitrary bytes to what the session
// invitation controller keeps. The first byte picks the form: even, a pushed
// message body of invitation records, read as the SDK reads them and handed
// on by the online-service processor; odd, the processor's event payloads
// laid out raw, with whatever sizes they claim. The controller must keep,
// per sender key, the last invitation delivered (at most sixteen keys, the
// later ones dropped), its attachment cut to 1,024 bytes of the payload's,
// and its texts and sizes inside their fields.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "multiplayer/session/session_invitation_controller.h"
#include "online/clients/online_event_data.h"
#include "online/corvent_processor.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/services/lk_matchmaking.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr int kMaxRecords = 64;

struct SExpected {
    u64 sender = 0;
    char name[64] = {};
    SCorventSessionId session;
    u8 attachment[1024] = {};
    u32 attachmentSize = 0;
};

// What the controller should hold, from the payloads as they were posted.
struct SShadow {
    std::map<u32, SExpected> held;
    void On(u32, u32 kind, u32, uptr value) {
        const auto* payload = PayloadAs<CEventDataCorventSessionInvite>(kind, value);
        if (!payload) return;
        const SCorventSessionInvite& invite = payload->m_invite;
        const u32 key = u32(invite.m_uSenderId) ^ u32(invite.m_uSenderId >> 32);
        if (!held.count(key) && held.size() >= SessionInvitations::kMaxReceived) return;
        SExpected& e = held[key];
        e = SExpected();
        e.sender = invite.m_uSenderId;
        std::strncpy(e.name, invite.m_szSenderName.c_str(), 63);
        e.session = invite.m_sessionId;
        e.session.m_uSize = std::min(e.session.m_uSize, SCorventSessionId::kSize);
        e.attachmentSize = std::min(invite.m_uAttachmentSize, SessionInvitations::kAttachmentCapacity);
        std::memcpy(e.attachment, invite.m_auAttachment, e.attachmentSize);
    }
};

struct SWorld {
    SWorld() {
        EventManager::Instance().Init(nullptr);
        OnlineEventData::RegisterTypes();
        invitations.Initialise(nullptr);
        EventManager::Instance().Subscribe(SessionInvitations::kInviteReceived, EventDelegate(&shadow, &SShadow::On));
    }
    CSessionInvitationController invitations;
    CorventProcessor processor;
    SShadow shadow;
};

SWorld& World() {
    static SWorld* world = new SWorld();
    return *world;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void Pushed(SWorld& w, const uint8_t* data, size_t size) {
    if (size == 0) return;
    lkByteBuffer buffer(uint32_t(size), true);
    buffer.writeBytes(data, uint32_t(size));
    for (int i = 0; i < kMaxRecords; ++i) {
        lkSessionInvite invite;
        const bool ok = invite.deserialize(buffer);
        Check(buffer.getReadPosition() >= buffer.getData() &&
              buffer.getReadPosition() <= buffer.getData() + buffer.getCapacity());
        if (!ok) return;
        w.processor.onSessionInvite(invite);
    }
}

// Each record: sender (8 bytes), a name length and its bytes, a session id
// size and 8 bytes, the attachment size the payload claims (4 bytes), the
// number of attachment bytes that follow (2 bytes) and those bytes.
void Raw(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto take = [&](void* out, size_t n) {
        if (size - at < n) return false;
        std::memcpy(out, data + at, n);
        at += n;
        return true;
    };
    for (int i = 0; i < kMaxRecords; ++i) {
        CEventDataCorventSessionInvite payload;
        SCorventSessionInvite& invite = payload.m_invite;
        u8 nameLength = 0;
        char name[256] = {};
        u16 given = 0;
        if (!take(&invite.m_uSenderId, 8) || !take(&nameLength, 1) || !take(name, nameLength)) return;
        invite.m_szSenderName.Assign(name, nameLength);
        if (!take(&invite.m_sessionId.m_uSize, 1) || !take(invite.m_sessionId.m_auBytes, 8) ||
            !take(&invite.m_uAttachmentSize, 4) || !take(&given, 2))
            return;
        given = u16(std::min<size_t>({given, SCorventSessionInvite::kAttachmentCapacity, size - at}));
        take(invite.m_auAttachment, given);
        EventManager::Instance().Post(CEventName(SessionInvitations::kInviteReceived), SEventArg::Payload(&payload));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    SWorld& w = World();
    w.invitations.Shutdown();
    w.invitations.Initialise(nullptr);
    w.shadow.held.clear();
    if (data[0] & 1)
        Raw(data + 1, size - 1);
    else
        Pushed(w, data + 1, size - 1);

    Check(w.invitations.GetReceivedCount() == w.shadow.held.size());
    Check(w.invitations.GetReceivedCount() <= SessionInvitations::kMaxReceived);
    for (const auto& kv : w.shadow.held) {
        const SExpected& e = kv.second;
        const SReceivedSessionInvite* got = w.invitations.GetReceivedInvite(CCorventUserID(e.sender));
        Check(got != nullptr);
        Check(got->m_sender.m_uId == e.sender);
        Check(got->m_senderName.Length() <= 63 && std::strcmp(got->m_senderName.c_str(), e.name) == 0);
        Check(got->m_sessionId.m_uSize == e.session.m_uSize);
        Check(std::memcmp(got->m_sessionId.m_auBytes, e.session.m_auBytes, SCorventSessionId::kSize) == 0);
        Check(got->m_attachmentSize == e.attachmentSize);
        Check(std::memcmp(got->m_attachment, e.attachment, e.attachmentSize) == 0);
        SReceivedSessionInvite copy;
        Check(w.invitations.CopyReceivedInvite(CCorventUserID(e.sender), copy));
        Check(copy.m_attachmentSize == e.attachmentSize);
    }
    return 0;
}
