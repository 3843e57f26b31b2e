/*
 * Sells App Store products through two separate paths. With the online service, products are
 * validated against the store, purchased transactions arrive through a payment-queue observer, and
 * their receipt goes to CMarketplace before the transaction is finished; outcomes leave as events.
 * Without it, the code just looks up products and localised prices, fetching unknown ones on
 * demand. In both, an outer object owns a shared implementation, and the store gets weak
 * references to it, so the outer Destroy must call Detach before dropping it. Store answers and
 * game calls may come on different threads, and m_tLock guards what they share.
 */
#include "shop/commerce/store_commerce.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/mem.h"
#include "core/thread/lock.h"
#include "online/corvent_processor.h"
#include "online/sdk/services/lk_marketplace_results.h"
#include "render/render_thread.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<SMarketplaceTransactionEvent>,
              "queued listeners get a byte copy of the transaction event");

namespace {
// Fills the whole field: with capacity 8, "abc" copies 3 bytes and zeroes 5, while a ten-letter
// text is cut to 7 and keeps one zero. The zero fill matters because the event is later copied
// byte for byte, unused tail included.
void CopyText(char* to, size_t capacity, const char* text) {
    if (!text) text = "";
    size_t n = strnlen(text, capacity - 1);
    std::memcpy(to, text, n);
    std::memset(to + n, 0, capacity - n);
}

void PostTransactionEvent(const char* name, const SMarketplaceTransactionEvent& event) {
    EventManager& events = EventManager::Instance();
    // Without an initialised manager the event is dropped, not kept for later.
    if (!events.IsInitialised()) return;
    events.Post(CEventName(name), SEventArg::Copied(kEventArgBlock, &event, u32(sizeof event)));
}

void PostCommerceFinished(u32 result) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CCommercePlatformCommerceEventData payload(result);
    events.Post(CEventName("EVENT_PLATFORM_COMMERCE_FINISHED"), SEventArg::Payload(&payload));
}

bool IsGameOnline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    // No registered processor counts as offline.
    return processor && processor->IsOnline();
}

// Removes the first entry of each invalid identifier, keeping the order.
void RemoveInvalid(PurchasableProducts* products, const std::vector<std::string>& invalid) {
    // The caller's own list is edited in place, so identifiers the store rejected disappear for
    // the list's owner too.
    if (!products) return;
    for (const std::string& id : invalid) {
        for (u32 i = 0; i < products->Count(); ++i) {
            if (std::strcmp((*products)[i].m_szProductId.c_str(), id.c_str()) == 0) {
                products->EraseAt(i);
                break;
            }
        }
    }
}

// Copies the identifiers, so a running request does not depend on the list, which may shrink
// meanwhile.
std::vector<std::string> ProductIds(const PurchasableProducts* products) {
    std::vector<std::string> ids;
    if (!products) return ids;
    ids.reserve(products->Count());
    for (const SFirstPartyProductType& p : *products) ids.emplace_back(p.m_szProductId.c_str());
    return ids;
}
}  // namespace

SMarketplaceTransactionEvent::SMarketplaceTransactionEvent(const char* productId, const char* marketplaceTransactionId,
                                                           const char* transactionId, u32 errorCode)
    : m_errorCode(errorCode) {
    CopyText(m_productID, sizeof m_productID, productId);
    CopyText(m_marketplaceTransactionID, sizeof m_marketplaceTransactionID, marketplaceTransactionId);
    CopyText(m_transactionID, sizeof m_transactionID, transactionId);
}

// ---- CiOSCommerceImpl

CiOSCommerceImpl::CiOSCommerceImpl(u32 userId, CCommerce* commerce) : m_pCommerce(commerce) {
    // The id is a plain value here; registering with the store has to wait, since weak_from_this
    // is still empty inside a constructor.
    m_initialisedPaymentQueue = false;
    setM_userId(userId);
}

CiOSCommerceImpl::~CiOSCommerceImpl() {
    FreeReceipt();
    // Removal goes by raw pointer, because weak references to this object have already expired at
    // this point. After Detach it finds the flag cleared and does nothing.
    RemoveFromPaymentQueue();
}

