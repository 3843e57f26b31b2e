// Single-number telemetry values in a real telemetry directory: the sinks
// its routes (from a cloud configuration document) give them, the changed
// flags a sink reads and clears from its own thread, the loadable variant's
// raw load, and the statistics rules' values published through the score
// bridge as the classes they are declared with.
#include "telemetry/directory/typed_values.h"
#include "telemetry/sessions/score_telemetry_bridge.h"
#include "tests/support/wall_wait.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Each case applies a route document, brings a value into the fixture's directory or sets it
// directly, then checks the number and the changed flag that sinks would see. A sink's read is a
// bracket of BeginRead, a getter and EndRead, and two cases run that bracket on a second thread to
// check its locking. The last two cases create values through CScoreTelemetryBridge instead: the
// bridge's mirror takes a rule's writes and the directory is asked for the published result.
constexpr const char* kGroup = "SESSION_QBTV_METAGAME3";

// Sinks are written in the order given, and the tests rely on that order coming back. The strings
// go in unescaped, so they must be plain attribute text.
std::string Element(const char* name, std::initializer_list<const char*> sinks) {
    std::string s = std::string("<Element Name=\"") + name + "\">";
    for (const char* d : sinks) s += std::string("<Destination DispatcherName=\"") + d + "\"/>";
    return s + "</Element>";
}

class TypedTelemetryValues : public TelemetryTest {
protected:
    // The document holds just this one element under kGroup. Applied before Init, it decides the
    // sinks the value registers with; applied again later, it replaces the list of a value that is
    // already registered.
    void Route(const char* name, std::initializer_list<const char*> sinks) {
        Apply(std::string("<Telemetry><Session Name=\"") + kGroup + "\">" + Element(name, sinks) +
              "</Session></Telemetry>");
    }
    // Copies the ids in index order, so comparing the result checks the order of the sinks as well
    // as which ones are there.
    template <class V>
    static std::vector<u32> Sinks(const V& v) {
        std::vector<u32> out;
        for (u32 i = 0; i < v.GetSinkCount(); ++i) out.push_back(v.GetSinkAt(i));
        return out;
    }
    // What a dispatcher of that sink does: reads under the value's lock and
    // takes the change.
    template <class V>
    static bool TakeChange(V& v, u32 sink, u32* valueOut = nullptr) {
        u32 type = 0;
        bool changed = false;
        // The flag is captured inside the bracket because it is gone afterwards: once EndRead
        // returns, IsChanged for this sink is false until the next Set.
        v.BeginRead(type, sink, changed);
        // Read before EndRead so that the number and the flag belong to the same state; after it,
        // a Set on another thread could already have replaced the number. The getter answers 0 for
        // a value that is not a u32, so valueOut is useful with the Uint classes only.
        if (valueOut) *valueOut = v.GetAsUInt32();
        v.EndRead(sink);
        return changed;
    }
};

