/*
 * Pages through the product ids on sale with one SQL query, 128 rows at a time, and gives each
 * successful page to the commerce feature if the primary user has a profile. The two events and
 * RequestSynchronise only set flags; Update reads them and moves from waiting to armed to paging.
 * RunPageQuery submits a page, and the request's callbacks bind it, collect its rows and finish
 * it. OnDone then asks for the next page through the same request flag or marks the pass complete.
 * While m_pPending is set, Update starts no further page.
 */
#include "online/clients/store_product_sync.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/user/user_profile_registry.h"
#include "game/game.h"
#include "game/rules/inventory.h"
#include "storage/sql/sql_statement.h"

#include <atomic>

const RegistryTypeInfo InventorySynchronise::kKey{"InventorySynchroniseRef_featureTypeInfo"};
const RegistryTypeInfo InventorySynchronise::kCommerceKey{"CommerceRef_featureTypeInfo"};

// UNION drops duplicate rows, and LIMIT applies to the combined result, not to the last SELECT
// alone. The join filters only the voucher packs: one without an Inventory row gets a null ItemId
// and stays. OnBind relies on the parameter names, OnRow on the column order.
const char* const InventorySynchronise::kPageQuery =
    "SELECT VantaCashPack.IosProductId, VantaCashPack.IosFirstPartySkuId FROM VantaCashPack "
    "UNION SELECT SeasonPass.IosProductId, SeasonPass.IosFirstPartySkuId FROM SeasonPass "
    "UNION SELECT VoucherPack.IosProductId, VoucherPack.IosFirstPartySkuId FROM VoucherPack "
    "LEFT JOIN Inventory ON VoucherPack.ShopItemId = Inventory.ItemId WHERE Inventory.ItemId IS NULL "
    "LIMIT @offset,@rows;";

namespace {
constexpr const char* kUnconstrained = "EVENT_GAME_UNCONSTRAINED";
constexpr const char* kPagesReceived = "EVENT_ALL_INVENTORY_PAGES_RECEIVED";
constexpr u32 kNoUser = 0xFFFFFFFFu;

u32 GamePrimaryUser() {
    const CGame* game = CGame::GetInstance();
    return game ? game->GetPrimaryUserHandle() : kNoUser;
}
std::atomic<InventorySynchronise::PrimaryUserQuery> g_primaryUser{nullptr};
}  // namespace

void InventorySynchronise::SetPrimaryUserQuery(PrimaryUserQuery query) { g_primaryUser.store(query); }

InventorySynchronise::InventorySynchronise() = default;

InventorySynchronise::~InventorySynchronise() { Shutdown(); }

InventorySynchronise* InventorySynchronise::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<InventorySynchronise*>(r->GetFeature(kKey)) : nullptr;
}

void InventorySynchronise::Initialise(IAllocPool*) {
    if (m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    events.Subscribe(kUnconstrained, EventDelegate(this, &InventorySynchronise::OnGameUnconstrained));
    events.Subscribe(kPagesReceived, EventDelegate(this, &InventorySynchronise::OnInventoryPagesReceived));
    m_bSubscribed = true;
}

// The destructor calls this too; on a second call the cleared flag and the empty m_pPending leave
// nothing to do. The delegates name the same object and methods as in Initialise, so that the
// subscriptions can be matched.
void InventorySynchronise::Shutdown() {
    if (m_bSubscribed) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(kUnconstrained, EventDelegate(this, &InventorySynchronise::OnGameUnconstrained));
        events.Unsubscribe(kPagesReceived, EventDelegate(this, &InventorySynchronise::OnInventoryPagesReceived));
        m_bSubscribed = false;
    }
    if (m_pPending) {
        // A cancelled request calls none of its callbacks any more.
        if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequest(m_pPending);
        m_pPending.Reset();
    }
}

bool InventorySynchronise::IsPageQueryPending() const { return m_pPending.Get() != nullptr; }

void InventorySynchronise::OnGameUnconstrained(u32, u32, u32, uptr) { m_bSynchroniseRequested = true; }
void InventorySynchronise::OnInventoryPagesReceived(u32, u32, u32, uptr) { m_bInventoryPagesReceived = true; }

