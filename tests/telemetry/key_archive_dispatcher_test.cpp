// The key-archive dispatcher over the real telemetry directory and values,
// configured from a real cloud configuration document through the game's
// listener, writing through the real key-archive interface to the tests'
// lobby server, which reads each write byte for byte.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/clients/config_listeners.h"
#include "online/corvent_core.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/dispatchers/key_archive_dispatcher.h"
#include "telemetry/dispatchers/key_archive_interface.h"
#include "tests/support/online_users.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using taskwire::Wire;

// The eight bytes all differ, so a request with the account's bytes in the wrong order cannot
// match by chance.
constexpr u64 kAccount = 0x0011223344556677ull;
// Apply configures this session and Publish puts values under it; the two must agree or no
// destination finds its value. The threaded test at the end spells the same name out in its own
// document.
constexpr const char* kSession = "SESSION_KA";

// Both the fixed zero in the request's head and each pair's key go through here, so the leading 6
// and the two-byte width are kept in one place.
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }

// The write of these pairs as the server reads it: {key, value, code}.
struct SPair {
    // Keys are 16 bits wide here as in the dispatcher's entries, which cut a larger configured key
    // down.
    uint16_t key;
    // Signed 64 bits whatever integer type the telemetry value had; an unsigned 64-bit value above
    // the signed range therefore shows up negative.
    int64_t value;
    // The number of the update rule: 0 replace, 1 delta, 2 max, 3 min, 4 AND, 5 OR, 6 XOR, 7
    // error, as the merge test's table pairs them.
    uint8_t code;
};
// Builds the whole expected payload: a head with kAccount, the pairs in the order given, and a
// closing zero byte. The comparison is byte for byte, so a test must list its pairs in the order
// the dispatcher sends them.
std::vector<uint8_t> WriteRequest(const std::vector<SPair>& pairs) {
    Wire w = Wire().raw({15}).u8(1).u64(kAccount).append(U16(0));
    for (const SPair& p : pairs) w.append(U16(p.key)).i64(p.value).u8(p.code);
    return w.raw({0}).bytes;
}

// The arguments go into the XML unescaped, so they must hold no markup characters. The key is
// text, not a number, because it is an attribute for the configuration to parse.
std::string Destination(const char* element, const char* key, const char* action,
                        const char* dispatcher = "KeyArchive") {
    return std::string("<Element Name=\"") + element + "\"><Destination DispatcherName=\"" + dispatcher +
           "\" Key=\"" + key + "\" Action=\"" + action + "\"/></Element>";
}

// Either time may be "-1", which turns that kind of write off; most tests do so to watch the other
// kind alone. DeferredSyncTime is left out, so the dispatcher keeps the value it had.
std::string Settings(const char* timer, const char* settle) {
    return std::string("<KeyArchiveDispatcher><TimerInterval>") + timer + "</TimerInterval><DeltaSettleTime>" +
           settle + "</DeltaSettleTime></KeyArchiveDispatcher>";
}