TEST_F(TypedTelemetryValues, InitRegistersWithTheRoutesSinksAndASetMarksEverySinkChanged) {
    Route("TELEMETRY_SUPERSTAR_XP", {"EventLog", "Rewards", "Analytics"});
    CLoadableTelemetryValueUint xp;
    xp.Init("TELEMETRY_SUPERSTAR_XP", kGroup, 250u);
    EXPECT_TRUE(xp.IsRegistered());
    EXPECT_EQ(Sinks(xp), (std::vector<u32>{Telemetry::kSinkEventLog, Telemetry::kSinkRewards,
                                           Telemetry::kSinkAnalytics}));
    bool found = false;
    EXPECT_EQ(directory->GetValueUInt32("TELEMETRY_SUPERSTAR_XP", kGroup, found), 250u);
    EXPECT_TRUE(found);
    for (u32 sink : {Telemetry::kSinkEventLog, Telemetry::kSinkRewards, Telemetry::kSinkAnalytics})
        EXPECT_FALSE(xp.IsChanged(sink)) << "Init marks no change";

    xp.Set(300u);
    u32 read = 0;
    EXPECT_TRUE(TakeChange(xp, Telemetry::kSinkEventLog, &read));
    EXPECT_EQ(read, 300u);
    EXPECT_FALSE(xp.IsChanged(Telemetry::kSinkEventLog)) << "that sink has read it";
    EXPECT_TRUE(xp.IsChanged(Telemetry::kSinkRewards)) << "the others have not";
    EXPECT_TRUE(xp.IsChanged(Telemetry::kSinkAnalytics));
    EXPECT_FALSE(xp.IsChanged(Telemetry::kSinkCloudSave)) << "a sink not listed";
    // No Set has happened since the first take, so a second read by the same sink finds nothing: a
    // change is handed to each sink once.
    EXPECT_FALSE(TakeChange(xp, Telemetry::kSinkEventLog));

    // Without a route the value is still in the directory, with no sinks.
    CTelemetryValueInt tier;
    const i32 four = 4;
    tier.InitFromPointer("TELEMETRY_SUPERSTAR_MAX_TIER", kGroup, &four);
    // The applied document names only TELEMETRY_SUPERSTAR_XP, so nothing lists a sink for this
    // one.
    EXPECT_TRUE(Sinks(tier).empty());
    EXPECT_EQ(directory->GetValueInt32("TELEMETRY_SUPERSTAR_MAX_TIER", kGroup, found), 4);
}

TEST_F(TypedTelemetryValues, ReRegisteringKeepsAListedSinksUnreadChangeAndStartsANewSinkClear) {
    Route("TELEMETRY_SUPERSTAR_XP_TOTAL", {"EventLog", "Rewards"});
    CTelemetryValueUint total;
    total.Init("TELEMETRY_SUPERSTAR_XP_TOTAL", kGroup, 0u);
    total.Set(9u);
    // Set raised both flags and this takes one, so EventLog enters the new route with an unread
    // change and Rewards without.
    TakeChange(total, Telemetry::kSinkRewards);
    ASSERT_TRUE(total.IsChanged(Telemetry::kSinkEventLog));

    // The new list moves EventLog from index 0 to index 1 and puts Analytics at index 0. A flag
    // must therefore follow its sink's id: one kept by position would turn up on Analytics.
    Route("TELEMETRY_SUPERSTAR_XP_TOTAL", {"Analytics", "EventLog"});
    EXPECT_EQ(Sinks(total), (std::vector<u32>{Telemetry::kSinkAnalytics, Telemetry::kSinkEventLog}))
        << "the rebuilt route reaches the registered value";
    // Registering again under the same name and group must leave the list and the unread flag as
    // they are.
    total.Register("TELEMETRY_SUPERSTAR_XP_TOTAL", kGroup);
    EXPECT_EQ(Sinks(total), (std::vector<u32>{Telemetry::kSinkAnalytics, Telemetry::kSinkEventLog}));
    EXPECT_TRUE(total.IsChanged(Telemetry::kSinkEventLog)) << "its unread change is kept";
    EXPECT_FALSE(total.IsChanged(Telemetry::kSinkAnalytics)) << "a new sink starts clear";
    EXPECT_FALSE(total.IsChanged(Telemetry::kSinkRewards)) << "a sink no longer listed is gone";
    EXPECT_EQ(directory->GetProvider("TELEMETRY_SUPERSTAR_XP_TOTAL", kGroup), &total) << "registered once";
}

TEST_F(TypedTelemetryValues, ANinthSinkIsNotTaken) {
    // The array's eight slots are filled with the ids 10 to 17 while the count claims 9. SetSinks
    // has to stop at eight, since a ninth read would run past the array.
    TelemetrySinkList nine;
    for (u32 i = 0; i < 8; ++i) nine.m_auSinks[i] = 10 + i;
    nine.m_uCount = 9;  // a count past what the list holds
    CTelemetryValueFloat percent;
    percent.SetSinks(nine);
    EXPECT_EQ(Sinks(percent), (std::vector<u32>{10, 11, 12, 13, 14, 15, 16, 17}));
    percent.Set(0.5f);
    // Covers the last slot too: the eight accepted sinks each have a working flag, although this
    // value was never put in the directory.
    for (u32 s = 10; s < 18; ++s) EXPECT_TRUE(percent.IsChanged(s)) << s;
}

