/*
 * Acts as a store inside the process: it formats prices, answers product requests from a
 * catalogue, and keeps a payment queue whose transactions are settled by explicit calls. Public
 * calls change the state under one mutex and put closures on a work queue; a single thread takes
 * them off in order and calls the listeners with the mutex released. Each closure carries a
 * snapshot and a weak pointer, so later changes don't alter what it delivers. The functions at the
 * end choose between an installed store and this one.
 */
#include "platform/store/store.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// How one locale writes a price. The affixes are UTF-8 and carry their own spacing; decimals of 0
// drops the decimal mark too.
struct SCurrencyStyle {
    const char* locale;
    const char* prefix;
    const char* suffix;
    char decimal;
    char grouping;
    u32 decimals;
};
// The locales the stand-in's catalogue prices in.
constexpr SCurrencyStyle kStyles[] = {
    {"en_US", "$", "", '.', ',', 2},     {"en_CA", "$", "", '.', ',', 2},   {"en_AU", "$", "", '.', ',', 2},
    {"en_GB", "\xC2\xA3", "", '.', ',', 2}, {"de_DE", "", " \xE2\x82\xAC", ',', '.', 2},
    {"fr_FR", "", " \xE2\x82\xAC", ',', ' ', 2}, {"ja_JP", "\xC2\xA5", "", '.', ',', 0},
};
}  // namespace

namespace StorePriceFormat {
bool FormatCurrency(f64 price, const char* locale, std::string& text) {
    // The bound keeps the scaled price in range for llround: 1e15 times 100 is 1e17, well inside
    // 64 bits.
    if (!locale || !std::isfinite(price) || std::fabs(price) >= 1e15) return false;
    const SCurrencyStyle* style = nullptr;
    for (const SCurrencyStyle& s : kStyles)
        if (std::strcmp(s.locale, locale) == 0) style = &s;
    if (!style) return false;
    u64 scale = 1;
    for (u32 i = 0; i < style->decimals; ++i) scale *= 10;
    const bool negative = price < 0;
    const u64 units = u64(std::llround(std::fabs(price) * f64(scale)));
    const u64 whole = units / scale, fraction = units % scale;
    std::string digits = std::to_string(whole), grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever a multiple of three digits is left, but not before the
        // first: 1234567 gets one at i = 1 and one at i = 4.
        if (i && (digits.size() - i) % 3 == 0) grouped += style->grouping;
        grouped += digits[i];
    }
    std::string out = negative ? "-" : "";
    out += style->prefix;
    out += grouped;
    if (style->decimals) {
        char buffer[24];
        // Zero-padded to the number of decimals, so a fraction of 5 prints as 05 and not as 5.
        std::snprintf(buffer, sizeof buffer, "%0*llu", int(style->decimals), static_cast<unsigned long long>(fraction));
        out += style->decimal;
        out += buffer;
    }
    out += style->suffix;
    text = std::move(out);
    return true;
}
}  // namespace StorePriceFormat

// The thread starts in the body, when every member it uses has been initialised.
CPlatformStoreStandIn::CPlatformStoreStandIn() { m_tThread = std::thread([this] { RunCallbacks(); }); }

// Work already queued still runs before the join returns. This must not happen on the callback
// thread, which cannot join itself.
CPlatformStoreStandIn::~CPlatformStoreStandIn() {
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        m_bStop = true;
    }
    m_tWake.notify_all();
    if (m_tThread.joinable()) m_tThread.join();
}

void CPlatformStoreStandIn::RunCallbacks() {
    std::unique_lock<std::mutex> hold(m_tLock);
    for (;;) {
        m_tWake.wait(hold, [this] { return m_bStop || !m_aWork.empty(); });
        // The wait also ends on a stop with work left; that work is run first, and the thread
        // leaves only once the queue is empty.
        if (m_aWork.empty()) return;  // stopping with nothing left
        std::function<void()> work = std::move(m_aWork.front());
        m_aWork.pop_front();
        // Covers the time when the work is off the queue but not finished; without it the store
        // would look idle in the middle of a delivery.
        m_bRunning = true;
        // The mutex is not recursive, and a listener may call the store from its callback, so the
        // work runs unlocked.
        hold.unlock();
        work();
        work = nullptr;  // what the work held goes on this thread, unlocked
        hold.lock();
        m_bRunning = false;
        if (m_aWork.empty()) m_tIdle.notify_all();
    }
}