// Can be called repeatedly: the buffer and heap are reset at the end, so a second call finds no
// data. completeTransaction relies on this, calling it both before and after a receipt is held.
void CiOSCommerceImpl::FreeReceipt() {
    SBuffer& receipt = m_currentTransaction.m_receiptData;
    if (receipt.pData) {
        // Back to the heap it came from, whichever thread this is.
        if (m_pReceiptHeap)
            m_pReceiptHeap->Free(receipt.pData, 1, 0, nullptr);
        else
            Mem::FreeArray(receipt.pData);
    }
    receipt = SBuffer();
    m_pReceiptHeap = nullptr;
}

void CiOSCommerceImpl::validateProducts(PurchasableProducts* products) {
    // Keeps the pointer, not a copy. The list must outlive its use here, which ends with Detach or
    // with the next call.
    m_pPurchaseableItems = products;
    m_uRequestRef = PlatformStore::Get().StartProductsRequest(ProductIds(products), weak_from_this());
}

void CiOSCommerceImpl::OnProductsAnswer(const SStoreProductsAnswer& answer) {
    // The feature's list and details belong to the game loop: the answer
    // waits for its next update.
    std::lock_guard<std::mutex> hold(m_tLock);
    m_aArrived.push_back(answer);
}

void CiOSCommerceImpl::Update() {
    std::vector<SStoreProductsAnswer> arrived;
    {
        // The lock covers just the swap. ApplyAnswer can reach InitPaymentQueue, which takes the
        // same non-recursive mutex and would deadlock if it were still held.
        std::lock_guard<std::mutex> hold(m_tLock);
        arrived.swap(m_aArrived);
    }
    for (const SStoreProductsAnswer& answer : arrived) ApplyAnswer(answer);
}

// Runs on the game loop and rebuilds everything derived from an answer: the caller's list loses
// invalid entries, the dictionary is replaced, and the commerce object's details are refilled in
// the order of the list. Products from an earlier answer that are absent from this one can no
// longer be bought.
void CiOSCommerceImpl::ApplyAnswer(const SStoreProductsAnswer& answer) {
    RemoveInvalid(m_pPurchaseableItems, answer.m_aInvalidIds);

    std::map<std::string, SStoreProduct> dictionary;
    // If an identifier occurs twice, the later product wins.
    for (const SStoreProduct& p : answer.m_aProducts) dictionary[p.m_sProductId] = p;
    m_productDictionary.swap(dictionary);

    if (!m_pCommerce) return;
    CCommerceProductDetailsArray& details = *m_pCommerce->GetProductDetails();
    details.Empty();
    if (m_pPurchaseableItems) {
        // Built on the heap: a record is some 2 KB.
        auto record = std::make_unique<SCommerceProductDetails>();
        for (const SFirstPartyProductType& entry : *m_pPurchaseableItems) {
            auto found = m_productDictionary.find(entry.m_szProductId.c_str());
            // Listed products that the store did not return get no details record.
            if (found == m_productDictionary.end()) continue;
            const SStoreProduct& product = found->second;
            *record = SCommerceProductDetails();
            record->m_szProductId.Assign(product.m_sProductId.c_str());
            record->m_szTitle.Assign(product.m_sTitle.c_str());
            record->m_szProductIdAgain.Assign(product.m_sProductId.c_str());
            record->m_szItemId.Format("%d", i32(entry.m_uFirstPartySkuId));
            SCommercePriceDetails price;
            price.m_szProductId.Assign(product.m_sProductId.c_str());
            std::string text;
            // When formatting fails the price text stays as constructed, while the numeric price
            // below is still set.
            if (StorePriceFormat::FormatCurrency(product.m_fPrice, product.m_sPriceLocale.c_str(), text))
                price.m_szPrice.Assign(text.c_str());
            price.m_fPrice = f32(product.m_fPrice);
            record->m_aPrices.PushBack(price);
            if (!details.Add(*record)) break;  // 50 held: the rest are left out
        }
    }
    // Must precede InitPaymentQueue, which refuses to register until the products are validated.
    // If the service is offline now, OnCorventReady registers later.
    m_pCommerce->SetProductsValidated(true);
    if (IsGameOnline()) InitPaymentQueue();
}

// Cuts the ties to the game's objects. A store callback may still hold this object for a while;
// with m_pCommerce null, ApplyAnswer stops early and InitPaymentQueue cannot register again.
void CiOSCommerceImpl::Detach() {
    // Comes before the lock is taken because it locks the same mutex itself.
    RemoveFromPaymentQueue();
    std::lock_guard<std::mutex> hold(m_tLock);
    m_pCommerce = nullptr;
    m_pPurchaseableItems = nullptr;
    m_aArrived.clear();
}

