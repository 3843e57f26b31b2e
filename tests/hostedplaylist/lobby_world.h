#pragma once
// The game's lobby in a registry of real multiplayer parts (the multiplayer
// world of the controller's tests) with the hosted play list stream wired
// and started and the lobby feature beside it; the other players are
// devices of the session world that the test plays by hand, sending and
// reading the stream's messages.
#include "multiplayer/channel_messages.h"
#include "multiplayer/hostedplaylist/hosted_playlist_lobby.h"
#include "multiplayer/hostedplaylist/lobby_channel.h"
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session/session_notifications.h"
#include "tests/mpcontrol/multiplayer_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lobbytestworld {

using namespace mpcontrol;

constexpr u64 kPeerA = 0x0000000C00000002ull;
constexpr u64 kPeerB = 0x0000000C00000003ull;

// Big-endian bytes as the session stream writes them.
struct BE {
    Bytes bytes;
    BE& u8v(u8 v) {
        bytes.push_back(v);
        return *this;
    }
    BE& u32v(u32 v) {
        for (int i = 3; i >= 0; --i) bytes.push_back(u8(v >> (8 * i)));
        return *this;
    }
    BE& u64v(u64 v) {
        for (int i = 7; i >= 0; --i) bytes.push_back(u8(v >> (8 * i)));
        return *this;
    }
    BE& text(const std::string& t) {
        u32v(u32(t.size()));
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
};

// Every lobby message that any device of the process received, with its
// body; the reader is put back for the handlers that follow.
class CLobbyWire {
public:
    struct SSeen {
        u64 sender = 0;
        u32 id = 0;
        Bytes body;
    };
    CLobbyWire() { EventManager::Instance().Subscribe(SessionEvents::kUserMessage, EventDelegate(this, &CLobbyWire::On)); }
    ~CLobbyWire() { EventManager::Instance().Unsubscribe(SessionEvents::kUserMessage, EventDelegate(this, &CLobbyWire::On)); }
    std::vector<SSeen> Of(u32 id, u64 sender) const {
        std::vector<SSeen> out;
        for (const SSeen& s : seen)
            if (s.id == id && s.sender == sender) out.push_back(s);
        return out;
    }
    std::vector<SSeen> seen;

private:
    void On(u32, u32 kind, u32, uptr value) {
        const auto* u = PayloadAs<CEventDataSessionUserMessage>(kind, value);
        if (!u || !u->GetReader() || !u->GetSender()) return;
        if (u->GetMessageId() < LobbyMessages::kHostUpdate || u->GetMessageId() > LobbyMessages::kHostBroadcast) return;
        CSessionMessageReader& reader = *u->GetReader();
        const u32 at = reader.GetBuffer()->getReadPosition();
        SSeen s;
        s.sender = u->GetSender()->m_userId.m_uId;
        s.id = u->GetMessageId();
        u8 byte = 0;
        while (reader.SerializeUInt8(byte)) s.body.push_back(byte);
        reader.GetBuffer()->setReadPosition(at);
        seen.push_back(s);
    }
};

// The lobby as each INCOMING_HOST_UPDATE announced it.
class CIncomingUpdates {
public:
    struct SSeen {
        u32 kind = 0;
        CLobbyPeerList peers;
        u32 songs = 0;
    };
    CIncomingUpdates() {
        EventManager::Instance().Subscribe(HostedPlaylistEvents::kIncomingHostUpdate,
                                           EventDelegate(this, &CIncomingUpdates::On));
    }
    ~CIncomingUpdates() {
        EventManager::Instance().Unsubscribe(HostedPlaylistEvents::kIncomingHostUpdate,
                                             EventDelegate(this, &CIncomingUpdates::On));
    }
    std::vector<SSeen> seen;

private:
    void On(u32, u32 kind, u32, uptr value) {
        const auto* u = PayloadAs<CEventData_HostedPlaylist_IncomingHostUpdate>(kind, value);
        if (!u) return;
        SSeen s;
        s.kind = kind;
        if (const auto* view = dynamic_cast<const CLobbyHostUpdate*>(u)) {
            if (view->m_pPeers) s.peers = *view->m_pPeers;
            if (view->m_pPlaylist) s.songs = view->m_pPlaylist->Count();
        }
        seen.push_back(s);
    }
};

// Counts the posts of a name without payload.
class CPostCount {
public:
    explicit CPostCount(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(m_name, EventDelegate(this, &CPostCount::On));
    }
    ~CPostCount() { EventManager::Instance().Unsubscribe(m_name, EventDelegate(this, &CPostCount::On)); }
    u32 count = 0;

private:
    void On(u32, u32, u32, uptr) { ++count; }
    const char* m_name;
};

// A play-list entry as a test writes it.
inline CHostedPlaylistEntry Song(i32 id, const char* name, std::vector<u64> vote1 = {}, std::vector<u64> vote2 = {}) {
    CHostedPlaylistEntry e;
    e.m_uEntryId = u32(id);
    e.m_szName.Assign(name);
    for (u64 u : vote1) e.m_firstUsers.PushBack(CCorventUserID(u));
    for (u64 u : vote2) e.m_secondUsers.PushBack(CCorventUserID(u));
    return e;
}

// The body of a message 300 or 302 as a table of bytes.
struct SPeerRow {
    u64 id;
    u8 ready;
};
inline Bytes HostUpdateBytes(u64 sender, const std::vector<SPeerRow>& peers, const CHostedPlaylist& playlist) {
    BE b;
    b.u64v(sender).u32v(0).u32v(u32(peers.size()));
    for (const SPeerRow& p : peers) b.u64v(p.id).u8v(p.ready);
    b.u32v(playlist.Count());
    for (u32 i = 0; i < playlist.Count(); ++i) {
        const CHostedPlaylistEntry& e = playlist[i];
        b.u32v(e.m_uEntryId).text(e.m_szName.c_str()).u32v(e.m_firstUsers.Count());
        for (u32 j = 0; j < e.m_firstUsers.Count(); ++j) b.u64v(e.m_firstUsers[j].m_uId);
        b.u32v(e.m_secondUsers.Count());
        for (u32 j = 0; j < e.m_secondUsers.Count(); ++j) b.u64v(e.m_secondUsers[j].m_uId);
    }
    return b.bytes;
}
// The body of a message 301: sender, header, ready, then {song, vote}.
inline Bytes PeerStateBytes(u64 sender, u32 ready, const std::vector<std::pair<i32, u32>>& votes) {
    BE b;
    b.u64v(sender).u32v(0).u32v(ready).u32v(u32(votes.size()));
    for (const auto& [song, vote] : votes) b.u32v(u32(song)).u32v(vote);
    return b.bytes;
}

// A channel message sent from a device of the session world by hand.
class CHandMessage final : public ISessionSerializable {
public:
    explicit CHandMessage(CChannelMessage& message) : m_message(message) {}
    bool Serialize(ISessionSerializer& s) override { return m_message.Serialize(s); }

private:
    CChannelMessage& m_message;
};

class LobbyWorld : public MultiplayerWorld {
protected:
    void SetUp() override {
        MultiplayerWorld::SetUp();
        if (HasFatalFailure()) return;
        dataController = Register<LobbyDataController>(LobbyDataController::kKey, false);
        collector = Register<LobbyCollector>(LobbyCollector::kKey, true);
        transmitter = Register<LobbyTransmitter>(LobbyTransmitter::kKey, false);
        receiver = Register<LobbyReceiver>(LobbyReceiver::kKey, false);
        lobby = Register<CHostedPlaylistLobby>(CHostedPlaylistLobby::kKey, false);
        ASSERT_EQ(MultiplayerDataChannels::Wire(), 1u) << "the lobby's stream alone is complete";
        dataController->Start();
        lobby->Initialise(nullptr);
    }
    void TearDown() override {
        if (lobby) lobby->Shutdown();
        MultiplayerWorld::TearDown();
    }
    // A frame of the world, then the lobby's.
    void LobbyStep() {
        Step();
        lobby->Update(1.0f / 60.0f);
        NoteTop();
    }
    template <class Done>
    bool LobbyUntil(Done done, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            LobbyStep();
        }
        return done();
    }
    void LobbySteps(int n) {
        for (int i = 0; i < n; ++i) LobbyStep();
    }
    u32 Top() const {
        const CHostedPlaylistPhase* top = lobby->GetTopPhase();
        return top ? top->GetState() : 0;
    }
    // Each state the lobby's top went through, once per stay.
    void NoteTop() {
        if (visited.empty() || visited.back() != Top()) visited.push_back(Top());
    }
    // Every player the game lists has its connection.
    bool GameConnected(u32 count) const {
        const SessionPlayerList& players = Game()->GetPeers();
        if (players.Count() != count) return false;
        for (const SSessionPlayer& p : players)
            if (!p.m_connection) return false;
        return true;
    }
    SSessionPlayer GamePlayerOn(CDevice& d) {
        SSessionPlayer p;
        EXPECT_TRUE(SessionPlayers::FindByUserId(d.handler().GetPeers(), p, CCorventUserID(kOnlineId)));
        return p;
    }
    bool SendFrom(CDevice& d, u32 id, CChannelMessage& message, const SSessionPlayer& to) {
        CHandMessage body(message);
        CSessionUserMessage envelope(id, &body);
        return d.controller->SendToPeer(&d.key, envelope, to, true);
    }

    CLobbyWire wire;
    CIncomingUpdates incoming;
    LobbyDataController* dataController = nullptr;
    LobbyCollector* collector = nullptr;
    LobbyTransmitter* transmitter = nullptr;
    LobbyReceiver* receiver = nullptr;
    CHostedPlaylistLobby* lobby = nullptr;
    std::vector<u32> visited;
};

}  // namespace lobbytestworld
