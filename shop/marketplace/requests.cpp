/*
 * Carries out the five kinds of marketplace request and turns each outcome into listener calls and
 * events. Process runs the inherited Step, and Issue is the hook that starts the operation,
 * passing m_pOperation and the request's own arrays or item. OnSucceeded and OnEnded then report
 * from those same members, so these must stay unchanged while an operation is in flight. The full
 * inventory request is the exception: its Process adds paging on top of Step and does the
 * reporting itself.
 */
#include "shop/marketplace/requests.h"

#include "core/event/post_event.h"
#include "game/payload/ui_payloads.h"
#include "online/time_provider.h"

namespace {
CTimeValue Now() { return TimeProvider::GetTime(Clock::Get()); }

// Posts nothing while the event manager is not initialised. The payloads passed in here are locals
// of the callers, so a listener must not keep the pointer beyond the post.
void PostPayload(const char* name, IObject& payload) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(&payload, kEventArgPayload2));
}

// Posts even when there are no records, so listeners also receive an empty page. The kind tells
// them whether it belongs to the full inventory or to a request for given items.
void PostPage(const CMarketplaceInventoryItems& records, u32 kind) {
    CEventData_InventoryPageReceived page;
    for (const SMarketplaceInventoryItem& item : records) page.AddItem(item);
    page.m_uPageKind = kind;
    PostPayload(MarketplaceEvents::kPageReceived, page);
}
}  // namespace

// A request whose marketplace cannot be found fails to start, as an
// operation does without a connection: the player is told, and the queue
// drops or repeats it.
EMarketplaceRequestState CMarketplaceRequest::NoMarketplace() {
    EMarketplaceRequestState state = EMarketplaceRequestFailedToStart;
    OnError(state);
    return state;
}

// ---------------------------------------------------------------------------
// Purchase.

CMarketplacePurchaseRequest::CMarketplacePurchaseRequest(u32 context, const SMarketplaceRequestItem* items, u32 count,
                                                         u32 itemId, u32 shopItemType, f32 timeout,
                                                         ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks), m_uItemId(itemId), m_uShopItemType(shopItemType) {
    // A null array gives a purchase without items. Copying stops at the first item PushBack
    // refuses, so m_items.Count(), not count, is the number to rely on.
    for (u32 i = 0; items && i < count && m_items.PushBack(items[i]); ++i) {
    }
    // The member is inherited, so it is set in the body and replaces what the base constructor
    // left. The other kinds of request here keep the base value.
    m_eCriticality = ENotCritical;
}

EMarketplaceRequestState CMarketplacePurchaseRequest::Process() { return Step(); }

void CMarketplacePurchaseRequest::Issue(IMarketplaceOperations& marketplace) {
    marketplace.PurchaseSkus(m_pOperation, m_items);
}

void CMarketplacePurchaseRequest::OnSucceeded() {
    // The cast turns kNoItem, 0xFFFFFFFF, into -1, which is how this listener sees a purchase
    // without an item id.
    if (m_purchaseListener) m_purchaseListener(m_items.begin(), m_items.Count(), i32(m_uItemId));
    CallListeners();
    // Runs last, after the purchase and general listeners. The price is 0 unless SetPrice was
    // called.
    if (m_debitListener) m_debitListener(m_uPrice);
}

// Each response repeats the price of the whole request: three items at a price of 500 give three
// responses that all carry 500, so a reader must not add them up. A request without items posts
// none.
void CMarketplacePurchaseRequest::OnEnded(EMarketplaceRequestState state) {
    for (const SMarketplaceRequestItem& item : m_items) {
        // The payload's fields in their order: the SKU id and quantity, the
        // transaction text, then the request's shop item type, item id,
        // price and currency.
        CEventDataMarketplacePurchaseResponse response;
        response.m_uResult = u32(state);
        response.m_auValues[0] = item.m_uId;
        response.m_auValues[1] = item.m_uQuantity;
        response.m_szProductID.Assign(item.m_szTransaction.c_str());
        response.m_iState = i32(m_uShopItemType);
        response.m_iQuantity = i32(m_uItemId);
        response.m_uValue = m_uPrice;
        response.m_iBalance = m_iCurrencyId;
        PostPayload(MarketplaceEvents::kPurchaseResponse, response);
    }
}

// ---------------------------------------------------------------------------
// Consumption.

CMarketplaceConsumeRequest::CMarketplaceConsumeRequest(u32 context, const SMarketplaceRequestItem& item,
                                                       u32 shopItemType, f32 timeout, ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks), m_uShopItemType(shopItemType) {
    m_item.m_uId = item.m_uId;
    m_item.m_uQuantity = item.m_uQuantity;
    m_item.m_szTransaction.Assign(item.m_szTransaction.c_str());
}

EMarketplaceRequestState CMarketplaceConsumeRequest::Process() { return Step(); }

