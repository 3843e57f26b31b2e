#pragma once
// The channel modes' customisation loader: when a participant's (the local
// player's or a rival's) highway item becomes known, it has the item looked
// up and asks the HUD to show it. Up to three requests wait, and they are
// handled one at a time, in arrival order, once the inventory is ready.
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "game/session/event_callback.h"
#include "game/session/game_mode_base.h"

class CGameponentZeruzevuraData;
class CPlayer;

// What the highway-item query fills: the item of an asset id in the shop's
// Highway table. Shared with the query by its reference count.
class CHighwayItemRequest : public CRefCounted {
public:
    using Completion = Delegate<void(CHighwayItemRequest*)>;
    i32 m_iId = -1;
    CFixedString<128> m_szName;
    CFixedString<128> m_szText;
    CFixedString<260> m_szPath;
    bool m_bFound = false;
    Completion m_onDone;
    ContentHandle m_content;

    // The query's end: the completion, when set.
    void Complete() {
        if (m_onDone) m_onDone(this);
    }
};

// The game object's highway-item query: fills the request from the shop's
// Highway table and then calls its completion. The layer that owns the shop
// tables installs it.
class IHighwayItemQuery {
public:
    virtual ~IHighwayItemQuery() = default;
    virtual void Query(const Pointer<CHighwayItemRequest>& request, u32 assetId) = 0;
    static IHighwayItemQuery* Get();
    // Null removes it.
    static void Install(IHighwayItemQuery* query);
};

// One participant's wait for its highway item.
class CCustomisationParticipantRequest : public CRefCounted {
public:
    CCustomisationParticipantRequest(u32 assetId, u32 playerIndex, i32 listPosition);
    ~CCustomisationParticipantRequest() override;
    CCustomisationParticipantRequest(const CCustomisationParticipantRequest&) = delete;
    CCustomisationParticipantRequest& operator=(const CCustomisationParticipantRequest&) = delete;

    // The item request's completion: a found item goes to the HUD
    // (EVENT_HUD_CUSTOM_GUITAR_REQUESTED); either way the request is done.
    void OnItemRequestDone(CHighwayItemRequest* item);

    u32 m_uAssetId;
    u32 m_uPlayerIndex;
    i32 m_iListPosition;
    Pointer<CHighwayItemRequest> m_pItemRequest;
    bool m_bStarted = false;
    bool m_bDone = false;
};

class CGameponentQBTVCustomisationLoader : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentQBTVCustomisationLoader)
public:
    static constexpr u32 kMaxPending = 3;
    static constexpr const char* kAssetIdReady = "EVENT_CUSTOMISATION_PARTICIPANT_ASSETID_READY";
    static constexpr const char* kRivalsPlayerActivated = "EVENT_RIVALS_PLAYER_ACTIVATED";
    static constexpr const char* kParticipantRequested = "EVENT_CUSTOMISATION_PARTICIPANT_REQUESTED";
    static constexpr const char* kCustomGuitarRequested = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";
    // The payload's request kinds.
    enum EKind : u32 { kLoadAsset = 0, kParticipantRequests = 1 };

    CGameponentQBTVCustomisationLoader();
    // Releases the inventory callback; the pending requests go with it.
    ~CGameponentQBTVCustomisationLoader() override;

    // Its zeruzevura data goes into its input stream; the mode links it.
    u32 Initialise(IAllocPool* heap) override;
    // Starts or retires the first pending request; always 0.
    u32 Update(f32 frameTime) override;
    // The mode starts: listens for asset ids and rival activations.
    void OnActivate() override;
    // The mode stops: listens no more.
    void OnDeactivate() override;

    virtual void OnParticipantAssetIdReady(u32 context, u32 kind, u32 reserved, uptr payload);
    // Resolves the activated player; queues nothing (no asset id yet).
    virtual void OnRivalsPlayerActivated(u32 context, u32 kind, u32 reserved, uptr payload);

    // Queues a request for a player of the guitar role; false when nothing
    // was queued (another role, asset id -1, three waiting).
    bool AddParticipantRequest(const CPlayer& player, u32 assetId);

    u32 GetPendingCount() const { return m_uPendingCount; }
    const CCustomisationParticipantRequest* GetPending(u32 i) const {
        return i < m_uPendingCount ? m_aPending[i].Get() : nullptr;
    }
    bool IsListening() const { return m_bListening; }

private:
    void Listen(bool on);

    Pointer<CCustomisationParticipantRequest> m_aPending[kMaxPending];
    u32 m_uPendingCount = 0;

public:
    // Keeps the inventory cache told while the loader lives; no target.
    InventoryUpdatedCallback m_InventoryCallback;
    CGameponentZeruzevuraData* m_pAvatar = nullptr;  // owned; received, not read

private:
    bool m_bListening = false;
};
