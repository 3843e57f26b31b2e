/*
 * Exercises a service registry through its public calls: keys hashed from names, two maps of owned
 * objects, two groups of updatables, worker threads and a timer table. A typical test builds a
 * registry on the stack, adds objects, calls Initialise, runs frames with Update and ends with
 * Shutdown. Fake objects write what happens to them into one shared journal, which tests compare
 * with the exact order expected. Add and remove calls answer 1 when done and 0 when refused.
 * Registered objects are deleted by Shutdown, while updatables and workers that are not registered
 * stay their maker's to destroy.
 */
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "tests/core/no_new_threads.h"
#include "tests/core/test_pool.h"
#include "tests/core/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the registry did to the objects, in order.
std::vector<std::string>& Journal() {
    // No lock guards the vector. A test that fills it from another thread joins that thread before
    // reading.
    static std::vector<std::string> j;
    return j;
}

// Serves as a feature or service that is also updated each frame. Two bases mean two interface
// pointers to one object, one for registering and one for updating. The "delete" entry shows when,
// and whether, the registry destroyed it.
class CJournalled final : public IRegistered, public IUpdatable {
public:
    explicit CJournalled(std::string name) : m_name(std::move(name)) {}
    ~CJournalled() override { Journal().push_back("delete " + m_name); }
    void Initialise(IAllocPool*) override { Journal().push_back("init " + m_name); }
    void Update(f32 dt) override {
        Journal().push_back("update " + m_name);
        m_fSeen += dt;
    }
    void Shutdown() override { Journal().push_back("shutdown " + m_name); }
    f32 m_fSeen = 0.0f;

private:
    std::string m_name;
};

class CPlain final : public IRegistered {};

RegistryTypeInfo Key(const char* name) { return RegistryTypeInfo{name}; }

class ServiceRegistryTest : public ::testing::Test {
protected:
    // The journal and the registrar are static and outlive a test: old entries would spoil the
    // next comparison, and a registrar left in place would add core services to the next registry
    // that starts.
    void SetUp() override { Journal().clear(); }
    void TearDown() override { ServiceRegistry::SetCoreServicesRegistrar(nullptr); }
};

TEST_F(ServiceRegistryTest, KeysHashByDjb2OverTheLowerCasedName) {
    struct Case {
        const char* name;
        u32 hash;
    };
    // Worked for "a": 5381 * 33 + 97 = 177670, the same as for "A" after lower-casing. For the
    // last pair the bytes C3 A9 count as -61 and -87: 5381 * 33 - 61 = 177512, then 177512 * 33 -
    // 87 = 5857809.
    const Case cases[] = {
        {"", 5381u},
        {"a", 177670u},
        {"A", 177670u},
        {"friendsref_featuretypeinfo", 3608076582u},
        {"FriendsRef_featureTypeInfo", 3608076582u},
        // UTF-8 capitals fold too, and bytes above 127 count as negative.
        {"\xC3\x89", 5857809u},
        {"\xC3\xA9", 5857809u},
    };
    for (const Case& c : cases) {
        u32 h = 0;
        ASSERT_TRUE(ServiceRegistry::HashKey(c.name, h)) << c.name;
        EXPECT_EQ(h, c.hash) << c.name;
    }
}

// The key's hash as the registry defines it, step by step: the name copied
// into a 256-byte buffer (255 bytes and a NUL at most), lower-cased in place
// by the engine's string lower-casing, then djb2 over signed bytes.
u32 CopyFoldHash(const std::string& name) {
    char buffer[256];
    const size_t n = std::min<size_t>(name.size(), 255);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    CFixedString<256> copy;
    copy.Assign(buffer);
    CString::ToLower(copy);
    u32 h = 5381;
    // The cast through i8 sign-extends: byte C3 adds -61, not 195. The u32 arithmetic wraps modulo
    // 2^32, as unsigned overflow is defined to do.
    for (u32 i = 0; i < copy.Length(); ++i) h = h * 33u + u32(i32(i8(copy.c_str()[i])));
    return h;
}

TEST_F(ServiceRegistryTest, KeyHashesMatchTheCopyFoldAndHashForm) {
    // Some literals are split in two, as before "Feature", because a hex escape takes in the hex
    // digits that follow it: unsplit, the F would join the escape.
    std::vector<std::string> names = {
        "ConnectionStatusRef_featureTypeInfo", "CorventProcessorRef_serviceTypeInfo",
        "MatchMakingTelemetryMessageBuilderRef_serviceTypeInfo", "QBTVOfflineModeRef_featureTypeInfo",
        "SQLQueryRepositoryRef_featureTypeInfo", "VIPStatusRef_featureTypeInfo", "ABTESTINGREF_FEATURETYPEINFO",
        // The bytes around the capitals' range: '@' '[' '`' '{' and DEL.
        "@AZ[`az{\x7F", "@@@@@@@@[[[[[[[[````````{{{{{{{{", "\x01\x1F !~\x7F\x7F\x7F\x7F\x7F\x7F",
        // UTF-8 capitals the lower-casing knows, one it leaves, a three-byte
        // lead whose walk steps over the ASCII capitals after it.
        "Caf\xC3\x89Ref_featureTypeInfo", "\xC3\x97\xC3\x9F\xC5\xB8\xC5\x92", "\xD0\x90\xD0\xAF\xD0\x80" "Feature",
        "ABCDEFG\xC3\x89", "ABCDEFGH\xD0\x9FIJKL", "\xE2\x82" "ABCDEFGH", "ABCDEFGHIJKLMNOP\xE2\x82\xACQRSTU",
    };
    // Every ASCII byte, in every place of an eight-byte step.
    for (u32 shift = 0; shift < 8; ++shift) {
        std::string all(shift, 'Q');
        // Starts at 1, since a zero byte would end the C string handed to HashKey.
        for (int c = 1; c < 128; ++c) all.push_back(char(c));
        names.push_back(all);
    }
    // Every length to the limit, capitals and small letters mixed.
    for (u32 length = 0; length <= 257; ++length) {
        // Capitals stand at positions divisible by three, so a name begins AbcDef. Length 256
        // still hashes, through its first 255 bytes, and 257 must be refused.
        std::string n;
        for (u32 i = 0; i < length; ++i) n.push_back(char((i % 3 ? 'a' : 'A') + i % 26));
        names.push_back(n);
    }
    // Non-ASCII bytes at the 255-byte cut: a UTF-8 capital inside the kept
    // bytes, across the cut, or wholly beyond it.
    for (u32 at : {247u, 253u, 254u, 255u}) {
        // The kept bytes are 0 to 254. At 247 and 253 the pair C3 89 fits; at 254 the lead is kept
        // and its second byte cut; at 255 the lead is already outside, and the size check below
        // keeps the second byte from being written past the end.
        std::string n(256, 'K');
        n[at] = '\xC3';
        if (at + 1 < n.size()) n[at + 1] = '\x89';
        names.push_back(n);
    }
    for (const std::string& name : names) {
        u32 h = 0;
        if (name.size() > 256) {
            EXPECT_FALSE(ServiceRegistry::HashKey(name.c_str(), h)) << name.size();
            continue;
        }
        ASSERT_TRUE(ServiceRegistry::HashKey(name.c_str(), h)) << name;
        EXPECT_EQ(h, CopyFoldHash(name)) << name;
    }
}

