#pragma once
// The multiplayer world with the rivals data channel wired and started, a
// hosted session and helpers to read and write the rivals messages byte by
// byte as they travel between this game and the session world's devices.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "multiplayer/rivals/rivals_channel.h"
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session/session_notifications.h"
#include "tests/mpcontrol/multiplayer_world.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace rivalstest {

using namespace mpcontrol;

// Values as the session messages carry them, most significant byte first.
struct BE {
    Bytes bytes;
    BE& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    BE& u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(v >> s));
        return *this;
    }
    BE& i32(int32_t v) { return u32(uint32_t(v)); }
    BE& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
    BE& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
};

// A message body written as the given bytes.
struct SRawBody final : ISessionSerializable {
    explicit SRawBody(Bytes b) : bytes(std::move(b)) {}
    bool Serialize(ISessionSerializer& s) override { return s.SerializeBytes(bytes.data(), u32(bytes.size())); }
    Bytes bytes;
};

// Every game message a session world device received from this game's
// player, with the bytes of its payload. Runs after the multiplayer
// controller, which reads what peers send this game first.
class CWireTap {
public:
    struct SMessage {
        u32 id = 0;
        Bytes payload;
    };
    explicit CWireTap(u64 from) : m_uFrom(from) {
        EventManager::Instance().Subscribe(SessionEvents::kUserMessage, EventDelegate(this, &CWireTap::On));
    }
    ~CWireTap() { EventManager::Instance().Unsubscribe(SessionEvents::kUserMessage, EventDelegate(this, &CWireTap::On)); }
    std::vector<SMessage> Of(u32 id) const {
        std::vector<SMessage> out;
        for (const SMessage& m : seen)
            if (m.id == id) out.push_back(m);
        return out;
    }
    std::vector<SMessage> seen;

private:
    void On(u32, u32, u32, uptr value) {
        const auto* u = ObjectAs<CEventDataSessionUserMessage>(reinterpret_cast<const IObject*>(value));
        if (!u || !u->GetSender() || u->GetSender()->m_userId.m_uId != m_uFrom || !u->GetReader()) return;
        lkBitBuffer* bits = u->GetReader()->GetBuffer().get();
        if (!bits) return;
        SMessage m;
        m.id = u->GetMessageId();
        const u32 position = bits->getReadPosition();
        uint8_t byte = 0;
        while (bits->getReadPosition() + 8 <= bits->getBitSize() && bits->readBits(&byte, 8)) m.payload.push_back(byte);
        bits->setReadPosition(position);
        seen.push_back(m);
    }
    u64 m_uFrom;
};

// The rivals events this game posts, with what they named.
struct SRivalsSeen {
    std::string event;
    u64 player = 0;
    SRemotePlayerUpdate update;
    u32 kind = 0;
};
class CRivalsHeard : public CEventsHeard<SRivalsSeen> {
public:
    using SSeen = SRivalsSeen;
    CRivalsHeard()
        : CEventsHeard({RivalsChannelEvents::kGreetTransmitted, RivalsChannelEvents::kGreetReceived,
                        RivalsChannelEvents::kIncomingUpdate},
                       [](SSeen& s, u32 kind, uptr value) {
                           s.kind = kind;
                           if (const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value))
                               s.player = p->GetPlayerID();
                           if (const auto* u = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, value)) {
                               s.player = u->m_tUserID.Get();
                               s.update = u->m_tUpdate;
                           }
                       }) {}
};