// The caller holds m_tLock. Waking one thread is enough, since only the callback thread waits on
// m_tWake.
void CPlatformStoreStandIn::Queue(std::function<void()> work) {
    m_aWork.push_back(std::move(work));
    m_tWake.notify_one();
}

void CPlatformStoreStandIn::RunOnCallbackThread(std::function<void()> work) {
    std::lock_guard<std::mutex> hold(m_tLock);
    Queue(std::move(work));
}

bool CPlatformStoreStandIn::IsCallbackThread() const { return std::this_thread::get_id() == m_tThread.get_id(); }

bool CPlatformStoreStandIn::IsIdle() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return m_aWork.empty() && !m_bRunning;
}

// On the callback thread this would never return: m_bRunning stays true until the very work that
// is waiting has ended.
void CPlatformStoreStandIn::WaitIdle() const {
    std::unique_lock<std::mutex> hold(m_tLock);
    m_tIdle.wait(hold, [this] { return m_aWork.empty() && !m_bRunning; });
}

// The caller holds m_tLock. Asking for a, b, a with only a in the catalogue gives one product a
// and one invalid id b. If the catalogue lists an id twice, the later entry wins.
SStoreProductsAnswer CPlatformStoreStandIn::AnswerLocked(const std::vector<std::string>& ids) const {
    SStoreProductsAnswer answer;
    std::vector<std::string> seen;
    for (const std::string& id : ids) {
        bool duplicate = false;
        for (const std::string& s : seen) duplicate = duplicate || s == id;
        if (duplicate) continue;  // the request is a set
        seen.push_back(id);
        const SStoreProduct* found = nullptr;
        for (const SStoreProduct& p : m_aCatalogue)
            if (p.m_sProductId == id) found = &p;
        if (found)
            answer.m_aProducts.push_back(*found);
        else
            answer.m_aInvalidIds.push_back(id);
    }
    return answer;
}

// The answer is made here, not at delivery, so a SetCatalogue that follows doesn't change it.
// While answering is off only the ids are kept, and the catalogue is looked at when the request is
// released.
u64 CPlatformStoreStandIn::StartProductsRequest(const std::vector<std::string>& ids,
                                                std::weak_ptr<IStoreProductsListener> listener) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_aRequests.push_back(ids);
    const u64 id = m_uNextRequest++;
    if (!m_bAnswering) {
        m_aHeld.push_back({ids, std::move(listener)});
        return id;
    }
    SStoreProductsAnswer answer = AnswerLocked(ids);
    Queue([listener = std::move(listener), answer = std::move(answer)] {
        if (std::shared_ptr<IStoreProductsListener> l = listener.lock()) l->OnProductsAnswer(answer);
    });
    return id;
}

void CPlatformStoreStandIn::SetCatalogue(std::vector<SStoreProduct> products) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_aCatalogue = std::move(products);
}

// Turning it on again doesn't release the requests already held; those still wait for
// AnswerHeldRequests.
void CPlatformStoreStandIn::SetAnswering(bool answering) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_bAnswering = answering;
}

u32 CPlatformStoreStandIn::AnswerHeldRequests() {
    std::lock_guard<std::mutex> hold(m_tLock);
    const u32 n = u32(m_aHeld.size());
    for (SHeld& held : m_aHeld) {
        SStoreProductsAnswer answer = AnswerLocked(held.ids);
        Queue([listener = std::move(held.listener), answer = std::move(answer)] {
            if (std::shared_ptr<IStoreProductsListener> l = listener.lock()) l->OnProductsAnswer(answer);
        });
    }
    m_aHeld.clear();
    return n;
}

u32 CPlatformStoreStandIn::DropHeldRequests() {
    // Declared outside the locked scope, so the entries are destroyed after the mutex is released.
    std::vector<SHeld> dropped;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        dropped.swap(m_aHeld);
    }
    return u32(dropped.size());
}

u32 CPlatformStoreStandIn::GetHeldRequestCount() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return u32(m_aHeld.size());
}

// Empties the record, so GetRequestCount starts again from 0.
std::vector<std::vector<std::string>> CPlatformStoreStandIn::TakeRequests() {
    std::lock_guard<std::mutex> hold(m_tLock);
    std::vector<std::vector<std::string>> out;
    out.swap(m_aRequests);
    return out;
}

u32 CPlatformStoreStandIn::GetRequestCount() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return u32(m_aRequests.size());
}