TEST_F(ServiceRegistryTest, InstanceExistsOnlyWhileConstructed) {
    EXPECT_FALSE(ServiceRegistry::Exists());
    EXPECT_EQ(ServiceRegistry::Instance(), nullptr);
    {
        ServiceRegistry registry;
        EXPECT_TRUE(ServiceRegistry::Exists());
        EXPECT_EQ(ServiceRegistry::Instance(), &registry);
    }
    EXPECT_FALSE(ServiceRegistry::Exists());
    EXPECT_EQ(ServiceRegistry::Instance(), nullptr);
}

TEST_F(ServiceRegistryTest, NamesDifferingInCaseAreOneKey) {
    ServiceRegistry registry;
    IRegistered* friends = new CPlain;
    // The registry now owns the object and deletes it in Shutdown, so the test must not. Look-ups
    // fold case through the hash, which makes the three spellings one key.
    ASSERT_EQ(registry.RegisterFeature(Key("FriendsRef_featureTypeInfo"), &friends), 1u);
    EXPECT_EQ(registry.GetFeature(Key("friendsref_featuretypeinfo")), friends);
    IRegistered* second = new CPlain;
    EXPECT_EQ(registry.RegisterFeature(Key("FRIENDSREF_FEATURETYPEINFO"), &second), 0u);
    delete second;  // a refused registration leaves the object with its caller
    EXPECT_EQ(registry.GetFeatureCount(), 1u);
    registry.Shutdown();
}

TEST_F(ServiceRegistryTest, FeaturesAndServicesAreSeparateMaps) {
    ServiceRegistry registry;
    EXPECT_EQ(registry.IsRegistered(Key("GeoLocationRef_serviceTypeInfo")), 0u);
    IRegistered* feature = new CPlain;
    IRegistered* service = new CPlain;
    ASSERT_EQ(registry.RegisterFeature(Key("GeoLocationRef_serviceTypeInfo"), &feature), 1u);
    EXPECT_EQ(registry.IsRegistered(Key("GeoLocationRef_serviceTypeInfo")), 1u);
    // The name is known, yet the service map has no such entry. IsRegistered, in contrast, already
    // answers 1 from the feature alone.
    EXPECT_EQ(registry.GetService(Key("GeoLocationRef_serviceTypeInfo")), nullptr);
    ASSERT_EQ(registry.RegisterService(Key("GeoLocationRef_serviceTypeInfo"), &service), 1u);
    EXPECT_EQ(registry.GetService(Key("GeoLocationRef_serviceTypeInfo")), service);
    EXPECT_EQ(registry.GetFeature(Key("GeoLocationRef_serviceTypeInfo")), feature);
    EXPECT_EQ(registry.GetOwnedCount(), 2u);
    registry.Shutdown();
}

TEST_F(ServiceRegistryTest, OneObjectCannotHoldTwoKeys) {
    ServiceRegistry registry;
    IRegistered* object = new CPlain;
    ASSERT_EQ(registry.RegisterFeature(Key("LinkCodeRef_featureTypeInfo"), &object), 1u);
    // Tried in the other map, then under a new key in the same one. Shutdown deletes what the
    // registry owns, so one object has to count once.
    EXPECT_EQ(registry.RegisterService(Key("MessageRelayRef_serviceTypeInfo"), &object), 0u);
    EXPECT_EQ(registry.RegisterFeature(Key("RivalsRef_featureTypeInfo"), &object), 0u);
    EXPECT_EQ(registry.GetService(Key("MessageRelayRef_serviceTypeInfo")), nullptr);
    EXPECT_EQ(registry.GetOwnedCount(), 1u);
    registry.Shutdown();
}

TEST_F(ServiceRegistryTest, KeyLengthLimit) {
    ServiceRegistry registry;
    const std::string name256(256, 'k');
    const std::string name255(255, 'k');
    const std::string name257(257, 'k');
    IRegistered* a = new CPlain;
    ASSERT_EQ(registry.RegisterFeature(Key(name256.c_str()), &a), 1u);
    // 256 bytes behave as their first 255.
    EXPECT_EQ(registry.GetFeature(Key(name255.c_str())), a);
    IRegistered* b = new CPlain;
    // One byte over the limit and the name is no key at all. If it were cut like the 256-byte
    // name, it would match the entry just made.
    EXPECT_EQ(registry.RegisterFeature(Key(name257.c_str()), &b), 0u);
    EXPECT_EQ(registry.GetFeature(Key(name257.c_str())), nullptr);
    EXPECT_EQ(registry.IsRegistered(Key(name257.c_str())), 0u);
    u32 h = 0;
    EXPECT_FALSE(ServiceRegistry::HashKey(name257.c_str(), h));
    delete b;
    registry.Shutdown();
}

TEST_F(ServiceRegistryTest, A129thEntryIsRefusedAndNothingChanges) {
    ServiceRegistry registry;
    std::vector<std::string> names;
    // One name more than the map holds, 129 in all; the last is kept for the refusal.
    for (u32 i = 0; i < ServiceRegistry::kMapCapacity + 1; ++i) names.push_back("Feature" + std::to_string(i));
    for (u32 i = 0; i < ServiceRegistry::kMapCapacity; ++i) {
        IRegistered* o = new CPlain;
        ASSERT_EQ(registry.RegisterFeature(Key(names[i].c_str()), &o), 1u) << i;
    }
    // The object refused here is taken as a service further down, which also shows that a failed
    // call leaves it without an owner: an object already owned would be refused.
    IRegistered* last = new CPlain;
    EXPECT_EQ(registry.RegisterFeature(Key(names.back().c_str()), &last), 0u);
    EXPECT_EQ(registry.GetFeature(Key(names.back().c_str())), nullptr);
    EXPECT_EQ(registry.GetFeatureCount(), ServiceRegistry::kMapCapacity);
    EXPECT_EQ(registry.GetOwnedCount(), ServiceRegistry::kMapCapacity);
    // The other map has its own pool.
    EXPECT_EQ(registry.RegisterService(Key(names.back().c_str()), &last), 1u);
    registry.Shutdown();
    EXPECT_EQ(registry.GetFeatureCount(), 0u);
    EXPECT_EQ(registry.GetOwnedCount(), 0u);
}

