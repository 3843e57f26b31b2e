#pragma once
// The first-party store: product information, payments and the payment
// queue's transactions, and the purchase receipt. This platform has no store
// of its own; the stand-in answers products from the catalogue it is given
// and completes only the payments its driver approves. Every answer and
// every transaction update reaches its listener on the store's own callback
// thread, never on the caller's.
#include "core/base/types.h"
#include "core/string/string.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One product of the store: its identifier (at most 31 characters) and
// the marketplace item the product grants.
struct SFirstPartyProductType {
    static constexpr u32 kMaxIdLength = 31;
    CFixedString<kMaxIdLength + 1> m_szProductId;
    u32 m_uFirstPartySkuId = 0;
};

// A product as the store describes it.
struct SStoreProduct {
    std::string m_sProductId;
    std::string m_sTitle;
    f64 m_fPrice = 0.0;
    // The locale the store prices the product in ("en_US", "de_DE", ...).
    std::string m_sPriceLocale;
};

struct SStoreProductsAnswer {
    std::vector<SStoreProduct> m_aProducts;
    // Asked-for identifiers the store does not sell, in the order asked.
    std::vector<std::string> m_aInvalidIds;
};

class IStoreProductsListener {
public:
    virtual ~IStoreProductsListener() = default;
    // On the callback thread. A request that fails gets no call at all.
    virtual void OnProductsAnswer(const SStoreProductsAnswer& answer) = 0;
};

enum class EStoreTransactionState : u32 {
    kPurchasing = 0,
    kPurchased = 1,
    kFailed = 2,
    kRestored = 3,
    kDeferred = 4,
};

// A snapshot of one transaction of the payment queue.
struct SStoreTransaction {
    u64 m_uHandle = 0;  // the queue's own name for it; 0 is none
    EStoreTransactionState m_eState = EStoreTransactionState::kPurchasing;
    std::string m_sProductId;      // the payment's product
    std::string m_sTransactionId;  // empty while purchasing
    // The transaction this one restores or renews; empty: none.
    std::string m_sOriginalTransactionId;
    bool HasOriginal() const { return !m_sOriginalTransactionId.empty(); }
};

class IStoreTransactionObserver {
public:
    virtual ~IStoreTransactionObserver() = default;
    // On the callback thread; the batch in the queue's order.
    virtual void OnTransactionsUpdated(const std::vector<SStoreTransaction>& transactions) = 0;
};

class IPlatformStore {
public:
    static constexpr u32 kMaxProducts = 128;
    virtual ~IPlatformStore() = default;
    // Asks about the products; the listener is held weakly, so an answer
    // for a listener that is gone is dropped. Returns the request's id.
    virtual u64 StartProductsRequest(const std::vector<std::string>& ids,
                                     std::weak_ptr<IStoreProductsListener> listener) = 0;
    // Adding an observer hands it every unfinished transaction again.
    virtual void AddTransactionObserver(std::weak_ptr<IStoreTransactionObserver> observer) = 0;
    virtual void RemoveTransactionObserver(const IStoreTransactionObserver* observer) = 0;
    virtual void AddPayment(const SStoreProduct& product) = 0;
    // Takes the transaction out of the queue; it is not delivered again.
    virtual void FinishTransaction(u64 handle) = 0;
    // The purchase receipt; false when the device holds none.
    virtual bool ReadReceipt(std::vector<u8>& bytes) = 0;
};

// The price in the currency style of a locale: false for a locale it does
// not know (the text is then left alone).
namespace StorePriceFormat {
bool FormatCurrency(f64 price, const char* locale, std::string& text);
}

// The store of this platform: products come from its catalogue, payments
// wait for the driver's word. One callback thread runs every delivery in
// order.
class CPlatformStoreStandIn final : public IPlatformStore {
public:
    CPlatformStoreStandIn();
    ~CPlatformStoreStandIn() override;