bool CiOSCommerceImpl::IsObservingPaymentQueue() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return m_initialisedPaymentQueue;
}

// Registers at most once, and not before there are validated products. It may be called freely: an
// answer, the service's ready event and a purchase all try it, and whichever first meets the
// conditions registers.
void CiOSCommerceImpl::InitPaymentQueue() {
    std::lock_guard<std::mutex> hold(m_tLock);
    if (m_initialisedPaymentQueue || !m_pCommerce || !m_pCommerce->AreProductsValidated()) return;
    PlatformStore::Get().AddTransactionObserver(weak_from_this());
    m_initialisedPaymentQueue = true;
}

void CiOSCommerceImpl::RemoveFromPaymentQueue() {
    std::lock_guard<std::mutex> hold(m_tLock);
    if (!m_initialisedPaymentQueue) return;
    PlatformStore::Get().RemoveTransactionObserver(this);
    m_initialisedPaymentQueue = false;
}

void CiOSCommerceImpl::purchase(const std::string& productId) {
    // Tried first so that the observer is in place before a payment is added; the outcome comes
    // back through OnTransactionsUpdated.
    InitPaymentQueue();
    auto found = m_productDictionary.find(productId);
    if (found != m_productDictionary.end()) {
        PlatformStore::Get().AddPayment(found->second);
        return;
    }
    // A product missing from the last applied answer cannot be paid for, so the failure is
    // reported at once, with no transaction id.
    PostTransactionEvent("MARKETPLACE_TRANSACTION_FAILED",
                         SMarketplaceTransactionEvent(productId.c_str(), "", "", 0));
}

// Decides which transactions leave the store's queue. Finishing one tells the store it has been
// dealt with, so a purchased one is finished only after the service took its receipt; otherwise it
// stays queued for another attempt. A failed one has nothing left to deliver and is finished right
// away.
void CiOSCommerceImpl::OnTransactionsUpdated(const std::vector<SStoreTransaction>& transactions) {
    for (const SStoreTransaction& t : transactions) {
        switch (t.m_eState) {
            case EStoreTransactionState::kPurchasing:
                showTransactionAsInProgress(t, false);
                break;
            case EStoreTransactionState::kPurchased:
                if (completeTransaction(t)) PlatformStore::Get().FinishTransaction(t.m_uHandle);
                break;
            case EStoreTransactionState::kFailed:
                failedTransaction(t);
                PlatformStore::Get().FinishTransaction(t.m_uHandle);
                break;
            case EStoreTransactionState::kDeferred:
                showTransactionAsInProgress(t, true);
                break;
            default:
                break;
        }
    }
}

void CiOSCommerceImpl::showTransactionAsInProgress(const SStoreTransaction&, bool) {}

// Returns true only when the marketplace operation succeeded, which is the caller's permission to
// finish the transaction. It blocks for the whole exchange, and m_currentTransaction holds one
// transaction at a time, so transactions are handled one after another.
bool CiOSCommerceImpl::completeTransaction(const SStoreTransaction& transaction) {
    PostCommerceFinished(CCommercePlatformCommerceEventData::kCompleted);
    SCurrentTransaction& current = m_currentTransaction;
    current.m_productID.Assign(transaction.m_sProductId.c_str());

    std::vector<u8> receipt;
    if (!PlatformStore::Get().ReadReceipt(receipt)) return false;

    IAllocPool* heap = nullptr;
    {
        // Detach may clear m_pCommerce from another thread, so the pointer is read and used under
        // the lock.
        std::lock_guard<std::mutex> hold(m_tLock);
        heap = m_pCommerce ? m_pCommerce->GetHeap() : nullptr;
    }
    // A transaction that refers to an original reports the original's id, so repeated deliveries
    // of one purchase carry the same id.
    current.m_transactionID.Assign(transaction.HasOriginal() ? transaction.m_sOriginalTransactionId.c_str()
                                                             : transaction.m_sTransactionId.c_str());
    // Has to run before m_pReceiptHeap is overwritten below, since older bytes must return to the
    // heap recorded with them.
    FreeReceipt();
    // The receipt's size is the store's: one the heap cannot hold fails this
    // attempt and the transaction waits in the queue.
    void* bytes = receipt.size() <= u32(~0u) ? Mem::AllocArray(receipt.size() ? receipt.size() : 1, heap) : nullptr;
    // An empty receipt asks for 1 byte, so null here means that the size was too large or the
    // allocation failed, not that there was nothing to store.
    if (!bytes) {
        SendTransactionFailedEvent();
        return false;
    }
    // Recorded together with the bytes so that FreeReceipt can return them to this heap even after
    // the commerce object is detached. Null selects Mem::FreeArray.
    m_pReceiptHeap = heap;
    current.m_receiptData.uSize = u32(receipt.size());
    current.m_receiptData.pData = static_cast<u8*>(bytes);
    if (!receipt.empty()) std::memcpy(current.m_receiptData.pData, receipt.data(), receipt.size());

    PostTransactionEvent("MARKETPLACE_SYNCHRONISE_STARTING",
                         SMarketplaceTransactionEvent(current.m_productID.c_str(), "",
                                                      current.m_transactionID.c_str(), 0));

    const bool accepted = SynchroniseReceipt();

    // The operation kept just a pointer to these bytes, so they are freed after SynchroniseReceipt
    // has returned, when no operation is using them any more.
    FreeReceipt();
    current.m_marketplaceOp.Reset();
    return accepted;
}