TEST_F(ServiceRegistryTest, UpdateGroupsRunInOrderAndShutDownInReverse) {
    ServiceRegistry registry;
    auto add = [&](const char* name, u32 group) {
        auto* o = new CJournalled(name);
        // The calls take the address of an interface pointer, so the object is converted to each
        // base first; the two base pointers can hold different addresses.
        IRegistered* r = o;
        IUpdatable* u = o;
        EXPECT_EQ(registry.RegisterFeature(Key(name), &r), 1u);
        EXPECT_EQ(registry.AddUpdatable(&u, Key(name), group, nullptr), 1u);
        return o;
    };
    // Added out of group order: the start runs group 1 before group 2 and keeps the order of
    // adding within a group, so B2 comes after A1 but before C2.
    add("B2", 2);
    add("A1", 1);
    add("C2", 2);
    registry.Initialise(nullptr, nullptr);
    EXPECT_TRUE(registry.IsStarted());
    // Added after start: initialised at once, updated from the next frame.
    CJournalled* late = add("D1", 1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"init A1", "init B2", "init C2", "init D1"}));
    Journal().clear();
    registry.Update(0.5f);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"update A1", "update D1", "update B2", "update C2"}));
    EXPECT_FLOAT_EQ(late->m_fSeen, 0.5f);
    Journal().clear();
    registry.Shutdown();
    // Two orders meet here. Shutdown calls run the update order backwards, A1 D1 B2 C2 becoming C2
    // B2 D1 A1. Deletes come after the last shutdown call and run the registering order backwards,
    // B2 A1 C2 D1 becoming D1 C2 A1 B2.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"shutdown C2", "shutdown B2", "shutdown D1", "shutdown A1",
                                                   "delete D1", "delete C2", "delete A1", "delete B2"}));
    EXPECT_FALSE(registry.IsStarted());
}

TEST_F(ServiceRegistryTest, AddingUpdatablesAnswersAsTheGroupAllows) {
    ServiceRegistry registry;
    CJournalled item("x");
    IUpdatable* u = &item;
    EXPECT_EQ(registry.AddUpdatable(&u, Key("X"), 0, nullptr), 0u);
    EXPECT_EQ(registry.AddUpdatable(&u, Key("X"), 3, nullptr), 0u);
    EXPECT_EQ(registry.AddUpdatable(&u, Key("X"), 2, nullptr), 1u);
    EXPECT_EQ(registry.AddUpdatable(&u, Key("X"), 2, nullptr), 0u);  // already in that group
    EXPECT_EQ(registry.HasUpdatable(&u), 1u);
    // A full group refuses and adds nothing.
    std::vector<CJournalled*> fill;
    // Starts at 1 because item already holds one place in the group.
    for (u32 i = 1; i < ServiceRegistry::kGroupCapacity; ++i) {
        fill.push_back(new CJournalled("f"));
        IUpdatable* f = fill.back();
        ASSERT_EQ(registry.AddUpdatable(&f, Key("F"), 2, nullptr), 1u);
    }
    CJournalled extra("extra");
    IUpdatable* e = &extra;
    EXPECT_EQ(registry.AddUpdatable(&e, Key("E"), 2, nullptr), 0u);
    EXPECT_EQ(registry.HasUpdatable(&e), 0u);
    EXPECT_EQ(registry.GetUpdatableCount(2), ServiceRegistry::kGroupCapacity);
    EXPECT_EQ(registry.RemoveUpdatable(&u), 1u);
    EXPECT_EQ(registry.RemoveUpdatable(&u), 0u);
    EXPECT_EQ(registry.HasUpdatable(&u), 0u);
    // These objects were added as updatables but not registered, so the registry does not delete
    // them. They leave the group before their delete, or it would keep pointers to dead objects.
    for (CJournalled* f : fill) {
        IUpdatable* p = f;
        registry.RemoveUpdatable(&p);
        delete f;
    }
}

TEST_F(ServiceRegistryTest, CoreServicesAreRegisteredDuringInitialiseBeforeTheStart) {
    ServiceRegistry::SetCoreServicesRegistrar([](ServiceRegistry& r, IAllocPool* heap) {
        Journal().push_back("core services");
        auto* o = new CJournalled("Core");
        IRegistered* reg = o;
        IUpdatable* u = o;
        // The second condition runs only if the key is still free. A failure of either leaves the
        // object without an owner, hence the delete; AddUpdatable is reached once the registry
        // owns it.
        if (!r.IsRegistered(Key("CorventCoreRef_serviceTypeInfo")) &&
            r.RegisterService(Key("CorventCoreRef_serviceTypeInfo"), &reg))
            r.AddUpdatable(&u, Key("CorventCoreRef_serviceTypeInfo"), 1, heap);
        else
            delete o;
    });
    static bool s_called = false;
    // The initialiser of a static runs once per process, so a repeated run of the test would find
    // true from the last time. The callback captures nothing and needs a static to report to.
    s_called = false;
    ServiceRegistry registry;
    auto* game = new CJournalled("Game");
    IRegistered* r = game;
    IUpdatable* u = game;
    registry.RegisterFeature(Key("SongGoalsRef_featureTypeInfo"), &r);
    registry.AddUpdatable(&u, Key("SongGoalsRef_featureTypeInfo"), 2, nullptr);
    registry.Initialise(nullptr, [] { s_called = true; });
    EXPECT_TRUE(s_called);
    // Game was added first, but Core sits in group 1 and Game in group 2. Core gets its init in
    // the ordinary start walk, which shows that the registrar ran ahead of it.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"core services", "init Core", "init Game"}));
    EXPECT_NE(registry.GetService(Key("corventcoreref_servicetypeinfo")), nullptr);
    registry.Shutdown();
}

TEST_F(ServiceRegistryTest, TimersCountDownWithTheFrames) {
    ServiceRegistry registry;
    registry.Initialise(nullptr, nullptr);
    static std::vector<TimerHandle> s_fired;
    s_fired.clear();
    const TimerHandle t = registry.AcquireTimer(5.0f, [](TimerHandle h) { s_fired.push_back(h); });
    ASSERT_NE(t, kNoTimer);
    EXPECT_TRUE(registry.IsTimerValid(t));
    // Four frames of one second leave 4, 3, 2 and 1 seconds; the fifth brings the timer to 0 and
    // fires it.
    for (int step = 1; step <= 4; ++step) {
        registry.Update(1.0f);
        EXPECT_TRUE(s_fired.empty()) << step;
        EXPECT_FLOAT_EQ(registry.GetTimerRemaining(t), 5.0f - f32(step));
    }
    registry.Update(1.0f);
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_EQ(s_fired[0], t);
    EXPECT_FALSE(registry.IsTimerValid(t));
    EXPECT_FLOAT_EQ(registry.GetTimerRemaining(t), 0.0f);

    // The entry comes back under a new generation: the old handle stays dead.
    const TimerHandle again = registry.AcquireTimer(1.0f, nullptr);
    // The low 16 bits of a handle name the table entry and the rest change with its reuse. Equal
    // low bits in different handles thus mean the same entry taken a second time.
    EXPECT_EQ(again & 0xFFFFu, t & 0xFFFFu);
    EXPECT_NE(again, t);
    registry.ReleaseTimer(t);
    EXPECT_TRUE(registry.IsTimerValid(again));
    registry.ReleaseTimer(again);
    EXPECT_FALSE(registry.IsTimerValid(again));

    std::vector<TimerHandle> all;
    // Both earlier timers are gone, so the full table is free and kTimerCount requests succeed;
    // the next one gets kNoTimer.
    for (u32 i = 0; i < ServiceRegistry::kTimerCount; ++i) all.push_back(registry.AcquireTimer(1.0f, nullptr));
    for (TimerHandle h : all) EXPECT_NE(h, kNoTimer);
    EXPECT_EQ(registry.AcquireTimer(1.0f, nullptr), kNoTimer);
    registry.Shutdown();
    EXPECT_EQ(registry.AcquireTimer(1.0f, nullptr), kNoTimer);
}

