/*
 * Reports shop purchases, consumed items and finished platform commerce as one data set. Event
 * handlers only fill values or pending ids and mark a post as due; Update sends it and puts most
 * values back to their unset state. Subscriptions span the object's life, while the values are
 * published between Begin and End, so most writes first check that the value is registered.
 */
#include "telemetry/builders/purchase_telemetry_builder.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "online/time_provider.h"
#include "shop/commerce/commerce.h"
#include "shop/marketplace/requests.h"
#include "telemetry/directory/telemetry_enums.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"

namespace {
constexpr const char* kEnteredFromGuide = "EVENT_MARKETPLACE_ENTERED_FROM_GUIDE";
constexpr const char* kCommerceFinished = "EVENT_PLATFORM_COMMERCE_FINISHED";

// Either commerce class answers through the interface both share.
ICommerce* FindCommerce() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    // A missing registry, a missing feature and a feature without this interface all end as null,
    // which the caller must check.
    return registry ? dynamic_cast<ICommerce*>(registry->GetFeature(CCommerce::kKey)) : nullptr;
}
}  // namespace

PurchaseTelemetryBuilder::PurchaseTelemetryBuilder(const STelemetryBuilderContext& context)
    : TelemetryBuilder(context),
      m_marketplaceAction(TelemetryEnums::kMarketplaceAction),
      m_marketplaceState(TelemetryEnums::kRequestState),
      m_shopItemType(TelemetryEnums::kShopItemType) {
    Subscribe(true);
}

PurchaseTelemetryBuilder::~PurchaseTelemetryBuilder() { Subscribe(false); }

// The same four delegates serve both directions, so an event added to one branch needs its line in
// the other. Calling it twice with the same argument does nothing.
void PurchaseTelemetryBuilder::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    const EventDelegate guide(this, &PurchaseTelemetryBuilder::OnEnteredFromGuide);
    const EventDelegate purchase(this, &PurchaseTelemetryBuilder::OnPurchaseResponse);
    const EventDelegate consume(this, &PurchaseTelemetryBuilder::OnConsumeResponse);
    const EventDelegate commerce(this, &PurchaseTelemetryBuilder::OnCommerceFinished);
    if (on) {
        events.Subscribe(kEnteredFromGuide, guide);
        events.Subscribe(MarketplaceEvents::kPurchaseResponse, purchase);
        events.Subscribe(MarketplaceEvents::kConsumeResponse, consume);
        events.Subscribe(kCommerceFinished, commerce);
    } else {
        events.Unsubscribe(kEnteredFromGuide, guide);
        events.Unsubscribe(MarketplaceEvents::kPurchaseResponse, purchase);
        events.Unsubscribe(MarketplaceEvents::kConsumeResponse, consume);
        events.Unsubscribe(kCommerceFinished, commerce);
    }
    m_bSubscribed = on;
}

void PurchaseTelemetryBuilder::SetTransactionTime() {
    // The transaction id is simply the current time in milliseconds.
    m_transactionId.SetValue(u64(TimeProvider::GetTime(Clock::Get()).GetMs()));
}

void PurchaseTelemetryBuilder::Begin() {
    if (m_bBound) return;
    TelemetrySessionContext* context = nullptr;
    TelemetrySessionContext::Create(context, CFixedString<32>(kSession), CFixedString<32>(""));
    // The group text is read through the context, so the context is released only after the last
    // Publish.
    const char* group = TelemetrySessionContext::GetId(context);
    m_itemQuantity.Publish(kItemQuantity, group, 0);
    m_itemId.Publish(kItemId, group, kNotSet);
    m_skuQuantity.Publish(kSkuQuantity, group, 0);
    m_skuId.Publish(kSkuId, group, kNotSet);
    m_currencyQuantity.Publish(kCurrencyQuantity, group, 0);
    m_currencyId.Publish(kCurrencyId, group, kNotSet);
    m_marketplaceAction.Publish(kMarketplaceAction, group, kActionNotSet);
    m_marketplaceState.Publish(kMarketplaceState, group, 0);
    m_shopItemType.Publish(kShopItemType, group, kShopItemInvalid);
    m_transactionId.Publish(kTransactionId, group, 0);
    m_firstPartyOfferId.Publish(kFirstPartyOfferId, group, CFixedString<128>());
    m_firstPartyEntitlementId.Publish(kFirstPartyEntitlementId, group, CFixedString<128>());
    m_bBound = true;
    // Replaces the 0 just published, so a purchase made without any guide event still carries a
    // time.
    SetTransactionTime();
    TelemetrySessionContext::Release(context);
}

void PurchaseTelemetryBuilder::End() {
    if (!m_bBound) return;
    m_itemQuantity.Unregister();
    m_itemId.Unregister();
    m_skuQuantity.Unregister();
    m_skuId.Unregister();
    m_currencyQuantity.Unregister();
    m_currencyId.Unregister();
    m_marketplaceAction.Unregister();
    m_marketplaceState.Unregister();
    m_shopItemType.Unregister();
    m_transactionId.Unregister();
    m_firstPartyOfferId.Unregister();
    m_firstPartyEntitlementId.Unregister();
    m_bBound = false;
}

void PurchaseTelemetryBuilder::Update(f32) {
    // Runs first because it may mark a post as due, which then goes out in this same frame.
    FlushPendingIds();
    if (!m_bPostPending) return;
    // Responses that arrive between two updates share one post, and the later one overwrites the
    // values both set. The mark is cleared and the values are reset even when there is no
    // dispatcher, so nothing is sent late.
    m_bPostPending = false;
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->PostSession(kDataSet);
    ResetValues();
}