// Queues the receipt and blocks until the operation completes. Each false return has posted the
// failure events first, so the caller adds none.
bool CiOSCommerceImpl::SynchroniseReceipt() {
    SCurrentTransaction& current = m_currentTransaction;
    SMarketplaceReceiptSource source;
    source.m_szProductId.Assign(current.m_productID.c_str());
    // Copies the pointer and size, not the bytes; m_currentTransaction still owns them.
    source.m_receipt = current.m_receiptData;
    CMarketplace* marketplace = CMarketplace::Find();
    if (!marketplace) {
        // No marketplace to take the receipt: the transaction waits for next time.
        SendTransactionFailedEvent();
        return false;
    }
    marketplace->SynchroniseReceipt(current.m_marketplaceOp, source);
    if (!current.m_marketplaceOp) {
        SendTransactionFailedEvent();
        return false;
    }
    // The display link this thread drives stops while it waits; the render
    // thread must not wait for its ticks meanwhile.
    RenderThread::SetFreeRunning(true);
    // The operation is started, polled and completed by the marketplace's per-frame update, so
    // this must not run on the thread that drives that update: the wait would never end. Shutdown
    // also completes listed operations, which wakes this thread with the cancelled state.
    current.m_marketplaceOp->Wait();
    RenderThread::SetFreeRunning(false);
    // Any other end state, cancellation included, counts as a failure and leaves the transaction
    // unfinished.
    if (current.m_marketplaceOp->GetState() == CAsyncOperation::STATE_SUCCEEDED) return true;
    SendTransactionFailedEvent();
    return false;
}

// Turns the service's answer into one event for each product in it. A product is matched to the
// caller's list by its first-party SKU id, because the listeners know it by the store's product
// identifier.
void CiOSCommerceImpl::MarketplaceSyncResult(const lkExchangeTransactionMultipleResults* results) {
    if (!results) return;
    for (u32 i = 0; i < results->getProductCount(); ++i) {
        const lkProductInfo* info = results->getProduct(i);
        if (!info) continue;
        // The service's texts are fixed-size fields that may fill their whole length; the extra
        // zeroed byte guarantees a terminator.
        char transaction[lkProductInfo::kTransactionTextSize + 1] = {};
        std::memcpy(transaction, info->m_transactionText, lkProductInfo::kTransactionTextSize);
        char serviceText[lkProductInfo::kTextSize + 1] = {};
        std::memcpy(serviceText, info->m_secondText, lkProductInfo::kTextSize);
        const SFirstPartyProductType* entry = nullptr;
        if (m_pPurchaseableItems)
            for (const SFirstPartyProductType& p : *m_pPurchaseableItems)
                if (p.m_uFirstPartySkuId == info->m_productId) {
                    entry = &p;
                    break;
                }
        // Success needs both status 0 and a listed product. Status 0 for an unlisted SKU therefore
        // takes the failure branch, with error code 0.
        if (entry && info->m_status == 0)
            PostTransactionEvent("MARKETPLACE_SYNCHRONISE_OCCURED",
                                 SMarketplaceTransactionEvent(entry->m_szProductId.c_str(), serviceText, transaction, 0));
        else
            PostTransactionEvent("MARKETPLACE_SYNCHRONISE_FAILED",
                                 SMarketplaceTransactionEvent("", "", transaction, info->m_status));
    }
}