    u64 StartProductsRequest(const std::vector<std::string>& ids,
                             std::weak_ptr<IStoreProductsListener> listener) override;
    void AddTransactionObserver(std::weak_ptr<IStoreTransactionObserver> observer) override;
    void RemoveTransactionObserver(const IStoreTransactionObserver* observer) override;
    void AddPayment(const SStoreProduct& product) override;
    void FinishTransaction(u64 handle) override;
    bool ReadReceipt(std::vector<u8>& bytes) override;

    // The driver's side.
    void SetCatalogue(std::vector<SStoreProduct> products);
    // Off: products requests wait for AnswerHeldRequests (or are dropped).
    void SetAnswering(bool answering);
    // Answers every held request now, from the catalogue as it is.
    u32 AnswerHeldRequests();
    // Forgets the held requests: they never get an answer.
    u32 DropHeldRequests();
    u32 GetHeldRequestCount() const;
    // The identifiers of each products request since the last call.
    std::vector<std::vector<std::string>> TakeRequests();
    u32 GetRequestCount() const;

    // A payment in the queue, by product (the oldest unsettled first);
    // 0 when there is none.
    u64 FindPayment(const std::string& productId) const;
    // Settles a purchasing transaction and delivers it. The transaction
    // ids are made up here; original: the id this one restores, or empty.
    bool ApprovePayment(u64 handle, const std::string& original = std::string());
    bool DeclinePayment(u64 handle);
    // A purchased transaction already in the queue (as after a restart),
    // delivered when an observer is added.
    u64 AddUnfinishedPurchase(const std::string& productId, const std::string& transactionId,
                              const std::string& original = std::string());
    bool IsFinished(u64 handle) const;
    u32 GetPaymentCount() const;
    u32 GetObserverCount() const;
    void SetReceipt(std::vector<u8> bytes);
    void ClearReceipt();

    // True when no delivery is queued or running.
    bool IsIdle() const;
    // Blocks until IsIdle; never call it from the callback thread.
    void WaitIdle() const;
    // Runs the work on the callback thread, after what is queued.
    void RunOnCallbackThread(std::function<void()> work);
    bool IsCallbackThread() const;
    // Back to a fresh store: no catalogue, queue, observers or receipt.
    void Reset();

private:
    struct SHeld {
        std::vector<std::string> ids;
        std::weak_ptr<IStoreProductsListener> listener;
    };
    struct SEntry {
        SStoreTransaction transaction;
        bool finished = false;
    };
    void Queue(std::function<void()> work);
    void DeliverLocked(const std::vector<SStoreTransaction>& batch);
    SStoreProductsAnswer AnswerLocked(const std::vector<std::string>& ids) const;
    void RunCallbacks();

    mutable std::mutex m_tLock;
    mutable std::condition_variable m_tWake;
    mutable std::condition_variable m_tIdle;
    std::deque<std::function<void()>> m_aWork;
    bool m_bRunning = false;
    bool m_bStop = false;
    std::vector<SStoreProduct> m_aCatalogue;
    bool m_bAnswering = true;
    std::vector<SHeld> m_aHeld;
    std::vector<std::vector<std::string>> m_aRequests;
    u64 m_uNextRequest = 1;
    struct SObserver {
        const IStoreTransactionObserver* raw;  // compared without locking
        std::weak_ptr<IStoreTransactionObserver> observer;
    };
    std::vector<SObserver> m_aObservers;
    std::vector<SEntry> m_aQueue;
    u64 m_uNextHandle = 1;
    u32 m_uNextTransactionId = 1000;
    bool m_bHasReceipt = false;
    std::vector<u8> m_aReceipt;
    std::thread m_tThread;
};

namespace PlatformStore {
// The store in use: the one installed, else the process's stand-in.
IPlatformStore& Get();
// Null goes back to the stand-in.
void Set(IPlatformStore* store);
CPlatformStoreStandIn& StandIn();
}  // namespace PlatformStore