// Time is driven by hand: a test applies a configuration, publishes values, changes them and calls
// Step with the seconds to pass. The dispatcher's requests are then read with Request and answered
// with Succeed or Fail. Without Online() nobody is signed in, so writes fail to start and the
// merged values stay in Pending().
class KeyArchiveDispatcherTest : public ::testing::Test, protected SOnlineUsers {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(registry));
        // Taken off the registry's updates, if there is one, so the registry does not drive it
        // during these tests.
        if (IUpdatable* time = RemoteTimeProvider::Find()) {
            ASSERT_TRUE(registry.RemoveUpdatable(&time));
        }
        directory = TelemetryStart::CreateDirectory(registry, config, telemetryListener);
        ASSERT_NE(directory, nullptr);
        archive = new CKeyArchiveInterface();
        // RegisterService takes the address of an IRegistered pointer, so the concrete pointer has
        // to be copied into one first; r is then reused for the dispatcher.
        IRegistered* r = archive;
        ASSERT_EQ(registry.RegisterService(CKeyArchiveInterface::kKey, &r), 1u);
        dispatcher = new CKeyArchiveDispatcher();
        r = dispatcher;
        ASSERT_EQ(registry.RegisterService(CKeyArchiveDispatcher::kKey, &r), 1u);
        // The listener is built without a pointer to the dispatcher, so the registered instance
        // must be the one Find() gives.
        ASSERT_EQ(CKeyArchiveDispatcher::Find(), dispatcher);
        // As the game start registers it: one listener under both keys.
        ASSERT_TRUE(config.AddListener(&listener, "Telemetry"));
        ASSERT_TRUE(config.AddListener(&listener, "KeyArchiveDispatcher"));
    }
    void TearDown() override {
        // The listeners go first, so that no configuration can arrive during the shutdown. The
        // dispatcher is shut down before the interface it writes through, and the online services
        // stop last.
        config.RemoveListener(&listener, "KeyArchiveDispatcher");
        config.RemoveListener(&listener, "Telemetry");
        // SetUp has no AddListener call for this one: CreateDirectory was handed it together with
        // the configuration.
        config.RemoveListener(&telemetryListener, "Telemetry");
        dispatcher->Shutdown();
        archive->Shutdown();
        users->Shutdown();
        registry.Shutdown();
        StopOnlineUsers();
    }

    // A cloud configuration document of a "Telemetry" section with one
    // session of these elements, and the settings.
    void Apply(const std::string& elements, const std::string& settings) {
        // The settings stand beside the Telemetry section, not inside it, which is why the
        // listener is registered under two keys.
        const std::string doc = "<CloudConfig><Telemetry><Session Name=\"" + std::string(kSession) + "\">" +
                                elements + "</Session></Telemetry>" + settings + "</CloudConfig>";
        // The listeners have run by the time LoadText returns, so tests can read the dispatcher's
        // entries and settings straight away.
        ASSERT_TRUE(config.LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
    }
    // Takes numeric values and strings alike. The initial value does not count as a change: a
    // value that is only published is not written.
    template <typename V, typename T>
    static void Publish(V& value, const char* name, T initial) {
        value.Publish(name, kSession, initial);
    }
    // Resets the count after signing in, so that the first request read afterwards is task 1.
    void Online() {
        u32 user = 0;
        ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));
        tasks = 0;
    }
    static void Pump() {
        if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
    }
    // One frame of the registered services: the interface, then the dispatcher.
    void Step(f32 seconds) {
        // The order matters: replies are pumped in first, then the interface handles them, then
        // the dispatcher looks at its write. A write the dispatcher starts here comes after the
        // interface's turn, so its outcome is seen in a later Step, often a Step(0.0f) that lets
        // no time pass.
        Pump();
        archive->Update(seconds);
        dispatcher->Update(seconds);
    }
    // Takes one frame off the server and counts it. Succeed and Fail answer with that count as the
    // task number, so each request has to be read here before it is answered, and none may be
    // skipped.
    std::vector<uint8_t> Request() {
        Pump();
        lobbytest::DataFrame frame;
        EXPECT_TRUE(rig->lobby().readDataFrame(frame));
        ++tasks;
        return frame.payload;
    }
    // Pumps before looking, so a request still queued on the client side is not missed. It reads
    // nothing, so it can be repeated without upsetting the task count.
    bool Quiet() {
        Pump();
        return rig->lobby().available() == 0;
    }
    // Answers the latest request only. The reply is pumped in here, but the dispatcher learns of
    // it in the next Step.
    void Succeed() {
        ASSERT_TRUE(rig->lobby().sendData(1, taskwire::RecordsReply(tasks, 0).bytes));
        Pump();
    }
    void Fail(u32 error) {
        ASSERT_TRUE(rig->lobby().sendData(1, Wire().u64(tasks).u32(error).bytes));
        Pump();
    }
    // Copies the pending values into the type the tests compare and print, keeping the
    // dispatcher's order, which the comparisons depend on.
    std::vector<SPair> Pending() {
        std::vector<SPair> out;
        for (const KeyArchivePendingValue& v : dispatcher->GetPendingValues())
            out.push_back({v.m_uKey, v.m_iValue, uint8_t(v.m_uUpdateType)});
        return out;
    }

    ServiceRegistry registry;
    CloudConfig config{"TestCloudConfig"};
    // Both listeners are declared after config and so are destroyed before it; TearDown must have
    // removed them by then.
    CTelemetryConfigListener telemetryListener;
    CKeyArchiveConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CKeyArchiveInterface* archive = nullptr;
    CKeyArchiveDispatcher* dispatcher = nullptr;
    // Number of requests read since Online(), which is also the number of the task to answer.
    u64 tasks = 0;
};

bool operator==(const SPair& a, const SPair& b) { return a.key == b.key && a.value == b.value && a.code == b.code; }
std::ostream& operator<<(std::ostream& os, const SPair& p) {
    // The code is cast to int because a uint8_t would be printed as a character.
    return os << "{" << p.key << ", " << p.value << ", " << int(p.code) << "}";
}

