/*
 * Implements the platform-independent half of a Bluetooth LE central: UUID text, the callback
 * queue, and the bookkeeping between back ends and delegates. Requests go from a peripheral
 * through its central to the back end's Do functions; results return through the Deliver
 * functions, which post work to the queue. The thread draining the queue updates the service tree
 * and calls the delegate, so the tree needs no lock. Connection state is the exception and changes
 * at once on the reporting thread. Queued work names services and characteristics by handle and
 * looks them up when it runs, since a disconnection may have removed them.
 */
#include "platform/ble/ble_central.h"

#include "platform/system_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace Ble {

namespace {
// 0000xxxx-0000-1000-8000-00805F9B34FB
const u8 kBase[16] = {0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Fills in the short value high byte first: 0x1523 puts 0x15 in byte 2 and 0x23 in byte 3.
SUuid SUuid::From16(u16 value) {
    SUuid u;
    for (int i = 0; i < 16; ++i) u.bytes[i] = kBase[i];
    u.bytes[2] = u8(value >> 8);
    u.bytes[3] = u8(value);
    return u;
}

// Writes to out only on success, so a failed parse leaves the caller's value alone. Digits of
// either case are accepted.
bool SUuid::Parse(const std::string& text, SUuid& out) {
    if (text.size() == 4) {
        u32 v = 0;
        for (char c : text) {
            const int h = Hex(c);
            if (h < 0) return false;
            v = v * 16 + u32(h);
        }
        out = From16(u16(v));
        return true;
    }
    if (text.size() != 36) return false;
    SUuid u;
    size_t b = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        // Reading i + 1 stays in range: the groups between dashes have 8, 4, 4, 4 and 12 digits,
        // all even, so the last pair sits at 34 and 35. The 32 digits fill exactly 16 bytes.
        const int hi = Hex(text[i]), lo = Hex(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        u.bytes[b++] = u8(hi * 16 + lo);
        i += 2;
    }
    out = u;
    return true;
}

// Ends the process on malformed text, so it must not be given text that comes from a device or a
// user.
SUuid SUuid::Of(const char* text) {
    SUuid u;
    if (!Parse(text, u)) std::abort();
    return u;
}

std::string SUuid::ToLongString() const {
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return buf;
}

std::string SUuid::ToString() const {
    // Bytes 2 and 3 are left out of the comparison because they carry the short value. A nonzero
    // byte 0 or 1 does not fit in four digits and forces the long form.
    bool base = bytes[0] == 0 && bytes[1] == 0;
    for (int i = 4; i < 16 && base; ++i) base = bytes[i] == kBase[i];
    char buf[40];
    if (base) {
        std::snprintf(buf, sizeof(buf), "%02X%02X", bytes[2], bytes[3]);
        return buf;
    }
    std::string s = ToLongString();
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return s;
}

bool SUuid::operator==(const SUuid& o) const {
    for (int i = 0; i < 16; ++i)
        if (bytes[i] != o.bytes[i]) return false;
    return true;
}

// ---------------------------------------------------------------- queue

void CQueue::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_work.push_back(std::move(work));
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a mutex
    // that is still held.
    m_cond.notify_all();
}

// Takes one item at a time and runs it with the lock released, because the work may itself call
// Post and the mutex is not recursive. Work that keeps posting more work keeps this from
// returning.
u32 CQueue::RunPending() {
    u32 ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_work.empty()) return ran;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        work();
        ++ran;
    }
}

// Pending work runs before the first check of done(), even with a timeout of 0. The deadline
// counts only while the queue is empty, so a steady flow of work can carry the call past it.
bool CQueue::RunUntil(const std::function<bool()>& done, u32 timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        RunPending();
        if (done()) return true;
        std::unique_lock<std::mutex> g(m_lock);
        // The queue is checked under the lock that Post takes, so work posted since RunPending is
        // seen here instead of being slept through. An early wake-up just goes round the loop
        // again.
        if (m_work.empty() && m_cond.wait_until(g, deadline) == std::cv_status::timeout && m_work.empty()) {
            // RunPending locks the same mutex, so it has to be released first.
            g.unlock();
            RunPending();
            return done();
        }
    }
}

