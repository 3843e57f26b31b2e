/*
 * Plays a whole launch of the guitar stack inside the test process and records what comes out of
 * it. Work from the radio waits in one queue that the test runs itself, so a test acts, settles
 * the queue and then reads the recorded reports, slot changes, events and log lines. Boot and
 * Shutdown bracket one radio and discovery, while the defaults folder outlives them so that
 * Restart can act as a second launch. The event manager, guitar status, installed discovery and
 * log observer are shared by the whole process, which is why set-up and tear-down deal with them
 * explicitly.
 */
#pragma once
// A simulated radio with guitars, the real discovery object on top, real
// user defaults in a temporary folder, and the engine's event manager.
#include "core/event/event_manager.h"
#include "input/ble_discovery.h"
#include "input/ble_services.h"
#include "input/guitar_status.h"
#include "platform/ble/sim_central.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace BleTest {

// Makes a full report of 20 bytes in which only the first two vary. Report(2) gives 02 00 08 00 80
// in hex, followed by fifteen zeros.
inline std::vector<u8> Report(u8 byte0, u8 byte1 = 0) {
    std::vector<u8> r(20, 0);
    r[0] = byte0;
    r[1] = byte1;
    r[2] = 8;
    r[4] = 0x80;
    return r;
}

struct SPosted {
    std::string name;
    uptr value;
    bool operator==(const SPosted& o) const { return name == o.name && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const SPosted& p) { return os << p.name << "=" << p.value; }

// Keeps the events in the order they arrive, whatever their names, since each listener appends to
// the same list. Names are kept as bare pointers and must stay valid until Stop; string literals
// do.
class CEventLog {
public:
    void Listen(const std::vector<const char*>& names) {
        for (const char* n : names) {
            m_listeners.push_back(std::make_unique<CListener>(this, n));
            // The delegate holds the listener's address. Each listener is allocated on its own so
            // that this address stays put when the vector grows.
            EventManager::Instance().Subscribe(n, EventDelegate(m_listeners.back().get(), &CListener::On));
        }
    }
    void Stop() {
        // Unsubscribing uses a delegate rebuilt from the same object and method, so it must come
        // before the listeners are destroyed.
        for (auto& l : m_listeners) EventManager::Instance().Unsubscribe(l->name, EventDelegate(l.get(), &CListener::On));
        m_listeners.clear();
    }
    std::vector<SPosted> seen;

private:
    struct CListener {
        CListener(CEventLog* o, const char* n) : owner(o), name(n) {}
        void On(u32, u32, u32, uptr value) { owner->seen.push_back({name, value}); }
        CEventLog* owner;
        const char* name;
    };
    std::vector<std::unique_ptr<CListener>> m_listeners;
};

// Lines may be logged from a thread other than the test's, so each access takes the lock. Searches
// match any part of a line.
class CLines {
public:
    // The observer is a plain function with a user pointer, so the object to fill comes in through
    // that pointer.
    static void Observe(const char* line, void* user) {
        auto* self = static_cast<CLines*>(user);
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_lines.emplace_back(line);
    }
    bool Has(const std::string& text) const {
        std::lock_guard<std::mutex> g(m_lock);
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    size_t Count(const std::string& text) const {
        std::lock_guard<std::mutex> g(m_lock);
        return size_t(std::count_if(m_lines.begin(), m_lines.end(),
                                    [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.clear();
    }
    // Returns a copy, so the caller can walk the lines without holding the lock while more arrive.
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Records what the discovery hands its delegates.
class CRecordingOutput final : public IBleServiceProtocol, public IBleDiscoveryProtocol {
public:
    void ReceiveBleGuitarData(const u8* data, u16 length, i32 guitar) override {
        // The bytes are copied into the record, which then does not depend on the caller's buffer,
        // and are also passed on so that the guitar's status changes too.
        reports.push_back({guitar, std::vector<u8>(data, data + length)});
        GuitarStatus::ReceiveReport(data, length, guitar);
    }
    void SetConnected(u32 connected, i32 guitar) override {
        // The pair holds the guitar first and the state second, the reverse of the parameters.
        slotChanges.push_back({guitar, connected});
        GuitarStatus::SetConnected(connected, guitar);
    }
    void DiscoveryStatePoweredOff() override { ++poweredOff; }
    std::vector<std::pair<i32, std::vector<u8>>> reports;
    std::vector<std::pair<i32, u32>> slotChanges;
    int poweredOff = 0;
};

class BleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/engine_ble_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        Platform::SetSystemLogMuted(true);
        Platform::SetSystemLogObserver(&CLines::Observe, &m_lines);
        // The manager lives on between tests, so only the first test that finds it uninitialised
        // sets it up.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GuitarStatus::ResetAll();
        s_external = false;
        CBleDiscovery::SetExternalDisplayQuery(&External);
        m_defaults = std::make_unique<CUserDefaults>(m_dir);
        Boot();
        // Listening starts after Boot, so events posted during the first launch are not recorded.
        // The subscriptions then last through Restart, whose events are added to the same list.
        m_events.Listen({"EVENT_IOS_PAIRED_GUITAR_CONNECTED", "EVENT_IOS_PAIRED_GUITAR_OF_TYPE",
                         "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", "EVENT_IOS_GUITAR_FOUND"});
    }
    void TearDown() override {
        // Events posted while the stack goes down are kept out of the log. The line observer is
        // removed further down, before m_lines is destroyed.
        m_events.Stop();
        Shutdown();
        CBleDiscovery::SetExternalDisplayQuery(nullptr);
        Platform::SetSystemLogObserver(nullptr, nullptr);
        Platform::SetSystemLogMuted(false);
        GuitarStatus::ResetAll();
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }

    // A launch: a new radio and discovery over the same user-defaults file.
    void Boot(bool radioOn = true) {
        // Replacing the central destroys the old one, to which an existing discovery still refers,
        // so Shutdown must have run before any second Boot.
        m_central = std::make_unique<Ble::CSimCentral>(m_queue);
        m_discovery = std::make_unique<CBleDiscovery>(*m_central, m_defaults.get());
        CBleDiscovery::Install(m_discovery.get());
        m_discovery->SetPeripheralDelegate(&m_output);
        m_discovery->SetDiscoveryDelegate(&m_output);
        if (radioOn) m_central->SetRadio(Ble::ECentralState::PoweredOn);
        // The radio's state is delivered before scanning is asked for, so the discovery already
        // knows whether the radio is on.
        Settle();
        m_discovery->StartScanningForGuitars();
        Settle();
    }
    // The discovery refers to the central and so goes first; the queue is run once more in
    // between, while the central still exists. A second call finds both pointers empty and does no
    // harm, which matters because BlueZTest shuts down before the base tear-down does.
    void Shutdown() {
        Settle();
        CBleDiscovery::Install(nullptr);
        m_discovery.reset();
        m_queue.RunPending();
        m_central.reset();
    }
    void Restart() {
        Shutdown();
        GuitarStatus::ResetAll();
        // A fresh object loaded from the folder carries over only what was saved to disk, as a
        // real relaunch would.
        m_defaults = std::make_unique<CUserDefaults>(m_dir);
        m_defaults->Load();
        // The recorder is emptied in place, so its address stays the same. Events and log lines
        // from before the restart are kept.
        m_output = CRecordingOutput();
        Boot();
    }
    void Settle() { m_queue.RunPending(); }

    std::shared_ptr<Ble::CSimGuitar> AddGuitar(const std::string& id, std::vector<u8> systemId,
                                               const std::string& maker = "Guitar Maker") {
        auto g = Ble::CSimGuitar::MakeGuitar(id, systemId, maker);
        m_central->AddGuitar(g);
        Settle();
        return g;
    }
    BleDescriptorRef DescriptorOf(const std::shared_ptr<Ble::CSimGuitar>& g) {
        for (const auto& d : m_discovery->Descriptors())
            if (d->m_pPeripheral->Identifier() == g->identifier) return d;
        // Null means that the discovery has no descriptor with this guitar's identifier.
        return nullptr;
    }
    // The pairing press, and what it made of the slot.
    i32 Press(const std::shared_ptr<Ble::CSimGuitar>& g, u8 byte0 = 2) {
        EXPECT_TRUE(m_central->Notify(g, Report(byte0)));
        Settle();
        BleDescriptorRef d = DescriptorOf(g);
        // Here -9 means that no descriptor was found, which sets it apart from a slot number read
        // from one.
        return d ? d->m_iGuitarNum : -9;
    }
    std::vector<std::string> Posted() const {
        std::vector<std::string> out;
        // Gives each event as name=value, for example EVENT_IOS_GUITAR_FOUND=0, so one comparison
        // checks names, values and order.
        for (const auto& p : m_events.seen) out.push_back(p.name + "=" + std::to_string(p.value));
        return out;
    }

    static bool External() { return s_external; }
    // The query is a plain function pointer, so its answer has to be static. It outlives a test,
    // and SetUp sets it back to false.
    static inline bool s_external = false;

    std::string m_dir;
    // Declared before the central and the discovery so that it is destroyed after them. The
    // recorders below are destroyed before the discovery, so TearDown has to shut the stack down
    // first.
    Ble::CQueue m_queue;
    std::unique_ptr<CUserDefaults> m_defaults;
    std::unique_ptr<Ble::CSimCentral> m_central;
    std::unique_ptr<CBleDiscovery> m_discovery;
    CRecordingOutput m_output;
    CEventLog m_events;
    CLines m_lines;
};

}  // namespace BleTest