TEST_F(KeyArchiveDispatcherTest, TheSectionsOfTheCloudConfigurationGiveTheEntriesAndSettings) {
    // Before any configuration both kinds of write are off, while the deferral time already has a
    // usable value.
    EXPECT_EQ(dispatcher->GetTimerInterval(), -1.0f);
    EXPECT_EQ(dispatcher->GetDeltaSettleTime(), -1.0f);
    EXPECT_EQ(dispatcher->GetDeferredSyncTime(), 5.0f);
    // One element may carry several destinations, and each gives its own entry: TELEMETRY_SCORE
    // gives two. An element or a session without a name gives none, even where the destination
    // itself is complete, as with keys 2 and 4. 65541 is 65536 + 5, so it ends as key 5.
    const std::string doc =
        "<CloudConfig><Telemetry>"
        "<Session Name=\"SESSION_A\">"
        "<Element Name=\"TELEMETRY_SCORE\">"
        "<Destination DispatcherName=\"EventLog\"/>"
        "<Destination DispatcherName=\"KeyArchive\" Key=\"12\" Action=\"max\"/>"
        "<Destination DispatcherName=\"KeyArchive\" Key=\"65541\" Action=\"delta\"/>"
        "</Element>"
        "<Element Name=\"TELEMETRY_SKIPPED\">"
        "<Destination DispatcherName=\"KeyArchive\" Key=\"1\" Action=\"Max\"/>"        // names are exact
        "<Destination DispatcherName=\"keyarchive\" Key=\"1\" Action=\"max\"/>"        // so is the dispatcher
        "<Destination DispatcherName=\"KeyArchive\" Action=\"max\"/>"                  // no key
        "<Destination DispatcherName=\"KeyArchive\" Key=\"\" Action=\"max\"/>"         // an empty key
        "<Destination DispatcherName=\"KeyArchive\" Key=\"1\"/>"                       // no action
        "<Destination DispatcherName=\"CloudSave\" Key=\"1\" Action=\"max\"/>"
        "</Element>"
        "<Element><Destination DispatcherName=\"KeyArchive\" Key=\"2\" Action=\"OR\"/></Element>"
        // Siblings are walked whatever their names.
        "<Other Name=\"TELEMETRY_FLAGS\"><Destination DispatcherName=\"EventLog\"/>"
        "<Target DispatcherName=\"KeyArchive\" Key=\"3\" Action=\"XOR\"/></Other>"
        "</Session>"
        "<Session><Element Name=\"TELEMETRY_X\"><Destination DispatcherName=\"KeyArchive\" Key=\"4\" "
        "Action=\"min\"/></Element></Session>"
        "<Group Name=\"SESSION_B\"><Element Name=\"TELEMETRY_BEST\"><Destination DispatcherName=\"KeyArchive\" "
        "Key=\"7\" Action=\"error\"/></Element></Group>"
        "</Telemetry>"
        "<KeyArchiveDispatcher><TimerInterval>30</TimerInterval><DeltaSettleTime>2.5</DeltaSettleTime>"
        "<DeferredSyncTime>7</DeferredSyncTime></KeyArchiveDispatcher></CloudConfig>";
    ASSERT_TRUE(config.LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
    // A plain copy of an entry with std::string names, so that entries can be compared as a whole
    // with the defaulted operator.
    struct SEntry {
        std::string session, element;
        u16 key;
        i32 type;
        bool operator==(const SEntry&) const = default;
    };
    std::vector<SEntry> got;
    // Entries are expected in document order, across elements and sessions.
    for (const KeyArchiveEntry& e : dispatcher->GetEntries())
        got.push_back({e.m_szSessionName.c_str(), e.m_szElementName.c_str(), e.m_uKey, e.m_iUpdateType});
    const std::vector<SEntry> expected = {
        {"SESSION_A", "TELEMETRY_SCORE", 12, kKeyArchiveMax},
        {"SESSION_A", "TELEMETRY_SCORE", 5, kKeyArchiveDelta},  // 65541 keeps its low 16 bits
        {"SESSION_A", "TELEMETRY_FLAGS", 3, kKeyArchiveXor},
        {"SESSION_B", "TELEMETRY_BEST", 7, kKeyArchiveError},
    };
    // Has to be fatal: the loop below indexes both vectors by the same number.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i] == expected[i]) << i << ": " << got[i].session << " " << got[i].element << " "
                                           << got[i].key << " " << got[i].type;
    }
    EXPECT_EQ(dispatcher->GetTimerInterval(), 30.0f);
    EXPECT_EQ(dispatcher->GetDeltaSettleTime(), 2.5f);
    EXPECT_EQ(dispatcher->GetDeferredSyncTime(), 7.0f);

    // A later document: the entries are replaced; absent settings, settings
    // given as attributes and empty settings keep their values.
    const std::string later =
        "<CloudConfig><Telemetry><Session Name=\"S\">" + Destination("E", "9", "AND") +
        "</Session></Telemetry><KeyArchiveDispatcher DeltaSettleTime=\"9\"><TimerInterval>4</TimerInterval>"
        "<DeferredSyncTime/></KeyArchiveDispatcher></CloudConfig>";
    ASSERT_TRUE(config.LoadText(later.c_str(), later.size(), "cloudconfig.xml"));
    // The four earlier entries are gone, not added to. Of the settings only the timer changes,
    // from 30 to 4.
    ASSERT_EQ(dispatcher->GetEntries().size(), 1u);
    EXPECT_EQ(dispatcher->GetEntries()[0].m_uKey, 9u);
    EXPECT_EQ(dispatcher->GetEntries()[0].m_iUpdateType, kKeyArchiveAnd);
    EXPECT_EQ(dispatcher->GetTimerInterval(), 4.0f);
    EXPECT_EQ(dispatcher->GetDeltaSettleTime(), 2.5f);
    EXPECT_EQ(dispatcher->GetDeferredSyncTime(), 7.0f);

    // A document without key-archive destinations leaves none.
    const std::string none = "<CloudConfig><Telemetry/></CloudConfig>";
    ASSERT_TRUE(config.LoadText(none.c_str(), none.size(), "cloudconfig.xml"));
    EXPECT_TRUE(dispatcher->GetEntries().empty());
}