// The caller holds m_tLock. Each observer gets its own work item with a copy of the batch, so a
// payment approved before its first delivery is still reported as purchasing, then as purchased.
void CPlatformStoreStandIn::DeliverLocked(const std::vector<SStoreTransaction>& batch) {
    if (batch.empty()) return;
    for (const SObserver& entry : m_aObservers)
        Queue([observer = entry.observer, batch] {
            if (std::shared_ptr<IStoreTransactionObserver> o = observer.lock()) o->OnTransactionsUpdated(batch);
        });
}

void CPlatformStoreStandIn::AddTransactionObserver(std::weak_ptr<IStoreTransactionObserver> observer) {
    // Looked at before the lock: the last reference may go here.
    const IStoreTransactionObserver* raw = observer.lock().get();
    if (!raw) return;
    std::lock_guard<std::mutex> hold(m_tLock);
    // The address alone is not enough: a new observer may be allocated where a dead one was, and
    // must not be taken for it.
    for (const SObserver& o : m_aObservers)
        if (o.raw == raw && !o.observer.expired()) return;
    m_aObservers.push_back({raw, observer});
    // Everything not finished is replayed as one batch, payments still purchasing included. It is
    // queued under the same lock as the registration, so later updates come after it.
    std::vector<SStoreTransaction> unfinished;
    for (const SEntry& e : m_aQueue)
        if (!e.finished) unfinished.push_back(e.transaction);
    if (unfinished.empty()) return;
    Queue([observer, unfinished] {
        if (std::shared_ptr<IStoreTransactionObserver> o = observer.lock()) o->OnTransactionsUpdated(unfinished);
    });
}

// Also clears out observers that are gone. Deliveries already queued hold their own weak pointer,
// so a removed observer that is still alive can get them after this returns.
void CPlatformStoreStandIn::RemoveTransactionObserver(const IStoreTransactionObserver* observer) {
    std::lock_guard<std::mutex> hold(m_tLock);
    for (size_t i = 0; i < m_aObservers.size();) {
        if (m_aObservers[i].raw == observer || m_aObservers[i].observer.expired())
            m_aObservers.erase(m_aObservers.begin() + i);
        else
            ++i;
    }
}

// Only the product's id is kept. The entry is added and its purchasing update queued under one
// lock, so no settlement can be delivered ahead of it.
void CPlatformStoreStandIn::AddPayment(const SStoreProduct& product) {
    std::lock_guard<std::mutex> hold(m_tLock);
    SEntry entry;
    entry.transaction.m_uHandle = m_uNextHandle++;
    entry.transaction.m_eState = EStoreTransactionState::kPurchasing;
    entry.transaction.m_sProductId = product.m_sProductId;
    m_aQueue.push_back(entry);
    DeliverLocked({entry.transaction});
}

// Only marks the entry, which stays in m_aQueue for IsFinished and GetPaymentCount. A payment
// still purchasing, or an unknown handle, is left as it is.
void CPlatformStoreStandIn::FinishTransaction(u64 handle) {
    std::lock_guard<std::mutex> hold(m_tLock);
    for (SEntry& e : m_aQueue)
        if (e.transaction.m_uHandle == handle && e.transaction.m_eState != EStoreTransactionState::kPurchasing)
            e.finished = true;
}

bool CPlatformStoreStandIn::ReadReceipt(std::vector<u8>& bytes) {
    std::lock_guard<std::mutex> hold(m_tLock);
    if (!m_bHasReceipt) return false;
    bytes = m_aReceipt;
    return true;
}

// Entries are appended in order, so the first match is the oldest. Handles start at 1, which
// leaves 0 free for none.
u64 CPlatformStoreStandIn::FindPayment(const std::string& productId) const {
    std::lock_guard<std::mutex> hold(m_tLock);
    for (const SEntry& e : m_aQueue)
        if (e.transaction.m_sProductId == productId && e.transaction.m_eState == EStoreTransactionState::kPurchasing)
            return e.transaction.m_uHandle;
    return 0;
}