void InventorySynchronise::Update(f32) {
    switch (m_uState) {
        case kWaitingForInventory:
            // Both conditions must hold, but the event may come first, as its flag stays set. A
            // synchronise request made meanwhile is kept as well and starts the pass once armed.
            if (InventoryCache::IsInventoryReady() && m_bInventoryPagesReceived) {
                m_uState = kArmed;
                m_bPassComplete = false;
            }
            break;
        case kArmed:
            if (m_bSynchroniseRequested) {
                m_uPageIndex = 0;
                m_uState = kPaging;
                // Cleared before the query is submitted, since OnDone raises the same flag to ask
                // for the next page.
                m_bSynchroniseRequested = false;
                RunPageQuery();
            }
            break;
        case kPaging:
            // The end of the pass is checked before the request flag, so a request made during the
            // last page is not taken for a further page: it stays set and starts a new pass at
            // page 0 on the following update.
            if (m_bPassComplete) {
                m_uState = kArmed;
                m_bPassComplete = false;
            } else if (m_bSynchroniseRequested && !m_pPending) {
                ++m_uPageIndex;
                m_bSynchroniseRequested = false;
                RunPageQuery();
            }
            break;
        default: break;
    }
}

void InventorySynchronise::RunPageQuery() {
    m_aProducts.Clear();
    IInventory* inventory = InventoryCache::GetInventory();
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kPageQuery);
    request->SetCallbacks(SqlRequest::Bind(this, &InventorySynchronise::OnBind),
                          SqlRequest::Row(this, &InventorySynchronise::OnRow),
                          SqlRequest::Done(this, &InventorySynchronise::OnDone));
    m_pPending = Pointer<SqlRequest>();
    if (inventory) inventory->SubmitRequest(m_pPending, request);
    if (!m_pPending) {
        // Nothing would ever complete the page: the pass ends here and the
        // next request starts a new one.
        Log::Print(1, "Inventory", "The product page query could not be queued\n");
        m_bPassComplete = true;
    }
}

void InventorySynchronise::OnBind(SqlStatement* statement) {
    // Page 0 starts at offset 0, page 1 at 128, page 2 at 256.
    statement->BindInt(statement->GetParameterIndex("@offset"), i32(m_uPageIndex * kPageRows));
    statement->BindInt(statement->GetParameterIndex("@rows"), i32(kPageRows));
}

// Skips rows with a null product id. The answer is 1 while there is room and 0 from the row that
// fills the list; the check before the push drops a row that comes after that.
u32 InventorySynchronise::OnRow(SqlStatement* statement) {
    if (const char* id = statement->GetText(0)) {
        Log::Print(2, "Inventory", "Product Id: %s", id);
        const u32 sku = u32(statement->GetInt(1));
        if (!m_aProducts.IsFull()) {
            SFirstPartyProductType product;
            product.m_szProductId.Assign(id);
            product.m_uFirstPartySkuId = sku;
            m_aProducts.PushBack(product);
        }
    }
    return m_aProducts.IsFull() ? 0u : 1u;
}

// The result is read before the request is let go, because it is held there. Clearing m_pPending
// is also what lets Update run the next page.
void InventorySynchronise::OnDone() {
    const int result = m_pPending ? m_pPending->GetResult() : 0;
    m_pPending.Reset();
    if (result != 0) {
        // A failed page would be handed over as if the shop had nothing
        // more on sale.
        Log::Print(1, "Inventory", "The product page query failed (%d); the pass ends\n", result);
        m_bPassComplete = true;
        return;
    }
    PrimaryUserQuery query = g_primaryUser.load();
    const u32 user = query ? query() : GamePrimaryUser();
    const SUserProfileEntry* profile = user != kNoUser ? UserProfileRegistry::Get().FindById(user) : nullptr;
    if (profile) {
        ServiceRegistry* registry = ServiceRegistry::Instance();
        auto* commerce =
            registry ? dynamic_cast<IFirstPartyProductRequests*>(registry->GetFeature(kCommerceKey)) : nullptr;
        if (commerce) commerce->RequestFirstPartyProducts(m_aProducts.Data(), m_aProducts.Count(), user, *profile);
    }
    // A full page means there may be more. With 300 products the pages hold 128, 128 and 44, and
    // the third ends the pass; with exactly 256, a third, empty page is needed to find the end.
    if (m_aProducts.Count() == kPageRows)
        m_bSynchroniseRequested = true;
    else
        m_bPassComplete = true;
}