// Two elements to one key under the same rule: the first value makes the
// pending value, the second merges into it. Nobody is signed in, so the
// write cannot start and the pending values stay to be looked at.
TEST_F(KeyArchiveDispatcherTest, EachUpdateRuleMergesANewValueIntoThePendingOne) {
    // The two ends of the range serve the overflow case: a delta of 1 on the largest value is
    // expected to wrap round to the smallest.
    constexpr i64 kMax = std::numeric_limits<i64>::max();
    constexpr i64 kMin = std::numeric_limits<i64>::min();
    // With 12 as 1100 and 10 as 1010 in binary, AND gives 1000 (8), OR 1110 (14) and XOR 0110 (6).
    // The error rule keeps the first value, so 5 then 9 stays 5. No value equals the initial 0, so
    // each SetValue below is a real change.
    const struct {
        const char* rule;
        i64 first, second, merged;
        uint8_t code;
    } cases[] = {
        {"replace", 5, -3, -3, 0}, {"delta", 5, -3, 2, 1},  {"delta", kMax, 1, kMin, 1},
        {"max", 5, 9, 9, 2},       {"max", 5, -3, 5, 2},    {"min", 5, -3, -3, 3},
        {"min", -3, 5, -3, 3},     {"AND", 12, 10, 8, 4},   {"OR", 12, 10, 14, 5},
        {"XOR", 12, 10, 6, 6},     {"error", 5, 9, 5, 7},
    };
    std::string elements;
    // Case i uses key 100 + i and elements such as A100 and B100. A is listed before B, which
    // makes A's value the first one; replace and error would give other results the other way
    // round.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = std::to_string(100 + i);
        elements += Destination(("A" + key).c_str(), key.c_str(), cases[i].rule);
        elements += Destination(("B" + key).c_str(), key.c_str(), cases[i].rule);
    }
    ASSERT_NO_FATAL_FAILURE(Apply(elements, Settings("1", "-1")));
    // Held by pointer so that each published value stays at its address when the vector grows.
    std::vector<std::unique_ptr<TelemetryValue<i64>>> owned;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = std::to_string(100 + i);
        for (const char* side : {"A", "B"}) {
            owned.push_back(std::make_unique<TelemetryValue<i64>>());
            ASSERT_NO_FATAL_FAILURE(Publish(*owned.back(), (side + key).c_str(), i64(0)));
            owned.back()->SetValue(*side == 'A' ? cases[i].first : cases[i].second);
        }
    }
    // 1.5 s is past the interval of 1 s, so one periodic write reads all the values and merges
    // both sides of every case.
    Step(1.5f);
    EXPECT_TRUE(dispatcher->IsWriting()) << "a write that could not start is held until the next update";
    // No time passes, so the held write is let go without a new one falling due, which would
    // disturb the pending values.
    Step(0.0f);
    EXPECT_FALSE(dispatcher->IsWriting());
    const std::vector<SPair> pending = Pending();
    ASSERT_EQ(pending.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].rule) + " " + std::to_string(cases[i].first) + " then " +
                     std::to_string(cases[i].second));
        EXPECT_EQ(pending[i], (SPair{uint16_t(100 + i), cases[i].merged, cases[i].code}));
    }
}

