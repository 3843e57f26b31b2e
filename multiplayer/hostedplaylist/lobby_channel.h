#pragma once
// The "mp.hostedplaylist" stream: the collector keeps this device's view
// of the lobby and turns the lobby's events and the messages of the other
// devices into reports; its data controller hands each report to the
// transmitter (which sends the host's lobby, message 300 or 302, or a
// peer's state, message 301) and then to the receiver (which mirrors the
// lobby and announces it).
//
// The host holds the lobby that counts: its peers with their ready flags
// and its play list with the votes. Game-loop thread only.
#include "core/base/types.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/hostedplaylist/hosted_playlist_records.h"
#include "multiplayer/multiplayer_controller.h"

class CSessionMessageHandlers;
class CSessionMessageReader;
struct SSessionPlayer;

// What the collector reports.
enum ELobbyChannelCode : u32 {
    LOBBY_CODE_DATA_TO_SEND = 1,
    LOBBY_CODE_CLEARED = 3,
    LOBBY_CODE_PLAYER_JOINED = 5,
    LOBBY_CODE_PLAYER_LEFT = 6,
    LOBBY_CODE_LOBBY_DATA_TO_SEND = 7,
    LOBBY_CODE_DATA_RECEIVED = 8,
    LOBBY_CODE_LOBBY_HOST_UPDATED = 9,
};

namespace LobbyMessages {
// Session message ids of the stream. 302 carries what 300 does; no device
// reads it.
constexpr u32 kHostUpdate = 300;
constexpr u32 kPeerState = 301;
constexpr u32 kHostBroadcast = 302;
}  // namespace LobbyMessages

struct SLobbyReport {
    u32 m_uCode = 0;
    u32 m_uSessionKey = 0;
};

class ILobbyChannelListener {
public:
    virtual ~ILobbyChannelListener() = default;
    virtual void OnData(CDataCollector* collector, const SLobbyReport& report, const IObject* payload) = 0;
};

// The stream's data controller: a report goes to every attached end point,
// in the order they were attached.
class LobbyDataController final : public CDataController {
public:
    LobbyDataController() : CDataController("LobbyDataController") {}
    static const RegistryTypeInfo kKey;
    void Report(CDataCollector* collector, u32 code, const IObject* payload);
};

class LobbyCollector final : public CLobbyCollector, public CDataCollector {
public:
    static const RegistryTypeInfo kKey;
    static constexpr const char* kSessionStateUpdate = "EVENT_P2P_SESSION_STATE_UPDATE";
    // The session state in which the player is in the session.
    static constexpr u32 kInSessionState = 12;

    LobbyCollector();
    ~LobbyCollector() override;
    LobbyCollector(const LobbyCollector&) = delete;
    LobbyCollector& operator=(const LobbyCollector&) = delete;

    // Registers the handlers of messages 300 and 301 in the table; false
    // when either is taken. Unregister removes both.
    bool Register(CSessionMessageHandlers& table);
    void Unregister(CSessionMessageHandlers& table);
    // Empties both lists, then reports that it was cleared.
    void Reset() override;

    // The handlers of the two messages: true when the message was taken.
    bool OnHostUpdate(const SSessionPlayer& sender, const CHostUpdateMessage* message);
    bool OnPeerState(const SSessionPlayer& sender, const CIdListMessage* message);

    const CLobbyPeerList& GetPeers() const { return m_peers; }
    const CHostedPlaylist& GetPlaylist() const { return m_playlist; }
    bool IsActive() const { return CDataCollector::GetState() == CDataChannelPart::kActive; }

private:
    void Raise(u32 code, const IObject* payload);
    void Subscribe(bool on);
    void OnSessionState(u32, u32 kind, u32, uptr value);
    void OnPlayerJoin(u32, u32 kind, u32, uptr value);
    void OnPlayerLeave(u32, u32 kind, u32, uptr value);
    void OnHostPlaylist(u32, u32 kind, u32, uptr value);
    void OnHostPlaylistSend(u32, u32 kind, u32, uptr value);
    void OnPeerReadiness(u32, u32 kind, u32, uptr value);
    void OnPeerSongVote(u32, u32 kind, u32, uptr value);
    void ReadHostUpdate(const SSessionPlayer& sender, u32, CSessionMessageReader& reader);
    void ReadPeerState(const SSessionPlayer& sender, u32, CSessionMessageReader& reader);

    CLobbyPeerList m_peers;
    CHostedPlaylist m_playlist;
    bool m_bSubscribed = false;
};

class LobbyTransmitter final : public CDataTransmitter, public ILobbyChannelListener {
public:
    LobbyTransmitter() : CDataTransmitter("LobbyTransmitter") {}
    static const RegistryTypeInfo kKey;
    void OnData(CDataCollector* collector, const SLobbyReport& report, const IObject* payload) override;
    // What this device last told the host.
    const SLobbyPeerState& GetPeerState() const { return m_ownState; }

private:
    void SendPeerState(const LobbyCollector& collector, const IObject* payload);
    SLobbyPeerState m_ownState;
};

class LobbyReceiver final : public CDataReceiver, public ILobbyChannelListener {
public:
    LobbyReceiver() : CDataReceiver("LobbyReceiver") {}
    static const RegistryTypeInfo kKey;
    void OnData(CDataCollector* collector, const SLobbyReport& report, const IObject* payload) override;
    const CLobbyPeerList& GetPeers() const { return m_peers; }
    const CHostedPlaylist& GetPlaylist() const { return m_playlist; }

private:
    CLobbyPeerList m_peers;
    CHostedPlaylist m_playlist;
};

// The names the stream's parts go by in the rest of the game.
using CLobbyTransmitter = LobbyTransmitter;
using CLobbyReceiver = LobbyReceiver;

namespace LobbyChannel {
// When the stream is wired and taken down: the collector's message handlers
// go into the multiplayer controller's dispatcher for the multiplayer
// session, and out again. False when there is no collector, controller or
// table, or a handler's type is taken.
bool AttachToSession();
void DetachFromSession();
// The message body of a host update from this device's lists.
void BuildHostUpdate(CHostUpdateMessage& out, const CCorventUserID& sender, const CLobbyPeerList& peers,
                     const CHostedPlaylist& playlist);
}  // namespace LobbyChannel
