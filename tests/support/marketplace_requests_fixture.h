#pragma once
// The marketplace request queue's tests: a clock the test moves, a source of
// marketplace operations that the test ends as it likes (each call recorded
// with its destination), a manager that counts what its listeners were told,
// and a recorder of the events the requests post.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "shop/commerce/marketplace.h"
#include "shop/marketplace/errors.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marketplacetest {

// Nanosecond ticks that move only when told.
class CManualTicks final : public ITickSource {
public:
    u64 GetTicks() override { return m_uNow; }
    u64 GetTicksPerSecond() override { return 1000000000ull; }
    void Advance(f64 seconds) { m_uNow += u64(seconds * 1e9); }

private:
    u64 m_uNow = 5000000000ull;
};

// An operation of the marketplace's own class that the test ends.
class CTestOp final : public CMarketplace::CMarketplaceOp {
public:
    CTestOp() : CMarketplace::CMarketplaceOp(nullptr) {}
    void Destroy() override { delete this; }
    void Start() override {}
    void Poll() override {}
    // The marketplace's update ends an operation so: its final state, then
    // the done flag.
    void End(u32 state, u32 errorCode = 0) {
        m_uState.store(state);
        m_uErrorCode = errorCode;
        Complete();
    }
};

enum class ECall { Inventory, InventoryPage, Balance, Purchase, Consume };

struct SCall {
    ECall kind = ECall::Inventory;
    Pointer<CMarketplace::CMarketplaceOp> op;
    CMarketplaceInventoryItems* inventory = nullptr;
    CMarketplaceBalanceList* balances = nullptr;
    CMarketplacePurchaseItems* items = nullptr;
    SMarketplaceRequestItem* consumed = nullptr;
    u32 pageIndex = 0;
    u32 pageSize = 0;
    std::vector<u32> ids;
    u16 resultLimit = 0;
    CTestOp* Op() const { return static_cast<CTestOp*>(op.Get()); }
};

// Installed as the requests' operation source while it lives.
class CTestMarketplace final : public IMarketplaceOperations {
public:
    CTestMarketplace() { IMarketplaceOperations::Install(this); }
    ~CTestMarketplace() override { IMarketplaceOperations::Install(nullptr); }
    CTestMarketplace(const CTestMarketplace&) = delete;
    CTestMarketplace& operator=(const CTestMarketplace&) = delete;

    void RequestInventory(Op& op, CMarketplaceInventoryItems& destination, bool*, CTimeValue, u32 pageIndex,
                          u32 pageSize) override {
        destination.Clear();
        SCall& call = Add(ECall::Inventory, op);
        call.inventory = &destination;
        call.pageIndex = pageIndex;
        call.pageSize = pageSize;
    }
    void RequestInventoryPage(Op& op, const u32* itemIds, u16 idCount, CMarketplaceInventoryItems& destination,
                              CTimeValue, u16 resultLimit) override {
        destination.Clear();
        SCall& call = Add(ECall::InventoryPage, op);
        call.inventory = &destination;
        call.ids.assign(itemIds, itemIds + idCount);
        call.resultLimit = resultLimit;
    }
    void RequestBalance(Op& op, CMarketplaceBalanceList& destination) override {
        destination.Clear();
        Add(ECall::Balance, op).balances = &destination;
    }
    void PurchaseSkus(Op& op, CMarketplacePurchaseItems& items) override { Add(ECall::Purchase, op).items = &items; }
    void ConsumeItems(Op& op, SMarketplaceRequestItem& item) override { Add(ECall::Consume, op).consumed = &item; }

    u32 Count() const { return u32(m_calls.size()); }
    SCall& Last() { return m_calls.back(); }
    SCall& At(u32 i) { return m_calls.at(i); }

    // The last operation succeeds; for an inventory read, after n items
    // (shop ids from firstId) were written into its destination.
    void SucceedLast() { Last().Op()->End(CAsyncOperation::STATE_SUCCEEDED); }
    void FailLast(u32 errorCode = 0, u32 state = CAsyncOperation::STATE_FAILED) { Last().Op()->End(state, errorCode); }
    void FillLast(u32 n, u32 firstId = 100) {
        for (u32 i = 0; i < n; ++i) {
            SMarketplaceInventoryItem item;
            item.m_uShopItemID = firstId + i;
            item.m_uQuantity = 1;
            Last().inventory->PushBack(item);
        }
    }

private:
    SCall& Add(ECall kind, Op& op) {
        op = new CTestOp();
        SCall call;
        call.kind = kind;
        call.op = op;
        m_calls.push_back(call);
        return m_calls.back();
    }
    std::vector<SCall> m_calls;
};