TEST_F(KeyArchiveDispatcherTest, OnlyChangedIntegerValuesContributeAndEveryReadClearsTheFlag) {
    // Keys 1 to 4 are the integer types that must arrive. Keys 5 to 8 must not: a float, a string,
    // an element nobody publishes and a value that never changes.
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("I32", "1", "replace") + Destination("U32", "2", "replace") +
                                      Destination("I64", "3", "replace") + Destination("U64", "4", "replace") +
                                      Destination("F32", "5", "replace") + Destination("TEXT", "6", "replace") +
                                      Destination("ABSENT", "7", "replace") + Destination("STILL", "8", "replace"),
                                  Settings("1", "-1")));
    TelemetryValue<i32> i32v;
    TelemetryValue<u32> u32v;
    TelemetryValue<i64> i64v;
    TelemetryValue<u64> u64v;
    TelemetryValue<f32> f32v;
    TelemetryString<32> text;
    TelemetryValue<i32> still;
    ASSERT_NO_FATAL_FAILURE(Publish(i32v, "I32", 0));
    ASSERT_NO_FATAL_FAILURE(Publish(u32v, "U32", 0u));
    ASSERT_NO_FATAL_FAILURE(Publish(i64v, "I64", i64(0)));
    ASSERT_NO_FATAL_FAILURE(Publish(u64v, "U64", u64(0)));
    ASSERT_NO_FATAL_FAILURE(Publish(f32v, "F32", 0.0f));
    ASSERT_NO_FATAL_FAILURE(Publish(text, "TEXT", CFixedString<32>("")));
    ASSERT_NO_FATAL_FAILURE(Publish(still, "STILL", 77));  // published, never changed
    i32v.SetValue(-1);
    // Must arrive as 4294967295; widened through a signed 32-bit type it would become -1.
    u32v.SetValue(0xFFFFFFFFu);
    // Lies outside 32 bits, so a value cut down on the way would show.
    i64v.SetValue(-(i64(1) << 40));
    // This is 2^64 - 2, whose bits read as a signed number are -2.
    u64v.SetValue(0xFFFFFFFFFFFFFFFEull);
    f32v.SetValue(2.5f);
    text.SetValue(CFixedString<32>("hello"));
    // Shows that the flag was up before the write, so finding it down afterwards proves that the
    // write read the value.
    ASSERT_TRUE(f32v.IsChanged(Telemetry::kSinkKeyArchive));
    Step(1.5f);
    Step(0.0f);
    EXPECT_EQ(Pending(), (std::vector<SPair>{{1, -1, 0}, {2, 0xFFFFFFFFll, 0}, {3, -(i64(1) << 40), 0}, {4, -2, 0}}))
        << "a signed 32-bit value keeps its sign, an unsigned 64-bit one goes as its bit pattern";
    EXPECT_FALSE(f32v.IsChanged(Telemetry::kSinkKeyArchive)) << "read, contributing nothing";
    EXPECT_FALSE(text.IsChanged(Telemetry::kSinkKeyArchive));
}

TEST_F(KeyArchiveDispatcherTest, APeriodicWriteSendsEachChangedValueOnceWithTheValueItHoldsThen) {
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("COUNT", "1", "delta") + Destination("BEST", "2", "max") +
                                      Destination("OTHER", "3", "replace"),
                                  Settings("30", "-1")));
    TelemetryValue<i32> count;
    TelemetryValue<i32> best;
    TelemetryValue<i32> other;
    ASSERT_NO_FATAL_FAILURE(Publish(count, "COUNT", 0));
    ASSERT_NO_FATAL_FAILURE(Publish(best, "BEST", 0));
    ASSERT_NO_FATAL_FAILURE(Publish(other, "OTHER", 0));
    ASSERT_NO_FATAL_FAILURE(Online());
    // Two changes before the write: a delta value sends what it holds when read, not a sum of its
    // changes. With the 3 set below, 3 goes out and not 6.
    count.SetValue(1);
    count.SetValue(2);
    best.SetValue(40);
    for (int i = 0; i < 3; ++i) Step(10.0f);  // 30 s: not yet above the interval
    EXPECT_TRUE(Quiet());
    count.SetValue(3);
    best.SetValue(50);
    // 40 s is now above the 30 s interval, and the values set just before this step are the ones
    // sent.
    Step(10.0f);
    EXPECT_TRUE(dispatcher->IsWriting());
    EXPECT_EQ(dispatcher->GetTimeSinceLastWrite(), 0.0f);
    EXPECT_EQ(Request(), WriteRequest({{1, 3, 1}, {2, 50, 2}})) << "the unchanged value is not sent";
    ASSERT_NO_FATAL_FAILURE(Succeed());
    // The pending values are emptied here, when the dispatcher sees the success, not when the
    // request goes out.
    Step(1.0f);
    EXPECT_FALSE(dispatcher->IsWriting());
    EXPECT_TRUE(Pending().empty()) << "a write that succeeded empties the pending values";

    // Nothing changed since: the next period writes nothing.
    for (int i = 0; i < 4; ++i) Step(10.0f);
    EXPECT_TRUE(Quiet());
    EXPECT_FALSE(dispatcher->IsWriting());
    other.SetValue(-8);
    for (int i = 0; i < 4; ++i) Step(10.0f);
    EXPECT_EQ(Request(), WriteRequest({{3, -8, 0}}));
}

