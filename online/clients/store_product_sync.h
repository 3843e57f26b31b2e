#pragma once
// Hands the store identifiers of everything on sale (currency packs, season
// passes, and the voucher packs the player does not own yet) to the
// commerce feature, page by page, once the inventory has arrived and again
// at each synchronise request.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "platform/store/store.h"

class SqlRequest;
class SqlStatement;
struct SUserProfileEntry;

// What the synchroniser needs of the commerce feature
// ("CommerceRef_featureTypeInfo"): implemented by it, found through the
// registry.
class IFirstPartyProductRequests {
public:
    virtual ~IFirstPartyProductRequests() = default;
    // Asks the store about these products (at most 128) for the user.
    virtual void RequestFirstPartyProducts(const SFirstPartyProductType* products, u32 count, u32 userHandle,
                                           const SUserProfileEntry& profile) = 0;
};

class InventorySynchronise final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "InventorySynchroniseRef_featureTypeInfo"
    static const RegistryTypeInfo kCommerceKey;  // "CommerceRef_featureTypeInfo"
    static constexpr u32 kPageRows = 128;
    static const char* const kPageQuery;
    enum EState : u32 { kWaitingForInventory = 0, kArmed = 1, kPaging = 2 };

    InventorySynchronise();
    ~InventorySynchronise() override;
    static InventorySynchronise* Find();

    // Listens for EVENT_GAME_UNCONSTRAINED and EVENT_ALL_INVENTORY_PAGES_RECEIVED.
    void Initialise(IAllocPool* heap) override;
    void Update(f32 step) override;
    // Stops listening and cancels the page query under way.
    void Shutdown() override;

    // The next update starts a pass (or, while paging, the next page).
    void RequestSynchronise() { m_bSynchroniseRequested = true; }

    // The game's primary user (all ones: none); the game object's without
    // a query set.
    using PrimaryUserQuery = u32 (*)();
    static void SetPrimaryUserQuery(PrimaryUserQuery query);

    u32 GetState() const { return m_uState; }
    u32 GetPageIndex() const { return m_uPageIndex; }
    bool IsPassComplete() const { return m_bPassComplete; }
    bool IsSynchroniseRequested() const { return m_bSynchroniseRequested; }
    bool IsPageQueryPending() const;
    const CFixedArray<SFirstPartyProductType, kPageRows>& GetProducts() const { return m_aProducts; }

private:
    void RunPageQuery();
    void OnBind(SqlStatement* statement);
    u32 OnRow(SqlStatement* statement);
    void OnDone();
    void OnGameUnconstrained(u32 context, u32 kind, u32 reserved, uptr value);
    void OnInventoryPagesReceived(u32 context, u32 kind, u32 reserved, uptr value);

    CFixedArray<SFirstPartyProductType, kPageRows> m_aProducts;
    Pointer<SqlRequest> m_pPending;
    u32 m_uState = kWaitingForInventory;
    bool m_bPassComplete = false;
    bool m_bSynchroniseRequested = false;
    bool m_bInventoryPagesReceived = false;
    bool m_bSubscribed = false;
    u32 m_uPageIndex = 0;
};
