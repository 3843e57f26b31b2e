#include "shop/marketplace/requests.h"

#include "core/event/post_event.h"

CMarketplacePurchaseRequest::CMarketplacePurchaseRequest(u32 context, const SMarketplaceRequestItem* items, u32 count,
                                                         u32 itemId, u32 shopItemType, f32 timeout,
                                                         ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks), m_uItemId(itemId), m_uShopItemType(shopItemType) {
    if (count > SMarketplacePurchaseItems::kMaxItems) count = SMarketplacePurchaseItems::kMaxItems;
    for (u32 i = 0; items && i < count; ++i) m_items.m_aItems[i] = items[i];
    m_items.m_uCount = items ? count : 0;
    m_eCriticality = kNotCritical;
}

EMarketplaceRequestStateValue CMarketplacePurchaseRequest::Process() { return kStateProcessing; }
EMarketplaceRequestStateValue CMarketplacePurchaseRequest::OnComplete() { return CMarketplaceRequest::OnComplete(); }

CMarketplaceConsumeRequest::CMarketplaceConsumeRequest(u32 context, const SMarketplaceRequestItem& item,
                                                       u32 shopItemType, f32 timeout, ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks), m_item(item), m_uShopItemType(shopItemType) {}

EMarketplaceRequestStateValue CMarketplaceConsumeRequest::Process() { return kStateProcessing; }
EMarketplaceRequestStateValue CMarketplaceConsumeRequest::OnComplete() { return CMarketplaceRequest::OnComplete(); }

CMarketplaceBalanceRequest::CMarketplaceBalanceRequest(u32 context, void* balanceList, f32 timeout,
                                                       ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks), m_pBalanceList(balanceList) {}

EMarketplaceRequestStateValue CMarketplaceBalanceRequest::Process() { return kStateProcessing; }

CMarketplaceInventoryRequest::CMarketplaceInventoryRequest(u32 context, f32 timeout, ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks) {
    PostEvent(MarketplaceEvents::kCachingStarted);
}

EMarketplaceRequestStateValue CMarketplaceInventoryRequest::Process() { return kStateProcessing; }
EMarketplaceRequestStateValue CMarketplaceInventoryRequest::OnComplete() { return CMarketplaceRequest::OnComplete(); }

CMarketplaceInventoryItemsRequest::CMarketplaceInventoryItemsRequest(u32 context, const u32* ids, u16 idCount,
                                                                     u16 resultLimit, f32 timeout, ITickSource* ticks)
    : CMarketplaceRequest(context, timeout, ticks), m_uResultLimit(resultLimit) {
    if (idCount > kMaxIds) idCount = kMaxIds;
    for (u16 i = 0; ids && i < idCount; ++i) m_auIds[i] = ids[i];
    m_uIdCount = ids ? idCount : 0;
}

EMarketplaceRequestStateValue CMarketplaceInventoryItemsRequest::Process() { return kStateProcessing; }
EMarketplaceRequestStateValue CMarketplaceInventoryItemsRequest::OnComplete() {
    return CMarketplaceRequest::OnComplete();
}