TEST_F(KeyArchiveDispatcherTest, AChangedDeltaValueIsWrittenOnceTheSettleTimeHasPassed) {
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("COUNT", "1", "delta") + Destination("BEST", "2", "max"),
                                  Settings("-1", "2")));
    TelemetryValue<i32> count;
    TelemetryValue<i32> best;
    ASSERT_NO_FATAL_FAILURE(Publish(count, "COUNT", 0));
    ASSERT_NO_FATAL_FAILURE(Publish(best, "BEST", 0));
    ASSERT_NO_FATAL_FAILURE(Online());
    // A max value changes and 5 s pass, more than the settle time, yet nothing may happen: the
    // periodic write that would pick it up is off.
    best.SetValue(90);
    for (int i = 0; i < 10; ++i) Step(0.5f);
    EXPECT_FALSE(dispatcher->IsSettling()) << "only a change of a delta value starts settling";
    EXPECT_TRUE(Quiet());

    count.SetValue(4);
    // This step's own half second does not count towards the settle time; the next four steps make
    // up the 2 s.
    Step(0.5f);  // sees the change
    EXPECT_TRUE(dispatcher->IsSettling());
    count.SetValue(6);  // during the settle time: no second write
    for (int i = 0; i < 3; ++i) Step(0.5f);  // 2 s counted from the update that saw it
    EXPECT_TRUE(Quiet());
    // Reaching exactly 2 s is enough here, whereas the periodic interval has to be exceeded.
    Step(0.5f);
    EXPECT_FALSE(dispatcher->IsSettling());
    EXPECT_EQ(Request(), WriteRequest({{1, 6, 1}})) << "the value held then; the max value is not read";
    ASSERT_NO_FATAL_FAILURE(Succeed());
    // 5 s would be enough for a second settled write if the change to 6 had started a new settle
    // time.
    for (int i = 0; i < 10; ++i) Step(0.5f);
    EXPECT_TRUE(Quiet()) << "the changes during the settle time went with the write";
    EXPECT_TRUE(best.IsChanged(Telemetry::kSinkKeyArchive)) << "still waiting for a periodic write";
}

TEST_F(KeyArchiveDispatcherTest, WithBothWritesOffNothingIsEverWritten) {
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("COUNT", "1", "delta"), Settings("-1", "-1")));
    TelemetryValue<i32> count;
    ASSERT_NO_FATAL_FAILURE(Publish(count, "COUNT", 0));
    ASSERT_NO_FATAL_FAILURE(Online());
    // 2000 s in steps of 100 s, with a change before each one: neither the time nor the changes
    // may start a write.
    for (int i = 0; i < 20; ++i) {
        count.SetValue(i + 1);
        Step(100.0f);
    }
    EXPECT_TRUE(Quiet());
    EXPECT_FALSE(dispatcher->IsWriting());
    EXPECT_FALSE(dispatcher->IsSettling());
    EXPECT_TRUE(Pending().empty());
    EXPECT_TRUE(count.IsChanged(Telemetry::kSinkKeyArchive)) << "never read";
}

TEST_F(KeyArchiveDispatcherTest, TwoRulesOnOneKeyEachMergeByTheirOwnAndAReplaceTakesOverTheKey) {
    // Key 20 is shared by a max and a min, key 30 by a delta and a replace. Entries are applied in
    // this order, so HIGH comes before LOW and ADDED before SET.
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("HIGH", "20", "max") + Destination("LOW", "20", "min") +
                                      Destination("ADDED", "30", "delta") + Destination("SET", "30", "replace"),
                                  Settings("1", "-1")));
    TelemetryValue<i32> high, low, added, set;
    ASSERT_NO_FATAL_FAILURE(Publish(high, "HIGH", 0));
    ASSERT_NO_FATAL_FAILURE(Publish(low, "LOW", 0));
    ASSERT_NO_FATAL_FAILURE(Publish(added, "ADDED", 0));
    ASSERT_NO_FATAL_FAILURE(Publish(set, "SET", 0));
    // Offline: each write keeps its values, so the rounds merge.
    high.SetValue(10);
    low.SetValue(4);
    added.SetValue(5);
    set.SetValue(12);
    Step(1.5f);
    Step(0.0f);
    // Key 20 keeps code 2 from HIGH, which made the pending value, although LOW merges by min. On
    // key 30 the 5 is dropped, and both value and code become the replace's.
    EXPECT_EQ(Pending(), (std::vector<SPair>{{20, 4, 2}, {30, 12, 0}})) << "min(10, 4); the replace took key 30";
    // ADDED and SET are left alone, so key 30 must stay at 12 through this round.
    high.SetValue(7);
    low.SetValue(9);
    Step(1.5f);
    Step(0.0f);
    EXPECT_EQ(Pending(), (std::vector<SPair>{{20, 7, 2}, {30, 12, 0}})) << "max(4, 7), then min(7, 9)";

    // Online, the merged values go out with their rules' codes.
    ASSERT_NO_FATAL_FAILURE(Online());
    // 12 + 1 gives 13, and the code stays 0: unlike a replace, a delta does not take the key over.
    added.SetValue(1);
    Step(1.5f);
    EXPECT_EQ(Request(), WriteRequest({{20, 7, 2}, {30, 13, 0}})) << "a delta into a replaced value adds";
}

