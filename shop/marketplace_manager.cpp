/*
 * Runs the marketplace manager from creation to teardown. The constructor builds the queue and the
 * inventory, but the bank balance, the event listeners and the first refresh wait for Initialise,
 * which Update calls once all gates are open. Errors and queue clears only set m_iState, and a
 * later Update with open gates performs the Reset. Answers come back through the owner methods the
 * queue calls, which change the balance or the inventory and post the balance event where needed.
 * The process-wide pointer is guarded by g_lock.
 */
#include "shop/marketplace_manager.h"

#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "core/xml/xml_value.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "online/clients/service_kill_switch.h"
#include "online/clients/store_product_sync.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "shop/commerce/commerce.h"
#include "shop/inventory/inventory.h"
#include "shop/inventory/inventory_store.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace/errors.h"

#include <mutex>

namespace {
constexpr const char* kInventoryCreated = "EVENT_QBTV_INVENTORY_CREATED";
constexpr const char* kInventoryDestroyed = "EVENT_QBTV_INVENTORY_DESTROYED";
constexpr const char* kInventoryUpdated = "EVENT_QBTV_INVENTORY_UPDATED";
constexpr const char* kBankCreated = "EVENT_PLAYER_BANK_BALANCE_CREATED";
constexpr const char* kBankUpdated = "EVENT_PLAYER_BANK_BALANCE_UPDATED";
constexpr const char* kRefreshBalance = "EVENT_MARKETPLACE_REFRESH_BALANCE_REQUEST";
constexpr const char* kOnlineError = "ERROR_ONLINE";
constexpr const char* kCoinsUpdate = "EVENT_REWARD_NOTIFICATION_COINS_UPDATE";
constexpr const char* kSynchronised = "MARKETPLACE_SYNCHRONISE_OCCURED";
// The kill switch's "FirstPartyCurrencyTransactions".
constexpr u32 kFirstPartyCurrencyService = 6;

// Guards the pointer g_pManager, not the object behind it: what Get returns is usable only until
// Destroy.
std::mutex g_lock;
CQbtvMarketplace* g_pManager = nullptr;
CQbtvMarketplace::GateQuery g_gateQuery = nullptr;

// The users' array is the caller's, kept from frame to frame: asked every
// frame, a fresh one would allocate every frame.
CQbtvMarketplace::SGates GameGates(PodArray<u32>& users) {
    CQbtvMarketplace::SGates g;
    // A missing processor or game counts as a closed gate, so the manager simply waits during
    // boot.
    CorventProcessor* processor = CorventProcessor::Find();
    g.online = processor && processor->IsOnline();
    // Last frame's users must not count, or the user gate would stay open after the last one has
    // left.
    users.Clear();
    UserProfileRegistry::Get().GetActiveUsers(users);
    g.user = users.Count() > 0;
    g.cloudConfig = CloudConfig::Main().IsLoaded();
    CGame* game = CGame::GetInstance();
    g.saveData = game && game->IsSaveGameLoaded();
    return g;
}

void Post(const char* name, IObject* payload = nullptr) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName(name), payload ? SEventArg::Payload(payload, kEventArgPayload) : EventArgNone);
}

void Listen(const char* name, const EventDelegate& d, bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    if (on)
        events.Subscribe(name, d);
    else
        events.Unsubscribe(name, d);
}

// Looks at direct children only, passes over nodes that are not elements, and returns the first
// match when a name occurs twice. The element itself must not be null.
const XmlElement* Child(const XmlElement* element, const char* name) {
    for (const XmlElement* c = element->first_node(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element && XmlNode::NameEquals(c, name)) return c;
    return nullptr;
}
}  // namespace

// A new refresh delay applies from the next synchronise event, as a countdown already running
// keeps its value. The request timeout is read through GetRequestTimeout, so a later call returns
// the new one.
void CQbtvMarketplace::CConfigListener::OnCloudConfigChanged(const XmlElement* element) {
    if (!element) return;
    if (const XmlElement* c = Child(element, kBankBalanceRefreshRateKey)) XmlValue::GetUInt(c, m_rOwner.m_uBankBalanceRefreshRate);
    if (const XmlElement* c = Child(element, kRefreshRequestDelayKey)) XmlValue::GetFloat(c, m_rOwner.m_fRefreshDelay);
    if (const XmlElement* c = Child(element, kRequestTimeoutDelayKey)) XmlValue::GetFloat(c, m_rOwner.m_fRequestTimeout);
}

