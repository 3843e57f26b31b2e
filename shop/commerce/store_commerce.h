#pragma once
// The platform side of the two commerce features. The wrappers are what the
// features own; each holds one strong reference to its store object, which
// the platform store calls back on its own callback thread.
//
// With the online marketplace (CiOSCommerce): product answers become the
// feature's product details, payments go to the store's payment queue, and
// every purchased transaction's receipt is synchronised with the marketplace
// while the callback thread waits. Only a receipt the service took finishes
// the transaction; any other outcome leaves it in the queue for next time.
//
// Without the online service (CiOSNonCVNCommerce): a dictionary of store
// products filled by bulk or on-demand requests, and their localised
// prices; the first look-up of a product blocks for up to 5000 ms.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/thread.h"
#include "platform/store/store.h"
#include "shop/commerce/commerce.h"
#include "shop/commerce/marketplace.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class lkExchangeTransactionMultipleResults;

// Payload of the marketplace transaction events: a block posted by value
// (not a registered payload class), so its texts are plain NUL-terminated
// arrays that a copy carries whole.
struct SMarketplaceTransactionEvent {
    char m_productID[64] = {};
    char m_marketplaceTransactionID[25] = {};
    char m_transactionID[64] = {};
    u32 m_errorCode = 0;

    SMarketplaceTransactionEvent() = default;
    SMarketplaceTransactionEvent(const char* productId, const char* marketplaceTransactionId,
                                 const char* transactionId, u32 errorCode);
};

struct SCurrentTransaction {
    CFixedString<32> m_productID;
    CFixedString<20> m_transactionID;
    SBuffer m_receiptData;  // from the feature's heap; empty between transactions
    Pointer<CMarketplace::CMarketplaceOp> m_marketplaceOp;  // while the synchronisation runs
};

class CiOSCommerceImpl final : public IStoreProductsListener,
                               public IStoreTransactionObserver,
                               public std::enable_shared_from_this<CiOSCommerceImpl> {
public:
    // initWithUserID:commerce:
    CiOSCommerceImpl(u32 userId, CCommerce* commerce);
    ~CiOSCommerceImpl() override;  // dealloc

    void validateProducts(PurchasableProducts* products);
    void OnProductsAnswer(const SStoreProductsAnswer& answer) override;  // productsRequest:didReceiveResponse:
    void InitPaymentQueue();
    void RemoveFromPaymentQueue();
    void purchase(const std::string& productId);
    void OnTransactionsUpdated(const std::vector<SStoreTransaction>& transactions) override;
    void showTransactionAsInProgress(const SStoreTransaction& transaction, bool deferred);
    bool completeTransaction(const SStoreTransaction& transaction);
    void failedTransaction(const SStoreTransaction& transaction);
    void SendTransactionFailedEvent();
    void MarketplaceSyncResult(const lkExchangeTransactionMultipleResults* results);
    // Applies a product answer that arrived since the last call.
    void Update();
    // The feature is going: nothing reaches it any more.
    void Detach();

    u32 m_userId() const { return m_uUserId; }
    void setM_userId(u32 userId) { m_uUserId = userId; }
    bool IsObservingPaymentQueue() const;
    const SCurrentTransaction& GetCurrentTransaction() const { return m_currentTransaction; }
    u64 GetLatestRequest() const { return m_uRequestRef; }

private:
    void ApplyAnswer(const SStoreProductsAnswer& answer);
    // Steps the receipt through the marketplace, blocking this thread until
    // the game loop has ended the operation; true when the service took it.
    bool SynchroniseReceipt();
    void FreeReceipt();

    u64 m_uRequestRef = 0;
    PurchasableProducts* m_pPurchaseableItems = nullptr;
    std::map<std::string, SStoreProduct> m_productDictionary;
    bool m_initialisedPaymentQueue = false;
    CCommerce* m_pCommerce = nullptr;
    SCurrentTransaction m_currentTransaction;
    IAllocPool* m_pReceiptHeap = nullptr;
    u32 m_uUserId = CCommerceBase::kNoUser;

    // Answers wait here for the game loop; the observer flag is shared
    // with the callback thread.
    mutable std::mutex m_tLock;
    std::vector<SStoreProductsAnswer> m_aArrived;
};