TEST_F(KeyArchiveDispatcherTest, AFailedWriteLeavesItsValuesForTheNextWhichAddsTheNewDeltas) {
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("COUNT", "1", "delta") + Destination("BEST", "2", "max"),
                                  Settings("1", "-1")));
    TelemetryValue<i32> count;
    TelemetryValue<i32> best;
    ASSERT_NO_FATAL_FAILURE(Publish(count, "COUNT", 0));
    ASSERT_NO_FATAL_FAILURE(Publish(best, "BEST", 0));
    ASSERT_NO_FATAL_FAILURE(Online());
    count.SetValue(5);
    best.SetValue(30);
    Step(1.5f);
    EXPECT_EQ(Request(), WriteRequest({{1, 5, 1}, {2, 30, 2}}));
    // The failure has arrived but the dispatcher has not seen it yet, so the values set next
    // change while it still holds the write.
    ASSERT_NO_FATAL_FAILURE(Fail(108));
    count.SetValue(4);
    best.SetValue(20);
    // Half a second is below the 1 s interval, so the failure is handled without a new write
    // starting. The new 4 and 20 are not read yet, as the pending values show.
    Step(0.5f);  // the failure is seen and the task let go
    EXPECT_FALSE(dispatcher->IsWriting());
    EXPECT_EQ(Pending(), (std::vector<SPair>{{1, 5, 1}, {2, 30, 2}}));
    // The timer now stands at 1.5 s and the next write merges: 5 + 4 gives 9, and max(30, 20)
    // stays 30.
    Step(1.0f);
    EXPECT_EQ(Request(), WriteRequest({{1, 9, 1}, {2, 30, 2}}));
    ASSERT_NO_FATAL_FAILURE(Succeed());
    Step(0.5f);
    EXPECT_TRUE(Pending().empty());
}

TEST_F(KeyArchiveDispatcherTest, ADeferredSyncHoldsTheSettledWriteBackUntilTheCountdownHasRunOut) {
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("COUNT", "1", "delta"), Settings("-1", "2")));
    TelemetryValue<i32> count;
    ASSERT_NO_FATAL_FAILURE(Publish(count, "COUNT", 0));
    ASSERT_NO_FATAL_FAILURE(Online());
    count.SetValue(3);
    Step(0.5f);
    // One counted half second of the 2 s settle time has passed when the holds are set.
    Step(0.5f);
    ASSERT_TRUE(dispatcher->IsSettling());
    dispatcher->DeferSync(10.0f);
    dispatcher->DeferSync(3.0f);  // a shorter hold does not shorten it
    dispatcher->HoldBackSends(1.0f);
    EXPECT_EQ(dispatcher->GetDeferralCountdown(), 10.0f);
    // Reads 10 too, although HoldBackSends asked for 1: like DeferSync, it cannot shorten a hold
    // that is already longer.
    EXPECT_EQ(dispatcher->GetSendHoldBack(), 10.0f);
    // 19 steps of 0.5 s take 9.5 s off the countdown. Halves are exact in floating point, so the
    // remaining 0.5 can be compared for equality.
    for (int i = 0; i < 19; ++i) {
        Step(0.5f);
        ASSERT_TRUE(Quiet()) << "after update " << i << " the countdown is " << dispatcher->GetDeferralCountdown();
    }
    // The 2 s settle time ran out long ago, but settling lasts until the write goes, so the change
    // is not lost.
    EXPECT_TRUE(dispatcher->IsSettling());
    EXPECT_EQ(dispatcher->GetDeferralCountdown(), 0.5f);
    // Set during the hold and still sent: the value is read when the write goes, not when the
    // change was first seen.
    count.SetValue(8);
    Step(0.5f);  // the countdown reaches 0: the write goes
    EXPECT_EQ(dispatcher->GetDeferralCountdown(), 0.0f);
    EXPECT_EQ(Request(), WriteRequest({{1, 8, 1}}));
    EXPECT_FALSE(dispatcher->IsSettling());
}