// Takes its ids from the transaction itself, not from m_currentTransaction, which may still
// describe an earlier purchase.
void CiOSCommerceImpl::failedTransaction(const SStoreTransaction& transaction) {
    PostTransactionEvent("MARKETPLACE_TRANSACTION_FAILED",
                         SMarketplaceTransactionEvent(transaction.m_sProductId.c_str(), "",
                                                      transaction.m_sTransactionId.c_str(), 0));
    PostCommerceFinished(CCommercePlatformCommerceEventData::kFailed);
}

// Reports whatever m_currentTransaction holds, so the product and transaction ids must be assigned
// before a step that can fail through here.
void CiOSCommerceImpl::SendTransactionFailedEvent() {
    PostTransactionEvent("MARKETPLACE_TRANSACTION_FAILED",
                         SMarketplaceTransactionEvent(m_currentTransaction.m_productID.c_str(), "",
                                                      m_currentTransaction.m_transactionID.c_str(), 0));
    PostCommerceFinished(CCommercePlatformCommerceEventData::kFailed);
}

// ---- CiOSCommerce

CiOSCommerce* CiOSCommerce::Create(u32* userId, CCommerce* commerce) {
    CiOSCommerce* object = new CiOSCommerce();
    // Has to be a shared_ptr: the implementation hands weak_from_this to the store. A null user id
    // pointer becomes kNoUser.
    object->m_pImpl = std::make_shared<CiOSCommerceImpl>(userId ? *userId : CCommerceBase::kNoUser, commerce);
    EventManager& events = EventManager::Instance();
    // The delegates hold the raw object pointer, so Destroy must remove these same three before
    // deleting it.
    events.Subscribe("MARKETPLACE_SYNCHRONISE_RESULTS", EventDelegate(object, &CiOSCommerce::OnSynchroniseResults));
    events.Subscribe("EVENT_CORVENT_READY", EventDelegate(object, &CiOSCommerce::OnCorventReady));
    events.Subscribe("EVENT_CORVENT_DISCONNECTED", EventDelegate(object, &CiOSCommerce::OnCorventDisconnected));
    return object;
}

// Unwinds Create in a fixed order: the events stop first, since their handlers use m_pImpl, then
// the implementation is detached, released, and the object deleted. The caller's pointer is
// cleared, so a second call does nothing.
void CiOSCommerce::Destroy(CiOSCommerce** commerce) {
    if (!commerce || !*commerce) return;
    CiOSCommerce* object = *commerce;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe("MARKETPLACE_SYNCHRONISE_RESULTS", EventDelegate(object, &CiOSCommerce::OnSynchroniseResults));
    events.Unsubscribe("EVENT_CORVENT_READY", EventDelegate(object, &CiOSCommerce::OnCorventReady));
    events.Unsubscribe("EVENT_CORVENT_DISCONNECTED", EventDelegate(object, &CiOSCommerce::OnCorventDisconnected));
    object->m_pImpl->Detach();
    object->m_pImpl.reset();
    delete object;
    *commerce = nullptr;
}

void CiOSCommerce::Update(CiOSCommerce* commerce) {
    if (commerce) commerce->m_pImpl->Update();
}

void CiOSCommerce::SetUserId(CiOSCommerce* commerce, u32* userId) {
    if (commerce && userId) commerce->m_pImpl->setM_userId(*userId);
}

// The third argument is ignored. A null product id becomes an empty text because std::string
// cannot be built from null.
void CiOSCommerce::Purchase(CiOSCommerce* commerce, const char* productId, const char*) {
    if (commerce) commerce->m_pImpl->purchase(productId ? productId : "");
}

void CiOSCommerce::ValidateProducts(CiOSCommerce* commerce, PurchasableProducts* products) {
    if (commerce) commerce->m_pImpl->validateProducts(products);
}

void CiOSCommerce::OnSynchroniseResults(u32, u32, u32, uptr value) {
    // The event carries the results' address as an integer. The block belongs to the marketplace
    // operation, so it is read here and not kept.
    m_pImpl->MarketplaceSyncResult(reinterpret_cast<const lkExchangeTransactionMultipleResults*>(value));
}

// Has no effect while the products are not validated; ApplyAnswer then registers once they are, if
// the game is online.
void CiOSCommerce::OnCorventReady(u32, u32, u32, uptr) { m_pImpl->InitPaymentQueue(); }