TEST_F(ServiceRegistryTest, ATimerRestartedFromItsOwnCallbackKeepsRunning) {
    ServiceRegistry registry;
    registry.Initialise(nullptr, nullptr);
    static ServiceRegistry* s_registry;
    static TimerHandle s_restarted;
    static int s_fires;
    s_registry = &registry;
    s_restarted = kNoTimer;
    s_fires = 0;
    // The restart idiom: let go of the timer that fired and take a new one,
    // which lands in the entry just released.
    const TimerHandle first = registry.AcquireTimer(1.0f, [](TimerHandle h) {
        ++s_fires;
        // The registry is still in the middle of firing this entry. After the callback returns it
        // must notice that the entry belongs to a new timer, or it would free the one just
        // acquired.
        s_registry->ReleaseTimer(h);
        s_restarted = s_registry->AcquireTimer(2.0f, [](TimerHandle) { ++s_fires; });
    });
    ASSERT_NE(first, kNoTimer);
    registry.Update(1.0f);
    ASSERT_EQ(s_fires, 1);
    ASSERT_NE(s_restarted, kNoTimer);
    EXPECT_EQ(s_restarted & 0xFFFFu, first & 0xFFFFu);
    EXPECT_TRUE(registry.IsTimerValid(s_restarted));
    // The full 2 seconds remain: the frame that started the timer takes nothing off. It then needs
    // two more frames, so the fire count is 1 after the first and 2 after the second.
    EXPECT_FLOAT_EQ(registry.GetTimerRemaining(s_restarted), 2.0f);
    registry.Update(1.0f);
    EXPECT_EQ(s_fires, 1);
    registry.Update(1.0f);
    EXPECT_EQ(s_fires, 2);
    EXPECT_FALSE(registry.IsTimerValid(s_restarted));
    registry.Shutdown();
}

// The other idiom: a callback that starts the next timer and lets the
// registry free the one that fired. The new timer lands in another entry,
// before or after the firing one; either way it runs its whole duration
// from the frame after the one it was started in.
TEST_F(ServiceRegistryTest, ATimerStartedFromACallbackRunsItsWholeDurationWhateverItsEntry) {
    ServiceRegistry registry;
    registry.Initialise(nullptr, nullptr);
    static ServiceRegistry* s_registry;
    static std::vector<int> s_fireSteps;
    static int s_step;
    s_registry = &registry;
    s_fireSteps.clear();
    s_step = 0;
    // A static member function can pass itself to AcquireTimer again; a lambda has no name to do
    // so with.
    struct SRearm {
        static void Fired(TimerHandle) {
            s_fireSteps.push_back(s_step);
            if (s_fireSteps.size() < 4) s_registry->AcquireTimer(3.0f, &SRearm::Fired);
        }
    };
    ASSERT_NE(registry.AcquireTimer(3.0f, &SRearm::Fired), kNoTimer);
    // The static is the loop counter itself, so the callback records the frame it fires in. A
    // timer started in frame 3 goes to 2, 1 and 0 in frames 4, 5 and 6. Counting frame 3 as well
    // would give a 5.
    for (s_step = 1; s_step <= 12; ++s_step) registry.Update(1.0f);
    EXPECT_EQ(s_fireSteps, (std::vector<int>{3, 6, 9, 12}));

    // A one-second timer started in a callback does not fire in that frame.
    static TimerHandle s_started;
    s_started = kNoTimer;
    const TimerHandle first = registry.AcquireTimer(1.0f, [](TimerHandle) {
        s_started = s_registry->AcquireTimer(1.0f, nullptr);
    });
    ASSERT_NE(first, kNoTimer);
    registry.Update(1.0f);
    ASSERT_NE(s_started, kNoTimer);
    // The firing timer keeps its entry until its callback returns, so the new one has to take
    // another.
    EXPECT_NE(s_started & 0xFFFFu, first & 0xFFFFu);
    EXPECT_TRUE(registry.IsTimerValid(s_started));
    EXPECT_FLOAT_EQ(registry.GetTimerRemaining(s_started), 1.0f);
    registry.Update(1.0f);
    EXPECT_FALSE(registry.IsTimerValid(s_started));
    registry.Shutdown();
}

// The game may shut the registry down and start it again (a registry it did
// not make outlives its features). A handle kept from the first run names
// no timer of the second: releasing it late leaves the new timer running.
TEST_F(ServiceRegistryTest, AHandleFromBeforeARestartNamesNoTimerOfTheNextRun) {
    ServiceRegistry registry;
    registry.Initialise(nullptr, nullptr);
    const TimerHandle old = registry.AcquireTimer(5.0f, nullptr);
    ASSERT_NE(old, kNoTimer);
    registry.Shutdown();
    EXPECT_FALSE(registry.IsTimerValid(old));

    registry.Initialise(nullptr, nullptr);
    const TimerHandle fresh = registry.AcquireTimer(5.0f, nullptr);
    ASSERT_NE(fresh, kNoTimer);
    // The restart hands out the same entry under a different handle, so whatever tells the uses of
    // an entry apart has to survive Shutdown instead of starting over.
    EXPECT_EQ(fresh & 0xFFFFu, old & 0xFFFFu);  // the same entry
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(registry.IsTimerValid(old));
    EXPECT_FLOAT_EQ(registry.GetTimerRemaining(old), 0.0f);
    registry.ReleaseTimer(old);
    EXPECT_TRUE(registry.IsTimerValid(fresh));
    registry.Update(1.0f);
    EXPECT_FLOAT_EQ(registry.GetTimerRemaining(fresh), 4.0f);
    registry.Shutdown();
}