CQbtvMarketplace::CQbtvMarketplace(CloudConfig* config, ITickSource* ticks)
    : m_pConfig(config ? config : &CloudConfig::Main()), m_pTicks(ticks) {
    // Registered in the body, when the members already hold their defaults, so those cannot
    // overwrite a value the listener reads.
    m_pConfig->AddListener(&m_configListener, kConfigSection);
    m_pQueue = std::make_unique<CQbtvMarketPlaceRequestQueue>(this, nullptr, ticks);
    m_pInventory = std::make_unique<CInventory>();
    m_pInventory->SetRequestQueue(m_pQueue.get());
    // Must come before the created event below, or the inventory cache would miss this inventory.
    SubscribeCaches(true, true);
    CEventDataInventoryUpdated created;
    created.m_pInventory = m_pInventory.get();
    Post(kInventoryCreated, &created);
}

CQbtvMarketplace::~CQbtvMarketplace() {
    Teardown();
    CPeriodicEvent::DestroyAll(m_periodic);
    // The listener is a member of this object, so the configuration has to let go of it before the
    // object is gone. The section must be the one it was added under.
    m_pConfig->RemoveListener(&m_configListener, kConfigSection);
    m_balances.Clear();
}

void CQbtvMarketplace::Teardown() {
    // Goes first, so that no event reaches a handler while the members below are being released.
    SubscribeListeners(false);
    // The queue unsubscribes its own listener as it goes.
    m_pQueue.reset();
    // Posted while the inventory still exists and the caches are still subscribed, so the
    // inventory cache can drop its pointer in time. That is also why the caches are unsubscribed
    // last.
    Post(kInventoryDestroyed);
    m_pInventory.reset();
    m_pBankBalance.reset();
    SubscribeCaches(false, false);
}

CQbtvMarketplace* CQbtvMarketplace::Get() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_pManager;
}

// Built and destroyed outside the lock: both post events at once, and a
// listener that asks for the manager would otherwise wait on the lock its
// own poster holds.
CQbtvMarketplace* CQbtvMarketplace::Create() {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_pManager) return g_pManager;
    }
    CQbtvMarketplace* made = new CQbtvMarketplace();
    CQbtvMarketplace* kept = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Two threads may both have found no manager and built one. The first to get here is kept;
        // the other finds the pointer set, deletes its own below and returns the kept one.
        if (!g_pManager) g_pManager = made;
        kept = g_pManager;
    }
    if (kept != made) delete made;
    return kept;
}

void CQbtvMarketplace::Destroy() {
    CQbtvMarketplace* gone = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        gone = g_pManager;
        // Cleared before the delete, so a listener that calls Get during the teardown events gets
        // null and not an object half destroyed.
        g_pManager = nullptr;
    }
    delete gone;
}

void CQbtvMarketplace::SetGateQuery(GateQuery query) { g_gateQuery = query; }

// Used in three ways: (true, true) subscribes the inventory cache, (false, true) the bank cache,
// and (false, false) unsubscribes both. When on is false the first argument has no effect, and the
// bank cache is left alone if it was never subscribed.
void CQbtvMarketplace::SubscribeCaches(bool inventory, bool on) {
    if (inventory || !on) {
        Listen(kInventoryCreated, EventDelegate::FromFunction(&InventoryCache::OnInventoryCreated), on);
        Listen(kInventoryDestroyed, EventDelegate::FromFunction(&InventoryCache::OnInventoryDestroyed), on);
    }
    if ((!inventory && on) || (!on && m_bBankCacheSubscribed)) {
        Listen(kBankCreated, EventDelegate::FromFunction(&BankBalanceCache::OnBankBalanceCreated), on);
        m_bBankCacheSubscribed = on;
    }
}