void CiOSCommerce::OnCorventDisconnected(u32, u32, u32, uptr) { m_pImpl->RemoveFromPaymentQueue(); }

// ---- the store path without the online service

class CProductWait {
public:
    // True when the answer came within the time-out.
    bool Wait(i32 milliseconds) {
        // The semaphore is waited on without m_tLock, which Answered needs in order to signal.
        const bool timedOut = m_semaphore.TimedWait(milliseconds);
        std::lock_guard<std::mutex> hold(m_tLock);
        // From here on a late answer no longer signals. One that slips in between the time-out and
        // this lock leaves an unused signal, which is harmless as the object serves a single wait.
        m_bWaiting = false;
        return !timedOut;
    }
    // Signals once, and only while the waiter still waits.
    void Answered() {
        std::lock_guard<std::mutex> hold(m_tLock);
        if (!m_bWaiting || m_bSignalled) return;
        m_bSignalled = true;
        m_semaphore.Signal();
    }

private:
    CSemaphore m_semaphore{0};
    std::mutex m_tLock;
    bool m_bWaiting = true;
    bool m_bSignalled = false;
};

void CProductsRequestDelegate::validate(const std::vector<std::string>& ids, PostValidateCall postValidateCall) {
    // Stored before the request starts, so that even an immediate answer finds its callback.
    m_postValidateCall = std::move(postValidateCall);
    // The delegate is kept alive by its owner's request set, not by the store.
    m_uRequestRef = PlatformStore::Get().StartProductsRequest(ids, weak_from_this());
}

void CProductsRequestDelegate::OnProductsAnswer(const SStoreProductsAnswer& answer) {
    // Moved to a local first: the callback removes this delegate from its owner's set, and it must
    // not be destroyed while it runs. Its references to the commerce object go when this function
    // returns, and a second answer finds no callback.
    PostValidateCall call = std::move(m_postValidateCall);
    m_postValidateCall = nullptr;
    if (call) call(answer.m_aProducts, answer.m_aInvalidIds);
}

CiOSNonCVNCommerceImpl::CiOSNonCVNCommerceImpl(u32 userId, CNonCVNCommerce* commerce) : m_pCommerce(commerce) {
    setM_userId(userId);
}

CiOSNonCVNCommerceImpl::~CiOSNonCVNCommerceImpl() = default;

void CiOSNonCVNCommerceImpl::validateProducts(PurchasableProducts* products) {
    std::vector<std::string> ids;
    {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        m_pPurchaseableItems = products;
        // The identifiers are copied under the lock, and the request is started after it is
        // released, so the store is not called with the lock held.
        ids = ProductIds(products);
    }
    const u64 request = PlatformStore::Get().StartProductsRequest(ids, weak_from_this());
    std::lock_guard<std::recursive_mutex> hold(m_tLock);
    m_uRequestRef = request;
}

void CiOSNonCVNCommerceImpl::OnProductsAnswer(const SStoreProductsAnswer& answer) {
    std::lock_guard<std::recursive_mutex> hold(m_tLock);
    RemoveInvalid(m_pPurchaseableItems, answer.m_aInvalidIds);
    // Merges into the dictionary instead of replacing it, so products fetched singly by GetProduct
    // remain known.
    for (const SStoreProduct& p : answer.m_aProducts) m_productDictionary[p.m_sProductId] = p;
}

void CiOSNonCVNCommerceImpl::Detach() {
    std::set<std::shared_ptr<CProductsRequestDelegate>> abandoned;
    {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        m_pPurchaseableItems = nullptr;
        m_pCommerce = nullptr;
        // Breaks a reference cycle: this object holds the delegates, and their callbacks hold this
        // object. Without the swap, a request that is never answered would keep all of them alive.
        abandoned.swap(m_productRequests);
    }
    // Their completions hold this object; they go outside the lock.
}

bool CiOSNonCVNCommerceImpl::HasProduct(const std::string& productId) const {
    std::lock_guard<std::recursive_mutex> hold(m_tLock);
    return m_productDictionary.count(productId) != 0;
}

u32 CiOSNonCVNCommerceImpl::GetPendingRequestCount() const {
    std::lock_guard<std::recursive_mutex> hold(m_tLock);
    return u32(m_productRequests.size());
}