// A worker item that a test can hold inside Process. Its fields are atomics because the worker's
// thread and the test's share them while both run.
class CCountingWork final : public IWorkerItem {
public:
    void Begin(IAllocPool*) override { m_begun = true; }
    void Process() override {
        // Recorded before the wait, so a non-zero id tells the test that Process has been entered
        // and may be held.
        m_thread = Thread::GetCurrentId();
        while (m_hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_processed.fetch_add(1);
    }
    void End() override { m_ended = true; }
    std::atomic<bool> m_begun{false}, m_ended{false}, m_hold{false};
    std::atomic<u32> m_processed{0};
    std::atomic<u64> m_thread{0};
};

void WaitFor(const std::function<bool()>& done) {
    // Polls up to 5000 times with 1 ms sleeps, so for about five seconds or somewhat more, and
    // returns without a word if the time runs out. What a test depends on has to be checked again
    // afterwards.
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(ServiceRegistryTest, WorkersProcessOnTheirOwnThreadOncePerWake) {
    ServiceRegistry registry;
    CCountingWork work;
    IWorkerItem* item = &work;
    const uptr argument = 42;
    ASSERT_EQ(registry.AddWorker(&item, &argument, nullptr), 1u);
    EXPECT_EQ(registry.AddWorker(&item, &argument, nullptr), 0u);
    EXPECT_EQ(registry.HasWorker(&item), 1u);
    registry.Update(0.016f);  // not started: nothing runs
    EXPECT_FALSE(work.m_begun.load());
    registry.Initialise(nullptr, nullptr);
    WaitFor([&] { return work.m_begun.load(); });
    EXPECT_TRUE(work.m_begun.load());

    // A worker still busy is not woken again.
    work.m_hold = true;
    registry.Update(0.016f);
    // Without this wait the next updates could come before Process has started, and the test would
    // not be looking at a busy worker.
    WaitFor([&] { return work.m_thread.load() != 0; });
    registry.Update(0.016f);
    registry.Update(0.016f);
    work.m_hold = false;
    WaitFor([&] { return work.m_processed.load() == 1; });
    // Two frames passed while Process was held. Had their wakes piled up, the count could go past
    // 1 after the release.
    EXPECT_EQ(work.m_processed.load(), 1u);
    EXPECT_NE(work.m_thread.load(), Thread::GetCurrentId());
    EXPECT_EQ(registry.GetUpdateThreadId(), Thread::GetCurrentId());

    registry.Shutdown();
    EXPECT_TRUE(work.m_ended.load());
    EXPECT_EQ(registry.GetWorkerCount(), 0u);
}

// As with the update groups, a full worker list refuses: the item would
// never run.
TEST_F(ServiceRegistryTest, AFullWorkerListRefusesTheNextItem) {
    ServiceRegistry registry;
    // The items are declared after the registry and so are destroyed before it; the Shutdown at
    // the end empties the list while they still live.
    CCountingWork works[ServiceRegistry::kWorkerCapacity];
    for (CCountingWork& w : works) {
        IWorkerItem* item = &w;
        ASSERT_EQ(registry.AddWorker(&item, nullptr, nullptr), 1u);
    }
    CCountingWork extra;
    IWorkerItem* item = &extra;
    EXPECT_EQ(registry.AddWorker(&item, nullptr, nullptr), 0u);
    EXPECT_EQ(registry.HasWorker(&item), 0u);
    EXPECT_EQ(registry.GetWorkerCount(), ServiceRegistry::kWorkerCapacity);
    // Room again once one goes.
    IWorkerItem* first = &works[0];
    ASSERT_EQ(registry.RemoveWorker(&first), 1u);
    EXPECT_EQ(registry.AddWorker(&item, nullptr, nullptr), 1u);
    EXPECT_EQ(registry.HasWorker(&item), 1u);
    registry.Shutdown();
}

TEST_F(ServiceRegistryTest, ShutdownWaitsForABusyWorkerInsteadOfHanging) {
    ServiceRegistry registry;
    CCountingWork work;
    IWorkerItem* item = &work;
    registry.AddWorker(&item, nullptr, nullptr);
    registry.Initialise(nullptr, nullptr);
    WaitFor([&] { return work.m_begun.load(); });
    work.m_hold = true;
    registry.Update(0.016f);
    WaitFor([&] { return work.m_thread.load() != 0; });
    // Shutdown blocks this thread, so the hold has to be lifted from another; the 50 ms give
    // Shutdown time to start waiting.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        work.m_hold = false;
    });
    registry.Shutdown();  // the Process under way ends first, then the thread
    release.join();
    EXPECT_EQ(work.m_processed.load(), 1u);
    EXPECT_TRUE(work.m_ended.load());
}

// A worker whose thread could not be made: the frames' wakes ask for work
// no thread will do, and the shutdown must not wait for it.
TEST_F(ServiceRegistryTest, AWorkerWhoseThreadCannotBeMadeDoesNotHoldTheShutdown) {
    for (const bool addedAfterStart : {false, true}) {
        SCOPED_TRACE(addedAfterStart ? "added after the start" : "started by the start");
        ServiceRegistry registry;
        CCountingWork work;
        IWorkerItem* item = &work;
        // The thread is made by Initialise for a worker already listed and by AddWorker once the
        // registry has started. The two rounds put the block on thread creation around the one or
        // the other call.
        if (addedAfterStart) registry.Initialise(nullptr, nullptr);
        {
            const CNoNewThreads noThreads;
            if (addedAfterStart) {
                registry.AddWorker(&item, nullptr, nullptr);
            } else {
                ASSERT_EQ(registry.AddWorker(&item, nullptr, nullptr), 1u);
                registry.Initialise(nullptr, nullptr);
            }
        }
        registry.Update(0.016f);
        registry.Update(0.016f);
        // Bounds the Shutdown to ten seconds; a wait for work nobody does would otherwise stall
        // the whole run.
        const CWatchdog guard("the shutdown of a worker without its thread", std::chrono::seconds(10));
        registry.Shutdown();
        // Neither Begin nor Process falls back to the calling thread; the entry is simply dropped.
        EXPECT_FALSE(work.m_begun.load());
        EXPECT_EQ(work.m_processed.load(), 0u);
        EXPECT_EQ(registry.GetWorkerCount(), 0u);
    }
}

TEST_F(ServiceRegistryTest, RemovingAWorkerStopsIt) {
    ServiceRegistry registry;
    registry.Initialise(nullptr, nullptr);
    CCountingWork work;
    IWorkerItem* item = &work;
    ASSERT_EQ(registry.AddWorker(&item, nullptr, nullptr), 1u);  // after start: runs at once
    WaitFor([&] { return work.m_begun.load(); });
    EXPECT_TRUE(work.m_begun.load());
    EXPECT_EQ(registry.RemoveWorker(&item), 1u);
    // No wait comes first: RemoveWorker returns after End has run, so the caller may destroy the
    // item straight after.
    EXPECT_TRUE(work.m_ended.load());
    EXPECT_EQ(registry.RemoveWorker(&item), 0u);
    EXPECT_EQ(registry.HasWorker(&item), 0u);
    registry.Shutdown();
}

// Registered through IRegistered, but the reconnect and disconnect calls must arrive at its other
// base. The counters are read before Shutdown, which deletes the object.
class CConnection final : public IRegistered, public IOnlineConnection {
public:
    void RequestReconnect() override { ++m_uReconnects; }
    void Disconnect() override { ++m_uDisconnects; }
    u32 m_uReconnects = 0, m_uDisconnects = 0;
};