TEST_F(TypedTelemetryValues, LoadCopiesAtMostTheValuesSizeAndNeverMarksAChange) {
    Route("TELEMETRY_SUPERSTAR_XP_DELTA", {"EventLog"});
    CLoadableTelemetryValueInt64 delta;
    delta.Init("TELEMETRY_SUPERSTAR_XP_DELTA", kGroup, 0);
    void* loader = nullptr;
    ASSERT_TRUE(delta.IsA(&ILoadTelemetryData_Id, loader));
    // The interface may sit at a different address inside the object than the object itself, so
    // IsA must hand out the converted pointer. Casting the void pointer back to ILoadTelemetryData
    // is valid only for that address.
    ASSERT_EQ(loader, static_cast<ILoadTelemetryData*>(&delta));
    ILoadTelemetryData* load = static_cast<ILoadTelemetryData*>(loader);
    EXPECT_EQ(load->GetLoadType(), 0xFFFFFFFFu) << "no stored type matches it";

    // Twelve bytes for an eight-byte number: the first eight hold the wanted value and the last
    // four are filler that must not be copied, as it would land beyond the number.
    u8 bytes[12];
    const i64 wanted = -123456789012345;
    std::memcpy(bytes, &wanted, 8);
    std::memset(bytes + 8, 0x7F, 4);
    load->Load(bytes, sizeof bytes);
    EXPECT_EQ(delta.Get(), wanted) << "only eight of the twelve bytes";
    EXPECT_FALSE(delta.IsChanged(Telemetry::kSinkEventLog));

    CLoadableTelemetryValueUint short1;
    short1.Set(0xAABBCCDDu);
    const u8 one = 0x11;
    short1.Load(&one, 1);
    // Built with memcpy so that the expectation follows the machine's byte order. On a
    // little-endian machine the lowest byte is replaced and 0xAABBCCDD becomes 0xAABBCC11.
    u32 expected = 0xAABBCCDDu;
    std::memcpy(&expected, &one, 1);
    EXPECT_EQ(short1.Get(), expected) << "fewer bytes replace only their own";

    // Save storage's restore goes through the type code, and is refused.
    const u8 stored[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // The eight bytes are exactly the size of the number, so length is no reason for refusal, and
    // the value loaded earlier must survive it.
    EXPECT_FALSE(delta.LoadStored(stored, 8));
    EXPECT_EQ(delta.Get(), wanted);
}

TEST_F(TypedTelemetryValues, OnlyTheValuesOwnGetterAnswersIt) {
    CTelemetryValueInt i;
    CTelemetryValueUint u;
    CTelemetryValueInt64 l;
    CTelemetryValueFloat f;
    i.Set(-7);
    u.Set(7u);
    // Too large for 32 bits, so a path that narrowed the number on its way would show up as a
    // mismatch.
    l.Set(-70000000000);
    f.Set(2.5f);
    // Each row gives the answer expected from every numeric getter. Only the column of the value's
    // own type is non-zero, because a getter of another type returns zero instead of converting.
    struct SCase {
        const char* what;
        TelemetryProvider* value;
        u32 type;
        i32 asInt;
        u32 asUint;
        i64 asInt64;
        f32 asFloat;
    } cases[] = {
        {"int", &i, kFieldInt32, -7, 0, 0, 0.0f},
        {"uint", &u, kFieldUInt32, 0, 7, 0, 0.0f},
        {"int64", &l, kFieldInt64, 0, 0, -70000000000, 0.0f},
        {"float", &f, kFieldFloat, 0, 0, 0, 2.5f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        u32 type = 0;
        EXPECT_NE(c.value->GetValue(type), nullptr);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(c.value->GetAsInt32(), c.asInt);
        EXPECT_EQ(c.value->GetAsUInt32(), c.asUint);
        EXPECT_EQ(c.value->GetAsInt64(), c.asInt64);
        EXPECT_EQ(c.value->GetAsFloat(), c.asFloat);
        EXPECT_FALSE(c.value->GetAsBool());
        EXPECT_EQ(c.value->GetAsUInt64(), 0u);
        EXPECT_EQ(c.value->GetAsText(), nullptr);
        EXPECT_STREQ(c.value->GetAsString().c_str(), "");
        // Four floats make up the 16 bytes GetAsBlock16 writes. A single number has no block to
        // give and yields 0, 0, 0, 1, not four zeros.
        f32 vector[4];
        c.value->GetAsBlock16(reinterpret_cast<u8*>(vector));
        EXPECT_EQ(vector[0], 0.0f);
        EXPECT_EQ(vector[1], 0.0f);
        EXPECT_EQ(vector[2], 0.0f);
        EXPECT_EQ(vector[3], 1.0f);
        void* loader = nullptr;
        EXPECT_FALSE(c.value->IsA(&ILoadTelemetryData_Id, loader)) << "the plain variant loads nothing";
        void* core = nullptr;
        EXPECT_TRUE(c.value->IsA(&ITelemetryDataCore_Id, core));
        EXPECT_EQ(core, static_cast<ITelemetryDataCore*>(c.value));
    }
    // The plain variants report their own field type here, unlike the loadable delta of the
    // previous case, which reports 0xFFFFFFFF.
    EXPECT_EQ(u.GetLoadType(), u32(kFieldUInt32));
    EXPECT_EQ(f.GetLoadType(), u32(kFieldFloat));
    // The pointer is untyped, so the caller must cast it to the number type of the value's class,
    // u32 here.
    EXPECT_EQ(*static_cast<u32*>(u.GetValuePointer()), 7u);
}

TEST_F(TypedTelemetryValues, EndReadForASinkNotListedStillUnlocks) {
    Route("TELEMETRY_SUPERSTAR_STATUS_DELTA", {"EventLog"});
    CLoadableTelemetryValueUint delta;
    delta.Init("TELEMETRY_SUPERSTAR_STATUS_DELTA", kGroup, 1u);
    delta.Set(2u);
    // The read runs on a thread of its own because a lock that its owner may take again would let
    // a Set from the same thread through and hide a missing unlock.
    std::thread reader([&] {
        u32 type = 0;
        bool changed = true;
        EXPECT_EQ(delta.BeginRead(type, 99, changed), u32(kFieldUInt32));
        EXPECT_EQ(type, u32(kFieldUInt32));
        delta.EndRead(99);
    });
    // Joining first makes sure that both BeginRead and EndRead are over before anyone tries to
    // set.
    reader.join();
    std::atomic<bool> set{false};
    // Set is called off the main thread so that a lock still held blocks only this thread, and the
    // timed wait below can report it instead of hanging.
    std::thread setter([&] {
        delta.Set(3u);
        set = true;
    });
    const bool done = WaitWallTime([&] { return set.load(); }, 10.0);
    EXPECT_TRUE(done) << "the reader's thread left the lock held";
    // Leaving the scope with setter still joinable would end the whole process through
    // std::terminate, so the failure path has to let go of the thread before it returns.
    if (!done) {
        // A lock left held by a thread that has ended: nothing can free it.
        setter.detach();
        return;
    }
    setter.join();
    EXPECT_TRUE(delta.IsChanged(Telemetry::kSinkEventLog)) << "the unlisted reader took nothing";
}

// A sink on its own thread takes every change while the game loop sets:
// between its BeginRead and EndRead no Set slips in, so the last number is
// never lost behind a cleared flag.
TEST_F(TypedTelemetryValues, ASinkOnItsOwnThreadNeverLosesTheLastNumber) {
    Route("TELEMETRY_SUPERSTAR_XP_AT_TRACK_START", {"KeyArchive"});
    CLoadableTelemetryValueUint xp;
    xp.Init("TELEMETRY_SUPERSTAR_XP_AT_TRACK_START", kGroup, 0u);
    constexpr u32 kLast = 20000;
    std::atomic<bool> stop{false};
    std::atomic<u32> seen{0};
    std::thread sink([&] {
        while (!stop.load()) {
            u32 v = 0;
            if (TakeChange(xp, Telemetry::kSinkKeyArchive, &v)) {
                // Several Sets may fall between two reads, so the sink can see 5 and then 9.
                // Numbers may be skipped but must not go backwards.
                EXPECT_GE(v, seen.load()) << "numbers only grow here";
                seen = v;
            }
        }
    });
    for (u32 i = 1; i <= kLast; ++i) xp.Set(i);
    // If a Set of 20000 could slip in after the sink had read 19999 but before its flag was
    // cleared, seen would stay at 19999 and this wait would run out. The check is an EXPECT so
    // that a failure still reaches the stop and the join.
    EXPECT_TRUE(WaitWallTime([&] { return seen.load() == kLast; }));
    // Set only after the wait, otherwise the sink could leave its loop before taking the last
    // change.
    stop = true;
    sink.join();
    EXPECT_FALSE(xp.IsChanged(Telemetry::kSinkKeyArchive));
}

// ------------------------------------------------- the rules' declared values

TEST_F(TypedTelemetryValues, TheRulesDeclaredValuesAreDirectoryValuesOfTheirClass) {
    CScoreTelemetryBridge bridge;
    // The published type is not simply the rule's kind: TELEMETRY_SUPERSTAR_STATUS_CURRENT is a
    // kInt32 item but must appear as kFieldUInt32. The initial number is kept as f64 so that one
    // column serves all the types.
    struct SCase {
        const char* session;
        const char* name;
        u32 kind;  // the rule's own item type
        u32 type;
        bool loadable;
        f64 initial;
    } cases[] = {
        {"SESSION_QBTV_METAGAME", "TELEMETRY_SUPERSTAR_STATUS_CURRENT", IScoreTelemetry::kInt32, kFieldUInt32, false, 1},
        {"SESSION_QBTV_METAGAME", "TELEMETRY_SUPERSTAR_XP_DELTA", IScoreTelemetry::kInt64, kFieldInt64, true, 0},
        {"SESSION_QBTV_METAGAME", "TELEMETRY_SUPERSTAR_PERCENT_TO_LEVEL", IScoreTelemetry::kFloat, kFieldFloat, true, 0},
        {"SESSION_QBTV_METAGAME", "TELEMETRY_SUPERSTAR_MAX_TIER", IScoreTelemetry::kInt32, kFieldInt32, false, 0},
        {"SESSION_TRACK_STATS", "TELEMETRY_AVERAGE_MULTIPLIER", IScoreTelemetry::kFloat, kFieldFloat, false, 1},
        {"SESSION_TRACK_STATS", "TELEMETRY_HIGHEST_STREAK", IScoreTelemetry::kUInt32, kFieldUInt32, true, 0},
        {"SESSION_SETLIST", "TELEMETRY_SETLIST_GUITAR_SCORE", IScoreTelemetry::kInt32, kFieldUInt32, true, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup group is derived from the same number and session as the mirror below; if the
        // two differed, GetProvider would not find the value.
        const CFixedString<85> group = CScoreTelemetryBridge::GroupOf(3, c.session);
        IScoreTelemetryMirror* mirror = bridge.MirrorItem(3, c.session, c.name, c.kind);
        ASSERT_NE(mirror, nullptr);
        TelemetryProvider* p = directory->GetProvider(c.name, group.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetType(), c.type);
        void* loader = nullptr;
        EXPECT_EQ(p->IsA(&ILoadTelemetryData_Id, loader), c.loadable);
        u32 type = 0;
        bool changed = false;
        p->BeginRead(type, 0, changed);
        // The getter is picked by the declared type, as the others would answer 0. The final
        // branch stands for kFieldUInt32, so a row with a further type needs a branch here and in
        // the second read.
        const f64 initial = c.type == kFieldFloat ? f64(p->GetAsFloat())
                            : c.type == kFieldInt64 ? f64(p->GetAsInt64())
                            : c.type == kFieldInt32 ? f64(p->GetAsInt32())
                                                    : f64(p->GetAsUInt32());
        p->EndRead(0);
        EXPECT_EQ(initial, c.initial);
        // A mirror accepts writes of either argument type whatever the value holds, and the last
        // write counts: 42.75 stays 42.75 in a float value and becomes 42 in an integer one. It is
        // exact in binary, so it can be compared for equality.
        mirror->OnSet(i32(42));
        mirror->OnSet(42.75f);
        p->BeginRead(type, 0, changed);
        const f64 last = c.type == kFieldFloat ? f64(p->GetAsFloat())
                         : c.type == kFieldInt64 ? f64(p->GetAsInt64())
                         : c.type == kFieldInt32 ? f64(p->GetAsInt32())
                                                 : f64(p->GetAsUInt32());
        p->EndRead(0);
        EXPECT_EQ(last, c.type == kFieldFloat ? 42.75 : 42.0) << "the rule's writes, in the declared type";
        // Releasing takes the value out of the directory, so neither mirror nor p is used after
        // this.
        bridge.ReleaseMirror(mirror);
        EXPECT_EQ(directory->GetProvider(c.name, group.c_str()), nullptr) << "out of the directory with its mirror";
    }
    // A value of the same sets that is of another kind keeps its own class.
    IScoreTelemetryMirror* played = bridge.MirrorItem(3, "SESSION_SETLIST", "TELEMETRY_SETLIST_SONGS_PLAYED",
                                                      IScoreTelemetry::kInt32);
    TelemetryProvider* p = directory->GetProvider("TELEMETRY_SETLIST_SONGS_PLAYED",
                                                  CScoreTelemetryBridge::GroupOf(3, "SESSION_SETLIST").c_str());
    ASSERT_NE(p, nullptr);
    // TELEMETRY_SETLIST_GUITAR_SCORE, from the same session and also a kInt32 item, is published
    // as unsigned; this one must stay signed.
    EXPECT_EQ(dynamic_cast<CTelemetryValueUint*>(p), nullptr);
    EXPECT_EQ(p->GetType(), u32(kFieldInt32));
    bridge.ReleaseMirror(played);
}

// Converting a float outside the target's range to an integer is undefined in C++, so the number
// has to be limited before the conversion.
TEST_F(TypedTelemetryValues, ANegativeOrHugeFloatReachesAnIntegerValueWithinItsRange) {
    CScoreTelemetryBridge bridge;
    IScoreTelemetryMirror* mirror =
        bridge.MirrorItem(3, "SESSION_QBTV_METAGAME", "TELEMETRY_SUPERSTAR_XP", IScoreTelemetry::kFloat);
    ASSERT_NE(mirror, nullptr);
    // Looks the value up by name and group on every call, so the checks see what the directory
    // publishes.
    auto value = [&] {
        bool found = false;
        return directory->GetValueUInt32("TELEMETRY_SUPERSTAR_XP",
                                         CScoreTelemetryBridge::GroupOf(3, "SESSION_QBTV_METAGAME").c_str(), found);
    };
    mirror->OnSet(-5.0f);
    EXPECT_EQ(value(), 0u);
    mirror->OnSet(1e20f);
    EXPECT_EQ(value(), 0xFFFFFFFFu);
    // The fraction is dropped, not rounded, which would give 13. It also shows that an ordinary
    // number is stored normally after a limited one.
    mirror->OnSet(12.9f);
    EXPECT_EQ(value(), 12u);
    bridge.ReleaseMirror(mirror);
}

}  // namespace
