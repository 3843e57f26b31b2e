// The BlueZ back end against a BlueZ stand-in (python3-dbusmock's bluez5
// template, GATT objects added through its mock interface) on a private bus
// this test starts and stops.
#include "core/string/paths.h"
#include "platform/ble/bluez_central.h"
#include "tests/ble/ble_fixture.h"
#include "tests/core/no_new_threads.h"
#include "tests/core/watchdog.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace BleTest;

namespace {
const char* const kDev = "/org/bluez/hci0/dev_11_22_33_44_55_66";

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> all = env;
    for (char** e = environ; *e; ++e) all.emplace_back(*e);
    for (auto& e : all) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void StopProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}
}  // namespace

class BlueZTest : public BleFixture {
protected:
    void SetUp() override {
        BleFixture::SetUp();
        if (access("/usr/bin/dbus-daemon", X_OK) != 0 || access("/usr/lib/python3/dist-packages/dbusmock", F_OK) != 0)
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing (scripts/setup.sh installs them)";
        m_address = "unix:path=" + m_dir + "/bus";
        m_busPid = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_address}, {});
        ASSERT_GT(m_busPid, 0);
        for (int i = 0; i < 200 && access((m_dir + "/bus").c_str(), F_OK) != 0; ++i) Thread::SleepMs(10);
        m_mockPid = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", "bluez5"},
                          {"DBUS_SESSION_BUS_ADDRESS=" + m_address});
        ASSERT_GT(m_mockPid, 0);
        ASSERT_TRUE(WaitForName()) << "the BlueZ stand-in never took its name";
    }
    void TearDown() override {
        Shutdown();
        if (m_bluez) m_bluez->Stop();
        m_bluez.reset();
        StopProcess(m_mockPid);
        StopProcess(m_busPid);
        BleFixture::TearDown();
    }

    bool WaitForName() {
        for (int i = 0; i < 300; ++i) {
            if (Mock("assert bus.name_has_owner('org.bluez')")) return true;
            Thread::SleepMs(20);
        }
        return false;
    }
    // Runs python against the stand-in: bus, mock (org.bluez.Mock on "/")
    // and dm(path) (its generic mock interface) are at hand.
    bool Mock(const std::string& code) {
        const std::string script = m_dir + "/mock.py";
        {
            std::ofstream f(script);
            f << "import dbus, sys\n"
                 "bus = dbus.bus.BusConnection('"
              << m_address
              << "')\n"
                 "mock = dbus.Interface(bus.get_object('org.bluez', '/'), 'org.bluez.Mock')\n"
                 "def dm(p): return dbus.Interface(bus.get_object('org.bluez', p), 'org.freedesktop.DBus.Mock')\n"
                 "def ay(b): return dbus.Array([dbus.Byte(x) for x in b], signature='y')\n"
              << code << "\n";
        }
        pid_t pid = Spawn({"/usr/bin/python3", script}, {});
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // A guitar with its two services, as bluetoothd exports them.
    void AddGuitar(const std::string& maker) {
        const std::string dis = std::string(kDev) + "/service0010", gs = std::string(kDev) + "/service0020";
        std::string code =
            "mock.AddDevice('hci0', '11:22:33:44:55:66', 'Ble Guitar')\n"
            "dm('" + std::string(kDev) + "').UpdateProperties('org.bluez.Device1', {'UUIDs': dbus.Array(['00001523-0000-1000-8000-00805f9b34fb'], signature='s')})\n"
            "root = dm('/')\n"
            "root.AddObject('" + dis + "', 'org.bluez.GattService1', {'UUID': '0000180a-0000-1000-8000-00805f9b34fb', 'Device': dbus.ObjectPath('" + kDev + "'), 'Primary': True}, [])\n"
            "root.AddObject('" + dis + "/char0011', 'org.bluez.GattCharacteristic1', {'UUID': '00002a29-0000-1000-8000-00805f9b34fb', 'Service': dbus.ObjectPath('" + dis + "'), 'Value': ay(b'')}, [('ReadValue', 'a{sv}', 'ay', 'ret = [dbus.Byte(x) for x in b\"" + maker + "\"]')])\n"
            "root.AddObject('" + dis + "/char0013', 'org.bluez.GattCharacteristic1', {'UUID': '00002a23-0000-1000-8000-00805f9b34fb', 'Service': dbus.ObjectPath('" + dis + "'), 'Value': ay(b'')}, [('ReadValue', 'a{sv}', 'ay', 'ret = [dbus.Byte(x) for x in bytes([1,2,3,4,5,6,7,8])]')])\n"
            "root.AddObject('" + gs + "', 'org.bluez.GattService1', {'UUID': '533e1523-3abe-f33f-cd00-594e8b0a8ea3', 'Device': dbus.ObjectPath('" + kDev + "'), 'Primary': True}, [])\n"
            "root.AddObject('" + gs + "/char0021', 'org.bluez.GattCharacteristic1', {'UUID': '533e1524-3abe-f33f-cd00-594e8b0a8ea3', 'Service': dbus.ObjectPath('" + gs + "'), 'Value': ay(bytes(20))}, "
            "[('ReadValue', 'a{sv}', 'ay', 'ret = [dbus.Byte(0)] * 20'), ('StartNotify', '', '', ''), ('StopNotify', '', '', '')])\n";
        ASSERT_TRUE(Mock(code));
    }
    bool NotifyReport(const std::vector<u8>& report) {
        std::string bytes = "bytes([";
        for (u8 b : report) bytes += std::to_string(b) + ",";
        bytes += "])";
        return Mock("dm('" + std::string(kDev) + "/service0020/char0021').UpdateProperties('org.bluez.GattCharacteristic1', {'Value': ay(" +
                    bytes + ")})");
    }
    // A discovery over the BlueZ central instead of the simulated one.
    void StartOverBlueZ() {
        Shutdown();
        Ble::CBlueZCentral::SOptions options;
        options.busAddress = m_address;
        m_bluez = std::make_unique<Ble::CBlueZCentral>(m_queue, options);
        m_discovery = std::make_unique<CBleDiscovery>(*m_bluez, m_defaults.get());
        CBleDiscovery::Install(m_discovery.get());
        m_discovery->SetPeripheralDelegate(&m_output);
        m_discovery->SetDiscoveryDelegate(&m_output);
        std::string error;
        ASSERT_TRUE(m_bluez->Start(&error)) << error;
    }
    static bool Subscribed(const BleDescriptorRef& d) {
        for (const auto& svc : d->m_pPeripheral->Services())
            for (const auto& c : svc->Characteristics())
                if (c->Uuid() == BleUuid::GuitarInput() && c->IsNotifying()) return true;
        return false;
    }
    std::string Dump() const {
        std::string out;
        for (const auto& l : m_lines.Lines()) out += l + "\n";
        return out;
    }
    bool Wait(const std::function<bool()>& done) { return m_queue.RunUntil(done, 5000); }

    std::string m_address;
    pid_t m_busPid = -1, m_mockPid = -1;
    std::unique_ptr<Ble::CBlueZCentral> m_bluez;
};