TEST_F(ServiceRegistryTest, ReconnectAndDisconnectReachTheOnlineProcessor) {
    ServiceRegistry registry;
    registry.ReconnectOnline();  // nobody there: nothing happens
    auto* c = new CConnection;
    IRegistered* r = c;
    ASSERT_EQ(registry.RegisterService(Key("CorventProcessorRef_serviceTypeInfo"), &r), 1u);
    registry.ReconnectOnline();
    registry.ReconnectOnline();
    registry.DisconnectOnline();
    EXPECT_EQ(c->m_uReconnects, 2u);
    EXPECT_EQ(c->m_uDisconnects, 1u);
    registry.Shutdown();
}

TEST_F(ServiceRegistryTest, LookupsFromManyThreadsWhileRegistering) {
    ServiceRegistry registry;
    std::atomic<bool> stop{false};
    std::atomic<u32> found{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            // The readers look for one name from before it is registered, so they meet a map that
            // is being filled: a miss is normal and not counted.
            while (!stop.load())
                if (registry.GetFeature(Key("Feature7"))) found.fetch_add(1);
        });
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) names.push_back("Feature" + std::to_string(i));
    for (const std::string& n : names) {
        IRegistered* o = new CPlain;
        ASSERT_EQ(registry.RegisterFeature(Key(n.c_str()), &o), 1u);
    }
    // Lets the readers go on after the writing is done, until more than 100 hits are in. The later
    // check asks for more than 0, as the wait may run out on a slow machine.
    WaitFor([&] { return found.load() > 100; });
    stop = true;
    // Joined before Shutdown, so that no look-up meets a registry whose objects are being deleted.
    for (std::thread& t : readers) t.join();
    EXPECT_GT(found.load(), 0u);
    registry.Shutdown();
}

}  // namespace

namespace {
// An updatable that journals what the registry does to it and runs a hook
// after its update, initialisation or shutdown.
class CHooked final : public IUpdatable {
public:
    explicit CHooked(std::string name) : m_name(std::move(name)) {}
    void Initialise(IAllocPool*) override { Run("init", m_onInit); }
    void Update(f32) override { Run("update", m_onUpdate); }
    void Shutdown() override { Run("shutdown", m_onShutdown); }
    std::function<void()> m_onInit, m_onUpdate, m_onShutdown;

private:
    void Run(const char* what, const std::function<void()>& hook) {
        // Written before the hook runs, so what the hook causes follows it: "update A", then "init
        // D". Nothing of the object is touched after the hook returns.
        Journal().push_back(std::string(what) + " " + m_name);
        // A copy: the hook may destroy this object.
        if (const std::function<void()> h = hook) h();
    }
    std::string m_name;
};

// Runs the body on a thread of its own; a body that never returns (a lock
// taken again by its holder) aborts the program instead of hanging it.
void WithoutDeadlock(const char* what, const std::function<void()>& body) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread t([&] {
        body();
        // The flag is set under the mutex the waiter holds while it looks, so the wake cannot fall
        // between its look and its sleep. The body has run before that, outside the mutex.
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> g(m);
        // With the predicate, a body that ended before the wait began is seen at once and a
        // spurious wake is ignored.
        if (!cv.wait_for(g, std::chrono::seconds(30), [&] { return done; })) {
            std::fprintf(stderr, "%s deadlocked\n", what);
            // A stuck thread can be neither joined nor stopped, and it still uses the locals of
            // this function and of its caller, so returning is not an option.
            std::abort();
        }
    }
    t.join();
}
}  // namespace

// An updatable that adds or removes updatables from its own update,
// initialisation or shutdown (itself among them, then destroyed): the
// registry goes on, every other entry is run once, an entry removed is not
// run again and one added is started at once and updated from the next
// frame.
TEST_F(ServiceRegistryTest, UpdatablesAddedAndRemovedFromTheirOwnCalls) {
    // Two frames run per case, so a change made in the first shows its effect in the second. The
    // walk must neither skip nor repeat a neighbour. With D added in A's update, "init D" follows
    // "update A" at once, D sits behind B in group 1 and gets its first update in frame two,
    // before C of group 2. With D added from A's start, the start walk reaches it in its place
    // after B, and both frames update it.
    struct SCase {
        const char* what;
        std::vector<std::string> journal;
    } cases[] = {
        {"A removes and destroys itself in its update",
         {"init A", "init B", "init C", "update A", "update B", "update C", "update B", "update C", "shutdown C",
          "shutdown B"}},
        {"A removes B in its update",
         {"init A", "init B", "init C", "update A", "update C", "update A", "update C", "shutdown C", "shutdown A"}},
        {"A adds D in its update",
         {"init A", "init B", "init C", "update A", "init D", "update B", "update C", "update A", "update B",
          "update D", "update C", "shutdown C", "shutdown D", "shutdown B", "shutdown A"}},
        {"A adds D when it starts",
         {"init A", "init B", "init D", "init C", "update A", "update B", "update D", "update C", "update A",
          "update B", "update D", "update C", "shutdown C", "shutdown D", "shutdown B", "shutdown A"}},
        {"C removes itself as it shuts down",
         {"init A", "init B", "init C", "update A", "update B", "update C", "update A", "update B", "update C",
          "shutdown C", "shutdown B", "shutdown A"}},
    };
    for (const SCase& c : cases) {
        Journal().clear();
        WithoutDeadlock(c.what, [&] {
            ServiceRegistry registry;
            // A lives on the heap so that it can be destroyed during its own update. The others
            // sit on the stack, declared after the registry and gone before it, by when Shutdown
            // has emptied the groups.
            auto a = std::make_unique<CHooked>("A");
            CHooked b("B"), cc("C"), d("D");
            IUpdatable* ua = a.get();
            IUpdatable* ub = &b;
            IUpdatable* uc = &cc;
            IUpdatable* ud = &d;
            ASSERT_EQ(registry.AddUpdatable(&ua, Key("A"), 1, nullptr), 1u);
            ASSERT_EQ(registry.AddUpdatable(&ub, Key("B"), 1, nullptr), 1u);
            ASSERT_EQ(registry.AddUpdatable(&uc, Key("C"), 2, nullptr), 1u);
            // Neither possible answer, so a hook that did not run fails the check at the end.
            u32 answer = 2;
            bool once = false;
            // Update hooks run in each frame, but the change must happen once. The flag is set
            // before the change, so a nested call of the hook would find it set.
            auto first = [&](std::function<void()> change) {
                return [&once, change] {
                    if (once) return;
                    once = true;
                    change();
                };
            };
            const std::string what = c.what;
            if (what == "A removes and destroys itself in its update")
                a->m_onUpdate = first([&] {
                    IUpdatable* self = a.get();
                    answer = registry.RemoveUpdatable(&self);
                    // Destroys the object whose update is running. This relies on the entry being
                    // removed first, on Run working with its own copy of the hook, and on nothing
                    // reading the object later.
                    a.reset();
                });
            else if (what == "A removes B in its update")
                a->m_onUpdate = first([&] { answer = registry.RemoveUpdatable(&ub); });
            else if (what == "A adds D in its update")
                a->m_onUpdate = first([&] { answer = registry.AddUpdatable(&ud, Key("D"), 1, nullptr); });
            else if (what == "A adds D when it starts")
                a->m_onInit = first([&] { answer = registry.AddUpdatable(&ud, Key("D"), 1, nullptr); });
            else
                cc.m_onShutdown = first([&] { answer = registry.RemoveUpdatable(&uc); });
            registry.Initialise(nullptr, nullptr);
            // When A removes B here, B's turn is still to come in this same walk, so B gets no
            // update at all and, being out of the group, no shutdown call.
            registry.Update(0.5f);
            registry.Update(0.5f);
            // When C removes itself from its Shutdown the answer is still 1: its entry is in the
            // group while the call runs. The walk then goes on to B and A.
            registry.Shutdown();
            EXPECT_EQ(answer, 1u) << c.what;
        });
        EXPECT_EQ(Journal(), c.journal) << c.what;
    }
}