// Moves the ids left by OnCommerceFinished into their published values. If both are waiting they
// go out in one post; an empty one is skipped and leaves its value as it was.
void PurchaseTelemetryBuilder::FlushPendingIds() {
    struct SPending {
        CFixedString<128>& pending;
        TelemetryString<128>& value;
    } pendings[] = {{m_szPendingOfferId, m_firstPartyOfferId}, {m_szPendingEntitlementId, m_firstPartyEntitlementId}};
    for (SPending& p : pendings) {
        if (p.pending.IsEmpty()) continue;
        p.value.SetValue(p.pending);
        // The commerce event brings no quantity here, so one item is reported.
        SetIfRegistered(m_itemQuantity, 1u);
        SetIfRegistered(m_marketplaceAction, i32(kActionPurchase));
        // The entry refers to the member itself, so this empties it and the next frame does not
        // report the same id again.
        p.pending.Assign("");
        m_bPostPending = true;
    }
}

// Clears what one response wrote, so that a consume after a purchase does not carry the purchase's
// SKU and currency. The transaction time and the two first-party ids are not touched and keep
// their last values.
void PurchaseTelemetryBuilder::ResetValues() {
    SetIfRegistered(m_skuId, kNotSet);
    SetIfRegistered(m_skuQuantity, 0u);
    SetIfRegistered(m_itemId, kNotSet);
    SetIfRegistered(m_itemQuantity, 0u);
    SetIfRegistered(m_currencyId, kNotSet);
    SetIfRegistered(m_currencyQuantity, 0u);
    SetIfRegistered(m_marketplaceAction, i32(kActionNotSet));
    SetIfRegistered(m_marketplaceState, 0);
    SetIfRegistered(m_shopItemType, kShopItemInvalid);
}

void PurchaseTelemetryBuilder::OnEnteredFromGuide(u32, u32, u32, uptr) {
    // The time marks the entry into the marketplace, so purchases made until the next entry share
    // one transaction id.
    if (m_transactionId.IsRegistered()) SetTransactionTime();
}

// The response's fields in the marketplace's order: the request state, the
// SKU id and quantity, the transaction text, then the shop item type, the
// item id, the currency quantity and the currency id.
void PurchaseTelemetryBuilder::OnPurchaseResponse(u32, u32 kind, u32, uptr value) {
    const auto* r = PayloadAs<CEventDataMarketplacePurchaseResponse>(kind, value);
    // The state field carries the shop item type here, so a response without a valid type is
    // dropped whole and no post becomes due.
    if (!r || r->m_iState == kShopItemInvalid) return;
    SetIfRegistered(m_skuQuantity, r->m_auValues[1]);
    SetIfRegistered(m_skuId, r->m_auValues[0]);
    // The field names do not match their contents: m_iQuantity holds the item id, m_uValue the
    // currency quantity and m_iBalance the currency id. The SKU's own quantity is the second word
    // of m_auValues.
    SetIfRegistered(m_itemId, u32(r->m_iQuantity));
    SetIfRegistered(m_marketplaceAction, i32(kActionPurchase));
    SetIfRegistered(m_shopItemType, r->m_iState);
    SetIfRegistered(m_marketplaceState, i32(r->m_uResult));
    SetIfRegistered(m_currencyQuantity, r->m_uValue);
    SetIfRegistered(m_currencyId, u32(r->m_iBalance));
    m_bPostPending = true;
}

// The request state, the consumed item's id (low word first), the
// transaction text, the shop item type and the quantity consumed.
void PurchaseTelemetryBuilder::OnConsumeResponse(u32, u32 kind, u32, uptr value) {
    const auto* r = PayloadAs<CEventDataMarketplaceConsumeResponse>(kind, value);
    if (!r) return;
    SetIfRegistered(m_itemQuantity, r->m_uQuantity);
    // Only the low word is reported: an id with words 5 and 1 shows as 5.
    SetIfRegistered(m_itemId, r->m_auValues[0]);
    SetIfRegistered(m_marketplaceAction, i32(kActionConsume));
    SetIfRegistered(m_shopItemType, r->m_iState);
    SetIfRegistered(m_marketplaceState, i32(r->m_uResult));
    // Unlike a purchase, a consume response is posted whatever its item type, and a failed one
    // goes out too, with its request state.
    m_bPostPending = true;
}

void PurchaseTelemetryBuilder::OnCommerceFinished(u32, u32 kind, u32, uptr value) {
    const auto* r = PayloadAs<CCommercePlatformCommerceEventData>(kind, value);
    // Other outcomes leave the pending ids alone, so nothing is posted for them.
    if (!r || r->m_uResult != CCommercePlatformCommerceEventData::kCompleted) return;
    ICommerce* commerce = FindCommerce();
    if (!commerce) return;
    // The ids are only parked here; the next Update publishes and posts them. A second completion
    // before that update writes to the same two strings.
    commerce->GetFirstPartyOfferId(&m_szPendingOfferId);
    commerce->GetFirstPartyEntitlementId(&m_szPendingEntitlementId);
}

TelemetryBuilder* MakePurchaseTelemetryBuilder(const STelemetryBuilderContext& context) {
    // Construction already subscribes the builder; publishing its values is left to Begin.
    return MakeTelemetryBuilder<PurchaseTelemetryBuilder>(context);
}