TEST_F(BlueZTest, AdapterStateFollowsTheBus) {
    StartOverBlueZ();
    ASSERT_TRUE(Wait([&] { return m_discovery->PreviousCentralState() == i32(Ble::ECentralState::Unsupported); }));
    ASSERT_TRUE(Mock("mock.AddAdapter('hci0', 'host')"));
    ASSERT_TRUE(Wait([&] { return m_discovery->PreviousCentralState() == i32(Ble::ECentralState::PoweredOn); }));
    ASSERT_TRUE(Mock("dm('/org/bluez/hci0').UpdateProperties('org.bluez.Adapter1', {'Powered': False})"));
    ASSERT_TRUE(Wait([&] { return m_discovery->PreviousCentralState() == i32(Ble::ECentralState::PoweredOff); }));
    EXPECT_EQ(m_output.poweredOff, 1);
    EXPECT_TRUE(m_lines.Has("LeDiscovery : CBCentralManagerStatePoweredOff"));
}

// Without the thread that reads the bus the central does not start: it says
// why, lets the connection go, and a later start takes a new one.
TEST_F(BlueZTest, ACentralWhoseBusThreadCannotBeMadeDoesNotStart) {
    Ble::CBlueZCentral::SOptions options;
    options.busAddress = m_address;
    Ble::CBlueZCentral central(m_queue, options);
    std::string error;
    {
        const CNoNewThreads noThreads;
        EXPECT_FALSE(central.Start(&error));
    }
    EXPECT_NE(error.find("the bus thread could not be created"), std::string::npos) << error;
    error.clear();
    EXPECT_TRUE(central.Start(&error)) << error;
    central.Stop();
    m_queue.RunPending();  // its state reports, before it goes
}