bool CQueue::Empty() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_work.empty();
}

CQueue& MainQueue() {
    static CQueue queue;
    return queue;
}

// ----------------------------------------------------------- peripheral

std::string CPeripheral::Name() const {
    std::lock_guard<std::mutex> g(m_nameLock);
    return m_name;
}

void CPeripheral::SetName(const std::string& name) {
    std::lock_guard<std::mutex> g(m_nameLock);
    m_name = name;
}

void CPeripheral::DiscoverServices(const std::vector<SUuid>& filter) { m_central.DoDiscoverServices(*this, filter); }

void CPeripheral::DiscoverCharacteristics(const std::vector<SUuid>& filter, CService& service) {
    m_central.DoDiscoverCharacteristics(*this, service, filter);
}

void CPeripheral::ReadValue(CCharacteristic& characteristic) { m_central.DoReadValue(*this, characteristic); }

void CPeripheral::SetNotifyValue(bool enabled, CCharacteristic& characteristic) {
    m_central.DoSetNotifyValue(*this, characteristic, enabled);
}

// -------------------------------------------------------------- central

void CCentral::Connect(const PeripheralRef& peripheral) {
    if (!peripheral) return;
    // Marked before the back end is asked: a back end that reports the connection from inside
    // DoConnect would otherwise have its Connected overwritten. A peripheral already connecting or
    // connected keeps its state, but the request is still passed on.
    if (peripheral->State() == EPeripheralState::Disconnected) peripheral->SetState(EPeripheralState::Connecting);
    DoConnect(peripheral);
}

void CCentral::CancelConnection(const PeripheralRef& peripheral) {
    if (!peripheral) return;
    DoCancelConnection(peripheral);
}

// Unlike a peripheral's state, the central's state changes on the queue, together with its
// callback. The queued work holds a plain pointer to the central, which must therefore outlive it.
void CCentral::DeliverState(ECentralState state) {
    m_queue.Post([this, state] {
        m_state.store(i32(state), std::memory_order_release);
        if (m_pDelegate) m_pDelegate->DidUpdateState(state);
    });
}

void CCentral::DeliverDiscovered(const PeripheralRef& peripheral, SAdvertisement advertisement, i32 rssi) {
    m_queue.Post([this, peripheral, advertisement = std::move(advertisement), rssi] {
        // An advertisement without a name leaves the earlier name in place.
        if (advertisement.localName) peripheral->SetName(*advertisement.localName);
        if (m_pDelegate) m_pDelegate->DidDiscoverPeripheral(peripheral, advertisement, rssi);
    });
}

void CCentral::DeliverConnected(const PeripheralRef& peripheral) {
    // Set before posting, so State() may run ahead of the callbacks: by the time
    // DidConnectPeripheral is delivered, the link can already be Disconnected again.
    peripheral->SetState(EPeripheralState::Connected);
    m_queue.Post([this, peripheral] {
        if (m_pDelegate) m_pDelegate->DidConnectPeripheral(peripheral);
    });
}

void CCentral::DeliverFailedToConnect(const PeripheralRef& peripheral, SError error) {
    peripheral->SetState(EPeripheralState::Disconnected);
    m_queue.Post([this, peripheral, error = std::move(error)] {
        if (m_pDelegate) m_pDelegate->DidFailToConnectPeripheral(peripheral, error);
    });
}

// The state drops at once, but the services live on until the queued work runs. From then on,
// pointers to them or their characteristics are dead, even inside DidDisconnectPeripheral.
void CCentral::DeliverDisconnected(const PeripheralRef& peripheral, std::optional<SError> error) {
    peripheral->SetState(EPeripheralState::Disconnected);
    m_queue.Post([this, peripheral, error = std::move(error)] {
        // What was discovered belongs to the link that is gone.
        peripheral->m_services.clear();
        if (m_pDelegate) m_pDelegate->DidDisconnectPeripheral(peripheral, error ? &*error : nullptr);
    });
}