// The manager's side: what each listener was told, in order.
class CTestOwner final : public IMarketplaceRequestOwner {
public:
    f32 GetRequestTimeout() const override { return m_fTimeout; }
    void OnQueueCleared() override { m_iState = 3; }
    CMarketplaceBalanceList* GetBalanceList() override { return &m_balances; }
    void PostBankBalanceUpdated() override { m_log.push_back("bank-updated"); }
    void OnBalanceReceived(u32 context) override { m_log.push_back("balance:" + std::to_string(context)); }
    void OnInventoryReceived(u32 context) override { m_log.push_back("inventory:" + std::to_string(context)); }
    void OnPurchaseFinished(const SMarketplaceRequestItem* items, u32 count, i32 itemId) override {
        std::string line = "purchased:" + std::to_string(itemId);
        for (u32 i = 0; i < count; ++i) line += " " + std::to_string(items[i].m_uId) + "x" +
                                                 std::to_string(items[i].m_uQuantity) + "@" +
                                                 items[i].m_szTransaction.c_str();
        m_log.push_back(line);
    }
    void ConsumePlayTokens(const SMarketplaceRequestItem& item) override {
        m_log.push_back("tokens:" + std::to_string(item.m_uQuantity));
    }
    void ConsumeItem(const SMarketplaceRequestItem& item) override {
        m_log.push_back("item:" + std::to_string(item.m_uId));
    }
    void DebitVantaCash(u32 price) override { m_log.push_back("debit-cash:" + std::to_string(price)); }
    void DebitCoins(u32 price) override { m_log.push_back("debit-coins:" + std::to_string(price)); }

    f32 m_fTimeout = 60.0f;
    i32 m_iState = 0;
    CMarketplaceBalanceList m_balances;
    std::vector<std::string> m_log;
};

struct SOnlineError {
    i32 type, code, priority, option;
    std::string title, description;
};
struct SPurchaseResponse {
    u32 state, sku, quantity;
    std::string transaction;
    i32 shopItemType, itemId;
    u32 price;
    i32 currency;
};
struct SConsumeResponse {
    u32 state, id, quantity;
    std::string transaction;
    i32 shopItemType;
};
struct SPage {
    u32 count, kind, firstId;
};

// Every event of the queue and its requests, as delivered, in order.
class CEventRecorder {
public:
    CEventRecorder() {
        for (const Row& row : kRows) EventManager::Instance().Subscribe(row.name, EventDelegate(this, row.handler));
    }
    ~CEventRecorder() {
        for (const Row& row : kRows) EventManager::Instance().Unsubscribe(row.name, EventDelegate(this, row.handler));
    }
    CEventRecorder(const CEventRecorder&) = delete;
    CEventRecorder& operator=(const CEventRecorder&) = delete;

    std::vector<std::string> order;
    std::vector<SOnlineError> errors;
    std::vector<SPurchaseResponse> purchases;
    std::vector<SConsumeResponse> consumes;
    std::vector<SPage> pages;
    u32 cachingStarted = 0, allPages = 0, kind = 0;

private:
    using Handler = void (CEventRecorder::*)(u32, u32, u32, uptr);
    struct Row {
        const char* name;
        Handler handler;
    };
    void OnError(u32, u32 k, u32, uptr v) {
        const auto* e = PayloadAs<CEventDataOnlineError>(k, v);
        if (!e) return;
        errors.push_back({e->m_iSource, e->m_iCode, e->m_iValueC, e->m_iValueD, e->m_szOptionKey.c_str(),
                          e->m_szDescriptionKey.c_str()});
        order.push_back("error");
    }
    void OnPurchase(u32, u32 k, u32, uptr v) {
        const auto* r = PayloadAs<CEventDataMarketplacePurchaseResponse>(k, v);
        if (!r) return;
        purchases.push_back({r->m_uResult, r->m_auValues[0], r->m_auValues[1], r->m_szProductID.c_str(), r->m_iState,
                             r->m_iQuantity, r->m_uValue, r->m_iBalance});
        order.push_back("purchase-response");
        kind = k;
    }
    void OnConsume(u32, u32 k, u32, uptr v) {
        const auto* r = PayloadAs<CEventDataMarketplaceConsumeResponse>(k, v);
        if (!r) return;
        consumes.push_back({r->m_uResult, r->m_auValues[0], r->m_uQuantity, r->m_szProductID.c_str(), r->m_iState});
        order.push_back("consume-response");
        kind = k;
    }
    void OnPage(u32, u32 k, u32, uptr v) {
        const auto* p = PayloadAs<CEventData_InventoryPageReceived>(k, v);
        if (!p) return;
        pages.push_back({p->m_uItemCount, p->m_uPageKind, p->m_uItemCount ? p->m_aItems[0].m_uShopItemID : 0});
        order.push_back("page");
        kind = k;
    }
    void OnCaching(u32, u32, u32, uptr) {
        ++cachingStarted;
        order.push_back("caching-started");
    }
    void OnAllPages(u32, u32, u32, uptr) {
        ++allPages;
        order.push_back("all-pages");
    }
    static constexpr Row kRows[] = {
        {MarketplaceErrors::kEvent, &CEventRecorder::OnError},
        {MarketplaceEvents::kPurchaseResponse, &CEventRecorder::OnPurchase},
        {MarketplaceEvents::kConsumeResponse, &CEventRecorder::OnConsume},
        {MarketplaceEvents::kPageReceived, &CEventRecorder::OnPage},
        {MarketplaceEvents::kCachingStarted, &CEventRecorder::OnCaching},
        {MarketplaceEvents::kAllPagesReceived, &CEventRecorder::OnAllPages},
    };
};

// A queue over the test's clock, source and manager, with its events recorded.
class MarketplaceQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    CManualTicks ticks;
    CTestOwner owner;
    CTestMarketplace marketplace;
    CEventRecorder events;
    CQbtvMarketPlaceRequestQueue queue{&owner, nullptr, &ticks};
};

}  // namespace marketplacetest