// Only a purchasing entry can be settled, so a second approval or a decline of the same handle
// returns false and delivers nothing.
bool CPlatformStoreStandIn::ApprovePayment(u64 handle, const std::string& original) {
    std::lock_guard<std::mutex> hold(m_tLock);
    for (SEntry& e : m_aQueue) {
        if (e.transaction.m_uHandle != handle || e.transaction.m_eState != EStoreTransactionState::kPurchasing)
            continue;
        e.transaction.m_eState = EStoreTransactionState::kPurchased;
        e.transaction.m_sTransactionId = std::to_string(m_uNextTransactionId++);
        e.transaction.m_sOriginalTransactionId = original;
        DeliverLocked({e.transaction});
        return true;
    }
    return false;
}

// A failed transaction takes its id from the same counter as an approved one: after a fresh start,
// an approval gets 1000 and a decline after it 1001.
bool CPlatformStoreStandIn::DeclinePayment(u64 handle) {
    std::lock_guard<std::mutex> hold(m_tLock);
    for (SEntry& e : m_aQueue) {
        if (e.transaction.m_uHandle != handle || e.transaction.m_eState != EStoreTransactionState::kPurchasing)
            continue;
        e.transaction.m_eState = EStoreTransactionState::kFailed;
        e.transaction.m_sTransactionId = std::to_string(m_uNextTransactionId++);
        DeliverLocked({e.transaction});
        return true;
    }
    return false;
}

// Nothing is queued here: observers already added are not told of it, and one added later gets it
// in its replay.
u64 CPlatformStoreStandIn::AddUnfinishedPurchase(const std::string& productId, const std::string& transactionId,
                                                 const std::string& original) {
    std::lock_guard<std::mutex> hold(m_tLock);
    SEntry entry;
    entry.transaction.m_uHandle = m_uNextHandle++;
    entry.transaction.m_eState = EStoreTransactionState::kPurchased;
    entry.transaction.m_sProductId = productId;
    entry.transaction.m_sTransactionId = transactionId;
    entry.transaction.m_sOriginalTransactionId = original;
    m_aQueue.push_back(entry);
    return entry.transaction.m_uHandle;
}

bool CPlatformStoreStandIn::IsFinished(u64 handle) const {
    std::lock_guard<std::mutex> hold(m_tLock);
    for (const SEntry& e : m_aQueue)
        if (e.transaction.m_uHandle == handle) return e.finished;
    return false;
}

u32 CPlatformStoreStandIn::GetPaymentCount() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return u32(m_aQueue.size());
}

// Observers that are gone stay in the list until a removal or Reset, so they are skipped in the
// count.
u32 CPlatformStoreStandIn::GetObserverCount() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    u32 n = 0;
    for (const SObserver& o : m_aObservers) n += o.observer.expired() ? 0u : 1u;
    return n;
}

// Presence is kept apart from the bytes, so an empty vector still counts as a receipt.
void CPlatformStoreStandIn::SetReceipt(std::vector<u8> bytes) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_bHasReceipt = true;
    m_aReceipt = std::move(bytes);
}

void CPlatformStoreStandIn::ClearReceipt() {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_bHasReceipt = false;
    m_aReceipt.clear();
}

// Waits for queued deliveries first, so it must not be called on the callback thread. The counters
// restart, so a handle kept from before may name a new payment afterwards.
void CPlatformStoreStandIn::Reset() {
    WaitIdle();
    // Declared before the lock, so it is destroyed after the mutex has been released.
    std::vector<SHeld> held;
    std::lock_guard<std::mutex> hold(m_tLock);
    held.swap(m_aHeld);
    m_aCatalogue.clear();
    m_bAnswering = true;
    m_aRequests.clear();
    m_aObservers.clear();
    m_aQueue.clear();
    m_bHasReceipt = false;
    m_aReceipt.clear();
    m_uNextRequest = 1;
    m_uNextHandle = 1;
    m_uNextTransactionId = 1000;
}

namespace {
std::atomic<IPlatformStore*> g_pInstalled{nullptr};
}  // namespace

namespace PlatformStore {
// Built on the first call, which also starts its callback thread; with another store installed,
// Get doesn't build it.
CPlatformStoreStandIn& StandIn() {
    static CPlatformStoreStandIn standIn;
    return standIn;
}
IPlatformStore& Get() {
    // Pairs with the release in Set, so a thread that sees the pointer also sees what was written
    // to the store before it was installed.
    IPlatformStore* store = g_pInstalled.load(std::memory_order_acquire);
    return store ? *store : StandIn();
}
// The caller keeps the store alive for as long as it is installed or a reference from Get is in
// use.
void Set(IPlatformStore* store) { g_pInstalled.store(store, std::memory_order_release); }
}  // namespace PlatformStore