void CCentral::DeliverServices(const PeripheralRef& peripheral, std::vector<SAttribute> services,
                               std::optional<SError> error) {
    m_queue.Post([peripheral, services = std::move(services), error = std::move(error)] {
        if (!error) {
            for (const SAttribute& a : services) {
                // A repeated discovery keeps the existing object, so pointers to it and the
                // characteristics found under it survive.
                if (FindService(*peripheral, a.handle)) continue;
                peripheral->m_services.push_back(std::make_unique<CService>(*peripheral, a.uuid, a.handle));
            }
        }
        // The delegate is told of failures too, with the list left as it was. The error pointer is
        // good only during the call.
        if (IPeripheralDelegate* d = peripheral->Delegate()) d->DidDiscoverServices(*peripheral, error ? &*error : nullptr);
    });
}

void CCentral::DeliverCharacteristics(const PeripheralRef& peripheral, std::string serviceHandle,
                                      std::vector<SAttribute> characteristics, std::optional<SError> error) {
    m_queue.Post([peripheral, serviceHandle = std::move(serviceHandle), characteristics = std::move(characteristics),
                  error = std::move(error)] {
        CService* service = FindService(*peripheral, serviceHandle);
        if (!service) return;  // the link went away in between
        if (!error) {
            for (const SAttribute& a : characteristics) {
                // The search covers the whole peripheral, not just this service, so a back end's
                // characteristic handles must be unique across all services.
                if (FindCharacteristic(*peripheral, a.handle)) continue;
                service->m_characteristics.push_back(std::make_unique<CCharacteristic>(*service, a.uuid, a.handle));
            }
        }
        if (IPeripheralDelegate* d = peripheral->Delegate())
            d->DidDiscoverCharacteristics(*peripheral, *service, error ? &*error : nullptr);
    });
}

void CCentral::DeliverValue(const PeripheralRef& peripheral, std::string characteristicHandle, std::vector<u8> value,
                            std::optional<SError> error) {
    m_queue.Post([peripheral, characteristicHandle = std::move(characteristicHandle), value = std::move(value),
                  error = std::move(error)]() mutable {
        CCharacteristic* c = FindCharacteristic(*peripheral, characteristicHandle);
        if (!c) {
            Platform::SystemLog("Ble : value of unknown characteristic %s of %s dropped", characteristicHandle.c_str(),
                                peripheral->Identifier().c_str());
            return;
        }
        // Each report replaces the whole value; a failed read keeps the previous one. The lambda
        // is mutable so that the bytes can be moved out instead of copied.
        if (!error) c->m_value = std::move(value);
        if (IPeripheralDelegate* d = peripheral->Delegate()) d->DidUpdateValue(*peripheral, *c, error ? &*error : nullptr);
    });
}

void CCentral::DeliverNotifyState(const PeripheralRef& peripheral, std::string characteristicHandle, bool notifying,
                                  std::optional<SError> error) {
    m_queue.Post([peripheral, characteristicHandle = std::move(characteristicHandle), notifying, error = std::move(error)] {
        CCharacteristic* c = FindCharacteristic(*peripheral, characteristicHandle);
        if (!c) return;
        // The flag follows the back end's report, not the request, so IsNotifying() stays
        // unchanged between SetNotifyValue and this point.
        if (!error) c->m_bNotifying = notifying;
        if (IPeripheralDelegate* d = peripheral->Delegate())
            d->DidUpdateNotificationState(*peripheral, *c, error ? &*error : nullptr);
    });
}

// Gives null for an unknown handle, which after a disconnection means every handle. It walks the
// list that queued work changes, so it belongs on the thread that drains the queue.
CService* CCentral::FindService(CPeripheral& peripheral, const std::string& handle) {
    for (const auto& s : peripheral.m_services)
        if (s->Handle() == handle) return s.get();
    return nullptr;
}

CCharacteristic* CCentral::FindCharacteristic(CPeripheral& peripheral, const std::string& handle) {
    for (const auto& s : peripheral.m_services)
        for (const auto& c : s->m_characteristics)
            if (c->Handle() == handle) return c.get();
    return nullptr;
}

}  // namespace Ble