// An updatable that starts a worker from its update, or stops one: the
// registry goes on, the worker added runs (its Begin, then a Process at a
// later frame's wake), the one removed has ended.
TEST_F(ServiceRegistryTest, WorkersAddedAndRemovedFromAnUpdate) {
    for (const bool adding : {true, false}) {
        WithoutDeadlock(adding ? "adding a worker from an update" : "removing a worker from an update", [&] {
            ServiceRegistry registry;
            CCountingWork work;
            IWorkerItem* item = &work;
            if (!adding) ASSERT_EQ(registry.AddWorker(&item, nullptr, nullptr), 1u);
            CHooked owner("owner");
            IUpdatable* u = &owner;
            ASSERT_EQ(registry.AddUpdatable(&u, Key("Owner"), 2, nullptr), 1u);
            u32 answer = 2;
            owner.m_onUpdate = [&] {
                if (answer != 2) return;
                answer = adding ? registry.AddWorker(&item, nullptr, nullptr) : registry.RemoveWorker(&item);
            };
            registry.Initialise(nullptr, nullptr);
            registry.Update(0.016f);
            EXPECT_EQ(answer, 1u);
            EXPECT_EQ(registry.HasWorker(&item), adding ? 1u : 0u);
            // The wake of the next frame is what leads to Process; waiting for Begin first makes
            // sure the thread is up when that wake comes.
            if (adding) {
                WaitFor([&] { return work.m_begun.load(); });
                EXPECT_TRUE(work.m_begun.load());
                registry.Update(0.016f);
                WaitFor([&] { return work.m_processed.load() == 1; });
                EXPECT_EQ(work.m_processed.load(), 1u);
            }
            registry.Shutdown();
            // In the removing case End has run since the removal, with no wait for Begin
            // beforehand; in the adding case Shutdown brings it.
            EXPECT_TRUE(work.m_ended.load());
        });
    }
}

namespace {
// A work item that records where it ran and journals its end.
class CJournalledWork final : public IWorkerItem {
public:
    explicit CJournalledWork(std::string name) : m_name(std::move(name)) {}
    void Begin(IAllocPool* heap) override {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        m_threadName = name;
        m_pHeap = heap;
        // Stored last: the two members written before it are plain, and a test may read them once
        // it has seen this flag set.
        m_begun.store(true);
    }
    void Process() override {}
    // The shutdown joins the thread, so the journal is not shared meanwhile.
    void End() override { Journal().push_back("end " + m_name); }
    std::atomic<bool> m_begun{false};
    std::string m_threadName;
    IAllocPool* m_pHeap = nullptr;

private:
    std::string m_name;
};
}  // namespace

TEST_F(ServiceRegistryTest, ShutdownStopsWorkersLastFirstBeforeTheUpdatables) {
    ServiceRegistry registry;
    CJournalledWork w1("W1"), w2("W2");
    IWorkerItem* i1 = &w1;
    IWorkerItem* i2 = &w2;
    ASSERT_EQ(registry.AddWorker(&i1, nullptr, nullptr), 1u);
    ASSERT_EQ(registry.AddWorker(&i2, nullptr, nullptr), 1u);
    for (const char* name : {"U1", "U2"}) {
        auto* o = new CJournalled(name);
        IRegistered* r = o;
        IUpdatable* u = o;
        ASSERT_EQ(registry.RegisterFeature(Key(name), &r), 1u);
        ASSERT_EQ(registry.AddUpdatable(&u, Key(name), name[1] == '1' ? 1 : 2, nullptr), 1u);
    }
    registry.Initialise(nullptr, nullptr);
    WaitFor([&] { return w1.m_begun.load() && w2.m_begun.load(); });
    ASSERT_TRUE(w1.m_begun.load() && w2.m_begun.load());
    registry.Shutdown();
    // Three stages in turn: workers end, last added first; updatables shut down, group 2 before
    // group 1; then the registered objects are deleted, last registered first. A worker still
    // processing thus meets no updatable that is already shut down.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"init U1", "init U2", "end W2", "end W1", "shutdown U2",
                                                   "shutdown U1", "delete U2", "delete U1"}));
    EXPECT_EQ(registry.GetWorkerCount(), 0u);
    EXPECT_EQ(registry.GetUpdatableCount(1), 0u);
    EXPECT_EQ(registry.GetUpdatableCount(2), 0u);
    EXPECT_EQ(registry.GetFeatureCount(), 0u);
    EXPECT_EQ(registry.GetFeature(Key("U1")), nullptr);
}

// The worker and the timer table live on the heaps they were given; the
// worker's thread carries the engine's name for it.
TEST_F(ServiceRegistryTest, WorkersAndTimersLiveOnTheirHeaps) {
    CountingPool workerHeap, registryHeap;
    ServiceRegistry registry;
    CJournalledWork work("W");
    IWorkerItem* item = &work;
    const uptr argument = 7;
    ASSERT_EQ(registry.AddWorker(&item, &argument, &workerHeap), 1u);
    // The one block is taken when the worker is added, from the heap passed with it, before there
    // is a start.
    EXPECT_EQ(workerHeap.GetLiveAllocations(), 1u);
    registry.Initialise(&registryHeap, nullptr);
    EXPECT_EQ(registryHeap.GetLiveAllocations(), 1u);
    WaitFor([&] { return work.m_begun.load(); });
    ASSERT_TRUE(work.m_begun.load());
    EXPECT_EQ(work.m_threadName, "SS::Worker");
    EXPECT_EQ(work.m_pHeap, &workerHeap);
    EXPECT_EQ(registry.RemoveWorker(&item), 1u);
    // The worker's block goes back with the removal, while the registry is still running; the
    // registry's own goes back in Shutdown.
    EXPECT_EQ(workerHeap.GetLiveAllocations(), 0u);
    registry.Shutdown();
    EXPECT_EQ(registryHeap.GetLiveAllocations(), 0u);
}