class RivalsWorld : public MultiplayerWorld {
protected:
    void SetUp() override {
        MultiplayerWorld::SetUp();
        if (HasFatalFailure()) return;
        dataController = Register<RivalsDataController>(RivalsDataController::kKey, false);
        relay = Register<RivalsRelay>(RivalsRelay::kKey, true);
        transmitter = Register<RivalsTransmitter>(RivalsTransmitter::kKey, false);
        receiver = Register<RivalsReceiver>(RivalsReceiver::kKey, false);
        relay->Initialise(nullptr);
        transmitter->SetTickSource(&watch);
        ASSERT_EQ(MultiplayerDataChannels::Wire(), 1u) << "the rivals stream alone";
        // The tap and the session world's recorder listen after the
        // controller, so the controller reads what peers send this game.
        tap = std::make_unique<CWireTap>(kOnlineId);
        events.~CSessionEvents();
        new (&events) CSessionEvents();
    }
    void TearDown() override {
        tap.reset();
        if (relay) relay->Shutdown();
        MultiplayerWorld::TearDown();
    }

    // This game hosts; the other device joins and both list each other.
    CDevice& HostedWith(const char* name, u64 id) {
        controller->Activate();
        EXPECT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        EXPECT_TRUE(StepUntil([&] { return Game() && Game()->GetState() == ESESSIONSTATE_TICKING; }));
        EXPECT_TRUE(StepUntil([&] { return Listed(1); }));
        CDevice& other = Add(name, id);
        EXPECT_TRUE(other.Start(Game()->GetSessionInfo(), 4, 0));
        EXPECT_TRUE(StepUntil([&] { return other.handler().GetState() == ESESSIONSTATE_TICKING && Listed(2); }));
        return other;
    }
    bool Listed(u32 count) const {
        const SessionPlayerList& players = Game()->GetPeers();
        if (players.Count() != count) return false;
        for (const SSessionPlayer& p : players)
            if (!p.m_connection) return false;
        return true;
    }
    // The other device sends this game a rivals message of these bytes.
    bool SendFrom(CDevice& other, u32 id, const Bytes& body, bool reliable = true) {
        SSessionPlayer game;
        if (!SessionPlayers::FindByUserId(other.handler().GetPeers(), game, CCorventUserID(kOnlineId))) return false;
        SRawBody raw(body);
        CSessionUserMessage message(id, &raw);
        return other.controller->SendToPeer(&other.key, message, game, reliable);
    }
    void Post(const char* event, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(event), payload ? SEventArg::Payload(payload) : EventArgNone);
    }
    void Match(u64 opponent) {
        CMultiplayerEventDataPlayer e;
        ASSERT_TRUE(controller->FindPlayerByUserId(e.m_tPlayer, CCorventUserID(opponent), kKey));
        Post(RivalsChannelEvents::kMatch, &e);
    }
    void Outgoing(const SRemotePlayerUpdate& update) {
        CEventDataRemotePlayerUpdateData e;
        e.m_tUserID = UserID(kOnlineId);
        e.m_tUpdate = update;
        Post(RivalsChannelEvents::kOutgoingUpdate, &e);
    }

    CManualTicks watch;
    RivalsDataController* dataController = nullptr;
    RivalsRelay* relay = nullptr;
    RivalsTransmitter* transmitter = nullptr;
    RivalsReceiver* receiver = nullptr;
    std::unique_ptr<CWireTap> tap;
};

// A greet's bytes: sender, header word 0, greet time.
inline Bytes GreetBytes(u64 sender, u64 greetTime) { return BE().u64(sender).u32(0).u64(greetTime).bytes; }

// An update's bytes: the list always six values, flags widened.
inline Bytes UpdateBytes(u64 sender, u64 greetTime, f32 elapsed, const SRemotePlayerUpdate& u) {
    BE b;
    b.u64(sender).u32(0).u64(greetTime).f32(elapsed);
    b.i32(u.m_iA).u32(u.m_uB).i32(u.m_iC).i32(u.m_iD).i32(u.m_iE).f32(u.m_fF);
    b.u32(u.m_uG).u32(u.m_uH).u32(u.m_uI).u32(u.m_uJ);
    for (u32 i = 0; i < SRemotePlayerUpdate::kMaxListed; ++i) b.u32(i < u.m_uListedCount ? u.m_auListed[i] : 0);
    b.i32(u.m_uFlag1).i32(u.m_uFlag2);
    return b.bytes;
}

}  // namespace rivalstest