void CMarketplaceConsumeRequest::Issue(IMarketplaceOperations& marketplace) {
    marketplace.ConsumeItems(m_pOperation, m_item);
}

void CMarketplaceConsumeRequest::OnSucceeded() {
    // The listener for this item runs before the general ones, so those already see its effects.
    if (m_consumeListener) m_consumeListener(m_item);
    CallListeners();
}

void CMarketplaceConsumeRequest::OnEnded(EMarketplaceRequestState state) {
    // The payload keeps the consumed item's id as a 64-bit value, low word
    // first, as its readers take it.
    CEventDataMarketplaceConsumeResponse response;
    response.m_uResult = u32(state);
    response.m_auValues[0] = m_item.m_uId;
    // The high word is always 0: id 1234 is posted as the words 1234 and 0.
    response.m_auValues[1] = 0;
    response.m_szProductID.Assign(m_item.m_szTransaction.c_str());
    response.m_iState = i32(m_uShopItemType);
    response.m_uQuantity = m_item.m_uQuantity;
    PostPayload(MarketplaceEvents::kConsumeResponse, response);
}

// ---------------------------------------------------------------------------
// Balance.

CMarketplaceBalanceRequest::CMarketplaceBalanceRequest(u32 context, CMarketplaceBalanceList* balanceList, f32 timeout,
                                                       ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks), m_pBalanceList(balanceList ? balanceList : &m_ownList) {}

EMarketplaceRequestState CMarketplaceBalanceRequest::Process() { return Step(); }

void CMarketplaceBalanceRequest::Issue(IMarketplaceOperations& marketplace) {
    // The pointer is never null, as the constructor falls back on m_ownList. A list given by the
    // caller is not owned and must outlive the request.
    marketplace.RequestBalance(m_pOperation, *m_pBalanceList);
}

// ---------------------------------------------------------------------------
// The whole inventory, page by page.

CMarketplaceInventoryRequest::CMarketplaceInventoryRequest(u32 context, f32 timeout, ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks) {
    PostEvent(MarketplaceEvents::kCachingStarted);
}

// Turns one request into a run of pages. With 100 items, page 1 brings 80, page 2 brings 20 and
// page 3 is empty: three pages are posted, and only the third step that completes returns
// "completed".
EMarketplaceRequestState CMarketplaceInventoryRequest::Process() {
    // Only a poll completes: issuing answers "processing" or a failed start.
    const EMarketplaceRequestState state = Step();
    if (state != EMarketplaceRequestCompleted) return state;
    PostPage(m_records, CEventData_InventoryPageReceived::PAGE_INVENTORY);
    // A short page does not end the run, only an empty one does. Returning "none" instead of
    // "completed" keeps the request unfinished, and the next Issue asks for the page after this
    // one.
    if (m_records.Count() != 0) {
        ++m_uPageIndex;
        return EMarketplaceRequestStateNone;
    }
    // The first empty page ends the inventory.
    CallListeners();
    PostEvent(MarketplaceEvents::kAllPagesReceived);
    return EMarketplaceRequestCompleted;
}

void CMarketplaceInventoryRequest::Issue(IMarketplaceOperations& marketplace) {
    // Process takes a count of 0 as the end of the inventory, so the previous page's records must
    // be gone before the next answer arrives.
    m_records.Clear();
    marketplace.RequestInventory(m_pOperation, m_records, &m_bNoResults, Now(), m_uPageIndex, kPageSize);
}

// ---------------------------------------------------------------------------
// Given items.

CMarketplaceInventoryItemsRequest::CMarketplaceInventoryItemsRequest(u32 context, const u32* ids, u16 idCount,
                                                                     u16 resultLimit, f32 timeout, ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks), m_uResultLimit(resultLimit) {
    // The limit comes before the copy because m_auIds has kMaxIds slots: of 100 ids the first 80
    // are kept.
    if (idCount > kMaxIds) idCount = kMaxIds;
    for (u16 i = 0; ids && i < idCount; ++i) m_auIds[i] = ids[i];
    // A null array counts as no ids, whatever idCount says, so GetId and Issue never treat unset
    // slots as ids.
    m_uIdCount = ids ? idCount : 0;
}

EMarketplaceRequestState CMarketplaceInventoryItemsRequest::Process() { return Step(); }

void CMarketplaceInventoryItemsRequest::Issue(IMarketplaceOperations& marketplace) {
    m_records.Clear();
    marketplace.RequestInventoryPage(m_pOperation, m_auIds, m_uIdCount, m_records, Now(), m_uResultLimit);
}

// Here the listeners run before the page is posted, while the full inventory request posts its
// page first.
void CMarketplaceInventoryItemsRequest::OnSucceeded() {
    CallListeners();
    PostPage(m_records, CEventData_InventoryPageReceived::PAGE_GIVEN_ITEMS);
}