class CiOSCommerce {
public:
    static CiOSCommerce* Create(u32* userId, CCommerce* commerce);
    static void Destroy(CiOSCommerce** commerce);
    static void Update(CiOSCommerce* commerce);
    static void SetUserId(CiOSCommerce* commerce, u32* userId);
    static void Purchase(CiOSCommerce* commerce, const char* productId, const char* unused);
    static void ValidateProducts(CiOSCommerce* commerce, PurchasableProducts* products);

    void OnSynchroniseResults(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCorventReady(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCorventDisconnected(u32 context, u32 kind, u32 reserved, uptr value);

    CiOSCommerceImpl* GetImpl() const { return m_pImpl.get(); }

private:
    CiOSCommerce() = default;
    std::shared_ptr<CiOSCommerceImpl> m_pImpl;
};

// What a waiting price look-up and the late answer share, so that an answer
// after the time-out signals nothing.
class CProductWait;

class CProductsRequestDelegate final : public IStoreProductsListener,
                                       public std::enable_shared_from_this<CProductsRequestDelegate> {
public:
    using PostValidateCall =
        std::function<void(const std::vector<SStoreProduct>& products, const std::vector<std::string>& invalid)>;
    void validate(const std::vector<std::string>& ids, PostValidateCall postValidateCall);
    void OnProductsAnswer(const SStoreProductsAnswer& answer) override;

private:
    PostValidateCall m_postValidateCall;
    u64 m_uRequestRef = 0;
};

class CiOSNonCVNCommerceImpl final : public IStoreProductsListener,
                                     public std::enable_shared_from_this<CiOSNonCVNCommerceImpl> {
public:
    static constexpr i32 kLookupTimeoutMs = 5000;
    CiOSNonCVNCommerceImpl(u32 userId, CNonCVNCommerce* commerce);  // initWithUserID:commerce:
    ~CiOSNonCVNCommerceImpl() override;

    void Update() {}
    // The feature is going: its list is no longer edited and requests still
    // waiting are given up.
    void Detach();
    void validateProducts(PurchasableProducts* products);
    void OnProductsAnswer(const SStoreProductsAnswer& answer) override;
    // The product, or false; may block up to the look-up time-out.
    bool GetProduct(const std::string& productId, SStoreProduct& product);
    void AddProductsToProductDict(const std::vector<std::string>& ids, std::shared_ptr<CProductWait> wait);
    void GetLocalisedPrice(CString& price, const CString& productId);

    u32 m_userId() const { return m_uUserId; }
    void setM_userId(u32 userId) { m_uUserId = userId; }
    bool HasProduct(const std::string& productId) const;
    u32 GetPendingRequestCount() const;
    u64 GetLatestRequest() const { return m_uRequestRef; }
    // The look-up time-out; tests shorten it.
    void SetLookupTimeout(i32 milliseconds) { m_iTimeoutMs = milliseconds; }
    std::recursive_mutex& GetLock() const { return m_tLock; }

private:
    u64 m_uRequestRef = 0;
    PurchasableProducts* m_pPurchaseableItems = nullptr;
    std::map<std::string, SStoreProduct> m_productDictionary;
    CNonCVNCommerce* m_pCommerce = nullptr;
    std::set<std::shared_ptr<CProductsRequestDelegate>> m_productRequests;
    u32 m_uUserId = CCommerceBase::kNoUser;
    i32 m_iTimeoutMs = kLookupTimeoutMs;
    // The dictionary, the request set and the feature's list, between the
    // caller's thread and the callback thread.
    mutable std::recursive_mutex m_tLock;
};

class CiOSNonCVNCommerce {
public:
    static CiOSNonCVNCommerce* Create(u32* userId, CNonCVNCommerce* commerce);
    static void Destroy(CiOSNonCVNCommerce** commerce);
    static void Update(CiOSNonCVNCommerce* commerce);
    static void SetUserId(CiOSNonCVNCommerce* commerce, u32* userId);
    static void ValidateProducts(CiOSNonCVNCommerce* commerce, PurchasableProducts* products);
    static void GetLocalisedPrice(CiOSNonCVNCommerce* commerce, CString& price, const CString& productId);

    CiOSNonCVNCommerceImpl* GetImpl() const { return m_pImpl.get(); }

private:
    CiOSNonCVNCommerce() = default;
    std::shared_ptr<CiOSNonCVNCommerceImpl> m_pImpl;
};
