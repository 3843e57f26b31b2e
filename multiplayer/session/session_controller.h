#pragma once
// The service through which the game reaches its peer-to-peer sessions: it
// owns the session platform and one join handler per key the callers pick,
// steps every handler once a frame and answers questions about a session
// by its key. A key without a handler answers 0, false or null. Handlers
// are made on demand and live until the service shuts down; one that has
// left its session is ready to start again.
//
// Game-loop thread only.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "multiplayer/session/session_join_handler.h"

#include <map>
#include <memory>

// The operations of the session controller, in the order callers rely on.
class ISessionController {
public:
    virtual ~ISessionController() = default;
    // Handed to the handlers made afterwards.
    virtual void SetOwnerDelegate(const SessionOwnerDelegate& owner) = 0;
    // A handler exists and 0 < open + reserved < 13.
    virtual bool IsValidSlotRequest(const u32* key, u32 openCapacity, u32 reservedCapacity) = 0;
    // Refused when the key has a handler, no owner delegate is set or the
    // SDK has no memory to make the handler's session of.
    virtual bool CreateSession(const u32* key) = 0;
    virtual bool EnsureSession(const u32* key) = 0;
    virtual bool StartSession(const u32* key, const CFixedString<32>& matchmakingName,
                              const CSessionMatchMakingInfo& info, const CFixedString<64>& sessionName,
                              const SSessionSlotRequest& slots, i32 localUser) = 0;
    virtual bool LeaveSession(const u32* key) = 0;
    virtual void LeaveAllSessions() = 0;
    virtual bool SetSortValues(const u32* key, const f32 (&values)[4]) = 0;
    virtual bool HasSession(const u32* key) = 0;
    // The SDK session is in state 5.
    virtual bool IsEstablished(const u32* key) = 0;
    virtual bool IsHost(const u32* key) = 0;
    // The handler is in state 1.
    virtual bool IsReady(const u32* key) = 0;
    // 1 idle, 2 joining, 3 established, 4 unreachable, 5 left; 0 otherwise.
    virtual u32 GetSessionStatus(const u32* key) = 0;
    virtual bool CopySessionProperties(const u32* key, CSessionMatchMakingInfo& out) = 0;
    virtual const CSessionMatchMakingInfo* GetSessionProperties(const u32* key) = 0;
    virtual const SSessionClockSamples* GetClockSamples(const u32* key) = 0;
    virtual bool GetPublishedSessionId(const u32* key, u64& out) = 0;
    virtual const char* GetSessionName(const u32* key) = 0;
    virtual CSessionJoinHandler* GetHandler(const u32* key) = 0;
    // The local player's record.
    virtual bool FindPeer(const u32* key, SSessionPlayer& out) = 0;
    virtual bool CopyPeers(const u32* key, SessionPlayerList& out) = 0;
    virtual const SessionPlayerList* GetPeers(const u32* key) = 0;
    // The player on the SDK session's primary connection.
    virtual bool GetHostPeer(const u32* key, SSessionPlayer& out) = 0;
    virtual bool SendToPeer(const u32* key, CSessionUserMessage& envelope, const SSessionPlayer& player,
                            bool reliable) = 0;
    virtual u32 SendToPeers(const u32* key, CSessionUserMessage& envelope, const SessionPlayerList& players,
                            bool reliable) = 0;
    virtual u32 SendToAllPeers(const u32* key, CSessionUserMessage& envelope, const CCorventUserID* leaveOut,
                               bool reliable) = 0;
};

class CSessionController final : public IRegistered, public IUpdatable, public ISessionController {
public:
    static const RegistryTypeInfo kKey;

    // The device the handlers' sessions run on (the process's own by default).
    explicit CSessionController(const SSessionDevice& device = SSessionDevice());
    ~CSessionController() override;
    CSessionController(const CSessionController&) = delete;
    CSessionController& operator=(const CSessionController&) = delete;

    // Makes the handler map; the platform is made with the first handler.
    void Initialise(IAllocPool* heap) override;
    // Every handler's Update, in key order.
    void Update(f32 dt) override;
    // Every handler shut down and destroyed, then the map and the platform.
    void Shutdown() override;

    void SetOwnerDelegate(const SessionOwnerDelegate& owner) override { m_owner = owner; }
    const SessionOwnerDelegate& GetOwnerDelegate() const { return m_owner; }
    bool IsValidSlotRequest(const u32* key, u32 openCapacity, u32 reservedCapacity) override;
    bool CreateSession(const u32* key) override;
    bool EnsureSession(const u32* key) override;
    bool StartSession(const u32* key, const CFixedString<32>& matchmakingName, const CSessionMatchMakingInfo& info,
                      const CFixedString<64>& sessionName, const SSessionSlotRequest& slots,
                      i32 localUser) override;
    bool LeaveSession(const u32* key) override;
    void LeaveAllSessions() override;
    bool SetSortValues(const u32* key, const f32 (&values)[4]) override;
    bool HasSession(const u32* key) override { return Find(key) != nullptr; }
    bool IsEstablished(const u32* key) override;
    bool IsHost(const u32* key) override;
    bool IsReady(const u32* key) override;
    u32 GetSessionStatus(const u32* key) override;
    bool CopySessionProperties(const u32* key, CSessionMatchMakingInfo& out) override;
    const CSessionMatchMakingInfo* GetSessionProperties(const u32* key) override;
    const SSessionClockSamples* GetClockSamples(const u32* key) override;
    bool GetPublishedSessionId(const u32* key, u64& out) override;
    const char* GetSessionName(const u32* key) override;
    CSessionJoinHandler* GetHandler(const u32* key) override { return Find(key); }
    bool FindPeer(const u32* key, SSessionPlayer& out) override;
    bool CopyPeers(const u32* key, SessionPlayerList& out) override;
    const SessionPlayerList* GetPeers(const u32* key) override;
    bool GetHostPeer(const u32* key, SSessionPlayer& out) override;
    bool SendToPeer(const u32* key, CSessionUserMessage& envelope, const SSessionPlayer& player,
                    bool reliable) override;
    u32 SendToPeers(const u32* key, CSessionUserMessage& envelope, const SessionPlayerList& players,
                    bool reliable) override;
    u32 SendToAllPeers(const u32* key, CSessionUserMessage& envelope, const CCorventUserID* leaveOut,
                       bool reliable) override;

    bool IsInitialised() const { return m_pHandlers != nullptr; }
    CSessionPlatform_Corvent* GetPlatform() const { return m_pPlatform.get(); }
    u32 GetHandlerCount() const { return m_pHandlers ? u32(m_pHandlers->size()) : 0; }

private:
    using HandlerMap = std::map<u32, CSessionJoinHandler*>;
    CSessionJoinHandler* Find(const u32* key) const;
    void DestroyHandlers();

    IAllocPool* m_pHeap = nullptr;
    SSessionDevice m_device;
    std::unique_ptr<CSessionPlatform_Corvent> m_pPlatform;
    std::unique_ptr<HandlerMap> m_pHandlers;
    SessionOwnerDelegate m_owner;
};