// Answers from the dictionary when it can; otherwise it asks the store and blocks the caller for
// up to m_iTimeoutMs. On false, product is left unchanged.
bool CiOSNonCVNCommerceImpl::GetProduct(const std::string& productId, SStoreProduct& product) {
    {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        auto found = m_productDictionary.find(productId);
        if (found != m_productDictionary.end()) {
            product = found->second;
            return true;
        }
    }
    // Shared with the request's callback, so an answer after the time-out still finds a live
    // object.
    auto wait = std::make_shared<CProductWait>();
    AddProductsToProductDict({productId}, wait);
    // The lock is not held here, as the callback needs it to store the product. The result is
    // ignored because the lookup below decides, and so also catches an answer that arrived just at
    // the time-out.
    wait->Wait(m_iTimeoutMs);
    std::lock_guard<std::recursive_mutex> hold(m_tLock);
    auto found = m_productDictionary.find(productId);
    if (found == m_productDictionary.end()) return false;
    product = found->second;
    return true;
}

void CiOSNonCVNCommerceImpl::AddProductsToProductDict(const std::vector<std::string>& ids,
                                                      std::shared_ptr<CProductWait> wait) {
    auto delegate = std::make_shared<CProductsRequestDelegate>();
    {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        // Inserted before the request starts: the store gets a weak reference, so this set is what
        // keeps the delegate alive after the function returns.
        m_productRequests.insert(delegate);
    }
    // Holds the commerce object and the delegate until the answer is handled.
    std::shared_ptr<CiOSNonCVNCommerceImpl> self = shared_from_this();
    // The callback is stored inside the delegate; a strong reference here would make the delegate
    // keep itself alive.
    std::weak_ptr<CProductsRequestDelegate> weakDelegate = delegate;
    delegate->validate(ids, [self, weakDelegate, wait](const std::vector<SStoreProduct>& products,
                                                       const std::vector<std::string>&) {
        {
            std::lock_guard<std::recursive_mutex> hold(self->m_tLock);
            for (const SStoreProduct& p : products) self->m_productDictionary[p.m_sProductId] = p;
            if (std::shared_ptr<CProductsRequestDelegate> d = weakDelegate.lock()) self->m_productRequests.erase(d);
        }
        // Signalled after the dictionary is filled, so the woken GetProduct finds the new product.
        if (wait) wait->Answered();
    });
}

// Leaves price untouched when the product cannot be found or its price cannot be formatted. An
// unknown product can block the caller for the length of GetProduct's wait.
void CiOSNonCVNCommerceImpl::GetLocalisedPrice(CString& price, const CString& productId) {
    SStoreProduct product;
    if (!GetProduct(productId.c_str(), product)) return;
    std::string text;
    if (!StorePriceFormat::FormatCurrency(product.m_fPrice, product.m_sPriceLocale.c_str(), text)) return;
    price.Assign(text.c_str());
}

CiOSNonCVNCommerce* CiOSNonCVNCommerce::Create(u32* userId, CNonCVNCommerce* commerce) {
    CiOSNonCVNCommerce* object = new CiOSNonCVNCommerce();
    object->m_pImpl = std::make_shared<CiOSNonCVNCommerceImpl>(userId ? *userId : CCommerceBase::kNoUser, commerce);
    return object;
}

void CiOSNonCVNCommerce::Destroy(CiOSNonCVNCommerce** commerce) {
    if (!commerce || !*commerce) return;
    (*commerce)->m_pImpl->Detach();
    (*commerce)->m_pImpl.reset();
    // Detach and the reset above come first. A callback still running may hold the implementation
    // a little longer, but it no longer refers to the game's objects.
    delete *commerce;
    *commerce = nullptr;
}

void CiOSNonCVNCommerce::Update(CiOSNonCVNCommerce* commerce) {
    if (commerce) commerce->m_pImpl->Update();
}

void CiOSNonCVNCommerce::SetUserId(CiOSNonCVNCommerce* commerce, u32* userId) {
    if (commerce && userId) commerce->m_pImpl->setM_userId(*userId);
}

void CiOSNonCVNCommerce::ValidateProducts(CiOSNonCVNCommerce* commerce, PurchasableProducts* products) {
    // The list is kept by pointer and edited when the answer comes, so it must stay alive until
    // Destroy or a later call replaces it.
    if (commerce) commerce->m_pImpl->validateProducts(products);
}

void CiOSNonCVNCommerce::GetLocalisedPrice(CiOSNonCVNCommerce* commerce, CString& price, const CString& productId) {
    if (commerce) commerce->m_pImpl->GetLocalisedPrice(price, productId);
}