// Timers tick before anything is updated, and the frame's thread is the one
// the registry reports.
TEST_F(ServiceRegistryTest, UpdateTicksTimersFirstAndRecordsItsThread) {
    ServiceRegistry registry;
    auto* o = new CJournalled("U");
    IRegistered* r = o;
    IUpdatable* u = o;
    ASSERT_EQ(registry.RegisterFeature(Key("U"), &r), 1u);
    ASSERT_EQ(registry.AddUpdatable(&u, Key("U"), 1, nullptr), 1u);
    registry.Initialise(nullptr, nullptr);
    // A one-second timer and a one-second frame: it fires in the very frame that updates U, so the
    // journal can show which came first.
    ASSERT_NE(registry.AcquireTimer(1.0f, [](TimerHandle) { Journal().push_back("timer"); }), kNoTimer);
    Journal().clear();
    u64 frameThread = 0;
    std::thread frame([&] {
        frameThread = Thread::GetCurrentId();
        registry.Update(1.0f);
    });
    frame.join();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"timer", "update U"}));
    EXPECT_EQ(registry.GetUpdateThreadId(), frameThread);
    EXPECT_NE(frameThread, Thread::GetCurrentId());
    // A frame on this thread replaces the recorded id, so it names the latest frame's thread, not
    // the first one's.
    registry.Update(1.0f);
    EXPECT_EQ(registry.GetUpdateThreadId(), Thread::GetCurrentId());
    registry.Shutdown();
}

// An item in both groups: removal takes its group 2 entry first, keeps the
// order of the others and shuts nothing down.
TEST_F(ServiceRegistryTest, RemovingAnUpdatableLooksInGroup2FirstAndShutsNothingDown) {
    ServiceRegistry registry;
    CJournalled x("X"), a("A"), b("B"), c("C");
    IUpdatable* ux = &x;
    IUpdatable* ua = &a;
    IUpdatable* ub = &b;
    IUpdatable* uc = &c;
    ASSERT_EQ(registry.AddUpdatable(&ua, Key("A"), 2, nullptr), 1u);
    ASSERT_EQ(registry.AddUpdatable(&ux, Key("X"), 2, nullptr), 1u);
    ASSERT_EQ(registry.AddUpdatable(&ub, Key("B"), 2, nullptr), 1u);
    // The same item is accepted in the other group; a duplicate is refused within one group.
    ASSERT_EQ(registry.AddUpdatable(&ux, Key("X"), 1, nullptr), 1u);
    ASSERT_EQ(registry.AddUpdatable(&uc, Key("C"), 1, nullptr), 1u);
    registry.Initialise(nullptr, nullptr);
    Journal().clear();

    EXPECT_EQ(registry.RemoveUpdatable(&ux), 1u);
    // Group 2 goes from three entries to two, group 1 keeps its two, and the item still counts as
    // present through group 1.
    EXPECT_EQ(registry.GetUpdatableCount(2), 2u);
    EXPECT_EQ(registry.GetUpdatableCount(1), 2u);
    EXPECT_EQ(registry.HasUpdatable(&ux), 1u);
    EXPECT_TRUE(Journal().empty());
    registry.Update(0.1f);
    // X now runs with group 1, where it was added ahead of C. A and B keep their order although X
    // stood between them.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"update X", "update C", "update A", "update B"}));

    Journal().clear();
    EXPECT_EQ(registry.RemoveUpdatable(&ux), 1u);
    EXPECT_EQ(registry.HasUpdatable(&ux), 0u);
    EXPECT_EQ(registry.RemoveUpdatable(&ux), 0u);
    registry.Update(0.1f);
    registry.Shutdown();
    // X has no shutdown entry at all: an item taken out by hand is left for the caller to shut
    // down.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"update C", "update A", "update B", "shutdown B", "shutdown A",
                                                   "shutdown C"}));
}

// Destruction without a shutdown lets go of the registry's own storage only.
TEST_F(ServiceRegistryTest, DestroyingTheRegistryDeletesNoRegisteredObject) {
    auto* kept = new CJournalled("kept");
    {
        ServiceRegistry registry;
        IRegistered* r = kept;
        IUpdatable* u = kept;
        ASSERT_EQ(registry.RegisterService(Key("KeptRef_serviceTypeInfo"), &r), 1u);
        ASSERT_EQ(registry.AddUpdatable(&u, Key("KeptRef_serviceTypeInfo"), 2, nullptr), 1u);
        registry.Initialise(nullptr, nullptr);
    }
    EXPECT_FALSE(ServiceRegistry::Exists());
    // Neither "shutdown kept" nor "delete kept" is there: that work belongs to Shutdown, not to
    // the destructor.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"init kept"}));
    delete kept;
    EXPECT_EQ(Journal(), (std::vector<std::string>{"init kept", "delete kept"}));
}

// The update groups' lock: the frame's walk holds it shared, so other
// readers come in meanwhile while a writer from another thread waits for
// the walk to end.
TEST_F(ServiceRegistryTest, ReadersShareTheListsWithAFrameAndWritersWaitForIt) {
    WithoutDeadlock("the update groups' lock", [] {
        ServiceRegistry registry;
        CHooked gate("gate");
        IUpdatable* ug = &gate;
        std::atomic<bool> entered{false}, release{false};
        gate.m_onUpdate = [&] {
            // Tells the test that the frame is inside its walk; the loop after it keeps the frame
            // there until released.
            entered.store(true);
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        ASSERT_EQ(registry.AddUpdatable(&ug, Key("Gate"), 2, nullptr), 1u);
        registry.Initialise(nullptr, nullptr);
        std::thread frame([&] { registry.Update(0.016f); });
        WaitFor([&] { return entered.load(); });
        ASSERT_TRUE(entered.load());

        // This thread reads while the frame is held. Under an exclusive lock the call would block,
        // nobody would release the gate, and the outer helper would abort after 30 seconds.
        EXPECT_EQ(registry.HasUpdatable(&ug), 1u);
        CCountingWork work;
        IWorkerItem* item = &work;
        EXPECT_EQ(registry.HasWorker(&item), 0u);

        CHooked late("late");
        IUpdatable* ul = &late;
        std::atomic<int> written{0};
        std::thread writer([&] {
            registry.AddUpdatable(&ul, Key("Late"), 2, nullptr);
            written.fetch_add(1);
            registry.RemoveUpdatable(&ug);
            written.fetch_add(1);
        });
        // Gives the writer time to get in if the lock were to let it. A change from the frame's
        // own thread does go through during a walk, as the tests that change the lists from an
        // update show; one from another thread has to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(written.load(), 0);
        EXPECT_EQ(registry.HasUpdatable(&ul), 0u);
        release.store(true);
        frame.join();
        writer.join();
        EXPECT_EQ(written.load(), 2);
        EXPECT_EQ(registry.HasUpdatable(&ul), 1u);
        EXPECT_EQ(registry.HasUpdatable(&ug), 0u);
        registry.Shutdown();
    });
}
