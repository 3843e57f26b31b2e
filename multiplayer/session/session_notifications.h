#pragma once
// The payloads with which the session layer tells the rest of the game what
// happens to a session, the relay that turns a finished lobby search into
// "event matchmaking query", the session roster reporter's request queue and
// the per-connection greeting flags of the join handler.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "multiplayer/session/session_player.h"
#include "online/sdk/foundation/lk_security_id.h"

class CSessionMessageReader;
class lkConnection;

namespace SessionEvents {
constexpr const char* kMatchMakingQuery = "event matchmaking query";
constexpr const char* kStateUpdate = "EVENT_P2P_SESSION_STATE_UPDATE";
constexpr const char* kError = "EVENT_P2P_SESSION_ERROR";
constexpr const char* kEstablished = "EVENT_P2P_SESSION_ESTABLISHED";
constexpr const char* kPeerJoin = "EVENT_P2P_SESSION_PEER_JOIN";
constexpr const char* kPeerRejoin = "EVENT_P2P_SESSION_PEER_REJOIN";
constexpr const char* kPeerLeave = "EVENT_P2P_SESSION_PEER_LEAVE";
constexpr const char* kUserMessage = "EVENT_P2P_SESSION_USER_MESSAGE";
constexpr const char* kRoleChange = "EVENT_P2P_SESSION_ROLE_CHANGE";
// The post argument of the two events that use 5; the others use 4.
constexpr u32 kArgMatchMakingQuery = 5;
constexpr u32 kArgRoleChange = 5;
constexpr u32 kArgSession = 4;
}  // namespace SessionEvents

// The base of notification payloads elsewhere in the session layer. It is
// an object of the type registry so that it can be created by name.
class CNotificationBase : public IObject {
    ENGINE_TYPE(CNotificationBase)
};

class CEventDataMatchMakingQueryResult : public IObject {
    ENGINE_TYPE(CEventDataMatchMakingQueryResult)
public:
    enum EResult : u32 { kResults = 1, kFailed = 2, kCancelled = 3 };
    u32 GetResult() const { return m_result; }
    u32 GetTag() const { return m_tag; }
    bool HasResults() const { return m_results && m_results->Count() != 0; }
    const CMatchMakingResultList* GetResults() const { return m_results; }

    u32 m_result = 0;
    u32 m_tag = 0;
    const CMatchMakingResultList* m_results = nullptr;
};

class CEventDataSessionProperties : public IObject {
    ENGINE_TYPE(CEventDataSessionProperties)
public:
    u32 m_handlerId = 0;
    lkSecurityId m_sessionId;
    const CSessionMatchMakingInfo* m_info = nullptr;
};

// Abstract: created by name it yields nothing.
class CEventDataSessionModelUpdate : public IObject {
    ENGINE_TYPE(CEventDataSessionModelUpdate)
public:
    const void* GetModel() const { return m_model; }
    // The session join handler that raised the event.
    const void* m_model = nullptr;
};

class CEventDataSessionStateChange : public CEventDataSessionModelUpdate {
    ENGINE_TYPE(CEventDataSessionStateChange)
public:
    u32 m_oldState = 0;
    u32 m_newState = 0;
};

class CEventDataSessionError : public CEventDataSessionModelUpdate {
    ENGINE_TYPE(CEventDataSessionError)
public:
    u32 m_state = 0;
    // The session action; 0 for a peer that could not be greeted.
    u32 m_action = 0;
    CFixedString<256> m_text;
    // "Session FAILED during "<action text>" (<action>) action".
    void SetActionFailure(const char* actionText, u32 action);
    // "Failed to greet session peer: { <connection information> }".
    void SetGreetFailure(const lkConnection* connection);
};

class CEventDataSessionPeerAction : public CEventDataSessionModelUpdate {
    ENGINE_TYPE(CEventDataSessionPeerAction)
public:
    // The peer's record in the join handler's player list.
    const SSessionPlayer* m_player = nullptr;
};

// Lives only while the post runs: the reader is positioned in the arrived
// message, so queued listeners are refused it.
class CEventDataSessionUserMessage : public IObject {
    ENGINE_TYPE(CEventDataSessionUserMessage)
public:
    u32 GetMessageId() const { return m_messageId; }
    const SSessionPlayer* GetSender() const { return m_sender; }
    CSessionMessageReader* GetReader() const { return m_reader; }

    u32 m_messageId = 0;
    const SSessionPlayer* m_sender = nullptr;
    CSessionMessageReader* m_reader = nullptr;
};

class CEventDataSessionRoleChange : public CEventDataSessionModelUpdate {
    ENGINE_TYPE(CEventDataSessionRoleChange)
public:
    // 1 when this device hosts the session after the change.
    u32 m_isHost = 0;
};

class CFirstPartySessionIDGenerated : public IObject {
    ENGINE_TYPE(CFirstPartySessionIDGenerated)
public:
    CFixedString<512> m_id;
};

// The listener a search reports to: keeps the results and posts them.
class CMatchMakingQueryEventRelay : public IMatchMakingQueryListener {
public:
    ~CMatchMakingQueryEventRelay() override { m_results.Clear(); }
    void OnQueryResults(u32 tag, const IMatchMakingQueryResults* query) override;
    void OnQueryFailed(u32 tag, const u32* error) override;
    void OnQueryCancelled(u32 tag) override;
    const CMatchMakingResultList& GetResults() const { return m_results; }

private:
    void Post(u32 result, u32 tag, const CMatchMakingResultList* results);
    CMatchMakingResultList m_results;
};

// One request of the session roster reporter.
struct SSessionInfoEntry {
    enum EKind : u32 { kPlayerJoined = 0, kPlayerLeft = 1, kSessionUpdate = 2 };
    u32 m_kind = 0;
    u64 m_onlineId = 0;     // kinds 0 and 1
    u32 m_playerCount = 0;  // kind 2
    CSessionMatchMakingInfo m_info;
};

class CSessionInfoQueue {
public:
    static constexpr u32 kCapacity = 16;
    // False when 16 are held.
    bool Add(const SSessionInfoEntry& entry);
    // Moves the later entries down by n; the freed ones at the end are reset.
    void Erase(u32 index, u32 n);
    u32 Count() const { return m_entries.Count(); }
    const SSessionInfoEntry& operator[](u32 i) const { return m_entries[i]; }

private:
    CFixedArray<SSessionInfoEntry, kCapacity> m_entries;
};

// The greeting flags of the connections the join handler tracks, keyed by
// the hash of the connection's peer address; at most 12.
class CSessionNotifier {
public:
    static constexpr u32 kCapacity = 12;
    struct SFlags {
        bool m_replyReceived = false;
        bool m_replySent = false;
        u32 m_rejoin = 0;
    };
    static u32 KeyOf(const lkConnection& connection);
    // False when the key is held or 12 are tracked.
    bool Insert(u32 key, const SFlags& flags);
    // False when the connection is not tracked.
    bool Erase(const lkConnection& connection);
    SFlags* Find(u32 key);
    void Clear() { m_count = 0; }
    u32 Count() const { return m_count; }

private:
    struct SEntry {
        u32 key;
        SFlags flags;
    };
    SEntry m_entries[kCapacity] = {};
    u32 m_count = 0;
};
