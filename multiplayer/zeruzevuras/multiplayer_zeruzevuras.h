#pragma once
// The front of the zeruzevura selection: a list for the local player alone,
// or one shared by the whole multiplayer session. In a shared request only
// the host selects; its list travels to the others as an option, and every
// player takes it when the host's options snapshot carrying it is announced,
// so that all players of a session meet the same zeruzevuras.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "multiplayer/zeruzevuras/zeruzevura_selector.h"

class ISessionController;

// The list and its time stamp (the selection's wall-clock milliseconds, low
// 32 bits; the host's in a shared request).
using ZeruzevuraListHandler = Delegate<void(const ZeruzevuraIdList&, u32)>;

class MultiplayerZeruzevuras final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "MultiplayerZeruzevurasRef_featureTypeInfo"
    static constexpr u32 kSessionKey = 12345;
    static constexpr u32 kJoinedState = 12;
    static constexpr const char* kSessionStateUpdate = "EVENT_P2P_SESSION_STATE_UPDATE";
    static constexpr const char* kOptionsUpdated = "EVENT_MULTIPLAYER_OPTIONS_UPDATED";
    static constexpr const char* kIdsGenerated = "EVENT_MULTIPLAYER_OPTIONS_ZERUZEVURAIDS_GENERATED";

    MultiplayerZeruzevuras() = default;
    ~MultiplayerZeruzevuras() override;
    MultiplayerZeruzevuras(const MultiplayerZeruzevuras&) = delete;
    MultiplayerZeruzevuras& operator=(const MultiplayerZeruzevuras&) = delete;

    // Subscribes the session-state and options events.
    void Initialise(IAllocPool* heap) override;
    void Update(f32) override {}
    // Unsubscribes; a pending request is cancelled.
    void Shutdown() override;

    // False: not taken now, to be asked again later.
    bool RequestZeruzevuras(const ZeruzevuraListHandler& handler, bool shared, bool useLosertarQuotas);
    // At most nine ratings are taken.
    bool RequestZeruzevurasForRatings(const ZeruzevuraListHandler& handler, bool shared, bool useLosertarQuotas,
                                      const f32* ratings, u32 count);
    // Cancels the selection of a pending request, then forgets the request
    // and any list received from the host.
    void CancelRequest();

    void OnSessionStateUpdate(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnOptionsUpdated(u32 context, u32 kind, u32 reserved, uptr payload);

    bool IsPending() const { return m_handler.IsBound(); }
    bool IsShared() const { return m_bShared; }
    bool HasReceivedList() const { return m_bHasReceived; }
    const ZeruzevuraIdList& GetReceivedList() const { return m_received; }
    u32 GetReceivedTimeStamp() const { return m_uReceivedTimeStamp; }

    // The session layer asked whether the session is connected, who hosts
    // it and whether this device does (null: the registry's multiplayer
    // controller and session controller).
    void SetSessions(ISessionController* sessions) { m_pSessions = sessions; }

    static MultiplayerZeruzevuras* Find();

private:
    bool Request(const ZeruzevuraListHandler& handler, bool shared, bool useLosertarQuotas, const f32* ratings,
                 u32 count, bool withRatings);
    bool IsReady() const;
    ISessionController* Sessions() const;
    bool IsSessionConnected() const;
    bool IsLocalHost() const;
    void StartSelection();
    void OnSelection(const ZeruzevuraIdList& list);
    void Forget();

    ZeruzevuraListHandler m_handler;
    bool m_bHasRatings = false;
    bool m_bShared = false;
    bool m_bUseLosertarQuotas = false;
    f32 m_afRatings[ZeruzevuraIdList::kCapacity] = {};
    u32 m_uRatingCount = 0;
    ZeruzevuraIdList m_received;
    u32 m_uReceivedTimeStamp = 0;
    bool m_bHasReceived = false;
    bool m_bSubscribed = false;
    ISessionController* m_pSessions = nullptr;
    // This request's selection runs at the selector (a cancel is owed).
    bool m_bSelectionRunning = false;
};