void CQbtvMarketplace::SubscribeListeners(bool on) {
    // Makes repeated calls harmless: a manager destroyed before Initialise ran has nothing to
    // unsubscribe, and nothing is subscribed twice.
    if (on == m_bListening) return;
    m_bListening = on;
    Listen(kRefreshBalance, EventDelegate(this, &CQbtvMarketplace::OnRefreshBalanceRequest), on);
    Listen(kOnlineError, EventDelegate(this, &CQbtvMarketplace::OnOnlineError), on);
    Listen(kCoinsUpdate, EventDelegate(this, &CQbtvMarketplace::OnCoinsUpdate), on);
    Listen(kSynchronised, EventDelegate(this, &CQbtvMarketplace::OnSynchroniseOccurred), on);
}

void CQbtvMarketplace::Update(f32 dt) {
    const SGates gates = g_gateQuery ? g_gateQuery() : GameGates(m_gateUsers);
    if (gates.All()) {
        if (!m_bInitialised) {
            Initialise();
            m_bInitialised = true;
        }
        // Done before the periodic events and the queue are stepped, so the queue goes on with the
        // new requests and not with those the reset drops. While a gate is closed the reset stays
        // pending.
        if (m_iState == kStateResetPending) Reset();
        for (u32 i = 0; i < m_periodic.m_uCount; ++i) m_periodic.m_apEvents[i]->Update();
        if (m_pQueue) m_pQueue->Update(dt);
        if (m_pInventory) {
            StepVantaPowers();
            m_pInventory->GetPlayPass().Update();
        }
        // A negative value means no refresh is due. The refresh starts when the countdown passes
        // below zero: a delay of 2.0 with steps of 0.5 reaches 0 on the fourth update and fires on
        // the fifth, and a delay of 0 fires on the next update with a positive step.
        if (m_fRefreshCountdown >= 0.0f) {
            m_fRefreshCountdown -= dt;
            if (m_fRefreshCountdown < 0.0f) {
                m_fRefreshCountdown = -1.0f;
                RequestBalanceRefresh();
                RequestInventoryRefresh();
            }
        }
    }
    // Outside the gates on purpose of the condition: once initialised, the store is stepped even
    // while the player is offline or another gate is closed.
    if (m_bInitialised && m_pInventory) m_pInventory->GetStore().Update(dt);
}

void CQbtvMarketplace::StepVantaPowers() {
    // One query still pending, for whichever player, holds back the results of all players until a
    // later frame.
    if (m_pInventory->GetPendingVantaQueries() != 0) return;
    for (u32 p = 0; p < SVantaPowerQueries::kPlayers; ++p) {
        // No query is in flight, so the worker writes no record meanwhile.
        SPlayerVantaPower& record = const_cast<SPlayerVantaPower&>(m_pInventory->GetPlayerVantaPower(p));
        if (!record.m_bLoaded) continue;
        // A loaded record without an item is only marked as read. Otherwise the query's result
        // decides whether the item is enabled or disabled.
        if (record.m_pItem) m_pInventory->EnableItem(*record.m_pItem, record.m_iPlayerIndex, record.m_bHasResult);
        // Each result is applied once; left set, it would be applied again every frame.
        record.m_bLoaded = false;
    }
}

void CQbtvMarketplace::Initialise() {
    m_pInventory->Initialise();
    // The bank cache has to listen before the created event is posted below, or it would not learn
    // of the balance.
    SubscribeCaches(false, true);
    CServiceKillSwitch* kill = CServiceKillSwitch::Find();
    const CGameConfig* config = GameConfig::Get();
    // A missing kill switch or game configuration does not forbid commerce; only one that is
    // present and says no does.
    const bool allowed = (!kill || kill->IsServiceAvailable(kFirstPartyCurrencyService)) &&
                         (!config || config->EnablePlatformCommerce != 0);
    if (allowed)
        if (CCommerce* commerce = CCommerce::Find()) commerce->OnPlatformCommerceAllowed();
    m_pBankBalance = std::make_unique<CBankBalance>();
    CEventDataBankUpdated created;
    created.m_pBank = m_pBankBalance.get();
    Post(kBankCreated, &created);
    // Comes after the balance is built, so the handlers find it in place from their first event.
    SubscribeListeners(true);
    Post(kInventoryUpdated);
    Post(kBankUpdated);
    CEventDataPlayer* payload = new CEventDataPlayer(0, nullptr);
    // The event named here is the one SubscribeListeners ties to OnRefreshBalanceRequest, so each
    // time it is posted a balance refresh is requested.
    CPeriodicEvent::Create(m_periodic, m_uBankBalanceRefreshRate, kRefreshBalance, payload, m_pTicks);
    Reset();
}