TEST_F(BlueZTest, AGuitarIsFoundConnectedReadPairedAndReconnected) {
    ASSERT_TRUE(Mock("mock.AddAdapter('hci0', 'host')"));
    AddGuitar("StarterPack");
    StartOverBlueZ();
    ASSERT_TRUE(Wait([&] { return m_discovery->PreviousCentralState() == i32(Ble::ECentralState::PoweredOn); }));
    m_discovery->SetRestrictToPairedDevices(0);
    m_discovery->StartScanningForGuitars();
    ASSERT_TRUE(Wait([&] {
        auto all = m_discovery->Descriptors();
        return !all.empty() && dynamic_cast<CBleService*>(all[0]->ServiceRef()) && Subscribed(all[0]);
    })) << Dump();
    BleDescriptorRef d = m_discovery->Descriptors()[0];
    EXPECT_EQ(d->m_pPeripheral->Name(), "Ble Guitar");
    EXPECT_EQ(d->m_eGuitarType, 1);
    EXPECT_EQ(d->m_pGuitarID, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(m_lines.Has("DeviceInformationService characteristic was starter pack\n"));

    // The pairing press arrives as a changed value.
    ASSERT_TRUE(NotifyReport(Report(0x02)));
    ASSERT_TRUE(Wait([&] { return d->m_iGuitarNum == 0; }));
    EXPECT_EQ(Posted(), (std::vector<std::string>{"EVENT_IOS_GUITAR_FOUND=0", "EVENT_IOS_PAIRED_GUITAR_CONNECTED=0",
                                                  "EVENT_IOS_PAIRED_GUITAR_OF_TYPE=1"}));
    ASSERT_TRUE(NotifyReport(Report(0x01)));
    ASSERT_TRUE(Wait([&] { return m_output.reports.size() == 2; }));
    EXPECT_TRUE(GuitarStatus::IsAttached(0));
    EXPECT_EQ(GuitarStatus::Get(0)->m_iButtonState.load() & 0xFF, 0x01u);
    // A short value never reaches the record.
    ASSERT_TRUE(NotifyReport({0x02, 0x00}));
    ASSERT_TRUE(Wait([&] { return m_lines.Has("BleService : report of 2 bytes"); }));
    EXPECT_EQ(m_output.reports.size(), 2u);

    // The link drops: the slot goes, and the guitar is asked back at once.
    m_events.seen.clear();
    // (the stand-in's own disconnect: the guitar went away)
    ASSERT_TRUE(Mock("dbus.Interface(bus.get_object('org.bluez', '" + std::string(kDev) + "'), 'org.bluez.Device1').Disconnect()"));
    ASSERT_TRUE(Wait([&] { return !m_events.seen.empty(); }));
    EXPECT_EQ(Posted(), (std::vector<std::string>{"EVENT_IOS_PAIRED_GUITAR_DISCONNECTED=0"}));
    ASSERT_TRUE(Wait([&] { return d->IsConnected() && dynamic_cast<CBleService*>(d->ServiceRef()) != nullptr; }));
    ASSERT_TRUE(Wait([&] { return Subscribed(d); })) << Dump();
    ASSERT_TRUE(NotifyReport(Report(0x02)));
    ASSERT_TRUE(Wait([&] { return d->m_iGuitarNum == 0; }));
}

// A bus that takes the connection and never answers (its listener accepts
// nothing; the connection waits in its backlog): the start gives up with a
// reason in bounded time instead of waiting for the bus's greeting for ever.
class SilentBusTest : public BleFixture {
protected:
    void SetUp() override {
        BleFixture::SetUp();
        m_path = m_dir + "/silent";
        m_listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(m_listener, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        ASSERT_LT(m_path.size(), sizeof(at.sun_path));
        std::strcpy(at.sun_path, m_path.c_str());
        ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
        ASSERT_EQ(listen(m_listener, 8), 0);
    }
    void TearDown() override {
        if (m_listener >= 0) close(m_listener);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        BleFixture::TearDown();
    }
    std::string m_path;
    int m_listener = -1;
};

TEST_F(SilentBusTest, AStartAgainstABusThatNeverAnswersFailsInBoundedTime) {
    const std::string address = "unix:path=" + m_path;
    struct SCase {
        const char* name;
        bool systemBus;  // reached through the system bus's address variable
    };
    for (const SCase& c : {SCase{"a private bus", false}, SCase{"the system bus", true}}) {
        SCOPED_TRACE(c.name);
        Ble::CBlueZCentral::SOptions options;
        if (c.systemBus)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        else
            options.busAddress = address;
        Ble::CBlueZCentral central(m_queue, options);
        std::string error;
        const auto began = std::chrono::steady_clock::now();
        {
            const CWatchdog guard("the start against a silent bus", std::chrono::seconds(20));
            EXPECT_FALSE(central.Start(&error));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
        EXPECT_NE(error.find("cannot reach the bus: the bus did not answer"), std::string::npos) << error;
        central.Stop();
    }
}

// Match rules only choose which broadcast signals reach the central: a
// signal sent to its connection by name arrives whatever its sender. A local
// process that is not the Bluetooth service sends such signals: neither a
// changed value (a guitar report) nor a removed adapter is taken from it.
TEST_F(BlueZTest, SignalsSentToTheCentralByAnotherProcessAreIgnored) {
    ASSERT_TRUE(Mock("mock.AddAdapter('hci0', 'host')"));
    AddGuitar("StarterPack");
    StartOverBlueZ();
    ASSERT_TRUE(Wait([&] { return m_discovery->PreviousCentralState() == i32(Ble::ECentralState::PoweredOn); }));
    m_discovery->SetRestrictToPairedDevices(0);
    m_discovery->StartScanningForGuitars();
    ASSERT_TRUE(Wait([&] {
        auto all = m_discovery->Descriptors();
        return !all.empty() && dynamic_cast<CBleService*>(all[0]->ServiceRef()) && Subscribed(all[0]);
    })) << Dump();
    BleDescriptorRef d = m_discovery->Descriptors()[0];
    ASSERT_TRUE(NotifyReport(Report(0x02)));
    ASSERT_TRUE(Wait([&] { return d->m_iGuitarNum == 0; }));
    const size_t before = m_output.reports.size();

    // To every other connection on the bus, from one that owns no name.
    const std::string charPath = std::string(kDev) + "/service0020/char0021";
    ASSERT_TRUE(Mock(
        "owner = bus.get_name_owner('org.bluez')\n"
        "names = [n for n in bus.list_names() if n.startswith(':') and n not in (owner, bus.get_unique_name())]\n"
        "assert names\n"
        "for n in names:\n"
        "    m = dbus.lowlevel.SignalMessage('" + charPath + "', 'org.freedesktop.DBus.Properties', 'PropertiesChanged')\n"
        "    m.set_destination(n)\n"
        "    m.append('org.bluez.GattCharacteristic1', dbus.Dictionary({'Value': ay(bytes([0x40] + [0] * 19))}, signature='sv'), "
        "dbus.Array([], signature='s'))\n"
        "    bus.send_message(m)\n"
        "    r = dbus.lowlevel.SignalMessage('/', 'org.freedesktop.DBus.ObjectManager', 'InterfacesRemoved')\n"
        "    r.set_destination(n)\n"
        "    r.append(dbus.ObjectPath('/org/bluez/hci0'), dbus.Array(['org.bluez.Adapter1'], signature='s'))\n"
        "    bus.send_message(r)\n"
        "bus.flush()\n"));
    // A report from the service itself, sent after them, marks their arrival.
    ASSERT_TRUE(NotifyReport(Report(0x01)));
    ASSERT_TRUE(Wait([&] { return m_output.reports.size() > before; }))
        << "state " << m_discovery->PreviousCentralState() << "\n" << Dump();
    m_queue.RunPending();
    ASSERT_EQ(m_output.reports.size(), before + 1) << Dump();
    EXPECT_EQ(m_output.reports.back().second, Report(0x01));
    EXPECT_EQ(m_discovery->PreviousCentralState(), i32(Ble::ECentralState::PoweredOn));
}

namespace {
// A private bus whose BlueZ stand-in reports its adapter's properties again
// and again, as fast as it can, until it is stopped.
class CChattyBus {
public:
    bool Start() {
        char dir[] = "/tmp/engine_ble_exit_XXXXXX";
        if (!mkdtemp(dir)) return false;
        m_dir = dir;
        const std::string address = AddressIn(m_dir);
        m_busPid = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, {});
        for (int i = 0; i < 200 && access((m_dir + "/bus").c_str(), F_OK) != 0; ++i) Thread::SleepMs(10);
        m_mockPid = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", "bluez5"},
                          {"DBUS_SESSION_BUS_ADDRESS=" + address});
        const std::string script = m_dir + "/chatter.py";
        std::ofstream(script) << "import dbus, time\n"
                                 "bus = dbus.bus.BusConnection('" << address << "')\n"
                                 "for _ in range(300):\n"
                                 "    if bus.name_has_owner('org.bluez'): break\n"
                                 "    time.sleep(0.02)\n"
                                 "dbus.Interface(bus.get_object('org.bluez', '/'), 'org.bluez.Mock').AddAdapter('hci0', 'host')\n"
                                 "a = dbus.Interface(bus.get_object('org.bluez', '/org/bluez/hci0'), 'org.freedesktop.DBus.Mock')\n"
                                 "open('" << m_dir << "/talking', 'w').close()\n"
                                 "n = 0\n"
                                 "while True:\n"
                                 "    n += 1\n"
                                 "    a.UpdateProperties('org.bluez.Adapter1', {'Powered': True, 'Alias': 'host %d' % n})\n";
        m_chatterPid = Spawn({"/usr/bin/python3", script}, {});
        for (int i = 0; i < 500 && access((m_dir + "/talking").c_str(), F_OK) != 0; ++i) Thread::SleepMs(10);
        return m_busPid > 0 && m_mockPid > 0 && m_chatterPid > 0 && access((m_dir + "/talking").c_str(), F_OK) == 0;
    }
    // The bus's address when its folder is dir (also the children's documents).
    static std::string AddressIn(const std::string& dir) { return "unix:path=" + dir + "/bus"; }
    const std::string& Folder() const { return m_dir; }
    ~CChattyBus() {
        StopProcess(m_chatterPid);
        StopProcess(m_mockPid);
        StopProcess(m_busPid);
        if (!m_dir.empty()) (void)std::system(("rm -rf '" + m_dir + "'").c_str());
    }

private:
    std::string m_dir;
    pid_t m_busPid = -1, m_mockPid = -1, m_chatterPid = -1;
};

// What the program does with its radio: the shell makes the process's own
// discovery on the system bus, and the process ends from main while the
// central's bus thread still turns the bus's reports into queued work.
[[noreturn]] void EndTheProcessWhileTheRadioTalks(const std::string& folder) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", CChattyBus::AddressIn(folder).c_str(), 1);
    setenv("ENGINE_BLE", "bluez", 1);
    Platform::SetDocumentsPath(folder.c_str());
    Platform::SetSystemLogMuted(true);
    CBleDiscovery* discovery = BleDiscovery::CreateDefault();
    if (!discovery) _exit(3);
    // The bus's reports reach the central once its match rules are in: the
    // process ends when a good many of them have come through the queue.
    u32 reports = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reports < 200 && std::chrono::steady_clock::now() < deadline) {
        reports += Ble::MainQueue().RunPending();
        Thread::SleepMs(1);
    }
    const bool talking = reports >= 200 && discovery->PreviousCentralState() == i32(Ble::ECentralState::PoweredOn);
    if (!talking) _exit(4);
    std::exit(0);
}
}  // namespace

// At the process's end nothing the bus thread reaches may go before the
// central stops that thread. Under the sanitizers a queue destroyed first is
// a report (and a failed exit) of the process.
TEST(BlueZProcessEnd, TheProcessEndsWhileTheBusKeepsReporting) {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0 || access("/usr/lib/python3/dist-packages/dbusmock", F_OK) != 0)
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing (scripts/setup.sh installs them)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again from its start: the bus is the parent's.
    const char* const kBusVariable = "ENGINE_TEST_CHATTY_BUS";
    std::unique_ptr<CChattyBus> bus;
    if (!std::getenv(kBusVariable)) {
        bus = std::make_unique<CChattyBus>();
        ASSERT_TRUE(bus->Start()) << "the BlueZ stand-in did not start talking";
        setenv(kBusVariable, bus->Folder().c_str(), 1);
    }
    const std::string folder = std::getenv(kBusVariable);
    // Each end is a race with the bus thread's last reports: a few of them.
    constexpr int kRuns = 4;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EXIT(EndTheProcessWhileTheRadioTalks(folder), ::testing::ExitedWithCode(0), "");
    }
    if (bus) unsetenv(kBusVariable);
}