TEST_F(KeyArchiveDispatcherTest, ADeferredSyncHoldsADuePeriodicWriteBackToo) {
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("BEST", "2", "max"), Settings("1", "-1")));
    TelemetryValue<i32> best;
    ASSERT_NO_FATAL_FAILURE(Publish(best, "BEST", 0));
    ASSERT_NO_FATAL_FAILURE(Online());
    best.SetValue(11);
    // Used alone here, to show that it stops a periodic write without any DeferSync.
    dispatcher->HoldBackSends(3.0f);
    // 2 s is past the 1 s interval, so the write is due but held, with 1 s of the hold left.
    Step(2.0f);
    Step(0.5f);
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(dispatcher->GetTimeSinceLastWrite(), 2.5f) << "held back, not reset";
    // The hold reaches 0 in this step and the write goes in the same step, as its timer kept
    // running.
    Step(0.5f);
    EXPECT_EQ(Request(), WriteRequest({{2, 11, 2}}));
}

TEST_F(KeyArchiveDispatcherTest, ShutdownCancelsTheWriteInFlight) {
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("COUNT", "1", "delta"), Settings("1", "-1")));
    TelemetryValue<i32> count;
    ASSERT_NO_FATAL_FAILURE(Publish(count, "COUNT", 0));
    ASSERT_NO_FATAL_FAILURE(Online());
    count.SetValue(2);
    Step(1.5f);
    EXPECT_EQ(Request(), WriteRequest({{1, 2, 1}}));
    EXPECT_EQ(archive->GetTaskCount(), 1u);
    // TearDown calls Shutdown again after this, so the dispatcher must accept being shut down
    // twice.
    dispatcher->Shutdown();
    EXPECT_FALSE(dispatcher->IsWriting());
    // The interface drops a cancelled task in its own Update, so the count falls only after this
    // step.
    Step(0.0f);
    EXPECT_EQ(archive->GetTaskCount(), 0u) << "the interface let the cancelled write go";
    // The server's success comes too late: the write was cancelled, so the pending value must
    // stay.
    ASSERT_NO_FATAL_FAILURE(Succeed());
    Pump();
    EXPECT_EQ(Pending(), (std::vector<SPair>{{1, 2, 1}})) << "a cancelled write empties nothing";
}

// The configuration and the holds come from other threads while the
// services' thread updates: each is taken under its lock.
TEST_F(KeyArchiveDispatcherTest, ConfigurationAndHoldsFromOtherThreadsMeetTheUpdatesUnderTheLocks) {
    // Nobody signs in, so no write succeeds and what was merged stays pending for the checks at
    // the end.
    ASSERT_NO_FATAL_FAILURE(Apply(Destination("COUNT", "1", "delta"), Settings("0.25", "0.5")));
    TelemetryValue<i32> count;
    ASSERT_NO_FATAL_FAILURE(Publish(count, "COUNT", 0));
    std::atomic<bool> stop{false};
    // Alternates the key between 2 and 1 and the interval between 0.5 and 0.25, so entries and
    // settings keep being replaced during the updates. The settle time is 0.5 in every document,
    // which gives the last check a fixed answer.
    std::thread configure([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::string doc = "<CloudConfig><Telemetry><Session Name=\"SESSION_KA\">" +
                                    Destination("COUNT", i % 2 ? "1" : "2", "delta") + "</Session></Telemetry>" +
                                    Settings(i % 2 ? "0.25" : "0.5", "0.5") + "</CloudConfig>";
            config.LoadText(doc.c_str(), doc.size(), "cloudconfig.xml");
        }
    });
    std::thread hold([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Holds of 0, 0.01 and 0.02 s are all shorter than one 0.1 s step, so they meet the
            // updates without stopping them for long.
            dispatcher->DeferSync(f32(i % 3) * 0.01f);
            count.SetValue(i);
        }
    });
    for (int i = 0; i < 400; ++i) Step(0.1f);
    // Both threads use locals and the fixture by reference, so they have to be joined before the
    // checks and before TearDown.
    stop.store(true);
    configure.join();
    hold.join();
    // The sums depend on how the threads interleave, so only the keys and the rule are checked:
    // each pending value must come from one of the two configured destinations.
    for (const KeyArchivePendingValue& v : dispatcher->GetPendingValues()) {
        EXPECT_TRUE(v.m_uKey == 1 || v.m_uKey == 2) << v.m_uKey;
        EXPECT_EQ(v.m_uUpdateType, u32(kKeyArchiveDelta));
    }
    EXPECT_EQ(dispatcher->GetDeltaSettleTime(), 0.5f);
}

}  // namespace