void CQbtvMarketplace::Reset() {
    m_iState = kStateRefreshing;
    // The queue is emptied before the two refreshes are requested; the other way round they would
    // be dropped with the old requests.
    if (m_pQueue) m_pQueue->Clear();
    RequestBalanceRefresh();
    RequestInventoryRefresh();
    m_bBalanceRefreshPending = true;
}

void CQbtvMarketplace::RequestBalanceRefresh() {
    if (m_pQueue) m_pQueue->RequestBalanceRefresh(0);
}

void CQbtvMarketplace::RequestInventoryRefresh() {
    if (m_pQueue) m_pQueue->RequestInventoryRefresh();
}

void CQbtvMarketplace::OnRefreshBalanceRequest(u32, u32, u32, uptr) { RequestBalanceRefresh(); }

// Only marks the reset, so several fatal errors before the next Update lead to a single one.
void CQbtvMarketplace::OnOnlineError(u32, u32 kind, u32, uptr value) {
    if (MarketplaceErrors::IsFatal(kind, value)) m_iState = kStateResetPending;
}

// Called from the queue, so the reset, which clears the queue, is left to Update and not run
// inside the queue's own call.
void CQbtvMarketplace::OnQueueCleared() { m_iState = kStateResetPending; }

void CQbtvMarketplace::OnCoinsUpdate(u32, u32 kind, u32, uptr value) {
    // Accepts both payload kinds. Before Initialise there is no balance to change, and the event
    // is ignored.
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value || !m_pBankBalance) return;
    const auto* coins = ObjectAs<CRewardsProcessEventData_Coins>(reinterpret_cast<const IObject*>(value));
    if (!coins) return;
    // Total replaces the balance and is not added to it: 100 coins and a Total of 150 give 150.
    m_pBankBalance->SetCoins(i32(coins->Total));
    Post(kBankUpdated);
}

// Restarts the countdown each time, so a burst of synchronise events ends in one refresh, counted
// from the last of them.
void CQbtvMarketplace::OnSynchroniseOccurred(u32, u32, u32, uptr) { m_fRefreshCountdown = m_fRefreshDelay; }

void CQbtvMarketplace::PostBankBalanceUpdated() { Post(kBankUpdated); }

void CQbtvMarketplace::OnBalanceReceived(u32) {
    // m_balances is the list lent out by GetBalanceList, so the answer is already in it when this
    // is called.
    if (m_pBankBalance) m_pBankBalance->SetBalances(m_balances);
    m_bBalanceRefreshPending = false;
    Post(kBankUpdated);
}

void CQbtvMarketplace::OnInventoryReceived(u32) {
    // Only the first answer after a Reset asks for a synchronise: it moves the state from
    // refreshing to received, and later answers find it there.
    if (m_iState == kStateRefreshing)
        if (InventorySynchronise* sync = InventorySynchronise::Find()) sync->RequestSynchronise();
    m_iState = kStateReceived;
}

void CQbtvMarketplace::OnPurchaseFinished(const SMarketplaceRequestItem* items, u32 count, i32 itemId) {
    if (m_pInventory) m_pInventory->OnPurchaseFinished(items, count, itemId);
}

void CQbtvMarketplace::ConsumePlayTokens(const SMarketplaceRequestItem& consumed) {
    if (m_pInventory) m_pInventory->ConsumePlayTokens(consumed);
}

void CQbtvMarketplace::ConsumeItem(const SMarketplaceRequestItem& consumed) {
    if (m_pInventory) m_pInventory->ConsumeItemRecord(consumed);
}

// Neither debit posts the balance event; the queue has PostBankBalanceUpdated for that. The price
// is cast to a signed value, so it must not exceed 2147483647.
void CQbtvMarketplace::DebitVantaCash(u32 price) {
    if (m_pBankBalance) m_pBankBalance->DebitVantaCash(i32(price));
}

void CQbtvMarketplace::DebitCoins(u32 price) {
    if (m_pBankBalance) m_pBankBalance->DebitCoins(i32(price));
}
